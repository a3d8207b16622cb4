// "/word/settings.xml": default tab stop, border surround, even and odd
// headers, compatibility option and the writer-version element.
#include <cstdio>
#include <string>

#include "export/cfexport.h"
#include "export/writer_nodes.h"
#include "platform/version.h"
#include "xml/name_tables.h"

using flt::Export::Dec;
using flt::Export::kW;
using flt::Export::W;
using flt::Export::WUri;

namespace {

// The filter's own file version (major, minor, build, revision).
constexpr const WORD (&kOwnVersion)[4] = plat::kModuleFileVersion;


}  // namespace

void CFExport::WriteSettings() {
  const bool version = kOwnVersion[0] > 23;  // always so for this build
  const DWORD f = root_->flags_;
  if (!version && tabInterval_ == 720 && !(f & (kBorderNoHeader | kBorderNoFooter)) &&
      !(f & kEvenOdd)) {
    return;
  }
  CLumDomTree* tree = CreatePart(u"/word/settings.xml", ct_idx::kWmlSettingsPlusXml);
  if (tree == nullptr) return;
  const char16_t* w = NamespaceTable[ns_idx::kWordMain].uri;
  std::vector<FR_NAMESPACE> declarations;
  if (version) {
    declarations.push_back(NamespaceTable[ns_idx::kMarkupCompatibility]);
    declarations.push_back(NamespaceTable[ns_idx::kQz24]);
  }
  tree->CreateRoot(elem_idx::settings, u"w", w, declarations, version ? u"qz24" : u"");
  CDomNode* root = tree->Root();
  if (f & kBorderNoHeader) root->AddChild(elem_idx::bordersDoNotSurroundHeader, u"w", w);
  if (f & kBorderNoFooter) root->AddChild(elem_idx::bordersDoNotSurroundFooter, u"w", w);
  root->AddChild(elem_idx::defaultTabStop, u"w", w)->SetAttribute(u"w:val", Dec(tabInterval_));
  if (f & kEvenOdd) root->AddChild(elem_idx::evenAndOddHeaders, u"w", w);
  root->AddChild(elem_idx::compat, u"w", w)->AddChild(elem_idx::noExtraLineSpacing, u"w", w);
  if (version) {
    char text[48];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", kOwnVersion[0], kOwnVersion[1],
                  kOwnVersion[2], kOwnVersion[3]);
    const std::string s(text);
    root->AddChild(elem_idx::qzVer, u"qz24", NamespaceTable[ns_idx::kQz24].uri)
        ->SetAttribute(u"qz24:val", std::u16string(s.begin(), s.end()));
  }
  root->Finish();
}
