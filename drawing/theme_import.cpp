// The theme part on import: its colour scheme into the 17 colour slots, its
// font scheme into the eight theme-font slots, its format scheme into the
// three style lists; and the lookup of theme colour references.
#include "drawing/theme.h"
#include "import/cfimport.h"
#include "runtime/error.h"
#include "xml/attr_values.h"

using ooxml::IsDrawingNamespace;

void CFImport::ReadTheme() {
  if (m_partState != kStateIdle) ThrowFilterError(flt::error::kGeneralFailure);
  for (std::int32_t& slot : m_themeFonts) slot = m_defaultFont;
  const std::u16string& name = m_wellKnown[kPartTheme].name;
  if (name.empty()) return;
  Part part;
  if (!OpenPart(name, part)) return;
  m_partState = kStateTheme;
  InstallRootHandler(&CFImport::StartTheme);
  ParsePart(part);
  FinishTheme();
}

void CFImport::FinishTheme() {
  // The hAnsi fonts are the latin ones; the background and text colours
  // are the light and dark ones, whether or not those were given.
  m_themeFonts[kThemeFontMajorHAnsi] = m_themeFonts[kThemeFontMajorAscii];
  m_themeFonts[kThemeFontMinorHAnsi] = m_themeFonts[kThemeFontMinorAscii];
  m_theme.CopySlot(FI_THEME::kBg1, FI_THEME::kLt1);
  m_theme.CopySlot(FI_THEME::kBg2, FI_THEME::kLt2);
  m_theme.CopySlot(FI_THEME::kTx1, FI_THEME::kDk1);
  m_theme.CopySlot(FI_THEME::kTx2, FI_THEME::kDk2);
  const COLORREF background = ResolveThemeColor(CThemeColorRef{FI_THEME::kBg1, -1, -1});
  if (background != ooxml::kNoColor) m_theme.defaultDrawingColor = background;
}

COLORREF CFImport::ResolveThemeColor(const CThemeColorRef& ref) const {
  return m_theme.Resolve(ref);
}

void CFImport::CopyThemeColorSlot(std::int32_t target, std::int32_t source) {
  m_theme.CopySlot(target, source);
}

void CFImport::StartTheme() {
  if (IsDrawingElement(elem_idx::theme)) PushHandler(&CFImport::StartThemeChild);
}

void CFImport::StartThemeChild() {
  // objectDefaults, extraClrSchemeLst, custClrLst and extLst are not read.
  if (IsDrawingElement(elem_idx::themeElements)) PushHandler(&CFImport::StartThemeElementsChild);
}

void CFImport::StartThemeElementsChild() {
  if (!IsDrawingNamespace(NamespaceIndex())) return;
  switch (ElementIndex()) {
    case elem_idx::clrScheme: PushHandler(&CFImport::StartColorScheme); break;
    case elem_idx::fontScheme: PushHandler(&CFImport::StartFontScheme); break;
    case elem_idx::fmtScheme: PushHandler(&CFImport::StartFormatScheme); break;
    default: break;
  }
}

void CFImport::StartColorScheme() {
  if (!IsDrawingNamespace(NamespaceIndex())) return;
  std::int32_t slot = -1;
  switch (ElementIndex()) {
    case elem_idx::accent1: slot = 0; break;
    case elem_idx::accent2: slot = 1; break;
    case elem_idx::accent3: slot = 2; break;
    case elem_idx::accent4: slot = 3; break;
    case elem_idx::accent5: slot = 4; break;
    case elem_idx::accent6: slot = 5; break;
    case elem_idx::dk1: slot = FI_THEME::kDk1; break;
    case elem_idx::dk2: slot = FI_THEME::kDk2; break;
    case elem_idx::folHlink: slot = FI_THEME::kFolHlink; break;
    case elem_idx::hlink: slot = FI_THEME::kHlink; break;
    case elem_idx::lt1: slot = FI_THEME::kLt1; break;
    case elem_idx::lt2: slot = FI_THEME::kLt2; break;
    default: return;
  }
  // A slot given twice is filled twice, the second choice over the first.
  m_theme.cache[slot] = FI_THEME_COLOR_CACHE{};
  EnterColorTarget(&m_theme.colors[slot]);
}

void CFImport::StartFontScheme() {
  if (IsDrawingElement(elem_idx::majorFont) || IsDrawingElement(elem_idx::minorFont)) {
    PushHandler(&CFImport::StartThemeFontChild);
  }
}

void CFImport::StartThemeFontChild() {
  const std::int32_t parent = FindParentElement(false);
  m_currentFont = FI_FONT{};
  if (!IsDrawingNamespace(NamespaceIndex())) return;
  std::int32_t kind = -1;
  switch (ElementIndex()) {
    case elem_idx::latin: kind = 0; break;
    case elem_idx::cs: kind = 1; break;
    case elem_idx::ea: kind = 2; break;
    default: return;  // script fonts and extLst
  }
  m_currentFont.trailing = ElementIndex();
  ReadThemeFont(parent == elem_idx::majorFont ? kind : kind + 4);
}

void CFImport::ReadThemeFont(std::int32_t slot) {
  while (NextAttribute()) {
    if (m_cursor.namespaceIndex != NamespaceIndex()) continue;
    std::int8_t byte = 0;
    switch (m_cursor.attributeIndex) {
      case attr_idx::charset:
        if (ParseInt8(m_cursor.value, byte)) m_currentFont.charset = static_cast<BYTE>(byte);
        break;
      case attr_idx::pitchFamily:
        if (ParseInt8(m_cursor.value, byte)) m_currentFont.pitchAndFamily = static_cast<BYTE>(byte);
        break;
      case attr_idx::typeface:
        if (!m_cursor.value.empty()) SetFontRecordName(m_currentFont, m_cursor.value);
        break;
      default:
        break;
    }
  }
  if (m_currentFont.face[0] == 0) SetFontRecordName(m_currentFont, u"Times New Roman");
  const std::int32_t font = FindOrAddCurrentFont();
  if (slot >= 0 && slot < kThemeFontCount) m_themeFonts[slot] = font;
}

void CFImport::StartFormatScheme() {
  if (!IsDrawingNamespace(NamespaceIndex())) return;
  switch (ElementIndex()) {
    case elem_idx::fillStyleLst: PushHandler(&CFImport::StartFillStyle); break;
    case elem_idx::bgFillStyleLst: PushHandler(&CFImport::StartBgFillStyle); break;
    case elem_idx::lnStyleLst: PushHandler(&CFImport::StartLineStyle); break;
    default: break;  // effectStyleLst and the rest
  }
}

void CFImport::StartFillStyle() {
  // Every child takes a place in the list, a fill choice or not, so that
  // references count the children.
  m_theme.fillStyles.push_back(std::make_shared<ooxml::CFillProperties>());
  ReadFillChoice(*m_theme.fillStyles.back());
}

void CFImport::StartBgFillStyle() {
  m_theme.bgFillStyles.push_back(std::make_shared<ooxml::CFillProperties>());
  ReadFillChoice(*m_theme.bgFillStyles.back());
}

void CFImport::StartLineStyle() {
  if (!IsDrawingElement(elem_idx::ln)) return;
  m_theme.lineStyles.push_back(std::make_shared<ooxml::CLineProperties>());
  ReadLineAttributes(*m_theme.lineStyles.back(), &CFImport::RestoreHandler);
}
