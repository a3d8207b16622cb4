// The records of the drawing objects a story holds while it is read.
//
// Every object the drawing import meets (a DrawingML picture, shape, group
// or canvas; a VML shape, group, text box or picture; an OLE object) has a
// shape record, CFIShape, and the host object that will be written for it,
// CFObj.  Shape records form a tree per drawing: the top-level record (the
// anchor or inline of a DrawingML drawing, a top-level VML shape or group)
// holds the records of the members of groups and canvases as children.  A
// finished object goes, by its end handler, to one of three lists:
//   - the story's inline-object list (CSubDoc::InlineObjects): its CFObj,
//     in text order, at its object character (U+0001);
//   - the importer's floating-object list: its CFObj, with the record's
//     object list index pointing into it, and the drawing's top-level record
//     appended to the story's floating-shape list (CSubDoc::FloatingObjects);
//   - for text frames only the top-level record, to the floating-shape list.
// Everything else is dropped when its drawing ends.  The host object records
// are written from these lists when the story's blocks are written (inline
// objects) and when the output is assembled (floating shapes).
//
// Ownership: children, the object and the models are shared; the parent
// pointer does not own.  Trees are at most as deep as the element nesting
// of the part (the reader's depth limit), and they are walked and released
// without recursion.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"
#include "runtime/memory.h"

class CStringList;
class CFTXTB;
namespace flt {
class CDocData;
}
namespace ooxml {
class CAnchor;
class CInline;
class CWordprocessingShape;
class CWordprocessingGroup;
class CWordprocessingCanvas;
class CPicture;
}  // namespace ooxml

// Host object kinds.
inline constexpr DWORD kObjectImage = 0x8000;    // HO_IMAGE
inline constexpr DWORD kObjectOle = 0x8001;      // HO_OLE
inline constexpr DWORD kObjectFrame = 0x8007;    // HO_FRAME
inline constexpr DWORD kObjectChart = 0x8009;    // HO_CHART
inline constexpr DWORD kObjectBarcode = 0x8010;  // HO_BARCODE
inline constexpr DWORD kObjectDrawing = 0x8011;  // HO_DRAWING

// The host object of one drawing object.
class CFObj {
 public:
  // Flags.
  static constexpr DWORD kNoMove = 0x8;
  static constexpr DWORD kNoResize = 0x10;
  static constexpr DWORD kUnknownFormat = 0x20;
  static constexpr DWORD kLinkResolved = 0x80;     // name id now in the block's names
  static constexpr DWORD kPlaceableHeader = 0x400;  // picture bytes begin with one
  static constexpr DWORD kDrawingMl = 0x800;
  // The 22-byte placeable-metafile header.
  static constexpr DWORD kPlaceableKey = 0x9AC6CDD7u;
  static constexpr std::size_t kPlaceableHeaderBytes = 22;

  CFObj() { SetDefaults(); }
  virtual ~CFObj() = default;

  // Kind, ids and preview frame 0; content type -1; scales 100 and 100;
  // version 100; the data word 16; the placeable header zeroed with its key;
  // preview address and size, position and the word after it 0; colour
  // 0xFF000000 (none); extent, OLE index and flags 0.  Strings and buffers
  // are left alone.
  void SetDefaults();
  // Empties the image part, the link target, the data, the link path and
  // the preview, then SetDefaults.
  void Reset();
  // Flag 0x20 set when the link path is exactly "Unknown Format", cleared
  // otherwise; returns whether it was set.
  bool MarkUnknownFormat();
  // For a picture whose bytes could not be read: nothing when it has
  // preview bytes, a link path or an OLE index.  With a width and a height a
  // placeholder metafile (a framed rectangle when `outlineOnly` is set or no
  // colour is known, else one filled with the colour) becomes its preview,
  // content type 56 (image/x-wmf); without them its link path becomes
  // "Unknown Format" with flag 0x20.
  void MakePlaceholderPicture();

  DWORD kind = 0;     // 0 (written as an image) or one of the kinds above
  DWORD shapeId = 0;  // copy of the record's
  DWORD nameId = 0;   // 1-based in the document names; the block's once resolved
  // Preview frame: left, top, right, bottom, horizontal and vertical
  // resolution (tenths of dots per inch).
  std::int32_t previewFrame[6] = {};
  std::u16string imagePart;   // package part of an embedded picture
  std::u16string linkTarget;  // a:hlinkClick target; emptied once a field holds it
  std::int32_t contentType = -1;  // ContentTypeIndex, -1 unknown
  DWORD scaleX = 100;  // the two header values of the host record
  DWORD scaleY = 100;
  DWORD version = 100;  // of a HostWidget object
  DWORD dataWord = 16;
  DWORD dataSize = 0;
  CByteBuffer data;  // custom XML, stored DrawingML or the OLE storage
  BYTE placeable[kPlaceableHeaderBytes] = {};
  std::u16string linkPath;  // a linked picture; "Unknown Format" when unreadable
  CByteBuffer preview;      // placeholder or OLE preview metafile
  const BYTE* previewAddress = nullptr;
  DWORD previewSize = 0;
  LONG position = 0;  // 1-based position of the object character or anchor
  DWORD positionWord = 0;
  DWORD outlineOnly = 0;  // a placeholder is drawn as an outline
  COLORREF color = 0xFF000000u;
  std::int32_t width = 0;  // twips
  std::int32_t height = 0;
  DWORD oleIndex = 0;  // 1-based in the importer's OLE list, 0 none
  DWORD flags = 0;
};

// The shape record of one drawing object.
class CFIShape {
 public:
  // Flags; a new record starts with kStroked | kFilled.
  static constexpr DWORD kGroup = 0x1;  // has (or will have) children sharing its anchor
  static constexpr DWORD kGroupSharesAnchor = kGroup;
  static constexpr DWORD kFloating = 0x4;        // top-level floating object
  static constexpr DWORD kInline = 0x8;
  static constexpr DWORD kSkipped = 0x10;        // dropped, nothing reaches the host
  static constexpr DWORD kHeaderFloating = 0x20;  // floating, made in a header or footer
  static constexpr DWORD kCharLike = 0x40;       // VML shape that behaves as a character
  static constexpr DWORD kBehindText = 0x80;
  static constexpr DWORD kStroked = 0x100;
  static constexpr DWORD kLayoutInCell = 0x200;
  static constexpr DWORD kFilled = 0x400;
  static constexpr DWORD kRestartText = 0x2000;      // next flushed text restarts the frame's
  static constexpr DWORD kObjectCharTested = 0x4000;  // set by the frame hand-over
  static constexpr DWORD kFrameHanded = 0x8000;
  static constexpr DWORD kNameHanded = 0x10000;   // VML: name id handed to the host names
  static constexpr DWORD kNameChecked = 0x20000;  // checked against the ignore prefix
  static constexpr DWORD kPlaced = 0x40000;
  static constexpr DWORD kNoMove = 0x80000;
  static constexpr DWORD kNoResize = 0x100000;
  static constexpr DWORD kVmlOle = 0x800000;
  static constexpr DWORD kTextBoxXml = 0x1000000;  // textBoxXml holds the captured content
  static constexpr DWORD kChild = 0x2000000;
  static constexpr DWORD kOwnGraphic = 0x4000000;  // the drawing's graphic made top-level
  static constexpr DWORD kWrapGiven = 0x8000000;
  static constexpr DWORD kDrawingMl = 0x10000000;  // found by shape id, not name id
  static constexpr DWORD kCanvas = 0x20000000;
  static constexpr DWORD kNewRecordFlags = kStroked | kFilled;

  // Horizontal and vertical alignments, relations and wraps.
  static constexpr std::int32_t kUnset = -1;
  static constexpr std::int32_t kUnsetPercent = INT32_MIN;  // 0x80000000
  static constexpr DWORD kWrapTopBottom = 1;
  static constexpr DWORD kWrapSquare = 2;
  static constexpr DWORD kWrapNone = 3;
  static constexpr DWORD kWrapTight = 4;
  static constexpr DWORD kWrapThrough = 5;

  CFIShape() { SetDefaults(); }
  virtual ~CFIShape();
  CFIShape(const CFIShape&) = delete;
  CFIShape& operator=(const CFIShape&) = delete;

  // The defaults of every value field: kind, shape type, level and index 0,
  // source element -1, no parent, ids and both rectangles 0, flags 0x500,
  // insets 144/72/144/72, distances 180/0/180/0, fill colour 0x80000000,
  // both colours 0xFFFFFF, fill type 0, line width 15, alignments and
  // relations -1, percent offsets unset, wrap 3, z-order 0, opacity
  // 0x10000, coordinate origin 0/0 and size 1000/1000, the creation words
  // and the placement results 0.  Lists and references are left alone.
  void SetDefaults();

  // Every child: parent := this, index in parent := its 1-based position;
  // empty entries leave the list.
  void RenumberChildren();
  // Per axis: an unset relation becomes 2 (column, paragraph); a set
  // alignment unsets the percent offset; with both unset the alignment
  // becomes 0 (the offset applies).
  void NormalizePosition();
  // True when `limit` is at least the bottom and the height; otherwise the
  // record is marked skipped and the result is false.
  bool CheckHeaderExtent(std::int32_t limit);
  // From the shapetype `other` (not this record): kind, the text-box and
  // wrap flags, shape type, object list index, distances, colours, fill
  // type, line width, the text-box content and the placement words.
  void CopyFromShapetype(const CFIShape& other);
  // True when the record carries frame text: text chunks, and the
  // character-like or inline flag.
  bool HasFrameText() const;
  // Gives this record's anchor position to every descendant.
  void SetChildrenAnchorParagraph();
  // With the restart flag set: clears it and empties the text chunks.
  void RestartText();
  // True when a story of `charCount` characters (its end mark alone) is not
  // worth a frame: no text chunk yet and a shape type that does not keep
  // empty text (1, 24 and 202 keep it).
  bool SkipsEmptyText(DWORD charCount) const;
  // The captured text-box content, and dropping it.
  void SetTextBoxXml(std::u16string xml);
  void ClearTextBoxXml() noexcept;

  DWORD kind = 0;       // host object kind once decided
  DWORD shapeType = 0;  // VML o:spt: 1 rectangle, 2 rounded, 3 oval, 75 picture, 202 text box
  std::int32_t sourceElement = -1;  // ElementIndex of pic, wgp, wpc or wsp
  CFIShape* parent = nullptr;
  std::int32_t level = 0;   // 1 for a top-level record
  DWORD indexInParent = 0;  // 1-based
  std::vector<std::shared_ptr<CFIShape>> children;
  std::shared_ptr<ooxml::CAnchor> anchorModel;
  std::shared_ptr<ooxml::CInline> inlineModel;
  std::shared_ptr<ooxml::CWordprocessingShape> shapeModel;
  std::shared_ptr<ooxml::CWordprocessingGroup> groupModel;
  std::shared_ptr<ooxml::CWordprocessingCanvas> canvasModel;
  std::shared_ptr<ooxml::CPicture> pictureModel;
  // The blocks of the frame's story, and its own document record for the
  // story's marks (none until the frame has one).
  std::vector<std::shared_ptr<CFTXTB>> textChunks;
  std::shared_ptr<flt::CDocData> docData;
  std::shared_ptr<CFObj> object;
  DWORD objectListIndex = 0;  // 1-based in the importer's floating objects, 0 none
  DWORD shapeId = 0;          // docPr / cNvPr id
  DWORD nameId = 0;           // 1-based in the document names
  DWORD flags = kNewRecordFlags;
  // Frame in twips: of an anchored object against its relations, of an
  // inline object 0, 0, width, height.
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  // A group's child coordinate rectangle.
  std::int32_t childLeft = 0;
  std::int32_t childTop = 0;
  std::int32_t childRight = 0;
  std::int32_t childBottom = 0;
  std::int32_t insetLeft = 144;
  std::int32_t insetTop = 72;
  std::int32_t insetRight = 144;
  std::int32_t insetBottom = 72;
  std::int32_t distLeft = 180;
  std::int32_t distTop = 0;
  std::int32_t distRight = 180;
  std::int32_t distBottom = 0;
  DWORD reservedWord = 0;
  COLORREF fillColor = 0x80000000u;
  DWORD color1 = 0xFFFFFF;
  DWORD color2 = 0xFFFFFF;
  DWORD fillType = 0;  // VML fill type code
  DWORD lineWidth = 15;  // twips
  // 0 none (the offset applies), 1 left, 2 center, 3 right, 4 inside, 5 outside.
  std::int32_t alignH = kUnset;
  // 0 margin, 1 page, 2 column, 3 character, 4 left margin, 5 right margin,
  // 6 inner margin area, 7 outer margin area.
  std::int32_t relationH = kUnset;
  std::int32_t percentH = kUnsetPercent;
  // 0 none, 1 top, 2 center, 3 bottom, 4 inside, 5 outside.
  std::int32_t alignV = kUnset;
  // 0 margin, 1 page, 2 paragraph, 3 line, 4 top margin, 5 bottom margin,
  // 6 inner margin area, 7 outer margin area.
  std::int32_t relationV = kUnset;
  std::int32_t percentV = kUnsetPercent;
  DWORD wrap = kWrapNone;
  std::int32_t zOrder = 0;  // relativeHeight, z-index
  DWORD opacity = 0x10000;  // 16.16, opaque
  DWORD words[4] = {};
  std::int32_t originX = 0;  // VML coordorigin
  std::int32_t originY = 0;
  std::int32_t sizeX = 1000;  // VML coordsize
  std::int32_t sizeY = 1000;
  // The captured w:txbxContent (flag 0x1000000 says it is held).
  std::optional<std::u16string> textBoxXml;
  // What the importer was reading when the record was made.
  DWORD storyKind = 0;
  DWORD headerSlot = 0;
  DWORD sectionIndex = 0;
  // Story character count + 1 at creation; of an inline object the
  // position of its object character.
  LONG anchor = 0;
  // Written by the placement of the hand-over: placed x, placed y,
  // position flags and one more word.
  std::int32_t placement[4] = {};
  // The text width of a text-box story (twips), written back by its replay.
  std::int32_t width = 0;
};

using ObjectList = std::vector<std::shared_ptr<CFObj>>;
using ShapeList = std::vector<std::shared_ptr<CFIShape>>;

// Depth-first search of the records of `list` and their children (each
// record's children right after it): with `drawingml` the first record of
// that shape id with flag 0x10000000; otherwise, for a key other than 0, the
// first record of that name id without the flag.
CFIShape* FindShapeById(const ShapeList& list, DWORD key, bool drawingml);

// Size of one entry of a block's object extension.
inline constexpr std::size_t kObjectExtensionBytes = 42;

// For each object with a name id: sets its link flag and replaces the id
// (1-based in the document name list) by its id in the block name list, 0
// when out of range.
void ResolveObjectLinks(ObjectList& objects, const CStringList& documentNames,
                        CStringList& blockNames);

// Writes one 42-byte entry per object, the name id at entry offset 8 and the
// rest zero; returns the address after.
BYTE* WriteObjectLinkIndexes(BYTE* destination, const ObjectList& objects);

// The placeholder metafiles of a picture that could not be read, `cx` by
// `cy` twips (one logical unit a twip): a rectangle filled with the colour
// (76 bytes) or an outlined one (58 bytes).  The buffer holds exactly the
// metafile afterwards.
void MakeFilledRectWmf(CByteBuffer& buffer, std::int32_t cx, std::int32_t cy, COLORREF color);
void MakeFramedRectWmf(CByteBuffer& buffer, std::int32_t cx, std::int32_t cy);

// True when the bytes are more than 87, begin with the EMF header record
// type 1 and carry the signature " EMF" at offset 40.
bool IsEmfHeader(const BYTE* bytes, std::size_t size);
