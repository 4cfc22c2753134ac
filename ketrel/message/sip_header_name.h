// Header-name identifiers: a 16-bit hash of the lower-cased name, and the sorted
// table that turns an identifier back into the header's canonical name.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

// The identifier of a header name: HashSipHeaderName of its lower-cased text.
// 0 stands for a header with no known name. Held in 32 bits.
enum SIP_HEADER_NAME : uint32_t {
  SIP_HDR_UNKNOWN = 0,
  SIP_HDR_COMPACT_I = 1,
  SIP_HDR_COMPACT_F = 4,
  SIP_HDR_COMPACT_E = 5,
  SIP_HDR_COMPACT_C = 7,
  SIP_HDR_COMPACT_B = 8,
  SIP_HDR_COMPACT_X = 18,
  SIP_HDR_COMPACT_V = 20,
  SIP_HDR_COMPACT_U = 21,
  SIP_HDR_COMPACT_T = 22,
  SIP_HDR_COMPACT_S = 23,
  SIP_HDR_COMPACT_R = 24,
  SIP_HDR_COMPACT_O = 27,
  SIP_HDR_COMPACT_M = 29,
  SIP_HDR_COMPACT_L = 30,
  SIP_HDR_COMPACT_K = 31,
  SIP_HDR_PROXY_AUTHENTICATE = 130,
  SIP_HDR_TO = 619,
  SIP_HDR_ACCEPT_LANGUAGE = 957,
  SIP_HDR_CONTENT_ENCODING = 2899,
  SIP_HDR_PROXY_REQUIRE = 4915,
  SIP_HDR_ORGANIZATION = 6528,
  SIP_HDR_MAX_FORWARDS = 7045,
  SIP_HDR_AUTHENTICATION_INFO = 7361,
  SIP_HDR_CONTACT = 8138,
  SIP_HDR_VIA = 13577,
  SIP_HDR_SIP_ETAG = 13927,
  SIP_HDR_CONTENT_LENGTH = 13984,
  SIP_HDR_PRIORITY = 14450,
  SIP_HDR_REQUIRE = 14540,
  SIP_HDR_CONTENT_TYPE = 18002,
  SIP_HDR_FROM = 18616,
  SIP_HDR_SESSION_EXPIRES = 19347,
  SIP_HDR_ALERT_INFO = 20216,
  SIP_HDR_CONTENT_DISPOSITION = 20405,
  SIP_HDR_SUBSCRIPTION_STATE = 20446,
  SIP_HDR_EVENT = 21891,
  SIP_HDR_REFER_TO = 22838,
  SIP_HDR_MIN_EXPIRES = 24676,
  SIP_HDR_ACCEPT = 25120,
  SIP_HDR_SUBJECT = 25407,
  SIP_HDR_TIMESTAMP = 25882,
  SIP_HDR_UNSUPPORTED = 26666,
  SIP_HDR_IN_REPLY_TO = 26952,
  SIP_HDR_USER_AGENT = 29528,
  SIP_HDR_MIME_VERSION = 29993,
  SIP_HDR_CSEQ = 30300,
  SIP_HDR_DATE = 31088,
  SIP_HDR_RETRY_AFTER = 31686,
  SIP_HDR_EXPIRES = 31868,
  SIP_HDR_SERVER = 33597,
  SIP_HDR_CALL_INFO = 33633,
  SIP_HDR_RSEQ = 34397,
  SIP_HDR_MIN_SE = 35748,
  SIP_HDR_WWW_AUTHENTICATE = 37658,
  SIP_HDR_CONTENT_LANGUAGE = 38413,
  SIP_HDR_RACK = 39035,
  SIP_HDR_ERROR_INFO = 40415,
  SIP_HDR_ACCEPT_ENCODING = 40675,
  SIP_HDR_WARNING = 41803,
  SIP_HDR_PROXY_AUTHORIZATION = 43213,
  SIP_HDR_RECORD_ROUTE = 46042,
  SIP_HDR_ROUTE = 46381,
  SIP_HDR_AUTHORIZATION = 46919,
  SIP_HDR_ALLOW_EVENTS = 48852,
  SIP_HDR_REPLY_TO = 51405,
  SIP_HDR_CALL_ID = 51864,
  SIP_HDR_REFERRED_BY = 52560,
  SIP_HDR_SUPPORTED = 56698,
  SIP_HDR_ALLOW = 61178,
  SIP_HDR_SIP_IF_MATCH = 63070,};

struct SIP_HEADER_NAME_ROW {
  SIP_HEADER_NAME id;
  const WCHAR* name;
};

// 71 rows sorted by identifier; row 0 is {0, ""}.
extern const SIP_HEADER_NAME_ROW SIP_HEADER_NAME_TABLE[];
extern const int SIP_HEADER_NAME_TABLE_COUNT;

// The 16-bit hash of `length` UTF-16 units: h starts as the length, then for each
// unit c, h = ((0x7A - c) & 0xFFFF) ^ ((h << 4) & 0xFFFF) ^ (h >> 12). Case-sensitive:
// callers lower-case first. Empty or null text gives 0. Any thread.
unsigned int HashSipHeaderName(const WCHAR* text, int length);

// The canonical name of an identifier by binary search, or "" (row 0) when the
// identifier is not in the table. Never null.
const WCHAR* FindSipHeaderName(unsigned int id);

// Identifies a header name of `length` units written in any case: the identifier
// of its lower-cased hash when the name's letters are those of the table row.
// A name that only collides with a known identifier ("X-Nnku" against Call-ID)
// gives 0, so it is handled as an unknown header.
SIP_HEADER_NAME IdentifySipHeaderName(const WCHAR* text, int length);

// The identifier of the full name for a compact form ("v" gives Via's); other
// identifiers come back unchanged. Compact and full forms are one header.
SIP_HEADER_NAME FullFormOfSipHeader(SIP_HEADER_NAME id);
