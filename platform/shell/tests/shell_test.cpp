// The shell's tray icon, bubbles, input panel, input method and language: state kept
// as programs set it, and taps that come back as posted messages.
#include "platform/shell/shell.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/errors.h"
#include "platform/base/modules.h"
#include "platform/shell/locale.h"
#include "platform/shell/shell_state.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/window_api.h"

namespace {

using platform::shell::NotificationButtons;

// Calls the shell functions as a program would, then reads the result back through the
// platform::shell query functions. Icons are found by window and id, bubbles by class and id, and
// much of the checking is about keeping those keys apart. The tests share one shell state, so the
// fixture resets it before and after each of its tests. Simulated taps and button presses post to
// the fixture's window, and TakePosted fetches the message from there. The parser for button names
// needs no state and is tested without the fixture.
constexpr UINT kTrayMessage = WM_APP + 1;
constexpr CLSID kClass = {0xCA777AF7, 0x3CDE, 0x4C16, {0xA7, 0xCD, 0x81, 0xF6, 0x29, 0xAB, 0xA6, 0xB8}};
// Differs from kClass in the last byte only, so a comparison that stops short of the full value
// would mix up the two.
constexpr CLSID kOtherClass = {0xCA777AF7, 0x3CDE, 0x4C16, {0xA7, 0xCD, 0x81, 0xF6, 0x29, 0xAB, 0xA6, 0xB9}};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::shell::ResetShellState();
    window_ = CreateWindowW(u"STATIC", u"sink", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    // gtest runs TearDown even when an assertion in SetUp failed, so window_ can still be null
    // here.
    DestroyWindow(window_);
    platform::shell::ResetShellState();
  }

  // The next message posted to the window, if any.
  bool TakePosted(MSG* message) {
    // PeekMessageW does not wait, so false means nothing is queued for the window. PM_REMOVE takes
    // the message off the queue, and the next call sees the one after it.
    return PeekMessageW(message, window_, 0, 0, PM_REMOVE) != FALSE;
  }

  NOTIFYICONDATA Icon(UINT id, UINT flags, const char16_t* tip) {
    NOTIFYICONDATA data{};
    data.cbSize = sizeof(data);
    data.hWnd = window_;
    data.uID = id;
    data.uFlags = flags;
    // Set whatever the flags say, so a test can pass a value without its flag and show that it is
    // ignored.
    data.uCallbackMessage = kTrayMessage;
    data.hIcon = reinterpret_cast<HICON>(static_cast<uintptr_t>(0x77));
    std::u16string text = tip;
    // At most 63 characters are copied into the zeroed structure, which leaves a zero behind the
    // text to end it.
    text.resize(std::min<size_t>(text.size(), 63));
    std::copy(text.begin(), text.end(), data.szTip);
    return data;
  }

  // The texts are only pointed to, so html and title must live until the call that takes the
  // structure. Tests rely on the 10 second duration as the value an update must not disturb.
  SHNOTIFICATIONDATA Bubble(DWORD id, const char16_t* html, const char16_t* title) {
    SHNOTIFICATIONDATA data{};
    data.cbStruct = sizeof(data);
    data.dwID = id;
    data.npPriority = SHNP_INFORM;
    data.csDuration = 10;
    data.grfFlags = SHNF_CRITICAL;
    data.clsid = kClass;
    data.hwndSink = window_;
    data.pszHTML = html;
    data.pszTitle = title;
    return data;
  }

  platform::testing::TempDeviceRoot root_;
  HWND window_ = nullptr;
};

TEST_F(ShellTest, TrayIconAddModifyDeleteAndTap) {
  NOTIFYICONDATA add = Icon(1129, NIF_MESSAGE | NIF_ICON | NIF_TIP, u"QX Softphone");
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &add));
  // An icon with the same window and id is refused, not replaced; bubbles behave the other way
  // round.
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &add));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

  std::optional<platform::shell::TrayIconState> icon = platform::shell::FindTrayIcon(window_, 1129);
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->tip, u"QX Softphone");
  EXPECT_EQ(icon->callback_message, kTrayMessage);

  // Modify takes only the fields its flags name.
  NOTIFYICONDATA tip_only = Icon(1129, NIF_TIP, u"other tip");
  // The structure now carries 0 while its flags name only the tip, so finding kTrayMessage
  // afterwards proves that the field was skipped.
  tip_only.uCallbackMessage = 0;
  ASSERT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &tip_only));
  icon = platform::shell::FindTrayIcon(window_, 1129);
  EXPECT_EQ(icon->tip, u"other tip");
  EXPECT_EQ(icon->callback_message, kTrayMessage);

  // The tap comes back as the icon's own callback message, with the icon id 1129 in wParam and the
  // mouse message in lParam.
  ASSERT_TRUE(platform::shell::TapTrayIcon(window_, 1129, WM_LBUTTONDOWN));
  MSG message{};
  ASSERT_TRUE(TakePosted(&message));
  EXPECT_EQ(message.message, kTrayMessage);
  EXPECT_EQ(message.wParam, 1129u);
  EXPECT_EQ(message.lParam, static_cast<LPARAM>(WM_LBUTTONDOWN));
  EXPECT_FALSE(platform::shell::TapTrayIcon(window_, 1130, WM_LBUTTONDOWN));

  // Window and id are enough to delete, so no flags are set.
  NOTIFYICONDATA remove = Icon(1129, 0, u"");
  EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &remove));
  EXPECT_TRUE(platform::shell::TrayIcons().empty());
  EXPECT_FALSE(Shell_NotifyIcon(NIM_DELETE, &remove));
  EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
  // Modifying never creates: with the icon gone, it fails just as a second delete does.
  EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, &remove));
  EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
}

TEST_F(ShellTest, TrayIconRefusesBadRequests) {
  NOTIFYICONDATA data = Icon(1, NIF_TIP, u"x");
  // The structure is good here, so only the unknown request can cause the refusal.
  EXPECT_FALSE(Shell_NotifyIcon(7, &data));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  data.cbSize = 8;
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &data));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, nullptr));
  // A tip without a terminator is cut to 63 characters, never read past.
  NOTIFYICONDATA full = Icon(2, NIF_TIP, u"");
  // Fills the last place too, where the terminator would be.
  std::fill(std::begin(full.szTip), std::end(full.szTip), u'a');
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &full));
  EXPECT_EQ(platform::shell::FindTrayIcon(window_, 2)->tip, std::u16string(63, u'a'));
}

TEST_F(ShellTest, BubblesAreKeptByClassAndIdAndReplacedOnAddAgain) {
  SHNOTIFICATIONDATA call = Bubble(4711, u"<html><body>call <input type=button name='cmd:13' value=' Call '>"
                                         u"<input type=button name='cmd:8' value=' Close '></body></html>",
                                   u"Incoming");
  call.csDuration = 60;
  // The notification functions return the error code itself, so success is ERROR_SUCCESS and
  // GetLastError is not asked.
  ASSERT_EQ(SHNotificationAdd(&call), static_cast<LRESULT>(ERROR_SUCCESS));
  SHNOTIFICATIONDATA battery = Bubble(4712, u"<html>low</html>", u"Battery");
  ASSERT_EQ(SHNotificationAdd(&battery), static_cast<LRESULT>(ERROR_SUCCESS));
  SHNOTIFICATIONDATA other = Bubble(4711, u"other program", u"Other");
  // Reuses id 4711 under another class. With 4711 and 4712 under kClass that makes three separate
  // bubbles.
  other.clsid = kOtherClass;
  ASSERT_EQ(SHNotificationAdd(&other), static_cast<LRESULT>(ERROR_SUCCESS));
  EXPECT_EQ(platform::shell::Notifications().size(), 3u);

  std::optional<platform::shell::NotificationState> shown =
      platform::shell::FindNotification(kClass, 4711);
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->duration_seconds, 60u);
  EXPECT_EQ(shown->flags, SHNF_CRITICAL);
  EXPECT_EQ(shown->title, u"Incoming");

  // The same class and id again replaces the bubble.
  SHNOTIFICATIONDATA again = Bubble(4712, u"<html>lower</html>", u"Battery");
  ASSERT_EQ(SHNotificationAdd(&again), static_cast<LRESULT>(ERROR_SUCCESS));
  EXPECT_EQ(platform::shell::Notifications().size(), 3u);
  EXPECT_EQ(platform::shell::FindNotification(kClass, 4712)->html, u"<html>lower</html>");

  // Update takes the masked fields only.
  SHNOTIFICATIONDATA update = Bubble(4712, u"<html>new body</html>", u"new title");
  // The structure brings a new title and 99 seconds as well, but the mask names only the HTML, so
  // "Battery" and 10 must survive.
  update.csDuration = 99;
  ASSERT_EQ(SHNotificationUpdate(SHNUM_HTML, &update), static_cast<LRESULT>(ERROR_SUCCESS));
  shown = platform::shell::FindNotification(kClass, 4712);
  EXPECT_EQ(shown->html, u"<html>new body</html>");
  EXPECT_EQ(shown->title, u"Battery");
  EXPECT_EQ(shown->duration_seconds, 10u);
  SHNOTIFICATIONDATA missing = Bubble(4713, u"", u"");
  EXPECT_EQ(SHNotificationUpdate(SHNUM_HTML, &missing), static_cast<LRESULT>(ERROR_NOT_FOUND));

  EXPECT_EQ(SHNotificationRemove(&kClass, 4712), static_cast<LRESULT>(ERROR_SUCCESS));
  EXPECT_EQ(SHNotificationRemove(&kClass, 4712), static_cast<LRESULT>(ERROR_NOT_FOUND));
  EXPECT_EQ(SHNotificationRemove(&kClass, 4713), static_cast<LRESULT>(ERROR_NOT_FOUND));
  // Bubble 4711 exists under kClass, yet the id without a class is not enough to name it.
  EXPECT_EQ(SHNotificationRemove(nullptr, 4711), static_cast<LRESULT>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(platform::shell::FindNotification(kOtherClass, 4711).has_value());

  SHNOTIFICATIONDATA wrong = Bubble(1, u"", u"");
  wrong.cbStruct = 56;
  EXPECT_EQ(SHNotificationAdd(&wrong), static_cast<LRESULT>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(SHNotificationAdd(nullptr), static_cast<LRESULT>(ERROR_INVALID_PARAMETER));
}

TEST_F(ShellTest, PressingABubbleButtonSendsItsCommandWithTheBubbleId) {
  SHNOTIFICATIONDATA call = Bubble(4711, u"<input type=button name='cmd:13' value=' Call '>"
                                         u"<input type=button name='cmd:8' value=' Close '>",
                                   u"Incoming");
  ASSERT_EQ(SHNotificationAdd(&call), static_cast<LRESULT>(ERROR_SUCCESS));
  // The 13 comes from the button name 'cmd:13'. It arrives as wParam of WM_COMMAND, and lParam
  // carries the bubble id 4711, so one window can tell its bubbles apart.
  ASSERT_TRUE(platform::shell::PressNotificationButton(kClass, 4711, 13));
  MSG message{};
  ASSERT_TRUE(TakePosted(&message));
  EXPECT_EQ(message.message, WM_COMMAND);
  EXPECT_EQ(message.wParam, 13u);
  EXPECT_EQ(message.lParam, 4711);
  // A pressed button dismisses its bubble: nothing is left to press.
  EXPECT_FALSE(platform::shell::FindNotification(kClass, 4711).has_value());
  EXPECT_FALSE(platform::shell::PressNotificationButton(kClass, 4711, 8));
  // Put back so that the next two presses fail for their own reasons: the bubble has no command
  // 14, and there is no bubble 4712. A failed press neither dismisses the bubble nor posts
  // anything.
  ASSERT_EQ(SHNotificationAdd(&call), static_cast<LRESULT>(ERROR_SUCCESS));
  EXPECT_FALSE(platform::shell::PressNotificationButton(kClass, 4711, 14));
  EXPECT_FALSE(platform::shell::PressNotificationButton(kClass, 4712, 8));
  EXPECT_TRUE(platform::shell::FindNotification(kClass, 4711).has_value());
  EXPECT_FALSE(TakePosted(&message));
}

TEST(NotificationButtonsTest, ReadsTheCommandNamesOfAnyQuoting) {
  struct Row {
    std::u16string html;
    std::vector<int> commands;
  };
  // Commands come out in the order of the text, so 'cmd:14' before 'cmd:8' gives {14, 8}. A name
  // without the cmd prefix, one without digits, and a plain "name=" in the text give nothing. A
  // missing closing quote still yields 12, and a number too long for an int comes out as
  // 999999999.
  const Row rows[] = {
      {u"<input type=button name='cmd:14' value=' Exit '><input name='cmd:8'>", {14, 8}},
      {u"<input name=\"cmd:16\"><input name=cmd:2>", {16, 2}},
      {u"<input name='other'><input name='cmd:'><p>name=</p>", {}},
      {u"name='cmd:12", {12}},
      {u"name='cmd:99999999999999'", {999999999}},
      {u"", {}},
  };
  for (const Row& row : rows) EXPECT_EQ(NotificationButtons(row.html), row.commands);
}

TEST_F(ShellTest, InputPanelThroughTheShellLibraryOrdinal) {
  HMODULE library = LoadLibrary(u"aygshell.dll");
  ASSERT_NE(library, nullptr);
  using SipPreference = BOOL (*)(HWND, SIPSTATE);
  // GetProcAddress reads a small integer in place of the name pointer as an ordinal, so 21 is cast
  // to a pointer and not passed as text.
  auto preference = reinterpret_cast<SipPreference>(
      GetProcAddress(library, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(21))));
  ASSERT_NE(preference, nullptr);

  EXPECT_TRUE(preference(window_, SIP_UP));
  EXPECT_TRUE(platform::shell::InputPanel().up);
  EXPECT_EQ(platform::shell::InputPanel().last_window, window_);
  // Leaves the panel as it was but still counts as a call, which is why the total below is 3.
  EXPECT_TRUE(preference(window_, SIP_UNCHANGED));
  EXPECT_TRUE(platform::shell::InputPanel().up);
  EXPECT_TRUE(preference(window_, SIP_FORCEDOWN));
  EXPECT_FALSE(platform::shell::InputPanel().up);
  EXPECT_EQ(platform::shell::InputPanel().last_state, SIP_FORCEDOWN);
  EXPECT_EQ(platform::shell::InputPanel().calls, 3);

  EXPECT_FALSE(preference(nullptr, SIP_UP));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(preference(window_, static_cast<SIPSTATE>(9)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The refused SIP_UP with a null window must not have raised the panel.
  EXPECT_FALSE(platform::shell::InputPanel().up);
  FreeLibrary(library);
}

TEST_F(ShellTest, InputMethodKeepsOneConversionState) {
  HIMC context = ImmGetContext(window_);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(platform::shell::InputMethod().open_contexts, 1);
  // The system sets the mode with a null context; the window's context sees it.
  EXPECT_TRUE(ImmSetConversionStatus(nullptr, 0x00040400, 0));
  DWORD conversion = 0;
  // Starts at 7 so that the 0 read below proves the call wrote it.
  DWORD sentence = 7;
  EXPECT_TRUE(ImmGetConversionStatus(context, &conversion, &sentence));
  EXPECT_EQ(conversion, 0x00040400u);
  EXPECT_EQ(sentence, 0u);
  // Pairs with the ImmGetContext above and brings the count of open contexts back to 0.
  EXPECT_TRUE(ImmReleaseContext(window_, context));
  EXPECT_EQ(platform::shell::InputMethod().open_contexts, 0);
  EXPECT_EQ(platform::shell::InputMethod().set_calls, 1);
  EXPECT_EQ(ImmGetContext(nullptr), nullptr);
}

TEST_F(ShellTest, LanguageIsKoreanUntilTheDeviceSaysOtherwise) {
  EXPECT_EQ(GetSystemDefaultLangID(), kLangKorean);
  // One device setting feeds both the system and the user language, so a single change shows in
  // both.
  ASSERT_TRUE(platform::SetDeviceLanguage(kLangEnglishUs));
  EXPECT_EQ(GetSystemDefaultLangID(), kLangEnglishUs);
  EXPECT_EQ(GetUserDefaultLangID(), kLangEnglishUs);
}

}  // namespace
