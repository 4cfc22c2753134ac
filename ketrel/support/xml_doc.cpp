// CXmlDoc over a TinyXML document: parsing in the legacy (single-byte) encoding,
// compact printing, saving through the platform's file entry points, and path
// selection.
#include "ketrel/support/xml_doc.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ketrel/support/convert.h"
#include "ketrel/support/xml_reader.h"
#include "platform/base/files.h"
#include "platform/base/wide_string.h"

namespace {

// The longest text or file the parser is given.
constexpr size_t kMaxXmlUnits = 4 * 1024 * 1024;

// Reads the whole open file into `bytes`; false past kMaxXmlUnits bytes.
bool ReadBounded(FILE* file, std::string& bytes) {
  char block[4096];
  size_t got;
  while ((got = fread(block, 1, sizeof block, file)) > 0) {
    // Checked before appending, so `bytes` never grows past the limit, and a file of exactly that
    // size is accepted.
    if (bytes.size() + got > kMaxXmlUnits) return false;
    bytes.append(block, got);
  }
  // fread returns 0 both at the end of the file and on an error; ferror tells a complete read from
  // a broken one.
  return ferror(file) == 0;
}

// The cast undoes a conversion to void*, so the pointer must have been stored as exactly this
// type. Storing a base class pointer such as TiXmlNode* would make the cast invalid.
TiXmlDocument* Document(void* p) { return static_cast<TiXmlDocument*>(p); }
TiXmlElement* Element(void* p) { return static_cast<TiXmlElement*>(p); }

CString Widen(const char* text) {
  if (text == nullptr) return CString();
  return CString(static_cast<const WCHAR*>(CA2W(text)));
}

// Takes the first text node directly under the element and does not descend: for <a>x<b>y</b>z</a>
// the result is "x".
CString TextOf(const TiXmlElement* element) {
  for (const TiXmlNode* child = element->FirstChild(); child != nullptr;
       child = child->NextSibling()) {
    if (child->ToText() != nullptr) return Widen(child->Value());
  }
  return CString();
}

// One step of a path: a tag and at most one test.
struct Step {
  enum class Test { kNone, kAttribute, kOwnText, kChild };
  CString tag;
  Test test = Test::kNone;
  CString name;  // attribute or child tag
  // Separates "[@a]", which asks only that the attribute exists, from "[@a='']", which asks for an
  // empty value.
  bool has_value = false;
  CString value;
};

// Reads "'v'" or "\"v\"" from `text`; false when it is not quoted so.
bool ReadQuoted(const CString& text, CString& value) {
  int n = text.GetLength();
  // Without this a single quote character would serve as both the opening and the closing quote.
  if (n < 2) return false;
  WCHAR quote = text[0];
  if ((quote != u'\'' && quote != u'"') || text[n - 1] != quote) return false;
  value = text.Mid(1, n - 2);
  return true;
}

// Parses "tag", "tag[@a]", "tag[@a='v']", "tag[.='v']", "tag[='v']",
// "tag[child]", "tag[child='v']". False for a bracket without its "]" or a
// test it cannot read.
bool ParseStep(const CString& text, Step& step) {
  int open = text.Find(u'[');
  if (open < 0) {
    if (text.Find(u']') >= 0) return false;
    step.tag = text;
    return true;
  }
  // The bracket must close at the very end of the step, so "a[b]c" and a second bracket that stays
  // open are refused.
  if (text[text.GetLength() - 1] != u']') return false;
  step.tag = text.Left(open);
  // The subtraction of 2 removes both brackets: "item[@id='7']" has 13 characters with the bracket
  // at 4, so 7 are taken, "@id='7'".
  CString inside = text.Mid(open + 1, text.GetLength() - open - 2);
  // The first '=' divides name from value, so the quoted value may hold further ones.
  int equals = inside.Find(u'=');
  CString subject = equals < 0 ? inside : inside.Left(equals);
  if (equals >= 0) {
    if (!ReadQuoted(inside.Mid(equals + 1), step.value)) return false;
    step.has_value = true;
  }
  if (subject.GetLength() > 0 && subject[0] == u'@') {
    step.test = Step::Test::kAttribute;
    step.name = subject.Mid(1);
    return !step.name.IsEmpty();
  }
  if (subject.IsEmpty() || subject == u".") {
    // "[.]" and "[]" have nothing to compare with and are refused.
    if (!step.has_value) return false;
    step.test = Step::Test::kOwnText;
    return true;
  }
  step.test = Step::Test::kChild;
  step.name = subject;
  return true;
}

bool Passes(const TiXmlElement* element, const Step& step) {
  // An empty tag matches every element, so "[@id='7']" selects by the attribute alone.
  if (!step.tag.IsEmpty() && Widen(element->Value()) != step.tag) return false;
  switch (step.test) {
    case Step::Test::kNone:
      return true;
    case Step::Test::kAttribute: {
      CW2A name(step.name.GetString());
      const char* value = name != nullptr ? element->Attribute(static_cast<char*>(name)) : nullptr;
      // Also covers a name that could not be narrowed, since `value` is then null as well.
      if (value == nullptr) return false;
      return !step.has_value || Widen(value) == step.value;
    }
    case Step::Test::kOwnText:
      return TextOf(element) == step.value;
    case Step::Test::kChild: {
      CW2A name(step.name.GetString());
      if (name == nullptr) return false;
      // All children with this tag are tried, so the test holds when any one of them fits, not
      // just the first.
      for (const TiXmlElement* child = element->FirstChildElement(static_cast<char*>(name));
           child != nullptr; child = child->NextSiblingElement(static_cast<char*>(name))) {
        if (!step.has_value || TextOf(child) == step.value) return true;
      }
      return false;
    }
  }
  return false;
}

// Splits on "/" outside brackets and quotes, so a value may hold a slash.
std::vector<CString> SplitPath(const CString& path) {
  std::vector<CString> steps;
  CString current;
  bool in_brackets = false;
  WCHAR quote = 0;
  for (int i = 0; i < path.GetLength(); ++i) {
    WCHAR c = path[i];
    if (quote != 0) {
      // Only the same kind of quote closes, so a value in double quotes may hold an apostrophe,
      // and brackets inside quotes are ignored too.
      if (c == quote) quote = 0;
    } else if (in_brackets && (c == u'\'' || c == u'"')) {
      quote = c;
    } else if (c == u'[') {
      in_brackets = true;
    } else if (c == u']') {
      in_brackets = false;
    } else if (c == u'/' && !in_brackets) {
      steps.push_back(current);
      current.Empty();
      continue;
    }
    current += c;
  }
  steps.push_back(current);
  return steps;
}

}  // namespace

CXmlDoc::CXmlDoc() : document_(new TiXmlDocument), parsed_(false) {}

CXmlDoc::~CXmlDoc() {
  ResetEnumeration();
  element_ = nullptr;  // the root belongs to the document
  delete Document(document_);
}

// Tells that the document object exists, not that a parse succeeded: a failed load empties the
// tree but keeps the object.
bool CXmlDoc::isValidDoc() const { return document_ != nullptr; }

bool CXmlDoc::load(const WCHAR* path) {
  parsed_ = false;
  ResetEnumeration();
  // element_ points into the tree that Clear() deletes, so it is dropped first. The same order
  // holds in loadXML, and in both a failed call leaves the document empty instead of keeping the
  // earlier content.
  element_ = nullptr;
  TiXmlDocument* document = Document(document_);
  document->Clear();
  if (path == nullptr) return false;
  FILE* file = _wfopen(path, u"rb");
  if (file == nullptr) return false;
  std::string bytes;
  bool ok = ReadBounded(file, bytes);
  fclose(file);
  // The file's bytes go to the parser as they are, whereas loadXML first narrows its text to the
  // ANSI code page.
  if (!ok || !ketrel::ReadXml(bytes.data(), bytes.size(), *document)) {
    document->Clear();
    return false;
  }
  element_ = document->RootElement();
  parsed_ = true;
  return true;
}

bool CXmlDoc::loadXML(const WCHAR* text) {
  parsed_ = false;
  ResetEnumeration();
  element_ = nullptr;
  TiXmlDocument* document = Document(document_);
  document->Clear();
  if (text == nullptr) return false;
  while (*text != 0 && iswspace(*text)) ++text;
  size_t units = 0;
  while (text[units] != 0) {
    // Counting stops at the limit, so an overlong text is refused without being read to its end or
    // converted.
    if (++units > kMaxXmlUnits) return false;
  }
  CW2A narrow(text);
  if (narrow == nullptr) return false;
  // A parse error leaves no partial tree behind.
  if (!ketrel::ReadXml(narrow, strlen(narrow), *document)) return false;
  element_ = document->RootElement();
  parsed_ = true;
  return true;
}

// The encoding is only named in the XML declaration; this method does not convert the tree's text
// to it. The declaration stays in the document, so a later getXML() prints it too.
bool CXmlDoc::save(const WCHAR* path, const WCHAR* encoding) {
  if (path == nullptr) return false;
  TiXmlDocument* document = Document(document_);
  if (encoding != nullptr) {
    CW2A narrow(encoding);
    if (narrow == nullptr) return false;
    // A local object is enough, because TinyXML's insert and replace calls store a copy of the
    // node they are given.
    TiXmlDeclaration declaration("1.0", static_cast<char*>(narrow), "");
    TiXmlNode* first = document->FirstChild();
    if (first == nullptr) {
      document->InsertEndChild(declaration);
    } else if (first->ToDeclaration() != nullptr) {
      // An existing declaration is replaced, as XML allows just one, and it must come first.
      document->ReplaceChild(first, declaration);
    } else {
      document->InsertBeforeChild(first, declaration);
    }
  }
  FILE* file = _wfopen(path, u"w");
  if (file == nullptr) return false;
  bool ok = document->SaveFile(file);
  fclose(file);
  return ok;
}

bool CXmlDoc::createNode(const WCHAR* tag, CXmlNode& node) {
  if (tag == nullptr) return false;
  CW2A narrow(tag);
  if (narrow == nullptr) return false;
  // The false marks the element as not borrowed: it belongs to `node` until setRootNode hands it
  // to a document.
  node.Attach(new TiXmlElement(static_cast<char*>(narrow)), false);
  return true;
}

bool CXmlDoc::createRoot(const WCHAR* tag) {
  TiXmlDocument* document = Document(document_);
  if (tag == nullptr || document->RootElement() != nullptr) return false;
  CW2A narrow(tag);
  if (narrow == nullptr) return false;
  // LinkEndChild takes over the new element itself, without copying, so it must not be deleted
  // here.
  if (document->LinkEndChild(new TiXmlElement(static_cast<char*>(narrow))) == nullptr) {
    return false;
  }
  element_ = document->RootElement();
  return element_ != nullptr;
}

bool CXmlDoc::getRootNode(CXmlNode& node) {
  TiXmlElement* root = Document(document_)->RootElement();
  if (root == nullptr) return false;
  // The true marks the element as borrowed, since it remains part of the document's tree.
  node.Attach(root, true);
  return true;
}

bool CXmlDoc::setRootNode(CXmlNode& node) {
  // Only an element the node still owns may be linked; a borrowed one already belongs to a tree
  // and would be deleted twice.
  if (node.element_ == nullptr || node.borrowed_) return false;
  TiXmlDocument* document = Document(document_);
  // The old root is noted before the new one is linked, because RootElement() returns the first
  // element and would go on finding the old one. Linking comes first so that a failure leaves the
  // old root in place.
  TiXmlElement* old_root = document->RootElement();
  if (document->LinkEndChild(Element(node.element_)) == nullptr) return false;
  // From here on the document deletes the element, so the node must give up its ownership.
  node.borrowed_ = true;
  if (old_root != nullptr) document->RemoveChild(old_root);
  ResetEnumeration();
  // RemoveChild deleted the old root, so element_ is read again and now finds the new one.
  element_ = document->RootElement();
  return true;
}

bool CXmlDoc::selectNode(const WCHAR* path, CXmlNode& node, const WCHAR* unused) {
  static_cast<void>(unused);
  TiXmlElement* root = Document(document_)->RootElement();
  if (path == nullptr || root == nullptr) return false;
  CString text(path);
  if (text.IsEmpty()) return false;
  // Only the first character is looked at: any path that begins with '*' selects the root's first
  // child element.
  if (text[0] == u'*') {
    TiXmlElement* first = root->FirstChildElement();
    if (first == nullptr) return false;
    node.Attach(first, true);
    return true;
  }
  std::vector<CString> steps = SplitPath(text);
  size_t next = 0;
  if (text[0] == u'/') {
    // steps[0] is the empty text before the leading slash.
    Step first;
    if (steps.size() < 2 || !ParseStep(steps[1], first) || first.tag.IsEmpty() ||
        !Passes(root, first) || first.tag != Widen(root->Value())) {
      return false;
    }
    // An absolute path names the root in steps[1], so the walk goes on with steps[2]: "/r/a" looks
    // for "a" under "r", and "/r" alone selects the root. A relative path starts at steps[0] among
    // the root's children, so "a" selects the same element as "/r/a".
    next = 2;
  }
  TiXmlElement* current = root;
  for (; next < steps.size(); ++next) {
    Step step;
    if (!ParseStep(steps[next], step)) return false;
    TiXmlElement* found = nullptr;
    for (TiXmlElement* child = current->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
      if (Passes(child, step)) {
        // The first fitting child is final and the walk does not come back to try its siblings.
        // With two "a" elements of which only the second has a "b", "a/b" gives false.
        found = child;
        break;
      }
    }
    if (found == nullptr) return false;
    current = found;
  }
  node.Attach(current, true);
  return true;
}

CString CXmlDoc::getTextSelectNode(const WCHAR* path, const WCHAR* unused) {
  CXmlNode node;
  // No match gives "", the same as a selected element without text; callers that must tell them
  // apart need selectNode.
  if (!selectNode(path, node, unused)) return CString();
  return node.getText();
}

CString CXmlDoc::getAttrSelectNode(const WCHAR* path, const WCHAR* unused, const WCHAR* attribute) {
  CXmlNode node;
  if (!selectNode(path, node, unused)) return CString();
  return node.getAttribute(attribute);
}

CString CXmlDoc::getXML() {
  TiXmlPrinter printer;
  // Stream printing leaves out indentation and line breaks.
  printer.SetStreamPrinting();
  Document(document_)->Accept(&printer);
  // CStr() points into the printer, so the text is converted to a CString before the printer goes
  // out of scope.
  return Widen(printer.CStr());
}
