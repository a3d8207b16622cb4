// "/word/numbering.xml" of the export: one w:abstractNum per list
// definition and one w:num per instance with the levels it overrides; the
// level texts built from the prefix and suffix texts; and the character
// functions of bullets.
#include <algorithm>
#include <string>

#include "docparts/export_numbering.h"
#include "export/cfexport.h"
#include "export/writer_nodes.h"
#include "platform/font_engine.h"
#include "platform/text.h"
#include "xml/name_tables.h"

using flt::Export::Dec;
using flt::Export::W;
using flt::Export::WUri;

namespace {

// A level's text; returns its length up to and including the placeholder.
std::size_t BuildListLevelText(const FE_LIST_LEVEL& level, const CStringList& texts,
                               std::u16string& out) {
  out.clear();
  // For a bullet, `start` holds the character itself, so there is no number placeholder.
  if (level.kind == 2) {
    out.push_back(static_cast<char16_t>(level.start));
    return 1;
  }
  if (level.prefixTextId != 0) out.append(texts.Get(level.prefixTextId));
  out.push_back(u'%');
  // Placeholders count from 1: level 0 gives "%1". Levels above 8 are held at "%9", which keeps
  // the placeholder to one digit.
  out.push_back(static_cast<char16_t>(u'1' + std::min<BYTE>(level.level, 8)));
  const std::size_t length = out.size();
  if (level.suffixTextId != 0) out.append(texts.Get(level.suffixTextId));
  return length;
}

// The texts of levels 0..count - 1 of a definition; `following` is the
// level written after them when it is not the definition's own (an
// override's).
//
// In a definition whose texts accumulate, a level no paragraph defined
// (those above a paragraph style's own level) is only a guess, whose
// default "." suffix would double the separator of a defined level below
// it with a prefix ("%1..%2"): the import reads what stands between the
// numbers as that prefix.  Such a level is written with no suffix and,
// past the first level, with that same prefix, so that "%1.%2" and
// "%1-%2-%3" come out as the style's level shows them.
void BuildListDefinitionTexts(const FE_LIST_DEF& definition, const CStringList& texts,
                              FE_LEVEL_TEXTS& buffer, std::size_t count,
                              const FE_LIST_LEVEL* following = nullptr) {
  // The level arrays have nine places, so a larger count would run past them.
  count = std::min<std::size_t>(count, 9);
  // Per level, the prefix of the nearest defined level below it.
  DWORD prefixBelow[9] = {};
  if (definition.flags & FE_LIST_DEF::kAccumulates) {
    const FE_LIST_LEVEL* below = following != nullptr && following->Defined() ? following : nullptr;
    // Walking from the last level to the first lets each one see the nearest defined level after
    // it. A level's value is stored before the level itself becomes `below`, so it never receives
    // its own prefix.
    for (std::size_t i = count; i-- > 0;) {
      prefixBelow[i] = below != nullptr ? below->prefixTextId : 0;
      if (definition.levels[i].Defined()) below = &definition.levels[i];
    }
  }
  buffer.text.clear();
  std::u16string one;
  for (std::size_t i = 0; i < count; ++i) {
    const FE_LIST_LEVEL& level = definition.levels[i];
    if (prefixBelow[i] != 0 && !level.Defined() && level.kind != 2) {
      // Changed on a copy, since the definition itself must stay as it was.
      FE_LIST_LEVEL guess = level;
      guess.prefixTextId = i == 0 ? 0 : prefixBelow[i];
      guess.suffixTextId = 0;
      BuildListLevelText(guess, texts, one);
    } else {
      BuildListLevelText(level, texts, one);
    }
    buffer.text += one;
    // Each end is the start of the next level's text. "%1." and "%2." give the text "%1.%2." with
    // ends 3 and 6, which WriteNumberingLevel uses to cut out its part.
    buffer.ends[i] = buffer.text.size();
  }
}

// Off is written out as well as on, so the level doesn't inherit the property from elsewhere.
void OnOffVal(CDomNode* parent, std::int32_t element, bool on) {
  W(parent, element)->SetAttribute(u"w:val", on ? u"on" : u"off");
}

}  // namespace

FE_LIST_LEVEL InitListLevel() { return FE_LIST_LEVEL{}; }

// Kinds without a case, 0 and 1 among them, come out as "none".
const char16_t* ListTypeToNumFmt(std::uint32_t kind) {
  switch (kind) {
    case 2: return u"bullet";
    case 3: return u"decimal";
    case 4: return u"lowerLetter";
    case 5: return u"upperLetter";
    case 6: return u"upperRoman";
    case 7: return u"lowerRoman";
    default: return u"none";
  }
}

// Units up to 0xFF pass through unchanged, 0x80-0x9F included; the table covers the characters
// Windows-1252 places in that range, such as U+2022 at 0x95. A result of 0 means there is no such
// byte.
BYTE UnicodeToCp1252(char16_t c) {
  if (c <= 0xFF) return static_cast<BYTE>(c);
  static constexpr struct {
    char16_t c;
    BYTE b;
  } kHigh[] = {{0x0152, 0x8C}, {0x0153, 0x9C}, {0x0160, 0x8A}, {0x0161, 0x9A}, {0x0178, 0x9F},
               {0x017D, 0x8E}, {0x017E, 0x9E}, {0x0192, 0x83}, {0x02C6, 0x88}, {0x02DC, 0x98},
               {0x2013, 0x96}, {0x2014, 0x97}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201A, 0x82},
               {0x201C, 0x93}, {0x201D, 0x94}, {0x201E, 0x84}, {0x2020, 0x86}, {0x2021, 0x87},
               {0x2022, 0x95}, {0x2026, 0x85}, {0x2030, 0x89}, {0x2039, 0x8B}, {0x203A, 0x9B},
               {0x20AC, 0x80}, {0x2122, 0x99}};
  for (const auto& e : kHigh) {
    if (e.c == c) return e.b;
  }
  return 0;
}

// Tries the cheap and certain answers first and asks the platform last. 0 means that no single
// byte stands for the character.
BYTE UnicodeToCodePageByte(char16_t c, UINT codePage) {
  if (c < 0x80) return static_cast<BYTE>(c);
  if (c > 0xF0FF) return 0;
  // Symbol fonts place their bytes at U+F000 and up, so the low byte is the answer: U+F0B7 gives
  // 0xB7.
  if (c >= 0xF000) return static_cast<BYTE>(c - 0xF000);
  // Windows-1252 is tried whatever code page was asked for, so `codePage` matters only for
  // characters outside it.
  if (const BYTE b = UnicodeToCp1252(c); b != 0) return b;
  char bytes[4] = {};
  BOOL usedDefault = FALSE;
  const int n = plat::WideCharToMultiByte(codePage, WC_COMPOSITECHECK | WC_DEFAULTCHAR | WC_DISCARDNS,
                                          &c, 1, bytes, sizeof bytes, nullptr, &usedDefault);
  // Refuses double-byte results and the default character put in for something that can't be
  // converted.
  if (n != 1 || usedDefault || bytes[0] == 0) return 0;
  char16_t back = 0;
  // Converting back rejects a byte that stands only for a similar character.
  if (plat::MultiByteToWideChar(codePage, 0, bytes, 1, &back, 1) != 1 || back != c) return 0;
  return static_cast<BYTE>(bytes[0]);
}

// Moves a character into the symbol range U+F020-U+F0FF: U+2022 becomes byte 0x95 and then U+F095.
// Bytes 1-31 are returned as they are, and a character without a byte becomes U+F020, the range's
// space.
char16_t UnicodeToSymbolCode(char16_t c, UINT codePage) {
  if (c >= 0xF020 && c <= 0xF0FF) return c;
  const BYTE b = UnicodeToCodePageByte(c, codePage);
  if (b >= 0x20) return static_cast<char16_t>(0xF000 + b);
  if (b != 0) return b;
  return 0xF020;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) { return plat::EqualsFaceNoCase(a, b); }

// ---- the part ----------------------------------------------------------------------------

void CFExport::WriteNumbering() {
  FE_NUMBERING& lists = root_->numbering_;
  if (documentTree_ == nullptr || lists.definitions.empty()) return;
  CLumDomTree* tree = CreatePart(u"/word/numbering.xml", ct_idx::kWmlNumberingPlusXml);
  if (tree == nullptr) return;
  tree->CreateRoot(elem_idx::numbering, u"w", WUri());
  CDomNode* root = tree->Root();
  const CStringList& texts = root_->numberingTexts_;
  FE_LEVEL_TEXTS buffer;
  for (std::size_t i = 0; i < lists.definitions.size(); ++i) {
    const FE_LIST_DEF& d = lists.definitions[i];
    CDomNode* a = W(root, elem_idx::abstractNum);
    // Definitions are numbered from 0 in the part, while `instance.definition` counts from 1;
    // hence the subtraction where w:num refers back.
    a->SetAttribute(u"w:abstractNumId", Dec(static_cast<std::int64_t>(i)));
    const bool multi = (d.flags & FE_LIST_DEF::kMultilevel) != 0;
    W(a, elem_idx::multiLevelType)->SetAttribute(u"w:val", multi ? u"multilevel" : u"singleLevel");
    const std::size_t count = multi ? 9 : 1;
    // The texts of all levels must be in the buffer before the first level is written, because
    // each one cuts its text from it.
    BuildListDefinitionTexts(d, texts, buffer, count);
    for (std::size_t l = 0; l < count; ++l) WriteNumberingLevel(a, d.levels[l], buffer, d);
    // A definition is written out as soon as it is complete, so that many
    // lists are never held as a tree.
    a->Commit();
  }
  std::u16string one;
  for (std::size_t n = 0; n < lists.instances.size(); ++n) {
    const FE_LIST_INSTANCE& instance = lists.instances[n];
    CDomNode* num = W(root, elem_idx::num);
    num->SetAttribute(u"w:numId", Dec(static_cast<std::int64_t>(n + 1)));
    W(num, elem_idx::abstractNumId)
        ->SetAttribute(u"w:val", Dec(static_cast<std::int64_t>(instance.definition) - 1));
    if (instance.overrideCount != 0 && instance.overrides != nullptr &&
        instance.definition >= 1 && instance.definition <= lists.definitions.size()) {
      const FE_LIST_DEF& d = lists.definitions[instance.definition - 1];
      for (std::size_t l = 0; l < 9; ++l) {
        const FE_LIST_LEVEL& level = (*instance.overrides)[l];
        // An undefined level gets no override, so the definition's level stays in force.
        if (!level.Defined()) continue;
        // Rebuilds the definition's texts below level l and then adds the override's own text as
        // part l. An accumulating list thus shows the definition's numbers in front of the
        // overridden one.
        BuildListDefinitionTexts(d, texts, buffer, l, &level);
        BuildListLevelText(level, texts, one);
        buffer.text += one;
        buffer.ends[l] = buffer.text.size();
        CDomNode* o = W(num, elem_idx::lvlOverride);
        o->SetAttribute(u"w:ilvl", Dec(static_cast<std::int64_t>(l)));
        WriteNumberingLevel(o, level, buffer, d);
      }
    }
    num->Commit();
  }
  root->Finish();
}

void CFExport::WriteNumberingLevel(CDomNode* parent, const FE_LIST_LEVEL& level,
                                   const FE_LEVEL_TEXTS& buffer, const FE_LIST_DEF& definition) {
  const bool defined = level.Defined();
  const bool bullet = (definition.flags & FE_LIST_DEF::kBullet) != 0;
  // An undefined level is treated as followed by a tab, character 9.
  const BYTE separator = defined ? level.separator : 9;
  // The children must follow the schema's order for w:lvl: start, numFmt, pStyle, suff, lvlText,
  // pPr, rPr.
  CDomNode* lvl = W(parent, elem_idx::lvl);
  lvl->SetAttribute(u"w:ilvl", Dec(level.level));
  // A bullet's `start` is its character, so writing it would make U+2022 a start value of 8226.
  // Bullets, undefined levels and a start of 0 all begin at 1.
  const DWORD start = (!defined || bullet || level.start == 0) ? 1 : level.start;
  W(lvl, elem_idx::start)->SetAttribute(u"w:val", Dec(start));
  W(lvl, elem_idx::numFmt)->SetAttribute(u"w:val", ListTypeToNumFmt(level.kind));
  const std::vector<FE_STYLE>& styles = root_->styles_;
  // Style numbers count from 1. A style without an id can't be referred to, so no w:pStyle is
  // written for it.
  if (level.styleNumber >= 1 && level.styleNumber <= styles.size() &&
      !styles[level.styleNumber - 1u].id.empty()) {
    W(lvl, elem_idx::pStyle)->SetAttribute(u"w:val", styles[level.styleNumber - 1u].id);
  }
  const char16_t* suffix = u"tab";
  // 0 and 1 give nothing and 32 a space; other values, those from 0x80 up included, keep the tab.
  if (separator < 0x80) {
    if (separator == 0 || separator == 1) suffix = u"nothing";
    else if (separator == 32) suffix = u"space";
  }
  W(lvl, elem_idx::suff)->SetAttribute(u"w:val", suffix);
  std::u16string text;
  if (bullet) {
    text.push_back(static_cast<char16_t>(level.start));
  } else {
    const std::size_t l = std::min<std::size_t>(level.level, 8);
    // With the buffer "%1.%2.", level 1 of an accumulating list takes everything from 0 and shows
    // "%1.%2."; otherwise it starts at the end of level 0 and shows "%2.".
    const std::size_t from =
        (l == 0 || (definition.flags & FE_LIST_DEF::kAccumulates)) ? 0 : buffer.ends[l - 1];
    const std::size_t to = buffer.ends[l];
    // An empty or impossible range leaves the text empty, so the level shows no number.
    if (from < to && to <= buffer.text.size()) text = buffer.text.substr(from, to - from);
  }
  W(lvl, elem_idx::lvlText)->SetAttribute(u"w:val", text);
  if (level.leftIndent != 0 || level.firstIndent != 0) {
    CDomNode* pPr = W(lvl, elem_idx::pPr);
    // The number's tab stop at a hanging indent; w:tabs comes before w:ind
    // in a w:pPr.
    if (level.firstIndent < 0 && level.leftIndent != 0 && separator == 9) {
      CDomNode* tab = W(W(pPr, elem_idx::tabs), elem_idx::tab);
      tab->SetAttribute(u"w:val", u"num");
      tab->SetAttribute(u"w:pos", Dec(level.leftIndent));
    }
    CDomNode* ind = W(pPr, elem_idx::ind);
    ind->SetAttribute(u"w:left", Dec(level.leftIndent));
    if (level.firstIndent < 0) {
      // The sign moves into the attribute name: -360 is written as w:hanging 360.
      ind->SetAttribute(u"w:hanging", Dec(-static_cast<std::int32_t>(level.firstIndent)));
    } else {
      ind->SetAttribute(u"w:firstLine", Dec(level.firstIndent));
    }
  }
  // An undefined level ends here, without run properties of its own.
  if (!defined) return;
  // The properties below are added in the schema's order for w:rPr, from the fonts to the shading.
  CDomNode* rPr = W(lvl, elem_idx::rPr);
  const std::vector<FE_FONT>& fonts = root_->fonts_;
  // Font numbers are the 1-based indexes of the export font table; 0 writes no w:rFonts.
  if (level.fontNumber >= 1 && level.fontNumber <= fonts.size()) {
    CDomNode* f = W(rPr, elem_idx::rFonts);
    const std::u16string& name = fonts[level.fontNumber - 1].name;
    f->SetAttribute(u"w:hint", u"default");
    // The same name goes into all four slots, so the script of a character can't bring in another
    // font.
    f->SetAttribute(u"w:ascii", name);
    f->SetAttribute(u"w:hAnsi", name);
    f->SetAttribute(u"w:eastAsia", name);
    f->SetAttribute(u"w:cs", name);
  }
  // Bullets keep their weight but lose italic, strike-out and underline.
  OnOffVal(rPr, elem_idx::b, level.weight >= 700);
  OnOffVal(rPr, elem_idx::i, level.italic != 0 && !bullet);
  OnOffVal(rPr, elem_idx::strike, level.strikeOut != 0 && !bullet);
  W(rPr, elem_idx::color)->SetAttribute(u"w:val", FormatColorHex(level.color));
  W(rPr, elem_idx::position)->SetAttribute(u"w:val", u"0");
  if (level.size > 0) W(rPr, elem_idx::sz)->SetAttribute(u"w:val", Dec(level.size));
  const BYTE u = level.underline;
  // Only the low three bits count, and 0x4 is tested before 0x2: a value of 6 gives "words", 2
  // gives "double" and 1 "single".
  const char16_t* underline = u"single";
  if (bullet || (u & 0x7) == 0) underline = u"none";
  else if (u & 0x4) underline = u"words";
  else if (u & 0x2) underline = u"double";
  W(rPr, elem_idx::u)->SetAttribute(u"w:val", underline);
  WriteShading(rPr, level.shading);
}
