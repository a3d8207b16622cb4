// DrawingML colours on import: a colour target's colour choice and the
// transforms under it.
#include "drawing/ooxml_names.h"
#include "import/cfimport.h"
#include "platform/mathutil.h"
#include "xml/attr_values.h"

using ooxml::CColorTransform;
using ooxml::CDrawingColor;
using ooxml::IsDrawingNamespace;

bool CFImport::IsDrawingElement(std::int32_t element) const {
  const FI_ELEMENT_FRAME& frame = CurrentFrame();
  return frame.elementIndex == element && IsDrawingNamespace(frame.namespaceIndex);
}

// The colour becomes the object context before the handlers are pushed, because StartColorChoice
// casts that context back to CDrawingColor without a check of its type. The caller picks the end
// handler.
void CFImport::SetColorTarget(CDrawingColor* color, ElementHandler end) {
  SetObjectContext(color);
  PushHandlerPair(&CFImport::StartColorChoice, end);
}

void CFImport::EnterColorTarget(CDrawingColor* color) {
  SetColorTarget(color, &CFImport::RestoreHandler);
}

void CFImport::StartPatternColor() {
  auto* pattern = static_cast<ooxml::CPatternFillProperties*>(ObjectContext());
  if (pattern == nullptr || !IsDrawingNamespace(NamespaceIndex())) return;
  if (ElementIndex() == elem_idx::fgClr) EnterColorTarget(&pattern->fgClr);
  else if (ElementIndex() == elem_idx::bgClr) EnterColorTarget(&pattern->bgClr);
}

// Reads the colour element itself, then pushes StartColorTransform for its children with the same
// colour as context. A kind of -1 marks an element that is no known colour, and its children then
// get no transform handler.
void CFImport::StartColorChoice() {
  auto* color = static_cast<CDrawingColor*>(ObjectContext());
  if (color == nullptr) return;
  const std::int32_t element = ElementIndex();
  color->kind = element;
  if (!IsDrawingNamespace(NamespaceIndex())) {
    color->kind = -1;
    return;
  }
  switch (element) {
    case elem_idx::hslClr: ReadHslColor(*color); break;
    case elem_idx::prstClr: ReadPresetColor(*color); break;
    case elem_idx::schemeClr: ReadSchemeColor(*color); break;
    case elem_idx::scrgbClr: ReadScRgbColor(*color); break;
    case elem_idx::srgbClr: {
      COLORREF value = 0;
      // If the value cannot be read, the kind stays srgbClr and the earlier colour values remain.
      if (ReadColorVal(value)) {
        color->srgb = value;
        color->SetRgb(value);
      }
      break;
    }
    case elem_idx::sysClr: ReadSystemColor(*color); break;
    default:
      color->kind = -1;
      return;
  }
  // The kind is tested again because ReadSchemeColor may have replaced it with that of the theme
  // colour.
  if (color->kind <= 0) return;
  SetObjectContext(color);
  PushHandler(&CFImport::StartColorTransform);
}

void CFImport::ReadHslColor(CDrawingColor& color) {
  // An attribute that was read counts even when it is 0: hue, sat and lum
  // all 0 is black, not "no colour".
  bool read = false;
  while (NextAttribute()) {
    if (m_cursor.namespaceIndex != NamespaceIndex()) continue;
    std::int32_t v = 0;
    switch (m_cursor.attributeIndex) {
      case attr_idx::hue:
        // This break leaves only the switch, so an unreadable hue is skipped and the remaining
        // attributes are still read.
        if (!ParsePositiveFixedAngle(m_cursor.value, v)) break;
        color.hue = v;
        // A full circle is 21600000 units, so 10800000, or 180 degrees, becomes 0.5.
        color.h = ooxml::ClampUnit(v / 21600000.0);
        read = true;
        break;
      case attr_idx::sat:
      case attr_idx::lum:
        if (!ParsePercentage(m_cursor.value, v) || v < 0 || v > 100000) break;
        if (m_cursor.attributeIndex == attr_idx::sat) {
          color.sat = v;
          color.s = v / 100000.0;
        } else {
          color.lum = v;
          color.l = v / 100000.0;
        }
        read = true;
        break;
      default:
        break;
    }
  }
  // h, s and l may hold values from before, so the colour counts as missing only when nothing was
  // read and all three are 0.
  if (!read && color.h == 0.0 && color.s == 0.0 && color.l == 0.0) {
    color.resolved = ooxml::kNoColor;
  } else {
    color.resolved = ooxml::HslToRgb(color.h, color.s, color.l);
  }
}

void CFImport::ReadPresetColor(CDrawingColor& color) {
  if (!FindAttribute(attr_idx::val)) return;
  const std::int32_t position = ooxml::LookUpName(m_cursor.value, ooxml::PresetColorNames);
  if (position < 0) return;
  // The name and value tables run in parallel: the position found in one is the index into the
  // other.
  color.preset = ooxml::PresetColorValues[position];
  color.SetRgb(color.preset);
}

void CFImport::ReadSchemeColor(CDrawingColor& color) {
  if (!FindAttribute(attr_idx::val)) return;
  const std::int32_t slot = ooxml::LookUpName(m_cursor.value, ooxml::SchemeColorNames);
  if (slot < 0) return;
  // A defined slot becomes a copy of the theme's concrete colour; only the
  // placeholder and undefined slots keep the scheme form.
  color.Assign(m_theme.colors[slot]);
  // Assign has overwritten the kind with the theme colour's, which is negative for an undefined
  // slot, so the scheme kind must be set again together with the slot.
  if (color.kind < 0 || slot == ooxml::kSchemeSlotPlaceholder) {
    color.kind = elem_idx::schemeClr;
    color.schemeSlot = slot;
  }
}

void CFImport::ReadScRgbColor(CDrawingColor& color) {
  while (NextAttribute()) {
    if (m_cursor.namespaceIndex != NamespaceIndex()) continue;
    std::int32_t* field = nullptr;
    int shift = 0;
    switch (m_cursor.attributeIndex) {
      case attr_idx::r: field = &color.scRed; shift = 0; break;
      case attr_idx::g: field = &color.scGreen; shift = 8; break;
      case attr_idx::b: field = &color.scBlue; shift = 16; break;
      default: continue;
    }
    std::int32_t v = 0;
    // An unreadable or out-of-range channel is skipped and keeps its old byte, while the others
    // are still taken.
    if (!ParsePercentage(m_cursor.value, v) || v < 0 || v > 100000) continue;
    *field = v;
    // Linear scaling: the channel values get no gamma conversion.
    INT byte = plat::MulDiv(255, v, 100000);
    if (byte > 255) byte = 255;
    // Replaces one byte and clears the top one, as a COLORREF holds its colour in the low 24 bits.
    // Blue at 20000 gives 51, placed as 0x330000.
    color.resolved = (color.resolved & ~(0xFFu << shift) & 0x00FFFFFFu) |
                     (static_cast<COLORREF>(byte) << shift);
  }
  // The lum, sat and hue transforms start from h, s and l, so these must follow the new channels
  // before any transform is read.
  color.UpdateHslFromRgb();
}

void CFImport::ReadSystemColor(CDrawingColor& color) {
  // lastClr, the colour last seen on the writer's machine, is not read.
  if (!FindAttribute(attr_idx::val)) return;
  COLORREF value = 0;
  if (!ParseSystemColor(m_cursor.value, value)) return;
  color.system = value;
  color.SetRgb(value);
}

namespace {

enum class TransformReader {
  kNone,              // ignored
  kNoValue,           // comp, gray, inv
  kFixedPositive,     // 0..100000
  kPositive,          // >= 0
  kFixed,             // -100000..100000
  kPercentInRange,    // ParsePercentage, 0..100000
  kPercentPositive,   // ParsePercentage, >= 0
  kPercentAny,        // ParsePercentage
  kAngle,             // 0..21600000
  kInt                // any integer
};

// Pairs each transform with its value range: alphaMod may exceed 100000, alpha may not, and lumMod
// may even be negative. A transform not listed here is dropped by StartColorTransform, so a new
// one needs a case here as well as in ApplyTransform.
TransformReader ReaderOf(std::int32_t element) {
  switch (element) {
    case elem_idx::alpha:
    case elem_idx::shade:
    case elem_idx::tint:
      return TransformReader::kFixedPositive;
    case elem_idx::alphaMod:
    case elem_idx::hueMod:
      return TransformReader::kPositive;
    case elem_idx::alphaOff:
      return TransformReader::kFixed;
    case elem_idx::red:
    case elem_idx::green:
    case elem_idx::blue:
    case elem_idx::lum:
    case elem_idx::sat:
      return TransformReader::kPercentInRange;
    case elem_idx::redMod:
    case elem_idx::greenMod:
    case elem_idx::blueMod:
      return TransformReader::kPercentPositive;
    case elem_idx::redOff:
    case elem_idx::greenOff:
    case elem_idx::blueOff:
    case elem_idx::lumMod:
    case elem_idx::lumOff:
    case elem_idx::satMod:
    case elem_idx::satOff:
      return TransformReader::kPercentAny;
    case elem_idx::hue:
      return TransformReader::kAngle;
    case elem_idx::hueOff:
      return TransformReader::kInt;
    case elem_idx::comp:
    case elem_idx::gray:
    case elem_idx::inv:
      return TransformReader::kNoValue;
    default:
      return TransformReader::kNone;
  }
}

// v may already hold the parsed number when a range test fails, so it must not be used after
// false. kNone and kNoValue end in the default, and the caller handles both before it gets here.
bool ReadTransformValue(TransformReader reader, std::u16string_view text, std::int32_t& v) {
  switch (reader) {
    case TransformReader::kFixedPositive: return ParsePositiveFixedPercentage(text, v);
    case TransformReader::kPositive: return ParsePositivePercentage(text, v);
    case TransformReader::kFixed: return ParseFixedPercentage(text, v);
    case TransformReader::kPercentInRange:
      return ParsePercentage(text, v) && v >= 0 && v <= 100000;
    case TransformReader::kPercentPositive: return ParsePercentage(text, v) && v >= 0;
    case TransformReader::kPercentAny: return ParsePercentage(text, v);
    case TransformReader::kAngle: return ParsePositiveFixedAngle(text, v);
    case TransformReader::kInt: return ParseInt32(text, v);
    default: return false;
  }
}

}  // namespace

// Applies each transform as it is met, since the order changes the result: from a luminance of
// 0.4, lumMod 50000 gives 0.2 and lumOff 50000 then 0.7, while the reverse order gives 0.45.
void CFImport::StartColorTransform() {
  auto* color = static_cast<CDrawingColor*>(ObjectContext());
  if (color == nullptr || !IsDrawingNamespace(NamespaceIndex())) return;
  CColorTransform transform;
  transform.kind = ElementIndex();
  const TransformReader reader = ReaderOf(transform.kind);
  if (reader == TransformReader::kNone) return;
  if (reader != TransformReader::kNoValue) {
    // A transform whose value is missing or invalid is neither applied nor listed, so the list
    // matches what was done to the colour.
    if (!FindAttribute(attr_idx::val)) return;
    if (!ReadTransformValue(reader, m_cursor.value, transform.value)) return;
  }
  color->ApplyTransform(transform);
  color->transforms.push_back(transform);
}
