// Runs in a row that change, repeat and drop their fonts: each run's host
// format carries the face of its own font, whatever the runs before it were
// set in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content_fixture.h"

namespace importcontent {
namespace {

std::string FontRun(const std::string& font, const std::string& text) {
  const std::string rPr =
      font.empty() ? std::string() : "<w:rPr><w:rFonts w:ascii=\"" + font + "\"/></w:rPr>";
  return "<w:r>" + rPr + "<w:t>" + text + "</w:t></w:r>";
}

TEST(RunFontSequence, EachRunKeepsTheFaceOfItsOwnFont) {
  const std::string kLong = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";  // longer than a face
  struct Step {
    std::string font;  // empty: no w:rFonts, the default font
    const char16_t* face;
  };
  const std::vector<Step> steps = {
      {"Calibri", u"Calibri"},
      {"Arial", u"Arial"},
      {"Calibri", u"Calibri"},
      {"", u"Times New Roman"},
      {"Calibri", u"Calibri"},
      {kLong, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
      {"Arial", u"Arial"},
      {kLong, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
      {"calibri", u"Calibri"},  // faces match with case ignored: the first spelling stays
      {"Courier New", u"Courier New"},
      {"Georgia", u"Georgia"},
      {"Verdana", u"Verdana"},
      {"Tahoma", u"Tahoma"},
      {"Courier New", u"Courier New"},
      {"", u"Times New Roman"},
      {"Arial", u"Arial"},
  };
  std::string runs;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // One letter per run, so run i covers position i + 1.
    runs += FontRun(steps[i].font, std::string(1, static_cast<char>('a' + i)));
  }
  const Imported imported = ImportBody("<w:p>" + runs + "</w:p>");
  ASSERT_EQ(imported.code, 0);
  ASSERT_FALSE(imported.layout.blocks.empty());
  CHostBlockReader reader;
  ASSERT_EQ(reader.TryParse(imported.layout.blocks[0], imported.layout.end, 0), 0);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    HB_CHAR_RUN run;
    HB_CHAR_FORMAT format;
    ASSERT_TRUE(imported.RunAt(i + 1, run, format)) << i;
    const std::u16string face = steps[i].face;
    EXPECT_EQ(std::string(format.szFaceName), std::string(face.begin(), face.end()))
        << "run " << i << " (" << steps[i].font << ")";
    const HB_CHAR_FORMAT_EXT ext = reader.CharFormatExt(run.wFormat - 1u);
    EXPECT_EQ(std::u16string(ext.wszFaceName), face) << "run " << i;
  }
}

}  // namespace
}  // namespace importcontent
