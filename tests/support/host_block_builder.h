// Hand-built host document blocks for tests: text blocks with any of their
// tables and sections, document records, section records and whole blocks.
// Every size, offset and count field that the builder writes is recorded by
// name with its place, so tests can damage exactly one field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hostdoc/records.h"

namespace testhb {

// Place and width of one field written into an image.
struct FieldRef {
  std::size_t offset = 0;
  std::size_t width = 0;  // 1, 2 or 4
};

// Bytes with named fields.
class CImage {
 public:
  std::vector<BYTE> bytes;
  std::map<std::string, FieldRef> fields;

  std::size_t Size() const { return bytes.size(); }
  void U8(BYTE v) { bytes.push_back(v); }
  void U16(WORD v);
  void U32(DWORD v);
  void Raw(const void* p, std::size_t n);
  void Zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
  void Utf16(std::u16string_view s, bool terminate = true);
  template <class T>
  void Record(const T& r) { Raw(&r, sizeof r); }
  // Writes a named 16- or 32-bit value.
  void NamedU16(const std::string& name, WORD v);
  void NamedU32(const std::string& name, DWORD v);
  // Records a field already written at `offset`.
  void Name(const std::string& name, std::size_t offset, std::size_t width);
  // Appends another image, its field names prefixed.
  void Append(const CImage& other, const std::string& prefix);

  bool Has(const std::string& name) const { return fields.count(name) != 0; }
  DWORD Get(const std::string& name) const;
  void Set(const std::string& name, DWORD value);
  void PatchU16(std::size_t offset, WORD v);
  void PatchU32(std::size_t offset, DWORD v);
};

// Exact-size heap copy of an image, so that a read one byte past its end is
// seen by the address sanitizer.
struct ExactCopy {
  explicit ExactCopy(const std::vector<BYTE>& b);
  std::unique_ptr<BYTE[]> data;
  std::size_t size = 0;
  const BYTE* begin() const { return data.get(); }
  const BYTE* end() const { return data.get() + size; }
};

// One text block.  Empty tables are filled with defaults: one character
// format, one paragraph format, paragraphs cut after every character 10 and
// a closing paragraph over the final unit, one run over the whole text.
struct TestTextBlock {
  std::u16string text;  // n characters; the final unit (0) is added
  bool wide = true;     // UTF-16; else one byte per character (low 8 bits)
  std::vector<HB_CHAR_RUN> runs;
  std::vector<HB_CHAR_RUN_EXT> runExts;  // defaulted to zero records
  std::vector<HB_CHAR_FORMAT> charFormats;
  std::vector<HB_CHAR_FORMAT_EXT> charFormatExts;
  std::vector<HB_PARAGRAPH> paragraphs;
  std::vector<HB_PARAGRAPH_EXT> paragraphExts;
  std::vector<HB_PARA_FORMAT> paraFormats;
  std::vector<HB_PARA_FORMAT_EXT> paraFormatExts;
  std::vector<std::vector<BYTE>> objects;        // HB_OBJECT heads with payloads
  std::vector<HB_OBJECT_EXT> objectExts;         // section 0x200 when not empty
  std::vector<std::vector<BYTE>> tables;         // counted in the head
  std::vector<HB_CELL_FORMAT_FULL> cellFormats;  // sections 0x400 with them
  std::vector<std::vector<BYTE>> fields;         // HB_FIELD heads with data
  std::optional<DWORD> codePage;                 // section 0x2
  std::optional<std::vector<std::vector<BYTE>>> tables2;  // section 0x20
  std::optional<std::vector<std::vector<BYTE>>> floats;   // section 0x40
  std::optional<std::vector<HB_BLOCK_NODE>> nodes;        // section 0x80
  std::optional<std::vector<std::u16string>> names;       // section 0x100
  std::optional<std::vector<std::vector<BYTE>>> tables3;  // section 0x800
  std::optional<std::vector<HB_MARK>> marks;              // section 0x1000
  bool extensions = true;  // sections 0x1, 0x4, 0x8, 0x10
  DWORD extraRest = 0;     // padding after the last section
};

// Fills the defaults described above and returns the block's bytes with the
// names "text", "rest", "runs", "charFormats", "paragraphs", "paraFormats",
// "objects", "tables", "cellFormats", "fields", "flags", "obj<i>.payload",
// "table<i>.rows", "table<i>.cells", "field<i>.size", "tables2.count",
// "floats.count", "float<i>.payload", "nodes.count", "names.count",
// "tables3.count", "marks.count", "codePage".
CImage BuildTextBlock(const TestTextBlock& spec);

// Records of variable size.
std::vector<BYTE> MakeObject(WORD kind, std::size_t payload, BYTE fill = 0xAB);
std::vector<BYTE> MakeFloat(WORD kind, WORD anchor, std::size_t payload);
std::vector<BYTE> MakeField(WORD id, BYTE kind, std::u16string_view data, DWORD param = 0);
// A table of rows x cells, cells covering [first, first + rows*cells) one
// position each, all with cell format `format`.
std::vector<BYTE> MakeTable(WORD rows, WORD cells, WORD first, WORD format);
std::vector<BYTE> MakePageObject(WORD kind, std::size_t size, DWORD trailing = 0);
HB_BLOCK_NODE MakeNode(WORD section, WORD first, WORD last);
HB_MARK MakeMark(LONG start, LONG end, WORD nameId);

// The document record: head counts and sizes are filled from the parts
// unless `keepHead` is set.
struct TestDocData {
  HB_DOCDATA_HEAD head{};
  std::u16string title;
  std::u16string basePath;
  std::vector<std::vector<BYTE>> styles;  // each begins with its 32-bit size
  std::vector<std::u16string> names;
  std::vector<HB_MARK> marks;
  bool keepHead = false;
};
// The size word and the image; names "size", "headSize", "titleBytes",
// "basePathBytes", "styleCount", "nameCount", "nameBytes", "markCount",
// "style<i>.size".
CImage BuildDocData(const TestDocData& spec);

// A section record.  Stories are given per record slot s; for the even-page
// slots (4, 5) a link of 0 writes the story, another link writes the link
// alone.
struct TestSection {
  HB_SECTION head{};  // parts, sizes and links are filled from the fields below
  std::optional<TestTextBlock> stories[hb::kSlotCount];
  WORD links[hb::kSlotCount] = {};
  std::optional<std::vector<std::vector<BYTE>>> objects[hb::kSlotCount];
  bool pageBlock = true;
  HB_SECTION_PAGE page{};
  std::vector<LONG> columnWidths;    // flag 0x1000 when not empty
  std::vector<LONG> columnSpacings;  // flag 0x2000 when not empty
  std::optional<HB_PAGE_BORDER> border;
  DWORD headSize = 50;
};
// Names "total", "headSize", "parts", "columns", "story<s>.*", "objects<s>.count".
CImage BuildSection(const TestSection& spec);

struct TestDocument {
  WORD version = hb::kHostVersion;
  std::vector<TestTextBlock> blocks;
  std::vector<std::vector<BYTE>> altObjects;  // document-level list
  TestDocData docData;
  std::vector<TestSection> sections;
};
// The whole block; names "version", "blockCount", "firstBlock", "altCount",
// "altOffset", "block<i>.*", "alt<i>.size", "reserved", "doc.*",
// "sectionCount", "sec<i>.*".
CImage BuildDocument(const TestDocument& spec);

// A small document with two paragraphs in one block, one section with a
// header story, a document record with a title and two names.
TestDocument SampleDocument();

}  // namespace testhb
