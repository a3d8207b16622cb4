// Layout of the host object records the import writes (the payloads after
// the inline and floating heads of hostdoc/records.h), and the placeable
// header of Windows metafiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "drawing/story_objects.h"
#include "platform/gdi.h"
#include "platform/types.h"

// Picture payload: a 24-byte head (0, 220, payload size, scale, the narrow
// name's length at 16, the file-type extension at 20), then either the
// narrow name and its UTF-16 copy (52 + n + 2c bytes in all) or two zero
// bytes and the picture bytes (26 + bytes, 22 more for a generated
// placeable header).
inline constexpr std::uint32_t kPictureHeadBytes = 24;
inline constexpr std::uint32_t kDataBodyBytes = 26;
inline constexpr std::uint32_t kNameBodyBytes = 52;
// The narrow name's length is read back as a signed 16-bit value.
inline constexpr std::size_t kMaxNarrowName = 32767;
// Custom data (charts, barcodes, stored drawings): version, 16, byte count,
// 0, then the bytes and a picture payload.
inline constexpr std::uint32_t kDataHeadBytes = 16;
// OLE payload: 42-byte head, the storage, 16 bytes of tail.
inline constexpr std::uint32_t kOleHeadBytes = 42;
inline constexpr std::uint32_t kOleExtraBytes = 58;
inline constexpr char kOleClassName[] = "CQzobjItem";
// An embedding of at most this many bytes is not taken for an OLE object.
inline constexpr std::size_t kMinOleStorage = 512;

inline constexpr std::size_t kPlaceableBytes = CFObj::kPlaceableHeaderBytes;

// Zeroes the header and writes the key, the box, the units and the checksum.
void MakePlaceableHeader(BYTE (&header)[kPlaceableBytes], std::int16_t left, std::int16_t top,
                         std::int16_t right, std::int16_t bottom, WORD unitsPerInch);
// XOR of the ten 16-bit words before the checksum.
WORD PlaceableChecksum(const BYTE* header);
// True for at least 22 bytes with the key whose checksum matches, or is 0
// (then filled in when `fill` is set).
bool CheckPlaceableHeader(BYTE* bytes, std::size_t size, bool fill);
// The file-type field of a picture head for a content type: three letters
// and a NUL, 0 for a type the host has no extension for.
std::uint32_t PictureExtension(std::int32_t contentType);

// The storage bytes with `metafile` cached as their content picture of
// `width` by `height` twips; false (and `out` empty) when a storage step
// fails.  The metafile is handed over in every case.
bool CachePreview(const std::vector<std::uint8_t>& storage, plat::HMETAFILE metafile,
                  std::int32_t width, std::int32_t height, std::vector<std::uint8_t>& out);

// A PNG as a Windows metafile of its pixels, null when it cannot be read or
// exceeds 32767 pixels a side; `frame` receives 0, 0, the width and height
// in pixels and the resolutions in tenths of dots per inch (960 without a
// resolution of its own).
plat::HMETAFILE ConvertPngToMetafile(const BYTE* bytes, std::size_t size, std::int32_t (&frame)[6]);
// The 256-entry palette of pictures without one (20 greys, the 6 x 6 x 6
// colour cube, black), and a palette of a bitmap's colour table.
plat::HPALETTE CreateDefaultPalette();
plat::HPALETTE CreatePngPalette(const plat::RGBQUAD* colours, std::size_t count);
