// The drawing import's state in the importer: the current shape record and
// object, the drawing being read, the floating objects and OLE records of
// the whole read, and what the picture loaders remember per relationship.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <unordered_map>

#include "drawing/story_objects.h"
#include "platform/gdi.h"
#include "platform/types.h"

// One embedded OLE object tied to the picture that previews it, from a
// DrawingML w:objectEmbed or a VML o:OLEObject.  A CFObj's OLE index is
// 1-based into the importer's list of these.
struct FI_OLE_RECORD {
  DWORD shapeKey = 0;  // DrawingML shape id, or the name id of the VML shape id
  std::int32_t type = 0;        // 0 Embed, 1 Link, -1 other
  std::int32_t drawAspect = 0;  // 0 content, 1 icon, -1 other
  std::int32_t relationshipType = -1;  // RelationshipTypeIndex of r:id
  std::u16string partName;             // absolute name of the embedding part
  DWORD drawingMl = 0;                 // 1 for w:objectEmbed
};

// A picture relationship of the part being read, resolved once: the
// absolute part name and its content type (`resolved` false until then).
struct FI_RESOLVED_TARGET {
  bool resolved = false;
  std::u16string partName;  // empty when the target leaves the package
  std::int32_t contentType = -1;
};

// The image parts read last for the records being written: the ones met
// twice with their bytes.
struct FI_PICTURE_CACHE {
  static constexpr std::size_t kEntries = 8;
  static constexpr std::uint32_t kMaxBytes = 1u << 20;
  struct Entry {
    std::u16string name;  // the part met, empty for none
    bool held = false;    // its bytes are kept
    std::vector<std::uint8_t> bytes;
  };
  Entry entries[kEntries];
  std::size_t next = 0;
};

class CSubDoc;

// The records of a story's floating shapes (with their children) by shape
// id or name id, and its inline objects by shape id, for the OLE records
// that attach to objects already finished.  Entries are indexed as the
// lists grow; a list that shrank or changed is indexed again.
struct FI_STORY_OBJECT_INDEX {
  const CSubDoc* story = nullptr;
  std::size_t floatingCount = 0;
  std::shared_ptr<CFIShape> lastFloating;  // keeps the last indexed entry's address unique
  std::unordered_map<std::uint64_t, CFIShape*> shapes;  // FI_DRAWING_STATE::OleKey
  std::size_t inlineCount = 0;
  std::shared_ptr<CFObj> lastInline;
  std::unordered_map<DWORD, CFObj*> objects;
};

struct FI_DRAWING_STATE {
  // Option bit: the OLE-record handlers do nothing.
  static constexpr DWORD kNoOleRecords = 0x10000;
  // The key of the OLE index: a shape key and its origin.
  static constexpr std::uint64_t OleKey(DWORD key, bool drawingml) {
    return (std::uint64_t{key} << 1) | (drawingml ? 1u : 0u);
  }

  DWORD options = 0;
  // The record the current element belongs to, its parent, and its object.
  CFIShape* current = nullptr;
  // The text box whose story is being replayed, null otherwise.
  CFIShape* textBox = nullptr;
  CFIShape* parent = nullptr;
  CFObj* object = nullptr;
  // The top-level record of the drawing being read.
  std::shared_ptr<CFIShape> topLevel;
  // Floating objects of the whole read, in the order they were finished.
  ObjectList floatingObjects;
  // Records made from v:shapetype, and the records saved while one is read.
  ShapeList shapetypes;
  std::vector<CFIShape*> savedShapes;
  std::vector<FI_OLE_RECORD> oleRecords;
  // The 1-based position of the first OLE record of each key.
  std::unordered_map<std::uint64_t, DWORD> oleIndex;
  // Incremented before each OLE host record is written.
  DWORD oleCounter = 0;
  // Counts of the story's floating shapes and of the floating objects when
  // a w:object or w:pict began, and the stored extent of a w:object.
  std::size_t storyFloatCount = 0;
  std::size_t floatObjectCount = 0;
  std::int32_t objectExtentX = 0;
  std::int32_t objectExtentY = 0;
  // The picture relationships of the part being read, by position.
  std::vector<FI_RESOLVED_TARGET> targets;
  FI_STORY_OBJECT_INDEX storyObjects;
};

// Converts an enhanced metafile into a Windows metafile handle, null when it
// cannot: `frame` receives the bounds (left, top, right + 1, bottom + 1) and
// the horizontal and vertical resolution in tenths of dots per inch, from
// the picture frame when it has a width, else from the reference device.
plat::HMETAFILE ConvertEmfToWmf(const BYTE* bytes, std::size_t size, std::int32_t (&frame)[6]);
