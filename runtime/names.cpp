/*
 * Looks names up in sorted constant tables by halving, and converts or edits short pieces of text.
 * The search functions check their arguments, then hand Halve a lambda that compares the key with
 * the name at one position. The comparers take Same or Fold as a template argument, so exact and
 * case-blind searches share one path, and the table or its order array must be sorted under that
 * same folding. Both integer formatters get their digits from WriteDigits and add the sign
 * themselves.
 */
#include "runtime/names.h"

#include <climits>
#include <cstring>


namespace {

constexpr char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }
constexpr char16_t Same(char16_t c) { return c; }

// Compares a NUL-terminated key with a name: <0 when the name sorts before
// the key, 0 when equal, >0 when after.
template <char16_t (*F)(char16_t)>
int CompareZ(const char16_t* key, const char16_t* name) {
  // No length is needed: at the first terminator the two units either differ or are both zero. For
  // key "ab" and name "abc", i = 2 compares 0 with 'c' and gives 1.
  for (std::size_t i = 0;; ++i) {
    const char16_t k = F(key[i]);
    const char16_t n = F(name[i]);
    if (n != k) return n < k ? -1 : 1;
    if (k == 0) return 0;
  }
}

// Compares a key of known length with a NUL-terminated name; the name must
// end right after the key to be equal, and one that continues sorts after it.
template <char16_t (*F)(char16_t)>
int CompareN(const char16_t* key, std::size_t len, const char16_t* name) {
  for (std::size_t i = 0; i < len; ++i) {
    const char16_t n = F(name[i]);
    if (n == 0) return -1;  // the name is shorter than the key
    const char16_t k = F(key[i]);
    if (n != k) return n < k ? -1 : 1;
  }
  return name[len] == 0 ? 0 : 1;
}

// The halving search: lo and hi start outside the table; `cmp(mid)` compares
// the name at mid with the key.
template <typename Cmp>
std::int32_t Halve(std::int32_t count, Cmp cmp) {
  if (count <= 0) return -1;
  // Names at or below lo sort before the key, names at or above hi after it. The loop runs while a
  // position lies between them, so mid is strictly inside: for count 3 the first mid is -1 + 4 / 2
  // = 1, and if that name sorts before the key, the next is 1 + 2 / 2 = 2. Among duplicates the
  // one probed first is returned.
  std::int32_t lo = -1;
  std::int32_t hi = count;
  do {
    const std::int32_t mid = lo + (hi - lo) / 2;
    const int c = cmp(mid);
    if (c == 0) return mid;
    if (c < 0) {
      lo = mid;
    } else {
      hi = mid;
    }
  } while (hi - lo > 1);
  return -1;
}

inline const char16_t* RecordName(const void* records, std::size_t stride, std::int32_t i) {
  // Copying the bytes means that neither the array nor the stride has to respect pointer
  // alignment.
  const char16_t* name = nullptr;
  std::memcpy(&name, static_cast<const unsigned char*>(records) + stride * std::size_t(i),
              sizeof(name));
  return name;
}

}  // namespace

std::int32_t FindName(const char16_t* key, const char16_t* const* table, std::int32_t count) {
  if (key == nullptr || table == nullptr) return -1;
  return Halve(count, [&](std::int32_t m) { return CompareZ<Same>(key, table[m]); });
}

std::int32_t FindNameN(const char16_t* key, std::size_t keyLength, const char16_t* const* table,
                       std::int32_t count) {
  // A null key is accepted with length 0, as an empty string_view may have one; CompareN then
  // never reads it.
  if ((key == nullptr && keyLength != 0) || table == nullptr) return -1;
  return Halve(count, [&](std::int32_t m) { return CompareN<Same>(key, keyLength, table[m]); });
}

std::int32_t FindNameInRecords(const char16_t* key, const void* records, std::size_t stride,
                               std::int32_t count) {
  if (key == nullptr || records == nullptr || stride < sizeof(const char16_t*)) return -1;
  return Halve(count, [&](std::int32_t m) {
    return CompareZ<Same>(key, RecordName(records, stride, m));
  });
}

std::int32_t FindNameNInRecords(const char16_t* key, std::size_t keyLength, const void* records,
                                std::size_t stride, std::int32_t count) {
  if ((key == nullptr && keyLength != 0) || records == nullptr ||
      stride < sizeof(const char16_t*))
    return -1;
  return Halve(count, [&](std::int32_t m) {
    return CompareN<Same>(key, keyLength, RecordName(records, stride, m));
  });
}

std::int32_t FindNameIndexed(const char16_t* key, const char16_t* const* table,
                             const std::int32_t* order, std::int32_t count) {
  if (key == nullptr || table == nullptr || order == nullptr) return -1;
  // pos is a place in order, not in table, and -1 must not be used as an index. With table {"b",
  // "a"} and order {1, 0}, key "a" is found at pos 0 and the result is 1.
  const std::int32_t pos =
      Halve(count, [&](std::int32_t m) { return CompareZ<Same>(key, table[order[m]]); });
  return pos < 0 ? -1 : order[pos];
}

std::int32_t FindNameNoCase(const char16_t* key, const char16_t* const* table,
                            std::int32_t count) {
  if (key == nullptr || table == nullptr) return -1;
  // Folded order differs from raw order around the characters between 'Z' and 'a': "a_" sorts
  // before "aB" here, but after it by raw code unit.
  return Halve(count, [&](std::int32_t m) { return CompareZ<Fold>(key, table[m]); });
}

std::int32_t FindNameNoCaseN(const char16_t* key, std::size_t keyLength,
                             const char16_t* const* table, std::int32_t count) {
  if ((key == nullptr && keyLength != 0) || table == nullptr) return -1;
  return Halve(count, [&](std::int32_t m) { return CompareN<Fold>(key, keyLength, table[m]); });
}

std::int32_t FindNameNoCaseIndexed(const char16_t* key, const char16_t* const* table,
                                   const std::int32_t* order, std::int32_t count) {
  if (key == nullptr || table == nullptr || order == nullptr) return -1;
  const std::int32_t pos =
      Halve(count, [&](std::int32_t m) { return CompareZ<Fold>(key, table[order[m]]); });
  return pos < 0 ? -1 : order[pos];
}

std::int32_t ParseDecimal(std::u16string_view text, bool saturate) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
  if (i == n || text[i] == 0) return 0;
  bool negative = false;
  if (text[i] == u'-' || text[i] == u'+') {
    negative = text[i] == u'-';
    ++i;
    if (i == n || text[i] == 0) return 0;
  }
  std::uint32_t value = 0;
  for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    const std::uint32_t digit = std::uint32_t(text[i] - u'0');
    // 429496729 * 10 + 5 is 4294967295, the largest 32-bit value, so overflow is caught before the
    // multiplication. Without saturation the result is -1 whatever the sign.
    if (value > 429496729u || (value == 429496729u && digit > 5)) {
      if (!saturate) return -1;
      return negative ? INT_MIN : INT_MAX;
    }
    value = value * 10 + digit;
  }
  if (negative) {
    if (saturate && value > 0x80000000u) return INT_MIN;
    return static_cast<std::int32_t>(0u - value);
  }
  // Without saturation such values wrap: "3000000000" gives -1294967296.
  if (saturate && value > 0x7FFFFFFFu) return INT_MAX;
  return static_cast<std::int32_t>(value);
}

std::int32_t ParseDecimal(const char16_t* text, bool saturate) {
  if (text == nullptr) return 0;
  return ParseDecimal(std::u16string_view(text), saturate);
}

namespace {

// Digits of v in the radix, most significant first, into out; returns the count.
std::size_t WriteDigits(std::uint64_t v, std::uint32_t radix, char16_t* out) {
  // Sixty-four places hold the longest case, a 64-bit value in radix 2. Digits come out lowest
  // first and are reversed below; the do loop makes 0 yield one '0'.
  char16_t digits[64];
  std::size_t count = 0;
  do {
    const std::uint64_t d = v % radix;
    digits[count++] = static_cast<char16_t>(d < 10 ? u'0' + d : u'a' + (d - 10));
    v /= radix;
  } while (v != 0);
  for (std::size_t i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
  return count;
}

}  // namespace

std::size_t FormatInteger(std::uint32_t value, char16_t* buffer, std::uint32_t radix,
                          bool negative) {
  if (radix < 2 || radix > 36) radix = 10;
  std::size_t pos = 0;
  if (negative) {
    buffer[pos++] = u'-';
    // value holds the bit pattern of a negative number: -5 is 0xFFFFFFFB, and 0 - 0xFFFFFFFB is 5.
    value = 0u - value;
  }
  pos += WriteDigits(value, radix, buffer + pos);
  buffer[pos] = 0;
  return pos;
}

std::u16string FormatInteger(std::int64_t value, std::uint32_t radix) {
  if (radix < 2 || radix > 36) radix = 10;
  const bool negative = value < 0;
  // Unsigned negation also covers INT64_MIN, whose magnitude does not fit a signed 64-bit value.
  const std::uint64_t v = negative ? 0u - static_cast<std::uint64_t>(value)
                                   : static_cast<std::uint64_t>(value);
  char16_t buffer[66];
  std::size_t pos = 0;
  if (negative) buffer[pos++] = u'-';
  pos += WriteDigits(v, radix, buffer + pos);
  return std::u16string(buffer, pos);
}

bool EqualsNoCaseN(const char16_t* a, const char16_t* b, std::size_t n) {
  if (a == nullptr || b == nullptr) return a == b;
  for (std::size_t i = 0; i < n; ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
    if (a[i] == 0) return true;
  }
  return true;
}

bool MakeUpperAscii(std::u16string& text) {
  bool changed = false;
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') {
      c = char16_t(c - 32);
      changed = true;
    }
  }
  return changed;
}

bool MakeLowerAscii(std::u16string& text) {
  bool changed = false;
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z') {
      c = char16_t(c + 32);
      changed = true;
    }
  }
  return changed;
}

void ReplaceChar(std::u16string& text, char16_t from, char16_t to) {
  for (char16_t& c : text) {
    if (c == from) c = to;
  }
}

void TabsToCommas(std::u16string& text) { ReplaceChar(text, u'\t', u','); }
void CommasToTabs(std::u16string& text) { ReplaceChar(text, u',', u'\t'); }

std::size_t TrimSpaces(std::u16string& text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == u' ') --end;
  std::size_t begin = 0;
  while (begin < end && text[begin] == u' ') ++begin;
  // The tail goes first so that begin still indexes the same character. For "  ab " end is 4 and
  // begin is 2, leaving "ab".
  text.erase(end);
  text.erase(0, begin);
  return text.size();
}

// The numbers follow the order of the content-type table, so moving a name there means renumbering
// here. No target is itself an alias, so one pass is enough.
std::int32_t CanonicalContentType(std::int32_t index) {
  // Positions in the content-type table.
  switch (index) {
    case 39: return 46;  // image/.png -> image/png
    case 40: return 53;  // image/bmp -> image/x-bmp
    case 55: return 53;  // image/x-ms-bmp -> image/x-bmp
    case 43: return 45;  // image/pct -> image/pict
    case 48: return 49;  // image/tif -> image/tiff
    case 52: return 56;  // image/wmf -> image/x-wmf
    default: return index;
  }
}
