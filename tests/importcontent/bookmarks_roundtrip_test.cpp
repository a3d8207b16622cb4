// Bookmarks through a round trip: a package imported with the host's flags
// (bookmark fields and ranges, code fields), exported, and imported again
// keeps its range marks (story character counts and names) and bookmark
// fields, story by story; the exported parts hold each bookmark once, with
// package-unique names and ids.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "content_fixture.h"
#include "support/export_call.h"

namespace importcontent {
namespace {

// The bits 0x400 (bookmark fields) and 0x4000000 (bookmark ranges as marks) with 0x80000 added.
// With both bookmark bits set, a range with text ends up as a mark and an empty bookmark stays a
// field, which is why most cases below expect marks and no fields.
constexpr DWORD kHostFlags = 0x4080400;

std::string P(const std::string& inner) { return "<w:p>" + inner + "</w:p>"; }
std::string T(const std::string& text) {
  return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}
// The name goes into the attribute unescaped, so a test name must not hold quotes, ampersands or
// angle brackets.
std::string Start(int id, const std::string& name) {
  return "<w:bookmarkStart w:id=\"" + std::to_string(id) + "\" w:name=\"" + name + "\"/>";
}
std::string End(int id) { return "<w:bookmarkEnd w:id=\"" + std::to_string(id) + "\"/>"; }

// Results of the three steps in order. After a failed step the later members keep their default
// values, so a test looks at the codes before it reads the rest.
struct Trip {
  Imported first, second;
  qztest::ExportedPackage exported;
};

// Both imports run with the same flags, since the flags decide whether a bookmark comes back as a
// field or as a mark; otherwise first and second could not be compared.
Trip RoundTrip(const PartMap& parts, DWORD flags = kHostFlags) {
  Trip t;
  t.first = Import(BuildPackage(parts), {flags});
  if (t.first.code != 0) return t;
  t.exported = qztest::ExportHostBlock(t.first.block);
  if (t.exported.code != 0) return t;
  // The second import reads the exported archive itself, not parts rebuilt from it, so the
  // packaging done by the export is covered too.
  t.second = Import(std::vector<std::uint8_t>(t.exported.archive.begin(), t.exported.archive.end()), {flags});
  return t;
}

// Every w:bookmarkStart of a part has one w:bookmarkEnd of its id, no end
// lacks its start, and no id or name is used twice; the problems found.
std::string CheckPairs(const std::string& part) {
  // Both patterns want the exact attribute order and the self-closing form. A bookmark element
  // written in another way is not matched, and so not checked.
  static const std::regex kStart("<w:bookmarkStart w:id=\"(-?[0-9]+)\" w:name=\"([^\"]*)\"/>");
  static const std::regex kEnd("<w:bookmarkEnd w:id=\"(-?[0-9]+)\"/>");
  std::map<std::string, int> starts, ends;
  std::set<std::string> names;
  std::string problems;
  for (auto it = std::sregex_iterator(part.begin(), part.end(), kStart); it != std::sregex_iterator(); ++it) {
    // The counter is raised before the comparison, so the first start of an id gives 1 and passes,
    // and a repeat is reported. For names, insert returns false in second when the name is already
    // there.
    if (++starts[(*it)[1]] > 1) problems += "id " + (*it)[1].str() + " started twice; ";
    if (!names.insert((*it)[2]).second) problems += "name " + (*it)[2].str() + " twice; ";
  }
  // The starts have been gathered before this loop, so an end is matched to its start by id alone;
  // an end that stands before its start in the text is not reported.
  for (auto it = std::sregex_iterator(part.begin(), part.end(), kEnd); it != std::sregex_iterator(); ++it) {
    if (++ends[(*it)[1]] > 1) problems += "id " + (*it)[1].str() + " ended twice; ";
    if (starts.count((*it)[1]) == 0) problems += "id " + (*it)[1].str() + " ended, never started; ";
  }
  for (const auto& [id, n] : starts)
    if (ends.count(id) == 0) problems += "id " + id + " never ended; ";
  // Empty when the pairs are in order, and also when the part holds no bookmarks, so a test that
  // needs bookmarks to be there must check that by other means.
  return problems;
}

TEST(BookmarkRoundTrip, MainStoryCases) {
  struct Case {
    const char* name;
    std::string body;
    std::string marks;   // of the first and the second import
    std::string fields;
  };
  // Marks read start-end, with the end one past the last character, and a paragraph mark counts as
  // one. In "a second Intro", xabc and its mark take 0 to 4, so the second range starts at 5 and
  // de ends it at 7. In the crossing case B would run 3-5 against A at 1-4; neither holds the
  // other, and B goes.
  const Case cases[] = {
      {"around abc of xabcy", P(T("x") + Start(1, "A") + T("abc") + End(1) + T("y")), "1-4 'A'", ""},
      {"nested bookmarks",
       P(T("x") + Start(1, "Outer") + T("a") + Start(2, "Inner") + T("b") + End(2) + T("c") + End(1) + T("y")),
       "1-4 'Outer'; 2-3 'Inner'", ""},
      {"nested at one start",
       P(T("x") + Start(1, "Outer") + Start(2, "Inner") + T("ab") + End(2) + T("c") + End(1) + T("y")),
       "1-4 'Outer'; 1-3 'Inner'", ""},
      {"a second Intro",
       P(T("x") + Start(1, "Intro") + T("ab") + End(1) + T("c")) + P(Start(2, "Intro") + T("de") + End(2)),
       "1-3 'Intro'; 5-7 'Intro'", ""},
      {"a name that carries the export prefix",
       P(T("x") + Start(1, "qzbm_4_Kept") + T("abc") + End(1)), "1-4 'Kept'", ""},
      {"across paragraphs", P(T("x") + Start(1, "A") + T("a")) + P(T("bc") + End(1) + T("y")), "1-5 'A'", ""},
      {"between paragraphs", P(T("xa")) + Start(1, "A") + P(T("bcy")) + End(1), "3-7 'A'", ""},
      {"at the story's start and end", Start(1, "All") + P(T("abc")) + P(T("de")) + End(1), "0-7 'All'", ""},
      {"crossing: the later is dropped",
       P(T("x") + Start(1, "A") + T("ab") + Start(2, "B") + T("c") + End(1) + T("y") + End(2)), "1-4 'A'",
       ""},
  };
  for (const Case& c : cases) {
    const Trip t = RoundTrip(DocumentParts(c.body));
    ASSERT_EQ(t.first.code, 0) << c.name;
    ASSERT_EQ(t.exported.code, 0) << c.name;
    ASSERT_EQ(t.second.code, 0) << c.name;
    // Both imports are held to the literal text, not just to each other, so a loss that happens
    // the same way twice still shows.
    EXPECT_EQ(t.first.MainMarks(), c.marks) << c.name;
    EXPECT_EQ(t.second.MainMarks(), c.marks) << c.name;
    EXPECT_EQ(t.first.MainFields(), c.fields) << c.name;
    EXPECT_EQ(t.second.MainFields(), c.fields) << c.name;
    EXPECT_EQ(t.second.StoryText(), t.first.StoryText()) << c.name;
    const std::string& document = t.exported.parts.at("word/document.xml");
    EXPECT_EQ(CheckPairs(document), "") << c.name << "\n" << document;
  }
}

// The export keeps the first "Intro" and renames the second. The importer strips the prefix again,
// so the mark comparisons in the other tests see "Intro" twice and cannot show the renaming; this
// test looks at the written XML instead.
TEST(BookmarkRoundTrip, SecondIntroIsWrittenWithThePrefix) {
  const Trip t = RoundTrip(DocumentParts(P(Start(1, "Intro") + T("a") + End(1)) +
                                         P(Start(2, "Intro") + T("b") + End(2))));
  ASSERT_EQ(t.exported.code, 0);
  const std::string& document = t.exported.parts.at("word/document.xml");
  // The opening quote is part of the search, so the prefixed name cannot satisfy it.
  EXPECT_NE(document.find("w:name=\"Intro\""), std::string::npos);
  EXPECT_NE(document.find("w:name=\"qzbm_1_Intro\""), std::string::npos);
}

TEST(BookmarkRoundTrip, HeadersAndFooters) {
  // The three stories deliberately share id 1, and body and footer share the name "Body", so the
  // export has to renumber and rename across parts.
  PartMap parts = DocumentParts(P(Start(1, "Body") + T("body") + End(1)) +
                                "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH1\"/>"
                                "<w:footerReference w:type=\"default\" r:id=\"rIdF1\"/></w:sectPr>");
  AddStoryPart(parts, "rIdH1", true, P(T("h") + Start(1, "Head") + T("ead") + End(1)));
  // The same name in the footer: names are unique in the package.
  AddStoryPart(parts, "rIdF1", false, P(Start(1, "Body") + T("foot") + End(1)));
  const Trip t = RoundTrip(parts);
  ASSERT_EQ(t.second.code, 0);
  // Positions restart at 0 in each story: the header's range begins at 1 because of its own "h",
  // whatever the body holds. The footer's name comes back as "Body" after the second import
  // although it was exported under another one.
  for (const Imported* im : {&t.first, &t.second}) {
    EXPECT_EQ(im->MainMarks(), "0-4 'Body'");
    EXPECT_EQ(im->SlotMarks(0, hb::kSlotHeader), "1-4 'Head'");
    EXPECT_EQ(im->SlotMarks(0, hb::kSlotFooter), "0-4 'Body'");
  }
  std::string all;
  for (const auto& [name, bytes] : t.exported.parts) {
    // The rfind with position 0 is a prefix test: parts outside word/ and the relationship parts
    // are passed over.
    if (name.rfind("word/", 0) != 0 || name.find(".rels") != std::string::npos) continue;
    EXPECT_EQ(CheckPairs(bytes), "") << name;
    // Joining the parts lets CheckPairs see a clash between two of them, which the check of a
    // single part cannot find.
    all += bytes;
  }
  // Ids and names once in the package.
  EXPECT_EQ(CheckPairs(all), "");
}

TEST(BookmarkRoundTrip, LongStoryAcrossBlocks) {
  // Bookmarks throughout a story cut into several blocks: their positions
  // are counts of the whole story.
  std::string body;
  // The expected marks are built along with the body. The text is plain ASCII, so size() is the
  // character count, and the paragraph mark adds one: paragraph 0 has 29 characters and gives 0-29
  // 'b0', and paragraph 1 begins at 30.
  std::string expected;
  std::size_t count = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string text = "paragraph " + std::to_string(i) + " of the long story";
    body += P(Start(i, "b" + std::to_string(i)) + T(text) + End(i));
    if (!expected.empty()) expected += "; ";
    expected += std::to_string(count) + "-" + std::to_string(count + text.size()) + " 'b" + std::to_string(i) + "'";
    count += text.size() + 1;
  }
  const Trip t = RoundTrip(DocumentParts(body));
  ASSERT_EQ(t.second.code, 0);
  // Guards the purpose of the test: if the story fitted into one block, positions counted per
  // block would pass unnoticed.
  ASSERT_GT(t.first.layout.blocks.size(), 2u);
  EXPECT_EQ(t.first.MainMarks(), expected);
  EXPECT_EQ(t.second.MainMarks(), expected);
  EXPECT_EQ(CheckPairs(t.exported.parts.at("word/document.xml")), "");
}


// A reader of the format finds every exported bookmark: soffice's HTML of
// the export has an anchor of each name written.
TEST(BookmarkRoundTrip, SofficeFindsAnAnchorPerBookmark) {
  // The shell's command -v gives a nonzero status when the program is not found; the test is then
  // skipped, not failed.
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "soffice not installed";
  const Trip t = RoundTrip(DocumentParts(
      P(T("x") + Start(1, "Intro") + T("abc") + End(1) + T("y")) +
      P(Start(2, "Outer") + T("a") + Start(3, "Inner") + T("b") + End(3) + T("c") + End(2)) +
      P(Start(4, "Intro") + T("again") + End(4))));
  ASSERT_EQ(t.exported.code, 0);
  const std::string& document = t.exported.parts.at("word/document.xml");
  static const std::regex kName("<w:bookmarkStart w:id=\"[0-9]+\" w:name=\"([^\"]*)\"/>");
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(document.begin(), document.end(), kName); it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1]);
  // Pins the names in document order, so the anchor loop below cannot pass on an empty list. The
  // renamed "Intro" carries the number 1 although three bookmarks stand before it.
  ASSERT_EQ(names, (std::vector<std::string>{"Intro", "Outer", "Inner", "qzbm_1_Intro"}));
  // The process id in the name keeps test processes running at the same time out of each other's
  // files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qz_bookmark_html_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The stream is a temporary, destroyed at the end of this statement; the file is therefore
  // flushed and closed before soffice opens it.
  std::ofstream(dir / "bookmarks.docx", std::ios::binary)
      .write(reinterpret_cast<const char*>(t.exported.archive.data()),
             static_cast<std::streamsize>(t.exported.archive.size()));
  // A profile inside the temporary directory keeps the conversion apart from the user's own
  // settings and from a running soffice. If it hangs, timeout ends it after 300 seconds with a
  // nonzero status, and the assertion below fails.
  const std::string cmd = "timeout 300 soffice --headless -env:UserInstallation=file://" + dir.string() +
                          "/profile --convert-to html --outdir " + dir.string() + " " +
                          (dir / "bookmarks.docx").string() + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(dir / "bookmarks.html", std::ios::binary);
  const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The HTML is already in memory, so the directory can go before the assertions that may end the
  // test. A missing output file reads as an empty string and is caught by the next line.
  std::filesystem::remove_all(dir);
  ASSERT_FALSE(html.empty());
  for (const std::string& name : names) {
    // An anchor may be written with either attribute, so both are accepted. The closing quote
    // keeps a longer name from matching.
    EXPECT_TRUE(html.find("name=\"" + name + "\"") != std::string::npos ||
                html.find("id=\"" + name + "\"") != std::string::npos)
        << name << "\n" << html;
  }
}


// The bookmark fields of the main story's first block as "name@position",
// the position the story's count before the run that carries the field.
std::string BookmarkFieldsAt(const Imported& im) {
  // Works in two passes: the field records give the name for each bookmark field id, then the
  // runs, in order, give the place where that id stands. A block that cannot be parsed yields a
  // text that equals no expected value.
  CHostBlockReader r;
  if (im.layout.blocks.empty() || r.TryParse(im.layout.blocks[0], im.layout.end, 0) != 0) return "<bad block>";
  std::map<WORD, std::string> names;
  for (const HB_RECORD_REF& ref : r.Fields()) {
    HB_FIELD head;
    // Copied out because the record is a plain byte range, with no promise that it is aligned for
    // the struct.
    std::memcpy(&head, ref.p, sizeof head);
    if (head.bKind != hb::kFieldBookmark) continue;
    std::u16string name;
    // The name follows the header as little-endian 16-bit units, so 45 00 is "E". It ends at a
    // zero unit or at the end of the record; testing at + 1 keeps a trailing odd byte from being
    // read as half a unit.
    for (std::size_t at = sizeof head; at + 1 < ref.size && (ref.p[at] | ref.p[at + 1]) != 0; at += 2)
      name.push_back(static_cast<char16_t>(ref.p[at] | (ref.p[at + 1] << 8)));
    names[head.wId] = Utf8(name);
  }
  std::string out;
  for (std::size_t i = 0; i < r.RunCount(); ++i) {
    const HB_CHAR_RUN run = r.Run(i);
    if (run.bFieldKind != hb::kFieldBookmark || names.count(run.wFieldId) == 0) continue;
    if (!out.empty()) out += "; ";
    // wStart counts from 1. For "E" after "xa" the run starts at 3, which gives E@2.
    out += names[run.wFieldId] + "@" + std::to_string(run.wStart - 1);
  }
  return out;
}

// MainFields tells which fields there are but not where, so these cases compare positions through
// BookmarkFieldsAt.
TEST(BookmarkRoundTrip, EmptyBookmarksStayWhereTheyStand) {
  struct Case {
    const char* name;
    std::string body;
    std::string fields;
  };
  // Positions count paragraph marks as well: ab and its mark take 0 to 2, so a bookmark opening
  // the next paragraph is E@3. In the last case R covers 1-3 and becomes a mark, so E alone is
  // listed.
  const Case cases[] = {
      {"between two letters", P(T("xa") + Start(1, "E") + End(1) + T("by")), "E@2"},
      {"two at one position: the first stays", P(T("xa") + Start(1, "E") + End(1) + Start(2, "F") + End(2) + T("b")),
       "E@2"},
      {"at the start of a paragraph", P(T("ab")) + P(Start(1, "E") + End(1) + T("cd")), "E@3"},
      {"beside a range", P(T("x") + Start(1, "R") + T("ab") + End(1) + Start(2, "E") + End(2) + T("c")), "E@3"},
  };
  for (const Case& c : cases) {
    const Trip t = RoundTrip(DocumentParts(c.body));
    ASSERT_EQ(t.second.code, 0) << c.name;
    EXPECT_EQ(BookmarkFieldsAt(t.first), c.fields) << c.name;
    EXPECT_EQ(BookmarkFieldsAt(t.second), c.fields) << c.name;
    EXPECT_EQ(t.second.MainMarks(), t.first.MainMarks()) << c.name;
    EXPECT_EQ(t.second.StoryText(), t.first.StoryText()) << c.name;
    EXPECT_EQ(CheckPairs(t.exported.parts.at("word/document.xml")), "") << c.name;
  }
}

TEST(BookmarkRoundTrip, LinksNameAnExistingBookmark) {
  // A second "Intro" is written under another name; the link to "Intro"
  // still finds one of that name.
  const Trip t = RoundTrip(DocumentParts(
      P(Start(1, "Intro") + T("abc") + End(1)) + P(Start(2, "Intro") + T("de") + End(2)) +
      P("<w:hyperlink w:anchor=\"Intro\">" + T("see") + "</w:hyperlink>")));
  ASSERT_EQ(t.second.code, 0);
  const std::string& document = t.exported.parts.at("word/document.xml");
  // A link may be written as a field code with the \l switch or as a w:anchor attribute. One
  // alternative matches at a time, so the target is taken from whichever group took part.
  static const std::regex kAnchor("\\\\l \"([^\"]*)\"|w:anchor=\"([^\"]*)\"");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(document, m, kAnchor)) << document;
  const std::string target = m[1].matched ? m[1].str() : m[2].str();
  EXPECT_EQ(target, "Intro");
  // Id 0 together with the target name ties the link to the first bookmark, the one that kept its
  // plain name.
  EXPECT_NE(document.find("<w:bookmarkStart w:id=\"0\" w:name=\"" + target + "\"/>"), std::string::npos);
  for (const Imported* im : {&t.first, &t.second}) {
    EXPECT_EQ(im->MainMarks(), "0-3 'Intro'; 4-6 'Intro'");
    EXPECT_NE(im->MainFields().find("kind 2 param 0 data Intro| text 'see'"), std::string::npos)
        << im->MainFields();
  }
}

// The bookmark encloses a form field whose own name is also "Text1". The form field (kind 7) must
// survive both imports, and no bookmark field (kind 4) may appear beside it.
TEST(BookmarkRoundTrip, FormFieldKeepsNoBookmarkFieldOfItsName) {
  const std::string fieldChar = "<w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData><w:name w:val=\"Text1\"/>"
                                "</w:ffData></w:fldChar></w:r>";
  const std::string body =
      P(T("x") + Start(0, "Text1") + fieldChar +
        "<w:r><w:instrText xml:space=\"preserve\"> FORMTEXT </w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + T("v") +
        "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>" + End(0) + T("after"));
  // The second value lacks the 0x4000000 bit. There a range with text normally stays a bookmark
  // field, so the missing kind 4 cannot be put down to the range having become a mark.
  for (const DWORD flags : {DWORD{0x4080400}, DWORD{0x80400}}) {
    const Trip t = RoundTrip(DocumentParts(body), flags);
    ASSERT_EQ(t.second.code, 0) << std::hex << flags;
    for (const Imported* im : {&t.first, &t.second}) {
      const std::string fields = im->MainFields();
      // The space after the digit keeps a kind of two digits, such as 40, from matching.
      EXPECT_EQ(fields.find("kind 4 "), std::string::npos) << std::hex << flags << ": " << fields;
      EXPECT_NE(fields.find("kind 7 "), std::string::npos) << std::hex << flags << ": " << fields;
    }
    EXPECT_EQ(t.second.MainMarks(), t.first.MainMarks()) << std::hex << flags;
    EXPECT_EQ(CheckPairs(t.exported.parts.at("word/document.xml")), "") << std::hex << flags;
  }
}

}  // namespace
}  // namespace importcontent
