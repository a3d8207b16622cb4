// Paragraph marks at section breaks and the section ranges that the main
// story's blocks carry, read back from the host block.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "content_fixture.h"
#include "hostdoc/host_block_reader.h"
#include "import/cfimport.h"
#include "platform/globalmem.h"
#include "runtime/frame.h"

namespace importcontent {
namespace {

std::string R(const std::string& inner) { return "<w:r>" + inner + "</w:r>"; }
std::string P(const std::string& inner) { return "<w:p>" + inner + "</w:p>"; }
std::string T(const std::string& text) { return "<w:t xml:space=\"preserve\">" + text + "</w:t>"; }
const std::string kSect = "<w:pPr><w:sectPr/></w:pPr>";

using Node = std::array<unsigned, 3>;  // section, first, last

// One main text block as the host reads it: its text with the closing unit,
// the end position of every paragraph and its section nodes.
struct BlockShape {
  std::u16string text;
  std::vector<unsigned> paragraphEnds;
  std::vector<Node> nodes;
};

std::vector<BlockShape> Shapes(const Imported& imported) {
  std::vector<BlockShape> shapes;
  CHostBlockReader r;
  for (const BYTE* b : imported.layout.blocks) {
    if (r.TryParse(b, imported.layout.end, 0) != 0) return {};
    BlockShape shape;
    shape.text = std::u16string(r.Text().substr(0, r.View().nChars + 1u));
    for (std::size_t i = 0; i < r.ParagraphCount(); ++i) shape.paragraphEnds.push_back(r.Paragraph(i).wEnd);
    for (std::size_t i = 0; i < r.NodeCount(); ++i) {
      const HB_BLOCK_NODE n = r.Node(i);
      shape.nodes.push_back({n.wSection, n.wFirst, n.wLast});
    }
    shapes.push_back(std::move(shape));
  }
  return shapes;
}

struct SectionBreakCase {
  const char* name;
  std::string body;
  std::u16string text;  // with the story end
  std::vector<unsigned> paragraphEnds;
  std::vector<Node> nodes;
};

// Each section ends at the mark of the paragraph that carries its break
// (or at the count reached when that paragraph writes none) and the next one
// starts right after it; the last section runs to the story end.
TEST(ReviewSections, BreakParagraphsAndSectionRanges) {
  const std::vector<SectionBreakCase> cases = {
      {"break on a paragraph with text", P(R(T("a")) + kSect) + P(R(T("b"))) + "<w:sectPr/>",
       std::u16string(u"a\nb\n\0", 5), {2, 4, 5}, {{1, 1, 2}, {2, 3, 5}}},
      {"empty break paragraph after text writes no mark",
       P(R(T("a"))) + P(kSect) + P(R(T("b"))) + "<w:sectPr/>", std::u16string(u"a\nb\n\0", 5),
       {2, 4, 5}, {{1, 1, 2}, {2, 3, 5}}},
      {"empty break paragraph right after a break keeps its mark",
       P(R(T("a")) + kSect) + P(kSect) + P(R(T("b"))) + "<w:sectPr/>",
       std::u16string(u"a\n\nb\n\0", 6), {2, 3, 5, 6}, {{1, 1, 2}, {2, 3, 3}, {3, 4, 6}}},
      {"empty first paragraph with a break", P(kSect) + P(R(T("b"))) + "<w:sectPr/>",
       std::u16string(u"\nb\n\0", 4), {1, 3, 4}, {{1, 1, 1}, {2, 2, 4}}},
      {"break paragraph with only a tab has text",
       P(R(T("a"))) + P(kSect + R("<w:tab/>")) + P(R(T("b"))) + "<w:sectPr/>",
       std::u16string(u"a\n\t\nb\n\0", 7), {2, 4, 6, 7}, {{1, 1, 4}, {2, 5, 7}}},
      {"empty last paragraph takes the story end", P(R(T("a")) + kSect) + P("") + "<w:sectPr/>",
       std::u16string(u"a\n\0", 3), {2, 3}, {{1, 1, 2}, {2, 3, 3}}},
      {"last paragraph in a table cell gets an ordinary mark",
       "<w:tbl><w:tr><w:tc>" + P(R(T("a"))) + "</w:tc></w:tr></w:tbl>",
       std::u16string(u"a\n\0", 3), {2, 3}, {{1, 1, 3}}},
  };
  for (const SectionBreakCase& c : cases) {
    const Imported imported = ImportBody(c.body);
    ASSERT_EQ(imported.code, 0) << c.name;
    const std::vector<BlockShape> shapes = Shapes(imported);
    ASSERT_EQ(shapes.size(), 1u) << c.name;
    EXPECT_EQ(Utf8(shapes[0].text), Utf8(c.text)) << c.name;
    EXPECT_EQ(shapes[0].paragraphEnds, c.paragraphEnds) << c.name;
    EXPECT_EQ(shapes[0].nodes, c.nodes) << c.name;
    EXPECT_EQ(imported.layout.sections.size(), c.nodes.back()[0]) << c.name;
  }
}

// A story cut into several blocks gives each block the ranges of the
// sections it holds, in its own positions.
TEST(ReviewSections, SectionRangesAcrossBlocks) {
  const std::string line(99, 'x');
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += P(R(T(line)));
  // 251 paragraphs of 100 characters in section 1 (its break paragraph the
  // last), 150 in section 2: 19900 characters go to each full block.
  const std::string body = hundred + hundred + hundred.substr(0, hundred.size() / 2) +
                           P(kSect + R(T(line))) + hundred + hundred.substr(0, hundred.size() / 2) +
                           "<w:sectPr/>";
  const Imported imported = ImportBody(body);
  ASSERT_EQ(imported.code, 0);
  const std::vector<BlockShape> shapes = Shapes(imported);
  ASSERT_EQ(shapes.size(), 3u);
  EXPECT_EQ(shapes[0].nodes, (std::vector<Node>{{1, 1, 19901}}));
  EXPECT_EQ(shapes[1].nodes, (std::vector<Node>{{1, 1, 5200}, {2, 5201, 19901}}));
  EXPECT_EQ(shapes[2].nodes, (std::vector<Node>{{2, 1, 301}}));
  EXPECT_EQ(imported.layout.sections.size(), 2u);
}

// The whole import run with the document's even-and-odd-headers setting
// given as the settings part would give it.
class EvenOddImport : public CFImport {
 public:
  EvenOddImport(const std::vector<std::uint8_t>& package, bool evenAndOdd)
      : CFImport(nullptr, INVALID_HANDLE_VALUE, nullptr, &cell_, &settings_, nullptr),
        package_(package) {
    m_memory = package_.data();
    settings_.wVersion = 1800;
    settings_.dwInputSize = static_cast<DWORD>(package_.size());
    if (evenAndOdd) m_flags |= kFlagEvenAndOddHeaders;
  }
  Imported Convert() {
    Imported result;
    try {
      Run();
      result.code = 0;
    } catch (...) {
      result.code = flt::CurrentExceptionCode();
      return result;
    }
    auto* handle = reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(cell_));
    const auto* p = static_cast<const BYTE*>(plat::GlobalLock(handle));
    result.block.assign(p, p + plat::GlobalSize(handle));
    plat::GlobalUnlock(handle);
    plat::GlobalFree(handle);
    const std::int32_t code = result.layout.Read(result.block.data(), result.block.size(), true);
    if (code != 0) result.code = 100 + code;
    return result;
  }

 private:
  std::uint64_t cell_ = 1800;
  HB_FILTER_SETTINGS settings_;
  std::vector<std::uint8_t> package_;
};

std::u16string SlotText(const CHostSectionSlot& slot) {
  if (slot.pStory == nullptr) return u"<none>";
  CHostBlockReader r;
  if (r.TryParse(slot.pStory, slot.pStory + slot.storySize, 0) != 0) return u"<bad>";
  return std::u16string(r.Text().substr(0, r.View().nChars));
}

// Even-page references count only under the even-and-odd setting; without it
// the section shows its default stories alone.
TEST(ReviewSections, EvenPageReferencesFollowTheSetting) {
  PartMap parts = DocumentParts(
      P(R(T("x"))) +
      "<w:sectPr><w:headerReference w:type=\"even\" r:id=\"rIdE\"/>"
      "<w:headerReference w:type=\"default\" r:id=\"rIdD\"/>"
      "<w:footerReference w:type=\"even\" r:id=\"rIdF\"/></w:sectPr>");
  AddStoryPart(parts, "rIdE", true, P(R(T("even head"))));
  AddStoryPart(parts, "rIdD", true, P(R(T("head"))));
  AddStoryPart(parts, "rIdF", false, P(R(T("even foot"))));
  const std::vector<std::uint8_t> package = BuildPackage(parts);
  for (const bool evenAndOdd : {false, true}) {
    const Imported imported = EvenOddImport(package, evenAndOdd).Convert();
    ASSERT_EQ(imported.code, 0) << evenAndOdd;
    ASSERT_EQ(imported.layout.sections.size(), 1u) << evenAndOdd;
    const CHostSectionEntry& s = imported.layout.sections[0];
    EXPECT_EQ(Utf8(SlotText(s.slots[hb::kSlotHeader])), "head") << evenAndOdd;
    EXPECT_EQ(Utf8(SlotText(s.slots[hb::kSlotEvenHeader])), evenAndOdd ? "even head" : "<none>");
    EXPECT_EQ(Utf8(SlotText(s.slots[hb::kSlotEvenFooter])), evenAndOdd ? "even foot" : "<none>");
    // Under the setting an even footer without a default one is matched by
    // the empty story in the default slot.
    EXPECT_EQ(Utf8(SlotText(s.slots[hb::kSlotFooter])), evenAndOdd ? "" : "<none>");
    EXPECT_EQ((+s.head.wParts & (hb::kSpEvenHeader | hb::kSpEvenFooter)) != 0, evenAndOdd);
  }
}

}  // namespace
}  // namespace importcontent
