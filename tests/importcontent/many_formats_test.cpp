// A story with more distinct character formats than a block can index: the
// story keeps every format, each block indexes only those its runs use, and
// the runs' fonts come back out of the export.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "content_fixture.h"
#include "hostdoc/host_block_reader.h"
#include "include/qzdocx.h"
#include "package/zip.h"

namespace importcontent {
namespace {

std::string FontName(int i) { return "F" + std::to_string(i); }

// The package's main part after QZ_Export of the block; empty on failure.
std::string ExportedDocument(const std::vector<BYTE>& block, std::uint16_t& code) {
  QZ_HGLOBAL in = QZ_GlobalAlloc(QZ_GMEM_MOVEABLE, block.size());
  std::memcpy(QZ_GlobalLock(in), block.data(), block.size());
  QZ_GlobalUnlock(in);
  QZ_HGLOBAL out = nullptr;
  std::uint32_t size = 0;
  code = QZ_Export(in, QZ_INVALID_HANDLE, &out, nullptr, &size);
  QZ_GlobalFree(in);
  if (code != 0 || out == nullptr) return {};
  const auto* bytes = static_cast<const std::uint8_t*>(QZ_GlobalLock(out));
  std::vector<std::uint8_t> archive(bytes, bytes + QZ_GlobalSize(out));
  QZ_GlobalUnlock(out);
  QZ_GlobalFree(out);
  ZipPackage zip;
  if (!zip.Open(archive.data(), archive.size())) return {};
  for (const auto& [name, part] : zip.Entries()) {
    std::vector<std::uint8_t> data;
    if (name == "word/document.xml" && part.ExtractData(data) == kZipOk)
      return std::string(data.begin(), data.end());
  }
  return {};
}

TEST(ManyFormats, StoryWithSeventyThousandFormatsKeepsEveryFont) {
  constexpr int kParagraphs = 70;
  constexpr int kRunsPerParagraph = 1000;
  std::string body;
  body.reserve(std::size_t{kParagraphs} * kRunsPerParagraph * 90);
  for (int p = 0; p < kParagraphs; ++p) {
    body += "<w:p>";
    for (int r = 0; r < kRunsPerParagraph; ++r) {
      const std::string font = FontName(p * kRunsPerParagraph + r);
      body += "<w:r><w:rPr><w:rFonts w:ascii=\"" + font + "\" w:hAnsi=\"" + font +
              "\"/></w:rPr><w:t>x</w:t></w:r>";
    }
    body += "</w:p>";
  }
  const Imported imported = ImportBody(body);
  ASSERT_EQ(imported.code, 0);
  ASSERT_GT(imported.layout.blocks.size(), 1u);

  // Every run keeps its own font, and every block indexes its formats in 16
  // bits.
  CHostBlockReader r;
  int next = 0;
  for (const BYTE* b : imported.layout.blocks) {
    ASSERT_EQ(r.TryParse(b, imported.layout.end, 0), 0);
    EXPECT_LT(r.CharFormatCount(), 0xFFFF);
    for (std::size_t i = 0; i < r.RunCount(); ++i) {
      const HB_CHAR_RUN run = r.Run(i);
      if (run.wLength == 0) continue;
      HB_CHAR_FORMAT_FULL f{};
      MakeCharFormat(f, r, run.wFormat - 1u);
      const std::u16string_view text = r.Text().substr(run.wStart - 1u, run.wLength);
      for (char16_t c : text) {
        if (c != u'x') continue;
        ASSERT_EQ(f.szFaceName, FontName(next)) << "run " << next;
        ++next;
      }
    }
  }
  EXPECT_EQ(next, kParagraphs * kRunsPerParagraph);

  std::uint16_t code = 0xFFFF;
  const std::string xml = ExportedDocument(imported.block, code);
  ASSERT_EQ(code, 0);
  std::size_t at = 0;
  for (int i = 0; i < kParagraphs * kRunsPerParagraph; ++i) {
    at = xml.find("w:ascii=\"" + FontName(i) + "\"", at);
    ASSERT_NE(at, std::string::npos) << "font " << FontName(i);
  }
}

}  // namespace
}  // namespace importcontent
