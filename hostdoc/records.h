// Records of the host's binary document format (interface version 1800) and
// of the blocks that travel beside it (settings record, document
// information, user-defined properties).
//
// Every fixed record is a packed little-endian structure of fixed-width
// fields whose size is checked below.  Host memory is never accessed through
// these types in place: records are copied in and out with LoadRecord /
// StoreRecord (memcpy), which is safe for the unaligned offsets of the
// format.  Records of variable layout (text block, document record, section
// record, settings strings) are described by their fixed heads and by named
// offsets; the block reader walks them inside the block's bounds.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/types.h"

static_assert(std::endian::native == std::endian::little,
              "host records are little endian and are copied as they stand");

namespace hb {

// ---------------------------------------------------------------------------
// Copying records in and out of byte buffers.

template <class T>
inline T LoadRecord(const void* p) noexcept {
  static_assert(std::is_trivially_copyable_v<T>);
  T r;
  std::memcpy(&r, p, sizeof(T));
  return r;
}

template <class T>
inline void StoreRecord(void* p, const T& r) noexcept {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(p, &r, sizeof(T));
}

inline std::uint16_t LoadU16(const void* p) noexcept { return LoadRecord<std::uint16_t>(p); }
inline std::uint32_t LoadU32(const void* p) noexcept { return LoadRecord<std::uint32_t>(p); }
inline std::int16_t LoadS16(const void* p) noexcept { return LoadRecord<std::int16_t>(p); }
inline std::int32_t LoadS32(const void* p) noexcept { return LoadRecord<std::int32_t>(p); }
inline void StoreU16(void* p, std::uint16_t v) noexcept { StoreRecord(p, v); }
inline void StoreU32(void* p, std::uint32_t v) noexcept { StoreRecord(p, v); }

// ---------------------------------------------------------------------------
// Constants of the format.

inline constexpr WORD kHostVersion = 1800;

// Text word of a text block: low 16 bits the character count, high 16 bits
// kTextWide for UTF-16 text, any other value one byte per character.
inline constexpr WORD kTextWide = 2;
inline constexpr WORD TextCount(DWORD textWord) noexcept { return static_cast<WORD>(textWord & 0xFFFFu); }
inline constexpr bool TextIsWide(DWORD textWord) noexcept { return (textWord >> 16) == kTextWide; }
inline constexpr DWORD MakeTextWord(WORD count, bool wide) noexcept {
  return static_cast<DWORD>(count) | (wide ? (static_cast<DWORD>(kTextWide) << 16) : 0u);
}

// Story control characters.
inline constexpr char16_t kChStoryEnd = 0;
inline constexpr char16_t kChObject = 1;
inline constexpr char16_t kChTab = 9;
inline constexpr char16_t kChParagraph = 10;
inline constexpr char16_t kChLineBreak = 11;
inline constexpr char16_t kChPageBreak = 12;
inline constexpr char16_t kChColumnBreak = 14;
inline constexpr char16_t kChSoftHyphen = 0x1F;

// Optional sections of a text block (HB_TABLE_HEADER::wFlags), in the order
// in which they follow the fixed tables.
inline constexpr WORD kSecCharFormatExt = 0x0001;  // e x 80 bytes
inline constexpr WORD kSecCodePage = 0x0002;       // HB_CODE_PAGE
inline constexpr WORD kSecParaFormatExt = 0x0004;  // g x 32 bytes
inline constexpr WORD kSecRunExt = 0x0008;         // d x 18 bytes
inline constexpr WORD kSecParagraphExt = 0x0010;   // f x 18 bytes
inline constexpr WORD kSecTables2 = 0x0020;        // u16 count + HB_TABLE records
inline constexpr WORD kSecFloatObjects = 0x0040;   // u16 count + HB_FLOAT_OBJECT records
inline constexpr WORD kSecBlockNodes = 0x0080;     // u16 count + HB_BLOCK_NODE x count
inline constexpr WORD kSecNames = 0x0100;          // u16 count + NUL-terminated UTF-16 strings
inline constexpr WORD kSecObjectExt = 0x0200;      // objects x 42 bytes (only with objects)
inline constexpr WORD kSecCellFormatExt = 0x0400;  // l x 52 bytes (only with cell formats)
inline constexpr WORD kSecTables3 = 0x0800;        // u16 count + HB_TABLE records
inline constexpr WORD kSecMarks = 0x1000;          // u16 count + HB_MARK x count
inline constexpr WORD kSecAllKnown = 0x1FFF;

// Object kinds (HB_OBJECT::dwKind low word, HB_FLOAT_OBJECT::wKind,
// HB_PAGE_OBJECT::wKind; 0 is read as HO_IMAGE).
inline constexpr WORD HO_IMAGE = 0x8000;
inline constexpr WORD HO_OLE = 0x8001;
inline constexpr WORD HO_FRAME = 0x8007;
inline constexpr WORD HO_PAGE_FRAME = 0x8008;
inline constexpr WORD HO_CHART = 0x8009;
inline constexpr WORD HO_BARCODE = 0x8010;
inline constexpr WORD HO_DRAWING = 0x8011;

// Colour values meaning "automatic" or "none".
inline constexpr COLORREF kColorAuto = 0x40000000u;
inline constexpr COLORREF kColorNoBack = 0x50000000u;
inline constexpr COLORREF kColorNone = 0x80000000u;
inline constexpr COLORREF kColorAutoImport = 0xFF000000u;

// Field kinds (HB_FIELD::bKind).
inline constexpr BYTE kFieldLinkTarget = 1;
inline constexpr BYTE kFieldLinkAnchor = 2;
inline constexpr BYTE kFieldPageNumber = 3;
inline constexpr BYTE kFieldBookmark = 4;
inline constexpr BYTE kFieldCode = 7;
inline constexpr BYTE kFieldInstruction = 8;
inline constexpr BYTE kFieldPageCount = 9;

// Mark kinds (HB_MARK::wKind).
inline constexpr WORD kMarkBookmark = 2;

}  // namespace hb

#pragma pack(push, 1)

// ---------------------------------------------------------------------------
// Outer block.

// First 14 bytes of the host document block.
struct HB_DOC_HEADER {
  WORD wVersion = 0;       // 1800
  WORD wBlockCount = 0;    // main text blocks, at least 1
  DWORD dwFirstBlock = 0;  // offset of the first text block (14 when written)
  WORD wAltCount = 0;      // document-level HB_PAGE_OBJECT records (0 when written)
  DWORD dwAltOffset = 0;   // offset of that list (0 when written)
};
static_assert(sizeof(HB_DOC_HEADER) == 14);

// ---------------------------------------------------------------------------
// Text block.  Layout: HB_TEXT_BLOCK (text word), n + 1 text units,
// HB_TABLE_HEADER, the fixed tables, the optional sections.

struct HB_TEXT_BLOCK {
  DWORD dwTextWord = 0;  // see hb::TextCount / hb::TextIsWide
};
static_assert(sizeof(HB_TEXT_BLOCK) == 4);

struct HB_TABLE_HEADER {
  DWORD dwRestSize = 0;   // bytes of the block after this word
  WORD wRuns = 0;         // d, at least 1
  WORD wCharFormats = 0;  // e, at least 1
  WORD wParagraphs = 0;   // f, at least 1
  WORD wParaFormats = 0;  // g, at least 1
  WORD wObjects = 0;
  WORD wTables = 0;
  WORD wCellFormats = 0;  // l
  WORD wFields = 0;
  WORD wFlags = 0;        // hb::kSec*
};
static_assert(sizeof(HB_TABLE_HEADER) == 22);

struct HB_CHAR_RUN {
  WORD wFormat = 0;      // character-format index, 1-based
  WORD wStart = 0;       // start position, 1-based
  WORD wLength = 0;      // length in characters
  SHORT sVertPos = 0;    // raised (+) or lowered (-), twips
  COLORREF crText = 0;   // text colour
  WORD wFieldId = 0;     // field the run belongs to, 0 none
  BYTE bFieldFlags = 0;  // bit 7: the field is a kind-0 record; low values: lock byte
  BYTE bFieldKind = 0;   // kind of that field
  COLORREF crShading = 0;
};
static_assert(sizeof(HB_CHAR_RUN) == 20);

struct HB_CHAR_RUN_EXT {
  WORD wStyle = 0;       // character-style number, 1-based, 0 none
  BYTE bFlags = 0;       // bit 0: no proofing
  BYTE bReserved = 0;
  WORD wLanguage = 0;    // language identifier, 0 none
  BYTE abCarried[12] = {};
};
static_assert(sizeof(HB_CHAR_RUN_EXT) == 18);
namespace hb { inline constexpr BYTE kRunExtNoProof = 0x01; }

struct HB_CHAR_FORMAT {
  SHORT sHeight = 0;      // twips; negative as the import writes it
  SHORT sWidth = 0;
  SHORT sEscapement = 0;
  SHORT sOrientation = 0;
  SHORT sWeight = 0;      // 700 bold, 400 normal
  BYTE bItalic = 0;
  BYTE bUnderline = 0;    // 1 single, 2 double, 8 wave; bit 4 words only
  BYTE bStrikeOut = 0;
  BYTE bCharSet = 0;      // 177, 178: right-to-left
  BYTE bOutPrecision = 0;
  BYTE bClipPrecision = 0;
  BYTE bQuality = 0;
  BYTE bPitchAndFamily = 0;
  char szFaceName[32] = {};  // ANSI code page, NUL-terminated
};
static_assert(sizeof(HB_CHAR_FORMAT) == 50);
namespace hb { inline constexpr std::size_t kCharFormatAttrBytes = 18; }  // bytes before the face name

struct HB_CHAR_FORMAT_EXT {
  BYTE abAttributes[16] = {};  // carried
  char16_t wszFaceName[32] = {};
};
static_assert(sizeof(HB_CHAR_FORMAT_EXT) == 80);

// The character format joined from a block's record and its extension; also
// the import's in-memory character format.
struct HB_CHAR_FORMAT_FULL {
  SHORT sHeight = 0;
  SHORT sWidth = 0;
  SHORT sEscapement = 0;
  SHORT sOrientation = 0;
  SHORT sWeight = 0;
  BYTE bItalic = 0;
  BYTE bUnderline = 0;
  BYTE bStrikeOut = 0;
  BYTE bCharSet = 0;
  BYTE bOutPrecision = 0;
  BYTE bClipPrecision = 0;
  BYTE bQuality = 0;
  BYTE bPitchAndFamily = 0;
  char szFaceName[32] = {};
  BYTE abAttributes[16] = {};
  char16_t wszFaceName[32] = {};
};
static_assert(sizeof(HB_CHAR_FORMAT_FULL) == 130);

struct HB_PARAGRAPH {
  WORD wFormat = 0;  // paragraph-format index, 1-based
  WORD wStart = 0;   // start position
  WORD wEnd = 0;     // position of the paragraph-mark unit
};
static_assert(sizeof(HB_PARAGRAPH) == 6);

struct HB_PARAGRAPH_EXT {
  WORD wStyle = 0;  // paragraph-style number, 1-based, 0 none
  BYTE abCarried[16] = {};
};
static_assert(sizeof(HB_PARAGRAPH_EXT) == 18);

struct HB_TAB_STOP {
  BYTE bKind = 0;  // 1 left, 2 right, 3 centre, 4 decimal, 5 right edge (ends the list)
  WORD wPos = 0;   // twips; 0x7FFF with a kind other than 5 ends the list
};
static_assert(sizeof(HB_TAB_STOP) == 3);
namespace hb {
inline constexpr int kTabStopCount = 14;
inline constexpr WORD kTabStopEnd = 0x7FFF;
}  // namespace hb

struct HB_PARA_FORMAT {
  WORD wFlags = 0;       // hb::kPf*
  SHORT sLeft = 0;       // left indent, twips
  SHORT sRight = 0;      // right indent
  SHORT sFirst = 0;      // first-line indent (negative: hanging)
  SHORT sBefore = 0;     // space before
  SHORT sAfter = 0;      // space after
  WORD wLineSpacing = 0; // bit 15: low 15 bits in twips; else percent
  WORD wBorderFlags = 0; // hb::kPb*
  WORD wBorderWidth = 0;
  WORD wBorderSpace = 0;
  HB_TAB_STOP aTabs[hb::kTabStopCount] = {};
};
static_assert(sizeof(HB_PARA_FORMAT) == 62);

// List format (bytes 0-23) followed by the border and shading colours.
struct HB_PARA_FORMAT_EXT {
  WORD wListKind = 0;     // 1 none, 2 bullet, 3 decimal, 4/5 letters, 6/7 roman
  WORD wLevel = 0;        // 1..9
  BYTE bSeparator = 0;    // 9 tab, 32 space, 1 nothing
  WORD wListFlags = 0;    // 0x1 restart, 0x2 continue, 0x4 alone, 0x8 with higher levels
  WORD wNumber = 0;
  WORD wPrefixChar = 0;
  WORD wSuffixChar = 0;
  BYTE bBulletCode = 0;
  SHORT sBulletSize = 0;  // twips, -1 as the text
  WORD wPrefixText = 0;   // name-list id, 0 none
  WORD wSuffixText = 0;   // name-list id, 0 none
  WORD wBulletChar = 0;
  WORD wBulletFont = 0;   // name-list id, 0 none
  COLORREF crBorder = 0;  // 0x1000000 and above: automatic
  COLORREF crShading = 0;
};
static_assert(sizeof(HB_PARA_FORMAT_EXT) == 32);

// The paragraph format joined with its extension (in-memory form).
struct HB_PARA_FORMAT_FULL {
  HB_PARA_FORMAT base;
  HB_PARA_FORMAT_EXT ext;
};
static_assert(sizeof(HB_PARA_FORMAT_FULL) == 94);

namespace hb {
inline constexpr WORD kPfKeepLines = 0x0001;
inline constexpr WORD kPfExactSpacing = 0x0002;
inline constexpr WORD kPfKeepNext = 0x0008;
inline constexpr WORD kPfPageBreakBefore = 0x0010;
inline constexpr WORD kPfWidowMask = 0x00E0;
inline constexpr WORD kPfRightToLeft = 0x0100;
inline constexpr WORD kPfDistributed = 0x0200;
inline constexpr WORD kPfAlignMask = 0xC000;
inline constexpr WORD kPfAlignLeft = 0x0000;
inline constexpr WORD kPfAlignRight = 0x4000;
inline constexpr WORD kPfAlignCentre = 0x8000;
inline constexpr WORD kPfAlignJustify = 0xC000;
inline constexpr WORD kPbLeft = 0x0001;
inline constexpr WORD kPbRight = 0x0002;
inline constexpr WORD kPbTop = 0x0004;
inline constexpr WORD kPbBottom = 0x0008;
inline constexpr WORD kPbSingle = 0x0020;
inline constexpr WORD kPbDouble = 0x0040;
inline constexpr WORD kPbNoBetween = 0x0080;  // no border between paragraphs
inline constexpr WORD kPbColours = 0x0200;
inline constexpr WORD kLineSpacingTwips = 0x8000;
}  // namespace hb

// Inline object head; dwPayload bytes follow.
struct HB_OBJECT {
  DWORD dwKind = 0;       // low 16 bits the kind (0 read as HO_IMAGE)
  WORD wFlags = 0;        // 0x100 no move, 0x200 no resize, 0x4000 OLE
  WORD wScaleX = 0;       // percent
  WORD wScaleY = 0;
  WORD wWidth = 0;        // twips
  WORD wHeight = 0;
  WORD wScale = 0;        // uniform scale, 0 none
  DWORD dwPayload = 0;
};
static_assert(sizeof(HB_OBJECT) == 20);

struct HB_OBJECT_EXT {
  BYTE abReserved1[8] = {};
  WORD wNameId = 0;        // link target id in the block's name list
  WORD wTransparency = 0;  // 0 opaque .. 255
  BYTE abReserved2[30] = {};
};
static_assert(sizeof(HB_OBJECT_EXT) == 42);

// Floating object head; dwPayload bytes follow.
struct HB_FLOAT_OBJECT {
  DWORD dwReserved1 = 0;
  WORD wKind = 0;
  WORD wWrap = 0;
  WORD wAnchor = 0;        // anchor position in the block
  LONG lX = 0;
  LONG lY = 0;
  LONG lWidth = 0;
  LONG lHeight = 0;
  WORD wScaleX = 0;
  WORD wScaleY = 0;
  WORD wFlags = 0;
  WORD wDistLeft = 0;
  WORD wDistTop = 0;
  WORD wDistRight = 0;
  WORD wDistBottom = 0;
  DWORD dwReserved2 = 0;
  WORD wNameId = 0;
  LONG lZOrder = 0;
  WORD wTransparency = 0;
  DWORD dwReserved3 = 0;
  DWORD dwPayload = 0;
};
static_assert(sizeof(HB_FLOAT_OBJECT) == 60);

// Document-level and section object record head (written by the host only);
// dwSize bytes follow (payload dwSize - dwTrailing, then the trailing area).
struct HB_PAGE_OBJECT {
  DWORD dwTrailing = 0;  // L: length of the trailing area
  WORD wKind = 0;        // 0 read as HO_IMAGE
  WORD wWrap = 0;
  SHORT sX = 0;
  LONG lY = 0;           // with flag 0x1000: low 16 bits; else less 567
  SHORT sWidth = 0;
  SHORT sHeight = 0;
  WORD wScaleX = 0;
  WORD wFlags = 0;
  DWORD dwSize = 0;      // S: bytes after the head
  WORD wScaleY = 0;
  BYTE abReserved[8] = {};
};
static_assert(sizeof(HB_PAGE_OBJECT) == 36);
namespace hb { inline constexpr WORD kPageObjectY16 = 0x1000; }

// Host table head; wRows x wCellsPerRow HB_TABLE_CELL follow.
struct HB_TABLE {
  WORD wRows = 0;
  WORD wCellsPerRow = 0;
  BYTE abReserved[8] = {};
};
static_assert(sizeof(HB_TABLE) == 12);

struct HB_TABLE_CELL {
  WORD wStart = 0;     // first position of the cell
  WORD wEnd = 0;       // last position
  LONG lLeft = 0;      // twips
  LONG lWidth = 0;     // twips
  WORD wFormat = 0;    // cell-format index, 1-based
  WORD wMerge = 0;     // merge marks
  WORD wExtra = 0;
};
static_assert(sizeof(HB_TABLE_CELL) == 18);

struct HB_CELL_FORMAT {
  WORD wBorderLeft = 0;   // border widths, twips
  WORD wBorderTop = 0;
  WORD wBorderRight = 0;
  WORD wBorderBottom = 0;
  SHORT sMarginLeft = 0;  // margins, twips
  SHORT sMarginTop = 0;
  SHORT sMarginRight = 0;
  SHORT sMarginBottom = 0;
  COLORREF crShading = 0; // 0x50000000 none
  BYTE bVAlign = 0;       // 0 top, 1 centre, 2 bottom
  BYTE bRowFlags = 0;
  WORD wRowHeight = 0;
  BYTE abCarried[4] = {};
};
static_assert(sizeof(HB_CELL_FORMAT) == 28);

struct HB_CELL_FORMAT_EXT {
  BYTE abCarried1[4] = {};
  COLORREF crLeft = 0;    // border colours; 0x40000000 automatic
  COLORREF crTop = 0;
  COLORREF crRight = 0;
  COLORREF crBottom = 0;
  BYTE abCarried2[32] = {};
};
static_assert(sizeof(HB_CELL_FORMAT_EXT) == 52);

struct HB_CELL_FORMAT_FULL {
  HB_CELL_FORMAT base;
  HB_CELL_FORMAT_EXT ext;
};
static_assert(sizeof(HB_CELL_FORMAT_FULL) == 80);

// Field record head; dwDataSize bytes of UTF-16 data follow.
struct HB_FIELD {
  WORD wId = 0;
  BYTE bKind = 0;           // hb::kField*
  BYTE abReserved[3] = {};
  DWORD dwParam = 0;        // kinds 3 and 9: high word numbering format
  DWORD dwDataSize = 0;
};
static_assert(sizeof(HB_FIELD) == 14);

struct HB_CODE_PAGE {
  BYTE abReserved[16] = {};
  DWORD dwCodePage = 0;
};
static_assert(sizeof(HB_CODE_PAGE) == 20);

struct HB_BLOCK_NODE {
  WORD wSection = 0;  // 1-based section number
  WORD wFirst = 0;    // first position in the block
  WORD wLast = 0;     // last position
  BYTE abCarried[16] = {};
};
static_assert(sizeof(HB_BLOCK_NODE) == 22);

struct HB_MARK {
  LONG lStart = 0;
  LONG lEnd = 0;
  WORD wKind = 0;        // hb::kMarkBookmark
  DWORD dwValue = 0;     // 255 for imported bookmarks
  BYTE bValue = 0;       // 60 for imported bookmarks
  BYTE abData1[4] = {};
  WORD wNameId = 0;      // name id in the owning record's name list
  BYTE abData2[16] = {};
};
static_assert(sizeof(HB_MARK) == 37);

// ---------------------------------------------------------------------------
// Document record: u32 n, then the n-byte image: HB_DOCDATA_HEAD (wHeadSize
// bytes), title, base path, HB_STYLE records, name list, HB_MARK x count.

struct HB_DOCDATA_HEAD {
  WORD wHeadSize = 48;
  WORD wReserved1 = 0;
  LONG lPageWidth = 12240;   // twips, 0 none
  LONG lPageHeight = 15840;
  SHORT sMarginLeft = 1800;  // twips, negative none
  SHORT sMarginTop = 1440;
  SHORT sMarginRight = 1800;
  SHORT sMarginBottom = 1440;
  COLORREF crPage = hb::kColorNone;
  DWORD dwReserved2 = 0;
  WORD wTitleBytes = 0;      // terminator included
  WORD wBasePathBytes = 0;
  WORD wStyleCount = 0;
  WORD wBorderWidth = 0;     // frame border width, twips (0 in the main record)
  WORD wNameCount = 0;
  DWORD dwNameBytes = 0;
  WORD wMarkCount = 0;
  DWORD dwReserved3 = 0;
};
static_assert(sizeof(HB_DOCDATA_HEAD) == 48);

// The document record as it stands in the block: the size word, then the
// image.  (Only the head is fixed.)
struct HB_DOCDATA {
  DWORD dwSize = 0;
  HB_DOCDATA_HEAD head;
};
static_assert(sizeof(HB_DOCDATA) == 52);

// One host style, its fixed part; the NUL-terminated UTF-16 name (w:name)
// follows it, and the records stand back to back after the document record's
// base path in host style number order (the first is style 1).
struct HB_STYLE {
  DWORD dwSize = 0;             // the whole record: 274 + wNameBytes
  WORD wType = 0;               // 1 paragraph style, 2 character style
  WORD wBuiltInValid = 0;       // 1 when wBuiltIn holds an index
  SHORT sBasedOn = 0;           // host style number of the parent, 0 none
  HB_CHAR_FORMAT_FULL charFormat{};
  SHORT sVertPos = 0;           // raised (+) or lowered (-), twips
  COLORREF crText = 0;
  COLORREF crShading = 0;
  HB_PARA_FORMAT_FULL paraFormat{};
  SHORT sNext = 0;              // next paragraph's style number, 0 this one
  WORD wNameBytes = 0;          // the terminator included
  DWORD dwAttributeMask = 0;    // character styles: hb::kStyleMask*; 0 and 0x1FF all
  DWORD dwReserved1 = 0;
  WORD wBuiltIn = 0;            // index among the built-in styles
  BYTE abReserved2[16] = {};
};
static_assert(sizeof(HB_STYLE) == 274);
namespace hb {
inline constexpr WORD kStyleParagraph = 1;
inline constexpr WORD kStyleCharacter = 2;
// Which run attributes a character style sets.
inline constexpr DWORD kStyleMaskFont = 0x1;
inline constexpr DWORD kStyleMaskSize = 0x2;
inline constexpr DWORD kStyleMaskBold = 0x4;
inline constexpr DWORD kStyleMaskItalic = 0x8;
inline constexpr DWORD kStyleMaskUnderline = 0x10;
inline constexpr DWORD kStyleMaskStrike = 0x20;
inline constexpr DWORD kStyleMaskPosition = 0x40;
inline constexpr DWORD kStyleMaskColor = 0x80;
inline constexpr DWORD kStyleMaskShading = 0x100;
inline constexpr DWORD kStyleMaskAll = 0x1FF;
}  // namespace hb

// ---------------------------------------------------------------------------
// Section records: u16 count, then HB_SECTION records back to back.  A record
// is its head (dwHeadSize bytes, of which at most 50 are read; missing fields
// keep the defaults below) and its parts in the order of the part flags.

struct HB_SECTION {
  DWORD dwTotalSize = 50;
  DWORD dwHeadSize = 50;
  WORD wParts = 0;            // hb::kSp*
  BYTE abReserved[4] = {};
  SHORT sHeaderDist = -1;
  SHORT sHeaderDistFirst = -1;
  SHORT sFooterDist = -1;
  SHORT sFooterDistFirst = -1;
  LONG lPageWidth = 0;        // 0: document default
  LONG lPageHeight = 0;
  SHORT sMarginLeft = -1;     // negative: document default
  SHORT sMarginTop = -1;
  SHORT sMarginRight = -1;
  SHORT sMarginBottom = -1;
  DWORD dwFlags = 0;          // hb::kSf*
  WORD wLinkHeader = 0;       // section whose story is used, 0 own
  WORD wLinkHeaderFirst = 0;
  WORD wLinkFooter = 0;
  WORD wLinkFooterFirst = 0;
};
static_assert(sizeof(HB_SECTION) == 50);

// Page block of a section record (28 bytes, when that many remain).
struct HB_SECTION_PAGE {
  WORD wColumns = 0;
  WORD wSeparator = 0;    // not 0: a line between the columns
  BYTE abCarried1[4] = {};
  LONG lSpacing = 0;      // spacing of equal-width columns
  BYTE abCarried2[16] = {};
};
static_assert(sizeof(HB_SECTION_PAGE) == 28);

struct HB_PAGE_BORDER {
  WORD wSize = 44;
  SHORT sWidthLeft = 0;
  SHORT sWidthTop = 0;
  SHORT sWidthRight = 0;
  SHORT sWidthBottom = 0;
  SHORT sSpaceLeft = 0;
  SHORT sSpaceTop = 0;
  SHORT sSpaceRight = 0;
  SHORT sSpaceBottom = 0;
  COLORREF crLeft = 0;
  COLORREF crTop = 0;
  COLORREF crRight = 0;
  COLORREF crBottom = 0;
  DWORD dwFlags = 0;
  BYTE abReserved[6] = {};
};
static_assert(sizeof(HB_PAGE_BORDER) == 44);

namespace hb {
// Part flags of a section record (HB_SECTION::wParts).
inline constexpr WORD kSpHeader = 0x0001;
inline constexpr WORD kSpHeaderFirst = 0x0002;
inline constexpr WORD kSpFooter = 0x0004;
inline constexpr WORD kSpFooterFirst = 0x0008;
inline constexpr WORD kSpObjectsEvenHeader = 0x0010;
inline constexpr WORD kSpObjectsEvenFooter = 0x0020;
inline constexpr WORD kSpEvenHeader = 0x0080;
inline constexpr WORD kSpObjectsHeader = 0x0100;
inline constexpr WORD kSpObjectsHeaderFirst = 0x0200;
inline constexpr WORD kSpObjectsFooter = 0x0400;
inline constexpr WORD kSpObjectsFooterFirst = 0x0800;
inline constexpr WORD kSpColumnWidths = 0x1000;
inline constexpr WORD kSpColumnSpacings = 0x2000;
inline constexpr WORD kSpPageBorder = 0x4000;
inline constexpr WORD kSpEvenFooter = 0x8000;
// Story slots s of a section record.
enum SectionSlot : int {
  kSlotHeader = 0,
  kSlotHeaderFirst = 1,
  kSlotFooter = 2,
  kSlotFooterFirst = 3,
  kSlotEvenHeader = 4,
  kSlotEvenFooter = 5,
  kSlotCount = 6,
};
// Section flags (HB_SECTION::dwFlags).
inline constexpr DWORD kSfEqualColumns = 0x00000020u;
inline constexpr DWORD kSfContinuous = 0x00000100u;
inline constexpr DWORD kSfNewPage = 0x00000200u;
inline constexpr DWORD kSfRestartPages = 0x00000400u;
inline constexpr DWORD kSfTakeOverSlot0 = 0x00010000u;  // << s
inline constexpr DWORD kSfLandscape = 0x40000000u;
inline constexpr DWORD kSfPortrait = 0x80000000u;
inline constexpr DWORD TakeOverFlag(int slot) noexcept { return kSfTakeOverSlot0 << slot; }
}  // namespace hb

// ---------------------------------------------------------------------------
// Settings record handed beside the document block (pointers and handles are
// 8 bytes; fields not named are neither read nor written).

struct HB_FILTER_SETTINGS {
  WORD wVersion = 0;
  BYTE abReserved1[2] = {};
  ULONGLONG pszLinkFolder = 0;   // const char16_t*
  ULONGLONG pszBasePath = 0;     // const char16_t*
  LONG lPageWidth = 0;
  LONG lPageHeight = 0;
  SHORT sMarginLeft = 0;
  SHORT sMarginTop = 0;
  SHORT sMarginRight = 0;
  SHORT sMarginBottom = 0;
  ULONGLONG hTitle = 0;          // HGLOBAL (flag 0x80)
  COLORREF crPage = 0;
  DWORD dwReserved2 = 0;
  BYTE abReserved3[142] = {};
  DWORD dwFlags = 0;             // offset 194, hb::kFs*
  BYTE abReserved4[12] = {};
  ULONGLONG pszFilePath = 0;     // offset 210, const char16_t*
  BYTE abReserved5[16] = {};
  DWORD dwInputSize = 0;         // offset 234
  ULONGLONG hdcReference = 0;    // offset 238, HDC
  BYTE abReserved6[14] = {};
  ULONGLONG hwndHost = 0;        // offset 260, HWND
  BYTE abReserved7[46] = {};
  ULONGLONG pszFieldTypes = 0;   // offset 314, NUL-separated list ended by ""
  BYTE abReserved8[28] = {};
  ULONGLONG hDocInfo = 0;        // offset 350, HGLOBAL (flag 0x2000000)
  ULONGLONG hUserProperties = 0; // offset 358, HGLOBAL (flag 0x8000000)
};
static_assert(sizeof(HB_FILTER_SETTINGS) == 366);
static_assert(offsetof(HB_FILTER_SETTINGS, pszLinkFolder) == 4);
static_assert(offsetof(HB_FILTER_SETTINGS, pszBasePath) == 12);
static_assert(offsetof(HB_FILTER_SETTINGS, lPageWidth) == 20);
static_assert(offsetof(HB_FILTER_SETTINGS, sMarginLeft) == 28);
static_assert(offsetof(HB_FILTER_SETTINGS, hTitle) == 36);
static_assert(offsetof(HB_FILTER_SETTINGS, crPage) == 44);
static_assert(offsetof(HB_FILTER_SETTINGS, dwReserved2) == 48);
static_assert(offsetof(HB_FILTER_SETTINGS, dwFlags) == 194);
static_assert(offsetof(HB_FILTER_SETTINGS, pszFilePath) == 210);
static_assert(offsetof(HB_FILTER_SETTINGS, dwInputSize) == 234);
static_assert(offsetof(HB_FILTER_SETTINGS, hdcReference) == 238);
static_assert(offsetof(HB_FILTER_SETTINGS, hwndHost) == 260);
static_assert(offsetof(HB_FILTER_SETTINGS, pszFieldTypes) == 314);
static_assert(offsetof(HB_FILTER_SETTINGS, hDocInfo) == 350);
static_assert(offsetof(HB_FILTER_SETTINGS, hUserProperties) == 358);

#pragma pack(pop)

// Offsets inside the head records that other code addresses directly.
static_assert(offsetof(HB_DOCDATA_HEAD, wTitleBytes) == 28);
static_assert(offsetof(HB_DOCDATA_HEAD, wBorderWidth) == 34);
static_assert(offsetof(HB_DOCDATA_HEAD, dwNameBytes) == 38);
static_assert(offsetof(HB_DOCDATA_HEAD, wMarkCount) == 42);
static_assert(offsetof(HB_STYLE, charFormat) == 10);
static_assert(offsetof(HB_STYLE, sVertPos) == 140);
static_assert(offsetof(HB_STYLE, crText) == 142);
static_assert(offsetof(HB_STYLE, crShading) == 146);
static_assert(offsetof(HB_STYLE, paraFormat) == 150);
static_assert(offsetof(HB_STYLE, sNext) == 244);
static_assert(offsetof(HB_STYLE, wNameBytes) == 246);
static_assert(offsetof(HB_STYLE, dwAttributeMask) == 248);
static_assert(offsetof(HB_STYLE, wBuiltIn) == 256);
static_assert(offsetof(HB_SECTION, dwFlags) == 38);
static_assert(offsetof(HB_SECTION, wLinkFooterFirst) == 48);
static_assert(offsetof(HB_PARA_FORMAT_EXT, wPrefixText) == 16);
static_assert(offsetof(HB_PARA_FORMAT_EXT, wBulletFont) == 22);
static_assert(offsetof(HB_PARA_FORMAT_EXT, crBorder) == 24);
static_assert(offsetof(HB_FLOAT_OBJECT, wNameId) == 44);
static_assert(offsetof(HB_FLOAT_OBJECT, lZOrder) == 46);
static_assert(offsetof(HB_FLOAT_OBJECT, dwPayload) == 56);
static_assert(offsetof(HB_PAGE_OBJECT, lY) == 10);
static_assert(offsetof(HB_PAGE_OBJECT, dwSize) == 22);
static_assert(offsetof(HB_PAGE_OBJECT, wScaleY) == 26);
static_assert(offsetof(HB_MARK, wNameId) == 19);
static_assert(offsetof(HB_MARK, bValue) == 14);
static_assert(offsetof(HB_FIELD, dwDataSize) == 10);
static_assert(offsetof(HB_CODE_PAGE, dwCodePage) == 16);
static_assert(offsetof(HB_CHAR_RUN, crShading) == 16);
static_assert(offsetof(HB_CELL_FORMAT, crShading) == 16);
static_assert(offsetof(HB_CELL_FORMAT_EXT, crLeft) == 4);
static_assert(offsetof(HB_PAGE_BORDER, dwFlags) == 34);

namespace hb {

// Flag word of the settings record (HB_FILTER_SETTINGS::dwFlags).
inline constexpr DWORD kFsTitle = 0x00000080u;
inline constexpr DWORD kFsBookmarkFields = 0x00000400u;
inline constexpr DWORD kFsFieldEvaluation = 0x00080000u;
inline constexpr DWORD kFsFieldTypesRead = 0x00100000u;
inline constexpr DWORD kFsDocInfo = 0x02000000u;
inline constexpr DWORD kFsBookmarkRanges = 0x04000000u;
inline constexpr DWORD kFsUserProperties = 0x08000000u;

// HB_DOC_INFO: six NUL-terminated UTF-16 strings back to back, then one more
// NUL.
enum DocInfoString : int {
  kDiCreated = 0,
  kDiModified = 1,
  kDiCreator = 2,
  kDiSubject = 3,
  kDiApplication = 4,
  kDiKeywords = 5,
  kDiCount = 6,
};

// HB_USER_PROPERTIES: per property name U+0001 type U+0001 U+0001 value
// U+0000; one more U+0000 ends the list.
inline constexpr char16_t kUpSeparator = 1;

// Sizes of the variable-layout pieces.
inline constexpr std::size_t kDocHeaderSize = sizeof(HB_DOC_HEADER);
inline constexpr std::size_t kTableHeaderSize = sizeof(HB_TABLE_HEADER);
inline constexpr std::size_t kSectionHeadMax = sizeof(HB_SECTION);
inline constexpr std::size_t kDocDataHeadSize = sizeof(HB_DOCDATA_HEAD);
inline constexpr std::size_t kMinHostBlockSize = 15;  // more than 14 bytes

}  // namespace hb
