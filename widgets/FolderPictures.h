// The pictures of the drive box and folder list: the shell's small icons when the
// shell's image list can be had, else the FC_ bitmaps of the program's resources.
// Each comes as a pair, painted on the row colour and on the highlight colour.
#pragma once
#include <windows.h>

#include <string>

#include "FolderCtrlsLogic.h"

// True when the shell's small-icon list is used; decided once when the unit starts.
extern bool UseShellIcons;

// Two owned bitmaps: element 0 for a normal row, element 1 for a selected one.
class TImagePair {
 public:
  TImagePair() = default;
  ~TImagePair() { Free(); }
  TImagePair(const TImagePair&) = delete;
  TImagePair& operator=(const TImagePair&) = delete;
  void Free();
  bool Empty() const { return !Image[0] && !Image[1]; }
  HBITMAP Image[2] = {nullptr, nullptr};
};

// Fills an empty pair from the shell's small icon index (when shellIcon >= 0 and the
// list can be had) or from a named bitmap of the program, whose transparent colour
// is painted in the row colours. size is what 16 pixels are at the control's
// resolution: shell icons are made size pixels square, bitmaps scaled by size / 16.
void BuildImagePair(TImagePair& pair, int shellIcon, const std::string& bitmapName,
                    COLORREF background, int size = 16);
// Shell small-icon indexes; -1 when the list cannot be had.
int ShellDriveIcon(char letter);
int ShellFolderIcon(bool open);
// Bitmap names of the fallback pictures.
std::string DriveBitmapName(UINT driveType);
std::string FolderBitmapName(TFolderItemKind kind);
