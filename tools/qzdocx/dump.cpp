// qzdocx dump: prints a host document block record by record.
//
// Every record is one line of decoded fields; texts show their control
// characters by name.  Nested stories (header and footer blocks of the
// sections, the documents inside text frames) are printed indented under the
// record that holds them.  With --canonical what may differ between two
// equivalent blocks is left out: record numbers and byte offsets, and field
// ids, which are renumbered in order of first use.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "hostdoc/host_block_reader.h"
#include "hostdoc/records.h"
#include "hostdoc/text_layout.h"
#include "platform/text.h"
#include "runtime/error.h"
#include "tools/qzdocx/commands.h"
#include "tools/qzdocx/files.h"

namespace qzdocx {
namespace {

// Bounds the recursion from Document through Block and ObjectPayload back to Document. The outer
// document has depth 0, so documents down to depth 8 are printed, and a frame inside one at depth
// 8 yields only a message.
constexpr int kMaxNesting = 8;

// Collects the whole dump in m_out; nothing reaches standard output before CmdDump writes it.
// Document, Block, Story and ObjectPayload call each other recursively and share the indent,
// nesting depth and base pointer, so each of them must restore what it changes on every way out.
class CDumper {
 public:
  explicit CDumper(bool canonical) : m_canonical(canonical) {}

  void Document(const BYTE* p, std::size_t size, int depth);
  const std::string& Out() const { return m_out; }
  // The result of reading and checking the outer document (0 when it was
  // read and is consistent); nested documents print their errors only.
  std::int32_t Failed() const { return m_failed; }

 private:
  // The implicit this counts as argument 1 of a member function, so the format string is argument
  // 2 and the variable arguments start at 3.
  void Line(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void Block(const CHostBlockReader& r);
  void Sections(const CHostDocumentLayout& l, int depth);
  void Story(const char* what, const BYTE* p, std::size_t size, int depth);
  void ObjectPayload(WORD kind, const BYTE* payload, std::size_t size, int depth);
  std::string Num(const char* what, std::size_t i) const;
  std::string At(const BYTE* p) const;
  std::string FieldId(WORD id);
  static std::string Text(std::u16string_view t);
  static std::string Color(COLORREF c);
  static std::string Hex(const BYTE* p, std::size_t n);
  static std::string Flags(DWORD v, const std::pair<DWORD, const char*>* names, std::size_t n);
  void CharFormat(const std::string& label, const HB_CHAR_FORMAT_FULL& f);
  void ParaFormat(const std::string& label, const HB_PARA_FORMAT& f, const HB_PARA_FORMAT_EXT* x);
  void Style(std::size_t i, const HB_RECORD_REF& ref);

  bool m_canonical;
  int m_indent = 0;
  // Start of the outer document. Document sets it at depth 0 only, so offsets printed for nested
  // records also count from there.
  const BYTE* m_base = nullptr;
  std::string m_out;
  // Maps a field id to its canonical number. It is not cleared between blocks or nested documents,
  // so the numbering runs through the whole dump.
  std::map<WORD, int> m_fieldIds;
  // Depth of the document being printed. Block has no depth parameter and hands this value to
  // ObjectPayload, which checks it against kMaxNesting.
  int m_nesting = 0;
  std::int32_t m_failed = 0;
};

// The indent is two spaces per level and is appended outside the buffer. The formatted part is
// limited to 1023 bytes and vsnprintf cuts what is longer; the newline is added afterwards, so a
// cut line still ends properly.
void CDumper::Line(const char* fmt, ...) {
  m_out.append(static_cast<std::size_t>(m_indent) * 2, ' ');
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  m_out += buf;
  m_out += '\n';
}

// The index counts from 0 and the printed number from 1: index 0 of "run" gives "run 1", or plain
// "run" in canonical form, so that an inserted record does not change the label of every later
// one.
std::string CDumper::Num(const char* what, std::size_t i) const {
  return m_canonical ? std::string(what) : std::string(what) + " " + std::to_string(i + 1);
}

std::string CDumper::At(const BYTE* p) const {
  if (m_canonical || m_base == nullptr || p == nullptr) return "";
  return " @" + std::to_string(p - m_base);
}

// Canonical numbers follow first use: the ids 40, 12, 40 print as F1, F2, F1. An id of 0 stays "0"
// in both forms and takes no number. Because numbers are handed out on the first call, changing
// the order in which Block prints its records changes them.
std::string CDumper::FieldId(WORD id) {
  if (!m_canonical || id == 0) return std::to_string(id);
  auto it = m_fieldIds.find(id);
  if (it == m_fieldIds.end()) {
    int next = static_cast<int>(m_fieldIds.size()) + 1;
    it = m_fieldIds.emplace(id, next).first;
  }
  std::string out = "F";
  out += std::to_string(it->second);
  return out;
}

std::string CDumper::Text(std::u16string_view t) {
  std::string out = "\"";
  for (char16_t c : t) {
    // Each continue moves on to the next character of the outer loop; only the default case leaves
    // the switch and reaches the general handling below.
    switch (c) {
      case 0: out += "<END>"; continue;
      case 1: out += "<OBJ>"; continue;
      case 9: out += "<TAB>"; continue;
      case 10: out += "<PARA>"; continue;
      case 11: out += "<LINE>"; continue;
      case 12: out += "<PAGE>"; continue;
      case 14: out += "<COLUMN>"; continue;
      case 0x1F: out += "<SHY>"; continue;
      case 0x202A: out += "<LRE>"; continue;
      case 0x202B: out += "<RLE>"; continue;
      case 0x202C: out += "<PDF>"; continue;
      case 0x202D: out += "<LRO>"; continue;
      case 0x202E: out += "<RLO>"; continue;
      case u'"': out += "\\\""; continue;
      case u'\\': out += "\\\\"; continue;
      default: break;
    }
    // The text is converted one code unit at a time, and half of a surrogate pair has no UTF-8
    // form of its own. Both halves are therefore printed as codes: U+1F600 appears as
    // <U+D83D><U+DE00>.
    if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "<U+%04X>", static_cast<unsigned>(c));
      out += buf;
    } else {
      out += plat::Utf16ToUtf8(std::u16string_view(&c, 1));
    }
  }
  return out + "\"";
}

std::string CDumper::Color(COLORREF c) {
  // The special values are compared before any formatting, as they would otherwise come out as
  // ordinary colour numbers.
  switch (c) {
    case hb::kColorAuto: return "auto";
    case hb::kColorNoBack: return "none";
    case hb::kColorNone: return "nocolor";
    case hb::kColorAutoImport: return "auto-ff";
    default: break;
  }
  char buf[16];
  // A COLORREF holds red in its lowest byte, so 0x000000FF prints as #FF0000. If the top byte is
  // not 0, the next line replaces this with the raw value, because the six digits would hide that
  // byte.
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  if (c >> 24) std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(c));
  return buf;
}

std::string CDumper::Hex(const BYTE* p, std::size_t n) {
  std::string out;
  char buf[4];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", p[i]);
    out += buf;
  }
  return out;
}

// Prints the value in hex, then the names of the set flags, then the bits no name covered. With 1
// named "a" and 2 named "b", the value 7 gives "0x7[a,b,0x4]". A value without any named bit
// prints as the bare number, which already shows everything.
std::string CDumper::Flags(DWORD v, const std::pair<DWORD, const char*>* names, std::size_t n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(v));
  std::string out = buf;
  std::string list;
  DWORD rest = v;
  for (std::size_t i = 0; i < n; ++i) {
    // A mask of several bits matches only when all of them are set. A mask of 0 would match every
    // value and is skipped. The test uses v and not rest, so names with overlapping masks can all
    // appear.
    if ((v & names[i].first) == names[i].first && names[i].first != 0) {
      if (!list.empty()) list += ",";
      list += names[i].second;
      rest &= ~names[i].first;
    }
  }
  if (rest != 0 && !list.empty()) {
    std::snprintf(buf, sizeof buf, ",0x%X", static_cast<unsigned>(rest));
    list += buf;
  }
  if (!list.empty()) out += "[" + list + "]";
  return out;
}

// The optional sections' flags by name, from the text block's layout.
const std::vector<std::pair<DWORD, const char*>>& SectionNames() {
  // The list is built once, on the first call, and then lives until the program ends, so the
  // pointer that Block passes to Flags stays valid.
  static const std::vector<std::pair<DWORD, const char*>> names = [] {
    std::vector<std::pair<DWORD, const char*>> v;
    for (const hb::TEXT_PART& part : hb::kTextParts)
      if (part.flag != 0) v.emplace_back(part.flag, part.name);
    return v;
  }();
  return names;
}

// The row order is the order of the names in the output. A bit without a row still shows up, as
// part of the hex remainder that Flags appends.
const std::pair<DWORD, const char*> kParaFlagNames[] = {
    {hb::kPfKeepLines, "keep-lines"},      {hb::kPfExactSpacing, "exact"},
    {hb::kPfKeepNext, "keep-next"},        {hb::kPfPageBreakBefore, "page-before"},
    {0x20, "widow"},                       {0x40, "widow2"},
    {0x80, "widow3"},                      {hb::kPfRightToLeft, "rtl"},
    {hb::kPfDistributed, "distributed"},   {hb::kPfAlignJustify, "justify"},
    {hb::kPfAlignCentre, "centre"},        {hb::kPfAlignRight, "right"}};

const std::pair<DWORD, const char*> kBorderNames[] = {
    {hb::kPbLeft, "left"},     {hb::kPbRight, "right"},   {hb::kPbTop, "top"},
    {hb::kPbBottom, "bottom"}, {hb::kPbSingle, "single"}, {hb::kPbDouble, "double"},
    {hb::kPbNoBetween, "no-between"}, {hb::kPbColours, "colours"}};

const std::pair<DWORD, const char*> kPartNames[] = {
    {hb::kSpHeader, "header"},
    {hb::kSpHeaderFirst, "header-first"},
    {hb::kSpFooter, "footer"},
    {hb::kSpFooterFirst, "footer-first"},
    {hb::kSpObjectsEvenHeader, "objects-even-header"},
    {hb::kSpObjectsEvenFooter, "objects-even-footer"},
    {hb::kSpEvenHeader, "even-header"},
    {hb::kSpObjectsHeader, "objects-header"},
    {hb::kSpObjectsHeaderFirst, "objects-header-first"},
    {hb::kSpObjectsFooter, "objects-footer"},
    {hb::kSpObjectsFooterFirst, "objects-footer-first"},
    {hb::kSpColumnWidths, "column-widths"},
    {hb::kSpColumnSpacings, "column-spacings"},
    {hb::kSpPageBorder, "page-border"},
    {hb::kSpEvenFooter, "even-footer"}};

const std::pair<DWORD, const char*> kSectionFlagNames[] = {
    {hb::kSfEqualColumns, "equal-columns"},
    {hb::kSfContinuous, "continuous"},
    {hb::kSfNewPage, "new-page"},
    {hb::kSfRestartPages, "restart-pages"},
    {hb::TakeOverFlag(0), "take-header"},
    {hb::TakeOverFlag(1), "take-header-first"},
    {hb::TakeOverFlag(2), "take-footer"},
    {hb::TakeOverFlag(3), "take-footer-first"},
    {hb::TakeOverFlag(4), "take-even-header"},
    {hb::TakeOverFlag(5), "take-even-footer"},
    {hb::kSfLandscape, "landscape"},
    {hb::kSfPortrait, "portrait"}};

// Sections indexes this by slot number, so the order must match the slots of a section entry. The
// numbers given to TakeOverFlag in the table above follow the same order.
const char* const kSlotNames[hb::kSlotCount] = {"header",        "header-first", "footer",
                                                "footer-first",  "even-header",  "even-footer"};

const char* ObjectKind(WORD kind) {
  // Kind 0 stands for an image; Block makes the same substitution before it prints a payload.
  switch (kind == 0 ? hb::HO_IMAGE : kind) {
    case hb::HO_IMAGE: return "image";
    case hb::HO_OLE: return "ole";
    case hb::HO_FRAME: return "frame";
    case hb::HO_PAGE_FRAME: return "page-frame";
    case hb::HO_CHART: return "chart";
    case hb::HO_BARCODE: return "barcode";
    case hb::HO_DRAWING: return "drawing";
    default: return "other";
  }
}

const char* FieldKind(BYTE kind) {
  switch (kind) {
    case hb::kFieldLinkTarget: return "link";
    case hb::kFieldLinkAnchor: return "anchor-link";
    case hb::kFieldPageNumber: return "page-number";
    case hb::kFieldBookmark: return "bookmark";
    case hb::kFieldCode: return "code";
    case hb::kFieldInstruction: return "instruction";
    case hb::kFieldPageCount: return "page-count";
    default: return "other";
  }
}

// Reads two bytes per character and ignores an odd last byte, so 5 bytes give two characters.
// Names stop at the first zero; field data is read to its full length, as zeros may occur inside
// it.
std::u16string Utf16At(const BYTE* p, std::size_t bytes, bool stopAtNul) {
  std::u16string s;
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    char16_t c = static_cast<char16_t>(hb::LoadU16(p + i));
    if (c == 0 && stopAtNul) break;
    s.push_back(c);
  }
  return s;
}

void CDumper::ObjectPayload(WORD kind, const BYTE* payload, std::size_t size, int depth) {
  // A frame's payload is a complete host document and goes back through Document one level deeper.
  // Frame payloads of 14 bytes or fewer are not parsed and fall through to the hex line below.
  if ((kind == hb::HO_FRAME || kind == hb::HO_PAGE_FRAME) && size > 14) {
    if (depth >= kMaxNesting) {
      Line("frame document: nested too deep");
      return;
    }
    ++m_indent;
    Document(payload, size, depth + 1);
    --m_indent;
    return;
  }
  if (size != 0) {
    // Only the first 24 bytes are shown: a payload of 100 bytes prints its size, 48 hex digits and
    // "...". An empty payload prints no line at all.
    std::size_t shown = size < 24 ? size : 24;
    Line("payload %zu bytes: %s%s", size, Hex(payload, shown).c_str(), shown < size ? "..." : "");
  }
}

void CDumper::CharFormat(const std::string& label, const HB_CHAR_FORMAT_FULL& f) {
  // One byte more than the 32 that are copied, all zeroed first, so the name is terminated even
  // when it fills the whole field.
  char face[33] = {};
  std::memcpy(face, f.szFaceName, 32);
  std::u16string wface;
  // The loop ends at the first zero or at the end of the array, so the wide name needs no
  // terminator either.
  for (char16_t c : f.wszFaceName) {
    if (c == 0) break;
    wface.push_back(c);
  }
  Line("%s: height=%d width=%d esc=%d orient=%d weight=%d italic=%u underline=0x%02X "
       "strike=%u charset=%u prec=%u/%u/%u pitch=0x%02X face=\"%s\" wface=%s attrs=%s",
       label.c_str(), f.sHeight, f.sWidth, f.sEscapement, f.sOrientation, f.sWeight, f.bItalic,
       f.bUnderline, f.bStrikeOut, f.bCharSet, f.bOutPrecision, f.bClipPrecision, f.bQuality,
       f.bPitchAndFamily, face, Text(wface).c_str(), Hex(f.abAttributes, sizeof f.abAttributes).c_str());
}

void CDumper::ParaFormat(const std::string& label, const HB_PARA_FORMAT& f,
                         const HB_PARA_FORMAT_EXT* x) {
  std::string tabs;
  for (const HB_TAB_STOP& t : f.aTabs) {
    BYTE kind = t.bKind;
    WORD pos = t.wPos;
    // The list can end in two ways. The end position stops it without being printed, unless the
    // kind is 5; an entry of kind 5 is printed and then ends the list. Entries after either of
    // them are not shown.
    if (pos == hb::kTabStopEnd && kind != 5) break;
    if (!tabs.empty()) tabs += ',';
    tabs += std::to_string(kind);
    tabs += ':';
    tabs += std::to_string(pos);
    if (kind == 5) break;
  }
  // The flag bit selects the unit. With it set, the low 15 bits are twips, so 0x80F0 prints as
  // "240tw"; without it the whole value is a percentage, and 100 prints as "100%".
  std::string spacing = (f.wLineSpacing & hb::kLineSpacingTwips)
                            ? std::to_string(f.wLineSpacing & 0x7FFF) + "tw"
                            : std::to_string(f.wLineSpacing) + "%";
  Line("%s: flags=%s left=%d right=%d first=%d before=%d after=%d line=%s border=%s "
       "bwidth=%u bspace=%u tabs=[%s]",
       label.c_str(), Flags(f.wFlags, kParaFlagNames, std::size(kParaFlagNames)).c_str(), f.sLeft,
       f.sRight, f.sFirst, f.sBefore, f.sAfter, spacing.c_str(),
       Flags(f.wBorderFlags, kBorderNames, std::size(kBorderNames)).c_str(), f.wBorderWidth,
       f.wBorderSpace, tabs.c_str());
  // The pointer is null for a block that lacks the extension section; a style always passes its
  // own extension.
  if (x != nullptr) {
    ++m_indent;
    Line("list kind=%u level=%u sep=%u flags=0x%X number=%u prefix=%u suffix=%u "
         "bullet=%u/0x%04X size=%d texts=%u/%u font=%u bcolor=%s shade=%s",
         x->wListKind, x->wLevel, x->bSeparator, x->wListFlags, x->wNumber, x->wPrefixChar,
         x->wSuffixChar, x->bBulletCode, x->wBulletChar, x->sBulletSize, x->wPrefixText,
         x->wSuffixText, x->wBulletFont, Color(x->crBorder).c_str(), Color(x->crShading).c_str());
    --m_indent;
  }
}

void CDumper::Style(std::size_t i, const HB_RECORD_REF& ref) {
  // Nothing can be read from a record shorter than the fixed part, so only its size is reported,
  // and the styles after it still print.
  if (ref.size < sizeof(HB_STYLE)) {
    Line("%s: size=%zu (short)", Num("style", i).c_str(), ref.size);
    return;
  }
  const HB_STYLE st = hb::LoadRecord<HB_STYLE>(ref.p);
  std::u16string name;
  // The name follows the fixed part and is read only if its declared length fits in the record.
  // Otherwise it stays empty and prints as "".
  if (sizeof(HB_STYLE) + st.wNameBytes <= ref.size) {
    name = Utf16At(ref.p + sizeof(HB_STYLE), st.wNameBytes, true);
  }
  Line("%s: size=%zu name=%s type=%u basedon=%d next=%d mask=0x%03X vpos=%d color=%s shade=%s",
       Num("style", i).c_str(), ref.size, Text(name).c_str(), st.wType, st.sBasedOn, st.sNext,
       static_cast<unsigned>(st.dwAttributeMask), st.sVertPos, Color(st.crText).c_str(),
       Color(st.crShading).c_str());
  ++m_indent;
  Line("builtin=%u/%u", st.wBuiltInValid, st.wBuiltIn);
  CharFormat("charfmt", st.charFormat);
  ParaFormat("parafmt", st.paraFormat.base, &st.paraFormat.ext);
  --m_indent;
}

// Prints a block that the caller has already parsed into r. Runs come before fields, so canonical
// field ids are normally numbered in the order the runs use them, and the field records below then
// show the same numbers.
void CDumper::Block(const CHostBlockReader& r) {
  const HB_BLOCK_VIEW& v = r.View();
  const HB_TABLE_HEADER& h = v.header;
  Line("text-block%s size=%zu chars=%u %s flags=%s", At(v.pBlock).c_str(), v.blockSize,
       static_cast<unsigned>(v.nChars),
       v.bytesPerChar == 2 ? "utf16" : ("cp" + std::to_string(v.codePage)).c_str(),
       Flags(h.wFlags, SectionNames().data(), SectionNames().size()).c_str());
  ++m_indent;
  const std::u16string_view text = r.Text();
  Line("counts runs=%u charfmts=%u paras=%u parafmts=%u objects=%u tables=%u cellfmts=%u "
       "fields=%u",
       h.wRuns, h.wCharFormats, h.wParagraphs, h.wParaFormats, h.wObjects, h.wTables,
       h.wCellFormats, h.wFields);
  for (std::size_t i = 0; i < h.wParagraphs; ++i) {
    HB_PARAGRAPH p = r.Paragraph(i);
    HB_PARAGRAPH_EXT x = r.ParagraphExt(i);
    std::u16string_view pt;
    // Positions count from 1 and the end is inclusive, so start 1 and end 5 take the first five
    // characters. An end beyond the text is clipped: with 8 characters, start 6 and end 12 give
    // the last three. Any other range that does not fit prints as an empty text.
    if (p.wStart >= 1 && p.wStart <= text.size() && p.wEnd >= p.wStart)
      pt = text.substr(p.wStart - 1, std::min<std::size_t>(p.wEnd, text.size()) - p.wStart + 1);
    Line("%s: fmt=%u start=%u end=%u style=%u %s", Num("para", i).c_str(), p.wFormat, p.wStart,
         p.wEnd, x.wStyle, Text(pt).c_str());
  }
  for (std::size_t i = 0; i < h.wRuns; ++i) {
    HB_CHAR_RUN run = r.Run(i);
    HB_CHAR_RUN_EXT x = r.RunExt(i);
    Line("%s: fmt=%u start=%u len=%u vpos=%d color=%s shade=%s field=%s fflags=0x%02X "
         "fkind=%u style=%u noproof=%u lang=0x%04X",
         Num("run", i).c_str(), run.wFormat, run.wStart, run.wLength, run.sVertPos,
         Color(run.crText).c_str(), Color(run.crShading).c_str(), FieldId(run.wFieldId).c_str(),
         run.bFieldFlags, run.bFieldKind, x.wStyle, x.bFlags & hb::kRunExtNoProof, x.wLanguage);
  }
  for (std::size_t i = 0; i < h.wCharFormats; ++i) {
    HB_CHAR_FORMAT_FULL f{};
    MakeCharFormat(f, r, i);
    CharFormat(Num("charfmt", i), f);
  }
  for (std::size_t i = 0; i < h.wParaFormats; ++i) {
    // The extension is fetched in any case, but its address is passed on only when the block has
    // that section, so a block without it prints no list line.
    const HB_PARA_FORMAT_EXT x = r.ParaFormatExt(i);
    ParaFormat(Num("parafmt", i), r.ParaFormat(i), (r.Flags() & hb::kSecParaFormatExt) ? &x : nullptr);
  }
  const auto& objects = r.Objects();
  for (std::size_t i = 0; i < objects.size(); ++i) {
    HB_OBJECT o = hb::LoadRecord<HB_OBJECT>(objects[i].p);
    // Only the low 16 bits of the field hold the object kind.
    WORD kind = static_cast<WORD>(o.dwKind & 0xFFFF);
    std::string ext;
    if (r.Flags() & hb::kSecObjectExt) {
      HB_OBJECT_EXT x = r.ObjectExt(i);
      ext = " name=" + std::to_string(x.wNameId) + " transparency=" +
            std::to_string(x.wTransparency);
    }
    // Kind 0 is printed as 0x8000 and named an image.
    Line("%s%s: kind=0x%04X %s flags=0x%04X scale=%ux%u size=%ux%u uniform=%u payload=%u%s",
         Num("object", i).c_str(), At(objects[i].p).c_str(), kind == 0 ? 0x8000u : kind,
         ObjectKind(kind), o.wFlags, o.wScaleX, o.wScaleY, o.wWidth, o.wHeight, o.wScale,
         static_cast<unsigned>(o.dwPayload), ext.c_str());
    ++m_indent;
    // What follows the fixed record is the payload. The subtraction is unsigned, so the record
    // must be at least as long as HB_OBJECT.
    ObjectPayload(kind == 0 ? hb::HO_IMAGE : kind, objects[i].p + sizeof(HB_OBJECT),
                  objects[i].size - sizeof(HB_OBJECT), m_nesting);
    --m_indent;
  }
  static const char* const kListNames[3] = {"table", "table2", "table3"};
  for (int list = 0; list < 3; ++list) {
    const auto& tables = r.Tables(list);
    for (std::size_t i = 0; i < tables.size(); ++i) {
      HB_TABLE t = hb::LoadRecord<HB_TABLE>(tables[i].p);
      Line("%s%s: rows=%u cells=%u head=%s", Num(kListNames[list], i).c_str(),
           At(tables[i].p).c_str(), t.wRows, t.wCellsPerRow,
           Hex(t.abReserved, sizeof t.abReserved).c_str());
      ++m_indent;
      // Widening the first factor makes the multiplication run in size_t; the product of two large
      // 16-bit counts would not fit in an int.
      std::size_t cells = std::size_t{t.wRows} * t.wCellsPerRow;
      for (std::size_t k = 0; k < cells; ++k) {
        HB_TABLE_CELL c = hb::LoadRecord<HB_TABLE_CELL>(tables[i].p + sizeof(HB_TABLE) +
                                                        k * sizeof(HB_TABLE_CELL));
        // Cells are stored row after row, so the row follows from the index: with 3 cells per row,
        // k = 4 lies in row 2.
        Line("%s: row=%zu start=%u end=%u left=%d width=%d fmt=%u merge=0x%04X extra=%u",
             Num("cell", k).c_str(), t.wCellsPerRow ? k / t.wCellsPerRow + 1 : 0, c.wStart,
             c.wEnd, c.lLeft, c.lWidth, c.wFormat, c.wMerge, c.wExtra);
      }
      --m_indent;
    }
  }
  for (std::size_t i = 0; i < h.wCellFormats; ++i) {
    HB_CELL_FORMAT c = r.CellFormat(i);
    HB_CELL_FORMAT_EXT x = r.CellFormatExt(i);
    Line("%s: borders=%u,%u,%u,%u margins=%d,%d,%d,%d shade=%s valign=%u rowflags=0x%02X "
         "height=%u colours=%s,%s,%s,%s",
         Num("cellfmt", i).c_str(), c.wBorderLeft, c.wBorderTop, c.wBorderRight,
         c.wBorderBottom, c.sMarginLeft, c.sMarginTop, c.sMarginRight, c.sMarginBottom,
         Color(c.crShading).c_str(), c.bVAlign, c.bRowFlags, c.wRowHeight,
         Color(x.crLeft).c_str(), Color(x.crTop).c_str(), Color(x.crRight).c_str(),
         Color(x.crBottom).c_str());
  }
  const auto& fields = r.Fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    HB_FIELD f = hb::LoadRecord<HB_FIELD>(fields[i].p);
    // All the data is read first and only the zeros at its end are dropped, so padding stays out
    // of the dump while a zero inside the data remains visible as <END>.
    std::u16string data = Utf16At(fields[i].p + sizeof(HB_FIELD), f.dwDataSize, false);
    while (!data.empty() && data.back() == 0) data.pop_back();
    Line("%s: id=%s kind=%u %s param=0x%08X data=%s", Num("field", i).c_str(),
         FieldId(f.wId).c_str(), f.bKind, FieldKind(f.bKind), static_cast<unsigned>(f.dwParam),
         Text(data).c_str());
  }
  if (r.Flags() & hb::kSecCodePage)
    Line("codepage %u", static_cast<unsigned>(r.CodePageRecord().dwCodePage));
  const auto& floats = r.Floats();
  for (std::size_t i = 0; i < floats.size(); ++i) {
    HB_FLOAT_OBJECT f = hb::LoadRecord<HB_FLOAT_OBJECT>(floats[i].p);
    Line("%s%s: kind=0x%04X %s wrap=%u anchor=%u box=%d,%d,%dx%d scale=%ux%u flags=0x%04X "
         "dist=%u,%u,%u,%u name=%u z=%d transparency=%u payload=%u",
         Num("float", i).c_str(), At(floats[i].p).c_str(), f.wKind, ObjectKind(f.wKind),
         f.wWrap, f.wAnchor, f.lX, f.lY, f.lWidth, f.lHeight, f.wScaleX, f.wScaleY, f.wFlags,
         f.wDistLeft, f.wDistTop, f.wDistRight, f.wDistBottom, f.wNameId, f.lZOrder,
         f.wTransparency, static_cast<unsigned>(f.dwPayload));
    ++m_indent;
    ObjectPayload(f.wKind, floats[i].p + sizeof(HB_FLOAT_OBJECT),
                  floats[i].size - sizeof(HB_FLOAT_OBJECT), m_nesting);
    --m_indent;
  }
  for (std::size_t i = 0; i < r.NodeCount(); ++i) {
    HB_BLOCK_NODE n = r.Node(i);
    Line("%s: section=%u first=%u last=%u carried=%s", Num("node", i).c_str(), n.wSection,
         n.wFirst, n.wLast, Hex(n.abCarried, sizeof n.abCarried).c_str());
  }
  for (std::size_t i = 0; i < v.nNames; ++i)
    Line("%s: %s", Num("name", i).c_str(), Text(r.NameAt(i)).c_str());
  for (std::size_t i = 0; i < v.nMarks; ++i) {
    HB_MARK m = r.Mark(i);
    // Name ids count from 1, with 0 meaning no name, whereas NameAt counts from 0; hence the test
    // and the subtraction.
    Line("%s: start=%d end=%d kind=%u name=%u %s value=%u/%u", Num("mark", i).c_str(), m.lStart,
         m.lEnd, m.wKind, m.wNameId, Text(m.wNameId ? r.NameAt(m.wNameId - 1u) : u"").c_str(),
         static_cast<unsigned>(m.dwValue), m.bValue);
  }
  // The check runs after everything is printed, so a block with inconsistent content is still
  // shown, with the verdict as its last line.
  std::int32_t code = r.CheckContent(0);
  if (code != 0) Line("content: invalid (result %d)", static_cast<int>(code));
  --m_indent;
}

void CDumper::Story(const char* what, const BYTE* p, std::size_t size, int depth) {
  CHostBlockReader r;
  // A story that cannot be parsed costs one error line and the dump goes on. Its code is not
  // stored in m_failed, so by itself this step does not change the exit status.
  std::int32_t code = r.TryParse(p, p + size, 0);
  Line("%s story", what);
  ++m_indent;
  if (code != 0) {
    Line("error: result %d", static_cast<int>(code));
  } else {
    // Frames inside the story take their depth from m_nesting, so it is set to the depth of the
    // enclosing document for the duration of Block.
    int saved = m_nesting;
    m_nesting = depth;
    Block(r);
    m_nesting = saved;
  }
  --m_indent;
}

void CDumper::Sections(const CHostDocumentLayout& l, int depth) {
  Line("sections count=%u", static_cast<unsigned>(l.sectionCount));
  for (std::size_t i = 0; i < l.sections.size(); ++i) {
    const CHostSectionEntry& e = l.sections[i];
    const HB_SECTION& h = e.head;
    Line("%s%s: size=%zu head=%u parts=%s flags=%s", Num("section", i).c_str(),
         At(e.pRecord).c_str(), e.recordSize, static_cast<unsigned>(h.dwHeadSize),
         Flags(h.wParts, kPartNames, std::size(kPartNames)).c_str(),
         Flags(h.dwFlags, kSectionFlagNames, std::size(kSectionFlagNames)).c_str());
    ++m_indent;
    Line("page=%dx%d margins=%d,%d,%d,%d header=%d/%d footer=%d/%d reserved=%s", h.lPageWidth,
         h.lPageHeight, h.sMarginLeft, h.sMarginTop, h.sMarginRight, h.sMarginBottom,
         h.sHeaderDist, h.sHeaderDistFirst, h.sFooterDist, h.sFooterDistFirst,
         Hex(h.abReserved, sizeof h.abReserved).c_str());
    Line("columns=%u separator=%u spacing=%d%s", e.page.wColumns, e.page.wSeparator,
         e.page.lSpacing, e.hasPageBlock ? "" : " (no page block)");
    if (e.pColumnWidths) {
      std::string w;
      // There is one width of 4 bytes per column, but spacings exist only between columns: three
      // columns have three widths and two spacings.
      for (std::size_t k = 0; k < e.page.wColumns; ++k)
      {
        if (k) w += ',';
        w += std::to_string(hb::LoadS32(e.pColumnWidths + 4 * k));
      }
      Line("column-widths %s", w.c_str());
    }
    if (e.pColumnSpacings) {
      std::string w;
      // Comparing k + 1 instead of subtracting 1 from the count keeps the loop empty when the
      // count is 0.
      for (std::size_t k = 0; k + 1 < e.page.wColumns; ++k)
      {
        if (k) w += ',';
        w += std::to_string(hb::LoadS32(e.pColumnSpacings + 4 * k));
      }
      Line("column-spacings %s", w.c_str());
    }
    if (e.pPageBorder) {
      HB_PAGE_BORDER b = hb::LoadRecord<HB_PAGE_BORDER>(e.pPageBorder);
      Line("page-border size=%u widths=%d,%d,%d,%d spaces=%d,%d,%d,%d colours=%s,%s,%s,%s "
           "flags=0x%X",
           b.wSize, b.sWidthLeft, b.sWidthTop, b.sWidthRight, b.sWidthBottom, b.sSpaceLeft,
           b.sSpaceTop, b.sSpaceRight, b.sSpaceBottom, Color(b.crLeft).c_str(),
           Color(b.crTop).c_str(), Color(b.crRight).c_str(), Color(b.crBottom).c_str(),
           static_cast<unsigned>(b.dwFlags));
    }
    for (int s = 0; s < hb::kSlotCount; ++s) {
      const CHostSectionSlot& slot = e.slots[s];
      if (slot.link != 0) {
        // Sections are numbered from 1 in links, while i counts from 0.
        std::int32_t to = ResolveSectionLink(l.sections, static_cast<UINT>(i + 1), s);
        Line("%s link=%u resolves=%d", kSlotNames[s], slot.link, static_cast<int>(to));
      }
      if (slot.pStory) Story(kSlotNames[s], slot.pStory, slot.storySize, depth);
      if (slot.pObjects) {
        Line("%s objects=%u", kSlotNames[s], slot.objectCount);
        ++m_indent;
        const BYTE* p = slot.pObjects;
        for (std::size_t k = 0; k < slot.objectCount; ++k) {
          HB_PAGE_OBJECT o = hb::LoadRecord<HB_PAGE_OBJECT>(p);
          Line("%s: kind=0x%04X %s size=%u trailing=%u", Num("page-object", k).c_str(), o.wKind,
               ObjectKind(o.wKind), static_cast<unsigned>(o.dwSize),
               static_cast<unsigned>(o.dwTrailing));
          // The objects vary in length and follow one another directly. The trailing bytes are
          // already part of dwSize, so they must not be added again.
          p += sizeof(HB_PAGE_OBJECT) + o.dwSize;
        }
        --m_indent;
      }
    }
    --m_indent;
  }
}

void CDumper::Document(const BYTE* p, std::size_t size, int depth) {
  const BYTE* savedBase = m_base;
  if (depth == 0) m_base = p;
  CHostDocumentLayout l;
  // The first read leaves the content check off, so a document whose structure is readable gets
  // printed even if its content is inconsistent.
  std::int32_t code = l.Read(p, size, false);
  HB_DOC_HEADER h{};
  // At most the size of the header is copied into a zeroed record, so a shorter block still gets
  // its header line, with 0 in the fields it lacks.
  if (p != nullptr) std::memcpy(static_cast<void*>(&h), p, std::min(size, sizeof h));
  Line("host-document size=%zu version=%u blocks=%u first=%u alt=%u@%u", size, h.wVersion,
       h.wBlockCount, static_cast<unsigned>(h.dwFirstBlock), h.wAltCount,
       static_cast<unsigned>(h.dwAltOffset));
  ++m_indent;
  // Without a layout there is nothing more to print. This early return has to undo the indent and
  // the base pointer itself; m_nesting has not been changed yet.
  if (code != 0) {
    Line("error: result %d (%s)", static_cast<int>(code), flt::error::ResultCodeMeaning(code));
    --m_indent;
    m_base = savedBase;
    if (depth == 0) m_failed = code;
    return;
  }
  int savedNesting = m_nesting;
  m_nesting = depth;
  // One reader serves all blocks in turn, which works because Block has finished with it before
  // the next Parse. Nested documents and stories use readers of their own.
  CHostBlockReader r;
  DWORD options = 0;
  for (const BYTE* b : l.blocks) {
    r.Parse(b, l.end, options);
    Block(r);
  }
  for (std::size_t i = 0; i < l.altObjects.size(); ++i) {
    HB_PAGE_OBJECT o = hb::LoadRecord<HB_PAGE_OBJECT>(l.altObjects[i].p);
    Line("%s%s: kind=0x%04X %s wrap=%u x=%d y=%d size=%dx%d scale=%ux%u flags=0x%04X "
         "size=%u trailing=%u",
         Num("page-object", i).c_str(), At(l.altObjects[i].p).c_str(), o.wKind,
         ObjectKind(o.wKind), o.wWrap, o.sX, o.lY, o.sWidth, o.sHeight, o.wScaleX, o.wScaleY,
         o.wFlags, static_cast<unsigned>(o.dwSize), static_cast<unsigned>(o.dwTrailing));
    ++m_indent;
    // The trailing bytes are counted in dwSize but are not payload: a size of 500 with 100
    // trailing leaves 400 bytes to print.
    ObjectPayload(o.wKind, l.altObjects[i].p + sizeof(HB_PAGE_OBJECT),
                  o.dwSize - o.dwTrailing, depth);
    --m_indent;
  }
  const CDocDataView& d = l.docData;
  Line("document-record%s size=%zu valid=%d", At(l.docRecord).c_str(), d.size, d.valid ? 1 : 0);
  if (d.valid) {
    ++m_indent;
    const HB_DOCDATA_HEAD& dh = d.head;
    Line("head=%u page=%dx%d margins=%d,%d,%d,%d colour=%s border=%u", dh.wHeadSize,
         dh.lPageWidth, dh.lPageHeight, dh.sMarginLeft, dh.sMarginTop, dh.sMarginRight,
         dh.sMarginBottom, Color(dh.crPage).c_str(), dh.wBorderWidth);
    Line("title=%s base=%s", Text(d.title).c_str(), Text(d.basePath).c_str());
    for (std::size_t i = 0; i < d.styles.size(); ++i) Style(i, d.styles[i]);
    CStringList names;
    // An error in the name list becomes one line of output, so the marks and sections after it are
    // still printed.
    try {
      LoadDocDataNames(d.image, names);
    } catch (const flt::error::CError& e) {
      Line("names: error (result %d)", static_cast<int>(e.code));
    }
    // The list counts from 1 and Num adds 1 to its index, hence i - 1. As name ids also count from
    // 1, the marks below pass theirs to Get unchanged.
    for (UINT i = 1; i <= names.Count(); ++i)
      Line("%s: %s", Num("name", i - 1).c_str(), Text(names.Get(i)).c_str());
    // The loop is bounded by markCount and not by the count in the record's head, which may be
    // different.
    for (std::size_t i = 0; i < d.markCount; ++i) {
      HB_MARK m = hb::LoadRecord<HB_MARK>(d.marks + i * sizeof(HB_MARK));
      Line("%s: start=%d end=%d kind=%u name=%u %s", Num("mark", i).c_str(), m.lStart, m.lEnd,
           m.wKind, m.wNameId, Text(names.Get(m.wNameId)).c_str());
    }
    if (d.markCount != d.head.wMarkCount)
      Line("marks: %u do not fit in the record", d.head.wMarkCount);
    --m_indent;
  }
  Sections(l, depth);
  // The second read adds the content check and goes into a separate layout, after all output from
  // the first. Its result becomes the exit status for the outer document only; a nested one just
  // prints the line.
  CHostDocumentLayout checked;
  code = checked.Read(p, size, true);
  if (code != 0) {
    Line("content: invalid (result %d)", static_cast<int>(code));
    if (depth == 0) m_failed = code;
  }
  m_nesting = savedNesting;
  --m_indent;
  m_base = savedBase;
}

}  // namespace

int CmdDump(int argc, char** argv) {
  bool canonical = false;
  const char* path = nullptr;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--canonical") == 0) {
      canonical = true;
    } else if (path == nullptr && argv[i][0] != '-') {
      path = argv[i];
    } else {
      // A second file name or an unknown option clears the path, which leads to the usage message
      // below. The loop must stop at this point, or a later argument could set the path again.
      path = nullptr;
      break;
    }
  }
  if (path == nullptr) {
    std::fprintf(stderr, "usage: qzdocx dump [--canonical] FILE\n");
    return kUsageError;
  }
  std::vector<BYTE> bytes;
  std::string detail;
  if (const int code = ReadInputFile(path, bytes, detail); code != 0) {
    return ReportResult("dump", code, detail);
  }
  if (const int code = CheckHostBlockInput(path, bytes, detail); code != 0) {
    return ReportResult("dump", code, detail);
  }
  // Nothing is printed for what is no host document at all.
  if (const std::int32_t code = CheckDocHeader(bytes.data(), bytes.size()); code != 0) {
    return ReportResult("dump", code, DescribeHostBlockFailure(path, bytes, code));
  }

  CDumper d(canonical);
  d.Document(bytes.data(), bytes.size(), 0);
  // The dump is written even when the document has failed its checks. If writing fails, that code
  // is returned in place of the document's own result.
  if (const int code = WriteStdout(d.Out(), detail); code != 0) {
    return ReportResult("dump", code, detail);
  }
  return ReportResult("dump", d.Failed());
}

}  // namespace qzdocx
