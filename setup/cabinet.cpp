#include "cabinet.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Deletion.h"
#include "ElevatedStart.h"
#include "ITools.h"
#include "MBCSUtil.h"
#include "TextFormat.h"
#include "id_enum.h"

namespace setup {

TCabinetReader* CurrentReader = nullptr;

namespace {

// The cabinet's attribute word carries two flags that are not file attributes.
constexpr uint16_t kNotFileAttributes = _A_EXEC | _A_NAME_IS_UTF;

// The stored name as the system will see it: UTF-8 when the attribute says
// so (false for bytes that are no UTF-8), else the ANSI code page.
bool StoredName(const char* raw, uint16_t attribs, std::wstring& name) {
  const std::string bytes = raw ? raw : "";
  if (attribs & _A_NAME_IS_UTF) return WideFromUtf8(bytes, name);
  name = WideFromAnsi(bytes);
  return true;
}

std::string Text(const char* p) { return p ? p : ""; }

std::string Shown(const std::string& text) { return text; }
std::string Shown(const std::wstring& text) { return AnsiFromWide(text); }

// Ends the extraction with one of the reader's cabinet error texts: the code,
// type 0, then the names the text shows (in the ANSI code page what it can of
// them, and as they are for the log).
template <typename... Names>
[[noreturn]] void RaiseCabinetError(int32_t code, const char* pattern, const Names&... names) {
  throw ECabinetError(code, 0, Format(pattern, code, 0, Shown(names).c_str()...),
                      FormatWide(pattern, code, 0, names...));
}

// The wide form of a path the decompressor hands over (the cabinet's own, in
// the ANSI code page).
std::wstring Wide(const char* p) { return p ? WideFromAnsi(p) : std::wstring(); }

}  // namespace

bool ListStoredNames(const std::string& cabinetFile, std::vector<std::wstring>& names) {
  names.clear();
  // The published layout: the header's file-table offset, counts and flags;
  // each table entry 16 bytes and a name of at most 256 bytes with its end.
  constexpr size_t kHeader = 36, kEntry = 16, kMostName = 257;
  constexpr uint16_t kPrevious = 0x0001, kNext = 0x0002;
  THandle file(CreateFileW(LongFullPath(WideFromAnsi(cabinetFile)).c_str(), GENERIC_READ,
                           FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr));
  LARGE_INTEGER size{};
  uint8_t head[kHeader];
  if (!file.ok() || !GetFileSizeEx(file.get(), &size) || size.QuadPart < LONGLONG(kHeader) ||
      !ReadFileAt(file.get(), 0, head, kHeader) || std::memcmp(head, "MSCF", 4) != 0)
    return false;
  const auto u16 = [](const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; };
  const auto u32 = [&](const uint8_t* p) { return u16(p) | u16(p + 2) << 16; };
  const uint64_t table = u32(head + 16);
  const uint32_t count = u16(head + 28), flags = u16(head + 30);
  if ((flags & (kPrevious | kNext)) || table >= uint64_t(size.QuadPart)) return false;
  const uint64_t most = std::min<uint64_t>(uint64_t(count) * (kEntry + kMostName),
                                           uint64_t(size.QuadPart) - table);
  std::vector<uint8_t> bytes(static_cast<size_t>(most));
  if (!bytes.empty() && !ReadFileAt(file.get(), table, bytes.data(), static_cast<uint32_t>(most)))
    return false;
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (bytes.size() - at < kEntry + 1) return names.clear(), false;
    const uint32_t attribs = u16(bytes.data() + at + 14);
    const char* raw = reinterpret_cast<const char*>(bytes.data() + at + kEntry);
    const size_t room = std::min(bytes.size() - at - kEntry, kMostName);
    const size_t length = strnlen(raw, room);
    if (length == room || length == 0) return names.clear(), false;
    std::wstring name;
    if (StoredName(std::string(raw, length).c_str(), static_cast<uint16_t>(attribs), name) &&
        IsPlainSubPath(name))
      names.push_back(std::move(name));
    at += kEntry + length + 1;
  }
  return true;
}

int CpuTypeValue(TCpuType type) {
  switch (type) {
    case cpt80286: return cpu80286;
    case cpt80386: return cpu80386;
    default: return cpuUNKNOWN;
  }
}

ECabinetError::ECabinetError(int32_t errorCode, int32_t errorType)
    : std::runtime_error(Format(id::kCabinetError, errorCode, errorType)),
      ErrorCode(errorCode),
      ErrorType(errorType) {}

EApiError::EApiError(DWORD code)
    : std::runtime_error(
          Format(id::kApiError, static_cast<int>(code), SystemErrorText(code).c_str())),
      ErrorCode(code) {}

// ---------------------------------------------------------------------------
// TStreamCabinetFileHandler

TStreamCabinetFileHandler::~TStreamCabinetFileHandler() {
  for (auto it = streams_.rbegin(); it != streams_.rend(); ++it) CloseHandle(*it);
}

HANDLE TStreamCabinetFileHandler::Find(INT_PTR handle) const {
  for (HANDLE h : streams_)
    if (reinterpret_cast<INT_PTR>(h) == handle) return h;
  return nullptr;
}

DWORD TStreamCabinetFileHandler::ClearForNew(const std::wstring&) { return ERROR_ALREADY_EXISTS; }

// Opens or creates as the flags say; folders are made only when the path is
// missing. The "\\?\" form reaches any length and takes each name as written.
static HANDLE OpenStream(const std::wstring& fileName, int openFlags,
                         TStreamCabinetFileHandler& handler) {
  const std::wstring path = LongFullPath(fileName);
  const wchar_t* name = path.c_str();
  if (openFlags & _O_CREAT) {
    // A link at the name is not followed: it counts as an existing file.
    HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
    // The handler may move the file there out of the way first.
    const DWORD cleared = handler.ClearForNew(fileName);
    if (cleared == 0)
      return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (cleared != ERROR_ALREADY_EXISTS) {
      SetLastError(cleared);
      return INVALID_HANDLE_VALUE;
    }
    // An existing file is replaced, but never through a link.
    if (IsLink(path)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    // Windows refuses to replace a read-only file; Wine replaces it, so ask first.
    DWORD existing = GetFileAttributesW(name);
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  DWORD access = (openFlags & _O_WRONLY) ? GENERIC_WRITE : GENERIC_READ;
  // Nobody may change the cabinet while it is read: others may only read it too.
  DWORD share = (openFlags & _O_EXCL) ? 0 : FILE_SHARE_READ;
  return CreateFileW(name, access, share, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

INT_PTR TStreamCabinetFileHandler::Open(const std::wstring& fileName, int openFlags, int,
                                        int& error, int) {
  HANDLE h = OpenStream(fileName, openFlags, *this);
  if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND) {
    // The folders are made only when missing: the full path is worked out then.
    const std::wstring path = LongFullPath(fileName);
    const size_t cut = path.find_last_of(L"\\");
    if (cut != std::wstring::npos && MakeDirs(path.substr(0, cut + 1)))
      h = OpenStream(fileName, openFlags, *this);
  }
  if (h == INVALID_HANDLE_VALUE) {
    error = static_cast<int>(GetLastError());
    return -1;
  }
  streams_.push_back(h);
  if (!(openFlags & (_O_CREAT | _O_WRONLY | _O_RDWR))) {
    TReadAhead r;
    r.File = h;
    r.Data = std::make_unique_for_overwrite<uint8_t[]>(kReadAhead);
    readAhead_.push_back(std::move(r));
  }
  error = 0;
  return reinterpret_cast<INT_PTR>(h);
}

TStreamCabinetFileHandler::TReadAhead* TStreamCabinetFileHandler::ReadAheadOf(HANDLE h) {
  for (TReadAhead& r : readAhead_)
    if (r.File == h) return &r;
  return nullptr;
}

bool TStreamCabinetFileHandler::ReadThrough(TReadAhead& r, uint64_t at, void* buffer, DWORD count,
                                            DWORD& got) {
  got = 0;
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(at);
  if (r.FilePos != at && !SetFilePointerEx(r.File, to, nullptr, FILE_BEGIN)) return false;
  r.FilePos = at;
  if (!ReadFile(r.File, buffer, count, &got, nullptr)) return false;
  r.FilePos += got;
  return true;
}

UINT TStreamCabinetFileHandler::Read(INT_PTR handle, void* buffer, UINT count, int& error) {
  HANDLE h = Find(handle);
  if (!h) {
    error = -1;
    return 0;
  }
  TReadAhead* r = ReadAheadOf(h);
  if (!r) {
    DWORD done = 0;
    ReadFile(h, buffer, count, &done, nullptr);
    error = done == count ? 0 : static_cast<int>(GetLastError());
    return done;
  }
  auto* into = static_cast<uint8_t*>(buffer);
  UINT done = 0;
  error = 0;
  while (done < count) {
    if (r->Pos >= r->Start && r->Pos - r->Start < r->Size) {
      const size_t n =
          static_cast<size_t>(std::min<uint64_t>(count - done, r->Size - (r->Pos - r->Start)));
      std::memcpy(into + done, r->Data.get() + (r->Pos - r->Start), n);
      done += static_cast<UINT>(n);
      r->Pos += n;
      continue;
    }
    DWORD got = 0;
    // A rest as large as a chunk goes straight into place.
    if (count - done >= kReadAhead) {
      if (!ReadThrough(*r, r->Pos, into + done, count - done, got))
        error = static_cast<int>(GetLastError());
      done += got;
      r->Pos += got;
      break;
    }
    r->Size = 0;
    if (!ReadThrough(*r, r->Pos, r->Data.get(), kReadAhead, got)) {
      error = static_cast<int>(GetLastError());
      break;
    }
    r->Start = r->Pos;
    r->Size = got;
    if (got == 0) break;  // the file's end
  }
  return done;
}

UINT TStreamCabinetFileHandler::Write(INT_PTR handle, const void* buffer, UINT count, int& error) {
  HANDLE h = Find(handle);
  if (!h) {
    error = -1;
    return 0;
  }
  DWORD done = 0;
  WriteFile(h, buffer, count, &done, nullptr);
  error = done == count ? 0 : static_cast<int>(GetLastError());
  return done;
}

int TStreamCabinetFileHandler::Close(INT_PTR handle, int& error) {
  for (auto it = streams_.begin(); it != streams_.end(); ++it) {
    if (reinterpret_cast<INT_PTR>(*it) == handle) {
      readAhead_.erase(std::remove_if(readAhead_.begin(), readAhead_.end(),
                                      [h = *it](const TReadAhead& r) { return r.File == h; }),
                       readAhead_.end());
      CloseHandle(*it);
      streams_.erase(it);
      break;
    }
  }
  error = 0;
  return 0;
}

long TStreamCabinetFileHandler::Seek(INT_PTR handle, long distance, int origin, int& error) {
  HANDLE h = Find(handle);
  if (!h) {
    error = -1;
    return 0;
  }
  const int method = origin >= 0 && origin <= 2 ? origin : 0;
  error = 0;
  if (TReadAhead* r = ReadAheadOf(h)) {
    // Only where the decompressor stands moves; the file is read from there on.
    LARGE_INTEGER from{};
    if (method == SEEK_CUR) from.QuadPart = static_cast<LONGLONG>(r->Pos);
    if (method == SEEK_END && !GetFileSizeEx(h, &from)) return 0;
    const LONGLONG to = from.QuadPart + distance;
    if (to < 0) return 0;  // refused, as the system refuses it: nothing moves
    r->Pos = static_cast<uint64_t>(to);
    return static_cast<long>(to);
  }
  static const DWORD kMethod[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  LARGE_INTEGER move, now{};
  move.QuadPart = distance;
  SetFilePointerEx(h, move, &now, kMethod[method]);
  return static_cast<long>(now.QuadPart);
}

int TStreamCabinetFileHandler::Delete(const std::wstring& fileName, int& error) {
  error = DeleteFileW(LongFullPath(fileName).c_str()) ? 0 : static_cast<int>(GetLastError());
  return 0;
}

// ---------------------------------------------------------------------------
// The decompressor's callbacks

struct CabinetCallbacks {
  static TCabinetFileHandler& Handler() { return *CurrentReader->FileHandler; }

  // A handler that raises stops the decompressor; the error is raised again
  // once FDICopy has returned.
  template <typename F, typename R>
  static R Guard(F f, R failed) {
    try {
      return f();
    } catch (...) {
      if (CurrentReader && !CurrentReader->pending_)
        CurrentReader->pending_ = std::current_exception();
      return failed;
    }
  }

  static void* DIAMONDAPI Alloc(ULONG cb) { return std::malloc(cb); }
  static void DIAMONDAPI Free(void* block) { std::free(block); }
  static INT_PTR DIAMONDAPI Open(char* name, int flags, int mode) {
    return Guard(
        [&]() -> INT_PTR {
          int error = 0;
          INT_PTR h = Handler().Open(Wide(name), flags, mode, error, 0);
          if (h != -1) CurrentReader->decompressorFiles_.push_back(h);
          return h;
        },
        INT_PTR(-1));
  }
  static UINT DIAMONDAPI Read(INT_PTR hf, void* buffer, UINT count) {
    return Guard(
        [&] {
          int error = 0;
          return Handler().Read(hf, buffer, count, error);
        },
        UINT(-1));
  }
  static UINT DIAMONDAPI Write(INT_PTR hf, void* buffer, UINT count) {
    return Guard(
        [&] {
          int error = 0;
          return Handler().Write(hf, buffer, count, error);
        },
        UINT(-1));
  }
  static int DIAMONDAPI Close(INT_PTR hf) {
    return Guard(
        [&] {
          int error = 0;
          auto& open = CurrentReader->decompressorFiles_;
          open.erase(std::remove(open.begin(), open.end(), hf), open.end());
          return Handler().Close(hf, error);
        },
        -1);
  }
  static long DIAMONDAPI Seek(INT_PTR hf, long distance, int origin) {
    return Guard(
        [&] {
          int error = 0;
          return Handler().Seek(hf, distance, origin, error);
        },
        -1L);
  }
  static INT_PTR DIAMONDAPI Notify(FDINOTIFICATIONTYPE code, PFDINOTIFICATION record) {
    auto* reader = static_cast<TCabinetReader*>(record->pv);
    try {
      return reader->Notify(code, record);
    } catch (...) {
      if (!reader->pending_) reader->pending_ = std::current_exception();
      return -1;
    }
  }
};

// ---------------------------------------------------------------------------
// The decompressor of cabinet.dll, loaded from System32 on first use: a
// cabinet.dll beside the setup program must never be the one that runs.

namespace {

struct FdiEntries {
  decltype(&FDICreate) Create = nullptr;
  decltype(&FDICopy) Copy = nullptr;
  decltype(&FDIDestroy) Destroy = nullptr;
};

const FdiEntries& Fdi() {
  static const FdiEntries entries = [] {
    FdiEntries found;
    if (HMODULE cabinet = LoadSystemLibrary("cabinet.dll")) {
      auto entry = [cabinet](const char* name) {
        return reinterpret_cast<void*>(GetProcAddress(cabinet, name));
      };
      found.Create = reinterpret_cast<decltype(&FDICreate)>(entry("FDICreate"));
      found.Copy = reinterpret_cast<decltype(&FDICopy)>(entry("FDICopy"));
      found.Destroy = reinterpret_cast<decltype(&FDIDestroy)>(entry("FDIDestroy"));
    }
    return found;
  }();
  return entries;
}

}  // namespace

// ---------------------------------------------------------------------------
// TCabinetInterface / TCabinetReader

void TCabinetInterface::CheckFailure() const {
  if (Erf.fError) throw ECabinetError(Erf.erfOper, Erf.erfType);
}

TCabinetReader::~TCabinetReader() {
  if (context_) {
    CurrentReader = this;
    Fdi().Destroy(context_);  // a failing destroy has nobody left to tell
  }
  if (CurrentReader == this) CurrentReader = nullptr;
}

void TCabinetReader::ExtractFiles(const std::string& cabinetFile,
                                  const std::string& destinationFolder, int flags) {
  if (!context_) {
    if (!Fdi().Create || !Fdi().Copy || !Fdi().Destroy) throw EApiError(ERROR_MOD_NOT_FOUND);
    CurrentReader = this;
    context_ = Fdi().Create(CabinetCallbacks::Alloc, CabinetCallbacks::Free, CabinetCallbacks::Open,
                         CabinetCallbacks::Read, CabinetCallbacks::Write, CabinetCallbacks::Close,
                         CabinetCallbacks::Seek, CpuTypeValue(CpuType), &Erf);
    if (!context_) {
      CheckFailure();
      throw ECabinetError(FDIERROR_ALLOC_FAIL, 0);
    }
  }
  CurrentReader = this;
  DestinationPath = destinationFolder;
  if (!DestinationPath.empty() && DestinationPath.back() != '\\') DestinationPath += '\\';
  destination_.clear();
  if (!DestinationPath.empty()) {
    destination_ = FullPathOf(WideFromAnsi(DestinationPath));
    if (destination_.empty()) destination_ = WideFromAnsi(DestinationPath);
    if (destination_.back() != L'\\') destination_ += L'\\';
  }

  size_t cut = cabinetFile.find_last_of("\\:");
  std::string name = cut == std::string::npos ? cabinetFile : cabinetFile.substr(cut + 1);
  std::string folder = cut == std::string::npos ? std::string() : cabinetFile.substr(0, cut + 1);
  pending_ = nullptr;
  Erf = ERF{};
  decompressorFiles_.clear();
  checkedFolders_.clear();
  BOOL ok = Fdi().Copy(context_, name.data(), folder.data(), flags, CabinetCallbacks::Notify, nullptr,
                    this);
  for (INT_PTR left : decompressorFiles_) {
    int error = 0;
    FileHandler->Close(left, error);
  }
  decompressorFiles_.clear();
  if (pending_) {
    std::exception_ptr error = pending_;
    pending_ = nullptr;
    std::rethrow_exception(error);
  }
  if (!ok) {
    CheckFailure();
    // A failure without an error record must not pass as success.
    throw ECabinetError(FDIERROR_CORRUPT_CABINET, 0);
  }
}

INT_PTR TCabinetReader::Notify(FDINOTIFICATIONTYPE code, PFDINOTIFICATION r) {
  bool abort = false;
  switch (code) {
    case fdintCABINET_INFO:
      // A cabinet that names a next one is part of a set; without a handler to
      // find the next cabinet it cannot be read whole.
      if (!OnNextCabinet && r->psz1 && r->psz1[0]) {
        RaiseCabinetError(FDIERROR_CABINET_NOT_FOUND, id::kCabinetSet, Text(r->psz1));
      }
      DoCabinetInfo(Text(r->psz1), Text(r->psz2), Text(r->psz3), r->setID, r->iCabinet, abort);
      return abort ? -1 : 0;
    case fdintPARTIAL_FILE: {
      std::wstring name;
      StoredName(r->psz1, 0, name);
      DoPartialFile(name, Text(r->psz2), Text(r->psz3), abort);
      return abort ? -1 : 0;
    }
    case fdintCOPY_FILE: {
      std::wstring name;
      // Judged as the system will see it, once decoded.
      if (!StoredName(r->psz1, r->attribs, name))
        RaiseCabinetError(FDIERROR_USER_ABORT, id::kNotUtf8StoredName, Text(r->psz1));
      if (!IsPlainSubPath(name))
        RaiseCabinetError(FDIERROR_USER_ABORT, id::kUnsafeStoredName, name);
      TFileCopyAction action = fcaDefaultCopy;
      INT_PTR handle = 0;
      DoCopyFile(name, r->cb, static_cast<int16_t>(r->date), static_cast<int16_t>(r->time),
                 static_cast<int16_t>(r->attribs), action, handle);
      switch (action) {
        case fcaCopy: return handle;
        case fcaSkip: return 0;
        default: return -1;
      }
    }
    case fdintCLOSE_FILE_INFO: {
      std::wstring name;
      StoredName(r->psz1, r->attribs, name);
      DoCloseCopiedFile(name, r->hf, static_cast<int16_t>(r->date), static_cast<int16_t>(r->time),
                        static_cast<int16_t>(r->attribs), r->iFolder, r->cb == 1, abort);
      return abort ? -1 : 1;
    }
    case fdintNEXT_CABINET: {
      // Without a handler nobody can name the next cabinet, and the
      // decompressor would ask again for ever.
      if (!OnNextCabinet)
        RaiseCabinetError(FDIERROR_CABINET_NOT_FOUND, id::kCabinetSet, Text(r->psz1));
      std::string path = Text(r->psz3);
      DoNextCabinet(Text(r->psz1), Text(r->psz2), path, r->fdie, abort);
      if (r->psz3) {
        size_t n = std::min<size_t>(path.size(), CB_MAX_CAB_PATH - 1);
        std::memcpy(r->psz3, path.data(), n);
        r->psz3[n] = '\0';
      }
      return abort ? -1 : 0;
    }
    default:
      return 0;
  }
}

void TCabinetReader::DoCabinetInfo(const std::string& cabinetName, const std::string& cabinetDisk,
                                   const std::string& cabinetPath, int32_t setId,
                                   int32_t cabinetNumber, bool& abort) {
  if (OnCabinetInfo)
    OnCabinetInfo(this, cabinetName, cabinetDisk, cabinetPath, setId, cabinetNumber, abort);
}

void TCabinetReader::DoPartialFile(const std::wstring& fileName,
                                   const std::string& firstCabinetName,
                                   const std::string& firstCabinetDisk, bool& abort) {
  if (OnPartialFile) OnPartialFile(this, fileName, firstCabinetName, firstCabinetDisk, abort);
}

void TCabinetReader::DoCopyFile(const std::wstring& fileName, int32_t uncompressedSize,
                                int16_t date, int16_t time, int16_t attribs,
                                TFileCopyAction& action, INT_PTR& destFileHandle) {
  if (OnCopyFile) {
    action = fcaCopy;
    OnCopyFile(this, fileName, uncompressedSize, date, time, attribs, action, destFileHandle);
  } else {
    action = fcaDefaultCopy;
  }
  if (action == fcaDefaultCopy) {
    // A link planted below the destination would carry the file elsewhere. Each
    // folder is looked at once an extraction; the file itself is made without
    // following a link (the stream handler's open).
    const std::wstring target = destination_ + fileName;
    const size_t cut = fileName.find_last_of(L"\\/");
    if (cut != std::wstring::npos && checkedFolders_.insert(fileName.substr(0, cut)).second) {
      const std::wstring link =
          FirstLinkBelow(LongFullPath(destination_.empty() ? L"." : destination_),
                         fileName.substr(0, cut));
      // Named as a path is usually written, not in the long form the walk used.
      if (!link.empty())
        RaiseCabinetError(FDIERROR_USER_ABORT, id::kLinkInPath, fileName, PlainPathForm(link));
    }
    action = fcaCopy;
    int error = 0;
    destFileHandle = FileHandler->Open(target, _O_BINARY | _O_CREAT, 0, error, 2);
    if (destFileHandle == -1) {
      // The stream handler never replaces a link; say so rather than a bare abort.
      if (IsLink(LongFullPath(target))) RaiseCabinetError(FDIERROR_USER_ABORT, id::kLinkInPath, fileName, target);
      // A running program holds its own file and its libraries (an upgrade
      // while the product runs): Windows, and Wine alike, refuse to open them for
      // writing. Name the file, so the user knows what to close.
      if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
          error == ERROR_USER_MAPPED_FILE)
        throw EFileInUse(FDIERROR_USER_ABORT, 0,
                         Format(id::kFileInUse, FDIERROR_USER_ABORT, 0, Shown(target).c_str()),
                         FormatWide(id::kFileInUse, FDIERROR_USER_ABORT, 0, target));
      // The system's limit on a path's length, not a damaged cabinet.
      if (error == ERROR_FILENAME_EXCED_RANGE)
        RaiseCabinetError(FDIERROR_USER_ABORT, id::kPathTooLong, target);
    }
  }
}

void TCabinetReader::DoCloseCopiedFile(const std::wstring& fileName, INT_PTR fileHandle,
                                       int16_t date, int16_t time, int16_t attribs,
                                       int32_t folderIndex, bool execute, bool& abort) {
  if (OnCloseCopiedFile) {
    OnCloseCopiedFile(this, fileName, fileHandle, date, time, attribs, folderIndex, execute,
                      abort);
    return;
  }
  int error = 0;
  const HANDLE file = reinterpret_cast<HANDLE>(fileHandle);
  DWORD attributes = static_cast<uint16_t>(attribs) & ~kNotFileAttributes;
  if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  if (FileSupport) {
    FILETIME stamp;
    // The stored time and attributes in one call on the open handle: by name,
    // the file would be opened once more, which costs as much as writing a small
    // file. The stream handler makes every file new, and a new file is an
    // archive file: those attributes need no change (0 leaves them).
    FILE_BASIC_INFO info{};
    bool set = DosDateTimeToFileTime(static_cast<WORD>(date), static_cast<WORD>(time), &stamp);
    if (set) {
      info.LastWriteTime.LowPart = stamp.dwLowDateTime;
      info.LastWriteTime.HighPart = static_cast<LONG>(stamp.dwHighDateTime);
      info.FileAttributes = attributes == FILE_ATTRIBUTE_ARCHIVE ? 0 : attributes;
      set = SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info);
    }
    if (!set) {
      DWORD code = GetLastError();
      FileHandler->Close(fileHandle, error);
      throw EApiError(code);
    }
  }
  FileHandler->Close(fileHandle, error);
}

void TCabinetReader::DoNextCabinet(const std::string& nextCabinetName,
                                   const std::string& nextCabinetDisk, std::string& cabinetPath,
                                   TFDIERROR errorIndication, bool& abort) {
  if (OnNextCabinet)
    OnNextCabinet(this, nextCabinetName, nextCabinetDisk, cabinetPath, errorIndication, abort);
}

}  // namespace setup
