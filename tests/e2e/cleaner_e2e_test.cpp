// A whole cleaning done from outside the cleaner: the real quorvl32.exe is started
// in a folder of its own, driven by window captions and button texts, and the files
// on disk are checked afterwards.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "drive_helpers.h"
#include "support/gui.h"
#include "support/temp_dir.h"

namespace {

using testsupport::WindowText;

// A host path given by the build, as Wine shows it (drive Z: is the host's root).
std::string HostPath(const char* unixPath) {
  std::string p = std::string("Z:") + unixPath;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

// The first visible top-level window, of any process, that fits, with its process.
struct Found {
  std::function<bool(HWND, DWORD pid)> fits;
  HWND hwnd = nullptr;
};

BOOL CALLBACK FindTop(HWND h, LPARAM lp) {
  auto* f = reinterpret_cast<Found*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (IsWindowVisible(h) && f->fits(h, pid)) {
    f->hwnd = h;
    return FALSE;
  }
  return TRUE;
}

HWND FindTopWindow(std::function<bool(HWND, DWORD pid)> fits) {
  Found f{std::move(fits)};
  EnumWindows(FindTop, reinterpret_cast<LPARAM>(&f));
  return f.hwnd;
}

HWND TopWindow(DWORD pid, const std::string& caption) {
  return FindTopWindow(
      [&](HWND h, DWORD owner) { return owner == pid && WindowText(h) == caption; });
}

// Waits (pumping our own queue) until the function gives a window or true.
bool WaitFor(const std::function<bool()>& pred, DWORD ms) {
  return testsupport::WaitUntil(pred, ms);
}

// Posted, not sent: a click may open a modal box in the other process.
void Press(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

// The Enter key as the keyboard posts it to the control that has the focus.
void PressEnter(HWND control) {
  PostMessageA(control, WM_KEYDOWN, VK_RETURN, 1);
  PostMessageA(control, WM_KEYUP, VK_RETURN, 0xC0000001);
}

HWND Child(HWND top, const std::string& text, const std::string& cls = "Button") {
  for (const auto& c : testsupport::ChildWindows(top))
    if (c.text == text && _stricmp(c.className.c_str(), cls.c_str()) == 0) return c.hwnd;
  return nullptr;
}

using e2e::ChildOfClass;
using e2e::OpenRow;
using e2e::RowIndex;

class Process {
 public:
  Process(const std::string& exe, const std::string& folder) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    std::string cmd = "\"" + exe + "\"";
    ok_ = CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                         folder.c_str(), &si, &pi_) != FALSE;
  }
  ~Process() {
    if (!ok_) return;
    if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 1);
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
  }
  bool Started() const { return ok_; }
  DWORD Pid() const { return pi_.dwProcessId; }
  bool Ended(DWORD ms) { return WaitForSingleObject(pi_.hProcess, ms) == WAIT_OBJECT_0; }

 private:
  PROCESS_INFORMATION pi_{};
  bool ok_ = false;
};

// A file at the end of a chain of folders below root, its full path length
// characters long; the folders go again with the object.
class DeepFile {
 public:
  DeepFile(const std::string& root, size_t length, const std::wstring& name) {
    std::wstring path = L"\\\\?\\" + std::wstring(root.begin(), root.end());
    const size_t prefix = 4;
    // Each folder adds a backslash and its name; none leaves room for one character only.
    while (path.size() - prefix + 1 + name.size() < length) {
      const size_t room = length - (path.size() - prefix + 1 + name.size());
      size_t part = std::min<size_t>(80, std::max<size_t>(1, room - 1));
      if (room > part + 1 && room - (part + 1) == 1) --part;
      path += L"\\D" + std::wstring(part - 1, L'x');
      if (!CreateDirectoryW(path.c_str(), nullptr)) return;
      folders_.push_back(path);
    }
    file_ = path + L"\\" + name;
    HANDLE h = CreateFileW(file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    made_ = ::WriteFile(h, "deep", 4, &written, nullptr) && file_.size() - prefix == length;
    CloseHandle(h);
  }
  ~DeepFile() {
    DeleteFileW(file_.c_str());
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) RemoveDirectoryW(it->c_str());
  }
  bool Made() const { return made_; }
  bool Exists() const { return GetFileAttributesW(file_.c_str()) != INVALID_FILE_ATTRIBUTES; }

 private:
  std::vector<std::wstring> folders_;
  std::wstring file_;
  bool made_ = false;
};

TEST(CleanerEndToEnd, WholeCleaningFromOutside) {
  // The program in a folder of its own: its settings and report are written there.
  testsupport::TempDir app;
  const std::string exe = app / "quorvl32.exe";
  ASSERT_TRUE(CopyFileA(HostPath(QUORVEL_CLEANER_EXE).c_str(), exe.c_str(), FALSE));
  ASSERT_TRUE(CopyFileA(HostPath(QUORVEL_DLGKIT_DLL).c_str(), (app / "dlgkit.dll").c_str(), FALSE));

  // The fixture: a folder at the root of drive C:, one step from where the folder
  // tree opens (the root of the drive the program starts in).
  const std::string name = "quorvel_e2e_" + std::to_string(GetCurrentProcessId());
  const std::string root = "C:\\" + name;
  testsupport::RemoveAll(root);
  testsupport::MakeFolder(root);
  struct RootGuard {
    std::string p;
    ~RootGuard() {
      SetCurrentDirectoryA("C:\\");
      testsupport::RemoveAll(p);
    }
  } guard{root};
  testsupport::MakeFolder(root + "\\marker_sub");
  testsupport::WriteFile(root + "\\one.tmp", "t");
  testsupport::WriteFile(root + "\\~draft.txt", "draft");
  testsupport::WriteFile(root + "\\marker_sub\\two.old", std::string(3000, 'o'));
  testsupport::WriteFile(root + "\\marker_sub\\Thumbs.db", "thumbs");
  testsupport::WriteFile(root + "\\keep.txt", "keep");
  testsupport::WriteFile(root + "\\keep.bak", "backup, category not chosen");
  // A junk file at a path of 300 characters, past MAX_PATH: its folders and
  // the file are made through the "\\?\" form, and taken away the same way.
  DeepFile deep(root, 300, L"Deep.tmp");
  ASSERT_TRUE(deep.Made());

  Process p(exe, root);
  ASSERT_TRUE(p.Started());
  HWND main = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (main = TopWindow(p.Pid(), "Quorvel")) != nullptr; }, 60000));

  // Open the fixture folder in the folder tree: select its row, press Enter.
  HWND list = ChildOfClass(main, "ListBox");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(WaitFor([&] { return RowIndex(list, name) >= 0; }, 10000)) << [&] {
    std::string all;
    for (auto& r : e2e::ListRows(list)) all += "[" + r + "]";
    return all;
  }();
  OpenRow(list, RowIndex(list, name));
  // Only inside the fixture does its sub-folder appear as a row: nothing else is scanned.
  ASSERT_TRUE(WaitFor([&] { return RowIndex(list, "marker_sub") >= 0; }, 10000));

  HWND lastOption = nullptr;
  for (const char* option : {"Temporary files [secure]", "Old unneeded files [secure]",
                             "All THUMBS.DB (thumbnails) files [care]"}) {
    HWND box = Child(main, option);
    ASSERT_NE(box, nullptr) << option;
    Press(box);
    ASSERT_TRUE(WaitFor([&] { return SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }, 5000))
        << option;
    lastOption = box;
  }
  EXPECT_TRUE(IsWindowVisible(main));
  // The status line is found by its start-up text before the scan changes it.
  HWND status = Child(main, "Welcome to Quorvel!", "Static");
  ASSERT_NE(status, nullptr);
  // Enter on a box presses the page's default button, "Continue >".
  PressEnter(lastOption);
  HWND clean = Child(main, "Clean >");
  // The scan ends with "Idle" and then enables "Clean >".
  ASSERT_TRUE(WaitFor([&] { return WindowText(status) == "Idle" && IsWindowEnabled(clean); },
                      30000))
      << WindowText(status);
  // one.tmp, ~draft.txt and the deep file as temporary files, two.old, Thumbs.db:
  // 5 rows of 1+1+1+3+1 KB.
  bool summary = false;
  for (const auto& c : testsupport::ChildWindows(main))
    if (c.text ==
        "Objects found [Objects: 5, Size: 7 KB / 0 MB] / [Selected : 5, Size: 7 KB / "
        "0 MB]")
      summary = true;
  EXPECT_TRUE(summary);

  // Unselect All; Select All restores the choice.
  Press(Child(main, "Unselect All"));
  ASSERT_TRUE(WaitFor([&] { return !IsWindowEnabled(clean); }, 10000));
  Press(Child(main, "Select All"));
  ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(clean) != FALSE; }, 10000));

  Press(clean);
  ASSERT_TRUE(WaitFor([&] { return WindowText(status) == "Quorvel has finished its job!"; }, 30000))
      << WindowText(status);
  EXPECT_FALSE(testsupport::Exists(root + "\\one.tmp"));
  EXPECT_FALSE(testsupport::Exists(root + "\\~draft.txt"));
  EXPECT_FALSE(testsupport::Exists(root + "\\marker_sub\\two.old"));
  EXPECT_FALSE(testsupport::Exists(root + "\\marker_sub\\Thumbs.db"));
  EXPECT_FALSE(deep.Exists());
  EXPECT_TRUE(testsupport::Exists(root + "\\keep.txt"));
  EXPECT_TRUE(testsupport::Exists(root + "\\keep.bak"));

  Press(Child(main, "Save report"));
  HWND box = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (box = TopWindow(p.Pid(), "Information")) != nullptr; }, 10000));
  const std::string report = app / "Disc Report.txt";
  bool savedText = false;
  for (const std::string& t : testsupport::ControlTexts(box))
    if (t == "Report was successfully saved as \"" + report + "\".") savedText = true;
  EXPECT_TRUE(savedText);
  Press(Child(box, "Ok"));
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(box); }, 10000));
  const std::string text = testsupport::ReadFile(report);
  EXPECT_NE(text.find("Quorvel Version 1.2.0.14\r\n"), std::string::npos);
  EXPECT_NE(text.find("Total files found: 5\r\n"), std::string::npos);
  EXPECT_NE(text.find("Files removed from hard disc: 5\r\n"), std::string::npos);
  EXPECT_NE(text.find("Errors / Skipped files: 0\r\n"), std::string::npos);

  Press(Child(main, "Close"));
  EXPECT_TRUE(p.Ended(10000));
}

// The help file beside the program: "Help" opens it in the system's help viewer.
TEST(CleanerEndToEnd, HelpOpensTheHelpFileBesideTheProgram) {
  testsupport::TempDir app;
  const std::string exe = app / "quorvl32.exe";
  ASSERT_TRUE(CopyFileA(HostPath(QUORVEL_CLEANER_EXE).c_str(), exe.c_str(), FALSE));
  ASSERT_TRUE(CopyFileA(HostPath(QUORVEL_DLGKIT_DLL).c_str(), (app / "dlgkit.dll").c_str(), FALSE));
  ASSERT_TRUE(CopyFileA(HostPath(QUORVEL_HELP_FILE).c_str(), (app / "quorvl.chm").c_str(), FALSE));

  Process p(exe, app.path());
  ASSERT_TRUE(p.Started());
  HWND main = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (main = TopWindow(p.Pid(), "Quorvel")) != nullptr; }, 60000));
  Press(Child(main, "Help"));
  // Wine's viewer, hh.exe, in a process of its own.
  HWND help = nullptr;
  EXPECT_TRUE(WaitFor(
      [&] {
        help = FindTopWindow([&](HWND h, DWORD owner) {
          return owner != p.Pid() && testsupport::WindowClass(h) == "HH Parent" &&
                 WindowText(h) == "Quorvel Help";
        });
        return help != nullptr;
      },
      30000))
      << "no help viewer window titled \"Quorvel Help\"";
  EXPECT_EQ(TopWindow(p.Pid(), "Error"), nullptr) << "the cleaner said the help file is missing";
  if (help) {
    PostMessageA(help, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(help); }, 10000));
  }
  Press(Child(main, "Close"));
  EXPECT_TRUE(p.Ended(10000));
}

}  // namespace
