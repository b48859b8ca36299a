// Builds a cabinet from a folder tree through the platform's compressor (FCI, MSZIP).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "package_file.h"

namespace packer {

// Every file below folder, as names relative to it with backslashes, in a
// fixed order (case-blind, then exact), so the same tree gives the same list.
std::vector<std::string> ListFiles(const std::string& folder);

// One file to store: its name below the folder and its size.
struct SourceFile {
  std::string Name;
  uint64_t Size = 0;
};
// ListFiles with each file's size.
std::vector<SourceFile> ListSourceFiles(const std::string& folder);

// Raises std::runtime_error naming the file, or the folder and its count,
// when one cabinet cannot hold these files.
void CheckCabinetLimits(const std::string& folder, const std::vector<SourceFile>& files);

// Writes the cabinet holding every file below folder into target (a file of its
// own, or at target.At in a package being written); raises std::runtime_error
// with a one-line text on failure. Compression stops, naming the file and the
// limit, once target.At and the cabinet would reach limit bytes. Returns the
// stored names in stored order.
std::vector<std::string> BuildCabinet(const std::string& folder, const CabinetPlace& target,
                                      uint64_t limit = kMaxPackageSize);
inline std::vector<std::string> BuildCabinet(const std::string& folder,
                                             const std::string& cabinetFile) {
  return BuildCabinet(folder, CabinetPlace{cabinetFile, 0, 0});
}

}  // namespace packer
