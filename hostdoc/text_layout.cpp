/*
 * Lays out a text block by walking kTextParts in order. ReadTextLayout finds the table header
 * behind the text, then moves a bounds-checked cursor over each present part, passing
 * variable-length records to an optional sink. PlanTextLayout makes the same walk with counts and
 * byte totals instead of data, to fix the offsets of a block before it is written. Both ask
 * PartPresent and HeaderCount what a header implies, so a change there shifts reading and planning
 * together.
 */
#include "hostdoc/text_layout.h"

#include "runtime/error.h"

namespace hb {

// Gives 0 for a part that carries its own count, so callers test for PartCount::kOwn first and
// take the count from elsewhere.
WORD HeaderCount(TextPart part, const HB_TABLE_HEADER& head) noexcept {
  switch (kTextParts[part].count) {
    case PartCount::kOne: return 1;
    case PartCount::kRuns: return head.wRuns;
    case PartCount::kCharFormats: return head.wCharFormats;
    case PartCount::kParagraphs: return head.wParagraphs;
    case PartCount::kParaFormats: return head.wParaFormats;
    case PartCount::kObjects: return head.wObjects;
    case PartCount::kTables: return head.wTables;
    case PartCount::kCellFormats: return head.wCellFormats;
    case PartCount::kFields: return head.wFields;
    case PartCount::kOwn: break;
  }
  return 0;
}

bool PartPresent(TextPart part, const HB_TABLE_HEADER& head) noexcept {
  const TEXT_PART& d = kTextParts[part];
  // A fixed table with no entries is treated as absent; it would take no bytes anyway.
  if (d.flag == 0) return HeaderCount(part, head) != 0;
  if (!(head.wFlags & d.flag)) return false;
  // With wObjects at 0, kPartObjectExt is absent even when its flag is set. kPartMarks with its
  // flag set is present even without entries, because its 16-bit count still takes two bytes.
  return !d.onlyWithEntries || HeaderCount(part, head) != 0;
}

}  // namespace hb

namespace {

using hb::kTextParts;
using hb::PartCount;
using hb::PartForm;
using hb::TextPart;

// A forward cursor over the block's bytes from `at` to `end`, each step
// checked; a step that does not fit raises `code`.
class CPartCursor {
 public:
  CPartCursor(const BYTE* block, std::size_t at, std::size_t end, std::int32_t code) noexcept
      : block_(block), at_(at), end_(end), code_(code) {}
  std::size_t At() const noexcept { return at_; }
  void Need(std::uint64_t n) const {
    // Compares with the room left instead of adding to at_, so a huge n cannot wrap. This relies
    // on at_ never passing end_, which the constructor's callers must ensure.
    if (n > end_ - at_) ThrowFilterError(code_);
  }
  WORD U16(std::size_t off) const {
    Need(off + 2);
    return hb::LoadU16(block_ + at_ + off);
  }
  DWORD U32(std::size_t off) const {
    Need(off + 4);
    return hb::LoadU32(block_ + at_ + off);
  }
  const BYTE* Take(std::uint64_t n) {
    Need(n);
    const BYTE* p = block_ + at_;
    at_ += static_cast<std::size_t>(n);
    return p;
  }

 private:
  const BYTE* block_;
  std::size_t at_;
  std::size_t end_;
  std::int32_t code_;
};

// Takes the entries of one present part, each checked against the block.
void TakeEntries(TextPart part, WORD count, CPartCursor& c, const BYTE* block,
                 ITextRecordSink* sink) {
  const hb::TEXT_PART& d = kTextParts[part];
  switch (d.form) {
    case PartForm::kFixed:
      c.Take(std::uint64_t{count} * d.entry);
      return;
    case PartForm::kSized:
      for (UINT i = 0; i < count; ++i) {
        c.Need(d.entry);
        // Added in 64 bits: a payload size near 0xFFFFFFFF must not wrap to a small record that
        // Take would accept.
        const std::uint64_t size = std::uint64_t{d.entry} + c.U32(d.sizeAt);
        const BYTE* r = c.Take(size);
        if (sink) sink->Record(part, r, static_cast<std::size_t>(size));
      }
      return;
    case PartForm::kTables:
      for (UINT i = 0; i < count; ++i) {
        c.Need(d.entry);
        // The two leading words are rows and cells per row; a table with either at 0 is just its
        // head.
        const std::uint64_t size = hb::TableRecordBytes(c.U16(0), c.U16(2));
        const BYTE* r = c.Take(size);
        if (sink) sink->Record(part, r, static_cast<std::size_t>(size));
      }
      return;
    case PartForm::kStrings:
      for (UINT i = 0; i < count; ++i) {
        const std::size_t first = c.At();
        std::size_t units = 0;
        // A string without its NUL ends in U16 raising the cursor's code at the block's end.
        while (c.U16(0) != 0) {
          c.Take(2);
          ++units;
        }
        c.Take(2);
        if (sink) sink->String(block + first, units);
      }
      return;
  }
}

}  // namespace

HB_TEXT_LAYOUT ReadTextLayout(const BYTE* block, const BYTE* limit,
                              const TEXT_LAYOUT_CHECKS& checks, ITextRecordSink* sink) {
  HB_TEXT_LAYOUT l;
  if (block == nullptr || limit == nullptr || limit < block) ThrowFilterError(checks.overrun);
  const std::size_t room = static_cast<std::size_t>(limit - block);
  // Text word, text and table header inside the limit; the block ends 4 +
  // rest size bytes after the header's start.
  CPartCursor c(block, 0, room, checks.overrun);
  const DWORD textWord = c.U32(0);
  // Example: a count of 5 in wide text takes 4 + 6 * 2 = 16 bytes, so the header starts at offset
  // 16.
  c.Take(4 + (std::uint64_t{hb::TextCount(textWord)} + 1) * (hb::TextIsWide(textWord) ? 2 : 1));
  l.header = c.At();
  l.head = hb::LoadRecord<HB_TABLE_HEADER>(c.Take(sizeof(HB_TABLE_HEADER)));
  const HB_TABLE_HEADER& h = l.head;
  const std::uint64_t size = std::uint64_t{l.header} + 4 + h.dwRestSize;
  if (size > room) ThrowFilterError(checks.overrun);
  l.size = static_cast<std::size_t>(size);
  // A rest size too small to cover the header itself stops here. The second cursor depends on
  // this, as it must not start beyond its end.
  if (l.size < c.At()) ThrowFilterError(checks.inconsistent);
  if (checks.counts &&
      (h.wRuns == 0 || h.wCharFormats == 0 || h.wParagraphs == 0 || h.wParaFormats == 0))
    ThrowFilterError(flt::error::kBadInput);
  // The parts, inside the block.
  CPartCursor t(block, c.At(), l.size, checks.inconsistent);
  for (int p = 0; p < hb::kTextPartCount; ++p) {
    const TextPart part = static_cast<TextPart>(p);
    HB_TEXT_LAYOUT::Span& s = l.parts[p];
    s.at = s.data = s.end = t.At();
    if (!hb::PartPresent(part, h)) continue;
    s.present = true;
    if (kTextParts[p].count == PartCount::kOwn) {
      s.count = t.U16(0);
      t.Take(2);
    } else {
      s.count = hb::HeaderCount(part, h);
    }
    s.data = t.At();
    TakeEntries(part, s.count, t, block, sink);
    s.end = t.At();
  }
  // Without `exact`, bytes left over after the last part are accepted.
  if (checks.exact && t.At() != l.size) ThrowFilterError(checks.inconsistent);
  return l;
}

// `own` is read only for parts with their own count, and `variable` only for parts that are not
// kFixed. The counts and flags in `head` must be final before the call.
HB_TEXT_LAYOUT PlanTextLayout(std::size_t units, HB_TABLE_HEADER& head,
                              const WORD (&own)[hb::kTextPartCount],
                              const std::uint64_t (&variable)[hb::kTextPartCount]) {
  HB_TEXT_LAYOUT l;
  // `units` must already include the extra unit after the text: for the reader's count of 5 pass
  // 6, which gives the same header offset, 16.
  l.header = 4 + 2 * units;
  std::uint64_t at = l.header + sizeof(HB_TABLE_HEADER);
  for (int p = 0; p < hb::kTextPartCount; ++p) {
    const TextPart part = static_cast<TextPart>(p);
    const hb::TEXT_PART& d = kTextParts[p];
    HB_TEXT_LAYOUT::Span& s = l.parts[p];
    s.at = s.data = s.end = static_cast<std::size_t>(at);
    if (!hb::PartPresent(part, head)) continue;
    s.present = true;
    const bool hasOwn = d.count == PartCount::kOwn;
    s.count = hasOwn ? own[p] : hb::HeaderCount(part, head);
    const std::uint64_t data = at + (hasOwn ? 2 : 0);
    const std::uint64_t bytes =
        d.form == PartForm::kFixed ? std::uint64_t{s.count} * d.entry : variable[p];
    at = data + bytes;
    // Checked after each part, before the offsets are narrowed to size_t.
    if (at > 0xFFFFFFFFull) ThrowFilterError(flt::error::kGeneralFailure);
    s.data = static_cast<std::size_t>(data);
    s.end = static_cast<std::size_t>(at);
  }
  // The inverse of the reader's sum: a header at 16 and an end at 316 give a rest size of 296.
  const std::uint64_t rest = at - l.header - 4;
  if (rest > 0xFFFFFFFFull) ThrowFilterError(flt::error::kGeneralFailure);
  head.dwRestSize = static_cast<DWORD>(rest);
  // Copied only now, so that the layout's header carries the new rest size too.
  l.head = head;
  l.size = static_cast<std::size_t>(at);
  return l;
}
