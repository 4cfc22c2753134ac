// Dialogs built from resource templates: creation of the dialog window and its
// controls, the modal loop, and the dialog manager's keyboard handling. The
// framework's CDialog and the message box build on it.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "platform/resource/resource_table.h"
#include "platform/window/window_api.h"

namespace platform::window {

// Runs before a window's first message, on the creating thread (see CreateDialog...).
using CreationHook = void (*)(HWND hwnd, void* context);

// Dialog units of the handset's dialog font: a dialog unit is a quarter of the
// horizontal and an eighth of the vertical base unit.
inline constexpr int kDialogBaseUnitX = 8;
inline constexpr int kDialogBaseUnitY = 13;
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);
// Height of a closed drop-down combo box made from a template; the template's own
// height is the opened list's.
inline constexpr int kComboClosedUnits = 13;

// Creates the dialog window (class "#32770") with its controls from `source`, runs
// `procedure` as its dialog procedure (may be null), sends WM_INITDIALOG with
// `init_param` and shows it when the template says WS_VISIBLE. Before the dialog
// window exists, `hook(hwnd, context)` runs (the framework attaches its object
// there). Pre-loaded combo-box and list-box items are added in order. Null on
// failure (ERROR_INVALID_PARAMETER for a null template).
HWND CreateDialogFromTemplate(HINSTANCE instance, const DialogTemplate* source, HWND parent,
                              DLGPROC procedure, LPARAM init_param, CreationHook hook = nullptr,
                              void* context = nullptr);

// Runs the modal loop of a dialog until EndDialog or WM_QUIT. The owner is disabled
// meanwhile and enabled again afterwards. `pretranslate(message, context)` may
// consume a message (the framework's PreTranslateMessage); otherwise the dialog
// manager sees it. A quit message ends the loop with -1 and is posted again, so
// every enclosing loop ends too. Returns the EndDialog result. The dialog window is
// not destroyed here.
using PreTranslate = bool (*)(MSG* message, void* context);
INT_PTR RunModalLoop(HWND dialog, PreTranslate pretranslate, void* context);

// The font a dialog's template names (face and points), for the drawing layer; for a
// control, its dialog's font. False when neither has one.
bool DialogFont(HWND window, std::u16string* face, int* points);

// Whether EndDialog was called for the dialog, and its result.
bool DialogEnded(HWND dialog, INT_PTR* result);

}  // namespace platform::window

HWND CreateDialogIndirectParamW(HINSTANCE instance, const platform::DialogTemplate* source,
                                HWND parent, DLGPROC procedure, LPARAM init_param);
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const platform::DialogTemplate* source,
                                HWND parent, DLGPROC procedure, LPARAM init_param);
// By resource id from the module's table.
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR template_name, HWND parent, DLGPROC procedure,
                        LPARAM init_param);
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR template_name, HWND parent, DLGPROC procedure,
                        LPARAM init_param);
