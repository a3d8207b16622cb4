// An importer run over the styles and the main document only, so that tests
// can look at the table, section and pre-scan records it keeps, and at the
// table model: every row of every table as the model hands it to its
// resolution, with its cells, their properties and their text.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hostdoc/records.h"
#include "import/cfimport.h"
#include "runtime/frame.h"
#include "tables/import_tables.h"

namespace importcontent {

// One row of a table as it was resolved.
struct ProbeRow {
  FI_ROW row;
  FI_ROWPROPS props;
  // The working table properties as the row ends.
  FI_TBLPROPS table;
  // The properties of each cell, and its text (the story between its start
  // and end).
  std::vector<FI_CELLPROPS> cells;
  std::vector<std::u16string> texts;
};

// One table, as its rows were resolved.
struct ProbeTable {
  std::uint32_t element = 0;
  std::int32_t depth = 0;
  std::uint32_t parentElement = 0;
  std::uint32_t parentRow = 0;
  std::uint32_t parentCell = 0;
  DWORD start = 0;
  DWORD end = 0;
  std::uint32_t flags = 0;
  FI_TBLPROPS props;
  // The conditional border sets as the last row ended.
  FI_CONDITION_BORDERS tableSets;
  FI_CONDITION_BORDERS cellSets;
  std::vector<FI_GRIDCOL> grid;
  std::int64_t gridWidth = 0;
  std::int32_t available = 0;
  std::vector<ProbeRow> rows;
  // For a nested table, where the start of its enclosing cell stands in the
  // enclosing table, as its rows were resolved.
  FI_TABLE_POSITION parentPosition;
};

class TableProbe : public CFImport {
 public:
  explicit TableProbe(const std::vector<std::uint8_t>& package)
      : CFImport(nullptr, INVALID_HANDLE_VALUE, nullptr, &cell_, &settings_, nullptr),
        package_(package) {
    m_memory = package_.data();
    settings_.wVersion = 1800;
    settings_.dwInputSize = static_cast<DWORD>(package_.size());
  }
  std::int32_t Read() {
    try {
      Init();
      ReadContentTypes();
      ReadPackageRelationships();
      ResolveParts();
      ReadMainDocument(kStatePreScan);
      if (betweenPasses) betweenPasses(m_tableLevels);
      ReadStyles();
      ReadMainDocument(kStateContentPass);
      return 0;
    } catch (...) {
      return flt::CurrentExceptionCode();
    }
  }

  // The modelled tables in the order they began.
  const std::vector<ProbeTable>& Tables() const { return tables_; }
  // The table of a w:tbl element ordinal (null when none was modelled).
  const ProbeTable* TableAt(std::uint32_t element) const {
    const auto it = index_.find(element);
    return it == index_.end() ? nullptr : &tables_[it->second];
  }
  // The story's text as the last row was resolved.
  const std::u16string& TextSeen() const { return text_; }

  // Runs between the passes over the pre-scan's records.
  std::function<void(std::vector<FI_TABLELEVEL>&)> betweenPasses;

 protected:
  void InspectTableRow(const CTbl& table) override {
    auto [it, added] = index_.emplace(table.Level().tableElement, tables_.size());
    if (added) tables_.emplace_back();
    ProbeTable& t = tables_[it->second];
    t.element = table.Level().tableElement;
    t.depth = table.Level().depth;
    t.parentElement = table.Level().parentElement;
    t.parentRow = table.ParentRow();
    t.parentCell = table.ParentCell();
    t.start = table.Start();
    t.end = table.End();
    t.flags = table.Flags();
    t.props = table.TableProperties();
    t.tableSets = table.TableConditionBorders();
    t.cellSets = table.CellConditionBorders();
    t.grid = table.Grid();
    t.gridWidth = table.GridWidth();
    t.available = table.AvailableWidth();
    if (CTbl* parent = table.Parent()) {
      const FI_CELL* cell = parent->CurrentCell();
      if (cell != nullptr) parent->DescribePosition(t.parentPosition, cell->start - 1);
    }
    ProbeRow row;
    row.row = table.Rows().back();
    row.props = table.RowProperties();
    row.table = table.TableProperties();
    row.cells = table.CellPropertiesCopies();
    text_ = CurrentStory()->Text();
    for (const FI_CELL& c : row.row.cells) {
      row.texts.push_back(c.start >= 1 && c.end + 1 >= c.start && c.end <= text_.size()
                              ? text_.substr(c.start - 1, c.end + 1 - c.start)
                              : u"<out of range>");
    }
    t.rows.push_back(std::move(row));
  }

 private:
  std::uint64_t cell_ = 1800;
  HB_FILTER_SETTINGS settings_;
  std::vector<std::uint8_t> package_;
  std::vector<ProbeTable> tables_;
  std::map<std::uint32_t, std::size_t> index_;
  std::u16string text_;
};

}  // namespace importcontent
