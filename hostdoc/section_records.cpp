/*
 * Settles which header and footer stories a list of sections shows, then writes the sections as
 * variable-length records. PrepareSections walks the list once from front to back, carrying the
 * number of the last section that showed each kind of story, so the sections must stand in
 * ascending number order. It adds the story bytes to the total already in each head, so it must
 * run exactly once before WriteSectionRecords; a second run would count the stories again. The
 * writer works from the part flags and slots left behind and refuses a record whose bytes do not
 * match that total.
 */
#include "hostdoc/section_records.h"

#include <cstring>

#include "hostdoc/ftxtb.h"
#include "runtime/error.h"

namespace {

[[noreturn]] void Inconsistent() { ThrowFilterError(flt::error::kGeneralFailure); }

FI_SECTION_RECORD* FindSection(std::vector<FI_SECTION_RECORD>& sections, DWORD number) {
  for (FI_SECTION_RECORD& s : sections)
    if (s.number == number) return &s;
  return nullptr;
}

void AddTotal(FI_SECTION_RECORD& s, std::uint64_t bytes) {
  // The sum is formed in 64 bits so that passing the 32-bit field shows: 0xFFFFFFF0 + 0x20 gives
  // 0x100000010 and is refused instead of wrapping to 0x10.
  const std::uint64_t total = std::uint64_t{s.head.dwTotalSize} + bytes;
  if (total > 0xFFFFFFFFull) Inconsistent();
  s.head.dwTotalSize = static_cast<DWORD>(total);
}

// Puts the empty story into slot `slot` of the section.
void GiveEmptyStory(FI_SECTION_RECORD& s, int slot, const std::shared_ptr<CFTXTB>& empty) {
  s.slots[slot] = {empty};
  AddTotal(s, kEmptyStoryBytes);
  const WORD bit = kStorySlotBit[slot];
  s.head.wParts |= bit;
  s.resolvedSlots |= bit;
  // TrackFirstPage reads this mark to tell an empty story put in here from one the section brought
  // along.
  s.fillerSlots |= bit;
}

// Moves a first-page story of a section without a different first page on
// to the next section that has one and no story of its own in that slot.
// The first-page link of a slot (the head is packed: no references to it).
void SetFirstPageLink(FI_SECTION_RECORD& s, int slot, WORD value) {
  if (slot == kStoryFirstHeader)
    s.head.wLinkHeaderFirst = value;
  else
    s.head.wLinkFooterFirst = value;
}

// The search ends at the first later section that already has a story in this slot, whatever its
// options. With first-page stories in sections 1 and 2, neither having a different first page, the
// story of 1 is dropped at 2, and that of 2 goes on to the next section with option bit 0 set.
// Without a taker the story is dropped as well.
void PassFirstPageStory(std::vector<FI_SECTION_RECORD>& sections, std::size_t i, int slot) {
  FI_SECTION_RECORD& s = sections[i];
  const WORD bit = kStorySlotBit[slot];
  for (std::size_t j = i + 1; j < sections.size() && sections[j].slots[slot].empty(); ++j) {
    FI_SECTION_RECORD& t = sections[j];
    if (!(t.options & 1)) continue;
    t.slots[slot] = s.slots[slot];
    // The receiver may carry an earlier take-over state. Flag, link bit and link number are reset
    // first, so that it shows the moved story as its own.
    t.head.wParts &= static_cast<WORD>(~bit);
    t.resolvedSlots &= static_cast<WORD>(~bit);
    t.head.dwFlags &= ~kStoryLinkBit[slot];
    SetFirstPageLink(t, slot, 0);
    t.head.wParts |= bit;
    t.resolvedSlots |= bit;
    break;
  }
  // The giver loses the story even when nobody took it, so the slot loop in PrepareSections
  // neither counts nor flags it.
  s.slots[slot].clear();
  s.head.wParts &= static_cast<WORD>(~bit);
  s.resolvedSlots &= static_cast<WORD>(~bit);
  s.head.dwFlags &= ~kStoryLinkBit[slot];
  SetFirstPageLink(s, slot, 0);
}

// Default and even-page trackers: a section without its own story shows the
// last one that was shown.
void TrackInherited(FI_SECTION_RECORD& s, int slot, DWORD& tracker) {
  const WORD bit = kStorySlotBit[slot];
  if (s.head.wParts & bit) {
    tracker = s.number;
  } else if (tracker != 0 && !(s.resolvedSlots & bit)) {
    // The link bit needs no story bytes in the record. A slot already resolved is left alone, and
    // with tracker 0 there is nothing earlier to take over.
    s.head.dwFlags |= kStoryLinkBit[slot];
    s.resolvedSlots |= bit;
  }
}

// `defined` is the section holding the story and `current` the last one in the unbroken chain that
// shows it. With the story in 1 and different first pages in 2 and 4 only, section 2 gets the link
// bit and moves `current` to 2; section 4 finds 2 instead of 3 and stores the number 1 as its
// link.
void TrackFirstPage(std::vector<FI_SECTION_RECORD>& sections, FI_SECTION_RECORD& s, int slot,
                    DWORD& defined, DWORD& current, const std::shared_ptr<CFTXTB>& empty) {
  const WORD bit = kStorySlotBit[slot];
  const DWORD n = s.number;
  if (s.head.wParts & bit) {
    defined = current = n;
    return;
  }
  if (current == 0) return;
  if (!(s.resolvedSlots & bit)) {
    s.resolvedSlots |= bit;
    FI_SECTION_RECORD* definer = FindSection(sections, defined);
    if (current == n - 1) {
      current = n;
      s.head.dwFlags |= kStoryLinkBit[slot];
    } else if (definer && (definer->fillerSlots & bit)) {
      GiveEmptyStory(s, slot, empty);
      defined = current = n;
    } else {
      SetFirstPageLink(s, slot, static_cast<WORD>(defined));
    }
  } else if ((s.head.dwFlags & kStoryLinkBit[slot]) && current == n - 1) {
    current = n;
  }
}

const CFTXTB& FirstBlock(const BlockList& list) {
  if (list.empty() || !list.front()) Inconsistent();
  return *list.front();
}

}  // namespace

DWORD FI_SECTION_RECORD::FixedSize() const noexcept {
  std::uint64_t size = sizeof(HB_SECTION) + sizeof(HB_SECTION_PAGE);
  const std::uint64_t c = page.wColumns;
  // Spacings lie between columns, so there is one fewer than widths: 3 columns take 12 bytes of
  // widths and 8 of spacings, a single column 4 and none.
  if ((head.wParts & hb::kSpColumnWidths) && c > 0) size += 4 * c;
  if ((head.wParts & hb::kSpColumnSpacings) && c > 1) size += 4 * (c - 1);
  if (head.wParts & hb::kSpPageBorder) size += sizeof(HB_PAGE_BORDER);
  return static_cast<DWORD>(size);
}

std::shared_ptr<CFTXTB> MakeEmptyStory() {
  auto story = std::make_shared<CFTXTB>(0, 0);
  // The single unit 0, one run, character format, paragraph and paragraph
  // format, and the character format's extension.
  HB_TABLE_HEADER th;
  th.wRuns = 1;
  th.wCharFormats = 1;
  th.wParagraphs = 1;
  th.wParaFormats = 1;
  th.wFlags = hb::kSecCharFormatExt;
  const WORD own[hb::kTextPartCount] = {};
  const std::uint64_t variable[hb::kTextPartCount] = {};
  // The counts set above decide the layout. Changing one of them, or a record size, moves the
  // planned size away from kEmptyStoryBytes and fails here before anything is stored.
  const HB_TEXT_LAYOUT layout = PlanTextLayout(1, th, own, variable);
  if (layout.size != kEmptyStoryBytes) Inconsistent();
  BYTE* const base = story->Assign(kEmptyStoryBytes);
  hb::StoreU32(base, 0x20000u);
  hb::StoreRecord(base + layout.header, th);
  BYTE* p = base + layout.parts[hb::kPartRuns].data;
  HB_CHAR_RUN run;
  run.wFormat = 1;
  run.wStart = 1;
  run.crText = hb::kColorAuto;
  run.crShading = hb::kColorNoBack;
  hb::StoreRecord(p, run);
  // The remaining records are stored back to back from the start of the runs part, so their order
  // here must be the order of the layout.
  p += sizeof run;
  HB_CHAR_FORMAT cf;
  cf.sHeight = -10;
  cf.sWeight = 400;
  cf.bQuality = 2;
  cf.bPitchAndFamily = 18;
  std::memcpy(cf.szFaceName, "Arial", 6);
  hb::StoreRecord(p, cf);
  p += sizeof cf;
  HB_PARAGRAPH para;
  para.wFormat = 1;
  para.wStart = 1;
  para.wEnd = 1;
  hb::StoreRecord(p, para);
  p += sizeof para;
  HB_PARA_FORMAT pf;
  pf.wLineSpacing = 100;
  for (int k = 0; k < hb::kTabStopCount; ++k) {
    pf.aTabs[k].bKind = 1;
    // The stops are evenly spaced: 1134, 2268, 3402 and so on.
    pf.aTabs[k].wPos = static_cast<WORD>(1134 * (k + 1));
  }
  hb::StoreRecord(p, pf);
  p += sizeof pf;
  HB_CHAR_FORMAT_EXT ext;
  const char16_t face[] = u"Arial";
  // Here sizeof counts bytes, 12 for five letters and the NUL, whereas the narrow name above takes
  // 6.
  std::memcpy(ext.wszFaceName, face, sizeof face);
  hb::StoreRecord(p, ext);
  p += sizeof ext;
  if (p != base + kEmptyStoryBytes) Inconsistent();
  return story;
}

std::uint64_t PrepareSections(std::vector<FI_SECTION_RECORD>& sections, bool evenAndOddHeaders,
                              CSubDocOwner& owner) {
  const std::shared_ptr<CFTXTB> empty = MakeEmptyStory();
  // Section numbers start at 1, so 0 means that no section has shown such a story yet.
  DWORD dh = 0, df = 0, eh = 0, ef = 0, fhd = 0, fhc = 0, ffd = 0, ffc = 0;
  std::uint64_t result = 0;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    FI_SECTION_RECORD& s = sections[i];
    const DWORD n = s.number;
    // Moving comes before the slot loop: the receiver lies further on, so the story is counted
    // once, at the receiver's own turn.
    if (!(s.options & 1)) {
      if (!s.slots[kStoryFirstHeader].empty())
        PassFirstPageStory(sections, i, kStoryFirstHeader);
      if (!s.slots[kStoryFirstFooter].empty())
        PassFirstPageStory(sections, i, kStoryFirstFooter);
    }
    for (int slot = 0; slot < kStorySlotCount; ++slot) {
      if (s.slots[slot].empty()) continue;
      // Only the first block of a slot is counted, matching FirstBlock, through which the writer
      // picks what it copies.
      BlockList first{s.slots[slot].front()};
      AddTotal(s, owner.EmitFloatingObjects(first));
      s.head.wParts |= kStorySlotBit[slot];
    }
    s.resolvedSlots |= static_cast<WORD>(s.head.wParts & kStorySlotBits);
    TrackInherited(s, kStoryHeader, dh);
    TrackInherited(s, kStoryFooter, df);
    if (evenAndOddHeaders) {
      TrackInherited(s, kStoryEvenHeader, eh);
      TrackInherited(s, kStoryEvenFooter, ef);
      const bool def = s.resolvedSlots & 0x1;
      const bool even = s.resolvedSlots & 0x80;
      // With even and odd headers on, a section showing only one of the two gets an empty story
      // for the other. The tracker then names this section, so later ones inherit the empty story.
      // The footers below follow the same rule.
      if (def != even) {
        const int slot = def ? kStoryEvenHeader : kStoryHeader;
        GiveEmptyStory(s, slot, empty);
        (def ? eh : dh) = n;
      }
      const bool defF = s.resolvedSlots & 0x4;
      const bool evenF = s.resolvedSlots & 0x8000;
      if (defF != evenF) {
        const int slot = defF ? kStoryEvenFooter : kStoryFooter;
        GiveEmptyStory(s, slot, empty);
        (defF ? ef : df) = n;
      }
    }
    if (s.options & 1) {
      TrackFirstPage(sections, s, kStoryFirstHeader, fhd, fhc, empty);
      TrackFirstPage(sections, s, kStoryFirstFooter, ffd, ffc, empty);
      if (s.resolvedSlots & (0x1 | 0x4 | 0x80 | 0x8000)) {
        // Runs after the default and even slots are settled, since it depends on them: a different
        // first page without a header of its own gets an empty one once another header is shown.
        if (!(s.resolvedSlots & 0x2) && (s.resolvedSlots & (0x1 | 0x80))) {
          GiveEmptyStory(s, kStoryFirstHeader, empty);
          fhd = fhc = n;
        }
        if (!(s.resolvedSlots & 0x8) && (s.resolvedSlots & (0x4 | 0x8000))) {
          GiveEmptyStory(s, kStoryFirstFooter, empty);
          ffd = ffc = n;
        }
      }
    }
    // The 2 bytes are the link word stored ahead of an even-page story. A nonzero link sets the
    // part flag by itself, because the word must be written even without a block.
    if ((s.head.wParts & hb::kSpEvenHeader) || s.evenHeaderLink != 0) {
      s.head.wParts |= hb::kSpEvenHeader;
      AddTotal(s, 2);
    }
    if ((s.head.wParts & hb::kSpEvenFooter) || s.evenFooterLink != 0) {
      s.head.wParts |= hb::kSpEvenFooter;
      AddTotal(s, 2);
    }
    result += s.head.dwTotalSize;
  }
  return result;
}

namespace {

// Bytes the record takes as it will be written.
std::uint64_t RecordBytes(const FI_SECTION_RECORD& s) {
  const WORD parts = s.head.wParts;
  std::uint64_t size = std::uint64_t{s.FixedSize()};
  const int stories[4] = {kStoryHeader, kStoryFirstHeader, kStoryFooter, kStoryFirstFooter};
  const WORD bits[4] = {hb::kSpHeader, hb::kSpHeaderFirst, hb::kSpFooter, hb::kSpFooterFirst};
  for (int k = 0; k < 4; ++k)
    if (parts & bits[k]) size += FirstBlock(s.slots[stories[k]]).Size();
  // A link of 0 means the block follows its link word: an empty story then takes 2 + 246 = 248
  // bytes, a linked one just 2.
  if (parts & hb::kSpEvenHeader)
    size += 2 + (s.evenHeaderLink == 0 ? FirstBlock(s.slots[kStoryEvenHeader]).Size() : 0);
  if (parts & hb::kSpEvenFooter)
    size += 2 + (s.evenFooterLink == 0 ? FirstBlock(s.slots[kStoryEvenFooter]).Size() : 0);
  return size;
}

}  // namespace

BYTE* WriteSectionRecords(BYTE* p, const std::vector<FI_SECTION_RECORD>& sections,
                          CSubDocOwner* owner) {
  // Advances `p` through the reference capture, so the order of the calls below is the order of
  // the bytes in the record.
  auto copyBlock = [&](const BlockList& list) { p = FirstBlock(list).CopyTo(p, owner); };
  for (const FI_SECTION_RECORD& s : sections) {
    // The destination was sized from the totals: a record that would write
    // more or less is refused before anything is written.
    if (RecordBytes(s) != s.head.dwTotalSize) Inconsistent();
    BYTE* const start = p;
    const WORD parts = s.head.wParts;
    hb::StoreRecord(p, s.head);
    p += sizeof s.head;
    if (parts & hb::kSpHeader) copyBlock(s.slots[kStoryHeader]);
    if (parts & hb::kSpHeaderFirst) copyBlock(s.slots[kStoryFirstHeader]);
    if (parts & hb::kSpFooter) copyBlock(s.slots[kStoryFooter]);
    if (parts & hb::kSpFooterFirst) copyBlock(s.slots[kStoryFirstFooter]);
    hb::StoreRecord(p, s.page);
    p += sizeof s.page;
    const std::size_t c = s.page.wColumns;
    if ((parts & hb::kSpColumnWidths) && c > 0) {
      // The column count comes from the page block and the values from a separate vector; a short
      // vector is refused before it is read past its end.
      if (s.columnWidths.size() < c) Inconsistent();
      for (std::size_t k = 0; k < c; ++k, p += 4) hb::StoreU32(p, static_cast<DWORD>(s.columnWidths[k]));
    }
    if ((parts & hb::kSpColumnSpacings) && c > 1) {
      if (s.columnSpacings.size() < c - 1) Inconsistent();
      for (std::size_t k = 0; k + 1 < c; ++k, p += 4)
        hb::StoreU32(p, static_cast<DWORD>(s.columnSpacings[k]));
    }
    if (parts & hb::kSpPageBorder) {
      hb::StoreRecord(p, s.border);
      p += sizeof s.border;
    }
    if (parts & hb::kSpEvenHeader) {
      hb::StoreU16(p, s.evenHeaderLink);
      p += 2;
      if (s.evenHeaderLink == 0) copyBlock(s.slots[kStoryEvenHeader]);
    }
    if (parts & hb::kSpEvenFooter) {
      hb::StoreU16(p, s.evenFooterLink);
      p += 2;
      if (s.evenFooterLink == 0) copyBlock(s.slots[kStoryEvenFooter]);
    }
    // The first check relied on the sizes the blocks report; this one measures what CopyTo really
    // advanced.
    if (static_cast<std::size_t>(p - start) != s.head.dwTotalSize) Inconsistent();
  }
  return p;
}
