// Packages built from a body and imported through the public entry; the
// converted block read back as story text, paragraphs and sections.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "hostdoc/host_block_reader.h"
#include "hostdoc/records.h"

namespace importcontent {

inline constexpr char kW[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr char kStrictW[] = "http://purl.oclc.org/ooxml/wordprocessingml/main";

using PartMap = std::map<std::string, std::string>;

// A package whose main part holds `body` inside w:body (the namespace given).
PartMap DocumentParts(std::string_view body, std::string_view ns = kW);
// Adds a header or footer part with its relationship id ("rIdH1" ...).
void AddStoryPart(PartMap& parts, const std::string& id, bool header, std::string_view content);
// Adds "word/styles.xml" with the document's relationship to it.
void AddStylesPart(PartMap& parts, std::string_view xml);
// Adds "word/numbering.xml" with the document's relationship to it.
void AddNumberingPart(PartMap& parts, std::string_view xml);
std::string NumberingXml(std::string_view inner, std::string_view ns = kW);
// A styles part in the w namespace around `inner`.
std::string StylesXml(std::string_view inner, std::string_view ns = kW);
std::vector<std::uint8_t> BuildPackage(const PartMap& parts);

// What the host asks of an import through its settings record: the flag
// word and the list of kept field names (NUL-separated, ended by an empty
// name; none when `fieldNames` is null).
struct ImportSettings {
  DWORD flags = 0;
  const char16_t* fieldNames = nullptr;
  // No settings record at all: the package goes in a global-memory block.
  bool none = false;
};

// The field records of one text block, each as "kind K param P data D
// text 'T' runs N": its kind, parameter (hexadecimal), data (UTF-16 with
// every NUL shown as '|'), the text of the runs that carry its id and their
// number.  Records are separated by "; ".  A run whose id has no record, a
// record whose reserved bytes are not zero, or a run whose kind differs from
// its record's, is shown as well; so is the lock byte of the runs of a record
// ("lock L") when it is not 0, and "locks differ" when its runs differ in it.
std::string ShowFields(const CHostBlockReader& block);

// One paragraph of the main story with its list format and the texts its
// ids name in the block's name list.
struct ListedParagraph {
  std::u16string text;  // without the paragraph mark
  HB_PARA_FORMAT_EXT list{};
  std::u16string prefix, suffix, font;
};

// The host tables of one text block: each record as "RxC:" and its cells
// " start-end left+width fF", with " mM" and " xX" for merge marks and the
// third field when not 0, records separated by "; "; then " | " and each
// cell format "fN" with the fields that differ from the default format
// (borders "b" and border colours "c" left, top, right, bottom; margins
// "m"; shading "sh"; alignment "va"; row flags "rf"; height "h"), or
// "fN default".  Head bytes 4-11 or carried format bytes that are not zero
// are shown too.  "<none>" for a block without tables.
std::string ShowTables(const CHostBlockReader& block);

// The imported block, kept as bytes.
struct Imported {
  std::int32_t code = -1;
  std::vector<BYTE> block;
  CHostDocumentLayout layout;

  // The main story's text, every block joined, without the closing units.
  std::u16string StoryText() const;
  // Paragraph end positions and formats of the main story (1-based, over
  // StoryText(), the closing paragraph of each block left out).
  std::vector<HB_PARA_FORMAT> ParagraphFormats() const;
  // Character format and run of the first run covering 1-based position p.
  bool RunAt(std::size_t p, HB_CHAR_RUN& run, HB_CHAR_FORMAT& format) const;
  // ShowFields of every main block, joined by " / ".
  std::string MainFields() const;
  // ShowTables of every main block, joined by " / ", and of a slot's story.
  std::string MainTables() const;
  std::string SlotTables(std::size_t section, int slot) const;
  // The story of a section's header or footer slot (hb::kSlot*): its text
  // without the closing unit, and ShowFields of it; "<none>" when the slot
  // has no story of its own.
  std::u16string SlotText(std::size_t section, int slot) const;
  std::string SlotFields(std::size_t section, int slot) const;
  // The run extension of the first run covering 1-based position p.
  HB_CHAR_RUN_EXT RunExtAt(std::size_t p) const;
  // Host style numbers of the main story's paragraphs (the closing one left out).
  std::vector<WORD> ParagraphStyles() const;
  // The document record's style records and their names.
  std::vector<HB_STYLE> Styles() const;
  std::vector<std::u16string> StyleNames() const;
  // The range marks of the document record, and of a slot's story, each as
  // "start-end 'name'", joined by "; ".
  std::string MainMarks() const;
  std::string SlotMarks(std::size_t section, int slot) const;
  // Of every story (the main story's blocks, then each section's own header
  // and footer stories): ShowFields and the extents of the runs that carry
  // a field id, "id@start+length", block by block.
  std::string FieldsAndRuns() const;
  // The main story's paragraphs with their list formats (the closing
  // paragraph of each block left out).
  std::vector<ListedParagraph> Lists() const;
  // An entry of the document record's name list (style list texts).
  std::u16string DocumentName(UINT id) const;
};

// A part of a package as text; empty when the package has no such part.
std::string PackagePart(const std::vector<std::uint8_t>& package, std::string_view name);
// Non-overlapping occurrences.
std::size_t Count(const std::string& text, std::string_view what);

Imported Import(const std::vector<std::uint8_t>& package, const ImportSettings& options = {});
inline Imported ImportBody(std::string_view body) { return Import(BuildPackage(DocumentParts(body))); }

std::string Utf8(std::u16string_view text);
// Runs a shell command; its standard output, and its exit status in `status`.
std::string RunCommand(const std::string& command, int& status);

}  // namespace importcontent
