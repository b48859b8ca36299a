// A folder list that counts its refills and change notifications.
#pragma once
#include "FolderCtrlsLogic.h"

class CountingList : public TFolderListLogic {
 public:
  CountingList() {
    OnChange = [this] { ++changes; };
  }
  void FillFolderList() override {
    ++fills;
    TFolderListLogic::FillFolderList();
  }
  int fills = 0, changes = 0;
};
