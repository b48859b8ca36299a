// A function of ntdll, which is in every process, by name: the native calls the
// Windows headers declare without an import library. Null where it has none.
#pragma once
#include <windows.h>

template <typename F>
F NtCall(const char* name) {
  return reinterpret_cast<F>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), name)));
}
