// Parameter lists and parameter headers.
#include "ketrel/message/sip_parameter.h"

#include <utility>

#include "ketrel/message/message_text.h"

using ketrel_message::Split;
using ketrel_message::TrimLws;

// The separator is kept as a null-terminated string so that it can be appended to text directly.
CSipParameter::CSipParameter(WCHAR separator_unit) {
  separator[0] = separator_unit;
  separator[1] = 0;
}

CSipParameter::~CSipParameter() = default;

int CSipParameter::GetCountParam() const { return static_cast<int>(params.size()); }

// Replacing in place keeps the parameter's position in the written list; a new name goes to the
// end.
void CSipParameter::Store(const CString& name, const CString& value, bool has_value) {
  for (Entry& entry : params) {
    if (entry.name == name) {
      entry.value = value;
      entry.has_value = has_value;
      return;
    }
  }
  params.push_back(Entry{name, value, has_value});
}

void CSipParameter::AddParam(const WCHAR* name, const WCHAR* value) {
  const CString value_text(value == nullptr ? u"" : value);
  // An empty or null value clears has_value, so AddParam can't write "name=", while SetParams
  // keeps that form when it was in the text.
  Store(CString(name == nullptr ? u"" : name), value_text, !value_text.IsEmpty());
}

void CSipParameter::SetParams(CString& text) {
  text.Trim(ketrel_message::kLws);
  // Pieces between separators, each cut as a view of the text.
  const std::u16string_view all(text.str());
  // A zero separator turns splitting off, and the whole text becomes one piece.
  const char16_t cut = separator[0];
  size_t start = 0;
  for (;;) {
    const size_t found = cut == 0 ? std::u16string_view::npos : all.find(cut, start);
    const std::u16string_view piece =
        all.substr(start, found == std::u16string_view::npos ? std::u16string_view::npos
                                                             : found - start);
    const size_t equals = piece.find(u'=');
    std::u16string_view name;
    std::u16string_view value;
    bool has_value = false;
    // A piece that begins with "=" has no name before it and is stored whole as a flag.
    if (equals != std::u16string_view::npos && equals >= 1) {
      name = ketrel_message::TrimView(piece.substr(0, equals));
      value = ketrel_message::TrimView(piece.substr(equals + 1));
      has_value = true;
    } else {
      name = ketrel_message::TrimView(piece);
    }
    // Empty pieces are skipped, so a=1;;b gives two entries.
    if (!name.empty()) params.push_back(Entry{CString(name), CString(value), has_value});
    if (found == std::u16string_view::npos) break;
    // After a trailing separator start equals the text's size, which substr accepts; the last
    // piece is then empty and the loop ends.
    start = found + 1;
  }
}

const CString CSipParameter::GetHeaderParamStr() const {
  CString out;
  for (size_t i = 0; i < params.size(); ++i) {
    if (i > 0) out += separator;
    out += params[i].name;
    if (params[i].has_value) {
      out += u"=";
      out += params[i].value;
    }
  }
  return out;
}

// The list is walked from the back, so for a=1;a=2 the result is 2. Backslash escapes inside a
// quoted value are left as they are.
bool CSipParameter::GetHeaderParam(const WCHAR* name, CString& value) const {
  if (name == nullptr) return false;
  const std::u16string_view wanted(name);
  for (auto entry = params.rbegin(); entry != params.rend(); ++entry) {
    if (entry->name.str() != wanted) continue;
    CString text = entry->value;
    if (!text.IsEmpty() && text[0] == u'"') {
      // The closing quote is checked, not assumed.
      const int len = text.GetLength();
      // A lone quote gives an empty value, and "ab without its closing quote gives ab.
      text = (len >= 2 && text[len - 1] == u'"') ? text.Mid(1, len - 2) : text.Mid(1);
    }
    value = text;
    return true;
  }
  return false;
}

void CSipParameter::initParams() { params.clear(); }

// The separator is not copied; a null other leaves the list empty.
void CSipParameter::copyParams(const CSipParameter* other) {
  params.clear();
  if (other != nullptr) params = other->params;
}

CSipParamHeader::CSipParamHeader() : parameters(u';') {}

CSipParamHeader::CSipParamHeader(SIP_HEADER_NAME id_value, const CString& text, WCHAR separator_unit,
                                 const WCHAR* name_text)
    : parameters(separator_unit) {
  // parameters is already built with its separator here, which Decode needs to find the cut.
  SetName(id_value, name_text);
  Decode(std::move(text));
}

CSipParamHeader::~CSipParamHeader() = default;

// Needed before decoding again, because SetParams appends to the parameters already held. The
// separator survives.
void CSipParamHeader::Initialize() {
  parsed = false;
  value.Empty();
  parameters.initParams();
}

bool CSipParamHeader::Decode(const CString& text) {
  const int at = text.Find(parameters.separator[0]);
  // Covers both no separator (-1) and a leading one (0). In text/plain; charset=utf-8 the cut is
  // at 10, giving the value text/plain and one parameter.
  if (at <= 0) {
    value = text;
  } else {
    value = text.Left(at);
    // SetParams trims its argument in place, so it gets a local copy and the caller's text stays
    // untouched.
    CString rest = text.Mid(at + 1);
    parameters.SetParams(rest);
  }
  value = TrimLws(value);
  parsed = true;
  return true;
}

// Blanks around separators are not restored: text/plain; charset=utf-8 is written as
// text/plain;charset=utf-8. Without parameters no separator is added.
const CString CSipParamHeader::Encode() {
  if (parameters.GetCountParam() == 0) return value;
  CString out = value;
  out += parameters.separator;
  out += parameters.GetHeaderParamStr();
  return out;
}
