// The body writer's stepping through the main story's text blocks: where
// each section's properties land when sections and block cuts meet, the
// look-ahead that tells a section going on in the next block, and the
// failure of a document with more section switches than page entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/cfexport.h"
#include "export_support.h"
#include "include/qzdocx.h"
#include "platform/globalmem.h"
#include "support/package_index.h"
#include "support/zip_builder.h"

namespace {

using testhb::MakeNode;

// The body as a sequence: a paragraph's text ("-" when empty), "S<n>" for a
// paragraph carrying the properties of the section whose page width is
// 10000 + n, and "F<n>" for the body's final section properties.
std::string Shape(const std::string& xml) {
  std::string out;
  const auto width = [&](std::size_t from) {
    const std::size_t w = xml.find("w:w=\"1000", from);
    return w == std::string::npos ? std::string("?") : xml.substr(w + 9, 1);
  };
  std::size_t at = xml.find("<w:body>");
  for (;;) {
    const std::size_t p = xml.find("<w:p>", at);
    const std::size_t f = xml.find("<w:sectPr>", at);
    if (p == std::string::npos) {
      if (f != std::string::npos) out += "F" + width(f);
      break;
    }
    if (f != std::string::npos && f < p) {
      out += "F" + width(f) + "|";
      at = xml.find("</w:sectPr>", f);
      continue;
    }
    const std::size_t e = xml.find("</w:p>", p);
    const std::string para = xml.substr(p, e - p);
    if (para.find("<w:sectPr>") != std::string::npos) {
      out += "S" + width(p + para.find("<w:sectPr>")) + "|";
    } else {
      std::string text;
      const std::string open = "<w:t xml:space=\"preserve\">";
      for (std::size_t t = para.find(open); t != std::string::npos; t = para.find(open, t)) {
        t += open.size();
        text += para.substr(t, para.find("</w:t>", t) - t);
      }
      out += (text.empty() ? std::string("-") : text) + "|";
    }
    at = e;
  }
  return out;
}

struct Block {
  std::u16string text;
  std::vector<HB_BLOCK_NODE> nodes;
};

testhb::TestDocument Document(const std::vector<Block>& blocks, int sections) {
  testhb::TestDocument d;
  for (const Block& b : blocks) {
    testhb::TestTextBlock t;
    t.text = b.text;
    if (!b.nodes.empty()) t.nodes = b.nodes;
    d.blocks.push_back(t);
  }
  for (int i = 1; i <= sections; ++i) {
    testhb::TestSection s;
    s.head.lPageWidth = 10000 + i;
    d.sections.push_back(s);
  }
  return d;
}

TEST(ExportBlockStepping, SectionsAndBlockCuts) {
  struct Case {
    const char* name;
    std::vector<Block> blocks;
    int sections;
    const char* shape;
  };
  const std::vector<Case> cases = {
      {"two sections in one block",
       {{u"one\ntwo\n", {MakeNode(1, 1, 4), MakeNode(2, 5, 9)}}}, 2, "one|S1|two|-|F2"},
      {"a section that goes on into the next block ends there",
       {{u"a\nb\n", {MakeNode(1, 1, 2), MakeNode(2, 3, 5)}},
        {u"c\nd\n", {MakeNode(2, 1, 2), MakeNode(3, 3, 5)}}},
       3, "a|S1|b|c|S2|d|-|F3"},
      {"a section that ends exactly at the block cut",
       {{u"a\nb\n", {MakeNode(1, 1, 4), MakeNode(2, 5, 5)}}, {u"c\n", {MakeNode(2, 1, 3)}}},
       2, "a|b|S1|c|-|F2"},
      {"a section that ends with the block's closing unit",
       {{u"a\nb\n", {MakeNode(1, 1, 5)}}, {u"c\n", {MakeNode(2, 1, 3)}}}, 2, "a|b|S1|c|-|F2"},
      {"one section over three blocks",
       {{u"a\nb\n", {MakeNode(1, 1, 5)}}, {u"c\n", {MakeNode(1, 1, 3)}},
        {u"d\n", {MakeNode(1, 1, 3)}}},
       1, "a|b|c|d|-|F1"},
      {"a section's second node in the next block",
       {{u"a\nb\n", {MakeNode(1, 1, 2), MakeNode(2, 3, 5)}},
        {u"c\nd\n", {MakeNode(2, 1, 2), MakeNode(2, 3, 5)}}},
       2, "a|S1|b|c|S2|d|-|F2"},
      {"blocks without nodes write no section properties",
       {{u"a\n", {}}, {u"b\n", {}}}, 1, "a|b|-|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exptest::ExportResult r = exptest::ExportDocument(Document(c.blocks, c.sections));
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(Shape(r.parts["word/document.xml"]), c.shape);
  }
}

// A document of 299 paragraphs of 66 characters in three sections, the
// second ending exactly where the import cuts the story into its blocks (at
// 20000 characters, after paragraph 298): its export writes each section
// break once, as a paragraph of its own, and imports again as it was.
TEST(ExportBlockStepping, ASectionEndingAtTheBlockCutRoundTrips) {
  std::string body;
  const std::string text(66, 'x');
  for (int i = 1; i <= 299; ++i) {
    const bool ends = i == 100 || i == 298;
    body += std::string("<w:p>") + (ends ? "<w:pPr><w:sectPr/></w:pPr>" : "") + "<w:r><w:t>" +
            text + "</w:t></w:r></w:p>";
  }
  qztest::ZipBuilder zip;
  qztest::AddPackageIndex(zip);
  zip.Add("word/document.xml",
          "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/"
          "wordprocessingml/2006/main\"><w:body>" + body + "<w:sectPr/></w:body></w:document>");
  std::vector<BYTE> first, second;
  ASSERT_EQ(exptest::ImportPackage(zip.Build(), first), 0);
  CHostDocumentLayout layout;
  ASSERT_EQ(layout.Read(first.data(), first.size(), false), 0);
  ASSERT_EQ(layout.blocks.size(), 2u);  // the cut falls after paragraph 298
  exptest::ExportResult r = exptest::ExportBytes(first);
  ASSERT_EQ(r.code, 0);
  const std::string& xml = r.parts["word/document.xml"];
  // 299 paragraphs, two section breaks, the story's end.
  EXPECT_EQ(exptest::Count(xml, "<w:p>"), 302u);
  EXPECT_EQ(exptest::Count(xml, "<w:sectPr>"), 3u);
  ASSERT_EQ(exptest::ImportPackage(r.archive, second), 0);
  CHostDocumentLayout again;
  ASSERT_EQ(again.Read(second.data(), second.size(), false), 0);
  ASSERT_EQ(again.blocks.size(), layout.blocks.size());
  for (std::size_t b = 0; b < layout.blocks.size(); ++b) {
    CHostBlockReader x, y;
    ASSERT_EQ(x.TryParse(layout.blocks[b], layout.end, 0), 0);
    ASSERT_EQ(y.TryParse(again.blocks[b], again.end, 0), 0);
    EXPECT_EQ(x.Text(), y.Text()) << b;
    ASSERT_EQ(x.NodeCount(), y.NodeCount()) << b;
    for (std::size_t n = 0; n < x.NodeCount(); ++n) {
      EXPECT_EQ(+x.Node(n).wSection, +y.Node(n).wSection);
      EXPECT_EQ(+x.Node(n).wFirst, +y.Node(n).wFirst);
      EXPECT_EQ(+x.Node(n).wLast, +y.Node(n).wLast);
    }
  }
}

// A first block without nodes makes one page entry; nodes in a later block
// ask for more section switches than there are entries, which the host data
// cannot mean: code 9.
TEST(ExportBlockStepping, MoreSectionSwitchesThanPageEntries) {
  const testhb::TestDocument d =
      Document({{u"a\n", {}}, {u"b\nc\n", {MakeNode(1, 1, 2), MakeNode(2, 3, 5)}}}, 2);
  EXPECT_EQ(exptest::ExportDocument(d).code, 9);
}

// An export over a built document, read as far as its page entries, with
// its main story pointed at.
using exptest::Stepper;

HB_CHAR_RUN FieldRun(WORD start, WORD length, WORD field) {
  HB_CHAR_RUN r{};
  r.wFormat = 1;
  r.wStart = start;
  r.wLength = length;
  r.crText = hb::kColorAuto;
  r.crShading = hb::kColorNoBack;
  r.wFieldId = field;
  return r;
}

// Each block becomes current in turn, the look-ahead holding the next one
// while one remains; a look-ahead parsed without its names is parsed again
// when the names are asked for.
TEST(ExportBlockStepping, NextTextBlockAndTheLookAhead) {
  testhb::TestDocument d = Document({{u"a\n", {}}, {u"b\n", {}}, {u"c\n", {}}}, 1);
  d.blocks[1].names = std::vector<std::u16string>{u"mark"};
  Stepper s(d);
  CFExport& e = *s.exporter;
  EXPECT_EQ(e.BlocksLeft(), 3u);
  e.NextTextBlock(0);
  EXPECT_EQ(s.Text(), u"a\n");
  EXPECT_EQ(e.BlocksLeft(), 2u);
  EXPECT_TRUE(e.FlagWord() & CFExport::kLookAhead);
  e.NextTextBlock(CHostBlockReader::kCollectNames);
  EXPECT_EQ(s.Text(), u"b\n");
  EXPECT_TRUE(e.CurrentBlock().NamesCollected());
  EXPECT_EQ(e.CurrentBlock().Names().Count(), 1u);
  e.NextTextBlock(0);
  EXPECT_EQ(s.Text(), u"c\n");
  EXPECT_EQ(e.BlocksLeft(), 0u);
  EXPECT_FALSE(e.FlagWord() & CFExport::kLookAhead);
  e.NextTextBlock(0);  // no block remains: nothing happens
  EXPECT_EQ(s.Text(), u"c\n");
}

// A field continues in the next block when that block's first run belongs
// to it.
TEST(ExportBlockStepping, ContinuesInNextBlock) {
  testhb::TestDocument d = Document({{u"ab\n", {}}, {u"cd\n", {}}}, 1);
  d.blocks[0].runs = {FieldRun(1, 1, 0), FieldRun(2, 3, 7)};
  d.blocks[0].fields = {testhb::MakeField(7, 3, u"PAGE")};
  d.blocks[1].runs = {FieldRun(1, 2, 7), FieldRun(3, 2, 0)};
  d.blocks[1].fields = {testhb::MakeField(7, 3, u"PAGE")};
  Stepper s(d);
  CFExport& e = *s.exporter;
  e.NextTextBlock(0);
  EXPECT_TRUE(e.ContinuesInNextBlock(7));
  EXPECT_FALSE(e.ContinuesInNextBlock(8));
  EXPECT_FALSE(e.ContinuesInNextBlock(0));  // no field is open
  e.NextTextBlock(0);
  EXPECT_EQ(s.Text(), u"cd\n");
  EXPECT_FALSE(e.ContinuesInNextBlock(7));  // no block remains
}

// Moving a node's end over the next node removes it, and that node's page
// entry is consumed.
TEST(ExportBlockStepping, SetBlockNodeEndConsumesTheEntriesOfRemovedNodes) {
  Stepper s(Document(
      {{u"a\nb\nc\n", {MakeNode(1, 1, 2), MakeNode(2, 3, 4), MakeNode(3, 5, 7)}}}, 3));
  CFExport& e = *s.exporter;
  ASSERT_EQ(e.PageEntries().size(), 3u);
  EXPECT_EQ(e.UnconsumedEntries(), 3u);
  e.NextTextBlock(0);
  e.SetBlockNodeEnd(0, 4);
  EXPECT_EQ(e.CurrentBlock().NodeCount(), 2u);
  EXPECT_EQ(e.UnconsumedEntries(), 2u);
  EXPECT_TRUE(e.PageEntries()[1].flags & FE_PAGE_ENTRY::kConsumed);
  EXPECT_FALSE(e.PageEntries()[2].flags & FE_PAGE_ENTRY::kConsumed);
  e.SetBlockNodeEnd(0, 4);  // unchanged: nothing more consumed
  EXPECT_EQ(e.UnconsumedEntries(), 2u);
}

}  // namespace
