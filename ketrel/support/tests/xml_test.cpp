// CXmlDoc and CXmlNode: parsing, texts that keep their blanks, attributes,
// path selection with attribute, text and child tests, building and printing,
// ownership of created nodes, and files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ketrel/support/convert.h"
#include "ketrel/support/xml_doc.h"
#include "ketrel/support/xml_node.h"
#include "ketrel/support/xml_reader.h"
#include "platform/testing/temp_device_root.h"

namespace {

// Drives the document and node classes through their public calls, mostly by parsing a literal and
// comparing lookups or the printed tree. A CXmlDoc is used as a node too: getAttribute, getText or
// getChild called on it act on the root element. Nodes filled by getChild, getNext or selectNode
// refer to elements inside the tree, so a change made through them shows in the document's getXML.
// File tests first create a TempDeviceRoot, under which a path such as "\\cfg.xml" is found as
// "/cfg.xml". U gives the std::u16string that the expectations compare.
std::u16string U(const CString& text) { return text.str(); }

// isValidDoc already holds for a new document, while isParsed follows the latest load: a refused
// text resets it even after a successful one.
TEST(CXmlDocTest, LoadXmlSkipsLeadingWhiteSpaceAndRejectsNonXml) {
  CXmlDoc doc;
  EXPECT_TRUE(doc.isValidDoc());
  EXPECT_FALSE(doc.isParsed());
  EXPECT_TRUE(doc.loadXML(u" \r\n\t <a>x  y</a>"));
  EXPECT_TRUE(doc.isParsed());
  EXPECT_EQ(U(doc.getTagName()), u"a");
  EXPECT_EQ(U(doc.getText()), u"x  y");  // inner blanks kept
  EXPECT_FALSE(doc.loadXML(u"this is not XML"));
  EXPECT_FALSE(doc.isParsed());
  EXPECT_FALSE(doc.loadXML(nullptr));
}

// A parse error leaves no partial tree: the document is empty afterwards.
TEST(CXmlDocTest, ParseErrorClearsThePartialTree) {
  CXmlDoc doc;
  // A good tree is loaded first, so the failing load below has to discard that one as well as its
  // own partial tree.
  ASSERT_TRUE(doc.loadXML(u"<ok/>"));
  // The element b is complete before the input ends with c and a still open, so /a/b would be
  // found if the partial tree were kept.
  EXPECT_FALSE(doc.loadXML(u"<a><b>text</b><c attr='1'>"));
  EXPECT_FALSE(doc.isValid());
  CXmlNode root;
  EXPECT_FALSE(doc.getRootNode(root));
  EXPECT_FALSE(doc.selectNode(u"/a/b", root));
  EXPECT_EQ(U(doc.getXML()), u"");
  // createRoot refuses a document that has a root, so its success here also shows that none was
  // left.
  EXPECT_TRUE(doc.createRoot(u"fresh"));
  EXPECT_EQ(U(doc.getXML()), u"<fresh />");
}

TEST(CXmlDocTest, KoreanTextPassesThroughTheAnsiCodePage) {
  CXmlDoc doc;
  ASSERT_TRUE(doc.loadXML(u"<msg to='\uD64D\uAE38\uB3D9'>\uC548\uB155 \uD558\uC138\uC694</msg>"));
  EXPECT_EQ(U(doc.getAttribute(u"to")), u"\uD64D\uAE38\uB3D9");
  EXPECT_EQ(U(doc.getText()), u"\uC548\uB155 \uD558\uC138\uC694");
  // Printing puts attribute values in double quotes, whichever quotes the source used.
  EXPECT_EQ(U(doc.getXML()),
            u"<msg to=\"\uD64D\uAE38\uB3D9\">\uC548\uB155 \uD558\uC138\uC694</msg>");
}

TEST(CXmlNodeTest, Attributes) {
  CXmlDoc doc;
  ASSERT_TRUE(doc.loadXML(
      u"<a f1='FALSE' f2='false' f3='0' t1='no' t2='1' n='-42' big='99999999999' r='2.5'/>"));
  struct BoolCase {
    const char16_t* name;
    bool value;
  };
  // Only "false" in either tested case, "0" and a missing attribute read as false; other text,
  // even "no", reads as true.
  for (BoolCase c : {BoolCase{u"f1", false}, BoolCase{u"f2", false}, BoolCase{u"f3", false},
                     BoolCase{u"t1", true}, BoolCase{u"t2", true}, BoolCase{u"missing", false}}) {
    EXPECT_EQ(doc.getAttrBool(c.name), c.value) << CString(c.name).GetLength();
  }
  EXPECT_EQ(doc.getAttrInt(u"n"), -42);
  // 99999999999 does not fit an int and is held at the largest value, 2147483647, instead of
  // wrapping.
  EXPECT_EQ(doc.getAttrInt(u"big"), 2147483647);
  EXPECT_EQ(doc.getAttrInt(u"missing"), 0);
  EXPECT_DOUBLE_EQ(doc.getAttrReal(u"r"), 2.5);
  EXPECT_DOUBLE_EQ(doc.getAttrReal(u"missing"), 0.0);
  EXPECT_TRUE(doc.existsAttribute(u"n"));
  EXPECT_FALSE(doc.existsAttribute(u"m"));
  EXPECT_EQ(U(doc.getAttribute(u"missing")), u"");
  // Setting an existing attribute replaces its value: n goes from -42 to 7.
  EXPECT_TRUE(doc.setAttribute(u"n", u"7"));
  EXPECT_EQ(doc.getAttrInt(u"n"), 7);
  CXmlNode empty;
  EXPECT_FALSE(empty.setAttribute(u"x", u"y"));
  // A node without an element reports -1 children, which keeps it apart from an element that has
  // none.
  EXPECT_EQ(empty.getChildCount(), -1);
  EXPECT_FALSE(empty.hasChild(u"x"));
}

TEST(CXmlNodeTest, ChildrenTextsAndEnumeration) {
  CXmlDoc doc;
  ASSERT_TRUE(doc.loadXML(u"<a>text<b>1</b><c/><b>2</b></a>"));
  // Only elements count as children: b, c and b make 3, and the leading text is left out.
  EXPECT_EQ(doc.getChildCount(), 3);
  EXPECT_EQ(U(doc.getText()), u"text");
  EXPECT_EQ(U(doc.getChildText(u"b")), u"1");
  EXPECT_EQ(U(doc.getChildText(u"none")), u"");
  EXPECT_TRUE(doc.hasChild(u"c"));
  // The begin call returns how many elements match and sets the position that getNext then
  // advances. That position is kept in the node the calls are made on, here the document itself.
  EXPECT_EQ(doc.beginEnumeration(u"b"), 2);
  CXmlNode node;
  std::u16string seen;
  while (doc.getNext(node)) seen += U(node.getText()) + u";";
  EXPECT_EQ(seen, u"1;2;");
  EXPECT_EQ(doc.beginEnumerationChilds(), 3);
  seen.clear();
  while (doc.getNext(node)) seen += U(node.getTagName());
  EXPECT_EQ(seen, u"bcb");

  CXmlNode c = doc.getChild(u"c");
  EXPECT_TRUE(c.setText(u"new"));
  // A second setText replaces the first text and does not add to it, as the printed "newer" shows.
  EXPECT_TRUE(c.setText(u"newer"));
  EXPECT_EQ(U(doc.getXML()), u"<a>text<b>1</b><c>newer</c><b>2</b></a>");
  // Removal by name takes only the first match, so the b holding "2" is still there at the end.
  EXPECT_TRUE(doc.removeChild(u"b"));
  EXPECT_FALSE(doc.removeChild(u"none"));
  // Removal through a node also empties that node, so c must not be used as an element afterwards.
  EXPECT_TRUE(doc.removeChild(c));
  EXPECT_FALSE(c.isValid());
  EXPECT_EQ(U(doc.getXML()), u"<a>text<b>2</b></a>");
}

TEST(CXmlNodeTest, RemovingTheNextElementKeepsTheEnumerationGoing) {
  CXmlDoc doc;
  ASSERT_TRUE(doc.loadXML(u"<a><b>1</b><b>2</b><c/><b>3</b><b>4</b></a>"));
  ASSERT_EQ(doc.beginEnumeration(u"b"), 4);
  CXmlNode node;
  std::u16string seen;
  while (doc.getNext(node)) {
    seen += U(node.getText());
    // Removes the element the walk goes to next ("2" after "1").
    if (seen == u"1") {
      // The copy looks at the same root element but walks with a position of its own, so finding
      // "2" through it does not move the walk running on doc.
      CXmlNode walker(doc);
      CXmlNode second;
      ASSERT_EQ(walker.beginEnumeration(u"b"), 4);
      ASSERT_TRUE(walker.getNext(second) && walker.getNext(second));
      ASSERT_EQ(U(second.getText()), u"2");
      ASSERT_TRUE(doc.removeChild(second));
    }
  }
  // After "1" the walk goes on to "3": the removed "2" is not visited, and c is passed over
  // because its name does not match.
  EXPECT_EQ(seen, u"134");

  // The same removal during a walk over all child elements: c is next after the first b, and once
  // it is gone the walk continues with the second b.
  ASSERT_TRUE(doc.loadXML(u"<a><b>1</b><c/><b>2</b></a>"));
  ASSERT_EQ(doc.beginEnumerationChilds(), 3);
  seen.clear();
  while (doc.getNext(node)) {
    seen += U(node.getTagName());
    if (seen == u"b") {
      CXmlNode c = doc.getChild(u"c");
      ASSERT_TRUE(doc.removeChild(c));
    }
  }
  EXPECT_EQ(seen, u"bb");
}

// Markup a separate scan could misread as opening or hiding elements goes
// before each bomb; the depth is counted by the parser itself.
const char* const kBombPrefixes[] = {
    "", "<![x>", "<?-- >", "<!-- <x> -->", "<!DOCTYPE a [<!ELEMENT a ANY>]>", "<?xml version='1.0'?>",
    "<r a='>'>", "<r><![CDATA[<b>]]>", "<r><!-- --",
};

TEST(CXmlDocTest, DeepNestingIsRefusedBehindAnyPrefix) {
  CXmlDoc doc;
  for (const char* prefix : kBombPrefixes) {
    std::string bomb = prefix;
    // These elements are never closed, so the parser meets the whole depth before it could notice
    // a missing end tag.
    for (int i = 0; i < 40000; ++i) bomb += "<a>";
    CA2W text(bomb.c_str());
    EXPECT_FALSE(doc.loadXML(text)) << prefix;
    EXPECT_FALSE(doc.isParsed());
    std::string closed = prefix;
    // With the empty prefix this text is well formed, so its 300 levels alone are the reason for
    // refusal.
    for (int i = 0; i < 300; ++i) closed += "<a>";
    for (int i = 0; i < 300; ++i) closed += "</a>";
    EXPECT_FALSE(doc.loadXML(CA2W(closed.c_str()))) << prefix;
  }

  // 256 levels, with markup that opens nothing, parse; one more does not.
  std::u16string fine = u"<?xml version=\"1.0\"?><!-- <x><y> --><?-- ><r a=\"<>\"><![x>";
  // The element r is level 1 and the 255 nested a elements bring the depth to 256. The innermost a
  // still holds an e, which shows that an element closed in its own tag does not use up a level.
  for (int i = 0; i < 255; ++i) fine += u"<a><![CDATA[<z>]]><e/>";
  for (int i = 0; i < 255; ++i) fine += u"</a>";
  fine += u"</r>";
  EXPECT_TRUE(doc.loadXML(fine.c_str()));
  // The wrapper adds two levels, r and a, for 258 in all.
  std::u16string deeper = u"<r><a>" + fine + u"</a></r>";
  EXPECT_FALSE(doc.loadXML(deeper.c_str()));

  std::u16string huge = u"<a>";
  // The text is 4,194,304 units and the tags add 7, so the total is just over 4 MiB. It is one
  // flat element, which leaves size as the only limit it exceeds.
  huge += std::u16string(4 * 1024 * 1024, u'x');
  huge += u"</a>";
  EXPECT_FALSE(doc.loadXML(huge.c_str()));
}

// A text within the read bound cannot build a tree of millions of nodes, nor
// make the duplicate-attribute check quadratic; texts and files alike.
TEST(CXmlDocTest, NodeAndAttributeCountsAreBounded) {
  auto repeated = [](const std::string& item, int count) {
    std::string out;
    out.reserve(item.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) out += item;
    return out;
  };
  std::string attributes;
  // The names a0, a1 and so on must differ, because a repeated attribute name is refused whatever
  // the count.
  for (int i = 0; i < ketrel::kMaxXmlAttributes; ++i) attributes += " a" + std::to_string(i) + "=''";
  const int most = ketrel::kMaxXmlNodes;
  // The root counts as a node, so "most - 1" children reach the limit exactly and "most" children
  // exceed it. Comments and markup before the root count too, and each "t<e/>" makes two nodes, so
  // half as many are enough. The 4 MiB row has 1,048,574 elements of 4 bytes plus 7 bytes of root
  // tags, 4,194,303 in all: one byte short of 4 MiB, so the node limit has to refuse it.
  const struct {
    const char* name;
    std::string text;
    bool parsed;
  } rows[] = {
      {"as many nodes as allowed", "<r>" + repeated("<e/>", most - 1) + "</r>", true},
      {"one element more", "<r>" + repeated("<e/>", most) + "</r>", false},
      {"4 MiB of empty elements", "<r>" + repeated("<e/>", 1024 * 1024 - 2) + "</r>", false},
      {"comments", "<r>" + repeated("<!---->", most) + "</r>", false},
      {"texts between elements", "<r>" + repeated("t<e/>", most / 2) + "</r>", false},
      {"other markup before the root", repeated("<!x>", most) + "<r/>", false},
      {"as many attributes as allowed", "<r" + attributes + "/>", true},
      {"one attribute more", "<r" + attributes + " z=''/>", false},
  };
  platform::testing::TempDeviceRoot root;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CXmlDoc doc;
    EXPECT_EQ(doc.loadXML(CA2W(row.text.c_str())), row.parsed);
    EXPECT_EQ(doc.isParsed(), row.parsed);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before load opens it. Truncation removes the previous row's text.
    std::ofstream(root.path() + "/many.xml", std::ios::binary | std::ios::trunc) << row.text;
    CXmlDoc loaded;
    EXPECT_EQ(loaded.load(u"\\many.xml"), row.parsed);
  }
}

// What the parser builds, printed back, and what it refuses.
TEST(CXmlDocTest, ParsesMarkupAndEntities) {
  struct Case {
    const char* text;
    const char* printed;  // null: refused
  };
  // Text made only of blanks between elements is dropped, while blanks beside other characters are
  // kept and a line feed prints as "&#x0A;". An unknown entity stays as text, so its "&" is
  // escaped on printing. Unquoted attribute values and text after the root are accepted. Character
  // references must have digits and name a value from 1 to 0x10FFFF, and a text without a root
  // element is refused.
  const Case cases[] = {
      {"<a x='1' y=\"&lt;&amp;&#65;&#x42;\">t&gt;&quot;&apos;<b/>tail</a>",
       "<a x=\"1\" y=\"&lt;&amp;AB\">t&gt;&quot;&apos;<b />tail</a>"},
      {"<a>  <b>\n x \n</b>  </a>", "<a><b>&#x0A; x &#x0A;</b></a>"},
      {"<a><![CDATA[<i>&amp;]]><!--c--></a>", "<a><![CDATA[<i>&amp;]]><!--c--></a>"},
      {"<?XML version='1.0' encoding='EUC-KR'?><a/>",
       "<?xml version=\"1.0\" encoding=\"EUC-KR\" ?><a />"},
      {"<a x=1 y=two/>", "<a x=\"1\" y=\"two\" />"},
      {"<a>x &unknown; y</a>", "<a>x &amp;unknown; y</a>"},
      {"<a/>trailing text", "<a />"},
      {"<a></a >", "<a />"},
      {"<a>", nullptr},
      {"<a></b>", nullptr},
      {"<a></ab>", nullptr},
      {"<a x='1' x='2'/>", nullptr},
      {"<a x/>", nullptr},
      {"<a x='1/>", nullptr},
      {"<a>&#;</a>", nullptr},
      {"<a>&#x110000;</a>", nullptr},
      {"<a>&#0;</a>", nullptr},
      {"<a>&#12a;</a>", nullptr},
      {"<a><!-- open</a>", nullptr},
      {"<a><![CDATA[open</a>", nullptr},
      {"<1a/>", nullptr},
      {"<!-- only -->", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    CXmlDoc doc;
    bool parsed = doc.loadXML(CA2W(c.text));
    EXPECT_EQ(parsed, c.printed != nullptr) << c.text;
    if (parsed && c.printed != nullptr) {
      EXPECT_EQ(U(doc.getXML()), U(CString(static_cast<const WCHAR*>(CA2W(c.printed)))))
          << c.text;
    }
  }
}

TEST(CXmlDocTest, SelectNode) {
  CXmlDoc login;
  ASSERT_TRUE(login.loadXML(u"<login user='u'><pw>p</pw></login>"));
  struct Case {
    const char16_t* path;
    bool found;
    const char16_t* tag;
  };
  const Case login_cases[] = {
      {u"/login", true, u"login"}, {u"/login/pw", true, u"pw"},  {u"/other", false, u""},
      {u"*", true, u"pw"},         {u"*/anything", true, u"pw"}, {u"/", false, u""},
      {u"pw", true, u"pw"},        {u"/login/", true, u"pw"},    {u"", false, u""},
  };
  for (const Case& c : login_cases) {
    CXmlNode node;
    EXPECT_EQ(login.selectNode(c.path, node), c.found) << CString(c.path).GetLength();
    if (c.found) {
      EXPECT_EQ(U(node.getTagName()), std::u16string(c.tag));
    }
  }

  CXmlDoc presence;
  // Only the second tuple has an "on" attribute and a note. The note's text contains a slash, so a
  // path that quotes it must not be split inside the brackets.
  ASSERT_TRUE(presence.loadXML(
      u"<presence><tuple id='t0'><status>away</status></tuple>"
      u"<tuple id='t1' on=\"1\"><status>open</status><note>a/b</note></tuple></presence>"));
  struct TextCase {
    const char16_t* path;
    const char16_t* text;  // null: nothing selected
  };
  // Each step settles on the first element that passes its own tests, and later steps search only
  // below it. "/presence/tuple" therefore settles on t0, whose status is "away", and a test for
  // "open" on the next step fails although t1 would pass. A test on the tuple step itself is what
  // leads to t1.
  const TextCase presence_cases[] = {
      {u"/presence/tuple/status", u"away"},
      {u"/presence/tuple[@id='t1']/status", u"open"},
      {u"/presence/tuple[@id=\"t1\"]/status", u"open"},
      {u"/presence/tuple[@id='t2']/status", nullptr},
      {u"/presence/tuple[@on]/status", u"open"},
      {u"/presence/tuple[note='a/b']/status", u"open"},
      {u"/presence/tuple[note]/status", u"open"},
      {u"/presence/tuple[@id='t1'/status", nullptr},   // bracket not closed
      {u"/presence/[@id='t1']/status", u"open"},       // empty tag: any element
      {u"/presence/tuple/status[.='open']", nullptr},  // no backtracking to t1
      {u"/presence/tuple[@id='t1']/status[.='open']", u"open"},
      {u"/presence/tuple[@id='t1']/status[='open']", u"open"},
      {u"/Presence/tuple/status", nullptr},  // case counts
  };
  for (const TextCase& c : presence_cases) {
    CXmlNode node;
    bool found = presence.selectNode(c.path, node);
    EXPECT_EQ(found, c.text != nullptr) << CString(c.path).GetLength();
    if (found && c.text != nullptr) {
      EXPECT_EQ(U(node.getText()), std::u16string(c.text));
    }
  }
  EXPECT_EQ(U(presence.getTextSelectNode(u"/presence/tuple[@id='t1']/note")), u"a/b");
  // The path picks the element and the last argument names the attribute read from it, so the test
  // on "on" returns the id of the second tuple.
  EXPECT_EQ(U(presence.getAttrSelectNode(u"/presence/tuple[@on]", nullptr, u"id")), u"t1");
  EXPECT_EQ(U(presence.getTextSelectNode(u"/presence/none")), u"");

  // The library's own test of a received notification body.
  CXmlDoc notice;
  ASSERT_TRUE(notice.loadXML(u"<server><id>42</id><status>kick</status></server>"));
  CXmlNode kicked;
  EXPECT_TRUE(notice.selectNode(u"/server/status[.=\"kick\"]", kicked));
  // Loading again replaces the tree, so the same path now meets the text "ok" and selects nothing.
  ASSERT_TRUE(notice.loadXML(u"<server><status>ok</status></server>"));
  EXPECT_FALSE(notice.selectNode(u"/server/status[.=\"kick\"]", kicked));
}

TEST(CXmlDocTest, BuildAndPrint) {
  CXmlDoc doc;
  ASSERT_TRUE(doc.createRoot(u"presence"));
  EXPECT_FALSE(doc.createRoot(u"second"));
  EXPECT_TRUE(doc.appendChild(u"note", u"hi"));
  EXPECT_EQ(U(doc.getXML()), u"<presence><note>hi</note></presence>");
  // A null text still creates the element, which then prints in its short form.
  EXPECT_TRUE(doc.appendChild(u"empty", nullptr));
  EXPECT_EQ(U(doc.getXML()), u"<presence><note>hi</note><empty /></presence>");
}

TEST(CXmlDocTest, OwnedAndBorrowedNodes) {
  CXmlDoc doc;
  ASSERT_TRUE(doc.loadXML(u"<root><item k='1'/></root>"));
  {
    CXmlNode created;
    // createNode makes an element outside the tree, owned by the node until it is appended or set
    // as root.
    ASSERT_TRUE(doc.createNode(u"new", created));
    created.setAttribute(u"a", u"b");
    ASSERT_TRUE(doc.appendChild(created));  // the element itself; the node now borrows
    // The node still refers to the element it handed over, so this text appears in the printed
    // tree.
    EXPECT_TRUE(created.setText(u"t"));
  }  // deleting the node leaves the element in the tree
  EXPECT_EQ(U(doc.getXML()), u"<root><item k=\"1\" /><new a=\"b\">t</new></root>");

  CXmlNode item = doc.getChild(u"item");
  ASSERT_TRUE(doc.appendChild(item));  // borrowed: a copy is appended
  EXPECT_EQ(doc.getChildCount(), 3);
  // The change comes after the append and reaches only the original; the appended copy keeps k as
  // "1".
  item.setAttribute(u"k", u"2");
  EXPECT_EQ(U(doc.getXML()), u"<root><item k=\"2\" /><new a=\"b\">t</new><item k=\"1\" /></root>");

  // Assignment to itself and between nodes keeps the element alive.
  CXmlNode owned;
  ASSERT_TRUE(doc.createNode(u"spare", owned));
  CXmlNode& alias = owned;
  owned = alias;
  EXPECT_EQ(U(owned.getTagName()), u"spare");
  CXmlNode copy(owned);
  EXPECT_EQ(U(copy.getTagName()), u"spare");
  owned = item;  // deletes the spare element it owned
  EXPECT_EQ(U(owned.getTagName()), u"item");
  // setRootNode takes over an element the node owns. After the assignment above, this node only
  // refers to item, which already belongs to the tree.
  EXPECT_FALSE(doc.setRootNode(owned));  // borrowed: refused

  CXmlNode root;
  ASSERT_TRUE(doc.createNode(u"replacement", root));
  // The new root replaces the whole earlier tree, so the printed text holds nothing of root or its
  // items.
  ASSERT_TRUE(doc.setRootNode(root));
  EXPECT_EQ(U(doc.getTagName()), u"replacement");
  EXPECT_EQ(U(doc.getXML()), u"<replacement />");
  CXmlNode got;
  ASSERT_TRUE(doc.getRootNode(got));
  EXPECT_EQ(U(got.getTagName()), u"replacement");
}

TEST(CXmlDocTest, SaveAndLoadFiles) {
  platform::testing::TempDeviceRoot root;
  CXmlDoc doc;
  ASSERT_TRUE(doc.loadXML(u"<cfg><name>\uD55C\uAE00</name></cfg>"));
  ASSERT_TRUE(doc.save(u"\\cfg.xml", u"EUC-KR"));
  ASSERT_TRUE(doc.save(u"\\cfg.xml", u"EUC-KR"));  // the declaration is replaced, not doubled
  std::ifstream in(root.path() + "/cfg.xml", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string saved = bytes.str();
  EXPECT_EQ(saved.find("<?xml version=\"1.0\" encoding=\"EUC-KR\" ?>"), 0u);
  // Searching from position 1 skips the declaration at the start and would find a second one.
  EXPECT_EQ(saved.find("<?xml", 1), std::string::npos);
  EXPECT_NE(saved.find("\xC7\xD1\xB1\xDB"), std::string::npos);  // CP949 of the name

  CXmlDoc loaded;
  ASSERT_TRUE(loaded.load(u"\\cfg.xml"));
  EXPECT_TRUE(loaded.isParsed());
  // The name comes back as the same characters, so loading reverses the conversion that saving
  // applied.
  EXPECT_EQ(U(loaded.getTextSelectNode(u"/cfg/name")), u"\uD55C\uAE00");
  // A failed load clears the document, even when the file cannot be opened and there is nothing to
  // parse.
  EXPECT_FALSE(loaded.load(u"\\missing.xml"));
  EXPECT_FALSE(loaded.isParsed());
  std::ofstream(root.path() + "/bad.xml") << "<a><b></a>";
  EXPECT_FALSE(loaded.load(u"\\bad.xml"));
  EXPECT_FALSE(loaded.isValid());

  // Files are bounded as texts are: nesting that would exhaust the stack behind
  // any prefix, a NUL byte, and a file over 4 MiB.
  for (const char* prefix : kBombPrefixes) {
    std::string deep = prefix;
    for (int i = 0; i < 40000; ++i) deep += "<a>";
    std::ofstream(root.path() + "/deep.xml") << deep;
    EXPECT_FALSE(loaded.load(u"\\deep.xml")) << prefix;
  }
  // The explicit length carries the NUL into the file; built from a plain C string, the text would
  // end after "x".
  std::ofstream(root.path() + "/nul.xml") << std::string("<a>x\0y</a>", 11);
  EXPECT_FALSE(loaded.load(u"\\nul.xml"));
  std::ofstream(root.path() + "/huge.xml") << "<a>" << std::string(5 * 1024 * 1024, 'x') << "</a>";
  EXPECT_FALSE(loaded.load(u"\\huge.xml"));
  EXPECT_FALSE(loaded.isParsed());
  ASSERT_TRUE(loaded.load(u"\\cfg.xml"));  // the bound leaves ordinary files alone
}

}  // namespace
