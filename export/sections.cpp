// Header and footer parts of the page entries, and the w:sectPr of a page
// entry.
#include <algorithm>

#include "export/cfexport.h"
#include "export/writer_nodes.h"
#include "runtime/error.h"
#include "xml/name_tables.h"

using flt::Export::Dec;
using flt::Export::kW;
using flt::Export::BorderEighths;
using flt::Export::SpacePoints;
using flt::Export::W;
using flt::Export::WUri;

namespace {

// One row for each page slot, indexed like FE_PAGE_ENTRY::slots, so the rows must stay in that
// order. The suffix ends the part name; type is the w:type of the reference in the section
// properties.
struct SlotInfo {
  bool header;
  const char16_t* suffix;
  const char16_t* type;
};
// Page slot order.
constexpr SlotInfo kSlots[hb::kSlotCount] = {
    {true, u"_even", u"even"},   {true, u"", u"default"},  {false, u"_even", u"even"},
    {false, u"", u"default"},    {true, u"_first", u"first"}, {false, u"_first", u"first"},
};

}  // namespace

// Writes one part for each used slot and stores its relationship number in the slot.
// WriteSectionProperties makes its references from those numbers, so this has to run first.
void CFExport::WriteHeadersFooters() {
  if (Package() == nullptr) ThrowFilterError(flt::error::kGeneralFailure);
  if (pageEntries_.empty()) ThrowFilterError(flt::error::kGeneralFailure);
  const WORD savedMode = mode_;
  mode_ = kModeHeaders;
  for (std::size_t e = 0; e < pageEntries_.size(); ++e) {
    for (int k = 0; k < hb::kSlotCount; ++k) {
      FE_PAGE_SLOT& slot = pageEntries_[e].slots[k];
      if (slot.kind == FE_PAGE_SLOT::kNone) continue;
      // The number is the 1-based entry, padded to four digits: the even header of entry 1 becomes
      // /word/header0001_even.xml. The slot suffix keeps the names within an entry apart.
      std::u16string number = Dec(static_cast<std::int64_t>(e + 1));
      while (number.size() < 4) number.insert(number.begin(), u'0');
      const std::u16string name = std::u16string(u"/word/") +
                                  (kSlots[k].header ? u"header" : u"footer") + number +
                                  kSlots[k].suffix + u".xml";
      std::int64_t rel = 0;
      CLumDomTree* tree =
          CreatePart(name, kSlots[k].header ? ct_idx::kWmlHeaderPlusXml : ct_idx::kWmlFooterPlusXml,
                     &rel);
      if (tree == nullptr) ThrowFilterError(flt::error::kGeneralFailure);
      if (rel == 0) ThrowFilterError(flt::error::kGeneralFailure);
      storyPart_ = Package()->FindPart(name);
      slot.relationship = rel;
      tree->CreateRoot(kSlots[k].header ? elem_idx::hdr : elem_idx::ftr, kW,
                       NamespaceTable[ns_idx::kWordMain].uri, StoryNamespaces(), kStoryIgnorable);
      CDomNode* root = tree->Root();
      if (slot.kind == FE_PAGE_SLOT::kStory) {
        // A header or footer story is one block.
        PointAtStory(slot.story, layout_.end, 1);
        WriteBody(root, 1, static_cast<UINT>(e + 1), k);
      } else {
        // The part needs at least one paragraph to be valid. Writing an empty story matters, since
        // a section without a reference takes over the header or footer of the section before it.
        W(W(root, elem_idx::p), elem_idx::pPr);
      }
      root->Finish();
    }
  }
  mode_ = savedMode;
  storyPart_ = nullptr;
}

// Records the border's settings on the root before deciding whether w:pgBorders is needed, so a
// border that writes no element still counts there.
void CFExport::WritePageBorders(CDomNode* sectPr, const HB_PAGE_BORDER& border) {
  const DWORD f = border.dwFlags;
  const bool anyWidth = border.sWidthLeft > 0 || border.sWidthTop > 0 ||
                        border.sWidthRight > 0 || border.sWidthBottom > 0;
  const bool fromText = (f & 0x1) != 0;
  // Document-wide surround flags for the settings part.
  if (!(root_->flags_ & kBorderFromText)) {
    // The first border measured from the text decides for good. Until one turns up, the first
    // border measured from the page decides: with page, page, text in turn, the first and the
    // third set the flags and the second changes nothing.
    DWORD& rf = root_->flags_;
    bool decides = false;
    if (fromText) {
      rf |= kBorderFromText;
      decides = true;
    } else if (!(rf & kBorderFromPage)) {
      rf |= kBorderFromPage;
      decides = true;
    }
    if (decides) {
      // The stored flags are the inverse of the record's bits: a set 0x2 or 0x4 clears the
      // matching "no header" or "no footer" flag.
      if (f & 0x2) rf &= ~DWORD{kBorderNoHeader}; else rf |= kBorderNoHeader;
      if (f & 0x4) rf &= ~DWORD{kBorderNoFooter}; else rf |= kBorderNoFooter;
    }
  }
  // Nothing is written for a border without any width that is measured from the text and has no
  // display bit.
  if (!(anyWidth || !fromText || (f & 0x18))) return;
  CDomNode* b = W(sectPr, elem_idx::pgBorders);
  // Bit 0x8 wins when both display bits are set.
  b->SetAttribute(u"w:display", (f & 0x8) ? u"firstPage" : (f & 0x10) ? u"notFirstPage" : u"allPages");
  b->SetAttribute(u"w:offsetFrom", fromText ? u"text" : u"page");
  struct Side {
    std::int32_t element;
    SHORT width;
    SHORT space;
    COLORREF color;
  };
  // Top, left, bottom, right is the order the schema asks for inside w:pgBorders.
  const Side sides[] = {{elem_idx::top, border.sWidthTop, border.sSpaceTop, border.crTop},
                        {elem_idx::left, border.sWidthLeft, border.sSpaceLeft, border.crLeft},
                        {elem_idx::bottom, border.sWidthBottom, border.sSpaceBottom, border.crBottom},
                        {elem_idx::right, border.sWidthRight, border.sSpaceRight, border.crRight}};
  for (const Side& s : sides) {
    if (s.width <= 0) continue;
    CDomNode* e = W(b, s.element);
    e->SetAttribute(u"w:val", u"single");
    e->SetAttribute(u"w:sz", Dec(BorderEighths(s.width)));
    e->SetAttribute(u"w:space", Dec(SpacePoints(s.space)));
    e->SetAttribute(u"w:color", FormatColorHex(s.color));
  }
}

// Fewer than two columns need no element, as one column is the format's default. Equal columns
// share one spacing, and this form is also used when the section has no width array; otherwise
// each column gets its own w:col.
void CFExport::WriteColumns(CDomNode* sectPr, const FE_PAGE_ENTRY& entry) {
  const CHostSectionEntry& s = entry.section;
  const WORD count = s.page.wColumns;
  if (!s.hasPageBlock || count < 2) return;
  const WORD num = std::min<WORD>(count, kMaxColumns);
  CDomNode* cols = W(sectPr, elem_idx::cols);
  if (s.head.dwFlags & hb::kSfEqualColumns || s.pColumnWidths == nullptr) {
    cols->SetAttribute(u"w:space", Dec(s.page.lSpacing));
    cols->SetAttribute(u"w:num", Dec(num));
    if (s.page.wSeparator != 0) cols->SetAttribute(u"w:sep", u"1");
    return;
  }
  cols->SetAttribute(u"w:equalWidth", u"0");
  cols->SetAttribute(u"w:num", Dec(num));
  if (s.page.wSeparator != 0) cols->SetAttribute(u"w:sep", u"1");
  auto width = [&](std::size_t i) -> std::int64_t {
    return hb::LoadS32(s.pColumnWidths + 4 * i);
  };
  auto spacing = [&](std::size_t i) -> std::int64_t {
    // A missing spacing array counts as gaps of 0.
    return s.pColumnSpacings ? hb::LoadS32(s.pColumnSpacings + 4 * i) : 0;
  };
  // Columns beyond the 45 the format allows are joined into the last one,
  // so that no width is lost.
  for (std::size_t i = 0; i + 1 < num; ++i) {
    CDomNode* c = W(cols, elem_idx::col);
    c->SetAttribute(u"w:w", Dec(width(i)));
    c->SetAttribute(u"w:space", Dec(spacing(i)));
  }
  std::int64_t last = 0;
  // Adds up the remaining widths and the gaps between them. With 47 columns and num 45, indexes 44
  // to 46 are joined: three widths and two gaps. When nothing exceeds the limit, the loop runs
  // once and gives the last column's own width.
  for (std::size_t i = num - 1u; i < count; ++i) {
    last += width(i);
    if (i + 1 < count) last += spacing(i);
  }
  last = std::min<std::int64_t>(last, 0x7FFFFFFF);
  CDomNode* c = W(cols, elem_idx::col);
  c->SetAttribute(u"w:w", Dec(last));
  c->SetAttribute(u"w:space", u"0");
}

// The entry number is 1-based; 0 or a number past the end returns false before anything is
// written. The children are added in the schema order of w:sectPr, which later additions must
// respect.
bool CFExport::WriteSectionProperties(CDomNode* parent, UINT pageEntry) {
  if (parent == nullptr || pageEntry == 0 || pageEntry > pageEntries_.size()) return false;
  const FE_PAGE_ENTRY& e = pageEntries_[pageEntry - 1];
  CDomNode* sectPr = W(parent, elem_idx::sectPr);
  for (int k = 0; k < hb::kSlotCount; ++k) {
    // A relationship of 0 means no part was made for the slot.
    if (e.slots[k].relationship == 0) continue;
    CDomNode* ref =
        W(sectPr, kSlots[k].header ? elem_idx::headerReference : elem_idx::footerReference);
    ref->SetAttribute(u"w:type", kSlots[k].type);
    ref->SetAttribute(u"r:id", FormatRelationshipId(e.slots[k].relationship));
  }
  const DWORD flags = e.section.head.dwFlags;
  if (flags & hb::kSfContinuous) W(sectPr, elem_idx::type)->SetAttribute(u"w:val", u"continuous");
  CDomNode* sz = W(sectPr, elem_idx::pgSz);
  sz->SetAttribute(u"w:w", Dec(e.width));
  sz->SetAttribute(u"w:h", Dec(e.height));
  if (flags & hb::kSfLandscape) sz->SetAttribute(u"w:orient", u"landscape");
  CDomNode* mar = W(sectPr, elem_idx::pgMar);
  mar->SetAttribute(u"w:top", Dec(e.top));
  mar->SetAttribute(u"w:right", Dec(e.right));
  mar->SetAttribute(u"w:bottom", Dec(e.bottom));
  mar->SetAttribute(u"w:left", Dec(e.left));
  mar->SetAttribute(u"w:header", Dec(e.headerDist));
  mar->SetAttribute(u"w:footer", Dec(e.footerDist));
  mar->SetAttribute(u"w:gutter", u"0");
  if (e.section.pPageBorder != nullptr) {
    WritePageBorders(sectPr, hb::LoadRecord<HB_PAGE_BORDER>(e.section.pPageBorder));
  }
  // Without a start value the numbering runs on from the section before.
  if (e.flags & FE_PAGE_ENTRY::kPageStart) {
    W(sectPr, elem_idx::pgNumType)->SetAttribute(u"w:start", Dec(e.pageStart));
  }
  WriteColumns(sectPr, e);
  // Word uses the "first" header and footer only when w:titlePg is present.
  if (e.flags & FE_PAGE_ENTRY::kFirstPage) W(sectPr, elem_idx::titlePg);
  return true;
}
