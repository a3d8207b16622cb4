// Paragraph lists of the export: the host numbers each paragraph from its
// own list format, so the export gives every numbered paragraph and
// paragraph style a numId and an ilvl.  Running counters per level and list
// kind tell a continued list from a restarted one; an equal definition or
// instance is reused where it can be, found through indexes by the level's
// compared values; otherwise definitions, instances and level overrides are
// made, which the numbering part writes after the body.
#include <algorithm>
#include <cstring>
#include <string>

#include "docparts/export_numbering.h"
#include "export/cfexport.h"
#include "platform/charset_info.h"
#include "platform/text.h"

namespace {

constexpr WORD kListRestart = 0x1;
constexpr WORD kListWithHigher = 0x8;

// Folds one value into the seed. The seed's own bits take part through the shifts, so the result
// depends on the order of the calls as well as on the values.
void HashCombine(std::size_t& seed, std::uint64_t v) {
  seed ^= std::hash<std::uint64_t>{}(v) + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
}

// A bullet the part cannot carry: a control character or a character that
// is not a character of XML.
bool IsUnwritableBullet(DWORD c) {
  return c <= 0x1F || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF;
}

// The first number of `list` above `after`, 0 when there is none.
UINT FirstAbove(const std::vector<UINT>& list, UINT after) {
  // The binary search needs the list in ascending order, which InsertOrdered keeps. With the list
  // 2, 5, 9 and after = 5 the result is 9; with after = 9 it is 0, which is free as a mark because
  // numbers are 1-based.
  const auto at = std::upper_bound(list.begin(), list.end(), after);
  return at == list.end() ? 0 : *at;
}

// Keeps the list ascending whatever the order of insertion. FirstAbove depends on that, and so
// does the use of front() as the lowest number.
void InsertOrdered(std::vector<UINT>& list, UINT number) {
  list.insert(std::lower_bound(list.begin(), list.end(), number), number);
}

}  // namespace

std::size_t FE_LIST_LEVEL_KEY_HASH::operator()(const FE_LIST_LEVEL_KEY& k) const noexcept {
  std::size_t seed = 0;
  HashCombine(seed, (std::uint64_t{k.start} << 32) | k.font);
  HashCombine(seed, (std::uint64_t{k.prefix} << 32) | k.suffix);
  HashCombine(seed, (std::uint64_t{k.color} << 32) | k.shading);
  // The signed fields go through WORD first. A negative indent widened directly would set all the
  // upper bits and blot out the fields packed above it.
  HashCombine(seed, (std::uint64_t{static_cast<WORD>(k.size)} << 32) |
                        (std::uint64_t{static_cast<WORD>(k.left)} << 16) | static_cast<WORD>(k.first));
  HashCombine(seed, (std::uint64_t{k.level} << 48) | (std::uint64_t{k.kind} << 40) |
                        (std::uint64_t{k.separator} << 32) | (std::uint64_t{k.bold} << 24) |
                        (std::uint64_t{k.italic} << 16) | (std::uint64_t{k.strike} << 8) | k.underline);
  HashCombine(seed, k.owner);
  return seed;
}

// Builds the value by which levels are compared and indexed, so two levels with equal keys share a
// definition or instance. The owner keeps apart equal levels that belong to different definitions.
FE_LIST_LEVEL_KEY ListLevelKey(const FE_LIST_LEVEL& level, UINT owner) {
  FE_LIST_LEVEL_KEY k;
  k.owner = owner;
  k.level = level.level;
  k.kind = level.kind;
  k.size = level.size;
  // A bullet is told by its character and font. For numbered kinds start and font stay out of the
  // key, so a paragraph numbered 4 still matches the stored level that started at 1; texts and
  // font effects count instead.
  if (level.kind == 2) {
    k.start = level.start;
    k.font = level.fontNumber;
  } else {
    k.prefix = level.prefixTextId;
    k.suffix = level.suffixTextId;
    k.italic = level.italic != 0;
    k.strike = level.strikeOut != 0;
    k.underline = level.underline & 0x7;
  }
  k.separator = level.separator;
  // Indents count for separator 9 alone. With other separators, levels that differ just in indent
  // compare as equal.
  if (level.separator == 9) {
    k.left = level.contextLeft;
    k.first = level.contextFirst;
  }
  k.color = level.color;
  k.shading = level.shading;
  k.bold = level.weight >= 700;
  return k;
}

bool IsSameListLevel(const FE_LIST_LEVEL& level, const FE_LIST_LEVEL& stored) {
  if (!stored.Defined() || stored.level != level.level) return false;
  return ListLevelKey(level) == ListLevelKey(stored);
}

// Turns the list format of the current context into a level. On false, out is left untouched and
// the paragraph gets no list; kinds outside 2 to 7 are refused here.
bool MakeListLevel(FE_LIST_LEVEL& out, const FE_LIST_CONTEXT& context, DWORD bulletFont) {
  const HB_PARA_FORMAT_EXT& list = context.paraFormat.ext;
  if (list.wListKind < 2 || list.wListKind > 7) return false;
  FE_LIST_LEVEL level = InitListLevel();
  level.hasContext = true;
  level.kind = static_cast<BYTE>(list.wListKind);
  level.fontNumber = context.fontNumber;
  level.color = context.color;
  level.shading = context.shading;
  level.separator = list.bSeparator;
  level.contextLeft = context.paraFormat.base.sLeft;
  level.contextFirst = context.paraFormat.base.sFirst;
  level.weight = context.charFormat.sWeight;
  level.italic = context.charFormat.bItalic;
  level.strikeOut = context.charFormat.bStrikeOut;
  level.underline = context.charFormat.bUnderline;
  level.start = list.wNumber;
  const SHORT h = context.charFormat.sHeight;
  // Divides a negative height by ten, rounding to nearest: -240 gives 245 / 10 = 24, and -235 also
  // gives 24. A height of zero or above falls back to 24.
  level.size = static_cast<SHORT>(h < 0 ? (5 - std::int32_t{h}) / 10 : 24);
  if (context.style != nullptr) {
    level.flags |= FE_LIST_LEVEL::kForStyle;
    level.styleNumber = context.styleNumber;
  }
  if (list.wListKind == 2) {
    level.fontNumber = bulletFont;
    level.flags |= FE_LIST_LEVEL::kSymbolCoded;
    // The code is moved into the 0xF000 range, so 0xA7 becomes 0xF0A7; a code of 0 selects 0xF0B7.
    level.start = list.bBulletCode != 0 ? 0xF000u + list.bBulletCode : 0xF0B7u;
    if (list.sBulletSize > 0) level.size = static_cast<SHORT>((list.sBulletSize + 5) / 10);
    if (list.wBulletFont != 0 && list.wBulletChar != 0) level.flags |= FE_LIST_LEVEL::kNamedFont;
  } else {
    if (list.wListFlags & kListRestart) level.flags |= FE_LIST_LEVEL::kRestart;
    if (list.wListFlags & kListWithHigher) level.flags |= FE_LIST_LEVEL::kWithHigher;
  }
  // The format counts levels from 1 and the export from 0, with 0 taken as the top level. Above 9
  // a bullet is held at the deepest level, 8, while a numbered paragraph is refused.
  const WORD n = list.wLevel;
  if (n >= 1 && n <= 9) level.level = static_cast<BYTE>(n - 1);
  else if (n == 0) level.level = 0;
  else if (list.wListKind == 2) level.level = 8;
  else return false;
  out = level;
  return true;
}

// Ids are 1-based for both sources, but the block is indexed from 0, hence the subtraction. Id 0
// and ids past the count give an empty text.
std::u16string FE_HOST_NAMES::Get(UINT id) const {
  if (id == 0 || id > Count()) return {};
  if (list != nullptr) return std::u16string(list->Get(id));
  return block->NameAt(id - 1);
}

UINT FE_HOST_NAMES::Count() const {
  if (list != nullptr) return list->Count();
  return block != nullptr ? block->View().nNames : 0;
}

void ResolveListLevelTexts(FE_LIST_LEVEL& level, const HB_PARA_FORMAT_EXT& list, CStringList& texts,
                           const FE_HOST_NAMES& names) {
  if (!level.hasContext || level.kind <= 2) return;
  const auto resolve = [&](WORD id, WORD c) -> DWORD {
    // A text id takes precedence over the character. An id past the names yields no text and does
    // not fall back to the character; characters 0 and 1 also mean no text.
    if (id != 0) return id <= names.Count() ? texts.FindOrAdd(names.Get(id)) : 0;
    if (c != 0 && c != 1) return texts.FindOrAdd(std::u16string(1, static_cast<char16_t>(c)));
    return 0;
  };
  level.prefixTextId = resolve(list.wPrefixText, list.wPrefixChar);
  level.suffixTextId = resolve(list.wSuffixText, list.wSuffixChar);
}

DWORD CFExport::AddNamedFont(std::u16string_view name) { return AddFontByName(name, 0, 0, true); }

void CFExport::ResetListCounters() {
  listCounters_[0] = FE_LIST_COUNTERS{};
  listCounters_[1] = FE_LIST_COUNTERS{};
}

// Stores the level, but takes its indents from the current paragraph format and not from the
// context the level was built from.
void CFExport::TakeListLevel(FE_LIST_LEVEL& target, const FE_LIST_LEVEL& level) {
  target = level;
  target.leftIndent = paraFormat_.base.sLeft;
  target.firstIndent = paraFormat_.base.sFirst;
}

void CFExport::DefineBulletLevel(UINT definition, const FE_LIST_LEVEL& level) {
  FE_NUMBERING& lists = root_->numbering_;
  FE_LIST_LEVEL& target = lists.definitions[definition - 1].levels[level.level];
  TakeListLevel(target, level);
  // The key is computed from the stored level, after it is filled. Definitions made for styles are
  // indexed here too, so a search for paragraphs must skip them.
  InsertOrdered(lists.bulletLevels[ListLevelKey(target)], definition);
}

// The instance must already own its override array. The definition is the owner in the key, so a
// lookup finds instances of that definition alone.
void CFExport::DefineOverrideLevel(UINT definition, UINT instance, const FE_LIST_LEVEL& level) {
  FE_NUMBERING& lists = root_->numbering_;
  FE_LIST_INSTANCE& x = lists.instances[instance - 1];
  FE_LIST_LEVEL& target = (*x.overrides)[level.level];
  TakeListLevel(target, level);
  ++x.overrideCount;
  InsertOrdered(lists.overrideLevels[ListLevelKey(target, definition)], instance);
}

// Appends a definition together with its first instance and returns the instance number, which is
// what paragraphs refer to. A nonzero previous names the definition whose higher levels are
// carried over.
UINT CFExport::MakeListDefinition(const FE_LIST_LEVEL& level, UINT previous) {
  FE_NUMBERING& lists = root_->numbering_;
  FE_LIST_COUNTERS& c = listCounters_[(level.flags & FE_LIST_LEVEL::kWithHigher) ? 1 : 0];
  lists.instances.emplace_back();
  const UINT instance = static_cast<UINT>(lists.instances.size());
  lists.definitions.emplace_back();
  const UINT number = static_cast<UINT>(lists.definitions.size());
  lists.instances.back().definition = number;
  // Taken after the append, because growing the container may move its elements; the same holds
  // for the reference to the previous definition below.
  FE_LIST_DEF& d = lists.definitions.back();
  d.firstInstance = d.lastInstance = instance;
  const bool bullet = level.kind == 2;
  // Fills all nine levels with defaults, so that levels no paragraph has used still have content.
  // The left indent grows by 360 a level: 360 for level 0, 3240 for level 8.
  for (BYTE i = 0; i < 9; ++i) {
    FE_LIST_LEVEL& l = d.levels[i];
    l = InitListLevel();
    l.kind = bullet ? 2 : 3;
    l.level = i;
    l.size = -1;
    l.leftIndent = static_cast<SHORT>(360 * (i + 1));
    l.firstIndent = -360;
    if (bullet) {
      l.fontNumber = root_->symbolFont_;
      l.flags |= FE_LIST_LEVEL::kSymbolCoded;
      l.start = 0xF0B7;
    } else {
      l.start = 1;
      l.suffixTextId = 1;  // the "." that starts the numbering string list
    }
  }
  if (bullet) d.flags |= FE_LIST_DEF::kBullet;
  if (level.flags & FE_LIST_LEVEL::kWithHigher) d.flags |= FE_LIST_DEF::kAccumulates | FE_LIST_DEF::kMultilevel;
  else if (level.level > 0) d.flags |= FE_LIST_DEF::kMultilevel;
  if (level.flags & FE_LIST_LEVEL::kForStyle) {
    d.flags |= FE_LIST_DEF::kForStyle;
    // Records the highest definition number made for a style. Paragraphs reuse bullet definitions
    // above this mark only, so they never add levels to a style's definition.
    lists.lastStyleDefinition = number;
  } else if (previous != 0 && level.level > 0) {
    const FE_LIST_DEF& from = lists.definitions[previous - 1];
    for (BYTE i = 0; i < level.level; ++i) {
      FE_LIST_LEVEL& l = d.levels[i];
      l = from.levels[i];
      // A carried-over level starts at its running count: if level 0 has reached 3, the new
      // definition starts level 0 at 3. A count of 0 gives 1. The kind is checked first because it
      // indexes the row.
      const DWORD counter = l.kind < 8 ? c.counters[i][l.kind] : 0;
      l.start = counter > 1 ? counter : 1;
    }
  }
  // Bullet levels go through the index, as later paragraphs look them up there. Numbered levels
  // are found through the instance last used at their level and need no entry.
  if (bullet) {
    DefineBulletLevel(number, level);
  } else {
    TakeListLevel(d.levels[level.level], level);
  }
  return instance;
}

// Gives the current paragraph or style its numId and level. Leaving early keeps numId 0, which
// means no list. Definitions, instances and texts belong to the root exporter, while the running
// counters are those of this object.
void CFExport::ResolveParagraphList() {
  listNumId_ = 0;
  listLevel_ = 0;
  FE_LIST_LEVEL level;
  CFExport* root = root_;
  if (!MakeListLevel(level, listContext_, root->symbolFont_)) return;
  FE_NUMBERING& lists = root->numbering_;
  CStringList& texts = root->numberingTexts_;
  const bool forStyle = listContext_.style != nullptr;
  FE_HOST_NAMES names;
  // Name ids of a style refer to the document's list, those of a paragraph to the names of the
  // block being read.
  if (forStyle) names.list = &root->docNames_;
  else names.block = &reader_;
  const HB_PARA_FORMAT_EXT& list = listContext_.paraFormat.ext;

  // A bullet in a font the list format names.
  if (level.flags & FE_LIST_LEVEL::kNamedFont) {
    // A font id outside the names drops the list altogether, whereas a font that could not be
    // added leaves the default symbol bullet in place.
    if (list.wBulletFont == 0 || list.wBulletFont > names.Count()) return;
    const DWORD font = AddNamedFont(names.Get(list.wBulletFont));
    const std::vector<FE_FONT>& fonts = root->fonts_;
    if (font >= 1 && font <= fonts.size() && level.kind == 2) {
      level.fontNumber = font;
      level.start = list.wBulletChar;
      // A symbol font is addressed by symbol code, so the character is converted; in other fonts
      // it stays a Unicode character and the symbol flag has to go.
      if (fonts[font - 1].charset == SYMBOL_CHARSET) {
        level.flags |= FE_LIST_LEVEL::kSymbolCoded;
        level.start = UnicodeToSymbolCode(static_cast<char16_t>(level.start), plat::GetACP());
      } else {
        level.flags &= static_cast<BYTE>(~FE_LIST_LEVEL::kSymbolCoded);
      }
    }
    level.flags &= static_cast<BYTE>(~FE_LIST_LEVEL::kNamedFont);
  }
  if (level.kind == 2 && IsUnwritableBullet(level.start)) {
    // The writer would leave the level text empty: the default bullet.
    level.start = 0xF0B7;
    level.fontNumber = root->symbolFont_;
    level.flags |= FE_LIST_LEVEL::kSymbolCoded;
  }
  // Must come before the level is compared or indexed, since the text ids are part of the key of a
  // numbered level.
  ResolveListLevelTexts(level, list, texts, names);

  // The number.
  FE_LIST_COUNTERS& c = listCounters_[(level.flags & FE_LIST_LEVEL::kWithHigher) ? 1 : 0];
  const bool bullet = level.kind == 2;
  // Styles and bullets take no number. A bullet between two numbered paragraphs therefore does not
  // interrupt their count.
  if (!forStyle && !bullet) {
    DWORD* row = c.counters[level.level];
    DWORD n = 0;
    // A count of 0 means not started, so the paragraph's own number is taken; otherwise the count
    // goes on. Two paragraphs that both carry 1 become 1 and 2 unless the second restarts.
    if ((level.flags & FE_LIST_LEVEL::kRestart) || row[level.kind] == 0) n = list.wNumber;
    else n = row[level.kind] + 1;
    row[level.kind] = n;
    level.start = n;
    // Clears the counts of all deeper levels, for every kind, so that the next paragraph there
    // begins again from its own number.
    for (std::size_t k = level.level + 1u; k < 9; ++k) {
      for (DWORD& v : c.counters[k]) v = 0;
    }
  }
  level.flags |= FE_LIST_LEVEL::kDefined;

  const UINT mark = lists.lastStyleDefinition;
  // True when no definition lies above the mark, that is, when the newest one was made for a style
  // or none exists. There is then nothing a paragraph could reuse.
  const bool styleDefinitionsOnly = lists.definitions.size() == mark;
  UINT numId = 0;
  if (bullet) {
    if (!forStyle && !styleDefinitionsOnly) {
      // An equal level of a bullet definition made for paragraphs, else the
      // first such definition that lacks the level.
      const auto equal = lists.bulletLevels.find(ListLevelKey(level));
      if (equal != lists.bulletLevels.end()) {
        if (const UINT d = FirstAbove(equal->second, mark); d != 0) {
          numId = static_cast<std::int32_t>(lists.definitions[d - 1].firstInstance);
        }
      }
      if (numId == 0) {
        UINT& free = lists.freeBullet[level.level];
        // The cursor moves forward only, as a level once defined stays defined. It is lifted past
        // the mark first: with mark 4 and cursor 2 the search starts at 5.
        free = std::max(free, mark + 1);
        while (free <= lists.definitions.size() &&
               (!(lists.definitions[free - 1].flags & FE_LIST_DEF::kBullet) ||
                lists.definitions[free - 1].levels[level.level].Defined())) {
          ++free;
        }
        if (free <= lists.definitions.size()) {
          FE_LIST_DEF& d = lists.definitions[free - 1];
          DefineBulletLevel(free, level);
          if (level.level > 0) d.flags |= FE_LIST_DEF::kMultilevel;
          numId = d.firstInstance;
        }
      }
    }
    if (numId == 0) numId = MakeListDefinition(level, 0);
  } else {
    // The instance last used at this level, or at a higher level that passed its number down.
    // Without one there is no list to continue.
    const std::int32_t e = c.numIds[level.level];
    if (e <= 0 || static_cast<std::size_t>(e) > lists.instances.size() || forStyle ||
        styleDefinitionsOnly) {
      numId = MakeListDefinition(level, 0);
    } else {
      const UINT w = lists.instances[static_cast<std::size_t>(e) - 1].definition;
      // A restart or a reset mark calls for a new definition, which inherits the higher levels of
      // the present one so that their counts carry on.
      if ((level.flags & FE_LIST_LEVEL::kRestart) || c.resetMarks[level.level]) {
        numId = MakeListDefinition(level, w);
      } else {
        numId = ResolveNumberedLevel(level, static_cast<UINT>(e), w);
      }
    }
  }

  listNumId_ = static_cast<std::int32_t>(numId);
  listLevel_ = level.level;
  if (forStyle) {
    FE_STYLE* entry = listContext_.style;
    entry->listId = listNumId_;
    entry->listLevel = listLevel_;
    // Paragraphs numbered after a style definition start from fresh counters instead of continuing
    // an earlier list.
    ResetListCounters();
    return;
  }
  if (bullet) return;
  const std::int32_t l = level.level;
  for (std::int32_t k = l; k < 9; ++k) c.resetMarks[k] = 0;
  // Marks the levels jumped over. Going from level 0 straight to level 2 marks level 1, so a later
  // paragraph at level 1 that finds an instance there gets a new definition instead of continuing
  // it.
  for (std::int32_t k = c.lastLevel + 1; k < l; ++k) c.resetMarks[k] = 1;
  c.lastLevel = l;
  // Deeper levels inherit this instance, so a sublist that follows is resolved within the same
  // list; higher levels keep theirs.
  for (std::int32_t k = l; k < 9; ++k) c.numIds[k] = listNumId_;
}

// Finds the instance for a paragraph that continues instance e of definition w. The cheapest reuse
// is tried first, and a new definition or instance is made only when nothing fits.
UINT CFExport::ResolveNumberedLevel(FE_LIST_LEVEL& level, UINT e, UINT w) {
  FE_NUMBERING& lists = root_->numbering_;
  const std::size_t l = level.level;
  FE_LIST_INSTANCE& x = lists.instances[e - 1];
  if (w == 0 || w > lists.definitions.size()) return MakeListDefinition(level, 0);
  FE_LIST_DEF& m = lists.definitions[w - 1];
  // The definition has not used this level yet, so the level is filled in place without an
  // override.
  if (!m.levels[l].Defined()) {
    TakeListLevel(m.levels[l], level);
    if (l > 0) m.flags |= FE_LIST_DEF::kMultilevel;
    return m.firstInstance;
  }
  // An override in the instance hides the definition's level, so it is the one to compare with.
  const bool fromOverride = x.overrideCount != 0 && x.overrides != nullptr && (*x.overrides)[l].Defined();
  const FE_LIST_LEVEL& s = fromOverride ? (*x.overrides)[l] : m.levels[l];
  if (IsSameListLevel(level, s)) return e;
  // The first instance of a definition never receives overrides, so it shows the definition's own
  // level.
  if (fromOverride && IsSameListLevel(level, m.levels[l])) return m.firstInstance;
  if (s.kind != level.kind) return MakeListDefinition(level, w);
  // The running number gives way to the start of the level being replaced, so the override changes
  // the look and not the start value.
  level.start = s.start;
  // An instance of the definition whose override of the level is equal,
  // else the first that has none yet, else a new one.
  const auto equal = lists.overrideLevels.find(ListLevelKey(level, w));
  if (equal != lists.overrideLevels.end() && !equal->second.empty()) return equal->second.front();
  std::uint32_t& free = m.freeOverride[l];
  // The cursor is an index into overrideInstances, kept per level, and does not go back. Every
  // instance listed there has its override array, so the dereference holds.
  while (free < m.overrideInstances.size() &&
         (*lists.instances[m.overrideInstances[free] - 1].overrides)[l].Defined()) {
    ++free;
  }
  if (free < m.overrideInstances.size()) {
    const UINT instance = m.overrideInstances[free];
    DefineOverrideLevel(w, instance, level);
    return instance;
  }
  lists.instances.emplace_back();
  const UINT instance = static_cast<UINT>(lists.instances.size());
  FE_LIST_INSTANCE& added = lists.instances.back();
  added.definition = w;
  added.overrides = std::make_unique<std::array<FE_LIST_LEVEL, 9>>();
  for (FE_LIST_LEVEL& o : *added.overrides) o = InitListLevel();
  // Listed so that later paragraphs can fill its other eight levels before another instance is
  // made. The reference m is still valid, as only the instances have grown.
  m.overrideInstances.push_back(instance);
  m.lastInstance = instance;
  DefineOverrideLevel(w, instance, level);
  return instance;
}
