/*
 * Decides whether a file in memory carries a setup or a removal package and lists what is wrong
 * with it. CheckPackage reads the certificate table first, because a signature lies behind the
 * package and moves its end away from the file's end. Detect then tries both trailer kinds, by
 * checksum before layout, and the trailer it picks gives the bounds of the picture, script and
 * cabinet. A setup script is finally linted against the cabinet's directory and any removal
 * program stored in it. The file and temporary-file helpers at the end serve that last step and
 * raise std::runtime_error on failure, while package faults go into the report.
 */
#include "package_check.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "ITools.h"
#include "cabinet.h"
#include "id_enum.h"
#include "script.h"
#include "script_lint.h"

using namespace setup;

namespace packer {

namespace {

// Joins the bytes low first, so p needs no alignment: 24 00 00 00 (hex) gives 36. The caller makes
// sure that four bytes are there.
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Changes case by the system's ANSI rules and keeps the length, which the prefix comparison in
// CheckPackage relies on.
std::string Upper(std::string s) {
  CharUpperBuffA(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

// Reads a zero-terminated text at pos; false when it runs off the end.
bool ReadText(const uint8_t* b, size_t size, uint64_t& pos, std::string& out) {
  // pos can lie far beyond the buffer, as it comes from the file; after this test it fits a
  // size_t.
  if (pos >= size) return false;
  size_t end = static_cast<size_t>(pos);
  while (end < size && b[end] != 0) ++end;
  if (end >= size) return false;
  out.assign(reinterpret_cast<const char*>(b) + pos, end - static_cast<size_t>(pos));
  // Steps over the zero, so pos stands on the next directory record.
  pos = end + 1;
  return true;
}

// Refuses a name it cannot carry over exactly instead of storing one with replaced characters,
// which would no longer match the script's names.
bool Utf8ToAnsi(const std::string& in, std::string& out) {
  // Length -1 makes both conversions include the terminating zero: an empty text gives 1, so 0
  // means invalid UTF-8.
  int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, in.c_str(), -1, nullptr, 0);
  if (wide <= 0) return false;
  std::wstring w(wide, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, in.c_str(), -1, w.data(), wide);
  BOOL lost = FALSE;
  // Without WC_NO_BEST_FIT_CHARS a character missing from the code page could turn into a
  // look-alike without setting lost.
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.c_str(), -1, nullptr, 0, nullptr,
                              &lost);
  if (n <= 0 || lost) return false;
  out.assign(n, '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.c_str(), -1, out.data(), n, nullptr,
                      nullptr);
  // n counts the terminating zero: for "ab" it is 3, and two characters stay.
  out.resize(n - 1);
  return true;
}

}  // namespace

namespace {

// The running form of the sum: no conditioning on entry or exit.
uint32_t Crc32Run(uint32_t crc, const uint8_t* data, size_t size) {
  // Eight bytes a step through eight tables (table k: a byte followed by k zero
  // bytes): the packer sums every package twice, and a release is megabytes.
  static const std::array<std::array<uint32_t, 256>, 8> table = [] {
    std::array<std::array<uint32_t, 256>, 8> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // Works through the byte one bit at a time, lowest bit first, with the CRC-32 polynomial in
      // its bit-reversed form.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    // Each table is the one before it pushed through one more zero byte, so table k needs table k
    // - 1 finished.
    for (int k = 1; k < 8; ++k)
      for (uint32_t i = 0; i < 256; ++i) t[k][i] = t[0][t[k - 1][i] & 0xFF] ^ (t[k - 1][i] >> 8);
    return t;
  }();
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    const uint8_t* p = data + i;
    // The running sum goes into the first four bytes only; the other four enter the tables as they
    // are.
    const uint32_t lo = crc ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                               uint32_t(p[3]) << 24);
    // The table number is the count of bytes that follow in the step: p[0] has seven behind it and
    // uses table 7, p[7] has none and uses table 0.
    crc = table[7][lo & 0xFF] ^ table[6][(lo >> 8) & 0xFF] ^ table[5][(lo >> 16) & 0xFF] ^
          table[4][lo >> 24] ^ table[3][p[4]] ^ table[2][p[5]] ^ table[1][p[6]] ^ table[0][p[7]];
  }
  // The last 0 to 7 bytes, one at a time: 19 bytes are two steps of eight and three single ones.
  // The result does not depend on where data is split between calls, which PackageCrc32 needs.
  for (; i < size; ++i) crc = table[0][(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

}  // namespace

// The standard CRC-32: all bits inverted on entry and exit. No data gives 0.
uint32_t Crc32(const uint8_t* data, size_t size) {
  return Crc32Run(0xFFFFFFFFu, data, size) ^ 0xFFFFFFFFu;
}

// Sums the data as if the PE checksum and the security directory entry were zero, so signing does
// not change the result. With the fields at 200 and 280 it takes bytes 0 to 199, four zeros, 204
// to 279, eight zeros, and the rest from 288.
uint32_t PackageCrc32(const uint8_t* data, size_t size, const TCertificateTable& fields) {
  static const uint8_t zeros[8] = {};
  const struct {
    uint64_t at;
    size_t size;
  } rewritten[] = {{fields.ChecksumAt, 4}, {fields.DirectoryAt, 8}};  // in file order
  uint32_t crc = 0xFFFFFFFFu;
  size_t done = 0;
  for (const auto& field : rewritten) {
    // Position 0 stands for no such field. A field that starts before done would be summed twice,
    // and one past the end has nothing to replace.
    if (field.at == 0 || field.at < done || field.at >= size) continue;
    // A field cut by the end counts only as far as it goes: at 200 in 202 bytes, two zeros. n is
    // at most 8, the length of zeros.
    const size_t at = static_cast<size_t>(field.at), n = std::min(field.size, size - at);
    crc = Crc32Run(Crc32Run(crc, data + done, at - done), zeros, n);
    done = at + n;
  }
  return Crc32Run(crc, data + done, size - done) ^ 0xFFFFFFFFu;
}

// Reads names, sizes and attributes straight from the cabinet's header and file records, without
// unpacking. On failure reason is set, and entries may hold the records read so far.
bool ReadCabinetDirectory(const uint8_t* b, size_t size, std::vector<CabinetEntry>& entries,
                          std::string& reason) {
  entries.clear();
  // 36 bytes is the fixed part of a cabinet header; the fields read below all lie within it.
  if (size < 36 || std::memcmp(b, "MSCF", 4) != 0) {
    reason = "not a cabinet";
    return false;
  }
  const uint32_t cbCabinet = Get32(b + 8);
  const uint32_t coffFiles = Get32(b + 16);
  const uint16_t cFolders = Get16(b + 26);
  const uint16_t cFiles = Get16(b + 28);
  const uint16_t flags = Get16(b + 30);
  // The stated size must match exactly, so a shortened cabinet or one with bytes after it stops
  // here.
  if (cbCabinet != size) {
    reason = "the cabinet's own size (" + std::to_string(cbCabinet) + ") differs from " +
             std::to_string(size) + " bytes";
    return false;
  }
  // The two low bits say that a previous or a next cabinet exists.
  if (flags & 3) {
    reason = "the cabinet is part of a set; a single cabinet is needed";
    return false;
  }
  if (cFolders == 0 && cFiles != 0) {
    reason = "the cabinet's directory is damaged";
    return false;
  }
  // Positions are 64-bit: an offset near 4 GiB must not wrap past the check
  // on a 32-bit build.
  uint64_t pos = coffFiles;
  for (uint16_t i = 0; i < cFiles; ++i) {
    // A record has 16 fixed bytes before its name. As pos is 64-bit, adding 16 to an offset near 4
    // GiB cannot wrap to a small number.
    if (pos + 16 > size) {
      reason = "the cabinet's file directory runs past its end";
      return false;
    }
    CabinetEntry e;
    const uint8_t* entry = b + static_cast<size_t>(pos);
    e.Size = Get32(entry);
    uint16_t folder = Get16(entry + 8);
    e.Attribs = Get16(entry + 14);
    pos += 16;
    std::string raw;
    if (!ReadText(b, size, pos, raw)) {
      reason = "the cabinet's file directory runs past its end";
      return false;
    }
    // With one folder, index 0 passes and 1 is refused. Indexes from 0xFFFD up are the format's
    // marks for files continued across cabinets, not folder numbers.
    if (folder >= cFolders && folder < 0xFFFD) {
      reason = "the stored file \"" + raw + "\" names a missing folder";
      return false;
    }
    // Without this bit the name's bytes are taken as they stand.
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

// The packer's sum leaves out the header fields a signer rewrites; an unsigned
// package that an earlier packer summed whole matches too.
bool SumMatches(const std::vector<uint8_t>& file, uint64_t summed, uint32_t reserved,
                const TCertificateTable& table) {
  // The second attempt is for unsigned files only: signing rewrites header fields that a sum over
  // the whole would include.
  const size_t n = static_cast<size_t>(summed);
  return PackageCrc32(file.data(), n, table) == reserved ||
         (table.State == TSignature::Unsigned && Crc32(file.data(), n) == reserved);
}

// How the trailer of one kind fits the file.
struct TrailerFit {
  uint64_t End = 0;    // where the package would end
  bool Fits = false;   // its sections fit before the trailer
  bool Exact = false;  // and end where the trailer begins
  bool Crc = false;    // and its sum matches
};

// table: the file's certificate table.
TrailerFit FitOf(const std::vector<uint8_t>& file, const TCertificateTable& table,
                 TTrailerKind kind) {
  TrailerFit fit;
  // Sized for the setup trailer, the longer of the two, so it holds either kind.
  uint8_t raw[PackageTrailer::kSize];
  if (ReadPackageTrailer(MemoryReader(file.data(), file.size()), file.size(), kind, raw,
                         fit.End) != TTrailerRead::Found)
    return fit;
  const bool setup = kind == TTrailerKind::Setup;
  uint64_t statedEnd;
  uint32_t reserved;
  if (setup) {
    const PackageTrailer t = DecodePackageTrailer(raw);
    // Both kinds go through the same three steps; only the decoded fields differ.
    fit.Fits = SectionsFit(t, fit.End);
    statedEnd = StatedEnd(t);
    reserved = t.Reserved;
  } else {
    const RemovalTrailer t = DecodeRemovalTrailer(raw);
    fit.Fits = SectionsFit(t, fit.End);
    statedEnd = StatedEnd(t);
    reserved = t.Reserved;
  }
  // A gap between the last section and the trailer leaves Fits true but Exact false.
  fit.Exact = fit.Fits && statedEnd == fit.End;
  // The sum covers what lies before the trailer, which itself holds the expected value: an end at
  // 1000 with a 20-byte trailer sums 980 bytes. Testing Fits first saves the long sum when the
  // sections cannot be right.
  fit.Crc = fit.Fits && SumMatches(file, fit.End - TrailerSize(kind), reserved, table);
  return fit;
}

struct Detection {
  TPackageKind Kind = TPackageKind::None;
  bool CrcMatches = false;
  uint64_t End = 0;  // the package's end; with no kind, the setup package's
};

// The trailer whose sum matches, else the one whose sections fit the file
// exactly (the sum is megabytes long: taken once a kind).
Detection Detect(const std::vector<uint8_t>& file, const TCertificateTable& table) {
  // When the setup sum matches, the removal trailer is not tried at all.
  const TrailerFit setup = FitOf(file, table, TTrailerKind::Setup);
  if (setup.Crc) return {TPackageKind::Setup, true, setup.End};
  const TrailerFit removal = FitOf(file, table, TTrailerKind::Removal);
  if (removal.Crc) return {TPackageKind::Removal, true, removal.End};
  // Reached only when neither sum matched, so a matching removal sum wins over a setup trailer
  // that merely fits.
  if (setup.Exact) return {TPackageKind::Setup, false, setup.End};
  if (removal.Exact) return {TPackageKind::Removal, false, removal.End};
  return {TPackageKind::None, false, setup.End};
}

}  // namespace

// Gives an empty text for states that are not damage, so test Damaged() first. The texts are
// constants and need no freeing.
const char* SignatureDamage(TSignature state) {
  switch (state) {
    case TSignature::OutsideFile:
      return id::kTableOutsideFile;
    case TSignature::NotAtEnd:
      return id::kTableNotAtEnd;
    case TSignature::InsideImage:
      return id::kTableInsideImage;
    case TSignature::NotATable:
      return id::kNotATable;
    default:
      return "";
  }
}

// A kind is also returned for a package whose layout fits but whose sum does not match; use
// CheckPackage to learn about the sum.
TPackageKind DetectKind(const std::vector<uint8_t>& file) {
  return Detect(file, ReadCertificateTable(file.data(), file.size())).Kind;
}

// Returns the table as it was before the cut, so the caller can still see that the program was
// signed. Unsigned and damaged programs stay unchanged.
TCertificateTable DropSignature(std::vector<uint8_t>& program) {
  const TCertificateTable table = ReadCertificateTable(program.data(), program.size());
  if (table.State != TSignature::Signed) return table;
  // A table in state Signed reaches to the file's end, so cutting at its offset removes nothing
  // else.
  program.resize(static_cast<size_t>(table.Offset));
  // Clears the directory entry (offset and size), which would otherwise point at the removed
  // table, and then the checksum. These are the fields PackageCrc32 counts as zero.
  std::fill_n(program.begin() + static_cast<ptrdiff_t>(table.DirectoryAt), 8, 0);
  std::fill_n(program.begin() + static_cast<ptrdiff_t>(table.ChecksumAt), 4, 0);
  return table;
}

CheckReport CheckPackage(const std::vector<uint8_t>& file) {
  CheckReport r;
  r.Signature = ReadCertificateTable(file.data(), file.size());
  // With a damaged table the package's end is not known, so nothing further is read.
  if (r.Signature.Damaged()) {
    r.Errors.push_back(SignatureDamage(r.Signature.State));
    return r;
  }
  const Detection found = Detect(file, r.Signature);
  r.Kind = found.Kind;
  // Nothing from a certificate table on is read as a package.
  const size_t packageEnd = static_cast<size_t>(found.End);
  if (r.Kind == TPackageKind::None) {
    // Report as a setup package: name what is wrong with its trailer.
    if (packageEnd < PackageTrailer::kSize) {
      r.Errors.push_back("the file is too short to carry a package");
      return r;
    }
    r.Setup = DecodePackageTrailer(file.data() + packageEnd - PackageTrailer::kSize);
    // The tests go from the plainest cause to the rest: no offset at all, then a section without
    // bytes, then bounds that do not hold.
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
  uint64_t offset, bitmapSize, scriptSize, statedEnd;
  if (setup) {
    r.Setup = DecodePackageTrailer(file.data() + packageEnd - trailerSize);
    // Going through uint32_t keeps the step to 64 bits from extending a sign.
    offset = uint32_t(r.Setup.PayloadOffset);
    bitmapSize = r.Setup.BitmapSize;
    scriptSize = r.Setup.ScriptSize;
    statedEnd = StatedEnd(r.Setup);
  } else {
    r.Removal = DecodeRemovalTrailer(file.data() + packageEnd - trailerSize);
    offset = uint32_t(r.Removal.PayloadOffset);
    bitmapSize = r.Removal.BitmapSize;
    scriptSize = r.Removal.ScriptSize;
    statedEnd = StatedEnd(r.Removal);
  }
  // Possible even with a matching sum, since FitOf asks only that the sections fit before it
  // compares the sum.
  if (statedEnd != packageEnd)
    r.Errors.push_back("the sections do not end where the trailer begins");
  // A kind found by its CRC has it matching; one found by its layout alone has not
  // (neither trailer's sum matched).
  r.CrcMatches = found.CrcMatches;
  if (!r.CrcMatches)
    r.Errors.push_back("the package is damaged or altered: its CRC-32 does not match");

  // Detect has made sure that the sections lie inside the package.
  const uint8_t* const bitmap = file.data() + static_cast<size_t>(offset);
  // The sections follow each other without gaps. With offset 1000, a picture of 200 bytes and a
  // script of 50, the script starts at 1200 and the cabinet at 1250.
  const uint8_t* const scriptBytes = bitmap + static_cast<size_t>(bitmapSize);
  if (!IsWindowsBitmap(bitmap, static_cast<size_t>(bitmapSize)))
    r.Errors.push_back("the picture is not a Windows bitmap");

  if (!setup) return r;  // the removal script's keys all have usable defaults

  // The setup script is checked as "packer lint" checks it, against the
  // cabinet and the removal program stored in it.
  TempFile script(scriptBytes, static_cast<size_t>(scriptSize));
  // The script's temporary file lasts until this function returns, so the path stays valid for
  // both lint calls.
  LintInput lint;
  lint.ScriptPath = script.path();
  const std::string appFolder = TSetupScript(script.path()).AppFolder();
  const uint8_t* cab = scriptBytes + static_cast<size_t>(scriptSize);
  const size_t cabinetSize = r.Setup.CabinetSize;
  std::string reason;
  if (!ReadCabinetDirectory(cab, cabinetSize, lint.Cabinet, reason)) {
    r.Errors.push_back("the cabinet cannot be read: " + reason);
    // Drops the entries read before the failure. HasCabinet is not set here, so the script is
    // still linted, but without a cabinet to compare it with.
    lint.Cabinet.clear();
    r.Script = LintSetupScript(lint);
    return r;
  }
  lint.HasCabinet = true;
  // The closing backslash makes the match end at a folder boundary: with AppFolder "App", a stored
  // "App2\x.exe" does not count as inside.
  const std::string prefix = Upper(appFolder + "\\");
  for (const CabinetEntry& e : lint.Cabinet) {
    if (!IsPlainSubPath(e.Name)) {
      r.Errors.push_back("unsafe stored name \"" + e.Name + "\"");
      // One finding is enough for such a name, so the AppFolder test is left out.
      continue;
    }
    if (Upper(e.Name).compare(0, prefix.size(), prefix) != 0)
      r.Warnings.push_back("stored name \"" + e.Name + "\" is outside AppFolder \"" + appFolder +
                           "\"");
  }
  // The cabinet goes to a file for the decompressor only when it holds a
  // removal program to read: it may be tens of megabytes.
  std::unique_ptr<TempFile> cabinetFile;
  // The first argument is called when a path is needed; the first call writes the file and later
  // ones reuse it. cabinetFile is declared outside so that the file outlives the call.
  lint.Removers = CabinetRemovers(
      [&] {
        if (!cabinetFile) cabinetFile = std::make_unique<TempFile>(cab, cabinetSize);
        return cabinetFile->path();
      },
      lint.Cabinet, appFolder);
  r.Script = LintSetupScript(lint);
  return r;
}

// Adds the file behind what out already holds, so a package can be put together part by part. When
// the read fails, out gets its old length back.
void AppendWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open \"" + path + "\"");
  LARGE_INTEGER size{};
  GetFileSizeEx(h, &size);
  // 0x7FFFFFFF itself is refused, so 2147483646 bytes is the most a file may have. The next test
  // sets the same limit for the sum, in 64 bits so that it cannot wrap.
  if (size.QuadPart >= 0x7FFFFFFF) {
    CloseHandle(h);
    throw std::runtime_error("\"" + path + "\" is 2 GiB or larger");
  }
  if (uint64_t(size.QuadPart) + out.size() >= 0x7FFFFFFF) {
    CloseHandle(h);
    throw std::runtime_error("with \"" + path + "\" the whole would be 2 GiB or larger");
  }
  const size_t at = out.size(), n = static_cast<size_t>(size.QuadPart);
  // Room for a trailer after the last section, so that adding it copies nothing.
  out.reserve(at + n + PackageTrailer::kSize);
  out.resize(at + n);
  DWORD done = 0;
  // The limit above makes n fit a DWORD, so one call reads it all; an empty file needs none.
  BOOL ok = n == 0 || ReadFile(h, out.data() + at, static_cast<DWORD>(n), &done, nullptr);
  CloseHandle(h);
  // Fewer bytes than the size promised count as a failure too.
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

// With 0 as its number, GetTempFileNameA also creates the file, empty, which reserves the name
// until the destructor deletes it.
TempFile::TempFile() {
  char folder[MAX_PATH], name[MAX_PATH];
  if (!GetTempPathA(MAX_PATH, folder) || !GetTempFileNameA(folder, "pkt", 0, name))
    throw std::runtime_error("cannot make a temporary file");
  path_ = name;
}

// The delegated constructor has already made the file, so CREATE_ALWAYS here replaces that empty
// one.
TempFile::TempFile(const uint8_t* data, size_t size) : TempFile() {
  HANDLE h = CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD done = 0;
  const bool ok = h != INVALID_HANDLE_VALUE &&
                  (size == 0 || WriteFile(h, data, static_cast<DWORD>(size), &done, nullptr)) &&
                  done == size;
  // Opened without sharing, so nobody can read the file by its path until this handle is closed.
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!ok) {
    DeleteFileA(path_.c_str());
    throw std::runtime_error("cannot write a temporary file");
  }
}

TempFile::~TempFile() { DeleteFileA(path_.c_str()); }

// Gives false when the name is not stored or the cabinet cannot be unpacked; bytes is then left
// alone. Trouble with the temporary file itself still raises an exception.
bool ExtractStoredFile(const std::string& cabinetPath, const std::string& storedName,
                       std::vector<uint8_t>& bytes) {
  TempFile out;
  TStreamCabinetFileHandler handler;
  TCabinetReader reader;
  reader.FileHandler = &handler;
  bool found = false;
  const std::string wanted = Upper(storedName);
  reader.OnCopyFile = [&](TCabinetReader*, const std::string& name, int32_t, int16_t, int16_t,
                          int16_t, TFileCopyAction& action, INT_PTR& handle) {
    // The first match, regardless of case, is the one taken; a later entry of the same name would
    // otherwise overwrite it.
    if (found || Upper(name) != wanted) {
      action = fcaSkip;
      return;
    }
    int error = 0;
    // The data goes to the temporary file's own path, so the stored name has no say in where
    // anything is written.
    handle = handler.Open(out.path(), _O_BINARY | _O_CREAT, 0, error, 0);
    action = handle == -1 ? fcaAbort : fcaCopy;
    found = handle != -1;
  };
  reader.OnCloseCopiedFile = [&](TCabinetReader*, const std::string&, INT_PTR handle, int16_t,
                                 int16_t, int16_t, int32_t, bool, bool&) {
    int error = 0;
    // Must be closed before ReadWholeFile, which does not share the file with a writer and would
    // fail to open it.
    handler.Close(handle, error);
  };
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  try {
    // The folder is only what the call asks for; the handler above has already chosen the target.
    reader.ExtractFiles(cabinetPath, folder);
  } catch (const std::exception&) {
    return false;
  }
  if (!found) return false;
  // Read before out goes out of scope and deletes the file.
  bytes = ReadWholeFile(out.path());
  return true;
}

}  // namespace packer
