// Tables of the import, in their least form: a table's cells are read as
// the paragraphs they hold, one after the other, and the properties of the
// table, its rows and cells are read into the table record for the table
// model; no host table is built yet.
#include <algorithm>
#include <string_view>

#include "import/cfimport.h"
#include "import/property_names.h"
#include "xml/attr_values.h"
#include "xml/name_tables.h"
#include "xml/tokens.h"

bool ReadWidthValue(std::u16string_view text, std::int32_t& value, std::int32_t& form) {
  form = -1;
  if (!ParseMeasurementOrPercent(text, value, form)) {
    value = 0;
    form = -1;
    return false;
  }
  // "N%" arrives in thousandths of a percent; a pct width counts fiftieths.
  if (form == 2) {
    const std::int64_t thousandths = value;
    value = static_cast<std::int32_t>((thousandths >= 0 ? thousandths + 10 : thousandths - 10) / 20);
  }
  return true;
}

void FI_WIDTH::SetValidated(const FI_WIDTH& w) {
  const bool valid = w.kind == 0 || w.kind == 2 ||
                     ((w.kind == 1 || w.kind == 3) && w.value > 0);
  // A nil width carries no value either.
  if (!valid || w.kind == 2) {
    *this = FI_WIDTH{};
    return;
  }
  *this = w;
}

void FI_TABLEPROPS::SetWidth(const FI_WIDTH& w) {
  width.SetValidated(w);
  if (width.kind == 1) {
    absoluteWidth = width.value;
  } else if (width.kind == 3 && referenceWidth != 0) {
    absoluteWidth = (referenceWidth * width.value + 2500) / 5000;
  } else {
    absoluteWidth = 0;
  }
}

void CFImport::StartTable() {
  ++m_tableNesting;
  FI_TABLEPROPS table;
  table.referenceWidth = m_textWidth;
  table.borders.Init(109);
  table.exceptionBorders.Init(-2);
  table.level = TakeTableLevel();
  m_openTables.push_back(std::move(table));
  PushHandlerPair(&CFImport::StartTableChild, &CFImport::EndTable);
}

void CFImport::BeginStoryTables() {
  if (m_partState == kStatePreScan) m_storyTableBase = m_tableLevels.size();
  else m_nextTableLevel = m_storyTableBase;
}

std::int32_t CFImport::TakeTableLevel() {
  for (std::size_t i = m_nextTableLevel; i < m_tableLevels.size(); ++i) {
    if (m_tableLevels[i].tableElement == m_ordinal) {
      m_nextTableLevel = i + 1;
      return static_cast<std::int32_t>(i);
    }
  }
  return -1;
}

bool CFImport::ApplyStyleParagraphDefaults() {
  const FI_TABLEPROPS* table = CurrentTable();
  if (table == nullptr || table->style == 0) return false;
  m_paraFormat = table->cellStartParagraph;
  m_charFormat = table->cellStartRun;
  return true;
}

bool CFImport::IsLastParagraphOfCell() const {
  if (m_openTables.empty()) return false;
  const FI_TABLEPROPS& table = m_openTables.back();
  if (table.level < 0 || table.cellNumber < 0 ||
      static_cast<std::size_t>(table.level) >= m_tableLevels.size()) {
    return false;
  }
  const std::vector<std::uint32_t>& last =
      m_tableLevels[static_cast<std::size_t>(table.level)].cellLastParagraphs;
  const std::size_t cell = static_cast<std::size_t>(table.cellNumber);
  return cell < last.size() && last[cell] == m_paragraphElement;
}

void CFImport::EndTable() {
  if (m_tableNesting > 0) --m_tableNesting;
  if (!m_openTables.empty()) {
    m_lastTable = std::move(m_openTables.back());
    m_openTables.pop_back();
  }
}

void CFImport::StartTableChild() {
  if (IsWordElement(elem_idx::tblGrid)) {
    PushHandler(&CFImport::ReadGridColumn);
  } else if (IsWordElement(elem_idx::tblPr)) {
    PushHandler(&CFImport::StartTablePropertiesChild);
  } else {
    StartRowLevelContent();
  }
}

void CFImport::ReadGridColumn() {
  FI_TABLEPROPS* table = CurrentTable();
  if (table == nullptr || !IsWordElement(elem_idx::gridCol)) return;
  while (NextAttribute()) {
    if (m_cursor.attributeIndex != attr_idx::w || m_cursor.namespaceIndex != NamespaceIndex()) {
      continue;
    }
    std::uint32_t value = 0;
    if (!ParseTwipsMeasure(m_cursor.value, value)) value = 0;
    table->grid.push_back(value);
    table->gridWidth += value;
  }
}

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
  if (!kindOk) {
    width = FI_WIDTH{1, 0};
    return;
  }
  if (width.kind == 1 && (form == 0 || form == 1)) width.value = parsed;
  else if (width.kind == 3 && (form == 0 || form == 2)) width.value = parsed;
}

std::int32_t CFImport::ReadDxaWidth() {
  FI_WIDTH width;
  ReadTableWidth(width);
  return width.kind == 1 ? width.value : 0;
}

std::int32_t CFImport::ReadJustification() {
  if (!FindAttribute(attr_idx::val)) return -1;
  return props::IndexOf(props::kTableJustification, m_cursor.value);
}

void CFImport::ReadCellMarginSide() {
  if (!IsWordNamespace(NamespaceIndex())) return;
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
  if (side >= 0) m_marginScratch[side] = ReadDxaWidth();
}

void CFImport::StartTablePropertiesChild() {
  FI_TABLEPROPS* table = CurrentTable();
  if (table == nullptr || !IsWordNamespace(NamespaceIndex())) return;
  switch (ElementIndex()) {
    case elem_idx::tblW: {
      FI_WIDTH width;
      ReadTableWidth(width);
      table->SetWidth(width);
      break;
    }
    case elem_idx::jc:
      ReadTableJustification();
      break;
    case elem_idx::tblLayout:
      ReadTableLayout();
      break;
    case elem_idx::tblStyle:
      if (!(m_flags & kFlagStylesDiscarded) && FindAttribute(attr_idx::val) &&
          IsWordNamespace(m_cursor.namespaceIndex)) {
        // Only a table style is the table's style.
        const std::int32_t style = FindStyleById(m_cursor.value);
        const FI_STYLE* record = StyleAt(style);
        table->style = record != nullptr && record->type == FI_STYLE::kTable ? style : 0;
        if (table->style != 0) {
          ApplyStyleFormats(*record);
          table->styleParagraph = m_paraFormat;
          table->styleRun = m_charFormat;
        }
      }
      break;
    case elem_idx::tblBorders:
      m_borderScratch.Init(109);
      PushHandlerPair(&CFImport::ReadBorderSide, &CFImport::EndTableBorders);
      break;
    case elem_idx::tblCellMar:
      std::copy(std::begin(table->cellMargins), std::end(table->cellMargins), m_marginScratch);
      PushHandlerPair(&CFImport::ReadCellMarginSide, &CFImport::EndTableCellMargins);
      break;
    default:
      break;
  }
}

void CFImport::StartTablePropertyExceptionsChild() {
  FI_TABLEPROPS* table = CurrentTable();
  if (table == nullptr || !IsWordNamespace(NamespaceIndex())) return;
  switch (ElementIndex()) {
    case elem_idx::tblW: {
      FI_WIDTH width;
      ReadTableWidth(width);
      StoreExceptionWidth(width);
      break;
    }
    case elem_idx::jc: {
      const std::int32_t jc = ReadJustification();
      if (jc >= 0) table->exceptionJc = jc;
      break;
    }
    case elem_idx::tblLayout:
      ReadTableLayoutException();
      break;
    case elem_idx::tblBorders:
      m_borderScratch.Init(-2);
      PushHandlerPair(&CFImport::ReadBorderSide, &CFImport::EndExceptionBorders);
      break;
    case elem_idx::tblCellMar:
      std::copy(std::begin(table->cellMargins), std::end(table->cellMargins), m_marginScratch);
      PushHandlerPair(&CFImport::ReadCellMarginSide, &CFImport::EndExceptionCellMargins);
      break;
    default:
      break;
  }
}

void CFImport::StartTableRowPropertiesChild() {
  if (IsWordElement(elem_idx::jc)) ReadRowJustification();
}

void CFImport::EndTableBorders() {
  if (FI_TABLEPROPS* table = CurrentTable()) table->borders = m_borderScratch;
}

void CFImport::EndExceptionBorders() {
  FI_TABLEPROPS* table = CurrentTable();
  if (table == nullptr) return;
  for (std::int32_t side = 0; side < 6; ++side) {
    if (m_borderScratch.sides[side].style != -2) {
      table->exceptionBorders.sides[side] = m_borderScratch.sides[side];
    }
  }
}

void CFImport::EndCellBorders() {
  FI_TABLEPROPS* table = CurrentTable();
  if (table == nullptr || table->cells.empty()) return;
  FI_CELLPROPS& cell = table->cells.back();
  for (std::int32_t side = 0; side < 6; ++side) {
    if (m_borderScratch.sides[side].style != -2) cell.borders.sides[side] = m_borderScratch.sides[side];
  }
}

void CFImport::EndTableCellMargins() {
  if (FI_TABLEPROPS* table = CurrentTable()) {
    std::copy(std::begin(m_marginScratch), std::end(m_marginScratch), table->cellMargins);
  }
}

void CFImport::EndExceptionCellMargins() {
  if (FI_TABLEPROPS* table = CurrentTable()) {
    std::copy(std::begin(m_marginScratch), std::end(m_marginScratch), table->exceptionMargins);
    // The exception's margins are the row's cell margins.
    std::copy(std::begin(m_marginScratch), std::end(m_marginScratch), table->rowMargins);
  }
}

void CFImport::EndCellMargins() {
  FI_TABLEPROPS* table = CurrentTable();
  if (table == nullptr || table->cells.empty()) return;
  std::copy(std::begin(m_marginScratch), std::end(m_marginScratch), table->cells.back().margins);
}

void CFImport::StartTableRow() {
  if (FI_TABLEPROPS* table = CurrentTable()) {
    std::copy(std::begin(table->cellMargins), std::end(table->cellMargins), table->rowMargins);
  }
  PushHandler(&CFImport::StartTableRowChild);
}

void CFImport::StartTableRowChild() {
  if (IsWordElement(elem_idx::tblPrEx)) {
    PushHandler(&CFImport::StartTablePropertyExceptionsChild);
  } else if (IsWordElement(elem_idx::trPr)) {
    PushHandler(&CFImport::StartTableRowPropertiesChild);
  } else {
    StartCellLevelContent();
  }
}

void CFImport::StartTableCell() {
  if (FI_TABLEPROPS* table = CurrentTable()) {
    FI_CELLPROPS cell;
    cell.borders.Init(109);
    std::copy(std::begin(table->rowMargins), std::end(table->rowMargins), cell.margins);
    // Room for a few rows at once: growing one cell at a time copies the
    // records over and over.
    if (table->cells.empty()) table->cells.reserve(32);
    table->cells.push_back(cell);
    ++table->cellNumber;
    if (const FI_STYLE* style = StyleAt(table->style)) {
      m_paraFormat = table->styleParagraph;
      m_charFormat = table->styleRun;
      ApplyTableStyleConditions(*style);
      table->cellStartParagraph = m_paraFormat;
      table->cellStartRun = m_charFormat;
    }
  }
  PushHandlerPair(&CFImport::StartTableCellChild, &CFImport::EndTableCell);
}

void CFImport::EndTableCell() {}

void CFImport::StartTableCellPropertiesChild() {
  FI_TABLEPROPS* table = CurrentTable();
  if (table == nullptr || table->cells.empty() || !IsWordNamespace(NamespaceIndex())) return;
  FI_CELLPROPS& cell = table->cells.back();
  switch (ElementIndex()) {
    case elem_idx::gridSpan:
      if (FindAttribute(attr_idx::val)) {
        std::int32_t span = 0;
        if (!ParseInt32(m_cursor.value, span) || span <= 0) span = 1;
        cell.gridSpan = span;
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
    case elem_idx::tcMar:
      std::copy(std::begin(table->rowMargins), std::end(table->rowMargins), m_marginScratch);
      PushHandlerPair(&CFImport::ReadCellMarginSide, &CFImport::EndCellMargins);
      break;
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
  if (FI_TABLEPROPS* table = CurrentTable()) table->exceptionWidth.SetValidated(width);
}

void CFImport::StoreCellWidth(const FI_WIDTH& width) {
  FI_TABLEPROPS* table = CurrentTable();
  if (table != nullptr && !table->cells.empty()) table->cells.back().width.SetValidated(width);
}

void CFImport::ReadTableJustification() {
  FI_TABLEPROPS* table = CurrentTable();
  const std::int32_t jc = ReadJustification();
  if (table != nullptr && jc >= 0) table->jc = jc;
}

void CFImport::ReadRowJustification() {
  FI_TABLEPROPS* table = CurrentTable();
  const std::int32_t jc = ReadJustification();
  if (table != nullptr && jc >= 0) table->rowJc = jc;
}

void CFImport::ReadTableLayout() {
  if (FI_TABLEPROPS* table = CurrentTable()) {
    table->fixedLayout = FindAttribute(attr_idx::type) && m_cursor.value == u"fixed";
  }
}

void CFImport::ReadTableLayoutException() {
  if (FI_TABLEPROPS* table = CurrentTable()) {
    table->exceptionFixedLayout = FindAttribute(attr_idx::type) && m_cursor.value == u"fixed";
  }
}

namespace {

// Merge bit of a w:hMerge or w:vMerge: continue without a value, nothing for
// a value outside the list.
std::uint32_t MergeBit(bool present, std::u16string_view value, std::uint32_t restart,
                       std::uint32_t continued) {
  if (!present || value == u"continue") return continued;
  return value == u"restart" ? restart : 0;
}

}  // namespace

void CFImport::ReadHorizontalMerge() {
  FI_TABLEPROPS* table = CurrentTable();
  if (table == nullptr || table->cells.empty()) return;
  const bool present = FindAttribute(attr_idx::val);
  table->cells.back().merge |= MergeBit(present, m_cursor.value, 0x1, 0x2);
}

void CFImport::ReadVerticalMerge() {
  FI_TABLEPROPS* table = CurrentTable();
  if (table == nullptr || table->cells.empty()) return;
  const bool present = FindAttribute(attr_idx::val);
  table->cells.back().merge |= MergeBit(present, m_cursor.value, 0x4, 0x8);
}

void CFImport::ReadCellVerticalAlignment() {
  FI_TABLEPROPS* table = CurrentTable();
  if (table == nullptr || table->cells.empty() || !FindAttribute(attr_idx::val)) return;
  table->cells.back().vAlign = props::IndexOf(props::kCellAlignment, m_cursor.value);
}
