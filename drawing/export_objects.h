// The descriptors the export makes of the host object records before it
// writes any part: one per record, in text order, in four lists (inline and
// floating, of the main story and of the headers and footers), with the
// package parts that carry their pictures and custom XML.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drawing/export_frames.h"
#include "hostdoc/records.h"
#include "package/opc.h"
#include "platform/types.h"
#include "runtime/memory.h"

// One host object record.
struct FE_OBJECT {
  enum Kind : std::int32_t { kPlain = -1, kPicture = 0, kTextFrame = 1, kOleObject = 2 };
  // Custom kinds of pictures with custom data.
  enum Custom : std::int32_t { kNoCustom = -1, kBarcode = 0, kChart = 1, kDrawing = 2 };

  explicit FE_OBJECT(std::int32_t k = kPlain) : kind(k) {}
  virtual ~FE_OBJECT() = default;
  FE_OBJECT(const FE_OBJECT&) = delete;
  FE_OBJECT& operator=(const FE_OBJECT&) = delete;

  HB_FLOAT_OBJECT head{};  // in the floating form, also for inline objects
  bool floating = false;
  // The story the object belongs to: its page entry (0 the main story), its
  // slot (-1 the main story) and its text block (1-based).
  std::int32_t section = 0;
  std::int32_t slot = -1;
  UINT block = 0;
  DWORD nameId = 0;  // in the root exporter's names
  DWORD order = 0;   // drawing-order number, 0 none
  std::int32_t kind = kPlain;
};

// A picture, also the preview of a chart, barcode or stored drawing.
struct FE_PICTURE : FE_OBJECT {
  FE_PICTURE() : FE_OBJECT(kPicture) {}
  CFRIdOwner ids{2};        // 0 the picture part, 1 the custom XML part
  std::u16string partName;  // the picture part, or the linked picture's path
  std::u16string linkPath;  // empty for an embedded picture
  const BYTE* customData = nullptr;  // the record's custom-data head, when it has data
  std::u16string customPart;
  std::int32_t customKind = kNoCustom;
  CByteBuffer placeholder;  // the picture of a record without picture data
};

// A text frame (also the page frame): its small host document and the
// descriptors of the objects inline in its text.
struct FE_FRAME_OBJECT : FE_OBJECT {
  FE_FRAME_OBJECT() : FE_OBJECT(kTextFrame) { frame.inlineChildren = &inlineChildren; }
  FE_TEXTFRAME frame;
  std::vector<std::unique_ptr<FE_OBJECT>> inlineChildren;
  bool pageFrame = false;
};

// Finds the frame document's document record after its text blocks (or
// after its document-level records): false, with no record, when the
// document is damaged or has none.
bool LocateDocData(FE_TEXTFRAME& frame, const BYTE* limit);

// The points of a length in twips as a default output stream prints them:
// six significant digits, no trailing zeros, '.' always (1445 gives 72.25).
std::u16string TwipsToPoints(std::int64_t twips);

// "left", "right" or "center" by the head's position flags.
const char16_t* VmlHorizontalPosition(DWORD flags);

// The lists and their cursors, addressed by list (0 main, 1 headers and
// footers) and floating flag; the running counters of the part names and
// of the drawing order.
struct FE_OBJECT_LISTS {
  std::vector<std::unique_ptr<FE_OBJECT>> lists[2][2];
  std::size_t cursors[2][2] = {};
  DWORD images = 0;
  DWORD customXml = 0;
  DWORD orderCounter = 1000000;
  DWORD frameOrderCounter = 1;
};

// The content type of a picture head's file-type field (its bytes up to a
// NUL, ASCII case folded) and the extension its part is named with; -1 when
// the type is not one the package takes.
std::int32_t ImageTypeFromExtension(const BYTE (&field)[4], std::u16string& extension);

// The drawing-order numbers of the floating objects: the header and footer
// objects (sorted within each story) and the main story's, each with a
// non-zero z-order, in ascending z-order with objects behind the text last.
void OrderFloatingObjects(std::vector<FE_OBJECT*>& headers, std::vector<FE_OBJECT*>& main);

// The file-name part of a link path: after the last backslash.
std::u16string LinkFileName(std::u16string_view path);
