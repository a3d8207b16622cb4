// What the export reads from the host document before writing: the title of
// the document record, the document path from the settings record or the
// document record, and the hyperlink base made from it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "export/cfexport.h"
#include "export_support.h"
#include "platform/globalmem.h"

namespace {

// The title as written into /docProps/core.xml ("<none>" without one).
std::string ExportedTitle(const testhb::CImage& image) {
  exptest::ExportResult r = exptest::ExportBytes(image.bytes);
  EXPECT_EQ(r.code, 0);
  const auto core = r.parts.find("docProps/core.xml");
  if (core == r.parts.end()) return "<none>";
  const std::string& xml = core->second;
  if (xml.find("<dc:title/>") != std::string::npos) return "";
  const std::size_t a = xml.find("<dc:title>");
  if (a == std::string::npos) return "<none>";
  const std::size_t b = xml.find("</dc:title>", a);
  return xml.substr(a + 10, b - a - 10);
}

// The document record's title is taken when a NUL ends it inside its bytes,
// also when it is empty; bytes of 2 or fewer give none.
TEST(ExportDocumentRecord, Title) {
  testhb::TestDocument d = exptest::OneBlock(u"text");
  d.docData.title = u"Report";
  EXPECT_EQ(ExportedTitle(testhb::BuildDocument(d)), "Report");
  d.docData.title = std::u16string(1, u'\0');  // four bytes, both units NUL
  EXPECT_EQ(ExportedTitle(testhb::BuildDocument(d)), "");
  d.docData.title = u"ab";
  testhb::CImage noNul = testhb::BuildDocument(d);
  noNul.Set("doc.titleBytes", 4);  // "ab" without its NUL
  EXPECT_EQ(ExportedTitle(noNul), "<none>");
  noNul.Set("doc.titleBytes", 2);
  EXPECT_EQ(ExportedTitle(noNul), "<none>");
}

// An export read as far as its document settings.
struct Reader {
  Reader(const std::vector<BYTE>& bytes, const char16_t* settingsBasePath) {
    block = plat::GlobalAlloc(0, bytes.size());
    std::copy(bytes.begin(), bytes.end(), static_cast<BYTE*>(plat::GlobalLock(block)));
    plat::GlobalUnlock(block);
    settings.wVersion = hb::kHostVersion;
    settings.lPageWidth = 0;
    settings.sMarginLeft = settings.sMarginTop = settings.sMarginRight = settings.sMarginBottom = -1;
    settings.crPage = hb::kColorNone;
    if (settingsBasePath != nullptr) {
      path = settingsBasePath;
      settings.pszBasePath = static_cast<ULONGLONG>(reinterpret_cast<std::uintptr_t>(path.c_str()));
    }
    exporter = std::make_unique<CFExport>(block, INVALID_HANDLE_VALUE, &out, &settings, &size);
    exporter->BeginDocument();
    exporter->ReadDocumentSettings();
  }
  ~Reader() {
    exporter.reset();
    plat::GlobalFree(block);
  }
  std::string HyperlinkBase() const {
    const CDocumentInfo& info = exporter->DocumentInfo();
    if (!(info.presence & hb::kHasHyperlinkBase)) return "<none>";
    return std::string(info.hyperlinkBase.begin(), info.hyperlinkBase.end());
  }
  HGLOBAL block = nullptr;
  HGLOBAL out = nullptr;
  std::uint32_t size = 0;
  HB_FILTER_SETTINGS settings{};
  std::u16string path;
  std::unique_ptr<CFExport> exporter;
};

// The document path comes from the settings record's base path, else from
// the document record's; the hyperlink base is that path as the host takes
// a path (a file URI of a drive or a server as the path itself, backslashes
// in drive and server paths).
TEST(ExportDocumentRecord, DocumentPathAndHyperlinkBase) {
  struct Case {
    const char* name;
    const char16_t* settings;  // null: no base path in the settings
    const char16_t* record;    // the document record's base path ("" none)
    const char* hyperlinkBase;
  };
  const Case cases[] = {
      {"drive path of the settings", u"C:\\Docs\\Reports", u"", "C:\\Docs\\Reports\\"},
      {"file URI of a drive", u"file:///C:/Docs/My%20Reports", u"", "C:\\Docs\\My Reports\\"},
      {"web address copied", u"http://example.com/docs", u"", "http://example.com/docs/"},
      {"the document record's when the settings give none", nullptr, u"D:\\Work",
       "D:\\Work\\"},
      {"the settings' before the document record's", u"C:\\A", u"D:\\B", "C:\\A\\"},
      {"no path", nullptr, u"", "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testhb::TestDocument d = exptest::OneBlock(u"text");
    d.docData.basePath = c.record;
    Reader r(testhb::BuildDocument(d).bytes, c.settings);
    EXPECT_EQ(r.HyperlinkBase(), c.hyperlinkBase);
    EXPECT_EQ(r.exporter->DocumentPath().present(), std::string(c.hyperlinkBase) != "<none>");
  }
  // A base path of the document record without its NUL is not taken.
  testhb::TestDocument d = exptest::OneBlock(u"text");
  d.docData.basePath = u"D:\\x";
  testhb::CImage image = testhb::BuildDocument(d);
  image.Set("doc.basePathBytes", 8);
  Reader r(image.bytes, nullptr);
  EXPECT_EQ(r.HyperlinkBase(), "<none>");
  image.Set("doc.basePathBytes", 10);
  Reader whole(image.bytes, nullptr);
  EXPECT_EQ(whole.HyperlinkBase(), "D:\\x\\");
}

}  // namespace
