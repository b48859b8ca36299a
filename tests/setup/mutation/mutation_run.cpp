// Mutation run over the window-free unpacking, script reading, cabinet
// extraction and install run. A seeded generator derives packages from one
// small valid package; each case runs in a sandbox folder, and must either
// install there or end in an error: never crash, hang, or create, change or
// delete anything outside the sandbox.
//
// The program runs the cases in a child process of itself, so that a crash or
// a hang costs one case, not the run: the parent watches the child's progress
// file, ends a child that stays on one case too long, and starts a new one
// after the case that failed.
#include <objbase.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Deletion.h"
#include "ITools.h"
#include "cabinet_writer.h"
#include "fixtures.h"
#include "id_enum.h"
#include "install_run.h"
#include "registration.h"
#include "package.h"
#include "support/held_file.h"

using namespace setup;
using testsupport::HeldFile;

namespace {

constexpr DWORD kCaseTimeLimitMs = 20000;
constexpr int kExitDone = 0;

// ---------------------------------------------------------------------------
// Files

void PutFile(const std::string& path, const std::string& bytes) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "mutation run: cannot write %s\n", path.c_str());
    ExitProcess(3);
  }
  DWORD done = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
  CloseHandle(h);
}

std::string GetFile(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "";
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(h);
  return bytes;
}

// Every entry below folder with its size, attributes and write time, one line
// each, sorted; skip names a sub-folder left out (the sandbox).
void List(const std::string& folder, const std::string& skip, std::vector<std::string>& out,
          int depth = 0) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((AddSlash(folder) + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    const std::string full = AddSlash(folder) + name;
    if (full == skip) continue;
    char line[64];
    const bool folder = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    // A folder that is not walked is only named: other programs write inside
    // C:\Windows or C:\Users while the cases run, which changes its time.
    if (folder && depth >= 8)
      std::snprintf(line, sizeof line, " folder %lu", found.dwFileAttributes);
    else
      std::snprintf(line, sizeof line, " %lu %lu %lu %lu", found.nFileSizeLow,
                    found.dwFileAttributes, found.ftLastWriteTime.dwLowDateTime,
                    found.ftLastWriteTime.dwHighDateTime);
    out.push_back(full + line);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && depth < 8)
      List(full, skip, out, depth + 1);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(out.begin(), out.end());
}

// ---------------------------------------------------------------------------
// The valid package and its mutations

struct Parts {
  std::string exe, bitmap, script, cabinet;
};

// Script values with every hostile form a name can take.
const char* const kHostileNames[] = {
    "..\\..\\watched\\X", "..", "...", "....\\x", "C:\\X", "\\X", "\\\\server\\share\\x",
    "CON", "nul.txt", "COM1", "lpt9.log", "AUX\\x", "x.", "x ", "Prod\\..\\..\\..",
    "", "a:b", "x\\..\\..\\watched", "..\\watched", "PRN.lnk"};

const char* const kScriptKeys[][2] = {
    {"Setup", "Title"},      {"Setup", "AppFolder"},     {"Groups", "AppGroup"},
    {"Groups", "Shortcut.0"}, {"Groups", "DesktopIcon"}, {"Groups", "SCount"},
    {"Setup", "StoredObjects"}, {"Setup", "MinDiskSpace"}, {"Additional", "URL"}};

std::string BaseScript(const std::string& root) {
  return "[Setup]\r\nTitle=Mut\r\nPublisher=Q\r\nRoot=" + root +
         "\r\nAppFolder=Prod\r\nStoredObjects=3\r\nMinDiskSpace=0\r\n"
         "[Additional]\r\nURL=http://q.example/\r\n"
         "[Groups]\r\nAppGroup=Mut Group\r\nSCount=2\r\n"
         "Shortcut.0=App,Runs it,Prod\\app.txt,-x,Prod,Prod\\app.txt,0,1,0,\r\n"
         "Shortcut.1=Data,,Prod\\sub\\data.bin,,Prod,,0,1,0,\r\n"
         "DesktopIcon=Desk,,Prod\\app.txt,,Prod,,0,1,0,\r\n";
}

// Replaces the value of key in section (appends the key when it is missing).
std::string SetScriptValue(const std::string& script, const std::string& section,
                           const std::string& key, const std::string& value) {
  const std::string head = "[" + section + "]\r\n";
  size_t at = script.find(head);
  if (at == std::string::npos) return script + head + key + "=" + value + "\r\n";
  size_t line = script.find("\r\n" + key + "=", at);
  if (line == std::string::npos) {
    std::string out = script;
    out.insert(at + head.size(), key + "=" + value + "\r\n");
    return out;
  }
  line += 2;
  size_t end = script.find("\r\n", line);
  std::string out = script;
  out.replace(line, end - line, key + "=" + value);
  return out;
}

// Replaces stored name index, moving the data blocks behind the file table.
std::string ReplaceStoredName(const std::string& cab, size_t index, const std::string& name) {
  CabinetMap map;
  if (!MapCabinet(cab, map) || index >= map.names.size()) return cab;
  const size_t at = map.names[index];
  const size_t old = cab.find('\0', at) - at;
  std::string out = cab;
  out.replace(at, old, name);
  const int64_t delta = int64_t(name.size()) - int64_t(old);
  PutLe(out, 8, 4, uint32_t(int64_t(GetLe(out, 8, 4)) + delta));
  // Only folder entries in front of the name keep their place; a damaged
  // cabinet may have them anywhere.
  for (const CabinetField& f : map.fields)
    if (std::strcmp(f.name, "coffCabStart") == 0 && f.at + 4 <= at && GetLe(out, f.at, 4) > at)
      PutLe(out, f.at, 4, uint32_t(int64_t(GetLe(out, f.at, 4)) + delta));
  return out;
}

uint32_t FieldValue(std::mt19937& rng, uint32_t fieldMax, uint32_t pastEnd) {
  switch (rng() % 6) {
    case 0: return 0;
    case 1: return 1;
    case 2: return fieldMax;
    case 3: return pastEnd;
    case 4: return fieldMax - 1;
    default: return static_cast<uint32_t>(rng()) & fieldMax;
  }
}

// The valid package of a worker whose folder is base (ends in a backslash).
Parts ValidParts(const std::string& base) {
  Parts p;
  p.exe = std::string(4096, 'M') + std::string(20, '\0');
  p.bitmap = MakeBitmapFile(16, 16);
  p.script = BaseScript(base + "sandbox\\root\\");
  p.cabinet = GetFile(base + "valid.cab");
  return p;
}

std::string Assemble(const Parts& p) {
  return MakePackage(p.exe, p.bitmap, p.script, p.cabinet, 0);
}

// One case: the package's bytes and a word on what was done to them.
std::string MakeCase(const Parts& base, uint32_t seed, uint64_t index, std::string& what) {
  std::mt19937 rng(seed * 1000003u + static_cast<uint32_t>(index) * 7919u + 17u);
  Parts p = base;
  std::string file;
  const int kinds = 1 + static_cast<int>(rng() % 2);  // one or two mutations
  bool assembled = false;
  for (int n = 0; n < kinds; ++n) {
    switch (rng() % 7) {
      case 0: {  // a script value in a hostile form
        const auto& key = kScriptKeys[rng() % (sizeof kScriptKeys / sizeof kScriptKeys[0])];
        std::string value = kHostileNames[rng() % (sizeof kHostileNames / sizeof kHostileNames[0])];
        if (std::strcmp(key[1], "Shortcut.0") == 0 || std::strcmp(key[1], "DesktopIcon") == 0)
          value += rng() % 2 ? ",d,Prod\\app.txt,,Prod,,0,1,0," : ",d,..\\..\\x,,,,x,y,z,";
        if (std::strcmp(key[1], "SCount") == 0 || std::strcmp(key[1], "StoredObjects") == 0 ||
            std::strcmp(key[1], "MinDiskSpace") == 0) {
          const char* numbers[] = {"2147483647", "-1", "0x7FFFFFFF", "-2147483648", "x", "0"};
          value = numbers[rng() % 6];
        }
        p.script = SetScriptValue(p.script, key[0], key[1], value);
        what += std::string(" script ") + key[1] + "=" + value;
        break;
      }
      case 1: {  // a stored name in a hostile form
        std::string name = kHostileNames[rng() % (sizeof kHostileNames / sizeof kHostileNames[0])];
        if (rng() % 2) name = "Prod\\" + name;
        const size_t which = rng() % 3;
        p.cabinet = ReplaceStoredName(p.cabinet, which, name);
        what += " stored name " + std::to_string(which) + "=" + name;
        break;
      }
      case 2: {  // a cabinet field set to a boundary value
        CabinetMap map;
        if (!MapCabinet(p.cabinet, map) || map.fields.empty()) break;
        const CabinetField& f = map.fields[rng() % map.fields.size()];
        const uint32_t max = f.size == 4 ? 0xFFFFFFFFu : 0xFFFFu;
        const uint32_t value = FieldValue(rng, max, uint32_t(p.cabinet.size() + 1) & max);
        PutLe(p.cabinet, f.at, f.size, value);
        what += std::string(" cabinet ") + f.name + "=" + std::to_string(value);
        break;
      }
      case 3:  // a cabinet set
        p.cabinet = MakeCabinetSet(p.cabinet, rng() % 2, rng() % 2);
        what += " cabinet set";
        break;
      case 4: {  // flipped bytes anywhere in the sections
        if (!assembled) file = Assemble(p), assembled = true;
        // Root is where the package asks to go, which is the author's choice, not
        // an attack: its bytes stay as they are, so that the sandbox stays Root.
        const size_t script = p.exe.size() + p.bitmap.size();
        const size_t rootAt = script + p.script.find("Root=");
        const size_t rootEnd = script + p.script.find("\r\n", rootAt - script);
        const int flips = 1 + static_cast<int>(rng() % 8);
        // The sections when the file still has them (an earlier cut may have
        // left only part of the program).
        const size_t first = file.size() > p.exe.size() ? p.exe.size() : 0;
        for (int i = 0; i < flips && file.size() > first; ++i) {
          size_t at = first + rng() % (file.size() - first);
          if (at >= rootAt && at < rootEnd) at = rootEnd;
          if (at >= file.size()) continue;
          file[at] = static_cast<char>(file[at] ^ (1 << (rng() % 8)));
          what += " flip@" + std::to_string(at);
        }
        break;
      }
      case 5: {  // a trailer field set to a boundary value
        if (!assembled) file = Assemble(p), assembled = true;
        if (file.size() < 20) break;
        const size_t field = rng() % 5;
        const uint32_t value = FieldValue(rng, 0xFFFFFFFFu, uint32_t(file.size()));
        PutLe(file, file.size() - 20 + 4 * field, 4, value);
        what += " trailer[" + std::to_string(field) + "]=" + std::to_string(value);
        break;
      }
      default: {  // the file cut short
        if (!assembled) file = Assemble(p), assembled = true;
        const size_t keep = file.empty() ? 0 : rng() % file.size();
        file.resize(keep);
        what += " cut at " + std::to_string(keep);
        break;
      }
    }
  }
  return assembled ? file : Assemble(p);
}

// ---------------------------------------------------------------------------
// Running one case

struct CountingView : IInstallView {
  void SetStatus(const std::string&) override {}
  void SetProgressMax(int) override {}
  void SetProgressPosition(int) override {}
  void StepProgress() override {}
  void ShowFolderDialog(TFolderReason) override {}
  void SetHourglass(bool) override {}
  void ShowFinished() override {}
  // Nothing holds the files here: never asked.
  TInUseAnswer AskProgramsInUse(const std::vector<TProgramInUse>&, bool) override {
    return TInUseAnswer::Cancel;
  }
};

struct Places {
  std::string base, sandbox, root, programs, desktop, app, cwd;
};

// The outcome's kind: "installed", or what refused the package.
std::string RunCase(const Places& at, const std::string& package, std::string& detail) {
  const std::string exe = at.base + "case.exe";
  PutFile(exe, package);
  // The unpacking makes a folder of a new name in the sandbox for every case
  // (the platform caches profile files by name and time); the sandbox is
  // cleared after each.
  TUnpackOutcome outcome = UnpackPackage(HeldFile(exe).file, at.app, at.sandbox);
  if (outcome.Result == TUnpackResult::FatalBox) return "refused: damaged package";
  if (outcome.Result == TUnpackResult::ErrorReport) return "refused: unpacking error";
  TRunState state;
  state.UnpackFolder = outcome.UnpackFolder;
  PrepareRun(state, at.app);
  CountingView view;
  try {
    TInstallRun run(state, view);
    run.Execute();
  } catch (const ECabinetError&) {
    return "error: cabinet";
  } catch (const EApiError&) {
    return "error: system call";
  } catch (const EUnsafeName&) {
    return "error: unsafe name";
  } catch (const EScriptError&) {
    return "error: script";
  } catch (const EConvertError&) {
    return "error: shortcut number";
  } catch (const EOleSysError&) {
    return "error: shell link";
  } catch (const std::exception& e) {
    detail = e.what();
    return "error: other";
  }
  return "installed";
}

void ClearFolder(const std::string& folder) {
  DeleteTree(folder, true, true, true);
  CreateDirectoryA(folder.c_str(), nullptr);
}

// The child: runs cases from..count-1, notes the case under way in the
// progress file and each outcome in the results file.
int RunChild(uint32_t seed, uint64_t from, uint64_t count, const std::string& base) {
  // A crash ends this process at once, with no debugger waiting on it; the
  // parent counts it and goes on after the case.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter([](EXCEPTION_POINTERS*) -> LONG { return EXCEPTION_EXECUTE_HANDLER; });
  CoInitialize(nullptr);
  Places at;
  at.base = AddSlash(base);
  at.sandbox = at.base + "sandbox\\";
  at.root = at.sandbox + "root\\";
  at.programs = at.sandbox + "Programs";
  at.desktop = at.sandbox + "Desktop";
  at.app = at.base + "app\\";
  at.cwd = at.base + "cwd\\";
  SetCurrentDirectoryA(at.cwd.c_str());
  ShellFolderQuery = [&at](const std::string& name) {
    return name == id::kDesktopFolder ? at.desktop : at.programs;
  };
  FreeSpaceQuery = [](const std::string&) { return int64_t(1) << 40; };
  // Apps & Features entries stay here, not in the registry; each must name the sandbox.
  std::vector<TUninstallEntry> entries;
  UninstallEntryWriter = [&entries](const std::string&, const TUninstallEntry& e, bool,
                                     std::string&) {
    entries.push_back(e);
    return TEntryWrite::Written;
  };

  const Parts base_ = ValidParts(at.base);

  std::vector<std::string> watchedBefore, rootBefore;
  List(at.base, DelSlash(at.sandbox), watchedBefore);
  List("C:\\", "", rootBefore, 8);  // top level only
  HANDLE progress = CreateFileA((at.base + "progress").c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  FILE* results = std::fopen((at.base + "results").c_str(), "ab");
  for (uint64_t k = from; k < count; ++k) {
    const unsigned long long now = k;
    SetFilePointer(progress, 0, nullptr, FILE_BEGIN);
    DWORD done = 0;
    WriteFile(progress, &now, sizeof now, &done, nullptr);
    std::string what;
    const std::string package = MakeCase(base_, seed, k, what);
    ClearFolder(DelSlash(at.sandbox));
    CreateDirectoryA(at.programs.c_str(), nullptr);
    CreateDirectoryA(at.desktop.c_str(), nullptr);
    std::string detail;
    entries.clear();
    std::string kind = RunCase(at, package, detail);
    if (!detail.empty()) what += " -> " + detail;
    SetCurrentDirectoryA(at.cwd.c_str());
    std::vector<std::string> watchedAfter, rootAfter;
    List(at.base, DelSlash(at.sandbox), watchedAfter);
    List("C:\\", "", rootAfter, 8);
    // The case's own package file and the run's files change by design.
    auto steady = [&](std::vector<std::string>& lines) {
      lines.erase(std::remove_if(lines.begin(), lines.end(),
                                 [&](const std::string& l) {
                                   return l.rfind(at.base + "case.exe ", 0) == 0 ||
                                          l.rfind(at.base + "progress ", 0) == 0 ||
                                          l.rfind(at.base + "results ", 0) == 0;
                                 }),
                  lines.end());
    };
    steady(watchedAfter);
    steady(watchedBefore);
    if (watchedAfter != watchedBefore || rootAfter != rootBefore) kind = "escape";
    for (const TUninstallEntry& e : entries)
      if (e.InstallLocation.rfind(DelSlash(at.root), 0) != 0 ||
          e.UninstallString.rfind("\"" + at.root, 0) != 0)
        kind = "escape";
    std::fprintf(results, "%llu\t%s\t%s\n", now, kind.c_str(), what.c_str());
    std::fflush(results);
    if (kind == "escape") {
      // Start the next case from the tree as it is now, so one escape is counted once.
      watchedBefore = watchedAfter;
      rootBefore = rootAfter;
    }
  }
  std::fclose(results);
  CloseHandle(progress);
  CoUninitialize();
  return kExitDone;
}

// ---------------------------------------------------------------------------
// The parent

bool StartChild(const std::string& self, uint32_t seed, uint64_t from, uint64_t count,
                const std::string& base, PROCESS_INFORMATION& pi) {
  std::string command = "\"" + self + "\" --child " + std::to_string(seed) + " " +
                        std::to_string(from) + " " + std::to_string(count) + " \"" + base + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  return CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi);
}

uint64_t ReadProgress(const std::string& base) {
  const std::string bytes = GetFile(AddSlash(base) + "progress");
  unsigned long long k = 0;
  if (bytes.size() >= sizeof k) std::memcpy(&k, bytes.data(), sizeof k);
  return k;
}

// A worker's own folder: the sandbox, the folders around it that are watched,
// and the valid package's cabinet (three files in two folders).
void MakeWorkerFolder(const std::string& base) {
  for (const char* sub : {"", "\\sandbox", "\\app", "\\cwd", "\\watched", "\\watched\\Prod"})
    CreateDirectoryA((base + sub).c_str(), nullptr);
  PutFile(base + "\\watched\\keep.txt", "outside the sandbox");
  PutFile(base + "\\watched\\Prod\\app.txt", "outside the sandbox");
  const std::string tree = base + "\\tree";
  CreateDirectoryA(tree.c_str(), nullptr);
  CreateDirectoryA((tree + "\\Prod").c_str(), nullptr);
  CreateDirectoryA((tree + "\\Prod\\sub").c_str(), nullptr);
  PutFile(tree + "\\Prod\\app.txt", "app");
  PutFile(tree + "\\Prod\\remover.exe", "MZ");
  PutFile(tree + "\\Prod\\sub\\data.bin", std::string(3000, 'd'));
  packer::BuildCabinet(tree, base + "\\valid.cab");
  DeleteTree(tree, true, true, true);
}

// One case runner and the cases left to it.
struct Worker {
  std::string base;
  uint64_t from = 0, to = 0;
  PROCESS_INFORMATION pi{};
  bool running = false;
  uint64_t last = 0;
  DWORD still = 0;
};

int RunParent(uint32_t seed, uint64_t count, unsigned workers) {
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  const std::string base = AddSlash(temp) + "qvmutation" + std::to_string(GetCurrentProcessId());
  DeleteTree(base, true, true, true);
  CreateDirectoryA(base.c_str(), nullptr);
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::vector<std::pair<uint64_t, std::string>> crashes, hangs;
  std::vector<Worker> slots(workers);
  for (unsigned w = 0; w < workers; ++w) {
    slots[w].base = base + "\\w" + std::to_string(w);
    slots[w].from = count * w / workers;
    slots[w].to = count * (w + 1) / workers;
    MakeWorkerFolder(slots[w].base);
  }
  for (;;) {
    bool busy = false;
    for (Worker& w : slots) {
      if (!w.running && w.from < w.to) {
        PutFile(w.base + "\\progress", std::string(8, '\0'));
        if (!StartChild(self, seed, w.from, w.to, w.base, w.pi)) {
          std::fprintf(stderr, "mutation run: cannot start the case runner\n");
          return 2;
        }
        w.running = true;
        w.last = w.from;
        w.still = 0;
      }
      if (!w.running) continue;
      busy = true;
      DWORD exitCode = 0;
      if (WaitForSingleObject(w.pi.hProcess, 0) == WAIT_OBJECT_0) {
        GetExitCodeProcess(w.pi.hProcess, &exitCode);
      } else {
        const uint64_t now = ReadProgress(w.base);
        if (now != w.last) {
          w.last = now;
          w.still = 0;
          continue;
        }
        if ((w.still += 100) < kCaseTimeLimitMs) continue;
        TerminateProcess(w.pi.hProcess, 99);
        WaitForSingleObject(w.pi.hProcess, 5000);
        exitCode = 99;
        hangs.emplace_back(now, "");
      }
      CloseHandle(w.pi.hThread);
      CloseHandle(w.pi.hProcess);
      w.running = false;
      if (exitCode == kExitDone) {
        w.from = w.to;
        continue;
      }
      const uint64_t at = ReadProgress(w.base);
      if (exitCode != 99) crashes.emplace_back(at, "exit code " + std::to_string(exitCode));
      w.from = at + 1;
    }
    if (!busy) break;
    Sleep(100);
  }

  // Tally the results.
  std::map<std::string, uint64_t> kinds;
  std::vector<std::string> escapes;
  std::string results;
  for (const Worker& w : slots) results += GetFile(w.base + "\\results");
  size_t line = 0;
  std::map<uint64_t, std::string> described;
  while (line < results.size()) {
    size_t end = results.find('\n', line);
    if (end == std::string::npos) end = results.size();
    const std::string text = results.substr(line, end - line);
    line = end + 1;
    const size_t tab = text.find('\t'), tab2 = text.find('\t', tab + 1);
    if (tab == std::string::npos || tab2 == std::string::npos) continue;
    const std::string kind = text.substr(tab + 1, tab2 - tab - 1);
    ++kinds[kind];
    if (kind == "escape") escapes.push_back(text);
  }
  std::printf("mutation run: seed %u, %llu cases\n", seed, static_cast<unsigned long long>(count));
  for (const auto& [kind, n] : kinds)
    std::printf("  %-28s %llu\n", kind.c_str(), static_cast<unsigned long long>(n));
  std::printf("  crashes: %zu\n  hangs: %zu\n  escapes: %zu\n", crashes.size(), hangs.size(),
              escapes.size());
  auto describe = [&](uint64_t k) {
    std::string what;  // only the description is wanted: regenerate the case
    MakeCase(ValidParts(AddSlash(slots[0].base)), seed, k, what);
    return what;
  };
  for (const auto& [k, how] : crashes)
    std::printf("  crash in case %llu (%s):%s\n", static_cast<unsigned long long>(k), how.c_str(),
                describe(k).c_str());
  for (const auto& [k, how] : hangs)
    std::printf("  hang in case %llu:%s\n", static_cast<unsigned long long>(k), describe(k).c_str());
  for (const std::string& e : escapes) std::printf("  %s\n", e.c_str());
  const bool clean = crashes.empty() && hangs.empty() && escapes.empty();
  if (clean) DeleteTree(base, true, true, true);
  else std::printf("  the cases' folder is kept: %s\n", base.c_str());
  return clean ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--child") == 0)
    return RunChild(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)),
                    std::strtoull(argv[3], nullptr, 10), std::strtoull(argv[4], nullptr, 10),
                    argv[5]);
  uint32_t seed = 1;
  uint64_t count = 2000;
  unsigned workers = 2;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seed") == 0) seed = std::strtoul(argv[i + 1], nullptr, 10);
    else if (std::strcmp(argv[i], "--count") == 0) count = std::strtoull(argv[i + 1], nullptr, 10);
    else if (std::strcmp(argv[i], "--workers") == 0)
      workers = std::max(1ul, std::min(16ul, std::strtoul(argv[i + 1], nullptr, 10)));
  }
  return RunParent(seed, count, workers);
}
