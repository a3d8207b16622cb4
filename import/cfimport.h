// The import filter object: SAX content and error handler of every part, owner
// of the state of one import, and the context every import handler works on.
//
// Handlers are plain member functions of CFImport, installed on the handler
// stack by member pointer and compared by member pointer where the protocol
// needs it.  The handlers of the styles, numbering, fonts, tables, fields and
// drawing import are declared in this class and defined in their own folders;
// their state lives in the member groups named after them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"
#include "runtime/memory.h"
#include "hostdoc/docdata.h"
#include "hostdoc/output_block.h"
#include "hostdoc/records.h"
#include "hostdoc/subdoc.h"
#include "import/name_memo.h"
#include "package/zip.h"
#include "xml/name_tables.h"
#include "xml/sax_reader.h"
#include "xml/xml_writer.h"

class CFImport;

// A start or end handler: a member function of the importer.
using ElementHandler = void (CFImport::*)();
// A characters handler: text and its length in UTF-16 code units.
using CharactersHandler = void (CFImport::*)(const char16_t*, std::uint32_t);

// One open element.
struct FI_ELEMENT_FRAME {
  std::int32_t elementIndex = -1;    // ElementIndex of the local name, -1 unknown
  std::int32_t namespaceIndex = -1;  // -2 no namespace, -1 unknown URI
  std::u16string namespaceText;      // the URI when namespaceIndex is -1
  std::map<std::u16string, std::u16string> prefixMap;  // "xmlns:p" -> URI
  void* objectContext = nullptr;
};

// One depth of the handler stack.
struct FI_HANDLER_FRAME {
  ElementHandler saved = nullptr;  // start handler to bring back
  ElementHandler end = nullptr;    // runs when the element at this depth ends
};

// Iterator over the attributes of the element being started.  The list is
// borrowed for the duration of the start callback only.
struct FI_ATTRIBUTE_CURSOR {
  const xml::ISaxAttributes* attributes = nullptr;
  std::int32_t count = 0;
  std::int32_t index = -1;
  std::int32_t attributeIndex = -2;  // 374 for a namespace declaration
  std::int32_t namespaceIndex = -1;
  std::int32_t elementNamespaceIndex = -1;
  std::u16string value;
  std::u16string namespaceText;
  bool scanned = false;
  // Lookups of attribute names and namespace URIs memoised within a parse.
  xml::SaxNameMemo* attributeNames = nullptr;
  xml::SaxNameMemo* namespaceNames = nullptr;
  // Attribute and namespace index of each attribute name of the parse.
  FI_NAME_MEMO names;

  void Reset(const FI_ELEMENT_FRAME& frame, const xml::ISaxAttributes* attrs);
  void Clear();
  bool Next(std::u16string_view& qname);
  std::int32_t Token() const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(namespaceIndex) << 16) |
           attributeIndex;
  }
};

// Markup-compatibility state of the open mc:AlternateContent elements.
struct FI_MC_STATE {
  std::uint32_t openCount = 0;
  bool taken = false;
  std::vector<bool> outerTaken;
};

// An Override (part name) or Default (extension) of the content types.
struct FI_CONTENT_TYPE_ENTRY {
  std::u16string name;
  std::int32_t type = -1;  // ContentTypeIndex
};

struct FI_RELATIONSHIP {
  std::u16string id;
  std::int32_t type = -1;  // RelationshipTypeIndex
  std::u16string target;   // as written; empty for "NULL" and "null"
  std::int32_t mode = 1;   // 1 internal, 0 external, -1 other
};

struct FI_WELL_KNOWN_PART {
  std::u16string name;
  std::int32_t type = -2;  // ContentTypeIndex, -2 while unresolved
};

// Stores the text as the relationship's target, empty for "NULL" and "null".
void ClearNullTarget(FI_RELATIONSHIP& relationship, std::u16string_view text);
// Writes the Transitional twin of a Strict namespace URI; false, with `out`
// unchanged, for any other URI.
bool MapStrictNamespace(std::u16string_view uri, std::u16string& out);

// The page background as w:background gives it.
struct FI_PAGE_BACKGROUND {
  std::int32_t pattern = 30;  // solid; -1 when a drawing gives the background
  COLORREF patternColor = 0x80000000u;
  COLORREF fillColor = 0xFF000000u;
  std::int32_t themeColor = 14;  // slot among the 17 theme colour names, 14 none
  std::int32_t themeShade = -1;
  std::int32_t themeTint = -1;
};

// The header and footer references of one section and what their reading
// decided, per slot: 0 even-page header, 1 default header, 2 even-page
// footer, 3 default footer, 4 first-page header, 5 first-page footer.  The
// section properties of the pre-scan fill the numbers, the title-page flag
// and the part names.
struct FI_SECTION_STORIES {
  static constexpr std::int32_t kSlots = 6;
  std::int32_t number = 0;  // 1-based section number
  std::int32_t pageHeight = 0;
  bool titlePage = false;
  std::u16string partNames[kSlots];
  std::int32_t storyNumber[kSlots] = {};  // section whose story is shown, 0 own
  bool link[kSlots] = {};                 // shows the story of the section before
  bool hasStory[kSlots] = {};
  bool ownStory[kSlots] = {};
};

// Decides one slot of section `index` from the earlier sections: moves a
// first-page reference of a section without a title page on, or finds the
// earlier section whose story it shows.  True when the part must be read for
// this section.
bool ResolveHeaderFooterSlot(std::vector<FI_SECTION_STORIES>& sections, std::size_t index,
                             std::int32_t slot);


// One border line.  Style is the index among the border styles (108 nil,
// 109 none); sz in eighths of a point, space in twips.
struct FI_BORDER {
  std::int32_t style = 109;
  std::int32_t sz = 0;
  std::int32_t space = 0;
  COLORREF color = 0xFF000000u;
  std::int32_t flags = 0;  // 0x1 shadow, 0x2 frame
  std::int32_t themeColor = 14;
  std::int32_t themeShade = -1;
  std::int32_t themeTint = -1;

  // Line width in twips; art borders count sz in points when
  // `artInPoints`.
  std::int32_t WidthInTwips(bool artInPoints) const;
};
// Position of a border style name among the 199 sorted style names, -1 for
// a name outside them.
std::int32_t BorderStyleIndex(std::u16string_view name);
// True for the styles drawn as lines (not art borders, nil or none).
bool IsLineBorderStyle(std::int32_t style);

// Six sides: 0 top, 1 left, 2 bottom, 3 right, 4 between, 5 bar.
struct FI_BORDERSET {
  FI_BORDER sides[6];
  void Init(std::int32_t style) {
    for (FI_BORDER& side : sides) {
      side = FI_BORDER{};
      side.style = style;
    }
  }
};

// A shading: pattern index among the 38 patterns (5 nil, 30 solid, -1 none)
// with its pattern colour and fill.
struct FI_SHADING {
  std::int32_t pattern = 5;
  COLORREF color = 0xFF000000u;
  COLORREF fill = 0xFF000000u;
  std::int32_t themeColor = 14;
  std::int32_t themeShade = -1;
  std::int32_t themeTint = -1;
  std::int32_t themeFill = 14;
  std::int32_t themeFillShade = -1;
  std::int32_t themeFillTint = -1;
};
// Mixes the pattern colour into the fill by the pattern's weight; false for
// a pattern without weight.
bool MixShadingColor(COLORREF color, COLORREF& fill, std::int32_t pattern);

// A tab stop: kind among bar, center, clear, decimal, end, left, num, right,
// start (0..8); position in twips.
struct FI_TABSTOP {
  std::int32_t kind = -1;
  std::int32_t position = 0;
};

// The WordprocessingML main namespace, Transitional or Strict.
inline bool IsWordNamespace(std::int32_t ns) {
  return ns == ns_idx::kWordMain || ns == ns_idx::kStrictWordMain;
}

// The attributes of w:framePr; names are their positions in their lists.
struct FI_FRAMEPR {
  std::int32_t dropCap = 2;  // drop, margin, none
  std::int32_t lines = 1;
  std::int32_t w = 0;        // twips
  std::int32_t h = 0;
  std::int32_t vSpace = 0;
  std::int32_t hSpace = 0;
  std::int32_t wrap = 0;     // around, auto, none, notBeside, through, tight
  std::int32_t hAnchor = 2;  // margin, page, text
  std::int32_t vAnchor = 2;
  std::int32_t x = 0;        // signed twips
  std::int32_t xAlign = -1;  // center, inside, left, outside, right
  std::int32_t y = 0;
  std::int32_t yAlign = -1;  // bottom, center, inline, inside, outside, top
  std::int32_t hRule = 0;    // atLeast, auto, exact
  std::uint8_t anchorLock = 0;
};

// Paragraph properties as w:pPr gives them (twips unless said otherwise).
struct FI_PARAFORMAT {
  // Flag bits.
  static constexpr std::uint32_t kInTable = 0x1;
  static constexpr std::uint32_t kFramePr = 0x2;
  static constexpr std::uint32_t kKeepNext = 0x4;
  static constexpr std::uint32_t kKeepLines = 0x8;
  static constexpr std::uint32_t kPageBreakBefore = 0x10;
  static constexpr std::uint32_t kWidowControl = 0x20;
  static constexpr std::uint32_t kBidi = 0x40;
  static constexpr std::uint32_t kBeforeAutospacing = 0x80;
  static constexpr std::uint32_t kAfterAutospacing = 0x100;
  static constexpr std::uint32_t kContextualSpacing = 0x200;
  static constexpr std::uint32_t kSuppressLineNumbers = 0x400;
  static constexpr std::uint32_t kSuppressAutoHyphens = 0x800;
  static constexpr std::uint32_t kKinsoku = 0x1000;
  static constexpr std::uint32_t kWordWrap = 0x2000;
  static constexpr std::uint32_t kOverflowPunct = 0x4000;
  static constexpr std::uint32_t kTopLinePunct = 0x8000;
  static constexpr std::uint32_t kAutoSpaceDE = 0x10000;
  static constexpr std::uint32_t kAutoSpaceDN = 0x20000;
  static constexpr std::uint32_t kAdjustRightInd = 0x40000;
  static constexpr std::uint32_t kSnapToGrid = 0x80000;
  static constexpr std::uint32_t kMirrorIndents = 0x100000;
  static constexpr std::uint32_t kSuppressOverlap = 0x200000;
  // Justification: positions in the sorted list of the twelve names.
  enum : std::int32_t {
    kJcBoth = 0,
    kJcCenter = 1,
    kJcDistribute = 2,
    kJcEnd = 3,
    kJcHighKashida = 4,
    kJcLeft = 5,
    kJcLowKashida = 6,
    kJcMediumKashida = 7,
    kJcNumTab = 8,
    kJcRight = 9,
    kJcStart = 10,
    kJcThaiDistribute = 11
  };
  enum : std::int32_t { kLineAtLeast = 0, kLineAuto = 1, kLineExact = 2 };

  std::int32_t style = 0;  // 1-based paragraph style, 0 none
  FI_FRAMEPR frame;
  std::int32_t numId = 0;
  std::int32_t ilvl = 0;
  FI_BORDERSET borders;  // top, left, bottom, right, between, bar
  FI_SHADING shading;
  std::vector<FI_TABSTOP> tabs;  // sorted by position
  std::int32_t before = 0;
  std::int32_t beforeLines = 0;  // hundredths of a line
  std::int32_t after = 0;
  std::int32_t afterLines = 0;
  std::int32_t line = 240;  // twips, or 240ths of a line for rule auto
  std::int32_t lineRule = kLineAuto;
  std::int32_t start = 0;
  std::int32_t end = 0;
  std::int32_t hanging = 0;
  std::int32_t firstLine = 0;
  std::int32_t startChars = 0;  // hundredths of a character
  std::int32_t endChars = 0;
  std::int32_t hangingChars = 0;
  std::int32_t firstLineChars = 0;
  std::int32_t jc = kJcLeft;
  std::int32_t textDirection = -1;   // btLr, lr, lrTb, lrTbV, lrV, rl, rlV, tb, tbLrV, tbRl, tbRlV, tbV
  std::int32_t textAlignment = 1;    // auto, baseline, bottom, center, top
  std::int32_t textboxTightWrap = 4; // allLines, firstAndLastLine, firstLineOnly, lastLineOnly, none
  std::int32_t outlineLvl = 9;
  std::int32_t divId = 0;
  std::int32_t cnfStyle = 0;  // conditional-format bits, carried only
  std::uint32_t flags = kWidowControl;

  FI_PARAFORMAT() {
    borders.Init(109);
    SetDefaults();
  }
  bool Has(std::uint32_t bit) const { return (flags & bit) != 0; }
  void Set(std::uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
  // Every field to its default except the tab stops.
  void SetDefaults();
  // Copies every field, the tab stops included.
  void Assign(const FI_PARAFORMAT& other);
  // Adds, replaces or (kind clear) removes a stop, keeping the order.
  void AddTabStop(const FI_TABSTOP& stop);
  // Replays a recorded w:pPr list; false when it stopped at a token it does
  // not know.  A list that ends inside an element is the index error.
  bool ApplyTokens(const std::vector<std::int32_t>& list);
};

// Replay modes of run-property lists.
inline constexpr std::uint32_t kReplayToggle = 0x1;    // on/off 1 flips b, i, caps, ...
inline constexpr std::uint32_t kReplayTwelvePoint = 0x2;  // 24 does not replace a size other than 20

// Run properties as w:rPr gives them (half-points for sizes and positions).
struct FI_CHARFORMAT {
  // Flag bits.
  static constexpr std::uint32_t kBold = 0x1;
  static constexpr std::uint32_t kItalic = 0x2;
  static constexpr std::uint32_t kComplexScript = 0x4;
  static constexpr std::uint32_t kBoldCs = 0x8;
  static constexpr std::uint32_t kItalicCs = 0x10;
  static constexpr std::uint32_t kRtl = 0x20;
  static constexpr std::uint32_t kCaps = 0x40;
  static constexpr std::uint32_t kStrike = 0x80;
  static constexpr std::uint32_t kDoubleStrike = 0x100;
  static constexpr std::uint32_t kVanish = 0x200;
  static constexpr std::uint32_t kSpecVanish = 0x400;
  static constexpr std::uint32_t kNoProof = 0x800;
  // Underline: positions in the sorted list of the eighteen names.
  enum : std::int32_t {
    kUnderlineDouble = 10,
    kUnderlineNone = 11,
    kUnderlineSingle = 12,
    kUnderlineThick = 13,
    kUnderlineWords = 17
  };
  enum : std::int32_t { kBaseline = 0, kSubscript = 1, kSuperscript = 2 };

  std::int32_t style = 0;  // 1-based character style, 0 none
  std::int32_t sz = 20;
  std::int32_t szCs = 20;
  COLORREF highlight = 0xFF000000u;  // none
  COLORREF color = 0xFF000000u;      // automatic
  std::int32_t themeColor = 14;      // slot among the 17 theme colours, 14 none
  std::int32_t themeShade = -1;
  std::int32_t themeTint = -1;
  LCID lang = 1024;
  LCID langEastAsia = 1024;
  LCID langBidi = 1024;
  std::int32_t position = 0;
  // 0-based positions in the imported font list.
  std::int32_t fontAscii = 0;
  std::int32_t fontEastAsia = 0;
  std::int32_t fontHAnsi = 0;
  std::int32_t fontCs = 0;
  std::int32_t hint = 1;  // cs, default, eastAsia
  // Positions in the theme-font list, -1 none.
  std::int32_t asciiTheme = -1;
  std::int32_t eastAsiaTheme = -1;
  std::int32_t hAnsiTheme = -1;
  std::int32_t csTheme = -1;
  FI_SHADING shading;
  std::int32_t underline = kUnderlineNone;
  std::int32_t vertAlign = kBaseline;
  std::uint32_t flags = 0;

  FI_CHARFORMAT() { SetDefaults(); }
  bool Has(std::uint32_t bit) const { return (flags & bit) != 0; }
  void Set(std::uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
  void SetDefaults();
  void Assign(const FI_CHARFORMAT& other);
  // Replays a recorded w:rPr list in the replay mode (kReplayToggle,
  // kReplayTwelvePoint); false when it stopped at a token it does not know.
  bool ApplyTokens(const std::vector<std::int32_t>& list, std::uint32_t mode);
};

inline bool ApplyRunTokens(FI_CHARFORMAT& format, const std::vector<std::int32_t>& list,
                           std::uint32_t mode) {
  return format.ApplyTokens(list, mode);
}

// One font of the imported font list.  Until the font table is read this is
// its least form: the face, character set and pitch and family, with the
// defaults every new entry takes.
struct FI_FONT {
  std::int32_t height = -200;
  std::int32_t weight = 400;
  BYTE charset = 0;
  BYTE pitchAndFamily = 0;
  BYTE quality = 2;
  char16_t face[32] = {};  // UTF-16, at most 31 units and a NUL
  std::int32_t trailing = -1;
  char script[5] = {'Z', 'z', 'z', 'z', 0};
};
// The face := the first 31 units of `text`, the rest of the 32 units zero.
void SetFontRecordName(FI_FONT& font, std::u16string_view text);

// The conditional w:pPr and w:rPr lists of a table style by condition index
// (band1Horz, band1Vert, band2Horz, band2Vert, firstCol, firstRow, lastCol,
// lastRow, neCell, nwCell, seCell, swCell, wholeTable), and the masks of the
// conditions that have one (bits as in w:cnfStyle, 0x1000 whole table).
struct FI_STYLE_CONDITIONS {
  static constexpr std::int32_t kCount = 13;
  static constexpr std::uint32_t kWholeTable = 0x1000;
  std::uint32_t paragraphMask = 0;
  std::uint32_t runMask = 0;
  std::vector<std::int32_t> paragraph[kCount];
  std::vector<std::int32_t> run[kCount];
};

// A table width: kind 0 auto, 1 dxa (twips), 2 nil, 3 pct (fiftieths of a
// percent).
struct FI_WIDTH {
  std::int32_t kind = 0;
  std::int32_t value = 0;
  // An invalid width (another kind, or dxa or pct not positive) is {0, 0}.
  void SetValidated(const FI_WIDTH& width);
};
// Decodes a recorded width from `position` (just after its element token) up
// to and past its closing -1; false at a token of another kind.
bool ReadWidthTokens(FI_WIDTH& width, const std::vector<std::int32_t>& list, std::size_t& position);
// The w:w of a table width: a plain number (form 0), a measure in twips
// (form 1) or a percentage in fiftieths of a percent (form 2); value 0 and
// form -1 when it does not parse.
bool ReadWidthValue(std::u16string_view text, std::int32_t& value, std::int32_t& form);

// Properties of one cell as w:tcPr gives them.
struct FI_CELLPROPS {
  FI_WIDTH width;
  std::int32_t gridSpan = 1;
  std::uint32_t merge = 0;  // 0x1 h restart, 0x2 h continue, 0x4 v restart, 0x8 v continue
  std::int32_t vAlign = -1; // both, bottom, center, top
  FI_SHADING shading;
  FI_BORDERSET borders;
  std::int32_t margins[4] = {};  // start, top, end, bottom
};

// Properties of one table: w:tblPr, the grid, the row exceptions and the
// cells read so far.  Cell content is read as paragraphs; these are kept for
// the table model.
struct FI_TABLEPROPS {
  FI_WIDTH width;
  std::int64_t absoluteWidth = 0;
  std::int64_t referenceWidth = 0;
  std::int32_t jc = -1;  // center, end, left, right, start
  bool fixedLayout = false;
  FI_BORDERSET borders;
  std::int32_t cellMargins[4] = {};
  std::vector<std::int64_t> grid;
  std::int64_t gridWidth = 0;
  FI_WIDTH exceptionWidth;
  std::int32_t exceptionJc = -1;
  bool exceptionFixedLayout = false;
  FI_BORDERSET exceptionBorders;
  std::int32_t exceptionMargins[4] = {};
  std::int32_t rowJc = -1;
  // Cell margins in force in the current row: the table's, or its row
  // exception's.
  std::int32_t rowMargins[4] = {};
  std::vector<FI_CELLPROPS> cells;
  // The pre-scan's record of this table (index, -1 none) and the running
  // number of the current cell (-1 before the first).
  std::int32_t level = -1;
  std::int32_t cellNumber = -1;
  // The table style (1-based, 0 none) and the formats the current cell
  // started with, which each of its paragraphs starts from under a style.
  std::int32_t style = 0;
  FI_PARAFORMAT cellStartParagraph;
  FI_CHARFORMAT cellStartRun;

  // Stores a validated width and the absolute width against the reference.
  void SetWidth(const FI_WIDTH& w);
};
using FI_TBLPROPS = FI_TABLEPROPS;

// One open complex field: 19 while its instruction is read, 20 after the
// separator.
struct FI_FIELD_FRAME {
  std::int32_t phase = 19;
  std::uint32_t flags = 0;
  std::u16string instruction;  // w:instrText collected so far
};

// The shape of one table seen by the pre-scan.
struct FI_TABLELEVEL {
  struct RowGroup {
    std::int32_t firstRow = 0;
    std::int32_t lastRow = 0;
    std::int32_t cells = 0;
  };
  std::vector<RowGroup> rowGroups;
  std::vector<std::uint32_t> cellLastParagraphs;
  std::uint32_t tableElement = 0;
  std::int32_t depth = 0;
  std::int32_t rows = 0;
  std::int32_t cells = 0;
  std::uint32_t parentElement = 0;
};

// One section of the main document as its w:sectPr gives it, and the host
// section record finished from it.
struct FI_SECTION {
  std::int32_t number = 0;
  std::int32_t type = 3;  // continuous, evenPage, nextColumn, nextPage, oddPage
  std::int64_t pageHeight = 15840;
  std::int64_t pageWidth = 12240;
  std::int64_t marginLeft = 1440;
  std::int64_t marginTop = 1440;
  std::int64_t marginRight = 1440;
  std::int64_t marginBottom = 1440;
  std::int32_t orientation = 1;  // 0 landscape, 1 portrait
  std::int32_t columns = 1;
  std::int64_t columnWidths[45] = {};
  std::int64_t columnSpaces[45] = {720};
  std::int64_t headerDistance = 720;
  std::int64_t footerDistance = 720;
  std::u16string partNames[6];
  std::int32_t pageNumberFormat = 13;
  std::int32_t pageNumberStart = 1;
  std::uint32_t carrier = 0;
  FI_BORDERSET pageBorders;
  std::int32_t pageBorderDisplay = 0;
  std::int32_t pageBorderOffsetFrom = 1;
  std::int32_t pageBorderZOrder = 1;
  std::uint32_t flags = 0x2;  // 0x1 title page, 0x2 equal columns, 0x4 separator,
                              // 0x8 restart numbering, 0x10 carrier has text
  DWORD start = 0;
  DWORD end = 0;
  HB_SECTION head{};
  HB_SECTION_PAGE page{};
  HB_PAGE_BORDER border{};
  BlockList slots[6];

  FI_SECTION();
  // Page-number format by its index among the 63 names: bullet, none and
  // unknown indexes give decimal.
  void SetPageNumberFormat(std::int32_t index);
  // Copies every field, the part names and the header and footer blocks.
  void Assign(const FI_SECTION& other);
  // Settles the values and builds the host head, page and border blocks.
  void Finish(std::uint32_t pageBorderFlags);
};

class CFImport : public xml::ISaxContentHandler,
                 public xml::ISaxErrorHandler,
                 public CSubDocOwner {
 public:
  // Part states: which part (and pass) is being read.
  enum : std::int32_t {
    kStateIdle = 0,
    kStateContentTypes = 1,
    kStatePackageRelationships = 2,
    kStatePartRelationships = 3,
    kStatePreScan = 4,
    kStateContentPass = 5,
    kStateStyles = 6,
    kStateTheme = 7,
    kStateSettings = 8,
    kStateFontTable = 9,
    kStateCoreProperties = 10,
    kStateExtendedProperties = 11,
    kStateCustomProperties = 12,
    kStateNumbering = 13
  };
  // Per-parse flags, cleared at the start of every parse.
  static constexpr std::uint32_t kParseRootSeen = 0x1;
  static constexpr std::uint32_t kParseBodySeen = 0x2;
  static constexpr std::uint32_t kParseFatal = 0x4;
  static constexpr std::uint32_t kParseCaptureRequest = 0x8;
  static constexpr std::uint32_t kParseHandled = 0x10;
  static constexpr std::uint32_t kParseNotRecognised = 0x20;
  // Importer state flags used by this layer.
  static constexpr std::uint32_t kFlagCaptureAvailable = 0x4000;
  static constexpr std::uint32_t kFlagCaptureOpen = 0x8000;
  static constexpr std::uint32_t kFlagRequiresMode = 0x200000;
  static constexpr std::uint32_t kFlagTableCellCompat = 0x800000;
  static constexpr std::uint32_t kFlagSdtClosedEarly = 0x10000000;
  // Story kinds.
  static constexpr std::int32_t kStoryMain = 0;
  static constexpr std::int32_t kStoryHeaderFooter = 2;
  static constexpr std::int32_t kStoryMainTextBox = 6;
  static constexpr std::int32_t kStoryHeaderTextBox = 7;
  // Well-known parts.
  enum : std::int32_t {
    kPartMainDocument = 0,
    kPartStyles = 1,
    kPartTheme = 2,
    kPartSettings = 3,
    kPartFontTable = 4,
    kPartCoreProperties = 5,
    kPartExtendedProperties = 6,
    kPartCustomProperties = 7,
    kPartNumbering = 8,
    kPartKindCount = 9
  };
  static constexpr std::int32_t kInitialFrames = 20;
  static constexpr std::int32_t kFrameGrowth = 10;
  static constexpr std::int32_t kHostVersion = 1800;

  CFImport(HGLOBAL input, HANDLE file, const void* memory, std::uint64_t* io, void* settings,
           void* reserved);
  ~CFImport() override;
  CFImport(const CFImport&) = delete;
  CFImport& operator=(const CFImport&) = delete;

  // The whole import.
  void Run();

  // ---- driver -------------------------------------------------------------
  void Init();
  void LoadInputFromGlobal();
  void LoadInputFromFile();
  void LoadInputFromMemory();
  void OpenPackage(const BYTE* bytes, std::size_t size);
  void ReadHostSettings();
  void EndExtensionList();

  // ---- package --------------------------------------------------------------
  void ReadContentTypes();
  void ReadPackageRelationships();
  void ResolveParts();
  void ReadDocumentRelationships(const std::u16string& partName);
  bool OpenPart(std::u16string_view name, Part& part);
  void ResolveTargetPath(std::u16string& target) const;
  bool FindOverride(std::u16string_view name, std::size_t& position) const;
  bool FindDefault(std::u16string_view extension, std::size_t& position) const;
  bool FindPackageRelationship(std::int32_t type, std::size_t& position) const;
  bool FindRelationshipById(std::u16string_view id, std::size_t& position) const;
  std::int32_t GetPartContentType(std::u16string_view name) const;
  void StartContentTypesRoot();
  void StartContentTypesChild();
  void StartRelationshipsRoot();
  void StartRelationship();

  // ---- parsing ----------------------------------------------------------------
  void CreateSaxHelpers();
  // `firstLook` reads the part with the lean scanner (the pre-scan of a
  // large part), falling back to the full reader for what it does not read.
  void ParsePart(const Part& part, bool firstLook = false);
  void ParseXml(std::span<const std::uint8_t> bytes);
  void ParseXml(std::u16string_view text);

  // ---- element and handler stacks ------------------------------------------------
  // Sizes both stacks and fixes the reader (the parsing part of Init).
  void InitParsing();
  void InstallRootHandler(ElementHandler root);
  void PushHandler(ElementHandler start);
  void PushHandlerPair(ElementHandler start, ElementHandler end);
  void SkipElement(ElementHandler end);
  void PassThroughElement();
  void RestoreHandler();
  void CaptureElementText(std::u16string* target, ElementHandler end);
  void CollectText(const char16_t* text, std::uint32_t length);
  void MarkHandled() { m_parseFlags |= kParseHandled; }
  // Asks that the current element be captured as XML text (one capture at a
  // time; the request is dropped while one is open).
  void RequestCapture() { m_parseFlags |= kParseCaptureRequest; }
  // The object context in force inside the current element.
  void* ObjectContext() const { return m_objectContext; }
  void SetObjectContext(void* context) {
    m_objectContext = context;
    CurrentFrame().objectContext = context;
  }

  FI_ELEMENT_FRAME& CurrentFrame() { return m_elements[static_cast<std::size_t>(m_depth)]; }
  const FI_ELEMENT_FRAME& CurrentFrame() const {
    return m_elements[static_cast<std::size_t>(m_depth)];
  }
  std::int32_t ElementIndex() const { return CurrentFrame().elementIndex; }
  std::int32_t NamespaceIndex() const { return CurrentFrame().namespaceIndex; }
  // ElementToken of the current element.
  std::int32_t ElementTokenOf() const;
  // True when the current element is `element` of the Strict or Transitional
  // WordprocessingML namespace.
  bool IsWordElement(std::int32_t element) const;

  // ---- attribute cursor -----------------------------------------------------------
  bool NextAttribute();
  bool FindAttribute(std::int32_t attributeIndex);
  bool ReadIntVal(std::int32_t defaultValue);
  bool ReadOnOffVal();
  bool ReadColorVal(COLORREF& color);
  std::uint32_t ReadTblLook();
  std::uint32_t ReadCnfStyle();
  void CollectPrefixMappings(std::map<std::u16string, std::u16string>& map) const;
  std::int32_t ResolveQNamePrefix(std::size_t& position);
  // True when the current attribute is `attribute` of the Strict or
  // Transitional WordprocessingML namespace.
  bool IsWordAttribute(std::int32_t attribute) const;
  const std::u16string& AttributeValue() const { return m_cursor.value; }
  std::int32_t AttributeTokenOf() const { return m_cursor.Token(); }

  // ---- markup compatibility ---------------------------------------------------------
  void StartMarkupCompatibility();
  void EvaluateChoiceRequires(const std::u16string& value);
  void EndAlternateContent();
  std::int32_t FindParentElement(bool direct) const;

  // ---- capture ------------------------------------------------------------------------
  void BeginCapture(std::u16string_view uri, std::u16string_view local, std::u16string_view qname,
                    const xml::ISaxAttributes* attributes);
  void EmitNamespaceDeclarations(bool mapStrict, const FI_ELEMENT_FRAME& frame);
  void EndCapture();
  void AbandonCapture() noexcept;
  // The text of the last capture that had no consumer.
  const std::u16string& CaptureOutput() const { return m_captureOutput; }

  // ---- document, body and story ------------------------------------------------------
  void ReadMainDocument(std::int32_t pass);
  void ReadHeadersFooters();
  // Reads a text box's stored content as a story: the pre-scan, then the
  // content pass.
  void ReadStoredTextBox(const std::u16string& xml);
  void StartDocumentRoot();
  void StartHeaderFooterRoot();
  void StartTextBoxRoot();
  void StartDocumentChild();
  void StartBackgroundChild();
  void StartBodyChild();
  void StartStoryChild();
  void StartCellLevelContent();
  void StartCellCustomXmlChild();
  void StartTableCellChild();
  void StartSym();

  // ---- stages of other subsystems ----------------------------------------------------
  void ReadDocumentProperties();
  void InitBasePath();
  void ReadFontTable();
  void ReadTheme();
  void ReadSettings();
  void ReadNumbering();
  void ReadStyles();
  void BuildOutputBlock();
  void HandDocumentInfoToHost();
  void StartBlockLevelContent();
  void EndBody();
  void ScanBodyChild();
  void ScanStoryChild();
  void EndScanBody();
  void ReadBackgroundColor();
  // Writes the story read; true when a story was written.
  bool FlushPendingParagraphs();
  void ResetParagraphState();
  // Replays the deferred text boxes of the story blocks of a header or
  // footer slot.
  void ReplayHeaderTextBoxes(std::size_t section, std::int32_t slot);
  std::vector<FI_SECTION_STORIES>& SectionStories() { return m_sectionStories; }
  void StartObjectOrPict();
  static constexpr std::int32_t kSdtLevelCell = 0;
  void StartTableCell();
  void StartTableCellPropertiesChild();
  void StartSdt(std::int32_t level);
  void StartSdtChildCell();
  void EndSdt();
  void HandleOtherElement();
  std::int32_t FindOrAddSymbolFont(const std::u16string& name);
  void InsertSymbolChar(char16_t character, std::int32_t font, std::int32_t size);
  void StoreSdtField();
  void StoreTextBoxContent(const std::u16string& xml);
  void ResetSdtCaptureState() noexcept;
  COLORREF BackgroundColor() const { return m_backgroundColor; }
  const FI_PAGE_BACKGROUND& PageBackground() const { return m_background; }


  // ---- paragraph and run content -------------------------------------------------
  static constexpr std::uint32_t kFlagStoryClosed = 0x10;
  static constexpr std::uint32_t kFlagNumberingResolved = 0x20;
  static constexpr std::uint32_t kFlagListState = 0xE0;
  static constexpr std::uint32_t kFlagSectionParagraph = 0x1000;
  static constexpr std::uint32_t kFlagMarkProperties = 0x2000;
  static constexpr std::uint32_t kFlagStyleApplied = 0x40000;
  static constexpr std::uint32_t kFlagParagraphSetup = 0x80000;
  static constexpr std::uint32_t kFlagNumberingApplied = 0x100000;
  static constexpr std::uint32_t kFlagEvenAndOddHeaders = 0x1000000;
  static constexpr std::uint32_t kFlagInRun = 0x4000000;
  static constexpr std::uint32_t kFlagCarryBookmark = 0x8000000;
  static constexpr std::uint32_t kParagraphFlagsMask = 0xF3E3DFFFu;
  static constexpr std::int32_t kSdtLevelRun = 1;
  static constexpr std::int32_t kSdtLevelBlock = 2;
  static constexpr std::int32_t kSdtLevelRow = 3;
  void StartRowLevelContent();
  void StartParagraph();
  void StartParagraphChild();
  void StartParagraphContent();
  void StartRunLevelContent();
  void StartRun();
  void StartRunChild();
  void StartSmartTagChild();
  void StartCustomXmlRunChild();
  void StartCustomXmlBlockChild();
  void StartCustomXmlRowChild();
  void EndParagraph();
  void EndDirectionalRun();
  void EndText();
  void EndRunProperties();
  bool CanInsertText();
  void InsertText(const char16_t* text, std::uint32_t length);
  void InsertChar(char16_t c) { InsertText(&c, 1); }
  void InsertSpecialChar(char16_t c);
  void WriteParagraphMark(bool last);
  void CloseParagraph();
  void BeginParagraphFormatting();
  void EnsureParagraphSetup();
  void ResetParagraphFormatExtension();
  bool InTable() const { return m_tableNesting > 0; }
  // Paragraph and run properties.
  static constexpr std::uint32_t kFlagReadingStyles = 0x1;    // formats only looked up
  static constexpr std::uint32_t kFlagStylesDiscarded = 0x4;  // style references ignored
  static constexpr std::uint32_t kFlagRecordingStyle = 0x8;   // a style's w:rPr is recorded
  void StartParagraphPropertiesChild();
  void StartRunPropertiesChild();
  void EndParagraphMarkRunProperties();
  void ReadTabStop();
  void ReadFrameProperties();
  void ReadNumberingReference();
  void EnsureParagraphNumbering();
  // The paragraph is the empty carrier of a section break of the main story.
  bool IsEmptySectionCarrier() const;
  void ReadParagraphStyle();
  void ApplyParagraphStyle();
  // Styles and numbering: 1-based style positions, 0 none.
  std::int32_t FindStyleById(std::u16string_view id) const;
  bool LoadStyleFormatting(std::int32_t style);
  void ReplayStyleParagraphProperties(std::int32_t style);
  void ReplayStyleRunProperties(std::int32_t style, std::uint32_t mode);
  void ApplyParagraphNumbering();
  // One w:rPr child into the recording; while a style's run properties are
  // recorded, the groups it sets are marked in the style's two words.
  void RecordRunProperty();
  void MarkStyleRunProperty(std::size_t from);
  std::uint32_t (&StyleDefinedRunProperties())[2] { return m_styleDefinedRun; }
  const FI_PARAFORMAT& CurrentParagraphFormat() const { return m_paraFormat; }
  const FI_CHARFORMAT& CurrentCharFormat() const { return m_charFormat; }
  void StartParagraphBorders();
  void EndParagraphBorders();
  void ReadBorderSide();
  void ReadBorder(FI_BORDER& border);
  void ReadShading(FI_SHADING& shading);
  COLORREF ResolveShadingColor(const FI_SHADING& shading, COLORREF defaultColor) const;
  // Theme colours are not read: no reference resolves.
  COLORREF ResolveThemeColor(std::int32_t, std::int32_t, std::int32_t) const { return 0xFF000000u; }
  // Host formats.
  static constexpr std::uint32_t kFlagFrameAlignment = 0x80;     // page-number field asks for it
  static constexpr std::uint32_t kFlagKeepAutoSpacing = 0x400000;  // spacing kept under auto spacing
  void ApplyRunFormat(bool force);
  void ApplyParagraphFormat();
  // A style's formats become the current ones, then its whole-table lists
  // are replayed.
  void ApplyStyleFormats(const FI_PARAFORMAT& paragraph, const FI_CHARFORMAT& run,
                         const FI_STYLE_CONDITIONS& conditions);
  // Replays, in their order of precedence, the conditional lists that the
  // current cell's conditional-format mask selects.
  void ApplyTableStyleConditions(const FI_STYLE_CONDITIONS& conditions);
  void SetCellConditionMask(std::uint32_t mask) { m_cellConditionMask = mask; }
  void WriteTabStops(HB_PARA_FORMAT& format, std::int32_t firstLine);
  // Fonts: the run keeps its font; the character is stored as it stands.
  char16_t SelectFontForChar(char16_t c) { return c; }
  void InitDefaultFont();
  // 0-based position of the font of that face in the imported font list,
  // added when missing.
  std::int32_t FindOrAddFont(std::u16string_view name);
  // FindOrAddFont for a run's font names, remembering the last few.
  std::int32_t FindOrAddRunFont(std::u16string_view name);
  // The font a run is set in (the least font selection).
  std::int32_t RunFontIndex(const FI_CHARFORMAT& format) const;
  // Position of the first entry equal in face and character set to the
  // current font record, which is appended when there is none.
  std::int32_t FindOrAddCurrentFont();
  FI_FONT& CurrentFont() { return m_currentFont; }
  std::size_t FontCount() const { return m_fonts.size(); }
  std::u16string_view FontFace(std::size_t position) const { return m_fonts[position].face; }
  const FI_FONT& FontRecord(std::size_t position) const { return m_fonts[position]; }
  std::int32_t DefaultFont() const { return m_defaultFont; }
  // Fonts of the eight theme-font names (majorAscii .. minorHAnsi), the
  // default font until the theme gives them.
  std::int32_t (&ThemeFontSlots())[8] { return m_themeFonts; }
  // Sections.
  void NewSection();
  void StartSectPr();
  void StartSectPrChild();
  void EndSectPr();
  void ReadColumn();
  void StartPageBorders();
  void EndPageBorders();
  void AdvanceSection(bool last);
  void UpdateTextWidth();
  void BuildSectionRecords(std::vector<FI_SECTION_RECORD>& records);
  const std::vector<FI_SECTION>& Sections() const { return m_sections; }
  // Pre-scan.
  void ScanBlockLevel();
  void ScanSdtChild();
  void ScanCustomXmlBlockChild();
  void StartScanParagraph();
  void EndScanParagraph();
  void ScanParagraphChild();
  void ScanParagraphProperties();
  void ScanRunChild();
  void ScanCarrierText(const char16_t* text, std::uint32_t length);
  void EndScanText();
  void StartScanTable();
  void EndScanTable();
  void ScanTableChild();
  void ScanRowLevel();
  void ScanRowSdtChild();
  void ScanRowCustomXmlChild();
  void StartScanRow();
  void EndScanRow();
  void ScanRowChild();
  void ScanCellLevel();
  void ScanCellSdtChild();
  void ScanCellCustomXmlChild();
  void StartScanCell();
  void EndScanCell();
  void ScanCellChild();
  void MarkCarrierText();
  const std::vector<FI_TABLELEVEL>& TableLevels() const { return m_tableLevels; }
  // Flush.
  void FlushParagraphs();
  void ResetParagraphBuffer();
  const BlockList& MainBlocks() const { return m_mainBlocks; }
  // Tables, fields, content controls and drawing objects.
  void StartTable();
  void StartTableChild();
  void ReadGridColumn();
  void StartTablePropertiesChild();
  void StartTablePropertyExceptionsChild();
  void StartTableRowPropertiesChild();
  void ReadTableWidth(FI_WIDTH& width);
  std::int32_t ReadDxaWidth();
  void ReadCellMarginSide();
  void EndTableBorders();
  void EndExceptionBorders();
  void EndCellBorders();
  void EndTableCellMargins();
  void EndExceptionCellMargins();
  void EndCellMargins();
  std::int32_t ReadJustification();
  void StoreExceptionWidth(const FI_WIDTH& width);
  void StoreCellWidth(const FI_WIDTH& width);
  void ReadTableJustification();
  void ReadRowJustification();
  void ReadTableLayout();
  void ReadTableLayoutException();
  void ReadHorizontalMerge();
  void ReadVerticalMerge();
  void ReadCellVerticalAlignment();
  // Marks where a story's pre-scan records begin (pre-scan) or starts the
  // content pass at them.
  void BeginStoryTables();
  // The pre-scan record of the w:tbl being started, -1 when there is none.
  std::int32_t TakeTableLevel();
  // True when the current w:p is the last paragraph of the current cell.
  bool IsLastParagraphOfCell() const;
  // Under a table style, the current cell's starting formats become the
  // current ones; false, with nothing changed, outside a styled table.
  bool ApplyStyleParagraphDefaults();
  // Recorded property lists.
  void BeginPropertyRecording(ElementHandler start, ElementHandler end);
  void RecordToken(std::int32_t token) { m_record.push_back(token); }
  void RecordTokenValue(std::int32_t token, std::int32_t value) {
    m_record.push_back(token);
    m_record.push_back(value);
  }
  void EndRecordedElement() { m_record.push_back(-1); }
  void StartRecordParagraphProperties();
  void StartRecordRunProperties();
  void RecordBorderSide();
  void RecordTabStop();
  void RecordNumberingReference();
  // Table, row and cell recorders.
  void StartRecordTableProperties();
  void StartRecordTableRowProperties();
  void StartRecordTableCellProperties();
  // Records a container's token and its children by `child`, closed by -1.
  void RecordNested(ElementHandler child);
  void RecordMarginSide();
  // The w:w and w:type pairs of a width element whose token is recorded.
  void RecordWidth();
  bool RecordShading();
  const std::vector<std::int32_t>& RecordedList() const { return m_record; }
  // The table being read, null outside tables; the last table finished.
  FI_TABLEPROPS* CurrentTable() { return m_openTables.empty() ? nullptr : &m_openTables.back(); }
  const FI_TABLEPROPS& LastTable() const { return m_lastTable; }
  void EndTable();
  void StartTableRow();
  void StartTableRowChild();
  void EndTableCell();
  void StartSdtChildBlock();
  void StartSdtChildRun();
  void StartSdtChildRow();
  void StartHyperlink();
  void StartFldSimple();
  void StartFldChar();
  // w:instrText: the open field's instruction while it is read, else text.
  void StartRunText();
  void TextFieldInstruction(const char16_t* text, std::uint32_t length);
  void StartBookmarkStart() {}
  void StartBookmarkEnd() {}
  void FlushBookmarks() {}
  void AddPageField() {}
  void StartDrawing() {}
  void StartObject() {}
  void StartPict() {}
  // The text frame whose story is being read (text-box stories), null when
  // there is none.
  CFIShape* CurrentShape() const { return m_currentShape; }
  void SetCurrentShape(CFIShape* shape) { m_currentShape = shape; }

  // ---- state read by handlers ----------------------------------------------------------
  std::int32_t PartStateValue() const { return m_partState; }
  std::uint32_t ParseFlags() const { return m_parseFlags; }
  std::uint32_t& StateFlags() { return m_flags; }
  std::int32_t StoryKind() const { return m_storyKind; }
  std::int32_t Depth() const { return m_depth; }
  std::uint32_t ElementOrdinal() const { return m_ordinal; }
  std::int32_t HostVersion() const { return m_hostVersion; }
  std::uint32_t HostFlags() const { return m_hostFlags; }
  const std::u16string& HostBasePath() const { return m_basePath; }
  const std::u16string& HostLinkFolder() const { return m_linkFolder; }
  const std::u16string& HostFilePath() const { return m_filePath; }
  const FI_WELL_KNOWN_PART& WellKnownPart(std::int32_t kind) const {
    return m_wellKnown[static_cast<std::size_t>(kind)];
  }
  const std::vector<FI_RELATIONSHIP>& Relationships() const { return m_relationships; }
  const std::vector<FI_RELATIONSHIP>& PackageRelationships() const { return m_packageRels; }
  const std::u16string& CurrentPartName() const { return m_partName; }
  CSubDoc* CurrentStory() const { return m_story; }
  flt::CDocData& DocData() { return m_docData; }
  std::int32_t StoredErrorCode() const { return m_storedCode; }
  std::size_t FrameCount() const { return m_elements.size(); }
  std::size_t HandlerFrameCount() const { return m_handlers.size(); }

 protected:
  // SAX events.
  HRESULT startDocument() noexcept override;
  HRESULT endDocument() noexcept override;
  HRESULT startElement(std::u16string_view uri, std::u16string_view local,
                       std::u16string_view qname, const xml::ISaxAttributes& attributes) noexcept override;
  HRESULT endElement(std::u16string_view uri, std::u16string_view local,
                     std::u16string_view qname) noexcept override;
  HRESULT characters(std::u16string_view text) noexcept override;
  HRESULT skippedElements(std::uint32_t count) noexcept override;
  void fatalError(const xml::SaxErrorInfo& error) noexcept override;

  // Bodies of the callbacks, run inside their protected regions.
  HRESULT DoStartElement(std::u16string_view uri, std::u16string_view local,
                         std::u16string_view qname, const xml::ISaxAttributes& attributes);
  HRESULT DoEndElement(std::u16string_view uri, std::u16string_view local,
                       std::u16string_view qname);
  HRESULT DoCharacters(std::u16string_view text);
  // Records the exception in flight as the part's error and stops the parse.
  HRESULT StoreCurrentException() noexcept;
  // Puts every per-parse member back to its idle value after a parse.
  void ResetParseState() noexcept;
  void GrowStacks();
  // Index lookups of a local name and a namespace URI, memoised on the
  // reader's stable views.
  std::int32_t LookUpElement(std::u16string_view local);
  std::int32_t LookUpNamespace(std::u16string_view uri);
  // Runs one parse (`parse` gives its result) and raises what it left; a
  // parse that `abandoned` marks as given up leaves no trace.
  template <class F>
  void RunParse(F&& parse, const bool* abandoned = nullptr);
  template <class F>
  xml::SaxResult ReadWithReader(F&& parse);
  bool CaptureWriterStart(std::u16string_view uri, std::u16string_view local,
                          std::u16string_view qname, const xml::ISaxAttributes& attributes);
  bool CaptureWriterEnd(std::u16string_view uri, std::u16string_view local,
                        std::u16string_view qname);
  bool CaptureWriterCharacters(std::u16string_view text);

  // Call arguments.
  HGLOBAL m_inputHandle = nullptr;
  HANDLE m_file = INVALID_HANDLE_VALUE;
  const void* m_memory = nullptr;
  std::uint64_t* m_io = nullptr;
  void* m_settings = nullptr;
  void* m_reserved = nullptr;
  // Input block holder (attached: never freed) and the copy of file and
  // memory input.
  CGlobalMem m_input;
  CHeapBlock m_inputCopy;
  // Receives the converted document.
  CGlobalMem m_output;

  // Host settings: flag word and the three path texts.
  std::uint32_t m_hostFlags = 0;
  std::u16string m_linkFolder;
  std::u16string m_basePath;
  std::u16string m_filePath;
  std::int32_t m_hostVersion = 0;

  // XML library version: -1 none, 0 the one reader of this platform.
  std::int32_t m_xmlVersion = -1;
  // Capture objects.
  xml::MutableAttributes m_captureAttributes;
  xml::XmlTextWriter m_writer;
  std::u16string m_captureUri;
  std::u16string m_captureLocal;
  std::u16string m_captureQName;
  std::int32_t m_captureElement = -1;
  std::int32_t m_captureDepth = 0;
  std::u16string m_captureOutput;
  std::int32_t m_sdtNesting = 0;

  // Page background.
  FI_PAGE_BACKGROUND m_background;
  COLORREF m_backgroundColor = 0x80000000u;
  // Conversion counters of the content pass.
  std::uint32_t m_counters[8] = {};

  // Screen resolution.
  INT m_screenDpiX = 96;
  INT m_screenDpiY = 96;

  // Story buffers: the main story, and the one being written.
  std::shared_ptr<CSubDoc> m_mainStory;
  std::unique_ptr<CSubDoc> m_headerStory;
  CSubDoc* m_story = nullptr;
  // Document record handed to the host.
  flt::CDocData m_docData;


  // Paragraph and run conversion.
  FI_CHARFORMAT m_charFormat;
  FI_CHARFORMAT m_paraCharFormat;
  FI_CHARFORMAT m_markCharFormat;
  FI_CHARFORMAT m_defaultCharFormat;
  FI_PARAFORMAT m_paraFormat;
  FI_PARAFORMAT m_defaultParaFormat;
  std::int32_t m_defaultParagraphStyle = 0;  // 1-based, 0 none
  // Imported font list and the default font's position.
  std::vector<FI_FONT> m_fonts;
  FI_FONT m_currentFont;
  // First position of each face, its ASCII letters folded to upper case.
  std::map<std::u16string, std::int32_t> m_fontIndex;
  std::int32_t m_defaultFont = 0;
  std::int32_t m_themeFonts[8] = {};
  // The last run font names looked up, and the face fields made last for a
  // run's character format.
  struct FI_RUN_FONT_MEMO {
    std::u16string name;
    std::int32_t position = -1;
  };
  FI_RUN_FONT_MEMO m_runFontMemo[4];
  std::uint32_t m_runFontMemoNext = 0;
  std::u16string m_faceMemoName;
  bool m_faceMemoValid = false;
  char16_t m_faceMemoWide[32] = {};
  char m_faceMemoNarrow[32] = {};
  // Run-property groups of the style being recorded (two words).
  std::uint32_t m_styleDefinedRun[2] = {};
  // Conditional-format bits of the current table cell.
  std::uint32_t m_cellConditionMask = 0;
  HB_CHAR_FORMAT_FULL m_fontTemplate{};
  SD_PARA_FORMAT m_hostParaFormat{};
  FI_DEFAULT_TABS m_defaultTabs;
  bool m_tabAtHangingIndent = true;
  FI_BORDERSET m_borderScratch;
  COLORREF m_windowTextColor = 0;
  std::int32_t m_textWidth = 0;
  std::int32_t m_tableNesting = 0;
  std::vector<FI_TABLEPROPS> m_openTables;
  FI_TABLEPROPS m_lastTable;
  std::int32_t m_marginScratch[4] = {};
  std::vector<std::int32_t> m_record;
  std::vector<FI_FIELD_FRAME> m_fieldStack;
  // Sections of the main document and the pre-scan's tables.
  std::vector<FI_SECTION> m_sections;
  std::uint32_t m_pageBorderFlags = 6;
  std::vector<FI_TABLELEVEL> m_tableLevels;
  std::int32_t m_openScanTables = 0;
  std::int32_t m_currentScanTable = -1;
  // First pre-scan table record of the story being read, and the next one
  // the content pass takes.
  std::size_t m_storyTableBase = 0;
  std::size_t m_nextTableLevel = 0;
  // The main story's blocks.
  BlockList m_mainBlocks;
  CFIShape* m_currentShape = nullptr;
  // Document information for the host.
  FI_DOCUMENT_INFO m_documentInfo;
  CUserPropertyList m_userProperties;

  // Header and footer references of the finished sections.
  std::vector<FI_SECTION_STORIES> m_sectionStories;
  std::int32_t m_sectionIndex = 0;
  std::int32_t m_headerReference = 0;  // half the current section's page height

  // Story.
  std::int32_t m_storyKind = kStoryMain;
  std::int32_t m_slot = 0;

  // Current part and its relationships.
  std::u16string m_partName;
  std::u16string m_partFolder;
  std::vector<FI_RELATIONSHIP> m_relationships;

  // Text collector.
  std::u16string* m_collectTarget = nullptr;

  std::uint32_t m_flags = kFlagTableCellCompat;

  // Parse state.
  std::int32_t m_partState = kStateIdle;
  std::uint32_t m_parseFlags = 0;
  std::int32_t m_storedCode = 0;
  void* m_objectContext = nullptr;

  // Element stack.
  std::vector<FI_ELEMENT_FRAME> m_elements;
  std::int32_t m_depth = 0;
  std::int32_t m_extListDepth = 0;
  std::int32_t m_extListCount = 0;
  std::int32_t m_skipLevel = 0;
  std::uint32_t m_ordinal = 0;
  std::uint32_t m_paragraphElement = 0;
  std::uint32_t m_lastParagraphElement = 0;

  FI_MC_STATE m_mc;
  FI_ATTRIBUTE_CURSOR m_cursor;
  std::int32_t m_intValue = 0;

  // Package.
  ZipPackage m_package;

  // Package index.
  std::vector<FI_CONTENT_TYPE_ENTRY> m_overrides;
  std::vector<FI_CONTENT_TYPE_ENTRY> m_defaults;
  FI_WELL_KNOWN_PART m_wellKnown[kPartKindCount];
  std::u16string m_relsSuffix = u".rels";
  std::vector<FI_RELATIONSHIP> m_packageRels;

  // Name lookups memoised within one parse (cleared at its start).
  std::unique_ptr<xml::SaxNameMemo> m_elementNames;
  std::unique_ptr<xml::SaxNameMemo> m_attributeNames;
  std::unique_ptr<xml::SaxNameMemo> m_namespaceNames;
  // Element and namespace index of each element name of the parse.
  FI_NAME_MEMO m_elementMemo;

  // Handler stack.
  std::vector<FI_HANDLER_FRAME> m_handlers;
  ElementHandler m_start = nullptr;
  ElementHandler m_endSlot = nullptr;
  CharactersHandler m_characters = nullptr;
};
