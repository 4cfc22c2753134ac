// One SIP request or response: start line, header set and body, parsed from
// the wire bytes of a whole message and encoded back to bytes with a
// Content-Length that counts the body's bytes. Also the method table and the
// request and response builders.
// One thread at a time.
#pragma once

#include <cstddef>
#include <string>

#include "ketrel/support/str_ansi.h"
#include "platform/base/cstring.h"

class CSipConnection;
class CSipHeaderSet;
class SipRequestLine;
class SipStatusLine;

enum SIP_METHOD_TYPE : int {
  SIP_METHOD_UNKNOWN = 0,
  SIP_METHOD_INVITE = 1,
  SIP_METHOD_ACK = 2,
  SIP_METHOD_OPTIONS = 3,
  SIP_METHOD_BYE = 4,
  SIP_METHOD_CANCEL = 5,
  SIP_METHOD_REGISTER = 6,
  SIP_METHOD_SUBSCRIBE = 7,
  SIP_METHOD_NOTIFY = 8,
  SIP_METHOD_INFO = 9,
  SIP_METHOD_PRACK = 10,
  SIP_METHOD_REFER = 11,
  SIP_METHOD_MESSAGE = 12,
  SIP_METHOD_UPDATE = 13,
  SIP_METHOD_PUBLISH = 14,
};

struct SIP_METHOD_ROW {
  SIP_METHOD_TYPE type;
  const WCHAR* name;
  unsigned char supported;  // the library builds and accepts this method
  unsigned char noBody;     // a request of this method never carries a body
};

// 15 rows, indexed by SIP_METHOD_TYPE.
extern const SIP_METHOD_ROW SIP_METHOD_TABLE[];
extern const int SIP_METHOD_TABLE_COUNT;

// The Allow text of the supported methods, comma-separated.
extern const WCHAR* const SIP_DEFAULT_ALLOW_TEXT;

struct SIP_STATUS_REASON_ROW {
  int code;
  const WCHAR* reason;
};

// 55 rows sorted by code; row 0 is {0, "UNKNOWN"}.
extern const SIP_STATUS_REASON_ROW SIP_STATUS_REASON_TABLE[];
extern const int SIP_STATUS_REASON_TABLE_COUNT;

class CSipMessage {
 public:
  CSipMessage();
  explicit CSipMessage(const CString& text);
  virtual ~CSipMessage();
  CSipMessage(const CSipMessage&) = delete;
  CSipMessage& operator=(const CSipMessage&) = delete;

  // Parses the wire bytes of a whole message (any bytes, NULs included). The
  // head is read once, by the rules of ketrel/message/header_block.h (lines end
  // at LF with or without CR, folded lines are joined, the first empty line
  // ends the header block); each value is taken as the bytes it arrived as. The body is the bytes after the first empty line; Content-Length counts
  // bytes and frames it: bytes beyond it are dropped, while a body shorter than
  // it fails the parse (a bad or repeated Content-Length fails in the header
  // set). The body's bytes are kept as they arrived, except that a body whose
  // Content-Type is SDP and whose last line has no line end gains a CRLF.
  // Fails (parsed clear, errorText set) on a bad start line, a failing header,
  // a header line without a colon, a framing error, or a start line without
  // headers; the headers decoded before a failure stay in `headers`.
  bool ParseBytes(const char* bytes, size_t length);
  // Parses the text's wire bytes (see ketrel/support/wire_text.h).
  bool Parse(const CString& text);
  // The whole message as the bytes that go on the wire: start line, headers,
  // empty line, body. The one encoder of a message.
  std::string EncodeBytes();
  // The wire text of EncodeBytes() (see ketrel/support/wire_text.h): a send of
  // this text sends those bytes.
  CString Encode();
  // Makes bodyBytes (and bodyUtf8, up to a first NUL) from the body; an SDP
  // body gets a final CRLF (an LF after a final CR). Nothing when they already belong to the body.
  // Always true.
  bool EncodeBody();
  // 0 none or other, 1 SDP, 2 XML, 3 text.
  int GetBodyKind();
  void Reset();
  bool SetRequestLine(const CString& line);
  // False when the line's status code is not 100 to 699.
  bool SetStatusLine(const CString& line);
  bool SetHeaders(const CString& text);
  void SetBody(const CString& text);
  void ClearBody();

  // What a header block says of the body's length.
  enum class BodyLength { kAbsent, kAnnounced, kInvalid };
  // Reads the Content-Length of `length` bytes holding a start line and header
  // lines (NULs allowed) with ParseBytes's reader (header_block.h): the name is
  // Content-Length or "l" in any case, the value is decimal digits with LWS
  // around them. The first such header counts. kAnnounced with `value` written when it is a number from 0
  // to `max`; kInvalid when it is not; kAbsent without one.
  static BodyLength ReadContentLength(const char* block, size_t length, long long max,
                                      long long* value);

  // Appends "Content-Length: n", the empty line and `body` to a message text
  // being written, n counting the bytes the body goes on the wire as.
  static void AppendBody(CString& text, const CString& body);

  static SIP_METHOD_TYPE GetMethodType(const WCHAR* name);
  // The table name of a type; "" for a value outside the table.
  static const WCHAR* GetMethodName(SIP_METHOD_TYPE type);

  // Replaces the body by `length` bytes (a binary body is kept as it is).
  void SetBodyBytes(const char* bytes, size_t length);

  // Host and port of the top Via (requests only; host unchanged for a response).
  void GetViaAddress(CString& host, int& port);
  // Where the message goes: a request to its Request-URI; a response to the top
  // Via's maddr, else received, else sent-by host, at rport when it carries a
  // port, else the sent-by port (RFC 3261 18.2.2, RFC 3581). Port 5060 by default.
  void GetDestination(CString& host, int& port);

  SipRequestLine* requestLine = nullptr;
  SipStatusLine* statusLine = nullptr;
  CSipHeaderSet* headers = nullptr;
  bool isRequest = true;
  SIP_METHOD_TYPE method = SIP_METHOD_UNKNOWN;
  CString headerText;
  CString body;
  bool bodyEncoded = false;
  CStrAnsi bodyUtf8{512};
  std::string bodyBytes;  // the body's wire bytes while bodyEncoded is set
  bool parsed = false;
  CString errorText;
  void* bodyObject = nullptr;  // not owned; attached by the message core
};

class CSipRequestBuilder {
 public:
  explicit CSipRequestBuilder(CSipMessage* message);
  virtual ~CSipRequestBuilder();

  // False for an unsupported method or a message without request line.
  bool SetMethod(SIP_METHOD_TYPE type);
  // False without a method; clears the body of BYE and CANCEL; adds
  // Max-Forwards 70 when absent.
  bool Finalize();
  static bool IsSupportedMethod(SIP_METHOD_TYPE type);
  static bool IsBodylessMethod(SIP_METHOD_TYPE type);

 private:
  CSipMessage* message_;
};

class CSipResponseBuilder {
 public:
  explicit CSipResponseBuilder(CSipMessage* request);
  virtual ~CSipResponseBuilder();

  // Turns the request into a response in place: status line, and the request
  // headers a response must not carry removed (Max-Forwards, SIP-If-Match,
  // Authorization, Proxy-Authorization; Allow, Expires, Contact by code).
  static void MakeResponse(int code, const WCHAR* reason, CSipMessage* message);
  void SetStatus(int code, const WCHAR* reason);
  // SetStatus (a null reason is the table's), encode, and find the destination.
  int Build(int code, const WCHAR* reason);
  // Hands the built text to the connection's send operation, with no extra body
  // bytes, and returns its result; false without a connection.
  bool Send(CSipConnection* connection);
  int GetStatusCode() const { return statusCode_; }
  CString GetHost() const { return host_; }
  int GetPort() const { return port_; }
  CString GetText() const { return text_; }
  // Binary search of the status-reason table; "UNKNOWN" for other codes.
  static const WCHAR* GetReasonPhrase(int code);

 private:
  CSipMessage* message_;
  int statusCode_ = 0;
  CString text_;
  CString host_;
  int port_ = 5060;
};
