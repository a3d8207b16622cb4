/*
 * Converts text between UTF-16 and numbered code pages, using hand-written coders for UTF-8,
 * 256-entry tables for single-byte pages and iconv for the other named pages. The public calls
 * check their arguments and go through ToWide or ToMultiByte, which resolve CP_ACP, choose the
 * coder and append to a local string. That string is then moved to the caller or handed to
 * CopyOut, so a failed conversion leaves no partial text behind. The UTF-8 helpers without a code
 * page skip this dispatch and replace invalid input instead of failing. The one piece of changing
 * shared state is the cache of single-byte tables, which a mutex guards.
 */
#include "platform/text.h"

#include <iconv.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <cerrno>
#include <cstring>
#include <utility>

namespace plat {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Above U+FFFF the value minus 0x10000 is split into two 10-bit halves. U+1F600 gives 0xF600, so
// the units are 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

// Does not check for surrogates, so the caller must have paired or replaced them first. U+20AC
// takes the three-byte branch: 0xE0 | 2, 0x80 | 0x02, 0x80 | 0x2C, giving E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes UTF-8; returns false at the first invalid subpart when `strict`.
bool DecodeUtf8(std::string_view in, std::u16string& out, bool strict) {
  // Bytes are read as unsigned because plain char may be signed, and the comparisons with 0x80 and
  // above would then fail.
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned b0 = p[i];
    if (b0 < 0x80) {
      out.push_back(static_cast<char16_t>(b0));
      ++i;
      continue;
    }
    int extra = 0;
    // The allowed range of the first continuation byte; some lead bytes narrow it below.
    unsigned lo = 0x80, hi = 0xBF;
    char32_t c = 0;
    // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      extra = 1;
      c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      extra = 2;
      c = b0 & 0x0F;
      // E0 followed by 80-9F would encode a value below 0x800, which has a shorter form; the F0
      // limit below does the same for values under 0x10000.
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;  // no encoded surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      extra = 3;
      c = b0 & 0x07;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
      if (strict) return false;
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    // Each continuation byte adds six bits. For E2 82 AC, c goes from 0x02 to 0x82 to 0x20AC.
    // Running out of input counts as an invalid byte.
    for (int k = 0; k < extra; ++k, ++j) {
      const unsigned lower = k == 0 ? lo : 0x80;
      const unsigned upper = k == 0 ? hi : 0xBF;
      if (j >= n || p[j] < lower || p[j] > upper) {
        ok = false;
        break;
      }
      c = (c << 6) | (p[j] & 0x3F);
    }
    if (!ok) {
      if (strict) return false;
      out.push_back(kReplacement);
      // The byte that broke the sequence is not consumed, since it may start a character itself:
      // E2 82 41 gives one U+FFFD and then 'A'.
      i = j;  // the lead byte and the valid continuation bytes seen so far
      continue;
    }
    AppendUtf16(out, c);
    i = j;
  }
  return true;
}

// Encodes UTF-16 as UTF-8; lone surrogates become U+FFFD, or fail when
// `strict`.
bool EncodeUtf8(std::u16string_view in, std::string& out, bool strict) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    char32_t c = in[i];
    // The length test comes before in[i + 1] is read, so a high surrogate at the end of the input
    // counts as a lone one. The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (IsHighSurrogate(c) && i + 1 < in.size() && IsLowSurrogate(in[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      if (strict) return false;
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return true;
}

// Null means the page has no iconv route. 1252 and UTF-8 are absent because their conversions do
// not use iconv.
const char* IconvName(UINT codePage) {
  switch (codePage) {
    case 874: return "CP874";
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    case 1361: return "JOHAB";
    case 10000: return "MACINTOSH";
    default: return nullptr;
  }
}

UINT ResolveCodePage(UINT codePage) { return codePage == CP_ACP ? GetACP() : codePage; }

class Iconv {
 public:
  // iconv_open takes the target encoding first. It reports failure as (iconv_t)-1, which ok()
  // tests; get() is of use only after ok() has returned true, and the destructor closes nothing
  // otherwise.
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Runs iconv over `in`, appending to `out`.  On an unconvertible input
// sequence `onInvalid(consumedSoFar)` decides: it returns the number of input
// bytes to skip (after appending its replacement), or 0 to fail.
template <class OnInvalid>
bool RunIconv(Iconv& cd, const char* in, std::size_t inLen, std::string& out,
              OnInvalid onInvalid) {
  // iconv's signature wants a non-const pointer, though it only advances it and does not write to
  // the input.
  char* src = const_cast<char*>(in);
  std::size_t left = inLen;
  char buffer[1024];
  while (left > 0) {
    char* dst = buffer;
    std::size_t room = sizeof buffer;
    const std::size_t r = iconv(cd.get(), &src, &left, &dst, &room);
    // Output produced before an error is still valid, so it is kept before the result is looked
    // at.
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (r != static_cast<std::size_t>(-1)) continue;
    // A full buffer is not a failure: src and left already point past what was converted, and the
    // next round starts with an empty buffer.
    if (errno == E2BIG) continue;
    // EILSEQ is an invalid or unconvertible sequence, EINVAL one cut off by the end of the input.
    // In both cases src stays at the start of that sequence.
    if (errno == EILSEQ || errno == EINVAL) {
      // Emit what the converter holds back (a character waiting for a
      // combining mark) before the replacement; this also resets its state.
      dst = buffer;
      room = sizeof buffer;
      iconv(cd.get(), nullptr, nullptr, &dst, &room);
      out.append(buffer, static_cast<std::size_t>(dst - buffer));
      const std::size_t skip = onInvalid(static_cast<std::size_t>(src - in));
      if (skip == 0) return false;
      // Capped at what remains, because left is unsigned and would wrap round to a huge count.
      const std::size_t step = skip < left ? skip : left;
      src += step;
      left -= step;
      continue;
    }
    return false;
  }
  // Flush any shift state or pending composed character.
  char* dst = buffer;
  std::size_t room = sizeof buffer;
  iconv(cd.get(), nullptr, nullptr, &dst, &room);
  out.append(buffer, static_cast<std::size_t>(dst - buffer));
  return true;
}

// Low byte first whatever the host's byte order, to match the "UTF-16LE" name given to iconv.
void AppendUtf16Le(std::string& bytes, char16_t c) {
  bytes.push_back(static_cast<char>(c & 0xFF));
  bytes.push_back(static_cast<char>(c >> 8));
}

std::u16string FromUtf16Le(const std::string& bytes) {
  std::u16string out;
  out.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                        (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return out;
}

bool DecodeIconv(const char* name, std::string_view in, std::u16string& out, bool strict) {
  Iconv cd("UTF-16LE", name);
  if (!cd.ok()) return false;
  std::string bytes;
  // The callback appends to the same string that RunIconv writes to, so the replacement lands
  // right after the text converted so far. Skipping a single byte lets decoding pick up again at
  // the very next one.
  const bool ok = RunIconv(cd, in.data(), in.size(), bytes, [&](std::size_t) -> std::size_t {
    if (strict) return 0;
    AppendUtf16Le(bytes, kReplacement);
    return 1;
  });
  if (!ok) return false;
  // Appended only after success, so a failure leaves out as it was.
  out += FromUtf16Le(bytes);
  return true;
}

// The callback does not return 0, so an unconvertible character does not end the conversion. It
// puts in defaultChar, which must already be in the target encoding.
bool EncodeIconv(const char* name, std::u16string_view in, std::string& out,
                 std::string_view defaultChar, bool& usedDefault) {
  Iconv cd(name, "UTF-16LE");
  if (!cd.ok()) return false;
  std::string src;
  src.reserve(in.size() * 2);
  for (char16_t c : in) AppendUtf16Le(src, c);
  return RunIconv(cd, src.data(), src.size(), out, [&](std::size_t consumed) -> std::size_t {
    usedDefault = true;
    out += defaultChar;
    // consumed counts bytes and in counts 16-bit units. For 'A' followed by D83D DE00 the stop is
    // at byte 2, unit 1; the whole pair is skipped as 4 bytes and gets one default character.
    const std::size_t unit = consumed / 2;
    if (unit + 1 < in.size() && IsHighSurrogate(in[unit]) && IsLowSurrogate(in[unit + 1]))
      return 4;
    return 2;
  });
}

// Pages listed here go through a table even when IconvName knows them; the name then serves only
// to build that table.
bool IsSingleByte(UINT codePage) {
  switch (codePage) {
    case 874: case 1250: case 1251: case 1252: case 1253: case 1254: case 1255:
    case 1256: case 1257: case 1258: case 10000:
      return true;
    default:
      return false;
  }
}

// One character per byte, both ways.  Built once per code page (from iconv,
// one byte at a time, so that code pages with combining marks still map one
// byte to one character and back).
struct SingleByteTable {
  std::array<char16_t, 256> toWide{};
  // Needed because an undefined byte leaves 0 in toWide, which would otherwise look like a real
  // mapping to U+0000.
  std::array<bool, 256> defined{};
  std::vector<std::pair<char16_t, unsigned char>> fromWide;  // sorted by character
};

// Returns null when the page has no iconv name or iconv cannot open it.
std::unique_ptr<SingleByteTable> BuildSingleByteTable(UINT codePage) {
  auto t = std::make_unique<SingleByteTable>();
  if (codePage == 1252) {
    t->toWide = Cp1252ToUnicode;
    t->defined.fill(true);
  } else {
    const char* name = IconvName(codePage);
    if (name == nullptr) return nullptr;
    Iconv cd("UTF-16LE", name);
    if (!cd.ok()) return nullptr;
    for (int b = 0; b < 256; ++b) {
      char in = static_cast<char>(b);
      char* src = &in;
      std::size_t left = 1;
      char out[16];
      char* dst = out;
      std::size_t room = sizeof out;
      const std::size_t r = iconv(cd.get(), &src, &left, &dst, &room);
      const bool ok = r != static_cast<std::size_t>(-1);
      // Writes on through the same dst and room, so a letter the converter held back joins this
      // byte's output, and the next byte starts from a clean state.
      iconv(cd.get(), nullptr, nullptr, &dst, &room);  // flush and reset
      // Exactly two bytes means one UTF-16 unit. A byte that gives nothing, or more than one unit,
      // stays undefined.
      if (ok && dst - out == 2) {
        t->toWide[static_cast<std::size_t>(b)] = static_cast<char16_t>(
            static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
        t->defined[static_cast<std::size_t>(b)] = true;
      }
    }
  }
  for (int b = 0; b < 256; ++b) {
    if (t->defined[static_cast<std::size_t>(b)])
      t->fromWide.emplace_back(t->toWide[static_cast<std::size_t>(b)], static_cast<unsigned char>(b));
  }
  // Where two bytes give one character, the lower byte stays first.
  std::stable_sort(t->fromWide.begin(), t->fromWide.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return t;
}

// A table is built on first use with the lock held, so other threads wait for it instead of
// building it twice. A failed build is stored as null and not tried again. Entries are not
// removed, so the returned pointer stays valid after the lock is released.
const SingleByteTable* SingleByteTableFor(UINT codePage) {
  static std::mutex lock;
  static std::map<UINT, std::unique_ptr<SingleByteTable>>* tables =
      new std::map<UINT, std::unique_ptr<SingleByteTable>>();  // lives to the end
  std::lock_guard<std::mutex> guard(lock);
  auto it = tables->find(codePage);
  if (it == tables->end()) it = tables->emplace(codePage, BuildSingleByteTable(codePage)).first;
  return it->second.get();
}

bool DecodeSingleByte(const SingleByteTable& t, std::string_view in, std::u16string& out,
                      bool strict) {
  out.reserve(out.size() + in.size());
  for (char ch : in) {
    const auto b = static_cast<unsigned char>(ch);
    if (t.defined[b]) {
      out.push_back(t.toWide[b]);
    } else {
      if (strict) return false;
      out.push_back(kReplacement);
    }
  }
  return true;
}

void EncodeSingleByte(const SingleByteTable& t, std::u16string_view in, std::string& out,
                      std::string_view defaultChar, bool& usedDefault) {
  out.reserve(out.size() + in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char16_t c = in[i];
    // Finds the first entry not below c, so of several bytes for one character the lowest is used.
    const auto it = std::lower_bound(
        t.fromWide.begin(), t.fromWide.end(), c,
        [](const std::pair<char16_t, unsigned char>& e, char16_t v) { return e.first < v; });
    if (it != t.fromWide.end() && it->first == c) {
      out.push_back(static_cast<char>(it->second));
      continue;
    }
    // A surrogate pair is one character and gets one default character.
    if (IsHighSurrogate(c) && i + 1 < in.size() && IsLowSurrogate(in[i + 1])) ++i;
    usedDefault = true;
    out += defaultChar;
  }
}

// Full conversions; false on an unknown code page or (strict) invalid input.
bool ToWide(UINT codePage, std::string_view in, std::u16string& out, bool strict) {
  codePage = ResolveCodePage(codePage);
  if (codePage == CP_UTF8) return DecodeUtf8(in, out, strict);
  if (IsSingleByte(codePage)) {
    const SingleByteTable* t = SingleByteTableFor(codePage);
    return t != nullptr && DecodeSingleByte(*t, in, out, strict);
  }
  const char* name = IconvName(codePage);
  return name != nullptr && DecodeIconv(name, in, out, strict);
}

// `strict` affects only UTF-8; the other pages put in defaultChar and set usedDefault. UTF-8 uses
// neither of these two.
bool ToMultiByte(UINT codePage, std::u16string_view in, std::string& out,
                 std::string_view defaultChar, bool& usedDefault, bool strict) {
  codePage = ResolveCodePage(codePage);
  if (codePage == CP_UTF8) return EncodeUtf8(in, out, strict);
  if (IsSingleByte(codePage)) {
    const SingleByteTable* t = SingleByteTableFor(codePage);
    if (t == nullptr) return false;
    EncodeSingleByte(*t, in, out, defaultChar, usedDefault);
    return true;
  }
  const char* name = IconvName(codePage);
  return name != nullptr && EncodeIconv(name, in, out, defaultChar, usedDefault);
}

// Gives the counted result of the two public calls. For a 5-unit result, dstLen 0 returns 5
// without touching dst, dstLen 4 returns 0 and writes nothing, and dstLen 5 copies and returns 5.
// No terminator is added.
template <class Unit>
int CopyOut(const std::basic_string<Unit>& result, Unit* dst, int dstLen) {
  // The count is returned as an int, so a longer result cannot be reported.
  if (result.size() > 0x7FFFFFFF) return 0;
  const int needed = static_cast<int>(result.size());
  if (dstLen == 0) return needed;
  if (needed > dstLen) return 0;
  std::memcpy(dst, result.data(), result.size() * sizeof(Unit));
  return needed;
}

}  // namespace

// Bytes equal their code points except in 80-9F, which high overrides: byte 0x80 becomes U+20AC.
// The bytes 81, 8D, 8F, 90 and 9D keep their own value, so all 256 bytes are defined. constinit
// has the table filled at compile time, so initialisers of other static objects can already read
// it.
constinit const std::array<char16_t, 256> Cp1252ToUnicode = [] {
  std::array<char16_t, 256> t{};
  for (std::size_t i = 0; i < 256; ++i) t[i] = static_cast<char16_t>(i);
  constexpr char16_t high[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
  };
  for (std::size_t i = 0; i < 32; ++i) t[0x80 + i] = high[i];
  return t;
}();

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for the whole result, as no byte gives more than one unit and a four-byte sequence
  // gives two.
  out.reserve(utf8.size());
  DecodeUtf8(utf8, out, false);
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  AppendUtf16AsUtf8(out, utf16);
  return out;
}

// Appends after what out already holds. It gives the same bytes as EncodeUtf8 without strict, with
// a short path for ASCII; a lone surrogate becomes EF BF BD.
void AppendUtf16AsUtf8(std::string& out, std::u16string_view s) {
  out.reserve(out.size() + s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}


// A fixed answer, so CP_ACP conversions do not depend on the machine's settings.
UINT GetACP() { return 1252; }

// Tests by really building the table or opening the converter, since a page listed here may still
// be unknown to the installed iconv. For a single-byte page this also fills the cache.
bool IsValidCodePage(UINT codePage) {
  if (codePage == 1252 || codePage == CP_UTF8) return true;
  if (IsSingleByte(codePage)) return SingleByteTableFor(codePage) != nullptr;
  const char* name = IconvName(codePage);
  if (name == nullptr) return false;
  Iconv cd("UTF-16LE", name);
  return cd.ok();
}

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLen,
                        char16_t* dst, int dstLen) {
  // 0 is the only error result, and an empty source is an error too. A null dst is accepted only
  // with dstLen 0, the size query.
  if (src == nullptr || srcLen == 0 || srcLen < -1 || dstLen < 0 ||
      (dstLen > 0 && dst == nullptr))
    return 0;
  // With -1 the terminator is converted and counted, so "Hi" returns 3. With an explicit length
  // only the given bytes are converted.
  const std::size_t n = srcLen == -1 ? std::strlen(src) + 1 : static_cast<std::size_t>(srcLen);
  std::u16string result;
  if (!ToWide(codePage, std::string_view(src, n), result, (flags & MB_ERR_INVALID_CHARS) != 0))
    return 0;
  return CopyOut(result, dst, dstLen);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* src, int srcLen,
                        char* dst, int dstLen, const char* defaultChar, BOOL* usedDefault) {
  if (src == nullptr || srcLen == 0 || srcLen < -1 || dstLen < 0 ||
      (dstLen > 0 && dst == nullptr))
    return 0;
  // Resolved before the UTF-8 test, so that the test sees the real page.
  const UINT cp = ResolveCodePage(codePage);
  // UTF-8 can encode every character, so asking for a default character or its flag is refused, as
  // on Windows.
  if (cp == CP_UTF8 && (defaultChar != nullptr || usedDefault != nullptr))
    return 0;
  std::size_t n = 0;
  if (srcLen == -1) {
    while (src[n] != 0) ++n;
    ++n;
  } else {
    n = static_cast<std::size_t>(srcLen);
  }
  std::string result;
  bool used = false;
  // Only the first byte of defaultChar is used.
  const std::string_view def = defaultChar != nullptr ? std::string_view(defaultChar, 1) : "?";
  if (!ToMultiByte(cp, std::u16string_view(src, n), result, def, used,
                   (flags & WC_ERR_INVALID_CHARS) != 0))
    return 0;
  // Set once the conversion has succeeded, so it is also filled in for a size query or when dst
  // turns out too small.
  if (usedDefault != nullptr) *usedDefault = used ? TRUE : FALSE;
  return CopyOut(result, dst, dstLen);
}

// Unlike the counted call, an empty source succeeds here with an empty result. On failure out is
// left empty.
bool MultiByteToWide(UINT codePage, std::string_view src, std::u16string& out, DWORD flags) {
  out.clear();
  std::u16string result;
  if (!ToWide(codePage, src, result, (flags & MB_ERR_INVALID_CHARS) != 0)) return false;
  out = std::move(result);
  return true;
}

bool WideToMultiByte(UINT codePage, std::u16string_view src, std::string& out,
                     bool* usedDefault) {
  out.clear();
  std::string result;
  bool used = false;
  // Not strict: what the page cannot hold becomes '?', while for UTF-8 a lone surrogate becomes
  // U+FFFD and *usedDefault is set to false. On failure *usedDefault is not written.
  if (!ToMultiByte(codePage, src, result, "?", used, false)) return false;
  if (usedDefault != nullptr) *usedDefault = used;
  out = std::move(result);
  return true;
}

}  // namespace plat
