// The objects a story buffer carries: inline objects and floating shapes.
// Only the members the story and block code touch are here; the drawing
// import extends them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/types.h"

class CStringList;
class CFTXTB;
namespace flt {
class CDocData;
}

// An inline object of a story; it stands in the text as the character 1.
class CFObj {
 public:
  virtual ~CFObj() = default;
  LONG position = 0;   // character position in the story buffer (1-based)
  WORD linkIndex = 0;  // hyperlink target, 1-based in the name list in use
  WORD flags = 0;      // 0x80: the link index is set
};

// A floating object anchored in a story (also a text frame).
class CFIShape {
 public:
  virtual ~CFIShape() = default;

  static constexpr DWORD kGroupSharesAnchor = 0x1;
  static constexpr DWORD kSkipped = 0x10;
  static constexpr DWORD kRestartText = 0x2000;
  static constexpr DWORD kObjectCharTested = 0x4000;

  // Gives this shape's anchor to every child, recursing into child groups.
  void SetChildrenAnchorParagraph();
  // True when the shape carries the text of a text frame.
  virtual bool HasFrameText() const { return false; }
  // With the restart flag set: clears it and empties the text chunks.
  void RestartText();
  // True when a story of `charCount` characters (its end mark alone) is not
  // worth a frame: no text chunk yet and a kind that does not keep empty
  // text.
  bool SkipsEmptyText(DWORD charCount) const;

  DWORD flags = 0;
  LONG anchor = 0;
  int level = 0;
  std::int32_t shapeKind = 0;  // 1, 24 and 202 keep empty text
  std::int32_t width = 0;      // twips; the text width of its story
  std::vector<std::shared_ptr<CFIShape>> children;
  // The blocks of the frame's story, and its own document record for the
  // story's marks (none until the frame has one).
  std::vector<std::shared_ptr<CFTXTB>> textChunks;
  std::shared_ptr<flt::CDocData> docData;
};

using ObjectList = std::vector<std::shared_ptr<CFObj>>;
using ShapeList = std::vector<std::shared_ptr<CFIShape>>;

// Size of one entry of a block's object extension.
inline constexpr std::size_t kObjectExtensionBytes = 42;

// For each object with a link index: sets its link flag and replaces the
// index (1-based in the document name list) by its id in the block name
// list, 0 when out of range.
void ResolveObjectLinks(ObjectList& objects, const CStringList& documentNames,
                        CStringList& blockNames);

// Writes one 42-byte entry per object, the link index at entry offset 8 and
// the rest zero; returns the address after.
BYTE* WriteObjectLinkIndexes(BYTE* destination, const ObjectList& objects);
