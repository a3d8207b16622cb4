// The export's XML writer: a small DOM of our own (elements, attributes, text)
// with its serialiser, and the writer tree (CLumDomTree / CDomNode) that the
// part writers build.
//
// Children added to a CDomNode enter the DOM only when the tree is finished,
// in the order they were added, each preceded by a newline and one tab per
// level; a writer may instead commit a complete subtree, which is then
// written out at once as UTF-8 and freed, keeping its place among its
// siblings, so that the saved bytes are the same.  Saving writes UTF-8 with
// the declaration standalone="yes", escapes text and attribute values, drops
// characters that XML 1.0 forbids and declares every element namespace that
// is not declared in scope.  Nothing here recurses on the depth of a tree.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "xml/name_tables.h"

class CLumPackagePart;

namespace xml {

class DomElement;
class Serializer;

// Content written out in advance (UTF-8), in pieces of about a mebibyte so
// that a long part never needs one large block.
class WrittenChunks {
 public:
  bool Empty() const noexcept { return chunks_.empty(); }
  std::size_t Count() const noexcept { return chunks_.size(); }
  template <class F>
  void ForEach(F&& f) const {
    for (const std::unique_ptr<std::string>& c : chunks_) f(*c);
  }
  // The piece to append to: the last one while it has room, else a new one.
  std::string& Tail();
  // Moves the other's pieces after these.
  void Append(WrittenChunks&& other);
  // Moves the pieces to the end of the element's content; returns their
  // byte count.
  std::size_t MoveInto(DomElement& element);

 private:
  std::vector<std::unique_ptr<std::string>> chunks_;
};

// One item of an element's content: a text node, a child element, or a
// stretch of content already written out (UTF-8, see CDomNode::Commit).
struct DomContent {
  std::unique_ptr<DomElement> element;  // null for a text node
  std::u16string text;
  std::unique_ptr<std::string> written;  // set for written content
};

struct DomAttribute {
  std::u16string name;  // as written: plain or prefix:name
  std::u16string value;
};

class DomElement {
 public:
  // An element with a name of the caller's: the element keeps its own copy.
  DomElement(std::u16string_view qName, std::u16string uri)
      : ownName_(std::make_unique<const std::u16string>(qName)),
        qName_(ownName_.get()),
        uri_(ShareUri(std::move(uri))) {}
  // An element in the namespace of `sibling`, sharing its URI text: most
  // elements of a part are in their parent's namespace, so the URI is held
  // once instead of once per element.
  DomElement(const std::u16string* internedName, const DomElement& sibling)
      : qName_(internedName), uri_(sibling.uri_) {}
  DomElement(const std::u16string* internedName, std::u16string uri)
      : qName_(internedName), uri_(ShareUri(std::move(uri))) {}
  ~DomElement();
  DomElement(const DomElement&) = delete;
  DomElement& operator=(const DomElement&) = delete;

  const std::u16string& qName() const noexcept { return *qName_; }
  // The process-wide copy of a name: the names of the element table (with
  // the writers' prefixes) are held once, not once per element.  Interned
  // names live as long as the process.
  static const std::u16string* InternName(std::u16string_view name);
  const std::u16string& namespaceURI() const noexcept { return *uri_; }
  const std::vector<DomAttribute>& attributes() const noexcept { return attributes_; }
  const std::vector<DomContent>& content() const noexcept { return content_; }

  // Sets or replaces the attribute of that name.
  void SetAttribute(std::u16string_view name, std::u16string_view value);
  const DomAttribute* FindAttribute(std::u16string_view name) const noexcept;
  // Replaces the content by the text (no text node for an empty text).
  void SetText(std::u16string_view text);
  void AppendText(std::u16string_view text);
  DomElement* AppendChild(std::unique_ptr<DomElement> child);
  // Appends content written in advance.
  void AppendWritten(std::unique_ptr<std::string> bytes);
  // Makes room for that many more content items.
  void ReserveContent(std::size_t more);

 private:
  friend class Serializer;
  static std::shared_ptr<const std::u16string> ShareUri(std::u16string uri);

  std::unique_ptr<const std::u16string> ownName_;  // a name of the caller's
  const std::u16string* qName_;                // interned or ownName_, never null
  std::shared_ptr<const std::u16string> uri_;  // never null
  std::vector<DomAttribute> attributes_;
  std::vector<DomContent> content_;
};

class DomDocument {
 public:
  void AddXmlDeclaration() noexcept { declaration_ = true; }
  bool HasDeclaration() const noexcept { return declaration_; }
  DomElement* Root() const noexcept { return root_.get(); }
  // Places the root element (a second root raises filter error 9).
  DomElement* SetRoot(std::unique_ptr<DomElement> root);
  // Appends the saved form (UTF-8) to out.  An attribute whose prefix is not
  // declared in scope, or an element whose prefix is bound to another URI on
  // the element itself, raises filter error 9.
  void Save(std::string& out) const;
  // The same, releasing content written in advance as soon as it has been
  // copied, so that the saved bytes are not held twice.  The document can
  // be saved only once after that (a second save raises filter error 9).
  void SaveReleasing(std::string& out);
  // Bytes of content written in advance and not yet released.
  std::size_t WrittenBytes() const noexcept { return writtenBytes_; }
  void AddWrittenBytes(std::size_t n) noexcept { writtenBytes_ += n; }
  void DropWrittenBytes(std::size_t n) noexcept { writtenBytes_ -= std::min(n, writtenBytes_); }

 private:
  bool declaration_ = false;
  bool released_ = false;
  std::size_t writtenBytes_ = 0;
  std::unique_ptr<DomElement> root_;
};

// The bytes of a saved document.
struct DomStream {
  std::string bytes;
};

// Values of SetAttributeVariant.
using DomVariant = std::variant<std::u16string, std::int32_t, std::uint32_t, std::int64_t, float,
                                bool>;

}  // namespace xml

using xml::DomDocument;
using xml::DomElement;

// Documents and elements -------------------------------------------------------

bool CreateDomDocument(std::unique_ptr<DomDocument>& document);
void AddXmlDeclaration(DomDocument* document);
// Creates the root element (ElementNameTable entry; an index outside 0..521
// raises filter error 9), with its namespace declarations (rows with a
// non-empty prefix, in order) and an mc:Ignorable list when not empty.  The
// element is returned, not yet placed in the document.
std::unique_ptr<DomElement> CreateRootElement(DomDocument* document, std::int32_t elementIndex,
                                              const char16_t* prefix, const char16_t* uri,
                                              std::span<const FR_NAMESPACE> namespaces,
                                              std::u16string_view ignorable);
void AddNamespaceDeclarations(std::span<const FR_NAMESPACE> namespaces, DomElement* root,
                              DomDocument* document, std::u16string_view ignorable);
// Creates an element and appends it to the parent at once (no indentation).
// A null URI takes the parent's.
DomElement* AppendElement(DomDocument* document, DomElement* parent, std::int32_t elementIndex,
                          const char16_t* prefix, const char16_t* uri);
void AppendTextNode(DomDocument* document, DomElement* parent, std::u16string_view text);
// Appends the element to the parent; nothing when either is null.
void AppendChildNode(std::unique_ptr<DomElement> child, DomElement* parent);
std::u16string MakeTabs(std::int32_t n);
std::u16string MakeIndent(std::int32_t depth);

// Attributes (created by name only, without a namespace URI of their own) --

void SetAttribute(DomDocument* d, DomElement* e, std::u16string_view name,
                  std::u16string_view value);
void SetAttributeAnsi(DomDocument* d, DomElement* e, std::u16string_view name,
                      std::string_view value);
void SetAttributeInt(DomDocument* d, DomElement* e, std::u16string_view name, std::int32_t value);
void SetAttributeUInt(DomDocument* d, DomElement* e, std::u16string_view name,
                      std::uint32_t value);
void SetAttributeInt64(DomDocument* d, DomElement* e, std::u16string_view name,
                       std::int64_t value);
void SetAttributeFloat(DomDocument* d, DomElement* e, std::u16string_view name, float value);
void SetAttributeBool(DomDocument* d, DomElement* e, std::u16string_view name, bool value);
void SetAttributeVariant(DomDocument* d, DomElement* e, std::u16string_view name,
                         const xml::DomVariant& value);
void SetEmptyAttribute(DomDocument* d, DomElement* e, std::u16string_view name);
void SetPrefixedAttribute(DomDocument* d, DomElement* e, const char16_t* prefix,
                          std::u16string_view name, std::u16string_view value);
void SetPrefixedAttributeInt(DomDocument* d, DomElement* e, const char16_t* prefix,
                             std::u16string_view name, std::int32_t value);
void SetPrefixedAttributeVariant(DomDocument* d, DomElement* e, const char16_t* prefix,
                                 std::u16string_view name, const xml::DomVariant& value);
// The text of a float value: at most seven significant digits, '.' always.
std::u16string FormatDomFloat(float value);

// The writer tree -----------------------------------------------------------

class CDomNode {
 public:
  CDomNode(const CDomNode&) = delete;
  CDomNode& operator=(const CDomNode&) = delete;

  // Creates element prefix:name (name alone without a prefix) in the URI, or
  // in this node's namespace when the URI is null, and links it as the last
  // child.  An index outside 0..521 raises filter error 9.
  CDomNode* AddChild(std::int32_t elementIndex, const char16_t* prefix = nullptr,
                     const char16_t* uri = nullptr);
  void SetText(std::u16string_view text);
  void SetTextInt(std::int32_t value);
  // Places this node's element in its parent's element (the root's in the
  // document): a newline and one tab per level of depth, the element, then
  // the committed siblings waiting behind it, and with `last` the newline
  // and tabs that close the parent.  Its linked children are left to be
  // closed on their own.
  void Close(bool last);
  // Closes every unclosed node of the subtree, children before their
  // parents and in order, each child with `last` set exactly when it has no
  // next sibling, then this node with `last`.  Close and CloseAll are the
  // steps of Finish: writers finish or commit, and close nothing themselves.
  void CloseAll(bool last);
  // CloseAll without `last`, then frees the child nodes (their elements stay
  // in the document).  Called once on the root node of a part.
  void Finish();
  // Writes out a complete subtree at once.  Its elements and nodes are
  // freed, this node too (the pointer is dead afterwards, and the node no
  // longer counts among its parent's children), and its UTF-8 bytes take its
  // place among its parent's children.  The saved document is the one that
  // Finish on the whole tree gives, whatever the order of the commits: a
  // subtree committed while an earlier sibling is still open waits behind
  // that sibling and enters the parent with it.  So a writer may commit any
  // subtree it will not touch again (a paragraph, a row, a table), in any
  // order, and a long part is never held as a tree.  On the root node it is
  // Finish.  A commit that fails (filter error 9 for an undeclared attribute
  // prefix) leaves the tree as it was.
  void Commit();
  // Destroys and frees a non-root node without children (linked or
  // committed); returns null then, else this node.  Committed siblings that
  // waited behind it keep their place.
  CDomNode* DropIfEmpty();
  std::int32_t CountChildren() const noexcept;
  // Releases the element (when not yet placed), frees every child node and
  // unlinks this node from its parent and siblings.
  void DestroySubtree();
  void SetOpacity(std::uint8_t alpha);

  // Attribute shortcuts on this node's element.
  void SetAttribute(std::u16string_view name, std::u16string_view value) {
    ::SetAttribute(document, element, name, value);
  }
  void SetAttributeInt(std::u16string_view name, std::int32_t value) {
    ::SetAttributeInt(document, element, name, value);
  }
  void SetPrefixedAttribute(const char16_t* prefix, std::u16string_view name,
                            std::u16string_view value) {
    ::SetPrefixedAttribute(document, element, prefix, name, value);
  }

  CDomNode* parent = nullptr;
  CDomNode* previousSibling = nullptr;
  CDomNode* nextSibling = nullptr;
  CDomNode* firstChild = nullptr;
  CDomNode* lastChild = nullptr;
  CLumPackagePart* owner = nullptr;
  DomElement* element = nullptr;    // the node's element (placed or not)
  DomDocument* document = nullptr;  // not owned
  std::int32_t depth = 0;
  bool closed = false;

 private:
  friend class CLumDomTree;
  friend class xml::Serializer;
  CDomNode() = default;
  ~CDomNode() = default;
  // Unlinks this node; the committed siblings waiting behind it go to the
  // sibling before it, or ahead of the parent's linked children.
  void Unlink();
  void FreeChildren() noexcept;
  static void FreeSubtree(CDomNode* node) noexcept;
  // The one rule of where the pieces of a subtree go when it is closed,
  // whether into the document (Close, CloseAll, Finish) or written out
  // (Commit): see Place in dom.cpp.  The sink is told each piece in
  // document order.
  struct DomSink;
  struct WriteSink;
  template <class Sink>
  void Place(Sink& sink, bool last, bool descend);

  std::unique_ptr<DomElement> pending_;  // the element until it is placed
  bool committedChildren_ = false;       // some child was committed
  // Bytes of committed children that come before every linked child.
  xml::WrittenChunks written_;
  // Bytes of committed later siblings that wait behind this node.
  xml::WrittenChunks following_;
};

class CLumDomTree {
 public:
  // A tree with an empty root node and a document with its declaration.
  static std::shared_ptr<CLumDomTree> Create(CLumPackagePart* owner);
  ~CLumDomTree();
  CLumDomTree(const CLumDomTree&) = delete;
  CLumDomTree& operator=(const CLumDomTree&) = delete;

  void CreateRoot(std::int32_t elementIndex, const char16_t* prefix, const char16_t* uri,
                  std::span<const FR_NAMESPACE> namespaces = {},
                  std::u16string_view ignorable = {});
  CDomNode* Root() noexcept { return root_; }
  DomDocument* Document() noexcept { return document_.get(); }
  // Replaces the stream in the cell by a new one holding the saved document.
  // A document of 4 GiB or more raises filter error 5.
  void SaveToStream(std::unique_ptr<xml::DomStream>& stream) const;

 private:
  CLumDomTree() = default;
  std::unique_ptr<DomDocument> document_;
  CDomNode* root_ = nullptr;
};
