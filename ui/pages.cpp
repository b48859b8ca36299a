// The notebook of pages, the check box and the memo of controls.h: apart from
// controls.cpp, so that a program that shows none of them carries none.
#include "controls.h"

namespace ui {

namespace {
int Code(WPARAM wp) { return HIWORD(wp); }
}  // namespace

// ---------------------------------------------------------------- CheckBox

void CheckBox::CreateParamsFor(CreateParams& p) {
  p.ClassName = "BUTTON";
  p.Style |= WS_TABSTOP | BS_AUTOCHECKBOX;
}

void CheckBox::HandleCreated() {
  SendMessageA(hwnd_, BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool CheckBox::Checked() const {
  if (hwnd_) return SendMessageA(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED;
  return checked_;
}

void CheckBox::SetChecked(bool c) {
  if (c == Checked()) return;
  checked_ = c;
  if (hwnd_) SendMessageA(hwnd_, BM_SETCHECK, c ? BST_CHECKED : BST_UNCHECKED, 0);
  DoClick();
}

bool CheckBox::Notify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_COMMAND && Code(wp) == BN_CLICKED) {
    checked_ = Checked();
    DoClick();
    result = 0;
    return true;
  }
  return Control::Notify(msg, wp, lp, result);
}

// ---------------------------------------------------------------- Memo

void Memo::CreateParamsFor(CreateParams& p) {
  Edit::CreateParamsFor(p);
  p.Style &= ~static_cast<DWORD>(ES_AUTOHSCROLL);
  p.Style |= ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL;
  if (vscroll_) p.Style |= WS_VSCROLL;
  if (hscroll_) p.Style |= WS_HSCROLL;
  if (!wordWrap_) p.Style |= ES_AUTOHSCROLL;
}

bool Memo::Notify(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  return Edit::Notify(msg, wp, lp, result);
}

bool Memo::WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_GETDLGCODE) {
    result = CallDefault(msg, wp, lp);
    // A read-only text has nothing to type: Tab, Enter and Esc are the dialog's.
    // In a text that takes input, Ctrl+Tab still moves on.
    const bool ctrlTab = wp == VK_TAB && GetKeyState(VK_CONTROL) < 0;
    if (readOnly_ || ctrlTab)
      result &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
    return true;
  }
  return Edit::WndProc(msg, wp, lp, result);
}

void Memo::AddLine(const std::string& line) {
  if (!hwnd_) {
    caption_ += (caption_.empty() ? "" : "\r\n") + line;
    return;
  }
  int n = GetWindowTextLengthA(hwnd_);
  std::string add = (n > 0 ? "\r\n" : "") + line;
  SendMessageA(hwnd_, EM_SETSEL, static_cast<WPARAM>(n), n);
  SendMessageA(hwnd_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(add.c_str()));
}

std::vector<std::string> Memo::Lines() const {
  std::vector<std::string> lines;
  std::string text = Caption();
  if (text.empty()) return lines;
  size_t start = 0;
  for (;;) {
    size_t at = text.find("\r\n", start);
    lines.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 2;
  }
  return lines;
}

// ---------------------------------------------------------------- Notebook

Notebook::Notebook(int pageCount) {
  for (int i = 0; i < pageCount; ++i) pages_.push_back(std::make_unique<Panel>());
}

void Notebook::CreateParamsFor(CreateParams& p) { p.Style |= WS_CLIPCHILDREN; }

void Notebook::HandleCreated() {
  for (size_t i = 0; i < pages_.size(); ++i) {
    pages_[i]->SetVisible(static_cast<int>(i) == index_);
    pages_[i]->SetAlign(Align::Client);
    pages_[i]->Create(*this, 0, 0, bounds_.Width, bounds_.Height);
  }
}

void Notebook::SetPageIndex(int i) {
  if (i < 0 || i >= PageCount()) return;
  // The page turned away from takes the focus with it: it goes to the page shown.
  const bool hadFocus = HoldsFocus();
  index_ = i;
  pages_[static_cast<size_t>(i)]->SetVisible(true);
  for (size_t k = 0; k < pages_.size(); ++k)
    if (static_cast<int>(k) != i) pages_[k]->SetVisible(false);
  Form* f = ParentForm();
  if (!f) return;
  if (hadFocus)
    f->FocusFirst(pages_[static_cast<size_t>(i)]->Handle());
  else
    f->KeepFocusUsable();
}

}  // namespace ui
