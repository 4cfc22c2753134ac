// List headers: Accept, Accept-Encoding, Accept-Language, Content-Encoding,
// Content-Type, Route and Record-Route.
#include "ketrel/message/sip_list_headers.h"

#include <string_view>
#include <utility>

#include "ketrel/message/message_text.h"
#include "ketrel/message/sip_name_addr.h"
#include "ketrel/support/token_list.h"

using ketrel_message::EqualsNoCase;
using ketrel_message::Split;
using ketrel_message::SplitOutside;
using ketrel_message::TokenAt;
using ketrel_message::TrimLws;

namespace {

// Turns comma-separated SIP header values, media types and route entries into token lists and back
// into text. A constructor given text runs Initialize, which creates or empties the lists, and
// then Decode, which appends to them; a further Decode on the same object therefore needs
// Initialize first. The lists of one object run in step: index i in each describes the same entry,
// and a filler takes the slot of a missing q or level. Encode reads entries 0 to count - 1.
// Constructors drop Decode's result, so parsed tells whether the text was accepted.
constexpr const WCHAR* kAbsent = u"~";

// Takes the member by reference so that a new list is stored in it. The member must start out
// null; a later call keeps the allocation and only empties it.
void Reset(CTokenList*& list) {
  if (list == nullptr) {
    list = new CTokenList(10);
  } else {
    list->RemoveAll();
  }
}

void Append(CTokenList* list, const CString& text) { list->Add(TrimLws(text)); }

CString JoinCodings(const CTokenList* list, int count) {
  CString out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += u",";
    out += TokenAt(list, i);
  }
  return out;
}

}  // namespace

// ---- Accept

SipAccept::SipAccept() { Initialize(); }

SipAccept::SipAccept(const CString& text) {
  Initialize();
  Decode(std::move(text));
}

SipAccept::SipAccept(SipAccept* other) {
  Initialize();
  if (other == nullptr) return;
  for (int i = 0; i < other->count; ++i) {
    types->Add(other->GetType(i));
    subTypes->Add(other->GetSubType(i));
    qValues->Add(other->GetQValue(i));
    levels->Add(other->GetLevel(i));
  }
  count = other->count;
  parsed = true;
}

// The object owns its lists, and the header deletes the copy operations, so no list is deleted
// twice.
SipAccept::~SipAccept() {
  delete types;
  delete subTypes;
  delete qValues;
  delete levels;
}

void SipAccept::Initialize() {
  parsed = false;
  id = SIP_HDR_ACCEPT;
  Reset(types);
  Reset(subTypes);
  Reset(qValues);
  Reset(levels);
  count = 0;
}

const CString SipAccept::GetType(int i) const { return TokenAt(types, i); }
const CString SipAccept::GetSubType(int i) const { return TokenAt(subTypes, i); }
const CString SipAccept::GetQValue(int i) const { return TokenAt(qValues, i); }
const CString SipAccept::GetLevel(int i) const { return TokenAt(levels, i); }
void SipAccept::SetType(const CString& text) { Append(types, text); }
void SipAccept::SetSubType(const CString& text) { Append(subTypes, text); }
void SipAccept::SetQValue(const CString& text) { Append(qValues, text); }
void SipAccept::SetLevel(const CString& text) { Append(levels, text); }

// Fills a list only when it is exactly one short, so it must run after each range. With two types
// and one q, the q list gets "~" at index 1; a list two short would stay short.
void SipAccept::fix() {
  if (qValues->m_nCount + 1 == types->m_nCount) qValues->Add(kAbsent);
  if (levels->m_nCount + 1 == types->m_nCount) levels->Add(kAbsent);
}

bool SipAccept::parseTypeSubType(const CString& text) {
  // Exactly one "/" is needed: "a/b/c" gives three pieces and fails before anything is stored, so
  // types and subTypes keep equal lengths.
  const std::vector<CString> pieces = Split(TrimLws(text), u"/");
  if (pieces.size() != 2) return false;
  SetType(pieces[0]);
  SetSubType(pieces[1]);
  return true;
}

bool SipAccept::parseParamType(const CString& text) {
  const std::vector<CString> pieces = Split(TrimLws(text), u"=");
  if (pieces.size() != 2) return false;
  const CString name = TrimLws(pieces[0]);
  // One q and one level per range keep the lists in step.
  if (EqualsNoCase(name, u"q")) {
    // Equal lengths mean this range has its q already. With two types and one q the value is
    // stored; a second q in that range finds 2 and 2 and fails.
    if (qValues->m_nCount >= types->m_nCount) return false;
    SetQValue(pieces[1]);
  } else if (EqualsNoCase(name, u"level")) {
    if (levels->m_nCount >= types->m_nCount) return false;
    SetLevel(pieces[1]);
  }
  // A parameter with another name is accepted but not stored, so Encode leaves it out.
  return true;
}

bool SipAccept::parseParam(const CString& text) {
  const std::vector<CString> pieces = Split(TrimLws(text), u";");
  if (pieces.size() > 3) return false;
  // The type goes in first because the q and level checks compare their lists with the length of
  // types.
  if (!parseTypeSubType(pieces[0])) return false;
  for (size_t i = 1; i < pieces.size(); ++i) {
    if (!parseParamType(pieces[i])) return false;
  }
  fix();
  return true;
}

bool SipAccept::Decode(const CString& text) {
  const std::vector<CString> ranges = Split(TrimLws(text), u",");
  count = static_cast<int>(ranges.size());
  for (const CString& range : ranges) {
    if (!parseParam(TrimLws(range))) {
      // Back to what was stored: if the second of three ranges has no "/", count goes from 3 to 1.
      // A range that fails at a parameter has its type stored already and is counted.
      count = types->m_nCount;
      parsed = false;
      return false;
    }
  }
  parsed = true;
  return true;
}

const CString SipAccept::Encode() {
  CString out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += u",";
    out += GetType(i) + u"/" + GetSubType(i);
    if (GetQValue(i) != kAbsent) out += u";q=" + GetQValue(i);
    if (GetLevel(i) != kAbsent) out += u";level=" + GetLevel(i);
  }
  return out;
}

// ---- Accept-Encoding and Content-Encoding

SipAcceptEncoding::SipAcceptEncoding(const CString& text) {
  Initialize();
  Decode(std::move(text));
}

SipAcceptEncoding::~SipAcceptEncoding() { delete codings; }

void SipAcceptEncoding::Initialize() {
  parsed = false;
  id = SIP_HDR_ACCEPT_ENCODING;
  Reset(codings);
  count = 0;
}

bool SipAcceptEncoding::Decode(const CString& text) {
  const std::vector<CString> pieces = Split(text, u",");
  count = static_cast<int>(pieces.size());
  // Only commas cut the text, so a parameter stays within its coding: "gzip;q=0.5, br" is stored
  // as "gzip;q=0.5" and "br".
  for (const CString& piece : pieces) Append(codings, piece);
  parsed = true;
  return true;
}

const CString SipAcceptEncoding::Encode() { return JoinCodings(codings, count); }

SipContentEncoding::SipContentEncoding(const CString& text) {
  Initialize();
  Decode(std::move(text));
}

SipContentEncoding::~SipContentEncoding() { delete codings; }

void SipContentEncoding::Initialize() {
  parsed = false;
  id = SIP_HDR_CONTENT_ENCODING;
  Reset(codings);
  count = 0;
}

bool SipContentEncoding::Decode(const CString& text) {
  const std::vector<CString> pieces = Split(text, u",");
  count = static_cast<int>(pieces.size());
  for (const CString& piece : pieces) Append(codings, piece);
  parsed = true;
  return true;
}

const CString SipContentEncoding::Encode() { return JoinCodings(codings, count); }

// ---- Accept-Language

SipAcceptLanguage::SipAcceptLanguage(const CString& text) {
  Initialize();
  Decode(std::move(text));
}

SipAcceptLanguage::~SipAcceptLanguage() {
  delete ranges;
  delete qValues;
}

void SipAcceptLanguage::Initialize() {
  parsed = false;
  id = SIP_HDR_ACCEPT_LANGUAGE;
  Reset(ranges);
  Reset(qValues);
  count = 0;
}

const CString SipAcceptLanguage::GetRange(int i) const { return TokenAt(ranges, i); }
const CString SipAcceptLanguage::GetQValue(int i) const { return TokenAt(qValues, i); }

bool SipAcceptLanguage::Decode(const CString& text) {
  const std::vector<CString> entries = Split(TrimLws(text), u",");
  count = static_cast<int>(entries.size());
  for (const CString& entry : entries) {
    const std::vector<CString> pieces = Split(TrimLws(entry), u";");
    Append(ranges, pieces[0]);
    if (pieces.size() >= 2) {
      const std::vector<CString> q = Split(TrimLws(pieces[1]), u"=");
      if (!EqualsNoCase(TrimLws(q[0]), u"q")) {
        count = ranges->m_nCount;
        // The refused entry's range is already stored, so it gets a filler and is counted.
        // "en;x=1,fr" ends with count 1 and "fr" unread.
        qValues->Add(kAbsent);
        parsed = false;
        return false;
      }
      Append(qValues, q.size() >= 2 ? q[1] : CString());
    }
    if (qValues->m_nCount + 1 == ranges->m_nCount) qValues->Add(kAbsent);
  }
  parsed = true;
  return true;
}

const CString SipAcceptLanguage::Encode() {
  CString out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += u",";
    out += GetRange(i);
    if (GetQValue(i) != kAbsent) out += u";q=" + GetQValue(i);
  }
  return out;
}

// ---- Content-Type

SipContentType::SipContentType(const CString& text) {
  Initialize();
  Decode(std::move(text));
}

SipContentType::~SipContentType() {
  delete paramNames;
  delete paramValues;
}

void SipContentType::Initialize() {
  parsed = false;
  id = SIP_HDR_CONTENT_TYPE;
  type.Empty();
  subtype.Empty();
  Reset(paramNames);
  Reset(paramValues);
  count = 0;
}

void SipContentType::AddParamName(const CString& text) { Append(paramNames, text); }
void SipContentType::AddParamValue(const CString& text) { Append(paramValues, text); }
const CString SipContentType::GetParamName(int i) const { return TokenAt(paramNames, i); }
const CString SipContentType::GetParamValue(int i) const { return TokenAt(paramValues, i); }

bool SipContentType::Decode(const CString& text) {
  // type "/" subtype *(";" name "=" value); ";" inside quotes or brackets cuts nothing.
  using View = std::u16string_view;
  View left(text.str());
  size_t cut = ketrel_message::FirstCutOutside(left, u';');
  const View media = left.substr(0, cut);
  const size_t slash = media.find(u'/');
  // Only the part before the first ";" is searched, so a "/" in a parameter value is allowed,
  // while "text" and "a/b/c" are refused.
  if (slash == View::npos || media.find(u'/', slash + 1) != View::npos) {
    parsed = false;
    return false;
  }
  SetType(CString(ketrel_message::TrimView(media.substr(0, slash))));
  SetSubType(CString(ketrel_message::TrimView(media.substr(slash + 1))));
  while (cut != View::npos) {
    // For "text/plain;charset=utf-8" the first cut is 10; what is left has no cut, so the piece
    // runs to the end, its "=" is at 7, and the loop stops after one pair.
    left = left.substr(cut + 1);
    cut = ketrel_message::FirstCutOutside(left, u';');
    const View piece = left.substr(0, cut);
    const size_t equals = piece.find(u'=');
    // A trailing ";" leaves an empty piece and is refused here. Pairs read before it stay stored
    // and counted.
    if (equals == View::npos) {
      parsed = false;
      return false;
    }
    AddParamName(CString(piece.substr(0, equals)));
    AddParamValue(CString(piece.substr(equals + 1)));
    ++count;
  }
  parsed = true;
  return true;
}

const CString SipContentType::Encode() {
  CString out = type + u"/" + subtype;
  for (int i = 0; i < count; ++i) out += u";" + GetParamName(i) + u"=" + GetParamValue(i);
  return out;
}

// ---- Route and Record-Route

SipRoute::SipRoute(const CString& text) {
  Initialize();
  Decode(std::move(text));
}

SipRoute::~SipRoute() { delete entries; }

// Leaves id alone, unlike the other Initialize methods here, as this one class serves both Route
// and Record-Route.
void SipRoute::Initialize() {
  parsed = false;
  Reset(entries);
  count = 0;
}

const CString SipRoute::GetEntry(int i) const { return TokenAt(entries, i); }

namespace {

// One Route or Record-Route entry as it is stored: a name-addr ('"name" <uri>',
// 'name <uri>' or '<uri>') with any parameters after the ">", as written. A
// bare URI missing one of its two brackets gets it. False for anything else.
bool RouteEntryOf(const CString& piece, CString* entry) {
  CString storage;
  const CString& text = ketrel_message::TrimmedLws(piece, &storage);
  if (text.IsEmpty()) return false;
  int open = -1;
  if (text[0] == u'"') {
    int position = 0;
    CString name;
    if (!ketrel_message::ReadQuoted(text, position, &name)) return false;
    // ReadQuoted has moved past the closing quote, so a "<" inside the name is not taken for the
    // start of the URI.
    open = position;
    while (open < text.GetLength() && ketrel::IsBlankUnit(text[open])) ++open;
    if (open >= text.GetLength() || text[open] != u'<') return false;
  } else {
    open = text.Find(u'<');
    if (open > 0 && !ketrel_message::IsTokenDisplayName(
                        std::u16string_view(text.str()).substr(0, static_cast<size_t>(open)))) {
      return false;
    }
  }
  // No "<" at all: "sip:p>" is stored as "<sip:p>", while "sip:p" with neither bracket is refused.
  if (open < 0) {
    // "uri>"
    if (text[text.GetLength() - 1] != u'>') return false;
    *entry = u"<" + text;
    return true;
  }
  const int close = text.Find(u'>', open + 1);
  // A missing ">" is added only when "<" comes first: "<sip:p" is completed, "Bob <sip:p" is
  // refused.
  if (close < 0) {
    // "<uri" alone
    if (open != 0) return false;
    *entry = text + u">";
    return true;
  }
  if (text.Mid(open + 1, close - open - 1).Find(u'<') >= 0) return false;
  const CString after = TrimLws(text.Mid(close + 1));
  // Only parameters may follow the ">": "<sip:p>;x=1" passes and "<sip:p> x" fails.
  if (!after.IsEmpty() && after[0] != u';') return false;
  *entry = text;
  return true;
}

}  // namespace

bool SipRoute::Decode(const CString& text) {
  for (const CString& piece : SplitOutside(text, u',')) {
    CString entry;
    if (!RouteEntryOf(piece, &entry)) {
      parsed = false;
      return false;
    }
    entries->Add(entry);
    // Counted one by one, so after a refused entry the ones before it remain stored and count
    // still matches the list.
    ++count;
  }
  parsed = true;
  return true;
}

const CString SipRoute::Encode() { return JoinCodings(entries, count); }
