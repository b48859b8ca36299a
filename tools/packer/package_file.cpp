#include "package_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>

#include "ITools.h"
#include "MBCSUtil.h"
#include "TextFormat.h"
#include "id_enum.h"

namespace packer {

ByteSource MemorySource(const std::vector<uint8_t>& bytes, const std::string& name) {
  return {MemoryReader(bytes.data(), bytes.size()), bytes.size(), name, ""};
}

TOpenFile TOpenFile::ForReading(const std::string& path) {
  TOpenFile file;
  file.path_ = path;
  file.handle_ = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file.handle_ == INVALID_HANDLE_VALUE)
    throw std::runtime_error(Format(id::kCannotOpen, path.c_str()));
  return file;
}

TOpenFile::TOpenFile(TOpenFile&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)) {
  other.handle_ = INVALID_HANDLE_VALUE;
}

TOpenFile& TOpenFile::operator=(TOpenFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = INVALID_HANDLE_VALUE;
  }
  return *this;
}

void TOpenFile::Close() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

uint64_t TOpenFile::Size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_, &size)) throw std::runtime_error(Format(id::kCannotRead, path_.c_str()));
  return static_cast<uint64_t>(size.QuadPart);
}

ByteSource TOpenFile::Source() const {
  const HANDLE h = handle_;
  return {[h](uint64_t at, void* buffer, uint32_t count) {
            return count == 0 || ReadFileAt(h, at, buffer, count);
          },
          Size(), path_, path_};
}

void ForEachChunk(const ByteSource& source, uint64_t size,
                  const std::function<void(uint8_t*, uint32_t, uint64_t)>& take) {
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(size, kChunk)));
  for (uint64_t at = 0; at < size;) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(size - at, kChunk));
    if (!source.Read(at, buffer.data(), n))
      throw std::runtime_error(Format(id::kCannotRead, source.Name.c_str()));
    take(buffer.data(), n, at);
    at += n;
  }
}

std::vector<uint8_t> ReadRange(const ByteSource& source, uint64_t at, uint32_t count) {
  std::vector<uint8_t> bytes(count);
  if (at > source.Size || count > source.Size - at || !source.Read(at, bytes.data(), count))
    throw std::runtime_error(Format(id::kCannotRead, source.Name.c_str()));
  return bytes;
}

uint64_t SizeOfFile(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
    throw std::runtime_error(Format(id::kCannotOpen, path.c_str()));
  return uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

std::vector<uint8_t> ReadSmallFile(const std::string& path, uint64_t limit, const char* what) {
  const TOpenFile file = TOpenFile::ForReading(path);
  const uint64_t size = file.Size();
  if (size > limit)
    throw std::runtime_error(Format(id::kPartTooLarge, what, path.c_str(),
                                    static_cast<unsigned long long>(size),
                                    static_cast<unsigned long long>(limit)));
  return ReadRange(file.Source(), 0, static_cast<uint32_t>(size));
}

// ---------------------------------------------------------------------------

TPackageWriter::TPackageWriter(const std::string& target) : target_(target) {
  path_ = target + ".tmp";
  // Others may read and write it while it is made: the compressor and the
  // decompressor open it again by name.
  handle_ = CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE)
    throw std::runtime_error(Format(id::kCannotCreate, target.c_str()));
}

TPackageWriter::~TPackageWriter() {
  if (committed_) return;
  Close();
  DeleteFileA(path_.c_str());
}

void TPackageWriter::Append(const std::vector<uint8_t>& bytes) { Append(bytes.data(), bytes.size()); }

void TPackageWriter::Append(const uint8_t* bytes, size_t count) {
  LARGE_INTEGER zero{};
  if (!SetFilePointerEx(handle_, zero, nullptr, FILE_END))
    throw std::runtime_error(Format(id::kCannotWrite, target_.c_str()));
  while (count > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(count, kChunk));
    DWORD done = 0;
    if (!WriteFile(handle_, bytes, chunk, &done, nullptr) || done != chunk)
      throw std::runtime_error(Format(id::kCannotWrite, target_.c_str()));
    bytes += chunk;
    count -= chunk;
  }
}

void TPackageWriter::AppendFile(const std::string& path) {
  const TOpenFile file = TOpenFile::ForReading(path);
  const ByteSource source = file.Source();
  ForEachChunk(source, source.Size, [&](uint8_t* bytes, uint32_t n, uint64_t) { Append(bytes, n); });
}

void TPackageWriter::Commit() {
  Close();
  if (!MoveFileExA(path_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileA(path_.c_str());
    committed_ = true;
    throw std::runtime_error(Format(id::kCannotWrite, target_.c_str()));
  }
  committed_ = true;
}

// ---------------------------------------------------------------------------

TCabinetWindowHandler::~TCabinetWindowHandler() {
  for (HANDLE h : windows_) CloseHandle(h);
}

bool TCabinetWindowHandler::Windowed(INT_PTR handle) const {
  return std::find(windows_.begin(), windows_.end(), reinterpret_cast<HANDLE>(handle)) !=
         windows_.end();
}

INT_PTR TCabinetWindowHandler::Open(const std::wstring& fileName, int openFlags,
                                    int permissionMode, int& error, int extra) {
  if (fileName != WideFromAnsi(place_.Path))
    return TStreamCabinetFileHandler::Open(fileName, openFlags, permissionMode, error, extra);
  const bool writing = (openFlags & (_O_WRONLY | _O_RDWR | _O_CREAT)) != 0;
  // Each opening has its own position; the package's writer keeps its own handle.
  HANDLE h = CreateFileW(fileName.c_str(), GENERIC_READ | (writing ? GENERIC_WRITE : 0),
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         (openFlags & _O_CREAT) ? OPEN_ALWAYS : OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(place_.At);
  if (h == INVALID_HANDLE_VALUE || !SetFilePointerEx(h, at, nullptr, FILE_BEGIN) ||
      ((openFlags & (_O_CREAT | _O_TRUNC)) && !SetEndOfFile(h))) {
    error = static_cast<int>(GetLastError());
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return -1;
  }
  windows_.push_back(h);
  error = 0;
  return reinterpret_cast<INT_PTR>(h);
}

UINT TCabinetWindowHandler::Read(INT_PTR handle, void* buffer, UINT count, int& error) {
  if (!Windowed(handle)) return TStreamCabinetFileHandler::Read(handle, buffer, count, error);
  const HANDLE h = reinterpret_cast<HANDLE>(handle);
  if (place_.Size) {
    // Nothing after the cabinet is read as a part of it.
    LARGE_INTEGER zero{}, now{};
    SetFilePointerEx(h, zero, &now, FILE_CURRENT);
    const uint64_t end = place_.At + place_.Size, pos = static_cast<uint64_t>(now.QuadPart);
    count = pos >= end ? 0 : static_cast<UINT>(std::min<uint64_t>(count, end - pos));
  }
  DWORD done = 0;
  const BOOL ok = count == 0 || ReadFile(h, buffer, count, &done, nullptr);
  error = ok ? 0 : static_cast<int>(GetLastError());
  return done;
}

UINT TCabinetWindowHandler::Write(INT_PTR handle, const void* buffer, UINT count, int& error) {
  if (!Windowed(handle)) return TStreamCabinetFileHandler::Write(handle, buffer, count, error);
  DWORD done = 0;
  WriteFile(reinterpret_cast<HANDLE>(handle), buffer, count, &done, nullptr);
  error = done == count ? 0 : static_cast<int>(GetLastError());
  return done;
}

int TCabinetWindowHandler::Close(INT_PTR handle, int& error) {
  if (!Windowed(handle)) return TStreamCabinetFileHandler::Close(handle, error);
  const HANDLE h = reinterpret_cast<HANDLE>(handle);
  windows_.erase(std::find(windows_.begin(), windows_.end(), h));
  CloseHandle(h);
  error = 0;
  return 0;
}

long TCabinetWindowHandler::Seek(INT_PTR handle, long distance, int origin, int& error) {
  if (!Windowed(handle)) return TStreamCabinetFileHandler::Seek(handle, distance, origin, error);
  const HANDLE h = reinterpret_cast<HANDLE>(handle);
  LARGE_INTEGER move, now{};
  DWORD method = FILE_CURRENT;
  move.QuadPart = distance;
  if (origin == SEEK_SET) {
    move.QuadPart += static_cast<LONGLONG>(place_.At);
    method = FILE_BEGIN;
  } else if (origin == SEEK_END) {
    if (place_.Size) {
      move.QuadPart += static_cast<LONGLONG>(place_.At + place_.Size);
      method = FILE_BEGIN;
    } else {
      method = FILE_END;
    }
  }
  if (!SetFilePointerEx(h, move, &now, method) ||
      static_cast<uint64_t>(now.QuadPart) < place_.At) {
    error = static_cast<int>(GetLastError());
    return -1;
  }
  error = 0;
  return static_cast<long>(static_cast<uint64_t>(now.QuadPart) - place_.At);
}

// ---------------------------------------------------------------------------

uint32_t Crc32Run(uint32_t crc, const uint8_t* data, size_t size) {
  // Eight bytes a step through eight tables (table k: a byte followed by k zero
  // bytes): the packer sums every package twice, and a product is up to 2 GiB.
  static const std::array<std::array<uint32_t, 256>, 8> table = [] {
    std::array<std::array<uint32_t, 256>, 8> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    for (int k = 1; k < 8; ++k)
      for (uint32_t i = 0; i < 256; ++i) t[k][i] = t[0][t[k - 1][i] & 0xFF] ^ (t[k - 1][i] >> 8);
    return t;
  }();
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    const uint8_t* p = data + i;
    const uint32_t lo = crc ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                               uint32_t(p[3]) << 24);
    crc = table[7][lo & 0xFF] ^ table[6][(lo >> 8) & 0xFF] ^ table[5][(lo >> 16) & 0xFF] ^
          table[4][lo >> 24] ^ table[3][p[4]] ^ table[2][p[5]] ^ table[1][p[6]] ^ table[0][p[7]];
  }
  for (; i < size; ++i) crc = table[0][(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

}  // namespace packer
