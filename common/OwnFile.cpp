#include "OwnFile.h"

#include <wintrust.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Deletion.h"
#include "ElevatedStart.h"
#include "ITools.h"
#include "MBCSUtil.h"
#include "TextFormat.h"

// The runtime's list of the places it patches at start, as the linker lays it out.
extern "C" const char __RUNTIME_PSEUDO_RELOC_LIST__[];
extern "C" const char __RUNTIME_PSEUDO_RELOC_LIST_END__[];

namespace {

constexpr char kNotOpened[] =
    "The program cannot read its own file \"%s\": %s Nothing was done.";
constexpr char kNotTheImage[] =
    "The file \"%s\" is not the program that runs: it was replaced after the program started. "
    "Nothing was done.";

// The name the system gives the file mapped at address now: "\Device\...\x.exe"
// on Windows, "\??\C:\...\x.exe" under Wine; empty when it cannot tell.
std::wstring MappedName(const void* address) {
  using MappedFn = DWORD(WINAPI*)(HANDLE, LPVOID, LPWSTR, DWORD);
  static const auto mapped = reinterpret_cast<MappedFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "K32GetMappedFileNameW")));
  if (!mapped) return L"";
  std::wstring name(MAX_PATH, L'\0');
  for (int grow = 0; grow < 4; ++grow) {
    const DWORD n = mapped(GetCurrentProcess(), const_cast<void*>(address), name.data(),
                           static_cast<DWORD>(name.size()));
    if (n == 0) return L"";
    if (n < name.size() - 1) return name.substr(0, n);
    name.resize(name.size() * 4);
  }
  return L"";
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, wcslen(prefix), prefix) == 0;
}

// A form of an NT name that CreateFileW opens as it stands.
std::wstring OpenableForm(const std::wstring& ntName) {
  if (StartsWith(ntName, L"\\??\\")) return L"\\\\?\\" + ntName.substr(4);
  if (StartsWith(ntName, L"\\Device\\")) return L"\\\\?\\GLOBALROOT" + ntName;
  return L"";
}

// True when the name the mapping has now opens the file h holds.
bool MappingNamesHeldFile(HMODULE module, HANDLE h) {
  const std::wstring openable = OpenableForm(MappedName(module));
  if (openable.empty()) return false;
  const HANDLE named =
      CreateFileW(openable.c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  // The file number on the volume: the mapping's name names the volume too.
  const std::string identity = FileIdentityOf(h);
  const bool same = !identity.empty() && FileIdentityOf(named) == identity;
  CloseHandle(named);
  return same;
}

std::wstring ModuleFileName() {
  std::wstring path(MAX_PATH, L'\0');
  for (int grow = 0; grow < 4; ++grow) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return L"";
    if (n < path.size()) return path.substr(0, n);
    path.resize(path.size() * 4);
  }
  return L"";
}

// Read front to back, the image and then the package: the system may read ahead.
HANDLE OpenShareRead(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

// The byte ranges (addresses relative to the image) that the runtime patches
// at start: each a 8-, 16-, 32- or 64-bit field.
std::vector<std::pair<uint32_t, uint32_t>> RuntimePatches() {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  const auto* at = reinterpret_cast<const uint32_t*>(__RUNTIME_PSEUDO_RELOC_LIST__);
  const auto* end = reinterpret_cast<const uint32_t*>(__RUNTIME_PSEUDO_RELOC_LIST_END__);
  if (end - at >= 3 && at[0] == 0 && at[1] == 0 && at[2] == 1) {
    // Version 2: symbol, target, flags (the low byte the field's size in bits).
    for (at += 3; end - at >= 3; at += 3) {
      const uint32_t bits = at[2] & 0xff;
      if (bits) out.emplace_back(at[1], bits / 8);
    }
  } else {
    // Version 1: addend, target; 32-bit fields.
    for (; end - at >= 2; at += 2) out.emplace_back(at[1], 4u);
  }
  return out;
}

}  // namespace

bool IsImageOf(HANDLE file, HMODULE module) {
  const auto* base = reinterpret_cast<const uint8_t*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return false;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_OPTIONAL_HEADER& optional = nt->OptionalHeader;
  const DWORD headerSize = optional.SizeOfHeaders;
  if (headerSize < sizeof(IMAGE_DOS_HEADER) || headerSize > (1u << 20)) return false;
  std::vector<uint8_t> bytes(headerSize);
  if (!ReadFileAt(file, 0, bytes.data(), headerSize)) return false;
  // A relocated image is given its base in its header; all else is as the file has it.
  const size_t baseAt = reinterpret_cast<const uint8_t*>(&optional.ImageBase) - base;
  if (baseAt + sizeof optional.ImageBase > headerSize) return false;
  decltype(optional.ImageBase) fileBase;
  std::memcpy(&fileBase, bytes.data() + baseAt, sizeof fileBase);
  std::memcpy(bytes.data() + baseAt, &optional.ImageBase, sizeof fileBase);
  if (std::memcmp(bytes.data(), base, headerSize) != 0) return false;
  const uintptr_t delta = reinterpret_cast<uintptr_t>(base) - static_cast<uintptr_t>(fileBase);

  // The relocation blocks, read from the image as it was loaded.
  const IMAGE_DATA_DIRECTORY& relocs = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC];
  // The runtime's list is the program's own; a library has its own or none.
  const auto patches = module == GetModuleHandleW(nullptr)
                           ? RuntimePatches()
                           : std::vector<std::pair<uint32_t, uint32_t>>();
  const auto* section = IMAGE_FIRST_SECTION(nt);
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    if (section->Characteristics & IMAGE_SCN_MEM_WRITE) continue;
    const uint32_t size = section->Misc.VirtualSize
                              ? std::min<uint32_t>(section->Misc.VirtualSize, section->SizeOfRawData)
                              : section->SizeOfRawData;
    if (size == 0) continue;
    if (size > optional.SizeOfImage) return false;
    const uint32_t start = section->VirtualAddress;
    bytes.resize(size);
    if (!ReadFileAt(file, section->PointerToRawData, bytes.data(), size)) return false;
    if (delta != 0 && relocs.Size) {
      uint32_t offset = 0;
      while (offset + sizeof(IMAGE_BASE_RELOCATION) <= relocs.Size) {
        const auto* block =
            reinterpret_cast<const IMAGE_BASE_RELOCATION*>(base + relocs.VirtualAddress + offset);
        if (block->SizeOfBlock < sizeof *block || block->SizeOfBlock > relocs.Size - offset)
          return false;
        const auto* entry = reinterpret_cast<const WORD*>(block + 1);
        const size_t entries = (block->SizeOfBlock - sizeof *block) / sizeof(WORD);
        for (size_t k = 0; k < entries; ++k) {
          const int type = entry[k] >> 12;
          const uint32_t at = block->VirtualAddress + (entry[k] & 0xfff);
          if (type == IMAGE_REL_BASED_ABSOLUTE) continue;
          const uint32_t width = type == IMAGE_REL_BASED_DIR64 ? 8 : 4;
          if (type != IMAGE_REL_BASED_HIGHLOW && type != IMAGE_REL_BASED_DIR64) return false;
          if (at < start || at - start + width > size) continue;
          uint8_t* field = bytes.data() + (at - start);
          if (width == 8) {
            uint64_t v;
            std::memcpy(&v, field, 8);
            v += static_cast<uint64_t>(delta);
            std::memcpy(field, &v, 8);
          } else {
            uint32_t v;
            std::memcpy(&v, field, 4);
            v += static_cast<uint32_t>(delta);
            std::memcpy(field, &v, 4);
          }
        }
        offset += block->SizeOfBlock;
      }
    }
    // What the runtime patched is the image's own doing: taken as it is now.
    for (const auto& [at, width] : patches)
      if (at >= start && at - start + width <= size)
        std::memcpy(bytes.data() + (at - start), base + at, width);
    if (std::memcmp(bytes.data(), base + start, size) != 0) return false;
  }
  return true;
}

TOwnFile OpenImageFile(HMODULE module) {
  TOwnFile own;
  // A few tries: a rename between reading the mapping's name and the open sends
  // the open elsewhere, and the name after the open tells.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::wstring mapped = MappedName(module);
    const std::wstring openable = OpenableForm(mapped);
    // Without a mapping's name, the name the program was started by; the
    // image check still judges what it opens.
    const HANDLE h = OpenShareRead(openable.empty() ? ModuleFileName() : openable);
    if (h == INVALID_HANDLE_VALUE) {
      own.Error = GetLastError();
      own.State = TOwnFileState::NotOpened;
      continue;
    }
    // Held now, nobody may rename it: the mapping's name after the open must
    // open this very file.
    if (!openable.empty() && !MappingNamesHeldFile(module, h)) {
      CloseHandle(h);
      own.State = TOwnFileState::NotTheImage;
      continue;
    }
    if (!IsImageOf(h, module)) {
      CloseHandle(h);
      own.State = TOwnFileState::NotTheImage;
      return own;
    }
    own.State = TOwnFileState::Opened;
    own.Handle = h;
    own.Error = 0;
    return own;
  }
  return own;
}

const TOwnFile& OwnFile() {
  static const TOwnFile own = OpenImageFile(GetModuleHandleW(nullptr));
  return own;
}

THeldFile OwnHeldFile() { return {OwnFile().Handle, AnsiFromWide(ModuleFileName())}; }

std::string OwnFileFaultText(const TOwnFile& own, const std::string& exePath) {
  if (own.State == TOwnFileState::NotTheImage) return Format(kNotTheImage, exePath.c_str());
  return Format(kNotOpened, exePath.c_str(), SystemErrorText(own.Error).c_str());
}

// ---------------------------------------------------------------------------
// Signatures

TSignatureResult VerifySignature(HANDLE file, const std::string& path) {
  TSignatureResult result;
  using VerifyFn = LONG(WINAPI*)(HWND, GUID*, LPVOID);
  HMODULE wintrust = LoadSystemLibrary("wintrust.dll");
  const auto verify = wintrust ? reinterpret_cast<VerifyFn>(reinterpret_cast<void*>(
                                     GetProcAddress(wintrust, "WinVerifyTrust")))
                               : nullptr;
  if (!verify) {
    result.Code = static_cast<LONG>(HRESULT_FROM_WIN32(GetLastError()));
    return result;
  }
  // WINTRUST_ACTION_GENERIC_VERIFY_V2: Authenticode.
  GUID action = {0x00AAC56B, 0xCD44, 0x11d0, {0x8C, 0xC2, 0x00, 0xC0, 0x4F, 0xC2, 0x95, 0xEE}};
  const std::wstring name = WideFromAnsi(path);
  WINTRUST_FILE_INFO info{};
  info.cbStruct = sizeof info;
  info.pcwszFilePath = name.c_str();
  info.hFile = file;
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &info;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL | WTD_REVOCATION_CHECK_NONE;
  result.Code = verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  switch (static_cast<HRESULT>(result.Code)) {
    case ERROR_SUCCESS:
      result.Check = TSignatureCheck::Valid;
      break;
    case TRUST_E_BAD_DIGEST:
      result.Check = TSignatureCheck::BadDigest;
      break;
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_UNTRUSTEDTESTROOT:
    case CERT_E_CHAINING:
    case CERT_E_EXPIRED:
    case CERT_E_REVOKED:
    case CERT_E_WRONG_USAGE:
    case TRUST_E_EXPLICIT_DISTRUST:
    case TRUST_E_SUBJECT_NOT_TRUSTED:
    case CRYPT_E_SECURITY_SETTINGS:
      result.Check = TSignatureCheck::NotTrusted;
      break;
    default:
      result.Check = TSignatureCheck::NotChecked;
  }
  return result;
}

std::string SignatureText(const TSignatureResult& result, const std::string& path) {
  const unsigned long code = static_cast<unsigned long>(result.Code);
  switch (result.Check) {
    case TSignatureCheck::Valid:
      return Format("The signature of \"%s\" matches its bytes, and this machine trusts it.",
                    path.c_str());
    case TSignatureCheck::BadDigest:
      return Format("The signature of \"%s\" does not match its bytes: the package is damaged.",
                    path.c_str());
    case TSignatureCheck::NotTrusted:
      return Format("The signature of \"%s\" matches its bytes; this machine does not trust its "
                    "certificate (0x%08lX).",
                    path.c_str(), code);
    case TSignatureCheck::NotChecked:
      break;
  }
  return Format("The signature of \"%s\" could not be checked (0x%08lX).", path.c_str(), code);
}
