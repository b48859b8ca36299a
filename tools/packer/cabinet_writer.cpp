#include "cabinet_writer.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fci.h>

#include "ITools.h"
#include "MBCSUtil.h"
#include "TextFormat.h"
#include "cabinet.h"
#include "id_enum.h"

using namespace setup;

namespace packer {

namespace {

// root: the folder's "\\?\" form, ending in a backslash, so that no name or
// length stops the walk.
void Walk(const std::wstring& root, const std::wstring& relative, std::vector<SourceFile>& out) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW((root + relative + L"*").c_str(), FindExInfoBasic, &data,
                                 FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      Walk(root, relative + name + L"\\", out);
    } else {
      SourceFile f;
      f.Wide = relative + name;
      f.Name = Utf8FromWide(f.Wide);
      f.Size = uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
      out.push_back(std::move(f));
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

std::wstring WideRoot(const std::string& folder) {
  std::wstring root = LongFullPath(WideFromAnsi(folder));
  if (!root.empty() && root.back() != L'\\') root += L'\\';
  return root;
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
  bool Utf8Name = false;  // the file being added is stored under a UTF-8 name
  std::wstring Source;    // its "\\?\" path
};
Context& C(void* pv) { return *static_cast<Context*>(pv); }
TCabinetFileHandler& H(void* pv) { return *C(pv).Handler; }

FNFCIALLOC(Alloc) { return std::malloc(cb); }
FNFCIFREE(Free) { std::free(memory); }
// The compressor names its own files (the cabinet, its temporary files) in the
// ANSI code page; the files it stores come through OpenInfo.
FNFCIOPEN(Open) { return H(pv).Open(WideFromAnsi(pszFile), oflag, pmode, *err, 0); }
FNFCIREAD(Read) { return H(pv).Read(hf, memory, cb, *err); }
FNFCIWRITE(Write) { return H(pv).Write(hf, memory, cb, *err); }
FNFCICLOSE(Close) { return H(pv).Close(hf, *err); }
FNFCISEEK(Seek) { return H(pv).Seek(hf, dist, seektype, *err); }
FNFCIDELETE(Delete) { return H(pv).Delete(WideFromAnsi(pszFile), *err); }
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
// The file being added is the context's: the compressor's name for it is a
// token, as its own buffers may hold less than a path of any length.
FNFCIGETOPENINFO(OpenInfo) {
  (void)pszName;
  const std::wstring& source = C(pv).Source;
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!GetFileAttributesExW(source.c_str(), GetFileExInfoStandard, &info)) {
    *err = static_cast<int>(GetLastError());
    return -1;
  }
  FileTimeToDosDateTime(&info.ftLastWriteTime, pdate, ptime);
  *pattribs = static_cast<USHORT>(info.dwFileAttributes &
                                  (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                   FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
  if (C(pv).Utf8Name) *pattribs |= _A_NAME_IS_UTF;
  return H(pv).Open(source, _O_RDONLY | _O_BINARY, 0, *err, 0);
}

std::string FciFailure(const ERF& erf, const std::string& what) {
  return "cannot build the cabinet (" + what + ", compressor error " +
         std::to_string(erf.erfOper) + ", " + std::to_string(erf.erfType) + ")";
}

}  // namespace

std::string StoredBytes(const std::wstring& name, bool& utf8) {
  utf8 = !AnsiSpells(name);
  return utf8 ? Utf8FromWide(name) : AnsiFromWide(name);
}

std::vector<SourceFile> ListSourceFiles(const std::string& folder) {
  std::vector<SourceFile> files;
  Walk(WideRoot(AddSlash(folder)), L"", files);
  // Ordered by what is stored: a product of ANSI names keeps the order (and
  // so the bytes) its cabinets always had.
  std::vector<std::pair<std::string, std::string>> keys;
  for (const SourceFile& f : files) {
    bool utf8 = false;
    std::string stored = StoredBytes(f.Wide, utf8);
    keys.emplace_back(Upper(stored), stored);
  }
  std::vector<size_t> order(files.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  std::vector<SourceFile> sorted;
  sorted.reserve(files.size());
  for (size_t i : order) sorted.push_back(std::move(files[i]));
  return sorted;
}

std::vector<std::string> ListFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (SourceFile& f : ListSourceFiles(folder)) names.push_back(std::move(f.Name));
  return names;
}

void CheckCabinetLimits(const std::string& folder, const std::vector<SourceFile>& files) {
  if (files.size() > kMaxCabinetFiles)
    throw EUtf8Error(Format(id::kTooManyFiles, Utf8FromAnsi(folder).c_str(),
                                    static_cast<unsigned long long>(files.size()),
                                    static_cast<unsigned long long>(kMaxCabinetFiles)));
  for (const SourceFile& f : files)
    if (f.Size > kMaxStoredFileSize)
      throw EUtf8Error(Format(id::kStoredFileTooLarge, (Utf8FromAnsi(AddSlash(folder)) + f.Name).c_str(),
                                      static_cast<unsigned long long>(f.Size),
                                      static_cast<unsigned long long>(kMaxStoredFileSize)));
}

std::vector<std::string> BuildCabinet(const std::string& folder, const CabinetPlace& target,
                                      uint64_t limit) {
  const std::string root = Utf8FromAnsi(AddSlash(folder));  // for messages
  const std::wstring source = WideRoot(AddSlash(folder));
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
    return EUtf8Error(Format(id::kPackageOutgrown,
                                     static_cast<unsigned long long>(target.At + context.Compressed),
                                     name.c_str(), static_cast<unsigned long long>(limit)));
  };
  // A folder holds at most 65535 data blocks of 32 KiB: a new one begins
  // before a file would pass that. Smaller products stay in one folder.
  uint64_t inFolder = 0;
  std::vector<std::string> names;
  for (const SourceFile& f : files) {
    const std::string& name = f.Name;
    bool utf8 = false;
    std::string stored = StoredBytes(f.Wide, utf8);
    if (stored.size() >= CB_MAX_FILENAME)
      throw EUtf8Error("stored name too long: \"" + name + "\"");
    if (inFolder + f.Size > kMaxStoredFileSize) {
      if (!FCIFlushFolder(fci, NextCabinet, Status))
        throw context.Outgrown ? outgrown(root + name)
                               : EUtf8Error(FciFailure(erf, "writing \"" + Utf8FromAnsi(cabinetFile) + "\""));
      inFolder = 0;
    }
    inFolder += f.Size;
    std::string sourcePath = "source " + std::to_string(names.size());
    context.Source = source + f.Wide;
    context.Utf8Name = utf8;
    if (!FCIAddFile(fci, sourcePath.data(), stored.data(), FALSE, NextCabinet, Status, OpenInfo,
                    tcompTYPE_MSZIP))
      throw context.Outgrown ? outgrown(root + name)
                             : EUtf8Error(FciFailure(erf, "adding \"" + name + "\""));
    names.push_back(name);
  }
  if (!FCIFlushCabinet(fci, FALSE, NextCabinet, Status))
    throw context.Outgrown ? outgrown(root + files.back().Name)
                           : EUtf8Error(FciFailure(erf, "writing \"" + Utf8FromAnsi(cabinetFile) + "\""));
  return names;
}

}  // namespace packer
