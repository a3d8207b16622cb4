// The data cache over storages: a preview added to an embedding the way the
// OLE import does it (read back by python3-olefile), the preview taken out
// the way the OLE export does it (a metafile, or a bitmap drawn into one),
// presentation and CompObj streams, the class table.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "platform/byteorder.h"
#include "platform/gdi.h"
#include "platform/globalmem.h"
#include "platform/ole_cache.h"
#include "platform/storage.h"
#include "runtime/metafile.h"
#include "storage/storage_fixture.h"
#include "support/metafile_reader.h"

namespace {

using qztest::Bytes;
using namespace plat;

// Used wherever a test saves into a storage. TakePreview opens with it as well, though it only
// reads.
constexpr DWORD kReadWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

Bytes FramedRect() { return Bytes(kFramedRectMetafile, kFramedRectMetafile + kFramedRectMetafileSize); }

// ptd is not set here. ErrorsAndStates copies this format and spoils one field at a time, so each
// error code has a single cause.
FORMATETC PictureFormat() {
  FORMATETC f;
  f.cfFormat = CF_METAFILEPICT;
  f.dwAspect = DVASPECT_CONTENT;
  f.lindex = -1;
  f.tymed = TYMED_MFPICT;
  return f;
}

// The import's steps: the storage bytes in a block, lock bytes and storage
// on it, a data cache with the picture, saved into the storage and
// committed; the new storage bytes, or empty on failure.
Bytes AddPreview(const Bytes& storageBytes, const Bytes& wmf, LONG xExt, LONG yExt) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, storageBytes.size());
  std::memcpy(GlobalLock(block), storageBytes.data(), storageBytes.size());
  GlobalUnlock(block);
  Bytes result;
  {
    // The inner scope ends the cache, storage and lock bytes before the block beneath them is
    // freed.
    std::shared_ptr<LockBytes> bytes;
    // FALSE leaves the block owned by this function, which is why it calls GlobalFree itself at
    // the end.
    if (FAILED(CreateILockBytesOnHGlobal(block, FALSE, bytes))) return {};
    std::shared_ptr<Storage> storage;
    if (FAILED(StgOpenStorageOnILockBytes(bytes, nullptr, kReadWrite, nullptr, 0, storage))) return {};
    std::shared_ptr<DataCache> cache;
    EXPECT_EQ(CreateDataCache(nullptr, CLSID_NULL, cache), S_OK);
    FORMATETC format = PictureFormat();
    DWORD connection = 0;
    // The entry has to exist before SetData. Without one, SetData answers OLE_E_BLANK, as
    // ErrorsAndStates checks.
    EXPECT_EQ(cache->Cache(&format, 16, &connection), S_OK);
    EXPECT_EQ(connection, 1u);
    // The medium has two levels: a global block holding the METAFILEPICT, and the metafile whose
    // handle sits inside it. Whoever owns the medium owns both.
    HGLOBAL pict = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(METAFILEPICT));
    auto* p = static_cast<METAFILEPICT*>(GlobalLock(pict));
    *p = METAFILEPICT{MM_ANISOTROPIC, xExt, yExt, SetMetaFileBitsEx(static_cast<UINT>(wmf.size()), wmf.data())};
    GlobalUnlock(pict);
    STGMEDIUM medium;
    medium.tymed = TYMED_MFPICT;
    medium.hGlobal = pict;
    // TRUE hands the medium over, so there is no ReleaseStgMedium here. The tymed reset to
    // TYMED_NULL marks the transfer.
    EXPECT_EQ(cache->SetData(&format, &medium, TRUE), S_OK);
    EXPECT_EQ(medium.tymed, TYMED_NULL);  // the cache took it
    // A new cache must be tied to a storage before it can save. Save without InitNew or Load gives
    // E_UNEXPECTED.
    EXPECT_EQ(cache->InitNew(storage.get()), S_OK);
    EXPECT_EQ(cache->Save(storage.get(), FALSE), S_OK);
    // The result is read from the lock bytes, not through the storage, so the changes have to be
    // pushed down before the size and content are taken.
    storage->Commit(STGC_DEFAULT);
    STATSTG st;
    // The length comes from Stat because a global block can be larger than the data in it, and the
    // surplus must not end up in the result.
    EXPECT_EQ(bytes->Stat(&st, STATFLAG_NONAME), S_OK);
    HGLOBAL back = nullptr;
    EXPECT_EQ(GetHGlobalFromILockBytes(bytes, &back), S_OK);
    // The storage has grown by a stream, yet the handle must be the same one, since the block is
    // freed through it below.
    EXPECT_EQ(back, block);
    const auto* data = static_cast<const std::uint8_t*>(GlobalLock(back));
    result.assign(data, data + st.cbSize);
    GlobalUnlock(back);
  }
  GlobalFree(block);
  return result;
}

// The export's steps: the ProgID of the storage's class, the cached
// metafile, else a bitmap of the cache drawn into a metafile.
struct Preview {
  // Stays empty when the storage's class has no known ProgID.
  std::u16string progId;
  Bytes wmf;
  // True only when no cached metafile was available and a bitmap was actually drawn. If both ways
  // fail, it stays false and wmf is empty.
  bool fromBitmap = false;
  // Taken from the cached METAFILEPICT. A drawn bitmap leaves both at 0.
  LONG xExt = 0, yExt = 0;
};

// Picks the first CF_DIB entry held in global memory and records one StretchDIBits call into an
// in-memory metafile, whose bytes are returned. The result is empty when there is no such entry or
// its bytes do not describe a packed DIB.
Bytes DrawBitmap(DataCache& cache) {
  std::unique_ptr<FormatEnumerator> formats;
  if (FAILED(cache.EnumFormatEtc(DATADIR_GET, formats))) return {};
  FORMATETC list[20];
  ULONG fetched = 0;
  formats->Next(20, list, &fetched);
  int dib = -1;
  for (ULONG i = 0; i < fetched; ++i) {
    if (dib < 0 && list[i].cfFormat == CF_DIB && list[i].tymed == TYMED_HGLOBAL) dib = static_cast<int>(i);
    CoTaskMemFree(list[i].ptd);
  }
  if (dib < 0) return {};
  STGMEDIUM medium;
  if (FAILED(cache.GetData(&list[dib], &medium))) return {};
  const std::size_t size = GlobalSize(medium.hGlobal);
  const auto* p = static_cast<const std::uint8_t*>(GlobalLock(medium.hGlobal));
  Bytes out;
  DibLayout layout;
  if (DescribePackedDib(p, size, DIB_RGB_COLORS, layout)) {
    // A negative DIB height means rows stored top-down, so -4 still stands for 4 rows. The window
    // extent and the rectangles need the magnitude.
    const std::int32_t h = layout.height < 0 ? -layout.height : layout.height;
    HDC dc = CreateMetaFileA(nullptr);
    // Origin and extent make one logical unit equal one pixel, so a player can scale the picture
    // by choosing its own viewport.
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, layout.width, h, nullptr);
    SetStretchBltMode(dc, COLORONCOLOR);
    // Source and destination rectangles are equal, so nothing is scaled in the recording. The
    // pixels follow the header and any colour table, at infoBytes: for a 24-bit DIB with a 40-byte
    // header that is offset 40.
    StretchDIBits(dc, 0, 0, layout.width, h, 0, 0, layout.width, h, p + layout.infoBytes,
                  static_cast<std::size_t>(layout.bitsBytes), reinterpret_cast<const BITMAPINFO*>(p), layout.infoBytes,
                  DIB_RGB_COLORS, SRCCOPY);
    HMETAFILE mf = CloseMetaFile(dc);
    // With a null buffer the call only returns the size needed. The second call fills the buffer.
    out.resize(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, static_cast<UINT>(out.size()), out.data());
    DeleteMetaFile(mf);
  }
  GlobalUnlock(medium.hGlobal);
  ReleaseStgMedium(&medium);
  return out;
}

// Reads a storage back in the order ProgID, metafile, bitmap. It serves both as the check on
// AddPreview and as the way into DrawBitmap.
Preview TakePreview(const Bytes& storageBytes) {
  Preview r;
  qztest::OpenedStorage o = qztest::OpenOnGlobal(storageBytes, kReadWrite);
  EXPECT_EQ(o.hr, S_OK);
  if (FAILED(o.hr)) return r;
  STATSTG st;
  // This is the class id stored on the root, not the text in the CompObj stream. ReadCompObjProgID
  // covers the latter.
  if (SUCCEEDED(o.storage->Stat(&st, STATFLAG_NONAME))) ProgIDFromCLSID(st.clsid, r.progId);
  std::shared_ptr<DataCache> cache;
  EXPECT_EQ(CreateDataCache(nullptr, CLSID_NULL, cache), S_OK);
  // Load takes the place of InitNew for a storage that already has content. A cache accepts only
  // one of the two, once.
  EXPECT_EQ(cache->Load(o.storage.get()), S_OK);
  FORMATETC format = PictureFormat();
  STGMEDIUM medium;
  // Failure is an expected outcome here: it means no usable metafile entry, and selects the bitmap
  // path.
  if (SUCCEEDED(cache->GetData(&format, &medium))) {
    EXPECT_EQ(medium.tymed, TYMED_MFPICT);
    const auto* pict = static_cast<const METAFILEPICT*>(GlobalLock(medium.hGlobal));
    EXPECT_EQ(pict->mm, MM_ANISOTROPIC);
    r.xExt = pict->xExt;
    r.yExt = pict->yExt;
    // The bits are copied out before ReleaseStgMedium, which destroys the metafile along with its
    // block.
    r.wmf.resize(GetMetaFileBitsEx(pict->hMF, 0, nullptr));
    GetMetaFileBitsEx(pict->hMF, static_cast<UINT>(r.wmf.size()), r.wmf.data());
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
  } else {
    r.wmf = DrawBitmap(*cache);
    r.fromBitmap = !r.wmf.empty();
  }
  return r;
}

// A presentation stream as the published format lays it out.
void ExpectPresentationHeader(const std::string& head, std::uint32_t format, std::uint32_t width,
                              std::uint32_t height, std::uint32_t size) {
  // Gives the four bytes in stream order as lowercase hex. 3528 is 0x0DC8 and becomes "c80d0000".
  // The buffer holds 8 digits and the NUL.
  auto le = [](std::uint32_t v) {
    char b[9];
    std::snprintf(b, sizeof b, "%02x%02x%02x%02x", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24);
    return std::string(b);
  };
  // Ten 4-byte fields make the 40-byte header in front of the data. The third, 4, is a target
  // device size that counts only itself, so no device follows. Then come the aspect, lindex -1 and
  // the flags 16 that the tests pass to Cache. The data size is last, at offset 36.
  const std::string want = le(0xFFFFFFFF) + le(format) + le(4) + le(1) + le(0xFFFFFFFF) + le(16) + le(0) +
                           le(width) + le(height) + le(size);
  EXPECT_EQ(head, want);
}

TEST(DataCache, PreviewAddedToAStorageReadsBack) {
  qztest::CfbTree t;
  // The root's class id has to be one the class table knows, because TakePreview gets the ProgID
  // "Equation.3" from it.
  t.entries[0].clsid = CLSID{0x0002CE02, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  t.entries[0].modified = 0x01D4000000000000ull;
  // The literal is split because C is a hex digit: written in one piece, the escape would swallow
  // it. "\x0002OlePres" further down needs no split, as O ends the escape.
  t.AddStream(0, u"\x0001" u"CompObj", qztest::Pattern(90, 1));
  // 90 and 5000 bytes lie on either side of the compound file's 4096-byte cutoff, so both
  // short-sector and regular streams must survive the save.
  t.AddStream(0, u"Equation Native", qztest::Pattern(5000, 2));
  const Bytes original = t.Write(3);
  const Bytes wmf = FramedRect();
  const Bytes updated = AddPreview(original, wmf, 3528, 1764);
  ASSERT_FALSE(updated.empty());

  qztest::Listing before, after;
  ASSERT_EQ(qztest::ListWithReader(original, before), "");
  ASSERT_EQ(qztest::ListWithReader(updated, after), "");
  // One entry more, with each old entry equal to its former self, means that the presentation
  // stream is the only change.
  ASSERT_EQ(after.size(), before.size() + 1);
  for (const auto& [path, entry] : before) EXPECT_EQ(after[path], entry) << path;
  // The listing spells the control character out as text, hence the doubled backslash in the key.
  const qztest::ListedEntry& pres = after["\\x02OlePres000"];
  EXPECT_EQ(pres.size, 40 + wmf.size());
  ExpectPresentationHeader(pres.head, CF_METAFILEPICT, 3528, 1764, static_cast<std::uint32_t>(wmf.size()));

  qztest::Listing ole;
  const std::string checked = qztest::ListWithOlefile(updated, ole);
  if (checked == "skip") {
    std::printf("python3-olefile not installed: the new storage checked by our reader only\n");
  } else {
    ASSERT_EQ(checked, "");
    // Agreement with an independent reader rules out an error that our own reader and writer
    // share.
    EXPECT_EQ(ole, after);
  }

  // The export takes the same metafile and extents back out.
  const Preview p = TakePreview(updated);
  EXPECT_EQ(p.progId, u"Equation.3");
  EXPECT_EQ(p.wmf, wmf);
  EXPECT_FALSE(p.fromBitmap);
  EXPECT_EQ(p.xExt, 3528);
  EXPECT_EQ(p.yExt, 1764);

  // A second preview replaces the first.
  const Bytes again = AddPreview(updated, Bytes(kFilledRectMetafile, kFilledRectMetafile + kFilledRectMetafileSize), 10, 20);
  qztest::Listing twice;
  ASSERT_EQ(qztest::ListWithReader(again, twice), "");
  EXPECT_EQ(twice.size(), after.size());
  EXPECT_EQ(twice["\\x02OlePres000"].size, 40u + kFilledRectMetafileSize);
}

// The corpus embedding gains a preview: every original stream and the
// classes and times stay, olefile reads the result, the CompObj stream
// gives the embedding's ProgID.
TEST(DataCache, CorpusEmbeddingGainsAPreview) {
  const Bytes vsd = qztest::CorpusEmbedding();
  if (vsd.empty()) GTEST_SKIP() << "corpus not found at " << QZ_CORPUS_DIR;
  qztest::OpenedStorage o = qztest::OpenOnGlobal(vsd, STGM_READ | STGM_SHARE_EXCLUSIVE);
  ASSERT_EQ(o.hr, S_OK);
  std::u16string progId;
  // Here the ProgID comes from the CompObj stream, not from the root's class id as in TakePreview.
  EXPECT_EQ(ReadCompObjProgID(*o.storage, progId), S_OK);
  EXPECT_EQ(progId, u"Visio.Drawing.11");

  // The preview as the import makes it from an EMF picture.
  const Bytes wmf = FramedRect();
  const Bytes updated = AddPreview(vsd, wmf, 17219, 10336);
  ASSERT_FALSE(updated.empty());
  // Checked before the olefile listing, so that the round trip is still tested where olefile is
  // not installed.
  EXPECT_EQ(TakePreview(updated).wmf, wmf);
  qztest::Listing before, after;
  std::string checked = qztest::ListWithOlefile(vsd, before);
  if (checked == "skip") GTEST_SKIP() << "python3-olefile not installed";
  ASSERT_EQ(checked, "");
  ASSERT_EQ(qztest::ListWithOlefile(updated, after), "");
  ASSERT_EQ(after.size(), before.size() + 1);
  for (const auto& [path, entry] : before) EXPECT_EQ(after[path], entry) << path;
  ExpectPresentationHeader(after["\\x02OlePres000"].head, CF_METAFILEPICT, 17219, 10336,
                           static_cast<std::uint32_t>(wmf.size()));
}

// A cache with only a bitmap: the export draws it into a metafile at its
// pixel size.
TEST(DataCache, BitmapPreviewIsDrawnIntoAMetafile) {
  const std::int32_t w = 6, h = 4;
  // 40 header bytes and 4 rows of 20 make 120 bytes.
  Bytes dib(40 + 20 * h, 0);  // rows of 18 bytes padded to 20
  StoreLe32(dib.data(), 40);
  StoreLe32(dib.data() + 4, w);
  StoreLe32(dib.data() + 8, h);
  StoreLe16(dib.data() + 12, 1);
  StoreLe16(dib.data() + 14, 24);
  // 3780 pixels per metre in both directions. The extents expected in the presentation header
  // below follow from this.
  StoreLe32(dib.data() + 24, 3780);
  StoreLe32(dib.data() + 28, 3780);
  // Each byte after the header equals its own offset, 40 to 119, so shifted or swapped pixel data
  // cannot compare equal.
  for (std::size_t i = 40; i < dib.size(); ++i) dib[i] = static_cast<std::uint8_t>(i);

  std::shared_ptr<LockBytes> bytes;
  // With no block given, the lock bytes allocate their own, and TRUE makes them free it. Unlike in
  // AddPreview, there is nothing to free at the end.
  ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, bytes), S_OK);
  std::shared_ptr<Storage> storage;
  ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes, kReadWrite, 0, storage), S_OK);
  std::shared_ptr<DataCache> cache;
  ASSERT_EQ(CreateDataCache(nullptr, CLSID_NULL, cache), S_OK);
  FORMATETC format;
  format.cfFormat = CF_DIB;
  format.tymed = TYMED_HGLOBAL;
  ASSERT_EQ(cache->Cache(&format, 16, nullptr), S_OK);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, dib.size());
  std::memcpy(GlobalLock(block), dib.data(), dib.size());
  GlobalUnlock(block);
  STGMEDIUM medium;
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = block;
  // FALSE means the cache keeps a copy and the medium stays ours. It is released before Save, so
  // the saved stream can only come from that copy.
  ASSERT_EQ(cache->SetData(&format, &medium, FALSE), S_OK);
  ReleaseStgMedium(&medium);
  ASSERT_EQ(cache->InitNew(storage.get()), S_OK);
  ASSERT_EQ(cache->Save(storage.get(), FALSE), S_OK);
  ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
  const Bytes file = qztest::BytesOf(*bytes);

  qztest::Listing listed;
  ASSERT_EQ(qztest::ListWithReader(file, listed), "");
  // Pixels become hundredths of a millimetre through the resolution: 6 / 3780 * 100000 = 158.7,
  // rounded to 159, and 4 / 3780 * 100000 = 105.8, rounded to 106.
  ExpectPresentationHeader(listed["\\x02OlePres000"].head, CF_DIB, 159, 106, static_cast<std::uint32_t>(dib.size()));

  const Preview p = TakePreview(file);
  EXPECT_TRUE(p.fromBitmap);
  // The storage was created without a class id, so there is no ProgID to find.
  EXPECT_TRUE(p.progId.empty());
  qztest::WmfFile f;
  std::string error;
  ASSERT_TRUE(qztest::ParseWmf(p.wmf, f, error)) << error;
  // Window origin, window extent, stretch mode, the bitmap and the closing end record.
  ASSERT_EQ(f.records.size(), 5u);
  // Metafile records store their parameters in reverse order of the call, so height comes before
  // width.
  EXPECT_EQ(f.records[1].Short(0), h);
  EXPECT_EQ(f.records[1].Short(1), w);
  // The StretchDIBits record. Its parameters open with 22 bytes: 4 for the raster operation, 2 for
  // the colour usage and 8 coordinates of 2 bytes. The packed DIB follows and must be unchanged.
  EXPECT_EQ(f.records[3].function, 0x0F43);
  EXPECT_EQ(Bytes(f.records[3].params.begin() + 22, f.records[3].params.end()), dib);
}

TEST(DataCache, ErrorsAndStates) {
  std::shared_ptr<DataCache> cache;
  int outer = 0;
  EXPECT_EQ(CreateDataCache(&outer, CLSID_NULL, cache), E_INVALIDARG);
  ASSERT_EQ(CreateDataCache(nullptr, CLSID_NULL, cache), S_OK);
  FORMATETC f = PictureFormat();
  DWORD c = 0;
  FORMATETC wrong = f;
  wrong.tymed = TYMED_HGLOBAL;
  EXPECT_EQ(cache->Cache(&wrong, 0, &c), DV_E_TYMED);
  wrong = f;
  wrong.cfFormat = 49999;
  EXPECT_EQ(cache->Cache(&wrong, 0, &c), DV_E_FORMATETC);
  wrong = f;
  // Aspects are single bits (1, 2, 4, 8), so 3 is not an aspect.
  wrong.dwAspect = 3;
  EXPECT_EQ(cache->Cache(&wrong, 0, &c), DV_E_DVASPECT);
  DVTARGETDEVICE td{};
  wrong = f;
  // Cache refuses this zeroed device, whereas ParseAndDamage loads an entry with a 16-byte device
  // from a stream.
  wrong.ptd = &td;
  EXPECT_EQ(cache->Cache(&wrong, 0, &c), DV_E_DVTARGETDEVICE);
  STGMEDIUM m;
  m.tymed = TYMED_MFPICT;
  // Also shows that none of the refused Cache calls left an entry behind.
  EXPECT_EQ(cache->SetData(&f, &m, FALSE), OLE_E_BLANK);  // nothing cached yet
  EXPECT_EQ(cache->Cache(&f, 16, &c), S_OK);
  // Asking again for the same format is a success code, not an error, and returns the existing
  // connection, still 1.
  EXPECT_EQ(cache->Cache(&f, 16, &c), CACHE_S_SAMECACHE);
  EXPECT_EQ(c, 1u);
  EXPECT_EQ(cache->GetData(&f, &m), OLE_E_BLANK);  // cached, no data
  m.tymed = TYMED_HGLOBAL;
  EXPECT_EQ(cache->SetData(&f, &m, FALSE), DV_E_TYMED);
  m.tymed = TYMED_MFPICT;
  m.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 4);  // too small for a METAFILEPICT
  // When SetData fails, the medium stays with the caller even though TRUE was passed, hence the
  // release that follows.
  EXPECT_EQ(cache->SetData(&f, &m, TRUE), E_INVALIDARG);
  ReleaseStgMedium(&m);
  FORMATETC dib;
  dib.cfFormat = CF_DIB;
  dib.tymed = TYMED_HGLOBAL;
  // DV_E_FORMATETC means there is no entry for the format. An entry that exists but is empty gives
  // OLE_E_BLANK, as above.
  EXPECT_EQ(cache->GetData(&dib, &m), DV_E_FORMATETC);
  std::unique_ptr<FormatEnumerator> e;
  EXPECT_EQ(cache->EnumFormatEtc(DATADIR_SET, e), E_NOTIMPL);
  ASSERT_EQ(cache->EnumFormatEtc(DATADIR_GET, e), S_OK);
  FORMATETC out[2];
  // Starts at 7 so that the 0 checked below must have been written by Next.
  ULONG n = 7;
  EXPECT_EQ(e->Next(2, out, &n), S_FALSE);
  EXPECT_EQ(n, 0u);  // entries without data are not listed
  // The count may be omitted only when a single element is requested, since otherwise the caller
  // could not tell how many it got.
  EXPECT_EQ(e->Next(2, out, nullptr), E_INVALIDARG);

  std::shared_ptr<LockBytes> bytes;
  CreateILockBytesOnHGlobal(nullptr, TRUE, bytes);
  std::shared_ptr<Storage> storage;
  StgCreateDocfileOnILockBytes(bytes, kReadWrite, 0, storage);
  EXPECT_EQ(cache->Save(storage.get(), FALSE), E_UNEXPECTED);
  EXPECT_EQ(cache->InitNew(storage.get()), S_OK);
  // A cache is bound to a storage once. After InitNew, both a second InitNew and a Load are
  // refused.
  EXPECT_EQ(cache->InitNew(storage.get()), CO_E_ALREADYINITIALIZED);
  EXPECT_EQ(cache->Load(storage.get()), CO_E_ALREADYINITIALIZED);
  EXPECT_EQ(cache->Save(storage.get(), FALSE), S_OK);  // nothing with data: no stream
  std::vector<STATSTG> list;
  storage->EnumElements(list);
  EXPECT_TRUE(list.empty());
}

TEST(DataCache, MediaAreReleased) {
  // Comparing against this count at the end catches a block left behind as well as one freed too
  // often.
  const std::size_t live = GlobalLiveCount();
  const Bytes wmf = FramedRect();
  STGMEDIUM m;
  m.tymed = TYMED_MFPICT;
  m.hGlobal = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
  // Only the handle is filled in, as the release does not depend on the mapping mode or extents.
  static_cast<METAFILEPICT*>(GlobalLock(m.hGlobal))->hMF = SetMetaFileBitsEx(static_cast<UINT>(wmf.size()), wmf.data());
  GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);
  EXPECT_EQ(m.tymed, TYMED_NULL);
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 10);
  ReleaseStgMedium(&m);
  ReleaseStgMedium(nullptr);
  EXPECT_EQ(GlobalLiveCount(), live);
}

// Damaged presentation streams are passed over when a cache loads.
TEST(PresentationStreams, ParseAndDamage) {
  Presentation p;
  p.format = CF_METAFILEPICT;
  p.advf = 2;
  p.width = 100;
  p.height = 50;
  p.data = FramedRect();
  const Bytes good = FormatPresentationStream(p);
  Presentation back;
  ASSERT_TRUE(ParsePresentationStream(good.data(), good.size(), back));
  EXPECT_EQ(back.data, p.data);
  EXPECT_EQ(back.advf, 2u);
  EXPECT_TRUE(back.targetDevice.empty());

  // Copies the good stream and overwrites one 4-byte field. The offsets used are 0 for the format
  // tag, 4 for the format, 8 for the device size and 36 for the data size.
  auto patched = [&](std::size_t at, std::uint32_t v) {
    Bytes b = good;
    StoreLe32(b.data() + at, v);
    return b;
  };
  // Keeps tag and format, then writes a device size of 20, which counts its own 4 bytes plus the
  // 16 of the device. The rest resumes at offset 12, past the old size field.
  Bytes withDevice(good.begin(), good.begin() + 8);
  AppendLe32(withDevice, 4 + 16);
  Bytes device(16, 0);
  StoreLe32(device.data(), 16);
  withDevice.insert(withDevice.end(), device.begin(), device.end());
  withDevice.insert(withDevice.end(), good.begin() + 12, good.end());
  // A positive tag is the length of a format name, NUL included. The name replaces the tag and the
  // number, so the rest resumes at offset 8.
  Bytes named;
  AppendLe32(named, 5);
  named.insert(named.end(), {'N', 'a', 'm', 'e', 0});
  named.insert(named.end(), good.begin() + 8, good.end());
  // Several values aim at arithmetic slips. 0x10003 cut to 16 bits would be 3, CF_METAFILEPICT. A
  // device size of 3 is less than the field itself, and 12 leaves a device of only 8 bytes.
  // 0xFFFFFFF0 plus the 40-byte header wraps to 24 in 32 bits, which would pass a careless bounds
  // check. A named format parses, but with format number 0.
  const struct {
    const char* what;
    Bytes bytes;
    bool ok;
    CLIPFORMAT format;
  } cases[] = {
      {"good", good, true, CF_METAFILEPICT},
      {"with a target device", withDevice, true, CF_METAFILEPICT},
      {"named format", named, true, 0},
      {"no format", patched(0, 0), false, 0},
      {"format above 16 bits", patched(4, 0x10003), false, 0},
      {"device size 3", patched(8, 3), false, 0},
      {"device size past the end", patched(8, 0x7FFFFFFF), false, 0},
      {"device of 8 bytes", patched(8, 12), false, 0},
      {"data size past the end", patched(36, static_cast<std::uint32_t>(good.size())), false, 0},
      {"data size near 2^32", patched(36, 0xFFFFFFF0u), false, 0},
      {"cut in the header", Bytes(good.begin(), good.begin() + 30), false, 0},
      {"named format past the end", patched(0, 1000), false, 0},
  };
  for (const auto& c : cases) {
    Presentation r;
    EXPECT_EQ(ParsePresentationStream(c.bytes.data(), c.bytes.size(), r), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(r.format, c.format) << c.what;
    }
  }

  // A storage with one good, one damaged and one named presentation: the
  // cache loads the good one.
  qztest::CfbTree t;
  t.AddStream(0, u"\x0002OlePres000", patched(36, 0xFFFFFFF0u));
  t.AddStream(0, u"\x0002OlePres001", named);
  t.AddStream(0, u"\x0002OlePres002", withDevice);
  t.AddStream(0, u"\x0002OlePres01", good);  // not a presentation name
  const Bytes file = t.Write(3);
  qztest::OpenedStorage o = qztest::OpenOnGlobal(file, STGM_READ);
  ASSERT_EQ(o.hr, S_OK);
  std::shared_ptr<DataCache> cache;
  CreateDataCache(nullptr, CLSID_NULL, cache);
  ASSERT_EQ(cache->Load(o.storage.get()), S_OK);
  std::unique_ptr<FormatEnumerator> e;
  ASSERT_EQ(cache->EnumFormatEtc(DATADIR_GET, e), S_OK);
  FORMATETC out[4];
  ULONG n = 0;
  e->Next(4, out, &n);
  // The damaged stream, the named format and the stream with a two-digit suffix are all passed
  // over without making Load fail.
  ASSERT_EQ(n, 1u);
  ASSERT_NE(out[0].ptd, nullptr);  // a copy of the target device
  EXPECT_EQ(out[0].ptd->tdSize, 16u);
  STGMEDIUM m;
  FORMATETC f = PictureFormat();
  EXPECT_EQ(cache->GetData(&f, &m), DV_E_FORMATETC);  // only for that device
  // The enumerated format carries the device, so it matches where the plain one did not. Its ptd
  // is the caller's to free, and only after this last use.
  EXPECT_EQ(cache->GetData(&out[0], &m), S_OK);
  ReleaseStgMedium(&m);
  CoTaskMemFree(out[0].ptd);
}

TEST(Classes, WellKnownProgIds) {
  std::u16string id;
  EXPECT_EQ(ProgIDFromCLSID(CLSID{0x00020906, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}, id), S_OK);
  EXPECT_EQ(id, u"Word.Document.8");
  EXPECT_EQ(ProgIDFromCLSID(CLSID{0x0003000C, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}, id), S_OK);
  EXPECT_EQ(id, u"Package");
  // id still holds "Package" from the call before, so the check below shows that a failed lookup
  // clears it.
  EXPECT_EQ(ProgIDFromCLSID(CLSID_NULL, id), REGDB_E_CLASSNOTREG);
  EXPECT_TRUE(id.empty());
}

// Builds a CompObj stream: 12 header bytes, the class id up to offset 28, then three
// length-prefixed ANSI strings. With marker set, the Unicode counterparts follow. An empty ProgID
// is written as length 0 with no characters.
Bytes CompObj(const std::string& ansiProgId, const std::u16string& unicodeProgId, bool marker) {
  Bytes b = {0x01, 0x00, 0xFE, 0xFF, 0x03, 0x0A, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  const Bytes clsid = {0x14, 0x1A, 0x02, 0x00, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  b.insert(b.end(), clsid.begin(), clsid.end());
  auto ansi = [&](const std::string& s) {
    AppendLe32(b, static_cast<DWORD>(s.size() + 1));
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
  };
  ansi("Drawing");
  ansi("Shapes");  // a named clipboard format
  if (ansiProgId.empty()) AppendLe32(b, 0);
  else ansi(ansiProgId);
  if (!marker) return b;
  // This value announces the Unicode fields. Without it the stream ends after the ANSI part, which
  // is still valid.
  AppendLe32(b, 0x71B239F4);
  AppendLe32(b, 0);  // no Unicode user type
  AppendLe32(b, 0);  // no Unicode clipboard format
  // The length counts 16-bit characters including the NUL, not bytes.
  AppendLe32(b, unicodeProgId.empty() ? 0 : static_cast<DWORD>(unicodeProgId.size() + 1));
  for (char16_t ch : unicodeProgId) AppendLe16(b, ch);
  if (!unicodeProgId.empty()) AppendLe16(b, 0);
  return b;
}

TEST(CompObjStreams, ProgIdAndDamage) {
  CompObjInfo info;
  Bytes s = CompObj("Ansi.Prog.1", u"", true);
  ASSERT_TRUE(ParseCompObjStream(s.data(), s.size(), info));
  // The Unicode ProgID has length 0 here, so the ANSI one is used.
  EXPECT_EQ(info.progId, u"Ansi.Prog.1");
  EXPECT_EQ(info.userType, u"Drawing");
  EXPECT_EQ(info.clipboardFormatName, u"Shapes");
  EXPECT_EQ(info.clsid.Data1, 0x00021A14u);
  s = CompObj("Ansi.Prog.1", u"Uni.Prog.\x00e9", true);
  ASSERT_TRUE(ParseCompObjStream(s.data(), s.size(), info));
  EXPECT_EQ(info.progId, u"Uni.Prog.\x00e9");  // the Unicode form wins
  s = CompObj("Ansi.Prog.\xe9", u"", false);
  ASSERT_TRUE(ParseCompObjStream(s.data(), s.size(), info));
  EXPECT_EQ(info.progId, u"Ansi.Prog.\x00e9");  // read as Windows-1252
  s = CompObj(std::string(40, 'p'), u"", true);  // 41 with the NUL: too long
  ASSERT_TRUE(ParseCompObjStream(s.data(), s.size(), info));
  EXPECT_TRUE(info.progId.empty());
  s = CompObj("", u"", true);
  ASSERT_TRUE(ParseCompObjStream(s.data(), s.size(), info));
  EXPECT_TRUE(info.progId.empty());
  s = CompObj("Ansi.Prog.1", u"", false);
  // The cuts fall at an empty stream, inside the class id (which ends at 28), inside the user
  // type's length, just before the clipboard format's length at 40, and just before the NUL of
  // "Shapes" at 50.
  for (std::size_t cut : {0u, 27u, 30u, 40u, 50u}) EXPECT_FALSE(ParseCompObjStream(s.data(), cut, info)) << cut;
  s = CompObj("A", u"Unicode.Prog", true);
  // Two bytes less removes just the terminating NUL. The parse fails outright and does not fall
  // back to the ANSI "A".
  EXPECT_FALSE(ParseCompObjStream(s.data(), s.size() - 2, info));  // the Unicode ProgID cut

  // Through a storage: S_OK, S_FALSE without a ProgID, no stream.
  qztest::CfbTree t;
  t.AddStream(0, u"\x0001" u"CompObj", CompObj("Equation.3", u"", true));
  qztest::OpenedStorage o = qztest::OpenOnGlobal(t.Write(3), STGM_READ);
  ASSERT_EQ(o.hr, S_OK);
  std::u16string id;
  EXPECT_EQ(ReadCompObjProgID(*o.storage, id), S_OK);
  EXPECT_EQ(id, u"Equation.3");
  qztest::CfbTree none;
  none.AddStream(0, u"\x0001" u"CompObj", CompObj("", u"", false));
  o = qztest::OpenOnGlobal(none.Write(3), STGM_READ);
  // The stream parses but names no ProgID, which is a different result from damage.
  EXPECT_EQ(ReadCompObjProgID(*o.storage, id), S_FALSE);
  qztest::CfbTree damaged;
  // Ten bytes do not even fill the 12-byte header.
  damaged.AddStream(0, u"\x0001" u"CompObj", Bytes(10, 0));
  o = qztest::OpenOnGlobal(damaged.Write(3), STGM_READ);
  EXPECT_EQ(ReadCompObjProgID(*o.storage, id), STG_E_DOCFILECORRUPT);
  o = qztest::OpenOnGlobal(qztest::CfbTree().Write(3), STGM_READ);
  EXPECT_EQ(ReadCompObjProgID(*o.storage, id), STG_E_FILENOTFOUND);
}

}  // namespace
