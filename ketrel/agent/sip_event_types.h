// The event-package table (SIP_EVENT_TYPE_TABLE), the option-tag names
// (SIP_OPTION_TAG_NAMES) and the lookups by name that the builders and the event
// delivery use. Constant tables: any thread.
#pragma once

#include "platform/base/types.h"

// Row numbers of SIP_EVENT_TYPE_TABLE. Rows 1 to 9 are free for packages the
// application names itself (SIPAppendSupportedEvent).
enum SIP_EVENT_TYPE : int {
  SIP_EVENT_TYPE_UNKNOWN = 0,
  SIP_EVENT_TYPE_USER1 = 1,
  SIP_EVENT_TYPE_USER2 = 2,
  SIP_EVENT_TYPE_USER3 = 3,
  SIP_EVENT_TYPE_USER4 = 4,
  SIP_EVENT_TYPE_USER5 = 5,
  SIP_EVENT_TYPE_USER6 = 6,
  SIP_EVENT_TYPE_USER7 = 7,
  SIP_EVENT_TYPE_USER8 = 8,
  SIP_EVENT_TYPE_USER9 = 9,
  SIP_EVENT_TYPE_PRESENCE = 10,
  SIP_EVENT_TYPE_REFER = 11,
  SIP_EVENT_TYPE_PRESENCE_WINFO = 12,
};

constexpr int kSipEventNameLength = 64;  // 63 characters and the terminator

// One event package: 140 bytes (three 32-bit values and 64 UTF-16 units). The
// supported-package records of the settings are copies of table rows.
struct SIP_EVENT_TYPE_ROW {
  int id;
  int minExpires;
  int maxExpires;
  WCHAR name[kSipEventNameLength];
};
static_assert(sizeof(SIP_EVENT_TYPE_ROW) == 140);

// 13 rows indexed by SIP_EVENT_TYPE: 0 "unknown" (0, 0); 1..9 "undefine";
// 10 "presence", 11 "refer", 12 "presence.winfo"; rows 1..12 expire 60..3600.
extern const SIP_EVENT_TYPE_ROW SIP_EVENT_TYPE_TABLE[];
constexpr int SIP_EVENT_TYPE_COUNT = 13;

// The row whose name equals `name` ignoring case, searched from row 12 down to
// row 1; row 0 when none matches or `name` is null. Never null.
const SIP_EVENT_TYPE_ROW* FindEventTypeRow(const WCHAR* name);

enum SIP_OPTION_TAG : int {
  SIP_OPTION_TAG_UNKNOWN = 0,
  SIP_OPTION_TAG_100REL = 1,
  SIP_OPTION_TAG_EARLY_SESSION = 2,
  SIP_OPTION_TAG_EVENTLIST = 3,
  SIP_OPTION_TAG_TIMER = 4,
  SIP_OPTION_TAG_HISTINFO = 5,
  SIP_OPTION_TAG_JOIN = 6,
  SIP_OPTION_TAG_NOREFERSUB = 7,
  SIP_OPTION_TAG_PRECONDITION = 8,
  SIP_OPTION_TAG_PREF = 9,
  SIP_OPTION_TAG_PRIVACY = 10,
  SIP_OPTION_TAG_REPLACES = 11,
  SIP_OPTION_TAG_RESOURCE_PRIORITY = 12,
  SIP_OPTION_TAG_SDP_ANAT = 13,
  SIP_OPTION_TAG_SEC_AGREE = 14,
  SIP_OPTION_TAG_TDIALOG = 15,
};
constexpr int SIP_OPTION_TAG_COUNT = 16;

// Names indexed by SIP_OPTION_TAG, ended by a null entry (17 entries).
extern const WCHAR* const SIP_OPTION_TAG_NAMES[];

// Index of the first entry of the null-ended `names` equal to `text` (case
// counts); 0 when none is, or when either argument is null.
int FindNameIndex(const WCHAR* const* names, const WCHAR* text);
