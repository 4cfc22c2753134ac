// The layer's formatter. The format is parsed here; numbers are rendered by
// snprintf with a format built from validated pieces (flags, precision, the
// conversion), never with text from the caller's format.
#include "platform/base/format.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "platform/base/codepage.h"

namespace platform {
namespace {

// Numbers never get a precision above this; it bounds what snprintf builds.
constexpr int kMaxNumberPrecision = 512;

// Collects the result in a fixed buffer while counting the units that did not fit, so one pass
// gives both the truncated text and the full length. With capacity 4, "hello" stores "hel" and a
// terminator, and Finish returns 5.
template <typename Char>
class Output {
 public:
  Output(Char* out, size_t capacity) : out_(out), capacity_(capacity) {}

  void Put(Char ch) {
    // The + 1 keeps the last unit free for the terminator. With capacity 0 or a null buffer
    // nothing is stored and only the count grows, which is how the measuring pass works.
    if (out_ != nullptr && count_ + 1 < capacity_) out_[count_] = ch;
    ++count_;
  }
  void Repeat(Char ch, size_t n) {
    for (size_t i = 0; i < n; ++i) Put(ch);
  }
  // Units are cast one by one, not converted between encodings. Text of the other width must
  // therefore go through the code page first; only ASCII such as rendered numbers and "(null)" may
  // come here as narrow units for wide output.
  template <typename Unit>
  void Append(const Unit* text, size_t n) {
    for (size_t i = 0; i < n; ++i) Put(static_cast<Char>(text[i]));
  }
  // Terminates the output; returns the whole length.
  size_t Finish() {
    if (out_ != nullptr && capacity_ > 0) out_[count_ < capacity_ ? count_ : capacity_ - 1] = 0;
    return count_;
  }

 private:
  Char* out_;
  size_t capacity_;
  size_t count_ = 0;
};

// The size prefix of a conversion. Integers treat kLong, kInt32, kWide and kLongDouble like
// kDefault and read 32 bits; for characters and strings only kShort (narrow), kLong and kWide
// (wide) matter.
enum class Size { kDefault, kChar, kShort, kLong, kLongLong, kInt32, kPointer, kWide, kLongDouble };

// One parsed conversion specification. The width is non-negative: a negative '*' width is stored
// as its magnitude with left set.
struct Directive {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  bool zero = false;
  int width = 0;
  int precision = -1;  // -1: none
  Size size = Size::kDefault;
};

// Reads a decimal number from the format, saturating at INT_MAX.
template <typename Char>
int ReadNumber(const Char*& p) {
  // A long long leaves room for one more digit after the value has been held at INT_MAX, so the
  // multiplication cannot overflow. Without digits the result is 0 and p stays put, so "%.f" means
  // precision 0.
  long long value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + (*p - '0');
    if (value > INT_MAX) value = INT_MAX;
    ++p;
  }
  return static_cast<int>(value);
}

// Builds the snprintf format for the bare number. Width, '-' and '0' are left out because
// PutNumber does the padding: "%+08.3d" becomes "%+.3lld". `length` and `conversion` must match
// the type of the value given to Render.
std::string NumberFormat(const Directive& directive, const char* length, char conversion,
                         bool use_precision) {
  std::string f = "%";
  if (directive.plus) f += '+';
  if (directive.space) f += ' ';
  if (directive.alternate) f += '#';
  if (use_precision && directive.precision >= 0) {
    f += '.';
    f +=
        std::to_string(directive.precision < kMaxNumberPrecision ? directive.precision : kMaxNumberPrecision);
  }
  f += length;
  f += conversion;
  return f;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// Renders into a small stack buffer first. snprintf returns the length it needed, so a result of
// 128 or more characters is rendered again into a string of the exact size, with one extra byte
// for the terminator that resize then cuts off. A failed call gives an empty string.
template <typename T>
std::string Render(const std::string& format, T value) {
  char small[128];
  const int n = std::snprintf(small, sizeof(small), format.c_str(), value);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof(small)) return std::string(small, static_cast<size_t>(n));
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), format.c_str(), value);
  big.resize(static_cast<size_t>(n));
  return big;
}
#pragma GCC diagnostic pop

// Pads a rendered number to the width: zeros go after the sign and a 0x prefix.
template <typename Char>
void PutNumber(Output<Char>& out, const Directive& directive, const std::string& body, bool zero_pad) {
  const size_t width = static_cast<size_t>(directive.width);
  const size_t pad = body.size() < width ? width - body.size() : 0;
  // '-' wins over '0': padding on the right is made of spaces, since zeros there would change the
  // number's value.
  if (directive.left) {
    out.Append(body.data(), body.size());
    out.Repeat(' ', pad);
    return;
  }
  if (!zero_pad) {
    out.Repeat(' ', pad);
    out.Append(body.data(), body.size());
    return;
  }
  // Counts the characters that must stay in front of the zeros: -42 at width 6 gives "-00042", and
  // "0x1f" at width 8 gives "0x00001f".
  size_t prefix = 0;
  if (prefix < body.size() && (body[0] == '+' || body[0] == '-' || body[0] == ' ')) ++prefix;
  if (prefix + 1 < body.size() && body[prefix] == '0' &&
      (body[prefix + 1] == 'x' || body[prefix + 1] == 'X')) {
    prefix += 2;
  }
  out.Append(body.data(), prefix);
  out.Repeat('0', pad);
  out.Append(body.data() + prefix, body.size() - prefix);
}

// Pads text to the width, counted in output units. The '0' flag fills with zeros on the left but
// has no effect together with '-'.
template <typename Char, typename Unit>
void PutText(Output<Char>& out, const Directive& directive, const Unit* text, size_t n) {
  const size_t width = static_cast<size_t>(directive.width);
  const size_t pad = n < width ? width - n : 0;
  if (!directive.left) out.Repeat(directive.zero ? '0' : ' ', pad);
  out.Append(text, n);
  if (directive.left) out.Repeat(' ', pad);
}

// Length of a text up to its terminator or the precision, whichever comes first. The limit is
// tested before the unit is read, so "%.5s" accepts an array of five units without a terminator.
template <typename Unit>
size_t BoundedLength(const Unit* text, int precision) {
  size_t n = 0;
  const size_t limit = precision < 0 ? SIZE_MAX : static_cast<size_t>(precision);
  while (n < limit && text[n] != 0) ++n;
  return n;
}

// A string argument of the output's own width.
template <typename Char>
void PutSameString(Output<Char>& out, const Directive& directive, const Char* text) {
  if (text == nullptr) {
    static const char kNull[] = "(null)";
    size_t n = sizeof(kNull) - 1;
    // The precision cuts the replacement text too: "%.3s" with a null pointer prints "(nu".
    if (directive.precision >= 0 && static_cast<size_t>(directive.precision) < n) {
      n = static_cast<size_t>(directive.precision);
    }
    PutText(out, directive, kNull, n);
    return;
  }
  PutText(out, directive, text, BoundedLength(text, directive.precision));
}

// A string argument of the other width, converted through the ANSI code page.
template <typename Char, typename Other>
void PutOtherString(Output<Char>& out, const Directive& directive, const Other* text) {
  if (text == nullptr) {
    // The template argument is spelled out because Char cannot be deduced from nullptr.
    PutSameString<Char>(out, directive, nullptr);
    return;
  }
  const size_t n = BoundedLength(text, directive.precision);
  std::basic_string<Char> converted;
  if constexpr (std::is_same_v<Char, WCHAR>) {
    converted = AnsiToWide(std::string_view(text, n));
  } else {
    converted = WideToAnsi(std::u16string_view(text, n));
  }
  size_t length = converted.size();
  // The precision limits the source units read above and, here, the units printed, as conversion
  // can lengthen the text. With precision 4, four wide characters of two bytes each convert to
  // eight bytes, of which four are printed.
  if (directive.precision >= 0 && static_cast<size_t>(directive.precision) < length) {
    length = static_cast<size_t>(directive.precision);
  }
  PutText(out, directive, converted.data(), length);
}

// Prints one character, converted when its width differs from the output's. Precision is ignored.
// A zero value of the output's own width still counts as one unit, so it ends up inside the result
// instead of ending it.
template <typename Char>
void PutCharacter(Output<Char>& out, const Directive& directive, int value, bool wide_argument) {
  const bool same = std::is_same_v<Char, WCHAR> == wide_argument;
  if (same) {
    const Char ch = static_cast<Char>(value);
    PutText(out, directive, &ch, 1);
    return;
  }
  std::basic_string<Char> converted;
  if constexpr (std::is_same_v<Char, WCHAR>) {
    const char ch = static_cast<char>(value);
    converted = AnsiToWide(std::string_view(&ch, 1));
  } else {
    const WCHAR ch = static_cast<WCHAR>(value);
    converted = WideToAnsi(std::u16string_view(&ch, 1));
  }
  // One wide character may become two bytes, so the padding is computed from the converted size:
  // at width 5 such a character gets three spaces.
  PutText(out, directive, converted.data(), converted.size());
}

// Takes the next integer argument and widens it to 64 bits. char and short arrive promoted to int,
// so they are read as int and then cut: 65535 with %hd gives -1. The list comes by pointer so that
// each read advances it for the caller.
int64_t ReadSigned(va_list* ap, Size size) {
  switch (size) {
    case Size::kChar:
      return static_cast<signed char>(va_arg(*ap, int));
    case Size::kShort:
      return static_cast<short>(va_arg(*ap, int));
    case Size::kLongLong:
      return va_arg(*ap, long long);
    case Size::kPointer:
      return va_arg(*ap, intptr_t);
    default:
      return va_arg(*ap, int);
  }
}

// Like ReadSigned, but widens with zeros: an int of -1 printed with %x gives ffffffff, not sixteen
// digits.
uint64_t ReadUnsigned(va_list* ap, Size size) {
  switch (size) {
    case Size::kChar:
      return static_cast<unsigned char>(va_arg(*ap, unsigned int));
    case Size::kShort:
      return static_cast<unsigned short>(va_arg(*ap, unsigned int));
    case Size::kLongLong:
      return va_arg(*ap, unsigned long long);
    case Size::kPointer:
      return va_arg(*ap, uintptr_t);
    default:
      return va_arg(*ap, unsigned int);
  }
}

// The parser behind both widths: copies plain text, and for each '%' reads flags, width,
// precision, size and conversion in that order. Arguments must be taken in the same order, '*'
// width first, then '*' precision, then the value, because a skipped or mis-sized read would shift
// the ones after it.
template <typename Char>
size_t FormatImpl(Char* buffer, size_t capacity, const Char* format, va_list* ap) {
  Output<Char> out(buffer, capacity);
  if (format == nullptr) return out.Finish();
  const Char* p = format;
  while (*p != 0) {
    if (*p != '%') {
      out.Put(*p++);
      continue;
    }
    const Char* start = p++;
    // Only a directly following '%' is the escape; "%5%" goes on to the unknown conversions and is
    // copied whole.
    if (*p == '%') {
      out.Put('%');
      ++p;
      continue;
    }
    Directive directive;
    // Flags may come in any order and repeat. Leading zeros are consumed here, so in "%08d" the 0
    // is a flag and the width is 8.
    for (;; ++p) {
      if (*p == '-') {
        directive.left = true;
      } else if (*p == '+') {
        directive.plus = true;
      } else if (*p == ' ') {
        directive.space = true;
      } else if (*p == '#') {
        directive.alternate = true;
      } else if (*p == '0') {
        directive.zero = true;
      } else {
        break;
      }
    }
    if (*p == '*') {
      const int width = va_arg(*ap, int);
      ++p;
      if (width < 0) {
        directive.left = true;
        // INT_MIN has no positive counterpart in int, so negating it would overflow; INT_MAX
        // stands in.
        directive.width = width == INT_MIN ? INT_MAX : -width;
      } else {
        directive.width = width;
      }
    } else {
      directive.width = ReadNumber(p);
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        const int precision = va_arg(*ap, int);
        ++p;
        // A negative '*' precision counts as none given, which also leaves the '0' flag in force
        // for integers.
        directive.precision = precision < 0 ? -1 : precision;
      } else {
        directive.precision = ReadNumber(p);
      }
    }
    if (*p == 'h') {
      ++p;
      directive.size = Size::kShort;
      if (*p == 'h') {
        ++p;
        directive.size = Size::kChar;
      }
    } else if (*p == 'l') {
      ++p;
      directive.size = Size::kLong;
      if (*p == 'l') {
        ++p;
        directive.size = Size::kLongLong;
      }
    } else if (*p == 'L') {
      ++p;
      directive.size = Size::kLongDouble;
    } else if (*p == 'w') {
      ++p;
      directive.size = Size::kWide;
    } else if (*p == 'j' || *p == 'q') {
      ++p;
      directive.size = Size::kLongLong;
    } else if (*p == 'z' || *p == 't') {
      ++p;
      directive.size = Size::kPointer;
    } else if (*p == 'I') {
      if (p[1] == '6' && p[2] == '4') {
        p += 3;
        directive.size = Size::kLongLong;
      } else if (p[1] == '3' && p[2] == '2') {
        p += 3;
        directive.size = Size::kInt32;
      } else {
        ++p;
        directive.size = Size::kPointer;
      }
    }
    const Char conversion = *p;
    // Nothing of the unfinished conversion is printed: "100%" gives "100".
    if (conversion == 0) break;  // the format ends inside a conversion
    ++p;
    const bool native_wide = std::is_same_v<Char, WCHAR>;
    switch (conversion) {
      case 'd':
      case 'i': {
        const int64_t value = ReadSigned(ap, directive.size);
        const std::string body =
            Render(NumberFormat(directive, "ll", 'd', true), static_cast<long long>(value));
        // A precision switches off zero padding for integers: 5 with "%08.3d" prints five spaces
        // and "005". Floating-point values keep it, since their precision sets something else than
        // a minimum digit count.
        PutNumber(out, directive, body, directive.zero && directive.precision < 0);
        break;
      }
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        const uint64_t value = ReadUnsigned(ap, directive.size);
        const std::string body =
            Render(NumberFormat(directive, "ll", static_cast<char>(conversion), true),
                   static_cast<unsigned long long>(value));
        PutNumber(out, directive, body, directive.zero && directive.precision < 0);
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        const double value = va_arg(*ap, double);
        const std::string body =
            Render(NumberFormat(directive, "", static_cast<char>(conversion), true), value);
        // Infinity and NaN are padded with spaces, as zeros in front of "inf" would make no sense.
        PutNumber(out, directive, body, directive.zero && std::isfinite(value));
        break;
      }
      case 'p': {
        const auto value = reinterpret_cast<uintptr_t>(va_arg(*ap, void*));
        // Pointers print as uppercase hex filled up to the full pointer size, without "0x":
        // sixteen digits when pointers have 8 bytes. The flags that would add signs or a prefix
        // are cleared in a copy; width and '-' still come from the original.
        Directive digits = directive;
        digits.plus = digits.space = digits.alternate = false;
        digits.precision = static_cast<int>(2 * sizeof(void*));
        const std::string body =
            Render(NumberFormat(digits, "ll", 'X', true), static_cast<unsigned long long>(value));
        PutNumber(out, directive, body, false);
        break;
      }
      case 'c':
      case 'C': {
        const int value = va_arg(*ap, int);
        // Lowercase means the output's own width and uppercase the other one: %c is wide in a wide
        // format, %C is wide in a narrow one. An explicit h, l or w then overrides this.
        bool wide = (conversion == 'c') == native_wide;
        if (directive.size == Size::kShort) wide = false;
        if (directive.size == Size::kLong || directive.size == Size::kWide) wide = true;
        PutCharacter(out, directive, value, wide);
        break;
      }
      case 's':
      case 'S': {
        bool wide = (conversion == 's') == native_wide;
        if (directive.size == Size::kShort) wide = false;
        if (directive.size == Size::kLong || directive.size == Size::kWide) wide = true;
        if (wide) {
          const WCHAR* text = va_arg(*ap, const WCHAR*);
          if constexpr (std::is_same_v<Char, WCHAR>) {
            PutSameString(out, directive, text);
          } else {
            PutOtherString(out, directive, text);
          }
        } else {
          const char* text = va_arg(*ap, const char*);
          if constexpr (std::is_same_v<Char, char>) {
            PutSameString(out, directive, text);
          } else {
            PutOtherString(out, directive, text);
          }
        }
        break;
      }
      case 'n':
        // Writing through a pointer taken from the arguments is refused.
        (void)va_arg(*ap, void*);
        break;
      // No value is taken from the arguments here, so the next conversion reads the argument this
      // one might have been meant for.
      default:
        // Unknown conversion: copied as written.
        for (const Char* q = start; q < p; ++q) out.Put(*q);
        break;
    }
  }
  return out.Finish();
}

}  // namespace

// Works on a copy because a va_list parameter may be an array type that decays to a pointer, and
// then &args would not be a va_list*.
size_t FormatWideV(WCHAR* out, size_t capacity, const WCHAR* format, va_list args) {
  va_list ap;
  va_copy(ap, args);
  const size_t result = FormatImpl(out, capacity, format, &ap);
  va_end(ap);
  return result;
}

size_t FormatNarrowV(char* out, size_t capacity, const char* format, va_list args) {
  va_list ap;
  va_copy(ap, args);
  const size_t result = FormatImpl(out, capacity, format, &ap);
  va_end(ap);
  return result;
}

// Formats twice: a measuring pass without a buffer, then one into a string of exactly that length.
// The first pass needs its own copy of the arguments, as a list that has been read cannot be read
// again. Texts behind the arguments must stay unchanged between the passes.
std::u16string FormatWideStringV(const WCHAR* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const size_t length = FormatWideV(nullptr, 0, format, measure);
  va_end(measure);
  std::u16string result(length, u'\0');
  // The capacity includes the string's own terminator position, where Finish writes a zero; with
  // only `length` the last character would be lost.
  FormatWideV(result.data(), length + 1, format, args);
  return result;
}

std::string FormatNarrowStringV(const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const size_t length = FormatNarrowV(nullptr, 0, format, measure);
  va_end(measure);
  std::string result(length, '\0');
  FormatNarrowV(result.data(), length + 1, format, args);
  return result;
}

namespace internal {

std::u16string FormatWideStringRaw(const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string result = FormatWideStringV(format, args);
  va_end(args);
  return result;
}

std::string FormatNarrowStringRaw(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string result = FormatNarrowStringV(format, args);
  va_end(args);
  return result;
}

}  // namespace internal
}  // namespace platform

int _vsnprintf(char* buf, size_t count, const char* format, va_list args) {
  if (buf == nullptr || count == 0) return -1;
  const size_t needed = platform::FormatNarrowV(buf, count, format, args);
  // The terminator needs a unit too, so a length equal to count is already too long: "abcd" with
  // count 4 leaves "abc" in the buffer and returns -1. The INT_MAX test keeps the cast below from
  // changing the value.
  if (needed >= count || needed > INT_MAX) return -1;
  return static_cast<int>(needed);
}

int platform::internal::SnprintfRaw(char* buf, size_t count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = _vsnprintf(buf, count, format, args);
  va_end(args);
  return result;
}
