// Dialog windows from templates, the modal loop and the dialog manager.
#include "platform/window/dialog_engine.h"

#include <algorithm>

#include "platform/base/errors.h"
#include "platform/base/utf.h"
#include "platform/resource/resource.h"
#include "platform/window/window_internal.h"

namespace platform::window {
namespace {

// Gives the window's class name in lower case, so callers compare it with lower-case literals such
// as u"button" however the class was spelled. The buffer holds 63 characters and the terminating
// 0; a longer name would be cut.
std::u16string ClassOf(HWND hwnd) {
  WCHAR name[64];
  GetClassNameW(hwnd, name, 64);
  return Lower(name);
}

// IsChild also accepts deeper descendants, so the edit inside a combo box counts as part of the
// dialog.
bool IsControlOf(HWND dialog, HWND hwnd) { return hwnd == dialog || IsChild(dialog, hwnd); }

// The default push button of a dialog: DM_GETDEFID, else a BS_DEFPUSHBUTTON child,
// else IDOK.
int DefaultButtonId(HWND dialog) {
  // The answer carries the id in its low word and is valid only with 0x534B in the high word.
  // DialogDefaultProc answers 0, so a dialog whose procedure leaves the message alone falls
  // through to the search below.
  LRESULT answer = SendMessageW(dialog, DM_GETDEFID, 0, 0);
  if (HIWORD(answer) == 0x534B) return LOWORD(answer);
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    // The button kind is a number in the bits of BS_TYPEMASK, not a flag, so it has to be masked
    // and compared as a whole.
    if (ClassOf(child) == u"button" && (GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
      return GetDlgCtrlID(child);
    }
  }
  return IDOK;
}

// Sends the command a click would send. A disabled button blocks it, but a missing one does not:
// the WM_COMMAND then goes out with a null handle, so Escape reaches a dialog that has no Cancel
// button.
void PressButton(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  if (button != nullptr && !IsWindowEnabled(button)) return;
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

}  // namespace

// Multiplies before dividing so that the fraction is dropped once, at the end. Horizontally a unit
// is 2 pixels; vertically 14 units give 14 * 13 / 8 = 22 pixels (22.75 cut).
int DialogUnitsToPixelsX(int units) { return units * kDialogBaseUnitX / 4; }
int DialogUnitsToPixelsY(int units) { return units * kDialogBaseUnitY / 8; }

HWND CreateDialogFromTemplate(HINSTANCE instance, const DialogTemplate* source, HWND parent,
                              DLGPROC procedure, LPARAM init_param, CreationHook hook,
                              void* context) {
  if (source == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The window is created hidden and shown at the end, so that neither the controls being added
  // nor the changes made in WM_INITDIALOG are seen happening.
  DWORD style = source->style & ~WS_VISIBLE;
  if ((style & WS_CHILD) == 0) style |= WS_POPUP;
  std::u16string caption = FromUtf8(source->caption != nullptr ? source->caption : "");
  // The hook must be set just before the window is created and cleared straight after, also on
  // failure; otherwise it could still be set when the controls below are created.
  if (hook != nullptr) SetCreationHook(hook, context);
  HWND dialog = CreateWindowExW(source->ex_style, u"#32770", caption.c_str(), style,
                                DialogUnitsToPixelsX(source->x), DialogUnitsToPixelsY(source->y),
                                DialogUnitsToPixelsX(source->cx), DialogUnitsToPixelsY(source->cy),
                                parent, nullptr, instance, nullptr);
  SetCreationHook(nullptr, nullptr);
  if (dialog == nullptr) return nullptr;
  // Stored once CreateWindowExW has returned, so the procedure is not yet in place for messages
  // sent during creation of the dialog window. It is in place before the controls are made and
  // before WM_INITDIALOG.
  SetWindowLongPtrW(dialog, DWL_DLGPROC, reinterpret_cast<LONG_PTR>(procedure));
  if (source->font_face != nullptr && source->font_face[0] != 0) {
    // The font is recorded before any control exists, so a control that asks DialogFont while it
    // is being created already finds it.
    if (auto data = FindWindowData(dialog)) {
      std::lock_guard<std::mutex> lock(Windows().mutex);
      data->dialog_font_face = FromUtf8(source->font_face);
      data->dialog_font_points = source->font_points;
    }
  }
  HWND first_tab = nullptr;
  for (const DialogItemTemplate& item : source->items) {
    std::u16string class_name = FromUtf8(item.class_name != nullptr ? item.class_name : "STATIC");
    std::u16string text = FromUtf8(item.text != nullptr ? item.text : "");
    DWORD item_style = item.style | WS_CHILD;
    std::u16string lower = Lower(class_name);
    const int height = DialogUnitsToPixelsY(item.cy);
    HWND control = CreateWindowExW(item.ex_style, class_name.c_str(), text.c_str(), item_style,
                                   DialogUnitsToPixelsX(item.x), DialogUnitsToPixelsY(item.y),
                                   DialogUnitsToPixelsX(item.cx), height, dialog,
                                   reinterpret_cast<HMENU>(static_cast<uintptr_t>(item.id)), instance, nullptr);
    // A control that cannot be created is skipped and the dialog goes on without it; callers must
    // expect GetDlgItem to give null for its id.
    if (control == nullptr) continue;
    // A drop-down combo box's template height is that of its opened list (the box
    // keeps it from its creation); its window is only as tall as the closed box, so
    // it hides no control below it.
    if (lower == u"combobox" && (item_style & 0x3) != CBS_SIMPLE && height > DialogUnitsToPixelsY(kComboClosedUnits)) {
      SetWindowPos(control, nullptr, 0, 0, DialogUnitsToPixelsX(item.cx), DialogUnitsToPixelsY(kComboClosedUnits),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    for (const char* entry : item.items) {
      std::u16string value = FromUtf8(entry != nullptr ? entry : "");
      UINT add = lower == u"combobox" ? CB_ADDSTRING : LB_ADDSTRING;
      if (lower == u"combobox" || lower == u"listbox") {
        SendMessageW(control, add, 0, reinterpret_cast<LPARAM>(value.c_str()));
      }
    }
    // Remembers the first enabled tab stop in template order. It goes to WM_INITDIALOG as wParam
    // and is the candidate for the initial focus.
    if (first_tab == nullptr && (item_style & WS_TABSTOP) != 0 && (item_style & WS_DISABLED) == 0) {
      first_tab = control;
    }
  }
  if (!IsWindow(dialog)) return nullptr;
  LRESULT focus_default = SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first_tab), init_param);
  // Tested again because the WM_INITDIALOG handler may destroy the dialog. A handler that calls
  // EndDialog instead leaves the window alive, and RunModalLoop then returns without waiting for a
  // message.
  if (!IsWindow(dialog)) return nullptr;
  if (focus_default != 0 && first_tab != nullptr && IsWindow(first_tab)) SetFocus(first_tab);
  if ((source->style & WS_VISIBLE) != 0) ShowWindow(dialog, SW_SHOW);
  return dialog;
}

// Climbs from the window through its parents until one has a recorded face. Either output pointer
// may be null, and neither is written when the result is false.
bool DialogFont(HWND window, std::u16string* face, int* points) {
  for (HWND current = window; current != nullptr; current = GetParent(current)) {
    auto data = FindWindowData(current);
    if (data == nullptr) return false;
    {
      std::lock_guard<std::mutex> lock(Windows().mutex);
      if (!data->dialog_font_face.empty()) {
        if (face != nullptr) *face = data->dialog_font_face;
        if (points != nullptr) *points = data->dialog_font_points;
        return true;
      }
    }
    // The climb ends at the first window that is not a child. GetParent gives the owner of a
    // popup, so going on would lend a dialog the font of the dialog that owns it.
    if ((GetWindowLongW(current, GWL_STYLE) & WS_CHILD) == 0) return false;
  }
  return false;
}

// A window without data counts as ended, which stops the modal loop when the dialog is destroyed
// directly; `result` is then left as it was. Otherwise `result` is filled even while the dialog is
// still running, so it has meaning only together with a true return.
bool DialogEnded(HWND dialog, INT_PTR* result) {
  auto data = FindWindowData(dialog);
  if (data == nullptr) return true;
  std::lock_guard<std::mutex> lock(Windows().mutex);
  if (result != nullptr) *result = data->end_result;
  return data->dialog_ended;
}

INT_PTR RunModalLoop(HWND dialog, PreTranslate pretranslate, void* context) {
  // Read before the loop, since the dialog may no longer exist when the owner is needed again.
  HWND owner = GetParent(dialog);
  // An owner that was already disabled, for example by an outer modal dialog, must stay disabled
  // afterwards, so its state is remembered.
  bool owner_was_enabled = owner != nullptr && IsWindowEnabled(owner);
  if (owner_was_enabled) EnableWindow(owner, FALSE);
  // A modal dialog is shown even if its template lacks WS_VISIBLE, except when WM_INITDIALOG has
  // already ended it.
  if (!IsWindowVisible(dialog) && !DialogEnded(dialog, nullptr)) ShowWindow(dialog, SW_SHOW);
  INT_PTR result = -1;
  MSG message;
  while (!DialogEnded(dialog, &result)) {
    // The null window takes messages for every window of the thread, so other windows keep working
    // and painting while the dialog runs.
    BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      // Every enclosing loop ends too.
      PostQuitMessage(static_cast<int>(message.wParam));
      // Set again because each DialogEnded check above has overwritten the initial -1 with the
      // stored result.
      result = -1;
      break;
    }
    if (got < 0) break;
    // The pretranslate callback comes before the dialog manager, so it can take keys such as Enter
    // or Escape first. IsWindow is asked again at both steps because handling a message may
    // destroy the dialog.
    if (pretranslate != nullptr && IsWindow(dialog) && pretranslate(&message, context)) continue;
    if (IsWindow(dialog) && IsDialogMessageW(dialog, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // The owner is enabled before the dialog is hidden. In the other order the system would find the
  // owner disabled when it looks for the next window to activate, and could pick an unrelated one.
  if (owner_was_enabled && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(dialog)) ShowWindow(dialog, SW_HIDE);
  if (owner != nullptr && IsWindow(owner) && IsWindowVisible(owner)) SetActiveWindow(owner);
  return result;
}

// Handles what the dialog procedure did not.
LRESULT DialogDefaultProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE: {
      // Closing is turned into a Cancel command and destroys nothing itself. A disabled Cancel
      // button therefore also blocks closing, while a dialog without one still gets the command.
      HWND cancel = GetDlgItem(dialog, IDCANCEL);
      if (cancel == nullptr || IsWindowEnabled(cancel)) {
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      }
      return 0;
    }
    case WM_INITDIALOG:
      return TRUE;
    case DM_GETDEFID:
      return 0;
    case WM_GETDLGCODE:
      return 0;
    case WM_ERASEBKGND:
      // Nonzero reports the background as erased, although nothing is painted here.
      return 1;
    default:
      return DefWindowProcW(dialog, message, wparam, lparam);
  }
}

}  // namespace platform::window

LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  auto procedure = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWL_DLGPROC));
  if (procedure != nullptr) {
    INT_PTR handled = procedure(dialog, message, wparam, lparam);
    if (handled != 0) {
      // For these messages the procedure's return value is itself the answer, such as a brush for
      // the WM_CTLCOLOR family. For others nonzero just means handled, and the answer is read from
      // DWL_MSGRESULT, where the procedure has to store it first.
      switch (message) {
        case WM_INITDIALOG:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_QUERYDRAGICON:
          return handled;
        default:
          // The procedure may have destroyed the dialog while handling the message, so the window
          // is tested before its data is read.
          return IsWindow(dialog) ? GetWindowLongPtrW(dialog, DWL_MSGRESULT) : 0;
      }
    }
  }
  return platform::window::DialogDefaultProc(dialog, message, wparam, lparam);
}

// Marks the dialog as ended and stores the result, but neither hides nor destroys the window.
// RunModalLoop notices the mark at its next check and hides the window; DialogBoxIndirectParamW
// destroys it.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  auto data = platform::window::FindWindowData(dialog);
  if (data == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(platform::window::Windows().mutex);
    data->dialog_ended = true;
    data->end_result = result;
  }
  // Wakes the modal loop, which may be waiting for a message.
  PostMessageW(dialog, WM_NULL, 0, 0);
  return TRUE;
}

BOOL IsDialogMessageW(HWND dialog, LPMSG message) {
  using namespace platform::window;
  // FALSE leaves the message to the caller. On TRUE it has been used up or dispatched here, and
  // the caller must not dispatch it again.
  if (message == nullptr || message->hwnd == nullptr || !IsControlOf(dialog, message->hwnd)) return FALSE;
  if (message->message == WM_KEYDOWN) {
    // The control that receives the key is asked first whether it wants it for itself, as a
    // multi-line edit may want Enter. If so, the key is dispatched below like an ordinary message.
    LRESULT code = SendMessageW(message->hwnd, WM_GETDLGCODE, message->wParam, reinterpret_cast<LPARAM>(message));
    bool wants_all = (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) != 0;
    switch (message->wParam) {
      case VK_RETURN:
        if (!wants_all) {
          HWND focus = GetFocus();
          LRESULT focus_code = focus != nullptr ? SendMessageW(focus, WM_GETDLGCODE, 0, 0) : 0;
          // Enter presses the focused push button, whether or not it is the default one; with the
          // focus elsewhere it presses the dialog's default button.
          if ((focus_code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0) {
            PressButton(dialog, GetDlgCtrlID(focus));
          } else {
            PressButton(dialog, DefaultButtonId(dialog));
          }
          return TRUE;
        }
        break;
      case VK_ESCAPE:
        if (!wants_all) {
          PressButton(dialog, IDCANCEL);
          return TRUE;
        }
        break;
      case VK_TAB:
        if ((code & DLGC_WANTTAB) == 0) {
          // The high bit of the key state means Shift is down, which reverses the direction. Tab
          // is used up even if there is no stop to go to.
          HWND next = GetNextDlgTabItem(dialog, GetFocus(), (GetKeyState(VK_SHIFT) & 0x8000) != 0);
          if (next != nullptr) SetFocus(next);
          return TRUE;
        }
        break;
      default:
        break;
    }
  }
  TranslateMessage(message);
  DispatchMessageW(message);
  return TRUE;
}

// Collects the direct children that are visible, enabled tab stops, in sibling order, and steps
// from `control` with wrap-around. With stops A, B, C the next after C is A, and the one before A
// is C. Null when there are none.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> stops;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    DWORD style = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
    if ((style & WS_TABSTOP) != 0 && (style & WS_VISIBLE) != 0 && (style & WS_DISABLED) == 0) stops.push_back(child);
  }
  if (stops.empty()) return nullptr;
  auto at = std::find(stops.begin(), stops.end(), control);
  // The control is no stop itself, is nested deeper or is null: start from the end that suits the
  // direction.
  if (at == stops.end()) return previous ? stops.back() : stops.front();
  if (previous) return at == stops.begin() ? stops.back() : *(at - 1);
  return at + 1 == stops.end() ? stops.front() : *(at + 1);
}

// Converts the four edges separately, so a size can differ by a pixel from its own conversion: top
// 1 and bottom 2 become 1 and 3, a height of 2, while one unit alone gives 1. The dialog is not
// consulted, as all share the same base units.
BOOL MapDialogRect(HWND, LPRECT rect) {
  if (rect == nullptr) return FALSE;
  using platform::window::DialogUnitsToPixelsX;
  using platform::window::DialogUnitsToPixelsY;
  *rect = RECT{DialogUnitsToPixelsX(rect->left), DialogUnitsToPixelsY(rect->top),
               DialogUnitsToPixelsX(rect->right), DialogUnitsToPixelsY(rect->bottom)};
  return TRUE;
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, const platform::DialogTemplate* source,
                                HWND parent, DLGPROC procedure, LPARAM init_param) {
  return platform::window::CreateDialogFromTemplate(instance, source, parent, procedure, init_param);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const platform::DialogTemplate* source,
                                HWND parent, DLGPROC procedure, LPARAM init_param) {
  HWND dialog = platform::window::CreateDialogFromTemplate(instance, source, parent, procedure, init_param);
  if (dialog == nullptr) return -1;
  INT_PTR result = platform::window::RunModalLoop(dialog, nullptr, nullptr);
  // The modal loop only hides the window, so it is destroyed here, unless a handler has done so
  // already.
  if (IsWindow(dialog)) DestroyWindow(dialog);
  return result;
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR template_name, HWND parent, DLGPROC procedure,
                        LPARAM init_param) {
  // Templates are found by number; a template given by a string name is refused. An unknown number
  // yields a null source, which CreateDialogFromTemplate reports as ERROR_INVALID_PARAMETER.
  if (!IS_INTRESOURCE(template_name)) return nullptr;
  const auto* source = platform::FindDialogTemplate(
      instance, static_cast<UINT>(reinterpret_cast<uintptr_t>(template_name)));
  return CreateDialogIndirectParamW(instance, source, parent, procedure, init_param);
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR template_name, HWND parent, DLGPROC procedure,
                        LPARAM init_param) {
  if (!IS_INTRESOURCE(template_name)) return -1;
  const auto* source = platform::FindDialogTemplate(
      instance, static_cast<UINT>(reinterpret_cast<uintptr_t>(template_name)));
  // An unknown id returns here with -1, the same value as a failed creation, and without setting
  // the last error.
  if (source == nullptr) return -1;
  return DialogBoxIndirectParamW(instance, source, parent, procedure, init_param);
}
