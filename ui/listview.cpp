// The list view of controls.h: apart from controls.cpp, so that a program that
// shows none carries none.
#include "controls.h"

#include <algorithm>

namespace ui {

// ---------------------------------------------------------------- ListView

void ListView::CreateParamsFor(CreateParams& p) {
  p.ClassName = WC_LISTVIEWA;
  p.Style |= WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS;
  if (!multiSelect_) p.Style |= LVS_SINGLESEL;
  p.ExStyle |= WS_EX_CLIENTEDGE;
}

void ListView::HandleCreated() {
  DWORD ex = LVS_EX_FULLROWSELECT | (checkBoxes_ ? LVS_EX_CHECKBOXES : 0);
  SendMessageA(hwnd_, LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
  for (size_t i = 0; i < columns_.size(); ++i) InsertColumn(static_cast<int>(i));
  FitFillColumn();
}

void ListView::AddColumn(const std::string& caption, int width, int format, SortKey key) {
  columns_.push_back({caption, width, format, std::move(key)});
  if (hwnd_) InsertColumn(static_cast<int>(columns_.size()) - 1);
}

void ListView::InsertColumn(int index) {
  const Column& c = columns_[static_cast<size_t>(index)];
  LVCOLUMNA col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_FMT;
  col.fmt = c.Format;
  col.pszText = const_cast<char*>(c.Caption.c_str());
  col.cx = Scaled(c.Width);
  col.iSubItem = index;
  SendMessageA(hwnd_, LVM_INSERTCOLUMNA, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(&col));
}

// The fill column takes what the client area (without a scroll bar shown) leaves.
void ListView::FitFillColumn() {
  const int n = static_cast<int>(columns_.size());
  if (!hwnd_ || fillColumn_ < 0 || fillColumn_ >= n || fitting_) return;
  RECT r;
  GetClientRect(hwnd_, &r);
  int others = 0;
  for (int i = 0; i < n; ++i)
    if (i != fillColumn_)
      others += static_cast<int>(SendMessageA(hwnd_, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(i), 0));
  const int width = std::max(static_cast<int>(r.right) - others, Scaled(40));
  fitting_ = true;
  SendMessageA(hwnd_, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(fillColumn_), MAKELPARAM(width, 0));
  fitting_ = false;
}

namespace {
struct SortContext {
  std::vector<long long> numbers;
  std::vector<std::wstring> texts;
  bool numeric, ascending;
};
// lParam of a row: its position in the context's keys for the sort.
int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM context) {
  const auto& c = *reinterpret_cast<const SortContext*>(context);
  const auto i = static_cast<size_t>(a), j = static_cast<size_t>(b);
  int order = 0;
  if (c.numeric)
    order = c.numbers[i] < c.numbers[j] ? -1 : c.numbers[i] > c.numbers[j] ? 1 : 0;
  else
    order = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, c.texts[i].c_str(), -1,
                           c.texts[j].c_str(), -1) - CSTR_EQUAL;
  if (!c.ascending) order = -order;
  // Rows that compare equal keep the order they had.
  return order != 0 ? order : (i < j ? -1 : i > j ? 1 : 0);
}
}  // namespace

// The rows' own data is put aside while each row's lParam names its sort key.
void ListView::SortBy(int column, bool ascending) {
  if (!hwnd_ || column < 0 || column >= static_cast<int>(columns_.size())) return;
  const Column& col = columns_[static_cast<size_t>(column)];
  const int n = ItemCount();
  SortContext context{{}, {}, static_cast<bool>(col.Key), ascending};
  std::vector<LPARAM> data(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    data[static_cast<size_t>(i)] = ItemData(i);
    if (col.Key)
      context.numbers.push_back(col.Key(ItemText(i, column)));
    else
      context.texts.push_back(ItemTextW(i, column));
    LVITEMA it{};
    it.mask = LVIF_PARAM;
    it.iItem = i;
    it.lParam = i;
    SendMessageA(hwnd_, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  }
  SendMessageA(hwnd_, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&context),
               reinterpret_cast<LPARAM>(CompareRows));
  for (int i = 0; i < n; ++i) {
    LVITEMA it{};
    it.mask = LVIF_PARAM;
    it.iItem = i;
    SendMessageA(hwnd_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    it.lParam = data[static_cast<size_t>(it.lParam)];
    SendMessageA(hwnd_, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  }
  sortColumn_ = column;
  ascending_ = ascending;
  // The header's arrow (common controls 6).
  HWND header = reinterpret_cast<HWND>(SendMessageA(hwnd_, LVM_GETHEADER, 0, 0));
  for (int i = 0; header && i < static_cast<int>(columns_.size()); ++i) {
    HDITEMA h{};
    h.mask = HDI_FORMAT;
    SendMessageA(header, HDM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&h));
    h.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
    if (i == column) h.fmt |= ascending ? HDF_SORTUP : HDF_SORTDOWN;
    SendMessageA(header, HDM_SETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&h));
  }
}

LPARAM ListView::ItemData(int item) const {
  if (!hwnd_) return 0;
  LVITEMA it{};
  it.mask = LVIF_PARAM;
  it.iItem = item;
  SendMessageA(hwnd_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  return it.lParam;
}

std::vector<int> ListView::SelectedRows() const {
  std::vector<int> rows;
  if (!hwnd_) return rows;
  const int n = ItemCount();
  for (int i = -1; rows.size() < static_cast<size_t>(n);) {
    i = static_cast<int>(
        SendMessageA(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED));
    if (i < 0) break;
    rows.push_back(i);
  }
  return rows;
}

void ListView::SelectAll(bool selected) {
  if (!hwnd_) return;
  LVITEMA it{};
  it.stateMask = LVIS_SELECTED;
  it.state = selected ? LVIS_SELECTED : 0;
  SendMessageA(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&it));
}

// Every selected row takes the opposite of the focused row's mark (of the first
// selected one when the focused row is not selected).
void ListView::ToggleSelectedChecks() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  int lead = static_cast<int>(
      SendMessageA(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
  if (std::find(rows.begin(), rows.end(), lead) == rows.end()) lead = rows.front();
  const bool check = !ItemChecked(lead);
  for (int row : rows) SetItemChecked(row, check);
}

// lp as WM_CONTEXTMENU has it; -1 from the keyboard: below the focused row.
void ListView::ContextMenuAt(LPARAM lp) {
  if (!OnContextMenu) return;
  POINT p{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
  if (lp == -1) {
    const int row = static_cast<int>(
        SendMessageA(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    RECT r{};
    r.left = LVIR_BOUNDS;
    if (row < 0 || !SendMessageA(hwnd_, LVM_GETITEMRECT, static_cast<WPARAM>(row),
                                 reinterpret_cast<LPARAM>(&r)))
      r = {0, 0, 0, 0};
    p = {r.left + Scaled(16), r.bottom};
    ClientToScreen(hwnd_, &p);
  }
  Guarded([&] { OnContextMenu(p.x, p.y); });
}

bool ListView::WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_SIZE:
      CallDefault(msg, wp, lp);
      FitFillColumn();
      result = 0;
      return true;
    case WM_KEYDOWN:
      if (wp == VK_SPACE && checkBoxes_) {
        ToggleSelectedChecks();
        result = 0;
        return true;
      }
      break;
    case WM_CHAR:
      if (wp == ' ' && checkBoxes_) {  // no search for a blank
        result = 0;
        return true;
      }
      break;
    case WM_CONTEXTMENU:
      // Right click, and from the keyboard (lp -1) Shift+F10 and the Menu key,
      // which the system turns into this message.
      if (OnContextMenu) {
        ContextMenuAt(lp);
        result = 0;
        return true;
      }
      break;
  }
  return Control::WndProc(msg, wp, lp, result);
}

int ListView::AddItem(const std::vector<std::string>& texts, bool checked) {
  // The ANSI texts as the system's "A" messages would take them.
  std::vector<std::wstring> wide;
  for (const std::string& t : texts) {
    const int n = MultiByteToWideChar(CP_ACP, 0, t.data(), static_cast<int>(t.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, t.data(), static_cast<int>(t.size()), w.data(), n);
    wide.push_back(std::move(w));
  }
  return AddItemW(wide, checked);
}

int ListView::AddItemW(const std::vector<std::wstring>& texts, bool checked, LPARAM data) {
  if (!hwnd_) return -1;
  LVITEMW it{};
  it.mask = LVIF_TEXT | LVIF_PARAM;
  it.lParam = data;
  it.iItem = ItemCount();
  it.pszText = const_cast<wchar_t*>(texts.empty() ? L"" : texts[0].c_str());
  adding_ = true;
  int index =
      static_cast<int>(SendMessageW(hwnd_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
  for (size_t i = 1; i < texts.size() && index >= 0; ++i) {
    LVITEMW sub{};
    sub.iSubItem = static_cast<int>(i);
    sub.pszText = const_cast<wchar_t*>(texts[i].c_str());
    SendMessageW(hwnd_, LVM_SETITEMTEXTW, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&sub));
  }
  if (index >= 0 && checked) SetItemChecked(index, true);
  adding_ = false;
  return index;
}

int ListView::ItemCount() const {
  return hwnd_ ? static_cast<int>(SendMessageA(hwnd_, LVM_GETITEMCOUNT, 0, 0)) : 0;
}

std::string ListView::ItemText(int item, int column) const {
  if (!hwnd_) return "";
  char buf[1024] = "";
  LVITEMA it{};
  it.iSubItem = column;
  it.pszText = buf;
  it.cchTextMax = sizeof buf;
  SendMessageA(hwnd_, LVM_GETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
  return buf;
}

std::wstring ListView::ItemTextW(int item, int column) const {
  if (!hwnd_) return L"";
  // The answer is the number of characters copied: one short of the buffer
  // means the text may go on.
  for (size_t size = 512;; size *= 2) {
    std::wstring buffer(size, L'\0');
    LVITEMW it{};
    it.iSubItem = column;
    it.pszText = buffer.data();
    it.cchTextMax = static_cast<int>(size);
    const auto n = static_cast<size_t>(SendMessageW(hwnd_, LVM_GETITEMTEXTW,
                                                    static_cast<WPARAM>(item),
                                                    reinterpret_cast<LPARAM>(&it)));
    if (n + 1 < size || size >= 65536) {
      buffer.resize(std::min(n, size - 1));
      return buffer;
    }
  }
}

bool ListView::ItemChecked(int item) const {
  if (!hwnd_) return false;
  UINT state = static_cast<UINT>(
      SendMessageA(hwnd_, LVM_GETITEMSTATE, static_cast<WPARAM>(item), LVIS_STATEIMAGEMASK));
  return (state >> 12) == 2;
}

void ListView::SetItemChecked(int item, bool c) {
  if (!hwnd_) return;
  LVITEMA it{};
  it.stateMask = LVIS_STATEIMAGEMASK;
  it.state = INDEXTOSTATEIMAGEMASK(c ? 2 : 1);
  SendMessageA(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
}

void ListView::DeleteItem(int item) {
  if (hwnd_) SendMessageA(hwnd_, LVM_DELETEITEM, static_cast<WPARAM>(item), 0);
}

void ListView::Clear() {
  if (hwnd_) SendMessageA(hwnd_, LVM_DELETEALLITEMS, 0, 0);
}

void ListView::SetSelected(int item) {
  if (!hwnd_) return;
  LVITEMA it{};
  it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  it.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageA(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
}

int ListView::Selected() const {
  if (!hwnd_) return -1;
  return static_cast<int>(
      SendMessageA(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void ListView::MakeVisible(int item) {
  if (hwnd_) SendMessageA(hwnd_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), FALSE);
}

bool ListView::Notify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_NOTIFY) {
    auto* hdr = reinterpret_cast<NMHDR*>(lp);
    if (hdr->code == LVN_ITEMCHANGED) {
      auto* nm = reinterpret_cast<NMLISTVIEW*>(lp);
      UINT oldImg = (nm->uOldState & LVIS_STATEIMAGEMASK) >> 12;
      UINT newImg = (nm->uNewState & LVIS_STATEIMAGEMASK) >> 12;
      // A new row goes from "no image" to unchecked: not a check change.
      if ((nm->uChanged & LVIF_STATE) && oldImg != 0 && newImg != 0 && oldImg != newImg &&
          !adding_ && OnItemChecked) {
        int item = nm->iItem;
        bool checked = newImg == 2;
        Guarded([&] { OnItemChecked(item, checked); });
      }
    } else if (hdr->code == NM_CLICK) {
      DoClick();
    } else if (hdr->code == LVN_COLUMNCLICK && sortable_) {
      const int column = reinterpret_cast<NMLISTVIEW*>(lp)->iSubItem;
      SortBy(column, column == sortColumn_ ? !ascending_ : true);
    }
    result = 0;
    return false;
  }
  return Control::Notify(msg, wp, lp, result);
}

void ListView::DpiChanged(int oldDpi) {
  if (!hwnd_) return;
  for (size_t i = 0; i < columns_.size(); ++i) {
    const int w = static_cast<int>(SendMessageA(hwnd_, LVM_GETCOLUMNWIDTH, i, 0));
    SendMessageA(hwnd_, LVM_SETCOLUMNWIDTH, i, MAKELPARAM(MulDiv(w, Dpi(), oldDpi), 0));
  }
  FitFillColumn();
}

}  // namespace ui
