// Hand-over of floating objects to the host: floating pictures with their
// wrap and drawing order, text boxes as frames with their own story (also in
// headers, with fields and pictures inside), inline frames, groups, shapes
// that write nothing, hostile sizes; and the measurement of a frame by a
// scripted host window.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "hostdoc/ftxtb.h"
#include "hostdoc/host_block_reader.h"
#include "include/qzdocx.h"
#include "object_probe.h"
#include "platform/globalmem.h"
#include "platform/window.h"

namespace drawingtest {
namespace {

// Packed record fields are compared by value.
template <class T>
T V(T value) {
  return value;
}

std::string Utf8(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// A floating picture anchored with the given attributes and wrap element.
std::string Floating(std::string_view attributes, std::string_view wrap, std::int64_t x = 0, std::int64_t y = 0) {
  return RunOf(AnchoredPicture(
      attributes,
      "<wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"page\"><wp:posOffset>" + std::to_string(x) +
          "</wp:posOffset></wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>" +
          std::to_string(y) + "</wp:posOffset></wp:positionV><wp:extent cx=\"635000\" cy=\"317500\"/>" +
          std::string(wrap)));
}

// A DrawingML text box in mc:Choice with a VML fallback, holding `content`.
std::string TextBox(std::string_view content, bool inlineBox = false, std::string_view extra = "") {
  const std::string shape =
      "<a:graphic><a:graphicData uri=\"" + std::string(kWpsNs) +
      "\"><wps:wsp><wps:cNvSpPr txBox=\"1\"/><wps:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
      "<a:ext cx=\"1905000\" cy=\"952500\"/></a:xfrm><a:prstGeom prst=\"rect\"/></wps:spPr>"
      "<wps:txbx><w:txbxContent>" +
      std::string(content) +
      "</w:txbxContent></wps:txbx><wps:bodyPr lIns=\"91440\" tIns=\"45720\" rIns=\"91440\" bIns=\"45720\"/>"
      "</wps:wsp></a:graphicData></a:graphic>";
  const std::string drawing =
      inlineBox ? "<w:drawing><wp:inline><wp:extent cx=\"1905000\" cy=\"952500\"/><wp:docPr id=\"5\" "
                  "name=\"Text Box 5\"/>" + shape + "</wp:inline></w:drawing>"
                : "<w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"114300\" distR=\"114300\" "
                  "simplePos=\"0\" relativeHeight=\"251659264\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" "
                  "allowOverlap=\"1\"><wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"column\">"
                  "<wp:align>center</wp:align></wp:positionH><wp:positionV relativeFrom=\"paragraph\">"
                  "<wp:posOffset>0</wp:posOffset></wp:positionV><wp:extent cx=\"1905000\" cy=\"952500\"/>"
                  "<wp:wrapSquare wrapText=\"bothSides\"/><wp:docPr id=\"5\" name=\"Text Box 5\"/>" +
                      std::string(extra) + shape + "</wp:anchor></w:drawing>";
  return "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\">" + drawing +
         "</mc:Choice><mc:Fallback><w:pict><v:shape xmlns:v=\"urn:schemas-microsoft-com:vml\" "
         "style=\"position:absolute;width:150pt;height:75pt\"><v:textbox><w:txbxContent><w:p><w:r>"
         "<w:t>fallback text</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict>"
         "</mc:Fallback></mc:AlternateContent></w:r>";
}

struct FloatRecord {
  HB_FLOAT_OBJECT head;
  const BYTE* payload;
};

std::vector<FloatRecord> Floats(const CHostBlockReader& r) {
  std::vector<FloatRecord> out;
  for (const HB_RECORD_REF& ref : r.Floats()) out.push_back({hb::LoadRecord<HB_FLOAT_OBJECT>(ref.p), ref.p + 60});
  return out;
}

// The text of every block of a frame document.
std::string FrameText(const BYTE* document, std::size_t size) {
  const HB_DOC_HEADER h = hb::LoadRecord<HB_DOC_HEADER>(document);
  CHostBlockReader r;
  std::string text;
  const BYTE* p = document + h.dwFirstBlock;
  for (WORD i = 0; i < h.wBlockCount; ++i) {
    if (r.TryParse(p, document + size, 0) != 0) return "<bad>";
    text += Utf8(r.Text().substr(0, r.View().nChars));
    p = r.View().pNext;
  }
  return text;
}

// The import of a host that keeps every field type (flag 0x80000 without a
// field-type list), as the command-line host passes it.
Imported ImportWithFields(const std::vector<std::uint8_t>& package) {
  Imported result;
  HB_FILTER_SETTINGS settings;
  settings.wVersion = 1800;
  settings.dwInputSize = static_cast<DWORD>(package.size());
  settings.dwFlags = 0x80000;
  std::uint64_t cell = 1800;
  result.code = QZ_Import(nullptr, QZ_INVALID_HANDLE, package.data(), &cell, &settings, nullptr);
  if (result.code != 0) return result;
  auto* handle = reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(cell));
  const auto* p = static_cast<const BYTE*>(plat::GlobalLock(handle));
  result.block.assign(p, p + plat::GlobalSize(handle));
  plat::GlobalUnlock(handle);
  plat::GlobalFree(handle);
  const std::int32_t code = result.layout.Read(result.block.data(), result.block.size(), true);
  if (code != 0) result.code = 100 + code;
  return result;
}

TEST(FloatingHandOver, PicturesKeepWrapOrderAndPosition) {
  struct Case {
    const char* what;
    std::string body;
    std::vector<WORD> wraps;
    std::vector<LONG> ranks;
  };
  const std::string square = "<wp:wrapSquare wrapText=\"bothSides\"/>";
  const Case cases[] = {
      {"5, 3, 3 in front",
       Paragraph(Floating("relativeHeight=\"5\"", square) + Floating("relativeHeight=\"3\"", square) +
                 Floating("relativeHeight=\"3\"", square)),
       {3, 3, 3},
       {3, 1, 2}},
      {"behind without wrap and in front",
       Paragraph(Floating("relativeHeight=\"9\" behindDoc=\"1\"", "<wp:wrapNone/>") +
                 Floating("relativeHeight=\"1\"", "<wp:wrapTopAndBottom/>")),
       {1, 2},
       {-1, 1}},
      {"behind with wrap and in front",
       Paragraph(Floating("relativeHeight=\"9\" behindDoc=\"1\"", square) + Floating("relativeHeight=\"1\"", square)),
       {3, 3},
       {1, 2}},
  };
  for (const Case& c : cases) {
    const Imported imported = Import(BuildPackage(DrawingParts(c.body)));
    ASSERT_EQ(imported.code, 0) << c.what;
    CHostBlockReader r;
    ASSERT_TRUE(imported.FirstBlock(r)) << c.what;
    const std::vector<FloatRecord> floats = Floats(r);
    ASSERT_EQ(floats.size(), c.wraps.size()) << c.what;
    for (std::size_t i = 0; i < floats.size(); ++i) {
      EXPECT_EQ(V(floats[i].head.wKind), 0x8000) << c.what << " " << i;
      EXPECT_EQ(V(floats[i].head.wWrap), c.wraps[i]) << c.what << " " << i;
      EXPECT_EQ(V(floats[i].head.lZOrder), c.ranks[i]) << c.what << " " << i;
      EXPECT_EQ(V(floats[i].head.wAnchor), 1) << c.what;
      EXPECT_EQ(V(floats[i].head.lWidth), 1000) << c.what;
      EXPECT_EQ(V(floats[i].head.lHeight), 500) << c.what;
    }
  }
}

TEST(FloatingHandOver, PagePositionStacksOnOneParagraph) {
  // Offsets against the page less the margin; the second picture of the
  // paragraph is lowered by the difference of the two offsets.
  const std::string body = Paragraph(Floating("", "<wp:wrapNone/>", 635 * 3000, 0) +
                                     Floating("", "<wp:wrapNone/>", 635 * 3000, 0));
  const Imported imported = Import(BuildPackage(DrawingParts("<w:p><w:r><w:t>before</w:t></w:r></w:p>" + body)));
  ASSERT_EQ(imported.code, 0);
  CHostBlockReader r;
  ASSERT_TRUE(imported.FirstBlock(r));
  const std::vector<FloatRecord> floats = Floats(r);
  ASSERT_EQ(floats.size(), 2u);
  // Both anchored at the start of the second paragraph.
  EXPECT_EQ(V(floats[0].head.wAnchor), 8);
  EXPECT_EQ(V(floats[1].head.wAnchor), 8);
  // The default page margin of the fixture (1440) comes off; no distance.
  EXPECT_EQ(V(floats[0].head.lX), 3000 - 1440 - 180);
}

TEST(FloatingHandOver, TextBoxBecomesAFrameWithItsStory) {
  const std::string body = Paragraph("<w:r><w:t>main</w:t></w:r>" +
                                     TextBox("<w:p><w:r><w:t>in the box</w:t></w:r></w:p>"
                                             "<w:p><w:r><w:t>second</w:t></w:r></w:p>"));
  const Imported imported = Import(BuildPackage(DrawingParts(body)));
  ASSERT_EQ(imported.code, 0);
  EXPECT_EQ(Utf8(imported.Text()), "main\n");
  CHostBlockReader r;
  ASSERT_TRUE(imported.FirstBlock(r));
  const std::vector<FloatRecord> floats = Floats(r);
  ASSERT_EQ(floats.size(), 1u);
  const HB_FLOAT_OBJECT& h = floats[0].head;
  EXPECT_EQ(V(h.wKind), 0x8007);
  EXPECT_EQ(V(h.wWrap), 3);
  EXPECT_EQ(V(h.wFlags) & 0x8, 0x8);  // centred in the column
  EXPECT_EQ(V(h.lWidth), 3000);
  EXPECT_EQ(V(h.wDistLeft), 180);
  // Not filled: fully transparent; the only object in front gets rank 1.
  EXPECT_EQ(V(h.wTransparency), 255);
  EXPECT_EQ(V(h.lZOrder), 1);
  EXPECT_EQ(FrameText(floats[0].payload, V(h.dwPayload)), "in the box\nsecond");
  // The frame document: its head, and its document record with the insets.
  const HB_DOC_HEADER doc = hb::LoadRecord<HB_DOC_HEADER>(floats[0].payload);
  EXPECT_EQ(V(doc.wVersion), 1800);
  EXPECT_EQ(V(doc.wBlockCount), 1);
  EXPECT_EQ(V(doc.dwFirstBlock), 14u);
  CHostBlockReader frame;
  ASSERT_EQ(frame.TryParse(floats[0].payload + 14, floats[0].payload + V(h.dwPayload), 0), 0);
  const BYTE* after = frame.View().pNext;
  EXPECT_EQ(hb::LoadU32(after), 0u);
  const DWORD recordSize = hb::LoadU32(after + 4);
  const HB_DOCDATA_HEAD record = hb::LoadRecord<HB_DOCDATA_HEAD>(after + 8);
  EXPECT_EQ(V(record.sMarginLeft), 144);
  EXPECT_EQ(V(record.sMarginTop), 72);
  EXPECT_EQ(static_cast<std::size_t>(after + 8 + recordSize + 2 - floats[0].payload), V(h.dwPayload));
  // The frame's name reaches the block's names.
  ASSERT_NE(V(h.wNameId), 0);
  EXPECT_EQ(Utf8(r.NameAt(V(h.wNameId) - 1u)), "Text Box 5");
}

TEST(FloatingHandOver, PicturesAndFieldsInsideATextBox) {
  const std::string inside = "<w:p><w:r><w:t>page </w:t></w:r><w:fldSimple w:instr=\" SEQ Figure \"><w:r><w:t>1</w:t>"
                             "</w:r></w:fldSimple>" + RunOf(InlinePicture()) +
                             Floating("relativeHeight=\"2\"", "<wp:wrapNone/>") + "</w:p>";
  const Imported imported = ImportWithFields(BuildPackage(DrawingParts(Paragraph(TextBox(inside)))));
  ASSERT_EQ(imported.code, 0);
  CHostBlockReader r;
  ASSERT_TRUE(imported.FirstBlock(r));
  const std::vector<FloatRecord> floats = Floats(r);
  ASSERT_EQ(floats.size(), 1u);
  const BYTE* document = floats[0].payload;
  CHostBlockReader frame;
  ASSERT_EQ(frame.TryParse(document + 14, document + V(floats[0].head.dwPayload), 0), 0);
  // The field and the inline picture are in the frame's block, and so is
  // the floating picture.
  EXPECT_EQ(frame.FieldCount(), 1);
  ASSERT_EQ(frame.ObjectCount(), 1);
  EXPECT_EQ(hb::LoadU32(frame.Objects()[0].p) & 0xFFFF, 0x8000u);
  ASSERT_EQ(frame.Floats().size(), 1u);
  EXPECT_EQ(V(hb::LoadRecord<HB_FLOAT_OBJECT>(frame.Floats()[0].p).wKind), 0x8000);
  // Nothing of the box's content reached the main story.
  EXPECT_EQ(r.ObjectCount(), 0);
}

TEST(FloatingHandOver, TextBoxInsideATextBoxIsLost) {
  const std::string nested = "<w:p><w:r><w:t>outer</w:t></w:r>" +
                             TextBox("<w:p><w:r><w:t>inner</w:t></w:r></w:p>") + "</w:p>";
  const Imported imported = Import(BuildPackage(DrawingParts(Paragraph(TextBox(nested)))));
  ASSERT_EQ(imported.code, 0);
  CHostBlockReader r;
  ASSERT_TRUE(imported.FirstBlock(r));
  const std::vector<FloatRecord> floats = Floats(r);
  ASSERT_EQ(floats.size(), 1u);
  EXPECT_EQ(FrameText(floats[0].payload, V(floats[0].head.dwPayload)), "outer");
  CHostBlockReader frame;
  ASSERT_EQ(frame.TryParse(floats[0].payload + 14, floats[0].payload + V(floats[0].head.dwPayload), 0), 0);
  EXPECT_TRUE(frame.Floats().empty());
}

TEST(FloatingHandOver, InlineTextBoxIsAnObjectWithATwentyByteHead) {
  const std::string body = Paragraph("<w:r><w:t>ab</w:t></w:r>" +
                                     TextBox("<w:p><w:r><w:t>inline box</w:t></w:r></w:p>", true) +
                                     "<w:r><w:t>cd</w:t></w:r>");
  const Imported imported = Import(BuildPackage(DrawingParts(body)));
  ASSERT_EQ(imported.code, 0);
  CHostBlockReader r;
  ASSERT_TRUE(imported.FirstBlock(r));
  EXPECT_TRUE(r.Floats().empty());
  ASSERT_EQ(r.ObjectCount(), 1);
  const HB_OBJECT head = hb::LoadRecord<HB_OBJECT>(r.Objects()[0].p);
  EXPECT_EQ(V(head.dwKind), 0x8007u);
  EXPECT_EQ(V(head.wScaleX), 100);
  EXPECT_EQ(V(head.wScaleY), 100);
  EXPECT_EQ(V(head.wWidth), 3000);
  EXPECT_EQ(V(head.dwPayload) + 20u, r.Objects()[0].size);
  EXPECT_EQ(FrameText(r.Objects()[0].p + 20, V(head.dwPayload)), "inline box");
  // The object character stands where the box was.
  EXPECT_EQ(Utf8(imported.Text()), "ab\x01" "cd\n");
}

TEST(FloatingHandOver, TextBoxInAHeader) {
  PartMap parts = DrawingParts(
      "<w:p><w:r><w:t>body</w:t></w:r></w:p><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH\"/>"
      "</w:sectPr>");
  parts["word/_rels/document.xml.rels"].insert(
      parts["word/_rels/document.xml.rels"].find("</Relationships>"),
      "<Relationship Id=\"rIdH\" Type=\"" + std::string(kRelBase) + "header\" Target=\"header1.xml\"/>");
  parts["word/header1.xml"] = "<?xml version=\"1.0\"?><w:hdr" + Declarations() + ">" +
                              Paragraph(TextBox("<w:p><w:r><w:t>header box</w:t></w:r><w:fldSimple "
                                                "w:instr=\" SEQ Figure \"><w:r><w:t>1</w:t></w:r></w:fldSimple></w:p>")) +
                              "</w:hdr>";
  parts["[Content_Types].xml"].insert(
      parts["[Content_Types].xml"].find("</Types>"),
      "<Override PartName=\"/word/header1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
      "wordprocessingml.header+xml\"/>");
  const Imported imported = ImportWithFields(BuildPackage(parts));
  ASSERT_EQ(imported.code, 0);
  ASSERT_FALSE(imported.layout.sections.empty());
  bool found = false;
  for (const auto& section : imported.layout.sections) {
    for (const CHostSectionSlot& slot : section.slots) {
      const BYTE* story = slot.pStory;
      if (story == nullptr) continue;
      CHostBlockReader r;
      ASSERT_EQ(r.TryParse(story, imported.layout.end, 0), 0);
      for (const FloatRecord& f : Floats(r)) {
        if (f.head.wKind != 0x8007) continue;
        found = true;
        EXPECT_EQ(FrameText(f.payload, V(f.head.dwPayload)).substr(0, 10), "header box");
        CHostBlockReader frame;
        ASSERT_EQ(frame.TryParse(f.payload + 14, f.payload + V(f.head.dwPayload), 0), 0);
        EXPECT_EQ(frame.FieldCount(), 1);
      }
    }
  }
  EXPECT_TRUE(found);
}

TEST(FloatingHandOver, HostileSectionsAndManyObjects) {
  struct Case {
    const char* what;
    std::string body;
    std::size_t floats;
  };
  const std::string pct =
      "<wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"column\"><wp14:pctPosHOffset>50000"
      "</wp14:pctPosHOffset></wp:positionH><wp:positionV relativeFrom=\"margin\"><wp:align>bottom</wp:align>"
      "</wp:positionV><wp:extent cx=\"635000\" cy=\"317500\"/><wp:wrapSquare wrapText=\"bothSides\"/>";
  const std::string picture = RunOf(AnchoredPicture("", pct));
  const Case cases[] = {
      {"spacing wider than the page",
       Paragraph(picture) + "<w:sectPr><w:cols w:num=\"3\" w:space=\"99999\"/></w:sectPr>", 1},
      {"no columns", Paragraph(picture) + "<w:sectPr><w:cols w:num=\"0\" w:space=\"720\"/></w:sectPr>", 1},
      {"margins wider than the page",
       Paragraph(picture) + "<w:sectPr><w:pgSz w:w=\"1000\" w:h=\"1000\"/><w:pgMar w:left=\"30000\" "
                            "w:right=\"30000\" w:top=\"-30000\" w:bottom=\"30000\"/></w:sectPr>",
       1},
  };
  for (const Case& c : cases) {
    const Imported imported = Import(BuildPackage(DrawingParts(c.body)));
    ASSERT_EQ(imported.code, 0) << c.what;
    CHostBlockReader r;
    ASSERT_TRUE(imported.FirstBlock(r)) << c.what;
    EXPECT_EQ(r.Floats().size(), c.floats) << c.what;
  }
  // More floating objects in one paragraph than a block's 16-bit count
  // holds: the first 65,535 are kept, the conversion succeeds.
  std::string many;
  const std::string one = Floating("relativeHeight=\"1\"", "<wp:wrapNone/>");
  many.reserve(one.size() * 100000 + 16);
  for (int i = 0; i < 100000; ++i) many += one;
  const Imported imported = Import(BuildPackage(DrawingParts(Paragraph(many))));
  ASSERT_EQ(imported.code, 0);
  CHostBlockReader r;
  ASSERT_TRUE(imported.FirstBlock(r));
  EXPECT_EQ(r.Floats().size(), 0xFFFFu);
}

// ---- hand-over of records built here ----

class HandOverProbe : public ObjectProbe {
 public:
  using ObjectProbe::ObjectProbe;
  BlockList& Blocks() { return m_mainBlocks; }
  void SetWindow(HWND window) { m_hostWindow = window; }
  void SetDpi(INT dpi) { m_screenDpiX = m_screenDpiY = dpi; }
};

TEST(FloatingHandOver, GroupOfTwoPicturesWritesTheMembers) {
  const std::string body = Paragraph(Floating("", "<wp:wrapNone/>") + Floating("", "<wp:wrapNone/>"));
  HandOverProbe probe(BuildPackage(DrawingParts(body)));
  ASSERT_EQ(probe.RunIndex(), 0);
  ASSERT_EQ(probe.RunMainDocument(), 0);
  ASSERT_EQ(probe.Blocks().size(), 1u);
  CFTXTB& block = *probe.Blocks()[0];
  ASSERT_EQ(block.floatingObjects.size(), 2u);
  // The two pictures become the members of a group at 2000, 1000 whose
  // child coordinates start at 100, 100.
  auto group = std::make_shared<CFIShape>();
  group->flags |= CFIShape::kGroup;
  group->relationH = 2;
  group->alignH = 0;
  group->relationV = 2;
  group->alignV = 0;
  group->left = 2000;
  group->top = 1000;
  group->right = 6000;
  group->bottom = 3000;
  group->childLeft = 100;
  group->childTop = 100;
  group->wrap = CFIShape::kWrapSquare;
  group->distLeft = group->distTop = group->distRight = group->distBottom = 0;
  group->level = 1;
  const std::int32_t offsets[2][2] = {{100, 100}, {1600, 700}};
  for (int i = 0; i < 2; ++i) {
    std::shared_ptr<CFIShape> m = block.floatingObjects[static_cast<std::size_t>(i)];
    m->level = 2;
    m->left = offsets[i][0];
    m->top = offsets[i][1];
    m->right = m->left + 1000;
    m->bottom = m->top + 500;
    group->children.push_back(m);
  }
  group->RenumberChildren();
  // A shape without object or text next to it writes nothing.
  auto empty = std::make_shared<CFIShape>();
  block.floatingObjects = {group, empty};
  probe.EmitFloatingObjects(probe.Blocks());
  EXPECT_TRUE(block.floatingObjects.empty());
  CHostBlockReader r;
  DWORD options = 0;
  r.Parse(block.Data(), block.Data() + block.Size(), options);
  const std::vector<FloatRecord> floats = Floats(r);
  ASSERT_EQ(floats.size(), 2u);
  EXPECT_EQ(V(floats[0].head.lX), 2000);
  EXPECT_EQ(V(floats[0].head.lY), 1000);
  EXPECT_EQ(V(floats[1].head.lX), 2000 + 1500);
  EXPECT_EQ(V(floats[1].head.lY), 1000 + 600);
  // Members of a wrapping group share the group's order value: in list order.
  EXPECT_EQ(V(floats[0].head.lZOrder), 1);
  EXPECT_EQ(V(floats[1].head.lZOrder), 2);
  // A story block whose anchors lie past its text still writes its records.
  HandOverProbe far(BuildPackage(DrawingParts(Paragraph(Floating("", "<wp:wrapNone/>")))));
  ASSERT_EQ(far.RunIndex(), 0);
  ASSERT_EQ(far.RunMainDocument(), 0);
  CFTXTB& farBlock = *far.Blocks()[0];
  ASSERT_EQ(farBlock.floatingObjects.size(), 1u);
  farBlock.floatingObjects[0]->anchor = 1000000;
  far.EmitFloatingObjects(far.Blocks());
  r.Parse(farBlock.Data(), farBlock.Data() + farBlock.Size(), options);
  ASSERT_EQ(r.Floats().size(), 1u);
  EXPECT_EQ(V(hb::LoadRecord<HB_FLOAT_OBJECT>(r.Floats()[0].p).wAnchor), 0xFFFF);
}

// A scripted host window: answers the messages as told and records them.
struct FakeWindow {
  std::vector<UINT> messages;
  plat::LRESULT load = 1;
  std::int32_t needed[2] = {0, 0};  // 0x774; both 0 answers 0
  POINT minTrack{0, 0};             // WM_GETMINMAXINFO
  RECT text{0, 0, 0, 0};            // 0x514
  plat::LRESULT measured = 1;
  bool throws = false;
  std::string loadedText;

  plat::LRESULT Answer(UINT message, plat::WPARAM w, plat::LPARAM l) {
    messages.push_back(message);
    if (throws) throw std::runtime_error("host failed");
    switch (message) {
      case 0x800: {
        const BYTE* request = reinterpret_cast<const BYTE*>(l);
        std::uint64_t address = 0;
        std::memcpy(&address, request + 18, 8);
        const BYTE* document = reinterpret_cast<const BYTE*>(static_cast<std::uintptr_t>(address));
        const HB_DOC_HEADER h = hb::LoadRecord<HB_DOC_HEADER>(document);
        if (hb::LoadU16(request) == 1800 && request[2] == 0xFF && hb::LoadU16(request + 34) == 10 &&
            h.wVersion == 1800)
          loadedText = FrameText(document, 1 << 20);
        return load;
      }
      case 0x774:
        if (needed[0] == 0 && needed[1] == 0) return 0;
        std::memcpy(reinterpret_cast<void*>(l), needed, sizeof needed);
        return 1;
      case plat::WM_GETMINMAXINFO:
        reinterpret_cast<plat::MINMAXINFO*>(l)->ptMinTrackSize = minTrack;
        return 0;
      case 0x514: {
        // The frame block is locked through the global memory of the host.
        auto* handle = reinterpret_cast<HGLOBAL>(w);
        const BYTE* document = static_cast<const BYTE*>(plat::GlobalLock(handle));
        const bool ok = document != nullptr && hb::LoadU16(document) == 1800;
        plat::GlobalUnlock(handle);
        if (!ok) return 0;
        *reinterpret_cast<RECT*>(l) = text;
        return measured;
      }
      default:
        return 0;
    }
  }
};

struct WindowFixture {
  HandOverProbe probe{BuildPackage(DrawingParts(Paragraph(TextBox("<w:p><w:r><w:t>measured</w:t></w:r></w:p>"))))};
  FakeWindow fake;
  HWND window = reinterpret_cast<HWND>(&fake);
  WindowFixture() {
    plat::RegisterWindow(window, [this](HWND, UINT m, plat::WPARAM w, plat::LPARAM l) { return fake.Answer(m, w, l); });
    probe.SetDpi(96);
  }
  ~WindowFixture() { plat::UnregisterWindow(window); }
  // The frame of the fixture's text box as written: the record's head.
  HB_FLOAT_OBJECT Write(bool withWindow, std::int32_t width = 3000, std::int32_t height = 1500,
                        std::int32_t inset = 144) {
    EXPECT_EQ(probe.RunIndex(), 0);
    EXPECT_EQ(probe.RunMainDocument(), 0);
    CFTXTB& block = *probe.Blocks()[0];
    EXPECT_EQ(block.floatingObjects.size(), 1u);
    CFIShape& frame = *block.floatingObjects[0];
    frame.right = frame.left + width;
    frame.bottom = frame.top + height;
    frame.insetLeft = frame.insetRight = inset;
    frame.insetTop = frame.insetBottom = 0;
    frame.distRight = 200;
    frame.distBottom = 100;
    if (withWindow) probe.SetWindow(window);
    probe.EmitFloatingObjects(probe.Blocks());
    CHostBlockReader r;
    DWORD options = 0;
    r.Parse(block.Data(), block.Data() + block.Size(), options);
    EXPECT_EQ(r.Floats().size(), 1u);
    return r.Floats().empty() ? HB_FLOAT_OBJECT{} : hb::LoadRecord<HB_FLOAT_OBJECT>(r.Floats()[0].p);
  }
};

TEST(FrameMeasurement, ScriptedHostGrowsAndShrinksFrames) {
  // Without a window the frame keeps its size.
  {
    WindowFixture f;
    const HB_FLOAT_OBJECT h = f.Write(false);
    EXPECT_EQ(V(h.lWidth), 3000);
    EXPECT_EQ(V(h.lHeight), 1500);
    EXPECT_TRUE(f.fake.messages.empty());
  }
  // The host needs more width and height than the text area (3000 - 288 -
  // 30 by 1500 - 30): the frame grows by the difference plus a twip, the
  // distances shrink by as much.
  {
    WindowFixture f;
    f.fake.needed[0] = 2782;
    f.fake.needed[1] = 1570;
    const HB_FLOAT_OBJECT h = f.Write(true);
    EXPECT_EQ(f.fake.messages, (std::vector<UINT>{0x491, 0x800, 0x774}));
    EXPECT_EQ(f.fake.loadedText, "measured");
    EXPECT_EQ(V(h.lWidth), 3000 + 101);
    EXPECT_EQ(V(h.lHeight), 1500 + 101);
    EXPECT_EQ(V(h.wDistRight), 99);
    EXPECT_EQ(V(h.wDistBottom), 0);
  }
  // 0x774 not answered: the minimum track size in pixels.
  {
    WindowFixture f;
    f.fake.minTrack = {240, 120};  // 3600 x 1800 twips
    const HB_FLOAT_OBJECT h = f.Write(true);
    EXPECT_EQ(f.fake.messages, (std::vector<UINT>{0x491, 0x800, 0x774, plat::WM_GETMINMAXINFO}));
    EXPECT_EQ(V(h.lWidth), 3000 + (3600 - 2682 + 1));
    EXPECT_EQ(V(h.lHeight), 1500 + (1800 - 1470 + 1));
  }
  // The host does not load the frame: no measurement.
  {
    WindowFixture f;
    f.fake.load = 0;
    f.fake.needed[0] = 9999;
    const HB_FLOAT_OBJECT h = f.Write(true);
    EXPECT_EQ(f.fake.messages, (std::vector<UINT>{0x491, 0x800}));
    EXPECT_EQ(V(h.lWidth), 3000);
  }
  // A host that fails while measuring leaves the size.
  {
    WindowFixture f;
    f.fake.throws = true;
    const HB_FLOAT_OBJECT h = f.Write(true);
    EXPECT_EQ(V(h.lWidth), 3000);
    EXPECT_EQ(V(h.lHeight), 1500);
  }
}

TEST(FrameMeasurement, InsetsWiderThanTheFrameMeasureTheText) {
  // Insets of 2000 on each side of a 3000-twip frame: no text width; the
  // frame grows by the missing width, then the text's rectangle decides.
  WindowFixture f;
  f.fake.text = {0, 0, 500, 300};
  const HB_FLOAT_OBJECT h = f.Write(true, 3000, 1500, 2000);
  EXPECT_EQ(f.fake.messages, (std::vector<UINT>{0x491, 0x800, 0x774, plat::WM_GETMINMAXINFO, 0x514}));
  // Width: 1030 missing and a twip more than the host's width of 0 are
  // added first; then the text's 500 against that area of 1031.
  EXPECT_EQ(V(h.lWidth), 3000 + 1031 + (500 - 1031 + 1));
  // Height: the text is lower than its area of 1470: the frame shrinks to
  // the text plus a twip, and the bottom distance grows by as much.
  EXPECT_EQ(V(h.lHeight), 1500 + (300 - 1470 + 1));
  EXPECT_EQ(V(h.wDistBottom), 100 + (1470 - 300 - 1));
  // Without a window only the missing width is added.
  WindowFixture none;
  EXPECT_EQ(V(none.Write(false, 3000, 1500, 2000).lWidth), 3000 + 1030);
}

TEST(FrameMeasurement, HugeAnswersAreClamped) {
  WindowFixture f;
  f.fake.needed[0] = INT32_MAX;
  f.fake.needed[1] = INT32_MIN + 1;
  const HB_FLOAT_OBJECT h = f.Write(true);
  EXPECT_GT(V(h.lWidth), 0);
  EXPECT_EQ(V(h.lHeight), 1500);
  EXPECT_EQ(V(h.wDistRight), 0);
}

}  // namespace
}  // namespace drawingtest
