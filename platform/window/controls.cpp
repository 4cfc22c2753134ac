// The built-in control classes: static text, button (push, check, radio, group box),
// edit, list box, combo box, list view, trackbar, tab control, progress bar. They keep
// their state and notify their parent as the handset's controls do; painting is the
// drawing layer's.
#include <algorithm>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/window/control_layout.h"
#include "platform/window/window_internal.h"

namespace platform::window {
namespace {

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

std::u16string TextArg(LPARAM lparam) {
  return lparam != 0 ? std::u16string(reinterpret_cast<LPCWSTR>(lparam)) : std::u16string();
}

LRESULT CopyOut(const std::u16string& text, LPARAM buffer_param) {
  auto* buffer = reinterpret_cast<LPWSTR>(buffer_param);
  if (buffer == nullptr) return LB_ERR;
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return static_cast<LRESULT>(text.size());
}

std::u16string StoredText(HWND hwnd) {
  auto data = FindWindowData(hwnd);
  if (data == nullptr) return u"";
  std::lock_guard<std::mutex> lock(Windows().mutex);
  return data->title;
}

void StoreText(HWND hwnd, const std::u16string& text) {
  auto data = FindWindowData(hwnd);
  if (data == nullptr) return;
  std::lock_guard<std::mutex> lock(Windows().mutex);
  data->title = text;
  data->invalid = true;
}

// ---- Static ----------------------------------------------------------------------

struct StaticState {
  HANDLE image = nullptr;
};

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case STM_SETICON:
    case STM_SETIMAGE: {
      auto state = ControlState<StaticState>(hwnd);
      HANDLE old = state->image;
      state->image = reinterpret_cast<HANDLE>(message == STM_SETICON ? wparam : static_cast<WPARAM>(lparam));
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
    case STM_GETIMAGE:
      return reinterpret_cast<LRESULT>(ControlState<StaticState>(hwnd)->image);
    case WM_LBUTTONUP:
      if ((StyleOf(hwnd) & SS_NOTIFY) != 0) NotifyParent(hwnd, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if ((StyleOf(hwnd) & SS_NOTIFY) != 0) NotifyParent(hwnd, STN_DBLCLK);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

// ---- Button ----------------------------------------------------------------------

struct ButtonState {
  UINT check = BST_UNCHECKED;
  bool pushed = false;
  bool focused = false;
};

DWORD ButtonType(HWND hwnd) { return StyleOf(hwnd) & BS_TYPEMASK; }

bool IsRadio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

// Unchecks the other auto radio buttons of the button's group (siblings between
// WS_GROUP marks).
void UncheckGroup(HWND button) {
  HWND parent = GetParent(button);
  if (parent == nullptr) return;
  std::vector<HWND> siblings;
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    siblings.push_back(child);
  }
  auto self = std::find(siblings.begin(), siblings.end(), button);
  if (self == siblings.end()) return;
  auto first = self;
  while (first != siblings.begin() && (StyleOf(*first) & WS_GROUP) == 0) --first;
  for (auto it = first; it != siblings.end(); ++it) {
    if (it != first && (StyleOf(*it) & WS_GROUP) != 0) break;
    if (*it == button) continue;
    WCHAR name[32];
    GetClassNameW(*it, name, 32);
    if (Lower(name) == u"button" && ButtonType(*it) == BS_AUTORADIOBUTTON) {
      SendMessageW(*it, BM_SETCHECK, BST_UNCHECKED, 0);
    }
  }
}

void Click(HWND hwnd) {
  DWORD type = ButtonType(hwnd);
  auto state = ControlState<ButtonState>(hwnd);
  if (type == BS_AUTOCHECKBOX) {
    state->check = state->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
  } else if (type == BS_AUTO3STATE) {
    state->check = (state->check + 1) % 3;
  } else if (type == BS_AUTORADIOBUTTON) {
    state->check = BST_CHECKED;
    UncheckGroup(hwnd);
  }
  InvalidateRect(hwnd, nullptr, FALSE);
  if (type != BS_GROUPBOX) NotifyParent(hwnd, BN_CLICKED);
}

void DrawOwnerButton(HWND hwnd, UINT action) {
  auto state = ControlState<ButtonState>(hwnd);
  HWND parent = GetParent(hwnd);
  if (parent == nullptr) return;
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_BUTTON;
  item.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
  item.itemAction = action;
  item.itemState = (state->pushed ? ODS_SELECTED : 0) | (state->focused ? ODS_FOCUS : 0) |
                   (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
  item.hwndItem = hwnd;
  GetClientRect(hwnd, &item.rcItem);
  PAINTSTRUCT paint;
  item.hDC = BeginPaint(hwnd, &paint);
  SendMessageW(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
  EndPaint(hwnd, &paint);
}

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case BM_GETCHECK:
      return ControlState<ButtonState>(hwnd)->check;
    case BM_SETCHECK: {
      auto state = ControlState<ButtonState>(hwnd);
      DWORD type = ButtonType(hwnd);
      UINT wanted = static_cast<UINT>(wparam);
      if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_GROUPBOX || type == BS_OWNERDRAW) {
        wanted = BST_UNCHECKED;
      }
      if (wanted == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) wanted = BST_CHECKED;
      state->check = wanted;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case BM_GETSTATE: {
      auto state = ControlState<ButtonState>(hwnd);
      return state->check | (state->pushed ? BST_PUSHED : 0) | (state->focused ? BST_FOCUS : 0);
    }
    case BM_SETSTATE:
      ControlState<ButtonState>(hwnd)->pushed = wparam != 0;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case BM_SETSTYLE: {
      DWORD style = (StyleOf(hwnd) & ~0xFFFFu) | (static_cast<DWORD>(wparam) & 0xFFFFu);
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(style));
      return 0;
    }
    case BM_CLICK:
      if (IsWindowEnabled(hwnd)) Click(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
      if (!IsWindowEnabled(hwnd)) return 0;
      ControlState<ButtonState>(hwnd)->pushed = true;
      SetCapture(hwnd);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONUP: {
      auto state = ControlState<ButtonState>(hwnd);
      bool was_pushed = state->pushed;
      state->pushed = false;
      if (GetCapture() == hwnd) ReleaseCapture();
      RECT client;
      GetClientRect(hwnd, &client);
      POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      bool inside = point.x >= client.left && point.x < client.right && point.y >= client.top &&
                    point.y < client.bottom;
      InvalidateRect(hwnd, nullptr, FALSE);
      if (was_pushed && inside) Click(hwnd);
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      if ((StyleOf(hwnd) & BS_NOTIFY) != 0) NotifyParent(hwnd, BN_DBLCLK);
      return 0;
    case WM_SETFOCUS:
      ControlState<ButtonState>(hwnd)->focused = true;
      if ((StyleOf(hwnd) & BS_NOTIFY) != 0) NotifyParent(hwnd, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS: {
      auto state = ControlState<ButtonState>(hwnd);
      state->focused = false;
      state->pushed = false;
      if ((StyleOf(hwnd) & BS_NOTIFY) != 0) NotifyParent(hwnd, BN_KILLFOCUS);
      return 0;
    }
    case WM_KEYUP:
      if (wparam == VK_SPACE) Click(hwnd);
      return 0;
    case WM_PAINT:
      if (ButtonType(hwnd) == BS_OWNERDRAW) {
        DrawOwnerButton(hwnd, ODA_DRAWENTIRE);
        return 0;
      }
      return DefWindowProcW(hwnd, message, wparam, lparam);
    case WM_GETDLGCODE: {
      DWORD type = ButtonType(hwnd);
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (IsRadio(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (type == BS_GROUPBOX) return DLGC_STATIC;
      return DLGC_BUTTON | (type == BS_PUSHBUTTON ? DLGC_UNDEFPUSHBUTTON : 0);
    }
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

// ---- Edit ------------------------------------------------------------------------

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
    case WM_SETFOCUS:
      NotifyParent(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      NotifyParent(hwnd, EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS |
             ((StyleOf(hwnd) & ES_MULTILINE) != 0 ? DLGC_WANTALLKEYS : 0);
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

// ---- List box and combo box ------------------------------------------------------

struct ListItem {
  std::u16string text;
  LPARAM data = 0;
  bool selected = false;
};

struct ListState {
  std::vector<ListItem> items;
  int current = -1;
  int top = 0;
  bool dropped = false;
  int limit = 0;
  bool vertical_bar = false;  // a list box made with WS_VSCROLL: its bar shows while rows are out of sight
};

int FindItem(const ListState& state, WPARAM start_param, LPARAM text_param, bool exact) {
  std::u16string wanted = Lower(TextArg(text_param));
  int count = static_cast<int>(state.items.size());
  int start = static_cast<int>(static_cast<LONG>(start_param));
  for (int n = 1; n <= count; ++n) {
    int index = (start + n) % count;
    if (start < 0) index = n - 1;
    std::u16string text = Lower(state.items[static_cast<size_t>(index)].text);
    if (exact ? text == wanted : text.compare(0, wanted.size(), wanted) == 0) return index;
  }
  return LB_ERR;
}

int InsertSorted(ListState& state, ListItem item, bool sorted, int at) {
  if (sorted) {
    std::u16string key = Lower(item.text);
    auto position = std::find_if(state.items.begin(), state.items.end(),
                                 [&](const ListItem& other) { return Lower(other.text) > key; });
    at = static_cast<int>(position - state.items.begin());
  } else if (at < 0 || at > static_cast<int>(state.items.size())) {
    at = static_cast<int>(state.items.size());
  }
  state.items.insert(state.items.begin() + at, std::move(item));
  if (state.current >= at) ++state.current;
  return at;
}

// Messages common to list boxes and combo boxes, in list-box numbering.
enum class ListOp { kAdd, kInsert, kDelete, kReset, kSetCur, kGetCur, kGetText, kGetTextLen, kCount,
                    kFind, kFindExact, kSelect, kGetData, kSetData, kOther };

LRESULT ListCommon(HWND hwnd, ListState& state, ListOp op, WPARAM wparam, LPARAM lparam, bool sorted) {
  int count = static_cast<int>(state.items.size());
  int index = static_cast<int>(static_cast<LONG>(wparam));
  bool valid = index >= 0 && index < count;
  switch (op) {
    case ListOp::kAdd:
      return InsertSorted(state, ListItem{TextArg(lparam)}, sorted, -1);
    case ListOp::kInsert:
      return InsertSorted(state, ListItem{TextArg(lparam)}, false, index);
    case ListOp::kDelete:
      if (!valid) return LB_ERR;
      state.items.erase(state.items.begin() + index);
      if (state.current == index) state.current = -1;
      else if (state.current > index) --state.current;
      InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(state.items.size());
    case ListOp::kReset:
      state.items.clear();
      state.current = -1;
      state.top = 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case ListOp::kSetCur:
      state.current = valid ? index : -1;
      for (size_t i = 0; i < state.items.size(); ++i) state.items[i].selected = static_cast<int>(i) == state.current;
      InvalidateRect(hwnd, nullptr, TRUE);
      return valid ? index : LB_ERR;
    case ListOp::kGetCur:
      return state.current;
    case ListOp::kGetText:
      return valid ? CopyOut(state.items[static_cast<size_t>(index)].text, lparam) : LB_ERR;
    case ListOp::kGetTextLen:
      return valid ? static_cast<LRESULT>(state.items[static_cast<size_t>(index)].text.size()) : LB_ERR;
    case ListOp::kCount:
      return count;
    case ListOp::kFind:
      return count == 0 ? LB_ERR : FindItem(state, wparam, lparam, false);
    case ListOp::kFindExact:
      return count == 0 ? LB_ERR : FindItem(state, wparam, lparam, true);
    case ListOp::kSelect: {
      int found = count == 0 ? LB_ERR : FindItem(state, wparam, lparam, false);
      if (found != LB_ERR) ListCommon(hwnd, state, ListOp::kSetCur, static_cast<WPARAM>(found), 0, sorted);
      return found;
    }
    case ListOp::kGetData:
      return valid ? state.items[static_cast<size_t>(index)].data : LB_ERR;
    case ListOp::kSetData:
      if (!valid) return LB_ERR;
      state.items[static_cast<size_t>(index)].data = lparam;
      return 0;
    case ListOp::kOther:
      return 0;
  }
  return 0;
}

ListOp ListBoxOp(UINT message) {
  switch (message) {
    case LB_ADDSTRING: return ListOp::kAdd;
    case LB_INSERTSTRING: return ListOp::kInsert;
    case LB_DELETESTRING: return ListOp::kDelete;
    case LB_RESETCONTENT: return ListOp::kReset;
    case LB_SETCURSEL: return ListOp::kSetCur;
    case LB_GETCURSEL: return ListOp::kGetCur;
    case LB_GETTEXT: return ListOp::kGetText;
    case LB_GETTEXTLEN: return ListOp::kGetTextLen;
    case LB_GETCOUNT: return ListOp::kCount;
    case LB_FINDSTRING: return ListOp::kFind;
    case LB_FINDSTRINGEXACT: return ListOp::kFindExact;
    case LB_SELECTSTRING: return ListOp::kSelect;
    case LB_GETITEMDATA: return ListOp::kGetData;
    case LB_SETITEMDATA: return ListOp::kSetData;
    default: return ListOp::kOther;
  }
}

ListOp ComboOp(UINT message) {
  switch (message) {
    case CB_ADDSTRING: return ListOp::kAdd;
    case CB_INSERTSTRING: return ListOp::kInsert;
    case CB_DELETESTRING: return ListOp::kDelete;
    case CB_RESETCONTENT: return ListOp::kReset;
    case CB_SETCURSEL: return ListOp::kSetCur;
    case CB_GETCURSEL: return ListOp::kGetCur;
    case CB_GETLBTEXT: return ListOp::kGetText;
    case CB_GETLBTEXTLEN: return ListOp::kGetTextLen;
    case CB_GETCOUNT: return ListOp::kCount;
    case CB_FINDSTRING: return ListOp::kFind;
    case CB_FINDSTRINGEXACT: return ListOp::kFindExact;
    case CB_SELECTSTRING: return ListOp::kSelect;
    case CB_GETITEMDATA: return ListOp::kGetData;
    case CB_SETITEMDATA: return ListOp::kSetData;
    default: return ListOp::kOther;
  }
}

constexpr int kRowHeight = 16;

int ListBoxRowsPerPage(HWND hwnd) {
  RECT client;
  GetClientRect(hwnd, &client);
  return std::max(1, static_cast<int>(client.bottom / kRowHeight));
}

// Keeps the top row within the rows (the chosen one in sight when `show_current`)
// and the bar in step.
void UpdateListBoxBar(HWND hwnd, ListState& state, bool show_current) {
  const int rows = static_cast<int>(state.items.size());
  const int per_page = ListBoxRowsPerPage(hwnd);
  if (show_current && state.current >= 0) {
    if (state.current < state.top) state.top = state.current;
    if (state.current >= state.top + per_page) state.top = state.current - per_page + 1;
  }
  state.top = std::clamp(state.top, 0, std::max(0, rows - per_page));
  if (!state.vertical_bar) return;
  SCROLLINFO bar{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(rows - 1, 0),
                 static_cast<UINT>(per_page), state.top, 0};
  SetScrollInfo(hwnd, SB_VERT, &bar, TRUE);
}

LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  ListOp op = ListBoxOp(message);
  if (op != ListOp::kOther) {
    auto state = ControlState<ListState>(hwnd);
    const LRESULT result = ListCommon(hwnd, *state, op, wparam, lparam, (StyleOf(hwnd) & LBS_SORT) != 0);
    if (op == ListOp::kAdd || op == ListOp::kInsert || op == ListOp::kDelete || op == ListOp::kReset ||
        op == ListOp::kSetCur || op == ListOp::kSelect) {
      UpdateListBoxBar(hwnd, *state, op == ListOp::kSetCur || op == ListOp::kSelect);
    }
    return result;
  }
  switch (message) {
    case WM_CREATE: {
      auto state = ControlState<ListState>(hwnd);
      state->vertical_bar = (StyleOf(hwnd) & WS_VSCROLL) != 0;
      UpdateListBoxBar(hwnd, *state, false);
      return 0;
    }
    case WM_SIZE:
    case WM_VSCROLL: {
      auto state = ControlState<ListState>(hwnd);
      if (message == WM_VSCROLL) {
        const int per_page = ListBoxRowsPerPage(hwnd);
        const int rows = static_cast<int>(state->items.size());
        switch (LOWORD(wparam)) {
          case SB_LINEUP: --state->top; break;
          case SB_LINEDOWN: ++state->top; break;
          case SB_PAGEUP: state->top -= per_page; break;
          case SB_PAGEDOWN: state->top += per_page; break;
          case SB_THUMBPOSITION:
          case SB_THUMBTRACK: state->top = static_cast<SHORT>(HIWORD(wparam)); break;
          case SB_TOP: state->top = 0; break;
          case SB_BOTTOM: state->top = rows; break;
          default: break;
        }
      }
      UpdateListBoxBar(hwnd, *state, false);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case LB_GETTOPINDEX:
      return ControlState<ListState>(hwnd)->top;
    case LB_SETTOPINDEX: {
      auto state = ControlState<ListState>(hwnd);
      state->top = static_cast<int>(wparam);
      UpdateListBoxBar(hwnd, *state, false);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case LB_SETSEL: {
      auto state = ControlState<ListState>(hwnd);
      auto index = static_cast<int>(static_cast<LONG>(lparam));
      for (size_t i = 0; i < state->items.size(); ++i) {
        if (index == -1 || static_cast<int>(i) == index) state->items[i].selected = wparam != 0;
      }
      return 0;
    }
    case LB_GETSEL: {
      auto state = ControlState<ListState>(hwnd);
      auto index = static_cast<size_t>(wparam);
      return index < state->items.size() ? (state->items[index].selected ? 1 : 0) : LB_ERR;
    }
    case LB_GETSELCOUNT: {
      auto state = ControlState<ListState>(hwnd);
      return std::count_if(state->items.begin(), state->items.end(), [](const ListItem& i) { return i.selected; });
    }
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd);
      auto state = ControlState<ListState>(hwnd);
      int index = state->top + GET_Y_LPARAM(lparam) / kRowHeight;
      if (index >= 0 && index < static_cast<int>(state->items.size()) && index != state->current) {
        ListCommon(hwnd, *state, ListOp::kSetCur, static_cast<WPARAM>(index), 0, false);
        if ((StyleOf(hwnd) & LBS_NOTIFY) != 0) NotifyParent(hwnd, LBN_SELCHANGE);
      }
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      if ((StyleOf(hwnd) & LBS_NOTIFY) != 0) NotifyParent(hwnd, LBN_DBLCLK);
      return 0;
    case WM_SETFOCUS:
      if ((StyleOf(hwnd) & LBS_NOTIFY) != 0) NotifyParent(hwnd, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if ((StyleOf(hwnd) & LBS_NOTIFY) != 0) NotifyParent(hwnd, LBN_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

LRESULT ComboBoxProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  ListOp op = ComboOp(message);
  if (op != ListOp::kOther) {
    auto state = ControlState<ListState>(hwnd);
    LRESULT result = ListCommon(hwnd, *state, op, wparam, lparam, (StyleOf(hwnd) & CBS_SORT) != 0);
    if (op == ListOp::kSetCur || op == ListOp::kSelect || op == ListOp::kReset ||
        (op == ListOp::kDelete && state->current < 0)) {
      StoreText(hwnd, state->current >= 0 ? state->items[static_cast<size_t>(state->current)].text : u"");
    }
    return result;
  }
  switch (message) {
    case WM_NCCREATE:
      // WS_VSCROLL of a combo box is its drop-down list's; the box shows no bar.
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(StyleOf(hwnd) & ~(WS_VSCROLL | WS_HSCROLL)));
      return DefWindowProcW(hwnd, message, wparam, lparam);
    case CB_SHOWDROPDOWN: {
      auto state = ControlState<ListState>(hwnd);
      bool drop = wparam != 0;
      if (drop != state->dropped) {
        state->dropped = drop;
        NotifyParent(hwnd, drop ? CBN_DROPDOWN : CBN_CLOSEUP);
      }
      return TRUE;
    }
    case CB_GETDROPPEDSTATE:
      return ControlState<ListState>(hwnd)->dropped ? TRUE : FALSE;
    case CB_LIMITTEXT:
      ControlState<ListState>(hwnd)->limit = static_cast<int>(wparam);
      return TRUE;
    case WM_SETTEXT: {
      if ((StyleOf(hwnd) & 0x3) == CBS_DROPDOWNLIST) {
        auto state = ControlState<ListState>(hwnd);
        int found = FindItem(*state, static_cast<WPARAM>(-1), lparam, true);
        if (found == LB_ERR) return CB_ERR;
        ListCommon(hwnd, *state, ListOp::kSetCur, static_cast<WPARAM>(found), 0, false);
      }
      StoreText(hwnd, TextArg(lparam));
      return TRUE;
    }
    case WM_SETFOCUS:
      NotifyParent(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      NotifyParent(hwnd, CBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      ComboBoxProc(hwnd, CB_SHOWDROPDOWN, !ControlState<ListState>(hwnd)->dropped, 0);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

// ---- List view -------------------------------------------------------------------

struct ListViewColumn {
  int format = LVCFMT_LEFT;
  int width = 0;
  std::u16string text;
};

struct ListViewRow {
  std::vector<std::u16string> texts;  // [0] the item, then sub-items
  int image = 0;
  LPARAM data = 0;
  UINT state = 0;
};

struct ListViewState {
  std::vector<ListViewColumn> columns;
  std::vector<ListViewRow> rows;
  DWORD extended = 0;
  HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
  int top = 0;
  int origin_x = 0;  // pixels scrolled sideways
};

bool HasHeader(HWND hwnd) {
  return (StyleOf(hwnd) & LVS_TYPEMASK) == LVS_REPORT && (StyleOf(hwnd) & LVS_NOCOLUMNHEADER) == 0;
}

int RowsPerPage(HWND hwnd) {
  RECT client;
  GetClientRect(hwnd, &client);
  return std::max(1, static_cast<int>((client.bottom - (HasHeader(hwnd) ? kRowHeight : 0)) / kRowHeight));
}

// Keeps the scroll position within the rows and columns and the bars in step: a
// vertical bar while rows are out of sight, a horizontal one while the columns are
// wider than the control.
void UpdateListBars(HWND hwnd, ListViewState& state) {
  const int rows = static_cast<int>(state.rows.size());
  int per_page = RowsPerPage(hwnd);
  state.top = std::clamp(state.top, 0, std::max(0, rows - per_page));
  SCROLLINFO vertical{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(rows - 1, 0),
                      static_cast<UINT>(per_page), state.top, 0};
  SetScrollInfo(hwnd, SB_VERT, &vertical, TRUE);
  int total = 0;
  if ((StyleOf(hwnd) & LVS_TYPEMASK) == LVS_REPORT) {
    for (const ListViewColumn& column : state.columns) total += std::max(column.width, 0);
  }
  RECT client;
  GetClientRect(hwnd, &client);
  state.origin_x = std::clamp(state.origin_x, 0, std::max(0, total - static_cast<int>(client.right)));
  SCROLLINFO horizontal{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(total - 1, 0),
                        static_cast<UINT>(std::max<LONG>(client.right, 1)), state.origin_x, 0};
  SetScrollInfo(hwnd, SB_HORZ, &horizontal, TRUE);
  // The horizontal bar takes rows away: the vertical one follows.
  if (RowsPerPage(hwnd) != per_page) {
    per_page = RowsPerPage(hwnd);
    state.top = std::clamp(state.top, 0, std::max(0, rows - per_page));
    vertical.nPage = static_cast<UINT>(per_page);
    vertical.nPos = state.top;
    SetScrollInfo(hwnd, SB_VERT, &vertical, TRUE);
  }
}

int ScrollStep(UINT code, int position, int line, int page, int thumb, int last) {
  switch (code) {
    case SB_LINEUP: return position - line;
    case SB_LINEDOWN: return position + line;
    case SB_PAGEUP: return position - page;
    case SB_PAGEDOWN: return position + page;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: return thumb;
    case SB_TOP: return 0;
    case SB_BOTTOM: return last;
    default: return position;
  }
}

void NotifyItemChanged(HWND hwnd, int item, UINT old_state, UINT new_state, LPARAM data) {
  NMLISTVIEW change{};
  change.iItem = item;
  change.uOldState = old_state;
  change.uNewState = new_state;
  change.uChanged = LVIF_STATE;
  change.lParam = data;
  NotifyParentNm(hwnd, &change.hdr, LVN_ITEMCHANGED);
}

// Changes the state bits of one row (or all rows for -1), keeping single selection.
void SetRowState(HWND hwnd, ListViewState& state, int item, UINT value, UINT mask) {
  bool single = (StyleOf(hwnd) & LVS_SINGLESEL) != 0;
  std::vector<std::pair<int, UINT>> changed;
  for (int i = 0; i < static_cast<int>(state.rows.size()); ++i) {
    ListViewRow& row = state.rows[static_cast<size_t>(i)];
    UINT old_state = row.state;
    if (item == -1 || i == item) {
      row.state = (row.state & ~mask) | (value & mask);
    } else if ((mask & value & LVIS_SELECTED) != 0 && single) {
      row.state &= ~LVIS_SELECTED;
    }
    if ((mask & value & LVIS_FOCUSED) != 0 && item != -1 && i != item) row.state &= ~LVIS_FOCUSED;
    if (row.state != old_state) changed.emplace_back(i, old_state);
  }
  InvalidateRect(hwnd, nullptr, FALSE);
  for (auto [index, old_state] : changed) {
    if (index < static_cast<int>(state.rows.size())) {
      NotifyItemChanged(hwnd, index, old_state, state.rows[static_cast<size_t>(index)].state,
                        state.rows[static_cast<size_t>(index)].data);
    }
  }
}

LRESULT ListViewProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case LVM_INSERTCOLUMNW: {
      auto* column = reinterpret_cast<const LVCOLUMNW*>(lparam);
      if (column == nullptr) return -1;
      auto state = ControlState<ListViewState>(hwnd);
      ListViewColumn entry;
      if ((column->mask & LVCF_FMT) != 0) entry.format = column->fmt;
      if ((column->mask & LVCF_WIDTH) != 0) entry.width = column->cx;
      if ((column->mask & LVCF_TEXT) != 0 && column->pszText != nullptr) entry.text = column->pszText;
      auto at = std::min(static_cast<size_t>(wparam), state->columns.size());
      state->columns.insert(state->columns.begin() + static_cast<std::ptrdiff_t>(at), entry);
      UpdateListBars(hwnd, *state);
      return static_cast<LRESULT>(at);
    }
    case LVM_DELETECOLUMN: {
      auto state = ControlState<ListViewState>(hwnd);
      if (wparam >= state->columns.size()) return FALSE;
      state->columns.erase(state->columns.begin() + static_cast<std::ptrdiff_t>(wparam));
      for (auto& row : state->rows) {
        if (wparam < row.texts.size()) row.texts.erase(row.texts.begin() + static_cast<std::ptrdiff_t>(wparam));
      }
      UpdateListBars(hwnd, *state);
      return TRUE;
    }
    case LVM_GETCOLUMNW: {
      auto state = ControlState<ListViewState>(hwnd);
      auto* column = reinterpret_cast<LVCOLUMNW*>(lparam);
      if (column == nullptr || wparam >= state->columns.size()) return FALSE;
      const ListViewColumn& entry = state->columns[wparam];
      if ((column->mask & LVCF_FMT) != 0) column->fmt = entry.format;
      if ((column->mask & LVCF_WIDTH) != 0) column->cx = entry.width;
      if ((column->mask & LVCF_TEXT) != 0 && column->pszText != nullptr && column->cchTextMax > 0) {
        size_t count = std::min(entry.text.size(), static_cast<size_t>(column->cchTextMax - 1));
        std::copy_n(entry.text.data(), count, column->pszText);
        column->pszText[count] = 0;
      }
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
      auto state = ControlState<ListViewState>(hwnd);
      return wparam < state->columns.size() ? state->columns[wparam].width : 0;
    }
    case LVM_SETCOLUMNWIDTH: {
      auto state = ControlState<ListViewState>(hwnd);
      if (wparam >= state->columns.size()) return FALSE;
      state->columns[wparam].width = static_cast<int>(static_cast<LONG>(lparam));
      UpdateListBars(hwnd, *state);
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    }
    case LVM_INSERTITEMW: {
      auto* item = reinterpret_cast<const LVITEMW*>(lparam);
      if (item == nullptr || item->iSubItem != 0) return -1;
      auto state = ControlState<ListViewState>(hwnd);
      ListViewRow row;
      row.texts.resize(1);
      if ((item->mask & LVIF_TEXT) != 0 && item->pszText != nullptr) row.texts[0] = item->pszText;
      if ((item->mask & LVIF_IMAGE) != 0) row.image = item->iImage;
      if ((item->mask & LVIF_PARAM) != 0) row.data = item->lParam;
      if ((item->mask & LVIF_STATE) != 0) row.state = item->state & item->stateMask;
      int at = std::clamp(item->iItem, 0, static_cast<int>(state->rows.size()));
      state->rows.insert(state->rows.begin() + at, row);
      UpdateListBars(hwnd, *state);
      InvalidateRect(hwnd, nullptr, FALSE);
      NMLISTVIEW inserted{};
      inserted.iItem = at;
      NotifyParentNm(hwnd, &inserted.hdr, LVN_INSERTITEM);
      return at;
    }
    case LVM_SETITEMW:
    case LVM_SETITEMTEXTW: {
      auto* item = reinterpret_cast<const LVITEMW*>(lparam);
      auto state = ControlState<ListViewState>(hwnd);
      int index = message == LVM_SETITEMW ? (item != nullptr ? item->iItem : -1) : static_cast<int>(wparam);
      if (item == nullptr || index < 0 || index >= static_cast<int>(state->rows.size()) || item->iSubItem < 0) {
        return FALSE;
      }
      ListViewRow& row = state->rows[static_cast<size_t>(index)];
      UINT mask = message == LVM_SETITEMTEXTW ? LVIF_TEXT : item->mask;
      if ((mask & LVIF_TEXT) != 0) {
        auto sub = static_cast<size_t>(item->iSubItem);
        if (row.texts.size() <= sub) row.texts.resize(sub + 1);
        row.texts[sub] = item->pszText != nullptr ? item->pszText : u"";
      }
      if (item->iSubItem == 0 && (mask & LVIF_IMAGE) != 0) row.image = item->iImage;
      if (item->iSubItem == 0 && (mask & LVIF_PARAM) != 0) row.data = item->lParam;
      InvalidateRect(hwnd, nullptr, FALSE);
      if (item->iSubItem == 0 && (mask & LVIF_STATE) != 0) {
        SetRowState(hwnd, *state, index, item->state, item->stateMask);
      }
      return TRUE;
    }
    case LVM_GETITEMW: {
      auto* item = reinterpret_cast<LVITEMW*>(lparam);
      auto state = ControlState<ListViewState>(hwnd);
      if (item == nullptr || item->iItem < 0 || item->iItem >= static_cast<int>(state->rows.size()) ||
          item->iSubItem < 0) {
        return FALSE;
      }
      const ListViewRow& row = state->rows[static_cast<size_t>(item->iItem)];
      if ((item->mask & LVIF_TEXT) != 0 && item->pszText != nullptr && item->cchTextMax > 0) {
        auto sub = static_cast<size_t>(item->iSubItem);
        std::u16string text = sub < row.texts.size() ? row.texts[sub] : u"";
        size_t count = std::min(text.size(), static_cast<size_t>(item->cchTextMax - 1));
        std::copy_n(text.data(), count, item->pszText);
        item->pszText[count] = 0;
      }
      if ((item->mask & LVIF_IMAGE) != 0) item->iImage = row.image;
      if ((item->mask & LVIF_PARAM) != 0) item->lParam = row.data;
      if ((item->mask & LVIF_STATE) != 0) item->state = row.state & item->stateMask;
      return TRUE;
    }
    case LVM_GETITEMTEXTW: {
      auto* item = reinterpret_cast<LVITEMW*>(lparam);
      auto state = ControlState<ListViewState>(hwnd);
      auto index = static_cast<size_t>(wparam);
      if (item == nullptr || index >= state->rows.size() || item->pszText == nullptr || item->cchTextMax <= 0 ||
          item->iSubItem < 0) {
        return 0;
      }
      const ListViewRow& row = state->rows[index];
      auto sub = static_cast<size_t>(item->iSubItem);
      std::u16string text = sub < row.texts.size() ? row.texts[sub] : u"";
      size_t count = std::min(text.size(), static_cast<size_t>(item->cchTextMax - 1));
      std::copy_n(text.data(), count, item->pszText);
      item->pszText[count] = 0;
      return static_cast<LRESULT>(count);
    }
    case LVM_SETITEMSTATE: {
      auto* item = reinterpret_cast<const LVITEMW*>(lparam);
      auto state = ControlState<ListViewState>(hwnd);
      auto index = static_cast<int>(static_cast<LONG>(wparam));
      if (item == nullptr || index < -1 || index >= static_cast<int>(state->rows.size())) return FALSE;
      SetRowState(hwnd, *state, index, item->state, item->stateMask);
      return TRUE;
    }
    case LVM_GETITEMSTATE: {
      auto state = ControlState<ListViewState>(hwnd);
      return wparam < state->rows.size() ? state->rows[wparam].state & static_cast<UINT>(lparam) : 0;
    }
    case LVM_GETNEXTITEM: {
      auto state = ControlState<ListViewState>(hwnd);
      auto flags = static_cast<UINT>(lparam);
      for (int i = static_cast<int>(static_cast<LONG>(wparam)) + 1; i < static_cast<int>(state->rows.size()); ++i) {
        UINT row_state = state->rows[static_cast<size_t>(i)].state;
        if ((flags & LVNI_SELECTED) != 0 && (row_state & LVIS_SELECTED) == 0) continue;
        if ((flags & LVNI_FOCUSED) != 0 && (row_state & LVIS_FOCUSED) == 0) continue;
        return i;
      }
      return -1;
    }
    case LVM_GETSELECTEDCOUNT: {
      auto state = ControlState<ListViewState>(hwnd);
      return std::count_if(state->rows.begin(), state->rows.end(),
                           [](const ListViewRow& row) { return (row.state & LVIS_SELECTED) != 0; });
    }
    case LVM_GETITEMCOUNT:
      return static_cast<LRESULT>(ControlState<ListViewState>(hwnd)->rows.size());
    case LVM_DELETEITEM: {
      auto state = ControlState<ListViewState>(hwnd);
      if (wparam >= state->rows.size()) return FALSE;
      NMLISTVIEW deleted{};
      deleted.iItem = static_cast<int>(wparam);
      deleted.lParam = state->rows[wparam].data;
      NotifyParentNm(hwnd, &deleted.hdr, LVN_DELETEITEM);
      if (wparam < state->rows.size()) state->rows.erase(state->rows.begin() + static_cast<std::ptrdiff_t>(wparam));
      UpdateListBars(hwnd, *state);
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    }
    case LVM_DELETEALLITEMS: {
      auto state = ControlState<ListViewState>(hwnd);
      NMLISTVIEW all{};
      all.iItem = -1;
      NotifyParentNm(hwnd, &all.hdr, LVN_DELETEALLITEMS);
      state->rows.clear();
      state->top = 0;
      UpdateListBars(hwnd, *state);
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      auto state = ControlState<ListViewState>(hwnd);
      DWORD old = state->extended;
      DWORD mask = wparam != 0 ? static_cast<DWORD>(wparam) : 0xFFFFFFFFu;
      state->extended = (old & ~mask) | (static_cast<DWORD>(lparam) & mask);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return ControlState<ListViewState>(hwnd)->extended;
    case LVM_SETIMAGELIST: {
      auto state = ControlState<ListViewState>(hwnd);
      if (wparam > 2) return 0;
      HIMAGELIST old = state->images[wparam];
      state->images[wparam] = reinterpret_cast<HIMAGELIST>(lparam);
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETIMAGELIST: {
      auto state = ControlState<ListViewState>(hwnd);
      return wparam <= 2 ? reinterpret_cast<LRESULT>(state->images[wparam]) : 0;
    }
    case LVM_ENSUREVISIBLE: {
      auto state = ControlState<ListViewState>(hwnd);
      auto index = static_cast<int>(wparam);
      RECT client;
      GetClientRect(hwnd, &client);
      int per_page = RowsPerPage(hwnd);
      if (index < state->top) state->top = index;
      if (index >= state->top + per_page) state->top = index - per_page + 1;
      UpdateListBars(hwnd, *state);
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    }
    case LVM_GETTOPINDEX:
      return ControlState<ListViewState>(hwnd)->top;
    case LVM_GETORIGIN: {
      auto* origin = reinterpret_cast<POINT*>(lparam);
      if (origin == nullptr) return FALSE;
      *origin = POINT{ControlState<ListViewState>(hwnd)->origin_x, 0};
      return TRUE;
    }
    case LVM_SCROLL:
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_SIZE: {
      auto state = ControlState<ListViewState>(hwnd);
      RECT client;
      GetClientRect(hwnd, &client);
      const int per_page = RowsPerPage(hwnd);
      const int rows = static_cast<int>(state->rows.size());
      const auto thumb = static_cast<int>(static_cast<SHORT>(HIWORD(wparam)));
      if (message == LVM_SCROLL) {
        state->origin_x += static_cast<int>(static_cast<LONG>(wparam));
        state->top += static_cast<int>(static_cast<LONG>(lparam)) / kRowHeight;
      } else if (message == WM_VSCROLL) {
        state->top = ScrollStep(LOWORD(wparam), state->top, 1, per_page, thumb, std::max(0, rows - per_page));
      } else if (message == WM_HSCROLL) {
        state->origin_x = ScrollStep(LOWORD(wparam), state->origin_x, kRowHeight, std::max<int>(client.right, 1),
                                     thumb, 1 << 20);
      }
      UpdateListBars(hwnd, *state);
      InvalidateRect(hwnd, nullptr, TRUE);
      return message == LVM_SCROLL ? TRUE : 0;
    }
    case LVM_GETCOUNTPERPAGE:
      return RowsPerPage(hwnd);
    case LVM_SETBKCOLOR:
    case LVM_SETTEXTCOLOR:
    case LVM_SETTEXTBKCOLOR:
      return TRUE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(hwnd);
      auto state = ControlState<ListViewState>(hwnd);
      bool header = (StyleOf(hwnd) & LVS_TYPEMASK) == LVS_REPORT && (StyleOf(hwnd) & LVS_NOCOLUMNHEADER) == 0;
      int y = GET_Y_LPARAM(lparam) - (header ? kRowHeight : 0);
      int index = y < 0 ? -1 : state->top + y / kRowHeight;
      if (index >= static_cast<int>(state->rows.size())) index = -1;
      if (message == WM_LBUTTONDOWN && index >= 0) {
        SetRowState(hwnd, *state, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      }
      NMITEMACTIVATE activate{};
      activate.iItem = index;
      activate.ptAction = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      NotifyParentNm(hwnd, &activate.hdr, message == WM_LBUTTONDOWN ? NM_CLICK : NM_DBLCLK);
      return 0;
    }
    case WM_KEYDOWN: {
      NMHDR header{};
      struct {
        NMHDR hdr;
        WORD wVKey;
        UINT flags;
      } key{header, static_cast<WORD>(wparam), 0};
      NotifyParentNm(hwnd, &key.hdr, LVN_KEYDOWN);
      if (wparam == VK_RETURN) {
        NMHDR enter{};
        NotifyParentNm(hwnd, &enter, NM_RETURN);
      }
      return 0;
    }
    case WM_SETFOCUS: {
      NMHDR focus{};
      NotifyParentNm(hwnd, &focus, NM_SETFOCUS);
      return 0;
    }
    case WM_KILLFOCUS: {
      NMHDR focus{};
      NotifyParentNm(hwnd, &focus, NM_KILLFOCUS);
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

// ---- Trackbar --------------------------------------------------------------------

struct TrackbarState {
  int minimum = 0;
  int maximum = 100;
  int position = 0;
  int page = 20;
  int line = 1;
};

void ScrollParent(HWND hwnd, WORD code, int position) {
  HWND parent = GetParent(hwnd);
  if (parent == nullptr) return;
  UINT message = (StyleOf(hwnd) & TBS_VERT) != 0 ? WM_VSCROLL : WM_HSCROLL;
  SendMessageW(parent, message, MAKEWPARAM(code, static_cast<WORD>(position)), reinterpret_cast<LPARAM>(hwnd));
}

LRESULT TrackbarProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case TBM_GETPOS: return ControlState<TrackbarState>(hwnd)->position;
    case TBM_GETRANGEMIN: return ControlState<TrackbarState>(hwnd)->minimum;
    case TBM_GETRANGEMAX: return ControlState<TrackbarState>(hwnd)->maximum;
    case TBM_SETPOS: {
      auto state = ControlState<TrackbarState>(hwnd);
      state->position = std::clamp(static_cast<int>(static_cast<LONG>(lparam)), state->minimum, state->maximum);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case TBM_SETRANGE:
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX: {
      auto state = ControlState<TrackbarState>(hwnd);
      if (message == TBM_SETRANGE) {
        state->minimum = static_cast<SHORT>(LOWORD(lparam));
        state->maximum = static_cast<SHORT>(HIWORD(lparam));
      } else if (message == TBM_SETRANGEMIN) {
        state->minimum = static_cast<int>(static_cast<LONG>(lparam));
      } else {
        state->maximum = static_cast<int>(static_cast<LONG>(lparam));
      }
      state->position = std::clamp(state->position, state->minimum, std::max(state->minimum, state->maximum));
      return 0;
    }
    case TBM_SETPAGESIZE: {
      auto state = ControlState<TrackbarState>(hwnd);
      int old = state->page;
      state->page = static_cast<int>(static_cast<LONG>(lparam));
      return old;
    }
    case TBM_GETPAGESIZE: return ControlState<TrackbarState>(hwnd)->page;
    case TBM_SETLINESIZE: {
      auto state = ControlState<TrackbarState>(hwnd);
      int old = state->line;
      state->line = static_cast<int>(static_cast<LONG>(lparam));
      return old;
    }
    case TBM_GETLINESIZE: return ControlState<TrackbarState>(hwnd)->line;
    case WM_KEYDOWN: {
      auto state = ControlState<TrackbarState>(hwnd);
      int step = 0;
      WORD code = TB_ENDTRACK;
      if (wparam == VK_RIGHT || wparam == VK_DOWN) { step = state->line; code = TB_LINEDOWN; }
      if (wparam == VK_LEFT || wparam == VK_UP) { step = -state->line; code = TB_LINEUP; }
      if (wparam == VK_NEXT) { step = state->page; code = TB_PAGEDOWN; }
      if (wparam == VK_PRIOR) { step = -state->page; code = TB_PAGEUP; }
      if (step == 0) return 0;
      state->position = std::clamp(state->position + step, state->minimum, state->maximum);
      ScrollParent(hwnd, code, state->position);
      ScrollParent(hwnd, TB_ENDTRACK, state->position);
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

// ---- Tab control -----------------------------------------------------------------

struct TabItem {
  std::u16string text;
  int image = -1;
  LPARAM data = 0;
};

struct TabState {
  std::vector<TabItem> items;
  int current = -1;
  int first = 0;            // the first tab in sight
  std::vector<int> widths;  // as the painter measured them
};

int TabWidth(const TabState& state, size_t index) {
  return index < state.widths.size() ? std::max(state.widths[index], 1) : 40;
}

// Whether the tabs need the scroll arrows: all of them wider than the strip.
bool TabsOverflow(HWND hwnd, const TabState& state) {
  RECT client;
  GetClientRect(hwnd, &client);
  int total = 0;
  for (size_t i = 0; i < state.items.size(); ++i) total += TabWidth(state, i);
  return total > client.right;
}

// The tab's place from the first tab in sight; false when it is out of sight.
bool TabRect(HWND hwnd, const TabState& state, int index, RECT* rect) {
  if (index < state.first || index >= static_cast<int>(state.items.size())) return false;
  RECT client;
  GetClientRect(hwnd, &client);
  const int right = client.right - (TabsOverflow(hwnd, state) ? 2 * kTabArrowWidth : 0);
  int x = 0;
  for (int i = state.first; i < index; ++i) x += TabWidth(state, static_cast<size_t>(i));
  const int width = TabWidth(state, static_cast<size_t>(index));
  // A tab cut by the arrows still shows its part; one wholly behind them does not.
  if (x >= right) return false;
  *rect = RECT{x, 0, std::min(x + width, right), kTabStripHeight};
  return true;
}

// Scrolls as little as needed for the tab to show whole (or as much as fits).
void ShowTab(HWND hwnd, TabState& state, int index) {
  if (index < 0 || index >= static_cast<int>(state.items.size())) return;
  if (index < state.first) state.first = index;
  RECT client;
  GetClientRect(hwnd, &client);
  const int right = client.right - (TabsOverflow(hwnd, state) ? 2 * kTabArrowWidth : 0);
  for (;;) {
    int x = 0;
    for (int i = state.first; i <= index; ++i) x += TabWidth(state, static_cast<size_t>(i));
    if (x <= right || state.first >= index) break;
    ++state.first;
  }
  if (!TabsOverflow(hwnd, state)) state.first = 0;
}

// A person's choice of a tab: the parent may refuse (TCN_SELCHANGING).
void ChooseTab(HWND hwnd, int index) {
  auto state = ControlState<TabState>(hwnd);
  if (index == state->current || index < 0 || index >= static_cast<int>(state->items.size())) return;
  NMHDR changing{};
  if (NotifyParentNm(hwnd, &changing, TCN_SELCHANGING) != 0) return;
  state->current = index;
  ShowTab(hwnd, *state, index);
  InvalidateRect(hwnd, nullptr, TRUE);
  NMHDR change{};
  NotifyParentNm(hwnd, &change, TCN_SELCHANGE);
}

LRESULT TabProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case TCM_INSERTITEMW: {
      auto* item = reinterpret_cast<const TCITEMW*>(lparam);
      if (item == nullptr) return -1;
      auto state = ControlState<TabState>(hwnd);
      TabItem entry;
      if ((item->mask & TCIF_TEXT) != 0 && item->pszText != nullptr) entry.text = item->pszText;
      if ((item->mask & TCIF_IMAGE) != 0) entry.image = item->iImage;
      if ((item->mask & TCIF_PARAM) != 0) entry.data = item->lParam;
      int at = std::clamp(static_cast<int>(wparam), 0, static_cast<int>(state->items.size()));
      state->items.insert(state->items.begin() + at, entry);
      if (state->current < 0) state->current = 0;
      else if (state->current >= at && state->items.size() > 1) ++state->current;
      return at;
    }
    case TCM_SETITEMW:
    case TCM_GETITEMW: {
      auto* item = reinterpret_cast<TCITEMW*>(lparam);
      auto state = ControlState<TabState>(hwnd);
      if (item == nullptr || wparam >= state->items.size()) return FALSE;
      TabItem& entry = state->items[wparam];
      if (message == TCM_SETITEMW) {
        if ((item->mask & TCIF_TEXT) != 0) entry.text = item->pszText != nullptr ? item->pszText : u"";
        if ((item->mask & TCIF_IMAGE) != 0) entry.image = item->iImage;
        if ((item->mask & TCIF_PARAM) != 0) entry.data = item->lParam;
      } else {
        if ((item->mask & TCIF_TEXT) != 0 && item->pszText != nullptr && item->cchTextMax > 0) {
          size_t count = std::min(entry.text.size(), static_cast<size_t>(item->cchTextMax - 1));
          std::copy_n(entry.text.data(), count, item->pszText);
          item->pszText[count] = 0;
        }
        if ((item->mask & TCIF_IMAGE) != 0) item->iImage = entry.image;
        if ((item->mask & TCIF_PARAM) != 0) item->lParam = entry.data;
      }
      return TRUE;
    }
    case TCM_DELETEITEM: {
      auto state = ControlState<TabState>(hwnd);
      if (wparam >= state->items.size()) return FALSE;
      state->items.erase(state->items.begin() + static_cast<std::ptrdiff_t>(wparam));
      if (state->current >= static_cast<int>(state->items.size())) state->current = static_cast<int>(state->items.size()) - 1;
      return TRUE;
    }
    case TCM_DELETEALLITEMS: {
      auto state = ControlState<TabState>(hwnd);
      state->items.clear();
      state->current = -1;
      return TRUE;
    }
    case TCM_GETITEMCOUNT:
      return static_cast<LRESULT>(ControlState<TabState>(hwnd)->items.size());
    case TCM_GETCURSEL:
    case TCM_GETCURFOCUS:
      return ControlState<TabState>(hwnd)->current;
    case TCM_SETCURSEL:
    case TCM_SETCURFOCUS: {
      auto state = ControlState<TabState>(hwnd);
      auto index = static_cast<int>(wparam);
      if (index < 0 || index >= static_cast<int>(state->items.size())) return -1;
      int old = state->current;
      state->current = index;
      ShowTab(hwnd, *state, index);
      InvalidateRect(hwnd, nullptr, FALSE);
      return old;
    }
    case kTabSetWidths: {
      auto state = ControlState<TabState>(hwnd);
      const auto* widths = reinterpret_cast<const int*>(lparam);
      const size_t count = std::min(static_cast<size_t>(wparam), state->items.size());
      std::vector<int> measured(widths, widths != nullptr ? widths + count : widths);
      if (measured != state->widths) {
        state->widths = std::move(measured);
        ShowTab(hwnd, *state, state->current);
      }
      return 0;
    }
    case kTabGetItemRect: {
      auto* rect = reinterpret_cast<RECT*>(lparam);
      auto state = ControlState<TabState>(hwnd);
      return rect != nullptr && TabRect(hwnd, *state, static_cast<int>(wparam), rect) ? TRUE : FALSE;
    }
    case kTabGetArrows: {
      auto* rect = reinterpret_cast<RECT*>(lparam);
      auto state = ControlState<TabState>(hwnd);
      if (rect == nullptr || !TabsOverflow(hwnd, *state)) return FALSE;
      RECT client;
      GetClientRect(hwnd, &client);
      *rect = RECT{client.right - 2 * kTabArrowWidth, 0, client.right, kTabStripHeight};
      return TRUE;
    }
    case WM_LBUTTONDOWN: {
      auto state = ControlState<TabState>(hwnd);
      const POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      if (at.y < 0 || at.y >= kTabStripHeight) return 0;
      RECT arrows{};
      if (TabsOverflow(hwnd, *state)) {
        RECT client;
        GetClientRect(hwnd, &client);
        arrows = RECT{client.right - 2 * kTabArrowWidth, 0, client.right, kTabStripHeight};
        if (at.x >= arrows.left) {
          // The left arrow shows the tabs before, the right one those after.
          const bool left = at.x < arrows.left + kTabArrowWidth;
          RECT last{};
          const int count = static_cast<int>(state->items.size());
          const bool last_whole = TabRect(hwnd, *state, count - 1, &last) &&
                                  last.right - last.left == TabWidth(*state, static_cast<size_t>(count - 1));
          if (left && state->first > 0) --state->first;
          if (!left && !last_whole && state->first < count - 1) ++state->first;
          InvalidateRect(hwnd, nullptr, TRUE);
          return 0;
        }
      }
      for (int i = state->first; i < static_cast<int>(state->items.size()); ++i) {
        RECT tab{};
        if (TabRect(hwnd, *state, i, &tab) && at.x >= tab.left && at.x < tab.right) {
          ChooseTab(hwnd, i);
          break;
        }
      }
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

// ---- Progress bar ----------------------------------------------------------------

struct ProgressState {
  int minimum = 0;
  int maximum = 100;
  int position = 0;
  int step = 10;
};

LRESULT ProgressProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      auto state = ControlState<ProgressState>(hwnd);
      LRESULT old = MAKELONG(static_cast<WORD>(state->minimum), static_cast<WORD>(state->maximum));
      if (message == PBM_SETRANGE) {
        state->minimum = LOWORD(lparam);
        state->maximum = HIWORD(lparam);
      } else {
        state->minimum = static_cast<int>(wparam);
        state->maximum = static_cast<int>(static_cast<LONG>(lparam));
      }
      state->position = std::clamp(state->position, state->minimum, std::max(state->minimum, state->maximum));
      return old;
    }
    case PBM_SETPOS:
    case PBM_DELTAPOS:
    case PBM_STEPIT: {
      auto state = ControlState<ProgressState>(hwnd);
      int old = state->position;
      int wanted = message == PBM_SETPOS ? static_cast<int>(wparam)
                   : message == PBM_DELTAPOS ? old + static_cast<int>(wparam)
                                             : old + state->step;
      if (message == PBM_STEPIT && wanted > state->maximum) wanted = state->minimum + (wanted - state->maximum);
      state->position = std::clamp(wanted, state->minimum, std::max(state->minimum, state->maximum));
      InvalidateRect(hwnd, nullptr, FALSE);
      return old;
    }
    case PBM_SETSTEP: {
      auto state = ControlState<ProgressState>(hwnd);
      int old = state->step;
      state->step = static_cast<int>(wparam);
      return old;
    }
    case PBM_GETPOS:
      return ControlState<ProgressState>(hwnd)->position;
    case PBM_GETRANGE: {
      auto state = ControlState<ProgressState>(hwnd);
      return wparam != 0 ? state->minimum : state->maximum;
    }
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

void Add(Registry& registry, const char16_t* name, WNDPROC procedure, UINT style) {
  WindowClass entry;
  entry.info.style = style;
  entry.info.lpfnWndProc = procedure;
  entry.name = name;
  registry.classes.emplace(Lower(name), std::move(entry));
}

}  // namespace

void RegisterBuiltInClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    Registry& registry = Windows();
    std::lock_guard<std::mutex> lock(registry.mutex);
    Add(registry, u"STATIC", StaticProc, 0);
    Add(registry, u"BUTTON", ButtonProc, CS_DBLCLKS);
    Add(registry, u"EDIT", EditProc, CS_DBLCLKS);
    Add(registry, u"LISTBOX", ListBoxProc, CS_DBLCLKS);
    Add(registry, u"COMBOBOX", ComboBoxProc, CS_DBLCLKS);
    Add(registry, u"SysListView32", ListViewProc, CS_DBLCLKS);
    Add(registry, u"msctls_trackbar32", TrackbarProc, 0);
    Add(registry, u"SysTabControl32", TabProc, 0);
    Add(registry, u"msctls_progress32", ProgressProc, 0);
    Add(registry, u"#32770", DefDlgProcW, CS_DBLCLKS);
  });
}

}  // namespace platform::window
