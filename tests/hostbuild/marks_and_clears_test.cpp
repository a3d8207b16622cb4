// The story buffer's mark list and its batch of field clears against plain
// reference forms of the same rules, on random input (fixed seeds): AddMark
// against a walk over every mark, ClearFieldIds against ClearFieldId field
// after field.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "story_fixture.h"

namespace hostbuild {
namespace {

using Range = std::pair<LONG, LONG>;

SD_MARK Mark(LONG start, LONG end) {
  HB_MARK m;
  m.lStart = start;
  m.lEnd = end;
  m.wKind = hb::kMarkBookmark;
  SD_MARK bytes;
  hb::StoreRecord(bytes.data(), m);
  return bytes;
}

std::vector<Range> Ranges(const std::vector<SD_MARK>& marks) {
  std::vector<Range> out;
  for (const SD_MARK& m : marks)
    out.push_back({static_cast<LONG>(GetLE32(m.data())), static_cast<LONG>(GetLE32(m.data() + 4))});
  return out;
}

// The rule as a walk over every mark: refuse a mark when one starts after
// it, equals it or crosses it; insert it before the first mark of its start
// that is shorter, else after the last mark that contains it or lies in the
// container found last, else at the end.
bool ReferenceAdd(std::vector<Range>& marks, Range m) {
  const auto [s, e] = m;
  if (marks.empty()) {
    marks.push_back(m);
    return true;
  }
  std::size_t b = 0, c = 0;
  bool container = false;
  LONG cs = 0, ce = 0;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const auto [ms, me] = marks[i];
    if (ms > s) return false;
    if (container) {
      if (ms < cs || me > ce)
        container = false;
      else
        c = i + 1;
    }
    if (ms == s) {
      if (me == e) return false;
      if (me > e) {
        container = true;
        cs = ms;
        ce = me;
        c = i + 1;
      } else if (b == 0) {
        b = i + 1;
      }
    } else if (me < e) {
      if (s < me) return false;
    } else {
      container = true;
      cs = ms;
      ce = me;
      c = i + 1;
    }
  }
  std::size_t at = marks.size();
  if (b != 0)
    at = b - 1;
  else if (c != 0)
    at = c;
  marks.insert(marks.begin() + static_cast<std::ptrdiff_t>(at), m);
  return true;
}

TEST(StoryMarks, AddMarkFollowsTheWalk) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    Story story;
    std::vector<Range> reference;
    LONG position = 0;
    const int steps = std::uniform_int_distribution<int>(1, 200)(rng);
    for (int k = 0; k < steps; ++k) {
      // Starts mostly move forward, sometimes stay or step back.
      position += std::uniform_int_distribution<int>(-2, 4)(rng);
      const LONG s = std::max<LONG>(0, position);
      const LONG e = s + std::uniform_int_distribution<int>(-1, 25)(rng);
      const bool want = ReferenceAdd(reference, {s, e});
      ASSERT_EQ(story.doc->AddMark(Mark(s, e)), want) << "seed " << seed << " step " << k;
      if (std::uniform_int_distribution<int>(0, 60)(rng) == 0 && !reference.empty()) {
        // Marks taken off the end from outside, as a cut does.
        const std::size_t n = std::uniform_int_distribution<std::size_t>(1, reference.size())(rng);
        reference.resize(reference.size() - n);
        story.doc->Marks().resize(reference.size());
      }
    }
    ASSERT_EQ(Ranges(story.doc->Marks()), reference) << "seed " << seed;
  }
}

TEST(StoryMarks, MarksInOrderCostASearchEach) {
  // 200000 nested and disjoint marks in the order of their starts; the walk
  // over every mark would take minutes.
  Story story;
  for (LONG i = 0; i < 100000; ++i) {
    ASSERT_TRUE(story.doc->AddMark(Mark(10 * i, 10 * i + 8)));
    ASSERT_TRUE(story.doc->AddMark(Mark(10 * i + 2, 10 * i + 5)));
  }
  // One that starts inside an early mark and ends after it crosses it.
  EXPECT_FALSE(story.doc->AddMark(Mark(999994, 1000001)));
  EXPECT_EQ(story.doc->Marks().size(), 200000u);
}

// Two equal stories of random runs over three formats, with fields of
// several kinds, some runs of one field side by side.
void BuildRuns(Story& s, unsigned seed) {
  std::mt19937 rng(seed);
  const SD_CHAR_FORMAT formats[3] = {CharFormat(-200), CharFormat(-240, 700), CharFormat(-300)};
  std::vector<SD_RUN>& runs = s.doc->Runs();
  DWORD position = 1;
  const int n = std::uniform_int_distribution<int>(1, 40)(rng);
  WORD lastId = 0;
  for (int i = 0; i < n; ++i) {
    const DWORD length = static_cast<DWORD>(std::uniform_int_distribution<int>(0, 3)(rng));
    SD_RUN r = MakeDefaultRun(s.doc->FindOrAddCharFormat(formats[std::uniform_int_distribution<int>(0, 2)(rng)], false));
    WORD id = 0;
    const int pick = std::uniform_int_distribution<int>(0, 9)(rng);
    if (pick < 3 && lastId != 0) id = lastId;  // the field goes on
    else if (pick < 7) id = static_cast<WORD>(std::uniform_int_distribution<int>(1, 8)(rng));
    if (id != 0) {
      r.SetFieldId(id);
      r.attrs[SD_RUN::kFieldKind] = id <= 4 ? hb::kFieldBookmark : hb::kFieldCode;
      HB_FIELD_INFO info;
      info.id = id;
      info.kind = r.attrs[SD_RUN::kFieldKind];
      s.doc->FindOrAddField(info);
    }
    lastId = id;
    r.start = position;
    r.length = length;
    position += length;
    runs.push_back(r);
    s.doc->AppendText(std::u16string(length, u'x'));
  }
}

TEST(StoryFieldClears, BatchFollowsTheCallsOneByOne) {
  for (unsigned seed = 1; seed <= 2000; ++seed) {
    Story one, batch;
    BuildRuns(one, seed);
    BuildRuns(batch, seed);
    std::mt19937 rng(seed * 7919u);
    std::vector<SD_FIELD_CLEAR> clears;
    const int k = std::uniform_int_distribution<int>(0, 8)(rng);
    for (int i = 0; i < k; ++i) {
      clears.push_back({static_cast<WORD>(std::uniform_int_distribution<int>(0, 9)(rng)),
                        std::uniform_int_distribution<int>(0, 1)(rng) == 1});
    }
    for (const SD_FIELD_CLEAR& c : clears) one.doc->ClearFieldId(c.id, c.removeEmpty);
    batch.doc->ClearFieldIds(clears);
    const std::vector<SD_RUN>& a = one.doc->Runs();
    const std::vector<SD_RUN>& b = batch.doc->Runs();
    ASSERT_EQ(a.size(), b.size()) << "seed " << seed;
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].start, b[i].start) << "seed " << seed << " run " << i;
      EXPECT_EQ(a[i].length, b[i].length) << "seed " << seed << " run " << i;
      EXPECT_TRUE(a[i].SameAttributes(b[i])) << "seed " << seed << " run " << i;
    }
    EXPECT_EQ(one.doc->CharFormatList(), batch.doc->CharFormatList()) << "seed " << seed;
    EXPECT_EQ(one.doc->OtherFields().bytes, batch.doc->OtherFields().bytes) << "seed " << seed;
    EXPECT_EQ(one.doc->OtherFields().count, batch.doc->OtherFields().count) << "seed " << seed;
    if (HasFailure()) return;
  }
}

TEST(StoryFieldClears, ManyBookmarkFieldsInOnePass) {
  // 60000 empty bookmark fields between runs of text: the calls one by one
  // walk every run for each field.
  Story s;
  const SD_CHAR_FORMAT f = CharFormat(-200);
  std::vector<SD_FIELD_CLEAR> clears;
  for (WORD id = 1; id <= 60000; ++id) {
    s.Text(u"ab", f);
    s.Text(u"", f, id, hb::kFieldBookmark);
    HB_FIELD_INFO info;
    info.id = id;
    info.kind = hb::kFieldBookmark;
    s.doc->FindOrAddField(info);
    clears.push_back({id, true});
  }
  s.doc->ClearFieldIds(clears);
  ASSERT_EQ(s.doc->Runs().size(), 1u);
  EXPECT_EQ(s.doc->Runs()[0].length, 120000u);
  EXPECT_EQ(s.doc->OtherFields().count, 0u);
  EXPECT_TRUE(s.doc->OtherFields().bytes.empty());
}

}  // namespace
}  // namespace hostbuild
