// Element stack and handler stack: the nesting contexts that turn the stream
// of SAX events into calls of start, end and characters handlers.
#include "import/cfimport.h"

#include "runtime/error.h"
#include "xml/name_tables.h"
#include "xml/tokens.h"

// Drives the import from SAX events: each start tag goes one level deeper, has its names turned
// into indexes and is passed to the current start handler, and each end tag runs the end handler
// kept for that depth and goes back up. Element and handler frames share the depth as index, so a
// handler that installs another one saves the old one in its own element's frame. m_skipLevel
// holds the depth of an element whose children are to be ignored; installing a handler clears it
// to let them through. An open capture sees the events first and can keep them from the handlers.
std::int32_t CFImport::LookUpElement(std::u16string_view local) {
  if (m_elementNames == nullptr) return FindElementIndex(local);
  return m_elementNames->Get(local, [](std::u16string_view n) { return FindElementIndex(n); });
}

std::int32_t CFImport::LookUpNamespace(std::u16string_view uri) {
  if (m_namespaceNames == nullptr) return FindNamespaceIndex(uri);
  return m_namespaceNames->Get(uri, [](std::u16string_view n) { return FindNamespaceIndex(n); });
}

// Both stacks get the same size, since one depth indexes both, with spare frames beyond the
// current depth.
void CFImport::GrowStacks() {
  const std::size_t frames = static_cast<std::size_t>(m_depth) + kFrameGrowth;
  m_elements.resize(frames);
  m_handlers.resize(frames);
}

// Frame 0 lies below the root element and gets no end handler. Clearing the skip level lets the
// root reach the new handler.
void CFImport::InstallRootHandler(ElementHandler root) {
  if (m_handlers.empty()) m_handlers.resize(kInitialFrames);
  if (m_elements.empty()) m_elements.resize(kInitialFrames);
  m_handlers[0].saved = m_start;
  m_handlers[0].end = nullptr;
  m_start = root;
  m_skipLevel = 0;
}

// Called from a start handler, while m_skipLevel equals this element's depth. Without setting it
// to 0, the children would be ignored and the new handler would never run for them.
void CFImport::PushHandler(ElementHandler start) {
  FI_HANDLER_FRAME& frame = m_handlers[static_cast<std::size_t>(m_depth)];
  frame.saved = m_start;
  frame.end = &CFImport::RestoreHandler;
  m_start = start;
  m_skipLevel = 0;
}

// The end handler needs no restore of its own: DoEndElement calls RestoreHandler after it.
void CFImport::PushHandlerPair(ElementHandler start, ElementHandler end) {
  FI_HANDLER_FRAME& frame = m_handlers[static_cast<std::size_t>(m_depth)];
  frame.saved = m_start;
  frame.end = end;
  m_start = start;
  m_skipLevel = 0;
}

void CFImport::SkipElement(ElementHandler end) {
  FI_HANDLER_FRAME& frame = m_handlers[static_cast<std::size_t>(m_depth)];
  frame.saved = m_start;
  frame.end = end;
  m_start = nullptr;
  // The skip level stays at this depth: the subtree is not handled.
}

// The children go to the same start handler as this element, as if they stood in its place.
void CFImport::PassThroughElement() {
  FI_HANDLER_FRAME& frame = m_handlers[static_cast<std::size_t>(m_depth)];
  frame.saved = m_start;
  frame.end = &CFImport::RestoreHandler;
  m_skipLevel = 0;
}

// A frame with nothing saved is left alone, so a second call for the same element does no harm.
void CFImport::RestoreHandler() {
  FI_HANDLER_FRAME& frame = m_handlers[static_cast<std::size_t>(m_depth)];
  if (frame.saved == nullptr) return;
  m_start = frame.saved;
  frame.saved = nullptr;
  frame.end = nullptr;
}

// The target is emptied first because CollectText appends, and a parser may deliver one text in
// several pieces. Child elements are skipped, but their characters still reach the collector.
void CFImport::CaptureElementText(std::u16string* target, ElementHandler end) {
  if (target != nullptr) target->clear();
  m_collectTarget = target;
  m_characters = &CFImport::CollectText;
  SkipElement(end);
}

void CFImport::CollectText(const char16_t* text, std::uint32_t length) {
  if (m_collectTarget != nullptr) m_collectTarget->append(text, length);
}

std::int32_t CFImport::ElementTokenOf() const {
  const FI_ELEMENT_FRAME& frame = CurrentFrame();
  return MakeElementToken(frame.namespaceIndex, frame.elementIndex);
}

bool CFImport::IsWordElement(std::int32_t element) const {
  const FI_ELEMENT_FRAME& frame = CurrentFrame();
  return frame.elementIndex == element && IsWordNamespace(frame.namespaceIndex);
}

HRESULT CFImport::DoStartElement(std::u16string_view uri, std::u16string_view local,
                                 std::u16string_view qname, const xml::ISaxAttributes& attributes) {
  ++m_ordinal;
  ++m_depth;
  // The root starts every parse: names of an earlier one mean nothing.
  if (m_depth == 1) {
    m_elementMemo.Clear();
    m_cursor.names.Clear();
  }
  if (static_cast<std::size_t>(m_depth) >= m_elements.size() ||
      static_cast<std::size_t>(m_depth) >= m_handlers.size()) {
    GrowStacks();
  }
  // Taken after GrowStacks, because a resize can move the frames and leave an earlier reference
  // dangling.
  FI_ELEMENT_FRAME& frame = CurrentFrame();
  frame.objectContext = m_objectContext;

  bool initialised = false;
  if (m_flags & kFlagCaptureOpen) {
    // A content control's definition ends where its content starts: at the
    // first child of the w:sdt named sdtContent, whatever its namespace.  An
    // element of that name deeper down is copied like any other, so that the
    // copy stays well-formed.
    if (m_captureElement == elem_idx::sdt && m_depth == m_captureDepth + 1 && m_sdt.nesting == 1) {
      frame.elementIndex = LookUpElement(local);
      initialised = true;
      if (frame.elementIndex == elem_idx::sdtContent) {
        CaptureWriterEnd(m_captureUri, m_captureLocal, m_captureQName);
        EndCapture();
      } else if (!CaptureWriterStart(uri, local, qname, attributes)) {
        AbandonCapture();
      }
    } else if (!CaptureWriterStart(uri, local, qname, attributes)) {
      AbandonCapture();
    }
  }

  // With a skip level of 3, elements at depth 4 and below stop here; the capture above has already
  // copied them.
  if (m_skipLevel != 0 && m_depth > m_skipLevel) return S_OK;
  // Skipping the children is the default. It must be set before the handler runs, so that a
  // handler which wants them can clear it.
  m_skipLevel = m_depth;
  // No start handler: the subtree is ignored, as for an unknown namespace.
  if (m_start == nullptr) return S_OK;

  m_parseFlags &= ~(kParseHandled | kParseNotRecognised);
  const FI_NAME_MEMO::Entry name =
      m_elementMemo.Get(local, uri, [](std::u16string_view l, std::u16string_view u) {
        return FI_NAME_MEMO::Entry{FindElementIndex(l),
                                   u.empty() ? ns_idx::kNone : FindNamespaceIndex(u)};
      });
  if (!initialised) frame.elementIndex = name.name;
  frame.namespaceIndex = name.namespace_;
  if (frame.namespaceIndex == ns_idx::kUnknown) frame.namespaceText.assign(uri);
  else if (!frame.namespaceText.empty()) frame.namespaceText.clear();
  // Frames are reused by later elements at the same depth, so old prefixes are dropped and the
  // scope version tells that the bindings changed.
  if (!frame.prefixMap.empty()) {
    frame.prefixMap.clear();
    ++m_scopeVersion;
  }
  if (frame.namespaceIndex == ns_idx::kUnknown) return S_OK;
  if (attributes.getDeclarationCount() > 0) RecordPrefixDeclarations(frame, attributes);

  m_cursor.Reset(frame, &attributes);
  if (frame.namespaceIndex == ns_idx::kMarkupCompatibility) StartMarkupCompatibility();
  else (this->*m_start)();
  // The attributes belong to this event alone, so the cursor must not keep the pointer after the
  // handler returns.
  m_cursor.attributes = nullptr;
  m_cursor.count = 0;

  // A capture asked for by the handler starts after it has returned. The cursor is set up again
  // because it was just detached from the attributes.
  if (m_parseFlags & (kParseFatal | kParseCaptureRequest)) {
    m_parseFlags &= ~kParseCaptureRequest;
    if (m_parseFlags & kParseFatal) return E_FAIL;
    m_cursor.Reset(CurrentFrame(), &attributes);
    BeginCapture(uri, local, qname, &attributes);
    m_cursor.attributes = nullptr;
    m_cursor.count = 0;
  }
  return S_OK;
}

HRESULT CFImport::DoEndElement(std::u16string_view uri, std::u16string_view local,
                               std::u16string_view qname) {
  bool handle = true;
  if (m_flags & kFlagCaptureOpen) {
    if (!CaptureWriterEnd(uri, local, qname)) {
      AbandonCapture();
    } else if (m_depth <= m_captureDepth) {
      // Inside a capture of anything but an sdt, the end tags are only copied. In an sdt capture,
      // end handlers still run.
      EndCapture();
    } else if (m_captureElement != elem_idx::sdt) {
      handle = false;
    }
  }
  if (handle && m_skipLevel != 0) {
    // Ends below the skipped element are ignored; its own end clears the level so that the next
    // sibling is handled.
    if (m_depth > m_skipLevel) handle = false;
    else if (m_depth == m_skipLevel) m_skipLevel = 0;
  }
  if (handle) {
    FI_HANDLER_FRAME& frame = m_handlers[static_cast<std::size_t>(m_depth)];
    m_endSlot = frame.end;
    if (m_endSlot != nullptr) {
      // Cleared before the call, so a finished element leaves no end handler behind for the next
      // one at this depth.
      frame.end = nullptr;
      const ElementHandler called = m_endSlot;
      (this->*called)();
      if (called != &CFImport::RestoreHandler) RestoreHandler();
      m_endSlot = nullptr;
    }
  }
  if (m_depth > 0) --m_depth;
  // Gives back the context that was stored when the parent started, undoing changes made inside
  // this element.
  m_objectContext = CurrentFrame().objectContext;
  return S_OK;
}

HRESULT CFImport::DoCharacters(std::u16string_view text) {
  // During a capture, text goes into the copy and not to the characters handler.
  if (m_flags & kFlagCaptureOpen) {
    if (!CaptureWriterCharacters(text)) AbandonCapture();
    return S_OK;
  }
  if (m_characters != nullptr && !text.empty()) {
    (this->*m_characters)(text.data(), static_cast<std::uint32_t>(text.size()));
  }
  return S_OK;
}
