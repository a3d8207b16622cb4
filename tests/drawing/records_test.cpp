// Shape and object records: defaults, position normalisation, the header
// test, the tree operations of the importer, the searches by id, the
// placeholder picture and the copy from a shapetype.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "drawing/story_objects.h"
#include "object_probe.h"
#include "support/metafile_reader.h"

namespace drawingtest {
namespace {

TEST(ShapeRecords, Defaults) {
  CFIShape r;
  EXPECT_EQ(r.flags, 0x500u);
  EXPECT_EQ(r.sourceElement, -1);
  EXPECT_EQ(r.insetLeft, 144);
  EXPECT_EQ(r.insetTop, 72);
  EXPECT_EQ(r.distLeft, 180);
  EXPECT_EQ(r.distRight, 180);
  EXPECT_EQ(r.fillColor, 0x80000000u);
  EXPECT_EQ(r.lineWidth, 15u);
  EXPECT_EQ(r.alignH, -1);
  EXPECT_EQ(r.percentV, INT32_MIN);
  EXPECT_EQ(r.wrap, 3u);
  EXPECT_EQ(r.opacity, 0x10000u);
  EXPECT_EQ(r.sizeX, 1000);
  CFObj o;
  EXPECT_EQ(o.contentType, -1);
  EXPECT_EQ(o.scaleX, 100u);
  EXPECT_EQ(o.version, 100u);
  EXPECT_EQ(o.dataWord, 16u);
  EXPECT_EQ(o.color, 0xFF000000u);
  EXPECT_EQ(hb::LoadU32(o.placeable), 0x9AC6CDD7u);
  // Reset empties the strings and buffers and brings the defaults back.
  o.imagePart = u"/word/media/a.png";
  o.linkTarget = u"x";
  o.linkPath = u"y";
  o.kind = 0x8000;
  o.flags = 0x30;
  o.data.Resize(10);
  o.dataSize = 10;
  o.Reset();
  EXPECT_TRUE(o.imagePart.empty() && o.linkTarget.empty() && o.linkPath.empty());
  EXPECT_EQ(o.data.Size(), 0u);
  EXPECT_EQ(o.dataSize + o.kind + o.flags, 0u);
}

TEST(ShapeRecords, NormalizePosition) {
  struct Case {
    std::int32_t align, relation, percent;
    std::int32_t align2, relation2, percent2;
  };
  const Case cases[] = {
      {-1, -1, INT32_MIN, 0, 2, INT32_MIN},  // nothing given: the offset applies
      {2, 1, 50000, 2, 1, INT32_MIN},        // an alignment wins over a percentage
      {-1, 4, 25000, -1, 4, 25000},          // the percentage applies
      {0, -1, 7, 0, 2, INT32_MIN},
  };
  for (const Case& c : cases) {
    CFIShape r;
    r.alignH = r.alignV = c.align;
    r.relationH = r.relationV = c.relation;
    r.percentH = r.percentV = c.percent;
    r.NormalizePosition();
    EXPECT_EQ(r.alignH, c.align2);
    EXPECT_EQ(r.relationH, c.relation2);
    EXPECT_EQ(r.percentH, c.percent2);
    EXPECT_EQ(r.alignV, c.align2);
    EXPECT_EQ(r.relationV, c.relation2);
    EXPECT_EQ(r.percentV, c.percent2);
  }
}

TEST(ShapeRecords, HeaderExtent) {
  CFIShape r;
  r.top = 100;
  r.bottom = 5000;
  EXPECT_TRUE(r.CheckHeaderExtent(5000));
  EXPECT_FALSE(r.flags & CFIShape::kSkipped);
  EXPECT_FALSE(r.CheckHeaderExtent(4999));
  EXPECT_TRUE(r.flags & CFIShape::kSkipped);
  // A negative top makes the height exceed the bottom.
  CFIShape tall;
  tall.top = -6000;
  tall.bottom = 1000;
  EXPECT_FALSE(tall.CheckHeaderExtent(5000));
  // Extreme edges do not overflow the height.
  CFIShape extreme;
  extreme.top = INT32_MIN;
  extreme.bottom = INT32_MAX;
  EXPECT_FALSE(extreme.CheckHeaderExtent(INT32_MAX));
}

TEST(ShapeRecords, CopyFromShapetypeAndFrameText) {
  CFIShape type;
  type.kind = 0x8007;
  type.flags |= CFIShape::kTextBoxXml | CFIShape::kWrapGiven | CFIShape::kSkipped;
  type.shapeType = 202;
  type.objectListIndex = 3;
  type.distTop = 9;
  type.fillColor = 0x123456;
  type.lineWidth = 40;
  type.textBoxXml = u"<w:txbxContent/>";
  type.placement[2] = 8;
  CFIShape r;
  r.CopyFromShapetype(type);
  EXPECT_EQ(r.kind, 0x8007u);
  EXPECT_EQ(r.flags, 0x500u | CFIShape::kTextBoxXml | CFIShape::kWrapGiven);
  EXPECT_EQ(r.shapeType, 202u);
  EXPECT_EQ(r.objectListIndex, 3u);
  EXPECT_EQ(r.distTop, 9);
  EXPECT_EQ(r.fillColor, 0x123456u);
  EXPECT_EQ(r.lineWidth, 40u);
  EXPECT_EQ(r.textBoxXml, type.textBoxXml);
  EXPECT_EQ(r.placement[2], 8);
  r.CopyFromShapetype(r);  // itself: nothing
  EXPECT_EQ(r.kind, 0x8007u);

  EXPECT_FALSE(r.HasFrameText());
  r.textChunks.push_back(nullptr);
  EXPECT_FALSE(r.HasFrameText());
  r.flags |= CFIShape::kCharLike;
  EXPECT_TRUE(r.HasFrameText());
}

TEST(ShapeRecords, FindShapeById) {
  // a(dml 5) { b(vml name 2) { c(dml 7) } }, d(vml name 2), e(dml 7)
  auto make = [](DWORD id, DWORD name, bool dml) {
    auto s = std::make_shared<CFIShape>();
    s->shapeId = id;
    s->nameId = name;
    if (dml) s->flags |= CFIShape::kDrawingMl;
    return s;
  };
  auto a = make(5, 0, true), b = make(0, 2, false), c = make(7, 0, true);
  auto d = make(0, 2, false), e = make(7, 0, true);
  b->children.push_back(c);
  a->children.push_back(b);
  ShapeList list{a, nullptr, d, e};
  EXPECT_EQ(FindShapeById(list, 5, true), a.get());
  EXPECT_EQ(FindShapeById(list, 7, true), c.get());  // children before the next sibling
  EXPECT_EQ(FindShapeById(list, 2, false), b.get());
  EXPECT_EQ(FindShapeById(list, 5, false), nullptr);  // a DrawingML record by its shape id only
  EXPECT_EQ(FindShapeById(list, 0, false), nullptr);  // name id 0 finds nothing
  EXPECT_EQ(FindShapeById(list, 0, true), nullptr);
  EXPECT_EQ(FindShapeById({}, 5, true), nullptr);
}

TEST(ShapeRecords, DeepTreesAreReleasedAndWalkedWithoutRecursion) {
  auto root = std::make_shared<CFIShape>();
  CFIShape* last = root.get();
  for (int i = 0; i < 200000; ++i) {
    auto child = std::make_shared<CFIShape>();
    child->parent = last;
    CFIShape* next = child.get();
    last->children.push_back(std::move(child));
    last = next;
  }
  last->shapeId = 9;
  last->flags |= CFIShape::kDrawingMl;
  root->anchor = 42;
  root->SetChildrenAnchorParagraph();
  EXPECT_EQ(last->anchor, 42);
  EXPECT_EQ(FindShapeById(ShapeList{root}, 9, true), last);
  root.reset();
}

TEST(ShapeRecords, PlaceholderPicture) {
  // An extent and a colour: a filled rectangle, one unit a twip.
  CFObj filled;
  filled.width = 1440;
  filled.height = 720;
  filled.color = 0x0000FF;
  filled.MakePlaceholderPicture();
  ASSERT_EQ(filled.previewSize, 76u);
  EXPECT_EQ(filled.contentType, 56);
  EXPECT_EQ(filled.previewAddress, filled.preview.Data());
  qztest::WmfFile wmf;
  std::string error;
  ASSERT_TRUE(qztest::ParseWmf(std::vector<std::uint8_t>(filled.preview.Data(),
                                                          filled.preview.Data() + 76),
                               wmf, error))
      << error;
  ASSERT_EQ(wmf.records.size(), 5u);
  EXPECT_EQ(wmf.records[1].function, 0x020C);  // window extent y, x
  EXPECT_EQ(wmf.records[1].Short(0), 720);
  EXPECT_EQ(wmf.records[1].Short(1), 1440);
  EXPECT_EQ(wmf.records[2].function, 0x0201);
  EXPECT_EQ(wmf.records[2].Dword(0), 0x0000FFu);
  // Outline only, or no colour: a framed rectangle.
  for (const bool outline : {true, false}) {
    CFObj framed;
    framed.width = 100;
    framed.height = 200;
    framed.outlineOnly = outline ? 1 : 0;
    if (outline) framed.color = 0x00FF00;
    framed.MakePlaceholderPicture();
    EXPECT_EQ(framed.previewSize, 58u);
    ASSERT_TRUE(qztest::ParseWmf(std::vector<std::uint8_t>(framed.preview.Data(),
                                                            framed.preview.Data() + 58),
                                 wmf, error))
        << error;
    EXPECT_EQ(wmf.records[2].function, 0x041B);
    EXPECT_EQ(wmf.records[2].Short(0), 200);  // bottom
    EXPECT_EQ(wmf.records[2].Short(1), 100);  // right
  }
  // Without an extent: the "Unknown Format" link path.
  CFObj unknown;
  unknown.width = 100;
  unknown.MakePlaceholderPicture();
  EXPECT_EQ(unknown.linkPath, u"Unknown Format");
  EXPECT_TRUE(unknown.flags & CFObj::kUnknownFormat);
  EXPECT_EQ(unknown.previewSize, 0u);
  EXPECT_TRUE(unknown.MarkUnknownFormat());
  unknown.linkPath = u"Unknown Format ";
  EXPECT_FALSE(unknown.MarkUnknownFormat());
  EXPECT_FALSE(unknown.flags & CFObj::kUnknownFormat);
  // An object with a link path or an OLE index keeps what it has.
  CFObj linked;
  linked.width = linked.height = 10;
  linked.oleIndex = 1;
  linked.MakePlaceholderPicture();
  EXPECT_EQ(linked.previewSize, 0u);
  EXPECT_TRUE(linked.linkPath.empty());
  // A huge extent is clamped to the metafile's 16-bit units.
  CFObj huge;
  huge.width = 100000;
  huge.height = -100000;
  huge.MakePlaceholderPicture();
  ASSERT_TRUE(qztest::ParseWmf(std::vector<std::uint8_t>(huge.preview.Data(),
                                                          huge.preview.Data() + 58),
                               wmf, error));
  EXPECT_EQ(wmf.records[1].Short(1), 32767);
  EXPECT_EQ(wmf.records[1].Short(0), -32768);
}

TEST(ShapeRecords, EmfHeader) {
  std::vector<BYTE> bytes(88, 0);
  bytes[0] = 1;
  bytes[40] = 0x20;
  bytes[41] = 'E';
  bytes[42] = 'M';
  bytes[43] = 'F';
  EXPECT_TRUE(IsEmfHeader(bytes.data(), bytes.size()));
  EXPECT_FALSE(IsEmfHeader(bytes.data(), 87));
  bytes[0] = 2;
  EXPECT_FALSE(IsEmfHeader(bytes.data(), bytes.size()));
  EXPECT_FALSE(IsEmfHeader(nullptr, 100));
}

// The importer's tree operations, on a probe with a story.
class TreeProbe : public ObjectProbe {
 public:
  TreeProbe() : ObjectProbe(BuildPackage(DrawingParts(""))) {}
  using CFImport::m_story;
  using CSubDocOwner::documentNames;
};

TEST(ShapeRecords, CreateShapeRecord) {
  TreeProbe probe;
  probe.Story().AppendText(u"abc");
  // A DrawingML inline, then a group asked inside it: the inline is the group.
  CFIShape* inlineRecord = probe.CreateShapeRecord(CFIShape::kDrawingMl | CFIShape::kInline);
  EXPECT_EQ(inlineRecord->anchor, 4);
  EXPECT_EQ(inlineRecord->level, 1);
  EXPECT_FALSE(inlineRecord->flags & CFIShape::kFloating);
  EXPECT_TRUE(inlineRecord->object->flags & CFObj::kDrawingMl);
  EXPECT_EQ(probe.CreateShapeRecord(CFIShape::kGroup), inlineRecord);
  EXPECT_TRUE(inlineRecord->flags & CFIShape::kGroup);
  // Members are children: no inline flag, never floating.
  CFIShape* member = probe.CreateShapeRecord(CFIShape::kDrawingMl | CFIShape::kInline);
  EXPECT_EQ(member->parent, inlineRecord);
  EXPECT_EQ(member->level, 2);
  EXPECT_EQ(member->indexInParent, 1u);
  EXPECT_EQ(member->flags & (CFIShape::kInline | CFIShape::kFloating), 0u);
  EXPECT_TRUE(member->flags & CFIShape::kChild);
  EXPECT_EQ(probe.CurrentShape(), member);
  EXPECT_EQ(probe.CurrentObject(), member->object.get());
  probe.EndDrawing();
  EXPECT_EQ(probe.CurrentShape(), nullptr);
  EXPECT_EQ(probe.Drawing().topLevel, nullptr);
  // A top-level record of a header story is floating and marked as such.
  probe.m_storyKind = CFImport::kStoryHeaderFooter;
  CFIShape* header = probe.CreateShapeRecord(CFIShape::kDrawingMl);
  EXPECT_TRUE(header->flags & CFIShape::kFloating);
  EXPECT_TRUE(header->flags & CFIShape::kHeaderFloating);
  EXPECT_EQ(header->storyKind, 2u);
  probe.EndDrawing();
}

TEST(ShapeRecords, RemoveShapeRecord) {
  TreeProbe probe;
  CFIShape* group = probe.CreateShapeRecord(CFIShape::kDrawingMl | CFIShape::kGroup);
  std::vector<CFIShape*> members;
  for (int i = 0; i < 4; ++i) {
    probe.SetCurrentShape(group);
    members.push_back(probe.CreateShapeRecord(CFIShape::kDrawingMl));
  }
  // The last child: nothing to renumber.
  probe.RemoveShapeRecord(members[3]);
  EXPECT_EQ(probe.CurrentShape(), nullptr);  // it was current
  ASSERT_EQ(group->children.size(), 3u);
  // One in the middle: the rest are 1..n again.
  probe.RemoveShapeRecord(members[1]);
  ASSERT_EQ(group->children.size(), 2u);
  EXPECT_EQ(group->children[0].get(), members[0]);
  EXPECT_EQ(group->children[1].get(), members[2]);
  EXPECT_EQ(members[2]->indexInParent, 2u);
  // A wrong index falls back to the search.
  members[2]->indexInParent = 7;
  probe.RemoveShapeRecord(members[2]);
  ASSERT_EQ(group->children.size(), 1u);
  // A record that is not in the list is left alone.
  CFIShape stray;
  stray.parent = group;
  stray.indexInParent = 1;
  probe.RemoveShapeRecord(&stray);
  EXPECT_EQ(group->children.size(), 1u);
  // The top-level record goes with its holder.
  probe.RemoveShapeRecord(group);
  EXPECT_EQ(probe.Drawing().topLevel, nullptr);
  probe.RemoveShapeRecord(nullptr);
}

}  // namespace
}  // namespace drawingtest

namespace drawingtest {
namespace {

TEST(ShapeRecords, TakeInternalIdName) {
  TreeProbe probe;
  CStringList& names = probe.documentNames;
  const DWORD plain = names.FindOrAdd(u"Picture 1");
  DWORD id = names.FindOrAdd(u"_qz_id_3_Picture 1");
  EXPECT_TRUE(probe.TakeInternalIdName(id));
  EXPECT_EQ(id, plain);
  id = names.FindOrAdd(u"_qz_id_4_");
  EXPECT_TRUE(probe.TakeInternalIdName(id));
  EXPECT_EQ(id, 0u);
  id = names.FindOrAdd(u"_qz_id_5_Shape");
  EXPECT_TRUE(probe.TakeInternalIdName(id));
  EXPECT_EQ(names.Get(id), u"Shape");
  id = plain;
  EXPECT_FALSE(probe.TakeInternalIdName(id));
  EXPECT_EQ(id, plain);
  id = 999;  // beyond the list: an empty name
  EXPECT_FALSE(probe.TakeInternalIdName(id));
  EXPECT_EQ(id, 999u);
}

}  // namespace
}  // namespace drawingtest

namespace drawingtest {
namespace {

TEST(ShapeRecords, EmfPreviewsBecomeMetafiles) {
  // Bounds 10, 20, 409, 219 (inclusive) and a frame of 10583 x 5291
  // hundredths of a millimetre on a 1920 x 1080 px, 508 x 286 mm device.
  const std::vector<std::uint8_t> emf = qztest::MakeTestEmf(108, 64);
  std::int32_t frame[6] = {1, 1, 1, 1, 1, 1};
  plat::HMETAFILE wmf = ConvertEmfToWmf(emf.data(), emf.size(), frame);
  ASSERT_NE(wmf, nullptr);
  EXPECT_EQ(frame[0], 10);
  EXPECT_EQ(frame[1], 20);
  EXPECT_EQ(frame[2], 410);
  EXPECT_EQ(frame[3], 220);
  // From the frame: 25400 x 399 / 10583 and 25400 x 199 / 5291, rounded.
  EXPECT_EQ(frame[4], 958);
  EXPECT_EQ(frame[5], 955);
  // The Windows metafile carries the EMF whole.
  std::vector<std::uint8_t> bits(plat::GetMetaFileBitsEx(wmf, 0, nullptr));
  ASSERT_EQ(plat::GetMetaFileBitsEx(wmf, static_cast<UINT>(bits.size()), bits.data()), bits.size());
  qztest::WmfFile parsed;
  std::string error;
  ASSERT_TRUE(qztest::ParseWmf(bits, parsed, error)) << error;
  EXPECT_EQ(qztest::ExtractEmbeddedEmf(parsed, error), emf) << error;
  plat::DeleteMetaFile(wmf);
  // Without a frame the resolution is the reference device's.
  std::vector<std::uint8_t> noFrame = emf;
  std::fill(noFrame.begin() + 24, noFrame.begin() + 40, 0);
  wmf = ConvertEmfToWmf(noFrame.data(), noFrame.size(), frame);
  ASSERT_NE(wmf, nullptr);
  EXPECT_EQ(frame[4], 960);  // 254 x 1920 / 508
  EXPECT_EQ(frame[5], 959);  // 254 x 1080 / 286, rounded
  plat::DeleteMetaFile(wmf);
  // Bytes that are no enhanced metafile give none and a zeroed frame.
  for (const std::size_t cut : {std::size_t{0}, std::size_t{87}, emf.size() - 1}) {
    std::int32_t zeroed[6] = {1, 1, 1, 1, 1, 1};
    EXPECT_EQ(ConvertEmfToWmf(cut == 0 ? nullptr : emf.data(), cut, zeroed), nullptr) << cut;
    EXPECT_EQ(zeroed[0] | zeroed[4] | zeroed[5], 0);
  }
}

}  // namespace
}  // namespace drawingtest
