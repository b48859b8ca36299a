// Helpers for driving the cleaner from outside its process.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "support/gui.h"

namespace e2e {

inline bool SameText(const std::string& a, const std::string& b) {
  return _stricmp(a.c_str(), b.c_str()) == 0;
}

// A visible child of this class (and text, when given).
inline HWND ChildOfClass(HWND top, const std::string& cls, const std::string& text = "") {
  for (const auto& c : testsupport::ChildWindows(top))
    if (SameText(c.className, cls) && IsWindowVisible(c.hwnd) && (text.empty() || c.text == text))
      return c.hwnd;
  return nullptr;
}

// A child of this class and text, shown or not (a control of a page not yet shown).
inline HWND Control(HWND top, const std::string& cls, const std::string& text) {
  for (const auto& c : testsupport::ChildWindows(top))
    if (SameText(c.className, cls) && c.text == text) return c.hwnd;
  return nullptr;
}

inline std::vector<std::string> ListRows(HWND list) {
  std::vector<std::string> rows;
  const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    // The wide form: Wine hands the narrow one across processes cut after one character.
    wchar_t wide[MAX_PATH * 2] = L"";
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(wide));
    char buf[MAX_PATH * 2] = "";
    WideCharToMultiByte(CP_ACP, 0, wide, -1, buf, sizeof buf, nullptr, nullptr);
    rows.push_back(buf);
  }
  return rows;
}

inline int RowIndex(HWND list, const std::string& text) {
  const auto rows = ListRows(list);
  for (size_t i = 0; i < rows.size(); ++i)
    if (SameText(rows[i], text)) return static_cast<int>(i);
  return -1;
}

// Opens the folder list's row as a user does: select it, press Enter.
inline void OpenRow(HWND list, int row) {
  SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
  PostMessageA(list, WM_KEYDOWN, VK_RETURN, 0);
  PostMessageA(list, WM_CHAR, '\r', 0);
  PostMessageA(list, WM_KEYUP, VK_RETURN, 0);
}

}  // namespace e2e
