/*
 * Stores strings in id order beside a hash index from text to first id, so lookups need no scan.
 * Every path that adds a string pushes it first, then calls IndexLast, then raises the byte total,
 * which later sizes the serialized buffer. Load and Serialize use the same form, NUL-terminated
 * little-endian UTF-16.
 */
#include "hostdoc/string_list.h"

#include <algorithm>
#include <cstring>

#include "runtime/error.h"

void CStringList::IndexLast() {
  // The size after the push is the new 1-based id. emplace leaves an existing key alone, so after
  // appending "a" twice Find gives 1, while id 2 still reads "a".
  m_index.emplace(m_strings.back(), static_cast<UINT>(m_strings.size()));
}

UINT CStringList::FindOrAdd(std::u16string_view text) {
  if (text.empty()) return 0;
  const UINT found = Find(text);
  if (found != 0) return found;
  if (m_strings.size() >= 0xFFFFFFFEu) ThrowBadAlloc();
  m_strings.emplace_back(text);
  try {
    IndexLast();
  } catch (...) {
    // Without this the list would keep a string that Find cannot see.
    m_strings.pop_back();
    throw;
  }
  // Two bytes per unit plus the terminator: "ab" adds 6.
  m_byteTotal += text.size() * 2 + 2;
  return static_cast<UINT>(m_strings.size());
}

UINT CStringList::FindOrAddChars(const char16_t* chars, std::size_t maxCount) {
  if (chars == nullptr) return 0;
  std::size_t n = 0;
  while (n < maxCount && chars[n] != 0) ++n;
  return FindOrAdd(std::u16string_view(chars, n));
}

UINT CStringList::Find(std::u16string_view text) const {
  // Empty text gives 0 even if Append or Load stored an empty string.
  if (text.empty() || m_index.empty()) return 0;
  const auto it = m_index.find(text);
  return it == m_index.end() ? 0 : it->second;
}

UINT CStringList::Append(std::u16string_view text) {
  m_strings.emplace_back(text);
  IndexLast();
  m_byteTotal += text.size() * 2 + 2;
  return static_cast<UINT>(m_strings.size());
}

void CStringList::Load(const void* bytes, std::size_t count, std::size_t byteSize) {
  Clear();
  const BYTE* p = static_cast<const BYTE*>(bytes);
  // An odd last byte is ignored: 5 bytes give 2 units.
  std::size_t units = byteSize / 2;
  std::size_t pos = 0;
  if (count > 0 && p == nullptr) ThrowFilterError(flt::error::kGeneralFailure);
  // Each string needs at least its terminator: a count beyond the units is
  // refused before anything is reserved.
  if (count > units) ThrowFilterError(flt::error::kGeneralFailure);
  m_strings.reserve(count);
  std::u16string s;
  for (std::size_t i = 0; i < count; ++i) {
    s.clear();
    for (;;) {
      if (pos >= units) {
        Clear();
        ThrowFilterError(flt::error::kGeneralFailure);
      }
      char16_t c = static_cast<char16_t>(p[pos * 2] | (p[pos * 2 + 1] << 8));
      ++pos;
      if (c == 0) break;
      s.push_back(c);
    }
    // No lookup here, so duplicates and empty strings keep their ids.
    m_strings.push_back(s);
    IndexLast();
    m_byteTotal += s.size() * 2 + 2;
  }
}

void CStringList::ResetWithDot() {
  Clear();
  FindOrAdd(u".");
}

void CStringList::Clear() noexcept {
  m_strings.clear();
  m_index.clear();
  m_byteTotal = 0;
}

BYTE* CStringList::Serialize(BYTE* dest) const noexcept {
  for (const auto& s : m_strings) {
    for (char16_t c : s) {
      *dest++ = static_cast<BYTE>(c & 0xFF);
      *dest++ = static_cast<BYTE>(c >> 8);
    }
    *dest++ = 0;
    *dest++ = 0;
  }
  return dest;
}

std::vector<BYTE> CStringList::Serialize() const {
  std::vector<BYTE> out(m_byteTotal);
  if (!out.empty()) Serialize(out.data());
  return out;
}

// The view points into the stored string, so adding or clearing strings can invalidate it.
std::u16string_view CStringList::Get(UINT id) const noexcept {
  if (!IsValidId(id)) return {};
  return m_strings[id - 1];
}

std::u16string_view CStringList::Last() const noexcept {
  if (m_strings.empty()) return {};
  return m_strings.back();
}
