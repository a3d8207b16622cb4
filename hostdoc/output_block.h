// Assembly of the import's output block (header, main text blocks, document
// record, section records) and the write-back of page data and new blocks
// into the host's settings record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostdoc/docdata.h"
#include "hostdoc/records.h"
#include "hostdoc/section_records.h"
#include "hostdoc/settings.h"
#include "hostdoc/user_props.h"
#include "runtime/memory.h"
#include "runtime/w3cdtf.h"

// Builds the output block into `out` (movable, zero-initialised) and leaves
// it unlocked: 14-byte header, the main blocks, a reserved word, the document
// record, the section count and the section records.  More blocks or
// sections than the 16-bit counts hold is error 9.
void BuildOutputBlock(CGlobalMem& out, WORD version, BlockList& mainBlocks,
                      const flt::CDocData& docData, std::vector<FI_SECTION_RECORD>& sections,
                      bool evenAndOddHeaders, CSubDocOwner& owner);

// Document information read from the package's property parts.
struct FI_DOCUMENT_INFO {
  // The same bits as the export's presence bits.
  enum : DWORD {
    kCreated = hb::kHasCreated,
    kModified = hb::kHasModified,
    kCreator = hb::kHasCreator,
    kSubject = hb::kHasSubject,
    kApplication = hb::kHasApplication,
    kKeywords = hb::kHasKeywords,
    kTitle = hb::kHasTitle,
    kCustomProperties = hb::kHasUserProperties,
  };
  DWORD flags = 0;
  CW3CDTFDate created;
  CW3CDTFDate modified;
  std::u16string creator;
  std::u16string subject;
  std::u16string application;
  std::u16string keywords;
};

// Writes the page values of the document record into the host's settings
// record (each field only where the record can be written) and the title,
// document-information and user-property blocks under their flags
// (the user properties when they were read, flag 0x400, after which the list
// is emptied); every block stored in the record becomes the host's.
void HandDocumentInfoToHost(void* settings, DWORD settingsFlags, const flt::CDocData& docData,
                            FI_DOCUMENT_INFO& info, CUserPropertyList& userProperties);

// Default tab stops: two arrays of 14 stops, the first of kind 1, the
// second of kind 2, at multiples of the interval below 0x7FFF; the rest
// {1, 0x7FFF}.
struct FI_DEFAULT_TABS {
  DWORD interval = 0;
  HB_TAB_STOP left[hb::kTabStopCount] = {};
  HB_TAB_STOP right[hb::kTabStopCount] = {};
};
void SetDefaultTabStops(FI_DEFAULT_TABS& tabs, DWORD interval);
