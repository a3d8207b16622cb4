// Nested export of a text frame's story into the parent's part.
#include <algorithm>
#include <cstring>

#include "export/cfexport.h"
#include "runtime/error.h"

// Exports the story of one text frame through a child CFExport that shares its parent's root.
// Construction limits the nesting depth, resets the object and takes over settings from the
// parent; the frame's memory is checked against the root's host buffer before its header is read.
// WriteSubDocumentBody then writes the story under the caller's node, relying on the frame and
// document head set during construction. Input that fails a check ends in a thrown filter error.
CFExport::CFExport(CFExport* parent, const FE_TEXTFRAME* frame, int mode)
    : parent_(parent), frame_(frame) {
  if (parent == nullptr || frame == nullptr) ThrowFilterError(flt::error::kGeneralFailure);
  root_ = parent->root_;
  // Frames inside frames are bounded, so that a story that refers back to
  // an ancestor cannot recurse without end.
  frameDepth_ = parent->frameDepth_ + 1;
  if (frameDepth_ > kMaxFrameDepth) ThrowFilterError(flt::error::kInvalidContent);
  Reset();
  InitFromParent(mode);
}

void CFExport::CheckFrameInsideHost(const FE_TEXTFRAME& frame) const {
  const CFExport* root = root_;
  const BYTE* begin = root->hostBase_;
  const BYTE* end = begin ? begin + root->hostSize_ : nullptr;
  auto inside = [&](const BYTE* p, std::size_t n) {
    if (begin == nullptr || p == nullptr) return false;
    if (p < begin || p > end) return false;
    // Compares with the bytes left rather than forming p + n, which could run past the buffer.
    return n <= static_cast<std::size_t>(end - p);
  };
  if (frame.block == nullptr) ThrowFilterError(flt::error::kBadInput);
  if (!inside(frame.block, frame.blockSize) || frame.blockSize < hb::kDocHeaderSize) {
    ThrowFilterError(flt::error::kBadInput);
  }
  if (frame.docData != nullptr && !inside(frame.docData, frame.docDataSize)) {
    ThrowFilterError(flt::error::kBadInput);
  }
}

void CFExport::InitFromParent(int mode) {
  flags_ = parent_->flags_ & (kPictureTypeWritten | kObjectFlag);
  settingsFlags_ = parent_->settingsFlags_;
  CheckFrameInsideHost(*frame_);
  header_ = hb::LoadRecord<HB_DOC_HEADER>(frame_->block);
  // A newer version is reported as a mismatch; an older one counts as bad input below.
  if (header_.wVersion > hb::kHostVersion) ThrowFilterError(flt::error::kVersionMismatch);
  if (header_.wVersion < hb::kHostVersion || header_.wBlockCount == 0 ||
      header_.dwFirstBlock < hb::kDocHeaderSize || header_.dwFirstBlock >= frame_->blockSize) {
    ThrowFilterError(flt::error::kBadInput);
  }
  mode_ = mode == 1 ? kModeHeaderFrame : kModeFrame;
  if (frame_->docData != nullptr && frame_->docDataSize >= 2) {
    const WORD headSize = hb::LoadU16(frame_->docData);
    if (headSize != 0) {
      // Copies no more than the record declares, the struct holds and the data contains: a
      // declared 60 with 40 bytes present copies at most 40.
      const std::size_t n = std::min<std::size_t>({headSize, sizeof(HB_DOCDATA_HEAD),
                                                   frame_->docDataSize});
      std::memcpy(&docHead_, frame_->docData, n);
      docHead_.wHeadSize = 48;
    }
  }
  SetDefaultTabStops(parent_->tabInterval_);
  documentPath_ = parent_->documentPath_;
  numberingTexts_.ResetWithDot();
  symbolFont_ = parent_->symbolFont_;
  userLcid_ = parent_->userLcid_;
}

void CFExport::WriteSubDocumentBody(CDomNode* parent, int mode) {
  if (frame_ == nullptr) ThrowFilterError(flt::error::kGeneralFailure);
  // Names are loaded only when the head counts marks and the whole record passes its check.
  if (frame_->docData != nullptr && docHead_.wMarkCount != 0 &&
      IsValidDocDataRecord(frame_->docData, frame_->docDataSize)) {
    LoadDocDataNames(frame_->docData, docNames_);
  }
  WriteDocumentPart(parent, static_cast<WORD>(mode == 1 ? kModeHeaderFrame : kModeFrame));
}
