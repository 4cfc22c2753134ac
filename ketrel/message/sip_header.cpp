// Header base classes: names, token counting and the basic value header.
#include "ketrel/message/sip_header.h"

#include <cstring>
#include <utility>

#include "ketrel/message/message_text.h"

using ketrel_message::TrimLws;

namespace {

// Manages the name of a header and reads its value as separated tokens. The name pointer either
// borrows static table text or owns an array made by CopyName, and custom_ tells which; copying,
// assignment, SetName and the destructor all follow that flag. The basic header keeps its value as
// plain text and cuts tokens out of it on each call, so no separate token list has to be kept in
// step when tokens are appended or deleted.
WCHAR* CopyName(const WCHAR* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  WCHAR* copy = new WCHAR[n + 1];
  for (size_t i = 0; i <= n; ++i) copy[i] = text[i];
  return copy;
}

}  // namespace

CSipHeader::CSipHeader() : id(SIP_HDR_UNKNOWN), name(nullptr), parsed(false) {}

CSipHeader::CSipHeader(SIP_HEADER_NAME id_value) : id(id_value), name(nullptr), parsed(false) {}

CSipHeader::CSipHeader(const CSipHeader& other)
    : id(other.id), name(other.name), parsed(other.parsed), custom_(other.custom_) {
  // The initializer copied only the pointer; an owned name needs its own array, or both
  // destructors would free the same one.
  if (custom_) name = CopyName(other.name);
}

CSipHeader& CSipHeader::operator=(const CSipHeader& other) {
  // Without this test, assigning a custom header to itself would free the name before copying it.
  if (this == &other) return *this;
  if (custom_) delete[] name;
  id = other.id;
  parsed = other.parsed;
  custom_ = other.custom_;
  name = custom_ ? CopyName(other.name) : other.name;
  return *this;
}

CSipHeader::~CSipHeader() {
  if (custom_) delete[] name;
}

void CSipHeader::SetName(SIP_HEADER_NAME id_value, const WCHAR* name_text) {
  if (custom_) delete[] name;
  custom_ = false;
  // A null name makes GetName look up the new id; keeping the old pointer would show the previous
  // header's name.
  name = nullptr;
  if (name_text != nullptr && id_value == SIP_HDR_UNKNOWN) {
    name = CopyName(name_text);
    custom_ = true;
  }
  id = id_value;
}

const WCHAR* CSipHeader::GetName() {
  // The table text is looked up on first use and remembered, so this call can change the object.
  if (name == nullptr) name = FindSipHeaderName(id);
  return name;
}

int CSipHeader::GetTokenCount(const WCHAR* text, const WCHAR* separator) {
  if (text == nullptr || text[0] == 0) return 0;
  CString all(text);
  const int sep_len = separator == nullptr ? 0 : static_cast<int>(CString(separator).GetLength());
  if (sep_len == 0) return 1;
  int count = 1;
  // "a,b,c" has separators at 1 and 3 and gives 3. Empty pieces count, and quotes have no meaning
  // here: a comma inside a quoted string also separates.
  for (int at = all.Find(separator, 0); at >= 0; at = all.Find(separator, at + sep_len)) ++count;
  return count;
}

const CString CSipHeader::GetToken(const WCHAR* text, const WCHAR* separator, int index) {
  if (text == nullptr) return CString();
  CString all(text);
  const int sep_len = separator == nullptr ? 0 : CString(separator).GetLength();
  if (sep_len == 0) return all;
  int start = 0;
  int piece = 0;
  for (;;) {
    const int at = all.Find(separator, start);
    // Tested before the index, so running out of separators yields the last piece. For "a,b,c" and
    // index 1, the first pass moves start to 2 and the second returns the one unit before position
    // 3, "b".
    if (at < 0) return all.Mid(start);
    if (piece == index) return all.Mid(start, at - start);
    start = at + sep_len;
    ++piece;
  }
}

CSipBasicHeader::CSipBasicHeader() = default;

CSipBasicHeader::CSipBasicHeader(SIP_HEADER_NAME id_value, const WCHAR* name_text) {
  SetName(id_value, name_text);
}

CSipBasicHeader::CSipBasicHeader(SIP_HEADER_NAME id_value, const CString& text, const WCHAR* name_text) {
  SetName(id_value, name_text);
  Decode(std::move(text));
}

CSipBasicHeader::CSipBasicHeader(const CSipBasicHeader& other)
    : CSipHeader(other), value(other.value) {}

CSipBasicHeader& CSipBasicHeader::operator=(const CSipBasicHeader& other) {
  if (this == &other) return *this;
  CSipHeader::operator=(other);
  value = other.value;
  return *this;
}

// The id and name are kept, so the object can be decoded again as the same header.
void CSipBasicHeader::Initialize() {
  parsed = false;
  value.Empty();
}

bool CSipBasicHeader::Decode(const CString& text) {
  value = text;
  parsed = true;
  return true;
}

const CString CSipBasicHeader::Encode() { return value; }

// The base class name must be spelled out, because this one-argument member hides the static
// two-argument one.
int CSipBasicHeader::GetTokenCount() { return CSipHeader::GetTokenCount(value, u","); }

CString CSipBasicHeader::GetToken(int i) {
  return TrimLws(CSipHeader::GetToken(value, u",", i));
}

// The token is not examined: appending "A,B" adds two tokens as GetTokenCount sees them.
void CSipBasicHeader::AppendToken(const WCHAR* token) {
  if (value.IsEmpty()) {
    value = token;
  } else {
    value += u",";
    value += token;
  }
}

bool CSipBasicHeader::DeleteToken(const WCHAR* token) {
  // Whole tokens only: deleting "INV" must not cut into "INVITE".
  const CString wanted = TrimLws(CString(token));
  // A blank token would otherwise match an empty piece, such as the gap in "a,,b".
  if (wanted.IsEmpty()) return false;
  int start = 0;
  while (start <= value.GetLength()) {
    int end = value.Find(u',', start);
    const bool last = end < 0;
    if (last) end = value.GetLength();
    // Tokens (SIP methods among them) are case-sensitive.
    if (TrimLws(value.Mid(start, end - start)) == wanted) {
      int token_start = start;
      while (token_start < end && ketrel::IsBlankUnit(value[token_start])) ++token_start;
      // With no comma in the value this is the only token, so the blanks around it go too.
      if (GetTokenCount() < 2) {
        value.Empty();
      } else if (!last) {
        // Remove the token with the comma and blanks that follow it.
        int cut = end;
        while (cut < value.GetLength() && (value[cut] == u',' || value[cut] == u' ')) ++cut;
        // The blank before the token stays and serves the next one: deleting B from "A, B, C"
        // removes positions 3 to 5 and leaves "A, C".
        value.Delete(token_start, cut - token_start);
      } else {
        // The last token goes with the commas and blanks before it.
        int from = token_start;
        while (from > 0 && (value[from - 1] == u',' || value[from - 1] == u' ')) --from;
        // Deleting C from "A, B, C" moves from back to the comma at 4 and leaves "A, B", with no
        // dangling separator.
        value.Delete(from, value.GetLength() - from);
      }
      return true;
    }
    if (last) break;
    start = end + 1;
  }
  return false;
}
