// Text boxes: the w:txbxContent captured while a story was read is read
// again, once the story is written, as the frame's own story; its blocks
// become the frame's text chunks.  A text box met while one is replayed is
// not captured again and is lost with it.
#include <algorithm>

#include "hostdoc/ftxtb.h"
#include "import/cfimport.h"
#include "runtime/error.h"

namespace {

// Shapes of a list whose captured content is replayed, or dropped.
template <class Replay>
void VisitTextBoxes(const ShapeList& shapes, Replay&& replay) {
  std::vector<std::pair<const ShapeList*, std::size_t>> stack{{&shapes, 0}};
  while (!stack.empty()) {
    auto& [list, next] = stack.back();
    if (next >= list->size()) {
      stack.pop_back();
      continue;
    }
    CFIShape* s = (*list)[next++].get();
    if (s == nullptr) continue;
    if (s->flags & CFIShape::kSkipped) {
      s->ClearTextBoxXml();
    } else if (s->flags & CFIShape::kGroup) {
      s->ClearTextBoxXml();
      if (!s->children.empty()) stack.push_back({&s->children, 0});
    } else if (s->flags & CFIShape::kTextBoxXml) {
      replay(*s);
    }
  }
}

}  // namespace

void CFImport::ReplayTextBoxes(std::int32_t storyKind, const BlockList& blocks) {
  bool any = false;
  for (const std::shared_ptr<CFTXTB>& b : blocks) {
    if (b && !b->floatingObjects.empty()) any = true;
  }
  if (!any) return;
  const std::int32_t keptKind = m_storyKind;
  CSubDoc* const keptStory = m_story;
  const std::int32_t keptSection = m_sectionIndex;
  SetCurrentShape(nullptr);
  m_drawing.textBox = nullptr;
  m_storyKind = storyKind;
  if (m_textBoxStory == nullptr) m_textBoxStory = std::make_unique<CSubDoc>(this);
  m_story = m_textBoxStory.get();
  struct Restore {
    CFImport& importer;
    std::int32_t kind;
    CSubDoc* story;
    std::int32_t section;
    ~Restore() {
      importer.SetCurrentShape(nullptr);
      importer.m_drawing.textBox = nullptr;
      importer.m_storyKind = kind;
      importer.m_story = story;
      importer.m_sectionIndex = section;
      importer.UpdateTextWidth();
    }
  } restore{*this, keptKind, keptStory, keptSection};
  for (const std::shared_ptr<CFTXTB>& b : blocks) {
    if (!b) continue;
    // The list may grow while a box is read (pictures anchored in the
    // frame go to the frame's blocks, not here); a copy is walked.
    const ShapeList shapes = b->floatingObjects;
    VisitTextBoxes(shapes, [&](CFIShape& s) { ReplayTextBox(s); });
  }
}

void CFImport::ReplayTextBoxList(CFIShape& group) {
  group.ClearTextBoxXml();
  VisitTextBoxes(group.children, [&](CFIShape& s) { ReplayTextBox(s); });
}

bool CFImport::ReplayTextBox(CFIShape& shape) {
  if (!shape.textBoxXml) {
    shape.ClearTextBoxXml();
    return false;
  }
  const std::u16string xml = std::move(*shape.textBoxXml);
  shape.ClearTextBoxXml();
  m_drawing.textBox = &shape;
  SetCurrentShape(nullptr);
  if (!shape.docData) CreateFrameDocData(shape);
  // The text width: the frame less its insets and the border's share.
  const std::int64_t border = std::max<std::int64_t>(
      2880 / std::max<INT>(m_screenDpiX, 1), (shape.flags & CFIShape::kStroked) ? 2 * std::int64_t{shape.lineWidth} : 0);
  const std::int64_t width =
      std::int64_t{shape.right} - shape.left - shape.insetLeft - shape.insetRight - border;
  shape.width = static_cast<std::int32_t>(std::clamp<std::int64_t>(width, 0, INT32_MAX));
  m_sectionIndex = static_cast<std::int32_t>(std::min<DWORD>(shape.sectionIndex, INT32_MAX));
  ResetParagraphState();
  ReadStoredTextBox(xml);
  const bool written = FlushPendingParagraphs();
  m_drawing.textBox = nullptr;
  SetCurrentShape(nullptr);
  return written;
}

void CFImport::ReplayHeaderTextBoxes(std::size_t, std::int32_t slot) {
  const std::size_t index = static_cast<std::size_t>(std::max(m_sectionIndex, 0));
  if (index >= m_sections.size() || slot < 0 || slot >= kStorySlotCount) return;
  const BlockList& blocks = m_sections[index].slots[slot];
  if (blocks.empty()) return;
  ReplayTextBoxes(kStoryHeaderTextBox, BlockList{blocks.front()});
}
