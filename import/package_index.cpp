// The package index: content types, package relationships, the relationships
// of the part being read, and the nine well-known parts resolved from them.
#include <algorithm>

#include "import/cfimport.h"
#include "runtime/error.h"
#include "runtime/names.h"
#include "runtime/uri.h"
#include "xml/name_tables.h"
#include "xml/tokens.h"

namespace {

// Builds the package index in three steps that must run in order: ReadContentTypes,
// ReadPackageRelationships, ResolveParts. The first fills the Default and Override lists, which
// the second consults for the extension of relationship parts. ResolveParts then settles the main
// document, loads that document's relationships and finds the other well-known parts from both
// relationship lists, with the overrides as a last resort. The reading steps demand an idle
// m_partState and set their own state before parsing, and StartRelationship uses that state to
// choose its list. The Find functions and GetPartContentType answer later lookups.
struct WellKnownType {
  std::int32_t contentType;
  std::int32_t transitional;  // relationship types, -1 none
  std::int32_t strict;
  bool package;  // searched among the package relationships
};

// Indexed by part kind: ResolveParts reads row `kind` to fill m_wellKnown[kind], so the rows must
// keep the order of the kind constants.
constexpr WellKnownType kWellKnown[CFImport::kPartKindCount] = {
    {ct_idx::kWmlDocumentMainPlusXml, rt_idx::kOfficeDocument, rt_idx::kStrictOfficeDocument,
     true},
    {ct_idx::kWmlStylesPlusXml, rt_idx::kStyles, rt_idx::kStrictStyles, false},
    {ct_idx::kThemePlusXml, rt_idx::kTheme, rt_idx::kStrictTheme, false},
    {ct_idx::kWmlSettingsPlusXml, rt_idx::kSettings, rt_idx::kStrictSettings, false},
    {ct_idx::kWmlFontTablePlusXml, rt_idx::kFontTable, rt_idx::kStrictFontTable, false},
    {ct_idx::kPackageCorePropertiesPlusXml, rt_idx::kPackageMetadataCoreProperties, -1, true},
    {ct_idx::kExtendedPropertiesPlusXml, rt_idx::kExtendedProperties,
     rt_idx::kStrictExtendedProperties, true},
    {ct_idx::kCustomPropertiesPlusXml, rt_idx::kCustomProperties,
     rt_idx::kStrictCustomProperties, true},
    {ct_idx::kWmlNumberingPlusXml, rt_idx::kNumbering, rt_idx::kStrictNumbering, false},
};

// In order of preference: ResolveParts takes the first type that has an Override, wherever that
// Override stands in the list. Element 0 is also the type given to a main document found by
// relationship alone.
constexpr std::int32_t kMainContentTypes[3] = {ct_idx::kWmlDocumentMainPlusXml,
                                               ct_idx::kWmlTemplateMainPlusXml,
                                               ct_idx::kMsWordTemplateMacroEnabledTemplateMainPlusXml};

std::u16string RemoveDotSegmentsOf(std::u16string path) {
  RemoveDotSegments(path);
  return path;
}

// Keeps the closing slash, "/word/document.xml" giving "/word/", because callers append names to
// the result directly. A name without a slash gives an empty folder.
std::u16string FolderOf(std::u16string_view name) {
  const std::size_t slash = name.rfind(u'/');
  if (slash == std::u16string_view::npos) return {};
  return std::u16string(name.substr(0, slash + 1));
}

}  // namespace

// A name that is not found is tried again without its leading slash and with backslashes,
// "/word/styles.xml" becoming "word\styles.xml". A name without any slash would come out the same,
// so it gets no second try.
bool CFImport::OpenPart(std::u16string_view name, Part& part) {
  if (m_package.FindPart(name, part)) return true;
  if (name.find(u'/') == std::u16string_view::npos) return false;
  std::u16string alt(name);
  if (!alt.empty() && alt.front() == u'/') alt.erase(0, 1);
  std::replace(alt.begin(), alt.end(), u'/', u'\\');
  return m_package.FindPart(alt, part);
}

void CFImport::ReadContentTypes() {
  if (m_partState != kStateIdle) ThrowFilterError(flt::error::kGeneralFailure);
  Part part;
  // The content types are required, while a missing relationships part merely ends its reading
  // step.
  if (!OpenPart(u"[Content_Types].xml", part)) ThrowFilterError(flt::error::kBadInput);
  m_partState = kStateContentTypes;
  InstallRootHandler(&CFImport::StartContentTypesRoot);
  ParsePart(part);
}

void CFImport::StartContentTypesRoot() {
  if (ElementIndex() == elem_idx::Types && NamespaceIndex() == ns_idx::kContentTypes) {
    PushHandler(&CFImport::StartContentTypesChild);
  }
}

void CFImport::StartContentTypesChild() {
  const std::int32_t element = ElementIndex();
  if (NamespaceIndex() != ns_idx::kContentTypes ||
      (element != elem_idx::Default && element != elem_idx::Override)) {
    return;
  }
  const std::int32_t nameAttribute =
      element == elem_idx::Default ? attr_idx::Extension : attr_idx::PartName;
  std::int32_t type = -1;
  std::u16string name;
  while (NextAttribute()) {
    if (m_cursor.namespaceIndex != ns_idx::kContentTypes) continue;
    if (m_cursor.attributeIndex == attr_idx::ContentType) {
      type = FindContentTypeIndex(m_cursor.value);
      if (type >= 0) type = CanonicalContentType(type);
    } else if (m_cursor.attributeIndex == nameAttribute) {
      name = m_cursor.value;
    }
  }
  // An entry of unknown type is dropped, so a part whose Override is not recognised falls back to
  // the Default of its extension in GetPartContentType.
  if (type < 0 || name.empty()) return;
  auto& list = element == elem_idx::Default ? m_defaults : m_overrides;
  auto& index = element == elem_idx::Default ? m_defaultIndex : m_overrideIndex;
  // Must precede the push_back: the size is then the position of the new entry, and the name has
  // not yet been moved away. For a duplicate name the index keeps the first entry, though the list
  // holds both.
  index.emplace(name, list.size());
  list.push_back(FI_CONTENT_TYPE_ENTRY{std::move(name), type});
}

void CFImport::ReadPackageRelationships() {
  if (m_partState != kStateIdle) ThrowFilterError(flt::error::kGeneralFailure);
  std::u16string candidate = m_relsSuffix;
  for (const FI_CONTENT_TYPE_ENTRY& entry : m_defaults) {
    if (entry.type == ct_idx::kPackageRelationshipsPlusXml) {
      // Extensions are stored without their dot: "rels" becomes ".rels".
      candidate = u"." + entry.name;
      break;
    }
  }
  Part part;
  if (!OpenPart(u"_rels/" + m_relsSuffix, part)) {
    if (candidate == m_relsSuffix) return;
    if (!OpenPart(u"_rels/" + candidate, part)) return;
    // Kept because ReadDocumentRelationships builds its part names with the same suffix.
    m_relsSuffix = candidate;
  }
  m_partState = kStatePackageRelationships;
  InstallRootHandler(&CFImport::StartRelationshipsRoot);
  ParsePart(part);
}

void CFImport::StartRelationshipsRoot() {
  if (ElementIndex() == elem_idx::Relationships &&
      NamespaceIndex() == ns_idx::kPackageRelationships) {
    PushHandler(&CFImport::StartRelationship);
  }
}

void CFImport::StartRelationship() {
  if (ElementIndex() != elem_idx::Relationship ||
      NamespaceIndex() != ns_idx::kPackageRelationships) {
    return;
  }
  FI_RELATIONSHIP rel;
  while (NextAttribute()) {
    if (m_cursor.namespaceIndex != ns_idx::kPackageRelationships) continue;
    switch (m_cursor.attributeIndex) {
      case attr_idx::Id: rel.id = m_cursor.value; break;
      case attr_idx::Target: ClearNullTarget(rel, m_cursor.value); break;
      case attr_idx::TargetMode:
        // The comparison is exact, so another spelling gives -1, which ResolveParts rejects just
        // like external. Without the attribute the mode stays 1, internal.
        rel.mode = m_cursor.value == u"External" ? 0 : m_cursor.value == u"Internal" ? 1 : -1;
        break;
      case attr_idx::Type: rel.type = FindRelationshipTypeIndex(m_cursor.value); break;
      default: break;
    }
  }
  // A relationship of unknown type is not stored, so FindRelationshipById does not find its id
  // either.
  if (rel.type < 0 || rel.id.empty()) return;
  if (m_partState == kStatePackageRelationships) m_packageRels.push_back(std::move(rel));
  else if (m_partState == kStatePartRelationships) {
    // The index keeps the first relationship of each id.
    m_relationshipIds.emplace(rel.id, m_relationships.size());
    m_relationships.push_back(std::move(rel));
  }
}

void ClearNullTarget(FI_RELATIONSHIP& relationship, std::u16string_view text) {
  if (text == u"NULL" || text == u"null") relationship.target.clear();
  else relationship.target.assign(text);
}

void CFImport::ResolveParts() {
  for (FI_WELL_KNOWN_PART& entry : m_wellKnown) entry = FI_WELL_KNOWN_PART{};

  // The main document: an officeDocument relationship, overridden by an
  // Override with a main-document content type.
  FI_WELL_KNOWN_PART& main = m_wellKnown[kPartMainDocument];
  // The Transitional type is tried before the Strict one. FindPackageRelationship returns only the
  // first relationship of a type, so if that one is external or has no target, the search moves on
  // to the next type and not to a second relationship of the same type.
  for (const std::int32_t relType : {rt_idx::kOfficeDocument, rt_idx::kStrictOfficeDocument}) {
    std::size_t pos = 0;
    if (!FindPackageRelationship(relType, pos)) continue;
    const FI_RELATIONSHIP& rel = m_packageRels[pos];
    if (rel.mode == 1 && !rel.target.empty()) {
      main.name = rel.target;
      main.type = kMainContentTypes[0];
      break;
    }
  }
  bool overridden = false;
  for (const std::int32_t type : kMainContentTypes) {
    for (const FI_CONTENT_TYPE_ENTRY& entry : m_overrides) {
      if (entry.type == type) {
        main.name = entry.name;
        main.type = type;
        overridden = true;
        break;
      }
    }
    if (overridden) break;
  }
  if (main.name.empty()) ThrowFilterError(flt::error::kBadInput);
  // Has to come before the loop: the kinds not marked `package` are looked up in m_relationships,
  // which this call fills for the main document.
  ReadDocumentRelationships(main.name);

  const std::u16string mainFolder = FolderOf(main.name);
  for (std::int32_t kind = 1; kind < kPartKindCount; ++kind) {
    const WellKnownType& known = kWellKnown[kind];
    const std::vector<FI_RELATIONSHIP>& rels = known.package ? m_packageRels : m_relationships;
    FI_WELL_KNOWN_PART& entry = m_wellKnown[kind];
    for (const std::int32_t relType : {known.transitional, known.strict}) {
      if (relType < 0) continue;
      const FI_RELATIONSHIP* first = nullptr;
      for (const FI_RELATIONSHIP& rel : rels) {
        if (rel.type == relType) {
          first = &rel;
          break;
        }
      }
      if (first == nullptr || first->mode != 1 || first->target.empty()) continue;
      // Package targets and absolute targets are stored as written. Others are relative to the
      // main document: folder "/word/" with "styles.xml" gives "/word/styles.xml".
      if (known.package || first->target.front() == u'/') {
        entry.name = first->target;
      } else {
        entry.name = RemoveDotSegmentsOf(mainFolder + first->target);
      }
      entry.type = known.contentType;
      break;
    }
    // Here a relationship wins over an Override, the reverse of the main document. When neither
    // names the part, the entry keeps its empty name and type -2.
    if (!entry.name.empty()) continue;
    for (const FI_CONTENT_TYPE_ENTRY& ov : m_overrides) {
      if (ov.type == known.contentType) {
        entry.name = ov.name;
        entry.type = ov.type;
        break;
      }
    }
  }
}

// Makes partName the current part and replaces the previous part's relationships, whose ids mean
// nothing here. Name and folder are set before the part is opened, so ResolveTargetPath works even
// when there are no relationships to read.
void CFImport::ReadDocumentRelationships(const std::u16string& partName) {
  if (m_partState != kStateIdle) ThrowFilterError(flt::error::kGeneralFailure);
  m_relationships.clear();
  m_relationshipIds.clear();
  m_drawing.targets.clear();
  m_partName = partName;
  m_partFolder = FolderOf(partName);
  const std::u16string file = partName.substr(m_partFolder.size());
  Part part;
  // With suffix ".rels", "/word/document.xml" leads to "/word/_rels/document.xml.rels".
  if (!OpenPart(m_partFolder + u"_rels/" + file + m_relsSuffix, part)) return;
  m_partState = kStatePartRelationships;
  InstallRootHandler(&CFImport::StartRelationshipsRoot);
  ParsePart(part);
}

// Resolves against the folder of the part last given to ReadDocumentRelationships. An empty target
// stays empty, or a cleared one would turn into the folder itself.
void CFImport::ResolveTargetPath(std::u16string& target) const {
  if (target.empty() || target.front() == u'/') return;
  target = RemoveDotSegmentsOf(m_partFolder + target);
}

// Matches the name exactly, leading slash included; GetPartContentType tries both forms. On
// failure `position` is left untouched.
bool CFImport::FindOverride(std::u16string_view name, std::size_t& position) const {
  const auto it = m_overrideIndex.find(std::u16string(name));
  if (it == m_overrideIndex.end()) return false;
  position = it->second;
  return true;
}

bool CFImport::FindDefault(std::u16string_view extension, std::size_t& position) const {
  const auto it = m_defaultIndex.find(std::u16string(extension));
  if (it == m_defaultIndex.end()) return false;
  position = it->second;
  return true;
}

bool CFImport::FindPackageRelationship(std::int32_t type, std::size_t& position) const {
  for (std::size_t i = 0; i < m_packageRels.size(); ++i) {
    if (m_packageRels[i].type == type) {
      position = i;
      return true;
    }
  }
  return false;
}

bool CFImport::FindRelationshipById(std::u16string_view id, std::size_t& position) const {
  const auto it = m_relationshipIds.find(std::u16string(id));
  if (it == m_relationshipIds.end()) return false;
  position = it->second;
  return true;
}

// An Override goes before the Default of the extension. For "word/media/image1.png" the lookups
// are that name, the name with a leading slash, then the extension "png". Returns -2 for an empty
// name and -1 when nothing matches.
std::int32_t CFImport::GetPartContentType(std::u16string_view name) const {
  if (name.empty()) return -2;
  std::size_t pos = 0;
  if (FindOverride(name, pos)) return m_overrides[pos].type;
  if (name.front() != u'/') {
    std::u16string slashed = u"/";
    slashed.append(name);
    if (FindOverride(slashed, pos)) return m_overrides[pos].type;
  }
  for (std::size_t i = name.size(); i > 0; --i) {
    const char16_t c = name[i - 1];
    // A dot before the last separator belongs to a folder: "a.b/c" has no extension.
    if (c == u'/' || c == u':' || c == u'\\') break;
    if (c == u'.') {
      if (FindDefault(name.substr(i), pos)) return m_defaults[pos].type;
      break;
    }
  }
  return -1;
}
