// Content controls on export.  A control is a kind-7 host field whose data
// holds the properties of its w:sdt; its runs are the control's content.
// At each text block the field list is searched for the next control, its
// properties are loaded, and its extent in the block's runs, paragraphs and
// tables says where it opens, where it closes and at which level (run,
// block, row or cell) it is written.  The body and table writers compare
// their position with that at every boundary; when the control closes the
// search goes on after its field.
#include <algorithm>

#include "export/cfexport.h"
#include "export/writer_nodes.h"
#include "runtime/error.h"
#include "fields/content_control_data.h"
#include "hostdoc/records.h"
#include "tables/export_tables.h"

using flt::Export::FE_CELL;
using flt::Export::FE_TABLE;
using flt::Export::WUri;

namespace {

constexpr std::int32_t kTypeCell = fld::kTypeSdtCell;
constexpr std::int32_t kTypeRun = fld::kTypeSdtRun;
constexpr std::int32_t kTypeBlock = fld::kTypeSdtBlock;
constexpr std::int32_t kTypeRow = fld::kTypeSdtRow;

}  // namespace

void CFExport::ResetSdtState() {
  sdt_.stream.Clear();
  sdt_.controlKind = -1;
  sdt_.sdt = sdt_.content = sdt_.paragraph = nullptr;
  sdt_.type = 0;
  sdt_.openField = 0;
  sdt_.nextField = 0;
  sdt_.nextRun = 0;
  sdt_.tableLevel = 0;
  sdt_.start = sdt_.end = 0;
  flags_ &= ~(kSdtOpen | kSdtAtBlockEnd | kSdtContinues);
}

CDomNode* CFExport::WriteSdtStart(CDomNode* parent) {
  sdt_.start = 0;  // never opened twice
  flags_ |= kSdtOpen;
  if (parent == nullptr) ThrowFilterError(flt::error::kGeneralFailure);
  CDomNode* sdt = nullptr;
  sdt_.stream.ReplaySdtTokens(parent, &sdt);
  if (sdt == nullptr) sdt = parent->AddChild(elem_idx::sdt, u"w", WUri());
  sdt_.sdt = sdt;
  sdt_.content = sdt->AddChild(elem_idx::sdtContent, u"w", WUri());
  return sdt_.content;
}

bool CFExport::BeginSdtScan() {
  flags_ &= ~kSdtOpen;
  sdt_.sdt = sdt_.content = sdt_.paragraph = nullptr;
  sdt_.tableLevel = 0;
  sdt_.end = 0;
  return FindNextSdtField(false);
}

bool CFExport::FindNextSdtField(bool restart) {
  sdt_.tableLevel = 0;
  sdt_.start = sdt_.end = 0;
  bool result = true;
  bool atEnd = false;
  const std::vector<FE_FIELD_RECORD>& fields = fields_.records;
  std::size_t from = 0;
  bool search = true;
  if (restart) {
    if (sdt_.openField != 0 && !(flags_ & kSdtContinues)) ResetSdtState();
    sdt_.nextField = 0;
    sdt_.nextRun = 0;
    flags_ &= ~kSdtAtBlockEnd;
    if (fields.empty()) search = false;
  } else {
    sdt_.stream.Clear();
    sdt_.type = 0;
    sdt_.controlKind = -1;
    sdt_.openField = 0;
    if (flags_ & kSdtAtBlockEnd) {
      sdt_.nextField = 0;
      search = false;
    } else if (sdt_.nextField == 0) {
      search = false;
    }
    from = sdt_.nextField;
  }

  const std::size_t runCount = reader_.RunCount();
  const std::size_t paragraphCount = reader_.ParagraphCount();
  std::size_t firstRun = runCount;
  if (search && (flags_ & kSdtContinues)) {
    // The block control of the block before goes on: it is still open and
    // its field is the first of this block's runs.
    sdt_.nextField = 1;
    firstRun = 0;
  } else if (search) {
    // The next control that loads and that some run carries; one that does
    // not is passed over and its runs are plain content.
    for (std::size_t k = from; k < fields.size(); ++k) {
      const FE_FIELD_RECORD& f = fields[k];
      if (f.kind != hb::kFieldCode) continue;
      FL_SDT_FIELD_DATA found;
      if (!FindSdtFieldData(f.data, f.dataSize, found)) continue;
      sdt_.nextField = k + 1;
      if (!fld::LoadSdtFieldData(f.data, f.dataSize, sdt_.stream, sdt_.controlKind)) continue;
      // Its runs, searched from where the last control's ended (and from
      // the block's start when the list is out of order).
      std::size_t r = std::min(sdt_.nextRun, runCount);
      while (r < runCount && reader_.Run(r).wFieldId != f.id) ++r;
      if (r == runCount) {
        r = 0;
        while (r < sdt_.nextRun && r < runCount && reader_.Run(r).wFieldId != f.id) ++r;
        if (r >= sdt_.nextRun) r = runCount;
      }
      if (r == runCount) {
        sdt_.stream.Clear();
        continue;
      }
      sdt_.type = found.type;
      sdt_.openField = f.id;
      firstRun = r;
      break;
    }
    if (sdt_.openField == 0) sdt_.stream.Clear();
  }

  auto locate = [&]() {
    if (sdt_.openField == 0 || firstRun >= runCount) return;
    // 1-2: the runs that carry the id.
    const HB_CHAR_RUN first = reader_.Run(firstRun);
    if (first.wFieldId != sdt_.openField) return;
    DWORD start = first.wStart;
    std::size_t last = firstRun;
    while (last + 1 < runCount && reader_.Run(last + 1).wFieldId == sdt_.openField) ++last;
    sdt_.nextRun = last + 1;
    atEnd = last + 1 == runCount;
    const HB_CHAR_RUN lastRun = reader_.Run(last);
    DWORD end = lastRun.wLength == 0 ? DWORD{lastRun.wStart}
                                     : DWORD{lastRun.wStart} + lastRun.wLength - 1;
    // 3: the paragraph it begins in.
    auto firstEndingAtOrAfter = [&](std::size_t lo, DWORD position) {
      std::size_t hi = paragraphCount;
      while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (reader_.Paragraph(mid).wEnd < position) lo = mid + 1; else hi = mid;
      }
      return lo;
    };
    std::size_t pi = firstEndingAtOrAfter(0, start);
    if (pi >= paragraphCount) return;
    HB_PARAGRAPH P = reader_.Paragraph(pi);
    sdt_.start = start;
    sdt_.end = end;
    auto done = [&](DWORD s, DWORD e) {
      sdt_.start = s;
      sdt_.end = e;
    };
    // 4: a run control stays inside its paragraph.
    if (sdt_.type == kTypeRun) {
      done(start, std::min<DWORD>(end, P.wEnd));
      return;
    }
    FE_TABLE* none = nullptr;
    const bool tables = tableRoot_ != nullptr && tableRoot_->FindChildAt(start, &none) != 0;
    // 5: cell and row controls of a story without tables are block controls.
    if (!tables) sdt_.type = kTypeBlock;
    // 6: a control that begins inside a paragraph.
    if (start != P.wStart) {
      if (end <= P.wEnd) {
        sdt_.type = kTypeRun;
        done(start, end);
        return;
      }
      if (pi + 1 >= paragraphCount) {
        sdt_.type = kTypeRun;
        done(start, P.wEnd);
        return;
      }
      const HB_PARAGRAPH next = reader_.Paragraph(pi + 1);
      if (end >= next.wEnd) {
        start = next.wStart;
        P = next;
        ++pi;
      }
    }
    // 7: it ends with a whole paragraph.
    const std::size_t qi = firstEndingAtOrAfter(pi, end);
    if (qi >= paragraphCount) {
      done(start, end);
      return;
    }
    const HB_PARAGRAPH Q = reader_.Paragraph(qi);
    if (Q.wEnd != end) {
      if (atEnd && DWORD{Q.wEnd} == end + 1) {
        end = Q.wEnd;
      } else if (qi == pi) {
        sdt_.type = kTypeRun;
        done(start, end);
        return;
      } else {
        end = reader_.Paragraph(qi - 1).wEnd;
      }
    }
    done(start, end);
    if (!tables) return;
    // The table walk: how deep the control lies and what it may cover.
    const FE_TABLE* node = tableRoot_;
    for (int guard = 0; guard < 4096; ++guard) {
      FE_TABLE* t = nullptr;
      const int where = node->FindChildAt(sdt_.start, &t);
      if (where == 1 && t != nullptr) {
        ++sdt_.tableLevel;
        DWORD row = 0, column = 0;
        const FE_CELL* rowFirst = nullptr;
        const FE_CELL* cell = nullptr;
        if (!t->FindCellAt(sdt_.start, row, column, &rowFirst, &cell) || cell == nullptr) return;
        node = t;
        if (sdt_.type == kTypeCell) {
          sdt_.end = std::min<DWORD>(sdt_.end, cell->end);
          if (sdt_.start == cell->start && sdt_.end == cell->end) return;
        } else if (sdt_.type == kTypeBlock) {
          if (sdt_.start <= t->start && sdt_.end >= t->end) {
            --sdt_.tableLevel;  // the whole table lies inside the control
            return;
          }
          if (cell->start < sdt_.start && sdt_.start < cell->end && sdt_.end > cell->end) {
            sdt_.end = cell->end;
          }
        } else if (sdt_.type == kTypeRow) {
          const DWORD rowEnd = t->Cell(row, t->columns - 1).end;
          sdt_.end = std::min(sdt_.end, rowEnd);
          if (sdt_.start == rowFirst->start && sdt_.end == rowEnd) return;
          sdt_.end = std::min<DWORD>(sdt_.end, cell->end);
        }
        continue;
      }
      // Not exactly one cell or one row: a block control inside the cell.
      sdt_.type = kTypeBlock;
      if (where == 0) return;
      if (where == 3) {
        if (sdt_.tableLevel == 0) return;
        sdt_.end = std::min(sdt_.end, node->end);
        if (sdt_.start > sdt_.end) sdt_.start = sdt_.end = 0;
        return;
      }
      FE_TABLE* t2 = nullptr;
      if (node->FindChildAt(sdt_.end, &t2) == 1 && t2 != nullptr && t2->end != sdt_.end) {
        // It stops before the table it would end inside.
        if (t2->start == 0 || t2->start - 1 < sdt_.start) {
          sdt_.start = sdt_.end = 0;
        } else {
          sdt_.end = t2->start - 1;
        }
      }
      return;
    }
  };
  if (sdt_.openField != 0) locate();

  // A control continued from the block before stays open only as a
  // top-level block control.
  if (flags_ & kSdtContinues) {
    sdt_.start = 0;
    if (sdt_.type != kTypeBlock || sdt_.tableLevel != 0) {
      sdt_.type = kTypeBlock;
      sdt_.tableLevel = 0;
      sdt_.end = 0;
      atEnd = false;
      result = false;
    }
  }
  flags_ &= ~(kSdtAtBlockEnd | kSdtContinues);
  if (atEnd && sdt_.type == kTypeBlock && sdt_.tableLevel == 0 && sdt_.openField != 0) {
    flags_ |= kSdtAtBlockEnd;
    if (ContinuesInNextBlock(sdt_.openField)) {
      flags_ |= kSdtContinues;
      sdt_.end = FE_SDT_STATE::kContinues;
    }
  }
  return result;
}

namespace {

// Whether the control is open at the level of the current table depth.
bool LevelMatches(const FE_SDT_STATE& s, DWORD depth) { return s.tableLevel == depth; }

}  // namespace

// Closing a control: the writer goes on in the w:sdt's parent.  A w:sdt
// among the story's paragraphs is written out with the tables closed so far
// (CommitClosedTables, after them: they may lie inside it); one inside a
// table goes out with its table.
CDomNode* CFExport::CloseSdt() {
  CDomNode* sdt = sdt_.sdt;
  if (sdt == nullptr) return bodyParent_;
  CDomNode* parent = sdt->parent;
  if (parent == storyParent_) sdt_.closed.push_back(sdt);
  sdt_.sdt = sdt_.content = nullptr;
  return parent;
}

void CFExport::StartBlockSdt() {
  const bool wasOpen = (flags_ & kSdtOpen) && sdt_.sdt != nullptr;
  const bool continues = (flags_ & kSdtContinues) != 0;
  if (wasOpen && !continues) {
    // A control the block before left open closes where that block ended.
    bodyParent_ = CloseSdt();
    CommitClosedTables();
    ResetSdtState();
  }
  const bool open = (flags_ & kSdtOpen) && sdt_.sdt != nullptr;
  if (!FindNextSdtField(true) && open) {
    bodyParent_ = CloseSdt();
    CommitClosedTables();
    BeginSdtScan();
  }
}

void CFExport::EndStorySdt() {
  if ((flags_ & kSdtOpen) && sdt_.sdt != nullptr && sdt_.type == kTypeBlock) {
    bodyParent_ = CloseSdt();
    CommitClosedTables();
  }
  ResetSdtState();
}

void CFExport::OpenParagraphsSdt() {
  if (sdt_.start == 0 || position_ != sdt_.start || sdt_.type != kTypeBlock ||
      !LevelMatches(sdt_, tableDepth_) || bodyParent_ == nullptr) {
    return;
  }
  bodyParent_ = WriteSdtStart(bodyParent_);
}

void CFExport::CloseParagraphsSdt() {
  if (!(flags_ & kSdtOpen) || sdt_.type != kTypeBlock || sdt_.end > paragraph_.wEnd ||
      !LevelMatches(sdt_, tableDepth_) || sdt_.sdt == nullptr) {
    return;
  }
  bodyParent_ = CloseSdt();
  BeginSdtScan();
}

void CFExport::OpenParagraphSdt(CDomNode* paragraph) {
  if (sdt_.start == 0 || position_ != sdt_.start || sdt_.type != kTypeRun) return;
  sdt_.paragraph = paragraph;
  runParent_ = WriteSdtStart(paragraph);
}

void CFExport::CloseParagraphSdt() {
  if (!(flags_ & kSdtOpen) || sdt_.type != kTypeRun || position_ < sdt_.end) return;
  // What is pending belongs to the control's last run.
  WriteTextRun(runParent_, pendingText_, &lastRun_);
  runParent_ = sdt_.paragraph != nullptr ? sdt_.paragraph : runParent_;
  BeginSdtScan();
}

void CFExport::FieldEndSdt() {
  if (!(flags_ & kSdtOpen) || sdt_.type != kTypeRun || position_ < sdt_.end) return;
  if (sdt_.paragraph != nullptr) runParent_ = sdt_.paragraph;
  BeginSdtScan();
}

void CFExport::RunBoundarySdt(bool boundary) {
  if (sdt_.start == 0 || position_ != sdt_.start || sdt_.type != kTypeRun) return;
  CDomNode* paragraph = sdt_.paragraph != nullptr ? sdt_.paragraph : runParent_;
  WriteTextRun(runParent_, pendingText_, &lastRun_);
  if (boundary && (flags_ & kSdtOpen) == 0) {
    sdt_.paragraph = paragraph;
    runParent_ = WriteSdtStart(paragraph);
    return;
  }
  // Due inside a run: the control is given up.
  runParent_ = paragraph;
  BeginSdtScan();
}

CDomNode* CFExport::OpenTableSdt(CDomNode* parent, UINT type, DWORD position) {
  const DWORD depth = type == static_cast<UINT>(kTypeBlock) ? tableDepth_ - 1 : tableDepth_;
  if (sdt_.start == 0 || position != sdt_.start || sdt_.type != static_cast<std::int32_t>(type) ||
      !LevelMatches(sdt_, depth) || parent == nullptr) {
    return parent;
  }
  return WriteSdtStart(parent);
}

CDomNode* CFExport::CloseTableSdt(CDomNode* parent, UINT type, DWORD level) {
  if (!(flags_ & kSdtOpen) || sdt_.type != static_cast<std::int32_t>(type) ||
      sdt_.sdt == nullptr || parent != sdt_.content || !LevelMatches(sdt_, level)) {
    return parent;
  }
  if (type == static_cast<UINT>(kTypeBlock) && sdt_.end > paragraph_.wEnd) return parent;
  CDomNode* up = CloseSdt();
  BeginSdtScan();
  return up;
}
