// Format interning, floating heads made from other object heads, and the
// shared text functions.
#include <gtest/gtest.h>

#include <vector>

#include "hostdoc/host_format.h"
#include "platform/globalmem.h"
#include "runtime/memory.h"
#include "support/host_block_builder.h"

// The result is a 1-based position, with 0 for no entry, and true as the last argument looks up
// without adding. The first call therefore gives 0 and leaves the list empty, which is why the
// next one still gets position 1.
TEST(HostFormat, InterningByBytes) {
  std::vector<HB_PARA_FORMAT_FULL> list;
  HB_PARA_FORMAT_FULL a{};
  HB_PARA_FORMAT_FULL b{};
  b.base.sLeft = 720;
  EXPECT_EQ(FindOrAddParaFormat(list, a, true), 0);
  EXPECT_EQ(FindOrAddParaFormat(list, a, false), 1);
  EXPECT_EQ(FindOrAddParaFormat(list, b, false), 2);
  EXPECT_EQ(FindOrAddParaFormat(list, a, false), 1);
  EXPECT_EQ(FindOrAddParaFormat(list, b, true), 2);
  EXPECT_EQ(list.size(), 2u);
  std::vector<HB_CELL_FORMAT_FULL> cells;
  HB_CELL_FORMAT_FULL c{};
  c.ext.crLeft = 5;
  EXPECT_EQ(FindOrAddCellFormat(cells, c, false), 1);
  c.ext.crLeft = 6;
  // Only the extension differs from the stored entry, so the 0 shows that the comparison covers
  // the extension as well as the head.
  EXPECT_EQ(FindOrAddCellFormat(cells, c, true), 0);
}

// The indexed interning answers as the search from the front does: the
// first equal entry, entries appended without a lookup included, after the
// list shrank, and the 65535-record cap.
TEST(HostFormat, IndexedCellFormatInterningMatchesTheSearch) {
  const auto format = [](int n) {
    HB_CELL_FORMAT_FULL f{};
    f.ext.crLeft = static_cast<DWORD>(n);
    // Many formats share a head and differ only in the extension: 1 and 8 both get border 1.
    f.base.wBorderLeft = static_cast<WORD>(n % 7);
    return f;
  };
  std::vector<HB_CELL_FORMAT_FULL> plain;
  std::vector<HB_CELL_FORMAT_FULL> indexed;
  HB_CELL_FORMAT_INDEX index;
  for (int i = 0; i < 3000; ++i) {
    // 7919 has no common factor with 1000, so each run of 1000 steps produces every value from 0
    // to 999 once, in scattered order. The first run adds entries and the other two must find them
    // again.
    const HB_CELL_FORMAT_FULL f = format((i * 7919) % 1000);
    ASSERT_EQ(FindOrAddCellFormat(indexed, index, f, false), FindOrAddCellFormat(plain, f, false));
  }
  EXPECT_EQ(indexed.size(), 1000u);
  // A duplicate appended behind the index's back: the earlier one still wins.
  indexed.push_back(indexed[10]);
  EXPECT_EQ(FindOrAddCellFormat(indexed, index, indexed[10], true), 11);
  // The duplicate took position 1001 without going through the index, so the next new format has
  // to land on 1002.
  EXPECT_EQ(FindOrAddCellFormat(indexed, index, format(5000), false), 1002);
  // The list shrank: it is indexed again.
  indexed.resize(3);
  // This format was at position 1002 before the shrink; a stale index entry would still answer
  // with that.
  EXPECT_EQ(FindOrAddCellFormat(indexed, index, format(5000), true), 0);
  EXPECT_EQ(FindOrAddCellFormat(indexed, index, indexed[2], false), 3);
  // Cleared and refilled: Forget makes the index follow.
  indexed.clear();
  index.Forget();
  indexed.push_back(format(1));
  EXPECT_EQ(FindOrAddCellFormat(indexed, index, format(1), true), 1);
  // The cap.
  indexed.clear();
  index.Forget();
  for (int i = 0; i < 0xFFFF; ++i) ASSERT_NE(FindOrAddCellFormat(indexed, index, format(i), false), 0);
  // The list already holds 65535 different formats, so a new one is refused with 0 even though
  // adding is allowed. The next line shows that a full list still finds its last entry.
  EXPECT_EQ(FindOrAddCellFormat(indexed, index, format(0xFFFF), false), 0);
  EXPECT_EQ(FindOrAddCellFormat(indexed, index, format(0xFFFE), false), 0xFFFF);
}

TEST(HostFormat, FloatHeaderFromPageFrame) {
  std::vector<BYTE> rec = testhb::MakePageObject(0, 100, 50);
  HB_PAGE_OBJECT h = hb::LoadRecord<HB_PAGE_OBJECT>(rec.data());
  h.sX = -20;
  h.lY = 1000;
  hb::StoreRecord(rec.data(), h);
  // z-order and transparency 48 and 52 bytes past head + S - L.
  hb::StoreU32(rec.data() + 50 + 48, 7);
  hb::StoreU16(rec.data() + 50 + 52, 128);
  HB_FLOAT_OBJECT f{};
  MakeFloatHeaderFromPageFrame(f, rec.data(), rec.size());
  EXPECT_EQ(+f.wKind, hb::HO_IMAGE);
  EXPECT_EQ(+f.lX, -20);
  // Without the kPageObjectY16 flag, 567 is taken off the stored vertical position; with the flag,
  // checked below, 1000 passes through unchanged.
  EXPECT_EQ(+f.lY, 1000 - 567);
  EXPECT_EQ(+f.lWidth, 1000);
  EXPECT_EQ(+f.dwPayload, 50u);
  EXPECT_EQ(+f.lZOrder, 7);
  EXPECT_EQ(+f.wTransparency, 128);

  h.wFlags = hb::kPageObjectY16;
  hb::StoreRecord(rec.data(), h);
  MakeFloatHeaderFromPageFrame(f, rec.data(), rec.size());
  EXPECT_EQ(+f.lY, 1000);

  // A trailing area longer than the record's rest is not followed.
  h.dwTrailing = 500;
  hb::StoreRecord(rec.data(), h);
  testhb::ExactCopy copy(rec);
  MakeFloatHeaderFromPageFrame(f, copy.begin(), copy.size);
  // The same f gave 7 and 50 after the first call, so these zeros must be written by the function
  // and are not just untouched fields.
  EXPECT_EQ(+f.lZOrder, 0);
  EXPECT_EQ(+f.dwPayload, 0u);
  // A trailing area shorter than 44 bytes has no z-order.
  h.dwTrailing = 40;
  hb::StoreRecord(rec.data(), h);
  MakeFloatHeaderFromPageFrame(f, rec.data(), rec.size());
  // The payload is the object's size less the trailing area: 100 - 40 = 60 here, and 100 - 50 = 50
  // in the first call.
  EXPECT_EQ(+f.dwPayload, 60u);
  EXPECT_EQ(+f.lZOrder, 0);
}

TEST(HostFormat, FloatHeaderFromInlineObject) {
  HB_OBJECT o{};
  o.wWidth = 0xFFFF;  // read as signed
  o.wHeight = 300;
  o.wScaleX = 50;
  o.wScaleY = 60;
  o.dwPayload = 12;
  HB_OBJECT_EXT x{};
  x.wNameId = 3;
  x.wTransparency = 9;
  HB_FLOAT_OBJECT f{};
  MakeFloatHeaderFromInlineObject(f, o, &x);
  EXPECT_EQ(+f.wKind, hb::HO_IMAGE);
  EXPECT_EQ(+f.lWidth, -1);
  EXPECT_EQ(+f.wScaleX, 50);
  EXPECT_EQ(+f.wScaleY, 60);
  EXPECT_EQ(+f.wNameId, 3);
  EXPECT_EQ(+f.wTransparency, 9);
  EXPECT_EQ(+f.dwPayload, 12u);
  o.wScale = 80;
  o.dwKind = hb::HO_CHART;
  MakeFloatHeaderFromInlineObject(f, o, nullptr);
  EXPECT_EQ(+f.wKind, hb::HO_CHART);
  // o was given 50 and 60 for the two axes above, yet with wScale at 80 and no extension passed,
  // both axes take 80.
  EXPECT_EQ(+f.wScaleX, 80);
  EXPECT_EQ(+f.wScaleY, 80);
  // f held name id 3 from the call before; without an extension it goes back to 0.
  EXPECT_EQ(+f.wNameId, 0);
}

TEST(HostFormat, DecodeEntityReference) {
  struct Case {
    std::u16string_view in;
    char16_t out;
  } cases[] = {{u"", 0},       {u"#65", u'A'},      {u"#31", u'X'},  {u"#65536", u'X'},
               {u"#6a", 0},    {u"#", 0},           {u"nbsp", 0xA0}, {u"amp", u'&'},
               {u"quot", u'"'}, {u"apos", u'\''},   {u"AMP", 0},     {u"#99999999999999999999", u'X'},
               {u"#00065", u'A'}, {u"ltx", 0}};
  // An expected 0 marks text that is no known reference, and X replaces a number outside the
  // accepted range, such as 31 or 65536. The 20-digit case must not wrap round into a valid
  // character. A char16_t view cannot be streamed into the message, so a failure shows its length.
  for (const auto& c : cases) EXPECT_EQ(DecodeEntityReference(c.in), c.out) << c.in.size();
}

TEST(HostFormat, UpperCaseChar) {
  EXPECT_EQ(UpperCaseChar(u'a'), u'A');
  EXPECT_EQ(UpperCaseChar(u'Z'), u'Z');
  // The brace directly follows z and the backquote directly precedes a, so these two lines catch a
  // range that is off by one.
  EXPECT_EQ(UpperCaseChar(u'{'), u'{');
  EXPECT_EQ(UpperCaseChar(u'`'), u'`');
  EXPECT_EQ(UpperCaseChar(0xE9), 0xC9);
  // The division sign sits among the accented small letters but has no capital form.
  EXPECT_EQ(UpperCaseChar(0xF7), 0xF7);
  EXPECT_EQ(UpperCaseChar(0x101), 0x100);
  // Here the even code is the small letter, while in the pair above it is the odd one, so one
  // parity rule for the whole block would fail.
  EXPECT_EQ(UpperCaseChar(0x13A), 0x139);
  EXPECT_EQ(UpperCaseChar(0x3B1), 0x391);
  EXPECT_EQ(UpperCaseChar(0x436), 0x416);
  EXPECT_EQ(UpperCaseChar(0x4E00), 0x4E00);
}

TEST(HostFormat, CharToCodePage) {
  char buf[8] = {};
  EXPECT_EQ(CharToCodePage(1252, 0x20AC, buf, 8), 1);
  EXPECT_EQ(static_cast<unsigned char>(buf[0]), 0x80);
  EXPECT_EQ(buf[1], 0);
  // No exact form: 0, never a best fit.
  EXPECT_EQ(CharToCodePage(1252, 0x4E00, buf, 8), 0);
  // The letter has a form in the code page; the 0 comes from the buffer having no room.
  EXPECT_EQ(CharToCodePage(1252, u'a', buf, 0), 0);
}

TEST(HostFormat, CopyStringToGlobalMemory) {
  CGlobalMem holder;
  CopyStringToGlobalMemory(u"Title", holder);
  ASSERT_NE(holder.Handle(), nullptr);
  // Five letters and the NUL make 6 units of 2 bytes each.
  EXPECT_EQ(plat::GlobalSize(holder.Handle()), 12u);
  const BYTE* p = static_cast<const BYTE*>(holder.Lock());
  EXPECT_EQ(p[0], 'T');
  EXPECT_EQ(p[10], 0);
  EXPECT_EQ(p[11], 0);
  holder.Unlock();
  CopyStringToGlobalMemory(u"", holder);
  // An empty string yields no block at all, and the handle from the previous call is gone from the
  // holder.
  EXPECT_EQ(holder.Handle(), nullptr);
}
