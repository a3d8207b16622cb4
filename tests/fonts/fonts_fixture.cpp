/*
 * Builds small word processing packages in memory, runs them through QZ_Import and turns the host
 * block that comes back into plain structs a test can compare. Parts gives a map of part names to
 * XML, which a test may change before Build zips it; Import takes those bytes and fills an
 * Imported with the code, the raw block and the runs. The remaining helpers pick values out of
 * font table XML by text search and read a font file's OS/2 table without going through the font
 * engine.
 */
#include "fonts_fixture.h"

#include <fstream>
#include <iterator>

#include "hostdoc/host_block_reader.h"
#include "include/qzdocx.h"
#include "platform/globalmem.h"
#include "platform/text.h"
#include "support/zip_builder.h"

namespace fonttest {

std::string Utf8(std::u16string_view text) { return plat::Utf16ToUtf8(text); }

PartMap Parts(std::string_view body, std::string_view fontTable) {
  PartMap parts;
  parts["[Content_Types].xml"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
      "<Override PartName=\"/word/fontTable.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml\"/>"
      "</Types>";
  parts["_rels/.rels"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
      "relationships/officeDocument\" Target=\"word/document.xml\"/>"
      "</Relationships>";
  std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  // The relationship and the part are added together, so without font table content the document
  // refers to no font table at all.
  if (!fontTable.empty()) {
    rels += "<Relationship Id=\"rIdF\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
            "2006/relationships/fontTable\" Target=\"fontTable.xml\"/>";
    parts["word/fontTable.xml"] = std::string("<?xml version=\"1.0\"?><w:fonts xmlns:w=\"") + kW +
                                  "\">" + std::string(fontTable) + "</w:fonts>";
  }
  parts["word/_rels/document.xml.rels"] = rels + "</Relationships>";
  parts["word/document.xml"] = std::string("<?xml version=\"1.0\"?><w:document xmlns:w=\"") + kW +
                               "\"><w:body>" + std::string(body) + "</w:body></w:document>";
  return parts;
}

std::vector<std::uint8_t> Build(const PartMap& parts) {
  qztest::ZipBuilder builder;
  for (const auto& [name, xml] : parts) builder.Add(name, xml);
  return builder.Build();
}

// Both arguments go in as raw markup, so a caller must escape & and < itself; xml:space keeps
// leading and trailing blanks in the text.
std::string TextRun(std::string_view rPr, std::string_view text) {
  return "<w:r><w:rPr>" + std::string(rPr) + "</w:rPr><w:t xml:space=\"preserve\">" +
         std::string(text) + "</w:t></w:r>";
}

std::string Paragraph(std::string_view runs) { return "<w:p>" + std::string(runs) + "</w:p>"; }

std::u16string Imported::Text() const {
  std::u16string text;
  for (const HostRun& r : runs) {
    for (char16_t c : r.text) {
      if (c >= 0x20) text.push_back(c);
    }
  }
  return text;
}

// The pointer points into runs, so it holds only while this Imported lives and its runs are not
// changed.
const HostRun* Imported::RunOf(char16_t c) const {
  for (const HostRun& r : runs) {
    if (r.text.find(c) != std::u16string::npos) return &r;
  }
  return nullptr;
}

Imported Import(const std::vector<std::uint8_t>& package) {
  Imported result;
  HB_FILTER_SETTINGS settings;
  settings.wVersion = 1800;
  settings.dwInputSize = static_cast<DWORD>(package.size());
  // The cell works both ways: it goes in holding 1800 and, on success, comes back holding the
  // global memory handle of the block.
  std::uint64_t cell = 1800;
  result.code = QZ_Import(nullptr, QZ_INVALID_HANDLE, package.data(), &cell, &settings, nullptr);
  if (result.code != 0) return result;
  auto* handle = reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(cell));
  const std::size_t size = plat::GlobalSize(handle);
  const auto* p = static_cast<const BYTE*>(plat::GlobalLock(handle));
  // The bytes are copied out before the handle is unlocked and freed, since p must not be used
  // after that.
  result.block.assign(p, p + size);
  plat::GlobalUnlock(handle);
  plat::GlobalFree(handle);
  CHostDocumentLayout layout;
  if (layout.Read(result.block.data(), result.block.size(), true) != 0) {
    // 100 and 101 are set here, not by QZ_Import, and tell a block that cannot be read back from a
    // failed import.
    result.code = 100;
    return result;
  }
  for (const BYTE* b : layout.blocks) {
    CHostBlockReader r;
    if (r.TryParse(b, layout.end, 0) != 0) {
      result.code = 101;
      return result;
    }
    const std::u16string_view text = r.Text();
    for (std::size_t i = 0; i < r.RunCount(); ++i) {
      const HB_CHAR_RUN run = r.Run(i);
      if (run.wLength == 0) continue;
      HB_CHAR_FORMAT_FULL f;
      // Format numbers and text starts count from 1 in the run record: wStart 1 is text index 0. A
      // wStart of 0 wraps to a huge value, fails the size test below and leaves the text empty.
      MakeCharFormat(f, r, run.wFormat - 1u);
      HostRun out;
      const std::size_t start = run.wStart - 1u;
      if (start < text.size()) out.text = std::u16string(text.substr(start, run.wLength));
      out.face = std::u16string(f.wszFaceName);
      out.ansiFace = std::string(f.szFaceName);
      out.charset = f.bCharSet;
      out.pitchAndFamily = f.bPitchAndFamily;
      out.height = f.sHeight;
      out.language = r.RunExt(i).wLanguage;
      result.runs.push_back(out);
    }
  }
  return result;
}

std::vector<std::string> FontElements(const std::string& fontTable) {
  std::vector<std::string> fonts;
  // The blank after the name keeps the enclosing w:fonts element from matching.
  for (std::size_t at = fontTable.find("<w:font "); at != std::string::npos;
       at = fontTable.find("<w:font ", at + 1)) {
    const std::size_t end = fontTable.find("</w:font>", at);
    fonts.push_back(fontTable.substr(at, end == std::string::npos ? std::string::npos : end - at));
  }
  return fonts;
}

std::string AttributeOf(const std::string& xml, const std::string& element,
                        const std::string& attribute) {
  const std::size_t at = xml.find("<" + element + " ");
  if (at == std::string::npos) return "";
  const std::size_t close = xml.find('>', at);
  const std::string tag = xml.substr(at, close - at);
  const std::size_t a = tag.find(" " + attribute + "=\"");
  if (a == std::string::npos) return "";
  // Skips the blank, the name, the equals sign and the quote: for w:val that is 5 + 3 = 8
  // characters.
  const std::size_t v = a + attribute.size() + 3;
  return tag.substr(v, tag.find('"', v) - v);
}

bool ReadOs2(const char* path, Os2Table& out) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> f((std::istreambuf_iterator<char>(in)), {});
  if (f.size() < 12) return false;
  // Font files are big-endian: bytes 01 02 give 0x0102, which is 258.
  const auto u16 = [&](std::size_t at) { return (f.at(at) << 8) | f.at(at + 1); };
  const auto u32 = [&](std::size_t at) {
    return (std::uint32_t(u16(at)) << 16) | std::uint32_t(u16(at + 2));
  };
  const int tables = u16(4);
  for (int i = 0; i < tables; ++i) {
    // The table directory follows the 12-byte header in 16-byte records, so record 2 starts at 12
    // + 32 = 44.
    const std::size_t rec = 12 + 16 * static_cast<std::size_t>(i);
    if (std::string(f.begin() + static_cast<std::ptrdiff_t>(rec),
                    f.begin() + static_cast<std::ptrdiff_t>(rec + 4)) != "OS/2") {
      continue;
    }
    // The offset in the record counts from the start of the file, not from the directory.
    const std::size_t os2 = u32(rec + 8);
    for (int k = 0; k < 10; ++k) out.panose[k] = f.at(os2 + 32 + static_cast<std::size_t>(k));
    for (int k = 0; k < 4; ++k) out.usb[k] = u32(os2 + 42 + 4 * static_cast<std::size_t>(k));
    // Version 0 of the table has no code page fields, so csb is then left as the caller passed it.
    if (u16(os2) >= 1) {
      out.csb[0] = u32(os2 + 78);
      out.csb[1] = u32(os2 + 82);
    }
    return true;
  }
  return false;
}

}  // namespace fonttest
