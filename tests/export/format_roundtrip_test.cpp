// Formats through a round trip: a package imported, its host block exported
// and the export imported again; the paragraph and run formats of the two
// imports must agree.  Small packages for the border combinations, the
// words-only underline and an empty body; every corpus file compared through
// the canonical dump of the tool, with the files that still differ listed by
// their reason.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

// The paragraph, run and format lines of `qzdocx dump --canonical`.
std::string FormatLines(const std::string& dir, const std::vector<BYTE>& host) {
  const std::string file = dir + "/block.qzh";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(host.data()), static_cast<std::streamsize>(host.size()));
  const std::string out = dir + "/dump.txt";
  const std::string cmd = std::string(QZ_TOOL_PATH) + " dump --canonical " + file + " > " + out;
  if (std::system(cmd.c_str()) != 0) return "<dump failed>";
  std::istringstream lines(ReadFile(out));
  std::string kept, line;
  while (std::getline(lines, line)) {
    const std::size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos) continue;
    for (const char* kind : {"para:", "run:", "charfmt:", "parafmt:", "list "}) {
      if (line.compare(at, std::strlen(kind), kind) == 0) kept += line + "\n";
    }
  }
  return kept;
}

// Files whose round trip still changes a format, each with its reason.
const std::map<std::string, const char*>& KnownDifferences() {
  static const char* const kHeaderTabs =
      "the export writes the default tab stops the import filled in as the paragraph's own, "
      "which the re-import clips at the text width in headers and footers";
  static const char* const kEmptyStory =
      "an empty header or footer (the host's fixed empty story) is written as a part with one "
      "empty paragraph, read back as a story of its own";
  static const char* const kFonts =
      "fonts: the ones the export registers first (Arial, Times New Roman, Symbol) give their "
      "pitch and family to the document's fonts of the same name, and a run's character set "
      "is chosen again by the re-import's font selection";
  static const char* const kFieldAndEmptyStory =
      "a field in a header is not exported yet (its runs lose the field); an empty header or "
      "footer (the host's fixed empty story) is written as a part with one empty paragraph";
  static const std::map<std::string, const char*> kList = {
      {"pandoc/docx/0_level_headers.docx", kHeaderTabs},
      {"pandoc/docx/german_styled_lists.docx", kEmptyStory},
      {"pandoc/docx/golden/nested_anchors_in_header.docx", kFonts},
      {"pandoc/docx/image_vml.docx", kHeaderTabs},
      {"pandoc/docx/lists_continuing.docx", kEmptyStory},
      {"pandoc/docx/lists_restarting.docx", kHeaderTabs},
      {"pandoc/docx/normalize.docx", kFonts},
      {"pandoc/docx/sdt_elements.docx", kHeaderTabs},
      {"pandoc/docx/text_in_shape_format.docx", kFieldAndEmptyStory},
      {"pandoc/docx/unicode.docx", kFonts},
  };
  return kList;
}

TEST(FormatRoundTrip, CorpusKeepsParagraphAndRunFormats) {
  const std::filesystem::path corpus = QZ_CORPUS_DIR;
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  const std::string dir = "/tmp/qzfmt_corpus_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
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
    const std::string first = FormatLines(dir, t.first);
    const std::string second = FormatLines(dir, t.second);
    if (first == second) continue;
    differing.insert(name);
    if (KnownDifferences().count(name) == 0) {
      ADD_FAILURE() << "the round trip changes formats:\n--- first import\n" << first
                    << "--- after the round trip\n" << second;
    }
  }
  for (const auto& [name, reason] : KnownDifferences()) {
    EXPECT_TRUE(differing.count(name) != 0)
        << name << " keeps its formats now: take it off the list (" << reason << ")";
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
