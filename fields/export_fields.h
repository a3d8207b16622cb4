// The field export's state: the field records of the current text block,
// found by id and kind through an index, and the field that is open.
//
// A host field is the record and the runs that carry its id.  The body
// writer records the id and kind of a run that begins a field (its open
// field) and calls CFExport::WriteFieldStart, writes the field's runs as its
// result, and calls CFExport::EndField when they end:
//
//   begin mark  <w:r><w:fldChar w:fldCharType="begin"/></w:r>
//   instruction <w:r><w:instrText xml:space="preserve"> PAGE </w:instrText></w:r>
//   separate    <w:r><w:fldChar w:fldCharType="separate"/></w:r>  (when it has a result)
//   result      the field's runs
//   end mark    <w:r><w:fldChar w:fldCharType="end"/></w:r>
//
// A record's data is read only inside the record as the block reader
// measured it; a record whose data lacks the terminators its kind needs
// writes no marks, and its runs are plain text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fields/form_fields.h"
#include "platform/types.h"

// One field record of the current block.
struct FE_FIELD_RECORD {
  WORD id = 0;
  BYTE kind = 0;
  DWORD parameter = 0;
  const BYTE* data = nullptr;  // inside the block
  std::size_t dataSize = 0;

  // The data as UTF-16 units (an odd last byte left out).
  std::u16string Units() const;
};

struct FE_FIELD_STATE {
  std::vector<FE_FIELD_RECORD> records;
  // (id << 8 | kind, first record of that key), sorted by key.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> index;
  // The field type of the open code field, 0 none.
  std::int32_t type = 0;
  FF_DATA formField;

  // The first record of the id and kind; null when there is none.
  const FE_FIELD_RECORD* Find(WORD id, BYTE kind) const noexcept;
};
