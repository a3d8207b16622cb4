// Enhanced metafiles: checks, header access and the conversion into a
// Windows metafile that carries the enhanced metafile whole.

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/byteorder.h"
#include "platform/gdi.h"
#include "platform/gdi_recorder.h"

namespace plat {

HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data) {
  if (data == nullptr || size < 88) return nullptr;
  if (LoadLe32(data) != EMR_HEADER || LoadLe32(data + 40) != ENHMETA_SIGNATURE) return nullptr;
  const std::uint32_t headerSize = LoadLe32(data + 4);
  const std::uint32_t total = LoadLe32(data + 48);
  if (headerSize < 88 || headerSize % 4 != 0 || headerSize > size) return nullptr;
  // Holding `total` between the header size and `size` keeps the unsigned `total - offset` below
  // from wrapping and the final copy inside `data`; bytes past `total` are dropped.
  if (total < headerSize || total > size || total > kMaxMetafileBytes) return nullptr;
  // The records after the header, up to the end record; each advances by at
  // least 8 bytes, so the walk ends.
  std::uint32_t offset = headerSize;
  for (;;) {
    if (total - offset < 8) return nullptr;
    const std::uint32_t type = LoadLe32(data + offset);
    const std::uint32_t bytes = LoadLe32(data + offset + 4);
    if (bytes < 8 || bytes % 4 != 0 || bytes > total - offset) return nullptr;
    offset += bytes;
    // Only an end record leads on to success; without one the walk runs out of bytes and fails
    // above. Bytes between that record and `total` are copied unexamined.
    if (type == EMR_EOF) break;
  }
  try {
    return new EnhMetaFileObject(std::vector<BYTE>(data, data + total));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* buffer) {
  if (metafile == nullptr) return 0;
  const std::vector<BYTE>& bits = metafile->Bits();
  const UINT n = static_cast<UINT>(bits.size());
  if (buffer == nullptr) return n;
  if (size < n) return 0;
  std::memcpy(buffer, bits.data(), n);
  return n;
}

UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER* header) {
  if (metafile == nullptr) return 0;
  if (header == nullptr) return sizeof(ENHMETAHEADER);
  const std::vector<BYTE>& bits = metafile->Bits();
  if (bits.size() < 88) return 0;
  // A short `size` truncates instead of failing. The file's own header size also limits the copy,
  // so record bytes never pass for header fields: `size` 100 and an 88-byte header give 88 bytes
  // copied, 12 zeroed and 100 returned.
  const UINT n = std::min<UINT>(size, sizeof(ENHMETAHEADER));
  const UINT copied = std::min<UINT>(n, LoadLe32(bits.data() + 4));
  auto* out = reinterpret_cast<BYTE*>(header);
  std::memcpy(out, bits.data(), copied);
  std::memset(out + copied, 0, n - copied);
  return n;
}

namespace {

// One's complement of the XOR of the EMF's 16-bit words (an odd last byte
// counts as a word of its own).
WORD EmfChecksum(const std::vector<BYTE>& emf) {
  // For the words 0x1234 and 0x00FF the XOR is 0x12CB and the result 0xED34.
  WORD x = 0;
  std::size_t i = 0;
  for (; i + 1 < emf.size(); i += 2) x ^= LoadLe16(emf.data() + i);
  if (i < emf.size()) x ^= emf[i];
  return static_cast<WORD>(~x);
}

// The Windows metafile of GetWinMetaFileBits, or null.
HMETAFILE EmbedEmf(const EnhMetaFileObject& metafile) {
  const std::vector<BYTE>& emf = metafile.Bits();
  if (emf.size() < 88) return nullptr;
  // Bounds, inclusive device units; an empty or reversed box gives one unit.
  std::int64_t left = LoadLeS32(emf.data() + 8);
  std::int64_t top = LoadLeS32(emf.data() + 12);
  // Both edges belong to the box, so left 0 and right 99 give width 100. The 64-bit type holds
  // differences that would overflow 32 bits.
  std::int64_t width = std::max<std::int64_t>(1, std::int64_t{LoadLeS32(emf.data() + 16)} - left + 1);
  std::int64_t height = std::max<std::int64_t>(1, std::int64_t{LoadLeS32(emf.data() + 20)} - top + 1);
  auto magnitude = [](std::int64_t v) { return v < 0 ? -v : v; };
  const std::int64_t reach = std::max({magnitude(left), magnitude(top), magnitude(left + width),
                                       magnitude(top + height), width, height});
  if (reach > 32767) {
    // Metafile coordinates are signed 16-bit, so a larger box shrinks by one whole factor on both
    // axes: a reach of 40000 gives (40000 + 32765) / 32766 = 2. Truncation can push the far edge
    // out by one (left -3, width 10, k 2: edge 4, not 3); aiming at 32766 leaves room for that.
    const std::int64_t k = (reach + 32765) / 32766;
    left /= k;
    top /= k;
    width = std::max<std::int64_t>(1, width / k);
    height = std::max<std::int64_t>(1, height / k);
  }
  // Early returns free the context through this pointer; only the final CloseMetaFile takes it
  // over.
  std::unique_ptr<DeviceContext> dc(CreateMetaFileA(nullptr));
  if (!dc) return nullptr;
  MetaFileRecorder& r = *dc->Recorder();
  const INT x = static_cast<INT>(left), y = static_cast<INT>(top);
  const INT cx = static_cast<INT>(width), cy = static_cast<INT>(height);
  if (!SetWindowOrgEx(dc.get(), x, y, nullptr) || !SetWindowExtEx(dc.get(), cx, cy, nullptr))
    return nullptr;

  const auto total = static_cast<std::uint32_t>(emf.size());
  const std::uint32_t count = (total + kEmfCommentFragment - 1) / kEmfCommentFragment;
  const WORD checksum = EmfChecksum(emf);
  // One comment record per fragment, with count, checksum and total repeated in each; the
  // bytes-left field falls to 0 in the last.
  for (std::uint32_t i = 0, done = 0; i < count; ++i) {
    const std::uint32_t fragment = std::min(kEmfCommentFragment, total - done);
    BYTE head[34];
    StoreLe32(head, kEmfCommentIdentifier);
    StoreLe32(head + 4, 1);           // comment type: enhanced metafile
    StoreLe32(head + 8, 0x00010000);  // version
    StoreLe16(head + 12, checksum);
    StoreLe32(head + 14, 0);  // flags
    StoreLe32(head + 18, count);
    StoreLe32(head + 22, fragment);
    StoreLe32(head + 26, total - done - fragment);
    StoreLe32(head + 30, total);
    // The escape's byte count is a WORD, so header and fragment together must not exceed 65535.
    if (!r.AddRecord(META_ESCAPE, {MFCOMMENT, static_cast<WORD>(sizeof(head) + fragment)},
                     {{head, sizeof(head)}, {emf.data() + done, fragment}}))
      return nullptr;
    done += fragment;
  }
  // The only drawing in the metafile: a player that skips the comments shows just this box.
  if (!Rectangle(dc.get(), x, y, x + cx, y + cy)) return nullptr;
  return CloseMetaFile(dc.release());
}

}  // namespace

UINT GetWinMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* buffer, INT mapMode,
                        HDC /*reference*/) {
  if (metafile == nullptr || mapMode < MM_TEXT || mapMode > MM_ANISOTROPIC) return 0;
  // The metafile is built anew on each call and deleted again below, so a call that only asks for
  // the size costs a full conversion too.
  HMETAFILE wmf = EmbedEmf(*metafile);
  if (wmf == nullptr) return 0;
  const UINT n = GetMetaFileBitsEx(wmf, size, buffer);
  DeleteMetaFile(wmf);
  return n;
}

}  // namespace plat
