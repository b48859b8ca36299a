// Packages and cabinets read and written by position, a chunk at a time: a
// product may be close to the format's 2 GiB, far more than a 32-bit packer
// can hold.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CertificateTable.h"
#include "cabinet.h"

namespace packer {

// The format's limit: every position and size is a signed 32-bit count.
inline constexpr uint64_t kMaxPackageSize = 0x7FFFFFFF;
// What one cabinet can hold: its file count is 16 bits, and a stored file lies
// in one folder of at most 65535 data blocks of 32 KiB.
inline constexpr uint64_t kMaxCabinetFiles = 0xFFFF;
inline constexpr uint64_t kMaxStoredFileSize = uint64_t(0xFFFF) * 0x8000;
// The bounded pieces a package is made of besides its cabinet.
inline constexpr uint64_t kMaxProgramSize = 64u << 20;
// How much the packer reads or writes at a time.
inline constexpr uint32_t kChunk = 1u << 20;

// Bytes read by position; Name says in errors what they are.
struct ByteSource {
  ReadAtFn Read;
  uint64_t Size = 0;
  std::string Name;
  // The file they are, when they are a whole file: the decompressor reads a
  // cabinet in it in place.
  std::string File;
};
// bytes must outlive the source.
ByteSource MemorySource(const std::vector<uint8_t>& bytes, const std::string& name = "");

// An open file; closed with the object.
class TOpenFile {
 public:
  // Raises std::runtime_error naming path when it cannot be opened.
  static TOpenFile ForReading(const std::string& path);
  TOpenFile() = default;
  TOpenFile(TOpenFile&& other) noexcept;
  TOpenFile& operator=(TOpenFile&& other) noexcept;
  ~TOpenFile() { Close(); }
  HANDLE Handle() const { return handle_; }
  const std::string& Path() const { return path_; }
  uint64_t Size() const;
  // Reads from this handle; valid while the object lives.
  ByteSource Source() const;
  void Close();

 protected:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::string path_;
};

// Hands the first size bytes of source to take, kChunk at a time in one
// buffer, with each chunk's position; raises naming the source when a read fails.
void ForEachChunk(const ByteSource& source, uint64_t size,
                  const std::function<void(uint8_t* bytes, uint32_t count, uint64_t at)>& take);

// count bytes at a position, which the caller has bounded; raises naming the source.
std::vector<uint8_t> ReadRange(const ByteSource& source, uint64_t at, uint32_t count);

// A file's size without opening it for long; raises naming the file.
uint64_t SizeOfFile(const std::string& path);
// A whole small file: one larger than limit is refused, naming what (a part of
// the package) and the limit, before anything is read.
std::vector<uint8_t> ReadSmallFile(const std::string& path, uint64_t limit, const char* what);

// A package being written beside its target, under target + ".tmp"; deleted
// with the object unless Commit has moved it into place, so a failure leaves
// no half-written package.
class TPackageWriter : public TOpenFile {
 public:
  explicit TPackageWriter(const std::string& target);
  ~TPackageWriter();
  TPackageWriter(const TPackageWriter&) = delete;
  TPackageWriter& operator=(const TPackageWriter&) = delete;
  void Append(const std::vector<uint8_t>& bytes);
  void Append(const uint8_t* bytes, size_t count);
  // Copies a whole file onto the end, a chunk at a time.
  void AppendFile(const std::string& path);
  // Where the next byte goes: the file's end.
  uint64_t End() const { return Size(); }
  void Commit();

 private:
  std::string target_;
  bool committed_ = false;
};

// A cabinet inside another file: it begins At bytes into Path and, when
// Size is not 0, ends Size bytes later.
struct CabinetPlace {
  std::string Path;
  uint64_t At = 0;
  uint64_t Size = 0;
};

// The compressor's and decompressor's file access, with the file at
// place.Path shown as the cabinet alone: positions are relative to place.At,
// and a cabinet opened to be written is cut off there first.
class TCabinetWindowHandler : public setup::TStreamCabinetFileHandler {
 public:
  explicit TCabinetWindowHandler(CabinetPlace place) : place_(std::move(place)) {}
  ~TCabinetWindowHandler() override;
  INT_PTR Open(const std::wstring& fileName, int openFlags, int permissionMode, int& error,
               int extra) override;
  UINT Read(INT_PTR handle, void* buffer, UINT count, int& error) override;
  UINT Write(INT_PTR handle, const void* buffer, UINT count, int& error) override;
  int Close(INT_PTR handle, int& error) override;
  long Seek(INT_PTR handle, long distance, int origin, int& error) override;

 private:
  bool Windowed(INT_PTR handle) const;
  CabinetPlace place_;
  std::vector<HANDLE> windows_;
};

// The running CRC-32 (no conditioning on entry or exit) over size bytes.
uint32_t Crc32Run(uint32_t crc, const uint8_t* data, size_t size);

}  // namespace packer
