// Unit Cabinet: extraction of a cabinet (CAB) file through the platform's
// decompressor (FDI in cabinet.dll). The reader turns the decompressor's
// notifications into events; a file handler does every file access.
#pragma once
#include <fcntl.h>
#include <windows.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <fdi.h>

#include "setup_errors.h"

namespace setup {

// The open-flag constants the decompressor hands to the open callback are the
// CRT's own.
static_assert(_O_WRONLY == 0x0001 && _O_CREAT == 0x0100 && _O_EXCL == 0x0400 &&
              _O_BINARY == 0x8000);

enum TCpuType { cptAuto, cpt80286, cpt80386 };
enum TFileCopyAction { fcaAbort, fcaSkip, fcaCopy, fcaDefaultCopy };
// The published FDI error codes, 0 (FDIERROR_NONE) to 11 (FDIERROR_USER_ABORT).
using TFDIERROR = FDIERROR;
static_assert(FDIERROR_CABINET_NOT_FOUND == 1 && FDIERROR_USER_ABORT == 11);

// The decompressor's processor argument for a TCpuType.
int CpuTypeValue(TCpuType type);

// Handles are the platform's file handles carried as pointer-sized integers;
// -1 means failure. Error receives a platform error code, 0 for success. File
// names are wide: full or relative paths of any length, as the file system
// spells them.
class TCabinetFileHandler {
 public:
  virtual ~TCabinetFileHandler() = default;
  virtual INT_PTR Open(const std::wstring& fileName, int openFlags, int permissionMode, int& error,
                       int extra) = 0;
  virtual UINT Read(INT_PTR handle, void* buffer, UINT count, int& error) = 0;
  virtual UINT Write(INT_PTR handle, const void* buffer, UINT count, int& error) = 0;
  virtual int Close(INT_PTR handle, int& error) = 0;
  virtual long Seek(INT_PTR handle, long distance, int origin, int& error) = 0;
  virtual int Delete(const std::wstring& fileName, int& error) = 0;
};

class TStreamCabinetFileHandler : public TCabinetFileHandler {
 public:
  TStreamCabinetFileHandler() = default;
  ~TStreamCabinetFileHandler() override;
  TStreamCabinetFileHandler(const TStreamCabinetFileHandler&) = delete;
  TStreamCabinetFileHandler& operator=(const TStreamCabinetFileHandler&) = delete;

  INT_PTR Open(const std::wstring& fileName, int openFlags, int permissionMode, int& error,
               int extra) override;
  UINT Read(INT_PTR handle, void* buffer, UINT count, int& error) override;
  UINT Write(INT_PTR handle, const void* buffer, UINT count, int& error) override;
  int Close(INT_PTR handle, int& error) override;
  long Seek(INT_PTR handle, long distance, int origin, int& error) override;
  int Delete(const std::wstring& fileName, int& error) override;

  size_t OpenCount() const { return streams_.size(); }
  // A file is to be made where one is already: 0 when the handler has moved
  // it out of the way (the file is then made new), ERROR_ALREADY_EXISTS to
  // replace it as usual, another code to fail with. Replaces it as usual here.
  virtual DWORD ClearForNew(const std::wstring& fileName);

 private:
  // A file opened for reading (the cabinet) is read ahead in large chunks: the
  // decompressor reads each stored name and block header by a few bytes and
  // seeks between them, and each of those would otherwise be a call into the
  // system. Pos is where the decompressor stands; the handle's own position
  // stays where the last chunk ended.
  struct TReadAhead {
    HANDLE File = nullptr;
    uint64_t Pos = 0;
    uint64_t Start = 0;  // the file position of Data[0]
    size_t Size = 0;     // the bytes of Data read there
    uint64_t FilePos = 0;
    std::unique_ptr<uint8_t[]> Data;
  };
  static constexpr size_t kReadAhead = 64 * 1024;
  HANDLE Find(INT_PTR handle) const;
  TReadAhead* ReadAheadOf(HANDLE h);
  // count bytes from the file's position at into buffer, through the handle's own
  // position; false when the system's read failed.
  static bool ReadThrough(TReadAhead& r, uint64_t at, void* buffer, DWORD count, DWORD& got);
  std::vector<HANDLE> streams_;
  std::vector<TReadAhead> readAhead_;
};

class TCabinetReader;

// The events get a stored file's name as the system will see it: decoded from
// UTF-8 when the cabinet's attribute says so, else from the ANSI code page.

using TCabinetInfoEvent = std::function<void(
    TCabinetReader* Sender, const std::string& CabinetName, const std::string& CabinetDisk,
    const std::string& CabinetPath, int32_t SetId, int32_t CabinetNumber, bool& Abort)>;
using TPartialFileEvent =
    std::function<void(TCabinetReader* Sender, const std::wstring& FileName,
                       const std::string& FirstCabinetName,
                       const std::string& FirstCabinetDisk, bool& Abort)>;
using TCopyFileEvent = std::function<void(
    TCabinetReader* Sender, const std::wstring& FileName, int32_t UncompressedSize, int16_t Date,
    int16_t Time, int16_t Attribs, TFileCopyAction& Action, INT_PTR& DestFileHandle)>;
using TCloseCopiedFileEvent = std::function<void(
    TCabinetReader* Sender, const std::wstring& FileName, INT_PTR FileHandle, int16_t Date,
    int16_t Time, int16_t Attribs, int32_t FolderIndex, bool Execute, bool& Abort)>;
using TNextCabinetEvent = std::function<void(
    TCabinetReader* Sender, const std::string& NextCabinetName, const std::string& NextCabinetDisk,
    std::string& CabinetPath, TFDIERROR ErrorIndication, bool& Abort)>;

// Holds the decompressor's error record and the file handler.
class TCabinetInterface {
 public:
  virtual ~TCabinetInterface() = default;
  ERF Erf{};
  TCabinetFileHandler* FileHandler = nullptr;

 protected:
  // Raises ECabinetError from the error record when it is set.
  void CheckFailure() const;
};

// The names a single cabinet stores, read from its file table in one pass
// without the decompressor, in stored order; names that are no plain path
// below the destination are left out (the extraction refuses them). False,
// with nothing in names, for anything but a whole single cabinet's table.
bool ListStoredNames(const std::string& cabinetFile, std::vector<std::wstring>& names);

class TCabinetReader : public TCabinetInterface {
 public:
  TCabinetReader() = default;
  ~TCabinetReader() override;
  TCabinetReader(const TCabinetReader&) = delete;
  TCabinetReader& operator=(const TCabinetReader&) = delete;

  // Extracts every file of cabinetFile into destinationFolder.
  void ExtractFiles(const std::string& cabinetFile, const std::string& destinationFolder,
                    int flags = 0);

  TCpuType CpuType = cptAuto;
  std::string DestinationPath;
  bool FileSupport = true;
  TCabinetInfoEvent OnCabinetInfo;
  TPartialFileEvent OnPartialFile;
  TCopyFileEvent OnCopyFile;
  TCloseCopiedFileEvent OnCloseCopiedFile;
  TNextCabinetEvent OnNextCabinet;

 protected:
  virtual void DoCabinetInfo(const std::string& cabinetName, const std::string& cabinetDisk,
                             const std::string& cabinetPath, int32_t setId,
                             int32_t cabinetNumber, bool& abort);
  virtual void DoPartialFile(const std::wstring& fileName, const std::string& firstCabinetName,
                             const std::string& firstCabinetDisk, bool& abort);
  virtual void DoCopyFile(const std::wstring& fileName, int32_t uncompressedSize, int16_t date,
                          int16_t time, int16_t attribs, TFileCopyAction& action,
                          INT_PTR& destFileHandle);
  virtual void DoCloseCopiedFile(const std::wstring& fileName, INT_PTR fileHandle, int16_t date,
                                 int16_t time, int16_t attribs, int32_t folderIndex,
                                 bool execute, bool& abort);
  virtual void DoNextCabinet(const std::string& nextCabinetName,
                             const std::string& nextCabinetDisk, std::string& cabinetPath,
                             TFDIERROR errorIndication, bool& abort);

 private:
  friend struct CabinetCallbacks;
  INT_PTR Notify(FDINOTIFICATIONTYPE code, PFDINOTIFICATION record);

  HFDI context_ = nullptr;
  // Files the decompressor opened and has not closed: an extraction that ends
  // early may leave the cabinet open, and it is closed once FDICopy is back.
  std::vector<INT_PTR> decompressorFiles_;
  // The destination as a full wide path ending in a backslash (empty: the
  // current folder), which stored names are appended to.
  std::wstring destination_;
  // Folders below the destination already found free of links this extraction.
  std::set<std::wstring> checkedFolders_;
  // An error raised inside a callback waits here until the decompressor has
  // returned: exceptions must not unwind through the platform's frames.
  std::exception_ptr pending_;
};

// The reader whose decompressor call is under way (the file callbacks carry no context).
extern TCabinetReader* CurrentReader;

}  // namespace setup
