// Writing archives: entry order, the fixed header values, read-back by our
// reader and by an external tool, and the limits of the plain ZIP records.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "package/zip.h"
#include "platform/globalmem.h"

using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The generator is seeded, so a given size and seed give the same bytes on every run. Each byte is
// the low eight bits of one draw, which leaves deflate next to nothing to shrink.
Bytes Random(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(gen());
  return out;
}

// A failed EXPECT does not stop the function, so the part is returned in whatever state the
// setters left it.
Part Entry(std::u16string_view name, const Bytes& data) {
  Part part;
  EXPECT_TRUE(part.SetName(name));
  static const std::uint8_t none = 0;  // a null source is refused even for 0 bytes
  EXPECT_EQ(part.SetData(data.empty() ? &none : data.data(), data.size()), kZipOk);
  return part;
}

// The whole archive copied out of its global-memory block (which is freed).
Bytes Save(ZipPackage& zip) {
  // The handle starts as a non-null dummy, so the null check after a failed save proves that
  // SaveToHGlobal itself stored the null.
  HGLOBAL block = reinterpret_cast<HGLOBAL>(1);
  const std::uint32_t size = zip.SaveToHGlobal(&block);
  if (size == 0) {
    EXPECT_EQ(block, nullptr);
    return {};
  }
  EXPECT_EQ(plat::GlobalSize(block), size);
  const auto* p = static_cast<const std::uint8_t*>(plat::GlobalLock(block));
  // The copy has to be taken while the block is locked. Once it is unlocked and freed, p no longer
  // points to memory that may be read.
  Bytes out(p, p + size);
  plat::GlobalUnlock(block);
  plat::GlobalFree(block);
  return out;
}

// Copying with memcpy lets a record start at an offset that is not aligned for T. The offset is
// not checked, so the caller must leave at least sizeof(T) bytes after it.
template <class T>
T At(const Bytes& b, std::size_t offset) {
  T v{};
  std::memcpy(&v, b.data() + offset, sizeof v);
  return v;
}

const std::vector<std::pair<std::u16string, Bytes>>& SampleParts() {
  // The parts are listed out of byte order, so an archive that kept insertion order would fail the
  // order test. They also cover a non-ASCII name and an entry without data.
  static const std::vector<std::pair<std::u16string, Bytes>> parts = {
      {u"word/document.xml", Text("<w:document><w:body/></w:document>")},
      {u"_rels/.rels", Text("<Relationships/>")},
      {u"word/media/image1.jpeg", Random(70000, 3)},
      {u"[Content_Types].xml", Text("<Types/>")},
      {u"word/_rels/document.xml.rels", Text("<Relationships/>")},
      {u"docProps/app.xml", Text("<Properties/>")},
      {u"word/m\u00E9dia/empty.bin", Bytes{}},
  };
  return parts;
}

Bytes SampleArchive() {
  ZipPackage zip;
  for (const auto& [name, data] : SampleParts()) EXPECT_TRUE(zip.AddPart(Entry(name, data)));
  return Save(zip);
}

}  // namespace

TEST(ZipWrite, EntriesInByteOrderWithFixedHeaderValues) {
  const Bytes archive = SampleArchive();
  ASSERT_FALSE(archive.empty());

  ZipPackage reader;
  ASSERT_TRUE(reader.Open(archive.data(), archive.size()));
  const auto& end = reader.EndRecord();
  // The unary plus makes a temporary from the field. gtest takes its arguments by reference, and a
  // reference cannot bind to a field of a packed record.
  EXPECT_EQ(+end.totalEntries, 7);
  EXPECT_EQ(+end.entriesOnDisk, 7);
  EXPECT_EQ(+end.commentLength, 0);
  // The end record is 22 bytes long without a comment, so this sum shows that the directory
  // touches the end record and that nothing follows it.
  EXPECT_EQ(std::size_t{end.directoryOffset} + end.directorySize + 22, archive.size());

  // Names compare by their UTF-8 bytes: '[' is 0x5B, '_' is 0x5F, then 'd' and 'w'. Within
  // "word/m" the 'e' (0x65) precedes 0xC3. The last literal is split because "\xA9d" would
  // otherwise be read as one longer hex escape.
  const std::vector<std::string> expected = {
      "[Content_Types].xml", "_rels/.rels", "docProps/app.xml", "word/_rels/document.xml.rels",
      "word/document.xml", "word/media/image1.jpeg", "word/m\xC3\xA9" "dia/empty.bin"};
  // Walk the directory as written: order of central headers and of the local
  // headers they point to.
  std::size_t at = end.directoryOffset;
  std::uint32_t lastLocal = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i]);
    const auto c = At<ZP_CENTRAL_HEADER>(archive, at);
    const std::string name(reinterpret_cast<const char*>(archive.data() + at + 46), c.nameLength);
    EXPECT_EQ(name, expected[i]);
    EXPECT_EQ(+c.versionMadeBy, 20);
    EXPECT_EQ(+c.versionNeeded, 20);
    EXPECT_EQ(+c.flags, 0);
    EXPECT_EQ(+c.time, 0);
    EXPECT_EQ(+c.date, 0);
    EXPECT_EQ(+c.extraLength, 0);
    EXPECT_EQ(+c.commentLength, 0);
    EXPECT_EQ(+c.diskNumberStart, 0);
    EXPECT_EQ(+c.internalAttributes, 0);
    // Only the part without data is stored (method 0) with attributes 0. The others are deflated
    // (method 8), however short they are.
    const bool empty = name.find("empty") != std::string::npos;
    EXPECT_EQ(+c.method, empty ? 0 : 8);
    EXPECT_EQ(+c.externalAttributes, empty ? 0u : 0x20u);
    // The first local header may lie at offset 0, which is not greater than the initial lastLocal,
    // so the comparison starts with the second entry.
    if (i != 0) {
      EXPECT_GT(+c.localHeaderOffset, lastLocal);
    }
    lastLocal = c.localHeaderOffset;
    const auto l = At<ZP_LOCAL_HEADER>(archive, c.localHeaderOffset);
    EXPECT_EQ(+l.signature, kZipLocalSignature);
    EXPECT_EQ(+l.versionNeeded, 20);
    EXPECT_EQ(+l.flags, 0);
    EXPECT_EQ(+l.method, c.method);
    EXPECT_EQ(+l.time, 0);
    EXPECT_EQ(+l.date, 0);
    EXPECT_EQ(+l.crc32, c.crc32);
    EXPECT_EQ(+l.compressedSize, c.compressedSize);
    EXPECT_EQ(+l.uncompressedSize, c.uncompressedSize);
    EXPECT_EQ(+l.extraLength, 0);
    // The next central header follows the 46 fixed bytes and the name directly, because the extra
    // field and comment are expected to be empty.
    at += 46 + c.nameLength;
  }
  EXPECT_EQ(at, std::size_t{end.directoryOffset} + end.directorySize);

  // Every entry reads back with its bytes.
  for (const auto& [name, data] : SampleParts()) {
    Part part;
    // The lookup uses the UTF-16 name while the directory holds UTF-8, so the accented name also
    // exercises the conversion.
    ASSERT_TRUE(reader.FindPart(name, part));
    Bytes out;
    EXPECT_EQ(part.ExtractData(out), kZipOk);
    EXPECT_EQ(out, data);
  }
}

TEST(ZipWrite, ExternalToolAcceptsTheArchive) {
  const Bytes archive = SampleArchive();
  // mkstemp overwrites the X characters with the name it chose, so this must be a writable array
  // and not a pointer to a literal.
  char path[] = "/tmp/qz_zip_writeXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, archive.data(), archive.size()), static_cast<ssize_t>(archive.size()));
  close(fd);
  const std::string file = path;
  int rc = -1;
  if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
    rc = std::system(("unzip -tq " + file + " >/dev/null").c_str());
  } else if (std::system("command -v python3 >/dev/null 2>&1") == 0) {
    // testzip returns None when every checksum matches, and a true value passed to sys.exit
    // becomes status 1. The result is therefore 0 only for a readable archive with seven names.
    rc = std::system(("python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                      "sys.exit(z.testzip() is not None or len(z.namelist()) != 7)\" " + file)
                         .c_str());
  } else {
    // GTEST_SKIP returns from the test, so the temporary file has to be removed before it.
    std::remove(path);
    GTEST_SKIP() << "neither unzip nor python3 is installed";
  }
  std::remove(path);
  EXPECT_EQ(rc, 0);
}

TEST(ZipWrite, LargeIncompressibleEntryRoundTrips) {
  const Bytes data = Random(5'000'000, 9);
  ZipPackage zip;
  ASSERT_TRUE(zip.AddPart(Entry(u"word/media/image1.jpeg", data)));
  const Bytes archive = Save(zip);
  ZipPackage reader;
  ASSERT_TRUE(reader.Open(archive.data(), archive.size()));
  Part part;
  ASSERT_TRUE(reader.FindPartUtf8("word/media/image1.jpeg", part));
  // Random bytes do not get smaller, yet the entry stays deflated; there is no switch to method 0
  // for such data.
  EXPECT_EQ(+part.CentralHeader().method, 8);
  Bytes out;
  EXPECT_EQ(part.ExtractData(out), kZipOk);
  EXPECT_EQ(out, data);
}

TEST(ZipWrite, DuplicatesEmptyNamesAndEmptyPackages) {
  ZipPackage zip;
  HGLOBAL block = reinterpret_cast<HGLOBAL>(1);
  EXPECT_EQ(zip.SaveToHGlobal(&block), 0u);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(zip.ComputeArchiveSize(), 0u);

  EXPECT_TRUE(zip.AddPart(Entry(u"a.xml", Text("first"))));
  // The second part of the same name is refused and the first one stays, as the read-back at the
  // end confirms.
  EXPECT_FALSE(zip.AddPart(Entry(u"a.xml", Text("second"))));
  Part unnamed;
  EXPECT_EQ(unnamed.SetData("x", 1), kZipOk);
  EXPECT_FALSE(zip.AddPart(std::move(unnamed)));
  EXPECT_EQ(zip.Entries().size(), 1u);

  const Bytes archive = Save(zip);
  EXPECT_EQ(archive.size(), zip.ComputeArchiveSize());
  ZipPackage reader;
  ASSERT_TRUE(reader.Open(archive.data(), archive.size()));
  Part part;
  ASSERT_TRUE(reader.FindPartUtf8("a.xml", part));
  Bytes out;
  EXPECT_EQ(part.ExtractData(out), kZipOk);
  EXPECT_EQ(out, Text("first"));
}

TEST(ZipWrite, PartSetters) {
  Part part;
  EXPECT_EQ(part.SetData(nullptr, 5), kZipNoLocalHeader);
  EXPECT_FALSE(part.SetName(u""));
  // The header's name length has 16 bits, so 70000 bytes exceed the limit of 65535.
  EXPECT_FALSE(part.SetNameUtf8(std::string(70000, 'n')));
  EXPECT_TRUE(part.SetName(u"x.xml"));
  EXPECT_EQ(+part.CentralHeader().nameLength, 5);
  EXPECT_EQ(+part.LocalHeader().nameLength, 5);

  const Bytes data(10000, 'a');
  ASSERT_EQ(part.SetData(data.data(), data.size()), kZipOk);
  EXPECT_TRUE(part.OwnsData());
  EXPECT_EQ(+part.CentralHeader().uncompressedSize, 10000u);
  EXPECT_EQ(+part.Descriptor().compressedSize, part.CentralHeader().compressedSize);
  EXPECT_LT(+part.CentralHeader().compressedSize, 1000u);

  // A copy has its own bytes and outlives the original.
  Part copy;
  {
    // The bytes pass through a copy construction and an assignment, and source is destroyed at the
    // closing brace before copy is read.
    Part source = part;
    copy = source;
  }
  Bytes out;
  EXPECT_EQ(copy.ExtractData(out), kZipOk);
  EXPECT_EQ(out, data);

  // Setting new data replaces the old; setting none empties the entry.
  ASSERT_EQ(part.SetData("b", 1), kZipOk);
  EXPECT_EQ(+part.CentralHeader().uncompressedSize, 1u);
  // A non-null pointer with size 0 is accepted, unlike the null pointer above, and resets the
  // method, checksum, sizes and attributes to those of an empty entry.
  ASSERT_EQ(part.SetData("", 0), kZipOk);
  EXPECT_EQ(+part.CentralHeader().method, 0);
  EXPECT_EQ(+part.CentralHeader().crc32, 0u);
  EXPECT_EQ(+part.CentralHeader().compressedSize, 0u);
  EXPECT_EQ(+part.CentralHeader().externalAttributes, 0u);
  EXPECT_FALSE(part.OwnsData());
}

TEST(ZipWrite, TooManyEntriesCannotBeWritten) {
  ZipPackage zip;
  // The end record counts entries in 16 bits, so 65536 is the first count that it cannot hold.
  for (unsigned i = 0; i < 65536; ++i) {
    Part part;
    ASSERT_TRUE(part.SetNameUtf8(std::to_string(i)));
    ASSERT_TRUE(zip.AddPart(std::move(part)));
  }
  // The buffer has exactly the computed size, so the error below comes from the entry count and
  // not from a lack of room.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(zip.ComputeArchiveSize()));
  EXPECT_EQ(zip.Write(buffer.data(), buffer.size()), kZipStreamError);
  HGLOBAL block = reinterpret_cast<HGLOBAL>(1);
  // Comparing the number of live blocks before and after shows that the failed save leaves no
  // allocation behind.
  const std::size_t live = plat::GlobalLiveCount();
  EXPECT_EQ(zip.SaveToHGlobal(&block), 0u);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(plat::GlobalLiveCount(), live);

  // One fewer fits.
  zip.Entries();
  ZipPackage fits;
  for (unsigned i = 0; i < 65535; ++i) {
    Part part;
    ASSERT_TRUE(part.SetNameUtf8(std::to_string(i)));
    ASSERT_TRUE(fits.AddPart(std::move(part)));
  }
  const Bytes archive = Save(fits);
  ZipPackage reader;
  ASSERT_TRUE(reader.Open(archive.data(), archive.size()));
  EXPECT_EQ(reader.Entries().size(), 65535u);
}

TEST(ZipWrite, WriteNeedsRoomAndFailedAllocationGivesNoBlock) {
  ZipPackage zip;
  ASSERT_TRUE(zip.AddPart(Entry(u"a.xml", Text("abc"))));
  const std::uint64_t size = zip.ComputeArchiveSize();
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
  EXPECT_EQ(zip.Write(buffer.data(), size - 1), kZipStreamError);
  EXPECT_EQ(zip.Write(buffer.data(), size), kZipOk);

  plat::GlobalFailNextAllocations(1);
  HGLOBAL block = reinterpret_cast<HGLOBAL>(1);
  EXPECT_EQ(zip.SaveToHGlobal(&block), 0u);
  EXPECT_EQ(block, nullptr);
  // Setting the count back to 0 keeps the simulated failure from reaching tests that run later in
  // the same process.
  plat::GlobalFailNextAllocations(0);
}
