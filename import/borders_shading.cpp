// Border lines and shadings: their attribute readers, the width of a line in
// twips, and the resolution of a shading to one background colour.
#include <algorithm>
#include <iterator>
#include <string_view>

#include "import/cfimport.h"
#include "import/property_names.h"
#include "xml/attr_values.h"
#include "xml/name_tables.h"
#include "xml/tokens.h"

namespace {

// The border style names, sorted by UTF-16 code unit; a style is its
// position here (108 nil, 109 none).  Names that are not line styles are
// art borders.
constexpr std::u16string_view kBorderStyles[199] = {
    u"apples", u"archedScallops", u"babyPacifier", u"babyRattle", u"balloons3Colors",
    u"balloonsHotAir", u"basicBlackDashes", u"basicBlackDots", u"basicBlackSquares",
    u"basicThinLines", u"basicWhiteDashes", u"basicWhiteDots", u"basicWhiteSquares",
    u"basicWideInline", u"basicWideMidline", u"basicWideOutline", u"bats", u"birds",
    u"birdsFlight", u"cabins", u"cakeSlice", u"candyCorn", u"celticKnotwork",
    u"certificateBanner", u"chainLink", u"champagneBottle", u"checkedBarBlack",
    u"checkedBarColor", u"checkered", u"christmasTree", u"circlesLines", u"circlesRectangles",
    u"classicalWave", u"clocks", u"compass", u"confetti", u"confettiGrays", u"confettiOutline",
    u"confettiStreamers", u"confettiWhite", u"cornerTriangles", u"couponCutoutDashes",
    u"couponCutoutDots", u"crazyMaze", u"creaturesButterfly", u"creaturesFish",
    u"creaturesInsects", u"creaturesLadyBug", u"crossStitch", u"cup", u"custom",
    u"dashDotStroked", u"dashSmallGap", u"dashed", u"decoArch", u"decoArchColor", u"decoBlocks",
    u"diamondsGray", u"dotDash", u"dotDotDash", u"dotted", u"double", u"doubleD",
    u"doubleDiamonds", u"doubleWave", u"earth1", u"earth2", u"earth3", u"eclipsingSquares1",
    u"eclipsingSquares2", u"eggsBlack", u"fans", u"film", u"firecrackers", u"flowersBlockPrint",
    u"flowersDaisies", u"flowersModern1", u"flowersModern2", u"flowersPansy", u"flowersRedRose",
    u"flowersRoses", u"flowersTeacup", u"flowersTiny", u"gems", u"gingerbreadMan", u"gradient",
    u"handmade1", u"handmade2", u"heartBalloon", u"heartGray", u"hearts", u"heebieJeebies",
    u"holly", u"houseFunky", u"hypnotic", u"iceCreamCones", u"inset", u"lightBulb",
    u"lightning1", u"lightning2", u"mapPins", u"mapleLeaf", u"mapleMuffins", u"marquee",
    u"marqueeToothed", u"moons", u"mosaic", u"musicNotes", u"nil", u"none", u"northwest",
    u"outset", u"ovals", u"packages", u"palmsBlack", u"palmsColor", u"paperClips", u"papyrus",
    u"partyFavor", u"partyGlass", u"pencils", u"people", u"peopleHats", u"peopleWaving",
    u"poinsettias", u"postageStamp", u"pumpkin1", u"pushPinNote1", u"pushPinNote2", u"pyramids",
    u"pyramidsAbove", u"quadrants", u"rings", u"safari", u"sawtooth", u"sawtoothGray",
    u"scaredCat", u"seattle", u"shadowedSquares", u"shapes1", u"shapes2", u"sharksTeeth",
    u"shorebirdTracks", u"single", u"skyrocket", u"snowflakeFancy", u"snowflakes", u"sombrero",
    u"southwest", u"stars", u"stars3d", u"starsBlack", u"starsShadowed", u"starsTop", u"sun",
    u"swirligig", u"thick", u"thickThinLargeGap", u"thickThinMediumGap", u"thickThinSmallGap",
    u"thinThickLargeGap", u"thinThickMediumGap", u"thinThickSmallGap", u"thinThickThinLargeGap",
    u"thinThickThinMediumGap", u"thinThickThinSmallGap", u"threeDEmboss", u"threeDEngrave",
    u"tornPaper", u"tornPaperBlack", u"trees", u"triangle1", u"triangle2", u"triangleCircle1",
    u"triangleCircle2", u"triangleParty", u"triangles", u"tribal1", u"tribal2", u"tribal3",
    u"tribal4", u"tribal5", u"tribal6", u"triple", u"twistedLines1", u"twistedLines2", u"vine",
    u"wave", u"waveline", u"weavingAngles", u"weavingBraid", u"weavingRibbon", u"weavingStrips",
    u"whiteFlowers", u"woodwork", u"xIllusions", u"zanyTriangles", u"zigZag", u"zigZagStitch",
};
// BorderStyleIndex searches this table by halving, so one name out of order could make others
// unfindable. The check turns that into a build error.
static_assert(std::is_sorted(std::begin(kBorderStyles), std::end(kBorderStyles)));
// WidthInTwips, IsLineBorderStyle and the FI_BORDER defaults use bare positions. Inserting or
// removing a name earlier in the table would shift them, and these four anchors stop the build
// when that happens.
static_assert(kBorderStyles[108] == u"nil" && kBorderStyles[109] == u"none" &&
              kBorderStyles[143] == u"single" && kBorderStyles[183] == u"triple");

// Share of the pattern colour in thousandths, by position in props::kShadingPattern; 0 marks a
// pattern that cannot be mixed. The order follows the names, not the weights, which is why 50
// stands between 450 and 500.
constexpr std::int32_t kPatternWeights[38] = {0,   0,   0,   0,   0,   0,   100, 125, 150, 200,
                                              250, 300, 350, 375, 400, 450, 50,  500, 550, 600,
                                              625, 650, 700, 750, 800, 850, 875, 900, 950, 0,
                                              1000, 0, 0,   0,   0,   0,   0,   0};
constexpr std::int32_t kPatternClear = 0;
constexpr std::int32_t kPatternNil = 5;
constexpr std::int32_t kPatternSolid = 30;
// Ties the three constants to the name table, because ReadShading stores the position found there
// and ResolveShadingColor compares it with them.
static_assert(props::kShadingPattern[kPatternClear] == u"clear" &&
              props::kShadingPattern[kPatternNil] == u"nil" &&
              props::kShadingPattern[kPatternSolid] == u"solid");

}  // namespace

// The match is exact, including case. lower_bound gives the first entry not less than the name, so
// a missing name lands on a neighbour or on the end; both are tested, the end first because it
// must not be dereferenced.
std::int32_t BorderStyleIndex(std::u16string_view name) {
  const auto* found = std::lower_bound(std::begin(kBorderStyles), std::end(kBorderStyles), name);
  if (found == std::end(kBorderStyles) || *found != name) return -1;
  return static_cast<std::int32_t>(found - std::begin(kBorderStyles));
}

// The numbers are positions in kBorderStyles, for example 51 to 53 for dashDotStroked,
// dashSmallGap and dashed. Negative styles give false too, so false alone does not mean an art
// border.
bool IsLineBorderStyle(std::int32_t s) {
  return (s >= 51 && s <= 53) || (s >= 58 && s <= 61) || s == 64 || s == 96 || s == 111 ||
         s == 143 || (s >= 156 && s <= 167) || s == 183 || s == 187;
}

// The general rule is 20 twips to the point and sz in eighths, rounded by adding 4 before dividing
// by 8: sz 4 gives 84 / 8 = 10, sz 1 gives 24 / 8 = 3. The products are formed in 64 bits so that
// a huge sz cannot overflow before it is narrowed.
std::int32_t FI_BORDER::WidthInTwips(bool artInPoints) const {
  const std::int64_t size = sz;
  switch (style) {
    // A double line counts twice the plain width, 5 twips for each eighth: sz 4 gives 20. The mask
    // keeps the low 29 bits, so the result is never negative.
    case 61:
      return sz == 0 ? 30 : static_cast<std::int32_t>((size * 5) & 0x1FFFFFFF);
    case 156:
      return sz == 0 ? 15 : static_cast<std::int32_t>((size * 5) & 0x1FFFFFFF);
    // Three times the plain width: sz 4 gives (240 + 4) / 8 = 30.
    case 183:
      return sz == 0 ? 45 : static_cast<std::int32_t>(std::clamp<std::int64_t>((size * 60 + 4) / 8, INT32_MIN, INT32_MAX));
    // These have no width whatever sz says; they must leave here, or a missing sz would give them
    // the 15 twips below.
    case 108:
    case 109:
    case -1:
    case -2:
      return 0;
    default:
      break;
  }
  if (sz == 0) return 15;
  // With sz 12 an art border is 240 twips wide when sizes count in points, and 30 otherwise.
  if (!IsLineBorderStyle(style) && artInPoints) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(size * 20, INT32_MIN, INT32_MAX));
  }
  return static_cast<std::int32_t>(std::clamp<std::int64_t>((size * 20 + 4) / 8, INT32_MIN, INT32_MAX));
}

// A value with any bit in the high byte, such as the automatic 0xFF000000, is not an RGB colour
// and never counts as dark.
bool IsDarkBackground(COLORREF color) noexcept {
  if (color & 0xFF000000u) return false;
  // The three weights add up to 0x01010101, so white gives exactly 0xFFFFFFFF and the sum cannot
  // overflow. The top byte is then a brightness from 0 to 255: pure blue gives 29 and is dark,
  // pure red gives 76 and is not.
  const std::uint32_t weighted = 5036060u * (color & 0xFF) + 9886846u * ((color >> 8) & 0xFF) +
                                 1920103u * ((color >> 16) & 0xFF);
  return (weighted >> 24) <= 0x3C;
}

// The fill is both input and result, and stays untouched when false is returned. Both colours must
// be real RGB values, since the high byte is dropped and an automatic colour would mix as black.
bool MixShadingColor(COLORREF color, COLORREF& fill, std::int32_t pattern) {
  if (pattern < 0 || pattern > 37 || kPatternWeights[pattern] == 0) return false;
  const std::uint32_t w = static_cast<std::uint32_t>(kPatternWeights[pattern]);
  COLORREF mixed = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const std::uint32_t f = (fill >> shift) & 0xFF;
    const std::uint32_t c = (color >> shift) & 0xFF;
    // Each channel is mixed alone and rounded down: black at weight 100 over white gives 255 * 900
    // / 1000 = 229.
    mixed |= ((f * (1000 - w) + c * w) / 1000) << shift;
  }
  fill = mixed;
  return true;
}

// Starts from the defaults, so an attribute that is absent leaves nothing behind from an earlier
// border in the same slot.
void CFImport::ReadBorder(FI_BORDER& b) {
  b = FI_BORDER{};
  while (NextAttribute()) {
    if (!IsWordNamespace(m_cursor.namespaceIndex)) continue;
    const std::u16string& v = m_cursor.value;
    switch (m_cursor.attributeIndex) {
      case attr_idx::val: {
        // A name outside the list draws no line.
        const std::int32_t style = BorderStyleIndex(v);
        b.style = style < 0 ? 109 : style;
        break;
      }
      case attr_idx::sz: {
        std::int32_t value = 0;
        // An unreadable size counts as 0, for which WidthInTwips has its own widths.
        if (!ParseInt32(v, value)) value = 0;
        b.sz = value;
        break;
      }
      case attr_idx::space: {
        std::int32_t value = 0;
        if (!ParseInt32(v, value)) value = 0;
        // Points to twips, so 4 becomes 80; the product is taken in 64 bits and clamped.
        b.space = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{value} * 20, INT32_MIN, INT32_MAX));
        break;
      }
      case attr_idx::color: {
        COLORREF color = 0;
        if (ParseHexColorOrAuto(v, color)) b.color = color;
        break;
      }
      case attr_idx::themeColor: b.themeColor = props::ThemeColorSlot(v); break;
      case attr_idx::themeShade: b.themeShade = props::HexByte(v); break;
      case attr_idx::themeTint: b.themeTint = props::HexByte(v); break;
      case attr_idx::shadow:
      case attr_idx::frame: {
        bool on = true;
        // The attribute's presence is enough: a value that cannot be read counts as on.
        if (!ParseOnOff(v, on)) on = true;
        if (on) b.flags |= m_cursor.attributeIndex == attr_idx::shadow ? 0x1 : 0x2;
        break;
      }
      default:
        break;
    }
  }
}

// Paragraph and table names share slots: between and insideH use 4, bar and insideV use 5. Other
// elements are ignored.
void CFImport::ReadBorderSide() {
  if (!IsWordNamespace(NamespaceIndex())) return;
  std::int32_t side = -1;
  switch (ElementIndex()) {
    case elem_idx::top: side = 0; break;
    case elem_idx::left:
    case elem_idx::start: side = 1; break;
    case elem_idx::bottom: side = 2; break;
    case elem_idx::right:
    case elem_idx::end: side = 3; break;
    case elem_idx::between:
    case elem_idx::insideH: side = 4; break;
    case elem_idx::bar:
    case elem_idx::insideV: side = 5; break;
    default: return;
  }
  ReadBorder(m_borderScratch.sides[side]);
}

void CFImport::StartParagraphBorders() {
  // The scratch set is reused, so each side is first set to none; a side that is not given then
  // draws no line.
  m_borderScratch.Init(109);
  PushHandlerPair(&CFImport::ReadBorderSide, &CFImport::EndParagraphBorders);
}

// Replaces the whole set, including sides that were not given.
void CFImport::EndParagraphBorders() { m_paraFormat.borders = m_borderScratch; }

// Without a val attribute the pattern stays nil, so a fill given alone still shows.
void CFImport::ReadShading(FI_SHADING& s) {
  s = FI_SHADING{};
  while (NextAttribute()) {
    if (!IsWordNamespace(m_cursor.namespaceIndex)) continue;
    const std::u16string& v = m_cursor.value;
    switch (m_cursor.attributeIndex) {
      case attr_idx::val:
        s.pattern = props::IndexOf(props::kShadingPattern, v);
        break;
      case attr_idx::color: {
        COLORREF color = 0;
        if (ParseHexColorOrAuto(v, color)) s.color = color;
        break;
      }
      case attr_idx::fill: {
        COLORREF color = 0;
        if (ParseHexColorOrAuto(v, color)) s.fill = color;
        break;
      }
      case attr_idx::themeColor: s.themeColor = props::ThemeColorSlot(v); break;
      case attr_idx::themeFill: s.themeFill = props::ThemeColorSlot(v); break;
      case attr_idx::themeShade: s.themeShade = props::HexByte(v); break;
      case attr_idx::themeTint: s.themeTint = props::HexByte(v); break;
      case attr_idx::themeFillShade: s.themeFillShade = props::HexByte(v); break;
      case attr_idx::themeFillTint: s.themeFillTint = props::HexByte(v); break;
      default:
        break;
    }
  }
}

// Theme colours win over direct ones. A pattern colour still automatic becomes the window text
// colour, while an automatic fill is kept as such, because its replacement depends on the pattern.
COLORREF CFImport::ResolveShadingColor(const FI_SHADING& s, COLORREF defaultColor) const {
  const auto automatic = [](COLORREF c) { return (c & 0xFF000000u) != 0; };
  COLORREF fill = ResolveThemeColor(s.themeFill, s.themeFillShade, s.themeFillTint);
  if (automatic(fill)) fill = s.fill;
  COLORREF color = ResolveThemeColor(s.themeColor, s.themeShade, s.themeTint);
  if (automatic(color)) color = s.color;
  if (automatic(color)) color = m_windowTextColor;
  if (s.pattern == -1) return defaultColor;
  if (s.pattern == kPatternClear || s.pattern == kPatternNil) {
    return automatic(fill) ? defaultColor : fill;
  }
  if (s.pattern == kPatternSolid) return color;
  // Mixing needs a real colour, so an automatic fill counts as white here: black at weight 125
  // gives 223 in each channel.
  COLORREF mixed = automatic(fill) ? 0xFFFFFFu : fill;
  if (MixShadingColor(color, mixed, s.pattern)) return mixed;
  // A pattern without weight is treated like clear.
  return automatic(fill) ? defaultColor : fill;
}
