// The suite's windows at 96, 120, 144 and 192 DPI. For each resolution the
// system's LogPixels is set, and dpi_layouts (a program that declares per-monitor
// awareness, as the shipped ones do) makes the windows and reports every control.
// At every resolution each text shows whole in its control; at each other than
// 96, every place and size is the 96-DPI one times the factor, to a pixel.
// The test changes its prefix's resolution: it runs in a prefix of its own
// (tests/ui/dpi_run) and puts the old values back at its end.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string WinePath(std::string host) {
  std::replace(host.begin(), host.end(), '/', '\\');
  return "Z:" + host;
}

// A DWORD value set for the test's life, put back (or removed) at its end.
class RegistryDword {
 public:
  RegistryDword(HKEY root, const char* key, const char* name) : name_(name) {
    RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_, nullptr);
    DWORD size = sizeof old_, type = 0;
    had_ = key_ &&
           RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&old_), &size) ==
               ERROR_SUCCESS &&
           type == REG_DWORD;
  }
  ~RegistryDword() {
    if (!key_) return;
    if (had_)
      Set(old_);
    else
      RegDeleteValueA(key_, name_);
    RegCloseKey(key_);
  }
  bool Set(DWORD v) {
    return key_ && RegSetValueExA(key_, name_, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v),
                                  sizeof v) == ERROR_SUCCESS;
  }

 private:
  HKEY key_ = nullptr;
  const char* name_;
  DWORD old_ = 0;
  bool had_ = false;
};

struct Control {
  std::string cls, text, fits;
  long left, top, width, height;
};

struct Layout {
  int dpi = 0;
  std::map<std::string, Control> controls;  // "window #n"
  std::map<std::string, std::pair<long, long>> clients, pictures;
  std::map<std::string, std::string> transparent;
  std::map<std::string, std::pair<long, long>> rows;  // height, font line height
  std::vector<std::string> missing;
};

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> f;
  std::stringstream s(line);
  for (std::string part; std::getline(s, part, '\t');) f.push_back(part);
  return f;
}

// Runs a layout program (with extra arguments after the report's path) to its end
// and gives its report's lines, split at tabs.
std::vector<std::vector<std::string>> RunLayouts(const std::string& program,
                                                 const std::string& report,
                                                 const std::string& extra,
                                                 const std::string& what) {
  std::vector<std::vector<std::string>> lines;
  DeleteFileA(report.c_str());
  std::string command = "\"" + program + "\" \"" + report + "\"" + extra;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    ADD_FAILURE() << "cannot start " << program;
    return lines;
  }
  const bool ended = WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0;
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  if (!ended) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  EXPECT_TRUE(ended && code == 0) << program << " " << what << ", exit " << code;
  {
    std::ifstream in(report);
    for (std::string line; std::getline(in, line);) lines.push_back(Fields(line));
  }
  DeleteFileA(report.c_str());
  return lines;
}

// Sets the resolution, runs the layout program and reads its report.
Layout Measure(const std::string& program, int dpi) {
  RegistryDword user(HKEY_CURRENT_USER, "Control Panel\\Desktop", "LogPixels");
  RegistryDword machine(HKEY_LOCAL_MACHINE,
                        "System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts",
                        "LogPixels");
  EXPECT_TRUE(user.Set(static_cast<DWORD>(dpi)));
  EXPECT_TRUE(machine.Set(static_cast<DWORD>(dpi)));
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string report = std::string(temp) + "dpi_layout_" + std::to_string(dpi) + ".txt";
  Layout layout;
  for (const std::vector<std::string>& f :
       RunLayouts(program, report, "", "at " + std::to_string(dpi) + " DPI")) {
    if (f.size() == 2 && f[0] == "dpi") layout.dpi = std::stoi(f[1]);
    if (f.size() >= 9 && f[0] == "control")
      layout.controls[f[1] + " #" + f[2]] = {f[3],
                                             f.size() > 9 ? f[9] : "",
                                             f[8],
                                             std::stol(f[4]),
                                             std::stol(f[5]),
                                             std::stol(f[6]),
                                             std::stol(f[7])};
    if (f.size() == 4 && f[0] == "client")
      layout.clients[f[1]] = {std::stol(f[2]), std::stol(f[3])};
    if (f.size() == 5 && f[0] == "picture") {
      layout.pictures[f[1]] = {std::stol(f[2]), std::stol(f[3])};
      layout.transparent[f[1]] = f[4];
    }
    if (f.size() == 4 && f[0] == "rowheight")
      layout.rows[f[1]] = {std::stol(f[2]), std::stol(f[3])};
    if (f.size() == 2 && f[0] == "missing") layout.missing.push_back(f[1]);
  }
  return layout;
}

// Within a pixel of the 96-DPI value times the factor.
bool Scaled(long at96, long now, int dpi) {
  return std::fabs(static_cast<double>(now) - at96 * dpi / 96.0) <= 1.0;
}

// Every text whole, rows as high as their text and their pictures, menu
// pictures without their background.
void ExpectWholeTexts(const Layout& l) {
  for (const auto& [what, t] : l.transparent) {
    if (t != "-") {
      EXPECT_EQ(t, "1") << what << " picture drawn with its background at " << l.dpi;
    }
  }
  for (const auto& [key, c] : l.controls) {
    EXPECT_NE(c.fits.substr(0, 1), "0")
        << c.fits << ": " << key << " " << c.cls << " \"" << c.text << "\" at " << l.dpi << " DPI";
  }
  const auto folder = l.pictures.find("folder");
  for (const auto& [what, row] : l.rows) {
    EXPECT_GE(row.first, row.second) << what << " rows at " << l.dpi << " DPI";
    if (folder != l.pictures.end()) {
      EXPECT_GE(row.first, folder->second.second) << what << " rows at " << l.dpi << " DPI";
    }
  }
}

void ExpectScaled(const Layout& base, const Layout& l) {
  const int dpi = l.dpi;
  ASSERT_EQ(l.controls.size(), base.controls.size()) << dpi << " DPI";
  for (const auto& [key, b] : base.controls) {
    auto it = l.controls.find(key);
    ASSERT_NE(it, l.controls.end()) << key;
    const Control& c = it->second;
    SCOPED_TRACE(key + " " + c.cls + " \"" + c.text + "\" at " + std::to_string(dpi) + " DPI");
    EXPECT_EQ(c.cls, b.cls);
    EXPECT_TRUE(Scaled(b.left, c.left, dpi)) << b.left << " -> " << c.left;
    EXPECT_TRUE(Scaled(b.top, c.top, dpi)) << b.top << " -> " << c.top;
    EXPECT_TRUE(Scaled(b.width, c.width, dpi)) << b.width << " -> " << c.width;
    // A drop-down list's height is the system's, from its rows' height.
    if (c.cls != "ComboBox") {
      EXPECT_TRUE(Scaled(b.height, c.height, dpi)) << b.height << " -> " << c.height;
    }
  }
  ASSERT_EQ(l.clients.size(), base.clients.size());
  for (const auto& [window, b] : base.clients) {
    const auto& c = l.clients.at(window);
    EXPECT_TRUE(Scaled(b.first, c.first, dpi) && Scaled(b.second, c.second, dpi))
        << window << " client " << b.first << " x " << b.second << " -> " << c.first << " x "
        << c.second << " at " << dpi << " DPI";
  }
  for (const auto& [what, b] : base.pictures) {
    const auto& c = l.pictures.at(what);
    EXPECT_TRUE(Scaled(b.first, c.first, dpi) && Scaled(b.second, c.second, dpi))
        << what << " picture " << b.first << " x " << b.second << " -> " << c.first << " x "
        << c.second << " at " << dpi << " DPI";
  }
}

void CheckAtEveryResolution(const std::string& program, size_t windows) {
  const Layout base = Measure(program, 96);
  ASSERT_EQ(base.dpi, 96);
  ASSERT_EQ(base.clients.size(), windows) << "not every window was made";
  EXPECT_TRUE(base.missing.empty()) << base.missing.front();
  ExpectWholeTexts(base);
  for (int dpi : {120, 144, 192}) {
    const Layout l = Measure(program, dpi);
    ASSERT_EQ(l.dpi, dpi) << "the system did not take the resolution";
    EXPECT_TRUE(l.missing.empty());
    ExpectWholeTexts(l);
    ExpectScaled(base, l);
  }
}

// Under a high-contrast scheme (High Contrast Black's colours set in this
// prefix; Wine cannot switch high contrast on, so the program tells the form
// layer it is on) every text of every window shows: its pixels hold more than
// the colour behind it.
void CheckReadableUnderHighContrast(const std::string& program, size_t windows) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string report = std::string(temp) + "contrast_layout.txt";
  std::map<std::string, int> texts;
  for (const std::vector<std::string>& f :
       RunLayouts(program, report, " contrast", "under high contrast")) {
    if (f.size() < 5 || f[0] != "contrast") continue;
    ++texts[f[1]];
    EXPECT_EQ(f[4], "1") << f[1] << " " << f[3] << " \"" << (f.size() > 5 ? f[5] : "") << "\"";
  }
  EXPECT_EQ(texts.size(), windows) << "not every window was read";
}

TEST(Contrast, EveryTextOfTheCleanerAndDlgkitWindowsShows) {
  // the main window's three pages, settings, About, message box, description box
  CheckReadableUnderHighContrast(WinePath(QUORVEL_CLEANER_LAYOUTS), 7);
}

TEST(Contrast, EveryTextOfTheSetupAndRemovalWindowsShows) {
  CheckReadableUnderHighContrast(WinePath(QUORVEL_SETUP_LAYOUTS), 3);
  CheckReadableUnderHighContrast(WinePath(QUORVEL_REMOVER_LAYOUTS), 2);
}

TEST(Dpi, TheCleanerWindowsAndDlgkitBoxesScaleWithTheResolution) {
  // main window, settings, About, message box, description box
  CheckAtEveryResolution(WinePath(QUORVEL_CLEANER_LAYOUTS), 5);
}

TEST(Dpi, TheSetupWindowsScaleWithTheResolution) {
  // main window, About, folder choice
  CheckAtEveryResolution(WinePath(QUORVEL_SETUP_LAYOUTS), 3);
}

TEST(Dpi, TheRemovalWindowsScaleWithTheResolution) {
  // main window, About
  CheckAtEveryResolution(WinePath(QUORVEL_REMOVER_LAYOUTS), 2);
}

}  // namespace
