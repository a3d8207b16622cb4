// qzdocx roundtrip of a package with document properties, a field, a
// bookmark and a content control: what the filter carries reaches the
// exported package once, through the host block and through the settings
// record the import fills and the export reads.
//
// A row whose feature is not converted yet is marked pending with the
// reason and skipped; a pending row that starts to pass fails, so that the
// mark is taken off when the feature lands.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "package/zip.h"
#include "support/zip_builder.h"
#include "tool_runner.h"

namespace qztool {
namespace {

// The bookmark encloses only the word seven, the field is spread over five runs, and the content
// control wraps a whole paragraph. The literal starts right at the XML declaration, because XML
// allows nothing in front of it. Names and texts here are repeated in kRows, so a change must be
// made in both places.
constexpr const char* kDocument = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>
<w:p><w:r><w:t xml:space="preserve">The ferry left at </w:t></w:r><w:bookmarkStart w:id="0" w:name="qzDeparture"/><w:r><w:t>seven</w:t></w:r><w:bookmarkEnd w:id="0"/></w:p>
<w:p><w:r><w:t xml:space="preserve">Logged by </w:t></w:r><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> AUTHOR \* MERGEFORMAT </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>Ann Harbourmaster</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>
<w:sdt><w:sdtPr><w:alias w:val="Weather"/><w:tag w:val="qzWeather"/><w:id w:val="4242"/></w:sdtPr><w:sdtContent><w:p><w:r><w:t>Wind north-west, steady</w:t></w:r></w:p></w:sdtContent></w:sdt>
<w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr>
</w:body></w:document>)";

// The creator is the same text as the stored result of the AUTHOR field in kDocument, so the
// expected paragraph is the same whether the result is carried over or worked out again.
constexpr const char* kCore = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<dc:title>Harbour log</dc:title><dc:subject>Crossings</dc:subject><dc:creator>Ann Harbourmaster</dc:creator>
<cp:keywords>ferry,gulls</cp:keywords>
<dcterms:created xsi:type="dcterms:W3CDTF">2021-03-04T05:06:07Z</dcterms:created>
<dcterms:modified xsi:type="dcterms:W3CDTF">2022-08-09T10:11:12Z</dcterms:modified>
</cp:coreProperties>)";

constexpr const char* kApp = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"><Application>Quayside Writer</Application></Properties>)";

// The number is written with a decimal comma on purpose for the UserProperties row, which expects
// 3.5 in the export.
constexpr const char* kCustom = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"><property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="2" name="Reviewer"><vt:lpwstr>Bo Pilot</vt:lpwstr></property><property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="3" name="Draught"><vt:r8>3,5</vt:r8></property></Properties>)";

// Builds the input package in memory. A part has to appear in three places to be found and
// understood: as an entry, as an Override in the content types and as a relationship target.
std::vector<std::uint8_t> FixturePackage() {
  qztest::ZipBuilder zip;
  zip.Add("[Content_Types].xml", R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>
<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>
<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>
<Override PartName="/docProps/custom.xml" ContentType="application/vnd.openxmlformats-officedocument.custom-properties+xml"/>
</Types>)");
  zip.Add("_rels/.rels", R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/>
<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties" Target="docProps/custom.xml"/>
</Relationships>)");
  zip.Add("word/document.xml", kDocument);
  zip.Add("docProps/core.xml", kCore);
  zip.Add("docProps/app.xml", kApp);
  zip.Add("docProps/custom.xml", kCustom);
  return zip.Build();
}

// The parts of the exported package, as text ("" for a missing part).
struct Exported {
  std::string document, core, app, custom;
};

// A part that is absent and one that cannot be unpacked both give "", so a caller cannot tell them
// apart. The part is unpacked only after the lookup has succeeded.
std::string PartText(const ZipPackage& zip, std::string_view name) {
  Part part;
  std::vector<std::uint8_t> bytes;
  if (!zip.FindPartUtf8(name, part) || part.ExtractData(bytes) != kZipOk) return "";
  return std::string(bytes.begin(), bytes.end());
}

// The search resumes one character after the last hit, so overlapping hits count too: "aa" occurs
// twice in "aaa". The match is plain text and sees case, attribute order and spacing.
std::size_t Count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The text of each non-empty paragraph: its w:t contents joined.
std::vector<std::string> ParagraphTexts(const std::string& document) {
  std::vector<std::string> paragraphs;
  std::string current;
  // The loop has no step of its own: each pass moves at behind the tag it found, either by one
  // character or past a whole text element.
  for (std::size_t at = 0; at < document.size();) {
    const std::size_t tag = document.find('<', at);
    if (tag == std::string::npos) break;
    // The end tag closes the paragraph, so runs split across several w:t elements have been joined
    // by then. A paragraph without text adds nothing to the list.
    if (document.compare(tag, 6, "</w:p>") == 0) {
      if (!current.empty()) paragraphs.push_back(current);
      current.clear();
    } else if (document.compare(tag, 5, "<w:t>") == 0 || document.compare(tag, 5, "<w:t ") == 0) {
      // Only "<w:t>" or "<w:t " leads here, which keeps out longer names such as w:tag and w:tab.
      // If no > follows, open is npos and the second search finds nothing either.
      const std::size_t open = document.find('>', tag);
      const std::size_t close = document.find("</w:t>", open);
      if (open == std::string::npos || close == std::string::npos) break;
      // The characters are taken as they stand in the XML, so an entity such as &amp; would stay
      // encoded.
      current += document.substr(open + 1, close - open - 1);
      // Skips the 6 characters of the end tag.
      at = close + 6;
      continue;
    }
    at = tag + 1;
  }
  return paragraphs;
}

struct Row {
  // Becomes the last part of the test name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  // Why the row cannot pass yet; empty once the feature is converted.
  const char* pending;
  // Empty when the exported package keeps the feature, else what is missing.
  std::string (*check)(const Exported&);
};

// Each text once in the part.
std::string Once(const std::string& part, const char* partName,
                 std::initializer_list<std::string_view> texts) {
  std::string missing;
  for (std::string_view t : texts) {
    const std::size_t n = Count(part, t);
    // Zero and duplicates are both reported, since a feature must reach the export exactly once. A
    // title written twice adds a line that begins "core has 2 of".
    if (n != 1) missing += std::string(partName) + " has " + std::to_string(n) + " of " +
                           std::string(t) + "\n";
  }
  return missing;
}

const Row kRows[] = {
    {"Text", "",
     [](const Exported& e) {
       // Holds the field result but not the instruction, because the instruction sits in
       // w:instrText, which ParagraphTexts does not collect.
       const std::vector<std::string> expected = {
           "The ferry left at seven", "Logged by Ann Harbourmaster", "Wind north-west, steady"};
       const std::vector<std::string> texts = ParagraphTexts(e.document);
       std::string missing;
       if (texts != expected) {
         for (const std::string& t : texts) missing += "paragraph \"" + t + "\"\n";
       }
       return missing;
     }},
    {"Title", "",
     [](const Exported& e) { return Once(e.core, "core", {"<dc:title>Harbour log</dc:title>"}); }},
    {"DocumentInformation", "",
     [](const Exported& e) {
       // The two time values are matched between > and < only, so the export may write their
       // elements with other attributes.
       return Once(e.core, "core",
                   {"<dc:subject>Crossings</dc:subject>", "<dc:creator>Ann Harbourmaster</dc:creator>",
                    "<cp:keywords>ferry,gulls</cp:keywords>", ">2021-03-04T05:06:07Z<",
                    ">2022-08-09T10:11:12Z<"}) +
              Once(e.app, "app", {"<Application>Quayside Writer</Application>"});
     }},
    {"UserProperties", "",
     [](const Exported& e) {
       // The value came in as 3,5 and must leave with a decimal point.
       return Once(e.custom, "custom",
                   {"name=\"Reviewer\"", "<vt:lpwstr>Bo Pilot</vt:lpwstr>", "name=\"Draught\"",
                    "<vt:r8>3.5</vt:r8>"});
     }},
    {"Field", "",
     [](const Exported& e) {
       // One begin, one separate and one end mean that the field was neither doubled nor flattened
       // to its result text.
       return Once(e.document, "document",
                   {"fldCharType=\"begin\"", "AUTHOR", "fldCharType=\"separate\"",
                    "fldCharType=\"end\""});
     }},
    {"Bookmark", "",
     [](const Exported& e) {
       // The id is not looked for, so the export may number bookmarks afresh. The space after each
       // element name ends the match at the full name.
       return Once(e.document, "document",
                   {"<w:bookmarkStart ", "w:name=\"qzDeparture\"", "<w:bookmarkEnd "});
     }},
    {"ContentControl", "",
     [](const Exported& e) {
       // The tag identifies the control; its alias and id are not checked.
       return Once(e.document, "document", {"<w:sdt>", "<w:tag w:val=\"qzWeather\"/>", "<w:sdtContent>"});
     }},
};

// GoogleTest finds this overload through the type of its argument and prints the row's name
// instead of the raw bytes of the struct.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// One tool run serves all rows: SetUpTestSuite runs before the first of them and leaves its
// results in static members, which the tests only read. Each row then judges the same exported
// package.
class RoundTripKeeps : public ::testing::TestWithParam<Row> {
 protected:
  static void SetUpTestSuite() {
    // The folder object ends with this function, so whatever the tests need is copied into the
    // static members before then.
    ScratchFolder folder("roundtrip_keeps");
    const std::vector<std::uint8_t> package = FixturePackage();
    WriteFile(folder / "in.docx", std::string(package.begin(), package.end()));
    const ToolRun r = RunTool({"roundtrip", folder / "in.docx", folder / "out.docx"});
    status_ = r.status;
    errors_ = r.err;
    bytes_ = ReadFile(folder / "out.docx");
    ZipPackage zip;
    // On an unreadable package the parts stay empty, and each row then stops at the check for a
    // document part.
    if (!zip.Open(bytes_.data(), bytes_.size())) return;
    exported_.document = PartText(zip, "word/document.xml");
    exported_.core = PartText(zip, "docProps/core.xml");
    exported_.app = PartText(zip, "docProps/app.xml");
    exported_.custom = PartText(zip, "docProps/custom.xml");
  }

  static int status_;
  static std::string errors_;
  static std::string bytes_;
  static Exported exported_;
};

// Not 0, so the status check in the test cannot pass unless the tool run has set it.
int RoundTripKeeps::status_ = -1;
std::string RoundTripKeeps::errors_;
std::string RoundTripKeeps::bytes_;
Exported RoundTripKeeps::exported_;

TEST_P(RoundTripKeeps, Feature) {
  // The status comes first: if the tool failed, its error text says more than a list of missing
  // features.
  ASSERT_EQ(status_, 0) << errors_;
  ASSERT_FALSE(exported_.document.empty()) << "no document part in the exported package";
  const Row& row = GetParam();
  const std::string missing = row.check(exported_);
  // A pending row still runs its check. With something missing it is skipped with its reason; with
  // nothing missing it fails. FAIL returns from the test, so the skip below is not reached then.
  if (*row.pending != 0) {
    if (missing.empty()) FAIL() << "kept now: take the pending mark off this row";
    GTEST_SKIP() << "pending: " << row.pending;
  }
  EXPECT_EQ(missing, "") << "document:\n" << exported_.document << "\ncore:\n" << exported_.core;
}

// Makes one test from each row, so the Title row runs as Rows/RoundTripKeeps.Feature/Title and can
// be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Rows, RoundTripKeeps, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace qztool
