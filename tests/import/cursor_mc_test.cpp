// The attribute cursor (declarations hidden wherever they stand, prefixed and
// unprefixed names, prefix scope) and markup compatibility (Choice by
// Requires, Fallback otherwise, nesting).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import_fixture.h"
#include "xml/name_tables.h"

namespace qzimport {
namespace {

using Log = std::vector<std::string>;

const std::string kWDecl = std::string("xmlns:w=\"") + kW + "\"";

struct CursorCase {
  const char* name;
  std::string xml;
  Log expected;  // attributes of the root and its children, in order
};

// Test output names the case instead of dumping its bytes.
void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

class Cursor : public ::testing::TestWithParam<CursorCase> {};

TEST_P(Cursor, HandsOutOrdinaryAttributesOnceInOrder) {
  ProbeImport probe;
  probe.logAttributes = true;
  ASSERT_EQ(probe.Parse(GetParam().xml), 0);
  EXPECT_EQ(probe.attributes, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Cursor,
    ::testing::Values(
        CursorCase{"declarations_first",
                   "<w:document " + kWDecl + " xmlns:x=\"urn:q\" w:val=\"1\" w:type=\"2\"/>",
                   {"60:val=1", "60:type=2"}},
        CursorCase{"declarations_last",
                   "<w:document w:val=\"1\" w:type=\"2\" " + kWDecl + "/>",
                   {"60:val=1", "60:type=2"}},
        CursorCase{"declarations_between",
                   "<w:document w:val=\"1\" " + kWDecl + " w:type=\"2\"/>",
                   {"60:val=1", "60:type=2"}},
        // An unprefixed attribute takes the element's namespace: the same
        // token as the prefixed one.
        CursorCase{"unprefixed", "<w:p " + kWDecl + " val=\"3\" w:val=\"4\"/>",
                   {"60:val=3", "60:val=4"}},
        // mc attributes are hidden; attributes of a namespace outside the
        // table are never returned; a name outside the table is handed out.
        CursorCase{"hidden",
                   "<w:document " + kWDecl +
                       " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
                       " xmlns:v=\"urn:vendor\" mc:Ignorable=\"v\" v:val=\"5\" w:zzz=\"6\""
                       " w:val=\"7\"/>",
                   {"60:?=", "60:val=7"}},
        // A default namespace declaration is not an attribute either.
        CursorCase{"default_namespace",
                   std::string("<document xmlns=\"") + kW + "\" val=\"8\"/>",
                   {"60:val=8"}}),
    [](const auto& p) { return std::string(p.param.name); });

// A prefix in a value resolves only while a declaration of it is in scope.
TEST(CursorScope, PrefixesResolveOnlyInScope) {
  struct Row {
    std::string xml;
    std::int32_t expected;
  };
  const std::string w14 = "http://schemas.microsoft.com/office/word/2010/wordml";
  for (const Row& row : {
           Row{"<r xmlns:w14=\"" + w14 + "\"><p val=\"w14:paraId\"/></r>", ns_idx::kWord2010},
           Row{"<r><p xmlns:w14=\"" + w14 + "\" val=\"w14:paraId\"/></r>", ns_idx::kWord2010},
           Row{"<r><q xmlns:w14=\"" + w14 + "\"/><p val=\"w14:paraId\"/></r>", -1},
           Row{"<r xmlns:w14=\"urn:private\"><p val=\"w14:x\"/></r>", -1},
           Row{"<r><p val=\"noprefix\"/></r>", -1},
       }) {
    ProbeImport probe;
    probe.logAttributes = true;
    probe.resolvedPrefix = -2;
    // The root's own attributes are read first; reset after it.
    ASSERT_EQ(probe.Parse(row.xml), 0) << row.xml;
    EXPECT_EQ(probe.resolvedPrefix, row.expected) << row.xml;
  }
}

TEST(CursorScope, StrictNamespaceMapsToItsTransitionalTwin) {
  std::u16string out = u"unchanged";
  EXPECT_TRUE(MapStrictNamespace(u"http://purl.oclc.org/ooxml/wordprocessingml/main", out));
  EXPECT_EQ(out, u"http://schemas.openxmlformats.org/wordprocessingml/2006/main");
  out = u"unchanged";
  EXPECT_FALSE(
      MapStrictNamespace(u"http://schemas.openxmlformats.org/wordprocessingml/2006/main", out));
  EXPECT_EQ(out, u"unchanged");
}

// ---- markup compatibility ----------------------------------------------------

const std::string kMcDecls =
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
    "xmlns:wp14=\"http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing\" "
    "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
    "xmlns:v=\"urn:schemas-microsoft-com:vml\"";

std::string McDoc(const std::string& inner) { return "<root " + kMcDecls + ">" + inner + "</root>"; }

std::string Alt(const std::string& branches) {
  return "<mc:AlternateContent>" + branches + "</mc:AlternateContent>";
}

// The start events of the elements below the root, by local name.
Log Starts(const ProbeImport& probe) {
  Log names;
  for (const std::string& e : probe.log) {
    if (e.rfind("start:", 0) == 0) names.push_back(e.substr(6, e.find('@') - 6));
  }
  return names;
}

struct McCase {
  const char* name;
  std::string inner;
  std::int32_t state;
  Log expected;
};

void PrintTo(const McCase& c, std::ostream* os) { *os << c.name; }

class MarkupCompatibility : public ::testing::TestWithParam<McCase> {};

TEST_P(MarkupCompatibility, TakesOneBranch) {
  ProbeImport probe;
  ASSERT_EQ(probe.Parse(McDoc(GetParam().inner), GetParam().state), 0);
  EXPECT_EQ(Starts(probe), GetParam().expected);
}

const std::string kShapeChoice =
    Alt("<mc:Choice Requires=\"wps\"><drawing/></mc:Choice><mc:Fallback><pict/></mc:Fallback>");

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkupCompatibility,
    ::testing::Values(
        // In a run, a wps Choice is taken in the content pass and its
        // children reach the run's handler; the Fallback is skipped.
        McCase{"choice_in_run", "<r>" + kShapeChoice + "<t/></r>", CFImport::kStateContentPass,
               {"r", "drawing", "t"}},
        // In the pre-scan the taken Choice is skipped, and so is the Fallback.
        McCase{"choice_prescan", "<r>" + kShapeChoice + "</r>", CFImport::kStatePreScan, {"r"}},
        // Outside a run the Choice is not taken: the Fallback is read.
        McCase{"choice_outside_run", "<p>" + kShapeChoice + "</p>", CFImport::kStateContentPass,
               {"p", "pict"}},
        McCase{"w14_falls_back",
               "<r>" + Alt("<mc:Choice Requires=\"w14\"><drawing/></mc:Choice>"
                           "<mc:Fallback><pict/></mc:Fallback>") + "</r>",
               CFImport::kStateContentPass, {"r", "pict"}},
        McCase{"two_prefixes",
               "<r>" + Alt("<mc:Choice Requires=\"wps wp14\"><drawing/></mc:Choice>"
                           "<mc:Fallback><pict/></mc:Fallback>") + "</r>",
               CFImport::kStateContentPass, {"r", "pict"}},
        McCase{"undeclared_prefix",
               "<r>" + Alt("<mc:Choice Requires=\"wpx\"><drawing/></mc:Choice>"
                           "<mc:Fallback><pict/></mc:Fallback>") + "</r>",
               CFImport::kStateContentPass, {"r", "pict"}},
        // wp14 is taken directly inside wp:anchor only.
        McCase{"wp14_in_anchor",
               "<anchor>" + Alt("<mc:Choice Requires=\"wp14\"><extent/></mc:Choice>"
                                "<mc:Fallback><pict/></mc:Fallback>") + "</anchor>",
               CFImport::kStateContentPass, {"anchor", "extent"}},
        McCase{"wp14_in_run",
               "<r>" + Alt("<mc:Choice Requires=\"wp14\"><extent/></mc:Choice>"
                           "<mc:Fallback><pict/></mc:Fallback>") + "</r>",
               CFImport::kStateContentPass, {"r", "pict"}},
        // The first taken Choice wins; a second Choice and the Fallback are
        // skipped.
        McCase{"first_choice_wins",
               "<r>" + Alt("<mc:Choice Requires=\"wps\"><drawing/></mc:Choice>"
                           "<mc:Choice Requires=\"wps\"><object/></mc:Choice>"
                           "<mc:Fallback><pict/></mc:Fallback>") + "</r>",
               CFImport::kStateContentPass, {"r", "drawing"}},
        // A Choice with no Fallback that is not taken leaves nothing.
        McCase{"no_fallback",
               "<r>" + Alt("<mc:Choice Requires=\"wpsCustomData\"><drawing/></mc:Choice>") +
                   "<t/></r>",
               CFImport::kStateContentPass, {"r", "t"}},
        McCase{"empty_fallback",
               "<r>" + Alt("<mc:Choice Requires=\"w14\"><drawing/></mc:Choice><mc:Fallback/>") +
                   "<t/></r>",
               CFImport::kStateContentPass, {"r", "t"}},
        // Branches outside an AlternateContent are skipped.
        McCase{"stray_branches",
               "<r><mc:Fallback><pict/></mc:Fallback><mc:Choice Requires=\"wps\"><drawing/>"
               "</mc:Choice><t/></r>",
               CFImport::kStateContentPass, {"r", "t"}},
        // A nested AlternateContent has its own taken flag, and the outer
        // one still counts as taken after it ends.
        McCase{"nested",
               "<r>" + Alt("<mc:Choice Requires=\"wps\"><p>" +
                           Alt("<mc:Choice Requires=\"w14\"><tab/></mc:Choice>"
                               "<mc:Fallback><tc/></mc:Fallback>") +
                           "</p></mc:Choice><mc:Fallback><pict/></mc:Fallback>") + "</r>",
               CFImport::kStateContentPass, {"r", "p", "tc"}},
        // A VML Choice in a run goes to the object handler, which reads
        // nothing yet.
        McCase{"vml_choice",
               "<r>" + Alt("<mc:Choice Requires=\"v\"><pict/></mc:Choice>"
                           "<mc:Fallback><drawing/></mc:Fallback>") + "</r>",
               CFImport::kStateContentPass, {"r"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(MarkupCompatibilityParent, SeesThroughTheWrappers) {
  ProbeImport probe;
  ASSERT_EQ(probe.Parse(McDoc("<r>" + Alt("<mc:Choice Requires=\"w14\"/><mc:Fallback><pict/>"
                                          "</mc:Fallback>") + "</r>")),
            0);
  EXPECT_EQ(probe.pictParent, elem_idx::r);
  EXPECT_EQ(probe.pictDirectParent, elem_idx::Fallback);
}

}  // namespace
}  // namespace qzimport

namespace qzimport {
namespace {

struct ReaderCase {
  std::string element;  // with its attributes, in the w namespace
  std::int64_t result;
  bool found;
};

TEST(CursorReaders, ValueShapes) {
  const ReaderCase cases[] = {
      {"<w:tblLook w:val=\"04A0\"/>", 0x4A0, false},
      {"<w:tblLook w:firstRow=\"1\" w:noVBand=\"1\"/>", 0x420, false},
      {"<w:tblLook w:firstRow=\"maybe\"/>", 0x20, false},
      {"<w:tblLook w:val=\"04\"/>", 0, false},  // too short: no value
      {"<w:cnfStyle w:val=\"100000000000\"/>", 2048, false},
      {"<w:cnfStyle w:val=\"000000001000\"/>", 4, false},
      {"<w:cnfStyle w:firstRowFirstColumn=\"1\"/>", 4, false},
      {"<w:cnfStyle w:val=\"000000000100\"/>", 8, false},
      {"<w:cnfStyle w:val=\"0000000001\"/>", 0, false},  // too short
      {"<w:color w:val=\"FF0000\"/>", 0x0000FF, true},
      {"<w:color w:val=\"12345\"/>", 0xABCDEF, false},  // too short: untouched
      {"<w:color w:val=\"auto\"/>", 0xABCDEF, false},
      {"<w:sz w:val=\"12\"/>", 12, true},
      {"<w:sz w:val=\"x\"/>", -1, true},
      {"<w:sz/>", 77, false},
  };
  for (const ReaderCase& c : cases) {
    ProbeImport probe;
    const std::string xml = "<w:r " + kWDecl + ">" + c.element + "</w:r>";
    ASSERT_EQ(probe.Parse(xml), 0) << c.element;
    EXPECT_EQ(probe.readerResult, c.result) << c.element;
    if (c.element.find("tblLook") == std::string::npos &&
        c.element.find("cnfStyle") == std::string::npos) {
      EXPECT_EQ(probe.readerFound, c.found) << c.element;
    }
  }
}

}  // namespace
}  // namespace qzimport
