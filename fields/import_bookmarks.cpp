// Bookmarks on import.  A w:bookmarkStart records a range and, when the host
// asks for bookmark fields, makes a bookmark field (kind 4) at its start: an
// empty run that carries the field's id.  At the end of the story the
// ranges are settled: those that never ended, and every field beyond the
// first at one position, lose their field; ended ranges with text become
// range marks (HB_MARK) when the host keeps ranges, and then lose their
// field too; the others keep their field.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fields/bookmark_names.h"
#include "import/cfimport.h"
#include "tables/import_tables.h"
#include "xml/attr_values.h"
#include "xml/name_tables.h"

namespace {

// Marks a story can hold: their count is 16-bit in the host records.
constexpr std::size_t kMaxMarks = 0xFFFF;

}  // namespace

void CFImport::StartBookmarkStart() {
  CBookmarkRange range;
  bool haveId = false;
  while (NextAttribute()) {
    std::int32_t value = 0;
    if (IsWordAttribute(attr_idx::colFirst) || IsWordAttribute(attr_idx::colLast)) {
      if (!ParseInt32(m_cursor.value, value) || value < 0) continue;
      range.flags |= IsWordAttribute(attr_idx::colFirst) ? CBookmarkRange::kColFirst
                                                         : CBookmarkRange::kColLast;
      if (m_hostFlags & hb::kFsBookmarkRanges) range.flags |= CBookmarkRange::kColumn;
    } else if (IsWordAttribute(attr_idx::id)) {
      haveId = ParseInt32(m_cursor.value, value);
      range.id = value;
    } else if (IsWordAttribute(attr_idx::name)) {
      range.name = m_cursor.value;
    }
  }
  if (!haveId || range.name.empty()) return;
  if (bookmarks.Find(range.id) != nullptr || (range.flags & CBookmarkRange::kUnsettled)) return;
  CSubDoc& story = *m_story;
  if (const CTbl* table = CurrentTable()) table->DescribePosition(m_bookmarkTablePosition, story.CharCount());
  range.start = static_cast<LONG>(story.CharCount());
  range.flags |= CBookmarkRange::kOpen;
  // Hidden names (table-of-contents targets and the like) are not kept.
  if (fld::IsHiddenBookmarkName(range.name)) return;
  std::u16string name = range.name;
  if (fld::StripExportBookmarkPrefix(name)) range.flags |= CBookmarkRange::kExportPrefix;
  // After the story's end mark no run can follow: no field is made there.
  if (!name.empty() && !HostFieldOpen() && !(m_flags & kFlagStoryClosed) &&
      (m_hostFlags & hb::kFsBookmarkFields)) {
    ApplyRunFormat(false);
    story.TrimTrailingEmptyRuns();
    // A field without text ends the story already: a bookmark field follows
    // it only when it is one too and the host keeps ranges.
    BYTE kind = 0;
    const bool fieldBefore = story.GetTrailingEmptyRunKind(kind);
    const bool allowed = !fieldBefore || (kind == hb::kFieldBookmark &&
                                          (m_hostFlags & hb::kFsBookmarkRanges));
    if (allowed && OpenHostField(hb::kFieldBookmark, 0)) {
      ApplyRunFormat(true);
      range.fieldId = m_fields.open.id;
      // Outside a run the field's run takes the format of the text that
      // follows, when the paragraph mark has run properties of its own.
      if (m_flags & kFlagInRun)
        m_flags &= ~kFlagCarryBookmark;
      else if (m_flags & kFlagMarkProperties)
        m_flags |= kFlagCarryBookmark;
      // The record's data is the name and a NUL.
      HB_FIELD_INFO& info = m_fields.info;
      info = HB_FIELD_INFO{};
      info.id = m_fields.open.id;
      info.kind = hb::kFieldBookmark;
      info.dataSize = static_cast<DWORD>(name.size() * 2 + 2);
      info.copySize = static_cast<DWORD>(name.size() * 2);
      info.data = reinterpret_cast<const BYTE*>(name.data());
      story.FindOrAddField(info);
      ClearOpenHostField();
    }
  }
  bookmarks.Add(std::move(range));
}

void CFImport::StartBookmarkEnd() {
  std::int32_t id = 0;
  bool haveId = false;
  while (NextAttribute()) {
    if (IsWordAttribute(attr_idx::id)) haveId = ParseInt32(m_cursor.value, id);
  }
  if (!haveId) return;
  CBookmarkRange* range = bookmarks.Find(id);
  if (range == nullptr) return;
  range->end = static_cast<LONG>(m_story->CharCount());
  if (range->end == range->start) range->flags |= CBookmarkRange::kEmpty;
  range->flags &= ~CBookmarkRange::kOpen;
}

void CFImport::CarryRunBookmarkField() {
  if (m_fields.depth > 0) return;
  CSubDoc& story = *m_story;
  std::vector<SD_RUN>& runs = story.Runs();
  if (runs.empty()) return;
  const SD_RUN last = runs.back();
  if (last.start != story.CharCount() + 1 || last.length != 0 || last.FieldId() == 0 ||
      last.FieldKind() != hb::kFieldBookmark) {
    return;
  }
  // The field's run is made again in the current format.
  runs.pop_back();
  m_fields.open.id = last.FieldId();
  m_fields.open.lock = last.FieldFlags();
  m_fields.open.kind = last.FieldKind();
  ApplyRunFormat(true);
  ClearOpenHostField();
  story.RemoveUnusedCharFormat(last.Format());
}

void CFImport::FlushBookmarks() {
  if (bookmarks.Empty()) return;
  CSubDoc& story = *m_story;
  const bool ranges = (m_hostFlags & hb::kFsBookmarkRanges) != 0;
  // A range's field is its own while the story holds a bookmark record of
  // its id and no later range was given the same id (an id handed back by a
  // removed field is given out again).
  std::unordered_map<DWORD, std::size_t> owner;  // field id -> range
  for (std::size_t i = 0; i < bookmarks.Size(); ++i)
    if (bookmarks[i].fieldId != 0) owner[bookmarks[i].fieldId] = i;
  std::unordered_set<WORD> recorded;
  if (!owner.empty()) {
    for (const SD_FIELD_RECORD& rec : CFieldRecords(story.OtherFields()))
      if (rec.kind == hb::kFieldBookmark) recorded.insert(rec.id);
  }
  std::vector<SD_FIELD_CLEAR> discards;
  const auto discard = [&](std::size_t i) {
    const DWORD id = bookmarks[i].fieldId;
    bookmarks[i].fieldId = 0;
    if (id == 0 || id > 0xFFFF || owner[id] != i || recorded.count(static_cast<WORD>(id)) == 0) return;
    discards.push_back({static_cast<WORD>(id), true});
  };
  // The ranges that become marks.  The host's records hold at most 65535
  // marks a story; a range beyond them stays a field where it has one.
  struct Candidate {
    std::size_t range;
    LONG start;
    LONG end;
  };
  std::vector<Candidate> toMark;
  const std::size_t room = story.Marks().size() < kMaxMarks ? kMaxMarks - story.Marks().size() : 0;
  LONG p = -1;  // start of the last range that keeps its field
  for (std::size_t i = 0; i < bookmarks.Size(); ++i) {
    CBookmarkRange& r = bookmarks[i];
    if (r.flags & CBookmarkRange::kRemoved) continue;
    if (r.flags & CBookmarkRange::kUnsettled) {
      discard(i);
      continue;
    }
    // One bookmark field per position.
    if (r.start == p) discard(i);
    if ((r.flags & CBookmarkRange::kEmpty) || !ranges || toMark.size() >= room) {
      p = r.start;
      continue;
    }
    discard(i);
    toMark.push_back({i, r.start, r.end});
  }
  // In the order of their starts, those of one start longest first, each
  // mark goes at the end of the story's marks; AddMark takes the same marks
  // in any order within one start, the first of equal ones.
  std::stable_sort(toMark.begin(), toMark.end(), [](const Candidate& x, const Candidate& y) {
    return x.start < y.start || (x.start == y.start && x.end > y.end);
  });
  for (const Candidate& c : toMark) {
    CBookmarkRange& r = bookmarks[c.range];
    if (r.flags & CBookmarkRange::kExportPrefix) fld::StripExportBookmarkPrefix(r.name);
    story.AddBookmarkMark(c.start, c.end, r.name);
  }
  DiscardHostFields(discards);
  bookmarks.Clear();
}

void CFImport::DiscardHostFields(const std::vector<SD_FIELD_CLEAR>& fields) {
  for (const SD_FIELD_CLEAR& f : fields) {
    if (f.id == 0) continue;
    if (f.id == m_fields.open.id) ClearOpenHostField();
    if (f.id == m_fields.counter) --m_fields.counter;
  }
  m_story->ClearFieldIds(fields);
}
