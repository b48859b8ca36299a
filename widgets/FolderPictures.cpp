/*
 * Turns a drive type or folder kind into a pair of ready-painted bitmaps. The shell lookups give
 * an icon index, or -1 when shell icons are off or a query fails; the name functions give a
 * resource name to fall back on. BuildImagePair takes both, draws from the shell's image list if
 * it can, and otherwise recolours and scales the resource bitmap. All of it hangs on one flag set
 * during static initialisation, according to whether COM could be started.
 */
#include "FolderPictures.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include "ui.h"

namespace {

// COM for the shell's image list, taken when the unit starts and given back at its end.
struct TUnitStart {
  bool comTaken = false;
  TUnitStart() {
    // S_FALSE, meaning COM was already initialised on this thread, also counts as success and also
    // needs its matching CoUninitialize.
    comTaken = SUCCEEDED(CoInitialize(nullptr));
    UseShellIcons = comTaken;
  }
  ~TUnitStart() {
    if (comTaken) CoUninitialize();
  }
};

// The platform's new-style (Windows 95 and later) controls are always on here.
constexpr bool kNewStyleControls = true;

// The list belongs to the system, so callers must not destroy it.
HIMAGELIST SystemSmallImages() {
  SHFILEINFOA info{};
  return reinterpret_cast<HIMAGELIST>(SHGetFileInfoA(
      "", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES));
}

// A copy of a bitmap whose transparent colour is painted in the given colour.
HBITMAP RecolouredCopy(HDC screen, HBITMAP source, int w, int h, COLORREF transparent,
                       COLORREF colour) {
  HBITMAP copy = CreateCompatibleBitmap(screen, w, h);
  if (!copy) return nullptr;
  HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
  HGDIOBJ oldFrom = SelectObject(from, source), oldTo = SelectObject(to, copy);
  BitBlt(to, 0, 0, w, h, from, 0, 0, SRCCOPY);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (GetPixel(to, x, y) == transparent) SetPixel(to, x, y, colour);
  // Both bitmaps are deselected before the DCs go, since a bitmap can be selected into only one DC
  // at a time and the copy is used further by the caller.
  SelectObject(from, oldFrom);
  SelectObject(to, oldTo);
  DeleteDC(from);
  DeleteDC(to);
  return copy;
}

// A copy of a picture at another size, smoothed; its colours are already final.
HBITMAP ScaledCopy(HDC screen, HBITMAP source, int w, int h) {
  HBITMAP copy = CreateCompatibleBitmap(screen, w, h);
  if (!copy) return nullptr;
  HDC to = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(to, copy);
  ui::DrawPicture(to, source, 0, 0, w, h, false);
  SelectObject(to, old);
  DeleteDC(to);
  return copy;
}

// The source scaled by size / 16: itself at 16, else a scaled copy (the source is freed).
HBITMAP AtSize(HDC screen, HBITMAP source, int size) {
  BITMAP info{};
  // A null source passes straight through, so a failed recolouring simply yields a null picture.
  if (!source || size == 16 || !GetObjectA(source, sizeof info, &info)) return source;
  // At size 24 a 16 by 15 bitmap becomes 24 by 23, as MulDiv rounds 22.5 up.
  HBITMAP copy =
      ScaledCopy(screen, source, MulDiv(info.bmWidth, size, 16), MulDiv(info.bmHeight, size, 16));
  // The source goes even if scaling failed; the caller must use only the returned handle.
  DeleteObject(source);
  return copy;
}

HBITMAP IconBitmap(HDC screen, HIMAGELIST list, int icon, int w, int h, COLORREF colour) {
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  if (!bitmap) return nullptr;
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  HBRUSH brush = CreateSolidBrush(colour);
  RECT r{0, 0, w, h};
  // The fill shows through wherever the icon is transparent, and is all that remains if no icon
  // can be extracted.
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  // Preset to the wanted size, so a failed size query leads to the direct draw.
  int listW = w, listH = h;
  ImageList_GetIconSize(list, &listW, &listH);
  if (listW == w && listH == h) {
    ImageList_DrawEx(list, icon, dc, 0, 0, w, h, colour, CLR_DEFAULT, ILD_NORMAL);
  } else if (HICON i = ImageList_GetIcon(list, icon, ILD_NORMAL)) {
    // The list's icons are of another size than the rows want: let the icon scale.
    DrawIconEx(dc, 0, 0, i, w, h, 0, nullptr, DI_NORMAL);
    DestroyIcon(i);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  return bitmap;
}

}  // namespace

// A constant initialiser is applied before any constructor runs, so it cannot overwrite what
// unitStart stores here.
bool UseShellIcons = false;
static TUnitStart unitStart;

void TImagePair::Free() {
  for (HBITMAP& image : Image) {
    if (image) DeleteObject(image);
    // Nulling makes a second Free harmless and lets BuildImagePair fill the pair again.
    image = nullptr;
  }
}

std::string DriveBitmapName(UINT driveType) {
  static const char* const names[] = {"FC_HARD",    "FC_HARD",  "FC_FLOPPY", "FC_HARD",
                                      "FC_NETWORK", "FC_CDROM", "FC_RAM"};
  // Indexed by GetDriveType's result: DRIVE_CDROM, 5, gives "FC_CDROM95", while 7 or more falls
  // back to entry 0.
  std::string name = names[driveType < 7 ? driveType : 0];
  return kNewStyleControls ? name + "95" : name;
}

std::string FolderBitmapName(TFolderItemKind kind) {
  static const char* const names[] = {"FC_CLOSEDFOLDER", "FC_OPENFOLDER", "FC_CURRENTFOLDER"};
  // The kind is an unchecked index, so the table must keep the enum's order.
  std::string name = names[kind];
  return kNewStyleControls ? name + "95" : name;
}

int ShellDriveIcon(char letter) {
  if (!UseShellIcons || !SystemSmallImages()) return -1;
  SHFILEINFOA info{};
  // Callers pass the lower-case letter.
  if (!SHGetFileInfoA(DriveRoot(letter).c_str(), 0, &info, sizeof info,
                      SHGFI_SYSICONINDEX | SHGFI_SMALLICON))
    return -1;
  return info.iIcon;
}

int ShellFolderIcon(bool open) {
  if (!UseShellIcons || !SystemSmallImages()) return -1;
  SHFILEINFOA info{};
  UINT flags = SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES;
  if (open) flags |= SHGFI_OPENICON;
  // With SHGFI_USEFILEATTRIBUTES the shell goes by the directory attribute, so this path need not
  // exist.
  if (!SHGetFileInfoA("c:\\directory", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info, flags))
    return -1;
  return info.iIcon;
}

void BuildImagePair(TImagePair& pair, int shellIcon, const std::string& bitmapName,
                    COLORREF background, int size) {
  // A pair holding even one bitmap is left alone; call Free first to rebuild it for a new colour
  // or size.
  if (!pair.Empty()) return;
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  HDC screen = GetDC(nullptr);
  HIMAGELIST list = shellIcon >= 0 ? SystemSmallImages() : nullptr;
  if (list) {
    pair.Image[0] = IconBitmap(screen, list, shellIcon, size, size, background);
    pair.Image[1] = IconBitmap(screen, list, shellIcon, size, size, highlight);
  } else {
    // If loading fails the pair stays empty, and a later call tries again.
    HBITMAP work = ui::LoadBitmapResource(bitmapName);
    if (work) {
      BITMAP info{};
      GetObjectA(work, sizeof info, &info);
      const COLORREF transparent = ui::TransparentColor(work);
      // Recoloured first, so that smoothing never blends in the transparent colour.
      pair.Image[0] = AtSize(screen,
                             RecolouredCopy(screen, work, info.bmWidth, info.bmHeight, transparent,
                                            background),
                             size);
      pair.Image[1] = AtSize(screen,
                             RecolouredCopy(screen, work, info.bmWidth, info.bmHeight, transparent,
                                            highlight),
                             size);
      DeleteObject(work);
    }
  }
  ReleaseDC(nullptr, screen);
}

