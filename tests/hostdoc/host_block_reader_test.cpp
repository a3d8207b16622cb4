// The text-block reader, the document record, the section records and the
// outer layout, over hand-built blocks: valid ones, and damaged ones with one
// size, offset, count or index field changed at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hostdoc/host_block_reader.h"
#include "runtime/error.h"
#include "support/host_block_builder.h"

using namespace testhb;

namespace {

// A block with every table and section: three table lists, objects with
// their extension, fields, cell formats, floating objects, nodes, names,
// marks and a code-page record.
TestTextBlock FullBlock() {
  TestTextBlock b;
  // Positions count from 1: A is 1, the object character 2, B 3, a paragraph end 4, C and D 5 and
  // 6, the tab 7, E 8, the last paragraph end 9. The literal is split after \x01 because B is a
  // hexadecimal digit and would otherwise become part of the escape.
  b.text = u"A\x01" u"B\nCD\tE\n";  // 9 characters, final unit at 10
  b.objects.push_back(MakeObject(hb::HO_IMAGE, 8));
  HB_OBJECT_EXT x{};
  // Name ids count from 1, so 2 means "two", the last of the names given below. An id of 3 is the
  // first one out of range, which the content mutations use.
  x.wNameId = 2;
  b.objectExts.push_back(x);
  b.tables.push_back(MakeTable(1, 2, 1, 1));
  HB_CELL_FORMAT_FULL cf{};
  cf.base.crShading = hb::kColorNoBack;
  b.cellFormats.push_back(cf);
  // The second run refers to this field by the same id, 7, and the same kind.
  b.fields.push_back(MakeField(7, hb::kFieldBookmark, u"bm"));
  b.codePage = 1252;
  b.tables2 = std::vector<std::vector<BYTE>>{MakeTable(1, 1, 4, 1)};
  b.floats = std::vector<std::vector<BYTE>>{MakeFloat(hb::HO_DRAWING, 2, 4)};
  // The single node has to cover the text from 1 up to and including the final unit at 10, not
  // just the 9 characters.
  b.nodes = std::vector<HB_BLOCK_NODE>{MakeNode(1, 1, 10)};
  b.names = std::vector<std::u16string>{u"one", u"two"};
  b.tables3 = std::vector<std::vector<BYTE>>{MakeTable(2, 1, 5, 1)};
  b.marks = std::vector<HB_MARK>{MakeMark(1, 3, 1)};
  // The two runs lie back to back: the first covers 1 to 4, the second 5 to 8. The paragraph end
  // at 9 stays outside both, so runs need not reach the end of the text.
  HB_CHAR_RUN r1{};
  r1.wFormat = 1;
  r1.wStart = 1;
  r1.wLength = 4;
  HB_CHAR_RUN r2 = r1;
  r2.wStart = 5;
  r2.wLength = 4;
  r2.wFieldId = 7;
  r2.bFieldKind = hb::kFieldBookmark;
  b.runs = {r1, r2};
  return b;
}

// Tests the structural walk alone. A wrong index or position inside a record that has its proper
// size still gives 0 here; ContentCode is the one that finds it.
std::int32_t ParseCode(const std::vector<BYTE>& bytes, DWORD options = 0) {
  ExactCopy copy(bytes);
  CHostBlockReader r;
  return r.TryParse(copy.begin(), copy.end(), options);
}

std::int32_t ContentCode(const std::vector<BYTE>& bytes) {
  ExactCopy copy(bytes);
  CHostBlockReader r;
  std::int32_t code = r.TryParse(copy.begin(), copy.end(), 0);
  // A failed parse returns its own code and the content check is skipped, as it relies on the
  // tables the parse has located. A test that wants to show which stage refused a block has to
  // call ParseCode as well.
  if (code != 0) return code;
  return r.CheckContent(0);
}

// With content false only the layout is walked, which lets a test show that a document is well
// formed and fails on its indexes, nodes or section links alone.
std::int32_t LayoutCode(const std::vector<BYTE>& bytes, bool content = true) {
  ExactCopy copy(bytes);
  CHostDocumentLayout l;
  return l.Read(copy.begin(), copy.size, content);
}

}  // namespace

TEST(HostBlockReader, FullBlockIsReadWithEveryTable) {
  CImage img = BuildTextBlock(FullBlock());
  ExactCopy copy(img.bytes);
  CHostBlockReader r;
  DWORD options = CHostBlockReader::kCollectNames;
  r.Parse(copy.begin(), copy.end(), options);
  const HB_BLOCK_VIEW& v = r.View();
  // The unary plus turns the record field into a plain int value. The macro then binds its
  // reference to that value and not to the field itself, which compilers refuse for packed
  // members, and the comparison with an int literal has matching signs.
  EXPECT_EQ(+v.nChars, 9);
  EXPECT_EQ(v.bytesPerChar, 2u);
  // Ending exactly at the end of the copy shows that the walk accounted for the bytes of every
  // section, with none skipped and none left over.
  EXPECT_EQ(v.pNext, copy.end());
  EXPECT_EQ(v.blockSize, copy.size);
  // The text includes its final zero unit, so the expected view needs the explicit length 10;
  // built from the bare literal it would stop before the zero.
  EXPECT_EQ(r.Text(), std::u16string_view(u"A\x01" u"B\nCD\tE\n\0", 10));
  EXPECT_EQ(r.RunCount(), 2);
  EXPECT_EQ(+r.Run(1).wFieldId, 7);
  EXPECT_EQ(r.Objects().size(), 1u);
  // 20 bytes of object record plus the 8 bytes of payload asked for in FullBlock.
  EXPECT_EQ(r.Objects()[0].size, 28u);
  EXPECT_EQ(+r.ObjectExt(0).wNameId, 2);
  EXPECT_EQ(r.Tables(0).size(), 1u);
  EXPECT_EQ(r.Tables(1).size(), 1u);
  EXPECT_EQ(r.Tables(2).size(), 1u);
  // 12 bytes of table head and two entries of 18 bytes, 48 in all.
  EXPECT_EQ(r.Tables(2)[0].size, 12u + 2 * 18);
  EXPECT_EQ(r.Fields().size(), 1u);
  EXPECT_EQ(r.Floats().size(), 1u);
  // 60 bytes of record plus 4 of payload.
  EXPECT_EQ(r.Floats()[0].size, 64u);
  EXPECT_EQ(r.NodeCount(), 1);
  EXPECT_EQ(+r.Node(0).wLast, 10);
  EXPECT_EQ(+v.nMarks, 1);
  EXPECT_EQ(+r.Mark(0).wNameId, 1);
  EXPECT_EQ(+r.CodePageRecord().dwCodePage, 1252u);
  EXPECT_TRUE(r.NamesCollected());
  ASSERT_EQ(r.Names().Count(), 2u);
  // Get counts from 1, like the name ids stored in the records, while NameAt counts from 0. Mixing
  // them up shifts each name by one.
  EXPECT_EQ(r.Names().Get(2), u"two");
  EXPECT_EQ(r.NameAt(0), u"one");
  EXPECT_EQ(r.CheckContent(1), 0);
  // Out-of-range records read as zero, never past the tables.
  EXPECT_EQ(+r.Run(2).wFormat, 0);
  EXPECT_EQ(+r.Node(5).wSection, 0);
}

TEST(HostBlockReader, MinimalBlockEndsAfterParagraphFormats) {
  TestTextBlock b;
  b.text = u"x\n";
  b.extensions = false;
  CImage img = BuildTextBlock(b);
  // The two characters and the final unit take 3 * 2 bytes. The final unit has a paragraph of its
  // own, hence two paragraph records of 6 bytes. The sum is 176.
  EXPECT_EQ(img.Size(), 4u + 3 * 2 + 22 + 20 + 50 + 2 * 6 + 62);
  ExactCopy copy(img.bytes);
  CHostBlockReader r;
  DWORD options = 0;
  r.Parse(copy.begin(), copy.end(), options);
  // Without kFillAbsent a part that the block does not have is left null, so null tells an absent
  // part from an empty one.
  EXPECT_EQ(r.View().pObjects, nullptr);
  EXPECT_EQ(r.View().pMarks, nullptr);
  EXPECT_EQ(r.CheckContent(), 0);

  // With kFillAbsent every absent part begins where the walk stands.
  options = CHostBlockReader::kFillAbsent;
  r.Parse(copy.begin(), copy.end(), options);
  EXPECT_EQ(r.View().pObjects, copy.end());
  // Names are gathered only when kCollectNames is given; kFillAbsent alone does not turn that on.
  EXPECT_FALSE(r.NamesCollected());
  EXPECT_EQ(r.View().pMarks, copy.end());
  EXPECT_EQ(r.View().pRunExt, copy.end());
}

TEST(HostBlockReader, ExtensionsWithoutEntriesTakeNoBytes) {
  // Flags 0x200 and 0x400 without objects or cell formats, and an empty
  // counted section (2 bytes).
  TestTextBlock b;
  b.text = u"x\n";
  b.marks = std::vector<HB_MARK>{};
  CImage img = BuildTextBlock(b);
  // The flags are set on the finished image because nothing in the test block asks for these two
  // sections. Their entry counts come from the object and cell format counts, which are both 0
  // here, so the walk must not move for them.
  img.Set("flags", img.Get("flags") | hb::kSecObjectExt | hb::kSecCellFormatExt);
  EXPECT_EQ(ParseCode(img.bytes), 0);
  ExactCopy copy(img.bytes);
  CHostBlockReader r;
  DWORD options = 0;
  r.Parse(copy.begin(), copy.end(), options);
  EXPECT_EQ(+r.View().nMarks, 0);
  // The empty mark list still has its count in the block, so the pointer is set and stands just
  // behind that count, at the end of the data.
  EXPECT_EQ(r.View().pMarks + 0, copy.end());
}

TEST(HostBlockReader, SingleByteTextInCodePage1252) {
  TestTextBlock b;
  // The literal is split because the letter a is a hexadecimal digit and would extend the escape.
  // Byte 0x80 is the euro sign in code page 1252, so the conversion has to give 0x20AC and not
  // simply widen the byte.
  b.text = std::u16string(u"\x80" u"a\n");
  b.wide = false;
  CImage img = BuildTextBlock(b);
  ExactCopy copy(img.bytes);
  CHostBlockReader r;
  DWORD options = 0;
  r.Parse(copy.begin(), copy.end(), options);
  // The test block names no code page; 1252 is what the reader falls back to for single-byte text.
  EXPECT_EQ(r.View().codePage, 1252u);
  EXPECT_EQ(r.Text(), std::u16string_view(u"\x20AC" u"a\n\0", 4));
  // The undefined bytes keep their code point.
  EXPECT_EQ(Cp1252ToUnicode(0x81), u'\x81');
  EXPECT_EQ(Cp1252ToUnicode(0x9D), u'\x9D');
}

TEST(HostBlockReader, SingleByteTextInOtherCodePageMustMatchLastParagraph) {
  TestTextBlock b;
  b.text = u"ab\n";
  b.wide = false;
  b.codePage = 1251;
  CImage img = BuildTextBlock(b);
  EXPECT_EQ(ParseCode(img.bytes), 0);
  // A last paragraph that does not end after the converted text: 9.
  b.paragraphs = {HB_PARAGRAPH{1, 1, 3}, HB_PARAGRAPH{1, 4, 5}};
  img = BuildTextBlock(b);
  EXPECT_EQ(ParseCode(img.bytes), flt::error::kGeneralFailure);
}

// One field of the full block changed at a time.
struct BlockMutation {
  // Has to be a name the builder registered for the image; the test asserts this first, so a
  // misspelt name fails instead of changing nothing.
  const char* field;
  DWORD value;  // the new value, or an offset to the old one with `add`
  // The sum is taken in 32 bits without sign, so a value of 0xFFFFFFFF with add set lowers the
  // field by one.
  bool add;
  std::int32_t parseCode;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be shown as the raw bytes of the parameter.
void PrintTo(const BlockMutation& m, std::ostream* os) { *os << m.field; }

class BlockMutationTest : public testing::TestWithParam<BlockMutation> {};

// Each case is parsed under both options: neither the gathering of names nor the filling in of
// absent parts may change the result code.
TEST_P(BlockMutationTest, GivesItsCode) {
  const BlockMutation& m = GetParam();
  CImage img = BuildTextBlock(FullBlock());
  ASSERT_TRUE(img.Has(m.field)) << m.field;
  img.Set(m.field, m.add ? img.Get(m.field) + m.value : m.value);
  EXPECT_EQ(ParseCode(img.bytes, CHostBlockReader::kCollectNames), m.parseCode) << m.field;
  EXPECT_EQ(ParseCode(img.bytes, CHostBlockReader::kFillAbsent), m.parseCode) << m.field;
}

// In the block mutations this is the code for a count of 0 in one of the four tables that need an
// entry: runs, character formats, paragraphs and paragraph formats. Counts and sizes that reach
// beyond the block give kInv instead.
constexpr std::int32_t kBad = flt::error::kBadInput;
constexpr std::int32_t kInv = flt::error::kInvalidContent;

// Some values aim at 32-bit overflow. An object record has 20 bytes and 20 + 0xFFFFFFEC wraps to
// 0; a floating object has 60 bytes and 60 + 0xFFFFFFC4 also wraps to 0. A reader that added first
// and compared afterwards would accept both. Other cases miss by the smallest step: "rest" one
// byte too long or too short, or a mark count of 2 where one mark was written.
INSTANTIATE_TEST_SUITE_P(
    SizesOffsetsCounts, BlockMutationTest,
    testing::Values(
        BlockMutation{"text", 0xFFFF, false, kInv},
        BlockMutation{"text", 0x2FFFF, false, kInv},
        BlockMutation{"rest", 1, true, kInv},
        BlockMutation{"rest", 0xFFFFFFFFu, false, kInv},
        BlockMutation{"rest", 0, false, kInv},
        BlockMutation{"rest", 0xFFFFFFFFu, true, kInv},  // one byte short
        BlockMutation{"runs", 0, false, kBad},
        BlockMutation{"charFormats", 0, false, kBad},
        BlockMutation{"paragraphs", 0, false, kBad},
        BlockMutation{"paraFormats", 0, false, kBad},
        BlockMutation{"runs", 0xFFFF, false, kInv},
        BlockMutation{"charFormats", 0xFFFF, false, kInv},
        BlockMutation{"paragraphs", 0xFFFF, false, kInv},
        BlockMutation{"paraFormats", 0xFFFF, false, kInv},
        BlockMutation{"objects", 0xFFFF, false, kInv},
        BlockMutation{"tables", 0xFFFF, false, kInv},
        BlockMutation{"cellFormats", 0xFFFF, false, kInv},
        BlockMutation{"fields", 0xFFFF, false, kInv},
        BlockMutation{"obj0.payload", 0xFFFFFFFFu, false, kInv},
        BlockMutation{"obj0.payload", 0xFFFFFFECu, false, kInv},
        BlockMutation{"table0.rows", 0xFFFF, false, kInv},
        BlockMutation{"table0.cells", 0xFFFF, false, kInv},
        BlockMutation{"field0.size", 0xFFFFFFFFu, false, kInv},
        BlockMutation{"tables2.count", 0xFFFF, false, kInv},
        BlockMutation{"tables2.0.rows", 0xFFFF, false, kInv},
        BlockMutation{"floats.count", 0xFFFF, false, kInv},
        BlockMutation{"float0.payload", 0xFFFFFFFFu, false, kInv},
        BlockMutation{"float0.payload", 0xFFFFFFC4u, false, kInv},
        BlockMutation{"nodes.count", 0xFFFF, false, kInv},
        BlockMutation{"names.count", 0xFFFF, false, kInv},
        BlockMutation{"tables3.count", 0xFFFF, false, kInv},
        BlockMutation{"tables3.0.cells", 0xFFFF, false, kInv},
        BlockMutation{"marks.count", 0xFFFF, false, kInv},
        BlockMutation{"marks.count", 2, false, kInv},
        // Fewer sections than written: the rest is left over, which is allowed.
        BlockMutation{"flags", hb::kSecCharFormatExt, false, 0},
        // The code page is not read for UTF-16 text.
        BlockMutation{"codePage", 0xFFFFFFFFu, false, 0}));

TEST(HostBlockReader, NamesMustEndInsideTheBlock) {
  TestTextBlock b;
  b.text = u"x\n";
  b.names = std::vector<std::u16string>{u"abc"};
  CImage img = BuildTextBlock(b);
  // Drop the terminator of the last name: the scan must stop at the block end.
  img.bytes.resize(img.bytes.size() - 2);
  // The stored size is lowered by the 2 bytes just removed. Otherwise the block would be refused
  // for not fitting its limit, and the scan for the name's terminator would never be reached.
  img.PatchU32(img.fields["rest"].offset, img.Get("rest") - 2);
  EXPECT_EQ(ParseCode(img.bytes, CHostBlockReader::kCollectNames), kInv);
}

TEST(HostBlockReader, BlockMustFitItsLimit) {
  CImage img = BuildTextBlock(FullBlock());
  // The cuts at 1 and 3 fall inside the first 4-byte field, so even that may not be read before
  // the limit is checked. The last one lacks a single byte.
  for (std::size_t cut : {std::size_t{1}, std::size_t{3}, std::size_t{10}, img.Size() / 2,
                          img.Size() - 1}) {
    std::vector<BYTE> shorter(img.bytes.begin(), img.bytes.begin() + static_cast<long>(cut));
    EXPECT_EQ(ParseCode(shorter), kInv) << cut;
  }
}

// Content checks: indexes and positions.
struct ContentMutation {
  const char* what;
  // Changes the builder's input and not the finished bytes, so counts and sizes are written to
  // match and the parse still succeeds. A plain function pointer is enough because the lambdas
  // capture nothing.
  void (*apply)(TestTextBlock&);
};

void PrintTo(const ContentMutation& m, std::ostream* os) { *os << m.what; }

class ContentMutationTest : public testing::TestWithParam<ContentMutation> {};

// The parse has to give 0 first. Only then does the second expectation prove that the content
// check found the error, since ContentCode would pass on a parse error with the same value.
TEST_P(ContentMutationTest, GivesInvalidContent) {
  TestTextBlock b = FullBlock();
  GetParam().apply(b);
  CImage img = BuildTextBlock(b);
  EXPECT_EQ(ParseCode(img.bytes), 0) << GetParam().what;
  EXPECT_EQ(ContentCode(img.bytes), kInv) << GetParam().what;
}

// The limits follow from FullBlock: positions run from 1 to 10 and there are two names and one
// cell format. Most cases go one step over. The run that starts at 5 with length 7 ends at 5 + 7 -
// 1 = 11, while length 6 would still reach just 10.
INSTANTIATE_TEST_SUITE_P(
    IndexesAndPositions, ContentMutationTest,
    testing::Values(
        ContentMutation{"run format e+1", [](TestTextBlock& b) { b.runs[0].wFormat = 2; }},
        ContentMutation{"run format 0", [](TestTextBlock& b) { b.runs[0].wFormat = 0; }},
        ContentMutation{"run start 0", [](TestTextBlock& b) { b.runs[0].wStart = 0; }},
        ContentMutation{"run past the end", [](TestTextBlock& b) { b.runs[1].wLength = 7; }},
        ContentMutation{"paragraph format g+1",
                        [](TestTextBlock& b) {
                          // The three ranges still cover 1 to 10 without a gap, so the format
                          // index 2 in the first record is the only thing wrong.
                          b.paragraphs = {HB_PARAGRAPH{2, 1, 4}, HB_PARAGRAPH{1, 5, 9},
                                          HB_PARAGRAPH{1, 10, 10}};
                        }},
        ContentMutation{"paragraph end n+2",
                        [](TestTextBlock& b) {
                          // The last paragraph ends at 11, one position behind the final unit at
                          // 10.
                          b.paragraphs = {HB_PARAGRAPH{1, 1, 4}, HB_PARAGRAPH{1, 5, 11}};
                        }},
        ContentMutation{"paragraph gap",
                        [](TestTextBlock& b) {
                          // The first paragraph ends at 4 and the next starts at 6, which leaves
                          // position 5 in no paragraph.
                          b.paragraphs = {HB_PARAGRAPH{1, 1, 4}, HB_PARAGRAPH{1, 6, 10}};
                        }},
        ContentMutation{"last paragraph short",
                        [](TestTextBlock& b) {
                          // Covers the 9 characters but not the final unit at 10, which has to
                          // belong to a paragraph too.
                          b.paragraphs = {HB_PARAGRAPH{1, 1, 4}, HB_PARAGRAPH{1, 5, 9}};
                        }},
        ContentMutation{"object name id", [](TestTextBlock& b) { b.objectExts[0].wNameId = 3; }},
        ContentMutation{"list prefix id",
                        [](TestTextBlock& b) {
                          // The prefix text is a name id like the others, so 3 is out of range
                          // with two names in the block.
                          HB_PARA_FORMAT_EXT x{};
                          x.wPrefixText = 3;
                          b.paraFormatExts = {x};
                        }},
        ContentMutation{"mark name id", [](TestTextBlock& b) { (*b.marks)[0].wNameId = 3; }},
        ContentMutation{"mark end before start",
                        [](TestTextBlock& b) { (*b.marks)[0] = MakeMark(5, 3, 1); }},
        ContentMutation{"mark past the end",
                        [](TestTextBlock& b) { (*b.marks)[0] = MakeMark(1, 11, 1); }},
        ContentMutation{"cell format l+1",
                        [](TestTextBlock& b) { b.tables[0] = MakeTable(1, 2, 1, 2); }},
        ContentMutation{"cell past the end",
                        [](TestTextBlock& b) { (*b.tables3)[0] = MakeTable(2, 1, 10, 1); }},
        ContentMutation{"float anchor",
                        [](TestTextBlock& b) {
                          (*b.floats)[0] = MakeFloat(hb::HO_IMAGE, 11, 0);
                        }},
        ContentMutation{"node not at 1", [](TestTextBlock& b) { (*b.nodes)[0].wFirst = 2; }},
        ContentMutation{"node short", [](TestTextBlock& b) { (*b.nodes)[0].wLast = 9; }},
        ContentMutation{"node section 0", [](TestTextBlock& b) { (*b.nodes)[0].wSection = 0; }},
        ContentMutation{"nodes with a gap",
                        [](TestTextBlock& b) {
                          *b.nodes = {MakeNode(1, 1, 3), MakeNode(1, 5, 10)};
                        }},
        ContentMutation{"empty node list",
                        [](TestTextBlock& b) { b.nodes = std::vector<HB_BLOCK_NODE>{}; }}));

TEST(HostBlockReader, NodeSectionsAreBoundedBySectionCount) {
  TestTextBlock b = FullBlock();
  *b.nodes = {MakeNode(1, 1, 4), MakeNode(3, 5, 10)};
  CImage img = BuildTextBlock(b);
  ExactCopy copy(img.bytes);
  CHostBlockReader r;
  DWORD options = 0;
  r.Parse(copy.begin(), copy.end(), options);
  // The argument is the number of sections in the document. The second node names section 3, which
  // is accepted with three sections and refused with two, although the nodes cover the text
  // correctly in both calls.
  EXPECT_EQ(r.CheckContent(3), 0);
  EXPECT_EQ(r.CheckContent(2), kInv);
}

TEST(HostBlockReader, SetNodeEndMovesAndRemovesNodes) {
  TestTextBlock b = FullBlock();
  *b.nodes = {MakeNode(1, 1, 2), MakeNode(2, 3, 4), MakeNode(3, 5, 10)};
  CImage img = BuildTextBlock(b);
  ExactCopy copy(img.bytes);
  CHostBlockReader r;
  DWORD options = 0;
  r.Parse(copy.begin(), copy.end(), options);
  // Starting from 9 shows that the call really writes both results, also when it has nothing to
  // report.
  UINT first = 9, last = 9;
  // Moving the first section's end past the whole second node removes it.
  r.SetNodeEnd(0, 5, first, last);
  // The results are the first and last removed node, counted from 1 in the numbering before the
  // call, while the node passed in is counted from 0. Here the node at index 1 went, so both are
  // 2.
  EXPECT_EQ(first, 2u);
  EXPECT_EQ(last, 2u);
  ASSERT_EQ(r.NodeCount(), 2);
  EXPECT_EQ(+r.Node(0).wLast, 5);
  EXPECT_EQ(+r.Node(1).wSection, 3);
  // The next node now starts right behind the new end, at 6 instead of 5, so the nodes keep
  // covering the text without gap or overlap.
  EXPECT_EQ(+r.Node(1).wFirst, 6);
  // The block itself is unchanged.
  CHostBlockReader again;
  again.Parse(copy.begin(), copy.end(), options);
  EXPECT_EQ(again.NodeCount(), 3);
  // Nothing happens for an index beyond the nodes or an unchanged end.
  r.SetNodeEnd(5, 1, first, last);
  // Zero means that no node was removed; it cannot be mistaken for a node because the numbers
  // start at 1.
  EXPECT_EQ(first, 0u);
  r.SetNodeEnd(0, 5, first, last);
  EXPECT_EQ(last, 0u);
  // Two nodes removed at once report both original indexes.
  CHostBlockReader three;
  three.Parse(copy.begin(), copy.end(), options);
  // Position 10 is the end of the last node, so the first node swallows the other two and covers
  // the whole text.
  three.SetNodeEnd(0, 10, first, last);
  EXPECT_EQ(first, 2u);
  EXPECT_EQ(last, 3u);
  EXPECT_EQ(three.NodeCount(), 1);
}

TEST(HostBlockReader, CopyFromKeepsItsOwnBuffers) {
  CImage img = BuildTextBlock(FullBlock());
  ExactCopy copy(img.bytes);
  CHostBlockReader a;
  DWORD options = CHostBlockReader::kCollectNames;
  a.Parse(copy.begin(), copy.end(), options);
  // Gives the reader its own copy of the nodes, so that CopyFrom has a private node buffer to deal
  // with besides the text and the names.
  a.MakeNodesWritable();
  CHostBlockReader b;
  b.CopyFrom(a);
  // Clearing the source shows that the second reader does not point into the first one's buffers.
  // The block itself stays alive in the copy until the end of the test, so this says nothing about
  // outliving the block.
  a.Reset();
  EXPECT_EQ(b.Text().size(), 10u);
  EXPECT_EQ(b.Text()[0], u'A');
  EXPECT_EQ(b.NodeCount(), 1);
  EXPECT_EQ(+b.Node(0).wLast, 10);
  EXPECT_EQ(b.Names().Get(1), u"one");
}

TEST(HostBlockReader, ParseNextWalksBackToBackBlocks) {
  TestTextBlock one;
  one.text = u"a\n";
  TestTextBlock two;
  two.text = u"bc\n";
  CImage img = BuildTextBlock(one);
  img.Append(BuildTextBlock(two), "two.");
  ExactCopy copy(img.bytes);
  CHostBlockReader r;
  DWORD options = 0;
  r.Parse(copy.begin(), copy.end(), options);
  // Continues at the end of the previous block and keeps the limit of the first Parse, which is
  // why no range is passed.
  r.ParseNext(options);
  EXPECT_EQ(+r.View().nChars, 3);
  EXPECT_EQ(r.View().pNext, copy.end());
  // The second block ended exactly at the limit, so nothing is left to read, and that is reported
  // by an exception.
  EXPECT_THROW(r.ParseNext(options), flt::error::CError);
}

TEST(HostBlockReader, MakeCharFormatJoinsRecordAndExtension) {
  HB_CHAR_FORMAT base{};
  base.sHeight = -240;
  base.sWeight = 700;
  // 15 characters and the terminator. With no extension given, the wide face name has to be made
  // from this single-byte one.
  std::memcpy(base.szFaceName, "Times New Roman", 16);
  HB_CHAR_FORMAT_FULL out{};
  MakeCharFormat(out, base, nullptr);
  EXPECT_EQ(+out.sHeight, -240);
  EXPECT_EQ(std::u16string(out.wszFaceName), u"Times New Roman");
  HB_CHAR_FORMAT_EXT ext{};
  ext.abAttributes[0] = 7;
  std::u16string wide = u"Arial";
  // Copies the 10 bytes of the name without a terminator; the zero-initialised record supplies it.
  std::memcpy(ext.wszFaceName, wide.data(), wide.size() * 2);
  MakeCharFormat(out, base, &ext);
  EXPECT_EQ(out.abAttributes[0], 7);
  // The extension's face name takes precedence in the wide field, while the single-byte name from
  // the base record is kept beside it.
  EXPECT_EQ(std::u16string(out.wszFaceName), u"Arial");
  EXPECT_STREQ(out.szFaceName, "Times New Roman");
}

// ---------------------------------------------------------------------------
// Document record

TEST(DocDataRecord, ValidRecordIsReadWithItsParts) {
  TestDocData d;
  d.title = u"My title";
  d.basePath = u"C:\\docs";
  std::vector<BYTE> style(300, 0);
  // A style record starts with its own size in bytes, by which the walk finds the next one. The
  // value therefore has to equal the length of the vector.
  hb::StoreU32(style.data(), 300);
  d.styles = {style};
  d.names = {u"a", u"bc"};
  d.marks = {MakeMark(1, 2, 1), MakeMark(2, 4, 2)};
  CImage img = BuildDocData(d);
  ExactCopy copy(img.bytes);
  // The builder puts 4 bytes in front of the record. The record functions take the image behind
  // them, and the remaining length has to be reduced by the same 4.
  const BYTE* image = copy.begin() + 4;
  std::size_t n = copy.size - 4;
  ASSERT_TRUE(IsValidDocDataRecord(image, n));
  // 48 bytes of head; 9 units or 18 bytes for the title with its terminator; 8 units or 16 bytes
  // for the base path; 300 for the style. The sum is 382, so names and marks are not part of this
  // measure.
  EXPECT_EQ(MeasureHostDocData(image), 48u + 18 + 16 + 300);
  CDocDataView v = ReadDocData(image, n);
  EXPECT_TRUE(v.valid);
  EXPECT_EQ(v.title, u"My title");
  EXPECT_EQ(v.basePath, u"C:\\docs");
  EXPECT_EQ(v.styles.size(), 1u);
  EXPECT_EQ(v.markCount, 2);
  CStringList names;
  LoadDocDataNames(image, names);
  EXPECT_EQ(names.Count(), 2u);
  EXPECT_EQ(names.Get(2), u"bc");
}

TEST(DocDataRecord, HeadSizeAboveDefaultMovesTheTitle) {
  TestDocData d;
  // The title follows the head at the size the head states, here 60. A reader that assumed the
  // default of 48 would begin 12 bytes too early.
  d.head.wHeadSize = 60;
  d.title = u"T";
  CImage img = BuildDocData(d);
  ExactCopy copy(img.bytes);
  CDocDataView v = ReadDocData(copy.begin() + 4, copy.size - 4);
  EXPECT_TRUE(v.valid);
  EXPECT_EQ(v.title, u"T");
}

struct DocDataMutation {
  const char* field;
  DWORD value;
  bool valid;
};

void PrintTo(const DocDataMutation& m, std::ostream* os) { *os << m.field; }

class DocDataMutationTest : public testing::TestWithParam<DocDataMutation> {};

TEST_P(DocDataMutationTest, Validity) {
  TestDocData d;
  d.title = u"Title";
  std::vector<BYTE> style(280, 0);
  hb::StoreU32(style.data(), 280);
  d.styles = {style};
  d.names = {u"n"};
  d.marks = {MakeMark(1, 2, 1)};
  CImage img = BuildDocData(d);
  img.Set(GetParam().field, GetParam().value);
  ExactCopy copy(img.bytes);
  const BYTE* image = copy.begin() + 4;
  EXPECT_EQ(IsValidDocDataRecord(image, copy.size - 4), GetParam().valid) << GetParam().field;
  CDocDataView v = ReadDocData(image, copy.size - 4);
  EXPECT_EQ(v.valid, GetParam().valid);
  // Loading the names takes the image without a length, so it is called only for a record that
  // passed the check. It may still fail with the general code, when the count asks for more names
  // than the name bytes hold.
  if (v.valid) {
    CStringList names;
    try {
      LoadDocDataNames(image, names);
    } catch (const flt::error::CError& e) {
      EXPECT_EQ(e.code, flt::error::kGeneralFailure);
    }
  }
}

// Head size 47 is one below the 48 of the default head. The two large name sizes are close enough
// to 2^32 that adding an offset in 32 bits could wrap round to a small number, and a style count
// of 2 asks for one record more than was written.
INSTANTIATE_TEST_SUITE_P(
    Fields, DocDataMutationTest,
    testing::Values(DocDataMutation{"headSize", 47, false},
                    DocDataMutation{"headSize", 0xFFFF, false},
                    DocDataMutation{"titleBytes", 0xFFFF, false},
                    DocDataMutation{"basePathBytes", 0xFFFF, false},
                    DocDataMutation{"nameBytes", 0xFFFFFFFFu, false},
                    DocDataMutation{"nameBytes", 0xFFFFFF00u, false},
                    DocDataMutation{"styleCount", 2, false},
                    DocDataMutation{"styleCount", 0xFFFF, false},
                    DocDataMutation{"style0.size", 0xFFFFFFFFu, false},
                    // A size below its own size word is accepted; the walk stays bounded.
                    DocDataMutation{"style0.size", 2, true},
                    // Marks are not part of the validity: they are dropped
                    // when they do not fit.
                    DocDataMutation{"markCount", 0xFFFF, true},
                    // More names than the name bytes hold: 9 on loading.
                    DocDataMutation{"nameCount", 5, true},
                    DocDataMutation{"nameCount", 0, true}));

TEST(DocDataRecord, MarksThatDoNotFitAreDropped) {
  TestDocData d;
  d.marks = {MakeMark(1, 2, 0)};
  CImage img = BuildDocData(d);
  // One mark is written but two are counted. The list is dropped as a whole, so the first mark,
  // which would fit, is not kept either, and the record still counts as valid.
  img.Set("markCount", 2);
  ExactCopy copy(img.bytes);
  CDocDataView v = ReadDocData(copy.begin() + 4, copy.size - 4);
  EXPECT_TRUE(v.valid);
  EXPECT_EQ(v.markCount, 0);
  EXPECT_EQ(v.marks, nullptr);
}

TEST(DocDataRecord, DefaultsOfTheHead) {
  HB_DOCDATA_HEAD h;
  // A value that differs from the default shows that the initialisation overwrites what was there
  // before.
  h.lPageWidth = 1;
  InitDocDataHead(h);
  EXPECT_EQ(+h.wHeadSize, 48);
  EXPECT_EQ(+h.lPageWidth, 12240);
  EXPECT_EQ(+h.lPageHeight, 15840);
  EXPECT_EQ(+h.sMarginLeft, 1800);
  EXPECT_EQ(+h.sMarginTop, 1440);
  EXPECT_EQ(+h.crPage, 0x80000000u);
  // A null image is refused whatever length comes with it.
  EXPECT_FALSE(IsValidDocDataRecord(nullptr, 100));
}

// ---------------------------------------------------------------------------
// Sections

namespace {

// The entries point into `copy`, which must outlive them.
std::vector<CHostSectionEntry> LoadSections(const ExactCopy& copy, UINT count,
                                            std::int32_t* code = nullptr) {
  std::vector<CHostSectionEntry> out;
  try {
    LoadHostSections(copy.begin(), copy.end(), count, out);
    if (code) *code = 0;
  } catch (const flt::error::CError& e) {
    // After an exception the vector may be incomplete, so callers look at the code before they use
    // the entries. Without a code pointer the error would go unnoticed.
    if (code) *code = e.code;
  }
  return out;
}

}  // namespace

TEST(HostSections, HeadOnlyRecordHasOneColumn) {
  TestSection s;
  s.pageBlock = false;
  CImage img = BuildSection(s);
  EXPECT_EQ(img.Size(), 50u);
  std::int32_t code = -1;
  // The temporary copy is gone after this statement. What follows may look only at values held in
  // the entry itself and compare pointers with null, but not follow them.
  auto secs = LoadSections(ExactCopy(img.bytes), 1, &code);
  ASSERT_EQ(code, 0);
  ASSERT_EQ(secs.size(), 1u);
  // The record has no page block to take a column count from, so the reader supplies 1.
  EXPECT_EQ(+secs[0].page.wColumns, 1);
  EXPECT_TRUE(+secs[0].head.dwFlags & hb::kSfEqualColumns);
  EXPECT_FALSE(secs[0].hasPageBlock);
  for (const auto& slot : secs[0].slots) EXPECT_EQ(slot.pStory, nullptr);
}

TEST(HostSections, StoriesColumnsBorderAndEvenLinks) {
  TestSection s;
  TestTextBlock h;
  h.text = u"Head\n";
  s.stories[hb::kSlotHeader] = h;
  s.stories[hb::kSlotFooter] = h;
  s.objects[hb::kSlotHeader] = std::vector<std::vector<BYTE>>{MakePageObject(hb::HO_IMAGE, 10)};
  s.page.wColumns = 2;
  // Two columns have two widths but a single spacing, the one between them.
  s.columnWidths = {4000, 4000};
  s.columnSpacings = {720};
  s.border = HB_PAGE_BORDER{};
  s.links[hb::kSlotEvenHeader] = 2;   // link alone
  s.stories[hb::kSlotEvenFooter] = h;  // own story
  s.links[hb::kSlotHeaderFirst] = 1;
  TestSection second;
  second.pageBlock = false;
  CImage img = BuildSection(s);
  img.Append(BuildSection(second), "second.");
  std::int32_t code = -1;
  // Named, unlike the temporary copies elsewhere, because the column widths are read through the
  // entry's pointer further down.
  ExactCopy copy(img.bytes);
  auto secs = LoadSections(copy, 2, &code);
  ASSERT_EQ(code, 0);
  ASSERT_EQ(secs.size(), 2u);
  const CHostSectionEntry& e = secs[0];
  EXPECT_NE(e.slots[hb::kSlotHeader].pStory, nullptr);
  EXPECT_NE(e.slots[hb::kSlotFooter].pStory, nullptr);
  EXPECT_EQ(e.slots[hb::kSlotHeaderFirst].link, 1);
  EXPECT_EQ(e.slots[hb::kSlotHeader].objectCount, 1);
  EXPECT_EQ(e.objectTotal, 1u);
  EXPECT_EQ(+e.page.wColumns, 2);
  EXPECT_NE(e.pColumnWidths, nullptr);
  // Widths are stored as 4-byte values, so offset 4 is that of the second column.
  EXPECT_EQ(hb::LoadS32(e.pColumnWidths + 4), 4000);
  EXPECT_NE(e.pColumnSpacings, nullptr);
  EXPECT_NE(e.pPageBorder, nullptr);
  EXPECT_EQ(e.slots[hb::kSlotEvenHeader].link, 2);
  EXPECT_EQ(e.slots[hb::kSlotEvenHeader].pStory, nullptr);
  EXPECT_NE(e.slots[hb::kSlotEvenFooter].pStory, nullptr);
  // The second record can be read only if the size of the first, with its stories, objects,
  // columns and border, was followed correctly.
  EXPECT_EQ(+secs[1].page.wColumns, 1);
}

TEST(HostSections, ShortBorderBlockDropsTheFlag) {
  TestSection s;
  s.border = HB_PAGE_BORDER{};
  CImage img = BuildSection(s);
  img.bytes.resize(img.bytes.size() - 10);
  // The first field of the record is its total size. It is adjusted to the shortened bytes, so the
  // record as a whole still fits and only the border block is too short.
  img.PatchU32(0, static_cast<DWORD>(img.Size()));
  std::int32_t code = -1;
  auto secs = LoadSections(ExactCopy(img.bytes), 1, &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(secs[0].pPageBorder, nullptr);
  // The reader clears the flag in its own copy of the head along with the pointer, so later code
  // that tests either one gets the same answer.
  EXPECT_FALSE(+secs[0].head.wParts & hb::kSpPageBorder);
}

struct SectionMutation {
  const char* field;
  DWORD value;
  std::int32_t code;
};

void PrintTo(const SectionMutation& m, std::ostream* os) { *os << m.field; }

class SectionMutationTest : public testing::TestWithParam<SectionMutation> {};

TEST_P(SectionMutationTest, GivesItsCode) {
  TestSection s;
  TestTextBlock h;
  h.text = u"Head\n";
  s.stories[hb::kSlotHeader] = h;
  // The field names in the cases carry the slot number: 0 is the header, 2 the footer, which has
  // objects here but no story, and 4 the even header.
  s.objects[hb::kSlotFooter] = std::vector<std::vector<BYTE>>{MakePageObject(hb::HO_IMAGE, 10)};
  s.page.wColumns = 2;
  s.columnWidths = {4000, 4000};
  s.columnSpacings = {720};
  s.stories[hb::kSlotEvenHeader] = h;
  CImage img = BuildSection(s);
  ASSERT_TRUE(img.Has(GetParam().field)) << GetParam().field;
  img.Set(GetParam().field, GetParam().value);
  std::int32_t code = -1;
  LoadSections(ExactCopy(img.bytes), 1, &code);
  EXPECT_EQ(code, GetParam().code) << GetParam().field;
}

// An overrun inside a section gives 9, even in a nested story, where the same damage in a text
// block of its own gives kInv. An empty run table keeps its code kBad. The link to section 3 loads
// with 0 although there is just one section, because links are judged only when they are resolved.
INSTANTIATE_TEST_SUITE_P(
    Fields, SectionMutationTest,
    testing::Values(SectionMutation{"total", 0xFFFFFFFFu, 9},
                    SectionMutation{"total", 7, 9},
                    SectionMutation{"headSize", 4, 9},
                    SectionMutation{"headSize", 0xFFFF, 9},
                    SectionMutation{"story0.rest", 0xFFFF, 9},
                    SectionMutation{"story0.runs", 0, kBad},
                    SectionMutation{"objects2.count", 0xFFFF, 9},
                    SectionMutation{"objects2.0.size", 0xFFFFFFFFu, 9},
                    SectionMutation{"columns", 0xFFFF, 9},
                    SectionMutation{"story4.rest", 0xFFFF, 9},
                    SectionMutation{"link4", 3, 0}));

// Every part of a section record that runs past the record's end gives 9:
// each story (by its own sizes or by a record cut short inside it), each
// object list, the column widths and spacings.
TEST(HostSections, EveryPartOverrunningTheRecordGives9) {
  TestSection s;
  TestTextBlock h;
  h.text = u"Head\n";
  for (int k = 0; k < hb::kSlotCount; ++k) {
    s.stories[k] = h;
    s.objects[k] = std::vector<std::vector<BYTE>>{MakePageObject(hb::HO_IMAGE, 10)};
  }
  s.page.wColumns = 2;
  s.columnWidths = {4000, 4000};
  s.columnSpacings = {720};
  const CImage whole = BuildSection(s);
  {
    // The undamaged record has to load first; otherwise the failures expected below would prove
    // nothing about the damage.
    std::int32_t code = -1;
    LoadSections(ExactCopy(whole.bytes), 1, &code);
    ASSERT_EQ(code, 0);
  }
  struct Damage {
    std::string field;
    DWORD value;
  };
  std::vector<Damage> damages;
  std::vector<std::size_t> cuts;  // record ends inside a part
  for (int k = 0; k < hb::kSlotCount; ++k) {
    const std::string story = "story" + std::to_string(k) + ".";
    damages.push_back({story + "rest", 0xFFFF});
    damages.push_back({story + "text", 0x2FFFF});
    // Two bytes into the story's first field, so the record ends in the middle of it. The next cut
    // falls behind the size field, inside the data that it announces.
    cuts.push_back(whole.fields.at(story + "text").offset + 2);
    cuts.push_back(whole.fields.at(story + "rest").offset + 5);
    const std::string objects = "objects" + std::to_string(k) + ".";
    damages.push_back({objects + "count", 0xFFFF});
    damages.push_back({objects + "0.size", 0xFFFFFFFFu});
    // Splits the 2-byte count of the list; the next cut splits the 4-byte size of its first
    // object.
    cuts.push_back(whole.fields.at(objects + "count").offset + 1);
    cuts.push_back(whole.fields.at(objects + "0.size").offset + 2);
  }
  damages.push_back({"columns", 0xFFFF});
  cuts.push_back(whole.fields.at("columns").offset + 30);  // inside the widths
  cuts.push_back(whole.fields.at("columns").offset + 38);  // inside the spacings
  cuts.push_back(whole.fields.at("link4").offset + 1);
  for (const Damage& d : damages) {
    CImage img = whole;
    ASSERT_TRUE(img.Has(d.field)) << d.field;
    img.Set(d.field, d.value);
    std::int32_t code = -1;
    LoadSections(ExactCopy(img.bytes), 1, &code);
    EXPECT_EQ(code, 9) << d.field;
  }
  for (std::size_t cut : cuts) {
    CImage img = whole;
    img.bytes.resize(cut);
    // The total is set to the new length so that the record does not fail for its own size. The
    // error then has to come from the part that was cut.
    img.Set("total", static_cast<DWORD>(cut));
    std::int32_t code = -1;
    LoadSections(ExactCopy(img.bytes), 1, &code);
    EXPECT_EQ(code, 9) << "record cut at " << cut;
  }
}

TEST(HostSections, CountBeyondTheRoomIsRefused) {
  TestSection s;
  CImage img = BuildSection(s);
  std::int32_t code = -1;
  // The bytes hold one section, so the second one asked for begins where the data ends.
  LoadSections(ExactCopy(img.bytes), 2, &code);
  EXPECT_EQ(code, 9);
  LoadSections(ExactCopy(img.bytes), 0xFFFF, &code);
  EXPECT_EQ(code, 9);
}

TEST(HostSections, LinkChainsAndCycles) {
  // Links and results count sections from 1, so secs[0] is section 1. A link of 0 ends the chain
  // at that section. Each case has a slot to itself and so does not disturb the others.
  std::vector<CHostSectionEntry> secs(5);
  // 1 -> 2 -> 3 (own): section 3's story.
  secs[0].slots[0].link = 2;
  secs[1].slots[0].link = 3;
  EXPECT_EQ(ResolveSectionLink(secs, 1, 0), 3);
  EXPECT_EQ(ResolveSectionLink(secs, 3, 0), 3);
  // A link to itself or beyond the count: no story.
  secs[3].slots[1].link = 4;
  EXPECT_EQ(ResolveSectionLink(secs, 4, 1), 0);
  secs[3].slots[2].link = 9;
  EXPECT_EQ(ResolveSectionLink(secs, 4, 2), 0);
  // Back to the starting section: no story.
  secs[0].slots[3].link = 2;
  secs[1].slots[3].link = 1;
  EXPECT_EQ(ResolveSectionLink(secs, 1, 3), 0);
  // 5 -> 2 -> 3 -> 2: a cycle that never returns, an error and not a hang.
  secs[4].slots[4].link = 2;
  secs[1].slots[4].link = 3;
  secs[2].slots[4].link = 2;
  EXPECT_EQ(ResolveSectionLink(secs, 5, 4), -1);
}

// ---------------------------------------------------------------------------
// The whole block

TEST(HostDocumentLayout, SampleDocumentIsRead) {
  CImage img = BuildDocument(SampleDocument());
  ExactCopy copy(img.bytes);
  CHostDocumentLayout l;
  ASSERT_EQ(l.Read(copy.begin(), copy.size, true), 0);
  EXPECT_EQ(l.blocks.size(), 1u);
  EXPECT_TRUE(l.docData.valid);
  EXPECT_EQ(l.docData.title, u"Title");
  EXPECT_EQ(l.sectionCount, 1);
  ASSERT_EQ(l.sections.size(), 1u);
  EXPECT_NE(l.sections[0].slots[hb::kSlotHeader].pStory, nullptr);
}

TEST(HostDocumentLayout, AlternativeListPlacesTheDocumentRecord) {
  TestDocument d = SampleDocument();
  // The document record comes after this list and is found only by adding up the objects. The
  // different payloads, 20 bytes and none, make a wrong step show up as a wrong title.
  d.altObjects = {MakePageObject(hb::HO_PAGE_FRAME, 20), MakePageObject(hb::HO_IMAGE, 0)};
  CImage img = BuildDocument(d);
  ExactCopy copy(img.bytes);
  CHostDocumentLayout l;
  ASSERT_EQ(l.Read(copy.begin(), copy.size, true), 0);
  EXPECT_EQ(l.altObjects.size(), 2u);
  EXPECT_EQ(l.docData.title, u"Title");
}

TEST(HostDocumentLayout, CycleOfSectionLinksIsAnError) {
  TestDocument d = SampleDocument();
  d.blocks[0].nodes = std::vector<HB_BLOCK_NODE>{MakeNode(1, 1, 20)};
  TestSection plain;
  plain.page.wColumns = 1;
  d.sections.resize(3, plain);
  // Section 1 leads to 2, then 3, then back to 2, so its chain circles without returning to 1. The
  // layout itself is sound, and only the content check, which resolves the links, reports it.
  d.sections[0].links[hb::kSlotFooter] = 2;
  d.sections[1].links[hb::kSlotFooter] = 3;
  d.sections[2].links[hb::kSlotFooter] = 2;
  CImage img = BuildDocument(d);
  EXPECT_EQ(LayoutCode(img.bytes, false), 0);
  EXPECT_EQ(LayoutCode(img.bytes, true), kInv);
}

struct LayoutMutation {
  const char* field;
  DWORD value;
  std::int32_t code;
};

void PrintTo(const LayoutMutation& m, std::ostream* os) { *os << m.field; }

class LayoutMutationTest : public testing::TestWithParam<LayoutMutation> {};

TEST_P(LayoutMutationTest, GivesItsCode) {
  TestDocument d = SampleDocument();
  // Adds an alternative object, so that the image has the "alt0" field that one of the cases
  // changes.
  d.altObjects = {MakePageObject(hb::HO_IMAGE, 8)};
  CImage img = BuildDocument(d);
  ASSERT_TRUE(img.Has(GetParam().field)) << GetParam().field;
  img.Set(GetParam().field, GetParam().value);
  EXPECT_EQ(LayoutCode(img.bytes), GetParam().code) << GetParam().field;
}

// Version 1800 is the only one accepted, so both neighbours are refused. A first block at 13 would
// begin inside the 14-byte header. Damage inside the document record leaves the code at 0 because
// that record is then dropped, but a wrong size for the whole record is an error, since the
// sections behind it could no longer be found.
INSTANTIATE_TEST_SUITE_P(
    Fields, LayoutMutationTest,
    testing::Values(LayoutMutation{"version", 1799, flt::error::kVersionMismatch},
                    LayoutMutation{"version", 1801, flt::error::kVersionMismatch},
                    LayoutMutation{"blockCount", 0, kBad},
                    LayoutMutation{"firstBlock", 13, kBad},
                    LayoutMutation{"firstBlock", 0xFFFFFFFFu, kBad},
                    // The reserved word read as a second block: empty tables.
                    LayoutMutation{"blockCount", 0xFFFF, kBad},
                    LayoutMutation{"block0.rest", 0xFFFFFFFFu, kInv},
                    LayoutMutation{"block0.runs", 0, kBad},
                    LayoutMutation{"altOffset", 0xFFFFFFFFu, kInv},
                    LayoutMutation{"altOffset", 0, kInv},
                    LayoutMutation{"altCount", 0xFFFF, kInv},
                    LayoutMutation{"alt0.size", 0xFFFFFFFFu, kInv},
                    LayoutMutation{"doc.size", 0xFFFFFFFFu, kInv},
                    // An unreadable document record is ignored as a whole.
                    LayoutMutation{"doc.titleBytes", 0xFFFF, 0},
                    LayoutMutation{"doc.nameBytes", 0xFFFFFFFFu, 0},
                    LayoutMutation{"sectionCount", 0xFFFF, 9},
                    LayoutMutation{"sectionCount", 0, kInv},  // nodes name section 1
                    LayoutMutation{"sec0.total", 0xFFFFFFFFu, 9},
                    LayoutMutation{"sec0.headSize", 0, 9},
                    LayoutMutation{"sec0.story0.rest", 0xFFFFFFFFu, 9},
                    LayoutMutation{"block0.names.count", 0xFFFF, kInv},
                    LayoutMutation{"block0.marks.count", 0xFFFF, kInv}));

TEST(HostDocumentLayout, ShortOrEmptyBlocks) {
  std::vector<BYTE> empty;
  EXPECT_EQ(LayoutCode(empty), kBad);
  // A bare header with the accepted version and zeros elsewhere, so it is refused for its missing
  // block and not for its version.
  std::vector<BYTE> header(14, 0);
  hb::StoreU16(header.data(), 1800);
  EXPECT_EQ(LayoutCode(header), kBad);
  CImage img = BuildDocument(SampleDocument());
  // Steps of 7 bytes make the cuts fall at varying places within the records. Which code results
  // depends on the part that was hit; the rule is just that no shortened document is accepted.
  for (std::size_t cut = 15; cut < img.Size(); cut += 7) {
    std::vector<BYTE> shorter(img.bytes.begin(), img.bytes.begin() + static_cast<long>(cut));
    EXPECT_NE(LayoutCode(shorter), 0) << cut;
  }
}

TEST(HostDocumentLayout, LaterBlockWithoutNodesIsInvalid) {
  TestDocument d = SampleDocument();
  TestTextBlock second;
  second.text = u"more\n";
  d.blocks.push_back(second);
  CImage img = BuildDocument(d);
  EXPECT_EQ(LayoutCode(img.bytes, false), 0);
  EXPECT_EQ(LayoutCode(img.bytes, true), kInv);
  // Without nodes in the first block the document is one section and later
  // blocks are not asked for nodes.
  d.blocks[0].nodes.reset();
  img = BuildDocument(d);
  EXPECT_EQ(LayoutCode(img.bytes, true), 0);
  // Section 7 does not exist and the range runs backwards from 3 to 1. It still gives 0, because
  // nodes of later blocks are not looked at once the first block has none.
  d.blocks[1].nodes = std::vector<HB_BLOCK_NODE>{MakeNode(7, 3, 1)};
  img = BuildDocument(d);
  EXPECT_EQ(LayoutCode(img.bytes, true), 0);
}

TEST(HostSections, AllLinksAtOnceAgreeWithOneByOne) {
  // Every link configuration of four sections (links 0..5, 5 beyond the count).
  std::vector<CHostSectionEntry> secs(4);
  // The counter is read as four digits in base 6, one link per section, which gives 1296 cases.
  // For example 8 is 2 + 1 * 6: section 1 links to 2, section 2 links to 1, and the other two have
  // no link.
  for (int code = 0; code < 6 * 6 * 6 * 6; ++code) {
    int c = code;
    for (auto& s : secs) {
      s.slots[2].link = static_cast<WORD>(c % 6);
      c /= 6;
    }
    std::vector<std::int32_t> all = ResolveSectionLinks(secs, 2);
    for (UINT n = 1; n <= 4; ++n)
      ASSERT_EQ(all[n - 1], ResolveSectionLink(secs, n, 2)) << code << " section " << n;
  }
}

TEST(HostSections, LongLinkChainsStayLinear) {
  // 60000 sections, each linking to the one before: every chain ends at
  // section 1.
  std::vector<CHostSectionEntry> secs(60000);
  // The entry at index i is section i + 1, so the link value i names the section before it. 60000
  // still fits the 16-bit link field.
  for (std::size_t i = 1; i < secs.size(); ++i) secs[i].slots[0].link = static_cast<WORD>(i);
  std::vector<std::int32_t> all = ResolveSectionLinks(secs, 0);
  EXPECT_EQ(all.back(), 1);
  EXPECT_EQ(all.front(), 1);
  // Closing the chain into a ring: every section is on a cycle that returns
  // to it, which gives no story.
  secs[0].slots[0].link = static_cast<WORD>(secs.size());
  all = ResolveSectionLinks(secs, 0);
  // One section from the middle stands for the ring. Following each chain separately would take up
  // to 60000 steps for each of the 60000 sections.
  EXPECT_EQ(all[123], 0);
}

// Every field the builder names, in a document with every kind of record,
// set to each of a few hostile values: the reader gives a result code and
// (under the sanitizers) reads nothing outside the block.
TEST(HostDocumentLayout, EveryNamedFieldWithHostileValues) {
  TestDocument d = SampleDocument();
  d.blocks[0] = FullBlock();
  TestTextBlock second;
  second.text = u"bye\n";
  second.wide = false;
  second.codePage = 1251;
  // Four characters and the final unit give 5 positions. The node is needed because the first
  // block has nodes, and a later block without them would then be invalid.
  second.nodes = std::vector<HB_BLOCK_NODE>{MakeNode(1, 1, 5)};
  d.blocks.push_back(second);
  d.altObjects = {MakePageObject(hb::HO_IMAGE, 60, 50)};
  std::vector<BYTE> style(290, 0);
  hb::StoreU32(style.data(), 290);
  d.docData.styles = {style};
  TestSection s2;
  s2.page.wColumns = 2;
  s2.columnWidths = {100, 200};
  s2.columnSpacings = {10};
  s2.border = HB_PAGE_BORDER{};
  TestTextBlock foot;
  foot.text = u"f\n";
  s2.stories[hb::kSlotEvenFooter] = foot;
  s2.objects[hb::kSlotEvenHeader] = std::vector<std::vector<BYTE>>{MakePageObject(hb::HO_IMAGE, 4)};
  d.sections.push_back(s2);
  const CImage base = BuildDocument(d);
  // The document has to be valid before a field is changed, or an early error would keep the
  // reader from reaching most of the records.
  ASSERT_EQ(LayoutCode(base.bytes), 0);

  // Zero, small counts and the values at the edges of 8, 16 and 32 bits, with and without sign,
  // where a size calculation is most likely to wrap or change sign.
  const DWORD kValues[] = {0, 1, 2, 0x7F, 0xFF, 0x7FFF, 0xFFFF, 0x10000, 0x7FFFFFFF, 0xFFFFFFFF};
  std::size_t tried = 0;
  for (const auto& [name, ref] : base.fields) {
    for (DWORD v : kValues) {
      for (int delta : {0, 1, -1}) {
        CImage img = base;
        // With a delta, the field's own value is moved by one. The cast turns -1 into 0xFFFFFFFF,
        // which lowers the value in unsigned arithmetic.
        DWORD value = delta == 0 ? v : img.Get(name) + static_cast<DWORD>(delta);
        if (delta != 0 && v != 0) continue;  // the neighbours once per field
        img.Set(name, value);
        std::int32_t code = LayoutCode(img.bytes);
        // These are the codes the reader may return. Another number, or an exception that escapes,
        // fails the test; 0 is allowed because some changes leave a valid document or touch a
        // value that is not checked.
        EXPECT_TRUE(code == 0 || code == 1 || code == 2 || code == 9 || code == 10)
            << name << " = " << value << " gave " << code;
        ++tried;
      }
    }
  }
  // Each field is tried 12 times, with ten fixed values and two neighbours. More than 500 tries
  // therefore needs at least 42 fields, which guards against a builder that stops registering them
  // and leaves the loop with little to do.
  EXPECT_GT(tried, 500u);
}
