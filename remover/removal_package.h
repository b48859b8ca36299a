// The removal program's own package: the bare program, a picture and the
// removal script, found through the 16-byte trailer at the end of the file.
#pragma once
#include <cstdint>
#include <string>

#include "OwnFile.h"
#include "PackageLayout.h"

namespace remover {

struct RemovalPackage {
  RemovalTrailer Trailer;
  std::string Bitmap;  // a complete bitmap file
  std::string Script;  // the exact bytes of "remover.inf"
  // How the signature of a signed program was found, for the log; set also
  // when it makes the package damaged (its digest does not match).
  std::string SignatureNote;
};

// Reads the package of the held file exe, through its handle only. False
// when there is none or it is damaged: no trailer, a zero PayloadOffset, an
// empty section, sections running past the trailer, a picture that is not a
// bitmap file, a damaged certificate table, or a signature whose digest does
// not match. A signed program's package ends before its certificate table.
bool ReadRemovalPackage(const THeldFile& exe, RemovalPackage& package);

// Writes bytes to a new file at path, replacing an existing file (a link
// there as itself, never its target). False on failure.
bool WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace remover
