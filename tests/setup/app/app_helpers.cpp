#include "app_helpers.h"

#include <objbase.h>
#include <shlobj.h>

#include <atomic>

#include "ITools.h"
#include "support/temp_dir.h"

namespace setuptest {

std::string BitmapFile(int width, int height) {
  const int stride = (width * 3 + 3) & ~3;
  const uint32_t pixels = uint32_t(stride) * height;
  std::string b;
  auto put16 = [&](uint16_t v) { b += char(v & 0xFF), b += char(v >> 8); };
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF);
  };
  b += "BM";
  put32(14 + 40 + pixels);
  put32(0);
  put32(14 + 40);
  put32(40);
  put32(uint32_t(width));
  put32(uint32_t(height));
  put16(1);
  put16(24);
  put32(0);
  put32(pixels);
  put32(2835);
  put32(2835);
  put32(0);
  put32(0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) b += char(200), b += char(120 + y % 100), b += char(40);
    b.append(stride - width * 3, '\0');
  }
  return b;
}

std::string UniqueName(const std::string& suffix) {
  static std::atomic<int> counter{0};
  return "QvSetup" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter) +
         suffix;
}

std::string ProgramsFolder() { return AddSlash(SpecialFolderPath("Programs")); }
std::string DesktopFolderPath() { return AddSlash(SpecialFolderPath("Desktop")); }
std::string UnpackFolderPath() { return AddSlash(WindowsPath()) + "Temp\\TMP2486"; }

LinkInfo ReadLink(const std::string& path) {
  LinkInfo info;
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link))))
    return info;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    std::wstring wide(path.begin(), path.end());
    if (SUCCEEDED(file->Load(wide.c_str(), STGM_READ))) {
      char text[MAX_PATH * 2] = "";
      info.Loaded = true;
      if (SUCCEEDED(link->GetPath(text, sizeof text, nullptr, SLGP_RAWPATH))) info.Target = text;
      text[0] = 0;
      link->GetArguments(text, sizeof text);
      info.Arguments = text;
      text[0] = 0;
      link->GetWorkingDirectory(text, sizeof text);
      info.WorkingFolder = text;
      text[0] = 0;
      link->GetIconLocation(text, sizeof text, &info.IconIndex);
      info.IconFile = text;
      text[0] = 0;
      link->GetDescription(text, sizeof text);
      info.Description = text;
      link->GetHotkey(&info.HotKey);
    }
    file->Release();
  }
  link->Release();
  const std::string bytes = testsupport::ReadFile(path);
  auto at = [&](size_t i) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(bytes[i + k]);
    return v;
  };
  if (bytes.size() >= 0x44) {
    info.HeaderIconIndex = at(0x38);
    info.HeaderShowCommand = at(0x3C);
    info.HeaderHotKey = at(0x40) & 0xFFFF;
  }
  return info;
}

FILETIME LastWrite(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}

void SetLastWrite(const std::string& path, const SYSTEMTIME& utc) {
  FILETIME ft;
  SystemTimeToFileTime(&utc, &ft);
  HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  SetFileTime(h, nullptr, nullptr, &ft);
  CloseHandle(h);
}

}  // namespace setuptest
