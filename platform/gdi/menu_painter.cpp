// Painting and layout of pop-up menus and command bars in the plain look.
#include "platform/gdi/menu_painter.h"

#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/window/styles.h"

namespace platform {

namespace {

// Measures and draws menus and command bars with plain GDI calls. For pop-up menus, layout and
// painting are separate passes: LayoutPopupMenu measures the texts on a memory context and stores
// a rectangle in each item, and PaintPopupMenu draws from those rectangles, so the layout must
// have run on the same items first. A command bar stores no layout; PaintCommandBar asks
// CommandBarTitleRect and CommandBarButtonRect for each cell, computed afresh from the look. Both
// painters put back the font, text colour and background mode of the caller's context before they
// return.
constexpr int kFrame = 1;         // the menu's frame line
constexpr int kCheckGutter = 16;  // room for the check mark left of the text
constexpr int kArrowGutter = 14;  // room for a sub-menu arrow right of the text
constexpr int kRowPadding = 8;    // added to the font height: rows a stylus can hit
constexpr int kSeparatorHeight = 7;
constexpr int kMinMenuWidth = 48;

HFONT MenuFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

void Fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void Frame(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FrameRect(dc, &r, brush);
  DeleteObject(brush);
}

// LineTo stops short of its end point, so the line covers left to right - 1. The old pen goes back
// before DeleteObject, because a pen must not be deleted while a context has it selected.
void HorizontalLine(HDC dc, int left, int right, int y, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, left, y, nullptr);
  LineTo(dc, right, y);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// The tick of the check boxes, 8 pixels wide and 6 high from (x, y).
void CheckMark(HDC dc, int x, int y, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  // Two strokes one pixel apart vertically make the tick two pixels thick; each goes down two
  // pixels, then up to the right.
  for (int i = 0; i < 2; ++i) {
    MoveToEx(dc, x, y + 3 + i, nullptr);
    LineTo(dc, x + 2, y + 5 + i);
    LineTo(dc, x + 7, y + i);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

// A small triangle pointing right, 4 pixels wide, centred on cy.
void Arrow(HDC dc, int x, int cy, COLORREF colour) {
  // Each column is two pixels shorter than the one before: column 0 runs from cy - 3 to cy + 3 (7
  // pixels), column 3 is the single pixel at cy.
  for (int i = 0; i < 4; ++i) {
    for (int y = cy - 3 + i; y <= cy + 3 - i; ++y) SetPixel(dc, x + i, y, colour);
  }
}

// Measures the font selected in dc at the time, so callers select the menu font first. The floor
// of 8 keeps rows usable if the metrics come back as zero.
int FontHeight(HDC dc) {
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  return std::max<int>(tm.tmHeight, 8);
}

// The width the text takes on one line, prefix marks removed.
int TextWidth(HDC dc, const std::u16string& text) {
  if (text.empty()) return 0;
  RECT r{0, 0, kScreenWidth, kScreenHeight};
  // DT_CALCRECT draws nothing and only writes the needed size into r.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_CALCRECT);
  return std::max<int>(0, r.right - r.left);
}

bool IsSeparator(const MenuItemLook& item) { return (item.flags & MF_SEPARATOR) != 0; }

}  // namespace

// The widest text has to be known before any rectangle can be set, hence two passes over the
// items. Without a memory context the layout still succeeds, with a text width of 0 and a font
// height of 12.
SIZE LayoutPopupMenu(std::vector<MenuItemLook>* items) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old_font = dc != nullptr ? SelectObject(dc, MenuFont()) : nullptr;
  const int row_height = (dc != nullptr ? FontHeight(dc) : 12) + kRowPadding;
  int text_width = 0;
  bool any_popup = false;
  for (const MenuItemLook& item : *items) {
    if (IsSeparator(item)) continue;
    if (dc != nullptr) text_width = std::max(text_width, TextWidth(dc, item.text));
    if (item.flags & MF_POPUP) any_popup = true;
  }
  if (dc != nullptr) {
    if (old_font != nullptr) SelectObject(dc, old_font);
    DeleteDC(dc);
  }
  // The row width without the frame. A widest text of 60 with no sub-menu gives 16 + 60 + 8 = 84,
  // so a window 86 wide; short texts are raised to 46, which makes the window at least 48.
  const int inner = std::clamp(kCheckGutter + text_width + (any_popup ? kArrowGutter : 8), kMinMenuWidth - 2 * kFrame,
                               kScreenWidth - 2 * kFrame);
  int y = kFrame;
  // With a row height of 20, an item, a separator and an item get the rows 1 to 21, 21 to 28 and
  // 28 to 48, and the window is 49 high.
  for (MenuItemLook& item : *items) {
    const int height = IsSeparator(item) ? kSeparatorHeight : row_height;
    item.rect = RECT{kFrame, y, kFrame + inner, y + height};
    y += height;
  }
  // The second value matters for an empty list, where y + kFrame is just 2: the window then still
  // gets the frame and half a row.
  return SIZE{inner + 2 * kFrame, std::max(y + kFrame, 2 * kFrame + row_height / 2)};
}

// The size should be the one LayoutPopupMenu returned, since the frame is drawn along its edge and
// the rows lie just inside it.
void PaintPopupMenu(HDC dc, const std::vector<MenuItemLook>& items, int highlight, SIZE size) {
  if (dc == nullptr) return;
  const RECT whole{0, 0, size.cx, size.cy};
  Fill(dc, whole, GetSysColor(COLOR_MENU));
  Frame(dc, whole, GetSysColor(COLOR_WINDOWFRAME));
  // Without a transparent background mode the text would paint its own box over the highlight
  // fill.
  const int saved_mode = SetBkMode(dc, TRANSPARENT);
  const COLORREF saved_text = GetTextColor(dc);
  HGDIOBJ old_font = SelectObject(dc, MenuFont());
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItemLook& item = items[i];
    const RECT& r = item.rect;
    if (IsSeparator(item)) {
      // A dark line above a light one looks like a groove. For a separator from 21 to 28, mid is
      // 24, so the lines are at 23 and 24. Separators leave the loop here and so are never
      // highlighted.
      const int mid = (r.top + r.bottom) / 2;
      HorizontalLine(dc, r.left + 2, r.right - 2, mid - 1, GetSysColor(COLOR_BTNSHADOW));
      HorizontalLine(dc, r.left + 2, r.right - 2, mid, GetSysColor(COLOR_BTNHIGHLIGHT));
      continue;
    }
    const bool lit = static_cast<int>(i) == highlight;
    const bool grayed = (item.flags & MF_GRAYED) != 0;
    if (lit) Fill(dc, r, GetSysColor(COLOR_HIGHLIGHT));
    // Gray wins over the highlight: a grayed row under the highlight gets the highlight fill but
    // keeps gray text, tick and arrow.
    const COLORREF ink =
        grayed ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
    const int cy = (r.top + r.bottom) / 2;
    if (item.flags & MF_CHECKED) CheckMark(dc, r.left + 4, cy - 3, ink);
    if (item.flags & MF_POPUP) Arrow(dc, r.right - 9, cy, ink);
    SetTextColor(dc, ink);
    // The left and right margins match the gutters LayoutPopupMenu reserved, so the text cannot
    // run into the tick or the arrow. A row without a sub-menu gives up only 2 pixels on the
    // right.
    RECT text{r.left + kCheckGutter, r.top, r.right - ((item.flags & MF_POPUP) ? kArrowGutter : 2), r.bottom};
    DrawTextW(dc, item.text.c_str(), static_cast<int>(item.text.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  }
  if (old_font != nullptr) SelectObject(dc, old_font);
  SetTextColor(dc, saved_text);
  SetBkMode(dc, saved_mode);
}

RECT CommandBarTitleRect(const CommandBarLook& look, int index, int height) {
  if (index < 0 || index >= static_cast<int>(look.titles.size())) return RECT{0, 0, 0, 0};
  return RECT{index * look.title_width, 0, (index + 1) * look.title_width, height};
}

// Buttons start where the titles end, and x adds up the cells before this one. With two titles of
// 40 and a button, a separator and a button 23 wide, button 2 starts at 80 + 23 + 6 = 109 and ends
// at 132.
RECT CommandBarButtonRect(const CommandBarLook& look, int index, int height) {
  if (index < 0 || index >= static_cast<int>(look.buttons.size())) return RECT{0, 0, 0, 0};
  int x = static_cast<int>(look.titles.size()) * look.title_width;
  const int cell = std::max<int>(look.button_size.cx, 1);
  for (int i = 0; i < index; ++i) x += look.buttons[static_cast<size_t>(i)].command == 0 ? kCommandBarSeparatorWidth : cell;
  const int width = look.buttons[static_cast<size_t>(index)].command == 0 ? kCommandBarSeparatorWidth : cell;
  // The height must be at least 1, as std::clamp needs its lower bound not above its upper one. A
  // cell 21 high in a bar of 26 is centred from 2 to 23.
  const int cell_height = std::clamp<int>(look.button_size.cy, 1, height);
  const int top = (height - cell_height) / 2;
  return RECT{x, top, x + width, top + cell_height};
}

namespace {

// A disabled button's picture: each pixel a grey between the grey text colour and
// white, lighter where the picture is lighter, so its shape stays and no colour or
// dark ink shows.
void FadeToGrey(HDC dc, const RECT& area) {
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      const COLORREF pixel = GetPixel(dc, x, y);
      // GetPixel returns CLR_INVALID for a point outside the clipping region, which has no colour
      // to fade.
      if (pixel == CLR_INVALID) continue;
      // The weights add up to 100, so light stays within 0 to 255 and grey within 128 to 255. Pure
      // red gives light 76 and grey 166; black gives 128 and white 255.
      const int light = (GetRValue(pixel) * 30 + GetGValue(pixel) * 59 + GetBValue(pixel) * 11) / 100;
      const int grey = 128 + light / 2;
      SetPixel(dc, x, y, RGB(grey, grey, grey));
    }
  }
}

}  // namespace

// The cells are laid out from (0, 0) and take only their height from client, so client is expected
// to start at the origin.
void PaintCommandBar(HDC dc, const CommandBarLook& look, const RECT& client) {
  if (dc == nullptr) return;
  Fill(dc, client, GetSysColor(COLOR_BTNFACE));
  HorizontalLine(dc, client.left, client.right, client.top, GetSysColor(COLOR_BTNSHADOW));
  const int height = client.bottom - client.top;
  const int saved_mode = SetBkMode(dc, TRANSPARENT);
  const COLORREF saved_text = GetTextColor(dc);
  HGDIOBJ old_font = SelectObject(dc, MenuFont());
  for (int i = 0; i < static_cast<int>(look.titles.size()); ++i) {
    RECT cell = CommandBarTitleRect(look, i, height);
    // Keeps the highlight of an open title off the shadow line along the top of the bar.
    cell.top += 2;
    cell.bottom -= 1;
    const bool open = i == look.open_title;
    if (open) Fill(dc, cell, GetSysColor(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(look.disabled ? COLOR_GRAYTEXT : open ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    const std::u16string& title = look.titles[static_cast<size_t>(i)];
    DrawTextW(dc, title.c_str(), static_cast<int>(title.size()), &cell, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  }
  // If this fails, the separators and the sunken edge are still drawn and only the pictures are
  // left out.
  HDC memory = CreateCompatibleDC(dc);
  for (int i = 0; i < static_cast<int>(look.buttons.size()); ++i) {
    const CommandBarButtonLook& button = look.buttons[static_cast<size_t>(i)];
    RECT cell = CommandBarButtonRect(look, i, height);
    if (button.command == 0) {
      // For a separator from 103 to 109 the two columns are 105 and 106, with two pixels free on
      // either side.
      const int x = (cell.left + cell.right) / 2 - 1;
      for (int y = cell.top + 2; y < cell.bottom - 2; ++y) {
        SetPixel(dc, x, y, GetSysColor(COLOR_BTNSHADOW));
        SetPixel(dc, x + 1, y, GetSysColor(COLOR_BTNHIGHLIGHT));
      }
      continue;
    }
    const bool down = i == look.pressed;
    if (down) DrawEdge(dc, &cell, EDGE_SUNKEN, BF_RECT);
    if (button.strip == nullptr || button.image < 0 || memory == nullptr) continue;
    BITMAP bm{};
    if (GetObject(button.strip, sizeof(bm), &bm) == 0) continue;
    const int src_x = button.image * look.image_size.cx;
    // Cuts the picture to what the strip holds. Image 3 of width 16 starts at 48: a strip 60 wide
    // leaves 12 columns, and one of 48 or less leaves none, so the picture is skipped.
    const int width = std::min<int>(look.image_size.cx, bm.bmWidth - src_x);
    const int image_height = std::min<int>(look.image_size.cy, bm.bmHeight);
    if (width <= 0 || image_height <= 0) continue;
    // Centres by the full image size, not the cut one, so a partly cut picture keeps its place. A
    // held button shifts its picture one pixel right and down.
    const int x = cell.left + (cell.right - cell.left - look.image_size.cx) / 2 + (down ? 1 : 0);
    const int y = cell.top + (cell.bottom - cell.top - look.image_size.cy) / 2 + (down ? 1 : 0);
    HGDIOBJ old = SelectObject(memory, button.strip);
    if (old == nullptr) continue;  // the strip lives in another context just now
    BitBlt(dc, x, y, width, image_height, memory, src_x, 0, SRCCOPY);
    // The strip belongs to the caller and a bitmap can be selected into only one memory context at
    // a time, so it is released at once.
    SelectObject(memory, old);
    // Works on the pixels just copied to dc, so it must follow the BitBlt; the strip itself stays
    // unchanged.
    if (look.disabled) FadeToGrey(dc, RECT{x, y, x + width, y + image_height});
  }
  if (memory != nullptr) DeleteDC(memory);
  if (old_font != nullptr) SelectObject(dc, old_font);
  SetTextColor(dc, saved_text);
  SetBkMode(dc, saved_mode);
}

}  // namespace platform
