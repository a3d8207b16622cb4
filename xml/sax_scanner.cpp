#include "xml/sax_scanner.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xml {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

inline bool IsSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Name bytes: ASCII letters, digits and "_:.-", and every byte of a
// multi-byte sequence (their classes are left to the full reader).
struct NameClasses {
  bool start[256] = {};
  bool part[256] = {};
  constexpr NameClasses() {
    for (int c = 0; c < 256; ++c) {
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
      start[c] = letter || c >= 0x80;
      part[c] = start[c] || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }
  }
};
constexpr NameClasses kNames;

// Bytes that end the walk over a start tag outside its quoted values.
struct TagStops {
  bool stop[256] = {};
  constexpr TagStops() {
    for (const unsigned char c : {'>', '"', '\'', '<'}) stop[c] = true;
  }
};
constexpr TagStops kTagStops;

// The first byte of [p, e) that ends the walk over a start tag, or e.  Most
// of a body's bytes are in its tags: they are looked at sixteen at a time.
inline const std::uint8_t* FindTagStop(const std::uint8_t* p, const std::uint8_t* e) {
#if defined(__SSE2__)
  const __m128i gt = _mm_set1_epi8('>');
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i dq = _mm_set1_epi8('"');
  const __m128i sq = _mm_set1_epi8('\'');
  while (e - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, gt), _mm_cmpeq_epi8(v, lt)),
                                     _mm_or_si128(_mm_cmpeq_epi8(v, dq), _mm_cmpeq_epi8(v, sq)));
    const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (bits != 0) return p + __builtin_ctz(bits);
    p += 16;
  }
#endif
  while (p < e && !kTagStops.stop[*p]) ++p;
  return p;
}

bool IsXmlChar(std::uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

void AppendCodePoint(std::u16string& out, std::uint32_t c) {
  if (c >= 0x10000) {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(c));
  }
}

void AppendBytes(std::u16string& out, const std::uint8_t* p, const std::uint8_t* e) {
  if (p < e) {
    AppendUtf8AsUtf16(out, std::string_view(reinterpret_cast<const char*>(p),
                                            static_cast<std::size_t>(e - p)));
  }
}

// Decodes the reference that starts at p ('&') and ends before e; false
// when it is not a predefined entity or a character reference of a legal
// character.
bool DecodeReference(std::u16string& out, const std::uint8_t* p, const std::uint8_t* e) {
  const std::string_view ref(reinterpret_cast<const char*>(p + 1),
                             static_cast<std::size_t>(e - p - 1));
  if (ref.size() >= 2 && ref[0] == '#') {
    std::uint32_t value = 0;
    const bool hex = ref[1] == 'x';
    const std::size_t first = hex ? 2 : 1;
    if (first >= ref.size()) return false;
    for (std::size_t i = first; i < ref.size(); ++i) {
      const char c = ref[i];
      std::uint32_t digit = 0;
      if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
      else if (hex && c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
      else if (hex && c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
      else return false;
      value = value * (hex ? 16u : 10u) + digit;
      if (value > 0x10FFFF) return false;
    }
    if (!IsXmlChar(value)) return false;
    AppendCodePoint(out, value);
    return true;
  }
  if (ref == "lt") out.push_back(u'<');
  else if (ref == "gt") out.push_back(u'>');
  else if (ref == "amp") out.push_back(u'&');
  else if (ref == "apos") out.push_back(u'\'');
  else if (ref == "quot") out.push_back(u'"');
  else return false;
  return true;
}

// Decodes text or an attribute value: references replaced, line ends
// normalised, and in a value every white-space character made a space.
// False on a malformed reference.
bool DecodeInto(std::u16string& out, const std::uint8_t* p, const std::uint8_t* e,
                bool attribute) {
  const std::uint8_t* run = p;
  while (p < e) {
    const std::uint8_t c = *p;
    if (c != '&' && c != '\r' && !(attribute && (c == '\t' || c == '\n'))) {
      ++p;
      continue;
    }
    AppendBytes(out, run, p);
    if (c == '&') {
      const void* semi = std::memchr(p, ';', static_cast<std::size_t>(e - p));
      if (semi == nullptr) return false;
      const auto* end = static_cast<const std::uint8_t*>(semi);
      if (!DecodeReference(out, p, end)) return false;
      p = end + 1;
    } else if (c == '\r') {
      out.push_back(attribute ? u' ' : u'\n');
      ++p;
      if (p < e && *p == '\n') ++p;
    } else {
      out.push_back(u' ');
      ++p;
    }
    run = p;
  }
  AppendBytes(out, run, e);
  return true;
}

// Byte strings given small ids, each with its UTF-16 form, which keeps its
// address for the whole parse.
class InternTable {
 public:
  struct Entry {
    std::string bytes;
    std::u16string text;
    std::size_t colon = kNone;   // of a qualified name, kNone without a prefix
    std::uint32_t prefix = 0;    // id of the prefix, 0 without one
  };

  void Clear() {
    entries_.clear();
    slots_.assign(256, Slot{});
    shortSlots_.assign(256, ShortSlot{});
    shortUsed_ = 0;
    entries_.emplace_back();  // id 0: none
  }

  const Entry& operator[](std::uint32_t id) const { return entries_[id]; }

  std::uint32_t Find(const std::uint8_t* p, std::size_t n) {
    const std::uint64_t h = Hash(p, n);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(h) & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.id == 0) return Insert(i, h, p, n);
      if (s.hash == h) {
        const std::string& b = entries_[s.id].bytes;
        if (b.size() == n && std::memcmp(b.data(), p, n) == 0) return s.id;
      }
    }
  }

  // A qualified name: its entry knows its prefix's id.  Names of up to 16
  // bytes, nearly all of a document's, are found by their bytes packed into
  // two words, without hashing or comparing them byte by byte.
  std::uint32_t FindName(const std::uint8_t* p, std::size_t n) {
    if (n == 0 || n > 16) return FindNameSlowly(p, n);
    const std::uint64_t w0 = n >= 8 ? Load8(p) : LoadTail(p, n);
    const std::uint64_t w1 = n > 8 ? LoadTail(p + 8, n - 8) : 0;
    const std::uint64_t h = (w0 * 0x9E3779B97F4A7C15ull) ^ ((w1 + n) * 0xC2B2AE3D27D4EB4Full);
    const std::size_t mask = shortSlots_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(h ^ (h >> 32)) & mask;; i = (i + 1) & mask) {
      const ShortSlot& s = shortSlots_[i];
      if (s.id == 0) break;
      if (s.w0 == w0 && s.w1 == w1 && s.n == n) return s.id;
    }
    const std::uint32_t id = FindNameSlowly(p, n);
    if ((shortUsed_ + 1) * 2 > shortSlots_.size()) GrowShort();
    PlaceShort(ShortSlot{w0, w1, static_cast<std::uint32_t>(n), id});
    ++shortUsed_;
    return id;
  }

 private:
  struct ShortSlot {
    std::uint64_t w0 = 0, w1 = 0;  // the bytes, the first in the lowest
    std::uint32_t n = 0;
    std::uint32_t id = 0;  // 0: empty
  };

  static std::uint64_t Load8(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;  // the byte order only has to be the same for every name
  }
  // The n (1 to 8) bytes at p in one word, byte i in place i: overlapping
  // loads put the same byte in the same place.
  static std::uint64_t LoadTail(const std::uint8_t* p, std::size_t n) {
    if (n >= 4) {
      std::uint32_t a, b;
      std::memcpy(&a, p, 4);
      std::memcpy(&b, p + n - 4, 4);
      return static_cast<std::uint64_t>(a) | (static_cast<std::uint64_t>(b) << (8 * (n - 4)));
    }
    return static_cast<std::uint64_t>(p[0]) | (static_cast<std::uint64_t>(p[n / 2]) << (8 * (n / 2))) |
           (static_cast<std::uint64_t>(p[n - 1]) << (8 * (n - 1)));
  }

  void PlaceShort(const ShortSlot& slot) {
    const std::uint64_t h =
        (slot.w0 * 0x9E3779B97F4A7C15ull) ^ ((slot.w1 + slot.n) * 0xC2B2AE3D27D4EB4Full);
    const std::size_t mask = shortSlots_.size() - 1;
    std::size_t i = static_cast<std::size_t>(h ^ (h >> 32)) & mask;
    while (shortSlots_[i].id != 0) i = (i + 1) & mask;
    shortSlots_[i] = slot;
  }

  void GrowShort() {
    std::vector<ShortSlot> old(shortSlots_.size() * 2);
    old.swap(shortSlots_);
    for (const ShortSlot& s : old) {
      if (s.id != 0) PlaceShort(s);
    }
  }

 public:
  std::uint32_t FindNameSlowly(const std::uint8_t* p, std::size_t n) {
    const std::uint32_t id = Find(p, n);
    Stored& e = entries_[id];
    if (!e.named) {
      e.named = true;
      const void* colon = std::memchr(p, ':', n);
      if (colon != nullptr) {
        const std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(colon) - p);
        const std::uint32_t prefix = Find(p, at);
        e.prefix = prefix;  // the deque keeps e where it is
        // The colon in the text: the UTF-16 length of the prefix.
        std::u16string head;
        AppendBytes(head, p, p + at);
        e.colon = head.size();
      }
    }
    return id;
  }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t id = 0;
  };
  struct Stored : Entry {
    bool named = false;
  };

  static std::uint64_t Hash(const std::uint8_t* p, std::size_t n) {
    std::uint64_t h = 0xcbf29ce484222325ull ^ n;
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h ^ (h >> 29);
  }

  std::uint32_t Insert(std::size_t slot, std::uint64_t h, const std::uint8_t* p, std::size_t n) {
    Stored e;
    e.bytes.assign(reinterpret_cast<const char*>(p), n);
    AppendBytes(e.text, p, p + n);
    entries_.push_back(std::move(e));
    const auto id = static_cast<std::uint32_t>(entries_.size() - 1);
    slots_[slot] = Slot{h, id};
    if (entries_.size() * 2 > slots_.size()) Grow();
    return id;
  }

  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.id == 0) continue;
      std::size_t i = static_cast<std::size_t>(s.hash) & mask;
      while (slots_[i].id != 0) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }

  std::deque<Stored> entries_;
  std::vector<Slot> slots_;
  std::vector<ShortSlot> shortSlots_;
  std::size_t shortUsed_ = 0;
};

const std::u16string kNoText;

}  // namespace

// ---------------------------------------------------------------------------

struct SaxScanner::Impl final : public ISaxAttributes {
  enum class Run { kRunning, kFatal, kAborted, kSourceFailed };
  enum class Step { kDone, kMore, kStop };

  SaxScanner* owner = nullptr;
  ISaxByteSource* source = nullptr;
  Run state = Run::kRunning;
  std::exception_ptr exception;

  // Input: bytes [pos, end) of buf are unread; `consumed` counts the bytes
  // dropped from the front, for error positions.
  std::vector<std::uint8_t> buf;
  std::size_t pos = 0;
  std::size_t end = 0;
  std::uint64_t consumed = 0;
  bool eof = false;
  // How far the search for the end of the current token got (from pos), and
  // the quote it is inside of.
  std::size_t scanned = 0;
  std::uint8_t quote = 0;
  // Quoted values met so far in the start tag being searched.
  std::uint32_t quotedValues = 0;

  InternTable names;
  // Namespace URIs by id (0: no namespace); the deque keeps their addresses.
  std::deque<std::u16string> uris;
  std::unordered_map<std::u16string, std::uint32_t> uriIds;
  // Namespace URI id declared for each prefix id (index 0: the default), or
  // kUnset where no declaration is in scope.
  static constexpr std::uint32_t kUnset = 0xFFFFFFFFu;
  std::vector<std::uint32_t> bound;
  std::uint32_t xmlUri = 0;
  struct Undo {
    std::uint32_t prefix;
    std::uint32_t uri;
  };
  std::vector<Undo> undo;

  struct NameViews {
    std::u16string_view uri, local, qName;
  };
  struct Open {
    std::uint32_t name = 0;
    std::size_t undoMark = 0;
    NameViews views;
  };
  std::vector<Open> open;  // reported elements
  // Names of the open elements inside a declined one, end to end.
  std::string skipNames;
  std::vector<std::size_t> skipStarts;
  std::uint32_t depth = 0;
  std::uint32_t skipDepth = 0;  // depth of the declined element, 0 for none
  std::uint32_t skipped = 0;
  bool rootSeen = false;
  bool tooManyAttributes = false;
  // Per prefix id, the start tag (by its serial number) that last declared
  // it, to find a prefix declared twice in one tag at once.
  std::vector<std::uint64_t> declaredIn;
  std::uint64_t tagSerial = 0;
  std::uint32_t xmlPrefix = 0;
  std::uint32_t xmlnsPrefix = 0;

  std::u16string text;

  // The start tag being reported.
  struct Attribute {
    std::size_t name = 0, nameLength = 0, value = 0, valueLength = 0;
    std::uint32_t nameId = 0;  // 0 until looked up
    std::uint32_t uri = 0;
    std::uint32_t prefix = 0;  // of a declaration: the prefix it binds
    bool declaration = false;
    bool resolved = false;
    bool converted = false;
    std::size_t valueOffset = 0, valueLength16 = 0;
  };
  mutable std::vector<Attribute> attrs;  // declarations first
  std::int32_t declarations = 0;
  mutable bool attrsPending = false;    // attrs not read yet
  mutable bool attrFailed = false;      // out of memory in a lookup
  mutable bool attrMalformed = false;   // a value with a bad reference
  mutable bool valuesReserved = false;
  mutable std::u16string values;

  // ---- events --------------------------------------------------------------

  void Fatal(std::int32_t code, const char* message) {
    if (state != Run::kRunning) return;
    state = Run::kFatal;
    SaxErrorInfo& e = owner->lastError_;
    e.line = 0;
    e.column = 0;
    e.code = code;
    e.message = std::string(message) + " at byte " + std::to_string(consumed + pos);
    if (owner->errors_ != nullptr) {
      try {
        owner->errors_->fatalError(e);
      } catch (...) {
        exception = std::current_exception();
      }
    }
  }
  void Malformed(const char* message) { Fatal(kSaxErrorMalformed, message); }

  template <class F>
  void Call(F&& f) {
    if (state != Run::kRunning || owner->content_ == nullptr) return;
    HRESULT hr = S_OK;
    try {
      hr = f();
    } catch (...) {
      exception = std::current_exception();
      hr = E_FAIL;
    }
    if (FAILED(hr) && state == Run::kRunning) state = Run::kAborted;
  }

  // ---- input ---------------------------------------------------------------

  // Drops the read bytes and appends the next piece; false at the end of
  // the document or when the source failed.
  bool Fill() {
    if (eof || state != Run::kRunning) return false;
    if (pos > 0) {
      std::memmove(buf.data(), buf.data() + pos, end - pos);
      end -= pos;
      consumed += pos;
      pos = 0;
    }
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (!source->Next(data, size)) {
      state = Run::kSourceFailed;
      return false;
    }
    if (size == 0) {
      eof = true;
      return false;
    }
    if (buf.size() < end + size) buf.resize(std::max(buf.size() * 2, end + size));
    std::memcpy(buf.data() + end, data, size);
    end += size;
    return true;
  }

  // Bytes still to come after a token that needs more: a fatal error at the
  // end of the document.
  bool More(const char* unterminated) {
    if (Fill()) return true;
    if (state == Run::kRunning) Malformed(unterminated);
    return false;
  }

  void Advance(std::size_t to) {
    pos = to;
    scanned = 0;
    quote = 0;
    quotedValues = 0;
  }

  // Index of the first `needle` at or after pos + scanned, or kNone (with
  // scanned moved on so the search resumes where it stopped).
  std::size_t Search(std::string_view needle, std::size_t from) {
    std::size_t at = pos + (scanned > from ? scanned : from);
    if (at + needle.size() <= end) {
      const void* hit = memmem(buf.data() + at, end - at, needle.data(), needle.size());
      if (hit != nullptr) return static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - buf.data());
    }
    const std::size_t keep = needle.size() - 1;
    scanned = end - pos > keep ? end - pos - keep : 0;
    if (scanned < from) scanned = from;
    return kNone;
  }

  // The '>' that ends the start tag at pos, outside quotes; kNone for more,
  // or with `bad` for a '<' outside quotes or more quoted values than the
  // attribute limit (each attribute has one).
  std::size_t FindTagEnd(bool& bad) {
    std::size_t i = pos + (scanned ? scanned : 1);
    const std::uint8_t* b = buf.data();
    while (i < end) {
      if (quote != 0) {
        const void* q = std::memchr(b + i, quote, end - i);
        if (q == nullptr) {
          i = end;
          break;
        }
        i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(q) - b) + 1;
        quote = 0;
        continue;
      }
      i = static_cast<std::size_t>(FindTagStop(b + i, b + end) - b);
      if (i == end) break;
      const std::uint8_t c = b[i];
      if (c == '>') return i;
      if (c == '<' || ++quotedValues > owner->maxAttributes_) {
        if (c != '<') tooManyAttributes = true;
        bad = true;
        return kNone;
      }
      quote = c;
      ++i;
    }
    scanned = i - pos;
    return kNone;
  }

  // ---- names ---------------------------------------------------------------

  std::size_t NameEnd(std::size_t i, std::size_t limit) const {
    while (i < limit && kNames.part[buf[i]]) ++i;
    return i;
  }

  bool GoodQName(std::size_t at, std::size_t n) const {
    if (n == 0 || !kNames.start[buf[at]] || buf[at] == ':' || buf[at + n - 1] == ':') return false;
    const void* first = std::memchr(buf.data() + at, ':', n);
    if (first == nullptr) return true;
    const std::size_t c = static_cast<std::size_t>(static_cast<const std::uint8_t*>(first) - buf.data());
    if (std::memchr(buf.data() + c + 1, ':', at + n - c - 1) != nullptr) return false;
    return kNames.start[buf[c + 1]];
  }

  std::uint32_t Uri(const std::u16string& value) {
    auto it = uriIds.find(value);
    if (it != uriIds.end()) return it->second;
    uris.push_back(value);
    const auto id = static_cast<std::uint32_t>(uris.size() - 1);
    uriIds.emplace(value, id);
    return id;
  }

  std::uint32_t& Bound(std::uint32_t prefix) {
    if (prefix >= bound.size()) bound.resize(prefix + 64, kUnset);
    return bound[prefix];
  }

  // The URI in scope for a prefix id, 0 for none.
  std::uint32_t UriOf(std::uint32_t prefix) const {
    const std::uint32_t v = prefix < bound.size() ? bound[prefix] : kUnset;
    return v == kUnset ? 0 : v;
  }

  void Bind(std::uint32_t prefix, std::uint32_t uri) {
    std::uint32_t& slot = Bound(prefix);
    undo.push_back(Undo{prefix, slot});
    slot = uri;
  }

  void Unbind(std::size_t mark) {
    while (undo.size() > mark) {
      bound[undo.back().prefix] = undo.back().uri;
      undo.pop_back();
    }
  }

  NameViews Views(std::uint32_t nameId, std::uint32_t uri) const {
    const InternTable::Entry& e = names[nameId];
    NameViews v;
    v.qName = e.text;
    v.local = e.colon == kNone ? std::u16string_view(e.text)
                               : std::u16string_view(e.text).substr(e.colon + 1);
    v.uri = uris[uri];
    return v;
  }

  // ---- attributes ----------------------------------------------------------

  std::int32_t getLength() const noexcept override {
    ReadAttributes();
    return static_cast<std::int32_t>(attrs.size());
  }
  std::int32_t getDeclarationCount() const noexcept override { return declarations; }

  HRESULT getName(std::int32_t index, std::u16string_view& uri, std::u16string_view& localName,
                  std::u16string_view& qName) const noexcept override {
    uri = localName = qName = {};
    if (index < 0 || index >= getLength()) return E_INVALIDARG;
    Attribute& a = const_cast<Impl*>(this)->attrs[static_cast<std::size_t>(index)];
    if (a.nameId == 0) {
      try {
        a.nameId = const_cast<Impl*>(this)->names.FindName(buf.data() + a.name, a.nameLength);
      } catch (...) {
        attrFailed = true;
        return E_OUTOFMEMORY;
      }
    }
    const InternTable::Entry& e = names[a.nameId];
    qName = e.text;
    if (index < declarations) {
      localName = kNoText;
      uri = kNoText;
      return S_OK;
    }
    if (!a.resolved) {
      // A prefixed name takes the URI its prefix has in scope.
      a.resolved = true;
      if (e.prefix != 0) {
        a.uri = UriOf(e.prefix);
        if (a.uri == 0 || e.prefix == xmlnsPrefix) attrMalformed = true;
      }
    }
    localName = e.colon == kNone ? std::u16string_view(e.text)
                                 : std::u16string_view(e.text).substr(e.colon + 1);
    uri = uris[a.uri];
    return S_OK;
  }

  HRESULT getValue(std::int32_t index, std::u16string_view& value) const noexcept override {
    value = {};
    if (index < 0 || index >= getLength()) return E_INVALIDARG;
    const Attribute& a = attrs[static_cast<std::size_t>(index)];
    if (index < declarations) {
      value = uris[a.uri];
      return S_OK;
    }
    Attribute& m = const_cast<Attribute&>(a);
    if (!m.converted) {
      if (!valuesReserved) {
        std::size_t bytes = 0;
        for (const Attribute& x : attrs) bytes += x.valueLength;
        values.clear();
        try {
          values.reserve(bytes);
        } catch (...) {
          attrFailed = true;
          return E_OUTOFMEMORY;
        }
        valuesReserved = true;
      }
      m.valueOffset = values.size();
      // A UTF-16 value is never longer than its bytes, so the reserve holds.
      if (!DecodeInto(values, buf.data() + a.value, buf.data() + a.value + a.valueLength, true)) {
        values.resize(m.valueOffset);
        attrMalformed = true;
        return E_FAIL;
      }
      m.valueLength16 = values.size() - m.valueOffset;
      m.converted = true;
    }
    value = std::u16string_view(values.data() + a.valueOffset, a.valueLength16);
    return S_OK;
  }

  // ---- the document --------------------------------------------------------

  void Reset() {
    state = Run::kRunning;
    exception = nullptr;
    pos = end = 0;
    consumed = 0;
    eof = false;
    scanned = 0;
    quote = 0;
    quotedValues = 0;
    attrsPending = false;
    names.Clear();
    uris.assign(1, std::u16string());
    uriIds.clear();
    uriIds.emplace(std::u16string(), 0);
    bound.clear();
    undo.clear();
    open.clear();
    skipNames.clear();
    skipStarts.clear();
    depth = skipDepth = skipped = 0;
    rootSeen = false;
    tooManyAttributes = false;
    declaredIn.clear();
    tagSerial = 0;
    attrs.clear();
    declarations = 0;
    static const std::uint8_t kXml[] = {'x', 'm', 'l', 's'};
    xmlPrefix = names.Find(kXml, 3);
    xmlnsPrefix = names.Find(kXml, 4);
    xmlUri = Uri(u"http://www.w3.org/XML/1998/namespace");
    Bound(xmlPrefix) = xmlUri;
  }

  // Reads the prolog up to the root's start tag (left at pos).  False with
  // nothing reported for what the full reader should read.
  bool Prolog(bool& unsupported) {
    unsupported = true;
    while (end - pos < 9 && Fill()) {
    }
    if (state != Run::kRunning) return false;
    if (end - pos >= 3 && buf[pos] == 0xEF && buf[pos + 1] == 0xBB && buf[pos + 2] == 0xBF) {
      Advance(pos + 3);
    }
    if (end - pos >= 6 && std::memcmp(buf.data() + pos, "<?xml", 5) == 0 && IsSpace(buf[pos + 5])) {
      std::size_t close = kNone;
      while ((close = Search("?>", 5)) == kNone) {
        if (!Fill()) return false;
      }
      if (!Declaration(pos + 5, close)) return false;
      Advance(close + 2);
    }
    for (;;) {
      while (pos < end && IsSpace(buf[pos])) ++pos;
      if (end - pos < 4) {
        if (Fill()) continue;
        if (state != Run::kRunning || end - pos < 2) return false;
      }
      if (buf[pos] != '<') return false;
      const std::uint8_t c = buf[pos + 1];
      if (c == '?' || (c == '!' && end - pos >= 4 && std::memcmp(buf.data() + pos, "<!--", 4) == 0)) {
        const bool comment = c == '!';
        std::size_t close = kNone;
        while ((close = Search(comment ? "-->" : "?>", comment ? 4 : 2)) == kNone) {
          if (!Fill()) return false;
        }
        if (!comment && close - pos >= 5 &&
            (buf[pos + 2] | 0x20) == 'x' && (buf[pos + 3] | 0x20) == 'm' && (buf[pos + 4] | 0x20) == 'l' &&
            (close - pos == 5 || IsSpace(buf[pos + 5]))) {
          return false;  // a misplaced declaration: the full reader reports it
        }
        Advance(close + (comment ? 3 : 2));
        continue;
      }
      if (!kNames.start[c]) return false;  // a DOCTYPE or anything unexpected
      unsupported = false;
      return true;
    }
  }

  // The XML declaration's pseudo-attributes between [at, close): version
  // 1.0 and, if named, UTF-8.
  bool Declaration(std::size_t at, std::size_t close) {
    bool version = false;
    while (at < close) {
      while (at < close && IsSpace(buf[at])) ++at;
      if (at >= close) break;
      const std::size_t nameEnd = NameEnd(at, close);
      const std::string_view name(reinterpret_cast<const char*>(buf.data() + at), nameEnd - at);
      at = nameEnd;
      while (at < close && IsSpace(buf[at])) ++at;
      if (at >= close || buf[at] != '=') return false;
      ++at;
      while (at < close && IsSpace(buf[at])) ++at;
      if (at >= close || (buf[at] != '"' && buf[at] != '\'')) return false;
      const std::uint8_t q = buf[at++];
      const std::size_t valueStart = at;
      while (at < close && buf[at] != q) ++at;
      if (at >= close) return false;
      std::string value(reinterpret_cast<const char*>(buf.data() + valueStart), at - valueStart);
      ++at;
      for (char& ch : value) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      }
      if (name == "version") {
        if (value != "1.0") return false;
        version = true;
      } else if (name == "encoding") {
        if (value != "utf-8") return false;
      } else if (name != "standalone") {
        return false;
      }
    }
    return version;
  }

  // Text [from, to): reported inside the root unless declined; outside it,
  // only white space may stand.
  void Text(std::size_t from, std::size_t to) {
    if (from >= to) return;
    if (depth == 0) {
      for (std::size_t i = from; i < to; ++i) {
        if (!IsSpace(buf[i])) {
          Malformed("text outside the root element");
          return;
        }
      }
      return;
    }
    if (skipDepth != 0 || owner->content_ == nullptr) return;
    // Text the handler ignores is only checked for its references.
    if (!owner->content_->wantsCharacters() &&
        std::memchr(buf.data() + from, '&', to - from) == nullptr) {
      return;
    }
    text.clear();
    if (!DecodeInto(text, buf.data() + from, buf.data() + to, false)) {
      Malformed("malformed reference");
      return;
    }
    if (text.empty()) return;
    Call([&] { return owner->content_->characters(text); });
  }

  // Where text that runs to the end of the buffer can be cut: before a
  // sequence, a reference or a carriage return that may go on in the next
  // piece.
  std::size_t TextCut(std::size_t from, std::size_t to) const {
    std::size_t cut = to;
    std::size_t back = 0;
    while (cut > from && back < 3 && (buf[cut - 1] & 0xC0) == 0x80) --cut, ++back;
    if (cut > from && buf[cut - 1] >= 0xC0) --cut;
    else if (back != 0 && cut > from && buf[cut - 1] < 0x80) cut = to;  // stray continuation bytes
    if (cut > from && buf[cut - 1] == '\r') --cut;
    const std::size_t look = cut - from < 64 ? cut - from : 64;
    for (std::size_t i = cut; i > cut - look; --i) {
      if (buf[i - 1] == ';') break;
      if (buf[i - 1] == '&') return i - 1;
    }
    return cut;
  }

  Step ContentText() {
    const void* lt = std::memchr(buf.data() + pos, '<', end - pos);
    if (lt != nullptr) {
      const std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(lt) - buf.data());
      Text(pos, at);
      Advance(at);
      return state == Run::kRunning ? Step::kDone : Step::kStop;
    }
    if (skipDepth != 0) {
      Advance(end);
    } else {
      const std::size_t cut = eof ? end : TextCut(pos, end);
      Text(pos, cut);
      Advance(cut);
    }
    if (state != Run::kRunning) return Step::kStop;
    if (Fill()) return Step::kDone;
    if (state != Run::kRunning) return Step::kStop;
    if (pos < end) {
      Text(pos, end);
      Advance(end);
    }
    return Step::kStop;  // the end of the document
  }

  Step EndTag() {
    const void* gt = std::memchr(buf.data() + pos + scanned + 2, '>', end - pos - scanned - 2);
    if (gt == nullptr) {
      scanned = end - pos - 2;
      return Step::kMore;
    }
    const std::size_t close = static_cast<std::size_t>(static_cast<const std::uint8_t*>(gt) - buf.data());
    const std::size_t nameAt = pos + 2;
    std::size_t nameEnd = NameEnd(nameAt, close);
    for (std::size_t i = nameEnd; i < close; ++i) {
      if (!IsSpace(buf[i])) {
        Malformed("malformed end tag");
        return Step::kStop;
      }
    }
    const std::size_t n = nameEnd - nameAt;
    if (depth == 0) {
      Malformed("end tag without start tag");
      return Step::kStop;
    }
    if (skipDepth != 0 && depth > skipDepth) {
      const std::size_t start = skipStarts.back();
      if (skipNames.size() - start != n || std::memcmp(skipNames.data() + start, buf.data() + nameAt, n) != 0) {
        Malformed("end tag does not match its start tag");
        return Step::kStop;
      }
      skipNames.resize(start);
      skipStarts.pop_back();
      --depth;
      Advance(close + 1);
      return Step::kDone;
    }
    const std::string& expected = names[open.back().name].bytes;
    if (expected.size() != n || std::memcmp(expected.data(), buf.data() + nameAt, n) != 0) {
      Malformed("end tag does not match its start tag");
      return Step::kStop;
    }
    Advance(close + 1);
    Close();
    return state == Run::kRunning ? Step::kDone : Step::kStop;
  }

  // Ends the innermost reported element.
  void Close() {
    const Open element = open.back();
    open.pop_back();
    --depth;
    if (skipDepth != 0) {
      const std::uint32_t count = skipped;
      skipDepth = 0;
      skipped = 0;
      Call([&] { return owner->content_->skippedElements(count); });
    }
    Call([&] { return owner->content_->endElement(element.views.uri, element.views.local, element.views.qName); });
    Unbind(element.undoMark);
  }

  Step Special() {
    // Comments, character data sections and processing instructions.
    if (end - pos < 3) return Step::kMore;
    if (buf[pos + 1] == '?') {
      const std::size_t close = Search("?>", 2);
      if (close == kNone) return Step::kMore;
      const std::size_t nameEnd = NameEnd(pos + 2, close);
      if (nameEnd - pos == 5 && (buf[pos + 2] | 0x20) == 'x' && (buf[pos + 3] | 0x20) == 'm' &&
          (buf[pos + 4] | 0x20) == 'l') {
        Malformed("misplaced XML declaration");
        return Step::kStop;
      }
      Advance(close + 2);
      return Step::kDone;
    }
    if (end - pos < 4) return Step::kMore;
    if (std::memcmp(buf.data() + pos, "<!--", 4) == 0) {
      const std::size_t close = Search("-->", 4);
      if (close == kNone) return Step::kMore;
      Advance(close + 3);
      return Step::kDone;
    }
    if (end - pos < 9) return Step::kMore;
    if (std::memcmp(buf.data() + pos, "<![CDATA[", 9) == 0 && depth != 0) {
      const std::size_t close = Search("]]>", 9);
      if (close == kNone) return Step::kMore;
      if (skipDepth == 0 && close > pos + 9 && owner->content_ != nullptr) {
        // The section's bytes as they stand: nothing is decoded.
        text.clear();
        AppendBytes(text, buf.data() + pos + 9, buf.data() + close);
        Call([&] { return owner->content_->characters(text); });
      }
      Advance(close + 3);
      return state == Run::kRunning ? Step::kDone : Step::kStop;
    }
    Malformed("unexpected markup");
    return Step::kStop;
  }

  enum class Tag { kComplete, kIncomplete, kBad };

  // Reads the start tag at pos as far as the buffer goes: its name, its
  // attributes (kept in `attrs` when `record`), its '>' and whether it is
  // empty.  Only the shape is checked; names and values are looked at when
  // asked for.
  Tag ParseTag(bool record, std::size_t& nameEnd, std::size_t& close, bool& empty,
               bool& declares) {
    const std::uint8_t* b = buf.data();
    const std::size_t nameAt = pos + 1;
    std::size_t i = NameEnd(nameAt, end);
    nameEnd = i;
    empty = false;
    declares = false;
    if (record) attrs.clear();
    std::uint32_t count = 0;
    for (;;) {
      const std::size_t before = i;
      while (i < end && IsSpace(b[i])) ++i;
      if (i >= end) return Tag::kIncomplete;
      const std::uint8_t c = b[i];
      if (c == '>') {
        close = i;
        return Tag::kComplete;
      }
      if (c == '/') {
        if (i + 1 >= end) return Tag::kIncomplete;
        if (b[i + 1] != '>') return Tag::kBad;
        empty = true;
        close = i + 1;
        return Tag::kComplete;
      }
      if (i == before || !kNames.start[c]) return Tag::kBad;
      if (++count > owner->maxAttributes_) {
        tooManyAttributes = true;
        return Tag::kBad;
      }
      const std::size_t name = i;
      i = NameEnd(i, end);
      const std::size_t nameLength = i - name;
      while (i < end && IsSpace(b[i])) ++i;
      if (i >= end) return Tag::kIncomplete;
      if (b[i] != '=') return Tag::kBad;
      ++i;
      while (i < end && IsSpace(b[i])) ++i;
      if (i >= end) return Tag::kIncomplete;
      const std::uint8_t q = b[i];
      if (q != '"' && q != '\'') return Tag::kBad;
      ++i;
      const void* qe = std::memchr(b + i, q, end - i);
      if (qe == nullptr) return Tag::kIncomplete;
      const std::size_t value = i;
      i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(qe) - b);
      if (record) {
        Attribute a;
        a.name = name;
        a.nameLength = nameLength;
        a.value = value;
        a.valueLength = i - value;
        if (nameLength >= 5 && b[name] == 'x' && std::memcmp(b + name, "xmlns", 5) == 0 &&
            (nameLength == 5 || b[name + 5] == ':')) {
          a.declaration = true;
          declares = true;
        }
        attrs.push_back(a);
      }
      ++i;
    }
  }

  void BadTag() {
    if (tooManyAttributes) Fatal(kSaxErrorTooManyAttributes, "too many attributes in a start tag");
    else Malformed("malformed start tag");
  }

  // The start tag at pos as far as its end: kIncomplete until the buffer
  // holds it whole, kBad for a broken name or the attribute limit passed.
  // Its attributes are only walked over, their quoted values counted.
  Tag SkimTag(std::size_t& nameEnd, std::size_t& close, bool& empty) {
    bool bad = false;
    close = FindTagEnd(bad);
    if (close == kNone) return bad ? Tag::kBad : Tag::kIncomplete;
    const std::size_t nameAt = pos + 1;
    nameEnd = NameEnd(nameAt, close);
    const std::uint8_t after = buf[nameEnd];
    if (!GoodQName(nameAt, nameEnd - nameAt) || (after != '>' && after != '/' && !IsSpace(after))) {
      return Tag::kBad;
    }
    empty = buf[close - 1] == '/';
    return Tag::kComplete;
  }

  // A start tag inside a declined element: counted, its name kept for its
  // end tag.
  Step SkippedStartTag() {
    std::size_t nameEnd = 0, close = 0;
    bool empty = false;
    const Tag t = SkimTag(nameEnd, close, empty);
    if (t == Tag::kIncomplete) return Step::kMore;
    if (t == Tag::kBad) {
      BadTag();
      return Step::kStop;
    }
    const std::size_t nameAt = pos + 1;
    if (++depth > owner->maxDepth_) {
      Fatal(kSaxErrorTooDeep, "element nesting too deep");
      return Step::kStop;
    }
    ++skipped;
    if (empty) {
      --depth;
    } else {
      skipStarts.push_back(skipNames.size());
      skipNames.append(reinterpret_cast<const char*>(buf.data() + nameAt), nameEnd - nameAt);
    }
    Advance(close + 1);
    return Step::kDone;
  }

  // Whether the attributes of the start tag [from, close) may hold a
  // namespace declaration: some "xmlns" among its bytes.
  bool MayDeclare(std::size_t from, std::size_t close) const {
    const std::uint8_t* b = buf.data();
    for (std::size_t i = from; i + 5 <= close;) {
      const void* x = std::memchr(b + i, 'x', close - i);
      if (x == nullptr) return false;
      i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(x) - b);
      if (i + 5 <= close && std::memcmp(b + i, "xmlns", 5) == 0) return true;
      ++i;
    }
    return false;
  }

  // The attributes of the start tag being reported, read from its bytes
  // (still at pos) when a handler first asks for them.  False, with the
  // list left empty, when they are malformed or memory ran out.
  bool ReadAttributes() const {
    if (!attrsPending) return true;
    attrsPending = false;
    Impl& self = const_cast<Impl&>(*this);
    std::size_t nameEnd = 0, close = 0;
    bool empty = false, declares = false;
    Tag t = Tag::kBad;
    try {
      t = self.ParseTag(true, nameEnd, close, empty, declares);
    } catch (...) {
      self.attrs.clear();
      attrFailed = true;
      return false;
    }
    if (t != Tag::kComplete) {
      self.attrs.clear();
      attrMalformed = true;
      return false;
    }
    return true;
  }

  // The namespace declarations of the tag being reported: bound, and put
  // first in their order; one of the fixed xml prefix is not reported.
  bool Declare() {
    ++tagSerial;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < attrs.size(); ++k) {
      Attribute a = attrs[k];
      if (!a.declaration) {
        attrs[kept++] = a;
        continue;
      }
      const std::uint8_t* n = buf.data() + a.name;
      const bool isDefault = a.nameLength == 5;
      text.clear();
      if (!DecodeInto(text, buf.data() + a.value, buf.data() + a.value + a.valueLength, true)) {
        Malformed("malformed reference");
        return false;
      }
      a.uri = Uri(text);
      a.prefix = isDefault ? 0 : names.Find(n + 6, a.nameLength - 6);
      if (a.prefix == xmlPrefix) {
        if (a.uri != xmlUri) {
          Malformed("bad namespace declaration");
          return false;
        }
        continue;
      }
      if ((!isDefault && a.nameLength == 6) || a.prefix == xmlnsPrefix || a.uri == xmlUri ||
          (!isDefault && a.uri == 0)) {
        Malformed("bad namespace declaration");
        return false;
      }
      if (a.prefix >= declaredIn.size()) declaredIn.resize(a.prefix + 64, 0);
      if (declaredIn[a.prefix] == tagSerial) {
        Malformed("namespace declared twice");
        return false;
      }
      declaredIn[a.prefix] = tagSerial;
      Bind(a.prefix, a.uri);
      a.nameId = names.FindName(n, a.nameLength);
      attrs[kept++] = a;
    }
    attrs.resize(kept);
    declarations = static_cast<std::int32_t>(
        std::stable_partition(attrs.begin(), attrs.end(),
                              [](const Attribute& x) { return x.declaration; }) -
        attrs.begin());
    return true;
  }

  Step StartTag() {
    std::size_t nameEnd = 0, close = 0;
    bool empty = false;
    const Tag t = SkimTag(nameEnd, close, empty);
    if (t == Tag::kIncomplete) return Step::kMore;
    if (t == Tag::kBad) {
      BadTag();
      return Step::kStop;
    }
    const std::size_t nameAt = pos + 1;
    if (depth == 0 && rootSeen) {
      Malformed("content after the root element");
      return Step::kStop;
    }
    if (++depth > owner->maxDepth_) {
      Fatal(kSaxErrorTooDeep, "element nesting too deep");
      return Step::kStop;
    }
    if (!rootSeen) {
      rootSeen = true;
      Call([&] { return owner->content_->startDocument(); });
      if (state != Run::kRunning) return Step::kStop;
    }
    Open element;
    element.undoMark = undo.size();
    declarations = 0;
    attrs.clear();
    attrFailed = attrMalformed = valuesReserved = false;
    // A tag that declares namespaces is read whole at once, as its prefixes
    // bind before its name resolves; any other tag's attributes wait until
    // they are asked for.
    attrsPending = !MayDeclare(nameEnd, close);
    if (!attrsPending) {
      bool parsedEmpty = false, declares = false;
      std::size_t parsedEnd = 0, parsedClose = 0;
      if (ParseTag(true, parsedEnd, parsedClose, parsedEmpty, declares) != Tag::kComplete) {
        BadTag();
        return Step::kStop;
      }
      if (declares && !Declare()) return Step::kStop;
    }
    element.name = names.FindName(buf.data() + nameAt, nameEnd - nameAt);
    const InternTable::Entry& entry = names[element.name];
    const std::uint32_t uri = UriOf(entry.prefix);
    if (entry.prefix == xmlnsPrefix || (entry.prefix != 0 && uri == 0)) {
      Malformed("undeclared namespace prefix");
      return Step::kStop;
    }
    element.views = Views(element.name, uri);
    open.push_back(element);
    HRESULT result = S_OK;
    Call([&] {
      result = owner->content_->startElement(element.views.uri, element.views.local,
                                             element.views.qName, *this);
      return result;
    });
    attrs.clear();
    attrsPending = false;
    declarations = 0;
    if (attrFailed) Fatal(kSaxErrorNoMemory, "out of memory");
    if (attrMalformed) Malformed("malformed attribute");
    if (state != Run::kRunning) return Step::kStop;
    if (result == S_FALSE) {
      skipDepth = depth;
      skipped = 0;
    }
    Advance(close + 1);
    if (empty) Close();
    return state == Run::kRunning ? Step::kDone : Step::kStop;
  }

  // One token at pos.
  Step Token() {
    if (buf[pos] != '<') return ContentText();
    if (end - pos < 2) return Step::kMore;
    const std::uint8_t c = buf[pos + 1];
    if (c == '/') return EndTag();
    if (c == '!' || c == '?') return Special();
    if (skipDepth != 0) return SkippedStartTag();
    return StartTag();
  }

  SaxResult Parse(ISaxByteSource& src) {
    source = &src;
    Reset();
    bool unsupported = false;
    if (!Prolog(unsupported)) {
      if (state == Run::kSourceFailed) return SaxResult::kSourceFailed;
      return SaxResult::kUnsupported;
    }
    while (state == Run::kRunning) {
      if (pos == end && !Fill()) break;
      const Step step = Token();
      if (step == Step::kStop) break;
      if (step == Step::kMore && !More("unterminated markup")) break;
    }
    if (state == Run::kRunning) {
      if (!rootSeen || depth != 0) Malformed("document ends inside an element");
      else Call([&] { return owner->content_->endDocument(); });
    }
    switch (state) {
      case Run::kRunning: return SaxResult::kOk;
      case Run::kFatal: return SaxResult::kFatal;
      case Run::kAborted: return SaxResult::kAborted;
      case Run::kSourceFailed: return SaxResult::kSourceFailed;
    }
    return SaxResult::kFatal;
  }
};

SaxScanner::SaxScanner() : impl_(std::make_unique<Impl>()) { impl_->owner = this; }

SaxScanner::~SaxScanner() = default;

SaxResult SaxScanner::Parse(ISaxByteSource& source) {
  lastError_ = SaxErrorInfo{};
  Impl& im = *impl_;
  SaxResult result = SaxResult::kFatal;
  try {
    result = im.Parse(source);
  } catch (const std::bad_alloc&) {
    im.Fatal(kSaxErrorNoMemory, "out of memory");
    result = SaxResult::kFatal;
  }
  im.source = nullptr;
  if (im.exception) {
    std::exception_ptr e = im.exception;
    im.exception = nullptr;
    std::rethrow_exception(e);
  }
  return result;
}

SaxResult SaxScanner::Parse(const void* bytes, std::size_t size) {
  // In pieces, so that the scanner's buffer holds a piece, not the whole.
  MemoryByteSource source(bytes, size);
  return Parse(source);
}

}  // namespace xml
