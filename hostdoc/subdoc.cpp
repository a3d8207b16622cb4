#include "hostdoc/subdoc.h"

#include <algorithm>
#include <cstring>

#include "hostdoc/docdata.h"
#include "hostdoc/ftxtb.h"
#include "runtime/error.h"

namespace {

constexpr std::size_t kMarkStart = 0;
constexpr std::size_t kMarkEnd = 4;

LONG MarkStart(const SD_MARK& m) { return static_cast<LONG>(GetLE32(m.data() + kMarkStart)); }
LONG MarkEnd(const SD_MARK& m) { return static_cast<LONG>(GetLE32(m.data() + kMarkEnd)); }

}  // namespace

SD_RUN MakeDefaultRun(DWORD charFormat) {
  SD_RUN r;
  r.SetFormat(charFormat);
  r.SetColor(hb::kColorAuto);
  r.SetShading(hb::kColorNoBack);
  return r;
}

std::uint64_t CSubDocOwner::MeasureObjectRecords(const ObjectList& objects, bool& hasLink, bool) {
  hasLink = false;
  for (const std::shared_ptr<CFObj>& o : objects)
    if (o && o->nameId != 0) hasLink = true;
  return std::uint64_t{sizeof(HB_OBJECT)} * objects.size();
}

void CSubDocOwner::ReadDeferredBytes(BYTE*, BYTE*, CFObj&) { ThrowFilterError(flt::error::kGeneralFailure); }

BYTE* CSubDocOwner::WriteObjectRecords(BYTE* destination, const ObjectList& objects, bool,
                                       DeferredByteList*) {
  const std::size_t bytes = sizeof(HB_OBJECT) * objects.size();
  std::memset(destination, 0, bytes);
  return destination + bytes;
}

std::uint64_t CSubDocOwner::EmitFloatingObjects(BlockList& blocks) {
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (!blocks[i]) ThrowFilterError(flt::error::kGeneralFailure);
    if (i > 0 && blocks[i - 1]) blocks[i]->firstChar = blocks[i - 1]->lastChar;
    total += blocks[i]->Size();
  }
  return total;
}

CSubDoc::CSubDoc(CSubDocOwner* owner) : owner_(owner), tables_(owner, this) {
  tables_.Reserve();
  Reserve();
}

CSubDoc::~CSubDoc() = default;

void CSubDoc::Reserve() {
  paragraphs_.reserve(1000);
  paraFormats_.reserve(20);
  runs_.reserve(500);
  charFormats_.reserve(20);
  inlineObjects_.reserve(10);
  floatingObjects_.reserve(10);
}

void CSubDoc::Clear() {
  formatsDue_ = false;
  text_.clear();
  paragraphs_.clear();
  paraFormats_.clear();
  runs_.clear();
  charFormats_.clear();
  paraIndex_.Forget();
  charIndex_.Forget();
  fields0_ = SD_FIELD_LIST{};
  fields_ = SD_FIELD_LIST{};
  inlineObjects_.clear();
  floatingObjects_.clear();
  marks_.clear();
  names_.Clear();
  usageMap_.clear();
  markPairs_.clear();
  tables_.Reset(true);
  lastParagraphEnd_ = 0;
  runEnd_ = 0;
  highestMarkEnd_ = 0;
  tablePosition_ = 0;
  usageGeneration_ = 0;
}

bool CSubDoc::AddRun(const SD_RUN& run) {
  const DWORD n = CharCount();
  if (runs_.empty()) {
    SD_RUN r = run;
    r.start = 1;
    r.length = n;
    runs_.push_back(r);
    return true;
  }
  SD_RUN& lastRun = runs_.back();
  if (lastRun.SameAttributes(run)) {
    lastRun.length = n >= lastRun.start ? n - lastRun.start + 1 : 0;
    return false;
  }
  SD_RUN r = run;
  r.start = lastRun.start + lastRun.length;
  r.length = n >= r.start ? n - r.start + 1 : 0;
  runs_.push_back(r);
  return true;
}

void CSubDoc::AddParagraph(SD_PARAGRAPH paragraph, const SD_PARA_FORMAT& format) {
  const DWORD n = CharCount();
  paragraph.start = lastParagraphEnd_ + 1;
  lastParagraphEnd_ = n;
  paragraph.end = n;
  paragraph.format = FindOrAddParaFormat(format, false);
  paragraphs_.push_back(paragraph);
}

bool CSubDoc::CloseStory() {
  text_.push_back(hb::kChStoryEnd);
  if (paragraphs_.empty()) return false;
  const SD_PARAGRAPH lastPara = paragraphs_.back();
  if (lastPara.format == 0 || lastPara.format > paraFormats_.size())
    ThrowFilterError(flt::error::kGeneralFailure);
  SD_PARA_FORMAT format = paraFormats_[lastPara.format - 1];
  PutLE16(format.data() + 14, 544);
  PutLE16(format.data() + 16, 0);
  PutLE16(format.data() + 18, 0);
  BYTE* ext = format.data() + kParaFormatHeadBytes;
  std::memset(ext, 0, kParaFormatExtBytes);
  PutLE16(ext, 1);
  PutLE32(ext + 24, hb::kColorAuto);
  PutLE32(ext + 28, hb::kColorNoBack);
  SD_PARAGRAPH closing;
  closing.start = lastParagraphEnd_ + 1;
  closing.end = CharCount();
  closing.format = FindOrAddParaFormat(format, false);
  closing.ext = lastPara.ext;
  lastParagraphEnd_ = closing.end;
  paragraphs_.push_back(closing);
  return true;
}

namespace {
template <class Format>
std::uint64_t FormatHash(const Format& format) noexcept {
  // Eight bytes a step, mixed by multiplication; the tail byte by byte.
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ format.size();
  std::size_t i = 0;
  for (; i + 8 <= format.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, format.data() + i, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  for (; i < format.size(); ++i) h = (h ^ format[i]) * 0x100000001B3ull;
  return h ^ (h >> 29);
}

template <class Format>
DWORD Intern(std::vector<Format>& formats, SD_FORMAT_INDEX& index, const Format& format,
             bool findOnly) {
  if (!index.valid || index.count > formats.size()) {
    index.slots.clear();
    index.count = 0;
    index.last = 0;
    index.valid = true;
  }
  // Consecutive runs and paragraphs mostly repeat the format before.  The
  // shortcut only answers when no earlier entry is equal, which holds while
  // the list only grows through this function (it never adds a duplicate).
  if (index.last != 0 && index.last <= formats.size() && formats[index.last - 1] == format &&
      index.count == formats.size())
    return static_cast<DWORD>(index.last);
  // Entries appended without a lookup (block splits copy formats across).
  for (; index.count < formats.size(); ++index.count)
    index.slots.emplace(FormatHash(formats[index.count]), static_cast<std::uint32_t>(index.count));
  const std::uint64_t hash = FormatHash(format);
  // The first (lowest) matching entry wins, as a front-to-back search would.
  std::uint32_t best = 0xFFFFFFFFu;
  const auto [first, last] = index.slots.equal_range(hash);
  for (auto it = first; it != last; ++it)
    if (it->second < best && formats[it->second] == format) best = it->second;
  if (best != 0xFFFFFFFFu) {
    index.last = best + 1;
    return best + 1;
  }
  if (findOnly) return 0;
  // The index list holds 32-bit positions; a block checks its own 16-bit
  // limit when it is written.
  if (formats.size() >= 0xFFFFFFFFu) ThrowFilterError(flt::error::kGeneralFailure);
  formats.push_back(format);
  index.slots.emplace(hash, static_cast<std::uint32_t>(formats.size() - 1));
  index.count = formats.size();
  index.last = formats.size();
  return static_cast<DWORD>(formats.size());
}
}  // namespace

DWORD CSubDoc::FindOrAddParaFormat(const SD_PARA_FORMAT& format, bool findOnly) {
  return Intern(paraFormats_, paraIndex_, format, findOnly);
}

DWORD CSubDoc::FindOrAddCharFormat(const SD_CHAR_FORMAT& format, bool findOnly) {
  return Intern(charFormats_, charIndex_, format, findOnly);
}

namespace {

// Counts the records of each id of the list.
void BuildFieldIndex(SD_FIELD_LIST& list) {
  SD_FIELD_ID_INDEX& index = list.index;
  index.records.assign(0x10000, 0);
  for (const SD_FIELD_RECORD& r : CFieldRecords(list)) ++index.records[r.id];
  index.bytes = list.bytes.size();
  index.count = list.count;
  index.last = SD_FIELD_ID_INDEX::kNone;
}

void Described(SD_FIELD_LIST& list, std::size_t last) {
  list.index.bytes = list.bytes.size();
  list.index.count = list.count;
  list.index.last = last;
}

}  // namespace

bool CSubDoc::FindField(SD_FIELD_LIST& list, const HB_FIELD_INFO& info) {
  if (!list.Indexed()) BuildFieldIndex(list);
  return list.index.records[static_cast<WORD>(info.id)] != 0;
}

void CSubDoc::FindOrAddField(const HB_FIELD_INFO& info) {
  SD_FIELD_LIST& list = info.kind != 0 ? fields_ : fields0_;
  if (FindField(list, info)) return;
  const std::size_t at = list.bytes.size();
  BYTE head[kFieldHeadBytes] = {};
  PutLE16(head, info.id);
  head[2] = static_cast<BYTE>(info.kind);
  PutLE32(head + 6, info.parameter);
  PutLE32(head + 10, info.dataSize);
  DWORD copy = info.copySize != 0 ? std::min(info.copySize, info.dataSize) : info.dataSize;
  if (info.data == nullptr) copy = 0;
  list.bytes.insert(list.bytes.end(), head, head + kFieldHeadBytes);
  if (copy != 0) list.bytes.insert(list.bytes.end(), info.data, info.data + copy);
  list.bytes.resize(at + kFieldHeadBytes + info.dataSize, 0);
  ++list.count;
  ++list.index.records[static_cast<WORD>(info.id)];
  if (info.kind == hb::kFieldBookmark) list.bookmarks = true;
  Described(list, at);
}

bool CSubDoc::RemoveFieldFromList(SD_FIELD_LIST& list, WORD id) {
  if (!list.Indexed()) BuildFieldIndex(list);
  std::uint32_t& held = list.index.records[id];
  if (held == 0) return false;
  const std::size_t last = list.index.last;
  if (held == 1 && last != SD_FIELD_ID_INDEX::kNone && GetLE16(list.bytes.data() + last) == id) {
    // The record added last, the only one of its id, goes at once.
    list.bytes.resize(last);
  } else {
    // The records kept move down over those removed, in one pass.
    std::size_t kept = 0;
    for (const SD_FIELD_RECORD& r : CFieldRecords(list)) {
      if (r.id == id) continue;
      if (kept != r.offset) std::memmove(list.bytes.data() + kept, r.In(list), r.size);
      kept += r.size;
    }
    list.bytes.resize(kept);
  }
  list.count = list.count > held ? list.count - held : 0;
  held = 0;
  Described(list, SD_FIELD_ID_INDEX::kNone);
  return true;
}

bool CSubDoc::RemoveField(WORD id) {
  const bool a = RemoveFieldFromList(fields0_, id);
  const bool b = RemoveFieldFromList(fields_, id);
  return a || b;
}

// The marks are kept ordered by start, marks of one start longest first, and
// no two cross (one starts inside the other and ends after it).  A mark is
// refused when a kept mark starts after it, equals it or crosses it, so
// every mark taken starts at or after the last one: it goes at the end, or
// among the marks of its own start by its end.  The marks that end after the
// last start are nested; kept outermost first they answer "does the mark
// cross one" with one search, and a mark leaves them for good once a later
// start passes its end, so adding marks in order costs a search each.
void CSubDoc::RebuildOpenMarks() {
  openMarks_.clear();
  if (!marks_.empty()) {
    const LONG last = MarkStart(marks_.back());
    for (const SD_MARK& m : marks_)
      if (MarkEnd(m) > last) openMarks_.push_back({MarkStart(m), MarkEnd(m)});
    std::stable_sort(openMarks_.begin(), openMarks_.end(),
                     [](const SD_OPEN_MARK& x, const SD_OPEN_MARK& y) {
                       return x.end > y.end || (x.end == y.end && x.start < y.start);
                     });
  }
  openMarksFor_ = marks_.size();
}

bool CSubDoc::AddMark(const SD_MARK& mark) {
  const LONG s = MarkStart(mark);
  const LONG e = MarkEnd(mark);
  if (openMarksFor_ != marks_.size()) RebuildOpenMarks();
  std::size_t at = marks_.size();
  if (!marks_.empty()) {
    const LONG last = MarkStart(marks_.back());
    if (s < last) return false;
    // A mark that starts before s and ends inside (s, e) crosses it; of the
    // open marks ending before e the outermost starts first.
    const auto inner = std::partition_point(openMarks_.begin(), openMarks_.end(),
                                            [&](const SD_OPEN_MARK& m) { return m.end >= e; });
    if (inner != openMarks_.end() && inner->end > s && inner->start < s) return false;
    if (s == last) {
      // The marks of start s: a suffix, longest first.  An equal one is a
      // duplicate; otherwise the mark goes before the first shorter one.
      const auto from = std::partition_point(marks_.begin(), marks_.end(),
                                             [&](const SD_MARK& m) { return MarkStart(m) < s; });
      const auto shorter = std::partition_point(from, marks_.end(),
                                                [&](const SD_MARK& m) { return MarkEnd(m) > e; });
      if (shorter != marks_.end() && MarkEnd(*shorter) == e) return false;
      at = static_cast<std::size_t>(shorter - marks_.begin());
    }
  }
  if (marks_.empty() || static_cast<LONG>(highestMarkEnd_) < e) highestMarkEnd_ = static_cast<DWORD>(e);
  marks_.insert(marks_.begin() + static_cast<std::ptrdiff_t>(at), mark);
  while (!openMarks_.empty() && openMarks_.back().end <= s) openMarks_.pop_back();
  if (e > s) {
    const auto place = std::partition_point(openMarks_.begin(), openMarks_.end(),
                                            [&](const SD_OPEN_MARK& m) { return m.end >= e; });
    openMarks_.insert(place, {s, e});
  }
  openMarksFor_ = marks_.size();
  return true;
}

bool CSubDoc::AddBookmarkMark(LONG start, LONG end, std::u16string_view name) {
  const UINT id = name.empty() ? 0 : names_.FindOrAdd(name);
  // A mark names its bookmark by a 16-bit id.
  if (id > 0xFFFF) return false;
  return AddNamedMark(start, end, static_cast<WORD>(id));
}

bool CSubDoc::AddNamedMark(LONG start, LONG end, WORD nameId) {
  HB_MARK m;
  m.lStart = start;
  m.lEnd = end;
  m.wKind = hb::kMarkBookmark;
  m.dwValue = 255;
  m.bValue = 60;
  m.wNameId = nameId;
  SD_MARK bytes;
  hb::StoreRecord(bytes.data(), m);
  return AddMark(bytes);
}

void CSubDoc::PairMarks() {
  for (const SD_MARK_PAIR& entry : markPairs_) {
    if (entry.kind != 1 || entry.partner == 0 || entry.partner > markPairs_.size()) continue;
    const DWORD q = markPairs_[entry.partner - 1].position;
    if (q == 0 || entry.position >= q) continue;
    AddNamedMark(static_cast<LONG>(entry.position), static_cast<LONG>(q), entry.nameId);
  }
}

void CSubDoc::ClearParagraphs() {
  marks_.clear();
  names_.Clear();
}

bool CSubDoc::GetTrailingEmptyRunKind(BYTE& kind) const {
  kind = 0;
  if (runs_.empty()) return false;
  const SD_RUN& r = runs_.back();
  if (r.length == 0 && r.FieldId() != 0) {
    kind = r.FieldKind();
    return true;
  }
  return false;
}
