// Values of the real packages of the corpus: every creation and modification
// date parses, the language tags resolve, and every namespace URI of the
// Strict and Transitional schemas that the parts declare is a table row.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "package/zip.h"
#include "runtime/langtags.h"
#include "runtime/w3cdtf.h"
#include "xml/tokens.h"

namespace fs = std::filesystem;

namespace {

// Copies byte by byte without decoding UTF-8, which is enough for the ASCII of dates, language
// tags and namespace URIs.
std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A part that is absent or can't be extracted gives an empty string, so the searches on it find
// nothing and the counters stay as they are.
std::string Entry(const ZipPackage& zip, const char* name) {
  Part part;
  if (!zip.FindPartUtf8(name, part)) return {};
  std::vector<std::uint8_t> out;
  if (part.ExtractData(out) != kZipOk) return {};
  return std::string(out.begin(), out.end());
}

TEST(CorpusValues, DatesTagsAndNamespaces) {
  const fs::path corpus = QZ_CORPUS_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "corpus not found at " << corpus;

  // The second group is the element's text up to the next tag, which is what gets parsed.
  const std::regex dateRe("<dcterms:(created|modified)[^>]*>([^<]*)<");
  const std::regex langRe("<w:lang ([^>]*)>");
  const std::regex langAttrRe("w:(val|eastAsia|bidi)=\"([^\"]*)\"");
  const std::regex nsRe("xmlns(:[A-Za-z0-9]+)?=\"([^\"]*)\"");
  std::size_t dates = 0;
  std::size_t tags = 0;
  std::size_t resolved = 0;
  std::size_t uris = 0;
  for (const auto& item : fs::recursive_directory_iterator(corpus)) {
    if (!item.is_regular_file() || item.path().extension() != ".docx") continue;
    SCOPED_TRACE(item.path().string());
    std::ifstream in(item.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    ZipPackage zip;
    // A package that doesn't open is passed over without a failure; the minimum counts at the end
    // notice if too few were read.
    if (!zip.Open(bytes.data(), bytes.size())) continue;

    const std::string core = Entry(zip, "docProps/core.xml");
    for (std::sregex_iterator m(core.begin(), core.end(), dateRe), end; m != end; ++m) {
      CW3CDTFDate date;
      EXPECT_TRUE(date.Parse(Widen((*m)[2].str()))) << (*m)[2].str();
      ++dates;
    }
    for (const char* name : {"word/document.xml", "word/styles.xml"}) {
      const std::string xml = Entry(zip, name);
      for (std::sregex_iterator m(xml.begin(), xml.end(), langRe), end; m != end; ++m) {
        const std::string attrs = (*m)[1].str();
        for (std::sregex_iterator a(attrs.begin(), attrs.end(), langAttrRe); a != end; ++a) {
          const std::string tag = (*a)[2].str();
          ++tags;
          const LCID id = LookupLanguageTag(Widen(tag));
          // An unknown tag isn't an error by itself, but it was counted, so it lowers the share
          // that the last check compares with 97 in 100.
          if (id == 0) continue;
          ++resolved;
          std::u16string back;
          ASSERT_TRUE(LcidToLanguageTag(static_cast<std::uint16_t>(id), back)) << tag;
          // Compares ids and not text, so a tag whose table spelling differs from the document's
          // still passes.
          EXPECT_EQ(LookupLanguageTag(back), id) << tag;
        }
      }
      // Looks at the first 8192 bytes, enough to reach declarations at the start of the part. It
      // is a named copy because the regex iterators point into it.
      auto head = xml.substr(0, 8192);
      for (std::sregex_iterator m(head.begin(), head.end(), nsRe), end; m != end; ++m) {
        const std::string uri = (*m)[2].str();
        // rfind with position 0 tests for a prefix; namespaces outside the two schema families are
        // not expected in the table.
        if (uri.rfind("http://schemas.openxmlformats.org/", 0) != 0 &&
            uri.rfind("http://purl.oclc.org/ooxml/", 0) != 0)
          continue;
        ++uris;
        EXPECT_GE(FindNamespaceIndex(Widen(uri)), 0) << uri;
      }
    }
  }
  // Without these minimums the test would pass when the patterns or the packages yielded nothing.
  EXPECT_GT(dates, 100u);
  EXPECT_GT(tags, 500u);
  EXPECT_GT(uris, 500u);
  // A few tags are private or unknown ("x-none", "en-DE"); the rest resolve.
  EXPECT_GE(resolved * 100, tags * 97) << resolved << " of " << tags;
}

}  // namespace
