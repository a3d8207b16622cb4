// End of a story: its paragraphs are closed, cut into host text blocks and
// handed to the main story, a header or footer slot or a text frame.
#include "import/cfimport.h"
#include "hostdoc/ftxtb.h"
#include "runtime/error.h"

// Turns the text collected in m_story into host text blocks and appends them to the main story, a
// header or footer slot, or the open text frame. FlushPendingParagraphs discards a story with no
// characters and returns false; otherwise FlushParagraphs closes the story, cuts it and delivers
// the blocks. Both paths end in ResetParagraphBuffer, which empties the story and lets it be
// written again. ResetParagraphState resets list, table and numbering state and leaves the text
// alone.
bool CFImport::FlushPendingParagraphs() {
  if (m_story->CharCount() != 0) {
    FlushParagraphs();
    return true;
  }
  ResetParagraphBuffer();
  return false;
}

void CFImport::ResetParagraphBuffer() {
  m_flags &= ~kFlagStoryClosed;
  ForgetFields();
  bookmarks.Clear();
  m_story->Clear();
}

void CFImport::ResetParagraphState() {
  m_flags &= ~kFlagListState;
  m_tableNesting = 0;
  m_tableModelled.clear();
  if (m_story != nullptr) m_story->Tables().Reset(false);
  ForgetFields();
  UpdateTextWidth();
  m_numbering.ClearSequences();
  if (!(m_flags & kFlagReadingStyles)) ResetNumberingState();
}

void CFImport::FlushParagraphs() {
  CSubDoc& story = *m_story;
  story.PairMarks();
  story.PendingMarkPairs().clear();
  story.CharactersWritten() = 0;
  const bool textBox = m_storyKind == kStoryMainTextBox || m_storyKind == kStoryHeaderTextBox;
  if (!story.Marks().empty()) {
    // A header's or footer's marks travel with its block.
    if (m_storyKind == kStoryMain) {
      m_docData.SetMarksFrom(story.Marks(), story.Names());
      story.ClearParagraphs();
    } else if (textBox && m_drawing.textBox != nullptr && m_drawing.textBox->docData) {
      m_drawing.textBox->docData->SetMarksFrom(story.Marks(), story.Names());
      story.ClearParagraphs();
    }
  }
  if (!(m_flags & kFlagStoryClosed)) {
    const DWORD count = story.CharCount();
    // Text after the last paragraph end still needs its own paragraph: with 12 characters and a
    // last end at 10, a break is added. The run must be stored before the closed flag is set,
    // because ApplyRunFormat does nothing afterwards.
    if (count != 0 && count != story.LastParagraphEnd()) {
      story.AppendText(u"\n");
      ApplyRunFormat(false);
      CloseParagraph();
    }
    ApplyRunFormat(true);
    story.CloseStory();
    m_flags |= kFlagStoryClosed;
  }
  if (story.Runs().empty() || story.CharFormats().empty() || story.Paragraphs().empty() ||
      story.ParaFormats().empty()) {
    ThrowFilterError(flt::error::kGeneralFailure);
  }
  // Read before the reset below clears the story; the text frame needs the count to decide whether
  // to skip empty text.
  const DWORD written = story.CharCount();
  story.RemoveEmptyRuns();
  BlockList blocks;
  if (m_storyKind == kStoryHeaderFooter) {
    story.CutToOneBlock();
    story.WriteTextBlock(blocks, true);
  } else {
    story.WriteTextBlocks(blocks);
  }
  ResetParagraphBuffer();
  if (m_storyKind == kStoryMain) {
    m_mainBlocks.insert(m_mainBlocks.end(), blocks.begin(), blocks.end());
  } else if (m_storyKind == kStoryHeaderFooter) {
    // A negative section index becomes a huge unsigned value and fails the range check, so its
    // blocks are dropped.
    const std::size_t index = static_cast<std::size_t>(m_sectionIndex);
    if (index < m_sections.size() && m_slot >= 0 && m_slot < kStorySlotCount) {
      BlockList& slot = m_sections[index].slots[m_slot];
      slot.insert(slot.end(), blocks.begin(), blocks.end());
    }
  } else if (textBox && m_drawing.textBox != nullptr && !m_drawing.textBox->SkipsEmptyText(written)) {
    CFIShape& frame = *m_drawing.textBox;
    for (const std::shared_ptr<CFTXTB>& block : blocks) {
      frame.RestartText();
      frame.textChunks.push_back(block);
    }
  }
}
