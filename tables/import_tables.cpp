// Tables of the import, in their least form: a table's cells are read as
// the paragraphs they hold, one after the other, and the properties of the
// table, its rows and cells are read into the table record for the table
// model; no host table is built yet.
#include <algorithm>
#include <string_view>

#include "import/cfimport.h"
#include "xml/attr_values.h"
#include "xml/name_tables.h"
#include "xml/tokens.h"

namespace {

constexpr std::u16string_view kWidthKinds[4] = {u"auto", u"dxa", u"nil", u"pct"};
constexpr std::u16string_view kJustifications[5] = {u"center", u"end", u"left", u"right",
                                                     u"start"};
constexpr std::u16string_view kVerticalAlignments[4] = {u"both", u"bottom", u"center", u"top"};

template <std::size_t N>
std::int32_t IndexOf(const std::u16string_view (&names)[N], std::u16string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) return static_cast<std::int32_t>(i);
  }
  return -1;
}


}  // namespace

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
  m_openTables.push_back(std::move(table));
  PushHandlerPair(&CFImport::StartTableChild, &CFImport::EndTable);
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
      const std::int32_t kind = IndexOf(kWidthKinds, m_cursor.value);
      kindOk = kind >= 0;
      width.kind = kind >= 0 ? kind : 1;
    } else if (m_cursor.attributeIndex == attr_idx::w) {
      std::int32_t value = 0;
      std::int32_t kind = 0;
      if (ParseMeasurementOrPercent(m_cursor.value, value, kind)) {
        parsed = value;
        form = kind;
      }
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
  return IndexOf(kJustifications, m_cursor.value);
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
    case elem_idx::jc: {
      const std::int32_t jc = ReadJustification();
      if (jc >= 0) table->jc = jc;
      break;
    }
    case elem_idx::tblLayout:
      table->fixedLayout = FindAttribute(attr_idx::type) && m_cursor.value == u"fixed";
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
      table->exceptionWidth.SetValidated(width);
      break;
    }
    case elem_idx::jc: {
      const std::int32_t jc = ReadJustification();
      if (jc >= 0) table->exceptionJc = jc;
      break;
    }
    case elem_idx::tblLayout:
      table->exceptionFixedLayout = FindAttribute(attr_idx::type) && m_cursor.value == u"fixed";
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
  FI_TABLEPROPS* table = CurrentTable();
  if (table == nullptr || !IsWordElement(elem_idx::jc)) return;
  const std::int32_t jc = ReadJustification();
  if (jc >= 0) table->rowJc = jc;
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
  }
}

void CFImport::EndCellMargins() {
  FI_TABLEPROPS* table = CurrentTable();
  if (table == nullptr || table->cells.empty()) return;
  std::copy(std::begin(m_marginScratch), std::end(m_marginScratch), table->cells.back().margins);
}

void CFImport::StartTableRow() { PushHandler(&CFImport::StartTableRowChild); }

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
    std::copy(std::begin(table->cellMargins), std::end(table->cellMargins), cell.margins);
    table->cells.push_back(cell);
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
    case elem_idx::vMerge: {
      const bool horizontal = ElementIndex() == elem_idx::hMerge;
      std::uint32_t bit = horizontal ? 0x2 : 0x8;  // continue without a value
      if (FindAttribute(attr_idx::val)) {
        if (m_cursor.value == u"restart") bit = horizontal ? 0x1 : 0x4;
        else if (m_cursor.value != u"continue") bit = 0;
      }
      cell.merge |= bit;
      break;
    }
    case elem_idx::vAlign:
      if (FindAttribute(attr_idx::val)) cell.vAlign = IndexOf(kVerticalAlignments, m_cursor.value);
      break;
    case elem_idx::shd:
      ReadShading(cell.shading);
      break;
    case elem_idx::tcBorders:
      m_borderScratch.Init(-2);
      PushHandlerPair(&CFImport::ReadBorderSide, &CFImport::EndCellBorders);
      break;
    case elem_idx::tcMar:
      std::copy(std::begin(table->cellMargins), std::end(table->cellMargins), m_marginScratch);
      PushHandlerPair(&CFImport::ReadCellMarginSide, &CFImport::EndCellMargins);
      break;
    case elem_idx::tcW: {
      FI_WIDTH width;
      ReadTableWidth(width);
      cell.width.SetValidated(width);
      break;
    }
    default:
      break;
  }
}
