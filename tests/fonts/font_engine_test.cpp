// The font engines and one conversion's questions to them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fonts_fixture.h"
#include "platform/font_engine.h"

namespace {

TEST(NullFontEngine, SubstitutesEveryFaceWithANamelessFont) {
  plat::FontInfo info;
  info.charset = 5;
  ASSERT_TRUE(plat::NullFontEngine().Select(u"Arial", 1, info));
  EXPECT_TRUE(info.face.empty());
  EXPECT_FALSE(info.hasNameTable || info.hasMetrics || info.hasOutlineMetrics);
  EXPECT_EQ(info.charset, 0);
}

TEST(FixedFontEngine, ServesItsFontsByAnyOfTheirNamesAndSubstitutesTheRest) {
  plat::FixedFontEngine engine;
  plat::FontInfo info;
  ASSERT_TRUE(engine.Select(u"arial", 1, info));
  EXPECT_EQ(info.face, u"Arial");  // the font's own spelling
  EXPECT_EQ(info.signature.fsCsb[0], 0x1FFu);
  EXPECT_TRUE(info.hasNameTable && info.hasOutlineMetrics && info.hasMetrics);
  EXPECT_EQ(info.panose[1], 11);
  // The Japanese family name gives the font, which goes by its English name.
  ASSERT_TRUE(engine.Select(u"\uFF2D\uFF33 \u660E\u671D", 1, info));
  EXPECT_EQ(info.face, u"MS Mincho");
  EXPECT_EQ(info.charset, 128);
  // Unknown faces and charsets a font does not cover are substituted.
  ASSERT_TRUE(engine.Select(u"Calibri", 1, info));
  EXPECT_EQ(info.face, u"Arial");
  EXPECT_FALSE(info.hasMetrics);
  ASSERT_TRUE(engine.Select(u"Fixture Retry", 238, info));
  EXPECT_EQ(info.face, u"Arial");
  ASSERT_TRUE(engine.Select(u"Fixture Cyrillic", 204, info));
  EXPECT_EQ(info.face, u"Fixture Cyrillic");
  ASSERT_TRUE(engine.Select(u"Courier", 1, info));
  EXPECT_FALSE(info.hasNameTable);
  EXPECT_FALSE(info.hasOutlineMetrics);
  EXPECT_EQ(info.pitchAndFamily, 0x30);
  plat::FixedFontEngine empty(std::vector<plat::FixedFont>{});
  EXPECT_FALSE(empty.Select(u"Arial", 1, info));
}

TEST(FontQueries, AsksEachDistinctRequestOnceAndAtMostTheBudget) {
  plat::FixedFontEngine engine;
  plat::FontQueries queries(engine);
  const plat::FontInfo* a = queries.Select(u"Arial", 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(queries.Select(u"ARIAL", 1), a);  // ASCII case folded
  EXPECT_NE(queries.Select(u"Arial", 204), nullptr);  // another charset is another request
  EXPECT_EQ(engine.SelectCount(), 2u);
  // Faces are looked at up to 31 units.
  const std::u16string longer(40, u'x');
  queries.Select(longer, 1);
  queries.Select(longer.substr(0, 31) + u"yyy", 1);
  EXPECT_EQ(engine.SelectCount(), 3u);
  for (int i = 0; i < 3000; ++i) queries.Select(u"Face " + std::u16string(1, char16_t(0x4E00 + i)), 1);
  EXPECT_EQ(engine.SelectCount(), plat::FontQueries::kMaxQueries);
  EXPECT_EQ(queries.EngineQueries(), plat::FontQueries::kMaxQueries);
  // Past the budget a new request finds no font; answers already had stay.
  EXPECT_EQ(queries.Select(u"Times New Roman", 1), nullptr);
  EXPECT_EQ(queries.Select(u"Arial", 1), a);
  plat::FixedFontEngine none(std::vector<plat::FixedFont>{});
  plat::FontQueries failing(none);
  EXPECT_EQ(failing.Select(u"Arial", 1), nullptr);
  EXPECT_EQ(failing.Select(u"Arial", 1), nullptr);
  EXPECT_EQ(none.SelectCount(), 1u);
}

TEST(SystemFontEngine, ReadsAnInstalledFontFromItsFileAndSubstitutesAMissingOne) {
  fonttest::Os2Table expected;
  if (!std::filesystem::exists(fonttest::kDejaVuSans) || !fonttest::ReadOs2(fonttest::kDejaVuSans, expected)) {
    GTEST_SKIP() << "DejaVu Sans (fonts-dejavu-core) not installed";
  }
  plat::FontInfo info;
  ASSERT_TRUE(plat::SystemFontEngine().Select(u"dejavu sans", 1, info));
  EXPECT_EQ(info.face, u"DejaVu Sans");
  for (int k = 0; k < 4; ++k) EXPECT_EQ(info.signature.fsUsb[k], expected.usb[k]) << k;
  EXPECT_EQ(info.signature.fsCsb[0], expected.csb[0]);
  EXPECT_EQ(info.signature.fsCsb[1], expected.csb[1]);
  EXPECT_NE(info.signature.fsCsb[0], 0u);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(info.panose[k], expected.panose[k]) << k;
  EXPECT_TRUE(info.hasNameTable);
  EXPECT_GT(info.nameTable.size(), 6u);
  EXPECT_TRUE(info.hasOutlineMetrics && info.hasMetrics);
  EXPECT_EQ(info.pitchAndFamily & 0xF1, 0x21);  // swiss, variable pitch
  EXPECT_EQ(info.charset, 0);
  // A face that is not installed is served by another font, which is not read.
  ASSERT_TRUE(plat::SystemFontEngine().Select(u"Arial", 1, info));
  EXPECT_NE(info.face, u"Arial");
  EXPECT_FALSE(info.hasMetrics);
  EXPECT_EQ(info.signature.fsCsb[0], 0u);
}

}  // namespace
