// Binary search over constant tables of UTF-16 names, and the small text and
// number helpers shared across the filter.
//
// A name table is an array of pointers to NUL-terminated UTF-16 strings sorted
// ascending by unsigned code unit (a prefix sorts before its extensions).
// Every search returns the table index of the matching name, or -1; a count of
// 0 or less gives -1.  Nothing here allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Exact search for a NUL-terminated key.
std::int32_t FindName(const char16_t* key, const char16_t* const* table, std::int32_t count);
// Exact search for a key of the given length (no terminator needed).  A name
// matches only when it ends right after the key's length.
std::int32_t FindNameN(const char16_t* key, std::size_t keyLength,
                       const char16_t* const* table, std::int32_t count);
inline std::int32_t FindName(std::u16string_view key, const char16_t* const* table,
                             std::int32_t count) {
  return FindNameN(key.data(), key.size(), table, count);
}

// The same over an array of records of `stride` bytes whose first member is the
// name pointer.
std::int32_t FindNameInRecords(const char16_t* key, const void* records, std::size_t stride,
                               std::int32_t count);
std::int32_t FindNameNInRecords(const char16_t* key, std::size_t keyLength, const void* records,
                                std::size_t stride, std::int32_t count);
inline std::int32_t FindNameInRecords(std::u16string_view key, const void* records,
                                      std::size_t stride, std::int32_t count) {
  return FindNameNInRecords(key.data(), key.size(), records, stride, count);
}

// Search through an index array that lists the table's names in sorted order;
// returns the name's own table index (the element of the index array).
std::int32_t FindNameIndexed(const char16_t* key, const char16_t* const* table,
                             const std::int32_t* order, std::int32_t count);

// ASCII case-insensitive search (only A-Z are folded to a-z); the table is
// sorted in folded order.
std::int32_t FindNameNoCase(const char16_t* key, const char16_t* const* table, std::int32_t count);
std::int32_t FindNameNoCaseN(const char16_t* key, std::size_t keyLength,
                             const char16_t* const* table, std::int32_t count);
std::int32_t FindNameNoCaseIndexed(const char16_t* key, const char16_t* const* table,
                                   const std::int32_t* order, std::int32_t count);

// Lenient decimal reader of field instructions and host text: leading spaces
// and tabs, an optional sign, digits up to the first non-digit.  On overflow
// of the unsigned 32-bit range the result is INT_MAX/INT_MIN when saturating,
// else -1.  Null, empty or digit-less text gives 0.
std::int32_t ParseDecimal(const char16_t* text, bool saturate);
std::int32_t ParseDecimal(std::u16string_view text, bool saturate);

// Writes the digits of `value` (taken as unsigned 32-bit) in `radix` (2..36),
// digits 0-9 then a-z, followed by NUL; with `negative` a '-' comes first and
// the value is negated.  The buffer holds at least kFormatIntegerBufferSize
// code units.  Returns the number of code units written before the NUL.
inline constexpr std::size_t kFormatIntegerBufferSize = 34;
std::size_t FormatInteger(std::uint32_t value, char16_t* buffer, std::uint32_t radix,
                          bool negative);
std::u16string FormatInteger(std::int64_t value, std::uint32_t radix = 10);

// True when the first n code units are equal ignoring ASCII case, or both
// strings end at the same position before that.
bool EqualsNoCaseN(const char16_t* a, const char16_t* b, std::size_t n);

// In-place edits of wide strings; only ASCII letters change case.
bool MakeUpperAscii(std::u16string& text);
bool MakeLowerAscii(std::u16string& text);
void ReplaceChar(std::u16string& text, char16_t from, char16_t to);
void TabsToCommas(std::u16string& text);
void CommasToTabs(std::u16string& text);
// Removes leading and trailing U+0020 (other white space stays); returns the
// new length.
std::size_t TrimSpaces(std::u16string& text);

// Index of the canonical content type for an alias image type; any other index
// is returned unchanged.
std::int32_t CanonicalContentType(std::int32_t contentTypeIndex);
