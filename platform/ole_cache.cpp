/*
 * Keeps pictures in memory and moves them between transfer media and numbered presentation streams
 * in a storage; a second part finds class names in a table and in CompObj streams. A DataCache is
 * started once, by InitNew or Load, and Save is refused before that. Cache adds an entry, SetData
 * fills it with plain bytes, Load adds filled entries from streams, and GetData and EnumFormatEtc
 * hand out copies that the receiver owns. Entries are searched in order and the first match
 * decides. The stream parsers check each length against the bytes left before moving on.
 */
#include "platform/ole_cache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/byteorder.h"
#include "platform/globalmem.h"
#include "platform/text.h"

namespace plat {

// A request for zero bytes still gets one, so null means that memory ran out.
void* CoTaskMemAlloc(std::size_t bytes) noexcept { return std::malloc(bytes == 0 ? 1 : bytes); }
void CoTaskMemFree(void* block) noexcept { std::free(block); }

// Frees what the medium holds according to its tymed, then resets the medium, so a second release
// of the same variable finds nothing to free. Kinds not listed are reset without freeing anything.
void ReleaseStgMedium(STGMEDIUM* medium) {
  if (medium == nullptr) return;
  switch (medium->tymed) {
    case TYMED_HGLOBAL:
      if (medium->hGlobal) GlobalFree(medium->hGlobal);
      break;
    case TYMED_MFPICT:
      if (medium->hGlobal) {
        // The metafile handle is stored inside the block, so it has to be deleted before the block
        // goes. A block too short for a METAFILEPICT is freed without being read as one.
        if (GlobalSize(medium->hGlobal) >= sizeof(METAFILEPICT)) {
          if (auto* pict = static_cast<METAFILEPICT*>(GlobalLock(medium->hGlobal))) {
            if (pict->hMF) DeleteMetaFile(pict->hMF);
            pict->hMF = nullptr;
            GlobalUnlock(medium->hGlobal);
          }
        }
        GlobalFree(medium->hGlobal);
      }
      break;
    case TYMED_ENHMF:
      if (medium->hEnhMetaFile) DeleteEnhMetaFile(medium->hEnhMetaFile);
      break;
    default:
      break;
  }
  *medium = STGMEDIUM{};
}

// ---------------------------------------------------------------------------
// Format enumeration

namespace {

// A task-memory copy of `size` bytes of a target device, or null.
DVTARGETDEVICE* CopyTargetDevice(const BYTE* bytes, std::size_t size) {
  // Null also stands for "no target device", so a caller that passes a size above zero must treat
  // null as a failed allocation.
  if (size == 0) return nullptr;
  // The block is at least as large as the structure, so reading its fixed fields stays inside the
  // allocation; bytes beyond `size` are left unset.
  auto* p = static_cast<DVTARGETDEVICE*>(CoTaskMemAlloc(std::max(size, sizeof(DVTARGETDEVICE))));
  if (p) std::memcpy(p, bytes, size);
  return p;
}

std::size_t TargetDeviceSize(const DVTARGETDEVICE* ptd) { return ptd ? ptd->tdSize : 0; }

}  // namespace

// Takes over the target devices that the formats point to. They must come from CoTaskMemAlloc,
// because the destructor frees them with CoTaskMemFree.
FormatEnumerator::FormatEnumerator(std::vector<FORMATETC> formats) : formats_(std::move(formats)) {}

FormatEnumerator::~FormatEnumerator() {
  for (FORMATETC& f : formats_) CoTaskMemFree(f.ptd);
}

// Hands out up to `count` formats from the current position and returns S_FALSE when there were
// fewer. `fetched` may be null just for a count of 0 or 1, where the result code already tells how
// many were delivered.
HRESULT FormatEnumerator::Next(ULONG count, FORMATETC* out, ULONG* fetched) {
  if (fetched) *fetched = 0;
  if (out == nullptr) return E_POINTER;
  if (count > 1 && fetched == nullptr) return E_INVALIDARG;
  ULONG n = 0;
  while (n < count && next_ < formats_.size()) {
    FORMATETC f = formats_[next_];
    if (f.ptd) {
      // The caller gets its own copy to free, since the list's copy is freed by the destructor. If
      // the copy fails, the loop ends before next_ moves, so the same format comes first in the
      // next call.
      f.ptd = CopyTargetDevice(reinterpret_cast<const BYTE*>(formats_[next_].ptd), f.ptd->tdSize);
      if (f.ptd == nullptr) break;
    }
    out[n++] = f;
    ++next_;
  }
  if (fetched) *fetched = n;
  return n == count ? S_OK : S_FALSE;
}

HRESULT FormatEnumerator::Skip(ULONG count) {
  const std::size_t left = formats_.size() - next_;
  // The step is cut to what is left, so next_ cannot pass the end: with 3 formats and next_ at 1,
  // skipping 5 moves to 3 and returns S_FALSE.
  next_ += std::min<std::size_t>(count, left);
  return count <= left ? S_OK : S_FALSE;
}

HRESULT FormatEnumerator::Reset() {
  next_ = 0;
  return S_OK;
}

// ---------------------------------------------------------------------------
// Presentation streams

bool ParsePresentationStream(const BYTE* bytes, std::size_t size, Presentation& out) {
  out = Presentation{};
  if (bytes == nullptr) return false;
  std::size_t at = 0;
  // Reads one little-endian value and advances. `at` stays at or below `size` throughout, so the
  // subtraction cannot wrap.
  auto u32 = [&](DWORD& v) {
    if (size - at < 4) return false;
    v = LoadLe32(bytes + at);
    at += 4;
    return true;
  };
  DWORD marker = 0;
  if (!u32(marker) || marker == 0) return false;
  // These two markers are followed by a numeric format, which must lie in 1 to 0xFFFF to fit a
  // CLIPFORMAT. Other nonzero markers are the byte length of a format name, and out.format then
  // keeps its default.
  if (marker == 0xFFFFFFFF || marker == 0xFFFFFFFE) {
    DWORD format = 0;
    if (!u32(format) || format == 0 || format > 0xFFFF) return false;
    out.format = static_cast<CLIPFORMAT>(format);
  } else {
    if (marker > size - at) return false;  // a named format: the name is passed over
    at += marker;
  }
  DWORD deviceSize = 0;
  // The size field counts its own four bytes: 4 means no target device, and 24 means that 20 bytes
  // follow.
  if (!u32(deviceSize) || deviceSize < 4 || deviceSize - 4 > size - at) return false;
  if (deviceSize > 4) {
    const std::size_t n = deviceSize - 4;
    // The device data begins with its own size, which must agree with the outer field. Later code
    // relies on this, comparing tdSize with the stored byte count and copying by it.
    if (n < 12 || LoadLe32(bytes + at) != n) return false;
    out.targetDevice.assign(bytes + at, bytes + at + n);
    at += n;
  }
  DWORD lindex = 0, reserved = 0, width = 0, height = 0, dataSize = 0;
  if (!u32(out.aspect) || !u32(lindex) || !u32(out.advf) || !u32(reserved) || !u32(width) ||
      !u32(height) || !u32(dataSize))
    return false;
  out.lindex = static_cast<LONG>(lindex);
  out.width = static_cast<LONG>(width);
  out.height = static_cast<LONG>(height);
  // Bytes after the picture data are ignored, while a picture cut short is refused.
  if (dataSize > size - at) return false;
  out.data.assign(bytes + at, bytes + at + dataSize);
  return true;
}

// Writes the layout that ParsePresentationStream reads, with the numeric form of the format. The
// fixed part is ten 32-bit fields, hence the 40 in the reservation; a 20-byte target device is
// stored with the size 24.
std::vector<BYTE> FormatPresentationStream(const Presentation& p) {
  std::vector<BYTE> out;
  out.reserve(40 + p.targetDevice.size() + p.data.size());
  AppendLe32(out, 0xFFFFFFFF);
  AppendLe32(out, p.format);
  AppendLe32(out, static_cast<DWORD>(4 + p.targetDevice.size()));
  out.insert(out.end(), p.targetDevice.begin(), p.targetDevice.end());
  AppendLe32(out, p.aspect);
  AppendLe32(out, static_cast<DWORD>(p.lindex));
  AppendLe32(out, p.advf);
  AppendLe32(out, 0);
  AppendLe32(out, static_cast<DWORD>(p.width));
  AppendLe32(out, static_cast<DWORD>(p.height));
  AppendLe32(out, static_cast<DWORD>(p.data.size()));
  out.insert(out.end(), p.data.begin(), p.data.end());
  return out;
}

// ---------------------------------------------------------------------------
// The data cache

namespace {

// Stream names carry three digits, 000 to 999, so more entries than this could not be named by
// PresentationName.
constexpr std::size_t kMaxPresentations = 1000;
constexpr char16_t kPresPrefix[] = u"\x0002OlePres";

// Ties each supported format to the one medium it travels in. TYMED_NULL marks a format that the
// cache does not hold, and both Cache and Load turn such formats away.
DWORD MediumOf(CLIPFORMAT format) {
  switch (format) {
    case CF_METAFILEPICT: return TYMED_MFPICT;
    case CF_DIB: return TYMED_HGLOBAL;
    case CF_ENHMETAFILE: return TYMED_ENHMF;
    default: return TYMED_NULL;
  }
}

bool ValidAspect(DWORD aspect) {
  return aspect == DVASPECT_CONTENT || aspect == DVASPECT_THUMBNAIL || aspect == DVASPECT_ICON ||
         aspect == DVASPECT_DOCPRINT;
}

// Pads to three digits, so 7 becomes "007". `n` must be below 1000, or the first character would
// no longer be a digit.
std::u16string PresentationName(std::size_t n) {
  std::u16string name = kPresPrefix;
  name.push_back(static_cast<char16_t>(u'0' + n / 100));
  name.push_back(static_cast<char16_t>(u'0' + n / 10 % 10));
  name.push_back(static_cast<char16_t>(u'0' + n % 10));
  return name;
}

// The number of a presentation stream's name, or -1.
int PresentationNumber(const std::u16string& name) {
  const std::u16string_view prefix(kPresPrefix);
  // Exactly three characters must follow the prefix, so names with shorter or longer numbers are
  // not taken for presentations.
  if (name.size() != prefix.size() + 3 || name.compare(0, prefix.size(), prefix) != 0) return -1;
  int n = 0;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < u'0' || name[i] > u'9') return -1;
    n = n * 10 + (name[i] - u'0');
  }
  return n;
}

// Hundredths of a millimetre of `pixels` at `perMetre` pixels a metre (96
// dots per inch when not positive).
LONG Himetric(std::int64_t pixels, std::int32_t perMetre) {
  const std::int64_t ppm = perMetre > 0 ? perMetre : 3780;
  // Adding half the divisor rounds to the nearest unit: 96 pixels at 3780 give (9600000 + 1890) /
  // 3780 = 2540, which is 25.40 mm.
  const std::int64_t v = (pixels * 100000 + ppm / 2) / ppm;
  return static_cast<LONG>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// Reads a whole stream.
HRESULT ReadWholeStream(Storage& storage, const std::u16string& name, std::vector<BYTE>& out) {
  std::shared_ptr<Stream> stream;
  HRESULT hr = storage.OpenStream(name, STGM_READ | STGM_SHARE_EXCLUSIVE, stream);
  if (FAILED(hr)) return hr;
  STATSTG stat;
  hr = stream->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  try {
    // The size comes from the storage, so a failed allocation is reported as a result code instead
    // of leaving as an exception.
    out.resize(static_cast<std::size_t>(stat.cbSize));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  ULONG read = 0;
  hr = stream->Read(out.data(), static_cast<ULONG>(out.size()), &read);
  if (FAILED(hr)) return hr;
  // A short read counts as an error, so a caller that sees success has the full stream in `out`.
  return read == out.size() ? S_OK : STG_E_READFAULT;
}

}  // namespace

HRESULT CreateDataCache(const void* outer, const CLSID& /*clsid*/, std::shared_ptr<DataCache>& out) {
  out.reset();
  // An outer object is refused, and the class is ignored. `out` is null after any failure.
  if (outer != nullptr) return E_INVALIDARG;
  try {
    out = std::make_shared<DataCache>();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// Registers a format without giving it data; SetData fills it later. The checks run from format to
// aspect, so the result code names the first part that does not fit. New entries carry no target
// device.
HRESULT DataCache::Cache(const FORMATETC* format, DWORD advf, DWORD* connection) {
  if (connection) *connection = 0;
  if (format == nullptr) return E_INVALIDARG;
  const DWORD medium = MediumOf(format->cfFormat);
  if (medium == TYMED_NULL) return DV_E_FORMATETC;
  if (format->tymed != medium) return DV_E_TYMED;
  if (format->ptd != nullptr) return DV_E_DVTARGETDEVICE;
  if (!ValidAspect(format->dwAspect)) return DV_E_DVASPECT;
  // Asking again for the same format, aspect and lindex returns the existing connection and leaves
  // that entry's advf unchanged. Entries loaded with a target device do not count as the same.
  for (const Entry& e : entries_) {
    if (e.picture.format == format->cfFormat && e.picture.aspect == format->dwAspect &&
        e.picture.lindex == format->lindex && e.picture.targetDevice.empty()) {
      if (connection) *connection = e.connection;
      return CACHE_S_SAMECACHE;
    }
  }
  if (entries_.size() >= kMaxPresentations) return E_FAIL;
  try {
    Entry e;
    e.picture.format = format->cfFormat;
    e.picture.aspect = format->dwAspect;
    e.picture.lindex = format->lindex;
    e.picture.advf = advf;
    e.tymed = medium;
    e.connection = nextConnection_++;
    entries_.push_back(std::move(e));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (connection) *connection = entries_.back().connection;
  return S_OK;
}

// Copies the medium's content into the first entry with the same format and aspect; a lindex of -1
// accepts any entry's lindex. The format must have been added by Cache or Load, otherwise the
// answer is OLE_E_BLANK.
HRESULT DataCache::SetData(const FORMATETC* format, STGMEDIUM* medium, BOOL release) {
  if (format == nullptr || medium == nullptr) return E_INVALIDARG;
  Entry* entry = nullptr;
  for (Entry& e : entries_)
    if (e.picture.format == format->cfFormat && e.picture.aspect == format->dwAspect &&
        (format->lindex == -1 || e.picture.lindex == format->lindex)) {
      entry = &e;
      break;
    }
  if (entry == nullptr) return OLE_E_BLANK;
  if (medium->tymed != entry->tymed) return DV_E_TYMED;
  std::vector<BYTE> data;
  LONG width = 0, height = 0;
  try {
    if (medium->tymed == TYMED_MFPICT) {
      if (GlobalSize(medium->hGlobal) < sizeof(METAFILEPICT)) return E_INVALIDARG;
      auto* pict = static_cast<const METAFILEPICT*>(GlobalLock(medium->hGlobal));
      if (pict == nullptr) return E_INVALIDARG;
      // Copying the structure lets the block be unlocked at once, before the early return below.
      const METAFILEPICT p = *pict;
      GlobalUnlock(medium->hGlobal);
      // The first call, without a buffer, asks for the size; the second fills the buffer.
      const UINT n = GetMetaFileBitsEx(p.hMF, 0, nullptr);
      if (n == 0) return E_INVALIDARG;
      data.resize(n);
      GetMetaFileBitsEx(p.hMF, n, data.data());
      width = p.xExt;
      height = p.yExt;
    } else if (medium->tymed == TYMED_HGLOBAL) {
      const std::size_t n = GlobalSize(medium->hGlobal);
      const auto* dib = static_cast<const BYTE*>(GlobalLock(medium->hGlobal));
      if (dib == nullptr) return E_INVALIDARG;
      DibLayout layout;
      const bool ok = DescribePackedDib(dib, n, DIB_RGB_COLORS, layout);
      if (ok) {
        // Just the header part and the bits are kept, so spare bytes at the end of the global
        // block do not reach the saved stream.
        data.assign(dib, dib + layout.infoBytes + layout.bitsBytes);
        // Offsets 24 and 28 of a BITMAPINFOHEADER hold the horizontal and vertical pixels per
        // metre.
        width = Himetric(layout.width, LoadLeS32(dib + 24));
        // A negative height marks a top-down bitmap. It is negated in 64 bits because the lowest
        // 32-bit value has no positive counterpart.
        height = Himetric(layout.height < 0 ? -std::int64_t{layout.height} : layout.height, LoadLeS32(dib + 28));
      }
      GlobalUnlock(medium->hGlobal);
      if (!ok) return E_INVALIDARG;
    } else {
      const UINT n = GetEnhMetaFileBits(medium->hEnhMetaFile, 0, nullptr);
      if (n == 0) return E_INVALIDARG;
      data.resize(n);
      GetEnhMetaFileBits(medium->hEnhMetaFile, n, data.data());
      // The frame rectangle of an enhanced metafile header starts at offset 24 as left, top,
      // right, bottom, already in hundredths of a millimetre.
      width = LoadLeS32(data.data() + 32) - LoadLeS32(data.data() + 24);
      height = LoadLeS32(data.data() + 36) - LoadLeS32(data.data() + 28);
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // The entry is first touched here, after the conversion has succeeded, so a failed call keeps
  // the previous picture.
  entry->picture.data = std::move(data);
  entry->picture.width = width;
  entry->picture.height = height;
  entry->hasData = true;
  // The medium changes hands on success alone; after an error the caller still has to release it,
  // even if it passed `release`.
  if (release) ReleaseStgMedium(medium);
  return S_OK;
}

// Marks the cache as started and does not keep the storage. InitNew and Load exclude each other:
// whichever succeeds first makes both fail from then on.
HRESULT DataCache::InitNew(Storage* storage) {
  if (storage == nullptr) return E_INVALIDARG;
  if (initialised_) return CO_E_ALREADYINITIALIZED;
  initialised_ = true;
  return S_OK;
}

HRESULT DataCache::Load(Storage* storage) {
  if (storage == nullptr) return E_INVALIDARG;
  if (initialised_) return CO_E_ALREADYINITIALIZED;
  std::vector<STATSTG> elements;
  HRESULT hr = storage->EnumElements(elements);
  if (FAILED(hr)) return hr;
  // The name pointers refer into `elements`, which must stay unchanged until the loop below is
  // done.
  std::vector<std::pair<int, const std::u16string*>> streams;
  for (const STATSTG& s : elements) {
    const int n = PresentationNumber(s.name);
    if (s.type == STGTY_STREAM && n >= 0) streams.emplace_back(n, &s.name);
  }
  // Sorting by number puts entries in stream order however the storage lists them, which matters
  // because searches take the first match.
  std::sort(streams.begin(), streams.end());
  try {
    std::vector<BYTE> bytes;
    for (const auto& [number, name] : streams) {
      // A stream that cannot be read or parsed, or whose format has no medium, is passed over, so
      // one bad presentation does not cost the others.
      if (FAILED(ReadWholeStream(*storage, *name, bytes))) continue;
      Entry e;
      if (!ParsePresentationStream(bytes.data(), bytes.size(), e.picture)) continue;
      e.tymed = MediumOf(e.picture.format);
      if (e.tymed == TYMED_NULL) continue;
      // Connection numbers are not part of the stream, so loaded entries get new ones.
      e.connection = nextConnection_++;
      e.hasData = true;
      entries_.push_back(std::move(e));
    }
  } catch (const std::bad_alloc&) {
    entries_.clear();
    return E_OUTOFMEMORY;
  }
  initialised_ = true;
  return S_OK;
}

// Writes each filled entry to its own stream and stops at the first failure, leaving the streams
// written before it in the storage.
HRESULT DataCache::Save(Storage* storage, BOOL /*sameAsLoad*/) {
  if (storage == nullptr) return E_INVALIDARG;
  if (!initialised_) return E_UNEXPECTED;
  std::size_t number = 0;
  try {
    for (const Entry& e : entries_) {
      if (!e.hasData) continue;
      const std::vector<BYTE> bytes = FormatPresentationStream(e.picture);
      std::shared_ptr<Stream> stream;
      // The number advances just for entries with data: if the second of three is empty, the
      // others become 000 and 001. STGM_CREATE replaces a stream that already has the name.
      HRESULT hr = storage->CreateStream(PresentationName(number++),
                                         STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, stream);
      if (FAILED(hr)) return hr;
      if (bytes.size() > 0xFFFFFFFFu) return STG_E_MEDIUMFULL;
      ULONG written = 0;
      hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
      if (FAILED(hr)) return hr;
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// Builds a new medium from the stored bytes, which the caller frees with ReleaseStgMedium. The
// medium is filled in last on each path, so after an error it is empty and needs no release.
HRESULT DataCache::GetData(const FORMATETC* format, STGMEDIUM* medium) {
  if (format == nullptr || medium == nullptr) return E_INVALIDARG;
  *medium = STGMEDIUM{};
  const std::size_t wantDevice = TargetDeviceSize(format->ptd);
  for (const Entry& e : entries_) {
    const Presentation& p = e.picture;
    if (p.format != format->cfFormat || p.aspect != format->dwAspect) continue;
    // A lindex of -1 on either side matches any value.
    if (format->lindex != -1 && p.lindex != -1 && p.lindex != format->lindex) continue;
    // The caller may offer several media at once as a bit mask; the entry's own medium has to be
    // among them.
    if ((format->tymed & e.tymed) == 0) continue;
    // Target devices match when both are absent or when size and bytes are equal.
    if (wantDevice != p.targetDevice.size() ||
        (wantDevice != 0 && std::memcmp(format->ptd, p.targetDevice.data(), wantDevice) != 0))
      continue;
    // The first match decides even when it is empty; later entries are not tried.
    if (!e.hasData) return OLE_E_BLANK;
    if (p.data.size() > 0xFFFFFFFFu) return E_FAIL;
    const auto n = static_cast<UINT>(p.data.size());
    if (e.tymed == TYMED_MFPICT) {
      HMETAFILE mf = SetMetaFileBitsEx(n, p.data.data());
      if (mf == nullptr) return E_FAIL;
      HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(METAFILEPICT));
      auto* pict = block ? static_cast<METAFILEPICT*>(GlobalLock(block)) : nullptr;
      if (pict == nullptr) {
        if (block) GlobalFree(block);
        // The metafile is not yet owned by any block or medium here, so it must be deleted by
        // hand.
        DeleteMetaFile(mf);
        return E_OUTOFMEMORY;
      }
      *pict = METAFILEPICT{MM_ANISOTROPIC, p.width, p.height, mf};
      GlobalUnlock(block);
      medium->tymed = TYMED_MFPICT;
      medium->hGlobal = block;
    } else if (e.tymed == TYMED_HGLOBAL) {
      DibLayout layout;
      // SetData checks a bitmap before storing it, but Load takes the bytes as they are, so the
      // layout is checked here before they are handed out.
      if (!DescribePackedDib(p.data.data(), p.data.size(), DIB_RGB_COLORS, layout)) return E_FAIL;
      HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, n);
      void* dst = block ? GlobalLock(block) : nullptr;
      if (dst == nullptr) {
        if (block) GlobalFree(block);
        return E_OUTOFMEMORY;
      }
      std::memcpy(dst, p.data.data(), n);
      GlobalUnlock(block);
      medium->tymed = TYMED_HGLOBAL;
      medium->hGlobal = block;
    } else {
      HENHMETAFILE emf = SetEnhMetaFileBits(n, p.data.data());
      if (emf == nullptr) return E_FAIL;
      medium->tymed = TYMED_ENHMF;
      medium->hEnhMetaFile = emf;
    }
    return S_OK;
  }
  return DV_E_FORMATETC;
}

// Lists the entries that have data, as a snapshot: later changes to the cache do not show in the
// enumerator.
HRESULT DataCache::EnumFormatEtc(DWORD direction, std::unique_ptr<FormatEnumerator>& out) {
  out.reset();
  if (direction == DATADIR_SET) return E_NOTIMPL;
  if (direction != DATADIR_GET) return E_INVALIDARG;
  std::vector<FORMATETC> formats;
  try {
    for (const Entry& e : entries_) {
      if (!e.hasData) continue;
      FORMATETC f;
      f.cfFormat = e.picture.format;
      f.dwAspect = e.picture.aspect;
      f.lindex = e.picture.lindex;
      f.tymed = e.tymed;
      f.ptd = CopyTargetDevice(e.picture.targetDevice.data(), e.picture.targetDevice.size());
      // CopyTargetDevice returns null for an empty device too, so the size tells a real failure
      // apart.
      if (!e.picture.targetDevice.empty() && f.ptd == nullptr) throw std::bad_alloc();
      formats.push_back(f);
    }
    out = std::make_unique<FormatEnumerator>(std::move(formats));
  } catch (const std::bad_alloc&) {
    // Without an enumerator to own them, the copies collected so far have to be freed here.
    for (FORMATETC& f : formats) CoTaskMemFree(f.ptd);
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// ---------------------------------------------------------------------------
// Classes and CompObj streams

namespace {

struct KnownClass {
  CLSID clsid;
  const char16_t* progId;
};

// These classes differ in their first field alone and share the fixed ending C000-000000000046.
constexpr CLSID StandardClass(DWORD data1) {
  return CLSID{data1, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
}

// Stands in for a registry lookup: ProgIDFromCLSID searches this table, and a class that is not
// listed is reported as not registered.
const KnownClass kKnownClasses[] = {
    {StandardClass(0x00020900), u"Word.Document.6"},
    {StandardClass(0x00020906), u"Word.Document.8"},
    {StandardClass(0x00020810), u"Excel.Sheet.5"},
    {StandardClass(0x00020820), u"Excel.Sheet.8"},
    {StandardClass(0x00020821), u"Excel.Chart.8"},
    {CLSID{0x64818D10, 0x4F9B, 0x11CF, {0x86, 0xEA, 0x00, 0xAA, 0x00, 0xB9, 0x29, 0xE8}},
     u"PowerPoint.Show.8"},
    {StandardClass(0x0002CE02), u"Equation.3"},
    {StandardClass(0x0003000A), u"PBrush"},
    {StandardClass(0x0003000C), u"Package"},
};

// Announces the UTF-16 half of a CompObj stream; with any other value there, reading ends with the
// 8-bit strings.
constexpr DWORD kUnicodeMarker = 0x71B239F4;
constexpr DWORD kMaxProgIdLength = 0x28;  // with the NUL

// Text of `n` bytes up to the first NUL, read as Windows-1252.
std::u16string AnsiText(const BYTE* p, std::size_t n) {
  std::u16string s;
  for (std::size_t i = 0; i < n && p[i] != 0; ++i) s.push_back(Cp1252ToUnicode[p[i]]);
  return s;
}

std::u16string UnicodeText(const BYTE* p, std::size_t units) {
  std::u16string s;
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t c = LoadLe16(p + 2 * i);
    if (c == 0) break;
    s.push_back(c);
  }
  return s;
}

}  // namespace

HRESULT ProgIDFromCLSID(const CLSID& clsid, std::u16string& progId) {
  progId.clear();
  for (const KnownClass& k : kKnownClasses) {
    if (k.clsid == clsid) {
      try {
        progId = k.progId;
      } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
      }
      return S_OK;
    }
  }
  return REGDB_E_CLASSNOTREG;
}

// Reads a 28-byte header with the class at offset 12, then user type, clipboard format and program
// name in 8-bit text, then optionally the same three in UTF-16. After false, `out` may be partly
// filled.
bool ParseCompObjStream(const BYTE* bytes, std::size_t size, CompObjInfo& out) {
  out = CompObjInfo{};
  if (bytes == nullptr || size < 28) return false;
  out.clsid.Data1 = LoadLe32(bytes + 12);
  out.clsid.Data2 = LoadLe16(bytes + 16);
  out.clsid.Data3 = LoadLe16(bytes + 18);
  std::memcpy(out.clsid.Data4, bytes + 20, 8);
  std::size_t at = 28;
  auto left = [&] { return size - at; };
  auto u32 = [&](DWORD& v) {
    if (left() < 4) return false;
    v = LoadLe32(bytes + at);
    at += 4;
    return true;
  };
  // A length-prefixed string of `unit`-byte characters; false when the
  // bytes are missing.
  auto text = [&](DWORD length, std::size_t unit, std::u16string& s) {
    // Dividing what is left, instead of multiplying the length, avoids overflow: with 10 bytes
    // left and 2-byte units, at most 5 units pass.
    if (length > left() / unit) return false;
    s = unit == 1 ? AnsiText(bytes + at, length) : UnicodeText(bytes + at, length);
    at += static_cast<std::size_t>(length) * unit;
    return true;
  };
  // A clipboard format: none, a standard one, or a name.
  auto format = [&](std::size_t unit, DWORD& standard, std::u16string& name) {
    DWORD marker = 0;
    if (!u32(marker)) return false;
    if (marker == 0xFFFFFFFF || marker == 0xFFFFFFFE) return u32(standard);
    // A marker of 0 means no format and reads as an empty name; other values are the length of the
    // name.
    return text(marker, unit, name);
  };
  DWORD length = 0;
  std::u16string ansiProgId, unicodeUserType, unicodeFormatName, unicodeProgId;
  DWORD unicodeFormat = 0;
  if (!u32(length) || !text(length, 1, out.userType)) return false;
  if (!format(1, out.clipboardFormat, out.clipboardFormatName)) return false;
  // A stream may end right after the clipboard format; it is still valid and progId stays empty.
  if (left() == 0) return true;
  if (!u32(length)) return false;
  if (length == 0 || length > kMaxProgIdLength) return true;  // the rest is not read
  if (!text(length, 1, ansiProgId)) return false;
  out.progId = ansiProgId;
  DWORD marker = 0;
  if (left() < 4 || !u32(marker) || marker != kUnicodeMarker) return true;
  if (!u32(length) || !text(length, 2, unicodeUserType)) return false;
  if (!format(2, unicodeFormat, unicodeFormatName)) return false;
  if (!u32(length)) return false;
  // An overlong UTF-16 program name is left unread and the 8-bit one stays in force.
  if (length != 0 && length <= kMaxProgIdLength && !text(length, 2, unicodeProgId)) return false;
  // UTF-16 text replaces the 8-bit text where it is not empty. The numeric format read with it is
  // dropped in favour of the first one.
  if (!unicodeUserType.empty()) out.userType = unicodeUserType;
  if (!unicodeFormatName.empty()) out.clipboardFormatName = unicodeFormatName;
  if (!unicodeProgId.empty()) out.progId = unicodeProgId;
  return true;
}

HRESULT ReadCompObjProgID(Storage& storage, std::u16string& progId) {
  progId.clear();
  std::vector<BYTE> bytes;
  // The literal is in two pieces because C is a hex digit and would otherwise be read as part of
  // the escape.
  HRESULT hr = ReadWholeStream(storage, u"\x0001" u"CompObj", bytes);
  if (FAILED(hr)) return hr;
  CompObjInfo info;
  if (!ParseCompObjStream(bytes.data(), bytes.size(), info)) return STG_E_DOCFILECORRUPT;
  try {
    progId = info.progId;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // S_FALSE tells a readable stream without a program name apart from a missing or damaged one.
  return progId.empty() ? S_FALSE : S_OK;
}

}  // namespace plat
