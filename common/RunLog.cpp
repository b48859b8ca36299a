#include "RunLog.h"

#include <vector>

TRunLog::~TRunLog() {
  if (IsOpen()) CloseHandle(file_);
}

bool TRunLog::Open(const std::string& path) {
  if (IsOpen()) CloseHandle(file_);
  // Append-only access: every write lands at the end, also when another
  // process appends between two of ours.
  file_ =
      CreateFileA(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return IsOpen();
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
