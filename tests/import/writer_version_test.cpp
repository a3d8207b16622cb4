// What the importer keeps of the property and settings parts that the host
// block does not show: the writer version from the Application text or the
// settings' qzVer, the compatibility options it switches, and the theme
// colour slots that w:clrSchemeMapping rearranges.
#include <gtest/gtest.h>

#include <string>

#include "import_fixture.h"
#include "runtime/error.h"
#include "runtime/frame.h"

namespace qzimport {
namespace {

constexpr char kRelBase[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

void AddRelationship(std::string& rels, const std::string& type, const std::string& target) {
  rels.insert(rels.rfind("</Relationships>"), "<Relationship Id=\"rId" + std::to_string(rels.size()) +
                                                   "\" Type=\"" + kRelBase + type + "\" Target=\"" +
                                                   target + "\"/>");
}

// A package with an Application text and settings (each left out when null).
std::vector<std::uint8_t> Package(const char* application, const std::string* settings) {
  PartMap parts = MinimalParts("<w:p/>");
  if (application != nullptr) {
    AddRelationship(parts["_rels/.rels"], "extended-properties", "docProps/app.xml");
    parts["docProps/app.xml"] =
        std::string("<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                    "extended-properties\"><Application>") + application + "</Application></Properties>";
  }
  if (settings != nullptr) {
    parts["word/_rels/document.xml.rels"] =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "</Relationships>";
    AddRelationship(parts["word/_rels/document.xml.rels"], "settings", "settings.xml");
    parts["word/settings.xml"] = std::string("<w:settings xmlns:w=\"") + kW +
                                 "\" xmlns:qz24=\"http://schemas.qzdocx.org/word/2024/main\">" +
                                 *settings + "</w:settings>";
  }
  return BuildPackage(parts);
}

// Runs the import up to the settings part.
class PartsProbe : public ProbeImport {
 public:
  explicit PartsProbe(const std::vector<std::uint8_t>& package) : ProbeImport(package) {}
  std::int32_t ReadParts() {
    const std::int32_t code = RunIndex();
    if (code != 0) return code;
    try {
      ReadDocumentProperties();
      InitBasePath();
      ReadSettings();
      return 0;
    } catch (...) {
      return flt::CurrentExceptionCode();
    }
  }
  bool VersionKnown() const { return (m_flags & kFlagWriterVersionKnown) != 0; }
  FI_THEME& MutableTheme() { return m_theme; }
  bool TableCellCompat() const { return (m_flags & kFlagTableCellCompat) != 0; }
};

TEST(WriterVersion, FromTheApplicationTextOrTheSettings) {
  struct Case {
    const char* application;  // null: no extended properties
    const char* qzVer;        // null: no qzVer
    DWORD words[4];
    bool known;
    bool tableCell;  // the table-cell compatibility option afterwards
  };
  const Case cases[] = {
      {"QZ_LUM 24.0.311.500", nullptr, {24, 0, 311, 500}, true, true},
      {"QZ_LUM 24.0.311.5", nullptr, {24, 0, 311, 5}, true, true},
      // Three components: known, but no words.
      {"QZ_LUM 24.0.311", nullptr, {0, 0, 0, 0}, true, true},
      {"  QZ_LUM 24.0.311.500.9 tail  ", nullptr, {24, 0, 311, 500}, true, true},
      {"QZ_LUM 14.0.100.500", nullptr, {14, 0, 100, 500}, true, false},
      {"QZ_LUM 14.0.100.501", nullptr, {14, 0, 100, 501}, true, true},
      {"QZ_LUM 99999999999.0.311.500", nullptr, {0, 0, 0, 0}, true, true},
      {"QZ_LUM ", nullptr, {0, 0, 0, 0}, false, true},
      {"qz_lum 24.0.311.500", nullptr, {0, 0, 0, 0}, false, true},
      {"Another Writer/24.0.311.500", nullptr, {0, 0, 0, 0}, false, true},
      // Not from the Application text: the settings can still tell.
      {"Another Writer", "24.0.311.500", {24, 0, 311, 500}, true, true},
      {nullptr, "24.0.311.500", {24, 0, 311, 500}, true, true},
      {nullptr, "24.1.310.0", {24, 1, 310, 0}, true, true},
      {nullptr, "23.0.500.0", {0, 0, 0, 0}, false, true},
      {nullptr, "24.0.300.0", {0, 0, 0, 0}, false, true},
      {nullptr, "14.0.100.500", {0, 0, 0, 0}, false, true},
      {nullptr, "24.0.311", {0, 0, 0, 0}, true, true},
      {nullptr, "junk", {0, 0, 0, 0}, false, true},
      {nullptr, "", {0, 0, 0, 0}, false, true},
      // The Application text is read first and wins.
      {"QZ_LUM 24.0.311.500", "25.1.400.1", {24, 0, 311, 500}, true, true},
      {"QZ_LUM 24.0.311", "25.1.400.1", {0, 0, 0, 0}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.application ? c.application : "-") + " / " + (c.qzVer ? c.qzVer : "-"));
    const std::string settings =
        c.qzVer ? std::string("<qz24:qzVer qz24:val=\"") + c.qzVer + "\"/>" : std::string("<w:zoom/>");
    PartsProbe probe(Package(c.application, &settings));
    ASSERT_EQ(probe.ReadParts(), 0);
    const FI_DOC_INFO& info = probe.DocumentInfo();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(info.version[k], c.words[k]) << k;
    EXPECT_EQ(probe.VersionKnown(), c.known);
    EXPECT_EQ((info.compatFlags & FI_DOC_INFO::kCompatWriterVersion) != 0, c.known);
    EXPECT_EQ(probe.TableCellCompat(), c.tableCell);
  }
}

TEST(WriterVersion, OnlyTheFiltersOwnElementAndAttributeCount) {
  // (An attribute without a prefix is taken in its element's namespace, as
  // everywhere in the importer.)
  const std::string others[] = {
      "<qz24:qzVer w:val=\"24.0.311.500\"/>", "<w:qzVer w:val=\"24.0.311.500\"/>",
      "<w:qzVer qz24:val=\"24.0.311.500\"/>", "<qz24:other qz24:val=\"24.0.311.500\"/>"};
  for (const std::string& settings : others) {
    SCOPED_TRACE(settings);
    PartsProbe probe(Package(nullptr, &settings));
    ASSERT_EQ(probe.ReadParts(), 0);
    EXPECT_FALSE(probe.VersionKnown());
  }
}

TEST(ColorSchemeMapping, CopiesWholeSlotsInDocumentOrder) {
  const std::string settings =
      "<w:clrSchemeMapping w:bg1=\"light1\" w:t1=\"dark1\" w:accent1=\"accent1\" "
      "w:accent2=\"accent3\" w:accent3=\"accent2\" w:hyperlink=\"junk\" w:t2=\"Dark2\" "
      "w:bg2=\"light2\" x:bg2=\"dark1\" xmlns:x=\"urn:other\"/>";
  PartsProbe probe(Package(nullptr, &settings));
  ASSERT_EQ(probe.RunIndex(), 0);
  // Slots told apart by their colour, a transform list and a cached lookup.
  FI_THEME& theme = probe.MutableTheme();
  for (std::int32_t i = 0; i < FI_THEME::kSlots; ++i) {
    theme.colors[i].kind = 7;
    theme.colors[i].resolved = 0x100u + static_cast<COLORREF>(i);
    for (std::int32_t k = 0; k < i; ++k) theme.colors[i].transforms.push_back(ooxml::CColorTransform{k, k});
    theme.cache[i] = FI_THEME_COLOR_CACHE{0x200u + static_cast<COLORREF>(i), 10, 20};
  }
  try {
    probe.ReadSettings();
  } catch (...) {
    FAIL() << "code " << flt::CurrentExceptionCode();
  }
  // slot: the slot whose record it holds afterwards
  const std::int32_t expected[FI_THEME::kSlots] = {0, 2, 2, 3, 4, 5, 12, 13, 8,
                                                          9, 10, 11, 12, 13, 14, 8, 16};
  for (std::int32_t i = 0; i < FI_THEME::kSlots; ++i) {
    SCOPED_TRACE(i);
    const std::int32_t from = expected[i];
    EXPECT_EQ(theme.colors[i].resolved, 0x100u + static_cast<COLORREF>(from));
    EXPECT_EQ(theme.colors[i].transforms.size(), static_cast<std::size_t>(from));
    // A slot written by a copy forgets its cached lookup.
    const bool copied = i == 1 || i == 2 || i == 6 || i == 7 || i == 15;
    EXPECT_EQ(theme.cache[i].shade, copied ? -2 : 10);
    EXPECT_EQ(theme.cache[i].result, copied ? 0xFF000000u : 0x200u + static_cast<COLORREF>(i));
  }
}

}  // namespace
}  // namespace qzimport
