// Building, editing and cutting a story buffer.
#include <gtest/gtest.h>

#include <functional>

#include "runtime/error.h"
#include "story_fixture.h"

namespace hostbuild {
namespace {

// kA and kB differ only in weight (400 against 700) and kC only in height, so the three count as
// different formats and give runs that do not merge.
const SD_CHAR_FORMAT kA = CharFormat(-200);
const SD_CHAR_FORMAT kB = CharFormat(-200, 700);
const SD_CHAR_FORMAT kC = CharFormat(-300);
const SD_PARA_FORMAT kP = ParaFormat(0);

// AddMark takes the packed record, so the mark is filled in as HB_MARK and stored as bytes. Ranges
// reads the positions back out of that form.
SD_MARK Mark(LONG start, LONG end) {
  HB_MARK m;
  m.lStart = start;
  m.lEnd = end;
  m.wKind = hb::kMarkBookmark;
  SD_MARK bytes;
  hb::StoreRecord(bytes.data(), m);
  return bytes;
}

// Start and end are the first two little-endian 32-bit values of the packed record. Pulling them
// out as pairs lets a test compare the whole list, order included, in one step.
std::vector<std::pair<LONG, LONG>> Ranges(const std::vector<SD_MARK>& marks) {
  std::vector<std::pair<LONG, LONG>> out;
  for (const SD_MARK& m : marks)
    out.push_back({static_cast<LONG>(GetLE32(m.data())), static_cast<LONG>(GetLE32(m.data() + 4))});
  return out;
}

TEST(StoryBuffer, RunsExtendOrAppend) {
  Story s;
  s.Text(u"abc", kA);
  s.Text(u"de", kA);  // same attributes: the run grows
  ASSERT_EQ(s.doc->Runs().size(), 1u);
  EXPECT_EQ(s.doc->Runs()[0].length, 5u);
  s.Text(u"", kB);  // no text since the last run: a run of length 0
  ASSERT_EQ(s.doc->Runs().size(), 2u);
  // Positions count from 1: the five characters take 1 to 5, so the empty run stands at 6, where
  // the next character would go.
  EXPECT_EQ(s.doc->Runs()[1].start, 6u);
  EXPECT_EQ(s.doc->Runs()[1].length, 0u);
}

TEST(StoryBuffer, CloseStory) {
  Story empty;
  // On an empty story the result is false, yet the closing zero unit is still appended, as the
  // next check shows.
  EXPECT_FALSE(empty.doc->CloseStory());
  EXPECT_EQ(empty.doc->Text(), std::u16string(1, u'\0'));

  Story s;
  s.Paragraph(u"ab", kA, kP);
  EXPECT_TRUE(s.doc->CloseStory());
  ASSERT_EQ(s.doc->Paragraphs().size(), 2u);
  // "ab" and its paragraph mark take 1 to 3, so the closing paragraph starts and ends at 4 and
  // covers just the closing zero unit.
  EXPECT_EQ(s.doc->Paragraphs()[1].start, 4u);
  EXPECT_EQ(s.doc->Paragraphs()[1].end, 4u);
  // Format indexes count from 1, hence the step down by one before indexing the array.
  const SD_PARA_FORMAT& closing = s.doc->ParaFormats()[s.doc->Paragraphs()[1].format - 1];
  EXPECT_EQ(GetLE16(closing.data() + 14), 544u);
  EXPECT_EQ(GetLE16(closing.data() + kParaFormatHeadBytes), 1u);
  EXPECT_EQ(GetLE32(closing.data() + kParaFormatHeadBytes + 24), hb::kColorAuto);
  EXPECT_EQ(GetLE32(closing.data() + kParaFormatHeadBytes + 28), hb::kColorNoBack);
}

TEST(StoryBuffer, MarksKeepTheirOrderAndRefuseCrossings) {
  struct Step {
    LONG s, e;
    bool accepted;
  };
  const Step steps[] = {
      {1, 10, true},  {1, 20, true},   // equal start: longest first
      {1, 10, false},                  // duplicate
      {5, 8, true},                    // inside both
      {6, 25, false},                  // starts inside (1, 20), ends after it
      {3, 4, false},                   // starts before an existing start (5)
      {12, 15, true},
  };
  Story story;
  // The order of the steps matters, because each mark is judged against those accepted before it:
  // (3, 4) is refused only because (5, 8) is already in the list.
  for (const Step& st : steps) EXPECT_EQ(story.doc->AddMark(Mark(st.s, st.e)), st.accepted) << st.s << "," << st.e;
  // (1, 20) came after (1, 10) but is placed ahead of it, so an enclosing mark precedes the one it
  // encloses.
  EXPECT_EQ(Ranges(story.doc->Marks()),
            (std::vector<std::pair<LONG, LONG>>{{1, 20}, {1, 10}, {5, 8}, {12, 15}}));
  // The highest end belongs to the first mark in the list, not to the last one, which ends at 15.
  EXPECT_EQ(story.doc->HighestMarkEnd(), 20u);
}

TEST(StoryBuffer, FieldRecordsAreKeptOncePerId) {
  Story s;
  const BYTE data[] = {'a', 0, 'b', 0, 0, 0};
  HB_FIELD_INFO info;
  info.id = 3;
  info.kind = hb::kFieldBookmark;
  info.dataSize = sizeof data;
  info.data = data;
  s.doc->FindOrAddField(info);
  // With the size lowered to 2, the byte count checked below tells whether the first record kept
  // its six data bytes or was overwritten.
  info.dataSize = 2;  // other data, same id: nothing added
  s.doc->FindOrAddField(info);
  EXPECT_EQ(s.doc->OtherFields().count, 1u);
  EXPECT_EQ(s.doc->OtherFields().bytes.size(), kFieldHeadBytes + sizeof data);
  // Records of kind 0 go to a list of their own, so id 3 can now stand in both lists. One
  // RemoveField call has to clear it from both, and a second call finds nothing and returns false.
  info.kind = 0;
  s.doc->FindOrAddField(info);
  EXPECT_EQ(s.doc->KindZeroFields().count, 1u);
  EXPECT_TRUE(s.doc->RemoveField(3));
  EXPECT_EQ(s.doc->OtherFields().count, 0u);
  EXPECT_EQ(s.doc->KindZeroFields().count, 0u);
  EXPECT_FALSE(s.doc->RemoveField(3));
}

TEST(StoryBuffer, ClearKeepsCharactersWritten) {
  Story s;
  s.Paragraph(u"x", kA, kP);
  // The accessor returns a reference. A value that the text could not produce by itself shows that
  // Clear leaves the counter alone rather than computing it again.
  s.doc->CharactersWritten() = 77;
  s.doc->Clear();
  EXPECT_EQ(s.doc->CharactersWritten(), 77u);
  EXPECT_TRUE(s.doc->Runs().empty());
  EXPECT_TRUE(s.doc->Text().empty());
}

TEST(StoryEdits, CompactionRenumbersOnlyWhenSomethingWentAway) {
  Story s;
  s.Text(u"a", kA);
  s.Text(u"b", kB);
  s.Text(u"c", kC);
  // Format 2 loses its only run.
  s.doc->Runs()[1].SetFormat(1);
  // kA, kB and kC have indexes 1, 2 and 3. With kB dropped, kC moves to 2, and the third run must
  // be changed from 3 to 2 or it would point past the array.
  s.doc->CompactCharFormats(false);
  ASSERT_EQ(s.doc->CharFormats().size(), 2u);
  EXPECT_EQ(s.doc->Runs()[2].Format(), 2);
  EXPECT_TRUE(s.doc->CharFormats()[1] == kC);
  // A fully used array keeps its indexes.
  s.doc->CompactCharFormats(false);
  EXPECT_EQ(s.doc->Runs()[2].Format(), 2);
  // A format still used is not removed.
  s.doc->RemoveUnusedCharFormat(1);
  EXPECT_EQ(s.doc->CharFormats().size(), 2u);
}

TEST(StoryEdits, EmptyRunClean) {
  Story s;
  s.Text(u"ab", kA);
  s.Text(u"", kB, 4, hb::kFieldBookmark);
  s.Text(u"", kC);
  // The kC run is empty and has no field, so it goes together with its format. The kB run is just
  // as empty but carries field 4, which keeps it and its format in place.
  s.doc->TrimTrailingEmptyRuns();  // stops at the field run
  ASSERT_EQ(s.doc->Runs().size(), 2u);
  EXPECT_EQ(s.doc->CharFormats().size(), 2u);

  Story only;
  only.Text(u"", kA);
  // The only run of a story stays even when it is empty.
  only.doc->RemoveEmptyRuns();
  EXPECT_EQ(only.doc->Runs().size(), 1u);
}

TEST(StoryEdits, ClearingABookmarkFieldOnItsEmptyLastRunRemovesIt) {
  Story s;
  s.Text(u"ab", kA);
  s.Text(u"", kB, 4, hb::kFieldBookmark);
  HB_FIELD_INFO info;
  info.id = 4;
  info.kind = hb::kFieldBookmark;
  s.doc->FindOrAddField(info);
  // Taking field 4 off the last run leaves it empty with nothing to keep it, so the one call
  // removes the run, the format kB that only it used, and the field record.
  s.doc->ClearFieldId(4, false);
  EXPECT_EQ(s.doc->Runs().size(), 1u);
  EXPECT_EQ(s.doc->CharFormats().size(), 1u);
  EXPECT_EQ(s.doc->OtherFields().count, 0u);
}

TEST(StoryEdits, RemoveNamedFieldFoldsAsciiCaseOnly) {
  Story s;
  // Stores the name as little-endian UTF-16 with a closing zero unit. The vector dies when the
  // lambda returns, so the later lookups by name rely on the story holding its own copy of the
  // bytes.
  auto add = [&](WORD id, std::u16string_view name) {
    std::vector<BYTE> data;
    for (char16_t ch : name) {
      data.push_back(static_cast<BYTE>(ch));
      data.push_back(static_cast<BYTE>(ch >> 8));
    }
    data.push_back(0);
    data.push_back(0);
    HB_FIELD_INFO info;
    info.id = id;
    info.kind = hb::kFieldBookmark;
    info.dataSize = static_cast<DWORD>(data.size());
    info.data = data.data();
    s.doc->FindOrAddField(info);
  };
  add(1, u"Chapter1");
  add(2, u"Intro");
  s.Text(u"x", kA, 2, hb::kFieldBookmark);
  EXPECT_EQ(s.doc->RemoveNamedField(u"chapter"), 0);  // only a prefix
  // The result is the id of the field removed, or 0 when no name matches. The run that carried id
  // 2 loses it as well, so it does not refer to a missing record.
  EXPECT_EQ(s.doc->RemoveNamedField(u"iNTRO"), 2);
  EXPECT_EQ(s.doc->Runs()[0].FieldId(), 0);
  EXPECT_EQ(s.doc->RemoveNamedField(u""), 0);
}

TEST(StoryEdits, SplitRunsAtRangeWhitensTheMiddle) {
  Story s;
  s.Text(u"abcdefghij", kA);
  // Both ends of the range are included, so the run 1..10 becomes 1..3, 4..6 and 7..10. Only the
  // middle piece turns white; the last keeps the automatic colour.
  s.doc->SplitRunsAtRange(4, 6);
  ASSERT_EQ(s.doc->Runs().size(), 3u);
  EXPECT_EQ(s.doc->Runs()[1].start, 4u);
  EXPECT_EQ(s.doc->Runs()[1].length, 3u);
  EXPECT_EQ(s.doc->Runs()[1].Color(), 0xFFFFFFu);
  EXPECT_EQ(s.doc->Runs()[2].start, 7u);
  EXPECT_EQ(s.doc->Runs()[2].Color(), hb::kColorAuto);

  Story coloured;
  coloured.Text(u"abc", kA);
  coloured.doc->Runs()[0].SetColor(0x123456);
  // A run that already has a colour of its own is left whole, although position 2 lies inside it.
  coloured.doc->SplitRunsAtRange(2, 2);
  EXPECT_EQ(coloured.doc->Runs().size(), 1u);
}

TEST(StoryEdits, RemoveParagraphRange) {
  Story s;
  s.Paragraph(u"one", kA, kP);    // 1..4
  s.Paragraph(u"two", kB, ParaFormat(100));  // 5..8
  s.Paragraph(u"three", kA, kP);  // 9..14
  // Position 6 is inside "two", which starts at 5. A range that does not begin at a paragraph
  // start is refused before anything changes, as the paragraph count shows.
  EXPECT_THROW(s.doc->RemoveParagraphRange(6, 8), flt::error::CError);
  EXPECT_EQ(s.doc->Paragraphs().size(), 3u);
  s.doc->RemoveParagraphRange(5, 8);
  EXPECT_EQ(s.doc->Text(), u"one\nthree\n");
  ASSERT_EQ(s.doc->Paragraphs().size(), 2u);
  // "three" stood at 9..14 and moves down by the four positions removed, to 5..10.
  EXPECT_EQ(s.doc->Paragraphs()[1].start, 5u);
  EXPECT_EQ(s.doc->Paragraphs()[1].end, 10u);
  // The runs on both sides of the range merge back into one.
  ASSERT_EQ(s.doc->Runs().size(), 1u);
  EXPECT_EQ(s.doc->Runs()[0].length, 10u);
  // The formats only the removed range used are dropped when the story is
  // written.
  EXPECT_EQ(s.doc->ParaFormats().size(), 2u);
  // Closing adds a paragraph format of its own, so the story now holds more paragraph formats than
  // the block needs. The counts read back show that writing leaves out the unused one.
  s.Close();
  BlockList blocks;
  s.doc->WriteTextBlock(blocks, true);
  ASSERT_EQ(blocks.size(), 1u);
  CHostBlockReader r;
  ASSERT_EQ(r.TryParse(blocks[0]->Data(), blocks[0]->Data() + blocks[0]->Size(), 0), 0);
  EXPECT_EQ(r.CharFormatCount(), 1);
  // The format of "one" and "three" and the closing paragraph's.
  ASSERT_EQ(r.ParaFormatCount(), 2);
  // An indent of 0 in both proves that the dropped format is the one with indent 100.
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(r.ParaFormat(i).sLeft, 0);
}

TEST(StoryEdits, RemovingATablesParagraphsDropsTheTable) {
  Story s;
  s.Paragraph(u"one", kA, kP);  // 1..4
  // CharCount before the paragraph is added, plus one, is the position of its first character;
  // CharCount afterwards is that of its mark. The cell record needs both.
  const DWORD start = s.doc->CharCount() + 1;
  s.Paragraph(u"cell", kA, kP);  // 5..9
  CHostTableList& t = s.doc->Tables();
  t.cellFormats.push_back(HB_CELL_FORMAT_FULL{});
  t.cells.push_back({start, s.doc->CharCount(), 0, 0, 1, 0, 0});
  t.tables.push_back({1, 1, 0, 1, 0});
  s.Paragraph(u"two", kA, kP);  // 10..13
  const DWORD start2 = s.doc->CharCount() + 1;
  s.Paragraph(u"later", kA, kP);  // 14..19
  t.cells.push_back({start2, s.doc->CharCount(), 0, 0, 1, 0, 0});
  t.tables.push_back({1, 1, 1, 2, 0});
  s.doc->RemoveParagraphRange(5, 9);
  ASSERT_EQ(t.tables.size(), 1u);
  ASSERT_EQ(t.cells.size(), 1u);
  // The second table pointed at cell 1. With the first table's cell gone, its own cell is now
  // number 0, so the index has to follow.
  EXPECT_EQ(t.tables[0].firstCell, 0u);
  // The cell stood at 14..19 and moves down by the five positions removed.
  EXPECT_EQ(t.cells[0].start, 9u);
  EXPECT_EQ(t.cells[0].end, 14u);
}

TEST(StoryEdits, RemovedRangeTakesItsBookmarksAlong) {
  Story s;
  s.Paragraph(u"one", kA, kP);    // 1..4
  s.Paragraph(u"two", kA, kP);    // 5..8
  s.Paragraph(u"three", kA, kP);  // 9..14
  const auto add = [&](LONG id, LONG start, LONG end, bool open) {
    CBookmarkRange r;
    r.id = id;
    r.start = start;
    r.end = end;
    r.flags = open ? CBookmarkRange::kOpen : 0;
    // The ranges live in the owner, not in the story. The story was constructed with a pointer to
    // that owner, which is how the removal below reaches them.
    s.owner.bookmarks.Add(r);
  };
  add(1, 1, 3, false);
  add(2, 6, 7, false);
  add(3, 10, 0, true);
  s.doc->RemoveParagraphRange(5, 8);
  CBookmarkRanges& b = s.owner.bookmarks;
  // This range ends before the removed paragraphs, so its positions stay as they were.
  EXPECT_EQ(b[0].end, 3);
  EXPECT_FALSE(b[0].flags & CBookmarkRange::kRemoved);
  // The range inside the paragraphs goes, and its id is free again.
  EXPECT_TRUE(b[1].flags & CBookmarkRange::kRemoved);
  EXPECT_EQ(b.Find(2), nullptr);
  EXPECT_EQ(b[2].start, 6);  // moved down, still open
  EXPECT_EQ(b[2].end, 0);
  EXPECT_EQ(b.Find(3), &b[2]);
}

TEST(StoryCut, CutInsideTheFirstParagraphEmptiesTheStory) {
  Story s;
  s.Text(u"abc", kA, 1, hb::kFieldCode);
  // The paragraph mark takes the attributes of the last run, so it belongs to field 1 too.
  s.EndParagraph(kP);
  s.Paragraph(u"def", kB, kP);
  HB_FIELD_INFO info;
  info.id = 1;
  info.kind = hb::kFieldCode;
  s.doc->FindOrAddField(info);
  s.doc->AddMark(Mark(1, 3));
  s.doc->Names().FindOrAdd(u"name");
  s.Close();
  // Position 2 lies in the first paragraph, 1..4. A cut keeps whole paragraphs only, and none ends
  // before it, so what remains is a closing paragraph with one empty run and no field, marks or
  // names.
  s.doc->CutAt(2);
  EXPECT_EQ(s.doc->Text(), std::u16string(1, u'\0'));
  ASSERT_EQ(s.doc->Paragraphs().size(), 1u);
  EXPECT_EQ(s.doc->Paragraphs()[0].end, 1u);
  ASSERT_EQ(s.doc->Runs().size(), 1u);
  EXPECT_EQ(s.doc->Runs()[0].length, 0u);
  EXPECT_EQ(s.doc->Runs()[0].FieldId(), 0);
  EXPECT_TRUE(s.doc->Marks().empty());
  EXPECT_TRUE(s.doc->Names().Empty());
  EXPECT_EQ(s.doc->OtherFields().count, 0u);
}

TEST(StoryCut, CutBeyondTheTextChangesOnlyFieldIds) {
  Story s;
  s.Text(u"ab", kA, 9, hb::kFieldCode);
  s.EndParagraph(kP);
  HB_FIELD_INFO info;
  info.id = 9;
  info.kind = hb::kFieldCode;
  s.doc->FindOrAddField(info);
  s.Close();
  const std::u16string before = s.doc->Text();
  s.doc->CutAt(100);
  EXPECT_EQ(s.doc->Text(), before);
  // The cut still renumbers the fields: id 9 becomes 1 in the run and, as the next check shows, in
  // the first two bytes of the record. The two must change together to keep matching.
  EXPECT_EQ(s.doc->Runs()[0].FieldId(), 1);
  EXPECT_EQ(GetLE16(s.doc->OtherFields().bytes.data()), 1u);
}

TEST(StoryCut, CutDropsTheTableRecordReachingPastIt) {
  Story s;
  s.Paragraph(u"before", kA, kP);  // 1..7
  CHostTableList& t = s.doc->Tables();
  t.cellFormats.push_back(HB_CELL_FORMAT_FULL{});
  // Each row is a table record of its own with one cell: the first covers 8..12, the second
  // 13..17.
  for (int row = 0; row < 2; ++row) {
    const DWORD start = s.doc->CharCount() + 1;
    s.Paragraph(u"cell", kA, kP);
    t.cells.push_back({start, s.doc->CharCount(), 0, 0, 1, 0, 0});
    t.tables.push_back({1, 1, static_cast<DWORD>(row), static_cast<DWORD>(row + 1), 0});
  }
  s.Paragraph(u"after", kA, kP);
  s.Close();
  s.doc->CutAt(15);  // inside the second row (13..17)
  EXPECT_EQ(s.doc->Tables().tables.size(), 1u);
  EXPECT_EQ(s.doc->Tables().cells.size(), 1u);
  // The text ends at 12, the last paragraph end before the cut, so the second row goes whole
  // rather than leaving a partial cell.
  EXPECT_EQ(s.doc->Text(), std::u16string(u"before\ncell\n") + u'\0');
}

// Every walk of a field list meets a damaged record the same way: error 9,
// whatever the operation (finding a name used to stop there silently).
TEST(StoryFields, DamagedRecordFailsEveryWalkWith9) {
  using Op = std::function<void(CSubDoc&)>;
  const std::vector<std::pair<const char*, Op>> ops = {
      {"FindField", [](CSubDoc& d) {
         HB_FIELD_INFO info;
         // No record has id 9, so the search cannot stop at the good first record and has to reach
         // the damaged one.
         info.id = 9;
         info.kind = hb::kFieldBookmark;
         d.FindField(d.OtherFields(), info);
       }},
      {"FindOrAddField", [](CSubDoc& d) {
         HB_FIELD_INFO info;
         info.id = 9;
         info.kind = hb::kFieldBookmark;
         d.FindOrAddField(info);
       }},
      {"RemoveField", [](CSubDoc& d) { d.RemoveField(9); }},
      {"RemoveNamedField", [](CSubDoc& d) { d.RemoveNamedField(u"zz"); }},
      {"RenumberFieldIds", [](CSubDoc& d) { d.RenumberFieldIds(true); }},
      {"OrderFieldList", [](CSubDoc& d) { d.OrderFieldList(d.OtherFields()); }},
      {"MoveFieldsTo", [](CSubDoc& d) {
         CSubDoc part(d.Owner());
         part.AppendText(u"a");
         SD_RUN run = MakeDefaultRun(1);
         // The part's only run uses field 1, which gives MoveFieldsTo a record to look for in the
         // damaged list.
         run.SetFieldId(1);
         part.AddRun(run);
         d.MoveFieldsTo(part);
       }},
  };
  // Each operation gets a fresh story, since one that fails halfway may leave the list changed.
  for (const auto& [name, op] : ops) {
    Story s;
    HB_FIELD_INFO info;
    info.id = 1;
    info.kind = hb::kFieldBookmark;
    const char16_t mark[] = u"a";
    info.data = reinterpret_cast<const BYTE*>(mark);
    info.dataSize = sizeof mark;
    s.doc->FindOrAddField(info);
    s.Text(u"a", kA, 1, hb::kFieldBookmark);
    s.Close();
    // A second record whose data size runs past the list.
    SD_FIELD_LIST& list = s.doc->OtherFields();
    const std::size_t at = list.bytes.size();
    // Only two data bytes follow the head, while the size written at offset 10 claims 1000. The id
    // at 0 and the kind at 2 are valid, so the size is the only thing wrong.
    list.bytes.resize(at + kFieldHeadBytes + 2, 0);
    PutLE16(list.bytes.data() + at, 2);
    list.bytes[at + 2] = hb::kFieldBookmark;
    PutLE32(list.bytes.data() + at + 10, 1000);
    // The count has to cover the new record, so that the list itself claims two.
    ++list.count;
    // Stays 0 when nothing is thrown, so an operation that stops silently fails the comparison
    // too.
    int code = 0;
    try {
      op(*s.doc);
    } catch (const flt::error::CError& e) {
      code = e.code;
    }
    EXPECT_EQ(code, 9) << name;
  }
}

TEST(StoryFields, RenumberingFollowsTheRuns) {
  Story s;
  auto add = [&](WORD id) {
    HB_FIELD_INFO info;
    info.id = id;
    info.kind = hb::kFieldCode;
    s.doc->FindOrAddField(info);
  };
  add(3);
  add(5);
  add(8);  // no run uses it
  s.Text(u"a", kA, 5, hb::kFieldCode);
  s.Text(u"b", kB, 5, hb::kFieldCode);
  s.Text(u"c", kA, 3, hb::kFieldCode);
  // Ids are given out in the order the runs first use them: 5 becomes 1 and 3 becomes 2. The
  // result, 3, is one past the last id given.
  EXPECT_EQ(s.doc->RenumberFieldIds(false), 3);
  EXPECT_EQ(s.doc->Runs()[0].FieldId(), 1);
  EXPECT_EQ(s.doc->Runs()[1].FieldId(), 1);
  EXPECT_EQ(s.doc->Runs()[2].FieldId(), 2);
  // Out of order in the list: reordered, and the unused record dropped.
  const SD_FIELD_LIST& list = s.doc->OtherFields();
  ASSERT_EQ(list.count, 2u);
  // The records were added without data, so each is just a head and the second starts at
  // kFieldHeadBytes.
  ASSERT_EQ(list.bytes.size(), 2 * kFieldHeadBytes);
  EXPECT_EQ(GetLE16(list.bytes.data()), 1u);
  EXPECT_EQ(GetLE16(list.bytes.data() + kFieldHeadBytes), 2u);
}

}  // namespace
}  // namespace hostbuild

namespace hostbuild {
namespace {

// Format lookup stays exact through every change of the list: interning,
// removing an unused entry, compacting, and changes made through the
// mutable accessor.
TEST(StoryBuffer, FormatLookupFollowsListChanges) {
  Story s;
  CSubDoc& d = *s.doc;
  std::vector<SD_CHAR_FORMAT> formats;
  for (int i = 0; i < 3000; ++i) formats.push_back(CharFormat(-200 - i));
  for (int i = 0; i < 3000; ++i)
    ASSERT_EQ(d.FindOrAddCharFormat(formats[i], false), i + 1);
  // Found again, not added.
  EXPECT_EQ(d.FindOrAddCharFormat(formats[1234], false), 1235);
  // With true as the second argument the call only looks up: 0 means not found, and the list does
  // not grow. The heights added run from -200 to -3199, so -100 is not among them.
  EXPECT_EQ(d.FindOrAddCharFormat(CharFormat(-100), true), 0);
  EXPECT_EQ(d.CharFormats().size(), 3000u);

  // An unused entry removed: the later ones move down by one.
  d.RemoveUnusedCharFormat(10);
  // Index 10 was formats[9], since indexes count from 1. formats[10] moves from 11 to 10, and the
  // last entry from 3000 to 2999.
  EXPECT_EQ(d.FindOrAddCharFormat(formats[9], true), 0);
  EXPECT_EQ(d.FindOrAddCharFormat(formats[10], true), 10);
  EXPECT_EQ(d.FindOrAddCharFormat(formats[2999], true), 2999);

  // Changed in place through the accessor: found under its new content.
  d.CharFormats()[0] = CharFormat(-5000);
  EXPECT_EQ(d.FindOrAddCharFormat(CharFormat(-5000), true), 1);
  EXPECT_EQ(d.FindOrAddCharFormat(formats[0], true), 0);

  // A duplicate made in place: the first entry wins.
  d.CharFormats()[5] = formats[20];
  EXPECT_EQ(d.FindOrAddCharFormat(formats[20], true), 6);

  // Compacting with no run in the story drops every entry.
  d.CompactCharFormats(false);
  EXPECT_TRUE(d.CharFormats().empty());
  EXPECT_EQ(d.FindOrAddCharFormat(formats[3], false), 1);
}

// A story holds more formats than a block indexes; the block writer refuses
// a block whose own format list does not fit its 16-bit fields, and writes
// it once the formats no run uses are dropped.
TEST(StoryBuffer, FormatIndexesAreStoryWideAndCheckedPerBlock) {
  Story s;
  CSubDoc& d = *s.doc;
  // A SHORT cannot hold 70000 different values, so the number is split: the remainder by 30000
  // gives the height and the quotient the weight, which makes each format unique.
  auto format = [](int i) {
    return CharFormat(static_cast<SHORT>(-(i % 30000)), static_cast<SHORT>(i / 30000));
  };
  DWORD last = 0;
  for (int i = 0; i < 70000; ++i) last = d.FindOrAddCharFormat(format(i), false);
  EXPECT_EQ(last, 70000u);
  EXPECT_EQ(d.FindOrAddCharFormat(format(69999), true), 70000u);
  d.AppendText(u"x");
  // The only run uses index 70000, which is more than 16 bits can hold, so run formats must be
  // stored wider than that in the story.
  d.AddRun(MakeDefaultRun(70000));
  d.AddParagraph(SD_PARAGRAPH{}, ParaFormat(0));
  d.CloseStory();
  BlockList blocks;
  int code = 0;
  try {
    d.WriteTextBlock(blocks, true);
  } catch (const flt::error::CError& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 9);
  // The refusal comes before any block is handed out, so the same list can be used for the second
  // attempt.
  EXPECT_TRUE(blocks.empty());
  d.CompactCharFormats(true);
  ASSERT_EQ(d.CharFormats().size(), 1u);
  EXPECT_EQ(d.Runs()[0].Format(), 1u);
  d.WriteTextBlock(blocks, true);
  ASSERT_EQ(blocks.size(), 1u);
  CHostBlockReader r;
  ASSERT_EQ(r.TryParse(blocks[0]->Data(), blocks[0]->Data() + blocks[0]->Size(), 0), 0);
  EXPECT_EQ(r.CharFormatCount(), 1);
  // The last format was made from 69999, which is 2 times 30000 plus 9999. Finding -9999 and 2
  // shows that compaction kept the format the run used and not merely the first in the list.
  EXPECT_EQ(r.CharFormat(0).sHeight, -9999);
  EXPECT_EQ(r.CharFormat(0).sWeight, 2);
}

}  // namespace
}  // namespace hostbuild
