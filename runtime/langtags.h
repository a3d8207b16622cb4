// Language tags (such as "en-US") and Windows locale identifiers, from a
// built-in table of the common locales.  Tags are matched case-insensitively.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/types.h"

// LCID of the tag; 0 when the table has no locale for it.
LCID LanguageTagToLcid(std::u16string_view tag);
// The same; the entry point of the attribute readers.
LCID LookupLanguageTag(std::u16string_view tag);
// Tag of a 16-bit language identifier; the output is cleared first and stays
// empty (false) when the identifier is unknown.
bool LcidToLanguageTag(std::uint16_t languageId, std::u16string& out);

// The table itself, for checks: row count and the tag of a row.
std::int32_t LanguageTagCount();
const char16_t* LanguageTagAt(std::int32_t row);
