// SAX reader over libxml2's SAX2 parser, shaped for the importer: names and
// values as UTF-16, namespace declarations reported as attributes, text in
// chunks, one fatal error with line and column, and a callback that stops the
// parse.
//
// Safety: a DOCTYPE is a fatal error (so no entity can be declared and only
// the predefined and character entities exist), no external entity or network
// access, and a limit on element depth.  Every callback into our handlers runs
// inside a catch: an exception is kept, the parser stopped, and the exception
// rethrown from Parse once the parser has returned, so nothing unwinds through
// the parser's C frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace xml {

// Attributes of one start tag.  Views stay valid during the callback only.
class ISaxAttributes {
 public:
  virtual ~ISaxAttributes() = default;
  virtual std::int32_t getLength() const noexcept = 0;
  // E_INVALIDARG for an index out of range (the views are then emptied).
  virtual HRESULT getName(std::int32_t index, std::u16string_view& uri,
                          std::u16string_view& localName,
                          std::u16string_view& qName) const noexcept = 0;
  virtual HRESULT getValue(std::int32_t index, std::u16string_view& value) const noexcept = 0;
  // How many entries, from the first, are namespace declarations; 0 when the
  // attributes do not say (declarations may then stand anywhere).
  virtual std::int32_t getDeclarationCount() const noexcept { return 0; }
};

// Receiver of the document events.  A failed HRESULT stops the parse at once:
// no further event, not even endDocument.  S_FALSE from startElement asks
// that the element's content (its descendants and text) not be reported:
// skippedElements then tells how many elements started inside it, just
// before the element's own endElement.
//
// Within one parse, element and attribute names, prefixed names and namespace
// URIs are converted once: the same text always arrives as a view with the
// same data pointer, so a handler may memoise lookups on it (SaxNameMemo).
// The pointers are valid until the parse returns.
class ISaxContentHandler {
 public:
  virtual ~ISaxContentHandler() = default;
  virtual HRESULT startDocument() = 0;
  virtual HRESULT endDocument() = 0;
  virtual HRESULT startElement(std::u16string_view uri, std::u16string_view localName,
                               std::u16string_view qName, const ISaxAttributes& attributes) = 0;
  virtual HRESULT endElement(std::u16string_view uri, std::u16string_view localName,
                             std::u16string_view qName) = 0;
  virtual HRESULT characters(std::u16string_view chunk) = 0;
  virtual HRESULT skippedElements(std::uint32_t count) {
    (void)count;
    return S_OK;
  }
  // False when characters reported now would be ignored: the reader need
  // not convert them (a malformed reference among them is still an error).
  virtual bool wantsCharacters() const noexcept { return true; }
};

// Error codes of SaxErrorInfo::code besides libxml2's own error numbers.
inline constexpr std::int32_t kSaxErrorDoctype = -1;    // a DOCTYPE was found
inline constexpr std::int32_t kSaxErrorTooDeep = -2;    // element depth limit passed
inline constexpr std::int32_t kSaxErrorNoMemory = -3;   // the parser ran out of memory
inline constexpr std::int32_t kSaxErrorTooLarge = -4;   // input too large for the parser

struct SaxErrorInfo {
  std::int32_t line = 0;
  std::int32_t column = 0;
  std::int32_t code = 0;  // libxml2 error number, or one of kSaxError*
  std::string message;    // UTF-8, for diagnostics only
};

class ISaxErrorHandler {
 public:
  virtual ~ISaxErrorHandler() = default;
  // Called once for the first well-formedness error; the parse then ends.
  virtual void fatalError(const SaxErrorInfo& error) = 0;
};

enum class SaxResult : std::int32_t {
  kOk = 0,            // the document was read to its end
  kFatal = 1,         // not well-formed, refused (DOCTYPE, depth) or out of memory
  kAborted = 2,       // a handler returned a failure
  kSourceFailed = 3,  // the byte source could not give the rest of the document
  kUnsupported = 4,   // (SaxScanner only) not read: nothing was reported
};

// Bytes of a document in pieces, pulled by SaxReader::Parse as it needs them.
class ISaxByteSource {
 public:
  virtual ~ISaxByteSource() = default;
  // The next piece (valid until the next call): true with size 0 at the end
  // of the document; false when the source failed, which ends the parse
  // without a further event (kSourceFailed).
  virtual bool Next(const std::uint8_t*& data, std::size_t& size) = 0;
};

// A document in memory, handed out in pieces of 64 KiB like any other source.
class MemoryByteSource final : public ISaxByteSource {
 public:
  MemoryByteSource(const void* bytes, std::size_t size)
      : at_(static_cast<const std::uint8_t*>(bytes)), left_(bytes != nullptr ? size : 0) {}
  bool Next(const std::uint8_t*& data, std::size_t& size) override {
    constexpr std::size_t kPiece = std::size_t{1} << 16;
    size = left_ < kPiece ? left_ : kPiece;
    data = at_;
    at_ += size;
    left_ -= size;
    return true;
  }

 private:
  const std::uint8_t* at_;
  std::size_t left_;
};

class SaxReader {
 public:
  static constexpr std::uint32_t kDefaultMaxDepth = 1024;

  SaxReader();
  ~SaxReader();
  SaxReader(const SaxReader&) = delete;
  SaxReader& operator=(const SaxReader&) = delete;

  void putContentHandler(ISaxContentHandler* handler) noexcept { content_ = handler; }
  void putErrorHandler(ISaxErrorHandler* handler) noexcept { errors_ = handler; }
  // Elements nested deeper than this are a fatal error (at least 1).
  void setMaxDepth(std::uint32_t depth) noexcept { maxDepth_ = depth ? depth : 1; }

  // Parses bytes whose encoding comes from the byte-order mark or the XML
  // declaration (UTF-8 by default).  An exception thrown by a handler is
  // rethrown here after the parser has been left.
  SaxResult Parse(const void* bytes, std::size_t size);
  // The same over bytes pulled piece by piece from `source`; pieces may end
  // anywhere, inside a character, a name or the byte-order mark.  An
  // exception thrown by the source is passed on.
  SaxResult Parse(ISaxByteSource& source);
  // Parses a UTF-16 string; its declared encoding is ignored.
  SaxResult Parse(std::u16string_view text);

  // The error reported by the last parse that ended with kFatal.
  const SaxErrorInfo& lastError() const noexcept { return lastError_; }

  struct Impl;

 private:
  SaxResult Run(ISaxByteSource& source, bool ignoreDeclaredEncoding);

  ISaxContentHandler* content_ = nullptr;
  ISaxErrorHandler* errors_ = nullptr;
  std::uint32_t maxDepth_ = kDefaultMaxDepth;
  SaxErrorInfo lastError_;
  std::unique_ptr<Impl> impl_;
};

// A direct-mapped memo of lookups keyed by the data pointer of a name view,
// for handlers that resolve names in tables.  Clear it at every
// startDocument: pointers of an earlier parse mean nothing.
class SaxNameMemo {
 public:
  void Clear() noexcept {
    for (Slot& s : slots_) s = Slot{};
  }
  template <class F>
  std::int32_t Get(std::u16string_view name, F&& lookup) {
    const auto key = reinterpret_cast<std::uintptr_t>(name.data());
    Slot& s = slots_[(key >> 3 ^ key >> 11) & (kSlots - 1)];
    if (s.key != key || s.size != name.size() || !s.used) {
      s.key = key;
      s.size = name.size();
      s.value = lookup(name);
      s.used = true;
    }
    return s.value;
  }

 private:
  static constexpr std::size_t kSlots = 512;
  struct Slot {
    std::uintptr_t key = 0;
    std::size_t size = 0;
    std::int32_t value = 0;
    bool used = false;
  };
  Slot slots_[kSlots];
};

// UTF-8 to UTF-16; ill-formed sequences become U+FFFD.  Appends to the
// output.  (The other direction is plat::AppendUtf16AsUtf8.)
void AppendUtf8AsUtf16(std::u16string& out, std::string_view utf8);

}  // namespace xml
