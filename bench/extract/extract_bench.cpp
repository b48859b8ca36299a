// Extraction through TCabinetReader + TStreamCabinetFileHandler, as the setup
// uses them, against two bare FDICopy loops over the same cabinet in the same run:
// one with CRT file handles, one with plain Win32 handles (the strongest bare
// extraction). Neither baseline stamps dates or attributes; the reader does.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ITools.h"
#include "bench_common.h"
#include "cabinet.h"
#include "cabinet_writer.h"

using namespace setup;

namespace {

std::string g_dest;

int OpenOutput(const std::string& path) {
  return _open(path.c_str(), _O_BINARY | _O_CREAT | _O_WRONLY | _O_TRUNC, _S_IREAD | _S_IWRITE);
}

void* DIAMONDAPI Alloc(ULONG cb) { return std::malloc(cb); }
void DIAMONDAPI Free(void* p) { std::free(p); }
INT_PTR DIAMONDAPI Open(char* name, int flags, int mode) { return _open(name, flags, mode); }
UINT DIAMONDAPI Read(INT_PTR hf, void* b, UINT n) { return _read(int(hf), b, n); }
UINT DIAMONDAPI Write(INT_PTR hf, void* b, UINT n) { return _write(int(hf), b, n); }
int DIAMONDAPI Close(INT_PTR hf) { return _close(int(hf)); }
long DIAMONDAPI Seek(INT_PTR hf, long d, int t) { return _lseek(int(hf), d, t); }
INT_PTR DIAMONDAPI Notify(FDINOTIFICATIONTYPE code, PFDINOTIFICATION r) {
  if (code == fdintCOPY_FILE) {
    // Like any extraction, the baseline makes the stored names' folders.
    const std::string path = g_dest + r->psz1;
    int h = OpenOutput(path);
    if (h < 0 && errno == ENOENT && MakeDirs(path.substr(0, path.find_last_of('\\') + 1)))
      h = OpenOutput(path);
    return h;
  }
  if (code == fdintCLOSE_FILE_INFO) {
    _close(int(r->hf));
    return 1;
  }
  return 0;
}

// Seconds for a bare FDICopy with CRT handles of work\bench.cab into dest, -1 on failure.
double ExtractCrt(const std::string& work, const std::string& dest) {
  g_dest = dest;
  ERF erf{};
  HFDI fdi = nullptr;
  std::string name = "bench.cab", folder = work;
  BOOL ok = FALSE;
  const double s = bench::Seconds([&] {
    fdi = FDICreate(Alloc, Free, Open, Read, Write, Close, Seek, cpuUNKNOWN, &erf);
    ok = fdi && FDICopy(fdi, name.data(), folder.data(), 0, Notify, nullptr, nullptr);
  });
  if (fdi) FDIDestroy(fdi);
  if (!ok) {
    std::printf("CRT baseline extraction failed (%d)\n", erf.erfOper);
    return -1;
  }
  return s;
}

// Seconds for the setup's reader with its stream handler, as the setup uses them.
double ExtractWithReader(const std::string& cab, const std::string& dest) {
  TStreamCabinetFileHandler handler;
  TCabinetReader reader;
  reader.FileHandler = &handler;
  bool ok = true;
  const double s = bench::Seconds([&] {
    try {
      reader.ExtractFiles(cab, dest);
    } catch (const std::exception& e) {
      std::printf("reader extraction failed: %s\n", e.what());
      ok = false;
    }
  });
  return ok ? s : -1;
}

}  // namespace

int main() {
  const std::string work = bench::WorkFolder("quorvel_extract_bench");
  bench::RemoveTree(work);
  MakeDirs(work + "src\\");
  const int files = 2200;
  uint64_t total = bench::MakeFiles(work + "src\\", files, 20, 4096, 60000);
  while (total < (64ull << 20)) {  // top up to 64 MB with large compressible files
    const std::string big(8u << 20, 'z');
    bench::WriteBytes(work + "src\\d0\\big" + std::to_string(total) + ".bin", big.data(),
                      big.size());
    total += big.size();
  }
  const std::string cab = work + "bench.cab";
  const std::vector<std::string> names = packer::BuildCabinet(work + "src", cab);
  std::printf("cabinet: %zu files, %.1f MB uncompressed\n", names.size(), total / 1048576.0);

  // Every side starts from an empty destination folder made outside the timing.
  auto fresh = [&](const char* name) {
    const std::string dest = work + name + "\\";
    bench::RemoveTree(dest);
    MakeDirs(dest);
    return dest;
  };
  const bench::Times t = bench::Rounds(
      7, {[&] { return ExtractCrt(work, fresh("crt")); },
          [&] { return bench::bare_fdi::Extract(work, "bench.cab", fresh("win32"), false); },
          [&] { return ExtractWithReader(cab, fresh("reader")); }});
  bench::RemoveTree(work);

  int rc = bench::Report("extraction (CRT handles)", "bare FDICopy, CRT handles",
                         bench::Pair(t, 2, 0), 1.15);
  rc |= bench::Report("extraction (Win32 handles)", "bare FDICopy, Win32 handles",
                      bench::Pair(t, 2, 1), 1.15);
  return rc;
}
