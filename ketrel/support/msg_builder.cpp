// CMsgBuilder: appends plain and formatted text.
#include "ketrel/support/msg_builder.h"

// Appends to one public string; formatted text is built apart first, so arguments may point into
// that string.
CMsgBuilder::~CMsgBuilder() = default;

void CMsgBuilder::Append(const WCHAR* text) {
  if (text != nullptr) m_strMsg += text;
}

void CMsgBuilder::AppendFormat(const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  CString piece;
  piece.FormatV(format, args);
  va_end(args);
  m_strMsg += piece;
}
