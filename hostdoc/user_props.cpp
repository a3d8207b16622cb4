/*
 * Holds user-defined properties as text plus a kind, and turns a list of them into a flat block of
 * UTF-16 units and back. SaveToGlobal sizes the block through SerializedUnits and lets each
 * property write itself, so that count and Serialize must change together. LoadFromBytes splits
 * the units at U+0001 and sets each kind before its value, because SetValueFromText judges the
 * text by the kind.
 */
#include "hostdoc/user_props.h"

#include <cstring>

#include "platform/globalmem.h"
#include "runtime/error.h"
#include "runtime/memory.h"
#include "runtime/names.h"
#include "xml/attr_values.h"

// LoadFromBytes uses the index found here as the kind, so the order must match
// CUserProperty::Kind.
const char16_t* const UserPropertyTypeNames[4] = {u"Boolean", u"Double", u"Int32", u"String"};

void CUserProperty::ResetValue() noexcept {
  value = CUserPropertyValue{};
  kind = kNone;
  reserved = 0;
}

void CUserProperty::ClearStrings() noexcept {
  name.clear();
  typeName.clear();
  valueText.clear();
}

bool CUserProperty::SetKind(std::int32_t k) {
  if (k < kBoolean || k > kString) return false;
  kind = k;
  typeName = UserPropertyTypeNames[k];
  return true;
}

// Sets only text and kind; the typed `value` is filled by SetValueFromText.
bool CUserProperty::SetBoolean(bool v) {
  valueText = v ? u"True" : u"False";
  SetKind(kBoolean);
  return true;
}

bool CUserProperty::SetString() {
  DecodeXString(valueText);
  SetKind(kString);
  return true;
}

// Needs a kind set beforehand and fails for kNone. Boolean text must match exactly, so "true" is
// refused; numbers are kept as text without being parsed, and only an empty one is refused.
bool CUserProperty::SetValueFromText(std::u16string_view text) {
  switch (kind) {
    case kBoolean:
      if (text == u"True") {
        value.boolVal = -1;
      } else if (text == u"False") {
        value.boolVal = 0;
      } else {
        return false;
      }
      value.vt = CUserPropertyValue::kBool;
      valueText = text;
      return true;
    case kDouble:
    case kInt32:
      if (text.empty()) return false;
      value.vt = kind == kDouble ? CUserPropertyValue::kDouble : CUserPropertyValue::kInt32;
      valueText = text;
      return true;
    case kString:
      value.vt = CUserPropertyValue::kString;
      valueText = text;
      EncodeXString(valueText, false);
      return true;
    default:
      return false;
  }
}

// Null with a count of 0 is empty text, which a string property accepts and the other kinds
// refuse.
bool CUserProperty::SetValueFromChars(const char16_t* chars, std::size_t count) {
  if (chars == nullptr && count != 0) return false;
  return SetValueFromText(std::u16string_view(chars, count));
}

std::size_t CUserProperty::SerializedUnits() const noexcept {
  // The 4 covers three U+0001 and the closing U+0000. Name "A", type "Int32" and value "7" take 1
  // + 5 + 1 + 4 = 11 units.
  return name.size() + typeName.size() + valueText.size() + 4;
}

// The texts must not contain U+0000 or U+0001, which the loader takes as boundaries.
char16_t* CUserProperty::Serialize(char16_t* out) const noexcept {
  auto put = [&out](std::u16string_view s) {
    for (char16_t c : s) *out++ = c;
  };
  put(name);
  *out++ = 1;
  put(typeName);
  *out++ = 1;
  *out++ = 1;
  put(valueText);
  *out++ = 0;
  return out;
}

bool AssignTrimmedString(std::u16string& target, std::u16string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && text[b] == u' ') ++b;
  while (e > b && text[e - 1] == u' ') --e;
  target.assign(text.substr(b, e - b));
  return true;
}

std::size_t CUserPropertyList::SerializedBytes() const noexcept {
  std::size_t units = 1;
  for (const auto& p : items) units += p.SerializedUnits();
  return units * 2;
}

void CUserPropertyList::SaveToGlobal(CGlobalMem& holder) const {
  // Freed before the empty test, so saving an empty list leaves no old block behind.
  holder.Free();
  if (items.empty()) return;
  std::size_t bytes = SerializedBytes();
  holder.Allocate(bytes, GMEM_MOVEABLE | GMEM_ZEROINIT);
  BYTE* dst = static_cast<BYTE*>(holder.Lock());
  // Written through a unit buffer: the block's address need not suit char16_t.
  std::u16string units(bytes / 2, u'\0');
  char16_t* p = units.data();
  // The last unit is not written here; it keeps its initial zero and closes the list.
  for (const auto& prop : items) p = prop.Serialize(p);
  std::memcpy(dst, units.data(), bytes);
  holder.Unlock();
}

void CUserPropertyList::LoadFromGlobal(HGLOBAL block) {
  items.clear();
  if (block == nullptr) return;
  // GlobalSize may report more than was requested, so the loader finds the list's end by its
  // U+0000 and not by the size.
  std::size_t size = plat::GlobalSize(block);
  if (size <= 11) return;
  CGlobalMem held(block);
  const BYTE* bytes = static_cast<const BYTE*>(held.Lock());
  if (bytes == nullptr) return;
  LoadFromBytes(bytes, size);
  held.Unlock();
}

void CUserPropertyList::LoadFromBytes(const BYTE* bytes, std::size_t size) {
  items.clear();
  if (bytes == nullptr || size <= 11) return;
  // An odd last byte is dropped.
  const std::size_t n = size / 2;
  std::u16string u(n, u'\0');
  std::memcpy(u.data(), bytes, n * 2);
  std::size_t pos = 0;
  // Units up to the next U+0001; false at a U+0000 or the end.
  auto field = [&](std::u16string_view& out) {
    std::size_t start = pos;
    while (pos < n && u[pos] != 0 && u[pos] != 1) ++pos;
    if (pos >= n || u[pos] != 1) return false;
    out = std::u16string_view(u).substr(start, pos - start);
    ++pos;
    return true;
  };
  for (;;) {
    CUserProperty prop;
    std::u16string_view name, type, skipped;
    if (!field(name) || !field(type)) return;
    std::int32_t k = FindName(type, UserPropertyTypeNames, 4);
    if (k < 0 || !prop.SetKind(k)) return;
    // Serialize writes two U+0001 after the type; this reads the field between them and ignores
    // it.
    if (!field(skipped)) return;
    std::size_t start = pos;
    while (pos < n && u[pos] != 0 && u[pos] != 1) ++pos;
    // A value that runs to the end without a terminator is not stored.
    if (pos >= n) return;
    std::u16string_view val = std::u16string_view(u).substr(start, pos - start);
    if (!prop.SetValueFromChars(val.data(), val.size())) return;
    prop.name.assign(name);
    // A property without a name is skipped, but loading goes on.
    if (!prop.name.empty()) items.push_back(prop);
    // The value's terminator was the last unit, or a U+0000 follows it.
    if (pos + 1 >= n || u[pos + 1] == 0) return;
    ++pos;
  }
}
