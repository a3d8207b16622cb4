// Legacy form fields (FORMTEXT, FORMCHECKBOX, FORMDROPDOWN).  The host keeps
// a form field as a code field whose items after the field name are its
// w:ffData settings written as attribute-like text, one item each:
//
//   w:name w:val="Text1"
//   w:helpText w:type="autotext" w:val="a&amp;b"
//
// On import the w:ffData children fill an FF_DATA record from which the
// items are written; on export the items are read back into one, from which
// w:ffData is written.  The items may also come from the host in a switch
// form (\name "value"), which is read as well.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct FF_DATA {
  // Kinds.
  static constexpr std::int32_t kNone = -1;
  static constexpr std::int32_t kText = 0;
  static constexpr std::int32_t kCheckBox = 1;
  static constexpr std::int32_t kDropDown = 2;
  // Flag bits.
  static constexpr std::uint32_t kEnabled = 0x1;
  static constexpr std::uint32_t kCalcOnExit = 0x2;
  static constexpr std::uint32_t kDropDownList = 0x4;
  static constexpr std::uint32_t kHelpIsText = 0x8;    // else AutoText
  static constexpr std::uint32_t kStatusIsText = 0x10;  // else AutoText
  static constexpr std::uint32_t kSizeAuto = 0x20;
  // Check-box state or drop-down result that was not given.
  static constexpr std::int32_t kNotSet = 25;

  std::u16string name;
  std::u16string defaultText;
  std::u16string format;
  std::u16string helpText;
  std::u16string statusText;
  std::u16string entryMacro;
  std::u16string exitMacro;
  std::int32_t kind = kNone;
  std::int32_t checked = kNotSet;  // check-box state or drop-down result index
  std::uint32_t flags = kEnabled | kSizeAuto;
  std::int32_t textType = 0;       // position in TextInputTypeNames
  std::int32_t maxLength = 0;      // 0: none
  std::int32_t size = 0;           // check-box size in half-points, 0 none
  std::int32_t defaultValue = 0;   // check-box default or drop-down default index
  std::vector<std::u16string> entries;

  void Reset();
  // Reset, then the kind (and its defaults) of a form-field type.
  void ResetFor(std::int32_t fieldType);
};

namespace fld {

inline constexpr std::int32_t kTextInputTypeCount = 6;
// "regular", "number", "date", "currentDate", "currentTime", "calculated".
extern const char16_t* const TextInputTypeNames[kTextInputTypeCount];

}  // namespace fld

// The position of a w:textInput type name; 0 (regular) for any other.
std::int32_t ParseTextInputType(std::u16string_view value);

// Appends the items of a form field of the given type, each ended by a NUL,
// in their fixed order (the field's name item is written by the caller).
void AppendFfItems(const FF_DATA& data, std::int32_t fieldType, std::u16string& buffer);
// The w:name item.
void AppendFfStringItem(std::u16string_view name, std::u16string_view value,
                        std::u16string& buffer);

// Reads the items of a form field's data (from the field name on; the data
// ends at the first empty item or at its end) into the record, reset for
// the type first.  Nothing outside the data is read.
void ParseFormFieldInstruction(FF_DATA& data, std::int32_t fieldType, std::u16string_view items);
