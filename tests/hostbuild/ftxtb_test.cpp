// Edits of finished text blocks: floating records, inline objects and the
// block's name list, each checked by parsing the block again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/error.h"
#include "story_fixture.h"

namespace hostbuild {
namespace {

// Changes finished text blocks in place and parses them again to see that sizes, counts, positions
// and section flags still agree. TwoParagraphs supplies a small block with known positions, and
// Parse reads it with a CHostBlockReader whose accessors the checks then use. A reader shows the
// block as it was when parsed, so each test parses after its edits. The last test adds
// DeferringOwner, which leaves part of each object record to be filled when the block is copied
// out.
const SD_CHAR_FORMAT kCf = CharFormat(-240);
const SD_CHAR_FORMAT kBold = CharFormat(-240, 700);
const SD_PARA_FORMAT kPf = ParaFormat(0);

// "abc\n" "def\n" and the closing unit, one run per paragraph, a node and a
// mark over "bcd".
std::shared_ptr<CFTXTB> TwoParagraphs(bool lastRunInField = false) {
  Story s;
  s.doc->SetMainStory(true);
  s.owner.sectionPositions = {{1, 1, 0}};
  s.Paragraph(u"abc", kCf, kPf);
  if (lastRunInField)
    s.Text(u"def", kBold, 1, hb::kFieldCode);
  else
    s.Text(u"def", kBold);
  s.EndParagraph(kPf);
  HB_MARK m;
  // Position 1 is the a, so 2 is the b, 4 the first paragraph end and 5 the d. Tests that insert a
  // character before the mark expect both numbers to move.
  m.lStart = 2;
  m.lEnd = 5;
  m.wKind = hb::kMarkBookmark;
  SD_MARK bytes;
  hb::StoreRecord(bytes.data(), m);
  s.doc->AddMark(bytes);
  s.Close();
  BlockList list;
  s.doc->WriteTextBlock(list, true);
  // The shared pointer keeps the block alive after the local story and list are gone.
  return list.front();
}

// The reader has to stop exactly at the block's last byte, so an edit that changes the size
// without the matching counts, or the other way round, fails here.
void Parse(CHostBlockReader& r, const CFTXTB& b) {
  DWORD options = CHostBlockReader::kCollectNames;
  r.Parse(b.Data(), b.Data() + b.Size(), options);
  EXPECT_EQ(r.View().pNext, b.Data() + b.Size());
}

TEST(TextBlockEdits, FloatingRecordsGrowTheirSection) {
  auto block = TwoParagraphs();
  // A request for 60 bytes is refused with null, while the 64 asked for further down are granted.
  EXPECT_EQ(block->ReserveFloatingObject(60), nullptr);
  const std::size_t size = block->Size();
  BYTE* rec = block->ReserveFloatingObject(80);
  ASSERT_NE(rec, nullptr);
  // The size word ends at offset 60, and 60 + 20 gives the 80 bytes reserved, which the reader
  // reports as the record's size.
  hb::StoreU32(rec + 56, 20);  // payload size of the head the caller writes
  // The first record costs two bytes more than its own 80 because it opens the section; the second
  // adds just its 64.
  EXPECT_EQ(block->Size(), size + 82);
  ASSERT_NE(block->ReserveFloatingObject(64), nullptr);
  EXPECT_EQ(block->Size(), size + 82 + 64);
  CHostBlockReader r;
  Parse(r, *block);
  EXPECT_TRUE(r.Flags() & hb::kSecFloatObjects);
  EXPECT_EQ(r.View().nFloats, 2);
  EXPECT_EQ(r.Floats()[0].size, 80u);
}

TEST(TextBlockEdits, InlineObjectAtTheStartMovesEverything) {
  auto block = TwoParagraphs();
  const DWORD lastBefore = block->lastChar;
  BYTE* rec = block->InsertInlineObject(40, 1, 0, 0x10000);
  ASSERT_NE(rec, nullptr);
  // The 40 bytes asked for include the 20-byte head, which leaves a payload of 20.
  EXPECT_EQ(hb::LoadU32(rec + 16), 20u);
  EXPECT_EQ(block->lastChar, lastBefore + 1);
  CHostBlockReader r;
  Parse(r, *block);
  EXPECT_EQ(r.CheckContent(), 0);
  // The literal is split after \x01 because a hex escape would otherwise swallow the letters a, b
  // and c as digits. The length is given since the text holds a NUL: one placeholder, eight
  // characters and the closing unit make 10.
  EXPECT_TRUE(r.Text() == std::u16string_view(u"\x01" u"abc\ndef\n\0", 10));
  // The first run takes the object in and grows from 4 to 5 characters; what follows it moves up
  // by one.
  EXPECT_EQ(+r.Run(0).wLength, 5);
  EXPECT_EQ(+r.Run(1).wStart, 6);
  EXPECT_EQ(+r.Paragraph(0).wEnd, 5);
  EXPECT_EQ(+r.Paragraph(1).wStart, 6);
  EXPECT_EQ(+r.Node(0).wLast, 10);
  EXPECT_EQ(+r.Mark(0).lStart, 3);
  EXPECT_EQ(+r.Mark(0).lEnd, 6);
  EXPECT_EQ(r.ObjectCount(), 1);
  EXPECT_FALSE(r.Flags() & hb::kSecObjectExt);  // no link, opaque
}

TEST(TextBlockEdits, LinkIndexCreatesTheObjectExtension) {
  auto block = TwoParagraphs();
  CStringList doc;
  doc.FindOrAdd(u"http://x/");
  WORD link = 1;
  // link goes in as an index into the document's list and comes back as an index into the block's
  // own list, which is the one InsertInlineObject needs.
  block->RemapBlockNames(doc, link);
  block->InsertInlineObject(20, 3, 0, 0x10000);
  block->InsertInlineObject(20, 6, link, 0x8000);  // after the first object
  CHostBlockReader r;
  Parse(r, *block);
  EXPECT_EQ(r.CheckContent(), 0);
  ASSERT_TRUE(r.Flags() & hb::kSecObjectExt);
  EXPECT_EQ(r.ObjectCount(), 2);
  // Once the section exists, the earlier object without a link has a record there too, with name
  // 0.
  EXPECT_EQ(+r.ObjectExt(0).wNameId, 0);
  EXPECT_EQ(+r.ObjectExt(1).wNameId, 1);
  // 0x8000 is half of the opaque 0x10000 and is stored as 128.
  EXPECT_EQ(+r.ObjectExt(1).wTransparency, 128);
}

TEST(TextBlockEdits, ObjectAfterAFieldRunGetsARunOfItsOwn) {
  auto block = TwoParagraphs(true);
  // Beyond the text: placed after the last character, before the closing unit.
  block->InsertInlineObject(20, 100, 0, 0x10000);
  CHostBlockReader r;
  Parse(r, *block);
  EXPECT_EQ(r.CheckContent(), 0);
  // The last run belongs to field 1 and covers positions 5 to 8. Letting it grow over the object
  // would pull the object into the field, so a third run without a field starts at 9.
  ASSERT_EQ(r.RunCount(), 3);
  EXPECT_EQ(+r.Run(2).wStart, 9);
  EXPECT_EQ(+r.Run(2).wLength, 1);
  EXPECT_EQ(+r.Run(2).wFieldId, 0);
  EXPECT_EQ(+r.Run(1).wFieldId, 1);
  EXPECT_EQ(r.Text()[8], u'\x01');
}

TEST(TextBlockEdits, FullBlockRefusesAnotherCharacter) {
  Story s;
  s.Paragraph(std::u16string(65532, u'x'), kCf, kPf);  // closing unit at 65534
  s.Close();
  BlockList list;
  s.doc->WriteTextBlock(list, true);
  // One more character puts the closing unit at 65535, the last position.
  list[0]->InsertInlineObject(20, 1, 0, 0x10000);
  CHostBlockReader r;
  Parse(r, *list[0]);
  EXPECT_EQ(r.CheckContent(), 0);
  EXPECT_EQ(r.View().nChars, 65534);
  // Taken before the refused call, to show that the exception comes before the block has grown.
  const std::size_t size = list[0]->Size();
  EXPECT_THROW(list[0]->InsertInlineObject(20, 1, 0, 0x10000), flt::error::CError);
  EXPECT_EQ(list[0]->Size(), size);
}

TEST(TextBlockEdits, BlockNamesAreRemapped) {
  auto block = TwoParagraphs();
  CStringList doc;
  doc.FindOrAdd(u"http://a/");
  doc.FindOrAdd(u"http://b/");
  WORD link = 2;
  const std::size_t size = block->Size();
  // The document's second name is the first one this block needs, so link changes from 2 to 1. The
  // return value tells whether the block was changed.
  EXPECT_TRUE(block->RemapBlockNames(doc, link));
  EXPECT_EQ(link, 1);
  // Two bytes open the name section, and the nine characters of the name take ten two-byte units.
  EXPECT_EQ(block->Size(), size + 2 + (9 + 1) * 2);
  link = 2;  // the same name again: nothing changes
  EXPECT_FALSE(block->RemapBlockNames(doc, link));
  EXPECT_EQ(link, 1);
  link = 1;
  EXPECT_TRUE(block->RemapBlockNames(doc, link));
  // Block names are numbered in the order they were first used, so the document's name 1 becomes
  // the block's name 2.
  EXPECT_EQ(link, 2);
  CStringList names;
  EXPECT_EQ(block->LoadBlockNames(names), 2u);
  EXPECT_TRUE(names.Get(2) == u"http://a/");
  CHostBlockReader r;
  Parse(r, *block);
  EXPECT_EQ(r.CheckContent(), 0);
  // An empty list removes the section.
  block->RewriteNameList(CStringList{});
  CHostBlockReader r2;
  Parse(r2, *block);
  EXPECT_FALSE(r2.Flags() & hb::kSecNames);
  EXPECT_EQ(block->Size(), size);
}

// An owner whose object records are a 20-byte head and a 24-byte payload:
// four bytes it writes, then twenty it leaves for the output and fills
// there with the object's position.
class DeferringOwner : public CSubDocOwner {
 public:
  static constexpr std::size_t kPayload = 24;
  // Has to agree with WriteObjectRecords, which moves on by 20 + 24 = 44 bytes for each object.
  std::uint64_t MeasureObjectRecords(const ObjectList& objects, bool& hasLink, bool) override {
    hasLink = false;
    return objects.size() * (sizeof(HB_OBJECT) + kPayload);
  }
  // Returns the position after the last record. Offsets in the deferred entries count from the
  // first record, not from the start of the block: the second object's payload is at 44 + 20 = 64
  // and its waiting bytes at 68.
  BYTE* WriteObjectRecords(BYTE* at, const ObjectList& objects, bool, DeferredByteList* deferred) override {
    BYTE* const start = at;
    for (const std::shared_ptr<CFObj>& o : objects) {
      HB_OBJECT h{};
      h.dwKind = 0x8000;
      h.dwPayload = kPayload;
      hb::StoreRecord(at, h);
      std::memcpy(at + sizeof h, "head", 4);
      if (deferred == nullptr) ADD_FAILURE() << "nothing deferred";
      else deferred->push_back({static_cast<std::size_t>(at - start) + sizeof h,
                                static_cast<std::size_t>(at - start) + sizeof h + 4, kPayload - 4, o});
      at += sizeof h + kPayload;
    }
    return at;
  }
  // payload points at the bytes already written and bytes at the range still waiting. Filling that
  // range with the object's position shows later whether each record got the bytes of its own
  // object.
  void ReadDeferredBytes(BYTE* payload, BYTE* bytes, CFObj& object) override {
    EXPECT_EQ(std::memcmp(payload, "head", 4), 0);
    std::memset(bytes, static_cast<int>(object.position), kPayload - 4);
    ++reads;
  }
  int reads = 0;
};

TEST(TextBlockEdits, DeferredPictureBytesFollowEditsAndAreReadIntoTheCopy) {
  DeferringOwner owner;
  Story s(&owner);
  s.Text(u"a", kCf);
  // The a is at position 1, so the two placeholders stand at 2 and 3.
  for (DWORD position : {2u, 3u}) {
    s.doc->AppendText(u"\x01");
    s.Text(u"", kCf);
    auto o = std::make_shared<CFObj>();
    o->position = position;
    s.doc->InlineObjects().push_back(o);
  }
  s.EndParagraph(kPf);
  s.Close();
  BlockList list;
  s.doc->WriteTextBlock(list, true);
  CFTXTB& block = *list[0];
  ASSERT_EQ(block.deferred.size(), 2u);
  // The block leaves the bytes zero.
  for (const FT_DEFERRED_BYTES& d : block.deferred)
    for (std::size_t i = 0; i < d.size; ++i) ASSERT_EQ(block.Data()[d.at + i], 0) << i;
  // A record inserted before them and a floating record move them.
  ASSERT_NE(block.InsertInlineObject(40, 1, 0, 0x10000), nullptr);
  ASSERT_NE(block.ReserveFloatingObject(80), nullptr);
  std::vector<BYTE> out(block.Size(), 0);
  // With bytes still waiting, a copy without an owner to supply them is refused.
  EXPECT_THROW(block.CopyTo(out.data(), nullptr), flt::error::CError);
  ASSERT_EQ(block.CopyTo(out.data(), &owner), out.data() + out.size());
  EXPECT_EQ(owner.reads, 2);
  CHostBlockReader r;
  DWORD options = CHostBlockReader::kCollectNames;
  r.Parse(out.data(), out.data() + out.size(), options);
  EXPECT_EQ(r.CheckContent(), 0);
  ASSERT_EQ(r.ObjectCount(), 3);
  // The 20-byte head and the four bytes of "head" put the filled range at offset 24. The insertion
  // moved the records to indexes 1 and 2 but left the objects' positions at 2 and 3, hence these
  // fill values.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.Objects()[1].p) + 24, 20), std::string(20, '\x02'));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.Objects()[2].p) + 24, 20), std::string(20, '\x03'));
  // Nothing is inserted into or erased from a record whose bytes wait.
  const FT_DEFERRED_BYTES d = block.deferred[0];
  EXPECT_THROW(block.Insert(d.at, 1), flt::error::CError);
  EXPECT_THROW(block.Insert(d.payload + 1, 1), flt::error::CError);
  // Each erase reaches over one edge of the payload: this one takes its last byte and the byte
  // after it, the next one the last byte of the head and the first of the payload.
  EXPECT_THROW(block.Erase(d.at + d.size - 1, 2), flt::error::CError);
  EXPECT_THROW(block.Erase(d.payload - 1, 2), flt::error::CError);
  EXPECT_EQ(block.deferred[0].at, d.at);
}

}  // namespace
}  // namespace hostbuild
