// Shared helpers of the setup tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A folder of cabinets made with gcab at build time (ends in a backslash).
std::string FixturePath(const std::string& name);
// A 24-bit Windows bitmap file of the given size.
std::string MakeBitmapFile(int width, int height);
// A setup package: exe bytes, then the three sections and the trailer.
std::string MakePackage(const std::string& exe, const std::string& bitmap,
                        const std::string& script, const std::string& cabinet,
                        uint32_t reserved = 0);
void SetBytes(std::string& bytes, size_t at, const std::string& with);
std::string Le32(uint32_t v);
// The names in a folder ("." and ".." left out), sorted; none when it is not there.
std::vector<std::string> FolderNames(const std::string& folder);

// Where the fields of a cabinet lie (the published CAB layout), for tests that
// edit one. Offsets are byte positions in the cabinet; sizes are 2 or 4 bytes.
struct CabinetField {
  size_t at;
  int size;
  const char* name;
};
struct CabinetMap {
  std::vector<CabinetField> fields;  // header, folder, file and data-block fields
  std::vector<size_t> names;         // where each stored name starts
  size_t afterHeader = 0;            // first byte after the header's fixed part
  size_t lastBlock = 0;              // the last data block's first byte (0: none)
};
// False when the cabinet's own offsets do not lead through it.
bool MapCabinet(const std::string& cab, CabinetMap& map);
// The cabinet continued in a next cabinet: the header's flag and names and/or
// its last data block marked as continued (no uncompressed size, no checksum).
std::string MakeCabinetSet(const std::string& cab, bool headerFlag, bool continuedBlock);
uint32_t GetLe(const std::string& bytes, size_t at, int size);
void PutLe(std::string& bytes, size_t at, int size, uint32_t value);
