// The Quorvel release's whole life as an administrator and a user live it, in
// two scenarios: the shipped package (the 32-bit programs) installed silently
// from a downloads folder and listed in Wine's Add/Remove Programs, its cleaner
// used to clean a folder, the product removed silently by its
// QuietUninstallString; and installed through the window, then removed through
// Wine's own uninstaller and the removal window. Every program is started as its own process and driven from
// outside by window captions and button texts; what each step leaves on disk
// and in the registry is checked afterwards. A removal starts two PE32
// programs: the program and the copy it runs from. The release may be the signed one
// (QUORVEL_PACKAGE): its programs are then installed as they were signed, and
// its signed remover.exe runs the removals (whether the signatures verify is
// checked on the host by signed_release_test).
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CertificateTable.h"
#include "ElevatedStart.h"
#include "ITools.h"
#include "MBCSUtil.h"
#include "UninstallEntry.h"
#include "drive_helpers.h"
#include "package_check.h"
#include "planted_libraries.h"
#include "support/external_app.h"
#include "support/gui.h"
#include "support/pending_deletes.h"
#include "support/shell_link.h"
#include "support/temp_dir.h"

namespace {

using testsupport::LinkInfo;
using testsupport::ReadLink;

using testsupport::Exists;
using testsupport::ExternalApp;
using testsupport::PendingDeletes;
using testsupport::PostButton;
using testsupport::ReadFile;
using testsupport::WaitChild;
using testsupport::WindowText;
using e2e::ChildOfClass;
using e2e::RowIndex;
using e2e::SameText;

const char kTitle[] = "Quorvel";
const char kUrl[] = "https://quorvel.example.org/";
// The date every file of the release cabinet carries: 2024-06-01 12:00:00.
const uint16_t kStoredDate = (2024 - 1980) << 9 | 6 << 5 | 1;
const uint16_t kStoredTime = 12 << 11;
// A start of a shipped program, where 32-bit Wine is emulated, on a busy machine.
const int kStartMs = 300000;

std::string HostPath(const char* unixPath) {
  std::string p = std::string("Z:") + unixPath;
  std::replace(p.begin(), p.end(), '/', '\\');
  return p;
}

uint32_t Le32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(b[at + k]);
  return v;
}
uint16_t Le16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               static_cast<unsigned char>(b[at + 1]) << 8);
}

struct StoredFile {
  uint32_t size;
  uint16_t date, time;
};

// The package's cabinet: the section before its trailer, which ends before its
// certificate table when the package is signed.
std::string Cabinet(const std::string& package) {
  const TPackageExtent extent =
      FindPackageExtent(reinterpret_cast<const uint8_t*>(package.data()), package.size(),
                        TTrailerKind::Setup);
  if (extent.Table.Damaged() || extent.End < 20) return "";
  const size_t t = static_cast<size_t>(extent.End) - 20;
  const size_t cab = Le32(package, t) + Le32(package, t + 4) + Le32(package, t + 8);
  if (cab + 36 > t || cab + Le32(package, t + 12) != t) return "";
  return package.substr(cab, t - cab);
}

// The files of a cabinet, read from its own file table.
std::map<std::string, StoredFile> CabinetFiles(const std::string& cab) {
  std::map<std::string, StoredFile> files;
  if (cab.size() < 36 || cab.compare(0, 4, "MSCF") != 0) return files;
  size_t at = Le32(cab, 16);
  const uint16_t count = Le16(cab, 28);
  for (uint16_t i = 0; i < count && at + 16 < cab.size(); ++i) {
    StoredFile f{Le32(cab, at), Le16(cab, at + 10), Le16(cab, at + 12)};
    const size_t end = cab.find('\0', at + 16);
    if (end == std::string::npos) break;
    files[cab.substr(at + 16, end - at - 16)] = f;
    at = end + 1;
  }
  return files;
}

// The release under test: QUORVEL_PACKAGE in the environment (a Linux path), else
// the unsigned release.
std::string PackagePath() {
  char path[MAX_PATH * 2];
  const DWORD n = GetEnvironmentVariableA("QUORVEL_PACKAGE", path, sizeof path);
  return HostPath(n > 0 && n < sizeof path ? path : QUORVEL_PACKAGE);
}

TSignature Signature(const std::string& file) {
  return ReadCertificateTable(reinterpret_cast<const uint8_t*>(file.data()), file.size()).State;
}

// The machine field of a program's PE header; 0 when it is no PE file.
uint16_t PeMachine(const std::string& image) {
  if (image.size() < 0x40 || image.compare(0, 2, "MZ") != 0) return 0;
  const size_t pe = Le32(image, 0x3C);
  if (pe + 6 > image.size() || image.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return 0;
  return Le16(image, pe + 4);
}

// The names directly in a folder, "." and ".." left out.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA((AddSlash(folder) + "*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string n = d.cFileName;
    if (n != "." && n != "..") names.insert(n);
  } while (FindNextFileA(h, &d));
  FindClose(h);
  return names;
}

std::string Joined(const std::set<std::string>& names) {
  std::string all;
  for (const auto& n : names) all += "[" + n + "]";
  return all;
}

bool WaitFor(const std::function<bool()>& pred, DWORD ms) {
  return testsupport::WaitUntil(pred, ms);
}

// The Program Files folder a 32-bit program is given: on a 64-bit system the
// registry's 32-bit view names "Program Files (x86)" there. Ends in a backslash.
std::string ProgramFiles32() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0,
                    KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
    return "";
  char value[MAX_PATH] = "";
  DWORD size = sizeof value - 1, type = 0;
  const LONG rc = RegQueryValueExA(key, "ProgramFilesDir", nullptr, &type,
                                   reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS && type == REG_SZ && value[0] ? AddSlash(value) : "";
}

// While alive, the 32-bit ProgramFilesDir is stored unexpanded, as a damaged or
// hand-edited system may hold it: "%SystemDrive%\Program Files (x86)" as
// REG_EXPAND_SZ. The folder it names stays the same.
class UnexpandedProgramFiles32 {
 public:
  UnexpandedProgramFiles32() {
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0,
                      KEY_READ | KEY_SET_VALUE | KEY_WOW64_32KEY, &key_) != ERROR_SUCCESS)
      return;
    stored_ = ProgramFiles32();
    char drive[MAX_PATH] = "";
    GetEnvironmentVariableA("SystemDrive", drive, MAX_PATH);
    const std::string systemDrive = drive;
    if (stored_.size() < 4 || systemDrive.empty() ||
        _strnicmp(stored_.c_str(), systemDrive.c_str(), systemDrive.size()) != 0)
      return;
    const std::string unexpanded =
        "%SystemDrive%" + DelSlash(stored_).substr(systemDrive.size());
    ok_ = RegSetValueExA(key_, "ProgramFilesDir", 0, REG_EXPAND_SZ,
                         reinterpret_cast<const BYTE*>(unexpanded.c_str()),
                         static_cast<DWORD>(unexpanded.size() + 1)) == ERROR_SUCCESS;
  }
  ~UnexpandedProgramFiles32() {
    if (ok_) {
      const std::string value = DelSlash(stored_);
      RegSetValueExA(key_, "ProgramFilesDir", 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>(value.size() + 1));
    }
    if (key_) RegCloseKey(key_);
  }
  bool ok() const { return ok_; }

 private:
  HKEY key_ = nullptr;
  std::string stored_;
  bool ok_ = false;
};

// The shipped 32-bit programs use the registry's 32-bit view; this test is a
// 64-bit program and asks for that view by name.
std::string EntryKey() { return std::string(kUninstallKey) + "\\" + kTitle; }

bool ReadEntry32(std::map<std::string, std::string>& texts, std::map<std::string, DWORD>& numbers) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, EntryKey().c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key) !=
      ERROR_SUCCESS)
    return false;
  char name[256];
  BYTE data[2048];
  for (DWORD i = 0;; ++i) {
    DWORD nameSize = sizeof name, dataSize = sizeof data - 1, type = 0;
    if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
      break;
    if (type == REG_SZ)
      texts[name] = std::string(reinterpret_cast<char*>(data), dataSize ? dataSize - 1 : 0);
    if (type == REG_DWORD) numbers[name] = *reinterpret_cast<DWORD*>(data);
  }
  RegCloseKey(key);
  return true;
}

bool EntryIn(REGSAM view) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, EntryKey().c_str(), 0, KEY_READ | view, &key) !=
      ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// Runs a console program to its end and gives back what it printed.
std::string Printed(const std::string& commandLine) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return "";
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = si.hStdError = writeEnd;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi{};
  std::string command = commandLine, out;
  const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
  CloseHandle(writeEnd);
  if (started) {
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
      out.append(buffer, got);
    WaitForSingleObject(pi.hProcess, 60000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  CloseHandle(readEnd);
  return out;
}

// The modules of programs started since the trace's mark that came from one
// of folders, the programs themselves left out; and whether the trace holds the
// program named program at all (it must, or the check proves nothing).
std::vector<std::string> PlantedLoads(const e2e::LoadTrace& trace,
                                      const std::vector<std::string>& folders,
                                      const std::string& program, bool& programSeen) {
  std::vector<std::string> libraries;
  programSeen = false;
  for (const std::string& module : trace.LoadedSinceMark()) {
    const bool isProgram = module.size() > 4 && SameText(module.substr(module.size() - 4), ".exe");
    if (isProgram && module.size() > program.size() &&
        SameText(module.substr(module.size() - program.size() - 1), "\\" + program))
      programSeen = true;
    if (!isProgram) libraries.push_back(module);
  }
  return e2e::LoadedFrom(libraries, folders);
}

// Waits for a program (and the programs it started) to end, noting every
// window it showed meanwhile.
int WaitSilently(ExternalApp& app, std::vector<std::string>& seen, int timeoutMs) {
  for (int waited = 0; app.Running() && waited < timeoutMs; waited += 100) {
    for (const std::string& caption : app.WindowCaptions()) seen.push_back(caption);
    Sleep(100);
  }
  const int code = app.WaitExit(1000);
  app.WaitDescendantsExit(timeoutMs);
  return code;
}

// Where the product lands and what it touches, in the test prefix. Everything the
// life cycle may leave is removed before it starts and again when it ends, passed
// or failed; only names the product and this test make are removed, never a shell
// folder. The neighbours share the product's names as prefixes: a removal that
// matched names too loosely would take them too.
struct Places {
  std::string programFiles = ProgramFiles32();
  std::string programFiles64 = ExpandPathMacro("<pf>");  // this (64-bit) test's own
  // The install is per machine: its links are all users'.
  std::string programs = SpecialFolderPath("CommonPrograms");
  std::string desktop = SpecialFolderPath("CommonDesktopDir");
  std::string userGroup = AddSlash(SpecialFolderPath("Programs")) + kTitle;
  std::string userDesktopLink = AddSlash(SpecialFolderPath("DesktopDir")) + kTitle + ".lnk";
  std::string installFolder = programFiles + kTitle;
  std::string group = AddSlash(programs) + kTitle;
  std::string desktopLink = AddSlash(desktop) + kTitle + ".lnk";
  // Where the setup makes its unpack folder, and the name earlier setups
  // unpacked into, which any user may plant a folder at.
  std::string temp = SystemTempFolder();
  std::string plantedUnpack = temp + "\\TMP2486";
  std::string junk = "C:\\quorvel_life_" + std::to_string(GetCurrentProcessId());
  std::string downloads = junk + "\\Downloads";
  std::string neighbourFolder = programFiles + kTitle + " Extras";
  std::string neighbourGroup = AddSlash(programs) + kTitle + " Tools";
  std::string neighbourLink = AddSlash(desktop) + kTitle + " Notes.lnk";

  bool Known() const {
    return programFiles.size() > 3 && programFiles64.size() > 3 && !programs.empty() &&
           !desktop.empty() && !temp.empty();
  }
  void Clear() const {
    if (!Known()) return;
    testsupport::RemoveAll(installFolder);
    testsupport::RemoveAll(programFiles64 + kTitle);
    testsupport::RemoveAll(group);
    DeleteFileA(desktopLink.c_str());
    testsupport::RemoveAll(userGroup);
    DeleteFileA(userDesktopLink.c_str());
    testsupport::RemoveAll(neighbourFolder);
    testsupport::RemoveAll(neighbourGroup);
    DeleteFileA(neighbourLink.c_str());
    testsupport::RemoveAll(plantedUnpack);
    SetCurrentDirectoryA("C:\\");
    testsupport::RemoveAll(junk);
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, EntryKey().c_str(), KEY_WOW64_32KEY, 0);
  }
};

class LifeCycle : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(places.Known());
    places.Clear();
  }
  void TearDown() override {
    // The programs end before their files go.
    setup.reset();
    cleaner.reset();
    remover.reset();
    places.Clear();
    pending.RemoveCopies();
  }

  // The steps of the scenarios below, each a start or two of the shipped programs.
  void Prepare();
  void SilentInstall();
  void CleanWithTheInstalledCleaner();
  void SilentRemoval();
  void WindowedInstall();
  void RemovalThroughTheUninstaller();

  // What an install leaves: the files as stored, the five links, the entry in
  // Apps & Features (the 32-bit view, the shipped setup being a 32-bit program).
  void CheckInstalled(const std::map<std::string, StoredFile>& stored);
  // What a removal leaves: nothing of the product, everything around it.
  void CheckRemoved();

  Places places;
  PendingDeletes pending;
  std::unique_ptr<ExternalApp> setup, cleaner, remover;
  std::set<std::string> programFilesBefore, programFiles64Before, desktopBefore, programsBefore;
  // The setup's unpack folders before the scenario: an install leaves none.
  std::set<std::string> unpackBefore;
  std::set<std::string> UnpackFolders() const {
    std::set<std::string> found;
    for (const std::string& name : Names(places.temp))
      if (name.rfind("QuorvelSetup-", 0) == 0) found.insert(name);
    return found;
  }
  std::string downloaded;
  // The release, its cabinet and the files stored in it, and whether it is signed.
  std::string package, cabinet;
  std::map<std::string, StoredFile> stored;
  bool signedRelease = false;
  // The loader's trace of the silent runs (planted_libraries.h).
  e2e::LoadTrace trace;
};

void LifeCycle::CheckInstalled(const std::map<std::string, StoredFile>& stored) {
  const std::string app = AddSlash(places.installFolder);
  const std::set<std::string> expected = {"quorvl32.exe", "dlgkit.dll", "remover.exe",
                                          "quorvl.chm", "Readme.txt", "Quorvel.url"};
  EXPECT_EQ(Names(places.installFolder), expected) << Joined(Names(places.installFolder));
  if (places.programFiles64 != places.programFiles) {
    EXPECT_FALSE(Exists(places.programFiles64 + kTitle)) << "installed into the 64-bit folder";
  }
  EXPECT_TRUE(Exists(downloaded));
  EXPECT_EQ(Names(places.downloads), std::set<std::string>{"QuorvelSetup.exe"});
  uint64_t bytes = 0;
  for (const auto& [name, f] : stored) {
    SCOPED_TRACE(name);
    bytes += f.size;
    const std::string path = places.programFiles + name;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME written{}, want{};
    const DWORD size = GetFileSize(h, nullptr);
    GetFileTime(h, nullptr, nullptr, &written);
    CloseHandle(h);
    EXPECT_EQ(size, f.size);
    EXPECT_EQ(f.date, kStoredDate);
    EXPECT_EQ(f.time, kStoredTime);
    ASSERT_TRUE(DosDateTimeToFileTime(f.date, f.time, &want));
    EXPECT_EQ(CompareFileTime(&written, &want), 0);
  }
  // The programs as they were stored, signed when the release is; without their
  // signatures, the shipped programs themselves.
  packer::TempFile cabinetFile(reinterpret_cast<const uint8_t*>(cabinet.data()), cabinet.size());
  for (const char* name : {"quorvl32.exe", "dlgkit.dll", "remover.exe"}) {
    SCOPED_TRACE(name);
    const std::string installed = ReadFile(app + name);
    EXPECT_EQ(PeMachine(installed), IMAGE_FILE_MACHINE_I386);
    const packer::TempFile packed;
    ASSERT_TRUE(packer::ExtractStoredFile({cabinetFile.path(), 0, 0},
                                          WideFromAnsi(std::string("Quorvel\\") + name), packed));
    EXPECT_TRUE(installed == ReadFile(packed.path()));
    EXPECT_EQ(Signature(installed), signedRelease ? TSignature::Signed : TSignature::Unsigned);
    if (std::string(name) == "remover.exe") continue;  // shipped bare, stored packed
    std::vector<uint8_t> bytes(installed.begin(), installed.end());
    std::string shipped = ReadFile(HostPath(QUORVEL_SHIPPED_BIN_DIR) + "\\" + name);
    if (signedRelease) {
      // The signer rewrote the checksum; dropping the signature clears it.
      const TCertificateTable table = packer::DropSignature(bytes);
      shipped.replace(static_cast<size_t>(table.ChecksumAt), 4, 4, '\0');
    }
    EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == shipped);
  }
  EXPECT_EQ(ReadFile(app + "Quorvel.url"), std::string("[InternetShortcut]\r\nURL=") + kUrl);
  EXPECT_EQ(Names(places.group),
            (std::set<std::string>{"Quorvel.lnk", "Read Me.lnk", "UnInstall Quorvel.lnk",
                                   "Go to Quorvel.lnk"}))
      << Joined(Names(places.group));
  struct {
    std::string link, description, target, icon;
    uint32_t show;
  } const links[] = {
      {AddSlash(places.group) + "Quorvel.lnk", "Find and delete junk files", app + "quorvl32.exe",
       app + "quorvl32.exe", 1},
      {AddSlash(places.group) + "Read Me.lnk", "Read me first", app + "Readme.txt",
       app + "quorvl32.exe", 1},
      {AddSlash(places.group) + "UnInstall Quorvel.lnk", "Remove Quorvel", app + "remover.exe",
       app + "remover.exe", 4},
      {AddSlash(places.group) + "Go to Quorvel.lnk", "Go to the Internet for Quorvel",
       app + "Quorvel.url", "", 4},
      {places.desktopLink, "Find and delete junk files", app + "quorvl32.exe",
       app + "quorvl32.exe", 1},
  };
  for (const auto& l : links) {
    SCOPED_TRACE(l.link);
    const LinkInfo got = ReadLink(l.link);
    ASSERT_TRUE(got.Loaded);
    EXPECT_TRUE(SameText(got.Target, l.target)) << got.Target;
    EXPECT_EQ(got.Description, l.description);
    EXPECT_EQ(got.Arguments, "");
    EXPECT_TRUE(SameText(got.WorkingFolder, places.installFolder)) << got.WorkingFolder;
    EXPECT_TRUE(SameText(got.IconFile, l.icon)) << got.IconFile;
    EXPECT_EQ(got.HeaderIconIndex, 0u);
    EXPECT_EQ(got.HeaderShowCommand, l.show);
    EXPECT_EQ(got.HeaderHotKey, 0u);
  }
  EXPECT_EQ(UnpackFolders(), unpackBefore) << Joined(UnpackFolders());
  // None of the links is the installing user's own.
  EXPECT_FALSE(Exists(places.userGroup));
  EXPECT_FALSE(Exists(places.userDesktopLink));

  // Apps & Features: the 32-bit view, as the platform puts a 32-bit program's entry.
  std::map<std::string, std::string> texts;
  std::map<std::string, DWORD> numbers;
  ASSERT_TRUE(ReadEntry32(texts, numbers));
  EXPECT_FALSE(EntryIn(KEY_WOW64_64KEY));
  SYSTEMTIME today{};
  GetLocalTime(&today);
  char date[16];
  snprintf(date, sizeof date, "%04u%02u%02u", today.wYear, today.wMonth, today.wDay);
  const std::string remover = "\"" + app + "remover.exe\"";
  const std::map<std::string, std::string> wantTexts = {
      {"DisplayName", "Quorvel"},
      {"UninstallString", remover},
      {"QuietUninstallString", remover + " /S"},
      {"DisplayIcon", app + "quorvl32.exe"},
      {"Publisher", "The Quorvel Project"},
      {"URLInfoAbout", kUrl},
      {"InstallLocation", places.installFolder},
      {"InstallDate", date},
      {"DisplayVersion", "1.2.0.14"},
  };
  for (const auto& [name, value] : wantTexts) {
    EXPECT_TRUE(SameText(texts[name], value)) << name << ": " << texts[name];
  }
  EXPECT_EQ(numbers["EstimatedSize"], DWORD((bytes + 1023) / 1024));
  EXPECT_EQ(numbers["NoModify"], 1u);
  EXPECT_EQ(numbers["NoRepair"], 1u);
  // Listed by Wine's own Add/Remove Programs, by its key and its name.
  const std::string list = Printed("uninstaller.exe --list");
  EXPECT_NE(list.find("Quorvel|||Quorvel\r\n"), std::string::npos) << list;
}

void LifeCycle::CheckRemoved() {
  EXPECT_FALSE(Exists(places.group));
  EXPECT_FALSE(Exists(places.desktopLink));
  // The removal ran from a copy: the program's own file and folder went too.
  EXPECT_FALSE(Exists(places.installFolder)) << Joined(Names(places.installFolder));
  EXPECT_FALSE(EntryIn(KEY_WOW64_32KEY));
  EXPECT_EQ(Printed("uninstaller.exe --list").find("Quorvel|||"), std::string::npos);
  // Nothing else: the folders around the product as they were, neighbours and all.
  EXPECT_EQ(Names(places.programFiles), programFilesBefore) << Joined(Names(places.programFiles));
  EXPECT_EQ(Names(places.programFiles64), programFiles64Before);
  EXPECT_EQ(Names(places.desktop), desktopBefore) << Joined(Names(places.desktop));
  EXPECT_EQ(Names(places.programs), programsBefore) << Joined(Names(places.programs));
  EXPECT_EQ(ReadFile(places.neighbourFolder + "\\keep.txt"), "keep");
  EXPECT_EQ(ReadFile(places.neighbourGroup + "\\keep.txt"), "keep");
  EXPECT_EQ(ReadFile(places.neighbourLink), "keep");
  EXPECT_TRUE(Exists(downloaded));
  // Left to the next start of Windows: only the copies the removals ran from,
  // never anything of the application folder.
  for (const std::string& path : pending.Added()) {
    EXPECT_TRUE(PendingDeletes::IsCopy(path)) << path;
    EXPECT_NE(path.rfind(places.installFolder, 0), 0u) << path;
  }
}

// What every scenario starts from: the release in a downloads folder, and
// neighbours that must outlive the removals.
void LifeCycle::Prepare() {
  package = ReadFile(PackagePath());
  ASSERT_EQ(PeMachine(package), IMAGE_FILE_MACHINE_I386) << "the release is a 32-bit program";
  signedRelease = Signature(package) == TSignature::Signed;
  cabinet = Cabinet(package);
  stored = CabinetFiles(cabinet);
  const std::set<std::string> product = {"Quorvel\\quorvl32.exe", "Quorvel\\dlgkit.dll",
                                         "Quorvel\\quorvl.chm", "Quorvel\\remover.exe",
                                         "Quorvel\\Readme.txt"};
  {
    std::set<std::string> names;
    for (const auto& [name, f] : stored) names.insert(name);
    ASSERT_EQ(names, product);
  }
  testsupport::MakeFolder(places.neighbourFolder);
  testsupport::WriteFile(places.neighbourFolder + "\\keep.txt", "keep");
  testsupport::MakeFolder(places.neighbourGroup);
  testsupport::WriteFile(places.neighbourGroup + "\\keep.txt", "keep");
  testsupport::WriteFile(places.neighbourLink, "keep");
  programFilesBefore = Names(places.programFiles);
  programFiles64Before = Names(places.programFiles64);
  desktopBefore = Names(places.desktop);
  programsBefore = Names(places.programs);
  unpackBefore = UnpackFolders();
  testsupport::MakeFolder(places.junk);
  testsupport::WriteFile(places.junk + "\\keep.txt", "keep");
  testsupport::MakeFolder(places.downloads);
  downloaded = places.downloads + "\\QuorvelSetup.exe";
  testsupport::WriteFile(downloaded, package);
}

// Installs silently, as an administrator deploys the downloaded release: /S and
// a log, no window at all, exit code 0.
void LifeCycle::SilentInstall() {
  const std::string log = places.junk + "\\deploy.log";
  //    Copies of the libraries it and the system load lie beside the download,
  //    and the search is Windows' own: none of them may be loaded.
  ASSERT_TRUE(trace.Available()) << "QUORVEL_LOADDLL_TRACE names no trace file";
  ASSERT_GT(e2e::PlantLibraries(places.downloads), 0);
  //    A folder planted at the name earlier setups unpacked into, its file held
  //    open so that nobody can delete it: the install neither needs nor touches it.
  testsupport::MakeFolder(places.plantedUnpack);
  testsupport::WriteFile(places.plantedUnpack + "\\setup.inf", "planted");
  HANDLE held = CreateFileA((places.plantedUnpack + "\\setup.inf").c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  trace.Mark();
  setup = std::make_unique<ExternalApp>();
  {
    e2e::TracedStarts traced;
    ASSERT_TRUE(setup->StartWith(downloaded, "/S \"/LOG=" + log + "\"", places.downloads));
  }
  std::vector<std::string> seen;
  EXPECT_EQ(WaitSilently(*setup, seen, kStartMs), 0);
  CloseHandle(held);
  EXPECT_EQ(Names(places.plantedUnpack), std::set<std::string>{"setup.inf"});
  EXPECT_EQ(ReadFile(places.plantedUnpack + "\\setup.inf"), "planted");
  EXPECT_TRUE(seen.empty()) << "a window of the silent install: " << seen.front();
  {
    bool traced = false;
    const auto planted = PlantedLoads(trace, {places.downloads}, "QuorvelSetup.exe", traced);
    EXPECT_TRUE(traced) << "the trace in " << trace.Path() << " does not show the setup";
    EXPECT_TRUE(planted.empty()) << "loaded from beside the download: " << planted.front();
  }
  e2e::RemovePlanted(places.downloads);
  EXPECT_EQ(ReadFile(log).substr(ReadFile(log).size() - 7), "Done.\r\n") << ReadFile(log);
  CheckInstalled(stored);
}

// Cleans a folder of junk with the installed cleaner, started as its link starts it.
void LifeCycle::CleanWithTheInstalledCleaner() {
  const std::string app = AddSlash(places.installFolder);
  const LinkInfo start = ReadLink(AddSlash(places.group) + "Quorvel.lnk");
  const std::string name = places.junk.substr(3);
  testsupport::MakeFolder(places.junk + "\\marker_sub");
  testsupport::WriteFile(places.junk + "\\one.tmp", "t");
  testsupport::WriteFile(places.junk + "\\marker_sub\\two.old", std::string(3000, 'o'));
  cleaner = std::make_unique<ExternalApp>();
  ASSERT_TRUE(cleaner->Start(start.Target, start.WorkingFolder));
  HWND wizard = cleaner->WaitWindow("Quorvel", kStartMs);
  ASSERT_NE(wizard, nullptr);
  // The folder tree opens at the root of the drive the cleaner started on.
  HWND list = ChildOfClass(wizard, "ListBox");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(WaitFor([&] { return RowIndex(list, name) >= 0; }, 60000));
  e2e::OpenRow(list, RowIndex(list, name));
  ASSERT_TRUE(WaitFor([&] { return RowIndex(list, "marker_sub") >= 0; }, 60000));
  for (const char* option : {"Temporary files [secure]", "Old unneeded files [secure]"}) {
    HWND box = ChildOfClass(wizard, "Button", option);
    ASSERT_NE(box, nullptr) << option;
    PostButton(box);
    ASSERT_TRUE(
        WaitFor([&] { return SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }, 30000))
        << option;
  }
  HWND clean = e2e::Control(wizard, "Button", "Clean >");
  HWND status = e2e::Control(wizard, "Static", "Welcome to Quorvel!");
  ASSERT_TRUE(PostButton(wizard, "Continue >"));
  ASSERT_NE(clean, nullptr);
  ASSERT_NE(status, nullptr);
  ASSERT_TRUE(WaitFor([&] { return WindowText(status) == "Idle" && IsWindowEnabled(clean); },
                      120000))
      << WindowText(status);
  PostButton(clean);
  ASSERT_TRUE(
      WaitFor([&] { return WindowText(status) == "Quorvel has finished its job!"; }, 120000))
      << WindowText(status);
  EXPECT_FALSE(Exists(places.junk + "\\one.tmp"));
  EXPECT_FALSE(Exists(places.junk + "\\marker_sub\\two.old"));
  EXPECT_TRUE(Exists(places.junk + "\\keep.txt"));
  ASSERT_TRUE(PostButton(wizard, "Save report"));
  HWND saved = cleaner->WaitWindow("Information", 60000);
  ASSERT_NE(saved, nullptr);
  const std::string report = app + "Disc Report.txt";
  EXPECT_NE(WaitChild(saved, "Report was successfully saved as \"" + report + "\".", 30000),
            nullptr);
  PostButton(saved, "Ok");
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(saved); }, 60000));
  const std::string text = ReadFile(report);
  EXPECT_NE(text.find("Total files found: 2\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Files removed from hard disc: 2\r\n"), std::string::npos) << text;
  ASSERT_TRUE(PostButton(wizard, "Close"));
  EXPECT_NE(cleaner->WaitExit(kStartMs), -1);
}

// Removes silently with the entry's QuietUninstallString, as a package manager
// does: no window, exit code 0, nothing of the product left.
void LifeCycle::SilentRemoval() {
  std::map<std::string, std::string> texts;
  std::map<std::string, DWORD> numbers;
  ASSERT_TRUE(ReadEntry32(texts, numbers));
  //    Libraries are planted beside the installed remover.exe, and into the
  //    folder of the copy it runs from the moment that folder appears.
  ASSERT_TRUE(trace.Available()) << "QUORVEL_LOADDLL_TRACE names no trace file";
  ASSERT_GT(e2e::PlantLibraries(places.installFolder), 0);
  trace.Mark();
  remover = std::make_unique<ExternalApp>();
  e2e::FolderWatcher watcher(AddSlash(WindowsPath()) + "Temp\\QuorvelRemoval-");
  {
    e2e::TracedStarts traced;
    ASSERT_TRUE(remover->StartCommand(texts["QuietUninstallString"], places.junk));
  }
  std::vector<std::string> seen;
  EXPECT_EQ(WaitSilently(*remover, seen, kStartMs), 0);
  EXPECT_TRUE(seen.empty()) << "a window of the silent removal: " << seen.front();
  watcher.Stop();
  {
    std::vector<std::string> folders(watcher.Planted().begin(), watcher.Planted().end());
    EXPECT_EQ(folders.size(), 1u) << "no copy's folder was planted into";
    folders.push_back(places.installFolder);
    bool traced = false;
    const auto planted = PlantedLoads(trace, folders, "remover.exe", traced);
    EXPECT_TRUE(traced) << "the trace in " << trace.Path() << " does not show the removal";
    EXPECT_TRUE(planted.empty()) << "loaded from a planted folder: " << planted.front();
    for (const std::string& folder : watcher.Planted()) e2e::RemovePlanted(folder);
  }
  CheckRemoved();
  EXPECT_TRUE(Exists(places.junk + "\\keep.txt"));
}

// Installs as a user does: started from the downloads folder, Install, Finish.
// No folder is asked for: the product goes where its removal program looks for
// it, whatever folder the setup started in.
void LifeCycle::WindowedInstall() {
  setup = std::make_unique<ExternalApp>();
  ASSERT_TRUE(setup->Start(downloaded, places.downloads));
  HWND main = setup->WaitWindow("Quorvel Setup", kStartMs);
  ASSERT_NE(main, nullptr) << "setup windows: " << setup->WindowCaptions().size();
  EXPECT_NE(WaitChild(main, "Publisher: The Quorvel Project"), nullptr);
  ASSERT_TRUE(PostButton(main, "Install"));
  bool askedForFolder = false;
  HWND finish = nullptr;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const auto& caption : setup->WindowCaptions())
          if (caption == "Select Path...") askedForFolder = true;
        finish = testsupport::FindChild(main, "Finish");
        return finish != nullptr || askedForFolder;
      },
      kStartMs));
  ASSERT_FALSE(askedForFolder) << "the setup asked for a folder";
  ASSERT_NE(finish, nullptr);
  EXPECT_NE(WaitChild(main, "Done."), nullptr);
  PostButton(finish);
  EXPECT_EQ(setup->WaitExit(kStartMs), 0);
  CheckInstalled(stored);
}

// Removes through Wine's Add/Remove Programs: it starts the entry's
// UninstallString and waits for it, the removal window appears; UnInstall,
// Finish. (Wine's uninstaller lists only keys with an UninstallString and leaves
// deleting the key to the program it starts.)
void LifeCycle::RemovalThroughTheUninstaller() {
  remover = std::make_unique<ExternalApp>();
  ASSERT_TRUE(remover->StartCommand(std::string("uninstaller.exe --remove ") + kTitle));
  HWND window = remover->WaitWindow("Quorvel UnInstall", 2 * kStartMs);
  ASSERT_NE(window, nullptr);
  EXPECT_NE(WaitChild(window, "Publisher: The Quorvel Project"), nullptr);
  ASSERT_TRUE(PostButton(window, "UnInstall"));
  HWND done = WaitChild(window, "Finish", kStartMs);
  ASSERT_NE(done, nullptr);
  PostButton(done);
  EXPECT_NE(remover->WaitExit(kStartMs), -1);
  ASSERT_TRUE(remover->WaitDescendantsExit(kStartMs));
  CheckRemoved();
  EXPECT_TRUE(Exists(places.junk + "\\keep.txt"));
}

// The two scenarios share no state: each starts from a prefix without the
// product, so ctest can run them side by side in two prefixes.
TEST_F(LifeCycle, SilentInstallCleanAndSilentRemoval) {
  ASSERT_NO_FATAL_FAILURE(Prepare());
  ASSERT_NO_FATAL_FAILURE(SilentInstall());
  ASSERT_NO_FATAL_FAILURE(CleanWithTheInstalledCleaner());
  ASSERT_NO_FATAL_FAILURE(SilentRemoval());
  EXPECT_EQ(pending.Added().size(), 2u);  // the copy the removal ran from, and its folder
}

// Its prefix is its own, so the 32-bit Program Files may be stored unexpanded
// here: the release still installs into that folder and removes from it.
TEST_F(LifeCycle, WindowedInstallAndRemovalThroughTheUninstaller) {
  UnexpandedProgramFiles32 unexpanded;
  ASSERT_TRUE(unexpanded.ok());
  ASSERT_NO_FATAL_FAILURE(Prepare());
  ASSERT_NO_FATAL_FAILURE(WindowedInstall());
  ASSERT_NO_FATAL_FAILURE(RemovalThroughTheUninstaller());
  EXPECT_EQ(pending.Added().size(), 2u);  // the copy the removal ran from, and its folder
}

}  // namespace
