// Code pages: CP949 and CP1252 through iconv (one descriptor pair per thread and
// code page, since descriptors are not thread-safe), UTF-8 through utf.h.
#include "platform/base/codepage.h"

#include <errno.h>
#include <iconv.h>

#include <cstring>
#include <memory>

#include "platform/base/errors.h"
#include "platform/base/utf.h"

namespace {

// Converts text between code-page bytes and UTF-16 in two stages: the whole source goes into a
// temporary string, then the result is copied out under the caller's size rules. The two global
// functions check arguments and report failure through the last error. The helpers in the platform
// namespace run the same converters in non-strict mode and return whole strings. Converters are
// cached per thread and keep state between calls, so each conversion resets its descriptor before
// feeding it input. The field helpers at the end work on bytes directly and cut only between
// characters.
constexpr WCHAR kReplacement = 0xFFFD;

// Names iconv knows the code pages by; null for UTF-8, which is ours.
struct CodePage {
  const char* iconv_name;
};

// Fills page only when it returns true. Code pages not listed here, CP_MACCP among them, are
// refused, and callers turn that into ERROR_INVALID_PARAMETER.
bool LookupCodePage(UINT code_page, CodePage* page) {
  switch (code_page) {
    case CP_ACP:
    case CP_OEMCP:
    case CP_THREAD_ACP:
    case 949:
      page->iconv_name = "CP949";
      return true;
    case 1252:
      page->iconv_name = "CP1252";
      return true;
    case CP_UTF8:
      page->iconv_name = nullptr;
      return true;
    default:
      return false;
  }
}

// The calling thread's iconv descriptors for one code page, opened on first use.
class IconvPair {
 public:
  // Each direction is opened on its own and may fail on its own, so users compare the descriptor
  // they take with Invalid() first.
  explicit IconvPair(const char* name)
      : decode_(iconv_open("UTF-16LE", name)), encode_(iconv_open(name, "UTF-16LE")) {}
  ~IconvPair() {
    if (decode_ != Invalid()) iconv_close(decode_);
    if (encode_ != Invalid()) iconv_close(encode_);
  }
  // A copy would close the same two descriptors a second time.
  IconvPair(const IconvPair&) = delete;
  IconvPair& operator=(const IconvPair&) = delete;

  iconv_t decode() const { return decode_; }
  iconv_t encode() const { return encode_; }
  static iconv_t Invalid() { return reinterpret_cast<iconv_t>(-1); }

 private:
  iconv_t decode_;
  iconv_t encode_;
};

// Every name other than CP949 lands in the second slot, so another iconv code page needs a slot of
// its own here; otherwise it would share the CP1252 descriptors. A pair whose opening failed stays
// cached, and the thread does not try again.
IconvPair& ThreadIconv(const char* name) {
  thread_local std::unique_ptr<IconvPair> cp949;
  thread_local std::unique_ptr<IconvPair> cp1252;
  std::unique_ptr<IconvPair>& slot = std::strcmp(name, "CP949") == 0 ? cp949 : cp1252;
  if (!slot) slot = std::make_unique<IconvPair>(name);
  return *slot;
}

// Result of a conversion: done, refused for invalid input (strict mode), or the
// code page's converter cannot be had.
enum class Conversion { kDone, kInvalid, kUnavailable };

// Decodes bytes to UTF-16.
Conversion DecodeBytes(const CodePage& page, const char* src, size_t length, bool strict,
                       std::u16string* out) {
  out->clear();
  if (page.iconv_name == nullptr) {
    bool invalid = false;
    // The first pass only measures and looks for invalid input; the second writes into a string of
    // exactly that size.
    out->resize(platform::DecodeUtf8(src, length, nullptr, 0, &invalid));
    if (invalid && strict) return Conversion::kInvalid;
    platform::DecodeUtf8(src, length, out->data(), out->size(), nullptr);
    return Conversion::kDone;
  }
  iconv_t cd = ThreadIconv(page.iconv_name).decode();
  if (cd == IconvPair::Invalid()) return Conversion::kUnavailable;
  // The descriptor outlives the call, so state left by an earlier conversion that stopped midway
  // is cleared first.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(src);
  size_t in_left = length;
  char buffer[1024];
  while (in_left > 0) {
    char* out_ptr = buffer;
    size_t out_left = sizeof(buffer);
    const size_t result = iconv(cd, &in, &in_left, &out_ptr, &out_left);
    // Saved at once, because growing the output string below may change errno.
    const int error = errno;
    // Joins the low and high byte of each unit: 00 AC gives 0xAC00. The unsigned casts keep a byte
    // of 0x80 or more from being sign-extended into the other half.
    for (const char* p = buffer; p + 1 < out_ptr; p += 2) {
      out->push_back(static_cast<WCHAR>(static_cast<unsigned char>(p[0]) |
                                        (static_cast<unsigned char>(p[1]) << 8)));
    }
    // E2BIG only means the 1024-byte buffer is full. Its content has been taken over and iconv has
    // advanced the input pointer, so the loop resumes from there.
    if (result != static_cast<size_t>(-1) || error == E2BIG) continue;
    // An invalid or cut-off sequence: one byte is replaced and decoding goes on
    // at the next byte, so an ASCII trail byte is never swallowed.
    if (strict) return Conversion::kInvalid;
    // In CP949 the bytes 81 20 become U+FFFD and a space: only 81 is replaced, and 20 is decoded
    // on the next round.
    out->push_back(kReplacement);
    ++in;
    --in_left;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return Conversion::kDone;
}

// Encodes UTF-16 to bytes; for UTF-8 in strict mode a lone surrogate is invalid.
Conversion EncodeUnits(const CodePage& page, const WCHAR* src, size_t length, bool strict,
                       char default_char, std::string* out, bool* used_default) {
  out->clear();
  *used_default = false;
  if (page.iconv_name == nullptr) {
    bool invalid = false;
    out->resize(platform::EncodeUtf8(src, length, nullptr, 0, &invalid));
    if (invalid && strict) return Conversion::kInvalid;
    platform::EncodeUtf8(src, length, out->data(), out->size(), nullptr);
    return Conversion::kDone;
  }
  iconv_t cd = ThreadIconv(page.iconv_name).encode();
  if (cd == IconvPair::Invalid()) return Conversion::kUnavailable;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string input(length * 2, '\0');
  // Units are written low byte first to match the UTF-16LE descriptor, whatever the byte order of
  // the host.
  for (size_t i = 0; i < length; ++i) {
    input[2 * i] = static_cast<char>(src[i] & 0xFF);
    input[2 * i + 1] = static_cast<char>(src[i] >> 8);
  }
  char* in = input.data();
  size_t in_left = input.size();
  char buffer[1024];
  while (in_left > 0) {
    char* out_ptr = buffer;
    size_t out_left = sizeof(buffer);
    const size_t result = iconv(cd, &in, &in_left, &out_ptr, &out_left);
    const int error = errno;
    out->append(buffer, static_cast<size_t>(out_ptr - buffer));
    if (result != static_cast<size_t>(-1) || error == E2BIG) continue;
    // A character the code page lacks, a lone surrogate or a cut-off pair.
    const size_t unit = static_cast<size_t>(in - input.data()) / 2;
    size_t skip = 1;
    // A valid surrogate pair is one character, so it gets one replacement. D83D DE00 skips two
    // units, four input bytes, and yields a single default_char; a lone D83D skips one unit.
    if (src[unit] >= 0xD800 && src[unit] <= 0xDBFF && unit + 1 < length &&
        src[unit + 1] >= 0xDC00 && src[unit + 1] <= 0xDFFF) {
      skip = 2;
    }
    out->push_back(default_char);
    *used_default = true;
    in += 2 * skip;
    in_left -= 2 * skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return Conversion::kDone;
}

// Copies a converted result under the size rules.
template <typename Unit, typename Source>
int Deliver(const Source& result, Unit* dst, int dst_len) {
  // Sizes are reported as int, so a longer result is refused before the cast.
  if (result.size() > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int needed = static_cast<int>(result.size());
  if (dst_len == 0) return needed;
  // The part that fits is still copied, without a terminator. "AB" converted with its terminator
  // needs 3 units; with dst_len 2 the caller gets A and B, a return of 0 and
  // ERROR_INSUFFICIENT_BUFFER.
  if (needed > dst_len) {
    std::memcpy(dst, result.data(), static_cast<size_t>(dst_len) * sizeof(Unit));
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, result.data(), static_cast<size_t>(needed) * sizeof(Unit));
  return needed;
}

}  // namespace

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR src, int src_len, LPWSTR dst,
                        int dst_len) {
  CodePage page{};
  if (src == nullptr || src_len == 0 || src_len < -1 || dst_len < 0 ||
      (dst == nullptr && dst_len > 0) || !LookupCodePage(code_page, &page)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the terminator is converted and counted too, so "abc" gives 4.
  const size_t length = src_len == -1 ? std::strlen(src) + 1 : static_cast<size_t>(src_len);
  std::u16string result;
  const Conversion conversion =
      DecodeBytes(page, src, length, (flags & MB_ERR_INVALID_CHARS) != 0, &result);
  if (conversion != Conversion::kDone) {
    SetLastError(conversion == Conversion::kInvalid ? ERROR_NO_UNICODE_TRANSLATION
                                                    : ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Deliver(result, dst, dst_len);
}

int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR src, int src_len, LPSTR dst,
                        int dst_len, LPCSTR default_char, LPBOOL used_default) {
  CodePage page{};
  if (src == nullptr || src_len == 0 || src_len < -1 || dst_len < 0 ||
      (dst == nullptr && dst_len > 0) || !LookupCodePage(code_page, &page)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // For -1 this cast gives a huge value, which the count below replaces before it is used.
  size_t length = static_cast<size_t>(src_len);
  if (src_len == -1) {
    length = 0;
    while (src[length] != 0) ++length;
    ++length;
  }
  // A default_char whose first byte is zero also falls back to '?'.
  const char replacement = default_char != nullptr && default_char[0] != 0 ? default_char[0] : '?';
  std::string result;
  bool defaulted = false;
  const Conversion conversion = EncodeUnits(page, src, length, (flags & WC_ERR_INVALID_CHARS) != 0,
                                            replacement, &result, &defaulted);
  if (conversion != Conversion::kDone) {
    SetLastError(conversion == Conversion::kInvalid ? ERROR_NO_UNICODE_TRANSLATION
                                                    : ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int written = Deliver(result, dst, dst_len);
  // Also set when dst_len is 0 and only the size is asked for; left untouched on failure.
  if (written != 0 && used_default != nullptr) *used_default = defaulted ? TRUE : FALSE;
  return written;
}

namespace platform {

std::u16string AnsiToWide(std::string_view text) {
  std::u16string result;
  const CodePage page{"CP949"};
  // The outcome is not checked: if the converter cannot be opened, the result is empty, just as
  // for empty text.
  if (!text.empty()) DecodeBytes(page, text.data(), text.size(), false, &result);
  return result;
}

std::u16string AnsiToWide(const char* text) {
  // The explicit string_view picks the other overload; passing text itself would call this
  // function again without end.
  return text == nullptr ? std::u16string() : AnsiToWide(std::string_view(text));
}

std::string WideToAnsi(std::u16string_view text) {
  std::string result;
  bool defaulted = false;
  const CodePage page{"CP949"};
  if (!text.empty()) EncodeUnits(page, text.data(), text.size(), false, '?', &result, &defaulted);
  return result;
}

std::string WideToAnsi(const WCHAR* text) {
  return text == nullptr ? std::string() : WideToAnsi(std::u16string_view(text));
}

size_t WholeAnsiCharBytes(const char* text, size_t max_bytes) {
  if (text == nullptr) return 0;
  auto is_lead = [](char byte) {
    // Plain char may be signed, and then 0xB0 would compare as a negative number.
    const auto value = static_cast<unsigned char>(byte);
    return value >= 0x81 && value <= 0xFE;
  };
  size_t at = 0;
  while (at < max_bytes && text[at] != '\0') {
    if (!is_lead(text[at])) {
      ++at;
      continue;
    }
    // A lead byte in the last byte of room is cut without reading past the room.
    if (at + 1 >= max_bytes) break;
    // The trail byte's value is not checked, only that it is not the terminator. Stepping 1 in
    // that case leaves the loop at the terminator instead of beyond it.
    at += text[at + 1] != '\0' ? 2 : 1;
  }
  return at;
}

// Does the full conversion to count: "A" followed by U+AC00 gives 1 + 2 = 3.
size_t AnsiByteCount(std::u16string_view text) { return WideToAnsi(text).size(); }

bool PutAnsiField(BYTE* field, size_t field_size, const char* text) {
  if (field == nullptr) return text == nullptr || *text == '\0';
  // Clearing comes before text is read, so text must not lie inside field.
  std::memset(field, 0, field_size);
  if (text == nullptr) return true;
  const size_t kept = WholeAnsiCharBytes(text, field_size);
  std::memcpy(field, text, kept);
  // Two double-byte characters in a 3-byte field keep 2 bytes and leave the third zero; text[2] is
  // not the terminator, so the answer is false.
  return text[kept] == '\0';
}

}  // namespace platform
