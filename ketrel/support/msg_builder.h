// CMsgBuilder: accumulates the text of a SIP message.
#pragma once

#include <cstdarg>

#include "platform/base/cstring.h"
#include "platform/base/types.h"

// Built inline by its users. One thread at a time.
class CMsgBuilder {
 public:
  CMsgBuilder() = default;
  virtual ~CMsgBuilder();

  // Appends the text (nothing for null).
  void Append(const WCHAR* text);
  // Formats with the Windows rules (%s wide, %S narrow) and appends the result.
  void AppendFormat(const WCHAR* format, ...);

  CString m_strMsg;
};
