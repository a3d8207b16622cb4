// Hidden and internal bookmark names: the tests, the prefix operations and
// the two generators.
#include <gtest/gtest.h>

#include <string>

#include "fields/bookmark_names.h"
#include "hostdoc/string_list.h"

namespace {

using namespace fld;

std::string Narrow(std::u16string_view s) { return std::string(s.begin(), s.end()); }

TEST(BookmarkNames, Tests) {
  struct Case {
    std::u16string name;
    bool hidden, ignored, internal;
    std::size_t idPrefix;
  };
  const Case cases[] = {
      {u"_Toc123", true, false, false, 0},
      {u"_toc9", true, false, false, 0},
      {u"_TOC", false, false, false, 0},  // four characters
      {u"_HLK1", true, false, false, 0},
      {u"_hlt_x", true, false, false, 0},
      {u"_Ref42", true, false, false, 0},
      {u"_GoBack", true, false, false, 0},
      {u"_GOBACK", true, false, false, 0},
      {u"_GoBack1", false, false, false, 0},
      {u"Toc_1", false, false, false, 0},
      {u"_qz_ignore", false, true, true, 0},
      {u"_qz_ignoreMe", false, true, true, 0},
      {u"_qz_ignor", false, false, false, 0},  // the first nine characters only
      {u"_QZ_IGNORE", false, false, false, 0},  // case matters
      {u"_qz_id_4_Pic", false, false, true, 9},
      {u"_qz_id_12_", false, false, true, 10},
      {u"_qz_id__Pic", false, false, false, 0},  // no digit
      {u"_qz_id_4Pic", false, false, false, 0},  // no "_" after the digits
      {u"_qz_id_", false, false, false, 0},
      {u"_qz_i", false, false, false, 0},
      {u"", false, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    EXPECT_EQ(IsHiddenBookmarkName(c.name), c.hidden);
    EXPECT_EQ(IsIgnoredBookmarkName(c.name), c.ignored);
    EXPECT_EQ(IsInternalBookmarkName(c.name), c.internal);
    EXPECT_EQ(MatchIdBookmarkPrefix(c.name), c.idPrefix);
  }
}

TEST(BookmarkNames, StripAndAddPrefixes) {
  struct Case {
    std::u16string name;
    bool stripped;
    std::u16string rest;
  };
  const Case exportCases[] = {
      {u"qzbm_12_Intro", true, u"Intro"}, {u"qzbm_Intro", false, u"qzbm_Intro"},
      {u"qzbm__x", false, u"qzbm__x"},    {u"qzbm", false, u"qzbm"},
      {u"qzbm_1_", true, u""},            {u"Qzbm_1_A", false, u"Qzbm_1_A"},
  };
  for (const Case& c : exportCases) {
    std::u16string name = c.name;
    EXPECT_EQ(StripExportBookmarkPrefix(name), c.stripped) << Narrow(c.name);
    EXPECT_EQ(name, c.rest);
  }
  const Case idCases[] = {
      {u"_qz_id_7_Picture 1", true, u"Picture 1"},
      {u"_qz_id_1__qz_id_4_Pic", true, u"_qz_id_4_Pic"},
      {u"Picture 1", false, u"Picture 1"},
  };
  for (const Case& c : idCases) {
    std::u16string name = c.name;
    EXPECT_EQ(StripIdBookmarkPrefix(name), c.stripped) << Narrow(c.name);
    EXPECT_EQ(name, c.rest);
  }
  std::u16string name = u"Chart";
  AddIgnoreBookmarkPrefix(name);
  EXPECT_EQ(name, u"_qz_ignoreChart");
  EXPECT_TRUE(IsIgnoredBookmarkName(name));
  EXPECT_EQ(FormatPrefixedName(u"qzbm_", 0, u"A"), u"qzbm_0_A");
  EXPECT_EQ(FormatPrefixedName(u"qzbm_", 4294967295u, u""), u"qzbm_4294967295_");
}

TEST(BookmarkNames, ExportNames) {
  CStringList list;
  list.FindOrAdd(u"Intro");
  std::uint32_t counter = 0;
  // An existing name gets a generated one, again and again.
  EXPECT_EQ(list.Get(MakeExportBookmarkName(u"Intro", list, counter, true)), u"qzbm_1_Intro");
  EXPECT_EQ(list.Get(MakeExportBookmarkName(u"Intro", list, counter, true)), u"qzbm_2_Intro");
  // Without `unique` the existing id is the answer.
  EXPECT_EQ(MakeExportBookmarkName(u"Intro", list, counter, false), 1u);
  // A new name stands as it is.
  EXPECT_EQ(list.Get(MakeExportBookmarkName(u"Other", list, counter, true)), u"Other");
  // A name that looks generated is prefixed again, so an import restores it.
  counter = 0;
  CStringList fresh;
  const UINT id = MakeExportBookmarkName(u"qzbm_3_A", fresh, counter, true);
  std::u16string name(fresh.Get(id));
  EXPECT_EQ(name, u"qzbm_1_qzbm_3_A");
  EXPECT_TRUE(StripExportBookmarkPrefix(name));
  EXPECT_EQ(name, u"qzbm_3_A");
  // An empty name is the prefix, the counter and "_"; candidates already in
  // the list are passed over.
  fresh.FindOrAdd(u"qzbm_3_");
  EXPECT_EQ(fresh.Get(MakeExportBookmarkName(u"", fresh, counter, true)), u"qzbm_2_");
  EXPECT_EQ(fresh.Get(MakeExportBookmarkName(u"", fresh, counter, true)), u"qzbm_4_");
  EXPECT_EQ(counter, 4u);
}

TEST(BookmarkNames, IdNames) {
  CStringList list;
  std::uint32_t counter = 0;
  EXPECT_EQ(list.Get(MakeIdBookmarkName(u"_qz_id_4_Pic", list, counter)), u"_qz_id_1__qz_id_4_Pic");
  EXPECT_EQ(list.Get(MakeIdBookmarkName(u"Pic", list, counter)), u"Pic");
  // Existing, empty and ignored names all get generated ones.
  EXPECT_EQ(list.Get(MakeIdBookmarkName(u"Pic", list, counter)), u"_qz_id_2_Pic");
  EXPECT_EQ(list.Get(MakeIdBookmarkName(u"", list, counter)), u"_qz_id_3_");
  EXPECT_EQ(list.Get(MakeIdBookmarkName(u"_qz_ignoreX", list, counter)), u"_qz_id_4__qz_ignoreX");
  EXPECT_EQ(counter, 4u);
}

}  // namespace
