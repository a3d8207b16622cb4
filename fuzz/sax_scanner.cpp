// The lean scanner against the full reader.  The first byte chooses which
// elements the handler declines and the piece size; the rest is the
// document.  Wherever the reader reads the document to its end, the scanner
// must give the same events or leave the document to the reader untouched;
// elsewhere it must only end cleanly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "xml/sax_reader.h"
#include "xml/sax_scanner.h"

namespace {

// Feeds one document to both parsers, each with its own log built from the same rule, and compares
// the two logs as text. The reader gets the document whole while the scanner pulls it in pieces,
// so a token cut at a piece boundary must not change the events. Handler answers depend only on
// the events seen so far, which keeps both runs comparable.
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Serves as content and error handler at once. Character data waits in text_ until the next other
// event, so "ab" then "c" logs the same as "abc".
class Log final : public xml::ISaxContentHandler, public xml::ISaxErrorHandler {
 public:
  explicit Log(unsigned rule) : rule_(rule) {}
  std::string out;
  int errors = 0;

  HRESULT startDocument() override {
    Flush();
    out += "<doc>";
    return S_OK;
  }
  HRESULT endDocument() override {
    Flush();
    out += "</doc>";
    return S_OK;
  }
  HRESULT startElement(std::u16string_view uri, std::u16string_view local, std::u16string_view qName,
                       const xml::ISaxAttributes& a) override {
    Flush();
    out += "<{" + plat::Utf16ToUtf8(uri) + "}" + plat::Utf16ToUtf8(local) + " " +
           plat::Utf16ToUtf8(qName);
    for (std::int32_t i = 0; i < a.getLength(); ++i) {
      std::u16string_view au, al, aq, av;
      Check(a.getName(i, au, al, aq) == S_OK);
      // A value that cannot be read is logged rather than trapped, so both parsers must fail on
      // the same attribute.
      if (a.getValue(i, av) != S_OK) av = u"(bad)";
      out += " {" + plat::Utf16ToUtf8(au) + "}" + plat::Utf16ToUtf8(al) + " " +
             plat::Utf16ToUtf8(aq) + "=" + plat::Utf16ToUtf8(av);
    }
    out += ">";
    ++count_;
    // The first element is always accepted, and rule 0 must return here before the modulo divides
    // by it. With rule 3, elements 3, 6 and 9 are declined.
    if (count_ == 1 || rule_ == 0) return S_OK;
    return count_ % rule_ == 0 ? S_FALSE : S_OK;
  }
  HRESULT endElement(std::u16string_view, std::u16string_view, std::u16string_view qName) override {
    Flush();
    out += "</" + plat::Utf16ToUtf8(qName) + ">";
    return S_OK;
  }
  HRESULT characters(std::u16string_view chunk) override {
    Check(!chunk.empty());
    text_ += chunk;
    return S_OK;
  }
  HRESULT skippedElements(std::uint32_t count) override {
    Flush();
    out += "[" + std::to_string(count) + "]";
    return S_OK;
  }
  void fatalError(const xml::SaxErrorInfo&) override { ++errors; }

 private:
  void Flush() {
    if (text_.empty()) return;
    out += plat::Utf16ToUtf8(text_);
    text_.clear();
  }
  unsigned rule_;
  std::uint32_t count_ = 0;
  std::u16string text_;
};

class Pieces final : public xml::ISaxByteSource {
 public:
  Pieces(std::string_view doc, std::size_t piece) : doc_(doc), piece_(piece) {}
  bool Next(const std::uint8_t*& data, std::size_t& size) override {
    // Ten bytes in pieces of 4 come out as 4, 4 and 2; later calls give size 0 and still return
    // true.
    size = doc_.size() - at_ < piece_ ? doc_.size() - at_ : piece_;
    data = reinterpret_cast<const std::uint8_t*>(doc_.data()) + at_;
    at_ += size;
    return true;
  }

 private:
  std::string_view doc_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // Byte 0x1B gives rule 3 and pieces of 1 << 3 = 8 bytes. Pieces range from 1 to 32768 bytes.
  const unsigned rule = data[0] & 0x7;
  const std::size_t piece = std::size_t{1} << ((data[0] >> 3) & 0xF);
  const std::string_view doc(reinterpret_cast<const char*>(data + 1), size - 1);

  Log want(rule);
  xml::SaxReader reader;
  reader.putContentHandler(&want);
  reader.putErrorHandler(&want);
  reader.setMaxDepth(64);
  const xml::SaxResult expected = reader.Parse(doc.data(), doc.size());

  Log got(rule);
  xml::SaxScanner scanner;
  scanner.putContentHandler(&got);
  scanner.putErrorHandler(&got);
  // The depth limit must match the reader's, or deep nesting would make the results differ.
  scanner.setMaxDepth(64);
  Pieces source(doc, piece);
  const xml::SaxResult result = scanner.Parse(source);
  // The log never returns a failure code and the source never returns false, so neither result has
  // a cause here.
  Check(result != xml::SaxResult::kAborted && result != xml::SaxResult::kSourceFailed);
  Check(got.errors == (result == xml::SaxResult::kFatal ? 1 : 0));
  if (result == xml::SaxResult::kUnsupported) Check(got.out.empty());
  // The scanner alone refuses a tag with too many attributes.
  const bool refused = result == xml::SaxResult::kFatal &&
                       scanner.lastError().code == xml::kSaxErrorTooManyAttributes;
  if (expected == xml::SaxResult::kOk && result != xml::SaxResult::kUnsupported && !refused) {
    Check(result == xml::SaxResult::kOk);
    Check(got.out == want.out);
  }
  return 0;
}
