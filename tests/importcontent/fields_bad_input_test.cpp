// Fields in bad or extreme input: more fields than 16-bit ids, begin marks
// that never end, a huge instruction, and the host's list of field names in
// memory that cannot be read.  Each import returns 0 and a block whose every
// field id has its record.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "content_fixture.h"
#include "platform/memregion.h"

namespace importcontent {
namespace {

constexpr DWORD kCodeFields = 0x80000;

std::string R(const std::string& inner) { return "<w:r>" + inner + "</w:r>"; }
std::string P(const std::string& inner) { return "<w:p>" + inner + "</w:p>"; }
std::string T(const std::string& text) { return R("<w:t>" + text + "</w:t>"); }
std::string Char(const std::string& type) { return R("<w:fldChar w:fldCharType=\"" + type + "\"/>"); }
std::string Instr(const std::string& text) {
  return R("<w:instrText xml:space=\"preserve\">" + text + "</w:instrText>");
}

// Field records and field runs over all main blocks.
struct FieldCount {
  std::size_t records = 0;
  std::size_t fieldRuns = 0;
  std::size_t fieldChars = 0;
  bool consistent = true;  // every run's id has its record, no id twice
};

FieldCount CountFields(const Imported& imported) {
  FieldCount count;
  CHostBlockReader r;
  for (const BYTE* b : imported.layout.blocks) {
    if (r.TryParse(b, imported.layout.end, 0) != 0) {
      count.consistent = false;
      return count;
    }
    const std::string shown = ShowFields(r);
    if (shown.find("without a record") != std::string::npos ||
        shown.find("id twice") != std::string::npos) {
      count.consistent = false;
    }
    count.records += r.Fields().size();
    for (std::size_t i = 0; i < r.RunCount(); ++i) {
      const HB_CHAR_RUN run = r.Run(i);
      if (run.wFieldId == 0) continue;
      ++count.fieldRuns;
      count.fieldChars += run.wLength;
    }
  }
  return count;
}

TEST(FieldBadInput, MoreFieldsThanIdsInOneStory) {
  // 70000 fields of one character each: 65535 get a host field, the rest
  // stay as text.
  std::string body;
  const std::string field = "<w:fldSimple w:instr=\" SEQ x \">" + T("a") + "</w:fldSimple>";
  for (int p = 0; p < 700; ++p) {
    std::string paragraph;
    for (int f = 0; f < 100; ++f) paragraph += field;
    body += P(paragraph);
  }
  const Imported imported = Import(BuildPackage(DocumentParts(body)), {kCodeFields, nullptr});
  ASSERT_EQ(imported.code, 0);
  const std::u16string text = imported.StoryText();
  EXPECT_EQ(text.size(), 70000u + 700u);
  const FieldCount count = CountFields(imported);
  EXPECT_TRUE(count.consistent);
  EXPECT_EQ(count.records, 65535u);
  EXPECT_EQ(count.fieldRuns, 65535u);
  EXPECT_EQ(count.fieldChars, 65535u);
}

TEST(FieldBadInput, ContentControlsTakeIdsOnlyWhileThereAreAny) {
  // 65534 fields leave one id: the first control takes it, the second and
  // the field inside it are text, and the end of the second closes nothing.
  std::string body;
  const std::string field = "<w:fldSimple w:instr=\" SEQ x \">" + T("a") + "</w:fldSimple>";
  for (int p = 0; p < 65534 / 100 + 1; ++p) {
    std::string paragraph;
    for (int f = 0; f < 100 && p * 100 + f < 65534; ++f) paragraph += field;
    body += P(paragraph);
  }
  const auto control = [](const std::string& content) {
    return "<w:sdt><w:sdtPr/><w:sdtContent>" + content + "</w:sdtContent></w:sdt>";
  };
  body += P(control(T("c"))) + P(control(T("d") + field) + T("e"));
  const Imported imported = Import(BuildPackage(DocumentParts(body)), {kCodeFields, nullptr});
  ASSERT_EQ(imported.code, 0);
  const FieldCount count = CountFields(imported);
  EXPECT_TRUE(count.consistent);
  EXPECT_EQ(count.records, 65535u);
  EXPECT_EQ(count.fieldRuns, 65535u);
  EXPECT_EQ(count.fieldChars, 65535u);
  // The last id is the first control's.
  CHostBlockReader r;
  ASSERT_EQ(r.TryParse(imported.layout.blocks.back(), imported.layout.end, 0), 0);
  const std::string shown = ShowFields(r);
  EXPECT_NE(shown.find("data SDTRUN|"), std::string::npos) << shown.substr(shown.size() - 300);
  EXPECT_EQ(shown.find("data SDTRUN|", shown.find("data SDTRUN|") + 1), std::string::npos);
}

TEST(FieldBadInput, AHeaderOfPageFieldsCutToOneBlock) {
  // 30000 page fields in a header of 240,300 characters: the header keeps
  // what fits one block, and every field left has its record.
  const std::string field = T("xxxxxxxx") + Char("begin") + Instr(" PAGE ") + Char("separate") +
                            R("<w:rPr><w:b/></w:rPr><w:t>1</w:t>") + Char("end");
  std::string header;
  for (int p = 0; p < 300; ++p) {
    std::string paragraph;
    for (int f = 0; f < 100; ++f) paragraph += field;
    header += P(paragraph);
  }
  PartMap parts = DocumentParts(
      P(T("b")) + "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH\"/></w:sectPr>");
  AddStoryPart(parts, "rIdH", true, header);
  const Imported imported = Import(BuildPackage(parts), {kCodeFields, nullptr});
  ASSERT_EQ(imported.code, 0);
  const CHostSectionSlot& slot = imported.layout.sections.at(0).slots[hb::kSlotHeader];
  CHostBlockReader r;
  ASSERT_EQ(r.TryParse(slot.pStory, slot.pStory + slot.storySize, 0), 0);
  EXPECT_EQ(+r.View().nChars, 64881);  // 81 whole paragraphs of 801 characters
  EXPECT_EQ(r.Fields().size(), 8100u);
  const std::string shown = ShowFields(r);
  EXPECT_EQ(shown.find("without a record"), std::string::npos);
  EXPECT_EQ(shown.find("id twice"), std::string::npos);
}

TEST(FieldBadInput, BeginMarksThatNeverEnd) {
  std::string marks;
  for (int i = 0; i < 100000; ++i) marks += "<w:fldChar w:fldCharType=\"begin\"/>";
  for (const DWORD flags : {DWORD{0}, kCodeFields}) {
    const Imported imported =
        Import(BuildPackage(DocumentParts(P(T("a") + R(marks) + Instr(" REF x ") + T("b")) +
                                          P(T("c")))),
               {flags, nullptr});
    ASSERT_EQ(imported.code, 0) << flags;
    // Everything after the first begin mark is instruction.
    EXPECT_EQ(Utf8(imported.StoryText()), "a\n") << flags;
    EXPECT_TRUE(CountFields(imported).consistent) << flags;
  }
}

TEST(FieldBadInput, AHugeInstruction) {
  std::string words;
  words.reserve(10u << 20);
  while (words.size() < (10u << 20)) words += "w ";
  const std::string oneWord(10u << 20, 'v');
  for (const std::string* instruction : std::vector<const std::string*>{&words, &oneWord}) {
    const Imported imported = Import(
        BuildPackage(DocumentParts(P(Char("begin") + Instr(*instruction) + Char("separate") +
                                     T("r") + Char("end")))),
        {kCodeFields, nullptr});
    ASSERT_EQ(imported.code, 0);
    // Data this large is not handed over: the result stays text.
    EXPECT_EQ(Utf8(imported.StoryText()), "r\n");
    EXPECT_EQ(imported.MainFields(), "");
  }
}

// Two pages: the host's name list ends where the first one ends, and the
// second cannot be read.
struct ListPages {
  BYTE* pages = nullptr;
  std::size_t page = 0;
  ListPages() {
    page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* p = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    pages = static_cast<BYTE*>(p);
    mprotect(pages + page, page, PROT_NONE);
  }
  ~ListPages() {
    if (pages != nullptr) munmap(pages, 2 * page);
  }
  // The list's units placed to end at the first page's end.
  const char16_t* Place(std::u16string_view units) {
    BYTE* at = pages + page - units.size() * sizeof(char16_t);
    std::memcpy(at, units.data(), units.size() * sizeof(char16_t));
    return reinterpret_cast<const char16_t*>(at);
  }
};

const BYTE* g_hidden = nullptr;  // two pages the region query reports unreadable
std::size_t g_page = 0;

bool HiddenPages(const void* address, plat::MemoryRegion& region) {
  const auto a = reinterpret_cast<std::uintptr_t>(address);
  const auto hidden = reinterpret_cast<std::uintptr_t>(g_hidden);
  const std::uintptr_t page = a & ~std::uintptr_t{g_page - 1};
  if (a >= hidden && a < hidden + 2 * g_page) {
    region = {hidden, 2 * g_page, MEM_RESERVE, 0};
  } else {
    region = {page, g_page, MEM_COMMIT, PAGE_READWRITE};
  }
  return true;
}

TEST(FieldBadInput, ANameListThatCannotBeRead) {
  const std::string body = P("<w:fldSimple w:instr=\" REF a \">" + T("1") + "</w:fldSimple>" +
                             "<w:fldSimple w:instr=\" SEQ b \">" + T("2") + "</w:fldSimple>");
  const std::vector<std::uint8_t> package = BuildPackage(DocumentParts(body));
  ListPages pages;
  ASSERT_NE(pages.pages, nullptr);
  // "REF", then "SEQ" running into the page that cannot be read, without its
  // NUL and the closing empty name.
  const char16_t* list = pages.Place(std::u16string_view(u"REF\0SEQ", 7));
  const Imported cut = Import(package, {kCodeFields, list});
  ASSERT_EQ(cut.code, 0);
  EXPECT_EQ(Utf8(cut.StoryText()), "12\n");
  EXPECT_EQ(cut.MainFields(), "kind 7 param 0 data REF|a|| text '1' runs 1");
  // The whole list in memory the region query reports unreadable.
  g_hidden = pages.pages;
  g_page = pages.page;
  plat::SetRegionQueryForTesting(&HiddenPages);
  const Imported unreadable = Import(package, {kCodeFields, list});
  plat::SetRegionQueryForTesting(nullptr);
  ASSERT_EQ(unreadable.code, 0);
  EXPECT_EQ(Utf8(unreadable.StoryText()), "12\n");
  EXPECT_EQ(unreadable.MainFields(), "");
}

}  // namespace
}  // namespace importcontent
