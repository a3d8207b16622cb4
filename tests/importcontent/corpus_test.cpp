// Every package of the shared corpus imports with the code its row names,
// and the text `qzdocx text` prints is the text of the document's runs, as
// an extractor of its own reads it from the main part.
#include <gtest/gtest.h>
#include <libxml/xmlreader.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "content_fixture.h"
#include "support/export_call.h"
#include "corpus_table.h"
#include "fields/bookmark_names.h"
#include "fields/content_control_data.h"
#include "fields/field_names.h"
#include "include/qzdocx.h"
#include "package/zip.h"
#include "platform/text.h"
#include "hostdoc/string_list.h"
#include "support/export_call.h"

namespace importcontent {
namespace {

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string Attribute(xmlTextReaderPtr reader, const char* name, const char* ns) {
  xmlChar* v = xmlTextReaderGetAttributeNs(reader, BAD_CAST name, BAD_CAST ns);
  if (v == nullptr) return {};
  std::string s(reinterpret_cast<const char*>(v));
  xmlFree(v);
  return s;
}

bool IsOn(xmlTextReaderPtr reader, const char* ns) {
  xmlChar* v = xmlTextReaderGetAttributeNs(reader, BAD_CAST "val", BAD_CAST ns);
  if (v == nullptr) return true;
  const std::string s(reinterpret_cast<const char*>(v));
  xmlFree(v);
  return !(s == "0" || s == "false" || s == "off");
}

// The complex and simple fields of a main part as a reader of the format
// follows them: a field's result shows unless the field stands in another
// field's instruction or in a hidden result, or it is SET, ASK, PAGE or
// NUMPAGES (a page number outside headers and footers would be stale).  With
// `codeFields` it lists the names of the fields that the host keeps: a field
// whose type is kept and that no field around it was kept for, in order.
class FieldTracker {
 public:
  explicit FieldTracker(bool codeFields) : codeFields_(codeFields) {}

  void Begin(bool simple) {
    if (!simple) ++complexFields_;
    Frame frame;
    frame.simple = simple;
    if (!frames_.empty()) {
      const Frame& parent = frames_.back();
      frame.hidden = parent.hidden || !parent.result;
      frame.insideCode = parent.code || parent.mayBeCode || parent.insideCode;
    }
    frame.mayBeCode = codeFields_ && !frame.hidden && !frame.insideCode && !HostFieldOpen();
    frames_.push_back(frame);
  }
  void Separate() {
    if (frames_.empty() || frames_.back().result) return;
    frames_.back().result = true;
    Evaluate();
  }
  void End(bool simple) {
    if (frames_.empty() || frames_.back().simple != simple) return;
    if (!frames_.back().evaluated) Evaluate();
    frames_.pop_back();
  }
  void Simple(const std::string& instruction) {
    Begin(true);
    frames_.back().result = true;
    frames_.back().instruction = instruction;
    Evaluate();
  }
  bool InInstruction() const { return !frames_.empty() && !frames_.back().result; }
  void AddInstruction(const std::string& text) { frames_.back().instruction += text; }
  bool ResultShows() const {
    return frames_.empty() || (frames_.back().result && !frames_.back().hidden);
  }
  const std::vector<std::string>& KeptNames() const { return names_; }
  std::size_t ComplexFields() const { return complexFields_; }

  // Content controls: the outermost w:sdt of a nest, outside any field the
  // host keeps, becomes a field of its level's type (0 cell, 1 run, 2 block,
  // 3 row) when its content begins, or at its end when it has none.
  void BeginSdt(int level) {
    if (sdtNesting_ > 0) {
      ++sdtNesting_;
      return;
    }
    if (!codeFields_ || HostFieldOpen()) return;
    sdtNesting_ = 1;
    sdtLevel_ = level;
  }
  void SdtContent() {
    if (sdtNesting_ != 1 || sdtOpen_) return;
    sdtOpen_ = true;
    names_.push_back(plat::Utf16ToUtf8(FieldTypeName(98 + sdtLevel_)));
  }
  void EndSdt() {
    if (sdtNesting_ == 0) return;
    if (sdtNesting_ == 1) SdtContent();
    if (--sdtNesting_ == 0) sdtOpen_ = false;
  }

 private:
  struct Frame {
    bool simple = false;
    bool result = false;
    bool hidden = false;
    bool insideCode = false;
    bool mayBeCode = false;
    bool code = false;
    bool link = false;  // a HYPERLINK that became a link field
    bool evaluated = false;
    std::string instruction;
  };
  bool HostFieldOpen() const {
    if (sdtOpen_) return true;
    for (const Frame& f : frames_)
      if (f.code || f.link) return true;
    return false;
  }
  void Evaluate() {
    Frame& f = frames_.back();
    f.evaluated = true;
    std::string text = f.instruction;
    const auto trim = [&text] {
      const std::size_t a = text.find_first_not_of(' ');
      text = a == std::string::npos ? std::string() : text.substr(a, text.find_last_not_of(' ') - a + 1);
    };
    trim();
    if (!text.empty() && text[0] == '\\') {
      text.erase(0, 1);
      trim();
    }
    if (text.empty()) return;
    std::size_t end = text[0] == '=' ? 1 : 0;
    while (end < text.size() && static_cast<unsigned char>(text[end]) > ' ' && text[end] != '\\' &&
           text[end] != '"') {
      ++end;
    }
    std::string name = text.substr(0, end);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::int32_t type = FindFieldType(std::u16string(name.begin(), name.end()));
    if (type == 1 && codeFields_) type = 3;  // an unknown word names a bookmark
    const bool kept = type != 33 && type != 57 && type != 58 && type != 67 && type != 88 &&
                      type != 95 && type > 1;
    if (f.mayBeCode && kept) {
      f.code = true;
      names_.push_back(plat::Utf16ToUtf8(FieldTypeName(type)));
      if (type == 6 || type == 38) f.hidden = true;
      return;
    }
    f.mayBeCode = false;
    if (type == 6 || type == 38 || type == 26 || type == 33) f.hidden = true;
    // A HYPERLINK with its arguments opens a link field: the fields in its
    // result cannot open another.
    if (type == 88 && codeFields_ && f.result && !f.hidden && end < text.size() &&
        !HostFieldOpen()) {
      f.link = true;
    }
  }

  bool codeFields_;
  std::size_t complexFields_ = 0;
  std::vector<Frame> frames_;
  std::vector<std::string> names_;
  int sdtNesting_ = 0;
  int sdtLevel_ = -1;
  bool sdtOpen_ = false;
};

// The paragraphs of the main part as the reader of the document sees them:
// the text of the runs outside deleted content, hidden runs and field
// instructions, with tabs, breaks and hyphens; objects and what they hold
// are left out, and of alternative content the fallback is read.  Empty
// paragraphs are dropped.
std::vector<std::string> ExtractParagraphs(const std::string& xml, FieldTracker& fields) {
  static const std::string kMc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
  std::vector<std::string> paragraphs;
  xmlTextReaderPtr reader = xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), nullptr,
                                               nullptr, XML_PARSE_NONET);
  if (reader == nullptr) return paragraphs;
  std::string current;
  const char* ns = kW;
  // Open elements: local name, or "" for the transparent alternative-content
  // wrappers.
  std::vector<std::string> open;
  int skipDepth = -1;
  bool hidden = false, caps = false, inText = false;
  bool inInstruction = false;
  std::vector<bool> dirMarks;
  // Levels of the open w:sdt elements.
  std::vector<int> sdtLevels;
  // The level of a w:sdt starting here: that of the nearest element around
  // it that is no wrapper (a control's content stands at its control's).
  const auto sdtLevel = [&open, &sdtLevels]() -> int {
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
      const std::string& name = *it;
      if (name.empty() || name == "customXml" || name == "smartTag" || name == "hyperlink" ||
          name == "fldSimple" || name == "ins" || name == "moveTo" || name == "bdo" ||
          name == "dir") {
        continue;
      }
      if (name == "sdtContent") return sdtLevels.empty() ? 2 : sdtLevels.back();
      if (name == "p") return 1;
      if (name == "tr") return 0;
      if (name == "tbl") return 3;
      return 2;
    }
    return 2;
  };
  const auto parent = [&open](std::size_t up) -> std::string {
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
      if (it->empty()) continue;
      if (up == 0) return *it;
      --up;
    }
    return {};
  };
  while (xmlTextReaderRead(reader) == 1) {
    const int type = xmlTextReaderNodeType(reader);
    const int depth = xmlTextReaderDepth(reader);
    if (skipDepth >= 0) {
      if (type == XML_READER_TYPE_END_ELEMENT && depth == skipDepth) skipDepth = -1;
      continue;
    }
    const char* uriText = reinterpret_cast<const char*>(xmlTextReaderConstNamespaceUri(reader));
    const std::string uri = uriText ? uriText : "";
    const char* localText = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader));
    const std::string local = localText ? localText : "";
    const bool word = uri == kW || uri == kStrictW;
    const bool empty = xmlTextReaderIsEmptyElement(reader) == 1;
    if (type == XML_READER_TYPE_ELEMENT) {
      if (word) ns = uri == kW ? kW : kStrictW;
      const bool mc = uri == kMc;
      const std::string up = parent(0);
      const bool textual = word && (local == "t" || local == "tab" || local == "br" ||
                                    local == "cr" || local == "noBreakHyphen" ||
                                    local == "softHyphen" || local == "sym" || local == "rPr" ||
                                    local == "fldChar" || local == "instrText");
      bool skip = false;
      if (mc) skip = local == "Choice";
      else if (up == "r") skip = !textual;
      else skip = !word || local == "del" || local == "moveFrom" || local == "sdtPr" ||
                  local == "pPr" || local == "tblPr" || local == "trPr" || local == "tcPr";
      if (skip) {
        if (!empty) skipDepth = depth;
        continue;
      }
      const int level = word && local == "sdt" ? sdtLevel() : -1;
      if (!empty) open.push_back(mc ? std::string() : local);
      if (mc) continue;
      if (level >= 0) {
        fields.BeginSdt(level);
        if (empty) fields.EndSdt();
        else sdtLevels.push_back(level);
        continue;
      }
      if (local == "sdtContent" && up == "sdt") fields.SdtContent();
      const bool resultPhase = fields.ResultShows();
      if (local == "p") {
        current.clear();
        if (empty) paragraphs.push_back(current);
      } else if (local == "r") {
        hidden = caps = false;
      } else if (up == "rPr" && parent(1) == "r" && local == "vanish") {
        hidden = IsOn(reader, ns);
      } else if (up == "rPr" && parent(1) == "r" && local == "caps") {
        caps = IsOn(reader, ns);
      } else if (up == "rPr") {
      } else if (local == "fldChar") {
        const std::string t = Attribute(reader, "fldCharType", ns);
        if (t == "begin") fields.Begin(false);
        else if (t == "separate") fields.Separate();
        else if (t == "end") fields.End(false);
      } else if (local == "fldSimple") {
        fields.Simple(Attribute(reader, "instr", ns));
        if (empty) fields.End(true);
      } else if (local == "instrText" && fields.InInstruction()) {
        inInstruction = !empty;
      } else if (up == "r" && (hidden || !resultPhase)) {
        if ((local == "t" || local == "instrText") && !empty) {
          skipDepth = depth;
          open.pop_back();
        }
      } else if (local == "t" || local == "instrText") {
        inText = !empty;
      } else if (local == "tab" && up == "r") {
        current += '\t';
      } else if (local == "cr") {
        AppendUtf8(current, 0x21B5);
      } else if (local == "br") {
        const std::string t = Attribute(reader, "type", ns);
        if (t.empty() || t == "textWrapping") AppendUtf8(current, 0x21B5);
        else if (t == "page") AppendUtf8(current, 0x240C);
        else if (t == "column") AppendUtf8(current, 0x240E);
      } else if (local == "noBreakHyphen") {
        current += '-';
      } else if (local == "softHyphen") {
        AppendUtf8(current, 0xAD);
      } else if (local == "sym") {
        const std::string c = Attribute(reader, "char", ns);
        if (c.size() >= 4 && !Attribute(reader, "font", ns).empty()) {
          char32_t code = static_cast<char32_t>(std::stoul(c.substr(0, 4), nullptr, 16));
          // A symbol font's private-use code stands for its single-byte code.
          if (code >= 0xF020 && code <= 0xF0FF) code = plat::Cp1252ToUnicode[code & 0xFF];
          AppendUtf8(current, code);
        }
      } else if (local == "bdo" || local == "dir") {
        std::string v = Attribute(reader, "val", ns);
        if (v.empty()) v = "ltr";
        const bool bdo = local == "bdo";
        const bool marked = v == "ltr" || v == "rtl";
        if (marked) {
          AppendUtf8(current, bdo ? (v == "rtl" ? 0x202E : 0x202D) : (v == "rtl" ? 0x202B : 0x202A));
          if (empty) AppendUtf8(current, 0x202C);
        }
        if (!empty) dirMarks.push_back(marked);
      }
    } else if (type == XML_READER_TYPE_END_ELEMENT) {
      if (!open.empty()) open.pop_back();
      if (!word) continue;
      if (local == "p") paragraphs.push_back(current);
      else if (local == "t" || local == "instrText") inText = inInstruction = false;
      else if (local == "fldSimple") fields.End(true);
      else if (local == "sdt" && !sdtLevels.empty()) {
        fields.EndSdt();
        sdtLevels.pop_back();
      } else if ((local == "bdo" || local == "dir") && !dirMarks.empty()) {
        if (dirMarks.back()) AppendUtf8(current, 0x202C);
        dirMarks.pop_back();
      }
    } else if ((type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE ||
                type == XML_READER_TYPE_WHITESPACE) && inInstruction) {
      fields.AddInstruction(reinterpret_cast<const char*>(xmlTextReaderConstValue(reader)));
    } else if ((type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE ||
                type == XML_READER_TYPE_WHITESPACE) && inText) {
      const char* value = reinterpret_cast<const char*>(xmlTextReaderConstValue(reader));
      for (const char* c = value; c != nullptr && *c != 0; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u == 10 || u == 1) continue;
        if (u == 9) current += '\t';
        else if (u < 0x20) AppendUtf8(current, 0x2400 + u);
        else current += (caps && u >= 'a' && u <= 'z') ? static_cast<char>(u - 32) : *c;
      }
    }
  }
  xmlFreeTextReader(reader);
  std::vector<std::string> kept;
  for (std::string& p : paragraphs) {
    if (!p.empty()) kept.push_back(std::move(p));
  }
  return kept;
}

// The main part of a package, by its package relationship.
std::string MainPart(const std::vector<std::uint8_t>& bytes) {
  ZipPackage package;
  if (!package.Open(bytes.data(), bytes.size())) return {};
  Part rels;
  if (!package.FindPartUtf8("_rels/.rels", rels)) return {};
  std::vector<std::uint8_t> data;
  rels.ExtractData(data);
  const std::string relsText(data.begin(), data.end());
  static const std::regex kOffice(
      "<Relationship[^>]*Type=\"[^\"]*/officeDocument\"[^>]*Target=\"/?([^\"]+)\"|"
      "<Relationship[^>]*Target=\"/?([^\"]+)\"[^>]*Type=\"[^\"]*/officeDocument\"");
  std::smatch m;
  if (!std::regex_search(relsText, m, kOffice)) return {};
  const std::string name = m[1].matched ? m[1].str() : m[2].str();
  Part main;
  if (!package.FindPartUtf8(name, main)) return {};
  main.ExtractData(data);
  return std::string(data.begin(), data.end());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The printed lines without the pictures of object characters (U+2401),
// which the extractor leaves out with their objects; a line that held only
// objects goes as the extractor's empty paragraphs do.
std::vector<std::string> WithoutObjectCharacters(const std::vector<std::string>& lines) {
  static const std::string kObjectPicture = "\xE2\x90\x81";
  std::vector<std::string> out;
  for (std::string line : lines) {
    for (std::size_t at = line.find(kObjectPicture); at != std::string::npos;
         at = line.find(kObjectPicture, at)) {
      line.erase(at, kObjectPicture.size());
    }
    if (!line.empty()) out.push_back(std::move(line));
  }
  return out;
}

TEST(Corpus, EveryPackageImportsWithTheCodeOfItsRow) {
  const std::filesystem::path root(QZ_CORPUS_DIR);
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
  std::set<std::string> listed;
  for (const CorpusRow& row : kCorpusResults) {
    listed.insert(row.path);
    const std::filesystem::path path = root / row.path;
    if (!std::filesystem::exists(path)) {
      ADD_FAILURE() << "listed but absent: " << row.path;
      continue;
    }
    const Imported imported = Import(ReadFile(path));
    EXPECT_EQ(imported.code, row.code) << row.path;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".docx") continue;
    const std::string relative = std::filesystem::relative(entry.path(), root).generic_string();
    EXPECT_TRUE(listed.count(relative)) << "not in the table: " << relative;
  }
}

TEST(Corpus, PrintedTextIsTheTextOfTheDocumentsRuns) {
  const std::filesystem::path root(QZ_CORPUS_DIR);
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
  if (!std::filesystem::exists(QZ_TOOL_PATH)) GTEST_SKIP() << "qzdocx tool not built";
  const std::filesystem::path block =
      std::filesystem::temp_directory_path() / ("importcontent_" + std::to_string(::getpid()) + ".qzh");
  std::size_t compared = 0;
  for (const CorpusRow& row : kCorpusResults) {
    if (row.code != 0) continue;
    const std::filesystem::path path = root / row.path;
    if (!std::filesystem::exists(path)) continue;
    int status = 0;
    RunCommand(std::string(QZ_TOOL_PATH) + " import '" + path.string() + "' '" + block.string() +
                   "' 2>&1",
               status);
    ASSERT_EQ(status, 0) << row.path;
    const std::string printed =
        RunCommand(std::string(QZ_TOOL_PATH) + " text '" + block.string() + "'", status);
    ASSERT_EQ(status, 0) << row.path;
    FieldTracker fields(false);
    const std::vector<std::string> expected = ExtractParagraphs(MainPart(ReadFile(path)), fields);
    const std::vector<std::string> got = WithoutObjectCharacters(Lines(printed));
    EXPECT_EQ(got, expected) << row.path;
    ++compared;
  }
  std::filesystem::remove(block);
  EXPECT_GT(compared, 0u);
}

// The text of every w:tc of a main part that continues no merge, in
// document order (a cell's text holds that of the tables nested in it), as a
// reader of the format sees it: the w:t of its runs outside deleted content,
// alternative content read from its fallback, text boxes left out.  A cell
// continues a merge when it is a w:hMerge continuation right after the start
// of a horizontal merge or another continuation, or a w:vMerge continuation
// below the first row of an outermost table; its text, and the cells nested
// in it, go with it.  Only letters and digits are kept, so that marks,
// breaks and field characters do not count.
std::vector<std::string> CellTexts(const std::string& xml) {
  static const std::string kMc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
  struct Cell {
    std::string text;
    bool continues = false;
    bool dropped = false;   // inside a cell that continues a merge
    bool properties = false;  // its w:tcPr was read
  };
  struct OpenTable {
    int row = -1;
    bool hChain = false;  // the previous cell of the row starts or continues a horizontal merge
  };
  std::vector<Cell> cells;
  xmlTextReaderPtr reader = xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), nullptr,
                                               nullptr, XML_PARSE_NONET);
  if (reader == nullptr) return {};
  std::vector<std::size_t> open;  // indexes of the open cells
  std::vector<OpenTable> tables;
  int skipDepth = -1;
  bool inText = false;
  std::string hMerge, vMerge;  // the current cell's merge values ("" none)
  bool continuing = false;     // an open cell continues a merge
  const auto mergeValue = [&]() {
    const xmlChar* v = xmlTextReaderGetAttributeNs(reader, BAD_CAST "val", BAD_CAST kW);
    if (v == nullptr) v = xmlTextReaderGetAttributeNs(reader, BAD_CAST "val", BAD_CAST kStrictW);
    std::string value = v ? reinterpret_cast<const char*>(v) : "continue";
    xmlFree(const_cast<xmlChar*>(v));
    return value;
  };
  while (xmlTextReaderRead(reader) == 1) {
    const int type = xmlTextReaderNodeType(reader);
    const int depth = xmlTextReaderDepth(reader);
    if (skipDepth >= 0) {
      if (type == XML_READER_TYPE_END_ELEMENT && depth == skipDepth) skipDepth = -1;
      continue;
    }
    const char* uriText = reinterpret_cast<const char*>(xmlTextReaderConstNamespaceUri(reader));
    const std::string uri = uriText ? uriText : "";
    const char* localText = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader));
    const std::string local = localText ? localText : "";
    const bool word = uri == kW || uri == kStrictW;
    const bool empty = xmlTextReaderIsEmptyElement(reader) == 1;
    if (type == XML_READER_TYPE_ELEMENT) {
      const bool skip = (uri == kMc && local == "Choice") ||
                        (word && (local == "del" || local == "moveFrom" || local == "txbxContent" ||
                                  local == "instrText" || local == "delText"));
      if (skip) {
        if (!empty) skipDepth = depth;
        continue;
      }
      if (!word) continue;
      if (local == "hMerge" && !open.empty()) hMerge = mergeValue();
      if (local == "vMerge" && !open.empty()) vMerge = mergeValue();
      if (empty) continue;
      if (local == "tbl") {
        tables.emplace_back();
      } else if (local == "tr" && !tables.empty()) {
        ++tables.back().row;
        tables.back().hChain = false;
      } else if (local == "tc") {
        open.push_back(cells.size());
        cells.emplace_back();
        cells.back().dropped = continuing;
        hMerge.clear();
        vMerge.clear();
      } else if (local == "t") {
        inText = true;
      }
    } else if (type == XML_READER_TYPE_END_ELEMENT && word) {
      if (local == "tcPr" && !open.empty() && !tables.empty()) {
        OpenTable& t = tables.back();
        const bool h = hMerge == "continue" && t.hChain;
        const bool v = vMerge == "continue" && tables.size() == 1 && t.row > 0;
        t.hChain = hMerge == "restart" || h;
        Cell& c = cells[open.back()];
        c.properties = true;
        c.continues = h || v;
        continuing = continuing || c.continues;
      }
      if (local == "tc" && !open.empty()) {
        if (!cells[open.back()].properties && !tables.empty()) tables.back().hChain = false;
        open.pop_back();
        continuing = false;
        for (std::size_t i : open) continuing = continuing || cells[i].continues;
      }
      if (local == "tbl" && !tables.empty()) tables.pop_back();
      if (local == "t") inText = false;
    } else if (type == XML_READER_TYPE_TEXT && inText && !continuing) {
      const char* value = reinterpret_cast<const char*>(xmlTextReaderConstValue(reader));
      for (const char* c = value; c != nullptr && *c != 0; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
          for (std::size_t i : open) cells[i].text += *c;
    }
  }
  xmlFreeTextReader(reader);
  std::vector<std::string> texts;
  for (const Cell& c : cells)
    if (!c.continues && !c.dropped) texts.push_back(c.text);
  return texts;
}

// The host cells of the main story not merged away (marks 0x1 and 0x2
// clear) in document order (by start, an
// enclosing cell before the first cell nested in it), each as the letters
// and digits of its text; false when a block does not parse or a cell lies
// outside its block.
bool StoryCellTexts(const std::vector<const BYTE*>& blocks, const BYTE* end,
                    std::vector<std::string>& texts) {
  struct Span {
    std::size_t start, end;
  };
  std::vector<Span> spans;
  std::u16string story;
  CHostBlockReader r;
  for (const BYTE* b : blocks) {
    if (r.TryParse(b, end, 0) != 0) return false;
    const std::size_t base = story.size();
    const std::u16string_view text = r.Text().substr(0, r.View().nChars);
    story.append(text);
    for (const HB_RECORD_REF& t : r.Tables(2)) {
      const std::size_t count = std::size_t{hb::LoadU16(t.p)} * hb::LoadU16(t.p + 2);
      for (std::size_t i = 0; i < count; ++i) {
        if (12 + 18 * (i + 1) > t.size) return false;
        const HB_TABLE_CELL c = hb::LoadRecord<HB_TABLE_CELL>(t.p + 12 + 18 * i);
        if (c.wStart == 0 || c.wEnd + 1 < c.wStart || c.wEnd > text.size()) return false;
        if (c.wMerge & 0x3) continue;  // merged into the cell on its left or above
        spans.push_back({base + c.wStart, base + c.wEnd});
      }
    }
  }
  std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    return a.start != b.start ? a.start < b.start : a.end > b.end;
  });
  texts.clear();
  for (const Span& s : spans) {
    std::string t;
    for (std::size_t p = s.start; p <= s.end; ++p) {
      const char16_t c = story[p - 1];
      if (c < 128 && std::isalnum(static_cast<unsigned char>(c))) t += static_cast<char>(c);
    }
    texts.push_back(t);
  }
  return true;
}

bool HostCellTexts(const Imported& imported, std::vector<std::string>& texts) {
  return StoryCellTexts(imported.layout.blocks, imported.layout.end, texts);
}

// The cell texts of each header and footer story of its own that has
// tables; false when one does not parse.
bool SlotCellTexts(const Imported& imported, std::set<std::vector<std::string>>& stories) {
  for (const CHostSectionEntry& section : imported.layout.sections) {
    for (const CHostSectionSlot& slot : section.slots) {
      if (slot.pStory == nullptr) continue;
      std::vector<std::string> texts;
      if (!StoryCellTexts({slot.pStory}, slot.pStory + slot.storySize, texts)) return false;
      if (!texts.empty()) stories.insert(texts);
    }
  }
  return true;
}

std::set<std::vector<std::string>> WithoutDigits(const std::set<std::vector<std::string>>& stories) {
  std::set<std::vector<std::string>> out;
  for (std::vector<std::string> texts : stories) {
    for (std::string& t : texts) std::erase_if(t, [](char c) { return c >= '0' && c <= '9'; });
    out.insert(std::move(texts));
  }
  return out;
}

// The header and footer parts of a package (word/header*.xml, word/footer*.xml).
std::vector<std::string> StoryParts(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string> parts;
  ZipPackage package;
  if (!package.Open(bytes.data(), bytes.size())) return parts;
  static const std::regex kName("word/(header|footer)[^/]*\\.xml");
  for (const auto& [name, part] : package.Entries()) {
    if (!std::regex_match(name, kName)) continue;
    std::vector<std::uint8_t> data;
    if (part.ExtractData(data) != kZipOk) continue;
    parts.emplace_back(data.begin(), data.end());
  }
  return parts;
}

// Every corpus package with tables in its main part: the host cells not
// merged away are the part's w:tc that continue no merge, in order, each
// with the text of its w:tc.
TEST(Corpus, TableCellsAreTheCellsOfTheMainPart) {
  const std::filesystem::path root(QZ_CORPUS_DIR);
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
  std::size_t withTables = 0;
  std::size_t cells = 0;
  for (const CorpusRow& row : kCorpusResults) {
    if (row.code != 0) continue;
    const std::filesystem::path path = root / row.path;
    if (!std::filesystem::exists(path)) continue;
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    const std::vector<std::string> expected = CellTexts(MainPart(bytes));
    if (expected.empty()) continue;
    ++withTables;
    const Imported imported = Import(bytes);
    ASSERT_EQ(imported.code, 0) << row.path;
    std::vector<std::string> got;
    ASSERT_TRUE(HostCellTexts(imported, got)) << row.path;
    EXPECT_EQ(got, expected) << row.path;
    cells += expected.size();
  }
  RecordProperty("packages_with_tables", static_cast<int>(withTables));
  RecordProperty("cells", static_cast<int>(cells));
  EXPECT_GT(withTables, 0u);
}

// The same for headers and footers: each header or footer part with tables
// is a story whose host cells have the texts of its w:tc.
TEST(Corpus, TableCellsOfHeadersAndFooters) {
  const std::filesystem::path root(QZ_CORPUS_DIR);
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
  std::size_t withTables = 0;
  for (const CorpusRow& row : kCorpusResults) {
    if (row.code != 0) continue;
    const std::filesystem::path path = root / row.path;
    if (!std::filesystem::exists(path)) continue;
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    std::set<std::vector<std::string>> expected;
    for (const std::string& part : StoryParts(bytes)) {
      std::vector<std::string> texts = CellTexts(part);
      if (!texts.empty()) expected.insert(std::move(texts));
    }
    if (expected.empty()) continue;
    ++withTables;
    const Imported imported = Import(bytes);
    ASSERT_EQ(imported.code, 0) << row.path;
    std::set<std::vector<std::string>> got;
    ASSERT_TRUE(SlotCellTexts(imported, got)) << row.path;
    // A page number in a header or footer becomes a page-number field,
    // which has no text: digits are compared apart.
    EXPECT_EQ(WithoutDigits(got), WithoutDigits(expected)) << row.path;
  }
  // One package of the corpus has a table in a header, and none in its
  // main part: with the 21 of the main parts, 22 packages have tables.
  EXPECT_EQ(withTables, 1u);
}

// Every corpus package with tables: exported with code 0, its parts well
// formed, imported again with the same host cells; python-docx reads the
// same rows with the same texts in the cells that continue no vertical
// merge, and the office suite's text of each export holds every paragraph
// of every cell.
TEST(Corpus, TablesRoundTrip) {
  const std::filesystem::path root(QZ_CORPUS_DIR);
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
  char dirTemplate[] = "/tmp/qztablesXXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::filesystem::path dir(dirTemplate);
  std::string pairs;
  std::size_t withTables = 0;
  for (const CorpusRow& row : kCorpusResults) {
    if (row.code != 0) continue;
    const std::filesystem::path path = root / row.path;
    if (!std::filesystem::exists(path)) continue;
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    bool headerTables = false;
    for (const std::string& part : StoryParts(bytes)) headerTables = headerTables || !CellTexts(part).empty();
    if (CellTexts(MainPart(bytes)).empty() && !headerTables) continue;
    ++withTables;
    SCOPED_TRACE(row.path);
    const Imported first = Import(bytes);
    ASSERT_EQ(first.code, 0);
    const qztest::ExportedPackage exported = qztest::ExportHostBlock(first.block);
    ASSERT_EQ(exported.code, 0);
    const std::filesystem::path out = dir / (std::to_string(withTables) + ".docx");
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(exported.archive.data()),
               static_cast<std::streamsize>(exported.archive.size()));
    for (const auto& [name, xml] : exported.parts) {
      if (name.size() < 4 || name.compare(name.size() - 4, 4, ".xml") != 0) continue;
      const std::filesystem::path partFile = dir / "part.xml";
      std::ofstream(partFile, std::ios::binary).write(xml.data(), static_cast<std::streamsize>(xml.size()));
      int status = 0;
      RunCommand("command -v xmllint 2>&1", status);
      if (status != 0) break;
      const std::string message = RunCommand("xmllint --noout '" + partFile.string() + "' 2>&1", status);
      EXPECT_EQ(status, 0) << name << ": " << message;
    }
    const Imported second = Import(exported.archive);
    ASSERT_EQ(second.code, 0);
    std::vector<std::string> before, after;
    ASSERT_TRUE(HostCellTexts(first, before));
    ASSERT_TRUE(HostCellTexts(second, after));
    EXPECT_EQ(after, before);
    std::set<std::vector<std::string>> slotsBefore, slotsAfter;
    ASSERT_TRUE(SlotCellTexts(first, slotsBefore));
    ASSERT_TRUE(SlotCellTexts(second, slotsAfter));
    EXPECT_EQ(slotsAfter, slotsBefore);
    pairs += " '" + path.string() + "' '" + out.string() + "'";
  }
  EXPECT_EQ(withTables, 22u);
  int status = 0;
  if (RunCommand("/usr/bin/python3 -c 'import docx' 2>&1", status), status == 0) {
    const std::string report = RunCommand("/usr/bin/python3 " + std::string(QZ_SOURCE_DIR) +
                                              "/tests/data/compare_table_rows.py" + pairs + " 2>&1",
                                          status);
    EXPECT_EQ(status, 0) << report;
  } else {
    std::printf("python-docx not installed: the exports' rows not compared\n");
  }
  if (RunCommand("command -v soffice 2>&1", status), status == 0) {
    const std::string report = RunCommand("/usr/bin/python3 " + std::string(QZ_SOURCE_DIR) +
                                              "/tests/data/check_cell_texts_in_office_text.py '" +
                                              dir.string() + "' 2>&1",
                                          status);
    EXPECT_EQ(status, 0) << report;
  } else {
    std::printf("soffice not installed: the exports' text not checked\n");
  }
  std::filesystem::remove_all(dir);
}

// A header cell spanning three columns above three cells, with five
// vertically merged continuations beside them: the two rows become one
// record of eight cells, the spanned cell split into three pieces over the
// three below, the five continuations merged away.
TEST(Corpus, RowspanHeaderJoinsItsRows) {
  const std::filesystem::path path =
      std::filesystem::path(QZ_CORPUS_DIR) / "pandoc/docx/table_header_rowspan.docx";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus file " << path;
  const Imported imported = Import(ReadFile(path));
  ASSERT_EQ(imported.code, 0);
  CHostBlockReader r;
  ASSERT_EQ(r.TryParse(imported.layout.blocks.at(0), imported.layout.end, 0), 0);
  ASSERT_FALSE(r.Tables(2).empty());
  const HB_RECORD_REF& t = r.Tables(2)[0];
  ASSERT_EQ(hb::LoadU16(t.p), 2);
  ASSERT_EQ(hb::LoadU16(t.p + 2), 8);
  std::string marks;
  for (std::size_t i = 0; i < 16; ++i)
    marks += std::to_string(hb::LoadRecord<HB_TABLE_CELL>(t.p + 12 + 18 * i).wMerge);
  EXPECT_EQ(marks, "0000411022220002");
  // Each piece of the spanned cell stands over the cell below it, and the
  // pieces cover the three cells edge to edge.
  std::int64_t above = 0, below = 0;
  for (std::size_t i = 4; i < 7; ++i) {
    above += hb::LoadRecord<HB_TABLE_CELL>(t.p + 12 + 18 * i).lWidth;
    below += hb::LoadRecord<HB_TABLE_CELL>(t.p + 12 + 18 * (i + 8)).lWidth;
  }
  EXPECT_EQ(above, below);
}

// The names of the code fields of a main story's blocks, in order; a record
// that a block shares with the block before it (a field across the cut)
// counts once.
std::vector<std::string> CodeFieldNames(const Imported& imported, bool& consistent) {
  std::vector<std::string> names;
  CHostBlockReader r;
  std::string previousLast;
  for (const BYTE* b : imported.layout.blocks) {
    if (r.TryParse(b, imported.layout.end, 0) != 0) {
      consistent = false;
      return names;
    }
    if (ShowFields(r).find("without a record") != std::string::npos) consistent = false;
    bool first = true;
    for (const HB_RECORD_REF& ref : r.Fields()) {
      HB_FIELD head;
      std::memcpy(&head, ref.p, sizeof head);
      if (head.bKind != 7) continue;
      const std::string record(reinterpret_cast<const char*>(ref.p), ref.size);
      const bool shared = first && record == previousLast && r.Run(0).wFieldId == head.wId;
      first = false;
      previousLast = record;
      if (shared) continue;
      std::u16string name;
      for (std::size_t at = sizeof head; at + 1 < ref.size; at += 2) {
        const char16_t c = static_cast<char16_t>(ref.p[at] | (ref.p[at + 1] << 8));
        if (c == 0) break;
        name.push_back(c);
      }
      names.push_back(Utf8(name));
    }
  }
  return names;
}

// With the flags of a host that wants link and bookmark fields, code fields
// and bookmark ranges, and no list of names, every field the host keeps
// becomes a code field named by its type; page numbers in footers become
// page-number fields in the numbering format of their section.
TEST(Corpus, FieldsWithTheHostsFlags) {
  const std::filesystem::path root(QZ_CORPUS_DIR);
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
  std::size_t withComplexFields = 0;
  std::size_t codeFields = 0;
  std::size_t controls = 0;
  for (const CorpusRow& row : kCorpusResults) {
    if (row.code != 0) continue;
    const std::filesystem::path path = root / row.path;
    if (!std::filesystem::exists(path)) continue;
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    EXPECT_EQ(Import(bytes, {0, nullptr, true}).code, 0) << row.path;
    const Imported imported = Import(bytes, {0x4080400, nullptr});
    ASSERT_EQ(imported.code, 0) << row.path;
    EXPECT_EQ(qztest::ExportHostBlock(imported.block).code, 0) << row.path;
    FieldTracker fields(true);
    ExtractParagraphs(MainPart(bytes), fields);
    bool consistent = true;
    const std::vector<std::string> names = CodeFieldNames(imported, consistent);
    EXPECT_TRUE(consistent) << row.path;
    EXPECT_EQ(names, fields.KeptNames()) << row.path;
    if (fields.ComplexFields() != 0) ++withComplexFields;
    codeFields += names.size();
    for (const std::string& name : names) controls += name.starts_with("SDT") ? 1 : 0;
  }
  // Fifteen main parts hold complex fields; two of them only inside text
  // boxes, whose stories are not the main story's.
  EXPECT_EQ(withComplexFields, 13u);
  // Three content controls (one of them around a TOC field, which becomes
  // their text) and 25 code fields (one CREATEDATE stands in a HYPERLINK's
  // result, which is a link field).
  EXPECT_EQ(controls, 3u);
  EXPECT_EQ(codeFields, 28u);
  // The second section numbers its pages in lower-case Roman numbers, from 1;
  // the first section's even and first-page footers are not shown (no even
  // and odd pages, no title page), the later sections show the second one's.
  const Imported imported =
      Import(ReadFile(root / "pandoc/docx/0_level_headers.docx"), {0x4080400, nullptr});
  ASSERT_EQ(imported.code, 0);
  std::vector<std::string> pageFields;
  for (std::size_t i = 0; i < imported.layout.sections.size(); ++i) {
    for (int slot : {hb::kSlotFooter, hb::kSlotFooterFirst, hb::kSlotEvenFooter}) {
      if (imported.SlotText(i, slot) == u"<none>") continue;
      pageFields.push_back(std::to_string(i) + ": " + imported.SlotFields(i, slot));
    }
  }
  EXPECT_EQ(pageFields, (std::vector<std::string>{
                            "1: kind 3 param 70001 data  text '' runs 1",
                            "1: kind 3 param 70001 data  text '' runs 1"}));
}


// The bookmarks of a main part that the main story must keep: those outside
// text boxes and the alternative content not read, with an id and a name,
// not hidden, started once, ended, without columns and crossing no other
// such bookmark (in the order of the part); their names without the export
// prefix.  `any` tells whether the part holds a bookmark at all.
std::vector<std::string> KeptSourceBookmarks(const std::string& xml, bool& any) {
  static const std::string kMc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
  struct Range {
    std::string name;
    std::size_t start = 0, end = 0;  // event numbers
    bool ended = false, eligible = true;
  };
  std::vector<Range> ranges;
  std::map<std::string, std::size_t> byId;
  any = false;
  xmlTextReaderPtr reader = xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), nullptr,
                                               nullptr, XML_PARSE_NONET);
  if (reader == nullptr) return {};
  int skipDepth = -1;
  std::size_t event = 0;
  while (xmlTextReaderRead(reader) == 1) {
    const int type = xmlTextReaderNodeType(reader);
    const int depth = xmlTextReaderDepth(reader);
    const char* uriText = reinterpret_cast<const char*>(xmlTextReaderConstNamespaceUri(reader));
    const std::string uri = uriText ? uriText : "";
    const char* localText = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader));
    const std::string local = localText ? localText : "";
    const bool word = uri == kW || uri == kStrictW;
    if (skipDepth >= 0) {
      if (type == XML_READER_TYPE_END_ELEMENT && depth == skipDepth) skipDepth = -1;
      any = any || (type == XML_READER_TYPE_ELEMENT && word && local == "bookmarkStart");
      continue;
    }
    if (type != XML_READER_TYPE_ELEMENT) continue;
    if ((word && local == "txbxContent") || (uri == kMc && local == "Choice")) {
      if (xmlTextReaderIsEmptyElement(reader) != 1) skipDepth = depth;
      continue;
    }
    if (!word || (local != "bookmarkStart" && local != "bookmarkEnd")) continue;
    any = true;
    const std::string id = Attribute(reader, "id", uri.c_str());
    ++event;
    if (local == "bookmarkEnd") {
      const auto found = byId.find(id);
      if (found != byId.end() && !ranges[found->second].ended) {
        ranges[found->second].ended = true;
        ranges[found->second].end = event;
      }
      continue;
    }
    const std::string name = Attribute(reader, "name", uri.c_str());
    if (id.empty() || name.empty() || byId.count(id) != 0) continue;
    Range r;
    r.name = name;
    r.start = event;
    const std::u16string wide = plat::Utf8ToUtf16(name);
    r.eligible = !fld::IsHiddenBookmarkName(wide) && Attribute(reader, "colFirst", uri.c_str()).empty() &&
                 Attribute(reader, "colLast", uri.c_str()).empty();
    std::u16string stripped = wide;
    if (fld::StripExportBookmarkPrefix(stripped)) r.name = plat::Utf16ToUtf8(stripped);
    byId[id] = ranges.size();
    ranges.push_back(r);
  }
  xmlFreeTextReader(reader);
  std::vector<Range*> candidates;
  for (Range& r : ranges)
    if (r.ended && r.eligible) candidates.push_back(&r);
  std::vector<std::string> kept;
  // Ranges are in order of their starts: a crossing pair is one whose later
  // start comes before the earlier end and whose end comes after it.
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    bool crossed = false;
    for (std::size_t j = 0; j < candidates.size() && !crossed; ++j) {
      const Range& a = *candidates[std::min(i, j)];
      const Range& b = *candidates[std::max(i, j)];
      crossed = i != j && b.start < a.end && a.end < b.end;
    }
    if (!crossed) kept.push_back(candidates[i]->name);
  }
  return kept;
}

// The range marks of the main story as "name: covered text", and the names
// of its bookmark fields, in order.
std::vector<std::string> MainBookmarks(const Imported& imported, std::vector<std::string>& fields) {
  std::vector<std::string> marks;
  const CDocDataView& d = imported.layout.docData;
  const std::u16string text = imported.StoryText();
  if (d.valid) {
    CStringList names;
    LoadDocDataNames(d.image, names);
    for (std::size_t i = 0; i < d.markCount; ++i) {
      const HB_MARK m = hb::LoadRecord<HB_MARK>(d.marks + i * sizeof(HB_MARK));
      const std::u16string name = m.wNameId >= 1 && m.wNameId <= names.Count()
                                      ? std::u16string(names.Get(m.wNameId)) : u"<no name>";
      // A range may end with the story, after its closing paragraph.
      const bool inside = m.lStart >= 0 && m.lStart <= m.lEnd && static_cast<std::size_t>(m.lStart) <= text.size();
      marks.push_back(Utf8(name) + ": " +
                      (inside ? Utf8(text.substr(static_cast<std::size_t>(m.lStart),
                                                 static_cast<std::size_t>(m.lEnd - m.lStart)))
                              : std::string("<outside the story>")));
    }
  }
  CHostBlockReader r;
  for (const BYTE* b : imported.layout.blocks) {
    if (r.TryParse(b, imported.layout.end, 0) != 0) break;
    for (const HB_RECORD_REF& ref : r.Fields()) {
      HB_FIELD head;
      std::memcpy(&head, ref.p, sizeof head);
      if (head.bKind != 4) continue;
      std::u16string name;
      for (std::size_t at = sizeof head; at + 1 < ref.size; at += 2) {
        const char16_t c = static_cast<char16_t>(ref.p[at] | (ref.p[at + 1] << 8));
        if (c == 0) break;
        name.push_back(c);
      }
      fields.push_back(Utf8(name));
    }
  }
  return marks;
}

// With the host's bookmark fields and ranges, the main story keeps every
// bookmark it should as a range mark or a bookmark field, and the export
// imports again with the same marks, covering the same text, and the same
// bookmark fields; python-docx opens each export, and in each of its story
// parts every bookmark start has one end of its id.
TEST(Corpus, BookmarksThroughARoundTrip) {
  const std::filesystem::path root(QZ_CORPUS_DIR);
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qz_bookmarks_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string written;
  std::size_t withBookmarks = 0;
  for (const CorpusRow& row : kCorpusResults) {
    if (row.code != 0) continue;
    const std::filesystem::path path = root / row.path;
    if (!std::filesystem::exists(path)) continue;
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    bool any = false;
    const std::vector<std::string> expected = KeptSourceBookmarks(MainPart(bytes), any);
    if (!any) continue;
    ++withBookmarks;
    SCOPED_TRACE(row.path);
    const Imported first = Import(bytes, {0x4080400, nullptr});
    ASSERT_EQ(first.code, 0);
    std::vector<std::string> firstFields, secondFields;
    const std::vector<std::string> firstMarks = MainBookmarks(first, firstFields);
    std::multiset<std::string> found(firstFields.begin(), firstFields.end());
    for (const std::string& m : firstMarks) found.insert(m.substr(0, m.find(": ")));
    for (const std::string& name : expected) {
      const auto at = found.find(name);
      EXPECT_NE(at, found.end()) << "bookmark " << name << " not kept";
      if (at != found.end()) found.erase(at);
    }
    const qztest::ExportedPackage exported = qztest::ExportHostBlock(first.block);
    ASSERT_EQ(exported.code, 0);
    const Imported second = Import(exported.archive, {0x4080400, nullptr});
    ASSERT_EQ(second.code, 0);
    EXPECT_EQ(MainBookmarks(second, secondFields), firstMarks);
    EXPECT_EQ(secondFields, firstFields);
    const std::filesystem::path out = dir / (std::to_string(withBookmarks) + ".docx");
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(exported.archive.data()),
               static_cast<std::streamsize>(exported.archive.size()));
    written += " '" + out.string() + "'";
  }
  EXPECT_EQ(withBookmarks, 77u);
  if (std::system("/usr/bin/python3 -c 'import docx' >/dev/null 2>&1") == 0) {
    const std::string check = "/usr/bin/python3 " + std::string(QZ_SOURCE_DIR) +
                              "/tests/data/check_bookmark_pairs.py" + written;
    EXPECT_EQ(std::system(check.c_str()), 0) << "bookmark starts and ends do not pair";
  } else {
    std::printf("python-docx not installed: the exports' bookmark pairs not checked\n");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace importcontent

namespace importcontent {
namespace {

// The field records of kinds 1, 2, 3, 7 and 9 of each story, each with the
// text of its runs; a record that a block shares with the block before it (a
// field across the cut) is one record whose text goes on.
std::vector<std::string> StoryFields(const Imported& imported) {
  std::vector<std::string> out;
  const auto story = [&out](const std::vector<const BYTE*>& blocks, const BYTE* end,
                            const std::string& name) {
    CHostBlockReader r;
    std::vector<std::pair<std::string, std::u16string>> records;  // record, text
    std::string lastRecord;
    WORD lastId = 0;
    for (const BYTE* b : blocks) {
      if (r.TryParse(b, end, 0) != 0) {
        out.push_back(name + ": bad block");
        return;
      }
      std::map<WORD, std::u16string> texts;
      const std::u16string_view text = r.Text();
      for (std::size_t i = 0; i < r.RunCount(); ++i) {
        const HB_CHAR_RUN run = r.Run(i);
        if (run.wFieldId == 0 || run.wStart < 1 || run.wStart - 1u + run.wLength > text.size()) continue;
        texts[run.wFieldId].append(text.substr(run.wStart - 1u, run.wLength));
      }
      bool first = true;
      for (const HB_RECORD_REF& ref : r.Fields()) {
        HB_FIELD head;
        std::memcpy(&head, ref.p, sizeof head);
        const std::string record(reinterpret_cast<const char*>(ref.p) + 2, ref.size - 2);
        const bool continued = first && !records.empty() && record == lastRecord &&
                               r.RunCount() > 0 && r.Run(0).wFieldId == head.wId &&
                               head.wId == lastId;
        first = false;
        lastRecord = record;
        lastId = head.wId;
        if (head.bKind == 4 || head.bKind == 8) continue;
        // Content controls are left out: the export does not write them yet.
        FL_SDT_FIELD_DATA control;
        if (head.bKind == 7 &&
            FindSdtFieldData(ref.p + sizeof head, ref.size - sizeof head, control)) {
          continue;
        }
        if (continued) {
          records.back().second += texts[head.wId];
          continue;
        }
        records.emplace_back(record, texts[head.wId]);
      }
    }
    for (const auto& [record, text] : records) {
      std::u16string data((record.size() - sizeof(HB_FIELD) + 2) / 2, u'\0');
      std::memcpy(data.data(), record.data() + sizeof(HB_FIELD) - 2, data.size() * 2);
      for (char16_t& c : data)
        if (c == 0) c = u'|';
      out.push_back(name + ": kind " + std::to_string(static_cast<unsigned char>(record[0])) +
                    " param " + std::to_string(hb::LoadU32(reinterpret_cast<const BYTE*>(record.data()) + 4)) +
                    " data " + Utf8(data) + " text '" + Utf8(text) + "'");
    }
  };
  story(imported.layout.blocks, imported.layout.end, "main");
  for (std::size_t s = 0; s < imported.layout.sections.size(); ++s) {
    for (int slot = 0; slot < hb::kSlotCount; ++slot) {
      const CHostSectionSlot& entry = imported.layout.sections[s].slots[slot];
      if (entry.pStory == nullptr) continue;
      story({entry.pStory}, entry.pStory + entry.storySize,
            "section " + std::to_string(s) + " slot " + std::to_string(slot));
    }
  }
  return out;
}

std::string DecodeXmlAndPercent(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 5, "&amp;") == 0) {
      out.push_back('&');
      i += 4;
    } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The External targets of the main part's w:hyperlink elements, as the
// relationships give them (references and percent escapes decoded).
std::set<std::string> ExternalLinkTargets(const std::vector<std::uint8_t>& package) {
  std::map<std::string, std::string> targets;
  const std::string rels = PackagePart(package, "word/_rels/document.xml.rels");
  static const std::regex kTag("<Relationship\\b[^>]*>");
  static const std::regex kAttribute("(\\w+)=\"([^\"]*)\"");
  for (std::sregex_iterator tag(rels.begin(), rels.end(), kTag), end; tag != end; ++tag) {
    std::map<std::string, std::string> a;
    const std::string t = tag->str();
    for (std::sregex_iterator m(t.begin(), t.end(), kAttribute); m != std::sregex_iterator(); ++m)
      a[(*m)[1]] = (*m)[2];
    if (a["TargetMode"] == "External" && a["Type"].ends_with("/hyperlink") && !a["Target"].empty())
      targets[a["Id"]] = DecodeXmlAndPercent(a["Target"]);
  }
  std::set<std::string> used;
  const std::string main = PackagePart(package, "word/document.xml");
  static const std::regex kLink("<w:hyperlink\\b[^>]*\\br:id=\"([^\"]+)\"");
  for (std::sregex_iterator m(main.begin(), main.end(), kLink), end; m != end; ++m) {
    const auto found = targets.find((*m)[1]);
    if (found != targets.end()) used.insert(found->second);
  }
  return used;
}

// With the host's flags every package round-trips, and the second import
// has the first's fields and texts; the external targets of w:hyperlink
// elements come back as link fields.
TEST(Corpus, FieldsRoundTrip) {
  const std::filesystem::path root(QZ_CORPUS_DIR);
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
  std::size_t withLinks = 0, withFields = 0;
  for (const CorpusRow& row : kCorpusResults) {
    if (row.code != 0) continue;
    const std::filesystem::path path = root / row.path;
    if (!std::filesystem::exists(path)) continue;
    SCOPED_TRACE(row.path);
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    const Imported first = Import(bytes, {0x4080400, nullptr});
    ASSERT_EQ(first.code, 0);
    const qztest::ExportedPackage exported = qztest::ExportHostBlock(first.block);
    ASSERT_EQ(exported.code, 0);
    const Imported second = Import(exported.archive, {0x4080400, nullptr});
    ASSERT_EQ(second.code, 0);
    const std::vector<std::string> fields = StoryFields(first);
    EXPECT_EQ(StoryFields(second), fields);
    if (!fields.empty()) ++withFields;
    const std::set<std::string> targets = ExternalLinkTargets(bytes);
    if (targets.empty()) continue;
    ++withLinks;
    std::set<std::string> kept;
    for (const std::string& f : StoryFields(second)) {
      const std::size_t data = f.find(": kind 1 param 0 data ");
      if (data == std::string::npos) continue;
      std::string target = f.substr(data + 22, f.find('|', data) - data - 22);
      kept.insert(target.substr(0, target.find('#')));
    }
    for (const std::string& target : targets) {
      EXPECT_EQ(kept.count(target.substr(0, target.find('#'))), 1u) << target;
    }
  }
  EXPECT_GT(withFields, 0u);
  // Eight packages link to external targets from w:hyperlink elements.
  EXPECT_EQ(withLinks, 8u);
}

}  // namespace
}  // namespace importcontent
