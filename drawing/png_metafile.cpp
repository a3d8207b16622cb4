// A PNG picture as a Windows metafile: the image read with libpng into a
// device-independent bitmap (grey and palette images with a colour table,
// colour images as 24-bit BGR rows, alpha dropped) and recorded as one
// stretch of it, with a palette for the displays that need one.
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include <png.h>

#include "drawing/object_records.h"
#include "platform/gdi.h"
#include "platform/mathutil.h"

using namespace plat;

namespace {

// Metafile coordinates are signed 16-bit, so no side may exceed this.
constexpr png_uint_32 kMaxSide = 32767;
// The bitmap is held twice at most (rows and the recording); beyond this
// the picture gets no preview.
constexpr std::uint64_t kMaxBitmapBytes = 256ull << 20;

// A moving view of the caller's bytes. It owns nothing, so the buffer has to outlive the read;
// next and remaining move together.
struct PngCursor {
  const BYTE* next = nullptr;
  std::size_t remaining = 0;
};

// Hands over what is left and fills up the rest: with 3 bytes remaining and 8 asked for, 3 are
// copied, 5 are set to zero and remaining becomes 0.
void PngReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* cursor = static_cast<PngCursor*>(png_get_io_ptr(png));
  const std::size_t n = count < cursor->remaining ? count : cursor->remaining;
  if (n != 0) std::memcpy(out, cursor->next, n);
  cursor->next += n;
  cursor->remaining -= n;
  // Past the end the rest reads as zeros; libpng finds the damage itself.
  if (n < count) std::memset(out + n, 0, count - n);
}

// libpng requires that its error function does not return. The jump lands at the setjmp in
// ReadPng, which then returns false; the message is dropped.
void PngErrorJump(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// Failure is reported as null and not as an exception, because the caller is C code that tests the
// pointer. The block is cleared before libpng sees it.
png_voidp PngAlloc(png_structp, png_alloc_size_t size) {
  void* p = ::operator new(size, std::nothrow);
  if (p != nullptr) std::memset(p, 0, size);
  return p;
}
// Must stay the counterpart of the operator new in PngAlloc.
void PngFree(png_structp, png_voidp p) { ::operator delete(p); }

// What the read gives: the bitmap's header and colour table, its rows and
// the resolution.
struct PngImage {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  // One of 1, 4, 8 or 24 once the read has succeeded.
  WORD bitCount = 0;
  // Stays empty for 24-bit pictures; otherwise it holds at most 256 entries.
  std::vector<RGBQUAD> colours;
  // Bytes from one row to the next, padding included.
  std::size_t stride = 0;
  // Holds height times stride bytes, top row first. The row pointers lead into it, so it must not
  // be resized while libpng reads.
  std::vector<BYTE> pixels;
  png_uint_32 resX = 0;  // pixels per metre, 0 unknown
  png_uint_32 resY = 0;
};

// Spreads count greys evenly from black to white: 4 give 0, 85, 170 and 255. The count must be at
// least 2, since count - 1 is the divisor.
void GreyRamp(std::vector<RGBQUAD>& colours, int count) {
  colours.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const BYTE v = static_cast<BYTE>(i * 255 / (count - 1));
    colours[static_cast<std::size_t>(i)] = RGBQUAD{v, v, v, 0};
  }
}

// The read itself, with nothing but plain locals beside the jump target,
// so that the jump back leaves no object half built.  Returns false on any
// libpng error or a picture beyond the limits.
bool ReadPng(png_structp png, png_infop info, PngCursor* cursor, PngImage* image,
             std::vector<png_bytep>* rows) {
  // A libpng error below comes back to this point with a nonzero value. No destructors run on the
  // way, which is why the vectors belong to the caller.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, cursor, PngReadFromMemory);
  // With these limits libpng itself raises an error for a larger picture while it reads the
  // header.
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int depth = png_get_bit_depth(png, info);
  const int type = png_get_color_type(png, info);
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return false;
  image->width = width;
  image->height = height;
  // The conversions down to png_set_interlace_handling are only requests. They have to come after
  // the header is known and before png_read_update_info puts them into effect.
  if (type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
  if (depth == 16) png_set_strip_16(png);
  // A depth of 16 has just been reduced, so it counts as 8 bits for the bitmap.
  WORD bits = static_cast<WORD>(depth > 8 ? 8 : depth);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
    // The ramp follows the source depth, not the final bit count: a 2-bit image is widened to
    // bytes below, but its pixels keep the values 0 to 3, which index a ramp of four.
    GreyRamp(image->colours, depth == 1 ? 2 : depth == 2 ? 4 : depth == 4 ? 16 : 256);
  } else if (type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &palette, &count) != 0 && palette != nullptr) {
      // The colour table built later has room for 256 entries, so a longer palette is cut.
      if (count > 256) count = 256;
      for (int i = 0; i < count; ++i)
        image->colours.push_back(RGBQUAD{palette[i].blue, palette[i].green, palette[i].red, 0});
    }
  } else {
    // Bitmap rows want blue first, where PNG delivers red first.
    png_set_bgr(png);
    bits = 24;
  }
  // Depths the bitmap has no form for are unpacked to a byte a pixel.
  if (bits < 8 && bits != 1 && bits != 4) {
    png_set_packing(png);
    bits = 8;
  }
  image->bitCount = bits;
  // With this set, png_read_image goes through all the passes of an interlaced picture and leaves
  // complete rows.
  png_set_interlace_handling(png);
  // From here on the row size describes the converted pixels; asking for it earlier would give the
  // size of the rows in the source format.
  png_read_update_info(png, info);
  const std::uint64_t rowBytes = png_get_rowbytes(png, info);
  // Bitmap rows begin at multiples of four bytes: five 24-bit pixels take 15 bytes, which become
  // 16.
  const std::uint64_t stride = (rowBytes + 3) & ~std::uint64_t{3};
  const std::uint64_t total = stride * height;
  // Tested before the allocation, with the product formed in 64 bits.
  if (rowBytes == 0 || total > kMaxBitmapBytes) return false;
  image->stride = static_cast<std::size_t>(stride);
  image->pixels.assign(static_cast<std::size_t>(total), 0);
  rows->resize(height);
  // The pointers run from the top row downwards, which is why the header later states a negative
  // height.
  for (png_uint_32 y = 0; y < height; ++y) (*rows)[y] = image->pixels.data() + std::size_t{y} * image->stride;
  png_read_image(png, rows->data());
  // Damage behind the image data raises an error here too and makes the whole read fail.
  png_read_end(png, nullptr);
  png_uint_32 x = 0, yRes = 0;
  int unit = 0;
  // Only a resolution in metres is taken. A missing horizontal value borrows the vertical one;
  // without a vertical value both stay 0, meaning unknown.
  if (png_get_pHYs(png, info, &x, &yRes, &unit) != 0 && unit == PNG_RESOLUTION_METER && yRes != 0) {
    image->resX = x != 0 ? x : yRes;
    image->resY = yRes;
  }
  return true;
}

// Builds the variable-length LOGPALETTE in a byte block. The structure already contains one entry,
// so the block has one to spare. The count goes into 16 bits, and both callers stay within that.
HPALETTE MakePalette(const std::vector<PALETTEENTRY>& entries) {
  std::vector<BYTE> block(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
  auto* palette = reinterpret_cast<LOGPALETTE*>(block.data());
  palette->palVersion = 0x300;
  palette->palNumEntries = static_cast<WORD>(entries.size());
  std::memcpy(block.data() + offsetof(LOGPALETTE, palPalEntry), entries.data(),
              entries.size() * sizeof(PALETTEENTRY));
  return CreatePalette(palette);
}

}  // namespace

// Fills all 256 places: 20 greys first, then a cube of 6 by 6 by 6 colours, which is 216.
HPALETTE CreateDefaultPalette() {
  std::vector<PALETTEENTRY> entries(256, PALETTEENTRY{0, 0, 0, 0});
  for (int i = 0; i < 20; ++i) {
    // The greys lie about 13 apart: 0, 13, 26 and so on, with 255 for the last.
    const BYTE v = static_cast<BYTE>(i * 255 / 19);
    entries[static_cast<std::size_t>(i)] = PALETTEENTRY{v, v, v, 0};
  }
  std::size_t k = 20;
  // Steps of 51 reach from 0 to 255 in six levels; the inner loops advance k, which ends at 256.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        entries[k++] = PALETTEENTRY{static_cast<BYTE>(r * 51), static_cast<BYTE>(g * 51),
                                    static_cast<BYTE>(b * 51), 0};
  return MakePalette(entries);
}

HPALETTE CreatePngPalette(const RGBQUAD* colours, std::size_t count) {
  // The upper bound is what the 16-bit entry count of a palette can hold.
  if (colours == nullptr || count == 0 || count > 65535) return nullptr;
  std::vector<PALETTEENTRY> entries(count);
  for (std::size_t i = 0; i < count; ++i)
    entries[i] = PALETTEENTRY{colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue, 0};
  return MakePalette(entries);
}

// Returns a metafile that the caller has to delete, or null. The frame gets two zeros, the size in
// pixels and the resolution in tenths of a dot per inch. It is filled as soon as the image is
// read, so it can hold values even when the recording fails afterwards.
HMETAFILE ConvertPngToMetafile(const BYTE* bytes, std::size_t size, std::int32_t (&frame)[6]) {
  for (std::int32_t& f : frame) f = 0;
  // Eight bytes are the length of the PNG signature, so a shorter input cannot be compared at all.
  if (bytes == nullptr || size < 8 || png_sig_cmp(bytes, 0, 8) != 0) return nullptr;
  png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, PngErrorJump,
                                             PngWarning, nullptr, PngAlloc, PngFree);
  if (png == nullptr) return nullptr;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return nullptr;
  }
  // Starts at the first byte, signature included, since libpng was not told that the signature has
  // been read already.
  PngCursor cursor{bytes, size};
  PngImage image;
  std::vector<png_bytep> rows;
  bool read = false;
  // The vectors in ReadPng can throw when memory runs out, while libpng's own errors come back as
  // false. Both ways meet below, so the libpng structures are freed in either case.
  try {
    read = ReadPng(png, info, &cursor, &image, &rows);
  } catch (...) {
    read = false;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!read) return nullptr;

  frame[2] = static_cast<std::int32_t>(image.width);
  frame[3] = static_cast<std::int32_t>(image.height);
  // 3780 pixels per metre are 96 per inch; 960 is the same value in tenths.
  LONG perMetreX = 3780, perMetreY = 3780;
  frame[4] = frame[5] = 960;
  // Values beyond 31 bits do not fit a LONG, so the default stays for both directions.
  if (image.resY != 0 && image.resX <= 0x7FFFFFFF && image.resY <= 0x7FFFFFFF) {
    perMetreX = static_cast<LONG>(image.resX);
    perMetreY = static_cast<LONG>(image.resY);
    // From metres to tenths of an inch: 2835 pixels per metre give 720, that is 72 per inch.
    frame[4] = MulDiv(perMetreX, 254, 1000);
    frame[5] = MulDiv(perMetreY, 254, 1000);
  }
  const std::size_t colourCount = image.colours.size();
  // Has room for the largest colour table; infoSize below tells how much of it is in use.
  std::vector<BYTE> infoBlock(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(infoBlock.data());
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = static_cast<LONG>(image.width);
  // A negative height marks rows stored from the top down, as ReadPng laid them out. A positive
  // one would turn the picture upside down.
  header->biHeight = -static_cast<LONG>(image.height);
  header->biPlanes = 1;
  header->biBitCount = image.bitCount;
  header->biCompression = BI_RGB;
  header->biSizeImage = static_cast<DWORD>(image.pixels.size());
  header->biXPelsPerMeter = perMetreX;
  header->biYPelsPerMeter = perMetreY;
  header->biClrUsed = static_cast<DWORD>(colourCount);
  if (colourCount != 0)
    std::memcpy(infoBlock.data() + sizeof(BITMAPINFOHEADER), image.colours.data(), colourCount * sizeof(RGBQUAD));
  const std::size_t infoSize = sizeof(BITMAPINFOHEADER) + colourCount * sizeof(RGBQUAD);

  HDC dc = CreateMetaFileA(nullptr);
  if (dc == nullptr) return nullptr;
  SetStretchBltMode(dc, COLORONCOLOR);
  // A table with fewer than two colours is not worth a palette, so 24-bit pictures get the default
  // one, as does a picture whose own palette could not be made.
  HPALETTE palette = colourCount > 1 ? CreatePngPalette(image.colours.data(), colourCount) : nullptr;
  if (palette == nullptr) palette = CreateDefaultPalette();
  bool selected = false;
  if (palette != nullptr && SelectPalette(dc, palette, TRUE) != nullptr) {
    selected = true;
    RealizePalette(dc);
  }
  const INT w = static_cast<INT>(image.width);
  const INT h = static_cast<INT>(image.height);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  // The window has the size of the picture in pixels, so the bitmap covers it exactly and scales
  // with whatever viewport the player sets.
  SetWindowExtEx(dc, w, h, nullptr);
  const INT lines = StretchDIBits(dc, 0, 0, w, h, 0, 0, w, h, image.pixels.data(), image.pixels.size(),
                                  reinterpret_cast<const BITMAPINFO*>(infoBlock.data()), infoSize,
                                  DIB_RGB_COLORS, SRCCOPY);
  // The stock palette goes back in before the palette is deleted below, since a selected one must
  // not be deleted.
  if (selected) SelectPalette(dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), TRUE);
  HMETAFILE metafile = CloseMetaFile(dc);
  if (palette != nullptr) DeleteObject(palette);
  // No lines recorded means the picture is not in the metafile, so the empty result is given up
  // and null returned.
  if (lines == 0 && metafile != nullptr) {
    DeleteMetaFile(metafile);
    metafile = nullptr;
  }
  return metafile;
}
