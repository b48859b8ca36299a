// The log a run appends to when /LOG=path names one: a line per status text and
// the error text, in the system's ANSI code page, CR LF ended. Other programs
// may read it while it is written, and a second process may append to it too.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

class TRunLog {
 public:
  TRunLog() = default;
  ~TRunLog();
  TRunLog(const TRunLog&) = delete;
  TRunLog& operator=(const TRunLog&) = delete;

  // Opens (or creates) path for appending. False, and no log, when it cannot be opened.
  bool Open(const std::string& path);
  bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }
  // Appends text and a line end; nothing without a log.
  void Line(const std::string& text);

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

// "Unknown argument: /X" lines for each argument the program did not know.
void LogUnknownArguments(TRunLog& log, const std::vector<std::string>& unknown);
