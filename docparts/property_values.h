// Number texts of user-defined document properties: which value texts the
// host can read as a Double or an Int32, on import (where others are
// dropped) and on export (where others are written as strings).
#pragma once

#include <string>
#include <string_view>

// The format id of user-defined properties (upper case).
inline constexpr std::u16string_view kUserPropertiesFmtid = u"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";

// Every comma of the text becomes a full stop; true when the text is then a
// finite decimal number: an optional sign, digits with at most one full
// stop (at least one digit), an optional exponent.
bool NormalizeDoubleText(std::u16string& text);
// True for an optional '-' followed by decimal digits whose value lies in
// the signed 32-bit range (leading zeros allowed).
bool IsInt32Text(std::u16string_view text);
