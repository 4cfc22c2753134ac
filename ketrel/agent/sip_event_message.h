// SIP_EVENT_MESSAGE: the record the SIP library posts to the application with
// every event (WM_SIP_EVENT, the event type in the word parameter, the record in
// the long parameter), the event enumerations, and the building and freeing of
// records.
#pragma once

#include <cstdint>

#include "ketrel/message/sip_header_name.h"
#include "ketrel/message/sip_message.h"
#include "platform/base/cstring.h"
#include "platform/base/types.h"
#include "platform/window/messages.h"

class CSipHeader;
class SipURL;
class SipContact;
class SipAccept;
class SipAuthentication;
class ISipConfig;

// The window message of an event: word parameter SIP_EVENT_MESSAGE_TYPE, long
// parameter the SIP_EVENT_MESSAGE*, which the window's owner frees.
constexpr UINT WM_SIP_EVENT = WM_USER + 1;

enum SIP_EVENT_MESSAGE_TYPE {
  SIP_EVENT_INVITE_SUCCESS = 6,     // 2xx to an INVITE of this side
  SIP_EVENT_INVITE_REJECT = 7,      // final failure (and the library's 408) to an INVITE
  SIP_EVENT_INVITE_INFO = 8,        // provisional response to an INVITE of this side
  SIP_EVENT_INVITE_ACK = 11,        // ACK received
  SIP_EVENT_REQUEST_CANCEL = 18,    // CANCEL received, or an INVITE ended by its Expires
  SIP_EVENT_REQUEST_INVITE = 20,
  SIP_EVENT_REQUEST_BYE = 21,
  SIP_EVENT_REQUEST_OPTIONS = 22,
  SIP_EVENT_REQUEST_REGISTER = 23,
  SIP_EVENT_RESPONSE_BYE = 30,
  SIP_EVENT_RESPONSE_OPTIONS = 31,
  SIP_EVENT_RESPONSE_CANCEL = 32,
  SIP_EVENT_RESPONSE_REGISTER = 33,
  SIP_EVENT_RECEIVED_MESSAGE = 34,
  SIP_EVENT_RECEIVED_NOTIFY = 35,
  SIP_EVENT_RECEIVED_INFO = 36,
  SIP_EVENT_RESPONSE_NOTIFY = 37,
  SIP_EVENT_RESPONSE_INFO = 38,
  SIP_EVENT_RESPONSE_MESSAGE = 39,
  SIP_EVENT_ERROR = 40,             // failures and time-outs reported as such
  SIP_EVENT_PROVISIONAL = 41,       // provisional response to a request other than INVITE
  SIP_EVENT_REQUEST_SUBSCRIBE = 50,
  SIP_EVENT_RESPONSE_SUBSCRIBE = 51,
  SIP_EVENT_REQUEST_PUBLISH = 52,
  SIP_EVENT_RESPONSE_PUBLISH = 53,
  SIP_EVENT_REQUEST_REFER = 54,
  SIP_EVENT_RESPONSE_REFER = 55,
};

// Bits of SIP_EVENT_MESSAGE::mask: which fields are set.
enum SIP_EVENT_MESSAGE_FIELD : uint32_t {
  SIP_EVENT_FIELD_CONTACT = 0x1,
  SIP_EVENT_FIELD_EXPIRES = 0x2,
  SIP_EVENT_FIELD_DIALOG_KEY = 0x4,  // tag text holds the dialog key
  SIP_EVENT_FIELD_SDP = 0x8,         // body is a CSdpBody
  SIP_EVENT_FIELD_TEXT = 0x10,       // body is a CString
  SIP_EVENT_FIELD_XML = 0x20,        // body is a CXmlDoc
  SIP_EVENT_FIELD_CHALLENGE = 0x40,  // WWW-/Proxy-Authenticate of a response
  SIP_EVENT_FIELD_CREDENTIALS = 0x80,  // Authorization/Proxy-Authorization of a request
  SIP_EVENT_FIELD_URI = 0x100,
  SIP_EVENT_FIELD_ACCEPT = 0x200,
  SIP_EVENT_FIELD_EVENT = 0x400,     // event package, state and reason
  SIP_EVENT_FIELD_SUBJECT = 0x800,
};

// Index in SIP_EVENT_STATE_NAMES (names map to indexes through FindNameIndex of
// sip_event_types.h: exact comparison, 0 for a name not in the list).
enum SIP_EVENT_STATE : int {
  SIP_EVENT_STATE_UNKNOWN = 0,
  SIP_EVENT_STATE_ACTIVE = 1,
  SIP_EVENT_STATE_PENDING = 2,
  SIP_EVENT_STATE_TERMINATED = 3,
};

// Index in SIP_EVENT_REASON_NAMES.
enum SIP_EVENT_REASON : int {
  SIP_EVENT_REASON_UNKNOWN = 0,
  SIP_EVENT_REASON_DEACTIVED = 1,
  SIP_EVENT_REASON_PROBATION = 2,
  SIP_EVENT_REASON_REJECTED = 3,
  SIP_EVENT_REASON_TIMEOUT = 4,
  SIP_EVENT_REASON_GIVEUP = 5,
  SIP_EVENT_REASON_NORESOURCE = 6,
};

// "unknown", "active", "pending", "terminated", then null.
extern const WCHAR* const SIP_EVENT_STATE_NAMES[];
// "unknown", "deactived", "probation", "rejected", "timeout", "giveup",
// "noresource", then null.
extern const WCHAR* const SIP_EVENT_REASON_NAMES[];

// One event. Owned by whoever received it until SipFreeEventMessage (the
// application's CSipClient::SIPFreeEventMessage) frees it with the objects the
// mask names. A copy shares the owned objects: free only one of the copies.
struct SIP_EVENT_MESSAGE {
  static constexpr int kMaxEtcHeaders = 20;

  SIP_EVENT_MESSAGE();
  SIP_EVENT_MESSAGE(const SIP_EVENT_MESSAGE& other);
  SIP_EVENT_MESSAGE& operator=(const SIP_EVENT_MESSAGE& other);
  // Destroys the texts only.
  ~SIP_EVENT_MESSAGE();

  bool isValid(uint32_t field) const { return (mask & field) != 0; }
  int getSipEventType() const { return eventType; }
  int getSipEventState() const { return eventState; }
  int getSipEventReason() const { return eventReason; }
  // The event id, or "" when there is none; never null.
  const WCHAR* getSipEventId() const;
  // The first extra header with the id, or null.
  CSipHeader* getEtcHeader(SIP_HEADER_NAME id) const;
  // Takes header at the first free entry (the array is made on first use and
  // keeps a null entry after the last header). Returns the new count, or 0 when
  // 20 are there already or header is null (the header is then not taken).
  int addEtcHeader(CSipHeader* header);

  CSipHeader** etcHeaders;  // null or room for 21 entries, null-ended; owned
  uint32_t mask;
  int status;
  CString transactionId;  // "%s%c%s" of Call-ID, 's' or 'c', CSeq number
  bool isRequest;
  SIP_METHOD_TYPE method;  // for a response its CSeq method
  SipURL* uri;             // owned
  CString callId;
  CString from;  // user and host of the From URI
  CString to;    // user and host of the To URI
  CString fromDisplayName;
  CString subject;
  SipContact* contact;  // owned
  unsigned int expires;
  SipAccept* accept;  // owned
  uint8_t eventType;     // SIP_EVENT_TYPE: id of an event package of the settings
  uint8_t eventState;    // SIP_EVENT_STATE
  uint16_t eventReason;  // SIP_EVENT_REASON
  CString* eventId;      // owned, or null
  int retryAfter;        // -1 when absent
  CString tag;           // SIP-ETag value, else the dialog key (mask 0x4)
  BYTE inDialog;
  SipAuthentication* authentication;  // owned
  CString contentType;
  void* body;  // owned: CSdpBody (0x8), CString (0x10) or CXmlDoc (0x20)
};

// Frees record and every object it owns (nothing for null). A body whose kind
// bit is missing from the mask is not touched. Any thread.
void SipFreeEventMessage(SIP_EVENT_MESSAGE* record);

// Builds the record of an event about `message`: the texts and the URI and
// contact are copied; the accept, authentication, extra headers (Allow,
// Supported, Require, Session-Expires, Min-SE, the first Via) and an attached
// body object are taken over from the message (their fields in its header set
// become null). `config` (may be null) names the supported event packages.
// dialog_key may be null or empty. Returns null when message is null or has no
// header set. The caller owns the record.
SIP_EVENT_MESSAGE* SipBuildEventMessage(int event_type, int status, bool in_dialog,
                                        const WCHAR* dialog_key, CSipMessage* message,
                                        ISipConfig* config);

// Builds the record and posts it to window with WM_SIP_EVENT. A record that
// cannot be posted (no window, or the post fails) is freed here rather than
// lost. Returns whether it was posted.
bool SipPostEvent(HWND window, int event_type, int status, bool in_dialog,
                  const WCHAR* dialog_key, CSipMessage* message, ISipConfig* config);
