// The main document's two passes and the root, document and body handlers.
#include "import/cfimport.h"
#include "import/property_names.h"
#include "runtime/error.h"
#include "xml/attr_values.h"
#include "xml/name_tables.h"
#include "xml/tokens.h"

void CFImport::ReadMainDocument(std::int32_t pass) {
  if (m_partState != kStateIdle) ThrowFilterError(flt::error::kGeneralFailure);
  m_storyKind = kStoryMain;
  if (pass == kStatePreScan) {
    m_sections.clear();
    m_tableLevels.clear();
    m_scanTables.clear();
    m_paragraphElement = 0;
  } else if (pass == kStateContentPass) {
    m_story = m_mainStory.get();
    m_story->SetMainStory(true);
    m_story->SetMarkRecord(&m_docData);
    m_sectionIndex = 0;
    sectionPositions.assign(1, FI_SECTION_POSITION{1, 1, 0});
    if (!m_sections.empty()) m_sections.front().start = 1;
    ResetParagraphState();
    ResetParagraphFormatExtension();
  }
  m_partState = pass;
  Part part;
  if (!OpenPart(m_wellKnown[kPartMainDocument].name, part)) {
    m_partState = kStateIdle;
    ThrowFilterError(flt::error::kGeneralFailure);
  }
  // Each pass inflates the part again as it reads: holding the inflated
  // bytes across the passes would cost far more memory than the package.
  // The pre-scan declines most of the body, which the lean scanner passes
  // over far faster than the full reader; the content pass is read by the
  // full reader, which judges the part's well-formedness.
  InstallRootHandler(&CFImport::StartDocumentRoot);
  if (pass == kStatePreScan) {
    m_mainTagsChecked = ParsePart(part, true);
  } else {
    // Read to its end by the first look, the part's sum has matched.
    ParsePart(part, false, m_mainTagsChecked, m_mainTagsChecked);
  }
  if ((m_parseFlags & (kParseRootSeen | kParseBodySeen)) != (kParseRootSeen | kParseBodySeen)) {
    ThrowFilterError(flt::error::kBadInput);
  }
  if (pass == kStateContentPass) {
    FlushPendingParagraphs();
    ReplayTextBoxes(kStoryMainTextBox, m_mainBlocks);
  }
}

void CFImport::StartDocumentRoot() {
  if (!IsWordElement(elem_idx::document)) ThrowFilterError(flt::error::kBadInput);
  if (m_parseFlags & kParseRootSeen) return;
  m_parseFlags |= kParseRootSeen;
  // Consuming the attributes records the root's namespace declarations.
  while (NextAttribute()) {
  }
  PushHandler(&CFImport::StartDocumentChild);
}

void CFImport::StartDocumentChild() {
  if (IsWordElement(elem_idx::background)) {
    if (m_partState != kStateContentPass) return;
    while (NextAttribute()) {
      if (!IsWordNamespace(m_cursor.namespaceIndex)) continue;
      switch (m_cursor.attributeIndex) {
        case attr_idx::color: {
          COLORREF color = 0;
          if (ParseHexColorOrAuto(m_cursor.value, color)) m_background.patternColor = color;
          break;
        }
        case attr_idx::themeColor:
          m_background.themeColor = props::ThemeColorSlot(m_cursor.value);
          break;
        case attr_idx::themeShade:
          m_background.themeShade = props::HexByte(m_cursor.value);
          break;
        case attr_idx::themeTint:
          m_background.themeTint = props::HexByte(m_cursor.value);
          break;
        default:
          break;
      }
    }
    PushHandlerPair(&CFImport::StartBackgroundChild, &CFImport::ReadBackgroundColor);
    return;
  }
  if (IsWordElement(elem_idx::body)) {
    if (m_parseFlags & kParseBodySeen) return;
    m_parseFlags |= kParseBodySeen;
    BeginStoryTables();
    if (m_partState == kStatePreScan) PushHandlerPair(&CFImport::ScanBodyChild, &CFImport::EndScanBody);
    else PushHandlerPair(&CFImport::StartBodyChild, &CFImport::EndBody);
    return;
  }
  // Any other child is ignored with its subtree.
}

void CFImport::StartBackgroundChild() {
  // A background given by a drawing: no solid page colour.
  m_background.pattern = -1;
}

void CFImport::StartBodyChild() {
  if (IsWordElement(elem_idx::sectPr)) return;
  if (IsWordElement(elem_idx::altChunk)) {
    MarkHandled();
    return;
  }
  StartBlockLevelContent();
}

void CFImport::StartStoryChild() {
  if (IsWordElement(elem_idx::altChunk)) {
    MarkHandled();
    return;
  }
  StartBlockLevelContent();
}

void CFImport::StartHeaderFooterRoot() {
  if (m_storyKind != kStoryHeaderFooter || (m_parseFlags & kParseRootSeen)) return;
  const bool header = IsWordElement(elem_idx::hdr) && (m_slot == 0 || m_slot == 1 || m_slot == 4);
  const bool footer = IsWordElement(elem_idx::ftr) && (m_slot == 2 || m_slot == 3 || m_slot == 5);
  if (!header && !footer) return;
  m_parseFlags |= kParseRootSeen;
  while (NextAttribute()) {
  }
  BeginStoryTables();
  if (m_partState == kStatePreScan) PushHandlerPair(&CFImport::ScanStoryChild, &CFImport::EndScanBody);
  else PushHandlerPair(&CFImport::StartStoryChild, &CFImport::EndBody);
}

void CFImport::StartTextBoxRoot() {
  const bool accepted =
      ElementIndex() == elem_idx::txbxContent &&
      (NamespaceIndex() == ns_idx::kWordMain || NamespaceIndex() == ns_idx::kStrictWordMain ||
       NamespaceIndex() == ns_idx::kWord2006);
  if (!accepted) ThrowFilterError(flt::error::kInvalidContent);
  m_parseFlags |= kParseRootSeen;
  BeginStoryTables();
  if (m_partState == kStatePreScan) {
    PushHandlerPair(&CFImport::ScanStoryChild, &CFImport::EndScanBody);
  } else {
    while (NextAttribute()) {
    }
    PushHandlerPair(&CFImport::StartStoryChild, &CFImport::EndBody);
  }
}

void CFImport::ReadBackgroundColor() {
  // Without a drawing background the page colour is the pattern colour; an
  // automatic or unset colour gives no page colour.
  COLORREF color = 0x80000000u;
  if (m_background.pattern != -1) color = m_background.patternColor;
  m_backgroundColor = (color & 0xFF000000u) ? 0x80000000u : color;
  m_docData.Head().crPage = m_backgroundColor;
}

bool FI_HEADER_FOOTER_WALK::Resolve(std::vector<FI_SECTION_STORIES>& sections, std::size_t index,
                                    std::int32_t slot) {
  FI_SECTION_STORIES& s = sections[index];
  const std::u16string& name = s.partNames[slot];
  if (name.empty()) return false;
  if ((slot == 4 || slot == 5) && !s.titlePage) {
    // A first-page reference without a title page serves the next section
    // when that one has none of its own.
    if (index + 1 < sections.size() && sections[index + 1].partNames[slot].empty()) {
      sections[index + 1].partNames[slot] = name;
    }
    s.partNames[slot].clear();
    return false;
  }
  const auto it = m_entries[slot].find(name);
  if (it == m_entries[slot].end()) return true;
  const Entry& entry = it->second;
  // The walk back stops at the nearest section with the same part that
  // carries a story number or its own story; the section just before this
  // one also ends it when it shows that story by a link.
  Found found = entry.fromLast;
  if (entry.last + 1 == index) {
    const FI_SECTION_STORIES& p = sections[entry.last];
    if (p.storyNumber[slot] != 0) {
      found = Found{p.storyNumber[slot], SIZE_MAX};
    } else if (p.link[slot] || p.ownStory[slot]) {
      s.link[slot] = true;
      s.hasStory[slot] = true;
      Settle(sections, index, slot);
      return false;
    } else {
      found = entry.beforeLast;
    }
  }
  if (found.storyNumber != 0) {
    s.storyNumber[slot] = found.storyNumber;
  } else if (found.ownIndex != SIZE_MAX) {
    // The earlier section's number, counted back from this one.
    s.storyNumber[slot] = s.number - static_cast<std::int32_t>(index - found.ownIndex);
  } else {
    // No earlier section shows the part.  One whose reading wrote no story
    // would write none now either.
    if (entry.readWithoutStory) {
      Settle(sections, index, slot);
      return false;
    }
    return true;
  }
  s.hasStory[slot] = true;
  Settle(sections, index, slot);
  return false;
}

void FI_HEADER_FOOTER_WALK::Settle(const std::vector<FI_SECTION_STORIES>& sections,
                                   std::size_t index, std::int32_t slot) {
  const FI_SECTION_STORIES& s = sections[index];
  Entry& entry = m_entries[slot][s.partNames[slot]];
  const Found before = entry.last == SIZE_MAX ? Found{} : entry.fromLast;
  Found from = before;
  if (s.storyNumber[slot] != 0) from = Found{s.storyNumber[slot], SIZE_MAX};
  else if (s.ownStory[slot]) from = Found{0, index};
  else if (!s.link[slot] && !s.hasStory[slot]) entry.readWithoutStory = true;
  entry.last = index;
  entry.fromLast = from;
  entry.beforeLast = before;
}

void CFImport::ReadHeadersFooters() {
  if (m_partState != kStateIdle) ThrowFilterError(flt::error::kGeneralFailure);
  m_storyKind = kStoryHeaderFooter;
  // Header and footer stories have their own buffer: the main story's one
  // spreads its section ranges over the blocks it writes.
  if (m_headerStory == nullptr) m_headerStory = std::make_unique<CSubDoc>(this);
  m_story = m_headerStory.get();
  m_flags &= ~kFlagStoryClosed;
  FI_HEADER_FOOTER_WALK walk;
  for (std::size_t index = 0; index < m_sectionStories.size(); ++index) {
    m_sectionIndex = m_sectionStories[index].number - 1;
    m_headerReference = m_sectionStories[index].pageHeight / 2;
    for (std::int32_t slot = 0; slot < FI_SECTION_STORIES::kSlots; ++slot) {
      if (!walk.Resolve(m_sectionStories, index, slot)) continue;
      ReadHeaderFooterPart(index, slot);
      walk.Settle(m_sectionStories, index, slot);
    }
  }
  m_storyKind = kStoryMain;
  m_story = m_mainStory.get();
}

void CFImport::ReadHeaderFooterPart(std::size_t index, std::int32_t slot) {
  const std::u16string name = m_sectionStories[index].partNames[slot];
  m_slot = slot;
  ResetParagraphState();
  ReadDocumentRelationships(name);
  Part part;
  if (!OpenPart(name, part)) return;
  m_partState = kStatePreScan;
  InstallRootHandler(&CFImport::StartHeaderFooterRoot);
  const bool tagsChecked = ParsePart(part);
  if (m_parseFlags & kParseRootSeen) {
    m_partState = kStateContentPass;
    InstallRootHandler(&CFImport::StartHeaderFooterRoot);
    ParsePart(part, false, tagsChecked);
  }
  if (FlushPendingParagraphs()) {
    m_sectionStories[index].ownStory[slot] = true;
    m_sectionStories[index].hasStory[slot] = true;
    ReplayHeaderTextBoxes(index, slot);
  }
}

void CFImport::StartCellLevelContent() {
  if (IsWordElement(elem_idx::tc)) {
    StartTableCell();
    MarkHandled();
  } else if (IsWordElement(elem_idx::sdt)) {
    StartSdt(kSdtLevelCell);
    PushHandlerPair(&CFImport::StartSdtChildCell, &CFImport::EndSdt);
    MarkHandled();
  } else if (IsWordElement(elem_idx::customXml)) {
    PushHandler(&CFImport::StartCellCustomXmlChild);
    MarkHandled();
  } else {
    HandleOtherElement();
  }
}

void CFImport::StartCellCustomXmlChild() {
  if (IsWordElement(elem_idx::customXmlPr)) return;
  StartCellLevelContent();
}

void CFImport::StartTableCellChild() {
  if (IsWordElement(elem_idx::tcPr)) {
    if (InModelledTable()) PushHandler(&CFImport::StartTableCellPropertiesChild);
  } else if (IsWordElement(elem_idx::altChunk)) {
    MarkHandled();
  } else {
    StartBlockLevelContent();
  }
}

void CFImport::StartSym() {
  std::uint32_t character = 0;
  std::u16string font;
  while (NextAttribute()) {
    if (IsWordAttribute(attr_idx::char_)) {
      std::uint32_t value = 0;
      if (m_cursor.value.size() >= 4 && ParseHexDigits(m_cursor.value, 4, value)) {
        character = value;
      }
    } else if (IsWordAttribute(attr_idx::font)) {
      font = m_cursor.value;
    }
  }
  if (character == 0 || font.empty()) return;
  const std::int32_t fontIndex = FindOrAddSymbolFont(font.data(), font.size());
  InsertSymbolChar(static_cast<char16_t>(character), fontIndex, 0);
}

void CFImport::ReadStoredTextBox(const std::u16string& xml) {
  if (m_partState != kStateIdle) ThrowFilterError(flt::error::kGeneralFailure);
  m_partState = kStatePreScan;
  InstallRootHandler(&CFImport::StartTextBoxRoot);
  ParseXml(std::u16string_view(xml));
  // A root that no handler saw (one of an unknown namespace) is not a text
  // box either.
  if (!(m_parseFlags & kParseRootSeen)) ThrowFilterError(flt::error::kInvalidContent);
  m_partState = kStateContentPass;
  InstallRootHandler(&CFImport::StartTextBoxRoot);
  ParseXml(std::u16string_view(xml));
}
