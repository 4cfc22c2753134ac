// CString: the framework's wide text class, holding UTF-16 (WCHAR) units.
// Narrow text is taken through the ANSI code page (CP949). Texts from string
// resources come through a loader that the framework layer installs.
// A CString is a value; one thread at a time may use one object.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/base/format.h"
#include "platform/base/types.h"

class CString {
 public:
  CString() = default;
  CString(const CString&) = default;
  CString(CString&&) noexcept = default;
  // Null text gives an empty string. With a length, exactly that many units
  // (bytes for narrow text) are taken, zeros included; the caller guarantees
  // they exist. A length of 0 or below gives an empty string.
  CString(LPCWSTR text);  // NOLINT(google-explicit-constructor)
  CString(LPCWSTR text, int length);
  CString(const char* text);  // NOLINT(google-explicit-constructor)
  CString(const char* text, int length);
  // The character repeated; a count of 0 or below gives an empty string.
  explicit CString(WCHAR ch, int repeat = 1);
  explicit CString(char ch, int repeat = 1);
  CString(std::u16string_view text);  // NOLINT(google-explicit-constructor)
  ~CString() = default;

  CString& operator=(const CString&) = default;
  CString& operator=(CString&&) noexcept = default;
  CString& operator=(LPCWSTR text);
  CString& operator=(const char* text);
  CString& operator=(WCHAR ch);

  // Size and access.
  int GetLength() const { return static_cast<int>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }
  void Empty() { text_.clear(); }
  // Out-of-range indexes read 0 and write nothing.
  WCHAR GetAt(int index) const;
  void SetAt(int index, WCHAR ch);
  template <typename Index, typename = std::enable_if_t<std::is_integral_v<Index>>>
  WCHAR operator[](Index index) const {
    return GetAt(static_cast<int>(index));
  }
  operator LPCWSTR() const { return text_.c_str(); }  // NOLINT(google-explicit-constructor)
  LPCWSTR GetString() const { return text_.c_str(); }
  // Replaces the text (null: empty); with a length, that many units are taken.
  void SetString(LPCWSTR text) { *this = text; }
  void SetString(LPCWSTR text, int length) { *this = CString(text, length); }
  const std::u16string& str() const { return text_; }

  // Comparison, ordinal by code unit; NoCase folds letter case.
  int Compare(LPCWSTR other) const;
  int CompareNoCase(LPCWSTR other) const;
  int Collate(LPCWSTR other) const { return Compare(other); }
  int CollateNoCase(LPCWSTR other) const { return CompareNoCase(other); }

  // Searching; results are indexes or -1. A start outside the text finds nothing.
  int Find(WCHAR ch, int start = 0) const;
  int Find(LPCWSTR sub, int start = 0) const;
  int ReverseFind(WCHAR ch) const;
  int FindOneOf(LPCWSTR set) const;

  // Extraction with out-of-range counts and indexes clamped to the text.
  CString Left(int count) const;
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Right(int count) const;
  CString SpanIncluding(LPCWSTR set) const;
  CString SpanExcluding(LPCWSTR set) const;
  // The next piece after `start` between characters of `tokens`; leading
  // separators are skipped. At the end returns "" and sets start to -1.
  CString Tokenize(LPCWSTR tokens, int& start) const;

  // Trimming: without argument white space, else the given character or set.
  CString& TrimLeft();
  CString& TrimLeft(WCHAR ch);
  CString& TrimLeft(LPCWSTR set);
  CString& TrimRight();
  CString& TrimRight(WCHAR ch);
  CString& TrimRight(LPCWSTR set);
  CString& Trim();
  CString& Trim(WCHAR ch);
  CString& Trim(LPCWSTR set);

  CString& MakeUpper();
  CString& MakeLower();
  CString& MakeReverse();

  // Editing; the counts returned are replacements, removals or the new length.
  int Replace(WCHAR old_ch, WCHAR new_ch);
  int Replace(LPCWSTR old_text, LPCWSTR new_text);
  int Remove(WCHAR ch);
  int Insert(int index, WCHAR ch);
  int Insert(int index, LPCWSTR text);
  int Delete(int index, int count = 1);
  void Truncate(int length);

  CString& operator+=(const CString& text);
  CString& operator+=(LPCWSTR text);
  CString& operator+=(const char* text);
  CString& operator+=(WCHAR ch);
  CString& operator+=(char ch);
  void Append(LPCWSTR text);
  void Append(LPCWSTR text, int length);
  void Append(const CString& text);
  void AppendChar(WCHAR ch);

  // Windows-rule formatting (format.h). A null format gives an empty text.
  // CString arguments may be passed as they are (they go as their text).
  template <typename... Args>
  void Format(LPCWSTR format, const Args&... args) {
    FormatRaw(format, platform::FormatArg(args)...);
  }
  void FormatV(LPCWSTR format, va_list args);
  template <typename... Args>
  void AppendFormat(LPCWSTR format, const Args&... args) {
    AppendFormatRaw(format, platform::FormatArg(args)...);
  }
  void AppendFormatV(LPCWSTR format, va_list args);

  // Replaces the text with string resource `id` of `module` (null: the
  // framework's resource module) through the installed loader. FALSE, text
  // unchanged, when there is no loader or no such string.
  BOOL LoadString(UINT id) { return LoadString(nullptr, id); }
  BOOL LoadString(HINSTANCE module, UINT id);

  // Direct buffer access. GetBuffer(n) gives room for at least n units plus a
  // terminator, keeping the text; until ReleaseBuffer no other member may be
  // called. ReleaseBuffer(-1) takes the length up to the first terminator
  // (bounded by the buffer), ReleaseBuffer(n) takes n units (clamped to the buffer).
  LPWSTR GetBuffer();
  LPWSTR GetBuffer(int min_length);
  LPWSTR GetBufferSetLength(int length);
  void ReleaseBuffer(int new_length = -1);
  void FreeExtra() { text_.shrink_to_fit(); }
  void Preallocate(int length);

 private:
  void FormatRaw(LPCWSTR format, ...);
  void AppendFormatRaw(LPCWSTR format, ...);

  std::u16string text_;
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, LPCWSTR b);
CString operator+(LPCWSTR a, const CString& b);
CString operator+(const CString& a, WCHAR b);
CString operator+(WCHAR a, const CString& b);

bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, LPCWSTR b);
bool operator==(LPCWSTR a, const CString& b);
bool operator!=(const CString& a, const CString& b);
bool operator!=(const CString& a, LPCWSTR b);
bool operator!=(LPCWSTR a, const CString& b);
bool operator<(const CString& a, const CString& b);
bool operator<(const CString& a, LPCWSTR b);
bool operator<(LPCWSTR a, const CString& b);
bool operator>(const CString& a, const CString& b);
bool operator>(const CString& a, LPCWSTR b);
bool operator>(LPCWSTR a, const CString& b);
bool operator<=(const CString& a, const CString& b);
bool operator<=(const CString& a, LPCWSTR b);
bool operator<=(LPCWSTR a, const CString& b);
bool operator>=(const CString& a, const CString& b);
bool operator>=(const CString& a, LPCWSTR b);
bool operator>=(LPCWSTR a, const CString& b);

namespace platform {
// Finds string `id` of `module` (null: the framework's resource module) and
// stores it in *text; false when there is none. Called on the caller's thread.
using StringResourceLoader = bool (*)(HINSTANCE module, UINT id, std::u16string* text);
// Installs the loader behind CString::LoadString (null removes it). Thread-safe.
void SetStringResourceLoader(StringResourceLoader loader);

// UTF-8 forms of a CString, for logs, file names and databases.
std::string ToUtf8(const CString& text);
CString CStringFromUtf8(std::string_view text);
}  // namespace platform

template <>
struct std::hash<CString> {
  size_t operator()(const CString& text) const noexcept {
    return std::hash<std::u16string>()(text.str());
  }
};
