#include "package.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "ITools.h"
#include "id_enum.h"

namespace {

uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Put32(uint32_t v, uint8_t* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

bool FileExists(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string LastErrorText() {
  DWORD code = GetLastError();
  char* buffer = nullptr;
  DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = n ? std::string(buffer, n) : "error " + std::to_string(code);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

std::string Format1(const char* pattern, const std::string& a) {
  std::vector<char> text(std::strlen(pattern) + a.size() + 1);
  std::snprintf(text.data(), text.size(), pattern, a.c_str());
  return text.data();
}
std::string Format2(const char* pattern, const std::string& a, const std::string& b) {
  std::vector<char> text(std::strlen(pattern) + a.size() + b.size() + 1);
  std::snprintf(text.data(), text.size(), pattern, a.c_str(), b.c_str());
  return text.data();
}

struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  bool ok() const { return h != INVALID_HANDLE_VALUE; }
};

// Opens for reading; others may read but not write.
bool OpenForReading(const std::string& path, Handle& file) {
  file.h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  return file.ok();
}

bool ReadAt(HANDLE h, uint64_t position, void* buffer, DWORD count) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(position);
  if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) return false;
  DWORD done = 0;
  return ReadFile(h, buffer, count, &done, nullptr) && done == count;
}

// Copies count bytes from the package's current position into a new file.
void CopyOut(HANDLE source, const std::string& exePath, const std::string& target,
             uint32_t count) {
  Handle out;
  out.h = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!out.ok()) throw EPackageError(Format2(id_enum::kCannotCreateFile, target, LastErrorText()));
  std::vector<uint8_t> buffer(std::min<uint32_t>(count, 1u << 20));
  while (count > 0) {
    DWORD chunk = std::min<uint32_t>(count, static_cast<uint32_t>(buffer.size()));
    DWORD done = 0;
    if (!ReadFile(source, buffer.data(), chunk, &done, nullptr) || done != chunk)
      throw EPackageError(Format2(id_enum::kCannotReadPackage, exePath, LastErrorText()));
    DWORD written = 0;
    if (!WriteFile(out.h, buffer.data(), chunk, &written, nullptr) || written != chunk)
      throw EPackageError(Format2(id_enum::kCannotCreateFile, target, LastErrorText()));
    count -= chunk;
  }
}

}  // namespace

PackageTrailer DecodePackageTrailer(const uint8_t* b) {
  PackageTrailer t;
  t.PayloadOffset = static_cast<int32_t>(Get32(b));
  t.BitmapSize = Get32(b + 4);
  t.ScriptSize = Get32(b + 8);
  t.CabinetSize = Get32(b + 12);
  t.Reserved = Get32(b + 16);
  return t;
}

void EncodePackageTrailer(const PackageTrailer& t, uint8_t* b) {
  Put32(static_cast<uint32_t>(t.PayloadOffset), b);
  Put32(t.BitmapSize, b + 4);
  Put32(t.ScriptSize, b + 8);
  Put32(t.CabinetSize, b + 12);
  Put32(t.Reserved, b + 16);
}

RemovalTrailer DecodeRemovalTrailer(const uint8_t* b) {
  RemovalTrailer t;
  t.PayloadOffset = static_cast<int32_t>(Get32(b));
  t.BitmapSize = Get32(b + 4);
  t.ScriptSize = Get32(b + 8);
  t.Reserved = Get32(b + 12);
  return t;
}

void EncodeRemovalTrailer(const RemovalTrailer& t, uint8_t* b) {
  Put32(static_cast<uint32_t>(t.PayloadOffset), b);
  Put32(t.BitmapSize, b + 4);
  Put32(t.ScriptSize, b + 8);
  Put32(t.Reserved, b + 12);
}

bool SectionsFit(const PackageTrailer& t, uint64_t fileSize) {
  if (t.PayloadOffset <= 0 || !t.BitmapSize || !t.ScriptSize || !t.CabinetSize) return false;
  uint64_t end = uint64_t(t.PayloadOffset) + t.BitmapSize + t.ScriptSize + t.CabinetSize;
  return end + PackageTrailer::kSize <= fileSize;
}

bool SectionsFit(const RemovalTrailer& t, uint64_t fileSize) {
  if (t.PayloadOffset <= 0 || !t.BitmapSize || !t.ScriptSize) return false;
  uint64_t end = uint64_t(t.PayloadOffset) + t.BitmapSize + t.ScriptSize;
  return end + RemovalTrailer::kSize <= fileSize;
}

std::string UnpackFolder() { return AddSlash(WindowsPath()) + id_enum::kUnpackSubFolder; }

static std::string BesideFirst(const std::string& appPath, const std::string& unpackFolder,
                               const char* name) {
  std::string beside = appPath + name;
  return FileExists(beside) ? beside : AddSlash(unpackFolder) + name;
}

std::string ScriptPath(const std::string& appPath, const std::string& unpackFolder) {
  return BesideFirst(appPath, unpackFolder, id_enum::kScriptName);
}

std::string CabinetPath(const std::string& appPath, const std::string& unpackFolder) {
  return BesideFirst(appPath, unpackFolder, id_enum::kCabinetName);
}

std::string OwnExecutablePath() {
  std::vector<char> path(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) return std::string(path.data(), n);
    path.resize(path.size() * 2);
  }
}

// ---------------------------------------------------------------------------
// Bitmaps

int TBitmap::Width() const {
  BITMAP info{};
  return handle_ && GetObjectA(handle_, sizeof info, &info) ? info.bmWidth : 0;
}

int TBitmap::Height() const {
  BITMAP info{};
  return handle_ && GetObjectA(handle_, sizeof info, &info) ? info.bmHeight : 0;
}

bool IsWindowsBitmap(const std::vector<uint8_t>& bytes) {
  const size_t size = bytes.size();
  const uint8_t* b = bytes.data();
  if (size < 14 + 12 || b[0] != 'B' || b[1] != 'M') return false;
  const uint64_t offBits = Get32(b + 10);
  const uint32_t headerSize = Get32(b + 14);
  int64_t width, height;
  unsigned planes, bitCount, compression = BI_RGB;
  uint64_t imageSize = 0, paletteEntries = 0, entrySize;
  if (headerSize == 12) {
    width = Get16(b + 18);
    height = Get16(b + 20);
    planes = Get16(b + 22);
    bitCount = Get16(b + 24);
    entrySize = 3;
  } else {
    if (headerSize < 40 || 14 + uint64_t(headerSize) > size) return false;
    width = static_cast<int32_t>(Get32(b + 18));
    height = static_cast<int32_t>(Get32(b + 22));
    planes = Get16(b + 26);
    bitCount = Get16(b + 28);
    compression = Get32(b + 30);
    imageSize = Get32(b + 34);
    paletteEntries = Get32(b + 46);
    entrySize = 4;
  }
  if (width <= 0 || height == 0 || planes != 1) return false;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
      bitCount != 32)
    return false;
  if (bitCount <= 8 && paletteEntries == 0) paletteEntries = uint64_t(1) << bitCount;
  if (bitCount <= 8 && paletteEntries > (uint64_t(1) << bitCount)) return false;
  uint64_t masks = (compression == BI_BITFIELDS && headerSize == 40) ? 12 : 0;
  if (14 + uint64_t(headerSize) + masks + paletteEntries * entrySize > offBits) return false;
  const uint64_t rows = static_cast<uint64_t>(height < 0 ? -height : height);
  switch (compression) {
    case BI_RGB:
    case BI_BITFIELDS: {
      if (compression == BI_BITFIELDS && bitCount != 16 && bitCount != 32) return false;
      uint64_t stride = ((uint64_t(width) * bitCount + 31) / 32) * 4;
      return offBits + stride * rows <= size;
    }
    case BI_RLE8:
    case BI_RLE4:
      if (height < 0 || imageSize == 0) return false;
      if ((compression == BI_RLE8) != (bitCount == 8) && (compression == BI_RLE4) != (bitCount == 4))
        return false;
      return offBits + imageSize <= size;
    default:
      return false;
  }
}

TBitmap DecodeBitmap(const std::vector<uint8_t>& bytes) {
  if (!IsWindowsBitmap(bytes)) throw EPackageError(id_enum::kNotABitmap);
  const uint8_t* b = bytes.data();
  const auto* info = reinterpret_cast<const BITMAPINFO*>(b + 14);
  const void* bits = b + Get32(b + 10);
  LONG width, height;
  if (Get32(b + 14) == 12) {
    width = Get16(b + 18);
    height = Get16(b + 20);
  } else {
    width = info->bmiHeader.biWidth;
    height = info->bmiHeader.biHeight;
  }
  // Every form of bitmap is turned into a 32-bit bottom-up picture.
  BITMAPINFO target{};
  target.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  target.bmiHeader.biWidth = width;
  target.bmiHeader.biHeight = height < 0 ? -height : height;
  target.bmiHeader.biPlanes = 1;
  target.bmiHeader.biBitCount = 32;
  target.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  TBitmap picture(CreateDIBSection(nullptr, &target, DIB_RGB_COLORS, &pixels, nullptr, 0));
  if (!picture.Handle()) throw EPackageError(id_enum::kNotABitmap);
  HDC dc = CreateCompatibleDC(nullptr);
  int lines = SetDIBits(dc, picture.Handle(), 0, target.bmiHeader.biHeight, bits, info,
                        DIB_RGB_COLORS);
  DeleteDC(dc);
  if (lines == 0) throw EPackageError(id_enum::kNotABitmap);
  return picture;
}

TBitmap LoadBitmapFile(const std::string& path) {
  Handle file;
  if (!OpenForReading(path, file))
    throw EPackageError(Format2(id_enum::kCannotReadPackage, path, LastErrorText()));
  LARGE_INTEGER size{};
  GetFileSizeEx(file.h, &size);
  if (size.QuadPart > 256LL << 20) throw EPackageError(id_enum::kNotABitmap);
  std::vector<uint8_t> bytes(static_cast<size_t>(size.QuadPart));
  if (!bytes.empty() && !ReadAt(file.h, 0, bytes.data(), static_cast<DWORD>(bytes.size())))
    throw EPackageError(Format2(id_enum::kCannotReadPackage, path, LastErrorText()));
  return DecodeBitmap(bytes);
}

// ---------------------------------------------------------------------------
// Unpacking

TUnpackOutcome UnpackPackage(const std::string& exePath, const std::string& appPath,
                             const std::string& unpackFolder) {
  TUnpackOutcome outcome;
  auto fatal = [&](const char* pattern, const std::string& name) {
    outcome.Result = TUnpackResult::FatalBox;
    outcome.Message = Format1(pattern, name);
    return std::move(outcome);
  };
  try {
    Handle exe;
    if (!OpenForReading(exePath, exe))
      throw EPackageError(Format2(id_enum::kCannotReadPackage, exePath, LastErrorText()));
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(exe.h, &size))
      throw EPackageError(Format2(id_enum::kCannotReadPackage, exePath, LastErrorText()));
    const uint64_t fileSize = static_cast<uint64_t>(size.QuadPart);
    if (fileSize < PackageTrailer::kSize) return fatal(id_enum::kCorruptPackage, exePath);
    uint8_t raw[PackageTrailer::kSize];
    if (!ReadAt(exe.h, fileSize - sizeof raw, raw, sizeof raw))
      throw EPackageError(Format2(id_enum::kCannotReadPackage, exePath, LastErrorText()));
    const PackageTrailer trailer = DecodePackageTrailer(raw);

    if (trailer.PayloadOffset == 0 && !FileExists(appPath + id_enum::kScriptName))
      return fatal(id_enum::kCorruptPackage, exePath);

    if (trailer.PayloadOffset <= 0) {
      const std::string picture = appPath + id_enum::kDefaultBitmapName;
      if (!FileExists(picture)) return fatal(id_enum::kMissingFile, picture);
      outcome.Picture = LoadBitmapFile(picture);
      return outcome;
    }

    // A damaged package is refused before anything is written.
    if (!SectionsFit(trailer, fileSize)) return fatal(id_enum::kCorruptPackage, exePath);
    std::vector<uint8_t> picture(trailer.BitmapSize);
    if (!ReadAt(exe.h, uint64_t(trailer.PayloadOffset), picture.data(), trailer.BitmapSize))
      throw EPackageError(Format2(id_enum::kCannotReadPackage, exePath, LastErrorText()));
    outcome.Picture = DecodeBitmap(picture);
    picture = {};

    MakeDirs(unpackFolder);
    const std::string folder = AddSlash(unpackFolder);
    CopyOut(exe.h, exePath, folder + id_enum::kScriptName, trailer.ScriptSize);
    CopyOut(exe.h, exePath, folder + id_enum::kCabinetName, trailer.CabinetSize);
    outcome.Packaged = true;
    return outcome;
  } catch (const EPackageError& error) {
    TUnpackOutcome failed;
    failed.Result = TUnpackResult::ErrorReport;
    failed.Message = error.what();
    return failed;
  }
}
