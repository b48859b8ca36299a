// The setup package appended to the setup executable, and the removal
// package's sister layout: trailers, section checks, unpacking, the picture.
#pragma once
#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// The last 20 bytes of a setup package; little-endian 32-bit fields.
struct PackageTrailer {
  int32_t PayloadOffset = 0;
  uint32_t BitmapSize = 0;
  uint32_t ScriptSize = 0;
  uint32_t CabinetSize = 0;
  uint32_t Reserved = 0;
  static constexpr size_t kSize = 20;
};

// The last 16 bytes of a removal package.
struct RemovalTrailer {
  int32_t PayloadOffset = 0;
  uint32_t BitmapSize = 0;
  uint32_t ScriptSize = 0;
  uint32_t Reserved = 0;
  static constexpr size_t kSize = 16;
};

// Raised for unpacking failures that have no fixed text of their own.
class EPackageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

PackageTrailer DecodePackageTrailer(const uint8_t* bytes);
void EncodePackageTrailer(const PackageTrailer& trailer, uint8_t* bytes);
RemovalTrailer DecodeRemovalTrailer(const uint8_t* bytes);
void EncodeRemovalTrailer(const RemovalTrailer& trailer, uint8_t* bytes);

// True when every section is at least one byte and the sections and the
// trailer fit, back to back, in a file of fileSize bytes.
bool SectionsFit(const PackageTrailer& trailer, uint64_t fileSize);
bool SectionsFit(const RemovalTrailer& trailer, uint64_t fileSize);

// The fixed unpack folder under the Windows directory, without a final backslash.
std::string UnpackFolder();

// Beside-the-executable first, else the unpack folder.
std::string ScriptPath(const std::string& appPath, const std::string& unpackFolder);
std::string CabinetPath(const std::string& appPath, const std::string& unpackFolder);

// The running executable's full path.
std::string OwnExecutablePath();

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

// True when bytes hold a whole Windows bitmap file whose headers and pixel
// data lie inside it.
bool IsWindowsBitmap(const std::vector<uint8_t>& bytes);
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
  TBitmap Picture;
};

// The unpacking steps of the start-up window's timer, without any window:
// reads the trailer of exePath, checks the package, writes "setup.inf" and
// "data.cab" into unpackFolder (packaged mode) and decodes the picture.
// appPath is the executable's folder with a trailing backslash.
TUnpackOutcome UnpackPackage(const std::string& exePath, const std::string& appPath,
                             const std::string& unpackFolder);
