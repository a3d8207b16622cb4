// Cutting a story back to a paragraph end, and keeping field ids dense and
// in text order.
#include <algorithm>
#include <cstring>

#include "hostdoc/subdoc.h"
#include "runtime/error.h"

namespace {

// The records of a list sorted by id (in list order within an id), made when
// a record is first looked up out of order, so that finding the records of
// an id costs a search instead of a walk over the list.
class CRecordsById {
 public:
  explicit CRecordsById(const std::vector<SD_FIELD_RECORD>& records) : records_(records) {}
  // The index of the first record of `id` for which `taken` is false, or the
  // list's size.
  std::size_t FirstUntaken(WORD id, const std::vector<bool>& taken) {
    Build();
    const auto range = std::equal_range(order_.begin(), order_.end(), id, ById{records_});
    if (range.first == range.second) return records_.size();
    const std::size_t start = static_cast<std::size_t>(range.first - order_.begin());
    const std::size_t end = static_cast<std::size_t>(range.second - order_.begin());
    // Records are taken in list order: the ones passed over stay taken.
    std::uint32_t& skip = skip_[start];
    while (start + skip < end && taken[order_[start + skip]]) ++skip;
    return start + skip < end ? order_[start + skip] : records_.size();
  }

 private:
  struct ById {
    const std::vector<SD_FIELD_RECORD>& records;
    bool operator()(std::uint32_t a, WORD id) const { return records[a].id < id; }
    bool operator()(WORD id, std::uint32_t a) const { return id < records[a].id; }
  };
  void Build() {
    if (built_) return;
    built_ = true;
    order_.resize(records_.size());
    for (std::size_t k = 0; k < records_.size(); ++k) order_[k] = static_cast<std::uint32_t>(k);
    std::stable_sort(order_.begin(), order_.end(), [this](std::uint32_t a, std::uint32_t b) {
      return records_[a].id < records_[b].id;
    });
    skip_.assign(records_.size(), 0);
  }
  const std::vector<SD_FIELD_RECORD>& records_;
  std::vector<std::uint32_t> order_;
  std::vector<std::uint32_t> skip_;  // by the position where an id's records begin
  bool built_ = false;
};

// Gives the records of id `from` at the list's cursor (or, failing that, the
// first not yet renumbered ones) the id `to`.
void RenumberInList(SD_FIELD_LIST& list, const std::vector<SD_FIELD_RECORD>& records,
                    CRecordsById& byId, std::vector<bool>& done, std::size_t& cursor,
                    bool& reorder, WORD from, WORD to) {
  std::size_t at = cursor;
  if (at >= records.size() || done[at] || records[at].id != from) {
    at = byId.FirstUntaken(from, done);
    if (at == records.size()) return;
    reorder = true;
  }
  while (at < records.size() && !done[at] && records[at].id == from) {
    PutLE16(records[at].In(list), to);
    done[at] = true;
    ++at;
  }
  cursor = at;
}

}  // namespace

std::size_t CSubDoc::FindRunByFieldId(WORD id) const {
  for (std::size_t i = 0; i < runs_.size(); ++i)
    if (runs_[i].FieldId() == id) return i + 1;
  return 0;
}

WORD CSubDoc::RenumberFieldIds(bool reorder) {
  fields0_.index.Forget();
  fields_.index.Forget();
  const std::vector<SD_FIELD_RECORD> rec0 = FieldRecordsOf(fields0_);
  const std::vector<SD_FIELD_RECORD> rec1 = FieldRecordsOf(fields_);
  CRecordsById byId0(rec0);
  CRecordsById byId1(rec1);
  std::vector<bool> done0(rec0.size(), false);
  std::vector<bool> done1(rec1.size(), false);
  std::size_t cursor0 = 0;
  std::size_t cursor1 = 0;
  bool reorder0 = reorder;
  bool reorder1 = reorder;
  DWORD next = 1;
  std::size_t i = 0;
  while (i < runs_.size()) {
    const WORD f = runs_[i].FieldId();
    if (f == 0) {
      ++i;
      continue;
    }
    if (next > 0xFFFF) ThrowFilterError(flt::error::kGeneralFailure);
    const WORD to = static_cast<WORD>(next);
    const BYTE flags = runs_[i].FieldFlags();
    const BYTE kind = runs_[i].FieldKind();
    std::size_t j = i;
    while (j < runs_.size() && runs_[j].FieldId() == f) runs_[j++].SetFieldId(to);
    if (flags & 0x80) RenumberInList(fields0_, rec0, byId0, done0, cursor0, reorder0, f, to);
    if (kind != 0) RenumberInList(fields_, rec1, byId1, done1, cursor1, reorder1, f, to);
    ++next;
    i = j;
  }
  if (reorder0) OrderFieldList(fields0_);
  if (reorder1) OrderFieldList(fields_);
  return static_cast<WORD>(std::min<DWORD>(next, 0xFFFF));
}

void CSubDoc::OrderFieldList(SD_FIELD_LIST& list) {
  list.index.Forget();
  const std::vector<SD_FIELD_RECORD> records = FieldRecordsOf(list);
  CRecordsById byId(records);
  std::vector<bool> placed(records.size(), false);
  CGrowingBytes out;
  out.reserve(list.bytes.size());
  DWORD count = 0;
  WORD prev = 0;
  for (const SD_RUN& r : runs_) {
    const WORD id = r.FieldId();
    if (id != 0 && id != prev) {
      // Every record of the id not placed yet, in list order.
      for (std::size_t k = byId.FirstUntaken(id, placed); k < records.size();
           k = byId.FirstUntaken(id, placed)) {
        placed[k] = true;
        const BYTE* p = records[k].In(list);
        out.insert(out.end(), p, p + records[k].size);
        ++count;
      }
    }
    prev = id;
  }
  list.bytes.swap(out);
  list.count = count;
}

void CSubDoc::MoveFieldsTo(CSubDoc& target, std::size_t firstRun, std::size_t (&front)[2]) {
  const WORD b = firstRun < runs_.size() ? runs_[firstRun].FieldId() : 0;
  // The field ids the part's runs carry.
  std::vector<bool> inTarget(0x10000, false);
  for (const SD_RUN& r : target.runs_) inTarget[r.FieldId()] = true;
  SD_FIELD_LIST* mine[2] = {&fields0_, &fields_};
  SD_FIELD_LIST* theirs[2] = {&target.fields0_, &target.fields_};
  for (int l = 0; l < 2; ++l) {
    SD_FIELD_LIST& list = *mine[l];
    list.index.Forget();
    // The leading records the part uses go to it; that of a field across
    // the cut also stays, moved up to end where the rest begins.
    SD_FIELD_LIST taken;
    std::vector<SD_FIELD_RECORD> stay;
    std::size_t end = front[l];
    for (const SD_FIELD_RECORD& r : CFieldRecords(list, front[l])) {
      if (!inTarget[r.id]) break;
      ++taken.count;
      if (r.id == b) stay.push_back(r);
      end = r.offset + r.size;
    }
    // The records taken lie back to back: one copy of their bytes.
    taken.bytes.insert(taken.bytes.end(), list.bytes.data() + front[l], list.bytes.data() + end);
    std::size_t to = end;
    for (std::size_t k = stay.size(); k-- > 0;) {
      to -= stay[k].size;
      if (to != stay[k].offset) std::memmove(list.bytes.data() + to, stay[k].In(list), stay[k].size);
    }
    front[l] = to;
    const DWORD left = taken.count - static_cast<DWORD>(stay.size());
    list.count = list.count > left ? list.count - left : 0;
    *theirs[l] = std::move(taken);
  }
}

void CSubDoc::MoveFieldsTo(CSubDoc& target) {
  std::size_t front[2] = {0, 0};
  MoveFieldsTo(target, 0, front);
  fields0_.bytes.erase(fields0_.bytes.begin(), fields0_.bytes.begin() + static_cast<std::ptrdiff_t>(front[0]));
  fields_.bytes.erase(fields_.bytes.begin(), fields_.bytes.begin() + static_cast<std::ptrdiff_t>(front[1]));
}

void CSubDoc::CountFieldRecords() {
  for (SD_FIELD_LIST* list : {&fields0_, &fields_}) {
    list->index.Forget();
    DWORD n = 0;
    for (const SD_FIELD_RECORD& r : CFieldRecords(*list)) {
      static_cast<void>(r);
      ++n;
    }
    list->count = n;
  }
}

void CSubDoc::CutToOneBlock() {
  if (CharCount() > kMaxBlockUnits)
    CutAt(kMaxBlockUnits - 1);
  else
    RenumberFieldIds(false);
}

void CSubDoc::CutAt(DWORD n) {
  if (n >= CharCount()) {
    RenumberFieldIds(false);
    return;
  }
  // Tables: a record reaching past n goes with every later one.
  std::vector<HT_TABLE_RECORD>& tables = tables_.tables;
  std::vector<HT_CELL>& cells = tables_.cells;
  for (std::size_t t = 0; t < tables.size(); ++t) {
    const HT_TABLE_RECORD& rec = tables[t];
    if (rec.cellRangeEnd == 0 || rec.cellRangeEnd > cells.size() || rec.firstCell >= cells.size())
      ThrowFilterError(flt::error::kGeneralFailure);
    if (cells[rec.cellRangeEnd - 1].end > n) {
      const DWORD firstStart = cells[rec.firstCell].start;
      cells.resize(rec.firstCell);
      tables.resize(t);
      n = std::min(n, firstStart > 0 ? firstStart - 1 : 0);
      if (cells.empty()) {
        tables_.cellFormats.clear();
        tables_.cellFormatIndex.Forget();
      } else {
        tables_.CompactCellFormats(false);
      }
      break;
    }
  }
  // Paragraphs.
  if (n != 0) {
    std::size_t p = 0;
    while (p < paragraphs_.size() && paragraphs_[p].end <= n) ++p;
    if (p < paragraphs_.size()) {
      if (paragraphs_[p].start <= 1) {
        n = 0;
      } else {
        n = paragraphs_[p].start - 1;
        paragraphs_.resize(p);
        CompactParaFormats(false);
      }
    }
  }
  if (n == 0 && !paragraphs_.empty()) {
    paragraphs_.resize(1);
    paragraphs_[0].start = 1;
    paragraphs_[0].end = 1;
    CompactParaFormats(false);
    if (!paraFormats_.empty()) {
      paraIndex_.Forget();
      BYTE* ext = paraFormats_[0].data() + kParaFormatHeadBytes;
      std::memset(ext, 0, kParaFormatExtBytes);
      PutLE16(ext, 1);
      PutLE32(ext + 24, hb::kColorAuto);
      PutLE32(ext + 28, hb::kColorNoBack);
    }
  }
  // Runs.
  bool reorder = false;
  if (n != 0) {
    for (std::size_t r = 0; r < runs_.size(); ++r) {
      if (runs_[r].End() <= n) continue;
      reorder = true;
      if (runs_[r].start > n) {
        runs_.resize(r);
      } else {
        runs_[r].length = n - runs_[r].start + 1;
        runs_.resize(r + 1);
      }
      break;
    }
  } else if (!runs_.empty()) {
    runs_.resize(1);
    runs_[0].start = 1;
    runs_[0].length = 0;
    runs_[0].ClearField();
    ClearFieldLists();
  }
  CompactCharFormats(false);
  // Text.
  text_.resize(n, hb::kChStoryEnd);
  lastParagraphEnd_ = n;
  runEnd_ = n;
  if (n != 0)
    CloseStory();
  else
    text_.assign(1, hb::kChStoryEnd);
  // Objects and marks.
  auto firstInline = std::find_if(inlineObjects_.begin(), inlineObjects_.end(), [&](auto& o) {
    return o && o->position > static_cast<LONG>(n);
  });
  inlineObjects_.erase(firstInline, inlineObjects_.end());
  auto firstFloat = std::find_if(floatingObjects_.begin(), floatingObjects_.end(), [&](auto& s) {
    return s && s->anchor > static_cast<LONG>(n);
  });
  floatingObjects_.erase(firstFloat, floatingObjects_.end());
  if (n == 0) {
    marks_.clear();
    names_.Clear();
  } else {
    std::erase_if(marks_, [&](const SD_MARK& m) {
      return static_cast<LONG>(GetLE32(m.data() + 4)) > static_cast<LONG>(n);
    });
  }
  RenumberFieldIds(reorder);
}
