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

#include <fci.h>

#include "bench_common.h"
#include "cabinet_writer.h"

namespace {

// Turns a Unix path into the form Win32 calls take, through the Z: drive that Wine maps to the
// Unix root: "/opt/a.exe" becomes "Z:\opt\a.exe". The path must be absolute, since the drive is
// simply put in front.
std::string HostPath(const char* unixPath) {
  std::string p = std::string("Z:") + unixPath;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

// Gives 0 for a missing file as well as for an empty one, so an output that was not written shows
// up later as a size mismatch. The high half is widened to 64 bits before the shift, which would
// otherwise lose it.
uint64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d)) return 0;
  return uint64_t(d.nFileSizeHigh) << 32 | d.nFileSizeLow;
}

// ---- each side as its own process ------------------------------------------

double RunProcess(const std::string& commandLine, const std::string& out) {
  // The output of the round before goes before the clock starts, so neither side is timed while
  // replacing an old file, and a file found afterwards comes from this run.
  DeleteFileA(out.c_str());
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessA takes a writable command line, hence the copy; the constant original is still
  // there for the failure message.
  std::string cmd = commandLine;
  // Starts as a failure: if the process cannot be created, the lambda returns early and the 1 is
  // reported below like a bad exit code.
  DWORD code = 1;
  const double s = bench::Seconds([&] {
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
      return;
    WaitForSingleObject(pi.hProcess, INFINITE);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  });
  if (code != 0) {
    std::printf("%s failed (exit code %lu)\n", commandLine.c_str(),
                static_cast<unsigned long>(code));
    // A real time cannot be negative, so -1 marks the run as failed.
    return -1;
  }
  return s;
}

// ---- the bare FCI loop -----------------------------------------------------

FNFCIALLOC(Alloc) { return std::malloc(cb); }
FNFCIFREE(Free) { std::free(memory); }
// FCI passes C runtime open flags, which are mapped here to Win32 access and disposition. The
// handle itself travels as FCI's file number, and the Read, Write, Seek and Close callbacks cast
// it back.
FNFCIOPEN(Open) {
  (void)pmode, (void)pv;
  DWORD access = GENERIC_READ, disposition = OPEN_EXISTING;
  // CREATE_ALWAYS empties a file that already exists. Read access is asked for too, because FCI
  // reads its temporary files back after writing them.
  if (oflag & _O_CREAT) access = GENERIC_READ | GENERIC_WRITE, disposition = CREATE_ALWAYS;
  else if (oflag & (_O_WRONLY | _O_RDWR)) access = GENERIC_READ | GENERIC_WRITE;
  HANDLE h = CreateFileA(pszFile, access, FILE_SHARE_READ, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *err = static_cast<int>(GetLastError());
    return -1;
  }
  return reinterpret_cast<INT_PTR>(h);
}
FNFCIREAD(Read) {
  (void)err, (void)pv;
  DWORD done = 0;
  // At the end of the file ReadFile succeeds with a count of 0, so FCI sees 0 there and UINT(-1)
  // only for a real error.
  return ReadFile(reinterpret_cast<HANDLE>(hf), memory, cb, &done, nullptr) ? done : UINT(-1);
}
FNFCIWRITE(Write) {
  (void)err, (void)pv;
  DWORD done = 0;
  return WriteFile(reinterpret_cast<HANDLE>(hf), memory, cb, &done, nullptr) ? done : UINT(-1);
}
FNFCICLOSE(Close) {
  (void)err, (void)pv;
  return CloseHandle(reinterpret_cast<HANDLE>(hf)) ? 0 : -1;
}
FNFCISEEK(Seek) {
  (void)err, (void)pv;
  // Indexed by the C runtime's SEEK_SET, SEEK_CUR and SEEK_END, which are 0, 1 and 2, so the order
  // of the entries matters.
  static const DWORD kMethod[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  // With no high half passed, offsets are 32 bits wide, enough for the 0x7FFFFFFF limit set in
  // BareCabinet. A failed seek gives 0xFFFFFFFF, which becomes the -1 that FCI expects.
  return static_cast<long>(SetFilePointer(reinterpret_cast<HANDLE>(hf), dist, nullptr,
                                          kMethod[seektype]));
}
FNFCIDELETE(Delete) {
  (void)pv;
  if (DeleteFileA(pszFile)) return 0;
  *err = static_cast<int>(GetLastError());
  return -1;
}
FNFCIFILEPLACED(Placed) {
  (void)pccab, (void)pszFile, (void)cbFile, (void)fContinuation, (void)pv;
  return 0;
}
FNFCIGETTEMPFILE(TempFile) {
  (void)pv;
  char folder[MAX_PATH], name[MAX_PATH];
  if (!GetTempPathA(MAX_PATH, folder) || !GetTempFileNameA(folder, "bch", 0, name)) return FALSE;
  // GetTempFileNameA has created the file to reserve its name. FCI wants the name alone and
  // creates the file itself through Open.
  DeleteFileA(name);
  // The comparison includes equality because the ending zero needs a place: a name of 255
  // characters takes a buffer of 256.
  if (static_cast<int>(std::strlen(name)) >= cbTempName) return FALSE;
  std::strcpy(pszTempName, name);
  return TRUE;
}
FNFCIGETNEXTCABINET(NextCabinet) {
  (void)pccab, (void)cbPrevCab, (void)pv;
  // No further cabinet is offered. The limits in BareCabinet are meant to keep everything in one,
  // and FALSE makes FCI fail rather than split the output.
  return FALSE;
}
FNFCISTATUS(Status) {
  (void)typeStatus, (void)cb1, (void)cb2, (void)pv;
  // 0 lets FCI carry on; -1 would abort it.
  return 0;
}
FNFCIGETOPENINFO(OpenInfo) {
  (void)pv;
  // The attribute query by name: under Wine it costs a fraction of asking an
  // open handle (GetFileInformationByHandle).
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!GetFileAttributesExA(pszName, GetFileExInfoStandard, &info)) {
    *err = static_cast<int>(GetLastError());
    return -1;
  }
  FileTimeToDosDateTime(&info.ftLastWriteTime, pdate, ptime);
  *pattribs = static_cast<USHORT>(info.dwFileAttributes &
                                  (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                   FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
  // This handle passes to FCI, which reads the source through Read and closes it through Close.
  HANDLE h = CreateFileA(pszName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *err = static_cast<int>(GetLastError());
    return -1;
  }
  return reinterpret_cast<INT_PTR>(h);
}

// Adds the files in the order of names and writes one cabinet. Both root and folder must end with
// a backslash, because names are appended to them directly.
bool BareCabinet(const std::string& root, const std::vector<std::string>& names,
                 const std::string& folder, const std::string& name) {
  CCAB ccab{};
  // The largest signed 32-bit value for both limits, so that neither the cabinet nor the
  // compression folder is cut by size and all the files share one MSZIP stream.
  ccab.cb = 0x7FFFFFFF;
  ccab.cbFolderThresh = 0x7FFFFFFF;
  std::strcpy(ccab.szCabPath, folder.c_str());
  std::strcpy(ccab.szCab, name.c_str());
  ERF erf{};
  HFCI fci = FCICreate(&erf, Placed, Alloc, Free, Open, Read, Write, Close, Seek, Delete, TempFile,
                       &ccab, nullptr);
  if (!fci) return false;
  bool ok = true;
  for (const std::string& n : names) {
    // Two strings, as FCI needs the path to read from and the name to store, both through
    // non-const pointers.
    std::string source = root + n, stored = n;
    if (!FCIAddFile(fci, source.data(), stored.data(), FALSE, NextCabinet, Status, OpenInfo,
                    tcompTYPE_MSZIP)) {
      ok = false;
      break;
    }
  }
  // The flush completes the cabinet on disk; after a failed add it is skipped. The context is
  // destroyed either way, and erf can still be read afterwards because it is a local of this
  // function.
  ok = ok && FCIFlushCabinet(fci, FALSE, NextCabinet, Status);
  FCIDestroy(fci);
  if (!ok) std::printf("bare FCI loop failed (%d, %d)\n", erf.erfOper, erf.erfType);
  return ok;
}

}  // namespace

// Plays both roles: with --bare-fci it is the timed baseline child, otherwise it makes the files,
// times both sides and compares sizes. The child's exit code is what RunProcess checks.
int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--bare-fci") == 0) {
    // The baseline's own process: folder, then the cabinet to write.
    const std::string folder = std::string(argv[2]) + "\\", cab = argv[3];
    // "C:\w\bare.cab" is split into "C:\w\" and "bare.cab". With no backslash, npos + 1 wraps to
    // 0, which leaves an empty folder and the whole argument as the name.
    const size_t cut = cab.find_last_of('\\');
    const bool written =
        BareCabinet(folder, packer::ListFiles(folder), cab.substr(0, cut + 1), cab.substr(cut + 1));
    return written ? 0 : 1;
  }
  const std::string work = bench::WorkFolder("quorvel_pack_bench");
  // Clears what an interrupted run may have left, since stray files would be packed too.
  bench::RemoveTree(work);
  // Stored below the product's folder, as a release stores them.
  const std::string files = work + "files\\";
  bench::MakeFolders(files + "App\\");
  const uint64_t total = bench::MakeFiles(files + "App\\", 2000, 40, 2048, 48000);
  const std::string script = work + "setup.inf";
  const std::string inf =
      "[Setup]\r\nTitle=Bench\r\nRoot=<pf>\r\nAppFolder=App\r\nStoredObjects=2000\r\n";
  bench::WriteBytes(script, inf.data(), inf.size());
  const std::string setupExe = HostPath(QUORVEL_SETUP_EXE);
  const std::string bitmap = HostPath(QUORVEL_SETUP_BITMAP);
  const std::string out = work + "BenchSetup.exe";
  // Keeps a path with spaces one argument. The folder is passed without its last backslash,
  // because a backslash before the closing quote would escape that quote and join the following
  // arguments to the path; the baseline child puts it back.
  auto quoted = [](const std::string& s) { return std::string(1, '"') + s + '"'; };
  const std::string command = quoted(HostPath(QUORVEL_PACKER_EXE)) + " setup --exe " +
                              quoted(setupExe) + " --bitmap " + quoted(bitmap) + " --script " +
                              quoted(script) + " --files " +
                              quoted(files.substr(0, files.size() - 1)) + " -o " + quoted(out);
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  const std::string bare = quoted(self) + " --bare-fci " +
                           quoted(files.substr(0, files.size() - 1)) + " " +
                           quoted(work + "bare.cab");
  std::printf("folder: %zu files, %.1f MB\n", packer::ListFiles(files).size(), total / 1048576.0);

  const bench::Paired paired = bench::Compare(11, [&] { return RunProcess(command, out); },
                                              [&] { return RunProcess(bare, work + "bare.cab"); });

  const uint64_t cab = FileSize(work + "bare.cab");
  const uint64_t package = FileSize(out);
  // The exact length the package must have if its cabinet is as long as the baseline's; one byte
  // more or less fails the check below. The sizes have to be read before RemoveTree, which deletes
  // the script, the cabinet and the package.
  const uint64_t sections = FileSize(setupExe) + FileSize(bitmap) + FileSize(script) + cab + 20;
  bench::RemoveTree(work);
  std::printf("cabinet %.1f MB; package %llu bytes, its sections %llu bytes\n", cab / 1048576.0,
              static_cast<unsigned long long>(package), static_cast<unsigned long long>(sections));
  // Times are reported only when both sides did equal work; otherwise the ratio would mean
  // nothing.
  if (!paired.ok || package != sections) {
    std::printf("the package does not hold the baseline's cabinet: not the same work\n");
    return 1;
  }
  return bench::Report("packer setup --files", "bare FCI loop, Win32 handles", paired, 1.15);
}
