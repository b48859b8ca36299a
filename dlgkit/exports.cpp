// The three exports. Nothing thrown inside crosses the library boundary.
#include "boxes.h"
#include "dlgkit.h"

namespace {
const char kName[] = "Dlgkit DLL";
const char kVersion[] = "Version 1.3, Rev. D";
// One line of the About box, which has room for about 290 pixels of it.
const char kNotice[] = "Copyright (c) The Quorvel developers";
const char kNothing[] = "";

std::string Text(const char* s) { return s ? s : ""; }
}  // namespace

extern "C" const char* __stdcall GetInfo(uint8_t index) {
  switch (index) {
    case 0:
      return kName;
    case 1:
      return kVersion;
    case 2:
      return kNotice;
    default:
      return kNothing;
  }
}

extern "C" void __stdcall DKMsgBox(const char* title, const char* message) {
  try {
    dlgkit::TMsgBox box;
    box.CreateForm();
    box.Prepare(Text(title), Text(message));
    box.ShowModal();
  } catch (...) {
  }
}

extern "C" void __stdcall DKDescBox(const char* title, const char* description, uint16_t interval,
                                    uint16_t left, uint16_t top) {
  try {
    dlgkit::TDescBox box;
    box.CreateForm();
    box.Prepare(Text(title), Text(description), interval, left, top);
    box.ShowModal();
  } catch (...) {
  }
}
