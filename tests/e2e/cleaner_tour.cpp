// Walks the cleaner through its three pages on a small junk folder and saves a
// picture of its window on each page (page1.bmp ... page3.bmp in the given
// folder), for the user documentation: tools/cleaner-shot.
//   cleaner_tour QUORVL32.EXE OUTFOLDER
#include <windows.h>

#include <cstdio>
#include <string>

#include "drive_helpers.h"
#include "support/external_app.h"
#include "support/gui.h"
#include "support/temp_dir.h"

namespace {

using e2e::ChildOfClass;
using testsupport::WindowText;

// The window as it shows on the screen, as a 24-bit bitmap file.
bool SaveWindow(HWND w, const std::string& path) {
  RECT r;
  GetWindowRect(w, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = width;
  // A positive height makes the rows run bottom-up, the usual order in a bitmap file, so the bits
  // can be written out unchanged.
  bi.bmiHeader.biHeight = height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  // The pixel memory belongs to the bitmap and goes with it, so the file has to be written before
  // DeleteObject.
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  // Copies from the screen, not from the window, so the window must be uncovered and fully painted
  // by now.
  BitBlt(mem, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  // GDI may batch drawing calls; the copy has to be finished before the bits are read directly.
  GdiFlush();
  // Bitmap rows are padded to a multiple of 4 bytes: 101 pixels take 303 bytes, stored as 304.
  const DWORD stride = ((width * 3 + 3) & ~3), size = stride * height;
  // Starts with the letters "BM". The pixels begin after both headers, 14 + 40 = 54 bytes in.
  BITMAPFILEHEADER fh{0x4D42, static_cast<DWORD>(sizeof fh + sizeof bi.bmiHeader + size), 0, 0,
                      sizeof fh + sizeof bi.bmiHeader};
  bool ok = false;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    ok = std::fwrite(&fh, sizeof fh, 1, f) == 1 &&
         std::fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f) == 1 &&
         std::fwrite(bits, size, 1, f) == 1;
    std::fclose(f);
  }
  // A bitmap cannot be deleted while selected into a device context, so the old object goes back
  // first.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return ok;
}

int Fail(const char* what) {
  std::fprintf(stderr, "cleaner_tour: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: cleaner_tour QUORVL32.EXE OUTFOLDER");
  const std::string out = std::string(argv[2]) + "\\";
  const std::string name = "Sample folder";
  const std::string junk = "C:\\" + name;
  testsupport::RemoveAll(junk);
  testsupport::MakeFolder(junk);
  testsupport::MakeFolder(junk + "\\Drafts");
  testsupport::WriteFile(junk + "\\setup.tmp", std::string(12000, 't'));
  testsupport::WriteFile(junk + "\\~letter.doc", std::string(3000, 'd'));
  testsupport::WriteFile(junk + "\\Drafts\\notes.old", std::string(5000, 'o'));
  testsupport::WriteFile(junk + "\\Drafts\\Thumbs.db", std::string(20000, 'b'));
  testsupport::WriteFile(junk + "\\report.txt", "keep");
  // Removes the sample folder on every return below. Declared before app, it is destroyed after
  // it.
  struct Guard {
    std::string p;
    ~Guard() { testsupport::RemoveAll(p); }
  } guard{junk};

  testsupport::ExternalApp app;
  // The folder tree opens at the root of the drive the cleaner starts on, where the sample folder
  // is a row.
  if (!app.Start(argv[1], "C:\\")) return Fail("cannot start the cleaner");
  HWND main = app.WaitWindow("Quorvel", 120000);
  if (!main) return Fail("no cleaner window");
  HWND list = ChildOfClass(main, "ListBox");
  if (!testsupport::WaitUntil([&] { return e2e::RowIndex(list, name) >= 0; }, 10000))
    return Fail("no sample folder row");
  e2e::OpenRow(list, e2e::RowIndex(list, name));
  // The row is opened by posted keys, so the sub-folder's appearance is the sign that the cleaner
  // has entered the folder.
  testsupport::WaitUntil([&] { return e2e::RowIndex(list, "Drafts") >= 0; }, 10000);
  for (const char* option : {"Temporary files [secure]", "Old unneeded files [secure]",
                             "All THUMBS.DB (thumbnails) files [care]"}) {
    HWND box = ChildOfClass(main, "Button", option);
    // A click toggles the box, so one that is already ticked is left alone.
    if (box && SendMessageA(box, BM_GETCHECK, 0, 0) != BST_CHECKED) testsupport::PostButton(box);
  }
  // The clicks are only posted; this pause gives the cleaner time to handle them and repaint
  // before the picture.
  testsupport::PumpMessages(1500);
  if (!SaveWindow(main, out + "page1.bmp")) return Fail("cannot save page 1");

  // Both are looked up before Continue: the status line is known by its start-up text, which the
  // scan changes, and Control also finds "Clean >" while its page is hidden.
  HWND clean = e2e::Control(main, "Button", "Clean >");
  HWND status = e2e::Control(main, "Static", "Welcome to Quorvel!");
  testsupport::PostButton(main, "Continue >");
  if (!clean || !status) return Fail("no Clean > button or status line");
  // Waits for both signs, as the button is enabled only after the status already reads "Idle".
  if (!testsupport::WaitUntil(
          [&] { return WindowText(status) == "Idle" && IsWindowEnabled(clean); }, 60000))
    return Fail("the scan did not end");
  testsupport::PumpMessages(1000);
  if (!SaveWindow(main, out + "page2.bmp")) return Fail("cannot save page 2");

  testsupport::PostButton(clean);
  if (!testsupport::WaitUntil(
          [&] { return WindowText(status) == "Quorvel has finished its job!"; }, 60000))
    return Fail("the cleaning did not end");
  testsupport::PumpMessages(1000);
  if (!SaveWindow(main, out + "page3.bmp")) return Fail("cannot save page 3");
  testsupport::PostButton(main, "Close");
  // Gives the cleaner up to ten seconds to end before the guard removes the folder it worked in.
  app.WaitExit(10000);
  return 0;
}
