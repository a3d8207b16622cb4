// Bookmarks on export: the boundary table of a story.
//
// A story's bookmark ranges (HB_MARK records of the document record, or of a
// header's or footer's block) become start and end entries in writing order,
// properly nested.  Every mark takes a package-unique name (the root
// exporter's name list, through MakeExportBookmarkName) and a w:id from the
// root exporter's bookmark id counter, which bookmark fields share.  The body
// writer and the table writers take the entries with a cursor as the text
// reaches their positions (story character counts: an entry at p is written
// before the character that follows the first p characters).
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "hostdoc/string_list.h"
#include "platform/types.h"

struct CDocDataView;

// One boundary: the start or the end of a bookmark.
struct FE_BOOKMARK_ENTRY {
  static constexpr BYTE kEnd = 0x1;
  LONG position = -1;  // -1: no entry
  DWORD nameId = 0;    // in the root exporter's name list
  LONG bookmarkId = 0; // the w:id written
  BYTE flags = 0;
  // An end entry's: the table nesting level at which its start was written.
  LONG value = 0;

  bool IsEnd() const noexcept { return (flags & kEnd) != 0; }
  bool Missing() const noexcept { return position == -1; }
};

// The root exporter's registers that marks take their names and ids from.
struct FE_BOOKMARK_NAMING {
  CStringList* names = nullptr;
  std::uint32_t* generated = nullptr;  // counter of generated names
  LONG* ids = nullptr;                 // bookmark id counter
};

class CBookmarkBoundaryTable {
 public:
  // Builds the table from the marks of a document record (the bounded view:
  // no marks when they do not fit in it), whose names the list holds; `out`
  // is the first entry, or no entry.
  void LoadFromDocData(const CDocDataView& record, const CStringList& storyNames,
                       const FE_BOOKMARK_NAMING& naming, FE_BOOKMARK_ENTRY& out);
  // Builds the table from `count` 37-byte HB_MARK records.  Each mark, in
  // the given order, takes a name and an id; it goes at the end when it
  // starts at or after the end of the last mark placed there, right after
  // the start of the mark placed before it when it lies inside that one, at
  // the front when it ends at or before the first entry, or else between
  // the two neighbouring entries around it; a mark that fits nowhere (it
  // crosses one placed before it) and a mark that ends before it starts are
  // left out, their name and id spent.  Ties keep the writing order so
  // made.  `out` is the first entry.
  void Build(const BYTE* marks, std::size_t count, const CStringList& storyNames,
             const FE_BOOKMARK_NAMING& naming, FE_BOOKMARK_ENTRY& out);
  // The entry at the cursor, which then advances; false, with no entry, at
  // the end.
  bool Next(FE_BOOKMARK_ENTRY& out);
  // Keeps `value` in the end entry of the bookmark that `entry` starts;
  // false when the table has none.
  bool SetValue(const FE_BOOKMARK_ENTRY& entry, LONG value);
  void Clear() noexcept;

  bool Empty() const noexcept { return entries_.empty(); }
  const std::vector<FE_BOOKMARK_ENTRY>& Entries() const noexcept { return entries_; }

 private:
  std::vector<FE_BOOKMARK_ENTRY> entries_;
  std::size_t cursor_ = 0;
  // Name ids are unique in the root's list: each end entry by its name id.
  std::unordered_map<DWORD, std::size_t> ends_;
};

// An exporter's bookmarks: its story's table and the entry that comes next;
// in the root exporter also the registers that nested exporters share (the
// package's bookmark and object names, the counter of generated names, the
// bookmark id counter).
struct FE_BOOKMARK_STATE {
  CBookmarkBoundaryTable table;
  FE_BOOKMARK_ENTRY next;
  CStringList names;
  std::uint32_t generated = 0;
  LONG ids = 0;
  // The bookmark field being written: whether its start was written.
  bool fieldStarted = false;
};
