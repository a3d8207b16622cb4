// Markup compatibility: of each mc:AlternateContent at most one branch is
// read, a Choice only when it requires a vocabulary the import understands
// where the Choice stands, otherwise the Fallback.
#include "import/cfimport.h"
#include "xml/name_tables.h"
#include "xml/tokens.h"

namespace {

// Picks the branch of an AlternateContent by steering the element handlers while the parser runs.
// StartMarkupCompatibility dispatches on the current element and lets EvaluateChoiceRequires
// decide on a Choice. Both share m_mc.taken, which closes the remaining branches once one has been
// accepted. Blocks may nest, so opening an inner one saves the outer flag and EndAlternateContent
// brings it back.
bool IsMcWrapper(const FI_ELEMENT_FRAME& frame) {
  return frame.namespaceIndex == ns_idx::kMarkupCompatibility &&
         (frame.elementIndex == elem_idx::AlternateContent ||
          frame.elementIndex == elem_idx::Choice || frame.elementIndex == elem_idx::Fallback);
}

}  // namespace

// Walks outwards from the frame just outside the current element. With direct false the wrappers
// are stepped over, so a Choice in an AlternateContent in a run yields r. Returns -1 at the
// outermost element; the index comes without its namespace.
std::int32_t CFImport::FindParentElement(bool direct) const {
  for (std::int32_t d = m_depth - 1; d >= 1; --d) {
    const FI_ELEMENT_FRAME& frame = m_elements[static_cast<std::size_t>(d)];
    if (direct || !IsMcWrapper(frame)) return frame.elementIndex;
  }
  return -1;
}

void CFImport::StartMarkupCompatibility() {
  const FI_ELEMENT_FRAME& frame = CurrentFrame();
  const FI_ELEMENT_FRAME* parent =
      m_depth >= 2 ? &m_elements[static_cast<std::size_t>(m_depth - 1)] : nullptr;
  const bool inAlternate = parent != nullptr &&
                           parent->namespaceIndex == ns_idx::kMarkupCompatibility &&
                           parent->elementIndex == elem_idx::AlternateContent;
  switch (frame.elementIndex) {
    case elem_idx::AlternateContent: {
      // The outer block's flag goes to slot openCount - 1 before the count rises: opening a second
      // block saves to slot 0, which EndAlternateContent reads after counting back to 1.
      if (m_mc.openCount != 0) {
        const std::size_t k = m_mc.openCount - 1;
        if (m_mc.outerTaken.size() <= k) m_mc.outerTaken.resize(k + 1, false);
        m_mc.outerTaken[k] = m_mc.taken;
      }
      ++m_mc.openCount;
      m_mc.taken = false;
      // Transparent: the branches' content reaches the handler around it.
      FI_HANDLER_FRAME& handlers = m_handlers[static_cast<std::size_t>(m_depth)];
      handlers.saved = m_start;
      handlers.end = &CFImport::EndAlternateContent;
      m_skipLevel = 0;
      return;
    }
    case elem_idx::Choice: {
      if (inAlternate && !m_mc.taken) {
        m_flags |= kFlagRequiresMode;
        while (NextAttribute()) {
          if (m_cursor.namespaceIndex == ns_idx::kMarkupCompatibility &&
              m_cursor.attributeIndex == attr_idx::Requires) {
            const std::u16string value = m_cursor.value;
            EvaluateChoiceRequires(value);
            break;
          }
        }
        m_flags &= ~kFlagRequiresMode;
        // An accepted Choice already has its handlers from EvaluateChoiceRequires; going on to
        // SkipElement would discard the branch.
        if (m_mc.taken) return;
      }
      SkipElement(&CFImport::RestoreHandler);
      return;
    }
    case elem_idx::Fallback: {
      if (inAlternate && !m_mc.taken) {
        m_mc.taken = true;
        PassThroughElement();
        return;
      }
      SkipElement(&CFImport::RestoreHandler);
      return;
    }
    default:
      // Any other element of the namespace is ignored with its subtree.
      return;
  }
}

void CFImport::EvaluateChoiceRequires(const std::u16string& value) {
  if (m_mc.taken) return;
  const std::int32_t host = FindParentElement(false);
  std::map<std::u16string, std::u16string> scope;
  CollectPrefixMappings(scope);
  std::int32_t ns = -1;
  // The whole value serves as one prefix: "wps" looks up "xmlns:wps". Without a mapping ns stays
  // -1, the switch matches nothing and the Choice is refused.
  auto it = scope.find(u"xmlns:" + value);
  if (it != scope.end()) ns = FindNamespaceIndex(it->second);

  bool drawing = false;
  bool vml = false;
  switch (ns) {
    case ns_idx::kWordprocessingGroup2008:
    case ns_idx::kWordprocessingShape2008:
    case ns_idx::kWordprocessingCanvas:
    case ns_idx::kWordprocessingGroup:
    case ns_idx::kWordprocessingShape:
      drawing = host == elem_idx::r;
      break;
    case ns_idx::kWordprocessingDrawing2010:
      drawing = host == elem_idx::anchor;
      break;
    case ns_idx::kVml:
      vml = host == elem_idx::r;
      break;
    default:
      break;
  }
  if (!drawing && !vml) return;
  // Set in the pre-scan as well, where the branch is then skipped: the Fallback must stay closed
  // in both passes.
  m_mc.taken = true;
  if (m_partState == kStateContentPass) {
    if (vml) PushHandler(&CFImport::StartObjectOrPict);
    else PassThroughElement();
  } else {
    SkipElement(&CFImport::RestoreHandler);
  }
}

void CFImport::EndAlternateContent() {
  if (m_mc.openCount == 0) return;
  --m_mc.openCount;
  if (m_mc.openCount > 0) {
    const std::size_t k = m_mc.openCount - 1;
    m_mc.taken = k < m_mc.outerTaken.size() ? static_cast<bool>(m_mc.outerTaken[k]) : false;
  } else {
    m_mc.taken = false;
  }
  m_flags &= ~kFlagRequiresMode;
}
