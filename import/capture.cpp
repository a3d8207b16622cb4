// XML capture: a content control's definition or a text box's content is
// copied as XML text while the parse goes on, and handed to its consumer when
// the captured element (or, for w:sdt, its properties) ends.
#include "import/cfimport.h"
#include "runtime/error.h"
#include "xml/name_tables.h"
#include "xml/tokens.h"

void CFImport::BeginCapture(std::u16string_view uri, std::u16string_view local,
                            std::u16string_view qname, const xml::ISaxAttributes* attributes) {
  (void)attributes;
  if (!(m_flags & kFlagCaptureAvailable) || (m_flags & kFlagCaptureOpen)) return;
  try {
    m_captureDepth = m_depth;
    m_captureElement = CurrentFrame().elementIndex;
    const bool sdt = m_captureElement == elem_idx::sdt;
    EmitNamespaceDeclarations(sdt, CurrentFrame());
    m_writer.put_omitXMLDeclaration(sdt);
    m_captureUri.clear();
    if (!uri.empty()) {
      m_captureUri.assign(uri);
      if (sdt) MapStrictNamespace(uri, m_captureUri);
    }
    // The writer names elements by their qualified names alone: the same
    // element in the same scope begins the same way, and the text written
    // for the last capture serves again.
    FI_CAPTURE_START& start = m_captureStart;
    const FI_SCOPE_DECLARATIONS& scope = m_scopeDeclarations;
    if (start.valid && scope.valid && start.scope.version == scope.version &&
        start.scope.depth == scope.depth && start.scope.mapStrict == scope.mapStrict &&
        start.omitDeclaration == sdt && start.qname == qname) {
      m_writer.put_output(start.text, true);
    } else {
      start.valid = false;
      m_writer.put_output();
      if (FAILED(m_writer.startDocument())) ThrowFilterError(9);
      if (FAILED(m_writer.startElement(m_captureUri, local, qname, m_captureAttributes))) {
        ThrowFilterError(9);
      }
      if (scope.valid) {
        start.scope = scope;
        start.omitDeclaration = sdt;
        start.qname.assign(qname);
        start.text = m_writer.output();
        start.valid = true;
      }
    }
    m_captureLocal.assign(local);
    m_captureQName.assign(qname);
    m_flags |= kFlagCaptureOpen;
    if (sdt) m_sdt.nesting = 1;
  } catch (...) {
    AbandonCapture();
  }
}

void CFImport::EmitNamespaceDeclarations(bool mapStrict, const FI_ELEMENT_FRAME& frame) {
  (void)frame;
  while (NextAttribute()) {
  }
  // The declarations in scope change only when an element records its own
  // or a new element drops those of the last one at its depth: the list made
  // for the same scope serves again (a document's controls share the root's).
  FI_SCOPE_DECLARATIONS& made = m_scopeDeclarations;
  if (made.valid && made.version == m_scopeVersion && made.depth == m_depth &&
      made.mapStrict == mapStrict) {
    return;
  }
  made.valid = false;
  m_captureAttributes.clear();
  std::map<std::u16string, std::u16string> scope;
  CollectPrefixMappings(scope);
  for (const auto& [key, uri] : scope) {
    std::u16string value = uri;
    if (mapStrict) MapStrictNamespace(uri, value);
    if (FAILED(m_captureAttributes.addAttribute(u"", u"", key, u"", value))) return;
  }
  made = FI_SCOPE_DECLARATIONS{true, m_scopeVersion, m_depth, mapStrict};
}

void CFImport::AbandonCapture() noexcept {
  if (m_captureElement == elem_idx::sdt) ResetSdtCaptureState();
  m_flags &= ~kFlagCaptureOpen;
  try {
    m_writer.put_output();
  } catch (...) {
  }
  m_captureUri.clear();
  m_captureLocal.clear();
  m_captureQName.clear();
  m_captureDepth = 0;
  m_captureElement = -1;
}

void CFImport::EndCapture() {
  if (m_flags & kFlagCaptureOpen) {
    try {
      m_writer.endDocument();
      m_writer.flush();
      m_captureOutput.clear();
      if (m_captureElement == elem_idx::sdt) {
        StoreSdtField();
      } else if (m_captureElement == elem_idx::txbxContent) {
        StoreTextBoxContent(m_writer.output());
      } else {
        m_captureOutput = m_writer.output();
      }
    } catch (...) {
      // A capture that cannot be handed over is dropped.
    }
  }
  m_flags &= ~kFlagCaptureOpen;
  m_parseFlags &= ~kParseCaptureRequest;
  m_captureUri.clear();
  m_captureLocal.clear();
  m_captureQName.clear();
  m_captureElement = -1;
  m_captureDepth = 0;
}

bool CFImport::CaptureWriterStart(std::u16string_view uri, std::u16string_view local,
                                  std::u16string_view qname,
                                  const xml::ISaxAttributes& attributes) {
  return SUCCEEDED(m_writer.startElement(uri, local, qname, attributes));
}

bool CFImport::CaptureWriterEnd(std::u16string_view uri, std::u16string_view local,
                                std::u16string_view qname) {
  return SUCCEEDED(m_writer.endElement(uri, local, qname));
}

bool CFImport::CaptureWriterCharacters(std::u16string_view text) {
  return SUCCEEDED(m_writer.characters(text));
}

void CFImport::ResetSdtCaptureState() noexcept {
  m_sdt = FI_SDT_STATE{};
  m_flags &= ~kFlagSdtClosedEarly;
}
