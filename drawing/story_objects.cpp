// Shape and object records: their defaults, the tree operations, the
// placeholder picture, and the link indexes of a block's inline objects.
#include "drawing/story_objects.h"

#include <algorithm>
#include <cstring>

#include "drawing/ooxml_model.h"
#include "hostdoc/docdata.h"
#include "hostdoc/ftxtb.h"
#include "hostdoc/records.h"
#include "hostdoc/string_list.h"
#include "runtime/metafile.h"

namespace {

constexpr std::u16string_view kUnknownFormatPath = u"Unknown Format";

// Metafile record parameters are 16-bit words, so an extent outside that range is pinned to its
// end instead of wrapping: 40000 is stored as 32767, where a plain cast would read back as -25536.
std::uint16_t MetafileUnit(std::int32_t v) {
  return static_cast<std::uint16_t>(std::clamp<std::int32_t>(v, INT16_MIN, INT16_MAX));
}

}  // namespace

// ---- CFObj ----

void CFObj::SetDefaults() {
  kind = 0;
  shapeId = 0;
  nameId = 0;
  std::fill(std::begin(previewFrame), std::end(previewFrame), 0);
  contentType = -1;
  scaleX = 100;
  scaleY = 100;
  version = 100;
  dataWord = 16;
  std::memset(placeable, 0, sizeof placeable);
  // The key goes in after the memset, which would otherwise wipe it.
  hb::StoreU32(placeable, kPlaceableKey);
  previewAddress = nullptr;
  previewSize = 0;
  position = 0;
  positionWord = 0;
  outlineOnly = 0;
  // MakePlaceholderPicture tests for this exact value to tell that no colour is known.
  color = 0xFF000000u;
  width = 0;
  height = 0;
  oleIndex = 0;
  flags = 0;
}

void CFObj::Reset() {
  imagePart.clear();
  linkTarget.clear();
  data.Release();
  // SetDefaults does not touch dataSize, so it is zeroed here together with the buffer it
  // describes.
  dataSize = 0;
  linkPath.clear();
  preview.Release();
  SetDefaults();
}

bool CFObj::MarkUnknownFormat() {
  const bool unknown = linkPath == kUnknownFormatPath;
  if (unknown) flags |= kUnknownFormat;
  else flags &= ~kUnknownFormat;
  return unknown;
}

void CFObj::MakePlaceholderPicture() {
  // A second call does nothing, since the first leaves either a preview size or a link path
  // behind.
  if (previewSize != 0 || !linkPath.empty() || oleIndex != 0) return;
  if (width != 0 && height != 0) {
    if (outlineOnly != 0 || color == 0xFF000000u) MakeFramedRectWmf(preview, width, height);
    else MakeFilledRectWmf(preview, width, height, color);
    contentType = 56;  // image/x-wmf
    // The address points into the preview buffer and is taken only once the metafile is built,
    // because building resizes that buffer. Whoever resizes or releases the buffer later must set
    // address and size again.
    previewAddress = preview.Data();
    previewSize = preview.Size();
    return;
  }
  linkPath.assign(kUnknownFormatPath);
  flags |= kUnknownFormat;
}

void MakeFilledRectWmf(CByteBuffer& buffer, std::int32_t cx, std::int32_t cy, COLORREF color) {
  // The exact size matters because MakePlaceholderPicture takes the preview size from the buffer.
  // Old content can be discarded, as the template overwrites every byte before the extents and
  // colour are patched in.
  BYTE* p = buffer.Resize(kFilledRectMetafileSize, CByteBuffer::kExact | CByteBuffer::kDiscard);
  std::memcpy(p, kFilledRectMetafile, kFilledRectMetafileSize);
  hb::StoreU16(p + kFilledRectCyOffset, MetafileUnit(cy));
  hb::StoreU16(p + kFilledRectCxOffset, MetafileUnit(cx));
  hb::StoreU32(p + kFilledRectColorOffset, color);
  hb::StoreU16(p + kFilledRectRightOffset, MetafileUnit(cx));
  hb::StoreU16(p + kFilledRectBottomOffset, MetafileUnit(cy));
}

void MakeFramedRectWmf(CByteBuffer& buffer, std::int32_t cx, std::int32_t cy) {
  BYTE* p = buffer.Resize(kFramedRectMetafileSize, CByteBuffer::kExact | CByteBuffer::kDiscard);
  std::memcpy(p, kFramedRectMetafile, kFramedRectMetafileSize);
  hb::StoreU16(p + kFramedRectCyOffset, MetafileUnit(cy));
  hb::StoreU16(p + kFramedRectCxOffset, MetafileUnit(cx));
  hb::StoreU16(p + kFramedRectBottomOffset, MetafileUnit(cy));
  hb::StoreU16(p + kFramedRectRightOffset, MetafileUnit(cx));
}

// ---- CFIShape ----

CFIShape::~CFIShape() {
  // A deep tree is released level by level, not by a chain of destructors.
  std::vector<std::shared_ptr<CFIShape>> pending = std::move(children);
  while (!pending.empty()) {
    std::shared_ptr<CFIShape> last = std::move(pending.back());
    pending.pop_back();
    // A count of 1 means only this loop still holds the record, so its children move to the
    // pending list and its own destructor finds none to descend into. A record also held elsewhere
    // keeps its children.
    if (last && last.use_count() == 1) {
      for (std::shared_ptr<CFIShape>& child : last->children) pending.push_back(std::move(child));
      last->children.clear();
    }
  }
}

void CFIShape::SetDefaults() {
  kind = 0;
  shapeType = 0;
  level = 0;
  indexInParent = 0;
  sourceElement = -1;
  parent = nullptr;
  shapeId = 0;
  nameId = 0;
  left = top = right = bottom = 0;
  childLeft = childTop = childRight = childBottom = 0;
  flags = kNewRecordFlags;
  insetLeft = 144;
  insetTop = 72;
  insetRight = 144;
  insetBottom = 72;
  distLeft = 180;
  distTop = 0;
  distRight = 180;
  distBottom = 0;
  reservedWord = 0;
  fillColor = 0x80000000u;
  color1 = color2 = 0xFFFFFF;
  fillType = 0;
  lineWidth = 15;
  alignH = alignV = kUnset;
  relationH = relationV = kUnset;
  percentH = percentV = kUnsetPercent;
  wrap = kWrapNone;
  zOrder = 0;
  opacity = 0x10000;
  std::fill(std::begin(words), std::end(words), 0u);
  originX = originY = 0;
  sizeX = sizeY = 1000;
  storyKind = headerSlot = sectionIndex = 0;
  anchor = 0;
  std::fill(std::begin(placement), std::end(placement), 0);
}

void CFIShape::RenumberChildren() {
  // Empty entries go first, so that the loop can dereference each child and the numbers have no
  // gaps: a list of A, empty, B gives A 1 and B 2. RemoveShapeRecord relies on the index minus 1
  // being the child's slot.
  children.erase(std::remove(children.begin(), children.end(), nullptr), children.end());
  DWORD index = 0;
  for (const std::shared_ptr<CFIShape>& child : children) {
    child->parent = this;
    child->indexInParent = ++index;
  }
}

void CFIShape::NormalizePosition() {
  // Alignment 1 with percent 500 drops the percent; alignment -1 with percent 500 keeps both,
  // leaving the percent in force. A second run changes nothing.
  const auto axis = [](std::int32_t& align, std::int32_t& relation, std::int32_t& percent) {
    if (relation == kUnset) relation = 2;
    if (align >= 0) percent = kUnsetPercent;
    else if (percent == kUnsetPercent) align = 0;
  };
  axis(alignH, relationH, percentH);
  axis(alignV, relationV, percentV);
}

bool CFIShape::CheckHeaderExtent(std::int32_t limit) {
  // The subtraction is done in 64 bits because a far negative top could overflow 32. Both tests
  // are needed: with top -500, bottom 300 and limit 600 the bottom fits, but the height of 800
  // does not.
  const std::int64_t height = std::int64_t{bottom} - top;
  if (limit >= bottom && limit >= height) return true;
  flags |= kSkipped;
  return false;
}

void CFIShape::CopyFromShapetype(const CFIShape& other) {
  if (&other == this) return;
  // The copy of the content comes first: when it fails nothing has changed.
  std::optional<std::u16string> xml = other.textBoxXml;
  kind = other.kind;
  // Only these two bits are taken over, added to the flags already set. Bits such as kChild or
  // kFloating tell where a record sits and stay each record's own.
  flags |= other.flags & (kTextBoxXml | kWrapGiven);
  shapeType = other.shapeType;
  objectListIndex = other.objectListIndex;
  distLeft = other.distLeft;
  distTop = other.distTop;
  distRight = other.distRight;
  distBottom = other.distBottom;
  fillColor = other.fillColor;
  color1 = other.color1;
  color2 = other.color2;
  fillType = other.fillType;
  lineWidth = other.lineWidth;
  textBoxXml = std::move(xml);
  std::copy(std::begin(other.placement), std::end(other.placement), std::begin(placement));
}

bool CFIShape::HasFrameText() const {
  return !textChunks.empty() && (flags & (kCharLike | kInline)) != 0;
}

void CFIShape::SetChildrenAnchorParagraph() {
  std::vector<CFIShape*> pending{this};
  while (!pending.empty()) {
    CFIShape* shape = pending.back();
    pending.pop_back();
    for (const std::shared_ptr<CFIShape>& child : shape->children) {
      if (!child) continue;
      // The value is that of the record the call was made on, not of the popped one, so
      // grandchildren get it too.
      child->anchor = anchor;
      pending.push_back(child.get());
    }
  }
}

void CFIShape::RestartText() {
  if (!(flags & kRestartText)) return;
  flags &= ~kRestartText;
  textChunks.clear();
}

bool CFIShape::SkipsEmptyText(DWORD charCount) const {
  return charCount < 2 && textChunks.empty() && shapeType != 1 && shapeType != 24 &&
         shapeType != 202;
}

void CFIShape::SetTextBoxXml(std::u16string xml) {
  textBoxXml = std::move(xml);
  flags |= kTextBoxXml;
}

// Being noexcept, it can run in StoreTextBoxContent's catch block without replacing the exception
// being rethrown.
void CFIShape::ClearTextBoxXml() noexcept {
  textBoxXml.reset();
  flags &= ~kTextBoxXml;
}

CFIShape* FindShapeById(const ShapeList& list, DWORD key, bool drawingml) {
  // Name id 0 means no name, so a search for it would match the first unnamed record. Shape ids
  // have no such rule, and 0 is searched for like other keys.
  if (!drawingml && key == 0) return nullptr;
  // Depth first, a record's children right after it: the stack holds the
  // lists still to walk with the next position in each.
  std::vector<std::pair<const ShapeList*, std::size_t>> stack{{&list, 0}};
  while (!stack.empty()) {
    auto& [current, next] = stack.back();
    if (next == current->size()) {
      stack.pop_back();
      continue;
    }
    // The position advances before the children are pushed: growing the stack may move its
    // entries, after which current and next must not be used. With A holding C, and B after A, the
    // visits run A, C, B.
    CFIShape* shape = (*current)[next++].get();
    if (shape == nullptr) continue;
    const bool drawingRecord = (shape->flags & CFIShape::kDrawingMl) != 0;
    if (drawingml ? (drawingRecord && shape->shapeId == key)
                  : (!drawingRecord && shape->nameId == key)) {
      return shape;
    }
    if (!shape->children.empty()) stack.emplace_back(&shape->children, 0);
  }
  return nullptr;
}

// ---- blocks ----

BYTE* WriteObjectLinkIndexes(BYTE* destination, const ObjectList& objects) {
  for (const std::shared_ptr<CFObj>& o : objects) {
    std::memset(destination, 0, kObjectExtensionBytes);
    // An empty object still gets a zeroed entry, so entry n belongs to object n; the third
    // object's id lies at byte 2 * 42 + 8 = 92. The caller provides 42 bytes per object.
    const DWORD id = o ? o->nameId : 0;
    hb::StoreU16(destination + 8, static_cast<WORD>(id <= 0xFFFF ? id : 0));
    destination += kObjectExtensionBytes;
  }
  return destination;
}

void ResolveObjectLinks(ObjectList& objects, const CStringList& documentNames,
                        CStringList& blockNames) {
  // Run this once per object, before the indexes are written: afterwards nameId counts in the
  // block's names, and another pass would look it up in the document's.
  for (const std::shared_ptr<CFObj>& o : objects) {
    if (!o || o->nameId == 0) continue;
    o->flags |= CFObj::kLinkResolved;
    const UINT id =
        documentNames.IsValidId(o->nameId) ? blockNames.FindOrAdd(documentNames.Get(o->nameId)) : 0;
    // An id above 0xFFFF would not fit the 16-bit field of the written entry, so it becomes 0, no
    // link.
    o->nameId = id <= 0xFFFF ? id : 0;
  }
}

bool IsEmfHeader(const BYTE* bytes, std::size_t size) {
  // The size test comes before the loads, which read up to byte 43; 88 bytes is the smallest EMF
  // header.
  return bytes != nullptr && size > 87 && hb::LoadU32(bytes) == 1 &&
         hb::LoadU32(bytes + 40) == 0x464D4520u;
}
