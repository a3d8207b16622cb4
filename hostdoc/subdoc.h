// The import's buffer for one story (main body, a header or footer, a text
// box).  Every record is held in the form it takes in a host text block,
// extended only by the positions that the block stores in 16 bits, so that
// writing a block is mostly copying and counting.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "drawing/story_objects.h"
#include "fields/field_records.h"
#include "hostdoc/field_list.h"
#include "hostdoc/ftxtb.h"
#include "hostdoc/records.h"
#include "hostdoc/string_list.h"
#include "platform/types.h"
#include "tables/host_table_list.h"

namespace flt {
class CDocData;
}

// Sizes of the joined working forms of the host records.
inline constexpr std::size_t kParaFormatHeadBytes = sizeof(HB_PARA_FORMAT);
inline constexpr std::size_t kParaFormatExtBytes = sizeof(HB_PARA_FORMAT_EXT);
inline constexpr std::size_t kParaFormatBytes = kParaFormatHeadBytes + kParaFormatExtBytes;
inline constexpr std::size_t kCharFormatHeadBytes = sizeof(HB_CHAR_FORMAT);
inline constexpr std::size_t kCharFormatExtBytes = sizeof(HB_CHAR_FORMAT_EXT);
inline constexpr std::size_t kCharFormatBytes = kCharFormatHeadBytes + kCharFormatExtBytes;
inline constexpr std::size_t kRunHeadBytes = sizeof(HB_CHAR_RUN);
inline constexpr std::size_t kRunExtBytes = sizeof(HB_CHAR_RUN_EXT);
// A run's attributes: its host record without format index, start and
// length, then its extension.
inline constexpr std::size_t kRunAttrBytes = 32;
inline constexpr std::size_t kParagraphHeadBytes = sizeof(HB_PARAGRAPH);
inline constexpr std::size_t kParagraphExtBytes = sizeof(HB_PARAGRAPH_EXT);
inline constexpr std::size_t kMarkBytes = sizeof(HB_MARK);
inline constexpr std::size_t kBlockNodeBytes = sizeof(HB_BLOCK_NODE);
static_assert(kRunHeadBytes - 6 + kRunExtBytes == kRunAttrBytes);

// A block's positions are 16-bit and its closing unit takes one of them, so
// a block holds at most this many characters including that unit.
inline constexpr DWORD kMaxBlockUnits = 0xFFFF;
// Normal and long-paragraph cut limits of the block writer.
inline constexpr DWORD kBlockCutLimit = 20000;
inline constexpr DWORD kBlockCutMinimum = 10000;
inline constexpr DWORD kLongParagraphLimit = 64000;
inline constexpr DWORD kLongParagraphSearchFloor = 40000;

using SD_PARA_FORMAT = std::array<BYTE, kParaFormatBytes>;
using SD_CHAR_FORMAT = std::array<BYTE, kCharFormatBytes>;
using SD_MARK = std::array<BYTE, kMarkBytes>;

// Hash index of a story's format list, so that finding a format costs the
// same with ten formats as with sixty thousand.  Entries are checked against
// the list before use; any change to the list other than appending forgets
// the index, which is rebuilt at the next lookup.
struct SD_FORMAT_INDEX {
  std::unordered_multimap<std::uint64_t, std::uint32_t> slots;  // hash -> 0-based index
  std::size_t count = 0;  // list entries indexed
  std::size_t last = 0;   // 1-based index of the last entry found, 0 none
  bool valid = false;
  void Forget() noexcept {
    valid = false;
    last = 0;
  }
};

// Format indexes of a story are 32-bit: a story may use more formats than a
// block can index, and each block indexes only those of its own runs and
// paragraphs (the block writer checks that they fit its 16-bit fields).
struct SD_PARAGRAPH {
  DWORD start = 0;
  DWORD end = 0;  // position of the paragraph's mark
  DWORD format = 0;  // 1-based
  std::array<BYTE, kParagraphExtBytes> ext{};
};

// A run: start, length, character-format index and the 32 attribute bytes
// (the host run record after its format index, start and length, then its
// extension).
struct SD_RUN {
  DWORD start = 0;
  DWORD length = 0;
  DWORD format = 0;  // 1-based
  std::array<BYTE, kRunAttrBytes> attrs{};

  // Attribute offsets.
  static constexpr std::size_t kVertical = 0;
  static constexpr std::size_t kColor = 2;
  static constexpr std::size_t kFieldId = 6;
  static constexpr std::size_t kFieldFlags = 8;
  static constexpr std::size_t kFieldKind = 9;
  static constexpr std::size_t kShading = 10;
  static constexpr std::size_t kExt = 14;

  DWORD Format() const noexcept { return format; }
  void SetFormat(DWORD v) noexcept { format = v; }
  // Whether two runs look the same: format and attributes.
  bool SameAttributes(const SD_RUN& other) const noexcept {
    return format == other.format && attrs == other.attrs;
  }
  WORD FieldId() const noexcept { return Get16(kFieldId); }
  void SetFieldId(WORD v) noexcept { Set16(kFieldId, v); }
  BYTE FieldFlags() const noexcept { return attrs[kFieldFlags]; }
  BYTE FieldKind() const noexcept { return attrs[kFieldKind]; }
  DWORD Color() const noexcept { return Get32(kColor); }
  void SetColor(DWORD v) noexcept { Set32(kColor, v); }
  DWORD Shading() const noexcept { return Get32(kShading); }
  void SetShading(DWORD v) noexcept { Set32(kShading, v); }
  void ClearField() noexcept {
    SetFieldId(0);
    attrs[kFieldFlags] = 0;
    attrs[kFieldKind] = 0;
  }
  // Last position of the run; its start when it is empty.
  DWORD End() const noexcept { return length ? start + length - 1 : start; }

  WORD Get16(std::size_t o) const noexcept {
    return static_cast<WORD>(attrs[o] | (attrs[o + 1] << 8));
  }
  void Set16(std::size_t o, WORD v) noexcept {
    attrs[o] = static_cast<BYTE>(v);
    attrs[o + 1] = static_cast<BYTE>(v >> 8);
  }
  DWORD Get32(std::size_t o) const noexcept {
    return static_cast<DWORD>(Get16(o)) | (static_cast<DWORD>(Get16(o + 2)) << 16);
  }
  void Set32(std::size_t o, DWORD v) noexcept {
    Set16(o, static_cast<WORD>(v));
    Set16(o + 2, static_cast<WORD>(v >> 16));
  }
};

// A run with the default attributes: no format yet, unset colours.
SD_RUN MakeDefaultRun(DWORD charFormat);

// One field that ClearFieldIds takes off its runs.
struct SD_FIELD_CLEAR {
  WORD id = 0;
  bool removeEmpty = false;
};

// One pending end of a mark pair.
struct SD_MARK_PAIR {
  DWORD kind = 0;     // 1: a range start
  DWORD position = 0;
  DWORD partner = 0;  // 1-based index of the partner entry, 0 none
  WORD nameId = 0;
};

// One entry of the importer's section-position list.
struct FI_SECTION_POSITION {
  WORD section = 0;  // 1-based
  DWORD first = 0;
  DWORD last = 0;    // 0 while the section is open
};

// A cut candidate of the block writer.
struct SD_CUT_CANDIDATE {
  DWORD position = 0;
  DWORD kind = 0;  // 0: just before a table, 1: end of a row or row group
};

// The block writer's cut candidates, positions relative to the part of the
// story not yet written.  In text order (the usual case) the candidates a
// cut passes are dropped from the front and the rest keep their stored
// positions, which count that much lower; otherwise every cut filters and
// moves them all.
class CCutCandidates {
 public:
  // Takes the candidates in the order they were found; there is at least one.
  explicit CCutCandidates(std::vector<SD_CUT_CANDIDATE> list);
  std::size_t Size() const noexcept { return list_.size() - front_; }
  DWORD Position(std::size_t i) const noexcept { return list_[front_ + i].position - bias_; }
  DWORD Kind(std::size_t i) const noexcept { return list_[front_ + i].kind; }
  // After a cut of n characters: the candidates at or before n go, the
  // others move down by n; when none is left, rest (of kind 0) is added.
  void Cut(DWORD n, DWORD rest);

 private:
  std::vector<SD_CUT_CANDIDATE> list_;
  std::size_t front_ = 0;
  DWORD bias_ = 0;
  bool ordered_ = false;
};

using BlockList = std::vector<std::shared_ptr<CFTXTB>>;

// What a story buffer uses of the importer that owns it.  The importer
// derives from it; tests use it directly.
class CSubDocOwner {
 public:
  virtual ~CSubDocOwner() = default;

  // Byte size of the host object records of the objects; hasLink tells
  // whether any carries a link index.  The plain form writes a 20-byte head
  // per object.
  virtual std::uint64_t MeasureObjectRecords(const ObjectList& objects, bool& hasLink,
                                             bool frameHead);
  // With `deferred`, picture bytes that the owner can read again later are
  // left zero and listed there (offsets from `destination`) instead.
  virtual BYTE* WriteObjectRecords(BYTE* destination, const ObjectList& objects, bool frameHead,
                                   DeferredByteList* deferred = nullptr);
  // Writes the bytes a record's writer deferred: `payload` is the record's
  // picture payload, `bytes` where its picture bytes go.  The plain form
  // defers none.
  virtual void ReadDeferredBytes(BYTE* payload, BYTE* bytes, CFObj& object);
  // Adds the floating objects of the blocks to them, chains their character
  // ranges (each block's first character becomes the previous one's last)
  // and returns the blocks' total size.  The plain form adds no objects.
  virtual std::uint64_t EmitFloatingObjects(BlockList& blocks);
  // Empties the story lists of floating and inline objects before the output
  // block is allocated; the plain form has none.
  virtual void OrderStoryLists() {}

  // The block-flag word every block starts from.
  WORD blockFlags = 0x1D;
  // Section ranges of the main story, consumed block by block.
  std::vector<FI_SECTION_POSITION> sectionPositions;
  // Names that paragraph formats and objects refer to while a story is read.
  CStringList documentNames;
  // The bookmarks of the story being read.
  CBookmarkRanges bookmarks;
};

class CSubDoc {
 public:
  explicit CSubDoc(CSubDocOwner* owner);
  ~CSubDoc();
  CSubDoc(const CSubDoc&) = delete;
  CSubDoc& operator=(const CSubDoc&) = delete;

  void Reserve();
  void Clear();

  // Building.
  bool AddRun(const SD_RUN& run);
  void AddParagraph(SD_PARAGRAPH paragraph, const SD_PARA_FORMAT& format);
  bool CloseStory();
  DWORD FindOrAddParaFormat(const SD_PARA_FORMAT& format, bool findOnly);
  DWORD FindOrAddCharFormat(const SD_CHAR_FORMAT& format, bool findOnly);
  void FindOrAddField(const HB_FIELD_INFO& info);
  bool FindField(SD_FIELD_LIST& list, const HB_FIELD_INFO& info);
  bool RemoveFieldFromList(SD_FIELD_LIST& list, WORD id);
  bool RemoveField(WORD id);
  // Adds a mark in its place among the marks (ordered by start, those of
  // one start longest first); false, with nothing changed, when a mark
  // starts after it, equals it or crosses it.
  bool AddMark(const SD_MARK& mark);
  // A bookmark mark (kind 2, the values 255 and 60) over [start, end] naming
  // `name` in this story's names (no name when it is empty), through AddMark.
  bool AddBookmarkMark(LONG start, LONG end, std::u16string_view name);
  // The same with the id of a name in this story's names.
  bool AddNamedMark(LONG start, LONG end, WORD nameId);
  void PairMarks();
  // Empties the marks and the names.
  void ClearParagraphs();
  bool GetTrailingEmptyRunKind(BYTE& kind) const;
  // Appends text (no run or paragraph is made).
  void AppendText(std::u16string_view text) { text_.append(text); }
  // Cuts the text after its first `length` units, with the runs over them;
  // a shorter text is left as it is.  The text after the last paragraph
  // mark only: a cut never reaches back into a paragraph.
  void CutTextTo(DWORD length);

  // Edits and compaction.
  std::vector<std::int32_t>& GetUsageMap(std::size_t n);
  void RemoveUnusedCharFormat(DWORD index);
  void RemoveUnusedParaFormat(DWORD index);
  void CompactCharFormats(bool rewrite);
  void CompactParaFormats(bool rewrite);
  void TrimTrailingEmptyRuns();
  void RemoveEmptyRuns();
  void MergeLastRun();
  void ClearFieldId(WORD id, bool removeEmpty);
  // ClearFieldId for each field in turn, with the same effect, in time
  // linear in the story's runs, records and formats.
  void ClearFieldIds(const std::vector<SD_FIELD_CLEAR>& clears);
  WORD RemoveNamedField(std::u16string_view name);
  void ClearFieldLists();
  void SplitRunsAtRange(DWORD first, DWORD last);
  // Removes the paragraphs of [first, last] with their text, runs, objects
  // and marks; the formats they leave unused are dropped when the story is
  // written.
  void RemoveParagraphRange(DWORD first, DWORD last);
  // True when [first, last] is a run of whole paragraphs of the story.
  bool IsParagraphRange(DWORD first, DWORD last) const;

  // Cut and field renumbering.
  void CutAt(DWORD n);
  // Cuts a header or footer story so that it fits one block (its closing
  // unit included), or only renumbers its fields when it fits already.
  void CutToOneBlock();
  WORD RenumberFieldIds(bool reorder);
  void OrderFieldList(SD_FIELD_LIST& list);
  std::size_t FindRunByFieldId(WORD id) const;
  // Hands the field records that the runs of `target` (a part split off
  // the front of this story) use to it.  In each list, the records from
  // byte `front[l]` on are this story's; those at their front whose id a
  // run of `target` carries replace target's list.  They leave this story
  // (front[l] moves past them), except the record of the field that this
  // story's first remaining run (index `firstRun`) carries, a field across
  // the cut, which stays ahead of the rest.  Each list's count drops by the
  // records that left.  Costs the records handed over and target's runs.
  void MoveFieldsTo(CSubDoc& target, std::size_t firstRun, std::size_t (&front)[2]);
  // The same over the whole lists, the records that left erased.
  void MoveFieldsTo(CSubDoc& target);

  // Writing blocks.
  void WriteTextBlock(BlockList& list, bool last);
  void WriteTextBlocks(BlockList& list);

  // The record whose marks follow this story's host positions (the document
  // record for the main story, a frame's record for a text box); a hard cut
  // shifts them.
  void SetMarkRecord(flt::CDocData* record) noexcept { markRecord_ = record; }
  // Whether this buffer holds the main story (its section ranges are
  // distributed over its blocks).
  void SetMainStory(bool main) noexcept { mainStory_ = main; }

  // Read access, for the importer and tests.
  const std::u16string& Text() const noexcept { return text_; }
  DWORD CharCount() const noexcept { return static_cast<DWORD>(text_.size()); }
  std::vector<SD_PARAGRAPH>& Paragraphs() noexcept { return paragraphs_; }
  // The format lists handed out for change: the lookup index is rebuilt
  // before it is used again.
  std::vector<SD_PARA_FORMAT>& ParaFormats() noexcept {
    paraIndex_.Forget();
    return paraFormats_;
  }
  std::vector<SD_RUN>& Runs() noexcept { return runs_; }
  const std::vector<SD_RUN>& Runs() const noexcept { return runs_; }
  // The character formats for reading only (the lookup index stays).
  const std::vector<SD_CHAR_FORMAT>& CharFormatList() const noexcept { return charFormats_; }
  std::vector<SD_CHAR_FORMAT>& CharFormats() noexcept {
    charIndex_.Forget();
    return charFormats_;
  }
  SD_FIELD_LIST& KindZeroFields() noexcept { return fields0_; }
  SD_FIELD_LIST& OtherFields() noexcept { return fields_; }
  ObjectList& InlineObjects() noexcept { return inlineObjects_; }
  ShapeList& FloatingObjects() noexcept { return floatingObjects_; }
  std::vector<SD_MARK>& Marks() noexcept { return marks_; }
  CStringList& Names() noexcept { return names_; }
  CHostTableList& Tables() noexcept { return tables_; }
  std::vector<SD_MARK_PAIR>& PendingMarkPairs() noexcept { return markPairs_; }
  DWORD& LastParagraphEnd() noexcept { return lastParagraphEnd_; }
  DWORD LastParagraphEnd() const noexcept { return lastParagraphEnd_; }
  DWORD& RunEnd() noexcept { return runEnd_; }
  DWORD RunEnd() const noexcept { return runEnd_; }
  DWORD& HighestMarkEnd() noexcept { return highestMarkEnd_; }
  DWORD& TablePosition() noexcept { return tablePosition_; }
  DWORD& CharactersWritten() noexcept { return charactersWritten_; }
  CSubDocOwner* Owner() const noexcept { return owner_; }

 private:
  struct CutChoice {
    DWORD n = 0;
    bool splitParagraph = false;
    bool hardCut = false;
  };
  // The part of a story not yet written while WriteTextBlocks cuts it into
  // blocks.  Until the cutting ends the story's arrays keep the positions
  // and indexes they had: the rest is what lies at and after these fronts,
  // and its positions count from the origin (story position origin + p is
  // position p of the rest, and of the next block).  A cut copies what it
  // writes into its part and moves the fronts past it, so that it costs what
  // it writes, not what remains.
  struct SD_REST {
    DWORD origin = 0;           // text units written
    std::size_t paragraph = 0;  // first paragraph of the rest
    std::size_t run = 0;        // first run
    std::size_t table = 0;      // first table record
    std::size_t cell = 0;       // first cell
    std::size_t fieldBytes[2] = {0, 0};  // first record of the kind-0 and the second field list
    // A cut left cell formats that no remaining cell may use; they are
    // dropped once, when the cutting ends.
    bool cellFormatsDue = false;

    std::size_t Paragraphs(const CSubDoc& story) const noexcept {
      return story.paragraphs_.size() - paragraph;
    }
    DWORD ParagraphEnd(const CSubDoc& story, std::size_t i) const noexcept {
      return story.paragraphs_[paragraph + i].end - origin;
    }
  };
  CutChoice ChooseCut(const SD_REST& rest, const CCutCandidates& candidates, DWORD b);
  CutChoice LongParagraphCut(const SD_REST& rest);
  bool ForcedCut(const SD_REST& rest, DWORD b, CutChoice& choice);
  void SplitOff(const CutChoice& cut, SD_REST& rest, CSubDoc& o);
  void SplitTables(DWORD n, SD_REST& rest, CSubDoc& o);
  // The story becomes its rest: what was written leaves its arrays and the
  // positions and cell indexes count from its start again.
  void TakeRest(const SD_REST& rest);
  // TakeRest, then the cell formats no remaining cell uses are dropped when
  // a cut left some.
  void EndCutting(const SD_REST& rest);
  void WriteRemainderBlock(const SD_REST& rest, BlockList& list);
  // Sets each field list's count to the records it holds.
  void CountFieldRecords();
  void RebuildOpenMarks();
  void RemoveRunAt(std::size_t index);
  void RemoveFieldRecords(WORD id) { RemoveField(id); }
  bool MergeRunWithPrevious(std::size_t index);
  void WriteBlockBytes(CFTXTB& block, CStringList& blockNames, bool last);

  CSubDocOwner* owner_ = nullptr;
  DWORD lastParagraphEnd_ = 0;
  DWORD runEnd_ = 0;
  DWORD highestMarkEnd_ = 0;
  DWORD tablePosition_ = 0;
  std::int32_t usageGeneration_ = 0;
  DWORD charactersWritten_ = 0;
  std::u16string text_;
  std::vector<SD_PARAGRAPH> paragraphs_;
  std::vector<SD_PARA_FORMAT> paraFormats_;
  std::vector<SD_RUN> runs_;
  std::vector<SD_CHAR_FORMAT> charFormats_;
  SD_FORMAT_INDEX paraIndex_;
  SD_FORMAT_INDEX charIndex_;
  SD_FIELD_LIST fields0_;
  SD_FIELD_LIST fields_;
  ObjectList inlineObjects_;
  ShapeList floatingObjects_;
  std::vector<SD_MARK> marks_;
  // The marks that end after the last mark's start, outermost first, and
  // the number of marks they were found for (AddMark rebuilds them when
  // the marks changed otherwise).
  struct SD_OPEN_MARK {
    LONG start = 0;
    LONG end = 0;
  };
  std::vector<SD_OPEN_MARK> openMarks_;
  std::size_t openMarksFor_ = 0;
  CStringList names_;
  std::vector<std::int32_t> usageMap_;
  CHostTableList tables_;
  std::vector<SD_MARK_PAIR> markPairs_;
  flt::CDocData* markRecord_ = nullptr;
  bool mainStory_ = false;
  // A removal may have left formats no paragraph or run uses.
  bool formatsDue_ = false;
  // Format-index map of a cut, all zero between uses.
  std::vector<std::int32_t> cutMap_;
};

// Little-endian access to the fields of the working records.
inline WORD GetLE16(const BYTE* p) noexcept { return hb::LoadU16(p); }
inline DWORD GetLE32(const BYTE* p) noexcept { return hb::LoadU32(p); }
inline void PutLE16(BYTE* p, DWORD v) noexcept { hb::StoreU16(p, static_cast<WORD>(v)); }
inline void PutLE32(BYTE* p, DWORD v) noexcept { hb::StoreU32(p, v); }
