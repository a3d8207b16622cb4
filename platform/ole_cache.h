// The OLE data cache over structured storage: the presentation pictures of
// an embedded object (Windows metafiles, device-independent bitmaps,
// enhanced metafiles) kept in the published presentation streams
// U+0002 "OlePres000" to "OlePres999" of the object's storage; storage
// media and their release; the class-to-ProgID table and the ProgID of a
// storage's U+0001 "CompObj" stream.
//
// `DataCache` is one object that answers for the three interfaces the
// platform's data cache has (the cache, persistence in a storage, and data
// access), so a query for any of them is the object itself.
//
// Import (a preview into an embedding):
//   CreateDataCache(nullptr, CLSID_NULL, cache);
//   cache->Cache(&format /* CF_METAFILEPICT, TYMED_MFPICT */, 16, &connection);
//   cache->SetData(&format, &medium /* METAFILEPICT block */, TRUE);
//   cache->InitNew(storage.get()); cache->Save(storage.get(), FALSE);
//   storage->Commit(STGC_DEFAULT);
// Export (the preview out of an embedding):
//   cache->Load(storage.get());
//   cache->GetData(&format, &medium); ... ReleaseStgMedium(&medium);
//   or cache->EnumFormatEtc(DATADIR_GET, formats) for a CF_DIB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/storage.h"
#include "platform/types.h"

namespace plat {

using CLIPFORMAT = WORD;
inline constexpr CLIPFORMAT CF_BITMAP = 2;
inline constexpr CLIPFORMAT CF_METAFILEPICT = 3;
inline constexpr CLIPFORMAT CF_DIB = 8;
inline constexpr CLIPFORMAT CF_ENHMETAFILE = 14;

inline constexpr DWORD TYMED_NULL = 0;
inline constexpr DWORD TYMED_HGLOBAL = 1;
inline constexpr DWORD TYMED_FILE = 2;
inline constexpr DWORD TYMED_ISTREAM = 4;
inline constexpr DWORD TYMED_ISTORAGE = 8;
inline constexpr DWORD TYMED_GDI = 16;
inline constexpr DWORD TYMED_MFPICT = 32;
inline constexpr DWORD TYMED_ENHMF = 64;

inline constexpr DWORD DVASPECT_CONTENT = 1;
inline constexpr DWORD DVASPECT_THUMBNAIL = 2;
inline constexpr DWORD DVASPECT_ICON = 4;
inline constexpr DWORD DVASPECT_DOCPRINT = 8;

inline constexpr DWORD DATADIR_GET = 1;
inline constexpr DWORD DATADIR_SET = 2;

// A target device: tdSize bytes in all, this head first.
struct DVTARGETDEVICE {
  DWORD tdSize;
  WORD tdDriverNameOffset;
  WORD tdDeviceNameOffset;
  WORD tdPortNameOffset;
  WORD tdExtDevmodeOffset;
  BYTE tdData[4];  // tdSize - 12 bytes of names and device mode
};
static_assert(sizeof(DVTARGETDEVICE) == 16);

struct FORMATETC {
  CLIPFORMAT cfFormat = 0;
  DVTARGETDEVICE* ptd = nullptr;  // null: no target device
  DWORD dwAspect = DVASPECT_CONTENT;
  LONG lindex = -1;
  DWORD tymed = TYMED_NULL;
};

// A storage medium.  TYMED_HGLOBAL: `hGlobal` holds the data (a packed
// bitmap for CF_DIB); TYMED_MFPICT: `hGlobal` holds a METAFILEPICT (the
// platform's hMetaFilePict); TYMED_ENHMF: `hEnhMetaFile`.  `pUnkForRelease`
// is always null here: the receiver releases with ReleaseStgMedium.
struct STGMEDIUM {
  DWORD tymed = TYMED_NULL;
  HGLOBAL hGlobal = nullptr;
  HENHMETAFILE hEnhMetaFile = nullptr;
  void* pUnkForRelease = nullptr;
};

// A metafile picture, as it lies in its global block (24 bytes).
struct METAFILEPICT {
  LONG mm;    // mapping mode
  LONG xExt;  // hundredths of a millimetre in MM_ANISOTROPIC
  LONG yExt;
  HMETAFILE hMF;
};
static_assert(sizeof(METAFILEPICT) == 24);

// Task memory (target devices in enumerated formats).
void* CoTaskMemAlloc(std::size_t bytes) noexcept;
void CoTaskMemFree(void* block) noexcept;

// Frees what a medium holds: the block of TYMED_HGLOBAL; the metafile and
// the block of TYMED_MFPICT; the enhanced metafile of TYMED_ENHMF.  The
// medium becomes TYMED_NULL.
void ReleaseStgMedium(STGMEDIUM* medium);

// The formats of a data object, one after the other.
class FormatEnumerator {
 public:
  explicit FormatEnumerator(std::vector<FORMATETC> formats);
  ~FormatEnumerator();
  FormatEnumerator(const FormatEnumerator&) = delete;
  FormatEnumerator& operator=(const FormatEnumerator&) = delete;
  // Copies up to `count` formats into `out` (each target device a new task
  // block the caller frees with CoTaskMemFree).  S_OK when `count` came,
  // S_FALSE for fewer; E_INVALIDARG for more than one without `fetched`.
  HRESULT Next(ULONG count, FORMATETC* out, ULONG* fetched);
  HRESULT Skip(ULONG count);
  HRESULT Reset();

 private:
  std::vector<FORMATETC> formats_;  // target devices owned here
  std::size_t next_ = 0;
};

// One presentation stream's header and data as the format has them.
struct Presentation {
  CLIPFORMAT format = 0;              // standard clipboard format, 0 for a named one
  std::vector<BYTE> targetDevice;     // empty: none
  DWORD aspect = DVASPECT_CONTENT;
  LONG lindex = -1;
  DWORD advf = 0;
  LONG width = 0;   // hundredths of a millimetre
  LONG height = 0;
  std::vector<BYTE> data;
};
// Reads a presentation stream: the clipboard format (a marker 0xFFFFFFFF or
// 0xFFFFFFFE and a standard format, or a named format), the target-device
// size (4 when there is none) and device, aspect, lindex, advise flags, a
// reserved word, width, height, the data size and the data, each inside
// the stream.  False for anything else.
bool ParsePresentationStream(const BYTE* bytes, std::size_t size, Presentation& out);
// Writes one (with a standard clipboard format).
std::vector<BYTE> FormatPresentationStream(const Presentation& presentation);

// The data cache.
class DataCache {
 public:
  DataCache() = default;
  DataCache(const DataCache&) = delete;
  DataCache& operator=(const DataCache&) = delete;

  // --- the cache
  // Adds a cache entry for CF_METAFILEPICT on TYMED_MFPICT, CF_DIB on
  // TYMED_HGLOBAL or CF_ENHMETAFILE on TYMED_ENHMF, without target device,
  // for one aspect; `*connection` gets its number (from 1).  An entry of the
  // same format, aspect and lindex gives CACHE_S_SAMECACHE and its number.
  // DV_E_FORMATETC, DV_E_TYMED, DV_E_DVTARGETDEVICE, DV_E_DVASPECT.
  HRESULT Cache(const FORMATETC* format, DWORD advf, DWORD* connection);
  // Puts data into the entry of `format`: the metafile of a METAFILEPICT
  // block (its extents become the picture's size), a packed bitmap (checked
  // with DescribePackedDib), an enhanced metafile.  With `release` the
  // cache takes the medium on success and releases it.  OLE_E_BLANK when no
  // entry matches; DV_E_TYMED for a medium of the wrong kind; E_INVALIDARG
  // for data that cannot be read.
  HRESULT SetData(const FORMATETC* format, STGMEDIUM* medium, BOOL release);

  // --- persistence in a storage
  // CO_E_ALREADYINITIALIZED after an InitNew or Load.
  HRESULT InitNew(Storage* storage);
  // Reads the presentation streams "\2OlePres000".."\2OlePres999" of the
  // storage; streams that do not read as presentations are passed over.
  HRESULT Load(Storage* storage);
  // Writes every entry that holds data as "\2OlePres000", "\2OlePres001", ...
  // in connection order, replacing streams of those names.  E_UNEXPECTED
  // before InitNew or Load.
  HRESULT Save(Storage* storage, BOOL sameAsLoad);
  HRESULT SaveCompleted(Storage* /*storage*/) { return S_OK; }

  // --- data access
  // A new medium with the data of the first entry that matches the format,
  // aspect, lindex (-1 matches any), target device and one of the media
  // asked for: a movable METAFILEPICT block (MM_ANISOTROPIC, the picture's
  // size, a metafile made with SetMetaFileBitsEx), a block with the packed
  // bitmap, or an enhanced metafile.  DV_E_FORMATETC when nothing matches,
  // OLE_E_BLANK for an entry without data, E_FAIL for data that does not
  // check as its format, E_OUTOFMEMORY.
  HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium);
  // DATADIR_GET: the formats of the entries that hold data.  E_NOTIMPL for
  // DATADIR_SET.
  HRESULT EnumFormatEtc(DWORD direction, std::unique_ptr<FormatEnumerator>& out);

 private:
  struct Entry {
    Presentation picture;
    DWORD tymed = TYMED_NULL;
    DWORD connection = 0;
    bool hasData = false;
  };
  std::vector<Entry> entries_;
  DWORD nextConnection_ = 1;
  bool initialised_ = false;
};

// Makes a data cache.  Any outer object is refused (E_INVALIDARG; there is
// no aggregation); the class is not used.
HRESULT CreateDataCache(const void* outer, const CLSID& clsid, std::shared_ptr<DataCache>& out);

// The ProgID of a well-known class (embedded documents, spreadsheets,
// presentations, equations, packages, pictures), or REGDB_E_CLASSNOTREG:
// there is no class registry on this platform.  Read a storage's own
// ProgID with ReadCompObjProgID.
HRESULT ProgIDFromCLSID(const CLSID& clsid, std::u16string& progId);

// What a CompObj stream says of its object.
struct CompObjInfo {
  CLSID clsid{};
  std::u16string userType;
  std::u16string clipboardFormatName;  // empty for a standard or no format
  DWORD clipboardFormat = 0;
  std::u16string progId;
};
// Reads a CompObj stream: the 28-byte header (the class at 12), the ANSI
// user type, clipboard format and ProgID, then, after the marker
// 0x71B239F4, the Unicode ones, which take precedence when present.  ANSI
// strings are read as Windows-1252; a ProgID longer than 39 characters is
// left out.  False when the stream is too short for what it declares.
bool ParseCompObjStream(const BYTE* bytes, std::size_t size, CompObjInfo& out);
// The ProgID of a storage's "\1CompObj" stream.  S_OK with the ProgID;
// S_FALSE (empty) when the stream names none; STG_E_FILENOTFOUND without
// the stream; STG_E_DOCFILECORRUPT when it does not read.
HRESULT ReadCompObjProgID(Storage& storage, std::u16string& progId);

}  // namespace plat
