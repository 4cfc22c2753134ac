// The notification bubble as a person sees and taps it: a box above the windows with
// the title, the body's text and its buttons; a tap on a button reaching the sink;
// the windows showing again when it goes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/time.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/text_recorder.h"
#include "platform/gdi/window_surface.h"
#include "platform/shell/shell.h"
#include "platform/shell/shell_state.h"
#include "platform/window/window_api.h"
#include "platform/window/window_testing.h"
#include "platform/testing/test_pictures.h"

namespace {

// Shows bubbles through the public shell calls over a full-screen window and checks the outcome by
// screen pixels, recorded text and taps. The window paints itself in one colour and the bubble has
// another, so a single pixel tells which of them is on top. The window is also the bubbles' sink,
// and its procedure stores the commands it gets in a global list that SetUp clears. Time comes
// from a manual clock, so a duration passes only when a test advances it. Window repaints and
// timers need a FlushWindow before their effect is checked.
constexpr COLORREF kWindowColour = RGB(0, 160, 0);
constexpr COLORREF kBubbleColour = RGB(0xDE, 0xFA, 0xFE);
constexpr CLSID kClass{0xCA777AF7, 0x3CDE, 0x4C16, {0xA7, 0xCD, 0x81, 0xF6, 0x29, 0xAB, 0xA6, 0xB8}};

struct Command {
  WPARAM wparam;
  LPARAM lparam;
};
std::vector<Command> g_commands;

// Only commands and painting are handled here. Painting the whole client area in a known colour is
// what lets the tests see whether the window shows again after a bubble.
LRESULT SinkProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND) {
    g_commands.push_back({wparam, lparam});
    return 0;
  }
  if (message == WM_PAINT) {
    platform::testing::PaintClientIn(window, kWindowColour);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Shared edges count as inside, so a text may touch the border of its box.
bool Inside(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

class BubbleViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed before a bubble or timer exists, so that ticks and timers are measured on the same
    // clock.
    platform::SetClockForTesting(&clock_);
    platform::shell::ResetShellState();
    g_commands.clear();
    WNDCLASSW plain{};
    plain.lpfnWndProc = &SinkProc;
    plain.lpszClassName = u"BubbleTestSink";
    RegisterClassW(&plain);
    // A popup covering the whole screen, so a tap or pixel just outside the box belongs to this
    // window.
    window_ = CreateWindowExW(0, u"BubbleTestSink", u"sink", WS_POPUP | WS_VISIBLE, 0, 0,
                              platform::kScreenWidth, platform::kScreenHeight, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    // Lets the first paint happen now; the tests compare pixels right after SetUp.
    platform::window::FlushWindow(window_);
  }
  void TearDown() override {
    DestroyWindow(window_);
    platform::shell::ResetShellState();
    // A window class can be unregistered only once its windows are destroyed, hence after
    // DestroyWindow.
    UnregisterClassW(u"BubbleTestSink", nullptr);
    // clock_ dies with the fixture, so the layer must let go of the pointer first.
    platform::SetClockForTesting(nullptr);
  }

  LRESULT Show(DWORD id, const std::u16string& html, const std::u16string& title,
               DWORD seconds) {
    SHNOTIFICATIONDATA data{};
    // SHNotificationAdd refuses a structure whose size does not match.
    data.cbStruct = sizeof(data);
    data.dwID = id;
    data.npPriority = SHNP_INFORM;
    data.csDuration = seconds;
    data.grfFlags = SHNF_CRITICAL;
    data.clsid = kClass;
    data.hwndSink = window_;
    // These pointers need to live only until SHNotificationAdd returns, because the shell copies
    // both texts.
    data.pszHTML = html.c_str();
    data.pszTitle = title.c_str();
    return SHNotificationAdd(&data);
  }

  // The records of the texts drawn inside the box, by text.
  static std::optional<platform::TextRecord> Drawn(const platform::TextRecorder& recorder,
                                                   const std::u16string& text) {
    // Returns the first record whose text matches exactly. Body text may be drawn in pieces, so a
    // caller has to name one piece, such as "Incoming " and not the full sentence.
    for (const platform::TextRecord& record : recorder.Records()) {
      if (record.text == text) return record;
    }
    return std::nullopt;
  }

  platform::ManualClock clock_;
  HWND window_ = nullptr;
};

// Holds a centred paragraph, coloured text, line breaks and two buttons. NotificationButtons reads
// it as 13, then 8, and its background is the same colour as kBubbleColour.
const std::u16string kCallBody =
    u"<html><body bgcolor=\"#DEFAFE\"><form method=\"POST\" action=><p><p align=center>"
    u"Incoming Voip call....</p><font color=\"#0000FF\" size=\"5\"><b>0421234567</b></font><br>"
    u"<font color=\"#008040\"><b>Kim</b></font><font color=\"#408080\">&nbsp;&nbsp;&nbsp;Mobile"
    u"</font></p><br><p align=right>"
    u"<input type=button name='cmd:13' value=' Call '>"
    u"<input type=button name='cmd:8' value=' Close '></p></body></html>";

TEST_F(BubbleViewTest, TitleTextAndButtonsShowInABoxAboveTheWindows) {
  EXPECT_EQ(platform::GetScreenPixel(120, 250), kWindowColour);
  // Must exist before Show, since the box is drawn inside the SHNotificationAdd call.
  platform::TextRecorder recorder;
  ASSERT_EQ(Show(4711, kCallBody, u"Softphone", 60), ERROR_SUCCESS);

  const RECT box = platform::shell::BubbleArea();
  ASSERT_LT(box.left, box.right);
  EXPECT_LE(box.bottom, platform::kScreenHeight - platform::shell::kTrayBarHeight);
  EXPECT_GT(box.top, 0);
  // The box: a frame and the body's background colour, the window beside it.
  EXPECT_EQ(platform::GetScreenPixel(box.left, box.top), RGB(0, 0, 0));
  // Two pixels in from the corner lies past the frame, on the background.
  EXPECT_EQ(platform::GetScreenPixel(box.left + 2, box.bottom - 2), kBubbleColour);
  EXPECT_EQ(platform::GetScreenPixel(box.left - 1, box.top + 4), kWindowColour);
  EXPECT_EQ(platform::GetScreenPixel(box.left + 4, box.top - 1), kWindowColour);

  // Title, the body's lines and the captions, each inside the box, in order down.
  const auto title = Drawn(recorder, u"Softphone");
  const auto notice = Drawn(recorder, u"Incoming ");
  const auto number = Drawn(recorder, u"0421234567");
  const auto name = Drawn(recorder, u"Kim");
  const auto kind = Drawn(recorder, u"   Mobile");
  const auto call = Drawn(recorder, u" Call ");
  const auto close = Drawn(recorder, u" Close ");
  for (const auto* record : {&title, &notice, &number, &name, &kind, &call, &close}) {
    // Stops the test on a missing text, so the comparisons after the loop can dereference the
    // records.
    ASSERT_TRUE(record->has_value());
    EXPECT_TRUE(Inside(box, (*record)->box)) << std::string((*record)->text.begin(),
                                                            (*record)->text.end());
  }
  EXPECT_LT(title->box.top, notice->box.top);
  EXPECT_LT(notice->box.top, number->box.top) << "a paragraph starts a line";
  EXPECT_LT(number->box.top, name->box.top) << "<br> breaks the line";
  EXPECT_EQ(name->box.top, kind->box.top);
  EXPECT_EQ(number->colour, RGB(0, 0, 0xFF));
  EXPECT_EQ(name->colour, RGB(0, 0x80, 0x40));
  // The centred paragraph lies right of the left-aligned number.
  EXPECT_GT(notice->box.left, number->box.left);
  // The buttons in a row at the box's bottom, right-aligned, each caption on its face.
  const std::optional<RECT> call_button = platform::shell::BubbleButtonRect(13);
  const std::optional<RECT> close_button = platform::shell::BubbleButtonRect(8);
  ASSERT_TRUE(call_button.has_value());
  ASSERT_TRUE(close_button.has_value());
  EXPECT_EQ(call_button->top, close_button->top);
  // The buttons keep the body's order: 13 stands left of 8.
  EXPECT_LT(call_button->right, close_button->left);
  EXPECT_GT(call_button->top, kind->box.top);
  EXPECT_TRUE(Inside(*call_button, call->box));
  EXPECT_TRUE(Inside(*close_button, close->box));
  // Three pixels in from the corner is past the button's edge and away from its centred caption.
  EXPECT_EQ(platform::GetScreenPixel(close_button->left + 3, close_button->top + 3),
            GetSysColor(COLOR_BTNFACE));

  // The window paints its whole area again: the box stays above it.
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  platform::window::FlushWindow(window_);
  EXPECT_EQ(platform::GetScreenPixel(box.left + 2, box.bottom - 2), kBubbleColour);
}

TEST_F(BubbleViewTest, TapOnAButtonPostsItsCommandWithTheBubblesIdAndDismissesIt) {
  ASSERT_EQ(Show(4711, kCallBody, u"Softphone", 60), ERROR_SUCCESS);
  const RECT box = platform::shell::BubbleArea();
  // Elsewhere in the box the tap is the bubble's and reaches nobody; outside it
  // reaches the window under it.
  EXPECT_EQ(platform::window::Tap(POINT{box.left + 3, box.top + 3}), nullptr);
  EXPECT_TRUE(g_commands.empty());
  // Three pixels above the box is already the window's.
  EXPECT_EQ(platform::window::Tap(POINT{box.left + 3, box.top - 3}), window_);

  const std::optional<RECT> close_button = platform::shell::BubbleButtonRect(8);
  ASSERT_TRUE(close_button.has_value());
  // Tap reports the window reached, here the sink, although the point lies on the bubble.
  EXPECT_EQ(platform::window::Tap(Centre(*close_button)), window_);
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_EQ(g_commands[0].wparam, 8u);
  EXPECT_EQ(g_commands[0].lparam, 4711);

  // Closed, the bubble gives its place back to the window under it, for the eye
  // and for taps.
  platform::window::FlushWindow(window_);
  EXPECT_FALSE(platform::shell::FindNotification(kClass, 4711).has_value());
  EXPECT_EQ(platform::GetScreenPixel(close_button->left + 3, close_button->top + 3), kWindowColour);
  EXPECT_EQ(platform::GetScreenPixel(box.left + 2, box.bottom - 2), kWindowColour);
  // The same point now belongs to the window, and the count staying at 1 shows that the old button
  // no longer answers.
  EXPECT_EQ(platform::window::Tap(Centre(*close_button)), window_);
  EXPECT_EQ(g_commands.size(), 1u);
}

// With no window under it, a removed bubble leaves the shell's desktop.
TEST_F(BubbleViewTest, ABubbleRemovedOverNoWindowLeavesTheDesktop) {
  // Hidden and flushed first, so that the desktop is what lies under the bubble.
  ShowWindow(window_, SW_HIDE);
  platform::window::FlushWindow(window_);
  ASSERT_EQ(Show(4711, kCallBody, u"Softphone", 60), ERROR_SUCCESS);
  const RECT box = platform::shell::BubbleArea();
  ASSERT_EQ(platform::GetScreenPixel(box.left + 2, box.bottom - 2), kBubbleColour);
  ASSERT_EQ(SHNotificationRemove(&kClass, 4711), ERROR_SUCCESS);
  // Background, frame corner and centre are all checked with no flush between, so the removal
  // itself must restore the whole box before it returns.
  for (const POINT p : {POINT{box.left + 2, box.bottom - 2}, POINT{box.left, box.top}, Centre(box)}) {
    EXPECT_EQ(platform::GetScreenPixel(p.x, p.y), platform::kDesktopColour) << p.x << "," << p.y;
  }
}

TEST_F(BubbleViewTest, WindowShowsAgainWhenTheBubbleIsRemovedOrItsTimeEnds) {
  // This body names no background colour, so the box is expected to be white.
  const std::u16string body =
      u"<html><body><p align=center><b>Low</b> text<br><input type=button name='cmd:16' "
      u"value=' OK '></p></body></html>";
  ASSERT_EQ(Show(4713, body, u"WLAN", 10), ERROR_SUCCESS);
  const RECT box = platform::shell::BubbleArea();
  ASSERT_LT(box.top, box.bottom);
  EXPECT_EQ(platform::GetScreenPixel(box.left + 2, box.bottom - 2), RGB(255, 255, 255));

  ASSERT_EQ(SHNotificationRemove(&kClass, 4713), ERROR_SUCCESS);
  // Here a window has to repaint the uncovered place, which takes a flush.
  platform::window::FlushWindow(window_);
  // Right not beyond left means an empty rectangle: no bubble is shown.
  EXPECT_TRUE(platform::shell::BubbleArea().right <= platform::shell::BubbleArea().left);
  EXPECT_EQ(platform::GetScreenPixel(box.left + 2, box.bottom - 2), kWindowColour);
  EXPECT_EQ(platform::GetScreenPixel(box.left, box.top), kWindowColour);
  EXPECT_EQ(platform::window::Tap(Centre(box)), window_);

  // Shown again, it goes by itself when its ten seconds have passed.
  ASSERT_EQ(Show(4713, body, u"WLAN", 10), ERROR_SUCCESS);
  EXPECT_EQ(platform::GetScreenPixel(box.left + 2, box.bottom - 2), RGB(255, 255, 255));
  // 9000 ms is less than 10 * 1000, so the bubble has to survive the flush.
  clock_.Advance(9000);
  platform::window::FlushWindow(window_);
  EXPECT_TRUE(platform::shell::FindNotification(kClass, 4713).has_value());
  // Now exactly 10000 ms have passed, and the limit is inclusive, so the timer's callback removes
  // the bubble during the flush.
  clock_.Advance(1000);
  platform::window::FlushWindow(window_);
  EXPECT_FALSE(platform::shell::FindNotification(kClass, 4713).has_value());
  // The flush before ran the timer; this one lets the window repaint what the removal uncovered.
  platform::window::FlushWindow(window_);
  EXPECT_EQ(platform::GetScreenPixel(box.left + 2, box.bottom - 2), kWindowColour);
}

}  // namespace
