// The running host-field counter: ids given out and given back; the close
// modes; SYMBOL fields in a font of the symbol character set.
#include <gtest/gtest.h>

#include "import/cfimport.h"

namespace {

class FieldProbe : public CFImport {
 public:
  FieldProbe() : CFImport(nullptr, INVALID_HANDLE_VALUE, nullptr, nullptr, nullptr, nullptr) {
    InitFields();
  }
  // Opens a code field with a record, as the evaluation does.
  WORD OpenCodeField() {
    if (!OpenHostField(hb::kFieldCode, 0)) return 0;
    HB_FIELD_INFO info;
    info.id = FieldState().open.id;
    info.kind = hb::kFieldCode;
    CurrentStory()->FindOrAddField(info);
    return FieldState().open.id;
  }
  void Text(std::u16string_view text) {
    CurrentStory()->AppendText(text);
    ApplyRunFormat(false);
  }
  // Adds a font of that face and character set to the font list.
  void AddFont(std::u16string_view face, BYTE charset) {
    CurrentFont() = FI_FONT{};
    SetFontRecordName(CurrentFont(), face);
    CurrentFont().charset = charset;
    FindOrAddCurrentFont();
  }
  // Evaluates a field's instruction as its separate mark does.
  void Evaluate(std::u16string_view instruction) {
    PushField(CFieldFrame::kInResult);
    FieldState().Current()->instruction = instruction;
    FieldState().Current()->flags |= CFieldFrame::kPending;
    EvaluateField();
  }
};

TEST(HostFields, ACloseGivesBackOnlyTheLastId) {
  FieldProbe probe;
  probe.Text(u"x");
  EXPECT_EQ(probe.OpenCodeField(), 1);
  // A later field took id 2 while field 1 was open.
  EXPECT_EQ(probe.OpenCodeField(), 2);
  probe.FieldState().open.id = 1;
  probe.FieldState().open.kind = hb::kFieldCode;
  // Field 1 has no text: it is dropped, but id 2 stays taken.
  probe.CloseHostField(kCloseDropEmpty);
  EXPECT_FALSE(probe.HostFieldOpen());
  EXPECT_EQ(probe.FieldState().counter, 2u);
  EXPECT_EQ(probe.OpenCodeField(), 3);
  probe.ClearOpenHostField();
  // The field with the highest id gives its id back.
  probe.FieldState().open.id = 3;
  probe.CloseHostField(kCloseDropEmpty);
  EXPECT_EQ(probe.FieldState().counter, 2u);
  probe.DiscardHostField(1, false);
  EXPECT_EQ(probe.FieldState().counter, 2u);
  probe.DiscardHostField(2, false);
  EXPECT_EQ(probe.FieldState().counter, 1u);
}

TEST(HostFields, NoIdBeyondSixteenBits) {
  FieldProbe probe;
  probe.FieldState().counter = 0xFFFE;
  EXPECT_EQ(probe.OpenCodeField(), 0xFFFF);
  probe.ClearOpenHostField();
  EXPECT_FALSE(probe.OpenHostField(hb::kFieldCode, 0));
  EXPECT_FALSE(probe.HostFieldOpen());
  EXPECT_EQ(probe.FieldState().counter, 0xFFFFu);
}

TEST(HostFields, CloseModesKeepARun) {
  struct Case {
    const char* name;
    std::uint32_t mode;
    bool emptyLastRun;  // the text before the field ends with an empty run
    bool kept;
    std::size_t textAdded;
  };
  const Case cases[] = {
      {"text before: an empty run carries the field", 0, false, true, 0},
      {"an empty last run is taken over", kCloseTakeEmptyRun, true, true, 0},
      {"a blank is added for the field's text", kCloseAddBlank, true, true, 1},
      {"an empty field is dropped", kCloseDropEmpty, false, false, 0},
      {"without a mode an empty last run drops it", 0, true, false, 0},
  };
  for (const Case& c : cases) {
    FieldProbe probe;
    probe.Text(u"x");
    if (c.emptyLastRun) {
      // A forced run of another format after the text.
      probe.CurrentStory()->Runs().push_back(MakeDefaultRun(1));
      probe.CurrentStory()->Runs().back().start = 2;
    }
    const WORD id = probe.OpenCodeField();
    probe.CloseHostField(c.mode);
    CSubDoc& story = *probe.CurrentStory();
    EXPECT_EQ(story.CharCount(), 1u + c.textAdded) << c.name;
    EXPECT_EQ(story.OtherFields().count, c.kept ? 1u : 0u) << c.name;
    EXPECT_EQ(story.Runs().back().FieldId() == id, c.kept) << c.name;
    EXPECT_FALSE(probe.HostFieldOpen()) << c.name;
  }
}

TEST(HostFields, SymbolFieldsInASymbolFont) {
  struct Case {
    std::u16string instruction;
    std::u16string text;  // what the field inserted
  };
  const Case cases[] = {
      // A private-use code of a symbol font stands for its single byte.
      {u" SYMBOL 0xF0A7 \\f \"Symbol\" ", u"\u00A7"},
      {u" SYMBOL 61607 \\f Symbol ", u"\u00A7"},
      // Outside the private-use range and 32..255 the low byte counts; one
      // below 32 is a blank.
      {u" SYMBOL 0x1F041 \\f Symbol ", u"A"},
      {u" SYMBOL 0x1F01F \\f Symbol ", u" "},
      {u" SYMBOL 99999999999 \\f Symbol \\s 99999999999 ", u"\u00FF"},
      // In the run's font (of another character set) 300 is no byte.
      // A symbol font's codes below 256 are its Windows-1252 bytes.
      {u" SYMBOL 128 \\f Symbol ", u"\u20AC"},
      {u" SYMBOL 300 ", u" "},
      {u" SYMBOL 65 \\a \\h \\x skipped \\f Symbol ", u"A"},
  };
  for (const Case& c : cases) {
    FieldProbe probe;
    probe.AddFont(u"Symbol", 2);
    probe.Evaluate(c.instruction);
    EXPECT_EQ(probe.CurrentStory()->Text(), c.text) << std::string(c.instruction.begin(), c.instruction.end());
    // The result that follows shows the same character: it is dropped.
    EXPECT_TRUE(probe.FieldState().Current()->flags & CFieldFrame::kResultHidden);
  }
}

}  // namespace
