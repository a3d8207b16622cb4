// The font table export: entries registered from what the font engine tells
// (fixed engine, system engine), the family names of a "name" table, and
// "/word/fontTable.xml" as QZ_Export writes it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "docparts/export_fonts.h"
#include "export/cfexport.h"
#include "fonts_fixture.h"

namespace fonttest {
namespace {

// An exporter whose font table is filled by hand.
class ExportProbe : public CFExport {
 public:
  ExportProbe() : CFExport(nullptr, INVALID_HANDLE_VALUE, nullptr, nullptr, nullptr) {}
  DWORD Add(std::u16string_view name, BYTE pitchAndFamily = 0, BYTE charset = 0) {
    return AddFontByName(name, pitchAndFamily, charset, false);
  }
  const FE_FONT& Entry(DWORD index) const { return Fonts().at(index - 1); }
  DWORD Find(std::u16string_view name) const { return FindFontByName(name, nullptr); }
};

bool AllZero(const BYTE (&panose)[10]) {
  for (BYTE b : panose) {
    if (b != 0) return false;
  }
  return true;
}

// A font the engine substitutes: the name asked for, the description's
// charset and pitch, nothing from the engine.
void ExpectDescriptionOnly(const FE_FONT& f, std::u16string_view name, BYTE pitch, BYTE charset) {
  EXPECT_EQ(f.name, name);
  EXPECT_EQ(f.charset, charset);
  EXPECT_EQ(f.pitchAndFamily, pitch);
  EXPECT_EQ(f.signature.fsCsb[0], 0u);
  EXPECT_TRUE(AllZero(f.panose));
  EXPECT_TRUE(f.altNames.empty());
}

TEST(FontTableExport, EntriesFromTheFixedEngine) {
  plat::FixedFontEngine engine;
  EngineGuard guard(engine);
  ExportProbe probe;
  const DWORD arial = probe.Add(u"Arial", 0x22, 0);
  const DWORD times = probe.Add(u"Times New Roman", 0x12, 0);
  const DWORD symbol = probe.Add(u"Symbol", 0x12, 2);
  EXPECT_EQ(arial, 1u);
  EXPECT_EQ(times, 2u);
  EXPECT_EQ(symbol, 3u);
  // Installed: the font's own data.
  const FE_FONT& a = probe.Entry(arial);
  EXPECT_EQ(a.name, u"Arial");
  EXPECT_EQ(a.signature.fsCsb[0], 0x1FFu);
  EXPECT_EQ(a.panose[1], 11);
  EXPECT_EQ(a.pitchAndFamily, 0x22);
  EXPECT_EQ(a.charset, 0);
  EXPECT_TRUE(a.altNames.empty());
  EXPECT_EQ(probe.Entry(symbol).charset, 2);
  // A case-folded request after the entry: the same index, and the name
  // mapped; the entry's pitch and family only completed.
  EXPECT_EQ(probe.Add(u"arial", 0x31, 0), arial);
  EXPECT_EQ(probe.Find(u"arial"), arial);
  EXPECT_EQ(probe.Entry(arial).pitchAndFamily, 0x22);
  // Substituted.
  ExpectDescriptionOnly(probe.Entry(probe.Add(u"Calibri", 0x22, 238)), u"Calibri", 0x22, 238);
  // A case-folded request of a new font: the font's spelling.
  const DWORD cyrillic = probe.Add(u"fixture cyrillic");
  EXPECT_EQ(probe.Entry(cyrillic).name, u"Fixture Cyrillic");
  EXPECT_EQ(probe.Find(u"Fixture Cyrillic"), cyrillic);
  // Charset retry: the signature's 1251 is served, so 204; the signature's
  // 1250 is not, so the metrics' 0.
  EXPECT_EQ(probe.Entry(cyrillic).charset, 204);
  EXPECT_EQ(probe.Entry(cyrillic).pitchAndFamily, 0x22);  // variable, swiss from the metrics
  const DWORD retry = probe.Add(u"Fixture Retry");
  EXPECT_EQ(probe.Entry(retry).charset, 0);
  // No name table: no panose; pitch and family from the metrics.
  const DWORD courier = probe.Add(u"Courier");
  EXPECT_TRUE(AllZero(probe.Entry(courier).panose));
  EXPECT_EQ(probe.Entry(courier).pitchAndFamily, 0x31);
  // A name table with a record past its end is no name table.
  const DWORD broken = probe.Add(u"Fixture Broken");
  EXPECT_TRUE(AllZero(probe.Entry(broken).panose));
  EXPECT_EQ(probe.Entry(broken).name, u"Fixture Broken");
  EXPECT_EQ(probe.Fonts().size(), 8u);
}

TEST(FontTableExport, TwoNamesOfOneFontShareOneEntry) {
  plat::FixedFontEngine engine;
  EngineGuard guard(engine);
  // The localised name first: the entry goes by the font's face, with the
  // localised name as its alternate, and the face finds it.
  ExportProbe localised;
  const DWORD first = localised.Add(u"\uFF2D\uFF33 \u660E\u671D", 0, 128);
  const FE_FONT& entry = localised.Entry(first);
  EXPECT_EQ(entry.name, u"MS Mincho");
  ASSERT_EQ(entry.altNames.size(), 1u);
  EXPECT_EQ(entry.altNames.front(), u"\uFF2D\uFF33 \u660E\u671D");
  EXPECT_EQ(entry.charset, 128);
  EXPECT_EQ(entry.pitchAndFamily, 0x11);  // fixed, roman
  EXPECT_EQ(localised.Add(u"MS Mincho"), first);
  EXPECT_EQ(localised.Fonts().size(), 1u);
  // The face first: the same entry, the alternate validated.
  ExportProbe face;
  const DWORD mincho = face.Add(u"MS Mincho");
  EXPECT_EQ(face.Entry(mincho).altNames, entry.altNames);
  EXPECT_EQ(face.Add(u"\uFF2D\uFF33 \u660E\u671D"), mincho);
  EXPECT_EQ(face.Fonts().size(), 1u);
}

std::vector<BYTE> NameTable(const std::vector<std::pair<std::u16string, WORD>>& names) {
  std::vector<plat::FixedFont::Name> list;
  for (const auto& [text, language] : names) list.push_back({text, language});
  return plat::FixedFontEngine::BuildNameTable(list);
}

std::vector<std::u16string> Names(const std::vector<FE_FONT_ALT_NAME>& list) {
  std::vector<std::u16string> names;
  for (const FE_FONT_ALT_NAME& n : list) names.push_back(n.name);
  return names;
}

TEST(FontFamilyNames, PriorityOrderAndDamagedTables) {
  std::vector<FE_FONT_ALT_NAME> list{{u"Face", 0, 0}, {u"stale", 0, 9}};
  const std::vector<BYTE> table = NameTable({{u"Fremd", 0x0407},
                                             {u"\u5B8B\u4F53", 0x0804},
                                             {u"face", 0x0409},
                                             {u"Other", 0x0C0C}});
  ASSERT_TRUE(ReadFontFamilyNames(table, list, 0x0409));
  // The first element stays first (and takes the English spelling); then
  // East-Asian (2) before the others (1), a later name of one priority
  // before the earlier ones.
  EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"face", u"\u5B8B\u4F53", u"Other", u"Fremd"}));
  EXPECT_EQ(list[0].priority, 4);
  EXPECT_EQ(list[1].language, 0x0804);
  // The user's language comes before US English.
  std::vector<FE_FONT_ALT_NAME> german{{u"X", 0, 0}};
  ASSERT_TRUE(ReadFontFamilyNames(NameTable({{u"English", 0x0409}, {u"Deutsch", 0x0407}}), german,
                                  0x0407));
  EXPECT_EQ(Names(german), (std::vector<std::u16string>{u"X", u"Deutsch", u"English"}));

  // Damaged tables: false, the list cut to its first element.
  std::vector<BYTE> pastEnd = table;
  pastEnd[6 + 12 * 2 + 10] = 0xFF;  // a record's offset past the storage
  std::vector<BYTE> shortHeader(table.begin(), table.begin() + 5);
  std::vector<BYTE> countTooBig = table;
  countTooBig[2] = 0x7F;
  std::vector<BYTE> offsetAtEnd = table;
  offsetAtEnd[4] = static_cast<BYTE>(table.size() >> 8);
  offsetAtEnd[5] = static_cast<BYTE>(table.size() & 0xFF);
  std::vector<BYTE> format2 = table;
  format2[1] = 2;
  std::vector<BYTE> format1 = table;  // a language-tag count no table could hold
  format1[1] = 1;
  format1[6 + 12 * 6] = 0xFF;
  format1[6 + 12 * 6 + 1] = 0xFF;
  for (const std::vector<BYTE>* damaged :
       {&pastEnd, &shortHeader, &countTooBig, &offsetAtEnd, &format2, &format1}) {
    std::vector<FE_FONT_ALT_NAME> names{{u"Face", 0, 0}, {u"stale", 0, 0}};
    EXPECT_FALSE(ReadFontFamilyNames(*damaged, names, 0x0409));
    EXPECT_EQ(Names(names), std::vector<std::u16string>{u"Face"});
  }
  // A language-tag reference takes the language of the record before it.
  std::vector<BYTE> tagged = NameTable({{u"Kanji", 0x0411}, {u"Tagged", 0x0409}});
  tagged[6 + 12 * 2 + 4] = 0x80;  // the second family record: language 0x8009
  tagged[6 + 12 * 2 + 5] = 0x09;
  std::vector<FE_FONT_ALT_NAME> byTag{{u"Face", 0, 0}};
  ASSERT_TRUE(ReadFontFamilyNames(tagged, byTag, 0x0409));
  ASSERT_EQ(byTag.size(), 3u);
  EXPECT_EQ(byTag[1].language, 0x0411);
  EXPECT_EQ(byTag[2].language, 0x0411);
  // A table of very many names keeps a bounded list.
  std::vector<std::pair<std::u16string, WORD>> many;
  for (int i = 0; i < 4000; ++i) many.push_back({u"N" + std::u16string(1, char16_t(0x4E00 + i)), 0x0409});
  std::vector<FE_FONT_ALT_NAME> bounded{{u"Face", 0, 0}};
  ASSERT_TRUE(ReadFontFamilyNames(NameTable(many), bounded, 0x0409));
  EXPECT_EQ(bounded.size(), kMaxFamilyNames);
}

TEST(FontTableExport, FormattingOfSignaturesAndPanose) {
  EXPECT_EQ(FormatSignatureWord(0xE0002AFF), u"E0002AFF");
  EXPECT_EQ(FormatSignatureWord(0x1), u"00000001");
  const BYTE panose[10] = {2, 11, 6, 4, 2, 2, 2, 2, 2, 4};
  EXPECT_EQ(FormatPanose(panose), u"020B0604020202020204");
}

// A document in Calibri (charset 0, substituted), MS Mincho (80), a
// Central European font (EE) and Courier, imported and exported again.
Exported ExportOfImport() {
  const std::string table =
      "<w:font w:name=\"Central\"><w:charset w:val=\"EE\"/></w:font>"
      "<w:font w:name=\"MS Mincho\"><w:charset w:val=\"80\"/></w:font>";
  const std::string body = Paragraph(TextRun("<w:rFonts w:ascii=\"Calibri\"/>", "a") +
                                     TextRun("<w:rFonts w:ascii=\"Central\"/>", "b") +
                                     TextRun("<w:rFonts w:eastAsia=\"MS Mincho\"/>", "\u4E16") +
                                     TextRun("<w:rFonts w:ascii=\"Courier\"/>", "c"));
  const Imported imported = ImportBody(body, table);
  EXPECT_EQ(imported.code, 0);
  return Export(imported.block);
}

TEST(FontTableExport, FontTablePartWithTheFixedEngine) {
  plat::FixedFontEngine engine;
  EngineGuard guard(engine);
  const Exported exported = ExportOfImport();
  ASSERT_EQ(exported.code, 0);
  const std::string& xml = exported.parts.at("word/fontTable.xml");
  const std::vector<std::string> fonts = FontElements(xml);
  ASSERT_GE(fonts.size(), 7u);
  // The three default fonts first.
  EXPECT_EQ(AttributeOf(fonts[0], "w:font", "w:name"), "Arial");
  EXPECT_EQ(AttributeOf(fonts[1], "w:font", "w:name"), "Times New Roman");
  EXPECT_EQ(AttributeOf(fonts[2], "w:font", "w:name"), "Symbol");
  std::map<std::string, std::string> byName;
  for (const std::string& f : fonts) byName[AttributeOf(f, "w:font", "w:name")] = f;
  EXPECT_EQ(AttributeOf(byName["Arial"], "w:charset", "w:val"), "00");
  EXPECT_EQ(AttributeOf(byName["Arial"], "w:panose1", "w:val"), "020B0604020202020204");
  EXPECT_EQ(AttributeOf(byName["Arial"], "w:sig", "w:csb0"), "000001FF");
  EXPECT_EQ(AttributeOf(byName["Arial"], "w:family", "w:val"), "swiss");
  EXPECT_EQ(AttributeOf(byName["Arial"], "w:pitch", "w:val"), "variable");
  EXPECT_EQ(AttributeOf(byName["Symbol"], "w:charset", "w:val"), "02");
  EXPECT_EQ(AttributeOf(byName["Central"], "w:charset", "w:val"), "EE");
  EXPECT_EQ(byName["Central"].find("w:sig"), std::string::npos);
  EXPECT_EQ(byName["Central"].find("w:panose1"), std::string::npos);
  EXPECT_EQ(AttributeOf(byName["MS Mincho"], "w:charset", "w:val"), "80");
  EXPECT_EQ(AttributeOf(byName["MS Mincho"], "w:altName", "w:val"), "\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D");
  EXPECT_EQ(byName["Courier"].find("w:panose1"), std::string::npos);
  EXPECT_EQ(AttributeOf(byName["Courier"], "w:pitch", "w:val"), "fixed");
  EXPECT_EQ(AttributeOf(byName["Calibri"], "w:charset", "w:val"), "00");
  EXPECT_EQ(byName["Calibri"].find("w:sig"), std::string::npos);
  // Every face the body names has its entry.
  const std::string& document = exported.parts.at("word/document.xml");
  for (const char* face : {"Calibri", "Central", "MS Mincho", "Courier"}) {
    EXPECT_NE(document.find(std::string("w:ascii=\"") + face + "\""), std::string::npos) << face;
    EXPECT_EQ(byName.count(face), 1u) << face;
  }
}

TEST(FontTableExport, NullEngineKeepsTheDescriptions) {
  const Exported exported = ExportOfImport();
  ASSERT_EQ(exported.code, 0);
  const std::string& xml = exported.parts.at("word/fontTable.xml");
  EXPECT_EQ(xml.find("w:sig"), std::string::npos);
  EXPECT_EQ(xml.find("w:panose1"), std::string::npos);
  EXPECT_EQ(xml.find("w:altName"), std::string::npos);
  const std::vector<std::string> fonts = FontElements(xml);
  ASSERT_GE(fonts.size(), 3u);
  EXPECT_EQ(AttributeOf(fonts[0], "w:font", "w:name"), "Arial");
  EXPECT_EQ(AttributeOf(fonts[0], "w:family", "w:val"), "swiss");
}

TEST(FontTableExport, SystemEngineReadsInstalledFontsOnly) {
  Os2Table expected;
  if (!std::filesystem::exists(kDejaVuSans) || !ReadOs2(kDejaVuSans, expected)) {
    GTEST_SKIP() << "DejaVu Sans (fonts-dejavu-core) not installed";
  }
  EngineGuard guard(plat::SystemFontEngine());
  ExportProbe probe;
  const DWORD arial = probe.Add(u"Arial", 0x22, 0);
  const DWORD dejavu = probe.Add(u"DejaVu Sans");
  const FE_FONT& d = probe.Entry(dejavu);
  EXPECT_EQ(d.name, u"DejaVu Sans");
  for (int k = 0; k < 4; ++k) EXPECT_EQ(d.signature.fsUsb[k], expected.usb[k]) << k;
  EXPECT_EQ(d.signature.fsCsb[0], expected.csb[0]);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(d.panose[k], expected.panose[k]) << k;
  EXPECT_EQ(d.pitchAndFamily, 0x22);
  // Arial is not installed here: the description's values.
  ExpectDescriptionOnly(probe.Entry(arial), u"Arial", 0x22, 0);
  // Through QZ_Export: w:sig and w:panose1 of DejaVu Sans from its file.
  const Imported imported =
      ImportBody(Paragraph(TextRun("<w:rFonts w:ascii=\"DejaVu Sans\"/>", "a")));
  ASSERT_EQ(imported.code, 0);
  const Exported exported = Export(imported.block);
  ASSERT_EQ(exported.code, 0);
  std::string font;
  for (const std::string& f : FontElements(exported.parts.at("word/fontTable.xml"))) {
    if (AttributeOf(f, "w:font", "w:name") == "DejaVu Sans") font = f;
  }
  char csb0[9];
  std::snprintf(csb0, sizeof csb0, "%08X", expected.csb[0]);
  EXPECT_EQ(AttributeOf(font, "w:sig", "w:csb0"), csb0);
  EXPECT_EQ(AttributeOf(font, "w:panose1", "w:val").size(), 20u);
}

}  // namespace
}  // namespace fonttest
