/*
 * Reads and writes compound files held in memory. Reader::Open checks the signature and lets Parse
 * resolve the directory and the sector list of each non-empty stream, so that ReadStream can copy
 * bytes without following chains again. On the writing side Writer::Plan fixes the tree links,
 * sizes and sector positions, and Emit then writes them into a buffer of the planned size;
 * WriteToVector runs both. Reader keeps a pointer to the caller's bytes and Writer one to the
 * caller's entries, so the bytes must outlive the reader and the entries must stay unchanged from
 * Plan to Emit.
 */
#include "platform/compound_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/byteorder.h"

namespace plat::cfb {
namespace {

constexpr std::size_t kHeaderFields = 512;
constexpr std::size_t kDirEntrySize = 128;
constexpr std::size_t kHeaderDifat = 109;

// Maps one UTF-16 unit to upper case by range; units outside the ranges come back unchanged. The
// single cases must be tested before the ranges that contain them: 0x131 would otherwise become
// 0x130, and 0x3C2 would become 0x3A2.
char16_t UpperNameChar(char16_t c) noexcept {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  // 0xF7 is the division sign, which sits among the small letters but has no capital.
  if (c >= 0xE0 && c <= 0xFE) return c == 0xF7 ? c : static_cast<char16_t>(c - 32);
  if (c == 0xFF) return 0x178;
  if (c == 0x131) return u'I';
  // In these blocks the capital is the even code, so 0x101 becomes 0x100.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
    return static_cast<char16_t>(c & ~1u);
  // Here the capital is the odd code, so 0x13A becomes 0x139.
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
    return (c & 1) ? c : static_cast<char16_t>(c - 1);
  if (c == 0x3C2) return 0x3A3;
  if (c >= 0x3B1 && c <= 0x3C9) return static_cast<char16_t>(c - 32);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 32);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 80);
  return c;
}

// Without overflow for any a.
std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

}  // namespace

// Length decides first and letters only between names of equal length, so "b" comes before "aa",
// and "Data" equals "DATA". Both the reader's uniqueness check and the writer's tree depend on
// this order.
int CompareNames(std::u16string_view a, std::u16string_view b) noexcept {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char16_t x = UpperNameChar(a[i]), y = UpperNameChar(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Reader

void Reader::Clear() noexcept {
  data_ = nullptr;
  size_ = 0;
  major_ = 0;
  sectorSize_ = 0;
  entries_.clear();
  miniStream_.clear();
  miniStreamSize_ = 0;
}

HRESULT Reader::Open(const BYTE* data, std::size_t size) noexcept {
  Clear();
  // A missing signature has its own result, so a caller can tell another kind of file from a
  // compound file with a bad header. The size test comes before memcmp to keep the comparison
  // inside the buffer.
  if (data == nullptr || size < sizeof(kSignature) || std::memcmp(data, kSignature, sizeof(kSignature)) != 0)
    return STG_E_FILEALREADYEXISTS;
  data_ = data;
  size_ = size;
  HRESULT hr;
  // The vectors in Parse can throw, and an exception leaving this noexcept function would end the
  // program.
  try {
    hr = Parse();
  } catch (const std::bad_alloc&) {
    hr = STG_E_INSUFFICIENTMEMORY;
  }
  // Drops whatever Parse had built, so that after a failure ReadStream finds no entries and
  // returns false.
  if (FAILED(hr)) Clear();
  return hr;
}

HRESULT Reader::Parse() {
  if (size_ < kHeaderFields) return STG_E_INVALIDHEADER;
  const BYTE* h = data_;
  const std::uint16_t major = LoadLe16(h + 26);
  const std::uint16_t shift = LoadLe16(h + 30);
  if (LoadLe16(h + 28) != 0xFFFE || LoadLe16(h + 32) != 6) return STG_E_INVALIDHEADER;
  // Version 3 goes with 512-byte sectors (1 << 9) and version 4 with 4096-byte sectors (1 << 12);
  // other pairs are refused.
  if (!((major == 3 && shift == 9) || (major == 4 && shift == 12))) return STG_E_INVALIDHEADER;
  if (LoadLe32(h + 56) != kMiniStreamCutoff) return STG_E_INVALIDHEADER;
  const std::uint32_t ss = 1u << shift;
  // Without this test a version 4 file of under 4096 bytes would make the unsigned size_ - ss
  // below wrap.
  if (size_ < ss) return STG_E_INVALIDHEADER;
  major_ = major;
  sectorSize_ = ss;

  // Sectors follow the header sector; the last one may be cut short.
  const std::uint64_t sectorCount = CeilDiv(size_ - ss, ss);
  // With 512-byte sectors a file of 1300 bytes has 788 after the header: two sectors, of which one
  // is whole and the second holds 276 bytes.
  const std::uint64_t fullSectors = (size_ - ss) / ss;
  if (sectorCount > kMaxRegularSector) return STG_E_DOCFILECORRUPT;
  const auto sectors = static_cast<std::uint32_t>(sectorCount);
  const std::uint32_t perSector = ss / 4;

  // Every sector belongs to at most one structure or chain: a second claim
  // is a loop or a crossing and fails.
  std::vector<BYTE> used(sectors, 0);
  // Fails for an id outside the file as well as for a taken one. Since each success uses up a
  // sector, the chain loops below must end even on a circular chain.
  auto claim = [&](std::uint32_t id) {
    if (id >= sectors || used[id]) return false;
    used[id] = 1;
    return true;
  };
  std::vector<BYTE> buffer(ss);
  auto readSector = [&](std::uint32_t id) {
    // Sector 0 starts right after the header sector, hence the + 1. The id must have been claimed
    // first, or size_ - at could wrap. The buffer is shared, so each call overwrites the sector
    // read before.
    const std::uint64_t at = (static_cast<std::uint64_t>(id) + 1) * ss;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(ss, size_ - at));
    std::memcpy(buffer.data(), data_ + at, n);
    std::memset(buffer.data() + n, 0, ss - n);
  };

  // The FAT's sectors: 109 in the header, the rest in the DIFAT chain.
  const std::uint32_t fatCount = LoadLe32(h + 44);
  // Bounding the count by the file's own sectors also bounds the reserve below.
  if (fatCount == 0 || fatCount > sectors) return STG_E_DOCFILECORRUPT;
  std::vector<std::uint32_t> fatSectors;
  fatSectors.reserve(fatCount);
  for (std::size_t i = 0; i < kHeaderDifat && fatSectors.size() < fatCount; ++i)
    fatSectors.push_back(LoadLe32(h + 76 + 4 * i));
  for (std::uint32_t next = LoadLe32(h + 68); fatSectors.size() < fatCount;) {
    if (!claim(next)) return STG_E_DOCFILECORRUPT;
    readSector(next);
    // The last slot of a DIFAT sector is the link to the next one, so a 512-byte sector lists 127
    // FAT sectors.
    for (std::uint32_t k = 0; k + 1 < perSector && fatSectors.size() < fatCount; ++k)
      fatSectors.push_back(LoadLe32(buffer.data() + 4 * k));
    next = LoadLe32(buffer.data() + 4 * (perSector - 1));
  }
  std::vector<std::uint32_t> fat(sectors, kFreeSector);
  for (std::uint32_t f = 0; f < fatCount; ++f) {
    if (!claim(fatSectors[f])) return STG_E_DOCFILECORRUPT;
    const std::uint64_t first = static_cast<std::uint64_t>(f) * perSector;
    // A FAT sector that describes only sectors past the end of the file is still claimed, but its
    // content is not needed.
    if (first >= sectors) continue;
    readSector(fatSectors[f]);
    const std::uint64_t n = std::min<std::uint64_t>(perSector, sectors - first);
    for (std::uint64_t k = 0; k < n; ++k) fat[first + k] = LoadLe32(buffer.data() + 4 * k);
  }

  // Follows `count` sectors of a chain, claiming each; all but the last must
  // be whole sectors of the file, the last must hold `tail` bytes.
  auto walk = [&](std::uint32_t start, std::uint64_t count, std::uint64_t tail,
                  std::vector<std::uint32_t>& out) {
    // Checked before the reserve, so a huge size in a directory entry fails here instead of asking
    // for that much memory.
    if (count > sectors) return false;
    out.reserve(static_cast<std::size_t>(count));
    std::uint32_t cur = start;
    for (std::uint64_t k = 0; k < count; ++k) {
      if (!claim(cur)) return false;
      // Only the last sector of a chain may be the one cut short at the end of the file, and then
      // its used bytes must still be present.
      if (k + 1 < count ? cur >= fullSectors
                        : (static_cast<std::uint64_t>(cur) + 1) * ss + tail > size_)
        return false;
      out.push_back(cur);
      // The length comes from the caller's count, so the link read after the last sector is not
      // looked at.
      cur = fat[cur];
    }
    return true;
  };

  // The directory: its chain runs to an end-of-chain mark.
  std::vector<BYTE> dir;
  // No length is known for this chain, so only the end mark stops it normally; a free or
  // out-of-range link fails in claim.
  for (std::uint32_t cur = LoadLe32(h + 48); cur != kEndOfChain; cur = fat[cur]) {
    if (!claim(cur)) return STG_E_DOCFILECORRUPT;
    readSector(cur);
    dir.insert(dir.end(), buffer.begin(), buffer.end());
  }
  const std::size_t dirCount = dir.size() / kDirEntrySize;
  if (dirCount == 0) return STG_E_DOCFILECORRUPT;
  auto raw = [&](std::uint32_t i) { return dir.data() + static_cast<std::size_t>(i) * kDirEntrySize; };
  auto sizeOf = [&](const BYTE* e) {
    const std::uint64_t v = LoadLe64(e + 120);
    // In version 3 only the low 32 bits of the size count, whatever the high half holds.
    return major_ == 3 ? (v & 0xFFFFFFFFu) : v;
  };
  auto makeEntry = [&](std::uint32_t i, Entry& out) {
    const BYTE* e = raw(i);
    const std::uint16_t nameBytes = LoadLe16(e + 64);
    // The name field is 64 bytes wide; a longer length would read into the fields after it.
    if (nameBytes > 64 || nameBytes % 2 != 0) return false;
    for (std::size_t k = 0; k < nameBytes / 2 && out.name.size() < kMaxNameLength; ++k) {
      const char16_t c = LoadLe16(e + 2 * k);
      if (c == 0) break;
      out.name.push_back(c);
    }
    out.type = static_cast<EntryType>(e[66]);
    std::memcpy(&out.clsid, e + 80, sizeof(CLSID));
    // The copy brings Data4 over in byte order; the three integer fields are loaded again as
    // little-endian so that they are right on any host.
    out.clsid.Data1 = LoadLe32(e + 80);
    out.clsid.Data2 = LoadLe16(e + 84);
    out.clsid.Data3 = LoadLe16(e + 86);
    out.stateBits = LoadLe32(e + 96);
    out.created = LoadLe64(e + 100);
    out.modified = LoadLe64(e + 108);
    // The root's size field is the length of the mini stream, so it is not stored as an entry size
    // and is read separately below.
    if (out.type == kTypeStream) out.size = sizeOf(e);
    return true;
  };

  const BYTE* rootRaw = raw(0);
  if (rootRaw[66] != kTypeRoot) return STG_E_DOCFILECORRUPT;
  entries_.emplace_back();
  if (!makeEntry(0, entries_[0])) return STG_E_DOCFILECORRUPT;

  // Each storage's elements in order (an in-order walk of its tree); every
  // directory entry may be reached once.
  std::vector<BYTE> seen(dirCount, 0);
  // The root is marked at once, so a link back to it is refused as a second visit.
  seen[0] = 1;
  std::vector<std::uint32_t> storages{0};  // entries whose trees are still to walk
  std::vector<std::uint32_t> stack;
  // Explicit stacks replace recursion, so a deep or one-sided tree cannot exhaust the call stack.
  while (!storages.empty()) {
    const std::uint32_t parent = storages.back();
    storages.pop_back();
    // Positions in entries_ follow the walk, not the file, so directoryIndex leads back to the raw
    // entry.
    std::uint32_t cur = LoadLe32(raw(entries_[parent].directoryIndex) + 76);
    stack.clear();
    while (cur != kNoStream || !stack.empty()) {
      while (cur != kNoStream) {
        // Refusing a second visit also ends the walk when the links form a loop.
        if (cur >= dirCount || seen[cur]) return STG_E_DOCFILECORRUPT;
        seen[cur] = 1;
        stack.push_back(cur);
        cur = LoadLe32(raw(cur) + 68);
      }
      const std::uint32_t x = stack.back();
      stack.pop_back();
      const BYTE type = raw(x)[66];
      if (type != kTypeStorage && type != kTypeStream) return STG_E_DOCFILECORRUPT;
      // Children are kept as indices because growing entries_ may move its elements. A storage
      // found here is walked later, so the children of one parent get consecutive indices.
      const auto index = static_cast<std::uint32_t>(entries_.size());
      entries_.emplace_back();
      if (!makeEntry(x, entries_.back())) return STG_E_DOCFILECORRUPT;
      entries_.back().directoryIndex = x;
      entries_[parent].children.push_back(index);
      if (type == kTypeStorage) storages.push_back(index);
      cur = LoadLe32(raw(x) + 72);
    }
  }

  // Names are unique within a storage.
  std::vector<std::uint32_t> names;
  for (const Entry& e : entries_) {
    if (e.children.size() < 2) continue;
    // Sorting works on a copy, so that children keeps the order of the tree as stored.
    names = e.children;
    auto less = [&](std::uint32_t a, std::uint32_t b) { return CompareNames(entries_[a].name, entries_[b].name) < 0; };
    std::sort(names.begin(), names.end(), less);
    // After sorting, equal names are neighbours, and a neighbour that is not less than the next
    // one is equal to it.
    for (std::size_t k = 1; k < names.size(); ++k)
      if (!less(names[k - 1], names[k])) return STG_E_DOCFILECORRUPT;
  }

  // Stream chains: regular sectors from 4096 bytes, mini sectors below.
  bool anyMini = false;
  for (std::size_t i = 1; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    if (e.type != kTypeStream || e.size == 0) continue;
    if (e.size < kMiniStreamCutoff) {
      // Mini streams are only marked here, because their sectors can be resolved once the mini
      // stream and the mini FAT are loaded.
      e.mini = true;
      anyMini = true;
      continue;
    }
    // A stream of 5000 bytes in 512-byte sectors takes 10 of them, and the last holds 5000 - 9 *
    // 512 = 392 bytes.
    const std::uint64_t count = CeilDiv(e.size, ss);
    if (count > sectors) return STG_E_DOCFILECORRUPT;
    if (!walk(LoadLe32(raw(e.directoryIndex) + 116), count, e.size - (count - 1) * ss, e.sectors))
      return STG_E_DOCFILECORRUPT;
  }
  // When no stream needs them, the mini stream and the mini FAT are not examined at all.
  if (!anyMini) return S_OK;

  // The mini stream is the root's chain; the mini FAT has its own chain.
  miniStreamSize_ = sizeOf(rootRaw);
  const std::uint64_t containerCount = CeilDiv(miniStreamSize_, ss);
  // Zero is tested first because containerCount - 1 would wrap for an empty mini stream.
  if (miniStreamSize_ == 0 || containerCount > sectors ||
      !walk(LoadLe32(rootRaw + 116), containerCount, miniStreamSize_ - (containerCount - 1) * ss,
            miniStream_))
    return STG_E_DOCFILECORRUPT;
  const std::uint64_t miniCount = CeilDiv(miniStreamSize_, kMiniSectorSize);
  std::vector<std::uint32_t> miniFat;
  for (std::uint32_t cur = LoadLe32(h + 60); cur != kEndOfChain; cur = fat[cur]) {
    if (!claim(cur)) return STG_E_DOCFILECORRUPT;
    // The loop still steps on and claims the remaining sectors, so a surplus part of the chain is
    // checked for loops and crossings too.
    if (miniFat.size() >= miniCount) continue;  // entries beyond the mini stream are unused
    readSector(cur);
    for (std::uint32_t k = 0; k < perSector; ++k) miniFat.push_back(LoadLe32(buffer.data() + 4 * k));
  }
  std::vector<BYTE> miniUsed(static_cast<std::size_t>(miniCount), 0);
  for (std::size_t i = 1; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    if (!e.mini) continue;
    const std::uint64_t count = CeilDiv(e.size, kMiniSectorSize);
    const std::uint64_t tail = e.size - (count - 1) * kMiniSectorSize;
    e.sectors.reserve(static_cast<std::size_t>(count));
    std::uint32_t cur = LoadLe32(raw(e.directoryIndex) + 116);
    for (std::uint64_t k = 0; k < count; ++k) {
      if (cur >= miniCount || miniUsed[cur]) return STG_E_DOCFILECORRUPT;
      // A stream of 100 bytes has two mini sectors, and of the last only 36 bytes must lie within
      // the mini stream.
      if (k + 1 == count && static_cast<std::uint64_t>(cur) * kMiniSectorSize + tail > miniStreamSize_)
        return STG_E_DOCFILECORRUPT;
      miniUsed[cur] = 1;
      e.sectors.push_back(cur);
      // A link beyond the loaded mini FAT becomes kFreeSector, which fails the range test if the
      // stream needs another mini sector and does no harm if it was the last.
      cur = cur < miniFat.size() ? miniFat[cur] : kFreeSector;
    }
  }
  return S_OK;
}

bool Reader::ReadStream(std::uint32_t index, ULONGLONG offset, void* out, std::size_t count) const noexcept {
  if (index >= entries_.size()) return false;
  const Entry& e = entries_[index];
  // The whole range must lie inside the stream, or nothing is copied. Comparing with e.size -
  // offset, after offset is known to be in range, avoids the overflow that offset + count could
  // have.
  if (e.type != kTypeStream || offset > e.size || count > e.size - offset) return false;
  auto* dst = static_cast<BYTE*>(out);
  const std::uint64_t ss = sectorSize_;
  while (count != 0) {
    if (!e.mini) {
      // A run of consecutive sectors is copied at once.
      std::size_t k = static_cast<std::size_t>(offset / ss);
      const std::uint64_t within = offset % ss;
      std::uint64_t n = ss - within;
      // With sectors 5, 6, 9 of 512 bytes, a read of 1500 bytes from the start copies 1024 bytes
      // from 5 and 6, then 476 from 9 in the next round.
      for (std::size_t j = k; n < count && j + 1 < e.sectors.size() && e.sectors[j + 1] == e.sectors[j] + 1; ++j)
        n += ss;
      n = std::min<std::uint64_t>(n, count);
      std::memcpy(dst, data_ + (static_cast<std::uint64_t>(e.sectors[k]) + 1) * ss + within,
                  static_cast<std::size_t>(n));
      dst += n;
      offset += n;
      count -= static_cast<std::size_t>(n);
    } else {
      const std::uint64_t within = offset % kMiniSectorSize;
      // An offset is mapped twice: to a place in the mini stream, then to the regular sector
      // holding it. If offset 70 falls in mini sector 10, pos is 646, which with 512-byte sectors
      // is byte 134 of the second container sector. A mini sector does not straddle two regular
      // ones, so one copy per round is enough.
      const std::uint64_t pos =
          static_cast<std::uint64_t>(e.sectors[static_cast<std::size_t>(offset / kMiniSectorSize)]) *
              kMiniSectorSize + within;
      const std::uint64_t n = std::min<std::uint64_t>(kMiniSectorSize - within, count);
      const std::uint64_t at =
          (static_cast<std::uint64_t>(miniStream_[static_cast<std::size_t>(pos / ss)]) + 1) * ss + pos % ss;
      std::memcpy(dst, data_ + at, static_cast<std::size_t>(n));
      dst += n;
      offset += n;
      count -= static_cast<std::size_t>(n);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Writer

HRESULT Writer::Plan(const std::vector<WriteEntry>& entries, std::uint16_t majorVersion,
                     ULONGLONG& fileSize) noexcept {
  fileSize = 0;
  // Cleared first and set again only at the end, so Emit refuses to run after a failed Plan.
  entries_ = nullptr;
  if (majorVersion != 3 && majorVersion != 4) return E_INVALIDARG;
  const std::size_t n = entries.size();
  if (n == 0 || entries[0].type != kTypeRoot) return E_INVALIDARG;
  if (n > kMaxRegularSector) return STG_E_DOCFILETOOLARGE;
  try {
    major_ = majorVersion;
    sectorSize_ = majorVersion == 3 ? 512 : 4096;
    const std::uint64_t ss = sectorSize_;
    nodes_.assign(n, Node{});

    // One parent for every element but the root, and every element reached
    // from the root.
    std::vector<BYTE> reached(n, 0);
    reached[0] = 1;
    std::vector<std::uint32_t> queue{0};
    // The queue grows while it is read, hence the index instead of an iterator.
    for (std::size_t q = 0; q < queue.size(); ++q) {
      const WriteEntry& e = entries[queue[q]];
      if (e.name.size() > kMaxNameLength) return STG_E_INVALIDNAME;
      if (e.type == kTypeStream) {
        if (!e.children.empty()) return E_INVALIDARG;
        // Version 3 has only 32 usable bits for a stream size, as the reader's sizeOf shows.
        if (major_ == 3 && e.size > 0xFFFFFFFFu) return STG_E_DOCFILETOOLARGE;
        continue;
      }
      for (std::uint32_t c : e.children) {
        // An entry already reached has two parents or closes a loop, and the root is marked from
        // the start.
        if (c >= n || reached[c]) return E_INVALIDARG;
        const EntryType t = entries[c].type;
        if (t != kTypeStorage && t != kTypeStream) return E_INVALIDARG;
        reached[c] = 1;
        queue.push_back(c);
      }
    }
    // A shorter queue means that some entry hangs on no storage reachable from the root.
    if (queue.size() != n) return E_INVALIDARG;

    // Each storage's elements as a balanced tree in name order; the deepest
    // level is red, the rest black, which meets the red-black rules because
    // a balanced split leaves every empty place on the last two levels.
    std::vector<std::uint32_t> sorted;
    struct Range {
      std::size_t lo, hi, depth;
      std::uint32_t* link;
    };
    std::vector<Range> work;
    std::vector<std::pair<std::uint32_t, std::size_t>> depths;
    for (std::size_t i = 0; i < n; ++i) {
      const WriteEntry& e = entries[i];
      if (e.type == kTypeStream || e.children.empty()) continue;
      sorted = e.children;
      std::stable_sort(sorted.begin(), sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
        return CompareNames(entries[a].name, entries[b].name) < 0;
      });
      depths.clear();
      std::size_t deepest = 0;
      // Each range carries the address of the link that its middle element must be stored in.
      // These addresses stay valid because nodes_ is not resized during the walk.
      work.push_back({0, sorted.size(), 1, &nodes_[i].child});
      while (!work.empty()) {
        const Range r = work.back();
        work.pop_back();
        if (r.lo >= r.hi) continue;
        // For three names the second becomes the top at depth 1, and the other two hang below it
        // at depth 2. An empty range leaves its link as it was initialised.
        const std::size_t mid = r.lo + (r.hi - r.lo) / 2;
        const std::uint32_t x = sorted[mid];
        *r.link = x;
        depths.emplace_back(x, r.depth);
        deepest = std::max(deepest, r.depth);
        work.push_back({r.lo, mid, r.depth + 1, &nodes_[x].left});
        work.push_back({mid + 1, r.hi, r.depth + 1, &nodes_[x].right});
      }
      // A lone element stays black, since it is the top of its tree.
      for (const auto& [x, d] : depths) nodes_[x].red = deepest > 1 && d == deepest;
    }

    // Sizes of the parts.
    std::uint64_t bigSectors = 0;
    miniSectors_ = 0;
    for (const WriteEntry& e : entries) {
      if (e.type != kTypeStream || e.size == 0) continue;
      if (e.size < kMiniStreamCutoff)
        miniSectors_ += CeilDiv(e.size, kMiniSectorSize);
      else
        bigSectors += CeilDiv(e.size, ss);
      // Testing inside the loop keeps the running sum far from overflow.
      if (bigSectors > kMaxRegularSector) return STG_E_DOCFILETOOLARGE;
    }
    const std::uint64_t perSector = ss / 4;
    miniStreamSectors_ = CeilDiv(miniSectors_ * kMiniSectorSize, ss);
    miniFatSectors_ = CeilDiv(miniSectors_ * 4, ss);
    dirSectors_ = CeilDiv(static_cast<std::uint64_t>(n) * kDirEntrySize, ss);
    const std::uint64_t data = dirSectors_ + miniFatSectors_ + miniStreamSectors_ + bigSectors;
    fatSectors_ = 0;
    difatSectors_ = 0;
    // The FAT must also describe its own sectors and those of the DIFAT, so the counts depend on
    // each other and are raised until they agree. With 512-byte sectors and 128 data sectors, one
    // FAT sector is not enough for 129 sectors; two cover 130, and the next round confirms it.
    for (;;) {
      const std::uint64_t f = CeilDiv(data + fatSectors_ + difatSectors_, perSector);
      // The header lists the first 109 FAT sectors, and each DIFAT sector lists one fewer than its
      // slots because of the link.
      const std::uint64_t x = f > kHeaderDifat ? CeilDiv(f - kHeaderDifat, perSector - 1) : 0;
      if (f == fatSectors_ && x == difatSectors_) break;
      fatSectors_ = f;
      difatSectors_ = x;
    }
    totalSectors_ = data + fatSectors_ + difatSectors_;
    // From here on each sector number fits in 32 bits, which the casts below depend on.
    if (totalSectors_ > kMaxRegularSector) return STG_E_DOCFILETOOLARGE;

    // Sector positions: FAT, DIFAT, directory, mini FAT, mini stream, then
    // the streams in element order.
    std::uint64_t next = fatSectors_ + difatSectors_ + dirSectors_ + miniFatSectors_ + miniStreamSectors_;
    std::uint64_t nextMini = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const WriteEntry& e = entries[i];
      Node& node = nodes_[i];
      if (e.type != kTypeStream) {
        node.start = 0;
        continue;
      }
      if (e.size == 0) continue;
      if (e.size < kMiniStreamCutoff) {
        node.mini = true;
        node.start = static_cast<std::uint32_t>(nextMini);
        nextMini += CeilDiv(e.size, kMiniSectorSize);
      } else {
        node.start = static_cast<std::uint32_t>(next);
        next += CeilDiv(e.size, ss);
      }
    }
    // Must follow the loop, which has set the root's start to 0 like that of any storage.
    nodes_[0].start = miniStreamSectors_ != 0
                          ? static_cast<std::uint32_t>(fatSectors_ + difatSectors_ + dirSectors_ + miniFatSectors_)
                          : kEndOfChain;
    fileSize_ = ss + totalSectors_ * ss;
    entries_ = &entries;
    fileSize = fileSize_;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
}

// The buffer must have the size that Plan returned; it is not checked here. For each non-empty
// stream, fill gets the entry's index and the place for its bytes, and must write exactly the
// entry's size. When fill returns false the buffer is left partly written. Anything but bad_alloc
// thrown from fill ends the program, because Emit is noexcept.
HRESULT Writer::Emit(BYTE* out, const StreamFill& fill) noexcept {
  if (entries_ == nullptr || out == nullptr) return E_UNEXPECTED;
  const std::vector<WriteEntry>& entries = *entries_;
  const std::uint64_t ss = sectorSize_;
  const std::uint64_t perSector = ss / 4;
  auto sector = [&](std::uint64_t id) { return out + (id + 1) * ss; };
  // These starts must follow the same order of parts that Plan used for the stream positions.
  const std::uint64_t difatStart = fatSectors_;
  const std::uint64_t dirStart = difatStart + difatSectors_;
  const std::uint64_t miniFatStart = dirStart + dirSectors_;
  const std::uint64_t miniStreamStart = miniFatStart + miniFatSectors_;
  try {
    // The FAT: its own and the DIFAT's sectors marked, every chain in order.
    std::vector<std::uint32_t> fat(static_cast<std::size_t>(fatSectors_ * perSector), kFreeSector);
    for (std::uint64_t i = 0; i < fatSectors_; ++i) fat[i] = kFatSector;
    for (std::uint64_t i = 0; i < difatSectors_; ++i) fat[difatStart + i] = kDifatSector;
    auto chain = [&](std::uint64_t start, std::uint64_t count) {
      // A chain of 3 from sector 10 stores 11, 12 and the end mark in entries 10 to 12; a count of
      // 0 stores nothing.
      for (std::uint64_t k = 0; k < count; ++k)
        fat[start + k] = k + 1 < count ? static_cast<std::uint32_t>(start + k + 1) : kEndOfChain;
    };
    chain(dirStart, dirSectors_);
    chain(miniFatStart, miniFatSectors_);
    chain(miniStreamStart, miniStreamSectors_);
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].type == kTypeStream && entries[i].size != 0 && !nodes_[i].mini)
        chain(nodes_[i].start, CeilDiv(entries[i].size, ss));
    // The FAT begins at sector 0, so i / perSector is directly the sector to write to.
    for (std::uint64_t i = 0; i < fat.size(); ++i) StoreLe32(sector(i / perSector) + 4 * (i % perSector), fat[i]);

    // The header and its part of the DIFAT; the DIFAT sectors.
    std::memset(out, 0, static_cast<std::size_t>(ss));
    std::memcpy(out, kSignature, sizeof(kSignature));
    StoreLe16(out + 24, 0x003E);
    StoreLe16(out + 26, major_);
    StoreLe16(out + 28, 0xFFFE);
    StoreLe16(out + 30, major_ == 3 ? 9 : 12);
    StoreLe16(out + 32, 6);
    // The count of directory sectors is a version 4 field and must be zero in version 3.
    StoreLe32(out + 40, major_ == 3 ? 0 : static_cast<std::uint32_t>(dirSectors_));
    StoreLe32(out + 44, static_cast<std::uint32_t>(fatSectors_));
    StoreLe32(out + 48, static_cast<std::uint32_t>(dirStart));
    StoreLe32(out + 56, kMiniStreamCutoff);
    StoreLe32(out + 60, miniFatSectors_ ? static_cast<std::uint32_t>(miniFatStart) : kEndOfChain);
    StoreLe32(out + 64, static_cast<std::uint32_t>(miniFatSectors_));
    StoreLe32(out + 68, difatSectors_ ? static_cast<std::uint32_t>(difatStart) : kEndOfChain);
    StoreLe32(out + 72, static_cast<std::uint32_t>(difatSectors_));
    for (std::uint64_t i = 0; i < kHeaderDifat; ++i)
      StoreLe32(out + 76 + 4 * i, i < fatSectors_ ? static_cast<std::uint32_t>(i) : kFreeSector);
    for (std::uint64_t d = 0; d < difatSectors_; ++d) {
      BYTE* p = sector(difatStart + d);
      for (std::uint64_t k = 0; k + 1 < perSector; ++k) {
        // The numbering goes on after the header's 109: with 512-byte sectors, the second DIFAT
        // sector starts at FAT sector 109 + 127 = 236. The FAT fills the first sectors of the
        // file, so this number is also the sector id.
        const std::uint64_t f = kHeaderDifat + d * (perSector - 1) + k;
        StoreLe32(p + 4 * k, f < fatSectors_ ? static_cast<std::uint32_t>(f) : kFreeSector);
      }
      StoreLe32(p + 4 * (perSector - 1),
                d + 1 < difatSectors_ ? static_cast<std::uint32_t>(difatStart + d + 1) : kEndOfChain);
    }

    // The directory, with free entries after the last element.
    BYTE* dir = sector(dirStart);
    const std::uint64_t dirSlots = dirSectors_ * ss / kDirEntrySize;
    std::memset(dir, 0, static_cast<std::size_t>(dirSectors_ * ss));
    for (std::uint64_t i = 0; i < dirSlots; ++i) {
      BYTE* e = dir + i * kDirEntrySize;
      // Set for free slots too, as a zero link would point at the root entry.
      StoreLe32(e + 68, kNoStream);
      StoreLe32(e + 72, kNoStream);
      StoreLe32(e + 76, kNoStream);
      if (i >= entries.size()) continue;
      const WriteEntry& w = entries[i];
      const Node& node = nodes_[i];
      for (std::size_t k = 0; k < w.name.size(); ++k) StoreLe16(e + 2 * k, w.name[k]);
      // The length is in bytes and includes the NUL, which the memset has already put there: a
      // name of 10 characters gives 22.
      StoreLe16(e + 64, static_cast<std::uint16_t>(2 * (w.name.size() + 1)));
      e[66] = w.type;
      e[67] = node.red ? 0 : 1;
      StoreLe32(e + 68, node.left);
      StoreLe32(e + 72, node.right);
      StoreLe32(e + 76, node.child);
      StoreLe32(e + 80, w.clsid.Data1);
      StoreLe16(e + 84, w.clsid.Data2);
      StoreLe16(e + 86, w.clsid.Data3);
      std::memcpy(e + 88, w.clsid.Data4, 8);
      StoreLe32(e + 96, w.stateBits);
      StoreLe64(e + 100, w.created);
      StoreLe64(e + 108, w.modified);
      StoreLe32(e + 116, node.start);
      // The root records the mini stream in whole mini sectors, so 3 of them give 192 bytes.
      StoreLe64(e + 120, i == 0 ? miniSectors_ * kMiniSectorSize : (w.type == kTypeStream ? w.size : 0));
    }

    // The mini FAT and the mini stream.
    BYTE* miniFat = sector(miniFatStart);
    // All entries are made free before the loop below writes the chains over them.
    for (std::uint64_t i = 0; i < miniFatSectors_ * perSector; ++i) StoreLe32(miniFat + 4 * i, kFreeSector);
    BYTE* mini = sector(miniStreamStart);
    // Zeroed before the streams go in, since the mini branch below does not pad; a regular stream
    // is padded after its fill instead.
    std::memset(mini, 0, static_cast<std::size_t>(miniStreamSectors_ * ss));
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const WriteEntry& w = entries[i];
      const Node& node = nodes_[i];
      if (w.type != kTypeStream || w.size == 0) continue;
      if (node.mini) {
        const std::uint64_t count = CeilDiv(w.size, kMiniSectorSize);
        for (std::uint64_t k = 0; k < count; ++k)
          StoreLe32(miniFat + 4 * (node.start + k),
                    k + 1 < count ? static_cast<std::uint32_t>(node.start + k + 1) : kEndOfChain);
        if (!fill(static_cast<std::uint32_t>(i), mini + static_cast<std::uint64_t>(node.start) * kMiniSectorSize))
          return STG_E_READFAULT;
      } else {
        BYTE* p = sector(node.start);
        if (!fill(static_cast<std::uint32_t>(i), p)) return STG_E_READFAULT;
        const std::uint64_t padded = CeilDiv(w.size, ss) * ss;
        // A stream of 5000 bytes in 512-byte sectors fills 5120, so 120 bytes are cleared.
        std::memset(p + w.size, 0, static_cast<std::size_t>(padded - w.size));
      }
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
}

// If Plan fails, out is unchanged; if Emit fails, it already has the planned size and holds an
// incomplete file.
HRESULT WriteToVector(const std::vector<WriteEntry>& entries, std::uint16_t majorVersion,
                      const StreamFill& fill, std::vector<BYTE>& out) noexcept {
  Writer writer;
  ULONGLONG size = 0;
  HRESULT hr = writer.Plan(entries, majorVersion, size);
  if (FAILED(hr)) return hr;
  // The size is a 64-bit number and may be more than a vector can hold, so it is tested before the
  // cast.
  if (size > out.max_size()) return STG_E_INSUFFICIENTMEMORY;
  try {
    out.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  return writer.Emit(out.data(), fill);
}

}  // namespace plat::cfb
