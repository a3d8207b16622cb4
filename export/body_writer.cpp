// The body writer: the paragraphs and runs of a story's text blocks as
// w:p / w:r / w:t, with breaks, soft hyphens and section breaks.  It steps
// through the blocks with the current and the look-ahead reader, switches
// sections at the nodes of each block, and hands over to the table, field,
// bookmark, content-control and object writers at their places.
#include <algorithm>
#include <cstring>

#include "export/cfexport.h"
#include "export/writer_nodes.h"
#include "runtime/error.h"
#include "xml/name_tables.h"

using flt::Export::Dec;
using flt::Export::kW;
using flt::Export::W;
using flt::Export::WUri;

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

const FE_STYLE* CFExport::StyleByNumber(UINT number) const {
  const std::vector<FE_STYLE>& styles = root_->styles_;
  if (styles.empty()) return nullptr;
  if (number == 0 || number > styles.size()) number = 1;
  return &styles[number - 1];
}

void CFExport::SelectParagraphFormat(std::size_t i) {
  paragraph_ = reader_.Paragraph(i);
  paragraphExt_ = (reader_.Flags() & hb::kSecParagraphExt) ? reader_.ParagraphExt(i)
                                                            : HB_PARAGRAPH_EXT{};
  paraStyle_ = StyleByNumber(paragraphExt_.wStyle);

  // The paragraph's format over the defaults.
  HB_PARA_FORMAT_FULL f{};
  f.base.wLineSpacing = 100;
  f.base.wBorderFlags = 0x220;
  f.ext.wListKind = 1;
  f.ext.crBorder = hb::kColorAuto;
  f.ext.crShading = hb::kColorNoBack;
  paraBorderColor_ = hb::kColorAutoImport;
  paraShadingColor_ = hb::kColorAutoImport;
  if (paragraph_.wFormat >= 1 && paragraph_.wFormat <= reader_.ParaFormatCount()) {
    f.base = reader_.ParaFormat(paragraph_.wFormat - 1u);
    if (reader_.Flags() & hb::kSecParaFormatExt) {
      f.ext = reader_.ParaFormatExt(paragraph_.wFormat - 1u);
      if (f.base.wBorderFlags & hb::kPbColours) {
        const COLORREF border = f.ext.crBorder;
        const COLORREF shading = f.ext.crShading;
        paraBorderColor_ = border >= 0x1000000u ? hb::kColorAutoImport : border;
        paraShadingColor_ = shading >= 0x1000000u ? hb::kColorAutoImport : shading;
      }
    }
  }
  f.base.wFlags &= 0xC7FB;
  if (f.base.wFlags & hb::kPfWidowMask) f.base.wFlags |= hb::kPfWidowMask;
  paraFormat_ = f;
}

void CFExport::SelectListLabelRun() {
  // The run that carries the label: at a run boundary the next run (the
  // one after it when that one is empty), inside a run the current one,
  // past the last run the last one.
  const std::size_t count = reader_.RunCount();
  FE_LIST_CONTEXT& context = listContext_;
  context = FE_LIST_CONTEXT{};
  context.paraFormat = paraFormat_;
  if (count == 0) return;
  std::size_t index = count - 1;
  if (runIndex_ < count) {
    if (nextRunStart_ != 0 && paragraph_.wStart >= nextRunStart_) {
      index = runIndex_;
      if (reader_.Run(index).wLength == 0 && index + 1 < count) ++index;
    } else if (runIndex_ > 0) {
      index = runIndex_ - 1;
    } else {
      index = 0;
    }
  }
  const HB_CHAR_RUN run = reader_.Run(index);
  context.color = run.crText;
  context.shading = run.crShading;
  context.vertPos = run.sVertPos;
  if (run.wFormat >= 1 && run.wFormat <= reader_.CharFormatCount()) {
    MakeCharFormat(context.charFormat, reader_, run.wFormat - 1u);
    if (run.wFormat <= blockFonts_.size()) context.fontNumber = blockFonts_[run.wFormat - 1u];
  }
}

void CFExport::SelectCharacterFormat(std::size_t i) {
  run_ = reader_.Run(i);
  runExt_ = (reader_.Flags() & hb::kSecRunExt) ? reader_.RunExt(i) : HB_CHAR_RUN_EXT{};
  // The format is rebuilt whether or not the document has styles, so that a
  // document without style records keeps its character formatting.
  if (run_.wFormat >= 1 && run_.wFormat <= reader_.CharFormatCount()) {
    MakeCharFormat(charFormat_, reader_, run_.wFormat - 1u);
  } else {
    charFormat_ = HB_CHAR_FORMAT_FULL{};
  }
}

CDomNode* CFExport::StartRun(CDomNode* parent) {
  CDomNode* r = W(parent, elem_idx::r);
  WriteRunProperties(W(r, elem_idx::rPr), charFormat_, nullptr, nullptr);
  return r;
}

bool CFExport::WriteTextRun(CDomNode* parent, std::u16string& pending, CDomNode** run) {
  if (run) *run = nullptr;
  if (parent == nullptr) return false;
  if (pending.empty()) return true;
  CDomNode* r = StartRun(parent);
  CDomNode* t = W(r, elem_idx::t);
  t->SetAttribute(u"xml:space", u"preserve");
  t->SetText(pending);
  pending.clear();
  if (run) *run = r;
  return true;
}

void CFExport::StartParagraph(CDomNode* parent, CDomNode** paragraph, CDomNode** properties,
                              LONG markHeight) {
  if (parent == nullptr || paragraph == nullptr || properties == nullptr) return;
  *paragraph = W(parent, elem_idx::p);
  *properties = W(*paragraph, elem_idx::pPr);
  if (paraStyle_ != nullptr) W(*properties, elem_idx::pStyle)->SetAttribute(u"w:val", paraStyle_->id);
  WriteParagraphProperties(*properties, nullptr);
  WriteParagraphMarkSize(*properties, markHeight);
}

void CFExport::WriteEmptyParagraph(CDomNode* parent) {
  if (parent == nullptr) return;
  paraStyle_ = StyleByNumber(1);
  CDomNode* p = W(parent, elem_idx::p);
  CDomNode* pPr = W(p, elem_idx::pPr);
  WriteParagraphMarkSize(pPr, paraStyle_ ? paraStyle_->charFormat.sHeight : -240);
}

void CFExport::WriteDocumentPart(CDomNode* parent, WORD mode) {
  mode_ = mode;
  LoadBookmarkTable();
  CDomNode* target = parent;
  CDomNode* root = nullptr;
  if (parent == nullptr) {
    if (documentTree_ == nullptr) return;
    documentTree_->CreateRoot(elem_idx::document, kW, WUri(), StoryNamespaces(), kStoryIgnorable);
    root = documentTree_->Root();
    if (Package() != nullptr) storyPart_ = Package()->FindPart(u"/word/document.xml");
    if (pageColor_ != hb::kColorNone) {
      CDomNode* bg = W(root, elem_idx::background);
      bg->SetAttribute(u"w:color", FormatColorHex(pageColor_));
    }
    target = W(root, elem_idx::body);
    PointAtStory(layout_.blocks.empty() ? nullptr : layout_.blocks.front(), layout_.end,
                 static_cast<UINT>(layout_.blocks.size()));
  } else if (frame_ != nullptr) {
    HB_DOC_HEADER h = hb::LoadRecord<HB_DOC_HEADER>(frame_->block);
    PointAtStory(frame_->block + h.dwFirstBlock, frame_->block + frame_->blockSize, h.wBlockCount);
  } else {
    PointAtStory(nullptr, nullptr, 0);
  }
  if (blocksLeft_ == 0) ThrowFilterError(flt::error::kGeneralFailure);
  WriteBody(target, mode, 0, -1);
  if (root != nullptr) root->Finish();
}

void CFExport::WriteBody(CDomNode* parent, UINT listIndex, UINT pageEntry, int slot) {
  if (parent == nullptr) return;
  // Every story counts its lists from the start.
  ResetListCounters();
  objectList_ = listIndex == 0 ? 0 : 1;
  objectSection_ = static_cast<std::int32_t>(pageEntry);
  objectSlot_ = slot;
  storyParent_ = bodyParent_ = parent;
  consumed_ = 0;
  // Fields and content controls belong to one story.
  EndField(nullptr);
  ResetSdtState();
  const bool body = mode_ == kModeBody;
  if (body) {
    currentEntry_ = 1;
    entryTaken_ = false;
    nodeSection_ = 0;
  }
  while (blocksLeft_ != 0) {
    position_ = 1;
    nextRunStart_ = 1;
    skipBreakAt_ = 0;
    runIndex_ = 0;
    NextTextBlock(CHostBlockReader::kCollectNames);
    if (blockNumber_ == 1) BuildBookmarkTable();
    AddDocumentFonts();
    BuildTables();
    const bool lastBlock = blocksLeft_ == 0;
    // Sections: the first node is taken at position 1.
    switchPosition_ = body && reader_.NodeCount() != 0 ? 1 : 0;
    nextNode_ = 0;
    sectionEnd_ = 0;
    pendingText_.clear();
    WriteBookmarks(nullptr, pendingText_, false);
    CollectFields();
    StartBlockSdt();
    // The closing paragraph of a block that another follows is not
    // written: the next block goes on from there.
    std::size_t paragraphs = reader_.ParagraphCount();
    if (!lastBlock && paragraphs > 0) --paragraphs;
    for (std::size_t i = 0; i < paragraphs; ++i) {
      // Inside its paragraph the position stays where a table cut left it;
      // anywhere else it is the paragraph's start.
      const HB_PARAGRAPH para = reader_.Paragraph(i);
      if (position_ < para.wStart || position_ > para.wEnd) position_ = para.wStart;
      if (body) SwitchSection(paragraphs);
      WriteParagraph(i, i + 1 == paragraphs, pageEntry, slot);
      if (flags_ & kTableCut) {
        // The same host paragraph is written again from the cut.
        --position_;
        if (consumed_ != 0) --consumed_;
        --i;
      }
    }
    CloseOpenTables();
    if (lastBlock) EndStorySdt();
    // A section that ends with the closing paragraph, which this block does
    // not write, ends after the last paragraph written.
    if (body && !lastBlock && sectionEnd_ != 0 && paragraphs < reader_.ParagraphCount() &&
        sectionEnd_ >= reader_.Paragraph(paragraphs).wStart) {
      WriteSectionBreak();
    }
    WriteBookmarks(nullptr, pendingText_, false);
    if (body && lastBlock && reader_.NodeCount() != 0) {
      WriteBookmarks(nullptr, pendingText_, true);
      WriteSectionProperties(bodyParent_, static_cast<UINT>(pageEntries_.size()));
    }
    blockFonts_.clear();
  }
  WriteBookmarks(nullptr, pendingText_, true);
  ClearBookmarkTable();
  consumed_ = 0;
  storyParent_ = bodyParent_ = nullptr;
}

void CFExport::AdvancePageEntry() {
  UINT next = entryTaken_ ? currentEntry_ + 1 : 1;
  while (next <= pageEntries_.size() && (pageEntries_[next - 1].flags & FE_PAGE_ENTRY::kConsumed)) {
    ++next;
  }
  // More section switches than page entries: the host data disagree.
  if (next > pageEntries_.size()) ThrowFilterError(flt::error::kGeneralFailure);
  currentEntry_ = next;
  entryTaken_ = true;
}

void CFExport::SwitchSection(std::size_t paragraphs) {
  if (switchPosition_ == 0 || position_ != switchPosition_ || nextNode_ >= reader_.NodeCount()) {
    return;
  }
  const HB_BLOCK_NODE node = reader_.Node(nextNode_++);
  const bool atStart = position_ == 1;
  switchPosition_ = DWORD{node.wLast} + 1;
  sectionEnd_ = node.wLast;
  if (node.wSection != nodeSection_ || !atStart) AdvancePageEntry();
  nodeSection_ = node.wSection;
  if (nextNode_ >= reader_.NodeCount()) {
    // After the last node no switch follows; a section that goes on in the
    // next block does not end here.
    switchPosition_ = 0;
    if (blocksLeft_ != 0 && lookAhead_.IsParsed() &&
        lookAhead_.View().pBlock == reader_.View().pNext && lookAhead_.NodeCount() != 0 &&
        lookAhead_.Node(0).wSection == node.wSection) {
      sectionEnd_ = 0;
    }
  } else if (blocksLeft_ != 0 && reader_.ParagraphCount() > paragraphs &&
             switchPosition_ >= reader_.Paragraph(paragraphs).wStart) {
    // The next node starts in the closing paragraph, which this block does
    // not write: the first node of the next block starts a page entry.
    nodeSection_ = 0;
  }
}

void CFExport::WriteParagraph(std::size_t i, bool lastInBlock, UINT pageEntry, int slot) {
  pendingText_.clear();
  lastRun_ = nullptr;
  SelectParagraphFormat(i);
  listNumId_ = 0;
  listLevel_ = 0;
  HB_PARA_FORMAT_EXT& ext = paraFormat_.ext;
  if (ext.wListKind >= 2) {
    if (flags_ & kTableCut) {
      ext.wListKind = 1;
      if (paraFormat_.base.sFirst < 0) paraFormat_.base.sFirst = 0;
    } else {
      SelectListLabelRun();
      ResolveParagraphList();
    }
  }
  flags_ &= ~kTableCut;
  OpenParagraphsSdt();
  EnterTables();
  OpenParagraphsSdt();

  CDomNode* parent = bodyParent_;
  CDomNode* p = W(parent, elem_idx::p);
  CDomNode* pPr = W(p, elem_idx::pPr);
  runParent_ = p;
  // Without style records the paragraph is written with its properties
  // against no style, so that no text is lost.
  if (paraStyle_ != nullptr) W(pPr, elem_idx::pStyle)->SetAttribute(u"w:val", paraStyle_->id);
  WriteParagraphProperties(pPr, nullptr);
  OpenParagraphSdt(p);
  if (mode_ == kModeBody) WritePageFrame(p);
  WriteAnchoredObjects(p, pageEntry, slot);
  WriteCharacters(lastInBlock);
  WriteRunProperties(W(pPr, elem_idx::rPr), charFormat_, nullptr, nullptr);
  CloseParagraphSdt();
  runParent_ = p;
  WriteBookmarks(p, pendingText_, false);
  CloseParagraphsSdt();
  if (tableDepth_ > 0 && !(flags_ & kTableCut) && paragraph_.wEnd >= currentCellEnd_) {
    AdvanceTableCell(paragraph_.wEnd);
  }
  CloseParagraphsSdt();

  WriteTextRun(p, pendingText_, &lastRun_);
  if (openField_ != 0 && !(flags_ & kSdtContinues) && lastInBlock &&
      !ContinuesInNextBlock(0) && !runContinuesField_) {
    EndField(p);
  }
  // The finished paragraph is written out now and its nodes and elements
  // are released, so that a long story is held as text, not as a tree.
  // Everything the body writer appends to the story's parent is committed
  // in order in the same way, which keeps the document order.
  p->Commit();
  CommitClosedTables();

  if (mode_ == kModeBody && sectionEnd_ != 0 && paragraph_.wEnd == sectionEnd_) WriteSectionBreak();
}

void CFExport::WriteSectionBreak() {
  // A further paragraph carries the section's properties.
  if (currentEntry_ < pageEntries_.size()) {
    CDomNode* sp = W(storyParent_, elem_idx::p);
    CDomNode* spPr = W(sp, elem_idx::pPr);
    if (bodyParent_ == storyParent_) {
      if (paraStyle_ != nullptr) W(spPr, elem_idx::pStyle)->SetAttribute(u"w:val", paraStyle_->id);
      WriteParagraphProperties(spPr, nullptr);
      WriteRunProperties(W(spPr, elem_idx::rPr), charFormat_, nullptr, nullptr);
    }
    WriteSectionProperties(spPr, currentEntry_);
    sp->Commit();
    sectionEnd_ = 0;
  }
}

void CFExport::AppendBreak(CDomNode* p, std::int32_t element, const char16_t* type) {
  CDomNode* run = nullptr;
  if (!pendingText_.empty()) {
    WriteTextRun(p, pendingText_, &run);
  } else {
    run = StartRun(p);
  }
  lastRun_ = run;
  CDomNode* e = W(run, element);
  if (type != nullptr) e->SetAttribute(u"w:type", type);
}

void CFExport::SwitchField() {
  if (run_.wFieldId == openField_ || runContinuesField_) return;
  WriteTextRun(runParent_, pendingText_, &lastRun_);
  if (openField_ != 0) {
    EndField(runParent_);
    FieldEndSdt();
  }
  openFieldKind_ = run_.bFieldKind;
  openField_ = run_.wFieldId;
  if (openField_ != 0) WriteFieldStart(runParent_);
}

void CFExport::WriteCharacters(bool lastInBlock) {
  // Runs go into runParent_: the w:p, or the w:sdtContent of a run control.
  const std::u16string_view text = reader_.Text();
  const std::size_t runCount = reader_.RunCount();
  const DWORD end = paragraph_.wEnd;
  for (;;) {
    // Run boundaries.  An empty run is stepped over once its field is
    // switched: it may carry a field without text, which opens and ends
    // there.
    while (nextRunStart_ != 0 && position_ >= nextRunStart_) {
      if (runIndex_ < runCount) {
        WriteTextRun(runParent_, pendingText_, &lastRun_);
        SelectCharacterFormat(runIndex_);
        ++runIndex_;
        runContinuesField_ = false;
        nextRunStart_ = static_cast<DWORD>(run_.wStart) + run_.wLength;
        SwitchField();
        RunBoundarySdt(true);
        if (nextRunStart_ <= position_) continue;
      } else {
        // No run is left: the rest of the block belongs to none, unless an
        // open field goes on into the next block.
        nextRunStart_ = 0;
        run_.wStart = static_cast<WORD>(position_);
        if (openField_ != 0 && lastInBlock && blocksLeft_ != 0 && ContinuesInNextBlock(0)) {
          run_.wLength = 1;
          runContinuesField_ = true;
        } else {
          run_.wLength = 0;
          run_.wFieldId = 0;
          run_.bFieldFlags = 0;
          run_.bFieldKind = 0;
        }
      }
      break;
    }
    SwitchField();
    RunBoundarySdt(false);
    if (position_ == 0 || position_ > text.size()) break;
    const DWORD at = position_;
    const char16_t c = text[at - 1];
    ++consumed_;
    ++position_;
    if (position_ > end) break;  // the paragraph mark
    WriteBookmarks(runParent_, pendingText_, false);
    if (flags_ & kSuppressResult) {
      if (c == hb::kChObject) SkipNextObject();
      continue;
    }
    switch (c) {
      case hb::kChObject:
        WriteTextRun(runParent_, pendingText_, &lastRun_);
        WriteNextObject(runParent_);
        break;
      case hb::kChTab:
        pendingText_.push_back(c);
        break;
      case hb::kChLineBreak:
        if (skipBreakAt_ == at) {
          skipBreakAt_ = 0;
        } else {
          AppendBreak(runParent_, elem_idx::br, u"textWrapping");
        }
        break;
      case hb::kChPageBreak:
        AppendBreak(runParent_, elem_idx::br, u"page");
        break;
      case hb::kChColumnBreak:
        AppendBreak(runParent_, elem_idx::br, u"column");
        break;
      case 30:
      case hb::kChSoftHyphen:
        AppendBreak(runParent_, elem_idx::softHyphen, nullptr);
        break;
      default:
        if (c < 32 || (c >= 0x202A && c <= 0x202E)) break;
        if (IsHighSurrogate(c)) {
          const bool pair = position_ < end && position_ <= text.size() &&
                            IsLowSurrogate(text[position_ - 1]);
          // A pair whose low half starts the next run: the high half goes,
          // the low one becomes a space in that run.
          if (pair && nextRunStart_ == position_) break;
          if (pair) {
            pendingText_.push_back(c);
            pendingText_.push_back(text[position_ - 1]);
            ++position_;
            ++consumed_;
            break;
          }
          pendingText_.push_back(u' ');
          break;
        }
        if (IsLowSurrogate(c)) {
          pendingText_.push_back(u' ');
          break;
        }
        pendingText_.push_back(c);
    }
  }
}
