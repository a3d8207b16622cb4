// Host widgets, pictures by relationship and OLE records on import.
//
// - The private HostWidget extension marks a chart, barcode or drawing of
//   this filter's own inside a DrawingML object; its data part and preview
//   are loaded into the object.
// - A picture relationship becomes the object's embedded image part or its
//   linked path.  An external target is only ever kept as text for the host;
//   an internal one resolves to a part of the package or to nothing.
// - An OLE record ties an embedded object to the picture that previews it.
// - ConvertEmfToWmf turns an enhanced-metafile preview into a Windows
//   metafile.
#include <algorithm>
#include <vector>

#include "drawing/ooxml_names.h"
#include "import/cfimport.h"
#include "platform/gdi.h"
#include "platform/mathutil.h"
#include "runtime/memory.h"
#include "runtime/uri.h"
#include "xml/attr_values.h"
#include "xml/name_tables.h"

namespace {

// Both URIs begin with a brace, so SameUri matches them in either letter case.
constexpr std::u16string_view kPictureExtension = u"{85D670A6-A591-439A-A43B-84359350AC5E}";
constexpr std::u16string_view kShapeExtension = u"{A2A0BA46-8DB7-4952-BFCE-B747086F0524}";

// An extension URI: without regard to ASCII case when it begins with "{",
// exactly otherwise.
bool SameUri(std::u16string_view value, std::u16string_view uri) {
  // Equal lengths let the loop below index both strings with one counter.
  if (value.size() != uri.size()) return false;
  if (value.empty() || value.front() != u'{') return value == uri;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto fold = [](char16_t c) {
      // Only A to Z change: u'A' (65) becomes u'a' (97), while digits, hyphens and non-ASCII
      // letters must match exactly.
      return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
    };
    if (fold(value[i]) != fold(uri[i])) return false;
  }
  return true;
}

bool IsRelationshipNamespace(std::int32_t ns) {
  return ns == ns_idx::kRelationships || ns == ns_idx::kStrictRelationships;
}

// Both ends count as images; the -1 of a target without a content type falls outside.
bool IsImageContentType(std::int32_t type) { return type >= 40 && type <= 56; }

// An absolute part name with no segment that climbs above the root.
bool StaysInPackage(std::u16string_view name) {
  // Only a whole segment equal to ".." is refused: "/a/../b" fails, "/a/b..c" passes. Relative
  // names fail at once, so names must be resolved before they are tested here.
  if (name.empty() || name.front() != u'/') return false;
  std::size_t start = 1;
  // The loop also runs with start equal to the size, which is the empty segment after a closing
  // slash; the next start is then past the end and stops it.
  while (start <= name.size()) {
    std::size_t end = name.find(u'/', start);
    if (end == std::u16string_view::npos) end = name.size();
    if (name.substr(start, end - start) == u"..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

// ---- resolved targets ----

const FI_RESOLVED_TARGET& CFImport::ResolveInternalTarget(std::size_t position) {
  std::vector<FI_RESOLVED_TARGET>& targets = m_drawing.targets;
  // A different count starts the list over with unresolved entries, so a position valid in
  // m_relationships is valid here too. It also ends the life of references returned earlier.
  if (targets.size() != m_relationships.size()) targets.assign(m_relationships.size(), {});
  FI_RESOLVED_TARGET& entry = targets[position];
  if (entry.resolved) return entry;
  // Set before the work, so a target that resolves to nothing is not tried again. Such an entry
  // keeps an empty partName and contentType -1, and callers test for the empty name.
  entry.resolved = true;
  std::u16string name = m_relationships[position].target;
  if (!name.empty()) {
    // A name from the root only loses its dot segments; a relative one goes through
    // ResolveTargetPath. Both work on the local copy, leaving the relationship's own target as it
    // was read.
    if (name.front() == u'/') RemoveDotSegments(name);
    else ResolveTargetPath(name);
  }
  if (StaysInPackage(name)) {
    // The content type is looked up first because the next line moves the name away.
    entry.contentType = GetPartContentType(name);
    entry.partName = std::move(name);
  }
  return entry;
}

// ---- pictures by relationship ----

bool CFImport::LoadPictureByRelationship(CFObj& object, std::u16string& id, std::int32_t mode) {
  // The caller's id is used up whatever the result; the clear is needed because a moved-from
  // string has no specified content.
  const std::u16string key = std::move(id);
  id.clear();
  std::size_t position = 0;
  if (key.empty() || !FindRelationshipById(key, position)) return false;
  const FI_RELATIONSHIP& rel = m_relationships[position];
  if (rel.type != rt_idx::kImage && rel.type != rt_idx::kStrictImage) return false;
  // A relationship mode of 1 is internal and 0 external. The argument `mode` narrows this: 0
  // refuses internal targets, 1 refuses external ones, and other values take both.
  if (rel.mode == 1) {
    if (mode == 0) return false;
    const FI_RESOLVED_TARGET& target = ResolveInternalTarget(position);
    object.imagePart = target.partName;
    if (object.imagePart.empty()) return false;
    // A part of another content type makes the call return false, yet the object keeps its name in
    // imagePart, with contentType -1.
    const bool image = IsImageContentType(target.contentType);
    object.contentType = image ? target.contentType : -1;
    return image;
  }
  if (rel.mode == 0) {
    if (mode == 1) return false;
    object.linkPath = rel.target;
    // The path is resolved in place against m_linkBase only when MarkUnknownFormat returns false;
    // the return value then judges the path as it stands afterwards.
    if (!object.linkPath.empty() && !object.MarkUnknownFormat()) {
      ResolveLinkTarget(m_linkBase, object.linkPath, kSplitRecordFlag);
    }
    return !object.linkPath.empty();
  }
  return false;
}

// ---- host widgets ----

void CFImport::StartExtension() {
  if (!IsDrawingElement(elem_idx::ext)) return;
  std::u16string uri;
  while (NextAttribute()) {
    if (IsOwnAttribute() && m_cursor.attributeIndex == attr_idx::uri) uri = m_cursor.value;
  }
  // The depth is 1-based, so the owner sits at depth - 1. A depth of 0, or one beyond the open
  // elements, gives -1 for no owner.
  const std::size_t listDepth = static_cast<std::size_t>(m_extListDepth);
  const std::int32_t owner =
      listDepth >= 1 && listDepth <= m_elements.size() ? m_elements[listDepth - 1].elementIndex : -1;
  bool taken = false;
  if (SameUri(uri, kPictureExtension)) {
    taken = owner == elem_idx::cNvPicPr;
  } else if (SameUri(uri, kShapeExtension)) {
    // The object must already be a drawing, because the widget handler may overwrite its kind. The
    // picture branch makes no such test; a null object is caught later, in
    // StartHostWidgetExtension.
    taken = (owner == elem_idx::wgp || owner == elem_idx::wpc || owner == elem_idx::wsp) &&
            m_drawing.current != nullptr && m_drawing.object != nullptr &&
            m_drawing.current->kind == kObjectDrawing;
  }
  // From here the elements inside the extension go to StartHostWidgetExtension; an extension not
  // taken gets no handler.
  if (taken) PushHandler(&CFImport::StartHostWidgetExtension);
}

// Attributes may come in any order, so they are only collected in the loop and judged together
// after it.
void CFImport::StartHostWidgetExtension() {
  if (ElementIndex() != elem_idx::HostWidget || NamespaceIndex() != ns_idx::kQz19) return;
  std::u16string dataId;
  std::u16string previewId;
  DWORD kind = 0;
  // A missing version attribute counts as 100, the one value accepted below.
  DWORD version = 100;
  while (NextAttribute()) {
    const std::int32_t ns = m_cursor.namespaceIndex;
    const std::int32_t attribute = m_cursor.attributeIndex;
    const std::u16string& v = m_cursor.value;
    if (IsRelationshipNamespace(ns) && attribute == attr_idx::id) {
      dataId = v;
    } else if ((ns == ns_idx::kQz19 || ns == ns_idx::kQz23) && attribute == attr_idx::val) {
      const bool qz23 = ns == ns_idx::kQz23;
      if (v == u"barcode") {
        kind = kObjectBarcode;
      } else if (v == u"chart") {
        kind = kObjectChart;
      } else if (v == u"drawing") {
        kind = qz23 ? kObjectDrawing : 0;
      } else if (!v.empty()) {
        std::uint32_t number = 0;
        ParseUInt32(v, number);
        kind = number <= 1 || (number == 2 && qz23) ? number : 0;
      }
    } else if (ns == ns_idx::kQz19 && attribute == attr_idx::version) {
      ParseUInt32(v, version);
    } else if (ns == ns_idx::kQz23 && attribute == attr_idx::pict) {
      previewId = v;
    }
  }
  // A drawing is loaded from its preview alone, so without a pict relationship it fails the next
  // test.
  if (kind == kObjectDrawing) dataId.clear();
  // Everything is checked before the call because LoadHostWidget changes the object's kind before
  // it looks up either relationship.
  if (m_drawing.object != nullptr && kind != 0 && version == 100 &&
      (!dataId.empty() || !previewId.empty())) {
    LoadHostWidget(*m_drawing.object, kind, 100, std::move(dataId), std::move(previewId));
  }
}

void CFImport::LoadHostWidget(CFObj& object, DWORD kind, DWORD version, std::u16string dataId,
                              std::u16string previewId) {
  // Kind and version stay set even if the preview or the data cannot be loaded; the two are tried
  // independently.
  object.kind = kind;
  object.version = version;
  // Mode 1 accepts only a picture inside the package, and the result is ignored, so a failed
  // preview does not stop the data.
  if (!previewId.empty()) LoadPictureByRelationship(object, previewId, 1);
  std::size_t position = 0;
  if (dataId.empty() || !FindRelationshipById(dataId, position)) return;
  const FI_RELATIONSHIP& rel = m_relationships[position];
  if (rel.mode != 1 || (rel.type != rt_idx::kCustomXml && rel.type != rt_idx::kStrictCustomXml)) {
    return;
  }
  const std::u16string name = ResolveInternalTarget(position).partName;
  // An exception while reading or allocating ends here: the object loses its data but keeps its
  // kind, version and preview.
  try {
    Part part;
    if (name.empty() || !OpenPart(name, part) || part.GetUncompressedSize() == 0) return;
    std::vector<std::uint8_t> bytes;
    if (part.ExtractData(bytes) != kZipOk || bytes.empty()) return;
    BYTE* data = object.data.Resize(static_cast<std::uint32_t>(bytes.size()),
                                    CByteBuffer::kExact | CByteBuffer::kDiscard);
    std::copy(bytes.begin(), bytes.end(), data);
    object.dataSize = static_cast<DWORD>(bytes.size());
  } catch (...) {
    // The object keeps no data.
    object.data.Release();
    object.dataSize = 0;
  }
}

// ---- OLE records ----

DWORD CFImport::FindOleRecord(DWORD key, bool drawingml) const {
  // Zero is no name for a VML shape but can be a real DrawingML id, so it is refused for VML only.
  // The result is the 1-based record number, 0 for none.
  if (key == 0 && !drawingml) return 0;
  // The origin is part of the key: 5 becomes 11 for DrawingML and 10 for VML, so equal numbers
  // from the two never meet.
  const auto it = m_drawing.oleIndex.find(FI_DRAWING_STATE::OleKey(key, drawingml));
  return it == m_drawing.oleIndex.end() ? 0 : it->second;
}

void CFImport::AddOleRecord(FI_OLE_RECORD record) {
  m_drawing.oleRecords.push_back(std::move(record));
  // Read from the stored record, since the parameter has been moved from.
  const FI_OLE_RECORD& kept = m_drawing.oleRecords.back();
  const DWORD index = static_cast<DWORD>(m_drawing.oleRecords.size());
  // emplace leaves an existing key alone, so lookups find the first record of a key; a later
  // duplicate still has its own place and number in the list.
  m_drawing.oleIndex.emplace(FI_DRAWING_STATE::OleKey(kept.shapeKey, kept.drawingMl != 0), index);
}

void CFImport::ReadOleRelationship(FI_OLE_RECORD& record, std::u16string_view id) {
  std::size_t position = 0;
  if (id.empty() || !FindRelationshipById(id, position)) return;
  const FI_RELATIONSHIP& rel = m_relationships[position];
  if (rel.mode != 1) return;
  // The type is noted for any internal relationship, with values outside 0 to 150 turned into -1.
  // The part name needs both the OLE relationship type and the OLE content type; otherwise it
  // stays empty and KeepOleRecord refuses the record.
  record.relationshipType = rel.type >= 0 && rel.type <= 150 ? rel.type : -1;
  if (rel.type != rt_idx::kOleObject && rel.type != rt_idx::kStrictOleObject) return;
  const FI_RESOLVED_TARGET& target = ResolveInternalTarget(position);
  if (!target.partName.empty() && target.contentType == ct_idx::kOleObject) {
    record.partName = target.partName;
  }
}

bool CFImport::KeepOleRecord(FI_OLE_RECORD record) {
  const bool oleType = record.relationshipType == rt_idx::kOleObject ||
                       record.relationshipType == rt_idx::kStrictOleObject;
  // Only an embedded object shown as content is kept. DrawingML records pass the type test because
  // StartObjectEmbed leaves type at its default 0. On true, the new record is the last in the
  // list, which AttachOleRecord relies on.
  if ((record.shapeKey == 0 && record.drawingMl == 0) || record.type != 0 ||
      record.drawAspect != 0 || !oleType || record.partName.empty()) {
    return false;
  }
  AddOleRecord(std::move(record));
  return true;
}

void CFImport::IndexStoryObjects() {
  FI_STORY_OBJECT_INDEX& index = m_drawing.storyObjects;
  // The maps hold raw pointers into one story, so another story empties them along with the
  // counts.
  if (index.story != m_story) {
    index = FI_STORY_OBJECT_INDEX{};
    index.story = m_story;
  }
  if (m_story == nullptr) return;
  const ShapeList& shapes = m_story->FloatingObjects();
  // The size is tested first, which keeps the index into the list in range. If the list shrank or
  // its last indexed place holds another record, the map is rebuilt from the start, as its
  // pointers may be stale.
  if (shapes.size() < index.floatingCount ||
      (index.floatingCount != 0 && shapes[index.floatingCount - 1] != index.lastFloating)) {
    index.shapes.clear();
    index.floatingCount = 0;
  }
  // Depth first, a record's children right after it, the first of each key
  // kept: the order FindShapeById searches in.
  std::vector<CFIShape*> pending;
  for (std::size_t i = index.floatingCount; i < shapes.size(); ++i) {
    if (shapes[i]) pending.push_back(shapes[i].get());
    while (!pending.empty()) {
      CFIShape* shape = pending.back();
      pending.pop_back();
      if (shape->flags & CFIShape::kDrawingMl) {
        index.shapes.emplace(FI_DRAWING_STATE::OleKey(shape->shapeId, true), shape);
      } else if (shape->nameId != 0) {
        index.shapes.emplace(FI_DRAWING_STATE::OleKey(shape->nameId, false), shape);
      }
      // Pushed last to first so that they are popped first to last: for children A and B, A comes
      // out, then A's own children, then B.
      for (auto child = shape->children.rbegin(); child != shape->children.rend(); ++child) {
        if (*child) pending.push_back(child->get());
      }
    }
  }
  index.floatingCount = shapes.size();
  index.lastFloating = shapes.empty() ? nullptr : shapes.back();
  const ObjectList& objects = m_story->InlineObjects();
  if (objects.size() < index.inlineCount ||
      (index.inlineCount != 0 && objects[index.inlineCount - 1] != index.lastInline)) {
    index.objects.clear();
    index.inlineCount = 0;
  }
  for (std::size_t i = index.inlineCount; i < objects.size(); ++i) {
    // Keyed by the plain shape id without an origin, which is why AttachOleRecord looks here for
    // DrawingML keys only.
    if (objects[i]) index.objects.emplace(objects[i]->shapeId, objects[i].get());
  }
  index.inlineCount = objects.size();
  index.lastInline = objects.empty() ? nullptr : objects.back();
}

void CFImport::AttachOleRecord(DWORD key, bool drawingml) {
  // The number of the last record, so this must run directly after KeepOleRecord has added one.
  const DWORD index = static_cast<DWORD>(m_drawing.oleRecords.size());
  if (m_story == nullptr || (key == 0 && !drawingml)) return;
  IndexStoryObjects();
  const FI_STORY_OBJECT_INDEX& found = m_drawing.storyObjects;
  const auto shape = found.shapes.find(FI_DRAWING_STATE::OleKey(key, drawingml));
  if (shape != found.shapes.end()) {
    const DWORD listed = shape->second->objectListIndex;
    // objectListIndex is 1-based, so 0 means the shape has no listed object. An object that
    // already has an OLE index keeps it.
    if (listed >= 1 && listed <= m_drawing.floatingObjects.size()) {
      CFObj* object = m_drawing.floatingObjects[listed - 1].get();
      if (object != nullptr && object->oleIndex == 0) object->oleIndex = index;
    }
    // A floating shape with this key ends the search, even when nothing could be attached to it.
    return;
  }
  if (!drawingml) return;
  const auto object = found.objects.find(key);
  if (object != found.objects.end() && object->second->oleIndex == 0) {
    object->second->oleIndex = index;
  }
}

void CFImport::StartObjectEmbed() {
  if (m_drawing.options & FI_DRAWING_STATE::kNoOleRecords) return;
  FI_OLE_RECORD record;
  record.drawingMl = 1;
  std::u16string id;
  while (NextAttribute()) {
    const std::int32_t ns = m_cursor.namespaceIndex;
    const std::u16string& v = m_cursor.value;
    if (IsRelationshipNamespace(ns)) {
      if (m_cursor.attributeIndex == attr_idx::id) id = v;
    } else if (IsOwnAttribute()) {
      if (m_cursor.attributeIndex == attr_idx::drawAspect) {
        // A missing attribute leaves 0, content. "icon" gives 1 and other text -1, and
        // KeepOleRecord refuses both.
        record.drawAspect = v == u"content" ? 0 : v == u"icon" ? 1 : -1;
      } else if (m_cursor.attributeIndex == attr_idx::shapeId) {
        ParseUInt32(v, record.shapeKey);
      }
    }
  }
  ReadOleRelationship(record, id);
  // Saved now because the record is moved away in the next statement.
  const DWORD key = record.shapeKey;
  if (KeepOleRecord(std::move(record))) AttachOleRecord(key, true);
}

void CFImport::StartOleObject() {
  if (m_drawing.options & FI_DRAWING_STATE::kNoOleRecords) return;
  FI_OLE_RECORD record;
  record.drawingMl = 0;
  std::u16string id;
  while (NextAttribute()) {
    const std::int32_t ns = m_cursor.namespaceIndex;
    const std::u16string& v = m_cursor.value;
    if (IsRelationshipNamespace(ns)) {
      if (m_cursor.attributeIndex == attr_idx::id) id = v;
    } else if (IsOwnAttribute()) {
      switch (m_cursor.attributeIndex) {
        case attr_idx::Type: record.type = v == u"Embed" ? 0 : v == u"Link" ? 1 : -1; break;
        case attr_idx::DrawAspect:
          record.drawAspect = v == u"Content" ? 0 : v == u"Icon" ? 1 : -1;
          break;
        // The VML shape id is text, so the key is its id in documentNames, compared later with the
        // nameId of the story's shapes.
        case attr_idx::ShapeID: record.shapeKey = documentNames.FindOrAdd(v); break;
        default: break;
      }
    }
  }
  ReadOleRelationship(record, id);
  const DWORD key = record.shapeKey;
  if (KeepOleRecord(std::move(record))) AttachOleRecord(key, false);
}

// ---- enhanced metafile previews ----

plat::HMETAFILE ConvertEmfToWmf(const BYTE* bytes, std::size_t size, std::int32_t (&frame)[6]) {
  // Cleared first, so an early failure leaves zeros. The frame can also be filled while the result
  // is null, when only the conversion fails. A handle returned belongs to the caller.
  std::fill(std::begin(frame), std::end(frame), 0);
  if (bytes == nullptr || size == 0 || size > plat::kMaxMetafileBytes) return nullptr;
  plat::HENHMETAFILE emf = plat::SetEnhMetaFileBits(static_cast<UINT>(size), bytes);
  if (emf == nullptr) return nullptr;
  plat::HDC screen = nullptr;
  plat::HMETAFILE result = nullptr;
  try {
    plat::ENHMETAHEADER header{};
    if (plat::GetEnhMetaFileHeader(emf, sizeof header, &header) != 0) {
      frame[0] = header.rclBounds.left;
      frame[1] = header.rclBounds.top;
      // The bounds include their last pixel, so right 99 becomes 100. The sum is made in 64 bits
      // and capped, as adding 1 to INT32_MAX would overflow.
      frame[2] = static_cast<std::int32_t>(std::min<std::int64_t>(
          std::int64_t{header.rclBounds.right} + 1, INT32_MAX));
      frame[3] = static_cast<std::int32_t>(std::min<std::int64_t>(
          std::int64_t{header.rclBounds.bottom} + 1, INT32_MAX));
      if (header.szlDevice.cx > 0 && header.szlMillimeters.cx > 0) {
        // Pixels over millimetres, times 254, gives tenths of dots per inch: 1920 pixels on 508 mm
        // give 960, or 96 dpi. The tests above keep the divisor from being zero.
        frame[4] = plat::MulDiv(254, header.szlDevice.cx, header.szlMillimeters.cx);
      }
      if (header.szlDevice.cy > 0 && header.szlMillimeters.cy > 0) {
        frame[5] = plat::MulDiv(254, header.szlDevice.cy, header.szlMillimeters.cy);
      }
      // The differences are taken in 64 bits because two 32-bit edges can lie further apart than
      // 32 bits hold.
      const std::int64_t frameWidth =
          std::int64_t{header.rclFrame.right} - header.rclFrame.left;
      const std::int64_t frameHeight =
          std::int64_t{header.rclFrame.bottom} - header.rclFrame.top;
      const std::int64_t boundsWidth =
          std::int64_t{header.rclBounds.right} - header.rclBounds.left;
      const std::int64_t boundsHeight =
          std::int64_t{header.rclBounds.bottom} - header.rclBounds.top;
      const auto fits = [](std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
      if (frameWidth > 0 && fits(frameWidth) && fits(boundsWidth)) {
        // The frame is in hundredths of a millimetre, hence 25400: bounds 960 wide in a frame of
        // 25400 give 960, or 96 dpi. This replaces the value from the device.
        frame[4] = plat::MulDiv(25400, static_cast<INT>(boundsWidth), static_cast<INT>(frameWidth));
      }
      if (frameHeight > 0 && fits(frameHeight) && fits(boundsHeight)) {
        frame[5] =
            plat::MulDiv(25400, static_cast<INT>(boundsHeight), static_cast<INT>(frameHeight));
      }
    }
    screen = plat::GetDC(nullptr);
    // The first call, without a buffer, only asks for the size; the second must fill exactly that
    // many bytes or no metafile is made.
    const UINT needed = plat::GetWinMetaFileBits(emf, 0, nullptr, plat::MM_ANISOTROPIC, screen);
    if (needed != 0) {
      std::vector<BYTE> scratch(needed);
      if (plat::GetWinMetaFileBits(emf, needed, scratch.data(), plat::MM_ANISOTROPIC, screen) ==
          needed) {
        result = plat::SetMetaFileBitsEx(needed, scratch.data());
      }
    }
  } catch (...) {
    if (result != nullptr) plat::DeleteMetaFile(result);
    result = nullptr;
  }
  // Success and failure both arrive here, so the enhanced metafile and the screen context are
  // released either way; the Windows metafile does not depend on them.
  plat::DeleteEnhMetaFile(emf);
  if (screen != nullptr) plat::ReleaseDC(nullptr, screen);
  return result;
}
