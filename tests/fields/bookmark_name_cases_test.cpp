// The hidden and internal bookmark names: the tests, the prefix removal and
// the two name generators over a name list.
#include <gtest/gtest.h>

#include <string>

#include "fields/bookmark_names.h"
#include "hostdoc/string_list.h"

namespace {

// Checks the bookmark name functions over tables of names: which names count as hidden, ignored or
// internal, how the two prefixes come off, and which names the two generators choose. A generator
// takes a name list and a counter, adds its choice to the list and returns the id, which the tests
// turn back into text with Get. List and counter carry over from call to call inside a block, so
// the expected numbers depend on the order of the calls.
TEST(BookmarkNameCases, Tests) {
  struct Case {
    std::u16string name;
    // In these rows an ignored name is internal too, while an id-prefixed name such as
    // _qz_id_4_Pic is internal but not ignored. Hidden is a separate matter.
    bool hidden, ignored, internal;
  };
  const Case cases[] = {
      {u"_Toc123", true, false, false},  {u"_toc9", true, false, false},
      {u"_TOC", false, false, false},    {u"_GoBack", true, false, false},
      {u"_GoBack1", false, false, false}, {u"Toc_1", false, false, false},
      {u"_Hlk1", true, false, false},    {u"_hlt22", true, false, false},
      {u"_Ref5", true, false, false},    {u"_GOBACK", true, false, false},
      {u"", false, false, false},
      {u"_qz_ignore", false, true, true}, {u"_qz_ignorex", false, true, true},
      {u"_qz_ignor", false, false, false}, {u"_QZ_IGNORE", false, false, false},
      {u"_qz_id_4_Pic", false, false, true}, {u"_qz_id_4_", false, false, true},
      {u"_qz_id__Pic", false, false, false}, {u"_qz_id_4", false, false, false},
  };
  for (const Case& c : cases) {
    // Narrowing char by char is enough because the names are ASCII; the result serves only the
    // failure message.
    const std::string name(c.name.begin(), c.name.end());
    EXPECT_EQ(fld::IsHiddenBookmarkName(c.name), c.hidden) << name;
    EXPECT_EQ(fld::IsIgnoredBookmarkName(c.name), c.ignored) << name;
    EXPECT_EQ(fld::IsInternalBookmarkName(c.name), c.internal) << name;
  }
}

TEST(BookmarkNameCases, PrefixRemoval) {
  struct Case {
    std::u16string in;
    // The flag is the expected return value and the string beside it the name after the call.
    // Where nothing is stripped, the name must come out unchanged.
    bool exportStripped;
    std::u16string exportOut;
    bool idStripped;
    std::u16string idOut;
  };
  // A prefix comes off only with its digits and the closing "_": qzbm_12_Intro gives Intro, while
  // qzbm_Intro and qzbm__x stay. One call removes one layer, so qzbm_1_qzbm_3_A gives qzbm_3_A.
  const Case cases[] = {
      {u"qzbm_12_Intro", true, u"Intro", false, u"qzbm_12_Intro"},
      {u"qzbm_Intro", false, u"qzbm_Intro", false, u"qzbm_Intro"},
      {u"qzbm__x", false, u"qzbm__x", false, u"qzbm__x"},
      {u"qzbm_1_", true, u"", false, u"qzbm_1_"},
      {u"qzbm", false, u"qzbm", false, u"qzbm"},
      {u"qzbm_1_qzbm_3_A", true, u"qzbm_3_A", false, u"qzbm_1_qzbm_3_A"},
      {u"_qz_id_7_Pic", false, u"_qz_id_7_Pic", true, u"Pic"},
      {u"_qz_id_1__qz_id_4_Pic", false, u"_qz_id_1__qz_id_4_Pic", true, u"_qz_id_4_Pic"},
  };
  for (const Case& c : cases) {
    // Both functions edit their argument in place, so each gets its own copy.
    std::u16string a = c.in, b = c.in;
    const std::string name(c.in.begin(), c.in.end());
    EXPECT_EQ(fld::StripExportBookmarkPrefix(a), c.exportStripped) << name;
    EXPECT_EQ(a, c.exportOut) << name;
    EXPECT_EQ(fld::StripIdBookmarkPrefix(b), c.idStripped) << name;
    EXPECT_EQ(b, c.idOut) << name;
  }
  std::u16string empty;
  fld::AddIgnoreBookmarkPrefix(empty);
  EXPECT_EQ(empty, u"_qz_ignore");
  EXPECT_TRUE(fld::IsIgnoredBookmarkName(empty));
}

TEST(BookmarkNameCases, Generators) {
  // Export names: unique in the list, the counter advanced before use.
  {
    CStringList list;
    std::uint32_t counter = 0;
    list.FindOrAdd(u"Intro");
    // Intro is taken, so the counter goes from 0 to 1 and qzbm_1_Intro joins the list. The next
    // call finds Intro still taken and moves on to 2.
    EXPECT_EQ(list.Get(fld::MakeExportBookmarkName(u"Intro", list, counter, true)), u"qzbm_1_Intro");
    EXPECT_EQ(list.Get(fld::MakeExportBookmarkName(u"Intro", list, counter, true)), u"qzbm_2_Intro");
    EXPECT_EQ(counter, 2u);
    // Not unique: an existing name is given back.
    EXPECT_EQ(list.Get(fld::MakeExportBookmarkName(u"Intro", list, counter, false)), u"Intro");
  }
  {
    CStringList list;
    std::uint32_t counter = 0;
    // A free name is used as it is and leaves the counter at 0, which is why the empty name after
    // it gets number 1.
    EXPECT_EQ(list.Get(fld::MakeExportBookmarkName(u"New", list, counter, true)), u"New");
    EXPECT_EQ(list.Get(fld::MakeExportBookmarkName(u"", list, counter, true)), u"qzbm_1_");
    // A name that carries the prefix is prefixed again, so that an import
    // gives it back as it was.
    EXPECT_EQ(list.Get(fld::MakeExportBookmarkName(u"qzbm_3_A", list, counter, true)), u"qzbm_2_qzbm_3_A");
    // A generated candidate taken already is skipped.
    list.FindOrAdd(u"qzbm_3_B");
    // With B itself taken a name must be generated. The counter stands at 2, so 3 is tried first,
    // found in the list, and 4 is used.
    list.FindOrAdd(u"B");
    EXPECT_EQ(list.Get(fld::MakeExportBookmarkName(u"B", list, counter, true)), u"qzbm_4_B");
  }
  {
    CStringList list;
    std::uint32_t counter = 0;
    EXPECT_EQ(list.Get(fld::MakeExportBookmarkName(u"qzbm_3_A", list, counter, true)), u"qzbm_1_qzbm_3_A");
  }
  // Object names.
  {
    CStringList list;
    std::uint32_t counter = 0;
    // The name already looks generated, so it gets a further prefix even though the list is empty.
    // Stripping one layer later gives back _qz_id_4_Pic.
    EXPECT_EQ(list.Get(fld::MakeIdBookmarkName(u"_qz_id_4_Pic", list, counter)), u"_qz_id_1__qz_id_4_Pic");
    EXPECT_EQ(list.Get(fld::MakeIdBookmarkName(u"Pic", list, counter)), u"Pic");
    EXPECT_EQ(list.Get(fld::MakeIdBookmarkName(u"Pic", list, counter)), u"_qz_id_2_Pic");
    EXPECT_EQ(list.Get(fld::MakeIdBookmarkName(u"", list, counter)), u"_qz_id_3_");
    // An ignored name is prefixed although it is new to the list; the result no longer starts with
    // _qz_ignore.
    EXPECT_EQ(list.Get(fld::MakeIdBookmarkName(u"_qz_ignore", list, counter)), u"_qz_id_4__qz_ignore");
  }
  // The largest 32-bit value must print in full and unsigned.
  EXPECT_EQ(fld::FormatPrefixedName(u"qzbm_", 4294967295u, u"x"), u"qzbm_4294967295_x");
}

}  // namespace
