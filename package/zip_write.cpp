// Writing ZIP archives: deflated entries in byte order of their names, into a
// global-memory block.

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "package/zip.h"
#include "platform/globalmem.h"
#include "platform/text.h"

namespace {

// Largest value of a 32-bit size field that is not the ZIP64 marker.
constexpr std::uint64_t kMaxZipSize = 0xFFFFFFFEu;
// Write narrows the entry count to a WORD, so one entry more than this, 65536, would be recorded
// as 0.
constexpr std::uint64_t kMaxZipEntries = 0xFFFF;

// The record is copied byte for byte, so its struct layout must equal the on-disk layout. The
// returned position lets Write chain its calls.
template <class T>
std::uint8_t* PutRecord(std::uint8_t* at, const T& record) {
  std::memcpy(at, &record, sizeof record);
  return at + sizeof record;
}

// The length test matters because memcpy must not get a null pointer even for zero bytes, and an
// empty part may have no data.
std::uint8_t* PutBytes(std::uint8_t* at, const void* bytes, std::size_t length) {
  if (length != 0) std::memcpy(at, bytes, length);
  return at + length;
}

}  // namespace

// Both headers change together because CheckExtractable compares their sizes and CRC. The name is
// kept, so a part can be refilled under it.
void Part::ResetToEmpty() {
  owned_.clear();
  owned_.shrink_to_fit();
  ownsData_ = false;
  data_ = nullptr;
  dataAvailable_ = 0;
  descriptor_ = {};
  central_.method = local_.method = kZipMethodStored;
  central_.crc32 = local_.crc32 = 0;
  central_.compressedSize = local_.compressedSize = 0;
  central_.uncompressedSize = local_.uncompressedSize = 0;
  central_.externalAttributes = 0;
}

// A null source leaves the part untouched; any later failure leaves it empty. `source` must not
// point into this part's own buffer, which is released before it is read.
ZipResult Part::SetData(const void* source, std::size_t length) {
  if (source == nullptr) return kZipNoLocalHeader;
  ResetToEmpty();
  if (length == 0) return kZipOk;
  if (length > kMaxZipSize) return kZipStreamError;

  const auto* bytes = static_cast<const std::uint8_t*>(source);
  const ZipResult deflated = Deflate(bytes, length);
  if (deflated != kZipOk) {
    ResetToEmpty();
    return deflated;
  }
  // The CRC covers the uncompressed bytes, since PartInflater compares it with what it inflates.
  const std::uint32_t crc = ZipCrc32(0, bytes, length);
  central_.crc32 = local_.crc32 = descriptor_.crc32 = crc;
  return kZipOk;
}

ZipResult Part::Deflate(const std::uint8_t* source, std::size_t length) {
  z_stream stream{};
  // Negative window bits give raw deflate without the zlib wrapper, matching inflateInit2 in
  // PartInflater::Start.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    return kZipInitFailed;
  }
  // deflateBound is always enough for one pass with Z_FINISH.
  // The output starts at a fraction of the input and grows as needed up to
  // that bound, so a part that compresses well never holds (or touches) a
  // buffer the size of its text.
  const std::uint64_t bound = deflateBound(&stream, static_cast<uLong>(length));
  // Resizing may move the buffer, so next_out has to be set again afterwards; the loop grows only
  // when avail_out is 0 and then does so.
  const auto grow = [&](std::uint64_t size) {
    try {
      owned_.resize(static_cast<std::size_t>(std::min(size, bound)));
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  };
  owned_.clear();
  // 1 MiB of input starts with 128 KiB of output; below 512 KiB of input the 64 KiB floor applies,
  // unless the bound is smaller still.
  if (!grow(std::max<std::uint64_t>(std::uint64_t{64} << 10, length / 8))) {
    deflateEnd(&stream);
    return kZipOutOfMemory;
  }

  // zlib counts in 32 bits: feed and drain in pieces of at most UINT_MAX.
  std::uint64_t inDone = 0;
  int rc = Z_OK;
  for (;;) {
    if (stream.avail_in == 0 && inDone < length) {
      const std::uint64_t step = std::min<std::uint64_t>(length - inDone, UINT_MAX);
      stream.next_in = const_cast<Bytef*>(source + inDone);
      stream.avail_in = static_cast<uInt>(step);
      inDone += step;
    }
    if (stream.avail_out == 0) {
      // An exhausted avail_out means a full buffer only if total_out has reached its size;
      // otherwise just the last UINT_MAX window is used up. Full at the bound, the loop ends
      // without Z_STREAM_END and the call fails.
      if (owned_.size() == stream.total_out) {
        if (owned_.size() >= bound) break;
        if (!grow(std::uint64_t{owned_.size()} * 2)) {
          deflateEnd(&stream);
          owned_.clear();
          return kZipOutOfMemory;
        }
      }
      const std::uint64_t room = owned_.size() - stream.total_out;
      stream.next_out = owned_.data() + stream.total_out;
      stream.avail_out = static_cast<uInt>(std::min<std::uint64_t>(room, UINT_MAX));
    }
    // inDone counts bytes handed to zlib, not consumed, so Z_FINISH starts with the last piece and
    // is repeated until Z_STREAM_END.
    rc = deflate(&stream, inDone == length ? Z_FINISH : Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    // Z_BUF_ERROR means no progress. With input or output used up, the next pass can supply more;
    // with both left, repeating the call would change nothing.
    if (rc == Z_BUF_ERROR && stream.avail_in != 0 && stream.avail_out != 0) break;
  }
  const std::uint64_t compressed = stream.total_out;
  deflateEnd(&stream);
  if (rc != Z_STREAM_END) return kZipStreamError;
  if (compressed > kMaxZipSize) return kZipStreamError;

  owned_.resize(static_cast<std::size_t>(compressed));
  owned_.shrink_to_fit();
  ownsData_ = true;
  // No pointer into owned_ is kept here, since in a copied Part it would still refer to the other
  // part's buffer.
  data_ = nullptr;
  dataAvailable_ = compressed;
  central_.method = local_.method = kZipMethodDeflated;
  central_.versionNeeded = local_.versionNeeded = 20;
  central_.compressedSize = local_.compressedSize = descriptor_.compressedSize =
      static_cast<DWORD>(compressed);
  central_.uncompressedSize = local_.uncompressedSize = descriptor_.uncompressedSize =
      static_cast<DWORD>(length);
  central_.externalAttributes = 0x20;
  return kZipOk;
}

bool Part::SetName(std::u16string_view name) {
  if (name.empty()) return false;
  return SetNameUtf8(plat::Utf16ToUtf8(name));
}

// The limit is in UTF-8 bytes, as nameLength is a WORD. A rejected name leaves the old one in
// place.
bool Part::SetNameUtf8(std::string_view name) {
  if (name.empty() || name.size() > 0xFFFF) return false;
  name_.assign(name);
  central_.nameLength = local_.nameLength = static_cast<WORD>(name.size());
  return true;
}

bool ZipPackage::FindPart(std::u16string_view name, Part& out) const {
  const std::string utf8 = plat::Utf16ToUtf8(name);
  // An empty result from a non-empty name counts as a failed conversion, not as a lookup of the
  // empty name.
  if (utf8.empty() && !name.empty()) return false;
  return FindPartUtf8(utf8, out);
}

// When this returns false, `part` has not been moved from and the caller still holds it intact.
bool ZipPackage::AddPart(Part&& part) {
  if (part.name_.empty()) return false;
  // Write copies compressedSize bytes from the part, so that many must be there.
  if (part.central_.compressedSize > part.dataAvailable_) return false;
  if (entries_.find(part.name_) != entries_.end()) return false;
  // The key is copied first because the part, name included, is moved in the same call.
  std::string key = part.name_;
  entries_.emplace(std::move(key), std::move(part));
  return true;
}

std::uint64_t ZipPackage::ComputeArchiveSize() const {
  if (entries_.empty()) return 0;
  std::uint64_t size = sizeof(ZP_END_OF_CENTRAL_DIR);
  for (const auto& [name, part] : entries_) {
    // Names count twice, once per header: a 5-byte name with 100 data bytes gives 22 + 30 + 46 +
    // 10 + 100 = 208.
    size += sizeof(ZP_LOCAL_HEADER) + sizeof(ZP_CENTRAL_HEADER) + 2 * std::uint64_t{name.size()} +
            part.central_.compressedSize;
  }
  return size;
}

ZipResult ZipPackage::Write(void* destination, std::uint64_t capacity) {
  const std::uint64_t size = ComputeArchiveSize();
  // With the total within 32 bits, the DWORD casts of offsets and directory size below cannot
  // truncate.
  if (entries_.size() > kMaxZipEntries || size > 0xFFFFFFFFu) return kZipStreamError;
  if (destination == nullptr || capacity < size) return kZipStreamError;

  auto* out = static_cast<std::uint8_t*>(destination);
  std::uint64_t offset = 0;
  for (auto& [name, part] : entries_) {
    // Set in this pass because the central headers, written in the next one, carry it.
    part.central_.localHeaderOffset = static_cast<DWORD>(offset);
    out = PutRecord(out, part.local_);
    out = PutBytes(out, name.data(), name.size());
    out = PutBytes(out, part.Data(), part.central_.compressedSize);
    offset += sizeof(ZP_LOCAL_HEADER) + name.size() + part.central_.compressedSize;
  }
  end_ = {};
  end_.signature = kZipEndSignature;
  // All local entries are out, so `offset` is now where the directory begins.
  end_.directoryOffset = static_cast<DWORD>(offset);
  end_.entriesOnDisk = end_.totalEntries = static_cast<WORD>(entries_.size());
  std::uint64_t directory = 0;
  for (const auto& [name, part] : entries_) {
    out = PutRecord(out, part.central_);
    out = PutBytes(out, name.data(), name.size());
    directory += sizeof(ZP_CENTRAL_HEADER) + name.size();
  }
  end_.directorySize = static_cast<DWORD>(directory);
  PutRecord(out, end_);
  return kZipOk;
}

// Returns the archive's size in bytes, or 0 on failure or with no entries. On success the caller
// owns the block and must free it.
std::uint32_t ZipPackage::SaveToHGlobal(HGLOBAL* out) {
  if (out == nullptr) return 0;
  *out = nullptr;
  archiveSize_ = ComputeArchiveSize();
  if (archiveSize_ == 0 || archiveSize_ > 0xFFFFFFFFu || entries_.size() > kMaxZipEntries) {
    return 0;
  }
  HGLOBAL block = plat::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT,
                                    static_cast<std::size_t>(archiveSize_));
  if (block == nullptr) return 0;
  // A moveable block has no fixed address until locked, and it is unlocked again before being
  // freed or handed over.
  void* bytes = plat::GlobalLock(block);
  if (bytes == nullptr) {
    plat::GlobalFree(block);
    return 0;
  }
  const ZipResult written = Write(bytes, archiveSize_);
  plat::GlobalUnlock(block);
  if (written != kZipOk) {
    plat::GlobalFree(block);
    return 0;
  }
  *out = block;
  return static_cast<std::uint32_t>(archiveSize_);
}
