// The DrawingML name lists: counts, strict order by UTF-16 code unit, and
// the positions the readers rely on.
#include <gtest/gtest.h>

#include <string_view>

#include "drawing/ooxml_model.h"
#include "drawing/ooxml_names.h"

namespace {

using namespace ooxml;

// The count is measured from the array while expected is typed by hand, so a row added to or lost
// from a list shows up as a mismatch. The name is used just in failure messages.
struct ListCase {
  const char* name;
  const char16_t* const* names;
  std::int32_t count;
  std::int32_t expected;
};

// std::size needs the array itself with its bound; a plain pointer would not compile.
#define QZ_LIST(list, n) {#list, list, static_cast<std::int32_t>(std::size(list)), n}

const ListCase kLists[] = {
    QZ_LIST(PresetShapeNames, 186),     QZ_LIST(PresetPatternNames, 54),
    QZ_LIST(PresetColorNames, 140),     QZ_LIST(SchemeColorNames, 17),
    QZ_LIST(FlipNames, 4),              QZ_LIST(PathShadeNames, 3),
    QZ_LIST(RectAlignmentNames, 9),     QZ_LIST(LineCapNames, 3),
    QZ_LIST(CompoundLineNames, 5),      QZ_LIST(PenAlignmentNames, 2),
    QZ_LIST(PresetDashNames, 11),       QZ_LIST(LineEndTypeNames, 6),
    QZ_LIST(LineEndSizeNames, 3),       QZ_LIST(BlackWhiteModeNames, 11),
    QZ_LIST(PathFillModeNames, 6),      QZ_LIST(TextAnchorNames, 5),
    QZ_LIST(TextVertOverflowNames, 3),  QZ_LIST(TextHorzOverflowNames, 2),
    QZ_LIST(TextVerticalNames, 7),      QZ_LIST(TextWrapNames, 2),
    QZ_LIST(AlignHNames, 5),            QZ_LIST(AlignVNames, 5),
    QZ_LIST(RelativeFromHNames, 8),     QZ_LIST(RelativeFromVNames, 8),
    QZ_LIST(WrapTextNames, 4),
};

TEST(DrawingNames, CountsAndStrictOrder) {
  for (const ListCase& list : kLists) {
    EXPECT_EQ(list.count, list.expected) << list.name;
    // Strict less-than also rules out duplicates. Starting at 1 keeps i - 1 in range.
    for (std::int32_t i = 1; i < list.count; ++i) {
      EXPECT_LT(std::u16string_view(list.names[i - 1]), std::u16string_view(list.names[i]))
          << list.name << " rows " << (i - 1) << " and " << i;
    }
    // Searching for a name must give back its own row, which covers both ends of the list as well
    // as the middle.
    for (std::int32_t i = 0; i < list.count; ++i) {
      EXPECT_EQ(FindName(list.names[i], list.names, list.count), i) << list.name;
    }
  }
}

TEST(DrawingNames, PositionsTheReadersUse) {
  // A new name shifts the rows after it: one that sorts before "solid" would move it from 6 to 7,
  // so these positions change together with the lists.
  EXPECT_EQ(LookUpName(u"rect", PresetShapeNames), kPresetShapeRect);
  EXPECT_EQ(LookUpName(u"phClr", SchemeColorNames), kSchemeSlotPlaceholder);
  EXPECT_EQ(LookUpName(u"solid", PresetDashNames), 6);
  EXPECT_EQ(LookUpName(u"none", LineEndTypeNames), 2);
  EXPECT_EQ(LookUpName(u"med", LineEndSizeNames), 1);
  EXPECT_EQ(LookUpName(u"norm", PathFillModeNames), kPathFillNorm);
  // Lookup is case-sensitive: "rect" is found above, but "Rect" gives -1.
  EXPECT_EQ(LookUpName(u"Rect", PresetShapeNames), -1);
  EXPECT_EQ(LookUpName(u"", FlipNames), -1);
  // Preset colours: a few values, and the two names of one colour.
  EXPECT_EQ(PresetColorValues[LookUpName(u"aliceBlue", PresetColorNames)], 0x00FFF8F0u);
  EXPECT_EQ(PresetColorValues[LookUpName(u"dkGray", PresetColorNames)], 0x00A9A9A9u);
  // The row found in the names indexes the values. A COLORREF keeps red in the low byte, so RGB 93
  // 70 DB is stored as 0x00DB7093.
  EXPECT_EQ(PresetColorValues[LookUpName(u"medPurple", PresetColorNames)], 0x00DB7093u);
  EXPECT_EQ(PresetColorValues[LookUpName(u"aqua", PresetColorNames)], 0x00FFFF00u);
  EXPECT_EQ(PresetColorValues[LookUpName(u"cyan", PresetColorNames)], 0x00FFFF00u);
  for (COLORREF c : PresetColorValues) EXPECT_EQ(c & 0xFF000000u, 0u);
}

}  // namespace
