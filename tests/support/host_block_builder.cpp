/*
 * Serialises descriptions of host documents into byte images and remembers where chosen fields
 * lie, so that a test can read or alter them by name. Larger images are joined from smaller ones
 * with CImage::Append, which prefixes the field names and shifts their offsets: a document takes
 * in text blocks, document data and sections, and a section takes in text blocks of its own. Sizes
 * and offsets that are known only later are patched in afterwards. The order of the writes in a
 * builder is the layout, so moving a write changes the format.
 */
#include "support/host_block_builder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace testhb {

// Low byte first, whatever the host's byte order: 0x1234 is stored as 34 12. U32 and Utf16 build
// on this.
void CImage::U16(WORD v) {
  bytes.push_back(static_cast<BYTE>(v & 0xFF));
  bytes.push_back(static_cast<BYTE>(v >> 8));
}

void CImage::U32(DWORD v) {
  U16(static_cast<WORD>(v & 0xFFFF));
  U16(static_cast<WORD>(v >> 16));
}

void CImage::Raw(const void* p, std::size_t n) {
  const BYTE* b = static_cast<const BYTE*>(p);
  bytes.insert(bytes.end(), b, b + n);
}

void CImage::Utf16(std::u16string_view s, bool terminate) {
  for (char16_t c : s) U16(c);
  if (terminate) U16(0);
}

void CImage::NamedU16(const std::string& name, WORD v) {
  // The field is named before its value is written, while the current size is still its offset.
  Name(name, bytes.size(), 2);
  U16(v);
}

void CImage::NamedU32(const std::string& name, DWORD v) {
  Name(name, bytes.size(), 4);
  U32(v);
}

// Nothing checks that the bytes exist yet: builders name a field at Size() plus its place in a
// record and append the record afterwards. A name used again replaces the earlier position.
void CImage::Name(const std::string& name, std::size_t offset, std::size_t width) {
  fields[name] = FieldRef{offset, width};
}

void CImage::Append(const CImage& other, const std::string& prefix) {
  // The base has to be taken before the bytes are inserted. A field at offset 4 of an image
  // appended at 100 ends up at 104.
  std::size_t base = bytes.size();
  bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
  for (const auto& [n, f] : other.fields) fields[prefix + n] = FieldRef{base + f.offset, f.width};
}

DWORD CImage::Get(const std::string& name) const {
  auto it = fields.find(name);
  if (it == fields.end()) throw std::out_of_range("no field " + name);
  const FieldRef& f = it->second;
  DWORD v = 0;
  // Puts the value together from its low byte upwards, over the field's own width. at() throws
  // when a named field reaches past the end of the image.
  for (std::size_t i = 0; i < f.width; ++i) v |= DWORD{bytes.at(f.offset + i)} << (8 * i);
  return v;
}

void CImage::Set(const std::string& name, DWORD value) {
  auto it = fields.find(name);
  if (it == fields.end()) throw std::out_of_range("no field " + name);
  const FieldRef& f = it->second;
  // Only as many bytes as the field is wide are stored: 0x12345 in a 2-byte field leaves 45 23. No
  // other count or size is adjusted, so a test can make an image that contradicts itself.
  for (std::size_t i = 0; i < f.width; ++i)
    bytes.at(f.offset + i) = static_cast<BYTE>(value >> (8 * i));
}

void CImage::PatchU16(std::size_t offset, WORD v) {
  bytes.at(offset) = static_cast<BYTE>(v & 0xFF);
  bytes.at(offset + 1) = static_cast<BYTE>(v >> 8);
}

void CImage::PatchU32(std::size_t offset, DWORD v) {
  PatchU16(offset, static_cast<WORD>(v & 0xFFFF));
  PatchU16(offset + 2, static_cast<WORD>(v >> 16));
}

// The allocation has exactly the size of the data, without the spare capacity a vector may have,
// so a memory checker can notice a read past the end. Empty input still allocates one byte, while
// size stays 0.
ExactCopy::ExactCopy(const std::vector<BYTE>& b)
    : data(new BYTE[b.empty() ? 1 : b.size()]), size(b.size()) {
  if (!b.empty()) std::memcpy(data.get(), b.data(), b.size());
}

namespace {

HB_CHAR_FORMAT DefaultCharFormat() {
  HB_CHAR_FORMAT f{};
  f.sHeight = -200;
  f.sWeight = 400;
  // Six bytes are the five letters and the terminator.
  std::memcpy(f.szFaceName, "Arial", 6);
  return f;
}

HB_PARA_FORMAT DefaultParaFormat() {
  HB_PARA_FORMAT f{};
  f.wLineSpacing = 100;
  // Every slot gets the end marker, because a zeroed slot would hold position 0 instead.
  for (auto& t : f.aTabs) t.wPos = hb::kTabStopEnd;
  return f;
}

// Index("obj", 2, "payload") gives "obj2.payload".
std::string Index(const char* base, std::size_t i, const char* field) {
  return std::string(base) + std::to_string(i) + "." + field;
}

void WriteTableList(CImage& out, const std::vector<std::vector<BYTE>>& list, const char* base) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Both names assume that a table starts with its row count and then its cell count, two bytes
    // each, as tables from MakeTable do.
    out.Name(Index(base, i, "rows"), out.Size(), 2);
    out.Name(Index(base, i, "cells"), out.Size() + 2, 2);
    out.Raw(list[i].data(), list[i].size());
  }
}

}  // namespace

CImage BuildTextBlock(const TestTextBlock& in) {
  // Works on a copy, since the lists left empty are filled with defaults below.
  TestTextBlock s = in;
  const std::size_t n = s.text.size();
  // The length and the positions derived from it are stored in 16 bits.
  if (n > 0xFFFF) throw std::length_error("text block too long");
  if (s.charFormats.empty()) s.charFormats.push_back(DefaultCharFormat());
  if (s.paraFormats.empty()) s.paraFormats.push_back(DefaultParaFormat());
  if (s.paragraphs.empty()) {
    // Splits the text at its paragraph characters, with positions counted from 1. Five characters
    // whose third ends a paragraph give 1 to 3 and 4 to 6. The last paragraph always reaches n +
    // 1, the position of the closing zero, so even an empty text has one paragraph, from 1 to 1.
    WORD start = 1;
    for (std::size_t i = 0; i < n; ++i) {
      if (s.text[i] == hb::kChParagraph) {
        s.paragraphs.push_back(HB_PARAGRAPH{1, start, static_cast<WORD>(i + 1)});
        start = static_cast<WORD>(i + 2);
      }
    }
    s.paragraphs.push_back(HB_PARAGRAPH{1, start, static_cast<WORD>(n + 1)});
  }
  if (s.runs.empty()) {
    HB_CHAR_RUN r{};
    r.wFormat = 1;
    r.wStart = 1;
    r.wLength = static_cast<WORD>(n);
    r.crText = hb::kColorAuto;
    r.crShading = hb::kColorNoBack;
    s.runs.push_back(r);
  }
  // The extension lists are matched to their base lists one to one: missing entries are added
  // zeroed and surplus ones are dropped.
  s.runExts.resize(s.runs.size());
  s.charFormatExts.resize(s.charFormats.size());
  s.paragraphExts.resize(s.paragraphs.size());
  s.paraFormatExts.resize(s.paraFormats.size());

  // The flags announce which optional sections follow. A list held as an optional sets its flag
  // even when empty and then writes a count of 0. Object extensions are written without a count,
  // so they are flagged only when there are some.
  WORD flags = 0;
  if (s.extensions)
    flags |= hb::kSecCharFormatExt | hb::kSecParaFormatExt | hb::kSecRunExt | hb::kSecParagraphExt;
  if (s.codePage) flags |= hb::kSecCodePage;
  if (s.tables2) flags |= hb::kSecTables2;
  if (s.floats) flags |= hb::kSecFloatObjects;
  if (s.nodes) flags |= hb::kSecBlockNodes;
  if (s.names) flags |= hb::kSecNames;
  if (!s.objectExts.empty()) flags |= hb::kSecObjectExt;
  if (!s.cellFormats.empty()) flags |= hb::kSecCellFormatExt;
  if (s.tables3) flags |= hb::kSecTables3;
  if (s.marks) flags |= hb::kSecMarks;

  CImage out;
  out.NamedU32("text", hb::MakeTextWord(static_cast<WORD>(n), s.wide));
  // The loop runs to n inclusive and so writes a closing zero that the length in the first word
  // does not count. Narrow text keeps only the low byte of each character.
  for (std::size_t i = 0; i <= n; ++i) {
    char16_t c = i < n ? s.text[i] : 0;
    if (s.wide) out.U16(c); else out.U8(static_cast<BYTE>(c));
  }
  // The size of everything after this word is not known yet, so a zero holds the place and its
  // offset is kept for the patch at the end.
  const std::size_t restAt = out.Size();
  out.NamedU32("rest", 0);
  out.NamedU16("runs", static_cast<WORD>(s.runs.size()));
  out.NamedU16("charFormats", static_cast<WORD>(s.charFormats.size()));
  out.NamedU16("paragraphs", static_cast<WORD>(s.paragraphs.size()));
  out.NamedU16("paraFormats", static_cast<WORD>(s.paraFormats.size()));
  out.NamedU16("objects", static_cast<WORD>(s.objects.size()));
  out.NamedU16("tables", static_cast<WORD>(s.tables.size()));
  out.NamedU16("cellFormats", static_cast<WORD>(s.cellFormats.size()));
  out.NamedU16("fields", static_cast<WORD>(s.fields.size()));
  out.NamedU16("flags", flags);

  for (const auto& r : s.runs) out.Record(r);
  for (const auto& r : s.charFormats) out.Record(r);
  for (const auto& r : s.paragraphs) out.Record(r);
  for (const auto& r : s.paraFormats) out.Record(r);
  for (std::size_t i = 0; i < s.objects.size(); ++i) {
    // Size() is still the start of the record here, as Raw comes after. The 16 is an offset within
    // the record and has to follow its layout; the fields and floats below work the same way.
    out.Name(Index("obj", i, "payload"), out.Size() + 16, 4);
    out.Raw(s.objects[i].data(), s.objects[i].size());
  }
  WriteTableList(out, s.tables, "table");
  // A cell format is split: the base parts are written here, and the extensions come much later,
  // behind the object extensions, in the same order.
  for (const auto& c : s.cellFormats) out.Record(c.base);
  for (std::size_t i = 0; i < s.fields.size(); ++i) {
    out.Name(Index("field", i, "size"), out.Size() + 10, 4);
    out.Raw(s.fields[i].data(), s.fields[i].size());
  }
  // From here on the sections must keep this order, because a flag tells only that a section is
  // present and not where it starts.
  if (flags & hb::kSecCharFormatExt)
    for (const auto& r : s.charFormatExts) out.Record(r);
  if (s.codePage) {
    out.Zeros(16);
    out.NamedU32("codePage", *s.codePage);
  }
  if (flags & hb::kSecParaFormatExt)
    for (const auto& r : s.paraFormatExts) out.Record(r);
  if (flags & hb::kSecRunExt)
    for (const auto& r : s.runExts) out.Record(r);
  if (flags & hb::kSecParagraphExt)
    for (const auto& r : s.paragraphExts) out.Record(r);
  if (s.tables2) {
    out.NamedU16("tables2.count", static_cast<WORD>(s.tables2->size()));
    WriteTableList(out, *s.tables2, "tables2.");
  }
  if (s.floats) {
    out.NamedU16("floats.count", static_cast<WORD>(s.floats->size()));
    for (std::size_t i = 0; i < s.floats->size(); ++i) {
      out.Name(Index("float", i, "payload"), out.Size() + 56, 4);
      out.Raw((*s.floats)[i].data(), (*s.floats)[i].size());
    }
  }
  if (s.nodes) {
    out.NamedU16("nodes.count", static_cast<WORD>(s.nodes->size()));
    for (const auto& r : *s.nodes) out.Record(r);
  }
  if (s.names) {
    out.NamedU16("names.count", static_cast<WORD>(s.names->size()));
    for (const auto& nm : *s.names) out.Utf16(nm);
  }
  if (flags & hb::kSecObjectExt)
    for (const auto& r : s.objectExts) out.Record(r);
  if (flags & hb::kSecCellFormatExt)
    for (const auto& c : s.cellFormats) out.Record(c.ext);
  if (s.tables3) {
    out.NamedU16("tables3.count", static_cast<WORD>(s.tables3->size()));
    WriteTableList(out, *s.tables3, "tables3.");
  }
  if (s.marks) {
    out.NamedU16("marks.count", static_cast<WORD>(s.marks->size()));
    for (const auto& r : *s.marks) out.Record(r);
  }
  out.Zeros(s.extraRest);
  // The size leaves out its own four bytes: with the word at 10 and an image of 50 bytes it is 36.
  // The padding from extraRest is already in, so it counts as part of the rest.
  out.PatchU32(restAt, static_cast<DWORD>(out.Size() - restAt - 4));
  return out;
}

std::vector<BYTE> MakeObject(WORD kind, std::size_t payload, BYTE fill) {
  HB_OBJECT h{};
  h.dwKind = kind;
  h.wScaleX = 100;
  h.wScaleY = 100;
  h.wWidth = 1440;
  h.wHeight = 720;
  h.dwPayload = static_cast<DWORD>(payload);
  // The fill goes over the whole record, and the header stored next overwrites the front, so only
  // the payload keeps it.
  std::vector<BYTE> r(sizeof h + payload, fill);
  hb::StoreRecord(r.data(), h);
  return r;
}

std::vector<BYTE> MakeFloat(WORD kind, WORD anchor, std::size_t payload) {
  HB_FLOAT_OBJECT h{};
  h.wKind = kind;
  h.wAnchor = anchor;
  h.lWidth = 1440;
  h.lHeight = 1440;
  h.wScaleX = 100;
  h.wScaleY = 100;
  h.dwPayload = static_cast<DWORD>(payload);
  std::vector<BYTE> r(sizeof h + payload, 0xCD);
  hb::StoreRecord(r.data(), h);
  return r;
}

std::vector<BYTE> MakeField(WORD id, BYTE kind, std::u16string_view data, DWORD param) {
  CImage img;
  HB_FIELD h{};
  h.wId = id;
  h.bKind = kind;
  h.dwParam = param;
  // The size counts bytes and includes the closing zero: two characters give 6. Without data
  // nothing follows the header and the size is 0.
  h.dwDataSize = static_cast<DWORD>(data.empty() ? 0 : data.size() * 2 + 2);
  img.Record(h);
  if (!data.empty()) img.Utf16(data);
  return img.bytes;
}

std::vector<BYTE> MakeTable(WORD rows, WORD cells, WORD first, WORD format) {
  CImage img;
  HB_TABLE h{};
  h.wRows = rows;
  h.wCellsPerRow = cells;
  img.Record(h);
  WORD pos = first;
  // Goes through the cells row by row and gives each a single position. With first 5, two rows and
  // two cells, the positions are 5, 6, 7 and 8 and the left edges 0, 1440, 0 and 1440. The count
  // is widened first because the product of two WORDs can overflow an int.
  for (std::size_t i = 0; i < std::size_t{rows} * cells; ++i) {
    HB_TABLE_CELL c{};
    c.wStart = pos;
    c.wEnd = pos;
    c.lLeft = static_cast<LONG>((i % cells) * 1440);
    c.lWidth = 1440;
    c.wFormat = format;
    img.Record(c);
    ++pos;
  }
  return img.bytes;
}

std::vector<BYTE> MakePageObject(WORD kind, std::size_t size, DWORD trailing) {
  HB_PAGE_OBJECT h{};
  // The trailing value is only stated in the header; no bytes are added for it, and a test that
  // needs them has to append them.
  h.dwTrailing = trailing;
  h.wKind = kind;
  h.sWidth = 1000;
  h.sHeight = 500;
  h.wScaleX = 100;
  h.wScaleY = 100;
  h.dwSize = static_cast<DWORD>(size);
  std::vector<BYTE> r(sizeof h + size, 0xEE);
  hb::StoreRecord(r.data(), h);
  return r;
}

HB_BLOCK_NODE MakeNode(WORD section, WORD first, WORD last) {
  HB_BLOCK_NODE n{};
  n.wSection = section;
  n.wFirst = first;
  n.wLast = last;
  return n;
}

HB_MARK MakeMark(LONG start, LONG end, WORD nameId) {
  HB_MARK m{};
  m.lStart = start;
  m.lEnd = end;
  m.wKind = hb::kMarkBookmark;
  m.dwValue = 255;
  m.bValue = 60;
  m.wNameId = nameId;
  return m;
}

CImage BuildDocData(const TestDocData& s) {
  CImage body;
  HB_DOCDATA_HEAD head = s.head;
  // The variable parts are built first, because the head written ahead of them holds their sizes.
  CImage title, base, styles, names, marks;
  if (!s.title.empty()) title.Utf16(s.title);
  if (!s.basePath.empty()) base.Utf16(s.basePath);
  for (std::size_t i = 0; i < s.styles.size(); ++i) {
    styles.Name(Index("style", i, "size"), styles.Size(), 4);
    styles.Raw(s.styles[i].data(), s.styles[i].size());
  }
  for (const auto& nm : s.names) names.Utf16(nm);
  for (const auto& m : s.marks) marks.Record(m);
  // With keepHead the counts and sizes given by the test stay as they are, even where they
  // disagree with the content.
  if (!s.keepHead) {
    head.wTitleBytes = static_cast<WORD>(title.Size());
    head.wBasePathBytes = static_cast<WORD>(base.Size());
    head.wStyleCount = static_cast<WORD>(s.styles.size());
    head.wNameCount = static_cast<WORD>(s.names.size());
    head.dwNameBytes = static_cast<DWORD>(names.Size());
    head.wMarkCount = static_cast<WORD>(s.marks.size());
  }
  CImage out;
  // A larger wHeadSize pads the head with zeros. A smaller one does not shorten it: the whole
  // struct is written and only the stated size is smaller.
  std::size_t headBytes = head.wHeadSize > sizeof head ? head.wHeadSize : sizeof head;
  std::size_t total = headBytes + title.Size() + base.Size() + styles.Size() + names.Size() +
                      marks.Size();
  // The total does not include these four bytes, unlike the total of a section.
  out.NamedU32("size", static_cast<DWORD>(total));
  std::size_t h0 = out.Size();
  out.Record(head);
  out.Zeros(headBytes - sizeof head);
  // These offsets are counted from the start of the head and must follow the layout of
  // HB_DOCDATA_HEAD.
  out.Name("headSize", h0 + 0, 2);
  out.Name("titleBytes", h0 + 28, 2);
  out.Name("basePathBytes", h0 + 30, 2);
  out.Name("styleCount", h0 + 32, 2);
  out.Name("nameCount", h0 + 36, 2);
  out.Name("nameBytes", h0 + 38, 4);
  out.Name("markCount", h0 + 42, 2);
  out.Append(title, "");
  out.Append(base, "");
  out.Append(styles, "");
  out.Append(names, "");
  out.Append(marks, "");
  return out;
}

CImage BuildSection(const TestSection& s) {
  HB_SECTION head = s.head;
  WORD parts = 0;
  static constexpr WORD kStory[4] = {hb::kSpHeader, hb::kSpHeaderFirst, hb::kSpFooter,
                                     hb::kSpFooterFirst};
  static constexpr WORD kObjects[6] = {hb::kSpObjectsHeader, hb::kSpObjectsHeaderFirst,
                                       hb::kSpObjectsFooter, hb::kSpObjectsFooterFirst,
                                       hb::kSpObjectsEvenHeader, hb::kSpObjectsEvenFooter};
  for (int k = 0; k < 4; ++k)
    if (s.stories[k]) parts |= kStory[k];
  for (int k = 0; k < 6; ++k)
    if (s.objects[k]) parts |= kObjects[k];
  // An even-page story counts as present when it has either a text or a link, since a link is
  // written in the place of the text.
  if (s.stories[4] || s.links[4]) parts |= hb::kSpEvenHeader;
  if (s.stories[5] || s.links[5]) parts |= hb::kSpEvenFooter;
  if (!s.columnWidths.empty()) parts |= hb::kSpColumnWidths;
  if (!s.columnSpacings.empty()) parts |= hb::kSpColumnSpacings;
  if (s.border) parts |= hb::kSpPageBorder;
  head.wParts = parts;
  head.wLinkHeader = s.links[0];
  head.wLinkHeaderFirst = s.links[1];
  head.wLinkFooter = s.links[2];
  head.wLinkFooterFirst = s.links[3];
  head.dwHeadSize = s.headSize;

  CImage out;
  std::vector<BYTE> h(sizeof head);
  hb::StoreRecord(h.data(), head);
  // The head is stored in full and then cut or zero-padded to headSize, so a short size drops the
  // fields at its end.
  h.resize(s.headSize, 0);
  out.Raw(h.data(), h.size());
  out.Name("total", 0, 4);
  out.Name("headSize", 4, 4);
  out.Name("parts", 8, 2);
  auto objects = [&](int k) {
    out.NamedU16("objects" + std::to_string(k) + ".count",
                 static_cast<WORD>(s.objects[k]->size()));
    for (std::size_t i = 0; i < s.objects[k]->size(); ++i) {
      out.Name("objects" + std::to_string(k) + "." + std::to_string(i) + ".size",
               out.Size() + 22, 4);
      out.Raw((*s.objects[k])[i].data(), (*s.objects[k])[i].size());
    }
  };
  for (int k = 0; k < 4; ++k)
    if (s.stories[k]) out.Append(BuildTextBlock(*s.stories[k]), "story" + std::to_string(k) + ".");
  for (int k = 0; k < 4; ++k)
    if (s.objects[k]) objects(k);
  if (s.pageBlock) {
    HB_SECTION_PAGE page = s.page;
    // A column count of 0 is replaced by the number of widths, or by 1 when there are none. Any
    // other value is kept, even if it differs from the widths given.
    if (page.wColumns == 0) page.wColumns = static_cast<WORD>(std::max<std::size_t>(1, s.columnWidths.size()));
    out.Name("columns", out.Size(), 2);
    out.Record(page);
    for (LONG w : s.columnWidths) out.U32(static_cast<DWORD>(w));
    for (LONG w : s.columnSpacings) out.U32(static_cast<DWORD>(w));
    if (s.border) out.Record(*s.border);
    for (int k = 4; k < 6; ++k) {
      if (!(s.stories[k] || s.links[k])) continue;
      out.NamedU16("link" + std::to_string(k), s.links[k]);
      // A link other than 0 replaces the text. When it is 0 the story must exist, because the
      // check above has skipped slots that have neither.
      if (s.links[k] == 0) out.Append(BuildTextBlock(*s.stories[k]), "story" + std::to_string(k) + ".");
    }
    for (int k = 4; k < 6; ++k)
      if (s.objects[k]) objects(k);
  }
  // The total covers the whole section, including the head and this word itself.
  out.PatchU32(0, static_cast<DWORD>(out.Size()));
  return out;
}

CImage BuildDocument(const TestDocument& s) {
  CImage out;
  out.NamedU16("version", s.version);
  out.NamedU16("blockCount", static_cast<WORD>(s.blocks.size()));
  // The fixed words take 2 + 2 + 4 + 2 + 4 = 14 bytes, so the first block starts right behind
  // them.
  out.NamedU32("firstBlock", 14);
  out.NamedU16("altCount", static_cast<WORD>(s.altObjects.size()));
  out.NamedU32("altOffset", 0);
  for (std::size_t i = 0; i < s.blocks.size(); ++i)
    out.Append(BuildTextBlock(s.blocks[i]), "block" + std::to_string(i) + ".");
  if (!s.altObjects.empty()) {
    // Offset 10 is altOffset, after the 2 + 2 + 4 + 2 bytes before it. It stays 0 when there are
    // no alternative objects.
    out.PatchU32(10, static_cast<DWORD>(out.Size()));
    for (std::size_t i = 0; i < s.altObjects.size(); ++i) {
      out.Name("alt" + std::to_string(i) + ".size", out.Size() + 22, 4);
      out.Raw(s.altObjects[i].data(), s.altObjects[i].size());
    }
  }
  out.NamedU32("reserved", 0);
  out.Append(BuildDocData(s.docData), "doc.");
  out.NamedU16("sectionCount", static_cast<WORD>(s.sections.size()));
  for (std::size_t i = 0; i < s.sections.size(); ++i)
    out.Append(BuildSection(s.sections[i]), "sec" + std::to_string(i) + ".");
  return out;
}

TestDocument SampleDocument() {
  TestDocument d;
  TestTextBlock b;
  b.text = u"Hello\tworld\nSecond\n";
  // The text has 19 characters, so the node runs from 1 to 20 and takes in the closing position
  // where the last default paragraph ends.
  b.nodes = std::vector<HB_BLOCK_NODE>{MakeNode(1, 1, static_cast<WORD>(b.text.size() + 1))};
  b.names = std::vector<std::u16string>{u"first", u"second"};
  b.marks = std::vector<HB_MARK>{MakeMark(1, 5, 1)};
  d.blocks.push_back(b);
  d.docData.title = u"Title";
  d.docData.names = {u"bm1", u"bm2"};
  d.docData.marks = {MakeMark(1, 3, 1)};
  TestSection sec;
  TestTextBlock header;
  header.text = u"Header\n";
  sec.stories[hb::kSlotHeader] = header;
  sec.head.dwFlags = hb::kSfPortrait | hb::kSfNewPage | hb::kSfEqualColumns;
  sec.page.wColumns = 1;
  d.sections.push_back(sec);
  return d;
}

}  // namespace testhb
