#include "xml/dom.h"

#include <charconv>
#include <cstdio>
#include <limits>

#include "platform/text.h"
#include "runtime/error.h"
#include "runtime/names.h"
#include "xml/sax_reader.h"
#include "xml/xml_writer.h"

namespace xml {

namespace {

constexpr std::u16string_view kXmlPrefix = u"xml";
constexpr std::u16string_view kXmlUri = u"http://www.w3.org/XML/1998/namespace";

std::u16string_view PrefixOf(std::u16string_view qName) {
  std::size_t colon = qName.find(u':');
  return colon == std::u16string_view::npos ? std::u16string_view{} : qName.substr(0, colon);
}

bool IsDeclaration(std::u16string_view name, std::u16string_view& prefix) {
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
  attributes_.push_back(DomAttribute{std::u16string(name), std::u16string(value)});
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
  DomElement holder(u"", u"");
  holder.content_ = std::move(old);
  AppendText(text);
}

void DomElement::AppendText(std::u16string_view text) {
  if (text.empty()) return;
  if (!content_.empty() && !content_.back().element) {
    content_.back().text.append(text);
    return;
  }
  content_.push_back(DomContent{nullptr, std::u16string(text)});
}

DomElement* DomElement::AppendChild(std::unique_ptr<DomElement> child) {
  if (!child) ThrowFilterError(flt::error::kGeneralFailure);
  DomElement* raw = child.get();
  content_.push_back(DomContent{std::move(child), {}});
  return raw;
}

DomElement* DomDocument::SetRoot(std::unique_ptr<DomElement> root) {
  if (!root || root_) ThrowFilterError(flt::error::kGeneralFailure);
  root_ = std::move(root);
  return root_.get();
}

void DomDocument::Save(std::string& out) const {
  if (declaration_) {
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n");
  }
  if (!root_) return;

  // Namespace bindings in scope, innermost last.
  struct Binding {
    std::u16string prefix, uri;
  };
  std::vector<Binding> scope;
  auto lookup = [&](std::u16string_view prefix, std::u16string_view& uri) {
    for (std::size_t i = scope.size(); i-- > 0;) {
      if (scope[i].prefix == prefix) {
        uri = scope[i].uri;
        return true;
      }
    }
    if (prefix == kXmlPrefix) {
      uri = kXmlUri;
      return true;
    }
    uri = {};
    return prefix.empty();  // no default namespace: unprefixed names have none
  };

  struct Frame {
    const DomElement* element;
    std::size_t next;       // next content item to write
    std::size_t scopeSize;  // bindings to drop at the end tag
  };
  std::vector<Frame> stack;
  std::u16string scratch;
  auto put = [&](std::u16string_view s) { plat::AppendUtf16AsUtf8(out, s); };
  auto putAttribute = [&](std::u16string_view name, std::u16string_view value) {
    scratch.clear();
    scratch.push_back(u' ');
    scratch.append(name);
    scratch.append(u"=\"");
    AppendEscapedAttribute(scratch, value);
    scratch.push_back(u'"');
    put(scratch);
  };

  auto open = [&](const DomElement* e) {
    const std::size_t mark = scope.size();
    std::u16string_view declared;
    for (const DomAttribute& a : e->attributes()) {
      if (IsDeclaration(a.name, declared)) scope.push_back(Binding{std::u16string(declared), a.value});
    }
    scratch.assign(u"<");
    scratch.append(e->qName());
    put(scratch);
    // The element's own namespace, declared here when the scope lacks it.
    const std::u16string_view prefix = PrefixOf(e->qName());
    std::u16string_view bound;
    if (!lookup(prefix, bound) || bound != e->namespaceURI()) {
      for (std::size_t i = mark; i < scope.size(); ++i) {
        if (scope[i].prefix == prefix) ThrowFilterError(flt::error::kGeneralFailure);
      }
      if (prefix == kXmlPrefix || (!prefix.empty() && e->namespaceURI().empty())) {
        ThrowFilterError(flt::error::kGeneralFailure);
      }
      std::u16string name = prefix.empty() ? std::u16string(u"xmlns")
                                           : u"xmlns:" + std::u16string(prefix);
      putAttribute(name, e->namespaceURI());
      scope.push_back(Binding{std::u16string(prefix), e->namespaceURI()});
    }
    for (const DomAttribute& a : e->attributes()) {
      std::u16string_view p = PrefixOf(a.name);
      if (!p.empty() && p != u"xmlns") {
        std::u16string_view uri;
        if (!lookup(p, uri) || uri.empty()) ThrowFilterError(flt::error::kGeneralFailure);
      }
      putAttribute(a.name, a.value);
    }
    if (e->content().empty()) {
      out.append("/>");
      scope.resize(mark);
      return;
    }
    out.push_back('>');
    stack.push_back(Frame{e, 0, mark});
  };

  open(root_.get());
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.element->content().size()) {
      scratch.assign(u"</");
      scratch.append(f.element->qName());
      scratch.push_back(u'>');
      put(scratch);
      scope.resize(f.scopeSize);
      stack.pop_back();
      continue;
    }
    const DomContent& c = f.element->content()[f.next++];
    if (c.element) {
      open(c.element.get());  // may grow the stack: f is not used after this
    } else {
      scratch.clear();
      AppendEscapedText(scratch, c.text);
      put(scratch);
    }
  }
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

// A new element; one in the namespace of `parent` shares the parent's URI.
std::unique_ptr<DomElement> NewElement(std::int32_t elementIndex, const char16_t* prefix,
                                       std::u16string_view uri,
                                       const DomElement* parent = nullptr) {
  std::u16string qName = QualifiedName(prefix, CheckedElementName(elementIndex));
  if (parent != nullptr && parent->namespaceURI() == uri)
    return std::make_unique<DomElement>(std::move(qName), *parent);
  return std::make_unique<DomElement>(std::move(qName), std::u16string(uri));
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
  if (depth > 0) s.append(kTabs.substr(0, static_cast<std::size_t>(depth < 254 ? depth : 254)));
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

void CDomNode::Close(bool last) {
  if (closed) return;
  if (parent != nullptr) {
    Require(parent->element);
    Require(pending_.get());
    parent->element->AppendText(MakeIndent(depth));
    parent->element->AppendChild(std::move(pending_));
    if (last) parent->element->AppendText(MakeIndent(depth - 1));
  } else {
    Require(document);
    Require(pending_.get());
    document->SetRoot(std::move(pending_));
  }
  closed = true;
}

void CDomNode::CloseAll(bool last) {
  if (closed) return;
  // Post-order walk with an explicit stack: children first, in order.
  struct Item {
    CDomNode* node;
    CDomNode* nextChild;
    bool last;
  };
  std::vector<Item> stack;
  stack.push_back(Item{this, firstChild, last});
  while (!stack.empty()) {
    Item& top = stack.back();
    CDomNode* c = top.nextChild;
    while (c != nullptr && c->closed) c = c->nextSibling;
    if (c != nullptr) {
      top.nextChild = c->nextSibling;
      stack.push_back(Item{c, c->firstChild, c->nextSibling == nullptr});
      continue;
    }
    top.node->Close(top.last);
    stack.pop_back();
  }
}

void CDomNode::Finish() {
  CloseAll(false);
  FreeChildren();
}

CDomNode* CDomNode::DropIfEmpty() {
  if (firstChild != nullptr || parent == nullptr) return this;
  DestroySubtree();
  delete this;
  return nullptr;
}

std::int32_t CDomNode::CountChildren() const noexcept {
  std::int32_t n = 0;
  for (const CDomNode* c = firstChild; c != nullptr; c = c->nextSibling) ++n;
  return n;
}

void CDomNode::Unlink() noexcept {
  if (parent != nullptr) {
    if (parent->firstChild == this) parent->firstChild = nextSibling;
    if (parent->lastChild == this) parent->lastChild = previousSibling;
  }
  if (previousSibling != nullptr) previousSibling->nextSibling = nextSibling;
  if (nextSibling != nullptr) nextSibling->previousSibling = previousSibling;
  parent = previousSibling = nextSibling = nullptr;
}

void CDomNode::FreeSubtree(CDomNode* node) noexcept {
  // Deletes node and its descendants; each node is deleted after its
  // children have been moved onto the work list.
  std::vector<CDomNode*> work{node};
  while (!work.empty()) {
    CDomNode* n = work.back();
    work.pop_back();
    for (CDomNode* c = n->firstChild; c != nullptr; c = c->nextSibling) work.push_back(c);
    delete n;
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
  document_.reset();
  if (root_ != nullptr) {
    // Elements still pending belong to their nodes and go with them.
    CDomNode::FreeSubtree(root_);
  }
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
  document_->Save(s->bytes);
  if (s->bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
    ThrowFilterError(flt::error::kWriteError);
  }
  stream = std::move(s);
}
