// List of wide strings with 1-based ids: the name lists of the host format
// (bookmark names, block and document name lists, style and numbering names).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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

  // Id of an equal string, else the string is appended and its new id
  // returned; 0 for an empty string.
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
  void RebuildIndex();
  // Binary search of the sorted index; returns the probed position and the
  // comparison of the last probe.
  bool Search(std::u16string_view text, std::size_t& insertAt, UINT& found) const;

  std::vector<std::u16string> m_strings;
  std::vector<std::uint32_t> m_sorted;  // indexes into m_strings, sorted
  std::size_t m_byteTotal = 0;
  bool m_indexValid = true;
};
