// The final path of an open handle, apart from the rest of Deletion.h's units
// so that a program that needs only this (the cleaner) does not take them all.
#include <winternl.h>

#include <vector>

#include "Deletion.h"
#include "ITools.h"
#include "MBCSUtil.h"
#include "NtCall.h"

namespace {

// The object's own name, where the system gives it as "\\??\\X:\\...": Wine
// answers the final path of a file past MAX_PATH so, and not otherwise.
std::wstring ObjectNameOf(HANDLE handle) {
  using NtQueryObjectFn = NTSTATUS(NTAPI*)(HANDLE, OBJECT_INFORMATION_CLASS, PVOID, ULONG, PULONG);
  static const auto query = NtCall<NtQueryObjectFn>("NtQueryObject");
  if (!query) return {};
  std::vector<char> buffer(sizeof(UNICODE_STRING) + 65536 + sizeof(wchar_t));
  ULONG size = 0;
  if (query(handle, static_cast<OBJECT_INFORMATION_CLASS>(1), buffer.data(),
            static_cast<ULONG>(buffer.size()), &size) < 0)
    return {};
  const auto* name = reinterpret_cast<const UNICODE_STRING*>(buffer.data());
  const std::wstring text(name->Buffer, name->Length / sizeof(wchar_t));
  if (text.compare(0, 4, L"\\??\\") != 0) return {};
  return L"\\\\?\\" + text.substr(4);
}

}  // namespace

std::wstring FinalPathOfW(HANDLE handle) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD n = GetFinalPathNameByHandleW(handle, buffer.data(),
                                              static_cast<DWORD>(buffer.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return ObjectNameOf(handle);
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.assign(n + 1, L'\0');  // n is the size needed
  }
  return {};
}

std::string FinalPathOf(HANDLE handle) {
  // As the system's "A" calls give it.
  return AnsiFromWide(PlainPathForm(FinalPathOfW(handle)), true);
}
