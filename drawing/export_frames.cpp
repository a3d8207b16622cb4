// Text frames on export: a host frame record (and the document's page
// frame) becomes a VML text box, w:pict/v:shape with its size, position and
// wrap in the style attribute, a v:textbox with the frame's insets, and
// w:txbxContent holding the frame's own text, which a nested export writes.
#include <algorithm>
#include <cstdio>
#include <locale>
#include <sstream>

#include "drawing/export_objects.h"
#include "export/cfexport.h"
#include "export/writer_nodes.h"
#include "fields/bookmark_names.h"
#include "hostdoc/host_format.h"
#include "platform/mathutil.h"
#include "runtime/error.h"
#include "xml/name_tables.h"

using flt::Export::Dec;
using flt::Export::W;

namespace {

// Turns host text frames into VML text boxes in two phases. CollectFrame and CollectPageFrame
// check the binary payload, find its document record through LocateDocData and gather the objects
// of its text blocks. WriteTextFrame then builds the shape, with WriteVmlStyle supplying the style
// string, and WriteTextboxContent fills the returned textbox through a nested export. Frames hold
// pointers into the host payload, so it has to stay in place until writing is done. The z-index
// counters live on the root export, so nested exports share them.
constexpr std::size_t kPageObjectHead = sizeof(HB_PAGE_OBJECT);
constexpr std::size_t kDocHeader = sizeof(HB_DOC_HEADER);

const char16_t* Uri(std::int32_t ns) { return NamespaceTable[ns].uri; }
CDomNode* V(CDomNode* parent, std::int32_t element) { return parent->AddChild(element, u"v", Uri(ns_idx::kVml)); }
CDomNode* O(CDomNode* parent, std::int32_t element) { return parent->AddChild(element, u"o", Uri(ns_idx::kOffice)); }
CDomNode* W10(CDomNode* parent, std::int32_t element) {
  return parent->AddChild(element, u"w10", Uri(ns_idx::kOfficeWord));
}

// The distance fields are unsigned words holding signed values: 0xFFFF is -1, not 65535.
std::int64_t Signed16(WORD v) { return static_cast<std::int16_t>(v); }

}  // namespace

// The classic locale keeps the decimal mark a point and leaves out digit grouping, whatever the
// global locale is. 567 twips gives 28.35 and 720 gives 36.
std::u16string TwipsToPoints(std::int64_t twips) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << static_cast<double>(twips) / 20.0;
  const std::string s = out.str();
  return std::u16string(s.begin(), s.end());
}

// The masked bits are compared as one value: 4 alone is right, 8 alone is center, and any other
// combination, 12 included, is left.
const char16_t* VmlHorizontalPosition(DWORD flags) {
  switch (flags & 0x000E) {
    case 4: return u"right";
    case 8: return u"center";
    default: return u"left";
  }
}

// Finds the document record by one of two routes, chosen by the count at offset 8. The outputs are
// cleared first, so after a failure docData is null and callers can test that alone.
bool LocateDocData(FE_TEXTFRAME& frame, const BYTE* limit) {
  frame.docData = nullptr;
  frame.docDataSize = 0;
  const BYTE* d = frame.block;
  if (d == nullptr || limit == nullptr || limit < d) return false;
  const std::size_t n = std::min<std::size_t>(frame.blockSize, static_cast<std::size_t>(limit - d));
  if (n < kDocHeader) return false;
  const BYTE* const end = d + n;
  const BYTE* p = nullptr;
  const WORD alternatives = hb::LoadU16(d + 8);
  if (alternatives != 0) {
    // Document-level records follow the head; the record comes after them.
    const DWORD r = hb::LoadU32(d + 10);
    if (hb::LoadU32(d + 4) >= r || r > n) return false;
    p = d + r;
    for (WORD i = 0; i < alternatives; ++i) {
      if (static_cast<std::size_t>(end - p) < kPageObjectHead) return false;
      // The step is the head plus the payload size at offset 22, summed in 64 bits because a size
      // of 0xFFFFFFFF would wrap in 32. It is compared before p moves, so p does not pass end.
      const std::uint64_t step = kPageObjectHead + std::uint64_t{hb::LoadU32(p + 22)};
      if (step > static_cast<std::uint64_t>(end - p)) return false;
      p += step;
    }
  } else {
    const WORD count = hb::LoadU16(d + 2);
    const DWORD first = hb::LoadU32(d + 4);
    if (count == 0 || first < kDocHeader || first >= n) return false;
    CHostBlockReader reader;
    p = d + first;
    for (WORD i = 0; i < count; ++i) {
      if (reader.TryParse(p, end, 0) != 0) return false;
      p = reader.View().pNext;
    }
  }
  if (p == nullptr || static_cast<std::size_t>(end - p) < 8) return false;
  const DWORD size = hb::LoadU32(p + 4);
  // The test for 8 bytes above keeps the subtraction from wrapping. A record has at least 48
  // bytes, which covers the fields read later at offsets 12 to 18 and 34.
  if (size <= 47 || size > static_cast<std::size_t>(end - p) - 8) return false;
  if (!IsValidDocDataRecord(p + 8, size)) return false;
  frame.docData = p + 8;
  frame.docDataSize = size;
  return true;
}

void CFExport::CollectFrame(FE_FRAME_OBJECT& frame, const BYTE* payload, std::size_t payloadSize) {
  frame.frame.block = payload;
  frame.frame.blockSize = payloadSize;
  // A frame object must have a document record, while CollectPageFrame goes on without one. This
  // call comes first because its success also proves that the header fields read below lie inside
  // the payload.
  if (!LocateDocData(frame.frame, payload + payloadSize)) ThrowFilterError(flt::error::kGeneralFailure);
  const WORD count = hb::LoadU16(payload + 2);
  const BYTE* p = payload + hb::LoadU32(payload + 4);
  CHostBlockReader reader;
  for (WORD b = 0; b < count; ++b) {
    DWORD options = 0;
    reader.Parse(p, payload + payloadSize, options, flt::error::kGeneralFailure);
    if (reader.ObjectCount() != 0) CollectStoryObjects(reader, 0, 0, -1, static_cast<UINT>(b + 1), &frame.inlineChildren);
    p = reader.View().pNext;
  }
}

// Takes the first alternative object that passes the checks as a page frame; one that fails is
// passed over and the search goes on. pageFrame_ stays null if none fits.
void CFExport::CollectPageFrame() {
  pageFrame_.reset();
  for (const HB_RECORD_REF& ref : layout_.altObjects) {
    if (ref.p == nullptr || ref.size < kPageObjectHead) continue;
    const HB_PAGE_OBJECT r = hb::LoadRecord<HB_PAGE_OBJECT>(ref.p);
    if (r.wKind != hb::HO_PAGE_FRAME || r.dwSize <= 14) continue;
    const BYTE* payload = ref.p + kPageObjectHead;
    const std::size_t available = ref.size - kPageObjectHead;
    if (available < kDocHeader) continue;
    // A page frame without text blocks is no page frame.
    if (hb::LoadU16(payload + 2) == 0) continue;
    auto frame = std::make_unique<FE_FRAME_OBJECT>();
    frame->pageFrame = true;
    frame->frame.block = payload;
    frame->frame.blockSize = std::min<std::size_t>(available, r.dwSize);
    MakeFloatHeaderFromPageFrame(frame->head, ref.p, ref.size);
    HB_FLOAT_OBJECT& h = frame->head;
    // A zero order becomes the highest positive value. Any other turns on kObjectFlag, and with
    // that flag on the root WriteVmlStyle takes z from the stored order instead of the counters.
    if (h.lZOrder == 0) h.lZOrder = 0x7FFFFFFF;
    else flags_ |= kObjectFlag;
    // Page values of the first section, else of the document.
    std::int64_t pw = docHead_.lPageWidth, ph = docHead_.lPageHeight;
    std::int64_t ml = docHead_.sMarginLeft, mt = docHead_.sMarginTop;
    std::int64_t mr = docHead_.sMarginRight, mb = docHead_.sMarginBottom;
    if (!layout_.sections.empty()) {
      const HB_SECTION& s = layout_.sections.front().head;
      // In a section, 0 marks a page size as not given and -1 a margin, so a margin of 0 does
      // replace the document's.
      if (s.lPageWidth != 0) pw = s.lPageWidth;
      if (s.lPageHeight != 0) ph = s.lPageHeight;
      if (s.sMarginLeft != -1) ml = s.sMarginLeft;
      if (s.sMarginTop != -1) mt = s.sMarginTop;
      if (s.sMarginRight != -1) mr = s.sMarginRight;
      if (s.sMarginBottom != -1) mb = s.sMarginBottom;
    }
    const auto u = [](std::int64_t v) { return static_cast<std::uint32_t>(v); };
    // The comparisons are unsigned, so a negative value counts as too large: lY -100 becomes
    // 4294967196, lies past the page height and is set to 567. On a page 11906 wide with side
    // margins of 1134, a width above 9638 is cut to 9638.
    if (u(h.lY) >= u(ph)) h.lY = 567;
    if (u(h.lX) >= u(pw)) h.lX = static_cast<LONG>(ml);
    if (u(h.lWidth) > u(pw - ml - mr)) h.lWidth = static_cast<LONG>(pw - ml - mr);
    if (u(h.lHeight) > u(ph - mt - mb)) h.lHeight = static_cast<LONG>(ph - mt - mb);
    if (LocateDocData(frame->frame, payload + frame->frame.blockSize)) {
      // This word is the border that WritePageFrame passes on later. With b = 15, lX 1000 becomes
      // 1007 and lWidth 9000 becomes 8992; WriteTextFrame then adds 8 to the left and takes 15 off
      // the width.
      const std::int64_t b = hb::LoadU16(frame->frame.docData + 34);
      if (b != 0) {
        h.lX = static_cast<LONG>(std::clamp<std::int64_t>(h.lX + b / 2, INT32_MIN, INT32_MAX));
        h.lY = static_cast<LONG>(std::clamp<std::int64_t>(h.lY + b / 2, INT32_MIN, INT32_MAX));
        h.lWidth = static_cast<LONG>(std::clamp<std::int64_t>(h.lWidth - (b + 1) / 2, INT32_MIN, INT32_MAX));
        h.lHeight = static_cast<LONG>(std::clamp<std::int64_t>(h.lHeight - (b + 1) / 2, INT32_MIN, INT32_MAX));
      }
    }
    frame->floating = true;
    // The frame's blocks are checked as the nested export reads them.
    const WORD count = hb::LoadU16(payload + 2);
    const std::uint64_t first = hb::LoadU32(payload + 4);
    // The offset is tested here because LocateDocData may have failed or taken the alternatives
    // route, which does not compare it with the header size.
    if (first < kDocHeader || first >= frame->frame.blockSize) continue;
    CHostBlockReader reader;
    const BYTE* p = payload + first;
    bool intact = true;
    for (WORD b = 0; b < count && intact; ++b) {
      if (reader.TryParse(p, payload + frame->frame.blockSize, 0) != 0) {
        intact = false;
        break;
      }
      if (reader.ObjectCount() != 0)
        CollectStoryObjects(reader, 0, 0, -1, static_cast<UINT>(b + 1), &frame->inlineChildren);
      p = reader.View().pNext;
    }
    if (!intact) continue;
    pageFrame_ = std::move(frame);
    return;
  }
}

void CFExport::WritePageFrame(CDomNode* parent) {
  // A nested export has a different root_ and returns here; so does a second call, because the
  // frame has been moved out.
  if (parent == nullptr || root_ != this || objectList_ != 0 || !pageFrame_) return;
  // Written once, into the first paragraph of the main text.
  const std::unique_ptr<FE_FRAME_OBJECT> frame = std::move(pageFrame_);
  const BYTE* record = frame->frame.docData;
  const DWORD border = record != nullptr ? hb::LoadU16(record + 34) : 0;
  CDomNode* textbox = WriteTextFrame(parent, frame.get(), border, pageColor_);
  if (textbox != nullptr) WriteTextboxContent(textbox, *frame, 0);
}

CDomNode* CFExport::WriteTextFrame(CDomNode* parent, FE_FRAME_OBJECT* frame, DWORD border, COLORREF fill) {
  if (parent == nullptr || frame == nullptr) return nullptr;
  const FE_FRAME_OBJECT& F = *frame;
  const HB_FLOAT_OBJECT& h = F.head;
  const auto scaled = [](LONG v, WORD scale) -> std::int64_t {
    return scale != 100 && scale != 0 ? plat::MulDiv(v, scale, 100) : v;
  };
  const std::int64_t width = scaled(h.lWidth, h.wScaleX);
  const std::int64_t height = scaled(h.lHeight, h.wScaleY);
  const std::int64_t b = border;
  // VML centres the stroke on the shape's edge, so the position moves in by half the border and
  // the size shrinks by all of it: b = 15 gives half = 8, and a width of 4000 becomes 3985.
  const std::int64_t half = (b + 1) / 2;  // b x 0.5 rounded half away from zero
  const std::int64_t left = Signed16(h.wDistLeft) + h.lX + half;
  const std::int64_t top = Signed16(h.wDistTop) + h.lY + half;

  const bool floating = F.floating;
  CDomNode* run = floating ? W(parent, elem_idx::r) : StartRun(parent);
  if (run == nullptr) return nullptr;
  CDomNode* pict = W(run, elem_idx::pict);
  CDomNode* shape = V(pict, elem_idx::shape);
  if (F.pageFrame) {
    std::u16string id;
    fld::AddIgnoreBookmarkPrefix(id);
    shape->SetAttribute(u"id", id);
  } else {
    const CStringList& names = ExportNames();
    // Name ids run from 1 to Count(); 0 or a larger id gives an empty attribute instead of a
    // lookup.
    shape->SetAttribute(u"id", F.nameId != 0 && F.nameId <= names.Count() ? names.Get(F.nameId)
                                                                             : std::u16string_view());
  }
  shape->SetAttribute(u"coordsize", u"21600,21600");
  shape->SetAttribute(u"o:spt", u"202");
  shape->SetAttribute(u"path", u"m,l,21600r21600,l21600,xe");
  if (fill != 0x40000000u && fill != 0x50000000u && fill != 0x80000000u && fill != 0xFF000000u)
    shape->SetAttribute(u"fillcolor", FormatColorHex(fill & 0xFFFFFFu, true));
  if (b == 0) shape->SetAttribute(u"stroked", u"f");
  // The weight is in EMU, 635 to the twip: a border of 15 is written as 9525.
  shape->SetAttribute(u"strokeweight", Dec(b * 635));
  shape->SetAttribute(u"style", WriteVmlStyle(F, width - b, height - b, left, top, true, F.pageFrame));
  if (F.pageFrame) {
    CDomNode* lock = O(shape, elem_idx::lock);
    lock->SetAttribute(u"v:ext", u"edit");
    lock->SetAttribute(u"selection", u"t");
  }
  // The cap comes before the cast to a byte, where 256 would turn into 0.
  if (h.wTransparency != 0) V(shape, elem_idx::fill)->SetOpacity(static_cast<std::uint8_t>(std::min<WORD>(h.wTransparency, 255)));
  V(shape, elem_idx::stroke)->SetAttribute(u"joinstyle", u"miter");
  CDomNode* path = V(shape, elem_idx::path);
  path->SetAttribute(u"gradientshapeok", u"t");
  path->SetAttribute(u"o:connecttype", u"rect");
  CDomNode* textbox = V(shape, elem_idx::textbox);
  CDomNode* wrap = W10(shape, elem_idx::wrap);
  if (floating) {
    wrap->SetAttribute(u"type", h.wWrap == 2 ? u"topAndBottom" : h.wWrap == 3 ? u"square" : u"none");
  } else {
    wrap->SetAttribute(u"type", u"none");
    W10(shape, elem_idx::anchorlock);
  }
  return textbox;
}

void CFExport::WriteTextboxContent(CDomNode* textbox, FE_FRAME_OBJECT& frame, UINT listIndex) {
  if (textbox == nullptr) return;
  // A frame whose document record cannot be found is written without insets.
  if (const BYTE* record = frame.frame.docData) {
    std::u16string inset;
    // VML reads the insets as left, top, right, bottom, so the order of the offsets matters. The
    // values are signed twips: 142 is written as 7.1pt.
    for (std::size_t off : {12, 14, 16, 18}) {
      if (!inset.empty()) inset += u',';
      inset += TwipsToPoints(static_cast<std::int16_t>(hb::LoadU16(record + off))) + u"pt";
    }
    textbox->SetAttribute(u"inset", inset);
  }
  CDomNode* content = W(textbox, elem_idx::txbxContent);
  if (frame.frame.block == nullptr) return;
  CFExport nested(this, &frame.frame, listIndex == 1 ? 1 : 0);
  nested.WriteSubDocumentBody(content, listIndex == 1 ? 1 : 0);
}

std::u16string CFExport::WriteVmlStyle(const FE_OBJECT& object, std::int64_t width, std::int64_t height,
                                       std::int64_t left, std::int64_t top, bool frame, bool pageFrame) {
  const HB_FLOAT_OBJECT& h = object.head;
  std::int64_t z = 0;
  if (root_->flags_ & kObjectFlag) {
    // A negative lZOrder moves z down by 503316480, so order 5 becomes -503316475, and a negative
    // z-index lies behind the text. Without the flag a counter supplies z, and it advances for
    // inline objects too, although z is written just for floating ones.
    z = static_cast<std::int32_t>(object.order);
    if (h.lZOrder < 0) z -= 0x1E000000;
  } else if (frame) {
    z = root_->objects_.frameOrderCounter++;
  } else {
    z = root_->objects_.orderCounter++;
  }
  std::u16string s;
  const auto length = [&](const char16_t* name, std::int64_t twips) {
    s += name;
    s += u':';
    s += TwipsToPoints(twips);
    s += u"pt;";
  };
  const auto value = [&](const char16_t* name, std::u16string_view v) {
    s += name;
    s += u':';
    s += v;
    s += u';';
  };
  length(u"width", width);
  length(u"height", height);
  if (object.floating) {
    value(u"position", u"absolute");
    length(u"margin-left", left);
    length(u"margin-top", top);
    value(u"z-index", Dec(z));
    if (h.wFlags & 0x000E) value(u"mso-position-horizontal", VmlHorizontalPosition(h.wFlags));
    const std::int64_t dt = Signed16(h.wDistTop), dr = Signed16(h.wDistRight);
    const std::int64_t db = Signed16(h.wDistBottom), dl = Signed16(h.wDistLeft);
    if (dt > 0) value(u"mso-wrap-distance-top", Dec(dt * 635));
    // Left and right are written even when 0, because a missing side distance is read as a nonzero
    // default; top and bottom can be left out. 180 twips is written as 114300.
    value(u"mso-wrap-distance-right", Dec(dr > 0 ? dr * 635 : 0));
    if (db > 0) value(u"mso-wrap-distance-bottom", Dec(db * 635));
    value(u"mso-wrap-distance-left", Dec(dl > 0 ? dl * 635 : 0));
    if (pageFrame) {
      value(u"mso-position-horizontal-relative", u"page");
      value(u"mso-position-vertical-relative", u"page");
    }
  } else if (frame) {
    value(u"mso-position-horizontal-relative", u"char");
    value(u"mso-position-vertical-relative", u"line");
  }
  return s;
}
