// CStrTokenizer: splits a wide text on a separator text at once and hands the
// pieces out one by one. Empty pieces count as pieces.
#pragma once

#include "platform/base/collections.h"
#include "platform/base/cstring.h"
#include "platform/base/types.h"

// One thread at a time.
class CStrTokenizer {
 public:
  // Splits `text` at every occurrence of `separator` (searching on after the
  // whole separator): "a,,b" on "," gives a, "" and b; "a," gives a and "".
  // The empty text gives one empty piece; a null or empty separator splits
  // nothing (the whole text is the one piece).
  CStrTokenizer(const CString& text, const WCHAR* separator);
  virtual ~CStrTokenizer();
  CStrTokenizer(const CStrTokenizer&) = delete;
  CStrTokenizer& operator=(const CStrTokenizer&) = delete;

  // The next piece, or an empty text when all have been handed out.
  CString NextToken();
  // The next piece with `characters` removed from both of its ends.
  CString NextTokenTrim(const WCHAR* characters);

  int CountTokens() const { return m_nCount; }

 private:
  CStringArray* m_pTokens;
  int m_nCount;
  int m_nNext;
};
