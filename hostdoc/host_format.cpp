/*
 * Numbers format records in lists without duplicates, builds floating-object headers from
 * page-frame and inline records, and converts single characters and short texts. Format numbers
 * are 1-based WORDs, with 0 for a format that is absent or no longer fits. Cell formats can also
 * be found through a hash index that is kept beside the list and catches up with it on each call.
 * The functions hold no state between calls: lists, index and buffers come from the caller.
 */
#include "hostdoc/host_format.h"

#include <cstring>

#include "platform/text.h"
#include "runtime/memory.h"
#include "runtime/names.h"

namespace {

// Compares whole records byte by byte, so any padding counts too and must be filled the same way
// for equal formats to match.
template <class T>
WORD FindOrAdd(std::vector<T>& list, const T& f, bool findOnly) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (std::memcmp(&list[i], &f, sizeof(T)) == 0) return static_cast<WORD>(i + 1);
  // The last number handed out is 65535; one more entry would wrap the WORD result to 0, which
  // means "none".
  if (findOnly || list.size() >= 0xFFFF) return 0;
  list.push_back(f);
  return static_cast<WORD>(list.size());
}

}  // namespace

WORD FindOrAddParaFormat(std::vector<HB_PARA_FORMAT_FULL>& list, const HB_PARA_FORMAT_FULL& f,
                         bool findOnly) {
  return FindOrAdd(list, f, findOnly);
}
WORD FindOrAddCharFormat(std::vector<HB_CHAR_FORMAT_FULL>& list, const HB_CHAR_FORMAT_FULL& f,
                         bool findOnly) {
  return FindOrAdd(list, f, findOnly);
}
WORD FindOrAddCellFormat(std::vector<HB_CELL_FORMAT_FULL>& list, const HB_CELL_FORMAT_FULL& f,
                         bool findOnly) {
  return FindOrAdd(list, f, findOnly);
}

namespace {

// Hashes whole 8-byte groups; a shorter tail is left out. Records differing only there collide,
// which is harmless because the lookup confirms each candidate with memcmp.
std::uint64_t CellFormatHash(const HB_CELL_FORMAT_FULL& f) noexcept {
  BYTE bytes[sizeof(HB_CELL_FORMAT_FULL)];
  std::memcpy(bytes, &f, sizeof bytes);
  std::uint64_t h = 0x9E3779B97F4A7C15ull;
  for (std::size_t i = 0; i + 8 <= sizeof bytes; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, bytes + i, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  return h;
}

}  // namespace

WORD FindOrAddCellFormat(std::vector<HB_CELL_FORMAT_FULL>& list, HB_CELL_FORMAT_INDEX& index,
                         const HB_CELL_FORMAT_FULL& f, bool findOnly) {
  // The index covers the first index.count entries. A shorter list makes it start over, and
  // entries appended elsewhere are added by the loop below. A change in place goes unnoticed, so
  // indexed entries must keep their content.
  if (index.count > list.size()) index.Forget();
  for (; index.count < list.size(); ++index.count)
    index.slots.emplace(CellFormatHash(list[index.count]),
                        static_cast<std::uint32_t>(index.count));
  const std::uint64_t hash = CellFormatHash(f);
  // The first (lowest) equal entry wins, as a search from the front would.
  std::uint32_t best = 0xFFFFFFFFu;
  const auto [first, last] = index.slots.equal_range(hash);
  for (auto it = first; it != last; ++it)
    if (it->second < best && std::memcmp(&list[it->second], &f, sizeof f) == 0) best = it->second;
  if (best != 0xFFFFFFFFu) return static_cast<WORD>(best + 1);
  if (findOnly || list.size() >= 0xFFFF) return 0;
  list.push_back(f);
  // Indexing the new entry at once keeps count equal to the list size, so the next call does not
  // add it twice.
  index.slots.emplace(hash, static_cast<std::uint32_t>(list.size() - 1));
  index.count = list.size();
  return static_cast<WORD>(list.size());
}

void MakeFloatHeaderFromPageFrame(HB_FLOAT_OBJECT& out, const BYTE* record,
                                  std::size_t size) noexcept {
  out = HB_FLOAT_OBJECT{};
  // A null or too short record leaves the default header.
  if (record == nullptr || size < sizeof(HB_PAGE_OBJECT)) return;
  HB_PAGE_OBJECT r = hb::LoadRecord<HB_PAGE_OBJECT>(record);
  out.wKind = r.wKind == 0 ? hb::HO_IMAGE : r.wKind;
  out.wWrap = r.wWrap;
  out.lX = r.sX;
  // With the flag, the low 16 bits are taken as unsigned: 0x1FFFF gives 65535. Otherwise 1000
  // gives 433; the 64-bit subtraction avoids signed overflow near the lower limit.
  if (r.wFlags & hb::kPageObjectY16)
    out.lY = static_cast<LONG>(static_cast<WORD>(r.lY & 0xFFFF));
  else
    out.lY = static_cast<LONG>(static_cast<std::int64_t>(r.lY) - 567);
  out.lWidth = r.sWidth;
  out.lHeight = r.sHeight;
  out.wScaleX = r.wScaleX;
  out.wScaleY = r.wScaleY;
  out.wFlags = r.wFlags;
  // A trailing area longer than what follows the head would put the payload
  // before the record: it is taken as absent.
  if (r.dwTrailing > r.dwSize) return;
  const std::uint64_t p = r.dwSize - r.dwTrailing;
  out.dwPayload = static_cast<DWORD>(p);
  // The offsets count from the record's start. With dwSize 100 and dwTrailing 44, p is 56, the
  // fields are read at 104 and 108, and the record needs 110 bytes.
  if (r.dwTrailing >= 44 && p + 54 <= size) {
    out.lZOrder = hb::LoadS32(record + p + 48);
    out.wTransparency = hb::LoadU16(record + p + 52);
  }
}

void MakeFloatHeaderFromInlineObject(HB_FLOAT_OBJECT& out, const HB_OBJECT& head,
                                     const HB_OBJECT_EXT* ext) noexcept {
  out = HB_FLOAT_OBJECT{};
  WORD kind = static_cast<WORD>(head.dwKind & 0xFFFF);
  out.wKind = head.dwKind == 0 ? hb::HO_IMAGE : kind;
  // The sizes are reinterpreted as signed: 0xFFFF becomes -1.
  out.lWidth = static_cast<SHORT>(head.wWidth);
  out.lHeight = static_cast<SHORT>(head.wHeight);
  // A nonzero common scale overrides the separate ones.
  if (head.wScale != 0) {
    out.wScaleX = head.wScale;
    out.wScaleY = head.wScale;
  } else {
    out.wScaleX = head.wScaleX;
    out.wScaleY = head.wScaleY;
  }
  out.wFlags = head.wFlags;
  out.dwPayload = head.dwPayload;
  if (ext != nullptr) {
    out.wNameId = ext->wNameId;
    out.wTransparency = ext->wTransparency;
  }
}

char16_t UpperCaseChar(char16_t c) noexcept {
  if (c <= 96) return c;
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  // Simple upper-case mapping of the Latin, Greek and Cyrillic letters.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 32);
  if (c == 0xFF) return 0x178;
  if (c == 0xB5) return 0x39C;
  // Neighbouring code points form pairs here. Mostly the odd one is lower case (0x101 gives
  // 0x100), but in two stretches the even one is (0x13A gives 0x139). The excluded characters do
  // not follow this pairing.
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 &&
      c != 0x17F) {
    bool oddLower = !((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E));
    if (oddLower ? (c & 1) : !(c & 1)) return static_cast<char16_t>(c - 1);
    return c;
  }
  if (c == 0x131) return u'I';
  if (c == 0x17F) return u'S';
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 32);
  // Final sigma shares its capital with 0x3C3; subtracting 32 would give 0x3A2, which is no
  // letter.
  if (c == 0x3C2) return 0x3A3;
  if (c >= 0x3AC && c <= 0x3AF) {
    static const char16_t kTonos[4] = {0x386, 0x388, 0x389, 0x38A};
    return kTonos[c - 0x3AC];
  }
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 32);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 80);
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 32);
  return c;
}

// Returns the byte count, or 0 when the character has no exact form in the code page. `dest` may
// already have been written to when 0 is returned.
int CharToCodePage(UINT codePage, char16_t c, char* dest, int destSize) noexcept {
  if (dest == nullptr || destSize <= 0) return 0;
  BOOL usedDefault = FALSE;
  const DWORD flags = WC_COMPOSITECHECK | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS;
  int n = plat::WideCharToMultiByte(codePage, flags, &c, 1, dest, destSize, nullptr, &usedDefault);
  if (n <= 0 || usedDefault) return 0;
  // Converting back must give exactly the same single character, which also rejects results that
  // decode to several units.
  char16_t back[4] = {};
  int m = plat::MultiByteToWideChar(codePage, 0, dest, n, back, 4);
  if (m != 1 || back[0] != c) return 0;
  // The terminator is written only if there is room, so callers must rely on the returned length.
  if (n < destSize) dest[n] = 0;
  return n;
}

void CopyStringToGlobalMemory(std::u16string_view text, CGlobalMem& holder) {
  holder.Free();
  if (text.empty()) return;
  // The two extra bytes stay zero from GMEM_ZEROINIT and end the string: three characters take 8
  // bytes, of which 6 are copied.
  std::size_t bytes = text.size() * 2 + 2;
  holder.Allocate(bytes, GMEM_MOVEABLE | GMEM_ZEROINIT);
  BYTE* p = static_cast<BYTE*>(holder.Lock());
  std::memcpy(p, text.data(), text.size() * 2);
  holder.Unlock();
}

// Takes the name without "&" and ";". Returns 0 for an unknown or malformed name; hexadecimal
// forms such as "#x41" count as malformed.
char16_t DecodeEntityReference(std::u16string_view name) noexcept {
  if (name.empty()) return 0;
  if (name[0] == u'#') {
    if (name.size() == 1) return 0;
    std::uint32_t v = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
      char16_t c = name[i];
      if (c < u'0' || c > u'9') return 0;
      // Saturates: a long digit string is simply too large.
      if (v <= 0xFFFFF) v = v * 10 + static_cast<std::uint32_t>(c - u'0');
    }
    // A well-formed number out of range gives a visible "X" instead of 0: "#65" gives "A", "#31"
    // gives "X".
    if (v < 32 || v > 65535) return u'X';
    return static_cast<char16_t>(v);
  }
  // Both arrays must keep the same order, as the index found in one selects from the other.
  static const char16_t* const kNames[6] = {u"amp", u"apos", u"gt", u"lt", u"nbsp", u"quot"};
  static const char16_t kChars[6] = {u'&', u'\'', u'>', u'<', 0xA0, u'"'};
  std::int32_t i = FindName(name, kNames, 6);
  return i < 0 ? 0 : kChars[i];
}
