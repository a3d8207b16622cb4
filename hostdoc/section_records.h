// The section records of an import: one per section, with the header and
// footer stories it shows.  PrepareSections settles what each section
// inherits, takes over or has to show as an empty story and returns the
// bytes the records take; WriteSectionRecords writes them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "hostdoc/records.h"
#include "hostdoc/subdoc.h"

// Story slots as the header and footer reading numbers them.
enum FI_STORY_SLOT : int {
  kStoryEvenHeader = 0,
  kStoryHeader = 1,
  kStoryEvenFooter = 2,
  kStoryFooter = 3,
  kStoryFirstHeader = 4,
  kStoryFirstFooter = 5,
  kStorySlotCount = 6,
};

// Part flag (slot bit) and take-over bit of each story slot.
inline constexpr WORD kStorySlotBit[kStorySlotCount] = {0x80, 0x1, 0x8000, 0x4, 0x2, 0x8};
inline constexpr DWORD kStoryLinkBit[kStorySlotCount] = {0x100000, 0x10000, 0x200000,
                                                         0x40000,  0x20000, 0x80000};
inline constexpr WORD kStorySlotBits = 0x1 | 0x2 | 0x4 | 0x8 | 0x80 | 0x8000;

// Size of the empty story block.
inline constexpr std::size_t kEmptyStoryBytes = 246;

// The in-memory section record (the part of the importer's section that the
// host record is written from).
struct FI_SECTION_RECORD {
  WORD number = 0;            // 1-based
  WORD options = 0;           // bit 0: different first page
  WORD resolvedSlots = 0;     // slot bits of the stories shown
  WORD fillerSlots = 0;       // slot bits given the empty story or a moved story
  HB_SECTION head{};          // total size: head and fixed parts, set by the builder
  HB_SECTION_PAGE page{};
  std::vector<LONG> columnWidths;
  std::vector<LONG> columnSpacings;
  HB_PAGE_BORDER border{};    // written with part flag 0x4000
  BlockList slots[kStorySlotCount];
  WORD evenHeaderLink = 0;
  WORD evenFooterLink = 0;

  // Head, page block, column arrays and border block, by the part flags.
  DWORD FixedSize() const noexcept;
};

// The fixed 246-byte empty story of the import.
std::shared_ptr<CFTXTB> MakeEmptyStory();

// Settles the stories of every section and returns the sum of their total
// sizes (without the 16-bit section count).  `evenAndOddHeaders` is the
// document's setting; `owner` adds the floating objects of each story block.
std::uint64_t PrepareSections(std::vector<FI_SECTION_RECORD>& sections, bool evenAndOddHeaders,
                              CSubDocOwner& owner);

// Writes every record in order; returns the address after them.  A slot flag
// without its block, or a record whose bytes differ from its total size, is
// error 9.
// The stories' blocks are copied with their deferred picture bytes read by
// `owner`.
BYTE* WriteSectionRecords(BYTE* destination, const std::vector<FI_SECTION_RECORD>& sections,
                          CSubDocOwner* owner = nullptr);
