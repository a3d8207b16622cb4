// Merges, grid and outer borders of one export table.  The host marks merged
// cells with three bits and gives cell edges in twips; WordprocessingML wants
// a column grid with a span per cell, a vertical-merge mark per cell, and
// borders that are the table's unless a cell has its own.  The merge bits
// are validated here, continued cells linked to the cells above them, the
// lower cells of a vertical merge given their top cell's side borders, and
// the outer borders and default margins taken from the corner cells.
#include <algorithm>
#include <unordered_map>

#include "export/cfexport.h"
#include "export/writer_nodes.h"
#include "runtime/error.h"
#include "tables/export_tables.h"

using flt::Export::FE_CELL;
using flt::Export::FE_TABLE;
using flt::Export::FE_VMERGE;

namespace {

[[noreturn]] void Fail() { ThrowFilterError(flt::error::kGeneralFailure); }

// Right edge of a cell; an edge outside 32 bits fails.
LONG RightEdge(const FE_CELL& c) {
  const std::int64_t r = std::int64_t{c.left} + c.width;
  if (r < INT32_MIN || r > INT32_MAX) Fail();
  return static_cast<LONG>(r);
}

// The last cell of the horizontal run that starts at column k.
DWORD RunEnd(const FE_TABLE& t, DWORD row, DWORD k) {
  while (k + 1 < t.columns && (t.Cell(row, k).flags & FE_CELL::kContinuedRight)) ++k;
  return k;
}

DWORD Eighths(WORD twips) { return static_cast<DWORD>(flt::Export::BorderEighths(twips)); }

}  // namespace

void CFExport::ComputeCellSpans(FE_TABLE& t) {
  std::vector<WORD> host(t.columns);
  for (DWORD r = 0; r < t.rows; ++r) {
    for (DWORD k = 0; k < t.columns; ++k) host[k] = t.Cell(r, k).flags;
    bool runOpen = false;
    DWORD firstAbove = t.columns;  // first column continuing the cell above
    for (DWORD k = 0; k < t.columns; ++k) {
      FE_CELL& c = t.Cell(r, k);
      // Absorbed by the left neighbour: only a cell without text, never the
      // first of its row.
      if ((c.flags & FE_CELL::kContinuesLeft) && (k == 0 || c.HoldsText())) {
        c.flags &= static_cast<WORD>(~FE_CELL::kContinuesLeft);
      }
      if (c.flags & FE_CELL::kContinuesLeft) {
        if (!runOpen) {
          t.Cell(r, k - 1).flags |= FE_CELL::kContinuedRight;
          runOpen = true;
        }
      } else if (runOpen) {
        // The run ended with the cell before: that cell continues into
        // nothing.
        t.Cell(r, k - 1).flags &= static_cast<WORD>(~FE_CELL::kContinuedRight);
        runOpen = false;
      }
      if (c.flags & FE_CELL::kContinuedRight) {
        if (k + 1 < t.columns && (host[k + 1] & FE_CELL::kContinuesLeft)) {
          runOpen = true;
        } else {
          c.flags &= static_cast<WORD>(~FE_CELL::kContinuedRight);
        }
      }
      if (c.flags & FE_CELL::kContinuesAbove) {
        if (c.HoldsText()) {
          c.flags &= static_cast<WORD>(~FE_CELL::kContinuesAbove);
        } else if (r == 0) {
          c.flags = static_cast<WORD>((c.flags & ~FE_CELL::kContinuesAbove) |
                                      FE_CELL::kAboveInFirstRow);
        } else if (firstAbove == t.columns) {
          firstAbove = k;
        }
      }
    }
    if (firstAbove == t.columns) continue;

    // Each run continuing the row above must meet cells of that row on both
    // of its edges.
    DWORD f = 0;
    DWORD m = firstAbove;
    for (;;) {
      const DWORD c = m;
      const LONG g = t.Cell(r, m).left;
      while (m + 1 < t.columns && (t.Cell(r, m).flags & FE_CELL::kContinuedRight)) {
        t.Cell(r, m).flags |= FE_CELL::kContinuesAbove;
        ++m;
      }
      const LONG right = RightEdge(t.Cell(r, m));
      for (;;) {
        if (f >= t.columns) Fail();
        const FE_CELL& above = t.Cell(r - 1, f);
        if (above.left < g) {
          ++f;
          continue;
        }
        if (above.left > g) Fail();
        if (above.width != 0 || f >= c) break;
        ++f;
      }
      for (;;) {
        FE_CELL* marked = &t.Cell(r - 1, f);
        marked->flags |= FE_CELL::kContinuedBelow;
        while (f + 1 < t.columns && (marked->flags & FE_CELL::kContinuedRight)) {
          ++f;
          marked = &t.Cell(r - 1, f);
          marked->flags |= FE_CELL::kContinuedBelow;
        }
        const LONG a = RightEdge(*marked);
        if (a > right) Fail();
        ++f;
        if (a == right) break;
        if (f >= t.columns) Fail();
      }
      ++m;
      while (m < t.columns && !(t.Cell(r, m).flags & FE_CELL::kContinuesAbove)) ++m;
      if (m >= t.columns) break;
    }
  }
}

void CFExport::LinkTableCells(FE_TABLE& t) {
  std::vector<FE_VMERGE> open;
  // Open records by their edges, for the continued cells of a row.
  std::unordered_map<std::uint64_t, std::size_t> byEdges;
  const auto key = [](DWORD left, DWORD right) {
    return (std::uint64_t{left} << 32) | right;
  };
  const auto close = [&](const FE_VMERGE& v) {
    if (v.firstRow < v.lastRow) t.vmerges.push_back(v);
  };
  for (DWORD r = 0; r < t.rows; ++r) {
    const std::size_t n = open.size();
    byEdges.clear();
    for (std::size_t i = n; i-- > 0;) byEdges[key(open[i].left, open[i].right)] = i;
    for (DWORD k = 0; k < t.columns;) {
      const FE_CELL& c = t.Cell(r, k);
      if ((c.flags & (FE_CELL::kContinuedBelow | FE_CELL::kContinuesAbove)) ==
          FE_CELL::kContinuedBelow) {
        const DWORD last = RunEnd(t, r, k);
        FE_VMERGE v;
        v.firstRow = v.lastRow = r;
        v.firstColumn = k;
        v.lastColumn = last;
        v.left = static_cast<DWORD>(c.left);
        v.right = static_cast<DWORD>(RightEdge(t.Cell(r, last)));
        open.push_back(v);
        k = last + 1;
        continue;
      }
      if ((c.flags & FE_CELL::kContinuesAbove) && r > 0) {
        const DWORD last = (c.flags & FE_CELL::kContinuedRight) ? RunEnd(t, r, k) : k;
        const auto found = byEdges.find(
            key(static_cast<DWORD>(c.left), static_cast<DWORD>(RightEdge(t.Cell(r, last)))));
        if (found != byEdges.end()) open[found->second].lastRow = r;
        k = last + 1;
        continue;
      }
      ++k;
    }
    if (open.empty()) continue;
    if (r + 1 == t.rows) {
      for (const FE_VMERGE& v : open) close(v);
      open.clear();
    } else if (n > 0) {
      std::size_t kept = 0;
      for (std::size_t i = 0; i < open.size(); ++i) {
        if (open[i].lastRow < r) {
          close(open[i]);
        } else {
          open[kept++] = open[i];
        }
      }
      open.resize(kept);
    }
  }

  // The lower cells of a merge take the side borders of its top cell, and
  // the last of them its bottom border.
  for (const FE_VMERGE& v : t.vmerges) {
    const HB_CELL_FORMAT_FULL top = t.FormatOf(t.Cell(v.firstRow, v.firstColumn));
    for (DWORD r = v.firstRow + 1; r <= v.lastRow; ++r) {
      FE_CELL& c = t.Cell(r, v.firstColumn);
      HB_CELL_FORMAT_FULL g = t.FormatOf(c);
      g.base.wBorderLeft = top.base.wBorderLeft;
      g.base.sMarginLeft = top.base.sMarginLeft;
      g.ext.crLeft = top.ext.crLeft;
      g.base.wBorderRight = top.base.wBorderRight;
      g.base.sMarginRight = top.base.sMarginRight;
      g.ext.crRight = top.ext.crRight;
      if (r == v.lastRow) {
        g.base.wBorderBottom = top.base.wBorderBottom;
        g.base.sMarginBottom = top.base.sMarginBottom;
        g.ext.crBottom = top.ext.crBottom;
      }
      c.format = t.AddFormat(g);
    }
  }
}

void CFExport::CollectGridColumns(FE_TABLE& t) {
  t.grid.clear();
  t.grid.reserve(t.cells.size() + t.rows);
  for (DWORD r = 0; r < t.rows; ++r) {
    for (DWORD k = 0; k < t.columns; ++k) t.grid.push_back(t.Cell(r, k).left);
    t.grid.push_back(RightEdge(t.Cell(r, t.columns - 1)));
  }
  std::sort(t.grid.begin(), t.grid.end());
  t.grid.erase(std::unique(t.grid.begin(), t.grid.end()), t.grid.end());
  const auto index = [&](LONG edge) {
    const auto it = std::lower_bound(t.grid.begin(), t.grid.end(), edge);
    if (it == t.grid.end() || *it != edge) Fail();
    return static_cast<std::int64_t>(it - t.grid.begin());
  };
  for (DWORD r = 0; r < t.rows; ++r) {
    for (DWORD k = 0; k < t.columns;) {
      FE_CELL& c = t.Cell(r, k);
      const std::int64_t i = index(c.left);
      DWORD after = k + 1;
      if (c.flags & FE_CELL::kContinuedRight) {
        while (after < t.columns && (t.Cell(r, after).flags & FE_CELL::kContinuesLeft)) {
          t.Cell(r, after).span = 0;
          ++after;
        }
      }
      const LONG right =
          after < t.columns ? t.Cell(r, after).left : RightEdge(t.Cell(r, t.columns - 1));
      c.span = static_cast<LONG>(std::max<std::int64_t>(index(right) - i, 0));
      k = after;
    }
  }
}

void CFExport::ComputeOuterBorders(FE_TABLE& t) {
  std::fill(std::begin(t.borderWidths), std::end(t.borderWidths), 0u);
  std::fill(std::begin(t.borderColors), std::end(t.borderColors), 0u);
  const auto side = [&](int slot, WORD width, COLORREF color) {
    if (width == 0) return;
    t.borderWidths[slot] = Eighths(width);
    t.borderColors[slot] = color;
  };
  const HB_CELL_FORMAT_FULL& f = t.FormatOf(t.Cell(0, 0));
  side(FE_TABLE::kTop, f.base.wBorderTop, f.ext.crTop);
  side(FE_TABLE::kLeft, f.base.wBorderLeft, f.ext.crLeft);
  if (t.rows > 1) side(FE_TABLE::kInsideH, f.base.wBorderBottom, f.ext.crBottom);
  const HB_CELL_FORMAT_FULL* m = &f;
  if (t.columns > 1) {
    side(FE_TABLE::kInsideV, f.base.wBorderRight, f.ext.crRight);
    for (DWORD k = 1; k < t.columns; ++k) {
      if (!(t.Cell(0, k).flags & FE_CELL::kContinuesLeft)) {
        m = &t.FormatOf(t.Cell(0, k));
        break;
      }
    }
  }
  t.margins[FE_TABLE::kMarginTop] = m->base.sMarginTop;
  t.margins[FE_TABLE::kMarginLeft] = LONG{m->base.wBorderLeft} + m->base.sMarginLeft;
  t.margins[FE_TABLE::kMarginBottom] = m->base.sMarginBottom;
  t.margins[FE_TABLE::kMarginRight] = LONG{m->base.wBorderRight} + m->base.sMarginRight;

  const DWORD lastRow = t.rows - 1;
  DWORD k = t.columns - 1;
  while (k > 0 && (t.Cell(lastRow, k).flags & FE_CELL::kContinuesLeft)) --k;
  const HB_CELL_FORMAT_FULL& l = t.FormatOf(t.Cell(lastRow, k));
  side(FE_TABLE::kBottom, l.base.wBorderBottom, l.ext.crBottom);
  side(FE_TABLE::kRight, l.base.wBorderRight, l.ext.crRight);
}
