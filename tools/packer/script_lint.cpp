#include "script_lint.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>

#include "CertificateTable.h"
#include "ITools.h"
#include "MBCSUtil.h"
#include "Scripts.h"
#include "TextFormat.h"
#include "id_enum.h"
#include "cabinet_writer.h"
#include "id_enum.h"
#include "script.h"
#include "setup/id_enum.h"

using namespace setup;

namespace packer {

namespace {

const char kSetup[] = "Setup";
const char kAdditional[] = "Additional";
const char kGroups[] = "Groups";
// A default no script can hold: tells an absent key from an empty one through
// the same profile read the programs do.
const char kAbsent[] = "\x01\x02\x03";

// Converts in place by the Windows rules for the ANSI code page, so accented letters fold as well;
// the length stays the same.
std::string Upper(std::string s) {
  CharUpperBuffA(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

bool SameName(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

// Strips spaces and tabs but no line ends; ScanScript takes those off itself.
std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Edit distance counting a swap of neighbours as one step: "Titel" is one from "Title".
size_t Distance(const std::string& x, const std::string& y) {
  const std::string a = Upper(x), b = Upper(y);
  // d[i][j] is the distance between the first i characters of a and the first j of b. The first
  // row and column are the cost of building a text from nothing, one step per character.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // A swap goes back two characters on both sides. For "Titel" and "Title" the last cell sees
      // E and L crossed and takes d[3][3] + 1 = 1, where two replacements would cost 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

// The closest candidate, when it is close enough to be a slip of the keyboard.
std::string Nearest(const std::string& name, const std::vector<std::string>& candidates) {
  std::string best;
  size_t bestDistance = SIZE_MAX;
  for (const std::string& c : candidates) {
    const size_t d = Distance(name, c);
    // The strict comparison keeps the earliest candidate when several are equally near.
    if (d < bestDistance) {
      bestDistance = d;
      best = c;
    }
  }
  // Up to a third of the candidate's length may differ, but at least one step is allowed: "Root"
  // permits 1, "StoredObjects" with 13 letters permits 4. An empty result means there is nothing
  // to suggest.
  if (best.empty() || bestDistance > std::max<size_t>(1, best.size() / 3)) return "";
  return best;
}

// "Shortcut.n" as the setup reads it: n in decimal without leading zeros.
std::optional<int> ShortcutIndex(const std::string& key) {
  const std::string prefix = setup::id::kShortcutKeyPrefix;
  if (key.size() <= prefix.size() || !SameName(key.substr(0, prefix.size()), prefix))
    return std::nullopt;
  const std::string digits = key.substr(prefix.size());
  // Nine digits at most keep std::stoi below from overflowing an int. "0" passes, while "00" and
  // "01" are refused for their leading zero.
  if (digits.size() > 9 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  return std::stoi(digits);
}

std::vector<std::string> KnownSections() { return {kSetup, kAdditional, kGroups}; }

// The keys of a section, Shortcut.n left out.
std::vector<std::string> KnownKeys(const std::string& section) {
  std::vector<std::string> keys;
  for (const TScriptKey& k : SetupScriptKeys())
    if (SameName(k.Section, section) && k.Kind != TKeyKind::ShortcutLine) keys.push_back(k.Key);
  // The loop leaves shortcut lines out by their kind. DesktopIcon is added by name, so that it is
  // known whatever kind the table gives it.
  if (SameName(section, kGroups)) keys.push_back("DesktopIcon");
  return keys;
}

// A shortcut line cut at its commas, as the programs cut it.
struct SplitLine {
  std::vector<std::string> Fields;  // every comma-ended field, beyond nine too
  std::string Rest;                 // after the last comma
};

// "a,b,c" gives the fields "a" and "b" with "c" as the rest. Text without a comma has no fields
// and is all rest, and a line that ends in a comma has an empty rest.
SplitLine Split(const std::string& line) {
  SplitLine s;
  size_t start = 0;
  for (size_t i = 0; i < line.size(); ++i)
    if (line[i] == ',') {
      s.Fields.push_back(line.substr(start, i - start));
      start = i + 1;
    }
  s.Rest = line.substr(start);
  return s;
}

// A link's name is its first field, which counts only when a comma ends it: "Tool" alone gives an
// empty name.
std::string LinkName(const std::string& line) {
  SplitLine s = Split(line);
  return s.Fields.empty() ? "" : s.Fields[0];
}

// A stored-name form for comparing paths the way the file system does.
std::string PathKey(const std::string& path) {
  // "Data/Sub/" becomes "DATA\SUB", and a path of nothing but slashes becomes empty, which stands
  // for the root folder. Both sides of a comparison must pass through here.
  std::string p = Upper(path);
  std::replace(p.begin(), p.end(), '/', '\\');
  while (!p.empty() && p.back() == '\\') p.pop_back();
  return p;
}

class Linter {
 public:
  Linter(const LintInput& in, const std::string& text)
      : in_(in), script_(in.ScriptPath), entries_(ScanScript(text)) {
    for (const CabinetEntry& e : in.Cabinet) {
      stored_.push_back(PathKey(e.Ansi));
      unpacked_ += e.Size;
      // Named in a script (ANSI) only by a stand-in: its '?' form, or its UTF-8 bytes.
      if (!e.Spelt) unspelt_.push_back(UpperAscii(e.Wide)), unspeltAnsi_.push_back(PathKey(e.Ansi));
    }
  }

  std::vector<LintFinding> Run() {
    Layout();
    Values();
    Shortcuts();
    // The flag is tested, not the list, so a cabinet without files is still checked against the
    // script.
    if (in_.HasCabinet) Cabinet();
    for (const RemoverScript& r : in_.Removers) Remover(r);
    // The stable sort keeps findings on the same line in the order the checks made them. Findings
    // without a line have 0 and come first.
    std::stable_sort(out_.begin(), out_.end(),
                     [](const LintFinding& a, const LintFinding& b) { return a.Line < b.Line; });
    return out_;
  }

 private:
  void Add(bool error, int line, const std::string& key, const std::string& message) {
    out_.push_back({error, line, key, message});
  }

  std::optional<std::string> Read(const char* section, const char* key) const {
    // An absent key gives no value and a key with nothing after its equals sign gives an empty
    // one. Callers depend on the difference, for instance to tell a missing Root from an empty
    // one.
    std::string v = script_.ReadString(section, key, kAbsent);
    if (v == kAbsent) return std::nullopt;
    return v;
  }
  std::string Read(const char* section, const char* key, const std::string& def) const {
    return Read(section, key).value_or(def);
  }

  // The key's line; else its section's, where the key belongs; else 0.
  int LineOf(const std::string& section, const std::string& key) const {
    // FirstLine is 0 for the first occurrence alone, so a finding about a value points at the line
    // it was read from and not at a later repeat.
    for (const ScriptEntry& e : entries_)
      if (e.Type == ScriptEntry::KeyValue && e.FirstLine == 0 && SameName(e.Section, section) &&
          SameName(e.Key, key))
        return e.Line;
    for (const ScriptEntry& e : entries_)
      if (e.Type == ScriptEntry::SectionHeader && e.FirstLine == 0 && SameName(e.Section, section))
        return e.Line;
    return 0;
  }

  // A link, which is ANSI, cannot point to a stored file of such a name.
  bool IsUnspeltFile(const std::string& path) const {
    if (std::find(unspeltAnsi_.begin(), unspeltAnsi_.end(), PathKey(path)) != unspeltAnsi_.end())
      return true;
    // Its bytes as they are (an upper-case form of ANSI letters would change them).
    std::string bytes = path;
    std::replace(bytes.begin(), bytes.end(), '/', '\\');
    while (!bytes.empty() && bytes.back() == '\\') bytes.pop_back();
    std::wstring asUtf8;
    return WideFromUtf8(bytes, asUtf8) &&
           std::find(unspelt_.begin(), unspelt_.end(), UpperAscii(asUtf8)) != unspelt_.end();
  }
  bool IsStoredFile(const std::string& path) const {
    return std::find(stored_.begin(), stored_.end(), PathKey(path)) != stored_.end();
  }
  bool IsCabinetFolder(const std::string& path) const {
    const std::string prefix = PathKey(path) + "\\";
    if (prefix == "\\") return true;  // Root itself
    for (const std::string& s : stored_)
      if (s.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
  }

  // Checks the form of the file entry by entry, without asking what the values mean. What it finds
  // are warnings.
  void Layout() {
    for (const ScriptEntry& e : entries_) {
      if (e.FirstLine < 0) continue;  // in a repeated section, reported with it
      // A positive FirstLine is the line of the occurrence that counts. The repeat is reported
      // with that number, and its own name and value are not checked further.
      if (e.FirstLine > 0) {
        const bool section = e.Type == ScriptEntry::SectionHeader;
        Add(false, e.Line, section ? "[" + e.Section + "]" : e.Key,
            Format(section ? id::kRepeatedSection : id::kRepeatedKey, e.FirstLine));
        continue;
      }
      if (e.Type == ScriptEntry::SectionHeader) {
        const std::vector<std::string> known = KnownSections();
        if (std::any_of(known.begin(), known.end(),
                        [&](const std::string& k) { return SameName(k, e.Section); }))
          continue;
        const std::string closest = Nearest(e.Section, known);
        Add(false, e.Line, "[" + e.Section + "]",
            closest.empty() ? id::kUnknownSection
                            : Format(id::kUnknownSectionNear, closest.c_str()));
      } else if (e.Type == ScriptEntry::Other) {
        Add(false, e.Line, e.Text, id::kNotKeyValue);
      } else if (e.Section.empty()) {
        Add(false, e.Line, e.Key, id::kOutsideSection);
      } else {
        KeyInSection(e);
        // An entry reaches this branch with an equals sign in its text, so the search finds one.
        // The value is cut from the scanned line itself so that its full length can be compared
        // with the limit.
        const std::string value = Trim(e.Text.substr(e.Text.find('=') + 1));
        if (value.size() > TScriptFile::kMaxValue)
          Add(false, e.Line, e.Key,
              Format(id::kTooLong, static_cast<int>(value.size()),
                     static_cast<int>(TScriptFile::kMaxValue)));
      }
    }
  }

  // Goes from the surest explanation to the weakest: a known key, a numbered shortcut, a key of
  // another section, and last a guess at a misspelling.
  void KeyInSection(const ScriptEntry& e) {
    std::string section;
    // Takes over the spelling of the known list, so that "groups" in the script passes the exact
    // comparisons with kGroups below.
    for (const std::string& s : KnownSections())
      if (SameName(s, e.Section)) section = s;
    if (section.empty()) return;  // its section is reported already
    std::vector<std::string> keys = KnownKeys(section);
    for (const std::string& k : keys)
      if (SameName(k, e.Key)) return;
    if (section == kGroups && ShortcutIndex(e.Key)) return;
    for (const std::string& other : KnownSections())
      for (const std::string& k : KnownKeys(other))
        if (SameName(k, e.Key)) {
          Add(false, e.Line, e.Key,
              Format(id::kKeyElsewhere, section.c_str(), k.c_str(), other.c_str()));
          return;
        }
    if (section == kGroups) {
      // "Shortcut.01", "Shortcut1": offer the key with the number the setup reads.
      size_t digits = e.Key.size();
      while (digits > 0 && std::isdigit(static_cast<unsigned char>(e.Key[digits - 1]))) --digits;
      // "Shortcut.01" ends in the digits 01, so "Shortcut.1" joins the candidates; it is one step
      // away and is suggested. The limit of nine digits keeps std::stoi in range.
      if (digits < e.Key.size() && e.Key.size() - digits <= 9)
        keys.push_back(setup::id::kShortcutKeyPrefix +
                       std::to_string(std::stoi(e.Key.substr(digits))));
    }
    const std::string closest = Nearest(e.Key, keys);
    Add(false, e.Line, e.Key,
        closest.empty() ? Format(id::kUnknownKey, section.c_str())
                        : Format(id::kUnknownKeyNear, section.c_str(), closest.c_str()));
  }

  // An integer key that is present but does not convert reads as its default.
  void Integer(const char* section, const char* key) {
    // Two reads with different defaults reveal text that does not convert: it gives 0 and then 1.
    // A real 0 gives 0 both times and a real 1 gives 1 both times. An absent key looks like bad
    // text here, so the read below sorts it out.
    if (script_.ReadInteger(section, key, 0) == 0 && script_.ReadInteger(section, key, 1) == 1) {
      if (std::optional<std::string> raw = Read(section, key))
        Add(false, LineOf(section, key), key, Format(id::kNotANumber, raw->c_str(), 0));
    }
  }

  // An absent key is not reported here. With emptyAllowed false, an empty value goes through the
  // same name test as other text.
  void Name(const char* section, const char* key, bool emptyAllowed) {
    std::optional<std::string> v = Read(section, key);
    if (!v || (emptyAllowed && v->empty())) return;
    if (!IsPlainSubPath(*v))
      Add(true, LineOf(section, key), key, Format(id::kRefusedName, v->c_str()));
  }

  void Values() {
    Name(kSetup, "Title", false);
    std::optional<std::string> root = Read(kSetup, "Root");
    if (!root || root->empty())
      Add(true, LineOf(kSetup, "Root"), "Root", root ? id::kRootEmpty : id::kRootMissing);
    Name(kSetup, "AppFolder", true);  // empty: the product goes into Root itself
    for (const char* key : {"StoredObjects", "MinDiskSpace", "SelAppFolder"}) Integer(kSetup, key);
    const int32_t storedObjects = script_.ReadInteger(kSetup, "StoredObjects", 0);
    if (storedObjects < 0)
      Add(true, LineOf(kSetup, "StoredObjects"), "StoredObjects",
          Format(id::kNegative, storedObjects));

    const std::string url = Read(kAdditional, "URL", "");
    if (!url.empty()) {
      // scheme = letter *( letter / digit / "+" / "-" / "." ) ":"
      size_t i = 0;
      if (std::isalpha(static_cast<unsigned char>(url[0])))
        while (++i < url.size() && (std::isalnum(static_cast<unsigned char>(url[i])) ||
                                    url[i] == '+' || url[i] == '-' || url[i] == '.'))
          ;
      if (i == 0 || i >= url.size() || url[i] != ':')
        Add(false, LineOf(kAdditional, "URL"), "URL", Format(id::kNoScheme, url.c_str()));
    }

    Name(kGroups, "AppGroup", false);
    Integer(kGroups, "SCount");
    const int32_t sCount = script_.ReadInteger(kGroups, "SCount", 0);
    if (sCount < 0) Add(true, LineOf(kGroups, "SCount"), "SCount", Format(id::kNegative, sCount));
  }

  // Works from both sides: first the shortcut lines the script has, then the numbers SCount
  // promises.
  void Shortcuts() {
    const int32_t sCountRead = script_.ReadInteger(kGroups, "SCount", 0);
    // A negative count makes no shortcuts, so it works as 0 here, while the messages about unread
    // lines show the number as read.
    const int32_t sCount = std::max<int32_t>(0, sCountRead);
    for (const ScriptEntry& e : entries_) {
      if (e.Type != ScriptEntry::KeyValue || e.FirstLine != 0 || !SameName(e.Section, kGroups))
        continue;
      std::optional<int> n = ShortcutIndex(e.Key);
      if (!n) continue;
      const std::string key = setup::id::kShortcutKeyPrefix + std::to_string(*n);
      const std::string line = Read(kGroups, key.c_str(), "");
      // Numbers start at 0, so an SCount of 3 covers Shortcut.0 to Shortcut.2 and Shortcut.3 is
      // reported. The form of an unread line is checked all the same.
      if (*n >= sCount) Add(false, e.Line, key, Format(id::kLineNotRead, sCountRead));
      if (!line.empty()) ShortcutLine(key, line, e.Line);
    }
    // Lines the setup looks for but finds empty; only the first few, so a huge
    // SCount does not flood the output.
    int reported = 0;
    // The loop also ends at the tenth empty line, which bounds the work for a huge SCount as well
    // as the output.
    for (int32_t n = 0; n < sCount && reported < 10; ++n) {
      const std::string key = setup::id::kShortcutKeyPrefix + std::to_string(n);
      if (!Read(kGroups, key.c_str(), "").empty()) continue;
      ++reported;
      Add(false, LineOf(kGroups, "SCount"), "SCount", Format(id::kLineMissing, sCount, n));
    }
    const std::string desktop = Read(kGroups, "DesktopIcon", "");
    if (!desktop.empty()) {
      const int line = LineOf(kGroups, "DesktopIcon");
      if (sCount == 0) Add(false, line, "DesktopIcon", id::kDesktopNotMade);
      ShortcutLine("DesktopIcon", desktop, line);
    }
  }

  void ShortcutLine(const std::string& key, const std::string& text, int line) {
    const SplitLine s = Split(text);
    const int commas = static_cast<int>(s.Fields.size());
    const std::string rest = Trim(s.Rest);
    if (commas == 8 && !rest.empty())
      Add(true, line, key, id::kFieldCountLastComma);
    else if (commas == 9 && !rest.empty())
      Add(true, line, key, Format(id::kTextAfterNinth, rest.c_str()));
    else if (commas != 9)
      Add(true, line, key, Format(id::kFieldCount, commas));

    const int fields = std::min(commas, 9);
    auto field = [&](int k) -> const std::string& { return s.Fields[k - 1]; };
    if (fields >= 1 && !IsPlainSubPath(field(1)))
      Add(true, line, key, Format(id::kFieldRefusedName, 1, field(1).c_str()));
    for (int k = 7; k <= fields; ++k)
      if (!ParseIntegerText(field(k)))
        Add(true, line, key, Format(id::kFieldNotANumber, k, field(k).c_str()));
    if (!in_.HasCabinet) return;
    for (int k : {3, 6})
      if (fields >= k && IsUnspeltFile(field(k)))
        Add(true, line, key, Format(id::kFieldUnspeltName, k, field(k).c_str()));
    if (fields >= 3 && !IsStoredFile(field(3)) && !IsUnspeltFile(field(3)) &&
        (field(3).empty() || !IsCabinetFolder(field(3))))
      Add(false, line, key, Format(id::kFieldNotInCabinet, 3, field(3).c_str()));
    if (fields >= 5 && !IsCabinetFolder(field(5)))
      Add(false, line, key, Format(id::kFieldNotFolderInCabinet, 5, field(5).c_str()));
    if (fields >= 6 && !field(6).empty() && !IsStoredFile(field(6)) && !IsUnspeltFile(field(6)))
      Add(false, line, key, Format(id::kFieldNotInCabinet, 6, field(6).c_str()));
  }

  void Cabinet() {
    const int32_t storedObjects = script_.ReadInteger(kSetup, "StoredObjects", 0);
    // StoredObjects must equal the number of files in the cabinet exactly, so a difference is an
    // error. The disk space below is only a lower bound, and falling short of it is a warning.
    if (storedObjects != static_cast<int64_t>(stored_.size()))
      Add(true, LineOf(kSetup, "StoredObjects"), "StoredObjects",
          Format(id::kStoredObjects, storedObjects, static_cast<int>(stored_.size())));
    const int32_t minDiskSpace = script_.ReadInteger(kSetup, "MinDiskSpace", 0);
    if (int64_t(minDiskSpace) < int64_t(unpacked_))
      Add(false, LineOf(kSetup, "MinDiskSpace"), "MinDiskSpace",
          Format(id::kMinDiskSpace, minDiskSpace, std::to_string(unpacked_).c_str()));
    const int32_t sCount = script_.ReadInteger(kGroups, "SCount", 0);
    // The removal program's stored name is derived from AppFolder, so a change of that key can
    // make this check fail with the same cabinet.
    const std::string remover = setup::RemovalProgramStoredName(Read(kSetup, "AppFolder", ""));
    if (sCount > 0 && !IsStoredFile(remover))
      Add(true, LineOf(kGroups, "SCount"), "SCount",
          Format(id::kNoRemover, sCount, remover.c_str()));
  }

  // The removal program must find what the setup made: compare the values each
  // program ends up with, defaults included.
  void Remover(const RemoverScript& r) {
    const char* name = r.Name.c_str();
    // Without a script there is nothing to compare. The finding goes to AppFolder, the key from
    // which the removal program's stored name is built.
    if (!r.HasScript) {
      Add(true, LineOf(kSetup, "AppFolder"), "AppFolder", Format(id::kRemoverNoScript, name));
      return;
    }
    // TScriptFile reads from a path, so the script held in memory is put in a temporary file. It
    // is declared before the reader and therefore outlives it.
    TempFile file(r.Script.data(), r.Script.size());
    const TScriptFile theirs(file.path());
    auto read = [&](const char* section, const char* key) -> std::optional<std::string> {
      std::string v = theirs.ReadString(section, key, kAbsent);
      if (v == kAbsent) return std::nullopt;
      return v;
    };
    // Both titles are worked out first because they serve as defaults further down: AppGroup on
    // both sides and AppFolder on the removal side.
    const std::string title = Read(kSetup, "Title", setup::id::kDefaultTitle);
    const std::string theirTitle = read(kSetup, "Title").value_or(setup::id::kDefaultTitle);
    struct Pair {
      const char* Section;
      const char* Key;
      std::optional<std::string> Ours, Theirs;
      std::string OurDefault, TheirDefault;
    };
    // The defaults of the two programs are not the same. If both scripts leave out AppFolder, the
    // setup ends up with an empty one and the removal program with its title, so identical scripts
    // can still be reported.
    const Pair pairs[] = {
        {kSetup, "Title", Read(kSetup, "Title"), read(kSetup, "Title"), setup::id::kDefaultTitle,
         setup::id::kDefaultTitle},
        {kSetup, "Publisher", Read(kSetup, "Publisher"), read(kSetup, "Publisher"), "", ""},
        {kSetup, "Root", Read(kSetup, "Root"), read(kSetup, "Root"), "", "<pf>"},
        {kSetup, "AppFolder", Read(kSetup, "AppFolder"), read(kSetup, "AppFolder"), "", theirTitle},
        {kGroups, "AppGroup", Read(kGroups, "AppGroup"), read(kGroups, "AppGroup"), title,
         theirTitle},
    };
    for (const Pair& p : pairs) {
      const std::string ours = p.Ours.value_or(p.OurDefault);
      const std::string other = p.Theirs.value_or(p.TheirDefault);
      // The comparison is exact, case included. A key written out on one side agrees with an
      // absent one on the other when the text equals that side's default.
      if (ours == other) continue;
      Add(true, LineOf(p.Section, p.Key), p.Key,
          Format(id::kRemoverDiffers, ours.c_str(), p.Ours ? "" : id::kDefaultMark, other.c_str(),
                 p.Theirs ? "" : id::kDefaultMark, name));
    }
    // This is an error even when both scripts say "<win>" and the comparison above found them
    // equal.
    if (read(kSetup, "Root").value_or("<pf>") == "<win>")
      Add(true, LineOf(kSetup, "Root"), "Root", Format(id::kRemoverWinRoot, name));

    const int desktopLine = LineOf(kGroups, "DesktopIcon");
    const std::string ourDesktop = Read(kGroups, "DesktopIcon", "");
    const std::string theirDesktop = read(kGroups, "DesktopIcon").value_or("");
    // Only the link names are compared; the other fields of the two desktop lines may differ.
    if (LinkName(ourDesktop) != LinkName(theirDesktop))
      Add(true, desktopLine, "DesktopIcon",
          Format(id::kRemoverLinkDiffers, LinkName(ourDesktop).c_str(),
                 LinkName(theirDesktop).c_str(), name));
    // The removal program deletes the group's links by name, and the group only
    // when that leaves it empty: each link this script makes must be named there.
    std::vector<std::string> theirLinks;
    const int32_t theirCount = theirs.ReadInteger(kGroups, "SCount", 0);
    for (const std::string& key : theirs.ReadKeys(kGroups)) {
      const int32_t n = ShortcutKeyNumber(key);
      // Lines outside the removal script's own SCount are left out, so a link named only in such a
      // line counts as missing. The test for a negative number drops keys that are not numbered
      // shortcuts.
      if (n >= 0 && n < theirCount) theirLinks.push_back(LinkName(theirs.ReadString(kGroups, key)));
    }
    const int32_t ourCount = script_.ReadInteger(kGroups, "SCount", 0);
    for (const std::string& key : script_.ReadKeys(kGroups)) {
      const int32_t n = ShortcutKeyNumber(key);
      if (n < 0 || n >= ourCount) continue;
      const std::string link = LinkName(script_.ReadString(kGroups, key));
      // The check goes one way: links named only in the removal script are not reported.
      if (!link.empty() && std::find(theirLinks.begin(), theirLinks.end(), link) == theirLinks.end())
        Add(false, LineOf(kGroups, key), key, Format(id::kRemoverLinkMissing, link.c_str(), name));
    }
    // The removal program splits its whole line to find the name: a bad number
    // stops the removal before the application folder goes.
    const SplitLine s = Split(theirDesktop);
    // The desktop line is parsed for its numbers even when its name matches. The upper bound keeps
    // the index inside a line with fewer than nine fields.
    for (int k = 7; k <= std::min<int>(9, static_cast<int>(s.Fields.size())); ++k)
      if (!ParseIntegerText(s.Fields[k - 1]))
        Add(true, desktopLine, "DesktopIcon",
            Format(id::kRemoverBadLine, k, s.Fields[k - 1].c_str(), name));
  }

  const LintInput& in_;
  const TScriptFile script_;
  const std::vector<ScriptEntry> entries_;
  std::vector<std::string> stored_;
  std::vector<std::wstring> unspelt_;     // upper-case ASCII letters
  std::vector<std::string> unspeltAnsi_;  // their '?' forms, as PathKey
  // The sum of the file sizes is kept in 64 bits because the single sizes have 32 and together may
  // exceed that.
  uint64_t unpacked_ = 0;
  std::vector<LintFinding> out_;
};

std::string FullPath(const std::string& path) {
  // Windows looks for a profile file given by bare name in its own folder and not in the current
  // one, so the script's path has to be complete before TScriptFile gets it.
  char buffer[MAX_PATH];
  DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, buffer, nullptr);
  // 0 means failure, and a result of MAX_PATH or more is the size the buffer would have needed; in
  // both cases the buffer holds no usable path.
  if (n == 0 || n >= MAX_PATH) throw std::runtime_error("cannot use the path \"" + path + "\"");
  return std::string(buffer, n);
}

}  // namespace

std::string FormatFinding(const std::string& file, const LintFinding& f) {
  if (f.Line > 0)
    return Format(f.Error ? id::kErrorLine : id::kWarningLine, file.c_str(), f.Line, f.Key.c_str(),
                  f.Message.c_str());
  return Format(f.Error ? id::kErrorNoLine : id::kWarningNoLine, file.c_str(), f.Key.c_str(),
                f.Message.c_str());
}

int ErrorCount(const std::vector<LintFinding>& findings) {
  return static_cast<int>(std::count_if(findings.begin(), findings.end(),
                                        [](const LintFinding& f) { return f.Error; }));
}

// Lists the lines that are neither blank nor comments. FirstLine is 0 for an entry that counts,
// the earlier line's number for a repeated section or key, and -1 for what lies inside a repeated
// section.
std::vector<ScriptEntry> ScanScript(const std::string& text) {
  std::vector<ScriptEntry> entries;
  std::string section;
  bool sectionRepeated = false;
  int number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Counted before blank lines and comments are skipped, so the numbers match what an editor
    // shows.
    ++number;
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = Trim(line);
    if (line.empty() || line[0] == ';') continue;
    ScriptEntry e;
    e.Line = number;
    e.Text = line;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // A bracket that is not closed does not start a section: the line is kept as an entry of the
      // section before it. Text after the closing bracket is ignored.
      if (close != std::string::npos) {
        section = Trim(line.substr(1, close - 1));
        e.Type = ScriptEntry::SectionHeader;
        for (const ScriptEntry& o : entries)
          if (o.Type == ScriptEntry::SectionHeader && SameName(o.Section, section)) {
            e.FirstLine = o.Line;
            break;
          }
        // Set anew at each header, so a section seen for the first time ends the unread stretch
        // that a repeated one began.
        sectionRepeated = e.FirstLine != 0;
      }
    } else if (line.find('=') != std::string::npos) {
      // The key ends at the first equals sign: "URL=a=b" has the key URL, and the value may
      // contain more of them.
      e.Key = Trim(line.substr(0, line.find('=')));
      e.Type = ScriptEntry::KeyValue;
      // Only entries that count are compared, so a third occurrence also points at the first one
      // and not at the second.
      for (const ScriptEntry& o : entries)
        if (o.Type == ScriptEntry::KeyValue && o.FirstLine == 0 && SameName(o.Section, section) &&
            SameName(o.Key, e.Key)) {
          e.FirstLine = o.Line;
          break;
        }
    }
    e.Section = section;
    // Everything in a repeated section is left unread with it.
    if (sectionRepeated && e.Type != ScriptEntry::SectionHeader) e.FirstLine = -1;
    entries.push_back(std::move(e));
  }
  return entries;
}

bool RemovalScriptOf(const ByteSource& program, std::vector<uint8_t>& script) {
  uint8_t raw[RemovalTrailer::kSize];
  uint64_t end = 0;
  if (ReadPackageTrailer(program.Read, program.Size, TTrailerKind::Removal, raw, end) !=
      TTrailerRead::Found)
    return false;
  const RemovalTrailer t = DecodeRemovalTrailer(raw);
  if (!SectionsFit(t, end)) return false;
  const uint64_t at = uint64_t(uint32_t(t.PayloadOffset)) + t.BitmapSize;
  script = ReadRange(program, at, t.ScriptSize);
  return true;
}

std::vector<LintFinding> LintSetupScript(const LintInput& input) {
  const std::vector<uint8_t> bytes =
      ReadSmallFile(input.ScriptPath, kMaxScriptSection, id::kPartScript);
  return Linter(input, std::string(bytes.begin(), bytes.end())).Run();
}

std::vector<LintFinding> LintFromSources(const LintSources& sources) {
  LintInput in;
  in.ScriptPath = FullPath(sources.Script);
  // A missing script is an error, not an empty one.
  TOpenFile::ForReading(in.ScriptPath);
  TempFile built;
  if (!sources.Files.empty()) BuildCabinet(sources.Files, built.path());
  if (!sources.Files.empty() || !sources.Cabinet.empty()) {
    const std::string cabinet = sources.Files.empty() ? FullPath(sources.Cabinet) : built.path();
    const TOpenFile file = TOpenFile::ForReading(cabinet);
    std::string reason;
    if (!ReadCabinetDirectory(file.Source(), in.Cabinet, reason))
      throw std::runtime_error("the cabinet cannot be read: " + reason);
    in.HasCabinet = true;
    const std::string appFolder = TScriptFile(in.ScriptPath).ReadString(kSetup, "AppFolder");
    in.Removers = CabinetRemovers([&] { return CabinetPlace{cabinet, 0, 0}; }, in.Cabinet,
                                  appFolder);
  }
  if (!sources.Remover.empty()) {
    RemoverScript r;
    r.Name = sources.Remover;
    r.HasScript = RemovalScriptOf(TOpenFile::ForReading(sources.Remover).Source(), r.Script);
    in.Removers.push_back(std::move(r));
  }
  return LintSetupScript(in);
}

std::vector<RemoverScript> CabinetRemovers(const std::function<CabinetPlace()>& cabinet,
                                           const std::vector<CabinetEntry>& entries,
                                           const std::string& appFolder) {
  std::vector<RemoverScript> removers;
  const std::string name = setup::RemovalProgramStoredName(appFolder);
  for (const CabinetEntry& e : entries) {
    if (!e.Spelt || !SameName(e.Ansi, name)) continue;
    RemoverScript r;
    r.Name = e.Ansi;
    const TempFile program;
    r.HasScript = ExtractStoredFile(cabinet(), e.Wide, program) &&
                  RemovalScriptOf(TOpenFile::ForReading(program.path()).Source(), r.Script);
    removers.push_back(std::move(r));
    break;
  }
  return removers;
}

}  // namespace packer
