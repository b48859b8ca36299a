// The script checks of "packer lint", in-process: each flawed script, cabinet
// and removal program with the exact lines the command prints for it.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>

#include "cabinet_writer.h"
#include "package_check.h"
#include "packer_fixtures.h"
#include "script_lint.h"
#include "support/current_folder.h"
#include "support/temp_dir.h"

using namespace packer;
using namespace testsupport;

namespace {

using packertest::Bitmap;
using packertest::PackedRemover;

// A sound product: every case below changes one thing of it.
const char* const kScript[] = {
    "[Setup]",                                                                // 1
    "Title=Demo",                                                             // 2
    "Publisher=Demo Works",                                                   // 3
    "Root=<pf>",                                                              // 4
    "AppFolder=Demo",                                                         // 5
    "StoredObjects=3",                                                        // 6
    "MinDiskSpace=0x100000",                                                  // 7
    "[Additional]",                                                           // 8
    "URL=https://demo.example.org/",                                          // 9
    "[Groups]",                                                               // 10
    "AppGroup=Demo",                                                          // 11
    "SCount=1",                                                               // 12
    "Shortcut.0=Demo,Runs Demo,Demo\\demo.exe,,Demo,Demo\\demo.exe,0,1,0,",   // 13
    "DesktopIcon=Demo,Runs Demo,Demo\\demo.exe,,Demo,Demo\\demo.exe,0,1,0,",  // 14
};

// Agrees with kScript on Title, Publisher, Root, AppFolder, AppGroup and the names of both links,
// because lint compares these between the two scripts. A change to one of them in kScript must be
// made here too, or the sound cases start to print findings. The Shortcut.0 target "x" is no file
// of the cabinet and yet gives no finding: for a group link the name is what counts. The text is
// 204 bytes long, which is part of the 20490 bytes expected in the MinDiskSpace case.
const char kRemoverScript[] =
    "[Setup]\r\nTitle=Demo\r\nPublisher=Demo Works\r\nRoot=<pf>\r\nAppFolder=Demo\r\n"
    "[Groups]\r\nSCount=1\r\nShortcut.0=Demo,,x,,,,0,1,0,\r\nAppGroup=Demo\r\n"
    "DesktopIcon=Demo,Runs Demo,Demo\\demo.exe,,Demo,Demo\\demo.exe,0,1,0,\r\n";




// How the case hands its files to lint. None gives the script alone, so findings that need the
// cabinet or the remover inside it do not appear, even though Lint still writes those files to
// disk. Files passes the folder, and CabinetFile passes a cabinet built from that same folder, so
// both should lead to the same findings.
enum class Cab { None, Files, CabinetFile };

// One row of the table: what to change in the sound product and the lines lint must print for it.
// The rows are filled by position, and Remover and RemoverArg are neighbouring strings, so
// swapping the two compiles without complaint and tests something else.
struct Case {
  // Shown by SCOPED_TRACE when the row fails, so it should tell the row apart from the others.
  const char* What;
  std::map<int, std::string> Lines;  // replaced lines of kScript; "" leaves a blank line
  std::vector<std::string> Appended;
  Cab Cabinet = Cab::Files;
  // Demo\remover.exe in the cabinet: packed with this script; "bare": no package; "none": absent.
  std::string Remover = kRemoverScript;
  // When this is set, the comparison uses this program in place of the one in the cabinet, and
  // messages call it rm.exe. In the last row the cabinet's remover is sound, yet the missing
  // DesktopIcon of rm.exe is reported. Empty means that no --remover is given.
  std::string RemoverArg;  // a removal program given with --remover, packed with this script
  // The complete output in order, by line number. A finding too many fails the row just as a
  // missing one does, so a new check in lint may need lines added to several rows. An empty list
  // means that lint must stay silent.
  std::vector<std::string> Expected;
};

// One flaw can print several lines, and each row lists them all. With the description "Finds,
// cleans" the extra comma makes 10 fields: field 3 becomes " cleans", field 6 "Demo" and field 7
// "Demo\demo.exe", which gives one count error, one number error and two cabinet warnings. Rows
// with the remover "none" leave two files in the cabinet, so they also set StoredObjects=2 to keep
// the count from adding a finding of its own. The rows on defaults show that a value left out is
// compared by what it defaults to, not skipped.
const Case kCases[] = {
    {"a sound script", {}, {}, Cab::Files, kRemoverScript, "", {}},
    {"a sound script, without cabinet", {}, {}, Cab::None, kRemoverScript, "", {}},
    {"a sound script, given a cabinet file", {}, {}, Cab::CabinetFile, kRemoverScript, "", {}},

    // Shortcut lines.
    {"a letter in the show command",
     {{13, "Shortcut.0=Demo,Runs Demo,Demo\\demo.exe,,Demo,Demo\\demo.exe,0,x,0,"}},
     {},
     Cab::None,
     kRemoverScript,
     "",
     {"setup.inf:13: Shortcut.0: field 8 \"x\" is not a number"}},
    {"an empty hot key and a hex icon index",
     {{14, "DesktopIcon=Demo,Runs Demo,Demo\\demo.exe,,Demo,Demo\\demo.exe,0x1,1,,"}},
     {},
     Cab::Files,
     kRemoverScript,
     "",
     {"setup.inf:14: DesktopIcon: field 9 \"\" is not a number"}},
    {"the last comma missing",
     {{13, "Shortcut.0=Demo,Runs Demo,Demo\\demo.exe,,Demo,Demo\\demo.exe,0,1,0"}},
     {},
     Cab::Files,
     kRemoverScript,
     "",
     {"setup.inf:13: Shortcut.0: 8 comma-ended fields; a shortcut line has nine (the last "
      "needs its comma too)"}},
    {"text after the ninth comma",
     {{13, "Shortcut.0=Demo,Runs Demo,Demo\\demo.exe,,Demo,Demo\\demo.exe,0,1,0,7"}},
     {},
     Cab::Files,
     kRemoverScript,
     "",
     {"setup.inf:13: Shortcut.0: \"7\" after the ninth comma; a shortcut line has nine "
      "comma-ended fields"}},
    {"a comma inside the description shifts every field",
     {{13, "Shortcut.0=Demo,Finds, cleans,Demo\\demo.exe,,Demo,Demo\\demo.exe,0,1,0,"}},
     {},
     Cab::Files,
     kRemoverScript,
     "",
     {"setup.inf:13: Shortcut.0: 10 comma-ended fields; a shortcut line has nine",
      "setup.inf:13: Shortcut.0: field 7 \"Demo\\demo.exe\" is not a number",
      "setup.inf:13: warning: Shortcut.0: field 3 \" cleans\" is not in the cabinet",
      "setup.inf:13: warning: Shortcut.0: field 6 \"Demo\" is not in the cabinet"}},
    {"a few fields only",
     {{13, "Shortcut.0=Demo,Runs Demo,Demo\\demo.exe"}},
     {},
     Cab::Files,
     kRemoverScript,
     "",
     {"setup.inf:13: Shortcut.0: 2 comma-ended fields; a shortcut line has nine"}},
    {"link names that leave the folder",
     {{13, "Shortcut.0=..\\x,Runs Demo,Demo\\demo.exe,,Demo,Demo\\demo.exe,0,1,0,"},
      {14, "DesktopIcon=C:\\x,Runs Demo,Demo\\demo.exe,,Demo,Demo\\demo.exe,0,1,0,"}},
     {},
     Cab::None,
     kRemoverScript,
     "",
     {"setup.inf:13: Shortcut.0: field 1 \"..\\x\" is not a name the setup accepts",
      "setup.inf:14: DesktopIcon: field 1 \"C:\\x\" is not a name the setup accepts"}},
    {"link names that are devices",
     {{13, "Shortcut.0=CON,Runs Demo,Demo\\demo.exe,,Demo,Demo\\demo.exe,0,1,0,"},
      {14, "DesktopIcon=lpt1.txt,Runs Demo,Demo\\demo.exe,,Demo,Demo\\demo.exe,0,1,0,"}},
     {},
     Cab::None,
     kRemoverScript,
     "",
     {"setup.inf:13: Shortcut.0: field 1 \"CON\" is not a name the setup accepts",
      "setup.inf:14: DesktopIcon: field 1 \"lpt1.txt\" is not a name the setup accepts"}},
    {"an empty link name",
     {{13, "Shortcut.0=,Runs Demo,Demo\\demo.exe,,Demo,Demo\\demo.exe,0,1,0,"}},
     {},
     Cab::None,
     kRemoverScript,
     "",
     {"setup.inf:13: Shortcut.0: field 1 \"\" is not a name the setup accepts"}},
    {"target, working folder and icon file not in the cabinet",
     {{13, "Shortcut.0=Demo,Runs Demo,Demo\\demo.ex,,Dmo,Demo\\demo.ico,0,1,0,"}},
     {},
     Cab::Files,
     kRemoverScript,
     "",
     {"setup.inf:13: warning: Shortcut.0: field 3 \"Demo\\demo.ex\" is not in the cabinet",
      "setup.inf:13: warning: Shortcut.0: field 5 \"Dmo\" is not a folder in the cabinet",
      "setup.inf:13: warning: Shortcut.0: field 6 \"Demo\\demo.ico\" is not in the cabinet"}},
    {"paths compared as the file system does: case and slashes",
     {{13, "Shortcut.0=Demo,Runs Demo,demo/DEMO.EXE,,DEMO\\,demo\\Demo.exe,0,1,0,"}},
     {},
     Cab::Files,
     kRemoverScript,
     "",
     {}},
    {"a line at SCount and one past it",
     {},
     {"Shortcut.2=Demo,Runs Demo,Demo\\demo.exe,,Demo,Demo\\demo.exe,0,1,0,",
      "Shortcut.1=Read Me,,Demo\\readme.txt,,Demo,,0,1,0,"},
     Cab::Files,
     kRemoverScript,
     "",
     {"setup.inf:15: warning: Shortcut.2: not read; SCount is 1",
      "setup.inf:16: warning: Shortcut.1: not read; SCount is 1"}},
    {"gaps below SCount",
     {{12, "SCount=3"}},
     {},
     Cab::Files,
     kRemoverScript,
     "",
     {"setup.inf:12: warning: SCount: 3, but Shortcut.1 is missing or empty; the setup makes "
      "no link for it",
      "setup.inf:12: warning: SCount: 3, but Shortcut.2 is missing or empty; the setup makes "
      "no link for it"}},
    {"a number with a leading zero",
     {{13, "Shortcut.00=Demo,Runs Demo,Demo\\demo.exe,,Demo,Demo\\demo.exe,0,1,0,"}},
     {},
     Cab::Files,
     kRemoverScript,
     "",
     {"setup.inf:12: warning: SCount: 1, but Shortcut.0 is missing or empty; the setup makes "
      "no link for it",
      "setup.inf:13: warning: Shortcut.00: unknown key in [Groups]; did you mean Shortcut.0?"}},
    {"a desktop link that SCount 0 never makes",
     {{12, "SCount=0"}, {13, ""}},
     {},
     Cab::Files,
     kRemoverScript,
     "",
     {"setup.inf:14: warning: DesktopIcon: not made; the setup makes no links unless SCount is "
      "above 0"}},

    // Names and values.
    {"a Title that leaves the folder",
     {{2, "Title=..\\x"}},
     {},
     Cab::Files,
     kRemoverScript,
     "",
     {"setup.inf:2: Title: \"..\\x\" is not a name the setup accepts",
      "setup.inf:2: Title: \"..\\x\" here, but \"Demo\" in the script of the removal program "
      "Demo\\remover.exe"}},
    {"an empty AppGroup",
     {{11, "AppGroup="}},
     {},
     Cab::None,
     kRemoverScript,
     "",
     {"setup.inf:11: AppGroup: \"\" is not a name the setup accepts"}},
    {"an AppFolder on another drive",
     {{5, "AppFolder=C:\\x"}},
     {},
     Cab::Files,
     kRemoverScript,
     "",
     {"setup.inf:5: AppFolder: \"C:\\x\" is not a name the setup accepts",
      "setup.inf:12: SCount: 1, but the cabinet holds no \"C:\\x\\remover.exe\" for the "
      "UnInstall link"}},
    {"no Root",
     {{4, "; Root is missing"}},
     {},
     Cab::None,
     kRemoverScript,
     "",
     {"setup.inf:1: Root: missing; the setup needs a folder to install into"}},
    {"an empty Root",
     {{4, "Root="}},
     {},
     Cab::None,
     kRemoverScript,
     "",
     {"setup.inf:4: Root: empty; the setup needs a folder to install into"}},
    {"numbers that are not numbers",
     {{6, "StoredObjects=three"}, {7, "MinDiskSpace=4 MB"}, {12, "SCount=1x"}},
     {},
     Cab::None,
     kRemoverScript,
     "",
     {"setup.inf:6: warning: StoredObjects: \"three\" is not a number; the setup reads 0",
      "setup.inf:7: warning: MinDiskSpace: \"4 MB\" is not a number; the setup reads 0",
      "setup.inf:12: warning: SCount: \"1x\" is not a number; the setup reads 0",
      "setup.inf:13: warning: Shortcut.0: not read; SCount is 0",
      "setup.inf:14: warning: DesktopIcon: not made; the setup makes no links unless SCount is "
      "above 0"}},
    {"negative counts",
     {{6, "StoredObjects=-3"}, {12, "SCount=$FFFFFFFF"}},
     {},
     Cab::None,
     kRemoverScript,
     "",
     {"setup.inf:6: StoredObjects: -3 is negative", "setup.inf:12: SCount: -1 is negative",
      "setup.inf:13: warning: Shortcut.0: not read; SCount is -1",
      "setup.inf:14: warning: DesktopIcon: not made; the setup makes no links unless SCount is "
      "above 0"}},
    {"a URL without a scheme",
     {{9, "URL=demo.example.org"}},
     {},
     Cab::None,
     kRemoverScript,
     "",
     {"setup.inf:9: warning: URL: \"demo.example.org\" does not start with a scheme (such as "
      "\"https:\")"}},

    // The script's layout.
    {"a typo in a key name: no folder, and no remover where the link points",
     {{5, "AppFoler=Demo"}},
     {},
     Cab::Files,
     kRemoverScript,
     "",
     {"setup.inf:5: warning: AppFoler: unknown key in [Setup]; did you mean AppFolder?",
      "setup.inf:12: SCount: 1, but the cabinet holds no \"remover.exe\" for the UnInstall "
      "link"}},
    {"a key in the wrong section",
     {{7, "URL=https://demo.example.org/"}},
     {},
     Cab::None,
     kRemoverScript,
     "",
     {"setup.inf:7: warning: URL: unknown key in [Setup]; URL belongs in [Additional]"}},
    {"a misspelt section",
     {{8, "[Addtional]"}},
     {},
     Cab::None,
     kRemoverScript,
     "",
     {"setup.inf:8: warning: [Addtional]: unknown section; did you mean [Additional]?"}},
    {"an unknown section and key",
     {},
     {"[Extras]", "Colour=blue"},
     Cab::None,
     kRemoverScript,
     "",
     {"setup.inf:15: warning: [Extras]: unknown section; the setup does not read it"}},
    {"a key nothing is near, and a line without =",
     {{3, "Vendor Demo Works"}},
     {"Flavour=mint"},
     Cab::None,
     kRemoverScript,
     "",
     {"setup.inf:3: warning: Vendor Demo Works: not a [section] or key=value line; the setup "
      "ignores it",
      "setup.inf:15: warning: Flavour: unknown key in [Groups]; the setup does not read it"}},
    {"a key given twice: the first counts",
     {},
     {"appgroup=Demo Tools"},
     Cab::Files,
     kRemoverScript,
     "",
     {"setup.inf:15: warning: appgroup: repeated; the setup reads the value on line 11"}},
    {"a section given twice: the first counts, and AppFolder goes unread",
     {{5, "; AppFolder comes later"}},
     {"[Setup]", "AppFolder=Demo"},
     Cab::Files,
     kRemoverScript,
     "",
     {"setup.inf:12: SCount: 1, but the cabinet holds no \"remover.exe\" for the UnInstall "
      "link",
      "setup.inf:15: warning: [Setup]: repeated; the setup reads only the one on line 1"}},
    {"a value longer than a profile read gives back",
     {{3, "Publisher=" + std::string(1030, 'P')}},
     {},
     Cab::None,
     kRemoverScript,
     "",
     {"setup.inf:3: warning: Publisher: the value has 1030 characters; the setup reads only the "
      "first 1023"}},
    {"names in any case are the same key",
     {{2, "title=Demo"}, {12, "SCOUNT=1"}},
     {},
     Cab::Files,
     kRemoverScript,
     "",
     {}},

    // The script against the cabinet.
    {"StoredObjects differs from the cabinet",
     {{6, "StoredObjects=4"}},
     {},
     Cab::Files,
     kRemoverScript,
     "",
     {"setup.inf:6: StoredObjects: 4, but the cabinet holds 3 file(s)"}},
    {"MinDiskSpace smaller than the unpacked files",
     {{7, "MinDiskSpace=1000"}},
     {},
     Cab::CabinetFile,
     kRemoverScript,
     "",
     {"setup.inf:7: warning: MinDiskSpace: 1000 bytes, but the cabinet unpacks to 20490 bytes"}},
    {"no remover in the cabinet",
     {{6, "StoredObjects=2"}},
     {},
     Cab::Files,
     "none",
     "",
     {"setup.inf:12: SCount: 1, but the cabinet holds no \"Demo\\remover.exe\" for the "
      "UnInstall link"}},
    {"no remover and no links need none",
     {{6, "StoredObjects=2"}, {12, "SCount=0"}, {13, ""}, {14, ""}},
     {},
     Cab::Files,
     "none",
     "",
     {}},

    // The script against the removal program's own script.
    {"the removal program's AppGroup differs",
     {},
     {},
     Cab::Files,
     "[Setup]\r\nTitle=Demo\r\nPublisher=Demo Works\r\nRoot=<pf>\r\nAppFolder=Demo\r\n"
     "[Groups]\r\nSCount=1\r\nShortcut.0=Demo,,x,,,,0,1,0,\r\nAppGroup=Demo Tools\r\n"
     "DesktopIcon=Demo,Runs Demo,Demo\\demo.exe,,Demo,Demo\\demo.exe,0,1,0,\r\n",
     "",
     {"setup.inf:11: AppGroup: \"Demo\" here, but \"Demo Tools\" in the script of the removal "
      "program Demo\\remover.exe"}},
    {"every key differs, and the removal program's line has a bad number",
     {},
     {},
     Cab::Files,
     "[Setup]\r\nTitle=Demo 2\r\nPublisher=Others\r\nRoot=D:\\Apps\r\nAppFolder=Demo\\2\r\n"
     "[Groups]\r\nSCount=1\r\nShortcut.0=Demo,,x,,,,0,1,0,\r\nAppGroup=Demo 2\r\nDesktopIcon=Demo 2,,Demo\\demo.exe,,,,0,one,0,\r\n",
     "",
     {"setup.inf:2: Title: \"Demo\" here, but \"Demo 2\" in the script of the removal program "
      "Demo\\remover.exe",
      "setup.inf:3: Publisher: \"Demo Works\" here, but \"Others\" in the script of the removal "
      "program Demo\\remover.exe",
      "setup.inf:4: Root: \"<pf>\" here, but \"D:\\Apps\" in the script of the removal program "
      "Demo\\remover.exe",
      "setup.inf:5: AppFolder: \"Demo\" here, but \"Demo\\2\" in the script of the removal "
      "program Demo\\remover.exe",
      "setup.inf:11: AppGroup: \"Demo\" here, but \"Demo 2\" in the script of the removal "
      "program Demo\\remover.exe",
      "setup.inf:14: DesktopIcon: link name \"Demo\" here, but \"Demo 2\" in the script of the "
      "removal program Demo\\remover.exe",
      "setup.inf:14: DesktopIcon: field 8 \"one\" in the script of the removal program "
      "Demo\\remover.exe is not a number"}},
    {"defaults count: the removal program's AppFolder defaults to Title",
     {},
     {},
     Cab::Files,
     "[Setup]\r\nTitle=Demo\r\nPublisher=Demo Works\r\n[Groups]\r\nSCount=1\r\nShortcut.0=Demo,,x,,,,0,1,0,\r\n"
     "DesktopIcon=Demo,Runs Demo,Demo\\demo.exe,,Demo,Demo\\demo.exe,0,1,0,\r\n",
     "",
     {}},
    {"defaults count: no AppFolder in either script",
     {{5, "; no AppFolder"}, {6, "StoredObjects=2"}},
     {},
     Cab::Files,
     "none",
     "[Setup]\r\nTitle=Demo\r\nPublisher=Demo Works\r\n[Groups]\r\nSCount=1\r\nShortcut.0=Demo,,x,,,,0,1,0,\r\n"
     "DesktopIcon=Demo,Runs Demo,Demo\\demo.exe,,Demo,Demo\\demo.exe,0,1,0,\r\n",
     {"setup.inf:1: AppFolder: \"\" (default) here, but \"Demo\" (default) in the script of the "
      "removal program rm.exe",
      "setup.inf:12: SCount: 1, but the cabinet holds no \"remover.exe\" for the UnInstall "
      "link"}},
    {"a removal program the Windows folder would need",
     {{4, "Root=<win>"}},
     {},
     Cab::Files,
     "[Setup]\r\nTitle=Demo\r\nPublisher=Demo Works\r\nRoot=<win>\r\nAppFolder=Demo\r\n"
     "[Groups]\r\nSCount=1\r\nShortcut.0=Demo,,x,,,,0,1,0,\r\nAppGroup=Demo\r\n"
     "DesktopIcon=Demo,Runs Demo,Demo\\demo.exe,,Demo,Demo\\demo.exe,0,1,0,\r\n",
     "",
     {"setup.inf:4: Root: \"<win>\" is not expanded by the removal program Demo\\remover.exe; it "
      "never finds the application folder"}},
    {"a removal program without its script",
     {},
     {},
     Cab::Files,
     "bare",
     "",
     {"setup.inf:5: AppFolder: the removal program Demo\\remover.exe carries no removal script "
      "(pack it with \"packer removal\" first)"}},
    {"a removal script that does not name a group link",
     {},
     {},
     Cab::Files,
     "[Setup]\r\nTitle=Demo\r\nPublisher=Demo Works\r\nRoot=<pf>\r\nAppFolder=Demo\r\n"
     "[Groups]\r\nAppGroup=Demo\r\nSCount=1\r\nShortcut.0=Demo 1,,x,,,,0,1,0,\r\n"
     "DesktopIcon=Demo,Runs Demo,Demo\\demo.exe,,Demo,Demo\\demo.exe,0,1,0,\r\n",
     "",
     {"setup.inf:13: warning: Shortcut.0: link \"Demo\" is not named in the script of the removal "
      "program Demo\\remover.exe, which deletes the group's links by name: the link and its group "
      "would stay"}},
    {"a removal program given beside the cabinet's",
     {},
     {},
     Cab::Files,
     kRemoverScript,
     "[Setup]\r\nTitle=Demo\r\nPublisher=Demo Works\r\nRoot=<pf>\r\nAppFolder=Demo\r\n"
     "[Groups]\r\nSCount=1\r\nShortcut.0=Demo,,x,,,,0,1,0,\r\nAppGroup=Demo\r\n",
     {"setup.inf:14: DesktopIcon: link name \"Demo\" here, but \"\" in the script of the removal "
      "program rm.exe"}},
};

// Builds the product of one case in a fresh temporary folder, lints it in-process and returns the
// printed lines. Script, files and remover are written first, then the current folder is changed,
// and lint runs last, since its sources are relative names. Every call starts from nothing, so a
// row cannot affect the next one.
std::vector<std::string> Lint(const Case& c) {
  TempDir dir;
  std::string script;
  const int lines = static_cast<int>(std::size(kScript));
  // n counts from 1 to match the line numbers in the messages, hence kScript[n - 1]. A key in
  // c.Lines above the size of kScript would be passed over silently; such lines belong in
  // Appended.
  for (int n = 1; n <= lines; ++n) {
    auto it = c.Lines.find(n);
    script += (it == c.Lines.end() ? std::string(kScript[n - 1]) : it->second) + "\r\n";
  }
  for (const std::string& line : c.Appended) script += line + "\r\n";
  // Written with CRLF ends, and the appended lines come last. This is the single script of the
  // case; the remover's script goes inside remover.exe.
  WriteFile(dir / "setup.inf", script);

  MakeFolder(dir / "files");
  MakeFolder(dir / "files\\Demo");
  // demo.exe, readme.txt and remover.exe are the three files that StoredObjects=3 counts. Their
  // sizes add up to 20000 + 100 + 390 = 20490, where 390 is 100 of program, 70 of picture, 204 of
  // script and 16 of trailer. MinDiskSpace=0x100000 is 1048576, well above that.
  WriteFile(dir / "files\\Demo\\demo.exe", std::string(20000, 'd'));
  WriteFile(dir / "files\\Demo\\readme.txt", std::string(100, 'r'));
  // "bare" is 200 bytes of filler and 16 zero bytes where a trailer would stand, so the file
  // exists and counts towards StoredObjects but carries no script. With "none" nothing is written,
  // and the cabinet holds two files.
  if (c.Remover == "bare")
    WriteFile(dir / "files\\Demo\\remover.exe", std::string(200, 'R') + std::string(16, '\0'));
  else if (c.Remover != "none")
    WriteFile(dir / "files\\Demo\\remover.exe", PackedRemover(c.Remover));
  if (!c.RemoverArg.empty()) WriteFile(dir / "rm.exe", PackedRemover(c.RemoverArg));

  // In the folder itself: "--remover rm.exe" is named as given.
  const CurrentFolderKeeper keep;
  // The current folder belongs to the whole process, so nothing else in it may depend on relative
  // paths while this runs. keep is declared after dir and therefore destroyed before it; the order
  // matters because Windows does not remove a folder that is still the current one of a process.
  SetCurrentDirectoryA(dir.path().c_str());
  LintSources sources;
  sources.Script = "setup.inf";
  if (c.Cabinet == Cab::Files) sources.Files = "files";
  if (c.Cabinet == Cab::CabinetFile) {
    TempFile cab;
    // The cabinet is made from the same files folder and then copied to data.cab, because cab
    // lives only to the end of this block while lint runs after it. The copy also gives lint a
    // plain relative name.
    BuildCabinet(dir / "files", cab.path());
    WriteFile(dir / "data.cab", ReadFile(cab.path()));
    sources.Cabinet = "data.cab";
  }
  if (!c.RemoverArg.empty()) sources.Remover = "rm.exe";
  std::vector<std::string> printed;
  // The name passed to FormatFinding is the start of every expected line. The findings are kept in
  // the order lint returns them, without sorting, so the table checks the order as well.
  for (const LintFinding& f : LintFromSources(sources))
    printed.push_back(FormatFinding("setup.inf", f));
  return printed;
}

}  // namespace

// EXPECT_EQ does not stop the loop: the remaining rows still run after a failure, and the trace
// names the row that failed.
TEST(ScriptLint, EachFlawPrintsItsLines) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(Lint(c), c.Expected);
  }
}

// Checks the formatting on findings made by hand, apart from any script. The first member tells an
// error from a warning: only a warning gets the word "warning:" after its position, and only
// errors are counted, here 2 of the 3.
TEST(ScriptLint, ErrorsAndWarningsAreTold) {
  const std::vector<LintFinding> findings = {
      {true, 12, "Shortcut.2", "field 7 \"x\" is not a number"},
      {false, 5, "AppFoler", "unknown key"},
      {true, 0, "Root", "missing"}};
  EXPECT_EQ(FormatFinding("a\\setup.inf", findings[0]),
            "a\\setup.inf:12: Shortcut.2: field 7 \"x\" is not a number");
  EXPECT_EQ(FormatFinding("setup.inf", findings[1]), "setup.inf:5: warning: AppFoler: unknown key");
  EXPECT_EQ(FormatFinding("setup.inf", findings[2]), "setup.inf: Root: missing");
  EXPECT_EQ(ErrorCount(findings), 2);
}

// Input that cannot be read has to throw instead of giving an empty list, because an empty list is
// how a script without flaws looks. The three steps share one LintSources and mend the earlier
// input before breaking the next, so each throw has a single cause.
TEST(ScriptLint, MissingInputsAreErrorsNotEmptyScripts) {
  TempDir dir;
  LintSources s;
  s.Script = dir / "nothing.inf";
  EXPECT_THROW(LintFromSources(s), std::runtime_error);
  // From here on the script can be read, so the exception must come from the cabinet that does not
  // exist.
  WriteFile(dir / "setup.inf", "[Setup]\r\nRoot=<pf>\r\n");
  s.Script = dir / "setup.inf";
  s.Cabinet = dir / "nothing.cab";
  EXPECT_THROW(LintFromSources(s), std::runtime_error);
  // The file exists and begins with the cabinet signature "MSCF", so looking at the first four
  // bytes alone would not be enough to refuse it.
  WriteFile(dir / "bad.cab", "MSCF but not a cabinet");
  s.Cabinet = dir / "bad.cab";
  EXPECT_THROW(LintFromSources(s), std::runtime_error);
}

// Unlike the table, this lints the project's own setup.inf and remover.inf, so an edit to either
// that brings in a finding, even a warning, fails here. It reads programs from BIN_DIR, which
// therefore have to be built first.
TEST(ScriptLint, TheReleaseScriptsLintClean) {
  // The release's cabinet as tools/make-package stages it, from this build's programs.
  TempDir dir;
  MakeFolder(dir / "files");
  MakeFolder(dir / "files\\Quorvel");
  // BIN_DIR and SOURCE_DIR are joined to the names without a separator, so both must end in one.
  // With Readme.txt and remover.exe the folder holds five files; StoredObjects in setup.inf has to
  // say the same, so a file added here needs that count changed too.
  for (const char* name : {"quorvl32.exe", "dlgkit.dll", "quorvl.chm"})
    WriteFile(dir / "files\\Quorvel\\" + name, ReadFile(std::string(BIN_DIR) + name));
  WriteFile(dir / "files\\Quorvel\\Readme.txt",
            ReadFile(std::string(SOURCE_DIR) + "packaging\\Readme.txt"));
  const std::string bare = ReadFile(std::string(BIN_DIR) + "remover.exe");
  const std::string picture =
      ReadFile(std::string(SOURCE_DIR) + "resources\\programs\\remover_picture.bmp");
  const std::string script = ReadFile(std::string(SOURCE_DIR) + "packaging\\remover.inf");
  // Executable, picture and script in this order, because the trailer stores one offset and two
  // sizes: the picture begins at PayloadOffset, and the script begins where the picture ends. The
  // real remover.inf travels inside, so lint compares the two release scripts with each other.
  std::string remover = bare + picture + script;
  RemovalTrailer t;
  t.PayloadOffset = static_cast<int32_t>(bare.size());
  t.BitmapSize = static_cast<uint32_t>(picture.size());
  t.ScriptSize = static_cast<uint32_t>(script.size());
  uint8_t raw[RemovalTrailer::kSize];
  EncodeRemovalTrailer(t, raw);
  WriteFile(dir / "files\\Quorvel\\remover.exe",
            remover + std::string(reinterpret_cast<char*>(raw), sizeof raw));

  LintSources sources;
  sources.Script = std::string(SOURCE_DIR) + "packaging\\setup.inf";
  sources.Files = dir / "files";
  std::vector<std::string> printed;
  for (const LintFinding& f : LintFromSources(sources))
    printed.push_back(FormatFinding("setup.inf", f));
  // Comparing with an empty list, instead of checking a count, makes a failure print the findings
  // themselves.
  EXPECT_EQ(printed, std::vector<std::string>{});
}
