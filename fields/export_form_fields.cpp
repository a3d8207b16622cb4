// Form fields on export: the items of a FORMTEXT, FORMCHECKBOX or
// FORMDROPDOWN code field read back into the exporter's FF_DATA, and
// w:ffData written from it below the field's begin mark.
#include "export/cfexport.h"
#include "export/writer_nodes.h"
#include "fields/field_names.h"
#include "runtime/error.h"
#include "xml/name_tables.h"

using flt::Export::Dec;
using flt::Export::W;

namespace {

CDomNode* Val(CDomNode* parent, std::int32_t element, std::u16string_view value) {
  CDomNode* e = W(parent, element);
  e->SetAttribute(u"w:val", value);
  return e;
}

// An on/off element: w:val="0" when off, no value when on.
void OnOff(CDomNode* parent, std::int32_t element, bool on) {
  // WordprocessingML reads an on/off element without w:val as true, so only the off state needs
  // the attribute.
  CDomNode* e = W(parent, element);
  if (!on) e->SetAttribute(u"w:val", u"0");
}

}  // namespace

// Relies on fields_.type, which WriteCodeField sets before it calls WriteFormField; the type
// steers both the parse and the choice of the element at the end.
void CFExport::WriteFormFieldData(CDomNode* beginMark, std::u16string_view data) {
  const std::int32_t type = fields_.type;
  FF_DATA& d = fields_.formField;
  ParseFormFieldInstruction(d, type, data);
  CDomNode* ff = W(beginMark, elem_idx::ffData);
  Val(ff, elem_idx::name, d.name);
  OnOff(ff, elem_idx::enabled, (d.flags & FF_DATA::kEnabled) != 0);
  OnOff(ff, elem_idx::calcOnExit, (d.flags & FF_DATA::kCalcOnExit) != 0);
  if (!d.entryMacro.empty()) Val(ff, elem_idx::entryMacro, d.entryMacro);
  if (!d.exitMacro.empty()) Val(ff, elem_idx::exitMacro, d.exitMacro);
  const auto text = [&](std::int32_t element, const std::u16string& value, std::uint32_t plain) {
    if (value.empty()) return;
    CDomNode* e = W(ff, element);
    // The flag tells literal text from the name of an AutoText entry; both go out in w:val, so
    // w:type alone separates them.
    e->SetAttribute(u"w:type", (d.flags & plain) ? u"text" : u"autoText");
    e->SetAttribute(u"w:val", value);
  };
  text(elem_idx::helpText, d.helpText, FF_DATA::kHelpIsText);
  text(elem_idx::statusText, d.statusText, FF_DATA::kStatusIsText);
  switch (type) {
    case fld::kTypeFormText: {
      CDomNode* input = W(ff, elem_idx::textInput);
      if (!d.defaultText.empty()) Val(input, elem_idx::default_, d.defaultText);
      if (!d.format.empty()) Val(input, elem_idx::format, d.format);
      if (d.maxLength != 0) Val(input, elem_idx::maxLength, Dec(d.maxLength));
      // The bounds keep the index inside the name table. Type 0 writes no element, which readers
      // take as regular text.
      if (d.textType > 0 && d.textType < fld::kTextInputTypeCount) {
        Val(input, elem_idx::type, fld::TextInputTypeNames[d.textType]);
      }
      break;
    }
    case fld::kTypeFormCheckBox: {
      CDomNode* box = W(ff, elem_idx::checkBox);
      OnOff(box, elem_idx::sizeAuto, (d.flags & FF_DATA::kSizeAuto) != 0);
      if (!(d.flags & FF_DATA::kSizeAuto)) Val(box, elem_idx::size, Dec(d.size));
      Val(box, elem_idx::default_, d.defaultValue != 0 ? u"1" : u"0");
      // kNotSet differs from unchecked: a stored 0 writes w:checked with w:val="0", while kNotSet
      // writes nothing and leaves the default in force.
      if (d.checked != FF_DATA::kNotSet) OnOff(box, elem_idx::checked, d.checked != 0);
      break;
    }
    case fld::kTypeFormDropDown: {
      CDomNode* list = W(ff, elem_idx::ddList);
      for (const std::u16string& entry : d.entries) Val(list, elem_idx::listEntry, entry);
      // For a list, checked holds the index of the chosen entry, so 0 is a real choice and is
      // written, whereas a default of 0 is left out. With checked 0 and defaultValue 2, result is
      // 0 and default is 2.
      if (d.checked != FF_DATA::kNotSet) Val(list, elem_idx::result, Dec(d.checked));
      if (d.defaultValue != 0) Val(list, elem_idx::default_, Dec(d.defaultValue));
      break;
    }
    default:
      ThrowFilterError(flt::error::kGeneralFailure);
  }
}

bool CFExport::WriteFormField(CDomNode* node, std::u16string_view data) {
  // Set before any mark is written, because WriteFieldSeparate and EndField write their marks only
  // while this flag is on.
  flags_ |= kComplexField;
  WriteFormFieldData(WriteFieldChar(node, u"begin"), data);
  // The instruction is the bare field name, since the items of the record have already gone into
  // w:ffData.
  if (!WriteInstrText(node, FieldTypeName(fields_.type))) return false;
  if (fields_.type == fld::kTypeFormText) {
    WriteFieldSeparate(node);
  } else {
    // A check box or drop-down list has no result: its end mark follows.
    flags_ |= kSuppressResult | kComplexField;
  }
  return true;
}
