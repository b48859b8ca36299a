// Builds a cabinet from a folder tree through the platform's compressor (FCI, MSZIP).
#pragma once
#include <string>
#include <vector>

namespace packer {

// Every file below folder, as names relative to it with backslashes, in a
// fixed order (case-blind, then exact), so the same tree gives the same list.
std::vector<std::string> ListFiles(const std::string& folder);

// Writes cabinetFile holding every file below folder; raises std::runtime_error
// with a one-line text on failure. Returns the stored names in stored order.
std::vector<std::string> BuildCabinet(const std::string& folder, const std::string& cabinetFile);

}  // namespace packer
