// Reading ZIP archives in memory.

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "package/zip.h"

static_assert(sizeof(uInt) >= 4, "declared 32-bit sizes must fit one zlib call");

namespace {

// Inflated bytes are produced and checked in pieces of this size, so the
// freshly allocated result is touched while it is still in cache.
constexpr std::size_t kInflateStep = std::size_t{256} << 10;

// The headers tried by the end-record search, over all candidates, are capped
// at this many times the number of headers the archive could hold: a comment
// full of false end records cannot make the search quadratic, while a real
// archive (whose end record is found first) never comes near the cap.
constexpr std::uint64_t kEndSearchWalkFactor = 8;

template <class T>
T ReadRecord(const std::uint8_t* at) {
  T record;
  std::memcpy(&record, at, sizeof record);
  return record;
}

DWORD ReadDword(const std::uint8_t* at) { return ReadRecord<DWORD>(at); }

}  // namespace

// ---------------------------------------------------------------------------
// Part

Part::Part() {
  central_.signature = kZipCentralSignature;
  central_.versionMadeBy = 20;
  central_.versionNeeded = 20;
  local_.signature = kZipLocalSignature;
  local_.versionNeeded = 20;
}

Part::~Part() = default;

ZipResult Part::ReadHeaders(const std::uint8_t* central, std::size_t centralAvailable,
                            const std::uint8_t* local, std::size_t localAvailable) {
  if (central == nullptr || centralAvailable < sizeof(ZP_CENTRAL_HEADER)) {
    return kZipNoCentralHeader;
  }
  central_ = ReadRecord<ZP_CENTRAL_HEADER>(central);
  if (central_.signature != kZipCentralSignature) return kZipBadSignature;

  if (local == nullptr || localAvailable < sizeof(ZP_LOCAL_HEADER)) return kZipNoLocalHeader;
  local_ = ReadRecord<ZP_LOCAL_HEADER>(local);
  if (local_.signature != kZipLocalSignature) return kZipBadSignature;

  const std::size_t head =
      sizeof(ZP_LOCAL_HEADER) + std::size_t{local_.nameLength} + local_.extraLength;
  if (head > localAvailable) return kZipNoLocalHeader;
  data_ = local + head;
  dataAvailable_ = localAvailable - head;
  ownsData_ = false;
  owned_.clear();
  name_.assign(reinterpret_cast<const char*>(local + sizeof(ZP_LOCAL_HEADER)),
               local_.nameLength);

  if ((local_.flags & kZipFlagDataDescriptor) != 0) {
    local_.crc32 = central_.crc32;
    local_.compressedSize = central_.compressedSize;
    local_.uncompressedSize = central_.uncompressedSize;
    descriptor_ = {central_.crc32, central_.compressedSize, central_.uncompressedSize};
  }
  return kZipOk;
}

// The checks that need no data: method and version, size markers, agreement of
// the two headers, the data range and the declared size against what the
// method can produce.
ZipResult Part::CheckExtractable() const {
  const WORD method = central_.method;
  // The low byte is the version; some writers put their host system in the
  // high byte, as in "version made by".
  const WORD version = central_.versionNeeded & 0xFF;
  const bool deflated = method == kZipMethodDeflated && version == 20;
  const bool stored = method == kZipMethodStored && (version == 20 || version == 10);
  if (!deflated && !stored) return kZipUnsupported;

  const std::uint64_t compressed = central_.compressedSize;
  const std::uint64_t size = central_.uncompressedSize;
  // 0xFFFFFFFF stands for a size in a ZIP64 extra field.
  if (compressed == 0xFFFFFFFFu || size == 0xFFFFFFFFu) return kZipUnsupported;

  // Without a data descriptor both headers describe the same data.
  if (local_.compressedSize != central_.compressedSize ||
      local_.uncompressedSize != central_.uncompressedSize) {
    return kZipStreamError;
  }
  if (local_.crc32 != central_.crc32) return kZipCrcMismatch;

  if (compressed > dataAvailable_) return kZipStreamError;  // data run past the archive
  if (stored) {
    if (compressed != size) return kZipStreamError;
  } else {
    if (compressed == 0) return kZipStreamError;
    if (size > compressed * kZipMaxDeflateRatio + kZipDeflateSlack) return kZipStreamError;
  }
  return kZipOk;
}

ZipResult Part::ExtractData(std::vector<std::uint8_t>& out) const {
  out.clear();  // a capacity left by an earlier extraction is reused
  PartInflater in;
  ZipResult result = in.Start(*this);
  if (result != kZipOk) return result;
  const std::size_t size = central_.uncompressedSize;
  try {
    out.reserve(size);
  } catch (const std::bad_alloc&) {
    return kZipOutOfMemory;
  } catch (const std::length_error&) {
    return kZipOutOfMemory;
  }
  // Inflated straight into the result, a step at a time, so each step is
  // checked while it is still in cache.
  for (;;) {
    const std::size_t done = out.size();
    const std::size_t step = std::min(size - done, kInflateStep);
    out.resize(done + step);  // within the reserved capacity
    std::size_t got = 0;
    result = in.Read(out.data() + done, step, got);
    out.resize(done + got);
    if (result != kZipOk || got == 0) break;
  }
  if (result != kZipOk) {
    out.clear();
    out.shrink_to_fit();
  }
  return result;
}

// ---------------------------------------------------------------------------
// PartInflater

struct PartInflater::Stream {
  z_stream z{};
};

PartInflater::PartInflater() = default;

PartInflater::~PartInflater() { EndStream(); }

void PartInflater::EndStream() {
  if (streamOpen_) inflateEnd(&stream_->z);
  streamOpen_ = false;
}

ZipResult PartInflater::Fail(ZipResult code) {
  EndStream();
  buffer_.reset();
  state_ = State::kFailed;
  result_ = code;
  return code;
}

// Every declared byte was produced and the stream ended: the CRC decides.
ZipResult PartInflater::Complete() {
  EndStream();
  buffer_.reset();
  if (checkCrc_ && crc_ != part_->local_.crc32) return Fail(kZipCrcMismatch);
  state_ = State::kEnded;
  return kZipOk;
}

ZipResult PartInflater::Start(const Part& part, bool verified) {
  EndStream();
  buffer_.reset();
  part_ = &part;
  state_ = State::kReading;
  result_ = kZipOk;
  streamEnded_ = false;
  done_ = 0;
  crc_ = 0;
  checkCrc_ = !verified;
  const ZipResult checked = part.CheckExtractable();
  if (checked != kZipOk) return Fail(checked);

  size_ = part.central_.uncompressedSize;
  const auto& budget = part.budget_;
  if (budget != nullptr) {
    if (size_ > budget->limit - std::min(budget->used, budget->limit)) {
      return Fail(kZipOutOfMemory);
    }
    budget->used += size_;
  }
  deflated_ = part.central_.method == kZipMethodDeflated;
  if (!deflated_) return kZipOk;
  try {
    if (stream_ == nullptr) stream_ = std::make_unique<Stream>();
  } catch (const std::bad_alloc&) {
    return Fail(kZipOutOfMemory);
  }
  stream_->z = z_stream{};
  if (inflateInit2(&stream_->z, -MAX_WBITS) != Z_OK) return Fail(kZipInitFailed);
  streamOpen_ = true;
  stream_->z.next_in = const_cast<Bytef*>(part.Data());
  stream_->z.avail_in = static_cast<uInt>(part.central_.compressedSize);
  return kZipOk;
}

ZipResult PartInflater::Read(std::uint8_t* destination, std::size_t capacity, std::size_t& got) {
  got = 0;
  switch (state_) {
    case State::kIdle: return kZipNoLocalHeader;
    case State::kFailed: return result_;
    case State::kEnded: return kZipOk;
    case State::kReading: break;
  }
  if (capacity == 0 && done_ < size_) return kZipOk;
  if (!deflated_) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size_ - done_, capacity));
    if (n == 0) return Complete();
    std::memcpy(destination, part_->Data() + done_, n);
    if (checkCrc_) crc_ = ZipCrc32(crc_, destination, n);
    done_ += n;
    got = n;
    return kZipOk;
  }
  z_stream& z = stream_->z;
  std::uint8_t spare = 0;  // output target once the declared size is filled
  for (;;) {
    if (streamEnded_) {
      // The stream must end exactly at the declared size.
      return done_ == size_ ? Complete() : Fail(kZipStreamError);
    }
    const std::size_t step =
        static_cast<std::size_t>(std::min<std::uint64_t>(size_ - done_, capacity));
    z.next_out = step != 0 ? destination : &spare;
    z.avail_out = static_cast<uInt>(step);
    const int rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = step - z.avail_out;
    if (rc == Z_STREAM_END) {
      streamEnded_ = true;
    } else if (rc != Z_OK) {
      // Z_BUF_ERROR past the declared size, a damaged or truncated stream.
      return Fail(kZipStreamError);
    }
    if (produced != 0) {
      if (checkCrc_) crc_ = ZipCrc32(crc_, destination, produced);
      done_ += produced;
      got = produced;
      return kZipOk;
    }
    // Z_OK without output: input was consumed (block headers); go on.
  }
}

ZipResult PartInflater::Next(const std::uint8_t*& data, std::size_t& size) {
  data = nullptr;
  size = 0;
  if (state_ == State::kReading && !deflated_) {
    // Stored bytes are handed out where they lie in the archive.
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(size_ - done_, kChunkSize));
    if (n == 0) return Complete();
    data = part_->Data() + done_;
    if (checkCrc_) crc_ = ZipCrc32(crc_, data, n);
    done_ += n;
    size = n;
    return kZipOk;
  }
  if (state_ == State::kReading && buffer_ == nullptr) {
    try {
      buffer_.reset(new std::uint8_t[kChunkSize]);
    } catch (const std::bad_alloc&) {
      return Fail(kZipOutOfMemory);
    }
  }
  const ZipResult r = Read(buffer_.get(), kChunkSize, size);
  if (r == kZipOk && size != 0) data = buffer_.get();
  return r;
}

ZipResult PartInflater::Finish() {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  ZipResult r = kZipOk;
  do {
    r = Next(data, size);
  } while (r == kZipOk && size != 0);
  return r;
}

// ---------------------------------------------------------------------------
// ZipPackage

ZipPackage::ZipPackage() : budget_(std::make_shared<ZipExtractionBudget>()) {
  end_.signature = kZipEndSignature;
}

ZipPackage::~ZipPackage() = default;

bool ZipPackage::Open(const void* archive, std::size_t size) {
  entries_.clear();
  if (archive == nullptr) return false;
  archive_ = static_cast<const std::uint8_t*>(archive);
  size_ = size;
  if (size <= sizeof(ZP_END_OF_CENTRAL_DIR)) return false;

  std::uint64_t walkBudget =
      kEndSearchWalkFactor * (size / sizeof(ZP_CENTRAL_HEADER)) + kEndSearchWalkFactor;
  std::uint64_t p = size - sizeof(ZP_END_OF_CENTRAL_DIR);
  for (;;) {
    if (p == 0) return false;
    if (ReadDword(archive_ + p) == kZipEndSignature && CheckEndRecord(p, walkBudget)) break;
    if (walkBudget == 0) return false;
    --p;
  }
  end_ = ReadRecord<ZP_END_OF_CENTRAL_DIR>(archive_ + p);
  return ReadCentralDirectory();
}

bool ZipPackage::CheckEndRecord(std::uint64_t p, std::uint64_t& walkBudget) const {
  const auto end = ReadRecord<ZP_END_OF_CENTRAL_DIR>(archive_ + p);
  if (end.signature != kZipEndSignature || end.thisDisk != 0 || end.directoryDisk != 0 ||
      end.totalEntries == 0) {
    return false;
  }
  const std::uint64_t dirSize = end.directorySize;
  const std::uint64_t dirOffset = end.directoryOffset;
  if (dirSize >= p || dirOffset >= p || dirOffset + dirSize > p) return false;

  std::uint64_t total = 0;  // bytes of the headers walked so far
  for (unsigned i = 0; i < end.totalEntries; ++i) {
    if (walkBudget == 0) return false;
    --walkBudget;
    if (total + 4 > dirSize) return false;
    const std::uint8_t* header = archive_ + dirOffset + total;
    const DWORD signature = ReadDword(header);
    if (signature == kZipDigitalSignature) return true;
    if (signature != kZipCentralSignature) return false;
    if (total + sizeof(ZP_CENTRAL_HEADER) > dirSize) return false;
    const auto central = ReadRecord<ZP_CENTRAL_HEADER>(header);
    const std::uint64_t local = central.localHeaderOffset;
    if (local >= p || (local >= dirOffset && local <= dirOffset + dirSize)) return false;
    const std::uint64_t length = sizeof(ZP_CENTRAL_HEADER) + std::uint64_t{central.nameLength} +
                                 central.extraLength + central.commentLength;
    if (total + length > dirSize) return false;
    // local < p and p + 22 <= size, so the four bytes are inside the archive.
    if (ReadDword(archive_ + local) != kZipLocalSignature) return false;
    total += length;
  }
  return true;
}

bool ZipPackage::ReadCentralDirectory() {
  const std::uint64_t count = end_.totalEntries;
  if (count == 0) return true;
  const std::uint64_t dirOffset = end_.directoryOffset;
  const std::uint64_t dirSize = end_.directorySize;
  std::uint64_t total = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (total + 4 > dirSize) return false;
    const std::uint8_t* header = archive_ + dirOffset + total;
    const DWORD signature = ReadDword(header);
    if (signature != kZipCentralSignature) return signature == kZipDigitalSignature;
    if (total + sizeof(ZP_CENTRAL_HEADER) > dirSize) return false;
    const auto central = ReadRecord<ZP_CENTRAL_HEADER>(header);
    const std::uint64_t local = central.localHeaderOffset;

    Part part;
    part.budget_ = budget_;
    const std::uint8_t* localAt = local < size_ ? archive_ + local : nullptr;
    const std::size_t localAvailable = local < size_ ? static_cast<std::size_t>(size_ - local) : 0;
    if (part.ReadHeaders(header, static_cast<std::size_t>(dirSize - total), localAt,
                         localAvailable) == kZipOk) {
      std::string name = part.name_;
      entries_.try_emplace(std::move(name), std::move(part));  // the first of a name stays
    }
    const std::uint64_t length = sizeof(ZP_CENTRAL_HEADER) + std::uint64_t{central.nameLength} +
                                 central.extraLength + central.commentLength;
    if (total + length > dirSize) return false;
    total += length;
  }
  return true;
}

bool ZipPackage::FindPartUtf8(std::string_view name, Part& out) const {
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  const auto found = entries_.find(name);
  if (found == entries_.end()) return false;
  out = found->second;
  return true;
}
