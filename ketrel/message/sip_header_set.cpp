// The header set of a message: raw values by canonical name and typed objects.
#include "ketrel/message/sip_header_set.h"

#include <algorithm>
#include <array>
#include <utility>

#include "ketrel/message/header_block.h"
#include "ketrel/message/message_text.h"
#include "ketrel/message/sip_authentication.h"
#include "ketrel/message/sip_contact.h"
#include "ketrel/message/sip_list_headers.h"
#include "ketrel/message/sip_name_addr.h"
#include "ketrel/message/sip_parameter.h"
#include "ketrel/message/sip_single_headers.h"
#include "ketrel/message/sip_via.h"
#include "ketrel/support/token_list.h"
#include "ketrel/support/wire_text.h"

using ketrel_message::HasLineBreak;
using ketrel_message::SplitOutside;
using ketrel_message::TokenAt;
using ketrel_message::TrimLws;

namespace {

// This is the largest value an int can hold, so the casts of a parsed length to int cannot
// overflow: 2147483647 is accepted and 2147483648 is out of range.
constexpr long long kMaxContentLength = 0x7FFFFFFFLL;

// Takes ownership of `object`. The argument is built before the old object is deleted, so `field`
// still holds the old one if building throws. Deleting a null field does nothing, but passing the
// pointer already in `field` would leave it dangling.
template <class T>
void Replace(T*& field, T* object) {
  delete field;
  field = object;
}

// Decodes text into the typed header, making it with `make` the first time.
template <class T, class Make>
void SetTyped(T*& field, const CString& text, Make make) {
  // An object that exists is reused in place, so pointers to it held elsewhere stay valid. `make`
  // builds from the text itself, which is why only the other branch decodes.
  if (field == nullptr) {
    field = make();
  } else {
    field->Initialize();
    field->Decode(text);
  }
}

// The order in which the known headers are written; every other name follows
// them in the order it was first stored.
constexpr const WCHAR* kEncodeOrder[] = {
    u"Via", u"Max-Forwards", u"Record-Route", u"Route", u"Proxy-Authenticate",
    u"Proxy-Authorization", u"Proxy-Require", u"From", u"To", u"Call-ID", u"CSeq", u"Contact",
    u"Alert-Info", u"Authentication-Info", u"Authorization", u"Call-Info", u"Date",
    u"Error-Info", u"In-Reply-To", u"MIME-Version", u"Min-Expires", u"Organization",
    u"Priority", u"Reply-To", u"Require", u"Retry-After", u"Server", u"Subject", u"Timestamp",
    u"Unsupported", u"User-Agent", u"Warning", u"WWW-Authenticate", u"Expires", u"Allow",
    u"Accept", u"Allow-Events", u"Event", u"Refer-To", u"SIP-ETag", u"SIP-If-Match",
    u"Subscription-State", u"Accept-Encoding", u"Accept-Language", u"Supported",
    u"Session-Expires", u"Min-SE", u"Content-Type", u"Content-Disposition",
    u"Content-Encoding", u"Content-Language", u"Content-Length"};
// The static_assert further down ties this count to CSipHeaderMap::kListedCount, so a name added
// to the list needs that constant raised too.
constexpr int kEncodeOrderCount = static_cast<int>(sizeof(kEncodeOrder) / sizeof(kEncodeOrder[0]));
// 1048576, far above any index of kEncodeOrder, so one comparison of ranks puts every unlisted
// header after the listed ones.
constexpr int kUnlistedRank = 1 << 20;

// Place of a known header's full form in kEncodeOrder, or -1.
int ListedRankOfId(SIP_HEADER_NAME id) {
  // (identifier, place) sorted by identifier.
  static const std::array<std::pair<unsigned int, int>, kEncodeOrderCount> ids = [] {
    // Built once, on the first call. Each row pairs a header's identifier with its index in
    // kEncodeOrder, so Via yields (its identifier, 0) and Max-Forwards (its identifier, 1).
    std::array<std::pair<unsigned int, int>, kEncodeOrderCount> table{};
    for (int i = 0; i < kEncodeOrderCount; ++i) {
      const CString name(kEncodeOrder[i]);
      table[static_cast<size_t>(i)] = {
          static_cast<unsigned int>(IdentifySipHeaderName(name.GetString(), name.GetLength())), i};
    }
    // The binary search below needs this order, since kEncodeOrder is arranged for writing and not
    // by identifier.
    std::sort(table.begin(), table.end());
    return table;
  }();
  if (id == SIP_HDR_UNKNOWN) return -1;
  // Places start at 0, so a pair with -1 sorts just before the row of the same identifier, and the
  // search lands on that row when there is one.
  const auto it = std::lower_bound(ids.begin(), ids.end(),
                                   std::pair<unsigned int, int>(static_cast<unsigned int>(id), -1));
  return it != ids.end() && it->first == static_cast<unsigned int>(id) ? it->second : -1;
}

// The lower-case key and the written name of each header of kEncodeOrder.
struct ListedName {
  CString key;
  CString name;
};

// REQUIRES: 0 <= index < kEncodeOrderCount, which is not checked here. The table does not change
// once built, so map entries can keep pointers to its texts for as long as they live.
const ListedName& ListedNameAt(int index) {
  static const std::vector<ListedName> names = [] {
    std::vector<ListedName> table;
    for (const WCHAR* name : kEncodeOrder) {
      CString key(name);
      key.MakeLower();
      table.push_back(ListedName{key, CString(name)});
    }
    return table;
  }();
  return names[static_cast<size_t>(index)];
}

// Place of a key in kEncodeOrder, or -1 (a compact form is no key of it).
int ListedRank(std::u16string_view key) {
  // A compact name such as "v" has an identifier of its own that folds to another one. Comparing
  // the two tells it from the full name, and it gets -1 here.
  const SIP_HEADER_NAME id = IdentifySipHeaderName(key.data(), static_cast<int>(key.size()));
  if (FullFormOfSipHeader(id) != id) return -1;
  return ListedRankOfId(id);
}

// The lower-case name of a known identifier (the map key of its header).
const CString& LowerCaseName(SIP_HEADER_NAME id) {
  // The rows keep the order of SIP_HEADER_NAME_TABLE and are not sorted here, so the binary search
  // below relies on that table being in ascending order of identifier.
  static const std::vector<std::pair<unsigned int, CString>> names = [] {
    std::vector<std::pair<unsigned int, CString>> table;
    for (int i = 0; i < SIP_HEADER_NAME_TABLE_COUNT; ++i) {
      CString lower(SIP_HEADER_NAME_TABLE[i].name);
      lower.MakeLower();
      table.emplace_back(SIP_HEADER_NAME_TABLE[i].id, lower);
    }
    return table;
  }();
  const auto it = std::lower_bound(
      names.begin(), names.end(), static_cast<unsigned int>(id),
      [](const std::pair<unsigned int, CString>& row, unsigned int wanted) { return row.first < wanted; });
  // An identifier without a row gets the first row's name, so callers must rule out
  // SIP_HDR_UNKNOWN before they call.
  return it != names.end() && it->first == static_cast<unsigned int>(id) ? it->second
                                                                          : names.front().second;
}

// A header name: one or more token characters (RFC 3261 25.1).
bool IsToken(std::u16string_view name) {
  static const std::array<bool, 128> token = [] {
    std::array<bool, 128> table{};
    for (int c = 0; c < 128; ++c) {
      table[static_cast<size_t>(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                      (c >= '0' && c <= '9') ||
                                      std::string_view("-.!%*_+`'~").find(static_cast<char>(c)) !=
                                          std::string_view::npos;
    }
    return table;
  }();
  // The loop below would accept an empty name, so it is refused first.
  if (name.empty()) return false;
  for (const WCHAR c : name) {
    // The range test comes first because it keeps the index inside the 128 entries of the table.
    if (c >= 128 || !token[c]) return false;
  }
  return true;
}

}  // namespace

// ---- CSipHeaderMap

static_assert(CSipHeaderMap::kListedCount == kEncodeOrderCount);

namespace {

// Other headers a message holds before they are found through a hash index.
constexpr size_t kUnlistedScanned = 8;

}  // namespace

// Room for the headers of a usual message in a block small enough for the
// allocator's fast path.
CSipHeaderMap::CSipHeaderMap() {
  entries_.reserve(16);
  // The array has no initializer of its own, and 0 would be a valid index, so each place must be
  // marked absent before the first lookup.
  std::fill(std::begin(listed_at_), std::end(listed_at_), -1);
}

// Entries hold plain pointers, so the lists handed over through Set(name, list) are freed here
// explicitly. Those made by NewList belong to `lists_`.
CSipHeaderMap::~CSipHeaderMap() { RemoveAll(); }

// Accepts -1, the place of a header outside the fixed order, and returns null for it, so callers
// can pass a rank without testing it.
CTokenList* CSipHeaderMap::GetListed(int listed) const {
  if (listed < 0 || listed >= kListedCount || listed_at_[listed] < 0) return nullptr;
  return entries_[static_cast<size_t>(listed_at_[listed])].list;
}

// Tries the slot of a listed header first, then either the hash index or a short scan for other
// names. The key is compared exactly, so callers pass it lower-cased and folded. The result points
// into `entries_` and holds only until an entry is added or removed.
CSipHeaderMap::Entry* CSipHeaderMap::Find(std::u16string_view key) const {
  const int listed = ListedRank(key);
  if (listed >= 0) {
    // A listed header's entry holds its key exactly when the key is the
    // lower-case name.
    const int at = listed_at_[listed];
    if (at < 0 || entries_[static_cast<size_t>(at)].Key().str() != key) return nullptr;
    return &entries_[static_cast<size_t>(at)];
  }
  // The hash index is filled only once there are more than kUnlistedScanned other headers. Up to
  // that number it is empty and the scan below must answer.
  if (unlisted_count_ > kUnlistedScanned) {
    const auto found = unlisted_at_.find(key);
    return found == unlisted_at_.end() ? nullptr : &entries_[found->second];
  }
  for (Entry& entry : entries_) {
    if (entry.own != nullptr && entry.own->key.str() == key) return &entry;
  }
  return nullptr;
}

// Records where the entry at `at` can be found. The entry must already be in `entries_`, because
// building the hash index reads them all.
void CSipHeaderMap::IndexEntry(size_t at) {
  const Entry& entry = entries_[at];
  if (entry.own == nullptr) {
    listed_at_[entry.rank] = static_cast<int>(at);
    return;
  }
  ++unlisted_count_;
  // Worked through: the eighth unlisted header leaves the index empty, the ninth enters all nine
  // at once, and from the tenth on one is added at a time.
  if (unlisted_count_ == kUnlistedScanned + 1) {
    for (size_t i = 0; i < entries_.size(); ++i) {
      // The index key is a view of text inside the entry's heap-allocated OwnNames. That object
      // stays put when `entries_` grows and moves its elements, so the view stays valid.
      if (entries_[i].own != nullptr) unlisted_at_.emplace(entries_[i].own->key.str(), i);
    }
  } else if (unlisted_count_ > kUnlistedScanned + 1) {
    // During Reindex the build above has already entered the later entries too. emplace then
    // leaves the existing row alone, and that row holds the same index.
    unlisted_at_.emplace(entry.own->key.str(), at);
  }
}

// Rebuilds the lookups from nothing, in time linear in the number of entries. It is needed after
// an erase, which shifts the indexes of later entries and destroys the text that a view in
// `unlisted_at_` refers to.
void CSipHeaderMap::Reindex() {
  std::fill(std::begin(listed_at_), std::end(listed_at_), -1);
  unlisted_count_ = 0;
  unlisted_at_.clear();
  for (size_t i = 0; i < entries_.size(); ++i) IndexEntry(i);
}

// The new list is found by no lookup until it is passed to Set or Insert. When its entry is
// removed, the list itself stays in `lists_` until RemoveAll or the destructor.
CTokenList* CSipHeaderMap::NewList(int initial) { return &lists_.emplace_back(initial); }

bool CSipHeaderMap::Has(const WCHAR* name) const {
  return name != nullptr && Find(name) != nullptr;
}

CTokenList* CSipHeaderMap::Get(const WCHAR* name) const {
  if (name == nullptr) return nullptr;
  const Entry* entry = Find(name);
  return entry == nullptr ? nullptr : entry->list;
}

// The list is taken over in every case, even with a null name, so the caller must not delete it
// afterwards. The name is used as the key just as given: it is neither lower-cased nor folded
// here.
void CSipHeaderMap::Set(const WCHAR* name, CTokenList* list) {
  if (name == nullptr) {
    delete list;
    return;
  }
  const CString key(name);
  Store(key, list, key, ListedRank(key.str()), true);
}

void CSipHeaderMap::Set(const CString& key, CTokenList* list, const CString& writtenName) {
  Set(key, list, writtenName, ListedRank(key.str()));
}

// Passes false for ownership because `lists_` holds the list by value, and deleting it through the
// entry would free memory twice.
void CSipHeaderMap::Set(const CString& key, CTokenList* list, const CString& writtenName,
                        int listed) {
  Store(key, list, writtenName, listed, false);
}

// Common path of the Set forms. For a key already present only the list and its ownership change:
// the entry keeps the written name and rank it got first, and `writtenName` is ignored.
void CSipHeaderMap::Store(const CString& key, CTokenList* list, const CString& writtenName,
                          int listed, bool owns) {
  Entry* entry = Find(key.str());
  if (entry == nullptr) {
    Insert(key, list, writtenName, listed);
    // Insert marks the list as not owned and appends the entry at the end, so the flag is
    // corrected on the last element.
    entries_.back().ownsList = owns;
    return;
  }
  // Storing the same list again must not delete it, and a list from NewList is not the entry's to
  // delete.
  if (entry->list != list && entry->ownsList) delete entry->list;
  entry->list = list;
  entry->ownsList = owns;
}

// Appends without looking for the key, so a key already present would end up with two entries,
// both of them written. For a listed header `key` and `writtenName` are not used, as the shared
// texts stand in for them.
void CSipHeaderMap::Insert(const CString& key, CTokenList* list, const CString& writtenName,
                           int listed) {
  if (listed >= 0) {
    const ListedName& names = ListedNameAt(listed);
    entries_.push_back(Entry{&names.key, &names.name, nullptr, listed, list, false});
  } else {
    // Unlisted ranks count up from 1048576: the first such header gets that value and the next
    // 1048577, which keeps the order of first storing. The counter is not reset by RemoveAll, as
    // only the relative order matters.
    entries_.push_back(
        Entry{nullptr, nullptr, std::make_unique<OwnNames>(OwnNames{key, writtenName}),
              kUnlistedRank + next_rank_++, list, false});
  }
  IndexEntry(entries_.size() - 1);
}

// Takes the key as stored, like Find. False means that the name was null or that nothing was
// stored under it.
bool CSipHeaderMap::Remove(const WCHAR* name) {
  if (name == nullptr) return false;
  Entry* entry = Find(name);
  if (entry == nullptr) return false;
  // An Entry has no destructor that frees its list, so an owned one must go before the erase loses
  // the pointer.
  if (entry->ownsList) delete entry->list;
  entries_.erase(entries_.begin() + (entry - entries_.data()));
  Reindex();
  return true;
}

// Owned lists are deleted while the entries still point to them. The entries are then dropped
// before `lists_`, so that none is left pointing to a destroyed list.
void CSipHeaderMap::RemoveAll() {
  for (Entry& entry : entries_) {
    if (entry.ownsList) delete entry.list;
  }
  entries_.clear();
  lists_.clear();
  Reindex();
}

// The pointers refer into `entries_`, so the result is valid only until the map changes. The
// capacity passed on equals the number of entries, so it is large enough.
std::vector<const CSipHeaderMap::Entry*> CSipHeaderMap::Ordered() const {
  std::vector<const Entry*> ordered(entries_.size());
  OrderedInto(ordered.data(), ordered.size());
  return ordered;
}

size_t CSipHeaderMap::OrderedInto(const Entry** out, size_t capacity) const {
  // With a capacity of 32, a map of 32 entries is written out, while one of 40 returns 40 and
  // leaves `out` untouched. The caller detects this by comparing the result with its capacity.
  if (entries_.size() > capacity) return entries_.size();
  for (size_t i = 0; i < entries_.size(); ++i) out[i] = &entries_[i];
  // The sort need not be stable, because ranks do not repeat while each header has a single entry.
  std::sort(out, out + entries_.size(),
            [](const Entry* a, const Entry* b) { return a->rank < b->rank; });
  return entries_.size();
}

// ---- CSipHeaderSet

CSipHeaderSet::CSipHeaderSet(const CString& text) {
  // Must come before Decode, which files headers into `map` without checking it for null. Decode's
  // result is not returned from here: callers read `parsed`, and `errorLine` for the line that
  // failed.
  Initialize();
  Decode(std::move(text));
}

CSipHeaderSet::~CSipHeaderSet() {
  DeleteTyped();
  delete map;
}

// The casts are needed because Replace deduces T from both arguments and a bare nullptr gives it
// none. A typed pointer added to the class needs a row here, or its object leaks.
void CSipHeaderSet::DeleteTyped() {
  Replace(accept, static_cast<SipAccept*>(nullptr));
  Replace(acceptEncoding, static_cast<SipAcceptEncoding*>(nullptr));
  Replace(acceptLanguage, static_cast<SipAcceptLanguage*>(nullptr));
  Replace(allow, static_cast<CSipBasicHeader*>(nullptr));
  Replace(contact, static_cast<SipContact*>(nullptr));
  Replace(contentEncoding, static_cast<SipContentEncoding*>(nullptr));
  Replace(contentType, static_cast<SipContentType*>(nullptr));
  Replace(cseq, static_cast<SipCSeq*>(nullptr));
  Replace(expires, static_cast<SipExpires*>(nullptr));
  Replace(from, static_cast<SipNameAddr*>(nullptr));
  Replace(to, static_cast<SipNameAddr*>(nullptr));
  Replace(via, static_cast<SipVia*>(nullptr));
  Replace(maxForwards, static_cast<CSipBasicHeader*>(nullptr));
  Replace(proxyRequire, static_cast<CSipBasicHeader*>(nullptr));
  Replace(require, static_cast<CSipBasicHeader*>(nullptr));
  Replace(supported, static_cast<CSipBasicHeader*>(nullptr));
  Replace(unsupported, static_cast<CSipBasicHeader*>(nullptr));
  Replace(recordRoute, static_cast<SipRoute*>(nullptr));
  Replace(retryAfter, static_cast<SipRetryAfter*>(nullptr));
  Replace(route, static_cast<SipRoute*>(nullptr));
  Replace(timestamp, static_cast<SipTimestamp*>(nullptr));
  Replace(warning, static_cast<SipWarning*>(nullptr));
  Replace(referredBy, static_cast<SipContact*>(nullptr));
  Replace(proxyAuthentication, static_cast<SipAuthentication*>(nullptr));
  Replace(authentication, static_cast<SipAuthentication*>(nullptr));
  Replace(event, static_cast<CSipParamHeader*>(nullptr));
  Replace(subscriptionState, static_cast<CSipParamHeader*>(nullptr));
  Replace(allowEvents, static_cast<CSipBasicHeader*>(nullptr));
  Replace(referTo, static_cast<SipNameAddr*>(nullptr));
  Replace(sipETag, static_cast<CSipBasicHeader*>(nullptr));
  Replace(sessionExpires, static_cast<CSipParamHeader*>(nullptr));
  Replace(minSE, static_cast<CSipParamHeader*>(nullptr));
}

void CSipHeaderSet::Initialize() {
  parsed = false;
  // The first call makes the map and later calls empty it. Decoding, encoding and the map
  // operations use `map` without a null check, so it has to exist before any of them runs.
  if (map == nullptr) {
    map = new CSipHeaderMap();
    contentLength = 0;
    callId.Empty();
    subject.Empty();
  } else {
    map->RemoveAll();
  }
}

unsigned int CSipHeaderSet::HashName(const WCHAR* text, int length) {
  return HashSipHeaderName(text, length);
}

namespace {

// A name that is a token (blanks and tabs around it aside) and a value, both
// without CR or LF:
// nothing given through the map operations can break a line on the wire.
bool IsSettable(const WCHAR* name, const CString& value) {
  if (name == nullptr) return false;
  const std::u16string_view written(name);
  // Line breaks are searched for in the whole name and not in the trimmed one, so the answer does
  // not depend on what trimming cuts off.
  return written.find_first_of(u"\r\n") == std::u16string_view::npos &&
         IsToken(ketrel_message::TrimView(written)) && !HasLineBreak(value);
}

// The map key of a header name: a shared text for a known header, else the
// lower-cased name written into `storage`.
const CString& KeyRef(const WCHAR* name, CString& storage) {
  const std::u16string_view view =
      ketrel_message::TrimView(name == nullptr ? std::u16string_view() : std::u16string_view(name));
  const SIP_HEADER_NAME id = FullFormOfSipHeader(
      IdentifySipHeaderName(view.data(), static_cast<int>(view.size())));
  // "l" gives the shared text "content-length" and leaves `storage` untouched. "X-Foo" gives
  // "x-foo" in `storage`, which must therefore outlive the returned reference.
  if (id != SIP_HDR_UNKNOWN) return LowerCaseName(id);
  storage = CString(view);
  storage.MakeLower();
  return storage;
}

}  // namespace

CString CSipHeaderSet::KeyOf(const WCHAR* name) {
  CString storage;
  return KeyRef(name, storage);
}

bool CSipHeaderSet::Decode(const CString& text) {
  // The head's one line reader, over the text's wire bytes; an empty line
  // here separates nothing, so reading goes on after it.
  const std::string bytes = ketrel::TextToWire(text);
  // The reader walks `bytes` in place, so that string has to live until the loop is done.
  const char* position = bytes.data();
  const char* const end = position + bytes.size();
  for (;;) {
    ketrel_message::HeaderLines lines(position, end);
    std::string_view line;
    while (lines.Next(&line)) {
      // Headers of earlier lines stay filed when a later line fails. DecodeTextLine has by then
      // cleared `parsed` and kept the line.
      if (!DecodeTextLine(ketrel::WireToText(line).str())) return false;
    }
    // A reader that stopped at an empty line reports ended(), and reading resumes at rest().
    // Otherwise the text is used up. So "A: 1", an empty line and "B: 2" file both headers.
    if (!lines.ended()) break;
    position = lines.rest();
  }
  parsed = true;
  return true;
}

bool CSipHeaderSet::DecodeTextLine(std::u16string_view line) {
  // A line without a colon is no header: refused, never dropped. A CR left
  // inside a line would break it on the wire.
  const size_t colon = line.find(u':');
  // The split is at the first colon, so "To: sip:b@h" has the name "To" and the value "sip:b@h".
  // The missing colon must be tested first, because the substr calls below depend on its position.
  if (colon == std::u16string_view::npos ||
      line.find_first_of(u"\r\n") != std::u16string_view::npos ||
      !DecodeWireField(ketrel_message::TrimView(line.substr(0, colon)),
                       CString(ketrel_message::TrimView(line.substr(colon + 1))))) {
    parsed = false;
    errorLine = CString(line);
    return false;
  }
  return true;
}

bool CSipHeaderSet::DecodeLine(const CString& line) { return DecodeTextLine(line.str()); }

bool CSipHeaderSet::DecodeField(const CString& name, const CString& value, const CString& line) {
  // The value is filed as it stands, without trimming, and is copied into the list, since
  // CreateHeader passes nothing to move from.
  if (HasLineBreak(value) || !IsToken(name.str()) || !CreateHeader(name, value)) {
    parsed = false;
    errorLine = line;
    return false;
  }
  return true;
}

// Checks neither the name for token characters nor the value for line breaks, and leaves `parsed`
// and `errorLine` alone. Callers with unchecked input go through DecodeField or DecodeTextLine.
bool CSipHeaderSet::CreateHeader(const CString& name, const CString& value) {
  return CreateNamedHeader(name.str(), value, nullptr);
}

bool CSipHeaderSet::DecodeWireField(std::u16string_view name, CString&& value) {
  // The value goes in twice: as the text to read and as the string to move from. It is moved only
  // in the last step, after the typed object is built, so a header refused before that leaves it
  // untouched.
  if (!IsToken(name) || !CreateNamedHeader(name, value, &value)) {
    parsed = false;
    return false;
  }
  return true;
}

// The common path of every decoded header: fold the name, refuse a second copy of a once-only
// header, build the typed object, then append the raw value to the map. The repeat check must
// precede the build, or a refused second From would already have replaced the first one's object.
bool CSipHeaderSet::CreateNamedHeader(std::u16string_view name, const CString& value,
                                      CString* take) {
  // Folding comes first, so that "f" and "From" count as the same header in the repeat check and
  // in the map.
  const SIP_HEADER_NAME id =
      FullFormOfSipHeader(IdentifySipHeaderName(name.data(), static_cast<int>(name.size())));
  // A header of the fixed order is found by its place, any other by its key.
  const int rank = ListedRankOfId(id);
  // `key` may refer to this string, so it is declared in the function's scope. It is filled only
  // for unknown names, as known ones use shared texts.
  CString unknown_key;
  if (id == SIP_HDR_UNKNOWN) {
    unknown_key = CString(name);
    unknown_key.MakeLower();
  }
  const CString& key = rank >= 0                ? ListedNameAt(rank).key
                       : id == SIP_HDR_UNKNOWN ? unknown_key
                                               : LowerCaseName(id);
  switch (id) {
    case SIP_HDR_CALL_ID:
    case SIP_HDR_CSEQ:
    case SIP_HDR_FROM:
    case SIP_HDR_TO:
    case SIP_HDR_MAX_FORWARDS:
    case SIP_HDR_CONTENT_TYPE:
    case SIP_HDR_CONTENT_LENGTH:
      // A message carries these once (RFC 3261 7.3.1, 20): a second is refused.
      if (map->GetListed(rank) != nullptr) return false;
      break;
    default:
      break;
  }
  bool ok = true;
  switch (id) {
    case SIP_HDR_CALL_ID:
      // One word (RFC 3261 25.1 callid): a blank or comma would make a list.
      // An empty one is the agent's to refuse, as a missing one is.
      if (value.str().find_first_of(u" \t,") != std::u16string::npos) return false;
      callId = value;
      break;
    case SIP_HDR_SUBJECT:
      subject = value;
      break;
    case SIP_HDR_CONTENT_LENGTH: {
      // The body's framing: digits only, never guessed.
      long long length = 0;
      // A failed parse returns before anything is stored, so `contentLength` keeps its earlier
      // value and the map gets no entry.
      if (!ketrel_message::ParseWireNumber(value, 0, kMaxContentLength, &length)) return false;
      contentLength = static_cast<int>(length);
      break;
    }
    case SIP_HDR_ACCEPT:
      // Where a header may come more than once, Replace leaves the typed object holding the latest
      // line, while the map keeps the values of all lines. Via, Route and Record-Route below keep
      // the first instead.
      Replace(accept, new SipAccept(value));
      ok = accept->isParsed();
      break;
    case SIP_HDR_ACCEPT_ENCODING:
      // No isParsed test follows here, so the value is filed whatever the typed object made of it.
      // The same goes for the other cases that leave `ok` alone.
      Replace(acceptEncoding, new SipAcceptEncoding(value));
      break;
    case SIP_HDR_ACCEPT_LANGUAGE:
      Replace(acceptLanguage, new SipAcceptLanguage(value));
      ok = acceptLanguage->isParsed();
      break;
    case SIP_HDR_ALLOW:
      Replace(allow, new CSipBasicHeader(SIP_HDR_ALLOW, value, nullptr));
      break;
    case SIP_HDR_CONTACT:
      Replace(contact, new SipContact(value));
      ok = contact->isParsed();
      break;
    case SIP_HDR_REFERRED_BY:
      Replace(referredBy, new SipContact(value));
      ok = referredBy->isParsed();
      break;
    case SIP_HDR_CONTENT_ENCODING:
      Replace(contentEncoding, new SipContentEncoding(value));
      break;
    case SIP_HDR_CONTENT_TYPE:
      Replace(contentType, new SipContentType(value));
      ok = contentType->isParsed();
      break;
    case SIP_HDR_CSEQ:
      Replace(cseq, new SipCSeq(value));
      ok = cseq->isParsed();
      break;
    case SIP_HDR_EXPIRES:
      Replace(expires, new SipExpires(value));
      break;
    case SIP_HDR_FROM:
      Replace(from, new SipNameAddr(value));
      ok = from->isParsed();
      break;
    case SIP_HDR_TO:
      Replace(to, new SipNameAddr(value));
      ok = to->isParsed();
      break;
    case SIP_HDR_REFER_TO:
      Replace(referTo, new SipNameAddr(value));
      break;
    case SIP_HDR_VIA:
      // Later Via lines skip this block with `ok` still true, so they are filed raw without being
      // parsed.
      if (via == nullptr) {
        // The typed Via is the first value of the first Via line.
        const size_t cut = ketrel_message::FirstCutOutside(value.str(), u',');
        // For a value "A, B" the object is built from "A" alone, while the map receives the whole
        // "A, B".
        via = cut == std::u16string_view::npos
                  ? new SipVia(value)
                  : new SipVia(CString(std::u16string_view(value.str()).substr(0, cut)));
        ok = via->isParsed();
      }
      break;
    case SIP_HDR_RECORD_ROUTE:
      // Only the first line builds the object. For later lines `ok` repeats that object's result,
      // and their own text is filed unparsed. Route works the same way.
      if (recordRoute == nullptr) recordRoute = new SipRoute(value);
      ok = recordRoute->isParsed();
      break;
    case SIP_HDR_ROUTE:
      if (route == nullptr) route = new SipRoute(value);
      ok = route->isParsed();
      break;
    case SIP_HDR_RETRY_AFTER:
      Replace(retryAfter, new SipRetryAfter(value));
      break;
    case SIP_HDR_TIMESTAMP:
      Replace(timestamp, new SipTimestamp(value));
      ok = timestamp->isParsed();
      break;
    case SIP_HDR_WARNING:
      Replace(warning, new SipWarning(value));
      ok = warning->isParsed();
      break;
    case SIP_HDR_PROXY_AUTHENTICATE:
    case SIP_HDR_PROXY_AUTHORIZATION:
      // The challenge and the credentials share one field, so the one filed last is the one kept.
      // The map still holds both under their own names.
      Replace(proxyAuthentication, new SipAuthentication(value, true));
      break;
    case SIP_HDR_WWW_AUTHENTICATE:
    case SIP_HDR_AUTHORIZATION:
      Replace(authentication, new SipAuthentication(value, false));
      break;
    case SIP_HDR_MAX_FORWARDS: {
      long long hops = 0;  // RFC 3261 20.22: 0 to 255
      // The range is tested here because the typed object below is built from the text and not
      // from the parsed number.
      if (!ketrel_message::ParseWireNumber(value, 0, 255, &hops)) return false;
      Replace(maxForwards, new CSipBasicHeader(SIP_HDR_MAX_FORWARDS, value, nullptr));
      break;
    }
    case SIP_HDR_PROXY_REQUIRE:
      Replace(proxyRequire, new CSipBasicHeader(SIP_HDR_PROXY_REQUIRE, value, nullptr));
      break;
    case SIP_HDR_REQUIRE:
      Replace(require, new CSipBasicHeader(SIP_HDR_REQUIRE, value, nullptr));
      break;
    case SIP_HDR_SUPPORTED:
      Replace(supported, new CSipBasicHeader(SIP_HDR_SUPPORTED, value, nullptr));
      break;
    case SIP_HDR_UNSUPPORTED:
      Replace(unsupported, new CSipBasicHeader(SIP_HDR_UNSUPPORTED, value, nullptr));
      break;
    case SIP_HDR_ALLOW_EVENTS:
      Replace(allowEvents, new CSipBasicHeader(SIP_HDR_ALLOW_EVENTS, value, nullptr));
      break;
    case SIP_HDR_SIP_ETAG:
    case SIP_HDR_SIP_IF_MATCH:
      // Two headers share this field, so the identifier passed on tells which of them the object
      // came from.
      Replace(sipETag, new CSipBasicHeader(id, value, nullptr));
      break;
    case SIP_HDR_EVENT:
      Replace(event, new CSipParamHeader(SIP_HDR_EVENT, value, u';', nullptr));
      break;
    case SIP_HDR_SUBSCRIPTION_STATE:
      Replace(subscriptionState,
              new CSipParamHeader(SIP_HDR_SUBSCRIPTION_STATE, value, u';', nullptr));
      break;
    case SIP_HDR_SESSION_EXPIRES:
      Replace(sessionExpires, new CSipParamHeader(SIP_HDR_SESSION_EXPIRES, value, u';', nullptr));
      break;
    case SIP_HDR_MIN_SE:
      Replace(minSE, new CSipParamHeader(SIP_HDR_MIN_SE, value, u';', nullptr));
      break;
    // Headers such as Server, or names the library does not know, have no typed object and live
    // only in the map.
    default:
      break;
  }
  // A From or To whose typed form fails is still kept as received, so that
  // the refusal of its message can echo it (a 400 names the To it could not
  // tag); any other failing value is not kept.
  if (!ok && id != SIP_HDR_TO && id != SIP_HDR_FROM) return false;
  // Repeated headers share one list and are appended in order of arrival, so three Via lines give
  // one entry with three values. A known header outside the fixed order has rank -1 and is looked
  // up by key.
  CTokenList* list = rank >= 0 ? map->GetListed(rank) : map->Get(key);
  if (list == nullptr) {
    list = map->NewList(1);  // most headers come once
    if (rank >= 0) {
      map->Insert(key, list, key, rank);  // a listed header is written under its shared name
    } else {
      // The spelling of the first arrival is the one written: after "X-Foo" and then "x-foo", both
      // values go out under "X-Foo".
      map->Insert(key, list, CString(name), rank);
    }
  }
  if (take != nullptr) {
    list->Add(std::move(*take));  // `value` is *take: read for the last time above
  } else {
    list->Add(value);
  }
  // For a From or To that did not parse this is false although the value has been filed.
  return ok;
}

void CSipHeaderSet::EncodeTo(std::string& out) {
  // A usual message's entries are ordered on the stack.
  constexpr size_t kOnStack = 32;
  const CSipHeaderMap::Entry* on_stack[kOnStack];
  std::vector<const CSipHeaderMap::Entry*> on_heap;
  const CSipHeaderMap::Entry* const* ordered = on_stack;
  // Above 32 entries nothing has been written to the array and only the count comes back. The
  // block below then orders them on the heap.
  size_t count = map->OrderedInto(on_stack, kOnStack);
  if (count > kOnStack) {
    on_heap = map->Ordered();
    ordered = on_heap.data();
    count = on_heap.size();
  }
  // Only the map is written. A change to a typed object, or to `contentLength`, does not reach the
  // output unless the raw value is set as well.
  for (size_t n = 0; n < count; ++n) {
    const CSipHeaderMap::Entry* entry = ordered[n];
    const CTokenList* list = entry->list;
    const std::u16string& name = entry->WrittenName().str();
    // Each value gets its own line and is not joined to others by commas: a Via list of "a" and
    // "b" gives "Via: a" and "Via: b". An empty list writes nothing. The empty line that ends a
    // head is not added here.
    for (int i = 0; i < list->m_nCount; ++i) {
      const std::u16string& value = list->m_pList->ElementAt(i).str();
      ketrel::AppendWireBytes(name.data(), name.size(), out);
      out += ": ";
      ketrel::AppendWireBytes(value.data(), value.size(), out);
      out += "\r\n";
    }
  }
}

CString CSipHeaderSet::Encode() {
  std::string out;
  EncodeTo(out);
  return ketrel::WireToText(out);
}

// Like the other typed setters below, this changes the typed object only and leaves the map as it
// is. Whether the text parsed is not reported, so a caller who needs to know asks the object.
void CSipHeaderSet::SetAllow(const CString& text) {
  SetTyped(allow, text, [&] { return new CSipBasicHeader(SIP_HDR_ALLOW, text, nullptr); });
}

void CSipHeaderSet::SetContact(const CString& text) {
  SetTyped(contact, text, [&] { return new SipContact(text); });
}

void CSipHeaderSet::SetContentType(const CString& text) {
  // Empty text removes the object, so afterwards a null `contentType` stands for no content type.
  if (text.IsEmpty()) {
    Replace(contentType, static_cast<SipContentType*>(nullptr));
    return;
  }
  SetTyped(contentType, text, [&] { return new SipContentType(text); });
}

void CSipHeaderSet::SetCSeq(const CString& text) {
  SetTyped(cseq, text, [&] { return new SipCSeq(text); });
}

void CSipHeaderSet::SetMaxForwards(const CString& text) {
  SetTyped(maxForwards, text, [&] { return new CSipBasicHeader(SIP_HDR_MAX_FORWARDS, text, nullptr); });
}

void CSipHeaderSet::SetRetryAfter(const CString& text) {
  SetTyped(retryAfter, text, [&] { return new SipRetryAfter(text); });
}

void CSipHeaderSet::SetTo(const CString& text) {
  SetTyped(to, text, [&] { return new SipNameAddr(text); });
}

void CSipHeaderSet::SetContentLength(const CString& text) {
  if (text.IsEmpty()) {
    contentLength = -1;
    return;
  }
  long long length = 0;
  // Unlike a received header, bad text is not refused: "12" gives 12, while "abc" and "2147483648"
  // both give 0.
  contentLength = ketrel_message::ParseWireNumber(text, 0, kMaxContentLength, &length)
                      ? static_cast<int>(length)
                      : 0;
}

// Appends to the raw values only. No typed object is built and the once-only rule of decoding is
// not applied. A refused name or value returns silently.
void CSipHeaderSet::AddHeaderValue(const WCHAR* name, const CString& value) {
  if (!IsSettable(name, value)) return;
  CString storage;
  const CString& key = KeyRef(name, storage);
  CTokenList* list = map->Get(key);
  if (list == nullptr) {
    list = map->NewList(10);
    // The written name counts only for headers outside the fixed order, and only when the entry is
    // new.
    map->Set(key, list, TrimLws(CString(name)));
  }
  list->Add(value);
}

void CSipHeaderSet::SetHeaderValue(const WCHAR* name, const CString& value) {
  if (!IsSettable(name, value)) return;
  CString storage;
  const CString& key = KeyRef(name, storage);
  CTokenList* list = map->Get(key);
  if (list == nullptr) {
    list = map->NewList(1);  // one value
    map->Set(key, list, TrimLws(CString(name)));
  } else {
    // The list object and its entry are kept, so pointers from Get stay valid and the header keeps
    // its place in the written order. Values after the first are dropped by the count.
    list->m_nCount = 0;  // the first entry takes the value in place
  }
  list->Add(value);
}

// Only the raw values go: a typed object for the same header stays. A name that is not stored is
// ignored.
void CSipHeaderSet::RemoveHeader(const WCHAR* name) {
  CString storage;
  map->Remove(KeyRef(name, storage));
}

// Tells whether an entry exists, even one whose list is empty. GetFirstValue returns "" for such
// an entry, just as for a missing one.
bool CSipHeaderSet::HasHeader(const WCHAR* name) {
  CString storage;
  return map->Has(KeyRef(name, storage));
}

CString CSipHeaderSet::GetFirstValue(const WCHAR* name) {
  CString storage;
  const CTokenList* list = map->Get(KeyRef(name, storage));
  if (list == nullptr || list->m_nCount == 0) return CString();
  return TokenAt(list, 0);
}

CString CSipHeaderSet::TaggedValue(const WCHAR* name, const CString& tag) {
  CString value = GetFirstValue(name);
  if (value.IsEmpty()) return value;
  CString storage;
  const CString& key = KeyRef(name, storage);
  // Any header but To and From leaves this null, and its value is then returned unchanged. The
  // comparison uses the folded key, so "t" and "f" work too.
  const SipNameAddr* typed = key == u"to" ? to : key == u"from" ? from : nullptr;
  // A value that did not parse has no place known for a tag: it stays as is.
  if (typed != nullptr && typed->isParsed() && typed->tag.IsEmpty() && !tag.IsEmpty()) {
    // With the tag "77", "<sip:b@h>" becomes "<sip:b@h>;tag=77". Only the returned copy changes;
    // the map and the typed object do not.
    value += u";tag=" + tag;
  }
  return value;
}

// Returns the first stored line's whole value, which may hold several comma-separated entries.
// GetViaHost and GetViaPort cut it themselves.
CString CSipHeaderSet::GetViaText() {
  const CTokenList* list = map->Get(u"via");
  if (list == nullptr || list->m_nCount == 0) return CString();
  return TokenAt(list, 0);
}

CString CSipHeaderSet::GetViaHost() {
  // The typed Via exists only after decoding. Values stored through AddHeaderValue or
  // SetHeaderValue build none, so the raw text is the fallback.
  if (via != nullptr) return via->GetHost();
  const CString text = GetViaText();
  if (text.IsEmpty()) return CString();
  // Parsed afresh on each call and not kept in `via`, so a later change of the raw value shows up
  // in the next call.
  SipVia temporary(SplitOutside(text, u',')[0]);
  return temporary.GetHost();
}

CString CSipHeaderSet::GetViaPort() {
  // Follows the same two steps as GetViaHost, so host and port come from the same Via value.
  if (via != nullptr) return via->GetPort();
  const CString text = GetViaText();
  if (text.IsEmpty()) return CString();
  SipVia temporary(SplitOutside(text, u',')[0]);
  return temporary.GetPort();
}
