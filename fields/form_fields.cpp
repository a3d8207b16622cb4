/*
 * Converts form field data between FF_DATA and a list of text items, each ended by a NUL.
 * AppendFfItems writes the items in attribute form, as in w:name w:val="Text1".
 * ParseFormFieldInstruction resets the data for its field type, skips the text up to the first NUL
 * and passes item after item to ReadItem, which finds the name, lets AttributeValue or SwitchValue
 * read the value and has StoreItem put it into the data. The field type decides which items are
 * written and what some of them mean when read.
 */
#include "fields/form_fields.h"

#include "fields/field_names.h"
#include "hostdoc/host_format.h"
#include "runtime/names.h"

namespace fld {

const char16_t* const TextInputTypeNames[kTextInputTypeCount] = {
    u"regular", u"number", u"date", u"currentDate", u"currentTime", u"calculated"};

}  // namespace fld

namespace {

// The names of the items, sorted with A-Z folded to lower case.
enum FfName : std::int32_t {
  // The lookup's position in FormFieldDataNames is used as a value of this enum, so both must list
  // the same names in the same order.
  kCalcOnExit, kChecked, kDefault, kEnabled, kEntryMacro, kExitMacro, kFormat, kHelpText,
  kListEntry, kMaxLength, kName, kResult, kSize, kSizeAuto, kStatusText, kType, kFfNameCount
};
const char16_t* const FormFieldDataNames[kFfNameCount] = {
    u"calcOnExit", u"checked", u"default", u"enabled", u"entryMacro", u"exitMacro",
    u"format",     u"helpText", u"listEntry", u"maxLength", u"name", u"result",
    u"size",       u"sizeAuto", u"statusText", u"type"};

// Values of the items' truth values and text types, sorted.
enum FfValue : std::int32_t { kV0, kV1, kVAutoText, kVFalse, kVOff, kVOn, kVText, kVTrue, kFfValueCount };
// Indexed by FfValue in the same way; a new word has to go into both at its sorted place.
const char16_t* const FormFieldValueNames[kFfValueCount] = {
    u"0", u"1", u"autotext", u"false", u"off", u"on", u"text", u"true"};

bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// ---- items written on import ---------------------------------------------------------------

// The value between double quotes, "&" and '"' written as references.
void AppendFfValue(std::u16string_view value, std::u16string& buffer) {
  // The value stands in double quotes, so a bare quote would end it early and a bare "&" could be
  // read as a reference. DelimitedText turns both back.
  buffer.push_back(u'"');
  for (const char16_t c : value) {
    if (c == u'&') buffer.append(u"&amp;");
    else if (c == u'"') buffer.append(u"&quot;");
    else buffer.push_back(c);
  }
  buffer.push_back(u'"');
}

void AppendFfValString(std::u16string_view value, std::u16string& buffer) {
  buffer.append(u" w:val=");
  AppendFfValue(value, buffer);
}

void BeginItem(std::u16string_view name, std::u16string& buffer) {
  buffer.append(u"w:");
  buffer.append(name);
}

void AppendFfValueItem(std::u16string_view name, bool on, std::u16string& buffer) {
  AppendFfStringItem(name, on ? u"true" : u"false", buffer);
}

// A help or status text, with its AutoText type when it is not plain text.
void AppendFfTypeItem(std::u16string_view name, std::u16string_view value, bool autoText,
                      std::u16string& buffer) {
  // Gives w:helpText w:type="autotext" w:val="..." and the closing NUL; without the type
  // attribute, reading takes the text as plain.
  BeginItem(name, buffer);
  if (autoText) buffer.append(u" w:type=\"autotext\"");
  AppendFfValString(value, buffer);
  buffer.push_back(0);
}

void AppendFfIntItem(std::u16string_view name, std::int32_t value, std::u16string& buffer) {
  AppendFfStringItem(name, FormatInteger(value), buffer);
}

// ---- items read on export ------------------------------------------------------------------

struct FfItemValue {
  bool present = false;
  std::u16string text;
  std::int32_t type = kVText;  // of help and status texts
};

// A truth value: 1 or 0 for the six words, -1 (unchanged) for any other
// text; 1 when the item has no value.
std::int32_t TruthValue(const FfItemValue& v) {
  // An item that is only named counts as switched on, so "\enabled" alone sets the flag.
  if (!v.present) return 1;
  switch (FindName(v.text, FormFieldValueNames, kFfValueCount)) {
    case kV0: case kVFalse: case kVOff: return 0;
    case kV1: case kVOn: case kVTrue: return 1;
    default: return -1;
  }
}

// The third state, -1, leaves the bit as it was, so an unreadable word keeps the default that the
// reset gave.
void SetFlag(std::uint32_t& flags, std::uint32_t bit, std::int32_t truth) {
  if (truth > 0) flags |= bit;
  else if (truth == 0) flags &= ~bit;
}

void SetTruth(std::int32_t& value, std::int32_t truth) {
  if (truth >= 0) value = truth;
}

// A decimal that begins with a sign or a digit, saturated; -1 for other text.
std::int32_t SignedDecimal(std::u16string_view value) {
  if (value.empty() || !(value[0] == u'+' || value[0] == u'-' || IsDigit(value[0]))) return -1;
  return ParseDecimal(value, true);
}

// The text up to the delimiter with its entity references replaced; an
// unknown reference keeps its "&".  The position ends behind the closing
// delimiter (at the end when there is none).
std::u16string DelimitedText(std::u16string_view item, std::size_t& i, char16_t delimiter) {
  std::u16string text;
  const std::size_t n = item.size();
  while (i < n && item[i] != delimiter) {
    const char16_t c = item[i++];
    if (c != u'&') {
      text.push_back(c);
      continue;
    }
    // A name of letters, digits and '#' closed by ';'.
    std::size_t j = i;
    while (j < n && (IsLetter(item[j]) || IsDigit(item[j]) || item[j] == u'#')) ++j;
    // NUL stands for "no reference": either no ';' closes the name or the name is unknown. Only
    // the "&" is then consumed, and the characters after it are read again as plain text, so "a&b"
    // stays "a&b".
    const char16_t decoded =
        j < n && item[j] == u';' ? DecodeEntityReference(item.substr(i, j - i)) : char16_t{0};
    if (decoded == 0) {
      text.push_back(u'&');
      continue;
    }
    text.push_back(decoded);
    // Goes on behind the ';', so the decoded character is not examined again: "&amp;quot;" gives
    // the text "&quot;", not a quote.
    i = j + 1;
  }
  if (i < n) ++i;
  return text;
}

// The value of an item in switch form: a double-quoted text or a word.
FfItemValue SwitchValue(std::u16string_view item, std::size_t i) {
  FfItemValue v;
  while (i < item.size() && item[i] <= u' ') ++i;
  if (i == item.size()) return v;
  v.present = true;
  std::size_t j = i;
  if (item[i] == u'"') {
    j = ++i;
    while (j < item.size() && item[j] != u'"') ++j;
  } else {
    while (j < item.size() && item[j] > u' ') ++j;
  }
  v.text.assign(item.substr(i, j - i));
  return v;
}

// The attributes of an item in attribute form: pairs "prefix:name=" and a
// delimited text.  An apostrophe as delimiter ends the item.
FfItemValue AttributeValue(std::u16string_view item, std::size_t i) {
  FfItemValue v;
  const std::size_t n = item.size();
  for (;;) {
    while (i < n && item[i] <= u' ') ++i;
    // The prefix before a colon is dropped whatever it is, so "w:val" and "val" are the same
    // attribute.
    std::size_t start = i;
    while (i < n && IsLetter(item[i])) ++i;
    if (i < n && item[i] == u':') {
      start = ++i;
      while (i < n && IsLetter(item[i])) ++i;
    }
    const std::u16string_view name = item.substr(start, i - start);
    // A pair needs a name, "=" and at least the delimiter character. Anything else ends the
    // reading, and the attributes found so far still count.
    if (name.empty() || i + 1 >= n || item[i] != u'=') return v;
    const char16_t delimiter = item[i + 1];
    i += 2;
    if (delimiter == u'\'') return v;
    std::u16string text = DelimitedText(item, i, delimiter);
    if (name.size() == 3 && EqualsNoCaseN(name.data(), u"val", 3)) {
      v.present = true;
      v.text = std::move(text);
    } else if (name.size() == 4 && EqualsNoCaseN(name.data(), u"type", 4)) {
      // An unknown type word gives a value other than kVAutoText, and StoreItem then treats the
      // text as plain.
      v.type = FindName(text, FormFieldValueNames, kFfValueCount);
    }
  }
}

// Items that do not suit the field type are dropped where the type is tested, as "checked" is for
// a text field. Repeated items overwrite the earlier value, except list entries, which add up in
// their order.
void StoreItem(FF_DATA& d, std::int32_t fieldType, std::int32_t name, const FfItemValue& v) {
  const bool text = fieldType == fld::kTypeFormText;
  const bool checkBox = fieldType == fld::kTypeFormCheckBox;
  const bool dropDown = fieldType == fld::kTypeFormDropDown;
  switch (name) {
    case kCalcOnExit:
      SetFlag(d.flags, FF_DATA::kCalcOnExit, TruthValue(v));
      break;
    case kEnabled:
      SetFlag(d.flags, FF_DATA::kEnabled, TruthValue(v));
      break;
    case kSizeAuto:
      if (checkBox) SetFlag(d.flags, FF_DATA::kSizeAuto, TruthValue(v));
      break;
    case kChecked:
      if (checkBox) SetTruth(d.checked, TruthValue(v));
      break;
    case kDefault:
      // One name with three meanings: a text, a truth value or the number of a list entry.
      if (text) {
        d.defaultText = v.text;
      } else if (checkBox) {
        SetTruth(d.defaultValue, TruthValue(v));
      } else if (dropDown) {
        const std::int32_t value = SignedDecimal(v.text);
        // A number at or above kNotSet becomes 0 here, while the result item below is held at
        // kNotSet instead.
        if (value >= 0) d.defaultValue = value >= FF_DATA::kNotSet ? 0 : value;
      }
      break;
    case kEntryMacro: d.entryMacro = v.text; break;
    case kExitMacro: d.exitMacro = v.text; break;
    case kFormat: d.format = v.text; break;
    case kName: d.name = v.text; break;
    case kHelpText:
      d.helpText = v.text;
      // The flag is cleared for an empty text as well as for AutoText, so it is set only when
      // there is plain text to show.
      SetFlag(d.flags, FF_DATA::kHelpIsText, !v.text.empty() && v.type != kVAutoText ? 1 : 0);
      break;
    case kStatusText:
      d.statusText = v.text;
      SetFlag(d.flags, FF_DATA::kStatusIsText, !v.text.empty() && v.type != kVAutoText ? 1 : 0);
      break;
    case kListEntry:
      if (dropDown) d.entries.push_back(v.text);
      break;
    case kMaxLength:
      if (text) {
        const std::int32_t value = ParseDecimal(v.text, true);
        if (value >= 0) d.maxLength = value;
      }
      break;
    case kResult:
      if (dropDown) {
        const std::int32_t value = ParseDecimal(v.text, true);
        // The drop-down keeps its result in the member that holds a check box's state;
        // AppendFfItems writes it back from there as "result".
        if (value >= 0) d.checked = value > FF_DATA::kNotSet ? FF_DATA::kNotSet : value;
      }
      break;
    case kSize: {
      const std::int32_t value = ParseDecimal(v.text, true);
      if (value >= 0) {
        d.size = value;
        // An explicit size switches automatic sizing off, but a sizeAuto item that comes later can
        // switch it on again.
        d.flags &= ~FF_DATA::kSizeAuto;
      }
      break;
    }
    case kType:
      if (text) {
        for (std::int32_t i = 0; i < fld::kTextInputTypeCount; ++i) {
          // Compared exactly, case included; an unknown word leaves the type as it was.
          if (v.text == fld::TextInputTypeNames[i]) d.textType = i;
        }
      }
      break;
    default:
      break;
  }
}

// One item; false when it has no name, which ends the items.
bool ReadItem(FF_DATA& d, std::int32_t fieldType, std::u16string_view item) {
  std::size_t i = 0;
  while (i < item.size() && item[i] <= u' ') ++i;
  bool attributes = false;
  if (i + 1 < item.size() && (item[i] == u'w' || item[i] == u'W') && item[i + 1] == u':') {
    attributes = true;
    i += 2;
  } else if (i < item.size() && item[i] == u'\\') {
    ++i;
  }
  const std::size_t start = i;
  while (i < item.size() && IsLetter(item[i])) ++i;
  if (i == start) return false;
  const std::int32_t name =
      FindNameNoCaseN(item.data() + start, i - start, FormFieldDataNames, kFfNameCount);
  // An unknown name is skipped without ending the list, so the items behind it are still read.
  if (name < 0) return true;
  StoreItem(d, fieldType, name, attributes ? AttributeValue(item, i) : SwitchValue(item, i));
  return true;
}

}  // namespace

void FF_DATA::Reset() { *this = FF_DATA{}; }

// Starts from the default values, so strings and list entries of an earlier field do not remain,
// then sets what differs by type.
void FF_DATA::ResetFor(std::int32_t fieldType) {
  Reset();
  switch (fieldType) {
    case fld::kTypeFormText:
      kind = kText;
      checked = 0;
      break;
    case fld::kTypeFormCheckBox:
      kind = kCheckBox;
      break;
    case fld::kTypeFormDropDown:
      kind = kDropDown;
      flags |= kDropDownList;
      break;
    default:
      break;
  }
}

// Gives 0, "regular", for an unknown word, where StoreItem would keep the type it has.
std::int32_t ParseTextInputType(std::u16string_view value) {
  for (std::int32_t i = 0; i < fld::kTextInputTypeCount; ++i) {
    if (value == fld::TextInputTypeNames[i]) return i;
  }
  return 0;
}

// For "name" and "Text1" this appends w:name w:val="Text1" and a NUL. A NUL within the value would
// cut the item in two when it is read.
void AppendFfStringItem(std::u16string_view name, std::u16string_view value,
                        std::u16string& buffer) {
  BeginItem(name, buffer);
  AppendFfValString(value, buffer);
  buffer.push_back(0);
}

// Puts a NUL behind each item but none before the first. ParseFormFieldInstruction skips
// everything up to the first NUL, so the buffer needs a NUL-ended head before this call, or the
// first item is lost on reading.
void AppendFfItems(const FF_DATA& d, std::int32_t fieldType, std::u16string& buffer) {
  if (!d.name.empty()) AppendFfStringItem(u"name", d.name, buffer);
  // Written even when false, since a missing item would leave the reader's default in place.
  AppendFfValueItem(u"enabled", (d.flags & FF_DATA::kEnabled) != 0, buffer);
  AppendFfValueItem(u"calcOnExit", (d.flags & FF_DATA::kCalcOnExit) != 0, buffer);
  if (!d.entryMacro.empty()) AppendFfStringItem(u"entryMacro", d.entryMacro, buffer);
  if (!d.exitMacro.empty()) AppendFfStringItem(u"exitMacro", d.exitMacro, buffer);
  if (!d.helpText.empty()) {
    AppendFfTypeItem(u"helpText", d.helpText, !(d.flags & FF_DATA::kHelpIsText), buffer);
  }
  if (!d.statusText.empty()) {
    AppendFfTypeItem(u"statusText", d.statusText, !(d.flags & FF_DATA::kStatusIsText), buffer);
  }
  switch (fieldType) {
    case fld::kTypeFormText: {
      if (!d.defaultText.empty()) AppendFfStringItem(u"default", d.defaultText, buffer);
      if (!d.format.empty()) AppendFfStringItem(u"format", d.format, buffer);
      if (d.maxLength != 0) AppendFfIntItem(u"maxLength", d.maxLength, buffer);
      const std::int32_t type =
          d.textType >= 0 && d.textType < fld::kTextInputTypeCount ? d.textType : 0;
      AppendFfStringItem(u"type", fld::TextInputTypeNames[type], buffer);
      break;
    }
    case fld::kTypeFormCheckBox:
      if (d.defaultValue != 0) AppendFfValueItem(u"default", true, buffer);
      if (d.checked != FF_DATA::kNotSet) AppendFfValueItem(u"checked", d.checked != 0, buffer);
      // Has to stay before sizeAuto: reading a size clears the automatic flag, and the item after
      // it restores the stored state. With size 20 and the flag set, the opposite order would read
      // back with the flag cleared.
      if (d.size != 0) AppendFfIntItem(u"size", d.size, buffer);
      AppendFfValueItem(u"sizeAuto", (d.flags & FF_DATA::kSizeAuto) != 0, buffer);
      break;
    case fld::kTypeFormDropDown:
      // One item for each entry; the reader appends them in the same order, which keeps the
      // numbers in "default" and "result" pointing at the same entries.
      for (const std::u16string& entry : d.entries) AppendFfStringItem(u"listEntry", entry, buffer);
      if (d.defaultValue != 0) AppendFfIntItem(u"default", d.defaultValue, buffer);
      if (d.checked != FF_DATA::kNotSet) AppendFfIntItem(u"result", d.checked, buffer);
      break;
    default:
      break;
  }
}

void ParseFormFieldInstruction(FF_DATA& data, std::int32_t fieldType, std::u16string_view items) {
  data.ResetFor(fieldType);
  std::size_t pos = items.find(u'\0');
  // Without a NUL there are no items, and the data stays as the reset left it.
  if (pos == std::u16string_view::npos) return;
  ++pos;
  while (pos < items.size()) {
    std::size_t end = items.find(u'\0', pos);
    // The last item may lack its NUL and then runs to the end of the text.
    if (end == std::u16string_view::npos) end = items.size();
    const std::u16string_view item = items.substr(pos, end - pos);
    // Two NULs in a row make an empty item, which ends the list, as does an item without a name;
    // the values stored before it are kept.
    if (item.empty() || !ReadItem(data, fieldType, item)) return;
    pos = end + 1;
  }
}
