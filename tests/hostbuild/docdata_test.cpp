// The document record builder keeps its head and byte total in step and
// serialises into a record the reader accepts.
#include <gtest/gtest.h>

#include "hostdoc/docdata.h"
#include "hostdoc/host_block_reader.h"
#include "runtime/error.h"

namespace {

// Fills the typed record and stores it as raw bytes. The tests read the fields back by offset:
// start at 0, end at 4, name id at 19.
SD_MARK Mark(LONG start, LONG end, WORD nameId) {
  HB_MARK m;
  m.lStart = start;
  m.lEnd = end;
  m.wKind = hb::kMarkBookmark;
  m.wNameId = nameId;
  SD_MARK bytes;
  hb::StoreRecord(bytes.data(), m);
  return bytes;
}

// The 0xCC filling makes bytes that Serialize skips stand out from zeros, and the returned end
// pointer must match the announced size. EXPECT_EQ is used because ASSERT macros need a function
// returning void.
std::vector<BYTE> Serialized(const flt::CDocData& d) {
  std::vector<BYTE> out(static_cast<std::size_t>(d.SerializedSize()), 0xCC);
  BYTE* end = d.Serialize(out.data());
  EXPECT_EQ(end, out.data() + out.size());
  return out;
}

TEST(DocData, FreshRecordIsTheDefaultHead) {
  flt::CDocData d;
  const std::vector<BYTE> bytes = Serialized(d);
  ASSERT_EQ(bytes.size(), 52u);
  // The leading length does not count its own four bytes: 48 of 52. The record proper therefore
  // starts at offset 4, which is what the reading functions are given.
  EXPECT_EQ(hb::LoadU32(bytes.data()), 48u);
  HB_DOCDATA_HEAD expected;
  InitDocDataHead(expected);
  EXPECT_EQ(std::memcmp(bytes.data() + 4, &expected, sizeof expected), 0);
  EXPECT_TRUE(IsValidDocDataRecord(bytes.data() + 4, 48));
}

TEST(DocData, TitleCountsAndTotal) {
  flt::CDocData d;
  d.SetTitle(u"Hello");
  // Five letters and a NUL are 6 units or 12 bytes, so the total is 48 + 12 = 60. An empty title
  // stores no NUL either.
  EXPECT_EQ(d.Head().wTitleBytes, 12);
  EXPECT_EQ(d.ByteTotal(), 60u);
  d.SetTitle(u"");
  EXPECT_EQ(d.Head().wTitleBytes, 0);
  EXPECT_EQ(d.ByteTotal(), 48u);
}

// 32766 characters and the NUL take 65534 bytes, the largest even number that fits 16 bits. The
// path, 9 units or 18 bytes with its NUL, shows that data behind the title is still found.
TEST(DocData, OverlongTitleIsCutToWhatItsCountHolds) {
  flt::CDocData d;
  d.SetTitle(std::u16string(40000, u'x'));
  d.SetBasePath(u"C:\\docs\\");
  // The title's byte count and its NUL fit 16 bits; the record stays aligned.
  EXPECT_EQ(d.Head().wTitleBytes, 65534);
  EXPECT_EQ(d.ByteTotal(), 48u + 65534 + 18);
  const std::vector<BYTE> bytes = Serialized(d);
  const CDocDataView view = ReadDocData(bytes.data() + 4, bytes.size() - 4);
  ASSERT_TRUE(view.valid);
  EXPECT_EQ(view.title.size(), 32766u);
  EXPECT_TRUE(view.basePath == u"C:\\docs\\");
}

TEST(DocData, MarksTakeOverNamesAndReuseIds) {
  flt::CDocData d;
  CStringList own;
  own.FindOrAdd(u"first");
  own.FindOrAdd(u"second");
  d.SetNameList(own);
  CStringList story;
  story.FindOrAdd(u"second");  // id 1 in the story, 2 in the record
  story.FindOrAdd(u"third");   // new: id 3 in the record
  // Ids are translated by name: "second" is found as 2, "third" is appended as 3, and id 9 has no
  // name and becomes 0. The mark with the unknown name is kept, so the count is 3.
  d.SetMarksFrom({Mark(1, 5, 1), Mark(2, 4, 2), Mark(3, 3, 9)}, story);
  EXPECT_EQ(d.Head().wNameCount, 3);
  EXPECT_EQ(d.Head().wMarkCount, 3);
  EXPECT_EQ(GetLE16(d.Marks()[0].data() + 19), 2u);
  EXPECT_EQ(GetLE16(d.Marks()[1].data() + 19), 3u);
  EXPECT_EQ(GetLE16(d.Marks()[2].data() + 19), 0u);  // beyond the story's list
  const std::vector<BYTE> bytes = Serialized(d);
  ASSERT_TRUE(IsValidDocDataRecord(bytes.data() + 4, bytes.size() - 4));
  CStringList names;
  LoadDocDataNames(bytes.data() + 4, names);
  EXPECT_TRUE(names.Get(3) == u"third");
  EXPECT_EQ(d.ByteTotal(), 48u + names.ByteTotal() + 3 * 37);
}

TEST(DocData, StylesAreSharedAndCounted) {
  flt::CDocData d;
  CByteBuffer styles;
  BYTE* p = styles.Resize(300);
  std::memset(p, 0, 300);
  // The style data begins with its own size. It is stored unchanged behind the 4 length bytes and
  // the 48-byte head, hence offset 52 below.
  hb::StoreU32(p, 300);
  d.SetStyles(1, styles);
  EXPECT_EQ(d.Head().wStyleCount, 1);
  EXPECT_EQ(d.ByteTotal(), 348u);
  const std::vector<BYTE> bytes = Serialized(d);
  EXPECT_TRUE(IsValidDocDataRecord(bytes.data() + 4, bytes.size() - 4));
  EXPECT_EQ(hb::LoadU32(bytes.data() + 52), 300u);
  d.ClearStyles();
  EXPECT_EQ(d.ByteTotal(), 48u);
  EXPECT_EQ(d.Head().wStyleCount, 0);
}

TEST(DocData, ShiftMarks) {
  flt::CDocData d;
  d.SetMarks({Mark(5, 9, 0)});
  d.ShiftMarks(5);  // at the start: the whole mark moves
  EXPECT_EQ(GetLE32(d.Marks()[0].data()), 6u);
  EXPECT_EQ(GetLE32(d.Marks()[0].data() + 4), 10u);
  // Works on the result of the first shift: 8 lies between 6 and 10, so the mark grows to 6..11.
  d.ShiftMarks(8);  // inside: only the end moves
  EXPECT_EQ(GetLE32(d.Marks()[0].data()), 6u);
  EXPECT_EQ(GetLE32(d.Marks()[0].data() + 4), 11u);
}

// 70000 would wrap to 4464 in a 16-bit count. The refusal has to come before anything is changed,
// so count and total still describe an empty record afterwards.
TEST(DocData, CountsBeyondTheHeadFieldsAreRefused) {
  flt::CDocData d;
  std::vector<SD_MARK> many(70000, SD_MARK{});
  EXPECT_THROW(d.SetMarks(many), flt::error::CError);
  EXPECT_EQ(d.Head().wMarkCount, 0);
  EXPECT_EQ(d.ByteTotal(), 48u);
  EXPECT_THROW(d.SetStyles(0x10000, CByteBuffer{}), flt::error::CError);
}

}  // namespace
