/*
 * Builds and edits test input as byte strings in memory, with numbers read and written in
 * little-endian order by a few small helpers. The central piece is a walk through a cabinet that
 * notes where its fields, stored names and last data block lie. MakeCabinetSet relies on that map
 * to make a complete cabinet look like the first of a set. Offsets in a map hold only until bytes
 * are inserted or removed.
 */
#include "fixtures.h"

#include <windows.h>

#include <algorithm>

std::string FixturePath(const std::string& name) { return std::string(SETUP_FIXTURES) + name; }

std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

static std::string Le16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }

std::string MakeBitmapFile(int width, int height) {
  // Rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes, rounded up to 16.
  const uint32_t stride = (width * 3 + 3) & ~3u;
  const uint32_t pixels = stride * height;
  std::string b = "BM" + Le32(54 + pixels) + Le32(0) + Le32(54);
  b += Le32(40) + Le32(width) + Le32(height) + Le16(1) + Le16(24) + Le32(0) + Le32(pixels) +
       Le32(2835) + Le32(2835) + Le32(0) + Le32(0);
  for (uint32_t i = 0; i < pixels; ++i) b += static_cast<char>(i * 7);
  return b;
}

std::string MakePackage(const std::string& exe, const std::string& bitmap,
                        const std::string& script, const std::string& cabinet,
                        uint32_t reserved) {
  // The first trailer field is the size of exe, which is also where the bitmap starts; the next
  // three are section lengths.
  return exe + bitmap + script + cabinet + Le32(static_cast<uint32_t>(exe.size())) +
         Le32(bitmap.size()) + Le32(script.size()) + Le32(cabinet.size()) + Le32(reserved);
}

void SetBytes(std::string& bytes, size_t at, const std::string& with) {
  bytes.replace(at, with.size(), with);
}

uint32_t GetLe(const std::string& bytes, size_t at, int size) {
  uint32_t v = 0;
  // Runs from the last byte down, so the bytes 34 12 become 0x1234. The cast stops bytes from 0x80
  // up from being sign-extended over the higher ones.
  for (int i = size - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

void PutLe(std::string& bytes, size_t at, int size, uint32_t value) {
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

bool MapCabinet(const std::string& cab, CabinetMap& map) {
  map = CabinetMap{};
  // Subtracting instead of testing at + n keeps a huge offset from wrapping round and seeming to
  // fit.
  auto fits = [&](size_t at, size_t n) { return at <= cab.size() && n <= cab.size() - at; };
  if (!fits(0, 36) || cab.compare(0, 4, "MSCF") != 0) return false;
  map.fields = {{8, 4, "cbCabinet"}, {16, 4, "coffFiles"}, {26, 2, "cFolders"},
                {28, 2, "cFiles"},   {30, 2, "flags"},     {32, 2, "setID"},
                {34, 2, "iCabinet"}};
  const uint32_t flags = GetLe(cab, 30, 2);
  size_t at = 36, folderReserve = 0, dataReserve = 0;
  if (flags & 4) {
    if (!fits(at, 4)) return false;
    map.fields.push_back({36, 2, "cbCFHeader"});
    folderReserve = static_cast<uint8_t>(cab[38]);
    dataReserve = static_cast<uint8_t>(cab[39]);
    at += 4 + GetLe(cab, 36, 2);
  }
  for (uint32_t bit : {1u, 2u}) {
    if (!(flags & bit)) continue;
    for (int text = 0; text < 2; ++text) {
      size_t end = cab.find('\0', at);
      if (end == std::string::npos) return false;
      at = end + 1;
    }
  }
  map.afterHeader = 36;
  const uint32_t folders = GetLe(cab, 26, 2), files = GetLe(cab, 28, 2);
  for (uint32_t f = 0; f < folders; ++f, at += 8 + folderReserve) {
    if (!fits(at, 8)) return false;
    map.fields.push_back({at, 4, "coffCabStart"});
    map.fields.push_back({at + 4, 2, "cCFData"});
    map.fields.push_back({at + 6, 2, "typeCompress"});
    size_t block = GetLe(cab, at, 4);
    for (uint32_t b = 0, n = GetLe(cab, at + 4, 2); b < n; ++b) {
      if (!fits(block, 8 + dataReserve)) return false;
      map.fields.push_back({block + 4, 2, "cbData"});
      map.fields.push_back({block + 6, 2, "cbUncomp"});
      map.lastBlock = block;
      // Only a block's header is checked to fit, so a cabinet cut off inside its last block's data
      // can still be mapped.
      block += 8 + dataReserve + GetLe(cab, block + 4, 2);
    }
  }
  at = GetLe(cab, 16, 4);
  for (uint32_t f = 0; f < files; ++f) {
    if (!fits(at, 16)) return false;
    map.fields.push_back({at, 4, "cbFile"});
    map.fields.push_back({at + 4, 4, "uoffFolderStart"});
    map.fields.push_back({at + 8, 2, "iFolder"});
    map.fields.push_back({at + 14, 2, "attribs"});
    map.names.push_back(at + 16);
    size_t end = cab.find('\0', at + 16);
    if (end == std::string::npos) return false;
    at = end + 1;
  }
  return true;
}

std::string MakeCabinetSet(const std::string& cab, bool headerFlag, bool continuedBlock) {
  std::string out = cab;
  CabinetMap map;
  if (!MapCabinet(out, map)) return out;
  // This goes before the insertion below, because lastBlock is an offset into the unshifted bytes.
  if (continuedBlock && map.lastBlock) {
    PutLe(out, map.lastBlock, 4, 0);      // no checksum to match
    PutLe(out, map.lastBlock + 6, 2, 0);  // continued in the next cabinet
  }
  // Names are added only when neither a next cabinet (2) nor a reserve area (4) is flagged: with a
  // reserve they would not start at byte 36, and folder entries could be longer than 8 bytes.
  if (headerFlag && !(GetLe(out, 30, 2) & 6)) {
    const std::string names = std::string("next.cab") + '\0' + "Disk 2" + '\0';
    out.insert(36, names);
    PutLe(out, 30, 2, GetLe(out, 30, 2) | 2);
    // The 16 inserted bytes push back everything after the fixed header, so the cabinet size, the
    // file table's offset and each folder's data offset grow by 16.
    PutLe(out, 8, 4, GetLe(out, 8, 4) + uint32_t(names.size()));
    PutLe(out, 16, 4, GetLe(out, 16, 4) + uint32_t(names.size()));
    for (uint32_t f = 0, n = GetLe(out, 26, 2); f < n; ++f) {
      const size_t at = 36 + names.size() + 8 * f;
      PutLe(out, at, 4, GetLe(out, at, 4) + uint32_t(names.size()));
    }
  }
  return out;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  // FindFirstFileA has already filled found, so the body runs once before the first FindNextFileA.
  for (BOOL more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileA(search, &found))
    if (std::string(found.cFileName) != "." && std::string(found.cFileName) != "..")
      names.push_back(found.cFileName);
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}
