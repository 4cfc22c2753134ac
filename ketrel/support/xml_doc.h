// CXmlDoc: an XML document (parsing, printing, saving) with element selection by
// '/'-separated paths. Texts pass through the ANSI code page.
#pragma once

#include "ketrel/support/xml_node.h"
#include "platform/base/cstring.h"
#include "platform/base/types.h"

// The element field of the base is the document's root element, always
// borrowed. The parser keeps blanks and line breaks of texts (switched once at
// library start). One thread at a time.
class CXmlDoc : public CXmlNode {
 public:
  CXmlDoc();
  ~CXmlDoc() override;  // deletes the document and its tree
  CXmlDoc(const CXmlDoc&) = delete;
  CXmlDoc& operator=(const CXmlDoc&) = delete;

  bool isValidDoc() const;
  // Parses a file (a system path) as loadXML does its text. On an error the
  // document is left empty; a file of more than 4 MiB is refused unread.
  bool load(const WCHAR* path);
  // Parses a text after its leading white space. On an error the document is
  // left empty and false returned; null gives false, and so does a text of
  // more than 4 Mi units or whose elements nest more than 256 deep (counted
  // as the tree is built, so no input can exhaust the stack).
  bool loadXML(const WCHAR* text);
  bool isParsed() const { return parsed_; }
  // Writes the document to a file; with an encoding, a declaration (version
  // "1.0", that encoding) goes first, replacing one that is there.
  bool save(const WCHAR* path, const WCHAR* encoding);
  // A new element owned by `node`, not yet in the tree.
  bool createNode(const WCHAR* tag, CXmlNode& node);
  // A new root element; false when there is one already.
  bool createRoot(const WCHAR* tag);
  bool getRootNode(CXmlNode& node);
  // Makes the node's owned element the root, deleting a former root; false when
  // the node does not own its element.
  bool setRootNode(CXmlNode& node);

  // Selects an element (borrowed) by path:
  //   "/root/step/step"  from the root, whose name must be the first step;
  //   "*"                the root's first child element;
  //   "step/step"        the root's children first (as "/root/step/step").
  // A step is a tag (empty: any element) with at most one test in brackets:
  //   [@name]  [@name='v']  the attribute exists / has the value;
  //   [.='v']  [='v']       the element's own text is v;
  //   [child]  [child='v']  a child element exists / has the text v.
  // Values are quoted with ' or ". In each step the first child in document
  // order that passes is taken (no backtracking). A bracket without its "]"
  // fails. `unused` is not read.
  bool selectNode(const WCHAR* path, CXmlNode& node, const WCHAR* unused = nullptr);
  CString getTextSelectNode(const WCHAR* path, const WCHAR* unused = nullptr);
  CString getAttrSelectNode(const WCHAR* path, const WCHAR* unused, const WCHAR* attribute);
  // The document in the parser's compact form (no added indentation or breaks).
  CString getXML();

 private:
  void* document_;  // TinyXML document, owned
  bool parsed_;
};
