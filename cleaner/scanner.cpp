#include "scanner.h"

#include <windows.h>

#include <vector>

#include "Deletion.h"
#include "ITools.h"
#include "catalogue.h"
#include "file_mask.h"
#include "folder_listing.h"
#include "id_enum.h"
#include "settings.h"
#include "TextFormat.h"

namespace cleaner {

namespace {

constexpr unsigned kCategoryPause = 500;
constexpr unsigned kFilePause = 10;

std::wstring WithSlash(std::wstring path) {
  if (path.empty() || path.back() != L'\\') path += L'\\';
  return path;
}

// The 32-bit counters wrap rather than overflow.
int32_t AddWrapping(int32_t a, int64_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

int64_t SizeKB(uint64_t bytes) { return static_cast<int64_t>((bytes + 1023) / 1024); }

std::string SizeText(int64_t kb) {
  if (kb <= 1024) return std::to_string(kb) + id::kUnitKB;
  return std::to_string(kb / 1024) + id::kUnitMB;
}

std::string SummaryText(const TScanState& s) {
  return Format(id::kSummary, static_cast<int>(s.FoundCount), static_cast<int>(s.FoundKB),
                static_cast<int>(s.FoundKB / 1024), static_cast<int>(s.SelectedCount),
                static_cast<int>(s.SelectedKB), static_cast<int>(s.SelectedKB / 1024));
}

std::wstring FolderAsNamed(const std::wstring& folder) {
  // The "\\?\" form takes a path as it is: "." and ".." parts are resolved first.
  std::wstring full(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD n = GetFullPathNameW(folder.c_str(), static_cast<DWORD>(full.size()), full.data(),
                                     nullptr);
    if (n == 0) {
      full = folder;
      break;
    }
    if (n < full.size()) {
      full.resize(n);
      break;
    }
    full.assign(n, L'\0');  // n is the size needed
  }
  const std::wstring longForm = WithSlash(LongPathForm(full));
  THandle h(CreateFileW(longForm.c_str(), FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.ok()) return longForm;
  const std::wstring named = FinalPathOfHandle(h.get());
  return named.empty() ? longForm : WithSlash(named);
}

struct TScanner::Walk {
  std::string displayName;
  std::vector<FileMask> masks;
};

TScanner::TScanner(IScanView& view, TScanState& state)
    : RecentFolder([] { return SpecialFolderPath(id::kRecentFolder); }),
      view_(view),
      state_(state) {}

TScanner::~TScanner() = default;

void TScanner::Run() {
  view_.EnableButton(ScanButton::Back, false);
  view_.EnableButton(ScanButton::StopSearch, true);
  view_.EnableButton(ScanButton::SelectAll, false);
  view_.EnableButton(ScanButton::UnselectAll, false);
  view_.EnableButton(ScanButton::Clean, false);

  state_.Busy = true;
  state_.StopRequested = false;
  state_.FoundKB = 0;
  state_.FoundCount = 0;

  try {
    for (int i = 0; i < kCategoryCount; ++i)
      if (view_.IsCategoryChecked(i)) RunCategory(static_cast<uint8_t>(i));
  } catch (...) {
    // A scan that ends in an error must not leave the program unable to close
    // (closing is refused while busy) or stuck on its second page.
    state_.Busy = false;
    view_.EnableButton(ScanButton::Back, true);
    view_.EnableButton(ScanButton::StopSearch, false);
    throw;
  }

  const int rows = view_.RowCount();
  state_.SelectedCount = rows;
  state_.SelectedKB = state_.FoundKB;
  ShowSummary();

  if (rows > 0) {
    view_.SetStatus(id::kIdle);
    view_.EnableButton(ScanButton::Clean, true);
    view_.EnableButton(ScanButton::SelectAll, true);
    view_.EnableButton(ScanButton::UnselectAll, true);
  } else {
    view_.SetStatus(id::kNothingFound);
  }
  if (state_.StopRequested) view_.SetStatus(id::kScanStopped);

  view_.EnableButton(ScanButton::Back, true);
  view_.EnableButton(ScanButton::StopSearch, false);
  state_.Busy = false;
}

void TScanner::RunCategory(uint8_t index) {
  const Category& category = CategoryAt(index);
  view_.SetStatus(category.statusText);
  view_.Pause(kCategoryPause);
  state_.ScanCategory = index;
  PrepareWalk();
  const std::string root =
      category.root == ScanRootKind::RecentFolder ? RecentFolder() : view_.SelectedFolder();
  // An empty root would read the process's current folder, which nobody chose.
  if (root.empty()) return;
  ScanFolder(root);
}

void TScanner::PrepareWalk() {
  const Category& category = CategoryAt(state_.ScanCategory);
  walk_ = std::make_unique<Walk>();
  walk_->displayName = category.displayName;
  // The seventh mask is the setting as it stands when the category starts.
  for (const std::string& mask : CategoryMasks(state_.ScanCategory, SpecifiedExtension))
    walk_->masks.emplace_back(mask);
  walkCategory_ = state_.ScanCategory;
}

void TScanner::ScanFolder(const std::string& folderPath) {
  if (state_.StopRequested) return;
  if (!walk_ || walkCategory_ != state_.ScanCategory) PrepareWalk();
  const std::wstring folder = WideFromAnsi(AddSlash(folderPath));
  WalkFolder(LowerAscii(folder), FolderAsNamed(folder));
}

// Two forms of each folder go down the walk: the one rows show (the folder as
// chosen, lower-cased) and the one files are read and reached by (as the system
// names it, "\\?\" form), so that names outside the ANSI code page and paths
// longer than MAX_PATH are found and deleted by their real names.
void TScanner::WalkFolder(const std::wstring& shownFolder, const std::wstring& namedFolder) {
  if (state_.StopRequested) return;

  // One directory read serves every mask: the same rows in the same order as one
  // read per mask, since each mask keeps the listing's order.
  std::vector<ListedEntry> entries;
  ListFolder(namedFolder, entries);
  std::vector<std::string> lowerNames;
  lowerNames.reserve(entries.size());
  for (const ListedEntry& e : entries) lowerNames.push_back(LowerAscii(e.ansiName));

  for (const FileMask& mask : walk_->masks) {
    view_.ProcessMessages();
    for (size_t i = 0; i < entries.size(); ++i) {
      const ListedEntry& e = entries[i];
      if (e.attributes == FILE_ATTRIBUTE_DIRECTORY) continue;
      if (IsFolderLink(e.attributes)) continue;  // never listed, never deleted
      if (!mask.MatchesLower(lowerNames[i])) continue;
      const std::wstring shown = shownFolder + LowerAscii(e.name);
      view_.SetStatus(Format(id::kSearching, AnsiFromWide(shown).c_str()));
      view_.Pause(kFilePause);
      const int64_t kb = SizeKB(e.size);
      view_.AddRow(walk_->displayName, shown, SizeText(kb), namedFolder + e.name);
      state_.FoundCount = AddWrapping(state_.FoundCount, 1);
      state_.FoundKB = AddWrapping(state_.FoundKB, kb);
    }
  }

  // Links are not followed: a link loop or a link out of the tree is never walked.
  for (const ListedEntry& e : entries)
    if ((e.attributes & FILE_ATTRIBUTE_DIRECTORY) && !IsFolderLink(e.attributes))
      WalkFolder(shownFolder + LowerAscii(e.name) + L"\\", namedFolder + e.name + L"\\");
}

void TScanner::bt_stopsearchClick() {
  view_.EnableButton(ScanButton::StopSearch, false);
  state_.StopRequested = true;
}

void TScanner::ShowSummary() { view_.SetSummary(SummaryText(state_)); }

}  // namespace cleaner
