// Removals and compaction of a story buffer: every edit keeps runs and
// paragraphs contiguous and the format indexes dense.
#include <algorithm>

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

WORD CSubDoc::RemoveNamedField(std::u16string_view name) {
  if (name.empty()) return 0;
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

void CSubDoc::RemoveParagraphRange(DWORD a, DWORD b) {
  if (b < a) ThrowFilterError(flt::error::kGeneralFailure);
  const DWORD c = b - a + 1;
  // Paragraphs: the range must start at a paragraph start and not end inside
  // the paragraph that begins it.
  std::size_t p = 0;
  while (p < paragraphs_.size() && paragraphs_[p].end < a) ++p;
  if (p == paragraphs_.size() || paragraphs_[p].start != a || paragraphs_[p].end > b)
    ThrowFilterError(flt::error::kGeneralFailure);
  if (b > text_.size()) ThrowFilterError(flt::error::kGeneralFailure);
  while (p < paragraphs_.size() && paragraphs_[p].start <= b) {
    const DWORD format = paragraphs_[p].format;
    paragraphs_.erase(paragraphs_.begin() + static_cast<std::ptrdiff_t>(p));
    RemoveUnusedParaFormat(format);
  }
  for (std::size_t k = p; k < paragraphs_.size(); ++k) {
    paragraphs_[k].start -= c;
    paragraphs_[k].end -= c;
  }
  lastParagraphEnd_ = lastParagraphEnd_ >= c ? lastParagraphEnd_ - c : 0;

  // Runs.
  auto shiftFrom = [&](std::size_t from) {
    for (std::size_t k = from; k < runs_.size(); ++k) runs_[k].start -= c;
  };
  std::size_t i = 0;
  while (i < runs_.size() && runs_[i].End() < a) ++i;
  bool removedAny = false;
  while (i < runs_.size()) {
    SD_RUN& r = runs_[i];
    if (r.start < a) {
      if (r.End() >= b) {
        r.length -= c;
        shiftFrom(i + 1);
        break;
      }
      r.length = a - r.start;
      ++i;
      continue;
    }
    if (r.start > b) {
      shiftFrom(i);
      if (removedAny) MergeRunWithPrevious(i);
      break;
    }
    if (r.End() > b) {
      const DWORD rest = r.End() - b;
      r.start = a;
      r.length = rest;
      shiftFrom(i + 1);
      if (removedAny) MergeRunWithPrevious(i);
      break;
    }
    RemoveRunAt(i);
    removedAny = true;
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

  // The importer's bookmark ranges.
  if (owner_ && !owner_->bookmarks.empty()) {
    std::vector<CBookmarkRange>& ranges = owner_->bookmarks;
    const LONG la = static_cast<LONG>(a);
    const LONG lb = static_cast<LONG>(b);
    const LONG lc = static_cast<LONG>(c);
    if (ranges.back().end == 0 || ranges.back().end >= la) {
      if (ranges.front().start >= lb) {
        for (CBookmarkRange& r : ranges) {
          r.start -= lc;
          if (r.end) r.end -= lc;
        }
      } else {
        for (std::size_t k = ranges.size(); k-- > 0;) {
          CBookmarkRange& r = ranges[k];
          if ((r.end != 0 && r.end < la) || (r.end == 0 && r.start < la)) break;
          if (r.start >= lb) {
            r.start -= lc;
            if (r.end) r.end -= lc;
          } else {
            ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(k));
          }
        }
      }
    }
  }

  text_.erase(a - 1, c);
  tables_.FlushRange(a, b);
}
