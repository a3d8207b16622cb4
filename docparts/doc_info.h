// The importer's document information: what the hand-over gives the host,
// and what the property and settings readers keep besides (the hyperlink
// base, the property being read, the writer version, the compatibility
// flags).
#pragma once

#include <string>
#include <string_view>

#include "hostdoc/output_block.h"
#include "hostdoc/user_props.h"
#include "platform/types.h"

struct FI_DOC_INFO : FI_DOCUMENT_INFO {
  // Presence bit of the hyperlink base, besides those of FI_DOCUMENT_INFO.
  static constexpr DWORD kHyperlinkBase = hb::kHasHyperlinkBase;
  // Compatibility flags.
  static constexpr DWORD kCompatHangingIndentTabs = 0x1;  // tab stops at hanging indents
  static constexpr DWORD kCompatWriterVersion = 0x4;      // the writer version is known

  std::u16string hyperlinkBase;
  std::u16string title;  // dc:title while it is read
  CUserProperty current;  // the custom property being read
  DWORD version[4] = {};  // the writer version, 0 when unknown
  DWORD compatFlags = kCompatHangingIndentTabs;
};

// Reads at most four dot-separated components of decimal digits (each a
// 32-bit value, the first three followed by '.') into `words`, in order;
// what follows the fourth is ignored.  False at a component without digits
// or too large, or one of the first three without its '.'; the words read
// before it stay.
bool ParseVersionWords(std::u16string_view text, DWORD (&words)[4]);
