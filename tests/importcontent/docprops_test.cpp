// Document properties and settings through QZ_Import: the core, extended and
// custom property parts as the host receives them in its settings record,
// the base path of links, and the settings that reach the host block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content_fixture.h"
#include "hostdoc/settings.h"
#include "hostdoc/user_props.h"
#include "include/qzdocx.h"
#include "platform/globalmem.h"

namespace importcontent {
namespace {

// Ends in a slash so that callers append just the last word, such as "settings" or "theme". The
// core-properties type lies under a different root, so kCoreRel spells it out in full.
constexpr char kRelBase[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr char kCoreRel[] =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
// The default request of ImportAsHost. A test that wants a block withheld passes its own flags
// instead.
constexpr DWORD kAllFlags = hb::kFsTitle | hb::kFsDocInfo | hb::kFsUserProperties;

// Inserts the new element just before the last closing tag, so earlier relationships keep their
// order. The rels text must already contain "</Relationships>": without it rfind returns npos and
// insert throws. Nothing is escaped, and the id must not yet be in use in that part.
void AddRelationship(std::string& rels, const std::string& id, const std::string& type,
                     const std::string& target) {
  rels.insert(rels.rfind("</Relationships>"),
              "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>");
}

// The parts of a package; an empty text leaves its part out.
struct Spec {
  // One paragraph with one letter, enough for a valid document, so a test about properties needs
  // to fill only the fields it is about.
  std::string body = "<w:p><w:r><w:t>x</w:t></w:r></w:p>";
  std::string core;      // children of cp:coreProperties
  // When both are set, this one wins and the children in core are not used.
  std::string coreRoot;  // the whole core part, instead
  std::string app;       // children of the extended Properties
  std::string custom;    // children of the custom Properties
  std::string settings;  // children of w:settings
  // Needed for text that must stand before the root element, such as a doctype, which the settings
  // field cannot place there.
  std::string settingsRoot;  // the whole settings part, instead
};

// Writes each optional part together with its relationship, or neither. The texts go in unescaped,
// which is what lets a test hand over XML that is broken on purpose.
std::vector<std::uint8_t> Package(const Spec& s) {
  PartMap parts = DocumentParts(s.body);
  // This reference is used again after more parts have been inserted, so PartMap must keep its
  // elements in place on insertion, as std::map does.
  std::string& rels = parts["_rels/.rels"];
  if (!s.core.empty() || !s.coreRoot.empty()) {
    AddRelationship(rels, "rIdC", kCoreRel, "docProps/core.xml");
    parts["docProps/core.xml"] =
        !s.coreRoot.empty()
            ? s.coreRoot
            : "<?xml version=\"1.0\"?><cp:coreProperties "
              "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
              "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" +
                  s.core + "</cp:coreProperties>";
  }
  if (!s.app.empty()) {
    AddRelationship(rels, "rIdA", std::string(kRelBase) + "extended-properties", "docProps/app.xml");
    parts["docProps/app.xml"] =
        "<?xml version=\"1.0\"?><Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/"
        "2006/extended-properties\">" + s.app + "</Properties>";
  }
  if (!s.custom.empty()) {
    AddRelationship(rels, "rIdU", std::string(kRelBase) + "custom-properties", "docProps/custom.xml");
    parts["docProps/custom.xml"] =
        "<?xml version=\"1.0\"?><Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/"
        "2006/custom-properties\" xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "docPropsVTypes\">" + s.custom + "</Properties>";
  }
  // Settings belong to the main document and not to the package, so the relationship goes into the
  // document's own rels, and its target is relative to word/: "settings.xml" there means
  // word/settings.xml.
  if (!s.settings.empty() || !s.settingsRoot.empty()) {
    AddRelationship(parts["word/_rels/document.xml.rels"], "rIdS", std::string(kRelBase) + "settings",
                    "settings.xml");
    // The root declares qz24 as well as w, because one settings test uses qz24:qzVer and an
    // undeclared prefix would break namespace processing.
    parts["word/settings.xml"] =
        !s.settingsRoot.empty()
            ? s.settingsRoot
            : std::string("<?xml version=\"1.0\"?><w:settings xmlns:w=\"") + kW +
                  "\" xmlns:qz24=\"http://schemas.qzdocx.org/word/2024/main\">" + s.settings +
                  "</w:settings>";
  }
  return BuildPackage(parts);
}

// What the host finds after an import with a settings record.
struct HostView {
  // Holds what QZ_Import returned, or 100 when the import returned a block whose records could not
  // be read back. A check for 0 therefore covers both.
  std::int32_t code = -1;
  Imported imported;
  HB_FILTER_SETTINGS settings{};
  // Kept apart from the text, since an empty title string alone would not tell a missing block
  // from an empty one. The two flags below do the same for their blocks.
  bool titleBlock = false;
  std::u16string title;
  bool docInfoBlock = false;
  std::u16string info[hb::kDiCount];
  bool propertiesBlock = false;
  // Name, type name and value text of each property, as the block holds
  // them.
  struct Property {
    std::u16string name, type, value;
  };
  std::vector<Property> properties;
  std::size_t propertyBytes = 0;
};

// Takes over the handle in the slot: the bytes are copied out, then the memory is unlocked and
// freed. Call it once per slot, and only after testing that the slot is not 0.
std::vector<BYTE> BlockBytes(ULONGLONG slot) {
  HGLOBAL h = SettingsHandle(slot);
  const std::size_t size = plat::GlobalSize(h);
  const auto* p = static_cast<const BYTE*>(plat::GlobalLock(h));
  std::vector<BYTE> bytes(p, p + size);
  plat::GlobalUnlock(h);
  plat::GlobalFree(h);
  return bytes;
}

// Plays the host's side of one import: fills the settings record, calls QZ_Import, then copies and
// frees every block that came back. What the tests look at afterwards is the view's own copy.
HostView ImportAsHost(const std::vector<std::uint8_t>& package, DWORD flags = kAllFlags,
                      const char16_t* basePath = nullptr, const char16_t* filePath = nullptr) {
  HostView v;
  v.settings.wVersion = 1800;
  // QZ_Import gets the package as a bare pointer, so its length travels here. The field is a
  // DWORD, which limits a package to less than 4 GiB.
  v.settings.dwInputSize = static_cast<DWORD>(package.size());
  v.settings.dwFlags = flags;
  // The record stores addresses as integers and does not own the strings, so both paths must
  // outlive the call. A null pointer arrives as 0, meaning that the host gives no path.
  v.settings.pszBasePath = reinterpret_cast<std::uintptr_t>(basePath);
  v.settings.pszFilePath = reinterpret_cast<std::uintptr_t>(filePath);
  // One cell serves both directions: 1800 goes in, and the handle of the host block comes out. An
  // import that yields no block must set it to 0, because any other value left there is locked and
  // freed below as a handle.
  std::uint64_t cell = 1800;
  v.code = QZ_Import(nullptr, QZ_INVALID_HANDLE, package.data(), &cell, &v.settings, nullptr);
  // Stored before the block is read back, so imported.code keeps the importer's own answer even
  // when v.code becomes 100.
  v.imported.code = v.code;
  if (cell != 0) {
    auto* handle = reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(cell));
    const auto* p = static_cast<const BYTE*>(plat::GlobalLock(handle));
    v.imported.block.assign(p, p + plat::GlobalSize(handle));
    plat::GlobalUnlock(handle);
    plat::GlobalFree(handle);
    // The layout is read from the copied block, since the handle is already freed here and tests
    // still follow layout pointers such as pPageBorder later on.
    if (v.imported.layout.Read(v.imported.block.data(), v.imported.block.size(), true) != 0) {
      v.code = 100;
    }
  }
  if (v.settings.hTitle != 0) {
    v.titleBlock = true;
    const std::vector<BYTE> b = BlockBytes(v.settings.hTitle);
    // Units are UTF-16, low byte first, and the text ends at the first zero unit: 54 00 gives 'T',
    // 00 00 stops. Both bytes are tested together because an ordinary Latin letter has a zero high
    // byte. The bound i + 1 keeps an odd last byte from being read as half a unit.
    for (std::size_t i = 0; i + 1 < b.size() && (b[i] | b[i + 1]) != 0; i += 2) {
      v.title.push_back(static_cast<char16_t>(b[i] | (b[i + 1] << 8)));
    }
  }
  if (v.settings.hDocInfo != 0) {
    v.docInfoBlock = true;
    const std::vector<BYTE> b = BlockBytes(v.settings.hDocInfo);
    ReadDocInfoStrings(b.data(), b.size(), v.info);
  }
  if (v.settings.hUserProperties != 0) {
    v.propertiesBlock = true;
    const std::vector<BYTE> b = BlockBytes(v.settings.hUserProperties);
    v.propertyBytes = b.size();
    // name 1 type 1 1 value 0 ... 0
    std::vector<std::u16string> fields(1);
    // A 1 opens the next field and a 0 closes the property. For n 1 String 1 1 v 0 the fields
    // become "n", "String", "", "v": the doubled 1 leaves an empty third field, which is why the
    // value is taken from index 3.
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
      const char16_t c = static_cast<char16_t>(b[i] | (b[i + 1] << 8));
      if (c == 1 || c == 0) {
        // A 0 straight after a finished property finds one empty field, and that is the end of the
        // list. A property with an empty value is not mistaken for it, because its separators have
        // already made four fields.
        if (c == 0 && fields.size() == 1 && fields[0].empty()) break;  // the list's end
        if (c == 0) {
          // A record with another number of fields is left out, so a badly formed one shows up in
          // the tests as a wrong property count.
          if (fields.size() == 4) v.properties.push_back({fields[0], fields[1], fields[3]});
          fields.assign(1, u"");
        } else {
          fields.emplace_back();
        }
      } else {
        fields.back().push_back(c);
      }
    }
  }
  return v;
}

// Shortcut for tests that need no paths. Those about the base path call the other overload with
// Package(s).
HostView ImportAsHost(const Spec& spec, DWORD flags = kAllFlags) {
  return ImportAsHost(Package(spec), flags);
}

std::string U8(std::u16string_view s) { return Utf8(s); }

// ---- core properties --------------------------------------------------------

TEST(DocumentProperties, CoreTextsAndDatesReachTheHost) {
  Spec s;
  // The keywords hold one comma with a space after it and one without, to show that the tab
  // replaces the comma alone and the space stays. The last two elements have no place among the
  // information strings and must not disturb the others.
  s.core =
      "<dc:title>The Title</dc:title>\n  <dc:subject>Sub &amp; ject</dc:subject>\n"
      "<dc:creator>Ada</dc:creator><cp:keywords>one, two,three</cp:keywords>"
      "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2024-03-04T05:06:07Z</dcterms:created>"
      "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2024-03-05T10:00:00+02:00</dcterms:modified>"
      "<cp:lastModifiedBy>ignored</cp:lastModifiedBy><dc:description>ignored</dc:description>";
  s.app = "<Application>Some Writer</Application>";
  const HostView v = ImportAsHost(s);
  ASSERT_EQ(v.code, 0);
  ASSERT_TRUE(v.titleBlock);
  EXPECT_EQ(U8(v.title), "The Title");
  // The title arrives by two routes, the block in the settings record and the document record
  // inside the host block, and both must agree.
  EXPECT_EQ(U8(v.imported.layout.docData.title), "The Title");
  ASSERT_TRUE(v.docInfoBlock);
  EXPECT_EQ(U8(v.info[hb::kDiCreated]), "2024-03-04T05:06:07");
  // 10:00 at +02:00 is 08:00 in UTC. The text handed over carries no zone mark, so the Z of the
  // created date is gone as well.
  EXPECT_EQ(U8(v.info[hb::kDiModified]), "2024-03-05T08:00:00");  // in UTC
  EXPECT_EQ(U8(v.info[hb::kDiCreator]), "Ada");
  EXPECT_EQ(U8(v.info[hb::kDiSubject]), "Sub & ject");
  EXPECT_EQ(U8(v.info[hb::kDiApplication]), "Some Writer");
  // The keywords' commas become tabs, once.
  EXPECT_EQ(U8(v.info[hb::kDiKeywords]), "one\t two\tthree");
  // No custom part: no user-property block.
  EXPECT_FALSE(v.propertiesBlock);
}

// The type attribute holds a qualified name, so its prefix has to be resolved to a namespace and
// not compared as text. A declaration may follow the attribute that uses it, which means that the
// lookup has to wait until all attributes of the element are known.
TEST(DocumentProperties, DatesNeedTheW3cdtfTypeOfTheTermsNamespace) {
  struct Case {
    const char* name;
    std::string created;
    const char* expected;  // the created text the host gets
  };
  // Missing parts of a date are filled with zeros: "2020-01-02" becomes midnight, and "07:08Z"
  // gets 00 seconds. A date that is refused leaves an empty string and does not end the import.
  const Case cases[] = {
      {"typed", "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2020-01-02T03:04:05Z</dcterms:created>",
       "2020-01-02T03:04:05"},
      {"other prefix of the same namespace",
       "<dcterms:created xmlns:t=\"http://purl.org/dc/terms/\" xsi:type=\"t:W3CDTF\">2020-01-02</dcterms:created>",
       "2020-01-02T00:00:00"},
      {"declared after the type",
       "<dcterms:created xsi:type=\"t:W3CDTF\" xmlns:t=\"http://purl.org/dc/terms/\">2021-05-06T07:08Z</dcterms:created>",
       "2021-05-06T07:08:00"},
      {"no type", "<dcterms:created>2020-01-02T03:04:05Z</dcterms:created>", ""},
      {"prefix of another namespace",
       "<dcterms:created xmlns:o=\"urn:other\" xsi:type=\"o:W3CDTF\">2020-01-02T03:04:05Z</dcterms:created>", ""},
      {"undeclared prefix", "<dcterms:created xsi:type=\"u:W3CDTF\">2020-01-02T03:04:05Z</dcterms:created>", ""},
      {"other local part", "<dcterms:created xsi:type=\"dcterms:Period\">2020-01-02T03:04:05Z</dcterms:created>", ""},
      {"type outside the schema-instance namespace",
       "<dcterms:created type=\"dcterms:W3CDTF\">2020-01-02T03:04:05Z</dcterms:created>", ""},
      {"bad date", "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2020-13-45T99:00:00Z</dcterms:created>", ""},
      {"not a date", "<dcterms:created xsi:type=\"dcterms:W3CDTF\">yesterday</dcterms:created>", ""},
      {"empty", "<dcterms:created xsi:type=\"dcterms:W3CDTF\"></dcterms:created>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Spec s;
    // The creator acts as a control: it must come through in every case, so an empty date cannot
    // be due to the whole core part being passed over.
    s.core = c.created + "<dc:creator>c</dc:creator>";
    const HostView v = ImportAsHost(s);
    ASSERT_EQ(v.code, 0);
    ASSERT_TRUE(v.docInfoBlock);
    EXPECT_EQ(U8(v.info[hb::kDiCreated]), c.expected);
    EXPECT_EQ(U8(v.info[hb::kDiCreator]), "c");
  }
}

TEST(DocumentProperties, HandOverFollowsTheSettingsFlags) {
  Spec s;
  s.core = "<dc:title>T</dc:title><dc:creator>c</dc:creator>";
  s.custom = "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"2\" name=\"n\">"
             "<vt:lpwstr>v</vt:lpwstr></property>";
  // Without the title and information flags only the user properties come
  // back; the title still stands in the document record.
  HostView v = ImportAsHost(s, 0);
  ASSERT_EQ(v.code, 0);
  EXPECT_FALSE(v.titleBlock);
  EXPECT_FALSE(v.docInfoBlock);
  ASSERT_TRUE(v.propertiesBlock);
  // The flags govern only the separate blocks. The document record is filled whatever they say.
  EXPECT_EQ(U8(v.imported.layout.docData.title), "T");
  // No core part: a title handle of 0 and an information block of six
  // empty strings.
  v = ImportAsHost(Spec{});
  ASSERT_EQ(v.code, 0);
  EXPECT_FALSE(v.titleBlock);
  // The default flags ask for the information block, so it is made even with nothing to put in it.
  // The title, by contrast, gets no block when there is no text.
  ASSERT_TRUE(v.docInfoBlock);
  for (const std::u16string& text : v.info) EXPECT_TRUE(text.empty());
}

// ---- base path ----------------------------------------------------------------

TEST(DocumentProperties, HyperlinkBaseIsTheBasePathUnlessTheHostGivesOne) {
  Spec s;
  s.app = "<Application>W</Application><HyperlinkBase>C:\\docs\\base</HyperlinkBase>";
  HostView v = ImportAsHost(Package(s));
  ASSERT_EQ(v.code, 0);
  // The closing separator is added in the style of the path: a backslash for a drive path, a
  // forward slash for the web address further down.
  EXPECT_EQ(U8(v.imported.layout.docData.basePath), "C:\\docs\\base\\");
  s.app = "<HyperlinkBase>http://example.com/a/b</HyperlinkBase>";
  v = ImportAsHost(Package(s));
  ASSERT_EQ(v.code, 0);
  EXPECT_EQ(U8(v.imported.layout.docData.basePath), "http://example.com/a/b/");
  // The host's base path comes first; a hyperlink base that is no path
  // leaves the document's own folder.
  v = ImportAsHost(Package(s), kAllFlags, u"D:\\host");
  // The package still carries the http base here, so this shows that the host's path wins over a
  // usable one in the document.
  EXPECT_EQ(U8(v.imported.layout.docData.basePath), "D:\\host\\");
  s.app = "<HyperlinkBase>relative</HyperlinkBase>";
  v = ImportAsHost(Package(s), kAllFlags, nullptr, u"E:\\files\\doc.docx");
  // "relative" is refused as a base, and the file path is cut after its last backslash:
  // E:\files\doc.docx gives E:\files\.
  EXPECT_EQ(U8(v.imported.layout.docData.basePath), "E:\\files\\");
  v = ImportAsHost(Package(s));
  // With neither a usable base nor a file path, the base path stays empty.
  EXPECT_EQ(U8(v.imported.layout.docData.basePath), "");
}

// ---- custom properties -------------------------------------------------------

std::string Property(const std::string& name, const std::string& value,
                     const std::string& fmtid = "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}") {
  // Every property gets the same pid, even when one list holds many of them. The tests expect them
  // all back, so the import must not treat pid as a unique key. Name and value go in as raw XML.
  return "<property fmtid=\"" + fmtid + "\" pid=\"2\" name=\"" + name + "\">" + value + "</property>";
}

// Integers and floating values follow different rules. An integer takes its leading digits, so
// "12abc" gives 12, while a floating value must be a number from end to end. Either way the host
// gets text, and a valid floating value keeps its spelling: "1.25e3" is not rewritten as 1250.
TEST(DocumentProperties, CustomValuesAreConvertedByTheirType) {
  struct Case {
    std::string value;
    const char* type;  // "" when the property is dropped
    const char* text;
  };
  // The width in the tag does not narrow the range: i1, i2 and i4 all become Int32 with the full
  // 32-bit limits. For floating values each comma turns into a full stop first, so "3,5" gives 3.5
  // but "3,5,1" gives "3.5.1", which is no number.
  const Case cases[] = {
      {"<vt:i4>12abc</vt:i4>", "Int32", "12"},
      {"<vt:i4> -7 </vt:i4>", "Int32", "-7"},
      {"<vt:i2>2147483647</vt:i2>", "Int32", "2147483647"},
      {"<vt:i1>-2147483648</vt:i1>", "Int32", "-2147483648"},
      {"<vt:i4>2147483648</vt:i4>", "", ""},   // outside the 32-bit range
      {"<vt:i4>-99999999999</vt:i4>", "", ""},
      {"<vt:i4>abc</vt:i4>", "", ""},
      {"<vt:i4>+5</vt:i4>", "", ""},
      {"<vt:i4></vt:i4>", "", ""},
      {"<vt:r8>3,5</vt:r8>", "Double", "3.5"},
      {"<vt:r4> 1.25e3 </vt:r4>", "Double", "1.25e3"},
      {"<vt:r8>-.5</vt:r8>", "Double", "-.5"},
      {"<vt:r8>3,5,1</vt:r8>", "", ""},  // not a number with commas as full stops
      {"<vt:r8>1e999</vt:r8>", "", ""},
      {"<vt:r8>NaN</vt:r8>", "", ""},
      {"<vt:r8>12abc</vt:r8>", "", ""},
      {"<vt:r8> </vt:r8>", "", ""},
      {"<vt:bool>true</vt:bool>", "Boolean", "True"},
      {"<vt:bool> 0 </vt:bool>", "Boolean", "False"},
      {"<vt:bool>on</vt:bool>", "", ""},
      {"<vt:bool></vt:bool>", "", ""},
      {"<vt:lpwstr>a_x000D_b</vt:lpwstr>", "String", "a\rb"},
      {"<vt:lpstr></vt:lpstr>", "String", ""},
      {"<vt:filetime>2020-01-01T00:00:00Z</vt:filetime>", "", ""},
      {"<vt:i8>5</vt:i8>", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Spec s;
    // The leading property is always valid, so a block exists even when "p" is dropped. A list
    // with nothing left in it would give no block at all.
    s.custom = Property("first", "<vt:lpwstr>1</vt:lpwstr>") + Property("p", c.value);
    const HostView v = ImportAsHost(s);
    ASSERT_EQ(v.code, 0);
    ASSERT_TRUE(v.propertiesBlock);
    if (*c.type == 0) {
      ASSERT_EQ(v.properties.size(), 1u);
      continue;
    }
    ASSERT_EQ(v.properties.size(), 2u);
    EXPECT_EQ(U8(v.properties[1].name), "p");
    EXPECT_EQ(U8(v.properties[1].type), c.type);
    EXPECT_EQ(U8(v.properties[1].value), c.text);
  }
}


// Names and format ids are trimmed, and the id is compared without regard to case. Of the eight
// entries three survive: "wrong" differs in the last digit of its id, two names are empty after
// trimming, one property has no id, and one element is not a property.
TEST(DocumentProperties, CustomPropertiesNeedTheirFormatIdAndAName) {
  Spec s;
  s.custom = Property("  spaced  ", "<vt:lpwstr>a</vt:lpwstr>") +
             Property("lower", "<vt:lpwstr>b</vt:lpwstr>", " {d5cdd505-2e9c-101b-9397-08002b2cf9ae} ") +
             Property("wrong", "<vt:lpwstr>c</vt:lpwstr>", "{D5CDD505-2E9C-101B-9397-08002B2CF9AF}") +
             Property("", "<vt:lpwstr>d</vt:lpwstr>") + Property("   ", "<vt:lpwstr>e</vt:lpwstr>") +
             "<property pid=\"9\" name=\"nofmtid\"><vt:lpwstr>f</vt:lpwstr></property>"
             "<other name=\"x\"/>" + Property("last", "<vt:i4>4</vt:i4>");
  const HostView v = ImportAsHost(s);
  ASSERT_EQ(v.code, 0);
  // The survivors keep their order in the part, which the index checks below depend on.
  ASSERT_EQ(v.properties.size(), 3u);
  EXPECT_EQ(U8(v.properties[0].name), "spaced");
  EXPECT_EQ(U8(v.properties[1].name), "lower");
  EXPECT_EQ(U8(v.properties[2].name), "last");
  // Nothing but dropped properties: no block, but an empty list is no error.
  Spec none;
  none.custom = Property("", "<vt:lpwstr>d</vt:lpwstr>");
  const HostView w = ImportAsHost(none);
  ASSERT_EQ(w.code, 0);
  EXPECT_FALSE(w.propertiesBlock);
}

// ---- settings -------------------------------------------------------------------

TEST(DocumentSettings, BorderSurroundFollowsTheValueRead) {
  struct Case {
    const char* settings;
    DWORD flags;  // page-border surround bits 0x2 header, 0x4 footer
  };
  // The elements are negative while the bits are positive, so switching an element on clears its
  // bit: the header element takes 0x6 to 0x4. A value that is not a known "off" word, such as
  // "maybe", counts as on.
  const Case cases[] = {
      {"", 0x6},
      {"<w:bordersDoNotSurroundHeader/>", 0x4},
      {"<w:bordersDoNotSurroundHeader w:val=\"0\"/>", 0x6},
      {"<w:bordersDoNotSurroundHeader w:val=\"off\"/>", 0x6},
      {"<w:bordersDoNotSurroundHeader w:val=\"true\"/>", 0x4},
      {"<w:bordersDoNotSurroundHeader w:val=\"maybe\"/>", 0x4},
      {"<w:bordersDoNotSurroundFooter/>", 0x2},
      {"<w:bordersDoNotSurroundHeader/><w:bordersDoNotSurroundFooter w:val=\"1\"/>", 0x0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    Spec s;
    // The tab stop keeps the settings text from being empty. Without it the first case would have
    // no settings part, and the default would be tested for a missing part instead of a missing
    // element.
    s.settings = std::string(c.settings) + "<w:defaultTabStop w:val=\"720\"/>";
    const HostView v = ImportAsHost(s);
    ASSERT_EQ(v.code, 0);
    ASSERT_FALSE(v.imported.layout.sections.empty());
    const BYTE* border = v.imported.layout.sections[0].pPageBorder;
    ASSERT_NE(border, nullptr);
    // Masked to the two surround bits, so other flags of the border record may change without
    // breaking this.
    EXPECT_EQ(hb::LoadRecord<HB_PAGE_BORDER>(border).dwFlags & 0x6u, c.flags);
  }
}

// Stop positions of the first paragraph's tab stops up to the end mark.
std::vector<int> FirstTabs(const HostView& v) {
  std::vector<int> stops;
  const std::vector<HB_PARA_FORMAT> formats = v.imported.ParagraphFormats();
  // -1 stands for "no paragraph at all", so that case cannot pass as an empty list, which is the
  // right answer for a tab distance of 0.
  if (formats.empty()) return {-1};
  for (const HB_TAB_STOP& t : formats[0].aTabs) {
    if (t.wPos == hb::kTabStopEnd) break;
    stops.push_back(t.wPos);
  }
  return stops;
}

TEST(DocumentSettings, DefaultTabStopGivesTheParagraphsTheirStops) {
  struct Case {
    const char* settings;
    std::vector<int> stops;
  };
  std::vector<int> every720, every1134;
  // Fourteen stops are expected for each of these distances, so the limit is a count and not a
  // width: the last lies at 10080 for 720 and at 15876 for 1134.
  for (int k = 1; k <= 14; ++k) every720.push_back(720 * k), every1134.push_back(1134 * k);
  // Values that cannot be used, such as "abc", "-5" or one beyond the integer range, leave the
  // default of 720. A unit is converted: "1in" is 1440 twips. Zero is a valid value and gives no
  // stops, and 20000 yields a single one.
  const Case cases[] = {
      {"", every720},
      {"<w:defaultTabStop w:val=\"1134\"/>", every1134},
      {"<w:defaultTabStop w:val=\"abc\"/>", every720},
      {"<w:defaultTabStop w:val=\"-5\"/>", every720},
      {"<w:defaultTabStop w:val=\"1in\"/>", {1440, 2880, 4320, 5760, 7200, 8640, 10080, 11520, 12960, 14400, 15840, 17280, 18720, 20160}},
      {"<w:defaultTabStop w:val=\"20000\"/>", {20000}},
      {"<w:defaultTabStop w:val=\"0\"/>", {}},
      {"<w:defaultTabStop/>", every720},  // no value: nothing changes
      {"<w:defaultTabStop w:val=\"99999999999\"/>", every720},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    Spec s;
    s.settings = c.settings;
    // An empty text would leave out the whole part, so a setting without influence on tabs stands
    // in.
    if (s.settings.empty()) s.settings = "<w:zoom w:percent=\"100\"/>";
    const HostView v = ImportAsHost(s);
    ASSERT_EQ(v.code, 0);
    EXPECT_EQ(FirstTabs(v), c.stops);
  }
}

TEST(DocumentSettings, CompatibilityOptionsReachTheParagraphFormats) {
  // Spacing before under automatic spacing is kept only with the option.
  const char* spaced = "<w:p><w:pPr><w:spacing w:before=\"240\" w:beforeAutospacing=\"1\"/></w:pPr>"
                       "<w:r><w:t>x</w:t></w:r></w:p>";
  struct Case {
    const char* compat;
    SHORT before;
  };
  // The option is an on/off value like the border ones: "0" switches it off, while "junk" counts
  // as on and keeps the 240.
  const Case spacing[] = {
      {"", 0},
      {"<w:doNotUseHTMLParagraphAutoSpacing/>", 240},
      {"<w:doNotUseHTMLParagraphAutoSpacing w:val=\"0\"/>", 0},
      {"<w:doNotUseHTMLParagraphAutoSpacing w:val=\"junk\"/>", 240},
  };
  for (const Case& c : spacing) {
    SCOPED_TRACE(c.compat);
    Spec s;
    s.body = spaced;
    s.settings = std::string("<w:compat>") + c.compat + "</w:compat>";
    const HostView v = ImportAsHost(s);
    ASSERT_EQ(v.code, 0);
    ASSERT_FALSE(v.imported.ParagraphFormats().empty());
    EXPECT_EQ(v.imported.ParagraphFormats()[0].sBefore, c.before);
  }
  // A hanging indent gets a tab stop of its own unless the option says not.
  const char* hanging = "<w:p><w:pPr><w:ind w:left=\"1000\" w:hanging=\"400\"/></w:pPr>"
                        "<w:r><w:t>x</w:t></w:r></w:p>";
  Spec s;
  s.body = hanging;
  s.settings = "<w:compat><w:noTabHangInd w:val=\"false\"/></w:compat>";
  HostView v = ImportAsHost(s);
  ASSERT_EQ(v.code, 0);
  const std::vector<int> with = FirstTabs(v);
  // 1000 is the left indent and not a multiple of 720, so it cannot be one of the default stops.
  // Finding it proves that the indent added it.
  EXPECT_NE(std::find(with.begin(), with.end(), 1000), with.end());
  s.settings = "<w:compat><w:noTabHangInd/></w:compat>";
  v = ImportAsHost(s);
  ASSERT_EQ(v.code, 0);
  const std::vector<int> without = FirstTabs(v);
  EXPECT_EQ(std::find(without.begin(), without.end(), 1000), without.end());
}

TEST(DocumentSettings, EvenAndOddHeadersBringTheEvenPageHeader) {
  // Builds its own package, since Spec has no fields for header parts. The relationship ids in the
  // section must match those given to AddStoryPart.
  auto package = [](const std::string& settings) {
    PartMap parts = DocumentParts(
        "<w:p><w:r><w:t>x</w:t></w:r></w:p><w:sectPr>"
        "<w:headerReference w:type=\"even\" r:id=\"rIdH1\"/>"
        "<w:headerReference w:type=\"default\" r:id=\"rIdH2\"/></w:sectPr>");
    AddStoryPart(parts, "rIdH1", true, "<w:p><w:r><w:t>even</w:t></w:r></w:p>");
    AddStoryPart(parts, "rIdH2", true, "<w:p><w:r><w:t>odd</w:t></w:r></w:p>");
    AddRelationship(parts["word/_rels/document.xml.rels"], "rIdS",
                    std::string(kRelBase) + "settings", "settings.xml");
    parts["word/settings.xml"] = std::string("<w:settings xmlns:w=\"") + kW + "\">" + settings +
                                 "</w:settings>";
    return BuildPackage(parts);
  };
  struct Case {
    const char* settings;
    bool even;
  };
  // The even header and its reference are in the package in every case, so only the setting
  // decides whether the host sees it.
  const Case cases[] = {
      {"", false},
      {"<w:evenAndOddHeaders/>", true},
      {"<w:evenAndOddHeaders w:val=\"1\"/>", true},
      {"<w:evenAndOddHeaders w:val=\"junk\"/>", true},
      {"<w:evenAndOddHeaders w:val=\"false\"/>", false},
      {"<w:evenAndOddHeaders w:val=\"0\"/>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    const HostView v = ImportAsHost(package(c.settings));
    ASSERT_EQ(v.code, 0);
    ASSERT_FALSE(v.imported.layout.sections.empty());
    // Record slot 4 is the even-page header.
    const CHostSectionSlot& slot = v.imported.layout.sections[0].slots[4];
    // With the setting off the slot still exists, but its story pointer is null.
    EXPECT_EQ(slot.pStory != nullptr, c.even);
  }
}

// ---- bad and hostile input -----------------------------------------------------

TEST(DocumentProperties, PartsThatAreNotWellFormedEndTheImport) {
  struct Case {
    const char* name;
    Spec spec;
  };
  std::vector<Case> cases(5);
  cases[0] = {"core", {}};
  // Package adds its own closing tag after this text, so the title is still open when the root
  // ends.
  cases[0].spec.core = "<dc:title>open";
  cases[1] = {"app", {}};
  cases[1].spec.app = "<Application>a</Applicatio>";
  cases[2] = {"custom", {}};
  cases[2].spec.custom = "<property &bad;/>";
  cases[3] = {"settings", {}};
  // The text closes the root while w:zoom is still open, so the end tags do not match.
  cases[3].spec.settings = "<w:zoom></w:settings>";
  cases[4] = {"settings with a doctype", {}};
  // This one is well-formed XML. It is refused for its document type declaration, with the same
  // code as the broken parts.
  cases[4].spec.settingsRoot = "<!DOCTYPE x [<!ENTITY a \"b\">]><w:settings xmlns:w=\"" +
                               std::string(kW) + "\"/>";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HostView v = ImportAsHost(c.spec);
    EXPECT_EQ(v.code, 2);
    // A failure must leave nothing behind: no host block and no settings handles, not even for
    // parts read before the bad one.
    EXPECT_TRUE(v.imported.block.empty());
    EXPECT_FALSE(v.titleBlock || v.docInfoBlock || v.propertiesBlock);
  }
}

TEST(DocumentProperties, LargeAndOddValuesStayBoundedAndIntact) {
  // A title of a megabyte; control characters and a lone surrogate (which
  // only escapes can carry) reach the host as they are.
  Spec s;
  const std::string big(1 << 20, 'T');
  // The carriage return is written as a character reference because an XML parser turns a literal
  // one into a line feed. The tab and U+FFFD must also arrive unchanged.
  s.core = "<dc:title>" + big + "</dc:title><dc:creator>a&#x9;&#xD;b&#xFFFD;c</dc:creator>";
  s.custom = Property("odd", "<vt:lpwstr>x_xD800_y_x0007_z</vt:lpwstr>");
  HostView v = ImportAsHost(s);
  ASSERT_EQ(v.code, 0);
  // The title is cut to the document record's 16-bit byte count.
  EXPECT_EQ(v.title.size(), 32766u);
  // 32766 units and a terminator take 65534 bytes. One unit more would need 65536, which 16 bits
  // cannot hold. The separate title block has the same cut, so the two copies stay equal.
  EXPECT_EQ(v.title, v.imported.layout.docData.title);
  EXPECT_EQ(v.info[hb::kDiCreator], std::u16string(u"a\t\rb\uFFFDc"));
  ASSERT_EQ(v.properties.size(), 1u);
  // Each escape becomes a single unit, which makes five in all. The comparison is done in UTF-16
  // because a lone surrogate has no valid UTF-8 form.
  EXPECT_EQ(v.properties[0].value, (std::u16string{u'x', char16_t(0xD800), u'y', 7, u'z'}));

  // 100,000 custom properties.
  std::string many;
  for (int i = 0; i < 100000; ++i) many += Property("p" + std::to_string(i), "<vt:i4>" + std::to_string(i) + "</vt:i4>");
  // Starts afresh, so the large title and the odd property do not come along into this import.
  s = Spec{};
  s.custom = many;
  v = ImportAsHost(s);
  ASSERT_EQ(v.code, 0);
  ASSERT_EQ(v.properties.size(), 100000u);
  // Checking the last entry along with the count shows that the list was neither cut short nor
  // shifted.
  EXPECT_EQ(U8(v.properties[99999].name), "p99999");
  EXPECT_EQ(U8(v.properties[99999].value), "99999");
}

TEST(DocumentSettings, EveryValueMalformedImportsWithItsDefaults) {
  Spec s;
  // The tab settings must all be passed over: an empty value, "12q", and the 100 in a nested
  // w:settings, which is not the root. If the nested one were read, the stops would begin at 100
  // and not at 720.
  s.settings =
      "<w:bordersDoNotSurroundHeader w:val=\"\"/><w:bordersDoNotSurroundFooter w:val=\"&#xD;\"/>"
      "<w:defaultTabStop w:val=\"\"/><w:defaultTabStop w:val=\"12q\"/><w:evenAndOddHeaders w:val=\"0x1\"/>"
      "<w:compat><w:doNotUseHTMLParagraphAutoSpacing w:val=\"\"/><w:noTabHangInd w:val=\"zero\"/>"
      "<w:compat/></w:compat><w:clrSchemeMapping w:bg1=\"light9\" w:t1=\"\" w:accent1=\"dark1 \" "
      "w:foo=\"dark1\"/><qz24:qzVer qz24:val=\"99999999999.0.311.0\"/><qz24:qzVer/>"
      "<w:settings><w:defaultTabStop w:val=\"100\"/></w:settings>";
  const HostView v = ImportAsHost(s);
  ASSERT_EQ(v.code, 0);
  std::vector<int> every720;
  for (int k = 1; k <= 14; ++k) every720.push_back(720 * k);
  EXPECT_EQ(FirstTabs(v), every720);
}

// ---- colour-scheme mapping --------------------------------------------------------

TEST(DocumentSettings, ColorSchemeMappingRearrangesTheThemeColoursOfRuns) {
  const std::string theme =
      "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements>"
      "<a:clrScheme name=\"c\"><a:dk1><a:srgbClr val=\"112233\"/></a:dk1>"
      "<a:lt1><a:srgbClr val=\"AABBCC\"/></a:lt1><a:dk2><a:srgbClr val=\"445566\"/></a:dk2>"
      "<a:lt2><a:srgbClr val=\"DDEEFF\"/></a:lt2><a:accent1><a:srgbClr val=\"4F81BD\"/></a:accent1>"
      "<a:accent2><a:srgbClr val=\"C0504D\"/></a:accent2></a:clrScheme></a:themeElements></a:theme>";
  // One run per theme colour: text1, background1, accent1.
  const std::string body =
      "<w:p><w:r><w:rPr><w:color w:val=\"000000\" w:themeColor=\"text1\"/></w:rPr><w:t>t</w:t></w:r>"
      "<w:r><w:rPr><w:color w:val=\"000000\" w:themeColor=\"background1\"/></w:rPr><w:t>b</w:t></w:r>"
      "<w:r><w:rPr><w:color w:val=\"000000\" w:themeColor=\"accent1\"/></w:rPr><w:t>a</w:t></w:r></w:p>";
  struct Case {
    const char* mapping;
    COLORREF text1, background1, accent1;
  };
  // A COLORREF keeps red in its low byte, so the hex digits of the theme appear in reverse byte
  // order: "112233" becomes 0x332211 and "C0504D" becomes 0x4D50C0. An unknown name such as "junk"
  // leaves its colour as the theme has it.
  const Case cases[] = {
      {"", 0x332211, 0xCCBBAA, 0xBD814F},
      // Slots 12 -> 6 and 8 -> 15: what the theme already holds.
      {"w:bg1=\"light1\" w:t1=\"dark1\"", 0x332211, 0xCCBBAA, 0xBD814F},
      // A dark scheme; the theme import looked background1 up already, so
      // the copy must not leave the old answer in the cache.
      {"w:bg1=\"dark1\" w:t1=\"light1\" w:accent1=\"accent2\"", 0xCCBBAA, 0x332211, 0x4D50C0},
      {"w:bg1=\"dark1\" w:t1=\"background1\" w:accent1=\"junk\"", 0x332211, 0x332211, 0xBD814F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mapping);
    PartMap parts = DocumentParts(body);
    std::string& rels = parts["word/_rels/document.xml.rels"];
    AddRelationship(rels, "rIdT", std::string(kRelBase) + "theme", "theme/theme1.xml");
    AddRelationship(rels, "rIdS", std::string(kRelBase) + "settings", "settings.xml");
    parts["word/theme/theme1.xml"] = theme;
    // The first case still writes the mapping element, only without attributes, so it shows that
    // an empty mapping changes nothing.
    parts["word/settings.xml"] = std::string("<w:settings xmlns:w=\"") + kW + "\"><w:clrSchemeMapping " +
                                 c.mapping + "/></w:settings>";
    const HostView v = ImportAsHost(BuildPackage(parts));
    ASSERT_EQ(v.code, 0);
    HB_CHAR_RUN run;
    HB_CHAR_FORMAT format;
    // Each run holds a single letter, so 1, 2 and 3 pick the runs in body order. Their literal
    // colour is 000000, which no case expects, so a run that ignored its theme colour would fail.
    ASSERT_TRUE(v.imported.RunAt(1, run, format));
    EXPECT_EQ(run.crText, c.text1);
    ASSERT_TRUE(v.imported.RunAt(2, run, format));
    EXPECT_EQ(run.crText, c.background1);
    ASSERT_TRUE(v.imported.RunAt(3, run, format));
    EXPECT_EQ(run.crText, c.accent1);
  }
}

}  // namespace
}  // namespace importcontent
