// A real folder under the system's temporary folder, made per test and removed
// with everything in it afterwards.
#pragma once
#include <string>

namespace testsupport {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, with a trailing backslash.
  const std::string& path() const { return path_; }
  // path() + name
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// Small file helpers for tests.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
bool IsFolder(const std::string& path);
void MakeFolder(const std::string& path);
// Writes a file that begins as a shell link does (its header size and class),
// as the setup's links do: what the removal deletes by name.
void WriteShellLinkFile(const std::string& path);
// Removes a folder tree with the platform's shell-free calls, clearing read-only bits.
void RemoveAll(const std::string& path);

}  // namespace testsupport

namespace testsupport {

// Makes a directory link at linkPath pointing to targetFolder. Wine's own
// CreateSymbolicLink makes nothing, but it shows host symbolic links as reparse
// points, so under Wine the link is made on the host. False when neither works.
bool MakeFolderLink(const std::string& linkPath, const std::string& targetFolder);

// Under Wine: moves the folder at path aside (to path + ".moved") and puts a
// folder link to targetFolder at its name, as someone racing a walk would.
// False elsewhere, or when it did not happen within seconds.
bool SwapForFolderLink(const std::string& path, const std::string& targetFolder);

// Under Wine: a drive letter for folder, as subst makes one (a link in the
// prefix's dosdevices folder); UnmapDrive takes it away. False elsewhere.
bool MapDrive(char letter, const std::string& folder);
void UnmapDrive(char letter);

// Under Wine: the same path through drive Z:, which shows the host's root.
// Empty elsewhere.
std::string ThroughDriveZ(const std::string& path);

// Makes linkPath a further name (hard link) of the file existingFile, with the
// platform's call or else on the host. False when neither works.
bool MakeHardLink(const std::string& linkPath, const std::string& existingFile);

}  // namespace testsupport
