// A story's lists of host field records (HB_FIELD: a 14-byte head, then its
// data, back to back), and the one way to walk them.
//
// Every code that reads a field list walks it with CFieldRecords, so that a
// record is measured and checked in one place and a damaged list fails the
// same way wherever it is read:
//
//   for (const SD_FIELD_RECORD& r : CFieldRecords(story.OtherFields()))
//     if (r.id == id) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "fields/field_records.h"
#include "platform/types.h"
#include "runtime/growing_bytes.h"

// How many records of each id a field list holds, so that adding a record
// or removing the one added last does not walk the list.  Built at the first
// such use; it describes the list while the list keeps the size and count it
// was made for, and every edit that rewrites or moves records forgets it.
struct SD_FIELD_ID_INDEX {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::uint32_t> records;  // per id; empty while not built
  std::size_t bytes = 0;               // list size described
  DWORD count = 0;                     // list count described
  std::size_t last = kNone;            // offset of the last record appended
  void Forget() noexcept {
    records.clear();
    last = kNone;
  }
};

// Field records back to back, and how many there are.  The main story's
// list holds every field of the body until the story is cut into blocks,
// so it grows without copying what it holds.
struct SD_FIELD_LIST {
  CGrowingBytes bytes;
  DWORD count = 0;
  SD_FIELD_ID_INDEX index;
  // A bookmark record was added to the list at some time: while not, a
  // search by bookmark name finds nothing without a walk.
  bool bookmarks = false;
  bool Indexed() const noexcept {
    return !index.records.empty() && index.bytes == bytes.size() && index.count == count;
  }
};

// One record of a field list, as its head gives it.
struct SD_FIELD_RECORD {
  std::size_t offset = 0;  // of its head in the list's bytes
  std::size_t size = 0;    // head and data
  WORD id = 0;
  BYTE kind = 0;

  // Its bytes (valid while the list keeps them where they are).
  const BYTE* In(const SD_FIELD_LIST& list) const noexcept { return list.bytes.data() + offset; }
  BYTE* In(SD_FIELD_LIST& list) const noexcept { return list.bytes.data() + offset; }
  // Its data: the bytes after the head.
  const BYTE* Data(const SD_FIELD_LIST& list) const noexcept {
    return In(list) + kFieldHeadBytes;
  }
  std::size_t DataSize() const noexcept { return size - kFieldHeadBytes; }
};

// The records of a field list in order, from byte `from` on (a record's
// offset; the list's size walks none).  Each record is read when the walk
// reaches it.  A head cut short or a data size that runs past the list is
// filter error 9, wherever the walk is used: the lists are built by the
// story alone, so such a record can only be a fault, never something to
// pass over.  A walk may go on while records already passed are moved down
// within the list (as a compaction does); after the list is resized it
// starts again.
class CFieldRecords {
 public:
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = SD_FIELD_RECORD;
    using difference_type = std::ptrdiff_t;
    using pointer = const SD_FIELD_RECORD*;
    using reference = const SD_FIELD_RECORD&;

    Iterator() = default;
    reference operator*() const noexcept { return record_; }
    pointer operator->() const noexcept { return &record_; }
    Iterator& operator++();
    bool operator==(const Iterator& other) const noexcept {
      return record_.offset == other.record_.offset;
    }

   private:
    friend class CFieldRecords;
    Iterator(const SD_FIELD_LIST* list, std::size_t at);
    void Read();
    const SD_FIELD_LIST* list_ = nullptr;
    SD_FIELD_RECORD record_;
  };

  explicit CFieldRecords(const SD_FIELD_LIST& list, std::size_t from = 0) noexcept
      : list_(&list), from_(from) {}
  Iterator begin() const { return Iterator(list_, from_); }
  Iterator end() const noexcept;

 private:
  const SD_FIELD_LIST* list_;
  std::size_t from_;
};

// Every record of the list from `from` on, in order.
std::vector<SD_FIELD_RECORD> FieldRecordsOf(const SD_FIELD_LIST& list, std::size_t from = 0);
