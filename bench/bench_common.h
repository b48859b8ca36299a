// What the benchmarks share: a clock, the rounds that alternate which side goes
// first, the result lines that bench/run gathers into its table, and the bare
// platform pieces the baselines are made of.
#pragma once
#include <fcntl.h>
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <fci.h>
#include <fdi.h>
#include <psapi.h>

namespace bench {

inline double Seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One side of a comparison: prepares what it needs outside the timing, then
// returns the seconds of its timed part, or a negative number when it failed.
using Side = std::function<double()>;

// The seconds of each side in each round.
struct Times {
  std::vector<std::vector<double>> bySide;
  bool ok = false;
};

// Runs every side once per round, the first one rotating from round to round,
// so that a change of load on a shared machine hits all alike and no side always
// finds the caches another one warmed. With BENCH_ROUNDS set in the environment
// every round's times are printed, to see how much the machine's load scatters them.
inline Times Rounds(int rounds, const std::vector<Side>& sides) {
  Times t;
  t.bySide.resize(sides.size());
  const size_t n = sides.size();
  for (int round = 0; round < rounds; ++round) {
    for (size_t k = 0; k < n; ++k) {
      const size_t side = (round + k) % n;
      const double s = sides[side]();
      if (s < 0) return t;
      if (getenv("BENCH_ROUNDS")) std::printf("round %d side %zu: %.3f\n", round, side, s);
      t.bySide[side].push_back(s);
    }
  }
  t.ok = rounds > 0;
  return t;
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Side `run` against side `base`, round by round. Each round's ratio compares two
// times taken moments apart under the same load; a best-of ratio would pair each
// side's luckiest round, taken at different moments. A run is judged by the
// median of these ratios, and their spread is printed beside it.
struct Paired {
  std::vector<double> ratios;  // per round, run / base
  double run = 0, base = 0;    // the median seconds of each side
  bool ok = false;
  double Ratio() const { return Median(ratios); }
};

inline Paired Pair(const Times& t, size_t run, size_t base) {
  Paired p;
  if (!t.ok) return p;
  const auto& r = t.bySide[run];
  const auto& s = t.bySide[base];
  for (size_t i = 0; i < r.size() && i < s.size(); ++i) p.ratios.push_back(r[i] / s[i]);
  p.run = Median(r);
  p.base = Median(s);
  p.ok = !p.ratios.empty();
  return p;
}

inline Paired Compare(int rounds, const Side& run, const Side& base) {
  return Pair(Rounds(rounds, {base, run}), 1, 0);
}

// Prints "<run> / baseline ratio: r" (the median of the per-round ratios) with
// their spread, and the row of make bench's closing table (a line that starts
// with "bench-row", tab-separated). Returns the exit code: 0 when the median is
// within the goal.
inline int Report(const std::string& run, const std::string& baseline, const Paired& p,
                  double goal) {
  if (!p.ok) {
    std::printf("%s: a side failed, no ratio\n", run.c_str());
    std::printf("bench-row\t%s\t-\t-\t-\t-\t%.2f\n", run.c_str(), goal);
    return 1;
  }
  const double ratio = p.Ratio();
  const double low = *std::min_element(p.ratios.begin(), p.ratios.end());
  const double high = *std::max_element(p.ratios.begin(), p.ratios.end());
  std::printf("%s: median %.3f s; baseline (%s): median %.3f s\n", run.c_str(), p.run,
              baseline.c_str(), p.base);
  std::printf("%s / baseline ratio: %.3f, median of %zu rounds, spread %.3f to %.3f (goal <= %.2f)%s\n",
              run.c_str(), ratio, p.ratios.size(), low, high, goal,
              ratio <= goal ? "" : "  OVER GOAL");
  std::printf("bench-row\t%s\t%.3f\t%.3f\t%.3f\t%.3f-%.3f\t%.2f\n", run.c_str(), p.run, p.base,
              ratio, low, high, goal);
  std::fflush(stdout);
  return ratio <= goal ? 0 : 1;
}

// A fresh work folder below the temporary folder, ending in a backslash.
inline std::string WorkFolder(const std::string& name) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string folder = temp;
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder + name + "_" + std::to_string(GetCurrentProcessId()) + "\\";
}

inline bool WriteBytes(const std::string& path, const void* data, size_t size) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  const BOOL ok = size == 0 || WriteFile(h, data, static_cast<DWORD>(size), &done, nullptr);
  CloseHandle(h);
  return ok && done == size;
}

// Fills a folder with files of mixed sizes, half compressible text, half noise,
// spread over `folders` sub-folders; returns the bytes written.
inline uint64_t MakeFiles(const std::string& folder, int files, int folders, size_t minSize,
                          size_t spread) {
  uint32_t x = 2486;
  uint64_t total = 0;
  std::vector<char> buffer;
  CreateDirectoryA(folder.c_str(), nullptr);
  for (int i = 0; i < files; ++i) {
    const std::string sub = folder + "d" + std::to_string(i % folders) + "\\";
    CreateDirectoryA(sub.c_str(), nullptr);
    const size_t size = minSize + (i * 7919u) % spread;
    buffer.resize(size);
    const bool noise = i % 2 == 1;
    for (size_t k = 0; k < size; ++k) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      buffer[k] = noise ? char(x) : "the quick brown fox jumps over the lazy dog "[k % 44];
    }
    WriteBytes(sub + "f" + std::to_string(i) + ".bin", buffer.data(), size);
    total += size;
  }
  return total;
}

// Removes a folder and everything below it, links followed never.
inline void RemoveTree(const std::string& folder) {
  std::string base = folder;
  if (!base.empty() && base.back() == '\\') base.pop_back();
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA((base + "\\*").c_str(), &d);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::string n = d.cFileName;
      if (n == "." || n == "..") continue;
      const std::string p = base + "\\" + n;
      if ((d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        RemoveTree(p);
      } else {
        SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(p.c_str());
      }
    } while (FindNextFileA(h, &d));
    FindClose(h);
  }
  RemoveDirectoryA(base.c_str());
}

// Creates every missing folder of a path that ends in a backslash.
inline bool MakeFolders(const std::string& folder) {
  for (size_t at = folder.find('\\', 3); at != std::string::npos; at = folder.find('\\', at + 1)) {
    const std::string part = folder.substr(0, at);
    if (!CreateDirectoryA(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      return false;
  }
  return true;
}

// The strongest bare extraction: the decompressor with plain Win32 file handles,
// no bookkeeping of its own. With `stamp` set it leaves what the setup leaves:
// each file with its stored date, time and attributes.
namespace bare_fdi {

struct Target {
  std::string dest;  // ends in a backslash
  bool stamp = false;
  uint64_t bytes = 0;  // of the files made
};
inline Target& Current() {
  static Target t;
  return t;
}

// A cabinet read where it lies, in a section of a file held open: every open
// of the cabinet gets this one stand-in handle, and its reads and seeks stay
// inside the section.
struct Section {
  HANDLE file = INVALID_HANDLE_VALUE;
  uint64_t at = 0, size = 0, pos = 0;
  uint64_t filePos = ~0ull;  // where the handle's own position stands
};
inline Section& Held() {
  static Section s;
  return s;
}
inline INT_PTR HeldHandle() { return reinterpret_cast<INT_PTR>(&Held()); }

inline void* DIAMONDAPI Alloc(ULONG cb) { return std::malloc(cb); }
inline void DIAMONDAPI Free(void* p) { std::free(p); }
// Outputs go into an empty folder, so they are made with CREATE_NEW, which Wine
// serves quicker than CREATE_ALWAYS (no existing file to look for and truncate).
inline INT_PTR OpenWin32(const char* name, int flags) {
  DWORD access = GENERIC_READ, disposition = OPEN_EXISTING;
  if (flags & _O_CREAT) access = GENERIC_WRITE, disposition = CREATE_NEW;
  else if (flags & _O_WRONLY) access = GENERIC_WRITE;
  HANDLE h = CreateFileA(name, access, FILE_SHARE_READ, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<INT_PTR>(h);
}
inline INT_PTR DIAMONDAPI Open(char* name, int flags, int) {
  // The decompressor opens nothing but the cabinet, and that for reading.
  if (Held().file != INVALID_HANDLE_VALUE && !(flags & (_O_CREAT | _O_WRONLY | _O_RDWR))) {
    Held().pos = 0;
    return HeldHandle();
  }
  return OpenWin32(name, flags);
}
inline UINT DIAMONDAPI Read(INT_PTR hf, void* b, UINT n) {
  DWORD done = 0;
  if (hf == HeldHandle()) {
    Section& s = Held();
    n = static_cast<UINT>(std::min<uint64_t>(n, s.size - s.pos));
    // Plain reads from the handle's position, moved only when the decompressor
    // seeks: a read at a given offset (OVERLAPPED) took 40 % longer here.
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(s.at + s.pos);
    if (s.filePos != s.at + s.pos && !SetFilePointerEx(s.file, to, nullptr, FILE_BEGIN))
      return UINT(-1);
    if (n > 0 && !ReadFile(s.file, b, n, &done, nullptr)) return UINT(-1);
    s.pos += done;
    s.filePos = s.at + s.pos;
    return done;
  }
  return ReadFile(reinterpret_cast<HANDLE>(hf), b, n, &done, nullptr) ? done : UINT(-1);
}
inline UINT DIAMONDAPI Write(INT_PTR hf, void* b, UINT n) {
  DWORD done = 0;
  return WriteFile(reinterpret_cast<HANDLE>(hf), b, n, &done, nullptr) ? done : UINT(-1);
}
inline int DIAMONDAPI Close(INT_PTR hf) {
  if (hf == HeldHandle()) return 0;  // the file stays held
  return CloseHandle(reinterpret_cast<HANDLE>(hf)) ? 0 : -1;
}
inline long DIAMONDAPI Seek(INT_PTR hf, long d, int t) {
  if (hf == HeldHandle()) {
    Section& s = Held();
    const int64_t from = t == SEEK_SET ? 0 : t == SEEK_CUR ? int64_t(s.pos) : int64_t(s.size);
    if (from + d < 0 || uint64_t(from + d) > s.size) return -1;
    s.pos = uint64_t(from + d);
    return static_cast<long>(s.pos);
  }
  static const DWORD kMethod[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  return static_cast<long>(SetFilePointer(reinterpret_cast<HANDLE>(hf), d, nullptr, kMethod[t]));
}
inline INT_PTR DIAMONDAPI Notify(FDINOTIFICATIONTYPE code, PFDINOTIFICATION r) {
  Target& t = Current();
  if (code == fdintCOPY_FILE) {
    t.bytes += r->cb;
    const std::string path = t.dest + r->psz1;
    INT_PTR h = OpenWin32(path.c_str(), _O_CREAT);
    if (h == -1 && GetLastError() == ERROR_PATH_NOT_FOUND &&
        MakeFolders(path.substr(0, path.find_last_of('\\') + 1)))
      h = OpenWin32(path.c_str(), _O_CREAT);
    return h;
  }
  if (code == fdintCLOSE_FILE_INFO) {
    const HANDLE h = reinterpret_cast<HANDLE>(r->hf);
    FILETIME written;  // the stored date as it is, no time-zone shift
    if (t.stamp && DosDateTimeToFileTime(r->date, r->time, &written))
      SetFileTime(h, nullptr, nullptr, &written);
    CloseHandle(h);
    const USHORT attribs = r->attribs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                         FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    // A new file is already an archive file; only the other bits need a call.
    if (t.stamp && (attribs & ~FILE_ATTRIBUTE_ARCHIVE))
      SetFileAttributesA((t.dest + r->psz1).c_str(), attribs);
    return 1;
  }
  return 0;
}

// Extracts folder\name into dest; false on failure.
inline bool ExtractTo(const std::string& folder, const std::string& name, const std::string& dest,
                      bool stamp) {
  Current() = Target{dest, stamp};
  ERF erf{};
  std::string n = name, f = folder;
  HFDI fdi = FDICreate(Alloc, Free, Open, Read, Write, Close, Seek, cpuUNKNOWN, &erf);
  const BOOL ok = fdi && FDICopy(fdi, n.data(), f.data(), 0, Notify, nullptr, nullptr);
  if (fdi) FDIDestroy(fdi);
  if (!ok) std::printf("bare extraction failed (%d)\n", erf.erfOper);
  return ok;
}

// Extracts the cabinet that fills size bytes of file from at, read there
// through that one handle; false on failure.
inline bool ExtractHeld(HANDLE file, uint64_t at, uint64_t size, const std::string& dest,
                        bool stamp) {
  Held() = Section{file, at, size, 0};
  const bool ok = ExtractTo("", "data.cab", dest, stamp);
  Held() = Section{};
  return ok;
}

// Seconds for extracting folder\name into dest, -1 on failure.
inline double Extract(const std::string& folder, const std::string& name, const std::string& dest,
                      bool stamp) {
  bool ok = false;
  const double s = Seconds([&] { ok = ExtractTo(folder, name, dest, stamp); });
  return ok ? s : -1;
}

}  // namespace bare_fdi

inline std::string AddSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

// count bytes at a file position; false unless all were read.
inline bool ReadAt(HANDLE file, int64_t at, void* buffer, DWORD count) {
  LARGE_INTEGER to;
  to.QuadPart = at;
  DWORD got = 0;
  return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) &&
         ReadFile(file, buffer, count, &got, nullptr) && got == count;
}

// A Windows path of a host path, through Wine's Z: drive.
inline std::string HostPath(const char* unixPath) {
  std::string p = std::string("Z:") + unixPath;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

// A positive whole number from the environment variable name, else fallback.
inline int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// s in double quotes, as one argument of a command line.
inline std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

inline uint64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d)) return 0;
  return uint64_t(d.nFileSizeHigh) << 32 | d.nFileSizeLow;
}

// True when both files hold the same bytes.
inline bool SameFile(const std::string& a, const std::string& b) {
  HANDLE ha =
      CreateFileA(a.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE hb =
      CreateFileA(b.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  bool same =
      ha != INVALID_HANDLE_VALUE && hb != INVALID_HANDLE_VALUE && FileSize(a) == FileSize(b);
  std::vector<char> x(1u << 20), y(1u << 20);
  while (same) {
    DWORD gx = 0, gy = 0;
    same = ReadFile(ha, x.data(), 1u << 20, &gx, nullptr) &&
           ReadFile(hb, y.data(), 1u << 20, &gy, nullptr) && gx == gy &&
           std::equal(x.begin(), x.begin() + gx, y.begin());
    if (gx == 0) break;
  }
  if (ha != INVALID_HANDLE_VALUE) CloseHandle(ha);
  if (hb != INVALID_HANDLE_VALUE) CloseHandle(hb);
  return same;
}

inline std::string ShellFolder(int csidl) {
  char path[MAX_PATH];
  return SUCCEEDED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)) ? path : "";
}

// Calls each with the path, the name below folder (after prefix) and the
// listing of every file below folder; folder links are not followed.
inline void EachFile(const std::string& folder, const std::string& prefix,
                     const std::function<void(const std::string&, const std::string&,
                                              const WIN32_FIND_DATAA&)>& each) {
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::string n = d.cFileName;
    if (n == "." || n == "..") continue;
    if ((d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      EachFile(folder + "\\" + n, prefix + n + "\\", each);
    else
      each(folder + "\\" + n, prefix + n, d);
  } while (FindNextFileA(h, &d));
  FindClose(h);
}

// name -> size and last-write time of every file below folder.
inline void Snapshot(const std::string& folder, const std::string& prefix,
                     std::map<std::string, std::string>& out) {
  EachFile(
      folder, prefix, [&](const std::string&, const std::string& name, const WIN32_FIND_DATAA& d) {
        const std::string ext = name.size() > 4 ? name.substr(name.size() - 4) : "";
        // Links and the .url file carry the time they were made; the extracted
        // files carry their stored dates, which both sides must set.
        const bool made = ext == ".lnk" || ext == ".url";
        out[name] = std::to_string(d.nFileSizeLow) + "/" + std::to_string(d.dwFileAttributes) +
                    (made ? std::string() : "/" + std::to_string(d.ftLastWriteTime.dwLowDateTime));
      });
}

// A link made directly through the shell link object, with the fields the
// setup gives its links (COM initialised by the caller).
inline bool MakeLink(const std::string& file, const std::string& description,
                     const std::string& target, const std::string& folder, const std::string& icon,
                     int show) {
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link))))
    return false;
  link->SetPath(target.c_str());
  link->SetArguments("");
  link->SetWorkingDirectory(folder.c_str());
  if (!icon.empty()) link->SetIconLocation(icon.c_str(), 0);
  link->SetShowCmd(show);
  link->SetDescription(description.c_str());
  IPersistFile* persist = nullptr;
  bool ok = SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)));
  if (ok) {
    wchar_t wide[MAX_PATH * 2];
    MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, wide, MAX_PATH * 2);
    ok = SUCCEEDED(persist->Save(wide, TRUE));
    persist->Release();
  }
  link->Release();
  return ok;
}

using TextValues = std::vector<std::pair<const char*, std::string>>;
using NumberValues = std::vector<std::pair<const char*, DWORD>>;

// An Apps & Features entry written value by value below HKLM (view: 0, or
// KEY_WOW64_32KEY for the 32-bit programs' one), the names in absent removed.
inline bool WriteEntry(const std::string& keyPath, REGSAM view, const TextValues& texts,
                       const NumberValues& numbers, const std::vector<const char*>& absent = {}) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  bool ok = true;
  for (const auto& [name, value] : texts)
    ok = ok && RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
  for (const char* name : absent) RegDeleteValueA(key, name);
  for (const auto& [name, value] : numbers)
    ok = ok && RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                              sizeof value) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

// Runs a command line as a process of its own, after deleting out (none when
// empty); seconds from start to exit, -1 when it failed. The highest
// PeakPagefileUsage seen while it runs goes to *peak: the counters of a
// process that has ended are gone.
inline double RunProcess(const std::string& commandLine, const std::string& out,
                         uint64_t* peak = nullptr) {
  if (!out.empty()) DeleteFileA(out.c_str());
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::string cmd = commandLine;
  DWORD code = 1;
  uint64_t highest = 0;
  const double s = Seconds([&] {
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
      return;
    // Asked every 20 ms, a peak passes unseen only if it lasts less.
    while (WaitForSingleObject(pi.hProcess, peak ? 20 : INFINITE) == WAIT_TIMEOUT) {
      PROCESS_MEMORY_COUNTERS c{};
      c.cb = sizeof c;
      if (GetProcessMemoryInfo(pi.hProcess, &c, sizeof c))
        highest = std::max<uint64_t>(highest, c.PeakPagefileUsage);
      else if (getenv("BENCH_DEBUG")) std::printf("memory info: error %lu\n", GetLastError());
    }
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  });
  if (code != 0) {
    std::printf("%s failed (exit code %lu)\n", commandLine.c_str(),
                static_cast<unsigned long>(code));
    return -1;
  }
  if (peak) *peak = std::max(*peak, highest);
  return s;
}

// The strongest bare compression: the compressor putting the files, in the
// given order, into one MSZIP cabinet with plain Win32 file handles.
namespace bare_fci {


inline FNFCIALLOC(Alloc) { return std::malloc(cb); }
inline FNFCIFREE(Free) { std::free(memory); }
inline FNFCIOPEN(Open) {
  (void)pmode, (void)pv;
  DWORD access = GENERIC_READ, disposition = OPEN_EXISTING;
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
inline FNFCIREAD(Read) {
  (void)err, (void)pv;
  DWORD done = 0;
  return ReadFile(reinterpret_cast<HANDLE>(hf), memory, cb, &done, nullptr) ? done : UINT(-1);
}
inline FNFCIWRITE(Write) {
  (void)err, (void)pv;
  DWORD done = 0;
  return WriteFile(reinterpret_cast<HANDLE>(hf), memory, cb, &done, nullptr) ? done : UINT(-1);
}
inline FNFCICLOSE(Close) {
  (void)err, (void)pv;
  return CloseHandle(reinterpret_cast<HANDLE>(hf)) ? 0 : -1;
}
inline FNFCISEEK(Seek) {
  (void)err, (void)pv;
  static const DWORD kMethod[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  return static_cast<long>(SetFilePointer(reinterpret_cast<HANDLE>(hf), dist, nullptr,
                                          kMethod[seektype]));
}
inline FNFCIDELETE(Delete) {
  (void)pv;
  if (DeleteFileA(pszFile)) return 0;
  *err = static_cast<int>(GetLastError());
  return -1;
}
inline FNFCIFILEPLACED(Placed) {
  (void)pccab, (void)pszFile, (void)cbFile, (void)fContinuation, (void)pv;
  return 0;
}
inline FNFCIGETTEMPFILE(TempFile) {
  (void)pv;
  char folder[MAX_PATH], name[MAX_PATH];
  if (!GetTempPathA(MAX_PATH, folder) || !GetTempFileNameA(folder, "bch", 0, name)) return FALSE;
  DeleteFileA(name);
  if (static_cast<int>(std::strlen(name)) >= cbTempName) return FALSE;
  std::strcpy(pszTempName, name);
  return TRUE;
}
inline FNFCIGETNEXTCABINET(NextCabinet) {
  (void)pccab, (void)cbPrevCab, (void)pv;
  return FALSE;
}
inline FNFCISTATUS(Status) {
  (void)typeStatus, (void)cb1, (void)cb2, (void)pv;
  return 0;
}
inline FNFCIGETOPENINFO(OpenInfo) {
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
  HANDLE h = CreateFileA(pszName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *err = static_cast<int>(GetLastError());
    return -1;
  }
  return reinterpret_cast<INT_PTR>(h);
}

inline bool BareCabinet(const std::string& root, const std::vector<std::string>& names,
                 const std::string& folder, const std::string& name) {
  CCAB ccab{};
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
    std::string source = root + n, stored = n;
    if (!FCIAddFile(fci, source.data(), stored.data(), FALSE, NextCabinet, Status, OpenInfo,
                    tcompTYPE_MSZIP)) {
      ok = false;
      break;
    }
  }
  ok = ok && FCIFlushCabinet(fci, FALSE, NextCabinet, Status);
  FCIDestroy(fci);
  if (!ok) std::printf("bare FCI loop failed (%d, %d)\n", erf.erfOper, erf.erfType);
  return ok;
}

}  // namespace bare_fci

}  // namespace bench
