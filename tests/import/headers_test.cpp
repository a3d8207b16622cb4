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

std::vector<FI_SECTION_STORIES> Sections(std::initializer_list<const char*> defaultHeaders) {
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
// is given its own story, as the flush does when it writes one.
std::vector<bool> Walk(std::vector<FI_SECTION_STORIES>& sections, std::int32_t slot) {
  std::vector<bool> reads;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const bool read = ResolveHeaderFooterSlot(sections, i, slot);
    if (read) sections[i].ownStory[slot] = sections[i].hasStory[slot] = true;
    reads.push_back(read);
  }
  return reads;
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

TEST(HeaderWalk, APartNotShownBeforeIsReadAgain) {
  // Section 1 references A but its reading wrote no story.
  auto sections = Sections({"A", "A"});
  EXPECT_TRUE(ResolveHeaderFooterSlot(sections, 0, kHeader));
  EXPECT_TRUE(ResolveHeaderFooterSlot(sections, 1, kHeader));
}

TEST(HeaderWalk, FirstPageReferenceWithoutTitlePageMovesOn) {
  auto sections = Sections({"", "", ""});
  sections[0].partNames[kFirstHeader] = u"F";
  sections[1].titlePage = true;
  EXPECT_FALSE(ResolveHeaderFooterSlot(sections, 0, kFirstHeader));
  EXPECT_TRUE(sections[0].partNames[kFirstHeader].empty());
  EXPECT_EQ(sections[1].partNames[kFirstHeader], u"F");
  EXPECT_TRUE(ResolveHeaderFooterSlot(sections, 1, kFirstHeader));
  // A next section with a reference of its own keeps it; this one is dropped.
  sections = Sections({"", ""});
  sections[0].partNames[kFirstHeader] = u"F";
  sections[1].partNames[kFirstHeader] = u"G";
  EXPECT_FALSE(ResolveHeaderFooterSlot(sections, 0, kFirstHeader));
  EXPECT_EQ(sections[1].partNames[kFirstHeader], u"G");
  // The last section has nobody to pass it to.
  sections = Sections({""});
  sections[0].partNames[kFirstHeader] = u"F";
  EXPECT_FALSE(ResolveHeaderFooterSlot(sections, 0, kFirstHeader));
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
