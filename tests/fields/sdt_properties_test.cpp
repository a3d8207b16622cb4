// The content-control properties on export: the token stream, its replay,
// loading stored XML and the property whitelist.
#include "fields/sdt_properties.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "xml/dom.h"
#include "xml/name_tables.h"
#include "xml/sax_reader.h"
#include "xml/tokens.h"

namespace {

using fld::SdtTokenStream;

constexpr char16_t kWUri[] = u"http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// Used only in stored XML that is loaded; what is written back carries the prefix w of the
// Transitional namespace.
constexpr char16_t kStrictUri[] = u"http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr char16_t kW14Uri[] = u"http://schemas.microsoft.com/office/word/2010/wordml";
constexpr char16_t kW15Uri[] = u"http://schemas.microsoft.com/office/word/2012/wordml";

// Each byte becomes one unit, which is right for ASCII only; test text beyond that has to be
// written as UTF-16.
std::u16string Widen(std::string_view s) { return std::u16string(s.begin(), s.end()); }

// The saved XML of what the stream replays under a w:body, the layout's
// newlines and tabs taken out, without the body's tags.
// `slotName` receives the name of the element the slot was given (the
// nodes are freed once the tree is saved).
std::string Replayed(SdtTokenStream& stream, bool* ok = nullptr,
                     std::u16string* slotName = nullptr) {
  auto tree = CLumDomTree::Create(nullptr);
  const FR_NAMESPACE ns[] = {{kWUri, u"w"}, {kW14Uri, u"w14"}, {kW15Uri, u"w15"}};
  // The body declares all three prefixes, so the replayed elements need no declarations of their
  // own and the expected strings can leave them out.
  tree->CreateRoot(elem_idx::body, u"w", kWUri, ns);
  // Stays null unless the replay sets it, which lets a test see that no element was returned.
  CDomNode* slot = nullptr;
  const bool replayed = stream.ReplaySdtTokens(tree->Root(), &slot);
  if (ok != nullptr) *ok = replayed;
  if (slotName != nullptr) {
    // The name is copied here, while the tree still exists; a caller could not follow the node
    // after this function returns.
    slotName->clear();
    if (slot != nullptr) {
      // The slot must be a direct child of the element replayed into, not something nested deeper.
      EXPECT_EQ(slot->parent, tree->Root());
      *slotName = slot->element->qName();
    }
  }
  std::unique_ptr<xml::DomStream> saved;
  // The root is finished before the tree is saved, and the saved bytes are then parsed again. This
  // happens after a refused replay too, so a stream that breaks off halfway must still leave a
  // tree that saves as well-formed XML.
  tree->Root()->Finish();
  tree->SaveToStream(saved);
  xml::SaxReader reader;
  EXPECT_EQ(reader.Parse(saved->bytes.data(), saved->bytes.size()), xml::SaxResult::kOk)
      << saved->bytes;
  std::string s;
  // Drops these characters wherever they stand, also inside a value, so no expected string may
  // contain them literally.
  for (char c : saved->bytes) {
    if (c != '\n' && c != '\r' && c != '\t') s.push_back(c);
  }
  const std::size_t open = s.find("<w:body");
  const std::size_t start = s.find('>', open);
  const std::size_t end = s.rfind("</w:body>");
  // A body without children may be saved as a single empty tag. There is then no closing tag to
  // find, and the result is an empty string.
  if (open == std::string::npos || end == std::string::npos || end < start) return {};
  return s.substr(start + 1, end - start - 1);
}

std::u16string Sdt(std::string_view inner, std::string_view rootAttributes = "") {
  // Declares the three prefixes on the root, so test fragments can use w, w14 and w15 freely; any
  // other prefix has to be declared in the fragment itself.
  return Widen("<w:sdt xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
               " xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\""
               " xmlns:w15=\"http://schemas.microsoft.com/office/word/2012/wordml\"" +
               std::string(rootAttributes) + ">" + std::string(inner) + "</w:sdt>");
}

// Loads and replays; "FAIL" when the load refuses the XML.
std::string LoadAndReplay(std::u16string_view xml, std::int32_t* kind = nullptr) {
  SdtTokenStream stream;
  // Starts at 0, a value the load does not leave on refusal, so the -1 checked below must have
  // been written by it.
  std::int32_t k = 0;
  // A refused load must not leave a stream that could still be replayed: it is not ready, and the
  // kind is reset.
  if (!fld::LoadSdtXml(xml, stream, k)) {
    EXPECT_FALSE(stream.Ready());
    EXPECT_EQ(k, -1);
    return "FAIL";
  }
  // Written on success only; after "FAIL" the caller's variable keeps its old value.
  if (kind != nullptr) *kind = k;
  EXPECT_TRUE(stream.Ready());
  return Replayed(stream);
}

TEST(SdtTokenStream, EmptySdtPrGivesTheDocumentedStream) {
  SdtTokenStream stream;
  std::int32_t kind = 0;
  ASSERT_TRUE(fld::LoadSdtXml(Sdt("<w:sdtPr/>"), stream, kind));
  // Reads as: start an element (-2) with its name index and namespace index, the same again for
  // the nested w:sdtPr, then three ends (-1): one for w:sdtPr, one for w:sdt and one for the
  // stream itself.
  const std::vector<std::int32_t> expected = {-2, elem_idx::sdt, 60, -2, elem_idx::sdtPr, 60,
                                              -1, -1, -1};
  EXPECT_EQ(stream.Tokens(), expected);
  // No element that names a control kind was stored, so the kind is -1 rather than the 0 it
  // started with.
  EXPECT_EQ(kind, -1);
  std::u16string slot;
  bool ok = false;
  EXPECT_EQ(Replayed(stream, &ok, &slot), "<w:sdt><w:sdtPr/></w:sdt>");
  EXPECT_TRUE(ok);
  EXPECT_EQ(slot, u"w:sdt");
  // The cursor is spent by the replay.
  EXPECT_FALSE(stream.Ready());
}

TEST(SdtTokenStream, ValuesAreKeptWhateverTheirLengthOrUnits) {
  SdtTokenStream stream;
  fld::FE_SDT_ATTRIBUTE tag{attr_idx::val, -2, 0, {}};
  stream.PushSdtToken(fld::kSdtTokenElement);
  stream.PushSdtToken(elem_idx::tag);
  stream.PushSdtToken(ns_idx::kWordMain);
  // The stored length counts the closing 0, so an empty value has length 1. A length of 0 is
  // invalid and is refused on replay.
  stream.PushSdtAttribute(tag, ns_idx::kWordMain);  // empty: 1, 0
  stream.PushSdtToken(fld::kSdtTokenEnd);
  stream.PushSdtToken(fld::kSdtTokenEnd);
  // Only two of the three ends were pushed by hand. The first belongs to the attribute and was
  // appended by PushSdtAttribute; the others close the element and the stream.
  const std::vector<std::int32_t> expected = {
      -2, elem_idx::tag, 60, -3, attr_idx::val, 60, 1, 0, -1, -1, -1};
  EXPECT_EQ(stream.Tokens(), expected);
  stream.MakeReady();
  EXPECT_EQ(Replayed(stream), "<w:tag w:val=\"\"/>");

  // 65534 units would read as a marker in 16 bits; units equal to the
  // markers are values too.
  for (std::size_t length : {std::size_t{32767}, std::size_t{65534}, std::size_t{70000}}) {
    std::u16string value(length, u'x');
    // 0xFFFF and 0xFFFE would be -1 and -2 in signed 16 bits, the end and element markers. As
    // 32-bit tokens they stay 65535 and 65534.
    value[0] = 0xFFFF;
    value[1] = 0xFFFE;
    // Empties the stream spent by the previous replay, so that the tokens of this pass start from
    // nothing.
    stream.Clear();
    stream.PushSdtToken(fld::kSdtTokenElement);
    stream.PushSdtToken(elem_idx::tag);
    stream.PushSdtToken(ns_idx::kWordMain);
    tag.value = value;
    stream.PushSdtAttribute(tag, ns_idx::kWordMain);
    stream.PushSdtToken(fld::kSdtTokenEnd);
    stream.PushSdtToken(fld::kSdtTokenEnd);
    stream.MakeReady();
    bool ok = false;
    const std::string out = Replayed(stream, &ok);
    EXPECT_TRUE(ok) << length;
    // Looks only for the run of 'x' after the two special units; how those two are saved is not
    // checked here.
    EXPECT_NE(out.find(std::string(length - 2, 'x')), std::string::npos) << length;
  }
}

TEST(SdtTokenStream, ReplayRefusesStreamsOutsideTheGrammar) {
  const std::int32_t sdt = elem_idx::sdt, val = attr_idx::val;
  // The replay has to check each token before using it as an index or a length. In {2, 65, 9} the
  // length covers 'A' and its closing 0, but 9 stands where the 0 belongs. A length of 50 runs
  // past the last token, and 0x10000 is one more than a UTF-16 unit can hold.
  const std::vector<std::vector<std::int32_t>> cases = {
      {-2, sdt},                                  // cut inside the element start
      {-2, sdt, 60},                              // no end
      {-2, kElementNameCount, 60, -1, -1},        // element index out of the table
      {-2, -7, 60, -1, -1},                       // negative element index
      {-2, sdt, 72, -1, -1},                      // namespace out of the table
      {-2, sdt, 7, -1, -1},                       // a namespace the replay has no prefix for
      {-2, sdt, 60, -3, 379, 60, -1, -1, -1},     // attribute index out of the table
      {-2, sdt, 60, -3, val, 60, 50, 1, 0, -1},   // value longer than the stream
      {-2, sdt, 60, -3, val, 60, 2, 65, 9, -1, -1},  // value not closed by 0
      {-2, sdt, 60, -3, val, 60, 2, 0x10000, 0, -1, -1, -1},  // not a code unit
      {-2, sdt, 60, -3, val, 60, 0, -1, -1},      // length 0
      {-3, val, 60, -1, -1},                      // attribute on the parent
      {-5, 0, 60, -1},                            // unknown marker
  };
  for (const auto& tokens : cases) {
    SdtTokenStream stream;
    for (std::int32_t t : tokens) stream.PushSdtToken(t);
    // Marked ready although the tokens are wrong, so that the refusal comes from the grammar check
    // and not from the ready check.
    stream.MakeReady();
    // Starts as true, so a replay that reports nothing would be noticed.
    bool ok = true;
    Replayed(stream, &ok);
    EXPECT_FALSE(ok) << ::testing::PrintToString(tokens);
  }
  // MakeReady is left out here on purpose: the replay must report failure and add nothing to the
  // body.
  SdtTokenStream unready;
  unready.PushSdtEmptyElement(elem_idx::sdt, 60);
  bool ok = true;
  EXPECT_EQ(Replayed(unready, &ok), "");
  EXPECT_FALSE(ok);
}

TEST(SdtTokenStream, SecondTopLevelElementIsCreatedButNotReturned) {
  SdtTokenStream stream;
  stream.PushSdtEmptyElement(elem_idx::sdt, 60);
  stream.PushSdtEmptyElement(elem_idx::tag, 60);
  // PushSdtEmptyElement closes its own element, so a single end remains to be added for the
  // stream.
  stream.PushSdtToken(-1);
  stream.MakeReady();
  std::u16string slot;
  EXPECT_EQ(Replayed(stream, nullptr, &slot), "<w:sdt/><w:tag/>");
  // The slot keeps the first top-level element even though a sibling was created after it.
  EXPECT_EQ(slot, u"w:sdt");
}

struct WhitelistCase {
  const char* name;
  const char* sdtPr;     // children of w:sdtPr in the stored XML
  const char* expected;  // children of w:sdtPr written
};

// Load and replay run together here, so a difference may come from the filter on loading or from
// the writing; LoadAndReplay's own checks tell a refused load apart.
TEST(SdtWhitelist, KeepsNormalisesOrDrops) {
  // A value that is not allowed costs the attribute, not the element: w:lock "locked" becomes
  // <w:lock/>. An element that is not allowed disappears with its subtree. Booleans are not
  // treated alike: w:temporary "off" becomes "false" and w:b "on" becomes "true", while
  // w14:checked and w15:webExtensionLinked lose the value "on". Attributes are matched by
  // namespace too, so w15:color keeps w:val and drops w15:val.
  const WhitelistCase cases[] = {
      {"tag any value", "<w:tag w:val=\"a&amp;b\"/>", "<w:tag w:val=\"a&amp;b\"/>"},
      {"tag without value", "<w:tag/>", "<w:tag/>"},
      {"unprefixed val", "<w:tag val=\"t\"/>", "<w:tag w:val=\"t\"/>"},
      {"duplicated attribute written once", "<w:tag val=\"one\" w:val=\"two\"/>",
       "<w:tag w:val=\"two\"/>"},
      {"foreign attribute", "<w:alias w14:val=\"x\" w:val=\"a\"/>", "<w:alias w:val=\"a\"/>"},
      {"unknown attribute", "<w:alias w:zzz=\"x\" w:val=\"\"/>", "<w:alias w:val=\"\"/>"},
      {"id non-empty", "<w:id w:val=\"\"/><w:id w:val=\"7\"/>", "<w:id/><w:id w:val=\"7\"/>"},
      {"lock list", "<w:lock w:val=\"sdtLocked\"/><w:lock w:val=\"locked\"/>",
       "<w:lock w:val=\"sdtLocked\"/><w:lock/>"},
      {"showingPlcHdr false stays false", "<w:showingPlcHdr w:val=\"false\"/>",
       "<w:showingPlcHdr w:val=\"false\"/>"},
      {"temporary off normalised", "<w:temporary w:val=\"off\"/>",
       "<w:temporary w:val=\"false\"/>"},
      {"showingPlcHdr bare", "<w:showingPlcHdr/>", "<w:showingPlcHdr/>"},
      {"showingPlcHdr not on/off", "<w:showingPlcHdr w:val=\"yes\"/>", "<w:showingPlcHdr/>"},
      {"kind text loses attributes", "<w:text w:multiLine=\"1\"/>", "<w:text/>"},
      {"data binding", "<w:dataBinding w:xpath=\"/a\" w:storeItemID=\"{1}\" w:zz=\"q\"/>",
       "<w:dataBinding w:xpath=\"/a\" w:storeItemID=\"{1}\"/>"},
      {"w15 data binding", "<w15:dataBinding w15:xpath=\"/b\" w:xpath=\"/c\"/>",
       "<w15:dataBinding w15:xpath=\"/b\"/>"},
      {"color without namespace is w15", "<color val=\"FF0000\"/>",
       "<w15:color w:val=\"FF0000\"/>"},
      {"w15 color val in w15 dropped", "<w15:color w15:val=\"1\" w:val=\"2\"/>",
       "<w15:color w:val=\"2\"/>"},
      {"appearance list", "<w15:appearance w15:val=\"tags\"/><w15:appearance w15:val=\"x\"/>",
       "<w15:appearance w15:val=\"tags\"/><w15:appearance/>"},
      {"web extension boolean", "<w15:webExtensionLinked w15:val=\"on\"/>",
       "<w15:webExtensionLinked/>"},
      {"checkbox", "<w14:checkbox><w14:checked w14:val=\"1\"/><w14:checked w14:val=\"on\"/>"
                   "<w14:checkedState w14:font=\"MS\" w14:val=\"2612\"/><w:b/></w14:checkbox>",
       "<w14:checkbox><w14:checked w14:val=\"1\"/><w14:checked/>"
       "<w14:checkedState w14:font=\"MS\" w14:val=\"2612\"/></w14:checkbox>"},
      {"entity picker", "<w14:entityPicker w14:x=\"1\"/>", "<w14:entityPicker/>"},
      {"docPartList in w14 leaves no trace", "<w14:docPartList/><w:sdtContent/>", ""},
      {"docPartObj", "<w:docPartObj><w:docPartGallery w:val=\"Cover\"/>"
                     "<w:docPartUnique w:val=\"false\"/><w:docPart w:val=\"x\"/></w:docPartObj>",
       "<w:docPartObj><w:docPartGallery w:val=\"Cover\"/>"
       "<w:docPartUnique w:val=\"false\"/></w:docPartObj>"},
      {"placeholder", "<w:placeholder><w:docPart w:val=\"DefaultPlaceholder\"/></w:placeholder>",
       "<w:placeholder><w:docPart w:val=\"DefaultPlaceholder\"/></w:placeholder>"},
      {"drop-down list", "<w:dropDownList w:lastValue=\"2\"><w:listItem w:displayText=\"A\" "
                         "w:value=\"1\" w:foo=\"z\"/></w:dropDownList>",
       "<w:dropDownList w:lastValue=\"2\"><w:listItem w:displayText=\"A\" w:value=\"1\"/>"
       "</w:dropDownList>"},
      {"date", "<w:date w:fullDate=\"2020-01-01T00:00:00Z\"><w:dateFormat w:val=\"d/M/yyyy\"/>"
               "<w:lid w:val=\"en-GB\"/><w:storeMappedDataAs w:val=\"dateTime\"/>"
               "<w:calendar w:val=\"moon\"/></w:date>",
       "<w:date w:fullDate=\"2020-01-01T00:00:00Z\"><w:dateFormat w:val=\"d/M/yyyy\"/>"
       "<w:lid w:val=\"en-GB\"/><w:storeMappedDataAs w:val=\"dateTime\"/><w:calendar/></w:date>"},
      {"second kind element dropped with its subtree",
       "<w:picture/><w:date w:fullDate=\"x\"><w:lid w:val=\"1\"/></w:date><w:richText/>",
       "<w:picture/>"},
      {"repeating section", "<w15:repeatingSection><w15:sectionTitle w15:val=\"T\"/>"
                            "<w15:doNotAllowInsertDeleteSection w15:val=\"true\"/>"
                            "</w15:repeatingSection>",
       "<w15:repeatingSection><w15:sectionTitle w15:val=\"T\"/>"
       "<w15:doNotAllowInsertDeleteSection w15:val=\"true\"/></w15:repeatingSection>"},
      {"repeating section item", "<w15:repeatingSectionItem w15:x=\"1\"/>",
       "<w15:repeatingSectionItem/>"},
      {"run properties", "<w:rPr><w:b w:val=\"on\"/><w:i w:val=\"maybe\"/>"
                         "<w:u w:val=\"wavy\" w:color=\"\"/><w:bdr w:val=\"none\" w:sz=\"4\"/>"
                         "<w:bdr w:val=\"single\" w:shadow=\"off\"/><w:shd w:val=\"pct5\" "
                         "w:fill=\"\"/><w:rFonts w:ascii=\"A\" w:asciiTheme=\"minorAscii\" "
                         "w:cstheme=\"x\"/><w:highlight w:val=\"yellow\"/><w:w w:val=\"90\"/>"
                         "<w:pPr/></w:rPr>",
       "<w:rPr><w:b w:val=\"true\"/><w:i/><w:u w:color=\"\"/><w:bdr w:sz=\"4\"/>"
       "<w:bdr w:val=\"single\" w:shadow=\"false\"/><w:shd w:val=\"pct5\"/>"
       "<w:rFonts w:ascii=\"A\" w:asciiTheme=\"minorAscii\"/><w:highlight w:val=\"yellow\"/>"
       "<w:w w:val=\"90\"/></w:rPr>"},
      {"change mark one level deep",
       "<w:rPr><w:rPrChange w:id=\"1\" w:author=\"A\" w:date=\"\"><w:rPr><w:b/>"
       "<w:rPrChange w:id=\"2\"/></w:rPr></w:rPrChange></w:rPr>",
       "<w:rPr><w:rPrChange w:id=\"1\" w:author=\"A\"><w:rPr><w:b/></w:rPr></w:rPrChange>"
       "</w:rPr>"},
      {"pretty-printed, comments and instructions",
       "\n  <w:alias w:val=\"a\"/>\n  <!-- c --><?pi x?>\n  <w:tag w:val=\"t\"/>\n",
       "<w:alias w:val=\"a\"/><w:tag w:val=\"t\"/>"},
  };
  for (const WhitelistCase& c : cases) {
    std::int32_t kind = -1;
    const std::string out = LoadAndReplay(Sdt(std::string("<w:sdtPr>") + c.sdtPr + "</w:sdtPr>"),
                                          &kind);
    // An empty expectation means that no child survived. The element is then saved as one empty
    // tag, so the string cannot be built from an opening and a closing tag.
    const std::string expected = *c.expected == 0
                                     ? std::string("<w:sdt><w:sdtPr/></w:sdt>")
                                     : std::string("<w:sdt><w:sdtPr>") + c.expected +
                                           "</w:sdtPr></w:sdt>";
    EXPECT_EQ(out, expected) << c.name;
  }
}

TEST(SdtWhitelist, FirstKindElementIsTheControlKind) {
  std::int32_t kind = -1;
  // Both elements name a kind. The first in document order decides and the second is dropped, so
  // swapping them would give a w:text control.
  EXPECT_EQ(LoadAndReplay(Sdt("<w:sdtPr><w:richText/><w:text/></w:sdtPr>"), &kind),
            "<w:sdt><w:sdtPr><w:richText/></w:sdtPr></w:sdt>");
  EXPECT_EQ(kind, elem_idx::richText);
}

struct LoadCase {
  const char* name;
  // A complete document, unlike the fragments of WhitelistCase, because the root, the prefixes and
  // the text before the root are what is tested.
  std::u16string xml;
  const char* expected;  // "FAIL" when refused
};

TEST(SdtLoad, RootsPrefixesAndRefusals) {
  // Carries the same element names as Transitional under another namespace; the result must be
  // indistinguishable from the Transitional form.
  const std::u16string strict = u"<w:sdt xmlns:w=\"" + std::u16string(kStrictUri) +
                                u"\"><w:sdtPr><w:tag w:val=\"s\"/></w:sdtPr>"
                                u"<w:sdtEndPr><w:rPr><w:b/></w:rPr></w:sdtEndPr></w:sdt>";
  // A missing namespace is accepted as WordprocessingML, but a foreign one is not: x:sdt is
  // refused as the root, and x:sdtPr does not count as the properties the load requires. Either
  // w:sdtPr or w:sdtEndPr is enough. A DOCTYPE makes the whole load fail, whether its entities are
  // internal or external, so nothing is expanded or fetched.
  const LoadCase cases[] = {
      {"byte-order mark and blanks before the root",
       u"\xFEFF  \r\n" + Sdt("<w:sdtPr><w:alias w:val=\"x\"/></w:sdtPr>"),
       "<w:sdt><w:sdtPr><w:alias w:val=\"x\"/></w:sdtPr></w:sdt>"},
      {"Strict written as Transitional", strict,
       "<w:sdt><w:sdtPr><w:tag w:val=\"s\"/></w:sdtPr><w:sdtEndPr><w:rPr><w:b/></w:rPr>"
       "</w:sdtEndPr></w:sdt>"},
      {"no namespace taken as WordprocessingML",
       u"<sdt><sdtPr><tag val=\"n\"/></sdtPr></sdt>",
       "<w:sdt><w:sdtPr><w:tag w:val=\"n\"/></w:sdtPr></w:sdt>"},
      {"end properties alone", Sdt("<w:sdtEndPr><w:rPr><w:i/></w:rPr><w:x/></w:sdtEndPr>"),
       "<w:sdt><w:sdtEndPr><w:rPr><w:i/></w:rPr></w:sdtEndPr></w:sdt>"},
      {"stored content is dropped",
       Sdt("<w:sdtPr/><w:sdtContent><w:p/></w:sdtContent>"), "<w:sdt><w:sdtPr/></w:sdt>"},
      {"root w:sdtPr", u"<w:sdtPr xmlns:w=\"" + std::u16string(kWUri) + u"\"/>", "FAIL"},
      {"sdt in a foreign namespace", u"<x:sdt xmlns:x=\"urn:x\"><x:sdtPr/></x:sdt>", "FAIL"},
      {"sdtPr in a foreign namespace",
       Sdt("<x:sdtPr xmlns:x=\"urn:x\"/>"), "FAIL"},
      {"neither sdtPr nor sdtEndPr", Sdt("<w:tag/>"), "FAIL"},
      {"no markup", u"plain text", "FAIL"},
      {"not well-formed", Sdt("<w:sdtPr>"), "FAIL"},
      {"DOCTYPE with entities",
       u"<!DOCTYPE w:sdt [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>" +
           Sdt("<w:sdtPr><w:tag w:val=\"&b;\"/></w:sdtPr>"),
       "FAIL"},
      {"external entity",
       u"<!DOCTYPE w:sdt [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" +
           Sdt("<w:sdtPr><w:tag w:val=\"&x;\"/></w:sdtPr>"),
       "FAIL"},
  };
  for (const LoadCase& c : cases) EXPECT_EQ(LoadAndReplay(c.xml), c.expected) << c.name;
}

TEST(SdtLoad, HostileSizesAreRefusedOrBounded) {
  // 2000 levels inside w:sdtPr: past the reader's depth limit.
  std::string deep;
  // Each opening tag gets its closing tag, so the XML is well-formed and the depth is the only
  // reason to refuse it.
  for (int i = 0; i < 2000; ++i) deep += "<w:rPr>";
  for (int i = 0; i < 2000; ++i) deep += "</w:rPr>";
  EXPECT_EQ(LoadAndReplay(Sdt("<w:sdtPr>" + deep + "</w:sdtPr>")), "FAIL");

  // 100000 attributes in a tag are refused before the parser sees them;
  // 9999 besides w:val are read.
  for (int count : {100000, 9999}) {
    std::string many;
    // The names are numbered because an attribute repeated in one tag would make the XML
    // ill-formed, and the load would then fail for another reason.
    for (int i = 0; i < count; ++i) many += " a" + std::to_string(i) + "=\"1\"";
    const std::string out = LoadAndReplay(Sdt("<w:sdtPr><w:tag w:val=\"t\"" + many + "/></w:sdtPr>"));
    // With w:val the smaller case has exactly 10000 attributes and passes; the larger has 100001.
    // The unknown attributes are dropped afterwards, so only w:val is written.
    EXPECT_EQ(out, count > 10000 ? "FAIL" : "<w:sdt><w:sdtPr><w:tag w:val=\"t\"/></w:sdtPr></w:sdt>")
        << count;
  }

  // A 40000-character tag is written whole.
  const std::string tag(40000, 'q');
  EXPECT_EQ(LoadAndReplay(Sdt("<w:sdtPr><w:tag w:val=\"" + tag + "\"/></w:sdtPr>")),
            "<w:sdt><w:sdtPr><w:tag w:val=\"" + tag + "\"/></w:sdtPr></w:sdt>");
}

TEST(SdtLoad, AttributeLimitCountsOnlyTagAttributes) {
  struct Case {
    const char* text;
    // The limit is inclusive: two attributes pass with limit 2, three do not.
    std::size_t limit;
    bool within;
  };
  // The count starts again at each tag and ignores '=' in quoted values, comments, CDATA,
  // processing instructions and plain text. An apostrophe inside double quotes does not open a
  // value of its own. In the last case the second value never closes, yet both attributes are
  // counted, and 2 exceeds the limit of 1.
  const Case cases[] = {
      {"<a x=\"1\" y=\"2\"/>", 2, true},
      {"<a x=\"1\" y=\"2\" z=\"3\"/>", 2, false},
      {"<a x=\"=====\"/>", 1, true},             // inside a quoted value
      {"<a x='==' y=\"'=\"/>", 2, true},
      {"<!-- = = = --><a x=\"1\"/>", 1, true},  // comment
      {"<![CDATA[= = =]]><a/>", 0, true},
      {"<?pi a=1 b=2?><a/>", 0, true},
      {"<a x=\"1\"/><b y=\"1\"/>", 1, true},     // counted per tag
      {"text = = = <a/>", 0, true},
      {"<a x=\"1\" y=\"2", 1, false},             // unterminated tag still counted
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fld::TagsWithinAttributeLimit(Widen(c.text), c.limit), c.within) << c.text;
  }
}

}  // namespace
