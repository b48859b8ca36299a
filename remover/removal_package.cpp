#include "removal_package.h"

#include <windows.h>

#include "CertificateTable.h"

namespace remover {

namespace {

struct Handle {
  HANDLE h;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

bool ReadAt(HANDLE h, uint64_t at, void* into, uint32_t size) {
  LARGE_INTEGER pos;
  pos.QuadPart = static_cast<LONGLONG>(at);
  if (!SetFilePointerEx(h, pos, nullptr, FILE_BEGIN)) return false;
  auto* p = static_cast<char*>(into);
  while (size > 0) {
    DWORD got = 0;
    if (!ReadFile(h, p, size, &got, nullptr) || got == 0) return false;
    p += got;
    size -= got;
  }
  return true;
}

}  // namespace

bool ReadRemovalPackage(const std::string& exePath, RemovalPackage& package) {
  Handle file{CreateFileA(exePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER length;
  if (!GetFileSizeEx(file.h, &length)) return false;
  // A signed program's package ends where its certificate table begins.
  const TPackageExtent extent = FindPackageExtent(
      [&](uint64_t at, void* into, uint32_t size) { return ReadAt(file.h, at, into, size); },
      static_cast<uint64_t>(length.QuadPart), TTrailerKind::Removal);
  if (extent.Table.Damaged() || extent.End < RemovalTrailer::kSize) return false;

  uint8_t raw[RemovalTrailer::kSize];
  if (!ReadAt(file.h, extent.End - RemovalTrailer::kSize, raw, sizeof raw)) return false;
  const RemovalTrailer trailer = DecodeRemovalTrailer(raw);
  if (!SectionsFit(trailer, extent.End)) return false;

  std::string bitmap(trailer.BitmapSize, '\0'), script(trailer.ScriptSize, '\0');
  if (!ReadAt(file.h, trailer.PayloadOffset, bitmap.data(), trailer.BitmapSize) ||
      !ReadAt(file.h, static_cast<uint64_t>(trailer.PayloadOffset) + trailer.BitmapSize, script.data(),
              trailer.ScriptSize))
    return false;
  if (!IsWindowsBitmap(reinterpret_cast<const uint8_t*>(bitmap.data()), bitmap.size())) return false;

  package.Trailer = trailer;
  package.Bitmap = std::move(bitmap);
  package.Script = std::move(script);
  return true;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  Handle file{CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  return WriteFile(file.h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

}  // namespace remover
