#include "RunLog.h"

#include <vector>

#include "Deletion.h"
#include "ITools.h"
#include "MBCSUtil.h"

namespace {

// Append-only access: every write lands at the end, also when another process
// appends between two of ours.
constexpr DWORD kAppendAccess = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
// Others may read the log while it is written, and the removal program's copy
// appends to the file its original opened.
constexpr DWORD kShared = FILE_SHARE_READ | FILE_SHARE_WRITE;

// A link at the name is opened as itself, and then refused.
HANDLE OpenLogFile(const std::string& path, DWORD access, DWORD disposition) {
  return CreateFileA(path.c_str(), access, kShared, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// True when the system names the open file at path itself, not at a place a
// part of path leads to as a link (also one it became after it was walked).
// A file the system cannot name is not known to be the one named.
bool FinalPathIsNamed(HANDLE file, const std::string& path) {
  const std::string named = FinalPathOf(file);
  return !named.empty() && SameFolder(named, path);
}

// What the open file is, judged on the handle, never on the name again.
TLogFault Judge(HANDLE file, const std::string& path) {
  FILE_BASIC_INFO info{};
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &info, sizeof info) ||
      (info.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
      !FinalPathIsNamed(file, path))
    return TLogFault::NotAsNamed;
  // Another name of the same file may be any file of the system (win.ini).
  if (NameCountOf(file) > 1) return TLogFault::OtherNames;
  return TLogFault::None;
}

}  // namespace

TRunLog::~TRunLog() {
  if (IsOpen()) CloseHandle(file_);
}

bool TRunLog::Open(const std::string& path, TLogFault* fault) {
  if (IsOpen()) CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
  TLogFault why = TLogFault::CannotOpen;
  // An existing file is looked for first, and one is made only when none is
  // there: so the run knows whether the file it judges is its own, which it
  // may delete (and then asks for that right), or another's, left untouched.
  HANDLE file = INVALID_HANDLE_VALUE;
  bool made = false;
  for (int attempt = 0; attempt < 3 && file == INVALID_HANDLE_VALUE; ++attempt) {
    file = OpenLogFile(path, kAppendAccess, OPEN_EXISTING);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND) break;
    file = OpenLogFile(path, kAppendAccess | DELETE, CREATE_NEW);
    made = file != INVALID_HANDLE_VALUE;
    // Made by someone else meanwhile: looked for again.
    if (!made && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file != INVALID_HANDLE_VALUE) {
    why = Judge(file, path);
    if (why == TLogFault::None && made) {
      // The right to delete, held, would keep out every reader and writer that
      // does not share it: the same file once more without it. That handle has
      // to share deleting with the one it is opened beside; the run writes on
      // into the same file should anybody rename or delete it meanwhile.
      const HANDLE appending = ReOpenFile(file, kAppendAccess, kShared | FILE_SHARE_DELETE, 0);
      if (appending == INVALID_HANDLE_VALUE) {
        why = TLogFault::CannotOpen;
      } else {
        CloseHandle(file);
        file = appending;
      }
    }
    if (why == TLogFault::None) {
      file_ = file;
    } else {
      if (made) DeleteThroughHandle(file);
      CloseHandle(file);
    }
  }
  if (fault) *fault = IsOpen() ? TLogFault::None : why;
  return IsOpen();
}

void TRunLog::Line(const std::string& text) {
  if (IsOpen()) Line(WideFromAnsi(text));
}

void TRunLog::Line(const std::wstring& text) {
  if (!IsOpen()) return;
  // One text, one line: its own line breaks become a blank each run of them.
  std::wstring one;
  one.reserve(text.size());
  for (wchar_t c : text) {
    const bool lineEnd = c == L'\r' || c == L'\n';
    if (!lineEnd)
      one += c;
    else if (one.empty() || one.back() != L' ')
      one += L' ';
  }
  std::string line = Utf8FromWide(one) + "\r\n";
  DWORD written = 0;
  WriteFile(file_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

void LogUnknownArguments(TRunLog& log, const std::vector<std::string>& unknown) {
  static const char kUnknown[] = "Unknown argument: ";
  for (const std::string& arg : unknown) log.Line(kUnknown + arg);
}
