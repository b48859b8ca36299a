/*
 * Reads the process-wide current folder in two calls, the size first and then the text, and sets
 * it again on Restore.
 */
#include "support/current_folder.h"

#include <windows.h>

namespace testsupport {

CurrentFolderKeeper::CurrentFolderKeeper() {
  const DWORD size = GetCurrentDirectoryA(0, nullptr);
  saved_.resize(size);
  const DWORD got = GetCurrentDirectoryA(size, saved_.data());
  saved_.resize(got < size ? got : 0);
}

void CurrentFolderKeeper::Restore() const { SetCurrentDirectoryA(saved_.c_str()); }

}  // namespace testsupport
