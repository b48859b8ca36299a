// Libraries planted where a standard user can write, and the loader's own
// account of where each module of a started program came from. Windows looks
// for a library that is not one of its known ones beside the program first;
// under Wine, "NAME=n,b" overrides make it search the same way. The programs
// the life cycle starts get those overrides and WINEDEBUG=+loaddll, whose lines
// reach the test's own error output; ctest sends that to the file that
// QUORVEL_LOADDLL_TRACE names (a host path), which LoadTrace reads.
#pragma once
#include <windows.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ITools.h"
#include "support/temp_dir.h"

namespace e2e {

// What the programs or the system libraries load after start-up (all but the
// known libraries the programs import, which Windows never takes from beside a
// program). Copies of Wine's own 32-bit libraries are planted under these names.
inline const std::vector<std::string>& PlantedNames() {
  static const std::vector<std::string> names = {
      "cabinet.dll", "comctl32.dll", "combase.dll", "cryptbase.dll", "dwmapi.dll",
      "gdi32.dll", "imm32.dll", "mpr.dll", "msctf.dll", "msimg32.dll", "ole32.dll",
      "oleaut32.dll", "profapi.dll", "propsys.dll", "rpcrt4.dll", "setupapi.dll",
      "shcore.dll", "shell32.dll", "shlwapi.dll", "sspicli.dll", "user32.dll",
      "userenv.dll", "uxtheme.dll", "version.dll", "win32u.dll", "windowscodecs.dll",
      "winmm.dll", "zlib1.dll"};
  return names;
}

// Copies the libraries into folder; the number copied.
inline int PlantLibraries(const std::string& folder) {
  char windows[MAX_PATH];
  const UINT n = GetWindowsDirectoryA(windows, sizeof windows);
  const std::string from = std::string(windows, n) + "\\syswow64\\";
  int planted = 0;
  for (const std::string& name : PlantedNames())
    if (CopyFileA((from + name).c_str(), (AddSlash(folder) + name).c_str(), FALSE)) ++planted;
  return planted;
}

inline void RemovePlanted(const std::string& folder) {
  for (const std::string& name : PlantedNames()) DeleteFileA((AddSlash(folder) + name).c_str());
}

// For as long as it lives, the environment that programs started from this
// test inherit: Windows' library search order and the loader's trace.
class TracedStarts {
 public:
  TracedStarts() {
    Save("WINEDEBUG");
    Save("WINEDLLOVERRIDES");
    std::string overrides;
    for (const std::string& name : PlantedNames())
      overrides += (overrides.empty() ? "" : ",") + name.substr(0, name.size() - 4);
    SetEnvironmentVariableA("WINEDEBUG", "+loaddll");
    SetEnvironmentVariableA("WINEDLLOVERRIDES",
                            (overrides + "=n,b;mscoree,mshtml=;winemenubuilder.exe=d").c_str());
  }
  ~TracedStarts() {
    for (const auto& [name, value] : saved_)
      SetEnvironmentVariableA(name.c_str(), value.empty() ? nullptr : value.c_str());
  }
  TracedStarts(const TracedStarts&) = delete;
  TracedStarts& operator=(const TracedStarts&) = delete;

 private:
  void Save(const char* name) {
    char value[4096] = "";
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    saved_.emplace_back(name, n < sizeof value ? std::string(value, n) : "");
  }
  std::vector<std::pair<std::string, std::string>> saved_;
};

// The modules loaded, by full path, as the trace file tells since Mark().
class LoadTrace {
 public:
  LoadTrace() {
    char host[MAX_PATH * 2];
    const DWORD n = GetEnvironmentVariableA("QUORVEL_LOADDLL_TRACE", host, sizeof host);
    if (n > 0 && n < sizeof host) {
      path_ = std::string("Z:") + std::string(host, n);
      for (char& c : path_)
        if (c == '/') c = '\\';
    }
  }
  bool Available() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }
  void Mark() { from_ = Read().size(); }
  std::vector<std::string> LoadedSinceMark() const {
    const std::string all = Read();
    std::vector<std::string> loaded;
    const std::string tag = "Loaded L\"";
    for (size_t at = all.find(tag, from_); at != std::string::npos; at = all.find(tag, at + 1)) {
      const size_t start = at + tag.size(), end = all.find('"', start);
      if (end == std::string::npos) break;
      std::string name;
      // The trace doubles each backslash.
      for (size_t i = start; i < end; ++i) {
        name += all[i];
        if (all[i] == '\\' && i + 1 < end && all[i + 1] == '\\') ++i;
      }
      loaded.push_back(name);
    }
    return loaded;
  }

 private:
  std::string Read() const {
    return testsupport::Exists(path_) ? testsupport::ReadFile(path_) : "";
  }
  std::string path_;
  size_t from_ = 0;
};

// Plants the libraries into every new folder whose name starts with prefix
// the moment it appears, as another program of the user could.
class FolderWatcher {
 public:
  explicit FolderWatcher(std::string prefix) : prefix_(std::move(prefix)) {
    before_ = Matching();
    thread_ = std::thread([this] {
      while (!stop_) {
        for (const std::string& folder : Matching())
          if (!before_.count(folder) && !planted_.count(folder) && PlantLibraries(folder) > 0)
            planted_.insert(folder);
        Sleep(1);
      }
    });
  }
  ~FolderWatcher() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // The folders planted into (call after Stop).
  const std::set<std::string>& Planted() const { return planted_; }

 private:
  std::set<std::string> Matching() const {
    std::set<std::string> found;
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFileA((prefix_ + "*").c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return found;
    const std::string parent = prefix_.substr(0, prefix_.find_last_of('\\') + 1);
    do {
      if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) found.insert(parent + d.cFileName);
    } while (FindNextFileA(h, &d));
    FindClose(h);
    return found;
  }
  std::string prefix_;
  std::set<std::string> before_, planted_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The loaded modules that came from one of folders.
inline std::vector<std::string> LoadedFrom(const std::vector<std::string>& loaded,
                                           const std::vector<std::string>& folders) {
  std::vector<std::string> found;
  for (const std::string& module : loaded) {
    const std::string folder = module.substr(0, module.find_last_of('\\'));
    for (const std::string& f : folders)
      if (SameFolder(folder, f)) found.push_back(module);
  }
  return found;
}

}  // namespace e2e
