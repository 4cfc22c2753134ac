// The built-in controls paint a plain look: their texts land where a person
// expects them, in the colours their parent chooses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/gdi/control_painter.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/image_list.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/text_recorder.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/control_layout.h"
#include "platform/window/messages.h"
#include "platform/window/window_api.h"
#include "platform/window/window_testing.h"

namespace {

// Matches the whole text, so a text shortened with "..." is not found under its full form. The
// first match is copied to found, which stays as it was when nothing matches.
bool Drawn(const std::vector<platform::TextRecord>& records, HWND hwnd, const std::u16string& text,
           platform::TextRecord* found = nullptr) {
  for (const auto& r : records) {
    if (r.hwnd == hwnd && r.text == text) {
      if (found != nullptr) *found = r;
      return true;
    }
  }
  return false;
}

void Repaint(HWND hwnd) {
  // UpdateWindow has the window paint before it returns, so the screen and a live recorder can be
  // checked without pumping messages.
  InvalidateRect(hwnd, nullptr, TRUE);
  UpdateWindow(hwnd);
}

// Each test starts on a black screen and puts its main window in dialog_, which TearDown destroys
// together with its children. A test that destroys the dialog itself sets the pointer back to null
// so that this does not happen twice.
class ControlPainterTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ClearScreen(RGB(0, 0, 0)); }
  void TearDown() override {
    if (dialog_ != nullptr) DestroyWindow(dialog_);
  }
  // Needs dialog_ to be set already. Positions count from the dialog's client area, and as the
  // dialogs stand at (0, 0) without a frame, they are screen positions too.
  HWND Child(const char16_t* cls, const char16_t* text, DWORD style, int x, int y, int w, int h, int id) {
    HWND hwnd = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, dialog_,
                                reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
    // The failure message shows the first four characters of the class name, so cls must have at
    // least four; EDIT has just that many.
    EXPECT_NE(hwnd, nullptr) << std::string(cls, cls + 4);
    return hwnd;
  }
  platform::testing::TempDeviceRoot root_;
  HWND dialog_ = nullptr;
};

TEST_F(ControlPainterTest, DialogWithTheCommonControlsShowsEveryText) {
  dialog_ = CreateWindowExW(0, u"#32770", u"Settings", WS_POPUP | WS_VISIBLE, 0, 0, 240, 200, nullptr,
                            nullptr, nullptr, nullptr);
  ASSERT_NE(dialog_, nullptr);
  HWND label = Child(u"STATIC", u"Station", SS_LEFT, 10, 10, 100, 20, 1);
  HWND ok = Child(u"BUTTON", u"OK", BS_DEFPUSHBUTTON, 10, 40, 60, 24, 2);
  HWND check = Child(u"BUTTON", u"Silent", BS_AUTOCHECKBOX, 10, 70, 120, 20, 3);
  HWND edit = Child(u"EDIT", u"2401", WS_BORDER, 10, 95, 100, 22, 4);
  HWND list = Child(u"LISTBOX", u"", WS_BORDER, 120, 10, 110, 80, 5);
  HWND bar = Child(u"msctls_progress32", u"", 0, 10, 125, 100, 10, 6);
  // The states are set before the repaint below: the box checked, the second list row selected,
  // the bar at 50 of 100.
  SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"\ud1b5\ud654"));  // 통화
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Lobby"));
  SendMessageW(list, LB_SETCURSEL, 1, 0);
  SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  SendMessageW(bar, PBM_SETPOS, 50, 0);

  // Has to exist before the repaints, since Records() is to hold the texts they draw.
  platform::TextRecorder recorder;
  for (HWND w : {dialog_, label, ok, check, edit, list, bar}) Repaint(w);
  const auto records = recorder.Records();
  EXPECT_TRUE(Drawn(records, label, u"Station"));
  platform::TextRecord button_text;
  ASSERT_TRUE(Drawn(records, ok, u"OK", &button_text));
  // Centred in the button.
  const int middle = (button_text.box.left + button_text.box.right) / 2;
  // The button is 60 wide, so its middle is 30. The text box counts from the button's own corner;
  // on the screen the middle would be 40.
  EXPECT_NEAR(middle, 30, 2);
  EXPECT_TRUE(Drawn(records, check, u"Silent"));
  EXPECT_TRUE(Drawn(records, edit, u"2401"));
  EXPECT_TRUE(Drawn(records, list, u"\ud1b5\ud654"));
  platform::TextRecord selected;
  ASSERT_TRUE(Drawn(records, list, u"Lobby", &selected));
  // The list does not sort, so index 1 is the second string added, and the selected row takes the
  // highlight's text colour.
  EXPECT_EQ(selected.colour, GetSysColor(COLOR_HIGHLIGHTTEXT));

  // Plain look: the dialog white, the button face grey, the edit framed, the
  // progress bar half filled.
  EXPECT_EQ(platform::GetScreenPixel(200, 190), GetSysColor(COLOR_WINDOW));
  // (15, 50) lies inside the button but left of its centred text, so it shows the bare face.
  EXPECT_EQ(platform::GetScreenPixel(15, 50), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(platform::GetScreenPixel(10, 95), GetSysColor(COLOR_WINDOWFRAME));
  // The bar covers x from 10 to 109, and half of it ends near 60: 20 is in the filled part, 100 in
  // the empty one.
  EXPECT_EQ(platform::GetScreenPixel(20, 130), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(platform::GetScreenPixel(100, 130), GetSysColor(COLOR_WINDOW));
  // The check box shows its mark.
  int marked = 0;
  // Counts the text-coloured pixels in the leftmost 13 columns of the check box; each comparison
  // that holds adds 1.
  for (int y = 70; y < 90; ++y)
    for (int x = 10; x < 23; ++x) marked += platform::GetScreenPixel(x, y) == GetSysColor(COLOR_WINDOWTEXT);
  EXPECT_GT(marked, 40);  // frame and tick

  const auto path = std::filesystem::path(root_.path()) / "dialog.png";
  EXPECT_TRUE(platform::SaveWindowPng(dialog_, path.string()));
  // When the variable is set, the whole screen is also written to the path it names, for a person
  // to look at.
  if (const char* keep = std::getenv("GDI_KEEP_PNG")) platform::SaveScreenPng(keep);
}

TEST_F(ControlPainterTest, OwnerDrawnButtonsAndOtherClassesAreLeftAlone) {
  dialog_ = CreateWindowExW(0, u"#32770", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                            nullptr, nullptr, nullptr);
  HWND owner_drawn = Child(u"BUTTON", u"Key", BS_OWNERDRAW, 0, 0, 50, 50, 7);
  HDC dc = GetDC(owner_drawn);
  // FALSE says the painter did not draw it: a button with BS_OWNERDRAW is its parent's to draw.
  EXPECT_FALSE(platform::PaintStandardControl(owner_drawn, dc));
  ReleaseDC(owner_drawn, dc);
  // A dialog repainted without an erase keeps what it shows.
  UpdateWindow(dialog_);  // the paint pending since creation erases
  HDC screen = GetDC(nullptr);
  // A mark put straight on the screen, outside the 50 x 50 button. It shows whether a later paint
  // erased the background.
  SetPixel(screen, 90, 90, RGB(1, 2, 3));
  ReleaseDC(nullptr, screen);
  // The last argument decides: FALSE asks for a paint without an erase, so the mark survives; the
  // TRUE further down wipes it.
  InvalidateRect(dialog_, nullptr, FALSE);
  UpdateWindow(dialog_);
  EXPECT_EQ(platform::GetScreenPixel(90, 90), RGB(1, 2, 3));
  InvalidateRect(dialog_, nullptr, TRUE);
  UpdateWindow(dialog_);
  EXPECT_EQ(platform::GetScreenPixel(90, 90), GetSysColor(COLOR_WINDOW));
}

TEST_F(ControlPainterTest, BorderedStaticIsALineAcrossItsWidth) {
  dialog_ = CreateWindowExW(0, u"#32770", u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                            nullptr, nullptr, nullptr);
  ASSERT_NE(dialog_, nullptr);
  // A separator as the resource library makes them (no text, one unit high), a
  // plain static without border, and a framed label.
  HWND separator = Child(u"STATIC", u"", WS_BORDER, 10, 30, 180, 2, 1);
  HWND plain = Child(u"STATIC", u"", 0, 10, 50, 180, 2, 2);
  HWND framed = Child(u"STATIC", u"Name", WS_BORDER, 10, 60, 100, 20, 3);
  for (HWND w : {dialog_, separator, plain, framed}) Repaint(w);
  const COLORREF line = GetSysColor(COLOR_WINDOWFRAME);
  // The separator covers x from 10 to 189. At a height of 2 its upper and lower borders touch and
  // look like one line, while the static without a border must leave row 50 free.
  for (int x = 10; x < 190; ++x) {
    ASSERT_EQ(platform::GetScreenPixel(x, 30), line) << x;
    ASSERT_EQ(platform::GetScreenPixel(x, 31), line) << x;
    ASSERT_NE(platform::GetScreenPixel(x, 50), line) << x;
  }
  // Rows 29 and 32 lie just outside the separator, so the line is no thicker than the control.
  EXPECT_NE(platform::GetScreenPixel(100, 29), line);
  EXPECT_NE(platform::GetScreenPixel(100, 32), line);
  // The framed label: the frame round it, its text inside.
  EXPECT_EQ(platform::GetScreenPixel(10, 70), line);
  // The label covers x from 10 to 109 and y from 60 to 79, so 109 is its last column and 79 its
  // last row.
  EXPECT_EQ(platform::GetScreenPixel(109, 70), line);
  EXPECT_EQ(platform::GetScreenPixel(60, 79), line);
  EXPECT_NE(platform::GetScreenPixel(60, 70), line);
}

}  // namespace

namespace {

// Handles what the window system has queued for this thread, paints included.
void PumpAll() {
  MSG message;
  // PeekMessageW also returns paints that are due, not just posted messages. The limit of 1000
  // ends the loop for a window that keeps asking to be painted.
  for (int i = 0; i < 1000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageW(&message);
}

// A 16 x 16 image strip: image 0 a red square, image 1 a green one, each on white
// with a white border of 4.
HBITMAP KindsStrip() {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  // Made compatible with the screen, not with the new memory DC: that one still holds a monochrome
  // bitmap and would give a strip without colours.
  HBITMAP strip = CreateCompatibleBitmap(screen, 32, 16);
  HGDIOBJ old = SelectObject(memory, strip);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) {
      // Columns 4 to 11 of each 16 are inside. For x = 24, 24 % 16 = 8 is inside and 24 is not
      // below 16, so the pixel is green.
      const bool inside = x % 16 >= 4 && x % 16 < 12 && y >= 4 && y < 12;
      SetPixel(memory, x, y, !inside ? RGB(255, 255, 255) : x < 16 ? RGB(255, 0, 0) : RGB(0, 160, 0));
    }
  }
  // Taken out of the DC so that the caller can hand the strip to an image list. The caller deletes
  // it afterwards.
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return strip;
}

// The first row (from `from`) of column x on the screen with the colour, -1 for none.
int FirstRowOf(int x, int from, int to, COLORREF colour) {
  for (int y = from; y < to; ++y) {
    if (platform::GetScreenPixel(x, y) == colour) return y;
  }
  return -1;
}

// The window procedure for the scroll bar test. The bar reports what was tapped, and the window
// has to move the position itself; of the codes, page down adds one page, line up takes off 1, and
// others change nothing.
LRESULT CALLBACK_Scrolled(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_VSCROLL) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(hwnd, SB_VERT, &info);
    if (LOWORD(wparam) == SB_PAGEDOWN) SetScrollPos(hwnd, SB_VERT, info.nPos + static_cast<int>(info.nPage), TRUE);
    if (LOWORD(wparam) == SB_LINEUP) SetScrollPos(hwnd, SB_VERT, info.nPos - 1, TRUE);
    return 0;
  }
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    // BeginPaint marks the area as painted. Without the pair the window would stay due for
    // painting and PumpAll would run to its limit.
    BeginPaint(hwnd, &paint);
    EndPaint(hwnd, &paint);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

TEST_F(ControlPainterTest, ImageListsDrawEachImageThroughItsMask) {
  HBITMAP strip = KindsStrip();
  HIMAGELIST masked = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 2, 1);
  ASSERT_NE(masked, nullptr);
  // The result is the index of the first image added. The strip is 32 wide, so it gives two images
  // of 16, with white as the transparent colour.
  EXPECT_EQ(ImageList_AddMasked(masked, strip, RGB(255, 255, 255)), 0);
  EXPECT_EQ(ImageList_GetImageCount(masked), 2);
  HIMAGELIST plain = ImageList_Create(16, 16, ILC_COLOR24, 2, 1);
  EXPECT_EQ(ImageList_Add(plain, strip, nullptr), 0);
  HDC screen = GetDC(nullptr);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  const RECT area{0, 0, 64, 16};
  // The blue ground is neither white nor an image colour, so it shows where a mask let the screen
  // through.
  FillRect(screen, &area, blue);
  EXPECT_TRUE(ImageList_Draw(masked, 1, screen, 0, 0, ILD_TRANSPARENT));
  EXPECT_TRUE(ImageList_Draw(masked, 0, screen, 16, 0, ILD_NORMAL));
  EXPECT_TRUE(ImageList_Draw(plain, 0, screen, 32, 0, ILD_NORMAL));
  // The list holds images 0 and 1, so index 2 is refused, and the blue left at (52, 8) shows that
  // nothing was drawn.
  EXPECT_FALSE(ImageList_Draw(masked, 2, screen, 48, 0, ILD_NORMAL));
  EXPECT_EQ(platform::GetScreenPixel(1, 1), RGB(0, 0, 255));    // transparent: what was there
  EXPECT_EQ(platform::GetScreenPixel(8, 8), RGB(0, 160, 0));    // image 1
  EXPECT_EQ(platform::GetScreenPixel(24, 8), RGB(255, 0, 0));   // image 0
  EXPECT_EQ(platform::GetScreenPixel(17, 1), RGB(0, 0, 255));
  EXPECT_EQ(platform::GetScreenPixel(33, 1), RGB(255, 255, 255));  // no mask: white drawn
  EXPECT_EQ(platform::GetScreenPixel(52, 8), RGB(0, 0, 255));
  ReleaseDC(nullptr, screen);
  DeleteObject(blue);
  EXPECT_TRUE(ImageList_Destroy(masked));
  // The handle is no longer valid after the first call: a second destroy reports FALSE and the
  // count is 0.
  EXPECT_FALSE(ImageList_Destroy(masked));
  EXPECT_EQ(ImageList_GetImageCount(masked), 0);
  ImageList_Destroy(plain);
  DeleteObject(strip);
}

TEST_F(ControlPainterTest, ListViewDrawsItsRowsImagesAndScrollsDownAndSideways) {
  dialog_ = CreateWindowExW(0, u"#32770", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr,
                            nullptr);
  ASSERT_NE(dialog_, nullptr);
  HWND list = Child(u"SysListView32", u"", LVS_REPORT, 0, 0, 200, 100, 1);
  HBITMAP strip = KindsStrip();
  HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 2, 1);
  ImageList_AddMasked(images, strip, RGB(255, 255, 255));
  SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
  for (int column = 0; column < 3; ++column) {
    LVCOLUMNW lvc{};
    lvc.mask = LVCF_WIDTH | LVCF_TEXT;
    // The widths are 17 + 150 + 150 = 317. The first column has just enough room for the 16-pixel
    // image.
    lvc.cx = column == 0 ? 17 : 150;
    char16_t name[] = u"C";
    lvc.pszText = name;
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&lvc));
  }
  for (int row = 0; row < 12; ++row) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = row;
    // Even rows get image 0 and odd rows image 1, so neighbouring rows can be told apart by colour
    // alone.
    item.iImage = row % 2;
    char16_t text[] = u"1";
    item.pszText = text;
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  PumpAll();
  // Both bars: 12 rows of 16 do not fit in 100, 317 pixels of columns not in 200.
  const LONG style = GetWindowLongW(list, GWL_STYLE);
  EXPECT_NE(style & WS_VSCROLL, 0);
  EXPECT_NE(style & WS_HSCROLL, 0);
  RECT client{};
  GetClientRect(list, &client);
  // Each bar takes its thickness off the client area, the vertical one from the width and the
  // horizontal one from the height.
  EXPECT_EQ(client.right, 200 - kScrollBarSize);
  EXPECT_EQ(client.bottom, 100 - kScrollBarSize);
  // Row 0 (below the header) shows image 0, row 1 image 1, each in column 0.
  EXPECT_EQ(platform::GetScreenPixel(9, 16 + 8), RGB(255, 0, 0));
  EXPECT_EQ(platform::GetScreenPixel(9, 32 + 8), RGB(0, 160, 0));
  EXPECT_EQ(platform::GetScreenPixel(2, 16 + 1), RGB(255, 255, 255));
  // The vertical bar's thumb starts below its up arrow; a tap on the track below
  // it pages down and the thumb follows.
  const int bar_x = 200 - kScrollBarSize / 2 - 1;
  // Looks for the thumb's grey from just below the up arrow. If there is none the result is -1,
  // and the next check stops the test.
  const int thumb_before = FirstRowOf(bar_x, kScrollBarSize + 1, 100 - kScrollBarSize * 2, RGB(192, 192, 192));
  ASSERT_GE(thumb_before, kScrollBarSize);
  EXPECT_LE(thumb_before, kScrollBarSize + 3);
  // The vertical bar ends where the horizontal one begins, and its down arrow takes another
  // kScrollBarSize. Two pixels above that is still track.
  EXPECT_EQ(platform::window::Tap(POINT{bar_x, 100 - kScrollBarSize * 2 - 2}), list);
  PumpAll();
  EXPECT_GT(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 0);
  const int thumb_after = FirstRowOf(bar_x, kScrollBarSize + 1, 100 - kScrollBarSize, RGB(192, 192, 192));
  EXPECT_GT(thumb_after, thumb_before);
  // The lower arrow of the horizontal bar moves the columns left.
  platform::window::Tap(POINT{200 - kScrollBarSize - 4, 100 - kScrollBarSize / 2});
  PumpAll();
  POINT origin{};
  SendMessageW(list, LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(&origin));
  EXPECT_GT(origin.x, 0);
  // The picture is saved to this directory, which need not exist yet.
  std::filesystem::create_directories(::testing::TempDir());
  EXPECT_TRUE(platform::SaveWindowPng(list, ::testing::TempDir() + "list_view_scrolled.png"));
  // The list view goes before the image list it draws from, and the cleared pointer keeps TearDown
  // from destroying the dialog again.
  DestroyWindow(dialog_);
  dialog_ = nullptr;
  ImageList_Destroy(images);
  DeleteObject(strip);
}

// A cell shows its text whole where it fits, else its start ending in "...", also
// where the client area's edge cuts the cell; a static's text too tall for it ends
// in "..." on its last line. No line reaches past its cell or the control.
TEST_F(ControlPainterTest, ControlTextIsWholeOrEndsInAnEllipsis) {
  dialog_ = CreateWindowExW(0, u"#32770", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr,
                            nullptr);
  ASSERT_NE(dialog_, nullptr);
  // Without a header the cells are the only texts the list draws, so the count of three below is
  // exact.
  HWND list = Child(u"SysListView32", u"", LVS_REPORT | LVS_NOCOLUMNHEADER, 0, 0, 200, 100, 1);
  // The columns cover 0 to 70, 70 to 170 and 170 to 270, which leaves the third 30 pixels in
  // sight.
  const int widths[] = {70, 100, 100};  // the last cut by the client area's edge at 200
  for (int column = 0; column < 3; ++column) {
    LVCOLUMNW lvc{};
    lvc.mask = LVCF_WIDTH;
    lvc.cx = widths[column];
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&lvc));
  }
  // Held as strings that can be changed, because pszText is a pointer to non-const characters.
  std::u16string texts[] = {u"01099998888", u"1", u"12/18 12:00 and more"};
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.pszText = texts[0].data();
  SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  for (int column = 1; column < 3; ++column) {
    LVITEMW sub{};
    sub.iSubItem = column;
    sub.pszText = texts[column].data();
    SendMessageW(list, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&sub));
  }
  HWND label = Child(u"STATIC", u"one two three four five six seven eight nine ten", SS_LEFT, 0, 120, 60, 30, 2);
  PumpAll();
  // Created after the first paint has been pumped, so each cell is recorded once, by the repaint
  // that follows.
  platform::TextRecorder recorder;
  Repaint(list);
  Repaint(label);
  RECT client{};
  GetClientRect(list, &client);
  std::vector<std::u16string> cells;
  std::vector<std::u16string> lines;
  for (const auto& r : recorder.Records()) {
    if (r.hwnd != list && r.hwnd != label) continue;
    (r.hwnd == list ? cells : lines).push_back(r.text);
    // The text's box must end within the rectangle it was clipped to, so a passing text was
    // shortened and not just cut off.
    EXPECT_LE(r.box.right, r.clip_rect.right) << std::string(r.text.begin(), r.text.end());
    EXPECT_LE(r.box.bottom, r.clip_rect.bottom) << std::string(r.text.begin(), r.text.end());
    if (r.hwnd == list) {
      EXPECT_LE(r.box.right, client.right);
    }
  }
  ASSERT_EQ(cells.size(), 3u);
  for (size_t column = 0; column < 3; ++column) {
    const std::u16string& shown = cells[column];
    const bool whole = shown == texts[column];
    // True for a real start of the text followed by "...". For "0109..." the first 4 characters
    // are compared with the full number, and at least one character must stand before the dots.
    const bool shortened = shown.size() > 3 && shown.substr(shown.size() - 3) == u"..." &&
                           texts[column].compare(0, shown.size() - 3, shown, 0, shown.size() - 3) == 0;
    EXPECT_TRUE(whole || shortened) << column << ": " << std::string(shown.begin(), shown.end());
  }
  EXPECT_EQ(cells[1], u"1");
  EXPECT_NE(cells[2], texts[2]);  // the edge cuts it: shortened
  ASSERT_FALSE(lines.empty());
  // The label is 60 x 30 for ten words, so its text breaks into lines and the last one in sight
  // carries the dots.
  EXPECT_EQ(lines.back().substr(lines.back().size() - 3), u"...");
}

TEST_F(ControlPainterTest, ListViewDrawsOnlyTheRowsAndColumnsInSight) {
  dialog_ = CreateWindowExW(0, u"#32770", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr,
                            nullptr);
  ASSERT_NE(dialog_, nullptr);
  HWND list = Child(u"SysListView32", u"", LVS_REPORT, 0, 0, 200, 100, 1);
  // Four columns; the last starts at 220, beyond the client area's right edge.
  const int widths[] = {60, 60, 100, 80};
  for (int column = 0; column < 4; ++column) {
    LVCOLUMNW lvc{};
    lvc.mask = LVCF_WIDTH | LVCF_TEXT;
    lvc.cx = widths[column];
    // The headings are A, B, C and D. The cells use small letters, so a search for "C" can match a
    // heading alone.
    char16_t name[] = {static_cast<char16_t>(u'A' + column), 0};
    lvc.pszText = name;
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&lvc));
  }
  constexpr int kRow = 16;  // the control's row height
  const auto cell = [](int column, int row) {
    // Builds a text that no other cell has: column 2, row 5 gives "t5".
    std::u16string text(1, u"rstu"[column]);
    for (char digit : std::to_string(row)) text.push_back(static_cast<char16_t>(digit));
    return text;
  };
  for (int row = 0; row < 12; ++row) {
    std::u16string first = cell(0, row);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = first.data();
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    for (int column = 1; column < 4; ++column) {
      std::u16string text = cell(column, row);
      LVITEMW sub{};
      sub.iSubItem = column;
      sub.pszText = text.data();
      SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&sub));
    }
  }
  PumpAll();
  RECT client{};
  GetClientRect(list, &client);
  // Rounds up, so a row cut by the lower edge counts. With a client height of 87, (87 - 16 + 15) /
  // 16 = 5, and the fifth row reaches from 80 to 96.
  const int rows_seen = (client.bottom - kRow + kRow - 1) / kRow;  // below the header, the last one cut
  {
    platform::TextRecorder recorder;
    Repaint(list);
    const auto records = recorder.Records();
    for (int row = 0; row < 12; ++row) {
      SCOPED_TRACE(row);
      // Compares both ways: rows in sight must be drawn and rows below must not. Column 2 runs
      // from 120 to 220, so it is cut but still drawn, while column 3 starts beyond the edge.
      EXPECT_EQ(Drawn(records, list, cell(0, row)), row < rows_seen);
      EXPECT_EQ(Drawn(records, list, cell(2, row)), row < rows_seen);
      EXPECT_FALSE(Drawn(records, list, cell(3, row)));
    }
    EXPECT_TRUE(Drawn(records, list, u"C"));
    EXPECT_FALSE(Drawn(records, list, u"D"));
  }
  // Scrolled down two rows, the rows drawn begin with the third.
  SendMessageW(list, LVM_SCROLL, 0, 2 * kRow);
  PumpAll();
  {
    platform::TextRecorder recorder;
    Repaint(list);
    const auto records = recorder.Records();
    platform::TextRecord found;
    ASSERT_TRUE(Drawn(records, list, cell(1, 2), &found));
    // Row 2 now takes the first place below the header, which is y from 16 to 32.
    EXPECT_GE(found.box.top, kRow);
    EXPECT_LE(found.box.bottom, 2 * kRow);
    EXPECT_FALSE(Drawn(records, list, cell(1, 1)));
    // With rows 0 and 1 scrolled out, the last row in sight is 2 + rows_seen - 1, and the one
    // after it must not be drawn.
    EXPECT_TRUE(Drawn(records, list, cell(1, 1 + rows_seen)));
    EXPECT_FALSE(Drawn(records, list, cell(1, 2 + rows_seen)));
  }
  // Scrolled sideways past the first two columns, the last comes into sight.
  SendMessageW(list, LVM_SCROLL, 130, 0);
  PumpAll();
  {
    platform::TextRecorder recorder;
    Repaint(list);
    const auto records = recorder.Records();
    // Shifted by 130, column 3 starts at 220 - 130 = 90. Column 0 ended at 60 and is out of sight,
    // and the headings move along with their cells.
    EXPECT_TRUE(Drawn(records, list, cell(3, 2)));
    EXPECT_FALSE(Drawn(records, list, cell(0, 2)));
    EXPECT_TRUE(Drawn(records, list, u"D"));
    EXPECT_FALSE(Drawn(records, list, u"A"));
  }
}

TEST_F(ControlPainterTest, AWindowWithAScrollBarShowsItAndTapsOnItScroll) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &CALLBACK_Scrolled;
  wc.lpszClassName = u"ScrolledTest";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, u"ScrolledTest", u"", WS_POPUP | WS_VISIBLE | WS_VSCROLL, 20, 20, 100, 120,
                                nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  // The range is 0 to 99 with a page of 20, so the highest position is 99 - 20 + 1 = 80.
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 20, 0, 0};
  SetScrollInfo(window, SB_VERT, &info, TRUE);
  PumpAll();
  // A column near the middle of the bar, which lies along the right edge of a window 100 wide that
  // starts at 20.
  const int bar_x = 20 + 100 - kScrollBarSize / 2 - 1;
  // The up arrow, the thumb at the top of the track, the track below it.
  EXPECT_EQ(platform::GetScreenPixel(bar_x, 20 + kScrollBarSize + 3), RGB(192, 192, 192));
  EXPECT_EQ(platform::GetScreenPixel(bar_x, 20 + 120 - kScrollBarSize - 3), RGB(224, 224, 224));
  // A tap below the thumb pages down: position 20 of 80.
  EXPECT_EQ(platform::window::Tap(POINT{bar_x, 20 + 120 - kScrollBarSize - 3}), window);
  PumpAll();
  // One page from position 0. The bar's tap arrives as a message, so PumpAll has to run before the
  // position is read.
  EXPECT_EQ(GetScrollPos(window, SB_VERT), 20);
  // The same spot showed the thumb before. It shows the track's lighter grey now that the thumb
  // has moved down.
  EXPECT_EQ(platform::GetScreenPixel(bar_x, 20 + kScrollBarSize + 3), RGB(224, 224, 224));
  // The up arrow takes one line back; a range that fits hides the bar.
  platform::window::Tap(POINT{bar_x, 20 + 3});
  PumpAll();
  EXPECT_EQ(GetScrollPos(window, SB_VERT), 19);
  // Positions 0 to 9 fit in a page of 20, so there is nothing to scroll: the style bit goes and
  // the client area gets its full width of 100 back.
  info = SCROLLINFO{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 9, 20, 0, 0};
  SetScrollInfo(window, SB_VERT, &info, TRUE);
  EXPECT_EQ(GetWindowLongW(window, GWL_STYLE) & WS_VSCROLL, 0);
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 100);
  // This window is not in dialog_, so TearDown would not remove it. It has to go before its class,
  // since a class in use cannot be unregistered.
  DestroyWindow(window);
  UnregisterClassW(u"ScrolledTest", nullptr);
}

TEST_F(ControlPainterTest, TabsThatDoNotFitScrollByTheirArrowsAndATapChoosesATab) {
  namespace pw = platform::window;
  dialog_ = CreateWindowExW(0, u"#32770", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr,
                            nullptr);
  ASSERT_NE(dialog_, nullptr);
  HWND tabs = Child(u"SysTabControl32", u"", 0, 0, 0, 240, 100, 7);
  const char16_t* names[] = {u"General page", u"Phone page", u"System page", u"Forwarding", u"Voice settings"};
  for (int i = 0; i < 5; ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char16_t*>(names[i]);
    SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
  // Created before the first pump, so the texts of the first paint are kept for the checks below.
  platform::TextRecorder recorder;
  PumpAll();
  RECT arrows{};
  // Fills in the rectangle that holds both arrows and returns nonzero when they are shown; they
  // end at the control's right edge.
  ASSERT_TRUE(SendMessageW(tabs, pw::kTabGetArrows, 0, reinterpret_cast<LPARAM>(&arrows)));
  EXPECT_EQ(arrows.right, 240);
  RECT last{};
  // A zero result means that the tab is out of sight. The loops below use this to find the tabs to
  // check and to know when to stop scrolling.
  EXPECT_FALSE(SendMessageW(tabs, pw::kTabGetItemRect, 4, reinterpret_cast<LPARAM>(&last)));
  EXPECT_TRUE(Drawn(recorder.Records(), tabs, u"General page"));
  // Every tab in sight shows its text inside it; the one cut by the arrows the
  // start of it, ending in "...".
  int in_sight = 0;
  for (int i = 0; i < 5; ++i) {
    RECT tab{};
    if (!SendMessageW(tabs, pw::kTabGetItemRect, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tab))) continue;
    platform::TextRecord shown;
    bool found = false;
    for (const auto& r : recorder.Records()) {
      const std::u16string name = names[i];
      // A cut tab cannot be found by its full name, so a start of the name followed by "..." is
      // accepted too.
      const bool shortened = r.text.size() > 3 && r.text.substr(r.text.size() - 3) == u"..." &&
                             name.compare(0, r.text.size() - 3, r.text, 0, r.text.size() - 3) == 0;
      if (r.hwnd == tabs && (r.text == name || shortened)) {
        shown = r;
        found = true;
      }
    }
    ASSERT_TRUE(found) << i;
    EXPECT_GT(shown.box.left, tab.left) << i;
    EXPECT_LE(shown.box.right, shown.clip_rect.right) << i;
    ++in_sight;
  }
  EXPECT_GE(in_sight, 3);
  // The right arrow brings the last tab into sight, whole, before the arrows.
  for (int i = 0; i < 5 && !SendMessageW(tabs, pw::kTabGetItemRect, 4, reinterpret_cast<LPARAM>(&last)); ++i) {
    // Three pixels in from the right end hits the right arrow. The loop allows five taps, so a
    // strip that does not scroll fails instead of hanging.
    pw::Tap(POINT{arrows.right - 3, 10});
    PumpAll();
  }
  for (int i = 0; i < 5; ++i) {  // and on until it is whole
    ASSERT_TRUE(SendMessageW(tabs, pw::kTabGetItemRect, 4, reinterpret_cast<LPARAM>(&last)));
    // The first loop ends as soon as part of the last tab shows. This one goes on until its right
    // edge is clear of the arrows, and last then holds the place tapped further down.
    if (last.right < arrows.left) break;
    pw::Tap(POINT{arrows.right - 3, 10});
    PumpAll();
  }
  EXPECT_LT(last.right, arrows.left);
  RECT first{};
  EXPECT_FALSE(SendMessageW(tabs, pw::kTabGetItemRect, 0, reinterpret_cast<LPARAM>(&first)));
  // Drops the texts of the earlier positions, so the full "Voice settings" has to come from the
  // paint at the final one.
  recorder.Clear();
  InvalidateRect(tabs, nullptr, TRUE);
  PumpAll();
  platform::TextRecord voice;
  ASSERT_TRUE(Drawn(recorder.Records(), tabs, u"Voice settings", &voice));
  EXPECT_LE(voice.box.right, arrows.left);
  // A tap on it chooses it; the left arrow goes back.
  pw::Tap(POINT{(last.left + last.right) / 2, 10});
  PumpAll();
  EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 4);
  for (int i = 0; i < 5; ++i) {
    // Three pixels in from the left end hits the left arrow. After the five taps the first tab
    // must stand at x = 0 again.
    pw::Tap(POINT{arrows.left + 3, 10});
    PumpAll();
  }
  EXPECT_TRUE(SendMessageW(tabs, pw::kTabGetItemRect, 0, reinterpret_cast<LPARAM>(&first)));
  EXPECT_EQ(first.left, 0);
  DestroyWindow(dialog_);
  dialog_ = nullptr;
}

TEST_F(ControlPainterTest, AMultiLineEditWithABarScrollsItsLinesWhenTheBarIsTapped) {
  dialog_ = CreateWindowExW(0, u"#32770", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr,
                            nullptr);
  ASSERT_NE(dialog_, nullptr);
  HWND edit = Child(u"EDIT", u"", ES_MULTILINE | WS_VSCROLL | WS_BORDER, 10, 10, 120, 60, 3);
  std::u16string text;
  for (int i = 1; i <= 12; ++i) {
    const std::string number = std::to_string(i);
    text += u"line " + std::u16string(number.begin(), number.end()) + u"\r\n";
  }
  SetWindowTextW(edit, text.c_str());
  platform::TextRecorder recorder;
  PumpAll();
  EXPECT_TRUE(Drawn(recorder.Records(), edit, u"line 1"));
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(edit, SB_VERT, &info));
  // nMax is the index of the last line, so twelve lines need at least 11. The break after the
  // twelfth may count as one more line, hence no exact value.
  EXPECT_GE(info.nMax, 11);
  EXPECT_GT(info.nPage, 0u);
  // Fewer than 12 lines fit in the page, which leaves something to scroll.
  EXPECT_LT(static_cast<int>(info.nPage), 12);
  // Its border goes round the bar as well: closed along the bar's top, right and bottom.
  const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
  // The edit covers x from 10 to 129 and y from 10 to 69, so the frame is sought in rows 10 and 69
  // and in column 129.
  for (int x = 10 + 120 - kScrollBarSize; x < 10 + 120; ++x) {
    EXPECT_EQ(platform::GetScreenPixel(x, 10), frame) << x;
    EXPECT_EQ(platform::GetScreenPixel(x, 10 + 60 - 1), frame) << x;
  }
  for (int y = 10; y < 10 + 60; ++y) EXPECT_EQ(platform::GetScreenPixel(10 + 120 - 1, y), frame) << y;
  // The down arrow: the second line comes to the top.
  recorder.Clear();
  platform::window::Tap(POINT{10 + 120 - kScrollBarSize / 2, 10 + 60 - kScrollBarSize / 2});
  PumpAll();
  EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 1);
  EXPECT_EQ(GetScrollPos(edit, SB_VERT), 1);
  platform::TextRecord second;
  ASSERT_TRUE(Drawn(recorder.Records(), edit, u"line 2", &second));
  EXPECT_LE(second.box.top, 2);
  DestroyWindow(dialog_);
  dialog_ = nullptr;
}

TEST_F(ControlPainterTest, AListBoxShowsItsBarOnlyWhileRowsAreOutOfSightAndTapsLandOnTheRowsDrawn) {
  dialog_ = CreateWindowExW(0, u"#32770", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr,
                            nullptr);
  ASSERT_NE(dialog_, nullptr);
  // The list asks for WS_VSCROLL, yet the style bit is absent while every row fits and returns
  // once they do not, so the style read back tells what is shown.
  HWND list = Child(u"LISTBOX", u"", WS_VSCROLL | LBS_NOTIFY, 0, 0, 150, 100, 4);
  HWND combo = Child(u"COMBOBOX", u"", WS_VSCROLL | CBS_DROPDOWNLIST, 0, 120, 150, 100, 5);
  EXPECT_EQ(GetWindowLongW(combo, GWL_STYLE) & WS_VSCROLL, 0);  // its list's bar, not the box's
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"row 0"));
  EXPECT_EQ(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL, 0);  // all rows in sight
  for (int i = 1; i < 20; ++i) {
    const std::string number = std::to_string(i);
    const std::u16string text = u"row " + std::u16string(number.begin(), number.end());
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  EXPECT_NE(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL, 0);
  PumpAll();
  // The lower arrow scrolls one row; a tap on the third row drawn chooses the row
  // whose text is drawn there.
  platform::TextRecorder recorder;
  platform::window::Tap(POINT{150 - kScrollBarSize / 2, 100 - kScrollBarSize / 2});
  PumpAll();
  // With row 1 at the top, the third row drawn is "row 3", the text looked for next.
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 1);
  platform::TextRecord third;
  ASSERT_TRUE(Drawn(recorder.Records(), list, u"row 3", &third));
  // The list stands at (0, 0), so the middle of the recorded box can be used as a screen point.
  // This ties the row chosen to the text drawn there and not to a computed height.
  platform::window::Tap(POINT{20, static_cast<LONG>((third.box.top + third.box.bottom) / 2)});
  PumpAll();
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 3);
  DestroyWindow(dialog_);
  dialog_ = nullptr;
}

namespace {

// A vertical bar's length and where its thumb lies, in screen coordinates.
struct VerticalBar {
  int x = 0;
  int top = 0;
  int length = 0;
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  // Its start and end count from the top of the bar, so the screen position is top plus either of
  // them.
  platform::window::ScrollThumb thumb;
};

VerticalBar BarOf(HWND window) {
  VerticalBar bar;
  RECT place{};
  // The window's outer rectangle, because the bar lies outside the client area.
  GetWindowRect(window, &place);
  bar.x = place.right - kScrollBarSize / 2 - 1;
  bar.top = place.top;
  // A horizontal bar takes the lowest strip of the window, so the vertical one is shorter by its
  // thickness.
  bar.length = place.bottom - place.top - ((GetWindowLongW(window, GWL_STYLE) & WS_HSCROLL) != 0 ? kScrollBarSize : 0);
  GetScrollInfo(window, SB_VERT, &bar.info);
  // Works from a snapshot of the scroll values, so a caller has to call BarOf again after anything
  // scrolls.
  bar.thumb = platform::window::ThumbOf(bar.info, bar.length);
  return bar;
}

std::u16string Numbered(const char16_t* prefix, int n) {
  // The digits are plain ASCII, so each char can be widened on its own: "row " and 7 give "row 7".
  const std::string number = std::to_string(n);
  return prefix + std::u16string(number.begin(), number.end());
}

// The first row in sight of a list view, list box or edit.
int FirstInSight(HWND control) {
  WCHAR name[32] = {};
  GetClassNameW(control, name, 32);
  const std::u16string kind(name);
  // Each kind of control has its own message for this, and all of them count from 0. A class that
  // is neither of the first two is taken for an edit.
  if (kind == u"SysListView32") return static_cast<int>(SendMessageW(control, LVM_GETTOPINDEX, 0, 0));
  if (kind == u"LISTBOX") return static_cast<int>(SendMessageW(control, LB_GETTOPINDEX, 0, 0));
  return static_cast<int>(SendMessageW(control, EM_GETFIRSTVISIBLELINE, 0, 0));
}

}  // namespace

TEST_F(ControlPainterTest, DraggingAThumbScrollsListsAndEditsWhileTheStylusMovesAndLeavesThemWhereItIsLifted) {
  namespace pw = platform::window;
  dialog_ = CreateWindowExW(0, u"#32770", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr,
                            nullptr);
  ASSERT_NE(dialog_, nullptr);
  HWND view = Child(u"SysListView32", u"", LVS_REPORT, 0, 0, 110, 100, 1);
  LVCOLUMNW column{};
  column.mask = LVCF_WIDTH | LVCF_TEXT;
  column.cx = 80;
  char16_t heading[] = u"C";
  column.pszText = heading;
  SendMessageW(view, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  HWND box = Child(u"LISTBOX", u"", WS_VSCROLL | LBS_NOTIFY, 120, 0, 110, 100, 2);
  HWND edit = Child(u"EDIT", u"", ES_MULTILINE | WS_VSCROLL | WS_BORDER, 0, 120, 110, 100, 3);
  std::u16string lines;
  for (int i = 0; i < 40; ++i) {
    std::u16string text = Numbered(u"row ", i);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = text.data();
    SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    SendMessageW(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // No break after the last line, so the edit has exactly 40 lines, as many as the other two
    // have rows, and the same sums hold for all three.
    lines += text + (i < 39 ? u"\r\n" : u"");
  }
  SetWindowTextW(edit, lines.c_str());
  PumpAll();

  for (HWND control : {view, box, edit}) {
    SCOPED_TRACE(GetDlgCtrlID(control));
    VerticalBar bar = BarOf(control);
    ASSERT_NE(GetWindowLongW(control, GWL_STYLE) & WS_VSCROLL, 0);
    // The highest row that can stand at the top. With nMax 39 and a page of 5 it is 35, which
    // shows rows 35 to 39.
    const int last = bar.info.nMax - static_cast<int>(bar.info.nPage) + 1;
    ASSERT_GT(last, 4);
    ASSERT_EQ(FirstInSight(control), 0);
    // Held at its middle and moved down by half the free track: the rows follow
    // while the stylus is still down.
    const int grab = bar.top + (bar.thumb.start + bar.thumb.end) / 2;
    // How far the thumb can move: the bar without its two arrows and without the thumb's own
    // length.
    const int travel = bar.length - 2 * kScrollBarSize - (bar.thumb.end - bar.thumb.start);
    const POINT held{bar.x, grab};
    EXPECT_EQ(WindowFromPoint(held), control);
    POINT client = held;
    // Mouse messages carry client coordinates. The bar is outside the client area, so x lies
    // beyond its right edge here and still has to be understood as the bar.
    ScreenToClient(control, &client);
    // Press, move and release are posted one at a time, not through Drag, so that the state can be
    // checked while the stylus is down.
    PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.x, client.y));
    PumpAll();
    // The press on the thumb takes the capture, so moves keep reaching the control even when the
    // stylus leaves the bar.
    EXPECT_EQ(GetCapture(), control);
    // Created after the press, so the text found below was drawn in answer to the move.
    platform::TextRecorder recorder;
    POINT moved{bar.x, grab + travel / 2};
    ScreenToClient(control, &moved);
    PostMessageW(control, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(moved.x, moved.y));
    PumpAll();
    const int halfway = FirstInSight(control);
    // Half of the travel stands for half of the range; whole rows and whole pixels allow a
    // difference of 1.
    EXPECT_NEAR(halfway, last / 2, 1);
    EXPECT_EQ(GetScrollPos(control, SB_VERT), halfway);
    EXPECT_TRUE(Drawn(recorder.Records(), control, Numbered(u"row ", halfway)));
    // The thumb is drawn where the stylus holds it.
    bar = BarOf(control);
    // The rows scroll in whole steps, so the thumb may settle a pixel or two from the stylus.
    EXPECT_NEAR(bar.top + (bar.thumb.start + bar.thumb.end) / 2, grab + travel / 2, 2);
    EXPECT_EQ(platform::GetScreenPixel(bar.x, bar.top + bar.thumb.start + 3), RGB(192, 192, 192));
    // Just below the up arrow, where the thumb was at first, the lighter grey of the track must
    // show again.
    EXPECT_EQ(platform::GetScreenPixel(bar.x, bar.top + kScrollBarSize + 1), RGB(224, 224, 224));
    // Lifted there: the rows stay, the capture is let go.
    PostMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(moved.x, moved.y));
    PumpAll();
    EXPECT_EQ(FirstInSight(control), halfway);
    EXPECT_EQ(GetCapture(), nullptr);

    // Dragged past the lower arrow, the last rows come in sight; a drag far above
    // the bar brings the first back.
    recorder.Clear();
    // The thumb has moved, so its place is measured again before it is grabbed; the old one might
    // point at the track and page instead.
    bar = BarOf(control);
    const POINT thumb_middle{bar.x, bar.top + (bar.thumb.start + bar.thumb.end) / 2};
    // The end point is 40 beyond the bar, so the position has to stop at its limit and not run
    // past the last row.
    EXPECT_EQ(pw::Drag(thumb_middle, POINT{bar.x, bar.top + bar.length + 40}), control);
    PumpAll();
    EXPECT_EQ(FirstInSight(control), last);
    EXPECT_TRUE(Drawn(recorder.Records(), control, u"row 39"));
    bar = BarOf(control);
    // At the last position the thumb touches the lower arrow, with no track between them.
    EXPECT_EQ(bar.thumb.end, bar.length - kScrollBarSize);
    EXPECT_EQ(platform::GetScreenPixel(bar.x, bar.top + bar.length - kScrollBarSize - 3), RGB(192, 192, 192));
    // Grabbed one pixel below the thumb's upper edge and dragged to the top of the screen, which
    // for the edit is 120 pixels above its bar.
    EXPECT_EQ(pw::Drag(POINT{bar.x, bar.top + bar.thumb.start + 1}, POINT{bar.x, 0}), control);
    PumpAll();
    EXPECT_EQ(FirstInSight(control), 0);
    EXPECT_EQ(GetCapture(), nullptr);
    // A press and release on the thumb without moving leaves the rows alone.
    bar = BarOf(control);
    EXPECT_EQ(pw::Tap(POINT{bar.x, bar.top + bar.thumb.start + 1}), control);
    PumpAll();
    // Had the tap been taken as one on the track, the rows would have paged.
    EXPECT_EQ(FirstInSight(control), 0);
  }
  std::filesystem::create_directories(::testing::TempDir());
  EXPECT_TRUE(platform::SaveWindowPng(dialog_, ::testing::TempDir() + "thumbs_dragged.png"));
  DestroyWindow(dialog_);
  dialog_ = nullptr;
}
