// Wire bytes as text and back without loss. Valid UTF-8 becomes its UTF-16
// units; every byte that is not part of a valid, shortest UTF-8 sequence (a
// stray continuation byte, a cut or overlong sequence, an encoded surrogate, a
// value above U+10FFFF, 0xC0, 0xC1, 0xF5 to 0xFF) becomes the lone unit
// U+DC00 + byte (U+DC80 to U+DCFF). Writing turns those units back into their
// bytes, so bytes -> text -> bytes is the identity for any input, NULs
// included. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/cstring.h"

namespace ketrel {

// Appends the text of `length` bytes to `out`.
void AppendWireText(const char* bytes, size_t length, std::u16string& out);
CString WireToText(const char* bytes, size_t length);
inline CString WireToText(std::string_view bytes) {
  return WireToText(bytes.data(), bytes.size());
}

// Appends the bytes of `length` units to `out`: a lone U+DC80..U+DCFF is its
// byte; a surrogate pair is four bytes; any other lone surrogate is three.
void AppendWireBytes(const char16_t* text, size_t length, std::string& out);
std::string TextToWire(const CString& text);
// The number of bytes TextToWire(text) gives, counted without making them.
size_t WireLength(const CString& text);

// Received text as a log line may carry it: at most `max_units` units of
// `text` (then "..."), with CR LF pairs and tabs kept and every other control
// unit (C0, DEL, C1), lone CR or LF and undecodable byte written as \xNN
// (\r, \n for the lone breaks) and a backslash as \\. Nothing else changes.
CString LogExcerpt(const CString& text, int max_units);

}  // namespace ketrel
