// The event record: building it from a message, posting it to the application
// window, and freeing it.
#include "ketrel/agent/sip_event_message.h"

#include <climits>
#include <cstdint>

#include "ketrel/agent/sip_config_interface.h"
#include "ketrel/agent/sip_event_types.h"
#include "ketrel/message/sdp_body.h"
#include "ketrel/message/sip_authentication.h"
#include "ketrel/message/sip_contact.h"
#include "ketrel/message/sip_header.h"
#include "ketrel/message/sip_header_set.h"
#include "ketrel/message/sip_list_headers.h"
#include "ketrel/message/sip_name_addr.h"
#include "ketrel/message/sip_parameter.h"
#include "ketrel/message/sip_single_headers.h"
#include "ketrel/message/sip_start_line.h"
#include "ketrel/message/sip_url.h"
#include "ketrel/message/sip_via.h"
#include "ketrel/support/xml_doc.h"
#include "platform/window/window_api.h"

// Turns a parsed SIP message into one flat event record, posts the record's pointer to a window
// and frees records again. SipPostEvent builds through SipBuildEventMessage, then either the
// window takes over the record or SipFreeEventMessage runs on the spot. Building moves several
// headers and an attached body object out of the message, so a second record built from the same
// message would lack them. The mask ties the halves together: the bit set while the body is stored
// later selects the type it is deleted as. The name tables supply the state and reason numbers by
// position, so their order must match the enumerations.
const WCHAR* const SIP_EVENT_STATE_NAMES[] = {u"unknown", u"active", u"pending", u"terminated",
                                              nullptr};
// The position of a name is the value stored in eventReason, so "rejected" gives 3; the null entry
// ends the list.
const WCHAR* const SIP_EVENT_REASON_NAMES[] = {u"unknown",  u"deactived", u"probation",
                                               u"rejected", u"timeout",   u"giveup",
                                               u"noresource", nullptr};

namespace {

// The leading decimal digits of text as a number, clamped to limit; -1 when
// the text does not start with a digit.
int64_t LeadingNumber(const CString& text, int64_t limit) {
  const int length = text.GetLength();
  // The empty text is ruled out before text[0] is read.
  if (length == 0 || text[0] < u'0' || text[0] > u'9') return -1;
  int64_t value = 0;
  for (int i = 0; i < length && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    // Checking after each digit keeps value at or below limit before the next multiplication, so
    // the 64-bit sum cannot overflow. With limit 2147483647, "99999999999" returns 2147483647 at
    // its tenth digit, while "3600;x" stops at the semicolon and gives 3600.
    if (value > limit) return limit;
  }
  return value;
}

// The Expires header's delta seconds, when the message has one that is set.
bool ExpiresOf(CSipHeaderSet* headers, unsigned int& expires) {
  // A deltaSeconds of "~" counts as not set; expires then keeps its value.
  if (headers->expires == nullptr || headers->expires->deltaSeconds == u"~") return false;
  const int64_t value = LeadingNumber(headers->expires->deltaSeconds, UINT_MAX);
  // A header whose text does not start with a digit still counts as present, with an expiry of 0.
  expires = value < 0 ? 0u : static_cast<unsigned int>(value);
  return true;
}

// Moves a pointer out of its field and leaves null there, so that the object has one owner
// afterwards.
template <class T>
T* TakeOver(T*& field) {
  T* taken = field;
  field = nullptr;
  return taken;
}

}  // namespace

// The null pointers and the empty mask make a record that is only partly filled fit for
// SipFreeEventMessage. retryAfter starts at -1 because 0 is a value a message can carry.
SIP_EVENT_MESSAGE::SIP_EVENT_MESSAGE()
    : etcHeaders(nullptr),
      mask(0),
      status(0),
      isRequest(false),
      method(SIP_METHOD_UNKNOWN),
      uri(nullptr),
      contact(nullptr),
      expires(0),
      accept(nullptr),
      eventType(0),
      eventState(0),
      eventReason(0),
      eventId(nullptr),
      retryAfter(-1),
      inDialog(0),
      authentication(nullptr),
      body(nullptr) {}

SIP_EVENT_MESSAGE::SIP_EVENT_MESSAGE(const SIP_EVENT_MESSAGE& other) = default;
SIP_EVENT_MESSAGE& SIP_EVENT_MESSAGE::operator=(const SIP_EVENT_MESSAGE& other) = default;
SIP_EVENT_MESSAGE::~SIP_EVENT_MESSAGE() = default;

const WCHAR* SIP_EVENT_MESSAGE::getSipEventId() const {
  return eventId != nullptr ? eventId->GetString() : u"";
}

CSipHeader* SIP_EVENT_MESSAGE::getEtcHeader(SIP_HEADER_NAME id) const {
  if (etcHeaders == nullptr) return nullptr;
  // The scan ends at the first null entry, which relies on addEtcHeader filling the array without
  // gaps.
  for (int i = 0; i < kMaxEtcHeaders && etcHeaders[i] != nullptr; ++i) {
    if (etcHeaders[i]->GetHName() == id) return etcHeaders[i];
  }
  return nullptr;
}

int SIP_EVENT_MESSAGE::addEtcHeader(CSipHeader* header) {
  if (header == nullptr) return 0;
  if (etcHeaders == nullptr) {
    // The trailing parentheses zero the 21 entries, so the list is null-ended from the start.
    etcHeaders = new CSipHeader*[kMaxEtcHeaders + 1]();
  }
  for (int i = 0; i < kMaxEtcHeaders; ++i) {
    if (etcHeaders[i] == nullptr) {
      etcHeaders[i] = header;
      // i is at most 19 here, so the terminator lands at index 20 at the latest, the extra entry
      // of the array.
      etcHeaders[i + 1] = nullptr;
      return i + 1;
    }
  }
  return 0;
}

void SipFreeEventMessage(SIP_EVENT_MESSAGE* record) {
  if (record == nullptr) return;
  delete record->uri;
  delete record->contact;
  delete record->authentication;
  delete record->accept;
  delete record->eventId;
  if (record->body != nullptr) {
    // body is an untyped pointer, so its destructor can run only through a cast to the real class,
    // and the mask bit is what names that class. Code that sets body must set the matching bit
    // with it.
    if (record->isValid(SIP_EVENT_FIELD_SDP)) {
      delete static_cast<CSdpBody*>(record->body);
    } else if (record->isValid(SIP_EVENT_FIELD_XML)) {
      delete static_cast<CXmlDoc*>(record->body);
    } else if (record->isValid(SIP_EVENT_FIELD_TEXT)) {
      delete static_cast<CString*>(record->body);
    }
  }
  if (record->etcHeaders != nullptr) {
    for (int i = 0; i < SIP_EVENT_MESSAGE::kMaxEtcHeaders && record->etcHeaders[i] != nullptr;
         ++i) {
      delete record->etcHeaders[i];
    }
    delete[] record->etcHeaders;
  }
  delete record;
}

// Each stage fills one group of fields and sets its mask bit only when the value was found. Fields
// that are moved out of the header set are not read again later in the function, an order to keep
// when adding a stage.
SIP_EVENT_MESSAGE* SipBuildEventMessage(int event_type, int status, bool in_dialog,
                                        const WCHAR* dialog_key, CSipMessage* message,
                                        ISipConfig* config) {
  if (message == nullptr || message->headers == nullptr) return nullptr;
  CSipHeaderSet* headers = message->headers;
  auto* record = new SIP_EVENT_MESSAGE();
  record->status = status;
  record->isRequest = message->isRequest;
  record->method = message->method;

  // An entity tag takes precedence over the dialog key. The dialog key bit then stays clear, which
  // is how a reader tells the two uses of tag apart.
  if (headers->sipETag != nullptr) {
    record->tag = headers->sipETag->Encode();
  } else if (dialog_key != nullptr && dialog_key[0] != 0) {
    record->tag = dialog_key;
    record->mask |= SIP_EVENT_FIELD_DIALOG_KEY;
  }
  record->inDialog = in_dialog ? 1 : 0;

  // The URI is the Request-URI for SUBSCRIBE and PUBLISH and the Refer-To URI for REFER; for other
  // events uri stays null.
  if (event_type == SIP_EVENT_REQUEST_SUBSCRIBE || event_type == SIP_EVENT_REQUEST_PUBLISH) {
    if (message->requestLine != nullptr && message->requestLine->uri != nullptr) {
      record->uri = new SipURL(message->requestLine->uri);
      record->mask |= SIP_EVENT_FIELD_URI;
    }
  } else if (event_type == SIP_EVENT_REQUEST_REFER) {
    if (headers->referTo != nullptr && headers->referTo->url != nullptr) {
      record->uri = new SipURL(headers->referTo->url);
      record->mask |= SIP_EVENT_FIELD_URI;
    }
  }

  if (headers->from != nullptr) {
    record->from = headers->from->GetUserAndHost();
    record->fromDisplayName = headers->from->displayName;
  }
  if (headers->to != nullptr) record->to = headers->to->GetUserAndHost();
  record->callId = headers->callId;
  if (!headers->subject.IsEmpty()) {
    record->subject = headers->subject;
    record->mask |= SIP_EVENT_FIELD_SUBJECT;
  }

  const CString cseq_number = headers->cseq != nullptr ? headers->cseq->number : CString();
  // A request with Call-ID "abc" and CSeq number 7 gives "abcs7", a response "abcc7". Without a
  // CSeq header the number part is empty.
  record->transactionId.Format(u"%s%c%s", headers->callId.GetString(),
                               message->isRequest ? u's' : u'c', cseq_number.GetString());

  CString from_param;
  // For a MESSAGE request inside a dialog, a "from" parameter on the request line wins over the
  // Contact header: the contact is built from it as a SIP URI in angle brackets.
  if (event_type == SIP_EVENT_RECEIVED_MESSAGE && in_dialog &&
      message->method == SIP_METHOD_MESSAGE && message->requestLine != nullptr &&
      message->requestLine->GetOtherParam(u"from", from_param)) {
    CString text;
    text.Format(u"<sip:%s>", from_param.GetString());
    record->contact = new SipContact(text);
    record->mask |= SIP_EVENT_FIELD_CONTACT;
  } else if (headers->contact != nullptr) {
    record->contact = new SipContact(headers->contact);
    record->mask |= SIP_EVENT_FIELD_CONTACT;
  }

  if (headers->accept != nullptr) {
    record->accept = TakeOver(headers->accept);
    record->mask |= SIP_EVENT_FIELD_ACCEPT;
  }

  CString event_id;
  bool has_event_id = false;
  if (headers->event == nullptr) {
    // A REFER without an Event header gets its CSeq number as event id, the value RFC 3515 uses to
    // tell apart the subscriptions of several REFERs in one dialog. An Expires header is not
    // looked at in this case.
    if (event_type == SIP_EVENT_REQUEST_REFER) {
      record->eventType = SIP_EVENT_TYPE_REFER;
      record->eventId = new CString(cseq_number);
      record->mask |= SIP_EVENT_FIELD_EVENT;
      record->expires = 0;
    } else if (ExpiresOf(headers, record->expires)) {
      record->mask |= SIP_EVENT_FIELD_EXPIRES;
    }
  } else {
    // row is null without a config or for a package it does not support. A NOTIFY is then still
    // marked as an event, with type 0; other events leave the event bit clear.
    const SIP_EVENT_TYPE_ROW* row =
        config != nullptr ? config->FindSupportedEvent(headers->event->value) : nullptr;
    if (event_type == SIP_EVENT_RECEIVED_NOTIFY) {
      record->mask |= SIP_EVENT_FIELD_EVENT;
      CSipParamHeader* state = headers->subscriptionState;
      if (state != nullptr) {
        record->eventState =
            static_cast<uint8_t>(FindNameIndex(SIP_EVENT_STATE_NAMES, state->value));
        CString reason;
        if (state->parameters.GetHeaderParam(u"reason", reason)) {
          record->eventReason =
              static_cast<uint16_t>(FindNameIndex(SIP_EVENT_REASON_NAMES, reason));
        }
      }
      record->eventType = static_cast<uint8_t>(row != nullptr ? row->id : 0);
      CString expires_param;
      // The expires parameter of Subscription-State goes before the Expires header:
      // "active;expires=600" with an Expires of 3600 gives 600.
      if (state != nullptr && state->parameters.GetHeaderParam(u"expires", expires_param)) {
        const int64_t value = LeadingNumber(expires_param, UINT_MAX);
        record->expires = value < 0 ? 0u : static_cast<unsigned int>(value);
        record->mask |= SIP_EVENT_FIELD_EXPIRES;
      } else if (ExpiresOf(headers, record->expires)) {
        record->mask |= SIP_EVENT_FIELD_EXPIRES;
      }
    } else {
      if (row != nullptr) {
        record->mask |= SIP_EVENT_FIELD_EVENT;
        record->eventType = static_cast<uint8_t>(row->id);
      }
      if (ExpiresOf(headers, record->expires)) record->mask |= SIP_EVENT_FIELD_EXPIRES;
    }
    has_event_id = headers->event->parameters.GetHeaderParam(u"id", event_id);
    // The id has no mask bit of its own, so readers test the pointer. It is stored even when the
    // package is unknown.
    if (has_event_id) record->eventId = new CString(event_id);
  }

  if (headers->retryAfter != nullptr) {
    // The INT_MAX limit makes the cast to int lossless. Text without a leading digit yields -1,
    // the same as an absent header.
    const int64_t value = LeadingNumber(headers->retryAfter->deltaSeconds, INT_MAX);
    record->retryAfter = static_cast<int>(value);
  }

  // These are references to the header set's own fields, so that TakeOver clears the field there
  // and not a local copy.
  SipAuthentication*& primary = headers->authentication;
  SipAuthentication*& proxy = headers->proxyAuthentication;
  if (primary != nullptr || proxy != nullptr) {
    // One header is taken at most. When both are present, the proxy one stays with the message.
    record->authentication = primary != nullptr ? TakeOver(primary) : TakeOver(proxy);
    record->mask |= message->isRequest ? SIP_EVENT_FIELD_CREDENTIALS : SIP_EVENT_FIELD_CHALLENGE;
  }

  if (headers->contentType != nullptr) record->contentType = headers->contentType->Encode();

  // At most six headers are added here, well below the 20 addEtcHeader accepts. That matters
  // because TakeOver has already detached a header by the time a full array would refuse it.
  if (headers->allow != nullptr) record->addEtcHeader(TakeOver(headers->allow));
  if (headers->supported != nullptr) record->addEtcHeader(TakeOver(headers->supported));
  if (headers->require != nullptr) record->addEtcHeader(TakeOver(headers->require));
  if (headers->sessionExpires != nullptr) record->addEtcHeader(TakeOver(headers->sessionExpires));
  if (headers->minSE != nullptr) record->addEtcHeader(TakeOver(headers->minSE));
  if (headers->via != nullptr) record->addEtcHeader(TakeOver(headers->via));

  switch (message->GetBodyKind()) {
    case 1:
      // An attached object is taken as it is, and the body text is parsed only without one. The
      // object must be of the class the body kind implies, since freeing casts the untyped pointer
      // back to that class.
      record->body = message->bodyObject != nullptr ? TakeOver(message->bodyObject)
                                                    : new CSdpBody(message->body);
      record->mask |= SIP_EVENT_FIELD_SDP;
      break;
    case 2:
      if (message->bodyObject != nullptr) {
        record->body = TakeOver(message->bodyObject);
      } else {
        auto* document = new CXmlDoc();
        document->loadXML(message->body);
        record->body = document;
      }
      record->mask |= SIP_EVENT_FIELD_XML;
      break;
    case 3:
      record->body = new CString(message->body);
      record->mask |= SIP_EVENT_FIELD_TEXT;
      break;
    // Other kinds leave body null and set no body bit.
    default:
      break;
  }
  return record;
}

bool SipPostEvent(HWND window, int event_type, int status, bool in_dialog,
                  const WCHAR* dialog_key, CSipMessage* message, ISipConfig* config) {
  SIP_EVENT_MESSAGE* record =
      SipBuildEventMessage(event_type, status, in_dialog, dialog_key, message, config);
  if (record == nullptr) return false;
  // The null window is tested first because PostMessageW accepts a null handle and posts to the
  // calling thread's own queue, where no window would pick the record up.
  if (window == nullptr ||
      !PostMessageW(window, WM_SIP_EVENT, static_cast<WPARAM>(event_type),
                    reinterpret_cast<LPARAM>(record))) {
    // The parts taken from the message are freed with the record; they do not return to the
    // message.
    SipFreeEventMessage(record);
    return false;
  }
  // From here the record belongs to the window, whose thread may already have freed it, so it must
  // not be touched.
  return true;
}
