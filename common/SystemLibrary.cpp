// LoadSystemLibrary (ElevatedStart.h), apart from the rest of the elevated
// start so that a program that needs only this (the cleaner) does not take it all.
#include <string>

#include "ElevatedStart.h"
#include "ITools.h"

HMODULE LoadSystemLibrary(const char* name) {
  HMODULE module = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module || GetLastError() != ERROR_INVALID_PARAMETER) return module;
  // A loader that does not know the flag: the full System32 path instead.
  char system[MAX_PATH];
  const UINT n = GetSystemDirectoryA(system, sizeof system);
  if (n == 0 || n >= sizeof system) return nullptr;
  return LoadLibraryExA((AddSlash(std::string(system, n)) + name).c_str(), nullptr,
                        LOAD_WITH_ALTERED_SEARCH_PATH);
}
