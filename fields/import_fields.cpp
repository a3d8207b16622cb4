// Fields on import: the stack of open complex and simple fields, the
// evaluation of their instructions, and the host fields they become (code
// fields, page numbers and page counts, symbol characters), with the
// open-host-field state that binds the runs of a field's text to its record.
#include <algorithm>
#include <cstring>

#include "docparts/charsets.h"
#include "fields/code_field_data.h"
#include "fields/field_scan.h"
#include "import/cfimport.h"
#include "platform/text.h"
#include "runtime/error.h"
#include "runtime/memory.h"
#include "runtime/names.h"
#include "xml/attr_values.h"
#include "xml/name_tables.h"

namespace {

// Frames made when the importer starts; more are added as fields nest.
constexpr std::size_t kInitialFieldFrames = 21;
// Points a SYMBOL field's \s switch can ask for (the largest run size).
constexpr std::int64_t kMaxSymbolPoints = 1638;
// Character set of symbol fonts.
constexpr BYTE kSymbolCharset = 2;

// The code page of a font's character set for a SYMBOL field's byte value;
// Windows-1252 for a charset without one.
std::uint32_t SymbolCodePage(BYTE charset) {
  const std::int32_t codePage = CharsetToCodePage(charset);
  return codePage > 0 ? static_cast<std::uint32_t>(codePage) : 1252;
}

// Only ASCII digits count, so the `- u'0'` in the number readers always gives 0 to 9.
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::int32_t HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The leading number of a SYMBOL field's value ("0x" or "0X" for
// hexadecimal), saturating at the largest 32-bit value.
std::uint32_t SymbolValue(std::u16string_view text) {
  std::uint64_t value = 0;
  // The running value never exceeds UINT32_MAX, so the next multiply and add cannot overflow 64
  // bits. Reading stops at the first character that is no digit: "0xF0B7" gives 61623, "183abc"
  // gives 183, and "0x" alone gives 0, which EvaluateSymbolField takes as no symbol.
  const auto add = [&value](std::uint64_t radix, std::int32_t digit) {
    value = std::min<std::uint64_t>(value * radix + static_cast<std::uint64_t>(digit), UINT32_MAX);
  };
  if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    for (std::size_t i = 2; i < text.size() && HexDigit(text[i]) >= 0; ++i) add(16, HexDigit(text[i]));
  } else {
    for (std::size_t i = 0; i < text.size() && IsDigit(text[i]); ++i) add(10, text[i] - u'0');
  }
  return static_cast<std::uint32_t>(value);
}

// Leading decimal digits, saturating at `limit`.
std::int64_t LeadingDecimal(std::u16string_view text, std::int64_t limit) {
  std::int64_t value = 0;
  for (std::size_t i = 0; i < text.size() && IsDigit(text[i]); ++i) {
    // Clamping at each digit keeps a long number from overflowing. With a limit of 1638, "5000"
    // runs 5, 50, 500 and then stays at 1638; text without a leading digit gives 0.
    value = std::min<std::int64_t>(value * 10 + (text[i] - u'0'), limit);
  }
  return value;
}

// The result is a view into the caller's text and holds only while that text is unchanged. Only
// U+0020 is removed, not tabs or other white space.
std::u16string_view TrimmedSpaces(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return text;
}

// Successive NUL-terminated UTF-16 strings of host memory, read only where
// the region query reports the memory readable.
class CHostStringReader {
 public:
  explicit CHostStringReader(const char16_t* text) : p_(reinterpret_cast<std::uintptr_t>(text)) {}
  // The next string; false when it runs into memory that cannot be read.
  bool Next(std::u16string& out) {
    // On a false return `out` holds the part read so far, so callers have to test the result
    // before they use the string.
    out.clear();
    for (;;) {
      // A readable region may end after a single byte, so the query is repeated at the end of the
      // known range until a whole UTF-16 unit is covered. Bytes left over are kept for the next
      // unit or the next call.
      while (readable_ < sizeof(char16_t)) {
        const std::size_t more = ReadableBytesAt(reinterpret_cast<const void*>(p_ + readable_));
        if (more == 0) return false;
        readable_ += more;
      }
      char16_t unit;
      // Copied bytewise because the host's pointer need not be aligned for char16_t.
      std::memcpy(&unit, reinterpret_cast<const void*>(p_), sizeof unit);
      p_ += sizeof unit;
      readable_ -= sizeof unit;
      if (unit == 0) return true;
      out.push_back(unit);
    }
  }

 private:
  std::uintptr_t p_;
  std::size_t readable_ = 0;
};

}  // namespace

// ---- host fields --------------------------------------------------------------------------

bool CFImport::OpenHostField(BYTE kind, BYTE lock) {
  // Tested before anything changes, so a refusal leaves the counter and the open field as they
  // were. Id 0 is never given out because the counter is raised before it is used.
  if (m_fields.counter >= kLastHostFieldId) return false;
  ++m_fields.counter;
  m_fields.open.id = static_cast<WORD>(m_fields.counter);
  m_fields.open.lock = lock;
  m_fields.open.kind = kind;
  return true;
}

// The id is taken by value because callers pass m_fields.open.id, which is reset here before the
// story is told.
void CFImport::DiscardHostField(WORD id, bool removeEmpty) {
  if (id == 0) return;
  if (id == m_fields.open.id) ClearOpenHostField();
  // Only the newest id can be given back. Lowering the counter for an older one would hand out an
  // id that a later field still uses.
  if (id == m_fields.counter) --m_fields.counter;
  m_story->ClearFieldId(id, removeEmpty);
}

// Ends the open field so that its record is either carried by a run or removed. If the last run
// already has the id, only the open state is cleared. Otherwise the mode and the last run decide
// whether a run is added, an empty run is stamped, a blank is inserted or the record is dropped.
void CFImport::CloseHostField(std::uint32_t mode) {
  CSubDoc& story = *m_story;
  const WORD id = m_fields.open.id;
  // The record goes, and its id with it when no later field took one.
  const auto drop = [&] {
    story.RemoveField(id);
    if (id == m_fields.counter) --m_fields.counter;
  };
  ApplyRunFormat(false);
  std::vector<SD_RUN>& runs = story.Runs();
  if (runs.empty()) {
    if (mode & kCloseDropEmpty) {
      drop();
      ClearOpenHostField();
      return;
    }
    ApplyRunFormat(true);
  }
  // kCloseDropEmpty is tested first and so wins over the other modes. A last run with text belongs
  // to something else and gets a new run after it; an empty one is stamped only if it has no field
  // yet, so another field's run is never taken over.
  if (!runs.empty() && runs.back().FieldId() != id) {
    SD_RUN& last = runs.back();
    if (mode & kCloseDropEmpty) {
      drop();
    } else if (last.length != 0) {
      ApplyRunFormat(true);
    } else if ((mode & kCloseTakeEmptyRun) && last.FieldId() == 0) {
      last.SetFieldId(id);
      last.attrs[SD_RUN::kFieldFlags] = m_fields.open.lock;
      last.attrs[SD_RUN::kFieldKind] = m_fields.open.kind;
    } else if (mode & kCloseAddBlank) {
      // The blank gives the field a character of its own, and the run for it has to be made while
      // the field is still open, since runs take their id from the open field.
      story.AppendText(u" ");
      ApplyRunFormat(true);
    } else {
      drop();
    }
  }
  ClearOpenHostField();
}

// Makes an empty field run at the end of the story take on the current run format. The field is
// reopened from the run's own id, lock and kind, without a new id from the counter, just long
// enough to begin a second run, which is then merged.
void CFImport::ContinueHostField() {
  CFieldFrame* frame = m_fields.Current();
  if (frame == nullptr) return;
  frame->flags &= ~CFieldFrame::kPageFieldMade;
  if (HostFieldOpen()) return;
  CSubDoc& story = *m_story;
  std::vector<SD_RUN>& runs = story.Runs();
  if (runs.empty()) return;
  const SD_RUN& last = runs.back();
  // Only an empty run at the very end of the story qualifies: with 10 characters in the story, its
  // start must be 11.
  if (last.start != story.CharCount() + 1 || last.FieldId() == 0) return;
  // All three values are read before ApplyRunFormat, which may add a run and so move the vector
  // that `last` refers to.
  m_fields.open.id = last.FieldId();
  m_fields.open.lock = last.FieldFlags();
  m_fields.open.kind = last.FieldKind();
  const std::size_t before = runs.size();
  ApplyRunFormat(true);
  ClearOpenHostField();
  if (runs.size() > before) story.MergeLastRun();
}

// The range check has to come before the table lookup, because the type can be one that is not in
// the table.
bool CFImport::IsFieldTypeKept(std::int32_t type) const {
  if (!(m_hostFlags & hb::kFsFieldEvaluation)) return false;
  if (type >= 0 && type < fld::kTypeCount && m_fields.keep[static_cast<std::size_t>(type)] != 0) {
    return true;
  }
  // AddNumPagesField makes page counts only in headers and footers, so in other stories the field
  // is kept as a code field even when the keep table says no.
  return type == fld::kTypeNumPages && m_storyKind != kStoryHeaderFooter;
}

// Resets the id counter too, so it must run before the first host field of an import and not
// between stories that share the counter.
void CFImport::InitFields() {
  m_fields = FI_FIELD_STATE{};
  m_fields.frames.resize(kInitialFieldFrames);
}

void CFImport::LoadHostFieldTypes() {
  if (m_settings == nullptr || !(m_hostFlags & hb::kFsFieldEvaluation)) return;
  m_hostFlags &= ~hb::kFsFieldTypesRead;
  m_fields.keep.fill(0);
  HB_FILTER_SETTINGS settings;
  // Copied to a local so that the rest works on one reading of the host's structure, whatever its
  // alignment.
  std::memcpy(&settings, m_settings, sizeof settings);
  if (settings.pszFieldTypes == 0) {
    // Without a list every type is kept but those the host makes itself.
    for (std::int32_t type = 1; type <= fld::kTypeLast; ++type) m_fields.keep[type] = 1;
    for (const std::int32_t type : {fld::kTypeNumPages, fld::kTypePage, fld::kTypeSymbol,
                                    fld::kTypeEmbed, fld::kTypeIncludePicture,
                                    fld::kTypeHyperlink, fld::kTypeShape}) {
      m_fields.keep[type] = 0;
    }
    return;
  }
  // The list is host memory: a name that cannot be read ends it.
  CHostStringReader reader(
      reinterpret_cast<const char16_t*>(static_cast<std::uintptr_t>(settings.pszFieldTypes)));
  std::u16string name;
  // The list is a run of NUL-terminated names closed by an empty one. A name of spaces alone is
  // skipped and does not end it. As the table was zeroed above, types that are not listed are not
  // kept.
  while (reader.Next(name) && !name.empty()) {
    TrimSpaces(name);
    if (name.empty()) continue;
    const std::int32_t type = FindFieldType(name);
    if (type != fld::kTypeUnknown && type != fld::kTypeEmbed) m_fields.keep[type] = 1;
  }
}

// ---- the field stack ----------------------------------------------------------------------

bool CFImport::PushField(std::int32_t state) {
  // The frame is pushed in every case, so each call needs a matching EndField. The result only
  // says whether the field is to be evaluated: false means that it is hidden by an outer field.
  FI_FIELD_STATE& f = m_fields;
  ++f.depth;
  const std::size_t depth = static_cast<std::size_t>(f.depth);
  // Growing the vector moves the frames, so pointers to a frame taken before this call must not be
  // used after it.
  if (f.frames.size() < depth + 1) f.frames.resize(depth + 1);
  CFieldFrame& frame = f.frames[depth];
  // Slots are reused without being destroyed, so what the last field at this depth left behind has
  // to be reset.
  frame.instruction.clear();
  frame.state = state;
  frame.type = 0;
  frame.flags = 0;
  frame.start = static_cast<std::int32_t>(m_story->CharCount());
  if (const CFieldFrame* parent = f.Parent()) {
    // A field nested in an instruction collects its own text but is never evaluated, and nothing
    // of it reaches the outer instruction: IF { PAGE } = 1 leaves the outer field with the text
    // around the inner one.
    if ((parent->flags & CFieldFrame::kResultHidden) ||
        parent->state == CFieldFrame::kInInstruction) {
      frame.flags |= CFieldFrame::kResultHidden;
      return false;
    }
    if (parent->flags & (CFieldFrame::kCodeField | CFieldFrame::kMayBeCodeField |
                         CFieldFrame::kInsideCodeField)) {
      frame.flags |= CFieldFrame::kInsideCodeField;
      return true;
    }
  }
  // With a hyperlink, a content control or another host field open, no code field can start, since
  // only one host field is open at a time.
  if ((m_hostFlags & hb::kFsFieldEvaluation) && !HostFieldOpen()) {
    frame.flags |= CFieldFrame::kMayBeCodeField;
  }
  return true;
}

// Drops the state without closing anything in the story; EndOpenFields is the way to end fields
// properly.
void CFImport::ForgetFields() noexcept {
  m_fields.depth = 0;
  ClearOpenHostField();
}

// For fields that never got their end mark. Simple fields need no evaluation here because
// StartFldSimple did it at once. The loop ends because EndField lowers the depth each time.
void CFImport::EndOpenFields() {
  while (CFieldFrame* frame = m_fields.Current()) {
    if (!(frame->flags & CFieldFrame::kSimple)) {
      frame->state = CFieldFrame::kEnded;
      if (frame->flags & CFieldFrame::kPending) EvaluateField();
    }
    EndField();
  }
  ForgetFields();
}

void CFImport::StartFldChar() {
  // The attributes may come in any order, so all are read before the mark is acted on. An unknown
  // mark stays -1 and does nothing.
  std::int32_t type = -1;  // begin, end, separate
  bool dirty = false;
  bool locked = false;
  while (NextAttribute()) {
    if (IsWordAttribute(attr_idx::fldCharType)) {
      const std::u16string& v = m_cursor.value;
      type = v == u"begin" ? 0 : v == u"end" ? 1 : v == u"separate" ? 2 : -1;
    } else if (IsWordAttribute(attr_idx::dirty)) {
      if (!ParseOnOff(m_cursor.value, dirty)) dirty = false;
    } else if (IsWordAttribute(attr_idx::fldLock)) {
      if (!ParseOnOff(m_cursor.value, locked)) locked = false;
    }
  }
  CFieldFrame* frame = m_fields.Current();
  switch (type) {
    case 0:
      if (PushField(CFieldFrame::kInInstruction)) {
        // Fetched anew, since PushField may have moved the frames and `frame` still means the
        // outer field.
        CFieldFrame& pushed = *m_fields.Current();
        pushed.flags |= CFieldFrame::kPending;
        if (dirty) pushed.flags |= CFieldFrame::kDirty;
        if (locked) pushed.flags |= CFieldFrame::kLocked;
      }
      PushHandler(&CFImport::StartFldCharChild);
      break;
    case 2:
      // The state test makes a second separate mark of the same field do nothing.
      if (frame != nullptr && frame->state == CFieldFrame::kInInstruction) {
        frame->state = CFieldFrame::kInResult;
        // Taken again so that EvaluateSymbolField can tell that nothing has been added to the
        // story since this mark.
        frame->start = static_cast<std::int32_t>(m_story->CharCount());
        if (frame->flags & CFieldFrame::kPending) EvaluateField();
      }
      break;
    case 1:
      // An end mark inside a simple field does not end it.
      if (frame != nullptr && !(frame->flags & CFieldFrame::kSimple)) {
        frame->state = CFieldFrame::kEnded;
        // Reached with kPending still set when the field had no separate mark, as in { PAGE };
        // otherwise the evaluation has already been done and the flag cleared.
        if (frame->flags & CFieldFrame::kPending) EvaluateField();
        EndField();
      }
      break;
    default:
      break;
  }
}

void CFImport::StartFldSimple() {
  std::u16string instruction;
  // -1 stands for an attribute that is absent; a value that does not parse counts as off.
  std::int32_t dirty = -1;
  std::int32_t locked = -1;
  while (NextAttribute()) {
    bool on = false;
    if (IsWordAttribute(attr_idx::instr)) {
      instruction = m_cursor.value;
    } else if (IsWordAttribute(attr_idx::dirty)) {
      dirty = ParseOnOff(m_cursor.value, on) && on ? 1 : 0;
    } else if (IsWordAttribute(attr_idx::fldLock)) {
      locked = ParseOnOff(m_cursor.value, on) && on ? 1 : 0;
    }
  }
  if (PushField(CFieldFrame::kInResult)) {
    CFieldFrame& frame = *m_fields.Current();
    frame.flags |= CFieldFrame::kSimple | CFieldFrame::kPending;
    if (dirty >= 0) frame.flags = dirty ? (frame.flags | CFieldFrame::kDirty) : (frame.flags & ~CFieldFrame::kDirty);
    if (locked >= 0) frame.flags = locked ? (frame.flags | CFieldFrame::kLocked) : (frame.flags & ~CFieldFrame::kLocked);
    frame.instruction = std::move(instruction);
    EvaluateField();
  }
  // PushField always leaves a frame, so Current() is not null here even after it returned false.
  // Evaluation may also have hidden the result, for example once a page field has been made. Both
  // ways end in EndField, which pops the frame.
  if (m_fields.Current()->flags & CFieldFrame::kResultHidden) {
    SkipElement(&CFImport::EndField);
  } else {
    PushHandlerPair(&CFImport::StartFldSimpleChild, &CFImport::EndField);
  }
}

void CFImport::StartFldSimpleChild() {
  // The Transitional w:fldData is the field's private data, not its result.
  if (ElementIndex() == elem_idx::fldData && NamespaceIndex() == ns_idx::kWordMain) return;
  StartParagraphContent();
}

void CFImport::StartRunText() {
  SkipElement(&CFImport::EndText);
  if (const CFieldFrame* frame = m_fields.Current()) {
    // Tested before kResultHidden: a hidden field still in its instruction collects the text in
    // its own frame, and must not pass it to the story.
    if (frame->state == CFieldFrame::kInInstruction) {
      m_characters = &CFImport::TextFieldInstruction;
      return;
    }
    if (frame->flags & CFieldFrame::kResultHidden) return;
  }
  m_characters = &CFImport::InsertText;
}

// The text of one instruction can arrive in several pieces and from several runs, so it is
// appended.
void CFImport::TextFieldInstruction(const char16_t* text, std::uint32_t length) {
  if (CFieldFrame* frame = m_fields.Current()) frame->instruction.append(text, length);
}

void CFImport::EndField() {
  CFieldFrame* frame = m_fields.Current();
  if (frame == nullptr) return;
  // The depth is tested before it is lowered, so only a table of contents at the outermost level
  // clears the flag.
  if (frame->type == fld::kTypeToc && m_fields.depth == 1) m_flags &= ~kFlagTopLevelToc;
  if (frame->flags & CFieldFrame::kHostField) {
    const std::int32_t type = frame->type;
    const bool code = (frame->flags & CFieldFrame::kCodeField) != 0;
    const bool form = type == fld::kTypeFormText || type == fld::kTypeFormCheckBox ||
                      type == fld::kTypeFormDropDown;
    // A form field may have no result text, so it may take over an empty run. Other code fields
    // close with mode 0, which drops the record if the last run is empty and not their own.
    if (form && code && m_fields.open.kind == hb::kFieldCode) {
      CloseHostField(kCloseTakeEmptyRun);
    } else if (type == fld::kTypeHyperlink) {
      CloseHostField(kCloseTakeEmptyRun | kCloseAddBlank | kCloseDropEmpty);
    } else if (code) {
      CloseHostField(0);
    }
    ClearOpenHostField();
  }
  frame->instruction.clear();
  --m_fields.depth;
}

// ---- evaluation ---------------------------------------------------------------------------

void CFImport::EvaluateField() {
  // Splits the instruction into a field name and its arguments, then tries a code field for the
  // host, and if there is none lets the type decide. The loop runs once; it exists so that `break`
  // leads to the common ending, which clears the instruction and kPending.
  CFieldFrame* frame = m_fields.Current();
  if (frame == nullptr) return;
  m_fields.info = HB_FIELD_INFO{};
  std::u16string& instruction = frame->instruction;
  bool evaluated = false;
  do {
    // `text` and `arguments` are views into the instruction, which is why it is cleared only after
    // the switch.
    std::u16string_view text = TrimmedSpaces(instruction);
    if (!text.empty() && text.front() == u'\\') text = TrimmedSpaces(text.substr(1));
    if (text.empty()) break;
    std::size_t nameEnd = 0;
    if (text.front() == u'=') {
      nameEnd = 1;
    } else {
      // A backslash or quote ends the name even without a space: HYPERLINK\l gives the name
      // HYPERLINK and arguments that begin with \l. "=1+2" gives the name "=" and the arguments
      // "1+2".
      while (nameEnd < text.size() && text[nameEnd] > u' ' && text[nameEnd] != u'\\' &&
             text[nameEnd] != u'"') {
        ++nameEnd;
      }
    }
    if (nameEnd == 0) break;
    evaluated = true;
    std::int32_t type = FindFieldType(text.substr(0, nameEnd));
    std::u16string_view arguments = text.substr(nameEnd);
    if (type == fld::kTypeUnknown && (m_hostFlags & hb::kFsFieldEvaluation)) {
      // An unknown first word names a bookmark.
      type = fld::kTypeRef;
      arguments = text;
    }
    frame->type = type;
    // An outer host field that is still open keeps its own type.
    if (!HostFieldOpen()) m_fields.open.type = type;
    arguments = TrimmedSpaces(arguments);

    // OpenHostField comes last so that an id is used up only when the other conditions hold.
    if ((frame->flags & (CFieldFrame::kCodeField | CFieldFrame::kMayBeCodeField)) &&
        !HostFieldOpen() && IsFieldTypeKept(type) && OpenHostField(hb::kFieldCode, 0)) {
      frame->flags |= CFieldFrame::kCodeField | CFieldFrame::kHostField;
      BuildCodeFieldData(type, arguments);
      if (HostFieldOpen()) break;
      // Data too large to hand over: the result stays text.
      frame->flags &= ~(CFieldFrame::kCodeField | CFieldFrame::kHostField);
    }
    // With these flags gone, fields nested in this one's result may become code fields themselves.
    frame->flags &= ~(CFieldFrame::kCodeField | CFieldFrame::kMayBeCodeField);
    switch (type) {
      case fld::kTypeSet:
      case fld::kTypeAsk:
        frame->flags |= CFieldFrame::kResultHidden;
        break;
      case fld::kTypeNumPages:
        // True also covers the cases where no new field is made, such as a story that is no header
        // or footer. The stored result is then hidden all the same; it is imported as text only
        // when the ids are used up. The same holds for PAGE below.
        if (AddNumPagesField(ParseFormatSwitch(arguments, fld::kCodeArabic))) {
          frame->flags |= CFieldFrame::kPageFieldMade | CFieldFrame::kResultHidden;
        }
        break;
      case fld::kTypePage: {
        // A negative index becomes a huge unsigned number and fails the size test, so the Arabic
        // format is used.
        const std::size_t section = static_cast<std::size_t>(m_sectionIndex);
        const std::int32_t fallback =
            section < m_sections.size() ? PageNumberFormatCode(m_sections[section].pageNumberFormat)
                                        : fld::kCodeArabic;
        if (AddPageField(ParseFormatSwitch(arguments, fallback), true, false)) {
          frame->flags |= CFieldFrame::kPageFieldMade | CFieldFrame::kResultHidden;
        }
        break;
      }
      case fld::kTypeSymbol:
        EvaluateSymbolField(arguments);
        break;
      case fld::kTypeHyperlink:
        // kHostField makes EndField close the link after its result.
        if (EvaluateHyperlinkField(arguments)) frame->flags |= CFieldFrame::kHostField;
        break;
      default:
        break;  // the result is imported as text
    }
  } while (false);
  instruction.clear();
  frame->flags &= ~CFieldFrame::kPending;
  if (!evaluated) {
    if (frame->flags & CFieldFrame::kCodeField) DiscardHostField(m_fields.open.id, false);
    frame->flags &= ~(CFieldFrame::kCodeField | CFieldFrame::kMayBeCodeField |
                      CFieldFrame::kHostField);
  }
}

void CFImport::BuildCodeFieldData(std::int32_t type, std::u16string_view arguments) {
  std::u16string& data = m_fields.data;
  // The buffer holds the name item, then the form data or the arguments, then a closing zero. It
  // is shared by all code fields, so info.data points to this field's data only until the next one
  // is built.
  data.clear();
  AppendFieldNameItem(type, data);
  if (type == fld::kTypeSet || type == fld::kTypeAsk) {
    if (CFieldFrame* frame = m_fields.Current()) frame->flags |= CFieldFrame::kResultHidden;
  }
  if (type == fld::kTypeFormText || type == fld::kTypeFormCheckBox ||
      type == fld::kTypeFormDropDown) {
    AppendFfData(type);
  } else {
    AppendArgumentItems(arguments, data);
  }
  data.push_back(0);
  // The closing zero counts too: at most 131072 UTF-16 units fit. The discard leaves no host field
  // open, and that is how EvaluateField learns of the failure.
  if (data.size() * sizeof(char16_t) > kMaxFieldDataBytes) {
    data.clear();
    DiscardHostField(m_fields.open.id, false);
    return;
  }
  HB_FIELD_INFO& info = m_fields.info;
  info = HB_FIELD_INFO{};
  info.id = m_fields.open.id;
  info.kind = hb::kFieldCode;
  info.dataSize = static_cast<DWORD>(data.size() * sizeof(char16_t));
  info.data = reinterpret_cast<const BYTE*>(data.data());
  m_story->FindOrAddField(info);
}

bool CFImport::AddPageField(std::int32_t code, bool fromField, bool startAtOne) {
  if (m_storyKind != kStoryHeaderFooter) return true;
  const std::size_t section = static_cast<std::size_t>(m_sectionIndex);
  if (section >= m_sections.size()) return true;
  // Only a content control's field gives way to a page number; under any other open host field
  // none is made.
  if (HostFieldOpen() && !CloseSdtField()) return true;
  ApplyRunFormat(false);
  CSubDoc& story = *m_story;
  const std::vector<SD_RUN>& runs = story.Runs();
  // One field at one position.
  if (!runs.empty() && runs.back().length == 0 && runs.back().FieldId() != 0) return true;
  // Equal positions mean that the paragraph has no characters yet.
  if (fromField && m_paraFormat.Has(FI_PARAFORMAT::kFramePr) &&
      story.CharCount() == story.LastParagraphEnd() && m_paraFormat.frame.xAlign >= 0) {
    // A page number that begins a framed paragraph aligns it by the frame:
    // center, inside, left, outside, right.
    m_flags |= kFlagFrameAlignment;
    WORD alignment = GetLE16(m_hostParaFormat.data());
    switch (m_paraFormat.frame.xAlign) {
      // The two top bits hold the alignment and the other 14 are kept: 0x4123 becomes 0x8123 for
      // xAlign 0 and 0x0123 for 1.
      case 0: alignment = static_cast<WORD>((alignment & 0x3FFF) | 0x8000); break;
      case 1: alignment = static_cast<WORD>(alignment & 0x3FFF); break;
      case 3:
      case 4: alignment = static_cast<WORD>((alignment & 0x3FFF) | 0x4000); break;
      default: m_flags &= ~kFlagFrameAlignment; break;
    }
    PutLE16(m_hostParaFormat.data(), alignment);
  }
  if (!OpenHostField(hb::kFieldPageNumber, 0)) return false;
  const DWORD start = startAtOne ? 1u : static_cast<DWORD>(m_sections[section].pageNumberStart);
  HB_FIELD_INFO& info = m_fields.info;
  info = HB_FIELD_INFO{};
  info.id = m_fields.open.id;
  info.kind = hb::kFieldPageNumber;
  // The number format goes in the high word and the start in the low one: host format 2 with start
  // 5 gives 0x00020005. The mask keeps a wider start out of the format.
  info.parameter = (static_cast<DWORD>(MapNumberFormatToHost(code)) << 16) | (start & 0xFFFFu);
  story.FindOrAddField(info);
  // The empty run has to begin while the field is open to get its id; closing first would leave
  // the record without a run.
  ApplyRunFormat(true);
  ClearOpenHostField();
  return true;
}

bool CFImport::AddNumPagesField(std::int32_t code) {
  if (m_storyKind != kStoryHeaderFooter) return true;
  if (HostFieldOpen() && !CloseSdtField()) return true;
  ApplyRunFormat(false);
  CSubDoc& story = *m_story;
  const std::vector<SD_RUN>& runs = story.Runs();
  if (!runs.empty() && runs.back().length == 0 && runs.back().FieldId() != 0) return true;
  if (!OpenHostField(hb::kFieldPageCount, 0)) return false;
  HB_FIELD_INFO& info = m_fields.info;
  info = HB_FIELD_INFO{};
  info.id = m_fields.open.id;
  info.kind = hb::kFieldPageCount;
  // The low word stays 0, as a page count has no start value.
  info.parameter = static_cast<DWORD>(MapNumberFormatToHost(code)) << 16;
  story.FindOrAddField(info);
  ApplyRunFormat(true);
  ClearOpenHostField();
  return true;
}

void CFImport::EvaluateSymbolField(std::u16string_view arguments) {
  CFieldFrame* frame = m_fields.Current();
  // If the story has grown since the begin or separate mark, the symbol would land in the wrong
  // place, so the field is left as it is. This and the returns below leave the result visible as
  // text.
  if (frame == nullptr || frame->start != static_cast<std::int32_t>(m_story->CharCount())) return;
  std::size_t position = 0;
  std::u16string argument;
  NextFieldArgument(arguments, position, argument);
  if (argument.empty() || !IsDigit(argument[0])) return;
  const std::uint32_t value = SymbolValue(argument);
  if (value == 0) return;
  char16_t mode = 0;  // 'a' Windows-1252, 'j' Shift-JIS, 'u' Unicode
  std::int32_t font = 0;  // 1-based, 0 the run's own
  std::int64_t points = 0;
  std::u16string name;
  while (NextFieldSwitch(arguments, position, name) == 1) {
    const char16_t c = name[0] >= u'A' && name[0] <= u'Z' ? static_cast<char16_t>(name[0] + 32) : name[0];
    if (c == u'a' || c == u'j' || c == u'u') {
      mode = c;
    } else if (c == u'f') {
      if (NextFieldArgument(arguments, position, argument) == 0) break;
      font = FindOrAddSymbolFont(argument.data(), argument.size());
    } else if (c == u'h') {
    } else if (c == u's') {
      NextFieldArgument(arguments, position, argument);
      // "12pt" gives 12 and "5000" gives 1638; zero or no number ends the reading of switches.
      points = LeadingDecimal(argument, kMaxSymbolPoints);
      if (points == 0) break;
    } else {
      NextFieldArgument(arguments, position, argument);
    }
  }
  // Without \f the byte is read in the run's (ASCII) font.
  const std::int32_t fontPosition = font > 0 ? font - 1 : SlotFont(m_charFormat, 0);
  const BYTE charset = CheckedFont(fontPosition).charset;
  char16_t character = u' ';
  if (charset == kSymbolCharset) {
    std::uint32_t code = value;
    // Codes from 32 to 255 and from 0xF020 to 0xF0FF are used as they are. Others are cut to their
    // low byte: 0x1B7 becomes 0xB7, while 0x110 becomes 0x10, a control code, and so a space.
    if (!(code >= 0xF020 && code <= 0xF0FF) && !(code >= 32 && code <= 255)) code &= 0xFF;
    character = code < 32 ? u' ' : static_cast<char16_t>(code);
  } else if (mode == u'u') {
    // The character is a single UTF-16 unit, so a value above 0xFFFF stays a space.
    if (value >= 32 && value <= 0xFFFF) character = static_cast<char16_t>(value);
  } else if (value >= 33 && value <= 255) {
    // One byte can mean different characters: 0xB1 is a plus-minus sign in Windows-1252 and a
    // half-width katakana in Shift-JIS.
    const std::uint32_t codePage = mode == u'a' ? 1252 : mode == u'j' ? 932 : SymbolCodePage(charset);
    const char byte = static_cast<char>(value);
    std::u16string decoded;
    // U+FFFD is the platform's answer for a byte the code page lacks.
    if (DecodeText(decoded, &byte, 1, codePage) && !decoded.empty() && decoded[0] >= 32 &&
        decoded[0] != 0xFFFD) {
      character = decoded[0];
    }
  }
  // Points are doubled to half-points: \s 12 passes 24, and the limit of 1638 passes 3276.
  InsertSymbolChar(character, font, static_cast<std::int32_t>(points * 2));
  // The field's result shows the same character.
  frame->flags |= CFieldFrame::kResultHidden;
}
