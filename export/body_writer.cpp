// The body writer: the paragraphs and runs of a story's text blocks as
// w:p / w:r / w:t, with breaks, soft hyphens and section breaks.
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

void CFExport::WriteEmptyParagraph(CDomNode* parent) {
  if (parent == nullptr) return;
  paraStyle_ = StyleByNumber(1);
  CDomNode* p = W(parent, elem_idx::p);
  CDomNode* pPr = W(p, elem_idx::pPr);
  WriteParagraphMarkSize(pPr, paraStyle_ ? paraStyle_->charFormat.sHeight : -240);
}

void CFExport::WriteDocumentPart(CDomNode* parent, WORD mode) {
  mode_ = mode;
  CDomNode* target = parent;
  CDomNode* root = nullptr;
  const BYTE* first = nullptr;
  const BYTE* limit = nullptr;
  UINT blocks = 0;
  if (parent == nullptr) {
    if (documentTree_ == nullptr) return;
    documentTree_->CreateRoot(elem_idx::document, kW, WUri(), StoryNamespaces(), kStoryIgnorable);
    root = documentTree_->Root();
    if (pageColor_ != hb::kColorNone) {
      CDomNode* bg = W(root, elem_idx::background);
      bg->SetAttribute(u"w:color", FormatColorHex(pageColor_));
    }
    target = W(root, elem_idx::body);
    first = layout_.blocks.empty() ? nullptr : layout_.blocks.front();
    limit = layout_.end;
    blocks = static_cast<UINT>(layout_.blocks.size());
  } else if (frame_ != nullptr) {
    HB_DOC_HEADER h = hb::LoadRecord<HB_DOC_HEADER>(frame_->block);
    first = frame_->block + h.dwFirstBlock;
    limit = frame_->block + frame_->blockSize;
    blocks = h.wBlockCount;
  }
  if (blocks == 0) ThrowFilterError(flt::error::kGeneralFailure);
  WriteBody(target, blocks, first, limit, 0);
  if (root != nullptr) root->Finish();
}

void CFExport::StartBlockSections(bool lastBlock) {
  breakAfter_.clear();
  breakAtBlockEnd_ = false;
  if (mode_ != kModeBody) return;
  for (const FE_PAGE_ENTRY& e : pageEntries_) {
    if (e.blockNumber == blockNumber_ && e.nodeIndex >= 2 && e.nodeIndex - 2 < reader_.NodeCount()) {
      breakAfter_.push_back(reader_.Node(e.nodeIndex - 2).wLast);
    }
    if (!lastBlock && e.blockNumber == blockNumber_ + 1 && e.nodeIndex == 1) {
      breakAtBlockEnd_ = true;
    }
  }
  std::sort(breakAfter_.begin(), breakAfter_.end());
}

void CFExport::WriteBody(CDomNode* parent, UINT blocks, const BYTE* firstBlock, const BYTE* limit,
                         UINT /*pageEntry*/) {
  if (parent == nullptr || firstBlock == nullptr) return;
  const BYTE* next = firstBlock;
  blockNumber_ = 0;
  if (mode_ == kModeBody) currentEntry_ = 1;
  for (UINT b = 0; b < blocks; ++b) {
    DWORD options = 0;
    reader_.Parse(next, limit, options);
    next = reader_.View().pNext;
    ++blockNumber_;
    const bool last = b + 1 == blocks;
    AddDocumentFonts();
    StartBlockSections(last);
    consumed_ = 0;
    runIndex_ = 0;
    nextRunStart_ = 1;
    WORD paragraphs = reader_.ParagraphCount();
    if (!last && paragraphs > 0) --paragraphs;
    for (std::size_t i = 0; i < paragraphs; ++i) WriteParagraph(parent, i, i + 1 == paragraphs);
    if (mode_ == kModeBody) {
      // A section that ends on the block's unwritten closing paragraph ends
      // after the last paragraph written.
      for (; !breakAfter_.empty() && currentEntry_ < pageEntries_.size(); ++currentEntry_) {
        breakAfter_.erase(breakAfter_.begin());
        CDomNode* p = W(parent, elem_idx::p);
        WriteSectionProperties(W(p, elem_idx::pPr), currentEntry_);
        p->Commit();
      }
      breakAfter_.clear();
      if (last && reader_.NodeCount() != 0) {
        WriteSectionProperties(parent, currentEntry_);
      } else if (!last && breakAtBlockEnd_ && currentEntry_ < pageEntries_.size()) {
        CDomNode* p = W(parent, elem_idx::p);
        CDomNode* pPr = W(p, elem_idx::pPr);
        WriteSectionProperties(pPr, currentEntry_);
        p->Commit();
        ++currentEntry_;
      }
    }
    blockFonts_.clear();
  }
}

void CFExport::WriteParagraph(CDomNode* parent, std::size_t i, bool /*lastInBlock*/) {
  std::u16string pending;
  SelectParagraphFormat(i);
  CDomNode* p = W(parent, elem_idx::p);
  CDomNode* pPr = W(p, elem_idx::pPr);
  if (paraStyle_ != nullptr) {
    W(pPr, elem_idx::pStyle)->SetAttribute(u"w:val", paraStyle_->id);
  }
  WriteParagraphProperties(pPr, nullptr);
  CDomNode* lastRun = nullptr;
  WriteCharacters(p, paragraph_, pending, lastRun);
  WriteTextRun(p, pending, &lastRun);
  WriteRunProperties(W(pPr, elem_idx::rPr), charFormat_, nullptr, nullptr);
  // The finished paragraph is written out now and its nodes and elements
  // are released, so that a long story is held as text, not as a tree.
  // Everything the body writer appends to the story's parent is committed
  // in order in the same way, which keeps the document order.
  p->Commit();

  // Section break after this paragraph.
  if (mode_ == kModeBody) {
    bool breakHere = false;
    while (!breakAfter_.empty() && paragraph_.wEnd >= breakAfter_.front()) {
      breakAfter_.erase(breakAfter_.begin());
      breakHere = true;
    }
    if (breakHere && currentEntry_ < pageEntries_.size()) {
      CDomNode* sp = W(parent, elem_idx::p);
      CDomNode* spPr = W(sp, elem_idx::pPr);
      if (paraStyle_ != nullptr) W(spPr, elem_idx::pStyle)->SetAttribute(u"w:val", paraStyle_->id);
      WriteParagraphProperties(spPr, nullptr);
      WriteRunProperties(W(spPr, elem_idx::rPr), charFormat_, nullptr, nullptr);
      WriteSectionProperties(spPr, currentEntry_);
      sp->Commit();
      ++currentEntry_;
    }
  }
}

void CFExport::AppendBreak(CDomNode* p, std::u16string& pending, CDomNode*& lastRun,
                           std::int32_t element, const char16_t* type) {
  CDomNode* run = nullptr;
  if (!pending.empty()) {
    WriteTextRun(p, pending, &run);
  } else {
    run = StartRun(p);
  }
  lastRun = run;
  CDomNode* e = W(run, element);
  if (type != nullptr) e->SetAttribute(u"w:type", type);
}

void CFExport::WriteCharacters(CDomNode* p, const HB_PARAGRAPH& para, std::u16string& pending,
                               CDomNode*& lastRun) {
  const std::u16string_view text = reader_.Text();
  const std::size_t runCount = reader_.RunCount();
  for (DWORD pos = para.wStart; pos != 0 && pos <= para.wEnd; ++pos) {
    // Run boundaries (empty runs are stepped over).
    while (nextRunStart_ != 0 && pos >= nextRunStart_) {
      if (runIndex_ < runCount) {
        WriteTextRun(p, pending, &lastRun);
        SelectCharacterFormat(runIndex_);
        ++runIndex_;
        nextRunStart_ = static_cast<DWORD>(run_.wStart) + run_.wLength;
        if (nextRunStart_ <= pos) continue;
      } else {
        nextRunStart_ = 0;
      }
      break;
    }
    if (pos == para.wEnd) break;  // the paragraph mark
    if (pos == 0 || pos > text.size()) break;
    ++consumed_;
    const char16_t c = text[pos - 1];
    switch (c) {
      case hb::kChObject:
        // Inline objects are written by the object writers; none here.
        break;
      case hb::kChTab:
        pending.push_back(c);
        break;
      case hb::kChLineBreak:
        AppendBreak(p, pending, lastRun, elem_idx::br, u"textWrapping");
        break;
      case hb::kChPageBreak:
        AppendBreak(p, pending, lastRun, elem_idx::br, u"page");
        break;
      case hb::kChColumnBreak:
        AppendBreak(p, pending, lastRun, elem_idx::br, u"column");
        break;
      case 30:
      case hb::kChSoftHyphen:
        AppendBreak(p, pending, lastRun, elem_idx::softHyphen, nullptr);
        break;
      default:
        if (c < 32 || (c >= 0x202A && c <= 0x202E)) break;
        if (IsHighSurrogate(c)) {
          const bool pair = pos < para.wEnd && pos < text.size() && IsLowSurrogate(text[pos]);
          if (pair && nextRunStart_ == pos + 1) {
            break;  // the low half starts the next run and becomes a space there
          }
          if (pair) {
            pending.push_back(c);
            pending.push_back(text[pos]);
            ++pos;
            ++consumed_;
            break;
          }
          pending.push_back(u' ');
          break;
        }
        if (IsLowSurrogate(c)) {
          pending.push_back(u' ');
          break;
        }
        pending.push_back(c);
    }
  }
}
