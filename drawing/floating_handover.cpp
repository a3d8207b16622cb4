// Hand-over of a story's floating shapes to the host: the drawing order of
// the whole story, the placement of each block's shapes against its
// paragraphs, section and (in headers and footers) table cells, and the
// host records of pictures, objects and text frames.
//
// Positions, sizes and growth are summed in 64 bits and clamped to the
// record fields, so that no value from a document or a host answer can wrap
// a frame.
#include <algorithm>
#include <cstring>

#include "drawing/placement.h"
#include "hostdoc/ftxtb.h"
#include "hostdoc/host_block_reader.h"
#include "import/cfimport.h"
#include "platform/mathutil.h"
#include "platform/window.h"
#include "runtime/error.h"

namespace {

// Tests with this mask ask for either bit, not for both.
constexpr DWORD kTextFrameFlags = CFIShape::kCharLike | CFIShape::kInline;  // 0x40 or 0x8
constexpr DWORD kHeadLeft = 0x2;
constexpr DWORD kHeadRight = 0x4;
constexpr DWORD kHeadCentre = 0x8;
// Used to take back an alignment when PlaceShape has to move a shape away from its aligned
// position.
constexpr DWORD kAlignFlags = kHeadLeft | kHeadRight | kHeadCentre;
constexpr std::size_t kFloatHead = sizeof(HB_FLOAT_OBJECT);
constexpr std::size_t kInlineHead = sizeof(HB_OBJECT);
// Frame document: 14-byte head, the blocks, a zero word pair, the document
// record with its size word, a zero word.
constexpr std::size_t kFrameDocumentExtra = 24;

// Host messages of the frame measurement.
constexpr UINT kMsgGreet = 0x491;
constexpr UINT kMsgLoadFrame = 0x800;
constexpr UINT kMsgNeededSize = 0x774;
constexpr UINT kMsgMeasureText = 0x514;
constexpr std::size_t kRequestBytes = 72;

// The clamps take 64-bit sums, so callers must widen before they add or subtract; a sum already
// wrapped in 32 bits could not be repaired here.
std::int32_t Clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}
// Keeps the sign in the bits of the unsigned field: -5 is stored as 0xFFFB. ClampU16 turns the
// same value into 0.
WORD ClampS16(std::int64_t v) {
  return static_cast<WORD>(static_cast<std::int16_t>(std::clamp<std::int64_t>(v, INT16_MIN, INT16_MAX)));
}
WORD ClampU16(std::int64_t v) { return static_cast<WORD>(std::clamp<std::int64_t>(v, 0, 0xFFFF)); }
SHORT ClampShort(std::int64_t v) { return static_cast<SHORT>(std::clamp<std::int64_t>(v, INT16_MIN, INT16_MAX)); }

bool IsTextFrameWithText(const CFIShape& s) {
  return (s.flags & kTextFrameFlags) != 0 && !s.textChunks.empty();
}

// The record's wrap from the shape's: top and bottom 2, none 1, others 3.
WORD HostWrap(DWORD wrap) {
  if (wrap == CFIShape::kWrapTopBottom) return 2;
  if (wrap == CFIShape::kWrapNone) return 1;
  return 3;
}

WORD Transparency(DWORD opacity) {
  // Full opacity is 0x10000. The early return also keeps the unsigned subtraction below from
  // wrapping. An opacity of 0x4000 leaves 0xC000, and 49152 * 255 / 65536 gives 191; an opacity of
  // 0 gives 255.
  if (opacity >= 0x10000) return 0;
  return static_cast<WORD>(plat::MulDiv(static_cast<INT>(0x10000 - opacity), 255, 0x10000));
}

// Grows a stroked frame with text by half its line width on each side.
void InflateByLine(CFIShape& s) {
  // Changes the shape's own edges, so a second call would grow it again; the placement calls it
  // once for each shape. The right and bottom take the odd unit: a width of 15 moves the left edge
  // by 7 and the right by 8, which adds exactly 15.
  if (!(s.flags & CFIShape::kStroked) || !IsTextFrameWithText(s)) return;
  const std::int64_t w = s.lineWidth;
  s.left = Clamp32(s.left - w / 2);
  s.top = Clamp32(s.top - w / 2);
  s.right = Clamp32(s.right + (w + 1) / 2);
  s.bottom = Clamp32(s.bottom + (w + 1) / 2);
}

std::int64_t Width(const CFIShape& s) { return std::int64_t{s.right} - s.left; }
std::int64_t Height(const CFIShape& s) { return std::int64_t{s.bottom} - s.top; }

// Depth-first collection of the shapes that are not skipped.
void CollectShapes(std::vector<CFIShape*>& list, const ShapeList& shapes) {
  // Each entry is a sibling list and the next index in it. A group comes before its members and
  // the members follow in order; RankShapes depends on this to find where a group ends. Skipping a
  // group skips everything inside it.
  std::vector<std::pair<const ShapeList*, std::size_t>> stack{{&shapes, 0}};
  while (!stack.empty()) {
    auto& [siblings, next] = stack.back();
    if (next >= siblings->size()) {
      stack.pop_back();
      continue;
    }
    CFIShape* s = (*siblings)[next++].get();
    if (s == nullptr || (s->flags & CFIShape::kSkipped)) continue;
    list.push_back(s);
    // The push comes last because it may move the stack's storage and so invalidate the references
    // siblings and next.
    if ((s->flags & CFIShape::kGroup) && !s->children.empty()) stack.push_back({&s->children, 0});
  }
}

}  // namespace

std::int64_t MulDivRound64(std::int64_t a, std::int64_t b, std::int64_t c) {
  // Computes a * b / c rounded to nearest, halves away from zero: 7 * 50000 / 100000 is 3.5 and
  // gives 4, and -3.5 gives -4. A zero divisor gives 0 instead of a trap, which callers may rely
  // on.
  if (a == 0 || b == 0 || c == 0) return 0;
  __extension__ using Int128 = __int128;
  const Int128 product = static_cast<Int128>(a) * b;
  if (product >= INT64_MIN && product <= INT64_MAX) {
    const std::int64_t p = static_cast<std::int64_t>(product);
    // Half of the divisor's magnitude. INT64_MIN has no positive counterpart, so its half, 2^62,
    // is formed without negating it.
    const std::int64_t half = c == INT64_MIN ? (INT64_MAX / 2 + 1) : (c < 0 ? -c : c) / 2;
    if (p >= 0) {
      const std::int64_t room = INT64_MAX - p;
      // Only as much of the half is added as fits below INT64_MAX, so the rounding itself cannot
      // overflow.
      return (p + std::min(half, room)) / c;
    }
    // p + 2^63 is the room below p; computed without overflow.
    const std::uint64_t roomBelow = static_cast<std::uint64_t>(p) + (std::uint64_t{1} << 63);
    const std::int64_t step =
        static_cast<std::int64_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(half), roomBelow));
    return (p - step) / c;
  }
  // A product beyond 64 bits is worked out in floating point, with about 53 bits of precision. The
  // limits are tested before the cast, because converting a double outside the integer's range is
  // undefined.
  const double q = static_cast<double>(a) * static_cast<double>(b) / static_cast<double>(c);
  const double r = q >= 0 ? q + 0.5 : q - 0.5;
  if (r >= 9.2233720368547748e18) return INT64_MAX;
  if (r <= -9.2233720368547758e18) return INT64_MIN;
  return static_cast<std::int64_t>(r);
}

FI_PLACE_SECTION PlacementSection(std::int64_t pageWidth, std::int64_t pageHeight, std::int64_t marginLeft,
                                  std::int64_t marginTop, std::int64_t marginRight, std::int64_t marginBottom,
                                  std::int64_t columns, std::int64_t spacing, bool equalColumns, bool mainStory) {
  FI_PLACE_SECTION s;
  s.PH = pageHeight;
  s.PW = pageWidth;
  s.ML = marginLeft;
  s.MT = marginTop;
  s.MR = marginRight;
  s.MB = marginBottom;
  // Margins wider than the page give a text width of 0, never a negative one.
  s.TW = std::max<std::int64_t>(pageWidth - marginRight - marginLeft, 0);
  s.CW = s.TW;
  if (mainStory && columns > 1) {
    // Signed, never below 0: a spacing wider than the text gives no width.
    const std::int64_t count = std::max<std::int64_t>(columns, 1);
    // With a text width of 9360, two equal columns and a spacing of 720, each column is (9360 -
    // 720) / 2 = 4320 wide. Unequal columns are marked by 0, which PlaceShape tests before it
    // takes a percentage of the column. Headers and footers, and single-column text, keep the full
    // text width.
    s.CW = equalColumns ? std::max<std::int64_t>(s.TW - (count - 1) * spacing, 0) / count : 0;
  }
  return s;
}

// Turns the shape's stated position into an offset from its paragraph and leaves x, y and the
// alignment flags in placement[0] to placement[2]. On the way it may also change the shape's
// edges, distances and wrap. Shapes must come in block order, since the stack carries state from
// one to the next.
void PlaceShape(CFIShape& s, const FI_PLACE_SECTION& sec, const FI_PLACE_CONTEXT& ctx, FI_PLACE_STACK& stack) {
  const bool group = (s.flags & CFIShape::kGroup) != 0;
  std::int64_t M = 0, Mt = 0, Q = 0, P = 0, W = 0, H = 0;
  if (group) {
    // Must happen before ComputeGroupBounds, which reads the group's wrap to decide whether the
    // members' distances are cleared.
    if ((s.flags & kTextFrameFlags) && s.wrap == CFIShape::kWrapNone) s.wrap = CFIShape::kWrapSquare;
    // A provisional origin: ComputeGroupBounds places the members relative to it. The final
    // position replaces it at the end of this method.
    s.placement[0] = s.left;
    s.placement[1] = s.top;
    FI_BOX box{s.left, s.top, s.right, s.bottom};
    CFIShape* first = nullptr;
    ComputeGroupBounds(s, first, box);
    // A group has no record of its own, so its wrap and distances pass to the first member that
    // will have one. That member's distances are stretched to the group's edges: with the group at
    // 0, a left distance of 100 and the member at 300, the member gets 300 - 0 + 100 = 400. The
    // other members were set to zero distances.
    if (s.wrap != CFIShape::kWrapNone && first != nullptr) {
      CFIShape& F = *first;
      const std::int64_t gx = s.placement[0], gy = s.placement[1];
      const std::int64_t fx = F.placement[0], fy = F.placement[1];
      F.distLeft = Clamp32(std::max<std::int64_t>(F.distLeft, fx - gx + s.distLeft));
      F.distTop = Clamp32(std::max<std::int64_t>(F.distTop, fy - gy + s.distTop));
      F.distRight = Clamp32(std::max<std::int64_t>(F.distRight, s.distRight + (gx + Width(s)) - (fx + Width(F))));
      F.distBottom =
          Clamp32(std::max<std::int64_t>(F.distBottom, s.distBottom + (gy + Height(s)) - (fy + Height(F))));
      F.wrap = s.wrap;
    }
    M = s.left;
    Mt = s.top;
    // How far members reach out beyond the group's left edge. If the group starts at 100 and a
    // member at 40, the box starts at 40 and Q is 60. P is the same for the top.
    Q = std::int64_t{s.left} - box.left;
    P = std::int64_t{s.top} - box.top;
    W = box.right - box.left;
    H = box.bottom - box.top;
  } else {
    InflateByLine(s);
    M = s.left;
    Mt = s.top;
    W = Width(s);
    H = Height(s);
  }
  std::int64_t x = M;
  std::int64_t y = Mt;
  DWORD flags = 0;

  const std::int64_t LI = ctx.leftIndent, RI = ctx.rightIndent;
  const std::int64_t n = ctx.shift, AW = ctx.availableWidth;
  // The indent position also serves as the fallback where a percentage is missing or a relation
  // gives nothing better to compute from.
  const std::int64_t S = LI + Q;
  // The available width is measured from the same origin as the shift, so both right and centre
  // positions subtract the shift from it.
  const std::int64_t rightV = Q + AW - W - n - RI;
  const std::int64_t centreV = Q + (AW - 2 * RI - W - n) / 2;
  // Taking this from a page position gives one relative to the text: with a left margin of 1440
  // and no shift, a page offset of 2000 becomes 560.
  const std::int64_t U = sec.ML + n;
  const std::int32_t align = s.alignH;
  // A negative alignment marks a position given as a share of the reference width, in thousandths
  // of a percent: 50000 of a text width of 9360 gives 4680.
  const bool percent = align < 0;
  const bool unsetPercent = s.percentH == CFIShape::kUnsetPercent;
  const auto pct = [&](std::int64_t v) { return MulDivRound64(v, s.percentH, 100000); };
  const bool left = align == 1 || align == 4;
  const bool centre = align == 2;
  const bool right = align == 3 || align == 5;

  if (!ctx.inCell) {
    // Each relation picks its reference width: the text for 0, the page for 1, the left margin for
    // 4 and 7, the right margin for 5 and 6, and the column otherwise. The last two margin
    // relations start from the text's right edge.
    switch (s.relationH) {
      case 0:
        if (percent) x = unsetPercent ? S : Q + pct(sec.TW) + M - n;
        else if (left) x = M - n;
        else if (centre) x = (sec.TW - W) / 2 + Q - n;
        else if (right) x = Q + sec.TW - W - n;
        else x = Q + M;
        break;
      case 1:
        if (percent) x = unsetPercent ? S : Q + pct(sec.PW) + M - U;
        else if (left) x = M - U;
        else if (centre) x = Q + (sec.PW - W) / 2 - U;
        else if (right) x = Q + sec.PW - W - U;
        else x = M + Q - U;
        break;
      case 3:
        // The place of a character within its line is not worked out, so alignment and offset
        // count only when the anchor is the paragraph's first character. Otherwise the shape goes
        // to the indent.
        if (percent || left) x = S;
        else if (centre) x = ctx.atStart ? S - W / 2 : S;
        else if (right) x = ctx.atStart ? S - W : S;
        else x = ctx.atStart ? S + M : S;
        break;
      case 4:
      case 7:
        if (percent) x = unsetPercent ? S : Q + pct(sec.ML) + M - U;
        else if (left) x = M - U;
        else if (centre) x = M - (sec.ML + W) / 2;
        else if (right) x = M - W;
        else x = M + Q - U;
        break;
      case 5:
      case 6:
        if (percent) x = unsetPercent ? S : sec.TW + Q + pct(sec.MR) + M;
        else if (left) x = sec.TW + M;
        else if (centre) x = sec.TW + (sec.MR - W) / 2 + M;
        else if (right) x = sec.TW + M + sec.MR - W;
        else x = sec.TW + M + Q;
        break;
      default:  // 2 column
        if (percent) x = unsetPercent || sec.CW == 0 ? S : M + Q + pct(sec.CW);
        else if (left) x = S, flags |= kHeadLeft;
        else if (centre) x = centreV, flags |= kHeadCentre;
        else if (right) x = rightV, flags |= kHeadRight;
        else x = M;
        break;
    }
  } else {
    const std::int64_t cw = ctx.cellWidth, lm = ctx.lm, rm = ctx.rm, lb = ctx.lb, rb = ctx.rb;
    // What remains of the cell's width beside the shape once margins and borders are taken: right
    // alignment uses all of it, centring half.
    const std::int64_t room = cw - W - lm - rm - rb - lb;
    const std::int64_t dr = group ? 0 : s.distRight;
    const bool aligned = left || centre || right;
    if (aligned) {
      switch (s.relationH) {
        case 0:
          x = (left ? Q : centre ? Q + room / 2 : Q + room) - dr;
          break;
        case 1:
          x = (left ? Q - lm - sec.ML : centre ? (cw - W - rb - lb) / 2 + Q - lm : Q + room + rm) - dr;
          break;
        case 2:
          if (left) x = S, flags |= kHeadLeft;
          else if (centre) x = centreV, flags |= kHeadCentre;
          else x = rightV, flags |= kHeadRight;
          break;
        default:
          x = S;
          break;
      }
    } else {
      switch (s.relationH) {
        case 0: x = Q + M; break;
        case 1: x = M + Q - lm; break;
        case 2: x = M; break;
        default: x = S; break;
      }
    }
    if (s.wrap != CFIShape::kWrapNone) {
      // A wrapping shape is held inside the cell, but may reach over its right margin up to the
      // border. For a cell of 4000, a shape of 1000, a left margin of 100 and borders of 10 each,
      // the limit is 2880. A shape that was moved is no longer aligned, so its flags go.
      const std::int64_t limit = cw - W - lm - rb - lb;
      if (x > limit) {
        x = limit;
        flags &= ~kAlignFlags;
      } else if (x < -lm) {
        x = -lm;
        flags &= ~kAlignFlags;
      }
    }
  }
  // The flags describe the alignment of a single record, and a group is written only through its
  // members.
  if (group) flags = 0;

  // Vertical.
  const std::int64_t V0 = P + s.top;
  bool stacks = false;
  std::int64_t V = 0;
  const bool alignedV = s.alignV > 0;
  const bool topV = s.alignV == 1 || s.alignV == 4;
  const bool centreVert = s.alignV == 2;
  y = P;
  switch (s.relationV) {
    case 0:
      if (!alignedV || topV) {
        if (ctx.atCellStart) {
          y = V0;
        } else {
          // A position measured from the page or margin cannot be turned into a paragraph offset,
          // because the paragraph's height on the page is not known here. Such shapes are marked
          // as stacking, and only their distances from each other are kept.
          stacks = true;
          V = alignedV ? P + (sec.PH - H - sec.MB - sec.MT) / 2 : V0 + sec.MT;
        }
      } else {
        stacks = true;
        V = centreVert ? P + (sec.PH - H - sec.MB - sec.MT) / 2 : P + sec.PH - H - sec.MB;
      }
      break;
    case 1:
      if (!alignedV || topV) {
        if (ctx.atCellStart) {
          // The cell's top margin is taken off because the offset counts from the cell's text, not
          // from its upper edge.
          y = V0 - ctx.tm;
        } else {
          stacks = true;
          V = alignedV ? P : V0;
        }
      } else {
        stacks = true;
        V = centreVert ? P + (sec.PH - H) / 2 : P + sec.PH - H;
      }
      break;
    case 2:
      y = alignedV ? P : s.top;
      break;
    default:
      y = P;
      break;
  }
  s.flags |= CFIShape::kPlaced;
  if (stacks) {
    // The first stacking shape of an anchor sets the base and stays at P; later ones keep their
    // distance from it. Shapes at 1500 and then 2100 come out at P and P + 600. A higher shape
    // only lowers the base, and those already placed are not moved. The original anchor is
    // compared, since PlaceObjects may have moved the shape's own to the paragraph start.
    if (stack.active && stack.anchor == ctx.originalAnchor) {
      if (V > stack.base) y += V - stack.base;
      else if (V < stack.base) stack.base = V;
    } else {
      stack.active = true;
      stack.anchor = ctx.originalAnchor;
      stack.base = V;
    }
  } else if (stack.active && stack.anchor != ctx.originalAnchor) {
    stack.active = false;
  }
  s.placement[0] = Clamp32(x);
  s.placement[1] = Clamp32(y);
  // FillFloatHead copies this word into the record's flags.
  s.placement[2] = static_cast<std::int32_t>(flags);
}

// The caller must have set the group's placement, passed a null first and started the box with the
// group's frame. The walk places every non-null member, widens the box to hold it and reports the
// first non-group member with text or an object.
void ComputeGroupBounds(CFIShape& group, CFIShape*& first, FI_BOX& box) {
  // Members are walked depth first with an explicit stack: each entry is a
  // group and the next member to visit.
  std::vector<std::pair<CFIShape*, std::size_t>> stack{{&group, 0}};
  const bool clearDistances = group.wrap != CFIShape::kWrapNone;
  while (!stack.empty()) {
    auto& [g, next] = stack.back();
    if (next >= g->children.size()) {
      stack.pop_back();
      continue;
    }
    CFIShape* m = g->children[next++].get();
    if (m == nullptr) continue;
    // When the group wraps, all distances inside it go, in nested groups too, because PlaceShape
    // gives the group's own to one member.
    if (clearDistances) m->distLeft = m->distTop = m->distRight = m->distBottom = 0;
    const bool memberGroup = (m->flags & CFIShape::kGroup) != 0;
    // The line growth must precede the placement, which reads the edges it moves.
    if (!memberGroup) InflateByLine(*m);
    // Members are shifted by the group's child origin, not scaled: with the group at 1000, a child
    // origin of 200 and a member at 500, the member stands at 1300. A nested group gets its
    // placement here before its own members are visited.
    m->placement[0] = Clamp32(std::int64_t{g->placement[0]} + m->left - g->childLeft);
    m->placement[1] = Clamp32(std::int64_t{g->placement[1]} + m->top - g->childTop);
    if (!memberGroup && first == nullptr && (!m->textChunks.empty() || m->objectListIndex != 0)) first = m;
    box.left = std::min<std::int64_t>(box.left, m->placement[0]);
    box.top = std::min<std::int64_t>(box.top, m->placement[1]);
    box.right = std::max<std::int64_t>(box.right, m->placement[0] + Width(*m));
    box.bottom = std::max<std::int64_t>(box.bottom, m->placement[1] + Height(*m));
    if (memberGroup && !m->children.empty()) stack.push_back({m, 0});
  }
}

// Replaces the z-orders by dense ones in three bands. Shapes behind the text without wrapping get
// -m to -1, wrapping ones behind it 1 to B, and those in front start at B + 1. With two, one and
// two shapes that is -2, -1, then 1, then 2, 3. Zero is never given.
void RankShapes(std::vector<CFIShape*>& list) {
  struct Entry {
    CFIShape* shape;
    DWORD key;
    bool wrapping;
  };
  std::vector<Entry> front;
  std::vector<Entry> behind;
  const std::size_t n = list.size();
  for (std::size_t i = 0; i < n;) {
    CFIShape* s = list[i];
    if (s->flags & CFIShape::kGroup) {
      // All members sort by the group's z-order, and the stable sorts below keep their order
      // within it. The group itself gets no entry and keeps its number.
      const DWORD key = static_cast<DWORD>(s->zOrder);
      const std::int32_t level = s->level;
      bool setWrap = false;
      DWORD memberWrap = 0;
      if (s->wrap == CFIShape::kWrapNone) {
        // Only a group without wrapping passes a wrap down: square if it has an inline flag, none
        // otherwise. The members of any other group keep their own.
        setWrap = true;
        if (s->flags & kTextFrameFlags) {
          s->wrap = CFIShape::kWrapSquare;
          memberWrap = CFIShape::kWrapSquare;
        } else {
          memberWrap = CFIShape::kWrapNone;
        }
      }
      const bool isBehind = (s->flags & CFIShape::kBehindText) != 0;
      std::size_t j = i + 1;
      // The members are the run of following entries with a deeper level, which holds because
      // CollectShapes lists a group directly before its contents. Nested groups receive the wrap
      // but no rank.
      for (; j < n && list[j]->level > level; ++j) {
        CFIShape* m = list[j];
        if (setWrap) m->wrap = memberWrap;
        if (m->flags & (CFIShape::kGroup | CFIShape::kSkipped)) continue;
        const bool wrapping = isBehind && !(setWrap && memberWrap == CFIShape::kWrapNone);
        (isBehind ? behind : front).push_back({m, key, wrapping});
      }
      i = j;
      continue;
    }
    ++i;
    // These frames go into the text as inline objects, whose head takes no z-order, so they are
    // left out of the ranking.
    if ((s->flags & kTextFrameFlags) && !s->textChunks.empty()) continue;
    const bool isBehind = (s->flags & CFIShape::kBehindText) != 0;
    (isBehind ? behind : front)
        .push_back({s, static_cast<DWORD>(s->zOrder), isBehind && s->wrap != CFIShape::kWrapNone});
  }
  const auto byKey = [](const Entry& a, const Entry& b) { return a.key < b.key; };
  std::vector<Entry> wrapping;
  std::vector<Entry> under;
  // Splitting and sorting happen before any number is assigned, because the keys come from the
  // same zOrder fields that are then overwritten.
  for (const Entry& e : behind) (e.wrapping ? wrapping : under).push_back(e);
  std::stable_sort(wrapping.begin(), wrapping.end(), byKey);
  std::stable_sort(under.begin(), under.end(), byKey);
  std::stable_sort(front.begin(), front.end(), byKey);
  const std::int64_t B = static_cast<std::int64_t>(wrapping.size());
  for (std::size_t k = 0; k < wrapping.size(); ++k) wrapping[k].shape->zOrder = Clamp32(static_cast<std::int64_t>(k) + 1);
  const std::int64_t m = static_cast<std::int64_t>(under.size());
  for (std::size_t k = 0; k < under.size(); ++k) under[k].shape->zOrder = Clamp32(static_cast<std::int64_t>(k) - m);
  for (std::size_t k = 0; k < front.size(); ++k) front[k].shape->zOrder = Clamp32(B + 1 + static_cast<std::int64_t>(k));
}

// ---- the importer's steps ----

std::uint64_t CFImport::EmitFloatingObjects(BlockList& blocks) {
  // Returns the total size of the blocks after their records are added, which WriteFrameRecord
  // uses to size the frame document. It is entered again from there for the text inside a frame. A
  // null block is refused before anything is changed, so the loops below need no test.
  if (blocks.empty()) return 0;
  for (const std::shared_ptr<CFTXTB>& b : blocks)
    if (!b) ThrowFilterError(flt::error::kGeneralFailure);
  // Ranks run across all blocks of the story and must be final before the first record is written,
  // since each record stores its number.
  AssignZOrder(blocks);
  DWORD s = blocks.front()->firstChar;
  std::uint64_t total = 0;
  for (const std::shared_ptr<CFTXTB>& b : blocks) {
    // Inline frames add one character each to a block, and the next block has to start where this
    // one now ends. Blocks 0 to 100 and 100 to 150, with two frames in the first, become 0 to 102
    // and 102 to 152. The length is taken before firstChar is overwritten.
    const DWORD length = b->lastChar - b->firstChar;
    b->firstChar = s;
    b->lastChar = s + length;
    if (!b->floatingObjects.empty()) EmitParagraphObjects(*b);
    s = b->lastChar;
    total += b->Size();
  }
  return total;
}

void CFImport::AssignZOrder(const BlockList& blocks) {
  std::vector<CFIShape*> list;
  for (const std::shared_ptr<CFTXTB>& b : blocks)
    if (b) CollectShapes(list, b->floatingObjects);
  if (!list.empty()) RankShapes(list);
}

void CFImport::PlaceObjects(CFTXTB& block) {
  CHostBlockReader reader;
  DWORD options = 0;
  reader.Parse(block.Data(), block.Data() + block.Size(), options, flt::error::kGeneralFailure);
  const std::size_t paragraphs = reader.ParagraphCount();
  // The paragraph ends are copied out for the binary search below, which needs them in rising
  // order.
  std::vector<WORD> ends(paragraphs);
  for (std::size_t i = 0; i < paragraphs; ++i) ends[i] = reader.Paragraph(i).wEnd;
  // The tables a header or footer shape may stand in: the first list that
  // holds any.
  const std::vector<HB_RECORD_REF>* tables = &reader.Tables(0);
  for (int list = 1; list < 3 && tables->empty(); ++list) tables = &reader.Tables(list);

  FI_PLACE_SECTION sec{};
  bool haveSection = false;
  DWORD lastSection = 0;
  // One stack for the whole block, so shapes at the same anchor see each other even with other
  // shapes between them at that anchor.
  FI_PLACE_STACK stack;
  for (const std::shared_ptr<CFIShape>& holder : block.floatingObjects) {
    if (!holder) continue;
    CFIShape& s = *holder;
    s.NormalizePosition();
    if (!haveSection || s.sectionIndex != lastSection) {
      // An index past the end uses the last section. With no sections at all, a Letter page of
      // 12240 by 15840 twips with one-inch margins stands in.
      const std::size_t index = m_sections.empty() ? 0 : std::min<std::size_t>(s.sectionIndex, m_sections.size() - 1);
      if (m_sections.empty()) {
        sec = PlacementSection(12240, 15840, 1440, 1440, 1440, 1440, 1, 0, true, s.storyKind == 0);
      } else {
        const FI_SECTION& f = m_sections[index];
        sec = PlacementSection(f.pageWidth, f.pageHeight, f.marginLeft, f.marginTop, f.marginRight,
                               f.marginBottom, f.columns, f.columnSpaces[0], (f.flags & 0x2) != 0,
                               s.storyKind == 0);
      }
      haveSection = true;
    }
    lastSection = s.sectionIndex;

    FI_PLACE_CONTEXT ctx;
    // Kept because the shape's anchor may be moved below, while cell lookup and stacking need the
    // place it came from.
    const LONG original = s.anchor;
    ctx.originalAnchor = original;
    ctx.availableWidth = sec.TW;
    // Finds the first paragraph whose end is not before the anchor: with ends 10, 25 and 40,
    // anchor 25 belongs to the second. Past the last end, the context keeps its initial indents
    // and the anchor stays.
    const auto found = std::lower_bound(ends.begin(), ends.end(), original,
                                        [](WORD end, LONG a) { return static_cast<LONG>(end) < a; });
    if (found != ends.end()) {
      const HB_PARAGRAPH para = reader.Paragraph(static_cast<std::size_t>(found - ends.begin()));
      // Format numbers count from 1; 0 falls back to the first format. Cell formats below follow
      // the same rule.
      const HB_PARA_FORMAT format = reader.ParaFormat(para.wFormat > 0 ? para.wFormat - 1u : 0u);
      ctx.leftIndent = format.sLeft;
      ctx.rightIndent = format.sRight;
      ctx.atStart = original == static_cast<LONG>(para.wStart);
      // A top-level text frame is inserted as a character at its exact anchor. Everything else
      // hangs on the paragraph, so its anchor, and that of its children, moves to the paragraph's
      // start.
      const bool keepsOwn = IsTextFrameWithText(s) && s.level == 1 && !(s.flags & CFIShape::kGroup);
      if (!keepsOwn) {
        s.anchor = para.wStart;
        if (!s.children.empty()) s.SetChildrenAnchorParagraph();
      }
    }
    if ((s.flags & CFIShape::kHeaderFloating) && !tables->empty()) {
      std::int64_t sx = 0;
      bool cellFound = false;
      HB_TABLE_CELL cell{};
      HB_CELL_FORMAT cellFormat{};
      for (const HB_RECORD_REF& t : *tables) {
        if (t.p == nullptr || t.size < sizeof(HB_TABLE)) continue;
        const HB_TABLE head = hb::LoadRecord<HB_TABLE>(t.p);
        const std::size_t count = std::size_t{head.wRows} * head.wCellsPerRow;
        // The record's own counts are checked against its size before a cell is read; a table that
        // is empty or claims more cells than it holds is passed over.
        if (count == 0 || sizeof(HB_TABLE) + count * sizeof(HB_TABLE_CELL) > t.size) continue;
        const BYTE* cells = t.p + sizeof(HB_TABLE);
        const auto cellAt = [&](std::size_t c) { return hb::LoadRecord<HB_TABLE_CELL>(cells + c * sizeof(HB_TABLE_CELL)); };
        // Stops at the first table that starts after the anchor, so the tables must be listed by
        // rising start. One that ends before the anchor is merely skipped.
        if (static_cast<LONG>(cellAt(0).wStart) > original) break;
        if (static_cast<LONG>(cellAt(count - 1).wEnd) < original) continue;
        // The cells' ends rise through the table: the first that reaches
        // the anchor is found by halving.
        std::size_t lo = 0, hi = count - 1;
        while (lo < hi) {
          const std::size_t mid = lo + (hi - lo) / 2;
          if (static_cast<LONG>(cellAt(mid).wEnd) >= original) hi = mid;
          else lo = mid + 1;
        }
        cell = cellAt(lo);
        // The loop goes on after a hit: if several tables contain the anchor, the cell lefts add
        // up and the last cell supplies width and format. Lefts of 500 and 200 give 700.
        sx += cell.lLeft;
        cellFound = true;
        cellFormat = reader.CellFormat(cell.wFormat > 0 ? cell.wFormat - 1u : 0u);
      }
      if (cellFound) {
        ctx.shift = std::int64_t{cellFormat.wBorderLeft} + cellFormat.sMarginLeft + sx;
        // This is the cell's right text edge from the same origin as the shift, not a plain width.
        // With a summed left of 700, a cell of 3000 and margins of 100 and borders of 10 on both
        // sides, the shift is 810 and the edge 3590, which leaves 2780 for text. It never falls
        // below the shift.
        ctx.availableWidth = std::max<std::int64_t>(
            std::int64_t{cell.lWidth} - cellFormat.sMarginRight - cellFormat.wBorderRight + sx, ctx.shift);
        // Without this flag the cell still moves the origin and narrows the width, but PlaceShape
        // uses its rules for shapes outside cells.
        if (s.flags & CFIShape::kLayoutInCell) {
          ctx.inCell = true;
          ctx.cellWidth = cell.lWidth;
          ctx.lb = std::max<std::int64_t>(cellFormat.wBorderLeft, 0);
          ctx.rb = std::max<std::int64_t>(cellFormat.wBorderRight, 0);
          ctx.lm = std::max<std::int64_t>(cellFormat.sMarginLeft, 0);
          ctx.tm = std::max<std::int64_t>(cellFormat.sMarginTop, 0);
          ctx.rm = std::max<std::int64_t>(cellFormat.sMarginRight, 0);
          ctx.atCellStart = original == static_cast<LONG>(cell.wStart);
        }
      }
    }
    PlaceShape(s, sec, ctx, stack);
  }
}

// Counts the frames already inserted at or before an original anchor, which is how far that anchor
// has moved. With frames at 5, 5 and 9, anchor 8 gives 2 and anchor 9 gives 3. The list must be
// sorted.
DWORD CFImport::InsertedBefore(DWORD anchor) const {
  return static_cast<DWORD>(std::upper_bound(m_insertedFrames.begin(), m_insertedFrames.end(), anchor) -
                            m_insertedFrames.begin());
}

void CFImport::EmitParagraphObjects(CFTXTB& block) {
  // Comes first because it reads the shapes from the block, and the block's text before any frame
  // character is inserted.
  PlaceObjects(block);
  FI_BLOCK_HANDOVER handover;
  handover.namesLoaded = block.LoadBlockNames(handover.names);
  handover.held = block.FloatingObjectCount();
  // A frame's text is handed over from inside this method, so the current hand-over and list of
  // inserted frames are set aside and put back on every exit, exceptions included. Each block thus
  // counts its own names, records and insertions.
  FI_BLOCK_HANDOVER* const outer = m_handover;
  std::vector<DWORD> outerInserted;
  outerInserted.swap(m_insertedFrames);
  struct Restore {
    CFImport& importer;
    FI_BLOCK_HANDOVER* handover;
    std::vector<DWORD>& inserted;
    ~Restore() {
      importer.m_handover = handover;
      importer.m_insertedFrames.swap(inserted);
    }
  } restore{*this, outer, outerInserted};
  m_handover = &handover;
  // Taken out of the block so that the loop does not depend on it while frames are being inserted.
  // The clear gives the moved-from list a defined empty state.
  ShapeList shapes = std::move(block.floatingObjects);
  block.floatingObjects.clear();
  for (const std::shared_ptr<CFIShape>& holder : shapes) {
    if (!holder) continue;
    CFIShape& s = *holder;
    // A group is written through its members, and text takes precedence over an object index. A
    // shape with none of these leaves no record.
    if (s.flags & CFIShape::kGroup) EmitGroupObjects(s, block);
    else if (!s.textChunks.empty()) WriteFrameRecord(s, block);
    else if (s.objectListIndex != 0) WriteShapeRecord(s, block);
  }
  // The names first: the records refer to them by position.
  if (handover.names.Count() > handover.namesLoaded) block.RewriteNameList(handover.names);
  // Floating records are gathered in the hand-over and added in one step, after the inline
  // insertions are done.
  if (!block.AppendFloatingObjects(handover.records.data(), handover.records.size(), handover.count))
    ThrowFilterError(flt::error::kGeneralFailure);
}

WORD CFImport::HandOverName(DWORD id) {
  // 0 means no name, both coming in and going out. The result is a position in the current block's
  // name list, so it must not be used for another block.
  if (id == 0 || m_handover == nullptr || !documentNames.IsValidId(id)) return 0;
  const UINT mapped = m_handover->names.FindOrAdd(documentNames.Get(id));
  // The records hold the name in 16 bits; a larger position stops the import instead of being cut.
  if (mapped > 0xFFFF) ThrowFilterError(flt::error::kGeneralFailure);
  return static_cast<WORD>(mapped);
}

BYTE* CFImport::ReserveHandOverRecord(std::size_t n) {
  // Returns zeroed space at the end of the gathered records, or null when there is no hand-over,
  // no room beyond the head, or the block's count has reached its limit. The pointer is good only
  // until the next reservation, which may move the buffer, so a caller has to fill its record
  // first.
  if (m_handover == nullptr || n <= kFloatHead) return nullptr;
  FI_BLOCK_HANDOVER& h = *m_handover;
  if (h.held + h.count >= 0xFFFF) return nullptr;
  if (n > 0xFFFFFFFFull - h.records.size()) ThrowBadAlloc();
  const std::size_t at = h.records.size();
  h.records.resize(at + n, 0);
  ++h.count;
  return h.records.data() + at;
}

// Walks the members like ComputeGroupBounds, but after PlaceShape has fixed the group's position,
// so the placements are computed anew from the final origin. The result counts hand-over records
// only; a frame that went into the text is not included.
DWORD CFImport::EmitGroupObjects(CFIShape& group, CFTXTB& block) {
  DWORD written = 0;
  std::vector<std::pair<CFIShape*, std::size_t>> stack{{&group, 0}};
  while (!stack.empty()) {
    auto& [g, next] = stack.back();
    if (next >= g->children.size()) {
      stack.pop_back();
      continue;
    }
    CFIShape* m = g->children[next++].get();
    if (m == nullptr) continue;
    // Section and anchor pass down from the direct parent, so nested groups have them before their
    // own members are reached.
    m->sectionIndex = g->sectionIndex;
    m->anchor = g->anchor;
    m->placement[0] = Clamp32(std::int64_t{g->placement[0]} + m->left - g->childLeft);
    m->placement[1] = Clamp32(std::int64_t{g->placement[1]} + m->top - g->childTop);
    if (m->flags & CFIShape::kGroup) {
      stack.push_back({m, 0});
    } else if (!m->textChunks.empty()) {
      if (WriteFrameRecord(*m, block)) ++written;
    } else if (m->objectListIndex != 0) {
      if (WriteShapeRecord(*m, block)) ++written;
    }
  }
  return written;
}

namespace {

void FillFloatHead(BYTE* at, const CFIShape& s, DWORD kind, DWORD anchor, WORD nameId, WORD transparency,
                   DWORD payload) {
  HB_FLOAT_OBJECT h;
  h.wKind = static_cast<WORD>(kind);
  h.wWrap = HostWrap(s.wrap);
  h.wAnchor = ClampU16(anchor);
  // The record's position is the outer corner including the wrap distance: a placement of 500 with
  // a distance of 180 is stored as 320. Width and height stay those of the shape alone.
  h.lX = Clamp32(std::int64_t{s.placement[0]} - s.distLeft);
  h.lY = Clamp32(std::int64_t{s.placement[1]} - s.distTop);
  h.lWidth = Clamp32(Width(s));
  h.lHeight = Clamp32(Height(s));
  h.wScaleX = 100;
  h.wScaleY = 100;
  h.wFlags = static_cast<WORD>(s.placement[2] & 0xFFFF);
  h.wDistLeft = ClampS16(s.distLeft);
  h.wDistTop = ClampS16(s.distTop);
  h.wDistRight = ClampS16(s.distRight);
  h.wDistBottom = ClampS16(s.distBottom);
  h.wNameId = nameId;
  h.lZOrder = s.zOrder;
  h.wTransparency = transparency;
  h.dwPayload = payload;
  hb::StoreRecord(at, h);
}

}  // namespace

bool CFImport::WriteShapeRecord(CFIShape& shape, CFTXTB&) {
  const DWORD index = shape.objectListIndex;
  // The index counts from 1, and 0 means no object.
  if (index == 0 || index > m_drawing.floatingObjects.size()) return false;
  const std::shared_ptr<CFObj> object = m_drawing.floatingObjects[index - 1];
  if (!object) return false;
  struct ResetAfter {
    CFObj& o;
    // The object is reset on every way out, written or not, so a second shape with the same index
    // would find it already emptied.
    ~ResetAfter() { o.Reset(); }
  } reset{*object};
  const ObjectList one{object};
  bool named = false;
  // Measuring and writing must agree to the byte: the record is reserved by this size, and a
  // different end after writing stops the import. A size no larger than the head means there is
  // nothing to store.
  const std::uint64_t size = MeasureObjectRecords(one, named, true);
  if (size <= kFloatHead || size > 0xFFFFFFFFull) return false;
  // The object's own name wins when measuring reported one; otherwise the shape's is used.
  const WORD link = HandOverName(named ? object->nameId : shape.nameId);
  BYTE* record = ReserveHandOverRecord(static_cast<std::size_t>(size));
  if (record == nullptr) return false;
  // A negative anchor counts as 0. The frames inserted so far then push it on, to match the
  // block's changed text.
  const DWORD anchor = static_cast<DWORD>(std::max<LONG>(shape.anchor, 0)) + InsertedBefore(static_cast<DWORD>(std::max<LONG>(shape.anchor, 0)));
  FillFloatHead(record, shape, 0, anchor, link, Transparency(shape.opacity), 0);
  object->width = Clamp32(Width(shape));
  object->height = Clamp32(Height(shape));
  BYTE* end = WriteObjectRecords(record, one, true);
  if (static_cast<std::uint64_t>(end - record) != size) ThrowFilterError(flt::error::kGeneralFailure);
  return true;
}

// The new document data is also stored in the shape, so later use finds the same object. It takes
// over the importer's host styles and names.
std::shared_ptr<flt::CDocData> CFImport::CreateFrameDocData(CFIShape& shape) {
  auto doc = std::make_shared<flt::CDocData>();
  doc->SetStyles(m_hostStyleCount, m_hostStyles);
  doc->SetNameList(m_styleNames);
  shape.docData = doc;
  return doc;
}

bool CFImport::WriteFrameRecord(CFIShape& shape, CFTXTB& block) {
  struct ClearChunks {
    CFIShape& s;
    // The frame's text is released on every exit, including the early returns and exceptions, so
    // the shape cannot be written a second time.
    ~ClearChunks() { s.textChunks.clear(); }
  } clear{shape};
  std::shared_ptr<flt::CDocData> doc = shape.docData ? shape.docData : CreateFrameDocData(shape);
  HB_DOCDATA_HEAD& head = doc->Head();
  head.sMarginLeft = ClampShort(shape.insetLeft);
  head.sMarginTop = ClampShort(shape.insetTop);
  head.sMarginRight = ClampShort(shape.insetRight);
  head.sMarginBottom = ClampShort(shape.insetBottom);
  // A fill colour with anything in its top byte is not stored as it is; 0x80000000 takes its
  // place.
  head.crPage = (shape.fillColor & 0xFF000000u) ? 0x80000000u : shape.fillColor;
  head.wBorderWidth = (shape.flags & CFIShape::kStroked) ? ClampU16(shape.lineWidth) : WORD{0};
  // A frame whose first block is missing or empty gets no record at all.
  if (shape.textChunks.empty() || !shape.textChunks.front() || shape.textChunks.front()->Size() == 0) return false;

  WORD link = 0;
  if (shape.nameId != 0) {
    link = HandOverName(shape.nameId);
    // From here on nameId is a position in the block's name list, not an id in documentNames; the
    // flag records the change, and WriteFrameHeaderRecord relies on the new meaning.
    shape.nameId = link;
    shape.flags |= CFIShape::kFrameHanded;
  }
  // The frame's own floating objects (pictures in the text box) go into its
  // blocks first.
  const std::uint64_t blocks = EmitFloatingObjects(shape.textChunks);
  if (shape.textChunks.size() > 0xFFFF) ThrowFilterError(flt::error::kGeneralFailure);
  // SerializedSize already includes the document record's size word, so its 4 bytes are taken off
  // again. That leaves 20: the 14-byte head, four zero bytes after the blocks and two at the end.
  const std::uint64_t size64 = blocks + doc->SerializedSize() + kFrameDocumentExtra - 4;
  if (size64 > 0xFFFFFFFFull - kFloatHead) ThrowFilterError(flt::error::kGeneralFailure);
  const std::size_t size = static_cast<std::size_t>(size64);
  CGlobalMem frame;
  frame.Allocate(size, GHND);
  BYTE* const base = static_cast<BYTE*>(frame.Lock());
  if (base == nullptr) ThrowBadAlloc();
  BYTE* p = base;
  HB_DOC_HEADER header;
  header.wVersion = hb::kHostVersion;
  header.wBlockCount = static_cast<WORD>(shape.textChunks.size());
  header.dwFirstBlock = sizeof(HB_DOC_HEADER);
  hb::StoreRecord(p, header);
  p += sizeof header;
  for (const std::shared_ptr<CFTXTB>& chunk : shape.textChunks) {
    if (!chunk) continue;
    if (chunk->Size() != 0) std::memcpy(p, chunk->Data(), chunk->Size());
    p += chunk->Size();
  }
  hb::StoreU32(p, 0);
  p += 4;
  p = doc->Serialize(p);
  hb::StoreU16(p, 0);
  p += 2;
  // Checks that the parts filled exactly the space computed above.
  if (p != base + size) ThrowFilterError(flt::error::kGeneralFailure);
  frame.Unlock();

  // Runs before any head is written, because it may move the right and bottom edges and reduce the
  // distances that the head stores.
  AutosizeTextFrame(shape, &frame);
  // An unfilled frame is given zero opacity, which Transparency turns into 255.
  if (!(shape.flags & CFIShape::kFilled)) shape.opacity = 0;
  const WORD transparency = Transparency(shape.opacity);

  // Locked anew instead of reusing the earlier address: the block is movable and was unlocked
  // during the measurement.
  const BYTE* document = static_cast<const BYTE*>(frame.Lock());
  struct UnlockAfter {
    CGlobalMem& m;
    ~UnlockAfter() { m.Unlock(); }
  } unlock{frame};
  // A top-level frame with an inline flag becomes a character in the text. It returns false
  // because no hand-over record was made, not because it failed. Deeper frames, such as group
  // members, are written as floating records.
  if ((shape.flags & kTextFrameFlags) && shape.level <= 1) {
    BYTE* payload = WriteFrameHeaderRecord(shape, block, size);
    if (payload != nullptr) std::memcpy(payload, document, size);
    return false;
  }
  BYTE* record = ReserveHandOverRecord(size + kFloatHead);
  if (record == nullptr) return false;
  const DWORD anchor = static_cast<DWORD>(std::max<LONG>(shape.anchor, 0));
  FillFloatHead(record, shape, kObjectFrame, anchor + InsertedBefore(anchor), link, transparency,
                static_cast<DWORD>(size));
  std::memcpy(record + kFloatHead, document, size);
  return true;
}

BYTE* CFImport::WriteFrameHeaderRecord(CFIShape& shape, CFTXTB& block, std::size_t size) {
  const DWORD anchor = static_cast<DWORD>(std::max<LONG>(shape.anchor, 0));
  // The position allows for frames inserted earlier at or before this anchor, and is at least 1.
  const DWORD p = std::max<DWORD>(anchor + InsertedBefore(anchor), 1);
  if (block.Size() < 4) return nullptr;
  // A block whose text cannot take one more character gets no frame.
  const DWORD textWord = hb::LoadU32(block.Data());
  // The text count is limited to 16 bits: a count of 65533 still passes, 65534 does not. Text that
  // is not wide is refused as well.
  if (!hb::TextIsWide(textWord) || std::uint32_t{hb::TextCount(textWord)} + 2 > 0xFFFF) return nullptr;
  if (shape.storyKind == static_cast<DWORD>(kStoryMain))
    m_docData.ShiftMarks(static_cast<LONG>(std::min<std::uint64_t>(std::uint64_t{p} + block.firstChar, INT32_MAX)));
  shape.flags |= CFIShape::kObjectCharTested;
  BYTE* record = block.InsertInlineObject(size + kInlineHead, p, ClampU16(shape.nameId), shape.opacity);
  // EmitFloatingObjects reads the new end to place the next block.
  ++block.lastChar;
  // The original anchor is stored, not the shifted position, because InsertedBefore is asked with
  // original anchors. Inserting at the upper bound keeps the list sorted.
  m_insertedFrames.insert(std::upper_bound(m_insertedFrames.begin(), m_insertedFrames.end(), anchor), anchor);
  HB_OBJECT h;
  h.dwKind = kObjectFrame;
  h.wFlags = 0;
  h.wScaleX = 100;
  h.wScaleY = 100;
  h.wWidth = ClampU16(Width(shape));
  h.wHeight = ClampU16(Height(shape));
  h.wScale = 0;
  h.dwPayload = static_cast<DWORD>(size);
  hb::StoreRecord(record, h);
  // The caller copies the document here at once; the address lies inside the block and would not
  // outlast another insertion.
  return record + kInlineHead;
}

// Grows the frame until its text fits. The shortfall from insets and border is worked out first
// and applies even without a host; a live host window can then refine it.
void CFImport::AutosizeTextFrame(CFIShape& shape, CGlobalMem* frameBlock) {
  const INT dpiX = m_screenDpiX > 0 ? m_screenDpiX : 96;
  const INT dpiY = m_screenDpiY > 0 ? m_screenDpiY : 96;
  // Reserves two pixels, 2880 / 96 = 30 twips at 96 dpi, or the line on both sides if that is
  // more.
  const std::int64_t m = std::max<std::int64_t>(
      2880 / dpiX, (shape.flags & CFIShape::kStroked) ? 2 * std::int64_t{shape.lineWidth} : 0);
  std::int64_t dw = 0, dh = 0;
  std::int64_t tw = Width(shape) - shape.insetLeft - shape.insetRight - m;
  bool noTextWidth = false;
  // A width of 200 with insets of 144 each and a reserve of 30 leaves -118, so the frame must grow
  // by 118 before it has any text width.
  if (tw <= 0) {
    dw = -tw;
    tw = 0;
    noTextWidth = true;
  }
  std::int64_t th = Height(shape) - shape.insetTop - shape.insetBottom - m;
  if (th < 0) {
    dh = -th;
    th = 0;
  }
  const auto grow = [&](std::int32_t& edge, std::int32_t& distance, std::int64_t d) {
    if (d == 0) return;
    edge = Clamp32(edge + d);
    // Growth is paid for from the wrap distance, which keeps the outer edge in place as long as it
    // lasts: an edge at 3000 with a distance of 180, grown by 100, becomes 3100 with 80. Shrinking
    // gives the amount back only where a distance exists.
    if (d > 0) distance = Clamp32(std::max<std::int64_t>(0, distance - d));
    else if (distance > 0) distance = Clamp32(distance - d);
  };
  HWND window = m_hostWindow;
  if (window != nullptr && plat::IsWindow(window) && frameBlock != nullptr && frameBlock->Handle() != nullptr) {
    try {
      if (!m_windowGreeted) {
        // Set before sending, so the greeting is not repeated even if that call throws.
        m_windowGreeted = true;
        plat::SendMessage(window, kMsgGreet, 16, 0);
      }
      BYTE request[kRequestBytes] = {};
      hb::StoreU16(request, static_cast<WORD>(m_hostVersion > 0 ? m_hostVersion : hb::kHostVersion));
      std::memset(request + 2, 0xFF, 8);
      void* document = frameBlock->Lock();
      // The request carries the locked address itself, so the block stays locked until the host
      // has answered.
      hb::StoreRecord(request + 18, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(document)));
      hb::StoreU16(request + 34, 10);
      const plat::LRESULT loaded =
          plat::SendMessage(window, kMsgLoadFrame, 0, reinterpret_cast<plat::LPARAM>(request));
      frameBlock->Unlock();
      if (loaded != 0) {
        std::int32_t needed[2] = {0, 0};
        std::int64_t nw = 0, nh = 0;
        if (plat::SendMessage(window, kMsgNeededSize, 0, reinterpret_cast<plat::LPARAM>(needed)) != 0) {
          nw = needed[0];
          nh = needed[1];
        } else {
          // A host without an answer to the first question is asked for its minimum window size,
          // which is in pixels: 200 pixels at 96 dpi are 3000 twips.
          plat::MINMAXINFO info{};
          plat::SendMessage(window, plat::WM_GETMINMAXINFO, 0, reinterpret_cast<plat::LPARAM>(&info));
          if (info.ptMinTrackSize.x > 0) nw = plat::MulDiv(info.ptMinTrackSize.x, 1440, dpiX);
          if (info.ptMinTrackSize.y > 0) nh = plat::MulDiv(info.ptMinTrackSize.y, 1440, dpiY);
        }
        // The host can only add here, with one spare unit: a need of 1800 against 1682 adds 119.
        if (nw - tw + 1 > 0) dw += nw - tw + 1;
        if (nh - th + 1 > 0) dh += nh - th + 1;
        if (noTextWidth) {
          // A frame that had no text width is first given the growth found so far, and only then
          // is its text measured against the new size. That result is signed, so the last step may
          // also take some of the growth back.
          if (dw > 0) {
            grow(shape.right, shape.distRight, dw);
            tw += dw;
            dw = 0;
          }
          if (dh > 0) {
            grow(shape.bottom, shape.distBottom, dh);
            th += dh;
            dh = 0;
          }
          RECT rect{};
          const plat::LRESULT measured = plat::SendMessage(
              window, kMsgMeasureText, reinterpret_cast<plat::WPARAM>(frameBlock->Handle()),
              reinterpret_cast<plat::LPARAM>(&rect));
          if ((measured & 0xFFFF) != 0) {
            const std::int64_t w = std::int64_t{rect.right} - rect.left - tw + 1;
            const std::int64_t h = std::int64_t{rect.bottom} - rect.top - th + 1;
            if (w != 0) dw = w;
            if (h != 0) dh = h;
          }
        }
      }
    } catch (...) {
      // A host that fails while measuring leaves what was computed so far.
    }
  }
  // Applies whatever is still outstanding; growth already applied above was set to 0 and does not
  // count twice.
  grow(shape.right, shape.distRight, dw);
  grow(shape.bottom, shape.distBottom, dh);
}
