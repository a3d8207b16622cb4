// Form-field items: written from FF_DATA and read back, both item forms,
// entity references, truth values and the bounds of the numbers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fields/field_names.h"
#include "fields/form_fields.h"

namespace {

using namespace std::string_literals;

// Starts from a fresh FF_DATA, so whatever the items do not set shows its initial value in the
// result.
FF_DATA Parse(std::int32_t type, const std::u16string& items) {
  FF_DATA d;
  ParseFormFieldInstruction(d, type, items);
  return d;
}

TEST(FormFieldItems, WrittenAndReadBack) {
  FF_DATA d;
  d.name = u"Text1";
  d.helpText = u"a&b \"c\"";
  d.statusText = u"s";
  // Assigned outright, which drops the initial size-auto flag. Help text without its text flag is
  // what makes the writer add w:type="autotext".
  d.flags = FF_DATA::kEnabled | FF_DATA::kStatusIsText;
  d.defaultText = u"dflt";
  d.maxLength = 12;
  d.textType = 2;
  // The name's own NUL is required: items are read only from behind the first NUL.
  std::u16string items = u"FORMTEXT"s + u'\0';
  AppendFfItems(d, fld::kTypeFormText, items);
  // AppendFfItems closes each item with a NUL but not the list; this further NUL is the empty item
  // that ends it.
  items.push_back(u'\0');
  EXPECT_EQ(items, u"FORMTEXT\0w:name w:val=\"Text1\"\0w:enabled w:val=\"true\"\0"
                   u"w:calcOnExit w:val=\"false\"\0"
                   u"w:helpText w:type=\"autotext\" w:val=\"a&amp;b &quot;c&quot;\"\0"
                   u"w:statusText w:val=\"s\"\0w:default w:val=\"dflt\"\0"
                   u"w:maxLength w:val=\"12\"\0w:type w:val=\"date\"\0\0"s);
  const FF_DATA back = Parse(fld::kTypeFormText, items);
  EXPECT_EQ(back.name, d.name);
  EXPECT_EQ(back.helpText, d.helpText);
  EXPECT_EQ(back.statusText, d.statusText);
  // Size auto is back although it was not set in the source: a text input writes no size item, so
  // reading leaves the initial flag on.
  EXPECT_EQ(back.flags, FF_DATA::kEnabled | FF_DATA::kStatusIsText | FF_DATA::kSizeAuto);
  EXPECT_EQ(back.defaultText, d.defaultText);
  EXPECT_EQ(back.maxLength, 12);
  EXPECT_EQ(back.textType, 2);
  EXPECT_EQ(back.kind, FF_DATA::kText);
  EXPECT_EQ(back.checked, 0);
}

TEST(FormFieldItems, CheckBoxAndDropDownItems) {
  FF_DATA box;
  box.size = 20;
  // Size auto is on in a fresh FF_DATA. With the flag cleared, the explicit size is written
  // together with w:sizeAuto "false".
  box.flags &= ~FF_DATA::kSizeAuto;
  box.checked = 1;
  std::u16string items;
  // Appended to an empty string, so the expected text shows just the items, without a field name
  // or the closing empty item.
  AppendFfItems(box, fld::kTypeFormCheckBox, items);
  EXPECT_EQ(items, u"w:enabled w:val=\"true\"\0w:calcOnExit w:val=\"false\"\0"
                   u"w:checked w:val=\"true\"\0w:size w:val=\"20\"\0w:sizeAuto w:val=\"false\"\0"s);
  FF_DATA list;
  // The quote in the second entry must be written as &quot;, or it would end the value early. The
  // list's result is left unset, and no w:result item is expected.
  list.entries = {u"one", u"t\"o"};
  list.defaultValue = 1;
  items.clear();
  AppendFfItems(list, fld::kTypeFormDropDown, items);
  EXPECT_EQ(items, u"w:enabled w:val=\"true\"\0w:calcOnExit w:val=\"false\"\0"
                   u"w:listEntry w:val=\"one\"\0w:listEntry w:val=\"t&quot;o\"\0"
                   u"w:default w:val=\"1\"\0"s);
}

TEST(FormFieldItems, ReadingTheItems) {
  const std::int32_t text = fld::kTypeFormText, box = fld::kTypeFormCheckBox,
                     list = fld::kTypeFormDropDown;
  struct Case {
    const char* name;
    std::int32_t type;
    std::u16string items;
    // Turns the one property under test into text, so that names, flags and numbers share one
    // table.
    std::function<std::string(const FF_DATA&)> show;
    std::string expected;
  };
  const auto name = [](const FF_DATA& d) { return std::string(d.name.begin(), d.name.end()); };
  // Adds the flag to the text, because an empty help text must also leave the text flag off.
  const auto help = [](const FF_DATA& d) {
    return std::string(d.helpText.begin(), d.helpText.end()) +
           ((d.flags & FF_DATA::kHelpIsText) ? " text" : " autotext");
  };
  const auto checked = [](const FF_DATA& d) { return std::to_string(d.checked); };
  const auto dflt = [](const FF_DATA& d) { return std::to_string(d.defaultValue); };
  const auto length = [](const FF_DATA& d) { return std::to_string(d.maxLength); };
  const auto flags = [](const FF_DATA& d) { return std::to_string(d.flags); };
  const auto size = [](const FF_DATA& d) {
    return std::to_string(d.size) + ((d.flags & FF_DATA::kSizeAuto) ? " auto" : "");
  };
  // For a check box or drop-down, checked stays 25 when nothing valid sets it. The two drop-down
  // numbers treat large input differently: a result of 40 is cut to 25, while a default of 25
  // becomes 0. Numbers too large for 32 bits saturate first, so 99999999999 is 2147483647 as a
  // maximum length. Flags of 34 are two bits, 32 + 2: size auto from the start and calculate on
  // exit; "off" cleared enabled and the later "x" does not restore it.
  const std::vector<Case> cases = {
      {"attribute form", text, u"w:name w:val=\"N\"", name, "N"},
      {"prefix in capitals, name in any case", text, u"W:NaMe W:VAL=\"N\"", name, "N"},
      {"an apostrophe ends the item", text, u"W:NAME W:VAL='x'", name, ""},
      {"an unclosed quote runs to the item's end", text, u"w:name w:val=\"abc", name, "abc"},
      {"switch form with quotes", text, u"\\name \"a b\"", name, "a b"},
      {"switch form with a word", text, u"  \\name word rest", name, "word"},
      {"entity references", text, u"w:name w:val=\"&lt;&amp;&gt;&quot;&apos;&#65;&#7;\"", name,
       "<&>\"'AX"},
      {"an unknown reference keeps its ampersand", text, u"w:name w:val=\"a&bogus;&amp\"", name,
       "a&bogus;&amp"},
      {"an empty item ends the items", text, u"w:name w:val=\"a\"\0\0w:name w:val=\"b\""s, name, "a"},
      {"an item without a name ends the items", text, u"w:=\"x\"\0w:name w:val=\"b\""s, name, ""},
      {"an unknown name is passed over", text, u"w:label w:val=\"x\"\0w:name w:val=\"b\""s, name,
       "b"},
      {"help text typed autotext", text, u"w:helpText w:type=\"autotext\" w:val=\"h\"", help,
       "h autotext"},
      {"help text without a type is text", text, u"w:helpText w:val=\"h\"", help, "h text"},
      {"an empty help text is no text", text, u"w:helpText w:val=\"\"", help, " autotext"},
      {"checked: no value sets it", box, u"\\checked", checked, "1"},
      {"checked: false", box, u"w:checked w:val=\"false\"", checked, "0"},
      {"checked: another word leaves it", box, u"w:checked w:val=\"maybe\"", checked, "25"},
      {"checked only in a check box", list, u"w:checked w:val=\"1\"", checked, "25"},
      {"drop-down result above 25 is 25", list, u"w:result w:val=\"40\"", checked, "25"},
      {"drop-down result saturates", list, u"w:result w:val=\"99999999999\"", checked, "25"},
      {"a negative result is left", list, u"w:result w:val=\"-3\"", checked, "25"},
      {"drop-down default of 25 or more is 0", list, u"w:default w:val=\"25\"", dflt, "0"},
      {"drop-down default needs a sign or a digit", list, u"w:default w:val=\"x3\"", dflt, "0"},
      {"drop-down default", list, u"w:default w:val=\"+7\"", dflt, "7"},
      {"check-box default", box, u"w:default w:val=\"on\"", dflt, "1"},
      {"maximum length saturates", text, u"w:maxLength w:val=\"99999999999\"", length,
       "2147483647"},
      {"a negative maximum length is left", text, u"w:maxLength w:val=\"-1\"", length, "0"},
      {"maximum length only of a text input", box, u"w:maxLength w:val=\"5\"", length, "0"},
      {"enabled and calculate on exit", text,
       u"w:enabled w:val=\"off\"\0w:calcOnExit w:val=\"1\"\0w:enabled w:val=\"x\""s, flags, "34"},
      {"a size clears size auto", box, u"w:size w:val=\"20\"", size, "20"},
      {"size auto set again", box, u"w:size w:val=\"20\"\0w:sizeAuto w:val=\"true\""s, size,
       "20 auto"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The name "F" belongs to no form field: the type argument, not the text before the NUL,
    // decides how the items are read.
    EXPECT_EQ(c.show(Parse(c.type, u"F"s + u'\0' + c.items)), c.expected);
  }
  // Without the field name's NUL there are no items.
  EXPECT_EQ(Parse(text, u"FORMTEXT w:name w:val=\"x\"").name, u"");
  // With no items at all a drop-down still gets its list flag besides the initial ones.
  EXPECT_EQ(Parse(list, u"F\0"s).flags, FF_DATA::kEnabled | FF_DATA::kSizeAuto | FF_DATA::kDropDownList);
}

TEST(FormFieldItems, TextInputTypes) {
  EXPECT_EQ(ParseTextInputType(u"currentTime"), 4);
  EXPECT_EQ(ParseTextInputType(u"calculated"), 5);
  // The match is exact in case: "Date" gives 0, although "date" is how type 2 is written. An empty
  // type gives 0 too.
  EXPECT_EQ(ParseTextInputType(u"Date"), 0);
  EXPECT_EQ(ParseTextInputType(u""), 0);
}

}  // namespace
