// Text frames on export from host blocks built in the test: the VML text
// box with its style, insets and wrap, the frame's text and the pictures in
// it, the drawing order, inline frames, the page frame, damaged frame
// documents; and the round trip of text boxes and floating pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drawing/export_objects.h"
#include "export_support.h"
#include "hostdoc/records.h"
#include "support/zip_builder.h"

namespace exptest {
namespace {

// Packed record fields are compared by value.
template <class T>
T V(T value) {
  return value;
}

using testhb::TestDocument;
using testhb::TestTextBlock;

// The payload length is set on a copy of the head, so one FrameHead can serve payloads of
// different sizes while dwPayload still matches the bytes appended behind the record.
std::vector<BYTE> Record(const HB_FLOAT_OBJECT& head, const std::vector<BYTE>& payload) {
  HB_FLOAT_OBJECT h = head;
  h.dwPayload = static_cast<DWORD>(payload.size());
  std::vector<BYTE> r(sizeof h);
  hb::StoreRecord(r.data(), h);
  r.insert(r.end(), payload.begin(), payload.end());
  return r;
}

// Scales of 100 leave the size as stored, 1440 by 720 twips or 72 by 36 points before a border is
// taken off. Kind 0x8007 is also what the inline frame test uses, and wrap 3 is what the square
// wrap check relies on.
HB_FLOAT_OBJECT FrameHead(LONG x = 1000, LONG y = 2000) {
  HB_FLOAT_OBJECT h{};
  h.wKind = 0x8007;
  h.wWrap = 3;
  h.wAnchor = 1;
  h.lX = x;
  h.lY = y;
  h.lWidth = 1440;
  h.lHeight = 720;
  h.wScaleX = 100;
  h.wScaleY = 100;
  return h;
}

// A frame payload whose document record has the given border and fill.
std::vector<BYTE> Frame(std::u16string text, WORD border = 0, COLORREF fill = 0x80000000u) {
  testhb::TestDocData record;
  // Four different margins make a swapped inset visible. At 20 twips to the point they become
  // 7.2pt, 3.6pt, 72.25pt and 0pt, in the order left, top, right, bottom.
  record.head.sMarginLeft = 144;
  record.head.sMarginTop = 72;
  record.head.sMarginRight = 1445;
  record.head.sMarginBottom = 0;
  record.head.wBorderWidth = border;
  // A COLORREF keeps red in its low byte, so 0x00FF8040 is red 40, green 80, blue FF and comes out
  // as #4080FF. The default 0x80000000 gives a shape without a fillcolor attribute.
  record.head.crPage = fill;
  return FramePayload(OneBlock(std::move(text)).blocks, record);
}

// Walks to the n-th shape, counted from 0, by stepping one character past each earlier match, and
// returns "" when there are fewer shapes. The attribute is searched from the shape's start
// onwards, so callers need a shape that has a style.
std::string Style(const std::string& xml, std::size_t n = 0) {
  std::size_t at = 0;
  for (std::size_t i = 0; i <= n; ++i) {
    at = xml.find("<v:shape ", at);
    if (at == std::string::npos) return "";
    if (i < n) ++at;
  }
  const std::size_t s = xml.find("style=\"", at);
  return xml.substr(s + 7, xml.find('"', s + 7) - s - 7);
}

// Cuts the n-th shape's start tag before its first '>'. Checks on the result see this shape's own
// attributes and nothing from child elements such as v:fill or from later shapes.
std::string ShapeTag(const std::string& xml, std::size_t n = 0) {
  std::size_t at = 0;
  for (std::size_t i = 0; i <= n; ++i) {
    at = xml.find("<v:shape ", at + (i ? 1 : 0));
    if (at == std::string::npos) return "";
  }
  return xml.substr(at, xml.find('>', at) - at);
}

TEST(FrameExport, PointsAsADefaultStreamPrintsThem) {
  struct Case {
    std::int64_t twips;
    const char* points;
  };
  // A point is 20 twips, printed with at most six significant digits and no trailing zeros: 1445
  // gives 72.25. 20000001 twips are 1000000.05 points, too long for six digits, and turn into
  // 1e+06.
  const Case cases[] = {{1440, "72"}, {1445, "72.25"}, {0, "0"}, {-15, "-0.75"}, {1008, "50.4"},
                        {7, "0.35"}, {20000001, "1e+06"}};
  for (const Case& c : cases) {
    const std::u16string p = TwipsToPoints(c.twips);
    EXPECT_EQ(std::string(p.begin(), p.end()), c.points) << c.twips;
  }
  EXPECT_EQ(std::u16string(VmlHorizontalPosition(0x4)), u"right");
  EXPECT_EQ(std::u16string(VmlHorizontalPosition(0x8)), u"center");
  // 0x6 contains the bit 0x4 and still reads as left, so that bit alone does not decide the
  // position.
  EXPECT_EQ(std::u16string(VmlHorizontalPosition(0x6)), u"left");
}

TEST(FrameExport, FloatingFrameWithBorderAndItsText) {
  TestDocument doc = OneBlock(u"body");
  doc.blocks[0].floats = std::vector<std::vector<BYTE>>{Record(FrameHead(), Frame(u"in the frame", 15, 0x00FF8040u))};
  ExportResult r = ExportDocument(doc);
  ASSERT_EQ(r.code, 0);
  const std::string& xml = r.parts["word/document.xml"];
  EXPECT_TRUE(WellFormed(xml));
  // The left margin is 1000 plus 8, half the border rounded up, which makes 1008 twips or 50.4
  // points. The width is 1440 less 15, which makes 1425 twips or 71.25 points.
  ASSERT_EQ(Count(xml, "<v:shape "), 1u);
  // 15-twip border: margins 1008 and 2008 twips; size less the border.
  EXPECT_EQ(Style(xml),
            "width:71.25pt;height:35.25pt;position:absolute;margin-left:50.4pt;margin-top:100.4pt;"
            "z-index:1;mso-wrap-distance-right:0;mso-wrap-distance-left:0;");
  const std::string tag = ShapeTag(xml);
  EXPECT_NE(tag.find("fillcolor=\"#4080FF\""), std::string::npos) << tag;
  // The weight is in EMU, 635 to the twip: 15 twips give 9525.
  EXPECT_NE(tag.find("strokeweight=\"9525\""), std::string::npos) << tag;
  // With a border the stroked attribute is left out; the next test sees it as "f" once the border
  // is 0.
  EXPECT_EQ(tag.find("stroked="), std::string::npos) << tag;
  EXPECT_NE(xml.find("<v:textbox inset=\"7.2pt,3.6pt,72.25pt,0pt\">"), std::string::npos);
  EXPECT_NE(xml.find("<w10:wrap type=\"square\"/>"), std::string::npos);
  const std::size_t box = xml.find("<w:txbxContent>");
  ASSERT_NE(box, std::string::npos);
  EXPECT_NE(xml.find("in the frame", box), std::string::npos);
  EXPECT_LT(xml.find("in the frame"), xml.find("</w:txbxContent>"));
}

TEST(FrameExport, DrawingOrderAndUnfilledFrames) {
  // Without z-orders frames count 1, 2, 3 in the order they are written.
  TestDocument doc = OneBlock(u"body");
  std::vector<std::vector<BYTE>> three;
  for (int i = 0; i < 3; ++i) three.push_back(Record(FrameHead(), Frame(u"f")));
  doc.blocks[0].floats = three;
  ExportResult r = ExportDocument(doc);
  ASSERT_EQ(r.code, 0);
  const std::string& xml = r.parts["word/document.xml"];
  for (std::size_t i = 0; i < 3; ++i) {
    // The index counts from 0 and z-index from 1. The semicolon in the searched text keeps 1 from
    // matching 10 or more.
    EXPECT_NE(Style(xml, i).find("z-index:" + std::to_string(i + 1) + ";"), std::string::npos) << Style(xml, i);
    // No border, no fill colour.
    EXPECT_NE(ShapeTag(xml, i).find("stroked=\"f\" strokeweight=\"0\""), std::string::npos);
    EXPECT_EQ(ShapeTag(xml, i).find("fillcolor"), std::string::npos);
  }
  // With z-orders a frame behind the text gets a negative z-index, and a
  // transparent one its opacity.
  TestDocument ordered = OneBlock(u"body");
  HB_FLOAT_OBJECT behind = FrameHead();
  behind.lZOrder = -1;
  // 255 is complete transparency, so the opacity expected below is 0.
  behind.wTransparency = 255;
  HB_FLOAT_OBJECT front = FrameHead();
  front.lZOrder = 2;
  ordered.blocks[0].floats = std::vector<std::vector<BYTE>>{Record(behind, Frame(u"b")), Record(front, Frame(u"f"))};
  r = ExportDocument(ordered);
  ASSERT_EQ(r.code, 0);
  // Assigning to r replaced the parts behind xml, so the second document needs a reference of its
  // own and the old one must not be read again.
  const std::string& xml2 = r.parts["word/document.xml"];
  EXPECT_NE(Style(xml2, 0).find("z-index:-"), std::string::npos) << Style(xml2, 0);
  EXPECT_EQ(Style(xml2, 1).find("z-index:-"), std::string::npos) << Style(xml2, 1);
  EXPECT_NE(xml2.find("<v:fill opacity=\"0\"/>"), std::string::npos);
}

TEST(FrameExport, InlineFrameAndPicturesInsideAFrame) {
  // The frame's block holds an inline picture.
  std::vector<BYTE> png = {0x89, 'P', 'N', 'G', 0, 0, 0, 0};
  // The picture payload is a 26-byte head and the image, here 26 + 8 = 34 bytes, and the size
  // stored at offset 4 counts both. The zero fill matters: "png" goes to offset 20, and bytes 23
  // to 25 stay 0 behind it.
  std::vector<BYTE> picture(26 + png.size(), 0);
  hb::StoreU32(picture.data() + 4, static_cast<DWORD>(picture.size()));
  std::memcpy(picture.data() + 20, "png", 3);
  std::memcpy(picture.data() + 26, png.data(), png.size());
  HB_OBJECT ph{};
  ph.dwKind = 0x8000;
  ph.wScaleX = ph.wScaleY = 100;
  ph.wWidth = 500;
  ph.wHeight = 500;
  ph.dwPayload = static_cast<DWORD>(picture.size());
  std::vector<BYTE> pictureRecord(sizeof ph);
  hb::StoreRecord(pictureRecord.data(), ph);
  pictureRecord.insert(pictureRecord.end(), picture.begin(), picture.end());
  // The character 1 in the text is the place of the object. Both blocks of this test have one such
  // character and one entry in objects.
  TestTextBlock inner = OneBlock(u"see \x01").blocks[0];
  inner.objects = {pictureRecord};
  testhb::TestDocData record;
  const std::vector<BYTE> framePayload = FramePayload({inner}, record);

  HB_OBJECT fh{};
  fh.dwKind = 0x8007;
  fh.wScaleX = fh.wScaleY = 100;
  fh.wWidth = 2000;
  fh.wHeight = 1000;
  fh.dwPayload = static_cast<DWORD>(framePayload.size());
  std::vector<BYTE> frameRecord(sizeof fh);
  hb::StoreRecord(frameRecord.data(), fh);
  frameRecord.insert(frameRecord.end(), framePayload.begin(), framePayload.end());
  // A hexadecimal escape swallows every hex digit that follows it, so the letter after \x01 must
  // not be a digit or a to f; z ends the escape.
  TestDocument doc = OneBlock(u"a\x01z");
  doc.blocks[0].objects = {frameRecord};
  ExportResult r = ExportDocument(doc);
  ASSERT_EQ(r.code, 0);
  const std::string& xml = r.parts["word/document.xml"];
  EXPECT_TRUE(WellFormed(xml));
  // 2000 by 1000 twips are 100 by 50 points. An inline frame gets no margins, no z-index and no
  // absolute position, as it is placed relative to the character and the line.
  EXPECT_EQ(Style(xml), "width:100pt;height:50pt;mso-position-horizontal-relative:char;"
                        "mso-position-vertical-relative:line;");
  EXPECT_NE(xml.find("<w10:wrap type=\"none\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<w10:anchorlock/>"), std::string::npos);
  // The picture is inside the text box's content, its part in the package.
  const std::size_t open = xml.find("<w:txbxContent>");
  const std::size_t close = xml.find("</w:txbxContent>");
  const std::size_t drawing = xml.find("<wp:inline ");
  ASSERT_NE(drawing, std::string::npos);
  EXPECT_LT(open, drawing);
  EXPECT_LT(drawing, close);
  EXPECT_EQ(r.parts.count("word/media/image0001.png"), 1u);
}

TEST(FrameExport, PageFrame) {
  struct Case {
    const char* what;
    bool withRecord;
    const char* inset;
  };
  // The insets come from the document record. The first search text stops before the values, while
  // the second closes the tag at once and so proves that no inset is written.
  for (const Case& c : {Case{"with its record", true, "<v:textbox inset="},
                        Case{"without a record", false, "<v:textbox>"}}) {
    std::vector<BYTE> payload = Frame(u"on every page", 0);
    if (!c.withRecord) {
      // The blocks, then a document record too short to be one.
      const std::vector<BYTE> block = testhb::BuildTextBlock(OneBlock(u"on every page").blocks[0]).bytes;
      HB_DOC_HEADER h{};
      h.wVersion = 1800;
      h.wBlockCount = 1;
      // The block starts right behind the header, which takes 14 bytes. The write at 14 +
      // block.size() + 4 further down counts on the same layout.
      h.dwFirstBlock = 14;
      payload.assign(sizeof h, 0);
      hb::StoreRecord(payload.data(), h);
      payload.insert(payload.end(), block.begin(), block.end());
      // The tail is two 4-byte fields, 12 bytes and 2 more, all zero. The second field is then set
      // to 12, so the record is short but its stated length still lies inside the payload.
      payload.insert(payload.end(), 4 + 4 + 12 + 2, 0);
      hb::StoreU32(payload.data() + 14 + block.size() + 4, 12);
    }
    std::vector<BYTE> page = testhb::MakePageObject(hb::HO_PAGE_FRAME, payload.size());
    // The copy fits because MakePageObject was given payload.size(); the payload must have its
    // final length before that call.
    std::memcpy(page.data() + sizeof(HB_PAGE_OBJECT), payload.data(), payload.size());
    HB_PAGE_OBJECT head = hb::LoadRecord<HB_PAGE_OBJECT>(page.data());
    head.sX = 500;
    // The vertical position is stored with 567 twips on top: 567 + 800 gives a margin-top of 800 /
    // 20 = 40pt. The horizontal 500 has no such offset and gives 25pt.
    head.lY = 567 + 800;
    head.sWidth = 2000;
    head.sHeight = 1000;
    head.wScaleX = head.wScaleY = 100;
    hb::StoreRecord(page.data(), head);
    TestDocument doc = OneBlock(u"first paragraph");
    doc.altObjects = {page};
    ExportResult r = ExportDocument(doc);
    ASSERT_EQ(r.code, 0) << c.what;
    const std::string& xml = r.parts["word/document.xml"];
    EXPECT_TRUE(WellFormed(xml)) << c.what;
    ASSERT_EQ(Count(xml, "<v:shape "), 1u) << c.what;
    EXPECT_NE(ShapeTag(xml).find("id=\"_qz_ignore\""), std::string::npos) << c.what;
    EXPECT_NE(xml.find("<o:lock v:ext=\"edit\" selection=\"t\"/>"), std::string::npos) << c.what;
    const std::string style = Style(xml);
    EXPECT_NE(style.find("margin-left:25pt;margin-top:40pt;"), std::string::npos) << style;
    EXPECT_NE(style.find("mso-position-horizontal-relative:page;mso-position-vertical-relative:page;"),
              std::string::npos)
        << style;
    EXPECT_NE(xml.find(c.inset), std::string::npos) << c.what;
    EXPECT_NE(xml.find("on every page"), std::string::npos) << c.what;
    // Before the first paragraph's text.
    EXPECT_LT(xml.find("<v:shape "), xml.find("first paragraph")) << c.what;
  }
}

// Body and record head are sound and only the payload is damaged, so code 9 comes from the frame:
// it fails the whole export instead of being left out.
TEST(FrameExport, DamagedFrameDocuments) {
  struct Case {
    const char* what;
    std::vector<BYTE> payload;
  };
  std::vector<BYTE> overrun = FramePayload(u"x");
  hb::StoreU16(overrun.data() + 2, 40);  // more blocks than there are
  std::vector<BYTE> first = FramePayload(u"x");
  // The first block's offset is stored at 4. So near the top of 32 bits, adding a size of 256
  // wraps to 0, so a bounds check made with a plain 32-bit sum would let it pass.
  hb::StoreU32(first.data() + 4, 0xFFFFFF00u);
  std::vector<BYTE> alternatives = FramePayload(u"x");
  hb::StoreU16(alternatives.data() + 8, 3);
  hb::StoreU32(alternatives.data() + 10, 0xFFFFFFF0u);
  const Case cases[] = {
      {"zeros", std::vector<BYTE>(30, 0)},
      {"too many blocks", overrun},
      {"first block outside", first},
      {"records outside", alternatives},
  };
  for (const Case& c : cases) {
    TestDocument doc = OneBlock(u"body");
    doc.blocks[0].floats = std::vector<std::vector<BYTE>>{Record(FrameHead(), c.payload)};
    EXPECT_EQ(ExportDocument(doc).code, 9) << c.what;
  }
}

// ---- round trips ----

std::vector<std::uint8_t> Package(const std::string& body) {
  const std::string decl =
      " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
      " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
      " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
      " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\""
      " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\""
      " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
      " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
      " xmlns:v=\"urn:schemas-microsoft-com:vml\"";
  qztest::ZipBuilder zip;
  zip.Add("[Content_Types].xml",
          "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Default Extension=\"png\" ContentType=\"image/png\"/>"
          "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
          "wordprocessingml.document.main+xml\"/></Types>");
  zip.Add("_rels/.rels",
          "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
          "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
          "2006/relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>");
  zip.Add("word/_rels/document.xml.rels",
          "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
          "relationships\"><Relationship Id=\"rIdImg\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
          "2006/relationships/image\" Target=\"media/image1.png\"/></Relationships>");
  // The explicit length 8 covers the PNG signature; zeros stand where image data would be, so
  // usable sizes come from the extents in the markup. The pictures share this one part through
  // rIdImg.
  zip.Add("word/media/image1.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\0'));
  zip.Add("word/document.xml", "<?xml version=\"1.0\"?><w:document" + decl + "><w:body>" + body +
                                   "</w:body></w:document>");
  return zip.Build();
}

// The wrap element goes between wp:extent and wp:docPr, where the schema wants it. Extents are
// EMU, 12700 to the point, so 635000 is 50pt. The round trip finds a picture's height by the name
// "Picture N".
std::string Picture(int id, const char* attrs, const char* wrap) {
  return "<w:r><w:drawing><wp:anchor " + std::string(attrs) +
         "><wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"column\"><wp:posOffset>635000"
         "</wp:posOffset></wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset>"
         "</wp:positionV><wp:extent cx=\"635000\" cy=\"635000\"/>" +
         wrap + "<wp:docPr id=\"" + std::to_string(id) + "\" name=\"Picture " + std::to_string(id) +
         "\"/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
         "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"p.png\"/><pic:cNvPicPr/></pic:nvPicPr>"
         "<pic:blipFill><a:blip r:embed=\"rIdImg\"/></pic:blipFill><pic:spPr/></pic:pic></a:graphicData>"
         "</a:graphic></wp:anchor></w:drawing></w:r>";
}

std::string InlinePicture() {
  return "<w:r><w:drawing><wp:inline><wp:extent cx=\"317500\" cy=\"317500\"/><wp:docPr id=\"4\" "
         "name=\"Picture 4\"/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/"
         "2006/picture\"><pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"p.png\"/><pic:cNvPicPr/>"
         "</pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rIdImg\"/></pic:blipFill><pic:spPr/></pic:pic>"
         "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

TEST(FrameRoundTrip, TextBoxAndPicturesComeBack) {
  // The text stands in both the Choice and the Fallback, the inline picture in the Choice alone.
  // Finding that picture again inside the box shows that the Choice was imported. 1905000 by
  // 952500 EMU equal the fallback's 150pt by 75pt.
  const std::string box =
      "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor distT=\"0\" distB=\"0\" "
      "distL=\"114300\" distR=\"114300\" simplePos=\"0\" relativeHeight=\"3\" behindDoc=\"0\" locked=\"0\" "
      "layoutInCell=\"1\" allowOverlap=\"1\"><wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"column\">"
      "<wp:align>center</wp:align></wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0"
      "</wp:posOffset></wp:positionV><wp:extent cx=\"1905000\" cy=\"952500\"/><wp:wrapNone/><wp:docPr id=\"9\" "
      "name=\"Text Box 9\"/><a:graphic><a:graphicData uri=\"http://schemas.microsoft.com/office/word/2010/"
      "wordprocessingShape\"><wps:wsp><wps:cNvSpPr txBox=\"1\"/><wps:spPr/><wps:txbx><w:txbxContent><w:p><w:r>"
      "<w:t>Datum plane</w:t></w:r>" + InlinePicture() +
      "</w:p></w:txbxContent></wps:txbx><wps:bodyPr/></wps:wsp></a:graphicData></a:graphic></wp:anchor>"
      "</w:drawing></mc:Choice><mc:Fallback><w:pict><v:shape style=\"width:150pt;height:75pt\"><v:textbox>"
      "<w:txbxContent><w:p><w:r><w:t>Datum plane</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape>"
      "</w:pict></mc:Fallback></mc:AlternateContent></w:r>";
  // Picture 1 has height 5 and picture 3 height 4, against their order in the text, so the last
  // comparison cannot pass by document order alone.
  const std::string body = "<w:p><w:r><w:t>text</w:t></w:r>" + box +
                           Picture(1, "relativeHeight=\"5\"", "<wp:wrapSquare wrapText=\"bothSides\"/>") +
                           Picture(2, "relativeHeight=\"2\" behindDoc=\"1\"", "<wp:wrapNone/>") +
                           Picture(3, "relativeHeight=\"4\"", "<wp:wrapTopAndBottom/>") + "</w:p>";
  std::vector<BYTE> host;
  ASSERT_EQ(ImportPackage(Package(body), host), 0);
  ExportResult r = ExportBytes(host);
  ASSERT_EQ(r.code, 0);
  const std::string& xml = r.parts["word/document.xml"];
  EXPECT_TRUE(WellFormed(xml));
  // The text box: w:pict/v:shape/v:textbox/w:txbxContent holding its text.
  const std::size_t pict = xml.find("<w:pict>");
  ASSERT_NE(pict, std::string::npos);
  // Each search starts at the previous hit, so the elements must come in nesting order. A miss
  // gives npos, and a search from npos misses too, so the assertion on text covers the whole
  // chain.
  const std::size_t shape = xml.find("<v:shape ", pict);
  const std::size_t textbox = xml.find("<v:textbox", shape);
  const std::size_t content = xml.find("<w:txbxContent>", textbox);
  const std::size_t text = xml.find("Datum plane", content);
  ASSERT_NE(text, std::string::npos);
  EXPECT_LT(text, xml.find("</w:txbxContent>", content));
  // The picture of the text box comes back inside it.
  const std::size_t inner = xml.find("<wp:inline ", content);
  ASSERT_NE(inner, std::string::npos);
  EXPECT_LT(inner, xml.find("</w:txbxContent>", content));
  // The floating pictures: anchored with their wrap; the one behind the
  // text behind it, the others in the order of their heights.
  EXPECT_EQ(Count(xml, "<wp:anchor "), 3u);
  EXPECT_EQ(Count(xml, "<wp:wrapSquare "), 1u);
  EXPECT_EQ(Count(xml, "<wp:wrapTopAndBottom/>"), 1u);
  EXPECT_EQ(Count(xml, "behindDoc=\"1\""), 1u);
  // The name is in wp:docPr inside the anchor, so rfind goes back from it to the anchor that holds
  // it. 16 is the length of the attribute name with its equals sign and opening quote, and stoll
  // stops at the closing quote.
  const auto height = [&](const std::string& name) {
    const std::size_t at = xml.rfind("<wp:anchor ", xml.find("name=\"" + name + "\""));
    const std::size_t h = xml.find("relativeHeight=\"", at);
    return std::stoll(xml.substr(h + 16));
  };
  // Only the order of 4 and 5 has to survive; the numbers themselves may change.
  EXPECT_LT(height("Picture 3"), height("Picture 1"));
}

}  // namespace
}  // namespace exptest
