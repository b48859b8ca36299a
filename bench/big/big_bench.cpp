// A product of 1 GiB, half noise and half text, packed by the shipped PE32
// packer.exe and installed by the PE32 setup.exe it wrote (/S), each against a
// bare PE32 baseline in a process of its own (bench/bare32): the compressor loop
// over the same files, and the cabinet copied out of the same package and
// extracted. Prints each side's peak memory (PeakPagefileUsage, asked while it
// runs). BENCH_BIG_MB sets another size, BENCH_BIG_ROUNDS the rounds (3).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_common.h"

using bench::EnvInt;
using bench::Quoted;

namespace {

// Every file of the product, found byte for byte below installed.
bool Installed(const std::string& product, const std::string& installed, int files) {
  for (int i = 0; i < files; ++i) {
    const std::string name = "d" + std::to_string(i % 8) + "\\f" + std::to_string(i) + ".bin";
    if (!bench::SameFile(product + name, installed + name)) {
      std::printf("%s%s differs from the product's file\n", installed.c_str(), name.c_str());
      return false;
    }
  }
  return true;
}

std::string MiB(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", bytes / 1048576.0);
  return text;
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);  // minutes long: show each line as it comes
  const int mb = EnvInt("BENCH_BIG_MB", 1024), rounds = EnvInt("BENCH_BIG_ROUNDS", 3);
  const uint64_t kMemoryGoal = 64u << 20;
  const std::string work = bench::WorkFolder("quorvel_big_bench");
  bench::RemoveTree(work);
  const std::string files = work + "files\\", product = files + "App\\";
  bench::MakeFolders(product);
  const int count = (mb + 7) / 8;
  const uint64_t total = bench::MakeFiles(product, count, 8, 8u << 20, 1);
  const std::string root = work + "root\\", bareRoot = work + "bare\\";
  const std::string script = work + "setup.inf";
  const std::string inf = "[Setup]\r\nTitle=Big Bench\r\nRoot=" + root +
                          "\r\nAppFolder=App\r\nStoredObjects=" + std::to_string(count) +
                          "\r\nMinDiskSpace=0\r\n";
  bench::WriteBytes(script, inf.data(), inf.size());
  const std::string package = work + "BigSetup.exe", cabinet = work + "bare.cab";
  const std::string bare = Quoted(bench::HostPath(QUORVEL_BARE32));
  const std::string pack = Quoted(bench::HostPath(QUORVEL_PACKER32)) + " setup --exe " +
                           Quoted(bench::HostPath(QUORVEL_SETUP32)) + " --bitmap " +
                           Quoted(bench::HostPath(QUORVEL_SETUP_BITMAP)) + " --script " +
                           Quoted(script) + " --files " + Quoted(work + "files") + " -o " +
                           Quoted(package);
  std::printf("product: %d files, %.1f MB; %d rounds\n", count, total / 1048576.0, rounds);

  uint64_t packPeak = 0, barePackPeak = 0, setupPeak = 0, bareSetupPeak = 0;
  const bench::Paired packed = bench::Compare(
      rounds, [&] { return bench::RunProcess(pack, package, &packPeak); },
      [&] {
        return bench::RunProcess(bare + " --fci " + Quoted(work + "files") + " " + Quoted(cabinet),
                                 cabinet, &barePackPeak);
      });
  const int packResult =
      bench::Report("packer setup, 1 GiB (PE32)", "bare FCI loop (PE32)", packed, 1.15);
  std::printf("cabinet %.1f MB, package %.1f MB\n", bench::FileSize(cabinet) / 1048576.0,
              bench::FileSize(package) / 1048576.0);

  const bench::Paired installed = bench::Compare(
      rounds,
      [&] {
        bench::RemoveTree(root);
        return bench::RunProcess(Quoted(package) + " /S", "", &setupPeak);
      },
      [&] {
        bench::RemoveTree(bareRoot);
        // No final backslash inside quotes: it would escape the quote.
        return bench::RunProcess(bare + " --install " + Quoted(package) + " " +
                                     Quoted(work + "bare"),
                                 "", &bareSetupPeak);
      });
  const bool whole = installed.ok && Installed(product, root + "App\\", count) &&
                     Installed(product, bareRoot + "App\\", count);
  const int installResult = bench::Report("setup.exe /S, 1 GiB (PE32)",
                                          "bare copy-out and FDI (PE32)", installed, 1.05);
  bench::RemoveTree(work);

  std::printf("peak memory (PeakPagefileUsage), goal <= %s:\n", MiB(kMemoryGoal).c_str());
  std::printf("  packer.exe %s, bare FCI loop %s\n", MiB(packPeak).c_str(), MiB(barePackPeak).c_str());
  std::printf("  setup.exe  %s, bare install %s\n", MiB(setupPeak).c_str(), MiB(bareSetupPeak).c_str());
  const bool memory = packPeak <= kMemoryGoal && setupPeak <= kMemoryGoal;
  if (!memory) std::printf("peak memory over the goal\n");
  if (!whole) std::printf("the installed files differ from the product\n");
  return packResult || installResult || !memory || !whole ? 1 : 0;
}
