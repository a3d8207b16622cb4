// The string list: 1-based ids, the sorted index, find-or-add, loading and
// serialising.
#include <gtest/gtest.h>

#include <vector>

#include "hostdoc/string_list.h"
#include "runtime/error.h"
#include "support/host_block_builder.h"

// Exercises a list of UTF-16 strings whose ids follow the order of addition, whatever order the
// lookups use. FindOrAdd returns the id of an equal string or adds a new one, Append adds without
// looking, and id 0 means no string. The tests build lists through these calls and compare ids,
// Count and ByteTotal. The loading tests pass the bytes from Serialize to Load on a second list,
// with the string count given separately.
TEST(StringList, IdsAreOneBasedInAdditionOrder) {
  CStringList l;
  EXPECT_EQ(l.FindOrAdd(u"b"), 1u);
  EXPECT_EQ(l.FindOrAdd(u"a"), 2u);
  EXPECT_EQ(l.FindOrAdd(u"c"), 3u);
  EXPECT_EQ(l.FindOrAdd(u"a"), 2u);
  EXPECT_EQ(l.Count(), 3u);
  // Three strings of one unit plus a terminator: 3 * 2 units * 2 bytes = 12; the repeated "a" adds
  // nothing.
  EXPECT_EQ(l.ByteTotal(), 12u);
  EXPECT_EQ(l.Get(1), u"b");
  EXPECT_EQ(l.Get(0), u"");
  EXPECT_EQ(l.Get(4), u"");
  EXPECT_EQ(l.Last(), u"c");
}

TEST(StringList, EmptyStringIsNeverAdded) {
  CStringList l;
  EXPECT_EQ(l.FindOrAdd(u""), 0u);
  EXPECT_EQ(l.Count(), 0u);
  EXPECT_EQ(l.FindOrAddChars(nullptr, 5), 0u);
  const char16_t chars[] = {u'x', u'y', 0, u'z'};
  // The zero unit ends the string before the count of 4 does, so "xy" is stored.
  EXPECT_EQ(l.FindOrAddChars(chars, 4), 1u);
  EXPECT_EQ(l.Get(1), u"xy");
  EXPECT_EQ(l.FindOrAddChars(chars, 1), 2u);  // "x", bounded by the count
  // Starting at the zero unit leaves an empty string, hence 0.
  EXPECT_EQ(l.FindOrAddChars(chars + 2, 2), 0u);
}

TEST(StringList, SortedIndexFindsEveryStringWhateverTheOrder) {
  // Prefixes, case and code units above 0x7F: the index orders by code unit.
  const std::vector<std::u16string> words = {u"abc", u"ab", u"a", u"B", u"\u00e9", u"abd",
                                             u"\uffff", u"b", u"aa", u"ab c"};
  CStringList l;
  for (std::size_t i = 0; i < words.size(); ++i) EXPECT_EQ(l.FindOrAdd(words[i]), i + 1);
  // Looking up again once all words are in shows that later insertions did not change earlier ids.
  for (std::size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(l.FindOrAdd(words[i]), i + 1) << i;
    EXPECT_EQ(l.Find(words[i]), i + 1) << i;
  }
  EXPECT_EQ(l.Find(u"zz"), 0u);
  EXPECT_EQ(l.Count(), words.size());
}

TEST(StringList, ResetWithDot) {
  CStringList l;
  l.ResetWithDot();
  EXPECT_EQ(l.Count(), 1u);
  EXPECT_EQ(l.Get(1), u".");
  l.FindOrAdd(u"x");
  l.ResetWithDot();
  EXPECT_EQ(l.Count(), 1u);
  EXPECT_EQ(l.FindOrAdd(u"x"), 2u);
}

TEST(StringList, SerialiseAndLoadRoundTrip) {
  CStringList l;
  l.FindOrAdd(u"one");
  l.FindOrAdd(u"two");
  l.FindOrAdd(u"\u4e09");
  std::vector<BYTE> bytes = l.Serialize();
  ASSERT_EQ(bytes.size(), l.ByteTotal());
  // "one" and "two" take 4 units each with their terminators, the single character takes 2: 8 + 8
  // + 4 = 20 bytes.
  EXPECT_EQ(bytes.size(), 8u + 8 + 4);
  EXPECT_EQ(bytes[0], 'o');
  EXPECT_EQ(bytes[6], 0);
  EXPECT_EQ(bytes[7], 0);

  testhb::ExactCopy copy(bytes);
  CStringList loaded;
  loaded.Load(copy.begin(), 3, copy.size);
  EXPECT_EQ(loaded.Count(), 3u);
  EXPECT_EQ(loaded.Get(3), u"\u4e09");
  EXPECT_EQ(loaded.ByteTotal(), l.ByteTotal());
  // A loaded list can be searched and extended consistently.
  EXPECT_EQ(loaded.FindOrAdd(u"two"), 2u);
  EXPECT_EQ(loaded.FindOrAdd(u"four"), 4u);
}

TEST(StringList, LoadBeyondTheBytesGivesNine) {
  CStringList l;
  l.FindOrAdd(u"ab");
  l.FindOrAdd(u"cd");
  std::vector<BYTE> bytes = l.Serialize();
  struct Case {
    std::size_t count;
    std::size_t size;
  } cases[] = {{3, bytes.size()}, {2, bytes.size() - 1}, {2, bytes.size() - 2}, {1, 3},
               {0x7FFFFFFF, bytes.size()}};
  for (const auto& c : cases) {
    testhb::ExactCopy copy(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<long>(c.size)));
    CStringList loaded;
    try {
      loaded.Load(copy.begin(), c.count, copy.size);
      ADD_FAILURE() << c.count << " " << c.size;
    } catch (const flt::error::CError& e) {
      EXPECT_EQ(e.code, flt::error::kGeneralFailure);
    }
    // A failed load must leave no strings behind, even where the first one was complete.
    EXPECT_EQ(loaded.Count(), 0u);
  }
}

TEST(StringList, AppendKeepsDuplicatesAndSearchStillWorks) {
  CStringList l;
  EXPECT_EQ(l.Append(u"x"), 1u);
  EXPECT_EQ(l.Append(u"x"), 2u);
  EXPECT_EQ(l.Append(u"a"), 3u);
  EXPECT_EQ(l.FindOrAdd(u"a"), 3u);
  // Of duplicates the first is found.
  EXPECT_EQ(l.FindOrAdd(u"x"), 1u);
  EXPECT_EQ(l.Find(u"x"), 1u);
  EXPECT_EQ(l.FindOrAdd(u"b"), 4u);
  // Both copies of "x" count: four strings of 4 bytes each.
  EXPECT_EQ(l.ByteTotal(), 16u);
}
