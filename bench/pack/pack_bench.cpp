// "packer setup --files" as a user runs it (its own process, from start to exit)
// on a folder of 2,000 files and about 50 MB, against a bare FCI loop that puts
// the same files, in the same order, into one MSZIP cabinet with plain Win32 file
// handles. The loop runs as a process of its own too (this program, started
// again with --bare-fci): both sides start fresh, and neither inherits the other's
// heap or caches. The package must hold a cabinet of exactly the baseline's size.
#include <fcntl.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_common.h"
#include "cabinet_writer.h"

namespace {

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--bare-fci") == 0) {
    // The baseline's own process: folder, then the cabinet to write.
    const std::string folder = std::string(argv[2]) + "\\", cab = argv[3];
    const size_t cut = cab.find_last_of('\\');
    const bool written =
        bench::bare_fci::BareCabinet(folder, packer::ListFiles(folder), cab.substr(0, cut + 1), cab.substr(cut + 1));
    return written ? 0 : 1;
  }
  const std::string work = bench::WorkFolder("quorvel_pack_bench");
  bench::RemoveTree(work);
  // Stored below the product's folder, as a release stores them.
  const std::string files = work + "files\\";
  bench::MakeFolders(files + "App\\");
  const uint64_t total = bench::MakeFiles(files + "App\\", 2000, 40, 2048, 48000);
  const std::string script = work + "setup.inf";
  const std::string inf =
      "[Setup]\r\nTitle=Bench\r\nRoot=<pf>\r\nAppFolder=App\r\nStoredObjects=2000\r\n";
  bench::WriteBytes(script, inf.data(), inf.size());
  const std::string setupExe = bench::HostPath(QUORVEL_SETUP_EXE);
  const std::string bitmap = bench::HostPath(QUORVEL_SETUP_BITMAP);
  const std::string out = work + "BenchSetup.exe";
  auto quoted = [](const std::string& s) { return std::string(1, '"') + s + '"'; };
  const std::string command = quoted(bench::HostPath(QUORVEL_PACKER_EXE)) + " setup --exe " +
                              quoted(setupExe) + " --bitmap " + quoted(bitmap) + " --script " +
                              quoted(script) + " --files " +
                              quoted(files.substr(0, files.size() - 1)) + " -o " + quoted(out);
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  const std::string bare = quoted(self) + " --bare-fci " +
                           quoted(files.substr(0, files.size() - 1)) + " " +
                           quoted(work + "bare.cab");
  std::printf("folder: %zu files, %.1f MB\n", packer::ListFiles(files).size(), total / 1048576.0);

  const bench::Paired paired = bench::Compare(11, [&] { return bench::RunProcess(command, out); },
                                              [&] { return bench::RunProcess(bare, work + "bare.cab"); });

  const uint64_t cab = bench::FileSize(work + "bare.cab");
  const uint64_t package = bench::FileSize(out);
  const uint64_t sections = bench::FileSize(setupExe) + bench::FileSize(bitmap) + bench::FileSize(script) + cab + 20;
  bench::RemoveTree(work);
  std::printf("cabinet %.1f MB; package %llu bytes, its sections %llu bytes\n", cab / 1048576.0,
              static_cast<unsigned long long>(package), static_cast<unsigned long long>(sections));
  if (!paired.ok || package != sections) {
    std::printf("the package does not hold the baseline's cabinet: not the same work\n");
    return 1;
  }
  return bench::Report("packer setup --files", "bare FCI loop, Win32 handles", paired, 1.15);
}
