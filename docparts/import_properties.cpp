// The document-property parts of the import: the core properties (title,
// subject, keywords, creator, dates), the extended properties (the
// application, which may name this filter's writer version, and the
// hyperlink base) and the user-defined custom properties; and the base path
// of links that the hyperlink base can give.
#include <algorithm>
#include <string>
#include <string_view>

#include "docparts/doc_info.h"
#include "docparts/property_values.h"
#include "import/cfimport.h"
#include "runtime/error.h"
#include "runtime/uri.h"
#include "xml/attr_values.h"
#include "xml/name_tables.h"

namespace {

// The Application text of a package written by this filter begins so.
constexpr std::u16string_view kWriterPrefix = u"QZ_LUM ";

bool IsExtendedPropertiesNamespace(std::int32_t ns) {
  return ns == ns_idx::kExtendedProperties || ns == ns_idx::kStrictExtendedProperties;
}
bool IsCustomPropertiesNamespace(std::int32_t ns) {
  return ns == ns_idx::kCustomProperties || ns == ns_idx::kStrictCustomProperties;
}
bool IsVariantTypesNamespace(std::int32_t ns) {
  return ns == ns_idx::kDocPropsVTypes || ns == ns_idx::kStrictDocPropsVTypes;
}

std::u16string_view TrimBlanks(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return text;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The kind a variant-type element gives a property's value, -1 for the
// types that are not read.
std::int32_t ValueKind(std::int32_t element) {
  switch (element) {
    case elem_idx::bool_: return CUserProperty::kBoolean;
    case elem_idx::i1:
    case elem_idx::i2:
    case elem_idx::i4: return CUserProperty::kInt32;
    case elem_idx::lpstr:
    case elem_idx::lpwstr: return CUserProperty::kString;
    case elem_idx::r4:
    case elem_idx::r8: return CUserProperty::kDouble;
    default: return -1;
  }
}

// Converts the value text read for the property's kind; false when the
// property is to be dropped.  A number the host could not read as one of
// its type is dropped like a malformed one.
bool ConvertPropertyValue(CUserProperty& p) {
  switch (p.kind) {
    case CUserProperty::kBoolean: {
      bool value = false;
      const std::u16string_view text = TrimBlanks(p.valueText);
      if (text.empty() || !ParseBoolean(text, value)) return false;
      return p.SetBoolean(value);
    }
    case CUserProperty::kDouble: {
      AssignTrimmedString(p.valueText, std::u16string(p.valueText));
      if (p.valueText.empty() || !NormalizeDoubleText(p.valueText)) return false;
      return p.SetKind(CUserProperty::kDouble);
    }
    case CUserProperty::kInt32: {
      const std::u16string_view text = TrimBlanks(p.valueText);
      std::size_t end = !text.empty() && text[0] == u'-' ? 1 : 0;
      const std::size_t digits = end;
      while (end < text.size() && IsDigit(text[end])) ++end;
      if (end == digits) return false;
      const std::u16string number(text.substr(0, end));
      if (!IsInt32Text(number)) return false;
      p.valueText = number;
      return p.SetKind(CUserProperty::kInt32);
    }
    case CUserProperty::kString:
      return p.SetString();
    default:
      return false;
  }
}

}  // namespace

bool ParseVersionWords(std::u16string_view text, DWORD (&words)[4]) {
  std::size_t at = 0;
  for (int k = 0; k < 4; ++k) {
    std::uint64_t value = 0;
    const std::size_t start = at;
    while (at < text.size() && IsDigit(text[at])) {
      value = value * 10 + static_cast<std::uint64_t>(text[at] - u'0');
      if (value > 0xFFFFFFFFu) return false;
      ++at;
    }
    if (at == start) return false;
    words[k] = static_cast<DWORD>(value);
    if (k == 3) return true;
    if (at == text.size() || text[at] != u'.') return false;
    ++at;
  }
  return true;
}

void CFImport::CaptureText(std::u16string& target, ElementHandler end) {
  CaptureElementText(&target, end);
}

void CFImport::EndCapturedText() {
  // The collector stays installed until it is taken away: text between
  // the elements that follow is not the captured element's.
  m_characters = nullptr;
  m_collectTarget = nullptr;
}

void CFImport::ReadDocumentProperties() {
  if (m_partState != kStateIdle) ThrowFilterError(flt::error::kGeneralFailure);
  struct Kind {
    std::int32_t part;
    std::int32_t state;
    ElementHandler root;
  };
  static constexpr Kind kKinds[3] = {
      {kPartCoreProperties, kStateCoreProperties, &CFImport::StartCoreProperties},
      {kPartExtendedProperties, kStateExtendedProperties, &CFImport::StartAppProperties},
      {kPartCustomProperties, kStateCustomProperties, &CFImport::StartCustomProperties}};
  for (const Kind& kind : kKinds) {
    const std::u16string& name = m_wellKnown[kind.part].name;
    Part part;
    if (name.empty() || !OpenPart(name, part)) continue;
    m_partState = kind.state;
    InstallRootHandler(kind.root);
    ParsePart(part);
  }
}

void CFImport::InitBasePath() {
  const std::u16string base =
      ::InitBasePath(m_linkBase, m_linkFolder, m_basePath,
                     (m_documentInfo.flags & FI_DOC_INFO::kHyperlinkBase) ? m_documentInfo.hyperlinkBase
                                                                          : std::u16string(),
                     m_filePath);
  if (!base.empty()) m_docData.SetBasePath(base);
}

// ---- core properties ------------------------------------------------------

void CFImport::StartCoreProperties() {
  if (ElementIndex() != elem_idx::coreProperties || NamespaceIndex() != ns_idx::kCoreProperties) {
    return;
  }
  // Read past the attributes, so that the root's namespace declarations are
  // known to the type test of the dates.
  while (NextAttribute()) {
  }
  PushHandlerPair(&CFImport::StartCorePropertiesChild, &CFImport::EndCoreProperties);
}

bool CFImport::HasW3cdtfType() {
  std::u16string type;
  bool found = false;
  while (NextAttribute()) {
    if (m_cursor.attributeIndex == attr_idx::type &&
        m_cursor.namespaceIndex == ns_idx::kXmlSchemaInstance) {
      type = m_cursor.value;
      found = true;
    }
  }
  if (!found) return false;
  // Every declaration of the element is recorded now; the cursor is spent,
  // so its value can carry the type for the prefix lookup.
  m_cursor.value = type;
  std::size_t colon = 0;
  if (ResolveQNamePrefix(colon) != ns_idx::kDcTerms) return false;
  return std::u16string_view(type).substr(colon + 1) == u"W3CDTF";
}

void CFImport::StartCorePropertiesChild() {
  FI_DOC_INFO& info = m_documentInfo;
  const std::int32_t ns = NamespaceIndex();
  const std::int32_t element = ElementIndex();
  if (ns == ns_idx::kDcElements) {
    switch (element) {
      case elem_idx::creator:
        info.flags |= FI_DOC_INFO::kCreator;
        CaptureText(info.creator);
        break;
      case elem_idx::subject:
        info.flags |= FI_DOC_INFO::kSubject;
        CaptureText(info.subject);
        break;
      case elem_idx::title:
        info.flags |= FI_DOC_INFO::kTitle;
        CaptureText(info.title, &CFImport::EndTitle);
        break;
      default: break;
    }
  } else if (ns == ns_idx::kDcTerms) {
    if (element != elem_idx::created && element != elem_idx::modified) return;
    if (!HasW3cdtfType()) return;
    const bool created = element == elem_idx::created;
    info.flags |= created ? FI_DOC_INFO::kCreated : FI_DOC_INFO::kModified;
    CaptureText(created ? info.created.text : info.modified.text);
  } else if (ns == ns_idx::kCoreProperties && element == elem_idx::keywords) {
    info.flags |= FI_DOC_INFO::kKeywords;
    CaptureText(info.keywords);
  }
}

void CFImport::EndTitle() {
  EndCapturedText();
  m_docData.SetTitle(m_documentInfo.title);
  m_documentInfo.title.clear();
}

void CFImport::EndCoreProperties() {
  FI_DOC_INFO& info = m_documentInfo;
  // A date that does not parse is dropped.  The keywords' commas become
  // tabs when they are handed to the host.
  auto parse = [&info](CW3CDTFDate& date, DWORD flag) {
    if ((info.flags & flag) == 0) return;
    const std::u16string text = date.text;
    if (!date.Parse(text)) {
      info.flags &= ~flag;
      date.text.clear();
    }
  };
  parse(info.created, FI_DOC_INFO::kCreated);
  parse(info.modified, FI_DOC_INFO::kModified);
}

// ---- extended properties --------------------------------------------------

void CFImport::StartAppProperties() {
  if (ElementIndex() == elem_idx::Properties && IsExtendedPropertiesNamespace(NamespaceIndex())) {
    PushHandler(&CFImport::StartAppPropertiesChild);
  }
}

void CFImport::StartAppPropertiesChild() {
  if (!IsExtendedPropertiesNamespace(NamespaceIndex())) return;
  FI_DOC_INFO& info = m_documentInfo;
  switch (ElementIndex()) {
    case elem_idx::Application:
      info.flags |= FI_DOC_INFO::kApplication;
      CaptureText(info.application, &CFImport::EndApplication);
      break;
    case elem_idx::HyperlinkBase:
      info.flags |= FI_DOC_INFO::kHyperlinkBase;
      CaptureText(info.hyperlinkBase);
      break;
    default: break;
  }
}

void CFImport::EndApplication() {
  EndCapturedText();
  ParseWriterVersion(m_documentInfo.application, false);
}

void CFImport::ParseWriterVersion(std::u16string_view text, bool fromSettings) {
  if (m_flags & kFlagWriterVersionKnown) return;
  text = TrimBlanks(text);
  if (text.empty()) return;
  if (!fromSettings) {
    if (text.size() < kWriterPrefix.size() + 1 || text.substr(0, kWriterPrefix.size()) != kWriterPrefix) {
      return;
    }
    text.remove_prefix(kWriterPrefix.size());
  }
  DWORD words[4] = {};
  const bool parsed = ParseVersionWords(text, words);
  FI_DOC_INFO& info = m_documentInfo;
  // The settings' element names only this writer from version 24.0.310 on.
  if (fromSettings && (words[0] < 24 || words[2] < 310)) return;
  m_flags |= kFlagWriterVersionKnown;
  info.compatFlags |= FI_DOC_INFO::kCompatWriterVersion;
  if (!parsed) return;
  std::copy(std::begin(words), std::end(words), std::begin(info.version));
  if (words[0] == 14 && words[1] == 0 && words[2] == 100 && words[3] == 500) {
    m_flags &= ~kFlagTableCellCompat;
  }
}

// ---- custom properties ----------------------------------------------------

void CFImport::StartCustomProperties() {
  if (ElementIndex() == elem_idx::Properties && IsCustomPropertiesNamespace(NamespaceIndex())) {
    PushHandler(&CFImport::StartCustomPropertiesChild);
  }
}

void CFImport::StartCustomPropertiesChild() {
  const std::int32_t ns = NamespaceIndex();
  if (ElementIndex() != elem_idx::property || !IsCustomPropertiesNamespace(ns)) return;
  CUserProperty& current = m_documentInfo.current;
  current.ClearStrings();
  current.ResetValue();
  std::u16string fmtid;
  while (NextAttribute()) {
    if (m_cursor.namespaceIndex != ns) continue;
    if (m_cursor.attributeIndex == attr_idx::fmtid) {
      AssignTrimmedString(fmtid, m_cursor.value);
    } else if (m_cursor.attributeIndex == attr_idx::name) {
      AssignTrimmedString(current.name, m_cursor.value);
    }
  }
  for (char16_t& c : fmtid) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  // Any other property is ignored with its subtree.
  if (current.name.empty() || fmtid != kUserPropertiesFmtid) return;
  PushHandlerPair(&CFImport::StartCustomPropertyValue, &CFImport::EndCustomPropertyValue);
}

void CFImport::StartCustomPropertyValue() {
  if (!IsVariantTypesNamespace(NamespaceIndex())) return;
  const std::int32_t kind = ValueKind(ElementIndex());
  if (kind < 0) return;  // the property keeps its kind
  CUserProperty& current = m_documentInfo.current;
  current.SetKind(kind);
  CaptureText(current.valueText, &CFImport::EndCustomPropertyText);
}

void CFImport::EndCustomPropertyText() { EndCapturedText(); }

void CFImport::EndCustomPropertyValue() {
  CUserProperty& current = m_documentInfo.current;
  if (!ConvertPropertyValue(current)) return;
  m_userProperties.items.push_back(current);
  m_documentInfo.flags |= FI_DOC_INFO::kCustomProperties;
}
