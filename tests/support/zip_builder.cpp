/*
 * Turns a list of entries into ZIP bytes in one growing buffer: local headers with their data,
 * then the central directory, then the end record. Payloads are prepared first because a header
 * states sizes and a CRC ahead of the bytes they describe. Offsets are noted as the buffer grows
 * and read back by the directory and the end record, so the passes can't be reordered. Computed
 * header values give way to the caller's overrides, which is how an archive comes to contradict
 * itself on purpose.
 */
#include "support/zip_builder.h"

#include <zlib.h>

#include <stdexcept>

namespace qztest {
namespace {

// Low byte first, as ZIP requires whatever the host's byte order.
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Low byte first: 0x04034b50 comes out as 50 4b 03 04, the "PK" mark of a local header.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// With n of 0 the range is empty and nothing is appended, so empty extras, comments and gaps need
// no test at the call.
void PutBytes(std::vector<std::uint8_t>& out, const void* bytes, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  out.insert(out.end(), p, p + n);
}

// The narrowest override wins: with localNameLength 5, nameLength 9 and a real length of 3 the
// result is 5. Passing {} as `specific` skips that level.
template <class T>
T Pick(const std::optional<T>& specific, const std::optional<T>& common, T value) {
  if (specific) return *specific;
  if (common) return *common;
  return value;
}

}  // namespace

std::vector<std::uint8_t> ToBytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Compresses in a single deflate call, which works because the output buffer is sized by
// deflateBound beforehand. Negative window bits leave out the zlib header and trailer, which ZIP
// entries don't carry.
std::vector<std::uint8_t> RawDeflate(const std::vector<std::uint8_t>& data) {
  z_stream s{};
  if (deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // The bound depends on the parameters set by deflateInit2, so it has to be asked for after that
  // call.
  std::vector<std::uint8_t> out(deflateBound(&s, data.size()));
  s.next_in = const_cast<Bytef*>(data.data());
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  // Checked after deflateEnd so that the zlib state is released on the throwing path too.
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

std::uint32_t Crc32(const std::vector<std::uint8_t>& data) {
  return static_cast<std::uint32_t>(
      crc32(0, data.empty() ? nullptr : data.data(), static_cast<uInt>(data.size())));
}

ZipEntry& ZipBuilder::Add(std::string name, std::string_view data, Method method) {
  return Add(std::move(name), ToBytes(data), method);
}

// A deque doesn't move its elements when it grows at the end, so references returned by earlier
// calls survive later ones.
ZipEntry& ZipBuilder::Add(std::string name, std::vector<std::uint8_t> data, Method method) {
  ZipEntry& e = entries_.emplace_back();
  e.name = std::move(name);
  e.data = std::move(data);
  e.method = method;
  return e;
}

// Works on local copies and leaves the entries alone, so it can be called again after more
// overrides are set. `layout` is assigned at the very end and stays as it was if compression
// throws.
std::vector<std::uint8_t> ZipBuilder::Build(ZipLayout* layout) const {
  std::vector<std::uint8_t> out;
  ZipLayout where;
  std::vector<std::vector<std::uint8_t>> payloads;
  for (const ZipEntry& e : entries_) {
    // rawData replaces just the stored bytes. The method, CRC and uncompressed size still follow
    // the entry's other fields: 3 raw bytes with 10 bytes of `data` give a compressed size of 3
    // and an uncompressed size of 10.
    payloads.push_back(e.rawData ? *e.rawData
                       : e.method == Method::Deflate ? RawDeflate(e.data)
                                                     : e.data);
  }

  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const ZipEntry& e = entries_[i];
    const auto& payload = payloads[i];
    // These values take in the plain overrides only. The data descriptor writes them as they are,
    // so localCrc and the local sizes never reach it.
    const std::uint32_t crc = Pick<std::uint32_t>({}, e.crc, Crc32(e.data));
    const auto csize = Pick<std::uint32_t>({}, e.compressedSize,
                                           static_cast<std::uint32_t>(payload.size()));
    const auto usize = Pick<std::uint32_t>({}, e.uncompressedSize,
                                           static_cast<std::uint32_t>(e.data.size()));
    const std::uint16_t method = Pick<std::uint16_t>({}, e.methodField,
                                                     e.method == Method::Deflate ? 8 : 0);
    // An override replaces the whole word, bit 3 included, while dataDescriptor alone decides
    // whether a descriptor is written.
    const std::uint16_t flags =
        Pick<std::uint16_t>({}, e.flags, e.dataDescriptor ? 0x0008 : 0);
    const std::uint16_t version = Pick<std::uint16_t>({}, e.versionNeeded, 20);

    where.localHeaders.push_back(out.size());
    Put32(out, e.localSignature.value_or(0x04034b50));
    Put16(out, version);
    Put16(out, flags);
    Put16(out, method);
    Put16(out, 0);  // time
    Put16(out, 0x21);  // date: 1980-01-01
    // With a descriptor the local fields are 0 even if the plain `crc` or sizes are set; only the
    // local overrides still win.
    Put32(out, Pick(e.localCrc, std::optional<std::uint32_t>{}, e.dataDescriptor ? 0 : crc));
    Put32(out, Pick(e.localCompressedSize, std::optional<std::uint32_t>{},
                    e.dataDescriptor ? 0 : csize));
    Put32(out, Pick(e.localUncompressedSize, std::optional<std::uint32_t>{},
                    e.dataDescriptor ? 0 : usize));
    // Changes the stated length but not the bytes: the full name follows regardless, so a wrong
    // length shifts where a reader looks for the extra field and the data.
    Put16(out, Pick(e.localNameLength, e.nameLength, static_cast<std::uint16_t>(e.name.size())));
    Put16(out, static_cast<std::uint16_t>(e.localExtra.size()));
    PutBytes(out, e.name.data(), e.name.size());
    PutBytes(out, e.localExtra.data(), e.localExtra.size());
    where.data.push_back(out.size());
    PutBytes(out, payload.data(), payload.size());
    if (e.dataDescriptor) {
      if (e.descriptorSignature) Put32(out, 0x08074b50);
      Put32(out, crc);
      Put32(out, csize);
      Put32(out, usize);
    }
  }
  // Written before the directory offset is taken, so that offset points past the gap.
  PutBytes(out, gapBeforeDirectory.data(), gapBeforeDirectory.size());

  where.directory = out.size();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const ZipEntry& e = entries_[i];
    const auto& payload = payloads[i];
    const std::string& name = e.centralName ? *e.centralName : e.name;
    where.centralHeaders.push_back(out.size());
    Put32(out, e.centralSignature.value_or(0x02014b50));
    Put16(out, 20);  // version made by
    Put16(out, Pick<std::uint16_t>({}, e.versionNeeded, 20));
    Put16(out, Pick<std::uint16_t>({}, e.flags, e.dataDescriptor ? 0x0008 : 0));
    Put16(out, Pick<std::uint16_t>({}, e.methodField, e.method == Method::Deflate ? 8 : 0));
    Put16(out, 0);
    Put16(out, 0x21);
    // The directory states the real CRC and sizes even when a descriptor zeroed the local ones.
    Put32(out, Pick(e.centralCrc, e.crc, Crc32(e.data)));
    Put32(out, Pick(e.centralCompressedSize, e.compressedSize,
                    static_cast<std::uint32_t>(payload.size())));
    Put32(out, Pick(e.centralUncompressedSize, e.uncompressedSize,
                    static_cast<std::uint32_t>(e.data.size())));
    Put16(out, Pick(e.centralNameLength, e.nameLength, static_cast<std::uint16_t>(name.size())));
    Put16(out, e.centralExtraLength.value_or(static_cast<std::uint16_t>(e.centralExtra.size())));
    Put16(out, e.centralCommentLength.value_or(static_cast<std::uint16_t>(e.comment.size())));
    Put16(out, 0);  // disk number start
    Put16(out, 0);  // internal attributes
    Put32(out, 0);  // external attributes
    // The offset was noted by the first loop under the same index, so both loops must visit the
    // entries in the same order.
    Put32(out, e.localHeaderOffset.value_or(static_cast<std::uint32_t>(where.localHeaders[i])));
    PutBytes(out, name.data(), name.size());
    PutBytes(out, e.centralExtra.data(), e.centralExtra.size());
    PutBytes(out, e.comment.data(), e.comment.size());
  }
  // Measured before the second gap is added, which keeps that gap out of the directory size.
  const std::size_t directorySize = out.size() - where.directory;
  PutBytes(out, gapAfterDirectory.data(), gapAfterDirectory.size());

  where.endRecord = out.size();
  const auto count = static_cast<std::uint16_t>(entries_.size());
  Put32(out, end.signature.value_or(0x06054b50));
  Put16(out, end.thisDisk.value_or(0));
  Put16(out, end.directoryDisk.value_or(0));
  Put16(out, end.entriesOnDisk.value_or(count));
  Put16(out, end.totalEntries.value_or(count));
  Put32(out, end.directorySize.value_or(static_cast<std::uint32_t>(directorySize)));
  Put32(out, end.directoryOffset.value_or(static_cast<std::uint32_t>(where.directory)));
  Put16(out, end.commentLength.value_or(static_cast<std::uint16_t>(comment.size())));
  PutBytes(out, comment.data(), comment.size());
  where.size = out.size();
  if (layout != nullptr) *layout = where;
  return out;
}

}  // namespace qztest
