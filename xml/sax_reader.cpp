#include "xml/sax_reader.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/text.h"

namespace xml {

// ---------------------------------------------------------------------------
// UTF-8 and UTF-16

namespace {

// Converts [p, end) into o, which has room for end - p units, and returns
// the end of what it wrote; the ASCII run is copied without decoding.
char16_t* ConvertUtf8(char16_t* o, const unsigned char* p, const unsigned char* end) {
  while (p < end) {
    // ASCII eight bytes at a time: most names, values and text are.
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if (word & 0x8080808080808080ull) break;
      for (int i = 0; i < 8; ++i) o[i] = static_cast<char16_t>(p[i]);
      o += 8;
      p += 8;
    }
    if (p == end) break;
    unsigned c = *p;
    if (c < 0x80) {
      *o++ = static_cast<char16_t>(c);
      ++p;
      continue;
    }
    // Well-formed two- and three-byte sequences of the basic plane, most
    // non-ASCII text, directly; anything else below.
    if (c >= 0xC2 && c < 0xE0 && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
      *o++ = static_cast<char16_t>(((c & 0x1F) << 6) | (p[1] & 0x3F));
      p += 2;
      continue;
    }
    if ((c & 0xF0) == 0xE0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
      const unsigned u = ((c & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
      if (u >= 0x800 && (u < 0xD800 || u > 0xDFFF)) {
        *o++ = static_cast<char16_t>(u);
        p += 3;
        continue;
      }
    }
    char32_t cp = 0xFFFD;
    std::size_t need = 0;
    char32_t min = 0;
    if ((c & 0xE0) == 0xC0) {
      need = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      need = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      need = 3, cp = c & 0x07, min = 0x10000;
    }
    ++p;
    bool ok = need != 0 && static_cast<std::size_t>(end - p) >= need;
    for (std::size_t i = 0; ok && i < need; ++i) {
      if ((p[i] & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (ok) {
      p += need;
      if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    } else {
      cp = 0xFFFD;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      *o++ = static_cast<char16_t>(cp);
    }
  }
  return o;
}

// Converts [p, end) and appends.
void AppendUtf8Range(std::u16string& out, const unsigned char* p, const unsigned char* end) {
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(end - p));
  const char16_t* o = ConvertUtf8(out.data() + start, p, end);
  // A UTF-16 sequence is never longer than its UTF-8 form.
  out.resize(static_cast<std::size_t>(o - out.data()));
}

}  // namespace

void AppendUtf8AsUtf16(std::u16string& out, std::string_view utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  AppendUtf8Range(out, p, p + utf8.size());
}


// ---------------------------------------------------------------------------
// The reader

namespace {

enum class RunState { kRunning, kFatal, kAborted };

// Names, prefixes and namespace URIs come from the parser's dictionary, so
// within one parse the same pointer always means the same text: their UTF-16
// forms are converted once and found again by pointer.
class NameCache {
 public:
  void Clear() {
    strings_.clear();
    slots_.assign(1024, Slot{});
    used_ = 0;
  }

  // Key (a, b): a name alone has b == nullptr; a qualified name is (prefix,
  // local); tag distinguishes namespace-declaration names.
  const std::u16string& Get(const xmlChar* a, const xmlChar* b, std::uintptr_t tag) {
    std::size_t h = Hash(a, b, tag);
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.value == nullptr) return Insert(i, a, b, tag);
      if (s.a == a && s.b == b && s.tag == tag) return *s.value;
    }
  }

 private:
  struct Slot {
    const xmlChar* a = nullptr;
    const xmlChar* b = nullptr;
    std::uintptr_t tag = 0;
    const std::u16string* value = nullptr;
  };

  static std::size_t Hash(const xmlChar* a, const xmlChar* b, std::uintptr_t tag) {
    std::uintptr_t x = reinterpret_cast<std::uintptr_t>(a) * 0x9E3779B97F4A7C15ull;
    x ^= (reinterpret_cast<std::uintptr_t>(b) + tag) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<std::size_t>(x ^ (x >> 29));
  }

  const std::u16string& Insert(std::size_t i, const xmlChar* a, const xmlChar* b,
                               std::uintptr_t tag) {
    std::u16string text;
    if (tag == 1) {  // namespace declaration name: "xmlns" or "xmlns:" + prefix
      text = u"xmlns";
      if (a != nullptr) {
        text.push_back(u':');
        AppendUtf8AsUtf16(text, reinterpret_cast<const char*>(a));
      }
    } else if (b != nullptr) {  // prefix ':' local
      AppendUtf8AsUtf16(text, reinterpret_cast<const char*>(a));
      text.push_back(u':');
      AppendUtf8AsUtf16(text, reinterpret_cast<const char*>(b));
    } else if (a != nullptr) {
      AppendUtf8AsUtf16(text, reinterpret_cast<const char*>(a));
    }
    strings_.push_back(std::move(text));
    slots_[i] = Slot{a, b, tag, &strings_.back()};
    if (++used_ * 2 > slots_.size()) Grow();
    return strings_.back();
  }

  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.value == nullptr) continue;
      std::size_t j = Hash(s.a, s.b, s.tag) & mask;
      while (slots_[j].value != nullptr) j = (j + 1) & mask;
      slots_[j] = s;
    }
  }

  std::deque<std::u16string> strings_;
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

const std::u16string kEmpty;

// The three views under which a name reaches the handlers.
struct NameViews {
  std::u16string_view uri;
  std::u16string_view local;
  std::u16string_view qName;
};

// Element and attribute names by their (local, prefix, URI) pointers, and
// namespace declarations by their (prefix, URI) pointers: one probe per name
// instead of one per part.  The views point into the NameCache, so the same
// text still arrives with the same data pointer whatever name it is part of.
class NameTripleCache {
 public:
  void Clear() {
    bits_ = 8;
    slots_.assign(std::size_t{1} << bits_, Slot{});
    views_.clear();
  }

  // The views stay where they are until the table is cleared.
  const NameViews* Element(NameCache& parts, const xmlChar* local, const xmlChar* prefix,
                           const xmlChar* uri) {
    return Get(parts, local, prefix, uri, 0);
  }
  // "xmlns" or "xmlns:prefix" as qName, the URI as `uri` (the value).
  const NameViews* Declaration(NameCache& parts, const xmlChar* prefix, const xmlChar* uri) {
    return Get(parts, prefix, nullptr, uri, 1);
  }

 private:
  // Keys only, two to a cache line; the views are kept apart.
  struct Slot {
    const xmlChar* a = nullptr;
    const xmlChar* b = nullptr;
    const xmlChar* c = nullptr;
    std::uint32_t tag = 0;
    const NameViews* views = nullptr;  // null for an empty slot
  };

  // Multiplicative hashing, taking the high bits: the pointers' low bits
  // are mostly alignment.
  std::size_t Home(const xmlChar* a, const xmlChar* b, const xmlChar* c,
                   std::uint32_t tag) const {
    const std::uint64_t x = reinterpret_cast<std::uintptr_t>(a) * 0x9E3779B97F4A7C15ull +
                            reinterpret_cast<std::uintptr_t>(b) * 0xC2B2AE3D27D4EB4Full +
                            (reinterpret_cast<std::uintptr_t>(c) + tag) * 0x165667B19E3779F9ull;
    return static_cast<std::size_t>(x >> (64 - bits_));
  }

  const NameViews* Get(NameCache& parts, const xmlChar* a, const xmlChar* b, const xmlChar* c,
                       std::uint32_t tag) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Home(a, b, c, tag);; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.views == nullptr) return Insert(parts, a, b, c, tag);
      if (slot.a == a && slot.b == b && slot.c == c && slot.tag == tag) return slot.views;
    }
  }

  const NameViews* Insert(NameCache& parts, const xmlChar* a, const xmlChar* b, const xmlChar* c,
                   std::uint32_t tag) {
    NameViews views;
    if (tag == 1) {
      views.local = kEmpty;
      views.qName = parts.Get(a, nullptr, 1);
      views.uri = parts.Get(c, nullptr, 0);
    } else {
      views.local = parts.Get(a, nullptr, 0);
      views.qName = b != nullptr ? std::u16string_view(parts.Get(b, a, 0)) : views.local;
      views.uri = c != nullptr ? std::u16string_view(parts.Get(c, nullptr, 0))
                               : std::u16string_view(kEmpty);
    }
    views_.push_back(views);
    if (views_.size() * 2 > slots_.size()) Rehash(bits_ + 1);
    Place(Slot{a, b, c, tag, &views_.back()});
    return &views_.back();
  }

  void Place(const Slot& slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = Home(slot.a, slot.b, slot.c, slot.tag);
    while (slots_[i].views != nullptr) i = (i + 1) & mask;
    slots_[i] = slot;
  }

  // Rebuilds the table with 2^bits slots from its keys.
  void Rehash(unsigned bits) {
    std::vector<Slot> old(std::size_t{1} << bits);
    old.swap(slots_);
    bits_ = bits;
    for (const Slot& s : old) {
      if (s.views != nullptr) Place(s);
    }
  }

  std::vector<Slot> slots_;
  std::deque<NameViews> views_;
  unsigned bits_ = 8;
};

// The attributes of one start tag, straight over the parser's arrays: names
// are looked up and values converted to UTF-16 when a handler asks for them,
// so attributes that no handler reads (those of skipped subtrees above all)
// cost nothing.  Each is resolved at most once per tag; `values_` is sized
// for every value of the tag at the first request, so a conversion never moves
// the values handed out before it.  A lookup or reservation that runs out of
// memory fails its call and marks the view; the reader then ends the parse as
// out of memory.
class AttributeView final : public ISaxAttributes {
 public:
  AttributeView(NameCache& names, NameTripleCache& triples) : names_(names), triples_(triples) {}

  // A new tag; may throw (it runs where the reader catches).
  void Reset(int nbNamespaces, const xmlChar** namespaces, int nbAttributes,
             const xmlChar** attributes) {
    nbNamespaces_ = nbNamespaces > 0 ? nbNamespaces : 0;
    nbAttributes_ = nbAttributes > 0 ? nbAttributes : 0;
    namespaces_ = namespaces;
    attributes_ = attributes;
    const std::size_t count = static_cast<std::size_t>(nbNamespaces_ + nbAttributes_);
    if (entries_.size() < count) entries_.resize(count);
    ++generation_;
    reserved_ = false;
    failed_ = false;
  }
  bool Failed() const noexcept { return failed_; }

  std::int32_t getLength() const noexcept override { return nbNamespaces_ + nbAttributes_; }
  std::int32_t getDeclarationCount() const noexcept override { return nbNamespaces_; }

  HRESULT getName(std::int32_t index, std::u16string_view& uri, std::u16string_view& localName,
                  std::u16string_view& qName) const noexcept override {
    Entry* e = Resolve(index);
    if (e == nullptr) {
      uri = localName = qName = {};
      return index < 0 || index >= getLength() ? E_INVALIDARG : E_OUTOFMEMORY;
    }
    uri = index < nbNamespaces_ ? std::u16string_view(kEmpty) : e->names->uri;
    localName = e->names->local;
    qName = e->names->qName;
    return S_OK;
  }

  HRESULT getValue(std::int32_t index, std::u16string_view& value) const noexcept override {
    value = {};
    if (index < 0 || index >= getLength()) return E_INVALIDARG;
    if (index < nbNamespaces_) {  // a declaration's value is its URI
      Entry* e = Resolve(index);
      if (e == nullptr) return E_OUTOFMEMORY;
      value = e->names->uri;
      return S_OK;
    }
    Entry& e = Fresh(index);
    if (!e.converted) {
      if (!reserved_ && !ReserveValues()) return E_OUTOFMEMORY;
      const xmlChar** at = attributes_ + 5 * (index - nbNamespaces_);
      e.valueOffset = valuesUsed_;
      if (at[3] != nullptr && at[4] > at[3]) {
        valuesUsed_ = static_cast<std::size_t>(
            ConvertUtf8(values_.data() + valuesUsed_, at[3], at[4]) - values_.data());
      }
      e.valueLength = valuesUsed_ - e.valueOffset;
      e.converted = true;
    }
    value = std::u16string_view(values_.data() + e.valueOffset, e.valueLength);
    return S_OK;
  }

 private:
  struct Entry {
    std::uint64_t generation = 0;
    bool named = false;
    bool converted = false;
    const NameViews* names = nullptr;
    std::size_t valueOffset = 0;
    std::size_t valueLength = 0;
  };

  Entry& Fresh(std::int32_t index) const noexcept {
    Entry& e = entries_[static_cast<std::size_t>(index)];
    if (e.generation != generation_) {
      e.generation = generation_;
      e.named = false;
      e.converted = false;
    }
    return e;
  }

  Entry* Resolve(std::int32_t index) const noexcept {
    if (index < 0 || index >= getLength()) return nullptr;
    Entry& e = Fresh(index);
    if (e.named) return &e;
    try {
      if (index < nbNamespaces_) {
        e.names = triples_.Declaration(names_, namespaces_[2 * index], namespaces_[2 * index + 1]);
      } else {
        const xmlChar** at = attributes_ + 5 * (index - nbNamespaces_);
        e.names = triples_.Element(names_, at[0], at[1], at[2]);
      }
    } catch (...) {
      failed_ = true;
      return nullptr;
    }
    e.named = true;
    return &e;
  }

  // A UTF-16 value never has more units than its UTF-8 form has bytes.
  bool ReserveValues() const noexcept {
    std::size_t bytes = 0;
    for (int i = 0; i < nbAttributes_; ++i) {
      const xmlChar** at = attributes_ + 5 * i;
      if (at[3] != nullptr && at[4] > at[3]) bytes += static_cast<std::size_t>(at[4] - at[3]);
    }
    valuesUsed_ = 0;
    try {
      if (values_.size() < bytes) values_.resize(bytes);
    } catch (...) {
      failed_ = true;
      return false;
    }
    reserved_ = true;
    return true;
  }

  NameCache& names_;
  NameTripleCache& triples_;
  std::int32_t nbNamespaces_ = 0;
  std::int32_t nbAttributes_ = 0;
  const xmlChar** namespaces_ = nullptr;
  const xmlChar** attributes_ = nullptr;
  std::uint64_t generation_ = 0;
  mutable std::vector<Entry> entries_;
  // The tag's converted values end to end, valuesUsed_ units of them.
  mutable std::vector<char16_t> values_;
  mutable std::size_t valuesUsed_ = 0;
  mutable bool reserved_ = false;
  mutable bool failed_ = false;
};

void InitLibraryOnce() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

// libxml2 reports a few errors (a failed input conversion above all) on its
// per-thread generic channel, which writes to the process's standard error;
// a library must not write into its host's streams, so the channel is muted
// while a parse runs.  Such a parse fails by the parser's return code.
class MutedGenericErrors {
 public:
  MutedGenericErrors() : func_(xmlGenericError), context_(xmlGenericErrorContext) {
    xmlSetGenericErrorFunc(nullptr, &Ignore);
  }
  ~MutedGenericErrors() { xmlSetGenericErrorFunc(context_, func_); }
  MutedGenericErrors(const MutedGenericErrors&) = delete;
  MutedGenericErrors& operator=(const MutedGenericErrors&) = delete;

 private:
  static void Ignore(void*, const char*, ...) {}
  xmlGenericErrorFunc func_;
  void* context_;
};

}  // namespace

struct SaxReader::Impl {
  SaxReader* owner = nullptr;
  xmlParserCtxtPtr ctxt = nullptr;
  RunState state = RunState::kRunning;
  std::uint32_t depth = 0;
  std::exception_ptr exception;
  NameCache names;
  NameTripleCache triples;
  AttributeView attrs{names, triples};
  // The names of the open elements by depth, for their end events.
  std::vector<const NameViews*> open;
  // Depth of the element whose content the handler declined (0: none), and
  // the elements started inside it so far.
  std::uint32_t skipDepth = 0;
  std::uint32_t skipped = 0;
  // The parser reached the end of the document (it reported endDocument).
  bool documentEnded = false;
  std::u16string text;

  void Stop() {
    if (ctxt != nullptr) xmlStopParser(ctxt);
  }

  void Abort() {
    if (state == RunState::kRunning) state = RunState::kAborted;
    Stop();
  }

  // Records a fatal error (the first one only) and tells the error handler.
  void Fatal(std::int32_t code, std::int32_t line, std::int32_t column, const char* message) {
    if (state != RunState::kRunning) return;
    state = RunState::kFatal;
    SaxErrorInfo& e = owner->lastError_;
    e.line = line;
    e.column = column;
    e.code = code;
    e.message = message ? message : "";
    while (!e.message.empty() && (e.message.back() == '\n' || e.message.back() == '\r')) {
      e.message.pop_back();
    }
    Stop();
    if (owner->errors_ != nullptr) {
      try {
        owner->errors_->fatalError(e);
      } catch (...) {
        exception = std::current_exception();
      }
    }
  }

  void FatalHere(std::int32_t code, const char* message) {
    std::int32_t line = ctxt ? xmlSAX2GetLineNumber(ctxt) : 0;
    std::int32_t column = ctxt ? xmlSAX2GetColumnNumber(ctxt) : 0;
    Fatal(code, line, column, message);
  }

  // Runs one handler call: a failure or an exception stops the parse.
  template <class F>
  void Call(F&& f) {
    if (state != RunState::kRunning) return;
    HRESULT hr = S_OK;
    try {
      hr = f();
    } catch (...) {
      exception = std::current_exception();
      hr = E_FAIL;
    }
    if (FAILED(hr)) Abort();
  }

  static Impl* From(void* ctx) { return static_cast<Impl*>(ctx); }

  static void OnStartDocument(void* ctx) {
    Impl* self = From(ctx);
    if (self->owner->content_ == nullptr) return;
    self->Call([&] { return self->owner->content_->startDocument(); });
  }

  static void OnEndDocument(void* ctx) {
    Impl* self = From(ctx);
    self->documentEnded = true;
    if (self->owner->content_ == nullptr) return;
    self->Call([&] { return self->owner->content_->endDocument(); });
  }

  static void OnStartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                             const xmlChar* uri, int nbNamespaces, const xmlChar** namespaces,
                             int nbAttributes, int /*nbDefaulted*/, const xmlChar** attributes) {
    Impl* self = From(ctx);
    if (self->state != RunState::kRunning) return;
    if (++self->depth > self->owner->maxDepth_) {
      self->FatalHere(kSaxErrorTooDeep, "element nesting too deep");
      return;
    }
    if (self->skipDepth != 0) {
      ++self->skipped;
      return;
    }
    if (self->owner->content_ == nullptr) return;
    self->Call([&] {
      AttributeView& a = self->attrs;
      a.Reset(nbNamespaces, namespaces, nbAttributes, attributes);
      const NameViews* name = self->triples.Element(self->names, localname, prefix, uri);
      if (self->open.size() < self->depth) self->open.resize(self->depth);
      self->open[self->depth - 1] = name;
      const HRESULT hr =
          self->owner->content_->startElement(name->uri, name->local, name->qName, a);
      if (hr == S_FALSE) {
        self->skipDepth = self->depth;
        self->skipped = 0;
      }
      return hr;
    });
    if (self->attrs.Failed()) self->FatalHere(kSaxErrorNoMemory, "out of memory");
  }

  static void OnEndElement(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                           const xmlChar* uri) {
    Impl* self = From(ctx);
    if (self->state != RunState::kRunning || self->depth == 0) return;
    const std::uint32_t depth = self->depth--;
    if (self->skipDepth != 0) {
      if (depth > self->skipDepth) return;
      const std::uint32_t count = self->skipped;
      self->skipDepth = 0;
      self->skipped = 0;
      if (self->owner->content_ == nullptr) return;
      self->Call([&] { return self->owner->content_->skippedElements(count); });
      if (self->state != RunState::kRunning) return;
    }
    if (self->owner->content_ == nullptr) return;
    self->Call([&] {
      // The parser checked that the end tag matches its start tag.
      const NameViews* name = depth <= self->open.size()
                                  ? self->open[depth - 1]
                                  : self->triples.Element(self->names, localname, prefix, uri);
      return self->owner->content_->endElement(name->uri, name->local, name->qName);
    });
  }

  static void OnCharacters(void* ctx, const xmlChar* ch, int len) {
    Impl* self = From(ctx);
    if (self->state != RunState::kRunning || self->owner->content_ == nullptr || len <= 0 ||
        self->skipDepth != 0 || !self->owner->content_->wantsCharacters()) {
      return;
    }
    self->Call([&] {
      self->text.clear();
      AppendUtf8Range(self->text, ch, ch + len);
      return self->owner->content_->characters(self->text);
    });
  }

  // A document type declaration is refused before its internal subset is
  // read, so no entity or attribute default is ever declared.
  static void OnInternalSubset(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    From(ctx)->FatalHere(kSaxErrorDoctype, "document type declaration not allowed");
  }
  static void OnEntityDecl(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*,
                           xmlChar*) {
    From(ctx)->FatalHere(kSaxErrorDoctype, "entity declaration not allowed");
  }
  static xmlEntityPtr OnGetEntity(void*, const xmlChar*) { return nullptr; }
  static xmlParserInputPtr OnResolveEntity(void* ctx, const xmlChar*, const xmlChar*) {
    From(ctx)->FatalHere(kSaxErrorDoctype, "external entity not allowed");
    return nullptr;
  }

  static void OnError(void* ctx, xmlErrorPtr error) {
    if (error == nullptr || error->level == XML_ERR_WARNING) return;
    Impl* self = From(ctx);
    std::int32_t code = error->code == XML_ERR_NO_MEMORY ? kSaxErrorNoMemory : error->code;
    self->Fatal(code, error->line, error->int2, error->message);
  }
};

SaxReader::SaxReader() : impl_(std::make_unique<Impl>()) { impl_->owner = this; }

SaxReader::~SaxReader() = default;

namespace {

struct ContextDeleter {
  void operator()(xmlParserCtxtPtr ctxt) const noexcept {
    if (ctxt->myDoc != nullptr) xmlFreeDoc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    xmlFreeParserCtxt(ctxt);
  }
};

}  // namespace

SaxResult SaxReader::Parse(const void* bytes, std::size_t size) {
  MemoryByteSource source(bytes, size);
  return Run(source, false);
}

SaxResult SaxReader::Parse(ISaxByteSource& source) { return Run(source, false); }

SaxResult SaxReader::Parse(std::u16string_view text) {
  std::string utf8;
  plat::AppendUtf16AsUtf8(utf8, text);
  MemoryByteSource source(utf8.data(), utf8.size());
  return Run(source, true);
}

SaxResult SaxReader::Run(ISaxByteSource& source, bool ignoreDeclaredEncoding) {
  InitLibraryOnce();
  Impl& im = *impl_;
  im.state = RunState::kRunning;
  im.depth = 0;
  im.exception = nullptr;
  im.names.Clear();
  im.triples.Clear();
  im.skipDepth = 0;
  im.skipped = 0;
  im.documentEnded = false;
  lastError_ = SaxErrorInfo{};
  const MutedGenericErrors muted;

  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.initialized = XML_SAX2_MAGIC;
  sax.startDocument = &Impl::OnStartDocument;
  sax.endDocument = &Impl::OnEndDocument;
  sax.startElementNs = &Impl::OnStartElement;
  sax.endElementNs = &Impl::OnEndElement;
  sax.characters = &Impl::OnCharacters;
  sax.ignorableWhitespace = &Impl::OnCharacters;
  sax.cdataBlock = &Impl::OnCharacters;
  sax.internalSubset = &Impl::OnInternalSubset;
  sax.entityDecl = &Impl::OnEntityDecl;
  sax.getEntity = &Impl::OnGetEntity;
  sax.getParameterEntity = &Impl::OnGetEntity;
  sax.resolveEntity = &Impl::OnResolveEntity;
  sax.serror = &Impl::OnError;

  // The parser detects the encoding from the first four bytes, which may
  // come in more than one piece.
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  bool ended = false;
  char head[4];
  int headSize = 0;
  while (headSize < 4) {
    if (!source.Next(data, size)) return SaxResult::kSourceFailed;
    if (size == 0) {
      ended = true;
      break;
    }
    const std::size_t take = std::min<std::size_t>(size, 4 - static_cast<std::size_t>(headSize));
    std::memcpy(head + headSize, data, take);
    headSize += static_cast<int>(take);
    data += take;
    size -= take;
  }

  std::unique_ptr<xmlParserCtxt, ContextDeleter> ctxt(
      xmlCreatePushParserCtxt(&sax, &im, head, headSize, nullptr));
  if (ctxt == nullptr) {
    im.Fatal(kSaxErrorNoMemory, 0, 0, "out of memory");
    return SaxResult::kFatal;
  }
  // Only predefined and character entities can exist (no DTD is accepted), so
  // substituting entities just delivers decoded values.  XML_PARSE_HUGE lifts
  // the parser's own depth limit of 256 in favour of ours.
  int options = XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_HUGE;
  if (ignoreDeclaredEncoding) options |= XML_PARSE_IGNORE_ENC;
  xmlCtxtUseOptions(ctxt.get(), options);
  im.ctxt = ctxt.get();
  struct Detach {
    Impl& im;
    ~Detach() { im.ctxt = nullptr; }
  } detach{im};

  bool failed = false;
  // While the parser holds a long stretch it has not consumed (a tag or
  // value of megabytes), it looks through that stretch again at every piece
  // fed; pieces are then gathered until they are as long as the stretch, so
  // that the looks cost in total a few times the input, not its square.
  constexpr std::size_t kGatherFrom = std::size_t{1} << 20;
  std::vector<std::uint8_t> gathered;
  auto unconsumed = [&]() -> std::size_t {
    const xmlParserInputPtr in = ctxt->input;
    return in != nullptr && in->cur != nullptr && in->end != nullptr && in->end > in->cur
               ? static_cast<std::size_t>(in->end - in->cur)
               : 0;
  };
  while (im.state == RunState::kRunning) {
    const std::size_t held = unconsumed();
    if (!ended && held >= kGatherFrom && gathered.size() + size < held) {
      gathered.insert(gathered.end(), data, data + size);
      if (!source.Next(data, size)) {
        failed = true;
        break;
      }
      if (size == 0) ended = true;
      continue;
    }
    if (!gathered.empty()) {
      gathered.insert(gathered.end(), data, data + size);
      data = gathered.data();
      size = gathered.size();
    }
    // Pieces beyond the parser's int lengths are fed in parts.
    constexpr std::size_t kMaxFeed = std::size_t{1} << 30;
    while (size > 0 && im.state == RunState::kRunning) {
      const std::size_t n = size < kMaxFeed ? size : kMaxFeed;
      const int code =
          xmlParseChunk(ctxt.get(), reinterpret_cast<const char*>(data), static_cast<int>(n), 0);
      // A parser that stopped by itself (a failed input conversion) reports
      // it only here.
      if (code != 0) im.FatalHere(code, "the parser stopped");
      data += n;
      size -= n;
    }
    gathered.clear();
    if (ended || im.state != RunState::kRunning) break;
    if (!source.Next(data, size)) {
      failed = true;
      break;
    }
    if (size == 0) ended = true;
  }
  if (im.state == RunState::kRunning && !failed) {
    const int code = xmlParseChunk(ctxt.get(), nullptr, 0, 1);
    if (im.state == RunState::kRunning && !ctxt->wellFormed) {
      im.FatalHere(ctxt->errNo ? ctxt->errNo : XML_ERR_INTERNAL_ERROR,
                   "document not well-formed");
    }
    // A parse is complete only when the parser reached the document's end:
    // one that stopped early (input it could not convert) is a failure even
    // though nothing it read was ill-formed.
    if (im.state == RunState::kRunning && (code != 0 || !im.documentEnded)) {
      im.FatalHere(code != 0 ? code : XML_ERR_INTERNAL_ERROR, "the parser stopped before the end");
    }
  }
  im.ctxt = nullptr;
  ctxt.reset();

  if (im.exception) {
    std::exception_ptr e = im.exception;
    im.exception = nullptr;
    std::rethrow_exception(e);
  }
  switch (im.state) {
    case RunState::kRunning: return failed ? SaxResult::kSourceFailed : SaxResult::kOk;
    case RunState::kFatal: return SaxResult::kFatal;
    case RunState::kAborted: return SaxResult::kAborted;
  }
  return SaxResult::kFatal;
}

}  // namespace xml
