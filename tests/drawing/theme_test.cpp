// The theme part: colour slots and their lookup, font slots, style lists.
#include <gtest/gtest.h>

#include <string>

#include "drawing/ooxml_names.h"
#include "drawing_probe.h"
#include "platform/syscolor.h"
#include "xml/attr_values.h"
#include "xml/name_tables.h"

namespace drawingtest {
namespace {

using ooxml::kNoColor;

// Expected values are in COLORREF order, so 0x00BD814F is 4F81BD in the theme's notation. The Bg
// and Tx slots are copies: Bg1 shows the white of Lt1, and Tx1 takes over the sysClr kind of Dk1
// as well as its colour. A kind of -1 marks a slot that no element has filled.
TEST(Theme, SlotsAndTheirCopies) {
  DrawingProbe probe;
  ASSERT_EQ(probe.ReadThemeXml(SampleTheme()), 0);
  const FI_THEME& t = probe.Theme();
  EXPECT_EQ(t.colors[0].resolved, 0x00BD814Fu);
  EXPECT_EQ(t.colors[5].resolved, 0x004696F7u);
  EXPECT_EQ(t.colors[FI_THEME::kDk1].kind, elem_idx::sysClr);
  EXPECT_EQ(t.colors[FI_THEME::kDk1].resolved, 0x00000000u);
  EXPECT_EQ(t.colors[FI_THEME::kLt1].resolved, 0x00FFFFFFu);
  EXPECT_EQ(t.colors[FI_THEME::kHlink].resolved, 0x00FF0000u);
  EXPECT_EQ(t.colors[FI_THEME::kFolHlink].resolved, 0x00800080u);
  EXPECT_EQ(t.colors[FI_THEME::kBg1].resolved, 0x00FFFFFFu);
  EXPECT_EQ(t.colors[FI_THEME::kBg2].resolved, 0x00E1ECEEu);
  EXPECT_EQ(t.colors[FI_THEME::kTx1].kind, elem_idx::sysClr);
  EXPECT_EQ(t.colors[FI_THEME::kTx2].resolved, 0x007D491Fu);
  EXPECT_EQ(t.colors[FI_THEME::kPhClr].kind, -1);
  EXPECT_EQ(probe.DefaultDrawingColor(), 0x00FFFFFFu);
}

// A shade or tint of -1 means none is given. Zero is a real value and leads to black or white.
struct LookupCase {
  std::int32_t slot, shade, tint;
  COLORREF expected;
};

TEST(Theme, LookupsApplyShadeAndTint) {
  DrawingProbe probe;
  ASSERT_EQ(probe.ReadThemeXml(SampleTheme()), 0);
  // Slot 0 is 4F81BD, with a lightness of 268/510. Shade 191 scales that to about 0.394 at the
  // same hue and saturation, which gives channels of 54.7, 96.2 and 145.99, cut down to 36, 60 and
  // 91 hex. Rounding would give other values. Tint 153 raises the lightness to about 0.715 instead
  // and gives 95, B3 and D7 for blue, green and red in reverse: D7 is the blue byte.
  const LookupCase cases[] = {
      {0, -1, -1, 0x00BD814F},   // stored colour unchanged
      {0, 191, -1, 0x00916036},  // luminance scaled by 191/255
      {0, -1, 153, 0x00D7B395},  // L x 153/255 + 102/255
      {0, 191, 153, 0x00D7B395}, // the tint wins
      {0, 0, -1, 0x00000000},    // shaded to black
      {0, -1, 0, 0x00FFFFFF},    // tinted to white
      {14, -1, -1, kNoColor},    // placeholder
      {-1, -1, -1, kNoColor},
      {17, -1, -1, kNoColor},
      {FI_THEME::kTx1, 191, -1, 0x00000000},
  };
  // Both passes must agree, for kNoColor as much as for real colours.
  for (int pass = 0; pass < 2; ++pass) {  // the second pass is answered from the cache
    for (const LookupCase& c : cases) {
      EXPECT_EQ(probe.ResolveThemeColor(CThemeColorRef{c.slot, c.shade, c.tint}), c.expected)
          << c.slot << "/" << c.shade << "/" << c.tint << " pass " << pass;
    }
  }
}

TEST(Theme, CacheAnswersRepeatsAndSlotCopiesRenewIt) {
  DrawingProbe probe;
  ASSERT_EQ(probe.ReadThemeXml(SampleTheme()), 0);
  // The writable state lets the test change a slot behind the cache's back, which the copy
  // function would not allow.
  FI_THEME& t = probe.ThemeState();
  const CThemeColorRef accent{0, 191, -1};
  EXPECT_EQ(probe.ResolveThemeColor(accent), 0x00916036u);
  // The entry keeps the shade beside the result, so that a lookup with another shade can be told
  // apart.
  EXPECT_EQ(t.cache[0].shade, 191);
  EXPECT_EQ(t.cache[0].result, 0x00916036u);
  // The cache answers without looking at the slot again.
  t.colors[0].SetRgb(0x000000FF);
  // The old colour is the expected one: writing to a slot directly does not renew its lookups.
  // Code that changes a slot after lookups has to make the cache forget them, as
  // CopyThemeColorSlot does.
  EXPECT_EQ(probe.ResolveThemeColor(accent), 0x00916036u);

  // A slot copy (as w:clrSchemeMapping makes) after a cached lookup gives
  // the new colour.
  const CThemeColorRef background{FI_THEME::kBg1, -1, -1};
  EXPECT_EQ(probe.ResolveThemeColor(background), 0x00FFFFFFu);
  // The destination comes first, then the source: Bg1 receives the colour of Dk2, and its kind
  // becomes srgbClr along with it.
  probe.CopyThemeColorSlot(FI_THEME::kBg1, FI_THEME::kDk2);
  EXPECT_EQ(probe.ResolveThemeColor(background), 0x007D491Fu);
  EXPECT_EQ(t.colors[FI_THEME::kBg1].kind, elem_idx::srgbClr);
  probe.CopyThemeColorSlot(0, 0);  // a slot onto itself only forgets its lookup
  double h = 0, s = 0, l = 0;
  ooxml::RgbToHsl(0x000000FF, h, s, l);
  // With the lookup forgotten, the red written above finally shows. Its lightness of 0.5 is scaled
  // by 191/255 to about 0.375; using the same conversion functions keeps the rounding equal.
  EXPECT_EQ(probe.ResolveThemeColor(accent), ooxml::HslToRgb(h, s, l * 191 / 255.0));
}

TEST(Theme, NoThemeResolvesNothing) {
  DrawingProbe probe;
  EXPECT_EQ(probe.ResolveThemeColor(CThemeColorRef{FI_THEME::kBg1, -1, -1}), kNoColor);
  EXPECT_EQ(probe.ResolveThemeColor(CThemeColorRef{0, 100, -1}), kNoColor);
  // The same lookup is repeated on purpose: the first miss must not leave anything behind that the
  // second takes for a colour.
  EXPECT_EQ(probe.ResolveThemeColor(CThemeColorRef{0, 100, -1}), kNoColor);
  // Without a theme the default is system colour 8, the window text colour, instead of the Bg1
  // slot.
  EXPECT_EQ(probe.DefaultDrawingColor(), plat::GetSysColor(8));
}

TEST(Theme, FontSlots) {
  DrawingProbe probe;
  ASSERT_EQ(probe.ReadThemeXml(SampleTheme()), 0);
  // ThemeFont gives an index into the font list, and FontFace turns that index into a name.
  const auto face = [&](std::int32_t slot) {
    return std::u16string(probe.FontFace(static_cast<std::size_t>(probe.ThemeFont(slot))));
  };
  EXPECT_EQ(face(kThemeFontMajorAscii), u"Major Face");
  // One latin typeface serves both the Ascii and the HAnsi slot.
  EXPECT_EQ(face(kThemeFontMajorHAnsi), u"Major Face");
  EXPECT_EQ(face(kThemeFontMinorAscii), u"Minor Face");
  EXPECT_EQ(face(kThemeFontMinorHAnsi), u"Minor Face");
  // Empty typefaces are Times New Roman, the default font.
  for (std::int32_t slot : {kThemeFontMajorBidi, kThemeFontMajorEastAsia, kThemeFontMinorBidi,
                            kThemeFontMinorEastAsia}) {
    EXPECT_EQ(face(slot), u"Times New Roman");
    // The index is compared as well as the name, so an empty typeface has to share the default
    // font's entry and not add a second one of the same name.
    EXPECT_EQ(probe.ThemeFont(slot), probe.DefaultFont());
  }
  const FI_FONT& minor =
      probe.FontRecord(static_cast<std::size_t>(probe.ThemeFont(kThemeFontMinorAscii)));
  // 34 is 0x22: the swiss family (0x20) with variable pitch (2).
  EXPECT_EQ(minor.pitchAndFamily, 34);
  EXPECT_EQ(minor.trailing, elem_idx::latin);
}

TEST(Theme, StyleLists) {
  DrawingProbe probe;
  ASSERT_EQ(probe.ReadThemeXml(SampleTheme()), 0);
  const FI_THEME& t = probe.Theme();
  // The sizes are asserted, not just expected, because the lines below index and dereference the
  // entries.
  ASSERT_EQ(t.fillStyles.size(), 3u);
  EXPECT_EQ(t.fillStyles[0]->kind, elem_idx::solidFill);
  EXPECT_EQ(t.fillStyles[0]->solid->kind, elem_idx::schemeClr);
  // Slot 14 is the placeholder, which has no colour of its own, so the fill keeps its schemeClr
  // reference. Compare the first line style below, where accent1 has already been replaced by its
  // srgbClr.
  EXPECT_EQ(t.fillStyles[0]->solid->schemeSlot, 14);
  const auto& gradient = *t.fillStyles[1]->gradient;
  EXPECT_EQ(t.fillStyles[1]->kind, elem_idx::gradFill);
  EXPECT_EQ(gradient.rotWithShape, 1);
  ASSERT_EQ(gradient.stops->stops.size(), 2u);
  // Positions are in thousandths of a percent, so 100000 is the far end of the gradient.
  EXPECT_EQ(gradient.stops->stops[1]->pos, 100000);
  EXPECT_EQ(gradient.stops->stops[1]->transforms.size(), 1u);
  EXPECT_EQ(gradient.shade->kind, elem_idx::lin);
  // Angles are in 60000ths of a degree: 16200000 is 270 degrees.
  EXPECT_EQ(gradient.shade->linAngle, 16200000);
  EXPECT_EQ(gradient.shade->linScaled, 1);
  EXPECT_EQ(t.fillStyles[2]->kind, elem_idx::noFill);

  ASSERT_EQ(t.bgFillStyles.size(), 2u);
  const auto& path = *t.bgFillStyles[1]->gradient->shade;
  EXPECT_EQ(path.kind, elem_idx::path);
  EXPECT_EQ(path.pathType, 0);
  // The edges are percentages in thousandths and may lie outside the shape: -80000 is -80%, 180000
  // is 180%.
  EXPECT_EQ(path.fillToRect.t, -80000);
  EXPECT_EQ(path.fillToRect.b, 180000);
  EXPECT_EQ(t.bgFillStyles[1]->gradient->stops->stops[0]->resolved, 0x000000FFu);

  ASSERT_EQ(t.lineStyles.size(), 3u);
  const ooxml::CLineProperties& first = *t.lineStyles[0];
  // Line widths are in EMU, 12700 to the point: 9525 is 0.75 pt, and 38100 below is 3 pt.
  EXPECT_EQ(first.w, 9525);
  EXPECT_EQ(first.cap, 0);
  EXPECT_EQ(first.cmpd, 1);
  EXPECT_EQ(first.algn, 0);
  EXPECT_EQ(first.fill.kind, elem_idx::solidFill);
  EXPECT_EQ(first.fill.solid->kind, elem_idx::srgbClr);  // accent1, already read
  EXPECT_EQ(first.dash.preset, 6);
  EXPECT_EQ(t.lineStyles[2]->w, 38100);
  // A line without a fill element keeps -1, which differs from an explicit noFill.
  EXPECT_EQ(t.lineStyles[2]->fill.kind, -1);
}

TEST(Theme, StrictNamespaceAndIgnoredParts) {
  DrawingProbe probe;
  ASSERT_EQ(probe.ReadThemeXml(SampleTheme(kAStrict)), 0);
  EXPECT_EQ(probe.Theme().colors[0].resolved, 0x00BD814Fu);
  EXPECT_EQ(probe.Theme().fillStyles.size(), 3u);

  // Another root, or the scheme outside a:themeElements, is not read.
  DrawingProbe other;
  const std::string wrongRoot = std::string("<a:notTheme xmlns:a=\"") + kA +
                                "\"><a:themeElements><a:clrScheme><a:accent1><a:srgbClr "
                                "val=\"FF0000\"/></a:accent1></a:clrScheme></a:themeElements>"
                                "</a:notTheme>";
  // Content that is passed over is no error: the read still returns 0, and the slot stays
  // unfilled.
  ASSERT_EQ(other.ReadThemeXml(wrongRoot), 0);
  EXPECT_EQ(other.Theme().colors[0].kind, -1);
  // Two misplaced schemes in one part: accent1 sits in a scheme directly under the root, and
  // accent2 in a full a:themeElements that is nested too deep. Each has its own slot, so the
  // checks show which one was wrongly read.
  const std::string outside = std::string("<a:theme xmlns:a=\"") + kA +
                              "\"><a:clrScheme><a:accent1><a:srgbClr val=\"FF0000\"/>"
                              "</a:accent1></a:clrScheme><a:objectDefaults><a:themeElements>"
                              "<a:clrScheme><a:accent2><a:srgbClr val=\"FF0000\"/></a:accent2>"
                              "</a:clrScheme></a:themeElements></a:objectDefaults></a:theme>";
  ASSERT_EQ(other.ReadThemeXml(outside), 0);
  EXPECT_EQ(other.Theme().colors[0].kind, -1);
  EXPECT_EQ(other.Theme().colors[1].kind, -1);
}

TEST(Theme, SlotGivenTwiceIsFilledTwice) {
  DrawingProbe probe;
  const std::string xml = std::string("<a:theme xmlns:a=\"") + kA +
                          "\"><a:themeElements><a:clrScheme>"
                          "<a:accent1><a:srgbClr val=\"FF0000\"><a:lumMod val=\"50000\"/>"
                          "</a:srgbClr></a:accent1>"
                          "<a:accent1><a:srgbClr val=\"00FF00\"><a:inv/></a:srgbClr></a:accent1>"
                          "<a:dk1><a:schemeClr val=\"accent1\"/></a:dk1>"
                          "</a:clrScheme></a:themeElements></a:theme>";
  ASSERT_EQ(probe.ReadThemeXml(xml), 0);
  const ooxml::CDrawingColor& accent = probe.Theme().colors[0];
  // The second element decides the colour: 00FF00 inverted is FF00FF. The lumMod of the first has
  // no effect on the result.
  EXPECT_EQ(accent.resolved, 0x00FF00FFu);
  // The transform list is not emptied between the two elements, so it holds both the lumMod and
  // the inv.
  EXPECT_EQ(accent.transforms.size(), 2u);
  // The dk1 element follows both accent1 elements, so it refers to the final colour, and the Tx1
  // copy repeats it.
  EXPECT_EQ(probe.Theme().colors[FI_THEME::kTx1].resolved, 0x00FF00FFu);  // via dk1
}

TEST(Theme, ReferenceIndexesOfStyleLists) {
  // Every child of a style list takes a place, so that references count
  // the children; other children of the line list take none.
  DrawingProbe probe;
  const std::string xml = std::string("<a:theme xmlns:a=\"") + kA +
                          "\"><a:themeElements><a:fmtScheme><a:fillStyleLst>"
                          "<a:noFill/><a:unknownFill/><a:grpFill/><a:pattFill prst=\"pct5\">"
                          "<a:fgClr><a:srgbClr val=\"FF0000\"/></a:fgClr><a:bgClr><a:prstClr "
                          "val=\"white\"/></a:bgClr></a:pattFill>"
                          "<a:blipFill dpi=\"96\" rotWithShape=\"0\"><a:blip r:embed=\"rId7\" "
                          "xmlns:r=\"" + kR + "\"/><a:tile algn=\"ctr\" flip=\"xy\" sx=\"50000\" "
                          "sy=\"50000\"/></a:blipFill>"
                          "</a:fillStyleLst><a:lnStyleLst><a:ln/><a:other/><a:ln/></a:lnStyleLst>"
                          "</a:fmtScheme></a:themeElements></a:theme>";
  ASSERT_EQ(probe.ReadThemeXml(xml), 0);
  const FI_THEME& t = probe.Theme();
  ASSERT_EQ(t.fillStyles.size(), 5u);
  // The unknown element holds its place with a kind of -1; without it, grpFill would move from
  // index 2 to 1 and references would hit the wrong fill.
  EXPECT_EQ(t.fillStyles[1]->kind, -1);
  EXPECT_EQ(t.fillStyles[2]->kind, elem_idx::grpFill);
  const ooxml::CPatternFillProperties& pattern = *t.fillStyles[3]->pattern;
  EXPECT_EQ(pattern.prst, ooxml::LookUpName(u"pct5", ooxml::PresetPatternNames));
  EXPECT_EQ(pattern.fgClr.resolved, 0x000000FFu);
  EXPECT_EQ(pattern.bgClr.resolved, 0x00FFFFFFu);
  const ooxml::CBlipFillProperties& picture = *t.fillStyles[4]->picture;
  EXPECT_EQ(picture.dpi, 96);
  EXPECT_EQ(picture.rotWithShape, 0);
  // The picture is kept as its relationship id.
  EXPECT_EQ(picture.blip->embed, u"rId7");
  EXPECT_EQ(picture.tile.fillMode, elem_idx::tile);
  EXPECT_EQ(picture.tile.algn, 3);
  EXPECT_EQ(picture.tile.flip, 2);
  EXPECT_EQ(picture.tile.sx, 50000);
  // The tile gives no tx, and the special value keeps that apart from an offset of 0.
  EXPECT_EQ(picture.tile.tx, ooxml::kUnsetCoordinate);
  EXPECT_EQ(t.lineStyles.size(), 2u);
}

TEST(Theme, DamagedThemeFailsWithTheParseCode) {
  DrawingProbe probe;
  // The text ends with two elements still open.
  EXPECT_EQ(probe.ReadThemeXml(std::string("<a:theme xmlns:a=\"") + kA + "\"><a:themeElements>"),
            2);
  DrawingProbe doctype;
  // Here the XML is well formed and the entity is not used, yet the document type declaration
  // alone brings the same code.
  EXPECT_EQ(doctype.ReadThemeXml(std::string("<!DOCTYPE a:theme [<!ENTITY e \"x\">]><a:theme "
                                             "xmlns:a=\"") + kA + "\"/>"),
            2);
}

TEST(Theme, EverySystemColourNameHasABrush) {
  // dk1 and lt1 come through the system colours in almost every theme: each
  // name resolves, whatever its colour.
  for (std::int32_t i = 0; i < kSystemColorNameCount; ++i) {
    const std::int32_t index = SystemColorIndex(i);
    // The brush is the test for a valid index, since GetSysColor returns 0 for an unknown one, and
    // 0 is also black.
    EXPECT_NE(plat::GetSysColorBrush(index), nullptr) << i;
    // The start value has a non-zero top byte, which no system colour has, so a parse that
    // succeeds without writing c is caught by the comparison.
    COLORREF c = 0x12345678u;
    EXPECT_TRUE(ParseSystemColor(SystemColorNameTable[i], c)) << i;
    EXPECT_EQ(c, plat::GetSysColor(index));
  }
}

}  // namespace
}  // namespace drawingtest

namespace drawingtest {
namespace {

TEST(Theme, ManyStyleListEntries) {
  // 100,000 entries in each list are read, one per child.
  constexpr int kEntries = 100000;
  std::string xml = std::string("<a:theme xmlns:a=\"") + kA + "\"><a:themeElements><a:fmtScheme>";
  xml += "<a:fillStyleLst>";
  for (int i = 0; i < kEntries; ++i) {
    // Even places get a solid fill and odd ones an empty fill, 50,000 of each, so entries with and
    // without a child element alternate. The part has no colour scheme, so accent1 refers to an
    // unfilled slot; the entries are still counted.
    xml += (i % 2) ? "<a:noFill/>" : "<a:solidFill><a:schemeClr val=\"accent1\"/></a:solidFill>";
  }
  xml += "</a:fillStyleLst><a:bgFillStyleLst>";
  for (int i = 0; i < kEntries; ++i) xml += "<a:grpFill/>";
  xml += "</a:bgFillStyleLst><a:lnStyleLst>";
  for (int i = 0; i < kEntries; ++i) xml += "<a:ln w=\"9525\"/>";
  xml += "</a:lnStyleLst></a:fmtScheme></a:themeElements></a:theme>";
  DrawingProbe probe;
  ASSERT_EQ(probe.ReadThemeXml(xml), 0);
  EXPECT_EQ(probe.Theme().fillStyles.size(), static_cast<std::size_t>(kEntries));
  EXPECT_EQ(probe.Theme().bgFillStyles.size(), static_cast<std::size_t>(kEntries));
  EXPECT_EQ(probe.Theme().lineStyles.size(), static_cast<std::size_t>(kEntries));
  // Checking the last width shows that the final entry was read with its attributes, not merely
  // counted.
  EXPECT_EQ(probe.Theme().lineStyles.back()->w, 9525);
}

}  // namespace
}  // namespace drawingtest
