/*
 * Builds small word-processing packages in memory and runs the importer over them in two ways. The
 * string helpers nest into body markup, DrawingParts wraps that body in a full set of parts, and
 * BuildPackage zips them. ObjectProbe then drives single stages of CFImport and turns exceptions
 * into return codes, with 0 for success. Import instead goes through the public QZ_Import call,
 * copies the returned memory block and reads its layout, which Imported's methods walk to get at
 * the text.
 */
#include "object_probe.h"

#include <span>

#include "include/qzdocx.h"
#include "platform/globalmem.h"
#include "runtime/frame.h"
#include "support/zip_builder.h"

namespace drawingtest {

namespace {

// The arguments go into the attributes unescaped, so an ampersand or quote must already be escaped
// by the caller. TargetMode is written just for external targets; leaving it out means the target
// is a part of the package.
std::string Relationship(std::string_view id, std::string_view type, std::string_view target,
                         bool external = false) {
  return "<Relationship Id=\"" + std::string(id) + "\" Type=\"" + kRelBase + std::string(type) +
         "\" Target=\"" + std::string(target) + "\"" +
         (external ? " TargetMode=\"External\"" : "") + "/>";
}

}  // namespace

// Starts with a space and closes no tag, so the text can be put straight after an element name, as
// DrawingParts and ReadDrawing do.
std::string Declarations() {
  return std::string(" xmlns:w=\"") + kWNs + "\" xmlns:wp=\"" + kWpNs +
         "\" xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:pic=\"" +
         kPicNs + "\" xmlns:wps=\"" + kWpsNs +
         "\" xmlns:wp14=\"http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing\""
         " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
         " xmlns:qz19=\"http://schemas.qzdocx.org/word/2019/main\""
         " xmlns:qz23=\"http://schemas.qzdocx.org/word/2023/main\""
         " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";
}

std::string TinyPng() {
  static const unsigned char kPng[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44,
      0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F,
      0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8,
      0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00,
      0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  // The length is passed because the data contains zero bytes; building the string from the
  // pointer alone would stop at the first one.
  return std::string(reinterpret_cast<const char*>(kPng), sizeof kPng);
}

// The body is placed inside w:body as it stands, so it must be well-formed and may use the
// prefixes from Declarations. Its r:embed and similar references must use the relationship ids
// listed below.
PartMap DrawingParts(std::string_view body) {
  PartMap parts;
  // Defaults go by file extension. The main document needs its Override, or it would be typed as
  // plain application/xml like the other .xml parts.
  parts["[Content_Types].xml"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Default Extension=\"png\" ContentType=\"image/png\"/>"
      "<Default Extension=\"gif\" ContentType=\"image/gif\"/>"
      "<Default Extension=\"bin\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.oleObject\"/>"
      "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
      "</Types>";
  parts["_rels/.rels"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
      Relationship("rId1", "officeDocument", "word/document.xml") + "</Relationships>";
  // Targets resolve against the word folder, so ../customXml/item1.xml means customXml/item1.xml.
  // The ids cover differing cases: rIdPast climbs three levels from a folder one level deep and so
  // leaves the package root, rIdNoImage is an image relationship to an XML part, and rIdExt and
  // rIdLink are external.
  parts["word/_rels/document.xml.rels"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
      Relationship("rIdImg", "image", "media/image1.png") +
      Relationship("rIdGif", "image", "media/image2.gif") +
      Relationship("rIdExt", "image", "http://example.com/photo.png", true) +
      Relationship("rIdLink", "hyperlink", "http://example.com/page", true) +
      Relationship("rIdXml", "customXml", "../customXml/item1.xml") +
      Relationship("rIdPast", "image", "../../../etc/picture.png") +
      Relationship("rIdNoImage", "image", "media/notes.xml") +
      Relationship("rIdEmb", "oleObject", "embeddings/oleObject1.bin") + "</Relationships>";
  parts["word/media/image1.png"] = TinyPng();
  // Just the six-byte signature, with no image data after it.
  parts["word/media/image2.gif"] = "GIF89a";
  parts["word/media/notes.xml"] = "<notes/>";
  parts["customXml/item1.xml"] = "<chart>data</chart>";
  parts["word/embeddings/oleObject1.bin"] = std::string(1024, '\0');
  parts["word/document.xml"] = "<?xml version=\"1.0\"?><w:document" + Declarations() +
                               "><w:body>" + std::string(body) + "</w:body></w:document>";
  return parts;
}

// The package holds exactly what is in the map, so a caller can change or remove entries from
// DrawingParts before packing them.
std::vector<std::uint8_t> BuildPackage(const PartMap& parts) {
  qztest::ZipBuilder builder;
  for (const auto& [name, data] : parts) builder.Add(name, data);
  return builder.Build();
}

// docPr and blip are attribute text placed inside their start tags, while docPrContent is child
// markup. The size is in EMU, 914400 to the inch, and is written to both wp:extent and a:ext so
// that the two agree.
std::string InlinePicture(std::string_view docPr, std::string_view blip, std::int64_t cx,
                          std::int64_t cy, std::string_view docPrContent) {
  const std::string extent =
      "<wp:extent cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/>";
  return "<w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">" + extent +
         "<wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:docPr " + std::string(docPr) + ">" +
         std::string(docPrContent) +
         "</wp:docPr><wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/>"
         "</wp:cNvGraphicFramePr><a:graphic><a:graphicData uri=\"" +
         kPicNs +
         "\"><pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"image.png\"/><pic:cNvPicPr/>"
         "</pic:nvPicPr><pic:blipFill><a:blip " +
         std::string(blip) +
         "/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" "
         "y=\"0\"/><a:ext cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) +
         "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
         "</a:graphicData></a:graphic></wp:inline></w:drawing>";
}

// The children come before wp:docPr, so the caller supplies position, extent and wrapping there.
// The picture's own pic:spPr is empty, which leaves those children as the one place a size can
// come from.
std::string AnchoredPicture(std::string_view anchor, std::string_view children) {
  return "<w:drawing><wp:anchor " + std::string(anchor) + ">" + std::string(children) +
         "<wp:docPr id=\"7\" name=\"Floating\"/><a:graphic><a:graphicData uri=\"" + kPicNs +
         "\"><pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"f.png\"/><pic:cNvPicPr/>"
         "</pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rIdImg\"/></pic:blipFill><pic:spPr/>"
         "</pic:pic></a:graphicData></a:graphic></wp:anchor></w:drawing>";
}

// The usual nesting is Paragraph(RunOf(InlinePicture(...))), which gives a body for DrawingParts.
std::string RunOf(std::string_view drawing) { return "<w:r>" + std::string(drawing) + "</w:r>"; }

std::string Paragraph(std::string_view content) {
  return "<w:p>" + std::string(content) + "</w:p>";
}

// The base constructor runs before m_cell and m_settingsRecord are constructed, so it may keep
// their addresses but must not read through them.
ObjectProbe::ObjectProbe(const std::vector<std::uint8_t>& package)
    : CFImport(nullptr, INVALID_HANDLE_VALUE, nullptr, &m_cell, &m_settingsRecord, nullptr),
      m_package(package) {
  // Points into m_package, whose storage must therefore not be reallocated while the probe is in
  // use.
  m_memory = m_package.data();
  m_settingsRecord.wVersion = 1800;
  m_settingsRecord.dwInputSize = static_cast<DWORD>(m_package.size());
}

// Runs the stages that index the package, in order, without reading the document body. The first
// exception ends the sequence and its code is returned.
std::int32_t ObjectProbe::RunIndex() {
  try {
    Init();
    ReadContentTypes();
    ReadPackageRelationships();
    ResolveParts();
    return 0;
  } catch (...) {
    return flt::CurrentExceptionCode();
  }
}

// Parses a fragment with no package around it. The state and root handler must be set before
// ParseXml starts calling handlers, and the state returns to idle on success and failure alike, so
// one probe can parse again after an error.
std::int32_t ObjectProbe::Parse(std::string_view xml, ElementHandler root) {
  try {
    m_partState = kStateContentPass;
    InstallRootHandler(root);
    ParseXml(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(xml.data()),
                                           xml.size()));
    m_partState = kStateIdle;
    return 0;
  } catch (...) {
    m_partState = kStateIdle;
    return flt::CurrentExceptionCode();
  }
}

// Any other root element is passed over here without an error.
void ObjectProbe::RootDrawing() {
  if (IsWordElement(elem_idx::drawing)) StartDrawing();
}

std::int32_t ObjectProbe::ReadDrawing(std::string_view drawing) {
  std::string xml(drawing);
  // Finds the end of the tag name: in "<w:drawing><wp:inline" it is index 10, and the declarations
  // go in there. The input must begin with a start tag; with no delimiter at all, insert throws
  // std::out_of_range before Parse can catch it.
  const std::size_t end = xml.find_first_of(" >/", 1);
  xml.insert(end, Declarations());
  return Parse(xml, static_cast<ElementHandler>(&ObjectProbe::RootDrawing));
}

// The pre-scan pass must finish before the content pass; if it throws, the second is not run. The
// indexing stages of RunIndex are not repeated here.
std::int32_t ObjectProbe::RunMainDocument() {
  try {
    ReadMainDocument(kStatePreScan);
    ReadMainDocument(kStateContentPass);
    return 0;
  } catch (...) {
    return flt::CurrentExceptionCode();
  }
}

std::uint64_t ObjectProbe::MeasureObjectRecords(const ObjectList& objects, bool& hasLink,
                                                bool frameHead) {
  // Objects are appended before the base call, so they are kept even if measuring throws. The list
  // grows over calls, and objects measured twice appear twice.
  written.insert(written.end(), objects.begin(), objects.end());
  // The qualified name reaches the base version; without it this would call itself.
  return CFImport::MeasureObjectRecords(objects, hasLink, frameHead);
}

Imported Import(const std::vector<std::uint8_t>& package) {
  Imported result;
  HB_FILTER_SETTINGS settings;
  settings.wVersion = 1800;
  settings.dwInputSize = static_cast<DWORD>(package.size());
  // Passed in as 1800; on success it comes back holding a global memory handle.
  std::uint64_t cell = 1800;
  result.code = QZ_Import(nullptr, QZ_INVALID_HANDLE, package.data(), &cell, &settings, nullptr);
  // On failure the cell is not treated as a handle, and block and layout stay as constructed.
  if (result.code != 0) return result;
  auto* handle = reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(cell));
  const std::size_t size = plat::GlobalSize(handle);
  const auto* p = static_cast<const BYTE*>(plat::GlobalLock(handle));
  // The bytes must be copied before the unlock and free, after which p is no longer valid.
  result.block.assign(p, p + size);
  plat::GlobalUnlock(handle);
  plat::GlobalFree(handle);
  // Reads the copy, not the freed memory. The layout keeps raw pointers, so the block must not be
  // resized afterwards.
  const std::int32_t code = result.layout.Read(result.block.data(), result.block.size(), true);
  // A layout error is shifted to set it apart from the import's own code: 3 becomes 103.
  if (code != 0) result.code = 100 + code;
  return result;
}

std::u16string Imported::Text() const {
  std::u16string text;
  CHostBlockReader r;
  for (const BYTE* b : layout.blocks) {
    // One bad block discards the text gathered so far and returns the marker instead.
    if (r.TryParse(b, layout.end, 0) != 0) return u"<bad block>";
    // Keeps at most nChars units of the block's text; substr accepts a count longer than the
    // string.
    text.append(r.Text().substr(0, r.View().nChars));
  }
  return text;
}

// Checking for an empty list first matters, since front() on an empty container is undefined.
// False means either no blocks or a failed parse, and the reader should be used just when this
// returns true.
bool Imported::FirstBlock(CHostBlockReader& reader) const {
  return !layout.blocks.empty() &&
         reader.TryParse(layout.blocks.front(), layout.end, CHostBlockReader::kCollectNames) == 0;
}

}  // namespace drawingtest
