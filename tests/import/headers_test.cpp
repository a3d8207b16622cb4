// Header and footer reading: which section reads a part and which shows the
// story of an earlier one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import_fixture.h"

namespace qzimport {
namespace {

constexpr std::int32_t kHeader = 1;
constexpr std::int32_t kFirstHeader = 4;

std::vector<FI_SECTION_STORIES> Sections(const std::vector<const char*>& defaultHeaders) {
  std::vector<FI_SECTION_STORIES> sections;
  std::int32_t number = 1;
  for (const char* name : defaultHeaders) {
    FI_SECTION_STORIES s;
    s.number = number++;
    s.partNames[kHeader] = std::u16string(name, name + std::char_traits<char>::length(name));
    sections.push_back(s);
  }
  return sections;
}

// Resolves the slot of every section in order; a section that reads its part
// is given its own story, as the flush does when it writes one, unless its
// part is in `noStory`.
std::vector<bool> Walk(std::vector<FI_SECTION_STORIES>& sections, std::int32_t slot,
                       std::u16string_view noStory = u"") {
  FI_HEADER_FOOTER_WALK walk;
  std::vector<bool> reads;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const bool read = walk.Resolve(sections, i, slot);
    if (read) {
      if (sections[i].partNames[slot] != noStory) {
        sections[i].ownStory[slot] = sections[i].hasStory[slot] = true;
      }
      walk.Settle(sections, i, slot);
    }
    reads.push_back(read);
  }
  return reads;
}

// The walk as the reading of every section would find it, by walking back
// over all earlier sections; `read` tells which sections read their part
// and `story` which of those wrote a story.
void WalkBack(std::vector<FI_SECTION_STORIES>& sections, std::int32_t slot,
              std::vector<bool>& read, const std::vector<bool>& story) {
  for (std::size_t index = 0; index < sections.size(); ++index) {
    FI_SECTION_STORIES& s = sections[index];
    read[index] = false;
    if (s.partNames[slot].empty()) continue;
    bool done = false;
    for (std::size_t back = 1; back <= index && !done; ++back) {
      const FI_SECTION_STORIES& p = sections[index - back];
      if (p.partNames[slot] != s.partNames[slot]) continue;
      done = true;
      if (p.storyNumber[slot] != 0) {
        s.storyNumber[slot] = p.storyNumber[slot];
      } else if (back == 1 && p.link[slot]) {
        s.link[slot] = true;
      } else if (p.ownStory[slot]) {
        if (back == 1) s.link[slot] = true;
        else s.storyNumber[slot] = s.number - static_cast<std::int32_t>(back);
      } else {
        done = false;
      }
    }
    if (done) {
      s.hasStory[slot] = true;
    } else {
      read[index] = true;
      if (story[index]) s.ownStory[slot] = s.hasStory[slot] = true;
    }
  }
}

TEST(HeaderWalk, ThreeSectionsShareOnePart) {
  auto sections = Sections({"A", "A", "A"});
  EXPECT_EQ(Walk(sections, kHeader), (std::vector<bool>{true, false, false}));
  EXPECT_TRUE(sections[1].link[kHeader]);
  EXPECT_TRUE(sections[2].link[kHeader]);
  EXPECT_EQ(sections[2].storyNumber[kHeader], 0);
  EXPECT_TRUE(sections[2].hasStory[kHeader]);
  EXPECT_FALSE(sections[2].ownStory[kHeader]);
}

TEST(HeaderWalk, AnEarlierSectionThatIsNotTheOneBefore) {
  auto sections = Sections({"A", "B", "A"});
  EXPECT_EQ(Walk(sections, kHeader), (std::vector<bool>{true, true, false}));
  EXPECT_FALSE(sections[2].link[kHeader]);
  EXPECT_EQ(sections[2].storyNumber[kHeader], 1);
  // A fourth section after it takes the same story number.
  sections = Sections({"A", "B", "A", "A"});
  Walk(sections, kHeader);
  EXPECT_EQ(sections[3].storyNumber[kHeader], 1);
}

TEST(HeaderWalk, APartWhoseReadingWroteNoStoryIsNotReadAgain) {
  // Section 1 references A but its reading wrote no story: the later
  // sections show nothing and read nothing; B is read once and shown after.
  auto sections = Sections({"A", "A", "B", "A", "B"});
  EXPECT_EQ(Walk(sections, kHeader, u"A"), (std::vector<bool>{true, false, true, false, false}));
  for (std::size_t i : {0, 1, 3}) {
    EXPECT_FALSE(sections[i].hasStory[kHeader]) << i;
    EXPECT_FALSE(sections[i].link[kHeader]) << i;
    EXPECT_EQ(sections[i].storyNumber[kHeader], 0) << i;
  }
  EXPECT_EQ(sections[4].storyNumber[kHeader], 3);
}

TEST(HeaderWalk, TheRememberedWalkFindsWhatTheWalkBackFinds) {
  // Sequences of part names over a few names, each read part writing a story
  // unless it is "C": every section ends as a walk back over all earlier
  // sections leaves it, and only the first reading of a part that wrote no
  // story is made.
  const char* const names[] = {"A", "B", "C", ""};
  std::uint32_t seed = 12345;
  for (int round = 0; round < 400; ++round) {
    std::vector<const char*> list;
    const int count = 1 + round % 12;
    for (int i = 0; i < count; ++i) {
      seed = seed * 1103515245u + 12345u;
      list.push_back(names[(seed >> 16) % 4]);
    }
    std::vector<FI_SECTION_STORIES> expected = Sections(list);
    std::vector<FI_SECTION_STORIES> actual = expected;
    std::vector<bool> story(list.size()), read(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) story[i] = std::string(list[i]) != "C";
    WalkBack(expected, kHeader, read, story);
    // The walk back reads a part again where an earlier reading wrote no
    // story; the remembered walk reads it the first time only.
    bool seenC = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (std::string(list[i]) != "C" || !read[i]) continue;
      if (seenC) read[i] = false;
      seenC = true;
    }
    EXPECT_EQ(Walk(actual, kHeader, u"C"), read) << round;
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(actual[i].storyNumber[kHeader], expected[i].storyNumber[kHeader]) << round << " " << i;
      EXPECT_EQ(actual[i].link[kHeader], expected[i].link[kHeader]) << round << " " << i;
      EXPECT_EQ(actual[i].hasStory[kHeader], expected[i].hasStory[kHeader]) << round << " " << i;
      EXPECT_EQ(actual[i].ownStory[kHeader], expected[i].ownStory[kHeader]) << round << " " << i;
    }
  }
}

TEST(HeaderWalk, FirstPageReferenceWithoutTitlePageMovesOn) {
  auto sections = Sections({"", "", ""});
  sections[0].partNames[kFirstHeader] = u"F";
  sections[1].titlePage = true;
  FI_HEADER_FOOTER_WALK walk;
  EXPECT_FALSE(walk.Resolve(sections, 0, kFirstHeader));
  EXPECT_TRUE(sections[0].partNames[kFirstHeader].empty());
  EXPECT_EQ(sections[1].partNames[kFirstHeader], u"F");
  EXPECT_TRUE(walk.Resolve(sections, 1, kFirstHeader));
  // A next section with a reference of its own keeps it; this one is dropped.
  sections = Sections({"", ""});
  sections[0].partNames[kFirstHeader] = u"F";
  sections[1].partNames[kFirstHeader] = u"G";
  FI_HEADER_FOOTER_WALK second;
  EXPECT_FALSE(second.Resolve(sections, 0, kFirstHeader));
  EXPECT_EQ(sections[1].partNames[kFirstHeader], u"G");
  // The last section has nobody to pass it to.
  sections = Sections({""});
  sections[0].partNames[kFirstHeader] = u"F";
  FI_HEADER_FOOTER_WALK third;
  EXPECT_FALSE(third.Resolve(sections, 0, kFirstHeader));
}

const std::string kHeaderPart =
    std::string("<w:hdr xmlns:w=\"") + kW + "\"><w:p><w:r><w:t>head</w:t></w:r></w:p></w:hdr>";

TEST(HeaderRead, PartsAreReadMissingOnesAndWrongRootsAreNoError) {
  struct Row {
    const char* name;
    std::string part;  // content of word/header1.xml; empty: absent
    std::int32_t code;
  };
  const Row rows[] = {
      {"header", kHeaderPart, 0},
      {"absent", "", 0},
      {"footer root in a header slot", std::string("<w:ftr xmlns:w=\"") + kW + "\"/>", 0},
      {"not well-formed", "<w:hdr xmlns:w=\"x\"><w:p></w:hdr>", 2},
  };
  for (const Row& row : rows) {
    PartMap parts = MinimalParts();
    if (!row.part.empty()) parts["word/header1.xml"] = row.part;
    ProbeImport probe(BuildPackage(parts));
    ASSERT_EQ(probe.RunIndex(), 0);
    auto& sections = probe.SectionStories();
    sections = Sections({"/word/header1.xml", "/word/header1.xml"});
    EXPECT_EQ(probe.RunHeadersFooters(), row.code) << row.name;
    EXPECT_EQ(probe.PartStateValue(), CFImport::kStateIdle) << row.name;
  }
}

}  // namespace
}  // namespace qzimport
