// Placement and drawing order of floating shapes on records built here: the
// horizontal and vertical cases, stacking on one anchor, the clamp in a
// table cell, the column width of hostile sections, group bounds, the
// rounding of the 64-bit scale, and the ranks of the drawing order.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "drawing/placement.h"

namespace {

// A 12240-twip page with 1800-twip side margins and 1440-twip top and bottom.
FI_PLACE_SECTION Letter() { return PlacementSection(12240, 15840, 1800, 1440, 1800, 1440, 1, 0, true, true); }

std::shared_ptr<CFIShape> Shape(std::int32_t relH, std::int32_t alignH, std::int32_t left, std::int32_t width,
                                std::int32_t relV = 2, std::int32_t alignV = 0, std::int32_t top = 0,
                                std::int32_t height = 720) {
  auto s = std::make_shared<CFIShape>();
  s->relationH = relH;
  s->alignH = alignH;
  s->relationV = relV;
  s->alignV = alignV;
  s->left = left;
  s->right = left + width;
  s->top = top;
  s->bottom = top + height;
  return s;
}

FI_PLACE_CONTEXT Paragraph(std::int64_t leftIndent = 0, std::int64_t rightIndent = 0, bool atStart = true) {
  FI_PLACE_CONTEXT c;
  c.leftIndent = leftIndent;
  c.rightIndent = rightIndent;
  c.atStart = atStart;
  c.availableWidth = 12240 - 3600;
  c.originalAnchor = 1;
  return c;
}

TEST(Placement, HorizontalCases) {
  struct Case {
    const char* what;
    std::int32_t relation, align, left, width;
    std::int32_t percent;
    std::int64_t leftIndent;
    std::int32_t x;
    std::int32_t flags;
  };
  const std::int32_t unset = CFIShape::kUnsetPercent;
  const Case cases[] = {
      {"centred on the page", 1, 2, 0, 2880, unset, 0, 2880, 0},
      {"page offset less the margin", 1, 0, 3000, 1000, unset, 0, 1200, 0},
      {"right of the page", 1, 3, 0, 1000, unset, 0, 12240 - 1000 - 1800, 0},
      {"margin offset kept", 0, 0, 500, 1000, unset, 0, 500, 0},
      {"centred in the margins", 0, 2, 0, 1640, unset, 0, (8640 - 1640) / 2, 0},
      {"column left takes the indent", 2, 1, 0, 1000, unset, 360, 360, 0x2},
      {"column centre", 2, 2, 0, 1000, unset, 0, (8640 - 1000) / 2, 0x8},
      {"column right", 2, 3, 0, 1000, unset, 0, 8640 - 1000, 0x4},
      {"column offset unchanged", 2, 0, 777, 1000, unset, 0, 777, 0},
      {"column percent", 2, -1, 0, 1000, 50000, 0, 4320, 0},
      {"right margin area, left", 5, 1, 0, 500, unset, 0, 8640, 0},
      {"left margin area, right", 4, 3, 0, 500, unset, 0, -500, 0},
      {"character offset at the start", 3, 0, 100, 500, unset, 200, 300, 0},
  };
  for (const Case& c : cases) {
    auto s = Shape(c.relation, c.align, c.left, c.width);
    s->percentH = c.percent;
    FI_PLACE_STACK stack;
    PlaceShape(*s, Letter(), Paragraph(c.leftIndent), stack);
    EXPECT_EQ(s->placement[0], c.x) << c.what;
    EXPECT_EQ(s->placement[2], c.flags) << c.what;
    EXPECT_TRUE(s->flags & CFIShape::kPlaced) << c.what;
  }
}

TEST(Placement, ColumnPercentWithUnequalColumnsFallsBackToTheIndent) {
  const FI_PLACE_SECTION unequal = PlacementSection(12240, 15840, 1800, 1440, 1800, 1440, 2, 720, false, true);
  EXPECT_EQ(unequal.CW, 0);
  auto s = Shape(2, -1, 0, 1000);
  s->percentH = 50000;
  FI_PLACE_STACK stack;
  PlaceShape(*s, unequal, Paragraph(425), stack);
  EXPECT_EQ(s->placement[0], 425);
}

TEST(Placement, ColumnWidthOfHostileSections) {
  struct Case {
    const char* what;
    std::int64_t columns, spacing;
    bool equal, main;
    std::int64_t width;
  };
  const Case cases[] = {
      {"two equal columns", 2, 720, true, true, (8640 - 720) / 2},
      {"spacing wider than the text", 3, 20000, true, true, 0},
      {"no columns counts as one", 0, 720, true, true, 8640},
      {"negative count", -5, 720, true, true, 8640},
      {"header story: the text width", 3, 720, true, false, 8640},
  };
  for (const Case& c : cases) {
    const FI_PLACE_SECTION s = PlacementSection(12240, 15840, 1800, 1440, 1800, 1440, c.columns, c.spacing,
                                                c.equal, c.main);
    EXPECT_EQ(s.CW, c.width) << c.what;
  }
  // Margins wider than the page leave no text width.
  EXPECT_EQ(PlacementSection(1000, 1000, 900, 0, 900, 0, 1, 0, true, true).TW, 0);
}

TEST(Placement, VerticalCasesAndStacking) {
  // Two shapes of one paragraph, relative to the page at 1440 and 2880: the
  // second moves down by the difference.
  FI_PLACE_STACK stack;
  auto a = Shape(1, 0, 0, 100, 1, 0, 1440);
  auto b = Shape(1, 0, 0, 100, 1, 0, 2880);
  PlaceShape(*a, Letter(), Paragraph(), stack);
  PlaceShape(*b, Letter(), Paragraph(), stack);
  EXPECT_EQ(a->placement[1], 0);
  EXPECT_EQ(b->placement[1], 1440);
  // A shape anchored elsewhere starts a stack of its own.
  auto c = Shape(1, 0, 0, 100, 1, 0, 4000);
  FI_PLACE_CONTEXT other = Paragraph();
  other.originalAnchor = 9;
  PlaceShape(*c, Letter(), other, stack);
  EXPECT_EQ(c->placement[1], 0);
  // A lower one of the same anchor becomes the base.
  auto d = Shape(1, 0, 0, 100, 1, 0, 1000);
  auto e = Shape(1, 0, 0, 100, 1, 0, 1500);
  PlaceShape(*d, Letter(), other, stack);
  PlaceShape(*e, Letter(), other, stack);
  EXPECT_EQ(d->placement[1], 0);
  EXPECT_EQ(e->placement[1], 500);

  // Relative to the paragraph the offset is kept and nothing stacks.
  FI_PLACE_STACK fresh;
  auto p1 = Shape(2, 0, 0, 100, 2, 0, 300);
  auto p2 = Shape(2, 0, 0, 100, 2, 0, 900);
  PlaceShape(*p1, Letter(), Paragraph(), fresh);
  PlaceShape(*p2, Letter(), Paragraph(), fresh);
  EXPECT_EQ(p1->placement[1], 300);
  EXPECT_EQ(p2->placement[1], 900);
  EXPECT_FALSE(fresh.active);
}

TEST(Placement, HeaderCellClampDropsTheAlignment) {
  FI_PLACE_CONTEXT cell = Paragraph();
  cell.inCell = true;
  cell.cellWidth = 2000;
  cell.lm = 100;
  cell.rm = 100;
  // Right of the column in a cell narrower than the shape's reach: clamped
  // to the cell's right edge, the flag gone.
  auto s = Shape(2, 3, 0, 1500);
  s->wrap = CFIShape::kWrapSquare;
  s->distRight = 0;
  cell.availableWidth = 8640;
  FI_PLACE_STACK stack;
  PlaceShape(*s, Letter(), cell, stack);
  EXPECT_EQ(s->placement[0], 2000 - 1500 - 100);
  EXPECT_EQ(s->placement[2], 0);
  // Without wrap the value stays and so does the flag.
  auto t = Shape(2, 3, 0, 1500);
  t->wrap = CFIShape::kWrapNone;
  PlaceShape(*t, Letter(), cell, stack);
  EXPECT_EQ(t->placement[0], 8640 - 1500);
  EXPECT_EQ(t->placement[2], 0x4);
  // Left of the cell is clamped to minus its left margin.
  auto u = Shape(1, 1, 0, 500);
  u->wrap = CFIShape::kWrapSquare;
  PlaceShape(*u, Letter(), cell, stack);
  EXPECT_EQ(u->placement[0], -100);
}

TEST(Placement, GroupMembersAndTheFirstMembersWrap) {
  auto group = Shape(2, 0, 1000, 4000, 2, 0, 500, 2000);
  group->flags |= CFIShape::kGroup;
  group->wrap = CFIShape::kWrapSquare;
  group->childLeft = 0;
  group->childTop = 0;
  group->distLeft = 50;
  auto a = Shape(2, 0, 0, 1000, 2, 0, 0, 1000);
  a->objectListIndex = 1;
  auto b = Shape(2, 0, 4500, 1000, 2, 0, 100, 1000);  // reaches past the group
  b->objectListIndex = 2;
  group->children = {a, b};
  FI_PLACE_STACK stack;
  PlaceShape(*group, Letter(), Paragraph(), stack);
  EXPECT_EQ(a->placement[0], 1000);
  EXPECT_EQ(b->placement[0], 5500);
  EXPECT_EQ(b->placement[1], 600);
  // The first member's wrap covers the group; members lose their own
  // distances first.
  EXPECT_EQ(a->wrap, CFIShape::kWrapSquare);
  EXPECT_EQ(a->distLeft, 50);
  EXPECT_EQ(a->distRight, 180 + 5000 - 2000);
  EXPECT_EQ(b->distRight, 0);
  // A group gets no position flags.
  EXPECT_EQ(group->placement[2], 0);
}

TEST(Placement, StrokedFrameWithTextGrowsByHalfItsLine) {
  auto s = Shape(2, 0, 1000, 1000);
  s->flags |= CFIShape::kInline | CFIShape::kStroked;
  s->lineWidth = 15;
  s->textChunks.push_back(nullptr);
  FI_PLACE_STACK stack;
  PlaceShape(*s, Letter(), Paragraph(), stack);
  EXPECT_EQ(s->left, 993);
  EXPECT_EQ(s->right, 2008);
}

TEST(Placement, MulDivRound64) {
  struct Case {
    std::int64_t a, b, c, result;
  };
  const Case cases[] = {
      {0, 5, 3, 0},
      {5, 0, 3, 0},
      {5, 3, 0, 0},
      {8640, 50000, 100000, 4320},
      {3, 1, 2, 2},     // 1.5 away from zero
      {-3, 1, 2, -2},
      {5, 1, -2, -3},   // -2.5
      {std::int64_t{1} << 62, 8, 16, std::int64_t{1} << 61},  // product past 64 bits
      {INT64_MAX, INT64_MAX, 1, INT64_MAX},   // saturates
      {INT64_MIN, 1, 1, INT64_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(MulDivRound64(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
}

std::vector<std::int32_t> Ranks(const std::vector<std::shared_ptr<CFIShape>>& shapes) {
  std::vector<CFIShape*> list;
  for (const auto& s : shapes) list.push_back(s.get());
  RankShapes(list);
  std::vector<std::int32_t> ranks;
  for (const auto& s : shapes) ranks.push_back(s->zOrder);
  return ranks;
}

std::shared_ptr<CFIShape> Ranked(std::int32_t key, bool behind = false, DWORD wrap = CFIShape::kWrapSquare,
                                 std::int32_t level = 1) {
  auto s = std::make_shared<CFIShape>();
  s->zOrder = key;
  s->wrap = wrap;
  s->level = level;
  if (behind) s->flags |= CFIShape::kBehindText;
  return s;
}

TEST(DrawingOrder, Ranks) {
  EXPECT_EQ(Ranks({Ranked(5), Ranked(3), Ranked(3)}), (std::vector<std::int32_t>{3, 1, 2}));
  EXPECT_EQ(Ranks({Ranked(7, true, CFIShape::kWrapNone), Ranked(1)}), (std::vector<std::int32_t>{-1, 1}));
  EXPECT_EQ(Ranks({Ranked(7, true, CFIShape::kWrapSquare), Ranked(1)}), (std::vector<std::int32_t>{1, 2}));
  // Keys compare unsigned: a value past 2^31 sorts last.
  EXPECT_EQ(Ranks({Ranked(static_cast<std::int32_t>(0x80000000u)), Ranked(2)}), (std::vector<std::int32_t>{2, 1}));
  // Behind without wrap: -m..-1 in key order.
  EXPECT_EQ(Ranks({Ranked(9, true, CFIShape::kWrapNone), Ranked(4, true, CFIShape::kWrapNone),
                   Ranked(6, true, CFIShape::kWrapTight), Ranked(2)}),
            (std::vector<std::int32_t>{-1, -2, 1, 2}));
  // A text frame with text keeps its value.
  auto frame = Ranked(500);
  frame->flags |= CFIShape::kInline;
  frame->textChunks.push_back(nullptr);
  EXPECT_EQ(Ranks({frame, Ranked(8)}), (std::vector<std::int32_t>{500, 1}));
}

TEST(DrawingOrder, GroupBehindWithoutWrap) {
  auto group = Ranked(40, true, CFIShape::kWrapNone);
  group->flags |= CFIShape::kGroup;
  auto a = Ranked(0, false, CFIShape::kWrapSquare, 2);
  auto b = Ranked(0, false, CFIShape::kWrapSquare, 2);
  auto front = Ranked(3);
  EXPECT_EQ(Ranks({group, a, b, front}), (std::vector<std::int32_t>{40, -2, -1, 1}));
  EXPECT_EQ(a->wrap, CFIShape::kWrapNone);
  EXPECT_EQ(b->wrap, CFIShape::kWrapNone);
  // A text-frame group without wrap gets square wrap, and so do its members,
  // which then wrap behind the text.
  auto frames = Ranked(40, true, CFIShape::kWrapNone);
  frames->flags |= CFIShape::kGroup | CFIShape::kCharLike;
  auto c = Ranked(0, false, CFIShape::kWrapNone, 2);
  EXPECT_EQ(Ranks({frames, c}), (std::vector<std::int32_t>{40, 1}));
  EXPECT_EQ(frames->wrap, CFIShape::kWrapSquare);
  EXPECT_EQ(c->wrap, CFIShape::kWrapSquare);
}

}  // namespace
