// CString on a std::u16string.
#include "platform/base/cstring.h"

#include <algorithm>
#include <atomic>
#include <climits>

#include "platform/base/codepage.h"
#include "platform/base/format.h"
#include "platform/base/utf.h"
#include "platform/base/wide_string.h"

namespace {

bool IsTrimSpace(WCHAR ch) { return iswspace(ch) != 0; }

// Building a view from a null pointer is undefined, so null becomes an empty view here. Other text
// is measured up to its terminator.
std::u16string_view View(LPCWSTR text) {
  return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}

// Saturates instead of wrapping to a negative int, which Tokenize's callers would take for the end
// marker.
int ToInt(size_t n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

// One loader serves every CString in the process and stays null until SetStringResourceLoader is
// called. It is atomic because installing and loading may happen on different threads.
std::atomic<platform::StringResourceLoader> g_string_loader{nullptr};

}  // namespace

CString::CString(LPCWSTR text) : text_(View(text)) {}

CString::CString(LPCWSTR text, int length) {
  if (text != nullptr && length > 0) text_.assign(text, static_cast<size_t>(length));
}

CString::CString(const char* text) : text_(platform::AnsiToWide(text)) {}

// The length counts bytes before conversion, so GetLength can come out smaller: a two-byte CP949
// character uses up 2 of the length but becomes one unit.
CString::CString(const char* text, int length) {
  if (text != nullptr && length > 0) {
    text_ = platform::AnsiToWide(std::string_view(text, static_cast<size_t>(length)));
  }
}

CString::CString(WCHAR ch, int repeat) {
  if (repeat > 0) text_.assign(static_cast<size_t>(repeat), ch);
}

CString::CString(char ch, int repeat) {
  if (repeat > 0) {
    // The character is converted once and the result appended repeat times, whatever number of
    // units the conversion gives.
    const std::u16string one = platform::AnsiToWide(std::string_view(&ch, 1));
    for (int i = 0; i < repeat; ++i) text_ += one;
  }
}

CString::CString(std::u16string_view text) : text_(text) {}

CString& CString::operator=(LPCWSTR text) {
  // The text may point into this string.
  std::u16string copy(View(text));
  // After the swap the old text lives in copy and is freed on return, when the source has already
  // been read.
  text_.swap(copy);
  return *this;
}

CString& CString::operator=(const char* text) {
  text_ = platform::AnsiToWide(text);
  return *this;
}

CString& CString::operator=(WCHAR ch) {
  text_.assign(1, ch);
  return *this;
}

WCHAR CString::GetAt(int index) const {
  // Index GetLength() also reads 0, so a loop that runs until it meets a zero ends properly at the
  // end of the text.
  if (index < 0 || index >= GetLength()) return 0;
  return text_[static_cast<size_t>(index)];
}

void CString::SetAt(int index, WCHAR ch) {
  if (index < 0 || index >= GetLength()) return;
  text_[static_cast<size_t>(index)] = ch;
}

// Null compares as empty text, so an empty string equals null. The comparison ends at the first
// zero unit, even if the text holds more units after it.
int CString::Compare(LPCWSTR other) const { return wcscmp(text_.c_str(), other ? other : u""); }

int CString::CompareNoCase(LPCWSTR other) const {
  return _wcsicmp(text_.c_str(), other ? other : u"");
}

int CString::Find(WCHAR ch, int start) const {
  if (start < 0 || start >= GetLength()) return -1;
  const size_t pos = text_.find(ch, static_cast<size_t>(start));
  return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(LPCWSTR sub, int start) const {
  // Unlike the single-character search, a start equal to the length is accepted, because empty
  // text can match there: on "abc", Find(u"", 3) gives 3.
  if (sub == nullptr || start < 0 || start > GetLength()) return -1;
  const size_t pos = text_.find(sub, static_cast<size_t>(start));
  return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(WCHAR ch) const {
  const size_t pos = text_.rfind(ch);
  return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CString::FindOneOf(LPCWSTR set) const {
  if (set == nullptr) return -1;
  const size_t pos = text_.find_first_of(set);
  return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

CString CString::Left(int count) const {
  if (count <= 0) return CString();
  // substr cuts the count down to what is left, so a count beyond the length returns the whole
  // text.
  return CString(std::u16string_view(text_).substr(0, static_cast<size_t>(count)));
}

// INT_MAX stands for "to the end", since the two-argument form limits the count to the remaining
// units.
CString CString::Mid(int first) const { return Mid(first, INT_MAX); }

CString CString::Mid(int first, int count) const {
  // A negative first moves to 0 without shortening count: Mid(-2, 3) of "abcde" is "abc".
  if (first < 0) first = 0;
  if (count <= 0 || first >= GetLength()) return CString();
  return CString(
      std::u16string_view(text_).substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Right(int count) const {
  if (count <= 0) return CString();
  // Limiting n to the size keeps the subtraction below from wrapping: Right(9) of "abc" uses n = 3
  // and starts at 0.
  const size_t n = std::min(static_cast<size_t>(count), text_.size());
  return CString(std::u16string_view(text_).substr(text_.size() - n));
}

CString CString::SpanIncluding(LPCWSTR set) const {
  if (set == nullptr) return CString();
  // The first unit outside the set ends the span: "123ab" with the digits as set gives end = 3 and
  // "123". An empty set gives end = 0 and so an empty result.
  const size_t end = text_.find_first_not_of(set);
  return Left(end == std::u16string::npos ? GetLength() : static_cast<int>(end));
}

CString CString::SpanExcluding(LPCWSTR set) const {
  // A null set excludes nothing, so the whole text comes back, just as with an empty set.
  if (set == nullptr) return *this;
  const size_t end = text_.find_first_of(set);
  return Left(end == std::u16string::npos ? GetLength() : static_cast<int>(end));
}

// Call repeatedly with the same start variable, beginning at 0, until it becomes -1. With "," on
// ",a,,b" the calls return "a" (start 3), "b" (start 5), then "" (start -1). Runs of separators
// never produce empty pieces, so an empty result always comes with -1.
CString CString::Tokenize(LPCWSTR tokens, int& start) const {
  if (start < 0 || start >= GetLength()) {
    start = -1;
    return CString();
  }
  // Without separators the rest of the text is one piece; the next call then reports the end.
  if (tokens == nullptr || *tokens == 0) {
    CString rest = Mid(start);
    start = GetLength();
    return rest;
  }
  const size_t first = text_.find_first_not_of(tokens, static_cast<size_t>(start));
  if (first == std::u16string::npos) {
    start = -1;
    return CString();
  }
  size_t end = text_.find_first_of(tokens, first);
  if (end == std::u16string::npos) end = text_.size();
  // Steps over the separator that ended the piece. A piece reaching the end leaves start at the
  // length, not -1, so the caller still handles this piece before the next call ends the loop.
  start = ToInt(end < text_.size() ? end + 1 : end);
  return CString(std::u16string_view(text_).substr(first, end - first));
}

namespace {

// Counts the matching units first and erases them in one go, so the remaining text is shifted only
// once.
template <typename Pred>
void TrimLeftIf(std::u16string& text, Pred pred) {
  size_t n = 0;
  while (n < text.size() && pred(text[n])) ++n;
  text.erase(0, n);
}

template <typename Pred>
void TrimRightIf(std::u16string& text, Pred pred) {
  size_t n = text.size();
  while (n > 0 && pred(text[n - 1])) --n;
  text.resize(n);
}

auto InSet(LPCWSTR set) {
  // wcschr also finds the terminator, so without the zero check a zero unit would count as a
  // member of every set. A null set matches nothing. The lambda keeps only the pointer, so the set
  // must outlive it.
  return [set](WCHAR ch) { return set != nullptr && ch != 0 && wcschr(set, ch) != nullptr; };
}

}  // namespace

CString& CString::TrimLeft() {
  TrimLeftIf(text_, IsTrimSpace);
  return *this;
}
CString& CString::TrimLeft(WCHAR ch) {
  TrimLeftIf(text_, [ch](WCHAR c) { return c == ch; });
  return *this;
}
CString& CString::TrimLeft(LPCWSTR set) {
  TrimLeftIf(text_, InSet(set));
  return *this;
}
CString& CString::TrimRight() {
  TrimRightIf(text_, IsTrimSpace);
  return *this;
}
CString& CString::TrimRight(WCHAR ch) {
  TrimRightIf(text_, [ch](WCHAR c) { return c == ch; });
  return *this;
}
CString& CString::TrimRight(LPCWSTR set) {
  TrimRightIf(text_, InSet(set));
  return *this;
}
// The right side goes first, leaving fewer units for TrimLeft to shift forward.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(WCHAR ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(LPCWSTR set) { return TrimRight(set).TrimLeft(set); }

CString& CString::MakeUpper() {
  // Each unit is mapped on its own, so the length never changes.
  for (WCHAR& ch : text_) ch = towupper(ch);
  return *this;
}

CString& CString::MakeLower() {
  for (WCHAR& ch : text_) ch = towlower(ch);
  return *this;
}

CString& CString::MakeReverse() {
  std::reverse(text_.begin(), text_.end());
  return *this;
}

int CString::Replace(WCHAR old_ch, WCHAR new_ch) {
  int count = 0;
  for (WCHAR& ch : text_) {
    if (ch == old_ch) {
      ch = new_ch;
      ++count;
    }
  }
  return count;
}

// Matches are taken left to right without overlap, and inserted text is not searched again, so
// replacing "a" with "aa" ends. On "aaa", replacing "aa" with "b" matches at 0, continues at 2 and
// gives "ba" with count 1. A null new_text deletes the matches.
int CString::Replace(LPCWSTR old_text, LPCWSTR new_text) {
  // Empty search text would match at every position without moving from forward, and the loop
  // would not end.
  if (old_text == nullptr || *old_text == 0) return 0;
  const std::u16string old_part(old_text);
  const std::u16string new_part(View(new_text));
  std::u16string result;
  int count = 0;
  size_t from = 0;
  for (;;) {
    const size_t pos = text_.find(old_part, from);
    if (pos == std::u16string::npos) break;
    result.append(text_, from, pos - from);
    result += new_part;
    from = pos + old_part.size();
    ++count;
  }
  if (count == 0) return 0;
  // Adds the tail after the last match, which the loop leaves uncopied.
  result.append(text_, from, std::u16string::npos);
  text_.swap(result);
  return count;
}

int CString::Remove(WCHAR ch) {
  const size_t before = text_.size();
  // std::remove moves the kept units forward in order and erase drops the leftover tail: removing
  // '-' from "a-b-c" goes from 5 units to 3 and returns 2.
  text_.erase(std::remove(text_.begin(), text_.end(), ch), text_.end());
  return static_cast<int>(before - text_.size());
}

int CString::Insert(int index, WCHAR ch) {
  // A negative index inserts at the front, one past the end appends.
  index = std::clamp(index, 0, GetLength());
  text_.insert(static_cast<size_t>(index), 1, ch);
  return GetLength();
}

int CString::Insert(int index, LPCWSTR text) {
  index = std::clamp(index, 0, GetLength());
  // The copy lets text point into this string, whose units move during the insertion.
  const std::u16string copy(View(text));
  text_.insert(static_cast<size_t>(index), copy);
  return GetLength();
}

int CString::Delete(int index, int count) {
  if (index < 0) index = 0;
  if (count > 0 && index < GetLength()) {
    // erase stops at the end of the text: Delete(3, 10) on "abcde" leaves "abc" and returns 3.
    text_.erase(static_cast<size_t>(index), static_cast<size_t>(count));
  }
  return GetLength();
}

void CString::Truncate(int length) {
  // Only shortens; a length at or beyond the current one changes nothing.
  if (length >= 0 && length < GetLength()) text_.resize(static_cast<size_t>(length));
}

CString& CString::operator+=(const CString& text) {
  text_ += text.text_;
  return *this;
}

CString& CString::operator+=(LPCWSTR text) {
  Append(text);
  return *this;
}

CString& CString::operator+=(const char* text) {
  text_ += platform::AnsiToWide(text);
  return *this;
}

CString& CString::operator+=(WCHAR ch) {
  text_ += ch;
  return *this;
}

CString& CString::operator+=(char ch) {
  text_ += platform::AnsiToWide(std::string_view(&ch, 1));
  return *this;
}

void CString::Append(LPCWSTR text) {
  // Copied first, so a string can be appended to itself through its own pointer even if text_
  // reallocates.
  const std::u16string copy(View(text));
  text_ += copy;
}

void CString::Append(LPCWSTR text, int length) {
  if (text == nullptr || length <= 0) return;
  // length is an upper limit here: copying stops at an earlier terminator, whereas the constructor
  // with a length takes zeros along.
  const std::u16string copy(text, wcsnlen(text, static_cast<size_t>(length)));
  text_ += copy;
}

void CString::Append(const CString& text) { text_ += text.text_; }

void CString::AppendChar(WCHAR ch) { text_ += ch; }

// The result is complete before text_ is assigned, so arguments may point into this string. The
// caller's args must not be read again afterwards without a new va_start.
void CString::FormatV(LPCWSTR format, va_list args) {
  text_ = platform::FormatWideStringV(format, args);
}

void CString::FormatRaw(LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CString::AppendFormatV(LPCWSTR format, va_list args) {
  text_ += platform::FormatWideStringV(format, args);
}

void CString::AppendFormatRaw(LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(format, args);
  va_end(args);
}

BOOL CString::LoadString(HINSTANCE module, UINT id) {
  // Loaded once, so the null check and the call use the same pointer even if another thread
  // replaces the loader in between.
  const platform::StringResourceLoader loader = g_string_loader.load();
  std::u16string text;
  if (loader == nullptr || !loader(module, id, &text)) return FALSE;
  // The loader fills a local string, so a failed load leaves text_ as it was.
  text_.swap(text);
  return TRUE;
}

LPWSTR CString::GetBuffer() { return text_.data(); }

LPWSTR CString::GetBuffer(int min_length) {
  // The string really grows, so GetLength reports the larger size until ReleaseBuffer. The zero
  // fill lets ReleaseBuffer(-1) find the end of a shorter write.
  if (min_length > GetLength()) text_.resize(static_cast<size_t>(min_length), u'\0');
  return text_.data();
}

// Cuts longer text at once, which GetBuffer(int) does not; 0 or below empties the string.
LPWSTR CString::GetBufferSetLength(int length) {
  text_.resize(length > 0 ? static_cast<size_t>(length) : 0, u'\0');
  return text_.data();
}

// After GetBuffer(5) on "ab", writing "xyz" and a terminator gives length 3. If all 5 units are
// filled, no zero is found and the length stays 5.
void CString::ReleaseBuffer(int new_length) {
  size_t length = text_.size();
  if (new_length < 0) {
    length = text_.find(u'\0');
    if (length == std::u16string::npos) length = text_.size();
  } else if (static_cast<size_t>(new_length) < length) {
    length = static_cast<size_t>(new_length);
  }
  text_.resize(length);
}

void CString::Preallocate(int length) {
  if (length > 0) text_.reserve(static_cast<size_t>(length));
}

CString operator+(const CString& a, const CString& b) {
  CString result(a);
  result += b;
  return result;
}
CString operator+(const CString& a, LPCWSTR b) {
  CString result(a);
  result += b;
  return result;
}
CString operator+(LPCWSTR a, const CString& b) {
  CString result(a);
  result += b;
  return result;
}
CString operator+(const CString& a, WCHAR b) {
  CString result(a);
  result += b;
  return result;
}
// The WCHAR constructor makes a one-unit string, to which b is appended.
CString operator+(WCHAR a, const CString& b) {
  CString result(a);
  result += b;
  return result;
}

// Compares the full lengths, zero units included. The other comparisons rest on Compare, which
// stops at the first zero.
bool operator==(const CString& a, const CString& b) { return a.str() == b.str(); }
bool operator==(const CString& a, LPCWSTR b) { return a.Compare(b) == 0; }
bool operator==(LPCWSTR a, const CString& b) { return b.Compare(a) == 0; }
bool operator!=(const CString& a, const CString& b) { return !(a == b); }
bool operator!=(const CString& a, LPCWSTR b) { return !(a == b); }
bool operator!=(LPCWSTR a, const CString& b) { return !(a == b); }
bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
bool operator<(const CString& a, LPCWSTR b) { return a.Compare(b) < 0; }
// With the raw pointer on the left, the operands swap and so does the sign: u"a" < b, where b
// holds "b", asks whether b.Compare(u"a") > 0, which is true.
bool operator<(LPCWSTR a, const CString& b) { return b.Compare(a) > 0; }
bool operator>(const CString& a, const CString& b) { return a.Compare(b) > 0; }
bool operator>(const CString& a, LPCWSTR b) { return a.Compare(b) > 0; }
bool operator>(LPCWSTR a, const CString& b) { return b.Compare(a) < 0; }
bool operator<=(const CString& a, const CString& b) { return a.Compare(b) <= 0; }
bool operator<=(const CString& a, LPCWSTR b) { return a.Compare(b) <= 0; }
bool operator<=(LPCWSTR a, const CString& b) { return b.Compare(a) >= 0; }
bool operator>=(const CString& a, const CString& b) { return a.Compare(b) >= 0; }
bool operator>=(const CString& a, LPCWSTR b) { return a.Compare(b) >= 0; }
bool operator>=(LPCWSTR a, const CString& b) { return b.Compare(a) <= 0; }

namespace platform {

void SetStringResourceLoader(StringResourceLoader loader) { g_string_loader.store(loader); }

// The explicit view matches the ToUtf8 overload taking one exactly, so the call goes there and not
// back into this function.
std::string ToUtf8(const CString& text) { return ToUtf8(std::u16string_view(text.str())); }

CString CStringFromUtf8(std::string_view text) { return CString(FromUtf8(text)); }

}  // namespace platform
