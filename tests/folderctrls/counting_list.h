// A folder list logic whose view counts its refills and change notifications and
// keeps what it was told to show, as a window would.
#pragma once
#include <string>
#include <vector>

#include "FolderCtrlsLogic.h"

struct RecordingView : IFolderListView {
  void RowsReplacing() override {
    ++fills;
    shown.clear();
    selected = -1;
  }
  void RowAdded(const TFolderRow& row) override { shown.push_back(row.Text); }
  void RowsReplaced() override { ++replaced; }
  void SelectionShown(int row) override { selected = row; }
  void FolderChanged() override { ++folderChanges; }
  int fills = 0, replaced = 0, folderChanges = 0, selected = -1;
  std::vector<std::string> shown;
};

class CountingList : public RecordingView, public TFolderListLogic {
 public:
  CountingList() : TFolderListLogic(this) {
    OnChange = [this] { ++changes; };
  }
  int changes = 0;
};
