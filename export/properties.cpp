// Paragraph and run properties written as differences from a base style,
// and the colour, shading, mark-size and language helpers.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <cstring>

#include "export/cfexport.h"
#include "export/writer_nodes.h"
#include "runtime/langtags.h"
#include "xml/name_tables.h"

using flt::Export::Dec;
using flt::Export::kW;
using flt::Export::BorderEighths;
using flt::Export::SpacePoints;
using flt::Export::W;
using flt::Export::WUri;

namespace {

// On/off element: present when set, else w:val="off" (only with a base).
void OnOff(CDomNode* parent, std::int32_t element, bool value, bool haveBase) {
  // With no base, a false value writes nothing. With one, the off must be spelled out, because a
  // missing element would let the style's setting through.
  if (value) {
    W(parent, element);
  } else if (haveBase) {
    W(parent, element)->SetAttribute(u"w:val", u"off");
  }
}

// WriteRunProperties uses the result in two ways: to add the bCs, iCs and szCs twins to a run's
// plain elements, and to set w:rtl on or off.
bool IsComplexScript(BYTE charset) { return charset == 177 || charset == 178; }

// Stops in the form they are written, after filtering and mirroring. Only the first count entries
// hold stops.
struct TabList {
  HB_TAB_STOP tabs[hb::kTabStopCount];
  int count = 0;
};

// Copies stops up to the end marker or the first stop of kind 5, which is kept, so a kind 5 stop
// can only be the last entry. The count must not exceed hb::kTabStopCount, the room in the list.
TabList CollectTabs(const HB_PARA_FORMAT& f, bool rtl, int count = hb::kTabStopCount) {
  TabList out;
  for (int i = 0; i < count; ++i) {
    const HB_TAB_STOP& t = f.aTabs[i];
    // Tested before the position, so a kind 5 stop is kept whatever its wPos holds.
    if (t.bKind == 5) {
      out.tabs[out.count++] = t;
      break;
    }
    if (t.wPos == hb::kTabStopEnd) break;
    HB_TAB_STOP c = t;
    // Kinds 1 and 2 are written as left and right; a right-to-left paragraph swaps them, so a
    // stored kind 1 ends up as a right stop.
    if (rtl && (c.bKind == 1 || c.bKind == 2)) c.bKind = c.bKind == 1 ? 2 : 1;
    out.tabs[out.count++] = c;
  }
  return out;
}

// Position and kind must both match: a left stop at 720 does not count as having a right stop at
// 720.
bool HasTab(const TabList& list, const HB_TAB_STOP& t) {
  for (int i = 0; i < list.count; ++i) {
    if (list.tabs[i].wPos == t.wPos && list.tabs[i].bKind == t.bKind) return true;
  }
  return false;
}

}  // namespace

// The special colour values return "auto" before the hash sign is added, so hash has no effect on
// them.
std::u16string CFExport::FormatColorHex(COLORREF color, bool hash) {
  if (color == hb::kColorAuto || color == hb::kColorNoBack || color == hb::kColorNone ||
      color == hb::kColorAutoImport) {
    return u"auto";
  }
  static const char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  if (hash) out.push_back(u'#');
  // The lowest byte comes first, since a COLORREF keeps red there: 0x00332211 gives "112233".
  for (int shift : {0, 8, 16}) {
    const unsigned byte = (color >> shift) & 0xFFu;
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0xF]);
  }
  return out;
}

// Writes a plain fill without a pattern. A colour with bits above its three colour bytes cannot be
// given as six hex digits and is filled as "auto".
void CFExport::WriteShading(CDomNode* node, COLORREF color) {
  CDomNode* shd = W(node, elem_idx::shd);
  shd->SetAttribute(u"w:val", u"clear");
  shd->SetAttribute(u"w:color", u"auto");
  shd->SetAttribute(u"w:fill", color < 0x1000000u ? FormatColorHex(color) : u"auto");
}

// w:sz counts half points, so dividing by 10 takes the height as twentieths of a point. The sign
// is dropped first: -240 and 240 both give 24, which is 12 points.
void CFExport::WriteParagraphMarkSize(CDomNode* pPr, LONG height) {
  CDomNode* rPr = W(pPr, elem_idx::rPr);
  W(rPr, elem_idx::sz)->SetAttribute(u"w:val", Dec(std::labs(height) / 10));
}

// The cache lives on the root, so nested exports share it. Language 0 is answered at once and
// never enters the cache. A hit on an empty tag returns false, which spares a second conversion of
// a language that gave none.
bool CFExport::GetLanguageTag(WORD language, std::u16string& tag) {
  CFExport* root = root_;
  if (language == 0) {
    tag = u"x-none";
    return true;
  }
  auto& cache = root->languageTags_;
  if (!cache.empty()) {
    // The entry of the last hit is tried first, so a series of runs in one language needs no
    // search.
    if (root->lastLanguageHit_ < cache.size() && cache[root->lastLanguageHit_].second == language) {
      tag = cache[root->lastLanguageHit_].first;
      return !tag.empty();
    }
    // Searches from the newest entry back. The test decrements after comparing, so the unsigned
    // index reaches 0 and stops without wrapping.
    for (std::size_t i = cache.size(); i-- > 0;) {
      if (cache[i].second == language) {
        root->lastLanguageHit_ = i;
        tag = cache[i].first;
        return !tag.empty();
      }
    }
  }
  const bool ok = LcidToLanguageTag(language, tag);
  cache.emplace_back(tag, language);
  root->lastLanguageHit_ = cache.size() - 1;
  return ok;
}

// Writes only what differs from the base, which is paraStyle_ when the caller passes none; with
// neither, nothing is compared and most properties are written in full. The steps follow the order
// in which the schema lists the children of w:pPr, so a new element has to go in at its schema
// position.
bool CFExport::WriteParagraphProperties(CDomNode* pPr, const FE_STYLE* base) {
  if (pPr == nullptr) return false;
  if (base == nullptr) base = paraStyle_;
  const HB_PARA_FORMAT& f = paraFormat_.base;
  const HB_PARA_FORMAT_EXT& fx = paraFormat_.ext;
  const bool hasBase = base != nullptr;
  // Without a base these are zeroed formats, so later lines can read them without a null test;
  // hasBase decides whether a comparison counts.
  const HB_PARA_FORMAT bf = hasBase ? base->paraFormat.base : HB_PARA_FORMAT{};
  const HB_PARA_FORMAT_EXT bx = hasBase ? base->paraFormat.ext : HB_PARA_FORMAT_EXT{};
  auto differs = [&](WORD mask) { return !hasBase || (f.wFlags & mask) != (bf.wFlags & mask); };

  if (differs(hb::kPfKeepNext)) OnOff(pPr, elem_idx::keepNext, f.wFlags & hb::kPfKeepNext, hasBase);
  if (differs(hb::kPfKeepLines)) OnOff(pPr, elem_idx::keepLines, f.wFlags & hb::kPfKeepLines, hasBase);
  if (differs(hb::kPfPageBreakBefore)) {
    OnOff(pPr, elem_idx::pageBreakBefore, f.wFlags & hb::kPfPageBreakBefore, hasBase);
  }
  // Reduced to a bool before comparing, so only on against off matters. Unlike the OnOff elements,
  // "off" is written without a base too, because the format takes a missing w:widowControl as on.
  const bool widow = (f.wFlags & hb::kPfWidowMask) != 0;
  if (!hasBase || widow != ((bf.wFlags & hb::kPfWidowMask) != 0)) {
    W(pPr, elem_idx::widowControl)->SetAttribute(u"w:val", widow ? u"on" : u"off");
  }
  // Lists: the numId and level the list resolution gave; a list of the
  // style that the paragraph does not have (or that the resolution
  // refused) is switched off.
  if (fx.wListKind >= 2 && listNumId_ != 0) {
    CDomNode* numPr = W(pPr, elem_idx::numPr);
    W(numPr, elem_idx::ilvl)->SetAttribute(u"w:val", Dec(listLevel_));
    W(numPr, elem_idx::numId)->SetAttribute(u"w:val", Dec(listNumId_));
  } else if (hasBase && bx.wListKind >= 2) {
    // A numId of 0 refers to no list, which is how the format removes one that comes from the
    // style.
    CDomNode* numPr = W(pPr, elem_idx::numPr);
    W(numPr, elem_idx::ilvl)->SetAttribute(u"w:val", u"0");
    W(numPr, elem_idx::numId)->SetAttribute(u"w:val", u"0");
  }

  // Borders.
  const WORD sides = f.wBorderFlags & 0x0F;
  const WORD baseSides = hasBase ? (bf.wBorderFlags & 0x0F) : 0;
  bool writeBorders = false;
  // Borders are compared as a whole, leaving out flag bit 0x10: one difference rewrites every
  // side. When neither the paragraph nor the base has a side, differing widths or colours are
  // ignored.
  if (hasBase) {
    const bool same = paraBorderColor_ == base->borderColor &&
                      (f.wBorderFlags & 0xEF) == (bf.wBorderFlags & 0xEF) &&
                      f.wBorderWidth == bf.wBorderWidth && f.wBorderSpace == bf.wBorderSpace;
    writeBorders = !((sides == 0 && baseSides == 0) || same);
  } else {
    writeBorders = sides != 0;
  }
  if (writeBorders) {
    CDomNode* pBdr = W(pPr, elem_idx::pBdr);
    // All four sides are written once w:pBdr exists. An unset side gets an explicit "none", since
    // leaving it out would keep the side of the base.
    auto side = [&](std::int32_t element, bool set) {
      CDomNode* e = W(pBdr, element);
      if (!set) {
        e->SetAttribute(u"w:val", u"none");
        return;
      }
      e->SetAttribute(u"w:val", (f.wBorderFlags & hb::kPbDouble) ? u"double" : u"single");
      const std::int32_t sz = BorderEighths(f.wBorderWidth);
      if (sz != 0) e->SetAttribute(u"w:sz", Dec(sz));
      e->SetAttribute(u"w:space", Dec(SpacePoints(f.wBorderSpace)));
      e->SetAttribute(u"w:color", FormatColorHex(paraBorderColor_));
    };
    side(elem_idx::top, f.wBorderFlags & hb::kPbTop);
    side(elem_idx::left, f.wBorderFlags & hb::kPbLeft);
    side(elem_idx::bottom, f.wBorderFlags & hb::kPbBottom);
    side(elem_idx::right, f.wBorderFlags & hb::kPbRight);
    // Flag 0x80 means no border between paragraphs, as the import sets it.
    if (sides != 0 && !(f.wBorderFlags & hb::kPbNoBetween)) {
      side(elem_idx::between, true);
    } else if (hasBase && baseSides != 0 && !(bf.wBorderFlags & hb::kPbNoBetween)) {
      // Reached when the base draws a line between paragraphs and this paragraph does not; "nil"
      // cancels the inherited one.
      W(pBdr, elem_idx::between)->SetAttribute(u"w:val", u"nil");
    }
  }

  if (!hasBase || paraShadingColor_ != base->shadingColor) WriteShading(pPr, paraShadingColor_);

  // Tabs.
  const bool rtl = (f.wFlags & hb::kPfRightToLeft) != 0;
  const bool baseRtl = hasBase && (bf.wFlags & hb::kPfRightToLeft) != 0;
  // A style's stops are all its own: default stops follow paragraphs only.
  const TabList own = CollectTabs(f, rtl, writingStyles_ ? hb::kTabStopCount : OwnTabStopCount(f, tabInterval_));
  // Each list is mirrored by its own direction, so both hold kinds as written and can be compared
  // directly. A stored kind 1 in a right-to-left paragraph over a left-to-right base becomes 2
  // against 1 and is written anew.
  const TabList inherited = hasBase ? CollectTabs(bf, baseRtl) : TabList{};
  CDomNode* tabs = nullptr;
  // Creates w:tabs with the first stop, so a paragraph whose stops all match the base gets no
  // empty element.
  auto addTab = [&](const char16_t* val, std::int32_t pos) {
    if (tabs == nullptr) tabs = W(pPr, elem_idx::tabs);
    CDomNode* t = W(tabs, elem_idx::tab);
    t->SetAttribute(u"w:val", val);
    t->SetAttribute(u"w:pos", Dec(pos < 0 ? 0 : pos));
  };
  // A right stop at the text's edge is written at the edge (unless the base
  // has it), and keeps the base's stop there.
  std::int32_t edge = -1;
  for (int i = 0; i < own.count; ++i) {
    const HB_TAB_STOP& t = own.tabs[i];
    if (t.bKind == 5) {
      if (paraStyle_ != nullptr) {
        // The stop has no usable position of its own: it stands at the right edge of the cell
        // inside an open table, otherwise of the page entry's text. Until this line runs, edge
        // stays -1.
        edge = (flags_ & kTableOpen) ? CellTextWidth() : TextWidthOfCurrentEntry();
        if (!HasTab(inherited, HB_TAB_STOP{2, static_cast<WORD>(edge)})) addTab(u"right", edge);
      }
      break;
    }
    if (HasTab(inherited, t)) continue;
    const char16_t* val = t.bKind == 2 ? u"right" : t.bKind == 3 ? u"center"
                                                  : t.bKind == 4 ? u"decimal" : u"left";
    // The cast makes positions from 0x8000 up negative, and addTab then writes them as 0: 0xFFF6
    // becomes -10, then 0.
    addTab(val, static_cast<std::int16_t>(t.wPos));
  }
  if (hasBase) {
    // Clears the base's stops that the paragraph lacks. Position alone decides here: a base left
    // stop at 720 is not cleared when the paragraph has a right stop at 720, because the loop
    // above has already written the replacement.
    for (int i = 0; i < inherited.count; ++i) {
      const HB_TAB_STOP& t = inherited.tabs[i];
      if (t.bKind == 5) break;
      bool kept = false;
      for (int j = 0; j < own.count; ++j) {
        if (own.tabs[j].wPos == t.wPos || (own.tabs[j].bKind == 5 && edge == t.wPos)) kept = true;
      }
      if (!kept) addTab(u"clear", static_cast<std::int16_t>(t.wPos));
    }
  }

  if (!hasBase || rtl != baseRtl) OnOff(pPr, elem_idx::bidi, rtl, hasBase);

  // Spacing.
  const bool lineDiffers = !hasBase || f.wLineSpacing != bf.wLineSpacing ||
                           (f.wFlags & hb::kPfExactSpacing) != (bf.wFlags & hb::kPfExactSpacing);
  const bool beforeDiffers = !hasBase || f.sBefore != bf.sBefore;
  const bool afterDiffers = !hasBase || f.sAfter != bf.sAfter;
  // The three settings share one element. An attribute that equals the base is left out and comes
  // from the style, so each has its own test.
  if (lineDiffers || beforeDiffers || afterDiffers) {
    CDomNode* sp = W(pPr, elem_idx::spacing);
    if (beforeDiffers) sp->SetAttribute(u"w:before", Dec(std::max<int>(f.sBefore, 0)));
    if (afterDiffers) sp->SetAttribute(u"w:after", Dec(std::max<int>(f.sAfter, 0)));
    if (lineDiffers) {
      // With the flag set, the low 15 bits are a distance in twips. Otherwise the value is a
      // percentage, turned into 240ths of a line with rounding: 100 gives 240, and 107 gives
      // (25680 + 50) / 100 = 257.
      if (f.wLineSpacing & hb::kLineSpacingTwips) {
        sp->SetAttribute(u"w:line", Dec(f.wLineSpacing & 0x7FFF));
        sp->SetAttribute(u"w:lineRule", (f.wFlags & hb::kPfExactSpacing) ? u"exact" : u"atLeast");
      } else {
        const std::int64_t v = f.wLineSpacing;
        sp->SetAttribute(u"w:line", Dec((v * 240 + 50) / 100));
        sp->SetAttribute(u"w:lineRule", u"auto");
      }
    }
  }

  // Indents.
  const bool leftD = !hasBase || f.sLeft != bf.sLeft;
  const bool rightD = !hasBase || f.sRight != bf.sRight;
  const bool firstD = !hasBase || f.sFirst != bf.sFirst;
  if (leftD || rightD || firstD) {
    CDomNode* ind = W(pPr, elem_idx::ind);
    if (leftD) ind->SetAttribute(u"w:left", Dec(f.sLeft));
    if (rightD) ind->SetAttribute(u"w:right", Dec(f.sRight));
    if (firstD) {
      // The format has no negative first-line indent, so -360 is written as w:hanging 360.
      if (f.sFirst < 0) {
        ind->SetAttribute(u"w:hanging", Dec(-static_cast<std::int32_t>(f.sFirst)));
      } else {
        ind->SetAttribute(u"w:firstLine", Dec(f.sFirst));
      }
    }
  }

  // Alignment.
  const WORD alignMask = hb::kPfAlignMask | hb::kPfRightToLeft | hb::kPfDistributed;
  if (!hasBase || (f.wFlags & alignMask) != (bf.wFlags & alignMask)) {
    WORD align = f.wFlags & hb::kPfAlignMask;
    // In a bidi paragraph w:jc counts left and right along the reading direction, so the two
    // stored values trade places.
    if (rtl && align == hb::kPfAlignRight) align = hb::kPfAlignLeft;
    else if (rtl && align == hb::kPfAlignLeft) align = hb::kPfAlignRight;
    const char16_t* val = u"left";
    if (align == hb::kPfAlignRight) val = u"right";
    else if (align == hb::kPfAlignCentre) val = u"center";
    else if (align == hb::kPfAlignJustify) {
      val = (f.wFlags & hb::kPfDistributed) ? u"mediumKashida" : u"both";
    }
    W(pPr, elem_idx::jc)->SetAttribute(u"w:val", val);
  }
  return true;
}

// Looks in this export's current entry (1-based), then asks the root, and last takes the page
// width less its margins, not below 0. The 64-bit subtraction cannot overflow.
LONG CFExport::TextWidthOfCurrentEntry() const {
  if (currentEntry_ >= 1 && currentEntry_ <= pageEntries_.size()) {
    return pageEntries_[currentEntry_ - 1].textWidth;
  }
  if (root_ != this) return root_->TextWidthOfCurrentEntry();
  return static_cast<LONG>(std::max<std::int64_t>(std::int64_t{pageWidth_} - marginLeft_ - marginRight_, 0));
}

// Serves runs and styles: with styleWritten null, font, colour, position, shading and language
// come from run_ and runExt_, otherwise from the style. Weight, slant, strike, underline, size and
// charset come from f in both cases. The elements follow the schema order of w:rPr, which must be
// kept.
bool CFExport::WriteRunProperties(CDomNode* rPr, const HB_CHAR_FORMAT_FULL& f,
                                  const FE_STYLE* styleWritten, const FE_STYLE* base) {
  if (rPr == nullptr) return false;
  if (base == nullptr) base = paraStyle_;
  // Only a base of type 1 is compared against; with another type the attributes are written as if
  // there were no base.
  const bool cmp = base != nullptr && base->type == 1;
  const HB_CHAR_FORMAT_FULL& bf = base ? base->charFormat : f;
  // A character style writes the attributes it sets (none for mask 0, a
  // style that sets no run property: written in full, the styles based on
  // it would set every attribute); a paragraph style and a run all.
  DWORD mask = 0x1FF;
  // Bits as tested below: 0x1 font, 0x2 size, 0x4 weight, 0x8 italic, 0x10 underline, 0x20
  // strikeout, 0x40 position, 0x80 colour, 0x100 shading.
  if (styleWritten != nullptr) {
    mask = styleWritten->mask & hb::kStyleMaskAll;
    if (styleWritten->type == hb::kStyleParagraph) mask |= hb::kStyleMaskAll;
  }
  const bool cs = IsComplexScript(f.bCharSet);
  const bool baseCs = cmp && IsComplexScript(bf.bCharSet);

  // Fonts.
  DWORD font = 0;
  if (styleWritten != nullptr) {
    font = styleWritten->fontNumber;
  } else if (run_.wFormat >= 1 && run_.wFormat <= blockFonts_.size()) {
    font = blockFonts_[run_.wFormat - 1u];
  }
  const std::vector<FE_FONT>& fonts = root_->fonts_;
  if (font != 0 && font <= fonts.size() && ((mask & 0x1) || cs) &&
      !(cmp && base->fontNumber == font && baseCs == cs)) {
    CDomNode* e = W(rPr, elem_idx::rFonts);
    const std::u16string& name = fonts[font - 1].name;
    e->SetAttribute(u"w:ascii", name);
    e->SetAttribute(u"w:hAnsi", name);
    e->SetAttribute(u"w:eastAsia", name);
    e->SetAttribute(u"w:cs", name);
  }
  if ((mask & 0x4) && (!cmp || f.sWeight != bf.sWeight)) {
    // Only 700 counts as bold. Any other weight that differs from the base is written as an
    // explicit off.
    const bool bold = f.sWeight == 700;
    OnOff(rPr, elem_idx::b, bold, true);
    // Complex-script text reads bCs in place of b. A style sets both, since its runs may be of
    // either sort.
    if (cs || styleWritten != nullptr) OnOff(rPr, elem_idx::bCs, bold, true);
  }
  if ((mask & 0x8) && (!cmp || f.bItalic != bf.bItalic)) {
    OnOff(rPr, elem_idx::i, f.bItalic != 0, true);
    if (cs || styleWritten != nullptr) OnOff(rPr, elem_idx::iCs, f.bItalic != 0, true);
  }
  if ((mask & 0x20) && (!cmp || f.bStrikeOut != bf.bStrikeOut)) {
    OnOff(rPr, elem_idx::strike, f.bStrikeOut != 0, true);
  }
  if (styleWritten == nullptr && (runExt_.bFlags & hb::kRunExtNoProof)) W(rPr, elem_idx::noProof);
  const COLORREF runColor = run_.crText;
  const COLORREF color = styleWritten ? styleWritten->color : runColor;
  if ((mask & 0x80) && (!cmp || color != base->color)) {
    W(rPr, elem_idx::color)->SetAttribute(u"w:val", FormatColorHex(color));
  }
  const SHORT runPosition = run_.sVertPos;
  const SHORT position = styleWritten ? styleWritten->vertPos : runPosition;
  // A character style that sets its position keeps setting it, also to 0;
  // against a paragraph style the position is a difference like the rest.
  const bool characterStyle = styleWritten != nullptr && styleWritten->type == hb::kStyleCharacter;
  // Against a comparable base every difference is written, also a return to 0. The sign survives
  // the division, so -60 gives -6, lowered by 3 points.
  if ((mask & 0x40) && (cmp ? position != base->vertPos : (position != 0 || characterStyle))) {
    W(rPr, elem_idx::position)->SetAttribute(u"w:val", Dec(position / 10));
  }
  if ((mask & 0x2) && (!cmp || f.sHeight != bf.sHeight)) {
    const std::u16string size = Dec(std::abs(static_cast<int>(f.sHeight)) / 10);
    W(rPr, elem_idx::sz)->SetAttribute(u"w:val", size);
    if (cs || styleWritten != nullptr) W(rPr, elem_idx::szCs)->SetAttribute(u"w:val", size);
  }
  if ((mask & 0x10) && (!cmp || f.bUnderline != bf.bUnderline)) {
    const BYTE u = f.bUnderline;
    const char16_t* val = nullptr;
    // The 0x4 bit is tested before the exact values, so 5 gives "words" and never falls through to
    // "single".
    if (u & 0x4) val = u"words";  // the import stores kind 5
    else if (u == 1) val = u"single";
    else if (u == 2) val = u"double";
    else if (u == 8) val = u"wave";
    if (val != nullptr) {
      // A kind with no match, 0 among them, becomes "none" where an underline could be inherited,
      // and is left out otherwise.
      W(rPr, elem_idx::u)->SetAttribute(u"w:val", val);
    } else if (base != nullptr || characterStyle) {
      W(rPr, elem_idx::u)->SetAttribute(u"w:val", u"none");
    }
  }
  const COLORREF runShading = run_.crShading;
  const COLORREF shading = styleWritten ? styleWritten->shading : runShading;
  if ((mask & 0x100) && (!cmp || shading != base->shading)) WriteShading(rPr, shading);
  // Not tied to the mask: a character style that sets no attribute still states its direction when
  // there is no comparable base.
  if (!cmp || cs != baseCs) OnOff(rPr, elem_idx::rtl, cs, true);
  std::u16string tag;
  if (styleWritten == nullptr) {
    if (runExt_.wLanguage != 0 && GetLanguageTag(runExt_.wLanguage, tag)) {
      CDomNode* lang = W(rPr, elem_idx::lang);
      lang->SetAttribute(u"w:val", tag);
      lang->SetAttribute(u"w:eastAsia", tag);
      lang->SetAttribute(u"w:bidi", tag);
    }
  } else if (base == nullptr) {
    CDomNode* lang = W(rPr, elem_idx::lang);
    lang->SetAttribute(u"w:val", u"x-none");
    lang->SetAttribute(u"w:eastAsia", u"x-none");
    lang->SetAttribute(u"w:bidi", u"x-none");
  }
  return true;
}
