// Parsing of one part: the reader is fed the part's bytes (or stored XML)
// with the importer as content and error handler; whatever a handler raises
// is kept as the part's error and raised once the parser has returned.
#include <vector>

#include "import/cfimport.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "xml/sax_scanner.h"

void CFImport::CreateSaxHelpers() {
  // One reader and writer implementation exists on this platform; the
  // version is fixed at once and capture is available.
  m_xmlVersion = 0;
  m_flags |= kFlagCaptureAvailable;
}

namespace {

// The inflated bytes of a part, piece by piece, as the reader asks for them.
class PartSource final : public xml::ISaxByteSource {
 public:
  explicit PartSource(PartInflater& inflater) : inflater_(inflater) {}
  bool Next(const std::uint8_t*& data, std::size_t& size) override {
    return inflater_.Next(data, size) == kZipOk;
  }

 private:
  PartInflater& inflater_;
};

[[noreturn]] void ThrowExtractionError(ZipResult result) {
  ThrowFilterError(result == kZipOutOfMemory ? flt::error::kOutOfMemory
                                             : flt::error::kReadError);
}

}  // namespace

// A start tag with very many attributes costs the full reader time that grows
// with the square of their number.  The main part's first look is read by the
// scanner, which refuses such a tag; another part larger than this is passed
// through the scanner alone first, for that check only.
constexpr std::uint32_t kScannedPartSize = std::uint32_t{256} << 10;

bool CFImport::ParsePart(const Part& part, bool firstLook, bool tagsChecked, bool bytesChecked) {
  bool checked = tagsChecked;
  if (!firstLook && !tagsChecked && part.GetUncompressedSize() > kScannedPartSize) {
    PartInflater guard;
    if (guard.Start(part) == kZipOk) {
      PartSource guardSource(guard);
      xml::SaxScanner scanner;  // no handler: the tags are only looked at
      if (scanner.Parse(guardSource) == xml::SaxResult::kFatal &&
          scanner.lastError().code == xml::kSaxErrorTooManyAttributes) {
        ResetParseState();
        ThrowFilterError(flt::error::kInvalidContent);
      }
      // Scanning the same bytes again would end the same way.
      checked = true;
    }
    // Anything else the reader finds and reports as before.
  }
  // The part is inflated as the reader goes, never held whole.
  PartInflater inflater;
  const ZipResult started = inflater.Start(part, bytesChecked);
  if (started != kZipOk) {
    ResetParseState();
    ThrowExtractionError(started);
  }
  PartSource source(inflater);
  try {
    if (firstLook) {
      // The scanner leaves what it does not read before any event; the
      // part is then read again from its start by the full reader.
      bool unsupported = false;
      RunParse([&] {
        xml::SaxScanner scanner;
        scanner.putContentHandler(this);
        scanner.putErrorHandler(this);
        const xml::SaxResult result = scanner.Parse(source);
        unsupported = result == xml::SaxResult::kUnsupported;
        return unsupported ? xml::SaxResult::kOk : result;
      }, &unsupported);
      // Read to its end, every start tag was held to the limit.
      if (!unsupported) return true;
      const ZipResult restarted = inflater.Start(part);
      if (restarted != kZipOk) {
        ResetParseState();
        ThrowExtractionError(restarted);
      }
    }
    RunParse([&] { return ReadWithReader([&](xml::SaxReader& reader) { return reader.Parse(source); }); });
    return checked;
  } catch (...) {
    // A damaged entry fails with its extraction code whatever the reader
    // made of the bytes it got, as when the part was extracted before it
    // was parsed: the rest is inflated to learn whether the entry is sound.
    const ZipResult rest = inflater.Finish();
    if (rest != kZipOk) ThrowExtractionError(rest);
    throw;
  }
}

void CFImport::ParseXml(std::span<const std::uint8_t> bytes) {
  RunParse([&] {
    return ReadWithReader([&](xml::SaxReader& reader) { return reader.Parse(bytes.data(), bytes.size()); });
  });
}

void CFImport::ParseXml(std::u16string_view text) {
  RunParse([&] { return ReadWithReader([&](xml::SaxReader& reader) { return reader.Parse(text); }); });
}

template <class F>
xml::SaxResult CFImport::ReadWithReader(F&& parse) {
  xml::SaxReader reader;
  reader.putContentHandler(this);
  reader.putErrorHandler(this);
  return parse(reader);
}

template <class F>
void CFImport::RunParse(F&& parse, const bool* abandoned) {
  m_ordinal = 0;
  m_paragraphElement = 0;
  m_parseFlags = 0;
  m_storedCode = 0;
  if (m_xmlVersion < 0) {
    ResetParseState();
    ThrowFilterError(flt::error::kGeneralFailure);
  }
  xml::SaxResult result = xml::SaxResult::kOk;
  try {
    result = parse();
  } catch (...) {
    // The reader itself failed (our callbacks never throw).
    if (m_storedCode == 0) m_storedCode = flt::CurrentExceptionCode();
    m_parseFlags |= kParseFatal;
    result = xml::SaxResult::kAborted;
  }
  // A parse abandoned before its first event leaves the handler stacks as
  // they were set up, for the reader that reads the part instead.
  if (abandoned != nullptr && *abandoned) return;
  // Whatever happened, nothing of this parse survives into the next one.
  ResetParseState();
  if (m_storedCode != 0) ThrowFilterError(m_storedCode);
  if (result != xml::SaxResult::kOk) {
    // A parse that stopped early is never taken for a complete part.
    ThrowFilterError((m_parseFlags & kParseFatal) ? flt::error::kInvalidContent
                                                  : flt::error::kGeneralFailure);
  }
}

void CFImport::ResetParseState() noexcept {
  if (m_flags & kFlagCaptureOpen) AbandonCapture();
  // A content control never spans parts.
  ResetSdtCaptureState();
  m_partState = kStateIdle;
  m_characters = nullptr;
  m_collectTarget = nullptr;
  m_start = nullptr;
  m_endSlot = nullptr;
  m_depth = 0;
  m_skipLevel = 0;
  m_objectContext = nullptr;
  m_cursor.attributes = nullptr;
  m_cursor.count = 0;
  m_cursor.index = -1;
  m_mc.openCount = 0;
  m_mc.taken = false;
  m_mc.outerTaken.clear();
  m_flags &= ~kFlagRequiresMode;
  // Handler frames left behind by an aborted parse would run stale end
  // handlers in the next one.
  for (FI_HANDLER_FRAME& frame : m_handlers) frame = FI_HANDLER_FRAME{};
}

HRESULT CFImport::StoreCurrentException() noexcept {
  m_storedCode = flt::CurrentExceptionCode();
  if (m_storedCode == 0) m_storedCode = flt::error::kGeneralFailure;
  m_parseFlags |= kParseFatal;
  return E_FAIL;
}

HRESULT CFImport::startDocument() noexcept {
  m_depth = 0;
  m_skipLevel = 0;
  // The frames' declarations are those of another document now.
  ++m_scopeVersion;
  // Name views of an earlier parse mean nothing in this one.
  if (m_elementNames != nullptr) {
    m_elementNames->Clear();
    m_attributeNames->Clear();
    m_namespaceNames->Clear();
  }
  return S_OK;
}

HRESULT CFImport::endDocument() noexcept {
  try {
    if (m_flags & kFlagCaptureOpen) EndCapture();
  } catch (...) {
    return StoreCurrentException();
  }
  m_partState = kStateIdle;
  m_start = nullptr;
  return S_OK;
}

HRESULT CFImport::startElement(std::u16string_view uri, std::u16string_view local,
                               std::u16string_view qname,
                               const xml::ISaxAttributes& attributes) noexcept {
  try {
    const HRESULT hr = DoStartElement(uri, local, qname, attributes);
    // An element whose content no handler will see (skipped, nothing
    // capturing, no text collector): the reader need not report it.
    if (hr == S_OK && m_depth != 0 && m_skipLevel == m_depth &&
        !(m_flags & kFlagCaptureOpen) && m_characters == nullptr) {
      return S_FALSE;
    }
    return hr;
  } catch (...) {
    return StoreCurrentException();
  }
}

HRESULT CFImport::skippedElements(std::uint32_t count) noexcept {
  // As though the elements had been seen: they keep their numbers, and the
  // last one's end left the object context of the skipped element's frame.
  m_ordinal += count;
  if (count != 0) m_objectContext = CurrentFrame().objectContext;
  return S_OK;
}

HRESULT CFImport::endElement(std::u16string_view uri, std::u16string_view local,
                             std::u16string_view qname) noexcept {
  try {
    return DoEndElement(uri, local, qname);
  } catch (...) {
    return StoreCurrentException();
  }
}

bool CFImport::wantsCharacters() const noexcept {
  // DoCharacters passes text on only to a capture or a text handler.
  return (m_flags & kFlagCaptureOpen) || m_characters != nullptr;
}

HRESULT CFImport::characters(std::u16string_view text) noexcept {
  try {
    return DoCharacters(text);
  } catch (...) {
    return StoreCurrentException();
  }
}

void CFImport::fatalError(const xml::SaxErrorInfo& error) noexcept {
  m_parseFlags |= kParseFatal;
  if (m_storedCode == 0) {
    m_storedCode = error.code == xml::kSaxErrorNoMemory ? flt::error::kOutOfMemory
                                                        : flt::error::kInvalidContent;
  }
}
