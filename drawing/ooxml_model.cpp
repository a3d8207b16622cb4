// Construction defaults of the DrawingML model and the readers of adjustable
// coordinates and angles.
#include "drawing/ooxml_model.h"

#include "xml/attr_values.h"

namespace ooxml {

void ReadAdjCoordinate(std::u16string_view value, CAdjCoordinate& out) {
  ParseAdjCoordinate(value, out.value, out.guide);
}

void ReadAdjAngle(std::u16string_view value, CAdjAngle& out) {
  ParseAdjAngle(value, out.value, out.guide);
}

void CAnchor::SetWrapDefaults() {
  distT = 0;
  distB = 0;
  distL = 114300;
  distR = 114300;
  relativeHeight = 0;
  simplePos = behindDoc = locked = layoutInCell = hidden = allowOverlap = false;
}

}  // namespace ooxml
