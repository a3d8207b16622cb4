// The sorted name lists of DrawingML values (see ooxml_names.h).
#include "drawing/ooxml_names.h"

namespace ooxml {

// Turns DrawingML keyword text into small integers and back: LookUpName gives a reader the
// position of a keyword, the model stores that number, and indexing the same list with it gives
// the text again. A position therefore has meaning only together with its own list; "rect" is 141
// here and 1 in PathShadeNames. Inserting or removing an entry shifts the ones after it, so
// constants and model defaults that hold positions, such as kPresetShapeRect, must move too. Order
// is by code unit, with digits before capitals before small letters: "noSmoking" precedes
// "nonIsoscelesTrapezoid", and "star32" precedes "star4".
const char16_t* const PresetShapeNames[kPresetShapeNamesCount] = {
    u"accentBorderCallout1", u"accentBorderCallout2", u"accentBorderCallout3",
    u"accentCallout1", u"accentCallout2", u"accentCallout3", u"actionButtonBackPrevious",
    u"actionButtonBeginning", u"actionButtonBlank", u"actionButtonDocument",
    u"actionButtonEnd", u"actionButtonForwardNext", u"actionButtonHelp",
    u"actionButtonHome", u"actionButtonInformation", u"actionButtonMovie",
    u"actionButtonReturn", u"actionButtonSound", u"arc", u"bentArrow", u"bentConnector2",
    u"bentConnector3", u"bentConnector4", u"bentConnector5", u"bentUpArrow", u"bevel",
    u"blockArc", u"borderCallout1", u"borderCallout2", u"borderCallout3", u"bracePair",
    u"bracketPair", u"callout1", u"callout2", u"callout3", u"can", u"chartPlus",
    u"chartStar", u"chartX", u"chevron", u"chord", u"circularArrow", u"cloud",
    u"cloudCallout", u"corner", u"cornerTabs", u"cube", u"curvedConnector2",
    u"curvedConnector3", u"curvedConnector4", u"curvedConnector5", u"curvedDownArrow",
    u"curvedLeftArrow", u"curvedRightArrow", u"curvedUpArrow", u"decagon", u"diagStripe",
    u"diamond", u"dodecagon", u"donut", u"doubleWave", u"downArrow", u"downArrowCallout",
    u"ellipse", u"ellipseRibbon", u"ellipseRibbon2", u"flowChartAlternateProcess",
    u"flowChartCollate", u"flowChartConnector", u"flowChartDecision", u"flowChartDelay",
    u"flowChartDisplay", u"flowChartDocument", u"flowChartExtract", u"flowChartInputOutput",
    u"flowChartInternalStorage", u"flowChartMagneticDisk", u"flowChartMagneticDrum",
    u"flowChartMagneticTape", u"flowChartManualInput", u"flowChartManualOperation",
    u"flowChartMerge", u"flowChartMultidocument", u"flowChartOfflineStorage",
    u"flowChartOffpageConnector", u"flowChartOnlineStorage", u"flowChartOr",
    u"flowChartPredefinedProcess", u"flowChartPreparation", u"flowChartProcess",
    u"flowChartPunchedCard", u"flowChartPunchedTape", u"flowChartSort",
    u"flowChartSummingJunction", u"flowChartTerminator", u"foldedCorner", u"frame",
    u"funnel", u"gear6", u"gear9", u"halfFrame", u"heart", u"heptagon", u"hexagon",
    u"homePlate", u"horizontalScroll", u"irregularSeal1", u"irregularSeal2", u"leftArrow",
    u"leftArrowCallout", u"leftBrace", u"leftBracket", u"leftCircularArrow",
    u"leftRightArrow", u"leftRightArrowCallout", u"leftRightCircularArrow",
    u"leftRightRibbon", u"leftRightUpArrow", u"leftUpArrow", u"lightningBolt", u"line",
    u"lineInv", u"mathDivide", u"mathEqual", u"mathMinus", u"mathMultiply", u"mathNotEqual",
    u"mathPlus", u"moon", u"noSmoking", u"nonIsoscelesTrapezoid", u"notchedRightArrow",
    u"octagon", u"parallelogram", u"pentagon", u"pie", u"pieWedge", u"plaqueTabs", u"plus",
    u"quadArrow", u"quadArrowCallout", u"rect", u"ribbon", u"ribbon2", u"rightArrow",
    u"rightArrowCallout", u"rightBrace", u"rightBracket", u"round1Rect", u"round2DiagRect",
    u"round2SameRect", u"roundRect", u"rtTriangle", u"smileyFace", u"snip1Rect",
    u"snip2DiagRect", u"snip2SameRect", u"snipRoundRect", u"squareTabs", u"star10",
    u"star12", u"star16", u"star24", u"star32", u"star4", u"star5", u"star6", u"star7",
    u"star8", u"straightConnector1", u"stripedRightArrow", u"sun", u"swooshArrow",
    u"teardrop", u"trapezoid", u"triangle", u"upArrow", u"upArrowCallout", u"upDownArrow",
    u"upDownArrowCallout", u"uturnArrow", u"verticalScroll", u"wave",
    u"wedgeEllipseCallout", u"wedgeRectCallout", u"wedgeRoundRectCallout",
};

// The percentages are ordered as text, not as numbers: "pct40" is 31, "pct5" is 32 and "pct50" is
// 33. Positions must therefore not be compared to find the denser pattern. The array bound is
// fixed, so one entry too many does not compile, but one too few compiles and leaves a null
// pointer at the end, inside the range that LookUpName passes on.
const char16_t* const PresetPatternNames[kPresetPatternNamesCount] = {
    u"cross", u"dashDnDiag", u"dashHorz", u"dashUpDiag", u"dashVert", u"diagBrick",
    u"diagCross", u"divot", u"dkDnDiag", u"dkHorz", u"dkUpDiag", u"dkVert", u"dnDiag",
    u"dotDmnd", u"dotGrid", u"horz", u"horzBrick", u"lgCheck", u"lgConfetti", u"lgGrid",
    u"ltDnDiag", u"ltHorz", u"ltUpDiag", u"ltVert", u"narHorz", u"narVert", u"openDmnd",
    u"pct10", u"pct20", u"pct25", u"pct30", u"pct40", u"pct5", u"pct50", u"pct60", u"pct70",
    u"pct75", u"pct80", u"pct90", u"plaid", u"shingle", u"smCheck", u"smConfetti",
    u"smGrid", u"solidDmnd", u"sphere", u"trellis", u"upDiag", u"vert", u"wave",
    u"wdDnDiag", u"wdUpDiag", u"weave", u"zigZag",
};

// Runs parallel to PresetColorValues: an entry added, removed or moved here needs the same change
// at the same position there, or the names after it take their neighbours' colours. The
// abbreviated spellings decide the order, so the "dk" names stand between "dimGray" and
// "dodgerBlue", and the "lt" names follow "linen".
const char16_t* const PresetColorNames[kPresetColorNamesCount] = {
    u"aliceBlue", u"antiqueWhite", u"aqua", u"aquamarine", u"azure", u"beige", u"bisque",
    u"black", u"blanchedAlmond", u"blue", u"blueViolet", u"brown", u"burlyWood",
    u"cadetBlue", u"chartreuse", u"chocolate", u"coral", u"cornflowerBlue", u"cornsilk",
    u"crimson", u"cyan", u"deepPink", u"deepSkyBlue", u"dimGray", u"dkBlue", u"dkCyan",
    u"dkGoldenrod", u"dkGray", u"dkGreen", u"dkKhaki", u"dkMagenta", u"dkOliveGreen",
    u"dkOrange", u"dkOrchid", u"dkRed", u"dkSalmon", u"dkSeaGreen", u"dkSlateBlue",
    u"dkSlateGray", u"dkTurquoise", u"dkViolet", u"dodgerBlue", u"firebrick",
    u"floralWhite", u"forestGreen", u"fuchsia", u"gainsboro", u"ghostWhite", u"gold",
    u"goldenrod", u"gray", u"green", u"greenYellow", u"honeydew", u"hotPink", u"indianRed",
    u"indigo", u"ivory", u"khaki", u"lavender", u"lavenderBlush", u"lawnGreen",
    u"lemonChiffon", u"lime", u"limeGreen", u"linen", u"ltBlue", u"ltCoral", u"ltCyan",
    u"ltGoldenrodYellow", u"ltGray", u"ltGreen", u"ltPink", u"ltSalmon", u"ltSeaGreen",
    u"ltSkyBlue", u"ltSlateGray", u"ltSteelBlue", u"ltYellow", u"magenta", u"maroon",
    u"medAquamarine", u"medBlue", u"medOrchid", u"medPurple", u"medSeaGreen",
    u"medSlateBlue", u"medSpringGreen", u"medTurquoise", u"medVioletRed", u"midnightBlue",
    u"mintCream", u"mistyRose", u"moccasin", u"navajoWhite", u"navy", u"oldLace", u"olive",
    u"oliveDrab", u"orange", u"orangeRed", u"orchid", u"paleGoldenrod", u"paleGreen",
    u"paleTurquoise", u"paleVioletRed", u"papayaWhip", u"peachPuff", u"peru", u"pink",
    u"plum", u"powderBlue", u"purple", u"red", u"rosyBrown", u"royalBlue", u"saddleBrown",
    u"salmon", u"sandyBrown", u"seaGreen", u"seaShell", u"sienna", u"silver", u"skyBlue",
    u"slateBlue", u"slateGray", u"snow", u"springGreen", u"steelBlue", u"tan", u"teal",
    u"thistle", u"tomato", u"turquoise", u"violet", u"wheat", u"white", u"whiteSmoke",
    u"yellow", u"yellowGreen",
};

// Because the position doubles as the theme slot, reordering changes which theme colour is meant
// as well as the lookup. The slots run accent1 to accent6 as 0 to 5, bg1 6, bg2 7, dk1 8, dk2 9,
// folHlink 10, hlink 11, lt1 12, lt2 13, phClr 14, tx1 15 and tx2 16; kSchemeSlotPlaceholder must
// stay equal to the position of phClr.
const char16_t* const SchemeColorNames[kSchemeColorNamesCount] = {
    u"accent1", u"accent2", u"accent3", u"accent4", u"accent5", u"accent6", u"bg1", u"bg2",
    u"dk1", u"dk2", u"folHlink", u"hlink", u"lt1", u"lt2", u"phClr", u"tx1", u"tx2",
};

// An explicit "none" is position 0, which differs from the -1 of an absent attribute, so a test
// for zero does not mean "not given".
const char16_t* const FlipNames[kFlipNamesCount] = {
    u"none", u"x", u"xy", u"y",
};

const char16_t* const PathShadeNames[kPathShadeNamesCount] = {
    u"circle", u"rect", u"shape",
};

// The positions follow the spelling and carry no geometry: "b" is 0, "ctr" 3 and "tl" 7, so row
// and column cannot be computed from them.
const char16_t* const RectAlignmentNames[kRectAlignmentNamesCount] = {
    u"b", u"bl", u"br", u"ctr", u"l", u"r", u"t", u"tl", u"tr",
};

const char16_t* const LineCapNames[kLineCapNamesCount] = {
    u"flat", u"rnd", u"sq",
};

// The single line, "sng", is 1; position 0 is the double line, so a field cleared to zero instead
// of -1 would ask for "dbl".
const char16_t* const CompoundLineNames[kCompoundLineNamesCount] = {
    u"dbl", u"sng", u"thickThin", u"thinThick", u"tri",
};

const char16_t* const PenAlignmentNames[kPenAlignmentNamesCount] = {
    u"ctr", u"in",
};

// "solid" is position 6, in the middle of the list, so neither 0 nor -1 stands for an unbroken
// line.
const char16_t* const PresetDashNames[kPresetDashNamesCount] = {
    u"dash", u"dashDot", u"dot", u"lgDash", u"lgDashDot", u"lgDashDotDot", u"solid",
    u"sysDash", u"sysDashDot", u"sysDashDotDot", u"sysDot",
};

// "none" is position 2 here, unlike FlipNames and TextWrapNames, where it is 0. A line end given
// as "none" stays distinct from one not given, which is -1.
const char16_t* const LineEndTypeNames[kLineEndTypeNamesCount] = {
    u"arrow", u"diamond", u"none", u"oval", u"stealth", u"triangle",
};

// Serves both the w and len fields of CLineEndProperties. The order runs against size: "lg" is 0,
// "med" 1 and "sm" 2, so a greater position means a smaller end.
const char16_t* const LineEndSizeNames[kLineEndSizeNamesCount] = {
    u"lg", u"med", u"sm",
};

const char16_t* const BlackWhiteModeNames[kBlackWhiteModeNamesCount] = {
    u"auto", u"black", u"blackGray", u"blackWhite", u"clr", u"gray", u"grayWhite",
    u"hidden", u"invGray", u"ltGray", u"white",
};

// kPathFillNorm is the position of "norm", 5, and is the default of CPath2D::fill; a change to
// this list must keep the two equal.
const char16_t* const PathFillModeNames[kPathFillModeNamesCount] = {
    u"darken", u"darkenLess", u"lighten", u"lightenLess", u"none", u"norm",
};

// CTextBodyProperties starts with anchor 4, which is "t" in this list.
const char16_t* const TextAnchorNames[kTextAnchorNamesCount] = {
    u"b", u"ctr", u"dist", u"just", u"t",
};

// The default vertOverflow of 2 is "overflow". The same word is 1 in TextHorzOverflowNames, so the
// two fields cannot exchange values.
const char16_t* const TextVertOverflowNames[kTextVertOverflowNamesCount] = {
    u"clip", u"ellipsis", u"overflow",
};

const char16_t* const TextHorzOverflowNames[kTextHorzOverflowNamesCount] = {
    u"clip", u"overflow",
};

// The default vert of 1 is "horz"; 0 would select "eaVert".
const char16_t* const TextVerticalNames[kTextVerticalNamesCount] = {
    u"eaVert", u"horz", u"mongolianVert", u"vert", u"vert270", u"wordArtVert",
    u"wordArtVertRtl",
};

// The default wrap of 1 is "square", while 0 turns wrapping off with "none".
const char16_t* const TextWrapNames[kTextWrapNamesCount] = {
    u"none", u"square",
};

// CAnchorPosition::align holds a position from this list for positionH and from AlignVNames for
// positionV. The numbers differ even for shared words: "center" is 0 here and 1 there, so the axis
// must be known before the value is turned back into text.
const char16_t* const AlignHNames[kAlignHNamesCount] = {
    u"center", u"inside", u"left", u"outside", u"right",
};

const char16_t* const AlignVNames[kAlignVNamesCount] = {
    u"bottom", u"center", u"inside", u"outside", u"top",
};

// As with the alignments, relativeFrom needs its axis: "page" is 6 here and 5 in
// RelativeFromVNames, and "margin" is 4 here and 3 there.
const char16_t* const RelativeFromHNames[kRelativeFromHNamesCount] = {
    u"character", u"column", u"insideMargin", u"leftMargin", u"margin", u"outsideMargin",
    u"page", u"rightMargin",
};

const char16_t* const RelativeFromVNames[kRelativeFromVNamesCount] = {
    u"bottomMargin", u"insideMargin", u"line", u"margin", u"outsideMargin", u"page",
    u"paragraph", u"topMargin",
};

// Used by the square, tight and through wraps; CWrapTopBottom has no such field.
const char16_t* const WrapTextNames[kWrapTextNamesCount] = {
    u"bothSides", u"largest", u"left", u"right",
};

// COLORREF keeps red in the low byte, so the usual RRGGBB notation appears reversed: aliceBlue,
// F0F8FF, is stored as 0xFFF8F0, and "red", position 113, is 0x0000FF. The top byte is zero in
// every entry, which keeps black, 0x000000, apart from the unset colour 0xFF000000. Values are not
// unique: aqua (2) and cyan (20) are both 0xFFFF00, and fuchsia and magenta also match, so a
// colour cannot always be traced back to one name.
const COLORREF PresetColorValues[kPresetColorNamesCount] = {

    0xFFF8F0u, 0xD7EBFAu, 0xFFFF00u, 0xD4FF7Fu, 0xFFFFF0u, 0xDCF5F5u, 0xC4E4FFu, 0x000000u,

    0xCDEBFFu, 0xFF0000u, 0xE22B8Au, 0x2A2AA5u, 0x87B8DEu, 0xA09E5Fu, 0x00FF7Fu, 0x1E69D2u,

    0x507FFFu, 0xED9564u, 0xDCF8FFu, 0x3C14DCu, 0xFFFF00u, 0x9314FFu, 0xFFBF00u, 0x696969u,

    0x8B0000u, 0x8B8B00u, 0x0B86B8u, 0xA9A9A9u, 0x006400u, 0x6BB7BDu, 0x8B008Bu, 0x2F6B55u,

    0x008CFFu, 0xCC3299u, 0x00008Bu, 0x7A96E9u, 0x8FBC8Fu, 0x8B3D48u, 0x4F4F2Fu, 0xD1CE00u,

    0xD30094u, 0xFF901Eu, 0x2222B2u, 0xF0FAFFu, 0x228B22u, 0xFF00FFu, 0xDCDCDCu, 0xFFF8F8u,

    0x00D7FFu, 0x20A5DAu, 0x808080u, 0x008000u, 0x2FFFADu, 0xF0FFF0u, 0xB469FFu, 0x5C5CCDu,

    0x82004Bu, 0xF0FFFFu, 0x8CE6F0u, 0xFAE6E6u, 0xF5F0FFu, 0x00FC7Cu, 0xCDFAFFu, 0x00FF00u,

    0x32CD32u, 0xE6F0FAu, 0xE6D8ADu, 0x8080F0u, 0xFFFFE0u, 0xD2FAFAu, 0xD3D3D3u, 0x90EE90u,

    0xC1B6FFu, 0x7AA0FFu, 0xAAB220u, 0xFACE87u, 0x998877u, 0xDEC4B0u, 0xE0FFFFu, 0xFF00FFu,

    0x000080u, 0xAACD66u, 0xCD0000u, 0xD355BAu, 0xDB7093u, 0x71B33Cu, 0xEE687Bu, 0x9AFA00u,

    0xCCD148u, 0x8515C7u, 0x701919u, 0xFAFFF5u, 0xE1E4FFu, 0xB5E4FFu, 0xADDEFFu, 0x800000u,

    0xE6F5FDu, 0x008080u, 0x238E6Bu, 0x00A5FFu, 0x0045FFu, 0xD670DAu, 0xAAE8EEu, 0x98FB98u,

    0xEEEEAFu, 0x9370DBu, 0xD5EFFFu, 0xB9DAFFu, 0x3F85CDu, 0xCBC0FFu, 0xDDA0DDu, 0xE6E0B0u,

    0x800080u, 0x0000FFu, 0x8F8FBCu, 0xE16941u, 0x13458Bu, 0x7280FAu, 0x60A4F4u, 0x578B2Eu,

    0xEEF5FFu, 0x2D52A0u, 0xC0C0C0u, 0xEBCE87u, 0xCD5A6Au, 0x908070u, 0xFAFAFFu, 0x7FFF00u,

    0xB48246u, 0x8CB4D2u, 0x808000u, 0xD8BFD8u, 0x4763FFu, 0xD0E040u, 0xEE82EEu, 0xB3DEF5u,

    0xFFFFFFu, 0xF5F5F5u, 0x00FFFFu, 0x32CD9Au,

};

}  // namespace ooxml
