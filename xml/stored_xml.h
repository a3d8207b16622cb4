// Reading stored XML (content-control properties, stored drawings): a string
// is loaded into a small read-only tree of elements and text nodes that the
// exporter walks by children, attributes, names, namespace URIs and values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace xml {

inline constexpr char16_t kXmlnsNamespaceUri[] = u"http://www.w3.org/2000/xmlns/";

struct StoredAttribute {
  std::u16string qName;
  std::u16string baseName;  // local name; the prefix for "xmlns:p", "xmlns" for "xmlns"
  std::u16string uri;       // empty when unprefixed; the xmlns URI for declarations
  std::u16string value;
};

class StoredNode {
 public:
  enum class Type { kElement, kText };

  Type type() const noexcept { return type_; }
  bool isElement() const noexcept { return type_ == Type::kElement; }
  // Element names; empty for text nodes.
  const std::u16string& qName() const noexcept { return qName_; }
  const std::u16string& baseName() const noexcept { return baseName_; }
  // Namespace URI; hasNamespace() is false for an element without one.
  const std::u16string& namespaceURI() const noexcept { return uri_; }
  bool hasNamespace() const noexcept { return !uri_.empty(); }
  // The text of a text node.
  const std::u16string& nodeValue() const noexcept { return text_; }

  const StoredNode* parent() const noexcept { return parent_; }
  const std::vector<const StoredNode*>& childNodes() const noexcept { return children_; }
  const StoredNode* firstChild() const noexcept {
    return children_.empty() ? nullptr : children_.front();
  }
  const StoredNode* nextSibling() const noexcept;

  // Attributes in document order, namespace declarations included.
  const std::vector<StoredAttribute>& attributes() const noexcept { return attributes_; }
  // The attribute of this qualified name, or null.
  const StoredAttribute* getNamedItem(std::u16string_view qName) const noexcept;

 private:
  friend class StoredXmlDocument;
  friend class StoredTreeBuilder;
  Type type_ = Type::kElement;
  std::u16string qName_, baseName_, uri_, text_;
  std::vector<StoredAttribute> attributes_;
  const StoredNode* parent_ = nullptr;
  std::size_t indexInParent_ = 0;
  std::vector<const StoredNode*> children_;
};

class StoredXmlDocument {
 public:
  // When off, text nodes made only of white space are not kept.
  void put_preserveWhiteSpace(bool preserve) noexcept { preserveWhiteSpace_ = preserve; }
  // Loads the text (its declared encoding is ignored); false when it is not
  // well-formed, the document then being empty.
  bool loadXML(std::u16string_view text);
  // Loads bytes (encoding from the byte-order mark or the declaration).
  bool loadBytes(const void* bytes, std::size_t size);
  const StoredNode* documentElement() const noexcept { return root_; }

 private:
  friend class StoredTreeBuilder;
  bool preserveWhiteSpace_ = true;
  std::deque<StoredNode> nodes_;  // all nodes; freed flat, whatever the depth
  const StoredNode* root_ = nullptr;
};

}  // namespace xml
