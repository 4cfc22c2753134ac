// CTokenList: a counted string list over an owned CStringArray.
#include "ketrel/support/token_list.h"

#include <utility>

CTokenList::CTokenList(int initial) : m_pList(&array_), m_nCount(0) {
  m_pList->SetSize(initial < 0 ? 0 : initial);
}

CTokenList::~CTokenList() = default;

void CTokenList::Add(const CString& text) {
  // An entry the array already holds takes the text in one copy.
  if (m_nCount < m_pList->GetSize()) {
    m_pList->ElementAt(m_nCount) = text;
  } else {
    m_pList->SetAtGrow(m_nCount, text);
  }
  ++m_nCount;
}

void CTokenList::Add(CString&& text) {
  if (m_nCount < m_pList->GetSize()) {
    m_pList->ElementAt(m_nCount) = std::move(text);
  } else {
    m_pList->SetAtGrow(m_nCount, text);
  }
  ++m_nCount;
}

void CTokenList::Add(const WCHAR* text) { Add(CString(text)); }

void CTokenList::RemoveAll() {
  m_pList->SetSize(0);
  m_nCount = 0;
}
