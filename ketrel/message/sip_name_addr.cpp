// Name-address values (From, To, Refer-To) and display-name quoting.
#include "ketrel/message/sip_name_addr.h"

#include <utility>

#include "ketrel/message/message_text.h"
#include "ketrel/message/sip_url.h"

using ketrel_message::EqualsNoCase;
using ketrel_message::SplitOutside;
using ketrel_message::TrimLws;

namespace ketrel_message {

bool ReadQuoted(const CString& text, int& position, CString* content) {
  CString out;
  const int n = text.GetLength();
  for (int i = position + 1; i < n; ++i) {
    const WCHAR c = text[i];
    if (c == u'\\') {
      if (i + 1 >= n) return false;
      out += text[++i];
      continue;
    }
    if (c == u'"') {
      position = i + 1;
      *content = out;
      return true;
    }
    out += c;
  }
  return false;
}

namespace {

// RFC 3261 token characters.
bool IsTokenUnit(WCHAR c) {
  if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) return true;
  const CString marks(u"-.!%*_+`'~");
  return marks.Find(c) >= 0;
}

}  // namespace

CString DisplayNameText(const CString& name, bool force_quotes) {
  bool needs = force_quotes;
  for (int i = 0; !needs && i < name.GetLength(); ++i) {
    needs = !(IsTokenUnit(name[i]) || name[i] == u' ');
  }
  if (!needs) return name;
  CString out(u"\"");
  for (int i = 0; i < name.GetLength(); ++i) {
    if (name[i] == u'"' || name[i] == u'\\') out += u'\\';
    out += name[i];
  }
  out += u"\"";
  return out;
}

}  // namespace ketrel_message

SipNameAddr::SipNameAddr(CString text) {
  Initialize();
  Decode(std::move(text));
}

SipNameAddr::~SipNameAddr() { delete url; }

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

bool SipNameAddr::Decode(CString text) {
  const CString value = TrimLws(text);
  CString uri_text;
  CString params;
  int position = 0;
  bool ok = true;
  if (!value.IsEmpty() && value[0] == u'"') {
    CString name;
    if (!ketrel_message::ReadQuoted(value, position, &name)) ok = false;
    displayName = TrimLws(name);
    quoted = 1;
  }
  const CString rest = TrimLws(value.Mid(position));
  const int open = ketrel_message::FindOutsideQuotes(rest, u'<', 0);
  if (ok && quoted && open != 0) ok = false;  // a quoted name needs <uri>
  if (ok && open >= 0) {
    bracketed = 1;
    if (!quoted) displayName = TrimLws(rest.Left(open));
    const int close = rest.Find(u'>', open);
    if (close < 0) {
      const int semicolon = rest.Find(u';', open);
      uri_text = semicolon < 0 ? rest.Mid(open + 1) : rest.Mid(open + 1, semicolon - open - 1);
      if (semicolon >= 0) params = rest.Mid(semicolon + 1);
    } else {
      uri_text = rest.Mid(open + 1, close - open - 1);
      const int semicolon = rest.Find(u';', close);
      if (semicolon >= 0) params = rest.Mid(semicolon + 1);
    }
    // Two "<" in one address, or a quote in an unquoted display name.
    if (uri_text.Find(u'<') >= 0 || (!quoted && displayName.Find(u'"') >= 0)) ok = false;
  } else if (ok) {
    const int semicolon = rest.Find(u';');
    uri_text = semicolon < 0 ? rest : rest.Left(semicolon);
    if (semicolon >= 0) params = rest.Mid(semicolon + 1);
  }
  if (ok) {
    uri_text = TrimLws(uri_text);
    url->Decode(uri_text);
    ok = url->isParsed();
  }
  if (ok && !params.IsEmpty()) {
    for (const CString& piece : SplitOutside(params, u';')) {
      const int equals = piece.Find(u'=');
      if (equals < 0) continue;
      if (EqualsNoCase(TrimLws(piece.Left(equals)), u"tag")) {
        tag = TrimLws(piece.Mid(equals + 1));
        break;
      }
    }
  }
  parsed = ok;
  return ok;
}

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
