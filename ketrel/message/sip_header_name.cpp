// The header-name hash, its table and the compact-form mapping.
#include "ketrel/message/sip_header_name.h"

#include <array>
#include <cstdint>

// Translates between header names and numeric identifiers in both directions. From identifier to
// name, FindSipHeaderName does a binary search of this table, so its rows must stay in ascending
// order. From text to identifier, IdentifySipHeaderName hashes the lower-cased name, finds the row
// through a slot index built on first use, and compares the letters before accepting it.
// FullFormOfSipHeader then maps one-letter forms to their full header. A new header needs an enum
// value equal to the hash of its lower-cased name, a row in sorted position and a new row count in
// the assertion.
const SIP_HEADER_NAME_ROW SIP_HEADER_NAME_TABLE[] = {
    {SIP_HDR_UNKNOWN, u""},
    {SIP_HDR_COMPACT_I, u"i"},
    {SIP_HDR_COMPACT_F, u"f"},
    {SIP_HDR_COMPACT_E, u"e"},
    {SIP_HDR_COMPACT_C, u"c"},
    {SIP_HDR_COMPACT_B, u"b"},
    {SIP_HDR_COMPACT_X, u"x"},
    {SIP_HDR_COMPACT_V, u"v"},
    {SIP_HDR_COMPACT_U, u"u"},
    {SIP_HDR_COMPACT_T, u"t"},
    {SIP_HDR_COMPACT_S, u"s"},
    {SIP_HDR_COMPACT_R, u"r"},
    {SIP_HDR_COMPACT_O, u"o"},
    {SIP_HDR_COMPACT_M, u"m"},
    {SIP_HDR_COMPACT_L, u"l"},
    {SIP_HDR_COMPACT_K, u"k"},
    {SIP_HDR_PROXY_AUTHENTICATE, u"Proxy-Authenticate"},
    {SIP_HDR_TO, u"To"},
    {SIP_HDR_ACCEPT_LANGUAGE, u"Accept-Language"},
    {SIP_HDR_CONTENT_ENCODING, u"Content-Encoding"},
    {SIP_HDR_PROXY_REQUIRE, u"Proxy-Require"},
    {SIP_HDR_ORGANIZATION, u"Organization"},
    {SIP_HDR_MAX_FORWARDS, u"Max-Forwards"},
    {SIP_HDR_AUTHENTICATION_INFO, u"Authentication-Info"},
    {SIP_HDR_CONTACT, u"Contact"},
    {SIP_HDR_VIA, u"Via"},
    {SIP_HDR_SIP_ETAG, u"SIP-ETag"},
    {SIP_HDR_CONTENT_LENGTH, u"Content-Length"},
    {SIP_HDR_PRIORITY, u"Priority"},
    {SIP_HDR_REQUIRE, u"Require"},
    {SIP_HDR_CONTENT_TYPE, u"Content-Type"},
    {SIP_HDR_FROM, u"From"},
    {SIP_HDR_SESSION_EXPIRES, u"Session-Expires"},
    {SIP_HDR_ALERT_INFO, u"Alert-Info"},
    {SIP_HDR_CONTENT_DISPOSITION, u"Content-Disposition"},
    {SIP_HDR_SUBSCRIPTION_STATE, u"Subscription-State"},
    {SIP_HDR_EVENT, u"Event"},
    {SIP_HDR_REFER_TO, u"Refer-To"},
    {SIP_HDR_MIN_EXPIRES, u"Min-Expires"},
    {SIP_HDR_ACCEPT, u"Accept"},
    {SIP_HDR_SUBJECT, u"Subject"},
    {SIP_HDR_TIMESTAMP, u"Timestamp"},
    {SIP_HDR_UNSUPPORTED, u"Unsupported"},
    {SIP_HDR_IN_REPLY_TO, u"In-Reply-To"},
    {SIP_HDR_USER_AGENT, u"User-Agent"},
    {SIP_HDR_MIME_VERSION, u"MIME-Version"},
    {SIP_HDR_CSEQ, u"CSeq"},
    {SIP_HDR_DATE, u"Date"},
    {SIP_HDR_RETRY_AFTER, u"Retry-After"},
    {SIP_HDR_EXPIRES, u"Expires"},
    {SIP_HDR_SERVER, u"Server"},
    {SIP_HDR_CALL_INFO, u"Call-Info"},
    {SIP_HDR_RSEQ, u"RSeq"},
    {SIP_HDR_MIN_SE, u"Min-SE"},
    {SIP_HDR_WWW_AUTHENTICATE, u"WWW-Authenticate"},
    {SIP_HDR_CONTENT_LANGUAGE, u"Content-Language"},
    {SIP_HDR_RACK, u"RAck"},
    {SIP_HDR_ERROR_INFO, u"Error-Info"},
    {SIP_HDR_ACCEPT_ENCODING, u"Accept-Encoding"},
    {SIP_HDR_WARNING, u"Warning"},
    {SIP_HDR_PROXY_AUTHORIZATION, u"Proxy-Authorization"},
    {SIP_HDR_RECORD_ROUTE, u"Record-Route"},
    {SIP_HDR_ROUTE, u"Route"},
    {SIP_HDR_AUTHORIZATION, u"Authorization"},
    {SIP_HDR_ALLOW_EVENTS, u"Allow-Events"},
    {SIP_HDR_REPLY_TO, u"Reply-To"},
    {SIP_HDR_CALL_ID, u"Call-ID"},
    {SIP_HDR_REFERRED_BY, u"Referred-By"},
    {SIP_HDR_SUPPORTED, u"Supported"},
    {SIP_HDR_ALLOW, u"Allow"},
    {SIP_HDR_SIP_IF_MATCH, u"SIP-If-Match"},};

// Computed here because the header declares the array without a size, so other sources cannot
// apply sizeof to it.
const int SIP_HEADER_NAME_TABLE_COUNT =
    static_cast<int>(sizeof(SIP_HEADER_NAME_TABLE) / sizeof(SIP_HEADER_NAME_TABLE[0]));

static_assert(sizeof(SIP_HEADER_NAME_TABLE) / sizeof(SIP_HEADER_NAME_TABLE[0]) == 71);

unsigned int HashSipHeaderName(const WCHAR* text, int length) {
  if (text == nullptr || length <= 0) return 0;
  unsigned int h = static_cast<unsigned int>(length) & 0xFFFFu;
  for (int i = 0; i < length; ++i) {
    const unsigned int c = text[i];
    // The two shifted terms together rotate h left by four bits within 16, so the early letters of
    // a long name still count. The masks keep the result in 16 bits even when c is above 0x7A and
    // the subtraction wraps. For "to": h starts at 2, "t" gives 6 ^ 32 = 38, and "o" gives 11 ^
    // 608 = 619, the value of SIP_HDR_TO.
    h = ((0x7Au - c) & 0xFFFFu) ^ ((h << 4) & 0xFFFFu) ^ (h >> 12);
  }
  return h;
}

// With 71 rows this takes at most seven probes. A compact identifier has its own row, so 20 gives
// "v" and not "Via".
const WCHAR* FindSipHeaderName(unsigned int id) {
  int low = 0;
  int high = SIP_HEADER_NAME_TABLE_COUNT - 1;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    const unsigned int row_id = SIP_HEADER_NAME_TABLE[middle].id;
    if (row_id == id) return SIP_HEADER_NAME_TABLE[middle].name;
    if (row_id > id) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return SIP_HEADER_NAME_TABLE[0].name;
}

namespace {

// Changes only A to Z; other units pass through, so the result does not depend on a locale.
WCHAR LowerAscii(WCHAR c) { return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c + 32) : c; }

}  // namespace

namespace {

// The table's rows by identifier in an open-addressed table of 256 slots (the
// low bits of the identifier, then the next slot): the row index plus one, 0
// for an empty slot. Row 0 (the empty name) is left out.
constexpr size_t kSlots = 256;

const std::array<uint8_t, kSlots>& RowSlots() {
  // A function-local static is initialized once even when several threads arrive together, and it
  // is only read afterwards, so lookups need no lock.
  static const std::array<uint8_t, kSlots> slots = [] {
    std::array<uint8_t, kSlots> table{};
    for (int row = 1; row < SIP_HEADER_NAME_TABLE_COUNT; ++row) {
      // Identifiers that share their low eight bits move on to the next free slot. Timestamp
      // (25882) takes slot 26; WWW-Authenticate (37658) also starts at 26, finds 27 held by the
      // compact "o", and lands in 28.
      size_t slot = SIP_HEADER_NAME_TABLE[row].id & (kSlots - 1);
      while (table[slot] != 0) slot = (slot + 1) & (kSlots - 1);
      // The added one keeps 0 free as the empty mark. An entry is eight bits wide, so this scheme
      // holds for at most 255 rows.
      table[slot] = static_cast<uint8_t>(row + 1);
    }
    return table;
  }();
  return slots;
}

// The canonical name of a known identifier, or null.
const WCHAR* RowName(unsigned int id) {
  const std::array<uint8_t, kSlots>& slots = RowSlots();
  // The loop has no bound of its own: it ends because 70 entries in 256 slots always leave an
  // empty one to reach. Identifier 0 gives null, since row 0 was never entered.
  for (size_t slot = id & (kSlots - 1);; slot = (slot + 1) & (kSlots - 1)) {
    const int entry = slots[slot];
    if (entry == 0) return nullptr;
    if (SIP_HEADER_NAME_TABLE[entry - 1].id == id) return SIP_HEADER_NAME_TABLE[entry - 1].name;
  }
}

}  // namespace

SIP_HEADER_NAME IdentifySipHeaderName(const WCHAR* text, int length) {
  // The longest name in the table has 19 units, so the limit of 64 loses no known header and
  // bounds the work on long input.
  if (text == nullptr || length <= 0 || length > 64) return SIP_HDR_UNKNOWN;
  // HashSipHeaderName of the lower-cased name, lowered and hashed in one pass.
  unsigned int id = static_cast<unsigned int>(length) & 0xFFFFu;
  for (int i = 0; i < length; ++i) {
    const unsigned int c = LowerAscii(text[i]);
    // This step must stay identical to the one in HashSipHeaderName, and the enum values depend on
    // both. "VIA" is lowered and goes 3, 52, 849, 13577, which is SIP_HDR_VIA.
    id = ((0x7Au - c) & 0xFFFFu) ^ ((id << 4) & 0xFFFFu) ^ (id >> 12);
  }
  const WCHAR* name = RowName(id);
  if (name == nullptr) return SIP_HDR_UNKNOWN;
  int i = 0;
  for (; i < length && name[i] != 0; ++i) {
    if (LowerAscii(name[i]) != LowerAscii(text[i])) return SIP_HDR_UNKNOWN;
  }
  // Both texts must end together; otherwise a name that merely begins like the row's name, or is a
  // beginning of it, would pass on an equal hash.
  if (i != length || name[i] != 0) return SIP_HDR_UNKNOWN;
  return static_cast<SIP_HEADER_NAME>(id);
}

// The letter is often not the header's initial: "i" is Call-ID, "m" is Contact and "k" is
// Supported. Full identifiers fall through to the default, so applying this twice changes nothing
// more.
SIP_HEADER_NAME FullFormOfSipHeader(SIP_HEADER_NAME id) {
  switch (id) {
    case SIP_HDR_COMPACT_I: return SIP_HDR_CALL_ID;
    case SIP_HDR_COMPACT_F: return SIP_HDR_FROM;
    case SIP_HDR_COMPACT_E: return SIP_HDR_CONTENT_ENCODING;
    case SIP_HDR_COMPACT_C: return SIP_HDR_CONTENT_TYPE;
    case SIP_HDR_COMPACT_B: return SIP_HDR_REFERRED_BY;
    case SIP_HDR_COMPACT_X: return SIP_HDR_SESSION_EXPIRES;
    case SIP_HDR_COMPACT_V: return SIP_HDR_VIA;
    case SIP_HDR_COMPACT_U: return SIP_HDR_ALLOW_EVENTS;
    case SIP_HDR_COMPACT_T: return SIP_HDR_TO;
    case SIP_HDR_COMPACT_S: return SIP_HDR_SUBJECT;
    case SIP_HDR_COMPACT_R: return SIP_HDR_REFER_TO;
    case SIP_HDR_COMPACT_O: return SIP_HDR_EVENT;
    case SIP_HDR_COMPACT_M: return SIP_HDR_CONTACT;
    case SIP_HDR_COMPACT_L: return SIP_HDR_CONTENT_LENGTH;
    case SIP_HDR_COMPACT_K: return SIP_HDR_SUPPORTED;
    default: return id;
  }
}
