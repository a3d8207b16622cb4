// Hyperlinks and form fields on import: the link fields w:hyperlink and
// HYPERLINK fields become, and the items of a form field's w:ffData.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content_fixture.h"

namespace importcontent {
namespace {

// A HYPERLINK instruction becomes a link field under this bit; the case with flags 0 leaves only
// its text. Elements of type w:hyperlink do not need it, as most of their cases pass 0.
constexpr DWORD kLinkFields = 0x400;
constexpr DWORD kCodeFields = 0x80000;
// 0x4080400 is 0x4000000 + 0x80000 + 0x400, so it holds both bits above and one more.
constexpr DWORD kHostFlags = 0x4080400;

std::string R(const std::string& inner) { return "<w:r>" + inner + "</w:r>"; }
std::string P(const std::string& inner) { return "<w:p>" + inner + "</w:p>"; }
std::string T(const std::string& text) { return R("<w:t xml:space=\"preserve\">" + text + "</w:t>"); }
// Without inner XML the mark is self-closing. Otherwise the inner XML is placed inside w:fldChar,
// which is how a begin mark carries its w:ffData.
std::string Char(const std::string& type, const std::string& inner = "") {
  return R("<w:fldChar w:fldCharType=\"" + type + "\"" +
           (inner.empty() ? "/>" : ">" + inner + "</w:fldChar>"));
}
std::string Instr(const std::string& text) {
  return R("<w:instrText xml:space=\"preserve\">" + text + "</w:instrText>");
}
// The result must already be run markup, such as T("f"), because it is placed between the separate
// and end marks as it is.
std::string Field(const std::string& instruction, const std::string& result) {
  return Char("begin") + Instr(instruction) + Char("separate") + result + Char("end");
}
std::string Link(const std::string& attributes, const std::string& text) {
  return "<w:hyperlink " + attributes + ">" + T(text) + "</w:hyperlink>";
}

// The four relationships differ in the points that decide whether a link is made: rIdE is
// external, rIdI has no TargetMode and so is internal, rIdS is external with the Strict type, and
// rIdX is external but of the image type.
PartMap WithRelationships(const std::string& body) {
  PartMap parts = DocumentParts(body);
  std::string& rels = parts["word/_rels/document.xml.rels"];
  const std::string hyperlink =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
  // The new entries have to lie inside the root element, so they go in front of its closing tag.
  // If that tag were absent, rfind would return npos and insert would throw std::out_of_range.
  rels.insert(rels.rfind("</Relationships>"),
              "<Relationship Id=\"rIdE\" Type=\"" + hyperlink +
                  "\" Target=\"http://example.com/x%20y.htm\" TargetMode=\"External\"/>"
                  "<Relationship Id=\"rIdI\" Type=\"" + hyperlink + "\" Target=\"inner.htm\"/>"
                  "<Relationship Id=\"rIdS\" Type=\"http://purl.oclc.org/ooxml/officeDocument/"
                  "relationships/hyperlink\" Target=\"strict.htm\" TargetMode=\"External\"/>"
                  "<Relationship Id=\"rIdX\" Type=\"http://schemas.openxmlformats.org/"
                  "officeDocument/2006/relationships/image\" Target=\"media/a.png\" "
                  "TargetMode=\"External\"/>");
  return parts;
}

struct LinkCase {
  const char* name;
  std::string body;
  DWORD flags;
  // An empty string expects that the main story has no field at all.
  std::string fields;  // MainFields
};

// Builds the expected line for a single field with one run: Record(2, "Intro|", "i") gives "kind 2
// param 0 data Intro| text 'i' runs 1". The caller supplies the "|" that ends the data. In these
// cases kind 1 has a target and kind 2 only an anchor.
std::string Record(int kind, const std::string& data, const std::string& text) {
  return "kind " + std::to_string(kind) + " param 0 data " + data + " text '" + text + "' runs 1";
}

TEST(LinkImport, HyperlinksBecomeLinkFields) {
  // Target and anchor are joined with "#", and %20 in a relationship target is turned into a
  // blank, so x%20y.htm with anchor top gives "x y.htm#top". A relationship that cannot be used
  // drops the link even if an anchor is present. The underscore rule for hidden anchors holds for
  // w:hyperlink only: \l "_Toc1" in an instruction still makes a field. With \o ahead of \l, the
  // \l is not looked at, so the data is "a.htm|" and not "a.htm#x|".
  const std::vector<LinkCase> cases = {
      {"an external target", P(Link("r:id=\"rIdE\"", "e")), 0,
       Record(1, "http://example.com/x y.htm|", "e")},
      {"a target with an anchor", P(Link("r:id=\"rIdE\" w:anchor=\"top\"", "e")), 0,
       Record(1, "http://example.com/x y.htm#top|", "e")},
      {"the Strict relationship type", P(Link("r:id=\"rIdS\"", "s")), 0,
       Record(1, "strict.htm|", "s")},
      {"an internal relationship makes no field", P(Link("r:id=\"rIdI\" w:anchor=\"a\"", "i")), 0,
       ""},
      {"a relationship of another type makes no field", P(Link("r:id=\"rIdX\"", "x")), 0, ""},
      {"an unknown relationship makes no field", P(Link("r:id=\"rIdNone\" w:anchor=\"a\"", "n")),
       0, ""},
      {"an anchor alone", P(Link("w:anchor=\"Intro\"", "i")), 0, Record(2, "Intro|", "i")},
      {"a hidden anchor makes no field", P(Link("w:anchor=\"_Toc123\"", "t")), 0, ""},
      {"_GoBack is hidden", P(Link("w:anchor=\"_GoBack\"", "t")), 0, ""},
      {"a link without text is dropped", P(T("a") + "<w:hyperlink w:anchor=\"Intro\"/>" + T("b")),
       0, ""},
      {"tooltip and frame are not kept in a link field",
       P(Link("w:anchor=\"Intro\" w:tooltip=\"tip\" w:tgtFrame=\"_blank\"", "i")), kHostFlags,
       Record(2, "Intro|", "i")},
      {"a link inside a code field's result is its text",
       P(Char("begin") + Instr(" REF a ") + Char("separate") + Link("w:anchor=\"Intro\"", "i") +
         Char("end")),
       kHostFlags, "kind 7 param 0 data REF|a|| text 'i' runs 1"},
      {"HYPERLINK with a target and \\l", P(Field(" HYPERLINK \"a.htm\" \\l \"x\" ", T("f"))),
       kLinkFields, Record(1, "a.htm#x|", "f")},
      {"HYPERLINK with \\l alone", P(Field(" HYPERLINK \\l \"_Toc1\" ", T("f"))), kLinkFields,
       Record(2, "_Toc1|", "f")},
      {"only the first switch after the target",
       P(Field(" HYPERLINK \"a.htm\" \\o \"tip\" \\l \"x\" ", T("f"))), kLinkFields,
       Record(1, "a.htm|", "f")},
      {"doubled backslashes and an apostrophe-quoted target",
       P(Field(" HYPERLINK 'C:\\\\docs\\\\a.doc' ", T("f"))), kLinkFields,
       Record(1, "C:\\docs\\a.doc|", "f")},
      {"HYPERLINK without flag 0x400 is its text", P(Field(" HYPERLINK \"a.htm\" ", T("f"))), 0,
       ""},
      {"HYPERLINK without a result makes no field",
       P(Char("begin") + Instr(" HYPERLINK \"a.htm\" ") + Char("end")), kLinkFields, ""},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case imports a package of its own, so no field or relationship state passes from one
    // case to the next.
    const Imported imported = Import(BuildPackage(WithRelationships(c.body)), {c.flags, nullptr});
    ASSERT_EQ(imported.code, 0);
    EXPECT_EQ(imported.MainFields(), c.fields);
  }
}

// When HYPERLINK is among the names given with kCodeFields, links are kept as kind 7 fields. For
// w:hyperlink the instruction is put together from the attributes; for a real field its own parts
// are taken over, including every switch and not just the first.
TEST(LinkImport, KeptHyperlinkIsACodeFieldWithAComposedInstruction) {
  const std::string body =
      P(Link("r:id=\"rIdE\" w:anchor=\"sec\" w:tooltip=\"a\\b\" w:tgtFrame=\"_blank\" "
             "w:docLocation=\"loc\"",
             "e") +
        Link("w:anchor=\"Intro\" w:history=\"1\"", "i") +
        Field(" HYPERLINK \"b.htm\" \\o \"tip\" \\t \"_top\" ", T("f")));
  // The written \0 and the literal's own terminator leave two NULs after the name.
  const Imported imported =
      Import(BuildPackage(WithRelationships(body)), {kCodeFields, u"HYPERLINK\0"});
  ASSERT_EQ(imported.code, 0);
  // Here the target keeps its %20, unlike in a link field, and the backslash in the tooltip a\b is
  // doubled because it stands inside a quoted argument. The parts come in the order target, \l,
  // \o, \t, \s, \h. The first link has no w:history and gets \h; the second has w:history="1" and
  // does not. Each part ends with "|" and one more "|" closes the data.
  EXPECT_EQ(imported.MainFields(),
            "kind 7 param 0 data HYPERLINK|\"http://example.com/x%20y.htm\"|\\l \"sec\"|"
            "\\o \"a\\\\b\"|\\t \"_blank\"|\\s \"loc\"|\\h|| text 'e' runs 1; "
            "kind 7 param 0 data HYPERLINK|\\l \"Intro\"|| text 'i' runs 1; "
            "kind 7 param 0 data HYPERLINK|\"b.htm\"|\\o \"tip\"|\\t \"_top\"|| text 'f' runs 1");
}

struct FormCase {
  const char* name;
  std::string ffData;
  std::string instruction;
  std::string data;  // the items after the field's name
};

TEST(FormFieldImport, ItemsOfTheFormFieldData) {
  // Items come out in a fixed order, not in that of the source: the text input names its type
  // first, yet w:type is last. w:enabled and w:calcOnExit are written even when absent, as true
  // and false, while an element without w:val, such as <w:calcOnExit/>, counts as true. FORMTEXT
  // without w:textInput gets the type "regular". The drop-down result 40 is passed on unchanged
  // although the list has two entries.
  const std::vector<FormCase> cases = {
      {"help text as AutoText",
       "<w:name w:val=\"T\"/><w:helpText w:type=\"autoText\" w:val=\"a&amp;b\"/>", "FORMTEXT",
       "w:name w:val=\"T\"|w:enabled w:val=\"true\"|w:calcOnExit w:val=\"false\"|"
       "w:helpText w:type=\"autotext\" w:val=\"a&amp;b\"|w:type w:val=\"regular\"||"},
      {"status text as text, quotes written as references",
       "<w:statusText w:val=\"say &quot;x&quot;\"/><w:enabled w:val=\"0\"/><w:calcOnExit/>",
       "FORMTEXT",
       "w:enabled w:val=\"false\"|w:calcOnExit w:val=\"true\"|"
       "w:statusText w:val=\"say &quot;x&quot;\"|w:type w:val=\"regular\"||"},
      {"a help text of an unknown type is left out",
       "<w:helpText w:type=\"rich\" w:val=\"h\"/><w:entryMacro w:val=\"In\"/>"
       "<w:exitMacro w:val=\"Out\"/>",
       "FORMTEXT",
       "w:enabled w:val=\"true\"|w:calcOnExit w:val=\"false\"|w:entryMacro w:val=\"In\"|"
       "w:exitMacro w:val=\"Out\"|w:type w:val=\"regular\"||"},
      {"text input",
       "<w:textInput><w:type w:val=\"date\"/><w:default w:val=\"d\"/><w:maxLength w:val=\"5\"/>"
       "<w:format w:val=\"M/d/yyyy\"/></w:textInput>",
       "FORMTEXT",
       "w:enabled w:val=\"true\"|w:calcOnExit w:val=\"false\"|w:default w:val=\"d\"|"
       "w:format w:val=\"M/d/yyyy\"|w:maxLength w:val=\"5\"|w:type w:val=\"date\"||"},
      {"check box with size auto off",
       "<w:checkBox><w:size w:val=\"20\"/><w:sizeAuto w:val=\"0\"/><w:default/>"
       "<w:checked w:val=\"0\"/></w:checkBox>",
       "FORMCHECKBOX",
       "w:enabled w:val=\"true\"|w:calcOnExit w:val=\"false\"|w:default w:val=\"true\"|"
       "w:checked w:val=\"false\"|w:size w:val=\"20\"|w:sizeAuto w:val=\"false\"||"},
      {"drop-down list",
       "<w:ddList><w:result w:val=\"40\"/><w:listEntry w:val=\"a\"/><w:listEntry w:val=\"b\"/>"
       "</w:ddList>",
       "FORMDROPDOWN",
       "w:enabled w:val=\"true\"|w:calcOnExit w:val=\"false\"|w:listEntry w:val=\"a\"|"
       "w:listEntry w:val=\"b\"|w:result w:val=\"40\"||"},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The field has no separator and no result, but with kHostFlags it is still recorded, with
    // empty text and one run.
    const std::string body = P(Char("begin", "<w:ffData>" + c.ffData + "</w:ffData>") +
                               Instr(" " + c.instruction + " ") + Char("end"));
    const Imported imported = Import(BuildPackage(DocumentParts(body)), {kHostFlags, nullptr});
    ASSERT_EQ(imported.code, 0);
    EXPECT_EQ(imported.MainFields(),
              "kind 7 param 0 data " + c.instruction + "|" + c.data + " text '' runs 1");
  }
}

// Form field data belongs to the begin mark that carries it. The second FORMTEXT has none, so it
// must not pick up the name read for the first.
TEST(FormFieldImport, ABeginMarkWithoutDataHasNoneOfAnEarlierFields) {
  const std::string body =
      P(Char("begin", "<w:ffData><w:name w:val=\"First\"/></w:ffData>") + Instr(" FORMTEXT ") +
        Char("end") + T("x") + Char("begin") + Instr(" FORMTEXT ") + Char("end"));
  const Imported imported = Import(BuildPackage(DocumentParts(body)), {kHostFlags, nullptr});
  ASSERT_EQ(imported.code, 0);
  const std::string fields = imported.MainFields();
  // Two matches would mean that the name was carried over to the second field, and zero that the
  // first field lost it.
  EXPECT_EQ(Count(fields, "w:name w:val=\"First\""), 1u) << fields;
}

}  // namespace
}  // namespace importcontent

namespace importcontent {
namespace {

TEST(FormFieldImport, TheFormFieldTakesTheBookmarkOfItsName) {
  // The bookmark encloses the whole form field and ends before "after", so its name is the only
  // thing that differs between the two imports.
  const auto body = [](const std::string& name) {
    return P("<w:bookmarkStart w:id=\"0\" w:name=\"" + name + "\"/>" +
             Char("begin", "<w:ffData><w:name w:val=\"Text1\"/></w:ffData>") +
             Instr(" FORMTEXT ") + Char("separate") + T("v") + Char("end") +
             "<w:bookmarkEnd w:id=\"0\"/>" + T("after"));
  };
  // Bookmark fields without ranges: the one of the form field's name (ASCII
  // case ignored) goes, one of another name stays.
  constexpr DWORD kBookmarkFields = kLinkFields | kCodeFields;
  // TEXT1 and the field's Text1 differ only in case and count as the same name, so the kind 4
  // bookmark field is gone and the kind 7 form field remains.
  const Imported same =
      Import(BuildPackage(DocumentParts(body("TEXT1"))), {kBookmarkFields, nullptr});
  ASSERT_EQ(same.code, 0);
  EXPECT_EQ(Count(same.MainFields(), "kind 4 "), 0u) << same.MainFields();
  EXPECT_EQ(Count(same.MainFields(), "kind 7 "), 1u) << same.MainFields();
  const Imported other =
      Import(BuildPackage(DocumentParts(body("Other"))), {kBookmarkFields, nullptr});
  ASSERT_EQ(other.code, 0);
  // The bookmark Other matches no form field name and keeps its own field next to the form field.
  EXPECT_EQ(Count(other.MainFields(), "kind 4 param 0 data Other|"), 1u) << other.MainFields();
}

}  // namespace
}  // namespace importcontent
