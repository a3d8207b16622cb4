// Direct paragraph and run properties: the children of w:pPr and w:rPr read
// into the current FI_PARAFORMAT and FI_CHARFORMAT.
#include <algorithm>
#include <string_view>

#include "import/cfimport.h"
#include "runtime/error.h"
#include "xml/attr_values.h"
#include "xml/name_tables.h"
#include "xml/tokens.h"

namespace {

struct NamedValue {
  std::u16string_view name;
  std::int32_t value;
};

template <std::size_t N>
bool Lookup(const NamedValue (&table)[N], std::u16string_view name, std::int32_t& out) {
  for (const NamedValue& row : table) {
    if (row.name == name) {
      out = row.value;
      return true;
    }
  }
  return false;
}

// Host underline kind of each underline name.
constexpr NamedValue kUnderline[] = {
    {u"dash", 0},          {u"dashDotDotHeavy", 0}, {u"dashDotHeavy", 0}, {u"dashLong", 0},
    {u"dashLongHeavy", 0}, {u"dashedHeavy", 0},     {u"dotDash", 0},      {u"dotDotDash", 0},
    {u"dotted", 0},        {u"dottedHeavy", 0},     {u"double", 2},       {u"none", 0},
    {u"single", 1},        {u"thick", 1},           {u"wave", 0},         {u"wavyDouble", 0},
    {u"wavyHeavy", 0},     {u"words", 5}};

constexpr NamedValue kHighlight[] = {
    {u"black", 0x000000},     {u"blue", 0xFF0000},        {u"cyan", 0xFFFF00},
    {u"darkBlue", 0x800000},  {u"darkCyan", 0x808000},    {u"darkGray", 0x808080},
    {u"darkGreen", 0x008000}, {u"darkMagenta", 0x800080}, {u"darkRed", 0x000080},
    {u"darkYellow", 0x008080}, {u"green", 0x00FF00},      {u"lightGray", 0xC0C0C0},
    {u"magenta", 0xFF00FF},   {u"none", -1},              {u"red", 0x0000FF},
    {u"white", 0xFFFFFF},     {u"yellow", 0x00FFFF}};

constexpr NamedValue kJustification[] = {
    {u"both", FI_PARAFORMAT::kJcBoth},           {u"distribute", FI_PARAFORMAT::kJcBoth},
    {u"thaiDistribute", FI_PARAFORMAT::kJcBoth}, {u"highKashida", FI_PARAFORMAT::kJcKashida},
    {u"lowKashida", FI_PARAFORMAT::kJcKashida},  {u"mediumKashida", FI_PARAFORMAT::kJcKashida},
    {u"center", FI_PARAFORMAT::kJcCenter},       {u"end", FI_PARAFORMAT::kJcEnd},
    {u"right", FI_PARAFORMAT::kJcEnd}};

constexpr NamedValue kLineRule[] = {{u"auto", 0}, {u"exact", 1}, {u"atLeast", 2}};

}  // namespace

void CFImport::StartRunPropertiesChild() { ReadRunProperty(m_charFormat); }

void CFImport::StartMarkRunPropertiesChild() {
  m_flags |= kFlagMarkProperties;
  ReadRunProperty(m_markCharFormat);
}

void CFImport::ReadRunProperty(FI_CHARFORMAT& f) {
  if (!IsWordNamespace(NamespaceIndex())) return;
  switch (ElementIndex()) {
    case elem_idx::b: f.bold = ReadOnOffVal(); break;
    case elem_idx::bCs: f.boldCs = ReadOnOffVal(); break;
    case elem_idx::i: f.italic = ReadOnOffVal(); break;
    case elem_idx::iCs: f.italicCs = ReadOnOffVal(); break;
    case elem_idx::caps: f.caps = ReadOnOffVal(); break;
    case elem_idx::cs: f.complexScript = ReadOnOffVal(); break;
    case elem_idx::rtl: f.rtl = ReadOnOffVal(); break;
    case elem_idx::strike: f.strike = ReadOnOffVal(); break;
    case elem_idx::dstrike: f.dstrike = ReadOnOffVal(); break;
    case elem_idx::vanish: f.vanish = ReadOnOffVal(); break;
    case elem_idx::noProof: f.noProof = ReadOnOffVal(); break;
    case elem_idx::rFonts: {
      // One font a run: the first of ascii, hAnsi, eastAsia and cs given.
      std::u16string names[4];
      while (NextAttribute()) {
        if (!IsWordNamespace(m_cursor.namespaceIndex)) continue;
        switch (m_cursor.attributeIndex) {
          case attr_idx::ascii: names[0] = m_cursor.value; break;
          case attr_idx::hAnsi: names[1] = m_cursor.value; break;
          case attr_idx::eastAsia: names[2] = m_cursor.value; break;
          case attr_idx::cs: names[3] = m_cursor.value; break;
          default: break;
        }
      }
      for (const std::u16string& n : names) {
        if (!n.empty()) {
          f.face = n;
          break;
        }
      }
      break;
    }
    case elem_idx::lang:
      if (FindAttribute(attr_idx::val)) {
        LCID id = 1024;
        if (!ParseLanguageId(m_cursor.value, id)) id = 0;
        f.lang = id;
      }
      break;
    case elem_idx::color:
      f.themeShade = f.themeTint = -1;
      while (NextAttribute()) {
        if (!IsWordNamespace(m_cursor.namespaceIndex)) continue;
        const std::u16string& v = m_cursor.value;
        std::uint32_t byte = 0;
        switch (m_cursor.attributeIndex) {
          case attr_idx::val: {
            COLORREF color = 0;
            if (!ParseHexColorOrAuto(v, color)) color = 0;
            f.color = color;
            break;
          }
          case attr_idx::themeColor: {
            // Slots by position: accent1 is slot 0.
            static constexpr std::u16string_view kThemeColors[17] = {
                u"accent1", u"accent2", u"accent3", u"accent4", u"accent5", u"accent6",
                u"background1", u"background2", u"dark1", u"dark2", u"followedHyperlink",
                u"hyperlink", u"light1", u"light2", u"none", u"text1", u"text2"};
            f.themeColor = 14;
            for (std::int32_t i = 0; i < 17; ++i) {
              if (kThemeColors[i] == v) f.themeColor = i;
            }
            break;
          }
          case attr_idx::themeShade:
            f.themeShade = (v.size() >= 2 && ParseHexDigits(v, 2, byte)) ? static_cast<std::int32_t>(byte) : -1;
            break;
          case attr_idx::themeTint:
            f.themeTint = (v.size() >= 2 && ParseHexDigits(v, 2, byte)) ? static_cast<std::int32_t>(byte) : -1;
            break;
          default:
            break;
        }
      }
      break;
    case elem_idx::highlight: {
      std::int32_t value = -1;
      if (!FindAttribute(attr_idx::val) || !Lookup(kHighlight, m_cursor.value, value)) value = -1;
      f.background = value < 0 ? 0xFF000000u : static_cast<COLORREF>(value);
      break;
    }
    case elem_idx::position:
      if (FindAttribute(attr_idx::val)) {
        std::int32_t value = 0;
        if (!ParseSignedHpsMeasure(m_cursor.value, value)) value = 0;
        f.position = value;
      } else {
        f.position = 0;
      }
      break;
    case elem_idx::sz:
    case elem_idx::szCs: {
      const bool complex = ElementIndex() == elem_idx::szCs;
      if (FindAttribute(attr_idx::val)) {
        std::uint32_t value = 0;
        if (!ParseHpsMeasure(m_cursor.value, value)) value = 0;
        // Kept within what the host height field can hold once in twips.
        const std::int32_t size = value > 3276 ? 3276 : static_cast<std::int32_t>(value);
        (complex ? f.sizeCs : f.size) = size;
      }
      break;
    }
    case elem_idx::shd:
      ReadShading(f.shading);
      break;
    case elem_idx::u: {
      std::int32_t kind = 1;
      if (FindAttribute(attr_idx::val) && !Lookup(kUnderline, m_cursor.value, kind)) kind = 1;
      f.underline = kind;
      break;
    }
    case elem_idx::vertAlign:
      if (FindAttribute(attr_idx::val)) {
        const std::u16string& v = m_cursor.value;
        f.vertAlign = v == u"superscript" ? 1 : v == u"subscript" ? 2 : 0;
      }
      break;
    default:
      break;
  }
}

void CFImport::StartParagraphPropertiesChild() {
  if (!IsWordNamespace(NamespaceIndex())) return;
  FI_PARAFORMAT& p = m_paraFormat;
  switch (ElementIndex()) {
    case elem_idx::rPr:
      m_markCharFormat = m_paraCharFormat;
      PushHandler(&CFImport::StartMarkRunPropertiesChild);
      break;
    case elem_idx::sectPr:
      // The section itself was read by the pre-scan; here it only marks the
      // paragraph that ends it.
      if (m_storyKind == kStoryMain && !InTable() &&
          static_cast<std::size_t>(m_sectionIndex) + 1 < m_sections.size()) {
        m_flags |= kFlagSectionParagraph;
      }
      break;
    case elem_idx::keepLines: p.keepLines = ReadOnOffVal(); break;
    case elem_idx::keepNext: p.keepNext = ReadOnOffVal(); break;
    case elem_idx::pageBreakBefore: p.pageBreakBefore = ReadOnOffVal(); break;
    case elem_idx::widowControl: p.widowControl = ReadOnOffVal(); break;
    case elem_idx::bidi: p.bidi = ReadOnOffVal(); break;
    case elem_idx::jc: {
      std::int32_t jc = FI_PARAFORMAT::kJcStart;
      if (FindAttribute(attr_idx::val) && !Lookup(kJustification, m_cursor.value, jc)) {
        jc = FI_PARAFORMAT::kJcStart;
      }
      p.jc = jc;
      break;
    }
    case elem_idx::ind: {
      bool hangingSeen = false;
      while (NextAttribute()) {
        const bool transitional = m_cursor.namespaceIndex == ns_idx::kWordMain;
        if (!transitional && m_cursor.namespaceIndex != ns_idx::kStrictWordMain) continue;
        const std::int32_t a = m_cursor.attributeIndex;
        if (a == attr_idx::start || a == attr_idx::end ||
            (transitional && (a == attr_idx::left || a == attr_idx::right))) {
          std::int32_t value = 0;
          if (!ParseSignedTwipsMeasure(m_cursor.value, value)) continue;
          (a == attr_idx::start || a == attr_idx::left ? p.start : p.end) = value;
        } else if (a == attr_idx::hanging || a == attr_idx::firstLine) {
          std::uint32_t value = 0;
          if (!ParseTwipsMeasure(m_cursor.value, value)) continue;
          if (a == attr_idx::hanging) {
            p.hanging = value;
            p.firstLine = 0;
            hangingSeen = true;
          } else if (!hangingSeen) {
            p.firstLine = value;
            p.hanging = 0;
          }
        }
      }
      break;
    }
    case elem_idx::spacing:
      while (NextAttribute()) {
        if (!IsWordNamespace(m_cursor.namespaceIndex)) continue;
        const std::int32_t a = m_cursor.attributeIndex;
        if (a == attr_idx::lineRule) {
          std::int32_t rule = 0;
          p.lineRule = Lookup(kLineRule, m_cursor.value, rule) ? rule : 0;
        } else if (a == attr_idx::beforeAutospacing || a == attr_idx::afterAutospacing) {
          bool on = true;
          if (!ParseOnOff(m_cursor.value, on)) on = true;
          (a == attr_idx::beforeAutospacing ? p.beforeAutospacing : p.afterAutospacing) = on;
        } else if (a == attr_idx::before || a == attr_idx::after) {
          std::uint32_t value = 0;
          if (ParseTwipsMeasure(m_cursor.value, value)) {
            (a == attr_idx::before ? p.before : p.after) = value;
          }
        } else if (a == attr_idx::line) {
          std::int32_t value = 0;
          if (ParseSignedTwipsMeasure(m_cursor.value, value)) p.line = value;
        }
      }
      break;
    case elem_idx::tabs:
      PushHandler(&CFImport::ReadTabStop);
      break;
    case elem_idx::pBdr:
      StartParagraphBorders();
      break;
    case elem_idx::shd:
      ReadShading(p.shading);
      break;
    default:
      break;
  }
}

void FI_PARAFORMAT::AddTabStop(const FI_TABSTOP& stop) {
  if (stop.position < 1 || stop.kind <= 0 || stop.kind >= 9) return;
  const auto at = std::lower_bound(
      tabs.begin(), tabs.end(), stop.position,
      [](const FI_TABSTOP& t, std::int32_t position) { return t.position < position; });
  if (stop.kind == 2) {
    if (at != tabs.end() && at->position == stop.position) tabs.erase(at);
    return;
  }
  if (at != tabs.end() && at->position == stop.position) *at = stop;
  else tabs.insert(at, stop);
}

void CFImport::ReadTabStop() {
  if (!IsWordElement(elem_idx::tab)) return;
  static constexpr std::u16string_view kKinds[9] = {u"bar",  u"center", u"clear",
                                                     u"decimal", u"end", u"left",
                                                     u"num", u"right", u"start"};
  FI_TABSTOP stop;
  while (NextAttribute()) {
    if (!IsWordNamespace(m_cursor.namespaceIndex)) continue;
    if (m_cursor.attributeIndex == attr_idx::val) {
      stop.kind = -1;
      for (std::int32_t i = 0; i < 9; ++i) {
        if (kKinds[i] == m_cursor.value) stop.kind = i;
      }
    } else if (m_cursor.attributeIndex == attr_idx::pos) {
      std::int32_t value = 0;
      if (!ParseSignedTwipsMeasure(m_cursor.value, value)) value = 0;
      stop.position = value;
    }
  }
  m_paraFormat.AddTabStop(stop);
}
