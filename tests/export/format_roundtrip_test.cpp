// Formats through a round trip: a package imported, its host block exported
// and the export imported again; the paragraph and run formats of the two
// imports must agree.  Small packages for the border combinations, the
// words-only underline and an empty body; every corpus file's styles and
// formats compared, with the files that still differ listed by their reason.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "export_support.h"
#include "hostdoc/host_block_reader.h"
#include "include/qzdocx.h"
#include "support/package_index.h"
#include "support/zip_builder.h"

namespace {

constexpr char kW[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

std::vector<std::uint8_t> BodyPackage(const std::string& body) {
  qztest::ZipBuilder zip;
  qztest::AddPackageIndex(zip);
  zip.Add("word/document.xml", std::string("<?xml version=\"1.0\"?><w:document xmlns:w=\"") + kW +
                                   "\"><w:body>" + body + "</w:body></w:document>");
  return zip.Build();
}

// Both imports of a round trip and the exported main part.
struct RoundTrip {
  std::uint16_t code = 0xFFFF;
  std::vector<BYTE> first, second;
  std::string document;  // word/document.xml of the export
};

RoundTrip Trip(const std::vector<std::uint8_t>& package) {
  RoundTrip t;
  if ((t.code = exptest::ImportPackage(package, t.first)) != 0) return t;
  exptest::ExportResult r = exptest::ExportBytes(t.first);
  if ((t.code = r.code) != 0) return t;
  t.document = r.parts["word/document.xml"];
  t.code = exptest::ImportPackage(r.archive, t.second);
  return t;
}

// Paragraph formats of the main story's paragraphs, in order.
std::vector<HB_PARA_FORMAT> ParagraphFormats(const std::vector<BYTE>& host) {
  std::vector<HB_PARA_FORMAT> out;
  CHostDocumentLayout layout;
  if (layout.Read(host.data(), host.size(), false) != 0) return out;
  for (const BYTE* block : layout.blocks) {
    CHostBlockReader r;
    if (r.TryParse(block, layout.end, 0) != 0) return {};
    for (std::size_t i = 0; i < r.ParagraphCount(); ++i) {
      const WORD f = r.Paragraph(i).wFormat;
      out.push_back(f >= 1 ? r.ParaFormat(f - 1u) : HB_PARA_FORMAT{});
    }
  }
  return out;
}

// Character format of the first run of the main story.
HB_CHAR_FORMAT FirstCharFormat(const std::vector<BYTE>& host) {
  CHostDocumentLayout layout;
  CHostBlockReader r;
  if (layout.Read(host.data(), host.size(), false) != 0 || layout.blocks.empty() ||
      r.TryParse(layout.blocks.front(), layout.end, 0) != 0 || r.RunCount() == 0) {
    return HB_CHAR_FORMAT{};
  }
  const WORD f = r.Run(0).wFormat;
  return f >= 1 ? r.CharFormat(f - 1u) : HB_CHAR_FORMAT{};
}

std::string Paragraph(const std::string& pBdr) {
  return "<w:p><w:pPr><w:pBdr>" + pBdr + "</w:pBdr></w:pPr><w:r><w:t>x</w:t></w:r></w:p>";
}

// Every combination of the four sides with no border between paragraphs,
// one between them and one switched off: each comes back as read, and the
// export writes w:between for a drawn one only.  A border between
// paragraphs with no side is the one exception: the export writes w:pBdr
// only for a paragraph with a side, so it comes back without it.
TEST(FormatRoundTrip, ParagraphBorderCombinations) {
  const char* const sides[4] = {"top", "left", "bottom", "right"};
  const WORD bits[4] = {hb::kPbTop, hb::kPbLeft, hb::kPbBottom, hb::kPbRight};
  const char* const betweens[3] = {"", "<w:between w:val=\"single\" w:sz=\"4\"/>",
                                   "<w:between w:val=\"nil\"/>"};
  for (int mask = 0; mask < 16; ++mask) {
    for (int b = 0; b < 3; ++b) {
      std::string pBdr;
      WORD expected = 0;
      for (int s = 0; s < 4; ++s) {
        if (mask & (1 << s)) {
          pBdr += std::string("<w:") + sides[s] + " w:val=\"single\" w:sz=\"4\"/>";
          expected |= bits[s];
        }
      }
      pBdr += betweens[b];
      const bool between = b == 1;
      if (!between) expected |= hb::kPbNoBetween;
      SCOPED_TRACE(pBdr);
      const RoundTrip t = Trip(BodyPackage(Paragraph(pBdr)));
      ASSERT_EQ(t.code, 0);
      const std::vector<HB_PARA_FORMAT> first = ParagraphFormats(t.first);
      const std::vector<HB_PARA_FORMAT> second = ParagraphFormats(t.second);
      ASSERT_FALSE(first.empty());
      ASSERT_EQ(first.size(), second.size());
      EXPECT_EQ(first[0].wBorderFlags & 0xCF, +expected);
      if (mask == 0 && between) {
        EXPECT_EQ(second[0].wBorderFlags & 0xCF, +hb::kPbNoBetween);
        continue;
      }
      for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(+first[i].wBorderFlags, +second[i].wBorderFlags) << i;
        EXPECT_EQ(+first[i].wBorderWidth, +second[i].wBorderWidth) << i;
        EXPECT_EQ(+first[i].wBorderSpace, +second[i].wBorderSpace) << i;
      }
      const bool drawnBetween = t.document.find("<w:between w:val=\"single\"") != std::string::npos;
      EXPECT_EQ(drawnBetween, between && mask != 0);
    }
  }
}

// The underline kinds the import keeps come back as read, the words-only
// one (kind 5) among them.
TEST(FormatRoundTrip, UnderlineKinds) {
  struct Case {
    const char* val;
    BYTE kind;
    const char* written;
  };
  const Case cases[] = {{"single", 1, "single"}, {"double", 2, "double"},
                        {"words", 5, "words"}, {"thick", 1, "single"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.val);
    const RoundTrip t = Trip(BodyPackage(std::string("<w:p><w:r><w:rPr><w:u w:val=\"") + c.val +
                                         "\"/></w:rPr><w:t>x</w:t></w:r></w:p>"));
    ASSERT_EQ(t.code, 0);
    EXPECT_EQ(FirstCharFormat(t.first).bUnderline, c.kind);
    EXPECT_EQ(FirstCharFormat(t.second).bUnderline, c.kind);
    EXPECT_NE(t.document.find(std::string("<w:u w:val=\"") + c.written + "\"/>"), std::string::npos);
  }
}

// An empty body's one paragraph (its story end) has single spacing, no
// border and no tab stops, and its export writes neither a line of 0 nor a
// tab stop at 0.
TEST(FormatRoundTrip, EmptyBody) {
  const RoundTrip t = Trip(BodyPackage(""));
  ASSERT_EQ(t.code, 0);
  const std::vector<HB_PARA_FORMAT> formats = ParagraphFormats(t.first);
  ASSERT_EQ(formats.size(), 1u);
  const WORD line = formats[0].wLineSpacing, borders = formats[0].wBorderFlags;
  EXPECT_EQ(line, 100);
  EXPECT_EQ(borders, 0x220 | hb::kPbNoBetween);
  for (const HB_TAB_STOP& tab : formats[0].aTabs) {
    const BYTE kind = tab.bKind;
    const WORD pos = tab.wPos;
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(pos, hb::kTabStopEnd);
  }
  EXPECT_EQ(t.document.find("w:line=\"0\""), std::string::npos) << t.document;
  EXPECT_EQ(t.document.find("<w:tab "), std::string::npos) << t.document;
}

// ---- the corpus through the tool's canonical dump -----------------------------------

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Default tab stops stay the document's: they follow a paragraph's own
// stops as the import adds them, are not written as its own, and the
// interval goes to the settings; a right stop at the text's edge that the
// paragraph's style has is neither written again nor cleared.
TEST(FormatRoundTrip, DefaultTabStopsAndTheRightEdge) {
  qztest::ZipBuilder zip;
  qztest::AddPackageIndex(zip);
  const std::string ns = std::string(" xmlns:w=\"") + kW + "\"";
  zip.Add("word/_rels/document.xml.rels",
          "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
          "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://"
          "schemas.openxmlformats.org/officeDocument/2006/relationships/settings\" "
          "Target=\"settings.xml\"/><Relationship Id=\"rId2\" Type=\"http://"
          "schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
          "Target=\"styles.xml\"/></Relationships>");
  zip.Add("word/settings.xml", "<?xml version=\"1.0\"?><w:settings" + ns +
                                   "><w:defaultTabStop w:val=\"708\"/></w:settings>");
  zip.Add("word/styles.xml",
          "<?xml version=\"1.0\"?><w:styles" + ns +
              "><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
              "w:val=\"Normal\"/></w:style><w:style w:type=\"paragraph\" w:styleId=\"Edge\">"
              "<w:name w:val=\"Edge\"/><w:pPr><w:tabs><w:tab w:val=\"center\" w:pos=\"4320\"/>"
              "<w:tab w:val=\"right\" w:pos=\"8640\"/></w:tabs></w:pPr></w:style></w:styles>");
  zip.Add("word/document.xml",
          "<?xml version=\"1.0\"?><w:document" + ns + "><w:body>"
          "<w:p><w:r><w:t>none</w:t></w:r></w:p>"
          "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"1000\"/></w:tabs></w:pPr>"
          "<w:r><w:t>own</w:t></w:r></w:p>"
          "<w:p><w:pPr><w:pStyle w:val=\"Edge\"/></w:pPr><w:r><w:t>edge</w:t></w:r></w:p>"
          "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:left=\"1800\" "
          "w:right=\"1800\" w:top=\"1440\" w:bottom=\"1440\"/></w:sectPr></w:body></w:document>");
  const std::vector<std::uint8_t> package = zip.Build();
  std::vector<BYTE> first;
  ASSERT_EQ(exptest::ImportPackage(package, first), 0);
  exptest::ExportResult r = exptest::ExportBytes(first);
  ASSERT_EQ(r.code, 0);
  const std::string& document = r.parts["word/document.xml"];
  EXPECT_EQ(exptest::Count(document, "<w:tab "), 1u) << document;
  EXPECT_NE(document.find("<w:tab w:val=\"left\" w:pos=\"1000\"/>"), std::string::npos);
  EXPECT_NE(r.parts["word/settings.xml"].find("<w:defaultTabStop w:val=\"708\"/>"), std::string::npos);
  std::vector<BYTE> second;
  ASSERT_EQ(exptest::ImportPackage(r.archive, second), 0);
  const std::vector<HB_PARA_FORMAT> before = ParagraphFormats(first);
  const std::vector<HB_PARA_FORMAT> after = ParagraphFormats(second);
  ASSERT_EQ(before.size(), after.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(std::memcmp(before[i].aTabs, after[i].aTabs, sizeof before[i].aTabs), 0) << i;
  }
  // The first paragraph has the default stops, the third a right-edge stop.
  EXPECT_EQ(+before.at(0).aTabs[1].wPos, 1416);
  EXPECT_EQ(+before.at(2).aTabs[1].bKind, 5);
}

// List formats of the main story's paragraphs, in order.
std::vector<HB_PARA_FORMAT_EXT> ListFormats(const std::vector<BYTE>& host) {
  std::vector<HB_PARA_FORMAT_EXT> out;
  CHostDocumentLayout layout;
  if (layout.Read(host.data(), host.size(), false) != 0) return out;
  for (const BYTE* block : layout.blocks) {
    CHostBlockReader r;
    if (r.TryParse(block, layout.end, 0) != 0) return {};
    for (std::size_t i = 0; i < r.ParagraphCount(); ++i) {
      const WORD f = r.Paragraph(i).wFormat;
      if (f >= 1) out.push_back(r.ParaFormatExt(f - 1u));
    }
  }
  return out;
}

// Lists that w:startOverride restarts come back restarting at their number:
// the export gives each restart a definition of its own that starts there.
// Only the first list of the story, which nothing comes before to continue,
// comes back continuing.
TEST(FormatRoundTrip, RestartedListsComeBackRestarted) {
  const auto num = [](int id, int start) {
    return "<w:num w:numId=\"" + std::to_string(id) + "\"><w:abstractNumId w:val=\"0\"/>" +
           (start != 0 ? "<w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"" +
                             std::to_string(start) + "\"/></w:lvlOverride>"
                       : std::string()) +
           "</w:num>";
  };
  const auto item = [](int id, const char* text) {
    return std::string("<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"") +
           std::to_string(id) + "\"/></w:numPr></w:pPr><w:r><w:t>" + text + "</w:t></w:r></w:p>";
  };
  qztest::ZipBuilder zip;
  qztest::AddPackageIndex(zip);
  zip.Add("word/_rels/document.xml.rels",
          "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
          "2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
          "officeDocument/2006/relationships/numbering\" Target=\"numbering.xml\"/></Relationships>");
  zip.Add("word/numbering.xml",
          std::string("<?xml version=\"1.0\"?><w:numbering xmlns:w=\"") + kW +
              "\"><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt "
              "w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/></w:lvl></w:abstractNum>" +
              num(1, 3) + num(2, 0) + num(3, 1) + num(4, 5) + "</w:numbering>");
  zip.Add("word/document.xml", std::string("<?xml version=\"1.0\"?><w:document xmlns:w=\"") + kW +
                                   "\"><w:body>" + item(1, "a") + item(1, "b") + item(2, "c") +
                                   item(3, "d") + item(3, "e") + item(4, "f") + item(4, "g") +
                                   "</w:body></w:document>");
  const RoundTrip t = Trip(zip.Build());
  ASSERT_EQ(t.code, 0);
  const std::vector<HB_PARA_FORMAT_EXT> first = ListFormats(t.first);
  const std::vector<HB_PARA_FORMAT_EXT> second = ListFormats(t.second);
  ASSERT_EQ(first.size(), 8u);  // with the story's end
  ASSERT_EQ(second.size(), first.size());
  struct Want {
    WORD flags, number;
  };
  // Restart 0x1, continue 0x2, alone 0x4.  Numbers 3, 4, and 5 in list 2,
  // an instance of the same definition without an override; list 3's
  // w:startOverride 1 restarts the count, list 4's at 5.
  const Want want[7] = {{0x5, 3}, {0x6, 3}, {0x6, 3}, {0x5, 1}, {0x6, 1}, {0x5, 5}, {0x6, 5}};
  for (std::size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(+first[i].wListKind, 3);
    EXPECT_EQ(+first[i].wListFlags, +want[i].flags);
    EXPECT_EQ(+first[i].wNumber, +want[i].number);
    EXPECT_EQ(+second[i].wListKind, 3);
    EXPECT_EQ(+second[i].wListFlags, i == 0 ? 0x6 : +want[i].flags);
    EXPECT_EQ(+second[i].wNumber, +want[i].number);
  }
}

// Headings numbered through their styles: each style's level of the
// export reads as the original's, the separators before its own number
// neither doubled nor lost, and the re-import gives each style the list
// format of the first import (the "." of "%1.%2" as its prefix).
TEST(FormatRoundTrip, NumberedHeadingStylesKeepTheirLevelTexts) {
  struct Texts {
    const char* levels[3];
    const char* exported[3];  // each style's own level as the export writes it
  };
  const Texts cases[] = {
      {{"%1", "%1.%2", "%1.%2.%3"}, {"%1", "%1.%2", "%1.%2.%3"}},
      {{"%1.", "%1.%2.", "%1.%2.%3."}, {"%1.", "%1.%2.", "%1.%2.%3."}},
      {{"%1", "%1-%2", "%1-%2-%3"}, {"%1", "%1-%2", "%1-%2-%3"}},
      {{"%1", "%1 - %2", "%1 - %2 - %3"}, {"%1", "%1 - %2", "%1 - %2 - %3"}},
      {{"Chapter %1", "%1.%2", "%1.%2.%3"}, {"Chapter %1", "%1.%2", "%1.%2.%3"}},
  };
  for (const Texts& c : cases) {
    SCOPED_TRACE(c.levels[1]);
    std::string levels, styles, body;
    for (int i = 0; i < 3; ++i) {
      const std::string n = std::to_string(i + 1);
      levels += "<w:lvl w:ilvl=\"" + std::to_string(i) + "\"><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"" +
                c.levels[i] + "\"/></w:lvl>";
      styles += "<w:style w:type=\"paragraph\" w:styleId=\"Heading" + n + "\"><w:name w:val=\"heading " + n +
                "\"/><w:pPr><w:numPr><w:ilvl w:val=\"" + std::to_string(i) +
                "\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr></w:style>";
      body += "<w:p><w:pPr><w:pStyle w:val=\"Heading" + n + "\"/></w:pPr><w:r><w:t>H" + n + "</w:t></w:r></w:p>";
    }
    qztest::ZipBuilder zip;
    qztest::AddPackageIndex(zip);
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    zip.Add("word/_rels/document.xml.rels",
            "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
            "2006/relationships\"><Relationship Id=\"rId1\" Type=\"" + rel +
                "numbering\" Target=\"numbering.xml\"/><Relationship Id=\"rId2\" Type=\"" + rel +
                "styles\" Target=\"styles.xml\"/></Relationships>");
    zip.Add("word/numbering.xml", std::string("<?xml version=\"1.0\"?><w:numbering xmlns:w=\"") + kW +
                                      "\"><w:abstractNum w:abstractNumId=\"0\">" + levels +
                                      "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/>"
                                      "</w:num></w:numbering>");
    zip.Add("word/styles.xml", std::string("<?xml version=\"1.0\"?><w:styles xmlns:w=\"") + kW +
                                   "\"><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
                                   "<w:name w:val=\"Normal\"/></w:style>" + styles + "</w:styles>");
    zip.Add("word/document.xml", std::string("<?xml version=\"1.0\"?><w:document xmlns:w=\"") + kW +
                                     "\"><w:body>" + body + "</w:body></w:document>");
    std::vector<BYTE> first, second;
    ASSERT_EQ(exptest::ImportPackage(zip.Build(), first), 0);
    exptest::ExportResult r = exptest::ExportBytes(first);
    ASSERT_EQ(r.code, 0);
    ASSERT_EQ(exptest::ImportPackage(r.archive, second), 0);

    // The level of each style's own definition: the one naming the style.
    const std::string& numbering = r.parts["word/numbering.xml"];
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      // Its style id is made from the style's name, "heading N".
      const std::regex tag("<w:pStyle w:val=\"[^\"]*" + std::to_string(i + 1) + "\"/>");
      std::smatch m;
      ASSERT_TRUE(std::regex_search(numbering, m, tag));
      const std::size_t at = static_cast<std::size_t>(m.position(0));
      const std::size_t lvl = numbering.rfind("<w:lvl ", at);
      ASSERT_NE(numbering.find("w:ilvl=\"" + std::to_string(i) + "\"", lvl), std::string::npos);
      const std::string within = numbering.substr(lvl, numbering.find("</w:lvl>", at) - lvl);
      const std::size_t text = within.find("<w:lvlText w:val=\"");
      ASSERT_NE(text, std::string::npos);
      const std::size_t from = text + 18;
      EXPECT_EQ(within.substr(from, within.find('"', from) - from), c.exported[i]);
    }

    // The styles' list formats, their prefix and suffix texts read by name.
    const auto lists = [](const std::vector<BYTE>& host) {
      std::vector<std::string> out;
      CHostDocumentLayout layout;
      if (layout.Read(host.data(), host.size(), false) != 0) return out;
      CStringList names;
      LoadDocDataNames(layout.docData.image, names);
      const auto name = [&](WORD id) {
        std::string t;
        if (id != 0 && id <= names.Count()) {
          for (char16_t ch : names.Get(id)) t.push_back(static_cast<char>(ch));
        }
        return t;
      };
      for (const HB_RECORD_REF& ref : layout.docData.styles) {
        const HB_PARA_FORMAT_EXT x = hb::LoadRecord<HB_STYLE>(ref.p).paraFormat.ext;
        out.push_back(std::to_string(x.wListKind) + " " + std::to_string(x.wLevel) + " " +
                      std::to_string(x.wListFlags & 0x8) + " [" + std::to_string(x.wPrefixChar) + " " +
                      name(x.wPrefixText) + "] [" + std::to_string(x.wSuffixChar) + " " +
                      name(x.wSuffixText) + "]");
      }
      return out;
    };
    EXPECT_EQ(lists(second), lists(first));
  }
}

// ---- what a round trip must keep ---------------------------------------------------

std::string Hex(const void* bytes, std::size_t n) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  const auto* p = static_cast<const BYTE*>(bytes);
  for (std::size_t i = 0; i < n; ++i) {
    out += kDigits[p[i] >> 4];
    out += kDigits[p[i] & 0xF];
  }
  return out;
}

// A host block as the round trip compares it: the style records, and for
// every story (main, then each section's headers and footers) each
// paragraph's style, text and format and each stretch of text of one run
// format.  What the export is not meant to carry back is left out:
// - a style's built-in index (ids made from names carry none);
// - a character style's paragraph format (it has no paragraph properties);
// - the parent of a character style based on the excluded built-in
//   "DefaultParagraphFont", which is the default paragraph style (no
//   w:basedOn across types is written);
// - a paragraph style without a parent other than the first is written
//   based on the first style;
// - what a character style that sets no attribute (mask 0) holds: the
//   document defaults of its import, which the export's fixed defaults
//   replace; and the rest of the ANSI face of one that sets no font;
// - the character style a run names (runs are written against their
//   paragraph's style);
// - whether the first numbered paragraph of its list kind and level in a
//   story restarts or continues: nothing comes before it to continue, and
//   the export gives a restarted list a definition of its own, whose first
//   paragraph the re-import does not mark as a restart.
struct Snapshot {
  std::vector<std::string> styles;
  std::vector<std::string> stories;  // one line per paragraph or run stretch
};

void DescribeStory(const BYTE* block, const BYTE* end, std::vector<std::string>& out) {
  CHostBlockReader r;
  if (r.TryParse(block, end, 0) != 0) {
    out.push_back("<bad block>");
    return;
  }
  const std::u16string_view text = r.Text();
  std::set<std::pair<WORD, WORD>> listsSeen;  // {kind, level} of the numbered paragraphs so far
  for (std::size_t i = 0; i < r.ParagraphCount(); ++i) {
    const HB_PARAGRAPH p = r.Paragraph(i);
    const HB_PARA_FORMAT f = p.wFormat >= 1 ? r.ParaFormat(p.wFormat - 1u) : HB_PARA_FORMAT{};
    HB_PARA_FORMAT_EXT x = p.wFormat >= 1 ? r.ParaFormatExt(p.wFormat - 1u) : HB_PARA_FORMAT_EXT{};
    if (x.wListKind > 2 && listsSeen.insert({x.wListKind, x.wLevel}).second &&
        (x.wListFlags & 0x3) != 0) {
      x.wListFlags = static_cast<WORD>((x.wListFlags & ~0x3) | 0x2);
    }
    std::string line = "paragraph style " + std::to_string(r.ParagraphExt(i).wStyle) + " \"";
    if (p.wStart >= 1 && p.wEnd >= p.wStart && p.wEnd <= text.size()) {
      for (char16_t c : text.substr(p.wStart - 1u, p.wEnd - p.wStart + 1u)) {
        line += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
      }
    }
    out.push_back(line + "\" format " + Hex(&f, sizeof f) + " " + Hex(&x, sizeof x));
  }
  std::string last;
  for (std::size_t i = 0; i < r.RunCount(); ++i) {
    HB_CHAR_RUN run = r.Run(i);
    HB_CHAR_RUN_EXT ext = r.RunExt(i);
    ext.wStyle = 0;
    HB_CHAR_FORMAT_FULL f{};
    if (run.wFormat >= 1) MakeCharFormat(f, r, run.wFormat - 1u);
    run.wStart = run.wLength = run.wFormat = 0;
    const std::string line = "run " + Hex(&run, sizeof run) + " " + Hex(&ext, sizeof ext) + " format " +
                             Hex(&f, sizeof f);
    if (line != last) out.push_back(line);
    last = line;
  }
}

Snapshot Describe(const std::vector<BYTE>& host) {
  Snapshot s;
  CHostDocumentLayout layout;
  if (layout.Read(host.data(), host.size(), true) != 0) {
    s.stories.push_back("<unreadable>");
    return s;
  }
  std::vector<HB_STYLE> records;
  std::vector<std::string> names;
  for (const HB_RECORD_REF& ref : layout.docData.styles) {
    records.push_back(hb::LoadRecord<HB_STYLE>(ref.p));
    names.push_back(Hex(ref.p + sizeof(HB_STYLE), ref.size - sizeof(HB_STYLE)));
  }
  const auto typeOf = [&](SHORT number) -> WORD {
    return number >= 1 && static_cast<std::size_t>(number) <= records.size() ? records[number - 1u].wType : 0;
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    HB_STYLE st = records[i];
    st.wBuiltIn = st.wBuiltInValid = 0;
    if (st.wType == hb::kStyleCharacter) {
      st.paraFormat = HB_PARA_FORMAT_FULL{};
      if (typeOf(st.sBasedOn) == hb::kStyleParagraph) st.sBasedOn = 0;
      if (st.dwAttributeMask == 0) {
        st.charFormat = HB_CHAR_FORMAT_FULL{};
        st.sVertPos = 0;
        st.crText = st.crShading = 0;
      } else if (!(st.dwAttributeMask & hb::kStyleMaskFont)) {
        // Without a font only the face's first four bytes are cleared.
        std::memset(st.charFormat.szFaceName, 0, sizeof st.charFormat.szFaceName);
      }
    } else if (st.sBasedOn == 0 && i != 0 && typeOf(1) == hb::kStyleParagraph) {
      st.sBasedOn = 1;
    }
    s.styles.push_back("style " + std::to_string(i + 1) + " " + Hex(&st, sizeof st) + " " + names[i]);
  }
  for (const BYTE* block : layout.blocks) DescribeStory(block, layout.end, s.stories);
  for (std::size_t k = 0; k < layout.sections.size(); ++k) {
    for (int slot = 0; slot < hb::kSlotCount; ++slot) {
      const CHostSectionSlot& story = layout.sections[k].slots[slot];
      if (story.pStory == nullptr) continue;
      s.stories.push_back("section " + std::to_string(k + 1) + " slot " + std::to_string(slot));
      DescribeStory(story.pStory, story.pStory + story.storySize, s.stories);
    }
  }
  return s;
}

// The lines of `a` and `b` that differ, a few of each.
std::string Differences(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::string out;
  int shown = 0;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()) && shown < 6; ++i) {
    const std::string x = i < a.size() ? a[i] : "<none>";
    const std::string y = i < b.size() ? b[i] : "<none>";
    if (x == y) continue;
    out += "- " + x + "\n+ " + y + "\n";
    ++shown;
  }
  if (a.size() != b.size()) out += std::to_string(a.size()) + " lines, then " + std::to_string(b.size()) + "\n";
  return out;
}

// Files whose round trip still changes a style or a format, each with its
// reason.
const std::map<std::string, const char*>& KnownDifferences() {
  static const char* const kPosition =
      "a superscript or subscript offset (a quarter of the font's height, 55 twips at 11 "
      "points) is written as a position in whole half-points";
  static const char* const kFonts =
      "fonts: the ones the export registers first (Arial, Times New Roman, Symbol) give their "
      "pitch and family to the document's fonts of the same name, and a run's or style's "
      "character set is chosen again by the re-import's font selection";
  static const char* const kEmptyStory =
      "an empty header or footer (the host's fixed empty story) is written as a part with one "
      "empty paragraph, read back as a story of its own";
  static const char* const kFontsAndEmptyStory =
      "fonts (the pitch and family of the fonts the export registers first) and an empty header "
      "or footer written as a part with one empty paragraph";
  static const char* const kLinks =
      "links: imported without the host's flag 0x400, a w:hyperlink makes a link field but the "
      "HYPERLINK field it is exported as makes none, so the re-import's runs carry no link";
  static const char* const kNumberTab =
      "a numbered paragraph style's level is written with the number's tab stop at its hanging "
      "indent (w:tab w:val=\"num\"), which the re-import keeps as a tab stop of the style";
  static const std::map<std::string, const char*> kList = {
      {"pandoc/docx/golden/inline_images.docx", kLinks},
      {"pandoc/docx/inline_images.docx", kLinks},
      {"mammoth/footnote-hyperlink.docx", kPosition},
      {"mammoth/footnotes.docx", kPosition},
      {"pandoc/docx/already_auto_ident.docx", kLinks},
      {"pandoc/docx/adjacent_codeblocks.docx", kNumberTab},
      {"pandoc/docx/anchor_header_after_anchor.docx", kNumberTab},
      {"pandoc/docx/enumerated_headings.docx", kNumberTab},
      {"pandoc/docx/comments.docx", kPosition},
      {"pandoc/docx/comments_warning.docx", kPosition},
      {"pandoc/docx/dummy_item_after_list_item.docx", kPosition},
      {"pandoc/docx/dummy_item_after_paragraph.docx", kPosition},
      {"pandoc/docx/empty_field.docx", kLinks},
      {"pandoc/docx/german_styled_lists.docx", kFontsAndEmptyStory},
      {"pandoc/docx/golden/custom_style_preserve.docx", kLinks},
      {"pandoc/docx/golden/links.docx", kLinks},
      {"pandoc/docx/golden/nested_anchors_in_header.docx", kFonts},
      {"pandoc/docx/golden/verbatim_subsuper.docx", kPosition},
      {"pandoc/docx/instrText_hyperlink.docx", kLinks},
      {"pandoc/docx/links.docx", kLinks},
      {"pandoc/docx/lists_continuing.docx", kEmptyStory},
      {"pandoc/docx/nested_anchors_in_header.docx", kLinks},
      {"pandoc/docx/nested_instrText.docx", kLinks},
      {"pandoc/docx/normalize.docx", kFonts},
      {"pandoc/docx/overlapping_targets.docx", kLinks},
      {"pandoc/docx/sdt_in_footnote.docx", kPosition},
      {"pandoc/docx/table_captions_no_field.docx", kFonts},
      {"pandoc/docx/table_captions_with_field.docx", kFonts},
      {"pandoc/docx/text_in_shape_format.docx", kEmptyStory},
      {"pandoc/docx/textbox_image.docx", kPosition},
      {"pandoc/docx/textbox_image_duplicate_encoding.docx", kPosition},
      {"pandoc/docx/unicode.docx", kFonts},
      {"pandoc/docx/unused_anchors.docx", kLinks},
      {"pandoc/docx/verbatim_subsuper.docx", kPosition},
  };
  return kList;
}

TEST(FormatRoundTrip, CorpusKeepsStylesAndFormats) {
  const std::filesystem::path corpus = QZ_CORPUS_DIR;
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  std::set<std::string> differing;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (entry.path().extension() == ".docx") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path& path : files) {
    const std::string name = std::filesystem::relative(path, corpus).generic_string();
    SCOPED_TRACE(name);
    const std::string bytes = ReadFile(path.string());
    const RoundTrip t = Trip(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    ASSERT_EQ(t.code, 0);
    const Snapshot first = Describe(t.first);
    const Snapshot second = Describe(t.second);
    if (first.styles == second.styles && first.stories == second.stories) continue;
    differing.insert(name);
    if (KnownDifferences().count(name) == 0) {
      ADD_FAILURE() << "the round trip changes styles or formats:\n"
                    << Differences(first.styles, second.styles)
                    << Differences(first.stories, second.stories);
    }
  }
  for (const auto& [name, reason] : KnownDifferences()) {
    EXPECT_TRUE(differing.count(name) != 0)
        << name << " keeps its styles and formats now: take it off the list (" << reason << ")";
  }
}

}  // namespace
