// UTF-8 coder: decoding by the well-formed byte ranges of the Unicode standard,
// replacing each maximal invalid subpart with U+FFFD.
#include "platform/base/utf.h"

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Counts and writes UTF-16 units, stopping writes at the capacity.
template <typename Unit>
class Sink {
 public:
  Sink(Unit* out, size_t capacity) : out_(out), capacity_(capacity) {}
  // Counting goes on past the capacity, so count() ends as the size the full output needs, and a
  // null out_ turns a run into pure measuring. A cut can fall inside a surrogate pair or a
  // multi-byte sequence.
  void Put(Unit unit) {
    if (out_ != nullptr && count_ < capacity_) out_[count_] = unit;
    ++count_;
  }
  size_t count() const { return count_; }

 private:
  Unit* out_;
  size_t capacity_;
  size_t count_ = 0;
};

// Expects cp to be at most 0x10FFFF. U+1F600 less 0x10000 is 0xF600; its upper ten bits 0x3D give
// D83D and its lower ten 0x200 give DE00.
void PutCodePoint(Sink<WCHAR>& sink, char32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    sink.Put(static_cast<WCHAR>(0xD800 + (cp >> 10)));
    sink.Put(static_cast<WCHAR>(0xDC00 + (cp & 0x3FF)));
  } else {
    sink.Put(static_cast<WCHAR>(cp));
  }
}

}  // namespace

// had_invalid is only ever set, not cleared, so the caller must initialize it to false.
size_t DecodeUtf8(const char* src, size_t length, WCHAR* out, size_t capacity, bool* had_invalid) {
  Sink<WCHAR> sink(out, capacity);
  const auto* bytes = reinterpret_cast<const unsigned char*>(src);
  size_t i = 0;
  while (i < length) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      sink.Put(lead);
      ++i;
      continue;
    }
    int trail_count = 0;
    // Only the second byte's range depends on the lead; later trail bytes use 80..BF. Narrowing it
    // here rejects bad values before they are assembled, so no check of the finished cp is needed.
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    char32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      trail_count = 1;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      trail_count = 2;
      cp = lead & 0x0F;
      if (lead == 0xE0) second_low = 0xA0;   // overlong
      if (lead == 0xED) second_high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      trail_count = 3;
      cp = lead & 0x07;
      if (lead == 0xF0) second_low = 0x90;   // overlong
      if (lead == 0xF4) second_high = 0x8F;  // above U+10FFFF
    } else {
      // Stray continuation byte, overlong lead C0/C1, or F5..FF.
      if (had_invalid != nullptr) *had_invalid = true;
      PutCodePoint(sink, kReplacement);
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool valid = true;
    for (int k = 0; k < trail_count; ++k, ++j) {
      const unsigned char low = k == 0 ? second_low : 0x80;
      const unsigned char high = k == 0 ? second_high : 0xBF;
      // The length test comes first so that a sequence cut off at the end never reads past the
      // input. For E2 82 AC, cp goes 0x2, 0x82, 0x20AC.
      if (j >= length || bytes[j] < low || bytes[j] > high) {
        valid = false;
        break;
      }
      cp = (cp << 6) | (bytes[j] & 0x3F);
    }
    if (!valid) {
      // The lead and the trail bytes accepted so far form one invalid piece;
      // decoding resumes at the byte that broke the sequence.
      if (had_invalid != nullptr) *had_invalid = true;
      PutCodePoint(sink, kReplacement);
      // j is at least i + 1, so the loop always moves on. F0 9F 41 yields one U+FFFD and then 'A',
      // while E0 80 80 yields three, because the first 80 already breaks the sequence and both are
      // then read as stray bytes.
      i = j;
      continue;
    }
    PutCodePoint(sink, cp);
    i = j;
  }
  return sink.count();
}

size_t EncodeUtf8(const WCHAR* src, size_t length, char* out, size_t capacity, bool* had_invalid) {
  Sink<char> sink(out, capacity);
  size_t i = 0;
  while (i < length) {
    char32_t cp = src[i++];
    if (cp >= 0xD800 && cp <= 0xDBFF && i < length && src[i] >= 0xDC00 && src[i] <= 0xDFFF) {
      // Consumes the low surrogate too: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (src[i++] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      if (had_invalid != nullptr) *had_invalid = true;
      // Only the lone surrogate is consumed, so the unit after it is still encoded by itself: D800
      // 0041 becomes EF BF BD 41.
      cp = kReplacement;
    }
    if (cp < 0x80) {
      sink.Put(static_cast<char>(cp));
    } else if (cp < 0x800) {
      sink.Put(static_cast<char>(0xC0 | (cp >> 6)));
      sink.Put(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      sink.Put(static_cast<char>(0xE0 | (cp >> 12)));
      sink.Put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      sink.Put(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      // U+1F600 becomes F0 9F 98 80.
      sink.Put(static_cast<char>(0xF0 | (cp >> 18)));
      sink.Put(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      sink.Put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      sink.Put(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return sink.count();
}

std::string ToUtf8(std::u16string_view text) {
  std::string result;
  // The first pass measures and the second fills exactly that many bytes; both must get the same
  // input. Lone surrogates are replaced without the caller being told, as no flag is passed.
  const size_t needed = EncodeUtf8(text.data(), text.size(), nullptr, 0, nullptr);
  result.resize(needed);
  EncodeUtf8(text.data(), text.size(), result.data(), needed, nullptr);
  return result;
}

std::string ToUtf8(const WCHAR* text) {
  // Must come before the view is built, which reads up to the terminator. This overload therefore
  // stops at the first zero unit, while the view overload also converts embedded zeros.
  if (text == nullptr) return std::string();
  return ToUtf8(std::u16string_view(text));
}

std::u16string FromUtf8(std::string_view text) {
  std::u16string result;
  // Measures first, as ToUtf8 does; invalid bytes turn into U+FFFD silently.
  const size_t needed = DecodeUtf8(text.data(), text.size(), nullptr, 0, nullptr);
  result.resize(needed);
  DecodeUtf8(text.data(), text.size(), result.data(), needed, nullptr);
  return result;
}

std::u16string FromUtf8(const char* text) {
  if (text == nullptr) return std::u16string();
  return FromUtf8(std::string_view(text));
}

}  // namespace platform
