// Host object records of a story's objects: their measure and their
// writing, after a 20-byte inline head or into the 60-byte head of a
// floating object, with the picture, custom-data and OLE payloads; the
// image parts behind pictures and the placeable header of Windows
// metafiles.
//
// Measure and write take every size from one function, so the bytes
// written always equal the bytes measured.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "drawing/object_records.h"
#include "hostdoc/records.h"
#include "import/cfimport.h"
#include "package/zip.h"
#include "platform/mathutil.h"
#include "platform/text.h"
#include "runtime/error.h"
#include "xml/name_tables.h"

namespace {

constexpr std::uint32_t kFloatHead = sizeof(HB_FLOAT_OBJECT);
constexpr std::uint32_t kInlineHead = sizeof(HB_OBJECT);

// These kinds put a block of custom bytes ahead of their picture payload. The measure and the
// writer both ask here, so a kind added to the list changes both together.
bool HasCustomData(DWORD kind) {
  return kind == kObjectChart || kind == kObjectBarcode || kind == kObjectDrawing;
}

// Kind 0 counts as having a record because the writer stores it as kObjectImage. A kind refused
// here gets a bare head when inline and nothing at all when floating.
bool HasOwnRecord(DWORD kind) {
  return kind == 0 || kind == kObjectImage || kind == kObjectOle || HasCustomData(kind);
}

// Saturates instead of wrapping: -5 gives 0 and 70000 gives 65535, where a plain cast would give
// 4464.
WORD Clamp16(std::int32_t v) { return static_cast<WORD>(std::clamp(v, 0, 0xFFFF)); }

const BYTE kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

}  // namespace

// ---- placeable metafile header ----

void MakePlaceableHeader(BYTE (&header)[kPlaceableBytes], std::int16_t left, std::int16_t top,
                         std::int16_t right, std::int16_t bottom, WORD unitsPerInch) {
  // The bytes at 4 and at 16 to 19 get no value below and rely on this clearing. The checksum has
  // to be stored last, since it covers the 20 bytes before it.
  std::memset(header, 0, kPlaceableBytes);
  hb::StoreU32(header, CFObj::kPlaceableKey);
  hb::StoreU16(header + 6, static_cast<WORD>(left));
  hb::StoreU16(header + 8, static_cast<WORD>(top));
  hb::StoreU16(header + 10, static_cast<WORD>(right));
  hb::StoreU16(header + 12, static_cast<WORD>(bottom));
  hb::StoreU16(header + 14, unitsPerInch);
  hb::StoreU16(header + 20, PlaceableChecksum(header));
}

WORD PlaceableChecksum(const BYTE* header) {
  WORD sum = 0;
  // Equal words cancel out. For the box 0, 0, 192, 192 at 96 units the two 192s vanish, which
  // leaves the two key words XORed with 96.
  for (int i = 0; i < 10; ++i) sum ^= hb::LoadU16(header + 2 * i);
  return sum;
}

bool CheckPlaceableHeader(BYTE* bytes, std::size_t size, bool fill) {
  // The size test comes before the first load, so short input is refused without being read.
  if (bytes == nullptr || size < kPlaceableBytes || hb::LoadU32(bytes) != CFObj::kPlaceableKey)
    return false;
  const WORD stored = hb::LoadU16(bytes + 20);
  const WORD sum = PlaceableChecksum(bytes);
  // A stored 0 is accepted whatever the computed sum is. With `fill` the sum goes into the
  // caller's own buffer, so that buffer must be writable.
  if (stored == 0) {
    if (fill) hb::StoreU16(bytes + 20, sum);
    return true;
  }
  return stored == sum;
}

std::uint32_t PictureExtension(std::int32_t contentType) {
  // Packs the letters with the first one lowest: "gif" becomes 0x00666967, and the empty top byte
  // serves as the terminating NUL.
  auto code = [](const char (&s)[4]) {
    return static_cast<std::uint32_t>(static_cast<BYTE>(s[0])) |
           (static_cast<std::uint32_t>(static_cast<BYTE>(s[1])) << 8) |
           (static_cast<std::uint32_t>(static_cast<BYTE>(s[2])) << 16);
  };
  switch (contentType) {
    case ct_idx::kImageGif: return code("gif");
    case ct_idx::kImageJpeg: return code("jpg");
    case ct_idx::kImagePcx: return code("pcx");
    case ct_idx::kImagePict: return code("pct");
    case ct_idx::kImagePng: return code("png");
    case ct_idx::kImageTga: return code("tif");
    case ct_idx::kImageTiff: return code("tif");
    case ct_idx::kImageVndMsPhoto: return code("wdp");
    case ct_idx::kImageXBmp: return code("bmp");
    case ct_idx::kImageXEmf: return code("emf");
    case ct_idx::kImageXWmf: return code("wmf");
    default: return 0;
  }
}

// ---- sizes ----

std::uint32_t CFImport::NarrowNameBytes(const CFObj& object) const {
  // A result of 0 means that no name is written and the payload carries picture bytes instead.
  // Measuring, writing and the deferral test all ask this function, so they choose the same
  // branch. Checking the length first also keeps the cast to int in range.
  if (object.linkPath.empty() || object.linkPath.size() > kMaxNarrowName) return 0;
  const int n = plat::WideCharToMultiByte(static_cast<UINT>(m_documentCodePage), 0,
                                          object.linkPath.data(),
                                          static_cast<int>(object.linkPath.size()), nullptr, 0,
                                          nullptr, nullptr);
  // A path whose narrow form the signed 16-bit length cannot hold is left
  // out rather than cut into another path.
  return n > 0 && n <= static_cast<int>(kMaxNarrowName) ? static_cast<std::uint32_t>(n) : 0;
}

std::uint64_t CFImport::PicturePayloadSize(const CFObj& object) const {
  const std::uint32_t n = NarrowNameBytes(object);
  // A name takes precedence over bytes, and previewSize plays no part in this branch. Ten
  // characters that narrow to ten bytes give 52 + 10 + 20 = 82.
  if (n != 0) return std::uint64_t{kNameBodyBytes} + n + 2 * std::uint64_t{object.linkPath.size()};
  std::uint64_t size = kDataBodyBytes + std::uint64_t{object.previewSize};
  // A Windows metafile without its own placeable header gets a generated one, so 1000 bytes
  // measure 26 + 1000 + 22 = 1048. WritePicturePayload repeats this condition, and the two must
  // change together.
  if (object.previewSize != 0 && object.contentType == ct_idx::kImageXWmf &&
      !(object.flags & CFObj::kPlaceableHeader)) {
    size += kPlaceableBytes;
  }
  return size;
}

std::uint64_t CFImport::ObjectPayloadSize(CFObj& object) {
  // An object already turned into an OLE object by an earlier measure ends here, so its storage is
  // not loaded a second time.
  if (object.kind == kObjectOle) return std::uint64_t{object.previewSize} + kOleExtraBytes;
  if (object.oleIndex != 0) {
    // This changes the object: on success its kind becomes kObjectOle and previewSize becomes the
    // storage's length. The writer does not load OLE parts itself, so the measure must run before
    // it. A 0 means the embedding could not be used, and the object is measured as a picture.
    const std::uint32_t s = LoadOleObject(object);
    if (s != 0) return s;
  }
  std::uint64_t size = PicturePayloadSize(object);
  if (HasCustomData(object.kind)) size += kDataHeadBytes + std::uint64_t{object.data.Size()};
  return size;
}

std::uint64_t CFImport::MeasureObjectRecords(const ObjectList& objects, bool& hasLink,
                                             bool floating) {
  hasLink = false;
  std::uint64_t total = 0;
  const std::uint32_t head = floating ? kFloatHead : kInlineHead;
  for (const std::shared_ptr<CFObj>& o : objects) {
    if (!o) continue;
    // Set before the kind is looked at, so an object that gets no record still counts as a link.
    if (o->nameId != 0) hasLink = true;
    // An inline object of a kind without a record of its own keeps a bare
    // head, so that the block's object count matches its records.
    if (!HasOwnRecord(o->kind)) {
      if (!floating) total += head;
      continue;
    }
    total += head + ObjectPayloadSize(*o);
  }
  return total;
}

// ---- writing ----

BYTE* CFImport::WriteObjectRecords(BYTE* destination, const ObjectList& objects, bool floating,
                                   DeferredByteList* deferred) {
  // `destination` must have room for the size MeasureObjectRecords gave for the same list and the
  // same `floating`. The return value is the end of the last record.
  BYTE* at = destination;
  for (const std::shared_ptr<CFObj>& o : objects) {
    if (!o) continue;
    CFObj& object = *o;
    WORD flags = 0;
    if (object.flags & CFObj::kNoMove) flags |= 0x100;
    if (object.flags & CFObj::kNoResize) flags |= 0x200;
    const bool own = HasOwnRecord(object.kind);
    // Matches the measure, which adds nothing for such an object. Writing a head here would run
    // past the measured block.
    if (!own && floating) continue;
    BYTE* payload = at + (floating ? kFloatHead : kInlineHead);
    std::uint64_t size = 0;
    if (!own) {
      size = 0;
    } else if (object.kind == kObjectOle) {
      // Replaces the move and resize bits gathered above, so an OLE record carries this flag
      // alone.
      flags = 0x4000;
      size = WriteOlePayload(payload, object);
    } else {
      BYTE* picture = payload;
      if (HasCustomData(object.kind)) {
        hb::StoreU32(payload, object.version);
        hb::StoreU32(payload + 4, kDataHeadBytes);
        hb::StoreU32(payload + 8, object.data.Size());
        hb::StoreU32(payload + 12, 0);
        if (object.data.Size() != 0)
          std::memcpy(payload + kDataHeadBytes, object.data.Data(), object.data.Size());
        // The picture payload follows the custom bytes directly, without padding: 100 bytes of
        // data put it at payload + 116.
        picture = payload + kDataHeadBytes + object.data.Size();
      }
      // Deferral needs both a list from the caller and a picture that would come from a package
      // part. Bytes already in memory are copied at once.
      const bool defer = deferred != nullptr && PictureBytesFromPart(object);
      const std::uint64_t pictureSize = WritePicturePayload(picture, object, defer);
      size = static_cast<std::uint64_t>(picture - payload) + pictureSize;
      if (defer) {
        FT_DEFERRED_BYTES d;
        // Both positions are offsets from `destination`, so the entries do not depend on the
        // block's address.
        d.payload = static_cast<std::size_t>(picture - destination);
        // Subtracting the picture's length leaves what stands before its bytes: 26, or 48 with a
        // generated placeable header, as in 1048 - 1000.
        d.at = d.payload + static_cast<std::size_t>(pictureSize - object.previewSize);
        d.size = object.previewSize;
        // Shares ownership, so the object outlives its list until the bytes have been read.
        d.object = o;
        deferred->push_back(std::move(d));
      }
    }
    const DWORD kind = object.kind == 0 ? kObjectImage : object.kind;
    const WORD scaleX = static_cast<WORD>(std::min<DWORD>(object.scaleX, 0xFFFF));
    const WORD scaleY = static_cast<WORD>(std::min<DWORD>(object.scaleY, 0xFFFF));
    if (floating) {
      hb::StoreU16(at + 4, static_cast<WORD>(kind));
      hb::StoreU16(at + 26, scaleX);
      hb::StoreU16(at + 28, scaleY);
      // The flags are joined to the word already in the head. Of a floating head only the kind,
      // scales, flags and payload size are stored here, so the rest must be filled in separately.
      hb::StoreU16(at + 30, static_cast<WORD>(hb::LoadU16(at + 30) | flags));
      hb::StoreU32(at + 56, static_cast<DWORD>(size));
    } else {
      // Built in a local and copied, because a payload of odd length can leave the next head at an
      // address not aligned for this struct.
      HB_OBJECT h;
      h.dwKind = kind & 0xFFFF;
      h.wFlags = flags;
      h.wScaleX = scaleX;
      h.wScaleY = scaleY;
      h.wWidth = Clamp16(object.width);
      h.wHeight = Clamp16(object.height);
      h.wScale = 0;
      h.dwPayload = static_cast<DWORD>(size);
      std::memcpy(at, &h, sizeof h);
    }
    // The next head starts right after the payload, so a wrong `size` would misplace all records
    // that follow.
    at = payload + size;
  }
  return at;
}

bool CFImport::PictureBytesFromPart(const CFObj& object) const {
  // An object with a usable link name is excluded because its payload holds the name and has no
  // picture bytes to fill in later.
  return object.previewSize != 0 && object.previewAddress == nullptr && !object.imagePart.empty() &&
         NarrowNameBytes(object) == 0;
}

void CFImport::ReadDeferredBytes(BYTE* payload, BYTE* bytes, CFObj& object) {
  // `payload` is the start of the picture payload and `bytes` the gap left in it. Reading may
  // correct the content type, so the extension stored when the head was written has to be stored
  // again afterwards.
  ReadPictureBytes(bytes, object);
  hb::StoreU32(payload + 20, PictureExtension(object.contentType));
}

std::uint64_t CFImport::WritePicturePayload(BYTE* p, CFObj& object, bool defer) {
  std::memset(p, 0, kPictureHeadBytes);
  hb::StoreU16(p + 2, 220);
  hb::StoreU16(p + 8, static_cast<WORD>(std::min<DWORD>(object.scaleX, 0xFFFF)));
  const std::uint32_t n = NarrowNameBytes(object);
  std::uint64_t size = 0;
  if (n != 0) {
    // The name in the code page, then its UTF-16 copy with a terminator.
    const std::uint32_t c = static_cast<std::uint32_t>(object.linkPath.size());
    BYTE* q = p + kPictureHeadBytes;
    // The length is passed explicitly, so no terminator is converted. `n` came from the same
    // conversion, so the output fits exactly.
    plat::WideCharToMultiByte(static_cast<UINT>(m_documentCodePage), 0, object.linkPath.data(),
                              static_cast<int>(c), reinterpret_cast<char*>(q),
                              static_cast<int>(n), nullptr, nullptr);
    q += n;
    hb::StoreU16(q, 0);
    hb::StoreU32(q + 2, 1);
    // Counts the UTF-16 bytes with their terminator: ten characters give 22.
    hb::StoreU32(q + 6, 2 * c + 2);
    hb::StoreU32(q + 10, 0);
    q += 14;
    for (std::uint32_t i = 0; i < c; ++i) hb::StoreU16(q + 2 * i, object.linkPath[i]);
    // Clears the two-byte terminator and twelve closing bytes. With the 24-byte head and the 14
    // bytes between the names, that makes up the fixed 52 of kNameBodyBytes.
    std::memset(q + 2 * c, 0, 2 + 12);
    hb::StoreU16(p + 16, static_cast<WORD>(n));
    size = std::uint64_t{kNameBodyBytes} + n + 2 * std::uint64_t{c};
  } else {
    BYTE* q = p + kPictureHeadBytes;
    hb::StoreU16(q, 0);
    q += 2;
    if (object.previewSize != 0 && object.contentType == ct_idx::kImageXWmf &&
        !(object.flags & CFObj::kPlaceableHeader)) {
      const std::int16_t w = static_cast<std::int16_t>(object.width);
      const std::int16_t h = static_cast<std::int16_t>(object.height);
      // The object's size is in twips, hence 1440 units per inch: 2880 by 1440 is a box of two
      // inches by one. When either side is not positive as a signed 16-bit value, a box of 192
      // units at 96 per inch, two inches square, is used.
      if (w > 0 && h > 0) MakePlaceableHeader(object.placeable, 0, 0, w, h, 1440);
      else MakePlaceableHeader(object.placeable, 0, 0, 192, 192, 96);
      std::memcpy(q, object.placeable, kPlaceableBytes);
      q += kPlaceableBytes;
    }
    // When deferred, the space for the bytes is still counted in `size` but left unwritten until
    // ReadDeferredBytes fills it.
    if (!defer) ReadPictureBytes(q, object);
    size = static_cast<std::uint64_t>(q - p) + object.previewSize;
    // Stored after the read, which may have changed the content type.
    hb::StoreU32(p + 20, PictureExtension(object.contentType));
  }
  // The stored size includes the 24-byte head itself.
  hb::StoreU32(p + 4, static_cast<DWORD>(size));
  return size;
}

void CFImport::ReadPictureBytes(BYTE* destination, CFObj& object) {
  const std::uint32_t n = object.previewSize;
  if (n == 0) return;
  // Bytes in memory win over the package part. If the part cannot be opened, the space is zeroed,
  // which keeps the record at its measured length and leaves the content type alone.
  if (object.previewAddress != nullptr) {
    std::memcpy(destination, object.previewAddress, n);
  } else if (!ReadImagePart(object.imagePart, n, destination)) {
    std::memset(destination, 0, n);
    return;
  }
  // The type follows the bytes where they tell it plainly.
  if (n > 8 && std::memcmp(destination, kPngSignature, 8) == 0) {
    object.contentType = ct_idx::kImagePng;
  } else if (n >= 2 && destination[0] == 'B' && destination[1] == 'M') {
    object.contentType = ct_idx::kImageXBmp;
  }
}

namespace {

// Out of memory keeps its own error code, and every other extraction failure is reported as a read
// error.
[[noreturn]] void ThrowExtractionError(ZipResult r) {
  ThrowFilterError(r == kZipOutOfMemory ? flt::error::kOutOfMemory : flt::error::kReadError);
}

}  // namespace

// Returns false only for an empty name or a part that cannot be opened; a wrong size or a failed
// extraction throws. The first meeting streams the part and notes its name, the second extracts it
// into the cache, and later ones copy from there while the entry lasts.
bool CFImport::ReadImagePart(const std::u16string& name, std::uint32_t size, BYTE* destination) {
  // Documents repeat their pictures (a logo on every page, a bullet picture
  // in every item): a part met again is kept among the last few, so that it
  // is extracted at most twice while its objects are written.  A part met
  // for the first time goes straight into its record.
  FI_PICTURE_CACHE::Entry* seen = nullptr;
  for (FI_PICTURE_CACHE::Entry& e : m_pictureCache.entries) {
    // Unused entries have an empty name and must not match an empty request.
    if (e.name.empty() || e.name != name) continue;
    if (e.held) {
      if (e.bytes.size() != size) ThrowFilterError(flt::error::kGeneralFailure);
      std::memcpy(destination, e.bytes.data(), size);
      return true;
    }
    // The name was noted at the first meeting, but its bytes are not held yet.
    seen = &e;
  }
  Part part;
  if (name.empty() || !OpenPart(name, part)) return false;
  // The record was laid out for `size` bytes, so a part of another length cannot be fitted in and
  // stops the import.
  if (part.GetUncompressedSize() != size) ThrowFilterError(flt::error::kGeneralFailure);
  // A part larger than kMaxBytes is never held. It falls through to the streaming below each time
  // it is met.
  if (seen != nullptr && size <= FI_PICTURE_CACHE::kMaxBytes) {
    const ZipResult r = part.ExtractData(seen->bytes);
    if (r != kZipOk) ThrowExtractionError(r);
    if (seen->bytes.size() != size) ThrowFilterError(flt::error::kGeneralFailure);
    // Set only after the bytes are complete and of the right length, so a failed extraction does
    // not leave a usable-looking entry.
    seen->held = true;
    std::memcpy(destination, seen->bytes.data(), size);
    return true;
  }
  PartInflater in;
  ZipResult r = in.Start(part);
  std::size_t at = 0;
  while (r == kZipOk && at < size) {
    std::size_t got = 0;
    r = in.Read(destination + at, size - at, got);
    // A successful read of nothing means the data ended early; without this check the loop would
    // not end.
    if (r == kZipOk && got == 0) ThrowFilterError(flt::error::kGeneralFailure);
    at += got;
  }
  if (r == kZipOk) r = in.Finish();
  if (r != kZipOk) ThrowExtractionError(r);
  if (seen == nullptr) {
    // Entries are replaced in turn, regardless of how often they were used. Swapping with an empty
    // vector gives the old picture's memory back, which clear() would not do.
    FI_PICTURE_CACHE::Entry& e = m_pictureCache.entries[m_pictureCache.next];
    m_pictureCache.next = (m_pictureCache.next + 1) % FI_PICTURE_CACHE::kEntries;
    e.name = name;
    e.held = false;
    std::vector<std::uint8_t>().swap(e.bytes);
  }
  return true;
}

// ---- OLE payload ----

std::uint64_t CFImport::WriteOlePayload(BYTE* p, CFObj& object) {
  const std::uint32_t n = object.previewSize;
  std::memset(p, 0, kOleHeadBytes);
  // The leading size covers the head and the storage but not the 16-byte tail: 1000 bytes of
  // storage give 1042, while the whole payload is 1058.
  hb::StoreU32(p, n + kOleHeadBytes);
  hb::StoreU16(p + 4, 0xFFFF);
  hb::StoreU16(p + 8, 10);
  // Copies the ten letters without their NUL, matching the length stored at 8. The byte after them
  // is already zero from the clearing.
  std::memcpy(p + 10, kOleClassName, 10);
  p[21] = 1;
  // Advances for each record written, so the OLE records of one import get different numbers.
  hb::StoreU32(p + 24, ++m_drawing.oleCounter);
  hb::StoreU32(p + 28, 1);
  hb::StoreU32(p + 32, 0x00010000);
  hb::StoreU32(p + 38, n);
  if (n != 0 && object.preview.Data() != nullptr) std::memcpy(p + kOleHeadBytes, object.preview.Data(), n);
  BYTE* tail = p + kOleHeadBytes + n;
  hb::StoreU32(tail, 0);
  hb::StoreU32(tail + 4, 0);
  // Twips become screen pixels: 1440 twips at 96 dots per inch give 96.
  hb::StoreU32(tail + 8, static_cast<DWORD>(plat::MulDiv(object.width, m_screenDpiX, 1440)));
  hb::StoreU32(tail + 12, static_cast<DWORD>(plat::MulDiv(object.height, m_screenDpiY, 1440)));
  // The storage is freed as soon as it is copied, so an OLE object can be written only once.
  // previewSize stays, and with it the measured size.
  object.preview.Release();
  object.previewAddress = nullptr;
  return std::uint64_t{n} + kOleExtraBytes;
}

// ---- image parts ----

void CFImport::LoadImagePart(CFObj& object) {
  Part part;
  if (!object.imagePart.empty() && OpenPart(object.imagePart, part)) {
    const std::uint32_t n = part.GetUncompressedSize();
    bool read = true;
    // Only these two types are extracted here; for the others the uncompressed size is enough and
    // the bytes are read when the record is written.
    if (object.contentType == ct_idx::kImageXWmf || object.contentType == ct_idx::kImageUnknown) {
      // Metafiles are looked at for a placeable header, unknown bytes for
      // an enhanced metafile.
      std::vector<std::uint8_t>& bytes = m_pictureScratch;
      read = part.ExtractData(bytes) == kZipOk;
      // A missing checksum is filled in in the scratch copy, so the header kept in the object is
      // complete. The part itself is unchanged.
      if (read && CheckPlaceableHeader(bytes.data(), bytes.size(), true)) {
        std::memcpy(object.placeable, bytes.data(), kPlaceableBytes);
        const BYTE* h = object.placeable;
        // Coordinates are signed, so a box may start left of or above the origin.
        object.previewFrame[0] = static_cast<std::int16_t>(hb::LoadU16(h + 6));
        object.previewFrame[1] = static_cast<std::int16_t>(hb::LoadU16(h + 8));
        object.previewFrame[2] = static_cast<std::int16_t>(hb::LoadU16(h + 10));
        object.previewFrame[3] = static_cast<std::int16_t>(hb::LoadU16(h + 12));
        // Resolutions are kept in tenths per inch: 1440 units per inch become 14400.
        object.previewFrame[4] = object.previewFrame[5] = 10 * hb::LoadU16(h + 14);
        object.contentType = ct_idx::kImageXWmf;
        object.flags |= CFObj::kPlaceableHeader;
      } else if (read && IsEmfHeader(bytes.data(), bytes.size())) {
        object.contentType = ct_idx::kImageXEmf;
      }
    }
    if (read && n != 0) {
      object.previewSize = n;
      // With a path still set, NarrowNameBytes could choose the name and the picture bytes would
      // be dropped from the record.
      object.linkPath.clear();
      return;
    }
  }
  // A link or an embedding can still stand for the object, so the placeholder is made only when it
  // has neither. Clearing the part name then keeps later steps from trying the part again.
  if (object.linkPath.empty() && object.oleIndex == 0) object.MakePlaceholderPicture();
  object.imagePart.clear();
}

std::uint32_t CFImport::LoadOleObject(CFObj& object) {
  // The index counts from 1, and 0 means the object has no embedding.
  if (object.oleIndex == 0 || object.oleIndex > m_drawing.oleRecords.size()) return 0;
  const FI_OLE_RECORD& record = m_drawing.oleRecords[object.oleIndex - 1];
  Part part;
  if (record.partName.empty() || !OpenPart(record.partName, part)) return 0;
  // Tested on the part's stated size first, which saves extracting an embedding that is too small.
  if (part.GetUncompressedSize() <= kMinOleStorage) return 0;
  std::vector<std::uint8_t> storage;
  if (part.ExtractData(storage) != kZipOk || storage.size() <= kMinOleStorage ||
      storage.size() > UINT32_MAX - kOleExtraBytes || !IsCompoundFile(storage.data(), storage.size())) {
    return 0;
  }
  // Has to run before the fields below are overwritten, because it reads previewSize as the length
  // of the picture, not of the storage.
  plat::HMETAFILE metafile = PreviewMetafile(object);
  if (metafile != nullptr) {
    std::vector<std::uint8_t> cached;
    // CachePreview takes over the metafile whether or not it succeeds. On failure the embedding is
    // kept as it was extracted, without the new preview.
    if (CachePreview(storage, metafile, object.width, object.height, cached) &&
        cached.size() <= UINT32_MAX - kOleExtraBytes) {
      storage.swap(cached);
    }
  }
  const auto n = static_cast<std::uint32_t>(storage.size());
  std::memcpy(object.preview.Resize(n, CByteBuffer::kExact | CByteBuffer::kDiscard), storage.data(), n);
  object.kind = kObjectOle;
  object.previewSize = n;
  object.previewAddress = nullptr;
  // Cannot be mistaken for the failure value 0: an embedding that passed the size test holds over
  // 512 bytes before the extra 58 are added.
  return n + kOleExtraBytes;
}

plat::HMETAFILE CFImport::PreviewMetafile(CFObj& object) {
  if (object.previewSize == 0 || object.imagePart.empty()) return nullptr;
  const std::int32_t type = object.contentType;
  // Pictures of other types, such as JPEG or GIF, yield no preview metafile, and their embedding
  // is stored as extracted.
  if (type != ct_idx::kImagePng && type != ct_idx::kImageXEmf && type != ct_idx::kImageXWmf)
    return nullptr;
  Part part;
  // The scratch buffer is shared with LoadImagePart, so its contents last only until the next
  // picture is extracted.
  std::vector<std::uint8_t>& bytes = m_pictureScratch;
  if (!OpenPart(object.imagePart, part) || part.ExtractData(bytes) != kZipOk) return nullptr;
  if (type == ct_idx::kImagePng) return ConvertPngToMetafile(bytes.data(), bytes.size(), object.previewFrame);
  if (type == ct_idx::kImageXEmf) return ConvertEmfToWmf(bytes.data(), bytes.size(), object.previewFrame);
  // SetMetaFileBitsEx expects the standard metafile header first, so a placeable header in front
  // of it is skipped.
  std::size_t skip = (object.flags & CFObj::kPlaceableHeader) ? kPlaceableBytes : 0;
  if (bytes.size() <= skip || bytes.size() - skip > UINT32_MAX) return nullptr;
  return plat::SetMetaFileBitsEx(static_cast<UINT>(bytes.size() - skip), bytes.data() + skip);
}
