/*
 * Reads host text blocks, and a whole host document, mostly as addresses into the caller's bytes,
 * which must therefore outlive the results. ReadTextLayout finds the parts of a block and feeds
 * CRecordSink, then ParseImpl fills m_view and turns the text into UTF-16; the record accessors
 * read from that view by index. Parsing settles the structure, while CheckContent, run on a parsed
 * block, tests the numbers and positions inside the records. CHostDocumentLayout::Read drives all
 * of this: it walks the blocks, the altObjects records, the document record and the sections in
 * stored order, then parses the blocks again to check their content.
 */
#include "hostdoc/host_block_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/text.h"
#include "runtime/error.h"

using flt::error::kBadInput;
using flt::error::kGeneralFailure;
using flt::error::kInvalidContent;

namespace {

// A forward cursor over [p, end) whose every step is checked; a step that
// does not fit raises `code`.
class CCursor {
 public:
  // p must not lie past end: Left casts the difference to unsigned, so a negative one would look
  // like a huge amount of room.
  CCursor(const BYTE* p, const BYTE* end, std::int32_t code) noexcept
      : m_p(p), m_end(end), m_code(code) {}

  const BYTE* Pos() const noexcept { return m_p; }
  const BYTE* End() const noexcept { return m_end; }
  std::uint64_t Left() const noexcept { return static_cast<std::uint64_t>(m_end - m_p); }
  bool Has(std::uint64_t n) const noexcept { return n <= Left(); }

  // The room is tested as a byte count before the pointer moves, so m_p never passes m_end. A
  // refused step leaves the cursor where it was.
  const BYTE* Take(std::uint64_t n) {
    if (!Has(n)) ThrowFilterError(m_code);
    const BYTE* r = m_p;
    m_p += n;
    return r;
  }
  WORD U16() { return hb::LoadU16(Take(2)); }
  DWORD U32() { return hb::LoadU32(Take(4)); }
  // Takes a record whose size is `head` + the 32-bit value at `sizeAt`.
  HB_RECORD_REF TakeSized(std::size_t head, std::size_t sizeAt) {
    // The size word lies inside the head, so the head must fit before the word is read; sizeAt + 4
    // may not exceed head. The sum is made in 64 bits because a stored size near 4 GB would wrap
    // in 32, and Take then refuses any total beyond the end.
    if (!Has(head)) ThrowFilterError(m_code);
    std::uint64_t total = std::uint64_t{head} + hb::LoadU32(m_p + sizeAt);
    HB_RECORD_REF r{m_p, static_cast<std::size_t>(total)};
    Take(total);
    return r;
  }

 private:
  const BYTE* m_p;
  const BYTE* m_end;
  std::int32_t m_code;
};

// Index i counts from 0. An absent part or an index past the count gives an empty record instead
// of an error, so callers that must tell the two apart have to check the count themselves.
template <class T>
T RecordAt(const BYTE* base, std::size_t i, std::size_t count) noexcept {
  if (base == nullptr || i >= count) return T{};
  return hb::LoadRecord<T>(base + i * sizeof(T));
}

// UTF-16 text of at most `bytes` bytes, up to its first NUL.
std::u16string MeasuredText(const BYTE* p, std::size_t bytes) {
  // An odd last byte is ignored: with 5 bytes the loop reads units at 0 and 2 and stops, since 4 +
  // 1 is not below 5. Text without a NUL ends at the byte limit.
  std::u16string s;
  if (p == nullptr) return s;
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    char16_t c = static_cast<char16_t>(hb::LoadU16(p + i));
    if (c == 0) break;
    s.push_back(c);
  }
  return s;
}

}  // namespace

char16_t Cp1252ToUnicode(BYTE b) noexcept { return plat::Cp1252ToUnicode[b]; }

// ---------------------------------------------------------------------------
// CHostBlockReader

void CHostBlockReader::Reset() noexcept {
  m_text.clear();
  m_names.Clear();
  m_nodes.clear();
  m_nodesCopied = false;
  m_namesCollected = false;
  m_objects.clear();
  m_fields.clear();
  m_floats.clear();
  for (auto& t : m_tables) t.clear();
  m_nameOffsets.clear();
  // The view can point into m_text and m_nodes, which were just emptied, so it has to be cleared
  // along with them.
  ClearView();
}

// A failed parse leaves the reader empty rather than half filled, and the error goes on to the
// caller. ParseImpl takes options by value, so the caller's variable comes back unchanged.
void CHostBlockReader::Parse(const BYTE* block, const BYTE* limit, DWORD& options,
                             std::int32_t overrun) {
  try {
    ParseImpl(block, limit, options, overrun);
  } catch (...) {
    Reset();
    throw;
  }
}

// Goes on at the byte after the current block, with the same limit. When that parse fails the
// current block is gone too, because Parse resets the reader first.
void CHostBlockReader::ParseNext(DWORD& options) {
  const BYTE* next = m_view.pNext;
  const BYTE* limit = m_limit;
  if (next == nullptr || limit == nullptr) {
    Reset();
    ThrowFilterError(kInvalidContent);
  }
  Parse(next, limit, options);
}

// The variant of Parse for callers that cannot take exceptions: 0 means success, another value is
// the error code, and after a failure the reader is empty.
std::int32_t CHostBlockReader::TryParse(const BYTE* block, const BYTE* limit,
                                        DWORD options) noexcept {
  try {
    Parse(block, limit, options);
    return 0;
  } catch (const flt::error::CError& e) {
    return e.code;
  } catch (const std::bad_alloc&) {
    Reset();
    return flt::error::kOutOfMemory;
  } catch (...) {
    Reset();
    return kGeneralFailure;
  }
}

namespace {

// The view's address of each part, in the order of the parts.
constexpr const BYTE* HB_BLOCK_VIEW::*kPartAddress[hb::kTextPartCount] = {
    &HB_BLOCK_VIEW::pRuns,          &HB_BLOCK_VIEW::pCharFormats,  &HB_BLOCK_VIEW::pParagraphs,
    &HB_BLOCK_VIEW::pParaFormats,   &HB_BLOCK_VIEW::pObjects,      &HB_BLOCK_VIEW::pTables,
    &HB_BLOCK_VIEW::pCellFormats,   &HB_BLOCK_VIEW::pFields,       &HB_BLOCK_VIEW::pCharFormatExt,
    &HB_BLOCK_VIEW::pCodePage,      &HB_BLOCK_VIEW::pParaFormatExt, &HB_BLOCK_VIEW::pRunExt,
    &HB_BLOCK_VIEW::pParagraphExt,  &HB_BLOCK_VIEW::pTables2,      &HB_BLOCK_VIEW::pFloats,
    &HB_BLOCK_VIEW::pNodes,         &HB_BLOCK_VIEW::pNames,        &HB_BLOCK_VIEW::pObjectExt,
    &HB_BLOCK_VIEW::pCellFormatExt, &HB_BLOCK_VIEW::pTables3,      &HB_BLOCK_VIEW::pMarks};

}  // namespace

// The reader's lists of the variable-length records, and its names.
class CHostBlockReader::CRecordSink : public ITextRecordSink {
 public:
  // Called back by ReadTextLayout while it walks the block. It appends to the reader's lists, so
  // these must have been emptied by Reset beforehand.
  CRecordSink(CHostBlockReader& r, bool collect) noexcept : r_(r), collect_(collect) {}
  // Stores address and size, not the bytes. The three table parts go to m_tables 0, 1 and 2, the
  // same numbers that Tables takes.
  void Record(hb::TextPart part, const BYTE* record, std::size_t size) override {
    const HB_RECORD_REF ref{record, size};
    switch (part) {
      case hb::kPartObjects: r_.m_objects.push_back(ref); break;
      case hb::kPartTables: r_.m_tables[0].push_back(ref); break;
      case hb::kPartFields: r_.m_fields.push_back(ref); break;
      case hb::kPartTables2: r_.m_tables[1].push_back(ref); break;
      case hb::kPartFloats: r_.m_floats.push_back(ref); break;
      case hb::kPartTables3: r_.m_tables[2].push_back(ref); break;
      default: break;
    }
  }
  // Offsets are counted from the first string, and NameAt adds them to pNames. They are kept even
  // when names are not collected, so NameAt works without kCollectNames; the option decides just
  // whether m_names is filled.
  void String(const BYTE* first, std::size_t units) override {
    if (firstName_ == nullptr) firstName_ = first;
    r_.m_nameOffsets.push_back(static_cast<std::size_t>(first - firstName_));
    if (!collect_) return;
    std::u16string name(units, u'\0');
    for (std::size_t i = 0; i < units; ++i) name[i] = static_cast<char16_t>(hb::LoadU16(first + 2 * i));
    r_.m_names.Append(name);
  }

 private:
  CHostBlockReader& r_;
  bool collect_;
  const BYTE* firstName_ = nullptr;
};

// The order matters: the layout comes first since all else depends on it, the code page is chosen
// before absent parts get addresses, and the text comes last because its conversion needs both the
// code page and the paragraphs.
void CHostBlockReader::ParseImpl(const BYTE* block, const BYTE* limit, DWORD options,
                                 std::int32_t overrun) {
  Reset();
  if (block == nullptr || limit == nullptr || limit < block) ThrowFilterError(kInvalidContent);
  m_limit = limit;
  m_namesCollected = (options & kCollectNames) != 0;
  HB_BLOCK_VIEW& v = m_view;
  v.pBlock = block;

  TEXT_LAYOUT_CHECKS checks;
  checks.overrun = overrun;
  CRecordSink sink(*this, m_namesCollected);
  const HB_TEXT_LAYOUT l = ReadTextLayout(block, limit, checks, &sink);
  // One 32-bit word at the start of the block carries both the character count and the flag for
  // two-byte text.
  const DWORD textWord = hb::LoadU32(block);
  v.nChars = hb::TextCount(textWord);
  v.bytesPerChar = hb::TextIsWide(textWord) ? 2 : 1;
  v.pStoredText = block + sizeof(HB_TEXT_BLOCK);
  v.pTableHeader = block + l.header;
  v.header = l.head;
  v.pNext = block + l.size;
  v.blockSize = l.size;
  for (int p = 0; p < hb::kTextPartCount; ++p)
    if (l.parts[p].present) v.*kPartAddress[p] = block + l.parts[p].data;
  auto bytes = [&](hb::TextPart p) { return l.parts[p].end - l.parts[p].data; };
  v.objectBytes = bytes(hb::kPartObjects);
  v.tableBytes = bytes(hb::kPartTables);
  v.fieldBytes = bytes(hb::kPartFields);
  v.tables2Bytes = bytes(hb::kPartTables2);
  v.floatBytes = bytes(hb::kPartFloats);
  v.nameBytes = bytes(hb::kPartNames);
  v.tables3Bytes = bytes(hb::kPartTables3);
  v.nTables2 = l.parts[hb::kPartTables2].count;
  v.nFloats = l.parts[hb::kPartFloats].count;
  v.nNodes = l.parts[hb::kPartNodes].count;
  v.nNames = l.parts[hb::kPartNames].count;
  v.nTables3 = l.parts[hb::kPartTables3].count;
  v.nMarks = l.parts[hb::kPartMarks].count;

  // Code page of single-byte text.
  if (v.bytesPerChar == 1) {
    // pCodePage must still be null for an absent part here, which is why this runs before the
    // kFillAbsent step. Code page 1252 is taken without asking the system, as it has its own
    // table; 0 or a page the system does not know falls back to the system's ANSI code page.
    UINT cp = v.pCodePage ? hb::LoadU32(v.pCodePage + 16) : 0;
    if (cp != 1252 && (cp == 0 || !plat::IsValidCodePage(cp))) cp = plat::GetACP();
    v.codePage = cp;
  }

  // Absent parts after the paragraph formats: the address where each would
  // begin.
  if (options & kFillAbsent)
    for (int p = hb::kPartObjects; p < hb::kTextPartCount; ++p)
      if (!l.parts[p].present) v.*kPartAddress[p] = block + l.parts[p].at;

  // Text as UTF-16, n + 1 units.
  if (v.bytesPerChar == 2) {
    // The unit after the last character belongs to the text. Positions count from 1, so 5
    // characters occupy positions 1 to 5 and the final unit is position 6.
    m_text.resize(std::size_t{v.nChars} + 1);
    for (std::size_t i = 0; i <= v.nChars; ++i)
      m_text[i] = static_cast<char16_t>(hb::LoadU16(v.pStoredText + i * 2));
  } else {
    ConvertSingleByteText();
  }
  // Set last, since resizing m_text can move its buffer.
  v.pText = m_text.data();
}

// The final unit stays 0 here from the assign, whereas for two-byte text it is copied from the
// block. Code page 1252 maps byte to unit one for one and needs no further check; other code pages
// go through the system and can yield a different number of units.
void CHostBlockReader::ConvertSingleByteText() {
  HB_BLOCK_VIEW& v = m_view;
  m_text.assign(std::size_t{v.nChars} + 1, u'\0');
  if (v.codePage == 1252) {
    for (std::size_t i = 0; i < v.nChars; ++i) m_text[i] = Cp1252ToUnicode(v.pStoredText[i]);
    return;
  }
  int produced = 0;
  if (v.nChars != 0) {
    produced = plat::MultiByteToWideChar(v.codePage, 0,
                                         reinterpret_cast<const char*>(v.pStoredText),
                                         v.nChars, m_text.data(), v.nChars);
  }
  // Positions in the records are meaningful only if the conversion gave the expected count: 5
  // units plus the final one require a last paragraph ending at 6. A failed conversion counts as 0
  // units. With no paragraphs the index wraps to a huge value, and Paragraph returns its empty
  // record instead of reading outside the block.
  HB_PARAGRAPH last = Paragraph(std::size_t{v.header.wParagraphs} - 1);
  if (produced + 1 != static_cast<int>(last.wEnd)) ThrowFilterError(kGeneralFailure);
}

// Both readers afterwards refer to the same block bytes, which are not copied. Copying a reader to
// itself must return early, because Reset would empty the source.
void CHostBlockReader::CopyFrom(const CHostBlockReader& other) {
  if (&other == this) return;
  Reset();
  m_view = other.m_view;
  m_limit = other.m_limit;
  m_text = other.m_text;
  m_names = other.m_names;
  m_nodes = other.m_nodes;
  m_nodesCopied = other.m_nodesCopied;
  m_namesCollected = other.m_namesCollected;
  m_objects = other.m_objects;
  m_fields = other.m_fields;
  m_floats = other.m_floats;
  for (int i = 0; i < 3; ++i) m_tables[i] = other.m_tables[i];
  m_nameOffsets = other.m_nameOffsets;
  // The copied view still points at the other reader's text and would dangle once that reader
  // changes or goes away. Nodes need the same care only if they were copied; otherwise pNodes
  // points into the block and stays right.
  if (other.m_view.pText != nullptr) m_view.pText = m_text.data();
  if (m_nodesCopied)
    m_view.pNodes = m_nodes.empty() ? nullptr : reinterpret_cast<const BYTE*>(m_nodes.data());
}

// The block itself is read-only, so node edits work on a copy made at the first edit. From then on
// pNodes leads to the copy, and Node returns the edited values.
void CHostBlockReader::MakeNodesWritable() {
  if (m_nodesCopied) return;
  m_nodes.resize(m_view.nNodes);
  for (std::size_t i = 0; i < m_nodes.size(); ++i)
    m_nodes[i] = hb::LoadRecord<HB_BLOCK_NODE>(m_view.pNodes + i * sizeof(HB_BLOCK_NODE));
  m_nodesCopied = true;
  m_view.pNodes = m_nodes.empty() ? nullptr : reinterpret_cast<const BYTE*>(m_nodes.data());
}

// Later nodes move down by one index. The count and address in the view must follow m_nodes after
// each change, since Node takes its bound from the view.
void CHostBlockReader::RemoveNode(UINT index) {
  if (index >= m_view.nNodes) return;
  MakeNodesWritable();
  m_nodes.erase(m_nodes.begin() + index);
  m_view.nNodes = static_cast<WORD>(m_nodes.size());
  m_view.pNodes = m_nodes.empty() ? nullptr : reinterpret_cast<const BYTE*>(m_nodes.data());
}

// Moves the end of node a (from 0) to b and repairs the nodes after it so that no gap or overlap
// remains. With nodes 1-10, 11-20 and 21-30, a = 0 and b = 22 give 1-22 and 23-30, and both
// results are 2, the original number, counted from 1, of the removed node. With b = 5 the second
// node simply becomes 6-20. Results of 0 mean that nothing was removed.
void CHostBlockReader::SetNodeEnd(UINT a, WORD b, UINT& firstRemoved, UINT& lastRemoved) {
  firstRemoved = 0;
  lastRemoved = 0;
  if (a >= m_view.nNodes || Node(a).wLast == b) return;
  MakeNodesWritable();
  m_nodes[a].wLast = b;
  // Held in 32 bits because b can be 0xFFFF. The next position, 0x10000, then fits no node, so
  // every node after a is removed.
  const std::uint32_t next = std::uint32_t{b} + 1;
  UINT removed = 0;
  while (std::size_t{a} + 1 < m_nodes.size()) {
    HB_BLOCK_NODE& n = m_nodes[a + 1];
    if (n.wFirst == next) break;
    if (next <= 0xFFFF) {
      n.wFirst = static_cast<WORD>(next);
      if (n.wLast >= next) break;
    }
    // The node lies inside the moved range: it goes, and its original index
    // is reported.
    if (removed == 0) firstRemoved = a + 2;
    // The node to remove is always at a + 1, as the rest move down; adding the number already
    // removed gives back its original number.
    lastRemoved = a + 2 + removed;
    ++removed;
    RemoveNode(a + 1);
  }
}

// A list number outside 0 to 2 gives a reference to a shared empty list, so the caller can loop
// over the result without a test.
const std::vector<HB_RECORD_REF>& CHostBlockReader::Tables(int list) const noexcept {
  static const std::vector<HB_RECORD_REF> kNone;
  if (list < 0 || list > 2) return kNone;
  return m_tables[list];
}

// Index i counts from 0. The text ends at its NUL or, failing that, at the end of the name
// section.
std::u16string CHostBlockReader::NameAt(std::size_t i) const {
  if (i >= m_nameOffsets.size() || m_view.pNames == nullptr) return {};
  std::size_t start = m_nameOffsets[i];
  return MeasuredText(m_view.pNames + start, m_view.nameBytes - start);
}

// The accessors from here on take indexes from 0, but format numbers stored in records count from
// 1, as CheckContent requires: format 1 is entry 0.
HB_CHAR_RUN CHostBlockReader::Run(std::size_t i) const noexcept {
  return RecordAt<HB_CHAR_RUN>(m_view.pRuns, i, m_view.header.wRuns);
}
// The flag is tested and not just the pointer, because kFillAbsent gives absent parts an address
// too, and the bytes there belong to something else. The other extension accessors do the same.
HB_CHAR_RUN_EXT CHostBlockReader::RunExt(std::size_t i) const noexcept {
  return RecordAt<HB_CHAR_RUN_EXT>((Flags() & hb::kSecRunExt) ? m_view.pRunExt : nullptr, i,
                                   m_view.header.wRuns);
}
HB_CHAR_FORMAT CHostBlockReader::CharFormat(std::size_t i) const noexcept {
  return RecordAt<HB_CHAR_FORMAT>(m_view.pCharFormats, i, m_view.header.wCharFormats);
}
HB_CHAR_FORMAT_EXT CHostBlockReader::CharFormatExt(std::size_t i) const noexcept {
  return RecordAt<HB_CHAR_FORMAT_EXT>(
      (Flags() & hb::kSecCharFormatExt) ? m_view.pCharFormatExt : nullptr, i,
      m_view.header.wCharFormats);
}
HB_PARAGRAPH CHostBlockReader::Paragraph(std::size_t i) const noexcept {
  return RecordAt<HB_PARAGRAPH>(m_view.pParagraphs, i, m_view.header.wParagraphs);
}
HB_PARAGRAPH_EXT CHostBlockReader::ParagraphExt(std::size_t i) const noexcept {
  return RecordAt<HB_PARAGRAPH_EXT>(
      (Flags() & hb::kSecParagraphExt) ? m_view.pParagraphExt : nullptr, i,
      m_view.header.wParagraphs);
}
HB_PARA_FORMAT CHostBlockReader::ParaFormat(std::size_t i) const noexcept {
  return RecordAt<HB_PARA_FORMAT>(m_view.pParaFormats, i, m_view.header.wParaFormats);
}
HB_PARA_FORMAT_EXT CHostBlockReader::ParaFormatExt(std::size_t i) const noexcept {
  return RecordAt<HB_PARA_FORMAT_EXT>(
      (Flags() & hb::kSecParaFormatExt) ? m_view.pParaFormatExt : nullptr, i,
      m_view.header.wParaFormats);
}
HB_CELL_FORMAT CHostBlockReader::CellFormat(std::size_t i) const noexcept {
  return RecordAt<HB_CELL_FORMAT>(m_view.pCellFormats, i, m_view.header.wCellFormats);
}
HB_CELL_FORMAT_EXT CHostBlockReader::CellFormatExt(std::size_t i) const noexcept {
  return RecordAt<HB_CELL_FORMAT_EXT>(
      (Flags() & hb::kSecCellFormatExt) ? m_view.pCellFormatExt : nullptr, i,
      m_view.header.wCellFormats);
}
HB_OBJECT_EXT CHostBlockReader::ObjectExt(std::size_t i) const noexcept {
  return RecordAt<HB_OBJECT_EXT>((Flags() & hb::kSecObjectExt) ? m_view.pObjectExt : nullptr,
                                 i, m_view.header.wObjects);
}
// Bounded by the count in the view, which SetNodeEnd and RemoveNode keep up to date, so it serves
// nodes in the block and edited ones alike.
HB_BLOCK_NODE CHostBlockReader::Node(std::size_t i) const noexcept {
  return RecordAt<HB_BLOCK_NODE>(m_view.pNodes, i, m_view.nNodes);
}
HB_MARK CHostBlockReader::Mark(std::size_t i) const noexcept {
  return RecordAt<HB_MARK>((Flags() & hb::kSecMarks) ? m_view.pMarks : nullptr, i,
                           m_view.nMarks);
}
HB_CODE_PAGE CHostBlockReader::CodePageRecord() const noexcept {
  return RecordAt<HB_CODE_PAGE>((Flags() & hb::kSecCodePage) ? m_view.pCodePage : nullptr, 0,
                                1);
}

// Returns 0 or kInvalidContent at the first breach. A sectionCount of 0 leaves section numbers
// without an upper bound, and nodes = false skips the node checks altogether.
std::int32_t CHostBlockReader::CheckContent(UINT sectionCount, bool nodes) const noexcept {
  if (!IsParsed()) return kInvalidContent;
  const HB_BLOCK_VIEW& v = m_view;
  const std::uint32_t last = std::uint32_t{v.nChars} + 1;  // position of the final unit
  const HB_TABLE_HEADER& h = v.header;
  auto bad = [] { return kInvalidContent; };

  for (std::size_t i = 0; i < h.wRuns; ++i) {
    HB_CHAR_RUN r = Run(i);
    if (r.wFormat == 0 || r.wFormat > h.wCharFormats) return bad();
    // Start plus length is the position after the run, so it may be at most last + 1. For 5
    // characters last is 6: a run at 6 of length 1 passes with 7, one of length 2 does not. The
    // 32-bit sum cannot wrap.
    if (r.wStart == 0 || std::uint32_t{r.wStart} + r.wLength > last + 1) return bad();
  }
  // Paragraphs cover the text in order, the last one ending at the final unit.
  std::uint32_t expect = 1;
  for (std::size_t i = 0; i < h.wParagraphs; ++i) {
    HB_PARAGRAPH p = Paragraph(i);
    if (p.wFormat == 0 || p.wFormat > h.wParaFormats) return bad();
    // Each paragraph must start right after the one before it, so gaps, overlaps and wrong order
    // all fail this one test.
    if (p.wStart != expect || p.wEnd < p.wStart || p.wEnd > last) return bad();
    expect = std::uint32_t{p.wEnd} + 1;
  }
  // Also refuses a block without paragraphs: expect is then still 1, while last + 1 is at least 2.
  if (expect != last + 1) return bad();

  const UINT names = v.nNames;
  if (Flags() & hb::kSecParaFormatExt) {
    for (std::size_t i = 0; i < h.wParaFormats; ++i) {
      HB_PARA_FORMAT_EXT x = ParaFormatExt(i);
      // Name numbers count from 1, and 0 passes as no name, so the highest number allowed equals
      // the count.
      if (x.wPrefixText > names || x.wSuffixText > names || x.wBulletFont > names)
        return bad();
    }
  }
  if ((Flags() & hb::kSecObjectExt) && h.wObjects != 0) {
    for (std::size_t i = 0; i < h.wObjects; ++i)
      if (ObjectExt(i).wNameId > names) return bad();
  }
  for (const auto& fo : m_floats) {
    HB_FLOAT_OBJECT head = hb::LoadRecord<HB_FLOAT_OBJECT>(fo.p);
    if (head.wNameId > names || head.wAnchor > last) return bad();
  }
  for (std::size_t i = 0; i < v.nMarks; ++i) {
    HB_MARK m = Mark(i);
    if (m.wNameId > names) return bad();
    // The bounds are signed, so negative values are refused before the end is compared as
    // unsigned.
    if (m.lStart < 0 || m.lEnd < m.lStart || static_cast<std::uint32_t>(m.lEnd) > last)
      return bad();
  }
  for (const auto& list : m_tables) {
    for (const auto& tr : list) {
      HB_TABLE head = hb::LoadRecord<HB_TABLE>(tr.p);
      // The cells follow the table head directly, and their number is the product of rows and
      // cells per row, formed in size_t because it can exceed 16 bits.
      std::size_t cells = std::size_t{head.wRows} * head.wCellsPerRow;
      for (std::size_t k = 0; k < cells; ++k) {
        HB_TABLE_CELL cell =
            hb::LoadRecord<HB_TABLE_CELL>(tr.p + sizeof(HB_TABLE) + k * sizeof(HB_TABLE_CELL));
        // Unlike runs and paragraphs, a cell may have format 0.
        if (cell.wFormat > h.wCellFormats) return bad();
        if (cell.wStart > last || cell.wEnd > last) return bad();
      }
    }
  }
  // Section nodes cover the block without gaps.
  if (nodes && (Flags() & hb::kSecBlockNodes)) {
    if (v.nNodes == 0) return bad();
    std::uint32_t nextFirst = 1;
    for (std::size_t i = 0; i < v.nNodes; ++i) {
      HB_BLOCK_NODE n = Node(i);
      if (n.wSection == 0 || (sectionCount != 0 && n.wSection > sectionCount)) return bad();
      if (n.wFirst != nextFirst || n.wLast < n.wFirst) return bad();
      nextFirst = std::uint32_t{n.wLast} + 1;
    }
    // The last node has to end at the final unit, as the last paragraph does.
    if (nextFirst != last + 1) return bad();
  }
  return 0;
}

// Builds the full format from the base record, with the extension's attributes and wide face name
// laid over it. ext may be null. Clearing out first matters, as the copies below stop early and
// leave the rest zero.
void MakeCharFormat(HB_CHAR_FORMAT_FULL& out, const HB_CHAR_FORMAT& base,
                    const HB_CHAR_FORMAT_EXT* ext) noexcept {
  out = HB_CHAR_FORMAT_FULL{};
  // Copies the leading attribute bytes in one go, which relies on both structures being laid out
  // alike over that length.
  std::memcpy(static_cast<void*>(&out), &base, hb::kCharFormatAttrBytes);
  for (std::size_t i = 0; i < sizeof(base.szFaceName) && base.szFaceName[i] != 0; ++i)
    out.szFaceName[i] = base.szFaceName[i];
  if (ext != nullptr) {
    std::memcpy(out.abAttributes, ext->abAttributes, sizeof(out.abAttributes));
    for (std::size_t i = 0; i < 32 && ext->wszFaceName[i] != 0; ++i)
      out.wszFaceName[i] = ext->wszFaceName[i];
  }
  // Without a wide name from the extension, the single-byte name is converted with the system's
  // ANSI code page. At most 32 units are written into 33, which leaves a terminator; if the
  // conversion fails the wide name stays empty.
  if (out.wszFaceName[0] == 0 && out.szFaceName[0] != 0) {
    std::size_t len = 0;
    while (len < sizeof(out.szFaceName) && out.szFaceName[len] != 0) ++len;
    char16_t wide[33] = {};
    int n = plat::MultiByteToWideChar(CP_ACP, 0, out.szFaceName, static_cast<int>(len), wide, 32);
    if (n > 0) std::memcpy(out.wszFaceName, wide, static_cast<std::size_t>(n) * 2);
  }
}

void MakeCharFormat(HB_CHAR_FORMAT_FULL& out, const CHostBlockReader& reader,
                    std::size_t index) noexcept {
  HB_CHAR_FORMAT base = reader.CharFormat(index);
  if (reader.Flags() & hb::kSecCharFormatExt) {
    HB_CHAR_FORMAT_EXT ext = reader.CharFormatExt(index);
    MakeCharFormat(out, base, &ext);
  } else {
    MakeCharFormat(out, base, nullptr);
  }
}

// ---------------------------------------------------------------------------
// Document record

void InitDocDataHead(HB_DOCDATA_HEAD& head) noexcept { head = HB_DOCDATA_HEAD{}; }

// Checks that head, title, base path, styles and names fit in n bytes. MeasureHostDocData and
// LoadDocDataNames walk the record without bounds, so this has to hold before they are called.
bool IsValidDocDataRecord(const BYTE* image, std::size_t n) noexcept {
  if (image == nullptr || n < sizeof(HB_DOCDATA_HEAD)) return false;
  HB_DOCDATA_HEAD head = hb::LoadRecord<HB_DOCDATA_HEAD>(image);
  if (head.wHeadSize < sizeof(HB_DOCDATA_HEAD)) return false;
  std::uint64_t d = std::uint64_t{head.wHeadSize} + head.wTitleBytes + head.wBasePathBytes;
  if (std::uint64_t{n} < d + head.dwNameBytes) return false;
  // The names come after the styles, so their bytes are set aside first and e is the room left for
  // styles. With n = 1000, 300 bytes of head, title and path and 100 of names, the styles may take
  // 600. The test above keeps the subtraction from going below zero.
  std::uint64_t e = n - d - head.dwNameBytes;
  const BYTE* p = image + d;
  for (UINT i = 0; i < head.wStyleCount; ++i) {
    if (e < 4) return false;
    DWORD size = hb::LoadU32(p);
    if (size > e) return false;
    e -= size;
    p += size;
  }
  return true;
}

// Returns the offset at which the names begin, not the size of the whole record. It gets there by
// stepping over the styles, each of which starts with its own size.
std::size_t MeasureHostDocData(const BYTE* image) noexcept {
  HB_DOCDATA_HEAD head = hb::LoadRecord<HB_DOCDATA_HEAD>(image);
  std::size_t d = std::size_t{head.wHeadSize} + head.wTitleBytes + head.wBasePathBytes;
  std::size_t off = d;
  for (UINT i = 0; i < head.wStyleCount; ++i) off += hb::LoadU32(image + off);
  return off;
}

void LoadDocDataNames(const BYTE* image, CStringList& names) {
  HB_DOCDATA_HEAD head = hb::LoadRecord<HB_DOCDATA_HEAD>(image);
  if (head.wNameCount == 0) {
    names.Clear();
    return;
  }
  names.Load(image + MeasureHostDocData(image), head.wNameCount, head.dwNameBytes);
}

// Does not throw for a bad record: valid stays false and the head keeps its initial values.
// Styles, names and marks are addresses into image; title and base path are copies.
CDocDataView ReadDocData(const BYTE* image, std::size_t n) {
  CDocDataView d;
  d.image = image;
  d.size = n;
  InitDocDataHead(d.head);
  if (!IsValidDocDataRecord(image, n)) return d;
  d.valid = true;
  d.head = hb::LoadRecord<HB_DOCDATA_HEAD>(image);
  const BYTE* p = image + d.head.wHeadSize;
  d.title = MeasuredText(p, d.head.wTitleBytes);
  p += d.head.wTitleBytes;
  d.basePath = MeasuredText(p, d.head.wBasePathBytes);
  p += d.head.wBasePathBytes;
  d.styles.reserve(d.head.wStyleCount);
  for (UINT i = 0; i < d.head.wStyleCount; ++i) {
    DWORD size = hb::LoadU32(p);
    d.styles.push_back({p, size});
    p += size;
  }
  d.names = p;
  std::uint64_t marksAt = static_cast<std::uint64_t>(p - image) + d.head.dwNameBytes;
  std::uint64_t marksEnd = marksAt + std::uint64_t{d.head.wMarkCount} * sizeof(HB_MARK);
  // Marks follow the names and are not covered by IsValidDocDataRecord. If they do not all fit,
  // none are reported and the record still counts as valid.
  if (marksEnd <= n) {
    d.marks = image + marksAt;
    d.markCount = d.head.wMarkCount;
  }
  return d;
}

// ---------------------------------------------------------------------------
// Section records

namespace {

// Reads a 16-bit count and that many records, whose size word is at byte 22 of their head. total
// adds up over the slots of a section.
void TakePageObjects(CCursor& c, CHostSectionSlot& slot, UINT& total) {
  slot.objectCount = c.U16();
  slot.pObjects = c.Pos();
  for (UINT i = 0; i < slot.objectCount; ++i) {
    HB_RECORD_REF r = c.TakeSized(sizeof(HB_PAGE_OBJECT), 22);
    slot.objectBytes += r.size;
  }
  total += slot.objectCount;
}

// A story block that runs past its record is the record's part overrunning
// it: 9, as for every other part.
void TakeStory(CCursor& c, CHostSectionSlot& slot) {
  // A story has no size in front of it, so it is parsed to learn its length. The reader is then
  // dropped; the slot keeps the address and size, and Read parses the story again when it checks
  // content.
  CHostBlockReader reader;
  DWORD options = 0;
  reader.Parse(c.Pos(), c.End(), options, kGeneralFailure);
  slot.pStory = c.Pos();
  slot.storySize = reader.View().blockSize;
  c.Take(slot.storySize);
}

}  // namespace

// A record holds two size words, the rest of its head, four optional stories, their page objects,
// the page block, column widths, column spacings, the page border and the even-page parts. None of
// these has an offset, so they must be taken in exactly this order.
void LoadHostSections(const BYTE* first, const BYTE* limit, UINT count,
                      std::vector<CHostSectionEntry>& out) {
  out.clear();
  if (count == 0) return;
  if (first == nullptr || limit == nullptr || limit < first) ThrowFilterError(kGeneralFailure);
  // Every record needs its two size words: a count beyond the room is
  // refused before anything is reserved.
  if (std::uint64_t{count} * 8 > static_cast<std::uint64_t>(limit - first))
    ThrowFilterError(kGeneralFailure);
  out.reserve(count);
  const BYTE* rec = first;
  for (UINT i = 0; i < count; ++i) {
    CCursor words(rec, limit, kGeneralFailure);
    DWORD total = words.U32();
    DWORD headSize = words.U32();
    // total covers the whole record and headSize its head, which includes the two size words,
    // hence at least 8.
    if (total > static_cast<std::uint64_t>(limit - rec) || headSize < 8 || headSize > total)
      ThrowFilterError(kGeneralFailure);
    CHostSectionEntry e;
    e.pRecord = rec;
    e.recordSize = total;
    // The stored head may be shorter or longer than HB_SECTION. If shorter, the remaining fields
    // of e.head keep their initial values; if longer, the surplus is skipped, because the cursor
    // below starts at headSize.
    std::memcpy(static_cast<void*>(&e.head), rec, std::min<std::size_t>(headSize, sizeof(HB_SECTION)));
    const BYTE* recEnd = rec + total;
    // This cursor ends with the record, so a part with a wrong size cannot reach into the next
    // section.
    CCursor c(rec + headSize, recEnd, kGeneralFailure);
    const WORD parts = e.head.wParts;
    e.slots[hb::kSlotHeader].link = e.head.wLinkHeader;
    e.slots[hb::kSlotHeaderFirst].link = e.head.wLinkHeaderFirst;
    e.slots[hb::kSlotFooter].link = e.head.wLinkFooter;
    e.slots[hb::kSlotFooterFirst].link = e.head.wLinkFooterFirst;

    static constexpr WORD kStoryFlags[4] = {hb::kSpHeader, hb::kSpHeaderFirst, hb::kSpFooter,
                                            hb::kSpFooterFirst};
    static constexpr WORD kObjectFlags[4] = {hb::kSpObjectsHeader, hb::kSpObjectsHeaderFirst,
                                             hb::kSpObjectsFooter, hb::kSpObjectsFooterFirst};
    for (int s = 0; s < 4; ++s)
      if (parts & kStoryFlags[s]) TakeStory(c, e.slots[s]);
    for (int s = 0; s < 4; ++s)
      if (parts & kObjectFlags[s]) TakePageObjects(c, e.slots[s], e.objectTotal);

    bool more = true;
    // A record may end before its page block. It is then treated as one column with equal columns
    // set, and nothing after it is looked for.
    if (c.Has(sizeof(HB_SECTION_PAGE))) {
      e.page = hb::LoadRecord<HB_SECTION_PAGE>(c.Take(sizeof(HB_SECTION_PAGE)));
      e.hasPageBlock = true;
    } else {
      e.page = HB_SECTION_PAGE{};
      e.page.wColumns = 1;
      e.head.dwFlags |= hb::kSfEqualColumns;
      more = false;
    }
    if (more && (parts & hb::kSpColumnWidths) && e.page.wColumns >= 1)
      e.pColumnWidths = c.Take(std::uint64_t{e.page.wColumns} * 4);
    // There is one spacing fewer than there are columns: 3 columns have 12 bytes of widths and 8
    // of spacings, and a single column has no spacings.
    if (more && (parts & hb::kSpColumnSpacings) && e.page.wColumns >= 2)
      e.pColumnSpacings = c.Take((std::uint64_t{e.page.wColumns} - 1) * 4);
    if (more && (parts & hb::kSpPageBorder)) {
      if (c.Has(sizeof(HB_PAGE_BORDER))) {
        e.pPageBorder = c.Take(sizeof(HB_PAGE_BORDER));
      } else {
        // A border that does not fit is not an error. Its flag is removed so that the head does
        // not announce a part that e.pPageBorder lacks.
        e.head.wParts = static_cast<WORD>(e.head.wParts & ~hb::kSpPageBorder);
        more = false;
      }
    }
    if (more) {
      static constexpr WORD kEvenFlags[2] = {hb::kSpEvenHeader, hb::kSpEvenFooter};
      for (int k = 0; k < 2; ++k) {
        if (!(parts & kEvenFlags[k])) continue;
        CHostSectionSlot& slot = e.slots[hb::kSlotEvenHeader + k];
        // Even-page slots store their link here, just before the story, and not in the head. A
        // story follows only when the link is 0.
        slot.link = c.U16();
        if (slot.link == 0) TakeStory(c, slot);
      }
      if (parts & hb::kSpObjectsEvenHeader)
        TakePageObjects(c, e.slots[hb::kSlotEvenHeader], e.objectTotal);
      if (parts & hb::kSpObjectsEvenFooter)
        TakePageObjects(c, e.slots[hb::kSlotEvenFooter], e.objectTotal);
    }
    out.push_back(e);
    // Moves on by the stored size, so bytes left over at the end of a record are skipped.
    rec = recEnd;
  }
}

// Follows the links from section number (from 1) to the one that owns the story. Returns the
// section's own number if it has no link, 0 for bad arguments, a link past the count, a self-link
// or a chain back to the start, and -1 for a cycle elsewhere. With links 1 to 2, 2 to 3 and 3 to
// 2, section 1 gives -1 and section 2 gives 0.
std::int32_t ResolveSectionLink(const std::vector<CHostSectionEntry>& sections, UINT number,
                                int slot) noexcept {
  if (slot < 0 || slot >= hb::kSlotCount || number == 0 || number > sections.size()) return 0;
  UINT link = sections[number - 1].slots[slot].link;
  if (link == 0) return static_cast<std::int32_t>(number);
  // A chain longer than the section count has entered a cycle that does not
  // come back to the starting section.
  for (std::size_t steps = 0; steps <= sections.size(); ++steps) {
    if (link > sections.size() || link == number) return 0;
    UINT next = sections[link - 1].slots[slot].link;
    if (next == 0) return static_cast<std::int32_t>(link);
    if (next == link) return 0;
    link = next;
  }
  return -1;
}

// Gives the same answers as ResolveSectionLink for all sections at once. Each section is walked a
// single time and its end remembered, so long chains do not cost a full walk per section.
std::vector<std::int32_t> ResolveSectionLinks(const std::vector<CHostSectionEntry>& sections,
                                              int slot) {
  const std::size_t n = sections.size();
  std::vector<std::int32_t> out(n, 0);
  if (slot < 0 || slot >= hb::kSlotCount) return out;
  auto f = [&](std::size_t x) -> std::size_t { return sections[x - 1].slots[slot].link; };
  // Where the chain that starts at x ends: a section with its own story, 0
  // (a link beyond the count or to itself) or -1 (a cycle).
  std::vector<std::int32_t> end(n + 1, 0);
  std::vector<BYTE> state(n + 1, 0);  // 0 unknown, 1 on the current path, 2 known
  std::vector<bool> onCycle(n + 1, false);
  std::vector<std::size_t> path;
  for (std::size_t x = 1; x <= n; ++x) {
    if (state[x] != 0) continue;
    path.clear();
    std::size_t cur = x;
    std::int32_t value = 0;
    for (;;) {
      if (cur > n) {
        value = 0;
        break;
      }
      // The path has run into a chain settled earlier and shares its end.
      if (state[cur] == 2) {
        value = end[cur];
        break;
      }
      // Going back along the path to cur marks just the members of the cycle; sections that merely
      // lead into it stay unmarked, as the last loop treats the two differently.
      if (state[cur] == 1) {
        // The path has closed a cycle from cur on.
        for (std::size_t k = path.size(); k-- > 0;) {
          onCycle[path[k]] = true;
          if (path[k] == cur) break;
        }
        value = -1;
        break;
      }
      std::size_t next = f(cur);
      if (next == 0 || next == cur) {
        end[cur] = next == 0 ? static_cast<std::int32_t>(cur) : 0;
        state[cur] = 2;
        value = end[cur];
        break;
      }
      state[cur] = 1;
      path.push_back(cur);
      cur = next;
    }
    // All sections on the path lead to the same place, so they take the same end.
    for (std::size_t node : path) {
      end[node] = value;
      state[node] = 2;
    }
  }
  // A cycle member has -1 in end but must report 0, since its chain comes back to itself. A
  // section leading into the cycle reports the -1.
  for (std::size_t a = 1; a <= n; ++a) {
    std::size_t link = f(a);
    if (link == 0)
      out[a - 1] = static_cast<std::int32_t>(a);
    else if (link > n || link == a || onCycle[a])
      out[a - 1] = 0;
    else
      out[a - 1] = end[link];
  }
  return out;
}

// ---------------------------------------------------------------------------
// The whole block

std::int32_t CheckDocHeader(const BYTE* block, std::size_t size) noexcept {
  // Two bytes are enough to read the version, so a short block of another version is reported as a
  // version mismatch and not as bad input. The header is zeroed first because the copy may be
  // partial.
  if (block == nullptr || size < 2) return kBadInput;
  HB_DOC_HEADER h{};
  std::memcpy(&h, block, std::min(size, sizeof h));
  if (h.wVersion != hb::kHostVersion) return flt::error::kVersionMismatch;
  if (size < hb::kMinHostBlockSize) return kBadInput;
  if (h.wBlockCount == 0 || h.dwFirstBlock < sizeof(HB_DOC_HEADER) || h.dwFirstBlock >= size)
    return kBadInput;
  return 0;
}

// Returns 0 or an error code and does not throw. The layout is cleared at the start, but a failure
// further on leaves it partly filled, so its members are to be used only after 0.
std::int32_t CHostDocumentLayout::Read(const BYTE* block, std::size_t size,
                                       bool checkContent) noexcept {
  *this = CHostDocumentLayout{};
  std::int32_t code = CheckDocHeader(block, size);
  if (code != 0) return code;
  try {
    begin = block;
    end = block + size;
    header = hb::LoadRecord<HB_DOC_HEADER>(block);
    CHostBlockReader reader;
    DWORD options = 0;
    const BYTE* p = block + header.dwFirstBlock;
    bool anyNodes = false;
    blocks.reserve(header.wBlockCount);
    for (UINT i = 0; i < header.wBlockCount; ++i) {
      // Blocks carry no table of offsets: parsing one is what shows where the next begins.
      reader.Parse(p, end, options);
      blocks.push_back(p);
      if (checkContent) {
        bool nodes = (reader.Flags() & hb::kSecBlockNodes) != 0;
        // If the first block has section nodes, every later one must have them as well.
        if (i == 0) anyNodes = nodes;
        else if (anyNodes && !nodes) return kInvalidContent;
      }
      p = reader.View().pNext;
    }
    if (header.wAltCount != 0) {
      if (header.dwAltOffset < sizeof(HB_DOC_HEADER) || header.dwAltOffset > size)
        return kInvalidContent;
      CCursor c(block + header.dwAltOffset, end, kInvalidContent);
      altObjects.reserve(header.wAltCount);
      for (UINT i = 0; i < header.wAltCount; ++i) {
        HB_RECORD_REF r = c.TakeSized(sizeof(HB_PAGE_OBJECT), 22);
        HB_PAGE_OBJECT head = hb::LoadRecord<HB_PAGE_OBJECT>(r.p);
        if (head.dwTrailing > head.dwSize) return kInvalidContent;
        altObjects.push_back(r);
      }
      // What follows is read from the end of the altObjects records when there are some, and
      // otherwise from the end of the last block.
      p = c.Pos();
    }
    CCursor c(p, end, kInvalidContent);
    c.Take(4);  // reserved word
    docRecord = c.Pos();
    DWORD n = c.U32();
    const BYTE* image = c.Take(n);
    // A document record that fits the block but is malformed inside does not end the read; callers
    // see it by docData.valid.
    docData = ReadDocData(image, n);
    sectionList = c.Pos();
    sectionCount = c.U16();
    LoadHostSections(c.Pos(), end, sectionCount, sections);

    if (checkContent) {
      // The first block decides whether the document has sections per node.
      UINT bound = anyNodes ? sectionCount : 0;
      if (anyNodes && sectionCount == 0) return kInvalidContent;
      // Content is checked in a second pass because the section count, which bounds the section
      // numbers in the nodes, is stored after the blocks.
      for (const BYTE* b : blocks) {
        reader.Parse(b, end, options);
        // Without nodes in the first block the later blocks are not asked
        // for theirs.
        code = reader.CheckContent(bound, anyNodes);
        if (code != 0) return code;
      }
      for (const CHostSectionEntry& e : sections) {
        for (const CHostSectionSlot& slot : e.slots) {
          if (slot.pStory == nullptr) continue;
          // The limit is the story's own size as measured by TakeStory, not the end of the
          // document.
          reader.Parse(slot.pStory, slot.pStory + slot.storySize, options);
          code = reader.CheckContent(0);
          if (code != 0) return code;
        }
      }
      for (int k = 0; k < hb::kSlotCount; ++k) {
        // Only -1 is refused here; a result of 0, such as a link past the section count, passes.
        for (std::int32_t to : ResolveSectionLinks(sections, k))
          if (to < 0) return kInvalidContent;
      }
    }
    return 0;
  } catch (const flt::error::CError& e) {
    return e.code;
  } catch (const std::bad_alloc&) {
    return flt::error::kOutOfMemory;
  } catch (...) {
    return kGeneralFailure;
  }
}
