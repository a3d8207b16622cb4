// DrawingML fills and lines on import: the fill choice (noFill, solidFill,
// gradFill, blipFill, pattFill, grpFill), gradients with their stops and
// shades, picture fills, patterns, and a:ln with its children.
//
// A reader creates the object of the element it meets and stores it in its
// owner's pointer; it never clears the pointer of another fill kind, so
// after two fill choices the kind names the last while the earlier object
// stays attached.
#include <memory>

#include "drawing/ooxml_names.h"
#include "import/cfimport.h"
#include "xml/attr_values.h"

using namespace ooxml;

namespace {

// A boolean over a preset true, as 0 or 1.
std::int32_t BooleanOverTrue(std::u16string_view text) {
  bool value = true;
  ParseBoolean(text, value);
  return value ? 1 : 0;
}

}  // namespace

// Compares the attribute under the cursor with the current element, so it has meaning only inside
// an attribute loop. The readers use it to pass over attributes of another namespace that share a
// local name with one of theirs.
bool CFImport::IsOwnAttribute() const { return m_cursor.namespaceIndex == NamespaceIndex(); }

// Returns false and leaves the fill untouched for an element outside the drawing namespaces or one
// that is no fill, so a caller may offer it other elements. The kind is the element index itself,
// and it is set before attributes or children are read.
bool CFImport::ReadFillChoice(CFillProperties& fill) {
  if (!IsDrawingNamespace(NamespaceIndex())) return false;
  const std::int32_t element = ElementIndex();
  switch (element) {
    case elem_idx::blipFill:
      fill.kind = element;
      fill.picture = std::make_shared<CBlipFillProperties>();
      // The reader gets a reference while the fill keeps the owning pointer. The handlers pushed
      // below here work on the raw address, so the fill must outlive the reading of its children.
      StartBlipFill(*fill.picture);
      break;
    case elem_idx::gradFill:
      fill.kind = element;
      fill.gradient = std::make_shared<CGradientFillProperties>();
      ReadGradientFill(*fill.gradient);
      break;
    // These two carry nothing that is kept, so the kind alone records them.
    case elem_idx::grpFill:
    case elem_idx::noFill:
      fill.kind = element;
      break;
    case elem_idx::pattFill:
      fill.kind = element;
      fill.pattern = std::make_shared<CPatternFillProperties>();
      ReadPatternFill(*fill.pattern);
      break;
    case elem_idx::solidFill:
      fill.kind = element;
      fill.solid = std::make_shared<CSolidColorFillProperties>();
      EnterColorTarget(fill.solid.get());
      break;
    default:
      return false;
  }
  // Reached only by the elements taken above; the default case returns before it.
  MarkHandled();
  return true;
}

// The result is dropped on purpose of the switch inside ReadFillChoice: a child that is no fill
// changes nothing. The null test catches a missing context only, since the cast cannot check the
// type behind the pointer.
void CFImport::StartCanvasBackgroundChild() {
  auto* background = static_cast<CBackgroundFormatting*>(ObjectContext());
  if (background != nullptr) ReadFillChoice(*background);
}

// ---- picture fills ----

void CFImport::StartBlipFill(CBlipFillProperties& fill) {
  // Attributes are read first, while the cursor and the element index still belong to blipFill;
  // its children arrive later through the pushed handler.
  while (NextAttribute()) {
    if (!IsOwnAttribute()) continue;
    if (m_cursor.attributeIndex == attr_idx::dpi) {
      std::uint32_t dpi = 0;
      ParseUInt32(m_cursor.value, dpi);
      fill.dpi = static_cast<std::int32_t>(dpi);
    } else if (m_cursor.attributeIndex == attr_idx::rotWithShape) {
      fill.rotWithShape = BooleanOverTrue(m_cursor.value);
    }
  }
  // The context and the handler belong together: StartBlipFillChild casts the context back to
  // exactly this type, so one must not be changed without the other.
  SetObjectContext(&fill);
  PushHandler(&CFImport::StartBlipFillChild);
}

// Takes the children of blipFill. Elements of another namespace and names not listed are ignored
// without any effect on the fill.
void CFImport::StartBlipFillChild() {
  auto* fill = static_cast<CBlipFillProperties*>(ObjectContext());
  if (fill == nullptr || !IsDrawingNamespace(NamespaceIndex())) return;
  switch (ElementIndex()) {
    case elem_idx::blip:
      // The blip's own children (effects, extensions) are not read.
      fill->blip = std::make_shared<CBlip>();
      ReadBlipRelationships(*fill->blip);
      break;
    case elem_idx::srcRect:
      ReadRelativeRect(fill->srcRect);
      break;
    case elem_idx::stretch:
      // stretch and tile share one tile object, and fillMode tells which of them came last. The
      // context moves from the fill to that member, because StartFillRectChild stores its
      // rectangle there.
      fill->tile.fillMode = elem_idx::stretch;
      SetObjectContext(&fill->tile);
      PushHandler(&CFImport::StartFillRectChild);
      break;
    case elem_idx::tile:
      fill->tile.fillMode = elem_idx::tile;
      ReadTile(fill->tile);
      break;
    default:
      break;
  }
}

// The picture references are attributes of the relationships namespace, not of the blip's own, so
// IsOwnAttribute would reject them. Both the transitional and the strict form of that namespace
// are taken. What is stored is the relationship id as text; nothing is resolved here.
void CFImport::ReadBlipRelationships(CBlip& blip) {
  while (NextAttribute()) {
    const std::int32_t ns = m_cursor.namespaceIndex;
    if (ns != ns_idx::kRelationships && ns != ns_idx::kStrictRelationships) continue;
    if (m_cursor.attributeIndex == attr_idx::embed) blip.embed = m_cursor.value;
    else if (m_cursor.attributeIndex == attr_idx::link) blip.link = m_cursor.value;
  }
}

// Attributes that are absent leave their fields as they were. Alignment and flip are looked up by
// name, while the scales and offsets are numbers.
void CFImport::ReadTile(CBlipTile& tile) {
  while (NextAttribute()) {
    if (!IsOwnAttribute()) continue;
    const std::u16string& v = m_cursor.value;
    switch (m_cursor.attributeIndex) {
      case attr_idx::algn: tile.algn = LookUpName(v, RectAlignmentNames); break;
      case attr_idx::flip: tile.flip = LookUpName(v, FlipNames); break;
      case attr_idx::sx: ParsePercentage(v, tile.sx); break;
      case attr_idx::sy: ParsePercentage(v, tile.sy); break;
      case attr_idx::tx: ParseCoordinate(v, tile.tx); break;
      case attr_idx::ty: ParseCoordinate(v, tile.ty); break;
      default: break;
    }
  }
}

void CFImport::ReadRelativeRect(CRelativeRect& rect) {
  // All four sides start from 0, so a side the element does not give is 0 and a repeated element
  // keeps nothing of the rectangle read before it.
  rect.l = rect.t = rect.r = rect.b = 0;
  while (NextAttribute()) {
    if (!IsOwnAttribute()) continue;
    switch (m_cursor.attributeIndex) {
      case attr_idx::l: ParsePercentage(m_cursor.value, rect.l); break;
      case attr_idx::t: ParsePercentage(m_cursor.value, rect.t); break;
      case attr_idx::r: ParsePercentage(m_cursor.value, rect.r); break;
      case attr_idx::b: ParsePercentage(m_cursor.value, rect.b); break;
      default: break;
    }
  }
}

// Serves the children of stretch. The context here is the tile, not the picture fill that holds
// it.
void CFImport::StartFillRectChild() {
  auto* tile = static_cast<CBlipTile*>(ObjectContext());
  if (tile != nullptr && IsDrawingElement(elem_idx::fillRect)) ReadRelativeRect(tile->fillRect);
}

// Counterpart of StartFillRectChild for a path shade, with the shade object as its context.
void CFImport::StartFillToRectChild() {
  auto* shade = static_cast<CShadeProperties*>(ObjectContext());
  if (shade != nullptr && IsDrawingElement(elem_idx::fillToRect)) {
    ReadRelativeRect(shade->fillToRect);
  }
}

// ---- gradients ----

void CFImport::ReadGradientFill(CGradientFillProperties& gradient) {
  // Used for shape fills through ReadFillChoice and for line fills through StartLineChild, so a
  // change here affects both.
  while (NextAttribute()) {
    if (!IsOwnAttribute()) continue;
    if (m_cursor.attributeIndex == attr_idx::flip) {
      gradient.flip = LookUpName(m_cursor.value, FlipNames);
    } else if (m_cursor.attributeIndex == attr_idx::rotWithShape) {
      gradient.rotWithShape = BooleanOverTrue(m_cursor.value);
    }
  }
  SetObjectContext(&gradient);
  PushHandler(&CFImport::StartGradientFillChild);
}

void CFImport::StartGradientFillChild() {
  auto* gradient = static_cast<CGradientFillProperties*>(ObjectContext());
  if (gradient == nullptr || !IsDrawingNamespace(NamespaceIndex())) return;
  const std::int32_t element = ElementIndex();
  switch (element) {
    case elem_idx::gsLst:
      // A repeated gsLst starts a new empty list instead of adding to the first one. The stop
      // handler gets the raw pointer, and the gradient owns the list.
      gradient->stops = std::make_shared<CGradientStopList>();
      SetObjectContext(gradient->stops.get());
      PushHandler(&CFImport::StartGradientStopList);
      break;
    case elem_idx::lin:
      // lin and path fill the same shade pointer. Each makes a new object, so the last one met
      // wins and no angle or path type of the other remains in it.
      gradient->shade = std::make_shared<CShadeProperties>();
      gradient->shade->kind = element;
      ReadLinearShade(*gradient->shade);
      break;
    case elem_idx::path:
      gradient->shade = std::make_shared<CShadeProperties>();
      gradient->shade->kind = element;
      ReadPathShade(*gradient->shade);
      break;
    case elem_idx::tileRect:
      ReadRelativeRect(gradient->tileRect);
      break;
    default:
      break;
  }
}

void CFImport::StartGradientStopList() {
  if (IsDrawingElement(elem_idx::gs)) ReadGradientStop();
}

void CFImport::ReadGradientStop() {
  auto* list = static_cast<CGradientStopList*>(ObjectContext());
  if (list == nullptr) return;
  // The stop is added before its attributes are read, so stops stand in document order and one
  // without a usable position still has its entry. Each stop is its own heap object: the address
  // given to EnterColorTarget stays valid when later stops make the vector move its elements.
  list->stops.push_back(std::make_shared<CGradientStop>());
  CGradientStop& stop = *list->stops.back();
  while (NextAttribute()) {
    if (!IsOwnAttribute() || m_cursor.attributeIndex != attr_idx::pos) continue;
    std::int32_t pos = 0;
    // Parsed into a local and stored only on success, so a bad position leaves the stop's initial
    // one.
    if (ParsePositiveFixedPercentage(m_cursor.value, pos)) stop.pos = pos;
  }
  EnterColorTarget(&stop);
}

void CFImport::ReadLinearShade(CShadeProperties& shade) {
  while (NextAttribute()) {
    if (!IsOwnAttribute()) continue;
    if (m_cursor.attributeIndex == attr_idx::ang) {
      ParsePositiveFixedAngle(m_cursor.value, shade.linAngle);
    } else if (m_cursor.attributeIndex == attr_idx::scaled) {
      shade.linScaled = BooleanOverTrue(m_cursor.value);
    }
  }
}

void CFImport::ReadPathShade(CShadeProperties& shade) {
  // FindAttribute leaves the cursor on the attribute it found, which is why the value is read from
  // there. Without the attribute the path type stays as created.
  if (FindAttribute(attr_idx::path)) shade.pathType = LookUpName(m_cursor.value, PathShadeNames);
  SetObjectContext(&shade);
  PushHandler(&CFImport::StartFillToRectChild);
}

// ---- patterns ----

void CFImport::ReadPatternFill(CPatternFillProperties& pattern) {
  // The preset name comes from the attributes; the colours are children, which StartPatternColor
  // receives with this pattern as context.
  while (NextAttribute()) {
    if (IsOwnAttribute() && m_cursor.attributeIndex == attr_idx::prst) {
      pattern.prst = LookUpName(m_cursor.value, PresetPatternNames);
    }
  }
  SetObjectContext(&pattern);
  PushHandler(&CFImport::StartPatternColor);
}

// ---- lines ----

void CFImport::ReadLineAttributes(CLineProperties& line, ElementHandler end) {
  // Shared by ReadShapeLine, where the caller owns the line, and StartLine, which creates it. The
  // end handler is a parameter because it is pushed as a pair with StartLineChild.
  while (NextAttribute()) {
    if (!IsOwnAttribute()) continue;
    const std::u16string& v = m_cursor.value;
    switch (m_cursor.attributeIndex) {
      case attr_idx::algn: line.algn = LookUpName(v, PenAlignmentNames); break;
      case attr_idx::cap: line.cap = LookUpName(v, LineCapNames); break;
      case attr_idx::cmpd: line.cmpd = LookUpName(v, CompoundLineNames); break;
      case attr_idx::w: {
        std::int32_t w = 0;
        // A width that ParseLineWidth refuses does not disturb the width already held.
        if (ParseLineWidth(v, w)) line.w = w;
        break;
      }
      default:
        break;
    }
  }
  SetObjectContext(&line);
  PushHandlerPair(&CFImport::StartLineChild, end);
}

void CFImport::ReadShapeLine(CLineProperties& line) {
  ReadLineAttributes(line, &CFImport::RestoreHandler);
}

// Works only with a CWholeE2oFormatting context and an ln element. The new line object replaces an
// earlier one whole, so attributes of two ln elements are not mixed.
void CFImport::StartLine() {
  auto* whole = static_cast<CWholeE2oFormatting*>(ObjectContext());
  if (whole == nullptr || !IsDrawingElement(elem_idx::ln)) return;
  whole->ln = std::make_shared<CLineProperties>();
  ReadLineAttributes(*whole->ln, &CFImport::RestoreHandler);
}

// The fills are listed here instead of going through ReadFillChoice, which would also accept
// blipFill and grpFill. Unlike that method, this one does not call MarkHandled.
void CFImport::StartLineChild() {
  auto* line = static_cast<CLineProperties*>(ObjectContext());
  if (line == nullptr || !IsDrawingNamespace(NamespaceIndex())) return;
  const std::int32_t element = ElementIndex();
  switch (element) {
    case elem_idx::noFill:
      line->fill.kind = element;
      break;
    case elem_idx::solidFill:
      line->fill.kind = element;
      line->fill.solid = std::make_shared<CSolidColorFillProperties>();
      EnterColorTarget(line->fill.solid.get());
      break;
    case elem_idx::gradFill:
      line->fill.kind = element;
      line->fill.gradient = std::make_shared<CGradientFillProperties>();
      ReadGradientFill(*line->fill.gradient);
      break;
    case elem_idx::pattFill:
      line->fill.kind = element;
      line->fill.pattern = std::make_shared<CPatternFillProperties>();
      ReadPatternFill(*line->fill.pattern);
      break;
    case elem_idx::prstDash:
      // A prstDash without val leaves the dash as it was, including the kind of an earlier
      // custDash.
      if (FindAttribute(attr_idx::val)) {
        line->dash.kind = element;
        line->dash.preset = LookUpName(m_cursor.value, PresetDashNames);
      }
      break;
    case elem_idx::custDash:
      line->dash.kind = element;
      // The kind is set even if no ds child follows, which leaves an empty list. A second custDash
      // starts a new list.
      line->dash.stops = std::make_shared<CDashStopList>();
      SetObjectContext(line->dash.stops.get());
      PushHandler(&CFImport::StartDashStopChild);
      break;
    case elem_idx::round:
    case elem_idx::bevel:
      line->join.kind = element;
      break;
    case elem_idx::miter:
      line->join.kind = element;
      // The join becomes a miter with or without a limit; only the limit depends on the attribute.
      if (FindAttribute(attr_idx::lim)) ParsePositivePercentage(m_cursor.value, line->join.miterLimit);
      break;
    case elem_idx::headEnd:
      ReadLineEnd(line->headEnd);
      break;
    case elem_idx::tailEnd:
      ReadLineEnd(line->tailEnd);
      break;
    default:
      break;  // extLst, and fills a line cannot take
  }
}

void CFImport::StartDashStopChild() {
  auto* list = static_cast<CDashStopList*>(ObjectContext());
  if (list == nullptr || !IsDrawingElement(elem_idx::ds)) return;
  // The stop is built as a local and copied into the list once its attributes are read. No handler
  // keeps its address, so, unlike gradient stops, it can be stored by value. A ds with neither
  // attribute is still added, with the initial lengths.
  CDashStop stop;
  while (NextAttribute()) {
    if (!IsOwnAttribute()) continue;
    if (m_cursor.attributeIndex == attr_idx::d) ParsePositivePercentage(m_cursor.value, stop.d);
    else if (m_cursor.attributeIndex == attr_idx::sp) ParsePositivePercentage(m_cursor.value, stop.sp);
  }
  list->stops.push_back(stop);
}

// Reads either end of the line. Here w is a size name looked up in the same table as len, while
// the same attribute index on the line itself is a numeric width.
void CFImport::ReadLineEnd(CLineEndProperties& end) {
  while (NextAttribute()) {
    if (!IsOwnAttribute()) continue;
    const std::u16string& v = m_cursor.value;
    switch (m_cursor.attributeIndex) {
      case attr_idx::type: end.type = LookUpName(v, LineEndTypeNames); break;
      case attr_idx::w: end.w = LookUpName(v, LineEndSizeNames); break;
      case attr_idx::len: end.len = LookUpName(v, LineEndSizeNames); break;
      default: break;
    }
  }
}
