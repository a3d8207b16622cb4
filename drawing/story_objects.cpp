// The floating objects of a story: anchors handed to the children of a group,
// text restarts of a frame, and the link indexes of inline objects.
#include "drawing/story_objects.h"

#include "hostdoc/string_list.h"

void CFIShape::SetChildrenAnchorParagraph() {
  for (const std::shared_ptr<CFIShape>& child : children) {
    if (!child) continue;
    child->anchor = anchor;
    child->SetChildrenAnchorParagraph();
  }
}

void CFIShape::RestartText() {
  if (!(flags & kRestartText)) return;
  flags &= ~kRestartText;
  textChunks.clear();
}

bool CFIShape::SkipsEmptyText(DWORD charCount) const {
  return charCount < 2 && textChunks.empty() && shapeKind != 1 && shapeKind != 24 &&
         shapeKind != 202;
}

BYTE* WriteObjectLinkIndexes(BYTE* destination, const ObjectList& objects) {
  for (const std::shared_ptr<CFObj>& o : objects) {
    for (std::size_t i = 0; i < kObjectExtensionBytes; ++i) destination[i] = 0;
    const WORD k = o ? o->linkIndex : 0;
    destination[8] = static_cast<BYTE>(k);
    destination[9] = static_cast<BYTE>(k >> 8);
    destination += kObjectExtensionBytes;
  }
  return destination;
}

void ResolveObjectLinks(ObjectList& objects, const CStringList& documentNames,
                        CStringList& blockNames) {
  for (const std::shared_ptr<CFObj>& o : objects) {
    if (!o || o->linkIndex == 0) continue;
    o->flags |= 0x80;
    const UINT id = documentNames.IsValidId(o->linkIndex)
                        ? blockNames.FindOrAdd(documentNames.Get(o->linkIndex))
                        : 0;
    o->linkIndex = static_cast<WORD>(id <= 0xFFFF ? id : 0);
  }
}
