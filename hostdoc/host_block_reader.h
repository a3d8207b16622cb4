// Reading the host document block: one text block at a time
// (CHostBlockReader), the document record and the section records, and the
// whole block's outer layout (CHostDocumentLayout).
//
// The block comes from the caller and is trusted no more than a file: every
// offset, size, count and index is checked against the bounds it must lie in
// before it is used, sums are taken in 64 bits, and strings are measured
// inside their own area.  Structural faults raise the filter error (1 for a
// bad header or empty tables, 2 for inconsistent content, 9 where a section
// or name list overruns its record); nothing is written into the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hostdoc/records.h"
#include "hostdoc/string_list.h"
#include "hostdoc/text_layout.h"
#include "platform/types.h"
#include "runtime/error.h"

// Parsed view of one host text block.
struct HB_BLOCK_VIEW {
  const BYTE* pNext = nullptr;      // where the following block begins
  WORD nChars = 0;                  // character count n (text holds n + 1 units)
  HB_TABLE_HEADER header{};         // rest size, nine counts and flags
  UINT codePage = 0;                // code page of single-byte text (0 for UTF-16)
  WORD nTables2 = 0;                // counts of the counted sections
  WORD nFloats = 0;
  WORD nNodes = 0;
  WORD nNames = 0;
  WORD nTables3 = 0;
  WORD nMarks = 0;
  UINT bytesPerChar = 0;            // 1 or 2
  std::size_t blockSize = 0;        // from the text word to pNext
  std::size_t objectBytes = 0;      // byte sizes of the variable-length parts
  std::size_t tableBytes = 0;
  std::size_t fieldBytes = 0;
  std::size_t tables2Bytes = 0;
  std::size_t floatBytes = 0;
  std::size_t nameBytes = 0;
  std::size_t tables3Bytes = 0;
  const BYTE* pBlock = nullptr;     // the text word
  const char16_t* pText = nullptr;  // UTF-16 text, n + 1 units (reader's copy)
  const BYTE* pTableHeader = nullptr;
  const BYTE* pRuns = nullptr;
  const BYTE* pCharFormats = nullptr;
  const BYTE* pParagraphs = nullptr;
  const BYTE* pParaFormats = nullptr;
  const BYTE* pObjects = nullptr;
  const BYTE* pTables = nullptr;
  const BYTE* pCellFormats = nullptr;
  const BYTE* pFields = nullptr;
  const BYTE* pCharFormatExt = nullptr;
  const BYTE* pCodePage = nullptr;
  const BYTE* pParaFormatExt = nullptr;
  const BYTE* pRunExt = nullptr;
  const BYTE* pParagraphExt = nullptr;
  const BYTE* pTables2 = nullptr;   // first record (after the count)
  const BYTE* pFloats = nullptr;    // first record (after the count)
  const BYTE* pNodes = nullptr;     // in the block, or the reader's copy
  const BYTE* pNames = nullptr;     // first string (after the count)
  const BYTE* pObjectExt = nullptr;
  const BYTE* pCellFormatExt = nullptr;
  const BYTE* pTables3 = nullptr;   // first record (after the count)
  const BYTE* pMarks = nullptr;     // first record (after the count)
  const BYTE* pStoredText = nullptr;  // the text as stored in the block
};

// One variable-length record of a text block: its head and its size.
struct HB_RECORD_REF {
  const BYTE* p = nullptr;
  std::size_t size = 0;  // head and payload
};

class CHostBlockReader {
 public:
  // Option bits of Parse.
  enum : DWORD {
    kCollectNames = 0x1,  // append the block's names to Names()
    kFillAbsent = 0x2,    // give absent tables the address where they would begin
  };

  CHostBlockReader() = default;
  CHostBlockReader(const CHostBlockReader&) = delete;
  CHostBlockReader& operator=(const CHostBlockReader&) = delete;
  ~CHostBlockReader() = default;

  // Parses the text block at `block`, which must lie inside [block, limit).
  // Raises the filter error on a malformed block (the view is then empty):
  // `overrun` when the block runs past the limit (2 by default; a story
  // inside a section record gives 9, the record's code for a part that
  // overruns it), 1 for empty tables, 2 for the other inconsistencies.
  void Parse(const BYTE* block, const BYTE* limit, DWORD& options,
             std::int32_t overrun = flt::error::kInvalidContent);
  // Parses the block at the view's next-block address, inside the limit of
  // the previous parse.
  void ParseNext(DWORD& options);
  // The same, returning the result code instead of raising it (3 for memory).
  std::int32_t TryParse(const BYTE* block, const BYTE* limit, DWORD options) noexcept;

  void Reset() noexcept;
  void ClearView() noexcept { m_view = HB_BLOCK_VIEW{}; }
  void CopyFrom(const CHostBlockReader& other);

  // Section nodes: private copies once changed.
  void MakeNodesWritable();
  void RemoveNode(UINT index);
  // Sets the last position of node a (0-based) to b; the following nodes start
  // at b + 1, and nodes that fall inside the moved range are removed (their
  // original 1-based indexes in firstRemoved..lastRemoved, 0 when none).
  void SetNodeEnd(UINT a, WORD b, UINT& firstRemoved, UINT& lastRemoved);

  // Checks the block's content: indexes of formats, names and cell formats,
  // positions of runs, paragraphs, cells, nodes, marks and anchors.  Returns 0
  // or 2.  `sectionCount` bounds the node section numbers when not 0; with
  // `nodes` false the section nodes are not examined.
  std::int32_t CheckContent(UINT sectionCount = 0, bool nodes = true) const noexcept;

  const HB_BLOCK_VIEW& View() const noexcept { return m_view; }
  bool IsParsed() const noexcept { return m_view.pBlock != nullptr; }
  const BYTE* Limit() const noexcept { return m_limit; }

  // The text, n + 1 units.
  std::u16string_view Text() const noexcept {
    return m_view.pText ? std::u16string_view(m_view.pText, std::size_t{m_view.nChars} + 1)
                        : std::u16string_view();
  }
  WORD RunCount() const noexcept { return m_view.header.wRuns; }
  WORD CharFormatCount() const noexcept { return m_view.header.wCharFormats; }
  WORD ParagraphCount() const noexcept { return m_view.header.wParagraphs; }
  WORD ParaFormatCount() const noexcept { return m_view.header.wParaFormats; }
  WORD ObjectCount() const noexcept { return m_view.header.wObjects; }
  WORD CellFormatCount() const noexcept { return m_view.header.wCellFormats; }
  WORD FieldCount() const noexcept { return m_view.header.wFields; }
  WORD Flags() const noexcept { return m_view.header.wFlags; }
  WORD NodeCount() const noexcept { return m_view.nNodes; }

  // Records by 0-based index; a zeroed record for an index out of range.
  HB_CHAR_RUN Run(std::size_t i) const noexcept;
  HB_CHAR_RUN_EXT RunExt(std::size_t i) const noexcept;
  HB_CHAR_FORMAT CharFormat(std::size_t i) const noexcept;
  HB_CHAR_FORMAT_EXT CharFormatExt(std::size_t i) const noexcept;
  HB_PARAGRAPH Paragraph(std::size_t i) const noexcept;
  HB_PARAGRAPH_EXT ParagraphExt(std::size_t i) const noexcept;
  HB_PARA_FORMAT ParaFormat(std::size_t i) const noexcept;
  HB_PARA_FORMAT_EXT ParaFormatExt(std::size_t i) const noexcept;
  HB_CELL_FORMAT CellFormat(std::size_t i) const noexcept;
  HB_CELL_FORMAT_EXT CellFormatExt(std::size_t i) const noexcept;
  HB_OBJECT_EXT ObjectExt(std::size_t i) const noexcept;
  HB_BLOCK_NODE Node(std::size_t i) const noexcept;
  HB_MARK Mark(std::size_t i) const noexcept;
  HB_CODE_PAGE CodePageRecord() const noexcept;

  // Variable-length records (heads with their payloads).
  const std::vector<HB_RECORD_REF>& Objects() const noexcept { return m_objects; }
  const std::vector<HB_RECORD_REF>& Fields() const noexcept { return m_fields; }
  const std::vector<HB_RECORD_REF>& Floats() const noexcept { return m_floats; }
  // Table list 0: the tables counted in the head; 1: section 0x20; 2: 0x800.
  const std::vector<HB_RECORD_REF>& Tables(int list) const noexcept;
  // The names of section 0x100 in block order (whether collected or not).
  std::u16string NameAt(std::size_t i) const;
  // Names collected with kCollectNames.
  const CStringList& Names() const noexcept { return m_names; }
  // Whether the last parse was asked to collect the names.
  bool NamesCollected() const noexcept { return m_namesCollected; }

 private:
  class CRecordSink;
  void ParseImpl(const BYTE* block, const BYTE* limit, DWORD options, std::int32_t overrun);
  void ConvertSingleByteText();

  HB_BLOCK_VIEW m_view;
  const BYTE* m_limit = nullptr;
  std::u16string m_text;
  CStringList m_names;
  std::vector<HB_BLOCK_NODE> m_nodes;
  bool m_nodesCopied = false;
  bool m_namesCollected = false;
  std::vector<HB_RECORD_REF> m_objects;
  std::vector<HB_RECORD_REF> m_fields;
  std::vector<HB_RECORD_REF> m_floats;
  std::vector<HB_RECORD_REF> m_tables[3];
  std::vector<std::size_t> m_nameOffsets;  // offsets of the names from pNames
};

// Joined character format of entry `index` (0-based) of a block's tables;
// `ext` may be null.
void MakeCharFormat(HB_CHAR_FORMAT_FULL& out, const HB_CHAR_FORMAT& base,
                    const HB_CHAR_FORMAT_EXT* ext) noexcept;
void MakeCharFormat(HB_CHAR_FORMAT_FULL& out, const CHostBlockReader& reader,
                    std::size_t index) noexcept;

// Converts single-byte text of code page 1252 (the five bytes the code page
// leaves undefined map to the same code point).
char16_t Cp1252ToUnicode(BYTE b) noexcept;

// ---------------------------------------------------------------------------
// Document record.

// Defaults of the document record's head.
void InitDocDataHead(HB_DOCDATA_HEAD& head) noexcept;
// True when an image of n bytes can be read: head of at least 48 bytes, title,
// base path, style records and name list inside it.  A null image or n below
// 48 is refused.
bool IsValidDocDataRecord(const BYTE* image, std::size_t n) noexcept;
// Offset of the name list: head size + title + base path + the counted style
// records.  The image must have passed IsValidDocDataRecord.
std::size_t MeasureHostDocData(const BYTE* image) noexcept;
// Fills `names` from the name list of a valid image (error 9 when the names
// need more than the name bytes); empties it when the name count is 0.
void LoadDocDataNames(const BYTE* image, CStringList& names);

// Parsed document record: bounded views of its parts.
struct CDocDataView {
  bool valid = false;
  HB_DOCDATA_HEAD head{};
  const BYTE* image = nullptr;
  std::size_t size = 0;
  std::u16string title;     // measured within the title bytes
  std::u16string basePath;  // measured within the base-path bytes
  std::vector<HB_RECORD_REF> styles;  // each record with its own size
  const BYTE* names = nullptr;
  const BYTE* marks = nullptr;
  WORD markCount = 0;       // 0 when the marks do not fit in the image
};
// Reads a document record image of n bytes (n within its bounds).
CDocDataView ReadDocData(const BYTE* image, std::size_t n);

// ---------------------------------------------------------------------------
// Section records.

struct CHostSectionSlot {
  const BYTE* pStory = nullptr;  // the story's HB_TEXT_BLOCK, null none
  std::size_t storySize = 0;
  const BYTE* pObjects = nullptr;  // first HB_PAGE_OBJECT of the slot's list
  WORD objectCount = 0;
  std::size_t objectBytes = 0;
  WORD link = 0;  // section whose story is used, 0 its own
};

// Section entry: one per HB_SECTION.
struct CHostSectionEntry {
  HB_SECTION head{};  // the 50-byte head with the defaults
  CHostSectionSlot slots[hb::kSlotCount];
  UINT objectTotal = 0;
  HB_SECTION_PAGE page{};
  bool hasPageBlock = false;
  const BYTE* pColumnWidths = nullptr;
  const BYTE* pColumnSpacings = nullptr;
  const BYTE* pPageBorder = nullptr;
  const BYTE* pRecord = nullptr;
  std::size_t recordSize = 0;
};

// Reads `count` section records starting at `first`, all of which must lie
// before `limit`.  Raises 9 when a record or one of its parts overruns, and
// the errors of the story blocks inside them.
void LoadHostSections(const BYTE* first, const BYTE* limit, UINT count,
                      std::vector<CHostSectionEntry>& out);

// Number of the section whose story slot `slot` of section `number`
// (1-based) ends up with: the link chain is followed until a section with its
// own story.  0 when the chain gives no story (a link beyond the count, back
// to the starting section or to itself); -1 for a cycle that does not return
// to the starting section.
std::int32_t ResolveSectionLink(const std::vector<CHostSectionEntry>& sections,
                                UINT number, int slot) noexcept;
// The same for every section at once (index 0 for section 1), in time
// linear in the section count.
std::vector<std::int32_t> ResolveSectionLinks(const std::vector<CHostSectionEntry>& sections,
                                              int slot);

// ---------------------------------------------------------------------------
// The whole host document block.

class CHostDocumentLayout {
 public:
  // Reads the outer layout of a block of `size` bytes: header, main text
  // blocks, document record and section records; with `checkContent` also
  // the content of every text block (stories of sections included) and the
  // section links.  Returns 0 or the result code; nothing is raised.
  std::int32_t Read(const BYTE* block, std::size_t size, bool checkContent) noexcept;

  HB_DOC_HEADER header{};
  const BYTE* begin = nullptr;
  const BYTE* end = nullptr;
  std::vector<const BYTE*> blocks;       // main text blocks
  std::vector<HB_RECORD_REF> altObjects; // document-level HB_PAGE_OBJECT list
  const BYTE* docRecord = nullptr;       // the 32-bit size before the image
  CDocDataView docData;
  const BYTE* sectionList = nullptr;     // the 16-bit section count
  WORD sectionCount = 0;
  std::vector<CHostSectionEntry> sections;
};

// The check of the block's outer header: 0, 1 (short block, no text blocks,
// first block before the header's end or beyond the block) or 10 (version).
std::int32_t CheckDocHeader(const BYTE* block, std::size_t size) noexcept;
