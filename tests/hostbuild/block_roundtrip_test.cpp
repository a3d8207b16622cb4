// Stories written as host text blocks and read back with the block reader
// keep their text, runs, formats and paragraphs, across every cut rule.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "hostdoc/docdata.h"
#include "runtime/error.h"
#include "story_fixture.h"

namespace hostbuild {
namespace {

// The two character formats differ, as do the two paragraph formats, so a format attached to the
// wrong run or paragraph shows up when snapshots are compared.
const SD_CHAR_FORMAT kPlain = CharFormat(-240);
const SD_CHAR_FORMAT kBold = CharFormat(-240, 700);
const SD_PARA_FORMAT kBody = ParaFormat(0);
const SD_PARA_FORMAT kIndented = ParaFormat(720);

// Fills the string with 26 consecutive characters over and over, so index 998 holds 'k' by default
// (998 % 26 = 10). Text shifted by one unit no longer matches. No line break occurs unless a test
// puts one in by index.
std::u16string Letters(std::size_t n, char16_t first = u'a') {
  std::u16string s(n, u' ');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char16_t>(first + i % 26);
  return s;
}

// One row of the parameterised test below. `build` fills an open story, which the test itself
// closes, and `expect` then edits the snapshot taken from the closed story.
struct StoryCase {
  const char* name;
  std::function<void(Story&)> build;
  // Turns the story's snapshot into what the blocks must hold (cuts that
  // change the text do so here).
  std::function<void(Snapshot&)> expect;
  std::size_t blocks;       // expected block count
  // Compared with lastChar - firstChar, which leaves out the closing unit: "Hello world" is 11
  // characters and its paragraph mark makes 12.
  DWORD firstBlockChars;    // 0: not checked
  bool header = false;      // cut to one block
};

void Unchanged(Snapshot&) {}

// The long-paragraph rule with a line break at index i: the break becomes
// the paragraph's mark.
std::function<void(Snapshot&)> BreakBecomesMark(std::size_t i) {
  // `i` is captured by value because the returned function outlives this call. It must lie inside
  // a paragraph of the snapshot, otherwise the search finds no end and index k is out of range.
  return [i](Snapshot& s) {
    s.text[i] = u'\n';
    // Paragraph ends are one-based, so the character at index i ends at i + 1. The first end not
    // below that belongs to the paragraph being split. For i = 50000 and ends 65001, 65007, k is 0
    // and the ends become 50001, 65001, 65007.
    auto at = std::lower_bound(s.paragraphEnds.begin(), s.paragraphEnds.end(), DWORD(i + 1));
    const std::size_t k = static_cast<std::size_t>(at - s.paragraphEnds.begin());
    // Both halves keep the format of the split paragraph, so its entry is doubled at the same
    // index as the new end. k is computed before the insertion into paragraphEnds, which may
    // invalidate `at`.
    s.paraFormatOfEnd.insert(s.paraFormatOfEnd.begin() + static_cast<std::ptrdiff_t>(k),
                             s.paraFormatOfEnd[k]);
    s.paragraphEnds.insert(at, DWORD(i + 1));
  };
}

const StoryCase kCases[] = {
    {"OneParagraph", [](Story& s) { s.Paragraph(u"Hello world", kPlain, kBody); }, Unchanged, 1,
     12},
    {"MixedRuns",
     [](Story& s) {
       s.Text(u"plain ", kPlain);
       s.Text(u"bold", kBold);
       s.Text(u" plain", kPlain);
       s.EndParagraph(kBody);
       s.Paragraph(u"second", kBold, kIndented);
     },
     Unchanged, 1, 0},
    {"Exactly20000",
     [](Story& s) {
       // 19999 characters and the closing unit.
       for (int i = 0; i < 19; ++i) s.Paragraph(Letters(999), kPlain, kBody);
       // One letter shorter than the others: 19 * 1000 + 999 = 19999, so the closing unit lands
       // exactly on 20000 and one block is still enough.
       s.Paragraph(Letters(998), kBold, kIndented);
     },
     Unchanged, 1, 19999},
    {"Just20001",
     [](Story& s) {
       // 20 * 1000 characters and the closing unit make 20001, one too many for a single block.
       // The cut falls at the paragraph end before that, 19000, and leaves 1000 characters for the
       // second block.
       for (int i = 0; i < 20; ++i) s.Paragraph(Letters(999), kPlain, kBody);
     },
     Unchanged, 2, 19000},
    {"AcrossTheCut",
     [](Story& s) {
       // 60 paragraphs of 700 characters make 42000. The 28th ends at 19600 and the 29th would end
       // at 20300, so the first cut is at 19600. The remaining 22400 again exceed 20000, hence
       // three blocks. The character format alternates with period 2 and the paragraph format with
       // period 3, so mixing up neighbours is noticed.
       for (int i = 0; i < 60; ++i) s.Paragraph(Letters(699), i % 2 ? kBold : kPlain, i % 3 ? kBody : kIndented);
     },
     Unchanged, 3, 19600},
    {"LongParagraphWithLineBreak",
     [](Story& s) {
       // With two breaks to choose from, the cut takes the later one: index 50000 gives a first
       // block of 50001 characters. The break at 30000 stays a line break, which is why the
       // expectation changes a single index.
       std::u16string t = Letters(65000);
       t[50000] = u'\v';
       t[30000] = u'\v';
       s.Paragraph(t, kPlain, kBody);
       s.Paragraph(u"after", kBold, kIndented);
     },
     BreakBecomesMark(50000), 2, 50001},
    {"LongParagraphAtTheLimit",
     [](Story& s) {
       std::u16string t = Letters(70000);
       // Index 63999 is the 64000th character, the last place where a break is still taken. The
       // break is replaced and nothing is inserted, so the text keeps its length.
       t[63999] = u'\v';
       s.Paragraph(t, kPlain, kBody);
       s.Paragraph(u"after", kBold, kIndented);
     },
     BreakBecomesMark(63999), 2, 64000},
    {"HeaderCutBefore65535",
     [](Story& s) {
       for (int i = 0; i < 70; ++i) s.Paragraph(Letters(999), i % 2 ? kBold : kPlain, kBody);
     },
     [](Snapshot& s) {
       // 65 paragraphs of 1000 characters fit; the 66th would reach 66000.
       s.text.resize(65000);
       // The four vectors are shortened together: text and charAt have one entry per character,
       // paragraphEnds and paraFormatOfEnd one per paragraph.
       s.charAt.resize(65000);
       s.paragraphEnds.resize(65);
       s.paraFormatOfEnd.resize(65);
     },
     1, 65000, true},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failure
// messages, where it would otherwise dump the bytes of the struct.
void PrintTo(const StoryCase& c, std::ostream* os) { *os << c.name; }

class BlockRoundTrip : public ::testing::TestWithParam<StoryCase> {};

// Builds and closes the story, takes the expected snapshot, writes the blocks by one of two routes
// and compares what the reader gives back.
TEST_P(BlockRoundTrip, ReadBackGivesTheStory) {
  const StoryCase& c = GetParam();
  Story story;
  c.build(story);
  story.Close();
  // Must come before the write, which empties the story's buffer.
  Snapshot want = Take(*story.doc);
  c.expect(want);
  BlockList blocks;
  if (c.header) {
    // The single-block route does not split, so the story is first shortened to what one block can
    // address. Text beyond the cut is dropped, as the 65000 characters of the header case show.
    story.doc->CutToOneBlock();
    story.doc->WriteTextBlock(blocks, true);
  } else {
    story.doc->WriteTextBlocks(blocks);
  }
  // Stops the test on a wrong count, so that blocks[0] below is not read from an empty list.
  ASSERT_EQ(blocks.size(), c.blocks);
  if (c.firstBlockChars != 0) {
    EXPECT_EQ(blocks[0]->lastChar - blocks[0]->firstChar, c.firstBlockChars);
  }
  for (const auto& b : blocks) {
    // The + 1 adds the closing unit, which takes up a position in the block as well.
    EXPECT_LE(b->lastChar - b->firstChar + 1, kMaxBlockUnits);
  }
  ExpectSame(ReadBack(blocks), want);
  // The buffer is empty after writing, with the characters written kept.
  EXPECT_TRUE(story.doc->Text().empty());
  // The size is taken after `expect` has run, so in the header case the count must be 65000 and
  // not the 70000 characters that were built.
  EXPECT_EQ(story.doc->CharactersWritten(), want.text.size());
}

// The generator turns each case name into part of the test name. GoogleTest needs these to be
// unique and made of letters, digits and underscores, which limits what a new row in kCases may be
// called.
INSTANTIATE_TEST_SUITE_P(Stories, BlockRoundTrip, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The story gets text first, so that cutting at 0 really has something to remove. What remains is
// one NUL in a paragraph ending at 1 and a run of length 0, and this must still make a block the
// reader accepts.
TEST(BlockWriter, EmptyStoryIsOneBlockOfTheClosingUnit) {
  Story story;
  story.Paragraph(u"gone", kPlain, kBody);
  story.Close();
  story.doc->CutAt(0);
  EXPECT_EQ(story.doc->Text(), std::u16string(1, u'\0'));
  ASSERT_EQ(story.doc->Paragraphs().size(), 1u);
  EXPECT_EQ(story.doc->Paragraphs()[0].end, 1u);
  ASSERT_EQ(story.doc->Runs().size(), 1u);
  EXPECT_EQ(story.doc->Runs()[0].length, 0u);
  BlockList blocks;
  story.doc->WriteTextBlock(blocks, true);
  ASSERT_EQ(blocks.size(), 1u);
  CHostBlockReader r;
  DWORD options = 0;
  r.Parse(blocks[0]->Data(), blocks[0]->Data() + blocks[0]->Size(), options);
  EXPECT_EQ(r.View().nChars, 0);
  EXPECT_EQ(r.CheckContent(), 0);
  // The whole flag value is compared, so an additional section in the block fails the test just as
  // a missing one does.
  EXPECT_EQ(r.Flags(), 0x1D);
}

// Twenty pieces of text in alternating formats must lead to two stored character formats that the
// runs refer to by number.
TEST(BlockWriter, InternedFormatsAreStoredOnce) {
  Story story;
  for (int i = 0; i < 10; ++i) {
    story.Text(u"a", kPlain);
    story.Text(u"b", kBold);
    story.EndParagraph(i % 2 ? kBody : kIndented);
  }
  story.Close();
  EXPECT_EQ(story.doc->CharFormats().size(), 2u);
  // Two body formats and the closing paragraph's.
  EXPECT_EQ(story.doc->ParaFormats().size(), 3u);
  BlockList blocks;
  story.doc->WriteTextBlocks(blocks);
  CHostBlockReader r;
  DWORD options = 0;
  r.Parse(blocks[0]->Data(), blocks[0]->Data() + blocks[0]->Size(), options);
  EXPECT_EQ(r.CharFormatCount(), 2);
  EXPECT_EQ(r.ParaFormatCount(), 3);
  // Ten paragraphs with two pieces each: neither the paragraph marks nor the closing unit add runs
  // of their own.
  EXPECT_EQ(r.RunCount(), 20);
  // Format numbers in runs start at 1. The unary plus hands EXPECT_EQ a temporary int, as the
  // macro would otherwise bind a reference to the field inside the record.
  EXPECT_EQ(+r.Run(0).wFormat, 1);
  EXPECT_EQ(+r.Run(1).wFormat, 2);
  EXPECT_EQ(+r.Run(2).wFormat, 1);
}

// The format changes after 15000 characters but the cut falls at 19000. The first block thus
// contains both formats, while the second, paragraphs 20 to 30, uses kBold alone and must not
// carry kPlain along.
TEST(BlockWriter, SplitPartsTakeOnlyTheFormatsTheyUse) {
  Story story;
  for (int i = 0; i < 30; ++i) story.Paragraph(Letters(999), i < 15 ? kPlain : kBold, i < 15 ? kBody : kIndented);
  story.Close();
  BlockList blocks;
  story.doc->WriteTextBlocks(blocks);
  ASSERT_EQ(blocks.size(), 2u);
  CHostBlockReader second;
  DWORD options = 0;
  second.Parse(blocks[1]->Data(), blocks[1]->Data() + blocks[1]->Size(), options);
  EXPECT_EQ(second.CharFormatCount(), 1);
  EXPECT_TRUE(JoinedCharFormat(second, 0) == kBold);
}

// A paragraph of 70001 characters offers no break to cut at, so a mark is inserted and the text
// grows from 70007 to 70008 characters. Only the text is compared in full, because the paragraph
// lists gain an entry too.
TEST(BlockWriter, LongParagraphWithoutLineBreakIsCutHard) {
  Story story;
  story.Paragraph(Letters(70000), kPlain, kBody);
  story.Paragraph(u"after", kBold, kIndented);
  story.Close();
  const Snapshot before = Take(*story.doc);
  BlockList blocks;
  story.doc->WriteTextBlocks(blocks);
  ASSERT_EQ(blocks.size(), 2u);
  Snapshot got = ReadBack(blocks);
  // The first block ends with an added paragraph mark after 64000 characters.
  ASSERT_EQ(got.text.size(), before.text.size() + 1);
  EXPECT_EQ(got.text[64000], u'\n');
  EXPECT_EQ(got.paragraphEnds.front(), 64001u);
  // Takes out the added mark alone; the rest must equal the original. charAt is left as it is, so
  // index 64000 below still refers to that mark and shows that it took the format of the text
  // around it.
  got.text.erase(64000, 1);
  EXPECT_TRUE(got.text == before.text);
  EXPECT_TRUE(got.charAt[64000] == kPlain);
}

TEST(BlockWriter, RemainderBeyondOneBlockIsCutAgain) {
  // One paragraph of 30000 then one of 90000: the walk would write the rest
  // in one block, which its 16-bit positions cannot address.
  Story story;
  story.Paragraph(Letters(29999), kPlain, kBody);
  std::u16string big = Letters(89999);
  // The break at index 60000 allows a piece of 60001 characters, which leaves 29999. Together with
  // the first paragraph that makes three blocks, the minimum asserted below.
  big[60000] = u'\v';
  story.Paragraph(big, kBold, kBody);
  story.Close();
  BlockList blocks;
  story.doc->WriteTextBlocks(blocks);
  ASSERT_GE(blocks.size(), 3u);
  // Each block is parsed by a reader of its own, since every one must be valid by itself with
  // positions that fit.
  for (const auto& b : blocks) {
    CHostBlockReader r;
    DWORD options = 0;
    r.Parse(b->Data(), b->Data() + b->Size(), options);
    EXPECT_EQ(r.CheckContent(), 0);
    EXPECT_LE(b->lastChar - b->firstChar + 1, kMaxBlockUnits);
  }
}

TEST(BlockWriter, ParagraphEndInsideAFieldIsNotACut) {
  Story story;
  for (int i = 0; i < 18; ++i) story.Paragraph(Letters(999), kPlain, kBody);
  // The mark at 19000 lies in a hyperlink field; the next one at 19500 does not.
  story.Text(Letters(999), kPlain, 1, hb::kFieldLinkTarget);
  story.EndParagraph(kBody);
  // The record repeats the id and kind that were passed to Text above, which ties the marked
  // characters to this field.
  HB_FIELD_INFO info;
  info.id = 1;
  info.kind = hb::kFieldLinkTarget;
  story.doc->FindOrAddField(info);
  story.Paragraph(Letters(499), kPlain, kBody);
  for (int i = 0; i < 5; ++i) story.Paragraph(Letters(999), kPlain, kBody);
  story.Close();
  BlockList blocks;
  story.doc->WriteTextBlocks(blocks);
  ASSERT_EQ(blocks.size(), 2u);
  // 19500 is the last paragraph end up to 20000; the next one is at 20500. The second block
  // receives the remaining 5000 characters.
  EXPECT_EQ(blocks[0]->lastChar, 19500u);
}

// The cut leaves 1000 characters of the field in the first block and 2000 in the second. Each
// block must be readable alone, so both need the field record, numbered from 1 within the block.
TEST(BlockWriter, FieldAcrossTheCutHasItsRecordInBothBlocks) {
  Story story;
  for (int i = 0; i < 18; ++i) story.Paragraph(Letters(999), kPlain, kBody);
  // A field of kind 0 over 18001..21000: its marks may be cuts, and the cut
  // at 19000 falls inside it.
  for (int i = 0; i < 3; ++i) {
    story.Text(Letters(999), kBold, 5, 0, 0x80);
    story.EndParagraph(kBody);
  }
  for (int i = 0; i < 3; ++i) story.Paragraph(Letters(999), kPlain, kBody);
  HB_FIELD_INFO info;
  info.id = 5;
  info.kind = 0;
  story.doc->FindOrAddField(info);
  story.Close();
  BlockList blocks;
  story.doc->WriteTextBlocks(blocks);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0]->lastChar, 19000u);
  for (const auto& b : blocks) {
    CHostBlockReader r;
    DWORD options = 0;
    r.Parse(b->Data(), b->Data() + b->Size(), options);
    ASSERT_EQ(r.FieldCount(), 1);
    ASSERT_EQ(r.Fields().size(), 1u);
    EXPECT_EQ(hb::LoadU16(r.Fields()[0].p), 1u);  // renumbered from 5
  }
}

TEST(BlockWriter, TableStartingAt5000ReachingPast20000EndsTheFirstBlockBeforeIt) {
  Story story;
  for (int i = 0; i < 5; ++i) story.Paragraph(Letters(999), kPlain, kBody);  // 1..5000
  // Three rows of one cell, 7000 characters each: 5001..26000.
  CHostTableList& tables = story.doc->Tables();
  tables.cellFormats.push_back(HB_CELL_FORMAT_FULL{});
  for (int row = 0; row < 3; ++row) {
    // Positions are one-based, so the row starts one past the current count, read before its text
    // is added. The first row covers 5001 to 12000, the second ends at 19000 and the third at
    // 26000.
    const DWORD start = story.doc->CharCount() + 1;
    story.Paragraph(Letters(6999), kPlain, kBody);
    HT_CELL cell;
    cell.start = start;
    cell.end = story.doc->CharCount();
    cell.format = 1;
    tables.cells.push_back(cell);
    HT_TABLE_RECORD rec;
    rec.rows = 1;
    rec.cellsPerRow = 1;
    // The cell has to be pushed before this point, because the range is derived from the list
    // size. It is half-open and zero-based: the third row gets firstCell 2 and cellRangeEnd 3.
    rec.firstCell = static_cast<DWORD>(tables.cells.size() - 1);
    rec.cellRangeEnd = static_cast<DWORD>(tables.cells.size());
    tables.tables.push_back(rec);
  }
  for (int i = 0; i < 3; ++i) story.Paragraph(Letters(999), kPlain, kBody);
  story.Close();
  BlockList blocks;
  story.doc->WriteTextBlocks(blocks);
  ASSERT_GE(blocks.size(), 2u);
  // Rows are cuts: the block takes the text before the table and the rows
  // that end by 20000.
  EXPECT_EQ(blocks[0]->lastChar, 19000u);
  CHostBlockReader r;
  DWORD options = 0;
  r.Parse(blocks[1]->Data(), blocks[1]->Data() + blocks[1]->Size(), options);
  EXPECT_EQ(r.CheckContent(), 0);
  EXPECT_TRUE(r.Flags() & hb::kSecTables3);
  // The first block took 5000 characters of text and two rows of 7000. The third row would end at
  // 26000, so it moves to the second block as that block's only table.
  EXPECT_EQ(r.View().nTables3, 1);
}

TEST(BlockWriter, RowGroupBeyondTheBlockLimitIsRefused) {
  Story story;
  story.Paragraph(Letters(9999), kPlain, kBody);
  CHostTableList& tables = story.doc->Tables();
  tables.cellFormats.push_back(HB_CELL_FORMAT_FULL{});
  for (int row = 0; row < 3; ++row) {
    const DWORD start = story.doc->CharCount() + 1;
    story.Paragraph(Letters(29999), kPlain, kBody);
    HT_CELL cell;
    cell.start = start;
    cell.end = story.doc->CharCount();
    cell.format = 1;
    tables.cells.push_back(cell);
  }
  // One record spans all three rows, unlike the table test above with a record for each row. There
  // is no cut between the rows, so 10001 to 100000 would have to go into a single block.
  HT_TABLE_RECORD group;
  group.rows = 3;
  group.cellsPerRow = 1;
  group.firstCell = 0;
  group.cellRangeEnd = 3;
  group.multiRow = 1;
  tables.tables.push_back(group);
  for (int i = 0; i < 3; ++i) story.Paragraph(Letters(999), kPlain, kBody);
  story.Close();
  BlockList blocks;
  // First cut: before the group at 10000, then the group, 90000 characters,
  // cannot be addressed by one block.
  try {
    // try and catch are used instead of EXPECT_THROW because the error code is checked as well as
    // the type.
    story.doc->WriteTextBlocks(blocks);
    FAIL() << "no error";
  } catch (const flt::error::CError& e) {
    EXPECT_EQ(e.code, flt::error::kGeneralFailure);
  }
}

TEST(BlockWriter, SectionRangesAreDistributedOverTheBlocks) {
  Story story;
  story.doc->SetMainStory(true);
  for (int i = 0; i < 30; ++i) story.Paragraph(Letters(999), kPlain, kBody);
  // Section 1 covers 1..25000, section 2 is open.
  story.owner.sectionPositions = {{1, 1, 25000}, {2, 25001, 0}};
  story.Close();
  BlockList blocks;
  story.doc->WriteTextBlocks(blocks);
  ASSERT_EQ(blocks.size(), 2u);
  // Returns section, first and last position for each node of a block. The positions count from 1
  // within the block, not within the story.
  auto nodes = [](const CFTXTB& b) {
    CHostBlockReader r;
    DWORD options = 0;
    r.Parse(b.Data(), b.Data() + b.Size(), options);
    std::vector<std::array<int, 3>> out;
    for (std::size_t i = 0; i < r.NodeCount(); ++i)
      out.push_back({r.Node(i).wSection, r.Node(i).wFirst, r.Node(i).wLast});
    return out;
  };
  // The cut takes the last paragraph end below 20000: the first block holds
  // 1..19000 and its closing unit, and section 1 goes on.
  EXPECT_EQ(nodes(*blocks[0]), (std::vector<std::array<int, 3>>{{1, 1, 19001}}));
  // Second block: the rest of section 1 (6000), then section 2 up to the end.
  EXPECT_EQ(nodes(*blocks[1]), (std::vector<std::array<int, 3>>{{1, 1, 6000}, {2, 6001, 11001}}));
  // Writing uses up the owner's list: of the two entries set above, at most one may be left.
  EXPECT_TRUE(story.owner.sectionPositions.size() <= 1);
}

TEST(BlockWriter, MarksAndNamesTravelWithTheBlock) {
  Story story;
  story.Paragraph(u"one two three", kPlain, kBody);
  const UINT id = story.doc->Names().FindOrAdd(u"intro");
  SD_MARK_PAIR start{1, 1, 2, static_cast<WORD>(id)};
  SD_MARK_PAIR end{2, 8, 1, static_cast<WORD>(id)};
  // The two entries name each other by number, 1 and 2, and PairMarks joins them into the single
  // mark from 1 to 8 that the block is checked for.
  story.doc->PendingMarkPairs() = {start, end};
  story.doc->PairMarks();
  story.Close();
  BlockList blocks;
  story.doc->WriteTextBlock(blocks, true);
  CHostBlockReader r;
  DWORD options = CHostBlockReader::kCollectNames;
  r.Parse(blocks[0]->Data(), blocks[0]->Data() + blocks[0]->Size(), options);
  EXPECT_EQ(r.CheckContent(), 0);
  ASSERT_EQ(r.View().nMarks, 1);
  const HB_MARK m = r.Mark(0);
  EXPECT_EQ(+m.lStart, 1);
  EXPECT_EQ(+m.lEnd, 8);
  EXPECT_EQ(+m.wKind, hb::kMarkBookmark);
  EXPECT_EQ(+m.dwValue, 255u);
  EXPECT_EQ(+m.bValue, 60);
  // Name ids in marks start at 1 while NameAt counts from 0, hence the - 1.
  EXPECT_TRUE(r.NameAt(m.wNameId - 1) == u"intro");
}

}  // namespace
}  // namespace hostbuild

namespace hostbuild {
namespace {

TEST(BlockWriter, InlineObjectLinksGoIntoTheBlockNames) {
  Story story;
  story.owner.documentNames.FindOrAdd(u"http://one/");
  story.owner.documentNames.FindOrAdd(u"http://two/");
  story.Text(u"a", kPlain);
  story.doc->AppendText(u"\x01");
  story.Text(u"", kPlain);
  auto linked = std::make_shared<CFObj>();
  // The letter is character 1, so the two U+0001 placeholders are characters 2 and 3, and each
  // object's position must match its placeholder.
  linked->position = 2;
  linked->nameId = 2;
  story.doc->InlineObjects().push_back(linked);
  story.doc->AppendText(u"\x01");
  story.Text(u"", kPlain);
  auto plain = std::make_shared<CFObj>();
  plain->position = 3;
  story.doc->InlineObjects().push_back(plain);
  story.EndParagraph(kBody);
  story.Close();
  BlockList blocks;
  story.doc->WriteTextBlock(blocks, true);
  CHostBlockReader r;
  DWORD options = CHostBlockReader::kCollectNames;
  r.Parse(blocks[0]->Data(), blocks[0]->Data() + blocks[0]->Size(), options);
  EXPECT_EQ(r.CheckContent(), 0);
  EXPECT_EQ(r.ObjectCount(), 2);
  ASSERT_TRUE(r.Flags() & hb::kSecObjectExt);
  // The block has its own name list with only the names it uses, so document name 2 becomes block
  // name 1. The object without a link has 0 there.
  EXPECT_EQ(+r.ObjectExt(0).wNameId, 1);
  EXPECT_EQ(+r.ObjectExt(1).wNameId, 0);
  EXPECT_TRUE(r.NameAt(0) == u"http://two/");
  // The test kept its own shared pointer, so the flag can be checked on the object itself after
  // the write.
  EXPECT_EQ(linked->flags & 0x80, 0x80);
}

TEST(BlockWriter, HardCutMovesTheStoryMarksAndSections) {
  Story story;
  story.doc->SetMainStory(true);
  flt::CDocData record;
  // Connects the story with a record whose marks are already stored, so that a paragraph mark
  // added during writing can move them too.
  story.doc->SetMarkRecord(&record);
  story.Paragraph(Letters(70000), kPlain, kBody);
  story.Paragraph(u"after", kBold, kIndented);
  story.owner.sectionPositions = {{1, 1, 70001}, {2, 70002, 0}};
  // A bookmark over "after", already in the document record.
  SD_MARK mark{};
  // The start is stored little-endian at byte 0 and the end at byte 4. "after" occupies 70002 to
  // 70006, counted before any mark is added.
  PutLE32(mark.data(), 70002);
  PutLE32(mark.data() + 4, 70006);
  record.SetMarks({mark});
  story.Close();
  BlockList blocks;
  story.doc->WriteTextBlocks(blocks);
  ASSERT_EQ(blocks.size(), 2u);
  // The added paragraph mark at host position 64001 moves the bookmark.
  EXPECT_EQ(GetLE32(record.Marks()[0].data()), 70003u);
  EXPECT_EQ(GetLE32(record.Marks()[0].data() + 4), 70007u);
  CHostBlockReader r;
  DWORD options = 0;
  r.Parse(blocks[1]->Data(), blocks[1]->Data() + blocks[1]->Size(), options);
  ASSERT_EQ(r.NodeCount(), 2);
  // Section 1 ends at the old 70001, now host 70002, the 6001st character
  // of the second block (which starts after host 64001).
  EXPECT_EQ(+r.Node(0).wLast, 6001);
  EXPECT_EQ(+r.Node(1).wFirst, 6002);
}

}  // namespace
}  // namespace hostbuild

namespace hostbuild {
namespace {

// The text itself is only a letter and its mark, so it is the number of runs, not the length, that
// must cause the refusal.
TEST(BlockWriter, CountsBeyondTheHeaderFieldsAreRefused) {
  Story story;
  // 66000 runs in one paragraph: more than the run count of a block holds.
  for (int i = 0; i < 33000; ++i) {
    story.Text(u"", kPlain);
    story.Text(u"", kBold);
  }
  story.Paragraph(u"x", kPlain, kBody);
  story.Close();
  // Confirms that the empty pieces of text really became runs; without them the write below would
  // have nothing to refuse.
  ASSERT_GT(story.doc->Runs().size(), 0xFFFFu);
  BlockList blocks;
  try {
    story.doc->WriteTextBlock(blocks, true);
    FAIL() << "no error";
  } catch (const flt::error::CError& e) {
    EXPECT_EQ(e.code, flt::error::kGeneralFailure);
  }
  // A refused write must not leave a partly filled block in the caller's list.
  EXPECT_TRUE(blocks.empty());
}

}  // namespace
}  // namespace hostbuild
