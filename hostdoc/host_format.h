// Small conversions around the host records: interning of format records,
// the floating-object head made from other object heads, and the text
// functions both directions share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hostdoc/records.h"
#include "platform/types.h"

class CGlobalMem;

// 1-based index of the first record equal byte for byte; when there is none,
// 0 with `findOnly`, else the record is appended and its index returned
// (0 when the list already holds 65535 records).
WORD FindOrAddParaFormat(std::vector<HB_PARA_FORMAT_FULL>& list, const HB_PARA_FORMAT_FULL& f,
                         bool findOnly);
WORD FindOrAddCharFormat(std::vector<HB_CHAR_FORMAT_FULL>& list, const HB_CHAR_FORMAT_FULL& f,
                         bool findOnly);
WORD FindOrAddCellFormat(std::vector<HB_CELL_FORMAT_FULL>& list, const HB_CELL_FORMAT_FULL& f,
                         bool findOnly);

// Hash index of a cell-format list, so that interning costs the same with
// ten formats as with sixty thousand.  Entries appended without a lookup are
// indexed at the next one; a list that shrank is indexed again.  Whoever
// changes entries in place, or clears and refills the list, calls Forget.
struct HB_CELL_FORMAT_INDEX {
  std::unordered_multimap<std::uint64_t, std::uint32_t> slots;  // hash -> 0-based index
  std::size_t count = 0;  // list entries indexed
  void Forget() noexcept {
    slots.clear();
    count = 0;
  }
};
// The same as above, through the list's index.
WORD FindOrAddCellFormat(std::vector<HB_CELL_FORMAT_FULL>& list, HB_CELL_FORMAT_INDEX& index,
                         const HB_CELL_FORMAT_FULL& f, bool findOnly);

// The 60-byte floating head of a page-frame record of `size` bytes (36-byte
// head and what follows).  The trailing area is used only when it lies
// inside the record.
void MakeFloatHeaderFromPageFrame(HB_FLOAT_OBJECT& out, const BYTE* record,
                                  std::size_t size) noexcept;
// The same from an inline object head and its extension (null when absent).
void MakeFloatHeaderFromInlineObject(HB_FLOAT_OBJECT& out, const HB_OBJECT& head,
                                     const HB_OBJECT_EXT* ext) noexcept;

// Upper case of one character: 0-96 unchanged, a-z less 32, others by the
// simple Unicode mapping (unchanged when there is none).
char16_t UpperCaseChar(char16_t c) noexcept;
// The character in the code page: the bytes written (a NUL added when there
// is room), 0 when it has no exact form there.
int CharToCodePage(UINT codePage, char16_t c, char* dest, int destSize) noexcept;
// Frees the holder's block; a non-empty string goes into a new movable,
// zero-initialised block with its terminator.
void CopyStringToGlobalMemory(std::u16string_view text, CGlobalMem& holder);
// Character of an entity reference (the text after '&', without ';'): "#"
// and decimal digits (codes below 32 or above 65535 give 'X'), or amp, apos,
// gt, lt, nbsp, quot; 0 otherwise.
char16_t DecodeEntityReference(std::u16string_view name) noexcept;
