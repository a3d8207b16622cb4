// Section records, the output block and the settings write-back, read back
// with the host document reader.
#include <gtest/gtest.h>

#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

#include "hostdoc/output_block.h"
#include "platform/globalmem.h"
#include "runtime/error.h"
#include "story_fixture.h"

namespace hostbuild {
namespace {

// Completes section records, writes them alone or inside an output block, and hands document
// values back to a host's settings record; the results are checked in memory or by reading the
// bytes again. A section must enter PrepareSections with its fixed size as total; the call settles
// links, moved headers and empty stories, adds their bytes and returns the sum, which is the room
// WriteSectionRecords then fills. BuildOutputBlock takes sections that have not been prepared. The
// settings tests follow global memory handles, which pass to the receiver and are freed by the
// test.
const SD_CHAR_FORMAT kCf = CharFormat(-240);
const SD_PARA_FORMAT kPf = ParaFormat(0);

// Returns the shared block itself, so a test can tell by the pointer whether a story was moved to
// another section or replaced.
std::shared_ptr<CFTXTB> StoryBlock(std::u16string_view text) {
  Story s;
  s.Paragraph(text, kCf, kPf);
  s.Close();
  BlockList list;
  s.doc->WriteTextBlock(list, true);
  return list.front();
}

FI_SECTION_RECORD Section(WORD number, bool differentFirst) {
  FI_SECTION_RECORD s;
  s.number = number;
  s.options = differentFirst ? 1 : 0;
  s.page.wColumns = 1;
  s.page.wSeparator = 15;
  s.head.dwFlags = hb::kSfPortrait | hb::kSfNewPage | hb::kSfEqualColumns;
  // Computed last. A test that later changes the columns or optional parts has to compute it again
  // before PrepareSections.
  s.head.dwTotalSize = s.FixedSize();
  return s;
}

TEST(EmptyStory, IsTheFixedBlock) {
  const std::shared_ptr<CFTXTB> e = MakeEmptyStory();
  ASSERT_EQ(e->Size(), kEmptyStoryBytes);
  CHostBlockReader r;
  DWORD options = 0;
  r.Parse(e->Data(), e->Data() + e->Size(), options);
  EXPECT_EQ(r.CheckContent(), 0);
  // Equality, not a bit test: no other optional section may be present.
  EXPECT_EQ(r.Flags(), hb::kSecCharFormatExt);
  EXPECT_EQ(+r.CharFormat(0).sHeight, -10);
  EXPECT_EQ(+r.CharFormat(0).bPitchAndFamily, 18);
  // Index 13 is the fourteenth stop, and stops are 1134 apart, so it lies at 15876.
  EXPECT_EQ(+r.ParaFormat(0).aTabs[13].wPos, 1134 * 14);
  EXPECT_EQ(+r.Run(0).crShading, hb::kColorNoBack);
}

TEST(Sections, EvenAndOddGivesTheEmptyEvenHeader) {
  CSubDocOwner owner;
  std::vector<FI_SECTION_RECORD> sections{Section(1, false)};
  const auto header = StoryBlock(u"head");
  sections[0].slots[kStoryHeader] = {header};
  // Copied first because PrepareSections increases the total in place.
  const DWORD fixed = sections[0].head.dwTotalSize;
  const std::uint64_t total = PrepareSections(sections, true, owner);
  const FI_SECTION_RECORD& s = sections[0];
  EXPECT_EQ(s.head.wParts & (hb::kSpHeader | hb::kSpEvenHeader), hb::kSpHeader | hb::kSpEvenHeader);
  // Besides the two stories, the even header costs two bytes of its own, the same two that a mere
  // link to one costs in EvenHeaderLinkCountsTwoBytes.
  EXPECT_EQ(s.head.dwTotalSize, fixed + header->Size() + kEmptyStoryBytes + 2);
  EXPECT_EQ(total, s.head.dwTotalSize);
  // This bit records that the even header was filled with the empty story and not supplied by the
  // caller.
  EXPECT_TRUE(s.fillerSlots & 0x80);
}

TEST(Sections, FirstPageHeaderMovesToTheNextSectionThatShowsIt) {
  CSubDocOwner owner;
  // Sections 1 and 2 have no different first page, so the story set on section 1 has to pass over
  // section 2 and end up in section 3.
  std::vector<FI_SECTION_RECORD> sections{Section(1, false), Section(2, false), Section(3, true)};
  const auto first = StoryBlock(u"first page");
  sections[0].slots[kStoryFirstHeader] = {first};
  PrepareSections(sections, false, owner);
  EXPECT_TRUE(sections[0].slots[kStoryFirstHeader].empty());
  EXPECT_FALSE(sections[0].head.wParts & hb::kSpHeaderFirst);
  ASSERT_EQ(sections[2].slots[kStoryFirstHeader].size(), 1u);
  // Compares pointers: the same block has moved, and no copy was made.
  EXPECT_EQ(sections[2].slots[kStoryFirstHeader][0], first);
  EXPECT_TRUE(sections[2].head.wParts & hb::kSpHeaderFirst);
}

TEST(Sections, DefaultHeaderIsTakenOverByLink) {
  CSubDocOwner owner;
  std::vector<FI_SECTION_RECORD> sections{Section(1, false), Section(2, false)};
  sections[0].slots[kStoryHeader] = {StoryBlock(u"head")};
  const DWORD fixed = sections[1].head.dwTotalSize;
  PrepareSections(sections, false, owner);
  // The second section is marked as taking the header over. It gets no header part and no story,
  // so its size stays at the fixed value.
  EXPECT_TRUE(sections[1].head.dwFlags & 0x10000);
  EXPECT_TRUE(sections[1].resolvedSlots & 0x1);
  EXPECT_FALSE(sections[1].head.wParts & hb::kSpHeader);
  EXPECT_EQ(sections[1].head.dwTotalSize, fixed);
}

TEST(Sections, FirstPageHeaderLinkOrEmptyStory) {
  CSubDocOwner owner;
  {
    std::vector<FI_SECTION_RECORD> sections{Section(1, true), Section(2, false), Section(3, true)};
    sections[0].slots[kStoryFirstHeader] = {StoryBlock(u"first")};
    PrepareSections(sections, false, owner);
    // The link holds the number of the section that owns the story. Section 2 shows no first-page
    // header and is passed over, so section 3 names section 1 and the take-over flag stays clear.
    EXPECT_EQ(sections[2].head.wLinkHeaderFirst, 1);
    EXPECT_FALSE(sections[2].head.dwFlags & 0x20000);
  }
  {
    // Section 1 shows the empty story as its first-page header (it has a
    // header but no first-page header): section 3 gets the empty story too.
    std::vector<FI_SECTION_RECORD> sections{Section(1, true), Section(2, false), Section(3, true)};
    sections[0].slots[kStoryHeader] = {StoryBlock(u"head")};
    PrepareSections(sections, false, owner);
    EXPECT_TRUE(sections[0].fillerSlots & 0x2);
    EXPECT_EQ(sections[2].head.wLinkHeaderFirst, 0);
    EXPECT_TRUE(sections[2].fillerSlots & 0x2);
    ASSERT_EQ(sections[2].slots[kStoryFirstHeader].size(), 1u);
    EXPECT_EQ(sections[2].slots[kStoryFirstHeader][0]->Size(), kEmptyStoryBytes);
  }
}

TEST(Sections, EvenHeaderLinkCountsTwoBytes) {
  CSubDocOwner owner;
  std::vector<FI_SECTION_RECORD> sections{Section(1, false), Section(2, false), Section(3, false)};
  // The link alone, without a story in the slot and without the even-and-odd option, is enough to
  // set the part bit and add its two bytes.
  sections[2].evenHeaderLink = 1;
  const DWORD fixed = sections[2].head.dwTotalSize;
  PrepareSections(sections, false, owner);
  EXPECT_TRUE(sections[2].head.wParts & hb::kSpEvenHeader);
  EXPECT_EQ(sections[2].head.dwTotalSize, fixed + 2);
}

TEST(Sections, RecordsReadBackWithTheirStoriesAndColumns) {
  CSubDocOwner owner;
  std::vector<FI_SECTION_RECORD> sections{Section(1, true), Section(2, false)};
  const auto header = StoryBlock(u"head");
  const auto footer = StoryBlock(u"foot");
  sections[0].slots[kStoryHeader] = {header};
  sections[0].slots[kStoryFooter] = {footer};
  sections[1].page.wColumns = 2;
  // Each bit announces data that must be present in the record: two widths for two columns, one
  // spacing for the gap between them, and a border.
  sections[1].head.wParts |= hb::kSpColumnWidths | hb::kSpColumnSpacings | hb::kSpPageBorder;
  sections[1].columnWidths = {4000, 4200};
  sections[1].columnSpacings = {720};
  sections[1].border.sWidthLeft = 15;
  sections[1].head.dwTotalSize = sections[1].FixedSize();
  const std::uint64_t total = PrepareSections(sections, false, owner);
  // The 16 spare bytes give a writer that runs a little too far room to do so, and the comparison
  // of the end pointer then shows it. The reader gets the exact total.
  std::vector<BYTE> bytes(static_cast<std::size_t>(total) + 16, 0);
  BYTE* end = WriteSectionRecords(bytes.data(), sections);
  ASSERT_EQ(end, bytes.data() + total);
  std::vector<CHostSectionEntry> read;
  LoadHostSections(bytes.data(), bytes.data() + total, 2, read);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].slots[hb::kSlotHeader].storySize, header->Size());
  EXPECT_EQ(read[0].slots[hb::kSlotFooter].storySize, footer->Size());
  // Section 1 has a different first page and a header but no first-page header, so its slot was
  // filled.
  EXPECT_NE(read[0].slots[hb::kSlotHeaderFirst].pStory, nullptr);  // the empty story
  EXPECT_EQ(read[0].slots[hb::kSlotHeaderFirst].storySize, kEmptyStoryBytes);
  EXPECT_TRUE(read[1].head.dwFlags & (hb::TakeOverFlag(hb::kSlotHeader)));
  ASSERT_NE(read[1].pColumnWidths, nullptr);
  // Widths are four bytes each, so offset 4 is the second one.
  EXPECT_EQ(hb::LoadS32(read[1].pColumnWidths + 4), 4200);
  ASSERT_NE(read[1].pColumnSpacings, nullptr);
  EXPECT_EQ(hb::LoadS32(read[1].pColumnSpacings), 720);
  ASSERT_NE(read[1].pPageBorder, nullptr);
  EXPECT_EQ(hb::LoadS16(read[1].pPageBorder + 2), 15);
}

TEST(Sections, SlotFlagWithoutItsBlockIsRefused) {
  std::vector<FI_SECTION_RECORD> sections{Section(1, false)};
  // Sets the flag while the footer slot stays empty; the writer throws here instead of writing a
  // record whose flags promise a story.
  sections[0].head.wParts |= hb::kSpFooter;
  std::vector<BYTE> bytes(1024, 0);
  EXPECT_THROW(WriteSectionRecords(bytes.data(), sections), flt::error::CError);
}

class OutputBlock : public ::testing::Test {
 protected:
  void Build(std::size_t sectionCount) {
    Story story;
    story.doc->SetMainStory(true);
    // Each paragraph is 999 letters and an end, which makes 25000 characters, enough to need the
    // two blocks the first test expects.
    for (int i = 0; i < 25; ++i) story.Paragraph(std::u16string(999, u'x'), kCf, kPf);
    story.Close();
    story.doc->WriteTextBlocks(main);
    docData.SetTitle(u"Report");
    for (std::size_t i = 0; i < sectionCount; ++i) sections.push_back(Section(static_cast<WORD>(i + 1), false));
    // Only the first section gets a header, so a second one can show the take-over.
    if (sectionCount) sections[0].slots[kStoryHeader] = {StoryBlock(u"head")};
    BuildOutputBlock(out, hb::kHostVersion, main, docData, sections, false, owner);
  }

  CSubDocOwner owner;
  BlockList main;
  flt::CDocData docData;
  std::vector<FI_SECTION_RECORD> sections;
  // The fixture keeps the block together with its parts, so a test can add up their sizes after
  // Build.
  CGlobalMem out;
};

TEST_F(OutputBlock, ReadsBackWholeAndIsSizedExactly) {
  Build(2);
  const std::size_t size = plat::GlobalSize(out.Handle());
  std::size_t parts = 4 + docData.ByteTotal();
  for (const auto& b : main) parts += b->Size();
  // These totals are read after Build, when the first one has already grown by its header story.
  for (const auto& s : sections) parts += s.head.dwTotalSize;
  EXPECT_EQ(size, parts + 24 - 4);  // the header, reserved word and count; the record's size word is in parts
  const BYTE* p = static_cast<const BYTE*>(out.Lock());
  CHostDocumentLayout layout;
  ASSERT_EQ(layout.Read(p, size, true), 0);
  EXPECT_EQ(+layout.header.wVersion, hb::kHostVersion);
  EXPECT_EQ(layout.blocks.size(), 2u);
  EXPECT_TRUE(layout.docData.valid);
  EXPECT_TRUE(layout.docData.title == u"Report");
  EXPECT_EQ(layout.sectionCount, 2);
  // Section 2 had no header of its own, so the flag shows that the sections were completed on the
  // way into the block.
  EXPECT_EQ(layout.sections[1].head.dwFlags & hb::TakeOverFlag(hb::kSlotHeader),
            hb::TakeOverFlag(hb::kSlotHeader));
  out.Unlock();
}

TEST_F(OutputBlock, WithoutSectionsEndsAfterTheCount) {
  Build(0);
  const std::size_t size = plat::GlobalSize(out.Handle());
  const BYTE* p = static_cast<const BYTE*>(out.Lock());
  // The section count is the last word, so a block without sections ends in two zero bytes.
  EXPECT_EQ(hb::LoadU16(p + size - 2), 0u);
  CHostDocumentLayout layout;
  EXPECT_EQ(layout.Read(p, size, true), 0);
  out.Unlock();
}

// Reads a block handed to the host as UTF-16 strings split at NULs.
std::vector<std::u16string> Strings(HGLOBAL h) {
  std::vector<std::u16string> out;
  const std::size_t size = plat::GlobalSize(h);
  const BYTE* p = static_cast<const BYTE*>(plat::GlobalLock(h));
  std::u16string cur;
  // Stops before an odd last byte. Text after the last NUL is not returned, so a missing
  // terminator shows up as a missing string.
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const char16_t ch = static_cast<char16_t>(hb::LoadU16(p + i));
    if (ch == 0) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(ch);
    }
  }
  plat::GlobalUnlock(h);
  return out;
}

// The record stores handles as 64-bit numbers. Loading by bytes matters since offsets such as 350
// are not multiples of eight.
HGLOBAL HandleAt(const BYTE* settings, std::size_t offset) {
  return reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(hb::LoadRecord<ULONGLONG>(settings + offset)));
}

TEST(SettingsWriteBack, PageValuesTitleAndDocumentInformation) {
  flt::CDocData doc;
  doc.Head().lPageWidth = 11906;
  doc.Head().sMarginTop = 1000;
  doc.Head().crPage = 0x00FF00;
  doc.SetTitle(u"Title");
  FI_DOCUMENT_INFO info;
  info.flags = FI_DOCUMENT_INFO::kTitle | FI_DOCUMENT_INFO::kCreated | FI_DOCUMENT_INFO::kCreator |
               FI_DOCUMENT_INFO::kKeywords;
  ASSERT_TRUE(info.created.Parse(u"2024-05-06T07:08:09Z"));
  info.creator = u"me";
  info.keywords = u"alpha,beta";
  // The fill value makes untouched fields recognisable: what still reads 0xEE was not written.
  std::vector<BYTE> settings(sizeof(HB_FILTER_SETTINGS), 0xEE);
  CUserPropertyList noProperties;
  HandDocumentInfoToHost(settings.data(), 0x80 | 0x2000000, doc, info, noProperties);
  EXPECT_EQ(hb::LoadS32(settings.data() + 20), 11906);
  EXPECT_EQ(hb::LoadS16(settings.data() + 30), 1000);
  EXPECT_EQ(hb::LoadU32(settings.data() + 44), 0x00FF00u);
  EXPECT_EQ(hb::LoadU32(settings.data() + 48), 0u);
  HGLOBAL title = HandleAt(settings.data(), 36);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(Strings(title), std::vector<std::u16string>{u"Title"});
  HGLOBAL docInfo = HandleAt(settings.data(), 350);
  ASSERT_NE(docInfo, nullptr);
  // Nineteen characters of date, two of creator, ten of keywords and seven terminators make 38
  // units, or 76 bytes. The final Z of the date is dropped, and the comma between the keywords
  // comes back as a tab.
  EXPECT_EQ(plat::GlobalSize(docInfo), (19 + 2 + 10 + 7) * 2u);
  EXPECT_EQ(Strings(docInfo), (std::vector<std::u16string>{u"2024-05-06T07:08:09", u"", u"me", u"",
                                                            u"", u"alpha\tbeta", u""}));
  // No custom properties were read: the slot is left as the host set it.
  EXPECT_EQ(hb::LoadU32(settings.data() + 358), 0xEEEEEEEEu);
  // The handles now belong to whoever reads the settings, so the test frees them.
  plat::GlobalFree(title);
  plat::GlobalFree(docInfo);
}

TEST(SettingsWriteBack, FlagsDecideWhichHandlesAreWritten) {
  flt::CDocData doc;
  FI_DOCUMENT_INFO info;
  std::vector<BYTE> settings(sizeof(HB_FILTER_SETTINGS), 0xEE);
  CUserPropertyList noProperties;
  HandDocumentInfoToHost(settings.data(), 0, doc, info, noProperties);
  EXPECT_EQ(hb::LoadU32(settings.data() + 36), 0xEEEEEEEEu);
  EXPECT_EQ(hb::LoadU32(settings.data() + 350), 0xEEEEEEEEu);
  // With the title flag but no title read, the title handle becomes 0.
  HandDocumentInfoToHost(settings.data(), 0x80, doc, info, noProperties);
  // A null handle means no title was found, unlike the fill value above, which means the field was
  // not touched.
  EXPECT_EQ(HandleAt(settings.data(), 36), nullptr);
}

TEST(SettingsWriteBack, ReadOnlyRecordIsLeftAloneAndNothingLeaks) {
  const long page = sysconf(_SC_PAGESIZE);
  void* mem = mmap(nullptr, static_cast<std::size_t>(page), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  // From here on a plain write to the page would end the process, so the call has to notice that
  // the record cannot be written and return normally.
  ASSERT_EQ(mprotect(mem, static_cast<std::size_t>(page), PROT_READ), 0);
  flt::CDocData doc;
  doc.SetTitle(u"Title");
  FI_DOCUMENT_INFO info;
  info.flags = FI_DOCUMENT_INFO::kTitle;
  CUserPropertyList properties;
  // Counted before the call: a title block allocated for the host must be freed again when its
  // handle cannot be stored.
  const std::size_t live = plat::GlobalLiveCount();
  HandDocumentInfoToHost(mem, 0x80 | 0x2000000, doc, info, properties);
  EXPECT_EQ(plat::GlobalLiveCount(), live);
  EXPECT_EQ(hb::LoadU32(static_cast<BYTE*>(mem) + 20), 0u);
  munmap(mem, static_cast<std::size_t>(page));
}

TEST(SettingsWriteBack, UserPropertiesAreHandedOverWithoutAFlag) {
  flt::CDocData doc;
  FI_DOCUMENT_INFO info;
  info.flags = FI_DOCUMENT_INFO::kCustomProperties;
  CUserPropertyList properties;
  properties.items.emplace_back();
  properties.items.back().name = u"Owner";
  properties.items.back().valueText = u"me";
  properties.items.back().SetString();
  std::vector<BYTE> settings(sizeof(HB_FILTER_SETTINGS), 0);
  HandDocumentInfoToHost(settings.data(), 0, doc, info, properties);
  HGLOBAL block = HandleAt(settings.data(), 358);
  ASSERT_NE(block, nullptr);
  CUserPropertyList back;
  back.LoadFromGlobal(block);
  ASSERT_EQ(back.items.size(), 1u);
  EXPECT_TRUE(back.items[0].name == u"Owner");
  // Handing the properties over empties the caller's list.
  EXPECT_TRUE(properties.items.empty());
  // LoadFromGlobal leaves the block allocated, so it is still the test's to free.
  plat::GlobalFree(block);
}

TEST(DefaultTabs, IntervalsAndTheEndMarker) {
  FI_DEFAULT_TABS tabs;
  SetDefaultTabStops(tabs, 1134);
  EXPECT_EQ(+tabs.left[13].wPos, 1134 * 14);
  EXPECT_EQ(+tabs.right[13].bKind, 2);
  SetDefaultTabStops(tabs, 20000);
  // With an interval of 20000 one stop is set and the end marker follows it; no second stop is
  // placed at 40000.
  EXPECT_EQ(+tabs.left[0].wPos, 20000);
  EXPECT_EQ(+tabs.right[0].bKind, 2);
  EXPECT_EQ(+tabs.left[1].wPos, hb::kTabStopEnd);
  EXPECT_EQ(+tabs.right[1].bKind, 1);
  // An interval of 0 gives no stops at all, and the marker stands in the first place.
  SetDefaultTabStops(tabs, 0);
  EXPECT_EQ(+tabs.left[0].wPos, hb::kTabStopEnd);
}

}  // namespace
}  // namespace hostbuild
