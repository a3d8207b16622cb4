// The run command of the README: the sample document converted and its text
// printed by the command-line tool; and the page values handed back to the
// host through the settings record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "content_fixture.h"
#include "include/qzdocx.h"
#include "platform/globalmem.h"

namespace importcontent {
namespace {

// Runs the tool twice, since text reads the block file that import writes. The expected text is
// the whole output, so a change to the sample document has to be made here too.
TEST(Tool, SampleDocumentIsConvertedAndPrinted) {
  if (!std::filesystem::exists(QZ_TOOL_PATH)) GTEST_SKIP() << "qzdocx tool not built";
  const std::filesystem::path sample = std::filesystem::path(QZ_SOURCE_DIR) / "samples" / "sample.docx";
  ASSERT_TRUE(std::filesystem::exists(sample)) << sample;
  const std::filesystem::path block =
      std::filesystem::temp_directory_path() / ("sample_" + std::to_string(::getpid()) + ".qzh");
  int status = 0;
  RunCommand(std::string(QZ_TOOL_PATH) + " import '" + sample.string() + "' '" + block.string() + "'",
      status);
  // ASSERT, because without a converted block the text command has nothing to print.
  ASSERT_EQ(status, 0);
  const std::string text = RunCommand(std::string(QZ_TOOL_PATH) + " text '" + block.string() + "'", status);
  // Deleted before the result is checked, so that a mismatch does not leave the block behind.
  std::filesystem::remove(block);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(text,
            "Field notes from the harbour\n"
            "The ferry left at seven, twenty minutes late, with a cargo of crates and bicycles.\n"
            "Gulls followed the wake as far as the lighthouse, then turned back for the fish "
            "market.\n"
            "Wind: north-west, steady\n"
            "Sea: slight, grey-green\n"
            "Departure\n07:20\nArrival\n08:05\n"
            "By noon the fog had lifted and the island showed its white cliffs.\n");
}

TEST(Tool, TextOfABlockThatIsNotOneFails) {
  if (!std::filesystem::exists(QZ_TOOL_PATH)) GTEST_SKIP() << "qzdocx tool not built";
  const std::filesystem::path bad =
      std::filesystem::temp_directory_path() / ("bad_" + std::to_string(::getpid()) + ".qzh");
  // The unnamed stream closes the file here, before the tool reads it.
  std::ofstream(bad, std::ios::binary) << "not a host document";
  int status = 0;
  // The error output is dropped because only the exit status is tested.
  RunCommand(std::string(QZ_TOOL_PATH) + " text '" + bad.string() + "' 2>/dev/null", status);
  std::filesystem::remove(bad);
  EXPECT_NE(status, 0);
}

TEST(Settings, PageValuesOfTheFirstSectionReachTheHost) {
  const std::vector<std::uint8_t> package = BuildPackage(DocumentParts(
      "<w:p><w:r><w:t>x</w:t></w:r></w:p><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
      "<w:pgMar w:left=\"1000\" w:top=\"1100\" w:right=\"1200\" w:bottom=\"1300\"/></w:sectPr>"));
  HB_FILTER_SETTINGS settings;
  settings.wVersion = 1800;
  // The package comes from memory with an invalid file handle, so its length is passed in this
  // field.
  settings.dwInputSize = static_cast<DWORD>(package.size());
  // Used in both directions: it holds the host version going in and the handle of the document's
  // block coming out.
  std::uint64_t cell = 1800;
  ASSERT_EQ(QZ_Import(nullptr, QZ_INVALID_HANDLE, package.data(), &cell, &settings, nullptr), 0);
  // The block can go already, as the page values are in the settings record and not in the block.
  plat::GlobalFree(reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(cell)));
  // The unary plus passes a copy of the field, so EXPECT_EQ does not bind a reference to the
  // record's member. Sizes and margins are in twips, and the four margins differ so that a swapped
  // pair would show.
  EXPECT_EQ(+settings.lPageWidth, 11906);
  EXPECT_EQ(+settings.lPageHeight, 16838);
  EXPECT_EQ(+settings.sMarginLeft, 1000);
  EXPECT_EQ(+settings.sMarginTop, 1100);
  EXPECT_EQ(+settings.sMarginRight, 1200);
  EXPECT_EQ(+settings.sMarginBottom, 1300);
  // The value the host receives when the document names no page colour.
  EXPECT_EQ(+settings.crPage, 0x80000000u);
}

}  // namespace
}  // namespace importcontent
