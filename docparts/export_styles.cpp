// "/word/styles.xml": fixed document defaults, an empty latent-style list and
// one w:style per host style record, with properties written as differences
// from the parent style; the list formats of paragraph styles become their
// numbering definitions, the first of the numbering part.
#include <map>
#include <string>
#include <vector>

#include "docparts/import_styles.h"
#include "export/cfexport.h"
#include "export/writer_nodes.h"
#include "hostdoc/string_list.h"
#include "runtime/error.h"
#include "xml/name_tables.h"

using flt::Export::Dec;
using flt::Export::W;
using flt::Export::WUri;

namespace {

// Appending "1" makes ids as long as the names they repeat are many; past
// this many a decimal number follows the id instead.
constexpr int kMaxOnes = 8;

// A style id not yet in `ids`, entered there: `id` itself when it is free and
// not empty, else with "1" appended until it is free, and after kMaxOnes of
// them with the next free number of that id (`numbers` remembers the last).
std::u16string UniqueStyleId(CStringList& ids, std::map<std::u16string, std::int64_t>& numbers,
                             std::u16string id) {
  std::u16string candidate = id;
  for (int ones = 0; candidate.empty() || ids.Find(candidate) != 0; ++ones) {
    if (ones < kMaxOnes) {
      candidate += u"1";
      continue;
    }
    std::int64_t& n = numbers[id];
    do {
      candidate = id + u"_" + Dec(++n);
    } while (ids.Find(candidate) != 0);
    break;
  }
  ids.FindOrAdd(candidate);
  return candidate;
}

}  // namespace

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

  // Every id is settled before the first style is written, so that
  // w:basedOn and w:next name final ids.  Ids are the names, made unique:
  // one that is empty or taken gets "1" appended until it is neither (a
  // character style named "Normal" gets one first), and a name repeated
  // many times a number.
  CStringList ids;
  std::map<std::u16string, std::int64_t> numbers;
  std::vector<bool> rootStyle(styles.size(), false);
  std::size_t firstParagraph = styles.size();
  for (std::size_t i = 0; i < styles.size(); ++i) {
    FE_STYLE& s = styles[i];
    if (s.type != hb::kStyleParagraph && s.type != hb::kStyleCharacter) {
      ThrowFilterError(flt::error::kGeneralFailure);
    }
    if (s.charFormat.wszFaceName[0] != 0 || s.charFormat.szFaceName[0] != 0) {
      // The record's character format in its two halves.
      const auto* bytes = reinterpret_cast<const BYTE*>(&s.charFormat);
      static_assert(sizeof(HB_CHAR_FORMAT) + sizeof(HB_CHAR_FORMAT_EXT) == sizeof s.charFormat);
      const HB_CHAR_FORMAT head = hb::LoadRecord<HB_CHAR_FORMAT>(bytes);
      const HB_CHAR_FORMAT_EXT extension = hb::LoadRecord<HB_CHAR_FORMAT_EXT>(bytes + sizeof head);
      s.fontNumber = AddHostFont(head, &extension);
    }
    const bool normal = FindBuiltInStyleIndex(s.name) == kBuiltInNormal;
    std::u16string id = s.name;
    if (normal && s.type == hb::kStyleCharacter) id += u"1";
    s.id = UniqueStyleId(ids, numbers, std::move(id));
    rootStyle[i] = normal && s.type == hb::kStyleParagraph;
    if (s.type == hb::kStyleParagraph && firstParagraph == styles.size()) firstParagraph = i;
  }

  const FE_STYLE* savedStyle = paraStyle_;
  paraStyle_ = nullptr;
  writingStyles_ = true;
  for (std::size_t i = 0; i < styles.size(); ++i) {
    FE_STYLE& s = styles[i];
    const bool paragraph = s.type == hb::kStyleParagraph;
    CDomNode* style = W(root, elem_idx::style);
    style->SetAttribute(u"w:type", paragraph ? u"paragraph" : u"character");
    style->SetAttribute(u"w:styleId", s.id);
    // The default is the first paragraph style: a default character style
    // would be applied to every run without a style of its own.
    if (i == firstParagraph) style->SetAttribute(u"w:default", u"1");
    W(style, elem_idx::name)->SetAttribute(u"w:val", s.name);

    const FE_STYLE* parent = nullptr;
    std::size_t p = s.parent > 0 ? static_cast<std::size_t>(s.parent) : 1;
    if (p > styles.size()) p = 1;
    if (!rootStyle[i] && p - 1 != i && styles[p - 1].type == s.type) parent = &styles[p - 1];
    if (parent != nullptr && parent->id != s.id) {
      W(style, elem_idx::basedOn)->SetAttribute(u"w:val", parent->id);
    }
    if (paragraph) {
      // 0 names the style itself; a number outside the list, the first style.
      std::size_t n = s.next < 0 ? 1 : static_cast<std::size_t>(s.next);
      if (n > styles.size()) n = 1;
      W(style, elem_idx::next)->SetAttribute(u"w:val", n == 0 ? s.id : styles[n - 1].id);
    }
    W(style, elem_idx::qFormat);
    if (paragraph) {
      paraFormat_ = s.paraFormat;
      paraBorderColor_ = s.borderColor;
      paraShadingColor_ = s.shadingColor;
      if (paraFormat_.ext.wListKind > 1) {
        // The style's list format becomes a numbering definition of its own.
        FE_LIST_CONTEXT& context = listContext_;
        context = FE_LIST_CONTEXT{};
        context.style = &s;
        context.paraFormat = s.paraFormat;
        context.charFormat = s.charFormat;
        context.styleNumber = static_cast<WORD>(i + 1);
        context.fontNumber = s.fontNumber;
        context.color = s.color;
        context.shading = s.shading;
        context.vertPos = s.vertPos;
        ResolveParagraphList();
      }
      WriteParagraphProperties(W(style, elem_idx::pPr), parent);
    }
    run_ = HB_CHAR_RUN{};
    runExt_ = HB_CHAR_RUN_EXT{};
    WriteRunProperties(W(style, elem_idx::rPr), s.charFormat, &s, parent);
  }
  paraStyle_ = savedStyle;
  writingStyles_ = false;
  root->Finish();
}
