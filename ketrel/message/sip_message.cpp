// SIP messages: parsing, encoding, method and reason tables, request and
// response builders.
#include "ketrel/message/sip_message.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include "ketrel/message/header_block.h"
#include "ketrel/message/message_text.h"
#include "ketrel/message/sip_header_set.h"
#include "ketrel/message/sip_list_headers.h"
#include "ketrel/message/sip_parameter.h"
#include "ketrel/message/sip_single_headers.h"
#include "ketrel/message/sip_start_line.h"
#include "ketrel/message/sip_url.h"
#include "ketrel/message/sip_via.h"
#include "ketrel/support/util.h"
#include "ketrel/support/wire_text.h"

using ketrel_message::EqualsNoCase;
using ketrel_message::HeaderLines;
using ketrel_message::ReadStartLine;
using ketrel_message::ParseWireNumber;
using ketrel_message::TrimLws;
using ketrel_message::TrimView;

// Parses SIP messages from bytes, encodes them again, and builds requests and responses on top.
// ParseBytes reads the start line, feeds the header lines one at a time to a CSipHeaderSet and
// then takes the body; EncodeBytes runs the other way and writes Content-Length anew. The body is
// held as text and as bytes, and bodyEncoded tells whether the bytes may be sent as they are or
// must be made from the text. The response builder turns the request object itself into the
// response, encodes it and works out where to send it.
const SIP_METHOD_ROW SIP_METHOD_TABLE[] = {
    {SIP_METHOD_UNKNOWN, u"UNKNOWN", 0, 0},     {SIP_METHOD_INVITE, u"INVITE", 1, 0},
    {SIP_METHOD_ACK, u"ACK", 1, 0},             {SIP_METHOD_OPTIONS, u"OPTIONS", 1, 0},
    {SIP_METHOD_BYE, u"BYE", 1, 1},             {SIP_METHOD_CANCEL, u"CANCEL", 1, 1},
    {SIP_METHOD_REGISTER, u"REGISTER", 1, 0},   {SIP_METHOD_SUBSCRIBE, u"SUBSCRIBE", 1, 0},
    {SIP_METHOD_NOTIFY, u"NOTIFY", 1, 0},       {SIP_METHOD_INFO, u"INFO", 1, 0},
    {SIP_METHOD_PRACK, u"PRACK", 0, 0},         {SIP_METHOD_REFER, u"REFER", 1, 0},
    {SIP_METHOD_MESSAGE, u"MESSAGE", 1, 0},     {SIP_METHOD_UPDATE, u"UPDATE", 0, 0},
    {SIP_METHOD_PUBLISH, u"PUBLISH", 1, 0},
};
// GetMethodName and the two flag checks use the enum value as row index, so a new method's row
// must stand at the position of its value, and this count must rise with the table.
const int SIP_METHOD_TABLE_COUNT = 15;
static_assert(sizeof(SIP_METHOD_TABLE) / sizeof(SIP_METHOD_TABLE[0]) == 15);

// Names the twelve methods whose supported flag is 1 in SIP_METHOD_TABLE; PRACK and UPDATE have 0
// and are left out. Keep the two in agreement.
const WCHAR* const SIP_DEFAULT_ALLOW_TEXT =
    u"INVITE, ACK, BYE, OPTIONS, CANCEL, REGISTER, MESSAGE, SUBSCRIBE, NOTIFY, INFO, PUBLISH, "
    u"REFER";

// The codes must stay in rising order, since GetReasonPhrase searches by halves, and row 0 must
// stay first as the answer for codes not listed.
const SIP_STATUS_REASON_ROW SIP_STATUS_REASON_TABLE[] = {
    {0, u"UNKNOWN"},
    {100, u"Trying"},
    {180, u"Ringing"},
    {181, u"Call Is Being Forwarded"},
    {182, u"Queued"},
    {183, u"Session Progress"},
    {200, u"OK"},
    {202, u"Accepted"},
    {300, u"Multiple Choices"},
    {301, u"Moved Permanently"},
    {302, u"Moved Temporarily"},
    {305, u"Use Proxy"},
    {380, u"Alternative Service"},
    {400, u"Bad Request"},
    {401, u"Unauthorized"},
    {402, u"Payment Required"},
    {403, u"Forbidden"},
    {404, u"Not Found"},
    {405, u"Method Not Allowed"},
    {406, u"Not Acceptable"},
    {407, u"Proxy Authentication Required"},
    {408, u"Request Timeout"},
    {410, u"Gone"},
    {412, u"Conditional Request Failed"},
    {413, u"Request Entity Too Large"},
    {414, u"Request-URI Too Large"},
    {415, u"Unsupported Media Type"},
    {416, u"Unsupported URI Scheme"},
    {420, u"Bad Extension"},
    {421, u"Extension Required"},
    {422, u"Session Interval Too Small"},
    {423, u"Interval Too Brief"},
    {480, u"Temporarily not available"},
    {481, u"Call Leg/Transaction Does Not Exist"},
    {482, u"Loop Detected"},
    {483, u"Too Many Hops"},
    {484, u"Address Incomplete"},
    {485, u"Ambiguous"},
    {486, u"Busy Here"},
    {487, u"Request Terminated"},
    {488, u"Not Acceptable Here"},
    {489, u"Bad Event"},
    {491, u"Request Pending"},
    {493, u"Undecipherable"},
    {500, u"Internal Server Error"},
    {501, u"Not Implemented"},
    {502, u"Bad Gateway"},
    {503, u"Service Unavailable"},
    {504, u"Server Time-out"},
    {505, u"SIP Version not supported"},
    {513, u"Message Too Large"},
    {600, u"Busy Everywhere"},
    {603, u"Decline"},
    {604, u"Does not exist anywhere"},
    {606, u"Not Acceptable"},
};
const int SIP_STATUS_REASON_TABLE_COUNT = 55;
static_assert(sizeof(SIP_STATUS_REASON_TABLE) / sizeof(SIP_STATUS_REASON_TABLE[0]) == 55);

CSipMessage::CSipMessage() = default;

CSipMessage::CSipMessage(const CString& text) { Parse(text); }

CSipMessage::~CSipMessage() {
  delete requestLine;
  delete statusLine;
  delete headers;
}

// isRequest, method and errorText keep their values. The pointers are set to null after the
// deletes because the setters and the destructor delete them again.
void CSipMessage::Reset() {
  parsed = false;
  delete requestLine;
  requestLine = nullptr;
  delete statusLine;
  statusLine = nullptr;
  delete headers;
  headers = nullptr;
  headerText.Empty();
  body.Empty();
  bodyBytes.clear();
  bodyEncoded = false;
}

bool CSipMessage::SetRequestLine(const CString& line) {
  delete requestLine;
  requestLine = new SipRequestLine(line);
  if (!requestLine->parsed) return false;
  isRequest = true;
  return true;
}

// An existing request line is kept, so a request turned into a response still holds it; isRequest
// decides which of the two EncodeBytes writes.
bool CSipMessage::SetStatusLine(const CString& line) {
  delete statusLine;
  statusLine = new SipStatusLine(line);
  isRequest = false;
  return statusLine->IsValid();
}

bool CSipMessage::SetHeaders(const CString& text) {
  if (text.IsEmpty()) return true;
  delete headers;
  headers = new CSipHeaderSet(text);
  parsed = headers->parsed;
  if (!parsed) {
    errorText = headers->errorLine;
    return false;
  }
  return true;
}

void CSipMessage::SetBody(const CString& text) {
  body = text;
  bodyEncoded = false;
}

void CSipMessage::ClearBody() {
  body.Empty();
  bodyBytes.clear();
  bodyEncoded = false;
  if (headers == nullptr) return;
  if (headers->contentType != nullptr) {
    headers->RemoveHeader(u"content-type");
    headers->SetContentType(CString());
  }
  if (headers->contentLength != 0) {
    headers->contentLength = 0;
    headers->SetHeaderValue(u"content-length", u"0");
  }
}

bool CSipMessage::Parse(const CString& text) {
  // Goes through bytes so that Content-Length, which counts bytes, is compared with the right size
  // when the text has characters outside ASCII.
  const std::string bytes = ketrel::TextToWire(text);
  return ParseBytes(bytes.data(), bytes.size());
}

bool CSipMessage::ParseBytes(const char* bytes, size_t length) {
  bodyEncoded = false;
  parsed = false;
  bodyBytes.clear();
  if (bytes == nullptr) length = 0;
  const char* position = bytes;
  const char* const end = bytes + length;
  const std::string_view start_bytes = ReadStartLine(position, end);
  const CString start_line = ketrel::WireToText(start_bytes);
  // A start line holds no control byte but the tab (RFC 3261 25.1).
  for (const char byte : start_bytes) {
    // Without the cast, a byte of 0x80 or more would be negative where char is signed and would be
    // taken for a control byte below 0x20.
    const unsigned char c = static_cast<unsigned char>(byte);
    if ((c < 0x20 && c != '\t') || c == 0x7F) {
      errorText = start_line;
      return false;
    }
  }
  // A status line starts with the version and a request line with its method, so these seven
  // characters decide which parser runs.
  if (start_line.GetLength() >= 7 && EqualsNoCase(start_line.Left(7), u"SIP/2.0")) {
    if (!SetStatusLine(start_line)) {
      errorText = start_line;
      return false;
    }
  } else if (!SetRequestLine(start_line)) {
    errorText = start_line;
    return false;
  } else {
    method = GetMethodType(requestLine->method);
  }
  // Reached only after the start line is accepted. A refused one leaves headers, headerText and
  // body from an earlier parse in place, so callers must go by the result.
  headerText.Empty();
  body.Empty();
  delete headers;
  headers = nullptr;

  // About as many units as the head has bytes (a bare LF becomes CRLF): one
  // allocation in the usual case, sized by the head and never by the body.
  std::u16string header_text;
  header_text.reserve(ketrel_message::HeadLength(position, end));
  // Each line is turned into text once and read by the header set's one rule.
  auto decode = [&](std::string_view line) {
    const size_t line_start = header_text.size();
    ketrel::AppendWireText(line.data(), line.size(), header_text);
    // Created with the first line, so a null headers after the loop means that no header line
    // came.
    if (headers == nullptr) headers = new CSipHeaderSet(CString());
    const bool ok =
        headers->DecodeTextLine(std::u16string_view(header_text).substr(line_start));
    if (!ok) errorText = headers->errorLine;
    header_text += u"\r\n";
    return ok;
  };
  HeaderLines lines(position, end);
  std::string_view line;
  bool failed = false;
  while (!failed && lines.Next(&line)) failed = !decode(line);
  // Unless the head was ended, no bytes count as body, and a Content-Length above 0 is then
  // refused below.
  const bool ended = !failed && lines.ended();
  position = lines.rest();
  // Stored before the failure check, so after a refused line it holds the head up to and including
  // that line.
  headerText = CString(std::u16string_view(header_text));
  if (failed) return false;
  if (headers == nullptr) {
    // A start line alone, or lines without a header, is no message.
    errorText = start_line;
    return false;
  }
  parsed = true;

  // The body is bytes; Content-Length counts them. A datagram may carry bytes
  // beyond the message (dropped); a body shorter than announced is refused.
  size_t body_length = ended ? static_cast<size_t>(end - position) : 0;
  if (headers->HasHeader(u"content-length")) {
    const size_t announced = static_cast<size_t>(headers->contentLength);
    if (announced > body_length) {
      parsed = false;
      errorText.Format(u"Content-Length: %d", headers->contentLength);
      return false;
    }
    // With 10 bytes after the head, an announced 4 keeps the first 4 and 12 is refused; without
    // the header all 10 are the body.
    body_length = announced;
  }
  if (body_length > 0) {
    bodyBytes.assign(position, body_length);
    body = ketrel::WireToText(bodyBytes);
  }
  // The bytes are the body's, except that a body typed SDP whose last line has
  // no line end gets a CRLF; a body only guessed to be SDP stays as it is.
  bodyEncoded = body.IsEmpty() || bodyBytes.back() == '\n' || bodyBytes.back() == '\r' ||
                headers->contentType == nullptr || GetBodyKind() != 1;

  if (isRequest) {
    method = GetMethodType(requestLine->method);
  } else {
    method = headers->cseq == nullptr ? SIP_METHOD_UNKNOWN : GetMethodType(headers->cseq->method);
  }
  return true;
}

// Returns 1 for SDP, 2 for XML, 3 for other text and 0 for the rest. XML is tested before text, so
// "text/xml" gives 2.
int CSipMessage::GetBodyKind() {
  const SipContentType* type = headers == nullptr ? nullptr : headers->contentType;
  if (type == nullptr) return body.Find(u"v=") >= 0 ? 1 : 0;
  if (EqualsNoCase(type->subtype, u"sdp")) return 1;
  const int length = type->subtype.GetLength();
  if (length >= 3 && EqualsNoCase(type->subtype.Mid(length - 3), u"xml")) return 2;
  if (EqualsNoCase(type->type, u"text") || EqualsNoCase(type->subtype, u"sipfrag")) return 3;
  return 0;
}

bool CSipMessage::EncodeBody() {
  // Bytes already marked as encoded go out unchanged; otherwise they are made from the text, after
  // an SDP body has got its closing line end.
  if (!bodyEncoded) {
    if (!body.IsEmpty() && GetBodyKind() == 1) {
      const int length = body.GetLength();
      if (body[length - 1] == u'\r') {
        body += u"\n";
      } else if (length < 2 || body[length - 2] != u'\r' || body[length - 1] != u'\n') {
        body += u"\r\n";
      }
    }
    bodyBytes = ketrel::TextToWire(body);
    bodyEncoded = true;
  }
  // The zero-terminated copy holds the bytes up to a first NUL.
  const int copied = static_cast<int>(std::min<size_t>(std::strlen(bodyBytes.c_str()), 0x7FFFFFF0));
  if (copied == 0) {
    bodyUtf8.Empty();
  } else {
    char* buffer = bodyUtf8.GetBufferSetLength(copied);
    std::memcpy(buffer, bodyBytes.data(), static_cast<size_t>(copied));
    bodyUtf8.SetLength(copied);
  }
  return true;
}

// A null pointer gives an empty body whatever the length. The bytes are marked as encoded, so
// EncodeBody adds no line end to them.
void CSipMessage::SetBodyBytes(const char* bytes, size_t length) {
  bodyBytes.assign(bytes == nullptr ? "" : bytes, bytes == nullptr ? 0 : length);
  body = ketrel::WireToText(bodyBytes);
  bodyEncoded = true;
}

CString CSipMessage::Encode() { return ketrel::WireToText(EncodeBytes()); }

namespace {

// Whether one unfolded, trimmed header line is a Content-Length; its value in
// `value`.
bool IsContentLengthLine(std::string_view line, std::string_view* value) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view name = ketrel_message::TrimLwsBytes(line.substr(0, colon));
  WCHAR units[16];
  // units holds 16 characters and "Content-Length" has 14, so a longer name can be turned away
  // before the copy.
  if (name.empty() || name.size() > 16) return false;
  for (size_t i = 0; i < name.size(); ++i) units[i] = static_cast<unsigned char>(name[i]);
  if (FullFormOfSipHeader(IdentifySipHeaderName(units, static_cast<int>(name.size()))) !=
      SIP_HDR_CONTENT_LENGTH) {
    return false;
  }
  *value = line.substr(colon + 1);
  return true;
}

}  // namespace

// Reads the announced length without building a message: skips the start line, then lets the first
// Content-Length line decide. value is written only for kAnnounced.
CSipMessage::BodyLength CSipMessage::ReadContentLength(const char* block, size_t length,
                                                       long long max, long long* value) {
  if (block == nullptr) return BodyLength::kAbsent;
  const char* position = block;
  const char* const end = block + length;
  ReadStartLine(position, end);
  HeaderLines lines(position, end);
  std::string_view line;
  while (lines.Next(&line)) {
    std::string_view digits;
    if (!IsContentLengthLine(line, &digits)) continue;
    long long number = 0;
    // Text that is no number, or a number outside 0 to max, is kInvalid, so a caller can tell a
    // bad header from a missing one.
    if (!ParseWireNumber(ketrel::WireToText(digits), 0, max, &number)) return BodyLength::kInvalid;
    *value = number;
    return BodyLength::kAnnounced;
  }
  return BodyLength::kAbsent;
}

void CSipMessage::AppendBody(CString& text, const CString& body) {
  // Counts the bytes the body takes on the wire, not its text units. The blank line ends the head,
  // so the other header lines must be in text already.
  text.AppendFormat(u"Content-Length: %d\r\n\r\n",
                    static_cast<int>(std::min<size_t>(ketrel::WireLength(body), INT_MAX)));
  text += body;
}

std::string CSipMessage::EncodeBytes() {
  // Must come first: it may add a line end to the body, and the length written below is taken from
  // the finished bytes.
  EncodeBody();
  std::string out;
  // Without headers neither start line nor Content-Length is written, and the result is the body
  // alone.
  if (headers != nullptr) {
    const std::string digits = std::to_string(bodyBytes.size());
    headers->SetHeaderValue(u"content-length", ketrel::WireToText(digits));
    CString start;
    if (isRequest && requestLine != nullptr) {
      start = requestLine->Encode();
    } else if (!isRequest && statusLine != nullptr) {
      start = statusLine->Encode();
    }
    out.reserve(static_cast<size_t>(start.GetLength()) + 64 * 16 + bodyBytes.size());
    ketrel::AppendWireBytes(start.str().data(), start.str().size(), out);
    headers->EncodeTo(out);
    out += "\r\n";
  }
  out += bodyBytes;
  return out;
}

SIP_METHOD_TYPE CSipMessage::GetMethodType(const WCHAR* name) {
  if (name == nullptr) return SIP_METHOD_UNKNOWN;
  const CString text(name);
  for (int i = 1; i < SIP_METHOD_TABLE_COUNT; ++i) {
    if (EqualsNoCase(text, SIP_METHOD_TABLE[i].name)) return SIP_METHOD_TABLE[i].type;
  }
  return SIP_METHOD_UNKNOWN;
}

const WCHAR* CSipMessage::GetMethodName(SIP_METHOD_TYPE type) {
  const int index = static_cast<int>(type);
  if (index < 0 || index >= SIP_METHOD_TABLE_COUNT) return u"";
  return SIP_METHOD_TABLE[index].name;
}

void CSipMessage::GetViaAddress(CString& host, int& port) {
  CString port_text;
  if (isRequest && headers != nullptr) {
    host = headers->GetViaHost();
    port_text = headers->GetViaPort();
  } else if (isRequest) {
    host.Empty();
  }
  long long number = 0;
  // A port that is missing, not a number or outside 1 to 65535, such as 70000, becomes 5060, the
  // default SIP port.
  port = ParseWireNumber(port_text, 1, 65535, &number) ? static_cast<int>(number) : 5060;
}

void CSipMessage::GetDestination(CString& host, int& port) {
  if (isRequest) {
    host = requestLine == nullptr ? CString() : requestLine->GetHost();
    const CString port_text = requestLine == nullptr ? CString() : requestLine->GetPort();
    long long number = 0;
    port = ParseWireNumber(port_text, 1, 65535, &number) ? static_cast<int>(number) : 5060;
    return;
  }
  host.Empty();
  port = 5060;
  if (headers == nullptr) return;
  SipVia* via = headers->via;
  // Stands in when the header set has no Via object, and lives until the method returns, so via
  // can point to it.
  SipVia temporary(headers->GetViaText());
  if (via == nullptr) via = &temporary;
  if (!via->isParsed()) return;
  long long number = 0;
  host = via->GetHost();
  if (ParseWireNumber(via->GetPort(), 1, 65535, &number)) port = static_cast<int>(number);
  CString value;
  // maddr wins over received, and received over the host in the Via itself; rport replaces the
  // port on its own. Host "h", port 5070, received "r" and rport 6000 give "r" and 6000.
  if (via->parameters.GetHeaderParam(u"maddr", value) && !value.IsEmpty()) {
    host = value;
  } else if (via->parameters.GetHeaderParam(u"received", value) && !value.IsEmpty()) {
    host = value;
  }
  if (via->parameters.GetHeaderParam(u"rport", value) &&
      ParseWireNumber(value, 1, 65535, &number)) {
    port = static_cast<int>(number);
  }
}

// ---- CSipRequestBuilder

CSipRequestBuilder::CSipRequestBuilder(CSipMessage* message) : message_(message) {}

CSipRequestBuilder::~CSipRequestBuilder() = default;

bool CSipRequestBuilder::IsSupportedMethod(SIP_METHOD_TYPE type) {
  const int index = static_cast<int>(type);
  return index >= 0 && index < SIP_METHOD_TABLE_COUNT && SIP_METHOD_TABLE[index].supported != 0;
}

bool CSipRequestBuilder::IsBodylessMethod(SIP_METHOD_TYPE type) {
  const int index = static_cast<int>(type);
  return index >= 0 && index < SIP_METHOD_TABLE_COUNT && SIP_METHOD_TABLE[index].noBody != 0;
}

bool CSipRequestBuilder::SetMethod(SIP_METHOD_TYPE type) {
  if (message_ == nullptr || message_->requestLine == nullptr || !IsSupportedMethod(type)) {
    return false;
  }
  // Both are needed: EncodeBytes writes the request line's text, while Finalize decides by the
  // enum value.
  message_->requestLine->method = CSipMessage::GetMethodName(type);
  message_->method = type;
  return true;
}

bool CSipRequestBuilder::Finalize() {
  if (message_ == nullptr || message_->method == SIP_METHOD_UNKNOWN) return false;
  if (IsBodylessMethod(message_->method)) message_->ClearBody();
  if (message_->headers != nullptr && !message_->headers->HasHeader(u"max-forwards")) {
    message_->headers->SetMaxForwards(u"70");
    message_->headers->AddHeaderValue(u"max-forwards", u"70");
  }
  return true;
}

// ---- CSipResponseBuilder

CSipResponseBuilder::CSipResponseBuilder(CSipMessage* request) : message_(request) {}

CSipResponseBuilder::~CSipResponseBuilder() = default;

// Works on the request object in place: the headers not removed below, such as Via and CSeq, carry
// over into the response, and message->method still holds the request's method.
void CSipResponseBuilder::MakeResponse(int code, const WCHAR* reason, CSipMessage* message) {
  if (message == nullptr) return;
  // The reason is written on the status line: no line breaks may enter it.
  CString reason_text(reason == nullptr ? u"" : reason);
  reason_text.Replace(u'\r', u' ');
  reason_text.Replace(u'\n', u' ');
  CString line;
  line.Format(u"SIP/2.0 %d %s", code, reason_text.GetString());
  message->SetStatusLine(line);
  CSipHeaderSet* headers = message->headers;
  if (headers == nullptr) return;
  headers->RemoveHeader(u"max-forwards");
  headers->RemoveHeader(u"sip-if-match");
  // Credentials of the request never go back to the network in its response.
  headers->RemoveHeader(u"authorization");
  headers->RemoveHeader(u"proxy-authorization");
  // 405 tells the sender which methods are allowed. Otherwise Allow stays only on a 2xx to INVITE
  // or OPTIONS: 200 to OPTIONS keeps it, 200 to BYE and 486 to INVITE lose it.
  const bool keeps_allow =
      code == 405 || (code >= 200 && code < 300 &&
                      (message->method == SIP_METHOD_INVITE || message->method == SIP_METHOD_OPTIONS));
  if (!keeps_allow) headers->RemoveHeader(u"allow");
  if (code >= 300) headers->RemoveHeader(u"expires");
  // Contact survives a 3xx, where it names the places to try instead: 302 loses Expires but keeps
  // Contact.
  if (code >= 400) headers->RemoveHeader(u"contact");
}

void CSipResponseBuilder::SetStatus(int code, const WCHAR* reason) {
  MakeResponse(code, reason, message_);
  statusCode_ = code;
}

int CSipResponseBuilder::Build(int code, const WCHAR* reason) {
  SetStatus(code, reason == nullptr ? GetReasonPhrase(code) : reason);
  if (message_ != nullptr) {
    text_ = message_->Encode();
    // Must follow SetStatus, which clears isRequest; before it, GetDestination would return the
    // request URI's host instead of the address from the Via.
    message_->GetDestination(host_, port_);
  }
  return code;
}

// CSipResponseBuilder::Send is defined with the connections (agent layer).

const WCHAR* CSipResponseBuilder::GetReasonPhrase(int code) {
  // Halves the range of rows each time. For 200 it probes row 27 (416), row 13 (400) and then row
  // 6, which matches.
  int low = 0;
  int high = SIP_STATUS_REASON_TABLE_COUNT - 1;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    if (SIP_STATUS_REASON_TABLE[middle].code == code) return SIP_STATUS_REASON_TABLE[middle].reason;
    if (SIP_STATUS_REASON_TABLE[middle].code > code) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  // A code not in the table, such as 499, gets "UNKNOWN" from row 0.
  return SIP_STATUS_REASON_TABLE[0].reason;
}
