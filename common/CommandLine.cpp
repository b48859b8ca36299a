#include "CommandLine.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "TextFormat.h"

namespace {

constexpr char kCloseApplications[] = "/CLOSEAPPLICATIONS";
constexpr char kForceCloseApplications[] = "/FORCECLOSEAPPLICATIONS";
constexpr char kNoRestartApplications[] = "/NORESTARTAPPLICATIONS";

}  // namespace

TSwitches ParseSwitches(const std::vector<std::string>& args,
                        const std::vector<std::string>& valueNames) {
  TSwitches s;
  for (const std::string& arg : args) {
    const std::string upper = UpperAscii(arg);
    if (upper == "/S") {
      s.Silent = true;
      continue;
    }
    bool* flag = upper == kCloseApplications        ? &s.InUse.CloseApplications
                 : upper == kForceCloseApplications ? &s.InUse.ForceCloseApplications
                 : upper == kNoRestartApplications  ? &s.InUse.NoRestartApplications
                                                    : nullptr;
    if (flag) {
      *flag = true;
      continue;
    }
    const size_t equals = upper.find('=');
    if (upper.size() > 1 && upper[0] == '/' && equals != std::string::npos) {
      const std::string name = upper.substr(1, equals - 1);
      const std::string value = arg.substr(equals + 1);
      if (name == "LOG" && !value.empty()) {
        s.LogPath = value;
        continue;
      }
      bool known = false;
      for (const std::string& n : valueNames)
        if (UpperAscii(n) == name) known = true;
      if (known) {
        s.Values[name] = value;
        continue;
      }
    }
    s.Unknown.push_back(arg);
  }
  return s;
}

std::vector<std::string> InUseArguments(const TInUseSwitches& inUse) {
  std::vector<std::string> args;
  if (inUse.CloseApplications) args.push_back(kCloseApplications);
  if (inUse.ForceCloseApplications) args.push_back(kForceCloseApplications);
  if (inUse.NoRestartApplications) args.push_back(kNoRestartApplications);
  return args;
}

std::vector<std::string> ProgramArguments() {
  std::vector<std::string> args;
  for (int i = 1; i < __argc; ++i) args.emplace_back(__argv[i]);
  return args;
}

void KeepSystemBoxesAway() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

std::string QuoteArgument(const std::string& arg) {
  // An empty argument needs quotes too, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  // Backslashes are literal except before a quote: there, and before the
  // closing quote, they are doubled; a quote inside is escaped.
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // For a quote after one backslash this adds 1 * 2 + 1 = 3 backslashes; before other characters
    // the count is unchanged.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    quoted += c;
    backslashes = 0;
  }
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}
