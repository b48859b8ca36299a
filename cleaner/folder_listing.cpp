#include "folder_listing.h"

namespace cleaner {

namespace {

struct FindHandle {
  HANDLE h;
  ~FindHandle() {
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
  }
};

}  // namespace

bool ListFolder(const std::string& folder, std::vector<ListedEntry>& entries) {
  entries.clear();
  if (folder.empty()) return false;
  WIN32_FIND_DATAA fd;
  // Basic info: no short names wanted, and the platform may then skip making them.
  FindHandle find{FindFirstFileExA((folder + "*").c_str(), FindExInfoBasic, &fd,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH)};
  if (find.h == INVALID_HANDLE_VALUE) return false;
  do {
    const char* n = fd.cFileName;
    if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
    entries.push_back({n, fd.dwFileAttributes,
                       (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow});
  } while (FindNextFileA(find.h, &fd));
  return true;
}

}  // namespace cleaner
