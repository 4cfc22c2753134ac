// The response shaper against the message model's own response rule (with
// the request's headers an answer does not carry taken out first): the same
// request answered by both gives the same text, for a table of requests,
// codes and changes; and which of the request's headers each kind of answer
// carries.
#include "ketrel/agent/sip_response_shaper.h"

#include <gtest/gtest.h>

#include <string>

#include "ketrel/message/sip_header_set.h"
#include "ketrel/message/sip_message.h"
#include "ketrel/message/sip_name_addr.h"
#include "platform/base/cstring.h"

namespace {

// A request with the headers a response must drop, a compact form, an unknown
// header, two Via lines and a body.
const char16_t kInvite[] =
    u"INVITE sip:bob@biloxi.com SIP/2.0\r\n"
    u"Via: SIP/2.0/UDP pc33.atlanta.com;branch=z9hG4bK776asdhds;rport=5060;received=192.0.2.1\r\n"
    u"v: SIP/2.0/UDP proxy.atlanta.com;branch=z9hG4bKnashds8\r\n"
    u"Max-Forwards: 70\r\n"
    u"To: Bob <sip:bob@biloxi.com>\r\n"
    u"From: Alice <sip:alice@atlanta.com>;tag=1928301774\r\n"
    u"Call-ID: a84b4c76e66710@pc33.atlanta.com\r\n"
    u"CSeq: 314159 INVITE\r\n"
    u"Contact: <sip:alice@pc33.atlanta.com>\r\n"
    u"Authorization: Digest username=\"alice\", realm=\"atlanta.com\", nonce=\"n\", uri=\"sip:bob@biloxi.com\", response=\"r\"\r\n"
    u"Allow: INVITE, ACK, BYE\r\n"
    u"Expires: 60\r\n"
    u"X-Trace: 42\r\n"
    u"Content-Type: application/sdp\r\n"
    u"Content-Length: 4\r\n\r\n"
    u"v=0\n";

// The To header already has a tag, unlike the one in kInvite, so an answer must keep "in-dialog"
// and not add its own.
const char16_t kOptions[] =
    u"OPTIONS sip:carol@chicago.com SIP/2.0\r\n"
    u"Via: SIP/2.0/TCP pc33.atlanta.com;branch=z9hG4bKhjhs8ass877\r\n"
    u"Max-Forwards: 70\r\n"
    u"To: <sip:carol@chicago.com>;tag=in-dialog\r\n"
    u"From: Alice <sip:alice@atlanta.com>;tag=1928301774\r\n"
    u"Call-ID: a84b4c76e66710\r\n"
    u"CSeq: 63104 OPTIONS\r\n"
    u"Accept: application/sdp\r\n"
    u"Content-Length: 0\r\n\r\n";

// One edit to an answer. The same array is applied in order to the model's answer and to the
// shaper, so both sides get identical instructions.
struct Change {
  const char16_t* name;
  const char16_t* value;  // null: removed
};

// The answer as the message model makes it in place on a parsed copy.
CString ModelAnswer(const char16_t* request, int code, const Change* changes, int count,
                    const CString& tag, const char16_t* content_type, const char16_t* body) {
  CSipMessage copy;
  EXPECT_TRUE(copy.Parse(request));
  // The request's body must not return in the answer; a row that wants a body sets one further
  // down.
  copy.ClearBody();
  CSipHeaderSet* headers = copy.headers;
  // Of these requests' headers an answer carries only Via, From, To, Call-ID
  // and CSeq unasked.
  for (const char16_t* name : {u"contact", u"allow", u"expires", u"x-trace", u"accept"}) {
    headers->RemoveHeader(name);
  }
  if (code != 100 && headers->to->tag.IsEmpty()) {
    const CString to = headers->to->Encode() + u";tag=" + tag;
    headers->SetTo(to);
    headers->SetHeaderValue(u"to", to);
  }
  // The changes come after the removals above, so a row can put a dropped header back: "allow" is
  // removed there and set again by the OPTIONS rows.
  for (int i = 0; i < count; ++i) {
    if (changes[i].value == nullptr) {
      headers->RemoveHeader(changes[i].name);
    } else {
      headers->SetHeaderValue(changes[i].name, changes[i].value);
    }
  }
  if (body != nullptr) {
    headers->SetHeaderValue(u"content-type", content_type);
    headers->SetContentType(content_type);
    copy.SetBody(body);
  }
  // The status line comes last, once headers and body are settled, with the reason phrase looked
  // up from the same code.
  CSipResponseBuilder::MakeResponse(code, CSipResponseBuilder::GetReasonPhrase(code), &copy);
  return copy.Encode();
}

TEST(ResponseShaperTest, WritesWhatTheModelsResponseRuleMakesWithoutTouchingTheRequest) {
  // Used with a count of 0, so its entry is never read. It exists because C++ has no empty arrays.
  const Change none[] = {{u"x", nullptr}};
  const Change options_200[] = {{u"allow", u"INVITE, ACK, CANCEL, OPTIONS, BYE"},
                                {u"supported", u"timer"},
                                {u"allow-events", u"presence"}};
  // The shaper leaves Contact out unasked, so this removal names a header that is already absent
  // and must have no effect.
  const Change invite_180[] = {{u"contact", nullptr}};
  const Change invite_422[] = {{u"contact", nullptr}, {u"min-se", u"90"}};
  const Change refused[] = {{u"unsupported", u"100rel"}, {u"x-added", u"1"}};
  struct Row {
    const char* name;
    const char16_t* request;
    int code;
    const Change* changes;
    int count;
    const char16_t* content_type;
    const char16_t* body;
  };
  // "OPTIONS refused" passes a count of 1 and so uses only the Allow entry of options_200. The
  // last body has two Hangul syllables, a space and an emoji: 5 UTF-16 units but 3 + 3 + 1 + 4 =
  // 11 bytes in UTF-8, so a length counted in units would differ.
  const Row rows[] = {
      {"100 gets no tag", kInvite, 100, none, 0, nullptr, nullptr},
      {"180 drops the Contact", kInvite, 180, invite_180, 1, nullptr, nullptr},
      {"200 to INVITE", kInvite, 200, none, 0, nullptr, nullptr},
      {"200 to INVITE with an SDP body", kInvite, 200, none, 0, u"application/sdp",
       u"v=0\r\no=- 1 1 IN IP4 192.0.2.1\r\ns=-"},
      {"422 adds Min-SE in its place", kInvite, 422, invite_422, 2, nullptr, nullptr},
      {"486", kInvite, 486, none, 0, nullptr, nullptr},
      {"420 adds a known and an unknown header", kInvite, 420, refused, 2, nullptr, nullptr},
      {"OPTIONS in a dialog keeps its tag", kOptions, 200, options_200, 3, nullptr, nullptr},
      {"OPTIONS refused", kOptions, 405, options_200, 1, nullptr, nullptr},
      {"OPTIONS with a text body", kOptions, 200, none, 0, u"text/plain", u"hello"},
      {"a body beyond ASCII is counted in its bytes", kOptions, 200, none, 0, u"text/plain",
       u"\uC548\uB155 \U0001F600"},
  };
  for (const Row& row : rows) {
    CSipMessage request;
    ASSERT_TRUE(request.Parse(row.request)) << row.name;
    // Encoded before the shaper exists and compared at the end of the round, since the shaper gets
    // the request itself and not a copy.
    const CString before = request.Encode();
    CSipResponseShaper answer(request, row.code);
    // Called for each row, also where the tag must not be used. The shaper itself has to ignore it
    // for a 100 and for a To that already has a tag.
    answer.SetToTag(u"5f2c9a");
    for (int i = 0; i < row.count; ++i) {
      if (row.changes[i].value == nullptr) {
        answer.Remove(row.changes[i].name);
      } else {
        answer.Set(row.changes[i].name, row.changes[i].value);
      }
    }
    if (row.body != nullptr) answer.SetBody(row.content_type, row.body);
    // Whole texts are compared, so header order, spelling and Content-Length must match the
    // model's as well as the values.
    EXPECT_EQ(answer.Encode(), ModelAnswer(row.request, row.code, row.changes, row.count,
                                           u"5f2c9a", row.content_type, row.body))
        << row.name;
    EXPECT_EQ(request.Encode(), before) << row.name;  // the request is only read
    // The comparison with kOptions is by address, which works because the rows point at that very
    // array.
    EXPECT_EQ(answer.GetToTag(), CString(row.request == kOptions ? u"in-dialog"
                                         : row.code == 100      ? u""
                                                                : u"5f2c9a"))
        << row.name;
  }
}

TEST(ResponseShaperTest, CarriesOnlyTheRequestHeadersItsKindOfAnswerNeeds) {
  // Widens the method name character by character, which is enough for ASCII, and puts it into
  // both the request line and CSeq so that the two agree.
  auto request = [](const char* method) {
    const std::string m(method);
    return CString(std::u16string_view(std::u16string(m.begin(), m.end()) +
                                       u" sip:bob@biloxi.com SIP/2.0\r\n"
                                       u"Via: SIP/2.0/UDP pc33.atlanta.com;branch=z9hG4bK74bf9\r\n"
                                       u"Record-Route: <sip:p1.example.com;lr>\r\n"
                                       u"From: <sip:alice@atlanta.com>;tag=9fxced76sl\r\n"
                                       u"To: <sip:bob@biloxi.com>\r\n"
                                       u"Call-ID: 3848276298220188511@atlanta.com\r\n"
                                       u"CSeq: 2 " +
                                       std::u16string(m.begin(), m.end()) +
                                       u"\r\n"
                                       u"Timestamp: 54\r\n"
                                       u"Expires: 3600\r\n"
                                       u"Session-Expires: 1800\r\n"
                                       u"Supported: timer\r\n"
                                       u"User-Agent: peer/1.0\r\n"
                                       u"X-Peer-Secret: s3cr3t\r\n"
                                       u"Content-Length: 0\r\n\r\n"));
  };
  struct Row {
    const char* method;
    int code;
    const char* carried;  // of Record-Route, Timestamp, Expires, Session-Expires
  };
  // The rows vary method and code over one set of headers. Record-Route comes back in the 180 and
  // in the 200s to INVITE, SUBSCRIBE and NOTIFY, but not in the 100, the refusals or the 200s to
  // REGISTER, OPTIONS and MESSAGE. Expires returns only for the accepted REGISTER.
  const Row rows[] = {
      {"INVITE", 100, "Timestamp"},
      {"INVITE", 180, "Record-Route Session-Expires"},
      {"INVITE", 200, "Record-Route Session-Expires"},
      {"INVITE", 486, ""},
      {"SUBSCRIBE", 200, "Record-Route"},
      {"SUBSCRIBE", 489, ""},
      {"NOTIFY", 200, "Record-Route"},
      {"REGISTER", 200, "Expires"},
      {"REGISTER", 401, ""},
      {"OPTIONS", 200, ""},
      {"MESSAGE", 200, ""},
      {"BYE", 481, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.method) + " " + std::to_string(row.code));
    CSipMessage parsed;
    ASSERT_TRUE(parsed.Parse(request(row.method)));
    CSipResponseShaper answer(parsed, row.code);
    answer.SetToTag(u"5f2c9a");
    const std::string text = platform::ToUtf8(answer.Encode());
    // The leading CRLF ties each name to the start of a line, so text inside another header's
    // value cannot satisfy the check.
    for (const char* always :
         {"\r\nVia: ", "\r\nFrom: ", "\r\nTo: ", "\r\nCall-ID: ", "\r\nCSeq: "}) {
      EXPECT_NE(text.find(always), std::string::npos) << always << "\n" << text;
    }
    // Searched without a line start, so these names may not turn up anywhere in the answer.
    for (const char* never : {"Supported", "User-Agent", "X-Peer-Secret"}) {
      EXPECT_EQ(text.find(never), std::string::npos) << never << "\n" << text;
    }
    const std::string carried = row.carried;
    for (const char* name : {"Record-Route", "Timestamp", "Expires", "Session-Expires"}) {
      // Spaces around both strings make whole names match. Without them "Expires" would be found
      // inside "Session-Expires", and the INVITE 200 row would wrongly expect an Expires header.
      const bool wanted =
          (" " + carried + " ").find(std::string(" ") + name + " ") != std::string::npos;
      // The CRLF in front does the same for the answer's text: "\r\nExpires: " does not match
      // within a "Session-Expires: " line.
      EXPECT_EQ(text.find(std::string("\r\n") + name + ": ") != std::string::npos, wanted)
          << name << "\n"
          << text;
    }
  }
  // What a caller asks for is written whatever the request held.
  CSipMessage parsed;
  ASSERT_TRUE(parsed.Parse(request("OPTIONS")));
  CSipResponseShaper answer(parsed, 200);
  // The request's own "Supported: timer" is not carried by itself, as the table above shows.
  // Matching the whole line below proves that the caller's value was written and not the
  // request's.
  answer.Set(u"supported", u"timer, 100rel");
  EXPECT_NE(platform::ToUtf8(answer.Encode()).find("\r\nSupported: timer, 100rel\r\n"),
            std::string::npos);
}

}  // namespace
