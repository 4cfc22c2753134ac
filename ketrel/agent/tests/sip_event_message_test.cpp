// Event records built from received messages, their field bits and bounds, the
// objects they take over, and their delivery to a real window's queue.
#include "ketrel/agent/sip_event_message.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "ketrel/agent/sip_config.h"
#include "ketrel/agent/sip_event_types.h"
#include "ketrel/agent/tests/transactions_test_support.h"
#include "ketrel/message/sdp_body.h"
#include "ketrel/message/sip_authentication.h"
#include "ketrel/message/sip_contact.h"
#include "ketrel/message/sip_header.h"
#include "ketrel/message/sip_header_set.h"
#include "ketrel/message/sip_url.h"
#include "ketrel/support/xml_doc.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/window_api.h"

namespace {

using ketrel_test::ReadTestMessage;

// Frees a record at the end of a scope.
struct RecordDeleter {
  // Records go through SipFreeEventMessage and not a plain delete, because the objects behind the
  // record's pointers belong to it and copies of a record share them. unique_ptr skips this call
  // for a null pointer, so a build that returned nothing is harmless here.
  void operator()(SIP_EVENT_MESSAGE* record) const { SipFreeEventMessage(record); }
};
using Record = std::unique_ptr<SIP_EVENT_MESSAGE, RecordDeleter>;

// Ends each header line with CRLF, adds the empty line that closes the headers, then appends the
// body as it stands: {"A", "B"} with body "x" gives "A\r\nB\r\n\r\nx". No Content-Length is added,
// so a caller that wants one lists it itself.
CString Lines(std::initializer_list<const char16_t*> lines, const char16_t* body = u"") {
  CString text;
  for (const char16_t* line : lines) {
    text += line;
    text += u"\r\n";
  }
  text += u"\r\n";
  text += body;
  return text;
}

// Holds one message that each Build parses into again, so message_ shows only the latest text.
// Records must therefore live on their own objects and not on what message_ held when they were
// built.
class EventMessageTest : public ::testing::Test {
 protected:
  // The settings support the "presence" package only.
  EventMessageTest() : config_(std::make_unique<CSipConfig>()) {
    // Tests that name another package, such as "unknown-package", rely on nothing else being added
    // here. EXPECT is used because an ASSERT contains a return statement that a constructor cannot
    // compile.
    EXPECT_TRUE(config_->AppendSupportedEvent(SIP_EVENT_TYPE_PRESENCE, 60, 3600, nullptr));
  }

  // A failed parse is reported but the build still runs, since ASSERT cannot be used in a function
  // that returns a value. The result may be null, so callers check it with ASSERT_NE before they
  // read a field. The returned Record owns what was built.
  Record Build(int type, int status, bool in_dialog, const WCHAR* key, const CString& text) {
    EXPECT_TRUE(message_.Parse(text)) << ketrel_test::Narrow(message_.errorText);
    return Record(SipBuildEventMessage(type, status, in_dialog, key, &message_, config_.get()));
  }

  // Members are constructed in this order and destroyed in reverse, so the temporary root exists
  // before the settings are made and outlives them.
  platform::testing::TempDeviceRoot root_;
  std::unique_ptr<CSipConfig> config_;
  CSipMessage message_;
};

// Follows one in-dialog NOTIFY through the fields of its record. The text has no Expires header,
// so the 600 can only come from the Subscription-State parameter.
TEST_F(EventMessageTest, NotifyOfSupportedPackageCarriesStateReasonAndExpires) {
  Record record = Build(
      SIP_EVENT_RECEIVED_NOTIFY, 0, true, u"dialog-key",
      Lines({u"NOTIFY sip:alice@192.0.2.1 SIP/2.0", u"Via: SIP/2.0/UDP 192.0.2.4;branch=z9hG4bK1",
             u"To: Alice <sip:alice@atlanta.com>;tag=1", u"From: Bob <sip:bob@biloxi.com>;tag=2",
             u"Call-ID: n1", u"CSeq: 7 NOTIFY", u"Event: presence;id=12",
             u"Subscription-State: active;expires=600", u"Content-Length: 0"}));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->getSipEventType(), SIP_EVENT_TYPE_PRESENCE);
  EXPECT_EQ(record->getSipEventState(), SIP_EVENT_STATE_ACTIVE);
  // The Subscription-State header has no reason parameter, and the record answers with the unknown
  // reason.
  EXPECT_EQ(record->getSipEventReason(), SIP_EVENT_REASON_UNKNOWN);
  EXPECT_EQ(record->expires, 600u);
  EXPECT_TRUE(record->isValid(SIP_EVENT_FIELD_EXPIRES));
  EXPECT_TRUE(record->isValid(SIP_EVENT_FIELD_EVENT));
  // The id parameter of "Event: presence;id=12" is kept as text, apart from the package name that
  // gives the type.
  EXPECT_EQ(CString(record->getSipEventId()), CString(u"12"));
  EXPECT_TRUE(record->isValid(SIP_EVENT_FIELD_DIALOG_KEY));
  EXPECT_EQ(record->tag, CString(u"dialog-key"));
  EXPECT_EQ(record->inDialog, 1);
  // The id joins the Call-ID, a letter and the CSeq number: "n1" + "s" + "7" for this request. The
  // 401 response further down has "c" in the place of the "s".
  EXPECT_EQ(record->transactionId, CString(u"n1s7"));
  EXPECT_TRUE(record->isRequest);
  EXPECT_EQ(record->method, SIP_METHOD_NOTIFY);
  // Addresses are stored without the "sip:" scheme, the angle brackets and the tag; the display
  // name has a field of its own.
  EXPECT_EQ(record->from, CString(u"bob@biloxi.com"));
  EXPECT_EQ(record->to, CString(u"alice@atlanta.com"));
  EXPECT_EQ(record->fromDisplayName, CString(u"Bob"));
  // -1 stands for a message without Retry-After, which keeps it apart from a real value of 0.
  EXPECT_EQ(record->retryAfter, -1);
}

TEST_F(EventMessageTest, SubscriptionStateAndReasonNamesMapToTheirIndexes) {
  // The expected values are plain numbers, not the named constants, so a change in the order of
  // the state or reason names shows up here.
  struct Row {
    const char16_t* header;
    int state;
    int reason;
  };
  // State and reason are looked up independently: "dormant" matches no state and gives 0, while
  // its "giveup" still gives 5. "Timeout" with a capital gives reason 0 although its state is
  // found.
  const Row rows[] = {
      {u"Subscription-State: terminated;reason=noresource", 3, 6},
      {u"Subscription-State: pending;reason=probation", 2, 2},
      {u"Subscription-State: terminated;reason=Timeout", 3, 0},  // names compare exactly
      {u"Subscription-State: dormant;reason=giveup", 0, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(ketrel_test::Narrow(row.header));
    Record record = Build(
        SIP_EVENT_RECEIVED_NOTIFY, 0, false, nullptr,
        Lines({u"NOTIFY sip:alice@192.0.2.1 SIP/2.0", u"Via: SIP/2.0/UDP 192.0.2.4",
               u"To: <sip:alice@atlanta.com>;tag=1", u"From: <sip:bob@biloxi.com>;tag=2",
               u"Call-ID: n1", u"CSeq: 8 NOTIFY", u"Event: unknown-package", row.header,
               u"Expires: 30", u"Content-Length: 0"}));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getSipEventState(), row.state);
    EXPECT_EQ(record->getSipEventReason(), row.reason);
    // An unsupported package does not stop the build. The record still carries state, reason and
    // expiry, and only its type stays 0.
    EXPECT_EQ(record->getSipEventType(), 0);  // package not supported
    EXPECT_EQ(record->expires, 30u);           // no expires parameter: the Expires header
    EXPECT_EQ(record->getSipEventId()[0], 0);
    // The null key passed to Build leaves the bit clear, which is how a reader tells that there is
    // no dialog key.
    EXPECT_FALSE(record->isValid(SIP_EVENT_FIELD_DIALOG_KEY));
  }
}

// With no Event header to read, both the package and the event id come from the REFER itself: the
// id is the CSeq number 93809823 as text.
TEST_F(EventMessageTest, ReferWithoutEventHeaderNamesTheReferPackageAndItsCSeq) {
  Record record = Build(
      SIP_EVENT_REQUEST_REFER, 0, false, nullptr,
      Lines({u"REFER sip:bob@192.0.2.4 SIP/2.0", u"Via: SIP/2.0/UDP 192.0.2.1",
             u"To: <sip:bob@biloxi.com>", u"From: <sip:alice@atlanta.com>;tag=1", u"Call-ID: r1",
             u"CSeq: 93809823 REFER", u"Refer-To: <sip:carol@chicago.com>", u"Expires: 90",
             u"Content-Length: 0"}));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->getSipEventType(), SIP_EVENT_TYPE_REFER);
  EXPECT_TRUE(record->isValid(SIP_EVENT_FIELD_EVENT));
  EXPECT_EQ(CString(record->getSipEventId()), CString(u"93809823"));
  // The request does have "Expires: 90", yet a REFER record leaves the value at 0 and the bit
  // clear. Readers must look at the bit before they use the number.
  EXPECT_EQ(record->expires, 0u);
  EXPECT_FALSE(record->isValid(SIP_EVENT_FIELD_EXPIRES));
  ASSERT_TRUE(record->isValid(SIP_EVENT_FIELD_URI));
  EXPECT_EQ(record->uri->Encode(), CString(u"sip:carol@chicago.com"));
}

TEST_F(EventMessageTest, SubscribeAndPublishCarryACopyOfTheRequestUri) {
  // Both rounds parse the same SUBSCRIBE text, so the PUBLISH round shows that the type argument,
  // not the method in the message, decides that the request URI is copied.
  for (int type : {SIP_EVENT_REQUEST_SUBSCRIBE, SIP_EVENT_REQUEST_PUBLISH}) {
    Record record = Build(
        type, 0, false, nullptr,
        Lines({u"SUBSCRIBE sip:bob@biloxi.com SIP/2.0", u"Via: SIP/2.0/UDP 192.0.2.1",
               u"To: <sip:bob@biloxi.com>", u"From: <sip:alice@atlanta.com>;tag=1",
               u"Call-ID: s1", u"CSeq: 1 SUBSCRIBE", u"Event: presence", u"Expires: 3600",
               u"SIP-ETag: dx200xyz", u"Subject: status", u"Content-Length: 0"}));
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->isValid(SIP_EVENT_FIELD_URI));
    EXPECT_EQ(record->uri->Encode(), CString(u"sip:bob@biloxi.com"));
    EXPECT_TRUE(record->isValid(SIP_EVENT_FIELD_EVENT));
    EXPECT_EQ(record->getSipEventType(), SIP_EVENT_TYPE_PRESENCE);
    EXPECT_EQ(record->expires, 3600u);
    EXPECT_EQ(record->tag, CString(u"dx200xyz"));  // the SIP-ETag wins over no key
    EXPECT_TRUE(record->isValid(SIP_EVENT_FIELD_SUBJECT));
    EXPECT_EQ(record->subject, CString(u"status"));
  }
}

// One response carries a challenge, six headers for the extra array and an oversized Retry-After,
// so this also covers what the message loses when its objects move into the record.
TEST_F(EventMessageTest, ChallengeExtraHeadersAndRetryAfterAreTakenFromTheResponse) {
  Record record = Build(
      SIP_EVENT_RESPONSE_REGISTER, 401, false, nullptr,
      Lines({u"SIP/2.0 401 Unauthorized", u"Via: SIP/2.0/UDP bobspc.biloxi.com:5060;branch=z9",
             u"To: Bob <sip:bob@biloxi.com>;tag=2493k59kd",
             u"From: Bob <sip:bob@biloxi.com>;tag=456248", u"Call-ID: 843817637684230@998sdasdh09",
             u"CSeq: 1826 REGISTER",
             u"WWW-Authenticate: Digest realm=\"atlanta.com\", nonce=\"84a4cc6f3082121f32b42a2187831a9e\"",
             u"Allow: INVITE, ACK", u"Supported: timer", u"Require: 100rel",
             u"Session-Expires: 1800", u"Min-SE: 90", u"Retry-After: 4294967295 (busy)",
             u"Content-Length: 0"}));
  ASSERT_NE(record, nullptr);
  EXPECT_FALSE(record->isRequest);
  EXPECT_EQ(record->status, 401);
  EXPECT_EQ(record->method, SIP_METHOD_REGISTER);
  // A response has "c" between the Call-ID and the CSeq number, so it does not share an id with a
  // request of the same Call-ID and number.
  EXPECT_EQ(record->transactionId, CString(u"843817637684230@998sdasdh09c1826"));
  // WWW-Authenticate sets the challenge bit and leaves the credentials bit clear. Both kinds use
  // the one authentication pointer, so the bits tell them apart.
  ASSERT_TRUE(record->isValid(SIP_EVENT_FIELD_CHALLENGE));
  EXPECT_FALSE(record->isValid(SIP_EVENT_FIELD_CREDENTIALS));
  ASSERT_NE(record->authentication, nullptr);
  EXPECT_EQ(message_.headers->authentication, nullptr);  // taken over, not copied
  // 4294967295 is above INT_MAX, 2147483647. Wrapped into a 32-bit int it would become -1, the
  // very value that means no Retry-After was received.
  EXPECT_EQ(record->retryAfter, INT_MAX);                 // clamped, never wrapped
  // The array ends at its first null entry, so counting needs no stored length. The null check on
  // the array covers a record without extra headers.
  int count = 0;
  while (record->etcHeaders != nullptr && record->etcHeaders[count] != nullptr) ++count;
  EXPECT_EQ(count, 6);  // Allow, Supported, Require, Session-Expires, Min-SE, Via
  // A header that moved into the record leaves a null in the message's set, so only the record
  // frees it.
  EXPECT_EQ(message_.headers->via, nullptr);
  EXPECT_EQ(message_.headers->minSE, nullptr);
  // Looking up the last header by its own name must return the same object. A name that is not in
  // the array gives null, as the next check shows.
  EXPECT_EQ(record->getEtcHeader(record->etcHeaders[5]->GetHName()), record->etcHeaders[5]);
  EXPECT_EQ(record->getEtcHeader(SIP_HEADER_NAME(1)), nullptr);
}

// The return value is the new count, 1 to 20, and 0 means refused. A caller has to look at it,
// because it decides who owns the header afterwards.
TEST_F(EventMessageTest, ExtraHeaderArrayRefusesThe21stHeader) {
  SIP_EVENT_MESSAGE record;
  std::vector<std::unique_ptr<CSipHeader>> refused;
  for (int i = 1; i <= 20; ++i) {
    EXPECT_EQ(record.addEtcHeader(new SipURL(CString(u"sip:a@b"))), i);
  }
  // The unique_ptr keeps ownership and only lends the pointer with get(): a refused header stays
  // with the caller, who must free it. With release() the refused header would leak.
  auto extra = std::make_unique<SipURL>(CString(u"sip:c@d"));
  EXPECT_EQ(record.addEtcHeader(extra.get()), 0);
  // Index 20 is the place after the twentieth header. It must stay null, since readers stop at the
  // first null entry.
  EXPECT_EQ(record.etcHeaders[20], nullptr);
  EXPECT_EQ(record.addEtcHeader(nullptr), 0);
  // Free the 20 headers taken through a heap copy of the record.
  SipFreeEventMessage(new SIP_EVENT_MESSAGE(record));
}

TEST_F(EventMessageTest, BodyKindsBecomeTheirObjects) {
  struct Row {
    const char16_t* content_type;
    const char16_t* body;
    uint32_t bit;
  };
  // The "+xml" suffix of application/pidf+xml is enough to be treated as XML. The octet-stream row
  // expects 0, meaning no body object at all.
  const Row rows[] = {
      {u"Content-Type: application/sdp", u"v=0\r\no=- 1 1 IN IP4 192.0.2.1\r\ns=-\r\n",
       SIP_EVENT_FIELD_SDP},
      {u"Content-Type: application/pidf+xml", u"<presence><status>open</status></presence>",
       SIP_EVENT_FIELD_XML},
      {u"Content-Type: text/plain", u"hello", SIP_EVENT_FIELD_TEXT},
      {u"Content-Type: application/octet-stream", u"xyz", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(ketrel_test::Narrow(row.content_type));
    // These messages have no Content-Length, so the body is whatever follows the empty line.
    Record record = Build(SIP_EVENT_RECEIVED_MESSAGE, 0, false, nullptr,
                          Lines({u"MESSAGE sip:bob@biloxi.com SIP/2.0", u"Via: SIP/2.0/UDP 192.0.2.1",
                                 u"To: <sip:bob@biloxi.com>", u"From: <sip:alice@atlanta.com>;tag=1",
                                 u"Call-ID: m1", u"CSeq: 1 MESSAGE", row.content_type},
                                row.body));
    ASSERT_NE(record, nullptr);
    const uint32_t body_bits = SIP_EVENT_FIELD_SDP | SIP_EVENT_FIELD_XML | SIP_EVENT_FIELD_TEXT;
    // Comparing the masked bits with the one expected bit also proves that the other two are
    // clear. The bit and the body pointer must agree, because the bit alone tells a reader which
    // type to cast the pointer to.
    EXPECT_EQ(record->mask & body_bits, row.bit);
    EXPECT_EQ(record->body != nullptr, row.bit != 0);
    if (row.bit == SIP_EVENT_FIELD_TEXT) {
      EXPECT_EQ(*static_cast<CString*>(record->body), CString(u"hello"));
    }
    if (row.bit == SIP_EVENT_FIELD_XML) {
      EXPECT_TRUE(static_cast<CXmlDoc*>(record->body)->isParsed());
    }
    // The content type is kept even for the octet-stream row, where it is the only trace of the
    // body in the record.
    EXPECT_FALSE(record->contentType.IsEmpty());
  }
}

TEST_F(EventMessageTest, AttachedBodyObjectIsTakenOverFromTheMessage) {
  ASSERT_TRUE(message_.Parse(Lines({u"MESSAGE sip:bob@biloxi.com SIP/2.0", u"Via: SIP/2.0/UDP h",
                                    u"To: <sip:bob@biloxi.com>", u"From: <sip:a@b>;tag=1",
                                    u"Call-ID: m1", u"CSeq: 1 MESSAGE",
                                    u"Content-Type: application/xml"},
                                   u"<server><status>kick</status></server>")));
  // Allocated with new because ownership travels: the message holds the document after the
  // assignment below, then the record takes it and frees it.
  auto* document = new CXmlDoc();
  ASSERT_TRUE(document->loadXML(u"<server><status>kick</status></server>"));
  message_.bodyObject = document;
  Record record(SipBuildEventMessage(SIP_EVENT_RECEIVED_MESSAGE, 0, false, nullptr, &message_,
                                     config_.get()));
  ASSERT_NE(record, nullptr);
  // The attached document has the same XML as the message text, so only the pointer comparison can
  // tell a takeover from a second parse. The null left in the message keeps the document from
  // having two owners.
  EXPECT_EQ(record->body, document);
  EXPECT_EQ(message_.bodyObject, nullptr);
}

TEST_F(EventMessageTest, InDialogMessageTakesItsContactFromTheRequestUriFromHeader) {
  Record record = Build(
      SIP_EVENT_RECEIVED_MESSAGE, 0, true, u"key",
      Lines({u"MESSAGE sip:bob@192.0.2.4?from=carol@chicago.com SIP/2.0",
             u"Via: SIP/2.0/UDP 192.0.2.1", u"To: <sip:bob@biloxi.com>;tag=9",
             u"From: <sip:alice@atlanta.com>;tag=1", u"Call-ID: m2", u"CSeq: 2 MESSAGE",
             u"Contact: <sip:alice@pc33.atlanta.com>", u"Content-Length: 0"}));
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(record->isValid(SIP_EVENT_FIELD_CONTACT));
  EXPECT_EQ(record->contact->GetAddress(0), CString(u"sip:carol@chicago.com"));

  // The same URI and Contact outside a dialog give the Contact header's address, so the dialog
  // flag alone makes the difference. This Build parses message_ again while the first record is
  // still alive.
  Record outside = Build(
      SIP_EVENT_RECEIVED_MESSAGE, 0, false, nullptr,
      Lines({u"MESSAGE sip:bob@192.0.2.4?from=carol@chicago.com SIP/2.0",
             u"Via: SIP/2.0/UDP 192.0.2.1", u"To: <sip:bob@biloxi.com>",
             u"From: <sip:alice@atlanta.com>;tag=1", u"Call-ID: m3", u"CSeq: 3 MESSAGE",
             u"Contact: <sip:alice@pc33.atlanta.com>", u"Content-Length: 0"}));
  ASSERT_NE(outside, nullptr);
  ASSERT_TRUE(outside->isValid(SIP_EVENT_FIELD_CONTACT));
  EXPECT_EQ(outside->contact->GetAddress(0), CString(u"sip:alice@pc33.atlanta.com"));
  EXPECT_NE(message_.headers->contact, nullptr);  // the contact is copied, not taken
}

TEST_F(EventMessageTest, RecordWithoutEventIdGivesAnEmptyTextAndCopiesShareObjects) {
  SIP_EVENT_MESSAGE record;
  // Without an event id the getter returns a pointer to empty text and not null, so callers can
  // read its first character unchecked.
  ASSERT_NE(record.getSipEventId(), nullptr);
  EXPECT_EQ(record.getSipEventId()[0], 0);
  EXPECT_EQ(record.retryAfter, -1);
  record.eventId = new CString(u"5");
  record.transactionId = u"t";
  // Copying is shallow for pointers: both records hold the same eventId, while transactionId is a
  // string value of its own. Only one of them may ever be freed.
  SIP_EVENT_MESSAGE copy(record);
  EXPECT_EQ(copy.eventId, record.eventId);
  EXPECT_EQ(copy.transactionId, CString(u"t"));
  // Deleted once by hand, since neither record goes through SipFreeEventMessage here.
  delete record.eventId;
}

TEST_F(EventMessageTest, BuildNeedsAMessage) {
  // A null message gives a null record and not an empty one. Freeing null below has to do nothing,
  // so callers need no check.
  EXPECT_EQ(SipBuildEventMessage(20, 0, false, nullptr, nullptr, config_.get()), nullptr);
  SipFreeEventMessage(nullptr);
}

// A window of our own on the test's thread: posted events wait in its queue.
class EventWindowTest : public EventMessageTest {
 protected:
  // Runs again for each test with the same class name, so the result of RegisterClassW is not
  // checked. The window handle is what counts, and a test that needs it checks it for null.
  EventWindowTest() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.lpszClassName = u"TransactionsEventTestWindow";
    RegisterClassW(&window_class);
    window_ = CreateWindowExW(0, u"TransactionsEventTestWindow", u"events", WS_POPUP, 0, 0, 10,
                              10, nullptr, nullptr, nullptr, nullptr);
  }
  // A test that destroys the window itself sets window_ to null, which keeps it from being
  // destroyed twice.
  ~EventWindowTest() override {
    if (window_ != nullptr) DestroyWindow(window_);
  }

  HWND window_ = nullptr;
};

TEST_F(EventWindowTest, EventIsPostedToTheWindowWithItsTypeAndRecord) {
  ASSERT_NE(window_, nullptr);
  ASSERT_TRUE(message_.Parse(CString(ReadTestMessage("24.2-F01-INVITE.txt").c_str())));
  // On success the record belongs to the posted message, and whoever takes that message from the
  // queue must free it.
  ASSERT_TRUE(SipPostEvent(window_, SIP_EVENT_REQUEST_INVITE, 0, false, nullptr, &message_,
                           config_.get()));
  MSG msg{};
  // The zero range applies no filter, so the first message taken must already be the event.
  // PM_REMOVE takes it out, which lets the last check of this test prove that one call posts one
  // message.
  ASSERT_TRUE(PeekMessageW(&msg, window_, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_SIP_EVENT);
  // Pins the number itself, so a changed constant fails here even though the check above would
  // still pass.
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(SIP_EVENT_REQUEST_INVITE));
  // lParam carries the record's address. Wrapping it at once gives it an owner before a failed
  // ASSERT can leave the test.
  Record record(reinterpret_cast<SIP_EVENT_MESSAGE*>(msg.lParam));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->callId, CString(u"a84b4c76e66710"));
  EXPECT_EQ(record->transactionId, CString(u"a84b4c76e66710s314159"));
  EXPECT_TRUE(record->isValid(SIP_EVENT_FIELD_CONTACT));
  EXPECT_TRUE(record->isValid(SIP_EVENT_FIELD_SDP));  // Content-Type says SDP
  EXPECT_FALSE(PeekMessageW(&msg, window_, 0, 0, PM_REMOVE));
}

TEST_F(EventWindowTest, RecordThatCannotBePostedIsFreedNotLost) {
  ASSERT_TRUE(message_.Parse(CString(ReadTestMessage("24.2-F13-BYE.txt").c_str())));
  EXPECT_FALSE(SipPostEvent(nullptr, SIP_EVENT_REQUEST_BYE, 0, false, nullptr, &message_,
                            config_.get()));
  // Keeps the old handle value after the window is gone, to cover a post to a window that no
  // longer exists as well as one to null. In both cases the function returns false and must free
  // the record itself, as no reader will get it.
  HWND gone = window_;
  DestroyWindow(window_);
  window_ = nullptr;
  EXPECT_FALSE(SipPostEvent(gone, SIP_EVENT_REQUEST_BYE, 0, false, nullptr, &message_,
                            config_.get()));
  // LeakSanitizer reports the records if they were dropped without being freed.
}

}  // namespace
