// The field import's state: the stack of open fields, the running host-field
// counter, the host field that text runs are bound to, the keep table of
// field types and the buffer in which a field's data is built.
//
// A host field is one HB_FIELD record of the story and the runs that carry
// its id.  Only one host field is open at a time: every run the importer
// begins while it is open carries its id, lock byte and kind.  Fields
// without text (page numbers, page counts, bookmark fields) are opened and
// closed at once around one empty run; fields with a result (code fields,
// hyperlinks, content controls) stay open until their end, and CloseHostField
// makes sure they keep at least one run.  The other import subsystems use
// these members of the importer:
//   OpenHostField (kind, lock)   a new id from the counter, the field open;
//                                false when the 16-bit ids are used up
//   CloseHostField (mode)        closes the open field (modes below)
//   DiscardHostField (id, flag)  removes a field and its id from the story
//   IsFieldTypeKept (type)       whether the host keeps fields of the type
//   AddPageField                 a page-number field at the current position
//   FieldState ()                this record
//   CloseSdtField ()             ends a content control's field early, before
//                                a page field takes its place
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fields/field_names.h"
#include "fields/field_records.h"
#include "fields/form_fields.h"
#include "platform/types.h"

// One open field, from its begin mark (or w:fldSimple) to its end.
struct CFieldFrame {
  // States.
  static constexpr std::int32_t kInInstruction = 19;
  static constexpr std::int32_t kInResult = 20;
  static constexpr std::int32_t kEnded = 21;
  // Flag bits.
  static constexpr std::uint32_t kResultHidden = 0x1;        // nested fields inherit it
  static constexpr std::uint32_t kPending = 0x4;             // evaluate at separate or end
  static constexpr std::uint32_t kHostField = 0x8;           // close the host field at the end
  static constexpr std::uint32_t kCodeField = 0x100;         // the host field is a code field
  static constexpr std::uint32_t kMayBeCodeField = 0x200;
  static constexpr std::uint32_t kInsideCodeField = 0x400;   // an outer frame has or may get one
  static constexpr std::uint32_t kPageFieldMade = 0x800;     // result dropped; the page field
                                                             // takes the result's run format
  static constexpr std::uint32_t kDirty = 0x2000;
  static constexpr std::uint32_t kLocked = 0x4000;
  static constexpr std::uint32_t kSimple = 0x8000;           // w:fldSimple
  static constexpr std::uint32_t kFormFieldData = 0x10000;   // the begin mark had w:ffData

  std::int32_t state = 0;
  std::int32_t type = 0;
  std::uint32_t flags = 0;
  // The story's character count when the frame was pushed, and again at the
  // separate mark.
  std::int32_t start = 0;
  std::u16string instruction;
};

// The host field that runs are bound to; id 0 when none is open.
struct FI_OPEN_HOST_FIELD {
  WORD id = 0;
  BYTE lock = 0;
  BYTE kind = 0;
  std::int32_t type = 0;
};

// Modes of CloseHostField.
inline constexpr std::uint32_t kCloseTakeEmptyRun = 0x1;  // may stamp an empty last run
inline constexpr std::uint32_t kCloseAddBlank = 0x2;      // may add a blank for its text
inline constexpr std::uint32_t kCloseDropEmpty = 0x4;     // drops a field without text

// Ids are 16-bit: no host field is made beyond this one.
inline constexpr DWORD kLastHostFieldId = 0xFFFF;
// A field's data beyond this size is not handed over: the record goes into
// every text block the field's runs reach, so its size multiplies with the
// length of the result.  The field's result is then imported as text.
inline constexpr std::size_t kMaxFieldDataBytes = std::size_t{1} << 18;

// The content control being read: the outermost w:sdt of a nest whose
// properties are captured and become a host field (kind 7).  Idle: nesting
// 0, level -1, no field.
struct FI_SDT_STATE {
  // 0: no control recorded; 1 once the recorded control's capture began;
  // each w:sdt nested in it adds 1 while it is open.
  std::int32_t nesting = 0;
  // Level of the recorded control: 0 cell, 1 run, 2 block, 3 row.
  std::int32_t level = -1;
  // Lock of its w:sdtPr: 0 unlocked, 1 sdtLocked, 2 contentLocked,
  // 3 sdtContentLocked.
  BYTE lock = 0;
  // The host field its capture made; 0 when it made none.  Only this field
  // is ever closed for the control.
  WORD fieldId = 0;
};

struct FI_FIELD_STATE {
  // One byte per field type: non-zero when the host keeps fields of it.
  std::array<BYTE, fld::kTypeCount> keep{};
  // Open frames: frames[1 .. depth]; slot 0 is unused and the vector only
  // grows.
  std::int32_t depth = 0;
  std::vector<CFieldFrame> frames;
  // The last id given out, shared by every host field of the import.
  DWORD counter = 0;
  FI_OPEN_HOST_FIELD open;
  HB_FIELD_INFO info;
  // A code field's data while it is built.
  std::u16string data;
  // The w:ffData of the field being read.
  FF_DATA formField;

  // Null at depth 0.
  CFieldFrame* Current() noexcept { return depth > 0 ? &frames[static_cast<std::size_t>(depth)] : nullptr; }
  const CFieldFrame* Current() const noexcept {
    return depth > 0 ? &frames[static_cast<std::size_t>(depth)] : nullptr;
  }
  CFieldFrame* Parent() noexcept {
    return depth > 1 ? &frames[static_cast<std::size_t>(depth) - 1] : nullptr;
  }
};
