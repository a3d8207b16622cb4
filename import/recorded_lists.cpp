// Recorded property lists: w:pPr and w:rPr written as flat lists of element
// and attribute tokens with converted values, and their replay over a
// paragraph or run record.  Styles and numbering levels keep such lists and
// replay them over the formatting of what refers to them.
#include <algorithm>
#include <string_view>

#include "import/cfimport.h"
#include "import/property_names.h"
#include "import/recorded_lists.h"
#include "runtime/error.h"
#include "xml/attr_values.h"
#include "xml/name_tables.h"
#include "xml/tokens.h"

namespace {

using props::IndexOf;
constexpr const auto& kJustificationNames = props::kJustification;
constexpr const auto& kLineRules = props::kLineRule;
constexpr const auto& kTabKinds = props::kTabKind;
constexpr const auto& kUnderlineNames = props::kUnderline;
constexpr const auto& kVertAlignNames = props::kVertAlign;

// Unlike props::ThemeColorSlot this lets -1 through for an unknown name. The list keeps the -1,
// and ThemeValue turns it into 14 on replay.
std::int32_t ThemeSlot(std::u16string_view name) { return IndexOf(props::kThemeColor, name); }

// Accepts the 17 positions of kThemeColor, 0 to 16. Anything else, such as the -1 of an unknown
// name, becomes 14, "none".
std::int32_t ThemeValue(std::int32_t v) { return (v < 0 || v > 16) ? 14 : v; }

// Gives the index into the sides of a border set. Paragraph and table names share slots: "between"
// and "insideH" are both 4, "bar" and "insideV" both 5. The recorder uses it to filter elements
// and the replay to find the slot, so a side added here reaches both.
std::int32_t BorderSideOf(std::int32_t element) {
  switch (element) {
    case elem_idx::top: return 0;
    case elem_idx::left:
    case elem_idx::start: return 1;
    case elem_idx::bottom: return 2;
    case elem_idx::right:
    case elem_idx::end: return 3;
    case elem_idx::between:
    case elem_idx::insideH: return 4;
    case elem_idx::bar:
    case elem_idx::insideV: return 5;
    default: return -1;
  }
}

}  // namespace

std::int32_t FI_LIST_READER::Next() {
  // A list that ends in the middle of an element raises an error here instead of being read past
  // its end. The replay loops can therefore ask for values without checking the length.
  if (at >= list.size()) ThrowFilterError(flt::error::kGeneralFailure);
  return list[at++];
}

// A token holds the namespace index in its upper 16 bits and the name index in the lower 16. For
// example, 0x00030005 is name 5 in namespace 3, and gives 5 if that is a Word namespace and -1 if
// not. Strict and transitional names thus give the same result.
std::int32_t RecordedWordLocal(std::int32_t token) {
  // Covers the end mark -1, which would otherwise be split into a namespace and a name.
  if (token < 0) return -1;
  const std::int32_t ns = static_cast<std::int32_t>(static_cast<std::uint32_t>(token) >> 16);
  return IsWordNamespace(ns) ? (token & 0xFFFF) : -1;
}

// Reads token and value pairs up to the end mark. A recorded w:shd replaces the whole shading and
// does not merge with it, hence the reset at the start. False means an unknown token, and the
// fields read up to then stay set.
bool ReadShadingTokens(FI_SHADING& s, FI_LIST_READER& r) {
  s = FI_SHADING{};
  for (;;) {
    const std::int32_t token = r.Next();
    // -1 ends the list just in the place of a token. The value is read separately, so a recorded
    // -1, such as an unknown pattern, is not mistaken for the end.
    if (token == -1) return true;
    const std::int32_t value = r.Next();
    switch (RecordedWordLocal(token)) {
      // kShadingPattern has 38 names, so 0 to 37 are valid and the rest count as no known pattern.
      case attr_idx::val: s.pattern = (value < 0 || value >= 38) ? -1 : value; break;
      case attr_idx::color: s.color = static_cast<COLORREF>(value); break;
      case attr_idx::fill: s.fill = static_cast<COLORREF>(value); break;
      case attr_idx::themeColor: s.themeColor = ThemeValue(value); break;
      case attr_idx::themeFill: s.themeFill = ThemeValue(value); break;
      case attr_idx::themeShade: s.themeShade = value; break;
      case attr_idx::themeTint: s.themeTint = value; break;
      case attr_idx::themeFillShade: s.themeFillShade = value; break;
      case attr_idx::themeFillTint: s.themeFillTint = value; break;
      default: return false;
    }
  }
}

// Works like ReadShadingTokens, for one side of a border: the side is replaced as a whole, and an
// unknown token ends the reading with false.
bool ReadBorderTokens(FI_BORDER& b, FI_LIST_READER& r) {
  b = FI_BORDER{};
  for (;;) {
    const std::int32_t token = r.Next();
    if (token == -1) return true;
    const std::int32_t value = r.Next();
    switch (RecordedWordLocal(token)) {
      case attr_idx::val: b.style = (value < 0 || value >= 199) ? 109 : value; break;
      case attr_idx::sz: b.sz = value; break;
      case attr_idx::space: b.space = value; break;
      case attr_idx::color: b.color = static_cast<COLORREF>(value); break;
      case attr_idx::themeColor: b.themeColor = ThemeValue(value); break;
      case attr_idx::themeShade: b.themeShade = value; break;
      case attr_idx::themeTint: b.themeTint = value; break;
      // A value of 0 needs no action, because the reset above has already cleared both flag bits.
      case attr_idx::shadow: if (value) b.flags |= 0x1; break;
      case attr_idx::frame: if (value) b.flags |= 0x2; break;
      default: return false;
    }
  }
}

// Clears the shared buffer, so a list recorded earlier has to be taken out of m_record before the
// next recording starts.
void CFImport::BeginPropertyRecording(ElementHandler start, ElementHandler end) {
  m_record.clear();
  PushHandlerPair(start, end);
}

bool CFImport::RecordShading() {
  // Remembers where the element begins, so that it can be taken back if nothing useful follows.
  const std::size_t mark = m_record.size();
  RecordToken(ElementTokenOf());
  bool any = false;
  while (NextAttribute()) {
    if (!IsWordNamespace(m_cursor.namespaceIndex)) continue;
    const std::int32_t token = AttributeTokenOf();
    const std::u16string& v = m_cursor.value;
    switch (m_cursor.attributeIndex) {
      case attr_idx::val: {
        RecordTokenValue(token, IndexOf(props::kShadingPattern, v));
        any = true;
        break;
      }
      case attr_idx::color:
      case attr_idx::fill: {
        COLORREF color = 0;
        // An unreadable colour is left out and does not count as content.
        if (ParseHexColorOrAuto(v, color)) {
          RecordTokenValue(token, static_cast<std::int32_t>(color));
          any = true;
        }
        break;
      }
      case attr_idx::themeColor:
      case attr_idx::themeFill:
        RecordTokenValue(token, ThemeSlot(v));
        any = true;
        break;
      case attr_idx::themeShade:
      case attr_idx::themeTint:
      case attr_idx::themeFillShade:
      case attr_idx::themeFillTint:
        RecordTokenValue(token, props::HexByte(v));
        any = true;
        break;
      default:
        break;
    }
  }
  // An empty w:shd must not stay in the list: ReadShadingTokens resets the shading before it
  // reads, so on replay the bare element would wipe out the shading below it.
  if (!any) {
    m_record.resize(mark);
    return false;
  }
  EndRecordedElement();
  return true;
}

// Records one side within an open border element. Names that are not sides are skipped here,
// because the replay gives up on a side it cannot place.
void CFImport::RecordBorderSide() {
  if (!IsWordNamespace(NamespaceIndex()) || BorderSideOf(ElementIndex()) < 0) return;
  RecordToken(ElementTokenOf());
  while (NextAttribute()) {
    if (!IsWordNamespace(m_cursor.namespaceIndex)) continue;
    const std::int32_t token = AttributeTokenOf();
    const std::u16string& v = m_cursor.value;
    switch (m_cursor.attributeIndex) {
      case attr_idx::val:
      case attr_idx::sz:
      case attr_idx::space:
      case attr_idx::themeColor:
      case attr_idx::themeShade:
      case attr_idx::themeTint:
      case attr_idx::shadow:
      case attr_idx::frame: {
        std::int32_t value = 0;
        switch (m_cursor.attributeIndex) {
          case attr_idx::val:
            value = BorderStyleIndex(v);
            break;
          case attr_idx::sz:
            if (!ParseInt32(v, value)) value = 0;
            break;
          case attr_idx::space:
            if (!ParseInt32(v, value)) value = 0;
            // The space is given in points and kept in twips. The product is formed in 64 bits and
            // then clamped: 200000000 points would be 4000000000 twips and is stored as
            // 2147483647.
            value = static_cast<std::int32_t>(
                std::clamp<std::int64_t>(std::int64_t{value} * 20, INT32_MIN, INT32_MAX));
            break;
          case attr_idx::themeColor: value = ThemeSlot(v); break;
          case attr_idx::themeShade:
          case attr_idx::themeTint: value = props::HexByte(v); break;
          default: {
            bool on = true;
            // An unreadable shadow or frame value counts as on.
            if (!ParseOnOff(v, on)) on = true;
            value = on ? 1 : 0;
            break;
          }
        }
        RecordTokenValue(token, value);
        break;
      }
      case attr_idx::color: {
        COLORREF color = 0;
        if (ParseHexColorOrAuto(v, color)) RecordTokenValue(token, static_cast<std::int32_t>(color));
        break;
      }
      default:
        break;
    }
  }
  // The side is closed even without attributes. On replay such an entry sets that side back to its
  // defaults.
  EndRecordedElement();
}

void CFImport::RecordTabStop() {
  if (!IsWordElement(elem_idx::tab)) return;
  RecordToken(ElementTokenOf());
  while (NextAttribute()) {
    if (!IsWordNamespace(m_cursor.namespaceIndex)) continue;
    if (m_cursor.attributeIndex == attr_idx::val) {
      // An unknown kind is stored as -1 and is dropped by AddTabStop on replay. "clear" has to be
      // recorded like other kinds, since the stop it removes is known only when the list is
      // replayed.
      RecordTokenValue(AttributeTokenOf(), IndexOf(kTabKinds, m_cursor.value));
    } else if (m_cursor.attributeIndex == attr_idx::pos) {
      std::int32_t value = 0;
      if (!ParseSignedTwipsMeasure(m_cursor.value, value)) value = 0;
      RecordTokenValue(AttributeTokenOf(), value);
    }
  }
  EndRecordedElement();
}

// Writes w:ilvl and w:numId as plain entries of the outer list, without a token or end mark for
// w:numPr. FI_PARAFORMAT::ApplyTokens therefore handles the two as elements in their own right.
void CFImport::RecordNumberingReference() {
  if (!IsWordElement(elem_idx::ilvl) && !IsWordElement(elem_idx::numId)) return;
  const std::int32_t token = ElementTokenOf();
  // Nothing may be written before this test: a token without its value would make the replay take
  // the next token for the value.
  if (!FindAttribute(attr_idx::val)) return;
  std::int32_t value = 0;
  if (!ParseInt32(m_cursor.value, value)) value = 0;
  RecordTokenValue(token, value);
}

// Writes entries in three shapes: a token with one value; a token with attribute pairs and an end
// mark; and, for w:pBdr and w:tabs, a token with nested elements and an end mark. The list holds
// no lengths, so FI_PARAFORMAT::ApplyTokens must read each element in exactly the shape written
// here. A new property has to be added on both sides.
void CFImport::StartRecordParagraphProperties() {
  if (!IsWordNamespace(NamespaceIndex())) return;
  const std::int32_t element = ElementIndex();
  const std::int32_t token = ElementTokenOf();
  if (props::SwitchBitOf(props::kParagraphSwitches, element) != 0) {
    // An explicit off is recorded too, as 0, so that the replay can clear a bit that was set
    // underneath.
    RecordTokenValue(token, ReadOnOffVal() ? 1 : 0);
    return;
  }
  switch (element) {
    case elem_idx::cnfStyle:
      RecordTokenValue(token, static_cast<std::int32_t>(ReadCnfStyle()));
      break;
    case elem_idx::divId:
    case elem_idx::outlineLvl:
      if (FindAttribute(attr_idx::val)) {
        std::int32_t value = 0;
        if (!ParseInt32(m_cursor.value, value)) value = 0;
        RecordTokenValue(token, value);
      }
      break;
    case elem_idx::jc:
      while (NextAttribute()) {
        if (m_cursor.attributeIndex != attr_idx::val || m_cursor.namespaceIndex != NamespaceIndex()) {
          continue;
        }
        const std::int32_t index = IndexOf(kJustificationNames, m_cursor.value);
        // Unknown names are not recorded, so the replay keeps the alignment it finds.
        if (index >= 0) RecordTokenValue(token, index);
      }
      break;
    case elem_idx::ind: {
      RecordToken(token);
      while (NextAttribute()) {
        const bool transitional = m_cursor.namespaceIndex == ns_idx::kWordMain;
        if (!IsWordNamespace(m_cursor.namespaceIndex)) continue;
        const std::int32_t a = m_cursor.attributeIndex;
        std::int32_t value = 0;
        if (a == attr_idx::start || a == attr_idx::end ||
            (transitional && (a == attr_idx::left || a == attr_idx::right))) {
          // An unreadable indent is recorded as 0 and so overrides on replay, where the direct
          // reader would keep the old value.
          if (!ParseSignedTwipsMeasure(m_cursor.value, value)) value = 0;
        } else if (a == attr_idx::startChars || a == attr_idx::endChars ||
                   a == attr_idx::hangingChars || a == attr_idx::firstLineChars ||
                   (transitional && (a == attr_idx::leftChars || a == attr_idx::rightChars))) {
          if (!ParseInt32(m_cursor.value, value)) value = 0;
        } else if (a == attr_idx::firstLine || a == attr_idx::hanging) {
          std::u16string_view text = m_cursor.value;
          // The measure is parsed as unsigned, so a leading minus is removed first: "-360" is
          // recorded as a hanging indent of 360.
          if (a == attr_idx::hanging && !text.empty() && text.front() == u'-') text.remove_prefix(1);
          std::uint32_t unsignedValue = 0;
          if (!ParseTwipsMeasure(text, unsignedValue)) unsignedValue = 0;
          value = static_cast<std::int32_t>(std::min<std::uint32_t>(unsignedValue, INT32_MAX));
        } else {
          // An attribute without a case in ApplyTokens must not get into the list, as the replay
          // would stop there and return false.
          continue;
        }
        RecordTokenValue(AttributeTokenOf(), value);
      }
      EndRecordedElement();
      break;
    }
    case elem_idx::numPr:
      // There is no token and no end handler here, since the children write complete entries
      // themselves.
      PushHandler(&CFImport::RecordNumberingReference);
      break;
    case elem_idx::pBdr:
      RecordToken(token);
      // The element stays open while its children are recorded, and the end handler writes the
      // mark that closes it after the last side. w:tabs below works the same way.
      PushHandlerPair(&CFImport::RecordBorderSide, &CFImport::EndRecordedElement);
      break;
    case elem_idx::shd:
      RecordShading();
      break;
    case elem_idx::spacing:
      RecordToken(token);
      while (NextAttribute()) {
        if (!IsWordNamespace(m_cursor.namespaceIndex)) continue;
        const std::int32_t a = m_cursor.attributeIndex;
        std::int32_t value = 0;
        if (a == attr_idx::before || a == attr_idx::after) {
          std::uint32_t unsignedValue = 0;
          if (!ParseTwipsMeasure(m_cursor.value, unsignedValue)) unsignedValue = 0;
          value = static_cast<std::int32_t>(std::min<std::uint32_t>(unsignedValue, INT32_MAX));
        } else if (a == attr_idx::beforeAutospacing || a == attr_idx::afterAutospacing) {
          bool on = true;
          if (!ParseOnOff(m_cursor.value, on)) on = true;
          value = on ? 1 : 0;
        } else if (a == attr_idx::beforeLines || a == attr_idx::afterLines) {
          if (!ParseInt32(m_cursor.value, value)) value = 0;
        } else if (a == attr_idx::line) {
          if (!ParseSignedTwipsMeasure(m_cursor.value, value)) value = 0;
        } else if (a == attr_idx::lineRule) {
          value = IndexOf(kLineRules, m_cursor.value);
        } else {
          continue;
        }
        RecordTokenValue(AttributeTokenOf(), value);
      }
      EndRecordedElement();
      break;
    case elem_idx::tabs:
      RecordToken(token);
      PushHandlerPair(&CFImport::RecordTabStop, &CFImport::EndRecordedElement);
      break;
    case elem_idx::textAlignment:
    case elem_idx::textDirection:
    case elem_idx::textboxTightWrap:
      while (NextAttribute()) {
        if (m_cursor.attributeIndex != attr_idx::val || m_cursor.namespaceIndex != NamespaceIndex()) {
          continue;
        }
        // The name is looked up in the list of its own element, and the position is stored under
        // the element token, without an attribute token.
        const std::int32_t index =
            element == elem_idx::textAlignment ? IndexOf(props::kTextAlignment, m_cursor.value)
            : element == elem_idx::textDirection
                ? IndexOf(props::kTextDirection, m_cursor.value)
                : IndexOf(props::kTextboxTightWrap, m_cursor.value);
        if (index >= 0) RecordTokenValue(token, index);
      }
      break;
    default:
      break;
  }
}

// Wraps RecordRunProperty to note which groups of properties a style defines. The size of the list
// before and after shows whether an entry was written, and MarkStyleRunProperty needs one, because
// it reads the token at that place.
void CFImport::StartRecordRunProperties() {
  if (!IsWordNamespace(NamespaceIndex())) return;
  const std::size_t from = m_record.size();
  RecordRunProperty();
  if ((m_flags & kFlagRecordingStyle) && m_record.size() > from) MarkStyleRunProperty(from);
}

void CFImport::MarkStyleRunProperty(std::size_t from) {
  // The groups a style's run properties set, as the style import keeps them.
  const std::int32_t element = RecordedWordLocal(m_record[from]);
  const auto hasAttribute = [&](std::int32_t a, std::int32_t b) {
    // Starts behind the element token and steps over pairs, with a bound that leaves out the end
    // mark. For w:rFonts with one face the list is token, ascii, 3, end mark: k = 1 is tested, and
    // k = 3 stops the loop because 4 is not below 4.
    for (std::size_t k = from + 1; k + 1 < m_record.size(); k += 2) {
      const std::int32_t local = RecordedWordLocal(m_record[k]);
      if (local == a || local == b) return true;
    }
    return false;
  };
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  switch (element) {
    case elem_idx::rFonts:
      // Of the font attributes just these two pairs count. A w:rFonts that gives nothing but hAnsi
      // or eastAsia marks no group.
      if (hasAttribute(attr_idx::ascii, attr_idx::asciiTheme)) first |= 0x1;
      if (hasAttribute(attr_idx::cs, attr_idx::cstheme)) second |= 0x1;
      break;
    case elem_idx::sz: first |= 0x2; break;
    case elem_idx::b: first |= 0x4; break;
    case elem_idx::i: first |= 0x8; break;
    case elem_idx::u: first |= 0x10; break;
    case elem_idx::strike:
    case elem_idx::dstrike: first |= 0x20; break;
    case elem_idx::position:
    case elem_idx::vertAlign: first |= 0x40; break;
    case elem_idx::color:
      // An empty w:color takes two entries, its token and the end mark, so a third entry proves
      // that an attribute was recorded.
      if (m_record.size() > from + 2) first |= 0x80;
      break;
    case elem_idx::highlight:
    case elem_idx::shd: first |= 0x100; break;
    case elem_idx::szCs: second |= 0x2; break;
    case elem_idx::bCs: second |= 0x4; break;
    default: break;
  }
  // The bits are collected over the properties of a style, so a later one adds to what the earlier
  // ones marked.
  m_styleDefinedRun[0] |= first;
  m_styleDefinedRun[1] |= second;
}

// Writes the entry for one child of w:rPr, in shapes that FI_CHARFORMAT::ApplyTokens reads back.
// Elements without a case leave the list untouched, and StartRecordRunProperties takes that as
// nothing recorded.
void CFImport::RecordRunProperty() {
  const std::int32_t element = ElementIndex();
  const std::int32_t token = ElementTokenOf();
  if (props::SwitchBitOf(props::kRunSwitches, element) != 0) {
    RecordTokenValue(token, ReadOnOffVal() ? 1 : 0);
    return;
  }
  switch (element) {
    case elem_idx::color:
      RecordToken(token);
      while (NextAttribute()) {
        if (!IsWordNamespace(m_cursor.namespaceIndex)) continue;
        const std::int32_t a = m_cursor.attributeIndex;
        if (a == attr_idx::themeColor) {
          RecordTokenValue(AttributeTokenOf(), ThemeSlot(m_cursor.value));
        } else if (a == attr_idx::themeShade || a == attr_idx::themeTint) {
          RecordTokenValue(AttributeTokenOf(), props::HexByte(m_cursor.value));
        } else if (a == attr_idx::val) {
          COLORREF color = 0;
          if (ParseHexColorOrAuto(m_cursor.value, color)) {
            RecordTokenValue(AttributeTokenOf(), static_cast<std::int32_t>(color));
          }
        }
      }
      EndRecordedElement();
      break;
    case elem_idx::highlight:
      // A missing w:val is recorded as no highlight, so the replay removes a highlight that lies
      // underneath.
      RecordTokenValue(token, static_cast<std::int32_t>(FindAttribute(attr_idx::val)
                                                            ? props::HighlightColor(m_cursor.value)
                                                            : 0xFF000000u));
      break;
    case elem_idx::lang:
      RecordToken(token);
      while (NextAttribute()) {
        if (!IsWordNamespace(m_cursor.namespaceIndex)) continue;
        const std::int32_t a = m_cursor.attributeIndex;
        if (a != attr_idx::val && a != attr_idx::eastAsia && a != attr_idx::bidi) continue;
        RecordTokenValue(AttributeTokenOf(), static_cast<std::int32_t>(LanguageIdOf(m_cursor.value)));
      }
      EndRecordedElement();
      break;
    case elem_idx::rFonts:
      RecordToken(token);
      while (NextAttribute()) {
        if (!IsWordNamespace(m_cursor.namespaceIndex)) continue;
        const std::int32_t a = m_cursor.attributeIndex;
        const std::u16string& v = m_cursor.value;
        if (a == attr_idx::ascii || a == attr_idx::hAnsi || a == attr_idx::eastAsia ||
            a == attr_idx::cs) {
          // The list keeps the position of the font and not its name, so the positions must not
          // change while a list can still be replayed.
          RecordTokenValue(AttributeTokenOf(), FindOrAddFont(v));
        } else if (a == attr_idx::asciiTheme || a == attr_idx::hAnsiTheme ||
                   a == attr_idx::eastAsiaTheme || a == attr_idx::cstheme) {
          RecordTokenValue(AttributeTokenOf(), IndexOf(props::kThemeFont, v));
        } else if (a == attr_idx::hint) {
          const std::int32_t hint = IndexOf(props::kFontHint, v);
          // An unknown hint is left out, which keeps the current hint on replay.
          if (hint >= 0) RecordTokenValue(AttributeTokenOf(), hint);
        }
      }
      EndRecordedElement();
      break;
    case elem_idx::position: {
      std::int32_t value = 0;
      if (FindAttribute(attr_idx::val) && !ParseSignedHpsMeasure(m_cursor.value, value)) value = 0;
      RecordTokenValue(token, value);
      break;
    }
    case elem_idx::shd:
      RecordShading();
      break;
    case elem_idx::sz:
    case elem_idx::szCs:
      if (FindAttribute(attr_idx::val)) {
        std::uint32_t value = 0;
        if (!ParseHpsMeasure(m_cursor.value, value)) value = 0;
        // A size of 0, which is also what an unreadable one becomes, is not recorded, so the
        // replay keeps the size beneath it. The cap matches the one for direct sizes.
        if (value != 0) RecordTokenValue(token, static_cast<std::int32_t>(std::min<std::uint32_t>(value, 3276)));
      }
      break;
    case elem_idx::u:
      RecordToken(token);
      if (FindAttribute(attr_idx::val)) {
        // An unknown name is kept as -1, which the replay turns into a single underline.
        RecordTokenValue(AttributeTokenOf(), IndexOf(kUnderlineNames, m_cursor.value));
      }
      EndRecordedElement();
      break;
    case elem_idx::vertAlign:
      if (FindAttribute(attr_idx::val)) RecordTokenValue(token, IndexOf(kVertAlignNames, m_cursor.value));
      break;
    default:
      break;
  }
}

// Replays a list over this record. Properties that are not in the list keep their values, which is
// how formatting is layered. False is returned at the first token that does not belong, and what
// was applied before it stays applied.
bool FI_PARAFORMAT::ApplyTokens(const std::vector<std::int32_t>& list) {
  FI_LIST_READER r{list};
  // The end is tested just between elements. Within one, Next raises an error if the list runs
  // out.
  while (!r.AtEnd()) {
    const std::int32_t element = RecordedWordLocal(r.Next());
    if (element < 0) return false;
    if (const std::uint32_t bit = props::SwitchBitOf(props::kParagraphSwitches, element)) {
      Set(bit, r.Next() != 0);
      continue;
    }
    switch (element) {
      case elem_idx::cnfStyle: cnfStyle = r.Next(); break;
      case elem_idx::divId: divId = r.Next(); break;
      case elem_idx::ilvl: ilvl = r.Next(); break;
      case elem_idx::numId: numId = r.Next(); break;
      case elem_idx::outlineLvl: {
        const std::int32_t value = r.Next();
        // The value has been taken from the list before the test, so a rejected one does not put
        // the reader out of step.
        if (value >= 0 && value <= 9) outlineLvl = value;
        break;
      }
      case elem_idx::jc: {
        const std::int32_t index = r.Next();
        // Unlike the neighbouring properties, a value outside the 12 names resets the alignment to
        // left.
        jc = (index < 0 || index > 11) ? kJcLeft : index;
        break;
      }
      case elem_idx::textAlignment: {
        const std::int32_t index = r.Next();
        if (index >= 0 && index <= 4) textAlignment = index;
        break;
      }
      case elem_idx::textDirection: {
        const std::int32_t index = r.Next();
        if (index >= 0 && index <= 11) textDirection = index;
        break;
      }
      case elem_idx::textboxTightWrap: {
        const std::int32_t index = r.Next();
        if (index >= 0 && index <= 4) textboxTightWrap = index;
        break;
      }
      case elem_idx::ind: {
        // The same precedence as for a direct w:ind: hanging wins over firstLine in whichever
        // order the two were recorded.
        bool hangingSeen = false;
        bool hangingCharsSeen = false;
        for (std::int32_t a = r.Next(); a != -1; a = r.Next()) {
          const std::int32_t value = r.Next();
          switch (RecordedWordLocal(a)) {
            case attr_idx::start:
            // The old and new names of a side share one field. The recorder has already checked
            // that left and right came from the transitional namespace.
            case attr_idx::left: start = value; break;
            case attr_idx::end:
            case attr_idx::right: end = value; break;
            case attr_idx::startChars:
            case attr_idx::leftChars: startChars = value; break;
            case attr_idx::endChars:
            case attr_idx::rightChars: endChars = value; break;
            case attr_idx::hanging:
              hanging = value;
              firstLine = 0;
              hangingSeen = true;
              break;
            case attr_idx::firstLine:
              if (!hangingSeen) {
                firstLine = value;
                hanging = 0;
              }
              break;
            case attr_idx::hangingChars:
              hangingChars = value;
              firstLineChars = 0;
              hangingCharsSeen = true;
              break;
            case attr_idx::firstLineChars:
              if (!hangingCharsSeen) {
                firstLineChars = value;
                hangingChars = 0;
              }
              break;
            default: return false;
          }
        }
        break;
      }
      case elem_idx::pBdr:
        for (std::int32_t side = r.Next(); side != -1; side = r.Next()) {
          const std::int32_t index = BorderSideOf(RecordedWordLocal(side));
          if (index < 0) return false;
          // The recorded sides are replaced one at a time, so a style that sets just the top
          // border leaves the other sides as they were.
          if (!ReadBorderTokens(borders.sides[index], r)) return false;
        }
        break;
      case elem_idx::shd:
        if (!ReadShadingTokens(shading, r)) return false;
        break;
      case elem_idx::spacing:
        for (std::int32_t a = r.Next(); a != -1; a = r.Next()) {
          const std::int32_t value = r.Next();
          switch (RecordedWordLocal(a)) {
            case attr_idx::before: before = value; break;
            case attr_idx::after: after = value; break;
            case attr_idx::beforeLines: beforeLines = value; break;
            case attr_idx::afterLines: afterLines = value; break;
            case attr_idx::line: line = value; break;
            // A rule the recorder did not know (-1) stays: it converts as
            // single spacing.
            case attr_idx::lineRule: lineRule = value > 2 ? kLineAuto : value; break;
            case attr_idx::beforeAutospacing: Set(kBeforeAutospacing, value != 0); break;
            case attr_idx::afterAutospacing: Set(kAfterAutospacing, value != 0); break;
            default: return false;
          }
        }
        break;
      case elem_idx::tabs:
        for (std::int32_t tab = r.Next(); tab != -1; tab = r.Next()) {
          if (RecordedWordLocal(tab) != elem_idx::tab) return false;
          FI_TABSTOP stop;
          for (std::int32_t a = r.Next(); a != -1; a = r.Next()) {
            const std::int32_t value = r.Next();
            if (RecordedWordLocal(a) == attr_idx::val) stop.kind = value;
            else if (RecordedWordLocal(a) == attr_idx::pos) stop.position = value;
            else return false;
          }
          // Stops are merged into those already present: one at the same position is replaced, and
          // a recorded "clear" removes it. A style can thus take away a stop set by the style
          // under it.
          AddTabStop(stop);
        }
        break;
      default:
        return false;
    }
  }
  return true;
}

// Replays a list over this record, with the same meaning of false as for paragraphs. The mode
// carries kReplayToggle for properties that flip and kReplayTwelvePoint for the special case of
// the default size.
bool FI_CHARFORMAT::ApplyTokens(const std::vector<std::int32_t>& list, std::uint32_t mode) {
  FI_LIST_READER r{list};
  const bool toggle = (mode & kReplayToggle) != 0;
  while (!r.AtEnd()) {
    const std::int32_t element = RecordedWordLocal(r.Next());
    if (element < 0) return false;
    if (const props::SwitchBit* row = props::FindSwitch(props::kRunSwitches, element)) {
      const bool on = r.Next() != 0;
      // In toggle mode an on value flips the bit: bold over bold gives plain, and bold over plain
      // gives bold. An off value does not flip but clears the bit, and properties whose row does
      // not toggle, such as w:dstrike, are set as they are.
      if (toggle && row->toggles && on) flags ^= row->bit;
      else Set(row->bit, on);
      continue;
    }
    switch (element) {
      case elem_idx::color:
        for (std::int32_t a = r.Next(); a != -1; a = r.Next()) {
          const std::int32_t value = r.Next();
          switch (RecordedWordLocal(a)) {
            case attr_idx::val: color = static_cast<COLORREF>(value); break;
            case attr_idx::themeColor: themeColor = ThemeValue(value); break;
            case attr_idx::themeShade: themeShade = value; break;
            case attr_idx::themeTint: themeTint = value; break;
            default: return false;
          }
        }
        break;
      case elem_idx::highlight: highlight = static_cast<COLORREF>(r.Next()); break;
      case elem_idx::lang:
        for (std::int32_t a = r.Next(); a != -1; a = r.Next()) {
          const LCID value = static_cast<LCID>(r.Next());
          switch (RecordedWordLocal(a)) {
            case attr_idx::val: lang = value; break;
            case attr_idx::eastAsia: langEastAsia = value; break;
            case attr_idx::bidi: langBidi = value; break;
            default: return false;
          }
        }
        break;
      case elem_idx::position: position = r.Next(); break;
      case elem_idx::rFonts:
        for (std::int32_t a = r.Next(); a != -1; a = r.Next()) {
          const std::int32_t value = r.Next();
          switch (RecordedWordLocal(a)) {
            case attr_idx::ascii: fontAscii = value; break;
            case attr_idx::hAnsi: fontHAnsi = value; break;
            case attr_idx::eastAsia: fontEastAsia = value; break;
            case attr_idx::cs: fontCs = value; break;
            case attr_idx::asciiTheme: asciiTheme = value; break;
            case attr_idx::hAnsiTheme: hAnsiTheme = value; break;
            case attr_idx::eastAsiaTheme: eastAsiaTheme = value; break;
            case attr_idx::cstheme: csTheme = value; break;
            // Positions 0 to 2 of kFontHint are valid, and others become 1, "default".
            case attr_idx::hint: hint = (value < 0 || value > 2) ? 1 : value; break;
            default: return false;
          }
        }
        break;
      case elem_idx::shd:
        if (!ReadShadingTokens(shading, r)) return false;
        break;
      case elem_idx::sz:
      case elem_idx::szCs: {
        const std::int32_t value = r.Next();
        std::int32_t& field = element == elem_idx::sz ? sz : szCs;
        // 24 half points are 12 point. In this mode that size replaces just the default 20: a
        // field holding 18 stays 18, one holding 20 becomes 24, and a recorded 22 is stored in
        // either case. sz and szCs are judged separately, each against its own current value.
        if ((mode & kReplayTwelvePoint) && value == 24 && field != 20) break;
        field = value;
        break;
      }
      case elem_idx::u:
        for (std::int32_t a = r.Next(); a != -1; a = r.Next()) {
          const std::int32_t value = r.Next();
          if (RecordedWordLocal(a) != attr_idx::val) return false;
          // kUnderline has 18 names, so 17 is the last valid position. The -1 of an unknown name
          // becomes a single underline, as it does for a direct w:u.
          underline = (value < 0 || value > 17) ? kUnderlineSingle : value;
        }
        break;
      case elem_idx::vertAlign: {
        const std::int32_t value = r.Next();
        // Positions above 2 and the -1 of an unknown name go back to the baseline.
        vertAlign = (value < 0 || value > 2) ? kBaseline : value;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}
