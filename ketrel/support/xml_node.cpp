// CXmlNode over TinyXML elements. The parser's white-space condensing is switched
// off once when the library loads (it is process-wide).
#include "ketrel/support/xml_node.h"

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>

#include "ketrel/support/convert.h"
#include "ketrel/support/util.h"

namespace {

// Gives wide-text access to a TinyXML element: names and texts are narrowed on the way in and
// widened on the way out. The element pointer and borrowed_ decide who deletes: Attach sets both,
// Release acts on them, and appendChild gives ownership to the tree. A walk is separate state,
// cursor_ plus enumeration_tag_, which must be started by one of the begin methods before getNext
// yields anything. Attach drops a running walk, since its cursor belongs to the former element.
const bool kCondenseWhiteSpaceOff = [] {
  TiXmlBase::SetCondenseWhiteSpace(false);
  return true;
}();

TiXmlElement* Element(void* p) { return static_cast<TiXmlElement*>(p); }

CString Widen(const char* text) {
  if (text == nullptr) return CString();
  return CString(static_cast<const WCHAR*>(CA2W(text)));
}

// Looks at direct children only and skips elements and comments: for <a><b>x</b>y</a> it finds y.
// A CDATA section counts as text too.
const TiXmlText* FirstText(const TiXmlElement* element) {
  for (const TiXmlNode* child = element->FirstChild(); child != nullptr;
       child = child->NextSibling()) {
    if (child->ToText() != nullptr) return child->ToText();
  }
  return nullptr;
}

int CountChildren(const TiXmlElement* element, const char* tag) {
  int count = 0;
  const TiXmlElement* child =
      tag != nullptr ? element->FirstChildElement(tag) : element->FirstChildElement();
  while (child != nullptr) {
    ++count;
    child = tag != nullptr ? child->NextSiblingElement(tag) : child->NextSiblingElement();
  }
  return count;
}

}  // namespace

CXmlNode::CXmlNode()
    : element_(nullptr), cursor_(nullptr), enumeration_tag_(nullptr), borrowed_(true) {
  static_cast<void>(kCondenseWhiteSpaceOff);
}

// Borrowing keeps a single owner, so two destructors never delete one element. The copy must not
// outlive that element.
CXmlNode::CXmlNode(const CXmlNode& other)
    : element_(other.element_), cursor_(nullptr), enumeration_tag_(nullptr), borrowed_(true) {}

CXmlNode& CXmlNode::operator=(const CXmlNode& other) {
  // The same-element test also protects an owner: releasing here would delete the element that the
  // other node still refers to. Ownership and a running walk stay as they are.
  if (&other == this || other.element_ == element_) return *this;
  Release();
  ResetEnumeration();
  element_ = other.element_;
  borrowed_ = true;
  return *this;
}

CXmlNode::~CXmlNode() {
  ResetEnumeration();
  Release();
}

// Attaching the element already held deletes nothing and only changes who owns it.
void CXmlNode::Attach(void* element, bool borrowed) {
  if (element != element_) Release();
  ResetEnumeration();
  element_ = element;
  borrowed_ = borrowed;
}

void CXmlNode::Release() {
  if (!borrowed_) delete Element(element_);
  element_ = nullptr;
  // With the flag back to borrowed, a second Release does nothing.
  borrowed_ = true;
}

void CXmlNode::ResetEnumeration() {
  // Pairs with the strdup in beginEnumeration; a null tag is fine for free.
  free(enumeration_tag_);
  enumeration_tag_ = nullptr;
  cursor_ = nullptr;
}

bool CXmlNode::isValid() const { return element_ != nullptr; }

CString CXmlNode::getTagName() const {
  if (element_ == nullptr) return CString();
  return Widen(Element(element_)->Value());
}

bool CXmlNode::existsAttribute(const WCHAR* name) const {
  if (element_ == nullptr || name == nullptr) return false;
  CW2A narrow(name);
  return narrow != nullptr && Element(element_)->Attribute(static_cast<char*>(narrow)) != nullptr;
}

CString CXmlNode::getAttribute(const WCHAR* name) const {
  if (element_ == nullptr || name == nullptr) return CString();
  CW2A narrow(name);
  if (narrow == nullptr) return CString();
  return Widen(Element(element_)->Attribute(static_cast<char*>(narrow)));
}

bool CXmlNode::getAttrBool(const WCHAR* name) const {
  if (!existsAttribute(name)) return false;
  // An attribute that is present but empty, or holds "00", reads as true.
  CString value = getAttribute(name);
  return !(value == u"0" || value == u"false" || value == u"FALSE");
}

int CXmlNode::getAttrInt(const WCHAR* name) const { return CUtil::toInteger(getAttribute(name)); }

double CXmlNode::getAttrReal(const WCHAR* name) const {
  if (element_ == nullptr || name == nullptr) return 0;
  CW2A narrow(name);
  if (narrow == nullptr) return 0;
  const char* value = Element(element_)->Attribute(static_cast<char*>(narrow));
  // Takes the leading number and ignores the rest: "12.5px" gives 12.5, "abc" gives 0.
  return value == nullptr ? 0 : strtod(value, nullptr);
}

bool CXmlNode::setAttribute(const WCHAR* name, const WCHAR* value) {
  if (element_ == nullptr || name == nullptr) return false;
  CW2A narrow_name(name);
  // A null value stores an empty attribute; it does not remove one.
  CW2A narrow_value(value != nullptr ? value : u"");
  if (narrow_name == nullptr || narrow_value == nullptr) return false;
  Element(element_)->SetAttribute(static_cast<char*>(narrow_name),
                                  static_cast<char*>(narrow_value));
  return true;
}

CString CXmlNode::getText() const {
  if (element_ == nullptr) return CString();
  const TiXmlText* text = FirstText(Element(element_));
  return text == nullptr ? CString() : Widen(text->Value());
}

bool CXmlNode::setText(const WCHAR* text) {
  if (element_ == nullptr) return false;
  CW2A narrow(text != nullptr ? text : u"");
  if (narrow == nullptr) return false;
  // Later texts stay: setting z on <a>x<b/>y</a> gives <a>z<b/>y</a>.
  TiXmlText* existing = const_cast<TiXmlText*>(FirstText(Element(element_)));
  if (existing != nullptr) {
    existing->SetValue(static_cast<char*>(narrow));
    return true;
  }
  return Element(element_)->LinkEndChild(new TiXmlText(static_cast<char*>(narrow))) != nullptr;
}

// A missing child yields a node without element, whose text is "", the same as for an empty child;
// hasChild tells them apart.
CString CXmlNode::getChildText(const WCHAR* tag) const { return getChild(tag).getText(); }

bool CXmlNode::hasChild(const WCHAR* tag) const { return getChild(tag).isValid(); }

int CXmlNode::getChildCount() const {
  if (element_ == nullptr) return -1;
  return CountChildren(Element(element_), nullptr);
}

CXmlNode CXmlNode::getChild(const WCHAR* tag) const {
  CXmlNode child;
  if (element_ == nullptr || tag == nullptr) return child;
  CW2A narrow(tag);
  if (narrow == nullptr) return child;
  child.Attach(Element(element_)->FirstChildElement(static_cast<char*>(narrow)), true);
  return child;
}

int CXmlNode::beginEnumeration(const WCHAR* tag) {
  ResetEnumeration();
  if (element_ == nullptr || tag == nullptr) return 0;
  CW2A narrow(tag);
  if (narrow == nullptr) return 0;
  // The walk needs its own copy, because the converted string ends with this call while getNext
  // still compares tags later.
  enumeration_tag_ = strdup(narrow);
  if (enumeration_tag_ == nullptr) return 0;
  cursor_ = Element(element_)->FirstChildElement(enumeration_tag_);
  return CountChildren(Element(element_), enumeration_tag_);
}

int CXmlNode::beginEnumerationChilds() {
  ResetEnumeration();
  // Without an element this gives -1, whereas beginEnumeration gives 0.
  if (element_ == nullptr) return -1;
  cursor_ = Element(element_)->FirstChildElement();
  return getChildCount();
}

bool CXmlNode::getNext(CXmlNode& node) {
  if (cursor_ == nullptr) return false;
  TiXmlElement* current = Element(cursor_);
  // The cursor moves on before the current element is handed out, so the caller may remove that
  // element and continue: with children a and b, it already points to b when a is returned.
  cursor_ = enumeration_tag_ != nullptr ? current->NextSiblingElement(enumeration_tag_)
                                        : current->NextSiblingElement();
  node.Attach(current, true);
  return true;
}

bool CXmlNode::appendChild(CXmlNode& node) {
  if (element_ == nullptr || node.element_ == nullptr || node.element_ == element_) return false;
  if (!node.borrowed_) {
    if (Element(element_)->LinkEndChild(Element(node.element_)) == nullptr) return false;
    // The tree now deletes the element, so this node must no longer do so.
    node.borrowed_ = true;
    return true;
  }
  // The node keeps referring to the original, so later changes through it do not reach the copy.
  return Element(element_)->InsertEndChild(*Element(node.element_)) != nullptr;
}

bool CXmlNode::appendChild(const WCHAR* tag, const WCHAR* text) {
  if (element_ == nullptr || tag == nullptr) return false;
  CW2A narrow_tag(tag);
  if (narrow_tag == nullptr) return false;
  TiXmlElement* child = new TiXmlElement(static_cast<char*>(narrow_tag));
  if (text != nullptr) {
    CW2A narrow_text(text);
    if (narrow_text == nullptr) {
      // The child is not linked yet, so nothing else would delete it.
      delete child;
      return false;
    }
    child->LinkEndChild(new TiXmlText(static_cast<char*>(narrow_text)));
  }
  return Element(element_)->LinkEndChild(child) != nullptr;
}

bool CXmlNode::removeChild(const WCHAR* tag) {
  CXmlNode child = getChild(tag);
  if (!child.isValid()) return false;
  return removeChild(child);
}

bool CXmlNode::removeChild(CXmlNode& node) {
  // An owned element is not in a tree yet, so there is nothing to remove it from.
  if (element_ == nullptr || node.element_ == nullptr || !node.borrowed_) return false;
  TiXmlElement* child = Element(node.element_);
  // Only direct children pass; a grandchild is refused.
  if (child->Parent() != Element(element_)) return false;
  // Removing the element an enumeration goes to next moves it one further.
  if (cursor_ == child) {
    cursor_ = enumeration_tag_ != nullptr ? child->NextSiblingElement(enumeration_tag_)
                                          : child->NextSiblingElement();
  }
  // Cleared before the deletion so that the caller's node does not dangle. Other nodes that refer
  // to the element or to something below it are not updated and must not be used afterwards.
  node.element_ = nullptr;
  node.ResetEnumeration();
  return Element(element_)->RemoveChild(child);
}
