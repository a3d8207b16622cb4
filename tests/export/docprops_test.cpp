// The document-property parts and the settings part of the export: what the
// settings record's title, document information and user-defined properties
// become, and the writer version from the filter's own version resource.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "docparts/file_version.h"
#include "export/cfexport.h"
#include "export_support.h"
#include "hostdoc/settings.h"
#include "hostdoc/user_props.h"
#include "include/qzdocx.h"
#include "platform/version.h"
#include "runtime/memory.h"
#include "support/zip_builder.h"

namespace {

using exptest::Count;
using exptest::ExportDocument;
using exptest::OneBlock;

// A refused text counts as a test failure here, yet the property is still returned because the
// check does not stop the caller. Texts that are no numbers, such as "abc" for a double, pass
// through here too, so the setter must accept them; what they become is judged on the exported
// part.
CUserProperty MakeProperty(const char16_t* name, std::int32_t kind, std::u16string_view text) {
  CUserProperty p;
  p.name = name;
  p.SetKind(kind);
  EXPECT_TRUE(p.SetValueFromText(text));
  return p;
}

// A settings record with the blocks it is given, freed with it.
struct HostSettings {
  // Starts with no flags and no handles. Each Set method below raises one flag and fills the
  // matching slot, so an export sees just what the test has set.
  HB_FILTER_SETTINGS record{};
  // The record holds these blocks' handles only as numbers, so the whole object has to outlive the
  // export call that is given the record.
  CGlobalMem title, info, properties;

  HostSettings() {
    record.wVersion = 1800;
    record.crPage = hb::kColorNone;
  }
  void SetTitle(std::u16string_view text) {
    title.Allocate((text.size() + 1) * 2, GMEM_MOVEABLE | GMEM_ZEROINIT);
    std::memcpy(title.Lock(), text.data(), text.size() * 2);
    title.Unlock();
    record.dwFlags |= hb::kFsTitle;
    record.hTitle = SettingsSlot(title.Handle());
  }
  // Taking the array by reference to its exact size makes a list of another length a compile
  // error. The position decides the meaning: created, modified, author, subject, application and
  // keywords, as the core and app test shows.
  void SetInfo(const std::u16string (&strings)[hb::kDiCount]) {
    SaveDocInfoToGlobal(strings, info);
    record.dwFlags |= hb::kFsDocInfo;
    record.hDocInfo = SettingsSlot(info.Handle());
  }
  // An empty list still goes through the save and still raises the flag, which lets a test offer a
  // record that announces properties and has none.
  void SetProperties(const std::vector<CUserProperty>& items) {
    CUserPropertyList list;
    list.items = items;
    list.SaveToGlobal(properties);
    record.dwFlags |= hb::kFsUserProperties;
    record.hUserProperties = SettingsSlot(properties.Handle());
  }
};

// A document record without a title: the document information is all the
// settings record's.
testhb::TestDocument Plain() { return OneBlock(u"text"); }

// Both flags are raised over empty contents, so this shows that content and not the flag decides
// whether a part is written. The relationships and content types are searched as well, since an
// entry left there would point to a part that does not exist.
TEST(ExportDocumentProperties, NoInformationWritesNoPropertyPart) {
  HostSettings s;
  const std::u16string empty[hb::kDiCount];
  s.SetInfo(empty);
  s.SetProperties({});
  const exptest::ExportResult r = ExportDocument(Plain(), &s.record);
  ASSERT_EQ(r.code, 0);
  // Counting the names avoids the exception that at() throws for an absent part, which here is the
  // wanted result.
  for (const char* name : {"docProps/core.xml", "docProps/app.xml", "docProps/custom.xml"}) {
    EXPECT_EQ(r.parts.count(name), 0u) << name;
  }
  const std::string& rels = r.parts.at("_rels/.rels");
  EXPECT_EQ(rels.find("docProps"), std::string::npos) << rels;
  EXPECT_EQ(r.parts.at("[Content_Types].xml").find("docProps"), std::string::npos);
}

TEST(ExportDocumentProperties, CoreAndAppFromTheSettingsRecord) {
  HostSettings s;
  s.SetTitle(u"A \u00e9 title");
  // Three values change on the way out: the created date has no zone and gains a Z, the modified
  // date keeps the one it has, and the tabs between the keywords become commas. The application
  // string goes to the app part, the others to the core part.
  const std::u16string strings[hb::kDiCount] = {u"2023-06-07T08:09:10", u"2023-06-08T01:02:03Z",
                                                u"Author", u"Subject", u"QZ_LUM 24.0.311.500",
                                                u"alpha\tbeta\tgamma"};
  s.SetInfo(strings);
  const exptest::ExportResult r = ExportDocument(Plain(), &s.record);
  ASSERT_EQ(r.code, 0);
  const std::string& core = r.parts.at("docProps/core.xml");
  EXPECT_TRUE(exptest::WellFormed(core));
  // Children in their order: title, subject, keywords, creator, dates.
  const std::string expected =
      "<dc:title>A \xc3\xa9 title</dc:title>\n\t<dc:subject>Subject</dc:subject>\n\t"
      "<cp:keywords>alpha,beta,gamma</cp:keywords>\n\t<dc:creator>Author</dc:creator>\n\t"
      "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2023-06-07T08:09:10Z</dcterms:created>\n\t"
      "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2023-06-08T01:02:03Z</dcterms:modified>";
  EXPECT_NE(core.find(expected), std::string::npos) << core;
  // Only the start of each declaration is looked for, so these lines show that a prefix is
  // declared but not which namespace it is bound to.
  for (const char* ns : {"xmlns:dc=", "xmlns:dcterms=", "xmlns:dcmitype=", "xmlns:xsi=", "xmlns:cp="}) {
    EXPECT_NE(core.find(ns), std::string::npos) << ns;
  }
  const std::string& app = r.parts.at("docProps/app.xml");
  EXPECT_NE(app.find("<Application>QZ_LUM 24.0.311.500</Application>"), std::string::npos) << app;
  EXPECT_NE(app.find("xmlns:vt="), std::string::npos);
}

// Covers one property of each kind plus a false boolean. Numbering starts at 2, as the lower
// property ids are reserved in this format, and follows list order, so the five items get 2 to 6.
// The decimal comma in "3,25" becomes a point, and markup characters in the string are escaped.
TEST(ExportDocumentProperties, CustomPropertiesGetRunningPidsAndTheirValueElements) {
  HostSettings s;
  s.SetProperties({MakeProperty(u"Flag", CUserProperty::kBoolean, u"True"),
                   MakeProperty(u"Ratio", CUserProperty::kDouble, u"3,25"),
                   MakeProperty(u"Count", CUserProperty::kInt32, u"-42"),
                   MakeProperty(u"Note", CUserProperty::kString, u"a <b> & c"),
                   MakeProperty(u"Off", CUserProperty::kBoolean, u"False")});
  const exptest::ExportResult r = ExportDocument(Plain(), &s.record);
  ASSERT_EQ(r.code, 0);
  const std::string& custom = r.parts.at("docProps/custom.xml");
  EXPECT_TRUE(exptest::WellFormed(custom));
  const char* fmtid = "fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\"";
  const std::string expected[] = {
      std::string("<property ") + fmtid + " pid=\"2\" name=\"Flag\">\n\t\t<vt:bool>true</vt:bool>",
      std::string("<property ") + fmtid + " pid=\"3\" name=\"Ratio\">\n\t\t<vt:r8>3.25</vt:r8>",
      std::string("<property ") + fmtid + " pid=\"4\" name=\"Count\">\n\t\t<vt:i4>-42</vt:i4>",
      std::string("<property ") + fmtid +
          " pid=\"5\" name=\"Note\">\n\t\t<vt:lpwstr>a &lt;b&gt; &amp; c</vt:lpwstr>",
      std::string("<property ") + fmtid + " pid=\"6\" name=\"Off\">\n\t\t<vt:bool>false</vt:bool>"};
  // Each search resumes where the last match began, so the elements must appear in list order as
  // well as exist. Resuming at the start of a match cannot find the same element twice, because
  // every expected text has its own pid.
  std::size_t at = 0;
  for (const std::string& e : expected) {
    const std::size_t found = custom.find(e, at);
    ASSERT_NE(found, std::string::npos) << e << "\n" << custom;
    at = found;
  }
  EXPECT_NE(custom.find("<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                        "custom-properties\""), std::string::npos) << custom;
  EXPECT_NE(r.parts.at("_rels/.rels").find("Target=\"docProps/custom.xml\""), std::string::npos);
  EXPECT_NE(r.parts.at("[Content_Types].xml")
                .find("application/vnd.openxmlformats-officedocument.custom-properties+xml"),
            std::string::npos);
}

// A text that does not fit its declared kind is kept as a string rather than lost or cut short.
// 2147483647 is the largest 32-bit integer and stays a number, one more does not; 1e999 is beyond
// the range of a double; "1,2,3" has one comma too many; a leading plus is not taken for an
// integer. "-1,5e3" only has its comma replaced, its exponent stays as written.
TEST(ExportDocumentProperties, NumbersThatAreNoneGoOutAsStrings) {
  struct Case {
    std::int32_t kind;
    const char16_t* text;
    const char* element;
  };
  const Case cases[] = {
      {CUserProperty::kDouble, u"2.5", "<vt:r8>2.5</vt:r8>"},
      {CUserProperty::kDouble, u"-1,5e3", "<vt:r8>-1.5e3</vt:r8>"},
      {CUserProperty::kDouble, u"abc", "<vt:lpwstr>abc</vt:lpwstr>"},
      {CUserProperty::kDouble, u"1,2,3", "<vt:lpwstr>1,2,3</vt:lpwstr>"},
      {CUserProperty::kDouble, u"1e999", "<vt:lpwstr>1e999</vt:lpwstr>"},
      {CUserProperty::kInt32, u"2147483647", "<vt:i4>2147483647</vt:i4>"},
      {CUserProperty::kInt32, u"2147483648", "<vt:lpwstr>2147483648</vt:lpwstr>"},
      {CUserProperty::kInt32, u"12 apples", "<vt:lpwstr>12 apples</vt:lpwstr>"},
      {CUserProperty::kInt32, u"+3", "<vt:lpwstr>+3</vt:lpwstr>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    // A new record for every case, so the part holds a single property and the element found can
    // only come from this one.
    HostSettings s;
    s.SetProperties({MakeProperty(u"n", c.kind, c.text)});
    const exptest::ExportResult r = ExportDocument(Plain(), &s.record);
    ASSERT_EQ(r.code, 0);
    const std::string& custom = r.parts.at("docProps/custom.xml");
    EXPECT_NE(custom.find(c.element), std::string::npos) << custom;
  }
}

// XML 1.0 allows no control characters below 0x20 except tab, line feed and carriage return, and
// neither surrogates on their own nor U+FFFE. One such character let through would make the whole
// part unreadable, so each text field gets at least one, apart from the dates and the application.
TEST(ExportDocumentProperties, ControlCharactersAndLoneSurrogatesStayValidXml) {
  HostSettings s;
  // Both halves of a surrogate pair are present but an x stands between them, so neither has a
  // partner. A filter that only counted halves would let them pass; the expected title is "Txe".
  s.SetTitle(std::u16string{u'T', 1, char16_t(0xD800), u'x', char16_t(0xDC00), u'e'});
  const std::u16string strings[hb::kDiCount] = {
      u"", u"", std::u16string{u'a', 0x1F, u'b'}, std::u16string{u's', char16_t(0xFFFE), u't'},
      u"", std::u16string{u'k', 0x0B, u'w'}};
  s.SetInfo(strings);
  // The name ends in a high surrogate, which makes the writer look for a partner where the string
  // is over. The temporary strings live until the whole statement ends, so the pointer and the
  // view stay valid during the call.
  s.SetProperties({MakeProperty(std::u16string{u'n', 2, char16_t(0xDBFF)}.c_str(), CUserProperty::kString,
                                std::u16string{u'v', 3, char16_t(0xDFFF), u'w'})});
  const exptest::ExportResult r = ExportDocument(Plain(), &s.record);
  ASSERT_EQ(r.code, 0);
  for (const char* name : {"docProps/core.xml", "docProps/custom.xml"}) {
    std::string message;
    EXPECT_TRUE(exptest::WellFormed(r.parts.at(name), &message)) << name << ": " << message;
  }
  // The title, creator and keywords are compared exactly. The subject with U+FFFE is held only to
  // the well-formedness check above.
  const std::string& core = r.parts.at("docProps/core.xml");
  EXPECT_NE(core.find("<dc:title>Txe</dc:title>"), std::string::npos) << core;
  EXPECT_NE(core.find("<dc:creator>ab</dc:creator>"), std::string::npos) << core;
  EXPECT_NE(core.find("<cp:keywords>kw</cp:keywords>"), std::string::npos) << core;
  // The string's controls travel as escapes; the lone surrogates are dropped.
  const std::string& custom = r.parts.at("docProps/custom.xml");
  // The name loses both its control character and its surrogate. How the value was written is
  // covered only by the well-formedness check.
  EXPECT_NE(custom.find("name=\"n\""), std::string::npos) << custom;
}

// A volume test for saving, reading back and numbering a long list. The pid is the index plus 2,
// so the last item, 99999, must carry 100001; a counter kept in 16 bits would fail here.
TEST(ExportDocumentProperties, ManyCustomProperties) {
  std::vector<CUserProperty> items;
  for (int i = 0; i < 100000; ++i) {
    const std::string digits = std::to_string(i);
    // Decimal digits are ASCII, so widening them one by one gives correct UTF-16. The value is the
    // name without its leading p, which ties each value to its own name.
    const std::u16string name = u"p" + std::u16string(digits.begin(), digits.end());
    items.push_back(MakeProperty(name.c_str(), CUserProperty::kInt32, name.substr(1)));
  }
  HostSettings s;
  s.SetProperties(items);
  const exptest::ExportResult r = ExportDocument(Plain(), &s.record);
  ASSERT_EQ(r.code, 0);
  const std::string& custom = r.parts.at("docProps/custom.xml");
  // The lowercase tag with its trailing space cannot match the root element, so the count is that
  // of the items alone.
  EXPECT_EQ(Count(custom, "<property "), 100000u);
  EXPECT_NE(custom.find("pid=\"100001\" name=\"p99999\">\n\t\t<vt:i4>99999</vt:i4>"), std::string::npos);
}

// ---- round trip ------------------------------------------------------------------

// A package with every property part, settings with even-and-odd headers and
// an even-page header.
std::vector<std::uint8_t> PropertiesPackage() {
  // These two prefixes recur in the parts below. The core properties relationship has its own type
  // under the package namespace and is therefore spelled out in full.
  const std::string w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  qztest::ZipBuilder zip;
  zip.Add("[Content_Types].xml",
          "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
          "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
  zip.Add("_rels/.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"" + rel + "officeDocument\" Target=\"word/document.xml\"/>"
          "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/"
          "metadata/core-properties\" Target=\"docProps/core.xml\"/>"
          "<Relationship Id=\"rId3\" Type=\"" + rel + "extended-properties\" Target=\"docProps/app.xml\"/>"
          "<Relationship Id=\"rId4\" Type=\"" + rel + "custom-properties\" Target=\"docProps/custom.xml\"/>"
          "</Relationships>");
  zip.Add("word/_rels/document.xml.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rIdS\" Type=\"" + rel + "settings\" Target=\"settings.xml\"/>"
          "<Relationship Id=\"rIdE\" Type=\"" + rel + "header\" Target=\"even.xml\"/>"
          "<Relationship Id=\"rIdD\" Type=\"" + rel + "header\" Target=\"odd.xml\"/></Relationships>");
  // The section refers to an even and a default header by relationship id, so these ids have to
  // match those in the document's relationship part above.
  zip.Add("word/document.xml",
          "<w:document xmlns:w=\"" + w + "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/"
          "2006/relationships\"><w:body><w:p><w:r><w:t>body</w:t></w:r></w:p><w:sectPr>"
          "<w:headerReference w:type=\"even\" r:id=\"rIdE\"/><w:headerReference w:type=\"default\" "
          "r:id=\"rIdD\"/></w:sectPr></w:body></w:document>");
  zip.Add("word/even.xml", "<w:hdr xmlns:w=\"" + w + "\"><w:p><w:r><w:t>even</w:t></w:r></w:p></w:hdr>");
  zip.Add("word/odd.xml", "<w:hdr xmlns:w=\"" + w + "\"><w:p><w:r><w:t>odd</w:t></w:r></w:p></w:hdr>");
  // An even-page header takes effect in WordprocessingML only with this switch in the settings, so
  // the package needs both for the last settings check of the round trip.
  zip.Add("word/settings.xml", "<w:settings xmlns:w=\"" + w + "\"><w:evenAndOddHeaders/>"
          "<w:defaultTabStop w:val=\"708\"/></w:settings>");
  // The created date carries an offset of one hour: 04:05:06+01:00 is 03:05:06 in UTC, the time
  // the export has to show. The modified date is in UTC already and must come back unchanged.
  zip.Add("docProps/core.xml",
          "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
          "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/"
          "dc/terms/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:title>Round trip</dc:title>"
          "<dc:subject>Properties</dc:subject><dc:creator>Ada</dc:creator><cp:keywords>one, two</cp:keywords>"
          "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2021-02-03T04:05:06+01:00</dcterms:created>"
          "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2022-03-04T05:06:07Z</dcterms:modified>"
          "</cp:coreProperties>");
  zip.Add("docProps/app.xml",
          "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
          "<Application>Some Writer</Application></Properties>");
  const std::string fmtid = "fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\"";
  // The pids have gaps on purpose: 7, 9, 11 and 12 must come back as 2 to 5. The values are
  // loosely written as well: 1 for true, a decimal comma, and an integer with letters behind it.
  zip.Add("docProps/custom.xml",
          "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
          "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
          "<property " + fmtid + " pid=\"7\" name=\"Checked\"><vt:bool>1</vt:bool></property>"
          "<property " + fmtid + " pid=\"9\" name=\"Price\"><vt:r8>3,5</vt:r8></property>"
          "<property " + fmtid + " pid=\"11\" name=\"Pages\"><vt:i4>12abc</vt:i4></property>"
          "<property " + fmtid + " pid=\"12\" name=\"Client\"><vt:lpwstr>A &amp; B</vt:lpwstr></property>"
          "</Properties>");
  return zip.Build();
}

TEST(ExportDocumentProperties, ARoundTripKeepsThemWhenTheHostCarriesTheRecord) {
  const std::vector<std::uint8_t> package = PropertiesPackage();
  // The host's part: a settings record asking for everything, handed from
  // the import to the export, its blocks freed afterwards.
  HostSettings s;
  // On the way in the flags are requests and the handles are still zero; the import fills the
  // handles. The input size is passed here because the call itself takes only a pointer to the
  // package.
  s.record.dwFlags = hb::kFsTitle | hb::kFsDocInfo | hb::kFsUserProperties;
  s.record.dwInputSize = static_cast<DWORD>(package.size());
  // Serves in both directions: it goes in with the same value as the record's version and comes
  // back holding the handle of the document block, which is unpacked below.
  std::uint64_t cell = 1800;
  ASSERT_EQ(QZ_Import(nullptr, QZ_INVALID_HANDLE, package.data(), &cell, &s.record, nullptr), 0);
  // Frees the imported blocks on every way out of the test, including an early return from a
  // failed assertion. It refers to the record rather than copying it, so it sees the handles as
  // they are at the end. The owners inside the settings object stay empty in this test and do not
  // free the same blocks again.
  struct Blocks {
    const HB_FILTER_SETTINGS& record;
    ~Blocks() {
      for (ULONGLONG h : {record.hTitle, record.hDocInfo, record.hUserProperties}) {
        if (h != 0) QZ_GlobalFree(SettingsHandle(h));
      }
    }
  } blocks{s.record};
  const ULONGLONG handed[] = {s.record.hTitle, s.record.hDocInfo, s.record.hUserProperties};
  // All three must have been filled, otherwise the later checks on the parts would fail without
  // showing that the import was the cause.
  for (ULONGLONG h : handed) ASSERT_NE(h, 0u);
  QZ_HGLOBAL block = reinterpret_cast<QZ_HGLOBAL>(static_cast<std::uintptr_t>(cell));
  // The bytes are copied while the block is locked, so it can be freed before the export, which
  // works on the copy. The property blocks stay alive until the end, because the export still
  // reads them through the record.
  const auto* p = static_cast<const BYTE*>(QZ_GlobalLock(block));
  const std::vector<BYTE> host(p, p + QZ_GlobalSize(block));
  QZ_GlobalUnlock(block);
  QZ_GlobalFree(block);
  const exptest::ExportResult r = exptest::ExportBytes(host, &s.record);
  ASSERT_EQ(r.code, 0);

  const std::string& core = r.parts.at("docProps/core.xml");
  EXPECT_NE(core.find("<dc:title>Round trip</dc:title>"), std::string::npos) << core;
  EXPECT_NE(core.find("<cp:keywords>one, two</cp:keywords>"), std::string::npos) << core;
  EXPECT_NE(core.find(">2021-02-03T03:05:06Z</dcterms:created>"), std::string::npos) << core;
  EXPECT_NE(core.find(">2022-03-04T05:06:07Z</dcterms:modified>"), std::string::npos) << core;
  EXPECT_NE(r.parts.at("docProps/app.xml").find("<Application>Some Writer</Application>"),
            std::string::npos);
  const std::string& custom = r.parts.at("docProps/custom.xml");
  // Numbering starts over at 2 and the values are normalised. "12abc" has become the integer 12
  // because the import keeps the leading digits, whereas an integer property set directly to "12
  // apples" goes out as a string.
  EXPECT_NE(custom.find("pid=\"2\" name=\"Checked\">\n\t\t<vt:bool>true</vt:bool>"), std::string::npos) << custom;
  EXPECT_NE(custom.find("pid=\"3\" name=\"Price\">\n\t\t<vt:r8>3.5</vt:r8>"), std::string::npos) << custom;
  EXPECT_NE(custom.find("pid=\"4\" name=\"Pages\">\n\t\t<vt:i4>12</vt:i4>"), std::string::npos) << custom;
  EXPECT_NE(custom.find("pid=\"5\" name=\"Client\">\n\t\t<vt:lpwstr>A &amp; B</vt:lpwstr>"),
            std::string::npos) << custom;
  const std::string& settings = r.parts.at("word/settings.xml");
  EXPECT_NE(settings.find("<w:evenAndOddHeaders/>"), std::string::npos) << settings;

  // A real reader sees the same.
  if (std::system("/usr/bin/python3 -c 'import docx' >/dev/null 2>&1") != 0) {
    // The checks above have already run and any failure among them still counts; only the
    // comparison through the outside reader is left out.
    GTEST_SKIP() << "python-docx not installed";
  }
  // The process id keeps test runs going on at the same time from overwriting each other's file.
  const std::string path = "/tmp/qz_docprops_" + std::to_string(getpid()) + ".docx";
  {
    // The inner block closes the file before the script opens it, so all buffered bytes are on
    // disk by then.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(r.archive.data(), 1, r.archive.size(), f);
    std::fclose(f);
  }
  // The script uses single quotes only, since the shell command wraps it in double quotes. It
  // folds all comparisons into its exit code, so a failure says that something differs but not
  // what.
  const std::string script =
      "import docx,datetime,sys\n"
      "d=docx.Document(sys.argv[1]); c=d.core_properties\n"
      "ok=(c.title,c.subject,c.author,c.keywords)==('Round trip','Properties','Ada','one, two')\n"
      "ok=ok and c.created==datetime.datetime(2021,2,3,3,5,6) and c.modified==datetime.datetime(2022,3,4,5,6,7)\n"
      "ok=ok and d.settings.odd_and_even_pages_header_footer\n"
      "sys.exit(0 if ok else 1)\n";
  const std::string command = "/usr/bin/python3 -c \"" + script + "\" " + path;
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::remove(path.c_str());
}

// ---- the writer version ---------------------------------------------------------

// A version block as a module carries it, with the file version given.
std::vector<BYTE> VersionBlock(WORD major, WORD minor, WORD build, WORD revision) {
  // The whole block is 92 bytes: three 16-bit fields, the key with its terminator from 6 to 38,
  // two bytes of padding up to a multiple of four, then 52 bytes of fixed information from 40. The
  // type field at 4 stays zero, which marks binary data.
  std::vector<BYTE> b(92, 0);
  // Low byte first, as in the resource format; the 32-bit writer builds on this one and puts its
  // low half first.
  auto put16 = [&](std::size_t at, WORD v) {
    b[at] = static_cast<BYTE>(v);
    b[at + 1] = static_cast<BYTE>(v >> 8);
  };
  auto put32 = [&](std::size_t at, DWORD v) {
    put16(at, static_cast<WORD>(v));
    put16(at + 2, static_cast<WORD>(v >> 16));
  };
  put16(0, 92);
  put16(2, 52);
  const char key[] = "VS_VERSION_INFO";
  // The size of the array includes the terminating zero, so 16 units are written and the last one
  // lies at 36.
  for (std::size_t i = 0; i < sizeof key; ++i) put16(6 + 2 * i, static_cast<BYTE>(key[i]));
  put32(40, 0xFEEF04BDu);
  // Each half of the version holds two words, the first in the upper bits: 25 and 1 give
  // 0x00190001. Widening to 32 bits before the shift keeps a large word out of signed arithmetic.
  put32(48, (DWORD{major} << 16) | minor);
  put32(52, (DWORD{build} << 16) | revision);
  return b;
}

TEST(FileVersionBlock, TheModulesOwnBlockAndDamagedOnes) {
  // Ones rather than zeros, so that the zero expected for the second word proves it was written.
  DWORD words[4] = {1, 1, 1, 1};
  const BYTE* data = nullptr;
  std::size_t size = 0;
  ASSERT_TRUE(plat::LoadModuleVersionResource(data, size));
  ASSERT_TRUE(ReadFileVersionBlock(data, size, words));
  EXPECT_EQ(words[0], 24u);
  EXPECT_EQ(words[1], 0u);
  EXPECT_EQ(words[2], 311u);
  EXPECT_EQ(words[3], 500u);

  struct Case {
    const char* name;
    std::function<void(std::vector<BYTE>&)> damage;
    bool ok;
  };
  // Each entry breaks a single rule of an otherwise sound block. The lengths sit right at their
  // limits: 93 claims one byte more than the 92 present, and 51 is one less than the fixed
  // information needs. Changing the low byte is enough, because both lengths fit in it.
  const Case cases[] = {
      {"sound", [](std::vector<BYTE>&) {}, true},
      {"short block", [](std::vector<BYTE>& b) { b.resize(59); }, false},
      {"length below 60", [](std::vector<BYTE>& b) { b[0] = 59; }, false},
      {"length past the bytes", [](std::vector<BYTE>& b) { b[0] = 93; }, false},
      {"value length below 52", [](std::vector<BYTE>& b) { b[2] = 51; }, false},
      {"text type", [](std::vector<BYTE>& b) { b[4] = 1; }, false},
      {"bad signature", [](std::vector<BYTE>& b) { b[40] ^= 1; }, false},
      {"key without its end", [](std::vector<BYTE>& b) {
         // Overwrites everything from the key to the end, so a search for the terminator finds no
         // zero and has to stop at the end of the bytes.
         for (std::size_t i = 6; i < b.size(); ++i) b[i] = 'K';
       }, false},
      {"key running into the fixed information", [](std::vector<BYTE>& b) {
         // Replaces the terminator at 36 and the padding at 38, so no zero unit is left before the
         // fixed information at 40. The signature itself is intact; only the key makes the block
         // invalid.
         b[36] = 'K';
         b[38] = 'K';
       }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh block per case, with a version unlike the module's own, so numbers left over from
    // the first read cannot pass for a result.
    std::vector<BYTE> b = VersionBlock(25, 1, 2, 3);
    c.damage(b);
    EXPECT_EQ(ReadFileVersionBlock(b.data(), b.size(), words), c.ok);
    // A failed read must clear the words, not just return false. They are shared between the
    // cases, so the first damaged block starts with the 25 and 3 of the sound one and would show
    // them if they were left alone.
    EXPECT_EQ(words[0], c.ok ? 25u : 0u);
    EXPECT_EQ(words[3], c.ok ? 3u : 0u);
  }
  EXPECT_FALSE(ReadFileVersionBlock(nullptr, 0, words));
}

// The version resource replaced for one test.
class VersionResource {
 public:
  // The bytes are moved into the member first and the pointer is taken from there, so it stays
  // valid as long as this object lives. An empty vector is passed as null, which stands for a
  // module without the resource.
  explicit VersionResource(std::vector<BYTE> bytes) : bytes_(std::move(bytes)) {
    plat::SetVersionResourceForTesting(bytes_.empty() ? nullptr : bytes_.data(), bytes_.size());
  }
  // Runs before the byte vector is destroyed, so the replacement is withdrawn while its memory
  // still exists.
  ~VersionResource() { plat::ResetVersionResourceForTesting(); }

 private:
  std::vector<BYTE> bytes_;
};

TEST(ExportSettingsPart, WriterVersionFromTheVersionResource) {
  {
    // No replacement is active here, so the module's own resource supplies the number. The blocks
    // around this and the next export limit each replacement to its own check.
    const exptest::ExportResult r = ExportDocument(Plain());
    ASSERT_EQ(r.code, 0);
    const std::string& settings = r.parts.at("word/settings.xml");
    EXPECT_NE(settings.find("<qz24:qzVer qz24:val=\"24.0.311.500\"/>"), std::string::npos) << settings;
    EXPECT_NE(settings.find("mc:Ignorable=\"qz24\""), std::string::npos);
  }
  {
    // 65535 is the largest value a version word can hold and must be printed in full, without a
    // sign.
    VersionResource other(VersionBlock(30, 2, 1000, 65535));
    const exptest::ExportResult r = ExportDocument(Plain());
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(r.parts.at("word/settings.xml").find("qz24:val=\"30.2.1000.65535\""), std::string::npos);
  }
  struct Case {
    const char* name;
    std::vector<BYTE> block;
  };
  std::vector<BYTE> shortBlock = VersionBlock(24, 0, 311, 500);
  // Cuts the block right before the signature, so the header and key are complete but the fixed
  // information is gone.
  shortBlock.resize(40);
  std::vector<BYTE> badSignature = VersionBlock(24, 0, 311, 500);
  // Clears the top byte of the signature, which is stored last at 43, and leaves the version
  // numbers readable.
  badSignature[43] = 0;
  // The third entry is a perfectly valid block: a major version of 23 is refused for its value,
  // while 24 and 30 above are accepted. The fourth has no resource at all.
  const Case damaged[] = {{"short", shortBlock},
                          {"bad signature", badSignature},
                          {"major 23", VersionBlock(23, 9, 999, 999)},
                          {"none", {}}};
  for (const Case& c : damaged) {
    SCOPED_TRACE(c.name);
    VersionResource resource(c.block);
    const exptest::ExportResult r = ExportDocument(Plain());
    ASSERT_EQ(r.code, 0);
    // The default interval of an export differs from 720: the part stays,
    // without the writer version and its declarations.
    const std::string& settings = r.parts.at("word/settings.xml");
    // Searching for the bare prefix also catches a namespace declaration left behind without the
    // element that needs it.
    EXPECT_EQ(settings.find("qzVer"), std::string::npos) << settings;
    EXPECT_EQ(settings.find("qz24"), std::string::npos) << settings;
    EXPECT_EQ(settings.find("mc:Ignorable"), std::string::npos) << settings;
    EXPECT_NE(settings.find("<w:defaultTabStop w:val=\"1134\"/>"), std::string::npos) << settings;
    EXPECT_TRUE(exptest::WellFormed(settings));
  }
}

TEST(ExportSettingsPart, WithoutTheWriterVersionOnlyValuesOffTheirDefaultsWriteIt) {
  // Major version 23 keeps the writer version out, which would otherwise be a reason of its own to
  // write the part and hide the effect of the other values.
  VersionResource none(VersionBlock(23, 0, 0, 0));
  // The settings writer after the body, with the default interval of 720
  // that no host block gives, so that the other values decide.
  struct Probe : CFExport {
    using CFExport::CFExport;
    // Runs the export's steps one by one up to the settings. The interval is set after all
    // reading, so nothing taken from the host document replaces it, and the settings come last
    // because they depend on what the earlier steps have found.
    bool SettingsWritten(LONG interval) {
      BeginDocument();
      ReadDocumentSettings();
      ReadHostDocument();
      WriteHeadersFooters();
      WriteDocumentPart(nullptr, kModeBody);
      SetDefaultTabStops(interval);
      WriteSettings();
      return Package()->FindPart(u"/word/settings.xml") != nullptr;
    }
  };
  // Builds the host block, runs the probe on it and reports whether the part exists. The probe
  // sits in an inner scope so that it is destroyed before the block it was given is freed.
  auto written = [](const testhb::TestDocument& d, LONG interval) {
    const std::vector<BYTE> block = testhb::BuildDocument(d).bytes;
    QZ_HGLOBAL h = QZ_GlobalAlloc(QZ_GMEM_MOVEABLE, block.size());
    std::memcpy(QZ_GlobalLock(h), block.data(), block.size());
    QZ_GlobalUnlock(h);
    QZ_HGLOBAL out = nullptr;
    bool result = false;
    {
      Probe e(h, INVALID_HANDLE_VALUE, &out, nullptr, nullptr);
      result = e.SettingsWritten(interval);
    }
    QZ_GlobalFree(h);
    return result;
  };
  const testhb::TestDocument plain = testhb::SampleDocument();
  // 720 is the default a reader assumes when the part is absent, so nothing needs writing. Zero
  // counts as a value of its own and not as a missing one, and is written like 1134.
  EXPECT_FALSE(written(plain, 720));
  EXPECT_TRUE(written(plain, 1134));
  EXPECT_TRUE(written(plain, 0));
  // Page borders measured from the text that surround neither header nor
  // footer.
  testhb::TestDocument bordered = plain;
  // A width on one edge is enough to make a border. With flag 0x1 alone the part is needed; with
  // 0x2 and 0x4 added nothing differs from the defaults. The section holds a copy, so the border
  // is assigned again after the flags change.
  HB_PAGE_BORDER border{};
  border.sWidthTop = 20;
  border.dwFlags = 0x1;
  bordered.sections[0].border = border;
  EXPECT_TRUE(written(bordered, 720));
  border.dwFlags = 0x1 | 0x2 | 0x4;
  bordered.sections[0].border = border;
  EXPECT_FALSE(written(bordered, 720));
  // An even-page header.
  testhb::TestDocument even = plain;
  testhb::TestTextBlock story;
  story.text = u"even";
  // Filling this slot is all it takes; the section gets no further flag, so the story's presence
  // alone must bring the settings part about.
  even.sections[0].stories[4] = story;
  EXPECT_TRUE(written(even, 720));
}

}  // namespace
