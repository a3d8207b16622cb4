#include "xml/dom.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <limits>
#include <mutex>
#include <unordered_set>

#include "platform/text.h"
#include "runtime/error.h"
#include "runtime/names.h"
#include "xml/sax_reader.h"
#include "xml/xml_writer.h"

namespace xml {

namespace {

// The whitespace before a node: a newline and one tab per level of depth,
// at most 254 tabs.
constexpr std::size_t IndentTabs(std::int32_t depth) noexcept {
  return depth <= 0 ? 0 : static_cast<std::size_t>(depth < 254 ? depth : 254);
}
struct IndentTable {
  char bytes[255] = {};
  constexpr IndentTable() {
    bytes[0] = '\n';
    for (std::size_t i = 1; i < sizeof bytes; ++i) bytes[i] = '\t';
  }
};
constexpr IndentTable kIndent{};
std::string_view IndentBytes(std::int32_t depth) noexcept {
  return std::string_view(kIndent.bytes, 1 + IndentTabs(depth));
}

constexpr std::u16string_view kXmlPrefix = u"xml";
constexpr std::u16string_view kXmlUri = u"http://www.w3.org/XML/1998/namespace";

// Equality of two texts by their bytes (namespace URIs are long and mostly
// equal: this is the quick way to find so).
bool Same(std::u16string_view a, std::u16string_view b) noexcept {
  return a.size() == b.size() &&
         (a.empty() || a.data() == b.data() ||
          std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

std::u16string_view PrefixOf(std::u16string_view qName) {
  std::size_t colon = qName.find(u':');
  return colon == std::u16string_view::npos ? std::u16string_view{} : qName.substr(0, colon);
}

bool IsDeclaration(std::u16string_view name, std::u16string_view& prefix) {
  if (name.size() < 5 || name[0] != u'x' || name[4] != u's') return false;
  if (name == u"xmlns") {
    prefix = {};
    return true;
  }
  if (name.size() > 6 && name.substr(0, 6) == u"xmlns:") {
    prefix = name.substr(6);
    return true;
  }
  return false;
}

}  // namespace

std::shared_ptr<const std::u16string> DomElement::ShareUri(std::u16string uri) {
  static const std::shared_ptr<const std::u16string> empty =
      std::make_shared<const std::u16string>();
  if (uri.empty()) return empty;
  return std::make_shared<const std::u16string>(std::move(uri));
}

const std::u16string* DomElement::InternName(std::u16string_view name) {
  // Never destroyed, so that names stay valid in elements that outlive the
  // static destructors.
  static std::mutex* const lock = new std::mutex;
  static auto* const names = new std::unordered_set<std::u16string>;
  std::lock_guard<std::mutex> hold(*lock);
  return &*names->emplace(name).first;
}

DomElement::~DomElement() {
  // Children are taken out before they die, so no destructor recurses.
  std::vector<std::unique_ptr<DomElement>> pending;
  for (DomContent& c : content_) {
    if (c.element) pending.push_back(std::move(c.element));
  }
  while (!pending.empty()) {
    std::unique_ptr<DomElement> e = std::move(pending.back());
    pending.pop_back();
    for (DomContent& c : e->content_) {
      if (c.element) pending.push_back(std::move(c.element));
    }
  }
}

void DomElement::SetAttribute(std::u16string_view name, std::u16string_view value) {
  for (DomAttribute& a : attributes_) {
    if (a.name == name) {
      a.value.assign(value);
      return;
    }
  }
  if (attributes_.empty()) attributes_.reserve(2);
  attributes_.emplace_back(DomAttribute{std::u16string(name), std::u16string(value)});
}

const DomAttribute* DomElement::FindAttribute(std::u16string_view name) const noexcept {
  for (const DomAttribute& a : attributes_) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

void DomElement::SetText(std::u16string_view text) {
  std::vector<DomContent> old;
  old.swap(content_);
  // Elements of the old content are destroyed flat by a holder element.
  static const std::u16string* const kNoName = InternName(u"");
  DomElement holder(kNoName, std::u16string());
  holder.content_ = std::move(old);
  AppendText(text);
}

void DomElement::AppendText(std::u16string_view text) {
  if (text.empty()) return;
  if (!content_.empty() && !content_.back().element && !content_.back().written) {
    content_.back().text.append(text);
    return;
  }
  content_.push_back(DomContent{nullptr, std::u16string(text), {}});
}

DomElement* DomElement::AppendChild(std::unique_ptr<DomElement> child) {
  if (!child) ThrowFilterError(flt::error::kGeneralFailure);
  DomElement* raw = child.get();
  content_.push_back(DomContent{std::move(child), {}, {}});
  return raw;
}

void DomElement::ReserveContent(std::size_t more) { content_.reserve(content_.size() + more); }

void DomElement::AppendWritten(std::unique_ptr<std::string> bytes) {
  if (!bytes) ThrowFilterError(flt::error::kGeneralFailure);
  content_.push_back(DomContent{nullptr, {}, std::move(bytes)});
}

std::string& WrittenChunks::Tail() {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  if (chunks_.empty() || chunks_.back()->size() >= kChunk) {
    chunks_.push_back(std::make_unique<std::string>());
  }
  return *chunks_.back();
}

void WrittenChunks::Append(WrittenChunks&& other) {
  if (chunks_.empty()) {
    chunks_.swap(other.chunks_);
    return;
  }
  chunks_.reserve(chunks_.size() + other.chunks_.size());
  for (std::unique_ptr<std::string>& c : other.chunks_) chunks_.push_back(std::move(c));
  other.chunks_.clear();
}

std::size_t WrittenChunks::MoveInto(DomElement& element) {
  std::size_t bytes = 0;
  for (std::unique_ptr<std::string>& c : chunks_) {
    bytes += c->size();
    element.AppendWritten(std::move(c));
  }
  chunks_.clear();
  return bytes;
}

DomElement* DomDocument::SetRoot(std::unique_ptr<DomElement> root) {
  if (!root || root_) ThrowFilterError(flt::error::kGeneralFailure);
  root_ = std::move(root);
  return root_.get();
}

namespace {

// Characters copied as they are: printable ASCII except & < > " (and, in
// text, TAB and LF).
struct PlainTable {
  bool text[128] = {};
  bool attribute[128] = {};
  constexpr PlainTable() {
    for (int c = 0x20; c < 0x80; ++c) text[c] = attribute[c] = true;
    for (int c : {'&', '<', '>', '"'}) text[c] = attribute[c] = false;
    text[static_cast<unsigned char>('"')] = true;
    attribute[static_cast<unsigned char>('>')] = true;
    text[static_cast<unsigned char>('\t')] = text[static_cast<unsigned char>('\n')] = true;
  }
};
constexpr PlainTable kPlain{};

}  // namespace

// Writes elements as UTF-8 text with the namespace fix-up: an element whose
// prefix is not bound to its URI in scope declares it itself.  Nothing here
// recurses on the depth of a tree.
class Serializer {
 public:
  explicit Serializer(std::string& out) : out_(out) {}

  // Puts in scope what writing the start tag of `e` would (its declarations
  // and the fix-up of its own namespace), without writing anything: used for
  // the ancestors of a subtree written on its own.
  void EnterAncestor(const DomElement* e) {
    const std::size_t mark = scope_.size();
    Declarations(e);
    std::u16string_view bound;
    const std::u16string_view prefix = PrefixOf(e->qName());
    if (!Lookup(prefix, bound) || !Same(bound, e->namespaceURI())) {
      CheckFixUp(e, prefix, mark);
      Push(prefix, e->namespaceURI());
    }
  }

  // Writes the element with everything in it; with `release`, written
  // content is freed once copied.
  void Write(DomElement* top, bool release) {
    const std::size_t base = stack_.size();
    Open(top);
    WriteFrames(base, release);
  }

  // Elements taken piece by piece (the writer tree's nodes): the start tag,
  // "/>" instead when `empty`; returns what CloseElement needs.
  std::size_t OpenElement(const DomElement* e, bool empty) {
    const std::size_t mark = StartTag(e);
    if (empty) {
      out_.append("/>");
      Truncate(mark);
      return kEmpty;
    }
    out_.push_back('>');
    return mark;
  }
  // The element's own content, after OpenElement.
  void WriteContent(DomElement* e) {
    const std::size_t base = stack_.size();
    stack_.push_back(Frame{e, 0, scope_.size(), true});
    WriteFrames(base, false);
  }
  void CloseElement(const DomElement* e, std::size_t mark) {
    if (mark == kEmpty) return;
    AppendName("</", e->qName());
    out_.push_back('>');
    Truncate(mark);
  }
  // Bytes written in advance; returns their count.
  std::size_t WriteBytes(const WrittenChunks& chunks) {
    std::size_t n = 0;
    chunks.ForEach([&](const std::string& c) {
      out_.append(c);
      n += c.size();
    });
    return n;
  }
  // A newline and one tab per level (MakeIndent).
  void Indent(std::int32_t depth) { out_.append(IndentBytes(depth)); }

 private:
  struct Binding {
    std::u16string_view prefix, uri;
  };
  struct Frame {
    DomElement* element;
    std::size_t next;       // next content item to write
    std::size_t scopeSize;  // bindings to drop at the end tag
    bool contentOnly = false;  // its tags are written by the caller
  };
  static constexpr std::size_t kEmpty = ~std::size_t{0};

  void WriteFrames(std::size_t base, bool release) {
    while (stack_.size() > base) {
      Frame& f = stack_.back();
      std::vector<DomContent>& content = f.element->content_;
      if (f.next == content.size()) {
        if (!f.contentOnly) {
          AppendName("</", f.element->qName());
          out_.push_back('>');
          Truncate(f.scopeSize);
        }
        stack_.pop_back();
        continue;
      }
      DomContent& c = content[f.next++];
      if (c.element) {
        Open(c.element.get());  // may grow the stack: f is not used after this
      } else if (c.written) {
        out_.append(*c.written);
        if (release) c.written.reset();
      } else {
        AppendEscaped<false>(c.text);
      }
    }
  }

  void Push(std::u16string_view prefix, std::u16string_view uri) {
    scope_.push_back(Binding{prefix, uri});
    ++generation_;
  }
  void Truncate(std::size_t size) {
    if (scope_.size() != size) {
      scope_.resize(size);
      ++generation_;
    }
  }

  bool Lookup(std::u16string_view prefix, std::u16string_view& uri) {
    // Most names of a part use one or two prefixes: answers are kept while
    // the scope is unchanged.
    if (memoGeneration_ != generation_) {
      memoGeneration_ = generation_;
      memoCount_ = 0;
    }
    for (std::size_t m = 0; m < memoCount_; ++m) {
      if (memo_[m].prefix == prefix) {
        uri = memo_[m].uri;
        return memo_[m].found;
      }
    }
    bool found = false;
    uri = {};
    for (std::size_t i = scope_.size(); i-- > 0;) {
      if (scope_[i].prefix == prefix) {
        uri = scope_[i].uri;
        found = true;
        break;
      }
    }
    if (!found) {
      if (prefix == kXmlPrefix) {
        uri = kXmlUri;
        found = true;
      } else {
        found = prefix.empty();  // no default namespace: unprefixed names have none
      }
    }
    memo_[memoCount_ < kMemo ? memoCount_++ : kMemo - 1] = Memo{prefix, uri, found};
    return found;
  }

  void Declarations(const DomElement* e) {
    std::u16string_view declared;
    for (const DomAttribute& a : e->attributes()) {
      if (IsDeclaration(a.name, declared)) Push(declared, a.value);
    }
  }

  void CheckFixUp(const DomElement* e, std::u16string_view prefix, std::size_t mark) const {
    for (std::size_t i = mark; i < scope_.size(); ++i) {
      if (scope_[i].prefix == prefix) ThrowFilterError(flt::error::kGeneralFailure);
    }
    if (prefix == kXmlPrefix || (!prefix.empty() && e->namespaceURI().empty())) {
      ThrowFilterError(flt::error::kGeneralFailure);
    }
  }

  // Appends s[from, to), all below 0x80, narrowed.
  void AppendAscii(std::u16string_view s, std::size_t from, std::size_t to) {
    const std::size_t n = out_.size();
    out_.resize(n + (to - from));
    char* d = out_.data() + n;
    for (std::size_t i = from; i < to; ++i) *d++ = static_cast<char>(s[i]);
  }

  void AppendName(std::string_view lead, std::u16string_view name) {
    out_.append(lead);
    std::size_t i = 0;
    while (i < name.size() && name[i] < 0x80) ++i;
    AppendAscii(name, 0, i);
    if (i < name.size()) plat::AppendUtf16AsUtf8(out_, name.substr(i));
  }


  // Escaped UTF-8 of text or of an attribute value: & < > (text) or & < "
  // and TAB, LF (attributes) and CR as references; code units that XML 1.0
  // forbids are dropped.
  template <bool kAttribute>
  void AppendEscaped(std::u16string_view s) {
    const bool* plain = kAttribute ? kPlain.attribute : kPlain.text;
    std::size_t i = 0;
    while (i < s.size()) {
      std::size_t j = i;
      while (j < s.size() && s[j] < 0x80 && plain[s[j]]) ++j;
      if (j != i) {
        AppendAscii(s, i, j);
        i = j;
        if (i == s.size()) break;
      }
      const char16_t c = s[i];
      if (c < 0x80) {
        switch (c) {
          case u'&': out_.append("&amp;"); break;
          case u'<': out_.append("&lt;"); break;
          case u'>': out_.append("&gt;"); break;
          case u'"': out_.append("&quot;"); break;
          case u'\r': out_.append("&#13;"); break;
          case u'\n': out_.append("&#10;"); break;
          case u'\t': out_.append("&#9;"); break;
          default: break;  // forbidden controls are dropped
        }
        ++i;
        continue;
      }
      std::size_t units = 1;
      if (IsXmlChar(s, i, units)) plat::AppendUtf16AsUtf8(out_, s.substr(i, units));
      i += units;
    }
  }

  void PutAttribute(std::u16string_view name, std::u16string_view value) {
    AppendName(" ", name);
    out_.append("=\"");
    AppendEscaped<true>(value);
    out_.push_back('"');
  }

  // The start tag without its closing '>'; returns the scope size to go
  // back to at the end tag.
  std::size_t StartTag(const DomElement* e) {
    const std::size_t mark = scope_.size();
    Declarations(e);
    AppendName("<", e->qName());
    // The element's own namespace, declared here when the scope lacks it.
    // Most elements have the name and URI of the element before them,
    // whose binding was found in scope already.
    const std::u16string_view prefix = PrefixOf(e->qName());
    std::u16string_view bound;
    const bool known = boundGeneration_ == generation_ && Same(boundName_, e->qName()) &&
                       Same(boundUri_, e->namespaceURI());
    if (!known && (!Lookup(prefix, bound) || !Same(bound, e->namespaceURI()))) {
      CheckFixUp(e, prefix, mark);
      if (prefix.empty()) {
        PutAttribute(u"xmlns", e->namespaceURI());
      } else {
        AppendName(" xmlns:", prefix);
        out_.append("=\"");
        AppendEscaped<true>(e->namespaceURI());
        out_.push_back('"');
      }
      Push(prefix, e->namespaceURI());
    } else if (!known) {
      boundGeneration_ = generation_;
      boundName_ = e->qName();
      boundUri_ = e->namespaceURI();
    }
    for (const DomAttribute& a : e->attributes()) {
      std::u16string_view p = PrefixOf(a.name);
      if (!p.empty() && !(p.size() == 5 && p == u"xmlns")) {
        std::u16string_view uri;
        if (!Lookup(p, uri) || uri.empty()) ThrowFilterError(flt::error::kGeneralFailure);
      }
      PutAttribute(a.name, a.value);
    }
    return mark;
  }

  void Open(DomElement* e) {
    const std::size_t mark = StartTag(e);
    if (e->content().empty()) {
      out_.append("/>");
      Truncate(mark);
      return;
    }
    out_.push_back('>');
    stack_.push_back(Frame{e, 0, mark});
  }

  std::string& out_;
  std::vector<Binding> scope_;
  std::vector<Frame> stack_;
  std::uint64_t generation_ = 0;
  struct Memo {
    std::u16string_view prefix, uri;
    bool found = false;
  };
  static constexpr std::size_t kMemo = 4;
  // The last element name and URI found bound in scope, and when.
  std::uint64_t boundGeneration_ = ~std::uint64_t{0};
  std::u16string_view boundName_;
  std::u16string_view boundUri_;
  std::uint64_t memoGeneration_ = ~std::uint64_t{0};
  Memo memo_[kMemo];
  std::size_t memoCount_ = 0;
};

void DomDocument::Save(std::string& out) const {
  if (released_) ThrowFilterError(flt::error::kGeneralFailure);
  if (declaration_) {
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n");
  }
  if (!root_) return;
  out.reserve(out.size() + writtenBytes_ + 4096);
  Serializer(out).Write(root_.get(), false);
}

void DomDocument::SaveReleasing(std::string& out) {
  if (released_) ThrowFilterError(flt::error::kGeneralFailure);
  if (declaration_) {
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n");
  }
  if (!root_) return;
  out.reserve(out.size() + writtenBytes_ + 4096);
  if (writtenBytes_ != 0) released_ = true;
  Serializer(out).Write(root_.get(), true);
  writtenBytes_ = 0;
}

}  // namespace xml

using xml::DomContent;
using xml::DomVariant;

namespace {

const char16_t* CheckedElementName(std::int32_t elementIndex) {
  if (elementIndex < 0 || elementIndex >= kElementNameCount) {
    ThrowFilterError(flt::error::kGeneralFailure);
  }
  return ElementNameTable[elementIndex];
}

std::u16string QualifiedName(const char16_t* prefix, std::u16string_view name) {
  std::u16string q;
  if (prefix != nullptr && *prefix != 0) {
    q.assign(prefix);
    q.push_back(u':');
  }
  q.append(name);
  return q;
}

// The interned qualified name of an element; each thread keeps the last
// prefix used with each element name, so that the shared table is seldom
// consulted.
const std::u16string* ElementQName(std::int32_t elementIndex, const char16_t* prefix) {
  const char16_t* name = CheckedElementName(elementIndex);
  struct Slot {
    std::u16string prefix;
    const std::u16string* qName = nullptr;
  };
  thread_local std::vector<Slot> cache(static_cast<std::size_t>(kElementNameCount));
  Slot& slot = cache[static_cast<std::size_t>(elementIndex)];
  const std::u16string_view p = prefix != nullptr ? std::u16string_view(prefix) : std::u16string_view();
  if (slot.qName == nullptr || slot.prefix != p) {
    slot.prefix.assign(p);
    slot.qName = DomElement::InternName(QualifiedName(prefix, name));
  }
  return slot.qName;
}

// A new element; one in the namespace of `parent` shares the parent's URI.
std::unique_ptr<DomElement> NewElement(std::int32_t elementIndex, const char16_t* prefix,
                                       std::u16string_view uri,
                                       const DomElement* parent = nullptr) {
  const std::u16string* qName = ElementQName(elementIndex, prefix);
  if (parent != nullptr && xml::Same(parent->namespaceURI(), uri))
    return std::make_unique<DomElement>(qName, *parent);
  return std::make_unique<DomElement>(qName, std::u16string(uri));
}

void Require(const void* p) {
  if (p == nullptr) ThrowHResultError(E_POINTER, flt::error::kGeneralFailure);
}

std::u16string Ascii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

template <class T>
std::u16string Decimal(T value) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return Ascii(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

std::u16string VariantText(const DomVariant& v) {
  struct Visitor {
    std::u16string operator()(const std::u16string& s) const { return s; }
    std::u16string operator()(std::int32_t x) const { return Decimal(x); }
    std::u16string operator()(std::uint32_t x) const { return Decimal(x); }
    std::u16string operator()(std::int64_t x) const { return Decimal(x); }
    std::u16string operator()(float x) const { return FormatDomFloat(x); }
    std::u16string operator()(bool x) const { return x ? u"1" : u"0"; }
  };
  return std::visit(Visitor{}, v);
}

}  // namespace

bool CreateDomDocument(std::unique_ptr<DomDocument>& document) {
  document = std::make_unique<DomDocument>();
  return true;
}

void AddXmlDeclaration(DomDocument* document) {
  Require(document);
  document->AddXmlDeclaration();
}

std::unique_ptr<DomElement> CreateRootElement(DomDocument* document, std::int32_t elementIndex,
                                              const char16_t* prefix, const char16_t* uri,
                                              std::span<const FR_NAMESPACE> namespaces,
                                              std::u16string_view ignorable) {
  Require(document);
  std::unique_ptr<DomElement> root = NewElement(elementIndex, prefix, uri ? uri : u"");
  if (!namespaces.empty() || !ignorable.empty()) {
    AddNamespaceDeclarations(namespaces, root.get(), document, ignorable);
  }
  return root;
}

void AddNamespaceDeclarations(std::span<const FR_NAMESPACE> namespaces, DomElement* root,
                              DomDocument* document, std::u16string_view ignorable) {
  Require(root);
  Require(document);
  for (const FR_NAMESPACE& row : namespaces) {
    if (row.prefix == nullptr || *row.prefix == 0 || row.uri == nullptr) continue;
    root->SetAttribute(u"xmlns:" + std::u16string(row.prefix), row.uri);
  }
  if (!ignorable.empty()) {
    root->SetAttribute(QualifiedName(NamespaceTable[42].prefix, u"Ignorable"), ignorable);
  }
}

DomElement* AppendElement(DomDocument* document, DomElement* parent, std::int32_t elementIndex,
                          const char16_t* prefix, const char16_t* uri) {
  Require(document);
  Require(parent);
  std::u16string_view ns = uri ? std::u16string_view(uri) : parent->namespaceURI();
  return parent->AppendChild(NewElement(elementIndex, prefix, ns, parent));
}

void AppendTextNode(DomDocument* document, DomElement* parent, std::u16string_view text) {
  Require(document);
  Require(parent);
  parent->AppendText(text);
}

void AppendChildNode(std::unique_ptr<DomElement> child, DomElement* parent) {
  if (child == nullptr || parent == nullptr) return;
  parent->AppendChild(std::move(child));
}

namespace {
constexpr std::u16string_view kTabs =
    u"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t"
    u"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t"
    u"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t"
    u"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t"
    u"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t"
    u"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
static_assert(kTabs.size() >= 255);
}  // namespace

std::u16string MakeTabs(std::int32_t n) {
  if (n <= 0) return {};
  return std::u16string(kTabs.substr(0, static_cast<std::size_t>(n < 255 ? n : 255)));
}

std::u16string MakeIndent(std::int32_t depth) {
  std::u16string s(u"\n");
  s.append(kTabs.substr(0, xml::IndentTabs(depth)));
  return s;
}

// Attributes ---------------------------------------------------------------

void SetAttribute(DomDocument* d, DomElement* e, std::u16string_view name,
                  std::u16string_view value) {
  Require(d);
  Require(e);
  if (name.empty()) ThrowFilterError(flt::error::kGeneralFailure);
  e->SetAttribute(name, value);
}

void SetAttributeAnsi(DomDocument* d, DomElement* e, std::u16string_view name,
                      std::string_view value) {
  std::u16string wide;
  if (!plat::MultiByteToWide(CP_ACP, value, wide)) ThrowFilterError(flt::error::kGeneralFailure);
  SetAttribute(d, e, name, wide);
}

void SetAttributeInt(DomDocument* d, DomElement* e, std::u16string_view name, std::int32_t value) {
  SetAttribute(d, e, name, Decimal(value));
}

void SetAttributeUInt(DomDocument* d, DomElement* e, std::u16string_view name,
                      std::uint32_t value) {
  SetAttribute(d, e, name, Decimal(value));
}

void SetAttributeInt64(DomDocument* d, DomElement* e, std::u16string_view name,
                       std::int64_t value) {
  SetAttribute(d, e, name, Decimal(value));
}

std::u16string FormatDomFloat(float value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 7);
  return Ascii(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

void SetAttributeFloat(DomDocument* d, DomElement* e, std::u16string_view name, float value) {
  SetAttribute(d, e, name, FormatDomFloat(value));
}

void SetAttributeBool(DomDocument* d, DomElement* e, std::u16string_view name, bool value) {
  SetAttribute(d, e, name, value ? u"1" : u"0");
}

void SetAttributeVariant(DomDocument* d, DomElement* e, std::u16string_view name,
                         const DomVariant& value) {
  SetAttribute(d, e, name, VariantText(value));
}

void SetEmptyAttribute(DomDocument* d, DomElement* e, std::u16string_view name) {
  SetAttribute(d, e, name, u"");
}

void SetPrefixedAttribute(DomDocument* d, DomElement* e, const char16_t* prefix,
                          std::u16string_view name, std::u16string_view value) {
  SetAttribute(d, e, QualifiedName(prefix, name), value);
}

void SetPrefixedAttributeInt(DomDocument* d, DomElement* e, const char16_t* prefix,
                             std::u16string_view name, std::int32_t value) {
  SetAttribute(d, e, QualifiedName(prefix, name), Decimal(value));
}

void SetPrefixedAttributeVariant(DomDocument* d, DomElement* e, const char16_t* prefix,
                                 std::u16string_view name, const DomVariant& value) {
  SetAttribute(d, e, QualifiedName(prefix, name), VariantText(value));
}

// The writer tree -------------------------------------------------------------

CDomNode* CDomNode::AddChild(std::int32_t elementIndex, const char16_t* prefix,
                             const char16_t* uri) {
  Require(element);
  std::u16string_view ns = uri ? std::u16string_view(uri) : element->namespaceURI();
  std::unique_ptr<DomElement> e = NewElement(elementIndex, prefix, ns, element);
  CDomNode* child = new CDomNode();
  child->pending_ = std::move(e);
  child->element = child->pending_.get();
  child->document = document;
  child->owner = owner;
  child->depth = depth + 1;
  child->parent = this;
  child->previousSibling = lastChild;
  if (lastChild) lastChild->nextSibling = child;
  else firstChild = child;
  lastChild = child;
  return child;
}

void CDomNode::SetText(std::u16string_view text) {
  Require(element);
  element->SetText(text);
}

void CDomNode::SetTextInt(std::int32_t value) { SetText(Decimal(value)); }

// Placing a subtree.  A node comes after a newline and one tab per level of
// its depth; inside its element come its own content (text, elements
// appended directly), the bytes of its committed children that no linked
// child holds back, then each unclosed linked child in order, each followed
// by the committed siblings that waited behind it; after the last child,
// linked or committed, a newline and one tab fewer, so a node without child
// nodes gets no whitespace inside.  With `last` the node's parent is closed
// by the same newline and tabs after it; without `descend` only the node
// itself is placed.  The sink takes the pieces in this order:
//   Indent(depth)                    the whitespace text
//   Open(node, holdsChildren)        the node's element, its own content and
//                                    its committed children's bytes; returns
//                                    what its Close is to be given
//   Close(node, what Open returned)  the end of the node's element
//   Following(node)                  the bytes waiting behind the node
template <class Sink>
void CDomNode::Place(Sink& sink, bool last, bool descend) {
  struct Item {
    CDomNode* node;
    CDomNode* next;     // next child to look at
    bool children;      // whether it holds child nodes: the closing whitespace is due
    std::size_t token;  // from the sink's Open, for its Close
  };
  std::vector<Item> stack;
  stack.reserve(16);
  auto open = [&](CDomNode* n) {
    CDomNode* first = descend ? n->firstChild : nullptr;
    while (first != nullptr && first->closed) first = first->nextSibling;
    const bool children = first != nullptr || (n->committedChildren_ && n->firstChild == nullptr);
    if (n->parent != nullptr) sink.Indent(n->depth);
    const std::size_t token = sink.Open(*n, children);
    stack.push_back(Item{n, first, children, token});
  };
  if (closed) return;
  open(this);
  while (!stack.empty()) {
    Item& top = stack.back();
    CDomNode* c = top.next;
    while (c != nullptr && c->closed) c = c->nextSibling;
    if (c != nullptr) {
      top.next = c->nextSibling;
      open(c);  // may grow the stack: top is not used after this
      continue;
    }
    CDomNode* n = top.node;
    if (top.children) sink.Indent(n->depth);
    sink.Close(*n, top.token);
    stack.pop_back();
    if (n->parent != nullptr) sink.Following(*n);
  }
  if (last && parent != nullptr) sink.Indent(depth - 1);
}

// Placing into the document: each element goes into its parent's element
// (the root's into the document), the bytes of committed subtrees as
// written content.
struct CDomNode::DomSink {
  std::vector<DomElement*> into;  // the element that receives the next piece
  DomDocument* document = nullptr;

  void Indent(std::int32_t level) { into.back()->AppendText(MakeIndent(level)); }
  std::size_t Open(CDomNode& n, bool children) {
    Require(n.pending_.get());
    std::size_t items = n.written_.Count() + (children ? 1 : 0);
    for (const CDomNode* c = n.firstChild; c != nullptr; c = c->nextSibling) items += 2;
    if (items != 0) n.pending_->ReserveContent(items);
    n.written_.MoveInto(*n.pending_);
    into.push_back(n.pending_.get());
    return 0;
  }
  void Close(CDomNode& n, std::size_t) {
    into.pop_back();
    if (into.empty()) {
      Require(document);
      document->SetRoot(std::move(n.pending_));
    } else {
      into.back()->AppendChild(std::move(n.pending_));
    }
    n.closed = true;
  }
  void Following(CDomNode& n) { n.following_.MoveInto(*into.back()); }
};

// Writing out: the same pieces as UTF-8 by the serialiser that saves the
// document; the bytes of committed subtrees are copied and counted.
struct CDomNode::WriteSink {
  xml::Serializer& writer;
  std::size_t consumed = 0;  // committed bytes copied

  void Indent(std::int32_t level) { writer.Indent(level); }
  // Returns what the end tag needs (see Serializer::OpenElement).
  std::size_t Open(CDomNode& n, bool children) {
    DomElement* e = n.pending_.get();
    Require(e);
    const bool empty = !children && n.written_.Empty() && e->content().empty();
    const std::size_t end = writer.OpenElement(e, empty);
    if (empty) return end;
    writer.WriteContent(e);
    consumed += writer.WriteBytes(n.written_);
    return end;
  }
  void Close(CDomNode& n, std::size_t end) { writer.CloseElement(n.pending_.get(), end); }
  void Following(CDomNode& n) { consumed += writer.WriteBytes(n.following_); }
};

void CDomNode::Close(bool last) {
  if (closed) return;
  DomSink sink;
  sink.document = document;
  if (parent != nullptr) {
    Require(parent->element);
    sink.into.push_back(parent->element);
  }
  Place(sink, last, false);
}

void CDomNode::CloseAll(bool last) {
  if (closed) return;
  DomSink sink;
  sink.document = document;
  if (parent != nullptr) {
    Require(parent->element);
    sink.into.push_back(parent->element);
  }
  Place(sink, last, true);
}

void CDomNode::Finish() {
  CloseAll(false);
  FreeChildren();
}

void CDomNode::Commit() {
  if (parent == nullptr) {
    Finish();
    return;
  }
  if (!closed) {
    Require(parent->element);
    Require(pending_.get());
    Require(document);
    // Written in the scope of its ancestors, outermost first.
    std::vector<const DomElement*> ancestors;
    ancestors.reserve(static_cast<std::size_t>(depth));
    for (const CDomNode* a = parent; a != nullptr; a = a->parent) {
      Require(a->element);
      ancestors.push_back(a->element);
    }
    // It waits behind the sibling before it, which is still open; without
    // one it comes before every child the parent still holds.
    xml::WrittenChunks& into =
        previousSibling != nullptr ? previousSibling->following_ : parent->written_;
    std::string& out = into.Tail();
    const std::size_t before = out.size();
    try {
      xml::Serializer writer(out);
      for (std::size_t i = ancestors.size(); i-- > 0;) writer.EnterAncestor(ancestors[i]);
      WriteSink sink{writer};
      Place(sink, false, true);
      document->DropWrittenBytes(sink.consumed);
    } catch (...) {
      out.resize(before);  // nothing of a subtree that failed stays written
      throw;
    }
    document->AddWrittenBytes(out.size() - before);
    parent->committedChildren_ = true;
  }
  element = nullptr;
  FreeChildren();
  following_ = xml::WrittenChunks{};  // written out with it
  Unlink();
  delete this;
}

CDomNode* CDomNode::DropIfEmpty() {
  if (firstChild != nullptr || committedChildren_ || parent == nullptr) return this;
  DestroySubtree();
  delete this;
  return nullptr;
}

std::int32_t CDomNode::CountChildren() const noexcept {
  std::int32_t n = 0;
  for (const CDomNode* c = firstChild; c != nullptr; c = c->nextSibling) ++n;
  return n;
}

void CDomNode::Unlink() {
  if (parent != nullptr && !following_.Empty()) {
    if (previousSibling != nullptr)
      previousSibling->following_.Append(std::move(following_));
    else
      parent->written_.Append(std::move(following_));
  }
  if (parent != nullptr) {
    if (parent->firstChild == this) parent->firstChild = nextSibling;
    if (parent->lastChild == this) parent->lastChild = previousSibling;
  }
  if (previousSibling != nullptr) previousSibling->nextSibling = nextSibling;
  if (nextSibling != nullptr) nextSibling->previousSibling = previousSibling;
  parent = previousSibling = nextSibling = nullptr;
}

void CDomNode::FreeSubtree(CDomNode* node) noexcept {
  // Deletes node and its descendants without recursion or a work list: go
  // down to a leaf, delete it, and carry on with its next sibling or, when
  // it was the last, with its parent (then a leaf itself).
  CDomNode* n = node;
  for (;;) {
    while (n->firstChild != nullptr) n = n->firstChild;
    if (n == node) {
      delete n;
      return;
    }
    CDomNode* up = n->parent;
    CDomNode* next = n->nextSibling;
    delete n;
    up->firstChild = next;
    n = next != nullptr ? next : up;
  }
}

void CDomNode::FreeChildren() noexcept {
  CDomNode* c = firstChild;
  firstChild = lastChild = nullptr;
  while (c != nullptr) {
    CDomNode* next = c->nextSibling;
    FreeSubtree(c);
    c = next;
  }
}

void CDomNode::DestroySubtree() {
  pending_.reset();
  element = nullptr;
  FreeChildren();
  Unlink();
}

void CDomNode::SetOpacity(std::uint8_t alpha) {
  if (alpha == 0) return;
  float v = alpha < 255 ? static_cast<float>(255 - alpha) / 255.0f : 0.0f;
  SetAttributeFloat(document, element, u"opacity", v);
}

std::shared_ptr<CLumDomTree> CLumDomTree::Create(CLumPackagePart* owner) {
  std::shared_ptr<CLumDomTree> tree(new CLumDomTree());
  if (!CreateDomDocument(tree->document_)) ThrowFilterError(flt::error::kGeneralFailure);
  AddXmlDeclaration(tree->document_.get());
  tree->root_ = new CDomNode();
  tree->root_->owner = owner;
  tree->root_->document = tree->document_.get();
  return tree;
}

CLumDomTree::~CLumDomTree() {
  if (root_ != nullptr) {
    // Elements still pending belong to their nodes and go with them.
    CDomNode::FreeSubtree(root_);
  }
  document_.reset();
}

void CLumDomTree::CreateRoot(std::int32_t elementIndex, const char16_t* prefix,
                             const char16_t* uri, std::span<const FR_NAMESPACE> namespaces,
                             std::u16string_view ignorable) {
  if (root_->element != nullptr) ThrowFilterError(flt::error::kGeneralFailure);
  root_->pending_ = CreateRootElement(document_.get(), elementIndex, prefix, uri, namespaces,
                                      ignorable);
  root_->element = root_->pending_.get();
}

void CLumDomTree::SaveToStream(std::unique_ptr<xml::DomStream>& stream) const {
  stream.reset();
  auto s = std::make_unique<xml::DomStream>();
  document_->SaveReleasing(s->bytes);
  if (s->bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
    ThrowFilterError(flt::error::kWriteError);
  }
  stream = std::move(s);
}
