// Conversion of the current run and paragraph properties into the host's
// character format, run record and paragraph format.
#include <algorithm>
#include <cstring>

#include "import/cfimport.h"
#include "runtime/error.h"

namespace {

// A value from the document brought into the range of a host field.
template <class T>
T Clamp(std::int64_t value, std::int64_t low, std::int64_t high) {
  return static_cast<T>(std::clamp(value, low, high));
}

SHORT ClampShort(std::int64_t value) { return Clamp<SHORT>(value, -32768, 32767); }

}  // namespace

void CFImport::ApplyRunFormat(bool force) {
  if (m_flags & kFlagStoryClosed) return;
  CSubDoc& story = *m_story;
  const DWORD count = story.CharCount();
  if (count == story.RunEnd()) {
    if (!force) return;
    const bool fieldOpen = !m_fieldStack.empty();
    if (!fieldOpen && !(count == 0 && story.Runs().empty())) return;
  }
  story.RunEnd() = count;

  const FI_CHARFORMAT& c = m_charFormat;
  HB_CHAR_FORMAT_FULL f = m_fontTemplate;
  const bool complex = c.complexScript || c.rtl;
  const std::int64_t size = complex ? c.sizeCs : c.size;
  f.sWeight = static_cast<SHORT>((complex ? c.boldCs : c.bold) ? 700 : 400);
  f.bItalic = (complex ? c.italicCs : c.italic) ? 1 : 0;
  const std::int64_t height = size * 10;
  f.sHeight = ClampShort(-height);
  f.bUnderline = static_cast<BYTE>(c.underline);
  f.bStrikeOut = (c.strike || c.dstrike) ? 1 : 0;
  SD_CHAR_FORMAT bytes{};
  hb::StoreRecord(bytes.data(), f);
  const WORD format = story.FindOrAddCharFormat(bytes, false);

  SD_RUN run = MakeDefaultRun(format);
  if (c.position != 0 || c.vertAlign != 0) {
    std::int64_t v = std::int64_t{c.position} * 10;
    if (c.vertAlign == 1) v += height / 4;
    else if (c.vertAlign == 2) v -= height / 4;
    run.Set16(SD_RUN::kVertical, static_cast<WORD>(Clamp<SHORT>(v, -960, 960)));
  }
  const bool autoColor = (c.color & 0xFF000000u) != 0;
  run.SetColor(autoColor ? hb::kColorAuto : c.color);
  if ((c.background & 0xFF000000u) == 0) run.SetShading(c.background);
  if (!m_fieldStack.empty() && c.noProof) run.attrs[SD_RUN::kExt + 2] |= hb::kRunExtNoProof;
  story.AddRun(run);
}

void CFImport::ApplyParagraphFormat() {
  const FI_PARAFORMAT& p = m_paraFormat;
  HB_PARA_FORMAT f;
  f.wLineSpacing = 100;
  f.wBorderFlags = 0x220;
  PutLE32(m_hostParaFormat.data() + kParaFormatHeadBytes + 28, hb::kColorNoBack);

  WORD flags = 0;
  switch (p.jc) {
    case FI_PARAFORMAT::kJcBoth: flags = 0xC000; break;
    case FI_PARAFORMAT::kJcKashida: flags = 0xC000 | 0x200; break;
    case FI_PARAFORMAT::kJcCenter: flags = 0x8000; break;
    case FI_PARAFORMAT::kJcEnd: flags = p.bidi ? 0 : 0x4000; break;
    default: flags = p.bidi ? 0x4000 : 0; break;
  }
  if (p.keepLines) flags |= 0x1;
  if (p.keepNext) flags |= 0x8;
  if (p.pageBreakBefore) flags |= 0x10;
  if (p.widowControl) flags |= 0x20;
  if (p.bidi) flags |= 0x100;

  const std::int64_t left = p.start > 0 ? std::min<std::int64_t>(p.start, 32767) : 0;
  const std::int64_t right = p.end > 0 ? std::min<std::int64_t>(p.end, 32767) : 0;
  std::int64_t first = p.firstLine != 0 ? p.firstLine : -p.hanging;
  first = std::clamp<std::int64_t>(first, -32768, 32767);
  if (first < 0 && first + left < 0) first = -left;
  f.sLeft = static_cast<SHORT>(left);
  f.sRight = static_cast<SHORT>(right);
  f.sFirst = static_cast<SHORT>(first);
  if (!p.beforeAutospacing) f.sBefore = Clamp<SHORT>(p.before, 0, 32767);
  if (!p.afterAutospacing) f.sAfter = Clamp<SHORT>(p.after, 0, 32767);

  if (p.line < 0) {
    flags |= 0x2;
    f.wLineSpacing = static_cast<WORD>(Clamp<WORD>(-p.line, 0, 0x7FFF) | 0x8000);
  } else if (p.lineRule == 0) {
    f.wLineSpacing = Clamp<WORD>((p.line * 10 + 12) / 24, 0, 0x7FFF);
    flags &= static_cast<WORD>(~0x2);
  } else if (p.lineRule == 1) {
    f.wLineSpacing = static_cast<WORD>(Clamp<WORD>(p.line, 0, 0x7FFF) | 0x8000);
    flags |= 0x2;
  } else if (p.lineRule == 2) {
    f.wLineSpacing =
        p.line > 0 ? static_cast<WORD>(Clamp<WORD>(p.line, 0, 0x7FFF) | 0x8000) : WORD{100};
    flags &= static_cast<WORD>(~0x2);
  } else {
    f.wLineSpacing = 100;
    flags &= static_cast<WORD>(~0x2);
  }
  f.wFlags = flags;
  WriteTabStops(f, static_cast<std::int32_t>(first));
  hb::StoreRecord(m_hostParaFormat.data(), f);
}

void CFImport::WriteTabStops(HB_PARA_FORMAT& f, std::int32_t firstLine) {
  // The paragraph's own tab stops are not read: the list holds the tab at
  // the hanging indent and the default stops.
  HB_TAB_STOP* tabs = f.aTabs;
  std::int32_t count = 0;
  const std::int32_t left = f.sLeft;
  const bool bidi = (f.wFlags & 0x100) != 0;
  const BYTE defaultKind = bidi ? 2 : 1;
  const std::int64_t interval = m_defaultTabs.interval;
  const auto useDefaults = [&]() {
    std::memcpy(tabs, bidi ? m_defaultTabs.right : m_defaultTabs.left, sizeof f.aTabs);
  };
  const auto clearFrom = [&](std::int32_t from) {
    for (std::int32_t k = from; k < hb::kTabStopCount; ++k) tabs[k] = HB_TAB_STOP{1, 0x7FFF};
  };
  if (left > 0 && m_tabAtHangingIndent) {
    tabs[count++] = HB_TAB_STOP{defaultKind, static_cast<WORD>(left)};
  }
  if (count == 0 && firstLine < 0) {
    if (left + firstLine >= 0 && -firstLine > 28 && !(m_flags & kFlagNumberingResolved) &&
        interval != 0) {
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
  if (count == 0) {
    useDefaults();
    return;
  }
  if (interval != 0) {
    std::int64_t position = ((std::int64_t{tabs[count - 1].wPos} + 28) / interval + 1) * interval;
    for (; count < hb::kTabStopCount && position > 0 && position < 0x7FFF; position += interval) {
      tabs[count++] = HB_TAB_STOP{defaultKind, static_cast<WORD>(position)};
    }
  }
  clearFrom(count);
}
