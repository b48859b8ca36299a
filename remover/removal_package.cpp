#include "removal_package.h"

#include <windows.h>

#include "CertificateTable.h"
#include "ITools.h"

namespace remover {

namespace {

struct Handle {
  HANDLE h;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

}  // namespace

bool ReadRemovalPackage(const THeldFile& exe, RemovalPackage& package) {
  if (exe.Handle == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER length;
  if (!GetFileSizeEx(exe.Handle, &length)) return false;
  const auto read = [&](uint64_t at, void* into, uint32_t size) {
    return ReadFileAt(exe.Handle, at, into, size);
  };
  // A signed program's package ends where its certificate table begins.
  uint8_t raw[RemovalTrailer::kSize];
  uint64_t packageEnd = 0;
  if (ReadPackageTrailer(read, static_cast<uint64_t>(length.QuadPart), TTrailerKind::Removal, raw,
                         packageEnd) != TTrailerRead::Found)
    return false;
  const RemovalTrailer trailer = DecodeRemovalTrailer(raw);
  if (!SectionsFit(trailer, packageEnd)) return false;
  // The signature covers the script too: a digest that does not match is damage.
  if (packageEnd != static_cast<uint64_t>(length.QuadPart)) {
    const TSignatureResult signature = VerifySignature(exe.Handle, exe.Path);
    package.SignatureNote = SignatureText(signature, exe.Path);
    if (signature.Check == TSignatureCheck::BadDigest) return false;
  }

  std::string bitmap(trailer.BitmapSize, '\0'), script(trailer.ScriptSize, '\0');
  if (!read(trailer.PayloadOffset, bitmap.data(), trailer.BitmapSize) ||
      !read(static_cast<uint64_t>(trailer.PayloadOffset) + trailer.BitmapSize, script.data(),
              trailer.ScriptSize))
    return false;
  if (!IsWindowsBitmap(reinterpret_cast<const uint8_t*>(bitmap.data()), bitmap.size())) return false;

  package.Trailer = trailer;
  package.Bitmap = std::move(bitmap);
  package.Script = std::move(script);
  return true;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  // Never written through a link planted at the name: what stands there goes
  // first (a file link as itself), and the new file must be made new.
  const DWORD found = ListedAttributes(path);
  if (found != INVALID_FILE_ATTRIBUTES) {
    // A link's attributes would be set on its target: only a plain file's are cleared.
    if (!(found & FILE_ATTRIBUTE_REPARSE_POINT)) SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
  }
  Handle file{CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  return WriteFile(file.h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

}  // namespace remover
