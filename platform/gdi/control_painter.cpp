// Painting of the built-in controls in a plain, readable look.
#include "platform/gdi/control_painter.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/image_list.h"
#include "platform/gdi/painter.h"
#include "platform/gdi/window_surface.h"
#include "platform/window/control_layout.h"
#include "platform/window/messages.h"
#include "platform/window/styles.h"
#include "platform/window/window_api.h"

namespace platform {

namespace {

// The type of a static is a number in the low five bits of its style, not a set of flags, so it
// has to be masked out and compared whole.
constexpr DWORD kSsTypeMask = 0x1F;
constexpr DWORD kSsNoPrefix = 0x0080;
constexpr WPARAM kImageBitmap = 0;
// TextOf cuts longer window text to this many characters, while ItemText returns nothing for
// longer items.
constexpr int kMaxText = 4096;
// Side of the check box and of the radio circle in pixels. The radii used for the radio circle are
// worked out for 13, so the two must change together.
constexpr int kBox = 13;
// The list box and list view controls lay their rows out at this height (controls.cpp).
constexpr int kListViewRowHeight = 16;
// A scroll bar's track, lighter than its thumb and arrows.
constexpr COLORREF kScrollTrack = RGB(224, 224, 224);

// Reads the window text through a buffer with one extra place for the terminator, then shrinks the
// string to what was really copied, as the text may have become shorter between the two calls.
std::u16string TextOf(HWND hwnd) {
  const int length = std::min(GetWindowTextLengthW(hwnd), kMaxText);
  if (length <= 0) return {};
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  const int got = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::clamp(got, 0, length)));
  return text;
}

// Works for list boxes and combo boxes alike, the caller naming the message pair. An invalid index
// such as -1 makes the length message answer with a negative error, which gives an empty string.
std::u16string ItemText(HWND hwnd, UINT length_message, UINT text_message, int index) {
  const LRESULT length = SendMessageW(hwnd, length_message, static_cast<WPARAM>(index), 0);
  // The text message carries no buffer size, so the buffer must be sized from the length asked for
  // first; too long an item is left out, not cut.
  if (length <= 0 || length > kMaxText) return {};
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  const LRESULT got = SendMessageW(hwnd, text_message, static_cast<WPARAM>(index),
                                   reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(std::clamp<LRESULT>(got, 0, length)));
  return text;
}

// The brush lives only for this call. FillRect leaves out the right and bottom edges, so
// rectangles that share an edge do not overlap.
void Fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// FrameRect draws a border one unit wide inside the rectangle, so framing the client area stays
// within it but covers what was drawn at its edge. Painters whose content reaches the edge
// therefore frame last.
void Frame(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FrameRect(dc, &r, brush);
  DeleteObject(brush);
}

// Asks the parent for the control's colours (WM_CTLCOLOR*), with the defaults
// set first; fills the client area with the brush given, or with fallback.
void Background(HWND hwnd, HDC dc, UINT message, int fallback, const RECT& client) {
  // The defaults go in before the parent is asked, because its handler may change the colours of
  // this same context and those changes must stand.
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(fallback));
  HWND parent = GetParent(hwnd);
  HBRUSH brush = nullptr;
  if (parent != nullptr) {
    brush = reinterpret_cast<HBRUSH>(SendMessageW(parent, message, reinterpret_cast<WPARAM>(dc),
                                                  reinterpret_cast<LPARAM>(hwnd)));
  }
  // The parent's answer is an untyped number from a window procedure; anything that is not a brush
  // is replaced by the fallback's system brush.
  if (brush == nullptr || GetObjectType(brush) != OBJ_BRUSH) brush = GetSysColorBrush(fallback);
  FillRect(dc, &client, brush);
  SetBkMode(dc, TRANSPARENT);
}

// A control's text: whole where it fits, else ending in "..." (on its last line
// that fits, for wrapped text).
void DrawTextIn(HDC dc, const std::u16string& text, RECT r, UINT format) {
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_END_ELLIPSIS);
}

void PaintStaticContent(HWND hwnd, HDC dc, DWORD style, const RECT& client) {
  // The background comes first in any case, so a static without an image, or of a type not drawn
  // here, still shows a clean area in the parent's colours.
  Background(hwnd, dc, WM_CTLCOLORSTATIC, COLOR_WINDOW, client);
  const DWORD type = style & kSsTypeMask;
  if (type == SS_BITMAP) {
    auto bitmap = reinterpret_cast<HBITMAP>(SendMessageW(hwnd, STM_GETIMAGE, kImageBitmap, 0));
    BITMAP bm{};
    if (bitmap == nullptr || GetObject(bitmap, sizeof(bm), &bm) == 0) return;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    int x = 0;
    int y = 0;
    if (style & SS_CENTERIMAGE) {
      // The client area starts at 0, so its right edge is its width: a bitmap 40 wide in 100 is
      // placed at 30. A larger bitmap gets a negative offset and loses the same amount on both
      // sides.
      x = (client.right - bm.bmWidth) / 2;
      y = (client.bottom - bm.bmHeight) / 2;
    }
    BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY);
    // The bitmap was obtained from the control and is not deleted here. Putting the old one back
    // before DeleteDC leaves it free to be selected into another context.
    SelectObject(memory, old);
    DeleteDC(memory);
    return;
  }
  if (type == SS_ICON) {
    auto icon = reinterpret_cast<HICON>(SendMessageW(hwnd, STM_GETICON, 0, 0));
    if (icon != nullptr) DrawIcon(dc, 0, 0, icon);
    return;
  }
  if (type > SS_LEFTNOWORDWRAP) return;
  UINT format = (style & kSsNoPrefix) ? DT_NOPREFIX : 0;
  if (type == SS_CENTER) format |= DT_CENTER;
  if (type == SS_RIGHT) format |= DT_RIGHT;
  // For text, SS_CENTERIMAGE means one line centred vertically. DT_VCENTER works only together
  // with DT_SINGLELINE, so wrapping is not combined with it.
  if (style & SS_CENTERIMAGE) {
    format |= DT_SINGLELINE | DT_VCENTER;
  } else if (type != SS_LEFTNOWORDWRAP) {
    format |= DT_WORDBREAK;
  }
  // The grey is set after Background, so a disabled static is grey even when the parent chose
  // another text colour.
  if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  DrawTextIn(dc, TextOf(hwnd), client, format);
}

// A static's content, then its one-pixel border when it has WS_BORDER: a static
// one dialog unit high with a border is a separator line.
void PaintStatic(HWND hwnd, HDC dc, DWORD style, const RECT& client) {
  PaintStaticContent(hwnd, dc, style, client);
  if (style & WS_BORDER) Frame(dc, client, GetSysColor(COLOR_WINDOWFRAME));
}

// Paints three kinds of look: push-like buttons with a raised face, group boxes, and check boxes
// or radio buttons with a label. The first two return early, so the code after them deals only
// with boxes and their labels. Only the last two ask the parent for colours.
void PaintButton(HWND hwnd, HDC dc, DWORD style, const RECT& client) {
  const DWORD type = style & BS_TYPEMASK;
  const LRESULT state = SendMessageW(hwnd, BM_GETSTATE, 0, 0);
  const bool enabled = IsWindowEnabled(hwnd) != FALSE;
  const std::u16string text = TextOf(hwnd);
  const bool push_like = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON ||
                         type == BS_USERBUTTON || (style & BS_PUSHLIKE);
  if (push_like) {
    // A check box or radio button with BS_PUSHLIKE stays sunken while checked, not only while it
    // is pressed.
    const bool down = (state & BST_PUSHED) || ((style & BS_PUSHLIKE) && (state & BST_CHECKED));
    Fill(dc, client, GetSysColor(COLOR_BTNFACE));
    Frame(dc, client, GetSysColor(COLOR_WINDOWFRAME));
    RECT inner{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    // The default button gets a second dark ring, and inner shrinks by another pixel so that the
    // raised edge is drawn inside both.
    if (type == BS_DEFPUSHBUTTON) {
      Frame(dc, inner, GetSysColor(COLOR_WINDOWFRAME));
      inner = RECT{inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1};
    }
    DrawEdge(dc, &inner, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    RECT r = inner;
    // A pressed button moves its text one pixel right and down. The focus rectangle below is taken
    // from inner and stays in place.
    if (down) r = RECT{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
    DrawTextIn(dc, text, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (state & BST_FOCUS) {
      RECT focus{inner.left + 2, inner.top + 2, inner.right - 2, inner.bottom - 2};
      DrawFocusRect(dc, &focus);
    }
    return;
  }
  Background(hwnd, dc, WM_CTLCOLORSTATIC, COLOR_WINDOW, client);
  if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  if (type == BS_GROUPBOX) {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // The frame's top line runs through the middle of the title: with a text height of 16 it lies
    // 8 pixels below the client's top.
    const RECT frame{client.left, client.top + tm.tmHeight / 2, client.right, client.bottom};
    Frame(dc, frame, GetSysColor(COLOR_BTNSHADOW));
    if (!text.empty()) {
      SIZE size{};
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
      // The band leaves 2 pixels on both sides of the title: the text starts at left + 8 and ends
      // at left + 8 + its width, the band at left + 10 + its width.
      const RECT band{client.left + 6, client.top, client.left + 10 + size.cx, client.top + tm.tmHeight};
      // The band hides the frame line behind the title, so it must be filled after the frame and
      // before the text. Its colour is the context's background colour, which the parent may have
      // set in Background.
      Fill(dc, band, GetBkColor(dc));
      DrawTextIn(dc, text, RECT{band.left + 2, band.top, band.right, band.bottom}, DT_SINGLELINE);
    }
    return;
  }
  const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
  // Centres the box vertically: a client 20 high puts its top at (20 - 13) / 2 = 3.
  const int top = (client.top + client.bottom - kBox) / 2;
  const bool left_text = (style & BS_LEFTTEXT) != 0;
  // With BS_LEFTTEXT the box goes to the right edge and the label takes the room to its left,
  // right-aligned.
  const int box_left = left_text ? client.right - kBox : client.left;
  const RECT box{box_left, top, box_left + kBox, top + kBox};
  const COLORREF ink = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
  if (radio) {
    // A round box: rows of a circle of diameter 13, the dot of diameter 5.
    for (int y = 0; y < kBox; ++y) {
      for (int x = 0; x < kBox; ++x) {
        // Distances are doubled so that the centre of an odd-sized box is a whole number: x runs
        // from -12 to 12 and is 0 at the sixth step. The radii are doubled in the same way.
        const int dx = 2 * x - (kBox - 1);
        const int dy = 2 * y - (kBox - 1);
        const int d2 = dx * dx + dy * dy;
        // In the middle row, x = 0 and x = 1 give 144 and 100 and belong to the ring, while x = 2
        // gives 64 and is inside. A corner gives 288 and keeps the background.
        if (d2 <= 13 * 13 && d2 >= 10 * 10) SetPixel(dc, box.left + x, box.top + y, ink);
        else if (d2 < 10 * 10) SetPixel(dc, box.left + x, box.top + y, GetSysColor(COLOR_WINDOW));
        // A separate test, not an else, because the dot lies within the inside that was just
        // filled and has to be drawn over it.
        if ((state & BST_CHECKED) && d2 <= 5 * 5) SetPixel(dc, box.left + x, box.top + y, ink);
      }
    }
  } else {
    // The indeterminate state shows the same tick as the checked one, but on the button face
    // colour instead of the window colour.
    Fill(dc, box, GetSysColor((state & BST_INDETERMINATE) ? COLOR_BTNFACE : COLOR_WINDOW));
    Frame(dc, box, ink);
    if (state & (BST_CHECKED | BST_INDETERMINATE)) {
      HPEN pen = CreatePen(PS_SOLID, 1, ink);
      HGDIOBJ old = SelectObject(dc, pen);
      // The tick is drawn twice, the second time one pixel lower, which makes its strokes thicker.
      // LineTo leaves out its end point, so the long stroke stops one pixel short of the last
      // coordinates.
      for (int i = 0; i < 2; ++i) {
        MoveToEx(dc, box.left + 3, box.top + 6 + i, nullptr);
        LineTo(dc, box.left + 5, box.top + 8 + i);
        LineTo(dc, box.left + 10, box.top + 3 + i);
      }
      // A pen still selected into a context cannot be deleted properly, so the old one goes back
      // first.
      SelectObject(dc, old);
      DeleteObject(pen);
    }
  }
  RECT label = left_text ? RECT{client.left, client.top, box.left - 4, client.bottom}
                         : RECT{box.right + 4, client.top, client.right, client.bottom};
  const UINT align = left_text ? DT_RIGHT : DT_LEFT;
  if (style & BS_MULTILINE) {
    // Its lines (broken at line ends and to the width), centred as a block.
    RECT block = label;
    // DT_CALCRECT only measures: it draws nothing and sets the block's bottom to the height of the
    // wrapped text. The alignment and breaking flags match the real drawing below, so both break
    // lines alike.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &block, DT_WORDBREAK | DT_CALCRECT | align);
    const int height = block.bottom - block.top;
    // A block 26 high in a client 40 high starts at 7. One taller than the client starts at its
    // top, so the first lines stay readable and the end is lost.
    label.top = std::max(client.top, (client.top + client.bottom - height) / 2);
    DrawTextIn(dc, text, label, DT_WORDBREAK | align);
  } else {
    DrawTextIn(dc, text, label, DT_VCENTER | DT_SINGLELINE | align);
  }
  if (state & BST_FOCUS) {
    RECT focus{label.left - 1, client.top, label.right, client.bottom};
    DrawFocusRect(dc, &focus);
  }
}

// Width of the characters [from, to). An empty or reversed range gives 0 without a call, which a
// caret at the start of a line relies on.
int TextWidth(HDC dc, const std::u16string& text, size_t from, size_t to) {
  SIZE size{0, 0};
  if (to > from) GetTextExtentPoint32W(dc, text.c_str() + from, static_cast<int>(to - from), &size);
  return static_cast<int>(size.cx);
}

// One line of an edit, [from, to) of text, left at x in the band top..bottom: the
// part inside the selection [selected_from, selected_to) on the highlight colour.
void EditLineText(HDC dc, const std::u16string& text, size_t from, size_t to, int x, int top, int bottom,
                  size_t selected_from, size_t selected_to) {
  // An edit's text is laid out by the control (the caret stands between its
  // characters): drawn as given, never shortened.
  const auto draw = [dc](const std::u16string& piece, RECT r) {
    DrawTextW(dc, piece.c_str(), static_cast<int>(piece.size()), &r, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
  };
  // The line is measured over its whole range before anything is drawn, so the rectangle for the
  // text is as wide as the text and does not depend on the client area. Keeping it within the
  // control is left to the clipping.
  const int right = x + TextWidth(dc, text, from, to);
  draw(text.substr(from, to - from), RECT{x, top, right + 1, bottom});
  // Cuts the selection to this line: a line [10, 20) with a selection [15, 30) lights 15 to 20.
  // Lines outside the selection get an empty range and return here, as do lines of an edit without
  // focus.
  const size_t lit_from = std::max(from, selected_from);
  const size_t lit_to = std::min(to, selected_to);
  if (lit_from >= lit_to) return;
  const COLORREF saved = GetTextColor(dc);
  // Both edges are measured from the line's start, so the highlighted piece lies over the same
  // characters drawn in the normal colour.
  const int lit_left = x + TextWidth(dc, text, from, lit_from);
  const int lit_right = x + TextWidth(dc, text, from, lit_to);
  Fill(dc, RECT{lit_left, top, lit_right, bottom}, GetSysColor(COLOR_HIGHLIGHT));
  SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  draw(text.substr(lit_from, lit_to - lit_from), RECT{lit_left, top, lit_right + 1, bottom});
  // PaintEdit sets the text colour once for its lines, so the highlight colour must not remain for
  // the next one.
  SetTextColor(dc, saved);
}

// Edits draw their text line by line as the control lays it out (control_layout.h),
// the selection highlighted and, while focused, the caret before the character at
// the selection's moving end.
void PaintEdit(HWND hwnd, HDC dc, DWORD style, const RECT& client) {
  Background(hwnd, dc, WM_CTLCOLOREDIT, COLOR_WINDOW, client);
  if (style & WS_BORDER) Frame(dc, client, GetSysColor(COLOR_WINDOWFRAME));
  // The text may have been cut by TextOf while the control still reports positions in the full
  // text. The caret and the selection are therefore limited to its size below, which keeps substr
  // and the measuring in range.
  std::u16string text = TextOf(hwnd);
  const auto mask = static_cast<char16_t>(SendMessageW(hwnd, EM_GETPASSWORDCHAR, 0, 0));
  // The mask replaces the characters before anything is measured, so the caret and the selection
  // fit the masked glyphs and the real text is not drawn.
  if ((style & ES_PASSWORD) && mask != 0) std::fill(text.begin(), text.end(), mask);
  const bool enabled = IsWindowEnabled(hwnd) != FALSE;
  if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  const bool focused = GetFocus() == hwnd && enabled;
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  // EM_GETSEL returns its two ends in order and does not tell which one moves, so the caret's
  // position is asked for separately.
  const DWORD caret = std::min<DWORD>(
      static_cast<DWORD>(SendMessageW(hwnd, platform::window::kEditGetCaret, 0, 0)), static_cast<DWORD>(text.size()));
  // The selection shows while the edit has the focus.
  const size_t lit_from = focused ? std::min<size_t>(start, text.size()) : 0;
  // Without focus both ends are 0, an empty selection that EditLineText skips.
  const size_t lit_to = focused ? std::min<size_t>(end, text.size()) : 0;
  const RECT area = platform::window::EditTextArea(client);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // At least 1, because the number of lines in sight is found by dividing by it.
  const int line_height = std::max<int>(tm.tmHeight, 1);
  const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
  if ((style & ES_MULTILINE) == 0) {
    const int left = platform::window::EditTextLeft(style, client, TextWidth(dc, text, 0, text.size()));
    EditLineText(dc, text, 0, text.size(), left, area.top, area.bottom, lit_from, lit_to);
    if (focused) {
      // The caret is one pixel wide; stopping it at right - 2 leaves the last column to the border
      // when the text is wider than the client.
      const int x = std::min<int>(left + TextWidth(dc, text, 0, caret), client.right - 2);
      const int middle = (area.top + area.bottom) / 2;
      // The caret is as tall as the font, but at least 4 pixels, around the middle of the text
      // area: height 16 about a middle of 12 gives 4 to 20. The limits in the fill keep it off the
      // top and bottom border lines.
      const int half = std::max<int>(tm.tmHeight, 4) / 2;
      Fill(dc, RECT{x, std::max<int>(middle - half, client.top + 1), x + 1, std::min<int>(middle + half, client.bottom - 1)},
           ink);
    }
    return;
  }
  // Lines are broken with the context's current font, so the control's font must already be
  // selected, as PaintStandardControl does.
  const std::vector<platform::window::EditLine> lines =
      platform::window::EditLines(dc, text, area.right - area.left);
  const int count = static_cast<int>(lines.size());
  // Only whole lines count: 100 pixels at 16 a line give 6, and a very low edit still counts as
  // one.
  const int in_sight = std::max(1, static_cast<int>((area.bottom - area.top) / line_height));
  const int first = std::clamp(static_cast<int>(SendMessageW(hwnd, EM_GETFIRSTVISIBLELINE, 0, 0)), 0,
                               std::max(0, count - in_sight));
  if (style & WS_VSCROLL) {
    // The bar shows which of the lines are in sight.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL | SIF_DISABLENOSCROLL, 0, count - 1,
                    static_cast<UINT>(in_sight), first, 0};
    // The range is 0 to count - 1 and the page is the lines in sight, so a bar over 10 lines with
    // 6 in sight ends at position 4, the same limit as for first. FALSE asks for no redraw of the
    // bar from within this paint.
    SetScrollInfo(hwnd, SB_VERT, &info, FALSE);
  }
  // The loop below draws one line more than fits whole, and lines may be wider than the area; the
  // clip cuts both at its edges.
  IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
  const size_t caret_line = platform::window::EditLineOf(lines, caret);
  // The extra line is the one partly in sight at the bottom: of 100 pixels at 16 a line, 4 are
  // left for a seventh.
  for (int i = first; i < count && i < first + in_sight + 1; ++i) {
    const platform::window::EditLine& line = lines[static_cast<size_t>(i)];
    const int top = area.top + (i - first) * line_height;
    const int left = platform::window::EditTextLeft(style, client, TextWidth(dc, text, line.start, line.end));
    EditLineText(dc, text, line.start, line.end, left, top, top + line_height, lit_from, lit_to);
    if (focused && static_cast<size_t>(i) == caret_line) {
      const int x = std::min<int>(left + TextWidth(dc, text, line.start, caret), area.right);
      Fill(dc, RECT{x, top, x + 1, top + line_height}, ink);
    }
  }
}

// Sets the text colour in both cases, since the row before may have left the highlight colour in
// the context. The text is inset 2 pixels on either side, the highlight fills the full row.
void DrawRow(HDC dc, const std::u16string& text, const RECT& row, bool selected) {
  if (selected) {
    Fill(dc, row, GetSysColor(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  } else {
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  }
  DrawTextIn(dc, text, RECT{row.left + 2, row.top, row.right - 2, row.bottom},
             DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void PaintListBox(HWND hwnd, HDC dc, DWORD style, const RECT& client) {
  Background(hwnd, dc, WM_CTLCOLORLISTBOX, COLOR_WINDOW, client);
  const int count = static_cast<int>(SendMessageW(hwnd, LB_GETCOUNT, 0, 0));
  const int top = std::max(0, static_cast<int>(SendMessageW(hwnd, LB_GETTOPINDEX, 0, 0)));
  const int current = static_cast<int>(SendMessageW(hwnd, LB_GETCURSEL, 0, 0));
  // With multiple selection the state is asked for row by row; otherwise the single current index
  // is compared. No selection gives -1, which equals no row, and the test for more than 0 also
  // leaves out an error answer.
  const bool multiple = (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
  // Rows as tall as the control lays them out for taps.
  const int height = kListViewRowHeight;
  // Rows start at the control's top index and stop at the first one wholly below the client area,
  // so a long list costs only the rows in sight. The last row may be cut.
  for (int i = top, y = client.top; i < count && y < client.bottom; ++i, y += height) {
    const bool selected = multiple ? SendMessageW(hwnd, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0 : i == current;
    DrawRow(dc, ItemText(hwnd, LB_GETTEXTLEN, LB_GETTEXT, i),
            RECT{client.left + 1, y, client.right - 1, y + height}, selected);
  }
  // Framed last, because a row cut by the bottom edge would otherwise cover the border.
  if (style & WS_BORDER) Frame(dc, client, GetSysColor(COLOR_WINDOWFRAME));
}

// Paints the closed part of the combo box: the frame, the text and the arrow button. The height
// comes from ComboBoxHeight, given the font and the client height, so the box need not fill the
// whole client area.
void PaintComboBox(HWND hwnd, HDC dc, DWORD style, const RECT& client) {
  Background(hwnd, dc, WM_CTLCOLOREDIT, COLOR_WINDOW, client);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  const int height = platform::window::ComboBoxHeight(tm.tmHeight, client.bottom - client.top);
  const RECT box{client.left, client.top, client.right, client.top + height};
  Frame(dc, box, GetSysColor(COLOR_WINDOWFRAME));
  const int current = static_cast<int>(SendMessageW(hwnd, CB_GETCURSEL, 0, 0));
  // The low two bits of the style tell the kinds apart. A drop-down list shows its selected item,
  // and with no selection the index -1 makes ItemText return nothing. The other kinds have an
  // editable text, so the window text replaces the item in the next step.
  std::u16string text = (style & 0x3) == CBS_DROPDOWNLIST || current >= 0
                            ? ItemText(hwnd, CB_GETLBTEXTLEN, CB_GETLBTEXT, current)
                            : std::u16string();
  if ((style & 0x3) != CBS_DROPDOWNLIST) text = TextOf(hwnd);
  SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  const int arrow_width = platform::window::ComboArrowWidth(height);
  // The text ends 2 pixels before the arrow button, so a long item is shortened with dots and does
  // not run under it.
  DrawTextIn(dc, text, RECT{box.left + 3, box.top, box.right - arrow_width - 2, box.bottom},
             DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  RECT arrow{box.right - arrow_width, box.top + 1, box.right - 1, box.bottom - 1};
  Fill(dc, arrow, GetSysColor(COLOR_BTNFACE));
  DrawEdge(dc, &arrow, EDGE_RAISED, BF_RECT);
  const int cx = (arrow.left + arrow.right) / 2;
  const int cy = (arrow.top + arrow.bottom) / 2 - 1;
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
  HGDIOBJ old = SelectObject(dc, pen);
  // A downward triangle of three lines, 7, 5 and 3 pixels wide. LineTo leaves out its end point,
  // so the first line covers cx - 3 to cx + 3.
  for (int i = 0; i < 3; ++i) {
    MoveToEx(dc, cx - 3 + i, cy + i, nullptr);
    LineTo(dc, cx + 4 - i, cy + i);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

// Rows and cells are laid out over the whole list, but only those that meet `seen`
// (the part of the client area the paint may change) are drawn.
void PaintListView(HWND hwnd, HDC dc, DWORD style, const RECT& client) {
  Background(hwnd, dc, WM_CTLCOLORLISTBOX, COLOR_WINDOW, client);
  // Starts as the whole client area and is narrowed only when the clip box is a real region; with
  // other answers the rows are drawn as if everything were in sight.
  RECT seen = client;
  RECT clip{};
  const int clip_kind = GetClipBox(dc, &clip);
  if (clip_kind == SIMPLEREGION || clip_kind == COMPLEXREGION) seen = platform::IntersectRects(client, clip);
  // Tests whether a column meets the seen range, edges that only touch not counting. A column of
  // width 0 is never drawn.
  const auto column_seen = [&seen](int x, int width) { return width > 0 && x < seen.right && x + width > seen.left; };
  // Rows as tall as the control lays them out for taps.
  const int height = kListViewRowHeight;
  int y = client.top;
  std::vector<int> widths;
  const bool report = (style & LVS_TYPEMASK) == LVS_REPORT;
  POINT origin{0, 0};
  SendMessageW(hwnd, LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(&origin));
  // The view's horizontal origin shifts the columns: scrolled right by 50, the first column starts
  // 50 pixels left of the client area. Header and rows both start from this value and so stay
  // lined up.
  const int left = client.left - origin.x;
  if (report) {
    // Collects the column widths until the control has no further column, at most 32. They serve
    // both the header and the cells below.
    for (int column = 0; column < 32; ++column) {
      char16_t name[64] = {};
      LVCOLUMNW lvc{};
      lvc.mask = LVCF_WIDTH | LVCF_TEXT;
      lvc.pszText = name;
      lvc.cchTextMax = 63;
      if (!SendMessageW(hwnd, LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&lvc))) break;
      widths.push_back(lvc.cx);
    }
    if (!(style & LVS_NOCOLUMNHEADER) && !widths.empty()) {
      int x = left;
      for (size_t column = 0; column < widths.size(); ++column) {
        char16_t name[64] = {};
        LVCOLUMNW lvc{};
        lvc.mask = LVCF_TEXT;
        lvc.pszText = name;
        // One less than the buffer, which was zeroed, so the last character stays 0 and the text
        // is terminated even when it fills the buffer.
        lvc.cchTextMax = 63;
        SendMessageW(hwnd, LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(&lvc));
        RECT cell{x, y, x + widths[column], y + height};
        if (column_seen(x, widths[column]) && y < seen.bottom && y + height > seen.top) {
          Fill(dc, cell, GetSysColor(COLOR_BTNFACE));
          DrawEdge(dc, &cell, EDGE_RAISED, BF_RECT);
          SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
          DrawTextIn(dc, name, RECT{cell.left + 3, cell.top, std::min<int>(cell.right - 2, client.right), cell.bottom},
                     DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
        x += widths[column];
      }
      // The header takes its row even when the clip left it undrawn; otherwise the items would
      // move up during a partial paint.
      y += height;
    }
  }
  // Outside report view, or in a report without columns, the loop below still needs one column,
  // which then spans the client width.
  if (widths.empty()) widths.push_back(client.right - client.left);
  // The small images go before the first column's text.
  auto images = reinterpret_cast<HIMAGELIST>(SendMessageW(hwnd, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
  int image_width = 0;
  int image_height = 0;
  if (images != nullptr && !ImageList_GetIconSize(images, &image_width, &image_height)) images = nullptr;
  const int count = static_cast<int>(SendMessageW(hwnd, LVM_GETITEMCOUNT, 0, 0));
  int item = std::max(0, static_cast<int>(SendMessageW(hwnd, LVM_GETTOPINDEX, 0, 0)));
  // Jumps over whole rows above the seen part without asking the control about them: with y = 16,
  // seen.top = 100 and rows of 16, 84 / 16 = 5 rows are skipped and y becomes 96, the row that
  // contains 100.
  if (seen.top > y) {
    const int above = (seen.top - y) / height;
    item += above;
    y += above * height;
  }
  for (; item < count && y < seen.bottom; ++item, y += height) {
    const bool selected =
        (SendMessageW(hwnd, LVM_GETITEMSTATE, static_cast<WPARAM>(item), LVIS_SELECTED) & LVIS_SELECTED) != 0;
    // The highlight runs across the whole client width, beyond the last column too, and is filled
    // before the images and texts go over it.
    const RECT row{client.left, y, client.right, y + height};
    if (selected) Fill(dc, row, GetSysColor(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    int x = left;
    for (size_t column = 0; column < widths.size(); ++column) {
      // An unseen column must still advance x, or the columns after it would be drawn too far
      // left.
      if (!column_seen(x, widths[column])) {
        x += widths[column];
        continue;
      }
      int text_left = x + 3;
      if (column == 0 && images != nullptr) {
        LVITEMW image_item{};
        image_item.mask = LVIF_IMAGE;
        image_item.iItem = item;
        // A negative image index means that the item has no image. The drawing is then skipped,
        // but not the room for it.
        if (SendMessageW(hwnd, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&image_item)) && image_item.iImage >= 0) {
          // Cut to the column: the image is drawn through a context limited to it.
          const int saved = SaveDC(dc);
          IntersectClipRect(dc, x, y, x + widths[column], y + height);
          ImageList_Draw(images, image_item.iImage, dc, x + 1, y + (height - image_height) / 2, ILD_TRANSPARENT);
          RestoreDC(dc, saved);
        }
        // The text starts after the image's width whether or not this item has an image, so the
        // first column stays aligned: an image 16 wide puts the text at x + 19.
        text_left = x + 1 + image_width + 2;
      }
      {
        char16_t text[260] = {};
        LVITEMW lvi{};
        lvi.iSubItem = static_cast<int>(column);
        lvi.pszText = text;
        // Leaves the last of the 260 zeroed characters untouched as the terminator, so a longer
        // text is cut and still ends properly.
        lvi.cchTextMax = 259;
        SendMessageW(hwnd, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lvi));
        // A cell the client area's edge cuts shows what fits of it before the edge.
        DrawTextIn(dc, text, RECT{text_left, y, std::min<int>(x + widths[column] - 2, client.right), y + height},
                   DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      }
      x += widths[column];
    }
  }
  // The highlight of a selected row reaches the client's edges, so the border has to come after
  // the rows.
  if (style & WS_BORDER) Frame(dc, client, GetSysColor(COLOR_WINDOWFRAME));
}

void PaintTrackbar(HWND hwnd, HDC dc, DWORD, const RECT& client) {
  Background(hwnd, dc, WM_CTLCOLORSTATIC, COLOR_WINDOW, client);
  // The control places its channel and thumb, so that taps land where they are drawn.
  RECT channel{};
  RECT knob{};
  SendMessageW(hwnd, platform::window::TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
  SendMessageW(hwnd, platform::window::TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&knob));
  DrawEdge(dc, &channel, EDGE_SUNKEN, BF_RECT);
  // The thumb goes over the channel, so it is filled and edged after it. Both rectangles start
  // empty and are filled in by the control through the pointers sent above.
  Fill(dc, knob, GetSysColor(COLOR_BTNFACE));
  DrawEdge(dc, &knob, EDGE_RAISED, BF_RECT);
}

void PaintProgress(HWND hwnd, HDC dc, DWORD style, const RECT& client) {
  Fill(dc, client, GetSysColor(COLOR_WINDOW));
  Frame(dc, client, GetSysColor(COLOR_BTNSHADOW));
  // PBM_GETRANGE returns the low limit for TRUE and the high one for FALSE.
  const int low = static_cast<int>(SendMessageW(hwnd, PBM_GETRANGE, TRUE, 0));
  const int high = static_cast<int>(SendMessageW(hwnd, PBM_GETRANGE, FALSE, 0));
  const int pos = static_cast<int>(SendMessageW(hwnd, PBM_GETPOS, 0, 0));
  // A range of 0 would otherwise divide by zero below. Then done is 0 as well and the bar stays
  // empty.
  const int span = std::max(1, high - low);
  const int done = std::clamp(pos, low, high) - low;
  RECT bar{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
  if (style & PBS_VERTICAL) {
    // A vertical bar grows from the bottom up, so its top moves. The product is taken in 64 bits
    // because a range may be large: 98 pixels with 30 of 100 done give 98 * 30 / 100 = 29.
    bar.top = bar.bottom - static_cast<int>(static_cast<int64_t>(bar.bottom - bar.top) * done / span);
  } else {
    bar.right = bar.left + static_cast<int>(static_cast<int64_t>(bar.right - bar.left) * done / span);
  }
  Fill(dc, bar, GetSysColor(COLOR_HIGHLIGHT));
}

void DrawArrow(HDC dc, const RECT& box, int direction) {
  // direction: 0 up, 1 down, 2 left, 3 right; a small filled triangle.
  const int cx = (box.left + box.right) / 2;
  const int cy = (box.top + box.bottom) / 2;
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
  HGDIOBJ old = SelectObject(dc, pen);
  // Step i draws a line of 2 * i + 1 pixels, so the triangle grows from its tip: 1, 3, 5.
  // Directions 0 and 2 start at cy - 1 or cx - 1 and move forward, the others start at the
  // opposite side and move back. The + 1 at the line's end makes up for the point that LineTo
  // leaves out.
  for (int i = 0; i < 3; ++i) {
    const int reach = i;
    switch (direction) {
      case 0: MoveToEx(dc, cx - reach, cy - 1 + i, nullptr); LineTo(dc, cx + reach + 1, cy - 1 + i); break;
      case 1: MoveToEx(dc, cx - reach, cy + 1 - i, nullptr); LineTo(dc, cx + reach + 1, cy + 1 - i); break;
      case 2: MoveToEx(dc, cx - 1 + i, cy - reach, nullptr); LineTo(dc, cx - 1 + i, cy + reach + 1); break;
      default: MoveToEx(dc, cx + 1 - i, cy - reach, nullptr); LineTo(dc, cx + 1 - i, cy + reach + 1); break;
    }
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

// Works in three steps whose order matters: measure the texts with the current font, hand the
// widths to the control, then ask it for the tab rectangles that result. Asking for the rectangles
// first would give places for older widths. The arrows are drawn last, over the tabs.
void PaintTabs(HWND hwnd, HDC dc, const RECT& client) {
  Fill(dc, client, GetSysColor(COLOR_WINDOW));
  // Limits the tabs to 64 and turns an error answer into 0, so the two vectors and the count sent
  // to the control agree.
  const int count = std::clamp(static_cast<int>(SendMessageW(hwnd, TCM_GETITEMCOUNT, 0, 0)), 0, 64);
  const int current = static_cast<int>(SendMessageW(hwnd, TCM_GETCURSEL, 0, 0));
  std::vector<std::u16string> texts;
  std::vector<int> widths;
  for (int i = 0; i < count; ++i) {
    char16_t text[128] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 127;
    SendMessageW(hwnd, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    texts.emplace_back(text);
    SIZE size{};
    GetTextExtentPoint32W(dc, text, static_cast<int>(texts.back().size()), &size);
    // 12 pixels more than the text, 6 for either side, which is also the inset used for the text
    // of a cut tab.
    widths.push_back(size.cx + 12);
  }
  // The control lays the tabs out (and scrolls them) by these widths.
  SendMessageW(hwnd, window::kTabSetWidths, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(widths.data()));
  SetBkMode(dc, TRANSPARENT);
  for (int i = 0; i < count; ++i) {
    RECT tab{};
    // The control may give no rectangle for a tab, and that tab is then skipped.
    if (!SendMessageW(hwnd, window::kTabGetItemRect, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tab))) continue;
    Fill(dc, tab, GetSysColor(i == current ? COLOR_WINDOW : COLOR_BTNFACE));
    // The current tab has no bottom edge and the window colour, so it looks joined to the page
    // below it.
    DrawEdge(dc, &tab, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT | (i == current ? 0 : BF_BOTTOM));
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    // A tab cut by the arrows shows the start of its text.
    const bool cut = tab.right - tab.left < widths[static_cast<size_t>(i)];
    const RECT text_box{cut ? tab.left + 6 : tab.left, tab.top, tab.right, tab.bottom};
    DrawTextIn(dc, texts[static_cast<size_t>(i)], text_box,
               (cut ? DT_LEFT : DT_CENTER) | DT_VCENTER | DT_SINGLELINE);
  }
  RECT arrows{};
  if (SendMessageW(hwnd, window::kTabGetArrows, 0, reinterpret_cast<LPARAM>(&arrows))) {
    const int middle = (arrows.left + arrows.right) / 2;
    // The two halves are copied into box because DrawEdge takes a pointer to a rectangle it may
    // change.
    for (RECT box : {RECT{arrows.left, arrows.top, middle, arrows.bottom}, RECT{middle, arrows.top, arrows.right, arrows.bottom}}) {
      Fill(dc, box, GetSysColor(COLOR_BTNFACE));
      DrawEdge(dc, &box, EDGE_RAISED, BF_RECT);
    }
    DrawArrow(dc, RECT{arrows.left, arrows.top, middle, arrows.bottom}, 2);
    DrawArrow(dc, RECT{middle, arrows.top, arrows.right, arrows.bottom}, 3);
  }
}

// Compares without regard to case, as window class names are matched, so a class registered as
// "Button" equals u"BUTTON". Only the letters a to z are folded; other characters must be
// identical.
bool SameName(const std::u16string& a, const char16_t* b) {
  const std::u16string_view other(b);
  if (a.size() != other.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i];
    char16_t y = other[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}


// One bar in window coordinates: `bar` is its whole strip.
void PaintBar(HWND hwnd, HDC dc, int which, const RECT& bar) {
  // The fields start at 0, so if the window has no scroll information the range is empty and the
  // bar shows its track and arrows without a thumb.
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(hwnd, which, &info);
  const bool vertical = which == SB_VERT;
  const int length = vertical ? bar.bottom - bar.top : bar.right - bar.left;
  Fill(dc, bar, kScrollTrack);
  // The arrow buttons are squares of kScrollBarSize at both ends of the strip. In a strip shorter
  // than two of them they overlap, and the last one is drawn on top.
  const RECT first = vertical ? RECT{bar.left, bar.top, bar.right, bar.top + kScrollBarSize}
                              : RECT{bar.left, bar.top, bar.left + kScrollBarSize, bar.bottom};
  const RECT last = vertical ? RECT{bar.left, bar.bottom - kScrollBarSize, bar.right, bar.bottom}
                             : RECT{bar.right - kScrollBarSize, bar.top, bar.right, bar.bottom};
  for (const RECT& arrow : {first, last}) {
    RECT box = arrow;
    Fill(dc, box, GetSysColor(COLOR_BTNFACE));
    DrawEdge(dc, &box, EDGE_RAISED, BF_RECT);
  }
  DrawArrow(dc, first, vertical ? 0 : 2);
  DrawArrow(dc, last, vertical ? 1 : 3);
  // A thumb is shown only when the page does not cover the range: 0 to 9 with a page of 6 needs
  // one, with a page of 10 it does not. A page of 0 means that none was set, so the range alone
  // decides.
  const bool needed = info.nMax > info.nMin && (info.nPage == 0 || static_cast<int>(info.nPage) <= info.nMax - info.nMin);
  if (!needed || length < 2 * kScrollBarSize + 4) return;
  // ThumbOf is given the length of the whole strip, arrows included, and its results are offsets
  // from the start of that strip.
  const window::ScrollThumb thumb = window::ThumbOf(info, length);
  RECT knob = vertical ? RECT{bar.left, bar.top + thumb.start, bar.right, bar.top + thumb.end}
                       : RECT{bar.left + thumb.start, bar.top, bar.left + thumb.end, bar.bottom};
  Fill(dc, knob, GetSysColor(COLOR_BTNFACE));
  DrawEdge(dc, &knob, EDGE_RAISED, BF_RECT);
}

}  // namespace

// Paints the bars through a context of its own for the whole window, because they lie outside the
// client area that PaintStandardControl is given. It returns without drawing when the style has no
// bars or the window's rectangles cannot be had.
void PaintScrollBars(HWND hwnd) {
  const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  if ((style & (WS_VSCROLL | WS_HSCROLL)) == 0) return;
  RECT window{};
  RECT client{};
  if (!GetWindowRect(hwnd, &window) || !GetClientRect(hwnd, &client)) return;
  HDC dc = CreateWindowDc(hwnd, WindowDcArea::kWindow, nullptr);
  if (dc == nullptr) return;
  // The bars lie directly right of and below the client area, whose corner is taken as the
  // window's own, so client sizes serve as window coordinates.
  if (style & WS_VSCROLL) PaintBar(hwnd, dc, SB_VERT, RECT{client.right, 0, client.right + kScrollBarSize, client.bottom});
  if (style & WS_HSCROLL) PaintBar(hwnd, dc, SB_HORZ, RECT{0, client.bottom, client.right, client.bottom + kScrollBarSize});
  if ((style & WS_VSCROLL) && (style & WS_HSCROLL)) {
    // With both bars present neither covers the square where they would meet, so it is filled
    // here.
    Fill(dc, RECT{client.right, client.bottom, client.right + kScrollBarSize, client.bottom + kScrollBarSize},
         GetSysColor(COLOR_BTNFACE));
  }
  // A bordered window's border goes round its bars too (its painter frames its client).
  if (style & WS_BORDER) Frame(dc, RECT{0, 0, window.right - window.left, window.bottom - window.top},
                               GetSysColor(COLOR_WINDOWFRAME));
  // The early returns all come before or at the failed creation of the context, so one release
  // here is enough.
  ReleaseDC(hwnd, dc);
}

// Chooses the painter by class name and returns whether it painted. With false nothing has been
// drawn, and the caller has to do what it does for other windows. The painters change colours,
// mode and font freely, since these are saved here before the call and put back after it.
bool PaintStandardControl(HWND hwnd, HDC dc, bool erase) {
  char16_t name_buffer[64] = {};
  const int length = GetClassNameW(hwnd, name_buffer, 64);
  if (length <= 0 || dc == nullptr) return false;
  const std::u16string name(name_buffer, static_cast<size_t>(std::min(length, 63)));
  const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  RECT client{};
  GetClientRect(hwnd, &client);

  if (SameName(name, u"#32770")) {
    // Without an erase the dialog keeps what it shows (a skin drawn on erase).
    if (!erase) return false;
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    // A dialog is asked for its own background brush, with its own handle in both roles, unlike
    // controls, whose parent is asked. The answer is checked for being a brush in the same way.
    auto brush = reinterpret_cast<HBRUSH>(SendMessageW(hwnd, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc),
                                                       reinterpret_cast<LPARAM>(hwnd)));
    if (brush == nullptr || GetObjectType(brush) != OBJ_BRUSH) brush = GetSysColorBrush(COLOR_WINDOW);
    FillRect(dc, &client, brush);
    return true;
  }
  const bool button = SameName(name, u"BUTTON");
  // The look of an owner-drawn button is its owner's matter, so it is left before any state of the
  // context changes.
  if (button && (style & BS_TYPEMASK) == BS_OWNERDRAW) return false;

  const int saved_mode = GetBkMode(dc);
  const COLORREF saved_text = GetTextColor(dc);
  const COLORREF saved_back = GetBkColor(dc);
  // The font is selected before the painters run because they measure text with it as well as
  // draw. A control without a valid font gets the default GUI font.
  auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
  if (font == nullptr || GetObjectType(font) != OBJ_FONT) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HGDIOBJ old_font = SelectObject(dc, font);

  bool painted = true;
  if (button) {
    PaintButton(hwnd, dc, style, client);
  } else if (SameName(name, u"STATIC")) {
    PaintStatic(hwnd, dc, style, client);
  } else if (SameName(name, u"EDIT")) {
    PaintEdit(hwnd, dc, style, client);
  } else if (SameName(name, u"LISTBOX") || SameName(name, u"ComboLBox")) {
    PaintListBox(hwnd, dc, style, client);
  } else if (SameName(name, u"COMBOBOX")) {
    PaintComboBox(hwnd, dc, style, client);
  } else if (SameName(name, u"SysListView32")) {
    PaintListView(hwnd, dc, style, client);
  } else if (SameName(name, u"msctls_trackbar32")) {
    PaintTrackbar(hwnd, dc, style, client);
  } else if (SameName(name, u"msctls_progress32")) {
    PaintProgress(hwnd, dc, style, client);
  } else if (SameName(name, u"SysTabControl32")) {
    PaintTabs(hwnd, dc, client);
  } else {
    // An unknown class falls through to the restoring code below, not to an early return, as the
    // font has already been selected.
    painted = false;
  }

  // The control's font must not stay selected, since its owner may delete it after the paint.
  if (old_font != nullptr) SelectObject(dc, old_font);
  SetBkMode(dc, saved_mode);
  SetTextColor(dc, saved_text);
  SetBkColor(dc, saved_back);
  return painted;
}

}  // namespace platform
