// Small services shared by the contact screens: the blue title line, resource
// strings and the application's wait cursor. Window thread only.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/types.h"

class CDC;
class CWnd;

namespace contact_screens {

// Text colour of the title line 1019 and of the contact's name, a Windows colour
// value: blue.
inline constexpr COLORREF kBlueText = 0xFF0000;

// Gives the title line (control 1019) its blue text: call from the dialog's
// WM_CTLCOLOR handler with the control being painted.
void ColourTitleLine(CDC* dc, const CWnd* control);

// String id of the resource library; empty when it is missing.
CString ResourceText(UINT id);

// Ends the application's wait cursor when one is on.
void EndWaitCursor();

}  // namespace contact_screens
