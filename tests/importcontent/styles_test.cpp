// The style part through QZ_Import: document defaults, defaults and "Normal",
// the excluded "DefaultParagraphFont", basedOn chains (forward, cyclic, of
// another type, very long), the toggle rule, the host style records with
// their bytes, damaged and hostile style parts; and, through an importer
// stopped after the style part, the records the table model reads.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "content_fixture.h"
#include "import/cfimport.h"
#include "runtime/frame.h"
#include "support/zip_builder.h"

namespace importcontent {
namespace {

// Builds small style parts out of XML fragments, imports them and compares the results with
// worked-out values. The fragment helpers only join strings and escape nothing, so their arguments
// must already be valid XML text. Most tests send a whole package through ImportStyles or Import
// and read the host records back from the returned Imported; the last ones use StyleProbe, which
// runs the reading steps itself and exposes the importer's own FI_STYLE records. Host style
// numbers count from 1 while Styles() is indexed from 0, so the style at(1) is number 2, and 0
// stands for no style.
std::string Style(const std::string& type, const std::string& id, const std::string& inner,
                  const std::string& attributes = "") {
  return "<w:style w:type=\"" + type + "\" w:styleId=\"" + id + "\"" + attributes + ">" + inner +
         "</w:style>";
}
std::string Name(const std::string& name) { return "<w:name w:val=\"" + name + "\"/>"; }
std::string BasedOn(const std::string& id) { return "<w:basedOn w:val=\"" + id + "\"/>"; }
// Placed first in most style parts, which makes it host number 1 and lets the styles after it
// count from 2. The expected parent and paragraph numbers below depend on that position.
const std::string kNormal =
    Style("paragraph", "Normal", Name("Normal"), " w:default=\"1\"");

// Runs a complete import. The styles are wrapped in a style part by StylesXml, while the body goes
// into the main document as given, so a case can name its styles from paragraphs and runs.
Imported ImportStyles(const std::string& styles, const std::string& body = "<w:p/>") {
  PartMap parts = DocumentParts(body);
  AddStylesPart(parts, StylesXml(styles));
  return Import(BuildPackage(parts));
}

// A field of a packed record, copied (no reference to an unaligned field).
template <class T>
T Val(T value) {
  // The by-value parameter makes the copy. EXPECT_EQ binds its arguments by reference, and a
  // packed field cannot be bound that way.
  return value;
}

// The UTF-16 face of a packed character format.
std::u16string Face(const HB_CHAR_FORMAT_FULL& format) {
  // The zero fill beyond the copied bytes ends the string, so a field without a terminator still
  // reads correctly as long as it is shorter than these 33 units.
  char16_t face[33] = {};
  // Copies through a byte pointer and offsetof, so no char16_t pointer into the packed record is
  // ever formed, which could be misaligned.
  std::memcpy(face, reinterpret_cast<const BYTE*>(&format) + offsetof(HB_CHAR_FORMAT_FULL, wszFaceName),
              sizeof format.wszFaceName);
  return face;
}

// One row of the fixture table: the style part's content, the body that uses it, and a check that
// runs once the import has returned code 0.
struct Case {
  const char* name;
  std::string styles;
  std::string body;
  std::function<void(const Imported&)> check;
};

TEST(StylesImport, Fixtures) {
  const std::string para = "<w:p><w:r><w:t>x</w:t></w:r></w:p>";
  const std::vector<Case> cases = {
      {"no w:docDefaults: the built-in initial formats", kNormal, para,
       [](const Imported& m) {
         const HB_STYLE s = m.Styles().at(0);
         // Heights are negative and in twentieths of a point, so -200 is 10 points.
         EXPECT_EQ(Val(s.charFormat.sHeight), -200);
         EXPECT_EQ(Val(s.charFormat.sWeight), 400);
         EXPECT_EQ(Face(s.charFormat), u"Times New Roman");
         EXPECT_EQ(Val(s.paraFormat.base.wLineSpacing), 100);
         EXPECT_EQ(Val(s.paraFormat.base.sAfter), 0);
       }},
      {"w:docDefaults: styles start from them",
       "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Cambria\"/><w:sz w:val=\"28\"/>"
       "</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after=\"200\"/></w:pPr>"
       "</w:pPrDefault></w:docDefaults>" + kNormal,
       para,
       [](const Imported& m) {
         const HB_STYLE s = m.Styles().at(0);
         // w:sz counts half points: 28 is 14 points, which is 280 twentieths, stored as -280.
         EXPECT_EQ(Val(s.charFormat.sHeight), -280);
         EXPECT_EQ(Face(s.charFormat), u"Cambria");
         EXPECT_EQ(Val(s.paraFormat.base.sAfter), 200);
       }},
      {"two default paragraph styles: the later one is the default",
       Style("paragraph", "A", Name("A"), " w:default=\"1\"") +
           Style("paragraph", "B", Name("B") + "<w:pPr><w:jc w:val=\"center\"/></w:pPr>",
                 " w:default=\"1\""),
       para,
       [](const Imported& m) {
         // The paragraph names no style, so its number shows which default won: B is the second
         // style and has number 2.
         EXPECT_EQ(m.ParagraphStyles(), (std::vector<WORD>{2}));
         // The top two bits of wFlags hold the alignment: centred reads as 0x8000, and a paragraph
         // without w:jc as 0. The & already yields a new value, so Val is not needed here.
         EXPECT_EQ(m.ParagraphFormats().at(0).wFlags & 0xC000, 0x8000);
       }},
      {"the built-in DefaultParagraphFont is no host style; a character style based on it "
       "has the default paragraph style as its parent",
       kNormal + Style("character", "DefaultParagraphFont", Name("Default Paragraph Font"),
                       " w:default=\"1\"") +
           Style("character", "Strong", Name("Strong") + BasedOn("DefaultParagraphFont") +
                                            "<w:rPr><w:b/></w:rPr>"),
       "<w:p><w:r><w:rPr><w:rStyle w:val=\"DefaultParagraphFont\"/></w:rPr><w:t>x</w:t></w:r>"
       "</w:p>",
       [](const Imported& m) {
         // The skipped style takes no host number either, so Strong follows Normal directly as
         // number 2.
         EXPECT_EQ(m.StyleNames(), (std::vector<std::u16string>{u"Normal", u"Strong"}));
         // Strong names DefaultParagraphFont, which has no number to write, so the field carries
         // 1, the number of Normal.
         EXPECT_EQ(Val(m.Styles().at(1).sBasedOn), 1);
         // The run naming it has its paragraph's style.
         EXPECT_EQ(Val(m.RunExtAt(1).wStyle), 1);
       }},
      {"a custom DefaultParagraphFont is a host style",
       kNormal + Style("character", "DefaultParagraphFont", Name("Default Paragraph Font"),
                       " w:customStyle=\"1\""),
       "<w:p><w:r><w:rPr><w:rStyle w:val=\"DefaultParagraphFont\"/></w:rPr><w:t>x</w:t></w:r>"
       "</w:p>",
       [](const Imported& m) {
         ASSERT_EQ(m.Styles().size(), 2u);
         // The id is in the built-in table (index 65), yet the record claims no built-in index:
         // w:customStyle decides, not the id alone.
         EXPECT_EQ(Val(m.Styles().at(1).wBuiltInValid), 0);
         EXPECT_EQ(Val(m.RunExtAt(1).wStyle), 2);
       }},
      {"w:basedOn naming a later style",
       kNormal + Style("paragraph", "Child", Name("Child") + BasedOn("Parent")) +
           Style("paragraph", "Parent", Name("Parent") + "<w:pPr><w:jc w:val=\"center\"/></w:pPr>"),
       "<w:p><w:pPr><w:pStyle w:val=\"Child\"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>",
       [](const Imported& m) {
         const HB_STYLE child = m.Styles().at(1);
         // Parent stands after Child in the part, yet Child's record already carries its number 3.
         // Numbers must therefore be known before the links are written.
         EXPECT_EQ(Val(child.sBasedOn), 3);
         // Child sets no alignment itself, so the centring can only have come from Parent.
         EXPECT_EQ(child.paraFormat.base.wFlags & 0xC000, 0x8000);
         EXPECT_EQ(m.ParagraphStyles(), (std::vector<WORD>{2}));
       }},
      {"a cycle A-B: B loses its parent, A inherits from B",
       kNormal + Style("character", "A", Name("A") + BasedOn("B") + "<w:rPr><w:b/></w:rPr>") +
           Style("character", "B", Name("B") + BasedOn("A") + "<w:rPr><w:i/></w:rPr>"),
       para,
       [](const Imported& m) {
         const HB_STYLE a = m.Styles().at(1);
         const HB_STYLE b = m.Styles().at(2);
         // A is number 2 and B number 3. Only one link of the cycle is cut, the one from B back to
         // A, so A still has a parent.
         EXPECT_EQ(Val(a.sBasedOn), 3);
         EXPECT_EQ(Val(b.sBasedOn), 0);
         EXPECT_EQ(Val(a.charFormat.sWeight), 700);
         EXPECT_EQ(Val(a.charFormat.bItalic), 1);
         // Bit 0x4 is bold and bit 0x8 italic. A sets bold itself and gets italic from B, so the
         // mask of a character style also counts what it inherits: 0x4 + 0x8 = 0xC.
         EXPECT_EQ(Val(a.dwAttributeMask), 0xCu);
         EXPECT_EQ(Val(b.charFormat.bItalic), 1);
         EXPECT_EQ(Val(b.dwAttributeMask), 0x8u);
       }},
      {"a parent of another type is no parent",
       kNormal + Style("character", "Emph", Name("Emph")) +
           Style("paragraph", "Body", Name("Body") + BasedOn("Emph")),
       para, [](const Imported& m) { EXPECT_EQ(Val(m.Styles().at(2).sBasedOn), 0); }},
      {"bold on bold is not bold, and a run naming it toggles",
       kNormal + Style("character", "Bold", Name("Bold") + "<w:rPr><w:b/></w:rPr>") +
           Style("character", "Bolder", Name("Bolder") + BasedOn("Bold") + "<w:rPr><w:b/></w:rPr>"),
       "<w:p><w:r><w:rPr><w:b/><w:rStyle w:val=\"Bold\"/></w:rPr><w:t>x</w:t></w:r></w:p>",
       [](const Imported& m) {
         EXPECT_EQ(Val(m.Styles().at(1).charFormat.sWeight), 700);
         // Bolder repeats the w:b of its parent. The two toggle each other off, which gives weight
         // 400 and not 700.
         EXPECT_EQ(Val(m.Styles().at(2).charFormat.sWeight), 400);
         HB_CHAR_RUN run{};
         HB_CHAR_FORMAT format{};
         ASSERT_TRUE(m.RunAt(1, run, format));
         // The run's own w:b and that of its style cancel in the same way, even though the run
         // lists w:b before w:rStyle.
         EXPECT_EQ(Val(format.sWeight), 400);
         EXPECT_EQ(Val(m.RunExtAt(1).wStyle), 2);
       }},
      {"w:style without w:type is a paragraph style",
       kNormal + "<w:style w:styleId=\"Plain\"><w:name w:val=\"Plain\"/></w:style>", para,
       [](const Imported& m) { EXPECT_EQ(Val(m.Styles().at(1).wType), hb::kStyleParagraph); }},
      {"neither a default nor Normal: a new Normal last, excluded references on it",
       Style("paragraph", "Body", Name("Body")) + Style("table", "Grid", Name("Grid")) +
           Style("numbering", "List", Name("List")),
       "<w:p><w:r><w:t>a</w:t></w:r></w:p><w:p><w:pPr><w:pStyle w:val=\"Body\"/></w:pPr></w:p>"
       "<w:p><w:pPr><w:pStyle w:val=\"Grid\"/></w:pPr></w:p><w:p/>",
       [](const Imported& m) {
         // The table and numbering styles do not reach the host, so Body is number 1 and the added
         // Normal number 2.
         EXPECT_EQ(m.StyleNames(), (std::vector<std::u16string>{u"Body", u"Normal"}));
         // The first paragraph names no style and the third names a table style, so both fall back
         // on the new Normal, number 2. The empty last w:p of the body has no entry here.
         EXPECT_EQ(m.ParagraphStyles(), (std::vector<WORD>{2, 1, 2}));
       }},
      {"a new Normal takes the first free name",
       Style("paragraph", "Body", Name("Normal")) + Style("character", "C", Name("Normal1")),
       para,
       [](const Imported& m) {
         // Normal is taken by a paragraph style and Normal1 by a character style, so the search
         // goes on to Normal2: names count as taken whatever the type of the style that has them.
         EXPECT_EQ(m.StyleNames(), (std::vector<std::u16string>{u"Normal", u"Normal1", u"Normal2"}));
       }},
      {"w:next: itself and an unknown style write 0, another style its number",
       kNormal + Style("paragraph", "H", Name("H") + "<w:next w:val=\"H\"/>") +
           Style("paragraph", "I", Name("I") + "<w:next w:val=\"Normal\"/>") +
           Style("paragraph", "J", Name("J") + "<w:next w:val=\"Nowhere\"/>"),
       para,
       [](const Imported& m) {
         // H is number 2 but names itself as its next style, which is written as 0, the same value
         // as for J's unknown style.
         EXPECT_EQ(Val(m.Styles().at(1).sNext), 0);
         EXPECT_EQ(Val(m.Styles().at(2).sNext), 1);
         EXPECT_EQ(Val(m.Styles().at(3).sNext), 0);
       }},
      {"a style without a name reaches the host under its id",
       kNormal + Style("paragraph", "NoName", ""), para,
       [](const Imported& m) { EXPECT_EQ(m.StyleNames().at(1), u"NoName"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Imported m = ImportStyles(c.styles, c.body);
    // A failure here ends the whole test, because later cases are in the same loop. An ASSERT
    // inside a check only leaves that lambda, and the next case still runs.
    ASSERT_EQ(m.code, 0);
    c.check(m);
  }
}

TEST(StylesImport, HostStyleRecordBytes) {
  // Empty name and id: 276 bytes.  A character style that sets its colour
  // alone: every other attribute zero.  The built-in index of "Heading1".
  const Imported m = ImportStyles(
      "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Cambria\"/><w:sz w:val=\"28\"/>"
      "<w:u w:val=\"single\"/></w:rPr></w:rPrDefault></w:docDefaults>" +
      kNormal + "<w:style w:type=\"paragraph\"><w:name w:val=\"\"/></w:style>" +
      Style("character", "Red", Name("Red") + "<w:rPr><w:color w:val=\"FF0000\"/></w:rPr>") +
      Style("paragraph", "Heading1", Name("heading 1") + BasedOn("Normal")));
  ASSERT_EQ(m.code, 0);
  const std::vector<HB_RECORD_REF>& refs = m.layout.docData.styles;
  ASSERT_EQ(refs.size(), 4u);
  // The size kept beside the pointer and the record's own dwSize must agree, so both are compared
  // with 276.
  EXPECT_EQ(refs[1].size, 276u);
  const HB_STYLE empty = hb::LoadRecord<HB_STYLE>(refs[1].p);
  EXPECT_EQ(Val(empty.dwSize), 276u);
  // An empty name still counts 2 bytes, one UTF-16 unit.
  EXPECT_EQ(Val(empty.wNameBytes), 2);
  const HB_STYLE red = hb::LoadRecord<HB_STYLE>(refs[2].p);
  EXPECT_EQ(Val(red.wType), hb::kStyleCharacter);
  // Only the colour bit is set. The font, size and underline of the document defaults do not count
  // as attributes of a character style.
  EXPECT_EQ(Val(red.dwAttributeMask), 0x80u);
  // The bytes are in the opposite order to the XML: w:val has red first, the record has red in the
  // lowest byte, so FF0000 becomes 0x0000FF.
  EXPECT_EQ(Val(red.crText), 0x0000FFu);
  EXPECT_EQ(Val(red.crShading), 0u);
  // The defaults ask for 14 points, Cambria and underline, but a character style writes zero for
  // what it does not set. The heading below, a paragraph style, writes the same defaults in full.
  EXPECT_EQ(Val(red.charFormat.sHeight), 0);
  EXPECT_EQ(Val(red.charFormat.sWeight), 0);
  EXPECT_EQ(Val(red.charFormat.bUnderline), 0);
  EXPECT_TRUE(Face(red.charFormat).empty());
  EXPECT_EQ(Val(red.charFormat.szFaceName[0]), '\0');
  const HB_STYLE heading = hb::LoadRecord<HB_STYLE>(refs[3].p);
  EXPECT_EQ(Val(heading.wBuiltInValid), 1);
  EXPECT_EQ(Val(heading.wBuiltIn), 1);
  EXPECT_EQ(Val(heading.sBasedOn), 1);
  // The mask stays 0 although height, underline and face are filled in below: values that come
  // from the document defaults set no bits.
  EXPECT_EQ(Val(heading.dwAttributeMask), 0u);
  EXPECT_EQ(Val(heading.charFormat.sHeight), -280);
  EXPECT_EQ(Val(heading.charFormat.bUnderline), 1);
  EXPECT_EQ(std::string(heading.charFormat.szFaceName), "Cambria");
  EXPECT_EQ(Val(heading.paraFormat.ext.wListKind), 1);
  // "Normal" carries the built-in index 0.
  const HB_STYLE normal = hb::LoadRecord<HB_STYLE>(refs[0].p);
  // Index 0 is a real built-in style, so wBuiltIn alone cannot tell Normal from a style without an
  // index. wBuiltInValid has to be read first.
  EXPECT_EQ(Val(normal.wBuiltInValid), 1);
  EXPECT_EQ(Val(normal.wBuiltIn), 0);
}

// A damaged style part is dropped as a whole, and the import still succeeds with its text. Most of
// these parts contain a valid Normal, so an empty style list also shows that nothing read before
// the damage is kept.
TEST(StylesImport, DamagedStylePartsLeaveTheDocumentWithoutStyles) {
  const std::string body = "<w:p><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr><w:r><w:t>text</w:t>"
                           "</w:r></w:p>";
  // Unlike the styles of a Case, xml is the complete part, stored without any wrapping, so that
  // the root element itself can be damaged.
  struct Damage {
    const char* name;
    std::string xml;
  };
  const std::vector<Damage> damages = {
      {"not well-formed", StylesXml(kNormal + "<w:style>")},
      {"wrong root", "<?xml version=\"1.0\"?><w:numbering xmlns:w=\"" + std::string(kW) + "\">" +
                         kNormal + "</w:numbering>"},
      {"trailing garbage", StylesXml(kNormal) + "<x/>"},
      {"empty", ""},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    PartMap parts = DocumentParts(body);
    AddStylesPart(parts, d.xml);
    const Imported m = Import(BuildPackage(parts));
    ASSERT_EQ(m.code, 0);
    EXPECT_TRUE(m.layout.docData.styles.empty());
    EXPECT_EQ(Utf8(m.StoryText()), "text\n");
    // With the part dropped, no Normal is added either, unlike for a readable part that lacks one.
    // The paragraph's w:pStyle finds nothing, and its number is 0.
    EXPECT_EQ(m.ParagraphStyles(), (std::vector<WORD>{0}));
  }
  // A style entry that does not match its CRC, and one cut short.
  for (int damage = 0; damage < 2; ++damage) {
    SCOPED_TRACE(damage == 0 ? "CRC mismatch" : "truncated entry");
    PartMap parts = DocumentParts(body);
    AddStylesPart(parts, StylesXml(kNormal));
    // The package is put together entry by entry so that the style entry can be altered while the
    // others stay intact.
    qztest::ZipBuilder zip;
    for (const auto& [name, xml] : parts) {
      qztest::ZipEntry& entry = zip.Add(name, xml);
      if (name != "word/styles.xml") continue;
      if (damage == 0) {
        // Flipping one bit of the right checksum gives a value that is certain to differ from it.
        entry.crc = qztest::Crc32(qztest::ToBytes(xml)) ^ 1u;
      } else {
        // The part is compressed first and then halved, so the entry begins as valid deflate data
        // and runs out before the end of its stream.
        std::vector<std::uint8_t> cut = qztest::RawDeflate(qztest::ToBytes(xml));
        cut.resize(cut.size() / 2);
        entry.rawData = cut;
      }
    }
    const Imported m = Import(zip.Build());
    ASSERT_EQ(m.code, 0);
    EXPECT_TRUE(m.layout.docData.styles.empty());
    EXPECT_EQ(Utf8(m.StoryText()), "text\n");
  }
}

TEST(StylesImport, BuiltInStyleTable) {
  // 247 rows in code-unit order, each found by the search; every index once.
  ASSERT_EQ(kBuiltInStyleCount, 247);
  // Indexed by built-in index, not by row. The indices have gaps: TOCHeading has 266 although
  // there are only 247 rows, so a vector of 247 would be too short.
  std::vector<bool> seen(300, false);
  for (std::int32_t i = 0; i < kBuiltInStyleCount; ++i) {
    const std::u16string_view id = BuiltInStyleTable[i].id;
    if (i > 0) {
      // Strictly less, so the same check also rules out two rows with one id.
      EXPECT_LT(std::u16string_view(BuiltInStyleTable[i - 1].id), id) << i;
    }
    EXPECT_EQ(FindBuiltInStyleIndex(id), BuiltInStyleTable[i].index) << i;
    // An ASSERT, because the lines below use the index as a subscript: the test must stop before a
    // value of 300 or more reaches the vector.
    ASSERT_LT(BuiltInStyleTable[i].index, 300);
    EXPECT_FALSE(seen[static_cast<std::size_t>(BuiltInStyleTable[i].index)]) << i;
    seen[static_cast<std::size_t>(BuiltInStyleTable[i].index)] = true;
  }
  struct Row {
    const char16_t* id;
    std::int32_t index;
  };
  // The -1 rows show that only a whole, exact id matches: not another case, a display name with a
  // space, or an id with something added. The empty id sorts before the first row and z-TopofFormX
  // after the last, so both ends of the table are tried.
  const Row rows[] = {{u"111111", 109},       {u"Normal", 0},        {u"Heading1", 1},
                      {u"DefaultParagraphFont", 65}, {u"TableGrid", 154}, {u"TOCHeading", 266},
                      {u"z-TopofForm", 92},  {u"normal", -1},       {u"Heading 1", -1},
                      {u"", -1},             {u"Normal1", -1},      {u"z-TopofFormX", -1}};
  for (const Row& r : rows) EXPECT_EQ(FindBuiltInStyleIndex(r.id), r.index);
  EXPECT_EQ(std::u16string_view(BuiltInStyleTable[0].id), u"111111");
  EXPECT_EQ(std::u16string_view(BuiltInStyleTable[kBuiltInStyleCount - 1].id), u"z-TopofForm");
}

// A table style's formats start the paragraphs of its cells; a paragraph
// style named in a cell is replayed over them (bold on bold is not bold),
// and the paragraphs after the table start from the default style again.
TEST(StylesImport, TableStylesStartTheirCells) {
  const std::string styles =
      kNormal +
      Style("table", "Grid", Name("Grid") + "<w:pPr><w:jc w:val=\"center\"/></w:pPr><w:rPr><w:b/></w:rPr>") +
      Style("paragraph", "Strong", Name("Strong") + "<w:rPr><w:b/></w:rPr>");
  const std::string cell = "<w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p>"
                           "<w:p><w:pPr><w:pStyle w:val=\"Strong\"/></w:pPr><w:r><w:t>b</w:t></w:r></w:p></w:tc>";
  const Imported m = ImportStyles(
      styles, "<w:tbl><w:tblPr><w:tblStyle w:val=\"Grid\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"2000\"/>"
              "</w:tblGrid><w:tr>" + cell + "</w:tr></w:tbl><w:p><w:r><w:t>c</w:t></w:r></w:p><w:p/>");
  ASSERT_EQ(m.code, 0);
  // Every paragraph adds one letter and one mark, so a, b and c stand at positions 1, 3 and 5, the
  // ones passed to RunAt below.
  ASSERT_EQ(Utf8(m.StoryText()), "a\nb\nc\n");
  const std::vector<HB_PARA_FORMAT> formats = m.ParagraphFormats();
  ASSERT_EQ(formats.size(), 3u);
  EXPECT_EQ(formats[0].wFlags & 0xC000, 0x8000);
  EXPECT_EQ(formats[2].wFlags & 0xC000, 0);
  HB_CHAR_RUN run{};
  HB_CHAR_FORMAT format{};
  ASSERT_TRUE(m.RunAt(1, run, format));
  EXPECT_EQ(Val(format.sWeight), 700);
  ASSERT_TRUE(m.RunAt(3, run, format));
  // Grid makes the cell bold and Strong sets w:b again, so the two cancel. A paragraph style that
  // simply replaced the table's formats would give 700.
  EXPECT_EQ(Val(format.sWeight), 400);
  ASSERT_TRUE(m.RunAt(5, run, format));
  EXPECT_EQ(Val(format.sWeight), 400);
  // Grid has no host number, so Strong is number 2. The cell paragraph that names no style still
  // has Normal's number 1, although its formats start from Grid.
  EXPECT_EQ(m.ParagraphStyles(), (std::vector<WORD>{1, 2, 1}));
}

// Hostile parts end with code 0 (their cost per style is measured by
// bench_import_styles).
TEST(StylesImport, HostileStyleParts) {
  struct Hostile {
    const char* name;
    std::string styles;
    std::function<void(const Imported&)> check;
  };
  std::string chain = kNormal;
  for (int i = 0; i < 100000; ++i) {
    // Each style names the next one, so a parent always stands later in the part than its child,
    // and the last one, s99999, names s100000, which does not exist.
    chain += "<w:style w:type=\"paragraph\" w:styleId=\"s" + std::to_string(i) + "\"><w:basedOn w:val=\"s" +
             std::to_string(i + 1) + "\"/><w:pPr><w:ind w:left=\"" + std::to_string(i % 7) +
             "\"/></w:pPr></w:style>";
  }
  std::string many = kNormal;
  for (int i = 0; i < 40000; ++i) {
    many += "<w:style w:type=\"character\" w:styleId=\"c" + std::to_string(i) +
            "\"><w:name w:val=\"same\"/></w:style>";
  }
  const std::string longName(100000, 'n');
  const std::vector<Hostile> hostile = {
      {"a basedOn chain of 100,000 styles", chain,
       [](const Imported& m) {
         const std::vector<HB_STYLE> styles = m.Styles();
         // The part holds 100,001 styles with Normal. The host gets 32,767, the largest signed
         // 16-bit value.
         ASSERT_EQ(styles.size(), 32767u);
         // Below the chain's top every style has its parent.
         EXPECT_EQ(Val(styles.at(1).sBasedOn), 3);
       }},
      {"40,000 styles: at most 32,767 reach the host", many,
       [](const Imported& m) {
         const std::vector<HB_STYLE> styles = m.Styles();
         ASSERT_EQ(styles.size(), 32767u);
         EXPECT_EQ(m.StyleNames().front(), u"Normal");
       }},
      {"a 100,000-character name is cut to 255, before a character that would not fit whole",
       kNormal + Style("paragraph", "Long", Name(longName)) +
           Style("paragraph", "Pair", Name(std::string(254, 'n') + "\xF0\x9F\x98\x80" + longName)),
       [&](const Imported& m) {
         EXPECT_EQ(m.StyleNames().at(1), std::u16string(255, u'n'));
         // The four bytes after the 254 letters are one character that takes two UTF-16 units. 254
         // + 2 = 256 exceeds 255, so the name ends at 254: half a pair is not written, and no
         // later letter fills the gap.
         EXPECT_EQ(m.StyleNames().at(2), std::u16string(254, u'n'));
       }},
  };
  for (const Hostile& h : hostile) {
    SCOPED_TRACE(h.name);
    const Imported m = ImportStyles(h.styles);
    ASSERT_EQ(m.code, 0);
    h.check(m);
  }
}

// An importer stopped after the style part, for the records behind the
// host styles.
class StyleProbe : public CFImport {
 public:
  // The base class is constructed before cell_ and settings_, so it is handed addresses whose
  // contents are not set yet. The values must be in place before Init(), which is why the steps
  // run in this body and not earlier.
  explicit StyleProbe(const std::string& styles)
      : CFImport(nullptr, INVALID_HANDLE_VALUE, nullptr, &cell_, &settings_, nullptr) {
    PartMap parts = DocumentParts("<w:p/>");
    AddStylesPart(parts, StylesXml(styles));
    package_ = BuildPackage(parts);
    // m_memory points into package_ and does not own it, so package_ must not be resized or
    // replaced after this.
    m_memory = package_.data();
    settings_.wVersion = 1800;
    settings_.dwInputSize = static_cast<DWORD>(package_.size());
    try {
      Init();
      ReadContentTypes();
      ReadPackageRelationships();
      ResolveParts();
      ReadStyles();
    } catch (...) {
      // An exception from a reading step ends here as a code and does not leave the constructor. A
      // test therefore has to check code before it trusts any record.
      code = flt::CurrentExceptionCode();
    }
  }
  const FI_STYLE& ById(const char16_t* id) const {
    const FI_STYLE* style = StyleAt(FindStyleById(id));
    // An ASSERT cannot be used in a function that returns a value. The failure is recorded, and
    // the caller goes on with an empty style instead of a null reference.
    EXPECT_NE(style, nullptr) << "no style";
    // Static, so that the returned reference stays valid after the call.
    static const FI_STYLE kNone;
    return style != nullptr ? *style : kNone;
  }
  std::int32_t code = 0;

 private:
  std::uint64_t cell_ = 1800;
  HB_FILTER_SETTINGS settings_;
  std::vector<std::uint8_t> package_;
};

TEST(StylesImport, TableStyleConditions) {
  const std::string pPr = "<w:pPr><w:jc w:val=\"center\"/></w:pPr>";
  const std::string rPr = "<w:rPr><w:b/></w:rPr>";
  const std::string tcPr = "<w:tcPr><w:shd w:val=\"clear\" w:fill=\"FF0000\"/></w:tcPr>";
  StyleProbe probe(
      kNormal +
      Style("table", "Grid",
            Name("Grid") + "<w:tblPr><w:tblStyleRowBandSize w:val=\"1\"/></w:tblPr><w:trPr>"
                           "<w:cantSplit/></w:trPr>" + tcPr +
                "<w:tblStylePr w:type=\"firstRow\">" + pPr + rPr + "</w:tblStylePr>"
                "<w:tblStylePr w:type=\"firstRow\"><w:rPr><w:i/></w:rPr><w:trPr/></w:tblStylePr>"
                "<w:tblStylePr w:type=\"nowhere\">" + pPr + "</w:tblStylePr>"
                "<w:tblStylePr w:type=\"wholeTable\"><w:tblPr><w:jc w:val=\"center\"/></w:tblPr>" +
                tcPr + "</w:tblStylePr>"));
  ASSERT_EQ(probe.code, 0);
  const FI_STYLE& grid = probe.ById(u"Grid");
  EXPECT_EQ(grid.type, FI_STYLE::kTable);
  // These three lists come from the properties directly under w:style, not from the conditional
  // blocks.
  EXPECT_FALSE(grid.tableList.empty());
  EXPECT_FALSE(grid.rowList.empty());
  EXPECT_FALSE(grid.cellList.empty());
  // firstRow is slot 5 (bit 0x800), wholeTable slot 12 (0x1000).
  EXPECT_EQ(grid.ConditionMask(FI_STYLE::kParagraphList), 0x800u);
  EXPECT_EQ(grid.ConditionMask(FI_STYLE::kRunList), 0x800u);
  EXPECT_EQ(grid.ConditionMask(FI_STYLE::kTableList), 0x1000u);
  // The second firstRow block does have a w:trPr, but an empty one, and that sets no bit.
  EXPECT_EQ(grid.ConditionMask(FI_STYLE::kRowList), 0u);
  EXPECT_EQ(grid.ConditionMask(FI_STYLE::kCellList), 0x1000u);
  // The union over all list kinds: 0x800 from firstRow and 0x1000 from wholeTable.
  EXPECT_EQ(grid.UnionConditionMask(), 0x1800u);
  // The second firstRow replaced the run list and kept the paragraph list.
  EXPECT_FALSE(grid.ConditionalList(FI_STYLE::kParagraphList, 5).empty());
  const FI_PROPLIST& run = grid.ConditionalList(FI_STYLE::kRunList, 5);
  ASSERT_EQ(run.size(), 2u);
  // The low 16 bits of an entry's first word hold the element index. Finding w:i and not w:b here
  // shows that the second block replaced the first one's run list and was not appended to it.
  EXPECT_EQ(run[0] & 0xFFFF, elem_idx::i);
  // The unknown type recorded nothing anywhere.
  for (std::int32_t slot = 0; slot < kTableStyleSlotCount; ++slot) {
    if (slot == 5 || slot == 12) continue;
    for (std::int32_t kind = 0; kind < FI_STYLE::kListKindCount; ++kind) {
      EXPECT_TRUE(grid.ConditionalList(kind, slot).empty()) << slot << " " << kind;
    }
  }
  // Table styles are no host styles; their formats start a table's cells.
  EXPECT_EQ(Val(probe.DocData().Head().wStyleCount), 1);
  // The table style has no number of its own and carries that of Normal, the only host style here.
  EXPECT_EQ(grid.hostNumber, 1);
}

TEST(StylesImport, ChainsKeepTheirOwnListsAndReplayFromTheRoot) {
  // Each style keeps only its own list; the formats are those of the whole
  // chain, the child's values last.
  const StyleProbe probe(
      kNormal +
      Style("paragraph", "A", Name("A") + "<w:pPr><w:jc w:val=\"center\"/><w:ind w:left=\"100\"/></w:pPr>") +
      Style("paragraph", "B", Name("B") + BasedOn("A") + "<w:pPr><w:ind w:left=\"200\"/></w:pPr>") +
      Style("paragraph", "C", Name("C") + BasedOn("B") + "<w:pPr><w:spacing w:after=\"60\"/></w:pPr>"));
  ASSERT_EQ(probe.code, 0);
  const FI_STYLE& a = probe.ById(u"A");
  const FI_STYLE& b = probe.ById(u"B");
  const FI_STYLE& c = probe.ById(u"C");
  // C's list holds only its spacing, while A's holds an alignment and an indent. Had C copied its
  // ancestors' entries, its list would be the longer one.
  EXPECT_LT(c.paragraphList.size(), a.paragraphList.size());
  EXPECT_EQ(c.paragraph.jc, FI_PARAFORMAT::kJcCenter);
  // A sets 100 and B 200. The chain is replayed from A down to C, so B's later value stands.
  EXPECT_EQ(c.paragraph.start, 200);
  EXPECT_EQ(c.paragraph.after, 60);
  // Inheritance goes one way: the 60 that C sets does not show in its parent.
  EXPECT_EQ(b.paragraph.after, 0);
  // The depth counts the links up to the root: A has 0, B 1 and C 2.
  EXPECT_EQ(c.depth, 2u);
  EXPECT_TRUE(c.Has(FI_STYLE::kMerged));
  // The first style of an id is the one found.
  const StyleProbe twice(kNormal + Style("paragraph", "X", Name("first")) +
                         Style("paragraph", "X", Name("second")));
  // Both styles have the id X, so the name is what tells which of them was found.
  EXPECT_EQ(twice.ById(u"X").name, u"first");
}

TEST(StylesImport, ChainsDeeperThanTheLimitLoseTheParentBeyondIt) {
  // s0 <- s1 <- ... <- s149: no style inherits through more than 100 links.
  std::string styles = kNormal;
  for (int i = 0; i < 150; ++i) {
    // s0 gets no w:basedOn and is the root, so the number in a style's id is also the number of
    // links above it before the limit applies.
    styles += Style("paragraph", "s" + std::to_string(i),
                    Name("s" + std::to_string(i)) + (i > 0 ? BasedOn("s" + std::to_string(i - 1)) : ""));
  }
  const StyleProbe probe(styles);
  ASSERT_EQ(probe.code, 0);
  EXPECT_EQ(probe.ById(u"s100").depth, 100u);
  // parent is the importer's own style index, as FindStyleById returns it, and not a host number;
  // 0 means no parent.
  EXPECT_EQ(probe.ById(u"s100").parent, static_cast<std::uint32_t>(probe.FindStyleById(u"s99")));
  EXPECT_EQ(probe.ById(u"s101").parent, 0u);
  // The cut also clears the stored parent id, so the link cannot be found again by name.
  EXPECT_TRUE(probe.ById(u"s101").basedOn.empty());
  // s101 would need 101 links, so it becomes a new root with depth 0. Counting starts again from
  // there, and s149 has 149 - 101 = 48.
  EXPECT_EQ(probe.ById(u"s149").depth, 48u);
}

}  // namespace
}  // namespace importcontent
