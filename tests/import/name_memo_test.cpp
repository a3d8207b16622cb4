// The importer's memo of name lookups: one entry per pair of name and URI
// addresses, made once, found again after the table grows, gone after Clear.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "import/name_memo.h"

namespace {

TEST(NameMemo, OneLookupPerPairOfAddresses) {
  // Stable addresses, as the reader's name texts have within a parse.
  std::deque<std::u16string> names;
  // 1500 addresses over far fewer distinct texts.
  for (int i = 0; i < 1500; ++i) {
    names.push_back(u"name" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                    std::u16string(static_cast<std::size_t>(i % 7), u'x'));
  }
  const std::u16string uriA = u"urn:a";
  const std::u16string uriB = u"urn:b";
  int lookups = 0;
  const auto lookup = [&](std::u16string_view local, std::u16string_view uri) {
    ++lookups;
    return FI_NAME_MEMO::Entry{static_cast<std::int32_t>(local.size()),
                               uri.empty() ? -2 : static_cast<std::int32_t>(uri.back())};
  };
  FI_NAME_MEMO memo;
  // Every name under three URIs, twice over: the second round finds all.
  for (int round = 0; round < 2; ++round) {
    for (const std::u16string& name : names) {
      for (const std::u16string* uri :
           {&uriA, &uriB, static_cast<const std::u16string*>(nullptr)}) {
        const std::u16string_view u =
            uri != nullptr ? std::u16string_view(*uri) : std::u16string_view();
        const FI_NAME_MEMO::Entry e = memo.Get(name, u, lookup);
        EXPECT_EQ(e.name, static_cast<std::int32_t>(name.size()));
        EXPECT_EQ(e.namespace_, uri == nullptr ? -2 : static_cast<std::int32_t>(uri->back()));
      }
    }
    EXPECT_EQ(lookups, 3 * 1500) << "round " << round;
  }
  // Equal text at another address is another key.
  const std::u16string copy = names.front();
  memo.Get(copy, uriA, lookup);
  EXPECT_EQ(lookups, 3 * 1500 + 1);
  // After Clear every pair is looked up again.
  memo.Clear();
  memo.Get(names.front(), uriA, lookup);
  memo.Get(names.front(), uriA, lookup);
  EXPECT_EQ(lookups, 3 * 1500 + 2);
}

}  // namespace
