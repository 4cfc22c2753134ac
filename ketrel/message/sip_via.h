// One Via header value: sent protocol, sent-by host and port, and parameters.
// A value object used by one thread at a time.
#pragma once

#include <string_view>

#include "ketrel/message/sip_parameter.h"

class SipVia : public CSipHeader {
 public:
  SipVia();
  explicit SipVia(const CString& text);
  explicit SipVia(SipVia* other);
  virtual ~SipVia();

  // Empties every member; the port becomes "5060".
  void Initialize() override;
  // Parses "SIP / 2.0 / UDP host:port;params" (linear white space allowed around
  // "/" and ":"). Fails without a sent-by, without three protocol pieces, or
  // with a written port that is not 1 to 65535 (no answer goes to a port the
  // peer did not name).
  bool Decode(const CString& text) override;
  // "%s/%s/%s " with the protocol, the host (IPv6 in brackets), ":" and port,
  // then ";" and the parameters (flag parameters without "=").
  const CString Encode() override;
  void Dump() override {}

  const CString GetProtocolName() const { return protocolName; }
  const CString GetProtocolVersion() const { return protocolVersion; }
  const CString GetTransport() const { return transport; }
  const CString GetHost() const { return host; }
  const CString GetPort() const { return port; }
  void SetProtocolName(const CString& text) { protocolName = text; }
  void SetProtocolVersion(const CString& text) { protocolVersion = text; }
  void SetTransport(const CString& text) { transport = text; }
  void SetHost(const CString& text) { host = text; }
  void SetPort(const CString& text) { port = text; }

  CSipParameter parameters;

 private:
  bool parseProtocol(std::u16string_view text);
  // False when the text has a port that is not 1 to 65535.
  bool parseHostPort(std::u16string_view text);

  CString protocolName;
  CString protocolVersion;
  CString transport;
  CString host;
  CString port;
};
