// DrawingML pictures and word-processing shapes on import: their start on
// the shape-record tree, their children read into the model, and at their
// end what the host receives: a picture (inline at an object character, or
// floating), a text frame, or nothing.  Also the hand-over of a finished
// object to the story's lists.
#include <memory>

#include "drawing/ooxml_names.h"
#include "hostdoc/records.h"
#include "import/cfimport.h"
#include "xml/attr_values.h"
#include "xml/name_tables.h"

using namespace ooxml;

namespace {

bool IsPictureNamespace(std::int32_t ns) {
  return ns == ns_idx::kPicture || ns == ns_idx::kStrictPicture;
}

}  // namespace

// ---- pictures ----

void CFImport::StartPicture(bool graphic) {
  CFIShape* current = m_drawing.current;
  // A skipped record is not read into: the element is passed over with EndPicture as its end
  // handler, and EndPicture finds the same flag, takes the record off the tree and makes the
  // parent current again.
  if (current != nullptr && (current->flags & CFIShape::kSkipped)) {
    SkipElement(&CFImport::EndPicture);
    return;
  }
  // Without graphic a new record is made each time. With it the record that is already current
  // takes the picture, and one marked kOwnGraphic is made just when there is none.
  if (!graphic) CreateShapeRecord(CFIShape::kDrawingMl);
  else if (current == nullptr) CreateShapeRecord(CFIShape::kDrawingMl | CFIShape::kOwnGraphic);
  CFIShape* record = m_drawing.current;
  CFObj* object = m_drawing.object;
  // Leaving here pushes no handler pair, so neither StartPictureChild nor EndPicture is set up by
  // this call.
  if (record == nullptr || object == nullptr) return;
  // The record owns the model, while the child handlers get it as a raw context pointer. The
  // record must therefore keep this same model until EndPicture has run.
  record->pictureModel = std::make_shared<CPicture>();
  record->sourceElement = elem_idx::pic;
  record->kind = kObjectImage;
  object->kind = kObjectImage;
  record->flags &= ~CFIShape::kStroked;
  SetObjectContext(record->pictureModel.get());
  PushHandlerPair(&CFImport::StartPictureChild, &CFImport::EndPicture);
}

// Sends each child to its reader, going by namespace first. A child that matches nothing here
// pushes no handler and leaves the model as it was.
void CFImport::StartPictureChild() {
  auto* picture = static_cast<CPicture*>(ObjectContext());
  if (picture == nullptr) return;
  const std::int32_t ns = NamespaceIndex();
  const std::int32_t element = ElementIndex();
  if (IsPictureNamespace(ns)) {
    if (element == elem_idx::blipFill) {
      StartBlipFill(picture->blipFill);
    } else if (element == elem_idx::nvPicPr) {
      PushHandler(&CFImport::StartPictureNonVisualChild);
    } else if (element == elem_idx::spPr) {
      StartShapeProperties(picture->spPr);
    }
  } else if (IsDrawingNamespace(ns) && element == elem_idx::spPr) {
    // The shape properties are accepted in the main drawing namespace as well and land in the same
    // member; blipFill and nvPicPr are not.
    StartShapeProperties(picture->spPr);
  }
}

// The context is still the CPicture, because StartPictureChild pushed this handler for nvPicPr
// without setting a new context. Setting one there would make this unchecked cast wrong.
void CFImport::StartPictureNonVisualChild() {
  auto* picture = static_cast<CPicture*>(ObjectContext());
  if (picture == nullptr || !IsPictureNamespace(NamespaceIndex())) return;
  if (ElementIndex() == elem_idx::cNvPicPr) {
    // preferRelativeResize has no place in the host record.
    SetObjectContext(&picture->picLocks);
    // From here the context is the lock structure, not the picture. StartPictureLocksParent casts
    // it to CPictureLocking without a check, so the two places have to change together.
    PushHandler(&CFImport::StartPictureLocksParent);
  } else if (ElementIndex() == elem_idx::cNvPr) {
    StartNonVisualProps(picture->cNvPr);
  }
}

// Reduces the model to the record and its object. False tells EndPicture to remove the record;
// true does not promise an image, since a picture whose data cannot be found also ends with true
// and is sorted out by EndPicture's own test.
bool CFImport::FinishPicture() {
  CFIShape* record = m_drawing.current;
  CFObj* object = m_drawing.object;
  if (record == nullptr || object == nullptr || (record->flags & CFIShape::kSkipped) ||
      !record->pictureModel) {
    return false;
  }
  CPicture& picture = *record->pictureModel;
  // A group member takes its identity from its own cNvPr.
  if (record->shapeId == 0 && !ApplyShapeIdentity(*record, *object, picture.cNvPr)) return false;
  // Only a lock that is on is copied. A lock that is off leaves the flags of the object and the
  // record as they are.
  if (picture.picLocks.noMove) {
    object->flags |= CFObj::kNoMove;
    record->flags |= CFIShape::kNoMove;
  }
  if (picture.picLocks.noResize) {
    object->flags |= CFObj::kNoResize;
    record->flags |= CFIShape::kNoResize;
  }
  const std::shared_ptr<CBlip>& blip = picture.blipFill.blip;
  // A picture without a blip still counts as finished, so its identity and locks stay applied.
  if (!blip) return true;
  bool found = false;
  if (!blip->embed.empty()) {
    // The call gets a copy, so the model's own relationship id cannot change through it.
    std::u16string id = blip->embed;
    found = LoadPictureByRelationship(*object, id, 1);
  }
  // The link is the fallback: it is tried when there is no embedded id or when that id did not
  // load. With both present and the embedded one found, the link is not looked at.
  if (!found && !blip->link.empty()) {
    std::u16string id = blip->link;
    found = LoadPictureByRelationship(*object, id, 0);
  }
  // The image part is loaded only after one of the two relationships was found.
  if (found) LoadImagePart(*object);
  return true;
}

void CFImport::EndPicture() {
  CFIShape* record = m_drawing.current;
  // The parent is read before anything else, since the record may be removed below and could not
  // be asked afterwards. Without a record the drawing's own parent takes its place.
  CFIShape* const parent = record != nullptr ? record->parent : m_drawing.parent;
  // The order of the tests matters: FinishPicture changes flags and loads data, so it runs only
  // for a record that exists and is not skipped.
  if (record == nullptr || (record->flags & CFIShape::kSkipped) || !FinishPicture()) {
    RemoveShapeRecord(record);
    SetCurrentShape(parent);
    return;
  }
  CFObj& object = *record->object;
  // The position is normalized before the header test and the hand-over, which copies the record's
  // anchor into a floating object.
  record->NormalizePosition();
  // Both bits must be set. For a shape that floats in the main text the masked value is kFloating
  // alone, which differs from the pair, so the header test does not apply to it.
  const bool headerFloating =
      (record->flags & (CFIShape::kFloating | CFIShape::kHeaderFloating)) ==
      (CFIShape::kFloating | CFIShape::kHeaderFloating);
  // A header object taller than half the page stays skipped and goes with
  // its drawing; so does a picture without picture data.
  const bool handOver =
      !(headerFloating && !record->CheckHeaderExtent(m_headerReference)) &&
      !(record->kind == kObjectImage && object.imagePart.empty() && object.linkPath.empty());
  // This decides about the hand-over alone. Either way the record stays on the tree and the parent
  // becomes current, whereas the early exit above removes the record.
  if (handOver) {
    // Zero means that no OLE record is known yet; an index set earlier is kept and not searched
    // for again.
    if (object.oleIndex == 0) object.oleIndex = FindOleIndexByShapeId(*record);
    // A group member gets its OLE index too but no entry of its own in the lists.
    if (!(record->flags & CFIShape::kChild)) HandOverObject(*record, record->object);
  }
  SetCurrentShape(parent);
}

// ---- shapes ----

void CFImport::StartShape(bool graphic) {
  CFIShape* current = m_drawing.current;
  // Same rule as in StartPicture: the skipped shape is passed over and EndShape, which meets the
  // flag in FinishShapeRecord, removes it.
  if (current != nullptr && (current->flags & CFIShape::kSkipped)) {
    SkipElement(&CFImport::EndShape);
    return;
  }
  if (!graphic) CreateShapeRecord(CFIShape::kDrawingMl);
  else if (current == nullptr) CreateShapeRecord(CFIShape::kDrawingMl | CFIShape::kOwnGraphic);
  CFIShape* record = m_drawing.current;
  CFObj* object = m_drawing.object;
  if (record == nullptr || object == nullptr) return;
  record->shapeModel = std::make_shared<CWordprocessingShape>();
  CWordprocessingShape& shape = *record->shapeModel;
  // Preset before the attributes are read, so a missing attribute, or a value that is not an
  // xsd:boolean, leaves it true.
  shape.normalEastAsianFlow = true;
  while (NextAttribute()) {
    if (IsOwnAttribute() && m_cursor.attributeIndex == attr_idx::normalEastAsianFlow) {
      ParseBoolean(m_cursor.value, shape.normalEastAsianFlow);
    }
  }
  record->sourceElement = elem_idx::wsp;
  // A group member keeps the kind its record already has. A shape of its own starts as a drawing,
  // and FinishShapeRecord makes it a frame when it turns out to be a text box.
  if (!(record->flags & CFIShape::kChild)) {
    record->kind = kObjectDrawing;
    object->kind = kObjectDrawing;
  }
  record->flags &= ~CFIShape::kStroked;
  // The context points into the model that the record holds through shapeModel, so that pointer
  // must not be replaced while the children are read.
  SetObjectContext(&shape);
  PushHandlerPair(&CFImport::StartShapeChild, &CFImport::EndShape);
}

void CFImport::StartShapeChild() {
  auto* shape = static_cast<CWordprocessingShape*>(ObjectContext());
  if (shape == nullptr) return;
  const std::int32_t ns = NamespaceIndex();
  const std::int32_t element = ElementIndex();
  if (IsDrawingNamespace(ns)) {
    // Of the children in the main drawing namespace only the extension list matters here; the rest
    // end at the return below.
    if (element == elem_idx::extLst) EnterExtensionList();
    return;
  }
  // The children are in the shape's own namespace (2008 or 2010), or in the
  // Strict word-processing-drawing one.
  const std::int32_t own = m_depth > 0 ? m_elements[static_cast<std::size_t>(m_depth) - 1].namespaceIndex
                                       : ns_idx::kUnknown;
  // At depth 0 there is no enclosing element, and own is kUnknown so that the index m_depth - 1 is
  // not formed. A child in neither namespace pushes no handler and leaves the model untouched.
  if (ns != own && ns != ns_idx::kStrictWordprocessingDrawing) return;
  switch (element) {
    case elem_idx::bodyPr:
      ReadBodyProperties(shape->bodyPr);
      break;
    case elem_idx::cNvCnPr:
      shape->cNvCnPr = std::make_shared<CNonVisualConnectorProperties>();
      SetObjectContext(shape->cNvCnPr.get());
      PushHandler(&CFImport::StartConnectorLocks);
      break;
    case elem_idx::cNvPr:
      // Made only when the element occurs, because FinishShapeRecord takes a null cNvPr to mean
      // that the shape brings no identity.
      shape->cNvPr = std::make_shared<CNonVisualDrawingProps>();
      StartNonVisualProps(*shape->cNvPr);
      break;
    case elem_idx::cNvSpPr:
      shape->cNvSpPr = std::make_shared<CNonVisualDrawingShapeProps>();
      // This also pushes the handler for the shape's locks, which FinishShapeRecord uses for text
      // boxes.
      ReadShapeTextBoxFlag(*shape->cNvSpPr);
      break;
    case elem_idx::spPr:
      StartShapeProperties(shape->spPr);
      break;
    case elem_idx::txbx:
      PushHandler(&CFImport::StartTextBoxChild);
      break;
    case elem_idx::textbox:
      // The name textbox is accepted from the 2008 namespace alone; txbx is accepted from each
      // namespace that passed the test above. Both lead to the same reader.
      if (ns == ns_idx::kWordprocessingShape2008) PushHandler(&CFImport::StartTextBoxChild);
      break;
    default:
      // wps:style (theme fill and line references) is not reduced yet.
      break;
  }
}

// Reduces the model to the record and its object. False makes EndShape remove the record.
bool CFImport::FinishShapeRecord() {
  CFIShape* record = m_drawing.current;
  CFObj* object = m_drawing.object;
  if (record == nullptr || object == nullptr || (record->flags & CFIShape::kSkipped) ||
      !record->shapeModel) {
    return false;
  }
  CWordprocessingShape& shape = *record->shapeModel;
  // An id that is already set means the identity was given before, so cNvPr is then neither needed
  // nor applied.
  if (record->shapeId == 0) {
    // Without a cNvPr the work ends here as a success: kind, locks and insets stay as the record
    // had them.
    if (!shape.cNvPr) return true;
    if (!ApplyShapeIdentity(*record, *object, *shape.cNvPr)) return false;
  }
  if (shape.cNvSpPr && shape.cNvSpPr->txBox) {
    // Object and record change kind together: the text-box XML test below reads the object's kind,
    // while EndShape chooses its path by the record's.
    object->kind = kObjectFrame;
    record->kind = kObjectFrame;
    record->shapeType = 202;
    if (const std::shared_ptr<CShapeLocking>& locks = shape.cNvSpPr->locks) {
      if (locks->noMove) {
        object->flags |= CFObj::kNoMove;
        record->flags |= CFIShape::kNoMove;
      }
      if (locks->noResize) {
        object->flags |= CFObj::kNoResize;
        record->flags |= CFIShape::kNoResize;
      }
    }
  }
  const CTextBodyProperties& body = shape.bodyPr;
  // Turns EMU into twips, 635 EMU each, rounded to the nearest: 91440 gives 144, 317 gives 0 and
  // 318 gives 1. The sum is formed in 64 bits because adding 317 to a large 32-bit value would
  // overflow. ReadBodyProperties stores no negative inset, so rounding upwards is enough.
  const auto inset = [](std::int32_t emu) {
    return static_cast<std::int32_t>((std::int64_t{emu} + 317) / 635);
  };
  record->insetLeft = inset(body.lIns);
  record->insetTop = inset(body.tIns);
  record->insetRight = inset(body.rIns);
  record->insetBottom = inset(body.bIns);
  // Captured text-box XML is kept for frames only; a shape of another kind drops it here.
  if ((record->flags & CFIShape::kTextBoxXml) && object->kind != kObjectFrame) {
    record->ClearTextBoxXml();
  }
  return true;
}

void CFImport::EndShape() {
  CFIShape* record = m_drawing.current;
  CFIShape* const parent = record != nullptr ? record->parent : m_drawing.parent;
  // Each way out ends in this step, so the parent becomes current again whether the record stays
  // or goes.
  const auto finish = [&](bool remove) {
    if (remove) RemoveShapeRecord(record);
    SetCurrentShape(parent);
  };
  if (record == nullptr || !record->shapeModel) return finish(true);
  // The fill and line of the model are not reduced to the record yet: it
  // keeps its colours and line width.
  record->flags &= ~(CFIShape::kStroked | CFIShape::kFilled);
  if (!FinishShapeRecord()) return finish(true);
  record->NormalizePosition();
  // A member stays on the tree under its group and is not handed over by itself.
  if (record->flags & CFIShape::kChild) return finish(false);
  const DWORD headerFloating = CFIShape::kFloating | CFIShape::kHeaderFloating;
  // Unlike a picture that is too tall for a header, a shape that fails this test is removed at
  // once.
  if ((record->flags & headerFloating) == headerFloating &&
      !record->CheckHeaderExtent(m_headerReference)) {
    return finish(true);
  }
  // A text frame bypasses HandOverObject: the story gets the top-level record, and neither an
  // object character nor an entry in the drawing's object list is made.
  if (record->kind == kObjectFrame) {
    const std::shared_ptr<CFIShape>& top = m_drawing.topLevel;
    if (top && !(top->flags & CFIShape::kSkipped) && m_story != nullptr) {
      m_story->FloatingObjects().push_back(top);
    }
    return finish(false);
  }
  if (record->kind == kObjectDrawing && StoreDrawingXml(*record, *record->object)) {
    record->object->kind = kObjectDrawing;
    HandOverObject(*record, record->object);
    return finish(false);
  }
  // What is neither a frame nor a stored drawing leaves nothing with the host, so its record comes
  // off the tree.
  finish(true);
}

DWORD CFImport::FindOleIndexByShapeId(const CFIShape& record) const {
  // The two kinds of record are matched by different keys, the shape id for DrawingML and the name
  // id otherwise. The second argument says which key is meant, so it must change with the first.
  if (record.flags & CFIShape::kDrawingMl) return FindOleRecord(record.shapeId, true);
  return FindOleRecord(record.nameId, false);
}

// ---- hand-over ----

void CFImport::HandOverObject(CFIShape& record, const std::shared_ptr<CFObj>& object) {
  if (!object || m_story == nullptr) return;
  if (record.flags & CFIShape::kFloating) {
    object->position = record.anchor;
    m_drawing.floatingObjects.push_back(object);
    // Taken after the object was added, so the index counts from 1: the first floating object gets
    // 1.
    record.objectListIndex = static_cast<DWORD>(m_drawing.floatingObjects.size());
    const std::shared_ptr<CFIShape>& top = m_drawing.topLevel;
    if (top && !(top->flags & CFIShape::kSkipped)) m_story->FloatingObjects().push_back(top);
    return;
  }
  // Inline: an object character, inside an external-hyperlink field when
  // the object has a link target and no field is open.
  const bool linked = !object->linkTarget.empty() && OpenObjectLinkField(object->linkTarget);
  const char16_t objectChar = hb::kChObject;
  m_story->AppendText(std::u16string_view(&objectChar, 1));
  ApplyRunFormat(false);
  // Read after the object character went in, so the count includes it. Reading it before the
  // append would give a place one lower, and the object and the record would point at the text in
  // front.
  const LONG position = static_cast<LONG>(m_story->CharCount());
  object->position = position;
  record.anchor = position;
  // Cleared whether or not a field was opened: inside a field that is already open the object's
  // own target is dropped.
  object->linkTarget.clear();
  m_story->InlineObjects().push_back(object);
  // Only a field opened here is closed here; one that was open before stays open around the
  // object.
  if (linked) CloseObjectLinkField();
}

// ---- stages that later work fills in ----

bool CFImport::StoreDrawingXml(CFIShape&, CFObj&) { return false; }

// ---- least shape properties ----

void CFImport::StartShapeProperties(CShapeProperties& properties) {
  while (NextAttribute()) {
    if (IsOwnAttribute() && m_cursor.attributeIndex == attr_idx::bwMode) {
      // There is no fallback here as there is in ReadBodyProperties, so a name missing from the
      // table is stored as the negative result of the look-up.
      properties.bwMode = LookUpName(m_cursor.value, BlackWhiteModeNames);
    }
  }
  SetObjectContext(&properties);
  PushHandler(&CFImport::StartShapePropertiesChild);
}

void CFImport::StartShapePropertiesChild() {
  auto* properties = static_cast<CShapeProperties*>(ObjectContext());
  if (properties == nullptr || !IsDrawingNamespace(NamespaceIndex())) return;
  switch (ElementIndex()) {
    case elem_idx::xfrm:
      // A repeated xfrm starts from a fresh transform, so no value of the earlier one shows
      // through.
      properties->xfrm = std::make_shared<CTransform2D>();
      ReadShapeXfrm(*properties->xfrm);
      break;
    case elem_idx::ln:
      properties->ln = std::make_shared<CLineProperties>();
      ReadShapeLine(*properties->ln);
      break;
    case elem_idx::custGeom:
    case elem_idx::prstGeom:
    case elem_idx::extLst:
    case elem_idx::scene3d:
    case elem_idx::sp3d:
      // Geometry is not read yet; the others are ignored.
      break;
    default:
      // Every drawing element without a case above is offered to the fill reader. A new child that
      // is not a fill needs its own case, or it ends up here.
      ReadFillChoice(properties->fill);
      break;
  }
}

// ---- the hyperlink field of an inline object ----

bool CFImport::OpenObjectLinkField(std::u16string_view target) {
  // The limit keeps the stored size within 32 bits: the longest target allowed has 2147483646
  // units and gives 4294967294 bytes, while one unit more would wrap to 0.
  if (HostFieldOpen() || target.size() > (UINT32_MAX - 2) / 2) return false;
  // The field is opened first because the record below takes its id from the open field.
  if (!OpenHostField(hb::kFieldLinkTarget, 0)) return false;
  // The target with its terminator: the stored size counts the NUL, which
  // the record gets as zero bytes.
  HB_FIELD_INFO& info = m_fields.info;
  info = HB_FIELD_INFO{};
  info.id = m_fields.open.id;
  info.kind = hb::kFieldLinkTarget;
  // Sizes are in bytes, two for each unit: a target of three characters has a dataSize of 8 and a
  // copySize of 6.
  info.dataSize = static_cast<DWORD>(target.size() * 2 + 2);
  info.copySize = static_cast<DWORD>(target.size() * 2);
  info.data = reinterpret_cast<const BYTE*>(target.data());
  m_story->FindOrAddField(info);
  return true;
}

void CFImport::CloseObjectLinkField() { ClearOpenHostField(); }
