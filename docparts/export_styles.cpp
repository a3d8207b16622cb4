// "/word/styles.xml": document defaults and one w:style per host style
// record, with properties written as differences from the parent style.
// (List formats of paragraph styles are not resolved into numbering yet.)
#include "export/cfexport.h"
#include "export/writer_nodes.h"
#include "hostdoc/string_list.h"
#include "runtime/error.h"
#include "xml/name_tables.h"

using flt::Export::W;
using flt::Export::WUri;

void CFExport::WriteStyles() {
  std::vector<FE_STYLE>& styles = root_->styles_;
  if (styles.empty()) return;
  CLumDomTree* tree = CreatePart(u"/word/styles.xml", ct_idx::kWmlStylesPlusXml);
  if (tree == nullptr) return;
  tree->CreateRoot(elem_idx::styles, u"w", WUri());
  CDomNode* root = tree->Root();
  CDomNode* rPr = W(W(W(root, elem_idx::docDefaults), elem_idx::rPrDefault), elem_idx::rPr);
  W(rPr, elem_idx::rFonts)->SetAttribute(u"w:ascii", u"Arial");
  W(rPr, elem_idx::sz)->SetAttribute(u"w:val", u"24");
  W(root, elem_idx::latentStyles);

  const FE_STYLE* savedStyle = paraStyle_;
  paraStyle_ = nullptr;
  CStringList normalIds;
  for (std::size_t i = 0; i < styles.size(); ++i) {
    FE_STYLE& s = styles[i];
    if (s.type != 1 && s.type != 2) ThrowFilterError(flt::error::kGeneralFailure);
    const std::u16string name = s.id;
    const bool isNormal = name == u"Normal";
    if (isNormal) {
      std::u16string id = name;
      if (s.type == 2) id += u"1";
      while (normalIds.Find(id) != 0) id += u"1";
      normalIds.FindOrAdd(id);
      s.id = id;
    }
    const bool rootStyle = isNormal && s.type == 1;
    CDomNode* style = W(root, elem_idx::style);
    style->SetAttribute(u"w:type", s.type == 1 ? u"paragraph" : u"character");
    style->SetAttribute(u"w:styleId", s.id);
    if (i == 0) style->SetAttribute(u"w:default", u"1");
    W(style, elem_idx::name)->SetAttribute(u"w:val", name);

    const FE_STYLE* parent = nullptr;
    std::size_t p = s.parent > 0 ? static_cast<std::size_t>(s.parent) : 1;
    if (p > styles.size()) p = 1;
    if (!rootStyle && p - 1 != i && styles[p - 1].type == s.type) parent = &styles[p - 1];
    if (parent != nullptr && parent->id != s.id) {
      W(style, elem_idx::basedOn)->SetAttribute(u"w:val", parent->id);
    }
    if (s.type == 1) {
      std::size_t n = s.next > 0 ? static_cast<std::size_t>(s.next) : 0;
      if (n > styles.size()) n = 1;
      W(style, elem_idx::next)->SetAttribute(u"w:val", n == 0 ? s.id : styles[n - 1].id);
    }
    W(style, elem_idx::qFormat);
    if (s.type == 1) {
      paraFormat_ = s.paraFormat;
      paraBorderColor_ = s.borderColor;
      paraShadingColor_ = s.shadingColor;
      WriteParagraphProperties(W(style, elem_idx::pPr), parent);
    }
    run_ = HB_CHAR_RUN{};
    runExt_ = HB_CHAR_RUN_EXT{};
    WriteRunProperties(W(style, elem_idx::rPr), s.charFormat, &s, parent);
  }
  paraStyle_ = savedStyle;
  root->Finish();
}
