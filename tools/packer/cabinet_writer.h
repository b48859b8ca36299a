// Builds a cabinet from a folder tree through the platform's compressor (FCI, MSZIP).
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "package_file.h"

namespace packer {

// One file to store: its name below the folder (UTF-8 and wide) and its size.
struct SourceFile {
  std::string Name;  // UTF-8, as messages name it
  uint64_t Size = 0;
  std::wstring Wide = {};
};
// Every file below folder, read through the wide calls (any name, any length),
// with its size, in a fixed order: by the bytes a cabinet stores for each name
// (StoredBytes), case-blind, then exact. The same tree gives the same list.
std::vector<SourceFile> ListSourceFiles(const std::string& folder);
// The names alone, in UTF-8.
std::vector<std::string> ListFiles(const std::string& folder);

// The bytes a cabinet stores for a name: its ANSI form when the ANSI code
// page spells it (as cabinets always held them), else UTF-8, which the
// attribute _A_NAME_IS_UTF marks (utf8 true).
std::string StoredBytes(const std::wstring& name, bool& utf8);

// A failure whose text is UTF-8: it names files as they are.
struct EUtf8Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Raises EUtf8Error naming the file, or the folder and its count,
// when one cabinet cannot hold these files.
void CheckCabinetLimits(const std::string& folder, const std::vector<SourceFile>& files);

// Writes the cabinet holding every file below folder into target (a file of its
// own, or at target.At in a package being written); raises std::runtime_error
// (EUtf8Error where it names a file) with a one-line text on failure. Compression stops, naming the file and the
// limit, once target.At and the cabinet would reach limit bytes. Returns the
// stored names (UTF-8) in stored order.
std::vector<std::string> BuildCabinet(const std::string& folder, const CabinetPlace& target,
                                      uint64_t limit = kMaxPackageSize);
inline std::vector<std::string> BuildCabinet(const std::string& folder,
                                             const std::string& cabinetFile) {
  return BuildCabinet(folder, CabinetPlace{cabinetFile, 0, 0});
}

}  // namespace packer
