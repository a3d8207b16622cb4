#include "hostdoc/ftxtb.h"

#include <cstring>

#include "hostdoc/records.h"
#include "runtime/error.h"

namespace {

[[noreturn]] void Inconsistent() { ThrowFilterError(flt::error::kGeneralFailure); }

// Section bit k of the flag word.
constexpr int kBitFloat = 6;
constexpr int kBitNames = 8;

class Walker {
 public:
  Walker(const BYTE* b, std::size_t end) : b_(b), end_(end) {}
  void Skip(std::uint64_t n) {
    if (n > end_ - at_) Inconsistent();
    at_ += static_cast<std::size_t>(n);
  }
  WORD U16(std::size_t off) const {
    if (off + 2 > end_ - at_) Inconsistent();
    return hb::LoadU16(b_ + at_ + off);
  }
  DWORD U32(std::size_t off) const {
    if (off + 4 > end_ - at_) Inconsistent();
    return hb::LoadU32(b_ + at_ + off);
  }
  std::size_t at_ = 0;

 private:
  const BYTE* b_;
  std::size_t end_;
};

void SkipTables(Walker& w, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t cells = std::uint64_t{w.U16(0)} * w.U16(2);
    w.Skip(sizeof(HB_TABLE) + cells * sizeof(HB_TABLE_CELL));
  }
}

}  // namespace

FTXTB_LAYOUT LayoutTextBlock(const BYTE* block, std::size_t size) {
  FTXTB_LAYOUT l;
  Walker w(block, size);
  const DWORD textWord = w.U32(0);
  const std::uint64_t units = std::uint64_t{hb::TextCount(textWord)} + 1;
  w.Skip(4 + units * (hb::TextIsWide(textWord) ? 2 : 1));
  l.header = w.at_;
  const HB_TABLE_HEADER th = [&] {
    w.U32(sizeof(HB_TABLE_HEADER) - 4);
    return hb::LoadRecord<HB_TABLE_HEADER>(block + l.header);
  }();
  const std::uint64_t total = std::uint64_t{l.header} + 4 + th.dwRestSize;
  if (total > size) Inconsistent();
  l.size = static_cast<std::size_t>(total);
  Walker v(block, l.size);
  v.at_ = l.header;
  v.Skip(sizeof(HB_TABLE_HEADER));
  v.Skip(std::uint64_t{sizeof(HB_CHAR_RUN)} * th.wRuns + std::uint64_t{sizeof(HB_CHAR_FORMAT)} * th.wCharFormats +
         std::uint64_t{sizeof(HB_PARAGRAPH)} * th.wParagraphs +
         std::uint64_t{sizeof(HB_PARA_FORMAT)} * th.wParaFormats);
  for (WORD i = 0; i < th.wObjects; ++i) v.Skip(sizeof(HB_OBJECT) + std::uint64_t{v.U32(16)});
  SkipTables(v, th.wTables);
  v.Skip(std::uint64_t{sizeof(HB_CELL_FORMAT)} * th.wCellFormats);
  for (WORD i = 0; i < th.wFields; ++i) v.Skip(sizeof(HB_FIELD) + std::uint64_t{v.U32(10)});
  l.fixedEnd = v.at_;
  l.flags = th.wFlags;
  for (int bit = 0; bit < 13; ++bit) {
    l.sectionAt[bit] = v.at_;
    if (th.wFlags & (1u << bit)) {
      switch (bit) {
        case 0: v.Skip(std::uint64_t{sizeof(HB_CHAR_FORMAT_EXT)} * th.wCharFormats); break;
        case 1: v.Skip(sizeof(HB_CODE_PAGE)); break;
        case 2: v.Skip(std::uint64_t{sizeof(HB_PARA_FORMAT_EXT)} * th.wParaFormats); break;
        case 3: v.Skip(std::uint64_t{sizeof(HB_CHAR_RUN_EXT)} * th.wRuns); break;
        case 4: v.Skip(std::uint64_t{sizeof(HB_PARAGRAPH_EXT)} * th.wParagraphs); break;
        case 5:
        case 11: {
          const WORD count = v.U16(0);
          v.Skip(2);
          SkipTables(v, count);
          break;
        }
        case 6: {
          const WORD count = v.U16(0);
          v.Skip(2);
          for (WORD i = 0; i < count; ++i) v.Skip(sizeof(HB_FLOAT_OBJECT) + std::uint64_t{v.U32(56)});
          break;
        }
        case 7: {
          const WORD count = v.U16(0);
          v.Skip(2 + std::uint64_t{sizeof(HB_BLOCK_NODE)} * count);
          break;
        }
        case 8: {
          const WORD count = v.U16(0);
          v.Skip(2);
          for (WORD i = 0; i < count; ++i) {
            while (v.U16(0) != 0) v.Skip(2);
            v.Skip(2);
          }
          break;
        }
        case 9: v.Skip(std::uint64_t{sizeof(HB_OBJECT_EXT)} * th.wObjects); break;
        case 10: v.Skip(std::uint64_t{sizeof(HB_CELL_FORMAT_EXT)} * th.wCellFormats); break;
        case 12: {
          const WORD count = v.U16(0);
          v.Skip(2 + std::uint64_t{sizeof(HB_MARK)} * count);
          break;
        }
        default: break;
      }
    }
    l.sectionEnd[bit] = v.at_;
  }
  if (v.at_ != l.size) Inconsistent();
  return l;
}

namespace {

void AddRest(std::vector<BYTE>& bytes, const FTXTB_LAYOUT& l, std::int64_t delta, WORD setFlags,
             WORD clearFlags) {
  BYTE* h = bytes.data() + l.header;
  const std::int64_t rest = static_cast<std::int64_t>(hb::LoadU32(h)) + delta;
  if (rest < 0 || rest > 0xFFFFFFFFll) Inconsistent();
  hb::StoreU32(h, static_cast<DWORD>(rest));
  const WORD flags = static_cast<WORD>((hb::LoadU16(h + 20) | setFlags) & ~clearFlags);
  hb::StoreU16(h + 20, flags);
}

}  // namespace

BYTE* CFTXTB::ReserveFloatingObject(std::size_t n) {
  if (n <= sizeof(HB_FLOAT_OBJECT)) return nullptr;
  const FTXTB_LAYOUT l = LayoutTextBlock(bytes.data(), bytes.size());
  if (l.flags & hb::kSecFloatObjects) {
    const std::size_t at = l.sectionAt[kBitFloat];
    const WORD count = hb::LoadU16(bytes.data() + at);
    if (count == 0xFFFF) Inconsistent();
    const std::size_t place = l.sectionEnd[kBitFloat];
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(place), n, 0);
    hb::StoreU16(bytes.data() + at, static_cast<WORD>(count + 1));
    AddRest(bytes, l, static_cast<std::int64_t>(n), 0, 0);
    return bytes.data() + place;
  }
  const std::size_t place = l.sectionAt[kBitFloat];
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(place), n + 2, 0);
  hb::StoreU16(bytes.data() + place, 1);
  AddRest(bytes, l, static_cast<std::int64_t>(n + 2), hb::kSecFloatObjects, 0);
  return bytes.data() + place + 2;
}

std::size_t CFTXTB::LoadBlockNames(CStringList& names) const {
  names.Clear();
  const FTXTB_LAYOUT l = LayoutTextBlock(bytes.data(), bytes.size());
  if (!(l.flags & hb::kSecNames)) return 0;
  const std::size_t at = l.sectionAt[kBitNames];
  const WORD count = hb::LoadU16(bytes.data() + at);
  names.Load(bytes.data() + at + 2, count, l.sectionEnd[kBitNames] - at - 2);
  return names.Count();
}

void CFTXTB::RewriteNameList(const CStringList& names) {
  if (names.Count() > 0xFFFF) Inconsistent();
  const FTXTB_LAYOUT l = LayoutTextBlock(bytes.data(), bytes.size());
  const std::vector<BYTE> strings = names.Serialize();
  const std::size_t at = l.sectionAt[kBitNames];
  if (l.flags & hb::kSecNames) {
    const std::size_t oldBytes = l.sectionEnd[kBitNames] - at - 2;
    if (names.Empty()) {
      bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at + 2 + oldBytes));
      AddRest(bytes, l, -static_cast<std::int64_t>(oldBytes + 2), 0, hb::kSecNames);
      return;
    }
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at + 2),
                bytes.begin() + static_cast<std::ptrdiff_t>(at + 2 + oldBytes));
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at + 2), strings.begin(), strings.end());
    hb::StoreU16(bytes.data() + at, static_cast<WORD>(names.Count()));
    AddRest(bytes, l, static_cast<std::int64_t>(strings.size()) - static_cast<std::int64_t>(oldBytes), 0, 0);
    return;
  }
  if (names.Empty()) return;
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), strings.size() + 2, 0);
  hb::StoreU16(bytes.data() + at, static_cast<WORD>(names.Count()));
  std::memcpy(bytes.data() + at + 2, strings.data(), strings.size());
  AddRest(bytes, l, static_cast<std::int64_t>(strings.size() + 2), hb::kSecNames, 0);
}

bool CFTXTB::RemapBlockNames(const CStringList& documentNames, WORD& linkIndex) {
  CStringList names;
  const std::size_t before = LoadBlockNames(names);
  UINT mapped = 0;
  if (linkIndex != 0 && documentNames.IsValidId(linkIndex))
    mapped = names.FindOrAdd(documentNames.Get(linkIndex));
  if (mapped > 0xFFFF) Inconsistent();
  linkIndex = static_cast<WORD>(mapped);
  if (names.Count() > before) {
    RewriteNameList(names);
    return true;
  }
  return false;
}
