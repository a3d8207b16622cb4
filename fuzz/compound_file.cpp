// Opens the input as a compound file, reads every stream, rebuilds it and
// checks that the rebuilt file reads back the same; then, through storages
// on global memory, loads the data cache and the CompObj ProgID and adds a
// presentation stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/compound_file.h"
#include "platform/globalmem.h"
#include "platform/ole_cache.h"
#include "platform/storage.h"
#include "runtime/metafile.h"

namespace {

namespace cfb = plat::cfb;

// Every element's fields and bytes, keyed by its path of names (unique: the
// reader refuses a storage with two elements of one name; the order of a
// storage's elements may change when it is rebuilt).
struct Element {
  std::vector<std::u16string> path;
  cfb::WriteEntry fields;
  std::vector<std::uint8_t> data;
  bool operator<(const Element& o) const { return path < o.path; }
};

std::vector<Element> Flatten(const cfb::Reader& reader) {
  const auto& entries = reader.Entries();
  std::vector<Element> out(entries.size());
  for (std::uint32_t i = 0; i < entries.size(); ++i) {
    const cfb::Entry& e = entries[i];
    Element& x = out[i];
    x.fields.name = e.name;
    x.fields.type = e.type;
    x.fields.clsid = e.clsid;
    x.fields.stateBits = e.stateBits;
    x.fields.created = e.created;
    x.fields.modified = e.modified;
    x.fields.size = e.size;
    x.fields.children = e.children;
    x.data.resize(static_cast<std::size_t>(e.size));
    if (e.type == cfb::kTypeStream && !reader.ReadStream(i, 0, x.data.data(), x.data.size())) __builtin_trap();
    for (std::uint32_t c : e.children) {
      out[c].path = x.path;
      out[c].path.push_back(entries[c].name);
    }
  }
  return out;
}

bool SameTree(std::vector<Element> a, std::vector<Element> b) {
  if (a.size() != b.size()) return false;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  for (std::size_t i = 0; i < a.size(); ++i) {
    const cfb::WriteEntry& x = a[i].fields;
    const cfb::WriteEntry& y = b[i].fields;
    if (a[i].path != b[i].path || x.type != y.type || !(x.clsid == y.clsid) || x.stateBits != y.stateBits ||
        x.created != y.created || x.modified != y.modified || x.size != y.size || a[i].data != b[i].data)
      return false;
  }
  return true;
}

void ThroughStorages(const std::vector<std::uint8_t>& file) {
  HGLOBAL block = plat::GlobalAlloc(GMEM_MOVEABLE, file.size());
  if (block == nullptr) return;
  std::memcpy(plat::GlobalLock(block), file.data(), file.size());
  plat::GlobalUnlock(block);
  std::shared_ptr<plat::LockBytes> bytes;
  if (FAILED(plat::CreateILockBytesOnHGlobal(block, TRUE, bytes))) return;
  std::shared_ptr<plat::Storage> storage;
  if (FAILED(plat::StgOpenStorageOnILockBytes(bytes, nullptr, plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE,
                                              nullptr, 0, storage)))
    __builtin_trap();  // the reader accepted it
  std::u16string progId;
  plat::ReadCompObjProgID(*storage, progId);
  // The cache's pictures, as the export takes them.
  std::shared_ptr<plat::DataCache> loaded;
  plat::CreateDataCache(nullptr, CLSID_NULL, loaded);
  if (SUCCEEDED(loaded->Load(storage.get()))) {
    std::unique_ptr<plat::FormatEnumerator> formats;
    if (SUCCEEDED(loaded->EnumFormatEtc(plat::DATADIR_GET, formats))) {
      plat::FORMATETC list[20];
      ULONG n = 0;
      formats->Next(20, list, &n);
      for (ULONG i = 0; i < n; ++i) {
        plat::STGMEDIUM medium;
        if (SUCCEEDED(loaded->GetData(&list[i], &medium))) plat::ReleaseStgMedium(&medium);
        plat::CoTaskMemFree(list[i].ptd);
      }
    }
  }
  // A preview added, as the import does it, and the result read back.
  std::shared_ptr<plat::DataCache> cache;
  plat::CreateDataCache(nullptr, CLSID_NULL, cache);
  plat::FORMATETC format;
  format.cfFormat = plat::CF_METAFILEPICT;
  format.tymed = plat::TYMED_MFPICT;
  cache->Cache(&format, 16, nullptr);
  HGLOBAL pict = plat::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(plat::METAFILEPICT));
  *static_cast<plat::METAFILEPICT*>(plat::GlobalLock(pict)) =
      plat::METAFILEPICT{plat::MM_ANISOTROPIC, 100, 100, plat::SetMetaFileBitsEx(kFramedRectMetafileSize, kFramedRectMetafile)};
  plat::GlobalUnlock(pict);
  plat::STGMEDIUM medium;
  medium.tymed = plat::TYMED_MFPICT;
  medium.hGlobal = pict;
  if (FAILED(cache->SetData(&format, &medium, TRUE))) __builtin_trap();
  if (FAILED(cache->InitNew(storage.get())) || FAILED(cache->Save(storage.get(), FALSE))) __builtin_trap();
  if (FAILED(storage->Commit(plat::STGC_DEFAULT))) return;  // a name or size the writer cannot hold
  cfb::Reader again;
  if (FAILED(again.Open(bytes->Data(), static_cast<std::size_t>(bytes->Size())))) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy, so that any read past the input is caught.
  const std::vector<std::uint8_t> file(data, data + size);
  cfb::Reader reader;
  if (FAILED(reader.Open(file.data(), file.size()))) return 0;
  const std::vector<Element> flat = Flatten(reader);
  std::vector<cfb::WriteEntry> entries;
  for (const Element& e : flat) entries.push_back(e.fields);
  std::vector<std::uint8_t> rebuilt;
  const HRESULT hr = cfb::WriteToVector(
      entries, reader.MajorVersion(),
      [&](std::uint32_t i, std::uint8_t* out) {
        if (!flat[i].data.empty()) std::memcpy(out, flat[i].data.data(), flat[i].data.size());
        return true;
      },
      rebuilt);
  if (FAILED(hr)) return 0;
  cfb::Reader back;
  if (FAILED(back.Open(rebuilt.data(), rebuilt.size()))) __builtin_trap();
  if (!SameTree(flat, Flatten(back))) __builtin_trap();
  ThroughStorages(file);
  return 0;
}
