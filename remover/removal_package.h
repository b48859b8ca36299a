// The removal program's own package: the bare program, a picture and the
// removal script, found through the 16-byte trailer at the end of the file.
#pragma once
#include <cstdint>
#include <string>

#include "PackageLayout.h"

namespace remover {

struct RemovalPackage {
  RemovalTrailer Trailer;
  std::string Bitmap;  // a complete bitmap file
  std::string Script;  // the exact bytes of "remover.inf"
};

// Reads the package of the executable at exePath (opened for reading, others may
// read but not write). False when there is none or it is damaged: no trailer, a
// zero PayloadOffset, an empty section, sections running past the trailer, a
// picture that is not a bitmap file, or a damaged certificate table. A signed
// program's package ends before its certificate table.
bool ReadRemovalPackage(const std::string& exePath, RemovalPackage& package);

// Writes bytes to a new file at path, replacing an existing file (a link
// there as itself, never its target). False on failure.
bool WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace remover
