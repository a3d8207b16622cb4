// Sections of the main document: w:sectPr read in the pre-scan, the sections
// settled at the end of the pre-scan, finished into host section records, and
// followed through the content pass.
#include <algorithm>

#include "import/cfimport.h"
#include "import/number_formats.h"
#include "runtime/error.h"
#include "xml/attr_values.h"
#include "xml/name_tables.h"
#include "xml/tokens.h"

namespace {

std::int64_t ClampTo(std::int64_t value, std::int64_t low, std::int64_t high) {
  return std::clamp(value, low, high);
}

// Values outside the 16-bit range saturate rather than wrap: 40000 becomes 32767, where a plain
// cast would give a negative measure. ToLong does the same for 32 bits.
SHORT ToShort(std::int64_t value) { return static_cast<SHORT>(ClampTo(value, -32768, 32767)); }
LONG ToLong(std::int64_t value) { return static_cast<LONG>(ClampTo(value, INT32_MIN, INT32_MAX)); }

// The position in this table is the value stored in FI_SECTION::type, and Finish tests those
// numbers directly, so reordering the names changes which sections start a new page.
constexpr std::u16string_view kSectionTypes[5] = {u"continuous", u"evenPage", u"nextColumn",
                                                   u"nextPage", u"oddPage"};

}  // namespace

// Gives the host blocks usable values before Finish runs; Finish rebuilds both blocks from empty
// ones.
FI_SECTION::FI_SECTION() {
  border.crLeft = border.crTop = border.crRight = border.crBottom = hb::kColorAuto;
  page.wColumns = 1;
}

void FI_SECTION::SetPageNumberFormat(std::int32_t index) {
  pageNumberFormat = (index < 0 || index > 62 || index == 5 || index == 48) ? 13 : index;
}

// Needs all children of the sectPr to have been read. It first settles the measures in the section
// itself, since UpdateTextWidth and EndScanBody read them later, and then derives the host blocks
// from the settled values.
void FI_SECTION::Finish(std::uint32_t pageBorderFlags) {
  marginLeft = std::max<std::int64_t>(marginLeft, 0);
  marginTop = std::max<std::int64_t>(marginTop, 0);
  marginRight = std::max<std::int64_t>(marginRight, 0);
  marginBottom = std::max<std::int64_t>(marginBottom, 0);
  // Negative margins are already zero here, so the sum is a true total. Margins that leave no room
  // are both dropped: on a width of 12240, 7000 and 6000 add up to 13000 and become 0 and 0.
  if (marginLeft + marginRight >= pageWidth) marginLeft = marginRight = 0;
  if (marginTop + marginBottom >= pageHeight) marginTop = marginBottom = 0;
  // A header or footer distance must stay within the upper or lower half of the page. At a height
  // of 15840 the half is 7920, so 8000 falls back to 720; at a height of 1200 the half is 600, 720
  // would not fit either, and the distance becomes 0.
  const std::int64_t half = pageHeight / 2;
  if (headerDistance >= half) headerDistance = half > 720 ? 720 : 0;
  if (footerDistance >= half) footerDistance = half > 720 ? 720 : 0;
  // Zero columns remain when unequal columns were announced but no usable col element followed.
  // The section then becomes a single equal column, which also keeps later divisions and array
  // sizes valid.
  if (columns == 0) {
    columns = 1;
    flags |= 0x2;
  }

  head = HB_SECTION{};
  head.wParts = 0;
  head.sHeaderDist = head.sHeaderDistFirst = ToShort(headerDistance);
  head.sFooterDist = head.sFooterDistFirst = ToShort(footerDistance);
  head.lPageWidth = ToLong(pageWidth);
  head.lPageHeight = ToLong(pageHeight);
  head.sMarginLeft = ToShort(marginLeft);
  head.sMarginTop = ToShort(marginTop);
  head.sMarginRight = ToShort(marginRight);
  head.sMarginBottom = ToShort(marginBottom);
  DWORD pageFlags = orientation == 0 ? hb::kSfLandscape : hb::kSfPortrait;
  // evenPage, nextPage and oddPage begin a new page; continuous and nextColumn both count as
  // continuous.
  pageFlags |= (type == 1 || type == 3 || type == 4) ? hb::kSfNewPage : hb::kSfContinuous;

  head.dwTotalSize += sizeof(HB_SECTION_PAGE);
  columns = std::max(columns, 1);
  page = HB_SECTION_PAGE{};
  page.wColumns = static_cast<WORD>(columns);
  // A single column counts as equal whatever flag 0x2 says, so no width or spacing arrays are
  // announced for it.
  if (columns == 1) {
    pageFlags |= hb::kSfEqualColumns;
  } else {
    if (flags & 0x4) page.wSeparator = 15;
    if (flags & 0x2) {
      page.lSpacing = ToLong(columnSpaces[0]);
      pageFlags |= hb::kSfEqualColumns;
    } else {
      // Room for n widths and n - 1 spacings of four bytes each: three columns give 3 * 8 - 4 = 20
      // bytes, that is 12 for widths and 8 for spacings. BuildSectionRecords fills the arrays with
      // the same counts.
      head.dwTotalSize += static_cast<DWORD>(columns) * 8 - 4;
      head.wParts |= hb::kSpColumnWidths | hb::kSpColumnSpacings;
    }
  }
  head.wParts |= hb::kSpPageBorder;
  head.dwTotalSize += sizeof(HB_PAGE_BORDER);
  border = HB_PAGE_BORDER{};
  // A value with any bit in its top byte is not a plain RGB colour and is written as automatic.
  const auto color = [](const FI_BORDER& b) { return (b.color & 0xFF000000u) ? hb::kColorAuto : b.color; };
  // The sides are stored in the order top, left, bottom, right, while the host block goes left,
  // top, right, bottom, hence the crossed indexes.
  const FI_BORDER& left = pageBorders.sides[1];
  const FI_BORDER& top = pageBorders.sides[0];
  const FI_BORDER& right = pageBorders.sides[3];
  const FI_BORDER& bottom = pageBorders.sides[2];
  border.sWidthLeft = ToShort(left.WidthInTwips(true));
  border.sWidthTop = ToShort(top.WidthInTwips(true));
  border.sWidthRight = ToShort(right.WidthInTwips(true));
  border.sWidthBottom = ToShort(bottom.WidthInTwips(true));
  border.sSpaceLeft = ToShort(left.space);
  border.sSpaceTop = ToShort(top.space);
  border.sSpaceRight = ToShort(right.space);
  border.sSpaceBottom = ToShort(bottom.space);
  border.crLeft = color(left);
  border.crTop = color(top);
  border.crRight = color(right);
  border.crBottom = color(bottom);
  DWORD borderFlags = pageBorderFlags;
  // Display 0, all pages, adds no bit to the flags passed in.
  if (pageBorderDisplay == 1) borderFlags |= 0x8;
  else if (pageBorderDisplay == 2) borderFlags |= 0x10;
  if (pageBorderOffsetFrom == 1) borderFlags |= 0x1;
  border.dwFlags = borderFlags;
  pageFlags |= (flags & 0x8) ? hb::kSfRestartPages : 0x800;
  head.dwFlags = pageFlags;
}

void FI_SECTION::Assign(const FI_SECTION& other) { *this = other; }

// Shared by StartSectPr and by EndScanBody, which uses it for a body without section properties.
// The caller has to run Finish afterwards.
void CFImport::NewSection() {
  const std::size_t index = m_sections.size();
  m_sections.emplace_back();
  // Taken after the vector has grown, since growth may move the elements and leave an earlier
  // reference dangling.
  FI_SECTION& s = m_sections.back();
  m_sectionIndex = static_cast<std::int32_t>(index);
  s.number = static_cast<std::int32_t>(index + 1);
  s.carrier = m_paragraphElement;
  m_flags |= kFlagSectionParagraph;
  // The start number carries over from the section before, but the restart flag 0x8 does not:
  // after a section starting at 5, the next one holds 5 and still continues the numbering unless
  // it gives a start of its own.
  if (index > 0) s.pageNumberStart = m_sections[index - 1].pageNumberStart;
}

void CFImport::StartSectPr() {
  // More sections than the host's 16-bit count cannot be written.
  if (m_sections.size() >= 0xFFFF) ThrowFilterError(flt::error::kGeneralFailure);
  NewSection();
  PushHandlerPair(&CFImport::StartSectPrChild, &CFImport::EndSectPr);
}

void CFImport::EndSectPr() {
  if (!m_sections.empty()) m_sections.back().Finish(m_pageBorderFlags);
}

// Works on the section StartSectPr has just appended, so it may run only between that call and
// EndSectPr. Elements and attributes outside the Word namespaces are skipped, apart from the
// relationship id of a header or footer reference.
void CFImport::StartSectPrChild() {
  if (!IsWordNamespace(NamespaceIndex())) return;
  FI_SECTION& s = m_sections.back();
  const auto wordAttribute = [this]() { return IsWordNamespace(m_cursor.namespaceIndex); };
  switch (ElementIndex()) {
    case elem_idx::type:
      while (NextAttribute()) {
        if (!wordAttribute() || m_cursor.attributeIndex != attr_idx::val) continue;
        // An unknown name matches nothing and leaves the type as it was, nextPage by default.
        for (std::int32_t i = 0; i < 5; ++i) {
          if (kSectionTypes[i] == m_cursor.value) s.type = i;
        }
      }
      break;
    case elem_idx::pgSz:
      while (NextAttribute()) {
        if (!wordAttribute()) continue;
        const std::int32_t a = m_cursor.attributeIndex;
        std::uint32_t value = 0;
        if (a == attr_idx::w || a == attr_idx::h) {
          // A zero or unreadable size keeps the default page dimension, whereas an unreadable
          // margin below becomes 0.
          if (ParseTwipsMeasure(m_cursor.value, value) && value != 0) {
            (a == attr_idx::w ? s.pageWidth : s.pageHeight) = value;
          }
        } else if (a == attr_idx::orient) {
          if (m_cursor.value == u"landscape") s.orientation = 0;
          else if (m_cursor.value == u"portrait") s.orientation = 1;
        }
      }
      break;
    case elem_idx::pgMar:
      while (NextAttribute()) {
        if (!wordAttribute()) continue;
        const std::int32_t a = m_cursor.attributeIndex;
        if (a == attr_idx::header || a == attr_idx::footer) {
          std::uint32_t value = 0;
          if (!ParseTwipsMeasure(m_cursor.value, value)) value = 0;
          (a == attr_idx::header ? s.headerDistance : s.footerDistance) = value;
          continue;
        }
        std::int32_t value = 0;
        // Margins are read as signed values; Finish later raises negative ones to 0.
        if (!ParseSignedTwipsMeasure(m_cursor.value, value)) value = 0;
        if (a == attr_idx::left) s.marginLeft = value;
        else if (a == attr_idx::top) s.marginTop = value;
        else if (a == attr_idx::right) s.marginRight = value;
        else if (a == attr_idx::bottom) s.marginBottom = value;
      }
      break;
    case elem_idx::cols: {
      // Starts from the default flag, so a cols element without equalWidth means equal columns.
      bool equal = (s.flags & 0x2) != 0;
      while (NextAttribute()) {
        if (!wordAttribute()) continue;
        const std::int32_t a = m_cursor.attributeIndex;
        if (a == attr_idx::num) {
          std::int32_t n = 0;
          if (!ParseInt32(m_cursor.value, n) || n < 1) n = 1;
          // 45 is the length of the width and spacing arrays, which the column count indexes.
          s.columns = std::min(n, 45);
        } else if (a == attr_idx::space) {
          std::uint32_t value = 0;
          if (!ParseTwipsMeasure(m_cursor.value, value)) value = 0;
          s.columnSpaces[0] = value;
        } else if (a == attr_idx::equalWidth || a == attr_idx::sep) {
          bool on = true;
          if (!ParseOnOff(m_cursor.value, on)) on = true;
          const std::uint32_t bit = a == attr_idx::equalWidth ? 0x2 : 0x4;
          if (on) s.flags |= bit;
          else s.flags &= ~bit;
          if (a == attr_idx::equalWidth) equal = on;
        }
      }
      // Decided after all attributes are read, so their order does not matter. For unequal columns
      // the num value is discarded and the count restarts at 0, because ReadColumn counts the col
      // elements itself.
      if (!equal) {
        s.columns = 0;
        PushHandler(&CFImport::ReadColumn);
      }
      break;
    }
    case elem_idx::headerReference:
    case elem_idx::footerReference: {
      const bool header = ElementIndex() == elem_idx::headerReference;
      std::int32_t kind = -1;
      std::u16string id;
      while (NextAttribute()) {
        if (wordAttribute() && m_cursor.attributeIndex == attr_idx::type) {
          const std::u16string& v = m_cursor.value;
          // A missing or unknown type leaves kind negative, and the reference is dropped below.
          kind = v == u"default" ? 0 : v == u"even" ? 1 : v == u"first" ? 2 : -1;
        } else if ((m_cursor.namespaceIndex == ns_idx::kRelationships ||
                    m_cursor.namespaceIndex == ns_idx::kStrictRelationships) &&
                   m_cursor.attributeIndex == attr_idx::id) {
          id = m_cursor.value;
        }
      }
      if (kind < 0 || id.empty()) break;
      // Even-page references count only when the even-and-odd setting is on, so that flag must be
      // set before the sections are read.
      if (kind == 1 && !(m_flags & kFlagEvenAndOddHeaders)) break;
      std::size_t position = 0;
      if (!FindRelationshipById(id, position)) break;
      const FI_RELATIONSHIP& rel = m_relationships[position];
      const bool typeOk = header ? (rel.type == rt_idx::kHeader || rel.type == rt_idx::kStrictHeader)
                                 : (rel.type == rt_idx::kFooter || rel.type == rt_idx::kStrictFooter);
      if (rel.mode != 1 || !typeOk || rel.target.empty()) break;
      // A copy is resolved, which leaves the target in the relationship list as it was read.
      std::u16string target = rel.target;
      ResolveTargetPath(target);
      // Indexed by kind (default, even, first) and giving the slot numbers of FI_SECTION_STORIES:
      // a default footer is kind 0 and goes to slot 3. A later reference to the same slot replaces
      // the earlier one.
      static constexpr std::int32_t kHeaderSlots[3] = {1, 0, 4};
      static constexpr std::int32_t kFooterSlots[3] = {3, 2, 5};
      s.partNames[(header ? kHeaderSlots : kFooterSlots)[kind]] = target;
      break;
    }
    case elem_idx::pgNumType:
      while (NextAttribute()) {
        if (!wordAttribute()) continue;
        if (m_cursor.attributeIndex == attr_idx::start) {
          std::int32_t value = 0;
          // An unreadable start counts as 0 and still restarts the numbering.
          if (!ParseInt32(m_cursor.value, value)) value = 0;
          s.pageNumberStart = value;
          s.flags |= 0x8;
        } else if (m_cursor.attributeIndex == attr_idx::fmt) {
          s.SetPageNumberFormat(FindNumberFormat(m_cursor.value));
        }
      }
      break;
    case elem_idx::pgBorders:
      StartPageBorders();
      break;
    case elem_idx::titlePg:
      if (ReadOnOffVal()) s.flags |= 0x1;
      else s.flags &= ~0x1u;
      break;
    default:
      break;
  }
}

void CFImport::StartPageBorders() {
  FI_SECTION& s = m_sections.back();
  // A repeated pgBorders element starts afresh, so nothing of an earlier one survives in the
  // border set or its options.
  s.pageBorders.Init(109);
  s.pageBorderDisplay = 0;
  s.pageBorderOffsetFrom = 1;
  s.pageBorderZOrder = 1;
  while (NextAttribute()) {
    if (!IsWordNamespace(m_cursor.namespaceIndex)) continue;
    const std::u16string& v = m_cursor.value;
    switch (m_cursor.attributeIndex) {
      case attr_idx::display:
        if (v == u"allPages") s.pageBorderDisplay = 0;
        else if (v == u"firstPage") s.pageBorderDisplay = 1;
        else if (v == u"notFirstPage") s.pageBorderDisplay = 2;
        break;
      case attr_idx::offsetFrom:
        if (v == u"page") s.pageBorderOffsetFrom = 0;
        else if (v == u"text") s.pageBorderOffsetFrom = 1;
        break;
      case attr_idx::zOrder:
        if (v == u"back") s.pageBorderZOrder = 0;
        else if (v == u"front") s.pageBorderZOrder = 1;
        break;
      default:
        break;
    }
  }
  // The sides are collected in a scratch set whose style -2 means not given; EndPageBorders relies
  // on that mark to tell which sides to take over.
  m_borderScratch.Init(-2);
  PushHandlerPair(&CFImport::ReadBorderSide, &CFImport::EndPageBorders);
}

void CFImport::EndPageBorders() {
  FI_SECTION& s = m_sections.back();
  for (std::int32_t side = 0; side < 4; ++side) {
    FI_BORDER& b = m_borderScratch.sides[side];
    const COLORREF theme = ResolveThemeColor(b.themeColor, b.themeShade, b.themeTint);
    // A theme colour that resolves to a plain RGB value replaces the explicit one; otherwise the
    // explicit colour stays. This has to happen before the side is copied.
    if ((theme & 0xFF000000u) == 0) b.color = theme;
    if (b.style != -2) s.pageBorders.sides[side] = b;
  }
}

// Active only for unequal columns. s.columns is both the count so far and the next free index: a
// col of width 5000 and space 400 followed by one of width 3000 gives widths 5000 and 3000, spaces
// 400 and 0, and a count of 2.
void CFImport::ReadColumn() {
  if (!IsWordElement(elem_idx::col)) return;
  FI_SECTION& s = m_sections.back();
  bool hasWidth = false;
  std::uint32_t width = 0;
  std::uint32_t space = 0;
  while (NextAttribute()) {
    if (!IsWordNamespace(m_cursor.namespaceIndex)) continue;
    if (m_cursor.attributeIndex == attr_idx::w) {
      hasWidth = ParseTwipsMeasure(m_cursor.value, width);
    } else if (m_cursor.attributeIndex == attr_idx::space) {
      if (!ParseTwipsMeasure(m_cursor.value, space)) space = 0;
    }
  }
  // A column without a readable width takes no place, and columns beyond the 45th are ignored
  // because the arrays end there.
  if (!hasWidth || s.columns >= 45) return;
  s.columnWidths[s.columns] = width;
  s.columnSpaces[s.columns] = space;
  ++s.columns;
}

// Must be called again whenever the section index, the story kind or the current text box changes,
// as the result depends on all three.
void CFImport::UpdateTextWidth() {
  if (m_sections.empty()) {
    m_textWidth = 0;
    return;
  }
  const std::size_t index =
      std::min(static_cast<std::size_t>(std::max(m_sectionIndex, 0)), m_sections.size() - 1);
  const FI_SECTION& s = m_sections[index];
  std::int64_t width = std::max<std::int64_t>(s.pageWidth - s.marginRight - s.marginLeft, 0);
  if (m_storyKind == kStoryMain && s.columns > 1) {
    // Default page and margins leave 12240 - 2880 = 9360; two equal columns with a gap of 720 then
    // get (9360 - 720) / 2 = 4320 each. Unequal columns have no common width and give 0. Gaps
    // wider than the page make the result negative, which the final clamp turns into 0.
    width = (s.flags & 0x2) ? (width - (s.columns - 1) * s.columnSpaces[0]) / s.columns : 0;
  } else if ((m_storyKind == kStoryMainTextBox || m_storyKind == kStoryHeaderTextBox) &&
             m_drawing.textBox != nullptr) {
    // Inside a text box the frame's inner width replaces the page width; ReplayTextBox works it
    // out before the content is read.
    width = std::max<std::int32_t>(m_drawing.textBox->width, 0);
  }
  m_textWidth = static_cast<std::int32_t>(ClampTo(width, 0, INT32_MAX));
}

// Closes the current section at the story's present character count and, unless it is the last,
// opens the next one a character later. With 100 characters in section 1, its end is 100 and
// section 2 starts at 101.
void CFImport::AdvanceSection(bool last) {
  m_flags &= ~kFlagSectionParagraph;
  if (m_sections.empty()) return;
  const DWORD count = m_story->CharCount();
  const std::size_t index = static_cast<std::size_t>(m_sectionIndex);
  if (index < m_sections.size()) m_sections[index].end = count;
  if (!sectionPositions.empty()) sectionPositions.back().last = count;
  if (last || index + 1 >= m_sections.size()) return;
  ++m_sectionIndex;
  m_sections[index + 1].start = count + 1;
  // Comes after the index has moved on, since the width is taken from the section the index points
  // to.
  UpdateTextWidth();
  // index is zero-based and section numbers start at 1, so the next section is index + 2. Its last
  // position stays 0 until the following call fills it in.
  sectionPositions.push_back({static_cast<WORD>(index + 2), count + 1, 0});
}

void CFImport::EndScanBody() {
  m_lastParagraphElement = m_paragraphElement;
  m_flags &= ~kFlagSectionParagraph;
  if (m_storyKind != kStoryMain) return;
  // A body without any sectPr still gets one section with default values, so the code below can
  // rely on a first and a last section.
  if (m_sections.empty()) {
    NewSection();
    m_sections.back().Finish(m_pageBorderFlags);
  }
  // The last section reaches to the end of the body, so its carrier is the final paragraph even if
  // its sectPr was met earlier.
  m_sections.back().carrier = m_lastParagraphElement;
  const FI_SECTION& first = m_sections.front();
  // The document head takes its page size and margins from the first section, after Finish has
  // settled them.
  HB_DOCDATA_HEAD& head = m_docData.Head();
  head.lPageWidth = ToLong(first.pageWidth);
  head.lPageHeight = ToLong(first.pageHeight);
  head.sMarginLeft = ToShort(first.marginLeft);
  head.sMarginTop = ToShort(first.marginTop);
  head.sMarginRight = ToShort(first.marginRight);
  head.sMarginBottom = ToShort(first.marginBottom);
  // The header and footer references of every section, for their reading.
  m_sectionStories.clear();
  for (const FI_SECTION& s : m_sections) {
    FI_SECTION_STORIES stories;
    stories.number = s.number;
    stories.pageHeight = static_cast<std::int32_t>(ClampTo(s.pageHeight, 0, INT32_MAX));
    stories.titlePage = (s.flags & 0x1) != 0;
    for (std::int32_t slot = 0; slot < FI_SECTION_STORIES::kSlots; ++slot) {
      stories.partNames[slot] = s.partNames[slot];
    }
    m_sectionStories.push_back(stories);
  }
  // NewSection above may have set the flag again.
  m_flags &= ~kFlagSectionParagraph;
  // The pre-scan leaves the index at the last section; the content pass starts over at the first
  // and moves on through AdvanceSection.
  m_sectionIndex = 0;
}

// Needs finished sections, and the header and footer decisions already entered in
// m_sectionStories, which runs parallel to m_sections.
void CFImport::BuildSectionRecords(std::vector<FI_SECTION_RECORD>& records) {
  records.clear();
  records.reserve(m_sections.size());
  for (std::size_t i = 0; i < m_sections.size(); ++i) {
    FI_SECTION& s = m_sections[i];
    FI_SECTION_RECORD r;
    r.number = static_cast<WORD>(s.number);
    r.options = (s.flags & 0x1) ? 1 : 0;
    r.head = s.head;
    r.page = s.page;
    r.border = s.border;
    if (r.head.wParts & hb::kSpColumnWidths) {
      for (std::int32_t c = 0; c < s.columns; ++c) {
        r.columnWidths.push_back(ToLong(s.columnWidths[c]));
        // The last column has no gap after it, so its spacing is left out, matching the size
        // Finish reckoned with.
        if (c + 1 < s.columns) r.columnSpacings.push_back(ToLong(s.columnSpaces[c]));
      }
    }
    if (i < m_sectionStories.size()) {
      const FI_SECTION_STORIES& st = m_sectionStories[i];
      for (std::int32_t slot = 0; slot < FI_SECTION_STORIES::kSlots; ++slot) {
        if (st.hasStory[slot]) r.resolvedSlots |= kStorySlotBit[slot];
        if (st.link[slot]) r.head.dwFlags |= kStoryLinkBit[slot];
      }
      // A story number of 0 means the section's own story, otherwise it names the section whose
      // story is shown. The even-page links go into fields of the record rather than the host
      // head.
      r.head.wLinkHeader = static_cast<WORD>(st.storyNumber[kStoryHeader]);
      r.head.wLinkHeaderFirst = static_cast<WORD>(st.storyNumber[kStoryFirstHeader]);
      r.head.wLinkFooter = static_cast<WORD>(st.storyNumber[kStoryFooter]);
      r.head.wLinkFooterFirst = static_cast<WORD>(st.storyNumber[kStoryFirstFooter]);
      r.evenHeaderLink = static_cast<WORD>(st.storyNumber[kStoryEvenHeader]);
      r.evenFooterLink = static_cast<WORD>(st.storyNumber[kStoryEvenFooter]);
    }
    for (std::int32_t slot = 0; slot < kStorySlotCount; ++slot) r.slots[slot] = s.slots[slot];
    // Replaces the total that Finish added up with the record's own figure.
    r.head.dwTotalSize = r.FixedSize();
    records.push_back(std::move(r));
  }
}
