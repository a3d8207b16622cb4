// Every package of the corpus is resolved and both passes over its main
// document run without error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "import_fixture.h"

namespace qzimport {
namespace {

TEST(Corpus, MainDocumentsResolveAndParse) {
  const std::filesystem::path root(QZ_CORPUS_DIR);
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".docx") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    ProbeImport probe(bytes);
    std::int32_t code = probe.RunIndex();
    if (code == 0) code = probe.RunMainDocument();
    EXPECT_EQ(code, 0) << entry.path();
    ++count;
  }
  EXPECT_GT(count, 0u);
}

}  // namespace
}  // namespace qzimport
