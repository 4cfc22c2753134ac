// Fuzz target: the XML loader on any text (bytes taken in the ANSI code page),
// then printing and a few path selections over what it built.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ketrel/support/convert.h"
#include "ketrel/support/xml_doc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  CA2W text(bytes.c_str());
  CXmlDoc doc;
  if (!doc.loadXML(text)) return 0;
  doc.getXML();
  CXmlNode node;
  const char16_t* paths[] = {
      u"*",          u"/login", u"/presence/tuple[@id='t1']/status", u"/server/status[.=\"kick\"]",
      u"a/b[c='d']", u"/x[@y"};
  for (const char16_t* path : paths) {
    if (doc.selectNode(path, node)) node.getText();
  }
  if (doc.beginEnumerationChilds() > 0) {
    while (doc.getNext(node)) node.getAttribute(u"id");
  }
  return 0;
}
