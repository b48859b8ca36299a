// packer: writes and checks setup and removal packages.
#include <windows.h>

#include <cstdio>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "MBCSUtil.h"
#include "TextFormat.h"
#include "cabinet_writer.h"
#include "id_enum.h"
#include "package_check.h"
#include "script_lint.h"

namespace packer {

namespace {

// Run catches this type ahead of std::exception, from which it also derives: a usage error prints
// the usage text and exits with 2, while other failures exit with 1.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Values are keyed by the option as typed, dashes included. Get returns an empty string for an
// option that was not given, so an option given with empty text counts as absent too.
struct Options {
  std::map<std::string, std::string> values;
  bool force = false;
  std::string Get(const std::string& key) const {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
  }
  std::string Need(const std::string& key) const {
    std::string v = Get(key);
    if (v.empty()) throw UsageError(Format(id::kMissingOption, key.c_str()));
    return v;
  }
};

// Accepts the options of all commands alike; the commands themselves refuse the ones they name as
// not theirs. An option with a value takes the next argument whatever it looks like, and when an
// option is repeated the last value wins.
Options ParseOptions(int argc, char** argv, int first) {
  Options o;
  for (int i = first; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--force") {
      o.force = true;
    } else if (a == "--exe" || a == "--bitmap" || a == "--script" || a == "--cabinet" ||
               a == "--files" || a == "--remover" || a == "-o") {
      if (i + 1 >= argc) throw UsageError(Format(id::kMissingValue, a.c_str()));
      o.values[a] = argv[++i];
    } else {
      throw UsageError(Format(id::kUnknownArgument, a.c_str()));
    }
  }
  return o;
}

// The packer's output, in UTF-8 so that it names files as they are: a console
// gets the characters themselves, a file or pipe the UTF-8 bytes.
void Write(FILE* to, const std::string& utf8) {
  const HANDLE h = GetStdHandle(to == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(h, &mode)) {
    std::fflush(to);
    const std::wstring text = WideFromUtf8(utf8);
    DWORD done = 0;
    WriteConsoleW(h, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
    return;
  }
  std::fwrite(utf8.data(), 1, utf8.size(), to);
}
// A text in the ANSI code page (the packer's own, paths it was given, the script's).
void WriteAnsi(FILE* to, const std::string& ansi) { Write(to, Utf8FromAnsi(ansi)); }

// What the packer is busy with, for a message should memory run out.
std::string task = "starting";

std::vector<uint8_t> Section(const std::string& path, const char* what, uint64_t limit) {
  task = Format("the %s \"%s\"", what, path.c_str());
  std::vector<uint8_t> bytes = ReadSmallFile(path, limit, what);
  if (bytes.empty()) throw std::runtime_error(Format(id::kEmptyPart, what, path.c_str()));
  return bytes;
}

// The program a package is appended to, without a signature of its own.
std::vector<uint8_t> Program(const std::string& path) {
  std::vector<uint8_t> bytes = Section(path, id::kPartExecutable, kMaxProgramSize);
  const TCertificateTable table = DropSignature(bytes);
  if (table.Damaged())
    throw std::runtime_error(
        Format(id::kDamagedProgram, path.c_str(), SignatureDamage(table.State)));
  if (table.State == TSignature::Signed)
    WriteAnsi(stderr, Format(id::kPackageWarningLine, path.c_str(), id::kSignatureDropped));
  return bytes;
}

// scriptName: how the setup script's findings name it. The findings are ANSI,
// the warnings and errors UTF-8.
void PrintReport(const std::string& file, const CheckReport& r, const std::string& scriptName) {
  for (const LintFinding& f : r.Script) WriteAnsi(stderr, FormatFinding(scriptName, f) + "\n");
  const std::string named = Utf8FromAnsi(file);
  for (const std::string& w : r.Warnings)
    Write(stderr, Format(id::kPackageWarningLine, named.c_str(), w.c_str()));
  for (const std::string& e : r.Errors)
    Write(stderr, Format(id::kPackageErrorLine, named.c_str(), e.c_str()));
}

// Refused before the package is written any further.
void CheckTotal(uint64_t total) {
  if (total >= kMaxPackageSize)
    throw std::runtime_error(Format(id::kPackageTooLarge, static_cast<unsigned long long>(total),
                                    static_cast<unsigned long long>(kMaxPackageSize)));
}

// The program and its sections; the cabinet, if any, follows them.
struct Head {
  std::vector<uint8_t> Exe, Bitmap, Script;
  uint64_t Size() const { return uint64_t(Exe.size()) + Bitmap.size() + Script.size(); }
};

Head ReadHead(const Options& o) {
  Head h;
  h.Exe = Program(o.Need("--exe"));
  h.Bitmap = Section(o.Need("--bitmap"), id::kPartPicture, kMaxPictureSection);
  h.Script = Section(o.Need("--script"), id::kPartScript, kMaxScriptSection);
  return h;
}

// Ends the package with its sum and trailer, checks it as "packer check" would,
// and puts it in place unless it has errors and --force is not given.
template <typename Trailer>
int Finish(const Options& o, const std::string& out, TPackageWriter& package, Trailer t) {
  const uint64_t summed = package.End();
  CheckTotal(summed + Trailer::kSize);
  task = Format("the sum of \"%s\"", out.c_str());
  const ByteSource written = package.Source();
  t.Reserved = PackageCrc32(written, summed, ReadCertificateTable(written.Read, written.Size));
  uint8_t raw[Trailer::kSize];
  if constexpr (Trailer::kSize == PackageTrailer::kSize)
    EncodePackageTrailer(t, raw);
  else
    EncodeRemovalTrailer(t, raw);
  package.Append(raw, sizeof raw);
  task = Format("the check of \"%s\"", out.c_str());
  CheckReport r = CheckPackage(package.Source());
  PrintReport(out, r, o.Get("--script"));
  if (!r.Sound() && !o.force) {
    WriteAnsi(stderr, Format(id::kNotWritten, out.c_str()));
    return 1;
  }
  package.Commit();
  return 0;
}

int Setup(const Options& o) {
  if (!o.Get("--remover").empty()) throw UsageError(Format(id::kLintOnlyOption, "--remover"));
  const std::string out = o.Need("-o");
  const bool hasCab = !o.Get("--cabinet").empty(), hasFiles = !o.Get("--files").empty();
  if (hasCab == hasFiles) throw UsageError(id::kExactlyOneSource);
  const Head head = ReadHead(o);
  // What is known of the size is checked before anything is written.
  CheckTotal(head.Size() + PackageTrailer::kSize);
  if (hasCab) {
    const std::string cabinet = o.Get("--cabinet");
    const uint64_t size = SizeOfFile(cabinet);
    if (size == 0) throw std::runtime_error(Format(id::kEmptyPart, id::kPartCabinet, cabinet.c_str()));
    CheckTotal(head.Size() + size + PackageTrailer::kSize);
  } else {
    CheckCabinetLimits(o.Get("--files"), ListSourceFiles(o.Get("--files")));
  }

  TPackageWriter package(out);
  package.Append(head.Exe);
  package.Append(head.Bitmap);
  package.Append(head.Script);
  const uint64_t cabinetAt = package.End();
  if (hasCab) {
    task = Format("the %s \"%s\"", id::kPartCabinet, o.Get("--cabinet").c_str());
    package.AppendFile(o.Get("--cabinet"));
  } else {
    // The compressor writes the cabinet straight into the package.
    task = Format("the cabinet of \"%s\"", o.Get("--files").c_str());
    BuildCabinet(o.Get("--files"), CabinetPlace{package.Path(), cabinetAt, 0},
                 kMaxPackageSize - PackageTrailer::kSize);
  }
  PackageTrailer t;
  t.PayloadOffset = static_cast<int32_t>(head.Exe.size());
  t.BitmapSize = static_cast<uint32_t>(head.Bitmap.size());
  t.ScriptSize = static_cast<uint32_t>(head.Script.size());
  CheckTotal(package.End() + PackageTrailer::kSize);
  t.CabinetSize = static_cast<uint32_t>(package.End() - cabinetAt);
  return Finish(o, out, package, t);
}

int Removal(const Options& o) {
  if (!o.Get("--remover").empty()) throw UsageError(Format(id::kLintOnlyOption, "--remover"));
  const std::string out = o.Need("-o");
  const Head head = ReadHead(o);
  CheckTotal(head.Size() + RemovalTrailer::kSize);
  TPackageWriter package(out);
  package.Append(head.Exe);
  package.Append(head.Bitmap);
  package.Append(head.Script);
  RemovalTrailer t;
  t.PayloadOffset = static_cast<int32_t>(head.Exe.size());
  t.BitmapSize = static_cast<uint32_t>(head.Bitmap.size());
  t.ScriptSize = static_cast<uint32_t>(head.Script.size());
  return Finish(o, out, package, t);
}

void PrintSignature(const TCertificateTable& table) {
  if (table.State == TSignature::Unsigned)
    WriteAnsi(stdout, id::kInfoUnsigned);
  else if (table.State == TSignature::Signed)
    WriteAnsi(stdout, Format(id::kInfoSigned, static_cast<unsigned>(table.Size),
                             static_cast<unsigned>(table.Offset)));
  else
    WriteAnsi(stdout, Format(id::kInfoDamaged, SignatureDamage(table.State)));
}

// The trailer and its sum: nothing else is read.
int Info(const std::string& path) {
  task = Format("\"%s\"", path.c_str());
  const TOpenFile file = TOpenFile::ForReading(path);
  const ByteSource source = file.Source();
  WriteAnsi(stdout, Format(id::kInfoFile, path.c_str(), static_cast<unsigned long long>(source.Size)));
  const TCertificateTable table = ReadCertificateTable(source.Read, source.Size);
  PrintSignature(table);
  const Detection found = DetectPackage(source, table);
  if (found.Kind == TPackageKind::None) {
    WriteAnsi(stdout, id::kInfoNoPackage);
    return 1;
  }
  if (found.Kind == TPackageKind::Setup) {
    const PackageTrailer& t = found.Setup;
    WriteAnsi(stdout, Format(id::kInfoSetup, t.PayloadOffset, t.BitmapSize, t.ScriptSize,
                             t.CabinetSize, t.Reserved,
                             found.CrcMatches ? id::kCrcMatches : id::kCrcDiffers));
  } else {
    const RemovalTrailer& t = found.Removal;
    WriteAnsi(stdout, Format(id::kInfoRemoval, t.PayloadOffset, t.BitmapSize, t.ScriptSize,
                             t.Reserved, found.CrcMatches ? id::kCrcMatches : id::kCrcDiffers));
  }
  return 0;
}

int Check(const std::string& path) {
  task = Format("the check of \"%s\"", path.c_str());
  const TOpenFile file = TOpenFile::ForReading(path);
  CheckReport r = CheckPackage(file.Source());
  PrintReport(path, r, path + id::kPackedScript);
  if (!r.Sound()) return 1;
  const char* kind = r.Kind == TPackageKind::Setup ? id::kKindSetup : id::kKindRemoval;
  if (r.Signature.State == TSignature::Signed)
    WriteAnsi(stdout, Format(id::kSoundSigned, path.c_str(), kind,
                             static_cast<unsigned>(r.Signature.Size)));
  else
    WriteAnsi(stdout, Format(id::kSound, path.c_str(), kind));
  return 0;
}

// The script's findings on stdout, one line each, then a count; exit 1 on errors.
int Lint(const std::string& script, const Options& o) {
  if (!o.Get("--files").empty() && !o.Get("--cabinet").empty())
    throw UsageError(id::kAtMostOneSource);
  for (const char* key : {"--exe", "--bitmap", "--script", "-o"})
    if (!o.Get(key).empty()) throw UsageError(Format(id::kNotALintOption, key));
  if (o.force) throw UsageError(Format(id::kNotALintOption, "--force"));
  task = Format("the lint of \"%s\"", script.c_str());
  LintSources sources;
  sources.Script = script;
  sources.Files = o.Get("--files");
  sources.Cabinet = o.Get("--cabinet");
  sources.Remover = o.Get("--remover");
  const std::vector<LintFinding> findings = LintFromSources(sources);
  for (const LintFinding& f : findings) WriteAnsi(stdout, FormatFinding(script, f) + "\n");
  const int errors = ErrorCount(findings);
  const int warnings = static_cast<int>(findings.size()) - errors;
  if (findings.empty())
    WriteAnsi(stdout, Format(id::kClean, script.c_str()) + "\n");
  else
    WriteAnsi(stdout, Format(id::kSummary, script.c_str(), errors, warnings) + "\n");
  return errors ? 1 : 0;
}

}  // namespace

int Run(int argc, char** argv) {
  if (argc < 2) {
    WriteAnsi(stderr, id::kUsage);
    return 2;
  }
  const std::string command = argv[1];
  try {
    if (command == "setup") return Setup(ParseOptions(argc, argv, 2));
    if (command == "removal") return Removal(ParseOptions(argc, argv, 2));
    if (command == "lint" && argc >= 3 && argv[2][0] != '-')
      return Lint(argv[2], ParseOptions(argc, argv, 3));
    if ((command == "info" || command == "check") && argc == 3)
      return command == "info" ? Info(argv[2]) : Check(argv[2]);
    throw UsageError(id::kUnknownCommand);
  } catch (const std::bad_alloc&) {
    WriteAnsi(stderr, Format(id::kFailureLine, Format(id::kOutOfMemory, task.c_str()).c_str()));
    return 1;
  } catch (const UsageError& e) {
    WriteAnsi(stderr, Format(id::kUsageErrorLine, e.what()));
    WriteAnsi(stderr, id::kUsage);
    return 2;
  } catch (const EUtf8Error& e) {
    Write(stderr, Format(id::kFailureLine, e.what()));
    return 1;
  } catch (const std::exception& e) {
    WriteAnsi(stderr, Format(id::kFailureLine, e.what()));
    return 1;
  }
}

}  // namespace packer

int main(int argc, char** argv) { return packer::Run(argc, argv); }
