// Fixtures of the drawing-object tests: packages with pictures, links and
// host widgets, an importer that reads w:drawing fragments in the content
// pass of such a package and shows the records it made, and the import of a
// package through the public entry read back as host blocks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hostdoc/host_block_reader.h"
#include "hostdoc/records.h"
#include "import/cfimport.h"

namespace drawingtest {

using PartMap = std::map<std::string, std::string>;

inline constexpr const char* kWNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr const char* kWpNs =
    "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
inline constexpr const char* kPicNs = "http://schemas.openxmlformats.org/drawingml/2006/picture";
inline constexpr const char* kWpsNs = "http://schemas.microsoft.com/office/word/2010/wordprocessingShape";
inline constexpr const char* kChartNs = "http://schemas.openxmlformats.org/drawingml/2006/chart";
inline constexpr const char* kRelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Relationships of the fixture's main part: rIdImg (media/image1.png),
// rIdGif (media/image2.gif), rIdExt (an external picture), rIdLink (an
// external hyperlink), rIdXml (customXml/item1.xml), rIdPast (a picture
// whose target climbs past the package root), rIdNoImage (a picture part of
// a content type that is no image), rIdEmb (embeddings/oleObject1.bin).
PartMap DrawingParts(std::string_view body);
std::vector<std::uint8_t> BuildPackage(const PartMap& parts);

// The namespace declarations of a fixture's body elements.
std::string Declarations();

// An inline picture of `cx` by `cy` EMU; `docPr` goes into wp:docPr's
// attributes (id and name), `docPrContent` inside it, `blip` is a:blip's
// attributes.
std::string InlinePicture(std::string_view docPr = "id=\"1\" name=\"Picture 1\"",
                          std::string_view blip = "r:embed=\"rIdImg\"",
                          std::int64_t cx = 635000, std::int64_t cy = 317500,
                          std::string_view docPrContent = "");
// An anchored picture: `anchor` holds the attributes of wp:anchor and
// `children` the children before a:graphic (extent included when wanted).
std::string AnchoredPicture(std::string_view anchor, std::string_view children);
// A run holding the drawing.
std::string RunOf(std::string_view drawing);
std::string Paragraph(std::string_view content);

class ObjectProbe : public CFImport {
 public:
  explicit ObjectProbe(const std::vector<std::uint8_t>& package);

  // Init and the package index (the main part's relationships).
  std::int32_t RunIndex();
  // Reads a fragment whose root is a w:drawing (declarations added) in the
  // content pass, as a run's drawing.  Returns the result code.
  std::int32_t ReadDrawing(std::string_view drawing);
  // Reads `xml` with `root` as the root element's handler.
  std::int32_t Parse(std::string_view xml, ElementHandler root);
  // Both passes over the main part; the inline objects of every block
  // written are kept in `written`.
  std::int32_t RunMainDocument();

  void RootDrawing();
  void RootObjectEmbed() { StartObjectEmbed(); }
  void RootOleObject() { StartOleObject(); }

  std::uint64_t MeasureObjectRecords(const ObjectList& objects, bool& hasLink,
                                     bool frameHead) override;

  CSubDoc& Story() { return *m_story; }
  FI_DRAWING_STATE& Drawing() { return m_drawing; }
  std::u16string_view DocumentName(DWORD id) const { return documentNames.Get(id); }
  std::uint32_t& Options() { return m_drawing.options; }
  ObjectList written;

  using CFImport::m_storyKind;
  using CFImport::m_headerReference;

 private:
  std::vector<std::uint8_t> m_package;
  std::uint64_t m_cell = 1800;
  HB_FILTER_SETTINGS m_settingsRecord;
};

// A package imported through QZ_Import, kept as its block.
struct Imported {
  std::int32_t code = -1;
  std::vector<BYTE> block;
  CHostDocumentLayout layout;

  // The main story's text, every block joined, without the closing units.
  std::u16string Text() const;
  // The first main text block read with its names.
  bool FirstBlock(CHostBlockReader& reader) const;
};
Imported Import(const std::vector<std::uint8_t>& package);

// A 1x1 PNG.
std::string TinyPng();

}  // namespace drawingtest
