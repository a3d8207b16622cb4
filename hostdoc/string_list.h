// List of wide strings with 1-based ids: the name lists of the host format
// (bookmark names, block and document name lists, style and numbering names).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/types.h"

class CStringList {
 public:
  CStringList() = default;
  CStringList(const CStringList&) = default;
  CStringList& operator=(const CStringList&) = default;
  CStringList(CStringList&&) noexcept = default;
  CStringList& operator=(CStringList&&) noexcept = default;
  ~CStringList() = default;

  // Id of an equal string (the first, when the list holds duplicates),
  // else the string is appended and its new id returned; 0 for an empty
  // string.  Strings are found through a hash index, so adding and finding
  // cost the same however long the list is.
  UINT FindOrAdd(std::u16string_view text);
  // The characters up to the first NUL within maxCount; 0 when that is empty
  // or the pointer is null.
  UINT FindOrAddChars(const char16_t* chars, std::size_t maxCount);
  // Id of an equal string, 0 when there is none (nothing is added).
  UINT Find(std::u16string_view text) const;

  // Appends without looking for an equal string (a block's name list keeps
  // its own order and duplicates); returns the new id.
  UINT Append(std::u16string_view text);

  // Replaces the strings by `count` NUL-terminated little-endian UTF-16
  // strings read from `bytes`; error 9 when they need more than `byteSize`
  // bytes.  The index and the byte total are rebuilt, so the list can be
  // searched afterwards.
  void Load(const void* bytes, std::size_t count, std::size_t byteSize);

  // Empties the list and adds "." (id 1).
  void ResetWithDot();
  // Empties strings, index and byte total.
  void Clear() noexcept;

  // Writes the strings in id order, each NUL-terminated, to `dest`, which
  // holds at least ByteTotal() bytes; returns the end.
  BYTE* Serialize(BYTE* dest) const noexcept;
  std::vector<BYTE> Serialize() const;

  UINT Count() const noexcept { return static_cast<UINT>(m_strings.size()); }
  bool Empty() const noexcept { return m_strings.empty(); }
  // Sum over the strings of length x 2 + 2.
  std::size_t ByteTotal() const noexcept { return m_byteTotal; }
  // String of a 1-based id; empty for 0 or an id beyond the list.
  std::u16string_view Get(UINT id) const noexcept;
  std::u16string_view Last() const noexcept;
  bool IsValidId(UINT id) const noexcept { return id >= 1 && id <= m_strings.size(); }

 private:
  // Adds a string's id to the index unless an equal string is there.
  void IndexLast();

  std::vector<std::u16string> m_strings;
  // Hash and equality that take strings and views alike, so that a lookup
  // makes no copy of the text.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view text) const noexcept {
      return std::hash<std::u16string_view>{}(text);
    }
  };
  struct TextEqual {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const noexcept { return a == b; }
  };
  // Each distinct string and the id of its first occurrence.
  std::unordered_map<std::u16string, UINT, TextHash, TextEqual> m_index;
  std::size_t m_byteTotal = 0;
};
