// The switches of the setup and removal programs and the log of their runs.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include "CommandLine.h"
#include "RunLog.h"
#include "support/temp_dir.h"

using namespace testsupport;

namespace {

TEST(Switches, SilentLogFurtherValuesAndUnknownArguments) {
  const struct {
    std::vector<std::string> args;
    bool silent;
    std::string log;
    std::map<std::string, std::string> values;
    std::vector<std::string> unknown;
  } cases[] = {
      {{}, false, "", {}, {}},
      {{"/S"}, true, "", {}, {}},
      {{"/s", "/LOG=C:\\logs\\setup.log"}, true, "C:\\logs\\setup.log", {}, {}},
      {{"/log=C:\\My Logs\\a=b.log"}, false, "C:\\My Logs\\a=b.log", {}, {}},
      // An empty log path is no log; a switch spelt otherwise is unknown.
      {{"/LOG=", "/Silent", "-S", "S"}, false, "", {}, {"/LOG=", "/Silent", "-S", "S"}},
      {{"/ORIGIN=C:\\A\\remover.exe", "/S", "/Extra"},
       true,
       "",
       {{"ORIGIN", "C:\\A\\remover.exe"}},
       {"/Extra"}},
      // A further switch the program does not know stays unknown.
      {{"/HANDOVER=1,2"}, false, "", {}, {"/HANDOVER=1,2"}},
  };
  for (const auto& c : cases) {
    std::string all;
    for (const auto& a : c.args) all += a + " ";
    SCOPED_TRACE(all);
    const TSwitches s = ParseSwitches(c.args, {"Origin"});
    EXPECT_EQ(s.Silent, c.silent);
    EXPECT_EQ(s.LogPath, c.log);
    EXPECT_EQ(s.Values, c.values);
    EXPECT_EQ(s.Unknown, c.unknown);
  }
}

// The platform's own splitting gives every quoted argument back unchanged.
TEST(Switches, QuotedArgumentsSplitBackUnchanged) {
  const std::string args[] = {
      "plain",
      "C:\\Program Files (x86)\\Quorvel\\remover.exe",
      "/LOG=C:\\My Logs\\",
      "ends in two\\\\",
      "a \"quoted\" word",
      "back\\\"slash",
      "",
      "tab\there",
  };
  std::string line = "program.exe";
  for (const std::string& a : args) {
    line += ' ';
    line += QuoteArgument(a);
  }
  const int chars = MultiByteToWideChar(CP_ACP, 0, line.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(chars), L'\0');
  MultiByteToWideChar(CP_ACP, 0, line.c_str(), -1, wide.data(), chars);
  int count = 0;
  LPWSTR* split = CommandLineToArgvW(wide.c_str(), &count);
  ASSERT_NE(split, nullptr);
  ASSERT_EQ(count, static_cast<int>(std::size(args)) + 1) << line;
  for (int i = 1; i < count; ++i) {
    char back[512] = "";
    WideCharToMultiByte(CP_ACP, 0, split[i], -1, back, sizeof back, nullptr, nullptr);
    EXPECT_EQ(std::string(back), args[i - 1]) << line;
  }
  LocalFree(split);
  EXPECT_EQ(QuoteArgument("plain"), "plain");
}

TEST(RunLog, AppendsOneLinePerTextAfterWhatIsThere) {
  TempDir dir;
  const std::string path = dir / "run.log";
  WriteFile(path, "earlier run\r\n");
  {
    TRunLog log;
    ASSERT_TRUE(log.Open(path));
    log.Line("Decompressing: \"a.exe\", size: 3 kB");
    // An error text of several lines stays one line of the log.
    log.Line("first line\r\n\r\nApplication terminated.");
    LogUnknownArguments(log, {"/X", "two words"});
    // A second writer (the removal program's copy) appends after it.
    TRunLog second;
    ASSERT_TRUE(second.Open(path));
    second.Line("Done.");
    log.Line("last");
  }
  EXPECT_EQ(ReadFile(path),
            "earlier run\r\n"
            "Decompressing: \"a.exe\", size: 3 kB\r\n"
            "first line Application terminated.\r\n"
            "Unknown argument: /X\r\n"
            "Unknown argument: two words\r\n"
            "Done.\r\n"
            "last\r\n");
}

TEST(RunLog, WithoutALogNothingIsWritten) {
  TempDir dir;
  TRunLog none;
  EXPECT_FALSE(none.IsOpen());
  none.Line("nowhere");
  TRunLog bad;
  EXPECT_FALSE(bad.Open(dir / "no such folder\\run.log"));
  bad.Line("nowhere");
  EXPECT_FALSE(Exists(dir / "no such folder"));
}

}  // namespace
