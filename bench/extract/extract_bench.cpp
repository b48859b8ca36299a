// Extraction through TCabinetReader + TStreamCabinetFileHandler against a bare
// FDICopy with CRT-handle callbacks, on the same cabinet in the same run.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ITools.h"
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

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void MakeTree(const std::string& root, int files, uint64_t& total) {
  uint32_t x = 2486;
  std::vector<char> buffer;
  for (int i = 0; i < files; ++i) {
    std::string folder = root + "d" + std::to_string(i % 20) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    size_t size = 4096 + (i * 7919u) % 60000;
    buffer.resize(size);
    bool random = i % 2 == 1;
    for (size_t k = 0; k < size; ++k) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      buffer[k] = random ? char(x) : "the quick brown fox jumps over the lazy dog "[k % 44];
    }
    FILE* f = std::fopen((folder + "f" + std::to_string(i) + ".bin").c_str(), "wb");
    std::fwrite(buffer.data(), 1, size, f);
    std::fclose(f);
    total += size;
  }
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Seconds for a bare FDICopy of work\bench.cab into dest, -1 on failure.
double ExtractBare(const std::string& work, const std::string& dest) {
  g_dest = dest;
  ERF erf{};
  HFDI fdi = FDICreate(Alloc, Free, Open, Read, Write, Close, Seek, cpuUNKNOWN, &erf);
  std::string name = "bench.cab", folder = work;
  auto t0 = std::chrono::steady_clock::now();
  BOOL ok = FDICopy(fdi, name.data(), folder.data(), 0, Notify, nullptr, nullptr);
  auto t1 = std::chrono::steady_clock::now();
  FDIDestroy(fdi);
  if (!ok) {
    std::printf("baseline extraction failed (%d)\n", erf.erfOper);
    return -1;
  }
  return Seconds(t1 - t0);
}

// Seconds for the setup's reader with its stream handler, as the setup uses them.
double ExtractWithReader(const std::string& cab, const std::string& dest) {
  TStreamCabinetFileHandler handler;
  TCabinetReader reader;
  reader.FileHandler = &handler;
  auto t0 = std::chrono::steady_clock::now();
  try {
    reader.ExtractFiles(cab, dest);
  } catch (const std::exception& e) {
    std::printf("reader extraction failed: %s\n", e.what());
    return -1;
  }
  return Seconds(std::chrono::steady_clock::now() - t0);
}

}  // namespace

int main() {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string work = AddSlash(temp) + "quorvel_extract_bench\\";
  DeleteTree(work, true, true, true);
  MakeDirs(work + "src\\");
  uint64_t total = 0;
  const int files = 2200;
  MakeTree(work + "src\\", files, total);
  while (total < (64ull << 20)) {  // top up to 64 MB with one large compressible file
    std::string big(8u << 20, 'z');
    FILE* f = std::fopen((work + "src\\d0\\big" + std::to_string(total) + ".bin").c_str(), "wb");
    std::fwrite(big.data(), 1, big.size(), f);
    std::fclose(f);
    total += big.size();
  }
  const std::string cab = work + "bench.cab";
  std::vector<std::string> names = BuildCabinet(work + "src", cab);
  std::printf("cabinet: %zu files, %.1f MB uncompressed\n", names.size(), total / 1048576.0);

  // Both sides start from an empty destination folder made outside the timing;
  // rounds alternate which side goes first, as a busy machine favours neither.
  const int rounds = 7;
  std::vector<double> times[2], ratios;
  for (int round = 0; round < rounds; ++round) {
    double t[2];
    for (int k = 0; k < 2; ++k) {
      const int side = (round + k) % 2;
      const std::string dest = work + (side == 0 ? "base\\" : "reader\\");
      DeleteTree(dest, true, true, true);
      MakeDirs(dest);
      if (side == 0) t[0] = ExtractBare(work, dest);
      else t[1] = ExtractWithReader(cab, dest);
      if (t[side] < 0) return 1;
      times[side].push_back(t[side]);
    }
    ratios.push_back(t[1] / t[0]);
  }
  DeleteTree(work, true, true, true);
  const double best[2] = {*std::min_element(times[0].begin(), times[0].end()),
                          *std::min_element(times[1].begin(), times[1].end())};
  std::printf("bare FDICopy (CRT handles): best %.3f s, median %.3f s\n", best[0],
              Median(times[0]));
  std::printf("TCabinetReader + TStreamCabinetFileHandler: best %.3f s, median %.3f s\n",
              best[1], Median(times[1]));
  std::printf("median of the per-round ratios: %.3f\n", Median(ratios));
  std::printf("ratio reader/baseline (best of %d): %.3f (target at most 1.15)\n", rounds,
              best[1] / best[0]);
  return 0;
}
