// Compound files (structured storage in one file), versions 3 and 4: a
// reader that checks the whole file when it opens it, and a writer that
// builds a new file from a tree of storages and streams.
//
// A compound file is untrusted input.  The reader checks every sector
// index, chain, directory entry and stream size before it uses it: a
// sector outside the file, a chain that loops or crosses another chain, a
// directory tree with a cycle or a shared entry, two elements of one name
// in a storage, a stream longer than its chain or than the file, a mini
// stream outside its container: each makes Open fail with its storage
// error, after work and memory in proportion to the file's size.  The
// order of a storage's tree and the colours of its nodes are not checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace plat::cfb {

// Sector chain markers.
inline constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;
inline constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
inline constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
inline constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
inline constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
// Streams below this size live in the mini stream, in 64-byte sectors.
inline constexpr std::uint32_t kMiniStreamCutoff = 4096;
inline constexpr std::uint32_t kMiniSectorSize = 64;
// Longest element name, in UTF-16 units (the directory holds 32 with the NUL).
inline constexpr std::size_t kMaxNameLength = 31;

inline constexpr BYTE kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

enum EntryType : BYTE { kTypeEmpty = 0, kTypeStorage = 1, kTypeStream = 2, kTypeRoot = 5 };

// Orders element names as the directory's trees do: the shorter name first,
// then by code unit after simple upper-casing (ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic letters).  <0, 0 or >0.
int CompareNames(std::u16string_view a, std::u16string_view b) noexcept;

// One element of an opened file.  Index 0 is the root; `children` lists the
// indexes of a storage's elements in the directory's order.
struct Entry {
  std::u16string name;
  EntryType type = kTypeEmpty;
  CLSID clsid{};
  DWORD stateBits = 0;
  ULONGLONG created = 0;   // FILETIME values
  ULONGLONG modified = 0;
  ULONGLONG size = 0;      // streams
  std::vector<std::uint32_t> children;
  // The entry's position in the file's directory.
  std::uint32_t directoryIndex = 0;
  // Streams: their sectors in order, in the mini stream when `mini`.
  bool mini = false;
  std::vector<std::uint32_t> sectors;
};

// A checked view of a compound file in memory.  The bytes are not copied:
// they must stay in place and unchanged while the reader reads streams.
class Reader {
 public:
  // Opens and checks a whole file.  S_OK; STG_E_FILEALREADYEXISTS for bytes
  // that are not a compound file (no signature); STG_E_INVALIDHEADER for a
  // short or inconsistent header; STG_E_DOCFILECORRUPT for a damaged
  // structure; STG_E_INSUFFICIENTMEMORY.  A failed Open leaves the reader
  // empty.
  HRESULT Open(const BYTE* data, std::size_t size) noexcept;
  void Clear() noexcept;

  const std::vector<Entry>& Entries() const noexcept { return entries_; }
  std::uint16_t MajorVersion() const noexcept { return major_; }
  std::uint32_t SectorSize() const noexcept { return sectorSize_; }

  // Copies `count` bytes of stream `index` from `offset`; false outside the
  // stream or for an index that is not a stream.
  bool ReadStream(std::uint32_t index, ULONGLONG offset, void* out, std::size_t count) const noexcept;

 private:
  HRESULT Parse();

  const BYTE* data_ = nullptr;
  std::size_t size_ = 0;
  std::uint16_t major_ = 0;
  std::uint32_t sectorSize_ = 0;
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> miniStream_;  // the root's sectors
  ULONGLONG miniStreamSize_ = 0;
};

// One element of a tree to write.  Index 0 must be the root; every other
// element must be the child of exactly one storage.
struct WriteEntry {
  std::u16string name;
  EntryType type = kTypeEmpty;
  CLSID clsid{};
  DWORD stateBits = 0;
  ULONGLONG created = 0;
  ULONGLONG modified = 0;
  ULONGLONG size = 0;  // streams
  std::vector<std::uint32_t> children;
};

// Copies the whole content (`size` bytes) of stream `index` into `out`;
// false when it cannot.
using StreamFill = std::function<bool(std::uint32_t index, BYTE* out)>;

// Lays out and writes a compound file.  Element i of the tree becomes
// directory entry i; each storage's elements form a red-black tree in name
// order (balanced, the deepest level red).  Streams below 4096 bytes go to
// the mini stream.  Sector size 512 for version 3, 4096 for version 4.
class Writer {
 public:
  // Checks the tree and computes the layout; the file's size in bytes.
  // E_INVALIDARG for a malformed tree, STG_E_INVALIDNAME for a name over 31
  // units, STG_E_DOCFILETOOLARGE for a version-3 stream of 4 GiB or more or
  // a file the sector numbers cannot address, STG_E_INSUFFICIENTMEMORY.
  HRESULT Plan(const std::vector<WriteEntry>& entries, std::uint16_t majorVersion,
               ULONGLONG& fileSize) noexcept;
  // Writes the planned file into `out` (fileSize bytes; every byte is
  // written).  The tree given to Plan must still be alive.  A failed fill
  // gives STG_E_READFAULT.
  HRESULT Emit(BYTE* out, const StreamFill& fill) noexcept;

 private:
  struct Node {
    std::uint32_t left = kNoStream;
    std::uint32_t right = kNoStream;
    std::uint32_t child = kNoStream;
    bool red = false;
    std::uint32_t start = kEndOfChain;
    bool mini = false;
  };
  const std::vector<WriteEntry>* entries_ = nullptr;
  std::uint16_t major_ = 3;
  std::uint32_t sectorSize_ = 512;
  std::vector<Node> nodes_;
  std::uint64_t fatSectors_ = 0, difatSectors_ = 0, dirSectors_ = 0, miniFatSectors_ = 0;
  std::uint64_t miniStreamSectors_ = 0, miniSectors_ = 0, totalSectors_ = 0;
  std::uint64_t fileSize_ = 0;
};

// Plan and Emit into a vector.
HRESULT WriteToVector(const std::vector<WriteEntry>& entries, std::uint16_t majorVersion,
                      const StreamFill& fill, std::vector<BYTE>& out) noexcept;

}  // namespace plat::cfb
