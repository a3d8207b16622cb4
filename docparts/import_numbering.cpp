// The numbering part of the import: w:abstractNum definitions with their
// levels, w:num instances with their overrides, the scan of each level's
// text into its prefix and suffix, the levels that definitions without
// levels of their own take from another of their template code, and the
// link of every instance to its definition.
#include <algorithm>
#include <string>
#include <unordered_map>

#include "docparts/import_numbering.h"
#include "import/cfimport.h"
#include "import/number_formats.h"
#include "runtime/error.h"
#include "xml/attr_values.h"
#include "xml/name_tables.h"

namespace {

// Digits run from 1 to 9 because a definition has nine levels, so "%0" is not a placeholder and
// stays in the level text as plain characters.
bool IsDigit1To9(char16_t c) { return c >= u'1' && c <= u'9'; }

}  // namespace

// Numbers each level by its place and marks it kUndefined. StartLvl clears the mark at the first
// w:lvl it accepts for the level, which is also how it recognises a repeat.
FI_ABSTRACT_NUM::FI_ABSTRACT_NUM() {
  for (std::int32_t i = 0; i < 9; ++i) {
    levels[i].ilvl = i;
    levels[i].restartLevel = i;
    levels[i].flags = FI_NUM_LEVEL::kUndefined;
  }
}

FI_LVL_OVERRIDE* FI_NUM::FindOverride(std::int32_t level) {
  const auto at = static_cast<std::size_t>(level);
  // A shortcut for overrides that run from level 0 without gaps, where level 2 sits at index 2.
  // With an override of level 3 alone, index 3 is out of range and the scan below finds it.
  if (level >= 0 && at < overrides.size() && overrides[at].level == level) return &overrides[at];
  for (FI_LVL_OVERRIDE& o : overrides) {
    if (o.level == level) return &o;
  }
  return nullptr;
}

FI_NUM_LEVEL* FI_NUM::FindOwnLevel(std::int32_t ilvl) {
  for (FI_NUM_LEVEL& l : ownLevels) {
    if (l.ilvl == ilvl) return &l;
  }
  return nullptr;
}

// Empties only the tables; the counters inside the levels keep their values. FI_NUM::Identity
// never returns 0, so a zeroed identity cannot equal that of a real list.
void FI_NUMBERING::ClearSequences() {
  for (FI_LEVEL_ENTRY& e : entries) e = FI_LEVEL_ENTRY{};
  for (std::int32_t l = 0; l < 9; ++l) {
    for (std::int32_t k = 0; k < 8; ++k) {
      identity[l][k] = 0;
      first[l][k] = 0;
      last[l][k] = 0;
    }
  }
}

std::u16string_view PastLastPlaceholder(std::u16string_view text) {
  // Walks back from the end with i just past the candidate digit: "%1." fails at i = 3, matches at
  // i = 2 and returns ".". The bound i >= 2 keeps both index expressions in range for texts
  // shorter than two units. A text without a placeholder comes back whole.
  for (std::size_t i = text.size(); i >= 2; --i) {
    if (text[i - 2] == u'%' && IsDigit1To9(text[i - 1])) return text.substr(i);
  }
  return text;
}

std::u16string_view DropParentSuffix(std::u16string_view prefix, const FI_NUM_LEVEL& parent,
                                     const CStringList& names) {
  if (parent.suffixChar == 0) return prefix;
  const char16_t single = parent.suffixChar;
  // suffixTextId is set only for suffixes of two or more units that received an id; otherwise the
  // single character stands for the suffix.
  const std::u16string_view s =
      parent.suffixTextId != 0 ? names.Get(parent.suffixTextId) : std::u16string_view(&single, 1);
  // Tries the longest possible overlap first and shortens it until the suffix's end equals the
  // prefix's start. With the suffix ")." and the prefix ".-", two units differ, one unit matches,
  // and "-" remains. An overlap of 0 leaves the prefix unchanged.
  std::size_t overlap = std::min(s.size(), prefix.size());
  while (overlap > 0 && s.substr(s.size() - overlap) != prefix.substr(0, overlap)) --overlap;
  return prefix.substr(overlap);
}

std::int32_t ParseNumFmt(std::u16string_view value) { return FindNumberFormat(value); }

WORD ParseLevelSuffix(std::u16string_view value) {
  if (value == u"tab") return 9;
  if (value == u"space") return 32;
  return 1;
}

FI_LVL_OVERRIDE* InsertLevelOverride(FI_NUM& instance, std::int32_t level) {
  if (level < 0 || level > 8) return nullptr;
  // Finds the insertion point by binary search, which relies on the vector being sorted by level;
  // inserting there keeps it so and exposes a duplicate at the same position. The returned pointer
  // holds only until the next insertion into this instance.
  auto at = std::lower_bound(instance.overrides.begin(), instance.overrides.end(), level,
                             [](const FI_LVL_OVERRIDE& o, std::int32_t l) { return o.level < l; });
  if (at != instance.overrides.end() && at->level == level) return nullptr;
  FI_LVL_OVERRIDE o;
  o.level = level;
  return &*instance.overrides.insert(at, o);
}

// ---- reading the part ------------------------------------------------------------------

void CFImport::ReadNumbering() {
  if (m_partState != kStateIdle) ThrowFilterError(flt::error::kGeneralFailure);
  const std::u16string& name = m_wellKnown[kPartNumbering].name;
  Part part;
  // A document without a numbering part is normal: the import goes on with no definitions and the
  // part state stays idle.
  if (name.empty() || !OpenPart(name, part)) return;
  m_partState = kStateNumbering;
  InstallRootHandler(&CFImport::StartNumbering);
  // A part that cannot be read ends the import with its code.
  ParsePart(part);
}

void CFImport::StartNumbering() {
  if (m_parseFlags & kParseRootSeen) return;
  // Set before the name is checked, so a root element of another name also counts as the root and
  // nothing below it is read.
  m_parseFlags |= kParseRootSeen;
  if (IsWordElement(elem_idx::numbering)) {
    PushHandlerPair(&CFImport::StartNumberingChild, &CFImport::EndNumbering);
  }
}

void CFImport::StartNumberingChild() {
  if (IsWordElement(elem_idx::abstractNum)) {
    StartAbstractNum();
  } else if (IsWordElement(elem_idx::num)) {
    StartNum();
  }
}

void CFImport::StartAbstractNum() {
  std::int32_t id = 0;
  while (NextAttribute()) {
    if (IsWordAttribute(attr_idx::abstractNumId)) {
      // A missing or unreadable id becomes 0 and takes part in the duplicate check like any other,
      // so a second definition of that kind is dropped.
      if (!ParseInt32(m_cursor.value, id)) id = 0;
      break;
    }
  }
  const auto [at, added] = m_numbering.definitions.try_emplace(id);
  if (!added) return;  // a repeated id: the element is ignored
  at->second.id = id;
  // Map nodes do not move when others are inserted, so this pointer, and those that EndNumbering
  // stores in the instances, stay valid as the map grows.
  m_numbering.definition = &at->second;
  PushHandlerPair(&CFImport::StartAbstractNumChild, &CFImport::EndAbstractNum);
}

void CFImport::EndAbstractNum() { m_numbering.definition = nullptr; }

void CFImport::StartAbstractNumChild() {
  if (m_numbering.definition == nullptr) return;
  if (IsWordElement(elem_idx::lvl)) {
    StartLvl();
  } else if (IsWordElement(elem_idx::tmpl)) {
    while (NextAttribute()) {
      if (IsWordAttribute(attr_idx::val)) {
        std::uint32_t code = 0;
        // Up to eight hex digits. A definition without a readable code keeps 0, which EndNumbering
        // matches like any other code.
        if (ParseHexDigits(m_cursor.value, 8, code)) m_numbering.definition->templateCode = code;
        break;
      }
    }
  }
}

void CFImport::StartNum() {
  std::int32_t id = 1;
  while (NextAttribute()) {
    if (IsWordAttribute(attr_idx::numId)) {
      if (!ParseInt32(m_cursor.value, id)) id = 1;
      break;
    }
  }
  // In WordprocessingML a numId of 0 on a paragraph means no numbering, so no instance may take
  // that id.
  if (id == 0) return;
  const auto [at, added] = m_numbering.instances.try_emplace(id);
  if (!added) return;
  at->second.id = id;
  m_numbering.instance = &at->second;
  PushHandlerPair(&CFImport::StartNumChild, &CFImport::EndNum);
}

void CFImport::EndNum() { m_numbering.instance = nullptr; }

void CFImport::StartNumChild() {
  FI_NUM* instance = m_numbering.instance;
  if (instance == nullptr) return;
  if (IsWordElement(elem_idx::abstractNumId)) {
    while (NextAttribute()) {
      if (IsWordAttribute(attr_idx::val)) {
        std::int32_t id = 0;
        // Only the id is stored, since the definition may not have been read yet; EndNumbering
        // turns it into a pointer once the whole part is known.
        if (ParseInt32(m_cursor.value, id)) instance->definitionId = id;
        break;
      }
    }
  } else if (IsWordElement(elem_idx::lvlOverride)) {
    while (NextAttribute()) {
      if (!IsWordAttribute(attr_idx::ilvl)) continue;
      std::int32_t level = -1;
      if (!ParseInt32(m_cursor.value, level)) level = -1;
      FI_LVL_OVERRIDE* o = InsertLevelOverride(*instance, level);
      if (o == nullptr) return;  // outside 0..8 or repeated: ignored with its content
      m_numbering.override_ = o;
      PushHandlerPair(&CFImport::StartLvlOverrideChild, &CFImport::EndLvlOverride);
      return;
    }
  }
}

void CFImport::EndLvlOverride() { m_numbering.override_ = nullptr; }

void CFImport::StartLvlOverrideChild() {
  FI_LVL_OVERRIDE* o = m_numbering.override_;
  if (o == nullptr) return;
  if (IsWordElement(elem_idx::startOverride)) {
    while (NextAttribute()) {
      if (IsWordAttribute(attr_idx::val)) {
        std::int32_t value = 0;
        if (ParseInt32(m_cursor.value, value)) {
          o->startOverride = value;
          // The flag tells a given start of 0 from no start at all, as both leave startOverride at
          // 0.
          o->flags |= FI_LVL_OVERRIDE::kStartGiven;
        }
        break;
      }
    }
  } else if (IsWordElement(elem_idx::lvl)) {
    StartLvl();
  }
}

void CFImport::StartLvl() {
  FI_NUMBERING& n = m_numbering;
  std::int32_t ilvl = 0;
  while (NextAttribute()) {
    if (IsWordAttribute(attr_idx::ilvl)) {
      if (!ParseInt32(m_cursor.value, ilvl)) ilvl = 0;
    }
  }
  // Cleared first so that the early returns below leave no level open and the children of a
  // rejected w:lvl cannot write into the level read before.
  n.level = nullptr;
  if (n.override_ != nullptr && n.instance != nullptr) {
    // An override's level is the override's, whatever w:ilvl says.
    FI_NUM_LEVEL level;
    level.ilvl = n.override_->level;
    level.restartLevel = n.override_->level;
    n.instance->ownLevels.push_back(std::move(level));
    // Kept as a 1-based position, not a pointer, because a later push_back can move the vector's
    // elements. n.level does point into the vector, but only until EndLvl clears it.
    n.override_->ownLevel = static_cast<std::uint32_t>(n.instance->ownLevels.size());
    n.level = &n.instance->ownLevels.back();
    n.levelInOverride = true;
  } else if (n.definition != nullptr) {
    if (ilvl < 0 || ilvl > 8) return;
    FI_ABSTRACT_NUM& d = *n.definition;
    // Set once the level number is in range. This makes the definition a possible donor in
    // EndNumbering and keeps it from taking another definition's levels.
    d.flags |= FI_ABSTRACT_NUM::kOwnLevels;
    FI_NUM_LEVEL& level = d.levels[ilvl];
    if (!level.Has(FI_NUM_LEVEL::kUndefined)) return;  // only the first w:lvl of a level counts
    level.flags &= ~FI_NUM_LEVEL::kUndefined;
    n.level = &level;
    n.levelInOverride = false;
  }
  if (n.level != nullptr) PushHandlerPair(&CFImport::StartLvlChild, &CFImport::EndLvl);
}

void CFImport::StartLvlChild() {
  FI_NUM_LEVEL* level = m_numbering.level;
  if (level == nullptr || !IsWordNamespace(NamespaceIndex())) return;
  const std::int32_t element = ElementIndex();
  if (element == elem_idx::pPr) {
    // The properties are collected in m_record, and EndLevelPropertyList moves them into this
    // level when the element ends.
    BeginPropertyRecording(&CFImport::StartRecordParagraphProperties, &CFImport::EndLevelPropertyList);
    return;
  }
  if (element == elem_idx::rPr) {
    BeginPropertyRecording(&CFImport::StartRecordRunProperties, &CFImport::EndLevelPropertyList);
    return;
  }
  if (element != elem_idx::start && element != elem_idx::numFmt && element != elem_idx::lvlRestart &&
      element != elem_idx::isLgl && element != elem_idx::suff && element != elem_idx::lvlText) {
    return;  // w:pStyle, w:legacy, w:lvlJc and the rest change nothing
  }
  bool present = false;
  std::u16string_view value;
  while (NextAttribute()) {
    if (IsWordAttribute(attr_idx::val)) {
      present = true;
      value = m_cursor.value;
      break;
    }
  }
  if (!present) return;
  std::int32_t number = 0;
  switch (element) {
    case elem_idx::start:
      if (ParseInt32(value, number)) level->start = number;
      break;
    case elem_idx::numFmt:
      // An unknown name stores -1 over the decimal default. That is not kBullet, so EndLvl still
      // scans the text for placeholders.
      level->numFmt = ParseNumFmt(value);
      break;
    case elem_idx::lvlRestart:
      // A negative or unreadable value leaves the default, the level's own number, in place.
      if (ParseInt32(value, number) && number >= 0) level->restartLevel = number;
      break;
    case elem_idx::isLgl: {
      // Only a false value clears; any other text sets.
      bool on = true;
      if (!ParseOnOff(value, on)) on = true;
      level->flags = on ? (level->flags | FI_NUM_LEVEL::kLegal) : (level->flags & ~FI_NUM_LEVEL::kLegal);
      break;
    }
    case elem_idx::suff:
      level->separator = ParseLevelSuffix(value);
      break;
    case elem_idx::lvlText:
      level->text.assign(value.substr(0, FI_NUM_LEVEL::kMaxTextUnits));
      break;
    default:
      break;
  }
}

void CFImport::EndLevelPropertyList() {
  FI_NUM_LEVEL* level = m_numbering.level;
  if (level != nullptr) {
    FI_PROPLIST& target = ElementIndex() == elem_idx::pPr ? level->paragraphList : level->runList;
    // Swapping hands the list over without copying; what the level held before lands in m_record
    // and is cleared below, so a second property element replaces the first one's list.
    target.swap(m_record);
    target.shrink_to_fit();
  }
  m_record.clear();
}

UINT CFImport::ListTextId(std::u16string_view text) {
  // List formats keep 16-bit ids: a text past them gets none rather than
  // another text's.
  const UINT id = documentNames.FindOrAdd(text);
  // 0 reads as "no text" everywhere. Callers set prefixChar or suffixChar separately, so a text
  // refused here still leaves its nearest character.
  return id > 0xFFFFu ? 0 : id;
}

// The text is interpreted only now because the result depends on the number format, and the
// children may come in either order. Bullets skip both the scan and the correction of the start
// value; for other formats a start of 0 or less becomes 1.
void CFImport::EndLvl() {
  FI_NUMBERING& n = m_numbering;
  FI_NUM_LEVEL* level = n.level;
  n.level = nullptr;
  if (level == nullptr) return;
  FI_NUM_LEVEL& l = *level;
  if (l.numFmt != FI_NUM_LEVEL::kBullet) {
    if (l.start <= 0) l.start = 1;
    if (!l.text.empty()) ScanLevelText(l);
  }
  l.counter = l.start;
}

// One pass finds the level's own placeholder and the text around it. At level 0, "(%1)" gives
// ownPlaceholder 2, prefix "(" and suffix ")". At level 1, "%1.%2)" sets kHigherFirst at "%1",
// ownPlaceholder 4 at "%2" and suffix ")"; its prefix is left to CompleteAbstractNum, which knows
// the other levels.
void CFImport::ScanLevelText(FI_NUM_LEVEL& l) {
  std::u16string& text = l.text;
  const std::int32_t own = l.ilvl;
  bool anyPlaceholder = false;
  std::size_t c = 0;
  while (c < text.size()) {
    if (text[c] != u'%') {
      ++c;
      continue;
    }
    if (c + 1 >= text.size()) break;  // a "%" that ends the text ends the scan
    if (!IsDigit1To9(text[c + 1])) {
      // Moves one unit, not two, so that in "%%1" the second "%" is still seen as the start of a
      // placeholder and the first becomes its prefix.
      ++c;  // plain text
      continue;
    }
    // Set before deeper placeholders are erased, so a text made only of those ends up empty but
    // does not turn the level into a bullet.
    anyPlaceholder = true;
    const std::int32_t d = text[c + 1] - u'1';
    if (d > own) {
      // c stays put because the following text slides into its place. An ownPlaceholder already
      // found lies before c and remains correct.
      text.erase(c, 2);  // deeper placeholders go
      continue;
    }
    if (d == own && l.ownPlaceholder == 0) {
      l.ownPlaceholder = static_cast<std::uint32_t>(c + 1);
      if (!l.Has(FI_NUM_LEVEL::kHigherFirst)) {
        // The character nearest the number is always kept; the whole prefix gets an id only from
        // two units on.
        if (c >= 1) l.prefixChar = text[c - 1];
        if (c >= 2) l.prefixTextId = ListTextId(std::u16string_view(text).substr(0, c));
      }
    } else if (l.ownPlaceholder != 0) {
      // The own placeholder again, or a higher level after it.
      if (!l.Has(FI_NUM_LEVEL::kSuffixSettled)) {
        l.flags |= FI_NUM_LEVEL::kSuffixSettled;
        // The suffix ends at this second placeholder, and only its first character is kept. In
        // "%1-%1" at level 0, ownPlaceholder is 1 and c is 3, so text[2], "-", is taken. In "%1%1"
        // c is 2, nothing stands between, and the suffix stays empty but settled.
        if (c >= std::size_t{l.ownPlaceholder} + 2) l.suffixChar = text[l.ownPlaceholder + 1];
      }
    } else {
      l.flags |= FI_NUM_LEVEL::kHigherFirst;
    }
    c += 2;
  }
  if (l.ownPlaceholder == 0) {
    // Keeps the flag meaningful only together with an own placeholder, as CompleteAbstractNum uses
    // it to set kShowsHigher for the definition.
    l.flags &= ~FI_NUM_LEVEL::kHigherFirst;
    // A text without placeholders is a bullet, except in a level of format
    // "none", whose text goes into the paragraph as it stands.
    if (!anyPlaceholder && l.numFmt != FI_NUM_LEVEL::kNone) {
      l.numFmt = FI_NUM_LEVEL::kBullet;
      l.flags &= ~FI_NUM_LEVEL::kLegal;
    }
  } else if (!l.Has(FI_NUM_LEVEL::kSuffixSettled)) {
    const std::size_t after = l.ownPlaceholder + 1;  // 0-based position after the digit
    const std::size_t k = text.size() > after ? text.size() - after : 0;
    if (k >= 1) l.suffixChar = text[after];
    if (k >= 2) l.suffixTextId = ListTextId(std::u16string_view(text).substr(after));
  }
}

void CFImport::EndNumbering() {
  FI_NUMBERING& n = m_numbering;
  // Donors by template code: the first definition in id order with levels
  // of its own.
  std::unordered_map<std::uint32_t, FI_ABSTRACT_NUM*> donors;
  for (auto& [id, d] : n.definitions) {
    // try_emplace keeps the entry already there, which makes the lowest id win among definitions
    // sharing a code.
    if (d.Has(FI_ABSTRACT_NUM::kOwnLevels)) donors.try_emplace(d.templateCode, &d);
  }
  for (auto& [id, d] : n.definitions) {
    if (d.Has(FI_ABSTRACT_NUM::kCompleted)) continue;
    if (d.Has(FI_ABSTRACT_NUM::kOwnLevels)) {
      CompleteAbstractNum(d);
      d.flags |= FI_ABSTRACT_NUM::kCompleted;
      continue;
    }
    const auto donor = donors.find(d.templateCode);
    if (donor == donors.end()) {
      CompleteAbstractNum(d);
      d.flags |= FI_ABSTRACT_NUM::kCompleted;
      continue;
    }
    FI_ABSTRACT_NUM& from = *donor->second;
    // The donor can have a higher id than the definition that needs it. If definition 3 borrows
    // from 5, then 5 is completed here, before the copy, so that its prefixes are copied too; the
    // loop later skips 5 by its flag.
    if (!from.Has(FI_ABSTRACT_NUM::kCompleted)) {
      CompleteAbstractNum(from);
      from.flags |= FI_ABSTRACT_NUM::kCompleted;
    }
    // A full copy, so the two definitions count separately afterwards. The text ids stay valid
    // because they refer to the shared name list.
    for (std::size_t i = 0; i < 9; ++i) d.levels[i] = from.levels[i];
    d.flags |= from.flags & (FI_ABSTRACT_NUM::kShowsHigher | FI_ABSTRACT_NUM::kCompleted);
  }
  // Every instance finds its definition by id.
  for (auto& [id, instance] : n.instances) {
    const auto found = n.definitions.find(instance.definitionId);
    // An instance naming an unknown definition is kept with a null pointer, so users of the
    // instance must test it.
    instance.definition = found == n.definitions.end() ? nullptr : &found->second;
  }
}

// Works out the prefixes that ScanLevelText left open, those of levels showing a higher level's
// number before their own. It writes flags, prefix characters and ids but no level text, so the
// views into the texts hold throughout.
void CFImport::CompleteAbstractNum(FI_ABSTRACT_NUM& d) {
  const FI_NUM_LEVEL& first = d.levels[0];
  // Without a number of its own at level 0 nothing is completed, and kShowsHigher stays unset for
  // the definition.
  if (first.ownPlaceholder == 0) return;
  const std::u16string_view s = std::u16string_view(first.text).substr(0, first.ownPlaceholder - 1);
  for (std::size_t g = 1; g < 9; ++g) {
    FI_NUM_LEVEL& level = d.levels[g];
    if (!level.Has(FI_NUM_LEVEL::kHigherFirst)) continue;
    d.flags |= FI_ABSTRACT_NUM::kShowsHigher;
    if (level.ownPlaceholder == 0) continue;
    std::u16string_view t = std::u16string_view(level.text).substr(0, level.ownPlaceholder - 1);
    if (t.empty()) continue;
    // A repeat of the first level's prefix goes, up to and including the
    // last character that prefix holds too.
    std::size_t cut = t.size();
    while (cut > 0 && s.find(t[cut - 1]) == std::u16string_view::npos) --cut;
    // With "(%1)" at level 0 and "(%1.%2)" at level 1, s is "(" and t is "(%1.". The search runs
    // back to "(", cut is 1 and "%1." remains, from which the next step makes ".". If s is empty,
    // nothing is cut.
    t.remove_prefix(cut);
    // What stands between the last higher-level number and the level's own
    // is its prefix, less what the level above shows after its number:
    // "%1" then "%1.%2" gives "."; "%1." then "%1.%2." gives nothing.
    t = DropParentSuffix(PastLastPlaceholder(t), d.levels[g - 1], documentNames);
    if (t.empty()) continue;
    // The last character is the one next to the number, matching the choice in ScanLevelText.
    level.prefixChar = t.back();
    if (t.size() >= 2) level.prefixTextId = ListTextId(t);
  }
}
