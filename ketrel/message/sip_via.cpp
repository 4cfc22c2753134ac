// Via header values.
#include "ketrel/message/sip_via.h"

#include <utility>

#include "ketrel/message/message_text.h"

using ketrel_message::ParseWireNumber;
using ketrel_message::TrimLws;

using ketrel::IsLwsUnit;

// Splits one Via value into protocol, sent-by address and parameters, and writes it back. Decode
// finds the end of the transport by counting slashes, then hands the text before it to
// parseProtocol, the text up to the first ";" to parseHostPort and the remainder to parameters.
// Every constructor runs Initialize first, which supplies the default port. Members are written
// step by step, so after a failed Decode some may already be new, and parsed is false.
SipVia::SipVia() : CSipHeader(SIP_HDR_VIA), parameters(u';') { Initialize(); }

SipVia::SipVia(const CString& text) : CSipHeader(SIP_HDR_VIA), parameters(u';') {
  Initialize();
  Decode(std::move(text));
}

// A null source gives the same state as the default constructor.
SipVia::SipVia(SipVia* other) : CSipHeader(SIP_HDR_VIA), parameters(u';') {
  Initialize();
  if (other == nullptr) return;
  parsed = other->parsed;
  protocolName = other->protocolName;
  protocolVersion = other->protocolVersion;
  transport = other->transport;
  host = other->host;
  port = other->port;
  parameters.copyParams(&other->parameters);
}

SipVia::~SipVia() = default;

void SipVia::Initialize() {
  parsed = false;
  protocolName.Empty();
  protocolVersion.Empty();
  transport.Empty();
  host.Empty();
  parameters.initParams();
  // parseHostPort replaces this only when the text names a port, so "SIP/2.0/UDP host" encodes
  // with ":5060".
  port = u"5060";
}

bool SipVia::Decode(const CString& text) {
  CString trimmed;
  const CString& value = ketrel_message::TrimmedLws(text, &trimmed);
  const int n = value.GetLength();
  // The sent protocol ends at the first white space that follows its second "/"
  // and a non-blank transport.
  int slashes = 0;
  int i = 0;
  for (; i < n; ++i) {
    if (value[i] == u'/') ++slashes;
    if (slashes == 2) break;
  }
  if (slashes < 2) {
    parsed = false;
    return false;
  }
  // Blanks after the second "/" are skipped before looking for the end of the transport; otherwise
  // the cut would fall in front of it. In "SIP / 2.0 / UDP host:5061" that slash is at 10, the
  // transport starts at 12 and i stops at 15.
  ++i;
  while (i < n && IsLwsUnit(value[i])) ++i;
  while (i < n && !IsLwsUnit(value[i]) && value[i] != u'/') ++i;
  const std::u16string_view all(value.str());
  // Reaching the end means that no sent-by follows the transport, and stopping at "/" means a
  // third slash.
  if (i >= n || value[i] == u'/' || !parseProtocol(all.substr(0, static_cast<size_t>(i)))) {
    parsed = false;
    return false;
  }
  const std::u16string_view rest = all.substr(static_cast<size_t>(i));
  // A sent-by port that is written is a number a socket can take.
  const size_t semicolon = rest.find(u';');
  if (!parseHostPort(rest.substr(0, semicolon))) {
    parsed = false;
    return false;
  }
  // Without a ";" the parameters are left as they were, not cleared.
  if (semicolon != std::u16string_view::npos) {
    CString params(rest.substr(semicolon + 1));
    parameters.SetParams(params);
  }
  parsed = true;
  return true;
}

bool SipVia::parseProtocol(std::u16string_view text) {
  // name "/" version "/" transport, each trimmed.
  const std::u16string_view all = ketrel_message::TrimView(text);
  const size_t first = all.find(u'/');
  if (first == std::u16string_view::npos) return false;
  const size_t second = all.find(u'/', first + 1);
  if (second == std::u16string_view::npos || all.find(u'/', second + 1) != std::u16string_view::npos) {
    return false;
  }
  // Stored only after both slash checks, so a false result leaves all three members unchanged.
  protocolName = CString(ketrel_message::TrimView(all.substr(0, first)));
  protocolVersion = CString(ketrel_message::TrimView(all.substr(first + 1, second - first - 1)));
  transport = CString(ketrel_message::TrimView(all.substr(second + 1)));
  return true;
}

bool SipVia::parseHostPort(std::u16string_view text) {
  // The port is read into a local so that a missing one does not erase the current value.
  CString new_port;
  if (!ketrel_message::ParseHostPort(text, &host, &new_port)) return false;
  if (!new_port.IsEmpty()) port = new_port;
  return true;
}

const CString SipVia::Encode() {
  CString out;
  out.Format(u"%s/%s/%s ", protocolName.GetString(), protocolVersion.GetString(),
             transport.GetString());
  // IPv6 hosts get their brackets back here, which keeps their colons apart from the one before
  // the port.
  out += ketrel_message::UriHostText(host);
  if (!port.IsEmpty()) {
    out += u":";
    out += port;
  }
  if (parameters.GetCountParam() > 0) {
    out += u";";
    out += parameters.GetHeaderParamStr();
  }
  return out;
}
