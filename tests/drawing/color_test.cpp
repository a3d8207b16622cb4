// DrawingML colours: colour choices, transforms and their arithmetic.
#include <gtest/gtest.h>
#include <pthread.h>

#include <climits>
#include <string>
#include <vector>

#include "drawing/drawing_color.h"
#include "drawing_probe.h"
#include "xml/name_tables.h"

namespace drawingtest {
namespace {

using ooxml::CDrawingColor;
using ooxml::kNoColor;

// One row of the table: content goes to a fresh probe, and the colour that comes back is compared
// with resolved and alpha. The name appears only in failure messages, so a new case needs a row
// here and no new code.
struct ColorCase {
  const char* name;
  const char* content;  // children of the colour target
  // COLORREF keeps red in the low byte, so the text FF0000 is expected as 0x000000FF. A row whose
  // content yields no colour expects kNoColor, which must stay distinct from black, 0x00000000.
  COLORREF resolved;
  // Opacity in thousandths of a percent, 0 to 100000, or -1 where no alpha transform was accepted.
  // Relative transforms count from 100000 when it is still -1: alphaMod 50000 gives 50000, and
  // alphaOff -30000 after it gives 20000.
  std::int32_t alpha;
};

// Resolved colours of colour choices and transforms, without a theme.
const ColorCase kColorCases[] = {
    {"lumMod halves red", "<a:srgbClr val=\"FF0000\"><a:lumMod val=\"50000\"/></a:srgbClr>",
     0x0000007F, -1},
    {"round trip through HSL truncates",
     "<a:srgbClr val=\"4F81BD\"><a:lumMod val=\"100000\"/></a:srgbClr>", 0x00BD804F, -1},
    {"plain srgbClr", "<a:srgbClr val=\"4F81BD\"/>", 0x00BD814F, -1},
    {"black srgbClr", "<a:srgbClr val=\"000000\"/>", 0x00000000, -1},
    // Black is a colour: H, S and L reaching 0 through a transform is black.
    {"black srgbClr with lumMod", "<a:srgbClr val=\"000000\"><a:lumMod val=\"75000\"/></a:srgbClr>",
     0x00000000, -1},
    {"shade to black", "<a:srgbClr val=\"FF0000\"><a:shade val=\"0\"/></a:srgbClr>", 0x00000000, -1},
    {"hslClr all zero is black", "<a:hslClr hue=\"0\" sat=\"0\" lum=\"0\"/>", 0x00000000, -1},
    {"hslClr without values is no colour", "<a:hslClr/>", kNoColor, -1},
    {"hslClr grey", "<a:hslClr hue=\"0\" sat=\"0\" lum=\"50000\"/>", 0x007F7F7F, -1},
    {"hslClr sat out of range ignored", "<a:hslClr hue=\"0\" sat=\"100001\" lum=\"50000\"/>",
     0x007F7F7F, -1},
    {"alphaMod on opaque", "<a:srgbClr val=\"FF0000\"><a:alphaMod val=\"50000\"/></a:srgbClr>",
     0x000000FF, 50000},
    {"alphaMod then alphaOff",
     "<a:srgbClr val=\"FF0000\"><a:alphaMod val=\"50000\"/><a:alphaOff val=\"-30000\"/></a:srgbClr>",
     0x000000FF, 20000},
    {"alphaOff clamps at 0",
     "<a:srgbClr val=\"FF0000\"><a:alpha val=\"10000\"/><a:alphaOff val=\"-30000\"/></a:srgbClr>",
     0x000000FF, 0},
    {"alphaOff on opaque clamps at 100000",
     "<a:srgbClr val=\"FF0000\"><a:alphaOff val=\"30000\"/></a:srgbClr>", 0x000000FF, 100000},
    {"hueOff does not wrap", "<a:srgbClr val=\"FF0000\"><a:hueOff val=\"30000000\"/></a:srgbClr>",
     0x000000FF, -1},
    {"red out of range ignored", "<a:srgbClr val=\"808080\"><a:red val=\"150000\"/></a:srgbClr>",
     0x00808080, -1},
    {"redMod negative ignored", "<a:srgbClr val=\"808080\"><a:redMod val=\"-1\"/></a:srgbClr>",
     0x00808080, -1},
    {"alpha above range ignored", "<a:srgbClr val=\"808080\"><a:alpha val=\"100001\"/></a:srgbClr>",
     0x00808080, -1},
    {"transform without val ignored", "<a:srgbClr val=\"808080\"><a:lumMod/></a:srgbClr>",
     0x00808080, -1},
    {"gamma ignored", "<a:srgbClr val=\"808080\"><a:gamma/><a:invGamma/></a:srgbClr>", 0x00808080,
     -1},
    {"comp", "<a:srgbClr val=\"C86432\"><a:comp/></a:srgbClr>", 0x00966400, -1},
    {"comp on grey", "<a:srgbClr val=\"808080\"><a:comp/></a:srgbClr>", 0x00808080, -1},
    {"inv", "<a:srgbClr val=\"C86432\"><a:inv/></a:srgbClr>", 0x00CD9B37, -1},
    {"gray", "<a:srgbClr val=\"C86432\"><a:gray/></a:srgbClr>", 0x00747474, -1},
    {"inv on no colour", "<a:prstClr val=\"noSuchColour\"><a:inv/></a:prstClr>", kNoColor, -1},
    {"red sets a byte", "<a:srgbClr val=\"000000\"><a:red val=\"50000\"/></a:srgbClr>", 0x00000080,
     -1},
    {"greenOff clamps", "<a:srgbClr val=\"00F000\"><a:greenOff val=\"50000\"/></a:srgbClr>",
     0x0000FF00, -1},
    {"blueMod", "<a:srgbClr val=\"000080\"><a:blueMod val=\"50000\"/></a:srgbClr>", 0x00400000, -1},
    {"transforms act in document order",
     "<a:srgbClr val=\"FF0000\"><a:lumMod val=\"50000\"/><a:inv/></a:srgbClr>", 0x00FFFF80, -1},
    {"prstClr", "<a:prstClr val=\"aliceBlue\"/>", 0x00FFF8F0, -1},
    {"prstClr dkGray", "<a:prstClr val=\"dkGray\"/>", 0x00A9A9A9, -1},
    {"prstClr medPurple", "<a:prstClr val=\"medPurple\"/>", 0x00DB7093, -1},
    {"scrgbClr scales linearly", "<a:scrgbClr r=\"100000\" g=\"50000\" b=\"0\"/>", 0x000080FF, -1},
    {"scrgbClr out of range ignored", "<a:scrgbClr r=\"100001\" g=\"0\" b=\"0\"/>", 0x00000000, -1},
    {"sysClr window", "<a:sysClr val=\"window\" lastClr=\"000000\"/>", 0x00FFFFFF, -1},
    {"sysClr unknown", "<a:sysClr val=\"noSuchColour\"/>", kNoColor, -1},
    {"second choice over the first", "<a:srgbClr val=\"FF0000\"/><a:srgbClr val=\"00FF00\"/>",
     0x0000FF00, -1},
};

// Some expected values depend on truncation. Halving the luminance of pure red takes L from 0.5 to
// 0.25, so red becomes 0.5 * 255 = 127.5 and is stored as 127, 0x7F. With inv after it, red is 255
// - 127 = 128 and the other channels are 255, hence 0x00FFFF80; inv first and lumMod second would
// give 0x007F7F00.
TEST(DrawingColor, ChoicesAndTransformsResolve) {
  for (const ColorCase& c : kColorCases) {
    // A new probe for each row keeps the theme and colour state of one case out of the next.
    DrawingProbe probe;
    const CDrawingColor color = probe.Color(c.content);
    EXPECT_EQ(color.resolved, c.resolved) << c.name << std::hex << " got " << color.resolved;
    EXPECT_EQ(color.alpha, c.alpha) << c.name;
  }
}

TEST(DrawingColor, KindsValuesAndTransformList) {
  DrawingProbe probe;
  CDrawingColor c = probe.Color(
      "<a:srgbClr val=\"FF0000\"><a:lumMod val=\"50000\"/><a:red val=\"150000\"/>"
      "<a:inv/></a:srgbClr>");
  EXPECT_EQ(c.kind, elem_idx::srgbClr);
  // The base colour stays as it was given; only resolved takes the effect of the transforms, so
  // the choice can still be told apart from its result.
  EXPECT_EQ(c.srgb, 0x000000FFu);
  const auto list = c.transforms.ToVector();
  ASSERT_EQ(list.size(), 2u);  // the ignored red is not kept
  EXPECT_EQ(list[0].kind, elem_idx::lumMod);
  EXPECT_EQ(list[0].value, 50000);
  EXPECT_EQ(list[1].kind, elem_idx::inv);
  // A transform without a val attribute is stored with the value 0.
  EXPECT_EQ(list[1].value, 0);

  // DrawingML angles are in 60000ths of a degree, so 10800000 is 180 degrees. With full saturation
  // and L = 0.25 the largest channel is 0.5, and 0.5 * 255 truncates to 0x7F in green and blue.
  c = probe.Color("<a:hslClr hue=\"10800000\" sat=\"100000\" lum=\"25000\"/>");
  EXPECT_EQ(c.kind, elem_idx::hslClr);
  EXPECT_EQ(c.hue, 10800000);
  EXPECT_EQ(c.sat, 100000);
  EXPECT_EQ(c.lum, 25000);
  EXPECT_EQ(c.resolved, 0x007F7F00u);  // cyan at quarter luminance

  c = probe.Color("<a:sysClr val=\"windowText\"/>");
  EXPECT_EQ(c.kind, elem_idx::sysClr);
  // Here 0 is a real value and not a missing one, which is why IsSet is checked right after it.
  EXPECT_EQ(c.system, 0u);
  EXPECT_TRUE(c.IsSet());

  c = probe.Color("<a:scrgbClr r=\"0\" g=\"100000\" b=\"0\"/>");
  // The channel keeps its thousandths of a percent, while resolved holds the byte scaled from it,
  // 255.
  EXPECT_EQ(c.scGreen, 100000);
  EXPECT_EQ(c.resolved, 0x0000FF00u);

  // An unknown child leaves no colour choice.
  c = probe.Color("<a:srgbClrr val=\"FF0000\"/>");
  EXPECT_EQ(c.kind, -1);
  EXPECT_EQ(c.resolved, kNoColor);
}

TEST(DrawingColor, SchemeColorsCopyTheSlot) {
  DrawingProbe probe;
  // This is a reference to the probe's own theme, so what is set on it here is seen by the Color
  // calls below without reading a theme part.
  FI_THEME& theme = probe.ThemeState();
  theme.colors[0].kind = elem_idx::srgbClr;
  theme.colors[0].SetRgb(0x00BD814F);
  // The transform is added straight to the list and does not touch the slot's resolved colour.
  // Running lumMod 100000 through HSL would turn 0x00BD814F into 0x00BD804F, so the value expected
  // below also shows that copying a slot does not run its transforms again.
  theme.colors[0].transforms.push_back({elem_idx::lumMod, 100000});

  CDrawingColor c = probe.Color("<a:schemeClr val=\"accent1\"/>");
  EXPECT_EQ(c.kind, elem_idx::srgbClr);
  // The copy takes over the slot's own kind, srgbClr, and so no longer refers to a slot.
  EXPECT_EQ(c.schemeSlot, -1);
  EXPECT_EQ(c.resolved, 0x00BD814Fu);
  EXPECT_EQ(c.transforms.size(), 1u);  // the slot's own transforms come along

  c = probe.Color("<a:schemeClr val=\"accent1\"><a:lumMod val=\"50000\"/></a:schemeClr>");
  // The reference's own transform follows the slot's: one copied and one added.
  EXPECT_EQ(c.transforms.size(), 2u);
  EXPECT_EQ(theme.colors[0].transforms.size(), 1u);  // the slot is not touched

  c = probe.Color("<a:schemeClr val=\"phClr\"/>");
  EXPECT_EQ(c.kind, elem_idx::schemeClr);
  // phClr is a placeholder with no colour of its own in the theme, so the reference is kept as
  // slot 14 and stays unresolved.
  EXPECT_EQ(c.schemeSlot, 14);
  EXPECT_EQ(c.resolved, kNoColor);

  // A slot the theme never gave keeps the scheme form.
  c = probe.Color("<a:schemeClr val=\"accent2\"><a:shade val=\"50000\"/></a:schemeClr>");
  EXPECT_EQ(c.kind, elem_idx::schemeClr);
  EXPECT_EQ(c.schemeSlot, 1);
  EXPECT_EQ(c.resolved, kNoColor);

  c = probe.Color("<a:schemeClr val=\"accent9\"/>");
  EXPECT_EQ(c.kind, elem_idx::schemeClr);
  // A name outside the scheme still records which choice was made, but with no slot.
  EXPECT_EQ(c.schemeSlot, -1);
}

TEST(DrawingColor, BlackOutlinesStayBlack) {
  // tx1 over sysClr windowText with a shade: black, not "no colour" (which
  // would take the default drawing colour, white in most themes).
  DrawingProbe probe;
  ASSERT_EQ(probe.ReadThemeXml(SampleTheme()), 0);
  const CDrawingColor c =
      probe.Color("<a:schemeClr val=\"tx1\"><a:shade val=\"50000\"/></a:schemeClr>");
  EXPECT_EQ(c.kind, elem_idx::sysClr);
  EXPECT_EQ(c.resolved, 0x00000000u);
  // The same theme colour is reached without a colour element here and must be black as well.
  EXPECT_EQ(probe.ResolveThemeColor(CThemeColorRef{FI_THEME::kTx1, 128, -1}), 0x00000000u);
  // The default is white, so a black that was mistaken for "no colour" would show up above as
  // 0x00FFFFFF and not pass unnoticed.
  EXPECT_EQ(probe.DefaultDrawingColor(), 0x00FFFFFFu);
}

TEST(DrawingColor, TransformValuesAtTheEndsOfTheirRanges) {
  // Each value at and beyond the ends of its reader: no overflow, results
  // within their ranges.
  const char* kinds[] = {"alpha",    "alphaMod", "alphaOff", "red",    "redMod",  "redOff",
                         "green",    "greenMod", "greenOff", "blue",   "blueMod", "blueOff",
                         "hue",      "hueMod",   "hueOff",   "sat",    "satMod",  "satOff",
                         "lum",      "lumMod",   "lumOff",   "shade",  "tint"};
  // 21600000 is a full circle in 60000ths of a degree. The two ten-digit numbers after the 32-bit
  // limits lie one step outside them, and the last four strings are percent forms, a word and an
  // empty value.
  const char* values[] = {"0",          "100000",     "100001",      "-100000", "-100001",
                          "21600000",   "21600001",   "2147483647",  "-2147483648",
                          "2147483648", "-2147483649", "50%",        "-3.5%",   "abc", ""};
  for (const char* kind : kinds) {
    for (const char* value : values) {
      // Black and white start with luminance at its two ends, 0 and 1, where an offset or factor
      // has to be clamped; the third base is an ordinary colour in between.
      for (const char* base : {"000000", "FFFFFF", "4F81BD"}) {
        DrawingProbe probe;
        // The leading alpha of 40000 makes alpha a set value, so the checks for 0 to 100000 hold
        // even if the tested transform is ignored. The transform appears twice so that the second
        // works on the result of the first.
        const std::string content = std::string("<a:srgbClr val=\"") + base + "\"><a:alpha val=\"" +
                                    "40000\"/><a:" + kind + " val=\"" + value + "\"/><a:" + kind +
                                    " val=\"" + value + "\"/></a:srgbClr>";
        const CDrawingColor c = probe.Color(content);
        // A channel that outgrew its byte could spill into the high byte, which a plain RGB value
        // leaves at 0.
        EXPECT_EQ(c.resolved & 0xFF000000u, 0u) << content;
        EXPECT_GE(c.alpha, 0) << content;
        EXPECT_LE(c.alpha, 100000) << content;
        EXPECT_GE(c.h, 0.0);
        EXPECT_LE(c.h, 1.0);
        EXPECT_GE(c.l, 0.0);
        EXPECT_LE(c.l, 1.0);
      }
    }
  }
}

TEST(DrawingColor, ConversionsReproduceTheirTruncations) {
  double h = 0, s = 0, l = 0;
  ooxml::RgbToHsl(0x00BD814F, h, s, l);
  // Green comes back as 0x80 and not 0x81: the trip through doubles lands just below 129 and the
  // conversion truncates. Rounding instead would change this result.
  EXPECT_EQ(ooxml::HslToRgb(h, s, l), 0x00BD804Fu);
  ooxml::RgbToHsl(0x000000FF, h, s, l);
  EXPECT_DOUBLE_EQ(h, 0.0);
  EXPECT_DOUBLE_EQ(s, 1.0);
  EXPECT_DOUBLE_EQ(l, 0.5);
  ooxml::RgbToHsl(0x00FF0000, h, s, l);  // blue is largest
  // With blue largest the hue starts at 4 sixths, and red equals green here, so nothing is added:
  // 4 / 6 = 2 / 3.
  EXPECT_DOUBLE_EQ(h, 2.0 / 3.0);
  ooxml::RgbToHsl(0x00FF00FF, h, s, l);  // magenta: red tested first, H from below 0
  // Green minus blue over the spread is -1, a sixth of that is -1/6, and adding a full turn of 1
  // gives 5/6.
  EXPECT_DOUBLE_EQ(h, 5.0 / 6.0);
  EXPECT_EQ(ooxml::HslToRgb(0.0, 0.0, 1.0), 0x00FFFFFFu);
  EXPECT_EQ(ooxml::HslToRgb(0.0, 0.0, 0.0), 0x00000000u);
  // Hue 1 is the same point of the circle as hue 0, so this is pure red again.
  EXPECT_EQ(ooxml::HslToRgb(1.0, 1.0, 0.5), 0x000000FFu);
  EXPECT_DOUBLE_EQ(ooxml::ClampUnit(1.5), 1.0);
  EXPECT_DOUBLE_EQ(ooxml::ClampUnit(-0.5), 0.0);
  // A hue outside 0 to 1 is moved by one turn first. -0.9 becomes 0.1, in the first sixth, giving
  // 0.2 + 0.6 * 6 * 0.1 = 0.56; 1.5 becomes 0.5, which gives the upper value 0.8.
  EXPECT_NEAR(ooxml::HueToRgb(0.2, 0.8, -0.9), 0.56, 1e-12);
  EXPECT_NEAR(ooxml::HueToRgb(0.2, 0.8, 1.5), 0.8, 1e-12);
}

TEST(DrawingColor, CopiesShareLongTransformLists) {
  // A colour with many transforms copied many times: each copy keeps what
  // was added to it, and the source is unchanged.
  CDrawingColor source;
  source.SetRgb(0x00808080);
  // Each value equals its position, so an entry lost or moved by a copy can be found by its
  // number.
  for (int i = 0; i < 100000; ++i) source.transforms.push_back({elem_idx::lumMod, i});
  // With a list of its own, each of the 1000 copies would hold 100001 entries, about a hundred
  // million together; sharing the common part keeps this test small.
  std::vector<CDrawingColor> copies(1000);
  for (CDrawingColor& c : copies) {
    c.Assign(source);
    c.transforms.push_back({elem_idx::inv, 0});
  }
  // This append comes after the copies were made and must not reach them, although they share
  // everything before it.
  source.transforms.push_back({elem_idx::gray, 0});
  EXPECT_EQ(source.transforms.size(), 100001u);
  for (const CDrawingColor& c : copies) ASSERT_EQ(c.transforms.size(), 100001u);
  const auto last = copies.back().transforms.ToVector();
  // Entry 99999 is the last one shared with the source; entry 100000 is the first that belongs to
  // the copy alone.
  EXPECT_EQ(last[99999].value, 99999);
  EXPECT_EQ(last[100000].kind, elem_idx::inv);
  const auto own = source.transforms.ToVector();
  EXPECT_EQ(own[100000].kind, elem_idx::gray);
  // A copy of a copy carries the appended entry too, and clearing it must only let go of its own
  // hold on the shared list.
  CDrawingColor second;
  second.Assign(copies[0]);
  EXPECT_EQ(second.transforms.ToVector()[100000].kind, elem_idx::inv);
  second.transforms.clear();
  EXPECT_TRUE(second.transforms.empty());
  EXPECT_EQ(copies[0].transforms.size(), 100001u);
}

// Appends and copies taking turns (a theme slot filled again and again
// between references to it) build a long chain of shared pieces.
void BuildAndFreeChain() {
  CDrawingColor slot;
  slot.SetRgb(0x00808080);
  std::vector<CDrawingColor> copies;
  for (int i = 0; i < 200000; ++i) {
    slot.transforms.push_back({elem_idx::inv, 0});
    CDrawingColor copy;
    copy.Assign(slot);
    // Four copies outlive the loop, from i = 0, 50000, 100000 and 150000. The last was taken after
    // 150001 appends, the size checked below; the others are dropped at the end of their pass.
    if (i % 50000 == 0) copies.push_back(copy);
  }
  EXPECT_EQ(slot.transforms.size(), 200000u);
  EXPECT_EQ(copies.back().transforms.size(), 150001u);
  // The slot lets go first while the kept copies still hold earlier parts of the chain; clearing
  // them then frees the rest. Both happen inside this function, so they run on the small stack of
  // the calling thread.
  slot = CDrawingColor{};
  copies.clear();
}

TEST(DrawingColor, CopiesBetweenAppendsFreeWithoutRecursion) {
  // Freeing the chain must not take a stack frame per piece: on a small
  // stack, a recursive release would overflow it.
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  // With 256 KiB, a release that recursed through 200000 pieces would have little more than one
  // byte of stack for each call.
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void*) -> void* {
                  BuildAndFreeChain();
                  return nullptr;
                },
                nullptr),
            0);
  // Joining waits until the chain is freed, so any failure in the thread is recorded while this
  // test is still running.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

}  // namespace
}  // namespace drawingtest
