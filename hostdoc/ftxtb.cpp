/*
 * Edits a finished text block in place: it adds floating objects, rewrites the block's name list
 * and inserts an inline object with its character. An edit first has LayoutTextBlock find the
 * parts, then moves bytes with Insert or Erase, and then corrects the counts, section flags and
 * rest size in the header. Layout offsets describe the block as it was when read, so after a move
 * only those in front of it still hold. Bytes listed in deferred are not held in the buffer's
 * content; Insert and Erase keep their positions right, and CopyTo has the owner supply them.
 */
#include "hostdoc/ftxtb.h"

#include <cstring>

#include "hostdoc/records.h"
#include "hostdoc/subdoc.h"
#include "platform/mathutil.h"
#include "runtime/error.h"

namespace {

[[noreturn]] void Inconsistent() { ThrowFilterError(flt::error::kGeneralFailure); }

}  // namespace

HB_TEXT_LAYOUT LayoutTextBlock(const BYTE* block, std::size_t size) {
  // A finished block was laid out by the block writer: any misfit is an
  // inconsistency, and its parts fill it exactly.
  TEXT_LAYOUT_CHECKS checks;
  checks.overrun = flt::error::kGeneralFailure;
  checks.inconsistent = flt::error::kGeneralFailure;
  checks.counts = false;
  checks.exact = true;
  return ReadTextLayout(block, block + size, checks);
}

namespace {

// Corrects the header after a part has grown or shrunk by delta bytes: the rest size is its first
// DWORD and the section flags are the WORD at 20. The layout may date from before the move,
// because the parts changed this way lie behind the header.
void AddRest(CByteBuffer& bytes, const HB_TEXT_LAYOUT& l, std::int64_t delta, WORD setFlags,
             WORD clearFlags) {
  BYTE* h = bytes.Data() + l.header;
  const std::int64_t rest = static_cast<std::int64_t>(hb::LoadU32(h)) + delta;
  if (rest < 0 || rest > 0xFFFFFFFFll) Inconsistent();
  hb::StoreU32(h, static_cast<DWORD>(rest));
  const WORD flags = static_cast<WORD>((hb::LoadU16(h + 20) | setFlags) & ~clearFlags);
  hb::StoreU16(h + 20, flags);
}

}  // namespace

BYTE* CFTXTB::Assign(std::size_t n) {
  if (n > 0xFFFFFFFFu) ThrowBadAlloc();
  // Every byte in use comes back zero, and new storage is zeroed only once.
  return bytes.Resize(static_cast<std::uint32_t>(n),
                      CByteBuffer::kZeroExposed | CByteBuffer::kZeroInUse | CByteBuffer::kDiscard);
}

// Opens a gap of n bytes at the offset and fills it from source, or with zeros if source is null.
// An offset equal to the size appends. The source must lie outside this buffer, since Resize may
// move the storage before the copy; for the same reason, pointers taken earlier must be fetched
// again.
BYTE* CFTXTB::Insert(std::size_t at, std::size_t n, const BYTE* source) {
  const std::size_t old = bytes.Size();
  if (at > old) Inconsistent();
  if (n > 0xFFFFFFFFu - old) ThrowBadAlloc();
  if (n == 0) return bytes.Data() + at;
  // Deferred bytes move with the record they end; nothing goes inside one.
  for (FT_DEFERRED_BYTES& d : deferred) {
    // A record starting exactly at the insertion point moves too. Inserting 4 bytes at 10 turns
    // payload 10 and at 30 into 14 and 34.
    if (at <= d.payload) {
      d.payload += n;
      d.at += n;
    } else if (at < d.at + d.size) {
      Inconsistent();
    }
  }
  BYTE* p = bytes.Resize(static_cast<std::uint32_t>(old + n), CByteBuffer::kZeroExposed);
  std::memmove(p + at + n, p + at, old - at);
  if (source)
    std::memcpy(p + at, source, n);
  else
    std::memset(p + at, 0, n);
  return p + at;
}

void CFTXTB::Erase(std::size_t at, std::size_t n) {
  const std::size_t old = bytes.Size();
  if (at > old || n > old - at) Inconsistent();
  for (FT_DEFERRED_BYTES& d : deferred) {
    // The erased range may end right where a record starts, but may not reach into the record or
    // its deferred bytes.
    if (at + n <= d.payload) {
      d.payload -= n;
      d.at -= n;
    } else if (n != 0 && at < d.at + d.size) {
      Inconsistent();
    }
  }
  BYTE* p = bytes.Data();
  std::memmove(p + at, p + at + n, old - at - n);
  bytes.Resize(static_cast<std::uint32_t>(old - n), CByteBuffer::kZeroExposed);
}

// Needs room for bytes.Size() bytes at p, and an owner whenever anything is deferred. With size
// 100 and 30 deferred bytes at 40, it copies 0 to 39 and 70 to 99, and the owner fills 40 to 69.
BYTE* CFTXTB::CopyTo(BYTE* p, CSubDocOwner* owner) const {
  const BYTE* source = bytes.Data();
  const std::size_t size = bytes.Size();
  if (!deferred.empty() && owner == nullptr) Inconsistent();
  std::size_t from = 0;
  for (const FT_DEFERRED_BYTES& d : deferred) {
    // The entries must be in ascending order without overlap, and each needs at least one stored
    // byte between payload and at.
    if (d.payload < from || d.payload >= d.at || d.at > size || d.size > size - d.at || !d.object)
      Inconsistent();
    std::memcpy(p + from, source + from, d.at - from);
    from = d.at + d.size;
  }
  if (size != from) std::memcpy(p + from, source + from, size - from);
  // The owner writes every deferred byte, zero where a picture cannot be
  // read.
  for (const FT_DEFERRED_BYTES& d : deferred) owner->ReadDeferredBytes(p + d.payload, p + d.at, *d.object);
  return p + size;
}

// Appends room for one record of n bytes, zeroed for the caller to fill in, and returns its
// address, which holds until the buffer is next resized. Null means that n leaves no data after
// the fixed head or that the 16-bit count is full; the block is then unchanged.
BYTE* CFTXTB::ReserveFloatingObject(std::size_t n) {
  if (n <= sizeof(HB_FLOAT_OBJECT)) return nullptr;
  const HB_TEXT_LAYOUT l = LayoutTextBlock(bytes.Data(), bytes.Size());
  const HB_TEXT_LAYOUT::Span& floats = l.parts[hb::kPartFloats];
  if (floats.present) {
    const std::size_t at = floats.at;
    const WORD count = hb::LoadU16(bytes.Data() + at);
    if (count == 0xFFFF) return nullptr;
    const std::size_t place = floats.end;
    Insert(place, n);
    hb::StoreU16(bytes.Data() + at, static_cast<WORD>(count + 1));
    AddRest(bytes, l, static_cast<std::int64_t>(n), 0, 0);
    return bytes.Data() + place;
  }
  // For an absent part the layout gives the place where it belongs. The part starts with a 2-byte
  // count, so the block grows by n + 2 and the section flag must be set for later layouts to find
  // it.
  const std::size_t place = floats.at;
  Insert(place, n + 2);
  hb::StoreU16(bytes.Data() + place, 1);
  AddRest(bytes, l, static_cast<std::int64_t>(n + 2), hb::kSecFloatObjects, 0);
  return bytes.Data() + place + 2;
}

// Adds count records that lie back to back in n bytes, all or none: with 65530 held, adding 10
// returns false before anything is touched.
bool CFTXTB::AppendFloatingObjects(const BYTE* records, std::size_t n, std::size_t count) {
  if (count == 0) return true;
  const HB_TEXT_LAYOUT l = LayoutTextBlock(bytes.Data(), bytes.Size());
  const HB_TEXT_LAYOUT::Span& floats = l.parts[hb::kPartFloats];
  const std::size_t held = floats.present ? hb::LoadU16(bytes.Data() + floats.at) : 0;
  if (held + count > 0xFFFF) return false;
  if (floats.present) {
    const std::size_t at = floats.at;
    Insert(floats.end, n, records);
    hb::StoreU16(bytes.Data() + at, static_cast<WORD>(held + count));
    AddRest(bytes, l, static_cast<std::int64_t>(n), 0, 0);
    return true;
  }
  const std::size_t place = floats.at;
  Insert(place, n + 2);
  hb::StoreU16(bytes.Data() + place, static_cast<WORD>(count));
  std::memcpy(bytes.Data() + place + 2, records, n);
  AddRest(bytes, l, static_cast<std::int64_t>(n + 2), hb::kSecFloatObjects, 0);
  return true;
}

std::size_t CFTXTB::FloatingObjectCount() const {
  const HB_TEXT_LAYOUT l = LayoutTextBlock(bytes.Data(), bytes.Size());
  const HB_TEXT_LAYOUT::Span& floats = l.parts[hb::kPartFloats];
  return floats.present ? hb::LoadU16(bytes.Data() + floats.at) : 0;
}

// Replaces whatever names held, so a block without the section leaves it empty.
std::size_t CFTXTB::LoadBlockNames(CStringList& names) const {
  names.Clear();
  const HB_TEXT_LAYOUT l = LayoutTextBlock(bytes.Data(), bytes.Size());
  const HB_TEXT_LAYOUT::Span& section = l.parts[hb::kPartNames];
  if (!section.present) return 0;
  names.Load(bytes.Data() + section.data, section.count, section.end - section.data);
  return names.Count();
}

// Makes the block's name section match names, whether that means adding, replacing or removing it.
// The section exists only while there are names: an empty list takes the 2-byte count and the flag
// away as well.
void CFTXTB::RewriteNameList(const CStringList& names) {
  if (names.Count() > 0xFFFF) Inconsistent();
  const HB_TEXT_LAYOUT l = LayoutTextBlock(bytes.Data(), bytes.Size());
  const std::vector<BYTE> strings = names.Serialize();
  const HB_TEXT_LAYOUT::Span& section = l.parts[hb::kPartNames];
  const std::size_t at = section.at;
  if (section.present) {
    const std::size_t oldBytes = section.end - section.data;
    if (names.Empty()) {
      Erase(at, 2 + oldBytes);
      AddRest(bytes, l, -static_cast<std::int64_t>(oldBytes + 2), 0, hb::kSecNames);
      return;
    }
    Erase(at + 2, oldBytes);
    Insert(at + 2, strings.size(), strings.data());
    hb::StoreU16(bytes.Data() + at, static_cast<WORD>(names.Count()));
    // The count word stays, so only the strings change the rest size: 20 old bytes and 26 new ones
    // add 6.
    AddRest(bytes, l, static_cast<std::int64_t>(strings.size()) - static_cast<std::int64_t>(oldBytes), 0, 0);
    return;
  }
  if (names.Empty()) return;
  Insert(at, strings.size() + 2);
  hb::StoreU16(bytes.Data() + at, static_cast<WORD>(names.Count()));
  std::memcpy(bytes.Data() + at + 2, strings.data(), strings.size());
  AddRest(bytes, l, static_cast<std::int64_t>(strings.size() + 2), hb::kSecNames, 0);
}

// Turns linkIndex from an id in documentNames into one in this block's own list, adding the name
// if needed. Zero or an invalid id becomes 0. True means that the block was rewritten, so offsets
// and pointers into it must be taken again.
bool CFTXTB::RemapBlockNames(const CStringList& documentNames, WORD& linkIndex) {
  CStringList names;
  const std::size_t before = LoadBlockNames(names);
  UINT mapped = 0;
  if (linkIndex != 0 && documentNames.IsValidId(linkIndex))
    mapped = names.FindOrAdd(documentNames.Get(linkIndex));
  if (mapped > 0xFFFF) Inconsistent();
  linkIndex = static_cast<WORD>(mapped);
  // FindOrAdd can only lengthen the list, so an equal count means that the name was already there
  // and the block can stay as it is.
  if (names.Count() > before) {
    RewriteNameList(names);
    return true;
  }
  return false;
}

// Makes room for one character at p in count tables lying back to back, each a head followed by
// its cells. With cells 1 to 5 and 6 to 9, p = 3 gives 1 to 6 and 7 to 10, while p = 6 gives 1 to
// 5 and 6 to 10. A table that ends before p is unchanged.
void ShiftTableCellBounds(BYTE* rec, std::size_t count, DWORD p) {
  for (std::size_t t = 0; t < count; ++t) {
    const std::size_t cells = std::size_t{hb::LoadU16(rec)} * hb::LoadU16(rec + 2);
    BYTE* cell = rec + sizeof(HB_TABLE);
    auto start = [&](std::size_t c) { return hb::LoadU16(cell + c * sizeof(HB_TABLE_CELL)); };
    auto end = [&](std::size_t c) { return hb::LoadU16(cell + c * sizeof(HB_TABLE_CELL) + 2); };
    auto bump = [&](std::size_t c, std::size_t off) {
      BYTE* q = cell + c * sizeof(HB_TABLE_CELL) + off;
      hb::StoreU16(q, static_cast<WORD>(hb::LoadU16(q) + 1));
    };
    if (cells != 0) {
      if (p < start(0)) {
        for (std::size_t c = 0; c < cells; ++c) {
          bump(c, 0);
          bump(c, 2);
        }
      } else if (end(cells - 1) >= p) {
        // The last cell ends at or after p, so this search always stops on a real cell.
        std::size_t c = 0;
        while (c < cells && end(c) < p) ++c;
        bump(c, 2);
        for (++c; c < cells; ++c) {
          bump(c, 0);
          bump(c, 2);
        }
      }
    }
    // The next table's place depends on this one's cell count, so the step is needed even when no
    // bounds changed.
    rec = cell + cells * sizeof(HB_TABLE_CELL);
  }
}

// Inserts an object character at the 1-based position p and a zeroed record of recordSize bytes,
// head included, for it. Positions held in the block are first adjusted in place, then the parts
// grow from back to front, and the text comes last. Returns the record's address for the caller to
// fill in; it holds until the next resize.
BYTE* CFTXTB::InsertInlineObject(std::size_t recordSize, DWORD p, WORD linkIndex, DWORD opacity) {
  if (recordSize < sizeof(HB_OBJECT) || recordSize > 0xFFFFFFFFu - sizeof(HB_OBJECT))
    Inconsistent();
  // The stored value runs opposite to opacity: 0x10000 and above give 0, and 0 gives 255.
  const BYTE alpha =
      opacity >= 0x10000 ? 0 : static_cast<BYTE>(plat::MulDiv(static_cast<INT>(0x10000 - opacity), 255, 0x10000));
  const HB_TEXT_LAYOUT l = LayoutTextBlock(bytes.Data(), bytes.Size());
  const std::size_t runsAt = l.parts[hb::kPartRuns].data;
  const std::size_t paragraphsAt = l.parts[hb::kPartParagraphs].data;
  BYTE* b = bytes.Data();
  const DWORD textWord = hb::LoadU32(b);
  if (!hb::TextIsWide(textWord)) Inconsistent();
  const DWORD n = hb::TextCount(textWord);
  // The new count and the closing unit after it must stay addressable.
  if (n + 2 > 0xFFFF) Inconsistent();
  // Positions outside the text are pulled in; n + 1 appends after the last character.
  if (p == 0) p = 1;
  if (p > n + 1) p = n + 1;
  // This copy collects the new counts, flags and rest size, and goes back into the block only
  // after the parts have grown.
  HB_TABLE_HEADER th = hb::LoadRecord<HB_TABLE_HEADER>(b + l.header);
  const bool runExt = th.wFlags & hb::kSecRunExt;
  auto bump16 = [&](std::size_t off) { hb::StoreU16(b + off, static_cast<WORD>(hb::LoadU16(b + off) + 1)); };

  // Runs.
  bool addRun = false;
  {
    std::size_t r = 0;
    // Finds the first run with characters that ends at or after p. A run starting at 4 with length
    // 3 ends at 6, so p = 6 lengthens it and p = 7 goes on to the next.
    for (; r < th.wRuns; ++r) {
      const std::size_t at = runsAt + r * sizeof(HB_CHAR_RUN);
      const DWORD start = hb::LoadU16(b + at + 2);
      const DWORD len = hb::LoadU16(b + at + 4);
      if (len != 0 && start + len - 1 >= p) break;
    }
    if (r < th.wRuns) {
      bump16(runsAt + r * sizeof(HB_CHAR_RUN) + 4);
      for (std::size_t q = r + 1; q < th.wRuns; ++q) bump16(runsAt + q * sizeof(HB_CHAR_RUN) + 2);
    } else if (th.wRuns != 0) {
      const std::size_t lastRun = runsAt + (th.wRuns - 1u) * sizeof(HB_CHAR_RUN);
      // Past the last run, that run takes the new character only if its word at 12 is zero;
      // otherwise the character gets a run of its own.
      if (hb::LoadU16(b + lastRun + 12) == 0)
        bump16(lastRun + 4);
      else
        addRun = true;
    }
  }
  // Paragraphs.
  {
    std::size_t q = 0;
    for (; q < th.wParagraphs; ++q)
      if (hb::LoadU16(b + paragraphsAt + q * sizeof(HB_PARAGRAPH) + 4) >= p) break;
    if (q < th.wParagraphs) {
      bump16(paragraphsAt + q * sizeof(HB_PARAGRAPH) + 4);
      for (++q; q < th.wParagraphs; ++q) {
        bump16(paragraphsAt + q * sizeof(HB_PARAGRAPH) + 2);
        bump16(paragraphsAt + q * sizeof(HB_PARAGRAPH) + 4);
      }
    } else if (th.wParagraphs != 0) {
      // Appended text must still belong to a paragraph, so the last one is stretched. Tables and
      // section nodes that end before p are left alone instead.
      bump16(paragraphsAt + (th.wParagraphs - 1u) * sizeof(HB_PARAGRAPH) + 4);
    }
  }
  // Tables.
  ShiftTableCellBounds(b + l.parts[hb::kPartTables].data, th.wTables, p);
  for (hb::TextPart list : {hb::kPartTables2, hb::kPartTables3}) {
    const HB_TEXT_LAYOUT::Span& s = l.parts[list];
    if (s.present) ShiftTableCellBounds(b + s.data, s.count, p);
  }
  // Section nodes.
  if (l.parts[hb::kPartNodes].present) {
    const std::size_t count = l.parts[hb::kPartNodes].count;
    const std::size_t first = l.parts[hb::kPartNodes].data;
    std::size_t q = 0;
    while (q < count && hb::LoadU16(b + first + q * sizeof(HB_BLOCK_NODE) + 4) < p) ++q;
    if (q < count) {
      bump16(first + q * sizeof(HB_BLOCK_NODE) + 4);
      for (++q; q < count; ++q) {
        bump16(first + q * sizeof(HB_BLOCK_NODE) + 2);
        bump16(first + q * sizeof(HB_BLOCK_NODE) + 4);
      }
    }
  }
  // Marks.
  if (l.parts[hb::kPartMarks].present) {
    const std::size_t count = l.parts[hb::kPartMarks].count;
    for (std::size_t q = 0; q < count; ++q) {
      BYTE* m = b + l.parts[hb::kPartMarks].data + q * sizeof(HB_MARK);
      const LONG start = hb::LoadS32(m);
      const LONG end = hb::LoadS32(m + 4);
      // Each mark is tested by itself, so their order does not matter. One ending before p stays,
      // one around p grows, and one starting at or after p moves whole.
      if (end < static_cast<LONG>(p)) continue;
      hb::StoreU32(m + 4, static_cast<DWORD>(end + 1));
      if (start >= static_cast<LONG>(p)) hb::StoreU32(m, static_cast<DWORD>(start + 1));
    }
  }
  // The record goes after the objects whose characters come before p.
  std::size_t i = 0;
  // Records follow the order of their object characters, so the number of such characters before p
  // is the new record's index. The same index picks its extension entry below.
  for (DWORD q = 1; q < p; ++q)
    if (hb::LoadU16(b + 4 + 2 * (q - 1)) == hb::kChObject) ++i;
  if (i > th.wObjects) i = th.wObjects;
  std::size_t recordAt = l.parts[hb::kPartObjects].data;
  // Records vary in length: each is a fixed head plus the data size stored at 16.
  for (std::size_t q = 0; q < i; ++q) recordAt += sizeof(HB_OBJECT) + hb::LoadU32(b + recordAt + 16);
  // Full counts are refused here, before any bytes are moved.
  if (th.wObjects == 0xFFFF || (addRun && th.wRuns == 0xFFFF)) Inconsistent();

  // Size changes, from the back of the block so that earlier offsets hold.
  std::int64_t grow = 0;
  const bool extPresent = th.wFlags & hb::kSecObjectExt;
  // Extension entries run parallel to the objects. An existing array gains one entry; a missing
  // one is created only if a link or alpha must be stored, and then for all objects. With 2
  // objects and index 1, 3 zeroed entries are inserted and the middle one is filled.
  if (extPresent || linkIndex != 0 || alpha != 0) {
    std::size_t entryAt;
    if (extPresent) {
      entryAt = l.parts[hb::kPartObjectExt].data + i * sizeof(HB_OBJECT_EXT);
      Insert(entryAt, sizeof(HB_OBJECT_EXT));
      grow += sizeof(HB_OBJECT_EXT);
    } else {
      const std::size_t entries = th.wObjects + 1u;
      // From the first Insert on, b may point to released storage, so the code below goes through
      // bytes.Data() again.
      Insert(l.parts[hb::kPartObjectExt].at, entries * sizeof(HB_OBJECT_EXT));
      grow += static_cast<std::int64_t>(entries * sizeof(HB_OBJECT_EXT));
      th.wFlags |= hb::kSecObjectExt;
      entryAt = l.parts[hb::kPartObjectExt].at + i * sizeof(HB_OBJECT_EXT);
    }
    hb::StoreU16(bytes.Data() + entryAt + 8, linkIndex);
    hb::StoreU16(bytes.Data() + entryAt + 10, alpha);
  }
  if (addRun) {
    const std::size_t lastRun = runsAt + (th.wRuns - 1u) * sizeof(HB_CHAR_RUN);
    if (runExt) {
      const std::size_t lastExt = l.parts[hb::kPartRunExt].data + (th.wRuns - 1u) * sizeof(HB_CHAR_RUN_EXT);
      // Copied out first because Insert may move the buffer it would be reading from. Repeating
      // the last entry keeps the run extensions parallel to the runs.
      std::vector<BYTE> ext(bytes.Data() + lastExt, bytes.Data() + lastExt + sizeof(HB_CHAR_RUN_EXT));
      Insert(lastExt + sizeof(HB_CHAR_RUN_EXT), ext.size(), ext.data());
      grow += sizeof(HB_CHAR_RUN_EXT);
    }
    HB_CHAR_RUN run = hb::LoadRecord<HB_CHAR_RUN>(bytes.Data() + lastRun);
    // The new run starts right after the last one: start 8 and length 3 give start 11 and length
    // 1. It keeps the last run's other values but not its field.
    run.wStart = static_cast<WORD>(run.wStart + run.wLength);
    run.wLength = 1;
    run.wFieldId = 0;
    run.bFieldFlags = 0;
    run.bFieldKind = 0;
    BYTE copy[sizeof(HB_CHAR_RUN)];
    hb::StoreRecord(copy, run);
    // Record and run both lie in the fixed area: insert the later one first.
    Insert(recordAt, recordSize);
    Insert(lastRun + sizeof(HB_CHAR_RUN), sizeof copy, copy);
    // The run went in ahead of the record and pushed it back.
    recordAt += sizeof(HB_CHAR_RUN);
    grow += sizeof(HB_CHAR_RUN);
    ++th.wRuns;
  } else {
    Insert(recordAt, recordSize);
  }
  grow += static_cast<std::int64_t>(recordSize);
  // Must agree with recordSize, since walks over the objects step by this value.
  hb::StoreU32(bytes.Data() + recordAt + 16, static_cast<DWORD>(recordSize - sizeof(HB_OBJECT)));
  ++th.wObjects;
  // The rest size covers the parts but not the text, so the 2 bytes of the new character are not
  // in grow.
  const std::int64_t rest = static_cast<std::int64_t>(th.dwRestSize) + grow;
  if (rest > 0xFFFFFFFFll) Inconsistent();
  th.dwRestSize = static_cast<DWORD>(rest);
  hb::StoreRecord(bytes.Data() + l.header, th);
  // Text: the object character at p.
  const BYTE unit[2] = {static_cast<BYTE>(hb::kChObject), 0};
  // This insertion near the front shifts everything behind it by 2, which is why the header was
  // stored first and recordAt is corrected afterwards.
  Insert(4 + 2 * (p - 1), 2, unit);
  // The count takes the low 16 bits below the wide flag, so n + 1 has to fit there.
  hb::StoreU32(bytes.Data(), (n + 1) | (static_cast<DWORD>(hb::kTextWide) << 16));
  recordAt += 2;
  ++lastChar;

  // Floating objects anchored at or after p.
  for (const std::shared_ptr<CFIShape>& shape : floatingObjects) {
    if (!shape || (shape->flags & CFIShape::kSkipped) || shape->anchor < static_cast<LONG>(p)) continue;
    // An anchor after p always moves. One exactly at p moves only for a shape with frame text,
    // without kObjectCharTested and at level 1 or lower; others stay on the inserted character.
    const bool move = shape->anchor > static_cast<LONG>(p) ||
                      (shape->HasFrameText() && !(shape->flags & CFIShape::kObjectCharTested) &&
                       shape->level <= 1);
    if (!move) continue;
    ++shape->anchor;
    if (!shape->children.empty()) shape->SetChildrenAnchorParagraph();
  }
  return bytes.Data() + recordAt;
}
