// Block, paragraph and run content of the content pass: the characters,
// paragraph marks and story ends that go into the current story buffer.
#include "import/cfimport.h"
#include <algorithm>
#include <iterator>

#include "hostdoc/host_format.h"
#include "runtime/error.h"
#include "xml/name_tables.h"
#include "xml/tokens.h"

namespace {

// Index of a direction value: 0 ltr (also when absent), 1 rtl, -1 other.
std::int32_t DirectionOf(bool present, const std::u16string& value) {
  if (!present) return 0;
  if (value == u"ltr") return 0;
  if (value == u"rtl") return 1;
  return -1;
}

}  // namespace

// Shared by the body, the header, footer and text box stories and table cells. Wrappers such as
// customXml push a handler that comes back here, so paragraphs and tables are found at whatever
// depth they are nested.
void CFImport::StartBlockLevelContent() {
  if (IsWordElement(elem_idx::p)) {
    StartParagraph();
    MarkHandled();
  } else if (IsWordElement(elem_idx::tbl)) {
    StartTable();
    MarkHandled();
  } else if (IsWordElement(elem_idx::sdt)) {
    StartSdt(kSdtLevelBlock);
    PushHandlerPair(&CFImport::StartSdtChildBlock, &CFImport::EndSdt);
    MarkHandled();
  } else if (IsWordElement(elem_idx::customXml)) {
    PushHandler(&CFImport::StartCustomXmlBlockChild);
    MarkHandled();
  } else {
    HandleOtherElement();
  }
}

// The wrapper's own properties element is left alone; its other children are read as if they stood
// directly in the wrapper's parent.
void CFImport::StartCustomXmlBlockChild() {
  if (IsWordElement(elem_idx::customXmlPr)) return;
  StartBlockLevelContent();
}

void CFImport::StartRowLevelContent() {
  if (IsWordElement(elem_idx::tr)) {
    StartTableRow();
    MarkHandled();
  } else if (IsWordElement(elem_idx::sdt)) {
    StartSdt(kSdtLevelRow);
    PushHandlerPair(&CFImport::StartSdtChildRow, &CFImport::EndSdt);
    MarkHandled();
  } else if (IsWordElement(elem_idx::customXml)) {
    PushHandler(&CFImport::StartCustomXmlRowChild);
    MarkHandled();
  } else {
    HandleOtherElement();
  }
}

void CFImport::StartCustomXmlRowChild() {
  if (IsWordElement(elem_idx::customXmlPr)) return;
  StartRowLevelContent();
}

// Common fallback of the block, row, cell and run dispatchers, reached only after each has tried
// its own elements.
void CFImport::HandleOtherElement() {
  // Tracked changes are taken as accepted: inserted and moved-in content is
  // read like any other; deleted and moved-out content stays out.
  if (IsWordElement(elem_idx::ins) || IsWordElement(elem_idx::moveTo)) {
    PassThroughElement();
    MarkHandled();
    return;
  }
  // No handler is pushed here, unlike for inserted content, so nothing inside these elements
  // reaches the story.
  if (IsWordElement(elem_idx::del) || IsWordElement(elem_idx::moveFrom) ||
      IsWordElement(elem_idx::permStart) || IsWordElement(elem_idx::permEnd) ||
      IsWordElement(elem_idx::proofErr)) {
    MarkHandled();
    return;
  }
  // Raised before the tests below, so bookmarks and range markers also pass with this flag set,
  // while the tracked changes above return without it.
  m_parseFlags |= kParseNotRecognised;
  if (IsWordElement(elem_idx::bookmarkStart)) {
    StartBookmarkStart();
    MarkHandled();
  } else if (IsWordElement(elem_idx::bookmarkEnd)) {
    StartBookmarkEnd();
    MarkHandled();
  } else {
    static constexpr std::int32_t kRangeMarkers[] = {
        elem_idx::commentRangeStart,         elem_idx::commentRangeEnd,
        elem_idx::moveFromRangeStart,        elem_idx::moveFromRangeEnd,
        elem_idx::moveToRangeStart,          elem_idx::moveToRangeEnd,
        elem_idx::customXmlDelRangeStart,    elem_idx::customXmlDelRangeEnd,
        elem_idx::customXmlInsRangeStart,    elem_idx::customXmlInsRangeEnd,
        elem_idx::customXmlMoveFromRangeStart, elem_idx::customXmlMoveFromRangeEnd,
        elem_idx::customXmlMoveToRangeStart, elem_idx::customXmlMoveToRangeEnd};
    for (const std::int32_t marker : kRangeMarkers) {
      // A range marker is only marked as handled; it puts no text into the story.
      if (IsWordElement(marker)) {
        MarkHandled();
        break;
      }
    }
  }
}

// The defaults must be in place before any child is read, since the paragraph's properties are
// laid over them.
void CFImport::StartParagraph() {
  BeginParagraphFormatting();
  PushHandlerPair(&CFImport::StartParagraphChild, &CFImport::EndParagraph);
}

void CFImport::BeginParagraphFormatting() {
  m_flags &= kParagraphFlagsMask;
  // EndParagraph compares this ordinal with m_lastParagraphElement to learn whether the paragraph
  // is the last one.
  m_paragraphElement = m_ordinal;
  if (InTable()) {
    // The table style's paragraph and run defaults come first; the
    // paragraph style is replayed over them once, when the paragraph is set
    // up.
    if (!ApplyStyleParagraphDefaults()) {
      m_paraFormat = m_defaultParaFormat;
      m_charFormat = m_defaultCharFormat;
    }
    m_paraFormat.style = m_defaultParagraphStyle;
    m_charFormat.style = m_defaultParagraphStyle;
    m_paraFormat.flags |= FI_PARAFORMAT::kInTable;
  } else {
    // A default style of 0 means none; that case and a style that fails to load both fall back to
    // the default formats.
    if (m_defaultParagraphStyle != 0 && LoadStyleFormatting(m_defaultParagraphStyle)) {
      m_paraFormat.style = m_defaultParagraphStyle;
      m_charFormat.style = m_defaultParagraphStyle;
    } else {
      m_paraFormat = m_defaultParaFormat;
      m_charFormat = m_defaultCharFormat;
    }
    // Outside tables the style is already in both formats, and the flag records that. The table
    // branch leaves the flag unset, which leaves the replay to the paragraph setup.
    m_paraCharFormat = m_charFormat;
    m_flags |= kFlagStyleApplied;
  }
  SelectFontForChar(1);
}

// Setup has to wait for the paragraph's properties but must precede any content. It therefore runs
// when pPr ends or, without a pPr, at the first other child.
void CFImport::StartParagraphChild() {
  if (IsWordElement(elem_idx::pPr)) {
    PushHandlerPair(&CFImport::StartParagraphPropertiesChild, &CFImport::EnsureParagraphSetup);
    return;
  }
  EnsureParagraphSetup();
  StartParagraphContent();
}

// Can be called from the end of pPr, from each content child and from EndParagraph; the flag lets
// only the first call in a paragraph do the work.
void CFImport::EnsureParagraphSetup() {
  if (m_flags & kFlagParagraphSetup) return;
  m_flags |= kFlagParagraphSetup;
  ApplyParagraphStyle();
  SelectFontForChar(1);
  // Taken after the style is applied, because every run of the paragraph starts from this copy.
  m_paraCharFormat = m_charFormat;
  if (!(m_flags & kFlagNumberingApplied)) {
    m_flags |= kFlagNumberingApplied;
    // A numId of 0 means no list. A paragraph that only carries a section break gets no number
    // either.
    if (m_paraFormat.numId != 0 && !IsEmptySectionCarrier()) {
      SelectFontForChar(1);
      ApplyParagraphStyle();
      ApplyParagraphNumbering();
    }
  }
  // Comes last so that it sees what the style and the numbering have changed in the paragraph
  // format.
  ApplyParagraphFormat();
}

// Also the child handler for directional runs, and reached from customXml and smartTag children,
// so hyperlinks and simple fields work inside those wrappers too.
void CFImport::StartParagraphContent() {
  if (IsWordElement(elem_idx::hyperlink)) {
    StartHyperlink();
    MarkHandled();
  } else if (IsWordElement(elem_idx::fldSimple)) {
    StartFldSimple();
    MarkHandled();
  } else if (IsWordElement(elem_idx::subDoc)) {
    MarkHandled();
  } else {
    StartRunLevelContent();
  }
}

void CFImport::StartRunLevelContent() {
  if (IsWordElement(elem_idx::r)) {
    StartRun();
    MarkHandled();
  } else if (IsWordElement(elem_idx::bdo) || IsWordElement(elem_idx::dir)) {
    const bool bdo = IsWordElement(elem_idx::bdo);
    bool present = false;
    std::u16string value;
    while (NextAttribute()) {
      if (IsWordAttribute(attr_idx::val)) {
        present = true;
        value = m_cursor.value;
      }
    }
    // A missing val counts as ltr. An unrecognised value gives -1: the content is still read, but
    // without direction characters.
    const std::int32_t direction = DirectionOf(present, value);
    if (direction >= 0 && CanInsertText()) {
      // With rtl, bdo opens with U+202E (override) and dir with U+202B (embedding); with ltr they
      // use U+202D and U+202A. The end handler that adds the closing U+202C is pushed only on this
      // path.
      const char16_t open = bdo ? (direction ? u'\x202E' : u'\x202D')
                                : (direction ? u'\x202B' : u'\x202A');
      InsertSpecialChar(open);
      PushHandlerPair(&CFImport::StartParagraphContent, &CFImport::EndDirectionalRun);
    } else {
      PushHandler(&CFImport::StartParagraphContent);
    }
    MarkHandled();
  } else if (IsWordElement(elem_idx::sdt)) {
    StartSdt(kSdtLevelRun);
    PushHandlerPair(&CFImport::StartSdtChildRun, &CFImport::EndSdt);
    MarkHandled();
  } else if (IsWordElement(elem_idx::customXml)) {
    PushHandler(&CFImport::StartCustomXmlRunChild);
    MarkHandled();
  } else if (IsWordElement(elem_idx::smartTag)) {
    PushHandler(&CFImport::StartSmartTagChild);
    MarkHandled();
  } else {
    HandleOtherElement();
  }
}

void CFImport::StartCustomXmlRunChild() {
  if (IsWordElement(elem_idx::customXmlPr)) return;
  StartParagraphContent();
}

void CFImport::StartSmartTagChild() {
  if (IsWordElement(elem_idx::smartTagPr)) return;
  StartParagraphContent();
}

void CFImport::EndDirectionalRun() { InsertSpecialChar(u'\x202C'); }

void CFImport::StartRun() {
  // Starting again from the paragraph's character format keeps one run's properties from leaking
  // into the next. It relies on EnsureParagraphSetup having filled that copy.
  m_charFormat = m_paraCharFormat;
  m_flags |= kFlagInRun;
  PushHandler(&CFImport::StartRunChild);
}

void CFImport::StartRunChild() {
  const std::int32_t element = ElementIndex();
  // The switch below compares local names only, so this test is what keeps a like-named element of
  // another namespace out.
  if (!IsWordNamespace(NamespaceIndex())) return;
  // The run's content begins: a bookmark field made before the run takes
  // its format.
  if (element != elem_idx::rPr && (m_flags & kFlagCarryBookmark)) CarryRunBookmarkField();
  switch (element) {
    case elem_idx::rPr:
      PushHandlerPair(&CFImport::StartRunPropertiesChild, &CFImport::EndRunProperties);
      break;
    case elem_idx::t:
      // Characters go to InsertText until EndText clears the handler. When text may not be
      // inserted, no characters handler is set and the text is dropped.
      if (CanInsertText()) {
        SkipElement(&CFImport::EndText);
        m_characters = &CFImport::InsertText;
      }
      break;
    case elem_idx::instrText:
      // Not guarded by CanInsertText, which answers false while a field is still in its
      // instruction, just where this text occurs.
      StartRunText();
      break;
    case elem_idx::tab:
      InsertChar(u'\t');
      break;
    case elem_idx::cr:
      InsertChar(u'\x0B');
      break;
    case elem_idx::br: {
      // A break without a type is a line break; an unknown type becomes -1 and inserts nothing.
      std::int32_t type = 2;  // textWrapping
      if (FindAttribute(attr_idx::type)) {
        const std::u16string& v = m_cursor.value;
        type = v == u"column" ? 0 : v == u"page" ? 1 : v == u"textWrapping" ? 2 : -1;
      }
      if (type == 0 || type == 1) {
        InsertChar(type == 0 ? u'\x0E' : u'\x0C');
        UpdateTextWidth();
      } else if (type == 2) {
        InsertChar(u'\x0B');
      }
      break;
    }
    case elem_idx::noBreakHyphen:
      InsertChar(u'-');
      break;
    case elem_idx::softHyphen:
      InsertChar(u'\x1F');
      break;
    case elem_idx::sym:
      StartSym();
      break;
    case elem_idx::pgNum:
      StartPageNumber();
      break;
    case elem_idx::fldChar:
      StartFldChar();
      break;
    case elem_idx::drawing:
      if (CanInsertText()) StartDrawing();
      break;
    case elem_idx::object:
      if (CanInsertText()) StartObject();
      break;
    case elem_idx::pict:
      // Strict elements pass the namespace test above, so this narrower one limits pict to the
      // Transitional namespace.
      if (NamespaceIndex() == ns_idx::kWordMain && CanInsertText()) StartPict();
      break;
    default:
      break;
  }
}

void CFImport::EndRunProperties() { SelectFontForChar(1); }

void CFImport::EndText() {
  m_characters = nullptr;
  m_collectTarget = nullptr;
}

// Not a pure query: inside a field result it may continue the host field first. Hidden text
// returns before that, so it does not trigger the continuation.
bool CFImport::CanInsertText() {
  if (m_charFormat.Has(FI_CHARFORMAT::kVanish)) return false;
  CFieldFrame* frame = m_fields.Current();
  if (frame == nullptr) return true;
  // The states are ordered: up to and including the instruction, a field has no result to show
  // yet.
  if (frame->state <= CFieldFrame::kInInstruction) return false;
  if (frame->flags & CFieldFrame::kPageFieldMade) ContinueHostField();
  return (frame->flags & CFieldFrame::kResultHidden) == 0;
}

void CFImport::InsertText(const char16_t* text, std::uint32_t length) {
  if (!CanInsertText()) return;
  // The characters go to the story through a buffer on the stack, in
  // pieces, so no text costs an allocation; the buffer is emptied before a
  // change of font, charset or language closes the run.
  char16_t buffer[256];
  std::size_t used = 0;
  const auto flush = [&] {
    if (used != 0) m_story->AppendText(std::u16string_view(buffer, used));
    used = 0;
  };
  const auto put = [&](char16_t c) {
    // A full buffer is written out before the next character: 600 units with no change of
    // selection reach the story as 256, 256 and 88.
    if (used == std::size(buffer)) flush();
    buffer[used++] = c;
  };
  FI_TEXT_SELECTION memo;
  const auto select = [&](char16_t c) {
    FI_FONT_SELECTION next;
    switch (PrepareTextSelection(c, memo, next)) {
      case kSelectionSame:
        break;
      case kSelectionClose:
        // The order matters: the pending characters and their run are finished under the old
        // selection before the new one is stored. The character that caused the change is added
        // afterwards and so belongs to the new run.
        flush();
        ApplyRunFormat(false);
        m_fontSelection = next;
        break;
      case kSelectionStore:
        m_fontSelection = next;
        break;
    }
    put(c);
  };
  const bool caps = m_charFormat.Has(FI_CHARFORMAT::kCaps);
  // Within one text the run properties stay: after one character below
  // U+0080 the next one below U+0080 chooses the same.
  bool asciiChosen = false;
  for (std::uint32_t i = 0; i < length; ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      // U+0000 ends a story and line feed is the paragraph mark, so neither may enter as ordinary
      // text; U+0001 is dropped as well.
      if (c == 0 || c == 1 || c == 10) continue;
      const char16_t u = caps ? UpperCaseChar(c) : c;
      // The uppercased character is tested again, since the shortcut holds only when the result is
      // also below U+0080.
      if (asciiChosen && u < 0x80) {
        put(u);
        continue;
      }
      select(u);
      asciiChosen = u < 0x80;
      continue;
    }
    asciiChosen = false;
    if (c >= 0xD800 && c <= 0xDFFF) {
      // Both halves of a pair go in and the index steps over the second: D83D DE00 adds two units.
      // A lone half is dropped, so D83D before "A" leaves only the "A".
      if (c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        select(c);
        select(text[i + 1]);
        ++i;
      }
      continue;
    }
    select(caps ? UpperCaseChar(c) : c);
  }
  flush();
  ApplyRunFormat(false);
}

// Adds one character without choosing a font for it and closes its run at once.
void CFImport::InsertSpecialChar(char16_t c) {
  if (!CanInsertText()) return;
  m_story->AppendText(std::u16string_view(&c, 1));
  ApplyRunFormat(false);
}

void CFImport::EndParagraph() {
  // A paragraph with no children reaches its end without having been set up.
  EnsureParagraphSetup();
  CSubDoc& story = *m_story;
  const DWORD count = story.CharCount();
  // Nothing has been added since the previous paragraph's end.
  const bool empty = count == story.LastParagraphEnd();
  const bool section = (m_flags & kFlagSectionParagraph) != 0;
  if (!section) {
    // The mark is hidden by its own run properties (w:pPr/w:rPr), which
    // start from the paragraph's; hidden text before it does not hide it.
    const FI_CHARFORMAT& mark = (m_flags & kFlagMarkProperties) ? m_markCharFormat : m_paraCharFormat;
    bool hiddenMark = mark.Has(FI_CHARFORMAT::kVanish);
    if (CFieldFrame* frame = m_fields.Current()) {
      // While the field has not reached its result, the mark belongs to the field code and counts
      // as hidden.
      if (frame->state < CFieldFrame::kInResult) {
        hiddenMark = true;
      } else {
        if (frame->flags & CFieldFrame::kPageFieldMade) ContinueHostField();
        if (frame->flags & CFieldFrame::kResultHidden) hiddenMark = true;
      }
    }
    // An empty paragraph with a hidden mark goes, but a cell keeps its last
    // paragraph.
    if (hiddenMark && empty && !(InTable() && IsLastParagraphOfCell())) {
      // The paragraph leaves no mark at all. A paragraph with text keeps its mark even when that
      // is hidden, and one that carries a section never comes here.
      m_flags &= kParagraphFlagsMask;
      // Its list format does not pass to the next paragraph.
      ResetParagraphFormatExtension();
      return;
    }
  }
  // The mark is written with its own properties if it has any, not with those of the last run.
  m_charFormat = (m_flags & kFlagMarkProperties) ? m_markCharFormat : m_paraCharFormat;
  SelectFontForChar(1);
  if (m_flags & kFlagCarryBookmark) CarryRunBookmarkField();
  const bool lastParagraph = m_paragraphElement == m_lastParagraphElement;
  if (section) {
    if (count == 0) {
      WriteParagraphMark(lastParagraph);
    } else if (!empty) {
      WriteParagraphMark(false);
    } else if (m_sectionIndex != 0 &&
               static_cast<std::size_t>(m_sectionIndex) <= m_sections.size() &&
               m_sections[static_cast<std::size_t>(m_sectionIndex) - 1].end == count) {
      // Without a mark this section would hold no characters. If the previous section ended at 40
      // and the count is still 40, the mark takes it to 41. Otherwise an empty section paragraph
      // adds nothing, as the text before it already ends with a mark.
      WriteParagraphMark(false);
    }
    m_flags &= ~kFlagListState;
    ResetParagraphFormatExtension();
    AdvanceSection(false);
  } else {
    // In the main story a last paragraph with text gets an ordinary mark and EndBody adds the
    // story end after it; an empty one becomes the story end itself. In other stories the last
    // paragraph outside a table always does.
    const bool last = lastParagraph && !InTable() &&
                      (m_storyKind != kStoryMain || empty);
    WriteParagraphMark(last);
  }
  m_flags &= kParagraphFlagsMask;
}

void CFImport::CloseParagraph() {
  SD_PARAGRAPH paragraph;
  hb::StoreU16(paragraph.ext.data() + offsetof(HB_PARAGRAPH_EXT, wStyle), ParagraphHostStyle());
  m_story->AddParagraph(paragraph, m_hostParaFormat);
}

void CFImport::WriteParagraphMark(bool last) {
  // Once the end character is written, nothing may follow it in the story.
  if (m_flags & kFlagStoryClosed) return;
  if (last) {
    ApplyRunFormat(true);
    // The explicit length is needed: built from the literal alone, the view would stop at the null
    // and be empty.
    m_story->AppendText(std::u16string_view(u"\0", 1));
    CloseParagraph();
    m_flags |= kFlagStoryClosed;
  } else {
    m_story->AppendText(u"\n");
    // Applied after the mark is appended, so the mark falls inside the run being closed; the story
    // end above applies its format first.
    ApplyRunFormat(false);
    CloseParagraph();
  }
  m_flags &= ~kFlagListState;
  ResetParagraphFormatExtension();
}

// Only the extension is reset; the head bytes before it keep their values. The two colours are
// written after the zero fill because they need explicit automatic and no-background values.
void CFImport::ResetParagraphFormatExtension() {
  BYTE* ext = m_hostParaFormat.data() + kParaFormatHeadBytes;
  std::fill(ext, ext + kParaFormatExtBytes, BYTE{0});
  PutLE16(ext, 1);
  PutLE32(ext + 24, hb::kColorAuto);
  PutLE32(ext + 28, hb::kColorNoBack);
}

void CFImport::EndBody() {
  // A field whose end mark is missing ends with its story.
  EndOpenFields();
  FlushBookmarks();
  // Skipped when the last paragraph has already closed the story, so there is just one end
  // character.
  if (!(m_flags & kFlagStoryClosed)) {
    ResetParagraphFormatExtension();
    // No border, none between paragraphs either.
    PutLE16(m_hostParaFormat.data() + 14, 0x220 | hb::kPbNoBetween);
    PutLE16(m_hostParaFormat.data() + 16, 0);
    PutLE16(m_hostParaFormat.data() + 18, 0);
    ApplyRunFormat(true);
    m_story->AppendText(std::u16string_view(u"\0", 1));
    CloseParagraph();
    m_flags |= kFlagStoryClosed;
    m_flags &= ~kFlagListState;
    ResetParagraphFormatExtension();
  }
  if (m_storyKind == kStoryMain && !m_sections.empty()) {
    m_flags &= ~kFlagSectionParagraph;
    // Counted after the end character, so the last section's range includes it.
    const DWORD count = m_story->CharCount();
    const std::size_t index = static_cast<std::size_t>(m_sectionIndex);
    if (index < m_sections.size()) m_sections[index].end = count;
    if (!sectionPositions.empty()) sectionPositions.back().last = count;
  }
}
