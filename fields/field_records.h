// Field records and bookmark ranges as the story buffer keeps them.  The
// field subsystem fills them; the story buffer only stores, moves and
// renumbers them.
#pragma once

#include <cstdint>

#include "platform/types.h"

// Descriptor from which a host field record is added to a story.
struct HB_FIELD_INFO {
  DWORD id = 0;
  DWORD kind = 0;
  DWORD parameter = 0;
  DWORD dataSize = 0;    // bytes of data in the record
  DWORD copySize = 0;    // bytes to copy from data (0: all of dataSize)
  const BYTE* data = nullptr;
};

// Size of the head of a host field record: id, kind, three reserved bytes,
// parameter, data size.
inline constexpr std::size_t kFieldHeadBytes = 14;

// Field kinds the story code tests.
inline constexpr BYTE kFieldKindPage = 3;
inline constexpr BYTE kFieldKindBookmark = 4;
inline constexpr BYTE kFieldKindCode = 7;

// The importer's record of one bookmark range; end 0 while it is open.
struct CBookmarkRange {
  LONG start = 0;
  LONG end = 0;
  WORD nameId = 0;
};
