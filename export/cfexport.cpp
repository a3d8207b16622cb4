// The export driver: arguments, the fixed sequence of the export, the
// package's parts and the hand-over of the archive to memory or a file.
#include "export/cfexport.h"

#include <cstring>

#include "platform/fileio.h"
#include "platform/globalmem.h"
#include "runtime/error.h"
#include "xml/name_tables.h"

namespace {

[[maybe_unused]] constexpr std::int32_t kNsW = ns_idx::kWordMain;

}  // namespace

CFExport::CFExport(HGLOBAL document, HANDLE file, HGLOBAL* out, void* settings,
                   std::uint32_t* size)
    : host_(document), file_(file), outCell_(out), settingsPtr_(settings), sizeCell_(size) {
  root_ = this;
  Reset();
}

CFExport::~CFExport() {
  host_.Unlock();
  // The package block is freed by its holder unless it was handed over.
}

void CFExport::Reset() {
  packageSize_ = 0;
  documentTree_ = nullptr;
  header_ = HB_DOC_HEADER{};
  mode_ = kModeBody;
  PointAtStory(nullptr, nullptr, 0);
  consumed_ = 0;
  blockNumber_ = 0;
  paragraph_ = HB_PARAGRAPH{};
  paragraphExt_ = HB_PARAGRAPH_EXT{};
  run_ = HB_CHAR_RUN{};
  runExt_ = HB_CHAR_RUN_EXT{};
  charFormat_ = HB_CHAR_FORMAT_FULL{};
  pageEntries_.clear();
  currentEntry_ = 0;
  pageColor_ = hb::kColorNone;
  InitDocDataHead(docHead_);
  docHead_.wHeadSize = 48;
  marginLeft_ = marginTop_ = marginRight_ = marginBottom_ = -1;
  pageWidth_ = pageHeight_ = 0;
  SetDefaultTabStops(1134);
  paraStyle_ = nullptr;
  symbolFont_ = 0;
  blockFonts_.clear();
}

const std::vector<FR_NAMESPACE>& CFExport::StoryNamespaces() {
  static const std::vector<FR_NAMESPACE> kList = [] {
    const std::int32_t order[] = {ns_idx::kRelationships,      ns_idx::kWordprocessingDrawing,
                                  ns_idx::kVml,                ns_idx::kOffice,
                                  ns_idx::kOfficeWord,         ns_idx::kWordprocessingCanvas,
                                  ns_idx::kWordprocessingGroup, ns_idx::kWordprocessingShape,
                                  ns_idx::kMarkupCompatibility, ns_idx::kWord2010,
                                  ns_idx::kWord2012,           ns_idx::kQz19,
                                  ns_idx::kQz23};
    std::vector<FR_NAMESPACE> v;
    for (std::int32_t i : order) v.push_back(NamespaceTable[i]);
    return v;
  }();
  return kList;
}

std::u16string CFExport::FormatRelationshipId(std::int64_t number) {
  return ::FormatRelationshipId(number);
}

void CFExport::SetDefaultTabStops(LONG interval) {
  // An interval with no multiple below the end mark gives no default tabs.
  tabInterval_ = interval > 0 && interval < hb::kTabStopEnd ? interval : 0;
}

CLumDomTree* CFExport::CreatePart(std::u16string_view name, std::int32_t contentType,
                                  std::int64_t* relationshipNumber) {
  if (relationshipNumber) *relationshipNumber = 0;
  CExportPackage* package = Package();
  if (package == nullptr) return nullptr;
  std::int32_t relType = -1;
  bool fromDocument = true;
  switch (contentType) {
    case ct_idx::kCustomPropertiesPlusXml: relType = rt_idx::kCustomProperties; fromDocument = false; break;
    case ct_idx::kExtendedPropertiesPlusXml: relType = rt_idx::kExtendedProperties; fromDocument = false; break;
    case ct_idx::kWmlFontTablePlusXml: relType = rt_idx::kFontTable; break;
    case ct_idx::kWmlFooterPlusXml: relType = rt_idx::kFooter; break;
    case ct_idx::kWmlHeaderPlusXml: relType = rt_idx::kHeader; break;
    case ct_idx::kWmlNumberingPlusXml: relType = rt_idx::kNumbering; break;
    case ct_idx::kWmlSettingsPlusXml: relType = rt_idx::kSettings; break;
    case ct_idx::kWmlStylesPlusXml: relType = rt_idx::kStyles; break;
    case ct_idx::kPackageCorePropertiesPlusXml: relType = rt_idx::kPackageMetadataCoreProperties; fromDocument = false; break;
    default: return nullptr;
  }
  CExportPackage::PartEntry* document = package->FindPart(u"/word/document.xml");
  if (fromDocument && document == nullptr) return nullptr;
  CExportPackage::PartEntry* part = package->CreatePart(name, contentType);
  if (part == nullptr) return nullptr;
  const std::int64_t number = package->AddRelationship(fromDocument ? document : nullptr, *part, relType);
  if (number == 0) return nullptr;
  if (relationshipNumber) *relationshipNumber = number;
  return part->tree;
}

void CFExport::OpenHostDocument() {
  const std::size_t size = host_.Handle() ? GlobalHandleSize(host_.Handle()) : 0;
  if (size <= hb::kDocHeaderSize) ThrowFilterError(flt::error::kBadInput);
  hostBase_ = static_cast<const BYTE*>(host_.Lock());
  hostSize_ = size;
  const std::int32_t headerCode = CheckDocHeader(hostBase_, hostSize_);
  if (headerCode != 0) ThrowFilterError(headerCode);
  header_ = hb::LoadRecord<HB_DOC_HEADER>(hostBase_);

  if (file_ == INVALID_HANDLE_VALUE) {
    if (outCell_ == nullptr || IsBadWriteRange(outCell_, sizeof(HGLOBAL))) {
      ThrowFilterError(flt::error::kWriteError);
    }
  } else {
    flags_ |= kToFile;
  }

  // The whole block is checked before any writer reads from it.
  const std::int32_t layoutCode = layout_.Read(hostBase_, hostSize_, true);
  if (layoutCode != 0) ThrowFilterError(layoutCode);

  ReadFirstTextBlock();
  userLcid_ = 0x0409;
  numberingTexts_.ResetWithDot();
}

void CFExport::ReadFirstTextBlock() {
  if (tabInterval_ == 0 || layout_.blocks.empty()) return;
  CHostBlockReader first;
  DWORD options = 0;
  first.Parse(layout_.blocks.front(), layout_.end, options);
  if (first.ParaFormatCount() < 2) return;
  for (std::size_t i = 0; i < first.ParaFormatCount(); ++i) {
    const HB_TAB_STOP tab = first.ParaFormat(i).aTabs[0];
    if (tab.wPos == hb::kTabStopEnd && tab.bKind != 5) {
      SetDefaultTabStops(0);
      return;
    }
  }
  // A paragraph whose tab stops are all default stops shows the document's
  // interval, else one whose own stops are followed by default stops: the
  // default stops are then written as that interval alone.
  for (std::size_t i = 0; i < first.ParaFormatCount(); ++i) {
    const LONG interval = DefaultTabInterval(first.ParaFormat(i));
    if (interval != 0) {
      SetDefaultTabStops(interval);
      return;
    }
  }
  for (std::size_t i = 0; i < first.ParaFormatCount(); ++i) {
    const HB_PARA_FORMAT format = first.ParaFormat(i);
    int count = 0;
    while (count < hb::kTabStopCount && format.aTabs[count].bKind != 5 &&
           format.aTabs[count].wPos != hb::kTabStopEnd) {
      ++count;
    }
    if (count < 2) continue;
    const LONG interval = LONG{format.aTabs[count - 1].wPos} - format.aTabs[count - 2].wPos;
    if (interval > 0 && OwnTabStopCount(format, interval) < count) {
      SetDefaultTabStops(interval);
      return;
    }
  }
}

LONG CFExport::DefaultTabInterval(const HB_PARA_FORMAT& format) {
  // The stops must be interval, 2 x interval, ... of one kind, as many as
  // fit below the end mark (at most 14), then end marks.
  const HB_TAB_STOP* tabs = format.aTabs;
  const LONG interval = tabs[0].wPos;
  const BYTE kind = tabs[0].bKind;
  if (interval <= 0 || interval >= hb::kTabStopEnd || (kind != 1 && kind != 2)) return 0;
  int k = 0;
  for (LONG pos = interval; k < hb::kTabStopCount && pos < hb::kTabStopEnd; pos += interval, ++k) {
    if (tabs[k].wPos != pos || tabs[k].bKind != kind) return 0;
  }
  for (; k < hb::kTabStopCount; ++k) {
    if (tabs[k].wPos != hb::kTabStopEnd || tabs[k].bKind == 5) return 0;
  }
  return interval;
}

int CFExport::OwnTabStopCount(const HB_PARA_FORMAT& format, LONG interval) {
  // Default stops follow a paragraph's own stops as the import adds them:
  // of the direction's default kind, from the first multiple of the
  // interval past the last own stop (28 twips of it count as reached), one
  // interval apart, while they fit.  The shortest list of own stops whose
  // default stops are exactly the rest is the list to write: a re-import
  // with the same interval adds the rest again.
  const HB_TAB_STOP* tabs = format.aTabs;
  int count = 0;
  while (count < hb::kTabStopCount && tabs[count].bKind != 5 && tabs[count].wPos != hb::kTabStopEnd) {
    ++count;
  }
  // After a right-edge stop (itself an own stop), or in a cell whose first
  // stop is decimal, nothing is added.
  if (count < hb::kTabStopCount && tabs[count].bKind == 5) return count + 1;
  if (interval <= 0 || count == 0 || tabs[0].bKind == 4) return count;
  const BYTE kind = (format.wFlags & hb::kPfRightToLeft) ? 2 : 1;
  for (int own = 0; own < count; ++own) {
    LONG pos = own == 0 ? interval : ((LONG{tabs[own - 1].wPos} + 28) / interval + 1) * interval;
    int k = own;
    for (; k < hb::kTabStopCount && pos > 0 && pos < hb::kTabStopEnd; ++k, pos += interval) {
      if (k >= count || tabs[k].wPos != pos || tabs[k].bKind != kind) break;
    }
    const bool filled = k == hb::kTabStopCount || pos <= 0 || pos >= hb::kTabStopEnd;
    if (k == count && filled) return own;
  }
  return count;
}

void CFExport::BeginDocument() {
  OpenHostDocument();
  package_ = std::make_unique<CExportPackage>();
  CExportPackage::PartEntry* document =
      package_->CreatePart(u"/word/document.xml", ct_idx::kWmlDocumentMainPlusXml);
  if (document == nullptr) ThrowFilterError(flt::error::kGeneralFailure);
  if (package_->AddRelationship(nullptr, *document, rt_idx::kOfficeDocument) == 0) {
    ThrowFilterError(flt::error::kGeneralFailure);
  }
  documentTree_ = document->tree;
  AddFontByName(u"Arial", 0x22, 0, false);
  AddFontByName(u"Times New Roman", 0x12, 0, false);
  symbolFont_ = AddFontByName(u"Symbol", 0x12, 2, false);
}

void CFExport::Run() {
  BeginDocument();
  ReadDocumentSettings();
  ReadHostDocument();
  WriteCoreProperties();
  WriteAppProperties();
  WriteCustomProperties();
  WriteStyles();
  CollectObjects();
  WriteHeadersFooters();
  WriteDocumentPart(nullptr, kModeBody);
  WriteNumbering();
  WriteFontTable();
  WriteSettings();
  WriteOutput();
}

void CFExport::WriteOutput() {
  // A failed save is an error with its code, never success: the size cell
  // gets 0 in that case.
  if (sizeCell_ != nullptr && !IsBadWriteRange(sizeCell_, sizeof(std::uint32_t))) {
    std::memset(sizeCell_, 0, sizeof(std::uint32_t));
  }
  HGLOBAL block = nullptr;
  packageSize_ = package_->SaveToHGlobal(&block);
  if (packageSize_ == 0) ThrowFilterError(flt::error::kOutOfMemory);

  if (file_ == INVALID_HANDLE_VALUE) {
    *outCell_ = block;  // now the caller's
  } else {
    struct Holder {
      HGLOBAL h;
      ~Holder() { plat::GlobalFree(h); }
    } holder{block};
    if (!plat::SetEndOfFile(file_)) ThrowFilterError(flt::error::kWriteError);
    const void* bytes = plat::GlobalLock(block);
    if (bytes == nullptr) ThrowBadAlloc();
    const bool ok = WriteFileExact(file_, bytes, packageSize_, 0);
    plat::GlobalUnlock(block);
    if (!ok) ThrowFilterError(flt::error::kWriteError);
  }
  if (sizeCell_ != nullptr && !IsBadWriteRange(sizeCell_, sizeof(std::uint32_t))) {
    std::memcpy(sizeCell_, &packageSize_, sizeof(std::uint32_t));
  }
}
