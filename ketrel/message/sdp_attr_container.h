// An ordered list of SDP "a=" attributes, the common base of a session
// description and its media descriptions. One thread at a time.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/base/cstring.h"

struct SdpAttribute {
  CString name;
  CString value;  // empty for an attribute without value
};

class CSdpAttrContainer {
 public:
  CSdpAttrContainer();
  ~CSdpAttrContainer();
  CSdpAttrContainer(const CSdpAttrContainer& other) = default;
  CSdpAttrContainer& operator=(const CSdpAttrContainer& other) = default;

  // Parses "a=name:value" (the "a=" is optional; blanks after ":" skipped).
  void addAttribute(const WCHAR* text);
  // The same over a line that need not be a text of its own: name and value
  // are the only copies made.
  void addAttributeLine(std::u16string_view line);
  void addAttrName(const WCHAR* name);
  void addAttrNameValue(const WCHAR* name, const WCHAR* value);
  // Sets the first attribute of the name (appending it when absent).
  void setAttribute(const WCHAR* name, const WCHAR* value);
  void delAttribute(const WCHAR* name);
  void delAttrAll(const WCHAR* name);

  // Names compare without regard to case.
  bool existsAttribute(const WCHAR* name) const;
  // Some attribute of the name has a value whose text before the first
  // separator equals the key exactly.
  bool existsAttribute(const WCHAR* name, const WCHAR* key, const WCHAR* separator) const;
  int getAttrCountAll() const;
  int getAttrCount(const WCHAR* name) const;

  // The text after the separator of the first attribute of the name whose text
  // before it equals the key (case-free); "" when none.
  const CString getAttrSubValue(const WCHAR* name, const WCHAR* key, const WCHAR* separator) const;
  // "name:value" or "name" of attribute `index`; "" out of range.
  const CString getAttrAt(int index) const;
  // Value of the index-th attribute of the name; "" when there is none.
  const CString getAttrValue(const WCHAR* name, int index) const;

  void beginAttrIteration();
  bool getAttrCurrent(CString& name, CString& value) const;
  bool getAttrNext(CString& name, CString& value);

  // Every attribute as "a=name:value" or "a=name", joined by CRLF (none after the last).
  const CString getSdpAttributes() const;
  void copyAttrContainer(const CSdpAttrContainer& other);

 protected:
  static constexpr size_t kNoCurrent = static_cast<size_t>(-1);
  size_t current = kNoCurrent;
  std::vector<SdpAttribute> attributes;
};
