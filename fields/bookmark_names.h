// Internal and hidden bookmark names.
//
// Besides the user's bookmarks a document holds names of two other kinds:
// names that word processors write for their own use ("_Toc...", "_GoBack"),
// which are hidden and not imported, and names this filter generates
// itself, recognised by their prefixes so that a later import removes them:
//   "qzbm_<n>_<name>"    an exported bookmark name made unique in a package
//   "_qz_id_<n>_<name>"  a drawing object's name made unique
//   "_qz_ignore..."      a name the import skips
// The generators format prefix, counter value and "_" before the name; the
// name lists are CStringList objects, whose FindOrAdd tells a new name by
// the list growing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/types.h"

class CStringList;

namespace fld {

inline constexpr std::u16string_view kIgnorePrefix = u"_qz_ignore";
inline constexpr std::u16string_view kIdPrefix = u"_qz_id_";
inline constexpr std::u16string_view kExportPrefix = u"qzbm_";

// Longer than four characters, beginning with "_HLK", "_HLT", "_REF" or
// "_TOC" (ASCII case ignored), or exactly "_GOBACK" (case ignored).
bool IsHiddenBookmarkName(std::u16string_view name);
// At least ten characters beginning with "_qz_ignore" (case-sensitive).
bool IsIgnoredBookmarkName(std::u16string_view name);
// Length of a leading "_qz_id_", at least one digit and "_"; 0 when there is
// none.
std::size_t MatchIdBookmarkPrefix(std::u16string_view name);
// The same for "qzbm_", digits, "_".
std::size_t MatchExportBookmarkPrefix(std::u16string_view name);
// IsIgnoredBookmarkName or an internal-id prefix.
bool IsInternalBookmarkName(std::u16string_view name);
// Remove the prefix in place; true when one was removed.
bool StripIdBookmarkPrefix(std::u16string& name);
bool StripExportBookmarkPrefix(std::u16string& name);
// Puts "_qz_ignore" in front of the name.
void AddIgnoreBookmarkPrefix(std::u16string& name);
// "prefix" + counter + "_" + name.
std::u16string FormatPrefixedName(std::u16string_view prefix, std::uint32_t counter,
                                  std::u16string_view name);

// The 1-based id of a name for a drawing object: the name itself when it is
// not empty, not internal and new in the list; otherwise a generated
// "_qz_id_<counter>_<name>" that is new (the counter is advanced first).
UINT MakeIdBookmarkName(std::u16string_view name, CStringList& list, std::uint32_t& counter);
// The 1-based id of an exported bookmark name: the name itself when it is
// new (or `unique` is false and it is not empty); otherwise, and always for
// a name that already carries the export prefix, a generated
// "qzbm_<counter>_<name>" that is new.  A generated name of either kind
// carries the first 255 characters of a longer name.
UINT MakeExportBookmarkName(std::u16string_view name, CStringList& list, std::uint32_t& counter,
                            bool unique);

}  // namespace fld
