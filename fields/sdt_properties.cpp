/*
 * Turns the stored XML of a content control into int32 tokens and later replays them as DOM
 * elements. LoadSdtFieldData finds the XML in a field record and passes it to LoadSdtXml, which
 * checks the attribute count per tag, parses, and lets PropertyLoader walk the tree against the
 * constexpr rule tables. Only what matches a table row reaches the stream, so support for a
 * further property is a matter of adding rows. The Push methods and ReplaySdtTokens must agree on
 * the same grammar. A load has to end in MakeReady before a replay works, and one load allows one
 * replay.
 */
#include "fields/sdt_properties.h"

#include <exception>
#include <span>

#include "fields/content_control_data.h"
#include "xml/attr_values.h"
#include "xml/dom.h"
#include "xml/name_tables.h"
#include "xml/stored_xml.h"
#include "xml/tokens.h"

namespace fld {

// Token stream ------------------------------------------------------------------

void SdtTokenStream::PushSdtEmptyElement(std::int32_t element, std::int32_t ns) {
  // The end token follows the namespace directly, so the replay opens the element and closes it in
  // the next round with nothing inside.
  tokens_.insert(tokens_.end(), {kSdtTokenElement, element, ns, kSdtTokenEnd});
}

void SdtTokenStream::PushSdtString(std::u16string_view value) {
  // Two tokens beyond the units: the length in front and the 0 behind them.
  tokens_.reserve(tokens_.size() + value.size() + 2);
  // Storing n + 1 keeps the length at 1 or more, so it cannot be taken for the -1 that stands here
  // when an attribute has no value. "ab" becomes 3, 97, 98, 0.
  tokens_.push_back(static_cast<std::int32_t>(value.size()) + 1);
  // Each UTF-16 unit widens to one token of 0 to 0xFFFF; a surrogate pair simply takes two tokens.
  for (char16_t c : value) tokens_.push_back(c);
  tokens_.push_back(0);
}

void SdtTokenStream::PushSdtAttribute(const FE_SDT_ATTRIBUTE& attribute, std::int32_t ns) {
  tokens_.push_back(kSdtTokenAttribute);
  tokens_.push_back(attribute.attributeIndex);
  // The namespace to write comes from the caller, not from attribute.namespaceIndex, which is the
  // one the attribute was found in and may be -2 or Strict.
  tokens_.push_back(ns);
  // Without a value the end token comes right after the namespace. The replay then sets an empty
  // string, the same result as for the stored empty value 1, 0.
  if (attribute.noValue == 0) PushSdtString(attribute.value);
  tokens_.push_back(kSdtTokenEnd);
}

namespace {

// The prefix the replay writes for a namespace of the stream.
const char16_t* StreamPrefix(std::int32_t ns) {
  // The prefix doubles as the test for a known namespace: null makes the replay stop. A namespace
  // added to Written needs a case here too, or streams that use it fail.
  switch (ns) {
    case ns_idx::kWordMain:
    case ns_idx::kStrictWordMain:
      return u"w";
    case ns_idx::kWord2010:
      return u"w14";
    case ns_idx::kWord2012:
      return u"w15";
    default:
      return nullptr;
  }
}

}  // namespace

bool SdtTokenStream::ReplaySdtTokens(CDomNode* parent, CDomNode** slot) {
  // A null parent is turned away before the cursor is touched, so the stream can still be replayed
  // afterwards.
  if (!Ready() || parent == nullptr) return false;
  const std::size_t size = tokens_.size();
  std::size_t at = cursor_;
  // Spent before the first element is created: a replay that fails halfway cannot be run again and
  // create its first elements twice.
  cursor_ = kNotReady;
  // Open elements, innermost last; the parent itself at the bottom.
  std::vector<CDomNode*> open{parent};
  // Reads one token and steps on, or returns false at the end of the stream, so a truncated stream
  // ends the replay instead of reading past the vector.
  auto next = [&](std::int32_t& token) {
    if (at >= size) return false;
    token = tokens_[at++];
    return true;
  };
  std::u16string name, value;
  for (;;) {
    std::int32_t token;
    // Running out of tokens here means the -1 that ends the stream is absent, which counts as a
    // failure even if each element was closed.
    if (!next(token)) return false;
    if (token == kSdtTokenEnd) {
      // An end token closes the innermost open element. For an empty w:sdt the stream is -2, sdt,
      // w, -1, -1: the stack grows to 2, drops to 1 at the first -1 and to 0 at the second, which
      // pops the parent and ends the replay.
      open.pop_back();
      if (open.empty()) return true;  // the stream's end
      continue;
    }
    std::int32_t index, ns;
    // Elements and attributes both continue with an index and a namespace, so these are read
    // before the two are told apart.
    if (!next(index) || !next(ns)) return false;
    const char16_t* prefix = StreamPrefix(ns);
    if (prefix == nullptr) return false;
    if (token == kSdtTokenElement) {
      if (index < 0 || index >= kElementNameCount) return false;
      CDomNode* child = open.back()->AddChild(index, prefix, NamespaceUri(ns));
      // A stack of one holds just the parent, so the child is top-level. The slot must be null on
      // entry to be filled, and a later sibling does not replace the first.
      if (slot != nullptr && *slot == nullptr && open.size() == 1) *slot = child;
      open.push_back(child);
      continue;
    }
    if (token != kSdtTokenAttribute || index < 0 || index >= kAttributeNameCount) return false;
    // Attributes go on an element of the stream, never on the parent.
    if (open.size() < 2) return false;
    // Builds the qualified name, such as "w:val". The string is declared outside the loop so that
    // its buffer is reused from one attribute to the next.
    name.assign(prefix);
    name.push_back(u':');
    name.append(AttributeName(index));
    std::int32_t length;
    // This token is either the attribute's own -1, when it has no value, or the length n + 1.
    if (!next(length)) return false;
    value.clear();
    // For "ab" the length is 3 and `at` stands on the first unit; 2 units, the 0 and the -1 must
    // follow, which is 4 tokens or length + 1. As `at` never passes `size`, the subtraction cannot
    // wrap.
    if (length != kSdtTokenEnd) {
      // n + 1, the n units, 0, then the attribute's -1.
      if (length < 1 || size - at < static_cast<std::size_t>(length) + 1) return false;
      // Runs over n units, one less than the stored length.
      for (std::int32_t i = 0; i + 1 < length; ++i) {
        const std::int32_t unit = tokens_[at + static_cast<std::size_t>(i)];
        // Checked before the cast, which would otherwise cut a larger token down to a wrong
        // character.
        if (unit < 0 || unit > 0xFFFF) return false;
        value.push_back(static_cast<char16_t>(unit));
      }
      // Moves over the n units onto the 0: with length 3, two steps on. The bounds check above
      // already covers this token and the one behind it.
      at += static_cast<std::size_t>(length) - 1;
      if (tokens_[at] != 0 || tokens_[at + 1] != kSdtTokenEnd) return false;
      // The attribute's -1 is consumed here. Left in place, it would reach the top of the loop and
      // close the element the attribute belongs to.
      at += 2;
    }
    // A name given twice replaces the first value.
    open.back()->SetAttribute(name, value);
  }
}

// The attribute limit ------------------------------------------------------------

bool TagsWithinAttributeLimit(std::u16string_view text, std::size_t limit) {
  // One forward scan in which `i` never moves back. It does not judge whether the text is
  // well-formed; that is left to the parser that runs after it.
  const std::size_t n = text.size();
  // A missing terminator gives n, which ends the scan. Callers search from behind the opening
  // mark, so the dashes of "<!--" cannot serve as part of the closing "-->".
  auto skipPast = [&](std::size_t from, std::u16string_view end) {
    const std::size_t found = text.find(end, from);
    return found == std::u16string_view::npos ? n : found + end.size();
  };
  std::size_t i = 0;
  while (i < n) {
    // Character data between tags is passed over here, so an '=' in it is not counted.
    if (text[i] != u'<') {
      ++i;
      continue;
    }
    const std::u16string_view rest = text.substr(i);
    if (rest.starts_with(u"<!--")) {
      i = skipPast(i + 4, u"-->");
    } else if (rest.starts_with(u"<![CDATA[")) {
      i = skipPast(i + 9, u"]]>");
    } else if (rest.starts_with(u"<?")) {
      i = skipPast(i + 2, u"?>");
    } else {
      // The count starts anew for each tag, so the limit applies to a single tag and not to the
      // whole text. End tags and "<!DOCTYPE" come through this branch as well.
      std::size_t count = 0;
      // Holds the quote character that is open, 0 outside a value. Only the same character closes
      // it, so a="x='1'>" counts one '=' and its '>' does not end the tag.
      char16_t quote = 0;
      for (++i; i < n; ++i) {
        const char16_t c = text[i];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == u'"' || c == u'\'') {
          quote = c;
        } else if (c == u'=') {
          // Exactly `limit` attributes still pass: with a limit of 2, the third '=' of a tag
          // returns false.
          if (++count > limit) return false;
        } else if (c == u'>' || c == u'<') {
          // `i` stays on the character that ended the tag. A '<' is therefore taken up by the
          // outer loop as the start of a new tag, and a '>' is stepped over like text.
          break;
        }
      }
    }
  }
  return true;
}

// The whitelist -------------------------------------------------------------------

namespace {

// Namespaces an element or attribute is matched in, and the one it is
// written in.
enum class Group : std::uint8_t {
  kW,        // WordprocessingML (Strict or Transitional) or none; written Transitional
  kW14,      // the Word 2010 extension namespace or none
  kW15,      // the Word 2012 extension namespace or none
  kW15Only,  // the Word 2012 extension namespace alone
};

// Here -2 means no namespace. An unknown URI gives -1, which is in none of the groups, so a
// foreign element is dropped even when its local name is in the tables.
bool InGroup(Group g, std::int32_t ns) {
  switch (g) {
    case Group::kW:
      return ns == -2 || ns == ns_idx::kWordMain || ns == ns_idx::kStrictWordMain;
    case Group::kW14:
      return ns == -2 || ns == ns_idx::kWord2010;
    case Group::kW15:
      return ns == -2 || ns == ns_idx::kWord2012;
    case Group::kW15Only:
      return ns == ns_idx::kWord2012;
  }
  return false;
}

// The two Word 2012 groups differ only in what they match; both are written in the same namespace.
std::int32_t Written(Group g) {
  switch (g) {
    case Group::kW:
      return ns_idx::kWordMain;
    case Group::kW14:
      return ns_idx::kWord2010;
    case Group::kW15:
    case Group::kW15Only:
      return ns_idx::kWord2012;
  }
  return ns_idx::kWordMain;
}

using ValueList = std::span<const std::u16string_view>;

// kList compares with the rule's list and is the one test that uses it. kOnOff may also rewrite
// the value into its normalised form, so a test can change what is written.
enum class Test : std::uint8_t { kAny, kNonEmpty, kOnOff, kBoolean, kList };

// One permitted attribute of an element. A row that stops after the test is matched in kW and has
// an empty list; a kList row without a list would reject each value.
struct AttrRule {
  std::int32_t attribute;
  Test test;
  ValueList list = {};
  Group group = Group::kW;
};

// Declared ahead because the two types refer to each other: a ChildRule points to a Reader, and a
// Reader holds a span of ChildRules.
struct Reader;

// One permitted child element. The loader takes the first row that matches both name and
// namespace, so the order of rows counts when a name occurs twice.
struct ChildRule {
  std::int32_t element;
  Group group;
  const Reader* reader;  // null: written empty, its attributes and children dropped
  bool kind = false;     // a kind element of w:sdtPr: only the first is written
};

// What is kept of an element. An empty span drops the attributes or the children altogether. The
// spans own nothing; they refer to constexpr arrays with static lifetime.
struct Reader {
  std::span<const AttrRule> attributes;
  std::span<const ChildRule> children;
};

// Value lists of the simple types.
constexpr std::u16string_view kStLock[] = {u"sdtLocked", u"contentLocked", u"unlocked",
                                           u"sdtContentLocked"};
constexpr std::u16string_view kStCalendarType[] = {
    u"gregorian",         u"hijri",           u"hebrew",       u"taiwan",
    u"japan",             u"thai",            u"korean",       u"saka",
    u"gregorianXlitEnglish", u"gregorianXlitFrench", u"gregorianUs", u"gregorianMeFrench",
    u"gregorianArabic",   u"none"};
constexpr std::u16string_view kStDateMapping[] = {u"text", u"date", u"dateTime"};
// A value outside such a list costs the element only that attribute: a w:shd with an unlisted val
// is still written with its fill and colors.
constexpr std::u16string_view kStShd[] = {
    u"nil",        u"clear",          u"solid",          u"horzStripe",     u"vertStripe",
    u"reverseDiagStripe", u"diagStripe", u"horzCross",    u"diagCross",      u"thinHorzStripe",
    u"thinVertStripe", u"thinReverseDiagStripe", u"thinDiagStripe", u"thinHorzCross",
    u"thinDiagCross", u"pct5",         u"pct10",          u"pct12",          u"pct15",
    u"pct20",      u"pct25",          u"pct30",          u"pct35",          u"pct37",
    u"pct40",      u"pct45",          u"pct50",          u"pct55",          u"pct60",
    u"pct62",      u"pct65",          u"pct70",          u"pct75",          u"pct80",
    u"pct85",      u"pct87",          u"pct90",          u"pct95"};
constexpr std::u16string_view kStCombineBrackets[] = {u"none", u"round", u"square", u"angle",
                                                      u"curly"};
constexpr std::u16string_view kStTextEffect[] = {u"blinkBackground", u"lights", u"antsBlack",
                                                 u"antsRed", u"shimmer", u"sparkle", u"none"};
constexpr std::u16string_view kStEm[] = {u"none", u"dot", u"comma", u"circle", u"underDot"};
constexpr std::u16string_view kStHighlight[] = {
    u"black",    u"blue",      u"cyan",       u"green",       u"magenta",  u"red",
    u"yellow",   u"white",     u"darkBlue",   u"darkCyan",    u"darkGreen", u"darkMagenta",
    u"darkRed",  u"darkYellow", u"darkGray",  u"lightGray",   u"none"};
constexpr std::u16string_view kStTheme[] = {u"majorEastAsia", u"majorBidi", u"majorAscii",
                                            u"majorHAnsi",    u"minorEastAsia", u"minorBidi",
                                            u"minorAscii",    u"minorHAnsi"};
constexpr std::u16string_view kStUnderline[] = {
    u"single",   u"words",        u"double",     u"thick",          u"dotted",
    u"dottedHeavy", u"dash",      u"dashedHeavy", u"dashLong",      u"dashLongHeavy",
    u"dotDash",  u"dashDotHeavy", u"dotDotDash", u"dashDotDotHeavy", u"wave",
    u"wavyHeavy", u"wavyDouble",  u"none"};
constexpr std::u16string_view kStVerticalAlignRun[] = {u"baseline", u"superscript",
                                                       u"subscript"};
constexpr std::u16string_view kStSdtAppearance[] = {u"boundingBox", u"tags", u"hidden"};
// The line border styles; "nil", "none" and the art borders are not lines.
constexpr std::u16string_view kLineBorders[] = {
    u"dashDotStroked",        u"dashSmallGap",          u"dashed",
    u"dotDash",               u"dotDotDash",            u"dotted",
    u"double",                u"doubleWave",            u"inset",
    u"outset",                u"single",                u"thick",
    u"thickThinLargeGap",     u"thickThinMediumGap",    u"thickThinSmallGap",
    u"thinThickLargeGap",     u"thinThickMediumGap",    u"thinThickSmallGap",
    u"thinThickThinLargeGap", u"thinThickThinMediumGap", u"thinThickThinSmallGap",
    u"threeDEmboss",          u"threeDEngrave",         u"triple",
    u"wave"};

namespace a = attr_idx;
namespace e = elem_idx;

// Leaf members: their attribute columns.
constexpr AttrRule kValAny[] = {{a::val, Test::kAny}};
// An empty val is dropped here while the element stays. kValAny, used for texts such as alias and
// tag, keeps the empty value.
constexpr AttrRule kValNonEmpty[] = {{a::val, Test::kNonEmpty}};
constexpr AttrRule kValOnOff[] = {{a::val, Test::kOnOff}};
constexpr AttrRule kValLock[] = {{a::val, Test::kList, kStLock}};
constexpr AttrRule kDataBinding[] = {{a::prefixMappings, Test::kAny},
                                     {a::xpath, Test::kAny},
                                     {a::storeItemID, Test::kAny}};
// The same names as in kDataBinding need rows of their own, because an attribute is matched and
// written in the group of its rule, not in that of its element.
constexpr AttrRule kW15DataBinding[] = {{a::prefixMappings, Test::kAny, {}, Group::kW15},
                                        {a::xpath, Test::kAny, {}, Group::kW15},
                                        {a::storeItemID, Test::kAny, {}, Group::kW15}};
constexpr AttrRule kListItem[] = {{a::displayText, Test::kAny}, {a::value, Test::kAny}};
constexpr AttrRule kCalendar[] = {{a::val, Test::kList, kStCalendarType}};
constexpr AttrRule kDateMapping[] = {{a::val, Test::kList, kStDateMapping}};
constexpr AttrRule kColor[] = {{a::val, Test::kNonEmpty},
                               {a::themeColor, Test::kNonEmpty},
                               {a::themeShade, Test::kNonEmpty},
                               {a::themeTint, Test::kNonEmpty}};
constexpr AttrRule kBorder[] = {{a::val, Test::kList, kLineBorders},
                                {a::sz, Test::kNonEmpty},
                                {a::space, Test::kNonEmpty},
                                {a::color, Test::kNonEmpty},
                                {a::themeColor, Test::kNonEmpty},
                                {a::themeShade, Test::kNonEmpty},
                                {a::themeTint, Test::kNonEmpty},
                                {a::shadow, Test::kOnOff},
                                {a::frame, Test::kOnOff}};
constexpr AttrRule kShading[] = {{a::val, Test::kList, kStShd},
                                 {a::color, Test::kNonEmpty},
                                 {a::fill, Test::kNonEmpty},
                                 {a::themeColor, Test::kNonEmpty},
                                 {a::themeShade, Test::kNonEmpty},
                                 {a::themeTint, Test::kNonEmpty},
                                 {a::themeFill, Test::kNonEmpty},
                                 {a::themeFillShade, Test::kNonEmpty},
                                 {a::themeFillTint, Test::kNonEmpty}};
constexpr AttrRule kEastAsianLayout[] = {{a::id, Test::kNonEmpty},
                                         {a::combine, Test::kOnOff},
                                         {a::vert, Test::kOnOff},
                                         {a::vertCompress, Test::kOnOff},
                                         {a::combineBrackets, Test::kList, kStCombineBrackets}};
constexpr AttrRule kEffect[] = {{a::val, Test::kList, kStTextEffect}};
constexpr AttrRule kEm[] = {{a::val, Test::kList, kStEm}};
constexpr AttrRule kFitText[] = {{a::val, Test::kNonEmpty}, {a::id, Test::kNonEmpty}};
constexpr AttrRule kHighlight[] = {{a::val, Test::kList, kStHighlight}};
constexpr AttrRule kLang[] = {{a::val, Test::kNonEmpty},
                              {a::eastAsia, Test::kNonEmpty},
                              {a::bidi, Test::kNonEmpty}};
constexpr AttrRule kRFonts[] = {{a::ascii, Test::kNonEmpty},
                                {a::hAnsi, Test::kNonEmpty},
                                {a::eastAsia, Test::kNonEmpty},
                                {a::cs, Test::kNonEmpty},
                                {a::asciiTheme, Test::kList, kStTheme},
                                {a::hAnsiTheme, Test::kList, kStTheme},
                                {a::eastAsiaTheme, Test::kList, kStTheme},
                                {a::cstheme, Test::kList, kStTheme}};
// An empty color is kept on an underline, whereas borders and shading drop theirs.
constexpr AttrRule kUnderline[] = {{a::val, Test::kList, kStUnderline},
                                   {a::color, Test::kAny},
                                   {a::themeColor, Test::kNonEmpty},
                                   {a::themeShade, Test::kNonEmpty},
                                   {a::themeTint, Test::kNonEmpty}};
constexpr AttrRule kVertAlign[] = {{a::val, Test::kList, kStVerticalAlignRun}};
constexpr AttrRule kW14Boolean[] = {{a::val, Test::kBoolean, {}, Group::kW14}};
constexpr AttrRule kW14State[] = {{a::font, Test::kAny, {}, Group::kW14},
                                  {a::val, Test::kAny, {}, Group::kW14}};
constexpr AttrRule kW15Appearance[] = {{a::val, Test::kList, kStSdtAppearance, Group::kW15}};
// w15:color takes its attributes in WordprocessingML.
constexpr AttrRule kW15Color[] = {{a::val, Test::kAny},
                                  {a::themeColor, Test::kAny},
                                  {a::themeShade, Test::kAny},
                                  {a::themeTint, Test::kAny}};
constexpr AttrRule kW15Boolean[] = {{a::val, Test::kBoolean, {}, Group::kW15}};
constexpr AttrRule kW15Any[] = {{a::val, Test::kAny, {}, Group::kW15}};
constexpr AttrRule kLastValue[] = {{a::lastValue, Test::kAny}};
constexpr AttrRule kFullDate[] = {{a::fullDate, Test::kNonEmpty}};
constexpr AttrRule kChangeMark[] = {{a::id, Test::kNonEmpty},
                                    {a::author, Test::kNonEmpty},
                                    {a::date, Test::kNonEmpty}};

// The readers of leaf elements pair an attribute column with no child rows, so elements nested in
// a leaf are left out.
constexpr Reader kRValAny{kValAny, {}};
constexpr Reader kRValNonEmpty{kValNonEmpty, {}};
// On/off properties keep a val that passes, normalised: a bare element
// means true, so dropping a "false" would turn it over.
constexpr Reader kROnOff{kValOnOff, {}};
constexpr Reader kRLock{kValLock, {}};
constexpr Reader kRDataBinding{kDataBinding, {}};
constexpr Reader kRW15DataBinding{kW15DataBinding, {}};
constexpr Reader kRListItem{kListItem, {}};
constexpr Reader kRCalendar{kCalendar, {}};
constexpr Reader kRDateMapping{kDateMapping, {}};
constexpr Reader kRColor{kColor, {}};
constexpr Reader kRBorder{kBorder, {}};
constexpr Reader kRShading{kShading, {}};
constexpr Reader kREastAsianLayout{kEastAsianLayout, {}};
constexpr Reader kREffect{kEffect, {}};
constexpr Reader kREm{kEm, {}};
constexpr Reader kRFitText{kFitText, {}};
constexpr Reader kRHighlight{kHighlight, {}};
constexpr Reader kRLang{kLang, {}};
constexpr Reader kRRFonts{kRFonts, {}};
constexpr Reader kRUnderline{kUnderline, {}};
constexpr Reader kRVertAlign{kVertAlign, {}};
constexpr Reader kRW14Boolean{kW14Boolean, {}};
constexpr Reader kRW14State{kW14State, {}};
constexpr Reader kRW15Appearance{kW15Appearance, {}};
constexpr Reader kRW15Color{kW15Color, {}};
constexpr Reader kRW15Boolean{kW15Boolean, {}};
constexpr Reader kRW15Any{kW15Any, {}};

// Run properties: the children of w:rPr, with w:rPrChange one level deep.
#define QZ_SDT_RUN_PROPERTY_ROWS                                                    \
  {e::b, Group::kW, &kROnOff}, {e::bCs, Group::kW, &kROnOff},                       \
      {e::caps, Group::kW, &kROnOff}, {e::cs, Group::kW, &kROnOff},                 \
      {e::dstrike, Group::kW, &kROnOff}, {e::emboss, Group::kW, &kROnOff},          \
      {e::i, Group::kW, &kROnOff}, {e::iCs, Group::kW, &kROnOff},                   \
      {e::imprint, Group::kW, &kROnOff}, {e::noProof, Group::kW, &kROnOff},         \
      {e::oMath, Group::kW, &kROnOff}, {e::outline, Group::kW, &kROnOff},           \
      {e::rtl, Group::kW, &kROnOff}, {e::shadow, Group::kW, &kROnOff},              \
      {e::smallCaps, Group::kW, &kROnOff}, {e::snapToGrid, Group::kW, &kROnOff},    \
      {e::specVanish, Group::kW, &kROnOff}, {e::strike, Group::kW, &kROnOff},       \
      {e::vanish, Group::kW, &kROnOff}, {e::webHidden, Group::kW, &kROnOff},        \
      {e::bdr, Group::kW, &kRBorder}, {e::color, Group::kW, &kRColor},              \
      {e::shd, Group::kW, &kRShading}, {e::sz, Group::kW, &kRValNonEmpty},          \
      {e::szCs, Group::kW, &kRValNonEmpty},                                         \
      {e::eastAsianLayout, Group::kW, &kREastAsianLayout},                          \
      {e::effect, Group::kW, &kREffect}, {e::em, Group::kW, &kREm},                 \
      {e::fitText, Group::kW, &kRFitText}, {e::highlight, Group::kW, &kRHighlight}, \
      {e::kern, Group::kW, &kRValNonEmpty}, {e::lang, Group::kW, &kRLang},          \
      {e::position, Group::kW, &kRValNonEmpty}, {e::rFonts, Group::kW, &kRRFonts},  \
      {e::rStyle, Group::kW, &kRValNonEmpty}, {e::spacing, Group::kW, &kRValNonEmpty}, \
      {e::u, Group::kW, &kRUnderline}, {e::vertAlign, Group::kW, &kRVertAlign},     \
      {e::w, Group::kW, &kRValNonEmpty}

// The shared rows without rPrChange. They serve the w:rPr inside a change mark, so a change mark
// nested in another one is dropped and the tables hold no cycle.
constexpr ChildRule kRunPropertiesInner[] = {QZ_SDT_RUN_PROPERTY_ROWS};
constexpr Reader kRRunPropertiesInner{{}, kRunPropertiesInner};
constexpr ChildRule kRPrChangeChildren[] = {{e::rPr, Group::kW, &kRRunPropertiesInner}};
constexpr Reader kRRPrChange{kChangeMark, kRPrChangeChildren};
// The outer list is the same rows plus rPrChange. A run property added to the macro therefore
// applies at both levels.
constexpr ChildRule kRunProperties[] = {QZ_SDT_RUN_PROPERTY_ROWS,
                                        {e::rPrChange, Group::kW, &kRRPrChange}};
#undef QZ_SDT_RUN_PROPERTY_ROWS
constexpr Reader kRRunProperties{{}, kRunProperties};

// Containers of w:sdtPr.
constexpr ChildRule kDocPartChildren[] = {{e::docPartGallery, Group::kW, &kRValAny},
                                          {e::docPartCategory, Group::kW, &kRValAny},
                                          {e::docPartUnique, Group::kW, &kROnOff}};
// Serves both docPartList and docPartObj.
constexpr Reader kRDocPartList{{}, kDocPartChildren};
constexpr ChildRule kPlaceholderChildren[] = {{e::docPart, Group::kW, &kRValAny}};
constexpr Reader kRPlaceholder{{}, kPlaceholderChildren};
constexpr ChildRule kListChildren[] = {{e::listItem, Group::kW, &kRListItem}};
// Serves both comboBox and dropDownList: lastValue on the element, and one listItem child per
// entry.
constexpr Reader kRListBox{kLastValue, kListChildren};
constexpr ChildRule kDateChildren[] = {{e::calendar, Group::kW, &kRCalendar},
                                       {e::dateFormat, Group::kW, &kRValAny},
                                       {e::lid, Group::kW, &kRValAny},
                                       {e::storeMappedDataAs, Group::kW, &kRDateMapping}};
constexpr Reader kRDate{kFullDate, kDateChildren};
constexpr ChildRule kCheckBoxChildren[] = {{e::checked, Group::kW14, &kRW14Boolean},
                                           {e::checkedState, Group::kW14, &kRW14State},
                                           {e::uncheckedState, Group::kW14, &kRW14State}};
constexpr Reader kRCheckBox{{}, kCheckBoxChildren};
constexpr ChildRule kRepeatingSectionChildren[] = {
    {e::doNotAllowInsertDeleteSection, Group::kW15, &kRW15Boolean},
    {e::sectionTitle, Group::kW15, &kRW15Any}};
constexpr Reader kRRepeatingSection{{}, kRepeatingSectionChildren};

// The last column marks the kind elements, of which one is kept per control. Rows without it are
// written as often as the element occurs. A null reader keeps just the bare element, so children
// of w:picture or w:text are lost.
constexpr ChildRule kSdtPrChildren[] = {
    {e::alias, Group::kW, &kRValAny},
    {e::bibliography, Group::kW, nullptr, true},
    {e::citation, Group::kW, nullptr, true},
    {e::comboBox, Group::kW, &kRListBox, true},
    {e::dataBinding, Group::kW, &kRDataBinding},
    {e::date, Group::kW, &kRDate, true},
    {e::docPartList, Group::kW, &kRDocPartList, true},
    {e::docPartObj, Group::kW, &kRDocPartList, true},
    {e::dropDownList, Group::kW, &kRListBox, true},
    {e::equation, Group::kW, nullptr, true},
    {e::group, Group::kW, nullptr, true},
    {e::id, Group::kW, &kRValNonEmpty},
    {e::label, Group::kW, &kRValNonEmpty},
    {e::lock, Group::kW, &kRLock},
    {e::picture, Group::kW, nullptr, true},
    {e::placeholder, Group::kW, &kRPlaceholder},
    {e::rPr, Group::kW, &kRRunProperties},
    {e::richText, Group::kW, nullptr, true},
    {e::showingPlcHdr, Group::kW, &kROnOff},
    {e::tabIndex, Group::kW, &kRValNonEmpty},
    {e::tag, Group::kW, &kRValAny},
    {e::temporary, Group::kW, &kROnOff},
    {e::text, Group::kW, nullptr, true},
    {e::checkbox, Group::kW14, &kRCheckBox, true},
    {e::entityPicker, Group::kW14, nullptr, true},
    {e::appearance, Group::kW15, &kRW15Appearance},
    // A color without namespace is the Word 2012 one (w:sdtPr has none).
    {e::color, Group::kW15, &kRW15Color},
    // A dataBinding without namespace is WordprocessingML's, the row above.
    {e::dataBinding, Group::kW15Only, &kRW15DataBinding},
    {e::repeatingSection, Group::kW15, &kRRepeatingSection, true},
    {e::repeatingSectionItem, Group::kW15, nullptr, true},
    {e::webExtensionCreated, Group::kW15, &kRW15Boolean},
    {e::webExtensionLinked, Group::kW15, &kRW15Boolean},
};
// Of the end properties only the run formatting is kept; no kind element can come from here.
constexpr ChildRule kSdtEndPrChildren[] = {{e::rPr, Group::kW, &kRRunProperties}};

// The comparison is exact, including case: "Single" is not the underline style "single".
bool PassesList(std::u16string_view value, ValueList list) {
  if (value.empty()) return false;
  for (std::u16string_view v : list) {
    if (v == value) return true;
  }
  return false;
}

// Keeps "no namespace" (-2) apart from "unknown namespace": the groups accept the former, while
// the latter must match nothing.
std::int32_t NamespaceOf(const xml::StoredNode& node) {
  return node.hasNamespace() ? FindNamespaceIndex(node.namespaceURI()) : -2;
}

// Walks the parsed tree depth-first and appends tokens as it goes. Write and WriteChildren call
// each other, but the tables bound the depth, not the XML: at most w:sdtPr, w:rPr, w:rPrChange,
// w:rPr and a leaf. The stream and the kind belong to the caller and must outlive the loader; the
// kind has to be -1 at the start.
class PropertyLoader {
 public:
  PropertyLoader(SdtTokenStream& stream, std::int32_t& kind) : stream_(stream), kind_(kind) {}

  // Writes `element` of the loaded XML as `index` in the group's namespace
  // through its reader.
  void Write(const xml::StoredNode& element, std::int32_t index, Group group,
             const Reader* reader) {
    // Nothing below the element is visited, neither attributes nor children.
    if (reader == nullptr) {
      stream_.PushSdtEmptyElement(index, Written(group));
      return;
    }
    // The order follows the grammar: the three head tokens, attributes, children, and the end
    // token that balances the first. Leaving out the end token would shift the nesting of all that
    // follows.
    stream_.PushSdtToken(kSdtTokenElement);
    stream_.PushSdtToken(index);
    stream_.PushSdtToken(Written(group));
    WriteAttributes(element, reader->attributes);
    WriteChildren(element, reader->children);
    stream_.PushSdtToken(kSdtTokenEnd);
  }

  // The children of `element` that match a row, in document order; text
  // (white space of pretty-printed XML) is passed over.
  void WriteChildren(const xml::StoredNode& element, std::span<const ChildRule> rows) {
    if (rows.empty()) return;
    for (const xml::StoredNode* child : element.childNodes()) {
      if (!child->isElement()) continue;
      // Looked up by local name alone, so the prefix used in the XML does not matter; the
      // namespace is compared per row.
      const std::int32_t index = FindElementIndex(child->baseName());
      if (index < 0) continue;
      const std::int32_t ns = NamespaceOf(*child);
      for (const ChildRule& row : rows) {
        // For a Word 2012 dataBinding the WordprocessingML row has the right name but the wrong
        // group, so the search goes on to the later row.
        if (row.element != index || !InGroup(row.group, ns)) continue;
        if (row.kind) {
          // Only the first kind element says what the control is.
          if (kind_ != -1) break;
          kind_ = index;
        }
        Write(*child, index, row.group, row.reader);
        break;
      }
    }
  }

 private:
  // Attributes come out in document order, each through one rule at most.
  void WriteAttributes(const xml::StoredNode& element, std::span<const AttrRule> rules) {
    if (rules.empty()) return;
    // Reused for each attribute. noValue stays 0, so a kept empty value is written as 1, 0.
    FE_SDT_ATTRIBUTE record;
    for (const xml::StoredAttribute& attribute : element.attributes()) {
      record.attributeIndex = FindAttributeIndex(attribute.baseName);
      if (record.attributeIndex < 0) continue;
      record.namespaceIndex = attribute.uri.empty() ? -2 : FindNamespaceIndex(attribute.uri);
      for (const AttrRule& rule : rules) {
        if (rule.attribute != record.attributeIndex ||
            !InGroup(rule.group, record.namespaceIndex)) {
          continue;
        }
        // A copy, since the on/off test may rewrite it while the parsed attribute is const.
        record.value = attribute.value;
        // A value that fails drops its attribute only; the element's head is already in the stream
        // and stays. Note that the test runs first, so the normalised value is what gets pushed.
        if (Passes(rule, record.value)) stream_.PushSdtAttribute(record, Written(rule.group));
        break;
      }
    }
  }

  // Takes the value by reference because NormalizeOnOff may replace it. Call it once per value,
  // before the value is written.
  static bool Passes(const AttrRule& rule, std::u16string& value) {
    switch (rule.test) {
      case Test::kAny:
        return true;
      case Test::kNonEmpty:
        return !value.empty();
      case Test::kOnOff:
        return NormalizeOnOff(value);
      case Test::kBoolean:
        return IsBoolean(value);
      case Test::kList:
        return PassesList(value, rule.list);
    }
    return false;
  }

  SdtTokenStream& stream_;
  // Shared by all Write calls of one load, so the first kind element counts for the control as a
  // whole.
  std::int32_t& kind_;
};

}  // namespace

bool LoadSdtXml(std::u16string_view xml, SdtTokenStream& stream, std::int32_t& controlKind) {
  // Both results are reset before any check, so a refused XML cannot leave the previous control's
  // tokens or kind behind.
  stream.Clear();
  controlKind = -1;
  const std::size_t lt = xml.find(u'<');
  if (lt == std::u16string_view::npos) return false;
  // Drops whatever precedes the markup, as the parser is to start at the first '<'.
  xml.remove_prefix(lt);
  // libxml2's duplicate-attribute check grows with the square of a tag's
  // attributes: such a tag is refused before it is parsed.
  if (!TagsWithinAttributeLimit(xml, kSdtMaxAttributesPerTag)) return false;
  // Becomes true once a w:sdtPr or w:sdtEndPr was written; without either there is nothing to
  // replay.
  bool found = false;
  try {
    xml::StoredXmlDocument document;
    // The early returns in this block come before the first push, so the stream is still empty and
    // the kind still -1.
    if (!document.loadXML(xml)) return false;
    const xml::StoredNode* root = document.documentElement();
    if (root == nullptr || root->baseName() != u"sdt" || !InGroup(Group::kW, NamespaceOf(*root))) {
      return false;
    }
    PropertyLoader loader(stream, controlKind);
    // The w:sdt is opened by hand instead of through Write: its own attributes are not kept, and
    // of its children only the two property elements are taken, so its stored content is passed
    // over.
    stream.PushSdtToken(kSdtTokenElement);
    stream.PushSdtToken(elem_idx::sdt);
    stream.PushSdtToken(ns_idx::kWordMain);
    static constexpr Reader kSdtPr{{}, kSdtPrChildren};
    static constexpr Reader kSdtEndPr{{}, kSdtEndPrChildren};
    for (const xml::StoredNode* child : root->childNodes()) {
      if (!child->isElement() || !InGroup(Group::kW, NamespaceOf(*child))) continue;
      if (child->baseName() == u"sdtPr") {
        // A repeated w:sdtPr is written again, but as the loader keeps the kind, a second one adds
        // no further kind element.
        loader.Write(*child, elem_idx::sdtPr, Group::kW, &kSdtPr);
        found = true;
      } else if (child->baseName() == u"sdtEndPr") {
        loader.Write(*child, elem_idx::sdtEndPr, Group::kW, &kSdtEndPr);
        found = true;
      }
    }
    // The first end token closes the w:sdt, the second ends the stream by closing the parent on
    // the replay's stack.
    stream.PushSdtToken(kSdtTokenEnd);
    stream.PushSdtToken(kSdtTokenEnd);
  } catch (const std::exception&) {
    // Out of memory, or a failure inside the reader: the control is plain.
    found = false;
  }
  // Also reached after an exception, when the stream may hold half an element and the kind may
  // already be set; both are undone here.
  if (!found) {
    stream.Clear();
    controlKind = -1;
    return false;
  }
  // Comes last, so that only a complete stream can be replayed.
  stream.MakeReady();
  return true;
}

bool LoadSdtFieldData(const BYTE* data, std::size_t bytes, SdtTokenStream& stream,
                      std::int32_t& controlKind) {
  // Reset here too, because the return for null or unrecognised data happens before LoadSdtXml
  // would do it.
  stream.Clear();
  controlKind = -1;
  FL_SDT_FIELD_DATA found;
  if (data == nullptr || !FindSdtFieldData(data, bytes, found)) return false;
  // The XML is needed only during this call: the stream holds copies of the values as tokens and
  // keeps no view into the record.
  return LoadSdtXml(SdtFieldXml(data, found), stream, controlKind);
}

}  // namespace fld
