// Release helpers for metafile and object handles, the two placeholder
// metafiles the drawing code patches, and small constant tables shared by the
// readers and writers (basic colour names, character entities).
#pragma once

#include <cstdint>

#include "platform/gdi.h"
#include "platform/types.h"

// Null-safe releases; each returns the platform call's result, or 0 for a
// null handle.
BOOL DeleteEnhMetaFileIfAny(plat::HENHMETAFILE metafile);
BOOL DeleteMetaFileIfAny(plat::HMETAFILE metafile);
BOOL DeleteObjectIfAny(plat::HGDIOBJ object);
// Abandons a recording: closes the context and deletes the metafile it gives.
void CloseAndDeleteMetaFile(plat::HDC dc);
// Closes the recording held in *dc, clears the variable and returns the
// metafile; null (and nothing changed) when the variable is null.
plat::HMETAFILE DetachMetaFile(plat::HDC* dc);

// Placeholder metafiles (standard Windows metafiles in memory form).
// Filled rectangle: cy/cx at offsets 34/36 and 68/66, colour at 44.
inline constexpr std::uint32_t kFilledRectMetafileSize = 76;
extern const BYTE kFilledRectMetafile[kFilledRectMetafileSize];
inline constexpr std::uint32_t kFilledRectCyOffset = 34;
inline constexpr std::uint32_t kFilledRectCxOffset = 36;
inline constexpr std::uint32_t kFilledRectColorOffset = 44;
inline constexpr std::uint32_t kFilledRectRightOffset = 66;
inline constexpr std::uint32_t kFilledRectBottomOffset = 68;
// Framed rectangle: cy/cx at offsets 34/36 (window extent) and 44/46
// (rectangle bottom and right).
inline constexpr std::uint32_t kFramedRectMetafileSize = 58;
extern const BYTE kFramedRectMetafile[kFramedRectMetafileSize];
inline constexpr std::uint32_t kFramedRectCyOffset = 34;
inline constexpr std::uint32_t kFramedRectCxOffset = 36;
inline constexpr std::uint32_t kFramedRectBottomOffset = 44;
inline constexpr std::uint32_t kFramedRectRightOffset = 46;

// The 16 basic colour names, sorted for FindName, and their COLORREF values
// (0x00BBGGRR) at the same positions.
inline constexpr std::int32_t kBasicColourCount = 16;
extern const char16_t* const BasicColourNameTable[kBasicColourCount];
extern const COLORREF BasicColourValueTable[kBasicColourCount];

// Character entities, sorted by name for FindNameInRecords.
struct FR_ENTITY {
  const char16_t* name;
  std::uint64_t code;
};
static_assert(sizeof(FR_ENTITY) == 16);
inline constexpr std::int32_t kEntityCount = 6;
extern const FR_ENTITY EntityTable[kEntityCount];

// The tables are constant data; kept so that load-time code has one call each.
inline void InitBasicColourNames() {}
inline void InitEntityNames() {}
