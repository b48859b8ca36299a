// The library's two windows: the message box and the self-closing description box.
#pragma once
#include "look.h"

namespace dlgkit {

extern const char* const kTitles[4];  // "Error", "Information", "Question", "Warning"
extern const char kBadTitleMessage[];
extern const char kTooLongMessage[];
constexpr size_t kMaxDescription = 255;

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
  ui::Label Label1;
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
