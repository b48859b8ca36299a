// The switches of the setup and removal programs and the log of their runs.
#include <windows.h>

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
    // /CLOSEAPPLICATIONS, /FORCECLOSEAPPLICATIONS, /NORESTARTAPPLICATIONS
    bool close = false, force = false, noRestart = false;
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
      {{"/S", "/closeapplications"}, true, "", {}, {}, true},
      {{"/ForceCloseApplications", "/NORESTARTAPPLICATIONS"}, false, "", {}, {}, false, true, true},
      // Each only as itself: no value, no other spelling.
      {{"/CLOSEAPPLICATIONS=1", "/CLOSEAPPS", "CLOSEAPPLICATIONS"},
       false,
       "",
       {},
       {"/CLOSEAPPLICATIONS=1", "/CLOSEAPPS", "CLOSEAPPLICATIONS"}},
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
    EXPECT_EQ(s.InUse.CloseApplications, c.close);
    EXPECT_EQ(s.InUse.ForceCloseApplications, c.force);
    EXPECT_EQ(s.InUse.NoRestartApplications, c.noRestart);
  }
}

// A command line split by the C runtime's published rules: blanks part
// arguments outside quotes; backslashes are literal except before a quote, where
// each pair gives one and an odd one escapes the quote.
std::vector<std::string> SplitAsTheRuntime(const std::string& line) {
  std::vector<std::string> args;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    for (; i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t')); ++i) {
      size_t slashes = 0;
      while (i < line.size() && line[i] == '\\') ++slashes, ++i;
      if (i < line.size() && line[i] == '"') {
        arg.append(slashes / 2, '\\');
        if (slashes % 2)
          arg += '"';
        else
          quoted = !quoted;
      } else {
        arg.append(slashes, '\\');
        if (i >= line.size()) break;
        if (!quoted && (line[i] == ' ' || line[i] == '\t')) break;
        arg += line[i];
      }
    }
    args.push_back(arg);
  }
  return args;
}

// Every quoted argument splits back unchanged. (The platform's own
// CommandLineToArgvW is not asked: calling it hangs the next shell link test
// of the 32-bit run under qemu-i386.)
TEST(Switches, QuotedArgumentsSplitBackUnchanged) {
  const std::vector<std::string> args = {
      "plain",
      "C:\\Program Files (x86)\\Quorvel\\remover.exe",
      "/LOG=C:\\My Logs\\",
      "ends in two\\\\",
      "a \"quoted\" word",
      "back\\\"slash",
      "",
      "tab\there",
  };
  std::string line;
  for (const std::string& a : args) {
    line += ' ';
    line += QuoteArgument(a);
  }
  EXPECT_EQ(SplitAsTheRuntime(line), args) << line;
  EXPECT_EQ(QuoteArgument("plain"), "plain");
  EXPECT_EQ(QuoteArgument("C:\\My Logs\\"), "\"C:\\My Logs\\\\\"");
  // The rules themselves, on lines written by hand.
  EXPECT_EQ(SplitAsTheRuntime("a \"b c\" /LOG=\"C:\\x y\\z.log\" d\\\\e \\\"f"),
            (std::vector<std::string>{"a", "b c", "/LOG=C:\\x y\\z.log", "d\\\\e", "\"f"}));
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

// A log the run made itself is as open to others as one that was there: a
// reader that does not share deleting, and the removal program's copy
// appending after its original.
TEST(RunLog, ALogItMadeStaysOpenToOtherReadersAndWriters) {
  TempDir dir;
  const std::string path = dir / "new.log";
  TRunLog log;
  ASSERT_TRUE(log.Open(path));
  log.Line("original");
  HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE) << GetLastError();
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  TRunLog copy;
  TLogFault fault = TLogFault::CannotOpen;
  ASSERT_TRUE(copy.Open(path, &fault));
  EXPECT_EQ(fault, TLogFault::None);
  copy.Line("copy");
  log.Line("original again");
  EXPECT_EQ(ReadFile(path), "original\r\ncopy\r\noriginal again\r\n");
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
