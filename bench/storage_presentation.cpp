// Adding a presentation stream to a 64 MB storage, as the OLE import does it
// (lock bytes on the storage's block, storage opened, a data cache with a
// metafile picture saved into it, commit, the block taken back), against
// copying the storage's bytes into a new buffer, measured in turns in the
// same run.  Also rebuilding the storage alone and opening it alone.
//
//   bench_storage_presentation [MB]     (default 64)

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/compound_file.h"
#include "platform/globalmem.h"
#include "platform/ole_cache.h"
#include "platform/storage.h"
#include "runtime/metafile.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace cfb = plat::cfb;

// Builds a compound file in memory, times four operations on it and prints the best processor time
// of each with its ratio to a plain copy. The storage is made once by MakeStorage and stays
// unchanged; AddPresentation modifies the block it is given, so each of its runs gets a fresh one
// from BlockOf. A failure in one of the checked calls aborts the program, so no times are printed
// after it.
double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// An embedding of about `mb` MB: one large contents stream, some medium
// ones, many small ones in the mini stream, two storages.
Bytes MakeStorage(std::size_t mb) {
  // Entry 0 is the root. Entries refer to their children by index, so the links survive the growth
  // of the vector.
  std::vector<cfb::WriteEntry> entries(1);
  entries[0].name = u"Root Entry";
  entries[0].type = cfb::kTypeRoot;
  std::vector<std::size_t> sizes;
  // Appends an entry, links it to its parent and returns its index for use as a later parent.
  // SIZE_MAX as size asks for a storage instead of a stream. The parent is looked up after the
  // push, which may have moved the entries.
  auto add = [&](std::uint32_t parent, std::u16string name, std::size_t size) {
    cfb::WriteEntry e;
    e.name = std::move(name);
    e.type = size == SIZE_MAX ? cfb::kTypeStorage : cfb::kTypeStream;
    e.size = size == SIZE_MAX ? 0 : size;
    entries.push_back(e);
    entries[parent].children.push_back(static_cast<std::uint32_t>(entries.size() - 1));
    return static_cast<std::uint32_t>(entries.size() - 1);
  };
  const std::size_t total = mb << 20;
  // Seven eighths of the total: 58,720,256 of 67,108,864 bytes at 64 MB. The 32 parts below add
  // 209,715 bytes each and the small streams 2,127,000 together, which makes 67,558,136 bytes of
  // content.
  add(0, u"Contents", total - total / 8);
  const std::uint32_t pool = add(0, u"ObjectPool", SIZE_MAX);
  // Letter and digit keep sibling names distinct: 0 gives PartA0, 25 PartZ0, 26 PartA1 and 31
  // PartF1.
  for (int i = 0; i < 32; ++i) add(pool, u"Part" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + static_cast<char16_t>(u'0' + i / 26), total / 8 / 40);
  const std::uint32_t small = add(0, u"Small", SIZE_MAX);
  for (int i = 0; i < 2000; ++i) {
    std::u16string name = u"s";
    // Writes the digits lowest first, so 120 becomes s021. The length test lets 0 through once,
    // giving s0 and not a bare s.
    for (int v = i; v > 0 || name.size() == 1; v /= 10) name.push_back(static_cast<char16_t>(u'0' + v % 10));
    // Sizes run from 64 to 2,063 bytes, below the 4,096 at which a compound file normally moves a
    // stream out of the mini stream.
    add(small, name, 64 + i % 2000);
  }
  Bytes out;
  if (FAILED(cfb::WriteToVector(entries, 3,
                                [&](std::uint32_t i, std::uint8_t* dst) {
                                  // The pattern depends on the entry's index: entry 1 starts 1, 8,
                                  // 15 and repeats after 256 bytes.
                                  for (std::uint64_t k = 0; k < entries[i].size; ++k)
                                    dst[k] = static_cast<std::uint8_t>(k * 7 + i);
                                  return true;
                                },
                                out)))
    std::abort();
  return out;
}

// The import's steps on a block holding the storage; the new size.
std::uint64_t AddPresentation(HGLOBAL block) {
  std::shared_ptr<plat::LockBytes> bytes;
  // FALSE leaves the block with the caller, who still reads and frees it after the lock bytes are
  // gone.
  if (FAILED(plat::CreateILockBytesOnHGlobal(block, FALSE, bytes))) std::abort();
  std::shared_ptr<plat::Storage> storage;
  if (FAILED(plat::StgOpenStorageOnILockBytes(bytes, nullptr, plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE,
                                              nullptr, 0, storage)))
    std::abort();
  std::shared_ptr<plat::DataCache> cache;
  plat::CreateDataCache(nullptr, CLSID_NULL, cache);
  plat::FORMATETC format;
  format.cfFormat = plat::CF_METAFILEPICT;
  format.tymed = plat::TYMED_MFPICT;
  cache->Cache(&format, 16, nullptr);
  HGLOBAL pict = plat::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(plat::METAFILEPICT));
  *static_cast<plat::METAFILEPICT*>(plat::GlobalLock(pict)) = plat::METAFILEPICT{
      plat::MM_ANISOTROPIC, 5000, 3000, plat::SetMetaFileBitsEx(kFramedRectMetafileSize, kFramedRectMetafile)};
  plat::GlobalUnlock(pict);
  plat::STGMEDIUM medium;
  medium.tymed = plat::TYMED_MFPICT;
  medium.hGlobal = pict;
  // TRUE hands the medium over to the cache, which is why pict is not freed here. The calls run
  // left to right and stop at the first failure; the commit comes last so that it covers what Save
  // wrote.
  if (FAILED(cache->SetData(&format, &medium, TRUE)) || FAILED(cache->InitNew(storage.get())) ||
      FAILED(cache->Save(storage.get(), FALSE)) || FAILED(storage->Commit(plat::STGC_DEFAULT)))
    std::abort();
  plat::STATSTG st;
  bytes->Stat(&st, plat::STATFLAG_NONAME);
  HGLOBAL back = nullptr;
  plat::GetHGlobalFromILockBytes(bytes, &back);
  return st.cbSize;
}

// The block is moveable, as lock bytes on a global block require, and callers keep using the same
// handle after AddPresentation.
HGLOBAL BlockOf(const Bytes& b) {
  HGLOBAL block = plat::GlobalAlloc(GMEM_MOVEABLE, b.size());
  std::memcpy(plat::GlobalLock(block), b.data(), b.size());
  plat::GlobalUnlock(block);
  return block;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mb = argc > 1 ? static_cast<std::size_t>(std::atoi(argv[1])) : 64;
  const Bytes storage = MakeStorage(mb);
  std::printf("storage: %.1f MB, %zu bytes\n", static_cast<double>(storage.size()) / (1 << 20), storage.size());

  // Each measure: the best of its runs, the runs in turns.
  struct Measure {
    const char* name;
    // Setup and teardown run outside the clock; only run is timed.
    std::function<void()> setup, run, teardown;
    double best = 1e30;
  };
  HGLOBAL block = nullptr;
  std::uint64_t newSize = 0;
  // A volatile store makes the copied bytes count as used, so the compiler cannot drop the copy.
  volatile std::uint8_t sink = 0;
  // The plain copy must stay first, because the ratios divide by measures[0].
  std::vector<Measure> measures = {
      {"copy the storage's bytes (new buffer)", [] {},
       [&] {
         std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[storage.size()]);
         std::memcpy(copy.get(), storage.data(), storage.size());
         sink = copy[storage.size() / 2];
       },
       [] {}},
      {"add a presentation stream (the layer)", [&] { block = BlockOf(storage); },
       [&] { newSize = AddPresentation(block); }, [&] { plat::GlobalFree(block); }},
      {"  with the caller's copies in and out", [] {},
       [&] {
         // These copies sit inside run, unlike the BlockOf of the measure before, so their cost is
         // included.
         HGLOBAL b = BlockOf(storage);
         const std::uint64_t n = AddPresentation(b);
         std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[n]);
         std::memcpy(out.get(), plat::GlobalLock(b), n);
         plat::GlobalUnlock(b);
         plat::GlobalFree(b);
         sink = out[n / 2];
       },
       [] {}},
      {"open and check only", [] {},
       [&] {
         cfb::Reader reader;
         if (FAILED(reader.Open(storage.data(), storage.size()))) std::abort();
       },
       [] {}},
  };
  for (int round = 0; round < 7; ++round) {
    for (Measure& m : measures) {
      m.setup();
      const double t0 = CpuSeconds();
      m.run();
      const double t = CpuSeconds() - t0;
      m.teardown();
      m.best = std::min(m.best, t);
    }
  }
  (void)sink;
  const double copy = measures[0].best;
  std::printf("%-42s %10s %8s\n", "step", "CPU ms", "ratio");
  // A best of 0.030 s against a copy of 0.020 s prints as 30.00 and 1.50.
  for (const Measure& m : measures) std::printf("%-42s %10.2f %8.2f\n", m.name, m.best * 1e3, m.best / copy);
  std::printf("new storage: %llu bytes\n", static_cast<unsigned long long>(newSize));
  return 0;
}
