// Table styles and recorded table properties: the recorded w:tblPr, w:trPr
// and w:tcPr lists of a table style and of its conditions replayed over a
// table's working records when the table names its style, when a row begins
// and when a cell begins.
#include <algorithm>

#include "docparts/import_styles.h"
#include "import/cfimport.h"
#include "import/property_names.h"
#include "import/recorded_lists.h"
#include "tables/import_tables.h"
#include "xml/name_tables.h"

namespace {

// A recorded w:jc holds its position among the twelve paragraph
// justification names; tables and rows know five of them.
std::int32_t TableJustificationOf(std::int32_t recorded) {
  // The bounds are tested before the value serves as an index. Callers take a negative result as
  // no justification and keep the one they have.
  if (recorded < 0 || recorded >= static_cast<std::int32_t>(std::size(props::kJustification))) {
    return -1;
  }
  // The two lists number their names differently, so the position is turned into a name and looked
  // up again.
  return props::IndexOf(props::kTableJustification,
                        props::kJustification[static_cast<std::size_t>(recorded)]);
}

// Border side of a recorded w:tblBorders or w:tcBorders side, -1 for
// another element.
std::int32_t TableBorderSide(std::int32_t element) {
  // The result indexes FI_BORDERSET::sides. Start and end count as left and right here, whatever
  // the table's direction.
  switch (element) {
    case elem_idx::top: return 0;
    case elem_idx::left:
    case elem_idx::start: return 1;
    case elem_idx::bottom: return 2;
    case elem_idx::right:
    case elem_idx::end: return 3;
    case elem_idx::insideH: return 4;
    case elem_idx::insideV: return 5;
    default: return -1;
  }
}

// Margin side (left, top, right, bottom) of a recorded w:tblCellMar or
// w:tcMar side, -1 for another element.
std::int32_t MarginSide(std::int32_t element) {
  // The numbering differs from that of the borders: left is 0 and top is 1 here, while
  // TableBorderSide has top at 0 and left at 1. The two must not be exchanged.
  switch (element) {
    case elem_idx::left:
    case elem_idx::start: return 0;
    case elem_idx::top: return 1;
    case elem_idx::right:
    case elem_idx::end: return 2;
    case elem_idx::bottom: return 3;
    default: return -1;
  }
}

// The sides of a recorded border container into `borders`; false at an
// element or attribute it does not know.  `any` is set when a side was.
bool ReplayBorderSides(FI_LIST_READER& r, FI_BORDERSET& borders, bool diagonals, bool& any) {
  // A token of -1 closes the container. On a false return the sides already stored stay, and so
  // does `any`, so the caller can still report them.
  for (std::int32_t token = r.Next(); token != -1; token = r.Next()) {
    const std::int32_t element = RecordedWordLocal(token);
    const std::int32_t side = TableBorderSide(element);
    FI_BORDER border;
    if (side < 0) {
      // A cell's diagonals are read past.
      if (!diagonals || (element != elem_idx::tl2br && element != elem_idx::tr2bl)) return false;
      // The tokens must be consumed although the value is dropped; otherwise the loop would take
      // them for the next side.
      if (!ReadBorderTokens(border, r)) return false;
      continue;
    }
    if (!ReadBorderTokens(border, r)) return false;
    // An unset side leaves the earlier one standing, so a border from a style nearer the root
    // survives a derived style that does not give it.
    if (border.style != -2) {
      borders.sides[side] = border;
      any = true;
    }
  }
  return true;
}

// The sides of a recorded margin container: dxa values, 0 for another kind.
bool ReplayMarginSides(FI_LIST_READER& r, std::int32_t (&margins)[4]) {
  for (std::int32_t token = r.Next(); token != -1; token = r.Next()) {
    const std::int32_t side = MarginSide(RecordedWordLocal(token));
    if (side < 0) return false;
    FI_WIDTH width;
    if (!ReadWidthTokens(width, r)) return false;
    // A side absent from the container keeps its earlier margin, whereas one given in another kind
    // is overwritten with 0.
    margins[side] = width.kind == 1 ? width.value : 0;
  }
  return true;
}

// A recorded band size kept within 0..3.
std::uint32_t BandSizeOf(std::int32_t value) {
  // Clamping comes before the cast, since a negative number cast first would become a huge size.
  // So -1 gives 0, which turns the banding off, and 7 gives 3.
  return static_cast<std::uint32_t>(std::clamp(value, 0, kMaxBandSize));
}

}  // namespace

// Replays a flat list in which each element's token is followed by its values. Nothing tells how
// long an unknown element is, so the replay stops there, keeping what was applied. The result says
// whether a border side was stored, not whether the whole list was read. Borders go to the
// caller's set, so each condition keeps its own.
bool CTbl::ApplyTableProperties(const std::vector<std::int32_t>& list, FI_BORDERSET& borders) {
  FI_TBLPROPS& p = m_tblProps;
  FI_LIST_READER r{list};
  bool any = false;
  while (!r.AtEnd()) {
    switch (RecordedWordLocal(r.Next())) {
      case elem_idx::bidiVisual:
        p.rightToLeft = r.Next() != 0 ? 1 : 0;
        break;
      case elem_idx::jc: {
        const std::int32_t jc = TableJustificationOf(r.Next());
        // An unknown name leaves the justification from an earlier list in force.
        if (jc >= 0) p.jc = static_cast<std::uint32_t>(jc);
        break;
      }
      case elem_idx::shd:
        if (!ReadShadingTokens(p.shading, r)) return any;
        break;
      case elem_idx::tblBorders:
        if (!ReplayBorderSides(r, borders, false, any)) return any;
        break;
      case elem_idx::tblCellMar:
        if (!ReplayMarginSides(r, p.margins)) return any;
        break;
      case elem_idx::tblInd: {
        FI_WIDTH width;
        if (!ReadWidthTokens(width, r)) return any;
        // A width of another kind resets the indent to 0 instead of keeping the inherited one.
        p.indent = width.kind == 1 ? width.value : 0;
        break;
      }
      case elem_idx::tblLayout:
        p.fixedLayout = r.Next() == 1 ? 1 : 0;
        break;
      case elem_idx::tblLook:
        p.look = static_cast<std::uint32_t>(r.Next());
        break;
      case elem_idx::tblStyleColBandSize:
        p.colBandSize = BandSizeOf(r.Next());
        break;
      case elem_idx::tblStyleRowBandSize:
        p.rowBandSize = BandSizeOf(r.Next());
        break;
      case elem_idx::tblW: {
        FI_WIDTH width;
        if (!ReadWidthTokens(width, r)) return any;
        p.SetWidth(width, m_available);
        break;
      }
      default:
        return any;
    }
  }
  return any;
}

// Works like ApplyTableProperties on the row's record, but returns nothing because no borders are
// replayed here. Properties applied before an unknown element stay.
void CTbl::ApplyRowProperties(const std::vector<std::int32_t>& list) {
  FI_ROWPROPS& row = m_read->rowProps;
  FI_LIST_READER r{list};
  while (!r.AtEnd()) {
    switch (RecordedWordLocal(r.Next())) {
      case elem_idx::cantSplit:
        row.cantSplit = r.Next() != 0 ? 1 : 0;
        break;
      case elem_idx::tblHeader:
        row.header = r.Next() != 0 ? 1 : 0;
        break;
      case elem_idx::cnfStyle:
        // The value is consumed to keep the reader in step and then ignored: BeginRow derives the
        // conditions from the row's position.
        r.Next();
        break;
      case elem_idx::gridBefore:
        row.gridBefore = std::clamp(r.Next(), 0, kMaxGridColumns);
        break;
      case elem_idx::gridAfter:
        row.gridAfter = std::clamp(r.Next(), 0, kMaxGridColumns);
        break;
      case elem_idx::jc: {
        const std::int32_t jc = TableJustificationOf(r.Next());
        // Stored during SetTableStyle, this value also keeps InitFromTable from copying the
        // table's justification into the row.
        if (jc >= 0) row.jc = jc;
        break;
      }
      case elem_idx::trHeight: {
        // Starting at 0 makes a height without a rule a minimum. A value of 400 ends as 400 under
        // rule 0, as -400 under rule 2 and as 0 under any other.
        std::int32_t rule = 0;  // atLeast, auto, exact; -1 a name outside them
        std::int32_t value = 0;
        for (std::int32_t token = r.Next(); token != -1; token = r.Next()) {
          const std::int32_t attribute = RecordedWordLocal(token);
          // The value is read before the attribute is examined, so that each round consumes one
          // whole pair.
          const std::int32_t v = r.Next();
          if (attribute == attr_idx::hRule) rule = v;
          else if (attribute == attr_idx::val) value = std::max(v, 0);
          else return;
        }
        // A rule outside the list is automatic, as when it is read directly.
        row.height = rule == 2 ? -value : rule == 0 ? value : 0;
        break;
      }
      case elem_idx::wBefore:
        if (!ReadWidthTokens(row.before, r)) return;
        break;
      case elem_idx::wAfter:
        if (!ReadWidthTokens(row.after, r)) return;
        break;
      default:
        return;
    }
  }
}

// Serves both the whole table, where the first BeginRow saves the result for later cells, and one
// cell's conditions, where the next BeginCell discards it. The result means that a border side was
// stored, as in ApplyTableProperties.
bool CTbl::ApplyCellProperties(const std::vector<std::int32_t>& list, FI_BORDERSET& borders) {
  FI_CELLPROPS& cell = m_read->cellProps;
  FI_LIST_READER r{list};
  bool any = false;
  while (!r.AtEnd()) {
    switch (RecordedWordLocal(r.Next())) {
      case elem_idx::gridSpan:
        // A cell spans at least one column, so a recorded 0 becomes 1.
        cell.gridSpan = std::clamp(r.Next(), 1, kMaxGridColumns);
        break;
      case elem_idx::hMerge: {
        const std::int32_t v = r.Next();  // continue, restart
        if (v == 1) cell.merge |= FI_CELL::kHMergeStart;
        else if (v == 0) cell.merge |= FI_CELL::kHMergeContinue;
        break;
      }
      case elem_idx::vMerge: {
        const std::int32_t v = r.Next();
        // Merge bits accumulate over the lists instead of replacing each other, and EndCell hands
        // them to the cell. If both vertical bits end up set, CollectMergeEntries lets the restart
        // win.
        if (v == 1) cell.merge |= FI_CELL::kVMergeStart;
        else if (v == 0) cell.merge |= FI_CELL::kVMergeContinue;
        break;
      }
      case elem_idx::cnfStyle:
        r.Next();
        break;
      case elem_idx::shd:
        if (!ReadShadingTokens(cell.shading, r)) return any;
        break;
      case elem_idx::tcBorders:
        if (!ReplayBorderSides(r, borders, true, any)) return any;
        break;
      case elem_idx::tcMar:
        // Margins set with the table's style are no longer kUnsetTwips when BeginCell looks, so
        // the row's margins do not replace them.
        if (!ReplayMarginSides(r, cell.margins)) return any;
        break;
      case elem_idx::tcW: {
        FI_WIDTH width;
        if (!ReadWidthTokens(width, r)) return any;
        cell.width.SetValidated(width);
        break;
      }
      case elem_idx::vAlign:
        cell.vAlign = r.Next();
        break;
      default:
        return any;
    }
  }
  return any;
}

// Must run before the first BeginRow, which saves the resulting table, row and cell records as the
// starting state of the rows. A later call would have most of its work overwritten by that saved
// state.
void CTbl::SetTableStyle(std::uint32_t style) {
  m_tblProps.style = style;
  m_style = nullptr;
  if (style == 0) return;
  const FI_STYLE* record = m_importer->StyleAt(static_cast<std::int32_t>(style));
  // A number that names no table style counts as no style. Zeroing it also makes
  // ApplyStyleParagraphDefaults return false.
  if (record == nullptr || record->type != FI_STYLE::kTable) {
    m_tblProps.style = 0;
    return;
  }
  // Once m_style is set, the conditional methods use tableSets and cellSets without a check, so
  // both must exist before this method returns.
  m_style = record;
  // Copies of the unset sets: cheaper than setting every side again.
  if (!m_read->tableSets) m_read->tableSets = std::make_unique<FI_CONDITION_BORDERS>(UnsetConditionBorders());
  if (!m_read->cellSets) m_read->cellSets = std::make_unique<FI_CONDITION_BORDERS>(UnsetConditionBorders());
  m_importer->ApplyStyleFormats(*record);
  const std::vector<FI_STYLE>& styles = m_importer->Styles();
  const FI_STYLE_CHAIN chain(styles, static_cast<std::int32_t>(style));
  // Style numbers count from 1, so style 1 is the vector's first element.
  const auto at = [&styles](std::int32_t s) -> const FI_STYLE& {
    return styles[static_cast<std::size_t>(s) - 1];
  };
  // Each list of the style's chain from its root, then its whole-table
  // condition's; the borders go to the whole table's sets.
  FI_BORDERSET& tableSet = m_read->tableSets->sets[kWholeTableCondition];
  FI_BORDERSET& cellSet = m_read->cellSets->sets[kWholeTableCondition];
  bool tableBorders = false;
  // The root comes first so that derived styles override it. The |= always makes the call; a
  // short-circuiting || would skip the remaining lists once one had given a border.
  for (const std::int32_t s : chain) tableBorders |= ApplyTableProperties(at(s).tableList, tableSet);
  // The whole-table condition follows the plain lists and so wins over them.
  if (record->ConditionMask(FI_STYLE::kTableList) & kCondWholeTable) {
    tableBorders |= ApplyTableProperties(
        record->ConditionalList(FI_STYLE::kTableList, kWholeTableCondition), tableSet);
  }
  // The bit records that the set at this condition's index holds at least one side.
  if (tableBorders) m_tblProps.borderMask |= kCondWholeTable;
  for (const std::int32_t s : chain) ApplyRowProperties(at(s).rowList);
  if (record->ConditionMask(FI_STYLE::kRowList) & kCondWholeTable) {
    ApplyRowProperties(record->ConditionalList(FI_STYLE::kRowList, kWholeTableCondition));
  }
  bool cellBorders = false;
  for (const std::int32_t s : chain) cellBorders |= ApplyCellProperties(at(s).cellList, cellSet);
  if (record->ConditionMask(FI_STYLE::kCellList) & kCondWholeTable) {
    cellBorders |= ApplyCellProperties(
        record->ConditionalList(FI_STYLE::kCellList, kWholeTableCondition), cellSet);
  }
  // Set before the rows begin, this bit is saved with the cell properties and restored for later
  // cells.
  if (cellBorders) m_read->cellProps.borderMask |= kCondWholeTable;
}

// Changes made here to the table and row records last for one row, since the next BeginRow
// restores the saved ones.
void CTbl::ApplyRowConditionalStyles() {
  if (m_style == nullptr) return;
  const std::uint32_t t = m_style->ConditionMask(FI_STYLE::kTableList);
  const std::uint32_t r = m_style->ConditionMask(FI_STYLE::kRowList);
  // Leaves the conditions that the row meets and that the style has a table or row list for. The
  // whole-table one is excluded because SetTableStyle has already replayed it.
  std::uint32_t a = m_read->rowProps.conditions & (t | r) & ~kCondWholeTable;
  // The order of kTableConditionOrder decides conflicts: where two conditions give the same
  // property, the later one overwrites the earlier.
  for (const FI_TABLE_CONDITION& c : kTableConditionOrder) {
    if (a == 0) break;
    if (!(a & c.bit)) continue;
    if (t & c.bit) {
      if (ApplyTableProperties(m_style->ConditionalList(FI_STYLE::kTableList, c.index),
                               m_read->tableSets->sets[c.index])) {
        m_tblProps.borderMask |= c.bit;
      }
    }
    if (r & c.bit) ApplyRowProperties(m_style->ConditionalList(FI_STYLE::kRowList, c.index));
    // Clearing handled bits lets the loop stop as soon as none is left.
    a &= ~c.bit;
  }
}

// The cell's mask includes its row's conditions, so a first-row cell list reaches the cells of
// that row. A first cell there may meet the first-row, first-column and corner conditions,
// replayed in the shared order.
void CTbl::ApplyCellConditionalStyles() {
  if (m_style == nullptr) return;
  const std::uint32_t m = m_style->ConditionMask(FI_STYLE::kCellList);
  std::uint32_t a = m_read->cellProps.conditions & m & ~kCondWholeTable;
  for (const FI_TABLE_CONDITION& c : kTableConditionOrder) {
    if (a == 0) break;
    if (!(a & c.bit)) continue;
    // Borders stay in the condition's own set instead of being merged, and the mask bit tells
    // which sets this cell draws on.
    if (ApplyCellProperties(m_style->ConditionalList(FI_STYLE::kCellList, c.index),
                            m_read->cellSets->sets[c.index])) {
      m_read->cellProps.borderMask |= c.bit;
    }
    a &= ~c.bit;
  }
}
