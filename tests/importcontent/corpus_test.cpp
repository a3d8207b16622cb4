// Every package of the shared corpus imports with the code its row names,
// and the text `qzdocx text` prints is the text of the document's runs, as
// an extractor of its own reads it from the main part.
#include <gtest/gtest.h>
#include <libxml/xmlreader.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "content_fixture.h"
#include "corpus_table.h"
#include "package/zip.h"
#include "platform/text.h"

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

// The paragraphs of the main part as the reader of the document sees them:
// the text of the runs outside deleted content, hidden runs and field
// instructions, with tabs, breaks and hyphens; objects and what they hold
// are left out, and of alternative content the fallback is read.  Empty
// paragraphs are dropped.
std::vector<std::string> ExtractParagraphs(const std::string& xml) {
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
  std::vector<bool> fieldResult;  // per open field: after its separator
  std::vector<bool> dirMarks;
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
                                    local == "fldChar");
      bool skip = false;
      if (mc) skip = local == "Choice";
      else if (up == "r") skip = !textual;
      else skip = !word || local == "del" || local == "moveFrom" || local == "sdtPr" ||
                  local == "pPr" || local == "tblPr" || local == "trPr" || local == "tcPr";
      if (skip) {
        if (!empty) skipDepth = depth;
        continue;
      }
      if (!empty) open.push_back(mc ? std::string() : local);
      if (mc) continue;
      const bool resultPhase = fieldResult.empty() || fieldResult.back();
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
        if (t == "begin") fieldResult.push_back(false);
        else if (t == "separate" && !fieldResult.empty()) fieldResult.back() = true;
        else if (t == "end" && !fieldResult.empty()) fieldResult.pop_back();
      } else if (up == "r" && (hidden || !resultPhase)) {
        if (local == "t" && !empty) {
          skipDepth = depth;
          open.pop_back();
        }
      } else if (local == "t") {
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
      else if (local == "t") inText = false;
      else if ((local == "bdo" || local == "dir") && !dirMarks.empty()) {
        if (dirMarks.back()) AppendUtf8(current, 0x202C);
        dirMarks.pop_back();
      }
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
    const std::vector<std::string> expected = ExtractParagraphs(MainPart(ReadFile(path)));
    const std::vector<std::string> got = Lines(printed);
    EXPECT_EQ(got, expected) << row.path;
    ++compared;
  }
  std::filesystem::remove(block);
  EXPECT_GT(compared, 0u);
}

}  // namespace
}  // namespace importcontent
