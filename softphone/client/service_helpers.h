// Small services shared by the keyset window, its widgets and the dialogs: packed
// BCD dial digits, fixed-width text fields, phone numbers for display, line
// breaks and tick arithmetic. No state; any thread.
#pragma once

#include "platform/base/types.h"

// Packed BCD: two digits a byte, high nibble first; 10 is "*", 11 "#"; a low
// nibble 0xF ends an odd-length number and bytes without digits are 0xFF.

// Writes the digits of nBytes of packed BCD as text. A byte 0xFF, a low nibble
// 0xF after a digit, or a nibble of 12 to 15 ends the text.
// REQUIRES: out holds 2 * nBytes + 1 bytes (all of them are written).
void BcdToString(const BYTE* bcd, int nBytes, char* out);

// Packs at most 2 * outSize characters of digits into outSize bytes ("0"-"9";
// "*" and "a" are 10, "#" and "b" 11, "c" to "f" 12 to 15; any other character
// packs as 15). Bytes without digits are 0xFF.
void StringToBcd(const char* digits, BYTE* out, int outSize);

// Cuts trailing zeros, blanks and 0xFF filler from a fixed-width field: writes 0
// after the last other byte and returns its index plus 1; returns size and writes
// nothing when the last byte is text; zero-fills the field and returns 0 when it
// holds only filler.
int TrimFieldRight(char* field, int size);

// A dialled or received number with dashes for display (Korean numbering: area
// code, exchange, line). Takes at most 39 characters of number (fewer when a
// terminator comes first), trimmed of blanks. Returns 1 when the number starts
// with a digit; otherwise copies the trimmed text unchanged and returns 0.
// REQUIRES: out holds kFormattedPhoneNumberSize bytes.
constexpr int kFormattedPhoneNumberSize = 44;
int FormatPhoneNumber(const char* number, int length, char* out);

// The number being dialled with dashes for display. Input starting with "#" or
// "*" is copied unchanged; "#" or "*" anywhere stops further dashes.
// REQUIRES: out holds the length of in plus 3 characters.
void FormatDialNumber(const WCHAR* in, WCHAR* out);

// Stores the index of each line feed of text in breaks (zero-filled first, at most
// 256 entries) and returns the number of lines: the breaks stored plus 1. Line
// feeds past the 256th are not counted, so callers never index past the array.
// Returns -1 when breaks is null; a null text has one (empty) line.
int FindLineBreaks(const WCHAR* text, int breaks[256]);

// Milliseconds since start (a tick count); when the counter has wrapped, one
// less than the plain difference.
DWORD GetElapsedTicks(DWORD start);
