/*
 * Checks language tag lookup, two metafile templates, several name tables and the helpers that
 * release metafile handles. The tag tests go from tag to LCID, back again, and then over the whole
 * table in both directions. The template tests read raw bytes through Word and Dword, and
 * CheckMetafile walks the records with them. The handle test replaces real objects with fakes that
 * share one Counters, so closing and deleting show up as numbers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/langtags.h"
#include "runtime/metafile.h"
#include "runtime/names.h"
#include "xml/name_tables.h"

namespace {

// Matching ignores ASCII case but wants the whole tag: "en-", "en-USA" and "en_US" give 0, as an
// unknown tag does. Both lookup functions must agree on each row.
TEST(LanguageTags, TagToLcid) {
  const struct {
    const char16_t* tag;
    LCID lcid;
  } cases[] = {
      {u"en-US", 0x0409}, {u"en-us", 0x0409},   {u"EN-US", 0x0409},  {u"en-GB", 0x0809},
      {u"de-DE", 0x0407}, {u"de-CH", 0x0807},   {u"fr-FR", 0x040C},  {u"fr-CA", 0x0C0C},
      {u"es-ES", 0x0C0A}, {u"es-MX", 0x080A},   {u"ja-JP", 0x0411},  {u"zh-CN", 0x0804},
      {u"zh-TW", 0x0404}, {u"ko-KR", 0x0412},   {u"ru-RU", 0x0419},  {u"ar-SA", 0x0401},
      {u"he-IL", 0x040D}, {u"pt-BR", 0x0416},   {u"pt-PT", 0x0816},  {u"nb-NO", 0x0414},
      {u"sr-Latn-RS", 0x241A}, {u"en", 0x0009}, {u"de", 0x0007},     {u"x-none", 0},
      {u"", 0},           {u"en-", 0},          {u"en-USA", 0},      {u"e", 0},
      {u"en_US", 0},      {u"zz-ZZ", 0},
  };
  for (const auto& c : cases) {
    // The message prints the tag's length, since gtest has no readable output for a char16_t
    // pointer.
    EXPECT_EQ(LanguageTagToLcid(c.tag), c.lcid) << std::u16string(c.tag).size();
    EXPECT_EQ(LookupLanguageTag(c.tag), c.lcid);
  }
}

TEST(LanguageTags, LcidToTag) {
  // The stale text shows that a failed lookup clears the string instead of leaving the old tag in
  // it.
  std::u16string tag = u"stale";
  EXPECT_TRUE(LcidToLanguageTag(0x0407, tag));
  EXPECT_EQ(tag, u"de-DE");
  EXPECT_TRUE(LcidToLanguageTag(0x0409, tag));
  EXPECT_EQ(tag, u"en-US");
  EXPECT_TRUE(LcidToLanguageTag(0x0009, tag));  // a language without a country
  EXPECT_EQ(tag, u"en");
  EXPECT_TRUE(LcidToLanguageTag(0x040A, tag));
  EXPECT_EQ(tag, u"es-ES_tradnl");
  EXPECT_FALSE(LcidToLanguageTag(0x0000, tag));
  EXPECT_TRUE(tag.empty());
  tag = u"stale";
  EXPECT_FALSE(LcidToLanguageTag(0x7FFF, tag));
  EXPECT_TRUE(tag.empty());
}

TEST(LanguageTags, TableIsSortedAndRoundTrips) {
  const std::int32_t n = LanguageTagCount();
  EXPECT_GE(n, 200);
  for (std::int32_t i = 1; i < n; ++i) {
    std::u16string a = LanguageTagAt(i - 1);
    std::u16string b = LanguageTagAt(i);
    MakeLowerAscii(a);
    MakeLowerAscii(b);
    // Strictly less, so two entries that differ only in case fail as well as entries out of order.
    EXPECT_LT(a, b) << i;
  }
  for (std::int32_t i = 0; i < n; ++i) {
    const char16_t* t = LanguageTagAt(i);
    const LCID id = LanguageTagToLcid(t);
    // Zero is the result for an unknown tag, so a table entry must not map to it.
    ASSERT_NE(id, 0u) << i;
    std::u16string back;
    ASSERT_TRUE(LcidToLanguageTag(static_cast<std::uint16_t>(id), back));
    // Exact comparison: the table's own spelling must come back. Two tags sharing one LCID would
    // fail here, because the way back can give only one of them.
    EXPECT_EQ(back, t);
  }
  // An index equal to the count yields null, not a read past the table.
  EXPECT_EQ(LanguageTagAt(n), nullptr);
}

std::uint16_t Word(const BYTE* p, std::size_t off) {
  // Low byte first, so the bytes 0C 02 read as 0x020C on a host of either byte order.
  return static_cast<std::uint16_t>(p[off] | (p[off + 1] << 8));
}
std::uint32_t Dword(const BYTE* p, std::size_t off) {
  // The cast comes before the shift; a 16-bit value would otherwise be promoted to int and could
  // be shifted into the sign bit.
  return Word(p, off) | (std::uint32_t(Word(p, off + 2)) << 16);
}

// Walks the records of a metafile and checks the header's counts.
void CheckMetafile(const BYTE* p, std::size_t size, std::uint32_t maxRecord) {
  EXPECT_EQ(Word(p, 0), 1);
  EXPECT_EQ(Word(p, 2), 9);
  EXPECT_EQ(Word(p, 4), 0x0300);
  // The header stores the file size in 16-bit words, hence the factor of two.
  EXPECT_EQ(Dword(p, 6) * 2, size);
  EXPECT_EQ(Word(p, 10), 0);
  EXPECT_EQ(Dword(p, 12), maxRecord);
  // The header is 9 words long, so the first record starts at byte 18.
  std::size_t off = 18;
  std::uint32_t largest = 0;
  while (off < size) {
    const std::uint32_t words = Dword(p, off);
    // A record needs a two-word size and a function word. Stopping here also keeps a size of zero
    // from looping forever at the same offset.
    ASSERT_GE(words, 3u);
    largest = words > largest ? words : largest;
    if (Word(p, off + 4) == 0) {
      EXPECT_EQ(off + words * 2, size);  // end record last
      break;
    }
    off += words * 2;
  }
  EXPECT_EQ(largest, maxRecord);
}

TEST(Metafiles, Templates) {
  CheckMetafile(kFilledRectMetafile, kFilledRectMetafileSize, 11);
  CheckMetafile(kFramedRectMetafile, kFramedRectMetafileSize, 7);
  const BYTE* f = kFilledRectMetafile;
  // The function word sits 4 bytes into a record, so 22, 32, 42 and 52 belong to records starting
  // at 18, 28, 38 and 48.
  EXPECT_EQ(Word(f, 22), 0x020B);
  EXPECT_EQ(Word(f, 32), 0x020C);
  EXPECT_EQ(Word(f, kFilledRectCyOffset), 0xFFFF);
  EXPECT_EQ(Word(f, kFilledRectCxOffset), 0xFFFF);
  EXPECT_EQ(Word(f, 42), 0x0201);
  EXPECT_EQ(Dword(f, kFilledRectColorOffset), 0x00FFFFFFu);
  EXPECT_EQ(Word(f, 52), 0x0A32);
  EXPECT_EQ(Word(f, 58), 0);  // count
  EXPECT_EQ(Word(f, 60), 2);  // ETO_OPAQUE
  EXPECT_EQ(Word(f, kFilledRectRightOffset), 0xFFFF);
  EXPECT_EQ(Word(f, kFilledRectBottomOffset), 0xFFFF);
  const BYTE* r = kFramedRectMetafile;
  EXPECT_EQ(Word(r, 32), 0x020C);
  EXPECT_EQ(Word(r, 42), 0x041B);
  EXPECT_EQ(kFramedRectBottomOffset, 44u);
  EXPECT_EQ(kFramedRectRightOffset, 46u);
}

TEST(Metafiles, Tables) {
  EXPECT_EQ(FindName(u"silver", BasicColourNameTable, kBasicColourCount), 12);
  EXPECT_EQ(FindName(u"Silver", BasicColourNameTable, kBasicColourCount), -1);
  EXPECT_EQ(BasicColourValueTable[12], 0xC0C0C0u);
  // The value table runs parallel to the name table. Red is in the low byte, so maroon is
  // 0x000080.
  EXPECT_EQ(BasicColourValueTable[FindName(u"maroon", BasicColourNameTable, 16)], 0x000080u);
  for (std::int32_t i = 1; i < kBasicColourCount; ++i)
    EXPECT_LT(std::u16string_view(BasicColourNameTable[i - 1]),
              std::u16string_view(BasicColourNameTable[i]));
  const std::int32_t nbsp = FindNameInRecords(u"nbsp", EntityTable, sizeof(FR_ENTITY), kEntityCount);
  // Must stop the test on failure, because the result is used as an index and -1 means not found.
  ASSERT_EQ(nbsp, 4);
  EXPECT_EQ(EntityTable[nbsp].code, 160u);
  EXPECT_EQ(FindNameInRecords(u"amp", EntityTable, sizeof(FR_ENTITY), kEntityCount), 0);
  EXPECT_EQ(FindNameInRecords(u"euro", EntityTable, sizeof(FR_ENTITY), kEntityCount), -1);
  // Chart, diagram and spreadsheet rows carry no prefix.
  for (std::int32_t row : {0, 2, 6, 20, 34, 36, 40, 59}) EXPECT_EQ(NamespaceTable[row].prefix, nullptr);
}

// A recording context that counts what happens to it.
struct Counters {
  int closed = 0;
  int metafilesDeleted = 0;
  int contextsDeleted = 0;
};
class FakeMetaFile : public plat::MetaFileObject {
 public:
  explicit FakeMetaFile(Counters& c) : c_(c) {}
  ~FakeMetaFile() override { ++c_.metafilesDeleted; }

 private:
  Counters& c_;
};
class FakeRecorder : public plat::DeviceContext {
 public:
  explicit FakeRecorder(Counters& c) : c_(c) {}
  ~FakeRecorder() override { ++c_.contextsDeleted; }
  plat::MetaFileObject* CloseRecording() override {
    ++c_.closed;
    // Ownership of the new object passes to the caller; the count of deleted metafiles shows
    // whether it was released.
    return new FakeMetaFile(c_);
  }

 private:
  Counters& c_;
};

TEST(Metafiles, HandleHelpers) {
  EXPECT_EQ(DeleteMetaFileIfAny(nullptr), 0);
  EXPECT_EQ(DeleteEnhMetaFileIfAny(nullptr), 0);
  EXPECT_EQ(DeleteObjectIfAny(nullptr), 0);
  CloseAndDeleteMetaFile(nullptr);
  plat::HDC none = nullptr;
  EXPECT_EQ(DetachMetaFile(&none), nullptr);
  EXPECT_EQ(none, nullptr);

  Counters c;
  plat::HDC dc = new FakeRecorder(c);
  // Detaching closes the recording, deletes the context, clears the caller's handle and hands back
  // the metafile, which the caller then has to delete.
  plat::HMETAFILE mf = DetachMetaFile(&dc);
  EXPECT_EQ(dc, nullptr);
  ASSERT_NE(mf, nullptr);
  EXPECT_EQ(c.closed, 1);
  EXPECT_EQ(c.contextsDeleted, 1);
  EXPECT_EQ(DeleteMetaFileIfAny(mf), TRUE);
  EXPECT_EQ(c.metafilesDeleted, 1);

  CloseAndDeleteMetaFile(new FakeRecorder(c));
  // The counters carry on from the first context, so 2 means one more close and one more deletion
  // of each kind.
  EXPECT_EQ(c.closed, 2);
  EXPECT_EQ(c.contextsDeleted, 2);
  EXPECT_EQ(c.metafilesDeleted, 2);
}

}  // namespace
