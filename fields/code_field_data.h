// The data of a code field as the host receives it: the field's name, then
// one item per positional argument and one per switch with its arguments,
// each ended by a NUL; the whole ends with one more NUL.  The exporter
// rebuilds the instruction by joining the items with blanks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Appends the listed name of the field type and a NUL (a NUL alone for an
// unknown type).
void AppendFieldNameItem(std::int32_t type, std::u16string& buffer);
// Appends the items of an instruction's arguments: a quoted argument with its
// quotes, a word as it stands, a switch ("\h", "\hx", "\*", ...) followed by
// a blank and each argument that follows it; \#, \* and \@ without an
// argument are left out, and a \* keyword is written in its canonical form.
// Control characters other than the tab are dropped from arguments.
void AppendArgumentItems(std::u16string_view text, std::u16string& buffer);
