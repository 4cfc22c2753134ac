// Name-address values (From, To, Refer-To) and display-name quoting.
#include "ketrel/message/sip_name_addr.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "ketrel/message/message_text.h"
#include "ketrel/message/sip_url.h"

using ketrel_message::TrimLws;
using ketrel_message::TrimView;

namespace ketrel_message {

// The scan starts one past position, so the caller must have checked the opening quote. A
// backslash takes the next unit literally, so "a\"b" gives a"b, and a backslash as the last unit
// fails. On failure neither position nor content is written, which is why Decode can go on with
// its position still 0.
bool ReadQuoted(const CString& text, int& position, CString* content) {
  std::u16string out;
  const std::u16string& units = text.str();
  const int n = text.GetLength();
  for (int i = position + 1; i < n; ++i) {
    const WCHAR c = units[static_cast<size_t>(i)];
    if (c == u'\\') {
      if (i + 1 >= n) return false;
      out.push_back(units[static_cast<size_t>(++i)]);
      continue;
    }
    if (c == u'"') {
      position = i + 1;
      *content = CString(std::u16string_view(out));
      return true;
    }
    out.push_back(c);
  }
  return false;
}

namespace {

// RFC 3261 token characters.
bool IsTokenUnit(WCHAR c) {
  // Letters and digits return here, so the CString of marks is built only for the other units.
  if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) return true;
  const CString marks(u"-.!%*_+`'~");
  return marks.Find(c) >= 0;
}

}  // namespace

bool IsTokenDisplayName(std::u16string_view text) {
  for (const char16_t c : text) {
    // A tab passes here, whereas DisplayNameText puts a name holding a tab in quotes.
    if (!IsTokenUnit(c) && c != u' ' && c != u'\t') return false;
  }
  return true;
}

bool IsToken(std::u16string_view text) {
  if (text.empty()) return false;
  for (const char16_t c : text) {
    if (!IsTokenUnit(c)) return false;
  }
  return true;
}

CString QuotedString(std::u16string_view value) {
  std::u16string out;
  out.reserve(value.size() + 2);
  out.push_back(u'"');
  for (const char16_t c : value) {
    // The backslash must be escaped as well as the quote, or ReadQuoted would drop it and take the
    // unit after it literally.
    if (c == u'"' || c == u'\\') out.push_back(u'\\');
    out.push_back(c);
  }
  out.push_back(u'"');
  return CString(std::u16string_view(out));
}

CString DisplayNameText(const CString& name, bool force_quotes) {
  bool needs = force_quotes;
  for (int i = 0; !needs && i < name.GetLength(); ++i) {
    needs = !(IsTokenUnit(name[i]) || name[i] == u' ');
  }
  if (!needs) return name;
  return QuotedString(name.str());
}

}  // namespace ketrel_message

// Initialize has to come first: it creates url, which Decode uses without a null check. The
// outcome of the decoding is left in parsed.
SipNameAddr::SipNameAddr(const CString& text) {
  Initialize();
  Decode(std::move(text));
}

SipNameAddr::~SipNameAddr() { delete url; }

// An existing url object is reused, not replaced. Decode does not clear the fields itself, so call
// this before decoding a second text, or the earlier tag, displayName and flags can remain.
void SipNameAddr::Initialize() {
  displayName.Empty();
  tag.Empty();
  if (url != nullptr) {
    url->Initialize();
  } else {
    url = new SipURL();
  }
  quoted = 0;
  bracketed = 0;
  parsed = false;
}

namespace {

// "tag" in any case.
bool IsTagName(std::u16string_view name) {
  // Setting bit 0x20 folds ASCII upper case to lower: T is 0x54 and becomes 0x74, which is t.
  return name.size() == 3 && (name[0] | 0x20) == u't' && (name[1] | 0x20) == u'a' &&
         (name[2] | 0x20) == u'g';
}

}  // namespace

// Splits the text into display name, URI and parameters, then looks for the tag. Once ok is false
// the later steps are skipped, but fields already set, such as displayName and quoted, keep their
// values, so check parsed before using them.
bool SipNameAddr::Decode(const CString& text) {
  CString trimmed;
  const CString& value = ketrel_message::TrimmedLws(text, &trimmed);
  constexpr size_t npos = std::u16string_view::npos;
  int position = 0;
  bool ok = true;
  if (!value.IsEmpty() && value[0] == u'"') {
    CString name;
    if (!ketrel_message::ReadQuoted(value, position, &name)) ok = false;
    displayName = TrimLws(name);
    quoted = 1;
  }
  // rest, uri_text and params are views into value, which must stay unchanged until the end of the
  // method.
  const std::u16string_view all(value.str());
  const std::u16string_view rest = TrimView(all.substr(std::min(static_cast<size_t>(position), all.size())));
  std::u16string_view uri_text;
  std::u16string_view params;
  // A comma outside quotes and "<...>" would start a second value.
  if (ok && ketrel_message::FirstCutOutside(rest, u',') != npos) ok = false;
  const size_t open = ketrel_message::FindOutsideQuotes(rest, u'<');
  if (ok && quoted && open != 0) ok = false;  // a quoted name needs <uri>
  if (ok && open != npos) {
    bracketed = 1;
    if (!quoted) displayName = CString(TrimView(rest.substr(0, open)));
    // An unclosed "<" leaves no place for a tag outside the URI.
    const size_t close = rest.find(u'>', open);
    if (close == npos) {
      ok = false;
    } else {
      // For Bob <sip:b@h>;tag=x, open is 4 and close is 12, so the URI is the 7 units from index
      // 5. The semicolon search begins at close, so parameters inside the brackets stay with the
      // URI.
      uri_text = rest.substr(open + 1, close - open - 1);
      const size_t semicolon = rest.find(u';', close);
      if (semicolon != npos) params = rest.substr(semicolon + 1);
    }
    // Two "<" in one address, or a quote in an unquoted display name.
    if (uri_text.find(u'<') != npos || (!quoted && displayName.str().find(u'"') != npos)) ok = false;
  } else if (ok) {
    // Without brackets the first semicolon ends the URI: in sip:b@h;transport=udp;tag=x the
    // transport belongs to the header and is dropped.
    const size_t semicolon = rest.find(u';');
    uri_text = semicolon == npos ? rest : rest.substr(0, semicolon);
    if (semicolon != npos) params = rest.substr(semicolon + 1);
  }
  if (ok) {
    url->DecodeText(TrimView(uri_text));
    ok = url->isParsed();
  }
  // An open quoted string would swallow a tag appended after it.
  if (ok && ketrel_message::EndsInsideQuotes(params)) ok = false;
  // The first "tag" parameter, pieces cut at ";" outside quotes and brackets.
  // A tag that is no token (empty, or a name alone) is malformed: an answer
  // could neither keep it nor add one beside it (RFC 3261 tag-param).
  for (std::u16string_view left = params; ok && !left.empty();) {
    const size_t cut = ketrel_message::FirstCutOutside(left, u';');
    const std::u16string_view piece = left.substr(0, cut);
    const size_t equals = piece.find(u'=');
    // With no "=" equals is npos and the whole piece is the name, so a bare "tag" matches too and
    // then fails on its empty value.
    if (IsTagName(TrimView(piece.substr(0, equals)))) {
      const std::u16string_view value =
          equals == npos ? std::u16string_view() : TrimView(piece.substr(equals + 1));
      ok = ketrel_message::IsToken(value);
      if (ok) tag = CString(value);
      // The first tag decides the result; later ones are not looked at.
      break;
    }
    if (cut == npos) break;
    left = left.substr(cut + 1);
  }
  parsed = ok;
  return ok;
}

// A URI holding ";", "?" or "," gets brackets even if it came without them; otherwise Decode would
// take sip:b@h;lr as the URI sip:b@h with a header parameter lr. A display name also forces
// brackets, and quoted keeps its quotes even where the name alone would not need them.
const CString SipNameAddr::Encode() {
  const CString uri = url->Encode();
  CString out;
  if (!displayName.IsEmpty()) {
    out = ketrel_message::DisplayNameText(displayName, quoted != 0) + u" <" + uri + u">";
  } else if (bracketed || uri.FindOneOf(u";?,") >= 0) {
    out = u"<" + uri + u">";
  } else {
    out = uri;
  }
  if (!tag.IsEmpty()) out += u";tag=" + tag;
  return out;
}

const CString SipNameAddr::GetUserAndHost() const { return url->GetHostAndAddress(); }
