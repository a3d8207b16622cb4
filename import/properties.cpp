// Direct paragraph and run properties: the children of w:pPr and w:rPr read
// into the current FI_PARAFORMAT and FI_CHARFORMAT, the paragraph style and
// numbering references, and the records' own operations.
#include <algorithm>
#include <iterator>
#include <string_view>

#include "import/cfimport.h"
#include "import/property_names.h"
#include "runtime/error.h"
#include "xml/attr_values.h"
#include "xml/name_tables.h"
#include "xml/tokens.h"

namespace {

// Unsigned measures end up in signed fields. The cap comes before the cast, so 0x80000000 is
// stored as 2147483647 and not as a negative indent or spacing.
std::int32_t ClampToInt32(std::uint32_t value) {
  return static_cast<std::int32_t>(std::min<std::uint32_t>(value, INT32_MAX));
}

}  // namespace

// ---- the records -------------------------------------------------------------------

void FI_PARAFORMAT::SetDefaults() {
  style = 0;
  frame = FI_FRAMEPR{};
  numId = 0;
  ilvl = 0;
  // 109 is also the style that ReadBorderTokens stores for a border value outside its range.
  borders.Init(109);
  shading = FI_SHADING{};
  before = beforeLines = after = afterLines = 0;
  // With the auto rule the line value counts 240ths of a line, so 240 is single spacing. The two
  // fields have to be read together.
  line = 240;
  lineRule = kLineAuto;
  start = end = hanging = firstLine = 0;
  startChars = endChars = hangingChars = firstLineChars = 0;
  jc = kJcLeft;
  // No name in kTextDirection has the value -1, and the direct reader and the replay store only
  // positions from 0 up. It therefore still means that no direction was given.
  textDirection = -1;
  // The enumerated fields hold positions in the alphabetical lists of property_names.h: 1 is
  // "baseline" in kTextAlignment, and the 4 below is "none" in kTextboxTightWrap. A name inserted
  // in a list would shift these numbers.
  textAlignment = 1;
  textboxTightWrap = 4;
  // Levels 0 to 9 are accepted, and 9 is the value for body text, outside the outline.
  outlineLvl = 9;
  divId = 0;
  cnfStyle = 0;
  // This is an assignment and not an OR, so it also clears kInTable, kFramePr and the autospacing
  // bits left by an earlier paragraph.
  flags = kWidowControl;
}

void FI_PARAFORMAT::Assign(const FI_PARAFORMAT& other) {
  if (this != &other) *this = other;
}

// Keeps the list sorted by position with at most one stop at a position. Kinds are positions in
// kTabKind: -1 (an unknown name), 0 ("bar") and positions below 1 are dropped here, so callers can
// pass on what they read without checks.
void FI_PARAFORMAT::AddTabStop(const FI_TABSTOP& stop) {
  if (stop.position < 1 || stop.kind <= 0 || stop.kind >= 9) return;
  // The first stop at or after the new position serves both as the match to test and as the place
  // to insert. The binary search relies on the order that this method itself keeps.
  const auto at = std::lower_bound(
      tabs.begin(), tabs.end(), stop.position,
      [](const FI_TABSTOP& t, std::int32_t position) { return t.position < position; });
  // Kind 2 is "clear", an instruction that is not stored. With stops at 720 and 1440, a clear at
  // 720 leaves 1440, and a clear at 700 changes nothing.
  if (stop.kind == 2) {
    if (at != tabs.end() && at->position == stop.position) tabs.erase(at);
    return;
  }
  if (at != tabs.end() && at->position == stop.position) *at = stop;
  else tabs.insert(at, stop);
}

void FI_CHARFORMAT::SetDefaults() {
  style = 0;
  // Sizes are in half points, so 20 is 10 point. ApplyTokens compares against this same 20 in its
  // kReplayTwelvePoint mode, so the two must change together.
  sz = szCs = 20;
  // 0xFF000000 is the entry for "none" in kHighlightColor. Plain 0 would not do, since it is
  // black.
  highlight = 0xFF000000u;
  color = 0xFF000000u;
  // 14 is "none" in kThemeColor; slot 0 is a real colour, accent1.
  themeColor = 14;
  themeShade = themeTint = -1;
  // This differs from 0, which LanguageIdOf returns for a tag it cannot read, so a language that
  // was not given can be told from one that failed to parse.
  lang = langEastAsia = langBidi = 1024;
  position = 0;
  fontAscii = fontEastAsia = fontHAnsi = fontCs = 0;
  // 1 is "default" in kFontHint, and also the fallback for an unknown hint.
  hint = 1;
  // -1 means no theme font. Theme fonts are positions in kThemeFont, where 0 is already
  // "majorAscii".
  asciiTheme = eastAsiaTheme = hAnsiTheme = csTheme = -1;
  shading = FI_SHADING{};
  underline = kUnderlineNone;
  vertAlign = kBaseline;
  flags = 0;
}

void FI_CHARFORMAT::Assign(const FI_CHARFORMAT& other) {
  if (this != &other) *this = other;
}

// ---- run properties ---------------------------------------------------------------

std::int32_t CFImport::FindOrAddRunFont(std::u16string_view name) {
  // A face found or added once keeps its position; a name longer than a
  // face holds is added anew each time, so it is never remembered.
  constexpr std::size_t kFaceUnits = 31;
  if (name.size() > kFaceUnits) return FindOrAddFont(name);
  for (const FI_RUN_FONT_MEMO& memo : m_runFontMemo) {
    // A slot with a negative position is passed over even if its name is equal, so such a slot
    // cannot hand out an invalid font.
    if (memo.position >= 0 && memo.name == name) return memo.position;
  }
  const std::int32_t position = FindOrAddFont(name);
  // Slots are refilled in turn, so once the memo is full the entry stored longest ago gives way,
  // however often it was used. The face that lost its slot simply goes through FindOrAddFont
  // again.
  FI_RUN_FONT_MEMO& slot = m_runFontMemo[m_runFontMemoNext];
  m_runFontMemoNext = (m_runFontMemoNext + 1) % std::size(m_runFontMemo);
  slot.name.assign(name);
  slot.position = position;
  return position;
}

LCID CFImport::LanguageIdOf(std::u16string_view text) {
  // Runs repeat a few languages; reading a tag searches the locale table.
  for (const FI_LANGUAGE_MEMO& memo : m_languageMemo) {
    // The used mark is needed because neither the id nor the text shows that a slot is filled: 0
    // is a result that gets stored, and an empty text would equal an empty slot.
    if (memo.used && memo.text == text) return memo.id;
  }
  LCID id = 1024;
  // A failed parse gives 0 and is remembered like a success, so a bad tag repeated over many runs
  // does not search the table again while it stays in the memo.
  if (!ParseLanguageId(text, id)) id = 0;
  FI_LANGUAGE_MEMO& slot = m_languageMemo[m_languageMemoNext];
  m_languageMemoNext = (m_languageMemoNext + 1) % std::size(m_languageMemo);
  slot.text.assign(text);
  slot.id = id;
  slot.used = true;
  return id;
}

// Handles one child of w:rPr and writes straight into m_charFormat, so children act in document
// order and a later one overrides an earlier one. Fields whose element is absent keep what the
// styles or the paragraph put there.
void CFImport::StartRunPropertiesChild() {
  if (!IsWordNamespace(NamespaceIndex())) return;
  FI_CHARFORMAT& f = m_charFormat;
  const std::int32_t element = ElementIndex();
  // The table gives 0 for an element that is not an on/off property, and that sends it on to the
  // switch below.
  if (const std::uint32_t bit = props::SwitchBitOf(props::kRunSwitches, element)) {
    f.Set(bit, ReadOnOffVal());
    return;
  }
  switch (element) {
    case elem_idx::color:
      // Only the attributes given change their fields; a shade or tint
      // that is not two hexadecimal digits is none.
      while (NextAttribute()) {
        if (!IsWordNamespace(m_cursor.namespaceIndex)) continue;
        const std::u16string& v = m_cursor.value;
        switch (m_cursor.attributeIndex) {
          case attr_idx::val: {
            COLORREF color = 0;
            // An unreadable colour becomes 0, black, here, whereas RecordRunProperty leaves such
            // an attribute out of its list.
            if (!ParseHexColorOrAuto(v, color)) color = 0;
            f.color = color;
            break;
          }
          case attr_idx::themeColor: f.themeColor = props::ThemeColorSlot(v); break;
          case attr_idx::themeShade: f.themeShade = props::HexByte(v); break;
          case attr_idx::themeTint: f.themeTint = props::HexByte(v); break;
          default: break;
        }
      }
      break;
    case elem_idx::highlight:
      f.highlight = FindAttribute(attr_idx::val) ? props::HighlightColor(m_cursor.value)
                                                 : 0xFF000000u;
      break;
    case elem_idx::lang:
      while (NextAttribute()) {
        if (!IsWordNamespace(m_cursor.namespaceIndex)) continue;
        LCID* field = nullptr;
        switch (m_cursor.attributeIndex) {
          case attr_idx::val: field = &f.lang; break;
          case attr_idx::eastAsia: field = &f.langEastAsia; break;
          case attr_idx::bidi: field = &f.langBidi; break;
          // This continue belongs to the while loop, so an attribute without a language field
          // skips the store through the null pointer below.
          default: continue;
        }
        *field = LanguageIdOf(m_cursor.value);
      }
      break;
    case elem_idx::position: {
      std::int32_t value = 0;
      // The offset is set in every case: a missing or unreadable w:val gives 0 and so cancels an
      // offset inherited from a style.
      if (FindAttribute(attr_idx::val) && !ParseSignedHpsMeasure(m_cursor.value, value)) value = 0;
      f.position = value;
      break;
    }
    case elem_idx::rFonts:
      while (NextAttribute()) {
        if (!IsWordNamespace(m_cursor.namespaceIndex)) continue;
        const std::u16string& v = m_cursor.value;
        switch (m_cursor.attributeIndex) {
          case attr_idx::ascii:
            f.fontAscii = FindOrAddRunFont(v);
            // A face named directly drops the theme reference held so far, for instance one that
            // came from a style. Otherwise the script would keep both, and the theme font could
            // still be taken for it. The three cases below do the same for their own script.
            f.asciiTheme = -1;
            break;
          case attr_idx::hAnsi:
            f.fontHAnsi = FindOrAddRunFont(v);
            f.hAnsiTheme = -1;
            break;
          case attr_idx::eastAsia:
            f.fontEastAsia = FindOrAddRunFont(v);
            f.eastAsiaTheme = -1;
            break;
          case attr_idx::cs:
            f.fontCs = FindOrAddRunFont(v);
            f.csTheme = -1;
            break;
          case attr_idx::asciiTheme: f.asciiTheme = props::IndexOf(props::kThemeFont, v); break;
          case attr_idx::hAnsiTheme: f.hAnsiTheme = props::IndexOf(props::kThemeFont, v); break;
          case attr_idx::eastAsiaTheme:
            f.eastAsiaTheme = props::IndexOf(props::kThemeFont, v);
            break;
          case attr_idx::cstheme: f.csTheme = props::IndexOf(props::kThemeFont, v); break;
          case attr_idx::hint: {
            const std::int32_t hint = props::IndexOf(props::kFontHint, v);
            f.hint = hint < 0 ? 1 : hint;
            break;
          }
          default: break;
        }
      }
      break;
    case elem_idx::rStyle:
      // FindAttribute leaves the cursor on the attribute it found, so the namespace test has to
      // come after it.
      if (!(m_flags & kFlagStylesDiscarded) && FindAttribute(attr_idx::val) &&
          IsWordNamespace(m_cursor.namespaceIndex)) {
        const std::int32_t style = FindStyleById(m_cursor.value);
        if (style != 0) {
          // Under kReplayToggle a property that is on in the style flips the current bit, so a
          // bold character style over bold text gives text that is not bold. Direct properties
          // that follow in the same w:rPr are then stored over the result.
          ReplayStyleRunProperties(style, kReplayToggle);
          f.style = style;
        }
      }
      break;
    case elem_idx::shd:
      ReadShading(f.shading);
      break;
    // Both sizes are in half points. The cap of 3276 makes 32760 twips, which fits a signed 16-bit
    // number; 3277 would make 32770 and no longer fit.
    case elem_idx::sz:
    case elem_idx::szCs:
      if (FindAttribute(attr_idx::val)) {
        std::uint32_t value = 0;
        if (!ParseHpsMeasure(m_cursor.value, value)) value = 0;
        // Kept within what the host height field can hold once in twips.
        const std::int32_t size = static_cast<std::int32_t>(std::min<std::uint32_t>(value, 3276));
        (element == elem_idx::szCs ? f.szCs : f.sz) = size;
      }
      break;
    case elem_idx::u: {
      // A w:u without w:val, or with a name that is not in the list, still underlines with a
      // single line.
      std::int32_t kind = FI_CHARFORMAT::kUnderlineSingle;
      if (FindAttribute(attr_idx::val)) {
        kind = props::IndexOf(props::kUnderline, m_cursor.value);
        if (kind < 0) kind = FI_CHARFORMAT::kUnderlineSingle;
      }
      f.underline = kind;
      break;
    }
    case elem_idx::vertAlign:
      if (FindAttribute(attr_idx::val)) {
        const std::int32_t value = props::IndexOf(props::kVertAlign, m_cursor.value);
        f.vertAlign = value < 0 ? FI_CHARFORMAT::kBaseline : value;
      }
      break;
    default:
      break;
  }
}

// Closes the w:rPr of a paragraph mark. Its children were read into m_charFormat as for a run, so
// the result is moved to m_markCharFormat and the copy saved at the start comes back. Without the
// restore the runs of the paragraph would take on the formatting of the mark.
void CFImport::EndParagraphMarkRunProperties() {
  // This copy must come first, since the next line overwrites the values just read.
  m_markCharFormat = m_charFormat;
  m_charFormat = m_paraCharFormat;
  m_flags |= kFlagMarkProperties;
}

// ---- paragraph properties ------------------------------------------------------------

void CFImport::StartParagraphPropertiesChild() {
  if (!IsWordNamespace(NamespaceIndex())) return;
  const std::int32_t element = ElementIndex();
  // The style has to be in place before the first direct property, because a replay that came
  // later would overwrite it. w:pStyle is left out as it chooses the style itself, and so are
  // style definitions, which have no paragraph to prepare.
  if (element != elem_idx::pStyle && !(m_flags & (kFlagStyleApplied | kFlagReadingStyles))) {
    ApplyParagraphStyle();
  }
  FI_PARAFORMAT& p = m_paraFormat;
  if (const std::uint32_t bit = props::SwitchBitOf(props::kParagraphSwitches, element)) {
    p.Set(bit, ReadOnOffVal());
    return;
  }
  // w:val of the element's own namespace, looked up in `names`: its
  // position, or -1.
  const auto ownVal = [this](const auto& names) {
    // The namespace of the element is taken before the loop, so that a strict w:val on a
    // transitional element, or the reverse, does not count.
    const std::int32_t ns = NamespaceIndex();
    while (NextAttribute()) {
      if (m_cursor.attributeIndex == attr_idx::val && m_cursor.namespaceIndex == ns) {
        return props::IndexOf(names, m_cursor.value);
      }
    }
    // -2 says that the attribute is missing, as opposed to -1 for an unknown name. w:jc depends on
    // the difference: it keeps its value on -2 and falls back to left on -1.
    return std::int32_t{-2};
  };
  switch (element) {
    case elem_idx::cnfStyle:
      if (InTable() || p.Has(FI_PARAFORMAT::kInTable)) {
        p.cnfStyle = static_cast<std::int32_t>(ReadCnfStyle());
      }
      break;
    case elem_idx::divId:
      if (ReadIntVal(0)) p.divId = m_intValue;
      break;
    case elem_idx::framePr:
      // The flag is set even if no attribute can be read, so the presence of the element alone
      // makes the paragraph a frame.
      p.flags |= FI_PARAFORMAT::kFramePr;
      ReadFrameProperties();
      break;
    case elem_idx::ind: {
      // Numbering brings indents of its own, so it must be applied before the direct ones are
      // stored over it. This matters when numId comes from the style and no w:numPr has triggered
      // it yet.
      EnsureParagraphNumbering();
      // These make hanging win over firstLine in either attribute order. With firstLine 720 and
      // hanging 360, hanging clears an earlier firstLine, and a later firstLine is ignored; both
      // orders end with hanging 360 and firstLine 0. The character-based pair follows the same
      // rule on its own.
      bool hangingSeen = false;
      bool hangingCharsSeen = false;
      while (NextAttribute()) {
        const bool transitional = m_cursor.namespaceIndex == ns_idx::kWordMain;
        if (!transitional && m_cursor.namespaceIndex != ns_idx::kStrictWordMain) continue;
        const std::int32_t a = m_cursor.attributeIndex;
        const std::u16string& v = m_cursor.value;
        if (a == attr_idx::start || a == attr_idx::end ||
            (transitional && (a == attr_idx::left || a == attr_idx::right))) {
          std::int32_t value = 0;
          // An unreadable measure keeps the inherited indent. The recorder differs here and writes
          // 0.
          if (!ParseSignedTwipsMeasure(v, value)) continue;
          (a == attr_idx::start || a == attr_idx::left ? p.start : p.end) = value;
        } else if (a == attr_idx::startChars || a == attr_idx::endChars ||
                   (transitional && (a == attr_idx::leftChars || a == attr_idx::rightChars))) {
          std::int32_t value = 0;
          if (!ParseInt32(v, value)) continue;
          (a == attr_idx::startChars || a == attr_idx::leftChars ? p.startChars : p.endChars) =
              value;
        } else if (a == attr_idx::hanging || a == attr_idx::firstLine) {
          std::uint32_t value = 0;
          if (!ParseTwipsMeasure(v, value)) continue;
          if (a == attr_idx::hanging) {
            p.hanging = ClampToInt32(value);
            p.firstLine = 0;
            hangingSeen = true;
          } else if (!hangingSeen) {
            p.firstLine = ClampToInt32(value);
            p.hanging = 0;
          }
        } else if (a == attr_idx::hangingChars || a == attr_idx::firstLineChars) {
          std::int32_t value = 0;
          if (!ParseInt32(v, value)) continue;
          if (a == attr_idx::hangingChars) {
            p.hangingChars = value;
            p.firstLineChars = 0;
            hangingCharsSeen = true;
          } else if (!hangingCharsSeen) {
            p.firstLineChars = value;
            p.hangingChars = 0;
          }
        }
      }
      break;
    }
    case elem_idx::jc: {
      const std::int32_t index = ownVal(props::kJustification);
      if (index != -2) p.jc = index < 0 ? FI_PARAFORMAT::kJcLeft : index;
      break;
    }
    case elem_idx::numPr:
      // w:ilvl and w:numId are just stored as they are met. The end handler applies them once both
      // are known, so their order does not matter.
      PushHandlerPair(&CFImport::ReadNumberingReference, &CFImport::EnsureParagraphNumbering);
      break;
    case elem_idx::outlineLvl:
      if (ReadIntVal(0) && m_intValue >= 0 && m_intValue <= 9) p.outlineLvl = m_intValue;
      break;
    case elem_idx::pBdr:
      StartParagraphBorders();
      break;
    case elem_idx::pStyle:
      ReadParagraphStyle();
      break;
    case elem_idx::rPr:
      // The copy is what EndParagraphMarkRunProperties restores. It is taken after the style has
      // been applied, so it holds the formatting that the runs start from.
      m_paraCharFormat = m_charFormat;
      PushHandlerPair(&CFImport::StartRunPropertiesChild, &CFImport::EndParagraphMarkRunProperties);
      break;
    // The last section is excluded by the index test: with three sections, indexes 0 and 1 pass
    // and index 2 does not.
    case elem_idx::sectPr:
      // The section itself was read by the pre-scan; here it only marks the
      // paragraph that ends it, outside every w:tbl (modelled or not) as the
      // pre-scan counts them.
      if (m_storyKind == kStoryMain && m_tableNesting == 0 && !(m_flags & kFlagReadingStyles) &&
          static_cast<std::size_t>(m_sectionIndex) + 1 < m_sections.size()) {
        m_flags |= kFlagSectionParagraph;
      }
      break;
    case elem_idx::shd:
      ReadShading(p.shading);
      break;
    case elem_idx::spacing:
      while (NextAttribute()) {
        if (!IsWordNamespace(m_cursor.namespaceIndex)) continue;
        const std::int32_t a = m_cursor.attributeIndex;
        const std::u16string& v = m_cursor.value;
        if (a == attr_idx::before || a == attr_idx::after) {
          std::uint32_t value = 0;
          // An attribute that cannot be parsed leaves the spacing that the style set.
          if (ParseTwipsMeasure(v, value)) (a == attr_idx::before ? p.before : p.after) = ClampToInt32(value);
        } else if (a == attr_idx::beforeLines || a == attr_idx::afterLines) {
          std::int32_t value = 0;
          if (ParseInt32(v, value)) (a == attr_idx::beforeLines ? p.beforeLines : p.afterLines) = value;
        } else if (a == attr_idx::line) {
          std::int32_t value = 0;
          if (ParseSignedTwipsMeasure(v, value)) p.line = value;
        } else if (a == attr_idx::lineRule) {
          const std::int32_t rule = props::IndexOf(props::kLineRule, v);
          p.lineRule = rule < 0 ? FI_PARAFORMAT::kLineAuto : rule;
        } else if (a == attr_idx::beforeAutospacing || a == attr_idx::afterAutospacing) {
          bool on = true;
          if (!ParseOnOff(v, on)) continue;
          p.Set(a == attr_idx::beforeAutospacing ? FI_PARAFORMAT::kBeforeAutospacing
                                                 : FI_PARAFORMAT::kAfterAutospacing,
                on);
        }
      }
      break;
    case elem_idx::tabs:
      PushHandler(&CFImport::ReadTabStop);
      break;
    case elem_idx::textAlignment: {
      const std::int32_t index = ownVal(props::kTextAlignment);
      // Testing for 0 or more covers the missing attribute (-2) and the unknown name (-1) at once;
      // both keep the current value.
      if (index >= 0) p.textAlignment = index;
      break;
    }
    case elem_idx::textDirection: {
      const std::int32_t index = ownVal(props::kTextDirection);
      if (index >= 0) p.textDirection = index;
      break;
    }
    case elem_idx::textboxTightWrap: {
      const std::int32_t index = ownVal(props::kTextboxTightWrap);
      if (index >= 0) p.textboxTightWrap = index;
      break;
    }
    default:
      break;
  }
}

// Builds one stop and leaves the judgement to AddTabStop. An unknown kind arrives there as -1 and
// an unreadable position as 0, and both are dropped.
void CFImport::ReadTabStop() {
  if (!IsWordElement(elem_idx::tab)) return;
  FI_TABSTOP stop;
  while (NextAttribute()) {
    if (!IsWordNamespace(m_cursor.namespaceIndex)) continue;
    if (m_cursor.attributeIndex == attr_idx::val) {
      stop.kind = props::IndexOf(props::kTabKind, m_cursor.value);
    } else if (m_cursor.attributeIndex == attr_idx::pos) {
      std::int32_t value = 0;
      if (!ParseSignedTwipsMeasure(m_cursor.value, value)) value = 0;
      stop.position = value;
    }
  }
  m_paraFormat.AddTabStop(stop);
}

void CFImport::ReadFrameProperties() {
  FI_FRAMEPR& r = m_paraFormat.frame;
  // A name of `names`, else `fallback`; -2 as fallback leaves the field.
  const auto named = [](std::int32_t& field, std::int32_t index, std::int32_t fallback) {
    // An index below 0 is an unknown name. For w:wrap it stores the fallback 2, while for
    // w:dropCap the fallback -2 keeps the earlier value.
    if (index >= 0) field = index;
    else if (fallback != -2) field = fallback;
  };
  while (NextAttribute()) {
    if (!IsWordNamespace(m_cursor.namespaceIndex)) continue;
    const std::u16string& v = m_cursor.value;
    switch (m_cursor.attributeIndex) {
      case attr_idx::dropCap: named(r.dropCap, props::IndexOf(props::kDropCap, v), -2); break;
      case attr_idx::lines: {
        std::int32_t value = 0;
        if (ParseInt32(v, value)) r.lines = value;
        break;
      }
      case attr_idx::w:
      case attr_idx::h:
      case attr_idx::vSpace:
      case attr_idx::hSpace: {
        std::uint32_t value = 0;
        // This break leaves the switch and not the loop, so one bad measure does not stop the
        // remaining attributes.
        if (!ParseTwipsMeasure(v, value)) break;
        const std::int32_t a = m_cursor.attributeIndex;
        (a == attr_idx::w ? r.w : a == attr_idx::h ? r.h : a == attr_idx::vSpace ? r.vSpace
                                                                                 : r.hSpace) =
            ClampToInt32(value);
        break;
      }
      // The fallbacks are positions in the list of each attribute: 2 is "none" in kFrameWrap and
      // "text" in kFrameAnchor.
      case attr_idx::wrap: named(r.wrap, props::IndexOf(props::kFrameWrap, v), 2); break;
      case attr_idx::hAnchor: named(r.hAnchor, props::IndexOf(props::kFrameAnchor, v), 2); break;
      case attr_idx::vAnchor: named(r.vAnchor, props::IndexOf(props::kFrameAnchor, v), 2); break;
      case attr_idx::x:
      case attr_idx::y: {
        std::int32_t value = 0;
        if (ParseSignedTwipsMeasure(v, value)) (m_cursor.attributeIndex == attr_idx::x ? r.x : r.y) = value;
        break;
      }
      // 0 here and 1 in the next line both mean "center", as the two lists order their names
      // differently.
      case attr_idx::xAlign: named(r.xAlign, props::IndexOf(props::kFrameXAlign, v), 0); break;
      case attr_idx::yAlign: named(r.yAlign, props::IndexOf(props::kFrameYAlign, v), 1); break;
      case attr_idx::hRule: named(r.hRule, props::IndexOf(props::kHeightRule, v), 1); break;
      case attr_idx::anchorLock: {
        bool on = true;
        if (ParseOnOff(v, on)) r.anchorLock = on ? 1 : 0;
        break;
      }
      default:
        break;
    }
  }
}

void CFImport::ReadNumberingReference() {
  const bool level = IsWordElement(elem_idx::ilvl);
  if (!level && !IsWordElement(elem_idx::numId)) return;
  if (ReadIntVal(0)) (level ? m_paraFormat.ilvl : m_paraFormat.numId) = m_intValue;
}

// Tells whether the current paragraph is the one noted as carrier of the current section's end
// while flag 0x10 of that section is clear. EnsureParagraphNumbering gives such a paragraph no
// number. The last section has no carrier to test, so it answers false.
bool CFImport::IsEmptySectionCarrier() const {
  if (m_storyKind != kStoryMain) return false;
  const std::size_t index = static_cast<std::size_t>(m_sectionIndex);
  if (index + 1 >= m_sections.size()) return false;
  const FI_SECTION& section = m_sections[index];
  return section.carrier == m_paragraphElement && !(section.flags & 0x10);
}

// Applies the numbering at most once while its flag stays set. It can be reached from w:ind and
// again from the end of w:numPr.
void CFImport::EnsureParagraphNumbering() {
  if (m_flags & kFlagNumberingApplied) return;
  // The flag stays clear on this return, so a w:ind that comes before w:numPr does not block the
  // numbering that w:numPr brings later.
  if (m_paraFormat.numId == 0 || IsEmptySectionCarrier()) return;
  m_flags |= kFlagNumberingApplied;
  SelectFontForChar(1);
  // The style goes first, so that its properties cannot overwrite what the numbering sets. The
  // call does nothing if the style was applied already.
  ApplyParagraphStyle();
  ApplyParagraphNumbering();
}

// ---- paragraph style -----------------------------------------------------------------

void CFImport::ReadParagraphStyle() {
  // Without w:val the applied flag stays clear, and the next child of w:pPr applies the current
  // style instead.
  if (!FindAttribute(attr_idx::val)) return;
  const std::int32_t style =
      (m_flags & kFlagStylesDiscarded) ? 0 : FindStyleById(m_cursor.value);
  // 0 stands for discarded styles or an unknown id. The paragraph then falls back to the style
  // number it already holds.
  if (style == 0) {
    ApplyParagraphStyle();
    return;
  }
  // Set before the work is done, so that later children do not apply the earlier style over this
  // one.
  m_flags |= kFlagStyleApplied;
  // In a table the style is replayed over the formatting already in the records, so what the table
  // set survives where the style is silent. Elsewhere LoadStyleFormatting supplies the formatting,
  // and if it fails the style numbers below stay as they were.
  if (InTable()) {
    ReplayStyleParagraphProperties(style);
    ReplayStyleRunProperties(style, kReplayToggle);
  } else if (!LoadStyleFormatting(style)) {
    return;
  }
  m_paraFormat.style = style;
  m_charFormat.style = style;
}

// Gives a paragraph without a usable w:pStyle the style its record already names. Outside a table
// this just sets the flag.
void CFImport::ApplyParagraphStyle() {
  if (m_flags & kFlagStyleApplied) return;
  m_flags |= kFlagStyleApplied;
  const std::int32_t style = m_paraFormat.style;
  if (style == 0 || !InTable()) return;
  ReplayStyleParagraphProperties(style);
  // For the default paragraph style, a recorded size of 24 (12 point) is not allowed to replace a
  // size other than 20. A table style that set 18 therefore keeps 18, while an untouched 20
  // becomes 24.
  ReplayStyleRunProperties(style, kReplayToggle | (style == m_defaultParagraphStyle
                                                       ? kReplayTwelvePoint
                                                       : 0u));
}
