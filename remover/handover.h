// A running program's file cannot be deleted, and the removal program lies in
// the folder it removes. So the program started from there (the original) does
// not remove anything itself: it copies itself into a fresh folder of its own
// in the temporary folder, starts that copy with its switches, and waits for
// the copy's result to end with it. The copy runs the removal (window or
// silent), reports its exit code, waits until the original has ended, and then
// deletes what the original's file kept of the application folder. The copy
// and its folder go at the next start of Windows (the platform's delayed
// delete), which the original arranges for exactly those two.
#pragma once
#include <windows.h>

#include <string>

#include "CommandLine.h"
#include "OwnFile.h"

namespace remover {

// The switches only a copy is started with: the original's full path (its
// folder takes "remover.inf"), and the handles of the original process and of
// the pipe the result goes back through.
inline constexpr char kOriginSwitch[] = "ORIGIN";
inline constexpr char kHandOverSwitch[] = "HANDOVER";

// In the original: makes the copy, starts it and waits for its exit code.
// False, with nothing left behind, when no copy could be made or started: the
// removal then runs here as before.
// The copy is written from the held file exe, never from its name.
bool RunFromCopy(const THeldFile& exe, const TSwitches& switches, int& exitCode);

// Writes the bytes of the held file exe into a new file at copy and hands back
// a handle that keeps it as written (others may read it, nobody may write or
// delete it) until the copy has started. INVALID_HANDLE_VALUE on failure.
HANDLE WriteCopy(const THeldFile& exe, const std::string& copy);

// In a copy: what the original handed over.
class THandOver {
 public:
  THandOver() = default;
  ~THandOver();
  THandOver(const THandOver&) = delete;
  THandOver& operator=(const THandOver&) = delete;

  // Reads the copy's switches; false when this is no copy (or the handles are
  // not what they claim to be): then nothing is reported and nothing waited for.
  bool Read(const TSwitches& switches);
  // The folder of the original, ending in a backslash.
  const std::string& OriginFolder() const { return originFolder_; }
  // Hands the exit code to the waiting original, which then ends.
  void ReportResult(int exitCode);
  // Waits until the original has ended and its file is free to delete; false
  // when it has not ended within a few minutes.
  bool WaitForOriginal();

 private:
  std::string originFolder_;
  HANDLE original_ = nullptr;
  HANDLE result_ = nullptr;
};

}  // namespace remover
