// The platform's list of what to delete at the next start of Windows (the
// PendingFileRenameOperations value that MoveFileEx with
// MOVEFILE_DELAY_UNTIL_REBOOT fills), as far as a test adds to it.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace testsupport {

class PendingDeletes {
 public:
  // Notes the list as it is now. regView: 0, or KEY_WOW64_32KEY / KEY_WOW64_64KEY.
  explicit PendingDeletes(REGSAM regView = 0);
  // The paths (C:\...) whose deletion was added since, in the order added.
  std::vector<std::string> Added() const;
  // True for a removal program's copy, or its folder, in the temporary folder.
  static bool IsCopy(const std::string& path);
  // Deletes the copies and folders among Added() and takes every added entry out
  // of the list again, so the test prefix keeps no trace of the test.
  void RemoveCopies() const;

 private:
  REGSAM view_;
  std::vector<std::wstring> before_;  // the value's strings, sources and targets
};

}  // namespace testsupport
