// The settings record, the document information and the user-defined
// properties block, read and written.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hostdoc/settings.h"
#include "hostdoc/user_props.h"
#include "platform/globalmem.h"
#include "runtime/memory.h"

namespace {

// The caller owns the returned handle and has to free it. The block is movable, so its address is
// valid only between lock and unlock, and the copy is skipped for an empty vector, whose data
// pointer may be null.
HGLOBAL BlockOf(const std::vector<BYTE>& bytes) {
  HGLOBAL h = plat::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  void* p = plat::GlobalLock(h);
  if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
  plat::GlobalUnlock(h);
  return h;
}

// Writes the low byte first and adds no terminator, so that each test decides whether and where a
// NUL stands.
std::vector<BYTE> Utf16Bytes(std::u16string_view s) {
  std::vector<BYTE> out;
  for (char16_t c : s) {
    out.push_back(static_cast<BYTE>(c & 0xFF));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
  return out;
}

// Keeps every block made through Add alive until the end of the scope and then frees it. Code
// under test must leave these handles allocated, or the destructor would free them a second time.
struct Blocks {
  std::vector<HGLOBAL> handles;
  HGLOBAL Add(const std::vector<BYTE>& b) {
    handles.push_back(BlockOf(b));
    return handles.back();
  }
  ~Blocks() {
    for (HGLOBAL h : handles) plat::GlobalFree(h);
  }
};

}  // namespace

TEST(FilterSettings, ReadAndWriteBackThroughHostMemory) {
  HB_FILTER_SETTINGS host{};
  host.wVersion = 1800;
  host.lPageWidth = 11906;
  host.dwFlags = hb::kFsTitle | hb::kFsDocInfo;
  HB_FILTER_SETTINGS copy{};
  ASSERT_TRUE(ReadFilterSettings(&host, copy));
  EXPECT_EQ(+copy.wVersion, 1800);
  EXPECT_EQ(+copy.lPageWidth, 11906);
  EXPECT_EQ(+copy.dwFlags, hb::kFsTitle | hb::kFsDocInfo);
  EXPECT_FALSE(ReadFilterSettings(nullptr, copy));

  // Only the asked range is written back.
  copy.lPageWidth = 12240;
  copy.lPageHeight = 15840;
  copy.sMarginLeft = 1800;
  copy.crPage = 0x00FFFFFF;
  copy.wVersion = 7;
  // The 32 bytes start at lPageWidth and take in the height, the margin and the page colour.
  // wVersion lies outside them, so the 7 set in the copy must not reach the host, which keeps
  // 1800.
  ASSERT_TRUE(WriteFilterSettings(&host, copy, offsetof(HB_FILTER_SETTINGS, lPageWidth), 32));
  EXPECT_EQ(+host.lPageWidth, 12240);
  EXPECT_EQ(+host.lPageHeight, 15840);
  EXPECT_EQ(+host.sMarginLeft, 1800);
  EXPECT_EQ(+host.crPage, 0x00FFFFFFu);
  EXPECT_EQ(+host.wVersion, 1800);
  EXPECT_FALSE(WriteFilterSettings(&host, copy, 360, 8));
  EXPECT_FALSE(WriteFilterSettings(nullptr, copy, 0, 2));
}

TEST(DocumentInfo, TitleDocInfoAndUserProperties) {
  Blocks blocks;
  HB_FILTER_SETTINGS s{};
  s.dwFlags = hb::kFsTitle | hb::kFsDocInfo | hb::kFsUserProperties;
  std::vector<BYTE> title = Utf16Bytes(u"Report");
  title.insert(title.end(), {0, 0});
  s.hTitle = SettingsSlot(blocks.Add(title));
  // The strings are told apart by position alone. The second cannot be read as a date and the
  // fourth is empty, so neither of them adds a bit to the presence mask checked below.
  std::u16string strings[hb::kDiCount] = {u"2024-03-01T10:20:30", u"not a date", u"Ann",
                                          u"", u"Writer", u"one\ttwo"};
  s.hDocInfo = SettingsSlot(blocks.Add(MakeDocInfoBytes(strings)));
  // Name, type and value are split by \x01, with an empty field between type and value. The
  // literal is broken before the 5 because a hex escape would swallow that digit, and the two NULs
  // are added as characters because construction from a plain literal stops at the first one.
  std::vector<BYTE> props = Utf16Bytes(std::u16string(u"n\x01" u"Int32\x01\x01" u"5") + u'\0' +
                                       u'\0');
  s.hUserProperties = SettingsSlot(blocks.Add(props));

  CDocumentInfo info;
  ReadDocumentInfo(s, info);
  EXPECT_EQ(info.title, u"Report");
  EXPECT_EQ(info.creator, u"Ann");
  EXPECT_EQ(info.application, u"Writer");
  // Keywords are separated by tabs in the block and by commas once read.
  EXPECT_EQ(info.keywords, u"one,two");
  EXPECT_TRUE(info.subject.empty());
  EXPECT_EQ(info.presence, hb::kHasTitle | hb::kHasCreated | hb::kHasCreator |
                               hb::kHasApplication | hb::kHasKeywords | hb::kHasUserProperties);
  // The created date without a zone is read as UTC.
  EXPECT_EQ(info.created.time.wHour, 10);
  ASSERT_EQ(info.userProperties.items.size(), 1u);
  EXPECT_EQ(info.userProperties.items[0].valueText, u"5");
  // The host keeps its blocks.
  for (HGLOBAL h : blocks.handles) EXPECT_TRUE(plat::IsGlobalHandle(h));
}

TEST(DocumentInfo, FlagsHandlesAndMinimumSizes) {
  Blocks blocks;
  struct Case {
    const char* what;
    DWORD flags;
    std::vector<BYTE> title;
    std::vector<BYTE> docInfo;
    bool nullHandles;
    DWORD presence;
    std::u16string titleText;
  };
  // Four bytes pass the minimum size, so the title counts as present although its text is empty.
  std::vector<BYTE> emptyTitle = {0, 0, 0, 0};
  std::vector<BYTE> shortTitle = {'x', 0};  // below 3 bytes
  std::vector<BYTE> noNul = Utf16Bytes(u"abc");
  std::u16string six[hb::kDiCount] = {u"", u"", u"Bob", u"", u"", u""};
  std::vector<BYTE> docInfo = MakeDocInfoBytes(six);
  // One byte below the minimum of 15.
  std::vector<BYTE> shortDocInfo(docInfo.begin(), docInfo.begin() + 14);
  // A creator without its NUL: nothing after the unreadable string.
  std::vector<BYTE> cut = Utf16Bytes(std::u16string(u"\0\0Carol-and-more", 15));
  const Case cases[] = {
      {"title with only NULs", hb::kFsTitle, emptyTitle, {}, false, hb::kHasTitle, u""},
      {"title below 3 bytes", hb::kFsTitle, shortTitle, {}, false, 0, u""},
      {"title without NUL", hb::kFsTitle, noNul, {}, false, hb::kHasTitle, u"abc"},
      {"title without its flag", 0, noNul, {}, false, 0, u""},
      {"doc info", hb::kFsDocInfo, {}, docInfo, false, hb::kHasCreator, u""},
      {"doc info below 15 bytes", hb::kFsDocInfo, {}, shortDocInfo, false, 0, u""},
      {"doc info null handle", hb::kFsDocInfo, {}, docInfo, true, 0, u""},
      {"unterminated string", hb::kFsDocInfo, {}, cut, false, 0, u""},
  };
  for (const auto& c : cases) {
    HB_FILTER_SETTINGS s{};
    s.dwFlags = c.flags;
    // Handles left at zero while the flag is set test one half of the condition; the case with
    // flags 0 and a real handle tests the other. Both are needed before a block is read.
    if (!c.nullHandles) {
      if (!c.title.empty()) s.hTitle = SettingsSlot(blocks.Add(c.title));
      if (!c.docInfo.empty()) s.hDocInfo = SettingsSlot(blocks.Add(c.docInfo));
    }
    CDocumentInfo info;
    ReadDocumentInfo(s, info);
    EXPECT_EQ(info.presence, c.presence) << c.what;
    EXPECT_EQ(info.title, c.titleText) << c.what;
  }
}

TEST(DocumentInfo, BlockWrittenForTheHostReadsBack) {
  std::u16string six[hb::kDiCount] = {u"2020-01-02T03:04:05", u"2021-01-02T03:04:05", u"Me",
                                      u"Sub", u"App", u"k1\tk2"};
  CGlobalMem holder;
  SaveDocInfoToGlobal(six, holder);
  ASSERT_NE(holder.Handle(), nullptr);
  std::size_t expect = 2;
  // Each string takes 2 bytes per unit plus 2 for its NUL, and the block has 2 more. The 51 units
  // here give 102 + 12 + 2 = 116 bytes.
  for (const auto& s : six) expect += s.size() * 2 + 2;
  EXPECT_EQ(plat::GlobalSize(holder.Handle()), expect);
  std::u16string back[hb::kDiCount];
  const BYTE* p = static_cast<const BYTE*>(holder.Lock());
  EXPECT_EQ(ReadDocInfoStrings(p, expect, back), hb::kDiCount);
  holder.Unlock();
  // At this level the tab between the keywords is still there; the change to a comma belongs to
  // ReadDocumentInfo.
  for (int i = 0; i < hb::kDiCount; ++i) EXPECT_EQ(back[i], six[i]);
}

// ---------------------------------------------------------------------------
// User-defined properties

TEST(UserProperties, KindsAndValues) {
  CUserProperty p;
  EXPECT_EQ(p.kind, CUserProperty::kNone);
  EXPECT_FALSE(p.SetKind(4));
  EXPECT_FALSE(p.SetKind(-1));
  ASSERT_TRUE(p.SetKind(CUserProperty::kBoolean));
  EXPECT_EQ(p.typeName, u"Boolean");
  EXPECT_TRUE(p.SetValueFromText(u"True"));
  EXPECT_EQ(p.value.vt, CUserPropertyValue::kBool);
  // True is stored as -1, with all bits set, so comparing the field with 1 would fail.
  EXPECT_EQ(p.value.boolVal, -1);
  // The text has to match in case as well: True is accepted and true is not.
  EXPECT_FALSE(p.SetValueFromText(u"true"));
  EXPECT_FALSE(p.SetValueFromText(u""));
  p.SetKind(CUserProperty::kDouble);
  // Empty text is no number, so it is refused here, while the string kind below accepts it.
  EXPECT_FALSE(p.SetValueFromText(u""));
  EXPECT_TRUE(p.SetValueFromText(u"1.5"));
  EXPECT_EQ(p.value.vt, CUserPropertyValue::kDouble);
  p.SetKind(CUserProperty::kString);
  EXPECT_TRUE(p.SetValueFromText(u""));
  // The property is a string at this point; SetBoolean changes its kind and its text together with
  // the value.
  EXPECT_TRUE(p.SetBoolean(false));
  EXPECT_EQ(p.valueText, u"False");
  EXPECT_EQ(p.kind, CUserProperty::kBoolean);
  p.ResetValue();
  EXPECT_EQ(p.kind, CUserProperty::kNone);
  // After a reset there is no kind to interpret the text by, so even non-empty text is refused.
  EXPECT_FALSE(p.SetValueFromText(u"x"));
  std::u16string t;
  AssignTrimmedString(t, u"  a b  ");
  EXPECT_EQ(t, u"a b");
}

TEST(UserProperties, SaveEmptyAndOneStringProperty) {
  CUserPropertyList list;
  CGlobalMem holder;
  list.SaveToGlobal(holder);
  // An empty list produces no block, not a block holding just a terminator.
  EXPECT_EQ(holder.Handle(), nullptr);

  CUserProperty p;
  p.name = u"a";
  p.SetKind(CUserProperty::kString);
  list.items.push_back(p);
  list.SaveToGlobal(holder);
  ASSERT_NE(holder.Handle(), nullptr);
  // 12 units of 2 bytes: the name takes 1, the type 6 and the separators 3, followed by one NUL
  // ending the empty value and one ending the block.
  ASSERT_EQ(plat::GlobalSize(holder.Handle()), 24u);
  const BYTE* b = static_cast<const BYTE*>(holder.Lock());
  std::u16string units(12, u'\0');
  std::memcpy(units.data(), b, 24);
  holder.Unlock();
  // The length is passed because the expected text ends in NULs that would otherwise be lost.
  EXPECT_EQ(units, std::u16string(u"a\x01" u"String\x01\x01\0\0", 12));
}

TEST(UserProperties, RoundTripThroughTheBlock) {
  CUserPropertyList list;
  CUserProperty a;
  a.name = u"Done";
  a.SetBoolean(true);
  CUserProperty b;
  b.name = u"Count";
  b.SetKind(CUserProperty::kInt32);
  b.SetValueFromText(u"42");
  CUserProperty c;
  c.name = u"Note";
  c.SetKind(CUserProperty::kString);
  // The text is set directly, without SetValueFromText, and still survives the trip, since the
  // block carries values as text.
  c.valueText = u"hello world";
  list.items = {a, b, c};
  CGlobalMem holder;
  list.SaveToGlobal(holder);
  EXPECT_EQ(plat::GlobalSize(holder.Handle()), list.SerializedBytes());
  CUserPropertyList back;
  back.LoadFromGlobal(holder.Handle());
  ASSERT_EQ(back.items.size(), 3u);
  EXPECT_EQ(back.items[0].name, u"Done");
  // The typed value is built again from the text on loading, so True comes back as -1.
  EXPECT_EQ(back.items[0].value.boolVal, -1);
  EXPECT_EQ(back.items[1].valueText, u"42");
  EXPECT_EQ(back.items[2].kind, CUserProperty::kString);
  EXPECT_EQ(back.items[2].valueText, u"hello world");
}

TEST(UserProperties, MalformedBlocksEndTheLoad) {
  auto load = [](std::u16string_view units) {
    std::vector<BYTE> bytes = Utf16Bytes(units);
    CUserPropertyList l;
    l.LoadFromBytes(bytes.data(), bytes.size());
    return l.items.size();
  };
  using namespace std::string_literals;
  // The s suffix keeps the embedded NUL, which ends the value. The NUL that ends the whole block
  // is added case by case, and the last case shows that the entry loads without it.
  const std::u16string good = u"a\x01String\x01\x01v\0"s;
  struct Case {
    const char* what;
    std::u16string units;
    std::size_t loaded;
  } cases[] = {
      {"one good", good + u'\0', 1},
      {"second type unknown", good + u"b\x01Integer\x01\x01" u"1\0\0"s, 1},
      {"second without separators", good + u"bbbbbbbbbbbb"s, 1},
      {"empty Int32 value", good + u"b\x01Int32\x01\x01\0\0"s, 1},
      {"Boolean other text", u"b\x01" u"Boolean\x01\x01yes\0\0"s, 0},
      {"empty name dropped", u"\x01String\x01\x01v\0"s + good + u'\0', 1},
      {"value runs to the end", u"a\x01String\x01\x01vvvvvvvv"s, 0},
      {"too short", u"a\x01" u"b\x01\x01"s, 0},
      {"no final NUL", good, 1},
  };
  // A bad entry ends the load but keeps what came before it, so the cases that start with the good
  // entry still give 1. An entry with an empty name is different: it is dropped and the load goes
  // on to the next.
  for (const auto& c : cases) EXPECT_EQ(load(c.units), c.loaded) << c.what;
  CUserPropertyList l;
  l.LoadFromGlobal(nullptr);
  EXPECT_TRUE(l.items.empty());
}
