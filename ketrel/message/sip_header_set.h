// All headers of one message: every raw value in a map under the header's
// canonical lower-case name (compact forms fold into their full names), and
// typed objects for the headers the library reads. One thread at a time.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ketrel/message/sip_header_name.h"
#include "platform/base/cstring.h"

class CTokenList;
class CSipBasicHeader;
class CSipParamHeader;
class SipAccept;
class SipAcceptEncoding;
class SipAcceptLanguage;
class SipAuthentication;
class SipContact;
class SipContentEncoding;
class SipContentType;
class SipCSeq;
class SipExpires;
class SipNameAddr;
class SipRetryAfter;
class SipRoute;
class SipTimestamp;
class SipVia;
class SipWarning;

// Raw header values by lower-case name, each name holding its values in order.
// Each name also keeps the name it is written with and its place in the
// written order: the fixed order of the known headers, then every other name
// in the order it was first stored.
class CSipHeaderMap {
 public:
  // One name with its values. A known header's key and written name are the
  // shared texts of the fixed order; any other header's are its own.
  struct OwnNames {
    CString key;
    CString name;
  };
  struct Entry {
    const CString* listedKey;
    const CString* listedName;
    std::unique_ptr<OwnNames> own;  // set only when listedKey is null
    int rank;
    CTokenList* list;
    bool ownsList;  // the list was given by Set(name, list): deleted with the entry
    const CString& Key() const { return listedKey != nullptr ? *listedKey : own->key; }
    const CString& WrittenName() const {
      return listedName != nullptr ? *listedName : own->name;
    }
  };

  CSipHeaderMap();
  virtual ~CSipHeaderMap();
  CSipHeaderMap(const CSipHeaderMap&) = delete;
  CSipHeaderMap& operator=(const CSipHeaderMap&) = delete;

  // A new empty list of `initial` entries, kept by the map until it is
  // destroyed or RemoveAll, for the Set and Insert forms that take a key. Lists
  // are held in blocks: a message's lists take a few allocations, not one each.
  CTokenList* NewList(int initial);

  bool Has(const WCHAR* name) const;
  // The list stored under the name (owned by the map), or null.
  CTokenList* Get(const WCHAR* name) const;
  // The list of the header at place `listed` of the fixed order, or null.
  CTokenList* GetListed(int listed) const;
  // Stores `list` (taking ownership); a different list stored before is deleted.
  void Set(const WCHAR* name, CTokenList* list);
  // The same for a list made by NewList, naming how a new unknown header is
  // written (the key otherwise). REQUIRES: `list` comes from NewList.
  void Set(const CString& key, CTokenList* list, const CString& writtenName);
  // The same for a key whose place in the written order is known: `listed`
  // is its index in the fixed order, -1 for a header outside it.
  void Set(const CString& key, CTokenList* list, const CString& writtenName, int listed);
  // The same for a key the map does not hold yet (the caller has looked).
  void Insert(const CString& key, CTokenList* list, const CString& writtenName, int listed);
  bool Remove(const WCHAR* name);
  void RemoveAll();

  // The entries in their written order.
  std::vector<const Entry*> Ordered() const;
  // The same into `out` when the map holds at most `capacity` entries; the
  // number of entries either way (nothing is written when it is larger).
  size_t OrderedInto(const Entry** out, size_t capacity) const;

  // The number of headers of the fixed written order.
  static constexpr int kListedCount = 52;

 private:
  // Every lookup is by index, never a walk over all entries: a head of many
  // distinct names is read in time linear in its length.
  Entry* Find(std::u16string_view key) const;
  void Store(const CString& key, CTokenList* list, const CString& writtenName, int listed,
             bool owns);
  void IndexEntry(size_t at);
  void Reindex();

  mutable std::vector<Entry> entries_;
  std::deque<CTokenList> lists_;  // NewList's; a deque never moves them
  int next_rank_ = 0;
  int listed_at_[kListedCount];  // index in entries_ of each listed header, or -1
  size_t unlisted_count_ = 0;
  // Index in entries_ of each other header by key (a view of its own key),
  // made once a message has more than a few of them.
  std::unordered_map<std::u16string_view, size_t> unlisted_at_;
};

class CSipHeaderSet {
 public:
  explicit CSipHeaderSet(const CString& text);
  virtual ~CSipHeaderSet();
  CSipHeaderSet(const CSipHeaderSet&) = delete;
  CSipHeaderSet& operator=(const CSipHeaderSet&) = delete;

  void Initialize();
  // Decodes header lines as a message's head is read (ketrel/message/
  // header_block.h: lines end at LF, a CR before it dropped; a line starting
  // with a blank or tab continues the line before), each through
  // DecodeTextLine; an empty line is skipped. Stops at the first line that
  // fails, keeping it in errorLine.
  bool Decode(const CString& text);
  // One header line as the head's reader gives it, "name: value": the one rule
  // of every reader of header lines (ParseBytes's too). A line without a colon
  // or holding a CR or LF, a name that is no token, or a header that fails
  // (CreateHeader) is refused: false, the line kept in errorLine.
  bool DecodeTextLine(std::u16string_view line);
  // DecodeTextLine of a line of text.
  bool DecodeLine(const CString& line);
  // One header of a line already split and trimmed; `line` is kept in
  // errorLine when it fails. A name that is no token, or a value holding a CR
  // or LF, fails.
  bool DecodeField(const CString& name, const CString& value, const CString& line);
  // Files the value under its canonical name and builds the typed object.
  // False when a checked typed object does not parse (a From or To value is
  // filed all the same, for a refusal to echo), when a header that a
  // message carries once (Call-ID, CSeq, From, To, Max-Forwards,
  // Content-Type, Content-Length) comes again, when Content-Length is not a
  // number or Max-Forwards not one from 0 to 255, or when a Call-ID holds a
  // blank or a comma (it is one word, never a list).
  bool CreateHeader(const CString& name, const CString& value);
  // DecodeField for a name cut from a received line (errorLine is left alone);
  // the value is moved into the header's list. REQUIRES: the value holds no CR
  // or LF (the caller cut it from one line and refused any CR in it).
  bool DecodeWireField(std::u16string_view name, CString&& value);
  // Appends every stored value as "Name: value\r\n" in wire bytes to `out`:
  // the known headers in their fixed order, then every other header in the
  // order it was first stored. The one writer of header lines.
  void EncodeTo(std::string& out);
  // The same lines as text (the wire text of EncodeTo's bytes).
  CString Encode();

  void SetAllow(const CString& text);
  void SetContact(const CString& text);
  void SetContentType(const CString& text);
  void SetCSeq(const CString& text);
  void SetMaxForwards(const CString& text);
  void SetRetryAfter(const CString& text);
  void SetTo(const CString& text);
  // Empty text: -1; else the number as a received Content-Length is read
  // (digits, LWS around them), 0 when it is none.
  void SetContentLength(const CString& text);

  // Map operations by header name in any case and form ("l" is Content-Length).
  // A name that is no token (blanks around it aside), or a name or value
  // holding a CR or LF, is refused (nothing is stored).
  void AddHeaderValue(const WCHAR* name, const CString& value);
  void SetHeaderValue(const WCHAR* name, const CString& value);
  void RemoveHeader(const WCHAR* name);
  bool HasHeader(const WCHAR* name);

  // The first value of the header (any case or form of the name) as it was
  // received or set; "" when absent.
  CString GetFirstValue(const WCHAR* name);
  // The From or To value as received with ";tag=" and `tag` appended when its
  // typed object parsed and has no tag (RFC 3261 8.2.6.2): parameters and
  // escapes stay byte for byte. "" when the header is absent.
  CString TaggedValue(const WCHAR* name, const CString& tag);

  // The first Via value, and its host and port; "" without Via.
  CString GetViaText();
  CString GetViaHost();
  CString GetViaPort();

  // The 16-bit hash of a header name (see HashSipHeaderName).
  static unsigned int HashName(const WCHAR* text, int length);
  // The map key of a header name: the lower-case full name of a known header
  // (compact forms folded), else the lower-cased name.
  static CString KeyOf(const WCHAR* name);

  SipAccept* accept = nullptr;
  SipAcceptEncoding* acceptEncoding = nullptr;
  SipAcceptLanguage* acceptLanguage = nullptr;
  CSipBasicHeader* allow = nullptr;
  SipContact* contact = nullptr;
  SipContentEncoding* contentEncoding = nullptr;
  SipContentType* contentType = nullptr;
  SipCSeq* cseq = nullptr;
  SipExpires* expires = nullptr;
  SipNameAddr* from = nullptr;
  SipNameAddr* to = nullptr;
  SipVia* via = nullptr;
  CSipBasicHeader* maxForwards = nullptr;
  CSipBasicHeader* proxyRequire = nullptr;
  CSipBasicHeader* require = nullptr;
  CSipBasicHeader* supported = nullptr;
  CSipBasicHeader* unsupported = nullptr;
  SipRoute* recordRoute = nullptr;
  SipRetryAfter* retryAfter = nullptr;
  SipRoute* route = nullptr;
  SipTimestamp* timestamp = nullptr;
  SipWarning* warning = nullptr;
  SipContact* referredBy = nullptr;
  SipAuthentication* proxyAuthentication = nullptr;
  SipAuthentication* authentication = nullptr;
  CSipParamHeader* event = nullptr;
  CSipParamHeader* subscriptionState = nullptr;
  CSipBasicHeader* allowEvents = nullptr;
  SipNameAddr* referTo = nullptr;
  CSipBasicHeader* sipETag = nullptr;
  CSipParamHeader* sessionExpires = nullptr;
  CSipParamHeader* minSE = nullptr;

  CString callId;
  CString subject;
  int contentLength = 0;
  CSipHeaderMap* map = nullptr;
  bool parsed = false;
  CString errorLine;

 private:
  // `take`, when given, is `value` itself and may be moved into the list.
  bool CreateNamedHeader(std::u16string_view name, const CString& value, CString* take);
  void DeleteTyped();
};
