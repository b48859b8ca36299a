/*
 * Loads a saved link twice: through the shell's COM object for the resolved fields, then as raw
 * bytes for the header fields. The calling thread must have initialised COM; without the object
 * all fields keep their defaults.
 */
#include "support/shell_link.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "support/temp_dir.h"

namespace testsupport {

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
      // Emptied before each getter, so that one which fails leaves an empty field and not the
      // previous field's text.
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
  // Throws when the file cannot be opened, so the COM objects are released first.
  const std::string bytes = ReadFile(path);
  auto at = [&](size_t i) {
    uint32_t v = 0;
    // Little-endian, highest byte first: 07 00 00 00 gives 7.
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(bytes[i + k]);
    return v;
  };
  // 0x44 bytes just cover the last four-byte read, at 0x40.
  if (bytes.size() >= 0x44) {
    info.HeaderIconIndex = at(0x38);
    info.HeaderShowCommand = at(0x3C);
    info.HeaderHotKey = at(0x40) & 0xFFFF;
  }
  return info;
}

}  // namespace testsupport
