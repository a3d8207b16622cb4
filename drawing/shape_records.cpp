// The importer's shape records: making the record of a new object, taking a
// record out of its tree, the current record, and emptying the object lists
// once the output is assembled.
#include "import/cfimport.h"

void CFImport::SetCurrentShape(CFIShape* shape) {
  m_drawing.object = nullptr;
  m_drawing.current = shape;
  if (shape != nullptr) {
    m_drawing.parent = shape->parent;
    m_drawing.object = shape->object.get();
  }
}

CFIShape* CFImport::CreateShapeRecord(DWORD flags) {
  CFIShape* current = m_drawing.current;
  // A group or canvas asked for while the current record is a DrawingML
  // inline: that record becomes the group.
  constexpr DWORD kGroupish = CFIShape::kGroup | CFIShape::kCanvas;
  constexpr DWORD kDrawingInline = CFIShape::kDrawingMl | CFIShape::kInline;
  if ((flags & kGroupish) != 0 && current != nullptr && (current->flags & kGroupish) == 0 &&
      (current->flags & kDrawingInline) == kDrawingInline) {
    current->flags |= CFIShape::kGroup;
    return current;
  }
  CFIShape* const parent = current;
  auto record = std::make_shared<CFIShape>();
  record->flags |= flags;
  record->storyKind = static_cast<DWORD>(m_storyKind);
  record->headerSlot = static_cast<DWORD>(m_slot);
  record->sectionIndex = static_cast<DWORD>(m_sectionIndex);
  const DWORD count = m_story != nullptr ? m_story->CharCount() : 0;
  record->anchor = static_cast<LONG>(std::min<DWORD>(count, INT32_MAX - 1) + 1);
  record->level = 1;
  record->object = std::make_shared<CFObj>();
  if (flags & CFIShape::kDrawingMl) record->object->flags |= CFObj::kDrawingMl;
  CFIShape* const made = record.get();
  if (parent != nullptr) {
    made->flags &= ~CFIShape::kInline;
    made->parent = parent;
    made->level = parent->level + 1;
    made->flags |= CFIShape::kChild;
    parent->children.push_back(std::move(record));
    made->indexInParent = static_cast<DWORD>(parent->children.size());
  } else {
    m_drawing.topLevel = std::move(record);
    if (!(made->flags & CFIShape::kInline)) {
      made->flags |= CFIShape::kFloating;
      if (m_storyKind == kStoryHeaderFooter || m_storyKind == kStoryHeaderTextBox) {
        made->flags |= CFIShape::kHeaderFloating;
      }
    }
  }
  m_drawing.current = made;
  m_drawing.parent = parent;
  m_drawing.object = made->object.get();
  return made;
}

void CFImport::RemoveShapeRecord(CFIShape* record) {
  if (record == nullptr) return;
  if (record == m_drawing.current) {
    m_drawing.current = nullptr;
    m_drawing.object = nullptr;
  }
  CFIShape* const parent = record->parent;
  if (parent == nullptr) {
    if (m_drawing.topLevel.get() == record) m_drawing.topLevel.reset();
    return;
  }
  std::vector<std::shared_ptr<CFIShape>>& children = parent->children;
  if (children.empty()) return;
  const DWORD index = record->indexInParent;
  if (index >= 1 && index <= children.size() && children[index - 1].get() == record) {
    children.erase(children.begin() + (index - 1));
    if (index <= children.size()) parent->RenumberChildren();
    return;
  }
  // The index did not lead to it: renumber, then search.
  parent->RenumberChildren();
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (children[i].get() != record) continue;
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
    if (i < children.size()) parent->RenumberChildren();
    return;
  }
}

void CFImport::StoreTextBoxContent(const std::u16string& xml) {
  // Only the text boxes of the main story and of headers and footers are
  // kept: one inside a text box is lost with it.
  CFIShape* shape = m_drawing.current;
  if (shape == nullptr || (m_storyKind != kStoryMain && m_storyKind != kStoryHeaderFooter)) return;
  try {
    shape->SetTextBoxXml(xml);
  } catch (...) {
    shape->ClearTextBoxXml();
    throw;
  }
}

void CFImport::EndDrawing() {
  m_drawing.topLevel.reset();
  m_drawing.current = nullptr;
  m_drawing.object = nullptr;
}

void CFImport::OrderStoryLists() {
  if (m_story == nullptr || m_story->FloatingObjects().empty()) return;
  m_story->FloatingObjects().clear();
  m_story->InlineObjects().clear();
  m_drawing.floatingObjects.clear();
}
