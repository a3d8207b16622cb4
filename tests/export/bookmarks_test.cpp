// Bookmarks of hand-built host blocks on export: where the range marks of
// the document record and of a header's block are written, their names and
// ids, and host data that the export refuses or passes over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export_support.h"

namespace {

using testhb::MakeMark;

// The body's bookmark elements and text in order: "[<name>#<id>" for a
// start, "]<id>" for an end, and the text of w:t elements.
std::string Boundaries(const std::string& xml) {
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t s = xml.find("<w:bookmarkStart ", at);
    const std::size_t e = xml.find("<w:bookmarkEnd ", at);
    const std::size_t t = xml.find("<w:t xml:space=\"preserve\">", at);
    const std::size_t next = std::min({s, e, t});
    if (next == std::string::npos) break;
    const auto attr = [&](const char* name) {
      const std::size_t a = xml.find(std::string(name) + "=\"", next) + std::string(name).size() + 2;
      return xml.substr(a, xml.find('"', a) - a);
    };
    if (next == s) {
      out += "[" + attr("w:name") + "#" + attr("w:id");
    } else if (next == e) {
      out += "]" + attr("w:id");
    } else {
      const std::size_t from = next + 26;
      out += xml.substr(from, xml.find("</w:t>", from) - from);
    }
    at = next + 1;
  }
  return out;
}

testhb::TestDocument Body(std::u16string text, std::vector<HB_MARK> marks, std::vector<std::u16string> names) {
  testhb::TestDocument d = exptest::OneBlock(std::move(text));
  d.docData.names = std::move(names);
  d.docData.marks = std::move(marks);
  return d;
}

TEST(BookmarkExport, DocumentRecordMarks) {
  struct Case {
    const char* name;
    std::vector<HB_MARK> marks;
    std::string body;
  };
  const Case cases[] = {
      {"around abc of xabcy", {MakeMark(1, 4, 1)}, "x[A#0abc]0y"},
      {"nested", {MakeMark(0, 5, 1), MakeMark(1, 4, 2)}, "[A#0x[B#1abc]1y]0"},
      {"an empty range", {MakeMark(2, 2, 1)}, "xa[A#0]0bcy"},
      {"no name, and a name beyond the list", {MakeMark(0, 1, 0), MakeMark(2, 3, 9)},
       "[qzbm_1_#0x]0a[qzbm_2_#1b]1cy"},
      {"crossing: the later is left out, its id spent", {MakeMark(0, 3, 1), MakeMark(2, 5, 2), MakeMark(4, 5, 1)},
       "[A#0xab]0c[qzbm_1_A#2y]2"},
      {"past the text: written at the story's end", {MakeMark(1, 400, 1)}, "x[A#0abcy]0"},
  };
  for (const Case& c : cases) {
    const exptest::ExportResult r = exptest::ExportDocument(Body(u"xabcy\n", c.marks, {u"A", u"B"}));
    ASSERT_EQ(r.code, 0) << c.name;
    EXPECT_EQ(Boundaries(r.parts.at("word/document.xml")), c.body) << c.name;
  }
}

TEST(BookmarkExport, MarksThatOverrunTheRecordWriteNone) {
  testhb::TestDocument d = Body(u"xabcy\n", {MakeMark(1, 4, 1)}, {u"A"});
  // The count claims more marks than the record holds.
  d.docData.keepHead = false;
  testhb::CImage image = testhb::BuildDocument(d);
  image.Set("doc.markCount", 500);
  const exptest::ExportResult r = exptest::ExportBytes(image.bytes);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(Boundaries(r.parts.at("word/document.xml")), "xabcy");
}

TEST(BookmarkExport, HeaderBlockMarks) {
  testhb::TestDocument d = testhb::SampleDocument();
  testhb::TestTextBlock& header = *d.sections[0].stories[hb::kSlotHeader];
  header.names = std::vector<std::u16string>{u"bm1", u"h"};
  header.marks = std::vector<HB_MARK>{MakeMark(0, 3, 2), MakeMark(4, 4, 1)};
  const exptest::ExportResult r = exptest::ExportDocument(d);
  ASSERT_EQ(r.code, 0);
  std::string header1;
  for (const auto& [name, bytes] : r.parts)
    if (name.find("word/header") == 0) header1 = bytes;
  ASSERT_FALSE(header1.empty());
  // The header is written before the body: it takes the first names and
  // ids; the body's "bm1" is then made unique.
  EXPECT_EQ(Boundaries(header1), "[h#0Hea]0d[bm1#1]1er");
  EXPECT_EQ(Boundaries(r.parts.at("word/document.xml")), "H[qzbm_1_bm1#2el]2lo\tworldSecond");
}

TEST(BookmarkExport, BlockMarksTheReaderRefuses) {
  struct Case {
    const char* name;
    HB_MARK mark;
  };
  const Case cases[] = {
      {"past the text", MakeMark(1, 99, 1)},
      {"a name index beyond the block's list", MakeMark(1, 2, 7)},
      {"an end before the start", MakeMark(3, 2, 1)},
  };
  for (const Case& c : cases) {
    testhb::TestDocument d = testhb::SampleDocument();
    d.blocks[0].marks = std::vector<HB_MARK>{c.mark};
    EXPECT_EQ(exptest::ExportDocument(d).code, 2) << c.name;
  }
}

TEST(BookmarkExport, MarksRepeatingALongNameCarryItsStartOnly) {
  // Every mark names the same long name: the first keeps it whole, every
  // copy is made unique with the name's first 255 characters, so that the
  // names written grow with the marks, not with marks times name length.
  // The cut falls inside a surrogate pair and is moved before it.
  const std::u16string longName = std::u16string(254, u'L') + u"\U0001F600" + std::u16string(3000, u'M');
  std::vector<HB_MARK> marks;
  for (LONG i = 0; i < 4; ++i) marks.push_back(MakeMark(i, i + 1, 1));
  const exptest::ExportResult r = exptest::ExportDocument(Body(u"xabcy\n", marks, {longName}));
  ASSERT_EQ(r.code, 0);
  const std::string cut(254, 'L');
  const std::string whole = cut + "\xF0\x9F\x98\x80" + std::string(3000, 'M');
  EXPECT_EQ(Boundaries(r.parts.at("word/document.xml")),
            "[" + whole + "#0x]0[qzbm_1_" + cut + "#1a]1[qzbm_2_" + cut + "#2b]2[qzbm_3_" + cut + "#3c]3y");
}

}  // namespace
