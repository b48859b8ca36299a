#include "cabinet_writer.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fci.h>

#include "ITools.h"
#include "TextFormat.h"
#include "cabinet.h"
#include "id_enum.h"

using namespace setup;

namespace packer {

namespace {

void Walk(const std::string& root, const std::string& relative, std::vector<std::string>& out) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((root + relative + "*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      Walk(root, relative + name + "\\", out);
    else
      out.push_back(relative + name);
  } while (FindNextFileA(find, &data));
  FindClose(find);
}

std::string Upper(std::string s) {
  CharUpperBuffA(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

// What the compressor's callbacks share, reached through its context value.
struct Context {
  TCabinetWindowHandler* Handler = nullptr;
  uint64_t Limit = 0;       // the package's limit
  uint64_t Before = 0;      // the package's bytes before the cabinet
  uint64_t Compressed = 0;  // the data blocks so far, with their headers
  bool Outgrown = false;
};
Context& C(void* pv) { return *static_cast<Context*>(pv); }
TCabinetFileHandler& H(void* pv) { return *C(pv).Handler; }

FNFCIALLOC(Alloc) { return std::malloc(cb); }
FNFCIFREE(Free) { std::free(memory); }
FNFCIOPEN(Open) { return H(pv).Open(pszFile, oflag, pmode, *err, 0); }
FNFCIREAD(Read) { return H(pv).Read(hf, memory, cb, *err); }
FNFCIWRITE(Write) { return H(pv).Write(hf, memory, cb, *err); }
FNFCICLOSE(Close) { return H(pv).Close(hf, *err); }
FNFCISEEK(Seek) { return H(pv).Seek(hf, dist, seektype, *err); }
FNFCIDELETE(Delete) { return H(pv).Delete(pszFile, *err); }
FNFCIFILEPLACED(FilePlaced) {
  (void)pccab, (void)pszFile, (void)cbFile, (void)fContinuation, (void)pv;
  return 0;
}
FNFCIGETTEMPFILE(TempFile) {
  (void)pv;
  char folder[MAX_PATH], name[MAX_PATH];
  if (!GetTempPathA(MAX_PATH, folder) || !GetTempFileNameA(folder, "pck", 0, name)) return FALSE;
  DeleteFileA(name);  // the compressor creates it itself
  if (static_cast<int>(std::strlen(name)) >= cbTempName) return FALSE;
  std::strcpy(pszTempName, name);
  return TRUE;
}
FNFCIGETNEXTCABINET(NextCabinet) {
  (void)pccab, (void)cbPrevCab, (void)pv;
  return FALSE;  // everything goes into one cabinet
}
// Each compressed block is counted: a product too large for a package stops
// here, not after hours of compression.
FNFCISTATUS(Status) {
  (void)cb2;
  if (typeStatus != statusFile) return 0;
  Context& c = C(pv);
  c.Compressed += uint64_t(cb1) + 8;  // a block's data and its header
  if (c.Before + c.Compressed < c.Limit) return 0;
  c.Outgrown = true;
  return -1;
}
FNFCIGETOPENINFO(OpenInfo) {
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!GetFileAttributesExA(pszName, GetFileExInfoStandard, &info)) {
    *err = static_cast<int>(GetLastError());
    return -1;
  }
  FileTimeToDosDateTime(&info.ftLastWriteTime, pdate, ptime);
  *pattribs = static_cast<USHORT>(info.dwFileAttributes &
                                  (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                   FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
  return H(pv).Open(pszName, _O_RDONLY | _O_BINARY, 0, *err, 0);
}

std::string FciFailure(const ERF& erf, const std::string& what) {
  return "cannot build the cabinet (" + what + ", compressor error " +
         std::to_string(erf.erfOper) + ", " + std::to_string(erf.erfType) + ")";
}

}  // namespace

std::vector<std::string> ListFiles(const std::string& folder) {
  std::vector<std::string> names;
  Walk(AddSlash(folder), "", names);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    std::string ua = Upper(a), ub = Upper(b);
    return ua != ub ? ua < ub : a < b;
  });
  return names;
}

std::vector<SourceFile> ListSourceFiles(const std::string& folder) {
  const std::string root = AddSlash(folder);
  std::vector<SourceFile> files;
  for (std::string& name : ListFiles(folder)) {
    const uint64_t size = SizeOfFile(root + name);
    files.push_back({std::move(name), size});
  }
  return files;
}

void CheckCabinetLimits(const std::string& folder, const std::vector<SourceFile>& files) {
  if (files.size() > kMaxCabinetFiles)
    throw std::runtime_error(Format(id::kTooManyFiles, folder.c_str(),
                                    static_cast<unsigned long long>(files.size()),
                                    static_cast<unsigned long long>(kMaxCabinetFiles)));
  for (const SourceFile& f : files)
    if (f.Size > kMaxStoredFileSize)
      throw std::runtime_error(Format(id::kStoredFileTooLarge, (AddSlash(folder) + f.Name).c_str(),
                                      static_cast<unsigned long long>(f.Size),
                                      static_cast<unsigned long long>(kMaxStoredFileSize)));
}

std::vector<std::string> BuildCabinet(const std::string& folder, const CabinetPlace& target,
                                      uint64_t limit) {
  const std::string root = AddSlash(folder);
  const std::vector<SourceFile> files = ListSourceFiles(folder);
  if (files.empty()) throw std::runtime_error("no files below \"" + folder + "\"");
  CheckCabinetLimits(folder, files);

  CCAB ccab{};
  ccab.cb = 0x7FFFFFFF;
  ccab.cbFolderThresh = 0x7FFFFFFF;
  const std::string& cabinetFile = target.Path;
  size_t cut = cabinetFile.find_last_of("\\:");
  std::string cabFolder = cut == std::string::npos ? "" : cabinetFile.substr(0, cut + 1);
  std::string cabName = cut == std::string::npos ? cabinetFile : cabinetFile.substr(cut + 1);
  if (cabFolder.size() >= sizeof ccab.szCabPath || cabName.size() >= sizeof ccab.szCab)
    throw std::runtime_error("cabinet path too long: \"" + cabinetFile + "\"");
  std::strcpy(ccab.szCabPath, cabFolder.c_str());
  std::strcpy(ccab.szCab, cabName.c_str());

  TCabinetWindowHandler handler(CabinetPlace{cabFolder + cabName, target.At, 0});
  Context context;
  context.Handler = &handler;
  context.Limit = limit;
  context.Before = target.At;
  ERF erf{};
  HFCI fci = FCICreate(&erf, FilePlaced, Alloc, Free, Open, Read, Write, Close, Seek, Delete,
                       TempFile, &ccab, &context);
  if (!fci) throw std::runtime_error(FciFailure(erf, "start"));
  struct Destroy {
    HFCI h;
    ~Destroy() { FCIDestroy(h); }
  } destroy{fci};
  const auto outgrown = [&](const std::string& name) {
    return std::runtime_error(Format(id::kPackageOutgrown,
                                     static_cast<unsigned long long>(target.At + context.Compressed),
                                     name.c_str(), static_cast<unsigned long long>(limit)));
  };
  // A folder holds at most 65535 data blocks of 32 KiB: a new one begins
  // before a file would pass that. Smaller products stay in one folder.
  uint64_t inFolder = 0;
  std::vector<std::string> names;
  for (const SourceFile& f : files) {
    const std::string& name = f.Name;
    if (name.size() >= CB_MAX_FILENAME)
      throw std::runtime_error("stored name too long: \"" + name + "\"");
    if (inFolder + f.Size > kMaxStoredFileSize) {
      if (!FCIFlushFolder(fci, NextCabinet, Status))
        throw context.Outgrown ? outgrown(root + name) : std::runtime_error(FciFailure(erf, "writing \"" + cabinetFile + "\""));
      inFolder = 0;
    }
    inFolder += f.Size;
    std::string source = root + name;
    std::string stored = name;
    if (!FCIAddFile(fci, source.data(), stored.data(), FALSE, NextCabinet, Status, OpenInfo,
                    tcompTYPE_MSZIP))
      throw context.Outgrown ? outgrown(source)
                             : std::runtime_error(FciFailure(erf, "adding \"" + name + "\""));
    names.push_back(name);
  }
  if (!FCIFlushCabinet(fci, FALSE, NextCabinet, Status))
    throw context.Outgrown ? outgrown(root + files.back().Name)
                           : std::runtime_error(FciFailure(erf, "writing \"" + cabinetFile + "\""));
  return names;
}

}  // namespace packer
