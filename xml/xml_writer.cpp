/*
 * Serialises SAX events by appending to a single string, with no stack of open elements, so events
 * must arrive properly nested with matching names. A start tag is left without its `>` until a
 * later call shows whether the element has content; pendingClose_ carries that state between
 * calls. Names are copied verbatim, while text and attribute values share one escaping template.
 */
#include "xml/xml_writer.h"

#include <cstdint>

namespace xml {

HRESULT MutableAttributes::addAttribute(std::u16string_view uri, std::u16string_view localName,
                                        std::u16string_view qName, std::u16string_view,
                                        std::u16string_view value) {
  // Copies the views into owned strings, so the caller's buffers need not outlive the call. Names
  // are not compared: a repeated attribute becomes a second entry.
  items_.push_back(Item{std::u16string(uri), std::u16string(localName), std::u16string(qName),
                        std::u16string(value)});
  return S_OK;
}

HRESULT MutableAttributes::getName(std::int32_t index, std::u16string_view& uri,
                                   std::u16string_view& localName,
                                   std::u16string_view& qName) const noexcept {
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) {
    uri = localName = qName = {};
    return E_INVALIDARG;
  }
  // The returned views point into items_; a later addAttribute or clear can invalidate them.
  const Item& it = items_[static_cast<std::size_t>(index)];
  uri = it.uri;
  localName = it.local;
  qName = it.qName;
  return S_OK;
}

HRESULT MutableAttributes::getValue(std::int32_t index,
                                    std::u16string_view& value) const noexcept {
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) {
    value = {};
    return E_INVALIDARG;
  }
  value = items_[static_cast<std::size_t>(index)].value;
  return S_OK;
}

// Requires i < s.size(). Callers advance by `units` to step over a whole pair: D83D DE00 gives 2.
bool IsXmlChar(std::u16string_view s, std::size_t i, std::size_t& units) noexcept {
  char16_t c = s[i];
  units = 1;
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  if (c < 0xD800) return true;
  if (c <= 0xDBFF) {
    if (i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      units = 2;
      return true;
    }
    return false;
  }
  // A low surrogate seen here was not consumed as part of a pair, so it stands alone.
  if (c <= 0xDFFF) return false;
  return c != 0xFFFE && c != 0xFFFF;
}

namespace {

// Code units below 0x40 that are written as they stand: blanks, digits and
// punctuation but the ones escaped, and in text the tab and line feed.
constexpr std::uint64_t PlainBelow40(bool attribute) {
  std::uint64_t mask = 0;
  for (unsigned c = 0x20; c < 0x40; ++c) mask |= std::uint64_t{1} << c;
  // Each bit index is a code unit: `&` is 0x26, so bit 38 is cleared and it takes the slow path.
  mask &= ~((std::uint64_t{1} << u'&') | (std::uint64_t{1} << u'<'));
  if (attribute) return mask & ~(std::uint64_t{1} << u'"');
  return (mask & ~(std::uint64_t{1} << u'>')) | (std::uint64_t{1} << u'\t') | (std::uint64_t{1} << u'\n');
}

template <bool kAttribute>
void AppendEscaped(std::u16string& out, std::u16string_view s) {
  static constexpr std::uint64_t kPlain = PlainBelow40(kAttribute);
  std::size_t run = 0;  // start of the stretch copied unchanged
  std::size_t i = 0;
  // Copies [run, end) but leaves run alone; the caller must move it past whatever it replaces or
  // drops.
  auto flush = [&](std::size_t end) { out.append(s.data() + run, end - run); };
  while (i < s.size()) {
    char16_t c = s[i];
    const char16_t* rep = nullptr;
    // The common case: nothing to do.
    if (c < 0xD800 && (c >= 0x40 || ((kPlain >> c) & 1) != 0)) {
      ++i;
      continue;
    }
    switch (c) {
      case u'&': rep = u"&amp;"; break;
      case u'<': rep = u"&lt;"; break;
      case u'>': rep = kAttribute ? nullptr : u"&gt;"; break;
      case u'"': rep = kAttribute ? u"&quot;" : nullptr; break;
      // A parser would turn a literal CR into LF, and in attributes a literal LF or TAB into a
      // space; character references survive the round trip.
      case u'\r': rep = u"&#13;"; break;
      case u'\n': rep = kAttribute ? u"&#10;" : nullptr; break;
      case u'\t': rep = kAttribute ? u"&#9;" : nullptr; break;
      default: break;
    }
    if (rep != nullptr) {
      flush(i);
      out.append(rep);
      run = ++i;
      continue;
    }
    std::size_t units = 1;
    // Dropping works by ending the stretch before the unit and restarting after it: for a, U+0001,
    // b, flush(1) writes "a", run becomes 2 and the final flush writes "b".
    if (!IsXmlChar(s, i, units)) {
      flush(i);
      run = ++i;
      continue;
    }
    i += units;
  }
  flush(i);
}

}  // namespace

void AppendEscapedText(std::u16string& out, std::u16string_view text) {
  AppendEscaped<false>(out, text);
}

void AppendEscapedAttribute(std::u16string& out, std::u16string_view value) {
  AppendEscaped<true>(out, value);
}

const std::u16string& XmlTextWriter::output() { return out_; }

HRESULT XmlTextWriter::startDocument() {
  if (!omitDeclaration_) out_.append(u"<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"no\"?>\r\n");
  return S_OK;
}

HRESULT XmlTextWriter::endDocument() {
  CloseStartTag();
  return S_OK;
}

HRESULT XmlTextWriter::startElement(std::u16string_view, std::u16string_view,
                                    std::u16string_view qName, const ISaxAttributes& attributes) {
  // Checked before anything is written, so a rejected call leaves the output and any open parent
  // tag untouched.
  if (qName.empty()) return E_INVALIDARG;
  CloseStartTag();
  out_.push_back(u'<');
  out_.append(qName);
  const std::int32_t n = attributes.getLength();
  for (std::int32_t i = 0; i < n; ++i) {
    std::u16string_view uri, local, aq, value;
    if (FAILED(attributes.getName(i, uri, local, aq)) || FAILED(attributes.getValue(i, value))) {
      return E_INVALIDARG;
    }
    if (aq.empty()) aq = local;
    if (aq.empty()) return E_INVALIDARG;
    out_.push_back(u' ');
    out_.append(aq);
    out_.append(u"=\"");
    AppendEscapedAttribute(out_, value);
    out_.push_back(u'"');
  }
  // The `>` is held back so that endElement can still write `/>`.
  pendingClose_ = true;
  return S_OK;
}

HRESULT XmlTextWriter::endElement(std::u16string_view, std::u16string_view,
                                  std::u16string_view qName) {
  // Still pending means nothing came since the start tag, so the name is not needed again.
  if (pendingClose_) {
    out_.append(u"/>");
    pendingClose_ = false;
    return S_OK;
  }
  out_.append(u"</");
  out_.append(qName);
  out_.push_back(u'>');
  return S_OK;
}

HRESULT XmlTextWriter::characters(std::u16string_view chunk) {
  // Returns before closing the tag, so an empty chunk does not count as content and `<a` can still
  // end as `<a/>`.
  if (chunk.empty()) return S_OK;
  CloseStartTag();
  AppendEscapedText(out_, chunk);
  return S_OK;
}

}  // namespace xml
