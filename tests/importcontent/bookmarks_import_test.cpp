// Bookmarks imported through the public entry under the host's bookmark
// flags: the bookmark fields (kind 4) they leave in the story, the range
// marks of the document record (story character counts and names) and the
// story text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content_fixture.h"

namespace importcontent {
namespace {

constexpr DWORD kFields = 0x400;      // bookmark fields
constexpr DWORD kRanges = 0x4000000;  // bookmark ranges as marks
constexpr DWORD kBoth = kFields | kRanges;

std::string P(const std::string& inner) { return "<w:p>" + inner + "</w:p>"; }
std::string T(const std::string& text) {
  return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}
std::string Start(int id, const std::string& name, const std::string& extra = "") {
  return "<w:bookmarkStart w:id=\"" + std::to_string(id) + "\" w:name=\"" + name + "\"" + extra + "/>";
}
std::string End(int id) { return "<w:bookmarkEnd w:id=\"" + std::to_string(id) + "\"/>"; }
// A bookmark field record of that name, without text.
std::string Field(const std::string& name) { return "kind 4 param 0 data " + name + "| text '' runs 1"; }

struct Case {
  const char* name;
  std::string body;
  // Expected fields and marks under kFields, kRanges and kBoth.
  std::string fields[3];
  std::string marks[3];
  std::u16string story = u"xabcy\n";
};

TEST(BookmarkImport, FlagsAndCases) {
  const std::string around = P(T("x") + Start(1, "A") + T("abc") + End(1) + T("y"));
  const std::vector<Case> cases = {
      {"a range", around, {Field("A"), "", ""}, {"", "1-4 'A'", "1-4 'A'"}},
      {"an empty range keeps its field",
       P(T("xa") + Start(1, "E") + End(1) + T("bcy")),
       {Field("E"), "", Field("E")},
       {"", "", ""}},
      {"two empty bookmarks at one position keep the first field",
       P(T("xa") + Start(1, "E") + Start(2, "F") + End(1) + End(2) + T("bcy")),
       {Field("E"), "", Field("E")},
       {"", "", ""}},
      {"two ranges at one start are nested marks",
       P(T("x") + Start(1, "Outer") + Start(2, "Inner") + T("ab") + End(2) + T("c") + End(1) + T("y")),
       {Field("Outer"), "", ""},
       {"", "1-4 'Outer'; 1-3 'Inner'", "1-4 'Outer'; 1-3 'Inner'"}},
      {"_GoBack is hidden", P(T("x") + Start(1, "_GoBack") + T("abc") + End(1) + T("y")),
       {"", "", ""}, {"", "", ""}},
      {"_Toc123 is hidden", P(T("x") + Start(1, "_Toc123") + T("abc") + End(1) + T("y")),
       {"", "", ""}, {"", "", ""}},
      {"a second start of one id is ignored",
       P(T("x") + Start(1, "A") + T("ab") + Start(1, "B") + T("c") + End(1) + T("y")),
       {Field("A"), "", ""},
       {"", "1-4 'A'", "1-4 'A'"}},
      {"an end without a start is ignored", P(T("x") + Start(1, "A") + T("abc") + End(7) + End(1) + T("y")),
       {Field("A"), "", ""}, {"", "1-4 'A'", "1-4 'A'"}},
      {"a bookmark never ended goes", P(T("x") + Start(1, "A") + T("abc") + T("y")),
       {"", "", ""}, {"", "", ""}},
      {"a column bookmark goes where the host keeps ranges",
       P(T("x") + Start(1, "Col", " w:colFirst=\"0\" w:colLast=\"1\"") + T("abc") + End(1) + T("y")),
       {Field("Col"), "", ""},
       {"", "", ""}},
      {"a negative column is no column",
       P(T("x") + Start(1, "Col", " w:colFirst=\"-1\"") + T("abc") + End(1) + T("y")),
       {Field("Col"), "", ""},
       {"", "1-4 'Col'", "1-4 'Col'"}},
      {"the export prefix is removed",
       P(T("x") + Start(1, "qzbm_7_Intro") + T("abc") + End(1) + T("y")),
       {Field("Intro"), "", ""},
       {"", "1-4 'Intro'", "1-4 'Intro'"}},
      {"a name of the prefix alone keeps no field",
       P(T("x") + Start(1, "qzbm_7_") + T("abc") + End(1) + T("y")),
       {"", "", ""},
       {"", "1-4 '<no name>'", "1-4 '<no name>'"}},
      {"no id, no name", P(T("x") + "<w:bookmarkStart w:name=\"A\"/>" + Start(2, "") + T("abc") + End(2) + T("y")),
       {"", "", ""}, {"", "", ""}},
      {"across paragraphs",
       P(T("x") + Start(1, "A") + T("a")) + P(T("bc") + End(1) + T("y")),
       {Field("A"), "", ""},
       {"", "1-5 'A'", "1-5 'A'"},
       u"xa\nbcy\n"},
      {"between paragraphs", P(T("xa")) + Start(1, "A") + P(T("bcy")) + End(1),
       {Field("A"), "", ""},
       {"", "3-7 'A'", "3-7 'A'"},
       u"xa\nbcy\n"},
      {"crossing ranges: the later one goes",
       P(T("x") + Start(1, "A") + T("ab") + Start(2, "B") + T("c") + End(1) + T("y") + End(2)),
       {Field("A") + "; " + Field("B"), "", ""},
       {"", "1-4 'A'", "1-4 'A'"}},
  };
  const DWORD flags[3] = {kFields, kRanges, kBoth};
  for (const Case& c : cases) {
    for (int f = 0; f < 3; ++f) {
      const Imported im = Import(BuildPackage(DocumentParts(c.body)), {flags[f]});
      ASSERT_EQ(im.code, 0) << c.name;
      EXPECT_EQ(im.StoryText(), c.story) << c.name;
      EXPECT_EQ(im.MainFields(), c.fields[f]) << c.name << " flags " << std::hex << flags[f];
      EXPECT_EQ(im.MainMarks(), c.marks[f]) << c.name << " flags " << std::hex << flags[f];
    }
  }
}

TEST(BookmarkImport, StrictNamespace) {
  const std::string body = "<w:p><w:r><w:t>x</w:t></w:r><w:bookmarkStart w:id=\"3\" w:name=\"S\"/>"
                           "<w:r><w:t>abc</w:t></w:r><w:bookmarkEnd w:id=\"3\"/></w:p>";
  const Imported im = Import(BuildPackage(DocumentParts(body, kStrictW)), {kBoth});
  ASSERT_EQ(im.code, 0);
  EXPECT_EQ(im.MainMarks(), "1-4 'S'");
}

// A bookmark field made outside a run takes the format of the text that
// follows it when the paragraph mark has run properties of its own.
TEST(BookmarkImport, FieldCarriedOntoTheNextRun) {
  const std::string body =
      "<w:p><w:pPr><w:rPr><w:b/></w:rPr></w:pPr>" + Start(1, "A") +
      "<w:r><w:rPr><w:i/></w:rPr><w:t>a</w:t></w:r>" + End(1) + "</w:p>";
  const Imported im = Import(BuildPackage(DocumentParts(body)), {kFields});
  ASSERT_EQ(im.code, 0);
  EXPECT_EQ(im.MainFields(), Field("A"));
  HB_CHAR_RUN field{}, text{};
  HB_CHAR_FORMAT fieldFormat{}, textFormat{};
  CHostBlockReader r;
  ASSERT_EQ(r.TryParse(im.layout.blocks[0], im.layout.end, 0), 0);
  field = r.Run(0);
  text = r.Run(1);
  EXPECT_EQ(field.wFieldId, 1);
  EXPECT_EQ(field.wLength, 0);
  EXPECT_EQ(text.wFieldId, 0);
  fieldFormat = r.CharFormat(field.wFormat - 1u);
  textFormat = r.CharFormat(text.wFormat - 1u);
  EXPECT_EQ(fieldFormat.bItalic, 1);
  EXPECT_EQ(field.wFormat, text.wFormat);
}

TEST(BookmarkImport, HeaderMarksTravelWithTheirBlock) {
  PartMap parts = DocumentParts(
      P(T("body")) + "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH1\"/></w:sectPr>");
  AddStoryPart(parts, "rIdH1", true, P(T("h") + Start(4, "Head") + T("ead") + End(4)));
  const Imported im = Import(BuildPackage(parts), {kBoth});
  ASSERT_EQ(im.code, 0);
  EXPECT_EQ(im.SlotText(0, hb::kSlotHeader), u"head");
  EXPECT_EQ(im.SlotMarks(0, hb::kSlotHeader), "1-4 'Head'");
  EXPECT_EQ(im.MainMarks(), "");
}

// Bad input: many bookmarks with duplicate, missing and unmatched ids import,
// each ended range with text a mark.
TEST(BookmarkImport, ManyBookmarksWithBadIds) {
  std::string body;
  body.reserve(4 << 20);
  std::size_t expected = 0;
  for (int i = 0; i < 50000; ++i) {
    std::string p = T("t");
    switch (i % 5) {
      case 0: p = Start(i, "b" + std::to_string(i)) + p + End(i); ++expected; break;
      case 1: p = Start(i - 1, "dup" + std::to_string(i)) + p + End(i - 1); break;
      case 2: p = "<w:bookmarkStart w:name=\"noid\"/>" + p + "<w:bookmarkEnd/>"; break;
      case 3: p = Start(i, "open" + std::to_string(i)) + p + End(1000000 + i); break;
      default: p = p + End(2000000 + i); break;
    }
    body += P(p);
  }
  const Imported im = Import(BuildPackage(DocumentParts(body)), {kBoth});
  ASSERT_EQ(im.code, 0);
  ASSERT_TRUE(im.layout.docData.valid);
  EXPECT_EQ(im.layout.docData.markCount, expected);
  // Every field went with its range: ended ones became marks, the others
  // never ended.
  EXPECT_EQ(im.MainFields().find("kind 4"), std::string::npos);
}

// More ranges than a document record holds marks: the import goes on, and
// the ranges beyond stay fields.  The first ranges lie in the result of a
// code field, where no bookmark field is made.
TEST(BookmarkImport, MarksBeyondTheRecordStayFields) {
  const int inField = 65535;
  std::string body = P("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
                       "<w:r><w:instrText> REF x </w:instrText></w:r>"
                       "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + T("r"));
  body.reserve(6 << 20);
  for (int i = 0; i < inField; ++i) body += P(Start(i, "m" + std::to_string(i)) + T("t") + End(i));
  body += P("<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>");
  for (int i = 0; i < 3; ++i) body += P(T("u") + Start(inField + i, "f" + std::to_string(i)) + T("t") + End(inField + i));
  const Imported im = Import(BuildPackage(DocumentParts(body)), {0x4080400});
  ASSERT_EQ(im.code, 0);
  EXPECT_EQ(im.layout.docData.markCount, 65535);
  const std::string fields = im.MainFields();
  for (int i = 0; i < 3; ++i) EXPECT_NE(fields.find(Field("f" + std::to_string(i))), std::string::npos) << i;
  EXPECT_EQ(fields.find(Field("m0")), std::string::npos);
}

// A bookmark never ended in a story of nothing but empty paragraphs: its
// field goes, and the run it was made in stays as the story's only run (the
// end mark lies in it), so that the story is written.  A start after the
// story's end mark makes no field.
TEST(BookmarkImport, NeverEndedInAnEmptyStory) {
  const std::vector<std::string> bodies = {
      P(Start(1, "A")),
      P(Start(1, "A")) + "<w:sectPr/>",
      Start(1, "A") + P(""),
      P("") + Start(1, "A"),
      P(Start(1, "A") + Start(2, "B")),
      P(Start(1, "A") + T("")),
      P("<w:r/>" + Start(1, "A")),
      P(Start(1, "A")) + P(""),
  };
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    for (DWORD f : {kFields, kBoth}) {
      const Imported im = Import(BuildPackage(DocumentParts(bodies[i])), {f});
      ASSERT_EQ(im.code, 0) << i << " flags " << std::hex << f;
      EXPECT_EQ(im.MainFields(), "") << i;
      EXPECT_EQ(im.MainMarks(), "") << i;
      EXPECT_EQ(im.StoryText(), i + 1 == bodies.size() ? u"\n" : u"") << i;
    }
  }
  // An empty bookmark that ends keeps its field.
  const Imported ended = Import(BuildPackage(DocumentParts(P(Start(1, "A") + End(1)))), {kFields});
  ASSERT_EQ(ended.code, 0);
  EXPECT_EQ(ended.MainFields(), Field("A"));
}

}  // namespace
}  // namespace importcontent
