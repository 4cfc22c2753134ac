// CStrTokenizer: the splitter of the message parsers.
#include "ketrel/support/str_tokenizer.h"

#include "platform/base/wide_string.h"

// Splits the whole text in the constructor into an array the object owns, after which NextToken
// only moves an index along it; an empty piece and the end look alike to the caller, so loops
// should go by CountTokens.
CStrTokenizer::CStrTokenizer(const CString& text, const WCHAR* separator)
    : m_pTokens(new CStringArray), m_nCount(0), m_nNext(0) {
  int separator_length = separator == nullptr ? 0 : static_cast<int>(wcslen(separator));
  int start = 0;
  if (separator_length > 0) {
    int found;
    while ((found = text.Find(separator, start)) >= 0) {
      m_pTokens->Add(text.Mid(start, found - start));
      start = found + separator_length;
    }
  }
  // Runs even when no separator was found, so the count is at least 1.
  m_pTokens->Add(text.Mid(start));
  m_nCount = static_cast<int>(m_pTokens->GetSize());
}

CStrTokenizer::~CStrTokenizer() { delete m_pTokens; }

CString CStrTokenizer::NextToken() {
  if (m_nNext >= m_nCount) return CString();
  return m_pTokens->GetAt(m_nNext++);
}

CString CStrTokenizer::NextTokenTrim(const WCHAR* characters) {
  CString token = NextToken();
  if (characters != nullptr) token.Trim(characters);
  return token;
}
