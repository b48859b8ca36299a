// The cleaner's About box.
#include "about_box.h"

#include "dlgkit.h"
#include "id_enum.h"
#include "TextFormat.h"

namespace cleaner {

namespace {
// The size from which the layout is worked out. The Ok button, for example, lands at 395 - 16 - 75
// = 304 across and 376 - 3 - 16 - 25 = 332 down.
constexpr int kWidth = 395, kHeight = 376;
const ui::Font kBold{"MS Sans Serif", 8, true, false, false, ui::clWindowText};

// Groups the digits by the user's locale, 524288 becoming "524,288" where the separator is a
// comma. If the formatting call fails, the plain digits are returned.
std::string NumberWithSeparators(uint64_t value) {
  // These defaults stand if the locale queries below fail.
  char sep[8] = ",", dec[8] = ".";
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, sep, sizeof sep);
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, dec, sizeof dec);
  NUMBERFMTA fmt{};
  // Whole numbers only: the decimal sign is still handed over, as the structure requires one, but
  // does not appear.
  fmt.NumDigits = 0;
  fmt.LeadingZero = 1;  // else zero comes out empty
  fmt.Grouping = 3;
  fmt.lpDecimalSep = dec;
  fmt.lpThousandSep = sep;
  fmt.NegativeOrder = 1;
  const std::string digits = std::to_string(value);
  char out[64] = "";
  if (GetNumberFormatA(LOCALE_USER_DEFAULT, 0, digits.c_str(), &fmt, out, sizeof out) > 0)
    return out;
  return digits;
}
}  // namespace

std::string DllInfoText() {
  return std::string("Uses ") + GetInfo(0) + "\r" + GetInfo(1) + "\r" + GetInfo(2);
}

std::string OsLineText(DWORD platformId, DWORD major, DWORD minor, DWORD build,
                       const std::string& servicePack) {
  const char* name = "Windows";
  DWORD shownBuild = 0;
  if (platformId == VER_PLATFORM_WIN32_WINDOWS) {
    name = "Windows 95";
    // On this platform the high word of the build repeats the version: of 0x040A08AE only 0x08AE
    // is kept, shown as 2222.
    shownBuild = build & 0xFFFF;
  } else if (platformId == VER_PLATFORM_WIN32_NT) {
    name = "Windows NT";
    shownBuild = build;
  } else {
    // An unknown platform gets no build number or service pack.
    return Format("%s %d.%d", name, static_cast<int>(major), static_cast<int>(minor));
  }
  if (servicePack.empty())
    return Format("%s %d.%d (Build %d)", name, static_cast<int>(major), static_cast<int>(minor),
                  static_cast<int>(shownBuild));
  return Format("%s %d.%d (Build %d: %s)", name, static_cast<int>(major), static_cast<int>(minor),
                static_cast<int>(shownBuild), servicePack.c_str());
}

std::string OsLine() {
  OSVERSIONINFOA v{};
  // The call fails unless the structure's size is set first.
  v.dwOSVersionInfoSize = sizeof v;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // Zeros take the unknown-platform branch, so a failed query reads "Windows 0.0".
  if (!GetVersionExA(&v)) return OsLineText(0, 0, 0, 0, "");
#pragma GCC diagnostic pop
  return OsLineText(v.dwPlatformId, v.dwMajorVersion, v.dwMinorVersion, v.dwBuildNumber,
                    v.szCSDVersion);
}

// The 64-bit count: machines with 4 GiB or more show their real amount.
std::string MemoryLineText(uint64_t bytes) {
  // The shift divides by 1024 and rounds down: 536,870,912 bytes give 524,288 KB.
  return "Physical memory available to Windows: " + NumberWithSeparators(bytes >> 10) + " KB";
}

std::string MemoryLine() {
  // Zeroed first, so a failed query shows 0 KB rather than a random amount.
  MEMORYSTATUSEX m{};
  m.dwLength = sizeof m;
  GlobalMemoryStatusEx(&m);
  return MemoryLineText(m.ullTotalPhys);
}

TAboutBox::TAboutBox() {
  HelpTopic = id::kHelpAbout;
  if_title.Build(*this, kWidth, kHeight, 240);
  if_title.OnMouseDown = [this](ui::MouseButton, int, int) { if_titleMouseDown(); };
  if_close.OnClick = [this] { if_closeClick(); };

  Image1.Create(*this, 16, 40, 64, 64);
  Label1.SetFont(kBold);
  Label1.Create(*this, 96, 42, 280, 16, "Quorvel");
  Label2.Create(*this, 96, 62, 280, 16, "Version 1.2.0.14");
  // Three lines, broken only where the text has its carriage returns: wide
  // enough for the longest, never wrapped.
  DLLInfo.Create(*this, 96, 86, kWidth - 96 - 9, 48);
  Label7.Create(*this, 96, 142, 280, 16, "Architecture: 32-bit  /  Processor: x86");
  Label8.Create(*this, 96, 162, 280, 16, "Class: Cleanup / System Utility");
  Bevel1.SetKind(ui::Bevel::Kind::TopLine);
  Bevel1.Create(*this, 16, 196, kWidth - 32, 2);
  OS.Create(*this, 16, 212, kWidth - 32, 16);
  PMem.Create(*this, 16, 236, kWidth - 32, 16);
  bt_ok.Create(*this, kWidth - 16 - 75, kHeight - 3 - 16 - 25, 75, 25, "Ok");
  bt_ok.SetDefault(true);
  bt_ok.OnClick = [this] { if_closeClick(); };
}

void TAboutBox::FormCreate() {
  Image1.LoadBitmap("LOGO");
  SIZE s = Image1.PictureSize();
  // The 64 by 64 frame gives way to the picture's own size; with no picture loaded it stays as
  // created.
  if (s.cx > 0) Image1.SetBounds({Image1.Left(), Image1.Top(), s.cx, s.cy});
  DLLInfo.SetCaption(DllInfoText());
  OS.SetCaption(OsLine());
  PMem.SetCaption(MemoryLine());
}

// Shared by the title strip's close button and Ok, so both leave the box the same way.
void TAboutBox::if_closeClick() { Close(); }

void TAboutBox::if_titleMouseDown() { ui::BeginTitleDrag(Handle()); }

}  // namespace cleaner
