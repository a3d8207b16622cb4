// Parts are inflated while they are parsed.  A damaged entry still gives the
// code of its extraction (3 or 4) whatever the reader made of the bytes it
// got before the damage showed, and an intact entry the code of its XML or of
// the handler that refused it; the main part is read twice, once per pass.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "import_fixture.h"
#include "include/qzdocx.h"
#include "platform/globalmem.h"

namespace qzimport {
namespace {

std::uint16_t Import(const std::vector<std::uint8_t>& bytes) {
  HB_FILTER_SETTINGS settings;
  settings.wVersion = 1800;
  settings.dwInputSize = static_cast<DWORD>(bytes.size());
  std::uint64_t cell = 1800;
  const std::uint16_t rc =
      QZ_Import(nullptr, QZ_INVALID_HANDLE, bytes.data(), &cell, &settings, nullptr);
  if (rc != 0) {
    EXPECT_EQ(cell, 0u);
  }
  if (cell != 0) QZ_GlobalFree(reinterpret_cast<QZ_HGLOBAL>(static_cast<std::uintptr_t>(cell)));
  return rc;
}

// A body of many paragraphs, so the main part spans many inflated pieces.
std::string LongBody(std::size_t paragraphs) {
  std::string body;
  for (std::size_t i = 0; i < paragraphs; ++i) {
    body += "<w:p><w:r><w:t>paragraph " + std::to_string(i) + " with some text</w:t></w:r></w:p>";
  }
  return body;
}

struct Case {
  const char* what;
  std::string part;                              // the entry damaged
  std::function<void(std::string&)> editXml;     // changes the part's XML first
  std::function<void(qztest::ZipEntry&)> damage;  // then its entry
  std::uint16_t expected;
};

std::vector<std::uint8_t> Build(const Case& c, const std::string& body) {
  PartMap parts = MinimalParts(body);
  if (c.editXml) c.editXml(parts[c.part]);
  qztest::ZipBuilder builder;
  for (const auto& [name, xml] : parts) {
    qztest::ZipEntry& entry = builder.Add(name, xml);
    if (name == c.part && c.damage) c.damage(entry);
  }
  return builder.Build();
}

void BadCrc(qztest::ZipEntry& e) { e.crc = qztest::Crc32(e.data) ^ 0x10; }

void CutStream(qztest::ZipEntry& e) {
  std::vector<std::uint8_t> raw = qztest::RawDeflate(e.data);
  raw.resize(raw.size() * 3 / 4);
  e.rawData = raw;
}

// The XML ends badly: its last end tag is wrong.
void BreakEnd(std::string& xml) { xml.replace(xml.rfind("</w:document>"), 13, "</w:docu>"); }
// The XML breaks early, in its first piece.
void BreakStart(std::string& xml) { xml.replace(xml.find("<w:body>"), 8, "<w:body <"); }
// The root is not a document: the root handler refuses it with code 1.
void WrongRoot(std::string& xml) {
  xml.replace(xml.find("<w:document"), 11, "<w:dokument");
  xml.replace(xml.rfind("</w:document>"), 13, "</w:dokument>");
}

// The XML as UTF-16, which the first pass leaves to the full reader.
void ToUtf16(std::string& xml) {
  const std::size_t end = xml.find("?>");
  const std::string rest = end == std::string::npos ? xml : xml.substr(end + 2);
  const std::string declared = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + rest;
  xml = "\xFF\xFE";
  for (const char c : declared) {
    xml.push_back(c);
    xml.push_back('\0');
  }
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"intact", "word/document.xml", nullptr, nullptr, 0},
      {"main part CRC mismatch", "word/document.xml", nullptr, BadCrc, 4},
      {"main part CRC mismatch behind a descriptor", "word/document.xml", nullptr,
       [](qztest::ZipEntry& e) {
         e.dataDescriptor = true;
         e.centralCrc = qztest::Crc32(e.data) ^ 1;
       },
       4},
      {"main part stream cut short", "word/document.xml", nullptr, CutStream, 4},
      {"main part declares more than its stream gives", "word/document.xml", nullptr,
       [](qztest::ZipEntry& e) { e.uncompressedSize = static_cast<std::uint32_t>(e.data.size() + 1); },
       4},
      {"main part declares less than its stream gives", "word/document.xml", nullptr,
       [](qztest::ZipEntry& e) { e.uncompressedSize = static_cast<std::uint32_t>(e.data.size() - 1); },
       4},
      {"main part of an unsupported method", "word/document.xml", nullptr,
       [](qztest::ZipEntry& e) { e.methodField = 12; }, 4},
      {"ill-formed at the end", "word/document.xml", BreakEnd, nullptr, 2},
      {"ill-formed at the start", "word/document.xml", BreakStart, nullptr, 2},
      {"ill-formed at the end and a CRC mismatch", "word/document.xml", BreakEnd, BadCrc, 4},
      {"ill-formed at the start and a CRC mismatch", "word/document.xml", BreakStart, BadCrc, 4},
      {"ill-formed at the start and a cut stream", "word/document.xml", BreakStart, CutStream, 4},
      {"root refused", "word/document.xml", WrongRoot, nullptr, 1},
      {"root refused and a CRC mismatch", "word/document.xml", WrongRoot, BadCrc, 4},
      // Left by the first pass to the full reader, which checks the sum.
      {"UTF-16 main part", "word/document.xml", ToUtf16, nullptr, 0},
      {"UTF-16 main part and a CRC mismatch", "word/document.xml", ToUtf16, BadCrc, 4},
      {"content types CRC mismatch", "[Content_Types].xml", nullptr, BadCrc, 4},
      {"package relationships stream cut short", "_rels/.rels", nullptr, CutStream, 4},
  };
  return cases;
}

TEST(StreamedParts, DamagedEntriesKeepTheirExtractionCodes) {
  // A short main part (one piece) and a long one (many pieces).
  for (const std::size_t paragraphs : {std::size_t{1}, std::size_t{20000}}) {
    const std::string body = LongBody(paragraphs);
    for (const Case& c : Cases()) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(paragraphs) + " paragraphs");
      EXPECT_EQ(Import(Build(c, body)), c.expected);
    }
  }
}

TEST(StreamedParts, StoredAndDescriptorMainPartsImport) {
  const std::string body = LongBody(5000);
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    PartMap parts = MinimalParts(body);
    qztest::ZipBuilder builder;
    for (const auto& [name, xml] : parts) {
      const bool main = name == "word/document.xml";
      auto& e = builder.Add(name, xml,
                            main && variant == 0 ? qztest::Method::Store : qztest::Method::Deflate);
      if (main && variant == 1) e.dataDescriptor = true;
      if (main && variant == 2) e.crc = qztest::Crc32(e.data) ^ 1;  // one byte off, stored
    }
    EXPECT_EQ(Import(builder.Build()), variant == 2 ? 4 : 0);
  }
}

}  // namespace
}  // namespace qzimport

namespace qzimport {
namespace {

// The host block a package imports to, empty on failure.
std::vector<std::uint8_t> ImportBlock(const std::vector<std::uint8_t>& bytes, std::uint16_t& rc) {
  HB_FILTER_SETTINGS settings;
  settings.wVersion = 1800;
  settings.dwInputSize = static_cast<DWORD>(bytes.size());
  std::uint64_t cell = 1800;
  rc = QZ_Import(nullptr, QZ_INVALID_HANDLE, bytes.data(), &cell, &settings, nullptr);
  std::vector<std::uint8_t> out;
  if (cell == 0) return out;
  auto handle = reinterpret_cast<QZ_HGLOBAL>(static_cast<std::uintptr_t>(cell));
  const auto* p = static_cast<const std::uint8_t*>(QZ_GlobalLock(handle));
  out.assign(p, p + QZ_GlobalSize(handle));
  QZ_GlobalUnlock(handle);
  QZ_GlobalFree(handle);
  return out;
}

std::vector<std::uint8_t> WithMainPart(const std::string& body,
                                       const std::function<std::string(const std::string&)>& edit) {
  PartMap parts = MinimalParts(body);
  parts["word/document.xml"] = edit(parts["word/document.xml"]);
  return BuildPackage(parts);
}

std::string Utf16Le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (const char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

std::string Redeclare(const std::string& xml, const std::string& declaration) {
  const std::size_t end = xml.find("?>");
  return end == std::string::npos ? declaration + xml : declaration + xml.substr(end + 2);
}

// The first pass over the main part may be read by a quicker scanner; a part
// it does not read (another encoding, a document type) is read by the full
// reader instead, with the same result as before.
TEST(StreamedParts, MainPartsInOtherEncodingsImportAlike) {
  const std::string body =
      "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t>centred</w:t></w:r></w:p>"
      "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
      "<w:p><w:pPr><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:pPr></w:p>"
      "<w:p><w:r><w:t>last</w:t></w:r></w:p>";
  std::uint16_t rc = 99;
  const std::vector<std::uint8_t> plain =
      ImportBlock(WithMainPart(body, [](const std::string& x) { return x; }), rc);
  ASSERT_EQ(rc, 0);
  ASSERT_FALSE(plain.empty());
  const std::function<std::string(const std::string&)> variants[] = {
      [](const std::string& x) { return Utf16Le(Redeclare(x, "<?xml version=\"1.0\" encoding=\"UTF-16\"?>")); },
      [](const std::string& x) { return Redeclare(x, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"); },
      [](const std::string& x) { return Redeclare(x, "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?>"); },
      [](const std::string& x) { return Redeclare(x, "<!-- made by hand -->\r\n"); },
  };
  for (std::size_t i = 0; i < std::size(variants); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ImportBlock(WithMainPart(body, variants[i]), rc), plain);
    EXPECT_EQ(rc, 0);
  }
  // A document type is refused, and a fault deep in a run (content the
  // first pass passes over) is still found.
  const std::function<std::string(const std::string&)> bad[] = {
      [](const std::string& x) { return Redeclare(x, "<?xml version=\"1.0\"?><!DOCTYPE w:document>"); },
      [](const std::string& x) {
        std::string y = x;
        y.replace(y.find("<w:t>cell</w:t>"), 15, "<w:t>cell</w:x>");
        return y;
      },
      [](const std::string& x) {
        std::string y = x;
        y.replace(y.find("<w:t>last</w:t>"), 15, "<w:t>&bad;</w:t>");
        return y;
      },
      // Broken attributes in tags whose attributes the first pass does not
      // read: one it reports to its handlers, one inside a run it declines.
      [](const std::string& x) {
        std::string y = x;
        y.replace(y.find("w:val=\"center\""), 14, "w:val=center");
        return y;
      },
      [](const std::string& x) {
        std::string y = x;
        y.replace(y.find("<w:t>last</w:t>"), 15, "<w:t a='1'b='2'>last</w:t>");
        return y;
      },
      // Bytes its declared encoding cannot convert: once taken for the end
      // of the part, which then imported cut short with code 0.
      [](const std::string& x) {
        std::string y = Redeclare(x, "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>");
        y.replace(y.find("<w:t>last</w:t>"), 15, "<w:t>la\x82\xff</w:t>");
        return y;
      },
  };
  for (std::size_t i = 0; i < std::size(bad); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(ImportBlock(WithMainPart(body, bad[i]), rc).empty());
    EXPECT_EQ(rc, 2);
  }
}

}  // namespace
}  // namespace qzimport

namespace qzimport {
namespace {

std::string ManyAttributes(std::size_t count) {
  std::string tag;
  for (std::size_t i = 0; i < count; ++i) tag += " a" + std::to_string(i) + "=\"" + std::string(8, 'v') + "\"";
  return tag;
}

// A start tag with very many attributes costs the full reader time that grows
// with the square of their number (seconds for a few hundred thousand): it is
// refused with code 2 before the reader sees it, in the main part and in any
// large part; a tag below the limit imports as before.
TEST(StreamedParts, StartTagsWithVeryManyAttributesAreRefused) {
  std::uint16_t rc = 99;
  for (const std::size_t count : {std::size_t{9000}, std::size_t{20000}}) {
    SCOPED_TRACE(count);
    const std::uint16_t expected = count > 10000 ? 2 : 0;
    // In the main part, in a run the pre-scan passes over.
    PartMap parts = MinimalParts("<w:p><w:r" + ManyAttributes(count) + "><w:t>x</w:t></w:r></w:p>");
    ImportBlock(BuildPackage(parts), rc);
    EXPECT_EQ(rc, expected);
    // In the package relationships, padded to a large part.
    parts = MinimalParts("<w:p/>");
    std::string& rels = parts["_rels/.rels"];
    rels.replace(rels.find("<Relationship "), 14, "<Relationship" + ManyAttributes(count) + " ");
    rels.insert(rels.find("</Relationships>"), "<!--" + std::string(300000, ' ') + "-->");
    ImportBlock(BuildPackage(parts), rc);
    EXPECT_EQ(rc, expected);
  }
}

}  // namespace
}  // namespace qzimport
