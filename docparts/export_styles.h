// The export's entry for one host style record.
#pragma once

#include <cstdint>
#include <string>

#include "hostdoc/records.h"
#include "platform/types.h"

// One host style record as the writers use it (copied out of the block),
// addressed by its 1-based host style number.
struct FE_STYLE {
  std::u16string name;         // the record's name
  std::u16string id;           // the style id written: the name until WriteStyles settles it
  WORD type = 0;               // hb::kStyleParagraph, hb::kStyleCharacter
  SHORT parent = 0;            // basedOn number, 0 none
  SHORT next = 0;              // next paragraph's style number, 0 this one
  HB_CHAR_FORMAT_FULL charFormat{};
  SHORT vertPos = 0;
  COLORREF color = 0;
  COLORREF shading = 0;
  // The record's paragraph format as the writers compare it: the flags
  // that are not written cleared, the widow bits joined.
  HB_PARA_FORMAT_FULL paraFormat{};
  DWORD mask = 0;              // character attribute mask
  COLORREF borderColor = hb::kColorAutoImport;
  COLORREF shadingColor = hb::kColorAutoImport;
  DWORD fontNumber = 0;        // 1-based in the font table, 0 none
  std::int32_t listId = 0;     // numId of the style's list format, 0 none
  std::int32_t listLevel = 0;  // its level, 0..8
};
