// Hyperlinks and form fields on import.
//
// A w:hyperlink (its target in an External hyperlink relationship, or an
// anchor naming a bookmark) and a HYPERLINK field become link fields: kind 1
// for a target, with "#" and the anchor when there is one, kind 2 for an
// anchor alone.  When the host keeps HYPERLINK as a code field, w:hyperlink
// becomes one with an instruction composed from its attributes.  Targets are
// only text: nothing is opened or fetched.
//
// The w:ffData of a form field's begin mark fills the importer's FF_DATA,
// from which the form field's code-field items are written.
#include <algorithm>
#include <cstdint>

#include "fields/bookmark_names.h"
#include "fields/field_scan.h"
#include "import/cfimport.h"
#include "runtime/uri.h"
#include "xml/attr_values.h"
#include "xml/name_tables.h"

namespace {

// Resolve link targets with percent escapes decoded.
constexpr std::uint32_t kLinkTargetFlags = kResolvePercentDecode;

// A quoted text (double quote or apostrophe, to the same character or the
// end) or a word up to the next blank, at `i`; the position moves behind it.
std::u16string QuotedOrWord(std::u16string_view text, std::size_t& i) {
  // The position is shared by the whole scan. From 0, `"ab" \l "c"` gives ab and leaves it at 4,
  // the blank behind the closing quote, so a caller must skip blanks before it looks for a switch.
  // At the end of the text the result is empty, which callers read as not given.
  std::u16string out;
  if (i >= text.size()) return out;
  const char16_t quote = text[i];
  std::size_t end;
  // Only the character that opened the text closes it, so an apostrophe inside double quotes is
  // kept. Without a closing quote the rest of the text is taken and the position stops at its end,
  // not beyond it.
  if (quote == u'"' || quote == u'\'') {
    ++i;
    end = text.find(quote, i);
    if (end == std::u16string_view::npos) end = text.size();
    out.assign(text.substr(i, end - i));
    i = end < text.size() ? end + 1 : end;
  } else {
    // Only a space ends a word; a tab or a quote inside it stays part of it.
    end = text.find(u' ', i);
    if (end == std::u16string_view::npos) end = text.size();
    out.assign(text.substr(i, end - i));
    i = end;
  }
  // A doubled backslash stands for one.
  std::u16string single;
  single.reserve(out.size());
  // Pairs are taken from the left and a lone backslash is kept: three in a row become two. This
  // undoes the doubling that StartHyperlink applies when it composes an instruction.
  for (std::size_t k = 0; k < out.size(); ++k) {
    single.push_back(out[k]);
    if (out[k] == u'\\' && k + 1 < out.size() && out[k + 1] == u'\\') ++k;
  }
  return single;
}

void SkipBlanks(std::u16string_view text, std::size_t& i) {
  while (i < text.size() && text[i] == u' ') ++i;
}

bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// ` \x "text"` with the text's backslashes doubled.
void AppendSwitch(std::u16string& instruction, char16_t letter, std::u16string text) {
  // An attribute that is absent and one that is empty look the same here: neither writes a switch.
  if (text.empty()) return;
  DoubleBackslashes(text);
  instruction.append(u" \\");
  instruction.push_back(letter);
  instruction.append(u" \"");
  instruction.append(text);
  instruction.push_back(u'"');
}

}  // namespace

// ---- link fields --------------------------------------------------------------------------

namespace {

// Opens a link field of the kind with the text as its data; false when no
// field was made (the text too long, or no id left).
bool OpenLinkField(CFImport& importer, FI_FIELD_STATE& fields, CSubDoc& story, BYTE kind,
                   std::u16string text) {
  // The NUL belongs to the data, so it counts both towards the limit and in the record's size: a
  // two-character text is 3 units, 6 bytes.
  text.push_back(u'\0');
  // Tested before the field is opened, so that a text too long to store leaves no open field
  // without a record.
  if (text.size() * sizeof(char16_t) > kMaxFieldDataBytes) return false;
  if (!importer.OpenHostField(kind, 0)) return false;
  HB_FIELD_INFO& info = fields.info;
  info = HB_FIELD_INFO{};
  info.id = fields.open.id;
  info.kind = kind;
  info.dataSize = static_cast<DWORD>(text.size() * sizeof(char16_t));
  info.data = reinterpret_cast<const BYTE*>(text.data());
  // Unlike a bookmark field in StartBookmarkStart, the field stays open after its record is added,
  // so that the content read next belongs to it.
  story.FindOrAddField(info);
  return true;
}

}  // namespace

void CFImport::StartHyperlink() {
  const bool pushed = PushField(CFieldFrame::kInResult);
  CFieldFrame& frame = *m_fields.Current();
  // The loop body runs once. Each break leads to the common tail below, so the frame is ended and
  // the content is read or skipped whether or not a field was made.
  if (pushed && !HostFieldOpen() && !(frame.flags & CFieldFrame::kInsideCodeField)) do {
    frame.type = fld::kTypeHyperlink;
    bool hasId = false;
    bool history = false;
    std::u16string id, anchor, location, targetFrame, tooltip;
    while (NextAttribute()) {
      // The attribute index of id is the same for w:id and r:id; only the namespace, in its
      // transitional or strict form, tells them apart.
      if ((m_cursor.namespaceIndex == ns_idx::kRelationships ||
           m_cursor.namespaceIndex == ns_idx::kStrictRelationships) &&
          m_cursor.attributeIndex == attr_idx::id) {
        hasId = true;
        id = m_cursor.value;
      } else if (IsWordAttribute(attr_idx::anchor)) {
        anchor = m_cursor.value;
      } else if (IsWordAttribute(attr_idx::docLocation)) {
        location = m_cursor.value;
      } else if (IsWordAttribute(attr_idx::history)) {
        // An unreadable value counts as off, the same as no attribute, and then the code field
        // gets its \h switch. Other on/off settings, read through OnOffValue, fall back to on.
        if (!ParseOnOff(m_cursor.value, history)) history = false;
      } else if (IsWordAttribute(attr_idx::tgtFrame)) {
        targetFrame = m_cursor.value;
      } else if (IsWordAttribute(attr_idx::tooltip)) {
        tooltip = m_cursor.value;
      }
    }
    // A relationship that is no External hyperlink makes no field at all.
    std::u16string target;
    // An id that was given must lead to a usable target: when it does not, the anchor is not used
    // in its place.
    if (hasId) {
      std::size_t position = 0;
      if (!FindRelationshipById(id, position)) break;
      const FI_RELATIONSHIP& rel = m_relationships[position];
      if ((rel.type != rt_idx::kHyperlink && rel.type != rt_idx::kStrictHyperlink) ||
          rel.mode != 0 || rel.target.empty()) {
        break;
      }
      target = rel.target;
    }
    // The code-field form is tried first and excludes the link forms: the break at its end is
    // reached even when no field could be opened.
    if ((frame.flags & (CFieldFrame::kCodeField | CFieldFrame::kMayBeCodeField)) &&
        IsFieldTypeKept(fld::kTypeHyperlink)) {
      std::u16string instruction;
      // A target a\b with the anchor x and no history gives `"a\\b" \l "x" \h`. With no target the
      // instruction begins with the blank of its first switch.
      if (!target.empty()) {
        std::u16string quoted = target;
        DoubleBackslashes(quoted);
        instruction = u"\"" + quoted + u"\"";
      }
      AppendSwitch(instruction, u'l', anchor);
      AppendSwitch(instruction, u'o', tooltip);
      AppendSwitch(instruction, u't', targetFrame);
      AppendSwitch(instruction, u's', location);
      if (!history) instruction.append(u" \\h");
      // The flags are set before the data is built and taken back if the host field is no longer
      // open afterwards, so that the frame does not claim a field it does not have.
      if (OpenHostField(hb::kFieldCode, 0)) {
        frame.flags |= CFieldFrame::kCodeField | CFieldFrame::kHostField;
        BuildCodeFieldData(fld::kTypeHyperlink, instruction);
        if (!HostFieldOpen()) frame.flags &= ~(CFieldFrame::kCodeField | CFieldFrame::kHostField);
      }
      break;
    }
    // From here on only a link field can result, so the frame must no longer pass for a code
    // field.
    frame.flags &= ~(CFieldFrame::kCodeField | CFieldFrame::kMayBeCodeField);
    if (!target.empty()) {
      // A target that has a fragment keeps it: a.htm with the anchor x becomes a.htm#x, but
      // a.htm#y stays as it is and the anchor is dropped.
      if (!anchor.empty() && target.find(u'#') == std::u16string::npos) {
        target.push_back(u'#');
        target.append(anchor);
      }
      if (ResolveLinkTarget(m_linkBase, target, kLinkTargetFlags) == 0) break;
      if (OpenLinkField(*this, m_fields, *m_story, hb::kFieldLinkTarget, std::move(target))) {
        frame.flags |= CFieldFrame::kHostField;
      }
    } else if (!anchor.empty() && !fld::IsHiddenBookmarkName(anchor)) {
      // An anchor with a hidden bookmark name makes no link, in step with StartBookmarkStart,
      // which makes no field for such a bookmark.
      if (OpenLinkField(*this, m_fields, *m_story, hb::kFieldLinkAnchor, std::move(anchor))) {
        frame.flags |= CFieldFrame::kHostField;
      }
    }
  } while (false);
  // A hidden result is skipped whole, yet both ways hand over EndField, because the frame pushed
  // at the start must be ended in either case.
  if (frame.flags & CFieldFrame::kResultHidden) {
    SkipElement(&CFImport::EndField);
  } else {
    PushHandlerPair(&CFImport::StartParagraphContent, &CFImport::EndField);
  }
}

// Makes a link field from the arguments of a HYPERLINK field: `"a.htm" \l "x"` gives the target
// a.htm#x, and `\l "x"` alone an anchor link. False means that no field was opened, which includes
// arguments with neither a target nor an anchor.
bool CFImport::EvaluateHyperlinkField(std::u16string_view arguments) {
  const CFieldFrame* frame = m_fields.Current();
  if (frame == nullptr || HostFieldOpen() || !(m_hostFlags & hb::kFsBookmarkFields) ||
      frame->state != CFieldFrame::kInResult) {
    return false;
  }
  std::size_t i = 0;
  SkipBlanks(arguments, i);
  std::u16string target;
  // An unquoted backslash starts a switch, not a target; a target that begins with one must be
  // quoted.
  if (i < arguments.size() && arguments[i] != u'\\') target = QuotedOrWord(arguments, i);
  SkipBlanks(arguments, i);
  // Only the first switch after the target is looked at.
  std::u16string anchor;
  // The letter must stand alone, so `\link` is not taken for \l. With `\o "tip" \l "x"` the first
  // switch is \o, and no anchor is found.
  if (i + 1 < arguments.size() && arguments[i] == u'\\' &&
      (arguments[i + 1] == u'l' || arguments[i + 1] == u'L') &&
      (i + 2 == arguments.size() || !IsLetter(arguments[i + 2]))) {
    i += 2;
    SkipBlanks(arguments, i);
    anchor = QuotedOrWord(arguments, i);
  }
  if (!target.empty()) {
    if (!anchor.empty()) {
      target.push_back(u'#');
      target.append(anchor);
    }
    if (ResolveLinkTarget(m_linkBase, target, kLinkTargetFlags) == 0) return false;
    return OpenLinkField(*this, m_fields, *m_story, hb::kFieldLinkTarget, std::move(target));
  }
  if (anchor.empty()) return false;
  return OpenLinkField(*this, m_fields, *m_story, hb::kFieldLinkAnchor, std::move(anchor));
}

// ---- form fields --------------------------------------------------------------------------

bool CFImport::ReadWordVal(std::u16string& value, std::u16string* type) {
  // The output is cleared first, so an element without w:val empties the text it is read into. The
  // result tells a missing value from an empty one, which the text alone cannot.
  bool found = false;
  value.clear();
  if (type != nullptr) type->clear();
  while (NextAttribute()) {
    if (IsWordAttribute(attr_idx::val)) {
      found = true;
      value = m_cursor.value;
    } else if (type != nullptr && IsWordAttribute(attr_idx::type)) {
      *type = m_cursor.value;
    }
  }
  return found;
}

namespace {

// An on/off value: on when absent or not understood.
bool OnOffValue(bool found, const std::u16string& value) {
  bool on = true;
  if (found && !ParseOnOff(value, on)) on = true;
  return on;
}

// Callers that test for the value first reach the fallback only when the text is no number; a
// missing w:val then leaves the record's setting alone.
std::int32_t IntValue(bool found, const std::u16string& value, std::int32_t fallback) {
  std::int32_t v = 0;
  if (!found || !ParseInt32(value, v)) return fallback;
  return v;
}

void SetFlag(std::uint32_t& flags, std::uint32_t bit, bool on) {
  flags = on ? (flags | bit) : (flags & ~bit);
}

}  // namespace

// The record is shared by all form fields, so it is reset here, and the flag on the current frame
// tells AppendFfData that the settings were read for this field.
void CFImport::StartFldCharChild() {
  if (!IsWordElement(elem_idx::ffData)) return;
  if (CFieldFrame* frame = m_fields.Current()) frame->flags |= CFieldFrame::kFormFieldData;
  m_fields.formField.Reset();
  PushHandler(&CFImport::StartFfDataChild);
}

void CFImport::StartFfDataChild() {
  // The switch compares element indexes only, so elements of other namespaces must be turned away
  // before it.
  if (!IsWordNamespace(NamespaceIndex())) return;
  FF_DATA& d = m_fields.formField;
  std::u16string value;
  switch (ElementIndex()) {
    case elem_idx::name:
      ReadWordVal(d.name);
      break;
    case elem_idx::enabled: {
      const bool found = ReadWordVal(value);
      SetFlag(d.flags, FF_DATA::kEnabled, OnOffValue(found, value));
      break;
    }
    case elem_idx::calcOnExit: {
      const bool found = ReadWordVal(value);
      SetFlag(d.flags, FF_DATA::kCalcOnExit, OnOffValue(found, value));
      break;
    }
    case elem_idx::entryMacro:
      ReadWordVal(d.entryMacro);
      break;
    case elem_idx::exitMacro:
      ReadWordVal(d.exitMacro);
      break;
    case elem_idx::helpText:
    case elem_idx::statusText: {
      std::u16string type;
      ReadWordVal(value, &type);
      // No type means plain text. An unknown type or an empty value changes neither the text nor
      // its flag, so the two stay matched.
      const bool plain = type.empty() || type == u"text";
      if (!plain && type != u"autoText") break;
      if (value.empty()) break;
      const bool help = ElementIndex() == elem_idx::helpText;
      (help ? d.helpText : d.statusText) = value;
      SetFlag(d.flags, help ? FF_DATA::kHelpIsText : FF_DATA::kStatusIsText, plain);
      break;
    }
    case elem_idx::checkBox:
      PushHandler(&CFImport::StartCheckBoxChild);
      break;
    case elem_idx::ddList:
      PushHandler(&CFImport::StartDdListChild);
      break;
    case elem_idx::textInput:
      PushHandler(&CFImport::StartTextInputChild);
      break;
    default:
      break;
  }
}

void CFImport::StartCheckBoxChild() {
  if (!IsWordNamespace(NamespaceIndex())) return;
  FF_DATA& d = m_fields.formField;
  std::u16string value;
  switch (ElementIndex()) {
    // An element without a value means checked. Only when the element is absent does the state
    // stay kNotSet, which keeps "not given" apart from "unchecked".
    case elem_idx::checked: {
      const bool found = ReadWordVal(value);
      d.checked = OnOffValue(found, value) ? 1 : 0;
      break;
    }
    case elem_idx::default_: {
      const bool found = ReadWordVal(value);
      d.defaultValue = OnOffValue(found, value) ? 1 : 0;
      break;
    }
    case elem_idx::size: {
      std::uint32_t size = 0;
      // The measure is unsigned and the record's size is signed: the cap keeps a huge value from
      // turning negative. A value that cannot be read leaves the size as it was.
      if (ReadWordVal(value) && ParseHpsMeasure(value, size)) {
        d.size = static_cast<std::int32_t>(std::min<std::uint32_t>(size, INT32_MAX));
      }
      break;
    }
    // The flag is separate from the size: reading w:size does not clear it.
    case elem_idx::sizeAuto: {
      const bool found = ReadWordVal(value);
      SetFlag(d.flags, FF_DATA::kSizeAuto, OnOffValue(found, value));
      break;
    }
    default:
      break;
  }
}

void CFImport::StartTextInputChild() {
  if (!IsWordNamespace(NamespaceIndex())) return;
  FF_DATA& d = m_fields.formField;
  std::u16string value;
  switch (ElementIndex()) {
    case elem_idx::default_:
      ReadWordVal(d.defaultText);
      break;
    case elem_idx::format:
      ReadWordVal(d.format);
      break;
    case elem_idx::maxLength: {
      const bool found = ReadWordVal(value);
      if (found) d.maxLength = IntValue(found, value, 0);
      break;
    }
    case elem_idx::type:
      // An unknown type name becomes regular, while an element without a value leaves the type as
      // it was.
      if (ReadWordVal(value)) d.textType = ParseTextInputType(value);
      break;
    default:
      break;
  }
}

void CFImport::StartDdListChild() {
  if (!IsWordNamespace(NamespaceIndex())) return;
  FF_DATA& d = m_fields.formField;
  std::u16string value;
  switch (ElementIndex()) {
    case elem_idx::default_: {
      const bool found = ReadWordVal(value);
      if (found) d.defaultValue = IntValue(found, value, 0);
      break;
    }
    case elem_idx::listEntry:
      // An entry without a value is still added, as an empty one. The result and the default are
      // positions in this list, so leaving one out would shift those after it: in a, empty, c the
      // position 2 means c.
      ReadWordVal(value);
      d.entries.push_back(std::move(value));
      break;
    case elem_idx::result: {
      const bool found = ReadWordVal(value);
      // For a drop-down the same member holds the chosen position. An unreadable number gives -1,
      // which differs from both a position and kNotSet.
      if (found) d.checked = IntValue(found, value, -1);
      break;
    }
    default:
      break;
  }
}

// Turns the collected settings into the field's items at the end of the shared data buffer.
// AppendFfItems has a fixed order of its own, so the order of the w:ffData children does not
// matter here.
void CFImport::AppendFfData(std::int32_t type) {
  FF_DATA& d = m_fields.formField;
  // A begin mark without w:ffData has none of an earlier field's settings.
  const CFieldFrame* frame = m_fields.Current();
  if (frame == nullptr || !(frame->flags & CFieldFrame::kFormFieldData)) d.Reset();
  if (!d.name.empty()) {
    // A bookmark of the form field's name around it is the form field's.
    const WORD removed = m_story->RemoveNamedField(d.name);
    // Zero means that no field was removed. A removed field that is still open must be closed, or
    // later text would carry its id. If its id was the last one given out, the counter steps back,
    // as in DiscardHostFields: with the counter at 7, removing field 7 leaves 6.
    if (removed != 0) {
      if (removed == m_fields.open.id) ClearOpenHostField();
      if (removed == m_fields.counter) --m_fields.counter;
    }
  }
  AppendFfItems(d, type, m_fields.data);
}
