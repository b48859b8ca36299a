#include "package_check.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "ITools.h"
#include "MBCSUtil.h"
#include "TextFormat.h"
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

}  // namespace

// The standard CRC-32: all bits inverted on entry and exit. No data gives 0.
uint32_t Crc32(const uint8_t* data, size_t size) {
  return Crc32Run(0xFFFFFFFFu, data, size) ^ 0xFFFFFFFFu;
}

uint32_t PackageCrc32(const ByteSource& file, uint64_t size, const TCertificateTable& fields) {
  const struct {
    uint64_t at;
    uint64_t size;
  } rewritten[] = {{fields.ChecksumAt, 4}, {fields.DirectoryAt, 8}};
  uint32_t crc = 0xFFFFFFFFu;
  ForEachChunk(file, size, [&](uint8_t* bytes, uint32_t n, uint64_t at) {
    // The signer's fields count as zeros wherever they fall in this chunk.
    for (const auto& field : rewritten) {
      if (field.at == 0 || field.at >= at + n || field.at + field.size <= at) continue;
      const uint64_t from = std::max(field.at, at), to = std::min(field.at + field.size, at + n);
      std::fill(bytes + (from - at), bytes + (to - at), 0);
    }
    crc = Crc32Run(crc, bytes, n);
  });
  return crc ^ 0xFFFFFFFFu;
}

uint32_t PackageCrc32(const uint8_t* data, size_t size, const TCertificateTable& fields) {
  return PackageCrc32(ByteSource{MemoryReader(data, size), size, "", ""}, size, fields);
}

bool ReadCabinetDirectory(const ByteSource& cab, std::vector<CabinetEntry>& entries,
                          std::string& reason) {
  entries.clear();
  uint8_t header[36];
  if (cab.Size < sizeof header || !cab.Read(0, header, sizeof header) ||
      std::memcmp(header, "MSCF", 4) != 0) {
    reason = "not a cabinet";
    return false;
  }
  const uint64_t size = cab.Size;
  const uint32_t cbCabinet = Get32(header + 8);
  const uint32_t coffFiles = Get32(header + 16);
  const uint16_t cFolders = Get16(header + 26);
  const uint16_t cFiles = Get16(header + 28);
  const uint16_t flags = Get16(header + 30);
  if (cbCabinet != size) {
    reason = "the cabinet's own size (" + std::to_string(cbCabinet) + ") differs from " +
             std::to_string(size) + " bytes";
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
  // Only the directory is read: each entry is 16 bytes and a name of at most
  // CB_MAX_FILENAME bytes with its end.
  if (coffFiles > size && cFiles != 0) {
    reason = "the cabinet's file directory runs past its end";
    return false;
  }
  const uint64_t span = std::min<uint64_t>(size - std::min<uint64_t>(coffFiles, size),
                                           uint64_t(cFiles) * (16 + CB_MAX_FILENAME));
  std::vector<uint8_t> directory(static_cast<size_t>(span));
  if (span && !cab.Read(coffFiles, directory.data(), static_cast<uint32_t>(span))) {
    reason = "the cabinet cannot be read";
    return false;
  }
  const uint8_t* const b = directory.data();
  // Positions are 64-bit: an offset near 4 GiB must not wrap past the check
  // on a 32-bit build.
  uint64_t pos = 0;
  for (uint16_t i = 0; i < cFiles; ++i) {
    if (pos + 16 > span) {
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
    if (!ReadText(b, static_cast<size_t>(span), pos, raw)) {
      reason = "the cabinet's file directory runs past its end";
      return false;
    }
    // Read as the setup reads it: UTF-8 when the attribute says so.
    if (!(e.Attribs & _A_NAME_IS_UTF))
      e.Wide = WideFromAnsi(raw);
    else if (!WideFromUtf8(raw, e.Wide)) {
      reason = "the stored name \"" + Utf8FromAnsi(raw) + "\" is marked as UTF-8 but is not UTF-8";
      return false;
    }
    e.Name = Utf8FromWide(e.Wide);
    e.Ansi = AnsiFromWide(e.Wide);
    e.Spelt = AnsiSpells(e.Wide);
    if (folder >= cFolders && folder < 0xFFFD) {
      reason = "the stored file \"" + e.Name + "\" names a missing folder";
      return false;
    }
    entries.push_back(std::move(e));
  }
  return true;
}

namespace {

// The packer's sum leaves out the header fields a signer rewrites; an unsigned
// package that an earlier packer summed whole matches too.
bool SumMatches(const ByteSource& file, uint64_t summed, uint32_t reserved,
                const TCertificateTable& table) {
  return PackageCrc32(file, summed, table) == reserved ||
         (table.State == TSignature::Unsigned && (table.ChecksumAt || table.DirectoryAt) &&
          PackageCrc32(file, summed, TCertificateTable{}) == reserved);
}

// How the trailer of one kind fits the file.
struct TrailerFit {
  uint64_t End = 0;    // where the package would end
  bool Found = false;  // a trailer could be read
  bool Fits = false;   // its sections fit before the trailer
  bool Exact = false;  // and end where the trailer begins
  bool Crc = false;    // and its sum matches
  uint8_t Raw[PackageTrailer::kSize] = {};
};

// table: the file's certificate table.
TrailerFit FitOf(const ByteSource& file, const TCertificateTable& table, TTrailerKind kind) {
  TrailerFit fit;
  if (ReadPackageTrailer(file.Read, file.Size, kind, fit.Raw, fit.End) != TTrailerRead::Found)
    return fit;
  fit.Found = true;
  uint64_t statedEnd;
  uint32_t reserved;
  if (kind == TTrailerKind::Setup) {
    const PackageTrailer t = DecodePackageTrailer(fit.Raw);
    fit.Fits = SectionsFit(t, fit.End);
    statedEnd = StatedEnd(t);
    reserved = t.Reserved;
  } else {
    const RemovalTrailer t = DecodeRemovalTrailer(fit.Raw);
    fit.Fits = SectionsFit(t, fit.End);
    statedEnd = StatedEnd(t);
    reserved = t.Reserved;
  }
  fit.Exact = fit.Fits && statedEnd == fit.End;
  fit.Crc = fit.Fits && SumMatches(file, fit.End - TrailerSize(kind), reserved, table);
  return fit;
}

}  // namespace

// The trailer whose sum matches, else the one whose sections fit the file
// exactly (the sum is up to 2 GiB long: taken once a kind).
Detection DetectPackage(const ByteSource& file, const TCertificateTable& table) {
  const TrailerFit setup = FitOf(file, table, TTrailerKind::Setup);
  Detection found;
  found.End = setup.End;
  if (setup.Found) found.Setup = DecodePackageTrailer(setup.Raw);
  if (setup.Crc) {
    found.Kind = TPackageKind::Setup;
    found.CrcMatches = true;
    return found;
  }
  const TrailerFit removal = FitOf(file, table, TTrailerKind::Removal);
  if (removal.Found) found.Removal = DecodeRemovalTrailer(removal.Raw);
  if (removal.Crc || (!setup.Exact && removal.Exact)) {
    found.Kind = TPackageKind::Removal;
    found.CrcMatches = removal.Crc;
    found.End = removal.End;
  } else if (setup.Exact) {
    found.Kind = TPackageKind::Setup;
  }
  return found;
}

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

CheckReport CheckPackage(const ByteSource& file) {
  CheckReport r;
  r.Signature = ReadCertificateTable(file.Read, file.Size);
  if (r.Signature.Damaged()) {
    r.Errors.push_back(SignatureDamage(r.Signature.State));
    return r;
  }
  const Detection found = DetectPackage(file, r.Signature);
  r.Kind = found.Kind;
  r.Setup = found.Setup;
  r.Removal = found.Removal;
  // Nothing from a certificate table on is read as a package.
  const uint64_t packageEnd = found.End;
  if (r.Kind == TPackageKind::None) {
    // Report as a setup package: name what is wrong with its trailer.
    if (packageEnd < PackageTrailer::kSize) {
      r.Errors.push_back("the file is too short to carry a package");
      return r;
    }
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
  uint64_t offset, bitmapSize, scriptSize, statedEnd;
  if (setup) {
    offset = uint32_t(r.Setup.PayloadOffset);
    bitmapSize = r.Setup.BitmapSize;
    scriptSize = r.Setup.ScriptSize;
    statedEnd = StatedEnd(r.Setup);
  } else {
    offset = uint32_t(r.Removal.PayloadOffset);
    bitmapSize = r.Removal.BitmapSize;
    scriptSize = r.Removal.ScriptSize;
    statedEnd = StatedEnd(r.Removal);
  }
  if (statedEnd != packageEnd)
    r.Errors.push_back("the sections do not end where the trailer begins");
  // A kind found by its CRC has it matching; one found by its layout alone has not
  // (neither trailer's sum matched).
  r.CrcMatches = found.CrcMatches;
  if (!r.CrcMatches)
    r.Errors.push_back("the package is damaged or altered: its CRC-32 does not match");

  // DetectPackage has made sure that the sections lie inside the package and
  // that the picture and the script are within their limits.
  const std::vector<uint8_t> bitmap =
      ReadRange(file, offset, static_cast<uint32_t>(bitmapSize));
  if (!IsWindowsBitmap(bitmap)) r.Errors.push_back("the picture is not a Windows bitmap");

  if (!setup) return r;  // the removal script's keys all have usable defaults

  // The setup script is checked as "packer lint" checks it, against the
  // cabinet and the removal program stored in it.
  const uint64_t scriptAt = offset + bitmapSize;
  const std::vector<uint8_t> scriptBytes =
      ReadRange(file, scriptAt, static_cast<uint32_t>(scriptSize));
  TempFile script(scriptBytes.data(), scriptBytes.size());
  LintInput lint;
  lint.ScriptPath = script.path();
  const std::string appFolder = TSetupScript(script.path()).AppFolder();
  const uint64_t cabinetAt = scriptAt + scriptSize, cabinetSize = r.Setup.CabinetSize;
  const ByteSource cab{[&file, cabinetAt](uint64_t at, void* buffer, uint32_t count) {
                         return file.Read(cabinetAt + at, buffer, count);
                       },
                       cabinetSize, file.Name, ""};
  std::string reason;
  if (!ReadCabinetDirectory(cab, lint.Cabinet, reason)) {
    r.Errors.push_back("the cabinet cannot be read: " + reason);
    lint.Cabinet.clear();
    r.Script = LintSetupScript(lint);
    return r;
  }
  lint.HasCabinet = true;
  const std::string prefix = Upper(appFolder + "\\");
  for (const CabinetEntry& e : lint.Cabinet) {
    if (!IsPlainSubPath(e.Wide)) {
      r.Errors.push_back("unsafe stored name \"" + e.Name + "\"");
      continue;
    }
    if (Upper(e.Ansi).compare(0, prefix.size(), prefix) != 0)
      r.Warnings.push_back("stored name \"" + e.Name + "\" is outside AppFolder \"" +
                           Utf8FromAnsi(appFolder) + "\"");
  }
  // The decompressor reads the cabinet where it lies in the package; bytes
  // that are no file are copied to one a chunk at a time, and only when the
  // cabinet holds a removal program to read.
  std::unique_ptr<TempFile> cabinetFile;
  lint.Removers = CabinetRemovers(
      [&]() -> CabinetPlace {
        if (!file.File.empty()) return {file.File, cabinetAt, cabinetSize};
        if (!cabinetFile) cabinetFile = std::make_unique<TempFile>(cab);
        return {cabinetFile->path(), 0, 0};
      },
      lint.Cabinet, appFolder);
  r.Script = LintSetupScript(lint);
  return r;
}

TempFile::TempFile() {
  char folder[MAX_PATH], name[MAX_PATH];
  if (!GetTempPathA(MAX_PATH, folder) || !GetTempFileNameA(folder, "pkt", 0, name))
    throw std::runtime_error(id::kNoTempFile);
  path_ = name;
}

TempFile::TempFile(const uint8_t* data, size_t size) : TempFile() {
  Fill(ByteSource{MemoryReader(data, size), size, "", ""});
}

TempFile::TempFile(const ByteSource& bytes) : TempFile() { Fill(bytes); }

void TempFile::Fill(const ByteSource& bytes) {
  HANDLE h = CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  bool ok = h != INVALID_HANDLE_VALUE;
  try {
    if (ok)
      ForEachChunk(bytes, bytes.Size, [&](uint8_t* chunk, uint32_t n, uint64_t) {
        DWORD done = 0;
        if (!WriteFile(h, chunk, n, &done, nullptr) || done != n) throw std::runtime_error("");
      });
  } catch (const std::runtime_error&) {
    ok = false;
  }
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!ok) {
    DeleteFileA(path_.c_str());
    throw std::runtime_error(id::kNoTempFile);
  }
}

TempFile::~TempFile() { DeleteFileA(path_.c_str()); }

bool ExtractStoredFile(const CabinetPlace& cabinet, const std::wstring& storedName,
                       const TempFile& out) {
  TCabinetWindowHandler handler(cabinet);
  TCabinetReader reader;
  reader.FileHandler = &handler;
  bool found = false, written = false;
  const std::wstring wanted = UpperAscii(storedName);
  reader.OnCopyFile = [&](TCabinetReader*, const std::wstring& name, int32_t, int16_t, int16_t,
                          int16_t, TFileCopyAction& action, INT_PTR& handle) {
    // Everything after it would be decompressed for nothing.
    if (found) {
      action = fcaAbort;
      return;
    }
    if (UpperAscii(name) != wanted) {
      action = fcaSkip;
      return;
    }
    int error = 0;
    handle = handler.Open(WideFromAnsi(out.path()), _O_BINARY | _O_CREAT, 0, error, 0);
    action = handle == -1 ? fcaAbort : fcaCopy;
    found = handle != -1;
  };
  reader.OnCloseCopiedFile = [&](TCabinetReader*, const std::wstring&, INT_PTR handle, int16_t,
                                 int16_t, int16_t, int32_t, bool, bool& abort) {
    int error = 0;
    handler.Close(handle, error);
    written = true;
    abort = true;
  };
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  try {
    reader.ExtractFiles(cabinet.Path, folder);
  } catch (const std::exception&) {
    // The stop after the wanted file ends the extraction as an abort.
  }
  return written;
}

}  // namespace packer
