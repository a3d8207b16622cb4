// Content controls imported through the public entry: the host field each
// outermost w:sdt becomes (its type name and captured properties, byte for
// byte), the runs that carry its id, lock byte and kind, with the host's
// flags and lists of kept field names; controls in headers around page
// fields, in Strict documents, and in bad or extreme input.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "content_fixture.h"
#include "fields/content_control_data.h"
#include "package/zip.h"
#include "platform/text.h"
#include "xml/stored_xml.h"

namespace importcontent {
namespace {

// Import flag that makes fields appear as records. The same body imported with flags 0 gives none,
// as the end of FieldDataAndRuns checks. The corpus flags 0x4080400 contain this bit too.
constexpr DWORD kCodeFields = 0x80000;
// Must stay equal to the URI DocumentParts writes on the document root, because Xml puts it into
// the expected capture and the comparison is byte for byte.
constexpr char kR[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Used for the Strict variant of the root. The capture expected from that document carries kR
// instead.
constexpr char kStrictR[] = "http://purl.oclc.org/ooxml/officeDocument/relationships";

std::string R(const std::string& inner) { return "<w:r>" + inner + "</w:r>"; }
std::string P(const std::string& inner) { return "<w:p>" + inner + "</w:p>"; }
// The text goes in unescaped, so callers pass characters that are legal in XML. The space
// attribute keeps edge blanks, which "Page " and " of" in the header cases depend on.
std::string T(const std::string& text) { return R("<w:t xml:space=\"preserve\">" + text + "</w:t>"); }
std::string Char(const std::string& type) { return R("<w:fldChar w:fldCharType=\"" + type + "\"/>"); }
std::string Instr(const std::string& text) {
  return R("<w:instrText xml:space=\"preserve\">" + text + "</w:instrText>");
}
// The order of the runs matters: begin, instruction, separate, result, end. The result must
// already be whole runs, such as T("y"), because it is placed between fldChar runs and not inside
// one.
std::string Field(const std::string& instruction, const std::string& result) {
  return Char("begin") + Instr(instruction) + Char("separate") + result + Char("end");
}
// A content control with its properties and content.
std::string Sdt(const std::string& properties, const std::string& content) {
  // A w:sdtPr is written even for empty properties, so Sdt("", x) is expected back as <w:sdtPr/>,
  // while a bare <w:sdt/> comes back with nothing inside. Nothing here says block, run, row or
  // cell: the place where the result is put decides the type name.
  return "<w:sdt><w:sdtPr>" + properties + "</w:sdtPr><w:sdtContent>" + content +
         "</w:sdtContent></w:sdt>";
}
std::string Lock(const std::string& value) { return "<w:lock w:val=\"" + value + "\"/>"; }
std::string Table(const std::string& rows) { return "<w:tbl><w:tblGrid/>" + rows + "</w:tbl>"; }
std::string Row(const std::string& cells) { return "<w:tr>" + cells + "</w:tr>"; }
// One paragraph per cell, so each cell adds its text and one newline to the story: cells r1 and r2
// read as "r1\nr2\n".
std::string Cell(const std::string& text) { return "<w:tc>" + P(T(text)) + "</w:tc>"; }

// The captured XML as the host receives it: every prefix in scope at the
// w:sdt (the document's root declares r and w), then the properties.
std::string Xml(const std::string& inside) {
  // Prefixes are expected in alphabetical order whatever order the source declares them in: the
  // root written by DocumentParts has w before r, yet r comes first here. Cases with further
  // prefixes spell out the whole start tag, for example a, r, w or r, w, x.
  const std::string start = std::string("<w:sdt xmlns:r=\"") + kR + "\" xmlns:w=\"" + kW + "\"";
  return inside.empty() ? start + "/>" : start + ">" + inside + "</w:sdt>";
}
// w:sdtPr as the capture writes it.
std::string Pr(const std::string& inside) {
  // An element without content is expected in its short form, although Sdt writes a start and an
  // end tag for it.
  return inside.empty() ? "<w:sdtPr/>" : "<w:sdtPr>" + inside + "</w:sdtPr>";
}
// A content-control record as ShowFields prints it: the type name, NUL, the
// XML, NUL, NUL (NULs shown as '|'), the text of its runs and their number.
std::string Record(const std::string& type, const std::string& xml, const std::string& text,
                   int runs = 1, const std::string& more = "") {
  // The kind and param are fixed for a control. `more` takes what ShowFields appends after the run
  // count, such as " lock 1", so it must start with a blank.
  return "kind 7 param 0 data " + type + "|" + xml + "|| text '" + text + "' runs " +
         std::to_string(runs) + more;
}

struct ControlCase {
  const char* name;
  // Placed directly inside w:body, so block content needs its own w:p or w:tbl.
  std::string body;
  // The literals need an explicit length because they hold NULs: u"SDTRUN\0\0" is 6 letters and 2
  // NULs, hence 8. Without the length the string would end at the first NUL and lose the closing
  // empty name.
  std::u16string list;  // kept names, NUL-separated with an empty name last; empty: no list
  // Each paragraph of the main story contributes its text and a newline.
  std::u16string story;
  // The exact MainFields result, with records joined by "; ". An empty string means that no record
  // and no run with a field id may exist.
  std::string fields;
};

// Each case goes through the whole importer and is compared on text and on records, so a control
// that damages the text around it fails even when its record is right.
TEST(ContentControlImport, FieldDataAndRuns) {
  const std::string props = "<w:alias w:val=\"Name\"/><w:tag w:val=\"t1\"/>";
  const std::string propsXml = "<w:sdtPr>" + props + "</w:sdtPr>";
  // The cases cover where a control stands, nesting and competition with other fields, the list of
  // kept names, missing or foreign content, and namespace scope. In the nested case three controls
  // give one record over "a\nb\nc\n"; "d" follows the outermost control and stays out of it.
  const std::vector<ControlCase> cases = {
      {"block level",
       Sdt(props, P(T("one")) + P(T("two"))) + "<w:sdtEndPr><w:rPr><w:b/></w:rPr></w:sdtEndPr>" +
           P(T("after")),
       {}, u"one\ntwo\nafter\n", Record("SDTBLOCK", Xml(propsXml), "one\ntwo\n")},
      {"the end properties before the content are copied",
       "<w:sdt><w:sdtPr/><w:sdtEndPr><w:rPr><w:i/></w:rPr></w:sdtEndPr><w:sdtContent>" +
           P(T("x")) + "</w:sdtContent></w:sdt>",
       {}, u"x\n", Record("SDTBLOCK", Xml("<w:sdtPr/><w:sdtEndPr><w:rPr><w:i/></w:rPr></w:sdtEndPr>"), "x\n")},
      {"run level", P(T("a") + Sdt(props, T("b")) + T("c")), {}, u"abc\n",
       Record("SDTRUN", Xml(propsXml), "b")},
      {"two controls side by side never share a run",
       P(Sdt(props, T("b")) + Sdt("", T("c"))), {}, u"bc\n",
       Record("SDTRUN", Xml(propsXml), "b") + "; " + Record("SDTRUN", Xml("<w:sdtPr/>"), "c")},
      {"row level (the row's cells read as paragraphs)",
       Table(Row(Cell("r1")) + Sdt(props, Row(Cell("r2")))), {}, u"r1\nr2\n",
       Record("SDTROW", Xml(propsXml), "r2\n")},
      {"cell level",
       Table(Row(Cell("c1") + Sdt(props, Cell("c2")))), {}, u"c1\nc2\n",
       Record("SDTCELL", Xml(propsXml), "c2\n")},
      {"nested: one field, the inner lock ignored",
       Sdt(Lock("sdtLocked"),
           P(T("a")) + Sdt(Lock("contentLocked"), P(T("b")) + P(Sdt("", T("c"))))) +
           P(T("d")),
       {}, u"a\nb\nc\nd\n",
       Record("SDTBLOCK", Xml("<w:sdtPr>" + Lock("sdtLocked") + "</w:sdtPr>"), "a\nb\nc\n", 1,
              " lock 1")},
      {"inside a code field's result: no field",
       P(Field(" REF mark ", T("x") + Sdt(props, T("y")))), {}, u"xy\n",
       "kind 7 param 0 data REF|mark|| text 'xy' runs 1"},
      {"inside a hyperlink: no field",
       P("<w:hyperlink w:anchor=\"mark\">" + T("x") + Sdt(props, T("y")) + "</w:hyperlink>"), {},
       u"xy\n", "kind 2 param 0 data mark| text 'xy' runs 1"},
      {"a code field inside a control is its text",
       P(Sdt(props, T("x") + Field(" REF mark ", T("y")))), {}, u"xy\n",
       Record("SDTRUN", Xml(propsXml), "xy")},
      {"a type not kept around a kept one: the inner one is the field",
       Sdt(props, P(T("a") + Sdt("", T("b")))), std::u16string(u"SDTRUN\0\0", 8), u"ab\n",
       Record("SDTRUN", Xml("<w:sdtPr/>"), "b")},
      {"only other types kept: no field", P(Sdt(props, T("b"))),
       std::u16string(u"SDTBLOCK\0SDTCELL\0REF\0\0", 22), u"b\n", ""},
      {"no w:sdtContent after text: a run of no text carries it",
       P(T("a")) + "<w:sdt><w:sdtPr>" + props + "</w:sdtPr></w:sdt>" + P(T("b")), {},
       u"a\nb\n", Record("SDTBLOCK", Xml(propsXml), "")},
      {"no w:sdtContent first in the story", "<w:sdt><w:sdtPr/></w:sdt>" + P(T("b")), {}, u"b\n",
       Record("SDTBLOCK", Xml("<w:sdtPr/>"), "")},
      {"an empty w:sdt", "<w:sdt/>" + P(T("b")), {}, u"b\n", Record("SDTBLOCK", Xml(""), "")},
      {"w:sdtContent in a foreign namespace ends the properties; its content is not read",
       P(T("a")) + "<w:sdt xmlns:x=\"urn:x\"><w:sdtPr/><x:sdtContent>" + P(T("lost")) +
           "</x:sdtContent></w:sdt>",
       {}, u"a\n",
       std::string("kind 7 param 0 data SDTBLOCK|<w:sdt xmlns:r=\"") + kR + "\" xmlns:w=\"" + kW +
           "\" xmlns:x=\"urn:x\"><w:sdtPr/></w:sdt>|| text '' runs 1"},
      {"prefixes in scope, white space and text of the properties as they stood",
       "<w:sdt xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" w:id=\"9\">\n "
       "<w:sdtPr>\n  <w14:checkbox><w14:checked w14:val=\"1\"/></w14:checkbox>"
       "<w:placeholder><w:docPart w:val=\"A &amp; B\"/></w:placeholder>\n </w:sdtPr>\n "
       "<w:sdtContent>" + P(T("z")) + "</w:sdtContent></w:sdt>",
       {}, u"z\n",
       std::string("kind 7 param 0 data SDTBLOCK|<w:sdt xmlns:r=\"") + kR + "\" xmlns:w=\"" + kW +
           "\" xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\">\n "
           "<w:sdtPr>\n  <w14:checkbox><w14:checked w14:val=\"1\"/></w14:checkbox>"
           "<w:placeholder><w:docPart w:val=\"A &amp; B\"/></w:placeholder>\n </w:sdtPr>\n "
           "</w:sdt>|| text 'z\n' runs 1"},
      {"a prefix declared by a paragraph is in scope for its own controls only",
       "<w:p xmlns:a=\"urn:a\">" + Sdt("", T("1")) + Sdt("", T("2")) + "</w:p>" +
           P(Sdt("", T("3"))) + "<w:p xmlns:b=\"urn:b\">" + Sdt("", T("4")) + "</w:p>",
       {}, u"12\n3\n4\n",
       Record("SDTRUN",
              std::string("<w:sdt xmlns:a=\"urn:a\" xmlns:r=\"") + kR + "\" xmlns:w=\"" + kW +
                  "\"><w:sdtPr/></w:sdt>",
              "1") +
           "; " +
           Record("SDTRUN",
                  std::string("<w:sdt xmlns:a=\"urn:a\" xmlns:r=\"") + kR + "\" xmlns:w=\"" + kW +
                      "\"><w:sdtPr/></w:sdt>",
                  "2") +
           "; " + Record("SDTRUN", Xml("<w:sdtPr/>"), "3") + "; " +
           Record("SDTRUN",
                  std::string("<w:sdt xmlns:b=\"urn:b\" xmlns:r=\"") + kR + "\" xmlns:w=\"" + kW +
                      "\"><w:sdtPr/></w:sdt>",
                  "4")},
      {"controls of one scope under two prefixes of the main namespace keep their own names",
       std::string("<w:p xmlns:v=\"") + kW + "\">" + Sdt("", T("1")) +
           "<v:sdt><v:sdtPr/><v:sdtContent>" + T("2") + "</v:sdtContent></v:sdt>" +
           Sdt("", T("3")) + "</w:p>",
       {}, u"123\n",
       [] {
         // The paragraph adds v to the root's r and w, so all three controls see the same
         // declarations, and v and w both name the main namespace.
         const std::string declarations = std::string(" xmlns:r=\"") + kR + "\" xmlns:v=\"" +
                                          kW + "\" xmlns:w=\"" + kW + "\">";
         // The prefix written in the source must survive. A capture that reused the first
         // control's start tag, or picked one prefix per namespace, would give the middle control
         // w:sdt in place of v:sdt.
         const std::string w = "<w:sdt" + declarations + "<w:sdtPr/></w:sdt>";
         const std::string v = "<v:sdt" + declarations + "<v:sdtPr/></v:sdt>";
         return Record("SDTRUN", w, "1") + "; " + Record("SDTRUN", v, "2") + "; " +
                Record("SDTRUN", w, "3");
       }()},
  };
  for (const ControlCase& c : cases) {
    // An empty list is passed as null, which stands for no list at all. A non-empty list is passed
    // by pointer, and the case that owns it outlives the call.
    const Imported imported = Import(BuildPackage(DocumentParts(c.body)),
                                     {kCodeFields, c.list.empty() ? nullptr : c.list.c_str()});
    // Stops the whole test, since text and records mean nothing after a failed import. The two
    // checks below let the remaining cases run.
    ASSERT_EQ(imported.code, 0) << c.name;
    EXPECT_EQ(Utf8(imported.StoryText()), Utf8(c.story)) << c.name;
    EXPECT_EQ(imported.MainFields(), c.fields) << c.name;
  }
  // Without code fields wanted no control is kept.
  const Imported plain = Import(BuildPackage(DocumentParts(P(Sdt(props, T("b"))))), {0, nullptr});
  ASSERT_EQ(plain.code, 0);
  EXPECT_EQ(Utf8(plain.StoryText()), "b\n");
  EXPECT_EQ(plain.MainFields(), "");
}

// The lock value must match exactly: another letter case, a trailing blank, an attribute without
// the main namespace or a missing attribute all count as unlocked. The captured properties keep
// the lock element as written in every case, even when it has no effect.
TEST(ContentControlImport, LockValues) {
  struct LockCase {
    std::string lock;
    // Empty when the byte is 0, because ShowFields prints a lock only for other values.
    std::string shown;  // what ShowFields adds for the runs' lock byte
  };
  // The byte works as two bits: sdtLocked gives 1, contentLocked gives 2 and sdtContentLocked
  // gives 3, which is both. With two w:lock elements the result is 2 and not 3, so the values are
  // replaced rather than combined.
  const std::vector<LockCase> cases = {
      {"", ""},
      {Lock("unlocked"), ""},
      {Lock("sdtLocked"), " lock 1"},
      {Lock("contentLocked"), " lock 2"},
      {Lock("sdtContentLocked"), " lock 3"},
      {Lock("SdtLocked"), ""},
      {Lock("sdtlocked "), ""},
      {"<w:lock val=\"sdtLocked\"/>", ""},
      {"<w:lock xmlns:x=\"urn:x\" x:val=\"sdtLocked\"/>", ""},
      {"<w:lock/>", ""},
      // The last w:lock decides; a lock elsewhere is not the control's.
      {Lock("sdtLocked") + Lock("contentLocked"), " lock 2"},
      {"<w:rPr>" + Lock("sdtLocked") + "</w:rPr>", ""},
  };
  for (const LockCase& c : cases) {
    // The story becomes "abcd" with positions counted from 1: a is 1, the control covers 2 and 3,
    // and d is 4.
    const std::string body = P(T("a") + Sdt(c.lock, T("b") + T("c")) + T("d"));
    const Imported imported = Import(BuildPackage(DocumentParts(body)), {kCodeFields, nullptr});
    ASSERT_EQ(imported.code, 0) << c.lock;
    EXPECT_EQ(Utf8(imported.StoryText()), "abcd\n") << c.lock;
    // The source runs b and c have the same formatting and the same control, so they must come out
    // as one run.
    EXPECT_EQ(imported.MainFields(), Record("SDTRUN", Xml(Pr(c.lock)),
                                            "bc", 1, c.shown))
        << c.lock;
    // The runs around the control carry nothing of it.
    HB_CHAR_RUN run;
    HB_CHAR_FORMAT format;
    // The neighbours on both sides are checked, which catches a control that starts too early as
    // well as one that is closed too late.
    for (const std::size_t p : {std::size_t{1}, std::size_t{4}}) {
      ASSERT_TRUE(imported.RunAt(p, run, format)) << c.lock;
      // Id 0 marks a run that belongs to no field; ShowFields relies on the same rule.
      EXPECT_EQ(run.wFieldId, 0) << c.lock;
      EXPECT_EQ(run.bFieldFlags, 0) << c.lock;
      EXPECT_EQ(run.bFieldKind, 0) << c.lock;
    }
    ASSERT_TRUE(imported.RunAt(2, run, format));
    // Just being non-zero is checked, since the number given to a field is not part of what the
    // test fixes.
    EXPECT_NE(run.wFieldId, 0);
    EXPECT_EQ(run.bFieldKind, 7);
    // ShowFields prints the whole flags byte, so a set high bit would also change the record text
    // above: a sdtLocked control would read "lock 129" instead of "lock 1".
    EXPECT_EQ(run.bFieldFlags & 0x80, 0);
  }
}

TEST(ContentControlImport, ACaptureThatMakesNoFieldClosesNoOtherField) {
  // Properties too large to hand over make no field.  A code field begun
  // in the control and ended after it is then a field of its own, and the
  // control's end leaves it open.
  const std::string huge = "<w:alias w:val=\"" + std::string(140000, 'n') + "\"/>";
  // The code field begins inside the control and ends after it. Its result is "in" within the
  // control plus "out" behind it, while "a" and "z" belong to neither.
  const std::string body =
      P(T("a") + Sdt(huge, Char("begin") + Instr(" REF mark ") + Char("separate") + T("in")) +
        T("out") + Char("end") + T("z"));
  const Imported imported = Import(BuildPackage(DocumentParts(body)), {kCodeFields, nullptr});
  ASSERT_EQ(imported.code, 0);
  EXPECT_EQ(Utf8(imported.StoryText()), "ainoutz\n");
  // If the control's end had closed the code field, the text would stop at "in". One run over
  // "inout" shows that a single id stayed open across that end.
  EXPECT_EQ(imported.MainFields(), "kind 7 param 0 data REF|mark|| text 'inout' runs 1");
  // With properties of ordinary size the control is the field, and the code
  // field inside it is its text.
  const std::string small = "<w:alias w:val=\"n\"/>";
  // The same body with a one-letter alias. Now the control owns the runs and ends at its own end
  // tag, so "out" carries no field although the code field's end mark comes later.
  const Imported kept = Import(
      BuildPackage(DocumentParts(
          P(T("a") + Sdt(small, Char("begin") + Instr(" REF mark ") + Char("separate") + T("in")) +
            T("out") + Char("end") + T("z")))),
      {kCodeFields, nullptr});
  ASSERT_EQ(kept.code, 0);
  EXPECT_EQ(kept.MainFields(), Record("SDTRUN", Xml("<w:sdtPr>" + small + "</w:sdtPr>"), "in"));
}

// A document of one section whose default header holds `header`.
PartMap WithHeader(const std::string& header) {
  // The section properties stand last in the body. Their rIdH must equal the id given to
  // AddStoryPart below, or the section would have no header to load.
  PartMap parts = DocumentParts(
      P(T("x")) + "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH\"/></w:sectPr>");
  AddStoryPart(parts, "rIdH", true, header);
  return parts;
}

// A page number splits the text around it into its own record, and the enclosing control is over
// from there on: text after the number, such as " of", has no field. A control with nothing before
// the number leaves no record.
TEST(ContentControlImport, APageFieldInAHeaderControlEndsIt) {
  // The header part declares only w.
  const std::string xml = std::string("<w:sdt xmlns:w=\"") + kW + "\"><w:sdtPr/></w:sdt>";
  struct HeaderCase {
    const char* name;
    std::string header;
    std::string text;
    std::string fields;
  };
  // In the first case the stored result "1" is not imported: the two blanks in "Page  of" come
  // from "Page " and " of". Header text is also expected without a newline after its last
  // paragraph, unlike the main story.
  const std::vector<HeaderCase> cases = {
      {"text before the page field",
       Sdt("", P(T("Page ") + Field(" PAGE ", T("1")) + T(" of"))) + P(T("z")), "Page  of\nz",
       Record("SDTBLOCK", xml, "Page ") + "; kind 3 param 30001 data  text '' runs 1"},
      {"no text before the page field: the control leaves no field",
       Sdt("", P(Field(" PAGE ", T("1")) + T(" of"))), " of",
       "kind 3 param 30001 data  text '' runs 1"},
      {"w:pgNum in a run-level control", P(T("p") + Sdt("", T("q") + R("<w:pgNum/>") + T("r"))),
       "pqr", Record("SDTRUN", xml, "q") + "; kind 3 param 30001 data  text '' runs 1"},
      {"a later control is a field again",
       Sdt("", P(Field(" PAGE ", T("1")))) + Sdt("", P(T("w"))), "\nw",
       "kind 3 param 30001 data  text '' runs 1; " + Record("SDTBLOCK", xml, "w")},
  };
  for (const HeaderCase& c : cases) {
    const Imported imported = Import(BuildPackage(WithHeader(c.header)), {kCodeFields, nullptr});
    ASSERT_EQ(imported.code, 0) << c.name;
    // WithHeader makes one section, so its default header is found in section 0.
    EXPECT_EQ(Utf8(imported.SlotText(0, hb::kSlotHeader)), c.text) << c.name;
    EXPECT_EQ(imported.SlotFields(0, hb::kSlotHeader), c.fields) << c.name;
  }
}

// Whichever namespace family the document uses, the host must get the same bytes. The Strict URIs
// on the root are therefore expected as their transitional counterparts in the capture.
TEST(ContentControlImport, StrictAndTransitionalGiveTheSameData) {
  const std::string body =
      P(T("a") + "<w:sdt><w:sdtPr><w:alias w:val=\"A\"/><w:lock w:val=\"contentLocked\"/>"
                 "<w:dataBinding w:xpath=\"/x\" w:storeItemID=\"{1}\"/></w:sdtPr>"
                 "<w:sdtContent>" + T("b") + "</w:sdtContent></w:sdt>") +
      Sdt("<w:id w:val=\"5\"/>", Table(Row(Cell("c"))));
  // Replaces just the main part. The content types and relationships stay as DocumentParts wrote
  // them, so the two imports differ in nothing but the two URIs on the root.
  const auto document = [&body](const char* w, const char* r) {
    PartMap parts = DocumentParts("");
    parts["word/document.xml"] = std::string("<?xml version=\"1.0\"?><w:document xmlns:w=\"") + w +
                                 "\" xmlns:r=\"" + r + "\"><w:body>" + body +
                                 "</w:body></w:document>";
    return Import(BuildPackage(parts), {kCodeFields, nullptr});
  };
  const Imported transitional = document(kW, kR);
  const Imported strict = document(kStrictW, kStrictR);
  ASSERT_EQ(transitional.code, 0);
  ASSERT_EQ(strict.code, 0);
  // Equality alone would also hold if both imports were wrong in the same way, which is why the
  // next check compares one of them with the literal records.
  EXPECT_EQ(strict.MainFields(), transitional.MainFields());
  EXPECT_EQ(transitional.MainFields(),
            Record("SDTRUN",
                   Xml("<w:sdtPr><w:alias w:val=\"A\"/><w:lock w:val=\"contentLocked\"/>"
                       "<w:dataBinding w:xpath=\"/x\" w:storeItemID=\"{1}\"/></w:sdtPr>"),
                   "b", 1, " lock 2") +
                "; " + Record("SDTBLOCK", Xml("<w:sdtPr><w:id w:val=\"5\"/></w:sdtPr>"), "c\n"));
}

TEST(ContentControlImport, BadInput) {
  // Block controls nested 400 deep: one field over the innermost text.
  std::string nested = P(T("deep"));
  // Each pass wraps the previous result, so id 0 is the innermost control and 399 the outermost.
  // The single record must therefore show 399.
  for (int i = 0; i < 400; ++i) nested = Sdt("<w:id w:val=\"" + std::to_string(i) + "\"/>", nested);
  Imported imported = Import(BuildPackage(DocumentParts(nested + P(T("out")))), {kCodeFields, nullptr});
  ASSERT_EQ(imported.code, 0);
  EXPECT_EQ(Utf8(imported.StoryText()), "deep\nout\n");
  EXPECT_EQ(imported.MainFields(), Record("SDTBLOCK", Xml("<w:sdtPr><w:id w:val=\"399\"/></w:sdtPr>"),
                                          "deep\n"));
  // Deeper than the reader's element-depth limit: invalid content.
  std::string deeper = P(T("deep"));
  // Every control adds two element levels, w:sdt and w:sdtContent. With document, body, paragraph,
  // run and text, 400 controls reach depth 805 and must import, while 600 reach 1205 and must be
  // refused.
  for (int i = 0; i < 600; ++i) deeper = Sdt("", deeper);
  // Code 2 is the result expected for content that cannot be read as a document; the truncated
  // parts below give it too.
  EXPECT_EQ(Import(BuildPackage(DocumentParts(deeper)), {kCodeFields, nullptr}).code, 2);

  // Properties of 1 MB: too large for a field; the content is read.
  const std::string megabyte = "<w:alias w:val=\"" + std::string(1 << 20, 'm') + "\"/>";
  // The alias alone holds 1 << 20, that is 1048576, characters. Exceeding the size limit costs the
  // record but must not fail the import or lose "big".
  imported = Import(BuildPackage(DocumentParts(Sdt(megabyte, P(T("big"))) + P(T("z")))),
                    {kCodeFields, nullptr});
  ASSERT_EQ(imported.code, 0);
  EXPECT_EQ(Utf8(imported.StoryText()), "big\nz\n");
  EXPECT_EQ(imported.MainFields(), "");

  // A w:sdt left open at the part's end, in its properties or its content.
  for (const std::string& open :
       {std::string("<w:sdt><w:sdtPr><w:alias w:val=\"a\"/>"),
        std::string("<w:sdt><w:sdtPr/><w:sdtContent>") + P(T("a"))}) {
    // The whole part is replaced because DocumentParts would close the body and the root, and
    // these inputs must stop while the control is still open. The paragraph x before it shows that
    // text already read does not turn the failure into a partial success.
    PartMap parts = DocumentParts("");
    parts["word/document.xml"] = std::string("<?xml version=\"1.0\"?><w:document xmlns:w=\"") + kW +
                                 "\"><w:body>" + P(T("x")) + open;
    EXPECT_EQ(Import(BuildPackage(parts), {kCodeFields, nullptr}).code, 2) << open;
  }
  // One left open in a header, after the main story's own control.
  PartMap parts = WithHeader(Sdt("", P(T("h"))));
  // Overwrites the part under the name AddStoryPart derived from rIdH, so the relationship still
  // leads to it. An error inside a header must fail the whole import, even though the main part is
  // well formed.
  parts["word/headerrIdH.xml"] = std::string("<?xml version=\"1.0\"?><w:hdr xmlns:w=\"") + kW +
                                 "\">" + "<w:sdt><w:sdtPr/><w:sdtContent>" + P(T("h"));
  EXPECT_EQ(Import(BuildPackage(parts), {kCodeFields, nullptr}).code, 2);
}

// The XML of every content-control record of a block.
std::vector<std::u16string> ControlXml(const CHostBlockReader& block) {
  // The result keeps record order and has one entry per control, so its size can be compared with
  // a count of controls.
  std::vector<std::u16string> xml;
  for (const HB_RECORD_REF& ref : block.Fields()) {
    HB_FIELD head;
    // Copied out because the record is a position in a byte block, with no promise of alignment
    // for HB_FIELD.
    std::memcpy(&head, ref.p, sizeof head);
    FL_SDT_FIELD_DATA found;
    // Kind 7 alone is not enough: code fields such as REF use it as well, so the data behind the
    // head must also be recognised as a control's.
    if (head.bKind == 7 && FindSdtFieldData(ref.p + sizeof head, ref.size - sizeof head, found)) {
      // Takes the same data start as the search above, since `found` describes a place within that
      // data.
      xml.push_back(SdtFieldXml(ref.p + sizeof head, found));
    }
  }
  return xml;
}

// The w:sdt elements of a story part that stand in no other w:sdt.
std::size_t OutermostControls(const std::vector<std::uint8_t>& part) {
  // Counts independently of the importer by walking the stored tree with an explicit stack, so
  // deep nesting uses no call stack. The nodes belong to `doc`, which must live as long as
  // `pending`.
  xml::StoredXmlDocument doc;
  // A part that does not load counts as holding no control.
  if (!doc.loadBytes(part.data(), part.size()) || doc.documentElement() == nullptr) return 0;
  std::size_t count = 0;
  std::vector<const xml::StoredNode*> pending = {doc.documentElement()};
  while (!pending.empty()) {
    const xml::StoredNode* node = pending.back();
    pending.pop_back();
    const bool word = node->namespaceURI() == plat::Utf8ToUtf16(kW) ||
                      node->namespaceURI() == plat::Utf8ToUtf16(kStrictW);
    if (word && node->baseName() == u"sdt") {
      ++count;
      // The subtree is not entered, so a control inside another one is not counted; the importer
      // likewise makes one field of the outermost.
      continue;
    }
    for (const xml::StoredNode* child : node->childNodes()) {
      // Text and other nodes cannot hold controls and are dropped. Children come off the stack in
      // reverse order, which makes no difference to a count.
      if (child->isElement()) pending.push_back(child);
    }
  }
  return count;
}

// With the host's flags, each outermost control of a story part (every type
// is kept) becomes one record whose XML reads back with a w:sdt root; the
// main story's text is that of an import that keeps no field.
TEST(ContentControlImport, Corpus) {
  const std::filesystem::path root(QZ_CORPUS_DIR);
  // Without the corpus the test is skipped rather than failed.
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
  for (const char* file : {"pandoc/docx/sdt_elements.docx", "pandoc/docx/nested_sdt.docx",
                           "pandoc/docx/nested_anchors_in_header.docx",
                           "pandoc/docx/anchor_header_after_anchor.docx"}) {
    std::ifstream in(root / file, std::ios::binary);
    // The extra parentheses round the first iterator keep this from being read as a function
    // declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    // A file that could not be opened also ends up here, as an empty vector.
    ASSERT_FALSE(bytes.empty()) << file;
    ZipPackage package;
    ASSERT_TRUE(package.Open(bytes.data(), bytes.size())) << file;
    std::size_t mainControls = 0;
    std::size_t storyControls = 0;
    for (const auto& [name, part] : package.Entries()) {
      const bool main = name == "word/document.xml";
      // rfind with position 0 matches at the very start of the name, so this is a prefix test that
      // takes in numbered parts such as word/header1.xml.
      if (!main && !(name.rfind("word/header", 0) == 0 || name.rfind("word/footer", 0) == 0)) {
        continue;
      }
      std::vector<std::uint8_t> data;
      ASSERT_EQ(part.ExtractData(data), kZipOk) << file;
      (main ? mainControls : storyControls) += OutermostControls(data);
    }
    // Each listed file has exactly one outermost control, in the main part or in a header or
    // footer. This guards the comparisons below against passing with nothing to compare.
    EXPECT_EQ(mainControls + storyControls, 1u) << file;

    const Imported imported = Import(bytes, {0x4080400, nullptr});
    ASSERT_EQ(imported.code, 0) << file;
    std::vector<std::u16string> mainXml;
    std::vector<std::u16string> storyXml;
    CHostBlockReader r;
    for (const BYTE* b : imported.layout.blocks) {
      ASSERT_EQ(r.TryParse(b, imported.layout.end, 0), 0) << file;
      for (std::u16string& x : ControlXml(r)) mainXml.push_back(std::move(x));
      // ShowFields adds this phrase when a run refers to a field id that has no record in its
      // block.
      EXPECT_EQ(ShowFields(r).find("without a record"), std::string::npos) << file;
    }
    std::set<const BYTE*> stories;
    for (const CHostSectionEntry& section : imported.layout.sections) {
      for (const CHostSectionSlot& slot : section.slots) {
        // Several slots may point to one story. Each story is taken once, because the count from
        // the package also sees its part once.
        if (slot.pStory == nullptr || !stories.insert(slot.pStory).second) continue;
        ASSERT_EQ(r.TryParse(slot.pStory, slot.pStory + slot.storySize, 0), 0) << file;
        for (std::u16string& x : ControlXml(r)) storyXml.push_back(std::move(x));
      }
    }
    EXPECT_EQ(mainXml.size(), mainControls) << file;
    EXPECT_EQ(storyXml.size(), storyControls) << file;
    // From here the origin no longer matters, so both lists go through the same checks.
    mainXml.insert(mainXml.end(), storyXml.begin(), storyXml.end());
    for (const std::u16string& x : mainXml) {
      xml::StoredXmlDocument doc;
      // The capture must be a complete document of its own, which holds only if every prefix it
      // uses is declared on its root.
      ASSERT_TRUE(doc.loadXML(x)) << file;
      EXPECT_EQ(doc.documentElement()->baseName(), u"sdt") << file;
      EXPECT_EQ(doc.documentElement()->namespaceURI(), plat::Utf8ToUtf16(kW)) << file;
      // The content goes to the host as runs, so none of its element may appear in the captured
      // XML.
      EXPECT_EQ(x.find(u"sdtContent"), std::u16string::npos) << file;
    }
    // Imports without a settings record, which is the baseline for the text: keeping controls as
    // fields must not add, drop or move a character.
    const Imported plain = Import(bytes, {0, nullptr, true});
    ASSERT_EQ(plain.code, 0) << file;
    EXPECT_EQ(Utf8(imported.StoryText()), Utf8(plain.StoryText())) << file;
  }
}

}  // namespace
}  // namespace importcontent
