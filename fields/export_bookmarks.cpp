// The bookmark boundary table of a story on export.
#include "fields/export_bookmarks.h"

#include <algorithm>

#include "fields/bookmark_names.h"
#include "hostdoc/host_block_reader.h"
#include "hostdoc/records.h"

namespace {

// The table while it is built: entries in writing order, kept in chunks so
// that inserting a pair anywhere costs the chunk and a walk over the chunk
// sizes, whatever the order the marks come in.  Every mark placed ends at
// or after its start and goes where the positions stay in order, so the
// entries are sorted by position and found by it with a search.
class CEntrySequence {
 public:
  std::size_t Size() const noexcept { return size_; }
  LONG PositionAt(std::size_t rank) const noexcept {
    const auto [c, i] = Locate(rank);
    return chunks_[c][i].position;
  }
  // First rank whose position is at least `p` (`strict`: above `p`).
  std::size_t Bound(LONG p, bool strict) const noexcept {
    std::size_t rank = 0;
    for (const std::vector<FE_BOOKMARK_ENTRY>& chunk : chunks_) {
      const LONG last = chunk.back().position;
      if (strict ? last <= p : last < p) {
        rank += chunk.size();
        continue;
      }
      const auto it = std::partition_point(chunk.begin(), chunk.end(), [&](const FE_BOOKMARK_ENTRY& e) {
        return strict ? e.position <= p : e.position < p;
      });
      return rank + static_cast<std::size_t>(it - chunk.begin());
    }
    return rank;
  }
  // Inserts the pair so that `start` takes rank `rank`.
  void Insert(std::size_t rank, const FE_BOOKMARK_ENTRY& start, const FE_BOOKMARK_ENTRY& end) {
    if (chunks_.empty()) chunks_.emplace_back();
    std::size_t c = 0;
    std::size_t i = rank;
    while (c + 1 < chunks_.size() && i > chunks_[c].size()) {
      i -= chunks_[c].size();
      ++c;
    }
    std::vector<FE_BOOKMARK_ENTRY>& chunk = chunks_[c];
    chunk.insert(chunk.begin() + static_cast<std::ptrdiff_t>(i), {start, end});
    size_ += 2;
    if (chunk.size() >= 2 * kChunk) {
      std::vector<FE_BOOKMARK_ENTRY> back(chunk.begin() + kChunk, chunk.end());
      chunk.resize(kChunk);
      chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(c + 1), std::move(back));
    }
  }
  void MoveTo(std::vector<FE_BOOKMARK_ENTRY>& out) {
    out.clear();
    out.reserve(size_);
    for (const std::vector<FE_BOOKMARK_ENTRY>& chunk : chunks_) out.insert(out.end(), chunk.begin(), chunk.end());
    chunks_.clear();
    size_ = 0;
  }

 private:
  static constexpr std::size_t kChunk = 256;
  std::pair<std::size_t, std::size_t> Locate(std::size_t rank) const noexcept {
    std::size_t c = 0;
    while (rank >= chunks_[c].size()) {
      rank -= chunks_[c].size();
      ++c;
    }
    return {c, rank};
  }
  std::vector<std::vector<FE_BOOKMARK_ENTRY>> chunks_;
  std::size_t size_ = 0;
};

}  // namespace

void CBookmarkBoundaryTable::Clear() noexcept {
  entries_.clear();
  ends_.clear();
  cursor_ = 0;
}

void CBookmarkBoundaryTable::LoadFromDocData(const CDocDataView& record, const CStringList& storyNames,
                                             const FE_BOOKMARK_NAMING& naming, FE_BOOKMARK_ENTRY& out) {
  Clear();
  out = FE_BOOKMARK_ENTRY{};
  if (!record.valid || record.marks == nullptr || record.markCount == 0) return;
  Build(record.marks, record.markCount, storyNames, naming, out);
}

void CBookmarkBoundaryTable::Build(const BYTE* marks, std::size_t count, const CStringList& storyNames,
                                   const FE_BOOKMARK_NAMING& naming, FE_BOOKMARK_ENTRY& out) {
  Clear();
  out = FE_BOOKMARK_ENTRY{};
  if (marks == nullptr || count == 0) return;
  CEntrySequence table;
  // The mark placed last (its start, end and the rank of its start entry)
  // and the end of the last mark appended at the back.
  bool placed = false;
  LONG placedStart = 0, placedEnd = 0;
  std::size_t placedRank = 0;
  LONG backEnd = 0;
  for (std::size_t m = 0; m < count; ++m) {
    const HB_MARK mark = hb::LoadRecord<HB_MARK>(marks + m * sizeof(HB_MARK));
    const LONG s = mark.lStart;
    const LONG e = mark.lEnd;
    FE_BOOKMARK_ENTRY start;
    start.position = s;
    start.nameId = fld::MakeExportBookmarkName(storyNames.Get(mark.wNameId), *naming.names,
                                               *naming.generated, true);
    start.bookmarkId = (*naming.ids)++;
    FE_BOOKMARK_ENTRY end = start;
    end.position = e;
    end.flags = FE_BOOKMARK_ENTRY::kEnd;
    if (e < s) continue;
    std::size_t rank = 0;
    if (table.Size() == 0 || s >= backEnd) {
      rank = table.Size();
      backEnd = e;
    } else if (placed && placedStart <= s && e <= placedEnd) {
      // Inside the mark placed last: right after its start.
      rank = placedRank + 1;
    } else if (table.PositionAt(0) >= e) {
      rank = 0;
    } else {
      // Between neighbours P and Q with P at or before s and Q at or after
      // e, the first such pair from the entry after the last placed start
      // when the mark begins at or after its end, else from the front.
      const std::size_t from = s >= placedEnd ? placedRank + 1 : 0;
      const std::size_t afterStart = table.Bound(s, true);  // first above s
      const std::size_t atEnd = table.Bound(e, false);      // first at or after e
      const std::size_t p = std::max(atEnd == 0 ? std::size_t{0} : atEnd - 1, from);
      if (afterStart == 0 || p > afterStart - 1 || p + 1 >= table.Size()) continue;
      rank = p + 1;
    }
    table.Insert(rank, start, end);
    placed = true;
    placedStart = s;
    placedEnd = e;
    placedRank = rank;
  }
  table.MoveTo(entries_);
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].IsEnd()) ends_.emplace(entries_[i].nameId, i);
  Next(out);
}

bool CBookmarkBoundaryTable::Next(FE_BOOKMARK_ENTRY& out) {
  if (cursor_ >= entries_.size()) {
    out = FE_BOOKMARK_ENTRY{};
    return false;
  }
  out = entries_[cursor_++];
  return true;
}

bool CBookmarkBoundaryTable::SetValue(const FE_BOOKMARK_ENTRY& entry, LONG value) {
  const auto it = ends_.find(entry.nameId);
  if (it == ends_.end()) return false;
  entries_[it->second].value = value;
  return true;
}
