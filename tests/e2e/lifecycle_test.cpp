// The Quorvel release's whole life as a user lives it: the shipped package (the
// 32-bit programs) started from a downloads folder, installed, its cleaner used
// to clean a folder, and the product removed again. Every program is started as
// its own process and driven from outside by window captions and button texts;
// what each step leaves on disk is checked afterwards. Where 32-bit Wine is
// emulated, each start of a shipped program takes most of a minute. The release
// may be the signed one (QUORVEL_PACKAGE): its programs are then installed as
// they were signed, and its signed remover.exe runs the removal (whether the
// signatures verify is checked on the host by signed_release_test).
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
#include "ITools.h"
#include "drive_helpers.h"
#include "package_check.h"
#include "support/external_app.h"
#include "support/gui.h"
#include "support/shell_link.h"
#include "support/temp_dir.h"

namespace {

using testsupport::LinkInfo;
using testsupport::ReadLink;

using testsupport::Exists;
using testsupport::ExternalApp;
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

// Where the product lands and what it touches, in the test prefix. Everything the
// life cycle may leave is removed before it starts and again when it ends, passed
// or failed; only names the product and this test make are removed, never a shell
// folder. The neighbours share the product's names as prefixes: a removal that
// matched names too loosely would take them too.
struct Places {
  std::string programFiles = ProgramFiles32();
  std::string programFiles64 = ExpandPathMacro("<pf>");  // this (64-bit) test's own
  std::string programs = SpecialFolderPath("Programs");
  std::string desktop = SpecialFolderPath("Desktop");
  std::string installFolder = programFiles + kTitle;
  std::string group = AddSlash(programs) + kTitle;
  std::string desktopLink = AddSlash(desktop) + kTitle + ".lnk";
  std::string unpack = AddSlash(WindowsPath()) + "Temp\\TMP2486";
  std::string junk = "C:\\quorvel_life_" + std::to_string(GetCurrentProcessId());
  std::string downloads = junk + "\\Downloads";
  std::string neighbourFolder = programFiles + kTitle + " Extras";
  std::string neighbourGroup = AddSlash(programs) + kTitle + " Tools";
  std::string neighbourLink = AddSlash(desktop) + kTitle + " Notes.lnk";

  bool Known() const {
    return programFiles.size() > 3 && programFiles64.size() > 3 && !programs.empty() &&
           !desktop.empty();
  }
  void Clear() const {
    if (!Known()) return;
    testsupport::RemoveAll(installFolder);
    testsupport::RemoveAll(programFiles64 + kTitle);
    testsupport::RemoveAll(group);
    DeleteFileA(desktopLink.c_str());
    testsupport::RemoveAll(neighbourFolder);
    testsupport::RemoveAll(neighbourGroup);
    DeleteFileA(neighbourLink.c_str());
    testsupport::RemoveAll(unpack);
    SetCurrentDirectoryA("C:\\");
    testsupport::RemoveAll(junk);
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
  }
  Places places;
  std::unique_ptr<ExternalApp> setup, cleaner, remover;
};

TEST_F(LifeCycle, ShippedReleaseInstallsCleansAndRemoves) {
  const std::string package = ReadFile(PackagePath());
  ASSERT_EQ(PeMachine(package), IMAGE_FILE_MACHINE_I386) << "the release is a 32-bit program";
  const bool signedRelease = Signature(package) == TSignature::Signed;
  const std::string cabinet = Cabinet(package);
  const auto stored = CabinetFiles(cabinet);
  const std::set<std::string> product = {"Quorvel\\quorvl32.exe", "Quorvel\\dlgkit.dll",
                                         "Quorvel\\remover.exe", "Quorvel\\Readme.txt"};
  {
    std::set<std::string> names;
    for (const auto& [name, f] : stored) names.insert(name);
    ASSERT_EQ(names, product);
  }
  // Neighbours that must outlive the removal.
  testsupport::MakeFolder(places.neighbourFolder);
  testsupport::WriteFile(places.neighbourFolder + "\\keep.txt", "keep");
  testsupport::MakeFolder(places.neighbourGroup);
  testsupport::WriteFile(places.neighbourGroup + "\\keep.txt", "keep");
  testsupport::WriteFile(places.neighbourLink, "keep");
  const auto programFilesBefore = Names(places.programFiles);
  const auto programFiles64Before = Names(places.programFiles64);
  const auto desktopBefore = Names(places.desktop);
  const auto programsBefore = Names(places.programs);

  // 1. Install, as a user does with a downloaded release: started from the
  //    downloads folder, Install, Finish. No folder is asked for: the product goes
  //    where its removal program looks for it, whatever folder the setup started in.
  testsupport::MakeFolder(places.junk);
  testsupport::MakeFolder(places.downloads);
  const std::string downloaded = places.downloads + "\\QuorvelSetup.exe";
  testsupport::WriteFile(downloaded, package);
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

  const std::string app = AddSlash(places.installFolder);
  const std::set<std::string> expected = {"quorvl32.exe", "dlgkit.dll", "remover.exe",
                                          "Readme.txt", "Quorvel.url"};
  EXPECT_EQ(Names(places.installFolder), expected) << Joined(Names(places.installFolder));
  if (places.programFiles64 != places.programFiles) {
    EXPECT_FALSE(Exists(places.programFiles64 + kTitle)) << "installed into the 64-bit folder";
  }
  EXPECT_TRUE(Exists(downloaded));
  EXPECT_EQ(Names(places.downloads), std::set<std::string>{"QuorvelSetup.exe"});
  for (const auto& [name, f] : stored) {
    SCOPED_TRACE(name);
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
    std::vector<uint8_t> packed;
    ASSERT_TRUE(packer::ExtractStoredFile(cabinetFile.path(), std::string("Quorvel\\") + name,
                                          packed));
    EXPECT_TRUE(installed == std::string(packed.begin(), packed.end()));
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
  EXPECT_FALSE(Exists(places.unpack));

  // 2. Clean a folder of junk with the installed cleaner, started as its link starts it.
  const LinkInfo start = ReadLink(AddSlash(places.group) + "Quorvel.lnk");
  const std::string name = places.junk.substr(3);
  testsupport::MakeFolder(places.junk + "\\marker_sub");
  testsupport::WriteFile(places.junk + "\\one.tmp", "t");
  testsupport::WriteFile(places.junk + "\\marker_sub\\two.old", std::string(3000, 'o'));
  testsupport::WriteFile(places.junk + "\\keep.txt", "keep");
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

  // 3. Remove: the target of the removal link in the group, UnInstall, Finish.
  const LinkInfo removal = ReadLink(AddSlash(places.group) + "UnInstall Quorvel.lnk");
  remover = std::make_unique<ExternalApp>();
  ASSERT_TRUE(remover->Start(removal.Target, removal.WorkingFolder));
  HWND window = remover->WaitWindow("Quorvel UnInstall", kStartMs);
  ASSERT_NE(window, nullptr);
  EXPECT_NE(WaitChild(window, "Publisher: The Quorvel Project"), nullptr);
  ASSERT_TRUE(PostButton(window, "UnInstall"));
  HWND done = WaitChild(window, "Finish", kStartMs);
  ASSERT_NE(done, nullptr);
  PostButton(done);
  EXPECT_NE(remover->WaitExit(kStartMs), -1);

  EXPECT_FALSE(Exists(places.group));
  EXPECT_FALSE(Exists(places.desktopLink));
  // A running program's file may stay behind where the platform refuses to delete it.
  const auto left = Names(places.installFolder);
  EXPECT_TRUE(left.empty() || left == std::set<std::string>{"remover.exe"}) << Joined(left);
  auto programFilesAfter = Names(places.programFiles);
  if (Exists(places.installFolder) && !left.empty()) programFilesAfter.erase(kTitle);
  // Nothing else: the folders around the product as they were, neighbours and all.
  EXPECT_EQ(programFilesAfter, programFilesBefore) << Joined(programFilesAfter);
  EXPECT_EQ(Names(places.programFiles64), programFiles64Before);
  EXPECT_EQ(Names(places.desktop), desktopBefore) << Joined(Names(places.desktop));
  EXPECT_EQ(Names(places.programs), programsBefore) << Joined(Names(places.programs));
  EXPECT_EQ(ReadFile(places.neighbourFolder + "\\keep.txt"), "keep");
  EXPECT_EQ(ReadFile(places.neighbourGroup + "\\keep.txt"), "keep");
  EXPECT_EQ(ReadFile(places.neighbourLink), "keep");
  EXPECT_TRUE(Exists(places.junk + "\\keep.txt"));
  EXPECT_TRUE(Exists(downloaded));
}

}  // namespace
