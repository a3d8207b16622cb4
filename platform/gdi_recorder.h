// The metafile recorder behind CreateMetaFileA, shared by the drawing calls
// and the EMF conversion (platform layer only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/gdi.h"

namespace plat {

// Bytes appended to a record after its 16-bit parameters.
struct ByteSpan {
  const BYTE* data;
  std::size_t size;
};

// Records Windows-metafile records into memory; CloseRecording adds the end
// record and writes the 18-byte header (type 1, 9 words, version 0x0300,
// size in words, objects created, largest record in words, 0).
class MetaFileRecorder final : public DeviceContext {
 public:
  MetaFileRecorder();
  MetaFileRecorder* Recorder() noexcept override { return this; }
  MetaFileObject* CloseRecording() override;

  // Appends one record: the size in words, the function, the parameters,
  // then the tail spans (padded to a whole word).  False, with nothing
  // appended, when the metafile would exceed kMaxMetafileBytes or memory
  // runs out.
  bool AddRecord(WORD function, std::initializer_list<WORD> params,
                 std::initializer_list<ByteSpan> tail = {});
  // The object slot of a palette in this recording, writing its
  // META_CREATEPALETTE first when it has none; -1 on failure.
  std::int32_t PaletteSlot(const PaletteObject& object);

  INT stretchMode = BLACKONWHITE;
  POINT windowOrg{0, 0};
  SIZE windowExt{1, 1};
  HPALETTE palette = nullptr;  // null: the stock palette

 private:
  std::vector<BYTE> bytes_;
  std::uint32_t largestRecord_ = 3;  // words; the end record at least
  std::uint16_t objects_ = 0;
  std::vector<std::pair<std::uint64_t, std::uint16_t>> paletteSlots_;  // serial, slot
};

// Whether a value fits a signed 16-bit record field.
inline bool FitsInt16(std::int64_t v) noexcept { return v >= -32768 && v <= 32767; }

}  // namespace plat
