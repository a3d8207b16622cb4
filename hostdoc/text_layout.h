// The layout of a text block after its text: the table header, then its
// parts in a fixed order.  kTextParts describes every part once (its place
// in the order, its section flag, where its entry count comes from and how
// its entries are sized); the block reader, the block writer, the editors of
// finished blocks (CFTXTB) and the dump all lay a block out through it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostdoc/records.h"
#include "platform/types.h"

namespace hb {

// The parts after the table header, in block order: the fixed tables, then
// the optional sections.
enum TextPart : int {
  kPartRuns,
  kPartCharFormats,
  kPartParagraphs,
  kPartParaFormats,
  kPartObjects,
  kPartTables,
  kPartCellFormats,
  kPartFields,
  kPartCharFormatExt,
  kPartCodePage,
  kPartParaFormatExt,
  kPartRunExt,
  kPartParagraphExt,
  kPartTables2,
  kPartFloats,
  kPartNodes,
  kPartNames,
  kPartObjectExt,
  kPartCellFormatExt,
  kPartTables3,
  kPartMarks,
  kTextPartCount
};

// Where a part's entry count comes from: a field of the table header, one
// entry, or a 16-bit count at the part's start.
enum class PartCount : BYTE {
  kOne,
  kRuns,
  kCharFormats,
  kParagraphs,
  kParaFormats,
  kObjects,
  kTables,
  kCellFormats,
  kFields,
  kOwn,
};

// How a part's entries are sized.
enum class PartForm : BYTE {
  kFixed,    // `entry` bytes each
  kSized,    // an `entry`-byte head and the payload whose 32-bit size is at `sizeAt`
  kTables,   // HB_TABLE heads, each with its rows x cells HB_TABLE_CELL
  kStrings,  // NUL-terminated UTF-16 strings
};

struct TEXT_PART {
  WORD flag;            // its bit in the header's flags; 0: a fixed table, always there
  PartCount count;
  PartForm form;
  WORD entry;           // entry bytes, or a sized record's head bytes
  BYTE sizeAt;          // offset of a sized record's payload size
  bool onlyWithEntries; // a section present only when its count is not 0
  const char* name;
};

inline constexpr TEXT_PART kTextParts[kTextPartCount] = {
    {0, PartCount::kRuns, PartForm::kFixed, sizeof(HB_CHAR_RUN), 0, false, "runs"},
    {0, PartCount::kCharFormats, PartForm::kFixed, sizeof(HB_CHAR_FORMAT), 0, false, "charfmts"},
    {0, PartCount::kParagraphs, PartForm::kFixed, sizeof(HB_PARAGRAPH), 0, false, "paras"},
    {0, PartCount::kParaFormats, PartForm::kFixed, sizeof(HB_PARA_FORMAT), 0, false, "parafmts"},
    {0, PartCount::kObjects, PartForm::kSized, sizeof(HB_OBJECT), 16, false, "objects"},
    {0, PartCount::kTables, PartForm::kTables, sizeof(HB_TABLE), 0, false, "tables"},
    {0, PartCount::kCellFormats, PartForm::kFixed, sizeof(HB_CELL_FORMAT), 0, false, "cellfmts"},
    {0, PartCount::kFields, PartForm::kSized, sizeof(HB_FIELD), 10, false, "fields"},
    {kSecCharFormatExt, PartCount::kCharFormats, PartForm::kFixed, sizeof(HB_CHAR_FORMAT_EXT), 0,
     false, "charfmt-ext"},
    {kSecCodePage, PartCount::kOne, PartForm::kFixed, sizeof(HB_CODE_PAGE), 0, false, "codepage"},
    {kSecParaFormatExt, PartCount::kParaFormats, PartForm::kFixed, sizeof(HB_PARA_FORMAT_EXT), 0,
     false, "parafmt-ext"},
    {kSecRunExt, PartCount::kRuns, PartForm::kFixed, sizeof(HB_CHAR_RUN_EXT), 0, false, "run-ext"},
    {kSecParagraphExt, PartCount::kParagraphs, PartForm::kFixed, sizeof(HB_PARAGRAPH_EXT), 0, false,
     "para-ext"},
    {kSecTables2, PartCount::kOwn, PartForm::kTables, sizeof(HB_TABLE), 0, false, "tables2"},
    {kSecFloatObjects, PartCount::kOwn, PartForm::kSized, sizeof(HB_FLOAT_OBJECT), 56, false,
     "floats"},
    {kSecBlockNodes, PartCount::kOwn, PartForm::kFixed, sizeof(HB_BLOCK_NODE), 0, false, "nodes"},
    {kSecNames, PartCount::kOwn, PartForm::kStrings, 2, 0, false, "names"},
    {kSecObjectExt, PartCount::kObjects, PartForm::kFixed, sizeof(HB_OBJECT_EXT), 0, true,
     "object-ext"},
    {kSecCellFormatExt, PartCount::kCellFormats, PartForm::kFixed, sizeof(HB_CELL_FORMAT_EXT), 0,
     true, "cellfmt-ext"},
    {kSecTables3, PartCount::kOwn, PartForm::kTables, sizeof(HB_TABLE), 0, false, "tables3"},
    {kSecMarks, PartCount::kOwn, PartForm::kFixed, sizeof(HB_MARK), 0, false, "marks"},
};

// The entry count of a part that takes it from the table header (or 1).
WORD HeaderCount(TextPart part, const HB_TABLE_HEADER& head) noexcept;
// Bytes of an HB_TABLE record with its cells.
inline constexpr std::uint64_t TableRecordBytes(std::uint64_t rows, std::uint64_t cellsPerRow) noexcept {
  return sizeof(HB_TABLE) + rows * cellsPerRow * sizeof(HB_TABLE_CELL);
}
// Whether the part is in a block with this header (for a part with its own
// count, whether its flag is set).
bool PartPresent(TextPart part, const HB_TABLE_HEADER& head) noexcept;

}  // namespace hb

// Where each part of one text block lies, as offsets from the block's text
// word.  An absent part is an empty range where it would begin.
struct HB_TEXT_LAYOUT {
  struct Span {
    std::size_t at = 0;    // its start (its 16-bit count, for a part that has one)
    std::size_t data = 0;  // its first entry
    std::size_t end = 0;
    WORD count = 0;        // its entries
    bool present = false;
  };
  std::size_t header = 0;  // the table header
  std::size_t size = 0;    // the whole block: 4 + rest size bytes after the header's start
  HB_TABLE_HEADER head{};
  Span parts[hb::kTextPartCount];
};

// How a block is checked while its layout is read.
struct TEXT_LAYOUT_CHECKS {
  std::int32_t overrun = 2;       // the block runs past its limit
  std::int32_t inconsistent = 2;  // a part runs past the block's own end
  bool counts = true;             // a run, format or paragraph count of 0 is code 1
  bool exact = false;             // the parts must fill the block to its end
};

// What the reader of a layout wants to see of the variable-length parts.
class ITextRecordSink {
 public:
  virtual ~ITextRecordSink() = default;
  // A record of a sized or table part: its head and payload.
  virtual void Record(hb::TextPart part, const BYTE* record, std::size_t size) = 0;
  // A string of the names part, without its NUL.
  virtual void String(const BYTE* first, std::size_t units) = 0;
};

// Reads the layout of the block at `block`, which must lie inside
// [block, limit).  Raises the codes of `checks`.
HB_TEXT_LAYOUT ReadTextLayout(const BYTE* block, const BYTE* limit,
                              const TEXT_LAYOUT_CHECKS& checks, ITextRecordSink* sink = nullptr);

// The layout of a block to be written: n + 1 text units of two bytes, the
// counts and flags of `head`, the 16-bit counts of the parts that have one
// and the bytes of the variable-length parts' entries (both indexed by
// part).  Sets the header's rest size; error 9 when it would not fit 32 bits.
HB_TEXT_LAYOUT PlanTextLayout(std::size_t units, HB_TABLE_HEADER& head,
                              const WORD (&own)[hb::kTextPartCount],
                              const std::uint64_t (&variable)[hb::kTextPartCount]);
