// The text block's layout table read both ways: a block laid out by the
// writer's plan reads back with the same parts, and the reader's checks.
#include <gtest/gtest.h>

#include <vector>

#include "hostdoc/ftxtb.h"
#include "hostdoc/text_layout.h"
#include "runtime/error.h"

namespace {

using hb::kTextPartCount;

// Bytes of a block laid out by the plan, every part present: the records of
// the variable-length parts carry the sizes the plan was given.
std::vector<BYTE> PlannedBlock(HB_TEXT_LAYOUT& layout, WORD flags, WORD objects) {
  HB_TABLE_HEADER th;
  th.wRuns = 3;
  th.wCharFormats = 2;
  th.wParagraphs = 2;
  th.wParaFormats = 1;
  th.wObjects = objects;
  th.wTables = 1;
  th.wCellFormats = 2;
  th.wFields = 2;
  th.wFlags = flags;
  // Counts for the parts that store their own count in the block; the loop below writes them
  // there.
  WORD own[kTextPartCount] = {};
  own[hb::kPartTables2] = 2;
  own[hb::kPartFloats] = 1;
  own[hb::kPartNodes] = 3;
  own[hb::kPartNames] = 2;
  own[hb::kPartTables3] = 1;
  own[hb::kPartMarks] = 2;
  // Byte sizes of the parts whose records vary in length. The lengths and dimensions stored
  // further down must agree with these sums, or the reader would find other part ends than the
  // plan.
  std::uint64_t variable[kTextPartCount] = {};
  // Each object is followed by 5 extra bytes; the same 5 is stored at offset 16 of its record
  // below.
  variable[hb::kPartObjects] = objects * (sizeof(HB_OBJECT) + 5);
  variable[hb::kPartTables] = hb::TableRecordBytes(2, 3);
  variable[hb::kPartFields] = 2 * (sizeof(HB_FIELD) + 4);
  // Two records, with dimensions 1 by 1 and 0 by 4, matching the count of 2 given above.
  variable[hb::kPartTables2] = hb::TableRecordBytes(1, 1) + hb::TableRecordBytes(0, 4);
  variable[hb::kPartFloats] = sizeof(HB_FLOAT_OBJECT) + 7;
  variable[hb::kPartNames] = 4 + 6;  // "a", "bc"
  variable[hb::kPartTables3] = hb::TableRecordBytes(1, 2);
  layout = PlanTextLayout(4, th, own, variable);
  // The zero fill matters: name terminators and any record field not stored below rely on it.
  std::vector<BYTE> b(layout.size, 0);
  hb::StoreU32(b.data(), hb::MakeTextWord(3, true));
  hb::StoreRecord(b.data() + layout.header, th);
  for (int k = 0; k < kTextPartCount; ++k) {
    const HB_TEXT_LAYOUT::Span& s = layout.parts[k];
    // The count goes to the part's start, at; the records begin at data.
    if (s.present && hb::kTextParts[k].count == hb::PartCount::kOwn)
      hb::StoreU16(b.data() + s.at, s.count);
  }
  auto at = [&](hb::TextPart p) { return b.data() + layout.parts[p].data; };
  // Parts that the flags can leave out are tested with this before their records are written.
  auto has = [&](hb::TextPart p) { return layout.parts[p].present; };
  for (WORD i = 0; i < objects; ++i)
    hb::StoreU32(at(hb::kPartObjects) + i * (sizeof(HB_OBJECT) + 5) + 16, 5);
  hb::StoreU16(at(hb::kPartTables), 2);
  hb::StoreU16(at(hb::kPartTables) + 2, 3);
  // Records are sizeof(HB_FIELD) + 4 bytes apart, and offset 10 holds the 4 that tells the reader
  // how much follows.
  for (int i = 0; i < 2; ++i) hb::StoreU32(at(hb::kPartFields) + i * (sizeof(HB_FIELD) + 4) + 10, 4);
  if (has(hb::kPartTables2)) {
    hb::StoreU16(at(hb::kPartTables2), 1);
    hb::StoreU16(at(hb::kPartTables2) + 2, 1);
    // The second record starts where the first ends. Its first dimension is 0 and comes from the
    // zero fill, so only the 4 is written.
    hb::StoreU16(at(hb::kPartTables2) + hb::TableRecordBytes(1, 1) + 2, 4);
  }
  if (has(hb::kPartFloats)) hb::StoreU32(at(hb::kPartFloats) + 56, 7);
  if (has(hb::kPartNames)) {
    // "a" takes bytes 0 to 3 and "bc" bytes 4 to 9, terminators included, which makes the 10 bytes
    // planned.
    BYTE* names = at(hb::kPartNames);
    hb::StoreU16(names, u'a');
    hb::StoreU16(names + 4, u'b');
    hb::StoreU16(names + 6, u'c');
  }
  if (has(hb::kPartTables3)) {
    hb::StoreU16(at(hb::kPartTables3), 1);
    hb::StoreU16(at(hb::kPartTables3) + 2, 2);
  }
  return b;
}

TEST(TextLayout, PlannedBlockReadsBackPartForPart) {
  // The flags stay the same in both rounds, so only the object count decides whether the object
  // extension appears.
  for (WORD objects : {WORD{0}, WORD{2}}) {
    HB_TEXT_LAYOUT planned;
    const std::vector<BYTE> b = PlannedBlock(planned, 0x1FFF, objects);
    // The reader gets nothing but the bytes, so equal spans show that it derives the plan's
    // offsets from the stored counts and lengths.
    const HB_TEXT_LAYOUT read = LayoutTextBlock(b.data(), b.size());
    EXPECT_EQ(read.size, b.size());
    EXPECT_EQ(read.head.dwRestSize, planned.head.dwRestSize);
    for (int k = 0; k < kTextPartCount; ++k) {
      const HB_TEXT_LAYOUT::Span& p = planned.parts[k];
      const HB_TEXT_LAYOUT::Span& r = read.parts[k];
      EXPECT_EQ(r.present, p.present) << hb::kTextParts[k].name;
      EXPECT_EQ(r.at, p.at) << hb::kTextParts[k].name;
      EXPECT_EQ(r.data, p.data) << hb::kTextParts[k].name;
      EXPECT_EQ(r.end, p.end) << hb::kTextParts[k].name;
      EXPECT_EQ(r.count, p.count) << hb::kTextParts[k].name;
    }
    // The object extension is there only with objects, whatever its flag.
    EXPECT_EQ(read.parts[hb::kPartObjectExt].present, objects != 0);
    // With no objects this expects an empty span.
    EXPECT_EQ(read.parts[hb::kPartObjectExt].end - read.parts[hb::kPartObjectExt].data,
              std::size_t{objects} * sizeof(HB_OBJECT_EXT));
  }
}

TEST(TextLayout, AbsentPartsAreEmptyWhereTheyWouldBegin) {
  HB_TEXT_LAYOUT planned;
  // Only the run extension and the marks are flagged, so the parts between them should take no
  // bytes.
  const std::vector<BYTE> b = PlannedBlock(planned, hb::kSecRunExt | hb::kSecMarks, 1);
  const HB_TEXT_LAYOUT read = LayoutTextBlock(b.data(), b.size());
  const HB_TEXT_LAYOUT::Span& names = read.parts[hb::kPartNames];
  EXPECT_FALSE(names.present);
  EXPECT_FALSE(read.parts[hb::kPartFloats].present);
  // An absent part still has a position: the end of the last present part before it. The marks
  // then begin at that same offset.
  EXPECT_EQ(names.at, read.parts[hb::kPartRunExt].end);
  EXPECT_EQ(names.end, names.at);
  EXPECT_EQ(read.parts[hb::kPartMarks].at, names.at);
  EXPECT_EQ(read.parts[hb::kPartMarks].end, b.size());
}

TEST(TextLayout, ChecksGiveTheirCodes) {
  HB_TEXT_LAYOUT planned;
  std::vector<BYTE> b = PlannedBlock(planned, 0x1FFF, 2);
  // Returns the error code thrown, or 0 when the layout is accepted. The limit is separate from
  // the vector's size, so a block can be read as if it were cut short.
  auto code = [](const std::vector<BYTE>& bytes, std::size_t limit, TEXT_LAYOUT_CHECKS checks) {
    try {
      ReadTextLayout(bytes.data(), bytes.data() + limit, checks);
    } catch (const flt::error::CError& e) {
      return e.code;
    }
    return 0;
  };
  TEXT_LAYOUT_CHECKS reader;
  reader.overrun = 9;
  EXPECT_EQ(code(b, b.size(), reader), 0);
  // The vector still holds the whole block; only the limit is one byte short.
  EXPECT_EQ(code(b, b.size() - 1, reader), 9);  // past the limit: the overrun code
  std::vector<BYTE> longer = b;
  longer.push_back(0);
  EXPECT_EQ(code(longer, longer.size(), reader), 0);  // room after the block is no fault
  TEXT_LAYOUT_CHECKS exact;
  exact.inconsistent = 7;
  exact.exact = true;
  std::vector<BYTE> trailing = b;
  trailing.push_back(0);
  // The size in the header grows by one along with the data, so the extra byte lies inside the
  // block and not after it, unlike in the case above.
  hb::StoreU32(trailing.data() + planned.header, planned.head.dwRestSize + 1);
  EXPECT_EQ(code(trailing, trailing.size(), exact), 7);  // a byte no part takes
  // The same bytes pass when exact is not set.
  EXPECT_EQ(code(trailing, trailing.size(), reader), 0);
  std::vector<BYTE> bigTable = b;
  // A first dimension of 0xFFFF makes the record's computed size run far past the end of the
  // block.
  hb::StoreU16(bigTable.data() + planned.parts[hb::kPartTables3].data, 0xFFFF);
  EXPECT_EQ(code(bigTable, bigTable.size(), exact), 7);  // a part past the block's end
  std::vector<BYTE> noRuns = b;
  // Clears the run count, which lies 4 bytes into the header. The expected code 1 is neither the 9
  // nor the 7 set in this test.
  hb::StoreU16(noRuns.data() + planned.header + 4, 0);
  EXPECT_EQ(code(noRuns, noRuns.size(), reader), 1);
}

}  // namespace
