// Reading the host document before anything is written: settings record,
// document record, style records, sections and the page entries over the
// main text blocks.
#include <array>
#include <algorithm>
#include <cstring>
#include <vector>

#include "export/cfexport.h"
#include "runtime/error.h"
#include "runtime/memory.h"
#include "runtime/uri.h"

namespace {

// Page slot k takes record slot kRecordSlot[k].
constexpr int kRecordSlot[hb::kSlotCount] = {4, 0, 5, 2, 1, 3};

bool IsRealStory(const FE_PAGE_SLOT& s) { return s.kind == FE_PAGE_SLOT::kStory; }

// The UTF-16 text of a string area of the document record: true when a NUL
// ends it inside the area (it is then shorter than half the area's bytes).
bool MeasureRecordText(const BYTE* p, std::size_t bytes, std::u16string& out) {
  out.clear();
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    const char16_t c = static_cast<char16_t>(hb::LoadU16(p + i));
    if (c == 0) return true;
    out.push_back(c);
  }
  out.clear();
  return false;
}

}  // namespace

void CFExport::ReadDocumentSettings() {
  if (settingsPtr_ != nullptr && ReadFilterSettings(settingsPtr_, settings_)) {
    haveSettings_ = true;
    pageWidth_ = settings_.lPageWidth;
    pageHeight_ = settings_.lPageHeight;
    marginLeft_ = settings_.sMarginLeft;
    marginTop_ = settings_.sMarginTop;
    marginRight_ = settings_.sMarginRight;
    marginBottom_ = settings_.sMarginBottom;
    pageColor_ = settings_.crPage;
    settingsFlags_ = settings_.dwFlags;
    ReadDocumentInfo(settings_, docInfo_);
  }
  // The document path: the settings record's base path, else the document
  // record's.
  std::u16string path;
  if (haveSettings_ && settings_.pszBasePath != 0) {
    const auto* text = reinterpret_cast<const char16_t*>(static_cast<std::uintptr_t>(settings_.pszBasePath));
    const std::int64_t length = SafeWcsLen(text);
    if (length > 0) path.assign(text, static_cast<std::size_t>(length));
  }

  const CDocDataView& doc = layout_.docData;
  if (doc.valid) {
    const std::size_t headBytes = std::min<std::size_t>(doc.head.wHeadSize, sizeof(HB_DOCDATA_HEAD));
    std::memcpy(&docHead_, &doc.head, headBytes);
    ReadHostStyles(doc);
    if (doc.head.wNameCount != 0) LoadDocDataNames(doc.image, docNames_);
    if (pageWidth_ == 0) pageWidth_ = doc.head.lPageWidth;
    if (pageHeight_ == 0) pageHeight_ = doc.head.lPageHeight;
    if (marginLeft_ < 0) marginLeft_ = doc.head.sMarginLeft;
    if (marginTop_ < 0) marginTop_ = doc.head.sMarginTop;
    if (marginRight_ < 0) marginRight_ = doc.head.sMarginRight;
    if (marginBottom_ < 0) marginBottom_ = doc.head.sMarginBottom;
    if (pageColor_ == hb::kColorNone || !haveSettings_) pageColor_ = doc.head.crPage;
    // Title and base path: taken only when a NUL ends them inside their
    // bytes; an empty title still counts as one.
    const BYTE* title = doc.image + doc.head.wHeadSize;
    const BYTE* basePath = title + doc.head.wTitleBytes;
    std::u16string text;
    if ((docInfo_.presence & hb::kHasTitle) == 0 && doc.head.wTitleBytes > 2 &&
        MeasureRecordText(title, doc.head.wTitleBytes, text)) {
      docInfo_.title = text;
      docInfo_.presence |= hb::kHasTitle;
    }
    if (path.empty() && doc.head.wBasePathBytes > 2 &&
        MeasureRecordText(basePath, doc.head.wBasePathBytes, text) && !text.empty()) {
      path = text;
    }
  }
  SetUriBase(documentPath_, std::move(path), kSplitStrict | kSplitAppendSlash);
  sections_ = layout_.sections;

  if (pageWidth_ <= 0) pageWidth_ = 12240;
  if (pageHeight_ <= 0) pageHeight_ = 15840;
  if (marginLeft_ < 0) marginLeft_ = 1800;
  if (marginTop_ < 0) marginTop_ = 1440;
  if (marginRight_ < 0) marginRight_ = 1800;
  if (marginBottom_ < 0) marginBottom_ = 1440;
  if (std::int64_t{pageWidth_} - marginRight_ - marginLeft_ <= 0) marginLeft_ = marginRight_ = 0;
  if (std::int64_t{pageHeight_} - marginTop_ - marginBottom_ <= 0) marginTop_ = marginBottom_ = 0;
  switch (pageColor_) {
    case hb::kColorAuto:
    case hb::kColorNoBack:
    case hb::kColorNone:
    case hb::kColorAutoImport:
      pageColor_ = hb::kColorNone;
      break;
    default:
      pageColor_ &= 0x00FFFFFFu;
  }
  // The hyperlink base is the document path as the host takes a path.
  if (documentPath_.present()) {
    docInfo_.hyperlinkBase = HostPathOf(documentPath_);
    docInfo_.presence |= hb::kHasHyperlinkBase;
  }
}

void CFExport::ReadHostStyles(const CDocDataView& doc) {
  styles_.clear();
  styles_.reserve(doc.styles.size());
  for (const HB_RECORD_REF& ref : doc.styles) {
    if (ref.size < sizeof(HB_STYLE)) ThrowFilterError(flt::error::kGeneralFailure);
    const HB_STYLE r = hb::LoadRecord<HB_STYLE>(ref.p);
    if (ref.size < sizeof(HB_STYLE) + std::size_t{r.wNameBytes}) {
      ThrowFilterError(flt::error::kGeneralFailure);
    }
    FE_STYLE s;
    s.type = r.wType;
    s.parent = r.sBasedOn;
    s.charFormat = r.charFormat;
    s.vertPos = r.sVertPos;
    s.color = r.crText;
    s.shading = r.crShading;
    s.paraFormat = r.paraFormat;
    s.next = r.sNext;
    s.mask = r.dwAttributeMask;
    const BYTE* name = ref.p + sizeof(HB_STYLE);
    for (std::size_t i = 0; i + 1 < r.wNameBytes; i += 2) {
      const char16_t c = static_cast<char16_t>(hb::LoadU16(name + i));
      if (c == 0) break;
      s.name.push_back(c);
    }
    s.id = s.name;
    // The style's paragraph format as the writers compare it.
    HB_PARA_FORMAT& pf = s.paraFormat.base;
    pf.wFlags &= 0xC7FB;
    if (pf.wFlags & hb::kPfWidowMask) pf.wFlags |= hb::kPfWidowMask;
    if (pf.wBorderFlags & hb::kPbColours) {
      const COLORREF border = s.paraFormat.ext.crBorder;
      const COLORREF shading = s.paraFormat.ext.crShading;
      s.borderColor = border >= 0x1000000u ? hb::kColorAutoImport : border;
      s.shadingColor = shading >= 0x1000000u ? hb::kColorAutoImport : shading;
    }
    styles_.push_back(std::move(s));
  }
}

void CFExport::ReadHostDocument() {
  pageEntries_.clear();
  const UINT sectionCount = static_cast<UINT>(sections_.size());
  bool anyNodes = false;
  WORD previousSection = 0;
  // Where each section's linked header or footer story lives, per slot,
  // resolved once for all sections when a slot first needs it (a walk of the
  // link chain per page entry would cost the square of the section count).
  std::array<std::vector<std::int32_t>, hb::kSlotCount> owners;
  for (std::size_t b = 0; b < layout_.blocks.size(); ++b) {
    CHostBlockReader block;
    DWORD options = 0;
    block.Parse(layout_.blocks[b], layout_.end, options);
    const UINT nodes = block.NodeCount();
    struct NodeRef {
      WORD section;
      UINT index;
      WORD first, last;
    };
    std::vector<NodeRef> list;
    if (nodes == 0) {
      if (anyNodes) ThrowFilterError(flt::error::kInvalidContent);
      // A document without nodes is one section: the first record.
      if (sections_.empty()) sections_.push_back(CHostSectionEntry{});
      sections_.resize(1);
      for (auto& o : owners) o.clear();
      list.push_back({1, 1, 1, static_cast<WORD>(block.View().nChars + 1)});
    } else {
      anyNodes = true;
      for (UINT j = 0; j < nodes; ++j) {
        const HB_BLOCK_NODE n = block.Node(j);
        list.push_back({n.wSection, j + 1, n.wFirst, n.wLast});
      }
      if (list[0].first != 1 || list[0].last == 0) ThrowFilterError(flt::error::kInvalidContent);
    }
    const UINT count = static_cast<UINT>(sections_.size());
    for (std::size_t j = 0; j < list.size(); ++j) {
      const NodeRef& n = list[j];
      if (n.section == 0 || n.section > count) ThrowFilterError(flt::error::kInvalidContent);
      if (j == 0 && b > 0 && n.section == previousSection) continue;  // continues
      FE_PAGE_ENTRY e;
      if (!pageEntries_.empty() && j > 0 && list[j - 1].section == n.section) {
        e = pageEntries_.back();
      } else {
        const CHostSectionEntry& s = sections_[n.section - 1];
        e.section = s;
        e.sectionNumber = n.section;
        const LONG width = s.head.lPageWidth, height = s.head.lPageHeight;
        const SHORT left = s.head.sMarginLeft, top = s.head.sMarginTop;
        const SHORT right = s.head.sMarginRight, bottom = s.head.sMarginBottom;
        // A width or height that is not positive counts as none.
        e.width = width > 0 ? width : pageWidth_;
        e.height = height > 0 ? height : pageHeight_;
        e.left = left >= 0 ? left : marginLeft_;
        e.top = top >= 0 ? top : marginTop_;
        e.right = right >= 0 ? right : marginRight_;
        e.bottom = bottom >= 0 ? bottom : marginBottom_;
        e.textWidth = static_cast<LONG>(std::max<std::int64_t>(
            std::int64_t{e.width} - e.right - e.left, 0));
        if (e.textWidth < 1) {
          e.textWidth = e.width;
          e.left = e.right = 0;
        }
        e.textHeight = static_cast<LONG>(std::max<std::int64_t>(
            std::int64_t{e.height} - e.top - e.bottom, 0));
        if (e.textHeight < 1) {
          e.textHeight = e.height;
          e.top = e.bottom = 0;
        }
        const WORD parts = s.head.wParts;
        const bool firstHeader = (parts & 0x2) && !(parts & 0x1) && !(parts & 0x80);
        const bool firstFooter = (parts & 0x8) && !(parts & 0x4) && !(parts & 0x8000);
        const SHORT headerFirst = s.head.sHeaderDistFirst, header = s.head.sHeaderDist;
        const SHORT footerFirst = s.head.sFooterDistFirst, footer = s.head.sFooterDist;
        e.headerDist = firstHeader ? headerFirst : header;
        e.footerDist = firstFooter ? footerFirst : footer;
        if (e.headerDist < 0) e.headerDist = 567;
        if (e.footerDist < 0) e.footerDist = 567;
        if (s.head.dwFlags & hb::kSfRestartPages) e.flags |= FE_PAGE_ENTRY::kPageStart;
        for (int k = 0; k < hb::kSlotCount; ++k) {
          const int rs = kRecordSlot[k];
          const CHostSectionSlot& slot = s.slots[rs];
          FE_PAGE_SLOT& out = e.slots[k];
          if (slot.link == 0 || slot.link == n.section) {
            if (slot.pStory != nullptr && slot.link == 0) {
              out.kind = FE_PAGE_SLOT::kStory;
              out.story = slot.pStory;
            } else if (!pageEntries_.empty() && (s.head.dwFlags & hb::TakeOverFlag(rs))) {
              out = pageEntries_.back().slots[k];
              out.relationship = 0;
            }
          } else {
            if (owners[rs].size() != sections_.size()) owners[rs] = ResolveSectionLinks(sections_, rs);
            const std::int32_t owner = owners[rs][n.section - 1];
            if (owner > 0 && static_cast<UINT>(owner) <= count &&
                sections_[owner - 1].slots[rs].pStory != nullptr) {
              out.kind = FE_PAGE_SLOT::kStory;
              out.story = sections_[owner - 1].slots[rs].pStory;
            }
          }
        }
        if (e.slots[4].kind != FE_PAGE_SLOT::kNone || e.slots[5].kind != FE_PAGE_SLOT::kNone) {
          e.flags |= FE_PAGE_ENTRY::kFirstPage;
        }
        if (e.slots[0].kind != FE_PAGE_SLOT::kNone || e.slots[2].kind != FE_PAGE_SLOT::kNone) {
          flags_ |= kEvenOdd;
        }
      }
      e.blockNumber = static_cast<UINT>(b + 1);
      e.nodeIndex = n.index;
      for (FE_PAGE_SLOT& slot : e.slots) slot.relationship = 0;
      pageEntries_.push_back(e);
    }
    previousSection = list.back().section;
    if (nodes == 0) break;  // a node-less block stands for the whole document
  }
  if (pageEntries_.empty()) ThrowFilterError(flt::error::kInvalidContent);
  (void)sectionCount;

  // Story clean-up.  Section numbers and flags stay as they are here, so the
  // entry after each entry's run of its section and the next first-page
  // entry are found once, from the back: a document of many entries of one
  // section costs their number, not its square.
  const std::size_t n = pageEntries_.size();
  std::vector<std::size_t> nextSection(n + 1, n), nextFirstPage(n + 1, n);
  for (std::size_t h = n; h-- > 0;) {
    const bool sameNext = h + 1 < n && pageEntries_[h + 1].sectionNumber == pageEntries_[h].sectionNumber;
    nextSection[h] = sameNext ? nextSection[h + 1] : h + 1;
    nextFirstPage[h] = h + 1 < n && (pageEntries_[h + 1].flags & FE_PAGE_ENTRY::kFirstPage) ? h + 1 : nextFirstPage[h + 1];
  }
  for (std::size_t h = 0; h < n; ++h) {
    FE_PAGE_ENTRY& e = pageEntries_[h];
    // Later entries of the same section write no stories of their own.  The
    // following entry is cleared here, each one after it by its predecessor:
    // what an entry marks on a later entry of its run is cleared again
    // before that entry is reached, as is any mark but its predecessor's.
    if (h + 1 < n && pageEntries_[h + 1].sectionNumber == e.sectionNumber) {
      for (FE_PAGE_SLOT& s : pageEntries_[h + 1].slots) s = FE_PAGE_SLOT{};
    }
    FE_PAGE_ENTRY* next = nextSection[h] < n ? &pageEntries_[nextSection[h]] : nullptr;
    for (int k : {1, 3}) {
      if (IsRealStory(e.slots[k]) && next && next->slots[k].kind == FE_PAGE_SLOT::kNone) {
        next->slots[k].kind = FE_PAGE_SLOT::kEmpty;
      }
    }
    if (flags_ & kEvenOdd) {
      for (int k : {0, 2}) {
        if (!IsRealStory(e.slots[k]) && IsRealStory(e.slots[k + 1])) e.slots[k] = e.slots[k + 1];
        if (IsRealStory(e.slots[k]) && next && next->slots[k].kind == FE_PAGE_SLOT::kNone) {
          next->slots[k].kind = FE_PAGE_SLOT::kEmpty;
        }
      }
    }
    if (e.flags & FE_PAGE_ENTRY::kFirstPage) {
      for (int k : {4, 5}) {
        const int plain = k == 4 ? 1 : 3;
        if (!IsRealStory(e.slots[k]) && IsRealStory(e.slots[plain])) e.slots[k] = e.slots[plain];
        const std::size_t g = nextFirstPage[h];
        if (g < n && pageEntries_[g].slots[k].kind == FE_PAGE_SLOT::kNone) {
          pageEntries_[g].slots[k].kind = FE_PAGE_SLOT::kEmpty;
        }
      }
    } else {
      e.slots[4] = FE_PAGE_SLOT{};
      e.slots[5] = FE_PAGE_SLOT{};
    }
  }
  // A story that repeats the nearest earlier one in its slot is written once.
  for (int k = 0; k < hb::kSlotCount; ++k) {
    const FE_PAGE_SLOT* last = nullptr;
    for (FE_PAGE_ENTRY& e : pageEntries_) {
      FE_PAGE_SLOT& s = e.slots[k];
      if (s.kind == FE_PAGE_SLOT::kNone) continue;
      if (last && last->kind == s.kind && last->story == s.story) {
        s = FE_PAGE_SLOT{};
        continue;
      }
      last = &s;
    }
  }
  // Page-number start: the first page-number field in the stories of the
  // entries from the restart entry on gives the start value.
  FE_PAGE_ENTRY* restart = &pageEntries_.front();
  for (FE_PAGE_ENTRY& e : pageEntries_) {
    if (e.flags & FE_PAGE_ENTRY::kPageStart) restart = &e;
    if (restart->flags & FE_PAGE_ENTRY::kStartLooked) continue;
    for (const FE_PAGE_SLOT& slot : e.slots) {
      if (slot.kind != FE_PAGE_SLOT::kStory) continue;
      CHostBlockReader story;
      DWORD options = 0;
      story.Parse(slot.story, layout_.end, options);
      bool found = false;
      for (const HB_RECORD_REF& f : story.Fields()) {
        if (f.size >= sizeof(HB_FIELD) && f.p[2] == hb::kFieldPageNumber) {
          const LONG start = hb::LoadU16(f.p + 6);
          if (!(restart->flags & FE_PAGE_ENTRY::kPageStart) || restart->pageStart != start) {
            restart->pageStart = start;
            restart->flags |= FE_PAGE_ENTRY::kPageStart;
          }
          found = true;
          break;
        }
      }
      if (found) {
        restart->flags |= FE_PAGE_ENTRY::kStartLooked;
        break;
      }
    }
  }
  // A restart without a page-number field to give its value starts at 1.
  for (FE_PAGE_ENTRY& e : pageEntries_) {
    if ((e.flags & FE_PAGE_ENTRY::kPageStart) && e.pageStart <= 0) e.pageStart = 1;
  }
  currentEntry_ = 1;
  unconsumedEntries_ = static_cast<UINT>(pageEntries_.size());
}

void CFExport::PointAtStory(const BYTE* first, const BYTE* limit, UINT blocks) {
  reader_.Reset();
  lookAhead_.Reset();
  flags_ &= ~kLookAhead;
  nextBlock_ = first;
  blockLimit_ = limit;
  blocksLeft_ = first != nullptr ? blocks : 0;
  blockNumber_ = 0;
}

void CFExport::NextTextBlock(DWORD options) {
  if (blocksLeft_ == 0) return;
  --blocksLeft_;
  ++blockNumber_;
  if (flags_ & kLookAhead) {
    // A look-ahead parsed without its names is parsed again with them.
    if ((options & CHostBlockReader::kCollectNames) && lookAhead_.View().nNames != 0 &&
        !lookAhead_.NamesCollected()) {
      lookAhead_.Parse(lookAhead_.View().pBlock, blockLimit_, options);
    }
    reader_.CopyFrom(lookAhead_);
    if (blocksLeft_ != 0) {
      DWORD lookOptions = options;
      lookAhead_.Parse(reader_.View().pNext, blockLimit_, lookOptions);
    } else {
      lookAhead_.Reset();
      flags_ &= ~kLookAhead;
    }
  } else {
    reader_.Parse(nextBlock_, blockLimit_, options);
    if (blocksLeft_ != 0) {
      DWORD lookOptions = options;
      lookAhead_.Parse(reader_.View().pNext, blockLimit_, lookOptions);
      flags_ |= kLookAhead;
    }
  }
  nextBlock_ = reader_.View().pNext;
}

bool CFExport::ContinuesInNextBlock(WORD id) {
  const WORD key = id != 0 ? id : openField_;
  if (key == 0 || blocksLeft_ == 0 || reader_.View().pNext == nullptr) return false;
  if (!lookAhead_.IsParsed() || lookAhead_.View().pBlock != reader_.View().pNext) {
    // Parsed for the question only: NextTextBlock parses it again.
    DWORD options = 0;
    lookAhead_.Parse(reader_.View().pNext, blockLimit_, options);
  }
  return lookAhead_.RunCount() != 0 && lookAhead_.Run(0).wFieldId == key;
}

void CFExport::SetBlockNodeEnd(UINT node, WORD position) {
  UINT first = 0, last = 0;
  reader_.SetNodeEnd(node, position, first, last);
  if (first == 0) return;
  for (FE_PAGE_ENTRY& e : pageEntries_) {
    if (e.blockNumber != blockNumber_ || e.nodeIndex < first || e.nodeIndex > last) continue;
    if (e.flags & FE_PAGE_ENTRY::kConsumed) continue;
    e.flags |= FE_PAGE_ENTRY::kConsumed;
    if (unconsumedEntries_ != 0) --unconsumedEntries_;
  }
}
