#include "app_helpers.h"

#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>

#include "ElevatedStart.h"
#include "ITools.h"
#include "UninstallEntry.h"
#include "support/temp_dir.h"

namespace setuptest {

std::string BitmapFile(int width, int height) {
  // Bitmap rows are padded to a multiple of four bytes: width 5 needs 15 bytes, so stride is 16
  // and one zero byte follows each row.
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
  // The process id separates concurrent runs and the counter separates calls within one: process
  // 412 first gets "QvSetup412_1".
  static std::atomic<int> counter{0};
  return "QvSetup" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter) +
         suffix;
}

std::string ProgramsFolder() { return AddSlash(SpecialFolderPath("CommonPrograms")); }
std::string DesktopFolderPath() { return AddSlash(SpecialFolderPath("CommonDesktopDir")); }
std::vector<std::string> LogLines(const std::string& path) {
  std::vector<std::string> lines;
  const std::string text = testsupport::Exists(path) ? testsupport::ReadFile(path) : "";
  size_t start = 0;
  // Text after the last CR LF is dropped, so "a\r\nb" yields only "a"; a blank line yields an
  // empty string.
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

void RemoveEntry(const std::string& title) {
  if (UninstallKeyName(title) != title) return;  // never a key above the product's
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(kUninstallKey) + "\\" + title).c_str());
}

std::string UnpackFolderPath() { return SystemTempFolder() + "\\TMP2486"; }

std::vector<std::string> SetupUnpackFolders() {
  std::vector<std::string> folders;
  const std::string temp = AddSlash(SystemTempFolder());
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((temp + "QuorvelSetup-*").c_str(), &found);
  for (BOOL more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileA(search, &found))
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      folders.push_back(temp + found.cFileName);
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
  // Search order depends on the file system; sorting makes lists comparable.
  std::sort(folders.begin(), folders.end());
  return folders;
}

std::string UnpackFolderOf(const std::string& title) {
  for (const std::string& folder : SetupUnpackFolders()) {
    const std::string script = folder + "\\setup.inf";
    try {
      // The closing CR LF makes the title match to its end, so "QvSetup412_1" does not find the
      // folder of "QvSetup412_10".
      if (testsupport::ReadFile(script).find("Title=" + title + "\r\n") != std::string::npos)
        return folder;
    } catch (const std::exception&) {
      // Not there, or still being written by its setup.
    }
  }
  return "";
}

FILETIME LastWrite(const std::string& path) {
  // Zeroed first, so a missing file gives a zero time.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}

void SetLastWrite(const std::string& path, const SYSTEMTIME& utc) {
  FILETIME ft;
  SystemTimeToFileTime(&utc, &ft);
  HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  // The null arguments leave the creation and last-access times unchanged.
  SetFileTime(h, nullptr, nullptr, &ft);
  CloseHandle(h);
}

std::string KeyBytes(const std::string& keyName) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kUninstallKey) + "\\" + keyName).c_str(), 0,
                    KEY_READ, &key) != ERROR_SUCCESS)
    return "";
  std::string all;
  for (DWORD i = 0;; ++i) {
    char name[256];
    BYTE data[4096];
    DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
    if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
      break;
    all += std::string(name, nameSize) + "|" + std::to_string(type) + "|" +
           std::string(reinterpret_cast<char*>(data), dataSize) + "\n";
  }
  RegCloseKey(key);
  return all;
}

}  // namespace setuptest
