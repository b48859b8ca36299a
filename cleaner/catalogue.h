// The seven junk categories: names, texts, masks, where each is searched, the
// information hints and the three preset selections. Constant data, except the
// seventh category's mask (the SpecifiedExtension setting) and the hints, which
// are assembled once at start-up.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace cleaner {

inline constexpr int kCategoryCount = 7;

// Category indexes, in scan order.
enum CategoryIndex : uint8_t {
  catTemp = 0,
  catOldBackup = 1,
  catOldFiles = 2,
  catStartMenu = 3,
  catExtraJunk = 4,
  catThumbnails = 5,
  catExtSpec = 6,
};

enum class ScanRootKind { SelectedFolder, RecentFolder };

struct Category {
  uint8_t index;
  const char* identifier;    // suffix of cln_<identifier> and img<...>
  const char* displayName;   // "Category" column of a found row
  const char* caption;       // option check box
  const char* description;   // line under the check box
  const char* statusText;    // status when its scan begins
  const char* const* masks;  // fixed masks; null for the specified extension
  int maskCount;
  ScanRootKind root;
  bool hasHint;  // has an information icon and a hint text
};

// The category at index 0..6.
const Category& CategoryAt(int index);

// The masks the scanner tries for a category, in order. The seventh category's one
// mask is the given setting, verbatim (an empty mask matches nothing).
std::vector<std::string> CategoryMasks(int index, const std::string& specifiedExtension);

// "Files of type: [m1], [m2], ... [mn]" from a category's fixed masks.
std::string HintText(int index);

// The five hints, built once by BuildHints when the main window is created.
extern std::string TempHint, OldBackupHint, OldFilesHint, ExtraJunkHint, ThumbnailsHint;
void BuildHints();

struct Preset {
  const char* caption;
  std::array<bool, kCategoryCount> checked;  // in index order
  const char* messageTitle;
  const char* messageText;
};

enum PresetIndex { presetDefault = 0, presetAll = 1, presetNone = 2 };
const Preset& PresetAt(int index);

}  // namespace cleaner
