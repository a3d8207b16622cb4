#include "hostdoc/string_list.h"

#include <algorithm>
#include <cstring>

#include "runtime/error.h"

namespace {

// Code-unit comparison; a proper prefix sorts first.
int Compare(std::u16string_view a, std::u16string_view b) noexcept {
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

bool CStringList::Search(std::u16string_view text, std::size_t& insertAt, UINT& found) const {
  // low and high are exclusive bounds, as signed positions.
  std::int64_t low = -1;
  std::int64_t high = static_cast<std::int64_t>(m_sorted.size());
  std::int64_t probe = 0;
  int last = -1;
  found = 0;
  while (high - low > 1) {
    probe = (low + high) / 2;
    std::uint32_t idx = m_sorted[static_cast<std::size_t>(probe)];
    int c = Compare(text, m_strings[idx]);
    if (c == 0) {
      found = idx + 1;
      insertAt = static_cast<std::size_t>(probe);
      return true;
    }
    last = c;
    if (c > 0) low = probe; else high = probe;
  }
  if (m_sorted.empty()) {
    insertAt = 0;
  } else {
    insertAt = static_cast<std::size_t>(last > 0 ? probe + 1 : probe);
  }
  return false;
}

void CStringList::RebuildIndex() {
  m_sorted.resize(m_strings.size());
  for (std::size_t i = 0; i < m_sorted.size(); ++i) m_sorted[i] = static_cast<std::uint32_t>(i);
  std::stable_sort(m_sorted.begin(), m_sorted.end(), [this](std::uint32_t a, std::uint32_t b) {
    return Compare(m_strings[a], m_strings[b]) < 0;
  });
  m_indexValid = true;
}

UINT CStringList::FindOrAdd(std::u16string_view text) {
  if (text.empty()) return 0;
  if (!m_indexValid) RebuildIndex();
  std::size_t at = 0;
  UINT found = 0;
  if (Search(text, at, found)) return found;
  if (m_strings.size() >= 0xFFFFFFFEu) ThrowBadAlloc();
  m_strings.emplace_back(text);
  m_sorted.insert(m_sorted.begin() + static_cast<std::ptrdiff_t>(at),
                  static_cast<std::uint32_t>(m_strings.size() - 1));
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
  if (text.empty()) return 0;
  if (!m_indexValid) {
    for (std::size_t i = 0; i < m_strings.size(); ++i)
      if (m_strings[i] == text) return static_cast<UINT>(i + 1);
    return 0;
  }
  std::size_t at = 0;
  UINT found = 0;
  Search(text, at, found);
  return found;
}

UINT CStringList::Append(std::u16string_view text) {
  m_strings.emplace_back(text);
  m_byteTotal += text.size() * 2 + 2;
  m_indexValid = false;
  return static_cast<UINT>(m_strings.size());
}

void CStringList::Load(const void* bytes, std::size_t count, std::size_t byteSize) {
  Clear();
  const BYTE* p = static_cast<const BYTE*>(bytes);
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
    m_strings.push_back(s);
    m_byteTotal += s.size() * 2 + 2;
  }
  RebuildIndex();
}

void CStringList::ResetWithDot() {
  Clear();
  FindOrAdd(u".");
}

void CStringList::Clear() noexcept {
  m_strings.clear();
  m_sorted.clear();
  m_byteTotal = 0;
  m_indexValid = true;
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

std::u16string_view CStringList::Get(UINT id) const noexcept {
  if (!IsValidId(id)) return {};
  return m_strings[id - 1];
}

std::u16string_view CStringList::Last() const noexcept {
  if (m_strings.empty()) return {};
  return m_strings.back();
}
