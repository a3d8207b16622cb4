// Removals and compaction of a story buffer: every edit keeps runs and
// paragraphs contiguous and the format indexes dense (a removed paragraph
// range leaves its unused formats until the story is written).
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "hostdoc/subdoc.h"
#include "runtime/error.h"

std::vector<std::int32_t>& CSubDoc::GetUsageMap(std::size_t n) {
  if (usageGeneration_ >= 0x7FFFFFFF)
    usageGeneration_ = 1;
  else
    ++usageGeneration_;
  std::fill(usageMap_.begin(), usageMap_.end(), 0);
  if (usageMap_.size() < n + 1) usageMap_.resize(n + 1, 0);
  return usageMap_;
}

void CSubDoc::RemoveUnusedCharFormat(DWORD index) {
  if (index == 0 || index > charFormats_.size()) return;
  for (const SD_RUN& r : runs_)
    if (r.Format() == index) return;
  charFormats_.erase(charFormats_.begin() + (index - 1));
  charIndex_.Forget();
  for (SD_RUN& r : runs_)
    if (r.Format() > index) r.SetFormat(r.Format() - 1);
}

void CSubDoc::RemoveUnusedParaFormat(DWORD index) {
  if (index == 0 || index > paraFormats_.size()) return;
  for (const SD_PARAGRAPH& p : paragraphs_)
    if (p.format == index) return;
  paraFormats_.erase(paraFormats_.begin() + (index - 1));
  paraIndex_.Forget();
  for (SD_PARAGRAPH& p : paragraphs_)
    if (p.format > index) --p.format;
}

namespace {

// Drops the unused entries of `formats` given the usage marks in `map`
// (1-based); map[i] becomes the new index of a kept entry.  Returns whether
// anything was dropped.
template <class Format>
bool CompactByMap(std::vector<Format>& formats, std::vector<std::int32_t>& map) {
  const std::size_t n = formats.size();
  std::vector<Format> kept;
  kept.reserve(n);
  bool dropped = false;
  for (std::size_t i = 1; i <= n; ++i) {
    if (map[i]) {
      kept.push_back(formats[i - 1]);
      map[i] = static_cast<std::int32_t>(kept.size());
    } else {
      dropped = true;
    }
  }
  formats.swap(kept);
  return dropped;
}

}  // namespace

void CSubDoc::CompactCharFormats(bool rewrite) {
  const std::size_t n = charFormats_.size();
  if (n == 0) return;
  std::vector<std::int32_t>& map = GetUsageMap(n);
  for (const SD_RUN& r : runs_)
    if (r.Format() >= 1 && r.Format() <= n) map[r.Format()] = 1;
  if (CompactByMap(charFormats_, map)) rewrite = true;
  charIndex_.Forget();
  if (rewrite)
    for (SD_RUN& r : runs_)
      r.SetFormat(r.Format() >= 1 && r.Format() <= n ? static_cast<DWORD>(map[r.Format()]) : 0);
  --usageGeneration_;
}

void CSubDoc::CompactParaFormats(bool rewrite) {
  const std::size_t n = paraFormats_.size();
  if (n == 0) return;
  std::vector<std::int32_t>& map = GetUsageMap(n);
  for (const SD_PARAGRAPH& p : paragraphs_)
    if (p.format >= 1 && p.format <= n) map[p.format] = 1;
  if (CompactByMap(paraFormats_, map)) rewrite = true;
  paraIndex_.Forget();
  if (rewrite)
    for (SD_PARAGRAPH& p : paragraphs_)
      p.format = p.format >= 1 && p.format <= n ? static_cast<DWORD>(map[p.format]) : 0;
  --usageGeneration_;
}

void CSubDoc::CutTextTo(DWORD length) {
  length = std::max(length, lastParagraphEnd_);
  if (text_.size() <= length) return;
  text_.resize(length);
  // Formats the dropped runs leave unused go when the story is compacted.
  while (runs_.size() > 1 && runs_.back().start > length) runs_.pop_back();
  if (!runs_.empty()) {
    SD_RUN& last = runs_.back();
    if (last.start + last.length > length + 1) {
      last.length = length >= last.start ? length - last.start + 1 : 0;
    }
  }
  runEnd_ = std::min(runEnd_, length);
}

void CSubDoc::TrimTrailingEmptyRuns() {
  while (!runs_.empty() && runs_.back().length == 0 && runs_.back().FieldId() == 0) {
    const DWORD format = runs_.back().Format();
    runs_.pop_back();
    RemoveUnusedCharFormat(format);
  }
}

void CSubDoc::RemoveRunAt(std::size_t index) {
  const SD_RUN r = runs_[index];
  const WORD id = r.FieldId();
  if (id != 0) {
    const bool prevCarries = index > 0 && runs_[index - 1].FieldId() == id;
    const bool nextCarries = index + 1 < runs_.size() && runs_[index + 1].FieldId() == id;
    if (!prevCarries && !nextCarries) RemoveField(id);
  }
  runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(index));
  RemoveUnusedCharFormat(r.Format());
}

void CSubDoc::RemoveEmptyRuns() {
  std::size_t i = 0;
  while (i < runs_.size()) {
    const SD_RUN& e = runs_[i];
    if (e.length != 0) {
      ++i;
      continue;
    }
    if (i + 1 == runs_.size()) {
      if (i == 0 || e.FieldId() != 0)
        ++i;
      else
        RemoveRunAt(i);
      continue;
    }
    if (e.FieldId() == 0) {
      RemoveRunAt(i);
      continue;
    }
    if (runs_[i + 1].length != 0) {
      i += 2;
      continue;
    }
    RemoveRunAt(i + 1);
  }
}

void CSubDoc::MergeLastRun() {
  const std::size_t n = runs_.size();
  if (n < 2) return;
  SD_RUN& lastRun = runs_[n - 1];
  const SD_RUN prev = runs_[n - 2];
  if (lastRun.FieldId() == 0 || lastRun.FieldId() != prev.FieldId()) return;
  lastRun.start = prev.start;
  lastRun.length += prev.length;
  const DWORD lastFormat = lastRun.Format();
  runs_.erase(runs_.end() - 2);
  if (prev.Format() != lastFormat) RemoveUnusedCharFormat(prev.Format());
}

bool CSubDoc::MergeRunWithPrevious(std::size_t index) {
  if (index == 0 || index >= runs_.size()) return false;
  if (!runs_[index - 1].SameAttributes(runs_[index])) return false;
  runs_[index - 1].length += runs_[index].length;
  runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

void CSubDoc::ClearFieldId(WORD id, bool removeEmpty) {
  if (id == 0) return;
  bool first = true;
  std::size_t i = 0;
  while (i < runs_.size()) {
    if (runs_[i].FieldId() != id) {
      ++i;
      continue;
    }
    const BYTE kindWas = runs_[i].FieldKind();
    runs_[i].ClearField();
    if (first) {
      first = false;
      RemoveField(id);
      const bool isLast = i + 1 == runs_.size();
      if (isLast && runs_[i].length == 0 && kindWas == hb::kFieldBookmark) removeEmpty = true;
      if (removeEmpty && runs_[i].length == 0) {
        // The story's only run stays, without its field: the story's end
        // mark lies in it.
        if (isLast && i == 0) return;
        if (isLast) {
          const DWORD format = runs_[i].Format();
          runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(i));
          RemoveUnusedCharFormat(format);
          return;
        }
        if (runs_[i + 1].FieldId() != id) {
          const DWORD format = runs_[i].Format();
          runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(i));
          RemoveUnusedCharFormat(format);
          if (MergeRunWithPrevious(i)) --i;
          MergeRunWithPrevious(i + 1);
          return;
        }
      }
    }
    if (MergeRunWithPrevious(i)) --i;
    MergeRunWithPrevious(i + 1);
    ++i;
  }
}

void CSubDoc::ClearFieldIds(const std::vector<SD_FIELD_CLEAR>& clears) {
  // ClearFieldId, field after field, over a linked list of the runs: each
  // field visits only the runs that carry its id and their neighbours, the
  // field records go in one pass over each list and the character formats
  // of removed runs that no run uses any more go in one renumbering.  That
  // is what the calls one by one do: a format unused when its run goes
  // stays unused, and removing formats one at a time keeps their order.
  const std::size_t n = runs_.size();
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // Each id's bucket: 1-based, in the order of first use.
  std::unordered_map<WORD, std::size_t> bucketOf;
  for (const SD_FIELD_CLEAR& c : clears)
    if (c.id != 0) bucketOf.emplace(c.id, bucketOf.size() + 1);
  if (bucketOf.empty() || n == 0) return;
  const std::size_t buckets = bucketOf.size();
  // The runs of each id, in text order (a counting sort by bucket).
  std::vector<std::size_t> place(n, 0);
  std::vector<std::size_t> first(buckets + 2, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (runs_[i].FieldId() == 0) continue;
    const auto it = bucketOf.find(runs_[i].FieldId());
    if (it == bucketOf.end()) continue;
    place[i] = it->second;
    ++first[place[i] + 1];
  }
  for (std::size_t k = 1; k < first.size(); ++k) first[k] += first[k - 1];
  std::vector<std::size_t> bucket(first.back());
  // Where each id's next call begins: its earlier calls cleared the runs
  // before.
  std::vector<std::size_t> cursor(first.begin(), first.end() - 1);
  {
    std::vector<std::size_t> fill = cursor;
    for (std::size_t i = 0; i < n; ++i)
      if (place[i] != 0) bucket[fill[place[i]]++] = i;
  }
  std::vector<std::size_t> prev(n), next(n);
  for (std::size_t i = 0; i < n; ++i) {
    prev[i] = i == 0 ? kNone : i - 1;
    next[i] = i + 1 == n ? kNone : i + 1;
  }
  std::vector<bool> alive(n, true);
  std::vector<bool> noted(charFormats_.size() + 1, false);
  std::unordered_set<WORD> removedIds;
  const auto unlink = [&](std::size_t i) {
    alive[i] = false;
    if (prev[i] != kNone) next[prev[i]] = next[i];
    if (next[i] != kNone) prev[next[i]] = prev[i];
  };
  const auto erase = [&](std::size_t i) {
    const DWORD format = runs_[i].Format();
    if (format >= 1 && format < noted.size()) noted[format] = true;
    unlink(i);
  };
  // MergeRunWithPrevious: the survivor, or kNone when they stay apart.
  const auto mergePrevious = [&](std::size_t i) -> std::size_t {
    if (i == kNone || prev[i] == kNone) return kNone;
    const std::size_t p = prev[i];
    if (!runs_[p].SameAttributes(runs_[i])) return kNone;
    runs_[p].length += runs_[i].length;
    unlink(i);
    return p;
  };
  const auto mergeAround = [&](std::size_t i) {
    const std::size_t merged = mergePrevious(i);
    if (merged != kNone) i = merged;
    mergePrevious(next[i]);
  };
  for (const SD_FIELD_CLEAR& c : clears) {
    const WORD id = c.id;
    if (id == 0) continue;
    const std::size_t k = bucketOf[id];
    bool removeEmpty = c.removeEmpty;
    bool firstRun = true;
    std::size_t& b = cursor[k];
    for (; b < first[k + 1]; ++b) {
      const std::size_t i = bucket[b];
      if (!alive[i] || runs_[i].FieldId() != id) continue;
      const BYTE kindWas = runs_[i].FieldKind();
      runs_[i].ClearField();
      if (firstRun) {
        firstRun = false;
        removedIds.insert(id);
        const bool isLast = next[i] == kNone;
        if (isLast && runs_[i].length == 0 && kindWas == hb::kFieldBookmark) removeEmpty = true;
        if (removeEmpty && runs_[i].length == 0) {
          if (isLast && prev[i] == kNone) {
            // The story's only run stays, without its field.
            ++b;
            break;
          }
          if (isLast) {
            erase(i);
            ++b;
            break;
          }
          const std::size_t after = next[i];
          if (runs_[after].FieldId() != id) {
            // The call ends here; later runs of the field keep its id.
            erase(i);
            mergeAround(after);
            ++b;
            break;
          }
        }
      }
      mergeAround(i);
    }
  }
  // The runs that stay, in order.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (alive[i]) runs_[kept++] = runs_[i];
  runs_.resize(kept);
  // Their records.
  if (removedIds.empty()) return;
  for (SD_FIELD_LIST* list : {&fields0_, &fields_}) {
    const bool indexed = list->Indexed();
    std::size_t keptBytes = 0;
    DWORD gone = 0;
    for (const SD_FIELD_RECORD& r : CFieldRecords(*list)) {
      if (removedIds.count(r.id) != 0) {
        ++gone;
        continue;
      }
      if (keptBytes != r.offset) std::memmove(list->bytes.data() + keptBytes, r.In(*list), r.size);
      keptBytes += r.size;
    }
    if (gone == 0) continue;
    list->bytes.resize(keptBytes);
    list->count = list->count > gone ? list->count - gone : 0;
    if (indexed) {
      for (const WORD id : removedIds) list->index.records[id] = 0;
      list->index.bytes = list->bytes.size();
      list->index.count = list->count;
      list->index.last = SD_FIELD_ID_INDEX::kNone;
    } else {
      list->index.Forget();
    }
  }
  // The formats of removed runs that no run uses.
  std::vector<bool> used(charFormats_.size() + 1, false);
  for (const SD_RUN& r : runs_)
    if (r.Format() < used.size()) used[r.Format()] = true;
  std::vector<DWORD> renumber(charFormats_.size() + 1, 0);
  std::size_t keptFormats = 0;
  bool dropped = false;
  for (std::size_t f = 1; f <= charFormats_.size(); ++f) {
    if (noted[f] && !used[f]) {
      dropped = true;
      continue;
    }
    renumber[f] = static_cast<DWORD>(++keptFormats);
    if (keptFormats != f) charFormats_[keptFormats - 1] = charFormats_[f - 1];
  }
  if (!dropped) return;
  charFormats_.resize(keptFormats);
  charIndex_.Forget();
  for (SD_RUN& r : runs_)
    if (r.Format() >= 1 && r.Format() < renumber.size()) r.SetFormat(renumber[r.Format()]);
}

WORD CSubDoc::RemoveNamedField(std::u16string_view name) {
  if (name.empty() || !fields_.bookmarks) return 0;
  auto fold = [](char16_t ch) -> char16_t {
    return (ch >= u'A' && ch <= u'Z') ? static_cast<char16_t>(ch - u'A' + u'a') : ch;
  };
  for (const SD_FIELD_RECORD& r : CFieldRecords(fields_)) {
    if (r.kind != hb::kFieldBookmark) continue;
    const std::size_t units = r.DataSize() / 2;
    const BYTE* data = r.Data(fields_);
    auto unit = [&](std::size_t k) -> char16_t {
      return k < units ? static_cast<char16_t>(GetLE16(data + 2 * k)) : u'\0';
    };
    if (unit(0) == 0) continue;
    bool match = true;
    for (std::size_t k = 0; k < name.size() && match; ++k) match = fold(unit(k)) == fold(name[k]);
    if (!match || unit(name.size()) != 0) continue;
    // Clearing the field changes the list: the walk ends here.
    const WORD id = r.id;
    ClearFieldId(id, false);
    return id;
  }
  return 0;
}

void CSubDoc::ClearFieldLists() {
  fields0_ = SD_FIELD_LIST{};
  fields_ = SD_FIELD_LIST{};
}

void CSubDoc::SplitRunsAtRange(DWORD a, DWORD b) {
  std::size_t i = 0;
  while (i < runs_.size() && runs_[i].start <= b) {
    SD_RUN& r = runs_[i];
    if (r.End() < a || r.Color() != hb::kColorAuto || r.Shading() != hb::kColorNoBack) {
      ++i;
      continue;
    }
    if (r.start < a) {
      SD_RUN copy = r;
      copy.start = a;
      copy.length = r.length - (a - r.start);
      r.length = a - r.start;
      runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(i + 1), copy);
      ++i;
      continue;
    }
    if (r.End() > b) {
      SD_RUN copy = r;
      copy.start = b + 1;
      copy.length = r.End() - b;
      r.length = b - r.start + 1;
      runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(i + 1), copy);
    }
    runs_[i].SetColor(0xFFFFFF);
    if (MergeRunWithPrevious(i)) --i;
    MergeRunWithPrevious(i + 1);
    ++i;
  }
}

bool CSubDoc::IsParagraphRange(DWORD a, DWORD b) const {
  if (b < a || a == 0 || b > text_.size()) return false;
  const auto first = std::partition_point(
      paragraphs_.begin(), paragraphs_.end(), [a](const SD_PARAGRAPH& p) { return p.end < a; });
  if (first == paragraphs_.end() || first->start != a) return false;
  const auto last = std::partition_point(
      first, paragraphs_.end(), [b](const SD_PARAGRAPH& p) { return p.end < b; });
  return last != paragraphs_.end() && last->end == b;
}

void CSubDoc::RemoveParagraphRange(DWORD a, DWORD b) {
  if (b < a) ThrowFilterError(flt::error::kGeneralFailure);
  const DWORD c = b - a + 1;
  // Removals come near the end of the story (the paragraph after a nested
  // table, the text of a merged cell), so what they remove is found by
  // search, and the formats they leave unused are dropped once, when the
  // story is written, rather than each time by a walk over the whole story.
  // Paragraphs: the range must start at a paragraph start and not end inside
  // the paragraph that begins it.
  const auto firstParagraph = std::partition_point(
      paragraphs_.begin(), paragraphs_.end(), [a](const SD_PARAGRAPH& p) { return p.end < a; });
  if (firstParagraph == paragraphs_.end() || firstParagraph->start != a || firstParagraph->end > b)
    ThrowFilterError(flt::error::kGeneralFailure);
  if (b > text_.size()) ThrowFilterError(flt::error::kGeneralFailure);
  auto lastParagraph = firstParagraph;
  while (lastParagraph != paragraphs_.end() && lastParagraph->start <= b) ++lastParagraph;
  const std::size_t p = static_cast<std::size_t>(
      paragraphs_.erase(firstParagraph, lastParagraph) - paragraphs_.begin());
  formatsDue_ = true;
  for (std::size_t k = p; k < paragraphs_.size(); ++k) {
    paragraphs_[k].start -= c;
    paragraphs_[k].end -= c;
  }
  lastParagraphEnd_ = lastParagraphEnd_ >= c ? lastParagraphEnd_ - c : 0;

  // Runs: the one across the range's start is cut there, those inside go,
  // the one across its end keeps what lies after it.
  auto shiftFrom = [&](std::size_t from) {
    for (std::size_t k = from; k < runs_.size(); ++k) runs_[k].start -= c;
  };
  std::size_t i = static_cast<std::size_t>(
      std::partition_point(runs_.begin(), runs_.end(), [a](const SD_RUN& r) { return r.End() < a; }) -
      runs_.begin());
  bool cutDone = false;
  if (i < runs_.size() && runs_[i].start < a) {
    SD_RUN& r = runs_[i];
    if (r.End() >= b) {
      r.length -= c;
      shiftFrom(i + 1);
      cutDone = true;
    } else {
      r.length = a - r.start;
      ++i;
    }
  }
  if (!cutDone) {
    std::size_t j = i;
    while (j < runs_.size() && runs_[j].start <= b && runs_[j].End() <= b) ++j;
    // A field whose last run inside the range has no neighbour carrying it
    // goes with it.
    for (std::size_t k = i; k < j; ++k) {
      const WORD id = runs_[k].FieldId();
      if (id == 0) continue;
      const bool prevCarries = i > 0 && runs_[i - 1].FieldId() == id;
      const bool nextCarries = k + 1 < runs_.size() && runs_[k + 1].FieldId() == id;
      if (!prevCarries && !nextCarries) RemoveField(id);
    }
    const bool removedAny = j > i;
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(i),
                runs_.begin() + static_cast<std::ptrdiff_t>(j));
    if (i < runs_.size()) {
      SD_RUN& r = runs_[i];
      if (r.start > b) {
        shiftFrom(i);
      } else {
        const DWORD rest = r.End() - b;
        r.start = a;
        r.length = rest;
        shiftFrom(i + 1);
      }
      if (removedAny) MergeRunWithPrevious(i);
    }
  }
  runEnd_ = runEnd_ >= c ? runEnd_ - c : 0;

  // Objects.
  for (std::size_t k = 0; k < inlineObjects_.size();) {
    CFObj* o = inlineObjects_[k].get();
    if (o && o->position >= static_cast<LONG>(a) && o->position <= static_cast<LONG>(b)) {
      inlineObjects_.erase(inlineObjects_.begin() + static_cast<std::ptrdiff_t>(k));
      continue;
    }
    if (o && o->position > static_cast<LONG>(b)) o->position -= static_cast<LONG>(c);
    ++k;
  }
  for (std::size_t k = 0; k < floatingObjects_.size();) {
    CFIShape* s = floatingObjects_[k].get();
    if (s && s->anchor >= static_cast<LONG>(a) && s->anchor <= static_cast<LONG>(b)) {
      floatingObjects_.erase(floatingObjects_.begin() + static_cast<std::ptrdiff_t>(k));
      continue;
    }
    if (s && s->anchor > static_cast<LONG>(b)) {
      s->anchor -= static_cast<LONG>(c);
      s->SetChildrenAnchorParagraph();
    }
    ++k;
  }

  // The importer's bookmark ranges: those after the range move down, those
  // within it or reaching into it go.
  if (owner_ && !owner_->bookmarks.Empty()) {
    CBookmarkRanges& ranges = owner_->bookmarks;
    const LONG la = static_cast<LONG>(a);
    const LONG lb = static_cast<LONG>(b);
    const LONG lc = static_cast<LONG>(c);
    const auto open = [](const CBookmarkRange& r) { return (r.flags & CBookmarkRange::kOpen) != 0; };
    const auto moveDown = [&](CBookmarkRange& r) {
      r.start -= lc;
      if (!open(r)) r.end -= lc;
    };
    const CBookmarkRange& last = ranges[ranges.Size() - 1];
    if (open(last) || last.end >= la) {
      if (ranges[0].start >= lb) {
        for (CBookmarkRange& r : ranges) moveDown(r);
      } else {
        for (std::size_t k = ranges.Size(); k-- > 0;) {
          CBookmarkRange& r = ranges[k];
          if (r.flags & CBookmarkRange::kRemoved) continue;
          if ((!open(r) && r.end < la) || (open(r) && r.start < la)) break;
          if (r.start >= lb)
            moveDown(r);
          else
            ranges.Remove(k);
        }
      }
    }
  }

  text_.erase(a - 1, c);
  tables_.FlushRange(a, b);
}
