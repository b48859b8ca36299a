// The library's two windows: the message box and the self-closing description box.
#pragma once
#include <string>
#include <vector>

#include "look.h"

namespace dlgkit {

extern const char* const kTitles[4];  // "Error", "Information", "Question", "Warning"
extern const char kBadTitleMessage[];
extern const char kTooLongMessage[];
constexpr size_t kMaxDescription = 255;

// The lines a word-wrapping label makes of text in width pixels, with the
// font selected into dc, and one more place to break: after each backslash,
// so that a long path wraps at its folders. A line breaks after its last
// blank or backslash that fits (a blank at the break is not shown); a part
// with neither that is wider than the line is broken between characters.
// Line ends in the text ("\r\n" or "\n") end lines.
std::vector<std::string> WrapText(HDC dc, const std::string& text, int width);

// The message box's text: a word-wrapping label that draws its lines as
// WrapText breaks them. Its text stays the message, whole.
class TMessageLabel : public ui::Label {
 protected:
  bool WndProc(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
};

class TMsgBox : public ui::Form {
 public:
  TMsgBox();
  // Caption of the window and of the strip, the icon and the text, by the title rule.
  void Prepare(const std::string& title, const std::string& message);

  ui::TitleStrip Panel1{""};
  ui::Bevel& Bevel3 = Panel1.Underline;
  ui::FlatButton& if_close = Panel1.CloseButton;
  ui::Shape& if_left = Panel1.LeftEdge;
  ui::Shape& if_right = Panel1.RightEdge;
  ui::Shape& if_bottom = Panel1.BottomEdge;
  ui::Image Logo;
  TMessageLabel Label1;
  ui::Button bt_ok;

 private:
  void Panel1MouseDown();
  void if_closeClick();
  void bt_okClick();
};

class TDescBox : public ui::Form {
 public:
  TDescBox();
  void Prepare(const std::string& title, const std::string& description, uint16_t interval,
               uint16_t left, uint16_t top);

  ui::Shape Shape1;
  ui::Image Image1;
  ui::Label Label1;
  ui::FlatButton if_close;
  ui::Timer Timer1;

 protected:
  void FormShow() override;

 private:
  void if_closeClick();
};

// 10 x 73: alternating white and light grey rows.
HBITMAP MakeStripeBitmap();

}  // namespace dlgkit
