// Sections, header and footer parts, output to memory and files, the checks
// of a host block, nested frames, and the package opened by real readers.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

#include "export/cfexport.h"
#include "export_support.h"
#include "hostdoc/settings.h"
#include "include/qzdocx.h"
#include "package/zip.h"
#include "runtime/error.h"
#include "xml/name_tables.h"

using exptest::Count;
using exptest::ExportDocument;
using exptest::OneBlock;

namespace {

// Only the text is set; every other member keeps the default of TestTextBlock. The caller supplies
// the paragraph mark itself, as in "First\n".
testhb::TestTextBlock Story(std::u16string text) {
  testhb::TestTextBlock b;
  b.text = std::move(text);
  return b;
}

// Searches from the end, so with several sections this gives the properties of the last one. The
// result starts at the opening tag and stops before the closing one. With no match it is an empty
// string, in which every later search for an element fails.
std::string SectPr(const std::string& xml) {
  const std::size_t a = xml.rfind("<w:sectPr>");
  return a == std::string::npos ? std::string() : xml.substr(a, xml.find("</w:sectPr>", a) - a);
}

}  // namespace

TEST(ExportSections, HeaderPartWithItsRelationship) {
  exptest::ExportResult r = ExportDocument(testhb::SampleDocument());
  ASSERT_EQ(r.code, 0);
  // Presence is checked with count first, because operator[] on a missing name would add an empty
  // part to the map, and the loop below would then test that one too.
  ASSERT_TRUE(r.parts.count("word/header0001.xml"));
  EXPECT_NE(r.parts["word/header0001.xml"].find("Header"), std::string::npos);
  const std::string& rels = r.parts["word/_rels/document.xml.rels"];
  const std::size_t rel = rels.find("Target=\"header0001.xml\"");
  ASSERT_NE(rel, std::string::npos);
  // Searches backwards from Target to the nearest Id, which is the right one only while Id is
  // written before Target within the same element. The 4 skips the characters Id=" so that the
  // value runs up to its closing quote.
  const std::size_t id = rels.rfind("Id=\"", rel);
  const std::string rid = rels.substr(id + 4, rels.find('"', id + 4) - id - 4);
  // The id read from the relationships has to come back in the section properties. This ties the
  // reference to the header part itself and not just to some id.
  EXPECT_NE(SectPr(r.parts["word/document.xml"])
                .find("<w:headerReference w:type=\"default\" r:id=\"" + rid + "\"/>"),
            std::string::npos);
  EXPECT_NE(r.parts["[Content_Types].xml"].find("/word/header0001.xml"), std::string::npos);
  for (const auto& [name, bytes] : r.parts) {
    std::string message;
    EXPECT_TRUE(exptest::WellFormed(bytes, &message)) << name << ": " << message;
  }
}

TEST(ExportSections, FirstPageHeaderOnly) {
  testhb::TestDocument d = testhb::SampleDocument();
  // The default header is removed so that the first-page slot stands alone. The part keeps the
  // section number 0001 and gets a suffix, and no default part may appear beside it.
  d.sections[0].stories[hb::kSlotHeader].reset();
  d.sections[0].stories[hb::kSlotHeaderFirst] = Story(u"First\n");
  exptest::ExportResult r = ExportDocument(d);
  ASSERT_EQ(r.code, 0);
  EXPECT_TRUE(r.parts.count("word/header0001_first.xml"));
  EXPECT_FALSE(r.parts.count("word/header0001.xml"));
  const std::string s = SectPr(r.parts["word/document.xml"]);
  EXPECT_NE(s.find("<w:headerReference w:type=\"first\""), std::string::npos) << s;
  // A first-page reference alone is not enough: Word shows that header only when the section also
  // carries titlePg.
  EXPECT_NE(s.find("<w:titlePg/>"), std::string::npos) << s;
}

TEST(ExportSections, TwoSectionsWithASectionBreakAndAnEmptyHeaderAfterAHeader) {
  testhb::TestDocument d = testhb::SampleDocument();
  testhb::TestTextBlock& b = d.blocks[0];
  b.text = u"one\ntwo\n";
  // Each node holds a section number and a range of 1-based positions. "one\n" fills 1 to 4 and
  // "two\n" 5 to 8, and the last node ends at 9, one past the text.
  b.nodes = std::vector<HB_BLOCK_NODE>{testhb::MakeNode(1, 1, 4), testhb::MakeNode(2, 5, 9)};
  testhb::TestSection second;
  // The width is already the larger number. The landscape flag adds the orient attribute and must
  // not swap the two values again.
  second.head.lPageWidth = 16838;
  second.head.lPageHeight = 11906;
  second.head.dwFlags = hb::kSfLandscape | hb::kSfContinuous;
  d.sections.push_back(second);
  exptest::ExportResult r = ExportDocument(d);
  ASSERT_EQ(r.code, 0);
  const std::string& xml = r.parts["word/document.xml"];
  EXPECT_EQ(Count(xml, "<w:sectPr>"), 2u);
  const std::string last = SectPr(xml);
  EXPECT_NE(last.find("<w:pgSz w:w=\"16838\" w:h=\"11906\" w:orient=\"landscape\"/>"),
            std::string::npos) << last;
  EXPECT_NE(last.find("<w:type w:val=\"continuous\"/>"), std::string::npos);
  // The second section has no header of its own: it gets an empty one.
  EXPECT_TRUE(r.parts.count("word/header0002.xml"));
  // In WordprocessingML a section without a header reference inherits the header of the section
  // before it. The reference to an empty part is what stops "Header" from showing in section two.
  EXPECT_NE(last.find("<w:headerReference w:type=\"default\""), std::string::npos);
}

TEST(ExportSections, ColumnsAndPageBorders) {
  testhb::TestDocument d = testhb::SampleDocument();
  testhb::TestSection& s = d.sections[0];
  // With this flag cleared the widths and spacings listed below are used for the columns.
  s.head.dwFlags &= ~hb::kSfEqualColumns;
  s.page.wColumns = 47;
  // Column n is 99 + n wide, so column 44 has 143 and column 47 has 146. There is one spacing
  // fewer than there are columns, since spacings lie between neighbours.
  for (int i = 0; i < 47; ++i) s.columnWidths.push_back(100 + i);
  for (int i = 0; i < 46; ++i) s.columnSpacings.push_back(10);
  HB_PAGE_BORDER border{};
  border.sWidthTop = 2;
  border.sWidthLeft = 15;
  border.sSpaceLeft = 700;
  border.crTop = 0x0000FF;
  border.dwFlags = 0x1 | 0x8;
  s.border = border;
  exptest::ExportResult r = ExportDocument(d);
  ASSERT_EQ(r.code, 0);
  const std::string sect = SectPr(r.parts["word/document.xml"]);
  EXPECT_NE(sect.find("w:num=\"45\""), std::string::npos);
  EXPECT_EQ(Count(sect, "<w:col "), 45u);
  // Column 45 keeps its width: the last w:col holds columns 45 to 47 and
  // the spacings between them.
  EXPECT_NE(sect.find("<w:col w:w=\"143\" w:space=\"10\"/>"), std::string::npos);  // column 44
  // The merged width is 144 + 145 + 146 plus two inner gaps of 10, which makes 455. The gap before
  // column 45 is not in the sum, as column 44 already carries it as its own w:space.
  EXPECT_NE(sect.find("<w:col w:w=\"" + std::to_string(144 + 145 + 146 + 20) + "\" w:space=\"0\"/>"),
            std::string::npos) << sect;
  EXPECT_NE(sect.find("w:display=\"firstPage\" w:offsetFrom=\"text\""), std::string::npos);
  // A COLORREF keeps red in its lowest byte, so 0x0000FF is written as FF0000. The width of 2
  // twips is 0.8 eighths of a point and is expected as 1, not as a border of size 0.
  EXPECT_NE(sect.find("<w:top w:val=\"single\" w:sz=\"1\" w:space=\"0\" w:color=\"FF0000\"/>"),
            std::string::npos) << sect;
  // 15 twips are 0.75 point, or 6 eighths. The space of 700 twips would be 35 points, but the
  // format allows at most 31 for a page border.
  EXPECT_NE(sect.find("<w:left w:val=\"single\" w:sz=\"6\" w:space=\"31\""), std::string::npos);
  // Measured from the text with both surround bits clear: the settings say
  // the borders surround neither header nor footer.
  const std::string& settings = r.parts["word/settings.xml"];
  EXPECT_NE(settings.find("<w:bordersDoNotSurroundHeader/>"), std::string::npos);
  EXPECT_NE(settings.find("<w:bordersDoNotSurroundFooter/>"), std::string::npos);
}

TEST(ExportPackage, FontTableAndSettings) {
  testhb::TestDocument d = OneBlock(u"x");
  HB_CHAR_FORMAT_EXT ext{};
  const char16_t face[] = u"Courier New";
  // The loop stops before the terminator; the zero-initialised record already supplies it.
  for (int i = 0; face[i]; ++i) ext.wszFaceName[i] = face[i];
  d.blocks[0].charFormatExts = {ext};
  exptest::ExportResult r = ExportDocument(d);
  ASSERT_EQ(r.code, 0);
  const std::string& fonts = r.parts["word/fontTable.xml"];
  const std::size_t a = fonts.find("w:name=\"Arial\"");
  const std::size_t t = fonts.find("w:name=\"Times New Roman\"");
  const std::size_t s = fonts.find("w:name=\"Symbol\"");
  const std::size_t c = fonts.find("w:name=\"Courier New\"");
  // Checking only the last position is enough. A missing name gives npos, the largest value, so if
  // any of the other three is absent, the comparison with it on the left fails.
  ASSERT_NE(c, std::string::npos);
  EXPECT_LT(a, t);
  EXPECT_LT(t, s);
  EXPECT_LT(s, c);
  EXPECT_NE(fonts.find("<w:charset w:val=\"02\"/>"), std::string::npos);
  const std::string& settings = r.parts["word/settings.xml"];
  EXPECT_NE(settings.find("<w:defaultTabStop w:val=\"1134\"/>"), std::string::npos);
  EXPECT_NE(settings.find("<qz24:qzVer qz24:val=\"24.0.311.500\"/>"), std::string::npos);
  // Listing the prefix as ignorable lets a reader that does not know the qz24 namespace skip the
  // version element instead of rejecting the part.
  EXPECT_NE(settings.find("mc:Ignorable=\"qz24\""), std::string::npos);
  EXPECT_NE(r.parts["word/document.xml"].find("w:ascii=\"Courier New\""), std::string::npos);
}

// --- Output ---------------------------------------------------------------

namespace {

// Copies the bytes into a new moveable block that the caller must free with QZ_GlobalFree. For an
// empty vector nothing is locked or copied.
QZ_HGLOBAL Global(const std::vector<BYTE>& bytes) {
  QZ_HGLOBAL h = QZ_GlobalAlloc(QZ_GMEM_MOVEABLE, bytes.size());
  if (!bytes.empty()) {
    std::memcpy(QZ_GlobalLock(h), bytes.data(), bytes.size());
    QZ_GlobalUnlock(h);
  }
  return h;
}

}  // namespace

TEST(ExportOutput, FileOutputIsWrittenFromTheCurrentPosition) {
  const std::vector<BYTE> block = testhb::BuildDocument(testhb::SampleDocument()).bytes;
  char path[] = "/tmp/qzexpoutXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string keep = "0123456789";
  const std::string tail(5000, 'z');  // longer than nothing: must be cut
  ASSERT_EQ(write(fd, keep.data(), keep.size()), 10);
  ASSERT_EQ(write(fd, tail.data(), tail.size()), 5000);
  // The file now holds 5010 bytes and the position is moved back to 10. The export has to leave
  // the first ten bytes alone and overwrite what follows.
  ASSERT_EQ(lseek(fd, 10, SEEK_SET), 10);
  QZ_HGLOBAL h = Global(block);
  std::uint32_t size = 0;
  EXPECT_EQ(QZ_Export(h, fd, nullptr, nullptr, &size), 0);
  QZ_GlobalFree(h);
  close(fd);
  std::ifstream in(path, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path);
  ASSERT_GT(size, 0u);
  // An exact size shows that the rest of the old tail is gone. Had the file not been cut, a
  // package shorter than 5000 bytes would leave it at 5010.
  ASSERT_EQ(all.size(), 10u + size);
  EXPECT_EQ(all.substr(0, 10), keep);
  ZipPackage zip;
  // The reader is given the package from its own first byte, so offsets inside the archive must
  // count from there and not from the start of the file.
  ASSERT_TRUE(zip.Open(all.data() + 10, size));
  Part p;
  EXPECT_TRUE(zip.FindPartUtf8("word/document.xml", p));
}

TEST(ExportOutput, MemoryOutputAndTheSizeCell) {
  const std::vector<BYTE> block = testhb::BuildDocument(testhb::SampleDocument()).bytes;
  QZ_HGLOBAL h = Global(block);
  QZ_HGLOBAL out = nullptr;
  std::uint32_t size = 0;
  // The invalid handle selects output to memory. The block returned belongs to the caller, and its
  // allocated size must equal the reported size exactly.
  ASSERT_EQ(QZ_Export(h, QZ_INVALID_HANDLE, &out, nullptr, &size), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(QZ_GlobalSize(out), size);
  QZ_GlobalFree(out);
  // No size cell is fine.
  out = nullptr;
  ASSERT_EQ(QZ_Export(h, QZ_INVALID_HANDLE, &out, nullptr, nullptr), 0);
  QZ_GlobalFree(out);
  // No cell for the package, or one that cannot be written: 5, nothing written.
  size = 77;
  EXPECT_EQ(QZ_Export(h, QZ_INVALID_HANDLE, nullptr, nullptr, &size), 5);
  EXPECT_EQ(size, 77u);
  // A read-only page gives an address that is mapped and not null but cannot be stored to, so a
  // plain null check would not catch it.
  void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(page, MAP_FAILED);
  EXPECT_EQ(QZ_Export(h, QZ_INVALID_HANDLE, static_cast<QZ_HGLOBAL*>(page), nullptr, &size), 5);
  munmap(page, 4096);
  // A handle that cannot be written: 5 and a size of 0.
  EXPECT_EQ(QZ_Export(h, 1000, nullptr, nullptr, &size), 5);
  // Unlike the call without a package cell, which left the marker in place, a failure on the
  // output handle does reset the size.
  EXPECT_EQ(size, 0u);
  QZ_GlobalFree(h);
}

TEST(ExportFrontDoor, HostBlockChecks) {
  const testhb::CImage good = testhb::BuildDocument(testhb::SampleDocument());
  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
    std::uint16_t code;
  };
  // Works on a copy of the intact image, so each case differs from a valid block in one field
  // only.
  auto patched = [&](const char* field, DWORD value) {
    testhb::CImage c = good;
    c.Set(field, value);
    return c.bytes;
  };
  // The versions 1799 and 1801 lie on both sides of 1800, so an older block is refused as well as
  // a newer one. A code of 0 in this table does not mean success: it marks the case where any
  // non-zero code will do.
  const Case cases[] = {
      {"empty", {}, 1},
      {"14 bytes", std::vector<BYTE>(good.bytes.begin(), good.bytes.begin() + 14), 1},
      {"version 1799", patched("version", 1799), 10},
      {"version 1801", patched("version", 1801), 10},
      {"no blocks", patched("blockCount", 0), 1},
      {"first block inside the header", patched("firstBlock", 10), 1},
      {"first block beyond the end", patched("firstBlock", 0x7FFFFFF0), 1},
      {"truncated", std::vector<BYTE>(good.bytes.begin(), good.bytes.end() - 7), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The empty case passes a null handle, not a block of size zero.
    QZ_HGLOBAL h = c.bytes.empty() ? nullptr : Global(c.bytes);
    QZ_HGLOBAL out = nullptr;
    std::uint32_t size = 0;
    const std::uint16_t code = QZ_Export(h, QZ_INVALID_HANDLE, &out, nullptr, &size);
    if (c.code != 0) {
      EXPECT_EQ(code, c.code);
    } else {
      EXPECT_NE(code, 0);  // a cut block is refused with its code
    }
    if (code != 0) {
      EXPECT_EQ(out, nullptr);
    }
    if (out) QZ_GlobalFree(out);
    if (h) QZ_GlobalFree(h);
  }
}

// --- Nested frames --------------------------------------------------------

namespace {

// Holds a host block together with the exporter that works on it. The exporter is reset by hand
// because members are destroyed only after the destructor body, which would free the block while
// the exporter still exists. The unique_ptr and the declared destructor also rule out copying and
// moving, so the handle is freed once.
struct Opened {
  QZ_HGLOBAL handle = nullptr;
  QZ_HGLOBAL out = nullptr;
  std::unique_ptr<CFExport> exporter;
  ~Opened() {
    exporter.reset();
    if (handle) QZ_GlobalFree(handle);
  }
};

// Turns a thrown CError into its code, with 0 for a call that throws nothing. It is needed because
// the CFExport constructor reports errors by throwing, while QZ_Export returns them. Other
// exception types pass through and fail the test.
std::int32_t CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const flt::error::CError& e) {
    return e.code;
  }
  return 0;
}

}  // namespace

TEST(ExportFrames, FrameBlocksAreCheckedAndTheirNestingIsBounded) {
  // The host block holds, after the document, the frame's own block.
  testhb::TestDocument frameDoc = OneBlock(u"inside the frame");
  const std::vector<BYTE> frameBytes = testhb::BuildDocument(frameDoc).bytes;
  std::vector<BYTE> all = testhb::BuildDocument(testhb::SampleDocument()).bytes;
  // Must be taken before the insert, while the size of the document is still the offset at which
  // the frame will start.
  const std::size_t frameAt = all.size();
  all.insert(all.end(), frameBytes.begin(), frameBytes.end());
  Opened o;
  o.handle = Global(all);
  o.exporter = std::make_unique<CFExport>(o.handle, INVALID_HANDLE_VALUE, &o.out, nullptr, nullptr);
  o.exporter->BeginDocument();
  // Frame addresses have to lie in the block the exporter was given. Global made a copy, so the
  // base comes from the handle and not from the vector.
  const BYTE* base = static_cast<const BYTE*>(QZ_GlobalLock(o.handle));
  QZ_GlobalUnlock(o.handle);

  FE_TEXTFRAME inside{base + frameAt, frameBytes.size(), nullptr, 0};
  EXPECT_EQ(CodeOf([&] { CFExport nested(o.exporter.get(), &inside, 0); }), 0);

  // The same valid bytes at another address: the refusal depends on where the frame lies, not on
  // what it contains.
  std::vector<BYTE> elsewhere = frameBytes;
  FE_TEXTFRAME outside{elsewhere.data(), elsewhere.size(), nullptr, 0};
  EXPECT_EQ(CodeOf([&] { CFExport nested(o.exporter.get(), &outside, 0); }), 1);
  // The frame is the last thing in the host block, so a single extra byte already reaches past the
  // end.
  FE_TEXTFRAME overrun{base + frameAt, frameBytes.size() + 1, nullptr, 0};
  EXPECT_EQ(CodeOf([&] { CFExport nested(o.exporter.get(), &overrun, 0); }), 1);
  // The frame itself is valid here. Only the second pointer and size run past the block, which
  // shows that this pair is checked on its own.
  FE_TEXTFRAME badRecord{base + frameAt, frameBytes.size(), base + frameAt, frameBytes.size() + 64};
  EXPECT_EQ(CodeOf([&] { CFExport nested(o.exporter.get(), &badRecord, 0); }), 1);
  EXPECT_EQ(CodeOf([&] { CFExport nested(o.exporter.get(), nullptr, 0); }), 9);

  // Version checks of the frame's header.
  for (auto [version, code] : {std::pair<WORD, int>{1799, 1}, {1801, 10}}) {
    std::vector<BYTE> patched = all;
    // The version is the first 16-bit field of a block, so writing at the frame's offset changes
    // the frame and leaves the host header valid.
    hb::StoreU16(patched.data() + frameAt, version);
    Opened p;
    p.handle = Global(patched);
    p.exporter =
        std::make_unique<CFExport>(p.handle, INVALID_HANDLE_VALUE, &p.out, nullptr, nullptr);
    p.exporter->BeginDocument();
    const BYTE* pb = static_cast<const BYTE*>(QZ_GlobalLock(p.handle));
    QZ_GlobalUnlock(p.handle);
    FE_TEXTFRAME f{pb + frameAt, frameBytes.size(), nullptr, 0};
    EXPECT_EQ(CodeOf([&] { CFExport nested(p.exporter.get(), &f, 0); }), code) << version;
  }

  // A frame that contains itself: the chain of nested exports stops at the
  // depth limit with error 2 instead of recursing without end.
  std::vector<std::unique_ptr<CFExport>> chain;
  std::int32_t code = 0;
  CFExport* parent = o.exporter.get();
  // The bound of 100 ends the loop even if no limit takes effect; the check for code 2 then fails.
  for (int i = 0; i < 100 && code == 0; ++i) {
    code = CodeOf([&] {
      // If the constructor throws, push_back is never reached and the parent stays as it was. The
      // chain therefore holds just the levels that succeeded, without the outermost exporter, and
      // its size can be compared with the limit.
      chain.push_back(std::make_unique<CFExport>(parent, &inside, 0));
      parent = chain.back().get();
    });
  }
  EXPECT_EQ(code, 2);
  EXPECT_EQ(chain.size(), static_cast<std::size_t>(CFExport::kMaxFrameDepth));

  // The frame's story is written into the given node.
  std::shared_ptr<CLumDomTree> tree = CLumDomTree::Create(nullptr);
  tree->CreateRoot(elem_idx::txbxContent, u"w", NamespaceTable[ns_idx::kWordMain].uri);
  // The full chain is still alive at this point, yet this export succeeds because its parent is
  // the outermost one. Depth counts along the line of parents, not over all existing exports.
  CFExport nested(o.exporter.get(), &inside, 0);
  nested.WriteSubDocumentBody(tree->Root(), 0);
  tree->Root()->Finish();
  std::unique_ptr<xml::DomStream> stream;
  tree->SaveToStream(stream);
  EXPECT_NE(stream->bytes.find("inside the frame"), std::string::npos);
}

// --- Real readers -----------------------------------------------------------

TEST(ExportReaders, ProducedPackageOpensInRealReaders) {
  testhb::TestDocument d = testhb::SampleDocument();
  d.blocks[0].text = u"Hello\tworld\nSecond \x0B line\x0C\n";
  // The node has to be rebuilt for the new text. That text has 27 characters, so the range runs
  // from 1 to 28, one past the end.
  d.blocks[0].nodes = std::vector<HB_BLOCK_NODE>{
      testhb::MakeNode(1, 1, static_cast<WORD>(d.blocks[0].text.size() + 1))};
  HB_CHAR_FORMAT_FULL cf{};
  cf.sHeight = -240;
  cf.sWeight = 400;
  d.docData.styles = {exptest::MakeStyleRecord(1, u"Normal", cf, exptest::DefaultParaFormat())};
  exptest::ExportResult r = ExportDocument(d);
  ASSERT_EQ(r.code, 0);
  // The process id keeps test runs at the same time from sharing a directory.
  const std::string dir = "/tmp/qzexp_readers_" + std::to_string(getpid());
  std::system(("mkdir -p " + dir).c_str());
  const std::string docx = dir + "/out.docx";
  {
    // The inner scope closes the stream, so the whole archive is on disk before another process
    // opens it.
    std::ofstream out(docx, std::ios::binary);
    out.write(reinterpret_cast<const char*>(r.archive.data()),
              static_cast<std::streamsize>(r.archive.size()));
  }
  bool checked = false;
  if (std::system("/usr/bin/python3 -c 'import docx' >/dev/null 2>&1") == 0) {
    // The doubled backslash leaves \t for Python, which turns it into a tab. The script exits with
    // 0 only if the first paragraph's text, its style name and the document title all match.
    const std::string cmd = "/usr/bin/python3 -c \"import docx,sys; d=docx.Document('" + docx +
                            "'); t=[p.text for p in d.paragraphs]; sys.exit(0 if t[0]=='Hello\\tworld' and d.paragraphs[0].style.name=='Normal' and d.core_properties.title=='Title' else 1)\"";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    checked = true;
  }
  if (std::system("command -v soffice >/dev/null 2>&1") == 0) {
    // A profile inside the test directory keeps the conversion apart from the user's own profile,
    // and the timeout ends a conversion that hangs.
    const std::string cmd = "cd " + dir + " && timeout 180 soffice --headless "
                            "-env:UserInstallation=file://" + dir + "/profile "
                            "--convert-to txt out.docx >/dev/null 2>&1";
    std::system(cmd.c_str());
    // The exit status is not looked at: if the conversion produced no file, the text stays empty
    // and the checks below fail.
    std::ifstream in(dir + "/out.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Hello\tworld"), std::string::npos) << text;
    EXPECT_NE(text.find("Second"), std::string::npos) << text;
    checked = true;
  }
  std::system(("rm -rf " + dir).c_str());
  // Comes after the clean-up because GTEST_SKIP leaves the test. With no reader available the
  // result is reported as skipped rather than passed.
  if (!checked) GTEST_SKIP() << "neither python-docx nor soffice is installed";
}

TEST(ExportOutput, AFailedPackageSaveIsAnErrorNeverSuccess) {
  CExportPackage package;
  CExportPackage::PartEntry* part =
      package.CreatePart(u"/word/document.xml", ct_idx::kWmlDocumentMainPlusXml);
  ASSERT_NE(part, nullptr);
  part->tree->CreateRoot(elem_idx::document, u"w", NamespaceTable[ns_idx::kWordMain].uri);
  part->tree->Root()->Finish();
  // The officeDocument relationship leads a reader from the package to its main part. A return
  // value of 0 counts as failure here.
  ASSERT_NE(package.AddRelationship(nullptr, *part, rt_idx::kOfficeDocument), 0);
  HGLOBAL out = nullptr;
  EXPECT_GT(package.SaveToHGlobal(&out), 0u);
  QZ_GlobalFree(out);
  // The package saves once; a save that fails raises its code.
  out = nullptr;
  // The second save must throw and leave the cell null, so a caller has nothing to free after the
  // error.
  EXPECT_EQ(CodeOf([&] { package.SaveToHGlobal(&out); }), 9);
  EXPECT_EQ(out, nullptr);
}

TEST(ExportFrontDoor, DamagedBlocksGiveACodeAndNoCrash) {
  // Every byte of a small document flipped in turn: the export either
  // succeeds or returns its code, and never reads outside the block.
  testhb::TestDocument d = testhb::SampleDocument();
  // Adding a border puts its record into the block too, so its bytes are among those that get
  // changed.
  d.sections[0].border = HB_PAGE_BORDER{};
  d.sections[0].border->sWidthTop = 20;
  const std::vector<BYTE> good = testhb::BuildDocument(d).bytes;
  int failures = 0;
  for (std::size_t i = 0; i < good.size(); ++i) {
    // 0xFF inverts the whole byte, 0x01 changes it by one and 0x80 flips its top bit. This gives
    // both near misses and large jumps in counts and offsets.
    for (BYTE mask : {BYTE{0xFF}, BYTE{0x01}, BYTE{0x80}}) {
      std::vector<BYTE> bad = good;
      bad[i] ^= mask;
      QZ_HGLOBAL h = Global(bad);
      QZ_HGLOBAL out = nullptr;
      std::uint32_t size = 0;
      const std::uint16_t code = QZ_Export(h, QZ_INVALID_HANDLE, &out, nullptr, &size);
      if (code == 0) {
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(QZ_GlobalSize(out), size);
        QZ_GlobalFree(out);
      } else {
        ++failures;
        // Code 5, which the output tests expect for an unusable target, is not accepted here,
        // since the output cell is valid on every call.
        EXPECT_TRUE(code == 1 || code == 2 || code == 9 || code == 10) << i << ": " << code;
        EXPECT_EQ(out, nullptr);
      }
      QZ_GlobalFree(h);
    }
  }
  // Guards against a loop that proves nothing: if no change were ever refused, the checks on the
  // block would not have been reached.
  EXPECT_GT(failures, 0);
}

TEST(ExportSections, PageDefaultsAndPageColour) {
  struct Case {
    LONG width, height;
    SHORT left, top, right, bottom;
    COLORREF colour;
    std::string pgSz, pgMar, background;
  };
  // Zero sizes and margins of -1 select the defaults. In the second case 600 + 600 exceeds the
  // width of 1000 and 1200 + 1200 the height of 2000, so all margins become 0. White is still
  // written as a background, and 0x000080FF has red FF, green 80 and blue 00, hence FF8000.
  const Case cases[] = {
      {0, 0, -1, -1, -1, -1, 0xFF000000u, "<w:pgSz w:w=\"12240\" w:h=\"15840\"/>",
       "w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\"", ""},
      {1000, 2000, 600, 1200, 600, 1200, 0x00FFFFFFu, "<w:pgSz w:w=\"1000\" w:h=\"2000\"/>",
       "w:top=\"0\" w:right=\"0\" w:bottom=\"0\" w:left=\"0\"", "<w:background w:color=\"FFFFFF\"/>"},
      {11906, 16838, 1134, 1134, 1134, 1134, 0x000080FFu, "<w:pgSz w:w=\"11906\" w:h=\"16838\"/>",
       "w:top=\"1134\" w:right=\"1134\" w:bottom=\"1134\" w:left=\"1134\"",
       "<w:background w:color=\"FF8000\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pgSz);
    testhb::TestDocument d = testhb::SampleDocument();
    HB_DOCDATA_HEAD& h = d.docData.head;
    h.lPageWidth = c.width;
    h.lPageHeight = c.height;
    h.sMarginLeft = c.left;
    h.sMarginTop = c.top;
    h.sMarginRight = c.right;
    h.sMarginBottom = c.bottom;
    h.crPage = c.colour;
    exptest::ExportResult r = ExportDocument(d);
    ASSERT_EQ(r.code, 0);
    const std::string& xml = r.parts["word/document.xml"];
    const std::string s = SectPr(xml);
    EXPECT_NE(s.find(c.pgSz), std::string::npos) << s;
    EXPECT_NE(s.find(c.pgMar), std::string::npos) << s;
    // The background is looked for in the whole document part, because it belongs to the document
    // element and not to the section properties.
    if (c.background.empty()) {
      EXPECT_EQ(xml.find("<w:background"), std::string::npos);
    } else {
      EXPECT_NE(xml.find(c.background), std::string::npos);
    }
  }
}

TEST(ExportSections, SharedHeaderStoryIsWrittenOnce) {
  testhb::TestDocument d = testhb::SampleDocument();
  testhb::TestTextBlock& b = d.blocks[0];
  b.text = u"one\ntwo\n";
  b.nodes = std::vector<HB_BLOCK_NODE>{testhb::MakeNode(1, 1, 4), testhb::MakeNode(2, 5, 9)};
  testhb::TestSection second;
  second.links[hb::kSlotHeader] = 1;  // uses the first section's header
  d.sections.push_back(second);
  exptest::ExportResult r = ExportDocument(d);
  ASSERT_EQ(r.code, 0);
  EXPECT_TRUE(r.parts.count("word/header0001.xml"));
  EXPECT_FALSE(r.parts.count("word/header0002.xml"));
  const std::string& xml = r.parts["word/document.xml"];
  // The second section gets no reference at all and so inherits the first one's header in Word. A
  // section without a link gets an empty part instead, as the test with two sections shows.
  EXPECT_EQ(Count(xml, "<w:headerReference"), 1u);
}

TEST(ExportSections, SectionsOverSeveralBlocks) {
  // Block 1: section 1, then section 2 up to its end; block 2: section 2
  // continued, then section 3.  Three page entries, two section breaks.
  testhb::TestDocument d = testhb::SampleDocument();
  d.blocks.clear();
  testhb::TestTextBlock b1;
  b1.text = u"a\nb\n";
  b1.nodes = std::vector<HB_BLOCK_NODE>{testhb::MakeNode(1, 1, 2), testhb::MakeNode(2, 3, 5)};
  testhb::TestTextBlock b2;
  b2.text = u"c\nd\n";
  // Positions start again at 1 in each block, while section numbers run on through the document.
  // Section 2 thus has a node in both blocks.
  b2.nodes = std::vector<HB_BLOCK_NODE>{testhb::MakeNode(2, 1, 2), testhb::MakeNode(3, 3, 5)};
  d.blocks = {b1, b2};
  for (int i = 0; i < 2; ++i) {
    testhb::TestSection s;
    // The widths 10000 and 10001 tell sections 2 and 3 apart, so the check on the last section
    // properties can name the section they came from.
    s.head.lPageWidth = 10000 + i;
    d.sections.push_back(s);
  }
  exptest::ExportResult r = ExportDocument(d);
  ASSERT_EQ(r.code, 0);
  const std::string& xml = r.parts["word/document.xml"];
  EXPECT_EQ(Count(xml, "<w:sectPr>"), 3u);
  // A section's properties stand at its end. "a" must therefore come before the first set, "b" and
  // "c" between the first and second although they come from different blocks, and "d" after the
  // second.
  const std::size_t first = xml.find("<w:sectPr>");
  const std::size_t second = xml.find("<w:sectPr>", first + 1);
  EXPECT_LT(xml.find(">a<"), first);
  EXPECT_LT(first, xml.find(">b<"));
  EXPECT_LT(xml.find(">c<"), second);
  EXPECT_LT(second, xml.find(">d<"));
  EXPECT_NE(SectPr(xml).find("w:w=\"10001\""), std::string::npos);
  EXPECT_TRUE(exptest::WellFormed(xml));
}

TEST(ExportSections, SettingsRecordGivesThePageValues) {
  HB_FILTER_SETTINGS settings{};
  settings.wVersion = 1800;
  settings.lPageWidth = 11906;
  settings.lPageHeight = 16838;
  // Four different values, so that two swapped sides would show. The output lists them as top,
  // right, bottom and left.
  settings.sMarginLeft = 1000;
  settings.sMarginTop = 900;
  settings.sMarginRight = 800;
  settings.sMarginBottom = 700;
  settings.crPage = hb::kColorNone;
  exptest::ExportResult r = ExportDocument(testhb::SampleDocument(), &settings);
  ASSERT_EQ(r.code, 0);
  const std::string s = SectPr(r.parts["word/document.xml"]);
  EXPECT_NE(s.find("<w:pgSz w:w=\"11906\" w:h=\"16838\"/>"), std::string::npos) << s;
  EXPECT_NE(s.find("w:top=\"900\" w:right=\"800\" w:bottom=\"700\" w:left=\"1000\""),
            std::string::npos) << s;
}

TEST(ExportPackage, DocumentPropertyParts) {
  // The title from the document record; the rest from HB_DOC_INFO.
  std::u16string strings[hb::kDiCount] = {u"2024-01-02T03:04:05Z", u"2024-02-03T04:05:06Z",
                                          u"Ada <A&B>", u"Subject", u"Writer 1.0", u"one,two"};
  const std::vector<BYTE> info = MakeDocInfoBytes(strings);
  QZ_HGLOBAL block = Global(info);
  HB_FILTER_SETTINGS settings{};
  settings.wVersion = 1800;
  settings.crPage = hb::kColorNone;
  settings.dwFlags = hb::kFsDocInfo;
  // The record carries the handle as an integer, and the flag above goes with it. The block stays
  // with the caller, who frees it only after the export has returned.
  settings.hDocInfo = reinterpret_cast<std::uintptr_t>(block);
  exptest::ExportResult r = ExportDocument(testhb::SampleDocument(), &settings);
  QZ_GlobalFree(block);
  ASSERT_EQ(r.code, 0);
  const std::string& core = r.parts["docProps/core.xml"];
  EXPECT_TRUE(exptest::WellFormed(core));
  EXPECT_NE(core.find("<dc:title>Title</dc:title>"), std::string::npos) << core;
  EXPECT_NE(core.find("<dc:creator>Ada &lt;A&amp;B&gt;</dc:creator>"), std::string::npos) << core;
  EXPECT_NE(core.find("xsi:type=\"dcterms:W3CDTF\">2024-01-02T03:04:05Z</dcterms:created>"),
            std::string::npos) << core;
  EXPECT_NE(r.parts["docProps/app.xml"].find("<Application>Writer 1.0</Application>"),
            std::string::npos);
  const std::string& rels = r.parts["_rels/.rels"];
  EXPECT_NE(rels.find("Target=\"docProps/core.xml\""), std::string::npos) << rels;
  EXPECT_NE(rels.find("Target=\"docProps/app.xml\""), std::string::npos) << rels;
}

TEST(ExportPackage, DefaultTabStopClearedByATablessFormat) {
  // Two paragraph formats, one without tab stops (end mark first): the
  // document has no default tab stops.
  testhb::TestDocument d = OneBlock(u"a\nb");
  HB_PARA_FORMAT withTabs{};
  withTabs.wLineSpacing = 100;
  for (int i = 0; i < hb::kTabStopCount; ++i) {
    withTabs.aTabs[i] = HB_TAB_STOP{1, static_cast<WORD>(1134 * (i + 1))};
  }
  HB_PARA_FORMAT without = withTabs;
  for (auto& t : without.aTabs) t = HB_TAB_STOP{1, hb::kTabStopEnd};
  d.blocks[0].paraFormats = {withTabs, without};
  // The first number picks a paragraph format, counted from 1, and the other two give the range of
  // positions. The first paragraph has tab stops and the second has none.
  d.blocks[0].paragraphs = {HB_PARAGRAPH{1, 1, 2}, HB_PARAGRAPH{2, 3, 4}};
  exptest::ExportResult r = ExportDocument(d);
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.parts["word/settings.xml"].find("<w:defaultTabStop w:val=\"0\"/>"),
            std::string::npos);
  // One format alone keeps the default interval.
  d.blocks[0].paraFormats = {without};
  // Both paragraphs now refer to format 1, since the list no longer has a second entry.
  d.blocks[0].paragraphs = {HB_PARAGRAPH{1, 1, 2}, HB_PARAGRAPH{1, 3, 4}};
  r = ExportDocument(d);
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.parts["word/settings.xml"].find("<w:defaultTabStop w:val=\"1134\"/>"),
            std::string::npos);
}
