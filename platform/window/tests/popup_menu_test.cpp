// The pop-up menu a person uses when no script chooses: taps, keys, dismissals,
// placement at the screen's edges, sub-menus, quit messages, the picture on the
// screen, and the command bar that opens it from inside a modal dialog.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/menu_painter.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/text_recorder.h"
#include "platform/testing/png_reader.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/framework.h"
#include "platform/window/menu.h"
#include "platform/window/tests/test_support.h"
#include "platform/window/window_testing.h"

namespace platform::window {
namespace {

using test::CreateTestWindow;
using test::kDefault;

constexpr UINT kMessages = 101;
constexpr UINT kCallLog = 102;
constexpr UINT kVolume = 103;   // grayed
constexpr UINT kVibrate = 104;  // checked
constexpr UINT kDuring = WM_APP + 5;

// The window of the open menu (the deepest level when several are open).
HWND OpenMenuWindow() { return FindWindowW(u"#32768", nullptr); }

RECT RectOf(HWND hwnd) {
  RECT r{0, 0, 0, 0};
  GetWindowRect(hwnd, &r);
  return r;
}

// The rows of a menu as the pop-up lays them out.
std::vector<MenuItemLook> Rows(HMENU menu) {
  std::vector<MenuItemLook> rows;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    WCHAR text[64] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
    rows.push_back({text, GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION), {}});
  }
  LayoutPopupMenu(&rows);
  return rows;
}

// The screen point in the middle of row `row` of the open menu window `hwnd`.
POINT RowPoint(HWND hwnd, HMENU menu, int row) {
  const RECT window = RectOf(hwnd);
  const RECT r = Rows(menu)[static_cast<size_t>(row)].rect;
  return POINT{window.left + (r.left + r.right) / 2, window.top + (r.top + r.bottom) / 2};
}

class PopupMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearScreen(RGB(0, 0, 0));
    owner_ = CreateTestWindow(u"owner", [this](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
      switch (message) {
        case WM_INITMENUPOPUP:
          events_.push_back(message);
          inits_.push_back(reinterpret_cast<HMENU>(wparam));
          if (reinterpret_cast<HMENU>(wparam) == menu_) PostMessageW(hwnd, kDuring, 0, 0);
          return 0;
        case kDuring: {
          auto during = std::move(during_);
          during_ = nullptr;
          if (during) during();
          return 0;
        }
        case WM_COMMAND:
          events_.push_back(message);
          commands_.push_back(LOWORD(wparam));
          return 0;
        case WM_PAINT:
          ++paints_;
          return kDefault;
        default:
          (void)lparam;
          return kDefault;
      }
    });
    ASSERT_NE(owner_, nullptr);
    menu_ = CreatePopupMenu();
    AppendMenuW(menu_, MF_STRING, kMessages, u"메시지 함");
    AppendMenuW(menu_, MF_STRING, kCallLog, u"통화 이력");
    AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu_, MF_STRING | MF_GRAYED, kVolume, u"볼륨...");
    AppendMenuW(menu_, MF_STRING | MF_CHECKED, kVibrate, u"진동 설정");
  }
  void TearDown() override {
    if (IsMenu(menu_)) DestroyMenu(menu_);
    if (IsWindow(owner_)) DestroyWindow(owner_);
  }

  // Tracks the menu at (x, y); `during` runs on this thread while it is open.
  BOOL Track(UINT flags, int x, int y, std::function<void()> during) {
    during_ = std::move(during);
    const BOOL result = TrackPopupMenu(menu_, flags, x, y, 0, owner_, nullptr);
    Flush(0);  // the posted command, if any
    return result;
  }

  POINT Row(int row) const { return RowPoint(OpenMenuWindow(), menu_, row); }

  testing::TempDeviceRoot root_;
  HWND owner_ = nullptr;
  HMENU menu_ = nullptr;
  std::function<void()> during_;
  std::vector<UINT> events_;
  std::vector<HMENU> inits_;
  std::vector<UINT> commands_;
  int paints_ = 0;
  RECT top_rect_{0, 0, 0, 0};
  std::thread sender_;
};

TEST_F(PopupMenuTest, TapOnAnItemPostsItsCommandAfterInitMenuPopup) {
  HWND seen = nullptr;
  const BOOL result = Track(TPM_LEFTALIGN, 20, 30, [&] {
    seen = OpenMenuWindow();
    EXPECT_EQ(GetWindowThreadProcessId(seen, nullptr), GetWindowThreadProcessId(owner_, nullptr));
    EXPECT_EQ(Tap(Row(1)), seen);
  });
  EXPECT_EQ(result, TRUE);
  ASSERT_NE(seen, nullptr);
  EXPECT_FALSE(IsWindow(seen));  // gone once chosen
  ASSERT_EQ(inits_.size(), 1u);
  EXPECT_EQ(inits_[0], menu_);
  EXPECT_EQ(events_, (std::vector<UINT>{WM_INITMENUPOPUP, WM_COMMAND}));
  EXPECT_EQ(commands_, std::vector<UINT>{kCallLog});
  EXPECT_EQ(WindowFromPoint(POINT{200, 300}), owner_);  // taps go where they land again
}

TEST_F(PopupMenuTest, ReturnCommandAndNoNotifyFlags) {
  struct Case {
    UINT flags;
    BOOL result;
    bool posted;
  };
  const Case cases[] = {
      {TPM_RETURNCMD, static_cast<BOOL>(kMessages), false},
      {TPM_NONOTIFY, TRUE, false},
      {TPM_RETURNCMD | TPM_NONOTIFY, static_cast<BOOL>(kMessages), false},
      {0, TRUE, true},
  };
  for (const Case& c : cases) {
    commands_.clear();
    EXPECT_EQ(Track(c.flags, 10, 10, [&] { Tap(Row(0)); }), c.result) << c.flags;
    EXPECT_EQ(!commands_.empty(), c.posted) << c.flags;
  }
}

TEST_F(PopupMenuTest, DismissalsAndGrayedItemsGiveNothing) {
  struct Case {
    const char* name;
    std::function<void()> during;
  };
  const Case cases[] = {
      {"tap outside", [] { Tap(POINT{200, 300}); }},
      {"escape", [] { TapKey(VK_ESCAPE); }},
      {"cancel mode sent to the menu", [] { SendMessageW(OpenMenuWindow(), WM_CANCELMODE, 0, 0); }},
      {"cancel mode sent from another thread while the loop waits",
       [this] { sender_ = std::thread([menu = OpenMenuWindow()] { SendMessageW(menu, WM_CANCELMODE, 0, 0); }); }},
      {"cancel mode posted to the owner", [this] { PostMessageW(owner_, WM_CANCELMODE, 0, 0); }},
      {"tap on the grayed item, then outside",
       [this] {
         Tap(Row(3));
         EXPECT_NE(OpenMenuWindow(), nullptr);  // still open
         Tap(POINT{239, 0});
       }},
      {"tap on the separator, then escape",
       [this] {
         Tap(Row(2));
         EXPECT_NE(OpenMenuWindow(), nullptr);
         TapKey(VK_ESCAPE);
       }},
      {"enter on the grayed item, then escape",
       [] {
         for (int i = 0; i < 3; ++i) TapKey(VK_DOWN);  // the separator is skipped
         TapKey(VK_RETURN);
         EXPECT_NE(OpenMenuWindow(), nullptr);
         TapKey(VK_ESCAPE);
       }},
  };
  for (const Case& c : cases) {
    commands_.clear();
    EXPECT_EQ(Track(TPM_RETURNCMD, 20, 30, c.during), 0) << c.name;
    if (sender_.joinable()) sender_.join();
    EXPECT_EQ(Track(0, 20, 30, c.during), FALSE) << c.name;
    if (sender_.joinable()) sender_.join();
    EXPECT_TRUE(commands_.empty()) << c.name;
    EXPECT_EQ(OpenMenuWindow(), nullptr) << c.name;
  }
}

TEST_F(PopupMenuTest, UpAndDownMoveTheHighlightAndEnterChooses) {
  struct Case {
    std::vector<UINT> keys;
    UINT chosen;
  };
  const Case cases[] = {
      {{VK_DOWN}, kMessages},
      {{VK_DOWN, VK_DOWN}, kCallLog},
      {{VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN}, kVibrate},  // past the separator and the grayed row
      {{VK_UP}, kVibrate},                               // from nothing lit: the last row
      {{VK_DOWN, VK_UP}, kVibrate},                      // wraps around
      {{VK_UP, VK_DOWN}, kMessages},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Track(TPM_RETURNCMD, 0, 0,
                    [&] {
                      for (UINT key : c.keys) TapKey(key);
                      TapKey(VK_RETURN);
                    }),
              static_cast<BOOL>(c.chosen))
        << c.keys.size();
  }
}

TEST_F(PopupMenuTest, KeysQueuedBeforeTheMenuOpensAreTheMenus) {
  // Keys pressed before the call go to the focus window's queue; the menu takes them.
  SetFocus(owner_);
  keybd_event(VK_DOWN, 0, 0, 0);
  keybd_event(VK_DOWN, 0, KEYEVENTF_KEYUP, 0);
  keybd_event(VK_RETURN, 0, 0, 0);
  keybd_event(VK_RETURN, 0, KEYEVENTF_KEYUP, 0);
  EXPECT_EQ(TrackPopupMenu(menu_, TPM_RETURNCMD, 5, 5, 0, owner_, nullptr), static_cast<BOOL>(kMessages));
}

TEST_F(PopupMenuTest, PlacementFollowsTheAlignmentAndStaysOnTheScreen) {
  SIZE size{0, 0};
  Track(0, 0, 0, [&] {
    const RECT r = RectOf(OpenMenuWindow());
    size = SIZE{r.right - r.left, r.bottom - r.top};
    TapKey(VK_ESCAPE);
  });
  ASSERT_GT(size.cx, 40);
  ASSERT_GT(size.cy, 60);
  const int w = size.cx;
  const int h = size.cy;
  struct Case {
    UINT flags;
    int x;
    int y;
    POINT top_left;
  };
  const Case cases[] = {
      {TPM_LEFTALIGN | TPM_TOPALIGN, 30, 40, {30, 40}},
      {TPM_RIGHTALIGN | TPM_TOPALIGN, 200, 40, {200 - w, 40}},
      {TPM_CENTERALIGN | TPM_VCENTERALIGN, 120, 160, {120 - w / 2, 160 - h / 2}},
      {TPM_LEFTALIGN | TPM_BOTTOMALIGN, 0, 294, {0, 294 - h}},  // above a command bar
      // Kept inside the screen at every edge.
      {TPM_LEFTALIGN | TPM_TOPALIGN, 230, 310, {kScreenWidth - w, kScreenHeight - h}},
      {TPM_RIGHTALIGN | TPM_BOTTOMALIGN, 5, 5, {0, 0}},
      {TPM_CENTERALIGN | TPM_TOPALIGN, 239, -50, {kScreenWidth - w, 0}},
  };
  for (const Case& c : cases) {
    RECT placed{};
    Track(c.flags, c.x, c.y, [&] {
      placed = RectOf(OpenMenuWindow());
      TapKey(VK_ESCAPE);
    });
    EXPECT_EQ(placed.left, c.top_left.x) << c.flags << " " << c.x << "," << c.y;
    EXPECT_EQ(placed.top, c.top_left.y) << c.flags << " " << c.x << "," << c.y;
    EXPECT_EQ(placed.right - placed.left, w);
    EXPECT_EQ(placed.bottom - placed.top, h);
  }
}

TEST_F(PopupMenuTest, SubMenusOpenAsFurtherPopupsByTapAndByKeys) {
  HMENU more = CreatePopupMenu();
  AppendMenuW(more, MF_STRING, 201, u"Ring");
  AppendMenuW(more, MF_STRING, 202, u"Alarm");
  AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(more), u"More");

  // By taps: the sub-menu opens beside its row (and WM_INITMENUPOPUP tells the
  // owner first); a tap in it chooses.
  HWND top = nullptr;
  RECT sub_rect{};
  EXPECT_EQ(Track(TPM_RETURNCMD, 10, 10,
                  [&] {
                    top = OpenMenuWindow();
                    top_rect_ = RectOf(top);
                    Tap(Row(5));
                    HWND sub = OpenMenuWindow();
                    ASSERT_NE(sub, top);
                    sub_rect = RectOf(sub);
                    Tap(RowPoint(sub, more, 1));
                  }),
            202);
  ASSERT_EQ(inits_.size(), 2u);
  EXPECT_EQ(inits_[1], more);
  EXPECT_EQ(sub_rect.left, top_rect_.right - 2);  // to the right, slightly over
  EXPECT_EQ(OpenMenuWindow(), nullptr);

  // By keys: Down to "More", Right opens it with its first row lit, Left closes
  // it again, Right and Down and Enter choose its second row.
  EXPECT_EQ(Track(TPM_RETURNCMD, 10, 10,
                  [] {
                    TapKey(VK_UP);
                    TapKey(VK_RIGHT);
                    TapKey(VK_LEFT);
                    TapKey(VK_RIGHT);
                    TapKey(VK_DOWN);
                    TapKey(VK_RETURN);
                  }),
            202);

  // Near the right edge the sub-menu opens to the left of its parent.
  Track(TPM_RIGHTALIGN, kScreenWidth, 10, [&] {
    top = OpenMenuWindow();
    top_rect_ = RectOf(top);
    TapKey(VK_UP);
    TapKey(VK_RIGHT);
    sub_rect = RectOf(OpenMenuWindow());
    TapKey(VK_ESCAPE);  // closes the sub-menu only
    EXPECT_EQ(OpenMenuWindow(), top);
    TapKey(VK_ESCAPE);
  });
  EXPECT_LT(sub_rect.left, sub_rect.right);
  EXPECT_LE(sub_rect.right, kScreenWidth);
  EXPECT_EQ(sub_rect.right, top_rect_.left + 2);
  EXPECT_FALSE(IsWindow(top));
}

TEST_F(PopupMenuTest, QuitWhileOpenEndsTheMenuAndIsPostedAgain) {
  EXPECT_EQ(Track(TPM_RETURNCMD, 10, 10, [] { PostQuitMessage(7); }), 0);
  MSG message{};
  ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.wParam, 7u);
}

TEST_F(PopupMenuTest, OwnerDestroyedWhileOpenEndsTheMenu) {
  HWND doomed = CreateTestWindow(u"doomed", [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return kDefault; });
  during_ = [doomed] { DestroyWindow(doomed); };
  PostMessageW(owner_, kDuring, 0, 0);
  EXPECT_EQ(TrackPopupMenu(menu_, TPM_RETURNCMD, 10, 10, 0, doomed, nullptr), 0);
  EXPECT_FALSE(IsWindow(doomed));
  EXPECT_EQ(OpenMenuWindow(), nullptr);
}

TEST_F(PopupMenuTest, OneMenuAtATimeAndEmptyMenusDoNotOpen) {
  BOOL nested = -1;
  EXPECT_EQ(Track(TPM_RETURNCMD, 10, 10,
                  [&] {
                    nested = TrackPopupMenu(menu_, TPM_RETURNCMD, 50, 50, 0, owner_, nullptr);
                    TapKey(VK_ESCAPE);
                  }),
            0);
  EXPECT_EQ(nested, 0);
  HMENU empty = CreatePopupMenu();
  EXPECT_EQ(TrackPopupMenu(empty, TPM_RETURNCMD, 10, 10, 0, owner_, nullptr), 0);
  DestroyMenu(empty);
}

TEST_F(PopupMenuTest, ScriptsStillChooseWhenInstalled) {
  PopupMenuScript script;
  script.PushChoice(kCallLog);
  EXPECT_EQ(TrackPopupMenu(menu_, TPM_RETURNCMD, 10, 10, 0, owner_, nullptr), static_cast<BOOL>(kCallLog));
  EXPECT_EQ(script.Tracked().size(), 1u);
  EXPECT_EQ(OpenMenuWindow(), nullptr);
}

TEST_F(PopupMenuTest, TheMenuIsPaintedOnTheScreenAndTheOwnerRepaintsAfter) {
  InvalidateRect(owner_, nullptr, TRUE);
  UpdateWindow(owner_);
  RECT placed{};
  TextRecorder recorder;
  testing::Png png;
  const std::string path = (std::filesystem::path(root_.path()) / "menu.png").string();
  int paints_before = 0;
  Track(TPM_LEFTALIGN | TPM_BOTTOMALIGN, 20, 294, [&] {
    HWND menu_window = OpenMenuWindow();
    placed = RectOf(menu_window);
    TapKey(VK_DOWN);  // lights the first row
    UpdateWindow(menu_window);
    ASSERT_TRUE(SaveScreenPng(path));
    if (const char* keep = std::getenv("WINDOW_KEEP_PNG")) SaveScreenPng(keep);
    ASSERT_TRUE(testing::ReadPng(path, &png));
    paints_before = paints_;
    TapKey(VK_ESCAPE);
  });
  ASSERT_EQ(png.width, kScreenWidth);
  const std::vector<MenuItemLook> rows = Rows(menu_);
  const auto at = [&](int x, int y) { return png.At(placed.left + x, placed.top + y); };
  EXPECT_EQ(at(0, 0), GetSysColor(COLOR_WINDOWFRAME));
  EXPECT_EQ(at(3, rows[0].rect.top + 1), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(at(3, rows[1].rect.top + 1), GetSysColor(COLOR_MENU));
  EXPECT_EQ(at(placed.right - placed.left - 4, (rows[2].rect.top + rows[2].rect.bottom) / 2 - 1),
            GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(png.At(placed.right + 2, placed.top + 5), RGB(0, 0, 0));  // beside it: untouched
  const auto records = recorder.Records();
  const auto drawn = [&](const std::u16string& text, COLORREF colour) {
    return std::any_of(records.begin(), records.end(),
                       [&](const TextRecord& r) { return r.text == text && r.colour == colour; });
  };
  EXPECT_TRUE(drawn(u"메시지 함", GetSysColor(COLOR_HIGHLIGHTTEXT)));
  EXPECT_TRUE(drawn(u"볼륨...", GetSysColor(COLOR_GRAYTEXT)));
  // What the menu covered is painted again by the windows beneath.
  EXPECT_GT(paints_, paints_before);
}

// --- The command bar, from inside a modal dialog -------------------------------

constexpr UINT kDialogId = 181;
constexpr UINT kBarMenu = 164;
constexpr UINT kBarToolbar = 139;
const DialogItemTemplate kDialogItems[] = {
    {.id = 1019, .class_name = kStaticClass, .text = "keyset", .cx = 100, .cy = 12},
};
const DialogTemplate kDialogs[] = {
    {.id = kDialogId, .caption = "keyset", .font_face = "굴림", .font_points = 9, .cx = 160, .cy = 200,
     .style = WS_POPUP | WS_VISIBLE, .items = kDialogItems},
};
const MenuItemTemplate kToolItems[] = {{.id = 32784, .text = "메시지 함"},
                                       {.id = 32785, .text = "통화 이력"},
                                       {.flags = MF_SEPARATOR},
                                       {.id = 32788, .text = "진동 설정"},
                                       {.id = 32793, .text = "끝내기..."}};
const MenuItemTemplate kBar[] = {{.text = "도구", .flags = MF_POPUP, .children = kToolItems}};
const MenuTemplate kMenus[] = {{.id = kBarMenu, .items = kBar}};
const WORD kButtons[] = {32771, 32773};
const ToolbarResource kToolbars[] = {{.id = kBarToolbar, .button_width = 16, .button_height = 15, .commands = kButtons}};

// A 32 x 15 24-bit BMP file: the left image red, the right one blue.
std::vector<BYTE> StripBmp() {
  const int width = 32;
  const int height = 15;
  const int row = width * 3;
  const int pixels = row * height;
  std::vector<BYTE> bmp(54 + static_cast<size_t>(pixels), 0);
  auto put16 = [&](size_t at, int value) {
    bmp[at] = static_cast<BYTE>(value);
    bmp[at + 1] = static_cast<BYTE>(value >> 8);
  };
  auto put32 = [&](size_t at, int value) {
    put16(at, value & 0xFFFF);
    put16(at + 2, (value >> 16) & 0xFFFF);
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, static_cast<int>(bmp.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  put16(26, 1);
  put16(28, 24);
  put32(34, pixels);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      BYTE* p = &bmp[54 + static_cast<size_t>(y * row + x * 3)];  // blue, green, red
      p[0] = x < 16 ? 0 : 255;
      p[2] = x < 16 ? 255 : 0;
    }
  }
  return bmp;
}
const std::vector<BYTE> kStrip = StripBmp();
const BitmapResource kBitmaps[] = {
    {.id = kBarToolbar, .width = 32, .height = 15, .bits_per_pixel = 24, .bmp = {kStrip.data(), kStrip.size()}}};

ResourceTable MakeTable() {
  ResourceTable table;
  table.dialogs = kDialogs;
  table.menus = kMenus;
  table.toolbars = kToolbars;
  table.bitmaps = kBitmaps;
  return table;
}
const ResourceTable kTable = MakeTable();
HINSTANCE const kResources = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x3FFFE000));

class CKeysetDlg : public CDialog {
 public:
  CKeysetDlg() : CDialog(kDialogId) {}
  std::atomic<int> messages{0};
  std::atomic<int> contacts{0};
  std::atomic<bool> vibrate_enabled{false};

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    CCeCommandBar* bar = GetCommandBar();
    bar->InsertMenuBar(kBarMenu);
    bar->LoadToolBar(kBarToolbar);
    bar->SetSizes(SIZE{23, 21}, SIZE{16, 15});
    bar->ShowWindow(SW_SHOW);
    return TRUE;
  }
  afx_msg void OnMessages() { ++messages; }
  afx_msg void OnContacts() { ++contacts; }
  afx_msg void OnVibrate() {}
  afx_msg void OnUpdateVibrate(CCmdUI* state) { state->Enable(vibrate_enabled.load()); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CKeysetDlg, CDialog)
  ON_COMMAND(32784, &CKeysetDlg::OnMessages)
  ON_COMMAND(32771, &CKeysetDlg::OnContacts)
  ON_COMMAND(32788, &CKeysetDlg::OnVibrate)
  ON_UPDATE_COMMAND_UI(32788, &CKeysetDlg::OnUpdateVibrate)
END_MESSAGE_MAP()

class CommandBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearScreen(RGB(0, 0, 0));
    RegisterResourceTable(kResources, &kTable);
    AfxSetResourceHandle(kResources);
  }
  void TearDown() override {
    AfxSetResourceHandle(nullptr);
    RegisterResourceTable(kResources, nullptr);
  }
  testing::TempDeviceRoot root_;
};

TEST_F(CommandBarTest, BarShowsItsTitleAndButtonImagesAndOpensTheRealMenuInsideTheModalLoop) {
  CKeysetDlg dialog;
  std::thread modal([&] { dialog.DoModal(); });
  HWND window = WaitForWindow(u"keyset", nullptr, 5000);
  ASSERT_NE(window, nullptr);
  CCeCommandBar* bar = dialog.GetCommandBar();
  ASSERT_NE(bar, nullptr);
  HWND bar_window = bar->GetSafeHwnd();
  // Painted on the bar's thread: the title, then the two images in 23 x 21 cells.
  SendMessageW(bar_window, WM_PAINT, 0, 0);
  const std::string path = (std::filesystem::path(root_.path()) / "bar.png").string();
  ASSERT_TRUE(SaveScreenPng(path));
  if (const char* keep = std::getenv("WINDOW_KEEP_PNG")) SaveScreenPng(keep);
  testing::Png png;
  ASSERT_TRUE(testing::ReadPng(path, &png));
  const int top = kScreenHeight - CCeCommandBar::kHeight;
  bool title_ink = false;
  for (int y = top + 2; y < kScreenHeight; ++y) {
    for (int x = 0; x < CCeCommandBar::kMenuTitleWidth; ++x) title_ink |= png.At(x, y) == GetSysColor(COLOR_MENUTEXT);
  }
  EXPECT_TRUE(title_ink);
  EXPECT_EQ(png.At(43, top + 5), RGB(255, 0, 0));  // image 0 in button 0 (x 40 to 63)
  EXPECT_EQ(png.At(66 + 15, top + 5 + 14), RGB(0, 0, 255));  // image 1 in button 1
  EXPECT_EQ(png.At(120, top + 12), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(bar->GetButtonRect(1).left, 63);

  // A tap on a button sends its command.
  Tap(POINT{50, 310});
  FlushWindow(window);
  EXPECT_EQ(dialog.contacts, 1);

  // A tap on the title opens the Tools menu above the bar, inside the dialog's
  // modal loop; a tap on an item sends its command to the dialog.
  HMENU tools = bar->GetMenu()->GetSubMenu(0)->GetSafeHmenu();
  Tap(POINT{10, 310});
  HWND menu_window = WaitForWindow(nullptr, u"#32768", 5000);
  ASSERT_NE(menu_window, nullptr);
  EXPECT_EQ(RectOf(menu_window).bottom, top);
  EXPECT_EQ(RectOf(menu_window).left, 0);
  Tap(RowPoint(menu_window, tools, 0));
  EXPECT_TRUE(WaitForWindowGone(menu_window, 5000));
  FlushWindow(window);
  EXPECT_EQ(dialog.messages, 1);

  // The framework grays an item its update handler disables: a tap on it does
  // nothing, and a tap on the title again closes the menu.
  Tap(POINT{10, 310});
  menu_window = WaitForWindow(nullptr, u"#32768", 5000);
  ASSERT_NE(menu_window, nullptr);
  EXPECT_NE(GetMenuState(tools, 32788, MF_BYCOMMAND) & MF_GRAYED, 0u);
  Tap(RowPoint(menu_window, tools, 3));
  EXPECT_TRUE(IsWindow(menu_window));
  Tap(POINT{10, 310});
  EXPECT_TRUE(WaitForWindowGone(menu_window, 5000));
  FlushWindow(window);
  EXPECT_EQ(dialog.messages, 1);

  // Keys reach the menu while it is open, not the dialog.
  Tap(POINT{10, 310});
  menu_window = WaitForWindow(nullptr, u"#32768", 5000);
  ASSERT_NE(menu_window, nullptr);
  TapKey(VK_DOWN);
  TapKey(VK_RETURN);
  EXPECT_TRUE(WaitForWindowGone(menu_window, 5000));
  FlushWindow(window);
  EXPECT_EQ(dialog.messages, 2);

  // A quit while the menu is open ends the menu and the dialog.
  Tap(POINT{10, 310});
  menu_window = WaitForWindow(nullptr, u"#32768", 5000);
  ASSERT_NE(menu_window, nullptr);
  PostThreadMessageW(GetWindowThreadProcessId(window, nullptr), WM_QUIT, 3, 0);
  modal.join();
  EXPECT_FALSE(IsWindow(menu_window));
  EXPECT_FALSE(IsWindow(window));
}

}  // namespace
}  // namespace platform::window
