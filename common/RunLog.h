// The log a run appends to when /LOG=path names one: a line per status text and
// the error text, in UTF-8 (so that a file's name is written as it is), CR LF ended. Other programs
// may read it while it is written, and a second process may append to it too.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// Why TRunLog::Open gave no log.
enum class TLogFault {
  None,
  // Nothing there and none could be made (a folder missing, no right to write),
  // or what is there cannot be opened for appending (a folder, a file in use).
  CannotOpen,
  // A link at the name, a folder, or a file the system names at another final
  // path than path (reached through a link that some part became meanwhile).
  NotAsNamed,
  // The file has further names (hard links): appending would change the file
  // of another name, wherever that lies.
  OtherNames,
};

class TRunLog {
 public:
  TRunLog() = default;
  ~TRunLog();
  TRunLog(const TRunLog&) = delete;
  TRunLog& operator=(const TRunLog&) = delete;

  // Opens path for appending, or creates it when nothing is there; judged by
  // what was opened: a plain file of one name at path itself. False, and no
  // log, otherwise; a file this call made is then deleted again, one that was
  // there is left as it was. fault, when given, tells why.
  bool Open(const std::string& path, TLogFault* fault = nullptr);
  bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }
  // Appends text (in the ANSI code page, or wide) and a line end; nothing
  // without a log.
  void Line(const std::string& text);
  void Line(const std::wstring& text);

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

// "Unknown argument: /X" lines for each argument the program did not know.
void LogUnknownArguments(TRunLog& log, const std::vector<std::string>& unknown);
