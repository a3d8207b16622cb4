// The DrawingML object model: a typed copy of the markup of pictures, shapes,
// groups, canvases and their anchors, filled by the drawing readers before
// the objects go to the host or are kept as DrawingML text.
//
// Every field the readers understand has a value that means "not given", so
// that a merge of style properties or a writer can tell a missing attribute
// from one given as zero:
//   - signed 64-bit coordinates kUnsetCoordinate; signed 32-bit angles and
//     percentages kUnsetInt; colours 0xFF000000; enumerations and most other
//     32-bit values -1; booleans false;
//   - an enumeration is the position of its value in its sorted name list
//     (ooxml_names.h), -1 for an unknown name;
//   - an element choice (which fill, geometry, colour, path command) is the
//     element's ElementIndex, -1 none;
//   - an element that may be absent is a shared pointer, null when absent;
//     copies share what it points to.
// Units are DrawingML's: EMU, 60000ths of a degree, thousandths of a percent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/drawing_color.h"
#include "platform/types.h"
#include "xml/name_tables.h"

namespace ooxml {

// The DrawingML main namespace, Transitional or Strict.
inline bool IsDrawingNamespace(std::int32_t ns) {
  return ns == ns_idx::kDrawingMain || ns == ns_idx::kStrictDrawingMain;
}

inline constexpr std::int64_t kUnsetCoordinate = INT64_MIN;  // 0x8000000000000000
inline constexpr std::int32_t kUnsetInt = INT32_MIN;         // 0x80000000

// ---- value types ----

struct CAdjCoordinate {
  std::u16string guide;  // non-empty: the value refers to a guide
  std::int64_t value = kUnsetCoordinate;
};

struct CAdjAngle {
  std::u16string guide;
  std::int32_t value = kUnsetInt;  // a guide name or no number leaves 0x7FFFFFFF
};

struct CAdjPoint2D {
  CAdjCoordinate x;
  CAdjCoordinate y;
};

struct CRelativeRect {
  std::int32_t l = kUnsetInt;
  std::int32_t t = kUnsetInt;
  std::int32_t r = kUnsetInt;
  std::int32_t b = kUnsetInt;
};

struct CEffectExtent {
  std::int64_t l = 0;
  std::int64_t t = 0;
  std::int64_t r = 0;
  std::int64_t b = 0;
};

// Reads one attribute value into a coordinate or an angle: a number becomes
// the value and clears the guide name; other non-empty text becomes the
// guide name.
void ReadAdjCoordinate(std::u16string_view value, CAdjCoordinate& out);
void ReadAdjAngle(std::u16string_view value, CAdjAngle& out);

// ---- fills ----

class CGradientFillProperties;
class CBlipFillProperties;
class CPatternFillProperties;

class CFillProperties {
 public:
  std::int32_t kind = -1;  // noFill, solidFill, gradFill, blipFill, pattFill, grpFill
  std::shared_ptr<CSolidColorFillProperties> solid;
  std::shared_ptr<CGradientFillProperties> gradient;
  std::shared_ptr<CBlipFillProperties> picture;
  std::shared_ptr<CPatternFillProperties> pattern;
};

// The canvas background (wpc:bg).
using CBackgroundFormatting = CFillProperties;

class CGradientStop : public CDrawingColor {
 public:
  std::int32_t pos = -1;  // thousandths of a percent
};

class CGradientStopList {
 public:
  std::vector<std::shared_ptr<CGradientStop>> stops;
};

class CShadeProperties {
 public:
  std::int32_t kind = -1;  // lin or path
  std::int32_t linAngle = -1;
  std::int32_t linScaled = kUnsetInt;  // 0 or 1
  CRelativeRect fillToRect;
  std::int32_t pathType = -1;  // PathShadeNames
};

class CGradientFillProperties {
 public:
  std::shared_ptr<CGradientStopList> stops;
  std::shared_ptr<CShadeProperties> shade;
  CRelativeRect tileRect;
  std::int32_t flip = -1;                 // FlipNames
  std::int32_t rotWithShape = kUnsetInt;  // 0 or 1
};

class CPatternFillProperties {
 public:
  CDrawingColor fgClr;
  CDrawingColor bgClr;
  std::int32_t prst = -1;  // PresetPatternNames
};

class CBlip {
 public:
  std::u16string embed;  // relationship ids; empty when absent
  std::u16string link;
};

class CBlipTile {
 public:
  std::int32_t fillMode = -1;  // stretch or tile
  std::int64_t tx = kUnsetCoordinate;
  std::int64_t ty = kUnsetCoordinate;
  std::int32_t sx = kUnsetInt;
  std::int32_t sy = kUnsetInt;
  std::int32_t flip = -1;  // FlipNames
  std::int32_t algn = -1;  // RectAlignmentNames
  CRelativeRect fillRect;
};

class CBlipFillProperties {
 public:
  std::shared_ptr<CBlip> blip;
  CRelativeRect srcRect;
  CBlipTile tile;
  std::int32_t dpi = 0;
  std::int32_t rotWithShape = kUnsetInt;  // 0 or 1
};

// ---- lines ----

class CLineFill {
 public:
  std::int32_t kind = -1;  // noFill, solidFill, gradFill, pattFill
  std::shared_ptr<CSolidColorFillProperties> solid;
  std::shared_ptr<CGradientFillProperties> gradient;
  std::shared_ptr<CPatternFillProperties> pattern;
};

struct CDashStop {
  std::int32_t d = 0;
  std::int32_t sp = 0;
};

class CDashStopList {
 public:
  std::vector<CDashStop> stops;
};

class CLineDash {
 public:
  std::int32_t kind = -1;    // prstDash or custDash
  std::int32_t preset = -1;  // PresetDashNames
  std::shared_ptr<CDashStopList> stops;
};

class CLineJoin {
 public:
  std::int32_t kind = -1;        // round, bevel or miter
  std::int32_t miterLimit = -1;  // thousandths of a percent
};

class CLineEndProperties {
 public:
  std::int32_t type = -1;  // LineEndTypeNames
  std::int32_t w = -1;     // LineEndSizeNames
  std::int32_t len = -1;
};

class CLineProperties {
 public:
  CLineProperties() { ClearWidthAndStyle(); }
  // w unset, cap, cmpd and algn -1.
  void ClearWidthAndStyle() {
    w = kUnsetInt;
    cap = cmpd = algn = -1;
  }

  CLineFill fill;
  CLineDash dash;
  CLineJoin join;
  CLineEndProperties headEnd;
  CLineEndProperties tailEnd;
  std::int32_t w = kUnsetInt;  // EMU
  std::int32_t cap = -1;       // LineCapNames
  std::int32_t cmpd = -1;      // CompoundLineNames
  std::int32_t algn = -1;      // PenAlignmentNames
};

// ---- geometry ----

struct CGeomGuide {
  std::u16string name;
  std::u16string fmla;
};

class CGeomGuideList {
 public:
  std::vector<CGeomGuide> guides;
};

class CXYAdjustHandle {
 public:
  CAdjPoint2D pos;
  std::u16string gdRefX;
  CAdjCoordinate minX;
  CAdjCoordinate maxX;
  std::u16string gdRefY;
  CAdjCoordinate minY;
  CAdjCoordinate maxY;
};

class CPolarAdjustHandle {
 public:
  CAdjPoint2D pos;
  std::u16string gdRefR;
  CAdjCoordinate minR;
  CAdjCoordinate maxR;
  std::u16string gdRefAng;
  CAdjAngle minAng;
  CAdjAngle maxAng;
};

// A copy shares the two handle records.
struct CAdjustHandle {
  std::int32_t kind = -1;  // ahXY or ahPolar
  std::shared_ptr<CXYAdjustHandle> xy;
  std::shared_ptr<CPolarAdjustHandle> polar;
};

class CAdjustHandleList {
 public:
  std::vector<CAdjustHandle> handles;
};

struct CConnectionSite {
  CAdjPoint2D pos;
  CAdjAngle ang;
};

class CConnectionSiteList {
 public:
  std::vector<CConnectionSite> sites;
};

class CGeomRect {
 public:
  CAdjCoordinate l;
  CAdjCoordinate t;
  CAdjCoordinate r;
  CAdjCoordinate b;
};

struct CPath2DArc {
  CAdjCoordinate wR;
  CAdjCoordinate hR;
  CAdjAngle stAng;
  CAdjAngle swAng;
};

struct CPath2DCommand {
  std::int32_t kind = -1;  // moveTo, lnTo, arcTo, quadBezTo, cubicBezTo, close
  CAdjPoint2D moveTo;
  CAdjPoint2D lnTo;
  CPath2DArc arc;
  std::vector<CAdjPoint2D> quadratic;  // at most 2
  std::vector<CAdjPoint2D> cubic;      // at most 3
};

inline constexpr std::int32_t kPathFillNorm = 5;

struct CPath2D {
  std::vector<CPath2DCommand> commands;
  std::int64_t w = 0;
  std::int64_t h = 0;
  std::int32_t fill = kPathFillNorm;  // PathFillModeNames; -1 unknown
  bool stroke = true;
  bool extrusionOk = true;
};

class CCustomGeometry2D {
 public:
  std::shared_ptr<CGeomGuideList> avLst;
  std::shared_ptr<CGeomGuideList> gdLst;
  std::shared_ptr<CAdjustHandleList> ahLst;
  std::shared_ptr<CConnectionSiteList> cxnLst;
  std::shared_ptr<CGeomRect> rect;
  std::vector<CPath2D> pathLst;
};

class CPresetGeometry2D {
 public:
  std::shared_ptr<CGeomGuideList> avLst;
  std::int32_t prst = -1;  // PresetShapeNames
};

class CGeometryProperties {
 public:
  std::int32_t kind = -1;  // custGeom or prstGeom
  std::shared_ptr<CCustomGeometry2D> custom;
  CPresetGeometry2D preset;
};

// ---- transforms, locks and non-visual properties ----

class CTransform2D {
 public:
  std::int64_t offX = 0;
  std::int64_t offY = 0;
  std::int64_t extCx = 0;
  std::int64_t extCy = 0;
  std::int32_t rot = kUnsetInt;
  bool flipH = false;
  bool flipV = false;
};

class CGroupTransform2D {
 public:
  std::int64_t offX = 0;
  std::int64_t offY = 0;
  std::int64_t extCx = 0;
  std::int64_t extCy = 0;
  std::int64_t chOffX = 0;
  std::int64_t chOffY = 0;
  std::int64_t chExtCx = 0;
  std::int64_t chExtCy = 0;
  std::int32_t rot = 0;
  bool flipH = false;
  bool flipV = false;
};

class CConnectorLocking {
 public:
  bool noGrp = false;
  bool noSelect = false;
  bool noRot = false;
  bool noChangeAspect = false;
  bool noMove = false;
  bool noResize = false;
  bool noEditPoints = false;
  bool noAdjustHandles = false;
  bool noChangeArrowheads = false;
  bool noChangeShapeType = false;
};

class CShapeLocking : public CConnectorLocking {
 public:
  bool noTextEdit = false;
};

class CPictureLocking : public CConnectorLocking {
 public:
  bool noCrop = false;
};

class CGroupLocking {
 public:
  bool noGrp = false;
  bool noUngrp = false;
  bool noSelect = false;
  bool noRot = false;
  bool noChangeAspect = false;
  bool noMove = false;
  bool noResize = false;
};

class CGraphicFrameLocking {
 public:
  bool noGrp = false;
  bool noDrilldown = false;
  bool noSelect = false;
  bool noChangeAspect = false;
  bool noMove = false;
  bool noResize = false;
};

class CNonVisualDrawingProps {
 public:
  std::uint32_t id = 0;
  std::u16string name;
  std::u16string hyperlink;  // a:hlinkClick target, made absolute
  bool hidden = false;
};

class CNonVisualDrawingShapeProps {
 public:
  std::shared_ptr<CShapeLocking> locks;
  bool txBox = false;
};

class CNonVisualConnectorProperties {
 public:
  std::shared_ptr<CConnectorLocking> locks;
  std::uint32_t stCxnId = 0xFFFFFFFFu;
  std::uint32_t stCxnIdx = 0xFFFFFFFFu;
  std::uint32_t endCxnId = 0xFFFFFFFFu;
  std::uint32_t endCxnIdx = 0xFFFFFFFFu;
};

// ---- shape property sets ----

class CShapeProperties {
 public:
  std::shared_ptr<CTransform2D> xfrm;
  CGeometryProperties geometry;
  CFillProperties fill;
  std::shared_ptr<CLineProperties> ln;
  std::int32_t bwMode = -1;  // BlackWhiteModeNames
};

class CGroupShapeProperties {
 public:
  std::shared_ptr<CGroupTransform2D> xfrm;
  CFillProperties fill;
  std::int32_t bwMode = -1;
};

class CTextBodyProperties {
 public:
  // The defaults of every field.
  void SetDefaults() { *this = CTextBodyProperties(); }

  std::int32_t autofit = elem_idx::noAutofit;  // or normAutofit, spAutoFit
  std::int32_t rot = 0;
  bool spcFirstLastPara = false;
  std::int32_t vertOverflow = 2;  // TextVertOverflowNames
  std::int32_t horzOverflow = 1;  // TextHorzOverflowNames
  std::int32_t vert = 1;          // TextVerticalNames
  std::int32_t wrap = 1;          // TextWrapNames
  std::int32_t lIns = 91440;
  std::int32_t tIns = 45720;
  std::int32_t rIns = 91440;
  std::int32_t bIns = 45720;
  std::int32_t numCol = 1;
  std::int32_t spcCol = 0;
  bool rtlCol = false;
  bool fromWordArt = false;
  std::int32_t anchor = 4;  // TextAnchorNames
  bool anchorCtr = false;
  bool forceAA = false;
  bool upright = false;
  bool compatLnSpc = false;
};

class CShapeStyle {
 public:
  CDrawingColor lnRefColor;
  std::int32_t lnRefIdx = -1;
  CDrawingColor fillRefColor;
  std::int32_t fillRefIdx = -1;
  CFillProperties styleFill;  // the theme fill that fillRef chose
  CLineProperties styleLine;  // the theme line that lnRef chose
};

// ---- drawing objects and anchors ----

class CPicture {
 public:
  CNonVisualDrawingProps cNvPr;
  CPictureLocking picLocks;
  CBlipFillProperties blipFill;
  CShapeProperties spPr;
};

class CWordprocessingShape {
 public:
  std::shared_ptr<CNonVisualDrawingProps> cNvPr;
  std::shared_ptr<CNonVisualDrawingShapeProps> cNvSpPr;
  std::shared_ptr<CNonVisualConnectorProperties> cNvCnPr;
  CShapeProperties spPr;
  CTextBodyProperties bodyPr;
  bool normalEastAsianFlow = false;
};

class CWordprocessingGroup {
 public:
  std::shared_ptr<CNonVisualDrawingProps> cNvPr;
  std::shared_ptr<CGroupLocking> grpSpLocks;
  CGroupShapeProperties grpSpPr;
};

class CWholeE2oFormatting {
 public:
  std::shared_ptr<CLineProperties> ln;
};

class CWordprocessingCanvas {
 public:
  std::shared_ptr<CBackgroundFormatting> bg;
  std::shared_ptr<CWholeE2oFormatting> whole;
};

class CInline {
 public:
  std::int64_t extentCx = 0;
  std::int64_t extentCy = 0;
  CEffectExtent effectExtent;
  CNonVisualDrawingProps docPr;
  CGraphicFrameLocking graphicFrameLocks;
};

class CAnchorPosition {
 public:
  std::int32_t align = -1;            // AlignHNames or AlignVNames
  std::int32_t posOffset = kUnsetInt;  // EMU
  std::int32_t pctPos = kUnsetInt;     // thousandths of a percent
  std::int32_t relativeFrom = -1;     // RelativeFromHNames or RelativeFromVNames
};

class CWrapSquare {
 public:
  CEffectExtent effectExtent;
  std::int32_t wrapText = -1;  // WrapTextNames
  std::uint32_t distT = 0xFFFFFFFFu;
  std::uint32_t distB = 0xFFFFFFFFu;
  std::uint32_t distL = 0xFFFFFFFFu;
  std::uint32_t distR = 0xFFFFFFFFu;
};

class CWrapPolygonal {
 public:
  std::int32_t wrapText = -1;
  std::uint32_t distL = 0xFFFFFFFFu;
  std::uint32_t distR = 0xFFFFFFFFu;
};

class CWrapTopBottom {
 public:
  CEffectExtent effectExtent;
  std::uint32_t distT = 0xFFFFFFFFu;
  std::uint32_t distB = 0xFFFFFFFFu;
};

class CAnchor {
 public:
  CAnchor() { SetWrapDefaults(); }
  // distT 0, distB 0, distL 114300, distR 114300, relativeHeight 0, the six
  // flags false.
  void SetWrapDefaults();

  std::int64_t simplePosX = 0;
  std::int64_t simplePosY = 0;
  CAnchorPosition positionH;
  CAnchorPosition positionV;
  std::int64_t extentCx = 0;
  std::int64_t extentCy = 0;
  CEffectExtent effectExtent;
  std::int32_t wrapKind = -1;  // wrapNone, wrapSquare, wrapTight, wrapThrough, wrapTopAndBottom
  CWrapSquare wrapSquare;
  CWrapPolygonal wrapTight;
  CWrapPolygonal wrapThrough;
  CWrapTopBottom wrapTopAndBottom;
  CNonVisualDrawingProps docPr;
  CGraphicFrameLocking graphicFrameLocks;
  std::uint32_t distT = 0;
  std::uint32_t distB = 0;
  std::uint32_t distL = 114300;
  std::uint32_t distR = 114300;
  std::uint32_t relativeHeight = 0;
  bool simplePos = false;
  bool behindDoc = false;
  bool locked = false;
  bool layoutInCell = false;
  bool hidden = false;
  bool allowOverlap = false;
};

}  // namespace ooxml
