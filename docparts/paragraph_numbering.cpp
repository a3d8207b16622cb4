// Paragraph numbering of the import: the list format (kind, level, number,
// prefix, suffix or bullet, restart and continue flags) that a paragraph or
// paragraph style gets from its numbering reference, with the counters,
// restart triggers and sequences that carry the numbers from paragraph to
// paragraph.  The host numbers paragraphs itself: a paragraph carries the
// number it starts with and whether it restarts or continues the counting
// before it.
#include <algorithm>
#include <cstdint>
#include <string>

#include "docparts/import_numbering.h"
#include "hostdoc/host_block_reader.h"
#include "import/cfimport.h"
#include "runtime/names.h"

namespace {

bool IsDigit1To9(char16_t c) { return c >= u'1' && c <= u'9'; }

// List flags.
constexpr WORD kListRestart = 0x1;
// A numbered paragraph ends up with exactly one of kListRestart and kListContinue, and with
// exactly one of kListAlone and kListWithHigher.
constexpr WORD kListContinue = 0x2;
constexpr WORD kListAlone = 0x4;
constexpr WORD kListWithHigher = 0x8;

// The text before a level's own placeholder, past every placeholder in it.
std::u16string_view TextBeforeOwnPlaceholder(const FI_NUM_LEVEL& level) {
  // ownPlaceholder counts from 1, and 0 means the text has none, which gives an empty view. For
  // the text %1.%2) with ownPlaceholder 4, the first three characters are kept and a full stop
  // remains.
  const std::u16string_view t(level.text);
  return PastLastPlaceholder(t.substr(0, level.ownPlaceholder == 0 ? 0 : level.ownPlaceholder - 1));
}

}  // namespace

// Returns false with the list untouched for a bullet or a level without number, and the caller
// then leaves the level uncounted. Formats without a case of their own get kind 3.
bool SetHostListType(HB_PARA_FORMAT_EXT& list, std::int32_t value, std::int32_t format) {
  if (format == FI_NUM_LEVEL::kBullet || format == FI_NUM_LEVEL::kNone) return false;
  WORD kind = 3;
  switch (format) {
    case FI_NUM_LEVEL::kLowerLetter: kind = 4; break;
    case FI_NUM_LEVEL::kUpperLetter: kind = 5; break;
    case FI_NUM_LEVEL::kUpperRoman: kind = 6; break;
    case FI_NUM_LEVEL::kLowerRoman: kind = 7; break;
    default: break;
  }
  list.wListKind = kind;
  const bool roman = kind == 6 || kind == 7;
  // A value that the kind or the 16-bit field cannot hold becomes 1 instead of being cut off:
  // decimal 4000 stays, roman 4000 gives 1.
  const bool fits = value >= 1 && value <= (roman ? 3999 : 65535);
  list.wNumber = static_cast<WORD>(fits ? value : 1);
  return true;
}

// Saves the run format and font choice because applying the level changes both;
// ApplyListFormatToParagraph puts them back and cuts the story to the insertion point. Kind 1
// stands for a paragraph without a host list.
void CFImport::InitParagraphNumbering() {
  FI_NUMBERING& n = m_numbering;
  n.savedCharFormat.Assign(m_charFormat);
  n.savedSelection = m_fontSelection;
  n.insertionPoint = m_story->CharCount();
  n.listFormat = HB_PARA_FORMAT_EXT{};
  n.listFormat.wListKind = 1;
  n.listFormat.crBorder = hb::kColorAuto;
  n.listFormat.crShading = hb::kColorNoBack;
}

// Keeps the last instance as a one-entry cache. When numId changes, the override and level
// pointers are cleared first because they belong to the old instance, so a failed lookup leaves
// them all null.
FI_NUM* CFImport::FindNumberingInstance(std::int32_t numId) {
  FI_NUMBERING& n = m_numbering;
  if (n.instance != nullptr && n.instance->id == numId) return n.instance;
  n.instance = nullptr;
  n.override_ = nullptr;
  n.overrideLevel = nullptr;
  n.definition = nullptr;
  n.level = nullptr;
  const auto found = n.instances.find(numId);
  if (found == n.instances.end()) return nullptr;
  n.instance = &found->second;
  return n.instance;
}

// Works in steps: find instance and level, settle overrides and restarts, apply the level's
// formats, count its number from the level text, then turn that into a start number with a restart
// or continue flag. While styles are read the same path runs, but the state is reset at the end so
// that styles use up no numbers.
void CFImport::ApplyParagraphNumbering() {
  FI_NUMBERING& n = m_numbering;
  InitParagraphNumbering();
  HB_PARA_FORMAT_EXT& list = n.listFormat;
  const bool styleMode = (m_flags & kFlagReadingStyles) != 0;
  const bool resolved = (m_flags & kFlagNumberingResolved) != 0;
  const std::int32_t numId = m_paraFormat.numId;
  const std::int32_t ilvl = m_paraFormat.ilvl;
  bool numbered = false;
  bool parentNotNumbered = false;

  FI_NUM* instance = nullptr;
  // A definition has nine levels, so ilvl outside 0 to 8 would index past its arrays. Without an
  // instance the paragraph reaches the finishing step unnumbered.
  if (numId != 0 && ilvl >= 0 && ilvl <= 8) instance = FindNumberingInstance(numId);
  FI_NUM_LEVEL* used = nullptr;  // U
  if (instance != nullptr) {
    const std::int32_t g = instance->Identity();
    FI_ABSTRACT_NUM* d = instance->definition;
    n.definition = d;
    n.Touch(instance);
    n.Touch(d);
    FI_NUM_LEVEL* l = nullptr;          // L
    FI_NUM_LEVEL* parentInUse = nullptr;  // P
    std::int32_t d0 = 0;
    if (d != nullptr) {
      l = &d->levels[ilvl];
      // lastDepth is the previous paragraph's level counted from 1, so as an index it names the
      // level below that one. From depth 1 to ilvl 3, the loop visits the skipped levels 1 and 2.
      const std::int32_t k0 = d->lastDepth;
      d0 = d->deepestCounted;
      d->lastDepth = ilvl + 1;
      for (std::int32_t k = ilvl; k < 9; ++k) d->levelInUse[k] = nullptr;
      if (ilvl > 0) {
        parentInUse = d->levelInUse[ilvl - 1];
        if (d->Has(FI_ABSTRACT_NUM::kStarted)) {
          for (std::int32_t k = std::max(k0, 0); k < ilvl; ++k) {
            FI_NUM_LEVEL& skipped = d->levels[k];
            const std::int32_t r = skipped.restartLevel;
            // restartTrigger is the smallest level number, counted from 1, seen since this level
            // was last counted. After the reset, 0x7FFFFFFF keeps the later restart test false but
            // gives way to a real level in the min below.
            if (r != 0 && r >= skipped.restartTrigger) {
              skipped.restartTrigger = 0x7FFFFFFF;
              skipped.counter = skipped.start;
              skipped.flags |= FI_NUM_LEVEL::kRestartPending;
            }
          }
        } else {
          d->flags |= FI_ABSTRACT_NUM::kStarted;
          // Levels above a deep first paragraph count as passed. If the first paragraph is at ilvl
          // 1 and level 0 starts at 1, the next paragraph at ilvl 0 shows 2, because the pending
          // flag turns on counting before the number is taken.
          for (std::int32_t k = 0; k < ilvl; ++k) d->levels[k].flags |= FI_NUM_LEVEL::kRestartPending;
        }
      } else {
        d->flags |= FI_ABSTRACT_NUM::kStarted;
      }
    }
    n.level = l;

    // The instance's override of the level.
    FI_LVL_OVERRIDE* o = n.override_ != nullptr && n.override_->level == ilvl
                             ? n.override_
                             : instance->FindOverride(ilvl);
    n.override_ = o;
    FI_NUM_LEVEL* overrideLevel = nullptr;  // O
    used = l;
    if (o != nullptr) {
      if (o->ownLevel != 0 && o->ownLevel <= instance->ownLevels.size()) {
        overrideLevel = &instance->ownLevels[o->ownLevel - 1];
        if (l != nullptr) {
          l->overrideInUse = overrideLevel;
          l->flags &= ~FI_NUM_LEVEL::kCounted;
        }
        if (d != nullptr) d->levelInUse[ilvl] = overrideLevel;
        used = overrideLevel;
      }
      // kApplied makes a start override work once until ResetNumberingState. At level 0 with
      // startOverride 5, counting is off for the first paragraph, which shows 5, and the next
      // shows 6. If the override has an own level, that level's start is used instead.
      if ((o->flags & FI_LVL_OVERRIDE::kStartGiven) && !(o->flags & FI_LVL_OVERRIDE::kApplied)) {
        o->flags |= FI_LVL_OVERRIDE::kApplied;
        list.wListFlags |= kListRestart;
        std::int32_t value = o->startOverride;
        if (overrideLevel != nullptr) {
          overrideLevel->counter = overrideLevel->start;
          overrideLevel->flags &= ~FI_NUM_LEVEL::kCounting;
          value = overrideLevel->counter;
        }
        if (l != nullptr) {
          l->counter = value;
          l->flags &= ~(FI_NUM_LEVEL::kCounted | FI_NUM_LEVEL::kCounting | FI_NUM_LEVEL::kRestartPending);
        }
      }
    }
    n.overrideLevel = overrideLevel;

    if (used != nullptr) {
      list.wLevel = static_cast<WORD>(ilvl + 1);
      list.bSeparator = static_cast<BYTE>(used->separator);
      const std::int32_t format = used->Has(FI_NUM_LEVEL::kLegal) ? FI_NUM_LEVEL::kDecimal : used->numFmt;
      numbered = format != FI_NUM_LEVEL::kBullet && format != FI_NUM_LEVEL::kNone;
      if (numbered && !resolved) {
        // Entries from this level down come from earlier paragraphs and would later be taken for
        // parents, so they are dropped before this level is recorded.
        for (std::int32_t k = ilvl; k < 9; ++k) n.entries[k] = FI_LEVEL_ENTRY{};
        n.entries[ilvl] = FI_LEVEL_ENTRY{g, used};
        list.wPrefixText = static_cast<WORD>(used->prefixTextId);
        list.wSuffixText = static_cast<WORD>(used->suffixTextId);
        list.wPrefixChar = used->prefixChar;
        list.wSuffixChar = used->suffixChar;
        if (used->Has(FI_NUM_LEVEL::kHigherFirst)) {
          list.wListFlags |= kListWithHigher;
          if (ilvl > 0 && !styleMode) {
            ReworkListPrefix(*used, ilvl, g, parentInUse, overrideLevel, d, parentNotNumbered);
          }
        } else if (ilvl == 0 && d != nullptr && d->Has(FI_ABSTRACT_NUM::kShowsHigher)) {
          list.wListFlags |= kListWithHigher;
        }
      }

      // Level bookkeeping.
      if (l != nullptr) {
        if (l->Has(FI_NUM_LEVEL::kRestartPending)) {
          if (numbered) {
            l->flags |= FI_NUM_LEVEL::kCounting;
            l->restartTrigger = 0;
          }
          for (std::int32_t k = ilvl; k < 9 && d != nullptr; ++k) {
            d->levels[k].flags &= ~FI_NUM_LEVEL::kRestartPending;
          }
        }
        const std::int32_t t = l->restartTrigger;
        if (ilvl > 0 && t != 0) {
          l->restartTrigger = 0;
          const std::int32_t r = l->restartLevel;
          // The level restarts once a level numbered restartLevel or less has come between; 0
          // turns this off. With restartLevel 1, a paragraph at ilvl 0 leaves t at 1, so the
          // counter returns to start, and with counting off the start itself is shown.
          if (r != 0 && r >= t) {
            l->flags &= ~FI_NUM_LEVEL::kCounting;
            l->counter = used->start;
            list.wListFlags |= kListRestart;
          }
        }
      }

      // The level's properties, then its text.
      m_paraFormat.ApplyTokens(used->paragraphList);
      m_charFormat.ApplyTokens(used->runList, styleMode ? kReplayToggle : 0u);
      SelectFontForChar(1);
      if (!resolved) {
        std::int32_t deepest = d0;
        const std::u16string& text = used->text;
        if (format == FI_NUM_LEVEL::kNone && !styleMode) {
          // The text up to its first placeholder goes into the paragraph.
          m_story->CutTextTo(n.insertionPoint);
          for (std::size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            if (c == u'%' && i + 1 < text.size() && IsDigit1To9(text[i + 1])) break;
            SelectFontForChar(c);
            m_story->AppendText(std::u16string_view(&c, 1));
            ApplyRunFormat(false);
            // Moving the insertion point past each character keeps this text through the cut in
            // ApplyListFormatToParagraph.
            n.insertionPoint = m_story->CharCount();
          }
        } else {
          for (std::size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            const bool placeholder = c == u'%' && i + 1 < text.size() && IsDigit1To9(text[i + 1]);
            if (!placeholder) {
              SelectFontForChar(c);
              if (format == FI_NUM_LEVEL::kBullet && list.wListKind != 2) {
                SetBulletFormat(c);
                break;
              }
              continue;
            }
            ++i;
            // m is the level the placeholder names, from 0. Only the level's own placeholder
            // advances the counter, and the loop then ends, so a repeated placeholder does not
            // count twice.
            const std::int32_t m = text[i] - u'1';
            if (m > ilvl) continue;
            FI_NUM_LEVEL* r = d != nullptr ? &d->levels[m] : instance->FindOwnLevel(m);
            if (r == nullptr) continue;
            SelectFontForChar(1);
            if (m < ilvl) continue;
            // A counter that reached the largest start stays there.
            if (r->Has(FI_NUM_LEVEL::kCounting) && r->counter < INT32_MAX) ++r->counter;
            // An override lends its format while the count stays in r. Counting is turned on after
            // the first number, so the increment begins with the following paragraph.
            const FI_NUM_LEVEL& shown = r->overrideInUse != nullptr ? *r->overrideInUse : *r;
            const std::int32_t f = shown.Has(FI_NUM_LEVEL::kLegal) ? FI_NUM_LEVEL::kDecimal : shown.numFmt;
            if (SetHostListType(list, r->counter, f)) r->flags |= FI_NUM_LEVEL::kCounted;
            if (r->Has(FI_NUM_LEVEL::kCounted)) {
              r->flags |= FI_NUM_LEVEL::kCounting;
              deepest = std::max(d0, ilvl);
            }
            break;
          }
        }
        if (d != nullptr) {
          d->deepestCounted = deepest;
          const std::int32_t own = used->restartTrigger;
          // Deeper levels counted so far learn that this level came between. At ilvl 0 with
          // deepest 2, levels 1 and 2 get trigger 1; a following paragraph at ilvl 1 leaves level
          // 2 at 1, the smaller of 1 and 2.
          const std::int32_t r0 = own != 0 && own < ilvl + 1 ? own : ilvl + 1;
          for (std::int32_t k = ilvl + 1; k <= deepest && k < 9; ++k) {
            FI_NUM_LEVEL& deeper = d->levels[k];
            deeper.restartTrigger = deeper.restartTrigger != 0 ? std::min(deeper.restartTrigger, r0) : r0;
            deeper.flags &= ~FI_NUM_LEVEL::kRestartPending;
          }
        }
      }
      if (overrideLevel != nullptr && l != nullptr) l->overrideInUse = nullptr;
    }
  }

  // Finishing.
  if (numbered) {
    if (!(list.wListFlags & kListWithHigher)) list.wListFlags |= kListAlone;
    if (list.wPrefixText != 0) list.wPrefixChar = 0;
    // With no numbered parent in front, a leading full stop is taken off. A prefix .( leaves ( in
    // wPrefixChar, .ab gives a new text id for ab, and a lone full stop leaves no prefix.
    if (parentNotNumbered) {
      if (list.wPrefixText != 0) {
        const std::u16string_view prefix = documentNames.Get(list.wPrefixText);
        if (prefix.empty()) {
          list.wPrefixText = 0;
        } else if (prefix.front() == u'.') {
          const std::u16string_view rest = prefix.substr(1);
          if (rest.empty()) {
            list.wPrefixText = 0;
          } else if (rest.size() == 1 && rest[0] < 0x100) {
            list.wPrefixChar = rest[0];
            list.wPrefixText = 0;
          } else {
            list.wPrefixText = static_cast<WORD>(ListTextId(std::u16string(rest)));
          }
        }
      } else if (list.wPrefixChar == u'.') {
        list.wPrefixChar = 0;
      }
    }
    if (list.wSuffixText != 0) list.wSuffixChar = 0;
  }
  if (styleMode) {
    if (numbered && !(list.wListFlags & kListRestart)) list.wListFlags |= kListContinue;
    ResetNumberingState();
  } else if (numbered) {
    const std::size_t kind = list.wListKind < 8 ? list.wListKind : 0;
    const std::int32_t g = instance->Identity();
    const WORD number = list.wNumber;
    // A new number ends the sequences of the deeper levels. Without all, their identity stays, so
    // the same list can start there again without a restart flag; with all they are forgotten.
    const auto clearDeeper = [&](bool all) {
      for (std::int32_t k = ilvl + 1; k < 9; ++k) {
        for (std::size_t j = 0; j < 8; ++j) {
          n.last[k][j] = 0;
          if (all) {
            n.identity[k][j] = 0;
            n.first[k][j] = 0;
          }
        }
      }
    };
    bool started = false;
    if (n.identity[ilvl][kind] == g && !(list.wListFlags & kListRestart)) {
      WORD& last = n.last[ilvl][kind];
      // SetHostListType gives numbers from 1 up, so 0 can mark a sequence that was ended.
      if (last == 0) {
        last = number;
        n.first[ilvl][kind] = number;
        clearDeeper(false);
        started = true;
      } else if (static_cast<std::uint32_t>(last) + 1 == number) {
        last = number;
        // A continuing paragraph carries the first number of its sequence, not its own: in 3, 4, 5
        // the third has wNumber 3 and the continue flag. The 32-bit sum keeps 65535 from wrapping
        // to 0 and matching.
        list.wNumber = n.first[ilvl][kind];
        clearDeeper(false);
        started = true;
      } else {
        list.wListFlags |= kListRestart;
      }
    }
    if (!started) {
      // A slot with identity 0 has no earlier sequence to break with, so this step adds no restart
      // flag to it.
      if (n.identity[ilvl][kind] != 0) list.wListFlags |= kListRestart;
      n.identity[ilvl][kind] = g;
      n.last[ilvl][kind] = number;
      n.first[ilvl][kind] = number;
      clearDeeper(true);
    }
    if (!(list.wListFlags & kListRestart)) list.wListFlags |= kListContinue;
  }
  ApplyListFormatToParagraph();
  // While this flag is set, a further call does not read the level text, so one paragraph does not
  // advance the counter twice.
  m_flags |= kFlagNumberingResolved;
}

// Reduces the prefix to what stands between the parent's number and the level's own. The parent is
// the level recorded in entries if it came from another list, else the override in use above.
// Without either, the caller's prefix stays unless this level is itself overridden.
void CFImport::ReworkListPrefix(const FI_NUM_LEVEL& used, std::int32_t ilvl, std::int32_t g,
                                FI_NUM_LEVEL* parentInUse, FI_NUM_LEVEL* overrideLevel,
                                FI_ABSTRACT_NUM* d, bool& parentNotNumbered) {
  HB_PARA_FORMAT_EXT& list = m_numbering.listFormat;
  const FI_LEVEL_ENTRY& parent = m_numbering.entries[ilvl - 1];
  const FI_NUM_LEVEL* q =
      parent.identity != g && parent.level != nullptr ? parent.level : parentInUse;
  if (parent.identity == 0) parentNotNumbered = true;
  if (q == nullptr) {
    if (overrideLevel == nullptr || d == nullptr) return;
    q = &d->levels[ilvl - 1];
  }
  if (q->ownPlaceholder == 0) return;
  parentNotNumbered = false;
  std::u16string_view t = TextBeforeOwnPlaceholder(used);
  const auto none = [&] {
    list.wPrefixText = 0;
    list.wPrefixChar = 0;
  };
  if (t.empty()) return none();
  t = DropParentSuffix(t, *q, documentNames);
  if (t.empty()) return none();
  list.wPrefixChar = t.back();
  // Two or more characters need a text id, and the finishing step then clears wPrefixChar.
  if (t.size() >= 2) list.wPrefixText = static_cast<WORD>(ListTextId(t));
}

void CFImport::SetBulletFormat(char16_t c) {
  HB_PARA_FORMAT_EXT& list = m_numbering.listFormat;
  list.wListKind = 2;
  list.bBulletCode = 0xB7;
  list.sBulletSize = -1;
  // The size stays -1 unless the level's run format changed it; sz 24 then gives 240, held to the
  // 16-bit range.
  if (m_charFormat.sz != m_numbering.savedCharFormat.sz) {
    list.sBulletSize = static_cast<SHORT>(std::clamp<std::int64_t>(std::int64_t{m_charFormat.sz} * 10, -32768, 32767));
  }
  // c is a single UTF-16 unit, so half of a surrogate pair names no character and is replaced by
  // 0xB7 below.
  bool haveChar = !(c >= 0xD800 && c <= 0xDFFF);
  const FI_FONT& font = CheckedFont(m_fontSelection.font);
  // Charset 2 marks symbol fonts, whose characters may come as 0xF020 to 0xF0FF with the font's
  // own code in the low byte: 0xF0B7 is read as 0xB7.
  if (font.charset == 2 && haveChar) {
    if (c >= 0xF020 && c <= 0xF0FF) c = Cp1252ToUnicode(static_cast<BYTE>(c & 0xFF));
    else if (c < 0x100) c = Cp1252ToUnicode(static_cast<BYTE>(c));
  }
  std::size_t length = 0;
  while (length < 31 && font.face[length] != 0) ++length;
  std::u16string name(font.face, length);
  bool fallback = false;
  // In a symbol font 0xB7 may be any sign, so a missing character there switches to Symbol, while
  // other fonts keep their name.
  if (font.charset == 2 && !haveChar) fallback = true;
  if (name.empty()) fallback = true;
  if (!fallback) {
    if (name.size() == 6 && EqualsNoCaseN(name.c_str(), u"Symbol", 6)) {
      name = u"Symbol";
      if (haveChar) list.bBulletCode = static_cast<BYTE>(c & 0xFF);
      else fallback = true;
    } else if (!haveChar) {
      c = 0xB7;
      haveChar = true;
    }
  }
  if (fallback) {
    name = u"Symbol";
    c = 0xB7;
  }
  list.wBulletChar = c;
  list.wBulletFont = static_cast<WORD>(ListTextId(name));
}

void CFImport::ApplyListFormatToParagraph() {
  FI_NUMBERING& n = m_numbering;
  m_charFormat.Assign(n.savedCharFormat);
  m_fontSelection = n.savedSelection;
  // Back to the insertion point; a story shorter than it is left as it is
  // (its end is never padded with story-end units).
  m_story->CutTextTo(n.insertionPoint);
  const HB_PARA_FORMAT_EXT& list = n.listFormat;
  // Kind 1 gets no host list, so a separator other than 0 or 1 is written into the story as
  // ordinary text, though not while styles are read.
  if (list.wListKind == 1) {
    const char16_t separator = list.bSeparator;
    if (!(m_flags & kFlagReadingStyles) && separator != 0 && separator != 1) {
      SelectFontForChar(separator);
      m_story->AppendText(std::u16string_view(&separator, 1));
      ApplyRunFormat(false);
    }
    return;
  }
  BYTE* ext = m_hostParaFormat.data() + kParaFormatHeadBytes;
  hb::StoreRecord(ext, list);
}

// Resets only the definitions and instances that were touched, and makes their start overrides due
// again for the body. The sequences in identity, first and last are left alone because style
// reading does not write them.
void CFImport::ResetNumberingState() {
  FI_NUMBERING& n = m_numbering;
  const auto reset = [](FI_NUM_LEVEL& l) {
    l.flags &= ~FI_NUM_LEVEL::kStateMask;
    l.counter = l.start;
    l.restartTrigger = 0;
    l.overrideInUse = nullptr;
  };
  for (FI_ABSTRACT_NUM* d : n.touchedDefinitions) {
    for (FI_NUM_LEVEL& l : d->levels) reset(l);
    d->lastDepth = 0;
    d->deepestCounted = 0;
    d->flags &= ~FI_ABSTRACT_NUM::kStarted;
    for (FI_NUM_LEVEL*& p : d->levelInUse) p = nullptr;
    d->touched = false;
  }
  for (FI_NUM* instance : n.touchedInstances) {
    for (FI_NUM_LEVEL& l : instance->ownLevels) reset(l);
    for (FI_LVL_OVERRIDE& o : instance->overrides) o.flags &= ~FI_LVL_OVERRIDE::kApplied;
    instance->touched = false;
  }
  n.touchedDefinitions.clear();
  n.touchedInstances.clear();
  n.instance = nullptr;
  n.override_ = nullptr;
  n.overrideLevel = nullptr;
  n.definition = nullptr;
  n.level = nullptr;
}
