// DrawingML drawings on import: w:drawing with its anchor (floating) or
// inline object, read into the model and made the drawing's top-level shape
// record, whose frame, relations, wrap, distances, identity and locks are
// set when the graphic begins; the graphic's handler is chosen by the URI of
// a:graphicData.
//
// EMU become twips as (v + 317) / 635, truncated toward zero, computed in 64
// bits: a value beyond what the record's 32-bit fields hold is clamped, and
// a distance is never negative.
#include <algorithm>
#include <memory>

#include "drawing/ooxml_names.h"
#include "drawing/reader_helpers.h"
#include "fields/bookmark_names.h"
#include "import/cfimport.h"
#include "runtime/uri.h"
#include "xml/attr_values.h"
#include "xml/name_tables.h"
#include "xml/tokens.h"

using namespace ooxml;

namespace {

// Reads a floating or inline drawing through a chain of pushed handlers. StartAnchor or
// StartInline creates the shape record and a model that the record owns, and the child handlers
// fill that model through the object context. When a:graphic arrives, ApplyAnchorToShape or
// ApplyInlineToShape copies the model into the record and its object; elements that come later
// still change the model but not the record. StartGraphicChild then picks the picture or shape
// reader. The apply step relies on m_drawing.current and m_drawing.object and does nothing when
// either is null.
std::int32_t Clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// From zero up this rounds to the nearest twip: 317 gives 634 / 635 = 0, while 318 gives 635 / 635
// = 1. The result stays 64-bit so that FarEdge can add an origin before anything is clamped.
std::int64_t EmuToTwips(std::int64_t emu) { return (emu + 317) / 635; }

// The sum needs 64 bits because an input near the top of its range would wrap when 317 is added.
// 114300 gives 114617 / 635 = 180.
std::int32_t DistanceToTwips(std::uint32_t emu) {
  return Clamp32(static_cast<std::int64_t>((std::uint64_t{emu} + 317) / 635));
}

// Relation codes of the record by the position of relativeFrom among the
// sorted names, and alignment codes by the position of wp:align.  A
// horizontal insideMargin shares code 7 with the outer margin area of VML,
// a horizontal outsideMargin code 6 with the inner one.
constexpr std::int32_t kRelationH[kRelativeFromHNamesCount] = {3, 2, 7, 4, 0, 6, 1, 5};
// The codes follow the order of the vertical name table, so the two relation arrays are not
// interchangeable. A name added to that table without a code here shifts the entries after it and
// leaves the last one 0, which is a real relation code and so goes unnoticed.
constexpr std::int32_t kRelationV[kRelativeFromVNamesCount] = {5, 6, 3, 0, 7, 1, 2, 4};
constexpr std::int32_t kAlignH[kAlignHNamesCount] = {2, 4, 1, 5, 3};
constexpr std::int32_t kAlignV[kAlignVNamesCount] = {3, 2, 4, 5, 1};

// One axis of an anchor's position into the record: relation, alignment,
// an offset that overrides the alignment, the percent offset.
void ApplyPositionAxis(const CAnchorPosition& position, const std::int32_t* relations,
                       std::int32_t relationCount, const std::int32_t* aligns,
                       std::int32_t alignCount, std::int32_t& offset, std::int32_t& align,
                       std::int32_t& relation, std::int32_t& percent) {
  // The offset is reset in any case, but relation and align keep the record's value when the index
  // is -1 or outside the table.
  offset = 0;
  if (position.relativeFrom >= 0 && position.relativeFrom < relationCount) {
    relation = relations[position.relativeFrom];
  }
  if (position.align >= 0 && position.align < alignCount) align = aligns[position.align];
  // kUnsetInt marks an absent offset, so an explicit 0 still counts as given and clears the
  // alignment. A posOffset of 635 gives offset 1 and align 0.
  if (position.posOffset != kUnsetInt) {
    offset = Clamp32(EmuToTwips(position.posOffset));
    align = 0;
  }
  percent = position.pctPos;
}

// The frame's far edge: origin plus extent, both in twips.
std::int32_t FarEdge(std::int32_t origin, std::int64_t extentEmu) {
  return Clamp32(std::int64_t{origin} + EmuToTwips(extentEmu));
}

}  // namespace

void CFImport::StartDrawing() { PushHandlerPair(&CFImport::StartDrawingChild, &CFImport::EndDrawing); }

void CFImport::StartDrawingChild() {
  if (!IsWpNamespace(NamespaceIndex())) return;
  if (ElementIndex() == elem_idx::anchor) StartAnchor();
  else if (ElementIndex() == elem_idx::inline_) StartInline();
}

void CFImport::StartAnchor() {
  SetCurrentShape(nullptr);
  CFIShape* record = CreateShapeRecord(CFIShape::kDrawingMl);
  // The object context set below is a bare pointer into this model, so the record must keep the
  // model while the child handlers run.
  record->anchorModel = std::make_shared<CAnchor>();
  CAnchor& anchor = *record->anchorModel;
  while (NextAttribute()) {
    if (!IsOwnAttribute()) continue;
    const std::u16string& v = m_cursor.value;
    switch (m_cursor.attributeIndex) {
      case attr_idx::allowOverlap: anchor.allowOverlap = BooleanOverTrue(v); break;
      case attr_idx::behindDoc: anchor.behindDoc = BooleanOverTrue(v); break;
      case attr_idx::hidden: anchor.hidden = BooleanOverTrue(v); break;
      case attr_idx::layoutInCell: anchor.layoutInCell = BooleanOverTrue(v); break;
      case attr_idx::locked: anchor.locked = BooleanOverTrue(v); break;
      case attr_idx::simplePos: anchor.simplePos = BooleanOverTrue(v); break;
      case attr_idx::distT: ParseUInt32(v, anchor.distT); break;
      case attr_idx::distB: ParseUInt32(v, anchor.distB); break;
      case attr_idx::distL: ParseUInt32(v, anchor.distL); break;
      case attr_idx::distR: ParseUInt32(v, anchor.distR); break;
      case attr_idx::relativeHeight: ParseUInt32(v, anchor.relativeHeight); break;
      default: break;
    }
  }
  SetObjectContext(&anchor);
  PushHandler(&CFImport::StartAnchorChild);
}

void CFImport::StartAnchorChild() {
  auto* anchor = static_cast<CAnchor*>(ObjectContext());
  if (anchor == nullptr || m_drawing.current == nullptr) return;
  const std::int32_t ns = NamespaceIndex();
  const std::int32_t element = ElementIndex();
  if (IsDrawingNamespace(ns)) {
    if (element == elem_idx::graphic) {
      // The model is applied before the graphic's handler is pushed, so position, extent, wrap and
      // docPr have to be read by now, and the picture or shape reader starts with the frame
      // already on the record.
      ApplyAnchorToShape();
      PushHandler(&CFImport::StartGraphicChild);
    }
    return;
  }
  if (!IsWpNamespace(ns)) return;
  switch (element) {
    case elem_idx::cNvGraphicFramePr:
      SetObjectContext(&anchor->graphicFrameLocks);
      PushHandler(&CFImport::StartGraphicFrameChild);
      break;
    case elem_idx::docPr:
      StartNonVisualProps(anchor->docPr);
      break;
    case elem_idx::effectExtent:
      ReadEffectExtent(anchor->effectExtent);
      break;
    case elem_idx::extent:
      ReadExtent(anchor->extentCx, anchor->extentCy);
      break;
    case elem_idx::positionH:
    case elem_idx::positionV: {
      const bool horizontal = element == elem_idx::positionH;
      CAnchorPosition& position = horizontal ? anchor->positionH : anchor->positionV;
      // Starting from -1 lets an element without relativeFrom keep the record's own relation in
      // ApplyPositionAxis. The index found is valid only with the code array of the same axis.
      position.relativeFrom = -1;
      while (NextAttribute()) {
        if (IsOwnAttribute() && m_cursor.attributeIndex == attr_idx::relativeFrom) {
          position.relativeFrom = horizontal ? LookUpName(m_cursor.value, RelativeFromHNames)
                                             : LookUpName(m_cursor.value, RelativeFromVNames);
        }
      }
      SetObjectContext(&position);
      PushHandler(horizontal ? &CFImport::StartPositionHChild : &CFImport::StartPositionVChild);
      break;
    }
    case elem_idx::simplePos:
      ReadOffset(anchor->simplePosX, anchor->simplePosY);
      break;
    // The element index is stored as the wrap kind, which ApplyAnchorToShape switches on later. If
    // two wrap elements appear, the last one sets the kind and the distances of the other are not
    // used.
    case elem_idx::wrapNone:
      anchor->wrapKind = element;
      break;
    case elem_idx::wrapSquare:
      anchor->wrapKind = element;
      ReadWrapSquare(anchor->wrapSquare);
      break;
    case elem_idx::wrapThrough:
      anchor->wrapKind = element;
      ReadWrapPolygonal(anchor->wrapThrough);
      break;
    case elem_idx::wrapTight:
      anchor->wrapKind = element;
      ReadWrapPolygonal(anchor->wrapTight);
      break;
    case elem_idx::wrapTopAndBottom:
      anchor->wrapKind = element;
      ReadWrapTopBottom(anchor->wrapTopAndBottom);
      break;
    default:
      break;
  }
}

void CFImport::StartInline() {
  SetCurrentShape(nullptr);
  CFIShape* record = CreateShapeRecord(CFIShape::kDrawingMl | CFIShape::kInline);
  record->inlineModel = std::make_shared<CInline>();
  SetObjectContext(record->inlineModel.get());
  PushHandler(&CFImport::StartInlineChild);
}

void CFImport::StartInlineChild() {
  auto* model = static_cast<CInline*>(ObjectContext());
  if (model == nullptr || m_drawing.current == nullptr) return;
  const std::int32_t ns = NamespaceIndex();
  const std::int32_t element = ElementIndex();
  if (IsDrawingNamespace(ns)) {
    if (element == elem_idx::graphic) {
      ApplyInlineToShape();
      PushHandler(&CFImport::StartGraphicChild);
    }
    return;
  }
  if (!IsWpNamespace(ns)) return;
  switch (element) {
    case elem_idx::extent:
      ReadExtent(model->extentCx, model->extentCy);
      break;
    case elem_idx::effectExtent:
      ReadEffectExtent(model->effectExtent);
      break;
    case elem_idx::docPr:
      StartNonVisualProps(model->docPr);
      break;
    case elem_idx::cNvGraphicFramePr:
      SetObjectContext(&model->graphicFrameLocks);
      PushHandler(&CFImport::StartGraphicFrameChild);
      break;
    default:
      break;
  }
}

// Shared by the anchor and the inline object. After the attributes, props becomes the object
// context so that StartHyperlinkClick can store the link in it; props must therefore live in the
// model, not on a caller's stack.
void CFImport::StartNonVisualProps(CNonVisualDrawingProps& props) {
  while (NextAttribute()) {
    if (!IsOwnAttribute()) continue;
    switch (m_cursor.attributeIndex) {
      case attr_idx::hidden: ParseBoolean(m_cursor.value, props.hidden); break;
      case attr_idx::id: ParseUInt32(m_cursor.value, props.id); break;
      case attr_idx::name: props.name = m_cursor.value; break;
      default: break;
    }
  }
  SetObjectContext(&props);
  PushHandler(&CFImport::StartHyperlinkClick);
}

void CFImport::StartHyperlinkClick() {
  auto* props = static_cast<CNonVisualDrawingProps*>(ObjectContext());
  if (props == nullptr || !IsDrawingElement(elem_idx::hlinkClick)) return;
  std::u16string id;
  while (NextAttribute()) {
    // The id is looked for in the relationships namespace, transitional or strict, which is why
    // IsOwnAttribute is not the test here.
    const std::int32_t ns = m_cursor.namespaceIndex;
    if ((ns == ns_idx::kRelationships || ns == ns_idx::kStrictRelationships) &&
        m_cursor.attributeIndex == attr_idx::id) {
      id = m_cursor.value;
    }
  }
  std::size_t position = 0;
  if (id.empty() || !FindRelationshipById(id, position)) return;
  const FI_RELATIONSHIP& rel = m_relationships[position];
  if ((rel.type != rt_idx::kHyperlink && rel.type != rt_idx::kStrictHyperlink) || rel.mode != 0) {
    return;
  }
  // An external target is kept as text for the host; it is never opened.
  std::u16string target = rel.target;
  // target is a copy, so resolving it against m_linkBase leaves the relationship entry as read for
  // another element that names the same id.
  if (!target.empty()) ResolveLinkTarget(m_linkBase, target, kResolvePercentDecode);
  props->hyperlink = std::move(target);
}

void CFImport::StartGraphicChild() {
  if (!IsDrawingElement(elem_idx::graphicData)) return;
  std::int32_t ns = ns_idx::kUnknown;
  while (NextAttribute()) {
    if (IsOwnAttribute() && m_cursor.attributeIndex == attr_idx::uri) {
      ns = FindNamespaceIndex(m_cursor.value);
    }
  }
  switch (ns) {
    case ns_idx::kPicture:
    case ns_idx::kStrictPicture:
      PushHandler(&CFImport::StartGraphicPicture);
      break;
    case ns_idx::kWordprocessingShape:
    case ns_idx::kWordprocessingShape2008:
      PushHandler(&CFImport::StartGraphicShape);
      break;
    default:
      // Groups and canvases are not read yet; charts, diagrams, ink and
      // every other graphic are left unread, and their record goes with the
      // drawing.
      break;
  }
}

void CFImport::StartGraphicPicture() {
  const std::int32_t ns = NamespaceIndex();
  if (ElementIndex() == elem_idx::pic && (ns == ns_idx::kPicture || ns == ns_idx::kStrictPicture)) {
    StartPicture(true);
  }
}

void CFImport::StartGraphicShape() {
  const std::int32_t ns = NamespaceIndex();
  if (ElementIndex() == elem_idx::wsp &&
      (ns == ns_idx::kStrictWordprocessingDrawing || ns == ns_idx::kWordprocessingShape ||
       ns == ns_idx::kWordprocessingShape2008)) {
    StartShape(true);
  }
}

// Stores the shape id and name id in both the record and the object, the link target in the object
// alone. An ignored name returns false with kSkipped set: the shape ids are stored by then, but
// the name ids and link target stay untouched. Both callers here drop the result, so the flag
// carries the refusal. An empty name skips the lookup but still passes on the link.
bool CFImport::ApplyShapeIdentity(CFIShape& record, CFObj& object,
                                  const CNonVisualDrawingProps& props) {
  record.shapeId = props.id;
  object.shapeId = props.id;
  if (!props.name.empty()) {
    if (fld::IsIgnoredBookmarkName(props.name)) {
      record.flags |= CFIShape::kSkipped;
      return false;
    }
    std::u16string name = props.name;
    fld::StripIdBookmarkPrefix(name);
    const UINT id = documentNames.FindOrAdd(name);
    record.nameId = id;
    object.nameId = id;
  }
  object.linkTarget = props.hyperlink;
  return true;
}

// The order of steps matters: distances come before the wrap, which may replace them, and position
// comes before the frame, whose far edges are measured from left and top.
void CFImport::ApplyAnchorToShape() {
  CFIShape* record = m_drawing.current;
  CFObj* object = m_drawing.object;
  if (record == nullptr || object == nullptr || !record->anchorModel) return;
  const CAnchor& a = *record->anchorModel;
  CFIShape& r = *record;
  // Distances, order, behind the text, layout in a cell.
  r.distLeft = DistanceToTwips(a.distL);
  r.distTop = DistanceToTwips(a.distT);
  r.distRight = DistanceToTwips(a.distR);
  r.distBottom = DistanceToTwips(a.distB);
  // relativeHeight is unsigned and zOrder signed: 251658240 passes unchanged, while 0x80000000 is
  // held at 0x7FFFFFFF instead of turning negative.
  r.zOrder = static_cast<std::int32_t>(std::min<std::uint32_t>(a.relativeHeight, INT32_MAX));
  r.flags = a.behindDoc ? (r.flags | CFIShape::kBehindText) : (r.flags & ~CFIShape::kBehindText);
  r.flags =
      a.layoutInCell ? (r.flags | CFIShape::kLayoutInCell) : (r.flags & ~CFIShape::kLayoutInCell);
  // Position: the simple position against the page, else each axis.
  if (a.simplePos) {
    // With the simplePos attribute set, positionH and positionV are ignored even if they were
    // read.
    r.alignH = r.alignV = 0;
    r.relationH = r.relationV = 1;
    r.percentH = r.percentV = CFIShape::kUnsetPercent;
    r.left = Clamp32(EmuToTwips(a.simplePosX));
    r.top = Clamp32(EmuToTwips(a.simplePosY));
  } else {
    ApplyPositionAxis(a.positionH, kRelationH, kRelativeFromHNamesCount, kAlignH,
                      kAlignHNamesCount, r.left, r.alignH, r.relationH, r.percentH);
    ApplyPositionAxis(a.positionV, kRelationV, kRelativeFromVNamesCount, kAlignV,
                      kAlignVNamesCount, r.top, r.alignV, r.relationV, r.percentV);
    r.NormalizePosition();
  }
  // Wrap; a distance the wrap element gives replaces the anchor's.
  constexpr std::uint32_t kNotGiven = 0xFFFFFFFFu;
  // Zero is a given distance and does replace: with distL 114300 on the anchor and 0 on
  // wrapSquare, distLeft goes from 180 to 0. Through and tight replace just left and right,
  // top-and-bottom the other two; the remaining sides keep the anchor's values.
  const auto replace = [](std::int32_t& field, std::uint32_t value) {
    if (value != kNotGiven) field = DistanceToTwips(value);
  };
  switch (a.wrapKind) {
    case elem_idx::wrapNone:
      r.wrap = CFIShape::kWrapNone;
      break;
    case elem_idx::wrapSquare:
      r.wrap = CFIShape::kWrapSquare;
      replace(r.distLeft, a.wrapSquare.distL);
      replace(r.distTop, a.wrapSquare.distT);
      replace(r.distRight, a.wrapSquare.distR);
      replace(r.distBottom, a.wrapSquare.distB);
      break;
    case elem_idx::wrapThrough:
      r.wrap = CFIShape::kWrapThrough;
      replace(r.distLeft, a.wrapThrough.distL);
      replace(r.distRight, a.wrapThrough.distR);
      break;
    case elem_idx::wrapTight:
      r.wrap = CFIShape::kWrapTight;
      replace(r.distLeft, a.wrapTight.distL);
      replace(r.distRight, a.wrapTight.distR);
      break;
    case elem_idx::wrapTopAndBottom:
      r.wrap = CFIShape::kWrapTopBottom;
      replace(r.distTop, a.wrapTopAndBottom.distT);
      replace(r.distBottom, a.wrapTopAndBottom.distB);
      break;
    default:
      break;
  }
  // A negative kind means that no wrap element was read; r.wrap then keeps its earlier value.
  if (a.wrapKind >= 0) r.flags |= CFIShape::kWrapGiven;
  // Frame.
  r.right = FarEdge(r.left, a.extentCx);
  r.bottom = FarEdge(r.top, a.extentCy);
  // The size comes from the stored edges, not from the extent, so it agrees with the frame even
  // when an edge was clamped: left 2147483000 plus 1440 twips gives right 2147483647 and width
  // 647. The subtraction is 64-bit because the edges may lie far apart.
  object->width = Clamp32(std::int64_t{r.right} - r.left);
  object->height = Clamp32(std::int64_t{r.bottom} - r.top);
  // Identity and link target, then the frame's locks (set only).
  ApplyShapeIdentity(r, *object, a.docPr);
  if (a.graphicFrameLocks.noMove) {
    r.flags |= CFIShape::kNoMove;
    object->flags |= CFObj::kNoMove;
  }
  if (a.graphicFrameLocks.noResize) {
    r.flags |= CFIShape::kNoResize;
    object->flags |= CFObj::kNoResize;
  }
}

void CFImport::ApplyInlineToShape() {
  CFIShape* record = m_drawing.current;
  CFObj* object = m_drawing.object;
  if (record == nullptr || object == nullptr || !record->inlineModel) return;
  const CInline& model = *record->inlineModel;
  CFIShape& r = *record;
  r.NormalizePosition();
  // An inline object has no offset, so the edges are measured from 0 and serve directly as width
  // and height: 5486400 EMU gives 8640.
  r.right = FarEdge(0, model.extentCx);
  r.bottom = FarEdge(0, model.extentCy);
  object->width = r.right;
  object->height = r.bottom;
  ApplyShapeIdentity(r, *object, model.docPr);
  if (model.graphicFrameLocks.noMove) {
    r.flags |= CFIShape::kNoMove;
    object->flags |= CFObj::kNoMove;
  }
  if (model.graphicFrameLocks.noResize) {
    r.flags |= CFIShape::kNoResize;
    object->flags |= CFObj::kNoResize;
  }
}
