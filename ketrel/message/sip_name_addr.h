// One name-address value with a tag (From, To, Refer-To): the URI, the display
// name and the tag parameter. One thread at a time.
#pragma once

#include <string_view>

#include "ketrel/message/sip_header.h"

class SipURL;

class SipNameAddr : public CSipHeader {
 public:
  explicit SipNameAddr(const CString& text);
  SipNameAddr(const SipNameAddr&) = delete;
  SipNameAddr& operator=(const SipNameAddr&) = delete;
  virtual ~SipNameAddr();

  void Initialize() override;
  // '"Name" <uri>;tag=x', 'Name <uri>;tag=x' or 'uri;tag=x'. Fails on an
  // unterminated quote, two "<", a comma outside quotes and brackets (a second
  // value), or a URI that does not decode. Parameters
  // other than the tag are dropped.
  bool Decode(const CString& text) override;
  // The display name (quoted when it was, or when it needs it), the URI in
  // brackets when needed, then ";tag=" and the tag.
  const CString Encode() override;
  void Dump() override {}
  const CString GetUserAndHost() const;

  SipURL* url = nullptr;  // owned
  CString displayName;
  CString tag;
  int quoted = 0;
  int bracketed = 0;
};

namespace ketrel_message {

// Reads a quoted string starting at text[position] == '"': the unescaped
// content, position moved past the closing quote. False when unterminated.
bool ReadQuoted(const CString& text, int& position, CString* content);

// `value` as an RFC 3261 quoted-string: in double quotes with '"' and '\'
// escaped, so that reading it back (ReadQuoted) gives `value`. A CR or LF cannot
// be written in one; callers refuse such values (HasLineBreak).
CString QuotedString(std::u16string_view value);

// A display name as written in a header: bare when it is tokens and blanks,
// else a quoted string.
CString DisplayNameText(const CString& name, bool force_quotes);

// Whether `text` is an unquoted display name: tokens (RFC 3261 token
// characters) separated by blanks and tabs, nothing else. The empty text is one.
bool IsTokenDisplayName(std::u16string_view text);

// Whether `text` is one RFC 3261 token (at least one token character).
bool IsToken(std::u16string_view text);

}  // namespace ketrel_message
