// Sections of the main document: the section record read from w:sectPr and
// finished into host section records, and the header and footer references
// of each section with the decision of which story each slot shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "hostdoc/records.h"
#include "hostdoc/subdoc.h"
#include "import/borders_shading.h"
#include "platform/types.h"

// The header and footer references of one section and what their reading
// decided, per slot: 0 even-page header, 1 default header, 2 even-page
// footer, 3 default footer, 4 first-page header, 5 first-page footer.  The
// section properties of the pre-scan fill the numbers, the title-page flag
// and the part names.
struct FI_SECTION_STORIES {
  static constexpr std::int32_t kSlots = 6;
  std::int32_t number = 0;  // 1-based section number
  std::int32_t pageHeight = 0;
  bool titlePage = false;
  std::u16string partNames[kSlots];
  std::int32_t storyNumber[kSlots] = {};  // section whose story is shown, 0 own
  bool link[kSlots] = {};                 // shows the story of the section before
  bool hasStory[kSlots] = {};
  bool ownStory[kSlots] = {};
};

// The walk of the header and footer references over the sections, in
// section order: for each slot it decides whether a section reads its part
// or shows the story of an earlier section that references the same part.
// What the walk back over the earlier sections would find is remembered per
// slot and part name, so each section costs constant time, and a part whose
// reading wrote no story is not read again.
class FI_HEADER_FOOTER_WALK {
 public:
  // Decides slot `slot` of section `index`: moves a first-page reference of
  // a section without a title page on, or finds the earlier section whose
  // story it shows.  True when the part must be read for this section; the
  // caller then records the reading's outcome in the section's flags and
  // calls Settle.
  bool Resolve(std::vector<FI_SECTION_STORIES>& sections, std::size_t index, std::int32_t slot);
  // Takes the final outcome of a section whose part was read.
  void Settle(const std::vector<FI_SECTION_STORIES>& sections, std::size_t index,
              std::int32_t slot);

 private:
  // The first section at or before some point that settles a later walk
  // not ended by an adjacent link: a story number it carries, or its own
  // story (its index).
  struct Found {
    std::int32_t storyNumber = 0;
    std::size_t ownIndex = SIZE_MAX;
  };
  struct Entry {
    std::size_t last = SIZE_MAX;  // the nearest section with this part name
    Found fromLast;               // what a walk from that section finds
    Found beforeLast;             // what a walk from the one before it finds
    bool readWithoutStory = false;
  };
  std::unordered_map<std::u16string, Entry> m_entries[FI_SECTION_STORIES::kSlots];
};

// One section of the main document as its w:sectPr gives it, and the host
// section record finished from it.
struct FI_SECTION {
  std::int32_t number = 0;
  std::int32_t type = 3;  // continuous, evenPage, nextColumn, nextPage, oddPage
  std::int64_t pageHeight = 15840;
  std::int64_t pageWidth = 12240;
  std::int64_t marginLeft = 1440;
  std::int64_t marginTop = 1440;
  std::int64_t marginRight = 1440;
  std::int64_t marginBottom = 1440;
  std::int32_t orientation = 1;  // 0 landscape, 1 portrait
  std::int32_t columns = 1;
  std::int64_t columnWidths[45] = {};
  std::int64_t columnSpaces[45] = {720};
  std::int64_t headerDistance = 720;
  std::int64_t footerDistance = 720;
  std::u16string partNames[6];
  std::int32_t pageNumberFormat = 13;
  std::int32_t pageNumberStart = 1;
  std::uint32_t carrier = 0;
  FI_BORDERSET pageBorders;
  std::int32_t pageBorderDisplay = 0;
  std::int32_t pageBorderOffsetFrom = 1;
  std::int32_t pageBorderZOrder = 1;
  std::uint32_t flags = 0x2;  // 0x1 title page, 0x2 equal columns, 0x4 separator,
                              // 0x8 restart numbering, 0x10 carrier has text
  DWORD start = 0;
  DWORD end = 0;
  HB_SECTION head{};
  HB_SECTION_PAGE page{};
  HB_PAGE_BORDER border{};
  BlockList slots[6];

  FI_SECTION();
  // Page-number format by its index among the 63 names: bullet, none and
  // unknown indexes give decimal.
  void SetPageNumberFormat(std::int32_t index);
  // Copies every field, the part names and the header and footer blocks.
  void Assign(const FI_SECTION& other);
  // Settles the values and builds the host head, page and border blocks.
  void Finish(std::uint32_t pageBorderFlags);
};
