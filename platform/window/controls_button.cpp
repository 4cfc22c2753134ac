// Buttons: push, default push, check box, three-state, radio button, group box and
// owner-drawn; a press takes the capture and a release inside clicks.
#include <algorithm>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/window/controls_internal.h"
#include "platform/window/window_internal.h"

namespace platform::window::controls {
namespace {

// Keeps a check value, a pressed flag and a focus flag for each button window and turns input into
// clicks. A press sets the pressed flag and takes the capture; the release clears both and, when
// it falls inside, runs Click, which BM_CLICK and the space key also reach. Click changes the
// check value of the auto types itself, then tells the parent with BN_CLICKED; for other types the
// check changes only through BM_SETCHECK. Owner-drawn buttons hand their painting to the parent,
// the rest leave it to DefWindowProcW.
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
  // Walks back to the nearest WS_GROUP mark, the button's own included, or to the first child.
  // With children A (marked), B, C (marked), D and button B, the group runs from A and the loop
  // below stops at C.
  auto first = self;
  while (first != siblings.begin() && (StyleOf(*first) & WS_GROUP) == 0) --first;
  for (auto it = first; it != siblings.end(); ++it) {
    // The first sibling carries the mark that opens the group, so only a later mark ends it.
    if (it != first && (StyleOf(*it) & WS_GROUP) != 0) break;
    if (*it == button) continue;
    WCHAR name[32];
    GetClassNameW(*it, name, 32);
    // The class is compared before the type, because the same low style bits mean other things in
    // other classes.
    if (Lower(name) == u"button" && ButtonType(*it) == BS_AUTORADIOBUTTON) {
      SendMessageW(*it, BM_SETCHECK, BST_UNCHECKED, 0);
    }
  }
}

void Click(HWND hwnd) {
  DWORD type = ButtonType(hwnd);
  auto state = ControlState<ButtonState>(hwnd);
  if (type == BS_AUTOCHECKBOX) {
    // Whatever is not checked becomes checked, so two clicks return a checked box to where it was.
    state->check = state->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
  } else if (type == BS_AUTO3STATE) {
    // Cycles unchecked (0), checked (1), indeterminate (2) and back to 0.
    state->check = (state->check + 1) % 3;
  } else if (type == BS_AUTORADIOBUTTON) {
    state->check = BST_CHECKED;
    UncheckGroup(hwnd);
  }
  InvalidateRect(hwnd, nullptr, FALSE);
  // Comes after the check value is settled, so a parent that asks BM_GETCHECK in its handler gets
  // the new one. Nothing touches the window afterwards, since the handler may destroy it.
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
  // Sent, not posted: the DC from BeginPaint is good only until EndPaint, so the parent must
  // finish drawing within this call.
  SendMessageW(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
  EndPaint(hwnd, &paint);
}

}  // namespace

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case BM_GETCHECK:
      return ControlState<ButtonState>(hwnd)->check;
    case BM_SETCHECK: {
      auto state = ControlState<ButtonState>(hwnd);
      DWORD type = ButtonType(hwnd);
      UINT wanted = static_cast<UINT>(wparam);
      if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_GROUPBOX || type == BS_OWNERDRAW) {
        // Types without a check mark stay unchecked whatever is asked.
        wanted = BST_UNCHECKED;
      }
      // A two-state button has no third state to show, so indeterminate is stored as checked.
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
      // Only the low 16 bits, the button's own styles, are replaced; the window styles above them
      // stay.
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
      // With the capture, the release arrives here even when it happens outside the button;
      // otherwise the button would stay pressed.
      SetCapture(hwnd);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONUP: {
      auto state = ControlState<ButtonState>(hwnd);
      // Read before it is cleared: a release without a press, or after the focus was lost in
      // between, must not click.
      bool was_pushed = state->pushed;
      state->pushed = false;
      if (GetCapture() == hwnd) ReleaseCapture();
      RECT client;
      GetClientRect(hwnd, &client);
      POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      // The right and bottom edges are exclusive: in a client area 50 wide, x 49 is inside and 50
      // is not.
      bool inside = point.x >= client.left && point.x < client.right && point.y >= client.top &&
                    point.y < client.bottom;
      InvalidateRect(hwnd, nullptr, FALSE);
      if (was_pushed && inside) Click(hwnd);
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      // The second press of a double tap presses the button again: two taps, two clicks.
      if ((StyleOf(hwnd) & BS_NOTIFY) != 0) NotifyParent(hwnd, BN_DBLCLK);
      // The parent's BN_DBLCLK handler may have destroyed the button, so it is checked before the
      // press is replayed.
      return IsWindow(hwnd) ? ButtonProc(hwnd, WM_LBUTTONDOWN, wparam, lparam) : 0;
    case WM_SETFOCUS:
      ControlState<ButtonState>(hwnd)->focused = true;
      if ((StyleOf(hwnd) & BS_NOTIFY) != 0) NotifyParent(hwnd, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS: {
      auto state = ControlState<ButtonState>(hwnd);
      state->focused = false;
      // Drops a press under way, so the release that follows does not click.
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

}  // namespace platform::window::controls
