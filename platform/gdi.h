// GDI metafiles of the host platform: Windows metafiles (WMF) and enhanced
// metafiles (EMF) held in memory, a recorder of the few drawing calls the
// filter makes, palettes, and a screen device context.
//
// A handle points to an object of this layer.  Metafile handles own their
// bytes, which were checked when the handle was made: a Windows metafile
// from its header through its end record, an enhanced metafile through its
// declared size.  Nothing here draws: a recording writes records, and the
// EMF-to-WMF conversion embeds the enhanced metafile whole (see
// GetWinMetaFileBits).  Every size and offset taken from metafile bytes is
// checked against the buffer that holds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace plat {

// ---------------------------------------------------------------------------
// Handles

// Base of everything a GDI handle points to.
class GdiObject {
 public:
  GdiObject();
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  virtual ~GdiObject() = default;
  // Stock objects live for the whole process; DeleteObject leaves them.
  virtual bool IsStock() const noexcept { return false; }
  // A number no other object of the process has had.
  std::uint64_t Serial() const noexcept { return serial_; }

 private:
  std::uint64_t serial_;
};

// A finished Windows metafile: the bytes from its 18-byte header through its
// end record.
class MetaFileObject : public GdiObject {
 public:
  MetaFileObject() = default;
  explicit MetaFileObject(std::vector<BYTE> bits) : bits_(std::move(bits)) {}
  const std::vector<BYTE>& Bits() const noexcept { return bits_; }

 private:
  std::vector<BYTE> bits_;
};

// A finished enhanced metafile: its nBytes bytes, header record first.
class EnhMetaFileObject : public GdiObject {
 public:
  EnhMetaFileObject() = default;
  explicit EnhMetaFileObject(std::vector<BYTE> bits) : bits_(std::move(bits)) {}
  const std::vector<BYTE>& Bits() const noexcept { return bits_; }

 private:
  std::vector<BYTE> bits_;
};

struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};
static_assert(sizeof(PALETTEENTRY) == 4);

// A logical palette: its version and entries.
class PaletteObject : public GdiObject {
 public:
  PaletteObject(WORD version, std::vector<PALETTEENTRY> entries, bool stock = false)
      : version_(version), entries_(std::move(entries)), stock_(stock) {}
  bool IsStock() const noexcept override { return stock_; }
  WORD Version() const noexcept { return version_; }
  const std::vector<PALETTEENTRY>& Entries() const noexcept { return entries_; }

 private:
  WORD version_;
  std::vector<PALETTEENTRY> entries_;
  bool stock_;
};

class MetaFileRecorder;

// A device context.  A recording metafile context returns its finished
// metafile from CloseRecording; other contexts return null.
class DeviceContext : public GdiObject {
 public:
  virtual MetaFileObject* CloseRecording() { return nullptr; }
  // The recorder behind a metafile context, else null.
  virtual MetaFileRecorder* Recorder() noexcept { return nullptr; }
  // Whether GetDC made this context (ReleaseDC frees only those).
  virtual bool IsScreen() const noexcept { return false; }
};

using HGDIOBJ = GdiObject*;
using HMETAFILE = MetaFileObject*;
using HENHMETAFILE = EnhMetaFileObject*;
using HPALETTE = PaletteObject*;
using HDC = DeviceContext*;

// Each deletes the object behind a non-null handle and returns TRUE; FALSE
// for a null handle.  A stock object is left alone (TRUE).
BOOL DeleteObject(HGDIOBJ object);
BOOL DeleteMetaFile(HMETAFILE metafile);
BOOL DeleteEnhMetaFile(HENHMETAFILE metafile);

// ---------------------------------------------------------------------------
// Constants

inline constexpr INT DEFAULT_PALETTE = 15;  // GetStockObject
inline constexpr INT BLACKONWHITE = 1;      // stretch modes
inline constexpr INT WHITEONBLACK = 2;
inline constexpr INT COLORONCOLOR = 3;
inline constexpr INT HALFTONE = 4;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr UINT DIB_PAL_COLORS = 1;
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_BITFIELDS = 3;
inline constexpr INT MM_TEXT = 1;
inline constexpr INT MM_ISOTROPIC = 7;
inline constexpr INT MM_ANISOTROPIC = 8;
// GetDeviceCaps indexes.
inline constexpr INT HORZSIZE = 4;
inline constexpr INT VERTSIZE = 6;
inline constexpr INT HORZRES = 8;
inline constexpr INT VERTRES = 10;
inline constexpr INT BITSPIXEL = 12;
inline constexpr INT PLANES = 14;
inline constexpr INT LOGPIXELSX = 88;
inline constexpr INT LOGPIXELSY = 90;

// Windows metafile record functions written or recognised here.
inline constexpr WORD META_EOF = 0x0000;
inline constexpr WORD META_REALIZEPALETTE = 0x0035;
inline constexpr WORD META_SETSTRETCHBLTMODE = 0x0107;
inline constexpr WORD META_SETBKCOLOR = 0x0201;
inline constexpr WORD META_SETWINDOWORG = 0x020B;
inline constexpr WORD META_SETWINDOWEXT = 0x020C;
inline constexpr WORD META_SELECTPALETTE = 0x0234;
inline constexpr WORD META_RECTANGLE = 0x041B;
inline constexpr WORD META_ESCAPE = 0x0626;
inline constexpr WORD META_EXTTEXTOUT = 0x0A32;
inline constexpr WORD META_STRETCHDIB = 0x0F43;
inline constexpr WORD META_CREATEPALETTE = 0x00F7;
inline constexpr WORD MFCOMMENT = 0x000F;  // META_ESCAPE function
// Identifier of the comment records that carry an enhanced metafile ("WMFC").
inline constexpr DWORD kEmfCommentIdentifier = 0x43464D57;
// Largest enhanced-metafile fragment of one such record.
inline constexpr DWORD kEmfCommentFragment = 8192;

// Enhanced metafile records and signature.
inline constexpr DWORD EMR_HEADER = 1;
inline constexpr DWORD EMR_EOF = 14;
inline constexpr DWORD ENHMETA_SIGNATURE = 0x464D4520;  // " EMF"

// The largest metafile this layer makes or accepts, in bytes.
inline constexpr std::uint32_t kMaxMetafileBytes = 0x7FFFFFFF;

// ---------------------------------------------------------------------------
// Structures (in memory as on the platform)

struct LOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];  // palNumEntries entries follow the head
};
static_assert(sizeof(LOGPALETTE) == 8);

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];  // the colour table follows the header
};
static_assert(sizeof(BITMAPINFO) == 44);

struct RECTL {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
static_assert(sizeof(RECTL) == 16);

struct SIZEL {
  LONG cx;
  LONG cy;
};
static_assert(sizeof(SIZEL) == 8);

// The header record of an enhanced metafile, 108 bytes in its longest form.
struct ENHMETAHEADER {
  DWORD iType;
  DWORD nSize;
  RECTL rclBounds;  // device units, inclusive
  RECTL rclFrame;   // hundredths of a millimetre, inclusive
  DWORD dSignature;
  DWORD nVersion;
  DWORD nBytes;
  DWORD nRecords;
  WORD nHandles;
  WORD sReserved;
  DWORD nDescription;
  DWORD offDescription;
  DWORD nPalEntries;
  SIZEL szlDevice;       // reference device, pixels
  SIZEL szlMillimeters;  // reference device, millimetres
  DWORD cbPixelFormat;
  DWORD offPixelFormat;
  DWORD bOpenGL;
  SIZEL szlMicrometers;
};
static_assert(sizeof(ENHMETAHEADER) == 108);

// Where the parts of a device-independent bitmap lie.  Offsets count from
// the start of the bitmap-information block (the header).
struct DibLayout {
  std::uint32_t headerSize = 0;  // biSize
  std::uint32_t maskBytes = 0;   // BI_BITFIELDS masks after a 40-byte header
  std::uint32_t colorCount = 0;  // colour-table entries
  std::uint32_t colorBytes = 0;  // colour-table bytes (4 or 2 per entry)
  std::uint32_t infoBytes = 0;   // header + masks + colour table
  std::uint64_t bitsBytes = 0;   // stride * |height|
  std::int32_t width = 0;
  std::int32_t height = 0;       // as stored: negative for top-down rows
  std::uint16_t bitCount = 0;
};

// Checks a bitmap-information block of `infoSize` readable bytes and pixel
// bits of `bitsSize` bytes: header sizes 40, 52, 56, 108 or 124; a width above
// 0 and a height not 0; one plane; 1, 4, 8, 16, 24 or 32 bits a pixel; BI_RGB,
// or BI_BITFIELDS at 16 and 32 bits; a colour table of biClrUsed entries (at
// most 2^bits up to 8 bits a pixel), or 2^bits when 0, with 4 bytes an entry
// for DIB_RGB_COLORS and 2 for DIB_PAL_COLORS; and the table and the rows
// (stride rounded up to 4 bytes) inside their buffers.  Fills `layout`.
bool DescribeDib(const void* info, std::size_t infoSize, std::size_t bitsSize, UINT usage,
                 DibLayout& layout) noexcept;
// The same for a packed bitmap (header, colour table and bits in one block of
// `size` bytes), as the clipboard's CF_DIB holds it; the bits start at
// layout.infoBytes.
bool DescribePackedDib(const void* dib, std::size_t size, UINT usage, DibLayout& layout) noexcept;

// ---------------------------------------------------------------------------
// Windows metafiles

// Checks and copies a Windows metafile in memory form: at least the 18-byte
// header, type 1 (memory) or 2 (disk), header size 9 words, version 0x0100
// or 0x0300, then records of a 32-bit size in words (at least 3) that stay
// inside the buffer, up to an end record (function 0).  The handle keeps the
// bytes through that end record.  Null on any failure (a placeable header in
// front is a failure: skip its 22 bytes first).
HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data);
// With a null buffer, the metafile's size in bytes; otherwise copies the
// bytes when `size` holds them and returns their count.  0 for a null handle
// or a buffer that is too small.
UINT GetMetaFileBitsEx(HMETAFILE metafile, UINT size, void* buffer);

// A recording context for a metafile in memory (`fileName` null); null for a
// file name, since metafiles are never written to files here.
HDC CreateMetaFileA(const char* fileName);
// Ends a recording: returns the finished metafile (null when the context does
// not record or is null) and releases the context.
HMETAFILE CloseMetaFile(HDC dc);

// Drawing calls.  On a recording context each adds its record; values must
// fit the records' signed 16-bit fields, else the call fails (FALSE, 0 or
// null) and records nothing.  Other contexts accept the calls and draw
// nothing, except StretchDIBits and Rectangle, which fail there.
BOOL SetWindowOrgEx(HDC dc, INT x, INT y, POINT* previous);
BOOL SetWindowExtEx(HDC dc, INT x, INT y, SIZE* previous);
// Returns the previous mode (BLACKONWHITE at first), 0 for a bad mode.
INT SetStretchBltMode(HDC dc, INT mode);
BOOL Rectangle(HDC dc, INT left, INT top, INT right, INT bottom);
// Records the whole bitmap (header, colour table, rows) for a stretch of the
// source rectangle onto the destination rectangle; the bitmap is checked
// with DescribeDib against `infoSize` and `bitsSize` first.  Returns the
// number of scan lines, 0 on failure.
INT StretchDIBits(HDC dc, INT xDest, INT yDest, INT destWidth, INT destHeight, INT xSrc,
                  INT ySrc, INT srcWidth, INT srcHeight, const void* bits, std::size_t bitsSize,
                  const BITMAPINFO* info, std::size_t infoSize, UINT usage, DWORD rop);

// ---------------------------------------------------------------------------
// Palettes

// A palette of palNumEntries entries (1 to 65535) that follow the head;
// version 0x300.  Null otherwise.
HPALETTE CreatePalette(const LOGPALETTE* palette);
// The stock default palette (DEFAULT_PALETTE): the 20 static colours.
// Null for other indexes.
HGDIOBJ GetStockObject(INT index);
// Selects a palette into a context and returns the one selected before (the
// stock palette at first); null on failure.  On a recording context the
// palette is written as an object (once per recording) and selected.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
// Records the realisation; returns 0 (no entries changed), or GDI_ERROR.
UINT RealizePalette(HDC dc);
inline constexpr UINT GDI_ERROR = 0xFFFFFFFF;

// ---------------------------------------------------------------------------
// Device contexts

// The screen's context for a null window: 1920 x 1080 pixels at 96 dots per
// inch (508 x 286 mm).  Null for any other window (there are none).
HDC GetDC(HWND window);
// Frees a context from GetDC: 1; 0 for anything else.
INT ReleaseDC(HWND window, HDC dc);
// Screen values of the indexes above (recording contexts answer for the
// screen as their reference device); 0 for other indexes or a null context.
INT GetDeviceCaps(HDC dc, INT index);

// ---------------------------------------------------------------------------
// Enhanced metafiles

// Checks and copies an enhanced metafile: the header record (type 1, the
// " EMF" signature at 40, a size nSize of at least 88 bytes, a multiple of 4,
// inside the buffer; nBytes at least nSize and inside the buffer), then
// records of a size (at least 8, a multiple of 4) inside nBytes up to an end
// record (type 14).  The handle keeps the nBytes bytes.  Null on failure.
HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data);
// With a null buffer, the metafile's size; otherwise copies it when `size`
// holds it and returns its count; 0 on failure.
UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* buffer);
// Fills `header` with the header record, reading only inside its nSize: the
// fields a shorter header (88 or 100 bytes) does not have are zero.  Copies
// at most `size` bytes (and at most 108); returns the bytes written, or 108
// for a null buffer; 0 for a null handle.
UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER* header);
// Converts an enhanced metafile into a Windows metafile without rendering
// it: window origin and extent from the EMF's bounds (inclusive device
// units, scaled down when they do not fit 16 bits), the whole EMF in the
// published comment records (META_ESCAPE, MFCOMMENT, identifier "WMFC", at
// most 8192 EMF bytes a record, each with the checksum, the record count,
// the fragment size, the bytes remaining and the total), then a framed
// rectangle over the extent as the metafile's own picture.  Readers that
// know the comment records draw the original; others see the frame.  With a
// null buffer, the size; otherwise the bytes when `size` holds them.  The
// mapping mode must be MM_TEXT to MM_ANISOTROPIC; the reference context may
// be null.  0 on failure.
UINT GetWinMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* buffer, INT mapMode, HDC reference);

}  // namespace plat
