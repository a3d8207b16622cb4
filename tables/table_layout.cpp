// Row resolution and grid layout: each finished row's cells get their grid
// columns, preferred widths and an interned cell format (borders, margins,
// shading, alignment, height and the row's split and header settings); when
// the outermost table ends the grid becomes left edges and widths in twips,
// rows are placed by their justification and nested tables are fitted into
// their cells.
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "hostdoc/host_format.h"
#include "hostdoc/subdoc.h"
#include "import/cfimport.h"
#include "tables/host_table_list.h"
#include "tables/import_tables.h"

namespace {

// Justification indexes of rows and tables.
constexpr std::uint32_t kJcCenter = 0;
constexpr std::uint32_t kJcEnd = 1;
constexpr std::uint32_t kJcLeft = 2;
constexpr std::uint32_t kJcRight = 3;
constexpr std::uint32_t kJcStart = 4;

// Border set sides.
constexpr int kTop = 0;
constexpr int kLeft = 1;
constexpr int kBottom = 2;
constexpr int kRight = 3;
constexpr int kInsideH = 4;
constexpr int kInsideV = 5;

constexpr std::int32_t kUnsetStyle = -2;
constexpr std::int32_t kNoneStyle = 109;
constexpr COLORREF kAutoBorderColor = 0x40000000u;
constexpr COLORREF kNoShading = 0x50000000u;
constexpr COLORREF kNoThemeColor = 0xFF000000u;
// Width of a grid column added for a cell that has no width of its own.
constexpr std::int32_t kAddedColumnWidth = 283;
// Bound on the narrowing rounds of one nested row.
constexpr int kMaxNarrowingRounds = 1000;

constexpr std::uint32_t kRowConditions = kCondBand2Horz | kCondBand1Horz | kCondLastRow | kCondFirstRow;
constexpr std::uint32_t kColumnConditions =
    kCondBand2Vert | kCondBand1Vert | kCondLastColumn | kCondFirstColumn;
constexpr std::uint32_t kVerticalBands = kCondBand2Vert | kCondBand1Vert;
constexpr std::uint32_t kHorizontalBands = kCondBand2Horz | kCondBand1Horz;

WORD ToWord(std::int64_t v) { return static_cast<WORD>(std::clamp<std::int64_t>(v, 0, 0xFFFF)); }
SHORT ToShort(std::int64_t v) {
  return static_cast<SHORT>(std::clamp<std::int64_t>(v, INT16_MIN, INT16_MAX));
}
std::int32_t ToInt32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// True when a row's indent counts: a row on its near side.
bool IndentApplies(std::uint32_t jc, bool rightToLeft) {
  return rightToLeft ? (jc == kJcEnd || jc == kJcRight) : (jc == kJcStart || jc == kJcLeft);
}
bool FarSide(std::uint32_t jc, bool rightToLeft) {
  return rightToLeft ? (jc == kJcStart || jc == kJcLeft) : (jc == kJcEnd || jc == kJcRight);
}

// The four sides of a format in the host's order left, top, right, bottom.
WORD& BorderWidth(HB_CELL_FORMAT_FULL& f, int side) {
  switch (side) {
    case kTop: return f.base.wBorderTop;
    case kLeft: return f.base.wBorderLeft;
    case kBottom: return f.base.wBorderBottom;
    default: return f.base.wBorderRight;
  }
}
SHORT& Margin(HB_CELL_FORMAT_FULL& f, int side) {
  switch (side) {
    case kTop: return f.base.sMarginTop;
    case kLeft: return f.base.sMarginLeft;
    case kBottom: return f.base.sMarginBottom;
    default: return f.base.sMarginRight;
  }
}
COLORREF& BorderColor(HB_CELL_FORMAT_FULL& f, int side) {
  switch (side) {
    case kTop: return f.ext.crTop;
    case kLeft: return f.ext.crLeft;
    case kBottom: return f.ext.crBottom;
    default: return f.ext.crRight;
  }
}
// Sides of the editors' flag groups, in bit order.
constexpr int kFlagSides[4] = {kTop, kLeft, kBottom, kRight};

// The cell's left and right border widths and margins together.
std::int64_t HorizontalInset(const HB_CELL_FORMAT_FULL& f) {
  return std::int64_t{f.base.wBorderLeft} + f.base.wBorderRight + f.base.sMarginLeft +
         f.base.sMarginRight;
}

}  // namespace

void CTbl::ScaleColumnWidths(std::int64_t added) {
  m_gridWidth += added;
  const std::int64_t limit = m_tblProps.absoluteWidth;
  const std::int64_t total = m_gridWidth;
  if (limit <= 0 || limit >= total || m_grid.empty()) return;
  std::int64_t sum = 0;
  for (FI_GRIDCOL& col : m_grid) {
    // Rounded share of the absolute width, as a 32-bit multiply-divide.
    const std::int64_t w = col.width;
    const std::int64_t scaled = (w * limit + (w >= 0 ? total / 2 : -(total / 2))) / total;
    col.width = ToInt32(scaled);
    sum += col.width;
  }
  // The rounding difference goes to the last column; what would take it
  // below 0 comes from the columns before it, last first.
  std::int64_t rest = limit - sum;
  for (std::size_t i = m_grid.size(); i-- > 0 && rest != 0;) {
    const std::int64_t w = m_grid[i].width;
    const std::int64_t next = rest > 0 ? w + rest : std::max<std::int64_t>(0, w + rest);
    rest -= next - w;
    m_grid[i].width = ToInt32(next);
    if (rest > 0) break;
  }
  m_gridWidth = limit;
}

void CTbl::ResolveCellFormatting() {
  if (m_rows.empty() || !m_read) return;
  m_importer->InspectTableRow(*this);
  CFImport& im = *m_importer;
  FI_ROW& row = m_rows.back();
  const FI_ROWPROPS& rp = m_read->rowProps;
  const std::int64_t base = m_tblProps.absoluteWidth != 0 ? m_tblProps.absoluteWidth : m_available;

  // Row part: justification, direction and indents.
  row.jc = rp.jc < 0 ? m_tblProps.jc : static_cast<std::uint32_t>(rp.jc);
  row.rightToLeft = rp.rightToLeft;
  const bool rtl = row.rightToLeft != 0;
  const bool indentApplies = IndentApplies(row.jc, rtl);
  const std::int32_t indent = rp.indent == kUnsetTwips ? 0 : rp.indent;
  if (m_parent != nullptr && indentApplies) row.indent = rtl ? 0 : indent;
  row.rtlIndent = rtl && indent >= 1 ? indent : 0;

  std::vector<FI_CELLPROPS>& copies = m_read->cellCopies;
  std::size_t running = 0;
  const std::int32_t before = rp.gridBefore;
  if (before > 0 && static_cast<std::size_t>(before) > m_grid.size()) {
    // More columns before the row than the grid has: the first cell starts
    // at column 0 and spans the grid.
    if (!copies.empty()) copies[0].gridSpan = static_cast<std::int32_t>(m_grid.size());
  } else if (before > 0) {
    running = static_cast<std::size_t>(before);
    const std::int64_t wanted = WidthToTwips(rp.before, m_available);
    std::int64_t sum = 0;
    for (std::size_t c = 0; c < running; ++c) sum += m_grid[c].width;
    if (wanted > sum) {
      m_grid[running - 1].width = ToInt32(m_grid[running - 1].width + (wanted - sum));
      ScaleColumnWidths(wanted - sum);
    }
  }

  const FI_CONDITION_BORDERS& cellSets = CellConditionBorders();
  const FI_BORDERSET& styleBorders = TableConditionBorders().sets[kWholeTableCondition];
  const bool firstRow = (row.flags & FI_ROW::kFirst) != 0;
  const bool lastRow = (row.flags & FI_ROW::kLast) != 0;
  const bool compat = (im.m_flags & CFImport::kFlagTableCellCompat) != 0;
  const FI_CELLPROPS fallback;
  for (std::size_t i = 0; i < row.cells.size(); ++i) {
    FI_CELL& cell = row.cells[i];
    const FI_CELLPROPS& copy = i < copies.size() ? copies[i] : fallback;
    cell.gridSpan = copy.gridSpan;
    cell.width = copy.width;
    const bool firstCell = i == 0;
    const bool lastCell = i + 1 == row.cells.size();
    // Merges that cannot hold.
    if (firstRow) cell.flags &= ~FI_CELL::kVMergeContinue;
    if (firstCell) cell.flags &= ~FI_CELL::kHMergeContinue;
    if (lastCell) cell.flags &= ~FI_CELL::kHMergeStart;
    row.flags |= cell.flags & 0xFu;

    HB_CELL_FORMAT_FULL f = DefaultCellFormat();
    // Borders: the cell's own side, else the table style's conditions that
    // apply to the cell in their order of precedence, else the row's side
    // (inside lines between cells and rows), else the style's own.
    const std::uint32_t m = copy.conditions & copy.borderMask;
    std::int32_t widths[6] = {};
    for (int side : {kTop, kLeft, kBottom, kRight}) {
      const FI_BORDER* candidate = &copy.borders.sides[side];
      if (candidate->style == kUnsetStyle && m != 0) {
        for (const FI_TABLE_CONDITION& c : kTableConditionOrder) {
          if (!(m & c.bit)) continue;
          int chosen = side;
          switch (side) {
            case kLeft:
              if (!firstCell && ((c.bit & kRowConditions) ||
                                 ((c.bit & kVerticalBands) && copy.bandPosition >= 2)))
                chosen = kInsideV;
              break;
            case kRight:
              if (!lastCell && ((c.bit & kRowConditions) ||
                                ((c.bit & kVerticalBands) && copy.bandPosition < rp.colBandSize)))
                chosen = kInsideV;
              break;
            case kTop:
              if (!firstRow && ((c.bit & kColumnConditions) ||
                                ((c.bit & kHorizontalBands) && m_hBandCount >= 2)))
                chosen = kInsideH;
              break;
            default:
              if (!lastRow && ((c.bit & kColumnConditions) ||
                               ((c.bit & kHorizontalBands) && m_hBandCount < rp.rowBandSize)))
                chosen = kInsideH;
              break;
          }
          const FI_BORDER& b = cellSets.sets[c.index].sides[chosen];
          if (b.style != kUnsetStyle) candidate = &b;
        }
      }
      if (candidate->style == kUnsetStyle || candidate->style == kNoneStyle) {
        const bool inside = side == kLeft ? !firstCell
                            : side == kRight ? !lastCell
                            : side == kTop   ? !firstRow
                                             : !lastRow;
        const int rowSide = inside ? (side == kLeft || side == kRight ? kInsideV : kInsideH) : side;
        if (rp.borders.sides[rowSide].style != kUnsetStyle)
          candidate = &rp.borders.sides[rowSide];
        else if (styleBorders.sides[rowSide].style != kUnsetStyle)
          candidate = &styleBorders.sides[rowSide];
      }
      const std::int32_t width = std::max(0, candidate->WidthInTwips(false));
      widths[side] = width;
      BorderWidth(f, side) = ToWord(width);
      if (width != 0) {
        COLORREF color =
            im.ResolveThemeColor(candidate->themeColor, candidate->themeShade, candidate->themeTint);
        if (color == kNoThemeColor) color = candidate->color;
        BorderColor(f, side) = color == kNoThemeColor ? kAutoBorderColor : color;
      }
    }

    // The first cell's text offset and the indent of an outermost row.
    if (m_parent == nullptr && firstCell) {
      FI_TBLPROPS& saved = m_read->savedTblProps;
      if (saved.firstCellOffset < 0) {
        std::int64_t offset = copy.margins[0] == kUnsetTwips ? 0 : copy.margins[0];
        if (compat && offset < widths[kLeft] / 2) offset = widths[kLeft] / 2;
        saved.firstCellOffset = ToInt32(std::max<std::int64_t>(offset, 0));
        m_tblProps.firstCellOffset = saved.firstCellOffset;
      }
      if (indentApplies) {
        row.indent = ToInt32(std::int64_t{rtl ? 0 : indent} -
                             std::max<std::int32_t>(saved.firstCellOffset, 0));
      }
    }

    // Margins, the left and right ones less the border on their side.
    if (copy.margins[0] != kUnsetTwips)
      f.base.sMarginLeft = ToShort(std::max<std::int64_t>(0, std::int64_t{copy.margins[0]} - widths[kLeft]));
    if (copy.margins[1] != kUnsetTwips) f.base.sMarginTop = ToShort(copy.margins[1]);
    if (copy.margins[2] != kUnsetTwips)
      f.base.sMarginRight = ToShort(std::max<std::int64_t>(0, std::int64_t{copy.margins[2]} - widths[kRight]));
    if (copy.margins[3] != kUnsetTwips) f.base.sMarginBottom = ToShort(copy.margins[3]);

    // Shading; automatic text on a dark cell is shown white.
    f.base.crShading = im.ResolveShadingColor(copy.shading, kNoShading);
    if (IsDarkBackground(f.base.crShading) && cell.end >= cell.start && m_story != nullptr)
      m_story->SplitRunsAtRange(cell.start, cell.end);

    // Vertical alignment: bottom 2, center 1, anything else top.
    f.base.bVAlign = copy.vAlign == 1 ? 2 : copy.vAlign == 2 ? 1 : 0;

    // The row's split, height and header settings.
    if (rp.cantSplit) {
      row.flags |= FI_ROW::kCantSplit;
      f.base.bRowFlags = static_cast<BYTE>((f.base.bRowFlags | 0x2) & ~0x1);
    }
    if (rp.height != 0) f.base.wRowHeight = ToWord(std::llabs(std::int64_t{rp.height}));
    if (rp.header) {
      row.flags |= FI_ROW::kHeader;
      f.base.bRowFlags = static_cast<BYTE>((f.base.bRowFlags | 0x8) & ~0x4);
    }
    cell.format = FindOrAddCellFormat(m_formats, m_formatIndex, f, false);

    // Grid columns, the missing ones added at the end of the grid; no cell
    // reaches past the grid's cap.
    const std::size_t cap = static_cast<std::size_t>(kMaxGridColumns);
    const std::size_t span = copy.gridSpan <= 0 ? 1 : static_cast<std::size_t>(copy.gridSpan);
    std::size_t first = std::min(running, cap - 1);
    std::size_t end = std::min(first + span, cap);
    cell.column = static_cast<std::int32_t>(first);
    cell.span = static_cast<std::int32_t>(end);
    if (end > m_grid.size()) {
      const std::size_t count = end - m_grid.size();
      const std::int64_t preferred = WidthToTwips(cell.width, base);
      const std::int32_t each = preferred > 0 && first == m_grid.size()
                                    ? ToInt32(preferred / static_cast<std::int64_t>(count))
                                    : kAddedColumnWidth;
      for (std::size_t k = 0; k < count; ++k) {
        m_grid.push_back(FI_GRIDCOL{0, each, 0});
        m_gridWidth += each;
      }
    }
    running = end;
  }

  // Width part: a cell wider than its columns widens the last of them.
  for (std::size_t i = 0; i < row.cells.size(); ++i) {
    const FI_CELL& cell = row.cells[i];
    const std::int64_t wanted = WidthToTwips(cell.width, base);
    std::size_t last = static_cast<std::size_t>(cell.span);
    if (cell.flags & FI_CELL::kHMergeStart) {
      for (std::size_t k = i + 1; k < row.cells.size() && (row.cells[k].flags & FI_CELL::kHMergeContinue); ++k)
        last = std::max(last, static_cast<std::size_t>(row.cells[k].span));
    }
    std::int64_t sum = 0;
    for (std::size_t c = static_cast<std::size_t>(cell.column); c < last; ++c) sum += m_grid[c].width;
    if (wanted > sum && last > 0) {
      m_grid[last - 1].width = ToInt32(m_grid[last - 1].width + (wanted - sum));
      ScaleColumnWidths(wanted - sum);
    } else {
      ScaleColumnWidths(0);
    }
  }

  if (m_tblProps.absoluteWidth == 0) m_tblProps.absoluteWidth = m_gridWidth;
  copies.clear();
  m_flags |= row.flags;
}

void CTbl::ClearCellBorders(FI_CELL& cell, std::uint32_t flags) {
  if (cell.format == 0 || cell.format > m_formats.size()) return;
  HB_CELL_FORMAT_FULL f = m_formats[cell.format - 1];
  for (int k = 0; k < 4; ++k) {
    const int side = kFlagSides[k];
    if (flags & (0x1u << k)) {
      BorderWidth(f, side) = 0;
      Margin(f, side) = 0;
      BorderColor(f, side) = kAutoBorderColor;
    } else if (flags & (0x10u << k)) {
      BorderWidth(f, side) = 0;
      BorderColor(f, side) = kAutoBorderColor;
    }
  }
  cell.format = FindOrAddCellFormat(m_formats, m_formatIndex, f, false);
}

void CTbl::CopyCellBorders(FI_CELL& cell, WORD source, std::uint32_t flags) {
  if (cell.format == 0 || cell.format > m_formats.size()) return;
  if (source == 0 || source > m_formats.size()) return;
  HB_CELL_FORMAT_FULL f = m_formats[cell.format - 1];
  HB_CELL_FORMAT_FULL from = m_formats[source - 1];
  for (int k = 0; k < 4; ++k) {
    const int side = kFlagSides[k];
    const bool withMargin = (flags & (0x1000u << k)) != 0;
    if (!withMargin && !(flags & (0x10000u << k))) continue;
    BorderWidth(f, side) = BorderWidth(from, side);
    BorderColor(f, side) = BorderColor(from, side);
    if (withMargin) Margin(f, side) = Margin(from, side);
  }
  cell.format = FindOrAddCellFormat(m_formats, m_formatIndex, f, false);
}

void CTbl::LayoutGrid() {
  // Running right edges of the grid, in 64 bits.
  std::vector<std::int64_t> right(m_grid.size());
  const auto edges = [&] {
    std::int64_t sum = 0;
    for (std::size_t c = 0; c < m_grid.size(); ++c) {
      sum += m_grid[c].width;
      right[c] = sum;
      m_grid[c].right = ToInt32(sum);
    }
  };
  edges();
  const auto rightEdge = [&](std::int32_t column) -> std::int64_t {
    if (column <= 0 || right.empty()) return 0;
    return right[std::min<std::size_t>(static_cast<std::size_t>(column), right.size()) - 1];
  };

  // The width available to the rows.
  std::int64_t available = m_available;
  const HB_CELL_FORMAT_FULL* holderFormat = nullptr;
  if (m_parent != nullptr) {
    available = 0;
    const std::vector<FI_ROW>& rows = m_parent->m_rows;
    if (m_parentRow < rows.size() && m_parentCell < rows[m_parentRow].cells.size()) {
      const FI_CELL& holder = rows[m_parentRow].cells[m_parentCell];
      available = holder.span;
      if (holder.format >= 1 && holder.format <= m_parent->m_formats.size()) {
        holderFormat = &m_parent->m_formats[holder.format - 1];
        available -= HorizontalInset(*holderFormat);
      }
    }
  }

  // A nested table's grid is fitted into its cell.
  if (m_parent != nullptr) {
    std::int64_t limit = available;
    std::int64_t widest = 0;
    std::int64_t largestIndent = 0;
    for (const FI_ROW& row : m_rows) {
      if (row.cells.empty()) continue;
      const std::int64_t indent = row.indent > 0 ? row.indent : 0;
      const std::int64_t extent = indent + rightEdge(row.cells.back().span);
      if (extent <= limit) continue;
      widest = std::max(widest, extent);
      if (indent > 0) {
        largestIndent = std::max(largestIndent, indent);
        limit = available - largestIndent;
      }
      if (limit == 1) break;
      if (limit <= 0) {
        widest = 0;
        break;
      }
    }
    if (widest != 0) {
      const std::uint64_t l = static_cast<std::uint64_t>(limit);
      const std::uint64_t e = static_cast<std::uint64_t>(widest);
      for (FI_GRIDCOL& col : m_grid) {
        // Both factors are below 2^32: the cell's width is 32-bit.
        const std::uint64_t w = static_cast<std::uint64_t>(std::max(col.width, 0));
        col.width = ToInt32(static_cast<std::int64_t>(std::min<std::uint64_t>(w * l / e, INT32_MAX)));
      }
      edges();
    }
  }

  std::int64_t leftmost = 0;
  for (FI_ROW& row : m_rows) {
    if (row.cells.empty()) continue;
    // Cell positions from the grid, moved by the row's indent.
    for (FI_CELL& cell : row.cells) {
      const std::int64_t left = rightEdge(cell.column);
      const std::int64_t width = rightEdge(cell.span) - left;
      cell.column = ToInt32(left + row.indent);
      cell.span = ToInt32(width);
      if (m_parent != nullptr && cell.format >= 1 && cell.format <= m_formats.size() &&
          cell.span < HorizontalInset(m_formats[cell.format - 1]))
        ClearCellBorders(cell, 0x2 | 0x8);
    }
    const bool rtl = row.rightToLeft != 0;
    const std::int64_t w =
        std::int64_t{row.cells.back().column} + row.cells.back().span - row.indent;
    if (m_parent != nullptr && w > available) {
      // Narrow the row to its cell in rounds; a row that cannot be narrowed
      // further keeps the width it reached.
      std::int64_t overflow = w - available;
      const std::int64_t n = static_cast<std::int64_t>(row.cells.size());
      for (int round = 0; overflow > 0 && round < kMaxNarrowingRounds; ++round) {
        const std::int64_t share = overflow / n + 1;
        bool took = false;
        for (FI_CELL& cell : row.cells) {
          if (overflow <= 0) break;
          const HB_CELL_FORMAT_FULL* f =
              cell.format >= 1 && cell.format <= m_formats.size() ? &m_formats[cell.format - 1] : nullptr;
          const std::int64_t borders =
              f ? std::int64_t{f->base.wBorderLeft} + f->base.wBorderRight : 0;
          if (cell.span - borders > share) {
            cell.span = ToInt32(cell.span - share);
            overflow -= share;
            took = true;
          }
        }
        if (took) continue;
        if (n == 1 && row.cells[0].span > overflow) {
          FI_CELL& cell = row.cells[0];
          cell.span = ToInt32(cell.span - overflow);
          overflow = 0;
          if (cell.format >= 1 && cell.format <= m_formats.size()) {
            const HB_CELL_FORMAT_FULL& f = m_formats[cell.format - 1];
            if (f.base.wBorderLeft != 0 || f.base.wBorderRight != 0) ClearCellBorders(cell, 0x20 | 0x80);
          }
        }
        break;
      }
      std::int64_t x = 0;
      for (FI_CELL& cell : row.cells) {
        cell.column = ToInt32(x);
        x += cell.span;
      }
      row.indent = 0;
    } else {
      // Placement by the row's justification.
      std::int64_t target = row.indent;
      if (row.jc == kJcCenter) {
        target = (available - w) / 2;
      } else if (FarSide(row.jc, rtl)) {
        target = available - w - (m_parent == nullptr ? row.rtlIndent : 0);
      } else if (m_parent != nullptr && row.indent + w > available) {
        target = available - w;
      }
      const std::int64_t move = target - row.indent;
      if (move != 0) {
        row.indent = ToInt32(row.indent + move);
        for (FI_CELL& cell : row.cells) cell.column = ToInt32(cell.column + move);
      }
    }
    for (const FI_CELL& cell : row.cells) leftmost = std::min<std::int64_t>(leftmost, cell.column);
  }
  // No cell of an outermost table begins left of 0.
  if (m_parent == nullptr && leftmost < 0) {
    for (FI_ROW& row : m_rows)
      for (FI_CELL& cell : row.cells) cell.column = ToInt32(cell.column - leftmost);
  }

  // Merged-away cells give their widths to the cell that absorbed them.
  for (FI_ROW& row : m_rows) {
    FI_CELL* absorber = nullptr;
    for (FI_CELL& cell : row.cells) {
      if ((cell.flags & FI_CELL::kMergedAway) && absorber != nullptr)
        absorber->span = ToInt32(std::int64_t{absorber->span} + cell.span);
      else
        absorber = &cell;
    }
  }

  for (const std::shared_ptr<CTbl>& child : m_children) child->LayoutGrid();
}
