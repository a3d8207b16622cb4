// qzdocx dump over hand-built blocks: decoded records, nested stories, the
// canonical form and damaged input.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/host_block_builder.h"

using namespace testhb;

namespace {

// The status stays -1 unless the command starts and ends normally, so a run that never happened
// cannot match an expected exit code.
struct ToolResult {
  int status = -1;
  std::string out;
};

// Goes through a real file and a shell because the tool is tested as a separate program. The name
// becomes part of the temporary path and keeps the runs of one test apart. Standard error is
// discarded, so a message that a test looks for has to arrive on standard output.
ToolResult RunDump(const std::vector<BYTE>& bytes, bool canonical, const std::string& name) {
  std::string path = testing::TempDir() + "qz_dump_" + name + ".qzh";
  {
    // The inner scope closes and flushes the stream before the tool opens the file.
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::string cmd = std::string(QZ_TOOL_PATH) + " dump " + (canonical ? "--canonical " : "") +
                    path + " 2>/dev/null";
  ToolResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  std::remove(path.c_str());
  return r;
}

// A text frame's payload: a small host document of its own.
std::vector<BYTE> FramePayload() {
  TestDocument inner;
  TestTextBlock b;
  b.text = u"In the frame\n";
  inner.blocks.push_back(b);
  return BuildDocument(inner).bytes;
}

TestDocument RichDocument(WORD fieldId) {
  TestDocument d = SampleDocument();
  TestTextBlock& b = d.blocks[0];
  // The text has 20 characters, so the node has to end at 21, the position of the final unit after
  // them. The \x01 at position 12 is the place of the object added below.
  b.text = u"Hello\tworld\x01\nSecond\n";
  (*b.nodes)[0].wLast = static_cast<WORD>(b.text.size() + 1);
  std::vector<BYTE> frame = FramePayload();
  std::vector<BYTE> object = MakeObject(hb::HO_FRAME, frame.size());
  std::copy(frame.begin(), frame.end(), object.begin() + sizeof(HB_OBJECT));
  b.objects.push_back(object);
  b.fields.push_back(MakeField(fieldId, hb::kFieldLinkTarget, u"http://example.com/"));
  // Positions 1 to 12 take in "Hello", the tab, "world" and the object character, but not the
  // paragraph end at 13. The run and the field record have to carry the same id, so both take it
  // from the parameter.
  HB_CHAR_RUN r{};
  r.wFormat = 1;
  r.wStart = 1;
  r.wLength = 12;
  r.wFieldId = fieldId;
  r.bFieldKind = hb::kFieldLinkTarget;
  b.runs = {r};
  return d;
}

}  // namespace

TEST(DumpTool, PrintsRecordsAndNestedStories) {
  ToolResult r = RunDump(BuildDocument(RichDocument(5)).bytes, false, "rich");
  ASSERT_EQ(r.status, 0) << r.out;
  // Control characters are printed under names, so a whole story can be matched as one string. The
  // frame's text is among the expected strings, which means the tool has to descend into the
  // object's payload.
  for (const char* s : {"host-document size=", "text-block @14", "\"Hello<TAB>world<OBJ><PARA>\"",
                        "run 1: fmt=1 start=1 len=12", "field=5", "field 1: id=5 kind=1 link",
                        "\"http://example.com/\"", "object 1 @", "kind=0x8007 frame",
                        "\"In the frame<PARA>\"", "node 1: section=1 first=1 last=21",
                        "name 2: \"second\"", "mark 1: start=1 end=5 kind=2 name=1 \"first\"",
                        "document-record @", "title=\"Title\"", "name 1: \"bm1\"",
                        "sections count=1", "parts=0x1[header]", "header story",
                        "\"Header<PARA>\"", "charfmt 1: height=-200", "face=\"Arial\""}) {
    EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
  }
}

TEST(DumpTool, CanonicalFormIgnoresNumberingOffsetsAndFieldIds) {
  ToolResult a = RunDump(BuildDocument(RichDocument(5)).bytes, true, "a");
  // Only the field id differs from the first document, 900 instead of 5, and both have to come out
  // as F1.
  TestDocument other = RichDocument(900);
  ToolResult b = RunDump(BuildDocument(other).bytes, true, "b");
  ASSERT_EQ(a.status, 0);
  ASSERT_EQ(b.status, 0);
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.out.find(" @"), std::string::npos);
  EXPECT_NE(a.out.find("field=F1"), std::string::npos);
  EXPECT_NE(a.out.find("run: fmt=1"), std::string::npos);
  // Without --canonical the two differ.
  EXPECT_NE(RunDump(BuildDocument(RichDocument(5)).bytes, false, "c").out,
            RunDump(BuildDocument(other).bytes, false, "d").out);
  // A real difference stays visible.
  other.blocks[0].text[0] = u'J';
  EXPECT_NE(a.out, RunDump(BuildDocument(other).bytes, true, "e").out);
}

TEST(DumpTool, DamagedBlocksGiveTheirCode) {
  CImage img = BuildDocument(SampleDocument());
  // The exit status is the reader's result code: 10 for a version it does not accept, 2 for
  // invalid content, 1 for bad input such as an empty run table or an empty file.
  img.Set("version", 1700);
  EXPECT_EQ(RunDump(img.bytes, false, "v").status, 10);
  img = BuildDocument(SampleDocument());
  img.Set("block0.rest", 0xFFFFFFF0u);
  ToolResult r = RunDump(img.bytes, false, "rest");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("error: result 2"), std::string::npos);
  img = BuildDocument(SampleDocument());
  img.Set("block0.runs", 0);
  EXPECT_EQ(RunDump(img.bytes, false, "runs").status, 1);
  EXPECT_EQ(RunDump({}, false, "empty").status, 1);
  // Inconsistent content is printed, then reported.
  TestDocument d = SampleDocument();
  d.blocks[0].runs = {HB_CHAR_RUN{}};
  // Format 9 is the intended error. The start is set to 1 because a start of 0 would be invalid by
  // itself.
  d.blocks[0].runs[0].wFormat = 9;
  d.blocks[0].runs[0].wStart = 1;
  r = RunDump(BuildDocument(d).bytes, false, "content");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("run 1: fmt=9"), std::string::npos);
  EXPECT_NE(r.out.find("content: invalid"), std::string::npos);
}
