// Conversion of the current run and paragraph properties into the host's
// character format, run record and paragraph format.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "import/cfimport.h"
#include "platform/text.h"
#include "runtime/error.h"

namespace {

// A value from the document brought into the range of a host field.
template <class T>
T Clamp(std::int64_t value, std::int64_t low, std::int64_t high) {
  // The range check is done in 64 bits before narrowing, so a large value stops at the limit
  // instead of wrapping: 40000 becomes 32767 in a SHORT.
  return static_cast<T>(std::clamp(value, low, high));
}

SHORT ClampShort(std::int64_t value) { return Clamp<SHORT>(value, -32768, 32767); }

}  // namespace

// Stores a run with the current properties for the text added since RunEnd. Callers must therefore
// call it before they change m_charFormat or the font selection, or the earlier text would take
// the new look.
void CFImport::ApplyRunFormat(bool force) {
  if (m_flags & kFlagStoryClosed) return;
  CSubDoc& story = *m_story;
  const DWORD count = story.CharCount();
  if (count == story.RunEnd()) {
    if (!force) return;
    // Without new text, a forced call still adds a run for an open host field or for an empty
    // story with no runs. FlushParagraphs raises an error when a story has none.
    if (!HostFieldOpen() && !(count == 0 && story.Runs().empty())) return;
  }
  story.RunEnd() = count;

  const FI_CHARFORMAT& c = m_charFormat;
  // The selected font's description, in the charset the selection chose for
  // a font of the ANSI charset; none for a Macintosh font or the marker of a
  // right-to-left font in left-to-right text.
  const FI_FONT_SELECTION& selection = m_fontSelection;
  HB_CHAR_FORMAT_FULL f;
  FontDescription(CheckedFont(selection.font), f);
  const BYTE fontCharset = f.bCharSet;
  if (fontCharset == 0 && selection.runCharset < 254) f.bCharSet = selection.runCharset;
  if (fontCharset == 77 || selection.runCharset == 254) f.bCharSet = 0;
  // Complex-script and right-to-left text has its own size, bold and italic properties; the choice
  // made here holds for all three.
  const bool complex = c.Has(FI_CHARFORMAT::kComplexScript) || c.Has(FI_CHARFORMAT::kRtl);
  const std::int64_t size = complex ? c.szCs : c.sz;
  f.sWeight = static_cast<SHORT>(
      c.Has(complex ? FI_CHARFORMAT::kBoldCs : FI_CHARFORMAT::kBold) ? 700 : 400);
  f.bItalic = c.Has(complex ? FI_CHARFORMAT::kItalicCs : FI_CHARFORMAT::kItalic) ? 1 : 0;
  // Half-points times 10 give twips: a size of 24 (12 points) becomes 240 and is stored as -240.
  const std::int64_t height = size * 10;
  f.sHeight = ClampShort(-height);
  switch (c.underline) {
    case FI_CHARFORMAT::kUnderlineDouble: f.bUnderline = 2; break;
    case FI_CHARFORMAT::kUnderlineSingle:
    case FI_CHARFORMAT::kUnderlineThick: f.bUnderline = 1; break;
    case FI_CHARFORMAT::kUnderlineWords: f.bUnderline = 5; break;
    default: f.bUnderline = 0; break;  // dashed, dotted, wavy and none
  }
  f.bStrikeOut = (c.Has(FI_CHARFORMAT::kStrike) || c.Has(FI_CHARFORMAT::kDoubleStrike)) ? 1 : 0;
  SD_CHAR_FORMAT bytes{};
  hb::StoreRecord(bytes.data(), f);
  // While styles are read the format is only looked up and no run is stored.
  const bool readingStyles = (m_flags & kFlagReadingStyles) != 0;
  const DWORD format = story.FindOrAddCharFormat(bytes, readingStyles);

  SD_RUN run = MakeDefaultRun(format);
  if (c.position != 0 || c.vertAlign != 0) {
    // The offset is in twips, and raised or lowered text moves by a quarter of the height. A
    // position of 6 with superscript at size 24 gives 60 + 60 = 120.
    std::int64_t v = std::int64_t{c.position} * 10;
    if (c.vertAlign == FI_CHARFORMAT::kSuperscript) v += height / 4;
    else if (c.vertAlign == FI_CHARFORMAT::kSubscript) v -= height / 4;
    run.Set16(SD_RUN::kVertical, static_cast<WORD>(Clamp<SHORT>(v, -960, 960)));
  }
  // A theme colour that resolves takes precedence: w:val only repeats it
  // for readers without the theme.
  COLORREF color = ResolveThemeColor(c.themeColor, c.themeShade, c.themeTint);
  // A nonzero high byte means that no actual colour was given, here and in the tests below.
  if (color & 0xFF000000u) color = c.color;
  const bool autoColor = (color & 0xFF000000u) != 0;
  run.SetColor(autoColor ? hb::kColorAuto : color);
  // A highlight hides the shading, which is used only when there is no highlight.
  COLORREF background = c.highlight;
  if (background & 0xFF000000u) background = ResolveShadingColor(c.shading, hb::kColorNoBack);
  run.SetShading(background);
  // Automatic text on a dark background is shown white.
  if (autoColor && !readingStyles && IsDarkBackground(background)) run.SetColor(0xFFFFFFu);
  if (HostFieldOpen()) {
    // The run belongs to the open host field.
    const FI_OPEN_HOST_FIELD& field = m_fields.open;
    run.SetFieldId(field.id);
    run.attrs[SD_RUN::kFieldFlags] = field.lock;
    run.attrs[SD_RUN::kFieldKind] = field.kind;
    if (c.Has(FI_CHARFORMAT::kNoProof)) run.attrs[SD_RUN::kExt + 2] |= hb::kRunExtNoProof;
  }
  const WORD language = selection.language;
  // Values that name no particular language are not written, so the run keeps its default.
  if (language != 0 && language != 1024 && language != 0xFFFF) {
    run.Set16(SD_RUN::kExt + offsetof(HB_CHAR_RUN_EXT, wLanguage), language);
  }
  if (readingStyles) {
    // A style's conversion: its record takes the format and the run.
    m_convertedCharFormat = f;
    m_convertedRun = run;
    return;
  }
  // Set only for stored runs; the conversion of a style has returned above.
  run.Set16(SD_RUN::kExt + offsetof(HB_CHAR_RUN_EXT, wStyle), RunHostStyle());
  story.AddRun(run);
}

void CFImport::ResetHostParagraphFormat() {
  // Single spacing, no border (none between paragraphs either), no tab
  // stops: what a story written before any paragraph was set up (an empty
  // body) carries.
  HB_PARA_FORMAT f;
  f.wLineSpacing = 100;
  f.wBorderFlags = 0x220 | hb::kPbNoBetween;
  for (HB_TAB_STOP& tab : f.aTabs) tab = HB_TAB_STOP{1, hb::kTabStopEnd};
  hb::StoreRecord(m_hostParaFormat.data(), f);
  ResetParagraphFormatExtension();
}

// Converts m_paraFormat into the host record. The fields are gathered in f and stored at the end,
// while the shading and border colours are written straight into the bytes behind the record's
// head.
void CFImport::ApplyParagraphFormat() {
  const FI_PARAFORMAT& p = m_paraFormat;
  HB_PARA_FORMAT f;
  f.wLineSpacing = 100;
  f.wBorderFlags = 0x220;
  PutLE32(m_hostParaFormat.data() + kParaFormatHeadBytes + 28,
          ResolveShadingColor(p.shading, hb::kColorNoBack));

  const bool bidi = p.Has(FI_PARAFORMAT::kBidi);
  WORD flags = 0;
  // The top two bits hold the alignment. The host's left and right swap in a right-to-left
  // paragraph: jc right gives 0x4000 normally and 0 with bidi.
  switch (p.jc) {
    case FI_PARAFORMAT::kJcBoth:
    case FI_PARAFORMAT::kJcDistribute:
    case FI_PARAFORMAT::kJcThaiDistribute: flags = 0xC000; break;
    case FI_PARAFORMAT::kJcHighKashida:
    case FI_PARAFORMAT::kJcLowKashida:
    case FI_PARAFORMAT::kJcMediumKashida: flags = 0xC000 | 0x200; break;
    case FI_PARAFORMAT::kJcCenter: flags = 0x8000; break;
    case FI_PARAFORMAT::kJcEnd:
    case FI_PARAFORMAT::kJcRight: flags = bidi ? 0 : 0x4000; break;
    default: flags = bidi ? 0x4000 : 0; break;  // left, start, numTab
  }
  // The mask 0x3FFF clears just the two alignment bits and keeps the rest: 0xC200 centred becomes
  // 0x8200.
  if (m_flags & kFlagFrameAlignment) {
    // A page-number field asked for the frame's horizontal alignment.
    switch (p.frame.xAlign) {
      case 0: flags = static_cast<WORD>((flags & 0x3FFF) | 0x8000); break;   // center
      case 1: flags = static_cast<WORD>(flags & 0x3FFF); break;              // inside
      case 3:                                                                 // outside
      case 4: flags = static_cast<WORD>((flags & 0x3FFF) | 0x4000); break;   // right
      default: break;                                                         // left keeps jc
    }
  }
  if (p.Has(FI_PARAFORMAT::kKeepLines)) flags |= 0x1;
  if (p.Has(FI_PARAFORMAT::kKeepNext)) flags |= 0x8;
  if (p.Has(FI_PARAFORMAT::kPageBreakBefore)) flags |= 0x10;
  if (p.Has(FI_PARAFORMAT::kWidowControl)) flags |= 0x20;
  if (bidi) flags |= 0x100;

  const std::int64_t left = p.start > 0 ? std::min<std::int64_t>(p.start, 32767) : 0;
  const std::int64_t right = p.end > 0 ? std::min<std::int64_t>(p.end, 32767) : 0;
  // A first-line indent wins over a hanging one, which counts as negative.
  std::int64_t first = p.firstLine != 0 ? std::int64_t{p.firstLine} : -std::int64_t{p.hanging};
  first = std::clamp<std::int64_t>(first, -32768, 32767);
  // The first line may not start left of the text area: with a left indent of 200 and a hanging
  // indent of 360, first becomes -200.
  if (first < 0 && first + left < 0) first = -left;
  f.sLeft = static_cast<SHORT>(left);
  f.sRight = static_cast<SHORT>(right);
  f.sFirst = static_cast<SHORT>(first);
  const bool keepAutoSpacing = (m_flags & kFlagKeepAutoSpacing) != 0;
  // Automatic spacing ignores the given value and leaves the field as initialised, unless the flag
  // asks for the value to be kept.
  if (keepAutoSpacing || !p.Has(FI_PARAFORMAT::kBeforeAutospacing)) {
    f.sBefore = Clamp<SHORT>(p.before, 0, 32767);
  }
  if (keepAutoSpacing || !p.Has(FI_PARAFORMAT::kAfterAutospacing)) {
    f.sAfter = Clamp<SHORT>(p.after, 0, 32767);
  }

  const std::int64_t line = p.line;
  // A negative value is an exact height whatever the rule says: -240 is stored as 240 with the
  // 0x8000 bit, which marks twips instead of a percentage.
  if (line < 0) {
    flags |= 0x2;
    f.wLineSpacing = static_cast<WORD>(Clamp<WORD>(-line, 0, 0x7FFF) | 0x8000);
  } else if (p.lineRule == FI_PARAFORMAT::kLineAuto) {
    // 240ths of a line become a rounded percentage: 240 gives 2412 / 24 = 100 and 360 gives 3612 /
    // 24 = 150.
    f.wLineSpacing = Clamp<WORD>((line * 10 + 12) / 24, 0, 0x7FFF);
    flags &= static_cast<WORD>(~0x2);
  } else if (p.lineRule == FI_PARAFORMAT::kLineExact) {
    f.wLineSpacing = static_cast<WORD>(Clamp<WORD>(line, 0, 0x7FFF) | 0x8000);
    // Flag 0x2 tells an exact height from a minimum one; both store twips with 0x8000.
    flags |= 0x2;
  } else if (p.lineRule == FI_PARAFORMAT::kLineAtLeast) {
    f.wLineSpacing =
        line > 0 ? static_cast<WORD>(Clamp<WORD>(line, 0, 0x7FFF) | 0x8000) : WORD{100};
    flags &= static_cast<WORD>(~0x2);
  } else {
    f.wLineSpacing = 100;
    flags &= static_cast<WORD>(~0x2);
  }
  // Borders: the first side drawn gives width, spacing and colour.
  static constexpr std::int32_t kSideOrder[4] = {0, 2, 1, 3};
  // Goes with kSideOrder, which visits top, bottom, left and right, so both arrays must keep the
  // same order.
  static constexpr WORD kSideBits[4] = {0x4, 0x8, 0x1, 0x2};
  bool firstSide = true;
  for (std::int32_t k = 0; k < 4; ++k) {
    const FI_BORDER& b = p.borders.sides[kSideOrder[k]];
    if (b.style == 108 || b.style == 109) continue;
    f.wBorderFlags |= kSideBits[k];
    // The host record has room for one width, spacing and colour, so later sides add only their
    // bit.
    if (!firstSide) continue;
    firstSide = false;
    f.wBorderSpace = Clamp<WORD>(b.space, 0, 0xFFFF);
    // Eighths of a point become rounded twips: sz 4 gives 84 / 8 = 10. Style 156 gets twice that,
    // 20.
    const std::int64_t width = b.style == 156 ? std::int64_t{b.sz} * 5 : (std::int64_t{b.sz} * 20 + 4) / 8;
    f.wBorderWidth = Clamp<WORD>(width, 0, 0xFFFF);
    if (b.style == 61 || b.style == 183) {
      f.wBorderFlags = static_cast<WORD>((f.wBorderFlags & ~0x20) | 0x40);
    }
    // A theme colour that resolves comes first, as for runs and tables.
    COLORREF color = ResolveThemeColor(b.themeColor, b.themeShade, b.themeTint);
    if (color & 0xFF000000u) color = b.color;
    PutLE32(m_hostParaFormat.data() + kParaFormatHeadBytes + 24,
            (color & 0xFF000000u) ? hb::kColorAuto : color);
  }
  // No border between paragraphs: the between side is none or nil.
  const std::int32_t between = p.borders.sides[4].style;
  if (between == 108 || between == 109) f.wBorderFlags |= hb::kPbNoBetween;
  // WriteTabStops reads the direction bit from wFlags and the indents from f, so these must be set
  // before the call.
  f.wFlags = flags;
  WriteTabStops(f, static_cast<std::int32_t>(first));
  hb::StoreRecord(m_hostParaFormat.data(), f);
}

// Fills all kTabStopCount entries in stages: the paragraph's own stops, a stop at the hanging
// indent, then stops at the default interval. Several cases return early because no default stops
// should follow. Entries are expected in ascending order, and unused ones carry position 0x7FFF.
void CFImport::WriteTabStops(HB_PARA_FORMAT& f, std::int32_t firstLine) {
  HB_TAB_STOP* tabs = f.aTabs;
  std::int32_t count = 0;
  std::int32_t margin = -1;  // index of the entry at the right text edge
  const FI_PARAFORMAT& p = m_paraFormat;
  const std::int64_t left = f.sLeft;
  const std::int64_t right = f.sRight;
  const bool bidi = (f.wFlags & 0x100) != 0;
  const bool inCell = p.Has(FI_PARAFORMAT::kInTable);
  const BYTE defaultKind = bidi ? 2 : 1;
  const std::int64_t interval = m_defaultTabs.interval;
  const bool readingStyles = (m_flags & kFlagReadingStyles) != 0;
  const auto useDefaults = [&]() {
    std::memcpy(tabs, bidi ? m_defaultTabs.right : m_defaultTabs.left, sizeof f.aTabs);
  };
  const auto clearFrom = [&](std::int32_t from) {
    for (std::int32_t k = from; k < hb::kTabStopCount; ++k) tabs[k] = HB_TAB_STOP{1, 0x7FFF};
  };
  const auto position16 = [](std::int64_t v) { return Clamp<WORD>(v, 0, 0x7FFF); };

  // In a numbered paragraph with a left indent, stops before the indent are dropped; otherwise the
  // limit is too low to drop any.
  const std::int64_t skipBelow = ((m_flags & kFlagNumberingResolved) && left != 0) ? left : INT64_MIN;
  bool clip = !p.tabs.empty() && m_textWidth > 0 && m_storyKind == kStoryHeaderFooter;
  bool edgeKnown = false;
  std::int64_t edge = -1;
  for (const FI_TABSTOP& stop : p.tabs) {
    if (count >= hb::kTabStopCount) break;
    std::int64_t position = stop.position;
    if (position < skipBelow) continue;
    // In a header or footer, the first stop at or beyond the right text edge is pulled one twip
    // inside it: with a width of 9000 and no right indent, 9360 becomes 8999. Later stops keep
    // their positions.
    if (clip && (position > left || left <= 0) && position >= m_textWidth - right) {
      position = m_textWidth - right - 1;
      clip = false;
    }
    BYTE kind = 0;
    bool rightType = false;
    switch (stop.kind) {
      case 1: kind = 3; break;  // center
      case 3: kind = 4; break;  // decimal
      case 5:
      case 6:
      case 8:  // left, num, start
        // Leading and trailing stops swap kinds in right-to-left paragraphs.
        if (bidi) rightType = true;
        else kind = 1;
        break;
      case 4:
      case 7:  // end, right
        if (bidi) kind = 1;
        else rightType = true;
        break;
      default:
        // Bar, clear and unknown kinds take no entry in the host's table.
        continue;
    }
    if (rightType) {
      kind = 2;
      if (!inCell && !readingStyles && margin < 0) {
        if (!edgeKnown) {
          edgeKnown = true;
          const bool columns = m_storyKind == kStoryMain && !m_sections.empty() &&
                               static_cast<std::size_t>(m_sectionIndex) < m_sections.size() &&
                               m_sections[static_cast<std::size_t>(m_sectionIndex)].columns > 1;
          // With several columns the text width does not give the edge of a column, so -1 turns
          // the edge test off.
          edge = columns ? -1 : m_textWidth - right;
        }
        // A right stop within 4 twips of the edge becomes the margin stop. This includes one just
        // pulled in from beyond the edge, which lies a single twip short of it.
        if (edge >= 1 && (edge - position <= 4 && position - edge <= 4)) {
          kind = 5;
          margin = count;
        }
      }
    }
    tabs[count++] = HB_TAB_STOP{kind, position16(position)};
  }

  // A tab at the hanging indent.
  if (!readingStyles && left > 0 && (m_documentInfo.compatFlags & FI_DOC_INFO::kCompatHangingIndentTabs) &&
      !(count == 1 && inCell && tabs[0].bKind == 4)) {
    std::int32_t at = 0;
    while (at < count && tabs[at].wPos < left) ++at;
    // Inserted in order, unless a stop is already there or the table is full. With a left indent
    // of 720, the stops 360 and 1440 become 360, 720 and 1440.
    if (!(at < count && tabs[at].wPos == left) && count < hb::kTabStopCount) {
      for (std::int32_t k = count; k > at; --k) tabs[k] = tabs[k - 1];
      tabs[at] = HB_TAB_STOP{defaultKind, position16(left)};
      ++count;
      // The margin entry moved up one place if the new stop went in before it.
      if (margin >= at) ++margin;
    }
  }

  if (count == 0 && firstLine < 0) {
    if (left + firstLine >= 0 && -firstLine > 28 && !(m_flags & kFlagNumberingResolved) &&
        interval != 0) {
      // Finds the last multiple of the interval that the first line's start has reached, with 28
      // twips of tolerance. With an interval of 720, a left indent of 1440 and a first line of
      // -360, m is 1108 / 720 = 1, so the stops begin at 1440. At m = 0 the prepared default table
      // already fits.
      const std::int64_t m = (left + firstLine + 28) / interval;
      if (m == 0) {
        useDefaults();
        return;
      }
      for (std::int64_t k = m + 1; count < hb::kTabStopCount && k * interval < 0x7FFF; ++k) {
        tabs[count++] = HB_TAB_STOP{defaultKind, static_cast<WORD>(k * interval)};
      }
      clearFrom(count);
      return;
    }
  }
  // A style keeps just its own stops, and so does a cell paragraph whose first stop is decimal.
  if (readingStyles || (inCell && count > 0 && tabs[0].bKind == 4)) {
    clearFrom(count);
    return;
  }
  if (margin >= 0) {
    // The margin stop is stored with position 0 instead of a measured one. It ends the list, so
    // stops after it are dropped.
    tabs[margin].wPos = 0;
    clearFrom(margin + 1);
    return;
  }
  if (count == 0) {
    useDefaults();
    return;
  }
  if (interval != 0) {
    // Continues at the next multiple more than 28 twips past the last stop. With an interval of
    // 720, a last stop at 1000 is followed by 1440, but one at 1420 by 2160.
    std::int64_t position = ((std::int64_t{tabs[count - 1].wPos} + 28) / interval + 1) * interval;
    for (; count < hb::kTabStopCount && position > 0 && position < 0x7FFF; position += interval) {
      tabs[count++] = HB_TAB_STOP{defaultKind, static_cast<WORD>(position)};
    }
  }
  clearFrom(count);
}

// Replaces both current formats with the style's own, then replays its whole-table lists over
// them. Mode 0 makes an on/off property set its value rather than flip it.
void CFImport::ApplyStyleFormats(const FI_STYLE& style) {
  m_paraFormat.Assign(style.paragraph);
  m_charFormat.Assign(style.run);
  constexpr std::int32_t kWhole = kTableStyleWholeTableSlot;
  if (style.ConditionMask(FI_STYLE::kParagraphList) & kTableStyleWholeTable) {
    m_paraFormat.ApplyTokens(style.ConditionalList(FI_STYLE::kParagraphList, kWhole));
  }
  if (style.ConditionMask(FI_STYLE::kRunList) & kTableStyleWholeTable) {
    m_charFormat.ApplyTokens(style.ConditionalList(FI_STYLE::kRunList, kWhole), 0);
  }
}

// Adds to the current formats without resetting them, so it has to follow ApplyStyleFormats, whose
// Assign would wipe out the result. The whole-table condition is masked out because it is replayed
// there.
void CFImport::ApplyTableStyleConditions(const FI_STYLE& style) {
  // In the conditions' order of precedence: a later condition wins.
  const std::uint32_t paragraphMask = style.ConditionMask(FI_STYLE::kParagraphList);
  const std::uint32_t runMask = style.ConditionMask(FI_STYLE::kRunList);
  const std::uint32_t mask =
      m_cellConditionMask & (paragraphMask | runMask) & ~kTableStyleWholeTable;
  if (mask == 0) return;
  for (const FI_TABLE_CONDITION& c : kTableConditionOrder) {
    if (!(mask & c.bit)) continue;
    // A condition may have a paragraph list, a run list or both, so each mask is tested
    // separately.
    if (paragraphMask & c.bit) {
      m_paraFormat.ApplyTokens(style.ConditionalList(FI_STYLE::kParagraphList, c.index));
    }
    if (runMask & c.bit) {
      m_charFormat.ApplyTokens(style.ConditionalList(FI_STYLE::kRunList, c.index), 0);
    }
  }
}
