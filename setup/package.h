// The setup package appended to the setup executable, and the removal
// package's sister layout: trailers, section checks, unpacking, the picture.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "OwnFile.h"
#include "PackageLayout.h"
#include "setup_errors.h"

namespace setup {

// A package's own unpacked file; without a package (unpackFolder empty) the
// file beside the executable, there or not.
std::string ScriptPath(const std::string& appPath, const std::string& unpackFolder);
std::string CabinetPath(const std::string& appPath, const std::string& unpackFolder);

// Deletes the unpack folder this run made, with all in it; nothing when empty.
void DeleteUnpackFolder(const std::string& unpackFolder);

// A decoded Windows bitmap (a device-dependent bitmap for the screen).
class TBitmap {
 public:
  TBitmap() = default;
  explicit TBitmap(HBITMAP handle) : handle_(handle) {}
  ~TBitmap() { Reset(); }
  TBitmap(TBitmap&& other) noexcept : handle_(other.Release()) {}
  TBitmap& operator=(TBitmap&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = other.Release();
    }
    return *this;
  }
  HBITMAP Handle() const { return handle_; }
  HBITMAP Release() {
    HBITMAP h = handle_;
    handle_ = nullptr;
    return h;
  }
  int Width() const;
  int Height() const;

 private:
  void Reset() {
    if (handle_) DeleteObject(handle_);
    handle_ = nullptr;
  }
  HBITMAP handle_ = nullptr;
};

// Decodes a bitmap file held in memory, from its first byte; raises EPackageError.
TBitmap DecodeBitmap(const std::vector<uint8_t>& bytes);
// Reads and decodes a bitmap file; raises EPackageError.
TBitmap LoadBitmapFile(const std::string& path);

// What the start-up timer ends with.
enum class TUnpackResult {
  Ready,        // picture decoded; the setup window may be shown
  FatalBox,     // show Message in the "Error" box, then end the program
  ErrorReport,  // show Message through the default error report, then end the program
};

struct TUnpackOutcome {
  TUnpackResult Result = TUnpackResult::Ready;
  std::string Message;
  bool Packaged = false;
  bool Signed = false;  // carrying a certificate table (and so packaged, when Ready)
  TBitmap Picture;
  // The folder this run made and wrote the package's files into, without a
  // final backslash; empty when none was made (no package, or a refusal).
  std::string UnpackFolder;
  // What the log is to say before Message: how the signature was found.
  std::vector<std::string> Notes;
};

// Where the unpacking stands, for tests that change the package's file there.
enum class TUnpackStage { BeforeRead, AfterRead, AfterCopy };
extern std::function<void(TUnpackStage)> UnpackStageHook;

// The unpacking steps of the start-up window's timer, without any window:
// reads the trailer of the held file exe, and everything else, from its handle
// (the package ends before its certificate table when it is signed; a
// signature whose digest does not match is a damaged package), checks the package, makes a private folder of its own in tempParent
// under a fresh random name and writes "setup.inf" and "data.cab" into it
// (packaged mode), and decodes the picture. A folder made before a failure is
// deleted again. appPath is the executable's folder with a trailing backslash.
TUnpackOutcome UnpackPackage(const THeldFile& exe, const std::string& appPath,
                             const std::string& tempParent);

}  // namespace setup
