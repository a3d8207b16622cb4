// Placement and drawing order of floating shapes, in the form the hand-over
// uses them and the tests drive them: the section values a shape is placed
// against, what its anchor paragraph and table cell tell, and the stack of
// shapes anchored at one place.
#pragma once

#include <cstdint>
#include <vector>

#include "drawing/story_objects.h"

// Section values in twips: page height and width, margins, text width and
// column width.
struct FI_PLACE_SECTION {
  std::int64_t PH = 0, PW = 0, ML = 0, MT = 0, MR = 0, MB = 0, TW = 0, CW = 0;
};

// What the shape's anchor paragraph and (in a header or footer) its table
// cell give.
struct FI_PLACE_CONTEXT {
  std::int64_t leftIndent = 0;
  std::int64_t rightIndent = 0;
  bool atStart = false;      // the anchor is the paragraph's start
  std::int64_t shift = 0;    // origin shift of a cell
  std::int64_t availableWidth = 0;
  bool inCell = false;       // placed in the cell
  std::int64_t cellWidth = 0;
  std::int64_t lb = 0, rb = 0, lm = 0, tm = 0, rm = 0;
  bool atCellStart = false;
  LONG originalAnchor = 0;   // before it moved to the paragraph's start
};

// Shapes that follow each other with the same anchor stack their heights.
struct FI_PLACE_STACK {
  bool active = false;
  LONG anchor = 0;
  std::int64_t base = 0;
};

struct FI_BOX {
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
};

// a * b / c rounded half away from zero; 0 when any operand is 0.  The
// product is exact; a quotient beyond 64 bits saturates.
std::int64_t MulDivRound64(std::int64_t a, std::int64_t b, std::int64_t c);

// The section values; the column width of a main-story shape with several
// columns is that of one equal column (0 for unequal ones), never negative,
// with at least one column.
FI_PLACE_SECTION PlacementSection(std::int64_t pageWidth, std::int64_t pageHeight, std::int64_t marginLeft,
                                  std::int64_t marginTop, std::int64_t marginRight, std::int64_t marginBottom,
                                  std::int64_t columns, std::int64_t spacing, bool equalColumns, bool mainStory);

// Places one shape: placed x, y and position flags into its placement
// words, flag 0x40000; a group's members are laid out against it.
void PlaceShape(CFIShape& shape, const FI_PLACE_SECTION& section, const FI_PLACE_CONTEXT& context,
                FI_PLACE_STACK& stack);

// Positions a group's members (recursively) against the group's placed
// position and widens the box to hold them; `first` becomes the first
// member with text or an object when it is still null.
void ComputeGroupBounds(CFIShape& group, CFIShape*& first, FI_BOX& box);

// The drawing ranks of the collected shapes (depth first, skipped shapes
// left out): behind the text without wrap -m..-1, behind with wrap 1..B,
// in front B+1.., each by ascending unsigned source value, ties in order.
// Text frames with text keep their value; groups get none.
void RankShapes(std::vector<CFIShape*>& shapes);
