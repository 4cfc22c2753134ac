// The edit control: single- or multi-line text with a selection, a text limit, a
// password character and case styles; typed characters replace the selection.
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/errors.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text_layout.h"
#include "platform/window/control_layout.h"
#include "platform/window/controls_internal.h"
#include "platform/window/window_internal.h"

namespace platform::window::controls {
namespace {

// Holds the selection, limits and scroll position of an edit, while the text itself stays in the
// window's title. Typed characters, Backspace and Delete all end in EM_REPLACESEL, which alone
// applies the two limits, moves the caret, scrolls to it and notifies the parent; WM_SETTEXT
// replaces everything without a limit. EditMetrics measures the stored text anew for each use, so
// text and caret must be stored before anything is measured. EditLines and EditLineOf, at the end,
// give the line breaks that caret movement, taps and scrolling share.
struct EditState {
  int limit = 30000;
  size_t ansi_limit = 0;  // bytes in the ANSI code page; 0: none
  // The selection runs between the anchor and the caret, either way round.
  DWORD anchor = 0;
  DWORD caret = 0;
  bool modified = false;
  WCHAR password = 0;
  int first_line = 0;  // the first line in sight (multi-line, scrolled)

  DWORD Start() const { return std::min(anchor, caret); }
  DWORD End() const { return std::max(anchor, caret); }
  void Collapse(DWORD at) { anchor = caret = at; }
};

// The new first line of a scrolled edit after a scroll code (the painter keeps the
// bar's range and page: lines and lines in sight).
int ScrolledLine(HWND hwnd, int first, UINT code, int thumb) {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(hwnd, SB_VERT, &info);
  const int page = std::max(1, static_cast<int>(info.nPage));
  const int last = std::max(0, info.nMax - page + 1);
  switch (code) {
    case SB_LINEUP: --first; break;
    case SB_LINEDOWN: ++first; break;
    case SB_PAGEUP: first -= page; break;
    case SB_PAGEDOWN: first += page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: first = thumb; break;
    case SB_TOP: first = 0; break;
    case SB_BOTTOM: first = last; break;
    default: break;
  }
  // Codes not handled above, such as SB_ENDSCROLL, leave first as given and only bring it into
  // range; EM_LINESCROLL relies on this.
  return std::clamp(first, 0, last);
}

std::u16string ApplyCase(HWND hwnd, std::u16string text) {
  DWORD style = StyleOf(hwnd);
  for (char16_t& ch : text) {
    // Only the ASCII letters change case; other characters pass unchanged.
    if ((style & ES_UPPERCASE) != 0 && ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - 32);
    if ((style & ES_LOWERCASE) != 0 && ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch + 32);
  }
  if ((style & ES_MULTILINE) == 0) {
    // A single-line edit keeps what stands before the first line end: "ab\r\ncd" becomes "ab".
    auto end = text.find_first_of(u"\r\n");
    if (end != std::u16string::npos) text.resize(end);
  }
  return text;
}

// The text as the edit shows it: the password character in place of each character.
std::u16string ShownText(HWND hwnd, const EditState& state) {
  std::u16string text = StoredText(hwnd);
  // One password character per UTF-16 unit keeps the length, so positions in the shown text are
  // also positions in the stored text.
  if ((StyleOf(hwnd) & ES_PASSWORD) != 0 && state.password != 0) std::fill(text.begin(), text.end(), state.password);
  return text;
}

// The control's font selected into a DC of its own, for measuring its text as the
// painter draws it; the lines of a multi-line edit as drawn.
class EditMetrics {
 public:
  EditMetrics(HWND hwnd, const EditState& state)
      : hwnd_(hwnd), style_(StyleOf(hwnd)), text_(ShownText(hwnd, state)), dc_(GetDC(hwnd)) {
    GetClientRect(hwnd, &client_);
    area_ = EditTextArea(client_);
    // Without a DC every width is 0, the line height stays 1 and the list of lines stays empty.
    if (dc_ == nullptr) return;
    auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
    // A missing font, or a handle that is no font, falls back to the stock GUI font.
    if (font == nullptr || GetObjectType(font) != OBJ_FONT) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    old_font_ = SelectObject(dc_, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc_, &tm);
    // At least 1, because LinesInSight and LineAt divide by it.
    line_height_ = std::max<int>(tm.tmHeight, 1);
    if ((style_ & ES_MULTILINE) != 0) lines_ = EditLines(dc_, text_, area_.right - area_.left);
  }
  ~EditMetrics() {
    if (dc_ == nullptr) return;
    // The DC gets its former font back before it is released, so the control's font is not left
    // selected in it.
    SelectObject(dc_, old_font_);
    ReleaseDC(hwnd_, dc_);
  }
  // A copy would release the same DC a second time.
  EditMetrics(const EditMetrics&) = delete;
  EditMetrics& operator=(const EditMetrics&) = delete;

  bool multi_line() const { return (style_ & ES_MULTILINE) != 0; }
  size_t length() const { return text_.size(); }
  const std::vector<EditLine>& lines() const { return lines_; }
  int LinesInSight() const { return std::max(1, static_cast<int>((area_.bottom - area_.top) / line_height_)); }

  int Width(size_t from, size_t to) const {
    SIZE size{0, 0};
    if (dc_ != nullptr && to > from) {
      GetTextExtentPoint32W(dc_, text_.c_str() + from, static_cast<int>(to - from), &size);
    }
    return static_cast<int>(size.cx);
  }
  // The left edge of a line (multi-line) or of the text (single-line).
  int LineLeft(size_t line) const {
    // The line number is ignored here. With ES_CENTER, a client area from 0 to 106 and text 40
    // wide, the left edge is 3 + (100 - 40) / 2 = 33.
    if (!multi_line()) return EditTextLeft(style_, client_, Width(0, text_.size()));
    return EditTextLeft(style_, client_, Width(lines_[line].start, lines_[line].end));
  }
  // The position in a line (its own start to its end) nearest to client x.
  DWORD NearestIn(size_t line, int x) const {
    const size_t from = multi_line() ? lines_[line].start : 0;
    const size_t to = multi_line() ? lines_[line].end : text_.size();
    const int left = LineLeft(line);
    size_t best = from;
    int best_distance = std::abs(x - left);
    // Tries the place after each character, measuring the whole run from the line's start rather
    // than adding up single widths.
    for (size_t i = from + 1; i <= to; ++i) {
      const int distance = std::abs(x - (left + Width(from, i)));
      // Strictly less, so a tie goes to the earlier place: with characters 10 wide and the left
      // edge at 3, x 18 is 5 away from both 13 and 23 and gives the first.
      if (distance < best_distance) {
        best = i;
        best_distance = distance;
      }
    }
    return static_cast<DWORD>(best);
  }
  // Client x of a position in its line.
  int XOf(DWORD position) const {
    const size_t line = multi_line() ? EditLineOf(lines_, position) : 0;
    const size_t from = multi_line() ? lines_[line].start : 0;
    // A position past the end of the text is measured as the end.
    return LineLeft(line) + Width(from, std::min<size_t>(position, text_.size()));
  }
  // The line (multi-line) under client y, the edit scrolled to first.
  size_t LineAt(int y, int first) const {
    const int row = first + (y - area_.top) / line_height_;
    return static_cast<size_t>(std::clamp(row, 0, static_cast<int>(lines_.size()) - 1));
  }

 private:
  HWND hwnd_;
  DWORD style_;
  std::u16string text_;
  HDC dc_;
  HGDIOBJ old_font_ = nullptr;
  RECT client_{};
  RECT area_{};
  int line_height_ = 1;
  std::vector<EditLine> lines_;
};

// The units of the longest prefix of text, in whole characters (a surrogate pair
// and a line end stay together), whose ANSI text takes at most room bytes.
size_t FittingPrefix(const std::u16string& text, size_t room) {
  size_t used = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t step = 1;
    const char16_t unit = text[at];
    // A high surrogate takes the next unit with it, so the cut never leaves half a pair behind.
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < text.size()) step = 2;
    if (unit == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n') step = 2;
    const size_t bytes = platform::AnsiByteCount(std::u16string_view(text).substr(at, step));
    // Stops at the first character that does not fit, even if a shorter one follows. With room 3
    // and characters of 2 bytes each, one fits and the second would make 4.
    if (used + bytes > room) break;
    used += bytes;
    at += step;
  }
  return at;
}

// A line end is "\r\n" (as Enter types it) or a lone '\n' or '\r': the caret steps
// over it whole and Backspace and Delete remove it whole.
DWORD StepBack(const std::u16string& text, DWORD at) {
  if (at == 0) return 0;
  // In "a\r\nb" position 3 steps back to 1. The position must not lie beyond the text, as both
  // units before it are read.
  if (at >= 2 && text[at - 2] == u'\r' && text[at - 1] == u'\n') return at - 2;
  return at - 1;
}
DWORD StepForward(const std::u16string& text, DWORD at) {
  const auto length = static_cast<DWORD>(text.size());
  if (at >= length) return length;
  // The mirror of StepBack: in "a\r\nb" position 1 steps forward to 3.
  if (at + 1 < length && text[at] == u'\r' && text[at + 1] == u'\n') return at + 2;
  return at + 1;
}

// Keeps the caret's line in sight in a multi-line edit.
void ScrollToCaret(HWND hwnd, EditState& state) {
  if ((StyleOf(hwnd) & ES_MULTILINE) == 0) return;
  // Measures the stored text and state.caret, so callers update both first.
  const EditMetrics metrics(hwnd, state);
  if (metrics.lines().empty()) return;
  const int line = static_cast<int>(EditLineOf(metrics.lines(), state.caret));
  const int in_sight = metrics.LinesInSight();
  int first = state.first_line;
  if (line < first) first = line;
  if (line >= first + in_sight) first = line - in_sight + 1;
  // After text was removed the old first line may lie too far down; this pulls it back so that the
  // last page stays full.
  first = std::clamp(first, 0, std::max(0, static_cast<int>(metrics.lines().size()) - in_sight));
  if (first == state.first_line) return;
  state.first_line = first;
  SetScrollPos(hwnd, SB_VERT, first, TRUE);
}

// The caret and selection keys: the caret moves, with Shift the anchor stays so the
// selection grows or shrinks; Delete removes the selection or what follows the caret.
bool EditKey(HWND hwnd, UINT key) {
  auto state = ControlState<EditState>(hwnd);
  const std::u16string text = StoredText(hwnd);
  const auto length = static_cast<DWORD>(text.size());
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  const bool multi_line = (StyleOf(hwnd) & ES_MULTILINE) != 0;
  const bool collapsed = state->anchor == state->caret;
  // Held to the text's present length before it is used as an index.
  DWORD caret = std::min(state->caret, length);
  switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: {
      // In a single-line edit Up acts as Left and Down as Right.
      const bool back = key == VK_LEFT || (key == VK_UP && !multi_line);
      if (!multi_line || key == VK_LEFT || key == VK_RIGHT) {
        // Without Shift, a selection first collapses to its edge on the side of the key: with 1 to
        // 3 selected, Left gives 1 and Right gives 3, and no further step is taken.
        if (!shift && !collapsed) caret = back ? state->Start() : state->End();
        else caret = back ? StepBack(text, caret) : StepForward(text, caret);
        break;
      }
      // Up and Down: the nearest place on the line above or below.
      const EditMetrics metrics(hwnd, *state);
      const size_t line = EditLineOf(metrics.lines(), caret);
      const size_t target = key == VK_UP ? (line > 0 ? line - 1 : line) : line + 1;
      // Up on the first line and Down on the last leave the caret where it is. The x is taken from
      // the present position at each press, so a pass over a short line changes the column for the
      // lines after it.
      if (target != line && target < metrics.lines().size()) caret = metrics.NearestIn(target, metrics.XOf(caret));
      break;
    }
    case VK_HOME:
    case VK_END: {
      // In a multi-line edit Home and End stay within the drawn line, a wrapped piece included;
      // with Ctrl, or in a single-line edit, they go to the ends of the text.
      if (!multi_line || control) {
        caret = key == VK_HOME ? 0 : length;
        break;
      }
      const EditMetrics metrics(hwnd, *state);
      const EditLine& line = metrics.lines()[EditLineOf(metrics.lines(), caret)];
      caret = static_cast<DWORD>(key == VK_HOME ? line.start : line.end);
      break;
    }
    case VK_DELETE: {
      // True marks the key as handled, though a read-only edit changes nothing.
      if ((StyleOf(hwnd) & ES_READONLY) != 0) return true;
      if (collapsed) {
        if (caret >= length) return true;
        // Selects the character after the caret, so that one replacement serves both this case and
        // an existing selection.
        state->anchor = caret;
        state->caret = StepForward(text, caret);
      }
      WCHAR empty[1] = {0};
      EditProc(hwnd, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(empty));
      // Returns ahead of the shared ending below: EM_REPLACESEL has already placed the caret and
      // scrolled, and the caret held here is out of date.
      return true;
    }
    default: return false;
  }
  state->caret = std::min(caret, length);
  // With Shift the anchor keeps its place and the selection spans from it to the new caret.
  if (!shift) state->anchor = state->caret;
  ScrollToCaret(hwnd, *state);
  InvalidateRect(hwnd, nullptr, FALSE);
  return true;
}

// A tap: the caret goes to the nearest place, on the line tapped in a multi-line edit.
void PlaceCaret(HWND hwnd, EditState& state, POINT at) {
  const EditMetrics metrics(hwnd, state);
  // Uses the first line as it was when the tap came, so it has to run before ScrollToCaret can
  // change it.
  const size_t line = metrics.multi_line() ? metrics.LineAt(at.y, state.first_line) : 0;
  state.Collapse(metrics.NearestIn(line, at.x));
  ScrollToCaret(hwnd, state);
  InvalidateRect(hwnd, nullptr, FALSE);
}

}  // namespace

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE: {
      auto state = ControlState<EditState>(hwnd);
      if ((StyleOf(hwnd) & ES_PASSWORD) != 0) state->password = u'*';
      return 0;
    }
    case WM_SETTEXT: {
      // Text set by the program is not cut to the limit, as on the handset.
      StoreText(hwnd, ApplyCase(hwnd, TextArg(lparam)));
      auto state = ControlState<EditState>(hwnd);
      // The old positions and scroll offset belong to the replaced text and may lie beyond the new
      // one.
      state->Collapse(0);
      state->first_line = 0;
      state->modified = false;
      NotifyParent(hwnd, EN_UPDATE);
      NotifyParent(hwnd, EN_CHANGE);
      return TRUE;
    }
    case EM_LIMITTEXT: {
      int limit = static_cast<int>(wparam);
      // Zero or less restores the default of 30000. The limit counts UTF-16 units, and text
      // already longer is not cut.
      ControlState<EditState>(hwnd)->limit = limit <= 0 ? 30000 : limit;
      return 0;
    }
    case EM_GETLIMITTEXT:
      return ControlState<EditState>(hwnd)->limit;
    case kEditLimitAnsiBytes:
      ControlState<EditState>(hwnd)->ansi_limit = static_cast<size_t>(wparam);
      return 0;
    case EM_SETPASSWORDCHAR:
      ControlState<EditState>(hwnd)->password = static_cast<WCHAR>(wparam);
      return 0;
    case EM_GETPASSWORDCHAR:
      return ControlState<EditState>(hwnd)->password;
    case EM_SETREADONLY: {
      DWORD style = StyleOf(hwnd);
      // Read-only is a style bit that WM_CHAR and the Delete key test; WM_SETTEXT and
      // EM_REPLACESEL do not, so the program can still change the text.
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(wparam ? style | ES_READONLY : style & ~ES_READONLY));
      return TRUE;
    }
    case EM_GETMODIFY:
      return ControlState<EditState>(hwnd)->modified ? TRUE : FALSE;
    case EM_SETMODIFY:
      ControlState<EditState>(hwnd)->modified = wparam != 0;
      return 0;
    case EM_SETSEL: {
      auto state = ControlState<EditState>(hwnd);
      auto length = static_cast<DWORD>(StoredText(hwnd).size());
      auto start = static_cast<LONG>(wparam);
      auto end = static_cast<LONG>(lparam);
      if (start < 0) {
        // A negative start drops the selection and puts the caret at the end of the text.
        state->Collapse(length);
      } else {
        // A negative end means the end of the text, so 0 and -1 select everything.
        if (end < 0 || static_cast<DWORD>(end) > length) end = static_cast<LONG>(length);
        state->anchor = std::min<DWORD>(static_cast<DWORD>(start), length);
        state->caret = static_cast<DWORD>(end);
        // The ends are put in order, so the caret stands at the later one: 5 and 2 give anchor 2
        // and caret 5.
        if (state->anchor > state->caret) std::swap(state->anchor, state->caret);
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case EM_GETSEL: {
      auto state = ControlState<EditState>(hwnd);
      if (wparam != 0) *reinterpret_cast<DWORD*>(wparam) = state->Start();
      if (lparam != 0) *reinterpret_cast<DWORD*>(lparam) = state->End();
      // The packed result has 16 bits for each end; positions above 65535 come whole only through
      // the two pointers.
      return MAKELONG(state->Start(), state->End());
    }
    case kEditGetCaret:
      return ControlState<EditState>(hwnd)->caret;
    case EM_REPLACESEL: {
      // Typing: the selection is replaced, within the text limit.
      auto state = ControlState<EditState>(hwnd);
      std::u16string text = StoredText(hwnd);
      // Both ends are held to the text's length, as substr and replace below need a start within
      // it.
      DWORD start = std::min<DWORD>(state->Start(), static_cast<DWORD>(text.size()));
      DWORD end = std::min<DWORD>(state->End(), static_cast<DWORD>(text.size()));
      std::u16string insert = ApplyCase(hwnd, TextArg(lparam));
      // The selected text makes room for the new: limit 10, 8 units stored and 3 selected leave 10
      // - 5 = 5. The inner min keeps the unsigned subtraction from wrapping when WM_SETTEXT stored
      // more than the limit.
      size_t room = static_cast<size_t>(state->limit) - std::min(static_cast<size_t>(state->limit), text.size() - (end - start));
      bool cut = insert.size() > room;
      if (cut) insert.resize(room);
      if (state->ansi_limit != 0) {
        // Counts what stays on both sides of the selection: with a limit of 10 bytes and 7 kept,
        // the insertion may take 3.
        const size_t kept_bytes = platform::AnsiByteCount(text.substr(0, start)) +
                                  platform::AnsiByteCount(text.substr(end));
        const size_t fits = FittingPrefix(insert, state->ansi_limit - std::min(state->ansi_limit, kept_bytes));
        if (fits < insert.size()) {
          insert.resize(fits);
          cut = true;
        }
      }
      // An empty insertion still goes on when there is a selection, since that is how text is
      // deleted.
      if (insert.empty() && start == end) {
        if (cut) NotifyParent(hwnd, EN_MAXTEXT);  // full: nothing changes
        return 0;
      }
      text.replace(start, end - start, insert);
      StoreText(hwnd, text);
      // The caret moves only after the text is stored, and ScrollToCaret follows both because it
      // measures them. The parent is told last, when text, caret and modified flag agree.
      state->Collapse(start + static_cast<DWORD>(insert.size()));
      state->modified = true;
      ScrollToCaret(hwnd, *state);
      if (cut) NotifyParent(hwnd, EN_MAXTEXT);
      NotifyParent(hwnd, EN_UPDATE);
      NotifyParent(hwnd, EN_CHANGE);
      return 0;
    }
    case EM_GETLINECOUNT: {
      std::u16string text = StoredText(hwnd);
      return 1 + std::count(text.begin(), text.end(), u'\n');
    }
    case EM_GETFIRSTVISIBLELINE:
      return ControlState<EditState>(hwnd)->first_line;
    case EM_LINESCROLL:
    case WM_VSCROLL: {
      if ((StyleOf(hwnd) & ES_MULTILINE) == 0) return message == EM_LINESCROLL ? FALSE : 0;
      auto state = ControlState<EditState>(hwnd);
      // EM_LINESCROLL adds its line count, which may be negative, and passes a code that only
      // clamps the sum; WM_VSCROLL passes the bar's code and thumb position.
      const int wanted = message == EM_LINESCROLL
                             ? ScrolledLine(hwnd, state->first_line + static_cast<int>(lparam), SB_ENDSCROLL, 0)
                             : ScrolledLine(hwnd, state->first_line, LOWORD(wparam), static_cast<SHORT>(HIWORD(wparam)));
      if (wanted != state->first_line) {
        state->first_line = wanted;
        SetScrollPos(hwnd, SB_VERT, wanted, TRUE);
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return message == EM_LINESCROLL ? TRUE : 0;
    }
    case WM_CHAR: {
      if ((StyleOf(hwnd) & ES_READONLY) != 0) return 0;
      auto ch = static_cast<WCHAR>(wparam);
      if (ch == VK_BACK) {
        auto state = ControlState<EditState>(hwnd);
        // With no selection, the character or line end before the caret is selected and then
        // removed like any other. At position 0 nothing gets selected and the replacement returns
        // without a change.
        if (state->anchor == state->caret) state->anchor = StepBack(StoredText(hwnd), state->caret);
        WCHAR empty[1] = {0};
        EditProc(hwnd, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(empty));
        return 0;
      }
      if (ch == VK_RETURN && (StyleOf(hwnd) & ES_MULTILINE) == 0) return 0;
      if ((StyleOf(hwnd) & ES_NUMBER) != 0 && (ch < u'0' || ch > u'9')) return 0;
      // Room for the two units of a line end and the terminator that EM_REPLACESEL needs to find
      // the text's length.
      WCHAR one[3] = {ch, 0, 0};
      if (ch == VK_RETURN) {
        one[0] = u'\r';
        one[1] = u'\n';
      }
      EditProc(hwnd, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(one));
      return 0;
    }
    case WM_KEYDOWN:
      if (!EditKey(hwnd, static_cast<UINT>(wparam))) return DefWindowProcW(hwnd, message, wparam, lparam);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // The focus comes first, as the parent may set a selection on EN_SETFOCUS; the tap's caret
      // then replaces it.
      SetFocus(hwnd);
      PlaceCaret(hwnd, *ControlState<EditState>(hwnd), POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, FALSE);  // the caret shows while the edit has the focus
      NotifyParent(hwnd, message == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE:
      // Only a multi-line edit asks for all keys, so that Enter reaches it as a line end; a
      // single-line one leaves Enter to the dialog.
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS |
             ((StyleOf(hwnd) & ES_MULTILINE) != 0 ? DLGC_WANTALLKEYS : 0);
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace platform::window::controls

namespace platform::window {

RECT EditTextArea(const RECT& client) {
  // The side margins must equal those in EditTextLeft, or lines would wrap at another width than
  // they are placed in.
  return RECT{client.left + 3, client.top + 1, client.right - 3, client.bottom - 1};
}

std::vector<EditLine> EditLines(HDC dc, std::u16string_view text, int width) {
  auto measure = [dc](std::u16string_view piece) {
    SIZE size{0, 0};
    // The piece is a view without a terminator, so its length goes along with the pointer.
    if (!piece.empty()) GetTextExtentPoint32W(dc, piece.data(), static_cast<int>(piece.size()), &size);
    return static_cast<int>(size.cx);
  };
  std::vector<EditLine> lines;
  size_t begin = 0;
  for (;;) {
    size_t stop = text.find_first_of(u"\r\n", begin);
    const size_t end = stop == std::u16string_view::npos ? text.size() : stop;
    // Each stretch between line ends is wrapped on its own, at a width of at least 1 pixel.
    // WrapLine's offsets count from the stretch's start, so begin is added to make them positions
    // in the whole text.
    for (const auto& [first, last] : WrapLine(text.substr(begin, end - begin), std::max(width, 1), measure)) {
      lines.push_back(EditLine{begin + first, begin + last});
    }
    if (stop == std::u16string_view::npos) break;
    // Skips "\r\n" as one line end: in "ab\r\ncd" stop is 2 and the next stretch begins at 4.
    // After a line end that closes the text, begin equals the text's length and one more pass runs
    // on an empty stretch.
    begin = stop + ((text[stop] == u'\r' && stop + 1 < text.size() && text[stop + 1] == u'\n') ? 2 : 1);
  }
  return lines;
}

size_t EditLineOf(const std::vector<EditLine>& lines, size_t position) {
  size_t line = 0;
  while (line + 1 < lines.size() && lines[line + 1].start <= position) ++line;
  return line;
}

}  // namespace platform::window
