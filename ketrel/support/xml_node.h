// CXmlNode: one XML element of a CXmlDoc, with its names and texts converted
// between wide text and the ANSI code page.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/types.h"

class CXmlDoc;

// A node refers to an element. It borrows the element (the default: the element
// belongs to a document or another node) or owns it (after CXmlDoc::createNode,
// until it is linked into a tree). Nodes handed out by queries borrow; a node
// must not be used after the document it points into is deleted or reparsed.
// One thread at a time for a document and its nodes.
class CXmlNode {
 public:
  CXmlNode();
  // The copy refers to the source's element and borrows it; assignment first
  // deletes an element the target owned (assigning a node to itself changes
  // nothing). No enumeration is copied.
  CXmlNode(const CXmlNode& other);
  CXmlNode& operator=(const CXmlNode& other);
  virtual ~CXmlNode();

  bool isValid() const;
  CString getTagName() const;
  bool existsAttribute(const WCHAR* name) const;
  CString getAttribute(const WCHAR* name) const;  // "" when missing
  // False when missing or "0", "false" or "FALSE"; true for any other value.
  bool getAttrBool(const WCHAR* name) const;
  int getAttrInt(const WCHAR* name) const;                   // decimal, saturating; 0 when missing
  double getAttrReal(const WCHAR* name) const;               // 0 when missing
  bool setAttribute(const WCHAR* name, const WCHAR* value);  // false without an element
  // The value of the element's first text child; "" when it has none.
  CString getText() const;
  // Replaces the first text child's value, or appends a text child.
  bool setText(const WCHAR* text);
  CString getChildText(const WCHAR* tag) const;
  bool hasChild(const WCHAR* tag) const;
  int getChildCount() const;  // child elements; -1 without an element
  // The first child element with that tag (borrowed), or a node without element.
  CXmlNode getChild(const WCHAR* tag) const;

  // Walks the child elements with `tag` (all of them after
  // beginEnumerationChilds); returns how many there are.
  int beginEnumeration(const WCHAR* tag);
  int beginEnumerationChilds();
  // The next element of the walk into `node` (borrowed); false at the end.
  bool getNext(CXmlNode& node);

  // Appends the node's element as the last child: an owned element itself (the
  // node then borrows it), a borrowed one as a deep copy.
  bool appendChild(CXmlNode& node);
  // Appends a new child element with that tag and, when given, a text child.
  bool appendChild(const WCHAR* tag, const WCHAR* text);
  // Removes and deletes the first child element with that tag.
  bool removeChild(const WCHAR* tag);
  // Removes and deletes the node's element from this element's children; the
  // node is then empty. False when it is not a child of this element.
  bool removeChild(CXmlNode& node);

 protected:
  friend class CXmlDoc;

  // Refers to `element` (a TinyXML element), borrowed or owned.
  void Attach(void* element, bool borrowed);
  void Release();  // deletes an owned element; no element afterwards
  void ResetEnumeration();

  void* element_;          // TinyXML element, or null
  void* cursor_;           // next element of an enumeration, or null
  char* enumeration_tag_;  // owned; null: every child element
  bool borrowed_;
};
