// Compound files: the writer's files read back by our reader and by
// python3-olefile, the directory's red-black trees, and hostile files
// refused with their storage errors.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "platform/byteorder.h"
#include "platform/compound_file.h"
#include "storage/storage_fixture.h"

namespace {

using qztest::Bytes;
namespace cfb = plat::cfb;

// Compares our reader's listing with an independent one. An empty result means success, "skip"
// that the Python module is absent, and other text is the error. On "skip" the calling test still
// passes, with a line printed to say what went unchecked.
void ExpectOlefileListing(const Bytes& file, const qztest::Listing& expected, const std::string& what) {
  qztest::Listing listed;
  const std::string result = qztest::ListWithOlefile(file, listed);
  if (result == "skip") {
    std::printf("python3-olefile not installed: %s not checked\n", what.c_str());
    return;
  }
  ASSERT_EQ(result, "") << what;
  EXPECT_EQ(listed, expected) << what;
}

// A tree with storages inside storages, streams on both sides of the mini
// stream's cutoff, classes, state bits and times.
qztest::CfbTree MixedTree() {
  qztest::CfbTree t;
  t.entries[0].clsid = CLSID{0x00020906, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  t.entries[0].modified = 0x01D5123456789ABCull;
  // The sizes sit just below, at and just above two limits: 64 bytes, one mini sector, and 4096
  // bytes, the cutoff. The stream of 4095 bytes still goes into the mini stream, the one of 4096
  // into ordinary sectors.
  const std::size_t sizes[] = {0, 1, 63, 64, 65, 4095, 4096, 4097, 10000, 70000};
  unsigned seed = 1;
  for (std::size_t n : sizes) {
    // The seed starts at 1, so the names run from "sb" to "sk", and "sk" is the stream of 70000
    // bytes looked up later.
    t.AddStream(0, u"s" + std::u16string(1, static_cast<char16_t>(u'a' + seed)), qztest::Pattern(n, seed));
    ++seed;
  }
  // A hex escape takes in as many hex digits as follow it. It ends here because 'S' is not one; a
  // name going on with a letter from A to F would need its literal split.
  const std::uint32_t sub = t.AddStorage(0, u"\x0001Sub storage");
  t.entries[sub].clsid = CLSID{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
  t.entries[sub].stateBits = 0x55;
  t.entries[sub].created = 0x01D0000000000001ull;
  t.entries[sub].modified = 0x01D0000000000002ull;
  t.AddStream(sub, u"\x0002OlePres000", qztest::Pattern(300, 99));
  const std::uint32_t deep = t.AddStorage(sub, u"Deeper");
  t.AddStream(deep, u"\x00c9l\x00e8ve", qztest::Pattern(5000, 7));
  t.AddStorage(deep, u"Empty");
  return t;
}

TEST(CompoundFile, WrittenFilesReadBack) {
  for (std::uint16_t version : {3, 4}) {
    const qztest::CfbTree tree = MixedTree();
    const Bytes file = tree.Write(version);
    ASSERT_FALSE(file.empty());
    // The file is a whole number of sectors, 512 bytes each in version 3 and 4096 in version 4,
    // with the header filling the first of them.
    EXPECT_EQ(file.size() % (version == 3 ? 512 : 4096), 0u);
    qztest::Listing ours;
    ASSERT_EQ(qztest::ListWithReader(file, ours), "");
    EXPECT_EQ(ours.size(), tree.entries.size());
    // Listing keys are paths below the root joined by '/', with control and non-ASCII characters
    // written as \xNN. The root itself has the empty key.
    EXPECT_EQ(ours["\\x01Sub storage"].clsid, "12345678-9ABC-DEF0-0102-030405060708");
    EXPECT_EQ(ours["\\x01Sub storage"].stateBits, 0x55u);
    EXPECT_EQ(ours["\\x01Sub storage"].created, 0x01D0000000000001ull);
    EXPECT_EQ(ours[""].modified, 0x01D5123456789ABCull);
    EXPECT_EQ(ours["\\x01Sub storage/Deeper/\\xc9l\\xe8ve"].crc, qztest::Crc32Of(qztest::Pattern(5000, 7)));
    EXPECT_EQ(ours["sk"].size, 70000u);
    ExpectOlefileListing(file, ours, "version " + std::to_string(version));

    // Read and written again, the file comes out the same.
    cfb::Reader reader;
    ASSERT_EQ(reader.Open(file.data(), file.size()), S_OK);
    EXPECT_EQ(reader.MajorVersion(), version);
    std::vector<cfb::WriteEntry> again;
    for (const cfb::Entry& e : reader.Entries()) {
      cfb::WriteEntry w;
      w.name = e.name;
      w.type = e.type;
      w.clsid = e.clsid;
      w.stateBits = e.stateBits;
      w.created = e.created;
      w.modified = e.modified;
      w.size = e.size;
      // Children are indices into the entry list. They stay valid because the entries are copied
      // in their original order with none left out.
      w.children = e.children;
      again.push_back(w);
    }
    Bytes rebuilt;
    ASSERT_EQ(cfb::WriteToVector(again, version,
                                 [&](std::uint32_t i, std::uint8_t* out) {
                                   // The writer asks for contents by its own entry index, which
                                   // equals the reader's index for the same reason. The reader
                                   // therefore has to stay open until the writer is done.
                                   return reader.ReadStream(i, 0, out, static_cast<std::size_t>(again[i].size));
                                 },
                                 rebuilt),
              S_OK);
    qztest::Listing back;
    ASSERT_EQ(qztest::ListWithReader(rebuilt, back), "");
    // The comparison is of listings, not of raw bytes, so a different placement of sectors would
    // still pass.
    EXPECT_EQ(back, ours);
  }
}

// A stream of 8 MB needs more FAT sectors than the header holds: the rest
// are found through the DIFAT chain.
TEST(CompoundFile, LargeFileUsesTheDifat) {
  qztest::CfbTree t;
  // 8 MB fill 16384 sectors of 512 bytes. A FAT sector describes 128 sectors, so this stream alone
  // needs 128 FAT sectors, more than the 109 the header has room for.
  t.AddStream(0, u"Big", qztest::Pattern(8u << 20, 3));
  t.AddStream(0, u"Small", qztest::Pattern(100, 4));
  const Bytes file = t.Write(3);
  ASSERT_FALSE(file.empty());
  EXPECT_GT(plat::LoadLe32(file.data() + 44), 109u);
  EXPECT_EQ(plat::LoadLe32(file.data() + 72), 1u);  // one DIFAT sector
  qztest::Listing ours;
  ASSERT_EQ(qztest::ListWithReader(file, ours), "");
  // Entry 0 is the root, so the first stream added has index 1.
  EXPECT_EQ(ours["Big"].crc, qztest::Crc32Of(t.contents.at(1)));
  ExpectOlefileListing(file, ours, "8 MB");
}

// Each storage's directory tree is a red-black tree in name order.
TEST(CompoundFile, DirectoryTreesAreRedBlack) {
  // The counts include values at and around powers of two, where a balanced tree gains a level,
  // and 256 is close to the 260 distinct names the scheme below can give.
  for (std::size_t n : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 15u, 16u, 17u, 31u, 100u, 255u, 256u}) {
    qztest::CfbTree t;
    for (std::size_t i = 0; i < n; ++i) {
      // Names of varied lengths, in scrambled order.
      const std::size_t k = (i * 37) % n;
      // The last two characters encode k uniquely below 260. For k = 30 the name is one 'a', then
      // 'E' (30 % 26 = 4), then '1' (30 / 26), giving "aE1".
      t.AddStream(0, std::u16string(1 + k % 5, u'a') + static_cast<char16_t>(u'A' + k % 26) +
                         static_cast<char16_t>(u'0' + k / 26 % 10),
                  {});
    }
    const Bytes file = t.Write(3);
    ASSERT_FALSE(file.empty()) << n;
    // Sector s starts at (s + 1) * 512 because the header takes the first 512 bytes. The code
    // below indexes the directory as one array, which relies on the writer placing its sectors one
    // after another.
    const std::uint8_t* dir = file.data() + (plat::LoadLe32(file.data() + 48) + 1) * 512;
    auto name = [&](std::uint32_t i) {
      std::u16string s;
      // The stored length is in bytes and includes the terminator: "aE1" has 8, hence 4 units, and
      // the loop stops after 3.
      for (std::size_t k = 0; k + 1 < plat::LoadLe16(dir + i * 128 + 64) / 2u; ++k) s.push_back(plat::LoadLe16(dir + i * 128 + 2 * k));
      return s;
    };
    // A missing child counts as black, and testing for it first keeps its index from being used as
    // an offset.
    auto red = [&](std::uint32_t i) { return i != cfb::kNoStream && dir[i * 128 + 67] == 0; };
    std::size_t visited = 0;
    // Black height of a subtree, -1 when a rule fails.
    std::function<int(std::uint32_t, const std::u16string*, const std::u16string*)> check =
        [&](std::uint32_t i, const std::u16string* lo, const std::u16string* hi) -> int {
      // An empty subtree has black height 1, which keeps valid heights positive and apart from the
      // -1 of a failure.
      if (i == cfb::kNoStream) return 1;
      ++visited;
      const std::u16string s = name(i);
      // The bounds are the nearest ancestors' names on either side, both exclusive. Checking them
      // at each node catches a name that is in order with its parent but not with a higher
      // ancestor, and equal names fail as well.
      if ((lo && cfb::CompareNames(*lo, s) >= 0) || (hi && cfb::CompareNames(s, *hi) >= 0)) return -1;
      const std::uint32_t l = plat::LoadLe32(dir + i * 128 + 68), r = plat::LoadLe32(dir + i * 128 + 72);
      if (red(i) && (red(l) || red(r))) return -1;
      // The bounds are pointers to this call's own string, which stays alive until both recursive
      // calls have returned.
      const int hl = check(l, lo, &s), hr = check(r, &s, hi);
      // A failure on the right alone needs no test of its own: hr is then -1 and differs from the
      // non-negative hl.
      if (hl < 0 || hl != hr) return -1;
      return hl + (red(i) ? 0 : 1);
    };
    // The directory's first entry is the root storage; its child field names the top node of the
    // tree that holds the streams.
    const std::uint32_t top = plat::LoadLe32(dir + 76);
    EXPECT_FALSE(red(top)) << n;
    EXPECT_GT(check(top, nullptr, nullptr), 0) << n;
    // The root storage is not counted. A smaller number would mean streams that the tree does not
    // reach.
    EXPECT_EQ(visited, n);
  }
}

TEST(CompoundFile, NamesCompareByLengthThenUpperCase) {
  // The shorter name comes first although 'z' sorts after 'a'; characters matter only between
  // names of equal length.
  EXPECT_LT(cfb::CompareNames(u"zz", u"aaa"), 0);
  EXPECT_EQ(cfb::CompareNames(u"abc", u"ABC"), 0);
  EXPECT_EQ(cfb::CompareNames(u"\x00e9t\x00e9", u"\x00c9T\x00c9"), 0);
  // Folding to upper case goes beyond ASCII and Latin-1: this is a Cyrillic pair.
  EXPECT_EQ(cfb::CompareNames(u"\x0444", u"\x0424"), 0);
  EXPECT_LT(cfb::CompareNames(u"A", u"b"), 0);
  EXPECT_GT(cfb::CompareNames(u"_", u"a"), 0);  // '_' (0x5F) after 'A' (0x41)
}

TEST(CompoundFile, WriterRefusesMalformedTrees) {
  qztest::CfbTree t;
  const std::uint32_t s = t.AddStream(0, u"a", {});
  ULONGLONG size = 0;
  // This writer gets no plan, which is why its Emit at the end of the test must return
  // E_UNEXPECTED.
  cfb::Writer w;
  auto plan = [&](const qztest::CfbTree& tree, std::uint16_t version = 3) {
    // A new writer for each tree keeps a refused plan from influencing the next one.
    cfb::Writer writer;
    return writer.Plan(tree.entries, version, size);
  };
  EXPECT_EQ(plan(t), S_OK);
  EXPECT_EQ(plan(t, 5), E_INVALIDARG);
  qztest::CfbTree twice = t;
  // The stream is now listed twice by the root, so a walk over the children would reach it twice.
  twice.entries[0].children.push_back(s);
  EXPECT_EQ(plan(twice), E_INVALIDARG);
  qztest::CfbTree orphan = t;
  // The added entry is in the list but is no storage's child, so it could not be found in the
  // written file.
  orphan.entries.push_back(orphan.entries[1]);
  EXPECT_EQ(plan(orphan), E_INVALIDARG);
  qztest::CfbTree longName = t;
  // A directory entry holds 64 bytes of name, or 31 characters and the terminator. 32 characters
  // are one too many.
  longName.entries[1].name = std::u16string(32, u'x');
  EXPECT_EQ(plan(longName), STG_E_INVALIDNAME);
  qztest::CfbTree huge = t;
  // Planning looks at the stated size without asking for contents, so a 4 GiB stream can be tested
  // without creating one.
  huge.entries[1].size = 1ull << 32;
  EXPECT_EQ(plan(huge), STG_E_DOCFILETOOLARGE);
  qztest::CfbTree notRoot = t;
  notRoot.entries[0].type = cfb::kTypeStorage;
  EXPECT_EQ(plan(notRoot), E_INVALIDARG);
  EXPECT_EQ(w.Emit(nullptr, {}), E_UNEXPECTED);
}

// Hostile files, each refused at once with its error.  The base file has a
// big stream "Big" (9 sectors), a second one "Next", a small stream "Small"
// (2 mini sectors) and a storage "Sub" with a small stream "Inner".
struct Layout {
  Bytes file;
  std::size_t dir = 0;  // offset of the directory
  std::map<std::string, std::size_t> entry;  // name -> offset of its directory entry
  // Gives a mini sector number for streams below the cutoff, such as "Small", and an ordinary
  // sector number for the others.
  std::uint32_t Start(const std::string& n) const { return plat::LoadLe32(file.data() + entry.at(n) + 116); }
  // Holds for version 3 and sectors below 128, which one FAT sector covers; the base file is small
  // enough for that.
  std::size_t Fat(std::uint32_t sector) const { return 512 + 4 * sector; }  // FAT sector 0 first
};

Layout Base(std::uint16_t version = 3) {
  qztest::CfbTree t;
  // 4600 and 4100 bytes are both above the cutoff of 4096 and take 9 sectors each. "Small" and
  // "Inner" fall below it and share the mini stream, using 2 and 1 of its 64-byte sectors.
  t.AddStream(0, u"Big", qztest::Pattern(4600, 1));
  t.AddStream(0, u"Next", qztest::Pattern(4100, 2));
  t.AddStream(0, u"Small", qztest::Pattern(100, 3));
  const std::uint32_t sub = t.AddStorage(0, u"Sub");
  t.AddStream(sub, u"Inner", qztest::Pattern(10, 4));
  Layout l;
  l.file = t.Write(version);
  const std::size_t ss = version == 3 ? 512 : 4096;
  l.dir = (plat::LoadLe32(l.file.data() + 48) + 1) * ss;
  for (std::size_t i = 0; i < t.entries.size(); ++i) {
    std::string n;
    for (char16_t c : t.entries[i].name) n.push_back(static_cast<char>(c));
    // An entry's offset follows from its index in the tree, so this depends on the writer keeping
    // the order of entries and laying the directory out contiguously.
    l.entry[n] = l.dir + i * 128;
  }
  return l;
}

TEST(CompoundFile, HostileFilesAreRefused) {
  struct Case {
    const char* what;
    std::function<void(Layout&)> damage;
    HRESULT expected;
  };
  auto set32 = [](Layout& l, std::size_t at, std::uint32_t v) { plat::StoreLe32(l.file.data() + at, v); };
  auto set16 = [](Layout& l, std::size_t at, std::uint16_t v) { plat::StoreLe16(l.file.data() + at, v); };
  // Each case changes as little as it can, so that the error comes from the named defect. The mini
  // stream holds 3 * 64 = 192 bytes in one sector: a size of 5 * 512 therefore outruns its chain,
  // and mini sector 40, at offset 2560, lies beyond its end.
  const std::vector<Case> cases = {
      {"intact", [](Layout&) {}, S_OK},
      {"FAT loop", [&](Layout& l) { set32(l, l.Fat(l.Start("Big") + 1), l.Start("Big")); }, STG_E_DOCFILECORRUPT},
      {"chain ends early", [&](Layout& l) { set32(l, l.Fat(l.Start("Big") + 3), cfb::kEndOfChain); },
       STG_E_DOCFILECORRUPT},
      {"two chains cross", [&](Layout& l) { set32(l, l.entry["Next"] + 116, l.Start("Big") + 2); },
       STG_E_DOCFILECORRUPT},
      {"stream through a FAT sector", [&](Layout& l) { set32(l, l.entry["Next"] + 116, 0); }, STG_E_DOCFILECORRUPT},
      {"sector past the end", [&](Layout& l) { set32(l, l.entry["Big"] + 116, 100000); }, STG_E_DOCFILECORRUPT},
      {"chain into a marker", [&](Layout& l) { set32(l, l.Fat(l.Start("Big")), cfb::kFreeSector); },
       STG_E_DOCFILECORRUPT},
      {"4 GiB stream in a small file", [&](Layout& l) { set32(l, l.entry["Big"] + 120, 0xFFFFFFFF); },
       STG_E_DOCFILECORRUPT},
      {"directory chain loop",
       [&](Layout& l) {
         // Six entries of 128 bytes make 768, so the directory takes two sectors, d and d + 1.
         // Pointing the second back to the first closes the loop.
         const std::uint32_t d = plat::LoadLe32(l.file.data() + 48);
         set32(l, l.Fat(d + 1), d);
       },
       STG_E_DOCFILECORRUPT},
      {"directory cycle to the root", [&](Layout& l) { set32(l, l.entry["Inner"] + 68, 0); }, STG_E_DOCFILECORRUPT},
      {"directory entry on itself",
       [&](Layout& l) { set32(l, l.entry["Small"] + 72, static_cast<std::uint32_t>((l.entry["Small"] - l.dir) / 128)); },
       STG_E_DOCFILECORRUPT},
      {"storage inside itself",
       [&](Layout& l) { set32(l, l.entry["Sub"] + 76, static_cast<std::uint32_t>((l.entry["Sub"] - l.dir) / 128)); },
       STG_E_DOCFILECORRUPT},
      {"child past the directory", [&](Layout& l) { set32(l, l.dir + 76, 5000); }, STG_E_DOCFILECORRUPT},
      {"free entry in the tree", [&](Layout& l) { l.file[l.entry["Inner"] + 66] = 0; }, STG_E_DOCFILECORRUPT},
      {"property entry in the tree", [&](Layout& l) { l.file[l.entry["Inner"] + 66] = 4; }, STG_E_DOCFILECORRUPT},
      {"root of another type", [&](Layout& l) { l.file[l.dir + 66] = 1; }, STG_E_DOCFILECORRUPT},
      {"two elements of one name",
       [&](Layout& l) {
         // Names are compared without regard to case, so "bIg" collides with "Big". Four units are
         // written, the last being the terminator, which gives the length of 8 bytes set below.
         const char16_t name[] = u"bIg";
         for (std::size_t k = 0; k < 4; ++k) set16(l, l.entry["Next"] + 2 * k, name[k]);
         set16(l, l.entry["Next"] + 64, 8);
       },
       STG_E_DOCFILECORRUPT},
      {"name length odd", [&](Layout& l) { set16(l, l.entry["Big"] + 64, 7); }, STG_E_DOCFILECORRUPT},
      {"name length 66", [&](Layout& l) { set16(l, l.entry["Big"] + 64, 66); }, STG_E_DOCFILECORRUPT},
      {"mini stream past its container", [&](Layout& l) { set32(l, l.dir + 120, 1u << 20); }, STG_E_DOCFILECORRUPT},
      {"mini stream longer than its chain", [&](Layout& l) { set32(l, l.dir + 120, 5 * 512); },
       STG_E_DOCFILECORRUPT},
      {"mini sector past the mini stream", [&](Layout& l) { set32(l, l.entry["Small"] + 116, 40); },
       STG_E_DOCFILECORRUPT},
      {"mini chains cross", [&](Layout& l) { set32(l, l.entry["Inner"] + 116, l.Start("Small") + 1); },
       STG_E_DOCFILECORRUPT},
      {"no mini FAT", [&](Layout& l) { set32(l, 60, cfb::kEndOfChain); }, STG_E_DOCFILECORRUPT},
      {"FAT sector past the end", [&](Layout& l) { set32(l, 76, 100000); }, STG_E_DOCFILECORRUPT},
      {"no FAT", [&](Layout& l) { set32(l, 44, 0); }, STG_E_DOCFILECORRUPT},
      {"more FAT sectors than sectors", [&](Layout& l) { set32(l, 44, 1000); }, STG_E_DOCFILECORRUPT},
      {"FAT sector twice", [&](Layout& l) { set32(l, 44, 2); set32(l, 80, 0); }, STG_E_DOCFILECORRUPT},
      {"byte order", [&](Layout& l) { set16(l, 28, 0xFEFF); }, STG_E_INVALIDHEADER},
      {"version 5", [&](Layout& l) { set16(l, 26, 5); }, STG_E_INVALIDHEADER},
      {"version 3 with 4096-byte sectors", [&](Layout& l) { set16(l, 30, 12); }, STG_E_INVALIDHEADER},
      {"mini sectors of 128 bytes", [&](Layout& l) { set16(l, 32, 7); }, STG_E_INVALIDHEADER},
      {"cutoff 2048", [&](Layout& l) { set32(l, 56, 2048); }, STG_E_INVALIDHEADER},
      {"truncated header", [](Layout& l) { l.file.resize(511); }, STG_E_INVALIDHEADER},
      {"truncated after the header", [](Layout& l) { l.file.resize(600); }, STG_E_DOCFILECORRUPT},
      {"cut inside the last stream", [](Layout& l) { l.file.resize(l.file.size() - 600); }, STG_E_DOCFILECORRUPT},
      {"signature", [](Layout& l) { l.file[7] = 0; }, STG_E_FILEALREADYEXISTS},
      {"seven bytes", [](Layout& l) { l.file.resize(7); }, STG_E_FILEALREADYEXISTS},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so the damage of one does not carry over into the next.
    Layout l = Base();
    ASSERT_FALSE(l.file.empty());
    c.damage(l);
    cfb::Reader reader;
    EXPECT_EQ(reader.Open(l.file.data(), l.file.size()), c.expected) << c.what;
    // A refused file must leave no entries behind, so a caller cannot walk a half-read directory.
    EXPECT_EQ(reader.Entries().empty(), c.expected != S_OK) << c.what;
  }
  // A stream of 4 GiB in a small version-4 file (64-bit sizes there).
  Layout v4 = Base(4);
  plat::StoreLe64(v4.file.data() + v4.entry["Big"] + 120, 1ull << 32);
  cfb::Reader reader;
  EXPECT_EQ(reader.Open(v4.file.data(), v4.file.size()), STG_E_DOCFILECORRUPT);
  // Rounding this size up to whole sectors by adding 4095 first would wrap around to a tiny count
  // and let the file pass.
  plat::StoreLe64(v4.file.data() + v4.entry["Big"] + 120, ~0ull);  // no overflow in the sector count
  EXPECT_EQ(reader.Open(v4.file.data(), v4.file.size()), STG_E_DOCFILECORRUPT);
  // In version 3 the high half of a size is not read.
  Layout v3 = Base(3);
  // Read as 64 bits the size would exceed 7 * 4 GiB and the file would be refused. S_OK also shows
  // that the same reader can open a file after two refusals.
  plat::StoreLe32(v3.file.data() + v3.entry["Big"] + 124, 7);
  EXPECT_EQ(reader.Open(v3.file.data(), v3.file.size()), S_OK);
}

// The DIFAT chain loops back on itself before it has named every FAT sector.
TEST(CompoundFile, DifatLoopIsRefused) {
  // The 300 sectors leave room for the 250 FAT sectors claimed below, so the file is not refused
  // merely for naming more FAT sectors than it has sectors.
  Bytes file(512 + 300 * 512, 0);
  std::memcpy(file.data(), cfb::kSignature, 8);
  plat::StoreLe16(file.data() + 24, 0x3E);
  plat::StoreLe16(file.data() + 26, 3);
  plat::StoreLe16(file.data() + 28, 0xFFFE);
  plat::StoreLe16(file.data() + 30, 9);
  plat::StoreLe16(file.data() + 32, 6);
  // The header names 109 FAT sectors and one DIFAT sector 127 more, 236 together. With 250
  // claimed, the reader has to follow the link to a second DIFAT sector, and that link is what the
  // test varies.
  plat::StoreLe32(file.data() + 44, 250);
  plat::StoreLe32(file.data() + 56, 4096);
  plat::StoreLe32(file.data() + 68, 109);
  plat::StoreLe32(file.data() + 72, 2);
  for (std::uint32_t i = 0; i < 109; ++i) plat::StoreLe32(file.data() + 76 + 4 * i, i);
  // Sector 109, the start of the chain, lies at (109 + 1) * 512.
  std::uint8_t* difat = file.data() + 110 * 512;
  // Names sectors 110 to 236, which repeat neither the header's 0 to 108 nor the DIFAT sector 109,
  // so no duplicate is found before the link is read.
  for (std::uint32_t k = 0; k < 127; ++k) plat::StoreLe32(difat + 4 * k, 110 + k);
  // The last of the 128 slots holds the next DIFAT sector instead of a FAT sector.
  plat::StoreLe32(difat + 4 * 127, 109);  // back to itself
  cfb::Reader reader;
  EXPECT_EQ(reader.Open(file.data(), file.size()), STG_E_DOCFILECORRUPT);
  // Now the chain ends properly but with 236 of the 250 sectors named, so the count has to be
  // checked as well as the loop.
  plat::StoreLe32(difat + 4 * 127, cfb::kEndOfChain);  // ends too soon
  EXPECT_EQ(reader.Open(file.data(), file.size()), STG_E_DOCFILECORRUPT);
}

}  // namespace
