// The running program's own file: held by one handle from the start, so that
// nobody renames, replaces or writes it while the run lasts, and judged to be
// the image that runs before anything is read from it.
#include "OwnFile.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <tuple>

#include "ITools.h"
#include "support/temp_dir.h"

using namespace testsupport;

namespace {

std::string OwnPath() {
  char path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  return std::string(path, n);
}

const IMAGE_NT_HEADERS* OwnHeaders() {
  const auto* base = reinterpret_cast<const uint8_t*>(GetModuleHandleW(nullptr));
  return reinterpret_cast<const IMAGE_NT_HEADERS*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
}

// The file position of the middle of the first section with bytes that is
// writable (or not).
size_t SectionMiddle(bool writable) {
  const IMAGE_NT_HEADERS* nt = OwnHeaders();
  const IMAGE_SECTION_HEADER* s = IMAGE_FIRST_SECTION(nt);
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++s)
    if (s->SizeOfRawData && s->Misc.VirtualSize > 16 &&
        bool(s->Characteristics & IMAGE_SCN_MEM_WRITE) == writable)
      return s->PointerToRawData + std::min(s->SizeOfRawData, s->Misc.VirtualSize) / 2;
  return 0;
}

HANDLE OpenForReading(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                     nullptr);
}

}  // namespace

TEST(OwnFile, IsHeldSoThatNobodyRenamesOrWritesIt) {
  const TOwnFile& own = OwnFile();
  ASSERT_EQ(own.State, TOwnFileState::Opened) << own.Error;
  const std::string self = OwnPath();
  // Others may read it, as the loader and a virus scanner do.
  HANDLE reader = OpenForReading(self);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  CloseHandle(reader);
  EXPECT_FALSE(MoveFileA(self.c_str(), (self + ".moved").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(Exists(self + ".moved"));
  HANDLE writer = CreateFileA(self.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  // The run reads what the file holds, through the handle.
  std::string head(2, '\0');
  ASSERT_TRUE(ReadFileAt(own.Handle, 0, head.data(), 2));
  EXPECT_EQ(head, "MZ");
  EXPECT_EQ(&OwnFile(), &own);  // opened once
  const THeldFile held = OwnHeldFile();
  EXPECT_EQ(held.Handle, own.Handle);
  EXPECT_EQ(held.Path, self);
}

// What lies at the image's name must be the image that runs: its headers and
// its read-only sections as loaded (relocated, patched by the runtime), never
// what a package appended after it holds.
TEST(OwnFile, TheFileIsJudgedByTheImageThatRuns) {
  TempDir dir;
  const std::string image = ReadFile(OwnPath());
  ASSERT_GT(image.size(), 4096u);
  const size_t stampAt = reinterpret_cast<const uint8_t*>(&OwnHeaders()->FileHeader.TimeDateStamp) -
                         reinterpret_cast<const uint8_t*>(GetModuleHandleW(nullptr));
  const size_t code = SectionMiddle(false), data = SectionMiddle(true);
  ASSERT_NE(code, 0u);
  ASSERT_NE(data, 0u);
  auto flipped = [&](size_t at) {
    std::string b = image;
    b[at] = static_cast<char>(b[at] ^ 0x5A);
    return b;
  };
  const struct {
    const char* what;
    std::string bytes;
    bool isImage;
  } cases[] = {
      {"its own file", image, true},
      {"with a package appended", image + std::string(5000, 'p') + "trailer", true},
      {"a byte changed in a writable section", flipped(data), true},
      {"a byte changed in a read-only section", flipped(code), false},
      {"another time stamp", flipped(stampAt), false},
      {"its headers only", image.substr(0, 1024), false},
      {"a file of two bytes", "MZ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir / "image.exe";
    WriteFile(path, c.bytes);
    HANDLE h = OpenForReading(path);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(IsImageOf(h, GetModuleHandleW(nullptr)), c.isImage);
    CloseHandle(h);
  }
}

TEST(OwnFile, TheFaultTextSaysWhatWasWrong) {
  TOwnFile replaced;
  replaced.State = TOwnFileState::NotTheImage;
  EXPECT_EQ(OwnFileFaultText(replaced, "C:\\Downloads\\setup.exe"),
            "The file \"C:\\Downloads\\setup.exe\" is not the program that runs: it was replaced "
            "after the program started. Nothing was done.");
  TOwnFile unreadable;
  unreadable.Error = ERROR_ACCESS_DENIED;
  EXPECT_EQ(OwnFileFaultText(unreadable, "C:\\x.exe").rfind(
                "The program cannot read its own file \"C:\\x.exe\": ", 0),
            0u);
}

// A relocated image is judged once its relocations are applied to the file's
// bytes: a library loaded away from its base, its base taken beforehand.
TEST(OwnFile, ARelocatedImageIsJudgedAfterItsRelocations) {
  std::string path = QUORVEL_RELOCATED_DLL;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;  // a host path, as Wine sees it
  for (char& c : path)
    if (c == '/') c = '\\';
  const std::string bytes = ReadFile(path);
  ASSERT_GT(bytes.size(), 4096u) << path;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(bytes.data() + dos->e_lfanew);
  void* taken = VirtualAlloc(reinterpret_cast<void*>(static_cast<uintptr_t>(nt->OptionalHeader.ImageBase)),
                             nt->OptionalHeader.SizeOfImage, MEM_RESERVE, PAGE_NOACCESS);
  // Not taken here only when something else holds it: the library moves all the same.
  HMODULE module = LoadLibraryExA(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(module, nullptr) << GetLastError();
  EXPECT_NE(reinterpret_cast<uintptr_t>(module), static_cast<uintptr_t>(nt->OptionalHeader.ImageBase));
  TempDir dir;
  const IMAGE_SECTION_HEADER* text = IMAGE_FIRST_SECTION(nt);
  std::string changed = bytes;
  changed[text->PointerToRawData + 100] ^= 1;
  for (const auto& [what, file, isImage] :
       {std::tuple<const char*, std::string, bool>{"the library's file", bytes, true},
        {"a byte of its code changed", changed, false}}) {
    SCOPED_TRACE(what);
    WriteFile(dir / "lib.dll", file);
    HANDLE h = OpenForReading(dir / "lib.dll");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(IsImageOf(h, module), isImage);
    CloseHandle(h);
  }
  FreeLibrary(module);
  if (taken) VirtualFree(taken, 0, MEM_RELEASE);
}
