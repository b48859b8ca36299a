// The running program's own file, held by one handle for the whole run. The
// setup and removal programs read their package from their own file, and a
// running program's file may be renamed and another put at its name: so each
// opens the file its image was mapped from once, first thing, sharing it for
// reading only (nobody may write, rename or delete it while the run lasts),
// checks that it is the image that runs, and reads everything from that handle.
#pragma once
#include <windows.h>

#include <string>

enum class TOwnFileState {
  Opened,
  NotOpened,    // the file cannot be opened (Error tells why)
  NotTheImage,  // what opens at the image's name is not the program that runs
};

struct TOwnFile {
  TOwnFileState State = TOwnFileState::NotOpened;
  HANDLE Handle = INVALID_HANDLE_VALUE;  // held until the process ends
  DWORD Error = 0;
};

// Opens the file module was mapped from, by the name the system gives that
// mapping now (on Windows it follows a rename), for reading with sharing for
// reading only, and judges it: the file's final name must be the mapping's
// after the open, and its image what runs (IsImageOf). The handle is the
// caller's to close.
TOwnFile OpenImageFile(HMODULE module);

// The running program's own file: opened on the first call (the elevated
// programs call it before anything else) and held until the process ends.
const TOwnFile& OwnFile();

// True when the file h opens holds the image module was loaded from: the same
// headers (but the base address a relocated image is given) and the same bytes
// in every section that is not writable, once the image's relocations and the
// runtime's own patches (of the running program) are allowed for. Bytes after the image (a package) are
// not looked at.
bool IsImageOf(HANDLE file, HMODULE module);

// A file as a run holds it: the handle everything is read from, and the path
// the run's texts name it by.
struct THeldFile {
  HANDLE Handle = INVALID_HANDLE_VALUE;
  std::string Path;
};

// The running program's own file (OwnFile) and the path it was started by.
THeldFile OwnHeldFile();

// The error text of a run that could not hold its own file, for exePath.
std::string OwnFileFaultText(const TOwnFile& own, const std::string& exePath);

enum class TSignatureCheck {
  Valid,       // the signature matches the bytes and this machine trusts its chain
  BadDigest,   // the bytes are not the ones signed: a damaged package
  NotTrusted,  // the signature matches, but the chain is not one this machine trusts
  NotChecked,  // the check could not be made (Code tells why)
};

struct TSignatureResult {
  TSignatureCheck Check = TSignatureCheck::NotChecked;
  LONG Code = 0;  // what the trust provider answered
};

// Checks the Authenticode signature of the file file opens (path names it for
// the provider's messages), on that handle, offline: no revocation check, no
// download, no window.
TSignatureResult VerifySignature(HANDLE file, const std::string& path);

// "The signature of "..." matches its bytes ..." and the like, for the log.
std::string SignatureText(const TSignatureResult& result, const std::string& path);
