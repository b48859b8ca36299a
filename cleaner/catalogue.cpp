/*
 * Holds the fixed tables of junk categories and selection presets, and derives search masks and
 * hint texts from them. Callers reach the tables by index through CategoryAt and PresetAt, which
 * throw std::out_of_range for a bad index; CategoryMasks and HintText go through the same check.
 * The hint strings are shared globals that stay empty until BuildHints has run, so it must run
 * before they are shown.
 */
#include "catalogue.h"

#include <stdexcept>

#include "id_enum.h"
#include "TextFormat.h"

namespace cleaner {

namespace {

// Takes the length from the array's type at compile time, so a mask added to a list is counted
// without another edit. A plain pointer does not compile here.
template <size_t N>
constexpr int Count(const char* const (&)[N]) {
  return static_cast<int>(N);
}

// Rows must stand in CategoryIndex order: CategoryAt goes by position and does not look at the
// index field. The last row has null masks with a count of 1, for the one mask that comes from the
// setting.
const Category kCategories[kCategoryCount] = {
    {catTemp, "temp", id::kNameTemp, id::kCaptionTemp, id::kDescTemp, id::kBeginTemp,
     id::kMasksTemp, Count(id::kMasksTemp), ScanRootKind::SelectedFolder, true},
    {catOldBackup, "oldbackup", id::kNameOldBackup, id::kCaptionOldBackup, id::kDescOldBackup,
     id::kBeginOldBackup, id::kMasksOldBackup, Count(id::kMasksOldBackup),
     ScanRootKind::SelectedFolder, true},
    {catOldFiles, "oldfiles", id::kNameOldFiles, id::kCaptionOldFiles, id::kDescOldFiles,
     id::kBeginOldFiles, id::kMasksOldFiles, Count(id::kMasksOldFiles),
     ScanRootKind::SelectedFolder, true},
    {catStartMenu, "startmenu", id::kNameStartMenu, id::kCaptionStartMenu, id::kDescStartMenu,
     id::kBeginStartMenu, id::kMasksStartMenu, Count(id::kMasksStartMenu),
     ScanRootKind::RecentFolder, false},
    {catExtraJunk, "extrajunk", id::kNameExtraJunk, id::kCaptionExtraJunk, id::kDescExtraJunk,
     id::kBeginExtraJunk, id::kMasksExtraJunk, Count(id::kMasksExtraJunk),
     ScanRootKind::SelectedFolder, true},
    {catThumbnails, "thumbnails", id::kNameThumbnails, id::kCaptionThumbnails, id::kDescThumbnails,
     id::kBeginThumbnails, id::kMasksThumbnails, Count(id::kMasksThumbnails),
     ScanRootKind::SelectedFolder, true},
    {catExtSpec, "extspec", id::kNameExtSpec, id::kCaptionExtSpec, id::kDescExtSpec,
     id::kBeginExtSpec, nullptr, 1, ScanRootKind::SelectedFolder, false},
};

// Rows follow PresetIndex and flags follow CategoryIndex. The default preset thus ticks 0, 2, 3
// and 4: temp, old files, start menu and extra junk.
const Preset kPresets[3] = {
    {id::kPresetDefault,
     {true, false, true, true, true, false, false},
     id::kTitleInformation,
     id::kMsgPresetDefault},
    {id::kPresetAll,
     {true, true, true, true, true, true, true},
     id::kTitleInformation,
     id::kMsgPresetAll},
    {id::kPresetNone,
     {false, false, false, false, false, false, false},
     id::kTitleWarning,
     id::kMsgPresetNone},
};

}  // namespace

std::string TempHint, OldBackupHint, OldFilesHint, ExtraJunkHint, ThumbnailsHint;

const Category& CategoryAt(int index) {
  if (index < 0 || index >= kCategoryCount) throw std::out_of_range("category index");
  return kCategories[index];
}

std::vector<std::string> CategoryMasks(int index, const std::string& specifiedExtension) {
  const Category& c = CategoryAt(index);
  // Must come before the copy, which would otherwise read one entry through the null pointer.
  if (!c.masks) return {specifiedExtension};
  return std::vector<std::string>(c.masks, c.masks + c.maskCount);
}

std::string HintText(int index) {
  const Category& c = CategoryAt(index);
  std::string hint = id::kHintStart;
  if (!c.masks) return hint;
  // Stops one short because the last mask has its own format: of three masks, the loop adds 0 and
  // 1, and the line after it adds 2. A fixed list therefore needs at least one mask.
  for (int i = 0; i + 1 < c.maskCount; ++i) hint += Format(id::kHintItem, c.masks[i]);
  hint += Format(id::kHintLast, c.masks[c.maskCount - 1]);
  return hint;
}

// Covers exactly the categories whose hasHint is true; a new one needs its own string and a line
// here.
void BuildHints() {
  TempHint = HintText(catTemp);
  OldBackupHint = HintText(catOldBackup);
  OldFilesHint = HintText(catOldFiles);
  ExtraJunkHint = HintText(catExtraJunk);
  ThumbnailsHint = HintText(catThumbnails);
}

const Preset& PresetAt(int index) {
  if (index < 0 || index >= 3) throw std::out_of_range("preset index");
  return kPresets[index];
}

}  // namespace cleaner
