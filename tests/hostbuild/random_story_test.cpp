// Random stories (fixed seeds) written as blocks: every block is valid, the
// blocks hold the story unchanged, every field a run names has its record in
// the run's block, and the section nodes cover every block.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "story_fixture.h"

namespace hostbuild {
namespace {

// Generates stories from a seeded random generator, writes them as text blocks and checks the
// result. Build fills the story and records how many sections it made; CheckBlocks parses the
// blocks and follows runs, fields and section nodes through them in order. One test uses shorter
// paragraphs with tables and compares the text read back with a snapshot, the other uses very long
// paragraphs and checks the length of the blocks. The order of the random draws decides each
// story, so a draw added to Build changes what the later ones produce for the same seed.
struct RandomStory {
  Story story;
  std::size_t sections = 0;
};

void Build(RandomStory& r, std::mt19937& rng, bool longParagraphs) {
  const SD_CHAR_FORMAT formats[3] = {CharFormat(-200), CharFormat(-240, 700), CharFormat(-300)};
  const SD_PARA_FORMAT paraFormats[2] = {ParaFormat(0), ParaFormat(360)};
  Story& s = r.story;
  s.doc->SetMainStory(true);
  const int paragraphs = std::uniform_int_distribution<int>(1, 120)(rng);
  WORD fieldId = 0;
  // Counts the paragraphs the current field still covers. A new field starts only at 0, so fields
  // follow one another and do not overlap.
  int fieldLeft = 0;
  BYTE fieldKind = 0;
  std::vector<FI_SECTION_POSITION> sections;
  DWORD sectionStart = 1;
  CHostTableList& tables = s.doc->Tables();
  tables.cellFormats.push_back(HB_CELL_FORMAT_FULL{});
  for (int p = 0; p < paragraphs; ++p) {
    // About one paragraph in 31 gets a length around the 65535 that a 16-bit position can hold,
    // which forces a split inside the paragraph.
    const bool longOne = longParagraphs && std::uniform_int_distribution<int>(0, 30)(rng) == 0;
    const int length = longOne ? std::uniform_int_distribution<int>(60000, 70000)(rng)
                               : std::uniform_int_distribution<int>(1, 2500)(rng);
    if (fieldLeft == 0 && std::uniform_int_distribution<int>(0, 5)(rng) == 0) {
      fieldId = static_cast<WORD>(fieldId + 1);
      fieldLeft = std::uniform_int_distribution<int>(1, 4)(rng);
      fieldKind = std::uniform_int_distribution<int>(0, 1)(rng) ? hb::kFieldLinkTarget : 0;
      HB_FIELD_INFO info;
      info.id = fieldId;
      info.kind = fieldKind;
      s.doc->FindOrAddField(info);
    }
    const bool inField = fieldLeft > 0;
    // Tables are kept out of fields and out of the long-paragraph stories. The table goes before
    // this pass's ordinary paragraph and does not replace it.
    if (!longParagraphs && !inField && std::uniform_int_distribution<int>(0, 7)(rng) == 0) {
      // A table: rows of one or two cells, one paragraph per cell, either a
      // record per row or one group of rows that stay together.
      const DWORD rows = std::uniform_int_distribution<DWORD>(1, 3)(rng);
      const DWORD perRow = std::uniform_int_distribution<DWORD>(1, 2)(rng);
      const bool group = rows > 1 && std::uniform_int_distribution<int>(0, 1)(rng);
      // Index of the table's first cell in the shared list. With first 4, three rows and two cells
      // per row, a group is one record over cells 4 to 10, the end not included; separate rows
      // give 4 to 6, 6 to 8 and 8 to 10.
      const DWORD first = static_cast<DWORD>(tables.cells.size());
      for (DWORD c = 0; c < rows * perRow; ++c) {
        const DWORD start = s.doc->CharCount() + 1;
        s.Paragraph(std::u16string(std::uniform_int_distribution<std::size_t>(1, 2500)(rng), u'c'),
                    formats[c % 3], paraFormats[0]);
        tables.cells.push_back({start, s.doc->CharCount(), 0, 0, 1, 0, 0});
      }
      if (group) {
        tables.tables.push_back({rows, perRow, first, first + rows * perRow, 1});
      } else {
        for (DWORD row = 0; row < rows; ++row)
          tables.tables.push_back({1, perRow, first + row * perRow, first + (row + 1) * perRow, 0});
      }
    }
    std::u16string text(static_cast<std::size_t>(length), u'x');
    if (longOne)
      for (int k = 0; k < 3; ++k)
        if (std::uniform_int_distribution<int>(0, 1)(rng))
          text[std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(rng)] = u'\v';
    // One to three runs per paragraph.
    const int pieces = std::min(length, std::uniform_int_distribution<int>(1, 3)(rng));
    std::size_t at = 0;
    for (int k = 0; k < pieces; ++k) {
      // The last piece takes the remainder of the division: 10 characters in three pieces give 3,
      // 3 and 4.
      const std::size_t n = k + 1 == pieces ? text.size() - at : text.size() / pieces;
      s.Text(std::u16string_view(text).substr(at, n), formats[std::uniform_int_distribution<int>(0, 2)(rng)],
             inField ? fieldId : 0, inField ? fieldKind : 0, inField && fieldKind == 0 ? 0x80 : 0);
      at += n;
    }
    s.EndParagraph(paraFormats[p % 2]);
    if (inField) --fieldLeft;
    if (std::uniform_int_distribution<int>(0, 25)(rng) == 0) {
      sections.push_back({static_cast<WORD>(sections.size() + 1), sectionStart, s.doc->CharCount()});
      sectionStart = s.doc->CharCount() + 1;
    }
  }
  // The last section stays open with end 0. If a section was closed right after the final
  // paragraph, this one holds nothing but the closing unit.
  sections.push_back({static_cast<WORD>(sections.size() + 1), sectionStart, 0});
  r.sections = sections.size();
  s.owner.sectionPositions = sections;
  // The format was added before it was known whether a table would come; without one the list is
  // emptied again.
  if (tables.tables.empty()) tables.cellFormats.clear();
  s.Close();
}

// A failed ASSERT leaves this function only, and the calling test goes on. lastSection is carried
// from block to block, so the section order is checked across their borders as well.
void CheckBlocks(const BlockList& blocks, std::size_t sectionCount) {
  WORD lastSection = 0;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    CHostBlockReader r;
    DWORD options = 0;
    r.Parse(blocks[b]->Data(), blocks[b]->Data() + blocks[b]->Size(), options);
    ASSERT_EQ(r.CheckContent(static_cast<UINT>(sectionCount)), 0) << "block " << b;
    // Fields named by runs have their record here.
    std::set<WORD> ids;
    for (const HB_RECORD_REF& f : r.Fields()) ids.insert(hb::LoadU16(f.p));
    for (std::size_t i = 0; i < r.RunCount(); ++i) {
      const WORD id = r.Run(i).wFieldId;
      if (id != 0) {
        EXPECT_TRUE(ids.count(id)) << "block " << b << " field " << id;
      }
    }
    // Nodes cover the block from 1 to its closing unit, sections in order.
    ASSERT_GT(r.NodeCount(), 0) << "block " << b;
    // Wider than the 16-bit positions, so adding 1 to a last position of 65535 does not wrap to 0.
    DWORD expect = 1;
    for (std::size_t i = 0; i < r.NodeCount(); ++i) {
      const HB_BLOCK_NODE n = r.Node(i);
      EXPECT_EQ(n.wFirst, expect) << "block " << b << " node " << i;
      // Equal numbers are allowed because a section may go on in the next block.
      EXPECT_GE(n.wSection, lastSection);
      lastSection = n.wSection;
      expect = DWORD{n.wLast} + 1;
    }
    // The closing unit stands at nChars + 1 and the last node includes it, so the next expected
    // position is nChars + 2.
    EXPECT_EQ(expect, DWORD{r.View().nChars} + 2) << "block " << b;
  }
  EXPECT_EQ(lastSection, sectionCount);
}

class RandomStories : public ::testing::TestWithParam<unsigned> {};

TEST_P(RandomStories, BlocksHoldTheStory) {
  std::mt19937 rng(GetParam());
  RandomStory r;
  Build(r, rng, false);
  const Snapshot want = Take(*r.story.doc);
  BlockList blocks;
  r.story.doc->WriteTextBlocks(blocks);
  CheckBlocks(blocks, r.sections);
  ExpectSame(ReadBack(blocks), want);
}

TEST_P(RandomStories, LongParagraphsStayAddressable) {
  // Gives this test other random sequences than the first one for the same parameter.
  std::mt19937 rng(GetParam() * 7919u + 1);
  RandomStory r;
  Build(r, rng, true);
  BlockList blocks;
  r.story.doc->WriteTextBlocks(blocks);
  CheckBlocks(blocks, r.sections);
  // Both ends belong to the block, hence the + 1.
  for (const auto& b : blocks) EXPECT_LE(b->lastChar - b->firstChar + 1, kMaxBlockUnits);
}

// The end of the range is not included: seeds 1 to 40 run through both tests.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomStories, ::testing::Range(1u, 41u));

}  // namespace
}  // namespace hostbuild
