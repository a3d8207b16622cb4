/*
 * Builds the stored tree from SAX events and answers lookups on it. Both loaders empty the
 * document, then run a SaxReader whose events go to a builder that writes straight into the
 * document's nodes. The builder keeps a stack of open elements and a text buffer, and the buffer
 * must be flushed before each change of the stack so that text lands in the right parent, in
 * document order.
 */
#include "xml/stored_xml.h"

#include "xml/sax_reader.h"

namespace xml {

const StoredNode* StoredNode::nextSibling() const noexcept {
  // The root has no parent, hence no siblings. Elsewhere the index stored by Attach finds the
  // neighbour without a search.
  if (parent_ == nullptr) return nullptr;
  const auto& siblings = parent_->children_;
  std::size_t next = indexInParent_ + 1;
  return next < siblings.size() ? siblings[next] : nullptr;
}

const StoredAttribute* StoredNode::getNamedItem(std::u16string_view qName) const noexcept {
  for (const StoredAttribute& a : attributes_) {
    if (a.qName == qName) return &a;
  }
  return nullptr;
}

// stack_ runs from the root to the innermost open element. Its pointers stay valid as nodes are
// added because a deque does not move its elements on emplace_back.
class StoredTreeBuilder final : public ISaxContentHandler {
 public:
  explicit StoredTreeBuilder(StoredXmlDocument& doc) : doc_(doc) {}

  HRESULT startDocument() override { return S_OK; }
  HRESULT endDocument() override {
    FlushText();
    return S_OK;
  }
  HRESULT startElement(std::u16string_view uri, std::u16string_view local,
                       std::u16string_view qName, const ISaxAttributes& attrs) override {
    FlushText();
    StoredNode& n = doc_.nodes_.emplace_back();
    n.type_ = StoredNode::Type::kElement;
    n.qName_.assign(qName);
    n.baseName_.assign(local);
    n.uri_.assign(uri);
    const std::int32_t count = attrs.getLength();
    n.attributes_.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
      std::u16string_view au, al, aq, av;
      attrs.getName(i, au, al, aq);
      attrs.getValue(i, av);
      StoredAttribute& a = n.attributes_.emplace_back();
      a.qName.assign(aq);
      a.value.assign(av);
      // Declarations get their names here, not from the reader: "xmlns:p" gives base name "p", and
      // a name of length 5 can only be "xmlns" itself.
      if (aq == u"xmlns" || aq.substr(0, 6) == u"xmlns:") {
        a.baseName.assign(aq.size() == 5 ? aq : aq.substr(6));
        a.uri = kXmlnsNamespaceUri;
      } else {
        a.baseName.assign(al);
        a.uri.assign(au);
      }
    }
    // Attach before the push, while the top of the stack is still the parent.
    Attach(n);
    stack_.push_back(&n);
    return S_OK;
  }
  HRESULT endElement(std::u16string_view, std::u16string_view, std::u16string_view) override {
    // Flush before the pop, or the closing element's last text would go to its parent.
    FlushText();
    if (!stack_.empty()) stack_.pop_back();
    return S_OK;
  }
  HRESULT characters(std::u16string_view chunk) override {
    if (!stack_.empty()) text_.append(chunk);
    return S_OK;
  }

 private:
  void Attach(StoredNode& n) {
    if (stack_.empty()) {
      doc_.root_ = &n;
      return;
    }
    StoredNode* p = stack_.back();
    n.parent_ = p;
    n.indexInParent_ = p->children_.size();
    p->children_.push_back(&n);
  }

  // Turns the joined chunks into one text node. A single character other than white space keeps
  // the whole run, its surrounding spaces included.
  void FlushText() {
    if (text_.empty()) return;
    bool keep = doc_.preserveWhiteSpace_;
    if (!keep) {
      for (char16_t c : text_) {
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') {
          keep = true;
          break;
        }
      }
    }
    if (keep && !stack_.empty()) {
      StoredNode& t = doc_.nodes_.emplace_back();
      t.type_ = StoredNode::Type::kText;
      t.text_ = std::move(text_);
      Attach(t);
    }
    // Also makes the moved-from string a known empty one for the next run.
    text_.clear();
  }

  StoredXmlDocument& doc_;
  std::vector<StoredNode*> stack_;
  std::u16string text_;
};

namespace {

template <class F>
bool LoadWith(StoredXmlDocument& doc, F&& parse) {
  SaxReader reader;
  StoredTreeBuilder builder(doc);
  reader.putContentHandler(&builder);
  return parse(reader) == SaxResult::kOk;
}

}  // namespace

bool StoredXmlDocument::loadXML(std::u16string_view text) {
  // This frees the previous tree, so node pointers from an earlier load die here, and the text
  // passed in must not view a string of this document.
  nodes_.clear();
  root_ = nullptr;
  bool ok = LoadWith(*this, [&](SaxReader& r) { return r.Parse(text); });
  // The builder may have added nodes before the parse failed, so the partial tree is dropped.
  if (!ok || root_ == nullptr) {
    nodes_.clear();
    root_ = nullptr;
    return false;
  }
  return true;
}

bool StoredXmlDocument::loadBytes(const void* bytes, std::size_t size) {
  nodes_.clear();
  root_ = nullptr;
  bool ok = LoadWith(*this, [&](SaxReader& r) { return r.Parse(bytes, size); });
  if (!ok || root_ == nullptr) {
    nodes_.clear();
    root_ = nullptr;
    return false;
  }
  return true;
}

}  // namespace xml
