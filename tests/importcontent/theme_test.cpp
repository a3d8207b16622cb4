// The theme part through QZ_Import: theme colours and fonts of runs, the
// result codes of a damaged theme, and what an exported package shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "content_fixture.h"
#include "support/theme_parts.h"

namespace importcontent {
namespace {

// Needed for the theme written by hand among the damaged cases; the other themes come from
// SampleTheme.
constexpr const char* kA = qztest::kDrawingNs;

// accent1 4F81BD, dk1/lt1 as system colours, three fill styles (one a
// gradient), two background fills, a line list; latin fonts "Major Face"
// and "Minor Face", empty ea and cs typefaces.
std::string Theme() { return qztest::SampleTheme(); }

// The relationship goes in just before the closing tag so that it lies inside the root element. If
// the relationships part has no such tag, rfind gives npos and insert throws. The target is
// relative to word/, which is why the part is stored as word/theme/theme1.xml.
void AddTheme(PartMap& parts, const std::string& xml) {
  std::string& rels = parts["word/_rels/document.xml.rels"];
  rels.insert(rels.rfind("</Relationships>"),
              "<Relationship Id=\"rIdT\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
              "2006/relationships/theme\" Target=\"theme/theme1.xml\"/>");
  parts["word/theme/theme1.xml"] = xml;
}

// Each colour carries a w:val that differs from what the theme gives, so a test can tell which of
// the two was used. For Shaded they are one step of green apart, 365F91 against 366091.
constexpr char kBody[] =
    "<w:p><w:r><w:rPr><w:color w:val=\"365F91\" w:themeColor=\"accent1\" w:themeShade=\"BF\"/>"
    "</w:rPr><w:t>Shaded</w:t></w:r></w:p>"
    "<w:p><w:r><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\" w:hAnsiTheme=\"minorHAnsi\"/>"
    "</w:rPr><w:t>Minor</w:t></w:r></w:p>"
    "<w:p><w:r><w:rPr><w:rFonts w:asciiTheme=\"majorEastAsia\" w:hAnsiTheme=\"majorBidi\" "
    "w:eastAsiaTheme=\"minorEastAsia\" w:cstheme=\"minorBidi\"/></w:rPr><w:t>Empty</w:t></w:r></w:p>"
    "<w:p><w:r><w:rPr><w:color w:val=\"FF0000\" w:themeColor=\"accent1\" w:themeTint=\"99\"/>"
    "</w:rPr><w:t>Tinted</w:t></w:r></w:p>"
    "<w:p><w:r><w:rPr><w:color w:val=\"00FF00\" w:themeColor=\"text1\"/></w:rPr>"
    "<w:t>Text</w:t></w:r></w:p>";

// Positions of the runs' first characters in the story text.
constexpr std::size_t kShaded = 1, kMinor = 8, kEmpty = 14, kTinted = 20, kText = 27;

std::string Face(const HB_CHAR_FORMAT& format) { return format.szFaceName; }

TEST(ThemeImport, RunsTakeThemeColoursAndFonts) {
  PartMap parts = DocumentParts(kBody);
  AddTheme(parts, Theme());
  const Imported imported = Import(BuildPackage(parts));
  ASSERT_EQ(imported.code, 0);
  // The 31 characters are the five texts with their line ends, 7 + 6 + 6 + 7 + 5. Counting from 1
  // this puts the runs at 1, 8, 14, 20 and 27, so a change to a text in kBody moves the positions
  // after it.
  ASSERT_EQ(Utf8(imported.StoryText()).substr(0, 31), "Shaded\nMinor\nEmpty\nTinted\nText\n");
  HB_CHAR_RUN run;
  HB_CHAR_FORMAT format;
  ASSERT_TRUE(imported.RunAt(kShaded, run, format));
  // The low byte is red, so this is 366091. It is what accent1 4F81BD gives when its HSL lightness
  // is scaled by BF/FF, from 0.525 to 0.394, with fractions of a channel dropped.
  EXPECT_EQ(run.crText, 0x00916036u);
  ASSERT_TRUE(imported.RunAt(kTinted, run, format));
  // 95B3D7: tint 99 is 0.6, and the lightness becomes 0.525 * 0.6 + 0.4 = 0.715.
  EXPECT_EQ(run.crText, 0x00D7B395u);
  ASSERT_TRUE(imported.RunAt(kText, run, format));
  EXPECT_EQ(run.crText, 0x00000000u);  // black window text, not the w:val
  ASSERT_TRUE(imported.RunAt(kMinor, run, format));
  EXPECT_EQ(Face(format), "Minor Face");
  ASSERT_TRUE(imported.RunAt(kEmpty, run, format));
  // The run names only East Asian and complex script theme fonts, whose typefaces are empty. It
  // gets the same face as a run whose theme font cannot be looked up for want of a theme.
  EXPECT_EQ(Face(format), "Times New Roman");
}

TEST(ThemeImport, WithoutAThemeRunsKeepTheirValues) {
  const Imported imported = Import(BuildPackage(DocumentParts(kBody)));
  ASSERT_EQ(imported.code, 0);
  HB_CHAR_RUN run;
  HB_CHAR_FORMAT format;
  ASSERT_TRUE(imported.RunAt(kShaded, run, format));
  EXPECT_EQ(run.crText, 0x00915F36u);
  ASSERT_TRUE(imported.RunAt(kText, run, format));
  EXPECT_EQ(run.crText, 0x0000FF00u);
  ASSERT_TRUE(imported.RunAt(kMinor, run, format));
  EXPECT_EQ(Face(format), "Times New Roman");
}

TEST(ThemeImport, DamagedThemesGiveInvalidContent) {
  const std::string good = Theme();
  // The third case closes the root while themeElements is still open, and the last is a part of no
  // bytes. The second is the good theme with just a document type declaration added, which is
  // enough for the import to refuse it.
  const std::string cases[] = {
      good.substr(0, good.size() - 10),  // cut short
      good.substr(0, good.find("<a:theme")) + "<!DOCTYPE a:theme>" +
          good.substr(good.find("<a:theme")),
      std::string("<a:theme xmlns:a=\"") + kA + "\"><a:themeElements></a:theme>",
      "",
  };
  for (const std::string& theme : cases) {
    // Built anew each time, since AddTheme adds another relationship on each call.
    PartMap parts = DocumentParts(kBody);
    AddTheme(parts, theme);
    EXPECT_EQ(Import(BuildPackage(parts)).code, 2) << theme.substr(0, 80);
  }
  // A theme relationship whose part is missing is no theme.
  PartMap parts = DocumentParts(kBody);
  AddTheme(parts, good);
  parts.erase("word/theme/theme1.xml");
  EXPECT_EQ(Import(BuildPackage(parts)).code, 0);
}

TEST(ThemeImport, ExportedPackageShowsTheResolvedColourAndFont) {
  if (!std::filesystem::exists(QZ_TOOL_PATH)) GTEST_SKIP() << "qzdocx tool not built";
  // The process id keeps test processes running at the same time out of each other's directory.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("theme_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  PartMap parts = DocumentParts(kBody);
  AddTheme(parts, Theme());
  const std::vector<std::uint8_t> package = BuildPackage(parts);
  const std::filesystem::path in = dir / "in.docx", block = dir / "in.qzh", out = dir / "out.docx";
  // The stream is a temporary, so the file is closed at the end of this statement and complete
  // before the tool opens it.
  std::ofstream(in, std::ios::binary)
      .write(reinterpret_cast<const char*>(package.data()), static_cast<std::streamsize>(package.size()));
  const std::string tool = QZ_TOOL_PATH;
  int status = 0;
  RunCommand(tool + " import '" + in.string() + "' '" + block.string() + "'", status);
  ASSERT_EQ(status, 0);
  const std::string dump = RunCommand(tool + " dump '" + block.string() + "'", status);
  ASSERT_EQ(status, 0);
  // The run of 6 characters from position 1 is Shaded; the dump writes the colour with red first,
  // unlike the COLORREF value.
  EXPECT_NE(dump.find("start=1 len=6 vpos=0 color=#366091"), std::string::npos) << dump;
  RunCommand(tool + " export '" + block.string() + "' '" + out.string() + "'", status);
  ASSERT_EQ(status, 0);
  if (std::system("/usr/bin/python3 -c 'import docx' >/dev/null 2>&1") != 0) {
    // GTEST_SKIP leaves the test at once, so the directory has to be removed before it.
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "python-docx not installed";
  }
  // Only single quotes may appear in the script, because the shell gets it inside double quotes.
  // Runs 0, 1 and 3 are Shaded, Minor and Tinted.
  const std::string script =
      "import docx; d = docx.Document('" + out.string() + "'); "
      "r = [p.runs[0] for p in d.paragraphs if p.runs]; "
      "print(r[0].font.color.rgb, r[1].font.name, r[3].font.color.rgb)";
  const std::string shown = RunCommand("/usr/bin/python3 -c \"" + script + "\"", status);
  // Removed before the checks, so a failure in them leaves no files behind.
  std::filesystem::remove_all(dir);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(shown, "366091 Minor Face 95B3D7\n");
}

}  // namespace
}  // namespace importcontent
