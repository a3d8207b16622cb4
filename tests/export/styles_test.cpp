// The style part of an export from host blocks: style ids and their
// register, parents and next styles, the default, the attributes a
// character style writes, and records the export refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "export/cfexport.h"
#include "export_support.h"
#include "include/qzdocx.h"

using exptest::Count;
using exptest::ExportDocument;
using exptest::OneBlock;

namespace {

HB_CHAR_FORMAT_FULL Font(SHORT height, SHORT weight) {
  HB_CHAR_FORMAT_FULL cf{};
  cf.sHeight = height;
  cf.sWeight = weight;
  const char16_t face[] = u"Arial";
  for (int i = 0; face[i]; ++i) cf.wszFaceName[i] = face[i];
  return cf;
}

std::vector<BYTE> Paragraph(std::u16string_view name, SHORT basedOn = 0,
                            WORD flags = 0, SHORT next = 0) {
  HB_PARA_FORMAT_FULL pf = exptest::DefaultParaFormat();
  pf.base.wFlags |= flags;
  std::vector<BYTE> r = exptest::MakeStyleRecord(hb::kStyleParagraph, name, Font(-240, 400), pf);
  hb::StoreU16(r.data() + offsetof(HB_STYLE, sBasedOn), static_cast<WORD>(basedOn));
  hb::StoreU16(r.data() + offsetof(HB_STYLE, sNext), static_cast<WORD>(next));
  return r;
}

std::vector<BYTE> Character(std::u16string_view name, SHORT basedOn = 0, DWORD mask = 0,
                            const HB_CHAR_FORMAT_FULL& cf = Font(-240, 400)) {
  std::vector<BYTE> r = exptest::MakeStyleRecord(hb::kStyleCharacter, name, cf,
                                                 exptest::DefaultParaFormat(), mask);
  hb::StoreU16(r.data() + offsetof(HB_STYLE, sBasedOn), static_cast<WORD>(basedOn));
  return r;
}

std::string StylesOf(const std::vector<std::vector<BYTE>>& styles, std::uint16_t* code = nullptr) {
  testhb::TestDocument d = OneBlock(u"text");
  d.docData.styles = styles;
  exptest::ExportResult r = ExportDocument(d);
  if (code != nullptr) *code = r.code;
  else EXPECT_EQ(r.code, 0);
  return r.parts["word/styles.xml"];
}

// The w:style element of that id, up to its end.
std::string StyleElement(const std::string& xml, const std::string& id) {
  const std::size_t at = xml.find("w:styleId=\"" + id + "\"");
  if (at == std::string::npos) return "";
  return xml.substr(at, xml.find("</w:style>", at) - at);
}

}  // namespace

TEST(ExportStyles, IdsParentsAndTheStylePart) {
  HB_PARA_FORMAT_FULL pf = exptest::DefaultParaFormat();
  HB_PARA_FORMAT_FULL keep = pf;
  keep.base.wFlags |= hb::kPfKeepNext;
  testhb::TestDocument d = OneBlock(u"text");
  auto heading = exptest::MakeStyleRecord(1, u"Heading 1", Font(-320, 700), keep);
  hb::StoreU16(heading.data() + 8, 1);  // based on style 1
  auto emphasis = exptest::MakeStyleRecord(2, u"Normal", Font(-240, 400), pf, 0x8);
  hb::StoreU16(emphasis.data() + 8, 1);  // a paragraph style: no basedOn
  d.docData.styles = {exptest::MakeStyleRecord(1, u"Normal", Font(-240, 400), pf), emphasis,
                      exptest::MakeStyleRecord(1, u"Normal", Font(-240, 400), pf), heading};
  exptest::ExportResult r = ExportDocument(d);
  ASSERT_EQ(r.code, 0);
  const std::string& styles = r.parts["word/styles.xml"];
  ASSERT_FALSE(styles.empty());
  EXPECT_TRUE(exptest::WellFormed(styles));
  EXPECT_NE(styles.find("<w:style w:type=\"paragraph\" w:styleId=\"Normal\" w:default=\"1\">"),
            std::string::npos);
  EXPECT_NE(styles.find("<w:style w:type=\"character\" w:styleId=\"Normal1\">"), std::string::npos);
  EXPECT_NE(styles.find("<w:style w:type=\"paragraph\" w:styleId=\"Normal11\">"), std::string::npos);
  EXPECT_NE(styles.find("w:styleId=\"Heading 1\""), std::string::npos);
  EXPECT_EQ(Count(styles, "<w:basedOn "), 1u);
  EXPECT_NE(styles.find("<w:basedOn w:val=\"Normal\"/>"), std::string::npos);
  // The heading's own properties against its parent: keep-with-next, bold, size.
  const std::string h = StyleElement(styles, "Heading 1");
  EXPECT_NE(h.find("<w:keepNext/>"), std::string::npos);
  EXPECT_NE(h.find("<w:b/>"), std::string::npos);
  EXPECT_NE(h.find("<w:sz w:val=\"32\"/>"), std::string::npos);
  EXPECT_NE(r.parts["word/_rels/document.xml.rels"].find("Target=\"styles.xml\""),
            std::string::npos);
}

TEST(ExportStyles, ParentsAndNextStyles) {
  // Style 2 names no parent: it is based on the first style.  Style 3, a
  // character style, names the paragraph style 1: no basedOn across types.
  // Style 4 names a later style as its next one, which has its final id;
  // a next number beyond the list or below 0 names the first style.
  const std::string xml =
      StylesOf({Paragraph(u"Body"), Paragraph(u"Plain"), Character(u"Mark", 1),
                Paragraph(u"Lead", 1, 0, 5), Paragraph(u"Body"), Character(u"Mark", 3),
                Paragraph(u"Far", 1, 0, 99), Paragraph(u"Below", 1, 0, -3)});
  EXPECT_NE(StyleElement(xml, "Plain").find("<w:next w:val=\"Plain\"/>"), std::string::npos);
  EXPECT_NE(StyleElement(xml, "Far").find("<w:next w:val=\"Body\"/>"), std::string::npos);
  EXPECT_NE(StyleElement(xml, "Below").find("<w:next w:val=\"Body\"/>"), std::string::npos);
  EXPECT_NE(StyleElement(xml, "Plain").find("<w:basedOn w:val=\"Body\"/>"), std::string::npos);
  EXPECT_EQ(StyleElement(xml, "Mark").find("<w:basedOn"), std::string::npos);
  EXPECT_NE(StyleElement(xml, "Lead").find("<w:next w:val=\"Body1\"/>"), std::string::npos);
  EXPECT_NE(StyleElement(xml, "Body1").find("<w:next w:val=\"Body1\"/>"), std::string::npos);
  // A character style based on a character style names its final id.
  EXPECT_NE(StyleElement(xml, "Mark1").find("<w:basedOn w:val=\"Mark\"/>"), std::string::npos);
}

TEST(ExportStyles, TheFirstParagraphStyleIsTheDefault) {
  const std::string xml = StylesOf({Character(u"Emphasis"), Paragraph(u"Body"), Paragraph(u"Other")});
  EXPECT_EQ(Count(xml, "w:default="), 1u);
  EXPECT_NE(xml.find("<w:style w:type=\"paragraph\" w:styleId=\"Body\" w:default=\"1\">"),
            std::string::npos);
}

TEST(ExportStyles, EmptyAndRepeatedNamesGetDistinctIds) {
  std::vector<std::vector<BYTE>> styles = {Paragraph(u""), Paragraph(u"")};
  for (int i = 0; i < 12; ++i) styles.push_back(Paragraph(u"Same"));
  const std::string xml = StylesOf(styles);
  EXPECT_NE(xml.find("w:styleId=\"1\""), std::string::npos);
  EXPECT_NE(xml.find("w:styleId=\"11\""), std::string::npos);
  // "Same", "Same1" ... up to eight ones, then numbers.
  EXPECT_NE(xml.find("w:styleId=\"Same11111111\""), std::string::npos);
  EXPECT_EQ(xml.find("w:styleId=\"Same111111111\""), std::string::npos);
  EXPECT_NE(xml.find("w:styleId=\"Same_1\""), std::string::npos);
  EXPECT_NE(xml.find("w:styleId=\"Same_3\""), std::string::npos);
  // Their names stay as they are.
  EXPECT_EQ(Count(xml, "<w:name w:val=\"Same\"/>"), 12u);
}

TEST(ExportStyles, ParagraphsOfStylesWithOneNameKeepTheirOwnStyle) {
  // Two paragraph styles named "Body", one centred, one right-aligned; each
  // paragraph names its own, and a re-import gives each its alignment.
  testhb::TestDocument d = OneBlock(u"one\ntwo\n");
  d.docData.styles = {Paragraph(u"Body", 0, hb::kPfAlignCentre), Paragraph(u"Body", 0, hb::kPfAlignRight)};
  HB_PARAGRAPH_EXT first{};
  first.wStyle = 1;
  HB_PARAGRAPH_EXT second{};
  second.wStyle = 2;
  d.blocks[0].paragraphExts = {first, second, second};
  HB_PARA_FORMAT centre = exptest::DefaultParaFormat().base;
  centre.wFlags |= hb::kPfAlignCentre;
  HB_PARA_FORMAT right = exptest::DefaultParaFormat().base;
  right.wFlags |= hb::kPfAlignRight;
  d.blocks[0].paraFormats = {centre, right};
  d.blocks[0].paraFormatExts = {exptest::DefaultParaFormat().ext, exptest::DefaultParaFormat().ext};
  d.blocks[0].paragraphs = {HB_PARAGRAPH{1, 1, 4}, HB_PARAGRAPH{2, 5, 8}, HB_PARAGRAPH{2, 9, 9}};
  exptest::ExportResult r = ExportDocument(d);
  ASSERT_EQ(r.code, 0);
  const std::string& body = r.parts["word/document.xml"];
  const std::size_t one = body.find("<w:pStyle w:val=\"Body\"/>");
  const std::size_t two = body.find("<w:pStyle w:val=\"Body1\"/>");
  ASSERT_NE(one, std::string::npos);
  ASSERT_NE(two, std::string::npos);
  EXPECT_LT(one, two);
  // Written against their own styles, neither paragraph repeats its alignment.
  EXPECT_EQ(Count(body, "<w:jc "), 0u) << body;

  std::uint64_t cell = 1800;
  QZ_HGLOBAL in = QZ_GlobalAlloc(QZ_GMEM_MOVEABLE, r.archive.size());
  std::memcpy(QZ_GlobalLock(in), r.archive.data(), r.archive.size());
  QZ_GlobalUnlock(in);
  ASSERT_EQ(QZ_Import(in, QZ_INVALID_HANDLE, nullptr, &cell, nullptr, nullptr), 0);
  QZ_GlobalFree(in);
  QZ_HGLOBAL block = reinterpret_cast<QZ_HGLOBAL>(static_cast<std::uintptr_t>(cell));
  const auto* p = static_cast<const BYTE*>(QZ_GlobalLock(block));
  const std::vector<BYTE> host(p, p + QZ_GlobalSize(block));
  QZ_GlobalUnlock(block);
  QZ_GlobalFree(block);
  CHostDocumentLayout layout;
  ASSERT_EQ(layout.Read(host.data(), host.size(), true), 0);
  CHostBlockReader reader;
  ASSERT_EQ(reader.TryParse(layout.blocks.at(0), layout.end, 0), 0);
  ASSERT_GE(reader.ParagraphCount(), 2u);
  EXPECT_EQ(reader.ParagraphExt(0).wStyle, 1);
  EXPECT_EQ(reader.ParagraphExt(1).wStyle, 2);
  EXPECT_EQ(reader.ParaFormat(reader.Paragraph(0).wFormat - 1u).wFlags & hb::kPfAlignMask,
            hb::kPfAlignCentre);
  EXPECT_EQ(reader.ParaFormat(reader.Paragraph(1).wFormat - 1u).wFlags & hb::kPfAlignMask,
            hb::kPfAlignRight);
}

TEST(ExportStyles, ACharacterStyleWritesTheAttributesItSets) {
  HB_CHAR_FORMAT_FULL cf = Font(-240, 700);
  cf.bItalic = 1;
  // Underline (none) and position (0) are set: they are written, so that
  // the style keeps switching them off.  Bold is not set: not written.
  const DWORD mask = hb::kStyleMaskUnderline | hb::kStyleMaskPosition | hb::kStyleMaskItalic;
  const std::string xml = StylesOf({Paragraph(u"Normal"), Character(u"Plain", 0, mask, cf),
                                    Character(u"Nothing", 0, 0, cf)});
  const std::string plain = StyleElement(xml, "Plain");
  EXPECT_NE(plain.find("<w:u w:val=\"none\"/>"), std::string::npos) << plain;
  EXPECT_NE(plain.find("<w:position w:val=\"0\"/>"), std::string::npos) << plain;
  EXPECT_NE(plain.find("<w:i/>"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("<w:b"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("<w:sz "), std::string::npos) << plain;
  // A style that sets nothing writes no attribute.
  const std::string nothing = StyleElement(xml, "Nothing");
  for (const char* element : {"<w:b", "<w:i", "<w:sz", "<w:u ", "<w:rFonts", "<w:color"}) {
    EXPECT_EQ(nothing.find(element), std::string::npos) << element;
  }
}

TEST(ExportStyles, RecordsTheExportRefuses) {
  std::uint16_t code = 0;
  std::vector<BYTE> unknown = Paragraph(u"Odd");
  hb::StoreU16(unknown.data() + offsetof(HB_STYLE, wType), 3);
  StylesOf({Paragraph(u"Normal"), unknown}, &code);
  EXPECT_EQ(code, 9);
  std::vector<BYTE> short_ = Paragraph(u"Name");
  hb::StoreU16(short_.data() + offsetof(HB_STYLE, wNameBytes), 100);
  StylesOf({short_}, &code);
  EXPECT_EQ(code, 9);
}
