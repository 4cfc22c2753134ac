// "%XX" escapes.
#include "ketrel/support/text_chars.h"

namespace ketrel {

// Copies plain units and turns each whole escape into one unit in a single pass, so "%C3%A9" gives
// U+00C3 and U+00E9, not one character.
std::u16string PercentDecode(std::u16string_view text, PercentForm form) {
  const bool query = form == PercentForm::kQuery;
  std::u16string out;
  out.reserve(text.size());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const char16_t c = text[i];
    if (c == u'+' && query) {
      out += u' ';
      ++i;
      continue;
    }
    if (c != u'%') {
      out += c;
      ++i;
      continue;
    }
    if (n - i < 3) {
      if (query) break;  // fewer than two units follow: the rest is dropped
      out += c;
      ++i;
      continue;
    }
    const int high = HexDigitValue(text[i + 1]);
    const int low = HexDigitValue(text[i + 2]);
    if (high >= 0 && low >= 0) {
      out += static_cast<char16_t>(high * 16 + low);
      i += 3;
    } else if (!query) {
      out += c;
      ++i;
    } else {
      out += u'?';
      // "%G41" gives "?41", since reading resumes at the second digit; "%4G1" gives "?1".
      i += high < 0 ? 2 : 3;
    }
  }
  return out;
}

}  // namespace ketrel
