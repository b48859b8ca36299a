// The process's current folder, put back as it was: tests that change it, or whose
// code under test does, keep one for the length of the test.
#pragma once
#include <string>

namespace testsupport {

class CurrentFolderKeeper {
 public:
  CurrentFolderKeeper();  // remembers the current folder
  ~CurrentFolderKeeper() { Restore(); }
  CurrentFolderKeeper(const CurrentFolderKeeper&) = delete;
  CurrentFolderKeeper& operator=(const CurrentFolderKeeper&) = delete;

  // Makes the remembered folder current again (also before the end, where a test's
  // clean-up needs it back first).
  void Restore() const;
  const std::string& Saved() const { return saved_; }

 private:
  std::string saved_;
};

}  // namespace testsupport
