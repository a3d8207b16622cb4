/*
 * Builds small Word packages in memory, runs them through the library's entry QZ_Import and prints
 * the resulting host block as strings that tests can compare whole. DocumentParts comes first, the
 * Add functions then insert into the relationship list it created, and BuildPackage zips the parts
 * for Import. Import copies the returned memory into the result and lets the layout read that
 * copy, so everything read later depends on those bytes staying in place. The readers parse the
 * blocks again on each call and answer a parse failure with a marker string, an empty result or
 * false, so that a comparison fails instead of the program.
 */
#include "content_fixture.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "include/qzdocx.h"
#include "package/zip.h"
#include "platform/globalmem.h"
#include "platform/text.h"
#include "support/zip_builder.h"

namespace importcontent {

std::string Utf8(std::u16string_view text) { return plat::Utf16ToUtf8(text); }

// Collects standard output alone. `status` is what pclose returns, a wait status and not a plain
// exit code, or -1 when the command could not be started.
std::string RunCommand(const std::string& command, int& status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    status = -1;
    return out;
  }
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // Waits for the command to end, so it comes after the pipe has been read to its end; closing
  // earlier could cut the command off while it still writes.
  status = pclose(pipe);
  return out;
}

// The smallest package the tests need: content types, the root relationship, an empty relationship
// list and the main part. `ns` changes the main namespace alone; the r prefix and the relationship
// types stay the same.
PartMap DocumentParts(std::string_view body, std::string_view ns) {
  PartMap parts;
  // The Default entry for xml covers parts added later, so the Add functions need not touch this
  // part.
  parts["[Content_Types].xml"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
      "</Types>";
  parts["_rels/.rels"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
      "relationships/officeDocument\" Target=\"word/document.xml\"/>"
      "</Relationships>";
  // Empty but present, because the Add functions look for its closing tag to insert before.
  parts["word/_rels/document.xml.rels"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "</Relationships>";
  // The body is inserted as it is, without escaping. A test that needs other root declarations or
  // a cut-off document replaces this entry afterwards.
  parts["word/document.xml"] = std::string("<?xml version=\"1.0\"?><w:document xmlns:w=\"") +
                               std::string(ns) +
                               "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/"
                               "2006/relationships\"><w:body>" +
                               std::string(body) + "</w:body></w:document>";
  return parts;
}

// The id serves twice, as the relationship id and in the part name: rIdH with header true gives
// word/headerrIdH.xml. The section must refer to the same id in its own properties.
void AddStoryPart(PartMap& parts, const std::string& id, bool header, std::string_view content) {
  const std::string kind = header ? "header" : "footer";
  const std::string name = kind + id + ".xml";
  std::string& rels = parts["word/_rels/document.xml.rels"];
  const std::string rel = "<Relationship Id=\"" + id +
                          "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                          "relationships/" + kind + "\" Target=\"" + name + "\"/>";
  // Needs the list made by DocumentParts. Without the closing tag rfind gives npos and insert
  // throws.
  rels.insert(rels.rfind("</Relationships>"), rel);
  const std::string root = header ? "hdr" : "ftr";
  // The root declares only w, so content that uses r or another prefix has to declare it itself.
  parts["word/" + name] = "<?xml version=\"1.0\"?><w:" + root + " xmlns:w=\"" + kW + "\">" +
                          std::string(content) + "</w:" + root + ">";
}

void AddStylesPart(PartMap& parts, std::string_view xml) {
  std::string& rels = parts["word/_rels/document.xml.rels"];
  // The id rIdS is fixed, so this may be called once per package and no story part may use that
  // id. The same holds for rIdN in AddNumberingPart.
  rels.insert(rels.rfind("</Relationships>"),
              "<Relationship Id=\"rIdS\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
              "2006/relationships/styles\" Target=\"styles.xml\"/>");
  parts["word/styles.xml"] = std::string(xml);
}

void AddNumberingPart(PartMap& parts, std::string_view xml) {
  std::string& rels = parts["word/_rels/document.xml.rels"];
  rels.insert(rels.rfind("</Relationships>"),
              "<Relationship Id=\"rIdN\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
              "2006/relationships/numbering\" Target=\"numbering.xml\"/>");
  parts["word/numbering.xml"] = std::string(xml);
}

// Gives the complete text of a part, ready for AddNumberingPart. The namespace is a parameter so
// that Strict numbering can be built as well.
std::string NumberingXml(std::string_view inner, std::string_view ns) {
  return "<?xml version=\"1.0\"?><w:numbering xmlns:w=\"" + std::string(ns) + "\">" +
         std::string(inner) + "</w:numbering>";
}

std::string StylesXml(std::string_view inner, std::string_view ns) {
  return "<?xml version=\"1.0\"?><w:styles xmlns:w=\"" + std::string(ns) + "\">" +
         std::string(inner) + "</w:styles>";
}

std::vector<std::uint8_t> BuildPackage(const PartMap& parts) {
  qztest::ZipBuilder builder;
  for (const auto& [name, xml] : parts) builder.Add(name, xml);
  return builder.Build();
}

// Runs one import and takes ownership of its output. A code below 100 comes from QZ_Import; 100
// plus a code means the import succeeded but its block could not be read back.
Imported Import(const std::vector<std::uint8_t>& package, const ImportSettings& options) {
  Imported result;
  HB_FILTER_SETTINGS settings;
  settings.wVersion = 1800;
  settings.dwInputSize = static_cast<DWORD>(package.size());
  settings.dwFlags = options.flags;
  // The pointer travels as an integer, so the names must stay alive until QZ_Import returns.
  settings.pszFieldTypes = reinterpret_cast<std::uintptr_t>(options.fieldNames);
  // Used in both directions: it holds 1800 on entry and, after success, the handle of the output
  // memory.
  std::uint64_t cell = 1800;
  // Two ways in. With `none` the package is passed as a global memory handle and no settings;
  // otherwise it is passed as a plain pointer, with its size in the settings.
  if (options.none) {
    QZ_HGLOBAL input = QZ_GlobalAlloc(0x2, package.size());
    if (input == nullptr) return result;
    std::memcpy(QZ_GlobalLock(input), package.data(), package.size());
    QZ_GlobalUnlock(input);
    result.code = QZ_Import(input, QZ_INVALID_HANDLE, nullptr, &cell, nullptr, nullptr);
    // The input handle is still ours after the call and is freed whether or not the import
    // succeeded.
    QZ_GlobalFree(input);
  } else {
    result.code = QZ_Import(nullptr, QZ_INVALID_HANDLE, package.data(), &cell, &settings, nullptr);
  }
  // On failure `cell` is not read as a handle, and block and layout stay as constructed.
  if (result.code != 0) return result;
  auto* handle = reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(cell));
  const std::size_t size = plat::GlobalSize(handle);
  const auto* p = static_cast<const BYTE*>(plat::GlobalLock(handle));
  // The bytes are copied before the handle is unlocked and freed, so the result does not depend on
  // global memory.
  result.block.assign(p, p + size);
  plat::GlobalUnlock(handle);
  plat::GlobalFree(handle);
  // Must follow the copy, because the layout keeps positions within the bytes it is given.
  // Returning the result by move keeps the vector's buffer, and with it those positions.
  const std::int32_t code = result.layout.Read(result.block.data(), result.block.size(), true);
  // For example, a successful import whose block gives read error 3 is reported as 103.
  if (code != 0) result.code = 100 + code;
  return result;
}

std::u16string Imported::StoryText() const {
  std::u16string text;
  CHostBlockReader r;
  for (const BYTE* b : layout.blocks) {
    if (r.TryParse(b, layout.end, 0) != 0) return u"<bad block>";
    // The text is cut to the block's own character count, since Text may give more than that.
    text.append(r.Text().substr(0, r.View().nChars));
  }
  return text;
}

std::vector<HB_PARA_FORMAT> Imported::ParagraphFormats() const {
  std::vector<HB_PARA_FORMAT> formats;
  CHostBlockReader r;
  for (const BYTE* b : layout.blocks) {
    if (r.TryParse(b, layout.end, 0) != 0) return {};
    // The last paragraph record of each block is left out. Writing i + 1 on the left also keeps
    // the loop from running when the count is 0, where count - 1 would wrap round.
    for (std::size_t i = 0; i + 1 < r.ParagraphCount(); ++i) {
      // Format numbers in records count from 1 and the table from 0, so wFormat 1 reads entry 0.
      formats.push_back(r.ParaFormat(r.Paragraph(i).wFormat - 1u));
    }
  }
  return formats;
}

// `p` counts from 1 over the whole main story, while a run's start counts from 1 within its block.
// When nothing covers `p`, run and format keep their old values.
bool Imported::RunAt(std::size_t p, HB_CHAR_RUN& run, HB_CHAR_FORMAT& format) const {
  CHostBlockReader r;
  std::size_t base = 0;
  for (const BYTE* b : layout.blocks) {
    if (r.TryParse(b, layout.end, 0) != 0) return false;
    for (std::size_t i = 0; i < r.RunCount(); ++i) {
      const HB_CHAR_RUN candidate = r.Run(i);
      // The end is exclusive. After a first block of 5 characters, a run with start 1 and length 3
      // in the second block covers positions 6, 7 and 8.
      if (base + candidate.wStart <= p && p < base + candidate.wStart + candidate.wLength) {
        run = candidate;
        format = r.CharFormat(candidate.wFormat - 1u);
        return true;
      }
    }
    // Added after the block's runs have been searched, so `base` is the number of characters in
    // the blocks before the current one.
    base += r.View().nChars;
  }
  return false;
}

// Works in two passes: the runs are first gathered by field id, then the records are printed in
// their own order with the text found for them. Disagreements between the two sides are appended
// as words, so they make an exact comparison fail.
std::string ShowFields(const CHostBlockReader& block) {
  std::string out;
  std::map<WORD, std::pair<std::u16string, int>> texts;
  std::map<WORD, BYTE> runKinds;
  std::map<WORD, std::set<BYTE>> runLocks;
  const std::u16string_view text = block.Text();
  for (std::size_t i = 0; i < block.RunCount(); ++i) {
    const HB_CHAR_RUN run = block.Run(i);
    if (run.wFieldId == 0) continue;
    auto& entry = texts[run.wFieldId];
    // A run that reaches past the text adds no characters but is still counted, so it shows up as
    // a run number that does not fit the text.
    if (run.wStart >= 1 && run.wStart - 1u + run.wLength <= text.size()) {
      entry.first.append(text.substr(run.wStart - 1u, run.wLength));
    }
    ++entry.second;
    runKinds[run.wFieldId] = run.bFieldKind;
    // A set keeps the distinct flag values, which is how runs of one field with unequal locks are
    // noticed below.
    runLocks[run.wFieldId].insert(run.bFieldFlags);
  }
  std::map<WORD, bool> recorded;
  for (const HB_RECORD_REF& ref : block.Fields()) {
    HB_FIELD head;
    std::memcpy(&head, ref.p, sizeof head);
    // The data after the head is read as 16-bit units; an odd last byte would be dropped.
    std::u16string data((ref.size - sizeof head) / 2, u'\0');
    std::memcpy(data.data(), ref.p + sizeof head, data.size() * 2);
    for (char16_t& c : data)
      if (c == 0) c = u'|';
    if (!out.empty()) out += "; ";
    char param[16];
    // Hexadecimal without a prefix, so "param 30001" in the tests stands for 0x30001.
    std::snprintf(param, sizeof param, "%X", static_cast<unsigned>(head.dwParam));
    const auto found = texts.find(head.wId);
    // A record without runs is still printed, with empty text and "runs 0".
    out += "kind " + std::to_string(head.bKind) + " param " + param + " data " + Utf8(data) +
           " text '" + (found == texts.end() ? std::string() : Utf8(found->second.first)) +
           "' runs " + std::to_string(found == texts.end() ? 0 : found->second.second);
    if (head.abReserved[0] || head.abReserved[1] || head.abReserved[2]) out += " reserved bytes set";
    if (found != texts.end() && runKinds[head.wId] != head.bKind) out += " run kind differs";
    const std::set<BYTE>& locks = runLocks[head.wId];
    // Differing flags are reported without their values. A common value is printed unless it is 0,
    // so unlocked fields stay short.
    if (locks.size() > 1) out += " locks differ";
    else if (!locks.empty() && *locks.begin() != 0) out += " lock " + std::to_string(*locks.begin());
    // Looking up a new id creates it as false, so the first record passes and a second one with
    // the same id is marked.
    if (recorded[head.wId]) out += " id twice";
    recorded[head.wId] = true;
  }
  // The opposite check: runs whose id has no record. Such a run makes the result non-empty even in
  // a block without fields.
  for (const auto& [id, entry] : texts) {
    if (!recorded[id]) out += " [run id " + std::to_string(id) + " without a record]";
  }
  return out;
}

// Prints the tables first and, after a bar, the block's cell formats. Values equal to their usual
// setting are left out, so expected strings name just what a test is about.
std::string ShowTables(const CHostBlockReader& block) {
  const std::vector<HB_RECORD_REF>& tables = block.Tables(2);
  if (tables.empty() && block.CellFormatCount() == 0) return "<none>";
  std::string out;
  char buf[160];
  for (const HB_RECORD_REF& t : tables) {
    if (!out.empty()) out += "; ";
    // Read by offset: rows at byte 0, columns at byte 2, bytes 4 to 11 expected to be zero, then
    // 18 bytes per cell from byte 12.
    const WORD rows = hb::LoadU16(t.p);
    const WORD columns = hb::LoadU16(t.p + 2);
    out += std::to_string(rows) + "x" + std::to_string(columns) + ":";
    for (int k = 4; k < 12; ++k)
      if (t.p[k] != 0) out += " head!";
    // Stops at the end of the record as well as at the cell count. A 2x2 table needs 12 + 18 * 4 =
    // 84 bytes; in a shorter record the cells that fit are printed and the rest are missing from
    // the string.
    for (std::size_t i = 0; i < std::size_t{rows} * columns && 12 + 18 * (i + 1) <= t.size; ++i) {
      const HB_TABLE_CELL c = hb::LoadRecord<HB_TABLE_CELL>(t.p + 12 + 18 * i);
      std::snprintf(buf, sizeof buf, " %u-%u %d+%d f%u", c.wStart, c.wEnd, c.lLeft, c.lWidth,
                    c.wFormat);
      out += buf;
      if (c.wMerge != 0) out += " m" + std::to_string(c.wMerge);
      if (c.wExtra != 0) out += " x" + std::to_string(c.wExtra);
    }
  }
  out += " |";
  for (std::size_t i = 0; i < block.CellFormatCount(); ++i) {
    const HB_CELL_FORMAT f = block.CellFormat(i);
    const HB_CELL_FORMAT_EXT x = block.CellFormatExt(i);
    std::string d;
    if (f.wBorderLeft || f.wBorderTop || f.wBorderRight || f.wBorderBottom) {
      std::snprintf(buf, sizeof buf, " b%u,%u,%u,%u", f.wBorderLeft, f.wBorderTop, f.wBorderRight,
                    f.wBorderBottom);
      d += buf;
    }
    // One side that differs from 0x40000000 is enough to print all four, so the position in the
    // list tells which side it is.
    if (x.crLeft != 0x40000000u || x.crTop != 0x40000000u || x.crRight != 0x40000000u ||
        x.crBottom != 0x40000000u) {
      std::snprintf(buf, sizeof buf, " c%X,%X,%X,%X", x.crLeft, x.crTop, x.crRight, x.crBottom);
      d += buf;
    }
    if (f.sMarginLeft || f.sMarginTop || f.sMarginRight || f.sMarginBottom) {
      std::snprintf(buf, sizeof buf, " m%d,%d,%d,%d", f.sMarginLeft, f.sMarginTop, f.sMarginRight,
                    f.sMarginBottom);
      d += buf;
    }
    if (f.crShading != 0x50000000u) {
      std::snprintf(buf, sizeof buf, " sh%06X", f.crShading);
      d += buf;
    }
    if (f.bVAlign) d += " va" + std::to_string(f.bVAlign);
    if (f.bRowFlags) d += " rf" + std::to_string(f.bRowFlags);
    if (f.wRowHeight) d += " h" + std::to_string(f.wRowHeight);
    // These bytes are expected to be zero. Each one that is not adds its own "carried!".
    for (BYTE b : f.abCarried)
      if (b != 0) d += " carried!";
    for (BYTE b : x.abCarried1)
      if (b != 0) d += " carried!";
    for (BYTE b : x.abCarried2)
      if (b != 0) d += " carried!";
    // Numbered from 1 and written in the same "f" form as the format number of each cell.
    out += " f" + std::to_string(i + 1) + (d.empty() ? " default" : d);
  }
  return out;
}

std::string Imported::MainTables() const {
  std::string out;
  CHostBlockReader r;
  for (const BYTE* b : layout.blocks) {
    if (r.TryParse(b, layout.end, 0) != 0) return "<bad block>";
    if (!out.empty()) out += " / ";
    out += ShowTables(r);
  }
  return out;
}

std::string Imported::MainFields() const {
  std::string out;
  CHostBlockReader r;
  for (const BYTE* b : layout.blocks) {
    if (r.TryParse(b, layout.end, 0) != 0) return "<bad block>";
    // A block without fields gives an empty string, so it adds no separator in front of the first
    // filled one. After a filled block it does leave one: results "A" and "" print as "A / ".
    if (!out.empty()) out += " / ";
    out += ShowFields(r);
  }
  return out;
}

namespace {

// Parses a slot's own story; false when it has none or it does not parse.
bool ParseSlot(const CHostDocumentLayout& layout, std::size_t section, int slot,
               CHostBlockReader& r) {
  // The section is checked against the layout, but the slot is not: callers must pass 0 up to
  // hb::kSlotCount - 1.
  if (section >= layout.sections.size()) return false;
  const CHostSectionSlot& s = layout.sections[section].slots[slot];
  if (s.pStory == nullptr) return false;
  // A slot's story ends at its own size, unlike the main blocks, which are parsed against the end
  // of the layout.
  return r.TryParse(s.pStory, s.pStory + s.storySize, 0) == 0;
}

}  // namespace

namespace {

// Adds the place of each field run as id@start+length: "3@5+2" is field 3 on two characters from
// position 5, counted within the block.
std::string ShowFieldRuns(const CHostBlockReader& block) {
  std::string out = ShowFields(block) + " runs";
  for (std::size_t i = 0; i < block.RunCount(); ++i) {
    const HB_CHAR_RUN run = block.Run(i);
    if (run.wFieldId == 0) continue;
    out += " " + std::to_string(run.wFieldId) + "@" + std::to_string(run.wStart) + "+" +
           std::to_string(run.wLength);
  }
  return out;
}

}  // namespace

std::string Imported::FieldsAndRuns() const {
  std::string out;
  CHostBlockReader r;
  for (const BYTE* b : layout.blocks) {
    if (r.TryParse(b, layout.end, 0) != 0) return "<bad block>";
    out += "main: " + ShowFieldRuns(r) + "\n";
  }
  for (std::size_t section = 0; section < layout.sections.size(); ++section) {
    for (int slot = 0; slot < hb::kSlotCount; ++slot) {
      // Slots without a story get no line, and neither does a story that fails to parse. A story
      // shared by several slots is printed once for each.
      if (!ParseSlot(layout, section, slot, r)) continue;
      out += "section " + std::to_string(section) + " slot " + std::to_string(slot) + ": " +
             ShowFieldRuns(r) + "\n";
    }
  }
  return out;
}

// Returns an empty string when the package does not open, the part is absent or its data cannot be
// extracted. A part that is really empty looks the same.
std::string PackagePart(const std::vector<std::uint8_t>& package, std::string_view name) {
  ZipPackage zip;
  Part part;
  std::vector<std::uint8_t> bytes;
  if (!zip.Open(package.data(), package.size()) || !zip.FindPartUtf8(name, part) ||
      part.ExtractData(bytes) != kZipOk) {
    return "";
  }
  return std::string(bytes.begin(), bytes.end());
}

std::size_t Count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  // The search goes on behind each match, so matches do not overlap: "aa" is found once in "aaa".
  // An empty search text counts as 0; without that test the position would not advance and the
  // loop would not end.
  for (std::size_t at = text.find(what); !what.empty() && at != std::string::npos;
       at = text.find(what, at + what.size())) {
    ++n;
  }
  return n;
}

std::u16string Imported::SlotText(std::size_t section, int slot) const {
  CHostBlockReader r;
  if (!ParseSlot(layout, section, slot, r)) return u"<none>";
  return std::u16string(r.Text().substr(0, r.View().nChars));
}

std::string Imported::SlotTables(std::size_t section, int slot) const {
  CHostBlockReader r;
  if (!ParseSlot(layout, section, slot, r)) return "<no story>";
  return ShowTables(r);
}

std::string Imported::SlotFields(std::size_t section, int slot) const {
  CHostBlockReader r;
  if (!ParseSlot(layout, section, slot, r)) return "<none>";
  return ShowFields(r);
}

// Searches as RunAt does, with `p` counted from 1 over the main story. A miss gives an empty
// record, which looks like a run whose extension has nothing set, so tests should pick a position
// that exists.
HB_CHAR_RUN_EXT Imported::RunExtAt(std::size_t p) const {
  CHostBlockReader r;
  std::size_t base = 0;
  for (const BYTE* b : layout.blocks) {
    if (r.TryParse(b, layout.end, 0) != 0) return {};
    for (std::size_t i = 0; i < r.RunCount(); ++i) {
      const HB_CHAR_RUN run = r.Run(i);
      if (base + run.wStart <= p && p < base + run.wStart + run.wLength) return r.RunExt(i);
    }
    base += r.View().nChars;
  }
  return {};
}

std::vector<WORD> Imported::ParagraphStyles() const {
  std::vector<WORD> styles;
  CHostBlockReader r;
  for (const BYTE* b : layout.blocks) {
    if (r.TryParse(b, layout.end, 0) != 0) return {};
    // Skips the last paragraph of each block as ParagraphFormats does, so the same index means the
    // same paragraph in both.
    for (std::size_t i = 0; i + 1 < r.ParagraphCount(); ++i) styles.push_back(r.ParagraphExt(i).wStyle);
  }
  return styles;
}

std::vector<HB_STYLE> Imported::Styles() const {
  std::vector<HB_STYLE> styles;
  for (const HB_RECORD_REF& ref : layout.docData.styles) {
    styles.push_back(hb::LoadRecord<HB_STYLE>(ref.p));
  }
  return styles;
}

std::vector<std::u16string> Imported::StyleNames() const {
  std::vector<std::u16string> names;
  for (const HB_RECORD_REF& ref : layout.docData.styles) {
    std::u16string name;
    // The name follows the fixed part of the record and runs to a NUL or to the record's end.
    // Testing c + 1 keeps a single odd byte from being read as a unit.
    for (const BYTE* c = ref.p + sizeof(HB_STYLE); c + 1 < ref.p + ref.size; c += 2) {
      const char16_t unit = static_cast<char16_t>(hb::LoadU16(c));
      if (unit == 0) break;
      name.push_back(unit);
    }
    // A style without a name adds an empty string, so an index here matches the same index in
    // Styles().
    names.push_back(name);
  }
  return names;
}

namespace {

std::string ShowMark(const HB_MARK& m, const std::u16string& name) {
  std::string out = std::to_string(m.lStart) + "-" + std::to_string(m.lEnd) + " '" + Utf8(name) + "'";
  // A mark is expected as a bookmark with the values 255 and 60. Any other combination is flagged
  // rather than printed, which keeps ordinary expectations short.
  if (m.wKind != hb::kMarkBookmark || m.dwValue != 255 || m.bValue != 60) out += " odd record";
  return out;
}

}  // namespace

// The marks of the main story come from the document data, not from its blocks, and so do their
// names. SlotMarks below finds both inside the slot's own block.
std::string Imported::MainMarks() const {
  const CDocDataView& d = layout.docData;
  if (!d.valid) return "<no record>";
  CStringList names;
  LoadDocDataNames(d.image, names);
  std::string out;
  for (std::size_t i = 0; i < d.markCount; ++i) {
    const HB_MARK m = hb::LoadRecord<HB_MARK>(d.marks + i * sizeof(HB_MARK));
    if (!out.empty()) out += "; ";
    // Name ids count from 1. An id of 0 or above the count prints "<no name>" instead of being
    // looked up.
    out += ShowMark(m, m.wNameId >= 1 && m.wNameId <= names.Count() ? std::u16string(names.Get(m.wNameId))
                                                                      : u"<no name>");
  }
  return out;
}

std::string Imported::SlotMarks(std::size_t section, int slot) const {
  CHostBlockReader r;
  if (!ParseSlot(layout, section, slot, r)) return "<none>";
  std::string out;
  for (std::size_t i = 0; i < r.View().nMarks; ++i) {
    const HB_MARK m = r.Mark(i);
    if (!out.empty()) out += "; ";
    // NameAt counts from 0, hence the subtraction, whereas the string list in MainMarks takes the
    // id unchanged.
    out += ShowMark(m, m.wNameId >= 1 && m.wNameId <= r.View().nNames ? r.NameAt(m.wNameId - 1u)
                                                                       : u"<no name>");
  }
  return out;
}

std::vector<ListedParagraph> Imported::Lists() const {
  std::vector<ListedParagraph> out;
  CHostBlockReader r;
  for (const BYTE* b : layout.blocks) {
    if (r.TryParse(b, layout.end, 0) != 0) return {};
    const std::u16string_view text = r.Text();
    // Looks in the names of the block being read, since `r` is captured by reference. Ids count
    // from 1, and 0 or an id out of range gives an empty string.
    const auto name = [&](WORD id) {
      return id >= 1 && id <= r.View().nNames ? r.NameAt(id - 1u) : std::u16string();
    };
    for (std::size_t i = 0; i + 1 < r.ParagraphCount(); ++i) {
      const HB_PARAGRAPH p = r.Paragraph(i);
      ListedParagraph l;
      // Positions count from 1 and the end is exclusive: start 1 and end 4 give the first three
      // characters. A range that does not fit the text leaves the paragraph's text empty, but the
      // paragraph is still listed.
      if (p.wStart >= 1 && p.wEnd >= p.wStart && p.wEnd <= text.size()) {
        l.text = std::u16string(text.substr(p.wStart - 1u, p.wEnd - p.wStart));
      }
      // Format 0 means the paragraph has no format entry; the list data then stays as constructed,
      // and the three names below are looked up from that.
      if (p.wFormat >= 1) l.list = r.ParaFormatExt(p.wFormat - 1u);
      l.prefix = name(l.list.wPrefixText);
      l.suffix = name(l.list.wSuffixText);
      l.font = name(l.list.wBulletFont);
      out.push_back(std::move(l));
    }
  }
  return out;
}

std::u16string Imported::DocumentName(UINT id) const {
  // Without valid document data there is no name list to load, so every id gives an empty string.
  if (!layout.docData.valid) return {};
  CStringList names;
  LoadDocDataNames(layout.docData.image, names);
  return std::u16string(names.Get(id));
}

}  // namespace importcontent
