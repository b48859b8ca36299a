// The bare baselines of the large-product benchmark, built as a PE32 program
// like the shipped ones, each run as a process of its own:
//   --fci FOLDER CABINET      the bare compressor loop over every file below FOLDER
//   --install PACKAGE FOLDER  the cabinet copied out of a setup package a chunk at a
//                             time, as an installer must before it trusts it, and
//                             extracted into FOLDER with its stored dates
//   --deploy PACKAGE ROOT TITLE  what setup.exe /S makes of bench/silent's product,
//                             by hand: the cabinet extracted where it lies in the
//                             package, its two group links and its entry
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "UninstallEntry.h"
#include "bench_common.h"
#include "cabinet_writer.h"
#include "silent/silent_product.h"

namespace {

// Where the trailer says the cabinet lies in the package file, and its size.
bool CabinetSection(HANDLE package, uint64_t& at, uint32_t& size) {
  LARGE_INTEGER length{};
  uint8_t t[20];
  if (!GetFileSizeEx(package, &length) || length.QuadPart < 20 ||
      !bench::ReadAt(package, length.QuadPart - 20, t, 20))
    return false;
  auto le = [&](int i) {
    return uint32_t(t[i]) | uint32_t(t[i + 1]) << 8 | uint32_t(t[i + 2]) << 16 |
           uint32_t(t[i + 3]) << 24;
  };
  at = uint64_t(le(0)) + le(4) + le(8);
  size = le(12);
  return at + size <= uint64_t(length.QuadPart);
}

bool Compress(const std::string& folder, const std::string& cabinet) {
  const std::vector<std::string> names = packer::ListFiles(folder);
  const size_t cut = cabinet.find_last_of('\\');
  return bench::bare_fci::BareCabinet(folder, names, cabinet.substr(0, cut + 1),
                                      cabinet.substr(cut + 1));
}

bool Install(const std::string& package, const std::string& dest) {
  HANDLE in = CreateFileA(package.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  uint64_t at = 0;
  uint32_t left = 0;
  bool ok = CabinetSection(in, at, left);
  char folder[MAX_PATH], temp[MAX_PATH];
  ok = ok && GetTempPathA(MAX_PATH, folder) && GetTempFileNameA(folder, "bar", 0, temp);
  HANDLE out = ok ? CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)
                  : INVALID_HANDLE_VALUE;
  ok = ok && out != INVALID_HANDLE_VALUE;
  std::vector<uint8_t> buffer(1u << 20);
  LARGE_INTEGER from;
  from.QuadPart = static_cast<LONGLONG>(at);
  ok = ok && SetFilePointerEx(in, from, nullptr, FILE_BEGIN);
  while (ok && left > 0) {
    const DWORD n = std::min<uint32_t>(left, static_cast<uint32_t>(buffer.size()));
    DWORD got = 0, put = 0;
    ok = ReadFile(in, buffer.data(), n, &got, nullptr) && got == n &&
         WriteFile(out, buffer.data(), n, &put, nullptr) && put == n;
    left -= n;
  }
  CloseHandle(in);
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  const std::string cab = temp;
  const size_t cut = cab.find_last_of('\\');
  ok = ok && bench::bare_fdi::ExtractTo(cab.substr(0, cut + 1), cab.substr(cut + 1), dest, true);
  DeleteFileA(temp);
  return ok;
}

bool Deploy(const std::string& package, const std::string& root, const std::string& title) {
  using namespace silent_product;
  HANDLE in = CreateFileA(package.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  uint64_t at = 0;
  uint32_t size = 0;
  bool ok = CabinetSection(in, at, size) && bench::MakeFolders(root) &&
            bench::bare_fdi::ExtractHeld(in, at, size, root, true);
  CloseHandle(in);
  // The links and the entry as the setup makes them for this script.
  const std::string app = root + kAppFolder, program = root + kProgram;
  const std::string remover = app + "\\remover.exe";
  const std::string group = bench::ShellFolder(CSIDL_COMMON_PROGRAMS) + "\\" + title;
  CoInitialize(nullptr);
  ok = ok && (CreateDirectoryA(group.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  ok = ok && bench::MakeLink(group + "\\" + kLinkName + ".lnk", kLinkDescription, program, app,
                             program, 1);
  ok = ok && bench::MakeLink(group + "\\UnInstall " + title + ".lnk", "Remove " + title, remover,
                             app, remover, 4);
  CoUninitialize();
  SYSTEMTIME today{};
  GetLocalTime(&today);
  char date[16];
  std::snprintf(date, sizeof date, "%04u%02u%02u", unsigned(today.wYear) % 10000u,
                unsigned(today.wMonth) % 100u, unsigned(today.wDay) % 100u);
  const uint64_t bytes = bench::bare_fdi::Current().bytes;
  const std::string quoted = "\"" + remover + "\"";
  ok = ok &&
       bench::WriteEntry(
           std::string(kUninstallKey) + "\\" + title, 0,
           {{"DisplayName", title},
            {"UninstallString", quoted},
            {"QuietUninstallString", quoted + " /S"},
            {"DisplayIcon", program},
            {"InstallLocation", app},
            {"InstallDate", date},
            {"Publisher", kPublisher},
            {"DisplayVersion", kVersion}},
           {{"EstimatedSize", DWORD((bytes + 1023) / 1024)}, {"NoModify", 1}, {"NoRepair", 1}});
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--fci") == 0)
    return Compress(bench::AddSlash(argv[2]), argv[3]) ? 0 : 1;
  if (argc == 4 && std::strcmp(argv[1], "--install") == 0)
    return Install(argv[2], bench::AddSlash(argv[3])) ? 0 : 1;
  if (argc == 5 && std::strcmp(argv[1], "--deploy") == 0)
    return Deploy(argv[2], bench::AddSlash(argv[3]), argv[4]) ? 0 : 1;
  std::fputs(
      "usage: bare32 --fci FOLDER CABINET | --install PACKAGE FOLDER | "
      "--deploy PACKAGE ROOT TITLE\n",
      stderr);
  return 2;
}
