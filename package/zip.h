// ZIP archives in memory.
//
// Reading: `ZipPackage::Open` finds the end-of-central-directory record by a
// backward search over a block the caller keeps alive and unchanged, checks the
// central directory against the block and maps every readable entry name to a
// `Part`.  `Part::ExtractData` gives an entry's bytes, inflated where needed and
// always checked against its CRC-32.  Only single-disk archives with 32-bit
// sizes are read; stored and deflated entries are the only methods.  Every
// offset, length and size taken from the archive is checked against the block
// before it is used, and declared sizes are capped before they drive an
// allocation.
//
// Writing: every entry with data is deflated (`Part::SetData`), named
// (`Part::SetName`) and added (`ZipPackage::AddPart`); the archive is written
// in ascending byte order of the names into a new global-memory block
// (`ZipPackage::SaveToHGlobal`).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

static_assert(std::endian::native == std::endian::little,
              "ZIP records are copied to and from the archive as little-endian structs");

// Result of the entry operations.
enum ZipResult : std::int32_t {
  kZipOk = 0,
  kZipNoCentralHeader = 1,  // no central header (or it does not fit in the archive)
  kZipBadSignature = 2,     // bad signature of the central or the local header
  kZipNoLocalHeader = 3,    // no local header (or it does not fit); on writing, no source bytes
  kZipOutOfMemory = 4,      // no result buffer, no compression buffer, or the extraction cap reached
  kZipStreamError = 5,      // bad or truncated data, sizes that disagree, or an archive too large to write
  kZipUnsupported = 6,      // compression method, version needed or ZIP64 size marker
  kZipCrcMismatch = 7,
  kZipInitFailed = 8,       // the zlib stream could not be initialised
};

inline constexpr DWORD kZipLocalSignature = 0x04034b50;
inline constexpr DWORD kZipCentralSignature = 0x02014b50;
inline constexpr DWORD kZipEndSignature = 0x06054b50;
inline constexpr DWORD kZipDigitalSignature = 0x05054b50;
inline constexpr WORD kZipFlagDataDescriptor = 0x0008;
inline constexpr WORD kZipMethodStored = 0;
inline constexpr WORD kZipMethodDeflated = 8;

// The total of the declared uncompressed sizes that the entries of one opened
// package may extract, counted over every extraction (a part extracted twice
// counts twice).  Real documents stay far below it; archives that declare more
// are refused with kZipOutOfMemory instead of exhausting the host.
inline constexpr std::uint64_t kZipExtractionLimit = std::uint64_t{2} << 30;  // 2 GiB

// Largest ratio of inflated to deflated bytes that deflate can reach (a
// 258-byte match in two bits), with some slack for tiny streams: a declared
// size above compressed * ratio + slack cannot be produced by the entry.
inline constexpr std::uint64_t kZipMaxDeflateRatio = 1032;
inline constexpr std::uint64_t kZipDeflateSlack = 1024;

#pragma pack(push, 1)
struct ZP_LOCAL_HEADER {
  DWORD signature;
  WORD versionNeeded;
  WORD flags;
  WORD method;
  WORD time;
  WORD date;
  DWORD crc32;
  DWORD compressedSize;
  DWORD uncompressedSize;
  WORD nameLength;
  WORD extraLength;
};

struct ZP_CENTRAL_HEADER {
  DWORD signature;
  WORD versionMadeBy;
  WORD versionNeeded;
  WORD flags;
  WORD method;
  WORD time;
  WORD date;
  DWORD crc32;
  DWORD compressedSize;
  DWORD uncompressedSize;
  WORD nameLength;
  WORD extraLength;
  WORD commentLength;
  WORD diskNumberStart;
  WORD internalAttributes;
  DWORD externalAttributes;
  DWORD localHeaderOffset;
};

struct ZP_END_OF_CENTRAL_DIR {
  DWORD signature;
  WORD thisDisk;
  WORD directoryDisk;
  WORD entriesOnDisk;
  WORD totalEntries;
  DWORD directorySize;
  DWORD directoryOffset;
  WORD commentLength;
};

struct ZP_DATA_DESCRIPTOR {
  DWORD crc32;
  DWORD compressedSize;
  DWORD uncompressedSize;
};
#pragma pack(pop)

static_assert(sizeof(ZP_LOCAL_HEADER) == 30);
static_assert(sizeof(ZP_CENTRAL_HEADER) == 46);
static_assert(sizeof(ZP_END_OF_CENTRAL_DIR) == 22);
static_assert(sizeof(ZP_DATA_DESCRIPTOR) == 12);

// CRC-32 (the ZIP and zlib polynomial) of a byte range, continuing from `crc`
// (0 to start).
std::uint32_t ZipCrc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t length);

// Declared sizes extracted so far by the entries of one package.
struct ZipExtractionBudget {
  std::uint64_t limit = kZipExtractionLimit;
  std::uint64_t used = 0;
};

// One archive entry.
class Part {
 public:
  Part();
  Part(const Part&) = default;
  Part& operator=(const Part&) = default;
  Part(Part&&) noexcept = default;
  Part& operator=(Part&&) noexcept = default;
  virtual ~Part();

  // The entry's uncompressed bytes after the CRC-32 check; `out` is empty
  // on any failure.  The package stays usable after a failure.  The vector's
  // capacity is reused when it is large enough.
  ZipResult ExtractData(std::vector<std::uint8_t>& out) const;

  const std::string& GetName() const { return name_; }
  // Declared uncompressed size (the size of a successful extraction).
  std::uint32_t GetUncompressedSize() const { return central_.uncompressedSize; }
  std::uint32_t GetCompressedSize() const { return central_.compressedSize; }
  const ZP_CENTRAL_HEADER& CentralHeader() const { return central_; }
  const ZP_LOCAL_HEADER& LocalHeader() const { return local_; }
  const ZP_DATA_DESCRIPTOR& Descriptor() const { return descriptor_; }
  bool OwnsData() const { return ownsData_; }

  // Writing: deflates `length` bytes into the entry (kZipNoLocalHeader for a
  // null source; kZipOk with nothing stored for 0 bytes; kZipStreamError for
  // data too large for 32-bit sizes).
  ZipResult SetData(const void* source, std::size_t length);
  // The entry name in UTF-8; false for an empty name, one that does not
  // convert, or one longer than 65535 bytes.
  bool SetName(std::u16string_view name);
  bool SetNameUtf8(std::string_view name);

 private:
  friend class ZipPackage;

  ZipResult ReadHeaders(const std::uint8_t* central, std::size_t centralAvailable,
                        const std::uint8_t* local, std::size_t localAvailable);
  friend class PartInflater;

  ZipResult CheckExtractable() const;
  ZipResult Deflate(const std::uint8_t* source, std::size_t length);
  void ResetToEmpty();
  const std::uint8_t* Data() const { return ownsData_ ? owned_.data() : data_; }

  ZP_CENTRAL_HEADER central_{};
  ZP_LOCAL_HEADER local_{};
  ZP_DATA_DESCRIPTOR descriptor_{};
  const std::uint8_t* data_ = nullptr;  // compressed bytes in the caller's archive
  std::uint64_t dataAvailable_ = 0;     // bytes from data_ to the end of the archive
  std::vector<std::uint8_t> owned_;     // compressed bytes made by SetData
  bool ownsData_ = false;
  std::string name_;
  std::shared_ptr<ZipExtractionBudget> budget_;  // of the package read from, if any
};

// Extraction of one entry in pieces, for readers that consume the bytes as
// they come: the same checks, caps and result codes as Part::ExtractData
// (which is built on it), without holding the whole entry.  The CRC-32 is
// known only at the end, so a reader must treat what it was given as
// unverified until Next has reported the end.
//
//   PartInflater in;
//   ZipResult r = in.Start(part);           // checks, charges the budget
//   while (r == kZipOk) {
//     r = in.Next(data, size);               // size 0: the end, CRC checked
//     ...
//   }
//
// After a failure every later call gives the same code.  The part (and the
// archive it points into) must outlive the inflater.
class PartInflater {
 public:
  // Size of the pieces Next hands out.
  static constexpr std::size_t kChunkSize = std::size_t{64} << 10;

  PartInflater();
  ~PartInflater();
  PartInflater(const PartInflater&) = delete;
  PartInflater& operator=(const PartInflater&) = delete;

  // The checks that need no data, then the declared size against the
  // package's extraction budget (charged here, once per Start).  `verified`:
  // the entry was read to its end before with its CRC-32 matched, and the
  // same bytes inflate the same way, so the sum is not taken again.
  ZipResult Start(const Part& part, bool verified = false);
  // The next piece, valid until the next call: kZipOk with size > 0, or
  // kZipOk with size 0 once the entry is complete and its CRC-32 matched.
  ZipResult Next(const std::uint8_t*& data, std::size_t& size);
  // The same into caller memory: at most `capacity` bytes, `got` 0 at the end.
  ZipResult Read(std::uint8_t* destination, std::size_t capacity, std::size_t& got);
  // Reads what is left without handing it out; the entry's final code.
  ZipResult Finish();

  bool Done() const { return state_ != State::kReading; }
  // Bytes handed out so far.
  std::uint64_t Produced() const { return done_; }

 private:
  enum class State : std::uint8_t { kIdle, kReading, kEnded, kFailed };

  ZipResult Fail(ZipResult code);
  ZipResult Complete();
  void EndStream();

  const Part* part_ = nullptr;
  State state_ = State::kIdle;
  ZipResult result_ = kZipOk;
  bool deflated_ = false;
  bool streamOpen_ = false;
  bool streamEnded_ = false;
  std::uint64_t size_ = 0;  // declared uncompressed size
  std::uint64_t done_ = 0;
  std::uint32_t crc_ = 0;
  bool checkCrc_ = true;
  std::unique_ptr<std::uint8_t[]> buffer_;  // pieces of a deflated entry
  struct Stream;
  std::unique_ptr<Stream> stream_;
};

class ZipPackage {
 public:
  // Entry names in ascending byte order (bytes compared as unsigned values,
  // shorter first on a common prefix).
  using EntryMap = std::map<std::string, Part, std::less<>>;

  ZipPackage();
  ZipPackage(const ZipPackage&) = delete;
  ZipPackage& operator=(const ZipPackage&) = delete;
  virtual ~ZipPackage();

  // Opens an archive in memory; the bytes are borrowed and must stay valid
  // and unchanged while entries are looked up and extracted.
  bool Open(const void* archive, std::size_t size);

  // Looks a name up after removing exactly one leading '/'; the match is exact
  // on the UTF-8 bytes.  `out` receives a copy of the entry.
  bool FindPart(std::u16string_view name, Part& out) const;
  bool FindPartUtf8(std::string_view name, Part& out) const;

  const EntryMap& Entries() const { return entries_; }
  const ZP_END_OF_CENTRAL_DIR& EndRecord() const { return end_; }
  // Changes the extraction cap of this package (tests use small caps).
  void SetExtractionLimit(std::uint64_t limit) { budget_->limit = limit; }

  // Writing.  Inserts the entry under its name; false (map unchanged) for a
  // duplicate or empty name, or an entry whose data are not all at hand.
  bool AddPart(Part&& part);
  // Archive size in bytes, 0 without entries.
  std::uint64_t ComputeArchiveSize() const;
  // kZipStreamError when the archive exceeds the 32-bit sizes or 65535
  // entries of the plain ZIP records, or `capacity` is too small.
  ZipResult Write(void* destination, std::uint64_t capacity);
  // The archive in a new movable, zero-initialised global-memory block owned
  // by the caller; returns its size.  0 and a null handle when there are no
  // entries or the archive cannot be written.
  std::uint32_t SaveToHGlobal(HGLOBAL* out);
  std::uint64_t LastArchiveSize() const { return archiveSize_; }

 private:
  bool CheckEndRecord(std::uint64_t position, std::uint64_t& walkBudget) const;
  bool ReadCentralDirectory();

  ZP_END_OF_CENTRAL_DIR end_{};
  EntryMap entries_;
  const std::uint8_t* archive_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint64_t archiveSize_ = 0;
  std::shared_ptr<ZipExtractionBudget> budget_;
};
