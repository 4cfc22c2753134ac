// CTokenList: a counted list of wide texts (header value lists). The array and
// the count are read directly by the header classes.
#pragma once

#include "platform/base/collections.h"
#include "platform/base/cstring.h"
#include "platform/base/types.h"

// The array starts with `initial` empty entries and grows on demand; entries at
// and beyond m_nCount are unused. One thread at a time.
class CTokenList {
 public:
  explicit CTokenList(int initial = 10);
  virtual ~CTokenList();
  CTokenList(const CTokenList&) = delete;
  CTokenList& operator=(const CTokenList&) = delete;

  // Stores the text at index m_nCount (growing the array) and counts it.
  void Add(const CString& text);
  void Add(CString&& text);
  void Add(const WCHAR* text);
  // Shrinks the array to no entries and the count to 0.
  void RemoveAll();

  CStringArray* m_pList;  // points at the list's own array, for its whole life
  int m_nCount;

 private:
  CStringArray array_;
};
