// A lean SAX scanner for the importer's first look at a large part.  For a
// well-formed UTF-8 document it reports exactly the events SaxReader reports
// (the same names, namespace declarations as attributes, the same text once
// chunks are joined, skippedElements for declined content), but it is built
// for reading past declined content quickly: a declined subtree is passed
// over with a byte search, its start tags only counted.
//
// It is not the judge of well-formedness: it finds the errors that change the
// shape of the tree (unbalanced or mismatched tags, broken tag names, quotes,
// references and names, an undeclared prefix, text outside the root, too
// deep a nesting) and leaves the rest (character classes, duplicate
// attributes, byte sequences) to the full reader that reads the part again.
// A start tag's attributes are read only when a handler asks for them (or
// the tag may declare a namespace): elsewhere, as in declined content, only
// the tag's end is found and its quoted values counted against the limit.
// A document it does not read (another encoding, a document type
// declaration, anything unexpected before the root element) is left before
// any event, with kUnsupported, for SaxReader to read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "xml/sax_reader.h"

namespace xml {

// Error codes of SaxErrorInfo::code: what the scanner finds malformed, and a
// start tag with more attributes than the limit.
inline constexpr std::int32_t kSaxErrorMalformed = -5;
inline constexpr std::int32_t kSaxErrorTooManyAttributes = -6;

class SaxScanner {
 public:
  SaxScanner();
  ~SaxScanner();
  SaxScanner(const SaxScanner&) = delete;
  SaxScanner& operator=(const SaxScanner&) = delete;

  void putContentHandler(ISaxContentHandler* handler) noexcept { content_ = handler; }
  void putErrorHandler(ISaxErrorHandler* handler) noexcept { errors_ = handler; }
  // Elements nested deeper than this are a fatal error (at least 1).
  void setMaxDepth(std::uint32_t depth) noexcept { maxDepth_ = depth ? depth : 1; }
  // A start tag with more attributes (declarations included) than this is a
  // fatal error.  libxml2 checks a tag's attributes against one another, a
  // cost that grows with the square of their number: this bounds it for the
  // parts the scanner reads before the reader does.  No real document comes
  // near the default.
  static constexpr std::uint32_t kDefaultMaxAttributes = 10000;
  void setMaxAttributes(std::uint32_t count) noexcept { maxAttributes_ = count; }

  // As SaxReader::Parse, plus kUnsupported: nothing was reported and the
  // document should be read by SaxReader from its start.  Pieces may end
  // anywhere.  An exception thrown by a handler or by the source is passed
  // on once the scanner has left its state clean.
  SaxResult Parse(ISaxByteSource& source);
  SaxResult Parse(const void* bytes, std::size_t size);

  // The error of the last parse that ended with kFatal.
  const SaxErrorInfo& lastError() const noexcept { return lastError_; }

  struct Impl;

 private:
  ISaxContentHandler* content_ = nullptr;
  ISaxErrorHandler* errors_ = nullptr;
  std::uint32_t maxDepth_ = SaxReader::kDefaultMaxDepth;
  std::uint32_t maxAttributes_ = kDefaultMaxAttributes;
  SaxErrorInfo lastError_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace xml
