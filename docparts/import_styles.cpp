// The style part of the import: w:docDefaults, one FI_STYLE per w:style with
// its recorded property lists, the w:basedOn chains resolved once the part is
// read, and the lookups and replays the body import makes of the styles.
//
// A style keeps only its own lists.  Its formats, and every later replay,
// walk its chain from the root, so the lists of an ancestor are never copied
// into its descendants and memory stays in proportion to the part.
#include <algorithm>
#include <string>

#include "import/cfimport.h"
#include "runtime/error.h"
#include "runtime/names.h"
#include "xml/attr_values.h"
#include "xml/name_tables.h"

namespace {

// w:type of w:style: character, numbering, paragraph, table.
constexpr const char16_t* kStyleTypes[] = {u"character", u"numbering", u"paragraph", u"table"};

// Whether a style of `child` type takes a parent of `parent` type.
bool TakesParent(std::int32_t child, std::int32_t parent) {
  // A known type refuses a parent of unknown type, because the two values differ, while a style of
  // unknown type accepts a parent of any type. A numbering style takes no parent, not even another
  // numbering style.
  switch (child) {
    case FI_STYLE::kCharacter:
    case FI_STYLE::kParagraph:
    case FI_STYLE::kTable: return child == parent;
    case FI_STYLE::kNumbering: return false;
    default: return true;  // unknown type
  }
}

// The recorded-list kind of a w:pPr, w:rPr, w:tblPr, w:trPr or w:tcPr.
std::int32_t ListKindOf(std::int32_t element) {
  switch (element) {
    case elem_idx::pPr: return FI_STYLE::kParagraphList;
    case elem_idx::rPr: return FI_STYLE::kRunList;
    case elem_idx::tblPr: return FI_STYLE::kTableList;
    case elem_idx::trPr: return FI_STYLE::kRowList;
    case elem_idx::tcPr: return FI_STYLE::kCellList;
    // The two list-end handlers take -1 as "store nothing" and still empty the recording buffer.
    default: return -1;
  }
}

// The host name of a style: w:name, else its id.
const std::u16string& HostName(const FI_STYLE& style) {
  return style.name.empty() ? style.id : style.name;
}

}  // namespace

// ---- reading the part ------------------------------------------------------------------

void CFImport::ReadStyles() {
  // Stays false on a throw, on an absent part and on a part without a single w:style, so all three
  // end in ResetStyles.
  bool handed = false;
  // No failure leaves here: a style part that cannot be read leaves the
  // document without styles.
  try {
    // Thrown inside the try on purpose or not, this failure is swallowed below too: a call in the
    // wrong state ends with the styles discarded, not with an error to the caller.
    if (m_partState != kStateIdle) ThrowFilterError(flt::error::kGeneralFailure);
    const std::u16string& name = m_wellKnown[kPartStyles].name;
    Part part;
    if (!name.empty() && OpenPart(name, part)) {
      m_flags |= kFlagReadingStyles | kFlagRecordingStyle;
      m_endedStyles = 0;
      m_partState = kStateStyles;
      InstallRootHandler(&CFImport::StartStyles);
      ParsePart(part);
      m_flags &= ~kFlagRecordingStyle;
      if (!m_styles.empty()) {
        HandStylesToHost();
        handed = true;
      }
    }
  } catch (...) {
  }
  // Placed after the try so that a throw in the middle of the part cannot leave the import in its
  // style-reading or recording state.
  m_flags &= ~(kFlagReadingStyles | kFlagCharacterStyleConversion | kFlagRecordingStyle);
  if (!handed) ResetStyles();
  // Reading w:docDefaults uses the two working formats as scratch space, so they are set back to
  // the defaults before other code builds on them.
  m_paraFormat = m_defaultParaFormat;
  m_charFormat = m_defaultCharFormat;
}

// Empties the style tables together with every position that points into them; a position left
// behind would index a vector that is now empty. The default formats keep what w:docDefaults gave
// them and lose only their style link. The flag makes ParagraphHostStyle and RunHostStyle answer 0
// from here on.
void CFImport::ResetStyles() {
  m_flags |= kFlagStylesDiscarded;
  m_docData.ClearStyles();
  m_docData.ClearNameList();
  m_styles.clear();
  m_styleIds.clear();
  m_styleNameIndex.clear();
  m_styleNamesIndexed = 0;
  m_hostStyles.Resize(0);
  m_styleNames.Clear();
  m_currentStyle = 0;
  m_endedStyles = 0;
  m_defaultParagraphStyle = 0;
  m_normalStyle = 0;
  m_defaultCharacterStyle = 0;
  m_defaultParagraphFontStyle = 0;
  m_hostStyleCount = 0;
  m_defaultParaFormat.style = 0;
  m_defaultCharFormat.style = 0;
}

void CFImport::StartStyles() {
  if (IsWordElement(elem_idx::styles)) {
    PushHandlerPair(&CFImport::StartStylesChild, &CFImport::EndStyles);
  }
}

void CFImport::StartStylesChild() {
  if (IsWordElement(elem_idx::docDefaults)) {
    PushHandler(&CFImport::StartDocDefaultsChild);
  } else if (IsWordElement(elem_idx::style)) {
    // The new style must be the last element while its attributes are read. The reference taken
    // next stays valid because nothing in the loop adds another style.
    AddStyle();
    FI_STYLE& style = m_styles.back();
    while (NextAttribute()) {
      if (!IsWordNamespace(m_cursor.namespaceIndex)) continue;
      const std::u16string& v = m_cursor.value;
      switch (m_cursor.attributeIndex) {
        case attr_idx::customStyle:
        case attr_idx::default_: {
          // Only a false value clears; any other text sets.
          bool on = true;
          // A failed parse may have touched the variable, so it is set again. For example
          // w:default="0" clears the bit, while an unreadable text sets it.
          if (!ParseOnOff(v, on)) on = true;
          const std::uint32_t bit =
              m_cursor.attributeIndex == attr_idx::customStyle ? FI_STYLE::kCustom : FI_STYLE::kDefault;
          style.flags = on ? (style.flags | bit) : (style.flags & ~bit);
          break;
        }
        case attr_idx::styleId:
          style.id = v;
          break;
        case attr_idx::type:
          style.type = FindName(v, kStyleTypes, 4);
          break;
        default:
          break;
      }
    }
    // Done after the attribute loop, when the id is known. The first style with an id keeps it: if
    // positions 2 and 5 share one, lookups give 2, though the style at 5 stays in the list and can
    // still be found by position.
    if (m_styleIds.find(style.id) == m_styleIds.end()) {
      m_styleIds.emplace(style.id, static_cast<std::int32_t>(m_styles.size()));
    }
    PushHandlerPair(&CFImport::StartStyleChild, &CFImport::EndStyle);
  }
  // w:latentStyles and the rest are ignored with their content.
}

void CFImport::AddStyle() {
  FI_STYLE style;
  // The formats start from the defaults as they stand now, and EndStyles replays the lists on top.
  // A w:docDefaults that came after this style would therefore not reach it.
  style.paragraph.Assign(m_defaultParaFormat);
  style.run.Assign(m_defaultCharFormat);
  m_styles.push_back(std::move(style));
  // Positions count from 1, so the first style is 1 and 0 is free to mean "no style"; each access
  // to the vector subtracts 1.
  m_currentStyle = static_cast<std::int32_t>(m_styles.size());
  m_styleDefinedRun[0] = m_styleDefinedRun[1] = 0;
}

void CFImport::StartDocDefaultsChild() {
  if (IsWordElement(elem_idx::pPrDefault)) {
    PushHandlerPair(&CFImport::StartParagraphPropertiesDefault,
                    &CFImport::EndParagraphPropertiesDefault);
  } else if (IsWordElement(elem_idx::rPrDefault)) {
    PushHandlerPair(&CFImport::StartRunPropertiesDefault, &CFImport::EndRunPropertiesDefault);
  }
}

void CFImport::StartParagraphPropertiesDefault() {
  if (!IsWordElement(elem_idx::pPr)) return;
  // Starts from the present defaults, so a property that w:pPr does not mention keeps its value
  // when the end handler copies the working format back.
  m_paraFormat.Assign(m_defaultParaFormat);
  PushHandler(&CFImport::StartParagraphPropertiesChild);
}

void CFImport::StartRunPropertiesDefault() {
  if (!IsWordElement(elem_idx::rPr)) return;
  m_charFormat.Assign(m_defaultCharFormat);
  PushHandler(&CFImport::StartRunPropertiesChild);
}

void CFImport::EndParagraphPropertiesDefault() {
  m_defaultParaFormat.Assign(m_paraFormat);
  m_defaultParaFormat.style = 0;
}

void CFImport::EndRunPropertiesDefault() {
  // Theme fonts of the defaults become the theme's fonts themselves.
  FI_CHARFORMAT& f = m_charFormat;
  struct Slot {
    std::int32_t* font;
    std::int32_t* theme;
  };
  const Slot slots[] = {{&f.fontAscii, &f.asciiTheme},
                        {&f.fontEastAsia, &f.eastAsiaTheme},
                        {&f.fontHAnsi, &f.hAnsiTheme},
                        {&f.fontCs, &f.csTheme}};
  for (const Slot& slot : slots) {
    // A theme index outside the table leaves the slot's explicit font alone. Either way the theme
    // reference is then dropped, so the defaults hold plain fonts and m_themeFonts must be filled
    // before this runs.
    if (*slot.theme >= 0 && *slot.theme < kThemeFontCount) {
      *slot.font = m_themeFonts[*slot.theme];
    }
    *slot.theme = -1;
  }
  m_defaultCharFormat.Assign(m_charFormat);
  m_defaultCharFormat.style = 0;
}

void CFImport::StartStyleChild() {
  // The position is checked before the subtraction below, which would otherwise turn 0 into a huge
  // index.
  if (!IsWordNamespace(NamespaceIndex()) || m_currentStyle == 0) return;
  FI_STYLE& style = m_styles[static_cast<std::size_t>(m_currentStyle) - 1];
  const std::int32_t element = ElementIndex();
  switch (element) {
    case elem_idx::basedOn:
    case elem_idx::name:
    case elem_idx::next:
      while (NextAttribute()) {
        if (!IsWordAttribute(attr_idx::val)) continue;
        if (element == elem_idx::basedOn) SetBasedOn(m_cursor.value);
        else if (element == elem_idx::name) style.name = m_cursor.value;
        else style.next = m_cursor.value;
        break;
      }
      break;
    case elem_idx::pPr:
      // Properties are recorded, not applied, because the parent may be defined later in the part;
      // EndStyles can replay them in chain order once all parents are known.
      BeginPropertyRecording(&CFImport::StartRecordParagraphProperties, &CFImport::EndStylePropertyList);
      break;
    case elem_idx::rPr:
      BeginPropertyRecording(&CFImport::StartRecordRunProperties, &CFImport::EndStylePropertyList);
      break;
    case elem_idx::tblPr:
      BeginPropertyRecording(&CFImport::StartRecordTableProperties, &CFImport::EndStylePropertyList);
      break;
    case elem_idx::trPr:
      BeginPropertyRecording(&CFImport::StartRecordTableRowProperties,
                             &CFImport::EndStylePropertyList);
      break;
    case elem_idx::tcPr:
      BeginPropertyRecording(&CFImport::StartRecordTableCellProperties,
                             &CFImport::EndStylePropertyList);
      break;
    case elem_idx::tblStylePr:
      // Cleared first, so that a w:tblStylePr without a usable type cannot store its lists under
      // the condition of the one before it. While the slot stays negative no child handler is
      // pushed and the content is skipped.
      style.conditionSlot = -1;
      while (NextAttribute()) {
        if (IsWordAttribute(attr_idx::type)) {
          ParseTableStyleOverrideType(style, m_cursor.value);
          break;
        }
      }
      if (style.conditionSlot >= 0) PushHandler(&CFImport::StartTableStylePropertiesChild);
      break;
    default:
      break;  // w:link, w:uiPriority, w:qFormat, w:hidden and the like
  }
}

// Links the style to its parent if that one has already been read, else keeps just the id for
// EndStyles. The type test relies on w:type having been read, which holds because attributes come
// before child elements.
void CFImport::SetBasedOn(std::u16string_view value) {
  FI_STYLE& style = m_styles[static_cast<std::size_t>(m_currentStyle) - 1];
  // A style naming itself is ignored; a parent set by an earlier w:basedOn stays.
  if (value == style.id) {
    if (style.basedOn.empty()) style.flags |= FI_STYLE::kSettled;
    return;
  }
  style.basedOn.assign(value);
  // A repeated w:basedOn starts over, so the old parent and its settled state must not survive.
  style.parent = 0;
  style.flags &= ~FI_STYLE::kSettled;
  const std::int32_t found = FindStyleById(value);
  if (found == 0) return;  // perhaps a later style: looked up again at the end
  const FI_STYLE& parent = m_styles[static_cast<std::size_t>(found) - 1];
  // For example a paragraph style based on a character style becomes a root. It is marked settled
  // so that EndStyles does not look the parent up again.
  if (!TakesParent(style.type, parent.type)) {
    style.basedOn.clear();
    style.flags |= FI_STYLE::kSettled;
    return;
  }
  style.parent = static_cast<std::uint32_t>(found);
  // Settled passes down only from a settled parent; otherwise the style is visited again in
  // EndStyles.
  if (parent.Has(FI_STYLE::kSettled)) style.flags |= FI_STYLE::kSettled;
}

void CFImport::StartTableStylePropertiesChild() {
  if (!IsWordNamespace(NamespaceIndex())) return;
  switch (ElementIndex()) {
    case elem_idx::pPr:
      BeginPropertyRecording(&CFImport::StartRecordParagraphProperties,
                             &CFImport::EndConditionPropertyList);
      break;
    case elem_idx::rPr:
      BeginPropertyRecording(&CFImport::StartRecordRunProperties, &CFImport::EndConditionPropertyList);
      break;
    case elem_idx::tblPr:
      BeginPropertyRecording(&CFImport::StartRecordTableProperties,
                             &CFImport::EndConditionPropertyList);
      break;
    case elem_idx::trPr:
      BeginPropertyRecording(&CFImport::StartRecordTableRowProperties,
                             &CFImport::EndConditionPropertyList);
      break;
    case elem_idx::tcPr:
      BeginPropertyRecording(&CFImport::StartRecordTableCellProperties,
                             &CFImport::EndConditionPropertyList);
      break;
    default:
      break;
  }
}

void CFImport::EndStylePropertyList() {
  FI_STYLE& style = m_styles[static_cast<std::size_t>(m_currentStyle) - 1];
  FI_PROPLIST* target = nullptr;
  switch (ListKindOf(ElementIndex())) {
    case FI_STYLE::kParagraphList: target = &style.paragraphList; break;
    case FI_STYLE::kRunList: target = &style.runList; break;
    case FI_STYLE::kTableList: target = &style.tableList; break;
    case FI_STYLE::kRowList: target = &style.rowList; break;
    case FI_STYLE::kCellList: target = &style.cellList; break;
    default: break;
  }
  if (target != nullptr) {
    // Swapping takes over the recorded buffer without a copy. A second w:pPr in the same style
    // thus replaces the first list and does not add to it; the old list lands in m_record and is
    // cleared below.
    target->swap(m_record);
    target->shrink_to_fit();
  }
  m_record.clear();
}

void CFImport::EndConditionPropertyList() {
  FI_STYLE& style = m_styles[static_cast<std::size_t>(m_currentStyle) - 1];
  const std::int32_t kind = ListKindOf(ElementIndex());
  // The list is moved out only when both its kind and its condition are known; otherwise the final
  // clear drops it, so it cannot leak into the next recording.
  if (kind >= 0 && style.conditionSlot >= 0) {
    FI_PROPLIST list;
    list.swap(m_record);
    list.shrink_to_fit();
    style.SetConditionalList(kind, style.conditionSlot, std::move(list));
  }
  m_record.clear();
}

void CFImport::EndStyle() {
  const std::int32_t position = m_currentStyle;
  FI_STYLE& style = m_styles[static_cast<std::size_t>(position) - 1];
  // The collected masks are added to the style and zeroed, so the next style starts with none. At
  // this point they cover the style's own properties; MergeParentStyle adds the ancestors' later.
  style.charMask |= m_styleDefinedRun[0];
  style.complexMask |= m_styleDefinedRun[1];
  m_styleDefinedRun[0] = m_styleDefinedRun[1] = 0;
  if (style.parent == 0 && style.basedOn.empty()) style.flags |= FI_STYLE::kSettled;
  // The later default of a type wins.
  const auto takeDefault = [&](std::int32_t& current) {
    if (!style.Has(FI_STYLE::kDefault)) return;
    // If style 3 was the default and style 7 claims it too, 3 loses its flag and 7 is remembered,
    // so at most one style of the type keeps the flag.
    if (current != 0 && current != position) {
      m_styles[static_cast<std::size_t>(current) - 1].flags &= ~FI_STYLE::kDefault;
    }
    current = position;
  };
  if (style.type == FI_STYLE::kCharacter) {
    style.flags |= FI_STYLE::kHanded;
    takeDefault(m_defaultCharacterStyle);
  } else if (style.type == FI_STYLE::kParagraph) {
    style.flags |= FI_STYLE::kHanded;
    takeDefault(m_defaultParagraphStyle);
  }
  if (!style.Has(FI_STYLE::kCustom)) {
    // Matching goes by id, not by name, and a style marked custom is skipped even if its id equals
    // a built-in one.
    style.builtIn = FindBuiltInStyleIndex(style.id);
    if (style.type == FI_STYLE::kCharacter && style.builtIn == kBuiltInDefaultParagraphFont) {
      // Never a host style: a run that names it has no character style.
      m_defaultParagraphFontStyle = position;
      style.flags &= ~FI_STYLE::kHanded;
    } else if (style.type == FI_STYLE::kParagraph && style.builtIn == kBuiltInNormal) {
      m_normalStyle = position;
    }
  }
  ++m_endedStyles;
}

// The order of the passes matters: late parents are linked first, then loops and overlong chains
// are cut, and only then are the chains walked to build the formats. Walking them earlier could
// follow a loop.
void CFImport::EndStyles() {
  // Parents named before they were defined.
  for (FI_STYLE& style : m_styles) {
    if (style.Has(FI_STYLE::kSettled) || style.basedOn.empty()) continue;
    if (style.parent == 0) {
      const std::int32_t found = FindStyleById(style.basedOn);
      if (found != 0 && TakesParent(style.type, m_styles[static_cast<std::size_t>(found) - 1].type)) {
        style.parent = static_cast<std::uint32_t>(found);
      }
    }
    if (style.type == FI_STYLE::kCharacter || style.type == FI_STYLE::kParagraph) {
      style.flags |= FI_STYLE::kSettled;
    }
    // An id that was not found, or that names a style of an unsuitable type, is forgotten and the
    // style becomes a root.
    if (style.parent == 0) style.basedOn.clear();
  }
  // Chains, each merged from its root down.
  for (std::size_t i = 0; i < m_styles.size(); ++i) {
    FI_STYLE& style = m_styles[i];
    // Roots have nothing to merge, and styles merged as ancestors of an earlier one are skipped,
    // so a shared ancestor is worked on once.
    if (style.parent == 0 || style.Has(FI_STYLE::kMerged)) continue;
    ResolveBasedOnChain(static_cast<std::uint32_t>(i + 1));
  }
  // Each style's formats: its chain's lists replayed from the root.
  for (std::size_t i = 0; i < m_styles.size(); ++i) {
    FI_STYLE& style = m_styles[i];
    const FI_STYLE_CHAIN chain(m_styles, static_cast<std::int32_t>(i + 1));
    // Character styles take no paragraph properties. For the others, a list that fails to apply
    // ends the replay, leaving what the lists before it set.
    if (style.type != FI_STYLE::kCharacter) {
      for (const std::int32_t s : chain) {
        if (!style.paragraph.ApplyTokens(m_styles[static_cast<std::size_t>(s) - 1].paragraphList)) break;
      }
    }
    for (const std::int32_t s : chain) {
      if (!style.run.ApplyTokens(m_styles[static_cast<std::size_t>(s) - 1].runList, kReplayToggle)) break;
    }
  }
}

// Needs a start style with a parent. With links 5 to 3 to 1, the climb collects 5 and 3 and stops
// because 1 is a root. On the way back 3 merges 1, then 5 merges 3, so each style sees a finished
// parent; if 1 has depth 0, they get depths 1 and 2. Returns false if the start style lost its
// parent.
bool CFImport::ResolveBasedOnChain(std::uint32_t start) {
  // Up the chain while the parents are unresolved, without recursion: the
  // path is kept on the heap.
  std::vector<std::uint32_t>& path = m_stylePath;
  path.clear();
  const auto at = [this](std::uint32_t position) -> FI_STYLE& {
    return m_styles[static_cast<std::size_t>(position) - 1];
  };
  std::uint32_t current = start;
  for (;;) {
    FI_STYLE& style = at(current);
    style.flags |= FI_STYLE::kResolving;
    path.push_back(current);
    const FI_STYLE& parent = at(style.parent);
    // With 2 based on 4 and 4 on 2, starting at 2: the climb reaches 4, whose parent 2 is marked,
    // so 4 becomes a root and leaves the path. Then 2 merges 4 as usual. The mark is set before
    // this test, so even a style that is its own parent is caught.
    if (parent.Has(FI_STYLE::kResolving)) {
      // The chain returns to a style on the path: this link is broken.
      style.parent = 0;
      style.basedOn.clear();
      style.depth = 0;
      path.pop_back();
      style.flags &= ~FI_STYLE::kResolving;
      break;
    }
    if (parent.parent == 0 || parent.Has(FI_STYLE::kMerged)) break;
    current = style.parent;
  }
  // Down again, each style merging its resolved parent.
  while (!path.empty()) {
    FI_STYLE& style = at(path.back());
    path.pop_back();
    const FI_STYLE& parent = at(style.parent);
    // A chain that is too long is cut here: the style keeps its own lists, loses what its
    // ancestors set, and its descendants count their depth from it anew.
    if (parent.depth + 1 > kMaxStyleDepth) {
      style.parent = 0;
      style.basedOn.clear();
      style.depth = 0;
    } else {
      MergeParentStyle(style, parent);
    }
    // The mark must go in both cases, or a later climb reaching this style would take it for a
    // loop.
    style.flags &= ~FI_STYLE::kResolving;
  }
  return at(start).parent != 0;
}

void CFImport::MergeParentStyle(FI_STYLE& child, const FI_STYLE& parent) {
  // The lists stay with their styles (replays walk the chain); the masks
  // of what the chain sets are joined.
  child.charMask |= parent.charMask;
  // Joining is enough even for a long chain, because the parent's masks already include those of
  // its own ancestors.
  child.complexMask |= parent.complexMask;
  child.depth = parent.depth + 1;
  child.flags |= FI_STYLE::kMerged;
}

// ---- lookups and replays ---------------------------------------------------------------

std::int32_t CFImport::FindStyleById(std::u16string_view id) const {
  if (m_styleIds.empty()) return 0;
  const auto found = m_styleIds.find(id);
  return found == m_styleIds.end() ? 0 : found->second;
}

std::int32_t CFImport::FindStyleByName(std::u16string_view name) {
  // The index is brought up to date with the styles added since it was
  // last asked.
  for (; m_styleNamesIndexed < m_styles.size(); ++m_styleNamesIndexed) {
    // emplace leaves an existing entry alone, so of two styles with the same host name the earlier
    // one is found.
    m_styleNameIndex.emplace(HostName(m_styles[m_styleNamesIndexed]),
                             static_cast<std::int32_t>(m_styleNamesIndexed + 1));
  }
  const auto found = m_styleNameIndex.find(name);
  return found == m_styleNameIndex.end() ? 0 : found->second;
}

bool CFImport::LoadStyleFormatting(std::int32_t position) {
  const FI_STYLE* style = StyleAt(position);
  // For a character or numbering style, or a position without a style, the working formats stay
  // untouched.
  if (style == nullptr || (style->type != FI_STYLE::kParagraph && style->type != FI_STYLE::kTable)) {
    return false;
  }
  m_paraFormat.Assign(style->paragraph);
  m_charFormat.Assign(style->run);
  return true;
}

// Unlike LoadStyleFormatting, this applies the chain's lists on top of the present working format
// and keeps whatever they do not set. The root comes first, so a descendant's value overrides its
// ancestor's.
void CFImport::ReplayStyleParagraphProperties(std::int32_t position) {
  if (StyleAt(position) == nullptr) return;
  for (const std::int32_t s : FI_STYLE_CHAIN(m_styles, position)) {
    if (!m_paraFormat.ApplyTokens(m_styles[static_cast<std::size_t>(s) - 1].paragraphList)) return;
  }
}

void CFImport::ReplayStyleRunProperties(std::int32_t position, std::uint32_t mode) {
  if (StyleAt(position) == nullptr) return;
  for (const std::int32_t s : FI_STYLE_CHAIN(m_styles, position)) {
    if (!m_charFormat.ApplyTokens(m_styles[static_cast<std::size_t>(s) - 1].runList, mode)) return;
  }
}

WORD CFImport::ParagraphHostStyle() const {
  if (m_flags & kFlagStylesDiscarded) return 0;
  // A paragraph that names no style counts as having the default paragraph style.
  const FI_STYLE* style = StyleAt(m_paraFormat.style != 0 ? m_paraFormat.style : m_defaultParagraphStyle);
  return style != nullptr ? static_cast<WORD>(style->hostNumber) : 0;
}

WORD CFImport::RunHostStyle() const {
  if (m_flags & kFlagStylesDiscarded) return 0;
  const FI_STYLE* style = StyleAt(m_charFormat.style);
  // A run without a real character style reports its paragraph's host style instead. The default
  // paragraph font is excluded because EndStyle keeps it from being a host style.
  if (style != nullptr && style->type == FI_STYLE::kCharacter &&
      m_charFormat.style != m_defaultParagraphFontStyle) {
    return static_cast<WORD>(style->hostNumber);
  }
  return ParagraphHostStyle();
}
