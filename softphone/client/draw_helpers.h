// Text drawing of the keyset face: characters in fixed cells (the display panel's
// dial number) and centred lines (the notice box). Any thread that owns the
// context; no state.
#pragma once

#include "platform/base/types.h"

// Plain cell colour and the rainbow table of the dial number (0x00BBGGRR).
inline constexpr COLORREF kCellTextColour = 0xB3CBFF;
inline constexpr int kRainbowColourCount = 15;
extern const COLORREF kRainbowColours[kRainbowColourCount];

// Draws text one character per cell of the size of "0" in the selected font.
// topDown: line i's top at rect.top + h * (startLine + i), characters left-aligned.
// Otherwise lines fill upwards from the bottom (bottom line top at rect.bottom - h,
// each line above h - 2 higher), right-aligned, and only as many lines as fit are
// shown (the first characters of the text). rainbow colours the characters in
// turn from kRainbowColours. Draws nothing for a null context, a null text or a
// font whose "0" has no width or height, or a rectangle narrower than one cell.
void DrawTextCells(HDC hdc, const WCHAR* text, const RECT* rect, BOOL rainbow, BOOL topDown,
                   int startLine);

// Draws the lines of text (split at line feeds, at most 256, and each wrapped at
// blanks to the width) each centred, the block vertically centred in rect narrowed
// by 2 on both sides, 23 pixels a line (closer, down to the font's height, when
// that leaves no line out). Lines that would still reach below rect are left out
// and the last line shown ends in "...".
// Returns 0 (nothing drawn) for a null context, a null rect or an empty text, else 1.
BOOL DrawCenteredLines(HDC hdc, const WCHAR* text, const RECT* rect);
