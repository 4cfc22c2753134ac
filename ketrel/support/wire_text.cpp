// Lossless conversion between wire bytes and text.
#include "ketrel/support/wire_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ketrel {

namespace {

// Continuation bytes have the top bits 10, which is the range 0x80 to 0xBF.
inline bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the valid shortest UTF-8 sequence at `p` (at most `left` bytes)
// and its code point; 0 when the bytes there are no such sequence.
inline size_t ValidSequence(const unsigned char* p, size_t left, char32_t* code) {
  // Needs at least one byte at `p`. ASCII also yields 0 here, so the caller must deal with it
  // first. Each branch tests `left` before it reads further bytes. As an example, E2 82 AC gives
  // 0x2000 + 0x80 + 0x2C = U+20AC.
  const unsigned char lead = p[0];
  if (lead >= 0xC2 && lead <= 0xDF) {
    if (left < 2 || !IsContinuation(p[1])) return 0;
    *code = (static_cast<char32_t>(lead & 0x1F) << 6) | (p[1] & 0x3F);
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (left < 3 || !IsContinuation(p[1]) || !IsContinuation(p[2])) return 0;
    if (lead == 0xE0 && p[1] < 0xA0) return 0;  // overlong
    if (lead == 0xED && p[1] >= 0xA0) return 0;  // surrogate
    *code = (static_cast<char32_t>(lead & 0x0F) << 12) |
            (static_cast<char32_t>(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (left < 4 || !IsContinuation(p[1]) || !IsContinuation(p[2]) || !IsContinuation(p[3])) {
      return 0;
    }
    if (lead == 0xF0 && p[1] < 0x90) return 0;  // overlong
    if (lead == 0xF4 && p[1] >= 0x90) return 0;  // above U+10FFFF
    *code = (static_cast<char32_t>(lead & 0x07) << 18) |
            (static_cast<char32_t>(p[1] & 0x3F) << 12) |
            (static_cast<char32_t>(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    return 4;
  }
  // Reached for 0x80 to 0xC1 and 0xF5 to 0xFF, which cannot start a shortest valid sequence.
  return 0;
}

// Decodes `length` bytes into `out`, which has room for `length` units;
// returns the units written.
size_t DecodeWire(const char* bytes, size_t length, char16_t* out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  const unsigned char* const end = p + length;
  char16_t* const first = out;
  while (p < end) {
    // Eight ASCII bytes at a time where there are eight.
    while (end - p >= 8) {
      uint64_t block;
      std::memcpy(&block, p, 8);
      // The mask holds the top bit of each of the eight bytes, so one non-ASCII byte sends the
      // block to the slower path. The test is the same for either byte order.
      if ((block & 0x8080808080808080ULL) != 0) break;
      for (int i = 0; i < 8; ++i) out[i] = p[i];
      out += 8;
      p += 8;
    }
    // The fast loop may have used up the input exactly, and the next test reads *p.
    if (p >= end) break;
    if (*p < 0x80) {
      *out++ = *p++;
      continue;
    }
    char32_t code = 0;
    const size_t size = ValidSequence(p, static_cast<size_t>(end - p), &code);
    // Only the one byte is given up and decoding resumes at the next, so E2 82 41 becomes U+DCE2,
    // U+DC82 and 'A'. ValidSequence rejects encoded surrogates, so these units cannot be confused
    // with decoded text.
    if (size == 0) {
      *out++ = static_cast<char16_t>(0xDC00 + *p);
      ++p;
      continue;
    }
    if (code >= 0x10000) {
      // Leaves 20 bits, ten for each surrogate: U+1F600 becomes 0xF600, which splits into D83D and
      // DE00.
      code -= 0x10000;
      *out++ = static_cast<char16_t>(0xD800 + (code >> 10));
      *out++ = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      *out++ = static_cast<char16_t>(code);
    }
    p += size;
  }
  return static_cast<size_t>(out - first);
}

}  // namespace

void AppendWireText(const char* bytes, size_t length, std::u16string& out) {
  if (bytes == nullptr || length == 0) return;
  const size_t before = out.size();
  // One unit per byte is the most DecodeWire writes, since four bytes give two units and shorter
  // forms give one. The second resize cuts off the unused room, and text already in `out` is kept.
  out.resize(before + length);
  out.resize(before + DecodeWire(bytes, length, out.data() + before));
}

CString WireToText(const char* bytes, size_t length) {
  CString text;
  // The upper bound keeps the length within an int for the CString calls; longer input gives an
  // empty text, not a shortened one.
  if (bytes == nullptr || length == 0 || length > 0x7FFFFFF0) return text;
  WCHAR* buffer = text.GetBufferSetLength(static_cast<int>(length));
  text.ReleaseBuffer(static_cast<int>(DecodeWire(bytes, length, buffer)));
  return text;
}

void AppendWireBytes(const char16_t* text, size_t length, std::string& out) {
  // At most three bytes a unit: written into room made once, then cut.
  const size_t before = out.size();
  // A surrogate pair takes four bytes for two units, so it stays within the three per unit.
  out.resize(before + length * 3);
  char* const first = out.data() + before;
  char* p = first;
  for (size_t i = 0; i < length; ++i) {
    // Runs of ASCII, the bulk of any message, go unit for byte, eight at a time
    // while eight in a row are ASCII.
    while (i + 8 <= length) {
      char16_t any = 0;
      for (size_t k = 0; k < 8; ++k) any = static_cast<char16_t>(any | text[i + k]);
      // OR-ing units below 0x80 stays below 0x80, and one larger unit lifts the result to 0x80 or
      // more, so a single comparison covers all eight.
      if (any >= 0x80) break;
      for (size_t k = 0; k < 8; ++k) p[k] = static_cast<char>(text[i + k]);
      p += 8;
      i += 8;
    }
    while (i < length && text[i] < 0x80) *p++ = static_cast<char>(text[i++]);
    if (i == length) break;
    // The pair test must come before the single-byte test, because the low half of a pair may
    // itself lie in U+DC80 to U+DCFF. DecodeWire writes a high surrogate only together with its
    // low one, so a byte unit it made never follows a lone high surrogate.
    const unsigned unit = text[i];
    if (unit < 0x800) {
      *p++ = static_cast<char>(0xC0 | (unit >> 6));
      *p++ = static_cast<char>(0x80 | (unit & 0x3F));
    } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      const unsigned code = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      *p++ = static_cast<char>(0xF0 | (code >> 18));
      *p++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (code & 0x3F));
      // Skips the low surrogate just written; the loop itself steps past the high one.
      ++i;
    } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
      *p++ = static_cast<char>(unit - 0xDC00);
    } else {
      *p++ = static_cast<char>(0xE0 | (unit >> 12));
      *p++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  out.resize(before + static_cast<size_t>(p - first));
}

std::string TextToWire(const CString& text) {
  std::string bytes;
  AppendWireBytes(text.str().data(), text.str().size(), bytes);
  return bytes;
}

// The cases and their order mirror AppendWireBytes and must change together with it, or the count
// no longer matches the bytes TextToWire produces.
size_t WireLength(const CString& text) {
  const std::u16string& units = text.str();
  const size_t length = units.size();
  size_t bytes = 0;
  for (size_t i = 0; i < length; ++i) {
    const unsigned unit = units[i];
    if (unit < 0x80) {
      bytes += 1;
    } else if (unit < 0x800) {
      bytes += 2;
    } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 &&
               units[i + 1] <= 0xDFFF) {
      bytes += 4;
      ++i;
    } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
      bytes += 1;
    } else {
      bytes += 3;
    }
  }
  return bytes;
}

CString LogExcerpt(const CString& text, int max_units) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  const std::u16string& units = text.str();
  // The limit counts units read, not written: one unit can grow to the four characters of an \xNN
  // form. A negative limit counts as 0, so any text that is not empty then gives just "...".
  const size_t n = max_units < 0 ? 0 : std::min(units.size(), static_cast<size_t>(max_units));
  std::u16string out;
  out.reserve(n + 3);
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = units[i];
    // Both halves must lie within the first `n` units; a pair split by the limit shows its CR as
    // \r.
    if (c == u'\r' && i + 1 < n && units[i + 1] == u'\n') {
      out += u"\r\n";
      ++i;
    } else if (c == u'\r') {
      out += u"\\r";
    } else if (c == u'\n') {
      out += u"\\n";
    } else if (c == u'\\') {
      // Doubling keeps a backslash of the text distinct from the escapes written here.
      out += u"\\\\";
    } else if ((c < 0x20 && c != u'\t') || (c >= 0x7F && c <= 0x9F) || (c >= 0xDC80 && c <= 0xDCFF)) {
      // A unit from U+DC80 up stands for an undecodable byte and is shown as that byte: U+DCE2
      // becomes \xE2.
      const unsigned byte = c >= 0xDC80 ? c - 0xDC00u : c;
      out += u"\\x";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    } else {
      out.push_back(c);
    }
  }
  if (n < units.size()) out += u"...";
  return CString(std::u16string_view(out));
}

}  // namespace ketrel
