// DrawingML drawings on import: what reaches the host block through
// QZ_Import (object characters, their names, hyperlink fields), and what the
// records hold (anchors, shapes, text boxes, pictures by relationship).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "object_probe.h"
#include "platform/text.h"
#include "xml/name_tables.h"

namespace drawingtest {
namespace {

// An inline object appears in the text as the single character U+0001, so counting that character
// counts the objects without looking at the object records.
std::size_t CountObjects(std::u16string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\x01'));
}

// Runs a whole import: the body is wrapped into a complete package and read back from the result.
// The tests that need the importer's own records use ObjectProbe instead, which hands one drawing
// directly to the readers.
Imported ImportBody(std::string_view body) { return Import(BuildPackage(DrawingParts(body))); }

TEST(DrawingImport, InlinePictureIsAnObjectCharacterAtItsPlace) {
  const Imported doc = ImportBody(
      Paragraph("<w:r><w:t>ab</w:t></w:r>" + RunOf(InlinePicture()) + "<w:r><w:t>cd</w:t></w:r>"));
  ASSERT_EQ(doc.code, 0);
  // The expected literal is split after \x01 because a hex escape takes as many hex digits as
  // follow it. Written as one literal, the c and d of "cd" would become part of the escape. The
  // paragraph's end shows up as the final newline.
  EXPECT_EQ(doc.Text(), u"ab\x01" u"cd\n");
  CHostBlockReader block;
  ASSERT_TRUE(doc.FirstBlock(block));
  ASSERT_EQ(block.ObjectCount(), 1u);
  // The object's name is in the block's names, its id in the object's
  // extension.
  ASSERT_TRUE(block.Flags() & hb::kSecObjectExt);
  const HB_OBJECT_EXT ext = block.ObjectExt(0);
  // Name ids count from 1 while NameAt counts from 0, so id 1 belongs to NameAt(0) on the next
  // line. Code that goes from an object to its name must subtract one, as the prefix test further
  // down does.
  ASSERT_EQ(ext.wNameId, 1u);
  EXPECT_EQ(block.NameAt(0), u"Picture 1");
  // The object character's run carries no field.
  for (std::size_t i = 0; i < block.RunCount(); ++i) EXPECT_EQ(block.Run(i).wFieldId, 0u);
}

TEST(DrawingImport, ObjectsAreCountedWhereverTheirDrawingsStand) {
  // Two pictures in one run, one in a table cell, one in a header; a chart
  // and a picture in a deleted run make none.
  const std::string chart =
      "<w:drawing><wp:inline><wp:extent cx=\"10\" cy=\"10\"/><wp:docPr id=\"9\" name=\"C\"/>"
      "<a:graphic><a:graphicData uri=\"" + std::string(kChartNs) +
      "\"><c:chart xmlns:c=\"" + kChartNs + "\" r:id=\"rIdXml\"/></a:graphicData></a:graphic>"
      "</wp:inline></w:drawing>";
  const Imported doc = ImportBody(
      Paragraph("<w:r>" + InlinePicture() + InlinePicture("id=\"2\" name=\"P2\"") + "</w:r>") +
      "<w:tbl><w:tr><w:tc><w:p>" + RunOf(InlinePicture("id=\"3\" name=\"P3\"")) +
      "</w:p></w:tc></w:tr></w:tbl>" + Paragraph("<w:r><w:t>x</w:t></w:r>" + RunOf(chart)) +
      Paragraph("<w:del w:id=\"1\" w:author=\"a\" w:date=\"2020-01-01T00:00:00Z\">" +
                std::string("<w:r>") + InlinePicture() + "</w:r></w:del>"));
  ASSERT_EQ(doc.code, 0);
  const std::u16string text = doc.Text();
  // The three are the two pictures sharing a run in the first paragraph and the one in the table
  // cell. The chart adds no object character, and neither does the picture inside w:del.
  EXPECT_EQ(CountObjects(text), 3u);
  // Two pictures in one run give two neighbouring object characters with nothing between them, so
  // each keeps its own text position.
  EXPECT_NE(text.find(u"\x01\x01"), std::u16string::npos);
  EXPECT_NE(text.find(u"x\n"), std::u16string::npos);  // the chart left the text alone
}

TEST(DrawingImport, HyperlinkClickPutsTheObjectInAHyperlinkField) {
  const Imported doc = ImportBody(Paragraph(
      RunOf(InlinePicture("id=\"1\" name=\"Linked\"", "r:embed=\"rIdImg\"", 635000, 635000,
                        "<a:hlinkClick r:id=\"rIdLink\"/>")) +
      "<w:r><w:t>z</w:t></w:r>"));
  ASSERT_EQ(doc.code, 0);
  EXPECT_EQ(doc.Text(), u"\x01z\n");
  CHostBlockReader block;
  ASSERT_TRUE(doc.FirstBlock(block));
  // The size is asserted before the record is loaded, because the lines below read through
  // Fields()[0].p and would go past the end of an empty list.
  ASSERT_EQ(block.Fields().size(), 1u);
  const HB_FIELD field = hb::LoadRecord<HB_FIELD>(block.Fields()[0].p);
  EXPECT_EQ(field.bKind, hb::kFieldLinkTarget);
  EXPECT_EQ(DWORD{field.dwParam}, 0u);
  const std::u16string target = u"http://example.com/page";
  // The size is in bytes: two for each UTF-16 unit plus two for a terminating zero. The 23
  // characters of this address give 23 * 2 + 2 = 48. The check must be an ASSERT, since the memcpy
  // below copies this many bytes into a buffer sized from the expected text.
  ASSERT_EQ(DWORD{field.dwDataSize}, target.size() * 2 + 2);
  // The buffer has one unit more than the address, for the terminator, and starts as question
  // marks, so a unit the copy did not reach could not pass for the expected zero.
  std::u16string data(target.size() + 1, u'?');
  // The link text follows directly behind the fixed HB_FIELD header, which is why the source is
  // moved on by the size of that header.
  std::memcpy(data.data(), block.Fields()[0].p + sizeof(HB_FIELD), field.dwDataSize);
  // The zero is appended as a character, so it counts in the string's length and the comparison
  // covers the terminator too.
  EXPECT_EQ(data, target + u'\0');
  // Only the object character's run carries the field.
  std::size_t linked = 0;
  for (std::size_t i = 0; i < block.RunCount(); ++i) {
    const HB_CHAR_RUN run = block.Run(i);
    // Field id 0 means the run belongs to no field, so real field ids start above it. The run of
    // the letter z must be skipped here.
    if (run.wFieldId == 0) continue;
    ++linked;
    EXPECT_EQ(run.wFieldId, field.wId);
    // Run positions count from 1: the object is the first character of the text, at string index
    // 0, and its run starts at 1 with length 1.
    EXPECT_EQ(run.wStart, 1u);
    EXPECT_EQ(run.wLength, 1u);
    EXPECT_EQ(run.bFieldKind, hb::kFieldLinkTarget);
  }
  EXPECT_EQ(linked, 1u);
}

TEST(DrawingImport, HyperlinkTargetsAndTheObjectsOwnLink) {
  // One a:hlinkClick element per case, and whether it should lead to a field. The relationship id
  // decides: it must exist and be of the hyperlink kind, and an empty id counts as no link.
  struct Case {
    const char* name;
    std::string click;
    bool field;
  };
  const Case cases[] = {
      {"external hyperlink", "<a:hlinkClick r:id=\"rIdLink\"/>", true},
      {"no relationship", "<a:hlinkClick r:id=\"rIdNone\"/>", false},
      {"not a hyperlink", "<a:hlinkClick r:id=\"rIdImg\"/>", false},
      {"empty id", "<a:hlinkClick r:id=\"\"/>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own probe, because fields, objects and records pile up in the story and
    // in the drawing state, and the counts below would otherwise include those of earlier cases.
    ObjectProbe probe(BuildPackage(DrawingParts("")));
    ASSERT_EQ(probe.RunIndex(), 0);
    ASSERT_EQ(probe.ReadDrawing(InlinePicture("id=\"1\" name=\"P\"", "r:embed=\"rIdImg\"", 635,
                                              635, c.click)),
              0);
    // The object is expected in the failing cases as well: a link that cannot be resolved costs
    // the field but not the picture.
    ASSERT_EQ(probe.Story().InlineObjects().size(), 1u);
    // The link text went to the field (or nowhere): the object's own is empty.
    EXPECT_TRUE(probe.Story().InlineObjects()[0]->linkTarget.empty());
    EXPECT_EQ(probe.Story().OtherFields().count, c.field ? 1u : 0u);
    // The field has to be closed when the drawing ends, whether or not a link was found. One left
    // open could take in the text that comes after the picture.
    EXPECT_FALSE(probe.HostFieldOpen());
  }
}

TEST(DrawingImport, NamesWithInternalPrefixes) {
  // The ignore prefix drops the drawing; the internal-id prefix is stripped.
  const Imported ignored = ImportBody(Paragraph(
      "<w:r><w:t>a</w:t></w:r>" + RunOf(InlinePicture("id=\"1\" name=\"_qz_ignoreChart\""))));
  ASSERT_EQ(ignored.code, 0);
  // Only the letter a and the paragraph end remain: a name starting with the ignore prefix removes
  // the object character along with the object, so no gap is left in the text.
  EXPECT_EQ(ignored.Text(), u"a\n");
  const Imported stripped =
      ImportBody(Paragraph(RunOf(InlinePicture("id=\"1\" name=\"_qz_id_12_Picture 1\""))));
  ASSERT_EQ(stripped.code, 0);
  CHostBlockReader block;
  ASSERT_TRUE(stripped.FirstBlock(block));
  ASSERT_EQ(block.ObjectCount(), 1u);
  // The prefix goes up to and including the underscore after the number, so "_qz_id_12_Picture 1"
  // is stored as "Picture 1". The name is looked up through the object's own id, less one for the
  // zero-based NameAt.
  EXPECT_EQ(block.NameAt(block.ObjectExt(0).wNameId - 1u), u"Picture 1");
  // Nine characters of the prefix are a name like any other.
  const Imported nine = ImportBody(Paragraph(RunOf(InlinePicture("id=\"1\" name=\"_qz_ignor\""))));
  ASSERT_EQ(nine.code, 0);
  // The full ignore prefix "_qz_ignore" has ten characters. This name stops one short of it, so it
  // must not match and the picture stays.
  EXPECT_EQ(CountObjects(nine.Text()), 1u);
}

TEST(DrawingImport, GraphicsOtherThanPicturesAndShapesAreUnread) {
  ObjectProbe probe(BuildPackage(DrawingParts("")));
  ASSERT_EQ(probe.RunIndex(), 0);
  // The three drawings run through one probe and the checks come after the loop, so a trace left
  // by one of them would show up. Each holds a pic:pic child, which proves that the uri of
  // a:graphicData decides what is read and not the element found inside it.
  for (const std::string& uri :
       {std::string(kChartNs), std::string("http://schemas.openxmlformats.org/drawingml/2006/diagram"),
        std::string("urn:unknown")}) {
    ASSERT_EQ(probe.ReadDrawing("<w:drawing><wp:inline><wp:extent cx=\"9\" cy=\"9\"/>"
                                "<wp:docPr id=\"1\" name=\"x\"/><a:graphic><a:graphicData uri=\"" +
                                uri + "\"><pic:pic/></a:graphicData></a:graphic></wp:inline>"
                                "</w:drawing>"),
              0);
  }
  EXPECT_TRUE(probe.Story().InlineObjects().empty());
  EXPECT_TRUE(probe.Story().FloatingObjects().empty());
  EXPECT_EQ(probe.Story().CharCount(), 0u);
  // No shape may be left as current and no drawing as the top level one after a skipped graphic.
  // Leftovers of that kind would be seen by the next drawing that is read.
  EXPECT_EQ(probe.CurrentShape(), nullptr);
  EXPECT_EQ(probe.Drawing().topLevel, nullptr);
}

TEST(DrawingImport, PicturesByRelationship) {
  // A picture has either a part in the package or a link path. The fields that do not apply hold
  // an empty string, and contentType holds -1 when there is no known image type.
  struct Case {
    const char* name;
    const char* blip;
    bool object;
    const char16_t* imagePart;
    std::int32_t contentType;
    const char16_t* linkPath;
  };
  // The embed relationship is tried first and needs a target inside the package; the link is the
  // fallback and needs an external one. That is why rIdExt fails as an embed but works as a link,
  // and rIdImg the other way round. When neither resolves, the object is dropped.
  const Case cases[] = {
      {"embedded png", "r:embed=\"rIdImg\"", true, u"/word/media/image1.png", 46, u""},
      {"embedded gif", "r:embed=\"rIdGif\"", true, u"/word/media/image2.gif", 41, u""},
      {"embed of an external target", "r:embed=\"rIdExt\"", false, u"", -1, u""},
      {"link of an external target", "r:link=\"rIdExt\"", true, u"", -1,
       u"http://example.com/photo.png"},
      {"link of an internal target", "r:link=\"rIdImg\"", false, u"", -1, u""},
      {"embed failing, link taken", "r:embed=\"rIdExt\" r:link=\"rIdExt\"", true, u"", -1,
       u"http://example.com/photo.png"},
      {"missing relationship", "r:embed=\"rIdNone\"", false, u"", -1, u""},
      {"not an image", "r:embed=\"rIdLink\"", false, u"", -1, u""},
      {"target past the root", "r:embed=\"rIdPast\"", false, u"", -1, u""},
      // A picture part of another content type keeps its name, with no type.
      {"no image content type", "r:embed=\"rIdNoImage\"", true, u"/word/media/notes.xml", -1, u""},
      {"no blip", "", false, u"", -1, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectProbe probe(BuildPackage(DrawingParts("")));
    ASSERT_EQ(probe.RunIndex(), 0);
    ASSERT_EQ(probe.ReadDrawing(InlinePicture("id=\"1\" name=\"P\"", c.blip)), 0);
    const ObjectList& objects = probe.Story().InlineObjects();
    ASSERT_EQ(objects.size(), c.object ? 1u : 0u);
    // The text and the object list must agree: a dropped picture may not leave its object
    // character behind, and a kept one needs exactly one.
    EXPECT_EQ(CountObjects(probe.Story().Text()), objects.size());
    if (!c.object) continue;
    EXPECT_EQ(objects[0]->imagePart, c.imagePart);
    EXPECT_EQ(objects[0]->contentType, c.contentType);
    EXPECT_EQ(objects[0]->linkPath, c.linkPath);
    // 0x8000 is the kind of a plain picture, embedded or linked alike. Text boxes and host widgets
    // get other values in the tests below.
    EXPECT_EQ(objects[0]->kind, 0x8000u);
  }
}

TEST(DrawingImport, InlineExtentsAndLocks) {
  ObjectProbe probe(BuildPackage(DrawingParts("")));
  ASSERT_EQ(probe.RunIndex(), 0);
  // cx 952500 EMU is 1500 twips; cy 317 rounds down to 0, 318 up to 1.
  ASSERT_EQ(probe.ReadDrawing(InlinePicture("id=\"4\" name=\"P\"", "r:embed=\"rIdImg\"", 952500, 318)),
            0);
  // The second drawing goes into the same story, so it also shows that positions advance. Its
  // extents are very large, and its locks come from the graphic frame, while its picture locks
  // name only noChangeAspect.
  ASSERT_EQ(probe.ReadDrawing(
                "<w:drawing><wp:inline><wp:extent cx=\"4294967295\" cy=\"27273042316900\"/>"
                "<wp:docPr id=\"5\" name=\"Q\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks "
                "noMove=\"1\" noResize=\"1\"/></wp:cNvGraphicFramePr><a:graphic><a:graphicData "
                "uri=\"" + std::string(kPicNs) + "\"><pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" "
                "name=\"\"/><pic:cNvPicPr><a:picLocks noChangeAspect=\"on\"/></pic:cNvPicPr>"
                "</pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rIdImg\"/></pic:blipFill>"
                "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing>"),
            0);
  const ObjectList& objects = probe.Story().InlineObjects();
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]->width, 1500);
  EXPECT_EQ(objects[0]->height, 1);
  EXPECT_EQ(objects[0]->shapeId, 4u);
  // Object positions count from 1, like run positions. The first picture is at 1 and the second,
  // asserted below, at 2, since each inline picture takes up one character.
  EXPECT_EQ(objects[0]->position, 1);
  EXPECT_EQ(objects[0]->flags & (CFObj::kNoMove | CFObj::kNoResize), 0u);
  // 2^32 - 1 EMU fit; the largest coordinate is clamped to the 32-bit field.
  EXPECT_EQ(objects[1]->width, 6763728);
  // The height would be about 43 billion twips, far above the 2147483647 the field can hold. It is
  // clamped and must not wrap round to a small or negative number.
  EXPECT_EQ(objects[1]->height, INT32_MAX);
  EXPECT_EQ(objects[1]->position, 2);
  EXPECT_EQ(objects[1]->flags & (CFObj::kNoMove | CFObj::kNoResize),
            CFObj::kNoMove | CFObj::kNoResize);
}

TEST(DrawingImport, TextBoxShapeIsAFrameWithItsContent) {
  // Builds an anchored wps shape. The caller supplies the wps:cNvSpPr element, whose txBox
  // attribute separates a text box from other shapes, and the text of its one paragraph. The rest
  // stays the same, so the different outcomes below come from that element.
  const auto shape = [](std::string_view nvSpPr, std::string_view content) {
    return "<w:drawing><wp:anchor distL=\"0\" distR=\"0\" simplePos=\"0\">"
           "<wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"column\"><wp:posOffset>"
           "635</wp:posOffset></wp:positionH><wp:positionV relativeFrom=\"paragraph\">"
           "<wp:posOffset>0</wp:posOffset></wp:positionV><wp:extent cx=\"635000\" cy=\"317500\"/>"
           "<wp:wrapSquare wrapText=\"bothSides\"/><wp:docPr id=\"3\" name=\"Text Box 3\"/>"
           "<a:graphic><a:graphicData uri=\"" + std::string(kWpsNs) + "\"><wps:wsp>" +
           std::string(nvSpPr) + "<wps:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"635000\" "
           "cy=\"317500\"/></a:xfrm><a:prstGeom prst=\"rect\"/></wps:spPr><wps:txbx>"
           "<w:txbxContent><w:p><w:r><w:t>" + std::string(content) + "</w:t></w:r></w:p>"
           "</w:txbxContent></wps:txbx><wps:bodyPr lIns=\"91440\" tIns=\"45720\" rIns=\"0\" "
           "bIns=\"-5\" vert=\"sideways\"/></wps:wsp></a:graphicData></a:graphic></wp:anchor>"
           "</w:drawing>";
  };
  ObjectProbe probe(BuildPackage(DrawingParts("")));
  ASSERT_EQ(probe.RunIndex(), 0);
  ASSERT_EQ(probe.ReadDrawing(shape("<wps:cNvSpPr txBox=\"1\"><a:spLocks noMove=\"1\"/>"
                                    "</wps:cNvSpPr>",
                                    "inside")),
            0);
  ASSERT_EQ(probe.Story().FloatingObjects().size(), 1u);
  const CFIShape& frame = *probe.Story().FloatingObjects()[0];
  EXPECT_EQ(frame.kind, 0x8007u);
  // The record and the object it holds both carry the kind, and they have to match. The same goes
  // for the noMove lock checked a few lines below.
  EXPECT_EQ(frame.object->kind, 0x8007u);
  EXPECT_EQ(frame.shapeType, 202u);
  EXPECT_EQ(frame.sourceElement, elem_idx::wsp);
  EXPECT_TRUE(frame.flags & CFIShape::kNoMove);
  EXPECT_TRUE(frame.object->flags & CFObj::kNoMove);
  // The shape's spPr holds only a transform and a geometry, with no line and no fill, so neither
  // flag may be set by default.
  EXPECT_EQ(frame.flags & (CFIShape::kStroked | CFIShape::kFilled), 0u);
  // Insets are stored in twips, at 635 EMU each: 91440 gives 144 and 45720 gives 72. The bottom
  // inset of -5 ends up as 0.
  EXPECT_EQ(frame.insetLeft, 144);
  EXPECT_EQ(frame.insetTop, 72);
  EXPECT_EQ(frame.insetRight, 0);
  EXPECT_EQ(frame.insetBottom, 0);
  EXPECT_EQ(frame.shapeModel->bodyPr.vert, 1);  // an unknown name reads as "horz"
  EXPECT_EQ(frame.left, 1);
  // The right edge is the left edge plus the width: an offset of 635 EMU is 1 twip, the extent of
  // 635000 is 1000, so the frame runs from 1 to 1001.
  EXPECT_EQ(frame.right, 1001);
  EXPECT_EQ(frame.wrap, CFIShape::kWrapSquare);
  // The content was captured into the record, not read into the story.
  ASSERT_TRUE(frame.flags & CFIShape::kTextBoxXml);
  ASSERT_TRUE(frame.textBoxXml.has_value());
  // The content is kept as UTF-16 markup, tags included, and is converted here only so that it can
  // be searched with a plain string.
  EXPECT_NE(plat::Utf16ToUtf8(*frame.textBoxXml).find("<w:t>inside</w:t>"), std::string::npos);
  EXPECT_EQ(probe.Story().CharCount(), 0u);
  // Frames are not floating objects of the importer's list.
  EXPECT_TRUE(probe.Drawing().floatingObjects.empty());

  // A shape that is no text box is stored as a drawing, which is not done
  // yet: it is dropped, its content with it.
  ASSERT_EQ(probe.ReadDrawing(shape("<wps:cNvSpPr/>", "lost")), 0);
  ASSERT_EQ(probe.ReadDrawing(shape("<wps:cNvSpPr txBox=\"0\"/>", "lost")), 0);
  // The count is still 1, from the first reading. A txBox of 0 is treated like a missing one, and
  // both readings return code 0, so dropping a shape is not an error.
  EXPECT_EQ(probe.Story().FloatingObjects().size(), 1u);
  EXPECT_EQ(probe.Story().CharCount(), 0u);
}

TEST(DrawingImport, HeaderObjectsTallerThanHalfThePageAreSkipped) {
  ObjectProbe probe(BuildPackage(DrawingParts("")));
  ASSERT_EQ(probe.RunIndex(), 0);
  probe.m_storyKind = CFImport::kStoryHeaderFooter;
  // This is the limit in twips that a header object's height is compared with. It is set by hand
  // here because the probe reads a single drawing and no header part.
  probe.m_headerReference = 1000;
  // Only the height varies. 635000 EMU is 1000 twips, equal to the limit and kept, while 635635 is
  // 1001 and skipped. The comparison therefore has to be "greater than", not "greater or equal".
  const auto picture = [](std::int64_t cy) {
    return AnchoredPicture("simplePos=\"1\"", "<wp:simplePos x=\"0\" y=\"0\"/><wp:extent cx=\"635\" "
                                              "cy=\"" + std::to_string(cy) + "\"/>");
  };
  ASSERT_EQ(probe.ReadDrawing(picture(635000)), 0);  // 1000 twips: kept
  ASSERT_EQ(probe.ReadDrawing(picture(635635)), 0);  // 1001 twips: skipped
  ASSERT_EQ(probe.Story().FloatingObjects().size(), 1u);
  // The skipped picture must be absent from the importer's own list as well as from the story's,
  // since records refer to that list by index.
  ASSERT_EQ(probe.Drawing().floatingObjects.size(), 1u);
  EXPECT_TRUE(probe.Story().FloatingObjects()[0]->flags & CFIShape::kHeaderFloating);
}

// Anchor attributes and children to the record's frame, alignment,
// relation, wrap and distances.
TEST(DrawingImport, AnchorTable) {
  // One anchor and everything the record should hold afterwards. Frame edges and distances are in
  // twips, alignments and relations are the record's own numbers, and percentH is INT32_MIN when
  // no percentage was given.
  struct Case {
    const char* name;
    std::string anchor;
    std::string children;
    std::int32_t left, top, right, bottom;
    std::int32_t alignH, relationH, alignV, relationV;
    std::int32_t percentH;
    DWORD wrap;
    std::int32_t distL, distT, distR, distB;
    DWORD flags;  // of kBehindText, kLayoutInCell, kWrapGiven
  };
  // The extent shared by most cases: 1000 by 2000 twips. A case that leaves its position at 0
  // therefore expects right and bottom to be 1000 and 2000.
  const std::string extent = "<wp:extent cx=\"635000\" cy=\"1270000\"/>";
  // A null from leaves the relativeFrom attribute out altogether. That is a different input from
  // an unknown name, although both are expected to give column for H and paragraph for V.
  const auto pos = [](const char* axis, const char* from, const std::string& inner) {
    std::string e = std::string("<wp:position") + axis;
    if (from != nullptr) e += std::string(" relativeFrom=\"") + from + "\"";
    return e + ">" + inner + "</wp:position" + axis + ">";
  };
  const auto off = [](std::int64_t v) {
    return "<wp:posOffset>" + std::to_string(v) + "</wp:posOffset>";
  };
  const auto align = [](const char* v) { return std::string("<wp:align>") + v + "</wp:align>"; };
  constexpr DWORD kBehind = CFIShape::kBehindText;
  constexpr DWORD kInCell = CFIShape::kLayoutInCell;
  constexpr DWORD kWrap = CFIShape::kWrapGiven;
  // Distances start at 180 twips left and right and 0 above and below; the anchor's attributes
  // replace these, and the wrap element's replace those. With anchor distL and distR of 0 and a
  // wrapSquare distL of 6350, the result is left 10, right 0. Square wrapping takes four
  // distances, top-and-bottom only the vertical pair, tight and through only the horizontal pair.
  // An offset sets alignment 0, a percentage in use sets it to -1, and a simple position ignores
  // positionH and positionV.
  const Case cases[] = {
      {"simple position against the page", "simplePos=\"1\"",
       "<wp:simplePos x=\"635000\" y=\"1270\"/>" + pos("H", "column", align("right")) +
           pos("V", "line", off(999)) + extent,
       1000, 2, 2000, 2002, 0, 1, 0, 1, INT32_MIN, 3, 180, 0, 180, 0, 0},
      {"offsets against column and paragraph", "simplePos=\"0\"",
       pos("H", "column", off(635000)) + pos("V", "paragraph", off(-635)) + extent, 1000, 0,
       2000, 2000, 0, 2, 0, 2, INT32_MIN, 3, 180, 0, 180, 0, 0},
      {"posOffset wins over align", "",
       pos("H", "margin", align("center") + off(6350)) + pos("V", "page", off(0) + align("top")) +
           extent,
       10, 0, 1010, 2000, 0, 0, 0, 1, INT32_MIN, 3, 180, 0, 180, 0, 0},
      {"alignments", "",
       pos("H", "leftMargin", align("outside")) + pos("V", "topMargin", align("bottom")) + extent,
       0, 0, 1000, 2000, 5, 4, 3, 4, INT32_MIN, 3, 180, 0, 180, 0, 0},
      {"horizontal insideMargin and outsideMargin swap", "",
       pos("H", "insideMargin", align("inside")) + pos("V", "insideMargin", align("center")) +
           extent,
       0, 0, 1000, 2000, 4, 7, 2, 6, INT32_MIN, 3, 180, 0, 180, 0, 0},
      {"outsideMargin", "",
       pos("H", "outsideMargin", align("left")) + pos("V", "outsideMargin", align("inside")) +
           extent,
       0, 0, 1000, 2000, 1, 6, 4, 7, INT32_MIN, 3, 180, 0, 180, 0, 0},
      {"other relations", "",
       pos("H", "character", "") + pos("V", "bottomMargin", align("outside")) + extent, 0, 0,
       1000, 2000, 0, 3, 5, 5, INT32_MIN, 3, 180, 0, 180, 0, 0},
      {"page and right margin", "",
       pos("H", "rightMargin", "") + pos("V", "margin", "") + extent, 0, 0, 1000, 2000, 0, 5, 0,
       0, INT32_MIN, 3, 180, 0, 180, 0, 0},
      {"missing relativeFrom: column and paragraph", "",
       pos("H", nullptr, align("bogus")) + pos("V", "nowhere", "") + extent, 0, 0, 1000, 2000, 0,
       2, 0, 2, INT32_MIN, 3, 180, 0, 180, 0, 0},
      {"percent offset", "",
       pos("H", "page", "<wp14:pctPosHOffset>25000</wp14:pctPosHOffset>") + extent, 0, 0, 1000,
       2000, -1, 1, 0, 2, 25000, 3, 180, 0, 180, 0, 0},
      {"percent offset out of range", "",
       pos("H", "page", "<wp14:pctPosHOffset>1500000</wp14:pctPosHOffset>") + extent, 0, 0,
       1000, 2000, 0, 1, 0, 2, INT32_MIN, 3, 180, 0, 180, 0, 0},
      {"percent offset not a number", "",
       pos("H", "page", "<wp14:pctPosHOffset>abc</wp14:pctPosHOffset>") + extent, 0, 0, 1000,
       2000, -1, 1, 0, 2, 0, 3, 180, 0, 180, 0, 0},
      {"negative offsets truncate toward zero", "",
       pos("H", "column", off(-318)) + pos("V", "paragraph", off(-953)) + extent, 0, -1, 1000,
       1999, 0, 2, 0, 2, INT32_MIN, 3, 180, 0, 180, 0, 0},
      {"posOffset beyond 32 bits reads as 0", "",
       pos("H", "column", off(1099511627776)) + extent, 0, 0, 1000, 2000, 0, 2, 0, 2, INT32_MIN,
       3, 180, 0, 180, 0, 0},
      {"anchor distances", "distT=\"635\" distB=\"1270\" distL=\"114300\" distR=\"114300\"",
       extent, 0, 0, 1000, 2000, 0, 2, 0, 2, INT32_MIN, 3, 180, 1, 180, 2, 0},
      {"wrapSquare with only distL", "distT=\"635\" distB=\"635\" distL=\"0\" distR=\"0\"",
       extent + "<wp:wrapSquare wrapText=\"bothSides\" distL=\"6350\"/>", 0, 0, 1000, 2000, 0, 2,
       0, 2, INT32_MIN, 2, 10, 1, 0, 1, kWrap},
      {"wrapTopAndBottom", "distL=\"635\" distR=\"635\"",
       extent + "<wp:wrapTopAndBottom distT=\"6350\" distB=\"12700\"/>", 0, 0, 1000, 2000, 0, 2,
       0, 2, INT32_MIN, 1, 1, 10, 1, 20, kWrap},
      {"wrapTight and wrapThrough take left and right", "distT=\"635\"",
       extent + "<wp:wrapTight distL=\"0\" distR=\"1270\" distT=\"99999\"><wp:wrapPolygon/>"
                "</wp:wrapTight>",
       0, 0, 1000, 2000, 0, 2, 0, 2, INT32_MIN, 4, 0, 1, 2, 0, kWrap},
      {"wrapThrough", "", extent + "<wp:wrapThrough distL=\"635\"/>", 0, 0, 1000, 2000, 0, 2, 0,
       2, INT32_MIN, 5, 1, 0, 180, 0, kWrap},
      {"wrapNone", "", extent + "<wp:wrapNone/>", 0, 0, 1000, 2000, 0, 2, 0, 2, INT32_MIN, 3,
       180, 0, 180, 0, kWrap},
      {"behindDoc and layoutInCell", "behindDoc=\"1\" layoutInCell=\"true\"", extent, 0, 0, 1000,
       2000, 0, 2, 0, 2, INT32_MIN, 3, 180, 0, 180, 0, kBehind | kInCell},
      {"booleans preset true", "behindDoc=\"yes\" layoutInCell=\"0\"", extent, 0, 0, 1000, 2000,
       0, 2, 0, 2, INT32_MIN, 3, 180, 0, 180, 0, kBehind},
      // 2^32 - 1 is also what a wrap element's distance holds when not
      // given; 2^32 is no number and stores 0.
      {"distances at 2^32 - 1", "distT=\"4294967295\" distL=\"4294967295\"",
       extent + "<wp:wrapSquare distR=\"4294967295\" distB=\"4294967296\"/>", 0, 0, 1000, 2000,
       0, 2, 0, 2, INT32_MIN, 2, 6763728, 6763728, 180, 0, kWrap},
      {"frame sums are clamped", "",
       pos("H", "column", off(2147483647)) +
           "<wp:extent cx=\"27273042316900\" cy=\"27273042316900\"/>",
       3381864, 0, INT32_MAX, INT32_MAX, 0, 2, 0, 2, INT32_MIN, 3, 180, 0, 180, 0, 0},
      {"extent with one bad value", "", "<wp:extent cx=\"-5\" cy=\"10\"/>", 0, 0, 0, 0, 0, 2, 0,
       2, INT32_MIN, 3, 180, 0, 180, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectProbe probe(BuildPackage(DrawingParts("")));
    ASSERT_EQ(probe.RunIndex(), 0);
    ASSERT_EQ(probe.ReadDrawing(AnchoredPicture(c.anchor, c.children)), 0);
    ASSERT_EQ(probe.Story().FloatingObjects().size(), 1u);
    const CFIShape& r = *probe.Story().FloatingObjects()[0];
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(r.top, c.top);
    EXPECT_EQ(r.right, c.right);
    EXPECT_EQ(r.bottom, c.bottom);
    EXPECT_EQ(r.alignH, c.alignH);
    EXPECT_EQ(r.relationH, c.relationH);
    EXPECT_EQ(r.alignV, c.alignV);
    EXPECT_EQ(r.relationV, c.relationV);
    EXPECT_EQ(r.percentH, c.percentH);
    // Without a wrap element the value is 3, the same as for wrapNone. Only the kWrapGiven flag,
    // compared below, tells the two apart.
    EXPECT_EQ(r.wrap, c.wrap);
    EXPECT_EQ(r.distLeft, c.distL);
    EXPECT_EQ(r.distTop, c.distT);
    EXPECT_EQ(r.distRight, c.distR);
    EXPECT_EQ(r.distBottom, c.distB);
    // Only the three flags under test are compared; the mask keeps others, such as kFloating on
    // the next line, from making the case fail.
    EXPECT_EQ(r.flags & (kBehind | kInCell | kWrap), c.flags);
    EXPECT_TRUE(r.flags & CFIShape::kFloating);
    // The object is the first of the importer's floating objects, at the
    // anchor's position, as wide and high as the frame.
    ASSERT_EQ(probe.Drawing().floatingObjects.size(), 1u);
    // The index counts from 1: the record's 1 refers to floatingObjects[0].
    EXPECT_EQ(r.objectListIndex, 1u);
    const CFObj& o = *probe.Drawing().floatingObjects[0];
    // The story is empty, so the anchor stands at the first position, which is 1 and not 0.
    EXPECT_EQ(o.position, 1);
    // The width is taken from the clamped frame and not from the extent. In the case of clamped
    // sums the left edge is 3381864 and the right edge INT32_MAX, so the object is narrower than
    // the extent asked for. The subtraction is done in 64 bits so that it cannot overflow.
    EXPECT_EQ(o.width, static_cast<std::int32_t>(
                           std::clamp<std::int64_t>(std::int64_t{c.right} - c.left, INT32_MIN,
                                                    INT32_MAX)));
    EXPECT_EQ(o.height, c.bottom - c.top);
    EXPECT_EQ(o.shapeId, 7u);
    EXPECT_EQ(probe.DocumentName(o.nameId), u"Floating");
    // Unlike an inline picture, a floating one adds no character to the text; it is tied to the
    // story only by its position.
    EXPECT_EQ(probe.Story().CharCount(), 0u);
  }
}

TEST(DrawingImport, GraphicFrameAndPictureLocks) {
  // The locks of the graphic frame and of the picture inside it, with the flags expected on the
  // record and on its object. The two sets of flags differ once both elements are present, so they
  // are listed separately.
  struct Case {
    const char* frame;
    const char* picture;
    DWORD recordFlags;  // kNoMove, kNoResize
    DWORD objectFlags;
  };
  constexpr DWORD kMove = CFIShape::kNoMove;
  constexpr DWORD kSize = CFIShape::kNoResize;
  // The frame's locks are applied first, then the picture's. In the third case the frame sets both
  // locks and the picture gives only noMove="0", yet the record ends with neither: a lock that
  // a:picLocks leaves out counts as off. The object still has both, as nothing clears its flags.
  const Case cases[] = {
      {"noMove=\"1\" noResize=\"0\"", nullptr, kMove, CFObj::kNoMove},
      {"noResize=\"1\"", nullptr, kSize, CFObj::kNoResize},
      // The picture's locks set and clear the record's flags, while its
      // object's flags are only ever set.
      {"noMove=\"1\" noResize=\"1\"", "noMove=\"0\"", 0, CFObj::kNoMove | CFObj::kNoResize},
      {"noMove=\"1\"", "noMove=\"1\"", kMove, CFObj::kNoMove},
      {"", "noResize=\"1\" noChangeAspect=\"on\"", kSize, CFObj::kNoResize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.frame) + " / " + (c.picture ? c.picture : "none"));
    // A null picture means that no a:picLocks element is written at all, and then the record keeps
    // the frame's locks. An element without attributes would be another case.
    const std::string picLocks =
        c.picture ? "<a:picLocks " + std::string(c.picture) + "/>" : std::string();
    ObjectProbe probe(BuildPackage(DrawingParts("")));
    ASSERT_EQ(probe.RunIndex(), 0);
    const std::string xml =
        "<w:drawing><wp:anchor><wp:extent cx=\"635\" cy=\"635\"/><wp:docPr id=\"1\" name=\"L\"/>"
        "<wp:cNvGraphicFramePr><a:graphicFrameLocks " + std::string(c.frame) +
        "/></wp:cNvGraphicFramePr><a:graphic><a:graphicData uri=\"" + kPicNs +
        "\"><pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"\"/><pic:cNvPicPr>" + picLocks +
        "</pic:cNvPicPr></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rIdImg\"/>"
        "</pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:anchor></w:drawing>";
    ASSERT_EQ(probe.ReadDrawing(xml), 0);
    ASSERT_EQ(probe.Story().FloatingObjects().size(), 1u);
    const CFIShape& r = *probe.Story().FloatingObjects()[0];
    EXPECT_EQ(r.flags & (kMove | kSize), c.recordFlags);
    EXPECT_EQ(r.object->flags & (CFObj::kNoMove | CFObj::kNoResize), c.objectFlags);
    // The aspect lock has no flag among those compared above, so it is looked up in the picture
    // model, and only for the case that sets it.
    if (picLocks.find("noChangeAspect") != std::string::npos) {
      EXPECT_TRUE(r.pictureModel->picLocks.noChangeAspect);  // "on" keeps the preset
    }
  }
}

TEST(DrawingImport, ShapeReadersOfTransformsAndBodies) {
  ObjectProbe probe(BuildPackage(DrawingParts("")));
  ASSERT_EQ(probe.RunIndex(), 0);
  // Mixes good and bad values in one pic:spPr: a rotation that is no number, an offset with only
  // x, a flip spelled "on", and a fill placed after the line. Each bad value must fall back alone,
  // without spoiling its neighbours.
  const std::string xml =
      "<w:drawing><wp:inline><wp:extent cx=\"635\" cy=\"635\"/><wp:docPr id=\"1\" name=\"S\"/>"
      "<a:graphic><a:graphicData uri=\"" + std::string(kPicNs) + "\"><pic:pic><pic:nvPicPr>"
      "<pic:cNvPr id=\"0\" name=\"\"/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rIdImg\"/>"
      "</pic:blipFill><pic:spPr bwMode=\"gray\"><a:xfrm rot=\"x\" flipH=\"1\" flipV=\"on\">"
      "<a:off x=\"10\"/><a:ext cx=\"5\" cy=\"6\"/></a:xfrm><a:ln w=\"12700\"/><a:solidFill>"
      "<a:srgbClr val=\"FF0000\"/></a:solidFill></pic:spPr></pic:pic></a:graphicData>"
      "</a:graphic></wp:inline></w:drawing>";
  ASSERT_EQ(probe.ReadDrawing(xml), 0);
  ASSERT_EQ(probe.Story().InlineObjects().size(), 1u);
  // The record went with its drawing: read the model of a second reading.
  ObjectProbe again(BuildPackage(DrawingParts("")));
  ASSERT_EQ(again.RunIndex(), 0);
  std::string floating = xml;
  // Turns the inline drawing into an anchored one, whose record stays in the story. The first
  // match is the opening tag and the last match the closing one; both names have ten characters
  // including the bracket, so the lengths fit. This relies on the opening tag having no
  // attributes.
  floating.replace(floating.find("wp:inline>"), 10, "wp:anchor>");
  floating.replace(floating.rfind("wp:inline>"), 10, "wp:anchor>");
  ASSERT_EQ(again.ReadDrawing(floating), 0);
  ASSERT_EQ(again.Story().FloatingObjects().size(), 1u);
  // The reference points into a record held by the story of the second probe, so it may be used
  // only while that probe and its list are left as they are.
  const ooxml::CShapeProperties& sp = again.Story().FloatingObjects()[0]->pictureModel->spPr;
  EXPECT_EQ(sp.bwMode, 5);
  ASSERT_TRUE(sp.xfrm);
  EXPECT_EQ(sp.xfrm->offX, 0);  // one of two coordinates: both 0
  EXPECT_EQ(sp.xfrm->offY, 0);
  // The model keeps the file's own units: 5 stays 5 here and the line width below stays 12700.
  // Conversion to twips shows only in the records' frames and sizes.
  EXPECT_EQ(sp.xfrm->extCx, 5);
  EXPECT_EQ(sp.xfrm->rot, 0);  // not a number stores 0
  EXPECT_TRUE(sp.xfrm->flipH);
  EXPECT_FALSE(sp.xfrm->flipV);  // no preset: "on" leaves false
  ASSERT_TRUE(sp.ln);
  EXPECT_EQ(sp.ln->w, 12700);
  EXPECT_EQ(sp.fill.kind, elem_idx::solidFill);
}

TEST(DrawingImport, HostWidgets) {
  // Puts the widget under test in the second a:ext. The first one has another uri and holds a
  // complete chart widget that must be passed over: were it read, cases such as the one with
  // neither data nor preview would come out as charts instead of 0x8000.
  const auto widget = [](std::string_view attributes) {
    return "<w:drawing><wp:inline><wp:extent cx=\"635\" cy=\"635\"/><wp:docPr id=\"1\" "
           "name=\"W\"/><a:graphic><a:graphicData uri=\"" + std::string(kPicNs) +
           "\"><pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"\"/><pic:cNvPicPr><a:extLst>"
           "<a:ext uri=\"{00000000-0000-0000-0000-000000000000}\"><qz19:HostWidget "
           "qz19:val=\"chart\" r:id=\"rIdXml\"/></a:ext>"
           "<a:ext uri=\"{85d670a6-a591-439a-a43b-84359350ac5e}\"><qz19:HostWidget " +
           std::string(attributes) +
           "/></a:ext></a:extLst></pic:cNvPicPr></pic:nvPicPr><pic:blipFill><a:blip "
           "r:embed=\"rIdImg\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic>"
           "</wp:inline></w:drawing>";
  };
  struct Case {
    const char* name;
    std::string attributes;
    DWORD kind;
    DWORD dataSize;
  };
  const std::string data = "<chart>data</chart>";
  // A widget that is not accepted leaves the plain picture kind 0x8000. Version 100 still loads
  // and 101 does not. A numeric val becomes the kind itself, but 2 counts only as qz23:val, and 0
  // never. Data of the wrong type keeps the kind and loses just the bytes. The 19 is the length of
  // the chart text above: 7 + 4 + 8.
  const Case cases[] = {
      {"chart with data", "val=\"chart\" r:id=\"rIdXml\"", 0x8009, 19},
      {"barcode", "val=\"barcode\" r:id=\"rIdXml\" version=\"100\"", 0x8010, 19},
      {"version 101 loads nothing", "val=\"chart\" r:id=\"rIdXml\" version=\"101\"", 0x8000, 0},
      {"drawing in qz19 is no object", "val=\"drawing\" r:id=\"rIdXml\"", 0x8000, 0},
      {"drawing in qz23 drops its data", "qz23:val=\"drawing\" r:id=\"rIdXml\" qz23:pict=\"rIdGif\"",
       0x8011, 0},
      {"number 1", "val=\"1\" r:id=\"rIdXml\"", 1, 19},
      {"number 2 only in qz23", "val=\"2\" r:id=\"rIdXml\"", 0x8000, 0},
      {"number 2 in qz23", "qz23:val=\"2\" r:id=\"rIdXml\"", 2, 19},
      {"number 0 is no object", "val=\"0\" r:id=\"rIdXml\"", 0x8000, 0},
      {"data of another type", "val=\"chart\" r:id=\"rIdImg\"", 0x8009, 0},
      {"neither data nor preview", "val=\"chart\"", 0x8000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectProbe probe(BuildPackage(DrawingParts("")));
    ASSERT_EQ(probe.RunIndex(), 0);
    ASSERT_EQ(probe.ReadDrawing(widget(c.attributes)), 0);
    // The picture survives in each case, since a rejected widget falls back to the ordinary image
    // from the blip.
    ASSERT_EQ(probe.Story().InlineObjects().size(), 1u);
    const CFObj& o = *probe.Story().InlineObjects()[0];
    EXPECT_EQ(o.kind, c.kind);
    EXPECT_EQ(o.dataSize, c.dataSize);
    EXPECT_EQ(o.data.Size(), c.dataSize);
    if (c.dataSize != 0) {
      // The length is passed explicitly because the loaded bytes are raw part content, and nothing
      // here shows a zero at their end.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(o.data.Data()), c.dataSize), data);
    }
    // The stored version is 100 throughout, also for the widget that asked for 101 and for those
    // that gave none.
    EXPECT_EQ(o.version, 100u);
  }
}

TEST(DrawingImport, OleRecordsAttachToTheirPictures) {
  const std::string embed =
      "<w:objectEmbed" + Declarations() +
      " w:drawAspect=\"content\" w:shapeId=\"21\" r:id=\"rIdEmb\" w:progId=\"Package\"/>";
  // Before its drawing: the picture finds the record by its shape id.
  {
    ObjectProbe probe(BuildPackage(DrawingParts("")));
    ASSERT_EQ(probe.RunIndex(), 0);
    ASSERT_EQ(probe.Parse(embed, static_cast<ElementHandler>(&ObjectProbe::RootObjectEmbed)), 0);
    ASSERT_EQ(probe.Drawing().oleRecords.size(), 1u);
    EXPECT_EQ(probe.Drawing().oleRecords[0].partName, u"/word/embeddings/oleObject1.bin");
    EXPECT_EQ(probe.Drawing().oleRecords[0].shapeKey, 21u);
    EXPECT_EQ(probe.FindOleRecord(21, true), 1u);
    // The result counts from 1, and 0 means not found. The same key with false finds nothing,
    // which keeps the two sorts of records apart: those of w:objectEmbed are keyed by a number,
    // the VML ones by a name id, and the two could be equal by chance.
    EXPECT_EQ(probe.FindOleRecord(21, false), 0u);
    ASSERT_EQ(probe.ReadDrawing(InlinePicture("id=\"21\" name=\"Ole\"")), 0);
    ASSERT_EQ(probe.Story().InlineObjects().size(), 1u);
    EXPECT_EQ(probe.Story().InlineObjects()[0]->oleIndex, 1u);
  }
  // After it: the record is given to the finished object.
  {
    ObjectProbe probe(BuildPackage(DrawingParts("")));
    ASSERT_EQ(probe.RunIndex(), 0);
    ASSERT_EQ(probe.ReadDrawing(InlinePicture("id=\"21\" name=\"Ole\"")), 0);
    ASSERT_EQ(probe.ReadDrawing(AnchoredPicture("", "")), 0);  // shape id 7
    ASSERT_EQ(probe.Parse(embed, static_cast<ElementHandler>(&ObjectProbe::RootObjectEmbed)), 0);
    std::string floating = embed;
    // The search text includes the quotation marks, so only the whole attribute value is replaced
    // and not a 21 inside something else. 7 is the shape id that AnchoredPicture gives its
    // drawing.
    floating.replace(floating.find("\"21\""), 4, "\"7\"");
    ASSERT_EQ(probe.Parse(floating, static_cast<ElementHandler>(&ObjectProbe::RootObjectEmbed)),
              0);
    EXPECT_EQ(probe.Story().InlineObjects()[0]->oleIndex, 1u);
    ASSERT_EQ(probe.Drawing().floatingObjects.size(), 1u);
    // Records are numbered in the order they are parsed, from 1, across inline and floating
    // objects together. The second record is therefore number 2 although it is the first for a
    // floating object.
    EXPECT_EQ(probe.Drawing().floatingObjects[0]->oleIndex, 2u);
  }
  // The index of the story's objects follows its lists when they change.
  {
    ObjectProbe probe(BuildPackage(DrawingParts("")));
    ASSERT_EQ(probe.RunIndex(), 0);
    const ElementHandler root = static_cast<ElementHandler>(&ObjectProbe::RootObjectEmbed);
    ASSERT_EQ(probe.ReadDrawing(InlinePicture("id=\"21\" name=\"A\"")), 0);
    ASSERT_EQ(probe.Parse(embed, root), 0);
    EXPECT_EQ(probe.Story().InlineObjects()[0]->oleIndex, 1u);
    // The lists are emptied from outside, without telling the importer, after its lookup by shape
    // id has already been used once. A lookup that still held picture A would then hand the next
    // record to an object no longer in the list.
    probe.Story().InlineObjects().clear();
    probe.Story().FloatingObjects().clear();
    for (const char* name : {"B", "C"}) {
      ASSERT_EQ(probe.ReadDrawing(InlinePicture(std::string("id=\"21\" name=\"") + name + "\"")), 0);
    }
    ASSERT_EQ(probe.ReadDrawing(AnchoredPicture("", "")), 0);
    ASSERT_EQ(probe.Parse(embed, root), 0);
    ASSERT_EQ(probe.Story().InlineObjects().size(), 2u);
    // Both found the first record when they ended; the second record finds
    // no object without one (and never the object that left the list).
    EXPECT_EQ(probe.Story().InlineObjects()[0]->oleIndex, 1u);
    EXPECT_EQ(probe.Story().InlineObjects()[1]->oleIndex, 1u);
    EXPECT_EQ(probe.Drawing().oleRecords.size(), 2u);
    std::string floating = embed;
    floating.replace(floating.find("\"21\""), 4, "\"7\"");
    ASSERT_EQ(probe.Parse(floating, root), 0);
    // Three records have been parsed by now, two for shape 21 and one for shape 7, so the floating
    // picture gets index 3.
    EXPECT_EQ(probe.Drawing().floatingObjects.back()->oleIndex, 3u);
  }
  // Records that are not kept.
  struct Case {
    const char* name;
    std::string xml;
    ElementHandler root;
  };
  const ElementHandler ole = static_cast<ElementHandler>(&ObjectProbe::RootOleObject);
  const ElementHandler dml = static_cast<ElementHandler>(&ObjectProbe::RootObjectEmbed);
  const std::string o = "<o:OLEObject xmlns:o=\"urn:schemas-microsoft-com:office:office\"" +
                        Declarations() + " ";
  // Each entry fails for one reason. The one with the image relationship also leaves out
  // DrawAspect, but the record kept further below does so too, so it is the relationship that
  // rules it out.
  const Case dropped[] = {
      {"a linked object", o + "Type=\"Link\" DrawAspect=\"Content\" ShapeID=\"_x1\" r:id=\"rIdEmb\"/>", ole},
      {"shown as an icon", o + "Type=\"Embed\" DrawAspect=\"Icon\" ShapeID=\"_x1\" r:id=\"rIdEmb\"/>", ole},
      {"no shape id", o + "Type=\"Embed\" DrawAspect=\"Content\" r:id=\"rIdEmb\"/>", ole},
      {"not an OLE relationship", o + "Type=\"Embed\" ShapeID=\"_x1\" r:id=\"rIdImg\"/>", ole},
      {"icon of w:objectEmbed",
       "<w:objectEmbed" + Declarations() + " w:drawAspect=\"icon\" w:shapeId=\"1\" r:id=\"rIdEmb\"/>",
       dml},
  };
  for (const Case& c : dropped) {
    SCOPED_TRACE(c.name);
    ObjectProbe probe(BuildPackage(DrawingParts("")));
    ASSERT_EQ(probe.RunIndex(), 0);
    // Parsing still returns 0: an object that is not wanted is skipped quietly and does not stop
    // the import.
    ASSERT_EQ(probe.Parse(c.xml, c.root), 0);
    EXPECT_TRUE(probe.Drawing().oleRecords.empty());
  }
  // A kept VML record is keyed by the name id of its shape id; the option
  // bit turns the handlers off.
  ObjectProbe probe(BuildPackage(DrawingParts("")));
  ASSERT_EQ(probe.RunIndex(), 0);
  ASSERT_EQ(probe.Parse(o + "Type=\"Embed\" ShapeID=\"_x1\" r:id=\"rIdEmb\"/>", ole), 0);
  ASSERT_EQ(probe.Drawing().oleRecords.size(), 1u);
  // The key of a VML record is an id in the document's name table, since its shape id is text. The
  // w:objectEmbed record above holds the number 21 directly.
  EXPECT_EQ(probe.DocumentName(probe.Drawing().oleRecords[0].shapeKey), u"_x1");
  EXPECT_EQ(probe.Drawing().oleRecords[0].drawingMl, 0u);
  // The bit is set after one record has been kept. The count of 1 below then shows both that the
  // new element is ignored and that the earlier record is left in place.
  probe.Options() = FI_DRAWING_STATE::kNoOleRecords;
  ASSERT_EQ(probe.Parse(o + "Type=\"Embed\" ShapeID=\"_x2\" r:id=\"rIdEmb\"/>", ole), 0);
  EXPECT_EQ(probe.Drawing().oleRecords.size(), 1u);
}

TEST(DrawingImport, BadInput) {
  // Missing and circular relationships, odd extents, elements out of
  // place, a drawing nested in alternate content: code 0 and no crash.
  const std::string pic = InlinePicture();
  // Among the inputs are an offset of 41 nines, which fits no integer type, and a docPr id of
  // 4294967296, one more than 32 bits can hold. The alternate content carries the same picture in
  // its choice and in its fallback.
  const std::string bodies[] = {
      Paragraph(RunOf("<w:drawing/>")),
      Paragraph(RunOf("<w:drawing><wp:anchor/></w:drawing>")),
      Paragraph(RunOf("<w:drawing><wp:inline><a:graphic/></wp:inline><wp:inline/></w:drawing>")),
      Paragraph(RunOf("<w:drawing><wp:anchor><wp:positionH><wp:posOffset>9" +
                    std::string(40, '9') + "</wp:posOffset></wp:positionH></wp:anchor></w:drawing>")),
      Paragraph(RunOf(InlinePicture("id=\"4294967296\" name=\"\"", "r:embed=\"\" r:link=\"\"", 0, 0))),
      Paragraph(RunOf("<mc:AlternateContent><mc:Choice Requires=\"wps\">" + pic +
                    "</mc:Choice><mc:Fallback>" + pic + "</mc:Fallback></mc:AlternateContent>")),
      Paragraph(RunOf(pic + "<w:t>a</w:t>" + pic)),
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body.substr(0, 120));
    const Imported doc = ImportBody(body);
    // Only the result code is checked here; how many objects come out of such input is left open.
    EXPECT_EQ(doc.code, 0);
  }
  // Nesting to the reader's depth limit inside a drawing (the picture's
  // cNvPicPr stands at depth 11).
  std::string deep;
  // The picture's cNvPicPr is at depth 11, so the innermost of these 1013 elements is at 11 + 1013
  // = 1024. Adding a level to the surrounding markup means lowering this number by one.
  for (int i = 0; i < 1013; ++i) deep += "<a:extLst>";
  for (int i = 0; i < 1013; ++i) deep += "</a:extLst>";
  std::string nested = pic;
  // Depends on InlinePicture writing this element exactly as the 15 characters searched for. If
  // that changes, find returns npos and replace throws std::out_of_range.
  nested.replace(nested.find("<pic:cNvPicPr/>"), 15, "<pic:cNvPicPr>" + deep + "</pic:cNvPicPr>");
  const Imported deepDoc = ImportBody(Paragraph(RunOf(nested)));
  EXPECT_EQ(deepDoc.code, 0);
  // Content that is unknown but within the depth limit does not cost the picture its place in the
  // text.
  EXPECT_EQ(CountObjects(deepDoc.Text()), 1u);
  std::string tooDeep;
  for (int i = 0; i < 1100; ++i) tooDeep += "<wp:anchor>";
  for (int i = 0; i < 1100; ++i) tooDeep += "</wp:anchor>";
  // With 1100 nested elements the limit is passed inside the drawing, and the whole import reports
  // code 2. Too much depth is an error of the document, unlike the odd drawings above, which give
  // 0.
  EXPECT_EQ(ImportBody(Paragraph(RunOf("<w:drawing>" + tooDeep + "</w:drawing>"))).code, 2);
}

}  // namespace
}  // namespace drawingtest
