// Field records and bookmark ranges as the story buffer keeps them.  The
// field subsystem fills them; the story buffer only stores, moves and
// renumbers them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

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

// The importer's record of one bookmark of the story being read, from its
// w:bookmarkStart to the story's end, when it is settled (FlushBookmarks).
struct CBookmarkRange {
  // Flag bits.
  static constexpr DWORD kOpen = 0x1;           // no end seen yet
  static constexpr DWORD kHidden = 0x2;         // a hidden name
  static constexpr DWORD kColumn = 0x4;         // a column bookmark the host keeps as a range
  static constexpr DWORD kExportPrefix = 0x8;   // the name carries the export prefix
  static constexpr DWORD kColFirst = 0x10;
  static constexpr DWORD kColLast = 0x20;
  static constexpr DWORD kEmpty = 0x40;         // end = start
  static constexpr DWORD kRemoved = 0x80;       // its text was removed with its paragraphs
  // Ranges with any of these never become marks and lose their field.
  static constexpr DWORD kUnsettled = kOpen | kHidden | kColumn;

  std::u16string name;  // as read, prefixes included
  LONG id = 0;          // w:id
  // Story character counts at w:bookmarkStart and w:bookmarkEnd: the count
  // before the range's first character and after its last.
  LONG start = 0;
  LONG end = 0;
  DWORD flags = 0;
  DWORD fieldId = 0;  // the bookmark field made at the start, 0 none
};

// The bookmarks of the story being read, in the order of their starts, and
// their w:id index: a start whose id is recorded already, and an end, find
// their range by one lookup.
class CBookmarkRanges {
 public:
  std::size_t Size() const noexcept { return ranges_.size(); }
  bool Empty() const noexcept { return ranges_.empty(); }
  CBookmarkRange& operator[](std::size_t i) noexcept { return ranges_[i]; }
  const CBookmarkRange& operator[](std::size_t i) const noexcept { return ranges_[i]; }
  std::vector<CBookmarkRange>::iterator begin() noexcept { return ranges_.begin(); }
  std::vector<CBookmarkRange>::iterator end() noexcept { return ranges_.end(); }
  // The first range recorded with this w:id; null when there is none.
  CBookmarkRange* Find(LONG id) noexcept {
    const auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : &ranges_[it->second];
  }
  // Appends a range whose id is not recorded yet.
  void Add(CBookmarkRange range) {
    byId_.emplace(range.id, ranges_.size());
    ranges_.push_back(std::move(range));
  }
  // The range leaves the story: it is marked removed and its id is free
  // again, so that the other ranges keep their places.
  void Remove(std::size_t i) {
    CBookmarkRange& r = ranges_[i];
    if (r.flags & CBookmarkRange::kRemoved) return;
    r.flags |= CBookmarkRange::kRemoved;
    const auto it = byId_.find(r.id);
    if (it != byId_.end() && it->second == i) byId_.erase(it);
  }
  void Clear() noexcept {
    ranges_.clear();
    byId_.clear();
  }

 private:
  std::vector<CBookmarkRange> ranges_;
  std::unordered_map<LONG, std::size_t> byId_;
};
