// CSeq, Expires, Retry-After, Timestamp and Warning headers.
#include "ketrel/message/sip_single_headers.h"

#include <utility>

#include "ketrel/message/message_text.h"

using ketrel_message::LeadingNumber;
using ketrel_message::ParseWireNumber;
using ketrel_message::Split;
using ketrel_message::TrimLws;

namespace {

// Turns the text of simple SIP headers into string members and writes those members back as text.
// Every constructor runs Initialize and then Decode, so a new object already holds the outcome,
// and its parsed flag tells whether the text was accepted. Numbers stay in the form they arrived
// in; GetNumber and GetDeltaSeconds convert them on demand, under the two caps below. Decode does
// not clear members first, so an optional part that the text leaves out keeps the value it had
// before.
constexpr long long kMaxCSeq = 0x7FFFFFFFLL;   // RFC 3261: below 2^31
constexpr long long kMaxDelta = 0xFFFFFFFFLL;  // delta-seconds fit 32 bits


}  // namespace

// ---- CSeq

SipCSeq::SipCSeq(const CString& text) {
  Initialize();
  Decode(std::move(text));
}

SipCSeq::~SipCSeq() = default;

void SipCSeq::Initialize() {
  id = SIP_HDR_CSEQ;
  method.Empty();
  number.Empty();
  parsed = false;
}

// Cuts at the first run of blanks: "4711 INVITE" gives number_text "4711" and method_text
// "INVITE". Both are held in locals until all checks pass, so a refused text changes only parsed
// and leaves the earlier number and method in place.
bool SipCSeq::Decode(const CString& text) {
  CString trimmed;
  const CString& value = ketrel_message::TrimmedLws(text, &trimmed);
  int i = 0;
  const int n = value.GetLength();
  while (i < n && !ketrel::IsBlankUnit(value[i])) ++i;
  const CString number_text = value.Left(i);
  while (i < n && ketrel::IsBlankUnit(value[i])) ++i;
  const CString method_text = value.Mid(i);
  long long parsed_number = 0;
  bool ok = !method_text.IsEmpty() && ParseWireNumber(number_text, 0, kMaxCSeq, &parsed_number);
  for (int k = 0; ok && k < method_text.GetLength(); ++k) {
    // The method must be visible ASCII without blanks, so "1 INVITE x" fails here on the blank
    // inside "INVITE x".
    if (ketrel::IsBlankUnit(method_text[k]) || method_text[k] < 0x21 || method_text[k] > 0x7E) ok = false;
  }
  if (ok) {
    number = number_text;
    method = method_text;
  }
  parsed = ok;
  return ok;
}

const CString SipCSeq::Encode() { return number + u" " + method; }

// The cap equals the largest 32-bit int, so the narrowing cast cannot overflow.
int SipCSeq::GetNumber() const { return static_cast<int>(LeadingNumber(number, kMaxCSeq)); }

// ---- Expires

SipExpires::SipExpires(const CString& text) {
  Initialize();
  Decode(std::move(text));
}

SipExpires::~SipExpires() = default;

void SipExpires::Initialize() {
  deltaSeconds.Empty();
  date.Empty();
  // Decode sets this flag for a date and does not reset it for a number; going back to the delta
  // form takes this call.
  isDate = 0;
  parsed = false;
  if (first_) {
    id = SIP_HDR_EXPIRES;
    first_ = false;
  }
}

bool SipExpires::Decode(const CString& text) {
  const CString value = TrimLws(text);
  // The count of blank-separated pieces picks the form: "3600" is one piece and becomes delta
  // seconds, while "Thu, 01 Dec 1994 16:00:00 GMT" is six and is kept whole as a date.
  if (Split(value, u" ").size() == 1) {
    // A number beyond 2^32-1 is kept as written; GetDeltaSeconds caps it.
    deltaSeconds = value;
  } else {
    isDate = 1;
    date = value;
  }
  parsed = true;
  return true;
}

const CString SipExpires::Encode() { return isDate ? date : deltaSeconds; }

unsigned int SipExpires::GetDeltaSeconds() const {
  return static_cast<unsigned int>(LeadingNumber(deltaSeconds, kMaxDelta));
}

// ---- Retry-After

SipRetryAfter::SipRetryAfter(const CString& text) {
  Initialize();
  Decode(std::move(text));
}

SipRetryAfter::~SipRetryAfter() = default;

void SipRetryAfter::Initialize() {
  deltaSeconds.Empty();
  comment.Empty();
  duration.Empty();
  parsed = false;
}

// Walks the text once with i. For "120 (busy) ;duration=60" the number ends at index 3, the
// comment is "busy" and the duration is "60". Parts that cannot be read are dropped, not reported.
bool SipRetryAfter::Decode(const CString& text) {
  const CString value = TrimLws(text);
  const int n = value.GetLength();
  int i = 0;
  while (i < n && value[i] != u' ' && value[i] != u'(') ++i;
  deltaSeconds = value.Left(i);
  parsed = true;
  if (i >= n) return true;
  while (i < n && value[i] == u' ') ++i;
  if (i < n && value[i] == u'(') {
    const int close = value.Find(u')', i + 1);
    // An unclosed comment ends the parse with the number alone; nothing after the "(" is stored.
    if (close < 0) return true;
    comment = value.Mid(i + 1, close - i - 1);
    i = close + 1;
    while (i < n && value[i] == u' ') ++i;
  }
  if (i < n && value[i] == u';') {
    ++i;
    while (i < n && value[i] == u' ') ++i;
    // The name is matched in lower case only, and only directly after this first ";". Blanks
    // around "=" are skipped, and the value stops at a blank or the next ";".
    if (value.Mid(i, 8) == u"duration") {
      i += 8;
      while (i < n && value[i] == u' ') ++i;
      if (i < n && value[i] == u'=') ++i;
      while (i < n && value[i] == u' ') ++i;
      int end = i;
      while (end < n && value[end] != u' ' && value[end] != u';') ++end;
      duration = value.Mid(i, end - i);
    }
  }
  return true;
}

// Spacing is normalized, not preserved: "120 (busy) ;duration = 60" comes back as "120
// (busy);duration=60".
const CString SipRetryAfter::Encode() {
  CString out = deltaSeconds;
  if (!comment.IsEmpty()) out += u" (" + comment + u")";
  if (!duration.IsEmpty()) out += u";duration=" + duration;
  return out;
}

// ---- Timestamp

SipTimestamp::SipTimestamp(const CString& text) {
  Initialize();
  Decode(std::move(text));
}

SipTimestamp::~SipTimestamp() = default;

void SipTimestamp::Initialize() {
  timeStamp.Empty();
  delay.Empty();
  parsed = false;
}

bool SipTimestamp::Decode(const CString& text) {
  const std::vector<CString> pieces = Split(TrimLws(text), u" ");
  if (pieces.size() > 2) {
    parsed = false;
    return false;
  }
  // Indexing the first piece relies on Split giving at least one piece, even for an empty text.
  SetTimeStamp(pieces[0]);
  if (pieces.size() == 2) SetDelay(pieces[1]);
  parsed = true;
  return true;
}

// The blank is written even when delay is empty, so the stamp "54" alone encodes as "54 ".
const CString SipTimestamp::Encode() { return timeStamp + u" " + delay; }

// ---- Warning

SipWarning::SipWarning(const CString& text) {
  Initialize();
  Decode(std::move(text));
}

SipWarning::~SipWarning() = default;

void SipWarning::Initialize() {
  parsed = false;
  if (!warnCode.IsEmpty()) {
    warnCode.Empty();
    agentHost.Empty();
    agentPort.Empty();
    warnText.Empty();
  }
}

// For "399 example.com:5060 Too slow" the code is "399", the agent splits at ":" into host and
// port, and the remaining pieces form the text "Too slow". The code is stored before the agent is
// checked, so a refused agent still leaves the new code behind.
bool SipWarning::Decode(const CString& text) {
  const std::vector<CString> pieces = Split(TrimLws(text), u" ");
  SetWarnCode(pieces[0]);
  const CString agent = pieces.size() >= 2 ? pieces[1] : CString();
  const std::vector<CString> agent_pieces = Split(agent, u":");
  if (agent_pieces.size() > 2) {
    parsed = false;
    return false;
  }
  SetAgentHost(agent_pieces[0]);
  if (agent_pieces.size() == 2) SetAgentPort(agent_pieces[1]);
  CString rest;
  for (size_t i = 2; i < pieces.size(); ++i) {
    // Puts back the blanks that Split removed, between words only, so the text gets no leading
    // blank.
    if (i > 2) rest += u" ";
    rest += pieces[i];
  }
  SetWarnText(rest);
  parsed = true;
  return true;
}

const CString SipWarning::Encode() {
  CString out = warnCode + u" " + agentHost;
  if (!agentPort.IsEmpty()) out += u":" + agentPort;
  out += u" " + warnText;
  return out;
}
