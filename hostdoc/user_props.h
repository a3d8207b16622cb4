// User-defined document properties (name, type, value text) and the
// HB_USER_PROPERTIES block in which they travel between host and filter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

class CGlobalMem;

// The typed value of a property: only the type tag matters, except for
// Boolean values (-1 true, 0 false).
struct CUserPropertyValue {
  static constexpr WORD kEmpty = 0;
  static constexpr WORD kInt32 = 3;    // VT_I4
  static constexpr WORD kDouble = 5;   // VT_R8
  static constexpr WORD kBool = 11;    // VT_BOOL
  static constexpr WORD kString = 31;  // VT_LPWSTR

  WORD vt = kEmpty;
  SHORT boolVal = 0;
};

class CUserProperty {
 public:
  enum Kind : std::int32_t { kNone = -1, kBoolean = 0, kDouble = 1, kInt32 = 2, kString = 3 };

  CUserProperty() = default;
  CUserProperty(const CUserProperty&) = default;
  CUserProperty& operator=(const CUserProperty&) = default;
  ~CUserProperty() = default;

  // Clears the value, kind := none.
  void ResetValue() noexcept;
  void ClearStrings() noexcept;
  // 0-3 set the kind and its type name; false otherwise.
  bool SetKind(std::int32_t kind);
  // Value text "True" or "False", kind Boolean.
  bool SetBoolean(bool value);
  // Decodes the value text's _xHHHH_ escapes, kind String.
  bool SetString();
  // Sets the value for the current kind from its text (see the .cpp).
  bool SetValueFromText(std::u16string_view text);
  bool SetValueFromChars(const char16_t* chars, std::size_t count);
  // Writes the property in block form; returns the position after it.
  char16_t* Serialize(char16_t* out) const noexcept;
  // Units the property takes in block form.
  std::size_t SerializedUnits() const noexcept;

  std::u16string name;
  std::u16string typeName;
  std::u16string valueText;
  CUserPropertyValue value;
  std::int32_t kind = kNone;
  std::int32_t reserved = 0;
};

// The four type names in sorted order; the index is the kind.
extern const char16_t* const UserPropertyTypeNames[4];

// Assigns the text without its leading and trailing blanks (U+0020).
bool AssignTrimmedString(std::u16string& target, std::u16string_view text);

class CUserPropertyList {
 public:
  // Frees what the holder has; an empty list allocates nothing, otherwise a
  // movable zero-initialised block with every property and a final U+0000.
  void SaveToGlobal(CGlobalMem& holder) const;
  // Loads the list from a host block (never freed); a malformed property
  // ends the load, the properties before it stay.
  void LoadFromGlobal(HGLOBAL block);
  // The same over bytes (little-endian UTF-16 units).
  void LoadFromBytes(const BYTE* bytes, std::size_t size);
  // Block size in bytes: 2 + sum of 2 x (n + t + v) + 8.
  std::size_t SerializedBytes() const noexcept;

  std::vector<CUserProperty> items;
};
