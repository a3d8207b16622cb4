// Pictures on export from host blocks built in the test: inline and
// floating picture records become DrawingML pictures with their media
// parts, linked pictures external relationships, charts their custom XML
// and HostWidget; the drawing order; damaged records give 9.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "export_support.h"
#include "hostdoc/records.h"
#include "support/metafile_reader.h"

namespace exptest {
namespace {

using testhb::TestDocument;
using testhb::TestTextBlock;

// A picture payload: the 24-byte head with the file type, two zero bytes,
// the picture bytes.
std::vector<BYTE> PicturePayload(std::string_view extension, std::string_view bytes) {
  // The 26 bytes are the head and the two zero bytes after it, so the 25 bytes of kPng make a
  // payload of 51. Fields that are not stored below stay zero, among them the word at 18, which
  // RecordsThatOverrunTheirPayloadGive9 overwrites to push the data offset out of range.
  std::vector<BYTE> p(26 + bytes.size(), 0);
  hb::StoreU16(p.data() + 2, 220);
  hb::StoreU32(p.data() + 4, static_cast<DWORD>(p.size()));
  hb::StoreU16(p.data() + 8, 100);
  // The name field takes four bytes at most. Without the cap a longer name would run on into the
  // bytes at 24 and beyond. A shorter one such as "png" is followed by zeros from the initial
  // fill.
  std::memcpy(p.data() + 20, extension.data(), std::min<std::size_t>(extension.size(), 4));
  std::memcpy(p.data() + 26, bytes.data(), bytes.size());
  return p;
}

// A linked picture's payload: the narrow name (`narrow`), then the UTF-16
// copy of `path`.
std::vector<BYTE> LinkPayload(std::string_view narrow, std::u16string_view path) {
  const std::size_t n = narrow.size();
  const std::size_t c = path.size();
  // The narrow name starts at 24 and its length n shifts everything behind it; the UTF-16 copy
  // starts at 38 + n. For "a.png" in both forms n and c are 5: the payload has 67 bytes and the
  // UTF-16 copy fills 43 to 52. The 14 bytes left at the end stay zero and so end the string.
  std::vector<BYTE> p(52 + n + 2 * c, 0);
  hb::StoreU16(p.data() + 2, 220);
  hb::StoreU32(p.data() + 4, static_cast<DWORD>(p.size()));
  hb::StoreU16(p.data() + 16, static_cast<WORD>(n));
  std::memcpy(p.data() + 24, narrow.data(), n);
  hb::StoreU32(p.data() + 24 + n + 2, 1);
  // This byte count includes one zero unit after the path, so five characters give 12.
  hb::StoreU32(p.data() + 24 + n + 6, static_cast<DWORD>(2 * c + 2));
  for (std::size_t i = 0; i < c; ++i) hb::StoreU16(p.data() + 24 + n + 14 + 2 * i, path[i]);
  return p;
}

// Custom data (version 100) followed by a picture payload.
std::vector<BYTE> CustomPayload(std::string_view xml, const std::vector<BYTE>& picture) {
  // The head is 16 bytes: the version, the offset of the XML, its length and a zero. The picture
  // follows the XML directly, so with "<c/>" it begins at byte 20. Its own size field still counts
  // from its own start, not from the start of the custom data.
  std::vector<BYTE> p(16 + xml.size());
  hb::StoreU32(p.data(), 100);
  hb::StoreU32(p.data() + 4, 16);
  hb::StoreU32(p.data() + 8, static_cast<DWORD>(xml.size()));
  hb::StoreU32(p.data() + 12, 0);
  std::memcpy(p.data() + 16, xml.data(), xml.size());
  p.insert(p.end(), picture.begin(), picture.end());
  return p;
}

// Builds one inline record, the fixed HB_OBJECT followed by its payload, for a \x01 character in
// the block's text. Width and height are in twips and the scales are 100 percent, so the exported
// extent is the plain size. dwPayload has to be set before StoreRecord copies the structure into
// the bytes.
std::vector<BYTE> Inline(WORD kind, WORD width, WORD height, const std::vector<BYTE>& payload) {
  HB_OBJECT h{};
  h.dwKind = kind;
  h.wScaleX = 100;
  h.wScaleY = 100;
  h.wWidth = width;
  h.wHeight = height;
  h.dwPayload = static_cast<DWORD>(payload.size());
  std::vector<BYTE> r(sizeof h);
  hb::StoreRecord(r.data(), h);
  r.insert(r.end(), payload.begin(), payload.end());
  return r;
}

// Gives a floating record's head that a test can adjust before passing it to Float: a picture of
// 1440 by 720 twips at full scale, with wrap 1, no flags, zero offsets and no z-order. The payload
// size is still zero here; Float fills it in.
HB_FLOAT_OBJECT FloatHead(WORD anchor) {
  HB_FLOAT_OBJECT h{};
  h.wKind = 0x8000;
  h.wAnchor = anchor;
  h.wWrap = 1;
  h.lWidth = 1440;
  h.lHeight = 720;
  h.wScaleX = 100;
  h.wScaleY = 100;
  return h;
}

// The head comes in by value, so setting the payload size leaves the caller's copy alone. The size
// always matches the bytes appended; a damaged record has its fault inside the payload instead.
std::vector<BYTE> Float(HB_FLOAT_OBJECT h, const std::vector<BYTE>& payload) {
  h.dwPayload = static_cast<DWORD>(payload.size());
  std::vector<BYTE> r(sizeof h);
  hb::StoreRecord(r.data(), h);
  r.insert(r.end(), payload.begin(), payload.end());
  return r;
}

// The start tag of the n-th (0-based) element `tag`, "" when there is none.
std::string Element(const std::string& xml, const std::string& tag, std::size_t n = 0) {
  // Counts matching start tags up to n. The search resumes one character after each hit, so nested
  // elements of the same name are counted too, in document order.
  std::size_t found = 0;
  for (std::size_t at = xml.find("<" + tag); at != std::string::npos; at = xml.find("<" + tag, at + 1)) {
    const char next = xml[at + 1 + tag.size()];
    // The tag name has to end here, otherwise a search for "a:ext" would also stop at "a:extLst".
    if (next != ' ' && next != '>' && next != '/') continue;
    if (found++ == n) return xml.substr(at, xml.find('>', at) - at + 1);
  }
  return "";
}

// Reads an attribute from a start tag as returned by Element. The blank before the name keeps "id"
// from matching inside "r:id", and the 3 skips that blank, the equals sign and the opening quote.
// A missing attribute and an empty one both give "", so tests that need a value check for that
// first.
std::string Attribute(const std::string& element, const std::string& name) {
  const std::size_t at = element.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  const std::size_t start = at + name.size() + 3;
  return element.substr(start, element.find('"', start) - start);
}

// The text of the first element `tag` after position `from`.
std::string TextOf(const std::string& xml, const std::string& tag, std::size_t from = 0) {
  // Matches only a start tag without attributes, since the closing bracket must follow the name.
  // The text ends at the next '<', so this suits elements that hold plain text, such as wp:align
  // and wp:posOffset.
  const std::size_t at = xml.find("<" + tag + ">", from);
  if (at == std::string::npos) return "";
  const std::size_t start = at + tag.size() + 2;
  return xml.substr(start, xml.find('<', start) - start);
}

const char kPngBytes[] = "\x89PNG\r\n\x1a\n-not-really-a-png";
// sizeof counts the literal's terminating zero, which must not become part of the picture: the
// media parts are compared byte for byte with this string.
const std::string kPng(kPngBytes, sizeof kPngBytes - 1);

TEST(PictureExport, InlinePicturesGetTheirPartsInTextOrder) {
  TestDocument doc;
  TestTextBlock b;
  // The literal is split after every \x01 because a hex escape takes as many hex digits as follow:
  // "\x01B" would be the single character 0x1B. Each \x01 stands for the next entry of b.objects.
  b.text = u"A\x01" u"B\x01" u"C\x01" u"D\x01";
  b.objects.push_back(Inline(0x8000, 1440, 720, PicturePayload("png", kPng)));
  // "jpeg" is named .jpg; a type the package has no name for writes nothing
  // but keeps the pictures after it in their places; a record without
  // picture data gets an outlined metafile of its size.
  b.objects.push_back(Inline(0x8000, 100, 100, PicturePayload("JPEG", "jpegbytes")));
  b.objects.push_back(Inline(0x8000, 100, 100, PicturePayload("xyz", "unknown")));
  b.objects.push_back(Inline(0, 2880, 1440, PicturePayload("", "")));
  b.names = std::vector<std::u16string>{u"Logo"};
  b.objectExts.resize(4);
  // Name ids count from 1, so this picks the first entry of b.names. The extension entries run
  // parallel to the four objects, and the other three keep id 0 and have no name.
  b.objectExts[0].wNameId = 1;
  doc.blocks.push_back(b);
  ExportResult r = ExportDocument(doc);
  ASSERT_EQ(r.code, 0);
  // The reference stays valid while further parts are looked up below, because inserting into a
  // std::map does not move its elements.
  const std::string& xml = r.parts["word/document.xml"];
  EXPECT_EQ(Count(xml, "<wp:inline "), 3u);
  EXPECT_EQ(Count(xml, "<wp:anchor "), 0u);
  EXPECT_EQ(r.parts["word/media/image0001.png"], kPng);
  EXPECT_EQ(r.parts["word/media/image0002.jpg"], "jpegbytes");
  // The count is asserted before the part is read, since operator[] would quietly create an empty
  // part under a missing name. The number is 3 although this is the fourth record: the "xyz"
  // picture uses up no number.
  ASSERT_EQ(r.parts.count("word/media/image0003.wmf"), 1u);
  EXPECT_EQ(r.parts.count("word/media/image0003.xyz"), 0u);
  // The pictures stand in their paragraphs' text order.
  EXPECT_LT(xml.find(">A<"), xml.find("<wp:inline "));
  EXPECT_LT(xml.find("<wp:inline "), xml.find(">B<"));
  const std::string extent = Element(xml, "wp:extent");
  // One twip is 635 EMU, so 1440 twips give 914400 and 720 give 457200.
  EXPECT_EQ(Attribute(extent, "cx"), "914400");
  EXPECT_EQ(Attribute(extent, "cy"), "457200");
  EXPECT_EQ(Attribute(Element(xml, "wp:docPr"), "name"), "Logo");
  EXPECT_EQ(Attribute(Element(xml, "wp:inline"), "distL"), "0");
  EXPECT_EQ(Element(xml, "wp:positionH"), "");
  const std::string rels = r.parts["word/_rels/document.xml.rels"];
  const std::string embed = Attribute(Element(xml, "a:blip"), "r:embed");
  EXPECT_NE(rels.find("Id=\"" + embed + "\""), std::string::npos);
  EXPECT_NE(rels.find("Target=\"media/image0001.png\""), std::string::npos);
  // The placeholder is a rectangle of the object's size in hundredths of a
  // millimetre.
  const std::string& wmf = r.parts["word/media/image0003.wmf"];
  qztest::WmfFile file;
  std::string error;
  ASSERT_TRUE(qztest::ParseWmf(std::vector<std::uint8_t>(wmf.begin(), wmf.end()), file, error)) << error;
  // The flag makes a metafile without any rectangle record fail; the loop alone would then check
  // nothing and pass.
  bool rectangle = false;
  for (const qztest::WmfRecord& rec : file.records) {
    if (rec.function == 0x041B) {
      rectangle = true;
      // A rectangle record stores its corners in reverse, bottom first and right second. 1440
      // twips are an inch, or 2540 hundredths of a millimetre.
      EXPECT_EQ(rec.Short(0), 2540);  // bottom: 1440 twips
      EXPECT_EQ(rec.Short(1), 5080);  // right: 2880 twips
    }
  }
  EXPECT_TRUE(rectangle);
  EXPECT_TRUE(WellFormed(xml));
}

TEST(PictureExport, FloatingPicturesTable) {
  struct Case {
    const char* what;
    WORD flags;
    LONG x, y;
    WORD wrap;
    WORD scaleX;
    const char* alignOrOffset;  // wp:align text, else wp:posOffset of positionH
    const char* posV;
    const char* wrapElement;
    const char* cx;
    const char* behind;
  };
  // The first row has an x of 500 that must not show up, because the centre flag replaces the
  // offset. The last row halves the width: 1440 twips at 50 percent are 720, hence a cx of 457200,
  // while the height keeps its full scale. Its wrap value 4 falls back to no wrapping.
  const Case cases[] = {
      {"centred", 0x8, 500, 0, 1, 100, "center", "0", "wp:wrapNone", "914400", "0"},
      {"left beats right", 0x6, 0, 0, 2, 100, "left", "0", "wp:wrapTopAndBottom", "914400", "0"},
      {"offsets", 0, 1440, 720, 3, 100, "914400", "457200", "wp:wrapSquare", "914400", "0"},
      {"half width, behind, unknown wrap", 0x20, 0, 0, 4, 50, "0", "0", "wp:wrapNone", "457200", "1"},
  };
  TestDocument doc;
  TestTextBlock b;
  b.text = u"First paragraph";
  std::vector<std::vector<BYTE>> floats;
  for (const Case& c : cases) {
    HB_FLOAT_OBJECT h = FloatHead(1);
    h.wFlags = c.flags;
    h.lX = c.x;
    h.lY = c.y;
    h.wWrap = c.wrap;
    h.wScaleX = c.scaleX;
    floats.push_back(Float(h, PicturePayload("png", kPng)));
  }
  b.floats = floats;
  doc.blocks.push_back(b);
  ExportResult r = ExportDocument(doc);
  ASSERT_EQ(r.code, 0);
  const std::string& xml = r.parts["word/document.xml"];
  ASSERT_EQ(Count(xml, "<wp:anchor "), 4u);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    // Element returns the whole start tag, and searching for that text finds the right anchor only
    // if no two tags are equal. The differing relativeHeight values see to that.
    const std::size_t at = xml.find(Element(xml, "wp:anchor", i));
    const std::size_t end = xml.find("</wp:anchor>", at);
    const std::string anchor = xml.substr(at, end - at);
    // Without z-orders the floating pictures are numbered from 1000000.
    EXPECT_EQ(Attribute(Element(anchor, "wp:anchor"), "relativeHeight"), std::to_string(1000000 + i));
    EXPECT_EQ(Attribute(Element(anchor, "wp:anchor"), "behindDoc"), c.behind);
    const std::string h = anchor.substr(anchor.find("<wp:positionH"));
    // An expected value with any character that is not a digit is an alignment word; otherwise it
    // is an offset in EMU.
    if (std::string(c.alignOrOffset).find_first_not_of("0123456789") != std::string::npos) {
      EXPECT_EQ(TextOf(h, "wp:align"), c.alignOrOffset);
    } else {
      EXPECT_EQ(TextOf(h, "wp:posOffset"), c.alignOrOffset);
    }
    // The search starts at positionV because a horizontal offset would otherwise be found first.
    EXPECT_EQ(TextOf(anchor, "wp:posOffset", anchor.find("<wp:positionV")), c.posV);
    EXPECT_NE(anchor.find("<" + std::string(c.wrapElement)), std::string::npos);
    EXPECT_EQ(Attribute(Element(anchor, "wp:extent"), "cx"), c.cx);
    EXPECT_EQ(Attribute(Element(anchor, "wp:extent"), "cy"), "457200");
  }
  EXPECT_TRUE(WellFormed(xml));
}

// The expected numbers follow rank, not the z-order value itself: rank k gives 0x0F000000 + k *
// 0x400 - 1. Z-order 3 is first (0x0F0003FF) and 5 second (0x0F0007FF). The negative one comes
// third (0x0F000BFF) and is marked as behind the text. Z-order 0 takes no rank and gets 0, unlike
// in FloatingPicturesTable, where no picture has a z-order and numbering starts at 1000000.
TEST(PictureExport, ZOrdersAreNumberedBackToFront) {
  TestDocument doc;
  TestTextBlock b;
  b.text = u"Paragraph";
  std::vector<std::vector<BYTE>> floats;
  for (LONG z : {5, 0, -2, 3}) {
    HB_FLOAT_OBJECT h = FloatHead(1);
    h.lZOrder = z;
    floats.push_back(Float(h, PicturePayload("png", kPng)));
  }
  b.floats = floats;
  doc.blocks.push_back(b);
  ExportResult r = ExportDocument(doc);
  ASSERT_EQ(r.code, 0);
  const std::string& xml = r.parts["word/document.xml"];
  const char* heights[] = {"251660287", "0", "251661311", "251659263"};  // 0x0F0007FF, 0, 0x0F000BFF, 0x0F0003FF
  const char* behind[] = {"0", "0", "1", "0"};
  // The anchors are expected in the order of the records, not in drawing order, so index i matches
  // the i-th z-order of the list above.
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string anchor = Element(xml, "wp:anchor", i);
    EXPECT_EQ(Attribute(anchor, "relativeHeight"), heights[i]) << i;
    EXPECT_EQ(Attribute(anchor, "behindDoc"), behind[i]) << i;
  }
}

// Position 6 lies within "two" and 10 within "three", whether characters are counted from 0 or
// from 1. Neither picture may therefore appear with the first paragraph, where the text block
// begins.
TEST(PictureExport, FloatingPictureWaitsForTheParagraphOfItsAnchor) {
  TestDocument doc;
  TestTextBlock b;
  b.text = u"one\ntwo\nthree";
  // Anchored in the middle of the second paragraph: written with it, and
  // the picture after it is not lost.
  b.floats = std::vector<std::vector<BYTE>>{Float(FloatHead(6), PicturePayload("png", kPng)),
                                            Float(FloatHead(10), PicturePayload("png", kPng))};
  doc.blocks.push_back(b);
  ExportResult r = ExportDocument(doc);
  ASSERT_EQ(r.code, 0);
  const std::string& xml = r.parts["word/document.xml"];
  ASSERT_EQ(Count(xml, "<wp:anchor "), 2u);
  const std::size_t first = xml.find("<wp:anchor ");
  const std::size_t second = xml.find("<wp:anchor ", first + 1);
  // An anchor is written ahead of the text of its own paragraph, so the sequence is one, first
  // picture, two, second picture, three.
  EXPECT_LT(xml.find(">one<"), first);
  EXPECT_LT(first, xml.find(">two<"));
  EXPECT_LT(xml.find(">two<"), second);
  EXPECT_LT(second, xml.find(">three<"));
}

TEST(PictureExport, LinkedPictureIsAnExternalRelationship) {
  TestDocument doc;
  TestTextBlock b;
  b.text = u"x\x01";
  // The narrow copy could not hold the name; the UTF-16 copy does.
  b.objects.push_back(Inline(0x8000, 1440, 1440, LinkPayload("C:\\Bilder\\?.png", u"C:\\Bilder\\\u00e9t\u00e9.png")));
  doc.blocks.push_back(b);
  ExportResult r = ExportDocument(doc);
  ASSERT_EQ(r.code, 0);
  const std::string& xml = r.parts["word/document.xml"];
  const std::string link = Attribute(Element(xml, "a:blip"), "r:link");
  // An empty id has to stop the test here, as the search for the relationship below would
  // otherwise look for an empty Id.
  ASSERT_FALSE(link.empty());
  EXPECT_EQ(Attribute(Element(xml, "a:blip"), "r:embed"), "");
  // The description carries the full path and the picture's name just the file name, both as UTF-8
  // taken from the UTF-16 copy. Had the narrow copy been used, a question mark would stand here.
  EXPECT_EQ(Attribute(Element(xml, "wp:docPr"), "descr"), "C:\\Bilder\\\xc3\xa9t\xc3\xa9.png");
  EXPECT_EQ(Attribute(Element(xml, "pic:cNvPr"), "name"), "\xc3\xa9t\xc3\xa9.png");
  const std::string rels = r.parts["word/_rels/document.xml.rels"];
  const std::size_t at = rels.find("Id=\"" + link + "\"");
  ASSERT_NE(at, std::string::npos);
  // Cuts out the one relationship element around the id, so that the target mode and type checked
  // next cannot come from a neighbouring relationship.
  const std::string rel = rels.substr(rels.rfind('<', at), rels.find('>', at) - rels.rfind('<', at));
  EXPECT_NE(rel.find("TargetMode=\"External\""), std::string::npos);
  EXPECT_NE(rel.find("/image\""), std::string::npos);
  for (const auto& [name, bytes] : r.parts) EXPECT_EQ(name.find("word/media/"), std::string::npos) << name;
}

// The GIF between the two charts shows that charts and plain pictures are numbered apart: the
// second chart is chart0002 and the GIF is still image0001. A chart's preview shares the number of
// its custom XML part.
TEST(PictureExport, ChartsKeepTheirCustomXmlAndPreview) {
  TestDocument doc;
  TestTextBlock b;
  b.text = u"\x01\x01\x01";
  b.objects.push_back(Inline(0x8009, 1440, 1440, CustomPayload("<chart1/>", PicturePayload("png", kPng))));
  b.objects.push_back(Inline(0x8000, 1440, 1440, PicturePayload("gif", "GIF89a")));
  b.objects.push_back(Inline(0x8009, 1440, 1440, CustomPayload("<chart2/>", PicturePayload("png", kPng))));
  doc.blocks.push_back(b);
  ExportResult r = ExportDocument(doc);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.parts["customXML/chart0001.xml"], "<chart1/>");
  EXPECT_EQ(r.parts["customXML/chart0002.xml"], "<chart2/>");
  EXPECT_EQ(r.parts["word/media/chart0001.png"], kPng);
  EXPECT_EQ(r.parts["word/media/chart0002.png"], kPng);
  EXPECT_EQ(r.parts["word/media/image0001.gif"], "GIF89a");
  const std::string& xml = r.parts["word/document.xml"];
  const std::string widget = Element(xml, "qz19:HostWidget");
  EXPECT_EQ(Attribute(widget, "qz19:val"), "chart");
  const std::string id = Attribute(widget, "r:id");
  const std::string rels = r.parts["word/_rels/document.xml.rels"];
  const std::size_t at = rels.find("Id=\"" + id + "\"");
  ASSERT_NE(at, std::string::npos);
  const std::string rel = rels.substr(rels.rfind('<', at), rels.find('>', at) - rels.rfind('<', at));
  EXPECT_NE(rel.find("customXML/chart0001.xml\""), std::string::npos) << rel;
  EXPECT_NE(rel.find("/customXml\""), std::string::npos) << rel;
  // DrawingML also uses a:ext for the size inside a transform. Element returns the first one in
  // the document, so this passes only if the extension entry with the uri comes before any such
  // size.
  EXPECT_NE(Element(xml, "a:ext").find("{85D670A6-A591-439A-A43B-84359350AC5E}"), std::string::npos);
  EXPECT_EQ(Count(xml, "<qz19:HostWidget "), 2u);
  EXPECT_TRUE(WellFormed(xml));
}

// Each payload starts out valid and has one field changed, apart from the last, which is shorter
// than the 16-byte custom head. The picture payload has 51 bytes and claims 52, the smallest
// possible overrun; the name length of 32767 and the custom length of 65536 lie far outside their
// payloads of 67 and 71 bytes.
TEST(PictureExport, RecordsThatOverrunTheirPayloadGive9) {
  struct Case {
    const char* what;
    std::vector<BYTE> payload;
    WORD kind;
  };
  std::vector<BYTE> size = PicturePayload("png", kPng);
  hb::StoreU32(size.data() + 4, static_cast<DWORD>(size.size() + 1));
  std::vector<BYTE> skip = PicturePayload("png", kPng);
  hb::StoreU16(skip.data() + 18, 0xFFFF);
  std::vector<BYTE> name = LinkPayload("a.png", u"a.png");
  hb::StoreU16(name.data() + 16, 0x7FFF);
  std::vector<BYTE> custom = CustomPayload("<c/>", PicturePayload("png", kPng));
  hb::StoreU32(custom.data() + 8, 0x10000);
  std::vector<BYTE> offset = CustomPayload("<c/>", PicturePayload("png", kPng));
  hb::StoreU32(offset.data() + 4, 0xFFFFFFF0u);
  const Case cases[] = {
      {"picture size past the payload", size, 0x8000},
      {"data offset past the picture", skip, 0x8000},
      {"file name past the payload", name, 0x8000},
      {"custom data past the payload", custom, 0x8009},
      {"custom data offset past the payload", offset, 0x8010},
      {"custom head cut short", std::vector<BYTE>(10, 0), 0x8011},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same payloads go through both record types, so the bounds have to hold for inline and
    // floating objects alike.
    for (bool floating : {false, true}) {
      TestDocument doc;
      TestTextBlock b;
      b.text = u"x\x01";
      if (floating) {
        HB_FLOAT_OBJECT h = FloatHead(1);
        h.wKind = c.kind;
        b.floats = std::vector<std::vector<BYTE>>{Float(h, c.payload)};
        // The \x01 is dropped because it calls for an inline record, and this block has none.
        b.text = u"x";
      } else {
        b.objects.push_back(Inline(c.kind, 100, 100, c.payload));
      }
      doc.blocks.push_back(b);
      EXPECT_EQ(ExportDocument(doc).code, 9);
    }
  }
}

// Every kind of object record, inline and floating: pictures and the
// previews of charts, barcodes and stored drawings are written, the others
// (OLE objects, text frames, page frames, unknown kinds) write nothing and
// leave the pictures after them in place.
TestDocument EveryKind(bool floating) {
  const std::vector<BYTE> png = PicturePayload("png", kPng);
  struct Kind {
    WORD kind;
    std::vector<BYTE> payload;
  };
  const Kind kinds[] = {
      {0, png},
      {0x8000, png},
      {0x8001, std::vector<BYTE>(100, 0)},
      {0x8007, FramePayload(u"frame text")},
      {0x8008, std::vector<BYTE>(8, 0)},
      {0x8009, CustomPayload("<chart/>", png)},
      {0x8010, CustomPayload("<barcode/>", png)},
      {0x8011, CustomPayload("<document/>", png)},
      {0x1234, png},
      {0x8000, png},
  };
  TestDocument doc;
  TestTextBlock b;
  b.text = u"x";
  std::vector<std::vector<BYTE>> floats;
  for (const Kind& k : kinds) {
    if (floating) {
      HB_FLOAT_OBJECT h = FloatHead(1);
      h.wKind = k.kind;
      floats.push_back(Float(h, k.payload));
    } else {
      // The object character and its record are added together, which keeps the n-th \x01 paired
      // with the n-th object.
      b.text.push_back(u'\x01');
      b.objects.push_back(Inline(k.kind, 100, 100, k.payload));
    }
  }
  if (floating) b.floats = floats;
  doc.blocks.push_back(b);
  return doc;
}

TEST(PictureExport, EveryKindOfRecord) {
  for (bool floating : {false, true}) {
    SCOPED_TRACE(floating ? "floating" : "inline");
    ExportResult r = ExportDocument(EveryKind(floating));
    ASSERT_EQ(r.code, 0);
    const std::string& xml = r.parts["word/document.xml"];
    // Of the ten records, six are written: kinds 0 and 0x8000, the three with custom data, and the
    // closing 0x8000. That last picture follows the kinds that write nothing and would reveal a
    // slip in the pairing.
    EXPECT_EQ(Count(xml, floating ? "<wp:anchor " : "<wp:inline "), 6u);
    EXPECT_EQ(Count(xml, "<qz19:HostWidget "), 3u);
    // The third widget, from the 0x8011 record, has its value under the qz23 prefix, while a
    // chart's is under qz19.
    EXPECT_EQ(Attribute(Element(xml, "qz19:HostWidget", 2), "qz23:val"), "drawing");
    EXPECT_EQ(r.parts["customXML/chart0001.xml"], "<chart/>");
    // Charts and barcodes draw on one counter, so the first barcode after a chart has number 2.
    EXPECT_EQ(r.parts["customXML/barcode0002.xml"], "<barcode/>");
    // Three records are plain pictures, so reaching image0004 means that some other record takes
    // an image number as well.
    EXPECT_EQ(r.parts.count("word/media/image0004.png"), 1u);
    EXPECT_TRUE(WellFormed(xml));
  }
}

TEST(PictureExport, HeaderPicturesGoIntoTheirParts) {
  TestDocument d = testhb::SampleDocument();
  // A reference into the sample document, so the changes below alter the header that is exported.
  // The sample has to provide a header story in this slot.
  TestTextBlock& header = *d.sections[0].stories[hb::kSlotHeader];
  header.text = u"Head\x01\n";
  header.objects = {Inline(0x8000, 720, 720, PicturePayload("gif", "GIF89a-header"))};
  HB_FLOAT_OBJECT h = FloatHead(1);
  // This is the header's one picture with a z-order, so it has rank 1. In the body that rank gives
  // 0x0F0003FF, in a header one more.
  h.lZOrder = 4;
  header.floats = std::vector<std::vector<BYTE>>{Float(h, PicturePayload("png", kPng))};
  d.blocks[0].text = u"Body\x01\n";
  d.blocks[0].nodes = std::vector<HB_BLOCK_NODE>{testhb::MakeNode(1, 1, 7)};
  d.blocks[0].objects = {Inline(0x8000, 1440, 1440, PicturePayload("png", kPng))};
  const ExportResult r = ExportDocument(d);
  ASSERT_EQ(r.code, 0);
  std::string name;
  for (const auto& [part, bytes] : r.parts)
    if (part.rfind("word/header", 0) == 0 && part.find(".rels") == std::string::npos) name = part;
  // The name is split after "word/" below to find the part's relationships: word/header1.xml has
  // them in word/_rels/header1.xml.rels.
  ASSERT_FALSE(name.empty());
  const std::string& head = r.parts.at(name);
  EXPECT_EQ(Count(head, "<wp:inline "), 1u);
  EXPECT_EQ(Count(head, "<wp:anchor "), 1u);
  // A header object with a z-order takes the numbers of the headers.
  EXPECT_EQ(Attribute(Element(head, "wp:anchor"), "relativeHeight"), "251659264");  // 0x0F000400
  const std::string body = r.parts.at("word/document.xml");
  EXPECT_EQ(Count(body, "<wp:inline "), 1u);
  EXPECT_EQ(Count(body, "<wp:anchor "), 0u);
  // Each part links its own pictures.
  const std::string headRels = r.parts.at(name.substr(0, 5) + "_rels/" + name.substr(5) + ".rels");
  const std::string embed = Attribute(Element(head, "a:blip"), "r:embed");
  EXPECT_NE(headRels.find("Id=\"" + embed + "\""), std::string::npos);
  EXPECT_NE(headRels.find("media/image0001.gif"), std::string::npos);
  // Headers and body keep their media in the same folder, so the relationship parts are what shows
  // which of them uses a picture.
  EXPECT_EQ(r.parts.at("word/_rels/document.xml.rels").find("image0001.gif"), std::string::npos);
  EXPECT_EQ(r.parts.at("word/media/image0001.gif"), "GIF89a-header");
}

}  // namespace
}  // namespace exptest
