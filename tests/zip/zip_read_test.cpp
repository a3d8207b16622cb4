// Reading archives: the end-record search, the central directory, name
// lookup, extraction, and a table of damaged archives.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "package/zip.h"
#include "support/zip_builder.h"

using qztest::Method;
using qztest::ZipBuilder;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Builds archives in memory with ZipBuilder, often with one field falsified, then opens them with
// ZipPackage and compares the extracted bytes and result codes with what went in. A case table,
// DamageCases, drives both the whole-extraction test and the streaming test, so the two paths are
// held to the same codes. Each archive's vector stays alive while parts found in it are read. The
// later tests cover the extraction limit, reuse of one output vector and the piecewise
// PartInflater.
constexpr const char* kXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<w:document><w:body><w:p><w:r><w:t>Hello</w:t></w:r></w:p></w:body></w:document>";

// Looks up and extracts in one step, reporting the code through result. The output starts with
// three bytes so that an extraction that leaves the vector untouched is noticed. An absent name
// gives -1, which the damage table knows as kAbsent.
Bytes Extract(const ZipPackage& zip, std::string_view name, ZipResult* result) {
  Part part;
  Bytes out{1, 2, 3};
  if (!zip.FindPartUtf8(name, part)) {
    *result = static_cast<ZipResult>(-1);
    return {};
  }
  *result = part.ExtractData(out);
  return out;
}

Bytes Repeat(std::string_view text, std::size_t times) {
  Bytes out;
  for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), text.begin(), text.end());
  return out;
}

// The same n and seed give the same bytes, so a test can call this again for the expected content
// instead of keeping a copy.
Bytes Random(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(gen());
  return out;
}

// Overwrites four bytes in the host's byte order, which matches ZIP's little-endian fields on a
// little-endian host. The range from at to at + 4 must lie inside the vector.
void Put32(Bytes& bytes, std::size_t at, std::uint32_t v) { std::memcpy(&bytes[at], &v, 4); }

}  // namespace

TEST(ZipRead, StoredDeflatedAndDescriptorEntriesExtract) {
  ZipBuilder b;
  b.Add("word/document.xml", kXml);
  b.Add("word/media/image1.png", Random(3000, 1), Method::Store);
  // The entry is adjusted through the returned reference before the next Add, so the test does not
  // depend on references surviving further additions.
  auto& d = b.Add("word/styles.xml", Repeat("<w:style/>", 500));
  d.dataDescriptor = true;  // local CRC and sizes 0, values in the central header
  auto& s = b.Add("customXml/item1.xml", std::string_view("<a/>"), Method::Store);
  s.dataDescriptor = true;
  // Version 10 is accepted for a stored entry; the damage table expects kZipUnsupported for a
  // deflated one.
  s.versionNeeded = 10;
  b.Add("empty.bin", std::string_view(), Method::Store);
  const Bytes zip = b.Build();

  ZipPackage pkg;
  ASSERT_TRUE(pkg.Open(zip.data(), zip.size()));
  EXPECT_EQ(pkg.Entries().size(), 5u);
  ZipResult r;
  EXPECT_EQ(Extract(pkg, "word/document.xml", &r), qztest::ToBytes(kXml));
  EXPECT_EQ(r, kZipOk);
  EXPECT_EQ(Extract(pkg, "word/media/image1.png", &r), Random(3000, 1));
  EXPECT_EQ(r, kZipOk);
  EXPECT_EQ(Extract(pkg, "word/styles.xml", &r), Repeat("<w:style/>", 500));
  EXPECT_EQ(r, kZipOk);
  EXPECT_EQ(Extract(pkg, "customXml/item1.xml", &r), qztest::ToBytes("<a/>"));
  EXPECT_EQ(r, kZipOk);
  // Extract's vector starts with three bytes, so an empty result shows that extraction cleared it
  // even with nothing to write.
  EXPECT_TRUE(Extract(pkg, "empty.bin", &r).empty());
  EXPECT_EQ(r, kZipOk);

  Part part;
  ASSERT_TRUE(pkg.FindPartUtf8("word/styles.xml", part));
  EXPECT_EQ(part.GetUncompressedSize(), 5000u);
  // The unary plus makes a temporary value, so EXPECT_EQ binds its references to that and not to
  // the field. The expected 5000 is 500 copies of a 10-byte text, although the local header was
  // written with size 0.
  EXPECT_EQ(+part.Descriptor().uncompressedSize, 5000u);
  EXPECT_EQ(+part.LocalHeader().uncompressedSize, 5000u);
  EXPECT_FALSE(part.OwnsData());
}

TEST(ZipRead, NameRules) {
  ZipBuilder b;
  b.Add("word/document.xml", kXml);
  // The literal is split because a hex escape takes all hex digits that follow: unsplit, the "d"
  // of "dia" would become part of \xA9.
  b.Add("word/m\xC3\xA9" "dia/\xE5\x9B\xBE.png", std::string_view("x"), Method::Store);
  b.Add("word\\styles.xml", std::string_view("<s/>"));
  b.Add("dup.xml", std::string_view("first"), Method::Store);
  b.Add("dup.xml", std::string_view("second"), Method::Store);
  auto& c = b.Add("local.xml", std::string_view("l"), Method::Store);
  c.centralName = "central.xml";  // the local header's name is the key
  const Bytes zip = b.Build();

  ZipPackage pkg;
  ASSERT_TRUE(pkg.Open(zip.data(), zip.size()));
  Part part;
  EXPECT_TRUE(pkg.FindPartUtf8("word/document.xml", part));
  // One leading slash is dropped before the comparison, and GetName reports the name without it. A
  // second slash stays part of the name and makes the lookup fail, as does a difference in case or
  // a missing last letter.
  EXPECT_TRUE(pkg.FindPartUtf8("/word/document.xml", part));
  EXPECT_TRUE(pkg.FindPart(u"/word/document.xml", part));
  EXPECT_EQ(part.GetName(), "word/document.xml");
  EXPECT_FALSE(pkg.FindPartUtf8("//word/document.xml", part));
  EXPECT_FALSE(pkg.FindPartUtf8("Word/Document.xml", part));
  EXPECT_FALSE(pkg.FindPartUtf8("word/document.xm", part));
  // The UTF-16 name must match the UTF-8 bytes stored in the archive, here with a two-byte and a
  // three-byte character.
  EXPECT_TRUE(pkg.FindPart(u"/word/m\u00E9dia/\u56FE.png", part));
  // Lookup is exact: a backslash name is found only as written.
  EXPECT_FALSE(pkg.FindPartUtf8("word/styles.xml", part));
  EXPECT_TRUE(pkg.FindPartUtf8("word\\styles.xml", part));
  EXPECT_TRUE(pkg.FindPartUtf8("local.xml", part));
  EXPECT_FALSE(pkg.FindPartUtf8("central.xml", part));

  ZipResult r;
  EXPECT_EQ(Extract(pkg, "dup.xml", &r), qztest::ToBytes("first"));
  // Six entries were added, but the two called dup.xml share one key and the first keeps it.
  EXPECT_EQ(pkg.Entries().size(), 5u);
}

TEST(ZipRead, EndRecordSearch) {
  // A long comment, and false end records in it, are passed over.
  {
    ZipBuilder b;
    b.Add("a.xml", kXml);
    // These 71,680 bytes exceed the 65,535 that the 16-bit comment length can express, so the end
    // record lies farther back than a search limited to that length would reach.
    b.comment.assign(70 * 1024, 'c');
    const Bytes zip = b.Build();
    ZipPackage pkg;
    EXPECT_TRUE(pkg.Open(zip.data(), zip.size()));
  }
  {
    ZipBuilder b;
    b.Add("a.xml", kXml);
    ZipBuilder fake;
    fake.Add("fake.xml", std::string_view("f"));
    fake.end.directoryOffset = 5;  // points at nothing that checks out
    b.comment = fake.Build();
    qztest::ZipLayout layout;
    const Bytes zip = b.Build(&layout);
    ZipPackage pkg;
    ASSERT_TRUE(pkg.Open(zip.data(), zip.size()));
    Part part;
    EXPECT_TRUE(pkg.FindPartUtf8("a.xml", part));
    // Shows which record was chosen: the real one holds the actual directory offset, the false one
    // holds 5.
    EXPECT_EQ(+pkg.EndRecord().directoryOffset, layout.directory);
  }
  {
    // A false record in the comment whose directory checks out is taken.
    ZipBuilder b;
    b.Add("a.xml", kXml);
    qztest::ZipLayout layout;
    Bytes zip = b.Build(&layout);
    // The archive has no comment yet, so this is exactly the 22-byte end record. Its directory
    // offset stays right when it is copied into the comment, because the comment comes after the
    // directory and moves nothing.
    const Bytes end(zip.begin() + static_cast<std::ptrdiff_t>(layout.endRecord), zip.end());
    b.comment = end;
    zip = b.Build();
    ZipPackage pkg;
    EXPECT_TRUE(pkg.Open(zip.data(), zip.size()));
  }
  {
    // A directory ended early by a digital-signature record.
    ZipBuilder b;
    b.Add("a.xml", kXml);
    // Two entries are announced but one header exists. The walk stops at the signature in the gap
    // and accepts the one entry; without that signature a count that is too large is refused, as
    // the damage table shows.
    b.end.totalEntries = 2;
    b.end.directorySize = 0;  // set below
    qztest::ZipLayout layout;
    b.gapAfterDirectory = {0x50, 0x4b, 0x05, 0x05, 0, 0};
    Bytes zip = b.Build(&layout);
    // Offset 12 in the end record is the directory size. The value written spans the header and
    // the six gap bytes, so the signature record lies within the directory's bounds.
    Put32(zip, layout.endRecord + 12,
          static_cast<std::uint32_t>(layout.endRecord - layout.directory));
    ZipPackage pkg;
    ASSERT_TRUE(pkg.Open(zip.data(), zip.size()));
    EXPECT_EQ(pkg.Entries().size(), 1u);
  }
}

TEST(ZipRead, ManyFalseEndRecordsEndTheSearch) {
  // A directory of many headers, and a comment full of end records that point
  // at it with a count one larger than it holds: each candidate walks the
  // whole directory before it is rejected.  The search gives up after a
  // bounded number of headers instead of walking them for every candidate.
  ZipBuilder b;
  for (int i = 0; i < 2000; ++i) {
    auto& e = b.Add("e", std::string_view(), Method::Store);
    // All 2000 headers point at the first local header, which is enough for each of them to pass
    // as valid.
    e.localHeaderOffset = 0;
  }
  qztest::ZipLayout layout;
  Bytes zip = b.Build(&layout);
  Bytes fakeEnd(zip.begin() + static_cast<std::ptrdiff_t>(layout.endRecord), zip.end());
  // Bytes 10 and 11 are the total entry count, low byte first: 0x07D1 is 2001, one more than the
  // directory holds.
  fakeEnd[10] = 0xD1;  // 2001 entries
  fakeEnd[11] = 0x07;
  // 2900 records of 22 bytes make 63,800 bytes, and the resize below adds 1735 zeros to reach the
  // longest comment a 16-bit length allows. Without a bound, rejecting them all would mean
  // visiting 5.8 million headers.
  for (int i = 0; i < 2900; ++i) b.comment.insert(b.comment.end(), fakeEnd.begin(), fakeEnd.end());
  b.comment.resize(65535);
  zip = b.Build();
  ZipPackage pkg;
  // Opening fails although a valid end record stands in front of the false ones: the limit on work
  // takes precedence over finding it.
  EXPECT_FALSE(pkg.Open(zip.data(), zip.size()));

  // A handful of such records does not prevent opening.
  b.comment.assign(fakeEnd.begin(), fakeEnd.end());
  // Two false records cost about 4000 header visits, which must stay within the bound. The same
  // package object is used again after its refusal.
  b.comment.insert(b.comment.end(), fakeEnd.begin(), fakeEnd.end());
  zip = b.Build();
  EXPECT_TRUE(pkg.Open(zip.data(), zip.size()));
}

// The archive has no comment, so the end record finishes on its last byte and losing even one byte
// damages it. A comment added here would change what the shortest cuts remove.
TEST(ZipRead, EveryTruncationIsRefused) {
  ZipBuilder b;
  b.Add("[Content_Types].xml", kXml);
  b.Add("word/document.xml", Repeat("<w:p/>", 100), Method::Store);
  auto& d = b.Add("word/styles.xml", Repeat("<w:style/>", 50));
  d.dataDescriptor = true;
  qztest::ZipLayout layout;
  const Bytes zip = b.Build(&layout);
  for (std::size_t n = 0; n < zip.size(); ++n) {
    // A fresh copy of exactly n bytes, so the sanitizer sees any overread.
    const Bytes cut(zip.begin(), zip.begin() + static_cast<std::ptrdiff_t>(n));
    ZipPackage pkg;
    EXPECT_FALSE(pkg.Open(cut.data(), cut.size())) << "truncated to " << n;
  }
  // The header starts, named: each cut removes the end record.
  std::vector<std::size_t> starts = layout.localHeaders;
  // Three local headers, three central headers and the end record make seven cuts. The loop above
  // already tried these lengths; here a failure points at the start of a known structure.
  starts.insert(starts.end(), layout.centralHeaders.begin(), layout.centralHeaders.end());
  starts.push_back(layout.endRecord);
  for (std::size_t at : starts) {
    const Bytes cut(zip.begin(), zip.begin() + static_cast<std::ptrdiff_t>(at));
    ZipPackage pkg;
    EXPECT_FALSE(pkg.Open(cut.data(), cut.size())) << "cut at header " << at;
  }
}

namespace {

// One damaged archive and what is expected of it. The archive is built when make is called, so
// each test gets its own. When opens is false, expected is not looked at, because the tests go on
// to the next case.
struct DamageCase {
  const char* what;
  std::function<Bytes()> make;
  bool opens;
  ZipResult expected;  // of extracting "x.xml"; -1 when the entry is absent
};

// Must stay equal to the value Extract stores for a missing name, since the two are compared
// directly.
constexpr ZipResult kAbsent = static_cast<ZipResult>(-1);

// Puts an intact a.xml before the damaged x.xml, so a test can check that damage to one entry
// leaves the other readable. The callback changes the entry's description before the archive is
// built.
Bytes One(const std::function<void(qztest::ZipEntry&)>& damage,
          Method method = Method::Deflate, std::string_view data = kXml) {
  ZipBuilder b;
  b.Add("a.xml", std::string_view("<ok/>"));
  damage(b.Add("x.xml", data, method));
  return b.Build();
}

// Like One, but the callback receives the whole builder with both entries already added, for
// damage to the end record.
Bytes WithEnd(const std::function<void(ZipBuilder&)>& damage) {
  ZipBuilder b;
  b.Add("a.xml", std::string_view("<ok/>"));
  b.Add("x.xml", kXml);
  damage(b);
  return b.Build();
}

// The table is built on the first call and then shared by the whole-extraction and streaming
// tests, so a new row is checked by both.
const std::vector<DamageCase>& DamageCases() {
  // Damage to the end record or directory makes Open fail, while wrong sizes, CRCs, methods or
  // streams show up only on extraction. A size of 0xFFFFFFFF is the ZIP64 marker and gives
  // kZipUnsupported; 0xFFFFFFF0 is an ordinary size that does not fit and gives kZipStreamError.
  // For the version only the low byte counts: 0x0314 has 0x14, which is 20, and is accepted, while
  // 45 is not.
  static const std::vector<DamageCase> cases = {
      {"intact", [] { return One([](auto&) {}); }, true, kZipOk},
      {"only an end record (22 bytes)",
       [] { return ZipBuilder().Build(); }, false, kAbsent},
      {"end record counting 0 entries",
       [] { return WithEnd([](ZipBuilder& b) { b.end.totalEntries = 0; }); }, false, kAbsent},
      {"bad end-record signature",
       [] { return WithEnd([](ZipBuilder& b) { b.end.signature = 0x06064b50; }); }, false,
       kAbsent},
      {"second disk",
       [] { return WithEnd([](ZipBuilder& b) { b.end.thisDisk = 1; }); }, false, kAbsent},
      {"directory offset past the end",
       [] { return WithEnd([](ZipBuilder& b) { b.end.directoryOffset = 0x7FFFFFF0; }); }, false,
       kAbsent},
      {"directory size past the end",
       [] { return WithEnd([](ZipBuilder& b) { b.end.directorySize = 0xFFFFFF00; }); }, false,
       kAbsent},
      {"directory offset plus size past the end record",
       [] {
         return WithEnd([](ZipBuilder& b) {
           qztest::ZipLayout layout;
           // A first build only yields the layout. Moving the offset by one then makes offset plus
           // size end one byte inside the end record.
           b.Build(&layout);
           b.end.directoryOffset = static_cast<std::uint32_t>(layout.directory + 1);
         });
       },
       false, kAbsent},
      {"entry count larger than the directory",
       [] { return WithEnd([](ZipBuilder& b) { b.end.totalEntries = 3; }); }, false, kAbsent},
      {"directory size cuts the last header's fixed part",
       [] {
         ZipBuilder b;
         b.Add("x.xml", kXml);
         // A central header has a fixed part of 46 bytes, so 30 ends in the middle of it.
         b.end.directorySize = 30;
         return b.Build();
       },
       false, kAbsent},
      {"central name length past the end",
       [] { return One([](auto& e) { e.centralNameLength = 0xFFFF; }); }, false, kAbsent},
      {"central extra length past the end",
       [] { return One([](auto& e) { e.centralExtraLength = 0x8000; }); }, false, kAbsent},
      {"central comment length past the end",
       [] { return One([](auto& e) { e.centralCommentLength = 0x100; }); }, false, kAbsent},
      {"bad central signature",
       [] { return One([](auto& e) { e.centralSignature = 0x02014b51; }); }, false, kAbsent},
      {"local header offset past the end",
       [] { return One([](auto& e) { e.localHeaderOffset = 0x00FFFFFF; }); }, false, kAbsent},
      {"local header offset inside the directory",
       [] {
         ZipBuilder b;
         auto& e = b.Add("x.xml", kXml);
         qztest::ZipLayout layout;
         b.Build(&layout);
         // The offset is within the archive, but a central header's signature stands there instead
         // of a local one.
         e.localHeaderOffset = static_cast<std::uint32_t>(layout.directory);
         return b.Build();
       },
       false, kAbsent},
      {"bad local signature",
       [] { return One([](auto& e) { e.localSignature = 0x04034b51; }); }, false, kAbsent},
      {"local header cut by the end of the archive",
       [] {
         // The only local signature left is in four bytes between the
         // directory and the end record; its 30-byte header would run past
         // the archive.
         ZipBuilder b;
         b.Add("a.xml", std::string_view("<ok/>"));
         auto& e = b.Add("x.xml", kXml);
         // The gap is set before the layout is taken, so endRecord already counts it. The
         // signature fills the last four gap bytes and the end record adds 22, leaving 26 bytes
         // where a local header needs 30.
         b.gapAfterDirectory = {'x', 0x50, 0x4b, 0x03, 0x04};
         qztest::ZipLayout layout;
         b.Build(&layout);
         e.localHeaderOffset = static_cast<std::uint32_t>(layout.endRecord - 4);
         return b.Build();
       },
       true, kAbsent},
      {"local name length past the end",
       [] { return One([](auto& e) { e.localNameLength = 0xFFFF; }); }, true, kAbsent},
      {"compressed size past the end",
       [] { return One([](auto& e) { e.compressedSize = 0x00100000; }); }, true, kZipStreamError},
      {"stored entry with unequal sizes",
       [] {
         return One([](auto& e) { e.uncompressedSize = 100000; }, Method::Store);
       },
       true, kZipStreamError},
      {"stored entry with unequal sizes, smaller declared",
       [] { return One([](auto& e) { e.uncompressedSize = 10; }, Method::Store); }, true,
       kZipStreamError},
      {"declared 4 GiB on a 100-byte entry (ZIP64 marker)",
       [] { return One([](auto& e) { e.uncompressedSize = 0xFFFFFFFF; }); }, true,
       kZipUnsupported},
      {"declared 4 GiB - 16 on a 100-byte entry",
       [] { return One([](auto& e) { e.uncompressedSize = 0xFFFFFFF0; }); }, true,
       kZipStreamError},
      {"declared 4 GiB with a data descriptor",
       [] {
         return One([](auto& e) {
           e.dataDescriptor = true;
           // With a descriptor the local sizes are 0, so the false size has to go into the central
           // header to have an effect.
           e.centralUncompressedSize = 0xFFFFFFF0;
         });
       },
       true, kZipStreamError},
      {"compressed size marker",
       [] { return One([](auto& e) { e.compressedSize = 0xFFFFFFFF; }); }, true,
       kZipUnsupported},
      {"declared size larger than the stream gives",
       [] { return One([](auto& e) { e.uncompressedSize = 200; }); }, true, kZipStreamError},
      {"declared size smaller than the stream gives",
       [] { return One([](auto& e) { e.uncompressedSize = 20; }); }, true, kZipStreamError},
      {"local size differs from central",
       [] { return One([](auto& e) { e.localUncompressedSize = 20; }); }, true,
       kZipStreamError},
      {"local compressed size differs from central",
       [] { return One([](auto& e) { e.localCompressedSize = 3; }); }, true, kZipStreamError},
      {"CRC mismatch",
       [] { return One([](auto& e) { e.crc = 0x12345678; }); }, true, kZipCrcMismatch},
      {"CRC mismatch, stored",
       [] { return One([](auto& e) { e.crc = 0x12345678; }, Method::Store); }, true,
       kZipCrcMismatch},
      {"local CRC differs from central",
       [] { return One([](auto& e) { e.localCrc = 0x12345678; }); }, true, kZipCrcMismatch},
      {"CRC mismatch behind a data descriptor",
       [] {
         return One([](auto& e) {
           e.dataDescriptor = true;
           e.centralCrc = 1;
         });
       },
       true, kZipCrcMismatch},
      {"method 12",
       [] { return One([](auto& e) { e.methodField = 12; }); }, true, kZipUnsupported},
      {"version needed 45",
       [] { return One([](auto& e) { e.versionNeeded = 45; }); }, true, kZipUnsupported},
      {"version needed 20 with a host-system high byte",
       [] { return One([](auto& e) { e.versionNeeded = 0x0314; }); }, true, kZipOk},
      {"deflated with version needed 10",
       [] { return One([](auto& e) { e.versionNeeded = 10; }); }, true, kZipUnsupported},
      {"deflated entry with compressed size 0",
       [] {
         return One([](auto& e) {
           // Even empty content takes some deflate bytes, so a stream of length 0 is an error. The
           // table's last row holds a real stream for empty content and succeeds.
           e.rawData = Bytes{};
           e.uncompressedSize = 0;
         });
       },
       true, kZipStreamError},
      {"truncated deflate stream",
       [] {
         return One([](auto& e) {
           Bytes raw = qztest::RawDeflate(e.data);
           // Half of a valid stream: inflation begins normally and runs out of input before the
           // final block ends.
           raw.resize(raw.size() / 2);
           e.rawData = raw;
         });
       },
       true, kZipStreamError},
      {"garbage deflate stream",
       [] { return One([](auto& e) { e.rawData = Random(120, 7); }); }, true, kZipStreamError},
      {"empty deflate stream for 0 bytes",
       [] { return One([](auto&) {}, Method::Deflate, std::string_view()); }, true, kZipOk},
  };
  return cases;
}

}  // namespace

TEST(ZipRead, DamagedArchives) {
  for (const DamageCase& c : DamageCases()) {
    SCOPED_TRACE(c.what);
    const Bytes zip = c.make();
    ZipPackage pkg;
    const bool opened = pkg.Open(zip.data(), zip.size());
    EXPECT_EQ(opened, c.opens);
    if (!opened) continue;
    ZipResult r;
    const Bytes out = Extract(pkg, "x.xml", &r);
    EXPECT_EQ(r, c.expected);
    if (r != kZipOk) {
      // A failed extraction must clear the vector, including the three bytes Extract put there and
      // anything decoded before the error.
      EXPECT_TRUE(out.empty());
    }
    // The package stays usable after a failed entry.
    EXPECT_EQ(Extract(pkg, "a.xml", &r), qztest::ToBytes("<ok/>"));
    EXPECT_EQ(r, kZipOk);
  }
}

TEST(ZipRead, GarbageStreamsNeverSucceed) {
  // Random deflate data with a matching declared size and CRC of nothing in
  // particular: 5 or 7, never a crash or a hang.
  for (unsigned seed = 0; seed < 200; ++seed) {
    ZipBuilder b;
    auto& e = b.Add("x.xml", kXml);
    // The seed also sets the length, from 64 to 263 bytes, so the streams differ in size as well
    // as content.
    e.rawData = Random(64 + seed, seed);
    const Bytes zip = b.Build();
    ZipPackage pkg;
    ASSERT_TRUE(pkg.Open(zip.data(), zip.size()));
    ZipResult r;
    Extract(pkg, "x.xml", &r);
    EXPECT_TRUE(r == kZipStreamError || r == kZipCrcMismatch) << seed << " gave " << r;
  }
}

TEST(ZipRead, ExtractionCapCountsEveryExtraction) {
  ZipBuilder b;
  b.Add("big.bin", Bytes(600 * 1024, 0));
  b.Add("small.bin", Bytes(100, 1));
  const Bytes zip = b.Build();
  ZipPackage pkg;
  ASSERT_TRUE(pkg.Open(zip.data(), zip.size()));
  // The limit is 1,048,576 bytes in total for the package. One extraction of big.bin takes
  // 614,400, and a second would bring the sum to 1,228,800.
  pkg.SetExtractionLimit(1 << 20);
  ZipResult r;
  EXPECT_EQ(Extract(pkg, "big.bin", &r).size(), 600u * 1024);
  EXPECT_EQ(r, kZipOk);
  // A second extraction of the same entry goes over the cap.
  EXPECT_TRUE(Extract(pkg, "big.bin", &r).empty());
  EXPECT_EQ(r, kZipOutOfMemory);
  // Smaller entries still fit.
  EXPECT_EQ(Extract(pkg, "small.bin", &r), Bytes(100, 1));
  EXPECT_EQ(r, kZipOk);
}

TEST(ZipRead, OpenRefusesNullAndTinyInput) {
  ZipPackage pkg;
  EXPECT_FALSE(pkg.Open(nullptr, 100));
  const Bytes zeros(1000, 0);
  EXPECT_FALSE(pkg.Open(zeros.data(), zeros.size()));
  ZipBuilder b;
  b.Add("x.xml", kXml);
  const Bytes zip = b.Build();
  // The length of a bare end record, but these 22 bytes are the start of a local header. After
  // three refusals the same object must still open the full archive.
  EXPECT_FALSE(pkg.Open(zip.data(), 22));
  EXPECT_TRUE(pkg.Open(zip.data(), zip.size()));
}

// The vector goes from 600,000 bytes to 10, is emptied by the failure and grows again. Leftovers
// from a longer entry would show in the comparisons, and the last step shows that a part can be
// extracted more than once.
TEST(ZipRead, OneVectorServesEntryAfterEntry) {
  ZipBuilder b;
  b.Add("big.xml", Repeat("<w:p/>", 100000));
  b.Add("small.bin", Random(10, 4), Method::Store);
  auto& bad = b.Add("bad.xml", kXml);
  bad.crc = 1;
  const Bytes zip = b.Build();
  ZipPackage pkg;
  ASSERT_TRUE(pkg.Open(zip.data(), zip.size()));
  Part big, small, broken;
  ASSERT_TRUE(pkg.FindPartUtf8("big.xml", big));
  ASSERT_TRUE(pkg.FindPartUtf8("small.bin", small));
  ASSERT_TRUE(pkg.FindPartUtf8("bad.xml", broken));
  Bytes out;
  ASSERT_EQ(big.ExtractData(out), kZipOk);
  EXPECT_EQ(out, Repeat("<w:p/>", 100000));
  ASSERT_EQ(small.ExtractData(out), kZipOk);
  EXPECT_EQ(out, Random(10, 4));
  EXPECT_EQ(broken.ExtractData(out), kZipCrcMismatch);
  EXPECT_TRUE(out.empty());
  ASSERT_EQ(big.ExtractData(out), kZipOk);
  EXPECT_EQ(out.size(), 600000u);
}

namespace {

// Streams an entry piece by piece; the result is the code of the first call
// that failed, or of the end.  `pieces` counts the pieces handed out.
Bytes Stream(const Part& part, ZipResult* result, std::size_t* pieces = nullptr) {
  Bytes out;
  PartInflater in;
  ZipResult r = in.Start(part);
  std::size_t n = 0;
  // If Start fails, the loop is skipped and its code becomes the result. Otherwise a piece of size
  // 0 with kZipOk marks the end.
  while (r == kZipOk) {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    r = in.Next(data, size);
    if (r != kZipOk || size == 0) break;
    EXPECT_LE(size, PartInflater::kChunkSize);
    out.insert(out.end(), data, data + size);
    ++n;
  }
  EXPECT_TRUE(in.Done());
  // A finished or failed inflater keeps its code.
  const std::uint8_t* data = nullptr;
  // Starts at 1 so that the 0 expected below must have been written by Next, even when the
  // inflater has already finished or failed.
  std::size_t size = 1;
  EXPECT_EQ(in.Next(data, size), r);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(in.Finish(), r);
  *result = r;
  if (pieces != nullptr) *pieces = n;
  return out;
}

}  // namespace

// The streamed bytes and codes are those of a whole extraction, damaged
// archives included; what a failing stream handed out before it failed is a
// prefix of the entry at most.
TEST(ZipStream, SameCodesAndBytesAsWholeExtraction) {
  for (const DamageCase& c : DamageCases()) {
    SCOPED_TRACE(c.what);
    const Bytes zip = c.make();
    ZipPackage pkg;
    if (!pkg.Open(zip.data(), zip.size())) continue;
    Part part;
    // Leaves out the archives that open without x.xml, as there is no part to stream.
    if (!pkg.FindPartUtf8("x.xml", part)) continue;
    ZipResult whole = kZipOk, streamed = kZipOk;
    const Bytes all = Extract(pkg, "x.xml", &whole);
    const Bytes pieces = Stream(part, &streamed);
    EXPECT_EQ(streamed, c.expected);
    EXPECT_EQ(streamed, whole);
    // Bytes are compared only on success: a failed whole extraction returns nothing, while the
    // stream may already have handed out a beginning.
    if (whole == kZipOk) {
      EXPECT_EQ(pieces, all);
    }
  }
}

TEST(ZipStream, LargeEntriesComeInBoundedPieces) {
  // Deflated and stored entries over many pieces, a descriptor entry, and
  // the same entries with their CRC or their stream damaged only at the end.
  const Bytes text = Repeat("<w:p><w:r><w:t>some text</w:t></w:r></w:p>", 40000);  // 1.7 MB
  const Bytes noise = Random(300000, 9);
  ZipBuilder b;
  b.Add("text.xml", text);
  b.Add("noise.bin", noise, Method::Store);
  auto& d = b.Add("descriptor.xml", text);
  d.dataDescriptor = true;
  // Flipping the lowest bit guarantees a wrong CRC, which can be noticed only after the last byte,
  // when all pieces have been handed out.
  b.Add("badcrc.xml", text).crc = qztest::Crc32(text) ^ 1;
  b.Add("badcrc.bin", noise, Method::Store).crc = qztest::Crc32(noise) ^ 1;
  auto& cut = b.Add("cut.xml", text);
  Bytes raw = qztest::RawDeflate(text);
  raw.resize(raw.size() - 3);
  cut.rawData = raw;
  const Bytes zip = b.Build();
  ZipPackage pkg;
  ASSERT_TRUE(pkg.Open(zip.data(), zip.size()));

  struct Row {
    const char* name;
    const Bytes* data;
    ZipResult expected;
  };
  for (const Row& row : {Row{"text.xml", &text, kZipOk}, Row{"noise.bin", &noise, kZipOk},
                         Row{"descriptor.xml", &text, kZipOk},
                         Row{"badcrc.xml", &text, kZipCrcMismatch},
                         Row{"badcrc.bin", &noise, kZipCrcMismatch},
                         Row{"cut.xml", &text, kZipStreamError}}) {
    SCOPED_TRACE(row.name);
    Part part;
    ASSERT_TRUE(pkg.FindPartUtf8(row.name, part));
    ZipResult r = kZipOk;
    std::size_t pieces = 0;
    const Bytes out = Stream(part, &r, &pieces);
    EXPECT_EQ(r, row.expected);
    if (r == kZipOk) {
      EXPECT_EQ(out, *row.data);
      // No piece exceeds kChunkSize, so fewer pieces than this quotient could not hold the data.
      EXPECT_GE(pieces, row.data->size() / PartInflater::kChunkSize);
    } else {
      // The bytes handed out before the failure are the entry's own.
      ASSERT_LE(out.size(), row.data->size());
      // The size check before this matters: std::equal would read past the entry's data if the
      // stream had produced too much.
      EXPECT_TRUE(std::equal(out.begin(), out.end(), row.data->begin()));
    }
    ZipResult whole = kZipOk;
    Extract(pkg, row.name, &whole);
    EXPECT_EQ(whole, r);
  }
}

TEST(ZipStream, BudgetIsChargedAtStartAndReadIntoCallerMemory) {
  ZipBuilder b;
  b.Add("big.bin", Bytes(600 * 1024, 0));
  b.Add("small.bin", Bytes(100, 1));
  const Bytes zip = b.Build();
  ZipPackage pkg;
  ASSERT_TRUE(pkg.Open(zip.data(), zip.size()));
  pkg.SetExtractionLimit(1 << 20);
  Part big, small;
  ASSERT_TRUE(pkg.FindPartUtf8("big.bin", big));
  ASSERT_TRUE(pkg.FindPartUtf8("small.bin", small));
  {
    // Charged in full at the start, whether or not the bytes are read.
    PartInflater first;
    // The inflater is destroyed without reading anything, yet its 614,400 bytes stay charged, so
    // the next Start on the same part exceeds the limit.
    EXPECT_EQ(first.Start(big), kZipOk);
  }
  PartInflater second;
  EXPECT_EQ(second.Start(big), kZipOutOfMemory);
  EXPECT_TRUE(second.Done());
  std::uint8_t byte = 0;
  std::size_t got = 1;
  // After a failed Start, Read repeats the code and sets got to 0; got began at 1 to make that
  // visible.
  EXPECT_EQ(second.Read(&byte, 1, got), kZipOutOfMemory);
  EXPECT_EQ(got, 0u);

  // Read: pieces of the caller's size, 0 at the end.
  PartInflater in;
  // The refused Start left the budget as it was, so 100 more bytes still fit.
  ASSERT_EQ(in.Start(small), kZipOk);
  Bytes out;
  // 100 is not a multiple of 7, so at least one read must return less than a full buffer. The end
  // is a successful read of 0 bytes.
  std::uint8_t buffer[7];
  for (;;) {
    ASSERT_EQ(in.Read(buffer, sizeof buffer, got), kZipOk);
    if (got == 0) break;
    EXPECT_LE(got, sizeof buffer);
    out.insert(out.end(), buffer, buffer + got);
  }
  EXPECT_EQ(out, Bytes(100, 1));
  EXPECT_EQ(in.Produced(), 100u);

  // An inflater that was never started hands out nothing.
  PartInflater idle;
  const std::uint8_t* data = nullptr;
  std::size_t size = 1;
  // Only a failure is required here; which code it is stays open.
  EXPECT_NE(idle.Next(data, size), kZipOk);
  EXPECT_EQ(size, 0u);
}
