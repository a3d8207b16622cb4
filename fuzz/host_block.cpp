// Fuzz target: the host document block reader.  The input is a whole host
// block; every text block is walked table by table, then the document
// record, the section records with their stories, and the documents nested
// in text frames.  The same bytes are also read as a single text block, as
// an HB_USER_PROPERTIES block and as an HB_DOC_INFO block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "hostdoc/host_block_reader.h"
#include "hostdoc/records.h"
#include "hostdoc/settings.h"
#include "hostdoc/user_props.h"
#include "runtime/error.h"

namespace {

volatile std::uint32_t g_sink = 0;

void Touch(const BYTE* p, std::size_t n) {
  std::uint32_t s = 0;
  for (std::size_t i = 0; i < n; ++i) s += p[i];
  g_sink = g_sink + s;
}

void Document(const BYTE* p, std::size_t size, int depth);

void WalkBlock(const CHostBlockReader& r, int depth) {
  const HB_BLOCK_VIEW& v = r.View();
  std::uint32_t s = 0;
  for (char16_t c : r.Text()) s += c;
  for (std::size_t i = 0; i < r.RunCount(); ++i) s += r.Run(i).wStart + r.RunExt(i).wStyle;
  for (std::size_t i = 0; i < r.CharFormatCount(); ++i) {
    HB_CHAR_FORMAT_FULL f{};
    MakeCharFormat(f, r, i);
    s += static_cast<std::uint32_t>(f.sHeight) + f.wszFaceName[0];
  }
  for (std::size_t i = 0; i < r.ParagraphCount(); ++i) s += r.Paragraph(i).wEnd + r.ParagraphExt(i).wStyle;
  for (std::size_t i = 0; i < r.ParaFormatCount(); ++i) s += r.ParaFormat(i).wFlags + r.ParaFormatExt(i).wListKind;
  for (std::size_t i = 0; i < r.CellFormatCount(); ++i) s += r.CellFormat(i).wBorderLeft + r.CellFormatExt(i).crLeft;
  for (std::size_t i = 0; i < r.ObjectCount(); ++i) s += r.ObjectExt(i).wNameId;
  for (std::size_t i = 0; i < r.NodeCount(); ++i) s += r.Node(i).wLast;
  for (std::size_t i = 0; i < v.nMarks; ++i) s += r.Mark(i).wNameId;
  for (std::size_t i = 0; i < v.nNames; ++i) s += static_cast<std::uint32_t>(r.NameAt(i).size());
  for (const auto& o : r.Objects()) {
    Touch(o.p, o.size);
    HB_OBJECT h = hb::LoadRecord<HB_OBJECT>(o.p);
    if ((h.dwKind & 0xFFFF) == hb::HO_FRAME) Document(o.p + sizeof h, o.size - sizeof h, depth + 1);
  }
  for (const auto& o : r.Floats()) {
    Touch(o.p, o.size);
    HB_FLOAT_OBJECT h = hb::LoadRecord<HB_FLOAT_OBJECT>(o.p);
    if (h.wKind == hb::HO_FRAME) Document(o.p + sizeof h, o.size - sizeof h, depth + 1);
  }
  for (const auto& f : r.Fields()) Touch(f.p, f.size);
  for (int list = 0; list < 3; ++list)
    for (const auto& t : r.Tables(list)) Touch(t.p, t.size);
  s += static_cast<std::uint32_t>(r.CheckContent(0));
  g_sink = g_sink + s;
}

void Document(const BYTE* p, std::size_t size, int depth) {
  if (depth > 4) return;
  CHostDocumentLayout l;
  if (l.Read(p, size, false) != 0) return;
  CHostBlockReader r;
  for (const BYTE* b : l.blocks) {
    if (r.TryParse(b, l.end, CHostBlockReader::kCollectNames | CHostBlockReader::kFillAbsent) != 0)
      return;
    WalkBlock(r, depth);
    // Node edits on a private copy.
    if (r.NodeCount() > 0) {
      UINT first = 0, last = 0;
      r.SetNodeEnd(0, static_cast<WORD>(r.View().nChars / 2), first, last);
    }
  }
  for (const auto& a : l.altObjects) Touch(a.p, a.size);
  if (l.docData.valid) {
    CStringList names;
    try {
      LoadDocDataNames(l.docData.image, names);
    } catch (const flt::error::CError&) {
    }
    for (const auto& st : l.docData.styles) Touch(st.p, st.size);
    Touch(l.docData.marks, std::size_t{l.docData.markCount} * sizeof(HB_MARK));
  }
  for (std::size_t i = 0; i < l.sections.size(); ++i) {
    const CHostSectionEntry& e = l.sections[i];
    for (int k = 0; k < hb::kSlotCount; ++k) {
      const CHostSectionSlot& slot = e.slots[k];
      g_sink = g_sink + static_cast<std::uint32_t>(
                            ResolveSectionLink(l.sections, static_cast<UINT>(i + 1), k));
      if (slot.pStory && r.TryParse(slot.pStory, slot.pStory + slot.storySize, 0) == 0)
        WalkBlock(r, depth);
      Touch(slot.pObjects, slot.objectBytes);
    }
    if (e.pColumnWidths) Touch(e.pColumnWidths, std::size_t{e.page.wColumns} * 4);
    if (e.pPageBorder) Touch(e.pPageBorder, sizeof(HB_PAGE_BORDER));
  }
  CHostDocumentLayout checked;
  g_sink = g_sink + static_cast<std::uint32_t>(checked.Read(p, size, true));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact copy, so that a read past the end is caught.
  BYTE* exact = new BYTE[size ? size : 1];
  if (size) std::memcpy(exact, data, size);
  Document(exact, size, 0);
  // The input read as a single text block as well.
  CHostBlockReader r;
  if (r.TryParse(exact, exact + size, CHostBlockReader::kCollectNames) == 0) WalkBlock(r, 0);
  CUserPropertyList props;
  props.LoadFromBytes(exact, size);
  g_sink = g_sink + static_cast<std::uint32_t>(props.items.size());
  std::u16string info[hb::kDiCount];
  g_sink = g_sink + static_cast<std::uint32_t>(ReadDocInfoStrings(exact, size, info));
  delete[] exact;
  return 0;
}
