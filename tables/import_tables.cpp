// Tables of the import: the w:tbl, w:tr and w:tc handlers that drive the
// table model, and the readers of w:tblPr, w:tblGrid, w:tblPrEx, w:trPr and
// w:tcPr that write into the current table's working records.  A table the
// model refuses (one the pre-scan did not see, or one without rows or with a
// row without cells) is read as the paragraphs of its cells.
#include <algorithm>
#include <string_view>

#include "import/cfimport.h"
#include "import/property_names.h"
#include "tables/import_tables.h"
#include "xml/attr_values.h"
#include "xml/name_tables.h"
#include "xml/tokens.h"

// Turns the table markup of a story into calls on the current CTbl and into writes to its working
// table, row and cell records. Start handlers open a table, row or cell at the story's present
// character count and push the handler for its children; end handlers close it at the count
// reached by then. Property handlers work between those two points, so a row or cell must have
// begun before its properties are read. Borders and margins are first gathered in scratch members
// shared by the table, row and cell readers, and an end handler then stores them in the right
// record.
bool ReadWidthValue(std::u16string_view text, std::int32_t& value, std::int32_t& form) {
  form = -1;
  if (!ParseMeasurementOrPercent(text, value, form)) {
    value = 0;
    form = -1;
    return false;
  }
  // "N%" arrives in thousandths of a percent; a pct width counts fiftieths.
  if (form == 2) {
    // 50% arrives as 50000, and (50000 + 10) / 20 gives 2500 fiftieths. The added half of the
    // divisor takes the sign of the value, so negative values round to the nearest too; 64 bits
    // keep the addition from overflowing near the int32 limits.
    const std::int64_t thousandths = value;
    value = static_cast<std::int32_t>((thousandths >= 0 ? thousandths + 10 : thousandths - 10) / 20);
  }
  return true;
}

void FI_WIDTH::SetValidated(const FI_WIDTH& w) {
  // An auto width passes whatever its value, but dxa and pct need a positive one. The {1, 0} that
  // ReadTableWidth() starts from therefore ends as {0, 0}, which is auto.
  const bool valid = w.kind == 0 || w.kind == 2 ||
                     ((w.kind == 1 || w.kind == 3) && w.value > 0);
  // A nil width carries no value either.
  if (!valid || w.kind == 2) {
    *this = FI_WIDTH{};
    return;
  }
  *this = w;
}

std::int64_t WidthToTwips(const FI_WIDTH& w, std::int64_t reference) {
  if (w.kind == 1) return w.value;
  // 5000 fiftieths are the whole reference and 2500 is half the divisor, for rounding: a pct width
  // of 1667 against 9000 gives (15003000 + 2500) / 5000 = 3001. The product is formed in 64 bits.
  if (w.kind == 3 && reference != 0) return (reference * w.value + 2500) / 5000;
  return 0;
}

void FI_TBLPROPS::SetWidth(const FI_WIDTH& w, std::int64_t available) {
  width.SetValidated(w);
  // Measures the validated member and not `w`, so a rejected width gives 0 twips.
  absoluteWidth = WidthToTwips(width, available);
}

// The pre-scan notes where the story's records will start in m_tableLevels, and the reading pass
// puts its cursor back there. TakeTableLevel() relies on this starting point, as it moves only
// forward.
void CFImport::BeginStoryTables() {
  if (m_partState == kStatePreScan) {
    m_storyTableBase = m_tableLevels.size();
    m_scanTables.clear();
  } else {
    m_nextTableLevel = m_storyTableBase;
  }
}

// Pairs the w:tbl being read with its pre-scan record by element ordinal and steps the cursor past
// it; null means there is no such record. The pointer leads into m_tableLevels, so it lasts only
// until that vector reallocates.
const FI_TABLELEVEL* CFImport::TakeTableLevel() {
  // Most often the record at the cursor is this table's.
  if (m_nextTableLevel < m_tableLevels.size() &&
      m_tableLevels[m_nextTableLevel].tableElement == m_ordinal) {
    return &m_tableLevels[m_nextTableLevel++];
  }
  // A story's records are in document order, so their element ordinals
  // rise: the record of this w:tbl, if any, is at or after the cursor, and
  // the records before it are never asked for again.
  const auto first = m_tableLevels.begin() + static_cast<std::ptrdiff_t>(
                                                 std::min(m_nextTableLevel, m_tableLevels.size()));
  // With the cursor at 40 in records 40, 75, 90, ordinal 75 finds the second record and leaves the
  // cursor on 90. Ordinal 60 also lands on 75 but returns null with the cursor still there, so the
  // table at 75 finds its record later.
  const auto found = std::lower_bound(
      first, m_tableLevels.end(), m_ordinal,
      [](const FI_TABLELEVEL& level, std::uint32_t ordinal) { return level.tableElement < ordinal; });
  m_nextTableLevel = static_cast<std::size_t>(found - m_tableLevels.begin());
  if (found == m_tableLevels.end() || found->tableElement != m_ordinal) return nullptr;
  ++m_nextTableLevel;
  return &*found;
}

bool CFImport::ApplyStyleParagraphDefaults() {
  const CTbl* table = CurrentTable();
  return table != nullptr && table->ApplyStyleParagraphDefaults();
}

bool CFImport::IsLastParagraphOfCell() const {
  const CTbl* table = CurrentTable();
  return table != nullptr && table->IsLastParagraphOfCell(m_paragraphElement);
}

// ---- w:tbl, w:tr, w:tc --------------------------------------------------------------

void CFImport::StartTable() {
  CSubDoc& story = *m_story;
  // A position left by an earlier table must not last into this one: EndTable() sets none for a
  // refused table, and EndTableCell() would then compare with the old value.
  story.TablePosition() = 0;
  const bool modelled = story.Tables().BeginTable(*this, story.CharCount());
  ++m_tableNesting;
  // A refused table gets an entry as well, so each EndTable() pops the entry of the table that is
  // closing.
  m_tableModelled.push_back(modelled ? 1 : 0);
  PushHandlerPair(&CFImport::StartTableChild, &CFImport::EndTable);
}

void CFImport::EndTable() {
  if (m_tableNesting > 0) --m_tableNesting;
  if (m_tableModelled.empty()) return;
  const bool modelled = m_tableModelled.back() != 0;
  m_tableModelled.pop_back();
  // Returning here leaves TablePosition() unset for a refused table, so EndTableCell() does not
  // take a paragraph after it for the mark that follows a real nested table.
  if (!modelled) return;
  CSubDoc& story = *m_story;
  // Merges may take text out of the story as the table ends: the position
  // after the table is taken once it has.
  story.Tables().EndTable(story.CharCount());
  story.TablePosition() = story.CharCount();
}

// The grid and properties of a refused table get no child handler, while other children go to
// StartRowLevelContent() either way, so that its rows are still reached.
void CFImport::StartTableChild() {
  if (IsWordElement(elem_idx::tblGrid)) {
    if (InModelledTable()) PushHandler(&CFImport::ReadGridColumn);
  } else if (IsWordElement(elem_idx::tblPr)) {
    if (InModelledTable()) PushHandler(&CFImport::StartTablePropertiesChild);
  } else {
    StartRowLevelContent();
  }
}

void CFImport::StartTableRow() {
  if (InModelledTable()) {
    // The row begins before its child handler is pushed, because w:tblPrEx and w:trPr write into
    // the working row record that has to be reset for this row first.
    CurrentTable()->BeginRow(m_story->CharCount());
    PushHandlerPair(&CFImport::StartTableRowChild, &CFImport::EndTableRow);
  } else {
    PushHandler(&CFImport::StartTableRowChild);
  }
}

void CFImport::EndTableRow() {
  if (InModelledTable()) CurrentTable()->EndRow();
}

void CFImport::StartTableRowChild() {
  if (IsWordElement(elem_idx::tblPrEx)) {
    if (InModelledTable()) PushHandler(&CFImport::StartTablePropertyExceptionsChild);
  } else if (IsWordElement(elem_idx::trPr)) {
    if (InModelledTable()) PushHandler(&CFImport::StartTableRowPropertiesChild);
  } else {
    StartCellLevelContent();
  }
}

void CFImport::StartTableCell() {
  if (InModelledTable()) CurrentTable()->BeginCell(m_story->CharCount());
  // The end handler is pushed for cells of refused tables too, since EndTableCell() also has to
  // clear the table position there.
  PushHandlerPair(&CFImport::StartTableCellChild, &CFImport::EndTableCell);
}

void CFImport::EndTableCell() {
  CSubDoc& story = *m_story;
  const DWORD after = story.TablePosition();
  // Cleared before the check for a modelled table, so that an enclosing cell cannot mistake the
  // position for the end of a table of its own.
  story.TablePosition() = 0;
  if (!InModelledTable()) return;
  // A nested table that ends its cell is followed by the paragraph mark the
  // format requires after it; only that one-character paragraph came since
  // the table ended, and it goes, so that the cell ends with the table.
  DWORD count = story.CharCount();
  // If the nested table ended at 120 and a lone mark follows, the count is 121 and the last
  // paragraph runs from 121 to 121, so it goes. With two characters before the mark the count is
  // 123 and the paragraph stays.
  if (after != 0 && after + 1 == count && !story.Paragraphs().empty() &&
      story.Paragraphs().back().start == count && story.Paragraphs().back().end == count) {
    story.RemoveParagraphRange(count, count);
    // The removal shortens the story, so the count is taken again; the old one would put the
    // cell's end past its text.
    count = story.CharCount();
  }
  CurrentTable()->EndCell(count);
}

// ---- w:tblPr, w:tblGrid -------------------------------------------------------------

void CFImport::ReadGridColumn() {
  CTbl* table = CurrentTable();
  if (table == nullptr || !IsWordElement(elem_idx::gridCol)) return;
  while (NextAttribute()) {
    // The attribute must be in the very namespace of its element, a stricter test than the
    // IsWordNamespace() one used for table widths.
    if (m_cursor.attributeIndex != attr_idx::w || m_cursor.namespaceIndex != NamespaceIndex()) {
      continue;
    }
    std::uint32_t value = 0;
    // A width that does not parse still adds a column, of width 0, so the columns after it keep
    // their places. A w:gridCol without w:w adds none.
    if (!ParseTwipsMeasure(m_cursor.value, value)) value = 0;
    // The limit is applied while the value is unsigned; 3000000000 becomes INT32_MAX instead of a
    // negative width.
    table->AddGridColumn(static_cast<std::int32_t>(std::min<std::uint32_t>(value, INT32_MAX)));
  }
}

// Type and value may come in either order, so both are gathered first and combined after the loop.
// Without w:type the width counts as dxa. The result is not validated: it may be {1, 0} or {3, 0},
// and callers that need a usable width pass it through SetValidated().
void CFImport::ReadTableWidth(FI_WIDTH& width) {
  width = FI_WIDTH{1, 0};
  std::int32_t parsed = 0;
  std::int32_t form = -1;  // 0 plain number, 1 measure, 2 percentage
  bool kindOk = true;
  while (NextAttribute()) {
    if (!IsWordNamespace(m_cursor.namespaceIndex)) continue;
    if (m_cursor.attributeIndex == attr_idx::type) {
      const std::int32_t kind = props::IndexOf(props::kWidthKind, m_cursor.value);
      kindOk = kind >= 0;
      width.kind = kind >= 0 ? kind : 1;
    } else if (m_cursor.attributeIndex == attr_idx::w) {
      ReadWidthValue(m_cursor.value, parsed, form);
    }
  }
  // An unknown type drops the value as well, even one that parsed.
  if (!kindOk) {
    width = FI_WIDTH{1, 0};
    return;
  }
  // The form must suit the kind: "2500" as pct gives {3, 2500}, while "50%" as dxa stays {1, 0}.
  // Auto and nil take no value at all.
  if (width.kind == 1 && (form == 0 || form == 1)) width.value = parsed;
  else if (width.kind == 3 && (form == 0 || form == 2)) width.value = parsed;
}

// Works on the unvalidated width, so a negative dxa value comes through, as an indent may need.
// Any other kind gives 0.
std::int32_t CFImport::ReadDxaWidth() {
  FI_WIDTH width;
  ReadTableWidth(width);
  return width.kind == 1 ? width.value : 0;
}

// Gives -1 for a missing attribute, a foreign namespace or an unknown name alike; the callers then
// leave the justification they have.
std::int32_t CFImport::ReadJustification() {
  if (!FindAttribute(attr_idx::val) || !IsWordNamespace(m_cursor.namespaceIndex)) return -1;
  return props::IndexOf(props::kTableJustification, m_cursor.value);
}

void CFImport::ReadCellMarginSide() {
  if (!IsWordNamespace(NamespaceIndex())) return;
  // w:left and w:right are taken only in the kWordMain namespace, where they share slots 0 and 2
  // with w:start and w:end; if both names of a slot occur, the later one wins.
  const bool transitional = NamespaceIndex() == ns_idx::kWordMain;
  std::int32_t side = -1;
  switch (ElementIndex()) {
    case elem_idx::start: side = 0; break;
    case elem_idx::top: side = 1; break;
    case elem_idx::end: side = 2; break;
    case elem_idx::bottom: side = 3; break;
    case elem_idx::left: side = transitional ? 0 : -1; break;
    case elem_idx::right: side = transitional ? 2 : -1; break;
    default: break;
  }
  // A side that is present but not a dxa width is stored as 0. Only sides that do not occur keep
  // the value the scratch was filled with.
  if (side >= 0) m_marginScratch[side] = ReadDxaWidth();
}

namespace {

// A band size as w:tblStyleColBandSize and w:tblStyleRowBandSize give it.
std::uint32_t BandSize(std::int32_t value) {
  // Clamped while still signed: -1 becomes 0 and 7 becomes 3. After the cast, -1 would be a huge
  // number.
  return static_cast<std::uint32_t>(std::clamp(value, 0, kMaxBandSize));
}

}  // namespace

void CFImport::StartTablePropertiesChild() {
  CTbl* table = CurrentTable();
  if (table == nullptr || !IsWordNamespace(NamespaceIndex())) return;
  FI_TBLPROPS& p = table->TableProperties();
  switch (ElementIndex()) {
    case elem_idx::bidiVisual:
      p.rightToLeft = ReadOnOffVal() ? 1 : 0;
      break;
    case elem_idx::jc:
      ReadTableJustification();
      break;
    case elem_idx::shd:
      ReadShading(p.shading);
      break;
    case elem_idx::tblBorders:
      // Style -2 marks a side as not given; the scratch still holds the sides of the last border
      // element read and must be reset.
      m_borderScratch.Init(-2);
      PushHandlerPair(&CFImport::ReadBorderSide, &CFImport::EndTableBorders);
      break;
    case elem_idx::tblCellMar:
      // Starting from the present margins keeps the sides that are not listed: from 108, 0, 108, 0
      // a lone left margin of 50 gives 50, 0, 108, 0.
      std::copy(std::begin(p.margins), std::end(p.margins), m_marginScratch);
      PushHandlerPair(&CFImport::ReadCellMarginSide, &CFImport::EndTableCellMargins);
      break;
    case elem_idx::tblInd:
      p.indent = ReadDxaWidth();
      break;
    case elem_idx::tblLayout:
      ReadTableLayout();
      break;
    case elem_idx::tblLook:
      p.look = ReadTblLook();
      break;
    case elem_idx::tblStyle:
      if (!(m_flags & kFlagStylesDiscarded) && FindAttribute(attr_idx::val) &&
          IsWordNamespace(m_cursor.namespaceIndex)) {
        // FindStyleById() results below 0 become 0, the number for no style, before the cast to
        // unsigned.
        table->SetTableStyle(static_cast<std::uint32_t>(std::max(FindStyleById(m_cursor.value), 0)));
      }
      break;
    case elem_idx::tblStyleColBandSize:
      if (ReadIntVal(1)) p.colBandSize = BandSize(m_intValue);
      break;
    case elem_idx::tblStyleRowBandSize:
      if (ReadIntVal(1)) p.rowBandSize = BandSize(m_intValue);
      break;
    case elem_idx::tblW: {
      FI_WIDTH width;
      ReadTableWidth(width);
      // A pct width is turned into twips here, against the available width of the table.
      p.SetWidth(width, table->AvailableWidth());
      break;
    }
    default:
      break;
  }
}

void CFImport::StartTablePropertyExceptionsChild() {
  CTbl* table = CurrentTable();
  if (table == nullptr || !IsWordNamespace(NamespaceIndex())) return;
  FI_ROWPROPS& row = table->RowProperties();
  switch (ElementIndex()) {
    case elem_idx::jc:
      ReadRowJustification();
      break;
    case elem_idx::shd:
      ReadShading(row.shading);
      break;
    case elem_idx::tblBorders:
      m_borderScratch.Init(-2);
      PushHandlerPair(&CFImport::ReadBorderSide, &CFImport::EndExceptionBorders);
      break;
    case elem_idx::tblCellMar: {
      // Sides missing from the exception come from the table's margins and not from the row
      // record, whose four values are all overwritten when the element ends.
      const std::int32_t* margins = table->TableProperties().margins;
      std::copy(margins, margins + 4, m_marginScratch);
      PushHandlerPair(&CFImport::ReadCellMarginSide, &CFImport::EndExceptionCellMargins);
      break;
    }
    case elem_idx::tblInd:
      row.indent = ReadDxaWidth();
      break;
    case elem_idx::tblLayout:
      ReadTableLayoutException();
      break;
    case elem_idx::tblLook:
      // Set through the table and not in `row`, because a look without horizontal banding also
      // takes away the row's band.
      table->SetTableLook(ReadTblLook());
      break;
    case elem_idx::tblW: {
      FI_WIDTH width;
      ReadTableWidth(width);
      StoreExceptionWidth(width);
      break;
    }
    default:
      break;
  }
}

void CFImport::StartTableRowPropertiesChild() {
  CTbl* table = CurrentTable();
  if (table == nullptr || !IsWordNamespace(NamespaceIndex())) return;
  FI_ROWPROPS& row = table->RowProperties();
  // Columns before and after a row: not positive gives none.
  const auto columns = [this](std::int32_t& target) {
    // When ReadIntVal() fails the earlier count stays; otherwise 5000 is cut to 1024, which bounds
    // the grid a single row can ask for.
    if (ReadIntVal(0)) target = std::clamp(m_intValue, 0, kMaxGridColumns);
  };
  switch (ElementIndex()) {
    case elem_idx::cantSplit:
      row.cantSplit = ReadOnOffVal() ? 1 : 0;
      break;
    case elem_idx::tblHeader:
      row.header = ReadOnOffVal() ? 1 : 0;
      break;
    case elem_idx::gridBefore:
      columns(row.gridBefore);
      break;
    case elem_idx::gridAfter:
      columns(row.gridAfter);
      break;
    case elem_idx::jc:
      ReadRowJustification();
      break;
    case elem_idx::wBefore:
      // Kept as read, without SetValidated(), so a width of unknown type stays {1, 0} here and
      // does not become auto.
      ReadTableWidth(row.before);
      break;
    case elem_idx::wAfter:
      ReadTableWidth(row.after);
      break;
    case elem_idx::trHeight:
      ReadRowHeight();
      break;
    default:
      break;
  }
}

void CFImport::ReadRowHeight() {
  CTbl* table = CurrentTable();
  if (table == nullptr) return;
  // The rule may come after the value, so the two are combined only after the loop. Without
  // w:hRule the height is a minimum.
  std::int32_t rule = 0;  // atLeast, auto, exact
  std::uint32_t value = 0;
  while (NextAttribute()) {
    if (!IsWordNamespace(m_cursor.namespaceIndex)) continue;
    if (m_cursor.attributeIndex == attr_idx::hRule) {
      rule = props::IndexOf(props::kHeightRule, m_cursor.value);
      if (rule < 0) rule = 1;  // an unknown rule is automatic
    } else if (m_cursor.attributeIndex == attr_idx::val) {
      if (!ParseTwipsMeasure(m_cursor.value, value)) value = 0;
    }
  }
  const std::int32_t twips = static_cast<std::int32_t>(std::min<std::uint32_t>(value, INT32_MAX));
  // The sign carries the rule: 400 twips are stored as -400 for exact, 400 for at least and 0 for
  // automatic. The limit of INT32_MAX above keeps the negation from overflowing.
  table->RowProperties().height = rule == 2 ? -twips : rule == 1 ? 0 : twips;
}

// Replaces the whole set, so sides that this w:tblBorders leaves out become unset again. The row
// and cell versions merge instead.
void CFImport::EndTableBorders() {
  if (CTbl* table = CurrentTable()) table->TableProperties().borders = m_borderScratch;
}

namespace {

// The sides of the scratch set that were given (not -2) into `target`.
void MergeGivenSides(const FI_BORDERSET& scratch, FI_BORDERSET& target) {
  for (std::int32_t side = 0; side < 6; ++side) {
    // Skipping unset sides lets a row or cell keep what it had: if only the top is given, the
    // other five sides stay as they were.
    if (scratch.sides[side].style != -2) target.sides[side] = scratch.sides[side];
  }
}

}  // namespace

void CFImport::EndExceptionBorders() {
  if (CTbl* table = CurrentTable()) MergeGivenSides(m_borderScratch, table->RowProperties().borders);
}

void CFImport::EndCellBorders() {
  if (CTbl* table = CurrentTable()) MergeGivenSides(m_borderScratch, table->CellProperties().borders);
}

// All four sides can be copied because the scratch was filled with the inherited margins when the
// element began. The same holds for the row and cell versions below.
void CFImport::EndTableCellMargins() {
  if (CTbl* table = CurrentTable()) {
    std::copy(std::begin(m_marginScratch), std::end(m_marginScratch), table->TableProperties().margins);
  }
}

void CFImport::EndExceptionCellMargins() {
  if (CTbl* table = CurrentTable()) {
    std::copy(std::begin(m_marginScratch), std::end(m_marginScratch), table->RowProperties().margins);
  }
}

void CFImport::EndCellMargins() {
  if (CTbl* table = CurrentTable()) {
    std::copy(std::begin(m_marginScratch), std::end(m_marginScratch), table->CellProperties().margins);
  }
}

// ---- w:tcPr --------------------------------------------------------------------------

void CFImport::StartTableCellPropertiesChild() {
  CTbl* table = CurrentTable();
  if (table == nullptr || !IsWordNamespace(NamespaceIndex())) return;
  FI_CELLPROPS& cell = table->CellProperties();
  switch (ElementIndex()) {
    case elem_idx::gridSpan:
      if (FindAttribute(attr_idx::val)) {
        std::int32_t span = 0;
        // Zero, negative and unreadable spans all count as one column, so a cell always covers at
        // least one; a w:gridSpan without w:val changes nothing.
        if (!ParseInt32(m_cursor.value, span) || span <= 0) span = 1;
        cell.gridSpan = std::min(span, kMaxGridColumns);
      }
      break;
    case elem_idx::hMerge:
      ReadHorizontalMerge();
      break;
    case elem_idx::vMerge:
      ReadVerticalMerge();
      break;
    case elem_idx::vAlign:
      ReadCellVerticalAlignment();
      break;
    case elem_idx::shd:
      ReadShading(cell.shading);
      break;
    case elem_idx::tcBorders:
      m_borderScratch.Init(-2);
      PushHandlerPair(&CFImport::ReadBorderSide, &CFImport::EndCellBorders);
      break;
    case elem_idx::tcMar: {
      // The row's cell margins, which the cell's own sides replace.
      const std::int32_t* margins = table->RowProperties().margins;
      std::copy(margins, margins + 4, m_marginScratch);
      PushHandlerPair(&CFImport::ReadCellMarginSide, &CFImport::EndCellMargins);
      break;
    }
    case elem_idx::tcW: {
      FI_WIDTH width;
      ReadTableWidth(width);
      StoreCellWidth(width);
      break;
    }
    default:
      break;
  }
}

void CFImport::StoreExceptionWidth(const FI_WIDTH& width) {
  if (CTbl* table = CurrentTable()) table->RowProperties().width.SetValidated(width);
}

// Validation turns a dxa or pct width that is not positive into auto, so a w:tcW of 0 twips does
// not ask for an empty cell.
void CFImport::StoreCellWidth(const FI_WIDTH& width) {
  if (CTbl* table = CurrentTable()) table->CellProperties().width.SetValidated(width);
}

void CFImport::ReadTableJustification() {
  CTbl* table = CurrentTable();
  const std::int32_t jc = ReadJustification();
  // The test for a negative index has to come before the cast, as the table's field is unsigned
  // and has no value for "not given".
  if (table != nullptr && jc >= 0) table->TableProperties().jc = static_cast<std::uint32_t>(jc);
}

void CFImport::ReadRowJustification() {
  CTbl* table = CurrentTable();
  const std::int32_t jc = ReadJustification();
  if (table != nullptr && jc >= 0) table->RowProperties().jc = jc;
}

void CFImport::ReadTableLayout() {
  CTbl* table = CurrentTable();
  if (table == nullptr || !FindAttribute(attr_idx::type) ||
      m_cursor.namespaceIndex != NamespaceIndex()) {
    return;
  }
  // Any value other than "fixed" selects the automatic layout, while a missing attribute leaves
  // the setting alone.
  table->TableProperties().fixedLayout = m_cursor.value == u"fixed" ? 1 : 0;
}

void CFImport::ReadTableLayoutException() {
  CTbl* table = CurrentTable();
  if (table == nullptr || !FindAttribute(attr_idx::type) ||
      m_cursor.namespaceIndex != NamespaceIndex()) {
    return;
  }
  // Changes the current row only; the table's own layout flag stays as it is.
  table->RowProperties().fixedLayout = m_cursor.value == u"fixed" ? 1 : 0;
}

namespace {

// Merge bit of a w:hMerge or w:vMerge: continue without a value, nothing for
// a value outside the list.
std::uint32_t MergeBit(bool present, std::u16string_view value, std::uint32_t restart,
                       std::uint32_t continued) {
  // `present` is tested first because without a w:val the cursor's value does not belong to this
  // element. An empty value is not a missing one and gives 0.
  if (!present || value == u"continue") return continued;
  return value == u"restart" ? restart : 0;
}

}  // namespace

void CFImport::ReadHorizontalMerge() {
  CTbl* table = CurrentTable();
  if (table == nullptr) return;
  // Kept as a statement of its own: FindAttribute() moves the cursor, and inside the call below
  // the order in which the arguments are evaluated would be unspecified.
  const bool present = FindAttribute(attr_idx::val);
  table->CellProperties().merge |= MergeBit(present, m_cursor.value, 0x1, 0x2);
}

void CFImport::ReadVerticalMerge() {
  CTbl* table = CurrentTable();
  if (table == nullptr) return;
  const bool present = FindAttribute(attr_idx::val);
  // Both merge directions share one mask, so the bits are added with OR: a horizontal restart with
  // a vertical continuation gives 0x1 | 0x8 = 0x9, whichever element comes first.
  table->CellProperties().merge |= MergeBit(present, m_cursor.value, 0x4, 0x8);
}

void CFImport::ReadCellVerticalAlignment() {
  CTbl* table = CurrentTable();
  if (table == nullptr || !FindAttribute(attr_idx::val)) return;
  // Unlike the justification readers, this stores the -1 of an unknown name; only a missing w:val
  // keeps the earlier alignment.
  table->CellProperties().vAlign = props::IndexOf(props::kCellAlignment, m_cursor.value);
}
