// The bookmark boundary table of export: the writing order of marks given
// in any order, their names and ids, the cursor and the values kept in end
// entries.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fields/export_bookmarks.h"
#include "hostdoc/records.h"

namespace {

// Checks how a list of marks becomes one sequence of start and end entries, with names, ids and a
// cursor over it. Marks turns short specs into the record bytes the table reads, and Build runs
// the table over them and fills a Built, whose contents the tests then compare. Small cases spell
// out the expected order, random ones are held against a plain linear version of the placing rule,
// and a large reversed list exercises placing at the front.
struct MarkSpec {
  LONG start, end;
  WORD nameId;
};

// Records lie back to back, record i at byte i * sizeof(HB_MARK).
std::vector<BYTE> Marks(const std::vector<MarkSpec>& specs) {
  std::vector<BYTE> bytes(specs.size() * sizeof(HB_MARK));
  for (std::size_t i = 0; i < specs.size(); ++i) {
    HB_MARK m;
    m.lStart = specs[i].start;
    m.lEnd = specs[i].end;
    m.wKind = hb::kMarkBookmark;
    m.wNameId = specs[i].nameId;
    hb::StoreRecord(bytes.data() + i * sizeof(HB_MARK), m);
  }
  return bytes;
}

// The table's build receives the addresses of names, generated and ids and updates them, so a
// fresh Built restarts the numbering at 0.
struct Built {
  CStringList names;  // the root's
  std::uint32_t generated = 0;
  LONG ids = 0;
  CBookmarkBoundaryTable table;
  FE_BOOKMARK_ENTRY first;

  // Each entry as "S<pos>:<name>#<id>" or "E<pos>:<name>#<id>".
  std::string Show() const {
    std::string out;
    for (const FE_BOOKMARK_ENTRY& e : table.Entries()) {
      if (!out.empty()) out += " ";
      const std::u16string_view n = names.Get(e.nameId);
      // A start of A at 10 with id 0 shows as S10:A#0. The id lets a reader pair each end with its
      // start.
      out += (e.IsEnd() ? "E" : "S") + std::to_string(e.position) + ":" + std::string(n.begin(), n.end()) +
             "#" + std::to_string(e.bookmarkId);
    }
    return out;
  }
};

// The nameId in a spec refers to storyNames, but the nameId in a finished entry refers to b.names.
void Build(Built& b, const std::vector<MarkSpec>& specs, const CStringList& storyNames) {
  const std::vector<BYTE> bytes = Marks(specs);
  b.table.Build(bytes.data(), specs.size(), storyNames, {&b.names, &b.generated, &b.ids}, b.first);
}

TEST(BookmarkTable, BuildOrders) {
  CStringList story;
  // Ids in the list begin at 1. The cases below use 0 and 9 as ids without a name, which are
  // treated like an empty name and get a generated one.
  story.FindOrAdd(u"A");      // 1
  story.FindOrAdd(u"B");      // 2
  story.FindOrAdd(u"Intro");  // 3
  struct Case {
    const char* name;
    std::vector<MarkSpec> marks;
    std::string order;
  };
  // In the crossing case 15..30 starts inside 10..20 but ends beyond it, so no place keeps the
  // entries in order and the mark is dropped.
  const Case cases[] = {
      {"nested", {{10, 20, 1}, {12, 15, 2}}, "S10:A#0 S12:B#1 E15:B#1 E20:A#0"},
      {"disjoint, the later given first", {{10, 20, 1}, {5, 8, 2}}, "S5:B#1 E8:B#1 S10:A#0 E20:A#0"},
      {"crossing: the later is left out", {{10, 20, 1}, {15, 30, 2}}, "S10:A#0 E20:A#0"},
      {"name index 0", {{1, 2, 0}}, "S1:qzbm_1_#0 E2:qzbm_1_#0"},
      {"name index beyond the list", {{1, 2, 9}}, "S1:qzbm_1_#0 E2:qzbm_1_#0"},
      {"two Intro", {{1, 2, 3}, {4, 6, 3}}, "S1:Intro#0 E2:Intro#0 S4:qzbm_1_Intro#1 E6:qzbm_1_Intro#1"},
      {"touching marks", {{1, 5, 1}, {5, 9, 2}}, "S1:A#0 E5:A#0 S5:B#1 E9:B#1"},
      {"an empty mark at an end", {{1, 5, 1}, {5, 5, 2}}, "S1:A#0 E5:A#0 S5:B#1 E5:B#1"},
      {"a deeper nest",
       {{1, 20, 1}, {1, 10, 2}, {5, 8, 3}, {12, 15, 1}},
       "S1:A#0 S1:B#1 S5:Intro#2 E8:Intro#2 E10:B#1 S12:qzbm_1_A#3 E15:qzbm_1_A#3 E20:A#0"},
      {"inside the outer mark, after a nested one",
       {{0, 100, 1}, {10, 20, 2}, {30, 40, 3}, {50, 60, 0}},
       "S0:A#0 S10:B#1 E20:B#1 S30:Intro#2 E40:Intro#2 S50:qzbm_1_#3 E60:qzbm_1_#3 E100:A#0"},
      {"a mark containing one placed before it is left out", {{12, 15, 1}, {10, 20, 2}}, "S12:A#0 E15:A#0"},
      {"a mark that ends before its start is left out", {{5, 3, 1}, {6, 7, 2}}, "S6:B#1 E7:B#1"},
  };
  for (const Case& c : cases) {
    Built b;
    Build(b, c.marks, story);
    EXPECT_EQ(b.Show(), c.order) << c.name;
    // Every mark took an id, those left out too.
    EXPECT_EQ(b.ids, static_cast<LONG>(c.marks.size())) << c.name;
    // This must be an ASSERT, because the next line reads entry 0.
    ASSERT_FALSE(b.table.Empty()) << c.name;
    EXPECT_EQ(b.first.position, b.table.Entries()[0].position) << c.name;
  }
}

TEST(BookmarkTable, CursorAndValues) {
  CStringList story;
  story.FindOrAdd(u"A");
  story.FindOrAdd(u"B");
  Built b;
  Build(b, {{10, 20, 1}, {12, 15, 2}}, story);
  FE_BOOKMARK_ENTRY e = b.first;  // start A; the cursor is at start B
  // The value set through a start entry turns up in the matching end entry. A gets 2 and B gets 1,
  // and since B is nested, its end comes first with 1, then A's with 2.
  EXPECT_TRUE(b.table.SetValue(e, 2));
  FE_BOOKMARK_ENTRY startB;
  ASSERT_TRUE(b.table.Next(startB));
  EXPECT_TRUE(b.table.SetValue(startB, 1));
  FE_BOOKMARK_ENTRY endB, endA, none;
  ASSERT_TRUE(b.table.Next(endB));
  ASSERT_TRUE(b.table.Next(endA));
  EXPECT_EQ(endB.value, 1);
  EXPECT_EQ(endA.value, 2);
  EXPECT_FALSE(b.table.Next(none));
  EXPECT_TRUE(none.Missing());
  // No marks: no entry.
  Built empty;
  Build(empty, {}, story);
  EXPECT_TRUE(empty.table.Empty());
  EXPECT_TRUE(empty.first.Missing());
}

// The writing order of a walk over every entry (the rule as it reads, with a
// linear search), against the table on random marks.
std::vector<std::pair<LONG, bool>> ReferenceOrder(const std::vector<MarkSpec>& marks) {
  struct E {
    LONG pos;
    bool end;
  };
  std::vector<E> t;
  bool placed = false;
  // ps and pe are the bounds of the mark placed last and pr is the index of its start entry. back
  // is the position of the table's last entry, as only appending changes that entry.
  LONG ps = 0, pe = 0, back = 0;
  std::size_t pr = 0;
  for (const MarkSpec& m : marks) {
    const LONG s = m.start, e = m.end;
    if (e < s) continue;
    std::size_t r = 0;
    // Equality counts as after: with 1..5 in the table, a mark 5..9 is appended behind it.
    if (t.empty() || s >= back) {
      r = t.size();
      back = e;
    } else if (placed && ps <= s && e <= pe) {
      // Nothing has been placed inside the latest mark yet, so the slot right after its start is
      // free. After 10..20, a mark 12..15 goes to index 1.
      r = pr + 1;
    } else if (t[0].pos >= e) {
      r = 0;
    } else {
      // The mark needs two neighbouring entries that enclose it. After 0..100 and 10..20 the
      // entries are 0, 10, 20, 100 with pr 1, so for 30..40 the search starts at 2, finds 20 and
      // 100, and inserts at 3.
      const std::size_t from = s >= pe ? pr + 1 : 0;
      bool found = false;
      for (std::size_t i = from; i + 1 < t.size(); ++i) {
        if (t[i].pos <= s && t[i + 1].pos >= e) {
          r = i + 1;
          found = true;
          break;
        }
      }
      // A mark that crosses or contains placed ones fits no gap. Skipping it leaves ps, pe and pr
      // at the last mark that was placed.
      if (!found) continue;
    }
    t.insert(t.begin() + static_cast<std::ptrdiff_t>(r), {E{s, false}, E{e, true}});
    placed = true;
    ps = s;
    pe = e;
    pr = r;
  }
  std::vector<std::pair<LONG, bool>> out;
  for (const E& x : t) out.push_back({x.pos, x.end});
  return out;
}

TEST(BookmarkTable, RandomMarksFollowTheLinearRule) {
  const CStringList story;
  for (unsigned seed = 1; seed <= 500; ++seed) {
    std::mt19937 rng(seed);
    std::vector<MarkSpec> marks;
    const int n = std::uniform_int_distribution<int>(1, 600)(rng);
    for (int i = 0; i < n; ++i) {
      const LONG s = std::uniform_int_distribution<LONG>(0, 400)(rng);
      // A length of -1 gives a mark that ends before it starts, and 0 an empty one, so both edge
      // cases occur among the random marks.
      marks.push_back({s, s + std::uniform_int_distribution<LONG>(-1, 30)(rng), 0});
    }
    Built b;
    Build(b, marks, story);
    std::vector<std::pair<LONG, bool>> got;
    for (const FE_BOOKMARK_ENTRY& e : b.table.Entries()) got.push_back({e.position, e.IsEnd()});
    ASSERT_EQ(got, ReferenceOrder(marks)) << "seed " << seed;
  }
}

TEST(BookmarkTable, MarksInReverseOrderCostASearchEach) {
  // 65535 marks, each before the one given before it: every one goes to the
  // front.
  std::vector<MarkSpec> marks;
  // Mark i covers 3i to 3i + 2, so the marks never touch, and each ends before the first entry
  // already there.
  for (LONG i = 65534; i >= 0; --i) marks.push_back({3 * i, 3 * i + 2, 0});
  const CStringList story;
  Built b;
  Build(b, marks, story);
  // Two entries for each mark show that none was left out.
  ASSERT_EQ(b.table.Entries().size(), 2u * 65535u);
  for (std::size_t i = 0; i + 1 < b.table.Entries().size(); ++i)
    ASSERT_LE(b.table.Entries()[i].position, b.table.Entries()[i + 1].position);
}

}  // namespace
