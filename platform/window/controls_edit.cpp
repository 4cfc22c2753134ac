// The edit control: single- or multi-line text with a selection, a text limit, a
// password character and case styles; typed characters replace the selection.
#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/gdi/gdi.h"
#include "platform/window/control_layout.h"
#include "platform/window/controls_internal.h"
#include "platform/window/window_internal.h"

namespace platform::window::controls {
namespace {

struct EditState {
  int limit = 30000;
  DWORD selection_start = 0;
  DWORD selection_end = 0;
  bool modified = false;
  WCHAR password = 0;
  int first_line = 0;  // the first line in sight (multi-line, scrolled)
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
  return std::clamp(first, 0, last);
}

std::u16string ApplyCase(HWND hwnd, std::u16string text) {
  DWORD style = StyleOf(hwnd);
  for (char16_t& ch : text) {
    if ((style & ES_UPPERCASE) != 0 && ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - 32);
    if ((style & ES_LOWERCASE) != 0 && ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch + 32);
  }
  if ((style & ES_MULTILINE) == 0) {
    auto end = text.find_first_of(u"\r\n");
    if (end != std::u16string::npos) text.resize(end);
  }
  return text;
}

// The text as the edit shows it: the password character in place of each character.
std::u16string ShownText(HWND hwnd, const EditState& state) {
  std::u16string text = StoredText(hwnd);
  if ((StyleOf(hwnd) & ES_PASSWORD) != 0 && state.password != 0) std::fill(text.begin(), text.end(), state.password);
  return text;
}

// The character boundary nearest to a tap at client x in a single-line edit,
// measured with the control's font as the painter draws it.
DWORD CaretFromPoint(HWND hwnd, const EditState& state, int x) {
  const std::u16string text = ShownText(hwnd, state);
  HDC dc = GetDC(hwnd);
  if (dc == nullptr) return static_cast<DWORD>(text.size());
  auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
  if (font == nullptr || GetObjectType(font) != OBJ_FONT) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HGDIOBJ old_font = SelectObject(dc, font);
  auto width_of = [&](size_t count) {
    SIZE size{0, 0};
    if (count > 0) GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(count), &size);
    return static_cast<int>(size.cx);
  };
  RECT client;
  GetClientRect(hwnd, &client);
  const int left = EditTextLeft(StyleOf(hwnd), client, width_of(text.size()));
  DWORD best = 0;
  int best_distance = std::abs(x - left);
  for (size_t i = 1; i <= text.size(); ++i) {
    const int distance = std::abs(x - (left + width_of(i)));
    if (distance < best_distance) {
      best = static_cast<DWORD>(i);
      best_distance = distance;
    }
  }
  SelectObject(dc, old_font);
  ReleaseDC(hwnd, dc);
  return best;
}

// The editing keys: the caret (the selection's end) moves, Delete removes the
// selection or the character after the caret.
bool EditKey(HWND hwnd, UINT key) {
  auto state = ControlState<EditState>(hwnd);
  const auto length = static_cast<DWORD>(StoredText(hwnd).size());
  const bool collapsed = state->selection_start == state->selection_end;
  DWORD caret = state->selection_end;
  switch (key) {
    case VK_LEFT: caret = collapsed ? (caret > 0 ? caret - 1 : 0) : state->selection_start; break;
    case VK_RIGHT: caret = collapsed ? std::min(caret + 1, length) : state->selection_end; break;
    case VK_HOME: caret = 0; break;
    case VK_END: caret = length; break;
    case VK_DELETE: {
      if ((StyleOf(hwnd) & ES_READONLY) != 0) return true;
      if (collapsed) {
        if (caret >= length) return true;
        state->selection_end = caret + 1;
      }
      WCHAR empty[1] = {0};
      EditProc(hwnd, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(empty));
      return true;
    }
    default: return false;
  }
  state->selection_start = state->selection_end = std::min(caret, length);
  InvalidateRect(hwnd, nullptr, FALSE);
  return true;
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
      state->selection_start = state->selection_end = 0;
      state->modified = false;
      NotifyParent(hwnd, EN_UPDATE);
      NotifyParent(hwnd, EN_CHANGE);
      return TRUE;
    }
    case EM_LIMITTEXT: {
      int limit = static_cast<int>(wparam);
      ControlState<EditState>(hwnd)->limit = limit <= 0 ? 30000 : limit;
      return 0;
    }
    case EM_GETLIMITTEXT:
      return ControlState<EditState>(hwnd)->limit;
    case EM_SETPASSWORDCHAR:
      ControlState<EditState>(hwnd)->password = static_cast<WCHAR>(wparam);
      return 0;
    case EM_GETPASSWORDCHAR:
      return ControlState<EditState>(hwnd)->password;
    case EM_SETREADONLY: {
      DWORD style = StyleOf(hwnd);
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
        state->selection_start = state->selection_end = length;
        return 0;
      }
      if (end < 0 || static_cast<DWORD>(end) > length) end = static_cast<LONG>(length);
      state->selection_start = std::min<DWORD>(static_cast<DWORD>(start), length);
      state->selection_end = static_cast<DWORD>(end);
      if (state->selection_start > state->selection_end) std::swap(state->selection_start, state->selection_end);
      return 0;
    }
    case EM_GETSEL: {
      auto state = ControlState<EditState>(hwnd);
      if (wparam != 0) *reinterpret_cast<DWORD*>(wparam) = state->selection_start;
      if (lparam != 0) *reinterpret_cast<DWORD*>(lparam) = state->selection_end;
      return MAKELONG(state->selection_start, state->selection_end);
    }
    case EM_REPLACESEL: {
      // Typing: the selection is replaced, within the text limit.
      auto state = ControlState<EditState>(hwnd);
      std::u16string text = StoredText(hwnd);
      DWORD start = std::min<DWORD>(state->selection_start, static_cast<DWORD>(text.size()));
      DWORD end = std::min<DWORD>(state->selection_end, static_cast<DWORD>(text.size()));
      std::u16string insert = ApplyCase(hwnd, TextArg(lparam));
      size_t room = static_cast<size_t>(state->limit) - std::min(static_cast<size_t>(state->limit), text.size() - (end - start));
      bool cut = insert.size() > room;
      if (cut) insert.resize(room);
      if (insert.empty() && start == end) {
        if (cut) NotifyParent(hwnd, EN_MAXTEXT);  // full: nothing changes
        return 0;
      }
      text.replace(start, end - start, insert);
      StoreText(hwnd, text);
      state->selection_start = state->selection_end = start + static_cast<DWORD>(insert.size());
      state->modified = true;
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
        if (state->selection_start == state->selection_end && state->selection_start > 0) --state->selection_start;
        WCHAR empty[1] = {0};
        EditProc(hwnd, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(empty));
        return 0;
      }
      if (ch == VK_RETURN && (StyleOf(hwnd) & ES_MULTILINE) == 0) return 0;
      if ((StyleOf(hwnd) & ES_NUMBER) != 0 && (ch < u'0' || ch > u'9')) return 0;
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
      SetFocus(hwnd);
      if ((StyleOf(hwnd) & ES_MULTILINE) == 0) {
        auto state = ControlState<EditState>(hwnd);
        state->selection_start = state->selection_end = CaretFromPoint(hwnd, *state, GET_X_LPARAM(lparam));
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, FALSE);  // the caret shows while the edit has the focus
      NotifyParent(hwnd, message == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS |
             ((StyleOf(hwnd) & ES_MULTILINE) != 0 ? DLGC_WANTALLKEYS : 0);
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace platform::window::controls
