// Turning SAX events back into XML text: the writer used to capture a subtree
// as a UTF-16 string, and a mutable attribute list to feed it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xml/sax_reader.h"

namespace xml {

// An attribute list built by the caller (clear, then add in order).
class MutableAttributes final : public ISaxAttributes {
 public:
  void clear() noexcept { items_.clear(); }
  // The type is accepted for the caller's convenience and not kept.
  HRESULT addAttribute(std::u16string_view uri, std::u16string_view localName,
                       std::u16string_view qName, std::u16string_view type,
                       std::u16string_view value);

  std::int32_t getLength() const noexcept override {
    return static_cast<std::int32_t>(items_.size());
  }
  HRESULT getName(std::int32_t index, std::u16string_view& uri, std::u16string_view& localName,
                  std::u16string_view& qName) const noexcept override;
  HRESULT getValue(std::int32_t index, std::u16string_view& value) const noexcept override;

 private:
  struct Item {
    std::u16string uri, local, qName, value;
  };
  std::vector<Item> items_;
};

// Writes the events it receives as XML text.  Element and attribute names
// are written as their qualified names; text is escaped (& < > and CR),
// attribute values are double-quoted with & < " and TAB, LF, CR escaped;
// characters that XML 1.0 forbids are dropped.  An element without content is
// written as an empty-element tag.
class XmlTextWriter final : public ISaxContentHandler {
 public:
  // put_output resets the output; output() is the text written so far (call
  // flush() first to close a start tag still open).  `startTagOpen` says
  // that `initial` ends inside a start tag (after its last attribute), as
  // the output of startElement does.
  void put_output(std::u16string_view initial = {}, bool startTagOpen = false) {
    out_.assign(initial);
    pendingClose_ = startTagOpen;
  }
  const std::u16string& output();
  void put_omitXMLDeclaration(bool omit) noexcept { omitDeclaration_ = omit; }
  void flush() { CloseStartTag(); }

  HRESULT startDocument() override;
  HRESULT endDocument() override;
  HRESULT startElement(std::u16string_view uri, std::u16string_view localName,
                       std::u16string_view qName, const ISaxAttributes& attributes) override;
  HRESULT endElement(std::u16string_view uri, std::u16string_view localName,
                     std::u16string_view qName) override;
  HRESULT characters(std::u16string_view chunk) override;

 private:
  void CloseStartTag() {
    if (pendingClose_) {
      out_.push_back(u'>');
      pendingClose_ = false;
    }
  }

  std::u16string out_;
  bool omitDeclaration_ = false;
  bool pendingClose_ = false;
};

// Escaping shared with the DOM serialiser.  Code units that XML 1.0 forbids
// (controls other than TAB, LF, CR; U+FFFE, U+FFFF; lone surrogates) are
// dropped.
void AppendEscapedText(std::u16string& out, std::u16string_view text);
void AppendEscapedAttribute(std::u16string& out, std::u16string_view value);
// True when the character at s[i] (with its pair) may appear in XML 1.0;
// `units` receives 1 or 2.
bool IsXmlChar(std::u16string_view s, std::size_t i, std::size_t& units) noexcept;

}  // namespace xml
