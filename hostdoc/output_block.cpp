/*
 * Measures the import result, writes it into one exactly sized global block, and hands page values
 * and further blocks to the host's settings record. Building runs in two passes: byte totals are
 * gathered first, then header, text blocks, document record and sections are written through one
 * advancing pointer, whose end must match the total. The hand-over fills a local settings record
 * and copies chosen byte ranges of it to the host. The default tab stops are computed separately
 * from a single interval.
 */
#include "hostdoc/output_block.h"

#include <cstring>

#include "hostdoc/ftxtb.h"
#include "runtime/error.h"
#include "runtime/names.h"

namespace {

[[noreturn]] void Inconsistent() { ThrowFilterError(flt::error::kGeneralFailure); }

// Byte offsets into HB_FILTER_SETTINGS; they must agree with the offsetof checks in records.h,
// because ranges are copied by offset.
constexpr std::size_t kSettingsPageWidth = 20;
constexpr std::size_t kSettingsTitle = 36;
constexpr std::size_t kSettingsPageColor = 44;
constexpr std::size_t kSettingsReserved = 48;
constexpr std::size_t kSettingsDocInfo = 350;
constexpr std::size_t kSettingsUserProperties = 358;
constexpr DWORD kFlagTitle = 0x80;
constexpr DWORD kFlagDocInfo = 0x2000000;

// Copies UTF-16 units with a NUL after each string into global memory.
void AllocateStrings(CGlobalMem& out, const std::vector<const std::u16string*>& strings,
                     bool finalNul) {
  // Counts one NUL per string: a lone two-character string without the final NUL takes 3 units, 6
  // bytes.
  std::size_t units = finalNul ? 1 : 0;
  for (const std::u16string* s : strings) units += s->size() + 1;
  out.Allocate(units * 2, GHND);
  BYTE* p = static_cast<BYTE*>(out.Lock());
  for (const std::u16string* s : strings) {
    for (char16_t ch : *s) {
      hb::StoreU16(p, ch);
      p += 2;
    }
    p += 2;  // zero-initialised NUL
  }
  out.Unlock();
}

}  // namespace

void BuildOutputBlock(CGlobalMem& out, WORD version, BlockList& mainBlocks,
                      const flt::CDocData& docData, std::vector<FI_SECTION_RECORD>& sections,
                      bool evenAndOddHeaders, CSubDocOwner& owner) {
  const std::uint64_t t = docData.ByteTotal();
  // The byte totals of the three variable parts are needed before allocation, since the block is
  // not resized afterwards.
  const std::uint64_t b = owner.EmitFloatingObjects(mainBlocks);
  const std::uint64_t s = PrepareSections(sections, evenAndOddHeaders, owner);
  owner.OrderStoryLists();
  // Both counts are cast to WORD below; 65536 would be written as 0.
  if (mainBlocks.size() > 0xFFFF || sections.size() > 0xFFFF) Inconsistent();
  // The 24 fixed bytes are the header (14), the reserved word (4), the document record's size word
  // (4) and the section count (2).
  const std::uint64_t total = t + b + s + 24;
  if (total > 0xFFFFFFFFull) Inconsistent();
  out.Allocate(static_cast<std::size_t>(total), GHND);
  BYTE* const base = static_cast<BYTE*>(out.Lock());
  BYTE* p = base;
  HB_DOC_HEADER header;
  header.wVersion = version;
  header.wBlockCount = static_cast<WORD>(mainBlocks.size());
  header.dwFirstBlock = sizeof(HB_DOC_HEADER);
  hb::StoreRecord(p, header);
  p += sizeof header;
  std::uint64_t copied = 0;
  for (const std::shared_ptr<CFTXTB>& block : mainBlocks) {
    copied += block->Size();
    // Tested before the copy, so that a block larger than announced is refused before it is
    // written.
    if (copied > b) Inconsistent();
    p = block->CopyTo(p, &owner);
  }
  if (copied != b) Inconsistent();
  hb::StoreU32(p, 0);
  p += 4;
  p = docData.Serialize(p);
  hb::StoreU16(p, static_cast<WORD>(sections.size()));
  p += 2;
  if (!sections.empty()) p = WriteSectionRecords(p, sections, &owner);
  if (p != base + total) Inconsistent();
  out.Unlock();
}

void HandDocumentInfoToHost(void* settings, DWORD settingsFlags, const flt::CDocData& docData,
                            FI_DOCUMENT_INFO& info, CUserPropertyList& userProperties) {
  if (settings == nullptr) return;
  HB_FILTER_SETTINGS record;
  const HB_DOCDATA_HEAD& head = docData.Head();
  record.lPageWidth = head.lPageWidth;
  record.lPageHeight = head.lPageHeight;
  record.sMarginLeft = head.sMarginLeft;
  record.sMarginTop = head.sMarginTop;
  record.sMarginRight = head.sMarginRight;
  record.sMarginBottom = head.sMarginBottom;
  record.crPage = head.crPage;
  record.dwReserved2 = 0;
  // Page width to bottom margin, then page colour and the reserved word.
  WriteFilterSettings(settings, record, kSettingsPageWidth, kSettingsTitle - kSettingsPageWidth);
  // 8 bytes from offset 44; the title handle at 36 to 43 lies between the two ranges and is left
  // alone here.
  WriteFilterSettings(settings, record, kSettingsPageColor, kSettingsReserved + 4 - kSettingsPageColor);

  // Make every block first, then store them: a block is the host's only once
  // its handle is in the record; one that cannot be stored is freed with its
  // holder.
  CGlobalMem title;
  CGlobalMem docInfo;
  CGlobalMem properties;
  if ((settingsFlags & kFlagTitle) && (info.flags & FI_DOCUMENT_INFO::kTitle) &&
      !docData.Title().empty())
    AllocateStrings(title, {&docData.Title()}, false);
  if (settingsFlags & kFlagDocInfo) {
    std::u16string strings[hb::kDiCount];
    if (info.flags & FI_DOCUMENT_INFO::kCreated) info.created.FormatNoZone(strings[0]);
    if (info.flags & FI_DOCUMENT_INFO::kModified) info.modified.FormatNoZone(strings[1]);
    // Changes info.keywords in place, so it must come before the copy into strings[5].
    if (info.flags & FI_DOCUMENT_INFO::kKeywords) CommasToTabs(info.keywords);
    strings[2] = info.creator;
    strings[3] = info.subject;
    strings[4] = info.application;
    strings[5] = info.keywords;
    SaveDocInfoToGlobal(strings, docInfo);
  }
  const bool customProperties = info.flags & FI_DOCUMENT_INFO::kCustomProperties;
  if (customProperties) userProperties.SaveToGlobal(properties);
  auto store = [&](CGlobalMem& holder, std::size_t offset) {
    const ULONGLONG slot = SettingsSlot(holder.Handle());
    // Offsets such as 350 are not multiples of 8, hence the byte-wise store.
    hb::StoreRecord(reinterpret_cast<BYTE*>(&record) + offset, slot);
    if (WriteFilterSettings(settings, record, offset, sizeof slot)) holder.Detach();
  };
  // Runs even when no title block was made, unlike the user properties below.
  if (settingsFlags & kFlagTitle) store(title, kSettingsTitle);
  if (settingsFlags & kFlagDocInfo) store(docInfo, kSettingsDocInfo);
  if (customProperties) {
    // An empty list makes no block; the slot is then left as it was.
    if (properties.Handle() != nullptr) store(properties, kSettingsUserProperties);
    // Emptied whether or not the block could be stored.
    userProperties.items.clear();
  }
}

void SetDefaultTabStops(FI_DEFAULT_TABS& tabs, DWORD interval) {
  tabs.interval = interval;
  int k = 1;
  for (; k <= hb::kTabStopCount; ++k) {
    // With interval 5000, stops 1 to 6 reach 30000; the seventh, 35000, is past 0x7FFF, so entries
    // 7 to 14 become end markers. Interval 0 gives end markers only.
    const std::uint64_t position = static_cast<std::uint64_t>(k) * interval;
    if (position == 0 || position >= hb::kTabStopEnd) break;
    tabs.left[k - 1].bKind = 1;
    tabs.left[k - 1].wPos = static_cast<WORD>(position);
    tabs.right[k - 1].bKind = 2;
    tabs.right[k - 1].wPos = static_cast<WORD>(position);
  }
  // Continues from the same k, so a reused structure keeps no old stops.
  for (; k <= hb::kTabStopCount; ++k) {
    tabs.left[k - 1].bKind = 1;
    tabs.left[k - 1].wPos = hb::kTabStopEnd;
    tabs.right[k - 1].bKind = 1;
    tabs.right[k - 1].wPos = hb::kTabStopEnd;
  }
}
