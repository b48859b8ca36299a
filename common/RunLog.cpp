#include "RunLog.h"

#include <vector>

#include "ITools.h"

namespace {

// True when the open file is a plain file at path itself: not a link, and not
// reached through a link that some part of path became meanwhile.
bool OpenedAsNamed(HANDLE file, const std::string& path) {
  FILE_BASIC_INFO info{};
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &info, sizeof info) ||
      (info.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
    return false;
  char final[MAX_PATH * 4];
  const DWORD n = GetFinalPathNameByHandleA(file, final, sizeof final,
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  // A system that cannot name the file has had its parts walked already.
  if (n == 0 || n >= sizeof final) return true;
  std::string named(final, n);
  if (named.compare(0, 8, "\\\\?\\UNC\\") == 0)
    named = "\\\\" + named.substr(8);
  else if (named.compare(0, 4, "\\\\?\\") == 0)
    named = named.substr(4);
  return SameFolder(named, path);
}

}  // namespace

TRunLog::~TRunLog() {
  if (IsOpen()) CloseHandle(file_);
}

bool TRunLog::Open(const std::string& path) {
  if (IsOpen()) CloseHandle(file_);
  // Append-only access: every write lands at the end, also when another
  // process appends between two of ours.
  // A link at the name is opened as itself, and then refused.
  file_ = CreateFileA(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (!IsOpen()) return false;
  if (!OpenedAsNamed(file_, path)) {
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    return false;
  }
  return true;
}

void TRunLog::Line(const std::string& text) {
  if (!IsOpen()) return;
  // One text, one line: its own line breaks become a blank each run of them.
  std::string line;
  line.reserve(text.size() + 2);
  for (char c : text) {
    const bool lineEnd = c == '\r' || c == '\n';
    if (!lineEnd)
      line += c;
    else if (line.empty() || line.back() != ' ')
      line += ' ';
  }
  line += "\r\n";
  DWORD written = 0;
  WriteFile(file_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

void LogUnknownArguments(TRunLog& log, const std::vector<std::string>& unknown) {
  static const char kUnknown[] = "Unknown argument: ";
  for (const std::string& arg : unknown) log.Line(kUnknown + arg);
}
