/*
 * Parses metafile bytes into a header and a list of records, then rebuilds the enhanced metafile
 * that some of those records carry in pieces. ExtractEmbeddedEmf works on the records ParseWmf has
 * stored, and both report failure through an error string. The remaining code makes input and
 * gives a second opinion: MakeTestEmf builds an enhanced metafile of chosen size, and
 * CheckWithWmf2svg passes the bytes through files in a temporary directory to an external
 * converter.
 */
#include "support/metafile_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qztest {
namespace {

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// The top byte is widened to unsigned before its shift, because as an int a value of 0x80 or more
// would reach the sign bit.
std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) |
         (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

// Reads past the parameters give 0, so callers can probe a short record without checking its size
// first. For i = 1 the parameters must hold at least 4 bytes.
std::uint16_t WmfRecord::Word(std::size_t i) const {
  return 2 * i + 2 <= params.size() ? Le16(params.data() + 2 * i) : 0;
}

std::uint32_t WmfRecord::Dword(std::size_t byteOffset) const {
  return byteOffset + 4 <= params.size() ? Le32(params.data() + byteOffset) : 0;
}

// Records read before a failure stay in `out`. The header values are stored without being compared
// with the records, and bytes after the end record are not looked at.
bool ParseWmf(const std::vector<std::uint8_t>& bytes, WmfFile& out, std::string& error) {
  out = WmfFile{};
  if (bytes.size() < 18) {
    error = "shorter than the header";
    return false;
  }
  const std::uint8_t* p = bytes.data();
  out.type = Le16(p);
  out.headerWords = Le16(p + 2);
  out.version = Le16(p + 4);
  out.sizeWords = Le32(p + 6);
  out.objects = Le16(p + 10);
  out.largestRecord = Le32(p + 12);
  std::size_t at = 18;
  while (at < bytes.size()) {
    if (bytes.size() - at < 6) {
      error = "record head cut at " + std::to_string(at);
      return false;
    }
    WmfRecord r;
    r.offset = static_cast<std::uint32_t>(at);
    r.words = Le32(p + at);
    r.function = Le16(p + at + 4);
    // Doubled in 64 bits: 0x80000003 words would wrap to 6 in 32 bits and pass as an empty record.
    // The minimum of 6 also keeps the loop moving forward.
    const std::uint64_t n = 2ull * r.words;
    if (n < 6 || n > bytes.size() - at) {
      error = "record size " + std::to_string(r.words) + " at " + std::to_string(at);
      return false;
    }
    r.params.assign(p + at + 6, p + at + n);
    at += static_cast<std::size_t>(n);
    out.records.push_back(std::move(r));
    if (out.records.back().function == 0) return true;
  }
  error = "no end record";
  return false;
}

std::vector<std::uint8_t> ExtractEmbeddedEmf(const WmfFile& wmf, std::string& error) {
  std::vector<std::uint8_t> emf;
  std::uint32_t count = 0, total = 0, seen = 0;
  std::uint16_t checksum = 0;
  for (const WmfRecord& r : wmf.records) {
    // META_ESCAPE, MFCOMMENT, "WMFC", comment type 1.
    if (r.function != 0x0626 || r.Word(0) != 0x000F || r.Dword(4) != 0x43464D57 || r.Dword(8) != 1)
      continue;
    const std::uint16_t byteCount = r.Word(1);
    const std::uint32_t fragment = r.Dword(26);
    const std::uint32_t remaining = r.Dword(30);
    // The first comment record sets the count, total and checksum that the later ones must repeat.
    if (seen == 0) {
      count = r.Dword(22);
      total = r.Dword(34);
      checksum = r.Word(8);
    }
    // The byte count covers 34 bytes of fields plus the fragment, and the two words before it
    // bring the data to offset 38. `remaining` is what follows this fragment: with a total of
    // 10000, a first fragment of 8192 must state 1808, and the next one, of 1808, must state 0.
    // The 8192 limit is tested before 38 + fragment, so that sum cannot wrap.
    if (r.Dword(12) != 0x00010000 || r.Dword(18) != 0 || r.Word(8) != checksum || r.Dword(22) != count || r.Dword(34) != total ||
        byteCount != 34 + fragment || fragment > 8192 || 38 + fragment > r.params.size() ||
        remaining != total - emf.size() - fragment) {
      error = "inconsistent comment record at " + std::to_string(r.offset);
      return {};
    }
    emf.insert(emf.end(), r.params.begin() + 38, r.params.begin() + 38 + fragment);
    ++seen;
  }
  if (seen == 0 || seen != count || emf.size() != total) {
    error = "comment records: " + std::to_string(seen) + " of " + std::to_string(count);
    return {};
  }
  // The checksum is the complement of the XOR of the EMF's 16-bit words.
  std::uint16_t x = 0;
  for (std::size_t i = 0; i + 1 < emf.size(); i += 2) x ^= Le16(emf.data() + i);
  // An odd last byte counts as the low half of a word whose high half is zero.
  if (emf.size() % 2) x ^= emf.back();
  if (static_cast<std::uint16_t>(~x) != checksum) {
    error = "checksum";
    return {};
  }
  return emf;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string MakeTempDir(const std::string& stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
  // mkdtemp replaces the six X characters inside `pattern`, which then holds the real path.
  // Failure gives an empty string.
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// `name` becomes part of file names and of a single-quoted shell command, so it must contain no
// quote or slash.
std::string CheckWithWmf2svg(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  if (access("/usr/bin/wmf2svg", X_OK) != 0) return "skip";
  const std::string dir = MakeTempDir("qz-wmf");
  const std::string in = dir + "/" + name + ".wmf";
  const std::string svg = dir + "/" + name + ".svg";
  const std::string log = dir + "/log.txt";
  WriteFileBytes(in, bytes);
  const std::string cmd = "timeout 60 /usr/bin/wmf2svg -o '" + svg + "' '" + in + "' >'" + log + "' 2>&1";
  const int rc = std::system(cmd.c_str());
  std::string result;
  // A zero exit status is not enough: the output must also exist and have content. A run stopped
  // by the 60-second timeout returns non-zero and lands here too.
  if (rc != 0 || !std::filesystem::exists(svg) || std::filesystem::file_size(svg) == 0) {
    const std::vector<std::uint8_t> text = ReadFileBytes(log);
    result = "wmf2svg failed: " + std::string(text.begin(), text.end());
    if (result.size() == 15) result += "(no output)";
  }
  std::filesystem::remove_all(dir);
  return result;
}

// `headerSize` must be at least 88, since the fixed fields are written up to that offset without a
// check.
std::vector<std::uint8_t> MakeTestEmf(std::uint32_t headerSize, std::size_t fill, std::int32_t left,
                                      std::int32_t top, std::int32_t right, std::int32_t bottom) {
  std::vector<std::uint8_t> b(headerSize, 0);
  const auto Put32 = [&b](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  Put32(0, 1u);
  Put32(4, headerSize);
  Put32(8, static_cast<std::uint32_t>(left));
  Put32(12, static_cast<std::uint32_t>(top));
  Put32(16, static_cast<std::uint32_t>(right));
  Put32(20, static_cast<std::uint32_t>(bottom));
  Put32(32, 10583);  // frame right, bottom (hundredths of a mm)
  Put32(36, 5291);
  Put32(40, 0x464D4520u);
  Put32(44, 0x10000);
  Put32(72, 1920);
  Put32(76, 1080);
  Put32(80, 508);
  Put32(84, 286);
  for (std::size_t i = 88; i < headerSize; ++i) b[i] = 0x5A;  // fields of the longer headers
  std::uint32_t records = 1;
  // Sizes are rounded down to a multiple of 4, and a rest below 12 cannot hold a record head and
  // is dropped. A fill of 5000 gives records of 4096 and 904 bytes; 4100 gives one of 4096 and
  // loses 4.
  while (fill >= 12) {
    // EMR_GDICOMMENT (70): size, data size, data.
    const std::size_t n = std::min<std::size_t>(fill, 4096) & ~std::size_t{3};
    const std::size_t at = b.size();
    b.resize(at + n);
    Put32(at, 70);
    Put32(at + 4, static_cast<std::uint32_t>(n));
    Put32(at + 8, static_cast<std::uint32_t>(n - 12));
    for (std::size_t i = at + 12; i < at + n; ++i) b[i] = static_cast<std::uint8_t>(i * 13);
    fill -= n;
    ++records;
  }
  const std::size_t at = b.size();
  b.resize(at + 20, 0);
  Put32(at, 14u);
  Put32(at + 4, 20);
  Put32(at + 16, 20);
  // Total size and record count are known only now, so the header is patched last; the + 1 is the
  // end record. An 88-byte header with no fill gives 108 bytes and 2 records.
  Put32(48, static_cast<std::uint32_t>(b.size()));
  Put32(52, records + 1);
  return b;
}

}  // namespace qztest
