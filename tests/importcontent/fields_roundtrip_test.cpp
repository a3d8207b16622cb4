// Fields through a round trip: a package imported with the host's flags,
// exported, and imported again gives the same field records (kind,
// parameter, data) and the same runs carrying them, story by story.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "content_fixture.h"
#include "support/export_call.h"

namespace importcontent {
namespace {

// Sends packages through import, export and a second import, and checks that the fields come out
// the same. Cases builds the table that drives two tests: one compares the records and runs of
// both imports, the other writes the exported packages to disk and lets outside programs read
// them. Another test looks closely at a TOC cut across two blocks. FieldsAndRuns turns an import
// into one string, so a whole story set is compared at once. The tests share no changing state;
// the outside programs are optional, and the last test is skipped when neither is there.
constexpr DWORD kHostFlags = 0x4080400;

std::string R(const std::string& inner) { return "<w:r>" + inner + "</w:r>"; }
std::string P(const std::string& inner) { return "<w:p>" + inner + "</w:p>"; }
std::string T(const std::string& text) { return R("<w:t xml:space=\"preserve\">" + text + "</w:t>"); }
// The inner markup is for the w:ffData of a form field, which belongs inside the begin mark. When
// it is empty the element closes itself.
std::string Char(const std::string& type, const std::string& inner = "") {
  return R("<w:fldChar w:fldCharType=\"" + type + "\"" +
           (inner.empty() ? "/>" : ">" + inner + "</w:fldChar>"));
}
std::string Instr(const std::string& text) {
  return R("<w:instrText xml:space=\"preserve\">" + text + "</w:instrText>");
}
std::string Field(const std::string& instruction, const std::string& result) {
  return Char("begin") + Instr(instruction) + Char("separate") + result + Char("end");
}
// The sectPr is written even when it has no content, and it comes after the paragraphs because it
// is the last child of the body.
std::string Body(const std::string& paragraphs, const std::string& sectPr = "") {
  return paragraphs + "<w:sectPr>" + sectPr + "</w:sectPr>";
}

// A package whose main part has the body, with an External hyperlink
// relationship "rIdL".
PartMap WithLink(const std::string& body) {
  PartMap parts = DocumentParts(body);
  // The relationships part has to be in the map already. Otherwise operator[] would add an empty
  // string, rfind would find no closing tag, and insert would throw.
  std::string& rels = parts["word/_rels/document.xml.rels"];
  // A relationship must stand inside the root element, so it goes in just before the closing tag,
  // after those already present.
  rels.insert(rels.rfind("</Relationships>"),
              "<Relationship Id=\"rIdL\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
              "2006/relationships/hyperlink\" Target=\"http://example.com/guide.htm\" "
              "TargetMode=\"External\"/>");
  return parts;
}

PartMap FooterPageFields() {
  std::string footer;
  // Five formats with a PAGE and a NUMPAGES each make ten fields. FooterInstructions lists the
  // same keywords in the same order, and so do the expected records, so a change here must be made
  // in all three places.
  for (const char* keyword : {"Arabic", "ROMAN", "roman", "ALPHABETIC", "alphabetic"}) {
    footer += P(T("Page ") + Field(std::string(" PAGE \\* ") + keyword + " ", T("1")) + T(" of ") +
                Field(std::string(" NUMPAGES \\* ") + keyword + " ", T("3")));
  }
  PartMap parts = DocumentParts(
      Body(P(T("body")), "<w:footerReference w:type=\"default\" r:id=\"rIdF1\"/>"));
  AddStoryPart(parts, "rIdF1", false, footer);
  return parts;
}

// The wrapper is common to the three kinds of form field. Its help text holds an escaped
// ampersand, so the round trip also shows whether escaping is done once and not twice.
std::string FormFieldData(const std::string& name, const std::string& kind) {
  return "<w:ffData><w:name w:val=\"" + name +
         "\"/><w:enabled/><w:calcOnExit w:val=\"0\"/>"
         "<w:helpText w:type=\"text\" w:val=\"a&amp;b\"/>" + kind + "</w:ffData>";
}

PartMap FormFields() {
  const std::string text = FormFieldData(
      "Text1", "<w:textInput><w:default w:val=\"dflt\"/><w:maxLength w:val=\"12\"/></w:textInput>");
  const std::string box = FormFieldData(
      "Check1", "<w:checkBox><w:size w:val=\"20\"/><w:sizeAuto w:val=\"0\"/><w:checked/></w:checkBox>");
  // The result 40 lies outside the two entries on purpose: the first import keeps it and the
  // export drops it, which the table's dropped string accounts for.
  const std::string list = FormFieldData(
      "Drop1", "<w:ddList><w:result w:val=\"40\"/><w:default w:val=\"1\"/><w:listEntry w:val=\"one\"/>"
               "<w:listEntry w:val=\"two\"/></w:ddList>");
  // FORMTEXT has a separator and a result, so its record covers "dflt". The check box and the
  // drop-down go straight from instruction to end and get records with empty text.
  return DocumentParts(Body(P(T("a") + Char("begin", text) + Instr(" FORMTEXT ") + Char("separate") +
                              T("dflt") + Char("end") + T("b") + Char("begin", box) +
                              Instr(" FORMCHECKBOX ") + Char("end") + T("c") + Char("begin", list) +
                              Instr(" FORMDROPDOWN ") + Char("end") + T("d"))));
}

// A TOC whose result runs over many paragraphs, more than the block writer
// keeps together, so that the field is cut across two text blocks.
PartMap LongToc() {
  // Each paragraph is 99 characters and a paragraph end, 100 units. With the 699 made in the loop
  // that gives 70000 units in one field, enough to need a second block.
  std::string body = P(Char("begin") + Instr(" TOC \\o \"1-3\" \\h \\z ") + Char("separate") +
                       T(std::string(99, 'x')));
  for (int i = 1; i < 700; ++i) {
    std::string line = "Heading " + std::to_string(i) + " ";
    // Pads with dots to a fixed width: "Heading 1 " has 10 characters and gets 89 dots, so the
    // total length doesn't depend on the digits of i.
    line.resize(99, '.');
    // Just the last paragraph carries the end mark, which keeps the field open over the 698 before
    // it in the loop.
    body += P(T(line) + (i == 699 ? Char("end") : ""));
  }
  // The paragraph after the field lets a test see that the field stops where it should and does
  // not swallow what follows.
  return DocumentParts(Body(body + P(T("after"))));
}

// expected is looked for as a part of the first import's string, so it may be a fragment: the TOC
// case gives its data and leaves out the long text. dropped and replacement are applied to the
// first import's string before it is compared with the second.
struct RoundTripCase {
  const char* name;
  PartMap parts;
  const char16_t* fieldNames = nullptr;  // the host's list of kept fields
  // What the first import must hold, and (when not empty) the one record
  // that the export does not keep with the record the second import has
  // in its place.
  std::string expected;
  std::string dropped = "";
  std::string replacement = "";
  // The instruction of each field of the exported package, "part [text]".
  std::vector<std::string> instructions = {};
};

// The part name, a blank and the bracketed instruction match the lines that the client test puts
// together from the script's output.
std::string Main(const std::string& instruction) {
  return "/word/document.xml [" + instruction + "]";
}

std::vector<std::string> FooterInstructions() {
  std::vector<std::string> out;
  for (const char* keyword : {"Arabic", "ROMAN", "roman", "ALPHABETIC", "alphabetic"}) {
    for (const char* name : {"PAGE", "NUMPAGES"}) {
      // The exported field carries \* MERGEFORMAT although the source has none: page fields are
      // stored as a kind and a number, and the instruction is written anew from those. The part
      // name is the exporter's, not that of the imported package.
      out.push_back(std::string("/word/footer0001.xml [ ") + name + " \\* " + keyword +
                    " \\* MERGEFORMAT ]");
    }
  }
  return out;
}

// Both tests call this and get their own copy. Without a list, a hyperlink becomes kind 1 with
// target and anchor joined by "#", or kind 2 when it has just an anchor; with HYPERLINK in the
// list it stays a kind 7 code field with its switches. That list's literal ends in a written NUL
// and the compiler's own, which together close the name and the list. SEQ's ARABIC is stored as
// Arabic, and so it is exported that way.
std::vector<RoundTripCase> Cases() {
  return {
      {"page numbers and counts in a footer", FooterPageFields(), nullptr,
       "kind 3 param 30001 data  text '' runs 1; kind 9 param 30000 data  text '' runs 1; "
       "kind 3 param 60001 data  text '' runs 1; kind 9 param 60000 data  text '' runs 1; "
       "kind 3 param 70001 data  text '' runs 1; kind 9 param 70000 data  text '' runs 1; "
       "kind 3 param 50001 data  text '' runs 1; kind 9 param 50000 data  text '' runs 1; "
       "kind 3 param 40001 data  text '' runs 1; kind 9 param 40000 data  text '' runs 1",
       "", "", FooterInstructions()},
      {"REF, PAGEREF and SEQ with switches",
       DocumentParts(Body(P(Field(" REF _Ref1 \\h ", T("one")) + T(" ") +
                            Field(" PAGEREF _Toc2 \\h \\* MERGEFORMAT ", T("2")) + T(" ") +
                            Field(" SEQ Figure \\* ARABIC \\s 1 ", T("3"))))),
       nullptr,
       "kind 7 param 0 data REF|_Ref1|\\h|| text 'one' runs 1; "
       "kind 7 param 0 data PAGEREF|_Toc2|\\h|\\* MERGEFORMAT|| text '2' runs 1; "
       "kind 7 param 0 data SEQ|Figure|\\* Arabic|\\s 1|| text '3' runs 1", "", "",
       {Main(" REF _Ref1 \\h "), Main(" PAGEREF _Toc2 \\h \\* MERGEFORMAT "),
        Main(" SEQ Figure \\* Arabic \\s 1 ")}},
      {"XE without a result",
       DocumentParts(Body(P(T("entry") + Char("begin") + Instr(" XE \"Entry\" ") + Char("end") +
                            T(" more")))),
       nullptr, "kind 7 param 0 data XE|\"Entry\"|| text '' runs 1", "", "",
       {Main(" XE \"Entry\" ")}},
      {"EMBED as text",
       DocumentParts(Body(P(T("a") + Field(" EMBED Package ", T("object")) + T("b")))), nullptr,
       ""},
      {"w:hyperlink to a target with an anchor, and to an anchor",
       WithLink(Body(P("<w:hyperlink r:id=\"rIdL\" w:anchor=\"sec\">" + T("guide") +
                       "</w:hyperlink>" + T(" and ") + "<w:hyperlink w:anchor=\"Intro\">" +
                       T("intro") + "</w:hyperlink>"))),
       nullptr,
       "kind 1 param 0 data http://example.com/guide.htm#sec| text 'guide' runs 1; "
       "kind 2 param 0 data Intro| text 'intro' runs 1", "", "",
       {Main(" HYPERLINK \"http://example.com/guide.htm\" \\l \"sec\" "),
        Main(" HYPERLINK \\l \"Intro\" ")}},
      {"HYPERLINK fields with \\l",
       DocumentParts(Body(P(Field(" HYPERLINK \\l \"Intro\" ", T("intro")) + T(" ") +
                            Field(" HYPERLINK \"http://example.com/a.htm\" \\l \"x\" ",
                                  T("a"))))),
       nullptr,
       "kind 2 param 0 data Intro| text 'intro' runs 1; "
       "kind 1 param 0 data http://example.com/a.htm#x| text 'a' runs 1", "", "",
       {Main(" HYPERLINK \\l \"Intro\" "),
        Main(" HYPERLINK \"http://example.com/a.htm\" \\l \"x\" ")}},
      {"HYPERLINK kept as a code field",
       WithLink(Body(P("<w:hyperlink r:id=\"rIdL\" w:tooltip=\"Read it\" w:tgtFrame=\"_blank\">" +
                       T("guide") + "</w:hyperlink>" + T(" ") +
                       Field(" HYPERLINK \"http://example.com/b.htm\" \\o \"tip\" \\t \"_top\" ",
                             T("b"))))),
       u"HYPERLINK\0",
       "kind 7 param 0 data HYPERLINK|\"http://example.com/guide.htm\"|\\o \"Read it\"|"
       "\\t \"_blank\"|\\h|| text 'guide' runs 1; "
       "kind 7 param 0 data HYPERLINK|\"http://example.com/b.htm\"|\\o \"tip\"|\\t \"_top\"|| "
       "text 'b' runs 1", "", "",
       {Main(" HYPERLINK \"http://example.com/guide.htm\" \\o \"Read it\" \\t \"_blank\" \\h "),
        Main(" HYPERLINK \"http://example.com/b.htm\" \\o \"tip\" \\t \"_top\" ")}},
      {"form fields", FormFields(), nullptr,
       "kind 7 param 0 data FORMTEXT|w:name w:val=\"Text1\"|w:enabled w:val=\"true\"|"
       "w:calcOnExit w:val=\"false\"|w:helpText w:val=\"a&amp;b\"|w:default w:val=\"dflt\"|"
       "w:maxLength w:val=\"12\"|w:type w:val=\"regular\"|| text 'dflt' runs 1; "
       "kind 7 param 0 data FORMCHECKBOX|w:name w:val=\"Check1\"|w:enabled w:val=\"true\"|"
       "w:calcOnExit w:val=\"false\"|w:helpText w:val=\"a&amp;b\"|w:checked w:val=\"true\"|"
       "w:size w:val=\"20\"|w:sizeAuto w:val=\"false\"|| text '' runs 1; "
       "kind 7 param 0 data FORMDROPDOWN|w:name w:val=\"Drop1\"|w:enabled w:val=\"true\"|"
       "w:calcOnExit w:val=\"false\"|w:helpText w:val=\"a&amp;b\"|w:listEntry w:val=\"one\"|"
       "w:listEntry w:val=\"two\"|w:default w:val=\"1\"|w:result w:val=\"40\"|| text '' runs 1",
       // A drop-down result beyond the list's 25 entries is not written.
       "w:result w:val=\"40\"|", "", {Main(" FORMTEXT "), Main(" FORMCHECKBOX "), Main(" FORMDROPDOWN ")}},
      {"a TOC cut across two text blocks", LongToc(), nullptr,
       "kind 7 param 0 data TOC|\\o \"1-3\"|\\h|\\z||", "", "",
       {Main(" TOC \\o \"1-3\" \\h \\z ")}},
  };
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // The test for an empty from stops the loop at once; find would otherwise match at the same
  // place for ever. The search goes on behind the inserted text, so a replacement that contains
  // from is not replaced again.
  for (std::size_t at = text.find(from); !from.empty() && at != std::string::npos;
       at = text.find(from, at + to.size())) {
    // For the form fields, taking out w:result w:val="40" with the bar after it leaves the other
    // closing bar in place, so the data still ends in two.
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST(FieldRoundTrip, SecondImportKeepsRecordsAndRuns) {
  for (const RoundTripCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Both imports must use the same flags and list, or a difference could come from the settings
    // and not from the export.
    const ImportSettings settings{kHostFlags, c.fieldNames};
    const Imported first = Import(BuildPackage(c.parts), settings);
    ASSERT_EQ(first.code, 0);
    const std::string fields = first.FieldsAndRuns();
    // This pins down what the first import holds. Comparing the two imports alone would also
    // succeed if both had lost the same field.
    EXPECT_NE(fields.find(c.expected), std::string::npos) << fields;
    const qztest::ExportedPackage exported = qztest::ExportHostBlock(first.block);
    ASSERT_EQ(exported.code, 0);
    const Imported second = Import(exported.archive, settings);
    ASSERT_EQ(second.code, 0);
    // The whole string must be equal, runs included, so an extra field or a run that moved counts
    // as a failure too.
    EXPECT_EQ(second.FieldsAndRuns(), Replace(fields, c.dropped, c.replacement));
  }
}

TEST(FieldRoundTrip, TocAcrossBlocksIsOneField) {
  const Imported first = Import(BuildPackage(LongToc()), {kHostFlags, nullptr});
  ASSERT_EQ(first.code, 0);
  // The rest of the test means something only if the field really is cut. Should the block size
  // change, this fails first and LongToc needs another length.
  ASSERT_EQ(first.layout.blocks.size(), 2u);
  CHostBlockReader second;
  ASSERT_EQ(second.TryParse(first.layout.blocks[1], first.layout.end, 0), 0);
  // Run(0) below needs at least one run.
  ASSERT_GT(second.RunCount(), 0);
  // Id 0 marks a run outside fields, so the first run of the second block must have another value
  // for the field to go on there.
  EXPECT_NE(second.Run(0).wFieldId, 0) << "the field's runs reach the second block";
  const qztest::ExportedPackage exported = qztest::ExportHostBlock(first.block);
  ASSERT_EQ(exported.code, 0);
  const std::string document = exported.parts.at("word/document.xml");
  // The field is held in two blocks but must be written as one: a second begin or end would mean
  // that the export closed and reopened it at the cut.
  EXPECT_EQ(Count(document, "w:fldCharType=\"begin\""), 1u);
  EXPECT_EQ(Count(document, "w:fldCharType=\"separate\""), 1u);
  EXPECT_EQ(Count(document, "w:fldCharType=\"end\""), 1u);
  // The end mark follows the last heading.
  EXPECT_LT(document.find("Heading 699"), document.find("w:fldCharType=\"end\""));
  // The angle brackets tie the match to a text element holding exactly "after", so the end mark
  // must come before that paragraph's text.
  EXPECT_LT(document.find("w:fldCharType=\"end\""), document.find(">after<"));
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // The stream is a temporary and is closed at the end of this statement, so the bytes are on file
  // before another program opens it. Binary mode keeps the archive unchanged where text mode would
  // translate line ends.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadText(const std::string& path) {
  // A file that does not exist gives an empty string and no error, which is how the callers notice
  // that a conversion produced nothing.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The exported packages in real readers: python-docx opens every one and
// finds each field's instruction as written; the office suite shows the
// external targets as links and the footer's page number as a field.
TEST(FieldRoundTrip, RealClientsReadTheExportedFields) {
  // The process id keeps test runs at the same time out of each other's files.
  const std::string dir = (std::filesystem::temp_directory_path() /
                           ("fields_clients_" + std::to_string(::getpid())))
                              .string();
  std::filesystem::create_directories(dir);
  // The key is the full path, the same string that goes on the command line and must come back at
  // the start of the script's lines.
  std::map<std::string, std::vector<std::string>> expected;  // file -> instructions
  std::vector<std::string> linkFiles;
  std::string footerFile;
  const std::vector<RoundTripCase> cases = Cases();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const RoundTripCase& c = cases[i];
    const Imported first = Import(BuildPackage(c.parts), {kHostFlags, c.fieldNames});
    ASSERT_EQ(first.code, 0) << c.name;
    const qztest::ExportedPackage exported = qztest::ExportHostBlock(first.block);
    ASSERT_EQ(exported.code, 0) << c.name;
    // The file is named by the case's place in the table: the first case is case0.docx. The office
    // suite keeps that stem for its output.
    const std::string file = dir + "/case" + std::to_string(i) + ".docx";
    WriteBytes(file, exported.archive);
    // For the EMBED case the list is empty, which demands that the reader finds no field at all in
    // that file.
    expected[file] = c.instructions;
    if (std::string(c.name).find("yperlink") != std::string::npos) linkFiles.push_back(file);
    if (std::string(c.name).find("footer") != std::string::npos) footerFile = file;
  }
  const std::filesystem::path links = std::filesystem::path(QZ_CORPUS_DIR) / "pandoc/docx/links.docx";
  // The corpus document is an extra: where it is absent, the links are tested with the generated
  // packages alone.
  if (std::filesystem::exists(links)) {
    std::ifstream in(links, std::ios::binary);
    // The doubled parentheses make this a variable; without them the line would declare a
    // function.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    const Imported first = Import(bytes, {kHostFlags, nullptr});
    ASSERT_EQ(first.code, 0);
    const qztest::ExportedPackage exported = qztest::ExportHostBlock(first.block);
    ASSERT_EQ(exported.code, 0);
    const std::string file = dir + "/links.docx";
    WriteBytes(file, exported.archive);
    // It joins the link files but not expected, so its instructions are not compared, just its
    // targets in the HTML.
    linkFiles.push_back(file);
  }
  // Stays false when neither program is found, and then the test reports a skip at its end.
  bool checked = false;
  int status = 0;
  // The probe imports the module and doesn't just look for Python, because the interpreter may be
  // there without python-docx.
  if (std::system("/usr/bin/python3 -c 'import docx' >/dev/null 2>&1") == 0) {
    checked = true;
    std::string command = "/usr/bin/python3 " + std::string(QZ_SOURCE_DIR) +
                          "/tests/data/field_instructions.py";
    for (const auto& [file, list] : expected) command += " '" + file + "'";
    const std::string out = RunCommand(command, status);
    EXPECT_EQ(status, 0) << out;
    std::map<std::string, std::vector<std::string>> got;
    // A line holds file, part and instruction with tabs between. The first tab splits off the file
    // and the second becomes a blank, so "/word/document.xml", tab, "[ FORMTEXT ]" turns into the
    // form that Main makes.
    for (std::size_t at = 0; at < out.size();) {
      const std::size_t end = out.find('\n', at);
      const std::string line = out.substr(at, end - at);
      // Output without a line break at its end gives npos here; the loop then stops after that
      // last line.
      at = end == std::string::npos ? out.size() : end + 1;
      const std::size_t tab = line.find('\t');
      // Lines without a tab, such as messages, are no results and are passed over.
      if (tab == std::string::npos) continue;
      std::string rest = line.substr(tab + 1);
      const std::size_t second = rest.find('\t');
      if (second != std::string::npos) rest[second] = ' ';
      got[line.substr(0, tab)].push_back(rest);
    }
    // A file the script said nothing about gets an empty list from got[file], so it fails unless
    // none was expected.
    for (const auto& [file, list] : expected) EXPECT_EQ(got[file], list) << file;
  }
  if (std::system("command -v soffice >/dev/null 2>&1") == 0) {
    checked = true;
    // A profile of its own keeps this run apart from the user's settings and from an office
    // already open. The time limit ends a conversion that hangs.
    const std::string soffice =
        "timeout 300 soffice --headless -env:UserInstallation=file://" + dir + "/profile";
    const std::string outdir = " --outdir " + dir + "/out";
    std::string files;
    for (const std::string& f : linkFiles) files += " '" + f + "'";
    // One start converts the whole list. The status is not compared; a conversion that failed
    // shows as an empty file below.
    RunCommand(soffice + " --convert-to html" + outdir + files + " >/dev/null 2>&1", status);
    for (const std::string& f : linkFiles) {
      const std::string html =
          ReadText(dir + "/out/" + std::filesystem::path(f).stem().string() + ".html");
      ASSERT_FALSE(html.empty()) << "no HTML of " << f;
      // The exported document itself tells which targets to look for, since each file holds just
      // some of the addresses in the list.
      const std::string package = ReadText(f);
      const std::string document =
          PackagePart(std::vector<std::uint8_t>(package.begin(), package.end()), "word/document.xml");
      std::size_t targets = 0;
      for (const char* target : {"http://example.com/guide.htm", "http://example.com/a.htm",
                                 "http://example.com/b.htm", "http://google.com",
                                 "http://pandoc.org/README.html"}) {
        // A quote inside element text may be written as an entity or as it is, and both are valid,
        // so either form counts.
        if (document.find(std::string("HYPERLINK &quot;") + target) == std::string::npos &&
            document.find(std::string("HYPERLINK \"") + target) == std::string::npos) {
          continue;
        }
        ++targets;
        // The closing quote is left out of the pattern on purpose, so that a link with an anchor
        // behind the address, such as guide.htm#sec, still matches.
        EXPECT_GT(Count(html, std::string("href=\"") + target), 0u) << f << ": " << target;
      }
      // If no address was recognised, the loop checked nothing; this turns that into a failure.
      EXPECT_GT(targets, 0u) << f;
    }
    RunCommand(soffice + " --convert-to odt" + outdir + " '" + footerFile + "' >/dev/null 2>&1",
               status);
    const std::string odt = ReadText(dir + "/out/" + std::filesystem::path(footerFile).stem().string() + ".odt");
    ASSERT_FALSE(odt.empty()) << "no ODT of " << footerFile;
    // An OpenDocument text keeps headers and footers with its page styles, so the page number is
    // in styles.xml and not in content.xml.
    const std::string styles =
        PackagePart(std::vector<std::uint8_t>(odt.begin(), odt.end()), "styles.xml");
    EXPECT_NE(styles.find("<text:page-number"), std::string::npos) << styles.substr(0, 2000);
  }
  std::filesystem::remove_all(dir);
  // The skip comes last, so the imports, exports and cleanup have been done even on a machine with
  // neither program.
  if (!checked) GTEST_SKIP() << "neither python-docx nor soffice is installed";
}

}  // namespace
}  // namespace importcontent
