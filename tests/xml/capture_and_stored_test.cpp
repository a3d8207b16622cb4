/*
 * Drives the SAX reader, the text writer and the stored document against each other. Copy feeds
 * the events of a parse straight into the writer, and other tests call the writer by hand or walk
 * a loaded tree. The last test repeats the copy on randomly damaged documents and asks for a
 * stable result. Settings are made before the first event or load, and output collected from a
 * parse is read after flush.
 */
#include <gtest/gtest.h>

#include <string>

#include "xml/sax_reader.h"
#include "xml/stored_xml.h"
#include "xml/xml_writer.h"

namespace {

// Parses a document straight into the writer.
std::u16string Copy(std::u16string_view doc, bool omitDeclaration) {
  xml::XmlTextWriter w;
  w.put_output();
  w.put_omitXMLDeclaration(omitDeclaration);
  xml::SaxReader r;
  r.putContentHandler(&w);
  EXPECT_EQ(r.Parse(doc), xml::SaxResult::kOk);
  w.flush();
  return w.output();
}

// Three things change on the way. The > in an attribute value comes back unescaped while in text
// it stays escaped, the reader turns the line end \r\n into \n, and an element without content is
// written as one empty tag.
TEST(XmlTextWriter, CopiesEventsBackToText) {
  EXPECT_EQ(Copy(u"<w:sdt xmlns:w=\"urn:w\"><w:sdtPr><w:alias w:val=\"a&amp;&quot;&lt;&gt;\"/>"
                 u"</w:sdtPr><w:t>x &amp; &lt;y&gt;\r\n</w:t></w:sdt>",
                 true),
            u"<w:sdt xmlns:w=\"urn:w\"><w:sdtPr><w:alias w:val=\"a&amp;&quot;&lt;>\"/>"
            u"</w:sdtPr><w:t>x &amp; &lt;y&gt;\n</w:t></w:sdt>");
  EXPECT_EQ(Copy(u"<a/>", false),
            u"<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"no\"?>\r\n<a/>");
}

TEST(XmlTextWriter, EscapesAndDropsForbiddenCharacters) {
  xml::XmlTextWriter w;
  w.put_output();
  w.put_omitXMLDeclaration(true);
  xml::MutableAttributes attrs;
  // Called by hand, the writer gets the namespace declaration as an ordinary attribute with empty
  // URI and local name.
  attrs.addAttribute(u"", u"", u"xmlns:p", u"", u"urn:p");
  attrs.addAttribute(u"urn:p", u"v", u"p:v", u"CDATA", u"\t\n\r\"<&>\u0001\uFFFE\xD800z");
  w.startDocument();
  w.startElement(u"urn:p", u"e", u"p:e", attrs);
  // The explicit length of 11 is needed because the text contains a NUL, which would end the view
  // after the first letter. The emoji counts as two units.
  w.characters(std::u16string_view(u"a\u0000b\u001F\r<&>\U0001F600\xDC00", 11));
  w.endElement(u"urn:p", u"e", u"p:e");
  w.endDocument();
  // Tab and line breaks in an attribute are written as character references, because an XML parser
  // would turn the raw characters into spaces. In text only \r needs this, as it would be read
  // back as \n. Control characters, U+FFFE and unpaired surrogates are dropped.
  EXPECT_EQ(w.output(), u"<p:e xmlns:p=\"urn:p\" p:v=\"&#9;&#10;&#13;&quot;&lt;&amp;>z\">"
                        u"ab&#13;&lt;&amp;&gt;\U0001F600</p:e>");
  // The text it writes reads back to the same values.
  xml::StoredXmlDocument doc;
  ASSERT_TRUE(doc.loadXML(w.output()));
  EXPECT_EQ(doc.documentElement()->getNamedItem(u"p:v")->value, u"\t\n\r\"<&>z");
  EXPECT_EQ(doc.documentElement()->firstChild()->nodeValue(), u"ab\r<&>\U0001F600");
}

TEST(MutableAttributes, ClearAndIndexChecks) {
  xml::MutableAttributes a;
  a.addAttribute(u"u", u"l", u"q", u"", u"v");
  std::u16string_view u, l, q, v;
  EXPECT_EQ(a.getName(0, u, l, q), S_OK);
  EXPECT_EQ(q, u"q");
  // The index equal to the length is the first invalid one, and a negative index gets the same
  // error.
  EXPECT_EQ(a.getName(1, u, l, q), E_INVALIDARG);
  EXPECT_EQ(a.getValue(-1, v), E_INVALIDARG);
  a.clear();
  EXPECT_EQ(a.getLength(), 0);
}

TEST(StoredXml, WalksElementsAttributesNamesAndValues) {
  xml::StoredXmlDocument doc;
  ASSERT_TRUE(doc.loadXML(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                          u"<w:sdt xmlns:w=\"urn:w\" xmlns=\"urn:d\">\n  <w:sdtPr w:val=\"1\" plain=\"\">"
                          u"<w:alias/>text<!--c--><bare/></w:sdtPr>\n</w:sdt>"));
  const xml::StoredNode* root = doc.documentElement();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->baseName(), u"sdt");
  EXPECT_EQ(root->qName(), u"w:sdt");
  EXPECT_EQ(root->namespaceURI(), u"urn:w");
  // Declarations are attributes of the xmlns namespace, named by prefix.
  ASSERT_EQ(root->attributes().size(), 2u);
  EXPECT_EQ(root->attributes()[0].baseName, u"w");
  EXPECT_EQ(root->attributes()[0].uri, xml::kXmlnsNamespaceUri);
  EXPECT_EQ(root->attributes()[1].baseName, u"xmlns");
  // White space is kept by default.
  ASSERT_EQ(root->childNodes().size(), 3u);
  EXPECT_FALSE(root->childNodes()[0]->isElement());
  const xml::StoredNode* pr = root->childNodes()[1];
  EXPECT_EQ(pr->baseName(), u"sdtPr");
  EXPECT_EQ(pr->getNamedItem(u"w:val")->value, u"1");
  EXPECT_EQ(pr->getNamedItem(u"w:val")->uri, u"urn:w");
  // The default namespace applies to elements, not to attributes without a prefix, so this URI is
  // empty while the bare element below is in urn:d.
  EXPECT_EQ(pr->getNamedItem(u"plain")->uri, u"");
  // Lookup is by the qualified name as written, prefix included.
  EXPECT_EQ(pr->getNamedItem(u"val"), nullptr);
  const xml::StoredNode* c = pr->firstChild();
  EXPECT_EQ(c->baseName(), u"alias");
  c = c->nextSibling();
  EXPECT_EQ(c->nodeValue(), u"text");
  EXPECT_TRUE(c->baseName().empty());
  // The comment between the text and this element leaves no node, so the element directly follows
  // the text.
  c = c->nextSibling();
  EXPECT_EQ(c->baseName(), u"bare");
  EXPECT_EQ(c->namespaceURI(), u"urn:d");
  EXPECT_EQ(c->nextSibling(), nullptr);
  EXPECT_EQ(c->parent(), pr);

  xml::StoredXmlDocument trimmed;
  // Has to be set before loading. The three runs of white space between the tags are then left
  // out, and just b and c remain.
  trimmed.put_preserveWhiteSpace(false);
  ASSERT_TRUE(trimmed.loadXML(u"<a>\n <b/>\n <c>x</c>\r\n</a>"));
  EXPECT_EQ(trimmed.documentElement()->childNodes().size(), 2u);
}

TEST(StoredXml, RefusesWhatIsNotWellFormed) {
  xml::StoredXmlDocument doc;
  EXPECT_FALSE(doc.loadXML(u""));
  EXPECT_FALSE(doc.loadXML(u"<a><b></a>"));
  // A document type declaration is refused even though it is legal XML.
  EXPECT_FALSE(doc.loadXML(u"<!DOCTYPE a><a/>"));
  // A failed load leaves no root behind, and the same object can be loaded again afterwards.
  EXPECT_EQ(doc.documentElement(), nullptr);
  // A deep document loads and is freed without recursion.
  std::u16string deep;
  for (int i = 0; i < 1000; ++i) deep += u"<e>";
  for (int i = 0; i < 1000; ++i) deep += u"</e>";
  EXPECT_TRUE(doc.loadXML(deep));
}

}  // namespace

namespace {

// Mutated documents: the reader returns cleanly, and whatever it accepts the
// writer turns into text that it accepts again, with the same events.
TEST(XmlTextWriter, AcceptedInputCopiesToAcceptedOutput) {
  const std::string seed =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"urn:w\" xmlns=\"urn:d\">"
      "<w:body><w:p w:a=\"1&amp;2\"><w:r><w:t xml:space=\"preserve\"> a &lt;b&gt; \xC3\xA9"
      "</w:t></w:r><x:e xmlns:x=\"urn:x\" x:v=\"&#10;\"/><![CDATA[c<d]]></w:p></w:body>"
      "</w:document>";
  // A fixed start value gives the same documents in each run, so a failure can be repeated.
  std::uint32_t state = 12345;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after a short period, so they are shifted out before
    // the remainders are taken.
    return state >> 8;
  };
  // Holds markup characters, a control character and bytes that break UTF-8 when they stand alone.
  // The index below leaves out the terminating NUL.
  const char alphabet[] = "<>&;:/=\"' #x\n\xC3\xA9\x01\x80wax";
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string doc = seed;
    // At most four changes that erase up to three bytes each, so the document can't become empty
    // and the remainder by its size stays valid.
    for (int m = 0, n = 1 + static_cast<int>(next() % 4); m < n; ++m) {
      std::size_t at = next() % doc.size();
      switch (next() % 3) {
        case 0: doc.erase(at, 1 + next() % 3); break;
        case 1: doc.insert(at, 1, alphabet[next() % (sizeof alphabet - 1)]); break;
        default: doc[at] = alphabet[next() % (sizeof alphabet - 1)]; break;
      }
    }
    xml::XmlTextWriter w;
    w.put_output();
    w.put_omitXMLDeclaration(true);
    xml::SaxReader r;
    r.putContentHandler(&w);
    if (r.Parse(doc.data(), doc.size()) != xml::SaxResult::kOk) continue;
    ++accepted;
    w.flush();
    const std::u16string first = w.output();
    xml::XmlTextWriter again;
    again.put_output();
    again.put_omitXMLDeclaration(true);
    r.putContentHandler(&again);
    ASSERT_EQ(r.Parse(first), xml::SaxResult::kOk) << doc;
    again.flush();
    // The first copy may differ from the input, but copying it once more must change nothing.
    EXPECT_EQ(again.output(), first) << doc;
  }
  // Without this the test would also pass if the reader refused everything.
  EXPECT_GT(accepted, 100);
}

}  // namespace
