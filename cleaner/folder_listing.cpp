#include "folder_listing.h"

#include "Deletion.h"

namespace cleaner {

FindFirstFileExFn FindFirstForListing = FindFirstFileExW;

namespace {

struct FindHandle {
  HANDLE h;
  ~FindHandle() {
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
  }
};

}  // namespace

std::wstring FinalPathOfHandle(HANDLE handle) { return LongPathForm(FinalPathOfW(handle)); }

bool SamePathText(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The read is made in wide characters so that a name the ANSI code page cannot
// hold is still known exactly: its ANSI form may name no file, or worse another one.
bool ListFolder(const std::wstring& folder, std::vector<ListedEntry>& entries) {
  entries.clear();
  if (folder.empty()) return false;
  const std::wstring pattern = folder + L"*";
  WIN32_FIND_DATAW fd;
  // Basic info (no short names wanted, so the platform may skip making them) in
  // large fetches; Windows before 7 rejects both as an invalid parameter, and
  // there the plain form reads the folder.
  HANDLE h = FindFirstForListing(pattern.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch,
                                 nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER)
    h = FindFirstForListing(pattern.c_str(), FindExInfoStandard, &fd, FindExSearchNameMatch,
                            nullptr, 0);
  FindHandle find{h};
  if (find.h == INVALID_HANDLE_VALUE) return false;
  do {
    const wchar_t* n = fd.cFileName;
    if (n[0] == L'.' && (n[1] == L'\0' || (n[1] == L'.' && n[2] == L'\0'))) continue;
    ListedEntry e{n, {}, fd.dwFileAttributes,
                  (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow};
    e.ansiName = AnsiFromWide(e.name);
    entries.push_back(std::move(e));
  } while (FindNextFileW(find.h, &fd));
  return true;
}

bool ListFolder(const std::string& folder, std::vector<ListedEntry>& entries) {
  return ListFolder(WideFromAnsi(folder), entries);
}

}  // namespace cleaner
