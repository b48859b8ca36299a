// The drop-shadow rule of the cleaner's hint window.
#include <gtest/gtest.h>

#include "Shadows.h"
#include "controls.h"

namespace {

// The table straddles the NT 5.1 boundary. Comparing major and minor separately would fail it:
// 4.90 has the larger minor but must say no, 10.0 has the smaller minor but must say yes. The last
// row shows that the platform counts too, since 6.1 on the non-NT platform gets no shadow.
TEST(Shadows, DropShadowFromNt51On) {
  struct Case {
    DWORD platform, major, minor;
    bool shadow;
  };
  const Case cases[] = {
      {VER_PLATFORM_WIN32_NT, 5, 0, false},       {VER_PLATFORM_WIN32_NT, 5, 1, true},
      {VER_PLATFORM_WIN32_NT, 5, 2, true},        {VER_PLATFORM_WIN32_NT, 6, 0, true},
      {VER_PLATFORM_WIN32_NT, 4, 90, false},      {VER_PLATFORM_WIN32_NT, 10, 0, true},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 90, false}, {VER_PLATFORM_WIN32_WINDOWS, 6, 1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WantsDropShadow(c.platform, c.major, c.minor), c.shadow)
        << c.platform << " " << c.major << "." << c.minor;
}

class HintForm : public ui::Form {
 public:
  HintForm() {
    button.SetHint("Close");
    button.Create(*this, 0, 0, 16, 16);
  }
  ui::FlatButton button;
};

TEST(Shadows, FormsBuildTheirTooltipsFromTheShadowedClass) {
  // Runs before the form is made, so that the form builds its hint window from the installed
  // class.
  InstallShadowedHints();
  HintForm form;
  ui::HintWindow* hints = form.Hints();
  ASSERT_NE(hints, nullptr);
  ASSERT_NE(hints->Handle(), nullptr);
  EXPECT_NE(dynamic_cast<TShadowedHintWindow*>(hints), nullptr);
  // Wine reports an NT version of 5.1 or later.
  EXPECT_TRUE(hints->ClassStyle() & CS_DROPSHADOW);
  // The one tool is the form's button, registered through its hint.
  EXPECT_EQ(SendMessageA(hints->Handle(), TTM_GETTOOLCOUNT, 0, 0), 1);
}

}  // namespace
