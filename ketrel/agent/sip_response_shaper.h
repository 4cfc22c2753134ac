// CSipResponseShaper: the one way this side's answers are made from the
// request they answer, for the automatic answers of the message core and the
// application's explicit ones alike.
#pragma once

#include <vector>

#include "ketrel/message/sip_message.h"
#include "platform/base/cstring.h"
#include "platform/base/types.h"

// Writes the answer `code` to a parsed request without changing or parsing it
// again: the status line, then the request's Via, From, To, Call-ID and CSeq in
// their written order (RFC 3261 8.2.6.2), Timestamp in a 100, Record-Route in
// an answer that makes a dialog (1xx/2xx to INVITE, 2xx to SUBSCRIBE, REFER and
// NOTIFY), Expires in a REGISTER's answer below 300 and Session-Expires in an
// INVITE's from 101 to 299; every other header of the request (an unknown one too)
// only when a change asks for it. Then the To tag added when the request's To
// has none, and the body with its Content-Type and Content-Length. As the
// message model's response rule has it, the answer never carries
// Max-Forwards, SIP-If-Match, Authorization or Proxy-Authorization; Allow only
// for 405 and for a 2xx to INVITE or OPTIONS; Expires only below 300; Contact
// only below 400 (these rules also hold over the changes asked for).
//
// One thread at a time; the request must outlive the shaper and is not
// changed while the shaper lives.
class CSipResponseShaper {
 public:
  // A null reason is the status table's. REQUIRES: `request` parsed, with
  // headers.
  CSipResponseShaper(CSipMessage& request, int code, const WCHAR* reason = nullptr);

  int GetCode() const { return code_; }
  // The method of the request answered.
  SIP_METHOD_TYPE GetMethod() const;
  // The request's To tag (empty when it has none).
  const CString& RequestToTag() const { return request_to_tag_; }
  // The To tag of the answer: the request's own when it has one, else `tag`
  // (no tag is ever added to a 100).
  void SetToTag(const CString& tag);
  const CString& GetToTag() const { return to_tag_; }
  // Replaces every value of the header (any case or form of the name) by
  // `value`, or adds it in its place of the written order.
  void Set(const WCHAR* name, const CString& value);
  void Remove(const WCHAR* name);
  // The body and its type. Without one (the default) the answer has no body
  // and no Content-Type. An SDP body ends with CRLF.
  void SetBody(const WCHAR* content_type, const CString& body);

  // The whole answer's text.
  CString Encode() const;

 private:
  struct Change {
    CString key;
    bool remove;
    CString value;
  };
  void Put(const WCHAR* name, bool remove, const CString& value);
  // Whether a header of the request under `key` goes into the answer unasked.
  bool CopiesFromRequest(const CString& key) const;

  CSipMessage& request_;
  const int code_;
  CString reason_;
  CString request_to_tag_;
  CString to_tag_;
  CString content_type_;
  CString body_;
  std::vector<Change> changes_;
};
