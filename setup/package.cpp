#include "package.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "CertificateTable.h"
#include "ElevatedStart.h"
#include "Deletion.h"
#include "ITools.h"
#include "TextFormat.h"
#include "id_enum.h"

namespace setup {

namespace {

bool FileExists(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// A fixed text naming a file and the platform's text for the last error.
std::string FailureText(const char* pattern, const std::string& file) {
  return Format(pattern, file.c_str(), SystemErrorText(GetLastError()).c_str());
}

struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  bool ok() const { return h != INVALID_HANDLE_VALUE; }
};

// Opens for reading; others may read but not write.
bool OpenForReading(const std::string& path, Handle& file) {
  file.h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  return file.ok();
}

// Copies count bytes from the package's position at into a new file; a file
// that appeared at its name meanwhile is never written through. Chunks of
// 256 KiB copied a 13 MB cabinet in 3.5 ms under Wine, 1 MiB ones in 6 ms and
// 4 MiB ones in 16 ms. The buffer is not cleared first: every byte of it is
// read over before it is written.
void CopyOut(const THeldFile& source, uint64_t at, const std::string& target, uint32_t count) {
  constexpr uint32_t kChunk = 256u << 10;
  Handle out;
  out.h = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!out.ok()) throw EPackageError(FailureText(id::kCannotCreateFile, target));
  const uint32_t size = std::min(count, kChunk);
  const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(size);
  while (count > 0) {
    const DWORD chunk = std::min(count, size);
    if (!ReadFileAt(source.Handle, at, buffer.get(), chunk))
      throw EPackageError(FailureText(id::kCannotReadPackage, source.Path));
    DWORD written = 0;
    if (!WriteFile(out.h, buffer.get(), chunk, &written, nullptr) || written != chunk)
      throw EPackageError(FailureText(id::kCannotCreateFile, target));
    at += chunk;
    count -= chunk;
  }
}

}  // namespace

void DeleteUnpackFolder(const std::string& unpackFolder) {
  // Only ever the folder this run made: its name is fresh and random, and no
  // one but administrators can add to it.
  if (!unpackFolder.empty()) DeleteTree(unpackFolder, true, true, true);
}

// A package installs only what it carries: whatever lies beside it in a
// Downloads folder may be anybody's.
static std::string OwnFirst(const std::string& appPath, const std::string& unpackFolder,
                            const char* name) {
  return unpackFolder.empty() ? appPath + name : AddSlash(unpackFolder) + name;
}

std::string ScriptPath(const std::string& appPath, const std::string& unpackFolder) {
  return OwnFirst(appPath, unpackFolder, id::kScriptName);
}

std::string CabinetPath(const std::string& appPath, const std::string& unpackFolder) {
  return OwnFirst(appPath, unpackFolder, id::kCabinetName);
}

// ---------------------------------------------------------------------------
// Bitmaps

int TBitmap::Width() const {
  BITMAP info{};
  return handle_ && GetObjectA(handle_, sizeof info, &info) ? info.bmWidth : 0;
}

int TBitmap::Height() const {
  BITMAP info{};
  return handle_ && GetObjectA(handle_, sizeof info, &info) ? info.bmHeight : 0;
}

TBitmap DecodeBitmap(const std::vector<uint8_t>& bytes) {
  if (!IsWindowsBitmap(bytes)) throw EPackageError(id::kNotABitmap);
  const uint8_t* b = bytes.data();
  const auto* info = reinterpret_cast<const BITMAPINFO*>(b + 14);
  const void* bits = b + ReadLE32(b + 10);
  LONG width, height;
  if (ReadLE32(b + 14) == 12) {
    width = ReadLE16(b + 18);
    height = ReadLE16(b + 20);
  } else {
    width = info->bmiHeader.biWidth;
    height = info->bmiHeader.biHeight;
  }
  // Every form of bitmap is turned into a 32-bit bottom-up picture.
  BITMAPINFO target{};
  target.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  target.bmiHeader.biWidth = width;
  target.bmiHeader.biHeight = height < 0 ? -height : height;
  target.bmiHeader.biPlanes = 1;
  target.bmiHeader.biBitCount = 32;
  target.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  TBitmap picture(CreateDIBSection(nullptr, &target, DIB_RGB_COLORS, &pixels, nullptr, 0));
  if (!picture.Handle()) throw EPackageError(id::kNotABitmap);
  HDC dc = CreateCompatibleDC(nullptr);
  int lines =
      SetDIBits(dc, picture.Handle(), 0, target.bmiHeader.biHeight, bits, info, DIB_RGB_COLORS);
  DeleteDC(dc);
  if (lines == 0) throw EPackageError(id::kNotABitmap);
  return picture;
}

TBitmap LoadBitmapFile(const std::string& path) {
  Handle file;
  if (!OpenForReading(path, file)) throw EPackageError(FailureText(id::kCannotReadPackage, path));
  LARGE_INTEGER size{};
  GetFileSizeEx(file.h, &size);
  if (size.QuadPart > kMaxPictureSection) throw EPackageError(id::kNotABitmap);
  std::vector<uint8_t> bytes(static_cast<size_t>(size.QuadPart));
  if (!bytes.empty() && !ReadFileAt(file.h, 0, bytes.data(), static_cast<DWORD>(bytes.size())))
    throw EPackageError(FailureText(id::kCannotReadPackage, path));
  return DecodeBitmap(bytes);
}

// ---------------------------------------------------------------------------
// Unpacking

std::function<void(TUnpackStage)> UnpackStageHook;

TUnpackOutcome UnpackPackage(const THeldFile& exe, const std::string& appPath,
                             const std::string& tempParent) {
  const std::string& exePath = exe.Path;
  const auto stage = [](TUnpackStage at) {
    if (UnpackStageHook) UnpackStageHook(at);
  };
  TUnpackOutcome outcome;
  uint32_t pictureSize = 0;  // what the unpacking holds in memory: the picture alone
  auto fatal = [&](const char* pattern, const std::string& name) {
    outcome.Result = TUnpackResult::FatalBox;
    outcome.Message = Format(pattern, name.c_str());
    return std::move(outcome);
  };
  try {
    // Everything is read from the one handle the run holds, never by name again.
    if (exe.Handle == INVALID_HANDLE_VALUE)
      throw EPackageError(FailureText(id::kCannotReadPackage, exePath));
    stage(TUnpackStage::BeforeRead);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(exe.Handle, &size))
      throw EPackageError(FailureText(id::kCannotReadPackage, exePath));
    // A signed setup's package ends where its certificate table begins.
    uint8_t raw[PackageTrailer::kSize];
    uint64_t packageEnd = 0;
    switch (ReadPackageTrailer(
        [&](uint64_t at, void* buffer, uint32_t count) {
          return ReadFileAt(exe.Handle, at, buffer, count);
        },
        static_cast<uint64_t>(size.QuadPart), TTrailerKind::Setup, raw, packageEnd)) {
      case TTrailerRead::Found:
        break;
      case TTrailerRead::Damaged:
        return fatal(id::kCorruptPackage, exePath);
      case TTrailerRead::Unreadable:
        throw EPackageError(FailureText(id::kCannotReadPackage, exePath));
    }
    const PackageTrailer trailer = DecodePackageTrailer(raw);
    // A certificate table ends the package before the file's end.
    const bool isSigned = packageEnd != static_cast<uint64_t>(size.QuadPart);

    // The signature vouches for this file only: a signed setup never takes a
    // script, cabinet or picture from beside itself, where anybody may put them.
    if (isSigned && trailer.PayloadOffset <= 0) return fatal(id::kSignedWithoutPackage, exePath);

    if (trailer.PayloadOffset == 0 && !FileExists(appPath + id::kScriptName))
      return fatal(id::kCorruptPackage, exePath);

    if (trailer.PayloadOffset <= 0) {
      const std::string picture = appPath + id::kDefaultBitmapName;
      if (!FileExists(picture)) return fatal(id::kMissingFile, picture);
      outcome.Picture = LoadBitmapFile(picture);
      return outcome;
    }

    // A damaged package is refused before anything is written.
    if (!SectionsFit(trailer, packageEnd)) return fatal(id::kCorruptPackage, exePath);
    // The signature covers the package too: checked on the bytes the run reads.
    if (isSigned) {
      const TSignatureResult signature = VerifySignature(exe.Handle, exePath);
      outcome.Notes.push_back(SignatureText(signature, exePath));
      if (signature.Check == TSignatureCheck::BadDigest) return fatal(id::kCorruptPackage, exePath);
    }
    pictureSize = trailer.BitmapSize;
    std::vector<uint8_t> picture(trailer.BitmapSize);
    if (!ReadFileAt(exe.Handle, uint64_t(trailer.PayloadOffset), picture.data(),
                    trailer.BitmapSize))
      throw EPackageError(FailureText(id::kCannotReadPackage, exePath));
    outcome.Picture = DecodeBitmap(picture);
    picture = {};
    stage(TUnpackStage::AfterRead);

    // A folder of our own under a name nobody could know in advance: whatever
    // others left in the temporary folder is never cleared, entered or deleted.
    const std::string folder = MakeFreshFolder(tempParent, id::kUnpackFolderPrefix);
    if (folder.empty())
      throw EPackageError(Format(id::kCannotMakeUnpackFolder, DelSlash(tempParent).c_str(),
                                 SystemErrorText(GetLastError()).c_str()));
    try {
      const uint64_t script = uint64_t(trailer.PayloadOffset) + trailer.BitmapSize;
      CopyOut(exe, script, AddSlash(folder) + id::kScriptName, trailer.ScriptSize);
      CopyOut(exe, script + trailer.ScriptSize, AddSlash(folder) + id::kCabinetName,
              trailer.CabinetSize);
      stage(TUnpackStage::AfterCopy);
    } catch (...) {
      DeleteUnpackFolder(folder);
      throw;
    }
    outcome.UnpackFolder = folder;
    outcome.Packaged = true;
    outcome.Signed = isSigned;
    return outcome;
  } catch (const std::bad_alloc&) {
    // Sections within their limits that do not fit in memory: an unpacking
    // failure that says which. The script and cabinet are copied by chunks.
    TUnpackOutcome failed;
    failed.Notes = std::move(outcome.Notes);
    failed.Result = TUnpackResult::ErrorReport;
    failed.Message = Format(id::kNoMemoryForPicture, exePath.c_str(), pictureSize,
                            SystemErrorText(ERROR_NOT_ENOUGH_MEMORY).c_str());
    return failed;
  } catch (const std::exception& error) {
    // Every failure ends in its text; the start-up window must never stay behind.
    TUnpackOutcome failed;
    failed.Notes = std::move(outcome.Notes);
    failed.Result = TUnpackResult::ErrorReport;
    failed.Message = error.what();
    return failed;
  }
}

}  // namespace setup
