#include "package_check.h"

#include <windows.h>

#include <array>
#include <cstring>
#include <stdexcept>

#include "cabinet.h"
#include "script.h"

namespace {

uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

std::string Upper(std::string s) {
  CharUpperBuffA(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

// A block of bytes read in place (a cabinet inside a package).
struct ByteView {
  const uint8_t* p;
  size_t n;
  const uint8_t* data() const { return p; }
  size_t size() const { return n; }
  uint8_t operator[](size_t i) const { return p[i]; }
};

// Reads a zero-terminated text at pos; false when it runs off the end.
bool ReadText(const ByteView& b, size_t& pos, std::string& out) {
  size_t end = pos;
  while (end < b.size() && b[end] != 0) ++end;
  if (end >= b.size()) return false;
  out.assign(reinterpret_cast<const char*>(b.data()) + pos, end - pos);
  pos = end + 1;
  return true;
}

bool Utf8ToAnsi(const std::string& in, std::string& out) {
  int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, in.c_str(), -1, nullptr, 0);
  if (wide <= 0) return false;
  std::wstring w(wide, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, in.c_str(), -1, w.data(), wide);
  BOOL lost = FALSE;
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.c_str(), -1, nullptr, 0, nullptr,
                              &lost);
  if (n <= 0 || lost) return false;
  out.assign(n, '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.c_str(), -1, out.data(), n, nullptr,
                      nullptr);
  out.resize(n - 1);
  return true;
}

// A script section is read through the profile functions, so it goes to a file.
class TempScript {
 public:
  explicit TempScript(const uint8_t* data, size_t size) {
    char folder[MAX_PATH], name[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    GetTempFileNameA(folder, "pks", 0, name);
    path_ = name;
    HANDLE h = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write a temporary file");
    DWORD done = 0;
    WriteFile(h, data, static_cast<DWORD>(size), &done, nullptr);
    CloseHandle(h);
  }
  ~TempScript() { DeleteFileA(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool IsBitmap(const uint8_t* data, size_t size) {
  return IsWindowsBitmap(std::vector<uint8_t>(data, data + size));
}

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t size) {
  // Eight bytes a step through eight tables (table k: a byte followed by k zero
  // bytes): the packer sums every package twice, and a release is megabytes.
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
  uint32_t crc = 0xFFFFFFFFu;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    const uint8_t* p = data + i;
    const uint32_t lo = crc ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                               uint32_t(p[3]) << 24);
    crc = table[7][lo & 0xFF] ^ table[6][(lo >> 8) & 0xFF] ^ table[5][(lo >> 16) & 0xFF] ^
          table[4][lo >> 24] ^ table[3][p[4]] ^ table[2][p[5]] ^ table[1][p[6]] ^ table[0][p[7]];
  }
  for (; i < size; ++i) crc = table[0][(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

bool ReadCabinetDirectory(const std::vector<uint8_t>& cab, std::vector<CabinetEntry>& entries,
                          std::string& reason) {
  return ReadCabinetDirectory(cab.data(), cab.size(), entries, reason);
}

bool ReadCabinetDirectory(const uint8_t* data, size_t size, std::vector<CabinetEntry>& entries,
                          std::string& reason) {
  const ByteView b{data, size};
  entries.clear();
  if (b.size() < 36 || std::memcmp(b.data(), "MSCF", 4) != 0) {
    reason = "not a cabinet";
    return false;
  }
  const uint32_t cbCabinet = Get32(b.data() + 8);
  const uint32_t coffFiles = Get32(b.data() + 16);
  const uint16_t cFolders = Get16(b.data() + 26);
  const uint16_t cFiles = Get16(b.data() + 28);
  const uint16_t flags = Get16(b.data() + 30);
  if (cbCabinet != b.size()) {
    reason = "the cabinet's own size (" + std::to_string(cbCabinet) + ") differs from " +
             std::to_string(b.size()) + " bytes";
    return false;
  }
  if (flags & 3) {
    reason = "the cabinet is part of a set; a single cabinet is needed";
    return false;
  }
  if (cFolders == 0 && cFiles != 0) {
    reason = "the cabinet's directory is damaged";
    return false;
  }
  size_t pos = coffFiles;
  for (uint16_t i = 0; i < cFiles; ++i) {
    if (pos + 16 > b.size()) {
      reason = "the cabinet's file directory runs past its end";
      return false;
    }
    CabinetEntry e;
    e.Size = Get32(b.data() + pos);
    uint16_t folder = Get16(b.data() + pos + 8);
    e.Attribs = Get16(b.data() + pos + 14);
    pos += 16;
    std::string raw;
    if (!ReadText(b, pos, raw)) {
      reason = "the cabinet's file directory runs past its end";
      return false;
    }
    if (folder >= cFolders && folder < 0xFFFD) {
      reason = "the stored file \"" + raw + "\" names a missing folder";
      return false;
    }
    if (e.Attribs & _A_NAME_IS_UTF) {
      if (!Utf8ToAnsi(raw, e.Name)) {
        reason = "the stored name \"" + raw + "\" has characters this system cannot show";
        return false;
      }
    } else {
      e.Name = raw;
    }
    entries.push_back(std::move(e));
  }
  return true;
}

namespace {

// The kind, and whether its trailer's CRC-32 matches: a kind found by its CRC
// matches, one found because its sections fit had its CRC computed and rejected.
TPackageKind DetectKindAndCrc(const std::vector<uint8_t>& file, bool& crcMatches) {
  crcMatches = false;
  const size_t size = file.size();
  bool setupFits = false, removalFits = false;
  if (size >= PackageTrailer::kSize) {
    PackageTrailer t = DecodePackageTrailer(file.data() + size - PackageTrailer::kSize);
    if (SectionsFit(t, size) && Crc32(file.data(), size - PackageTrailer::kSize) == t.Reserved) {
      crcMatches = true;
      return TPackageKind::Setup;
    }
    setupFits = SectionsFit(t, size) &&
                uint64_t(t.PayloadOffset) + t.BitmapSize + t.ScriptSize + t.CabinetSize +
                        PackageTrailer::kSize ==
                    size;
  }
  if (size >= RemovalTrailer::kSize) {
    RemovalTrailer t = DecodeRemovalTrailer(file.data() + size - RemovalTrailer::kSize);
    if (SectionsFit(t, size) && Crc32(file.data(), size - RemovalTrailer::kSize) == t.Reserved) {
      crcMatches = true;
      return TPackageKind::Removal;
    }
    removalFits = SectionsFit(t, size) &&
                  uint64_t(t.PayloadOffset) + t.BitmapSize + t.ScriptSize +
                          RemovalTrailer::kSize ==
                      size;
  }
  if (setupFits) return TPackageKind::Setup;
  if (removalFits) return TPackageKind::Removal;
  return TPackageKind::None;
}

}  // namespace

TPackageKind DetectKind(const std::vector<uint8_t>& file) {
  bool crcMatches = false;
  return DetectKindAndCrc(file, crcMatches);
}

CheckReport CheckPackage(const std::vector<uint8_t>& file) {
  CheckReport r;
  const size_t size = file.size();
  bool crcMatches = false;  // a package is megabytes: its CRC is summed once
  r.Kind = DetectKindAndCrc(file, crcMatches);
  if (r.Kind == TPackageKind::None) {
    // Report as a setup package: name what is wrong with its trailer.
    if (size < PackageTrailer::kSize) {
      r.Errors.push_back("the file is too short to carry a package");
      return r;
    }
    r.Setup = DecodePackageTrailer(file.data() + size - PackageTrailer::kSize);
    if (r.Setup.PayloadOffset <= 0)
      r.Errors.push_back("no package is appended (PayloadOffset " +
                         std::to_string(r.Setup.PayloadOffset) + ")");
    else if (!r.Setup.BitmapSize || !r.Setup.ScriptSize || !r.Setup.CabinetSize)
      r.Errors.push_back("a section of the package is empty");
    else
      r.Errors.push_back("the package's sections run past the end of the file");
    return r;
  }

  const bool setup = r.Kind == TPackageKind::Setup;
  const size_t trailerSize = setup ? PackageTrailer::kSize : RemovalTrailer::kSize;
  uint64_t offset, bitmapSize, scriptSize, end;
  if (setup) {
    r.Setup = DecodePackageTrailer(file.data() + size - trailerSize);
    offset = uint32_t(r.Setup.PayloadOffset);
    bitmapSize = r.Setup.BitmapSize;
    scriptSize = r.Setup.ScriptSize;
    end = offset + bitmapSize + scriptSize + r.Setup.CabinetSize;
  } else {
    r.Removal = DecodeRemovalTrailer(file.data() + size - trailerSize);
    offset = uint32_t(r.Removal.PayloadOffset);
    bitmapSize = r.Removal.BitmapSize;
    scriptSize = r.Removal.ScriptSize;
    end = offset + bitmapSize + scriptSize;
  }
  if (end + trailerSize != size)
    r.Errors.push_back("the sections do not end where the trailer begins");
  r.CrcMatches = crcMatches;
  if (!r.CrcMatches)
    r.Errors.push_back("the package is damaged or altered: its CRC-32 does not match");

  if (!IsBitmap(file.data() + offset, bitmapSize))
    r.Errors.push_back("the picture is not a Windows bitmap");

  TempScript script(file.data() + offset + bitmapSize, scriptSize);
  TSetupScript s(script.path());
  if (!setup) return r;  // the removal script's keys all have usable defaults

  if (s.RootText().empty()) r.Errors.push_back("the script has no non-empty Root");
  const int32_t storedObjects = s.StoredObjects();
  const int32_t sCount = s.SCount();
  if (storedObjects < 0) r.Errors.push_back("StoredObjects is negative");
  if (sCount < 0) r.Errors.push_back("SCount is negative");

  const uint8_t* cab = file.data() + offset + bitmapSize + scriptSize;
  std::vector<CabinetEntry> entries;
  std::string reason;
  if (!ReadCabinetDirectory(cab, r.Setup.CabinetSize, entries, reason)) {
    r.Errors.push_back("the cabinet cannot be read: " + reason);
    return r;
  }
  if (static_cast<int64_t>(entries.size()) != storedObjects)
    r.Errors.push_back("StoredObjects is " + std::to_string(storedObjects) +
                       " but the cabinet holds " + std::to_string(entries.size()) + " files");
  const std::string appFolder = s.AppFolder();
  const std::string prefix = Upper(appFolder + "\\");
  bool hasRemover = false;
  for (const CabinetEntry& e : entries) {
    if (!IsSafeStoredName(e.Name)) {
      r.Errors.push_back("unsafe stored name \"" + e.Name + "\"");
      continue;
    }
    const std::string upper = Upper(e.Name);
    if (upper.compare(0, prefix.size(), prefix) != 0)
      r.Warnings.push_back("stored name \"" + e.Name + "\" is outside AppFolder \"" + appFolder +
                           "\"");
    if (upper == prefix + "REMOVER.EXE") hasRemover = true;
  }
  if (sCount > 0 && !hasRemover)
    r.Warnings.push_back("the cabinet holds no \"" + appFolder +
                         "\\remover.exe\" although SCount makes links");
  return r;
}

void AppendWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open \"" + path + "\"");
  LARGE_INTEGER size{};
  GetFileSizeEx(h, &size);
  if (size.QuadPart >= 0x7FFFFFFF) {
    CloseHandle(h);
    throw std::runtime_error("\"" + path + "\" is 2 GiB or larger");
  }
  if (uint64_t(size.QuadPart) + out.size() >= 0x7FFFFFFF) {
    CloseHandle(h);
    throw std::runtime_error("with \"" + path + "\" the whole would be 2 GiB or larger");
  }
  const size_t at = out.size(), n = static_cast<size_t>(size.QuadPart);
  out.resize(at + n);
  DWORD done = 0;
  BOOL ok = n == 0 || ReadFile(h, out.data() + at, static_cast<DWORD>(n), &done, nullptr);
  CloseHandle(h);
  if (!ok || done != n) {
    out.resize(at);
    throw std::runtime_error("cannot read \"" + path + "\"");
  }
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  AppendWholeFile(path, bytes);
  return bytes;
}
