#include "support/temp_dir.h"

#include <windows.h>

#include <functional>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  // Shared by all instances in the process, so folders alive at the same time get different names.
  static unsigned counter = 0;
  for (;;) {
    std::string p = std::string(base) + "qv" + std::to_string(GetCurrentProcessId()) + "_" +
                    std::to_string(++counter);
    if (CreateDirectoryA(p.c_str(), nullptr)) {
      path_ = p + "\\";
      return;
    }
    // A name left by an earlier process with the same id only moves the loop to the next number;
    // any other error would repeat forever, so it throws.
    if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot make " + p);
  }
}

// Without the trailing backslash, since RemoveAll looks the name up in its parent's listing and
// adds its own separators.
TempDir::~TempDir() { RemoveAll(path_.substr(0, path_.size() - 1)); }

void WriteFile(const std::string& path, const std::string& bytes) {
  // Replaces whatever the file held, and shares it with nobody while it is open.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write " + path);
  DWORD n = 0;
  ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  CloseHandle(h);
}

std::string ReadFile(const std::string& path) {
  // Also a file another program is still writing (a log, a trace).
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot read " + path);
  std::string out;
  char buf[65536];
  DWORD n = 0;
  while (::ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
  CloseHandle(h);
  return out;
}

void WriteShellLinkFile(const std::string& path) {
  // Only the first 20 bytes are filled in below; the rest stay zero, so the file has a link's
  // beginning but names no target.
  std::string bytes(76, '\0');
  const unsigned char head[20] = {0x4C, 0, 0, 0, 0x01, 0x14, 0x02, 0, 0, 0,
                                  0,    0, 0xC0, 0,   0,    0,    0, 0, 0, 0x46};
  bytes.replace(0, sizeof head, reinterpret_cast<const char*>(head), sizeof head);
  WriteFile(path, bytes);
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  // The invalid value has all bits set, the folder bit too, so it must be ruled out first.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

void MakeFolder(const std::string& path) {
  // A name that already exists is accepted; a missing parent is not created and throws.
  if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    throw std::runtime_error("cannot make " + path);
}

bool RemoveHostLink(const std::string& path);
DWORD ListedAttributes(const std::string& path);

// Attributes as the folder listing reports them: a dangling link still shows.
DWORD ListedAttributes(const std::string& path) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(path.c_str(), &fd);
  // A drive root such as "Q:\" has no entry in any listing, so its attributes are asked for
  // directly; MapDrive's wait relies on this.
  if (h == INVALID_HANDLE_VALUE) return GetFileAttributesA(path.c_str());
  FindClose(h);
  return fd.dwFileAttributes;
}

void RemoveAll(const std::string& path) {
  DWORD a = ListedAttributes(path);
  if (a == INVALID_FILE_ATTRIBUTES) return;
  // Links go first, before anything could reach through to the target. Where there is no host,
  // this returns false and the steps below remove the link itself.
  if ((a & FILE_ATTRIBUTE_REPARSE_POINT) && RemoveHostLink(path)) return;
  // Windows refuses to delete a read-only file.
  SetFileAttributesA(path.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
  if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
    DeleteFileA(path.c_str());
    return;
  }
  // A folder link is never walked, or the target's contents would be deleted.
  if (!(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((path + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        std::string n = fd.cFileName;
        if (n != "." && n != "..") RemoveAll(path + "\\" + n);
      } while (FindNextFileA(h, &fd));
      // The search handle must be closed before the folder can be removed.
      FindClose(h);
    }
  }
  RemoveDirectoryA(path.c_str());
}

}  // namespace testsupport

namespace testsupport {

namespace {

// The host path of a Windows path when running under Wine; empty elsewhere.
std::string HostPath(const std::string& path) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  auto toUnix = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  // Only Wine's kernel32 exports this function, so its absence is how the helpers tell real
  // Windows.
  if (!toUnix) return "";
  std::wstring wide(path.begin(), path.end());
  char* unix = toUnix(wide.c_str());
  if (!unix) return "";
  std::string result = unix;
  // Wine allocates the result on the process heap and leaves freeing it to the caller.
  HeapFree(GetProcessHeap(), 0, unix);
  return result;
}

}  // namespace

// Starts a host program; Wine cannot wait on one, so callers watch for its effect.
bool StartHost(std::string command) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi))
    return false;
  // Closing the handles does not stop the program; true means only that it was started.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

// Waits up to a minute until what is listed at path passes the check: a host
// program's start may take seconds on a loaded machine.
static bool AwaitListed(const std::string& path, const std::function<bool(DWORD attributes)>& check) {
  const ULONGLONG end = GetTickCount64() + 60000;
  for (;;) {
    if (check(ListedAttributes(path))) return true;
    if (GetTickCount64() > end) return false;
    Sleep(20);
  }
}

// Until the path exists (or, with present false, is gone).
bool AwaitPath(const std::string& path, bool present) {
  return AwaitListed(path, [present](DWORD a) { return (a != INVALID_FILE_ATTRIBUTES) == present; });
}

// The host path of a link itself: Wine resolves a link at the end of a path.
std::string HostLinkPath(const std::string& linkPath) {
  size_t cut = linkPath.find_last_of('\\');
  if (cut == std::string::npos) return "";
  // Only the parent is translated and the last name is added as it stands: for C:\a\link, the host
  // path of C:\a plus "/link".
  std::string parent = HostPath(linkPath.substr(0, cut));
  return parent.empty() ? parent : parent + "/" + linkPath.substr(cut + 1);
}

bool MakeFolderLink(const std::string& linkPath, const std::string& targetFolder) {
  std::string hostLink = HostLinkPath(linkPath), hostTarget = HostPath(targetFolder);
  if (hostLink.empty() || hostTarget.empty()) {
    return CreateSymbolicLinkA(linkPath.c_str(), targetFolder.c_str(),
                               SYMBOLIC_LINK_FLAG_DIRECTORY) &&
           (GetFileAttributesA(linkPath.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
  }
  // ln takes the target first, then the new name. The quotes keep paths with spaces whole.
  if (!StartHost("Z:\\bin\\ln -s \"" + hostTarget + "\" \"" + hostLink + "\"") ||
      !AwaitPath(linkPath, true))
    return false;
  return GetFileAttributesA(linkPath.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT;
}

bool MakeHardLink(const std::string& linkPath, const std::string& existingFile) {
  // Under Wine on the host: 32-bit Wine under qemu-i386 now and then dies in
  // its own CreateHardLink.
  const std::string hostLink = HostLinkPath(linkPath), hostFile = HostPath(existingFile);
  if (hostLink.empty() || hostFile.empty())
    return CreateHardLinkA(linkPath.c_str(), existingFile.c_str(), nullptr) != 0;
  // linkPath should be unused beforehand, since the wait checks only that the name exists.
  return StartHost("Z:\\bin\\ln \"" + hostFile + "\" \"" + hostLink + "\"") &&
         AwaitPath(linkPath, true);
}

// Wine's RemoveDirectory would remove a link's target; the host removes the link.
bool RemoveHostLink(const std::string& path) {
  std::string hostPath = HostLinkPath(path);
  if (hostPath.empty()) return false;
  // Without a recursive flag, rm leaves a real folder in place; the wait then runs out and gives
  // false.
  return StartHost("Z:\\bin\\rm -f \"" + hostPath + "\"") && AwaitPath(path, false);
}

bool SwapForFolderLink(const std::string& path, const std::string& targetFolder) {
  const std::string hostPath = HostPath(path), hostTarget = HostPath(targetFolder);
  if (hostPath.empty() || hostTarget.empty()) return false;
  if (!StartHost("Z:\\bin\\sh -c \"mv '" + hostPath + "' '" + hostPath + ".moved' && ln -s '" +
                 hostTarget + "' '" + hostPath + "'\""))
    return false;
  return AwaitListed(path, [](DWORD a) {
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
  });
}

namespace {

// The host path of the prefix's dosdevices folder: beside drive_c.
std::string HostDosDevices() {
  std::string driveC = HostPath("C:\\");
  while (!driveC.empty() && driveC.back() == '/') driveC.pop_back();
  // Drive C: is named through its own dosdevices entry ("c:") or as drive_c.
  const size_t cut = driveC.find_last_of('/');
  if (cut == std::string::npos) return "";
  const std::string last = driveC.substr(cut + 1);
  // Both forms end in a slash: "/p/dosdevices/c:" and "/p/drive_c" each give "/p/dosdevices/".
  return driveC.substr(0, cut) + (last == "c:" ? "/" : "/dosdevices/");
}

}  // namespace

bool MapDrive(char letter, const std::string& folder) {
  const std::string devices = HostDosDevices(), hostFolder = HostPath(folder);
  if (devices.empty() || hostFolder.empty()) return false;
  // Setting bit 0x20 lowers an ASCII letter, 'Q' to 'q', to match the lower-case link names.
  const char lower = static_cast<char>(letter | 0x20);
  // -f replaces an existing link, and -n keeps ln from following it and making the new link inside
  // its target.
  if (!StartHost("Z:\\bin\\ln -sfn \"" + hostFolder + "\" \"" + devices + lower + ":\""))
    return false;
  return AwaitPath(std::string(1, letter) + ":\\", true);
}

void UnmapDrive(char letter) {
  const std::string devices = HostDosDevices();
  if (devices.empty()) return;
  const char lower = static_cast<char>(letter | 0x20);
  StartHost("Z:\\bin\\rm -f \"" + devices + lower + ":\"");
  // Waits so that the letter is normally gone on return; a timeout is not reported.
  AwaitPath(std::string(1, letter) + ":\\", false);
}

std::string ThroughDriveZ(const std::string& path) {
  std::string host = HostPath(path);
  if (host.empty()) return "";
  for (char& c : host)
    if (c == '/') c = '\\';
  // The host path starts with a slash, so "/tmp/x" becomes "Z:\tmp\x".
  return "Z:" + host;
}

}  // namespace testsupport
