// One finished host text block of a story, with the range of story
// characters it covers and the floating objects anchored in it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "drawing/story_objects.h"
#include "hostdoc/string_list.h"
#include "hostdoc/text_layout.h"
#include "platform/types.h"
#include "runtime/memory.h"

class CSubDocOwner;

// Picture bytes of an inline object record that the block leaves zero, to be
// read straight into the output block when the block is copied there, so
// that a picture's bytes are written once.  Offsets are the block's.
struct FT_DEFERRED_BYTES {
  std::size_t payload = 0;  // the record's picture payload
  std::size_t at = 0;       // its picture bytes, the payload's last
  std::uint32_t size = 0;
  std::shared_ptr<CFObj> object;
};
using DeferredByteList = std::vector<FT_DEFERRED_BYTES>;

class CFTXTB {
 public:
  CFTXTB(DWORD first, DWORD last) noexcept : firstChar(first), lastChar(last) {}
  ~CFTXTB() = default;
  CFTXTB(const CFTXTB&) = delete;
  CFTXTB& operator=(const CFTXTB&) = delete;

  // Adds n zero bytes as a new floating-object record of the block and
  // returns their address; null when n is 60 or less (no floating head fits)
  // or the block holds as many records as its 16-bit count can tell.
  BYTE* ReserveFloatingObject(std::size_t n);
  // Appends `count` floating-object records laid out back to back in
  // `records` (`n` bytes); false, with nothing added, when the block's
  // 16-bit record count cannot take them.
  bool AppendFloatingObjects(const BYTE* records, std::size_t n, std::size_t count);
  // The number of floating-object records of the block.
  std::size_t FloatingObjectCount() const;
  // Fills the list with the block's names (emptied first); returns their count.
  std::size_t LoadBlockNames(CStringList& names) const;
  // Replaces the block's name section by the list.
  void RewriteNameList(const CStringList& names);
  // Translates a link index from the document name list into the block's
  // own list, adding the name when needed; true when the name section grew.
  bool RemapBlockNames(const CStringList& documentNames, WORD& linkIndex);
  // Inserts the object character at position p and an inline object record
  // of `recordSize` bytes (at least its 20-byte head), moving every position
  // at or after p; returns the record, zero but for its payload size.  The
  // link index and the transparency from `opacity` (16.16, 0x10000 opaque)
  // go into the object extension.  A block that would then hold more than
  // its 16-bit positions address is error 9.
  BYTE* InsertInlineObject(std::size_t recordSize, DWORD p, WORD linkIndex, DWORD opacity);

  const BYTE* Data() const noexcept { return bytes.Data(); }
  std::size_t Size() const noexcept { return bytes.Size(); }
  // The block's bytes become n zero bytes; returns them.
  BYTE* Assign(std::size_t n);
  // Inserts n bytes at `at` (copied from source, or zero), the later bytes
  // moving up; returns their address.
  BYTE* Insert(std::size_t at, std::size_t n, const BYTE* source = nullptr);
  void Erase(std::size_t at, std::size_t n);
  // Copies the block to p with its deferred picture bytes read in place by
  // the owner (error 9 without one); returns the address after the block.
  BYTE* CopyTo(BYTE* p, CSubDocOwner* owner) const;

  CByteBuffer bytes;
  // In ascending order; Insert and Erase move them with the bytes.
  DeferredByteList deferred;
  DWORD firstChar = 0;
  DWORD lastChar = 0;
  ShapeList floatingObjects;
};

// Makes room for one character at position p in `count` consecutive host
// table records starting at `records`.
void ShiftTableCellBounds(BYTE* records, std::size_t count, DWORD p);
// The layout of a finished block of `size` bytes; error 9 when its parts do
// not fill it exactly.
HB_TEXT_LAYOUT LayoutTextBlock(const BYTE* block, std::size_t size);
