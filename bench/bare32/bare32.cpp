// The bare baselines of the large-product benchmark, built as a PE32 program
// like the shipped ones, each run as a process of its own:
//   --fci FOLDER CABINET      the bare compressor loop over every file below FOLDER
//   --install PACKAGE FOLDER  the cabinet copied out of a setup package a chunk at a
//                             time, as an installer must before it trusts it, and
//                             extracted into FOLDER with its stored dates
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_common.h"
#include "cabinet_writer.h"

namespace {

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
  LARGE_INTEGER size{};
  GetFileSizeEx(in, &size);
  uint8_t t[20];
  bool ok = bench::ReadAt(in, size.QuadPart - 20, t, 20);
  auto le = [&](int at) {
    return uint32_t(t[at]) | uint32_t(t[at + 1]) << 8 | uint32_t(t[at + 2]) << 16 |
           uint32_t(t[at + 3]) << 24;
  };
  const uint64_t at = uint64_t(le(0)) + le(4) + le(8);
  uint32_t left = le(12);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--fci") == 0)
    return Compress(bench::AddSlash(argv[2]), argv[3]) ? 0 : 1;
  if (argc == 4 && std::strcmp(argv[1], "--install") == 0)
    return Install(argv[2], bench::AddSlash(argv[3])) ? 0 : 1;
  std::fputs("usage: bare32 --fci FOLDER CABINET | --install PACKAGE FOLDER\n", stderr);
  return 2;
}
