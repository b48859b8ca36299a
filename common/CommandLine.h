// The switches the setup and removal programs take: /S runs without any window,
// /LOG=path appends what the run shows to a file, and three say what to do about
// programs that hold the product's files. Anything else is named as unknown and
// changes nothing.
#pragma once
#include <map>
#include <string>
#include <vector>

// What a run does about programs that hold files it is to change.
struct TInUseSwitches {
  bool CloseApplications = false;       // /CLOSEAPPLICATIONS: a silent run closes them
  bool ForceCloseApplications = false;  // /FORCECLOSEAPPLICATIONS: ends those that refuse
  bool NoRestartApplications = false;   // /NORESTARTAPPLICATIONS: none started again
};

struct TSwitches {
  bool Silent = false;
  std::string LogPath;  // empty: no log
  TInUseSwitches InUse;
  // Values of the program's own further switches ("/NAME=value"), by upper-case name.
  std::map<std::string, std::string> Values;
  std::vector<std::string> Unknown;
};

// Reads args (without the program's name). Names are matched without regard to
// case; valueNames are the further "/NAME=" switches the program knows.
TSwitches ParseSwitches(const std::vector<std::string>& args,
                        const std::vector<std::string>& valueNames = {});

// The arguments that give a program inUse again (a run handed to another process).
std::vector<std::string> InUseArguments(const TInUseSwitches& inUse);

// The running program's arguments, split as the C runtime splits them.
std::vector<std::string> ProgramArguments();

// For a silent run: nobody is there to answer the system's own boxes either
// (no disk in a drive, a program that stopped), so the run ends with its code.
void KeepSystemBoxesAway();

// One argument quoted for a command line so that the C runtime splits it back
// unchanged.
std::string QuoteArgument(const std::string& arg);
