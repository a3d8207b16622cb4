// The preview of an embedded OLE object put into its storage: the picture
// goes into a data cache as a metafile picture of the object's size, which
// saves it as the storage's first presentation stream.
#include <cstring>
#include <memory>

#include "drawing/object_records.h"
#include "platform/globalmem.h"
#include "platform/ole_cache.h"
#include "platform/storage.h"

using namespace plat;

namespace {

// Twips to hundredths of a millimetre, rounded.
LONG TwipsToHimetric(std::int32_t twips) {
  // An inch is 1440 twips or 2540 units, which reduces to 254/144, and adding 72 rounds to the
  // nearest: 1440 gives 365832 / 144 = 2540. The product is 64-bit because large sizes times 254
  // would overflow 32 bits.
  return static_cast<LONG>((std::int64_t{twips} * 254 + 72) / 144);
}

}  // namespace

bool CachePreview(const std::vector<std::uint8_t>& storage, HMETAFILE metafile, std::int32_t width,
                  std::int32_t height, std::vector<std::uint8_t>& out) {
  out.clear();
  // Works on a copy, so the caller's `storage` is still intact if a later step fails.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, storage.size());
  if (block == nullptr) {
    DeleteMetaFile(metafile);
    return false;
  }
  std::memcpy(GlobalLock(block), storage.data(), storage.size());
  GlobalUnlock(block);
  bool done = false;
  bool handed = false;
  {
    // These are declared in an inner block so that they are released before the memory beneath
    // them is freed at the end.
    std::shared_ptr<LockBytes> bytes;
    std::shared_ptr<Storage> root;
    std::shared_ptr<DataCache> cache;
    FORMATETC format;
    format.cfFormat = CF_METAFILEPICT;
    format.dwAspect = DVASPECT_CONTENT;
    format.lindex = -1;
    format.tymed = TYMED_MFPICT;
    DWORD connection = 0;
    // FALSE keeps the memory block from being freed with the byte array, which leaves that to this
    // function.
    if (SUCCEEDED(CreateILockBytesOnHGlobal(block, FALSE, bytes)) &&
        SUCCEEDED(StgOpenStorageOnILockBytes(bytes, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                             nullptr, 0, root)) &&
        SUCCEEDED(CreateDataCache(nullptr, CLSID_NULL, cache)) &&
        SUCCEEDED(cache->Cache(&format, 16, &connection))) {
      HGLOBAL picture = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(METAFILEPICT));
      if (picture != nullptr) {
        auto* p = static_cast<METAFILEPICT*>(GlobalLock(picture));
        *p = METAFILEPICT{MM_ANISOTROPIC, TwipsToHimetric(width), TwipsToHimetric(height), metafile};
        GlobalUnlock(picture);
        STGMEDIUM medium;
        medium.tymed = TYMED_MFPICT;
        medium.hGlobal = picture;
        // TRUE passes the medium to the cache on success, both the picture block and the metafile
        // in it. `handed` records this so that neither is freed twice.
        if (SUCCEEDED(cache->SetData(&format, &medium, TRUE))) {
          handed = true;
        } else {
          // The picture block is ours again; the metafile goes below.
          GlobalFree(picture);
        }
      }
      STATSTG stat{};
      // The cache is bound to the opened storage before it is saved there.
      if (handed && SUCCEEDED(cache->InitNew(root.get())) &&
          SUCCEEDED(cache->Save(root.get(), FALSE))) {
        root->Commit(STGC_DEFAULT);
        HGLOBAL back = nullptr;
        // The memory block may be larger than the storage in it, so the length comes from Stat and
        // is checked against the block before copying.
        if (SUCCEEDED(bytes->Stat(&stat, STATFLAG_NONAME)) && stat.cbSize != 0 &&
            stat.cbSize < 0x100000000ull && SUCCEEDED(GetHGlobalFromILockBytes(bytes, &back)) &&
            back != nullptr && GlobalSize(back) >= stat.cbSize) {
          const auto* data = static_cast<const std::uint8_t*>(GlobalLock(back));
          out.assign(data, data + stat.cbSize);
          GlobalUnlock(back);
          done = true;
        }
      }
    }
  }
  // Decided by `handed`, not `done`: if saving failed after the hand-over, the metafile already
  // belongs to the cache.
  if (!handed) DeleteMetaFile(metafile);
  GlobalFree(block);
  if (!done) out.clear();
  return done;
}
