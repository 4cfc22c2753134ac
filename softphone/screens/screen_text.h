// The one way every screen loads a resource text, draws its blue title line, ends
// the opener's wait cursor and copies text into a fixed ANSI field. ANSI text is
// the handset's code page (CP949): a lead byte 0x81 to 0xFE begins a double-byte
// character, and no field is ever cut inside one. Window thread only, except the
// text functions, which any thread may call.
#pragma once

#include <cstddef>

#include "platform/base/cstring.h"
#include "platform/base/types.h"

class CDC;
class CWnd;

namespace screens {

// Text colour of the title line 1019 (and of a few highlighted lines), a Windows
// colour value: blue.
inline constexpr COLORREF kTitleTextColour = 0xFF0000;
inline constexpr int kTitleControl = 1019;

// String id of the resource library; empty when it has none.
CString ScreenText(UINT id);

// Gives the title line (and the control also, when not -1) its blue text: call
// from the dialog's WM_CTLCOLOR handler with the control being painted.
void ColourTitleLine(CDC* dc, const CWnd* control, int also = -1);

// Ends the application's wait cursor when one is on.
void EndWaitCursor();

// Copies text into field (field_size bytes, zero-filled first), cut at a whole
// character (platform::PutAnsiField) and always terminated. A null text gives an
// empty field; nothing happens when field_size is 0.
void CopyAnsiField(const char* text, char* field, size_t field_size);

// Lets a person type into edit id of dialog only what an ANSI field of field_bytes
// holds: as many bytes in the ANSI code page (a Korean character takes two), and
// as many characters.
void LimitEditToField(const CWnd* dialog, int id, size_t field_bytes);

}  // namespace screens
