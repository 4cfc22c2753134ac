// The event-package table, the option-tag names and the lookups by name.
#include "ketrel/agent/sip_event_types.h"

#include "platform/base/cstring.h"

// Constant tables of event packages and option tags, with lookups that turn a name into a row or
// index. Rows are reached by number, so their order must follow SIP_EVENT_TYPE. Both lookups fall
// back to entry 0, which stands for unknown.
const SIP_EVENT_TYPE_ROW SIP_EVENT_TYPE_TABLE[SIP_EVENT_TYPE_COUNT] = {
    {SIP_EVENT_TYPE_UNKNOWN, 0, 0, u"unknown"},
    {SIP_EVENT_TYPE_USER1, 60, 3600, u"undefine"},
    {SIP_EVENT_TYPE_USER2, 60, 3600, u"undefine"},
    {SIP_EVENT_TYPE_USER3, 60, 3600, u"undefine"},
    {SIP_EVENT_TYPE_USER4, 60, 3600, u"undefine"},
    {SIP_EVENT_TYPE_USER5, 60, 3600, u"undefine"},
    {SIP_EVENT_TYPE_USER6, 60, 3600, u"undefine"},
    {SIP_EVENT_TYPE_USER7, 60, 3600, u"undefine"},
    {SIP_EVENT_TYPE_USER8, 60, 3600, u"undefine"},
    {SIP_EVENT_TYPE_USER9, 60, 3600, u"undefine"},
    {SIP_EVENT_TYPE_PRESENCE, 60, 3600, u"presence"},
    {SIP_EVENT_TYPE_REFER, 60, 3600, u"refer"},
    {SIP_EVENT_TYPE_PRESENCE_WINFO, 60, 3600, u"presence.winfo"},
};

const WCHAR* const SIP_OPTION_TAG_NAMES[SIP_OPTION_TAG_COUNT + 1] = {
    u"unknown",  u"100rel",       u"early_session",     u"eventlist", u"timer",
    u"histinfo", u"join",         u"norefersub",        u"precondition", u"pref",
    u"privacy",  u"replaces",     u"resource-priority", u"sdp-anat",  u"sec-agree",
    u"tdialog",  nullptr,
};

const SIP_EVENT_TYPE_ROW* FindEventTypeRow(const WCHAR* name) {
  if (name != nullptr) {
    CString wanted(name);
    // Rows 1 to 9 share one name, so going downwards makes "undefine" find row 9. Row 0 is left
    // out because it is the fallback anyway.
    for (int row = SIP_EVENT_TYPE_COUNT - 1; row >= 1; --row) {
      if (wanted.CompareNoCase(SIP_EVENT_TYPE_TABLE[row].name) == 0) {
        return &SIP_EVENT_TYPE_TABLE[row];
      }
    }
  }
  return &SIP_EVENT_TYPE_TABLE[0];
}

int FindNameIndex(const WCHAR* const* names, const WCHAR* text) {
  if (names == nullptr || text == nullptr) return 0;
  CString wanted(text);
  // The null entry ends the loop, so a table without it would be read past its end. Result 0 means
  // either the first entry or no match.
  for (int i = 0; names[i] != nullptr; ++i) {
    if (wanted == names[i]) return i;
  }
  return 0;
}
