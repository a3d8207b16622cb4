// A text-box story handed to its frame when it is flushed: its blocks become
// the frame's text chunks unless the story is only its end mark and the
// frame's kind keeps no empty text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content_fixture.h"
#include "drawing/story_objects.h"
#include "hostdoc/ftxtb.h"
#include "hostdoc/host_block_reader.h"
#include "import/cfimport.h"
#include "runtime/frame.h"
#include "table_probe.h"

namespace importcontent {
namespace {

// Reads the main document, then one stored text box for `frame`.
class TextBoxProbe : public TableProbe {
 public:
  explicit TextBoxProbe(const std::vector<std::uint8_t>& package) : TableProbe(package) {}
  std::int32_t ReadBox(const std::string& content, CFIShape& frame) {
    const std::int32_t code = Read();
    if (code != 0) return code;
    try {
      CSubDoc box(this);
      m_story = &box;
      m_storyKind = kStoryMainTextBox;
      m_drawing.textBox = &frame;
      ResetParagraphState();
      std::u16string xml = u"<w:txbxContent xmlns:w=\"";
      for (const char* c = kW; *c != 0; ++c) xml.push_back(static_cast<char16_t>(*c));
      xml += u"\">";
      for (const char c : content) xml.push_back(static_cast<char16_t>(c));
      xml += u"</w:txbxContent>";
      ReadStoredTextBox(xml);
      FlushPendingParagraphs();
      m_story = m_mainStory.get();
      m_storyKind = kStoryMain;
      m_drawing.textBox = nullptr;
      return 0;
    } catch (...) {
      return flt::CurrentExceptionCode();
    }
  }
};

std::u16string BlockText(const CFTXTB& block) {
  CHostBlockReader reader;
  if (reader.TryParse(block.Data(), block.Data() + block.Size(), 0) != 0) return u"<bad>";
  return std::u16string(reader.Text().substr(0, reader.View().nChars));
}

TEST(TextBoxFlush, EmptyTextFollowsTheFrameKind) {
  struct EmptyCase {
    DWORD count;
    bool hasChunk;
    std::int32_t kind;
    bool skips;
  };
  const std::vector<EmptyCase> cases = {
      {1, false, 3, true},   {0, false, 3, true},    {2, false, 3, false},
      {1, true, 3, false},   {1, false, 1, false},   {1, false, 24, false},
      {1, false, 202, false}, {1, false, 0, true},
  };
  for (const EmptyCase& c : cases) {
    CFIShape shape;
    shape.shapeType = c.kind;
    if (c.hasChunk) shape.textChunks.push_back(std::make_shared<CFTXTB>(1, 1));
    EXPECT_EQ(shape.SkipsEmptyText(c.count), c.skips)
        << c.count << " " << c.hasChunk << " " << c.kind;
  }
}

TEST(TextBoxFlush, StoryGoesToItsFrame) {
  struct FrameCase {
    const char* name;
    std::string content;
    std::int32_t kind;
    std::size_t chunks;
    std::u16string text;
  };
  const std::vector<FrameCase> cases = {
      // The last paragraph of a text box ends its story.
      {"text", "<w:p><w:r><w:t>in the box</w:t></w:r></w:p>", 3, 1, u"in the box"},
      {"only the end mark, kind 3", "", 3, 0, u""},
      {"only the end mark, kind 202", "", 202, 1, u""},
      {"an empty paragraph, kind 3", "<w:p/>", 3, 0, u""},
  };
  for (const FrameCase& c : cases) {
    TextBoxProbe probe(BuildPackage(DocumentParts("<w:p><w:r><w:t>body</w:t></w:r></w:p>")));
    CFIShape frame;
    frame.shapeType = c.kind;
    ASSERT_EQ(probe.ReadBox(c.content, frame), 0) << c.name;
    ASSERT_EQ(frame.textChunks.size(), c.chunks) << c.name;
    if (c.chunks != 0) {
      EXPECT_EQ(Utf8(BlockText(*frame.textChunks[0])), Utf8(c.text)) << c.name;
    }
    // The main story keeps its own blocks.
    EXPECT_EQ(probe.MainBlocks().size(), 1u) << c.name;
  }
}

TEST(TextBoxFlush, RestartEmptiesTheFrameFirst) {
  TextBoxProbe probe(BuildPackage(DocumentParts("<w:p/>")));
  CFIShape frame;
  frame.shapeType = 3;
  frame.textChunks.push_back(std::make_shared<CFTXTB>(1, 1));
  frame.flags = CFIShape::kRestartText;
  ASSERT_EQ(probe.ReadBox("<w:p><w:r><w:t>new</w:t></w:r></w:p>", frame), 0);
  ASSERT_EQ(frame.textChunks.size(), 1u);
  EXPECT_EQ(Utf8(BlockText(*frame.textChunks[0])), "new");
  EXPECT_EQ(frame.flags & CFIShape::kRestartText, 0u);
  // Without the flag a further story adds to the chunks.
  TextBoxProbe again(BuildPackage(DocumentParts("<w:p/>")));
  ASSERT_EQ(again.ReadBox("<w:p><w:r><w:t>more</w:t></w:r></w:p>", frame), 0);
  EXPECT_EQ(frame.textChunks.size(), 2u);
}

// The text width inside a text box is the frame's, not the page's: a table
// of full width takes it.
TEST(TextBoxFlush, TextWidthIsTheFramesWidth) {
  struct WidthCase {
    std::int32_t frameWidth;
    std::int64_t tableWidth;
  };
  for (const WidthCase& c : std::vector<WidthCase>{{4000, 4000}, {-50, 0}, {0, 0}}) {
    TextBoxProbe probe(BuildPackage(DocumentParts("<w:p/>")));
    CFIShape frame;
    frame.shapeType = 3;
    frame.width = c.frameWidth;
    ASSERT_EQ(probe.ReadBox("<w:tbl><w:tblPr><w:tblW w:type=\"pct\" w:w=\"5000\"/></w:tblPr>"
                            "<w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl><w:p/>",
                            frame),
              0)
        << c.frameWidth;
    ASSERT_EQ(probe.Tables().size(), 1u) << c.frameWidth;
    EXPECT_EQ(probe.Tables().back().available, c.tableWidth) << c.frameWidth;
    EXPECT_EQ(probe.Tables().back().props.absoluteWidth, c.tableWidth) << c.frameWidth;
  }
}

}  // namespace
}  // namespace importcontent
