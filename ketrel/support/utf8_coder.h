// The UTF-8 coder of CUtil's text helpers (application texts, file names, the
// extension's picture transfer). It works on single UTF-16 units when encoding
// (a surrogate unit becomes three bytes by itself) and is lenient when decoding
// (a stray byte stands for itself; decoding stops at a NUL). SIP messages never
// pass through it: their bytes and texts convert by ketrel/support/wire_text.h.
#pragma once

#include <cstddef>

#include "platform/base/types.h"

namespace ketrel {

// Bytes needed for `length` units, without terminator.
size_t Utf8EncodedLength(const WCHAR* text, size_t length);
// Writes the bytes of `length` units to `out`, which holds Utf8EncodedLength()
// bytes; no terminator.
void Utf8EncodeUnits(const WCHAR* text, size_t length, char* out);

// Decodes the zero-terminated `bytes` into `out`, which holds at least
// strlen(bytes) units; returns the number of units written (no terminator).
//   - a byte below 0x80 is one unit; a lead byte starts 2 to 6 bytes;
//   - a stray continuation byte, 0xFE or 0xFF, or a lead byte whose next byte is
//     not a continuation byte, becomes the unit of the same value;
//   - a 4-byte form of U+10000..U+10FFFF becomes a surrogate pair; an overlong
//     form or a value above U+10FFFF becomes U+FFFD, never a zero;
//   - a sequence cut short by the terminator ends the decoding there.
size_t Utf8DecodeBytes(const char* bytes, WCHAR* out);

}  // namespace ketrel
