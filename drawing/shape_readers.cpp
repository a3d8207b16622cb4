// Readers of the attributes and small children of DrawingML shapes: locks,
// offsets and extents, transforms, effect extents, the position and wrap of
// an anchor, the text-body properties of a shape, the text box's content,
// extension lists and the ignore-prefix check of a record's name.
//
// Only unprefixed attributes are read (the cursor reports them in the
// element's own namespace).  A reader that parses straight into a model
// field stores 0 for a value it cannot parse; a lock or flag preset to true
// keeps true for a value that is not an xsd:boolean.
#include "drawing/ooxml_names.h"
#include "drawing/reader_helpers.h"
#include "fields/bookmark_names.h"
#include "import/cfimport.h"
#include "xml/attr_values.h"
#include "xml/name_tables.h"

using namespace ooxml;

namespace {

void SetFlag(DWORD& flags, DWORD flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }

}  // namespace

// ---- locks ----

void CFImport::ReadCommonLocks(CConnectorLocking& locks) {
  // Handles the one attribute the cursor stands on. The callers run the loop and have checked that
  // the attribute is the element's own. Names that are not common locks are ignored.
  const std::u16string& v = m_cursor.value;
  switch (m_cursor.attributeIndex) {
    case attr_idx::noGrp: locks.noGrp = BooleanOverTrue(v); break;
    case attr_idx::noSelect: locks.noSelect = BooleanOverTrue(v); break;
    case attr_idx::noRot: locks.noRot = BooleanOverTrue(v); break;
    case attr_idx::noChangeAspect: locks.noChangeAspect = BooleanOverTrue(v); break;
    case attr_idx::noMove: locks.noMove = BooleanOverTrue(v); break;
    case attr_idx::noResize: locks.noResize = BooleanOverTrue(v); break;
    case attr_idx::noEditPoints: locks.noEditPoints = BooleanOverTrue(v); break;
    case attr_idx::noAdjustHandles: locks.noAdjustHandles = BooleanOverTrue(v); break;
    case attr_idx::noChangeArrowheads: locks.noChangeArrowheads = BooleanOverTrue(v); break;
    case attr_idx::noChangeShapeType: locks.noChangeShapeType = BooleanOverTrue(v); break;
    default: break;
  }
}

void CFImport::ReadShapeLocks(CShapeLocking& locks) {
  while (NextAttribute()) {
    if (!IsOwnAttribute()) continue;
    // noTextEdit exists for shapes only; everything else goes to the common reader.
    if (m_cursor.attributeIndex == attr_idx::noTextEdit) locks.noTextEdit = BooleanOverTrue(m_cursor.value);
    else ReadCommonLocks(locks);
  }
}

void CFImport::ReadPictureLocks(CPictureLocking& locks) {
  while (NextAttribute()) {
    if (!IsOwnAttribute()) continue;
    if (m_cursor.attributeIndex == attr_idx::noCrop) locks.noCrop = BooleanOverTrue(m_cursor.value);
    else ReadCommonLocks(locks);
  }
  // The record's lock flags follow the picture's locks both ways (its
  // object's are only ever set, when the picture ends).
  if (CFIShape* record = m_drawing.current) {
    // Runs after the loop with the final values, so a picLocks element that does not mention
    // noMove clears the flag on the record if the model's lock is off.
    SetFlag(record->flags, CFIShape::kNoMove, locks.noMove);
    SetFlag(record->flags, CFIShape::kNoResize, locks.noResize);
  }
}

// Has its own list and does not use ReadCommonLocks, because a group has noUngrp and lacks the
// locks for points, handles and arrowheads. The shape record is not touched.
void CFImport::ReadGroupLocks(CGroupLocking& locks) {
  while (NextAttribute()) {
    if (!IsOwnAttribute()) continue;
    const std::u16string& v = m_cursor.value;
    switch (m_cursor.attributeIndex) {
      case attr_idx::noGrp: locks.noGrp = BooleanOverTrue(v); break;
      case attr_idx::noUngrp: locks.noUngrp = BooleanOverTrue(v); break;
      case attr_idx::noSelect: locks.noSelect = BooleanOverTrue(v); break;
      case attr_idx::noRot: locks.noRot = BooleanOverTrue(v); break;
      case attr_idx::noChangeAspect: locks.noChangeAspect = BooleanOverTrue(v); break;
      case attr_idx::noMove: locks.noMove = BooleanOverTrue(v); break;
      case attr_idx::noResize: locks.noResize = BooleanOverTrue(v); break;
      default: break;
    }
  }
}

void CFImport::StartGraphicFrameChild() {
  auto* locks = static_cast<CGraphicFrameLocking*>(ObjectContext());
  if (locks == nullptr || !IsDrawingElement(elem_idx::graphicFrameLocks)) return;
  CFIShape* record = m_drawing.current;
  while (NextAttribute()) {
    if (!IsOwnAttribute()) continue;
    const std::u16string& v = m_cursor.value;
    switch (m_cursor.attributeIndex) {
      case attr_idx::noGrp: locks->noGrp = BooleanOverTrue(v); break;
      case attr_idx::noDrilldown: locks->noDrilldown = BooleanOverTrue(v); break;
      case attr_idx::noSelect: locks->noSelect = BooleanOverTrue(v); break;
      case attr_idx::noChangeAspect: locks->noChangeAspect = BooleanOverTrue(v); break;
      case attr_idx::noMove:
        locks->noMove = BooleanOverTrue(v);
        // In contrast to ReadPictureLocks, the record's flag changes only when the attribute is
        // present; without it the flag keeps its state.
        if (record != nullptr) SetFlag(record->flags, CFIShape::kNoMove, locks->noMove);
        break;
      case attr_idx::noResize:
        locks->noResize = BooleanOverTrue(v);
        if (record != nullptr) SetFlag(record->flags, CFIShape::kNoResize, locks->noResize);
        break;
      default:
        break;
    }
  }
}

// Expects the context that StartPictureNonVisualChild set, which is the picture's lock structure
// and not the picture.
void CFImport::StartPictureLocksParent() {
  auto* locks = static_cast<CPictureLocking*>(ObjectContext());
  if (locks == nullptr) return;
  if (IsDrawingElement(elem_idx::picLocks)) ReadPictureLocks(*locks);
  else if (IsDrawingElement(elem_idx::extLst)) EnterExtensionList();
}

void CFImport::ReadShapeTextBoxFlag(CNonVisualDrawingShapeProps& props) {
  while (NextAttribute()) {
    if (IsOwnAttribute() && m_cursor.attributeIndex == attr_idx::txBox) {
      // The flag is what later turns the shape into a text frame in FinishShapeRecord. A bare or
      // malformed value counts as true, and a missing attribute leaves the model's own value.
      props.txBox = BooleanOverTrue(m_cursor.value);
    }
  }
  // The children are read against these properties, which is the type StartShapeLocks casts the
  // context to.
  SetObjectContext(&props);
  PushHandler(&CFImport::StartShapeLocks);
}

void CFImport::StartShapeLocks() {
  auto* props = static_cast<CNonVisualDrawingShapeProps*>(ObjectContext());
  if (props == nullptr || !IsDrawingElement(elem_idx::spLocks)) return;
  // Created only for an spLocks element, so a null pointer later means that the shape states no
  // locks.
  props->locks = std::make_shared<CShapeLocking>();
  ReadShapeLocks(*props->locks);
}

void CFImport::StartConnectorLocks() {
  auto* props = static_cast<CNonVisualConnectorProperties*>(ObjectContext());
  if (props == nullptr || !IsDrawingNamespace(NamespaceIndex())) return;
  switch (ElementIndex()) {
    case elem_idx::cxnSpLocks:
      // A connector has just the common locks, so the shared reader is enough and no special case
      // comes before it.
      props->locks = std::make_shared<CConnectorLocking>();
      while (NextAttribute()) {
        if (IsOwnAttribute()) ReadCommonLocks(*props->locks);
      }
      break;
    case elem_idx::stCxn:
      ReadConnectionRef(props->stCxnId, props->stCxnIdx);
      break;
    case elem_idx::endCxn:
      ReadConnectionRef(props->endCxnId, props->endCxnIdx);
      break;
    default:
      break;
  }
}

// Reads one end of a connection, the id of the shape and the index of its connection site. An
// attribute that is missing leaves its value as it was.
void CFImport::ReadConnectionRef(std::uint32_t& id, std::uint32_t& index) {
  while (NextAttribute()) {
    if (!IsOwnAttribute()) continue;
    if (m_cursor.attributeIndex == attr_idx::id) ParseUInt32(m_cursor.value, id);
    else if (m_cursor.attributeIndex == attr_idx::idx) ParseUInt32(m_cursor.value, index);
  }
}

// ---- points, extents and offsets ----

void CFImport::ReadOffset(std::int64_t& x, std::int64_t& y) {
  // Counts the coordinates that are given, not those that parse. A lone x of 100 gives a count of
  // 1 and the point falls back to 0, 0; a y that cannot be parsed still counts, so x is kept and y
  // is 0.
  std::int32_t seen = 0;
  while (NextAttribute()) {
    if (!IsOwnAttribute()) continue;
    if (m_cursor.attributeIndex == attr_idx::x) {
      ParseCoordinate(m_cursor.value, x);
      ++seen;
    } else if (m_cursor.attributeIndex == attr_idx::y) {
      ParseCoordinate(m_cursor.value, y);
      ++seen;
    }
  }
  if (seen != 2) x = y = 0;
}

// Stricter than ReadOffset: both values have to be present and accepted by the parser. If one
// fails, both become 0, so no extent with a single valid side gets through.
void CFImport::ReadExtent(std::int64_t& cx, std::int64_t& cy) {
  bool cxGiven = false;
  bool cyGiven = false;
  while (NextAttribute()) {
    if (!IsOwnAttribute()) continue;
    if (m_cursor.attributeIndex == attr_idx::cx) cxGiven = ParsePositiveCoordinate(m_cursor.value, cx);
    else if (m_cursor.attributeIndex == attr_idx::cy) cyGiven = ParsePositiveCoordinate(m_cursor.value, cy);
  }
  if (!cxGiven || !cyGiven) cx = cy = 0;
}

// Each coordinate goes through ReadAdjCoordinate by itself, so unlike ReadOffset a point with one
// attribute keeps the other coordinate as it was.
void CFImport::ReadAdjPoint(CAdjPoint2D& point) {
  while (NextAttribute()) {
    if (!IsOwnAttribute()) continue;
    if (m_cursor.attributeIndex == attr_idx::x) ReadAdjCoordinate(m_cursor.value, point.x);
    else if (m_cursor.attributeIndex == attr_idx::y) ReadAdjCoordinate(m_cursor.value, point.y);
  }
}

// Differs from StartPointChild in the element it accepts: pos here, pt there. Both fill the point
// in the context.
void CFImport::StartAdjPointChild() {
  auto* point = static_cast<CAdjPoint2D*>(ObjectContext());
  if (point != nullptr && IsDrawingElement(elem_idx::pos)) ReadAdjPoint(*point);
}

void CFImport::StartPointChild() {
  auto* point = static_cast<CAdjPoint2D*>(ObjectContext());
  if (point != nullptr && IsDrawingElement(elem_idx::pt)) ReadAdjPoint(*point);
}

// ---- transforms ----

void CFImport::ReadShapeXfrm(CTransform2D& xfrm) {
  while (NextAttribute()) {
    if (!IsOwnAttribute()) continue;
    switch (m_cursor.attributeIndex) {
      // Parsed over the model's value, so a flip that is not an xsd:boolean leaves that value
      // alone.
      case attr_idx::flipH: ParseBoolean(m_cursor.value, xfrm.flipH); break;
      case attr_idx::flipV: ParseBoolean(m_cursor.value, xfrm.flipV); break;
      // The rotation is stored as given and is not brought into the range of one turn.
      case attr_idx::rot: ParseInt32(m_cursor.value, xfrm.rot); break;
      default: break;
    }
  }
  // The transform must stay where it is until its children are read, because off and ext write
  // through this pointer.
  SetObjectContext(&xfrm);
  PushHandler(&CFImport::StartShapeXfrmChild);
}

// Takes the position and the size; either may be missing and then keeps the model's value.
void CFImport::StartShapeXfrmChild() {
  auto* xfrm = static_cast<CTransform2D*>(ObjectContext());
  if (xfrm == nullptr) return;
  if (IsDrawingElement(elem_idx::off)) ReadOffset(xfrm->offX, xfrm->offY);
  else if (IsDrawingElement(elem_idx::ext)) ReadExtent(xfrm->extCx, xfrm->extCy);
}

// Works like ReadShapeXfrm, but pushes a child handler that also knows the coordinate space of the
// group's members.
void CFImport::ReadGroupXfrm(CGroupTransform2D& xfrm) {
  while (NextAttribute()) {
    if (!IsOwnAttribute()) continue;
    switch (m_cursor.attributeIndex) {
      case attr_idx::flipH: ParseBoolean(m_cursor.value, xfrm.flipH); break;
      case attr_idx::flipV: ParseBoolean(m_cursor.value, xfrm.flipV); break;
      case attr_idx::rot: ParseInt32(m_cursor.value, xfrm.rot); break;
      default: break;
    }
  }
  SetObjectContext(&xfrm);
  PushHandler(&CFImport::StartGroupXfrmChild);
}

void CFImport::StartGroupXfrmChild() {
  auto* xfrm = static_cast<CGroupTransform2D*>(ObjectContext());
  if (xfrm == nullptr || !IsDrawingNamespace(NamespaceIndex())) return;
  switch (ElementIndex()) {
    case elem_idx::off: ReadOffset(xfrm->offX, xfrm->offY); break;
    case elem_idx::ext: ReadExtent(xfrm->extCx, xfrm->extCy); break;
    // chOff and chExt describe the space in which the members give their own positions, while off
    // and ext place the group itself. They follow the same rules for missing values.
    case elem_idx::chOff: ReadOffset(xfrm->chOffX, xfrm->chOffY); break;
    case elem_idx::chExt: ReadExtent(xfrm->chExtCx, xfrm->chExtCy); break;
    default: break;
  }
}

void CFImport::ReadGroupShapeProperties(CGroupShapeProperties& properties) {
  while (NextAttribute()) {
    if (IsOwnAttribute() && m_cursor.attributeIndex == attr_idx::bwMode) {
      properties.bwMode = LookUpName(m_cursor.value, BlackWhiteModeNames);
    }
  }
  SetObjectContext(&properties);
  PushHandler(&CFImport::StartGroupShapePropertiesChild);
}

void CFImport::StartGroupShapePropertiesChild() {
  auto* properties = static_cast<CGroupShapeProperties*>(ObjectContext());
  if (properties == nullptr || !IsDrawingNamespace(NamespaceIndex())) return;
  switch (ElementIndex()) {
    case elem_idx::xfrm:
      // A new transform for each xfrm element, so that a second one does not mix with the first.
      properties->xfrm = std::make_shared<CGroupTransform2D>();
      ReadGroupXfrm(*properties->xfrm);
      break;
    case elem_idx::extLst:
      EnterExtensionList();
      break;
    // Named here so that it does not reach the default branch, which treats every remaining child
    // as a fill.
    case elem_idx::scene3d:
      break;
    default:
      ReadFillChoice(properties->fill);
      break;
  }
}

// ---- effect extents, position and wrap of an anchor ----

void CFImport::ReadEffectExtent(CEffectExtent& extent) {
  // The four sides are independent: a side without an attribute keeps its value, and there is no
  // rule that all must be given.
  while (NextAttribute()) {
    if (!IsOwnAttribute()) continue;
    switch (m_cursor.attributeIndex) {
      case attr_idx::l: ParseCoordinate(m_cursor.value, extent.l); break;
      case attr_idx::t: ParseCoordinate(m_cursor.value, extent.t); break;
      case attr_idx::r: ParseCoordinate(m_cursor.value, extent.r); break;
      case attr_idx::b: ParseCoordinate(m_cursor.value, extent.b); break;
      default: break;
    }
  }
}

// Serves the square and the top-and-bottom wrap alike, since both set their own effectExtent as
// the context.
void CFImport::StartWrapChild() {
  auto* extent = static_cast<CEffectExtent*>(ObjectContext());
  if (extent != nullptr && IsWpNamespace(NamespaceIndex()) &&
      ElementIndex() == elem_idx::effectExtent) {
    ReadEffectExtent(*extent);
  }
}

// The children carry their value as text, so it is collected in m_drawingText and parsed by the
// end handler. The buffer is shared by all of them, which works because each end handler uses the
// text before the next sibling starts.
void CFImport::StartPositionHChild() {
  const std::int32_t ns = NamespaceIndex();
  const std::int32_t element = ElementIndex();
  if (IsWpNamespace(ns) && element == elem_idx::align) {
    CaptureElementText(&m_drawingText, &CFImport::EndAlignH);
  } else if (IsWpNamespace(ns) && element == elem_idx::posOffset) {
    CaptureElementText(&m_drawingText, &CFImport::EndPosOffset);
  } else if (ns == ns_idx::kWordprocessingDrawing2010 && element == elem_idx::pctPosHOffset) {
    // The percentage form is recognized in the 2010 namespace only, and by a different name for
    // each axis.
    CaptureElementText(&m_drawingText, &CFImport::EndPctPos);
  }
}

void CFImport::StartPositionVChild() {
  const std::int32_t ns = NamespaceIndex();
  const std::int32_t element = ElementIndex();
  if (IsWpNamespace(ns) && element == elem_idx::align) {
    // Only the alignment needs an end handler of its own here, as its names differ from the
    // horizontal ones. Offset and percentage share theirs with the horizontal axis, because the
    // context tells which position is meant.
    CaptureElementText(&m_drawingText, &CFImport::EndAlignV);
  } else if (IsWpNamespace(ns) && element == elem_idx::posOffset) {
    CaptureElementText(&m_drawingText, &CFImport::EndPosOffset);
  } else if (ns == ns_idx::kWordprocessingDrawing2010 && element == elem_idx::pctPosVOffset) {
    CaptureElementText(&m_drawingText, &CFImport::EndPctPos);
  }
}

void CFImport::EndAlignH() {
  // The capture is closed before the text is looked at. The other three end handlers keep the same
  // order.
  EndText();
  if (auto* position = static_cast<CAnchorPosition*>(ObjectContext())) {
    // A name that is not in the table is stored as the negative look-up result.
    position->align = LookUpName(m_drawingText, AlignHNames);
  }
}

void CFImport::EndAlignV() {
  EndText();
  if (auto* position = static_cast<CAnchorPosition*>(ObjectContext())) {
    position->align = LookUpName(m_drawingText, AlignVNames);
  }
}

void CFImport::EndPosOffset() {
  EndText();
  if (auto* position = static_cast<CAnchorPosition*>(ObjectContext())) {
    // Text that is not a number stores 0, so the shape then has no offset.
    ParseInt32(m_drawingText, position->posOffset);
  }
}

void CFImport::EndPctPos() {
  EndText();
  auto* position = static_cast<CAnchorPosition*>(ObjectContext());
  if (position == nullptr) return;
  // Parsed into a local first, so that a value out of range does not reach the model.
  std::int32_t value = 0;
  ParsePercentage(m_drawingText, value);
  // Both limits are still accepted; 1000001 leaves pctPos as it was, while text that cannot be
  // parsed counts as 0 and is stored.
  if (value >= -1000000 && value <= 1000000) position->pctPos = value;
}

void CFImport::ReadWrapSquare(CWrapSquare& wrap) {
  while (NextAttribute()) {
    if (!IsOwnAttribute()) continue;
    const std::u16string& v = m_cursor.value;
    switch (m_cursor.attributeIndex) {
      case attr_idx::wrapText: wrap.wrapText = LookUpName(v, WrapTextNames); break;
      // The distances are unsigned, so each goes through the unsigned parser, unlike the signed
      // offsets of a position.
      case attr_idx::distT: ParseUInt32(v, wrap.distT); break;
      case attr_idx::distB: ParseUInt32(v, wrap.distB); break;
      case attr_idx::distL: ParseUInt32(v, wrap.distL); break;
      case attr_idx::distR: ParseUInt32(v, wrap.distR); break;
      default: break;
    }
  }
  // The only child read is effectExtent, so the context is that member and not the wrap itself.
  SetObjectContext(&wrap.effectExtent);
  PushHandler(&CFImport::StartWrapChild);
}

// Knows the side distances alone and sets neither a context nor a handler, in contrast to the two
// wraps with an effectExtent child.
void CFImport::ReadWrapPolygonal(CWrapPolygonal& wrap) {
  while (NextAttribute()) {
    if (!IsOwnAttribute()) continue;
    const std::u16string& v = m_cursor.value;
    switch (m_cursor.attributeIndex) {
      case attr_idx::wrapText: wrap.wrapText = LookUpName(v, WrapTextNames); break;
      case attr_idx::distL: ParseUInt32(v, wrap.distL); break;
      case attr_idx::distR: ParseUInt32(v, wrap.distR); break;
      default: break;
    }
  }
}

void CFImport::ReadWrapTopBottom(CWrapTopBottom& wrap) {
  while (NextAttribute()) {
    if (!IsOwnAttribute()) continue;
    if (m_cursor.attributeIndex == attr_idx::distT) ParseUInt32(m_cursor.value, wrap.distT);
    else if (m_cursor.attributeIndex == attr_idx::distB) ParseUInt32(m_cursor.value, wrap.distB);
  }
  SetObjectContext(&wrap.effectExtent);
  PushHandler(&CFImport::StartWrapChild);
}

// ---- text body ----

void CFImport::ReadBodyProperties(CTextBodyProperties& body) {
  // Replaces the negative index of an unknown name by a value the caller chooses for each
  // attribute, so the model does not receive a negative index from these look-ups.
  const auto lookUp = [](std::int32_t index, std::int32_t unknown) {
    return index >= 0 ? index : unknown;
  };
  // Writes the field only when the text parses, so a malformed inset keeps the preset. A negative
  // one becomes 0: -100 is stored as 0, and 91440 as it is. FinishShapeRecord relies on this when
  // it rounds.
  const auto inset = [](std::u16string_view v, std::int32_t& field) {
    std::int32_t value = 0;
    if (ParseCoordinate32(v, value)) field = value > 0 ? value : 0;
  };
  while (NextAttribute()) {
    if (!IsOwnAttribute()) continue;
    const std::u16string& v = m_cursor.value;
    switch (m_cursor.attributeIndex) {
      case attr_idx::anchor: body.anchor = lookUp(LookUpName(v, TextAnchorNames), 4); break;
      case attr_idx::anchorCtr: body.anchorCtr = BooleanOverTrue(v); break;
      case attr_idx::compatLnSpc: body.compatLnSpc = BooleanOverTrue(v); break;
      case attr_idx::forceAA: body.forceAA = BooleanOverTrue(v); break;
      case attr_idx::fromWordArt: body.fromWordArt = BooleanOverTrue(v); break;
      case attr_idx::rtlCol: body.rtlCol = BooleanOverTrue(v); break;
      case attr_idx::spcFirstLastPara: body.spcFirstLastPara = BooleanOverTrue(v); break;
      case attr_idx::upright: body.upright = BooleanOverTrue(v); break;
      case attr_idx::lIns: inset(v, body.lIns); break;
      case attr_idx::tIns: inset(v, body.tIns); break;
      case attr_idx::rIns: inset(v, body.rIns); break;
      case attr_idx::bIns: inset(v, body.bIns); break;
      case attr_idx::horzOverflow:
        body.horzOverflow = lookUp(LookUpName(v, TextHorzOverflowNames), 1);
        break;
      case attr_idx::vertOverflow:
        body.vertOverflow = lookUp(LookUpName(v, TextVertOverflowNames), 2);
        break;
      case attr_idx::vert: body.vert = lookUp(LookUpName(v, TextVerticalNames), 1); break;
      case attr_idx::wrap: body.wrap = lookUp(LookUpName(v, TextWrapNames), 1); break;
      case attr_idx::numCol: {
        std::int32_t n = 0;
        ParseInt32(v, n);
        // The count must lie between 1 and 16. Both 0 and 17 give 1, as does text that is not a
        // number, because n starts at 0.
        body.numCol = n >= 1 && n <= 16 ? n : 1;
        break;
      }
      case attr_idx::rot: ParseInt32(v, body.rot); break;
      case attr_idx::spcCol: ParsePositiveCoordinate32(v, body.spcCol); break;
      default: break;
    }
  }
  SetObjectContext(&body);
  // The handler for the children comes with RestoreHandler as its end handler, since nothing has
  // to be reduced when the element closes.
  PushHandlerPair(&CFImport::StartAutofitChild, &CFImport::RestoreHandler);
}

void CFImport::StartAutofitChild() {
  auto* body = static_cast<CTextBodyProperties*>(ObjectContext());
  if (body == nullptr || !IsDrawingNamespace(NamespaceIndex())) return;
  const std::int32_t element = ElementIndex();
  if (element == elem_idx::noAutofit || element == elem_idx::normAutofit ||
      element == elem_idx::spAutoFit) {
    // The element index itself is the stored value, so code that reads autofit compares it with
    // these names. If several occur, the last one stays.
    body->autofit = element;
  }
}

void CFImport::StartTextBoxChild() {
  if (!IsWordElement(elem_idx::txbxContent)) return;
  // The content is captured as XML and read later as a story of its own;
  // none of it is read into the story being read.
  if (!(m_flags & kFlagCaptureOpen)) RequestCapture();
  // The content is passed over in either case, with RestoreHandler to run at its end.
  SkipElement(&CFImport::RestoreHandler);
}

// ---- checks on the shape record ----

void CFImport::EnterExtensionList() {
  // Counts the lists entered and notes the depth of the latest one. Both are set before the
  // handlers are pushed, so StartExtension and EndExtensionList find them in place.
  ++m_extListCount;
  m_extListDepth = m_depth;
  PushHandlerPair(&CFImport::StartExtension, &CFImport::EndExtensionList);
}

void CFImport::CheckIgnoredShapeName() {
  CFIShape* record = m_drawing.current;
  // The check is made once per record. A record without a name returns before it is marked, so a
  // name it receives later is still checked.
  if (record == nullptr || record->nameId == 0 || (record->flags & CFIShape::kNameChecked)) return;
  record->flags |= CFIShape::kNameChecked;
  if (fld::IsIgnoredBookmarkName(documentNames.Get(record->nameId))) {
    // Skipping is only marked here. The start handlers for pictures and shapes act on the flag by
    // passing over the element, and their end handlers then remove the record.
    record->flags |= CFIShape::kSkipped;
  }
}
