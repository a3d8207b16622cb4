// Writing a story buffer as host text blocks, cutting long stories at
// paragraph ends and table boundaries.
#include <algorithm>
#include <cstring>

#include "hostdoc/docdata.h"
#include "hostdoc/ftxtb.h"
#include "hostdoc/subdoc.h"
#include "runtime/error.h"

namespace {

// Every refusal in this file ends here as a filter error. WriteTextBlock appends its block only as
// its last step, so a refusal adds no partial block to the list, though the story itself may
// already have been changed.
[[noreturn]] void Inconsistent() { ThrowFilterError(flt::error::kGeneralFailure); }

// A count stored in a 16-bit field of the block: refused, never truncated.
WORD Count16(std::size_t n) {
  if (n > 0xFFFF) Inconsistent();
  return static_cast<WORD>(n);
}

// Paragraph-format extension offsets of the three name references.
constexpr std::size_t kParaNameRefs[3] = {16, 18, 22};
// The offset is odd, so the 16-bit id there is accessed with GetLE16 and PutLE16, not through a
// WORD pointer.
constexpr std::size_t kMarkNameId = 19;

// Carries a name reference over by its text: the id is looked up in `from` and replaced by the id
// that name has in `to`. An id of 0, or one that `from` does not know, becomes 0 and does not
// refuse the block.
WORD RemapName(WORD id, const CStringList& from, CStringList& to) {
  if (id == 0 || !from.IsValidId(id)) return 0;
  return Count16(to.FindOrAdd(from.Get(id)));
}

// One section's share of the block, as inclusive positions counted from 1. The closing unit n may
// be the last.
struct NodeOut {
  WORD section = 0;
  WORD first = 0;
  WORD last = 0;
};

}  // namespace

// Turns the whole buffer into one block: check everything, take this block's section ranges,
// collect names, plan the layout, fill the parts, append. It uses the buffer up, since name ids
// are rewritten in place, the owner's section list is consumed and Clear ends it. `last` says that
// no further block of the story follows.
void CSubDoc::WriteTextBlock(BlockList& list, bool last) {
  // Postponed compaction has to come before the checks and counts below, because it can change
  // both the length of the format lists and the indexes into them.
  if (formatsDue_) {
    formatsDue_ = false;
    CompactParaFormats(true);
    CompactCharFormats(true);
  }
  const DWORD n = CharCount();
  // The block's character count and every position, its closing unit
  // included, must fit 16 bits.
  if (n == 0 || n > kMaxBlockUnits) Inconsistent();
  if (runs_.empty() || charFormats_.empty() || paragraphs_.empty() || paraFormats_.empty())
    Inconsistent();
  // The last position whose sections this block owns. Unless the block is the last, a section
  // starting on the closing unit n waits for the next block: with n = 100, a start of 100 is
  // rebased to 100 - 99 = 1.
  const DWORD g = last ? n : n - 1;
  // Every position the block stores in 16 bits must lie inside it: nothing
  // is written truncated.
  // Format indexes designate existing entries (whose counts must fit the
  // block's 16-bit fields, checked below).
  for (const SD_RUN& r : runs_)
    if (r.start == 0 || r.start > n || std::uint64_t{r.start} + r.length > std::uint64_t{n} + 1 ||
        r.Format() == 0 || r.Format() > charFormats_.size())
      Inconsistent();
  // Positions and format indexes count from 1, so 0 is refused. A paragraph may be one unit long,
  // with start equal to end.
  for (const SD_PARAGRAPH& para : paragraphs_)
    if (para.start == 0 || para.end > n || para.start > para.end || para.format == 0 ||
        para.format > paraFormats_.size())
      Inconsistent();
  for (const HT_CELL& c : tables_.cells)
    if (c.start > n || c.end > n) Inconsistent();
  // Counts of the 16-bit header and section fields, before anything changes.
  const WORD runCount = Count16(runs_.size());
  // Together with its neighbours this narrows the counts while the section list and the name ids
  // are still untouched, so an oversized list is refused before either is altered.
  const WORD charFormatCount = Count16(charFormats_.size());
  const WORD paraCount = Count16(paragraphs_.size());
  const WORD paraFormatCount = Count16(paraFormats_.size());
  const WORD objectCount = Count16(inlineObjects_.size());
  const WORD markCount = Count16(marks_.size());
  const WORD tableCount = Count16(tables_.tables.size());
  // The two field lists share one count in the header, so it is their sum that has to fit 16 bits.
  const WORD fieldCount16 = Count16(std::uint64_t{fields0_.count} + fields_.count);

  // Section ranges of the main story.
  std::vector<NodeOut> nodes;
  // The owner's section list is shared by all blocks of the main story. Its positions are relative
  // to the block being written, and each block consumes its entries from the front, so blocks must
  // be written in story order.
  if (mainStory_ && owner_ && !owner_->sectionPositions.empty()) {
    std::vector<FI_SECTION_POSITION>& sections = owner_->sectionPositions;
    std::size_t counted = 0;
    bool k = false;
    std::size_t kIndex = 0;
    for (std::size_t i = 0; i < sections.size(); ++i) {
      if (sections[i].first <= g) {
        ++counted;
        continue;
      }
      // Reached with first equal to n only when the block is not the last, as g is then n - 1.
      // That section stays in the list for the next block but also gets the closing unit of this
      // one below.
      if (sections[i].first == n) {
        k = true;
        kIndex = i;
      }
      // Rebases this entry and all later ones for the next block by n - 1, the same step by which
      // charactersWritten_ grows. With n = 100 a start of 150 becomes 51. An end of 0 means the
      // section is still open and has to stay 0.
      for (std::size_t j = i; j < sections.size(); ++j) {
        sections[j].first -= n - 1;
        if (sections[j].last != 0) sections[j].last -= n - 1;
      }
      break;
    }
    std::size_t consumed = 0;
    for (std::size_t i = 0; i < counted; ++i) {
      FI_SECTION_POSITION& e = sections[i];
      const WORD first = static_cast<WORD>(e.first);
      // An open section covers the block to its closing unit and stays in the list, restarting at
      // 1 in the next block. It is not counted as consumed.
      if (e.last == 0) {
        nodes.push_back({e.section, first, static_cast<WORD>(n)});
        e.first = 1;
        break;
      }
      // The section runs on past this block. With n = 100, a range of 41 to 250 gives the node 41
      // to 100 and leaves 1 to 151 for the next block.
      if (e.last > g) {
        nodes.push_back({e.section, first, static_cast<WORD>(n)});
        e.first = 1;
        e.last -= n - 1;
        break;
      }
      // The last section ends just before the closing unit, which would otherwise belong to no
      // node. It is stretched over that unit, so with n = 100 a range of 41 to 99 becomes 41 to
      // 100, unless another section starts at 100 and gets a node of that single unit.
      if (i + 1 == counted && e.last == n - 1) {
        if (k) {
          nodes.push_back({e.section, first, static_cast<WORD>(n - 1)});
          nodes.push_back({sections[kIndex].section, static_cast<WORD>(n), static_cast<WORD>(n)});
        } else {
          nodes.push_back({e.section, first, static_cast<WORD>(n)});
        }
      } else {
        nodes.push_back({e.section, first, static_cast<WORD>(e.last)});
      }
      consumed = i + 1;
    }
    // Entries that continue were not counted, so they are now at the front, where the next block
    // looks first.
    sections.erase(sections.begin(), sections.begin() + static_cast<std::ptrdiff_t>(consumed));
  }

  WORD flags = owner_ ? owner_->blockFlags : static_cast<WORD>(0x1D);
  // Only the four extension bits are taken from the owner or the default. The other section bits
  // are set below from the actual content, so the layout plans those parts only when there is
  // something to store.
  flags &= static_cast<WORD>(hb::kSecCharFormatExt | hb::kSecParaFormatExt | hb::kSecRunExt |
                             hb::kSecParagraphExt);
  if (!nodes.empty()) flags |= hb::kSecBlockNodes;

  // Names of paragraph formats, marks and object links go into the block's
  // own name list.
  CStringList blockNames;
  static const CStringList kNoNames;
  // Without an owner an empty list takes the place of the document's names, which spares the code
  // below a null test.
  const CStringList& documentNames = owner_ ? owner_->documentNames : kNoNames;
  // The formats are about to be edited in place, so what the index holds about them would no
  // longer match.
  paraIndex_.Forget();
  for (SD_PARA_FORMAT& f : paraFormats_) {
    BYTE* ext = f.data() + kParaFormatHeadBytes;
    for (std::size_t off : kParaNameRefs)
      PutLE16(ext + off, RemapName(GetLE16(ext + off), documentNames, blockNames));
  }
  // Mark names come from the story's own list, not from the document's as those of the paragraph
  // formats do. When the story has no names the ids are left as they are.
  if (!marks_.empty()) {
    flags |= hb::kSecMarks;
    if (!names_.Empty())
      for (SD_MARK& m : marks_)
        PutLE16(m.data() + kMarkNameId, RemapName(GetLE16(m.data() + kMarkNameId), names_, blockNames));
  }

  // Uses the counter before it is advanced. The counter then grows by n - 1, leaving out the
  // closing unit: a first block of 100 units covers 0 to 99 and the next one starts at 99.
  auto block = std::make_shared<CFTXTB>(charactersWritten_, charactersWritten_ + n - 1);
  block->floatingObjects = floatingObjects_;
  charactersWritten_ += n - 1;

  std::uint64_t objectBytes = 0;
  if (!inlineObjects_.empty()) {
    bool hasLink = false;
    // The measured size reserves the objects part, and the writer below must produce exactly that
    // many bytes or the end check refuses the block. Links are resolved now because they add
    // names, which must be complete before the names part is sized.
    objectBytes = owner_ ? owner_->MeasureObjectRecords(inlineObjects_, hasLink, false) : 0;
    if (hasLink) {
      flags |= hb::kSecObjectExt;
      ResolveObjectLinks(inlineObjects_, documentNames, blockNames);
    }
  }
  const bool hasTables = tables_.HasTables();
  if (hasTables) flags |= hb::kSecCellFormatExt | hb::kSecTables3;
  const std::uint64_t fieldCount = std::uint64_t{fields0_.count} + fields_.count;
  // Tested only after paragraph formats, marks and object links have all added their names.
  if (!blockNames.Empty()) flags |= hb::kSecNames;

  // The block's layout: its header's counts and flags, the counts of the
  // counted sections and the bytes of the variable-length parts.
  HB_TABLE_HEADER th;
  th.wRuns = runCount;
  th.wCharFormats = charFormatCount;
  th.wParagraphs = paraCount;
  th.wParaFormats = paraFormatCount;
  th.wObjects = objectCount;
  // The header's table count stays 0, as the number of tables is stored with the tables part
  // itself, through `own`.
  th.wTables = 0;
  th.wCellFormats = hasTables ? Count16(tables_.cellFormats.size()) : 0;
  th.wFields = fieldCount16;
  th.wFlags = flags;
  WORD own[hb::kTextPartCount] = {};
  own[hb::kPartNodes] = Count16(nodes.size());
  own[hb::kPartNames] = Count16(blockNames.Count());
  own[hb::kPartTables3] = tableCount;
  own[hb::kPartMarks] = markCount;
  std::uint64_t variable[hb::kTextPartCount] = {};
  variable[hb::kPartObjects] = objectBytes;
  variable[hb::kPartFields] = fieldCount ? fields0_.bytes.size() + fields_.bytes.size() : 0;
  variable[hb::kPartNames] = blockNames.ByteTotal();
  if (hasTables)
    for (const HT_TABLE_RECORD& t : tables_.tables)
      variable[hb::kPartTables3] += hb::TableRecordBytes(t.rows, t.cellsPerRow);
  // Fixes the place and size of each part. Names, objects and tables must not change after this,
  // since the writers below fill exactly the space planned here.
  const HB_TEXT_LAYOUT layout = PlanTextLayout(n, th, own, variable);

  BYTE* const base = block->Assign(layout.size);
  // The stored count leaves out the closing unit, although all n units are written after it. As n
  // fits 16 bits, the count cannot run into the flag bit above them.
  PutLE32(base, (n - 1) | 0x20000u);
  BYTE* p = base + 4;
  for (char16_t ch : text_) {
    PutLE16(p, ch);
    p += 2;
  }
  hb::StoreRecord(base + layout.header, th);
  // Only parts that carry their own count get one here. The counts of the others are in the header
  // record just stored.
  for (int k = 0; k < hb::kTextPartCount; ++k) {
    const HB_TEXT_LAYOUT::Span& s = layout.parts[k];
    if (s.present && hb::kTextParts[k].count == hb::PartCount::kOwn) PutLE16(base + s.at, s.count);
  }
  // Each present part is written where the layout puts it, and must end
  // where the layout ends it.
  auto part = [&](hb::TextPart k) { return base + layout.parts[k].data; };
  auto done = [&](hb::TextPart k, const BYTE* end) {
    if (end != base + layout.parts[k].end) Inconsistent();
  };
  auto present = [&](hb::TextPart k) { return layout.parts[k].present; };

  p = part(hb::kPartRuns);
  for (const SD_RUN& r : runs_) {
    PutLE16(p, r.Format());
    PutLE16(p + 2, r.start);
    PutLE16(p + 4, r.length);
    // The attributes are split: the leading ones complete the six bytes written above to a run
    // head, and those from kExt go to the run extension part. Both parts follow the order of
    // runs_, so entries at the same index belong together.
    std::memcpy(p + 6, r.attrs.data(), kRunHeadBytes - 6);
    p += kRunHeadBytes;
  }
  done(hb::kPartRuns, p);
  p = part(hb::kPartCharFormats);
  for (const SD_CHAR_FORMAT& f : charFormats_) {
    std::memcpy(p, f.data(), kCharFormatHeadBytes);
    p += kCharFormatHeadBytes;
  }
  done(hb::kPartCharFormats, p);
  p = part(hb::kPartParagraphs);
  for (const SD_PARAGRAPH& para : paragraphs_) {
    PutLE16(p, para.format);
    PutLE16(p + 2, para.start);
    PutLE16(p + 4, para.end);
    p += kParagraphHeadBytes;
  }
  done(hb::kPartParagraphs, p);
  p = part(hb::kPartParaFormats);
  for (const SD_PARA_FORMAT& f : paraFormats_) {
    std::memcpy(p, f.data(), kParaFormatHeadBytes);
    p += kParaFormatHeadBytes;
  }
  done(hb::kPartParaFormats, p);
  // The size is non-zero only when an owner measured it, so owner_ can be used here without a
  // test.
  if (objectBytes != 0) {
    // Pictures read from their parts are read again straight into the
    // output block.
    BYTE* const objects = part(hb::kPartObjects);
    done(hb::kPartObjects, owner_->WriteObjectRecords(objects, inlineObjects_, false, &block->deferred));
    // The deferred entries come back with offsets relative to the objects part and are made
    // relative to the block. With the part at offset 1000, a payload at 40 becomes 1040.
    for (FT_DEFERRED_BYTES& d : block->deferred) {
      d.payload += static_cast<std::size_t>(objects - base);
      d.at += static_cast<std::size_t>(objects - base);
    }
  }
  if (present(hb::kPartCellFormats)) done(hb::kPartCellFormats, tables_.WriteHostCellFormats(part(hb::kPartCellFormats)));
  if (present(hb::kPartFields)) {
    p = part(hb::kPartFields);
    // The records of fields0_ go before those of fields_. The emptiness tests keep memcpy from
    // being given the possibly null pointer of an empty vector.
    if (!fields0_.bytes.empty()) std::memcpy(p, fields0_.bytes.data(), fields0_.bytes.size());
    p += fields0_.bytes.size();
    if (!fields_.bytes.empty()) std::memcpy(p, fields_.bytes.data(), fields_.bytes.size());
    p += fields_.bytes.size();
    done(hb::kPartFields, p);
  }
  if (present(hb::kPartCharFormatExt)) {
    p = part(hb::kPartCharFormatExt);
    for (const SD_CHAR_FORMAT& f : charFormats_) {
      std::memcpy(p, f.data() + kCharFormatHeadBytes, kCharFormatExtBytes);
      p += kCharFormatExtBytes;
    }
    done(hb::kPartCharFormatExt, p);
  }
  if (present(hb::kPartParaFormatExt)) {
    p = part(hb::kPartParaFormatExt);
    for (const SD_PARA_FORMAT& f : paraFormats_) {
      std::memcpy(p, f.data() + kParaFormatHeadBytes, kParaFormatExtBytes);
      p += kParaFormatExtBytes;
    }
    done(hb::kPartParaFormatExt, p);
  }
  if (present(hb::kPartRunExt)) {
    p = part(hb::kPartRunExt);
    for (const SD_RUN& r : runs_) {
      std::memcpy(p, r.attrs.data() + SD_RUN::kExt, kRunExtBytes);
      p += kRunExtBytes;
    }
    done(hb::kPartRunExt, p);
  }
  if (present(hb::kPartParagraphExt)) {
    p = part(hb::kPartParagraphExt);
    for (const SD_PARAGRAPH& para : paragraphs_) {
      std::memcpy(p, para.ext.data(), kParagraphExtBytes);
      p += kParagraphExtBytes;
    }
    done(hb::kPartParagraphExt, p);
  }
  if (present(hb::kPartNodes)) {
    p = part(hb::kPartNodes);
    for (const NodeOut& node : nodes) {
      HB_BLOCK_NODE bn;
      bn.wSection = node.section;
      bn.wFirst = node.first;
      bn.wLast = node.last;
      hb::StoreRecord(p, bn);
      p += kBlockNodeBytes;
    }
    done(hb::kPartNodes, p);
  }
  if (present(hb::kPartNames)) done(hb::kPartNames, blockNames.Serialize(part(hb::kPartNames)));
  if (present(hb::kPartObjectExt))
    done(hb::kPartObjectExt, WriteObjectLinkIndexes(part(hb::kPartObjectExt), inlineObjects_));
  if (present(hb::kPartCellFormatExt))
    done(hb::kPartCellFormatExt, tables_.WriteHostCellFormatDetails(part(hb::kPartCellFormatExt)));
  if (present(hb::kPartTables3)) done(hb::kPartTables3, tables_.WriteHostTables(part(hb::kPartTables3)));
  if (present(hb::kPartMarks)) {
    p = part(hb::kPartMarks);
    for (const SD_MARK& m : marks_) {
      std::memcpy(p, m.data(), kMarkBytes);
      p += kMarkBytes;
    }
    done(hb::kPartMarks, p);
  }
  // The block is complete only now, with each part's end checked. WriteTextBlocks still reads
  // charactersWritten_ from a part after this call, so Clear has to leave that counter alone.
  list.push_back(std::move(block));
  Clear();
}

// Writes a short story as one block. A longer one is cut repeatedly: ChooseCut picks a length,
// SplitOff moves that much into a temporary CSubDoc, and that part writes itself. The story's big
// arrays are not shortened per cut; `rest` records how far their fronts have moved, and TakeRest
// removes the used-up front once at the end.
void CSubDoc::WriteTextBlocks(BlockList& list) {
  RenumberFieldIds(false);
  if (CharCount() <= kBlockCutLimit) {
    WriteTextBlock(list, true);
    return;
  }
  if (paragraphs_.empty()) Inconsistent();
  // From here on b is the number of units still to be written, and it drops with each cut.
  DWORD b = paragraphs_.back().end;

  // Cut candidates from the table records.
  std::vector<SD_CUT_CANDIDATE> found;
  {
    const std::vector<HT_TABLE_RECORD>& tables = tables_.tables;
    const std::vector<HT_CELL>& cells = tables_.cells;
    // The end of the last table covered so far. It serves to spot text between tables and to skip
    // tables nested in one already handled.
    DWORD c = 0;
    std::size_t i = 0;
    while (i < tables.size()) {
      const HT_TABLE_RECORD& t = tables[i];
      // Computed in 64 bits so that a large row and cell count cannot wrap and slip past the range
      // checks, on which the subscripts below rely.
      const std::uint64_t cellCount = std::uint64_t{t.rows} * t.cellsPerRow;
      if (cellCount == 0 || t.firstCell + cellCount > cells.size() || t.cellRangeEnd == 0 ||
          t.cellRangeEnd > cells.size())
        Inconsistent();
      const DWORD s = cells[t.firstCell].start;
      // Such a table is kept whole: only its end is a candidate, and the records inside its cell
      // range are skipped. Text before it adds a candidate on its last unit. With the previous
      // table ending at 100, a start of 150 adds 149, while a start of 101 adds nothing, as 100 is
      // already a candidate.
      if (t.multiRow) {
        const DWORD e = cells[t.firstCell + cellCount - 1].end;
        if (s != c && s != c + 1) found.push_back({s - 1, 0});
        found.push_back({e, 1});
        c = e;
        std::size_t j = i + 1;
        while (j < tables.size() && tables[j].cellRangeEnd < t.cellRangeEnd) ++j;
        i = j;
        continue;
      }
      const DWORD tEnd = cells[t.cellRangeEnd - 1].end;
      // A nested table ends no later than the table around it and is passed over. Otherwise the
      // end of each row is a candidate, read from the row's last cell: with firstCell 4 and three
      // cells per row, the rows end in cells 6 and 9.
      if (tEnd > c) {
        if (s != c && s != c + 1) found.push_back({s - 1, 0});
        c = tEnd;
        for (DWORD r = 0; r < t.rows; ++r)
          found.push_back({cells[t.firstCell + std::uint64_t{r + 1} * t.cellsPerRow - 1].end, 1});
      }
      ++i;
    }
    // When just one unit follows the last table, its candidate is moved to the story's end so that
    // this unit does not become a remainder of its own. In other cases the end is added as a plain
    // candidate, so the list is not empty.
    if (c + 1 == b && !found.empty())
      found.back().position = b;
    else
      found.push_back({b, 0});
  }
  CCutCandidates candidates(std::move(found));
  CountFieldRecords();

  SD_REST rest;
  while (b > kBlockCutLimit) {
    CutChoice cut = ChooseCut(rest, candidates, b);
    // A cut that leaves at most one unit counts as no cut, and the rest is written whole.
    if (cut.n + 1 >= b) {
      // The rest would be one block; it must still fit the 16-bit positions.
      if (b <= kMaxBlockUnits || !ForcedCut(rest, b, cut)) {
        // Also reached when the rest is too long and ForcedCut found no place. WriteTextBlock then
        // refuses it by its own limit.
        WriteRemainderBlock(rest, list);
        return;
      }
    }
    // The part split off holds n units (one more with a hard cut) and its
    // closing unit.
    if (cut.n == 0 || cut.n + (cut.hardCut ? 2u : 1u) > kMaxBlockUnits) Inconsistent();
    const DWORD nCut = cut.n;
    // Reduced before the call below, which needs the new length as the fallback candidate.
    b -= nCut;
    candidates.Cut(nCut, b);

    auto part = std::make_unique<CSubDoc>(owner_);
    part->mainStory_ = mainStory_;
    part->markRecord_ = markRecord_;
    SplitOff(cut, rest, *part);
    const bool lastPart = rest.run == runs_.size();
    // The part continues the story's character count and hands it back afterwards, so the blocks'
    // positions run on. SplitOff has to come first, as it still needs the count from before this
    // part.
    part->charactersWritten_ = charactersWritten_;
    part->WriteTextBlock(list, lastPart);
    charactersWritten_ = part->charactersWritten_;
    // No runs are left, and WriteTextBlock would refuse a buffer without runs, so the story is
    // only tidied up.
    if (lastPart) {
      EndCutting(rest);
      return;
    }
  }
  WriteRemainderBlock(rest, list);
}

// Sorted candidates allow Cut to step over the used ones cheaply. Equal positions still count as
// sorted.
CCutCandidates::CCutCandidates(std::vector<SD_CUT_CANDIDATE> list) : list_(std::move(list)) {
  ordered_ = std::is_sorted(list_.begin(), list_.end(),
                            [](const SD_CUT_CANDIDATE& a, const SD_CUT_CANDIDATE& b) {
                              return a.position < b.position;
                            });
}

// Drops the candidates up to n and makes the others relative to the new rest. In a sorted list
// only the front and the bias move: for 300, 700 and 1200, a cut at 700 leaves the last entry with
// a bias of 700, which reads as 500. An unsorted list is rebuilt.
void CCutCandidates::Cut(DWORD n, DWORD rest) {
  if (ordered_) {
    while (front_ < list_.size() && list_[front_].position - bias_ <= n) ++front_;
    bias_ += n;
  } else {
    std::vector<SD_CUT_CANDIDATE> moved;
    for (std::size_t i = front_; i < list_.size(); ++i) {
      const DWORD position = list_[i].position - bias_;
      if (position > n) moved.push_back({position - n, list_[i].kind});
    }
    list_.swap(moved);
    front_ = 0;
    bias_ = 0;
  }
  // ChooseCut reads candidate 0 without a test, so an exhausted list is refilled with the end of
  // the rest.
  if (front_ == list_.size()) {
    list_.assign(1, SD_CUT_CANDIDATE{rest, 0});
    front_ = 0;
    bias_ = 0;
    ordered_ = true;
  }
}

// The cell formats are compacted after TakeRest, when only the cells that remain are left to refer
// to them.
void CSubDoc::EndCutting(const SD_REST& rest) {
  TakeRest(rest);
  if (rest.cellFormatsDue) tables_.CompactCellFormats(false);
}

void CSubDoc::WriteRemainderBlock(const SD_REST& rest, BlockList& list) {
  EndCutting(rest);
  // The parts split off took copies of the formats they use; the rest of the
  // story drops the entries it no longer uses once, here, rather than after
  // every cut (which cost time in proportion to the whole story each time).
  CompactParaFormats(true);
  CompactCharFormats(true);
  // Keeps WriteTextBlock from repeating the compaction just done.
  formatsDue_ = false;
  WriteTextBlock(list, true);
}

// Makes the rest a story of its own: drops what the cuts used up and rebases positions by the
// origin and cell indexes by the number of cells gone. With an origin of 500, position 501 becomes
// 1. Inline and floating objects are not touched here, because SplitOff already moved them at each
// cut.
void CSubDoc::TakeRest(const SD_REST& rest) {
  const DWORD origin = rest.origin;
  text_.erase(0, origin);
  paragraphs_.erase(paragraphs_.begin(), paragraphs_.begin() + static_cast<std::ptrdiff_t>(rest.paragraph));
  for (SD_PARAGRAPH& para : paragraphs_) {
    para.start -= origin;
    para.end -= origin;
  }
  runs_.erase(runs_.begin(), runs_.begin() + static_cast<std::ptrdiff_t>(rest.run));
  for (SD_RUN& run : runs_) run.start -= origin;
  for (int l = 0; l < 2; ++l) {
    SD_FIELD_LIST& list = l == 0 ? fields0_ : fields_;
    list.bytes.erase(list.bytes.begin(), list.bytes.begin() + static_cast<std::ptrdiff_t>(rest.fieldBytes[l]));
    // The remaining records have new byte offsets, so anything the index remembered is out of
    // date.
    list.index.Forget();
  }
  std::vector<HT_TABLE_RECORD>& tables = tables_.tables;
  std::vector<HT_CELL>& cells = tables_.cells;
  tables.erase(tables.begin(), tables.begin() + static_cast<std::ptrdiff_t>(rest.table));
  cells.erase(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(rest.cell));
  for (HT_TABLE_RECORD& t : tables) {
    t.firstCell -= static_cast<DWORD>(rest.cell);
    t.cellRangeEnd -= static_cast<DWORD>(rest.cell);
  }
  for (HT_CELL& c : cells) {
    c.start -= origin;
    c.end -= origin;
  }
}

// Finds a cut inside an overlong paragraph, looking backwards from the limit for a line break. One
// at index i is turned into the paragraph mark that ends the part, giving n = i + 1. Without one
// the cut is hard: exactly the limit, with SplitOff appending a mark. As the story text is changed
// here, the returned cut has to be carried out.
CSubDoc::CutChoice CSubDoc::LongParagraphCut(const SD_REST& rest) {
  CutChoice cut;
  cut.splitParagraph = true;
  const std::size_t units = text_.size() - rest.origin;
  for (std::size_t i = kLongParagraphLimit; i-- > kLongParagraphSearchFloor;) {
    if (i < units && text_[rest.origin + i] == hb::kChLineBreak) {
      text_[rest.origin + i] = hb::kChParagraph;
      cut.n = static_cast<DWORD>(i + 1);
      return cut;
    }
  }
  cut.n = kLongParagraphLimit;
  cut.hardCut = true;
  return cut;
}

// Picks the length of the next part, relative to the rest. Table candidates come first; paragraph
// ends are searched only when the next candidate is a plain one beyond the limit. A result of b
// means that everything left should stay together.
CSubDoc::CutChoice CSubDoc::ChooseCut(const SD_REST& rest, const CCutCandidates& candidates,
                                      DWORD b) {
  CutChoice cut;
  const DWORD p = candidates.Position(0);
  const DWORD kind = candidates.Kind(0);
  // A very short part is avoided by going on to later candidates while they stay within the limit.
  // With a minimum of 100 and a limit of 1000, say, candidates at 50, 600 and 1400 give 600.
  if (p < kBlockCutMinimum) {
    cut.n = p;
    for (std::size_t i = 1; i < candidates.Size(); ++i) {
      if (candidates.Position(i) > kBlockCutLimit) break;
      cut.n = candidates.Position(i);
    }
    return cut;
  }
  // A table boundary is taken even beyond the usual limit, since cutting at an earlier paragraph
  // could fall inside the table. Only the block's addressing range sets a bound.
  if (kind == 1) {
    // A row group that the block cannot address.
    if (p > kMaxBlockUnits - 1) Inconsistent();
    cut.n = p;
    return cut;
  }
  if (p <= kBlockCutLimit) {
    cut.n = p;
    return cut;
  }
  // Search the paragraphs.
  const std::size_t paragraphs = rest.Paragraphs(*this);
  if (paragraphs == 0) Inconsistent();
  const DWORD firstEnd = rest.ParagraphEnd(*this, 0);
  // The first paragraph alone exceeds the limit. It is kept whole if nearly nothing follows it,
  // split if it passes the long-paragraph limit, and otherwise cut at its own end.
  if (firstEnd > kBlockCutLimit) {
    if (firstEnd + 1 >= b) {
      cut.n = b;
      return cut;
    }
    if (firstEnd > kLongParagraphLimit) return LongParagraphCut(rest);
    cut.n = firstEnd;
    return cut;
  }
  // `best` is the last paragraph end whose run has field kind 0, and `prev` the last paragraph end
  // of any sort. A cut between fields is preferred, and `prev` serves only when there is no such
  // end.
  DWORD best = 0;
  DWORD prev = 0;
  const std::size_t runs = runs_.size() - rest.run;
  std::size_t r = 0;
  for (std::size_t i = 0; i < paragraphs; ++i) {
    const DWORD e = rest.ParagraphEnd(*this, i);
    // Tested before the end of the story, so a good earlier paragraph end wins once the limit is
    // reached.
    if (e >= kBlockCutLimit && best != 0) {
      cut.n = best;
      return cut;
    }
    if (e + 1 >= b) {
      cut.n = b;
      return cut;
    }
    if (e >= kLongParagraphLimit) {
      cut.n = best != 0 ? best : prev;
      return cut;
    }
    if (e >= p) {
      cut.n = p;
      return cut;
    }
    while (r + 1 < runs && runs_[rest.run + r].End() - rest.origin < e) ++r;
    // The run index only moves forward, as paragraph ends rise, so the runs are walked once for
    // the whole search. An end at or past the limit is accepted here because no earlier one
    // qualified.
    if (runs != 0 && runs_[rest.run + r].FieldKind() == 0) {
      if (e >= kBlockCutLimit) {
        cut.n = e;
        return cut;
      }
      best = e;
    }
    prev = e;
  }
  cut.n = b;
  return cut;
}

bool CSubDoc::ForcedCut(const SD_REST& rest, DWORD b, CutChoice& cut) {
  // The remainder exceeds what one block can address: cut at the last
  // paragraph end within the long-paragraph limit, else split the first
  // paragraph by the long-paragraph rule.
  DWORD best = 0;
  const std::size_t paragraphs = rest.Paragraphs(*this);
  for (std::size_t i = 0; i < paragraphs; ++i) {
    const DWORD e = rest.ParagraphEnd(*this, i);
    // An end that leaves at most one unit would not be a cut at all.
    if (e > kLongParagraphLimit || e + 1 >= b) break;
    best = e;
  }
  if (best != 0) {
    // Starts afresh so that the split and hard-cut settings of the rejected choice do not carry
    // over.
    cut = CutChoice{};
    cut.n = best;
    return true;
  }
  // A single remaining paragraph is not split here. `cut` stays as it was and the caller goes on
  // to write the rest whole.
  if (paragraphs < 2) return false;
  cut = LongParagraphCut(rest);
  return true;
}

namespace {

// Copies into `to` the formats of `from` that the indexes read by `get`
// designate, in the order of first use, and rewrites each index through
// `set`.  The map is all zero before and after; it costs the items taken,
// not the length of `from`.
template <class Format, class Items, class Get, class Set>
void TakeFormats(const std::vector<Format>& from, std::vector<Format>& to, Items& items,
                 std::vector<std::int32_t>& map, Get get, Set set) {
  // Format indexes count from 1, hence the extra slot. An entry of 0 means that the format has not
  // been taken yet.
  if (map.size() < from.size() + 1) map.resize(from.size() + 1, 0);
  std::vector<std::size_t> used;
  try {
    for (auto& item : items) {
      const std::size_t f = get(item);
      if (f == 0 || f > from.size()) Inconsistent();
      // Items with formats 7, 3 and 7 copy entries 7 and 3 into an empty `to` and are renumbered
      // 1, 2 and 1.
      if (map[f] == 0) {
        to.push_back(from[f - 1]);
        map[f] = static_cast<std::int32_t>(to.size());
        used.push_back(f);
      }
      set(item, static_cast<DWORD>(map[f]));
    }
  } catch (...) {
    // The same map serves paragraph, character and cell formats in turn, so an entry left behind
    // by a failed call would be mistaken for a format already taken.
    for (std::size_t f : used) map[f] = 0;
    throw;
  }
  for (std::size_t f : used) map[f] = 0;
}

}  // namespace

// Moves the first n units of the rest into the empty part `o`. Text, paragraphs and runs are
// copied with positions rebased to the part, while the story keeps its arrays and only advances
// the fronts in `rest`. Positions here are unsigned and are compared after subtracting the origin.
void CSubDoc::SplitOff(const CutChoice& cut, SD_REST& rest, CSubDoc& o) {
  const DWORD n = cut.n;
  // The story's positions count from the rest's origin; the part's from 1.
  const DWORD origin = rest.origin;
  // At least one unit must remain. A cut that takes everything is handled by the caller as the
  // remainder.
  if (n >= text_.size() - origin) Inconsistent();
  const DWORD written = cut.hardCut ? n + 1 : n;
  // Text.
  o.text_.assign(text_, origin, n);
  if (cut.hardCut) o.text_.push_back(hb::kChParagraph);
  o.lastParagraphEnd_ = written;
  o.runEnd_ = written;

  // Paragraphs.
  std::size_t pIndex = rest.paragraph;
  while (pIndex < paragraphs_.size() && paragraphs_[pIndex].end - origin < n) ++pIndex;
  if (pIndex == paragraphs_.size()) Inconsistent();
  const bool split = cut.splitParagraph;
  // A cut that splits no paragraph must fall on a paragraph's mark (a table
  // record whose cell ends elsewhere would leave the part a paragraph that
  // runs past its end).
  if (!split && paragraphs_[pIndex].end - origin != n) Inconsistent();
  o.paragraphs_.assign(paragraphs_.begin() + static_cast<std::ptrdiff_t>(rest.paragraph),
                       paragraphs_.begin() + static_cast<std::ptrdiff_t>(pIndex + 1));
  for (SD_PARAGRAPH& para : o.paragraphs_) {
    para.start -= origin;
    para.end -= origin;
  }
  // Both sides keep a piece of the split paragraph. With origin 0 and n = 6, the part's copy ends
  // at 6, or at 7 with the appended mark, and the story's paragraph now starts at 7. It stays at
  // the front of the rest because its remainder is still to be written.
  if (split) {
    o.paragraphs_.back().end = written;
    paragraphs_[pIndex].start = origin + n + 1;
    rest.paragraph = pIndex;
  } else {
    rest.paragraph = pIndex + 1;
  }
  TakeFormats(
      paraFormats_, o.paraFormats_, o.paragraphs_, cutMap_,
      [](const SD_PARAGRAPH& para) { return std::size_t{para.format}; },
      [](SD_PARAGRAPH& para, DWORD f) { para.format = f; });
  o.CloseStory();
  // This end and runEnd_ are rebased at each cut, unlike the arrays, which keep story positions
  // until TakeRest. The test stops the subtraction at 0.
  lastParagraphEnd_ = lastParagraphEnd_ > n ? lastParagraphEnd_ - n : 0;

  // Runs.
  std::size_t r = rest.run;
  while (r < runs_.size()) {
    const SD_RUN& run = runs_[r];
    const DWORD start = run.start - origin;
    if (start > n) break;
    // Stops at a run reaching past n. The length is tested first because an empty run would make
    // the unsigned subtraction wrap; empty runs up to the cut go with the part.
    if (run.length != 0 && start <= n && n < start + run.length - 1) break;
    ++r;
  }
  const bool runSplit = r < runs_.size() && runs_[r].start - origin <= n;
  o.runs_.assign(runs_.begin() + static_cast<std::ptrdiff_t>(rest.run),
                 runs_.begin() + static_cast<std::ptrdiff_t>(r));
  for (SD_RUN& run : o.runs_) run.start -= origin;
  // The run straddles the cut and is divided, both halves keeping format and attributes. For a run
  // of 20 units from 91 and n = 100, the head is 91 to 100 with length 10, and the other 10 units
  // start at 101.
  if (runSplit) {
    SD_RUN head = runs_[r];
    head.start -= origin;
    head.length = n - head.start + 1;
    o.runs_.push_back(head);
    runs_[r].length -= head.length;
    runs_[r].start = origin + n + 1;
  }
  rest.run = r;
  if (cut.hardCut && !o.runs_.empty()) {
    SD_RUN& lastRun = o.runs_.back();
    // The appended mark needs a run to cover it. Usually the last run grows by one unit, but an
    // empty run with a field kind must not take in a character, so a copy without the field, one
    // unit long, is added after it.
    if (lastRun.length != 0 || lastRun.FieldKind() == 0) {
      ++lastRun.length;
    } else {
      SD_RUN extra = lastRun;
      extra.ClearField();
      extra.start = lastRun.start + lastRun.length;
      extra.length = 1;
      o.runs_.push_back(extra);
    }
  }
  TakeFormats(
      charFormats_, o.charFormats_, o.runs_, cutMap_,
      [](const SD_RUN& run) { return std::size_t{run.Format()}; },
      [](SD_RUN& run, DWORD f) { run.SetFormat(f); });
  runEnd_ = runEnd_ > n ? runEnd_ - n : 0;

  // Objects, in one pass each: those up to the cut go to the part in order.
  {
    std::size_t kept = 0;
    for (std::size_t k = 0; k < inlineObjects_.size(); ++k) {
      CFObj* obj = inlineObjects_[k].get();
      // Object positions are relative to the rest and are rebased at each cut. Empty slots are
      // kept, in order, with the objects that stay.
      if (obj && obj->position <= static_cast<LONG>(n)) {
        o.inlineObjects_.push_back(std::move(inlineObjects_[k]));
        continue;
      }
      if (obj) obj->position -= static_cast<LONG>(n);
      if (kept != k) inlineObjects_[kept] = std::move(inlineObjects_[k]);
      ++kept;
    }
    inlineObjects_.resize(kept);
  }
  {
    std::size_t kept = 0;
    for (std::size_t k = 0; k < floatingObjects_.size(); ++k) {
      CFIShape* s = floatingObjects_[k].get();
      if (s && s->anchor <= static_cast<LONG>(n)) {
        o.floatingObjects_.push_back(std::move(floatingObjects_[k]));
        continue;
      }
      if (s) {
        s->anchor -= static_cast<LONG>(n);
        // Done after the anchor has moved, so that the children are set from the new value.
        if (!s->children.empty()) s->SetChildrenAnchorParagraph();
      }
      if (kept != k) floatingObjects_[kept] = std::move(floatingObjects_[k]);
      ++kept;
    }
    floatingObjects_.resize(kept);
  }

  MoveFieldsTo(o, rest.run, rest.fieldBytes);
  SplitTables(n, rest, o);
  // Advanced only now, because SplitTables still subtracts the old origin. It grows by n even for
  // a hard cut, as the appended mark exists only in the part's text.
  rest.origin = origin + n;

  if (cut.hardCut) {
    // The appended paragraph end is one more host character: the main
    // story's section ranges and the marks already handed to the story's
    // record move with it.
    if (mainStory_ && owner_) {
      // The first section that contains n grows by one unit and all later ones shift by one, with
      // open ends left at 0. With n = 100, a section 1 to 300 becomes 1 to 301 and the next starts
      // at 302. This has to precede the part's WriteTextBlock, which reads these ranges.
      bool after = false;
      for (FI_SECTION_POSITION& e : owner_->sectionPositions) {
        if (after) {
          ++e.first;
          if (e.last) ++e.last;
        } else if (e.first <= n && (e.last == 0 || n <= e.last)) {
          if (e.last) ++e.last;
          after = true;
        }
      }
    }
    if (markRecord_) markRecord_->ShiftMarks(static_cast<LONG>(charactersWritten_ + n + 1));
  }
}

// Moves the tables and cells that end by position n to the part. Whole records go first, then the
// leading rows of a record that the cut divides, and last the formats used by the moved cells.
void CSubDoc::SplitTables(DWORD n, SD_REST& rest, CSubDoc& o) {
  std::vector<HT_TABLE_RECORD>& tables = tables_.tables;
  std::vector<HT_CELL>& cells = tables_.cells;
  if (rest.table == tables.size()) return;
  // The records' cell indexes are indexes of the story's cell array, the
  // cells' positions story positions; the part's count from its own start.
  const DWORD base = static_cast<DWORD>(rest.cell);
  const DWORD origin = rest.origin;
  const std::size_t cellsLeft = cells.size() - rest.cell;
  // The number of cells to move, counted from the front of the rest. The largest range end is
  // kept, so a record with a smaller one cannot reduce it.
  DWORD d = 0;
  std::size_t k = rest.table;
  for (; k < tables.size(); ++k) {
    const DWORD rangeEnd = tables[k].cellRangeEnd - base;
    if (rangeEnd == 0 || rangeEnd > cellsLeft) Inconsistent();
    if (cells[rest.cell + rangeEnd - 1].end - origin > n) break;
    d = std::max(d, rangeEnd);
  }
  std::vector<HT_CELL> movedCells;
  auto takeCells = [&](std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i) {
      HT_CELL c = cells[i];
      c.start -= origin;
      c.end -= origin;
      movedCells.push_back(c);
    }
  };
  auto takeRecords = [&](std::size_t end) {
    for (std::size_t i = rest.table; i < end; ++i) {
      HT_TABLE_RECORD t = tables[i];
      t.firstCell -= base;
      t.cellRangeEnd -= base;
      o.tables_.tables.push_back(t);
    }
  };
  // Every record ends by the cut, so the arrays are emptied and both fronts go back to 0. A later
  // call then returns at its first test, and TakeRest has nothing to erase.
  if (k == tables.size()) {
    takeRecords(tables.size());
    movedCells.reserve(cellsLeft);
    takeCells(rest.cell, cellsLeft);
    tables.clear();
    cells.clear();
    rest.table = 0;
    rest.cell = 0;
  } else {
    takeRecords(k);
    takeCells(rest.cell, d);
    rest.cell += d;
    rest.table = k;
    HT_TABLE_RECORD& s = tables[rest.table];
    const DWORD sFirst = s.firstCell - static_cast<DWORD>(rest.cell);
    // Also catches a first cell that lies before the new front, as the unsigned difference is then
    // a very large number.
    if (sFirst >= cells.size() - rest.cell) Inconsistent();
    if (cells[rest.cell + sFirst].start - origin <= n) {
      // The record straddles the cut: its leading rows that end by n go.
      if (s.rows < 2) Inconsistent();
      const std::size_t left = cells.size() - rest.cell;
      DWORD rowsOut = 0;
      // Counts the whole rows that end by n, reading the end of each row's last cell. If no row
      // fits, the cut would fall inside the first one, and that is refused below.
      while (rowsOut < s.rows) {
        const std::uint64_t last = sFirst + std::uint64_t{rowsOut + 1} * s.cellsPerRow - 1;
        if (last >= left) Inconsistent();
        if (cells[rest.cell + last].end - origin > n) break;
        ++rowsOut;
      }
      if (rowsOut == 0 || rowsOut == s.rows) Inconsistent();
      const DWORD moved = rowsOut * s.cellsPerRow;
      HT_TABLE_RECORD head = s;
      head.rows = rowsOut;
      // Taken before the cells are added, so it is the index the first of them will get. With 4
      // cells moved already and two rows of three to come, the head's range is 4 to 10, the end
      // not included.
      head.firstCell = static_cast<DWORD>(movedCells.size());
      head.cellRangeEnd = head.firstCell + moved;
      takeCells(rest.cell + sFirst, moved);
      s.rows -= rowsOut;
      if (sFirst == 0) {
        // Its rows are the front of the cells: the front moves past them and
        // the record's first cell stays the first one left.
        rest.cell += moved;
        s.firstCell = static_cast<DWORD>(rest.cell);
      } else {
        const auto at = cells.begin() + static_cast<std::ptrdiff_t>(rest.cell + sFirst);
        // The moved rows lie behind cells that stay, so they are cut out of the middle. The
        // divided record keeps its first cell, where its remaining rows slide in; later first
        // cells and all range ends from this record on drop by the number removed.
        cells.erase(at, at + moved);
        for (std::size_t t = rest.table; t < tables.size(); ++t) {
          if (t != rest.table) tables[t].firstCell -= moved;
          tables[t].cellRangeEnd -= moved;
        }
      }
      o.tables_.tables.push_back(head);
    }
  }
  // The part's cells take over their formats in cell order; the formats the
  // remaining cells no longer use are dropped once the cutting ends.
  std::vector<HB_CELL_FORMAT_FULL>& formats = tables_.cellFormats;
  if (cutMap_.size() < formats.size() + 1) cutMap_.resize(formats.size() + 1, 0);
  std::vector<std::size_t> used;
  bool bad = false;
  for (HT_CELL& c : movedCells) {
    // A cell with format 0 has none and keeps the 0.
    if (c.format == 0) continue;
    if (c.format > formats.size()) {
      // Noted here and thrown only after the shared map has been reset, so that it is all zero
      // again for its next use.
      bad = true;
      break;
    }
    if (cutMap_[c.format] == 0) {
      o.tables_.cellFormats.push_back(formats[c.format - 1]);
      cutMap_[c.format] = static_cast<std::int32_t>(o.tables_.cellFormats.size());
      used.push_back(c.format);
    }
    c.format = static_cast<WORD>(cutMap_[c.format]);
  }
  for (std::size_t f : used) cutMap_[f] = 0;
  if (bad) Inconsistent();
  o.tables_.cells = std::move(movedCells);
  // Tells EndCutting to drop the cell formats that the remaining cells no longer use.
  rest.cellFormatsDue = true;
}
