// The settings part of the import: default tab stop, header and footer
// border surround, even and odd headers, two compatibility options, the
// mapping of the theme's colour scheme and the filter's writer version.
#include <string_view>

#include "docparts/doc_info.h"
#include "import/cfimport.h"
#include "import/property_names.h"
#include "runtime/error.h"
#include "xml/attr_values.h"
#include "xml/name_tables.h"

namespace {

// The w:val of the current element as on/off: 1 on, 0 off, -1 when it is
// absent or no on/off text.
int WordOnOffVal(CFImport& import) {
  while (import.NextAttribute()) {
    if (!import.IsWordAttribute(attr_idx::val)) continue;
    bool on = true;
    if (!ParseOnOff(import.AttributeValue(), on)) return -1;
    return on ? 1 : 0;
  }
  return -1;
}

// Theme slot of a colour-scheme name of w:clrSchemeMapping's values: one of
// the twelve colours a theme's scheme defines (accent1-6, dark1-2,
// followedHyperlink, hyperlink, light1-2), -1 for any other text.
std::int32_t SchemeSourceSlot(std::u16string_view name) {
  const std::int32_t slot = props::IndexOf(props::kThemeColor, name);
  return (slot >= 0 && slot <= 5) || (slot >= 8 && slot <= 13) ? slot : -1;
}

// Theme slot that a w:clrSchemeMapping attribute names, -1 for any other.
std::int32_t SchemeTargetSlot(std::int32_t attribute) {
  switch (attribute) {
    case attr_idx::accent1: return 0;
    case attr_idx::accent2: return 1;
    case attr_idx::accent3: return 2;
    case attr_idx::accent4: return 3;
    case attr_idx::accent5: return 4;
    case attr_idx::accent6: return 5;
    case attr_idx::bg1: return 6;
    case attr_idx::bg2: return 7;
    case attr_idx::followedHyperlink: return 10;
    case attr_idx::hyperlink: return 11;
    case attr_idx::t1: return 15;
    case attr_idx::t2: return 16;
    default: return -1;
  }
}

}  // namespace

void CFImport::ReadSettings() {
  if (m_partState != kStateIdle) ThrowFilterError(flt::error::kGeneralFailure);
  const std::u16string& name = m_wellKnown[kPartSettings].name;
  Part part;
  if (name.empty() || !OpenPart(name, part)) return;
  m_partState = kStateSettings;
  InstallRootHandler(&CFImport::StartSettings);
  ParsePart(part);
}

void CFImport::StartSettings() {
  if (IsWordElement(elem_idx::settings)) PushHandler(&CFImport::StartSettingsChild);
}

void CFImport::StartSettingsChild() {
  if (NamespaceIndex() == ns_idx::kQz24) {
    if (ElementIndex() != elem_idx::qzVer) return;
    while (NextAttribute()) {
      if (m_cursor.attributeIndex == attr_idx::val && m_cursor.namespaceIndex == ns_idx::kQz24) {
        ParseWriterVersion(m_cursor.value, true);
        break;
      }
    }
    return;
  }
  if (!IsWordNamespace(NamespaceIndex())) return;
  switch (ElementIndex()) {
    case elem_idx::bordersDoNotSurroundHeader:
    case elem_idx::bordersDoNotSurroundFooter: {
      // Only a w:val that reads as false keeps the borders around them.
      const std::uint32_t bit = ElementIndex() == elem_idx::bordersDoNotSurroundHeader ? 0x2 : 0x4;
      if (WordOnOffVal(*this) == 0) m_pageBorderFlags |= bit;
      else m_pageBorderFlags &= ~bit;
      break;
    }
    case elem_idx::clrSchemeMapping:
      ReadColorSchemeMapping();
      break;
    case elem_idx::compat:
      PushHandler(&CFImport::StartCompatChild);
      break;
    case elem_idx::defaultTabStop:
      while (NextAttribute()) {
        if (!IsWordAttribute(attr_idx::val)) continue;
        std::uint32_t interval = 0;
        if (!ParseTwipsMeasure(m_cursor.value, interval)) interval = 720;
        SetDefaultTabStops(m_defaultTabs, interval);
        break;
      }
      break;
    case elem_idx::evenAndOddHeaders:
      if (WordOnOffVal(*this) != 0) m_flags |= kFlagEvenAndOddHeaders;
      break;
    default:
      break;
  }
}

void CFImport::StartCompatChild() {
  if (NamespaceIndex() != ns_idx::kWordMain) return;
  switch (ElementIndex()) {
    case elem_idx::doNotUseHTMLParagraphAutoSpacing:
      if (ReadOnOffVal()) m_flags |= kFlagKeepAutoSpacing;
      break;
    case elem_idx::noTabHangInd:
      if (ReadOnOffVal()) m_documentInfo.compatFlags &= ~FI_DOC_INFO::kCompatHangingIndentTabs;
      break;
    default:
      break;
  }
}

void CFImport::ReadColorSchemeMapping() {
  // In document order: a later attribute copies the state the earlier ones
  // left.
  while (NextAttribute()) {
    if (!IsWordNamespace(m_cursor.namespaceIndex)) continue;
    const std::int32_t target = SchemeTargetSlot(m_cursor.attributeIndex);
    if (target < 0) continue;
    const std::int32_t source = SchemeSourceSlot(m_cursor.value);
    if (source >= 0 && source != target) CopyThemeColorSlot(target, source);
  }
}
