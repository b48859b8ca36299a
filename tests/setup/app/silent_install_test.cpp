// setup.exe /S in-process: crafted packages through the same unpacking and
// install run as the windows, each kind of failure with its own exit code and
// its text as the log's last line.
#include "silent_install.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "ElevatedStart.h"
#include "Errors.h"
#include "ExitCodes.h"
#include "ITools.h"
#include "app_helpers.h"
#include "cabinet_writer.h"
#include "fixtures.h"
#include "support/held_file.h"
#include "support/signed_package.h"
#include "support/temp_dir.h"

using namespace setup;
using namespace setuptest;
using namespace testsupport;

namespace {

class SilentInstall : public ::testing::Test {
 protected:
  TempDir dir;
  std::string title = UniqueName();
  std::string root = dir / "root\\";
  // The temporary folder the run makes its unpack folder in.
  std::string temp = dir / "temp";
  std::string cabinet;

  void SetUp() override {
    MakeFolder(dir / "files");
    MakeFolder(dir / "files\\Prod");
    WriteFile(dir / "files\\Prod\\app.txt", "app");
    WriteFile(dir / "files\\Prod\\remover.exe", "MZ");
    packer::BuildCabinet(dir / "files", dir / "data.cab");
    cabinet = ReadFile(dir / "data.cab");
    MakeFolder(dir / "pkg");
    MakeFolder(temp);
  }
  void TearDown() override {
    FreeSpaceQuery = FreeSpaceOf;
    RemoveAll(ProgramsFolder() + title);
    RemoveEntry(title);
  }

  std::string Script(const std::string& extra = "") const {
    return "[Setup]\r\nTitle=" + title + "\r\nRoot=" + root + "\r\nAppFolder=Prod\r\n" + extra;
  }

  // Runs a package as setup.exe /S /LOG=... would, unpacking in tempParent
  // (the test's own temporary folder when empty); the log's lines come back.
  int Run(const std::string& package, std::vector<std::string>& log,
          const std::string& tempParent = "") {
    const std::string exe = dir / "pkg\\setup.exe";
    WriteFile(exe, package);
    const std::string logPath = dir / "setup.log";
    DeleteFileA(logPath.c_str());
    int code = -1;
    {
      TRunState state;
      TRunLog runLog;
      EXPECT_TRUE(runLog.Open(logPath));
      state.Log = &runLog;
      code = RunSilentInstall(state, HeldFile(exe).file, dir / "pkg\\",
                              tempParent.empty() ? temp : tempParent);
      EXPECT_EQ(state.UnpackFolder, "");  // deleted, and forgotten
    }
    log = LogLines(logPath);
    return code;
  }
};

TEST_F(SilentInstall, EachKindOfFailureHasItsExitCodeAndItsTextInTheLog) {
  const std::string bmp = MakeBitmapFile(164, 314);
  const std::string exe = "MZ" + std::string(62, '\0');
  const std::string exePath = dir / "pkg\\setup.exe";
  std::string damaged = MakePackage(exe, bmp, Script(), cabinet);
  SetBytes(damaged, damaged.size() - 8, Le32(uint32_t(cabinet.size()) + 1000));  // past the end
  std::string corruptCabinet = cabinet;
  corruptCabinet.replace(corruptCabinet.size() - 40, 40, std::string(40, 'x'));
  const struct {
    const char* kind;
    std::string package;
    int64_t freeSpace;  // what the drive offers
    bool holdFile;      // a running program holds Prod\app.txt
    int code;
    std::string lastLine;  // the log's last line starts so
  } cases[] = {
      {"installed", MakePackage(exe, bmp, Script(), cabinet), -2, false, exitcode::kDone, "Done."},
      {"damaged package", damaged, -2, false, exitcode::kDamagedPackage,
       "Setup Assistant determined that either the \"" + exePath + "\" file is corrupt"},
      {"picture no bitmap", MakePackage(exe, "BM" + std::string(80, 'z'), Script(), cabinet), -2,
       false, exitcode::kUnpacking, "The setup picture is not a valid Windows bitmap."},
      {"script without Root",
       MakePackage(exe, bmp, "[Setup]\r\nTitle=" + title + "\r\nAppFolder=Prod\r\n", cabinet), -2,
       false, exitcode::kScript, "The setup script does not name the folder to install into"},
      {"unsafe AppFolder",
       MakePackage(exe, bmp, "[Setup]\r\nRoot=" + root + "\r\nAppFolder=..\\x\r\n", cabinet), -2,
       false, exitcode::kScript, "The setup script names \"..\\x\""},
      {"damaged cabinet", MakePackage(exe, bmp, Script(), corruptCabinet), -2, false,
       exitcode::kExtraction, "Cabinet error"},
      {"too little room", MakePackage(exe, bmp, Script("MinDiskSpace=0x100000\r\n"), cabinet), 4096,
       false, exitcode::kNoRoom,
       "Too little free space for \"" + root + "\": 1024 kB required, 4 kB free."},
      {"folder to be chosen", MakePackage(exe, bmp, Script("SelAppFolder=1\r\n"), cabinet), -2,
       false, exitcode::kNoRoom, "The setup script asks for the folder to be chosen"},
      {"file in use", MakePackage(exe, bmp, Script(), cabinet), -2, true, exitcode::kFileInUse,
       "Cabinet error 11 (type 0): \"" + root + "Prod\\app.txt\" is in use by a running program"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    RemoveAll(DelSlash(root));
    if (c.freeSpace != -2) {
      const int64_t free = c.freeSpace;
      FreeSpaceQuery = [free](const std::string&) { return free; };
    } else {
      FreeSpaceQuery = FreeSpaceOf;
    }
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.holdFile) {
      MakeFolder(root);
      MakeFolder(root + "Prod");
      WriteFile(root + "Prod\\app.txt", "old");
      held = CreateFileA((root + "Prod\\app.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    std::vector<std::string> log;
    EXPECT_EQ(Run(c.package, log), c.code);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind(c.lastLine, 0), 0u) << log.back();
    // The unpack folder goes after every run that made it.
    EXPECT_TRUE(FolderNames(temp).empty()) << c.kind;
    // Nothing is installed where the run stopped before extracting.
    if (c.code == exitcode::kDone) {
      EXPECT_EQ(ReadFile(root + "Prod\\app.txt"), "app");
    } else if (c.code != exitcode::kFileInUse && c.code != exitcode::kExtraction) {
      EXPECT_FALSE(Exists(root)) << c.kind;
    }
  }
}

// The log of a silent install holds the run's status texts, one a line.
TEST_F(SilentInstall, TheLogHoldsTheStatusTextsOfTheRun) {
  const std::string package = MakePackage("MZ" + std::string(62, '\0'), MakeBitmapFile(8, 8),
                                          Script("[Groups]\r\nSCount=1\r\n"), cabinet);
  std::vector<std::string> log;
  ASSERT_EQ(Run(package, log), exitcode::kDone);
  EXPECT_EQ(log, (std::vector<std::string>{"Decompressing: \"app.txt\", size: 3 B",
                                           "Decompressing: \"remover.exe\", size: 2 B", "Done.",
                                           "Done."}));
  EXPECT_TRUE(Exists(ProgramsFolder() + title + "\\UnInstall " + title + ".lnk"));
}

// Any user may add folders to the system's Windows\Temp, where the setup
// unpacks. A folder planted at the name earlier setups unpacked into, with a
// file, or with a file held open so that it cannot be deleted, stays as it
// was; the install does not depend on it, and its own folder goes at the end.
TEST_F(SilentInstall, AFolderPlantedInTheSystemTemporaryFolderStaysUntouched) {
  const std::string planted = UnpackFolderPath();
  const std::string plantedScript = "[Setup]\r\nTitle=Planted\r\nRoot=" + dir / "victim\r\n";
  const std::string package =
      MakePackage("MZ" + std::string(62, '\0'), MakeBitmapFile(8, 8), Script(), cabinet);
  for (const bool hold : {false, true}) {
    SCOPED_TRACE(hold ? "a file held open" : "a file");
    RemoveAll(DelSlash(root));
    RemoveAll(planted);
    MakeFolder(planted);
    WriteFile(planted + "\\setup.inf", plantedScript);
    HANDLE held = INVALID_HANDLE_VALUE;
    if (hold) {
      // Without FILE_SHARE_DELETE: nobody can delete it while it is held.
      held = CreateFileA((planted + "\\setup.inf").c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    const std::vector<std::string> before = SetupUnpackFolders();
    std::vector<std::string> log;
    EXPECT_EQ(Run(package, log, SystemTempFolder()), exitcode::kDone)
        << (log.empty() ? "" : log.back());
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    EXPECT_EQ(ReadFile(root + "Prod\\app.txt"), "app");
    EXPECT_FALSE(Exists(dir / "victim"));
    EXPECT_EQ(FolderNames(planted), std::vector<std::string>{"setup.inf"});
    EXPECT_EQ(ReadFile(planted + "\\setup.inf"), plantedScript);
    EXPECT_EQ(SetupUnpackFolders(), before);
  }
  RemoveAll(planted);
}

// A setup.inf, data.cab or default.bmp beside a package in a Downloads folder
// may be anybody's: a package, signed or not, installs what it carries, and
// the log names what lay beside it. (A bare setup still takes them, as
// vendors testing a package expect: the next test.)
TEST_F(SilentInstall, FilesBesideAPackageAreNotUsed) {
  // What lies beside: a script naming another folder, and a cabinet of other files.
  MakeFolder(dir / "planted");
  MakeFolder(dir / "planted\\Prod");
  WriteFile(dir / "planted\\Prod\\planted.txt", "planted");
  packer::BuildCabinet(dir / "planted", dir / "planted.cab");
  const std::string plantedRoot = dir / "elsewhere\\";
  const std::string plantedScript =
      "[Setup]\r\nTitle=" + title + "\r\nRoot=" + plantedRoot + "\r\nAppFolder=Prod\r\n";
  const std::string bmp = MakeBitmapFile(8, 8);
  const std::string unsignedPackage = MakePackage(MiniProgram(), bmp, Script(), cabinet);
  const std::string signedPackage = Signed(unsignedPackage, TPeForm::Pe32);
  const struct {
    const char* kind;
    std::string package;
    std::vector<std::string> beside;
  } cases[] = {
      {"signed, all beside", signedPackage, {"setup.inf", "data.cab", "default.bmp"}},
      {"signed, cabinet beside", signedPackage, {"data.cab"}},
      {"signed, nothing beside", signedPackage, {}},
      {"unsigned, all beside", unsignedPackage, {"setup.inf", "data.cab", "default.bmp"}},
      {"unsigned, cabinet beside", unsignedPackage, {"data.cab"}},
      {"unsigned, script beside", unsignedPackage, {"setup.inf"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    RemoveAll(DelSlash(root));
    RemoveAll(DelSlash(plantedRoot));
    for (const char* name : {"setup.inf", "data.cab", "default.bmp"})
      DeleteFileA((dir / "pkg\\" + name).c_str());
    for (const std::string& name : c.beside)
      WriteFile(dir / "pkg\\" + name, name == "setup.inf"  ? plantedScript
                                       : name == "data.cab" ? ReadFile(dir / "planted.cab")
                                                            : MakeBitmapFile(2, 2));
    std::vector<std::string> log;
    ASSERT_EQ(Run(c.package, log), exitcode::kDone) << (log.empty() ? "" : log.back());
    EXPECT_TRUE(Exists(root + "Prod\\app.txt"));
    EXPECT_FALSE(Exists(root + "Prod\\planted.txt"));
    EXPECT_FALSE(Exists(plantedRoot));
    std::vector<std::string> said;
    for (const std::string& line : log)
      if (line.rfind("Not used: ", 0) == 0) said.push_back(line);
    std::vector<std::string> expected;
    for (const std::string& name : c.beside)
      expected.push_back("Not used: \"" + dir / "pkg\\" + name +
                         "\" lies beside the package, which installs only what it carries.");
    EXPECT_EQ(said, expected);
  }
  RemoveAll(DelSlash(plantedRoot));
}

// A signed setup.exe that carries no package has nothing its signature vouches
// for: whatever lies beside it, it ends as a damaged package (exit code 2)
// with the text that says why, and installs nothing. A signed package with the
// same files beside it installs what it carries; an unsigned bare setup still
// takes them, as vendors testing a package expect.
TEST_F(SilentInstall, ASignedSetupWithoutAPackageInstallsNothingFromBesideIt) {
  const std::string plantedRoot = dir / "elsewhere\\";
  const std::string plantedScript =
      "[Setup]\r\nTitle=" + title + "\r\nRoot=" + plantedRoot + "\r\nAppFolder=Prod\r\n";
  const std::string bare = MiniProgram();  // ends in zeros: no package
  const std::string exePath = dir / "pkg\\setup.exe";
  const std::string refused =
      "Setup Assistant determined that the \"" + exePath +
      "\" file is signed but carries no installation package. A signed Setup installs only what "
      "it carries. Please obtain another copy of the original installation kit. Application "
      "terminated.";
  const struct {
    const char* kind;
    std::string program;
    bool filesBeside;
    int code;
    std::string installed;  // the file the run installs; empty: nothing at all
  } cases[] = {
      {"signed bare, files beside", Signed(bare, TPeForm::Pe32, 4), true, exitcode::kDamagedPackage,
       ""},
      {"signed bare, nothing beside", Signed(bare, TPeForm::Pe32, 4), false,
       exitcode::kDamagedPackage, ""},
      {"signed package, files beside",
       Signed(MakePackage(bare, MakeBitmapFile(8, 8), Script(), cabinet), TPeForm::Pe32), true,
       exitcode::kDone, root + "Prod\\app.txt"},
      {"unsigned bare, files beside", bare, true, exitcode::kDone, plantedRoot + "Prod\\app.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    RemoveAll(DelSlash(root));
    RemoveAll(DelSlash(plantedRoot));
    for (const char* name : {"setup.inf", "data.cab", "default.bmp"})
      DeleteFileA((dir / "pkg\\" + name).c_str());
    if (c.filesBeside) {
      WriteFile(dir / "pkg\\setup.inf", plantedScript);
      WriteFile(dir / "pkg\\data.cab", cabinet);
      WriteFile(dir / "pkg\\default.bmp", MakeBitmapFile(8, 8));
    }
    std::vector<std::string> log;
    EXPECT_EQ(Run(c.program, log), c.code);
    ASSERT_FALSE(log.empty());
    if (c.installed.empty()) {
      EXPECT_EQ(log, std::vector<std::string>{refused});
      EXPECT_FALSE(Exists(root));
      EXPECT_FALSE(Exists(plantedRoot));
      EXPECT_FALSE(Exists(ProgramsFolder() + title));
    } else {
      EXPECT_EQ(log.back(), "Done.");
      EXPECT_EQ(ReadFile(c.installed), "app");
      EXPECT_NE(Exists(plantedRoot), c.installed.rfind(root, 0) == 0);
    }
    EXPECT_TRUE(FolderNames(temp).empty());
  }
  RemoveAll(DelSlash(plantedRoot));
}

TEST(SilentInstallExitCodes, OneCodePerKindOfError) {
  const std::pair<std::exception_ptr, int> cases[] = {
      {std::make_exception_ptr(EFileInUse(11, 0, "in use")), exitcode::kFileInUse},
      {std::make_exception_ptr(ECabinetError(3, 0)), exitcode::kExtraction},
      {std::make_exception_ptr(EApiError(5)), exitcode::kExtraction},
      {std::make_exception_ptr(EFileWriteError("x")), exitcode::kExtraction},
      {std::make_exception_ptr(EScriptError("x")), exitcode::kScript},
      {std::make_exception_ptr(EUnsafeName("x")), exitcode::kScript},
      {std::make_exception_ptr(EConvertError("x")), exitcode::kScript},
      {std::make_exception_ptr(ENoRoom("x")), exitcode::kNoRoom},
      {std::make_exception_ptr(EPackageError("x")), exitcode::kUnpacking},
      {std::make_exception_ptr(EOleSysError("x", E_FAIL)), exitcode::kOtherError},
      {std::make_exception_ptr(std::runtime_error("x")), exitcode::kOtherError},
  };
  for (const auto& [error, code] : cases) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      EXPECT_EQ(ExitCodeFor(e), code) << typeid(e).name();
    }
  }
}

}  // namespace
