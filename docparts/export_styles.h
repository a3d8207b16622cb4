// The export's copy of one host style record.
#pragma once

#include <string>

#include "hostdoc/records.h"
#include "platform/types.h"

// One host style record as the writers use it (copied out of the block).
struct FE_STYLE {
  std::u16string name;
  std::u16string id;           // the style id written
  WORD type = 0;               // 1 paragraph, 2 character
  SHORT parent = 0;            // basedOn number, 0 none
  SHORT next = 0;
  HB_CHAR_FORMAT_FULL charFormat{};
  SHORT vertPos = 0;
  COLORREF color = 0;
  COLORREF shading = 0;
  HB_PARA_FORMAT_FULL paraFormat{};
  DWORD mask = 0;              // character attribute mask
  COLORREF borderColor = hb::kColorAutoImport;
  COLORREF shadingColor = hb::kColorAutoImport;
  DWORD fontNumber = 0;
};
