// Content controls on export: documents imported with their controls kept
// as host fields, exported, and imported again.  The export writes each
// control as a w:sdt at its level with its whitelisted properties, and the
// second import gives the same content-control records over the same text.
// Host blocks from the builder show the placement rules the import does
// not produce: a control whose properties do not load.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "export_support.h"
#include "fields/content_control_data.h"
#include "hostdoc/host_block_reader.h"
#include "support/package_index.h"
#include "support/zip_builder.h"

namespace {

constexpr char kW[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Builds the package in memory from the index and a main part whose body is the given markup,
// inserted as it is.
std::vector<std::uint8_t> BodyPackage(const std::string& body) {
  qztest::ZipBuilder zip;
  qztest::AddPackageIndex(zip);
  zip.Add("word/document.xml", std::string("<?xml version=\"1.0\"?><w:document xmlns:w=\"") + kW +
                                   "\"><w:body>" + body + "</w:body></w:document>");
  return zip.Build();
}

// The text is not escaped, so callers pass none with markup characters. The preserve attribute
// keeps spaces at the ends, as in " more".
std::string R(const std::string& text) {
  return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}
std::string P(const std::string& inner) { return "<w:p>" + inner + "</w:p>"; }
std::string Sdt(const std::string& properties, const std::string& content) {
  return "<w:sdt><w:sdtPr>" + properties + "</w:sdtPr><w:sdtContent>" + content +
         "</w:sdtContent></w:sdt>";
}
std::string Tag(const std::string& value) { return "<w:tag w:val=\"" + value + "\"/>"; }
// The grid has two columns, so the rows given to it hold two cells each.
std::string Table(const std::string& rows) {
  return "<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid>" +
         rows + "</w:tbl>";
}
std::string Row(const std::string& cells) { return "<w:tr>" + cells + "</w:tr>"; }
std::string Cell(const std::string& text) { return "<w:tc>" + P(R(text)) + "</w:tc>"; }

// A content-control record of the main story: its type, its XML without
// layout and namespace declarations (the capture declares every prefix in scope,
// and the exported root declares more than the original's) and the text
// its runs carry.
struct Control {
  std::int32_t type = 0;
  std::string xml;
  std::u16string text;
  // Compares type, XML and text, which lets a test compare the two imports' whole lists with one
  // EXPECT_EQ.
  bool operator==(const Control&) const = default;
};

// GoogleTest finds this by argument lookup and uses it to print a control when a comparison fails.
void PrintTo(const Control& c, std::ostream* os) {
  std::string text;
  for (char16_t ch : c.text) text.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
  *os << "{" << c.type << " " << c.xml << " '" << text << "'}";
}

std::string WithoutDeclarations(std::u16string_view xml) {
  std::string s;
  // The exported part is laid out with newlines and tabs between tags.
  for (char16_t ch : xml) {
    if (ch != u'\n' && ch != u'\r' && ch != u'\t') s.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
  }
  // Matches both the default declaration and prefixed ones, each with its leading space, so that
  // no gap stays in the tag.
  return std::regex_replace(s, std::regex(R"( xmlns(:\w+)?="[^"]*")"), "");
}

// Lists the main story's controls in the order of their field records. Within each block the
// fields come first, so that their ids are known when the runs are walked and each run's text is
// added to its control. When the layout or a block cannot be read, it returns what it has so far,
// which a caller sees as an empty or shorter list.
std::vector<Control> Controls(const std::vector<BYTE>& host) {
  std::vector<Control> out;
  CHostDocumentLayout layout;
  if (layout.Read(host.data(), host.size(), false) != 0) return out;
  // Maps a field id to an index in the result; an index stays valid when the vector grows, where a
  // pointer would not. The map lives across blocks, so a run in a later block can still add to an
  // earlier control, and a later record with the same id takes over from there.
  std::map<WORD, std::size_t> byId;
  for (const BYTE* block : layout.blocks) {
    CHostBlockReader r;
    if (r.TryParse(block, layout.end, 0) != 0) return out;
    for (const HB_RECORD_REF& ref : r.Fields()) {
      // A record too short for the head must be passed over before the head is loaded from it.
      if (ref.size < sizeof(HB_FIELD)) continue;
      const HB_FIELD head = hb::LoadRecord<HB_FIELD>(ref.p);
      FL_SDT_FIELD_DATA found;
      // The control's data follows the field head, so both the pointer and the size are moved past
      // it.
      if (head.bKind != hb::kFieldCode ||
          !FindSdtFieldData(ref.p + sizeof(HB_FIELD), ref.size - sizeof(HB_FIELD), found)) {
        continue;
      }
      byId[head.wId] = out.size();
      out.push_back(
          {found.type, WithoutDeclarations(SdtFieldXml(ref.p + sizeof(HB_FIELD), found)), {}});
    }
    const std::u16string_view text = r.Text();
    for (std::size_t i = 0; i < r.RunCount(); ++i) {
      const HB_CHAR_RUN run = r.Run(i);
      auto it = byId.find(run.wFieldId);
      if (it == byId.end()) continue;
      // Runs count from 1: a run with start 5 and length 3 covers indexes 4 to 6. A start of 0 is
      // read as the first unit instead of wrapping below zero.
      const std::size_t from = run.wStart == 0 ? 0 : run.wStart - 1u;
      // substr throws for a start beyond the end, hence the check; a length that runs past the end
      // is simply cut.
      if (from < text.size()) out[it->second].text.append(text.substr(from, run.wLength));
    }
  }
  return out;
}

struct Trip {
  // Differs from the success code 0 until a step has stored its own result.
  std::uint16_t code = 0xFFFF;
  std::vector<BYTE> first, second;
  std::string document;
};

// Imports, exports and imports again, stopping at the first step whose code is not 0, so that the
// later members stay empty. Callers must check the code before they use them.
Trip RoundTrip(const std::string& body) {
  Trip t;
  HB_FILTER_SETTINGS settings{};
  settings.wVersion = 1800;
  settings.dwFlags = 0x4080400;  // code fields and content controls kept
  if ((t.code = exptest::ImportPackage(BodyPackage(body), t.first, &settings)) != 0) return t;
  exptest::ExportResult r = exptest::ExportBytes(t.first);
  if ((t.code = r.code) != 0) return t;
  t.document = r.parts["word/document.xml"];
  HB_FILTER_SETTINGS again{};
  again.wVersion = 1800;
  // The second import runs under the same version and flags as the first, so that a difference
  // between the two hosts comes from the exported package and not from the settings.
  again.dwFlags = 0x4080400;
  t.code = exptest::ImportPackage(r.archive, t.second, &again);
  return t;
}

// The document's markup without the layout's newlines and tabs.
std::string Flat(const std::string& xml) {
  std::string s;
  for (char c : xml) {
    if (c != '\n' && c != '\r' && c != '\t') s.push_back(c);
  }
  return s;
}

// The markup without run and paragraph properties.
std::string Bare(const std::string& xml) {
  // The text is flattened first because a dot in these patterns does not match a newline. The lazy
  // quantifier ends each match at the nearest closing tag. An empty <w:rPr/> does not match and
  // stays.
  const std::string s = std::regex_replace(Flat(xml), std::regex("<w:rPr>.*?</w:rPr>"), "");
  return std::regex_replace(s, std::regex("<w:pPr>.*?</w:pPr>"), "");
}

// Element names of the body in document order, each w:sdt with its tag,
// text dropped: "sdt(t1)[p p] p".
std::string Shape(const std::string& document) {
  // Walks the tags in order and appends a sign for each. A paragraph leaves "p " at its start and
  // nothing at its end. A control opens with "sdt(", adds its tag, puts its content in square
  // brackets and closes with ")". Tables, rows and cells use angle brackets. A run control tagged
  // r in a paragraph thus reads "p sdt(#r[])", since runs are not among the elements listed.
  const std::string s = Flat(document);
  std::string out;
  // The word boundary after the name keeps longer names out: w:pPr does not pass as p, w:sdtPr not
  // as sdt, nor w:tblGrid as tbl. Group 1 is the slash of a closing tag, group 4 that of an empty
  // element.
  const std::regex tag(R"(<(/?)w:(sdt|sdtContent|p|tbl|tr|tc|tag)\b([^>]*?)(/?)>)");
  for (auto it = std::sregex_iterator(s.begin(), s.end(), tag); it != std::sregex_iterator();
       ++it) {
    const std::smatch& m = *it;
    const std::string name = m[2];
    const bool close = m[1] == "/";
    const bool empty = m[4] == "/";
    if (name == "tag") {
      std::smatch v;
      const std::string attrs = m[3];
      if (std::regex_search(attrs, v, std::regex("w:val=\"([^\"]*)\""))) {
        // A value longer than 20 characters is replaced by its length, which keeps failure
        // messages readable.
        out += "#" + (v[1].str().size() > 20 ? std::to_string(v[1].str().size()) : v[1].str());
      }
      continue;
    }
    if (name == "sdtContent") {
      out += close ? "]" : "[";
      continue;
    }
    if (close) {
      if (name == "sdt") out += ")";
      else if (name != "p") out += ">";
      continue;
    }
    if (name == "p") {
      out += "p ";
      continue;
    }
    out += name + (empty ? " " : "(");
    if (empty) continue;
    if (name != "sdt") {
      // The round bracket just added belongs to controls; other containers get an angle bracket in
      // its place, to match the ">" written when they close.
      out.pop_back();
      out += "<";
    }
  }
  return out;
}

struct PlacementCase {
  const char* name;
  std::string body;
  std::string shape;  // of the exported body
};

TEST(ContentControlExport, PlacementAtEachLevel) {
  // In the expected shapes a control's place shows its level: around paragraphs or a table for a
  // block, around tr inside the table's brackets for a row, around tc for a cell. In the nested
  // case the inner control must be missing, as only "out" appears.
  const std::vector<PlacementCase> cases = {
      {"run control", P(R("a") + Sdt(Tag("r"), R("in")) + R("b")), "p sdt(#r[])p "},
      {"block control over two paragraphs", Sdt(Tag("b"), P(R("one")) + P(R("two"))) + P(R("z")),
       "sdt(#b[p p ])p "},
      {"two adjacent block controls",
       Sdt(Tag("x"), P(R("one"))) + Sdt(Tag("y"), P(R("two"))) + P(R("z")),
       "sdt(#x[p ])sdt(#y[p ])p "},
      {"nested: the outermost is kept",
       Sdt(Tag("out"), P(Sdt(Tag("in"), R("deep")) + R(" more"))) + P(R("z")),
       "sdt(#out[p ])p "},
      {"block control inside one paragraph is a run control",
       P(R("a") + Sdt(Tag("q"), R("mid")) + R("c")) + P(R("z")), "p sdt(#q[])p p "},
      {"block control around a whole table",
       Sdt(Tag("t"), Table(Row(Cell("1") + Cell("2")))) + P(R("z")),
       "sdt(#t[tbl<tr<tc<p >tc<p >>>])p "},
      {"row control",
       Table(Row(Cell("1") + Cell("2")) +
             "<w:sdt><w:sdtPr>" + Tag("row") + "</w:sdtPr><w:sdtContent>" +
             Row(Cell("3") + Cell("4")) + "</w:sdtContent></w:sdt>") +
           P(R("z")),
       "sdt(#row[tr<tc<p >tc<p >>])>p "},
      {"cell control",
       Table(Row(Cell("1") + "<w:sdt><w:sdtPr>" + Tag("cell") + "</w:sdtPr><w:sdtContent>" +
                 Cell("2") + "</w:sdtContent></w:sdt>")) +
           P(R("z")),
       "tbl<tr<tc<p >sdt(#cell[tc<p >])>>p "},
      {"block control inside a cell", Table(Row("<w:tc>" + Sdt(Tag("in"), P(R("1"))) + P(R("x")) +
                                                "</w:tc>" + Cell("2"))) +
                                          P(R("z")),
       "tbl<tr<tc<sdt(#in[p ])p >tc<p >>>p "},
  };
  for (const PlacementCase& c : cases) {
    const Trip t = RoundTrip(c.body);
    ASSERT_EQ(t.code, 0) << c.name;
    std::string message;
    EXPECT_TRUE(exptest::WellFormed(t.document, &message)) << c.name << ": " << message;
    const std::string body = Flat(t.document);
    const std::string shape = Shape(t.document);
    // A search and not an equality, because the body goes on after the case's content, for example
    // with the story's closing paragraph.
    EXPECT_NE(shape.find(c.shape), std::string::npos) << c.name << "\n" << shape;
    const std::vector<Control> first = Controls(t.first);
    // Without this check two empty lists would count as a successful round trip.
    EXPECT_FALSE(first.empty()) << c.name;
    EXPECT_EQ(Controls(t.second), first) << c.name << "\n" << shape;
  }
}

TEST(ContentControlExport, PropertiesSurviveTheRoundTrip) {
  // Far longer than the other values, to show that a long property value is carried whole through
  // both directions.
  const std::string longTag(40000, 'g');
  const std::string pretty = "\n    <w:alias w:val=\"Name\"/>\n    <w:tag w:val=\"pp\"/>\n  ";
  const struct {
    const char* name;
    std::string properties;
    // Null for the long tag, whose expected element is put together from longTag in the loop.
    const char* written;  // in the exported w:sdtPr
  } cases[] = {
      {"alias, tag, lock and kind",
       "<w:alias w:val=\"A\"/>" + Tag("t") + "<w:lock w:val=\"sdtLocked\"/><w:text/>",
       "<w:sdtPr><w:alias w:val=\"A\"/><w:tag w:val=\"t\"/><w:lock w:val=\"sdtLocked\"/>"
       "<w:text/></w:sdtPr>"},
      {"pretty-printed", pretty, "<w:sdtPr><w:alias w:val=\"Name\"/><w:tag w:val=\"pp\"/></w:sdtPr>"},
      {"placeholder shown false", "<w:showingPlcHdr w:val=\"false\"/>",
       "<w:showingPlcHdr w:val=\"false\"/>"},
      {"duplicated attribute", "<w:tag val=\"one\" w:val=\"two\"/>", "<w:tag w:val=\"two\"/>"},
      {"long tag", Tag(longTag), nullptr},
  };
  for (const auto& c : cases) {
    // The paragraph after the control gives its range an end before the end of the story.
    const Trip t = RoundTrip(Sdt(c.properties, P(R("text"))) + P(R("z")));
    ASSERT_EQ(t.code, 0) << c.name;
    const std::string body = Flat(t.document);
    if (c.written != nullptr) {
      EXPECT_NE(body.find(c.written), std::string::npos) << c.name << "\n" << body;
    } else {
      EXPECT_NE(body.find("<w:tag w:val=\"" + longTag + "\"/>"), std::string::npos) << c.name;
    }
    // The second import reads what the whitelist wrote: the same control
    // over the same text.
    const std::vector<Control> first = Controls(t.first);
    const std::vector<Control> second = Controls(t.second);
    ASSERT_EQ(first.size(), 1u) << c.name;
    ASSERT_EQ(second.size(), 1u) << c.name;
    // A block control covers the whole paragraph, so its text includes the paragraph mark.
    EXPECT_EQ(first[0].text, u"text\n") << c.name;
    EXPECT_EQ(second[0].text, first[0].text) << c.name;
    EXPECT_EQ(second[0].type, first[0].type) << c.name;
    if (c.written != nullptr) {
      // The second record is compared with what the export wrote and not with the first record's
      // XML, since the source may spell the same properties differently, as with the unprefixed
      // val attribute that is dropped.
      EXPECT_NE(second[0].xml.find(c.written), std::string::npos) << c.name << " " << second[0].xml;
    }
  }
}

// A main story of one block with the runs and fields given.
std::vector<BYTE> BlockWithControls(std::u16string text, std::vector<HB_CHAR_RUN> runs,
                                    std::vector<std::vector<BYTE>> fields) {
  testhb::TestDocument d = exptest::OneBlock(std::move(text));
  // A run belongs to a field through its id, so the ids given in the runs must match those in the
  // field records.
  d.blocks[0].runs = std::move(runs);
  d.blocks[0].fields = std::move(fields);
  return testhb::BuildDocument(d).bytes;
}

// The start counts from 1. Field 0 means that the run is in no field, and then the field kind
// stays 0 as well.
HB_CHAR_RUN HostRun(WORD start, WORD length, WORD field) {
  HB_CHAR_RUN r{};
  r.wFormat = 1;
  r.crShading = hb::kColorNoBack;
  r.wStart = start;
  r.wLength = length;
  r.wFieldId = field;
  r.bFieldKind = field != 0 ? hb::kFieldCode : 0;
  return r;
}

// Packs type and XML into the field's data, the form that Controls takes apart again through
// FindSdtFieldData.
std::vector<BYTE> ControlField(WORD id, std::int32_t type, std::u16string_view xml) {
  std::u16string data;
  BuildSdtFieldData(type, xml, data);
  return testhb::MakeField(id, hb::kFieldCode, data);
}

// The stored XML is parsed on its own, outside any document root, so it has to declare the w
// prefix itself.
std::u16string SdtXml(std::u16string_view inner) {
  return u"<w:sdt xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" +
         std::u16string(inner) + u"</w:sdt>";
}

TEST(ContentControlExport, ControlsThatDoNotLoadArePlainAndTheNextIsWritten) {
  // "aaa bbb ccc ddd": four run controls in one paragraph; the first two do
  // not load (a DOCTYPE, no w:sdtPr), the third loads, the fourth is not
  // well-formed.
  std::u16string hostile = u"<!DOCTYPE w:sdt [<!ENTITY e \"x\">]>" + SdtXml(u"<w:sdtPr/>");
  std::u16string many = u"<w:sdt xmlns:w=\"" + std::u16string(u"http://schemas.openxmlformats.org/"
                                                              u"wordprocessingml/2006/main") +
                        u"\"><w:sdtPr><w:tag";
  // The names run from a0 to a9 and then start again, so from the eleventh attribute on they
  // repeat, which well-formed XML does not allow. This makes the fifth control one more that must
  // not load.
  for (int i = 0; i < 100000; ++i) many += u" a" + std::u16string(1, u'0' + i % 10) + u"=\"\"";
  many += u"/></w:sdtPr></w:sdt>";
  // Each word is a run of three units in its own field, at 1, 5, 9, 13 and 17, with a run outside
  // any field for each space between. The last run, at 20, lies just past the 19 units of text.
  const std::vector<BYTE> block = BlockWithControls(
      u"aaa bbb ccc ddd eee",
      {HostRun(1, 3, 1), HostRun(4, 1, 0), HostRun(5, 3, 2), HostRun(8, 1, 0), HostRun(9, 3, 3), HostRun(12, 1, 0),
       HostRun(13, 3, 4), HostRun(16, 1, 0), HostRun(17, 3, 5), HostRun(20, 1, 0)},
      {ControlField(1, fld::kTypeSdtRun, hostile), ControlField(2, fld::kTypeSdtRun, SdtXml(u"")),
       ControlField(3, fld::kTypeSdtRun, SdtXml(u"<w:sdtPr><w:tag w:val=\"good\"/></w:sdtPr>")),
       ControlField(4, fld::kTypeSdtRun, u"<w:sdt><w:sdtPr>"),
       ControlField(5, fld::kTypeSdtRun, many)});
  const exptest::ExportResult r = exptest::ExportBytes(block);
  ASSERT_EQ(r.code, 0);
  // Run properties are removed so that the run and its text stand next to each other in the string
  // searched for.
  const std::string body = Bare(r.parts.at("word/document.xml"));
  EXPECT_EQ(exptest::Count(body, "<w:sdt>"), 1u) << body;
  EXPECT_NE(body.find("<w:tag w:val=\"good\"/></w:sdtPr><w:sdtContent><w:r><w:t "
                      "xml:space=\"preserve\">ccc</w:t></w:r></w:sdtContent>"),
            std::string::npos)
      << body;
  // A control that does not load loses its wrapper and keeps its words; "ccc" was already checked
  // inside the one that is written.
  for (const char* word : {"aaa", "bbb", "ddd", "eee"}) {
    EXPECT_NE(body.find(word), std::string::npos) << word;
  }
}

TEST(ContentControlExport, RunControlIsCutAtItsParagraphsEnd) {
  // "abc" + mark, "def" + mark: one run control over "bc", the mark, "d".
  testhb::TestDocument d = exptest::OneBlock(u"abc\ndef\n");
  // The units are a, b, c, mark, d, e, f, mark, counted from 1. The field's run starts at 2 with
  // length 5 and so covers b, c, the first mark, d and e.
  d.blocks[0].runs = {HostRun(1, 1, 0), HostRun(2, 5, 1), HostRun(7, 3, 0)};
  d.blocks[0].fields = {ControlField(1, fld::kTypeSdtRun,
                                     SdtXml(u"<w:sdtPr><w:tag w:val=\"cut\"/></w:sdtPr>"))};
  const exptest::ExportResult r = exptest::ExportDocument(d);
  ASSERT_EQ(r.code, 0);
  const std::string body = Bare(r.parts.at("word/document.xml"));
  EXPECT_EQ(exptest::Count(body, "<w:sdt>"), 1u) << body;
  // The control closes before its paragraph does, since a run-level w:sdt cannot reach across a
  // paragraph's end.
  EXPECT_NE(body.find("<w:sdtContent><w:r><w:t xml:space=\"preserve\">bc</w:t></w:r>"
                      "</w:sdtContent></w:sdt></w:p>"),
            std::string::npos)
      << body;
  // The rest of the field's text, "de", opens the next paragraph as a plain run with no control
  // around it.
  EXPECT_NE(body.find("<w:p><w:r><w:t xml:space=\"preserve\">de</w:t></w:r>"), std::string::npos)
      << body;
}

}  // namespace

namespace {

// The tag, alias and id values of the w:sdtPr elements in the text.
std::multiset<std::string> TagsAndAliases(const std::string& text) {
  // A multiset ignores the order in which parts and records are read but still counts repeats, so
  // a control that is lost or written twice makes the sets differ.
  std::multiset<std::string> out;
  // The pattern itself contains a bracket followed by a quote, which would end a raw string
  // without the extra delimiter.
  const std::regex property(R"re(<w:(tag|alias|id) w:val="([^"]*)")re");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), property);
       it != std::sregex_iterator(); ++it) {
    out.insert((*it)[1].str() + "=" + (*it)[2].str());
  }
  return out;
}

// The host block's UTF-16 text at both alignments, narrowed: the captured
// properties of every story's content-control records are in it.
std::string HostText(const std::vector<BYTE>& host) {
  std::string out;
  // Text may start at an even or an odd offset, so the bytes are read once for each. In the wrong
  // alignment an ASCII letter becomes the high byte, for example 0x7700 for w, and turns into a
  // newline, so ordinary text shows up in one of the two passes.
  for (std::size_t parity = 0; parity < 2; ++parity) {
    for (std::size_t i = parity; i + 1 < host.size(); i += 2) {
      // Units are stored with the low byte first.
      const char16_t u = static_cast<char16_t>(host[i] | (host[i + 1] << 8));
      out.push_back(u >= 0x20 && u < 0x80 ? static_cast<char>(u) : '\n');
    }
    // Separates the passes, so that no match can run from the end of one into the start of the
    // other.
    out.push_back('\n');
  }
  return out;
}

TEST(ContentControlExport, CorpusControlsKeepTheirTagsAliasesAndIds) {
  const std::filesystem::path dir = std::filesystem::path(QZ_CORPUS_DIR) / "pandoc" / "docx";
  // The corpus is optional: without its directory the test is skipped and does not fail.
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  for (const char* name : {"sdt_elements.docx", "nested_sdt.docx", "nested_anchors_in_header.docx"}) {
    std::ifstream in(dir / name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    // The extra brackets around the first argument keep the line from being read as a function
    // declaration.
    const std::vector<std::uint8_t> package((std::istreambuf_iterator<char>(in)),
                                            std::istreambuf_iterator<char>());
    HB_FILTER_SETTINGS settings{};
    settings.wVersion = 1800;
    // The same flags as in RoundTrip; they keep the controls as host fields, without which there
    // would be nothing to compare.
    settings.dwFlags = 0x4080400;
    std::vector<BYTE> host;
    ASSERT_EQ(exptest::ImportPackage(package, host, &settings), 0) << name;
    // Read from the raw bytes of the whole host and not through Controls, which sees the main
    // story's blocks alone and would miss a control in a header.
    const std::multiset<std::string> kept = TagsAndAliases(HostText(host));
    EXPECT_FALSE(kept.empty()) << name;
    exptest::ExportResult r = exptest::ExportBytes(host);
    ASSERT_EQ(r.code, 0) << name;
    std::string parts;
    std::size_t controls = 0;
    for (const auto& [part, bytes] : r.parts) {
      // Takes headers and other stories under word/ along with the body; relationship parts, whose
      // names also contain .xml, pass the filter too and are checked for well-formedness.
      if (part.rfind("word/", 0) != 0 || part.find(".xml") == std::string::npos) continue;
      std::string message;
      EXPECT_TRUE(exptest::WellFormed(bytes, &message)) << name << " " << part << ": " << message;
      parts += bytes;
      controls += exptest::Count(bytes, "<w:sdt>");
    }
    // Compared over all parts together, because the host's values are not separated by story
    // either.
    EXPECT_EQ(TagsAndAliases(parts), kept) << name;
    // The count covers every story while Controls covers the main one, so the exported number may
    // be larger.
    EXPECT_GE(controls, Controls(host).size()) << name;
  }
}

}  // namespace
