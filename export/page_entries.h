// The page entries of the export: the stretches of main text that belong to
// one section, with their header and footer stories.
#pragma once

#include <cstdint>

#include "hostdoc/host_block_reader.h"
#include "hostdoc/records.h"
#include "platform/types.h"

// A header or footer story of a page entry.
struct FE_PAGE_SLOT {
  enum Kind : BYTE { kNone = 0, kStory = 1, kEmpty = 2 };
  Kind kind = kNone;
  const BYTE* story = nullptr;  // the story's text block (kStory)
  std::int64_t relationship = 0;  // number of the part's relationship id, 0 none
};

// One stretch of main text that belongs to one section.
struct FE_PAGE_ENTRY {
  enum : DWORD { kFirstPage = 0x1, kPageStart = 0x2, kStartLooked = 0x4, kConsumed = 0x8 };
  CHostSectionEntry section;
  FE_PAGE_SLOT slots[hb::kSlotCount];  // page slot order (even header, header, ...)
  UINT sectionNumber = 0;
  UINT blockNumber = 0;  // 1-based
  UINT nodeIndex = 0;    // 1-based
  LONG width = 0, height = 0;
  LONG left = 0, top = 0, right = 0, bottom = 0;
  LONG textWidth = 0, textHeight = 0;
  LONG headerDist = 0, footerDist = 0;
  LONG pageStart = 0;
  DWORD flags = 0;
};
