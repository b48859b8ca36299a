// packer: writes and checks setup and removal packages.
#include <windows.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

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

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// An empty file is refused here, so a part that reaches the trailer has a size of at least one
// byte. The word in what names the part in the message.
std::vector<uint8_t> Section(const std::string& path, const char* what) {
  std::vector<uint8_t> bytes = ReadWholeFile(path);
  if (bytes.empty()) throw std::runtime_error(Format(id::kEmptyPart, what, path.c_str()));
  return bytes;
}

// The program a package is appended to, without a signature of its own.
std::vector<uint8_t> Program(const std::string& path) {
  std::vector<uint8_t> bytes = Section(path, id::kPartExecutable);
  // DropSignature changes bytes in place but returns the table as it was before, which is why its
  // state can still be tested below: damage stops the run, a dropped signature gives a warning.
  const TCertificateTable table = DropSignature(bytes);
  if (table.Damaged())
    throw std::runtime_error(
        Format(id::kDamagedProgram, path.c_str(), SignatureDamage(table.State)));
  if (table.State == TSignature::Signed)
    std::fprintf(stderr, id::kPackageWarningLine, path.c_str(), id::kSignatureDropped);
  return bytes;
}

// The sum of the bytes before the trailer, which begin with the program.
uint32_t Sum(const std::vector<uint8_t>& package) {
  // The table is read for the places of the header fields that count as zeros. Setup and Removal
  // call this before they append the trailer, because the sum is stored inside it.
  return PackageCrc32(package.data(), package.size(),
                      ReadCertificateTable(package.data(), package.size()));
}

// Writes beside the target first, so a failure leaves no half-written package.
void WriteOutput(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The temporary name lies in the target's own folder, so the move at the end is a rename on one
  // volume. The move is not allowed to copy, so a name on another volume would make it fail.
  const std::string temp = path + ".tmp";
  HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error(Format(id::kCannotCreate, path.c_str()));
  DWORD done = 0;
  // The cast to DWORD loses nothing because Setup and Removal bound the package size well below 4
  // GiB before they get here.
  BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
  // The file was opened without sharing, so the handle has to be closed before the file can be
  // renamed or deleted.
  CloseHandle(h);
  if (!ok || done != bytes.size() ||
      !MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileA(temp.c_str());
    throw std::runtime_error(Format(id::kCannotWrite, path.c_str()));
  }
}

// scriptName: how the setup script's findings name it.
void PrintReport(const std::string& file, const CheckReport& r, const std::string& scriptName) {
  for (const LintFinding& f : r.Script)
    std::fprintf(stderr, "%s\n", FormatFinding(scriptName, f).c_str());
  for (const std::string& w : r.Warnings)
    std::fprintf(stderr, id::kPackageWarningLine, file.c_str(), w.c_str());
  for (const std::string& e : r.Errors)
    std::fprintf(stderr, id::kPackageErrorLine, file.c_str(), e.c_str());
}

std::string TempCabinetPath() {
  char folder[MAX_PATH], name[MAX_PATH];
  // With 0 as its number GetTempFileNameA picks a free name and creates an empty file there. The
  // caller therefore owns a real file and must delete it, even when nothing gets written to it.
  if (!GetTempPathA(MAX_PATH, folder) || !GetTempFileNameA(folder, "pkc", 0, name))
    throw std::runtime_error(id::kNoTempFile);
  return name;
}

// Checks a finished package and writes it, unless it has errors and --force is not given.
int CheckAndWrite(const Options& o, const std::string& out, const std::vector<uint8_t>& package) {
  CheckReport r = CheckPackage(package);
  PrintReport(out, r, o.Get("--script"));
  // The report is printed in either case. With --force a package with errors is still written and
  // the exit code is 0.
  if (!r.Sound() && !o.force) {
    std::fprintf(stderr, id::kNotWritten, out.c_str());
    return 1;
  }
  WriteOutput(out, package);
  return 0;
}

// Lays out a setup package as program, bitmap, script, cabinet and trailer, in that order. The
// options are checked first, so a wrong command line fails before a file is read.
int Setup(const Options& o) {
  if (!o.Get("--remover").empty()) throw UsageError(Format(id::kLintOnlyOption, "--remover"));
  const std::string out = o.Need("-o");
  const bool hasCab = !o.Get("--cabinet").empty(), hasFiles = !o.Get("--files").empty();
  // The two flags are equal when both sources are given or neither is; both cases are refused.
  if (hasCab == hasFiles) throw UsageError(id::kExactlyOneSource);
  const std::vector<uint8_t> exe = Program(o.Need("--exe"));
  const std::vector<uint8_t> bitmap = Section(o.Need("--bitmap"), id::kPartPicture);
  const std::vector<uint8_t> script = Section(o.Need("--script"), id::kPartScript);
  // The first operand is widened to 64 bits so that the sum cannot wrap where size_t has 32 bits.
  // The cabinet is not counted yet; the total below includes it.
  if (uint64_t(exe.size()) + bitmap.size() + script.size() >= 0x7FFFFFFF)
    throw std::runtime_error(id::kTooLarge);
  // The cabinet is read straight onto the end of the package: it is megabytes.
  std::vector<uint8_t> package;
  Append(package, exe);
  Append(package, bitmap);
  Append(package, script);
  // The cabinet has no buffer of its own, so its size is later found as the growth of the package
  // from this point.
  const size_t cabinetAt = package.size();
  if (hasCab) {
    AppendWholeFile(o.Get("--cabinet"), package);
    if (package.size() == cabinetAt)
      throw std::runtime_error(
          Format(id::kEmptyPart, id::kPartCabinet, o.Get("--cabinet").c_str()));
  } else {
    const std::string temp = TempCabinetPath();
    // The temporary cabinet has to go on both paths: the handler deletes it and passes the
    // exception on, and the line after the block deletes it on success.
    try {
      BuildCabinet(o.Get("--files"), temp);
      AppendWholeFile(temp, package);
    } catch (...) {
      DeleteFileA(temp.c_str());
      throw;
    }
    DeleteFileA(temp.c_str());
  }
  const uint64_t total = uint64_t(package.size()) + PackageTrailer::kSize;
  if (total >= 0x7FFFFFFF) throw std::runtime_error(id::kTooLarge);
  PackageTrailer t;
  // The payload offset is where the bitmap begins; the other parts follow from the sizes. With a
  // program of 1000 bytes, a bitmap of 200 and a script of 50, the script starts at 1200 and the
  // cabinet at 1250. The size check above keeps these casts in range.
  t.PayloadOffset = static_cast<int32_t>(exe.size());
  t.BitmapSize = static_cast<uint32_t>(bitmap.size());
  t.ScriptSize = static_cast<uint32_t>(script.size());
  t.CabinetSize = static_cast<uint32_t>(package.size() - cabinetAt);
  // The sum must be stored before the trailer is encoded, and taken while the package still ends
  // with the cabinet.
  t.Reserved = Sum(package);
  uint8_t raw[PackageTrailer::kSize];
  EncodePackageTrailer(t, raw);
  package.insert(package.end(), raw, raw + sizeof raw);

  return CheckAndWrite(o, out, package);
}

// Builds the same layout as Setup but without a cabinet, and with the removal trailer at the end.
int Removal(const Options& o) {
  if (!o.Get("--remover").empty()) throw UsageError(Format(id::kLintOnlyOption, "--remover"));
  const std::string out = o.Need("-o");
  std::vector<uint8_t> exe = Program(o.Need("--exe"));
  std::vector<uint8_t> bitmap = Section(o.Need("--bitmap"), id::kPartPicture);
  std::vector<uint8_t> script = Section(o.Need("--script"), id::kPartScript);
  if (uint64_t(exe.size()) + bitmap.size() + script.size() + 16 >= 0x7FFFFFFF)
    throw std::runtime_error(id::kTooLarge);
  RemovalTrailer t;
  t.PayloadOffset = static_cast<int32_t>(exe.size());
  t.BitmapSize = static_cast<uint32_t>(bitmap.size());
  t.ScriptSize = static_cast<uint32_t>(script.size());
  std::vector<uint8_t> package;
  Append(package, exe);
  Append(package, bitmap);
  Append(package, script);
  t.Reserved = Sum(package);
  uint8_t raw[RemovalTrailer::kSize];
  EncodeRemovalTrailer(t, raw);
  package.insert(package.end(), raw, raw + sizeof raw);
  return CheckAndWrite(o, out, package);
}

void PrintSignature(const TCertificateTable& table) {
  if (table.State == TSignature::Unsigned)
    std::fputs(id::kInfoUnsigned, stdout);
  else if (table.State == TSignature::Signed)
    std::printf(id::kInfoSigned, static_cast<unsigned>(table.Size),
                static_cast<unsigned>(table.Offset));
  else
    std::printf(id::kInfoDamaged, SignatureDamage(table.State));
}

// Describes a file without judging it: a package whose CRC differs or that has errors still gives
// exit code 0, and 1 means that no package was found. The signature is printed first, so a plain
// program gets that line too.
int Info(const std::string& path) {
  std::vector<uint8_t> file = ReadWholeFile(path);
  TPackageKind kind = DetectKind(file);
  std::printf(id::kInfoFile, path.c_str(), file.size());
  PrintSignature(ReadCertificateTable(file.data(), file.size()));
  if (kind == TPackageKind::None) {
    std::fputs(id::kInfoNoPackage, stdout);
    return 1;
  }
  // Called for the decoded trailer and the CRC result; the errors and warnings it collects are not
  // printed here.
  CheckReport r = CheckPackage(file);
  if (kind == TPackageKind::Setup) {
    const PackageTrailer& t = r.Setup;
    std::printf(id::kInfoSetup, t.PayloadOffset, t.BitmapSize, t.ScriptSize, t.CabinetSize,
                t.Reserved, r.CrcMatches ? id::kCrcMatches : id::kCrcDiffers);
  } else {
    const RemovalTrailer& t = r.Removal;
    std::printf(id::kInfoRemoval, t.PayloadOffset, t.BitmapSize, t.ScriptSize, t.Reserved,
                r.CrcMatches ? id::kCrcMatches : id::kCrcDiffers);
  }
  return 0;
}

int Check(const std::string& path) {
  std::vector<uint8_t> file = ReadWholeFile(path);
  CheckReport r = CheckPackage(file);
  // The script lies inside the package, so its findings are named by the package path with a
  // suffix instead of a path of their own.
  PrintReport(path, r, path + id::kPackedScript);
  if (!r.Sound()) return 1;
  // A kind other than Setup prints as removal, so this relies on CheckPackage reporting an error
  // when it finds no package.
  const char* kind = r.Kind == TPackageKind::Setup ? id::kKindSetup : id::kKindRemoval;
  if (r.Signature.State == TSignature::Signed)
    std::printf(id::kSoundSigned, path.c_str(), kind, static_cast<unsigned>(r.Signature.Size));
  else
    std::printf(id::kSound, path.c_str(), kind);
  return 0;
}

// The script's findings on stdout, one line each, then a count; exit 1 on errors.
int Lint(const std::string& script, const Options& o) {
  // Unlike in Setup, a cabinet source is optional here: without one the script is checked on its
  // own. Options for building a package are refused below instead of being ignored.
  if (!o.Get("--files").empty() && !o.Get("--cabinet").empty())
    throw UsageError(id::kAtMostOneSource);
  for (const char* key : {"--exe", "--bitmap", "--script", "-o"})
    if (!o.Get(key).empty()) throw UsageError(Format(id::kNotALintOption, key));
  if (o.force) throw UsageError(Format(id::kNotALintOption, "--force"));
  LintSources sources;
  sources.Script = script;
  sources.Files = o.Get("--files");
  sources.Cabinet = o.Get("--cabinet");
  sources.Remover = o.Get("--remover");
  const std::vector<LintFinding> findings = LintFromSources(sources);
  for (const LintFinding& f : findings) std::printf("%s\n", FormatFinding(script, f).c_str());
  const int errors = ErrorCount(findings);
  const int warnings = static_cast<int>(findings.size()) - errors;
  if (findings.empty())
    std::printf("%s\n", Format(id::kClean, script.c_str()).c_str());
  else
    std::printf("%s\n", Format(id::kSummary, script.c_str(), errors, warnings).c_str());
  // Warnings alone leave the exit code at 0.
  return errors ? 1 : 0;
}

}  // namespace

int Run(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(id::kUsage, stderr);
    return 2;
  }
  const std::string command = argv[1];
  try {
    if (command == "setup") return Setup(ParseOptions(argc, argv, 2));
    if (command == "removal") return Removal(ParseOptions(argc, argv, 2));
    // The script is a positional argument, so a word that begins with a dash is not taken for one.
    // Such a call falls through to the unknown command error below, as do info and check with more
    // or fewer arguments than one path.
    if (command == "lint" && argc >= 3 && argv[2][0] != '-')
      return Lint(argv[2], ParseOptions(argc, argv, 3));
    if ((command == "info" || command == "check") && argc == 3)
      return command == "info" ? Info(argv[2]) : Check(argv[2]);
    throw UsageError(id::kUnknownCommand);
  } catch (const UsageError& e) {
    std::fprintf(stderr, id::kUsageErrorLine, e.what());
    std::fputs(id::kUsage, stderr);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, id::kFailureLine, e.what());
    return 1;
  }
}

}  // namespace packer

int main(int argc, char** argv) { return packer::Run(argc, argv); }
