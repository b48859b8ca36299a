// What a screen reader hears of a window: its MSAA object read the way readers
// read it (AccessibleObjectFromWindow, which asks the window first).
#pragma once
#include <windows.h>

#include <string>

namespace testsupport {

struct Accessible {
  bool found = false;
  std::string name;
  long role = 0;
  long state = 0;
};
Accessible ReadAccessible(HWND window);

}  // namespace testsupport
