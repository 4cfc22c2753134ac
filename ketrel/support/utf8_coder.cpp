// UTF-8 coder of the SIP library: one pass to measure, one to convert.
#include "ketrel/support/utf8_coder.h"

namespace ketrel {

namespace {

// Converts between UTF-16 units and UTF-8 bytes. Callers size the buffer with Utf8EncodedLength,
// then pass the same text and length to Utf8EncodeUnits, which adds no terminator. Each surrogate
// is encoded alone as three bytes, and the decoder gives such units back unchanged.
constexpr WCHAR kReplacement = 0xFFFD;

}  // namespace

size_t Utf8EncodedLength(const WCHAR* text, size_t length) {
  size_t total = 0;
  for (size_t i = 0; i < length; ++i) {
    unsigned unit = text[i];
    // These ranges must match the branches in Utf8EncodeUnits, or the measured buffer would not
    // fit.
    total += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
  }
  return total;
}

void Utf8EncodeUnits(const WCHAR* text, size_t length, char* out) {
  for (size_t i = 0; i < length; ++i) {
    unsigned unit = text[i];
    if (unit < 0x80) {
      *out++ = static_cast<char>(unit);
    } else if (unit < 0x800) {
      *out++ = static_cast<char>(0xC0 | (unit >> 6));
      *out++ = static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      *out++ = static_cast<char>(0xE0 | (unit >> 12));
      *out++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
}

// Stops at the first NUL. No sequence yields more units than it has bytes, so one unit per input
// byte is enough room.
size_t Utf8DecodeBytes(const char* bytes, WCHAR* out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  size_t written = 0;
  while (*p != 0) {
    unsigned lead = *p;
    int extra;
    unsigned value;
    unsigned minimum;
    if (lead < 0x80) {
      out[written++] = static_cast<WCHAR>(lead);
      ++p;
      continue;
    } else if (lead >= 0xC0 && lead <= 0xDF) {
      extra = 1, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
      extra = 3, value = lead & 0x07, minimum = 0x10000;
    } else if (lead >= 0xF8 && lead <= 0xFB) {
      extra = 4, value = lead & 0x03, minimum = 0x200000;
    } else if (lead >= 0xFC && lead <= 0xFD) {
      extra = 5, value = lead & 0x01, minimum = 0x4000000;
    } else {
      out[written++] = static_cast<WCHAR>(lead);
      ++p;
      continue;
    }
    int taken = 0;
    bool stray = false;
    while (taken < extra) {
      unsigned next = p[1 + taken];
      if (next == 0) return written;  // cut off by the end of the text
      if ((next & 0xC0) != 0x80) {
        stray = true;
        break;
      }
      value = (value << 6) | (next & 0x3F);
      ++taken;
    }
    if (stray) {
      // Only the lead is consumed, so the bytes after it are read afresh: E2 82 28 gives U+00E2,
      // U+0082 and "(".
      out[written++] = static_cast<WCHAR>(lead);
      ++p;
      continue;
    }
    p += 1 + extra;
    // C0 AF yields 0x2F, below the two-byte minimum 0x80, so the whole sequence becomes one
    // U+FFFD.
    if (value < minimum || value > 0x10FFFF) {
      out[written++] = kReplacement;
    } else if (value >= 0x10000) {
      // For U+1F600, 0xF600 remains, giving 0xD83D and 0xDE00.
      value -= 0x10000;
      out[written++] = static_cast<WCHAR>(0xD800 | (value >> 10));
      out[written++] = static_cast<WCHAR>(0xDC00 | (value & 0x3FF));
    } else {
      out[written++] = static_cast<WCHAR>(value);
    }
  }
  return written;
}

}  // namespace ketrel
