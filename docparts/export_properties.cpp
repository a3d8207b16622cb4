// The document-property parts of the export: "/docProps/core.xml" (title,
// subject, keywords, creator, dates), "/docProps/app.xml" (the application
// text) and "/docProps/custom.xml" (the user-defined properties).
#include "docparts/property_values.h"
#include "export/cfexport.h"
#include "export/writer_nodes.h"
#include "xml/name_tables.h"

using flt::Export::Dec;

namespace {

const char16_t* Uri(std::int32_t ns) { return NamespaceTable[ns].uri; }

}  // namespace

// Each element is written only when its presence bit is set, and the bit alone decides: a title
// whose bit is set but whose string is empty still gets its element. The values come from the root
// export's document info, whichever export object runs this.
void CFExport::WriteCoreProperties() {
  CDocumentInfo& info = root_->docInfo_;
  const DWORD p = info.presence;
  // Tested before CreatePart, so a document with none of these six properties gets no core part at
  // all. A new property written below needs its bit here too, or a document that has only that one
  // loses it.
  if ((p & (hb::kHasCreated | hb::kHasModified | hb::kHasCreator | hb::kHasSubject |
            hb::kHasKeywords | hb::kHasTitle)) == 0) {
    return;
  }
  CLumDomTree* tree = CreatePart(u"/docProps/core.xml", ct_idx::kPackageCorePropertiesPlusXml);
  if (tree == nullptr) return;
  // The prefixes written as literals below (dc, dcterms, xsi) rely on these declarations on the
  // root; cp is the root's own prefix.
  const std::vector<FR_NAMESPACE> declarations = {
      NamespaceTable[ns_idx::kDcElements], NamespaceTable[ns_idx::kDcTerms],
      NamespaceTable[ns_idx::kDcmiType], NamespaceTable[ns_idx::kXmlSchemaInstance]};
  tree->CreateRoot(elem_idx::coreProperties, u"cp", Uri(ns_idx::kCoreProperties), declarations);
  CDomNode* root = tree->Root();
  auto text = [&](std::int32_t element, const char16_t* prefix, std::int32_t ns,
                  const std::u16string& value) {
    root->AddChild(element, prefix, Uri(ns))->SetText(value);
  };
  if (p & hb::kHasTitle) text(elem_idx::title, u"dc", ns_idx::kDcElements, info.title);
  if (p & hb::kHasSubject) text(elem_idx::subject, u"dc", ns_idx::kDcElements, info.subject);
  if (p & hb::kHasKeywords) text(elem_idx::keywords, u"cp", ns_idx::kCoreProperties, info.keywords);
  if (p & hb::kHasCreator) text(elem_idx::creator, u"dc", ns_idx::kDcElements, info.creator);
  // The date is formatted before the element is added, so one that cannot be formatted leaves no
  // empty element behind. The xsi:type attribute is required on both dates by the packaging
  // standard.
  auto date = [&](std::int32_t element, CW3CDTFDate& value) {
    std::u16string formatted;
    if (!value.Format(formatted)) return;
    CDomNode* e = root->AddChild(element, u"dcterms", Uri(ns_idx::kDcTerms));
    e->SetAttribute(u"xsi:type", u"dcterms:W3CDTF");
    e->SetText(formatted);
  };
  if (p & hb::kHasCreated) date(elem_idx::created, info.created);
  if (p & hb::kHasModified) date(elem_idx::modified, info.modified);
  root->Finish();
}

void CFExport::WriteAppProperties() {
  CDocumentInfo& info = root_->docInfo_;
  if ((info.presence & hb::kHasApplication) == 0) return;
  CLumDomTree* tree = CreatePart(u"/docProps/app.xml", ct_idx::kExtendedPropertiesPlusXml);
  if (tree == nullptr) return;
  const std::vector<FR_NAMESPACE> declarations = {NamespaceTable[ns_idx::kDocPropsVTypes]};
  tree->CreateRoot(elem_idx::Properties, nullptr, Uri(ns_idx::kExtendedProperties), declarations);
  CDomNode* root = tree->Root();
  root->AddChild(elem_idx::Application)->SetText(info.application);
  root->Finish();
}

// Writes the properties in list order and empties the list at the end, so a second call finds
// nothing and returns. The early returns leave the list as it was.
void CFExport::WriteCustomProperties() {
  CDocumentInfo& info = root_->docInfo_;
  std::vector<CUserProperty>& items = info.userProperties.items;
  if ((info.presence & hb::kHasUserProperties) == 0 || items.empty()) return;
  CLumDomTree* tree = CreatePart(u"/docProps/custom.xml", ct_idx::kCustomPropertiesPlusXml);
  if (tree == nullptr) return;
  const std::vector<FR_NAMESPACE> declarations = {NamespaceTable[ns_idx::kDocPropsVTypes]};
  tree->CreateRoot(elem_idx::Properties, nullptr, Uri(ns_idx::kCustomProperties), declarations);
  CDomNode* root = tree->Root();
  const char16_t* vt = Uri(ns_idx::kDocPropsVTypes);
  // Property ids 0 and 1 are reserved in property sets, so the first property gets 2, the second
  // 3, and so on without gaps, since the number advances even for a kind that gets no value.
  std::int64_t pid = 2;
  std::u16string number;
  for (const CUserProperty& property : items) {
    CDomNode* node = root->AddChild(elem_idx::property);
    node->SetAttribute(u"fmtid", kUserPropertiesFmtid);
    node->SetAttribute(u"pid", Dec(pid++));
    node->SetAttribute(u"name", property.name);
    switch (property.kind) {
      case CUserProperty::kBoolean:
        // Compared with 0 rather than 1, because a variant's true is usually -1.
        node->AddChild(elem_idx::bool_, u"vt", vt)->SetText(property.value.boolVal != 0 ? u"true" : u"false");
        break;
      case CUserProperty::kDouble:
      case CUserProperty::kInt32:
        // A number goes out in its type only when it is one, with a full
        // stop for its decimal separator; any other text is kept as a
        // string, so that the part stays valid.
        number = property.valueText;
        // The check works on the copy in number, so the fallback below can write the original
        // valueText unchanged. The kind picks both the check and the element: r8 for a double, i4
        // for an integer.
        if (property.kind == CUserProperty::kDouble ? NormalizeDoubleText(number)
                                                    : IsInt32Text(number)) {
          node->AddChild(property.kind == CUserProperty::kDouble ? elem_idx::r8 : elem_idx::i4,
                         u"vt", vt)->SetText(number);
        } else {
          node->AddChild(elem_idx::lpwstr, u"vt", vt)->SetText(property.valueText);
        }
        break;
      case CUserProperty::kString:
        node->AddChild(elem_idx::lpwstr, u"vt", vt)->SetText(property.valueText);
        break;
      default:
        break;  // a property of another kind gets no value
    }
    node->Commit();
  }
  root->Finish();
  items.clear();
}
