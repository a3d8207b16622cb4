// Fonts over the real documents: every corpus file imports and round-trips,
// the re-import of each export sets every character in the face of the
// first import, and every face the exported parts name in w:rFonts has its
// w:font in the exported font table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fonts_fixture.h"

namespace fonttest {
namespace {

// The face of each character of the main story, in order.
std::vector<std::u16string> FacePerCharacter(const Imported& imported) {
  std::vector<std::u16string> faces;
  for (const HostRun& run : imported.runs) {
    for (std::size_t i = 0; i < run.text.size(); ++i) faces.push_back(run.face);
  }
  return faces;
}

// The values of w:ascii, w:hAnsi, w:eastAsia and w:cs of every w:rFonts.
std::set<std::string> RunFontNames(const std::string& xml) {
  std::set<std::string> names;
  for (std::size_t at = xml.find("<w:rFonts "); at != std::string::npos;
       at = xml.find("<w:rFonts ", at + 1)) {
    const std::string tag = xml.substr(at, xml.find('>', at) - at);
    for (const char* attribute : {"w:ascii", "w:hAnsi", "w:eastAsia", "w:cs"}) {
      const std::string value = AttributeOf(tag, "w:rFonts", attribute);
      if (!value.empty()) names.insert(value);
    }
  }
  return names;
}

std::string Unescape(std::string s) {
  const std::pair<const char*, const char*> entities[] = {
      {"&quot;", "\""}, {"&apos;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
  for (const auto& [entity, text] : entities) {
    for (std::size_t p = s.find(entity); p != std::string::npos; p = s.find(entity, p + 1)) {
      s.replace(p, std::string(entity).size(), text);
    }
  }
  return s;
}

class CorpusFonts : public testing::TestWithParam<int> {};

TEST_P(CorpusFonts, ReimportKeepsEveryCharactersFaceAndTheFontTableNamesEveryRunFont) {
  const std::filesystem::path corpus = QZ_CORPUS_DIR;
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  // 0 the null engine, 1 the fixed engine, 2 the system's fonts.
  plat::FixedFontEngine fixed;
  plat::IFontEngine* engines[] = {&plat::NullFontEngine(), &fixed, &plat::SystemFontEngine()};
  EngineGuard guard(*engines[GetParam()]);
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (entry.path().extension() != ".docx") continue;
    SCOPED_TRACE(entry.path().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> package((std::istreambuf_iterator<char>(in)),
                                            std::istreambuf_iterator<char>());
    const Imported first = Import(package);
    ASSERT_EQ(first.code, 0);
    const Exported exported = Export(first.block);
    ASSERT_EQ(exported.code, 0);
    ++files;
    const auto table = exported.parts.find("word/fontTable.xml");
    ASSERT_NE(table, exported.parts.end());
    std::set<std::string> declared;
    for (const std::string& font : FontElements(table->second)) {
      declared.insert(Unescape(AttributeOf(font, "w:font", "w:name")));
    }
    for (const auto& [name, xml] : exported.parts) {
      if (name.rfind("word/", 0) != 0 || name.find("/_rels/") != std::string::npos) continue;
      for (const std::string& face : RunFontNames(xml)) {
        EXPECT_EQ(declared.count(Unescape(face)), 1u) << name << ": " << face;
      }
    }
    const Imported again = Import(exported.archive);
    ASSERT_EQ(again.code, 0);
    const std::vector<std::u16string> before = FacePerCharacter(first);
    const std::vector<std::u16string> after = FacePerCharacter(again);
    ASSERT_EQ(before.size(), after.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (before[i] != after[i] && differing++ < 3) {
        ADD_FAILURE() << "character " << i << ": " << Utf8(before[i]) << " became " << Utf8(after[i]);
      }
    }
    EXPECT_EQ(differing, 0u);
  }
  std::printf("%d corpus files\n", files);
}

INSTANTIATE_TEST_SUITE_P(Engines, CorpusFonts, testing::Values(0, 1, 2));

}  // namespace
}  // namespace fonttest
