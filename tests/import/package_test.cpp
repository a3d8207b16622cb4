// Package resolution: content types, relationships and the well-known parts,
// and the main document's root and body checks.
#include <gtest/gtest.h>

#include <string>

#include "import_fixture.h"
#include "xml/name_tables.h"

namespace qzimport {
namespace {

// Builds small packages in memory, resolves them through a ProbeImport and checks the resulting
// code and the name found for the main document. Tests fill a PartMap of entry names and XML with
// the string helpers. Resolve then runs the index step and goes on to the main document only if
// that gave 0. Tests that need more than the code and name ask Resolve to hand over the probe and
// delete it themselves.
const std::string kRelsHead =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
// Left open like the relationships head: whoever uses it appends the entries and the closing tag.
const std::string kTypesHead =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
const std::string kOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
const std::string kStrictOfficeDocument =
    "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";
const std::string kMainType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";

// An empty mode leaves the TargetMode attribute out altogether. Values are pasted in unescaped, so
// they must not contain quotes or ampersands.
std::string Rel(const std::string& id, const std::string& type, const std::string& target,
                const std::string& mode = "") {
  return "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"" +
         (mode.empty() ? "" : " TargetMode=\"" + mode + "\"") + "/>";
}

// With empty entries no Override names a main part, so the package relationships have to supply
// it.
std::string Types(const std::string& entries) {
  return kTypesHead +
         "<Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>" +
         entries + "</Types>";
}

std::string Override(const std::string& part, const std::string& type) {
  return "<Override PartName=\"" + part + "\" ContentType=\"" + type + "\"/>";
}

// The default body is an empty w:body element; passing an empty string instead gives a root with
// no body at all.
std::string Document(const std::string& ns = kW, const std::string& body = "<w:body/>") {
  return "<w:document xmlns:w=\"" + ns + "\">" + body + "</w:document>";
}

// The code comes from the index step if that failed, otherwise from the main document step; main
// is filled in either case.
struct Outcome {
  std::int32_t code;
  std::string main;
};

// Resolves the package and reads the main document's two passes.
Outcome Resolve(const std::vector<std::uint8_t>& bytes, ProbeImport** keep = nullptr) {
  auto* probe = new ProbeImport(bytes);
  Outcome out{probe->RunIndex(), ""};
  // Read before the main document is parsed, so a name that resolves but cannot be opened is still
  // reported, as with the "Null" target below.
  out.main = Utf8(probe->WellKnownPart(CFImport::kPartMainDocument).name);
  if (out.code == 0) out.code = probe->RunMainDocument();
  // With keep set, the probe passes to the caller, who must delete it; otherwise it ends here.
  if (keep != nullptr) *keep = probe;
  else delete probe;
  return out;
}

Outcome Resolve(const PartMap& parts) { return Resolve(BuildPackage(parts)); }

TEST(PackageResolution, MinimalPackageUsesTheOverride) {
  const Outcome out = Resolve(MinimalParts());
  EXPECT_EQ(out.code, 0);
  EXPECT_EQ(out.main, "/word/document.xml");
}

TEST(PackageResolution, MainPartElsewhereByRelationship) {
  PartMap parts;
  parts["[Content_Types].xml"] = Types("");
  parts["_rels/.rels"] = kRelsHead + Rel("r1", kOfficeDocument, "content/main.xml") +
                         "</Relationships>";
  parts["content/main.xml"] = Document();
  const Outcome out = Resolve(parts);
  EXPECT_EQ(out.code, 0);
  EXPECT_EQ(out.main, "content/main.xml");
}

TEST(PackageResolution, OverrideBeatsARelationship) {
  PartMap parts;
  parts["[Content_Types].xml"] = Types(Override("/doc/other.xml", kMainType));
  // This target is not in the archive, so following the relationship would give 9 instead of 0.
  parts["_rels/.rels"] = kRelsHead + Rel("r1", kOfficeDocument, "word/document.xml") +
                         "</Relationships>";
  parts["doc/other.xml"] = Document();
  const Outcome out = Resolve(parts);
  EXPECT_EQ(out.code, 0);
  // The name keeps the spelling of its source: an Override's PartName has the leading slash, a
  // relationship target comes back as written.
  EXPECT_EQ(out.main, "/doc/other.xml");
}

TEST(PackageResolution, StrictPackage) {
  PartMap parts;
  parts["[Content_Types].xml"] = Types("");
  parts["_rels/.rels"] = kRelsHead + Rel("r1", kStrictOfficeDocument, "word/document.xml") +
                         "</Relationships>";
  // The relationship type and the root's namespace are both strict here, so the lookup and the
  // root check are covered together.
  parts["word/document.xml"] = Document(kWStrict);
  const Outcome out = Resolve(parts);
  EXPECT_EQ(out.code, 0);
  EXPECT_EQ(out.main, "word/document.xml");
}

TEST(PackageResolution, TemplatesAreAcceptedOtherTypesAreNot) {
  struct Row {
    std::string type;
    std::int32_t code;
  };
  for (const Row& row : {
           Row{"application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml",
               0},
           Row{"application/vnd.ms-word.template.macroEnabledTemplate.main+xml", 0},
           Row{"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml", 1},
       }) {
    PartMap parts;
    // There is no _rels/.rels in this package, so the type in the Override alone decides whether a
    // main part is found.
    parts["[Content_Types].xml"] = Types(Override("/word/document.xml", row.type));
    parts["word/document.xml"] = Document();
    EXPECT_EQ(Resolve(parts).code, row.code) << row.type;
  }
}

TEST(PackageResolution, AnExternalFirstRelationshipIsNotReplacedByASecond) {
  PartMap parts;
  parts["[Content_Types].xml"] = Types("");
  // The second relationship would resolve to a good document and give 0; code 1 shows that the
  // search stops at the first one of the type.
  parts["_rels/.rels"] = kRelsHead + Rel("r1", kOfficeDocument, "http://x/doc.xml", "External") +
                         Rel("r2", kOfficeDocument, "word/document.xml") + "</Relationships>";
  parts["word/document.xml"] = Document();
  EXPECT_EQ(Resolve(parts).code, 1);
}

TEST(PackageResolution, NullTargetCountsAsEmpty) {
  for (const std::string target : {"NULL", "null"}) {
    PartMap parts;
    parts["[Content_Types].xml"] = Types("");
    parts["_rels/.rels"] = kRelsHead + Rel("r1", kOfficeDocument, target) + "</Relationships>";
    // Code 1 means no main part was resolved, unlike the 9 below for a name that is missing from
    // the archive.
    EXPECT_EQ(Resolve(parts).code, 1) << target;
  }
  // Only those two spellings: "Null" is a real (here missing) target.
  PartMap parts;
  parts["[Content_Types].xml"] = Types("");
  parts["_rels/.rels"] = kRelsHead + Rel("r1", kOfficeDocument, "Null") + "</Relationships>";
  const Outcome out = Resolve(parts);
  EXPECT_EQ(out.main, "Null");
  EXPECT_EQ(out.code, 9);  // resolved but absent from the archive
}

TEST(PackageResolution, RelativeTargetsOfTheMainDocument) {
  PartMap parts = MinimalParts();
  // Targets are resolved against the folder of the main document, /word/. One ".." climbs out of
  // it, giving /customStyles/styles.xml, while theme/theme1.xml stays below it as
  // /word/theme/theme1.xml.
  parts["word/_rels/document.xml.rels"] =
      kRelsHead +
      Rel("r1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles",
          "../customStyles/styles.xml") +
      Rel("r2", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme",
          "theme/theme1.xml") +
      "</Relationships>";
  ProbeImport* probe = nullptr;
  const Outcome out = Resolve(BuildPackage(parts), &probe);
  EXPECT_EQ(out.code, 0);
  EXPECT_EQ(Utf8(probe->WellKnownPart(CFImport::kPartStyles).name), "/customStyles/styles.xml");
  EXPECT_EQ(Utf8(probe->WellKnownPart(CFImport::kPartTheme).name), "/word/theme/theme1.xml");
  // No relationship names a numbering part, and -2 marks such an unset entry.
  EXPECT_EQ(probe->WellKnownPart(CFImport::kPartNumbering).type, -2);
  // Only the main document's own relationships are counted, not those of the package.
  EXPECT_EQ(probe->Relationships().size(), 2u);
  delete probe;
}

TEST(PackageResolution, BackslashEntryNames) {
  PartMap parts = MinimalParts();
  parts.erase("word/document.xml");
  // The entry name holds a single backslash, while the content types still say /word/document.xml,
  // so the lookup has to match the two separators.
  parts["word\\document.xml"] = Document();
  EXPECT_EQ(Resolve(parts).code, 0);
}

TEST(PackageResolution, RelationshipsSuffixFromTheDefaults) {
  PartMap parts;
  // Types() would declare the rels extension as well, so the part is written out here with xmlrels
  // as the only relationships suffix.
  parts["[Content_Types].xml"] =
      kTypesHead +
      "<Default Extension=\"xmlrels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/></Types>";
  parts["_rels/.xmlrels"] = kRelsHead + Rel("r1", kOfficeDocument, "word/document.xml") +
                            "</Relationships>";
  parts["word/document.xml"] = Document();
  EXPECT_EQ(Resolve(parts).code, 0);
}

TEST(PackageResolution, ContentTypeOfAPart) {
  PartMap parts = MinimalParts();
  parts["[Content_Types].xml"] = Types(Override("/word/document.xml", kMainType) +
                                       "<Default Extension=\"PNG\" ContentType=\"image/.png\"/>");
  ProbeImport* probe = nullptr;
  ASSERT_EQ(Resolve(BuildPackage(parts), &probe).code, 0);
  EXPECT_EQ(probe->GetPartContentType(u""), -2);
  // Matches the Override for /word/document.xml although the leading slash is left out.
  EXPECT_EQ(probe->GetPartContentType(u"word/document.xml"), ct_idx::kWmlDocumentMainPlusXml);
  // image/.png is stored as image/png; the extension matches exactly.
  EXPECT_EQ(probe->GetPartContentType(u"word/media/image1.PNG"), ct_idx::kImagePng);
  EXPECT_EQ(probe->GetPartContentType(u"word/media/image1.png"), -1);
  // The only dot is in the folder name; the part has no extension and gets -1, like one whose
  // extension is not declared.
  EXPECT_EQ(probe->GetPartContentType(u"word.d/noext"), -1);
  delete probe;
}

TEST(PackageErrors, Codes) {
  struct Row {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::int32_t code;
  };
  PartMap noTypes = MinimalParts();
  noTypes.erase("[Content_Types].xml");
  PartMap noMain = MinimalParts();
  // The content types still name the part, so it resolves and then fails to open: 9, not 1.
  noMain.erase("word/document.xml");
  PartMap noBody = MinimalParts();
  noBody["word/document.xml"] = Document(kW, "");
  PartMap wrongRoot = MinimalParts();
  // Namespace and body are right; only the root's local name differs, so the root check is what
  // refuses it.
  wrongRoot["word/document.xml"] = std::string("<w:hdr xmlns:w=\"") + kW + "\"><w:body/></w:hdr>";
  PartMap broken = MinimalParts();
  broken["word/document.xml"] = Document(kW, "<w:body><w:p></w:body>");

  // Built entry by entry because the checksum of a single entry has to be overridden; the other
  // entries keep theirs.
  qztest::ZipBuilder crc;
  for (const auto& [name, xml] : MinimalParts()) {
    auto& entry = crc.Add(name, xml);
    if (name == "[Content_Types].xml") entry.crc = 0x12345678u;
  }
  // Zeros apart from the eight signature bytes at the front; it gets 1, the same code as plain
  // text.
  std::vector<std::uint8_t> compound(1024, 0);
  const std::uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(signature, signature + 8, compound.begin());

  const Row rows[] = {
      {"no content types", BuildPackage(noTypes), 1},
      {"main part absent", BuildPackage(noMain), 9},
      {"no body", BuildPackage(noBody), 1},
      {"wrong root", BuildPackage(wrongRoot), 1},
      {"not well-formed", BuildPackage(broken), 2},
      {"crc mismatch", crc.Build(), 4},
      {"compound file", compound, 1},
      {"not a zip", qztest::ToBytes("plain text, no archive here"), 1},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Resolve(row.bytes).code, row.code) << row.name;
  }
}

}  // namespace
}  // namespace qzimport

namespace qzimport {
namespace {

// A part whose parse failed and whose error a reader swallows (as a failing
// styles part is dropped) leaves nothing behind: the next part is read.
TEST(PackageErrors, ADroppedPartLeavesTheImportRunning) {
  ProbeImport probe(BuildPackage(MinimalParts("<w:p/>")));
  ASSERT_EQ(probe.RunIndex(), 0);
  // The input is also cut off before its end tags, but the code raised for the u element is the
  // one reported.
  EXPECT_EQ(probe.Parse("<r><u/><p>", CFImport::kStateStyles), 7);
  EXPECT_EQ(probe.PartStateValue(), CFImport::kStateIdle);
  // The index from before the failed parse is still usable, so RunIndex is not called again.
  EXPECT_EQ(probe.RunMainDocument(), 0);
}

}  // namespace
}  // namespace qzimport
