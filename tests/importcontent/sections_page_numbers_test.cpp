// Page-number formats of sections: the name's place among the 63 number
// formats, with bullet, none and unknown names read as decimal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content_fixture.h"
#include "import/cfimport.h"
#include "import/number_formats.h"
#include "table_probe.h"

namespace importcontent {
namespace {

TEST(SectionPageNumbers, FormatByName) {
  struct FormatCase {
    std::string pgNumType;
    std::int32_t format;
  };
  const std::vector<FormatCase> cases = {
      {"", 13},
      {"<w:pgNumType w:fmt=\"lowerRoman\"/>", 47},
      {"<w:pgNumType w:fmt=\"upperLetter\"/>", 60},
      {"<w:pgNumType w:fmt=\"aiueo\"/>", 0},
      {"<w:pgNumType w:fmt=\"vietnameseCounting\"/>", 62},
      {"<w:pgNumType w:fmt=\"bullet\"/>", 13},
      {"<w:pgNumType w:fmt=\"none\"/>", 13},
      {"<w:pgNumType w:fmt=\"LowerRoman\"/>", 13},
      {"<w:pgNumType w:fmt=\"\"/>", 13},
  };
  for (const FormatCase& c : cases) {
    TableProbe probe(BuildPackage(DocumentParts(
        "<w:p><w:pPr><w:sectPr>" + c.pgNumType +
        "</w:sectPr></w:pPr></w:p><w:p/><w:sectPr><w:pgNumType w:fmt=\"upperRoman\"/></w:sectPr>")));
    ASSERT_EQ(probe.Read(), 0) << c.pgNumType;
    ASSERT_EQ(probe.Sections().size(), 2u) << c.pgNumType;
    EXPECT_EQ(probe.Sections()[0].pageNumberFormat, c.format) << c.pgNumType;
    // The format is the section's own: the next one does not inherit it.
    EXPECT_EQ(probe.Sections()[1].pageNumberFormat, 61) << c.pgNumType;
  }
}

TEST(SectionPageNumbers, EveryFormatNameIsFoundAtItsIndex) {
  for (std::int32_t i = 0; i < 63; ++i) {
    EXPECT_EQ(FindNumberFormat(NumberFormatTable[i]), i) << i;
  }
  EXPECT_EQ(FindNumberFormat(u"decimal "), -1);
}

}  // namespace
}  // namespace importcontent
