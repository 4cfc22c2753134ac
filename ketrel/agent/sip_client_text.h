// Small text helpers shared by the client's request and response builders.
#pragma once

#include "ketrel/agent/sip_transaction_table.h"
#include "platform/base/types.h"

// The largest text body a MESSAGE or INFO of the client carries (ANSI bytes).
constexpr int kMaxTextBody = 40960;

// "" for null.
inline const WCHAR* Text(const WCHAR* text) { return text != nullptr ? text : u""; }

// Neither null nor empty.
inline bool HasText(const WCHAR* text) { return text != nullptr && text[0] != 0; }

// Whether the text begins with "sip:" in any case; false for null.
inline bool BeginsWithSip(const WCHAR* text) {
  if (text == nullptr) return false;
  static const WCHAR kSip[] = u"sip:";
  for (int i = 0; i < 4; ++i) {
    WCHAR c = text[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<WCHAR>(c - u'A' + u'a');
    if (c != kSip[i]) return false;
  }
  return true;
}

// The log text after the builder's name when the transaction table refused a
// client transaction, by the table's error code: " To %s:%d [<reason>]" and the
// encoded request (host, port, text).
inline const WCHAR* CreateFailureFormat(int error) {
  if (error == SIP_TRANSACTION_ERROR_NOT_ALLOWED) return u" To %s:%d [Not Allowed]\r\n\r\n%s";
  if (error == SIP_TRANSACTION_ERROR_EXISTS) return u" To %s:%d [Exists Transaction]\r\n\r\n%s";
  return u" To %s:%d [Send Failed]\r\n\r\n%s";
}
