/*
 * Records Windows metafiles in memory, checks metafiles and bitmaps handed in as bytes, and keeps
 * the palettes and screen context that go with them. A drawing call asks its context for a
 * MetaFileRecorder; if there is one, the call appends a record through AddRecord and only then
 * updates the recorder's state, while a screen context gets fixed answers. A recording starts in
 * CreateMetaFileA with a blank header and ends in CloseMetaFile, which completes the header and
 * destroys the context, so the HDC is dead afterwards. AddRecord and the functions that create
 * handles turn std::bad_alloc into a failed result.
 */
#include "platform/gdi.h"

#include <atomic>
#include <cstring>
#include <new>

#include "platform/byteorder.h"
#include "platform/gdi_recorder.h"
#include "platform/screen.h"

namespace plat {
namespace {

// Atomic, so objects made on different threads get different serials. PaletteSlot identifies
// palettes by serial because the address of a deleted palette can be reused by a new one.
std::atomic<std::uint64_t> g_nextSerial{1};

// The 20 static colours of the default palette.
const PALETTEENTRY kStaticColours[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
    {192, 220, 192, 0}, {166, 202, 240, 0}, {255, 251, 240, 0}, {160, 160, 164, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0}};

// Created on first use and never freed. The final `true` marks it as stock, which is what keeps
// DeleteObject from deleting it.
PaletteObject& StockPalette() {
  static PaletteObject* p = new PaletteObject(
      0x300, std::vector<PALETTEENTRY>(std::begin(kStaticColours), std::end(kStaticColours)), true);
  return *p;
}

// The screen: what GetDC(NULL) gives.
class ScreenContext final : public DeviceContext {
 public:
  bool IsScreen() const noexcept override { return true; }
  // Not owned. Null stands for the stock palette, which SelectPalette reports in its place.
  HPALETTE palette = nullptr;
};

// The millimetre sizes are worked out for 96 dots per inch: 1920 / 96 * 25.4 = 508 and 1080 / 96 *
// 25.4 = 285.75, rounded to 286. They have to be recomputed if the resolution changes.
constexpr INT kScreenWidth = 1920;
constexpr INT kScreenHeight = 1080;
constexpr INT kScreenWidthMm = 508;   // 1920 / 96 inches
constexpr INT kScreenHeightMm = 286;  // 1080 / 96 inches, rounded

// Returns the address of the context's palette field, so SelectPalette can read and replace it the
// same way for both kinds of context. The cast relies on ScreenContext being the one class whose
// IsScreen is true.
HPALETTE* SelectedPalette(HDC dc) {
  if (dc == nullptr) return nullptr;
  if (MetaFileRecorder* r = dc->Recorder()) return &r->palette;
  if (dc->IsScreen()) return &static_cast<ScreenContext*>(dc)->palette;
  return nullptr;
}

}  // namespace

GdiObject::GdiObject() : serial_(g_nextSerial.fetch_add(1)) {}

BOOL DeleteObject(HGDIOBJ object) {
  if (object == nullptr) return FALSE;
  if (!object->IsStock()) delete object;
  return TRUE;
}

BOOL DeleteMetaFile(HMETAFILE metafile) { return DeleteObject(metafile); }
BOOL DeleteEnhMetaFile(HENHMETAFILE metafile) { return DeleteObject(metafile); }

// ---------------------------------------------------------------------------
// Device-independent bitmaps

bool DescribeDib(const void* info, std::size_t infoSize, std::size_t bitsSize, UINT usage,
                 DibLayout& layout) noexcept {
  // The layout is cleared first and filled after the last check, so a failed call leaves it all
  // zero.
  layout = DibLayout{};
  // Forty bytes cover every header field read below; the last one, at offset 32, ends at 36.
  if (info == nullptr || infoSize < sizeof(BITMAPINFOHEADER)) return false;
  if (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS) return false;
  const auto* p = static_cast<const BYTE*>(info);
  const std::uint32_t headerSize = LoadLe32(p);
  if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
      headerSize != 124)
    return false;
  if (headerSize > infoSize) return false;
  const std::int32_t width = LoadLeS32(p + 4);
  const std::int32_t height = LoadLeS32(p + 8);
  const std::uint16_t planes = LoadLe16(p + 12);
  const std::uint16_t bitCount = LoadLe16(p + 14);
  const std::uint32_t compression = LoadLe32(p + 16);
  const std::uint32_t clrUsed = LoadLe32(p + 32);
  // INT32_MIN is refused because its negation does not fit 32 bits, and StretchDIBits negates the
  // height of top-down bitmaps.
  if (width <= 0 || height == 0 || height == INT32_MIN || planes != 1) return false;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
      bitCount != 32)
    return false;
  std::uint32_t maskBytes = 0;
  if (compression == BI_BITFIELDS) {
    if (bitCount != 16 && bitCount != 32) return false;
    // With a 40-byte header the three 4-byte masks follow it. The longer headers contain them, so
    // nothing is added.
    if (headerSize == 40) maskBytes = 12;
  } else if (compression != BI_RGB) {
    return false;
  }
  // Kept in 64 bits so that a huge biClrUsed cannot wrap in the product below. At 4 bits a pixel,
  // 0 means 16 entries and 17 is refused; above 8 bits, only the size of the info block limits the
  // count.
  std::uint64_t colours = clrUsed;
  if (bitCount <= 8) {
    const std::uint32_t full = 1u << bitCount;
    if (colours == 0) colours = full;
    if (colours > full) return false;
  }
  const std::uint64_t entryBytes = usage == DIB_RGB_COLORS ? 4 : 2;
  // An 8-bit bitmap with a 40-byte header and biClrUsed 0 takes 40 + 256 * 4 = 1064 bytes with RGB
  // colours, and 40 + 256 * 2 = 552 with palette indexes.
  const std::uint64_t infoBytes = headerSize + maskBytes + colours * entryBytes;
  if (infoBytes > infoSize || infoBytes > UINT32_MAX) return false;
  // Rounds each row up to whole 32-bit units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // units, so 12 bytes.
  const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bitCount + 31) / 32) * 4;
  const std::uint64_t rows = height < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(height))
                                        : static_cast<std::uint64_t>(height);
  const std::uint64_t bits = stride * rows;  // below 2^62: width and rows are below 2^31
  if (bits > bitsSize) return false;
  layout.headerSize = headerSize;
  layout.maskBytes = maskBytes;
  layout.colorCount = static_cast<std::uint32_t>(colours);
  layout.colorBytes = static_cast<std::uint32_t>(colours * entryBytes);
  layout.infoBytes = static_cast<std::uint32_t>(infoBytes);
  layout.bitsBytes = bits;
  layout.width = width;
  layout.height = height;
  layout.bitCount = bitCount;
  return true;
}

bool DescribePackedDib(const void* dib, std::size_t size, UINT usage, DibLayout& layout) noexcept {
  if (!DescribeDib(dib, size, size, usage, layout)) return false;
  // The call above measured the info block and the bits separately against the whole size;
  // together they may still be too long. With 1100 bytes and 1064 of info, the bits may take 36.
  // The subtraction cannot wrap, because infoBytes was found to be at most `size`.
  if (layout.bitsBytes > size - layout.infoBytes) {
    layout = DibLayout{};
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Windows metafiles

HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data) {
  if (data == nullptr || size < 18) return nullptr;
  const WORD type = LoadLe16(data);
  const WORD headerWords = LoadLe16(data + 2);
  const WORD version = LoadLe16(data + 4);
  if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x0100 && version != 0x0300))
    return nullptr;
  std::size_t offset = 18;
  std::size_t end = 0;
  // Zero means that no end record was seen yet; a real end is at least 24, the header plus the
  // shortest record.
  while (end == 0) {
    // Each record advances by at least 6 bytes, so the walk ends.
    if (size - offset < 6) return nullptr;
    // Record sizes count 16-bit words. Widening before doubling keeps a large count from wrapping
    // to a small one that would pass the next check.
    const std::uint64_t bytes = static_cast<std::uint64_t>(LoadLe32(data + offset)) * 2;
    if (bytes < 6 || bytes > size - offset) return nullptr;
    if (LoadLe16(data + offset + 4) == META_EOF) end = offset + static_cast<std::size_t>(bytes);
    offset += static_cast<std::size_t>(bytes);
  }
  if (end > kMaxMetafileBytes) return nullptr;
  try {
    // Copies through the end record only; bytes after it are dropped.
    return new MetaFileObject(std::vector<BYTE>(data, data + end));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

UINT GetMetaFileBitsEx(HMETAFILE metafile, UINT size, void* buffer) {
  if (metafile == nullptr) return 0;
  const std::vector<BYTE>& bits = metafile->Bits();
  const UINT n = static_cast<UINT>(bits.size());
  if (buffer == nullptr) return n;
  if (size < n) return 0;
  if (n != 0) std::memcpy(buffer, bits.data(), n);
  return n;
}

// Reserves the 18 header bytes, which CloseRecording fills in once the sizes are known.
MetaFileRecorder::MetaFileRecorder() { bytes_.resize(18); }

bool MetaFileRecorder::AddRecord(WORD function, std::initializer_list<WORD> params,
                                 std::initializer_list<ByteSpan> tail) {
  std::uint64_t tailBytes = 0;
  for (const ByteSpan& s : tail) tailBytes += s.size;
  // Six bytes of size and function, two for each parameter, and the tail rounded up to an even
  // count. Two parameters and an 80-byte tail make 90 bytes, stored as 45 words.
  const std::uint64_t bytes = 6 + 2 * static_cast<std::uint64_t>(params.size()) + ((tailBytes + 1) & ~std::uint64_t{1});
  // Room for the end record too.
  if (bytes + 6 > kMaxMetafileBytes - bytes_.size()) return false;
  try {
    // The resize comes before any write, so if it throws, the recording is unchanged. It can also
    // move the buffer, so the write pointer is taken afterwards and no tail span may point into
    // bytes_.
    const std::size_t at = bytes_.size();
    bytes_.resize(at + static_cast<std::size_t>(bytes));
    BYTE* p = bytes_.data() + at;
    StoreLe32(p, static_cast<std::uint32_t>(bytes / 2));
    StoreLe16(p + 4, function);
    p += 6;
    for (WORD w : params) {
      StoreLe16(p, w);
      p += 2;
    }
    for (const ByteSpan& s : tail) {
      if (s.size != 0) std::memcpy(p, s.data, s.size);
      p += s.size;
    }
    if (tailBytes & 1) *p = 0;
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Kept in words, the unit of the header field that CloseRecording writes it to.
  if (bytes / 2 > largestRecord_) largestRecord_ = static_cast<std::uint32_t>(bytes / 2);
  return true;
}

std::int32_t MetaFileRecorder::PaletteSlot(const PaletteObject& object) {
  // A palette already written to this recording keeps its slot, so selecting it again adds no
  // second create record.
  for (const auto& [serial, slot] : paletteSlots_)
    if (serial == object.Serial()) return slot;
  if (objects_ == 0xFFFF) return -1;
  const std::vector<PALETTEENTRY>& entries = object.Entries();
  std::vector<BYTE> packed;
  try {
    packed.resize(entries.size() * 4);
    // Reserved before the record is written, so the emplace_back below cannot throw and leave a
    // created palette without a remembered slot.
    paletteSlots_.reserve(paletteSlots_.size() + 1);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    packed[4 * i] = entries[i].peRed;
    packed[4 * i + 1] = entries[i].peGreen;
    packed[4 * i + 2] = entries[i].peBlue;
    packed[4 * i + 3] = entries[i].peFlags;
  }
  if (!AddRecord(META_CREATEPALETTE,
                 {object.Version(), static_cast<WORD>(entries.size())},
                 {{packed.data(), packed.size()}}))
    return -1;
  // A player numbers objects in the order they are created, so the slot is the count of objects
  // before this one. The count rises only after the record is in, since a failed one must not use
  // up a number.
  const std::uint16_t slot = objects_++;
  paletteSlots_.emplace_back(object.Serial(), slot);
  return slot;
}

MetaFileObject* MetaFileRecorder::CloseRecording() {
  // The end record goes in first because the total size and the largest record written below
  // include it. It may also move the buffer, hence the pointer is taken after it. An empty
  // recording becomes 18 + 6 = 24 bytes: size 12 words, largest record 3.
  if (!AddRecord(META_EOF, {})) return nullptr;
  BYTE* h = bytes_.data();
  StoreLe16(h, 1);
  StoreLe16(h + 2, 9);
  StoreLe16(h + 4, 0x0300);
  StoreLe32(h + 6, static_cast<std::uint32_t>(bytes_.size() / 2));
  StoreLe16(h + 10, objects_);
  StoreLe32(h + 12, largestRecord_);
  StoreLe16(h + 16, 0);
  try {
    // Moves the bytes out, so the recorder cannot be used again; CloseMetaFile deletes it straight
    // after.
    return new MetaFileObject(std::move(bytes_));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

HDC CreateMetaFileA(const char* fileName) {
  if (fileName != nullptr) return nullptr;
  try {
    return new MetaFileRecorder();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

HMETAFILE CloseMetaFile(HDC dc) {
  if (dc == nullptr) return nullptr;
  // The metafile is an object of its own and survives the context. The context is deleted even
  // when closing fails or when it was not recording.
  HMETAFILE result = dc->CloseRecording();
  delete dc;
  return result;
}

BOOL SetWindowOrgEx(HDC dc, INT x, INT y, POINT* previous) {
  if (dc == nullptr) return FALSE;
  MetaFileRecorder* r = dc->Recorder();
  if (r == nullptr) {
    // The screen keeps no origin: it reports 0, 0 each time, whatever was set before.
    if (previous) *previous = POINT{0, 0};
    return TRUE;
  }
  if (!FitsInt16(x) || !FitsInt16(y)) return FALSE;
  // Metafile records store their parameters in reverse order, so y comes before x. The recorder's
  // origin and `previous` change only once the record is in.
  if (!r->AddRecord(META_SETWINDOWORG, {static_cast<WORD>(y), static_cast<WORD>(x)})) return FALSE;
  if (previous) *previous = r->windowOrg;
  r->windowOrg = POINT{x, y};
  return TRUE;
}

BOOL SetWindowExtEx(HDC dc, INT x, INT y, SIZE* previous) {
  if (dc == nullptr) return FALSE;
  MetaFileRecorder* r = dc->Recorder();
  if (r == nullptr) {
    if (previous) *previous = SIZE{1, 1};
    return TRUE;
  }
  if (!FitsInt16(x) || !FitsInt16(y)) return FALSE;
  // Height before width, again in reverse order.
  if (!r->AddRecord(META_SETWINDOWEXT, {static_cast<WORD>(y), static_cast<WORD>(x)})) return FALSE;
  if (previous) *previous = r->windowExt;
  r->windowExt = SIZE{x, y};
  return TRUE;
}

INT SetStretchBltMode(HDC dc, INT mode) {
  // The range test works because the four modes are the consecutive values 1 to 4. That leaves 0
  // free to signal failure.
  if (dc == nullptr || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  MetaFileRecorder* r = dc->Recorder();
  if (r == nullptr) return BLACKONWHITE;
  if (!r->AddRecord(META_SETSTRETCHBLTMODE, {static_cast<WORD>(mode)})) return 0;
  const INT old = r->stretchMode;
  r->stretchMode = mode;
  return old;
}

BOOL Rectangle(HDC dc, INT left, INT top, INT right, INT bottom) {
  MetaFileRecorder* r = dc != nullptr ? dc->Recorder() : nullptr;
  if (r == nullptr) return FALSE;
  if (!FitsInt16(left) || !FitsInt16(top) || !FitsInt16(right) || !FitsInt16(bottom)) return FALSE;
  return r->AddRecord(META_RECTANGLE, {static_cast<WORD>(bottom), static_cast<WORD>(right),
                                       static_cast<WORD>(top), static_cast<WORD>(left)})
             ? TRUE
             : FALSE;
}

INT StretchDIBits(HDC dc, INT xDest, INT yDest, INT destWidth, INT destHeight, INT xSrc,
                  INT ySrc, INT srcWidth, INT srcHeight, const void* bits, std::size_t bitsSize,
                  const BITMAPINFO* info, std::size_t infoSize, UINT usage, DWORD rop) {
  MetaFileRecorder* r = dc != nullptr ? dc->Recorder() : nullptr;
  if (r == nullptr || bits == nullptr) return 0;
  // All eight values are checked before anything is recorded, because the casts below would
  // silently cut off their high bits.
  for (INT v : {xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight})
    if (!FitsInt16(v)) return 0;
  DibLayout dib;
  if (!DescribeDib(info, infoSize, bitsSize, usage, dib)) return 0;
  const auto* head = reinterpret_cast<const BYTE*>(info);
  // The raster operation goes in as two words, low one first: SRCCOPY, 0x00CC0020, becomes 0x0020
  // then 0x00CC. The tail joins the info block, cut to its computed length, directly to the rows,
  // so a reader finds the pixels right after the colour table.
  const bool added = r->AddRecord(
      META_STRETCHDIB,
      {static_cast<WORD>(rop & 0xFFFF), static_cast<WORD>(rop >> 16), static_cast<WORD>(usage),
       static_cast<WORD>(srcHeight), static_cast<WORD>(srcWidth), static_cast<WORD>(ySrc),
       static_cast<WORD>(xSrc), static_cast<WORD>(destHeight), static_cast<WORD>(destWidth),
       static_cast<WORD>(yDest), static_cast<WORD>(xDest)},
      {{head, dib.infoBytes}, {static_cast<const BYTE*>(bits), static_cast<std::size_t>(dib.bitsBytes)}});
  if (!added) return 0;
  return dib.height < 0 ? -dib.height : dib.height;
}

// ---------------------------------------------------------------------------
// Palettes

HPALETTE CreatePalette(const LOGPALETTE* palette) {
  if (palette == nullptr || palette->palVersion != 0x300 || palette->palNumEntries == 0)
    return nullptr;
  // Skips the two WORDs of the head. The structure declares a single entry, so the caller must
  // supply palNumEntries * 4 readable bytes from here on.
  const auto* p = reinterpret_cast<const BYTE*>(palette) + 4;
  try {
    std::vector<PALETTEENTRY> entries(palette->palNumEntries);
    std::memcpy(entries.data(), p, entries.size() * sizeof(PALETTEENTRY));
    return new PaletteObject(0x300, std::move(entries));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

HGDIOBJ GetStockObject(INT index) {
  return index == DEFAULT_PALETTE ? &StockPalette() : nullptr;
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL /*forceBackground*/) {
  HPALETTE* selected = SelectedPalette(dc);
  if (selected == nullptr || palette == nullptr) return nullptr;
  if (MetaFileRecorder* r = dc->Recorder()) {
    // The first selection in a recording writes a create and a select record, later ones only the
    // select. If the select fails, the created palette keeps its slot for the next attempt.
    const std::int32_t slot = r->PaletteSlot(*palette);
    if (slot < 0 || !r->AddRecord(META_SELECTPALETTE, {static_cast<WORD>(slot)})) return nullptr;
  }
  // The context stores a bare pointer and hands it back on the next selection, so a palette should
  // outlive its selection. Since the stock palette stands in for null, a caller that restores the
  // previous palette on a recorder has the stock one written as an object too.
  HPALETTE previous = *selected != nullptr ? *selected : &StockPalette();
  *selected = palette;
  return previous;
}

UINT RealizePalette(HDC dc) {
  if (dc == nullptr) return GDI_ERROR;
  if (MetaFileRecorder* r = dc->Recorder())
    return r->AddRecord(META_REALIZEPALETTE, {}) ? 0 : GDI_ERROR;
  return dc->IsScreen() ? 0 : GDI_ERROR;
}

// ---------------------------------------------------------------------------
// Device contexts

HDC GetDC(HWND window) {
  if (window != nullptr) return nullptr;
  try {
    return new ScreenContext();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

INT ReleaseDC(HWND /*window*/, HDC dc) {
  // A recording context is refused here and left alive; it ends through CloseMetaFile.
  if (dc == nullptr || !dc->IsScreen()) return 0;
  delete dc;
  return 1;
}

INT GetDeviceCaps(HDC dc, INT index) {
  if (dc == nullptr) return 0;
  switch (index) {
    case HORZSIZE: return kScreenWidthMm;
    case VERTSIZE: return kScreenHeightMm;
    case HORZRES: return kScreenWidth;
    case VERTRES: return kScreenHeight;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case LOGPIXELSX:
    case LOGPIXELSY: return kScreenDpi;
    default: return 0;
  }
}

}  // namespace plat
