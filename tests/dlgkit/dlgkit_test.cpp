// dlgkit.dll loaded by name, as its callers do, and driven through its exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/gui.h"

using testsupport::WindowWatcher;

namespace {

using GetInfoFn = const char*(__stdcall*)(uint8_t);
using MsgBoxFn = void(__stdcall*)(const char*, const char*);
using DescBoxFn = void(__stdcall*)(const char*, const char*, uint16_t, uint16_t, uint16_t);

// Loads the library anew for each test and looks up its three functions by their plain names.
// gtest runs TearDown even after a fatal failure in SetUp, so the handle is given back when a
// lookup fails too; the null check covers a load that failed.
class Dlgkit : public testing::Test {
 protected:
  void SetUp() override {
    lib = LoadLibraryA("dlgkit.dll");
    ASSERT_NE(lib, nullptr);
    // The step through void* avoids the compiler's warning about casting between unlike function
    // types. A name that is not exported gives null, which the last assertion of SetUp catches.
    GetInfo = reinterpret_cast<GetInfoFn>(reinterpret_cast<void*>(GetProcAddress(lib, "GetInfo")));
    DKMsgBox = reinterpret_cast<MsgBoxFn>(reinterpret_cast<void*>(GetProcAddress(lib, "DKMsgBox")));
    DKDescBox =
        reinterpret_cast<DescBoxFn>(reinterpret_cast<void*>(GetProcAddress(lib, "DKDescBox")));
    ASSERT_TRUE(GetInfo && DKMsgBox && DKDescBox);
  }
  void TearDown() override {
    if (lib) FreeLibrary(lib);
  }
  bool Has(const std::vector<std::string>& texts, const std::string& t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
  }
  HMODULE lib = nullptr;
  GetInfoFn GetInfo = nullptr;
  MsgBoxFn DKMsgBox = nullptr;
  DescBoxFn DKDescBox = nullptr;
};

// Names in a PE file's export table, read from the file's bytes.
std::set<std::string> ExportNames(const std::string& path) {
  // A file that cannot be opened leaves b empty, and the first at() below then throws, which gtest
  // reports as a failure of the test.
  std::ifstream f(path, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto u16 = [&](size_t o) { return *reinterpret_cast<const uint16_t*>(&b.at(o)); };
  auto u32 = [&](size_t o) { return *reinterpret_cast<const uint32_t*>(&b.at(o)); };
  // The dword at 0x3C is the offset of the PE signature. The optional header follows the 4
  // signature bytes and the 20-byte file header, hence 24.
  size_t pe = u32(0x3C), opt = pe + 24;
  bool pe32plus = u16(opt) == 0x20B;
  // The data directories start 16 bytes later in PE32+, whose address-sized fields are wider. The
  // first directory is the export table, so its RVA is the first dword there.
  size_t dirs = opt + (pe32plus ? 112 : 96);
  uint32_t exportRva = u32(dirs);
  // The section table follows the optional header, whose size is stored in the file header and has
  // to be read, as it differs between the two formats.
  size_t sections = opt + u16(pe + 20);
  // The file is read as it lies on disk, not as it is mapped, so each RVA goes through the section
  // that holds it. With va 0x1000, size 0x500 and raw 0x400, RVA 0x1234 becomes offset 0x634.
  auto toOffset = [&](uint32_t rva) -> size_t {
    for (int i = 0; i < u16(pe + 6); ++i) {
      size_t s = sections + 40 * static_cast<size_t>(i);
      uint32_t va = u32(s + 12), size = u32(s + 8), raw = u32(s + 20);
      if (rva >= va && rva < va + size) return raw + (rva - va);
    }
    throw std::runtime_error("rva outside the sections");
  };
  size_t ed = toOffset(exportRva);
  std::set<std::string> names;
  // The export directory holds the number of names at 24 and the RVA of the name table at 32. Each
  // name takes two translations: one to reach the table, one for the string RVA in its entry i.
  // Exports by ordinal alone have no entry here.
  for (uint32_t i = 0; i < u32(ed + 24); ++i)
    names.insert(b.c_str() + toOffset(u32(toOffset(u32(ed + 32)) + 4 * i)));
  return names;
}

TEST_F(Dlgkit, ExportsExactlyThreeUndecoratedNames) {
  char self[MAX_PATH];
  // Asks for the path of the module really loaded, since LoadLibraryA was given a bare name and
  // chose the folder itself.
  GetModuleFileNameA(lib, self, MAX_PATH);
  const std::set<std::string> expected{"DKDescBox", "DKMsgBox", "GetInfo"};
  EXPECT_EQ(ExportNames(self), expected);
  // The shipped 32-bit library, where stdcall names would carry "@n" unless stripped.
  std::string shipped = std::string("Z:") + SHIPPED_DLGKIT;
  std::replace(shipped.begin(), shipped.end(), '/', '\\');
  // make test builds it before the tests run: a missing library is a failure.
  ASSERT_NE(GetFileAttributesA(shipped.c_str()), INVALID_FILE_ATTRIBUTES)
      << "no 32-bit build at " << shipped;
  EXPECT_EQ(ExportNames(shipped), expected);
}

// The system versions a PE file's optional header asks for (the same offsets in
// PE32 and PE32+): operating system major/minor, subsystem major/minor.
std::vector<uint16_t> SystemVersions(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto u16 = [&](size_t o) { return *reinterpret_cast<const uint16_t*>(&b.at(o)); };
  const size_t opt = *reinterpret_cast<const uint32_t*>(&b.at(0x3C)) + 24;
  // The four fields sit at equal offsets because PE32+ widens the image base into the place of a
  // field that only PE32 has.
  return {u16(opt + 40), u16(opt + 42), u16(opt + 48), u16(opt + 50)};
}

TEST_F(Dlgkit, ShippedFilesNameVistaAsTheOldestSystem) {
  std::string bin = std::string("Z:") + SHIPPED_DLGKIT;
  std::replace(bin.begin(), bin.end(), '/', '\\');
  // Keeps the folder with its final backslash, so "Z:\out\dlgkit.dll" becomes "Z:\out\" and file
  // names can be appended directly.
  bin = bin.substr(0, bin.find_last_of('\\') + 1);
  char self[MAX_PATH];
  GetModuleFileNameA(lib, self, MAX_PATH);
  for (const std::string& file : {bin + "quorvl32.exe", bin + "dlgkit.dll", bin + "setup.exe",
                                  bin + "remover.exe", bin + "packer.exe", std::string(self)}) {
    ASSERT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << file;
    EXPECT_EQ(SystemVersions(file), (std::vector<uint16_t>{6, 0, 6, 0})) << file;
  }
}

TEST_F(Dlgkit, GetInfoGivesConstantTexts) {
  EXPECT_STREQ(GetInfo(0), "Dlgkit DLL");
  EXPECT_STREQ(GetInfo(1), "Version 1.3, Rev. D");
  ASSERT_NE(GetInfo(2), nullptr);
  EXPECT_GT(strlen(GetInfo(2)), 0u);
  EXPECT_EQ(strchr(GetInfo(2), '\n'), nullptr) << "one line";
  // Compares addresses, not characters: a caller may hold on to the pointer across calls.
  for (uint8_t i = 0; i < 3; ++i)
    EXPECT_EQ(GetInfo(i), GetInfo(i)) << "same pointer for " << int(i);
  // An index past the last text gives an empty string; a null pointer would fail this comparison.
  EXPECT_STREQ(GetInfo(3), "");
  EXPECT_STREQ(GetInfo(255), "");
}

TEST_F(Dlgkit, MessageBoxShowsTheTitleTableAndClosesOnOk) {
  struct Case {
    const char* title;
    const char* caption;
    const char* shown;
  };
  // Compared letter for letter with what the box shows, so the spelling has to stay as it is.
  const char* bad = "An error has ocured while trying to access encapsulated Message.";
  // Titles match by exact case: "warning" is as unknown as "Hello". An unknown title gives the
  // Error caption and the fixed text in place of the caller's message.
  const Case cases[] = {
      {"Error", "Error", "Disk is full"},
      {"Information", "Information", "Disk is full"},
      {"Question", "Question", "Disk is full"},
      {"Warning", "Warning", "Disk is full"},
      {"warning", "Error", bad},
      {"Hello", "Error", bad},
      {"", "Error", bad},
  };
  // A window of the caller, disabled while the box shows.
  HWND caller = CreateWindowExA(0, "STATIC", "caller", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                nullptr, nullptr, nullptr);
  for (const Case& c : cases) {
    // Starts as true so that the check below fails if the callback never ran.
    bool callerEnabled = true;
    // DKMsgBox returns only once its box has closed, so the watcher must exist before the call,
    // and both the press and the look at the caller's state happen in its callback.
    WindowWatcher watch([&](HWND w) {
      callerEnabled = IsWindowEnabled(caller);
      testsupport::PressButton(w, "Ok");
    });
    DKMsgBox(c.title, "Disk is full");
    ASSERT_EQ(watch.Windows().size(), 1u) << c.title;
    const auto& box = watch.Windows()[0];
    EXPECT_EQ(box.caption, c.caption) << c.title;
    EXPECT_TRUE(Has(box.texts, c.caption)) << c.title << ": the strip shows the caption";
    EXPECT_TRUE(Has(box.texts, c.shown)) << c.title;
    if (std::string(c.shown) == bad) {
      EXPECT_FALSE(Has(box.texts, "Disk is full")) << c.title;
    }
    EXPECT_TRUE(Has(box.texts, "Ok"));
    EXPECT_EQ(box.client.right, 465);
    EXPECT_EQ(box.client.bottom, 141);
    EXPECT_FALSE(callerEnabled) << c.title;
    EXPECT_TRUE(IsWindowEnabled(caller));
    EXPECT_FALSE(IsWindow(box.hwnd)) << "each call's window is gone after it";
  }
  DestroyWindow(caller);
}

TEST_F(Dlgkit, MessageBoxClosesOnItsCloseButton) {
  WindowWatcher watch([](HWND w) { testsupport::PressButton(w, "Close"); });
  DKMsgBox("Information", "Bye");
  ASSERT_EQ(watch.Windows().size(), 1u);
}

// At 255 characters the text is shown whole; at 256 it is replaced by the error text, not cut. The
// interval of 60000 ms leaves the closing to the button.
TEST_F(Dlgkit, DescriptionBoxLimitIs255Characters) {
  for (size_t n : {size_t{255}, size_t{256}}) {
    std::string text(n, 'x');
    WindowWatcher watch([](HWND w) { testsupport::PressButton(w, "Close"); });
    DKDescBox("Quorvel", text.c_str(), 60000, 0, 0);
    ASSERT_EQ(watch.Windows().size(), 1u) << n;
    const auto& box = watch.Windows()[0];
    EXPECT_EQ(box.caption, "Quorvel");
    EXPECT_EQ(box.client.right, 329);
    EXPECT_EQ(box.client.bottom, 89);
    if (n == 255) {
      EXPECT_TRUE(Has(box.texts, text));
    } else {
      EXPECT_TRUE(Has(box.texts, "Internal error has occured."));
      EXPECT_FALSE(Has(box.texts, text));
    }
  }
}

TEST_F(Dlgkit, DescriptionBoxIsPlacedOrCentred) {
  struct Case {
    uint16_t left, top;
  };
  // Only 0, 0 together means centred. A single zero is an ordinary coordinate: {0, 300} puts the
  // box at the left edge, 300 pixels down.
  for (Case c : {Case{0, 0}, Case{0, 300}, Case{120, 0}, Case{200, 150}}) {
    WindowWatcher watch([](HWND w) { testsupport::PressButton(w, "Close"); });
    DKDescBox("Quorvel", "*.tmp; *.temp", 60000, c.left, c.top);
    ASSERT_EQ(watch.Windows().size(), 1u);
    const RECT& r = watch.Windows()[0].rect;
    if (c.left == 0 && c.top == 0) {
      // Halving may lose a pixel: a box 335 wide on a 1024 screen spans 344 to 679, whose middle
      // comes out as 511 against 512.
      EXPECT_NEAR((r.left + r.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
      EXPECT_NEAR((r.top + r.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
    } else {
      EXPECT_EQ(r.left, c.left);
      EXPECT_EQ(r.top, c.top);
    }
  }
}

TEST_F(Dlgkit, DescriptionBoxClosesItselfAfterItsInterval) {
  // No callback here: nothing presses a button, so the interval alone can end the call.
  WindowWatcher watch;
  DWORD start = GetTickCount();
  DKDescBox("Quorvel", "closes by itself", 700, 0, 0);
  DWORD took = GetTickCount() - start;
  ASSERT_EQ(watch.Windows().size(), 1u);
  // Counted from the tick noted for the window, with 100 ms of slack below the 700 for the coarse
  // tick count and late noticing. Unsigned subtraction stays right when the count wraps.
  EXPECT_GE(GetTickCount() - watch.Windows()[0].tick, 600u);
  EXPECT_LT(took, 5000u);
}

TEST_F(Dlgkit, DescriptionBoxClosesAtOnceOnItsCloseButton) {
  WindowWatcher watch([](HWND w) { testsupport::PressButton(w, "Close"); });
  DWORD start = GetTickCount();
  DKDescBox("Quorvel", "closed early", 6000, 0, 0);
  // Half the interval of 6000 ms, so a return within it comes from the button and not from the
  // timer.
  EXPECT_LT(GetTickCount() - start, 3000u);
  ASSERT_EQ(watch.Windows().size(), 1u);
  // Nothing of the box fires later.
  testsupport::WindowWatcher later;
  // Dispatches what is still queued for this thread while the second watcher, created first, looks
  // for a new window.
  testsupport::PumpMessages(300);
  EXPECT_TRUE(later.Windows().empty());
}

}  // namespace
