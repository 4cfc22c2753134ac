// Packed BCD, field trimming, phone-number display forms and line breaks.
#include "softphone/client/service_helpers.h"

#include <cstring>
#include <string>

#include "platform/base/time.h"

namespace {

// Converts between digit text and packed BCD, trims fixed-size fields, puts dashes into phone
// numbers, finds line breaks and measures ticks. The functions keep no state and write into
// buffers the caller provides, so each caller must supply enough room. In BCD the high nibble
// comes first and the filler 0xF marks the end, which lets StringToBcd and BcdToString handle an
// odd number of digits.
char NibbleChar(int nibble) {
  if (nibble <= 9) return static_cast<char>('0' + nibble);
  return nibble == 10 ? '*' : '#';
}

// Both '*' and 'a' give 10, so an 'a' reads back as '*'. An unknown character gives 15, which
// BcdToString takes as the end.
BYTE CharNibble(char c) {
  if (c >= '0' && c <= '9') return static_cast<BYTE>(c - '0');
  switch (c) {
    case '*':
    case 'a':
      return 10;
    case '#':
    case 'b':
      return 11;
    case 'c':
      return 12;
    case 'd':
      return 13;
    case 'e':
      return 14;
    default:
      return 15;
  }
}

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

void BcdToString(const BYTE* bcd, int nBytes, char* out) {
  if (nBytes < 0) nBytes = 0;
  // out needs 2 * nBytes + 1 characters. Clearing them all first terminates the text wherever the
  // loop returns.
  std::memset(out, 0, static_cast<size_t>(2 * nBytes + 1));
  int at = 0;
  for (int i = 0; i < nBytes; ++i) {
    BYTE byte = bcd[i];
    if (byte == 0xFF) return;
    int high = byte >> 4;
    int low = byte & 0x0F;
    if (high >= 12) return;
    out[at++] = NibbleChar(high);
    // The bytes 0x12 0x3F give "123": the low nibble of the second byte is filler.
    if (low == 0x0F || low >= 12) return;
    out[at++] = NibbleChar(low);
  }
}

void StringToBcd(const char* digits, BYTE* out, int outSize) {
  if (outSize <= 0) return;
  std::memset(out, 0xFF, static_cast<size_t>(outSize));
  if (digits == nullptr) return;
  for (int i = 0; i < 2 * outSize && digits[i] != '\0'; ++i) {
    BYTE value = CharNibble(digits[i]);
    if (i % 2 == 0) {
      // The low nibble starts as filler and is replaced if another digit follows: "123" becomes
      // 0x12 0x3F. Digits beyond 2 * outSize are dropped.
      out[i / 2] = static_cast<BYTE>((value << 4) | 0x0F);
    } else {
      out[i / 2] = static_cast<BYTE>((out[i / 2] & 0xF0) | value);
    }
  }
}

int TrimFieldRight(char* field, int size) {
  for (int i = size - 1; i >= 0; --i) {
    unsigned char c = static_cast<unsigned char>(field[i]);
    if (c != 0 && c != ' ' && c != 0xFF) {
      // A field filled to its last byte gets no terminator, so callers must use the returned
      // length.
      if (i == size - 1) return size;
      field[i + 1] = 0;
      return i + 1;
    }
  }
  if (size > 0) std::memset(field, 0, static_cast<size_t>(size));
  return 0;
}

int FormatPhoneNumber(const char* number, int length, char* out) {
  out[0] = '\0';
  if (number == nullptr || length <= 0) return 0;
  std::string work;
  for (int i = 0; i < length && i < 39 && number[i] != '\0'; ++i) work.push_back(number[i]);
  size_t first = work.find_first_not_of(' ');
  work = first == std::string::npos ? std::string() : work.substr(first);
  while (!work.empty() && work.back() == ' ') work.pop_back();

  auto emit = [out](std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.size() > static_cast<size_t>(kFormattedPhoneNumberSize - 1)) {
      text.resize(kFormattedPhoneNumberSize - 1);
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
  };
  // Looks at the first character as given, before trimming, so a number with a leading space is
  // only trimmed and gets no dashes.
  if (!IsDigit(static_cast<unsigned char>(number[0]))) {
    emit(work);
    return 0;
  }

  std::string prefix;
  std::string rest = work;
  bool place_dash = true;
  if (!work.empty() && work[0] == '0') {
    // The area code is "02" or else three digits: "0212345678" splits into "02-" and "12345678"
    // and ends as "02-1234-5678".
    size_t area = work.size() >= 2 && work[1] == '2' ? 2 : 3;
    std::string number_text = work;
    if (number_text.size() >= area) {
      number_text.insert(area, "-");
      prefix = number_text.substr(0, area + 1);
    }
    // Only "0" and "01" are this short here; they are passed on unchanged.
    if (number_text.size() < 3) {
      rest = number_text;
      place_dash = false;
    } else {
      size_t dash = number_text.find('-');
      rest = dash == std::string::npos ? number_text : number_text.substr(dash + 1);
    }
  }
  if (place_dash) {
    size_t mark = rest.find('*');
    if (mark == std::string::npos) mark = rest.find('#');
    if (mark != std::string::npos) {
      // The dash goes four digits before the mark: "12345*6" becomes "1-2345*6".
      if (mark >= 5) rest.insert(mark - 4, "-");
    } else {
      size_t n = rest.size();
      if (n >= 5 && n <= 8) {
        rest.insert(n - 4, "-");
      } else if (n >= 9) {
        rest.insert(4, "-");
      }
    }
  }
  emit(prefix + rest);
  return 1;
}

// Adds at most two dashes, one after the area code and one in the rest, so out needs room for the
// input length plus 3 units.
void FormatDialNumber(const WCHAR* in, WCHAR* out) {
  size_t length = 0;
  while (in[length] != 0) ++length;
  size_t o = 0;
  if (length > 0 && (in[0] == u'#' || in[0] == u'*')) {
    for (size_t i = 0; i <= length; ++i) out[i] = in[i];
    return;
  }

  size_t i = 0;
  size_t a = 0;
  bool dashes_stopped = false;
  if (length > 0 && in[0] == u'0') {
    for (;;) {
      // The number ended inside the area code, as with "01", so it is copied without a dash.
      if (i >= length) {
        out[o] = 0;
        return;
      }
      WCHAR c = in[i];
      if (c == u'#' || c == u'*') {
        a = 0;
        dashes_stopped = true;
        break;
      }
      out[o++] = c;
      if (c == u'2') {
        out[o++] = u'-';
        a = i;
        ++i;
        break;
      }
      // The area code ends at the third digit, except after "007" or "003", where it runs on to
      // the fifth unless a 2 ends it sooner.
      if (i == 2 && !(in[1] == u'0' && (in[2] == u'7' || in[2] == u'3'))) {
        out[o++] = u'-';
        a = 2;
        ++i;
        break;
      }
      if (i == 4) {
        out[o++] = u'-';
        a = 4;
        ++i;
        break;
      }
      ++i;
    }
  }

  // a is the index of the area code's last digit, so r counts that digit too. For "021234567", r
  // is 8, but four digits remain before k reaches 4, which gives "02-123-4567".
  size_t r = length - a;
  size_t k = 0;
  for (; i < length; ++i, ++k) {
    WCHAR c = in[i];
    if (!dashes_stopped) {
      size_t remaining = length - i;
      if (c == u'#' || c == u'*') {
        dashes_stopped = true;
      } else if (r >= 8 && k == 4) {
        out[o++] = u'-';
        dashes_stopped = true;
      } else if (remaining == 4 && r >= 5) {
        // Avoids a double dash when the area code's dash was just written: "0311234" becomes
        // "031-1234".
        if (o == 0 || out[o - 1] != u'-') out[o++] = u'-';
        dashes_stopped = true;
      }
    }
    out[o++] = c;
  }
  out[o] = 0;
}

// Returns the number of lines, one more than the breaks found: "a\nb" sets breaks[0] to 1 and
// returns 2. Unused entries are 0, so the count, not the array, tells where the breaks end.
int FindLineBreaks(const WCHAR* text, int breaks[256]) {
  if (breaks == nullptr) return -1;
  for (int i = 0; i < 256; ++i) breaks[i] = 0;
  if (text == nullptr) return 1;
  int count = 0;
  for (int i = 0; text[i] != 0 && count < 256; ++i) {
    if (text[i] == 10) breaks[count++] = i;
  }
  return count + 1;
}

DWORD GetElapsedTicks(DWORD start) {
  DWORD now = GetTickCount();
  if (now < start) return now - start - 1;
  return now - start;
}
