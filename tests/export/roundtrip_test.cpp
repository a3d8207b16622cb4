// Round trip over the corpus: import, export of the result in memory, every
// part well-formed and every entry's CRC checked, and the second import
// giving the same main-story text as the first.  The settings record goes
// from the import to the export as a host passes it, with the title, the
// document information and the user-defined properties, which python-docx
// must read back as the original has them.  An original that numbers
// paragraphs exports a numbering part that every numId finds its level in,
// and the office suite shows its export with the original's list labels.
// Packages the importer does
// not take yet are counted and listed, not failed: this test is about the
// export of what the importer gives.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>

#include "export_support.h"
#include "hostdoc/host_block_reader.h"
#include "include/qzdocx.h"
#include "package/zip.h"

namespace {

// A settings record that asks for the title, the document information and
// the user-defined properties, and frees the blocks an import leaves in it.
struct HostSettings {
  HB_FILTER_SETTINGS record{};
  HostSettings() {
    record.wVersion = 1800;
    record.dwFlags = hb::kFsTitle | hb::kFsDocInfo | hb::kFsUserProperties;
  }
  ~HostSettings() {
    for (ULONGLONG h : {record.hTitle, record.hDocInfo, record.hUserProperties}) {
      if (h != 0) QZ_GlobalFree(reinterpret_cast<QZ_HGLOBAL>(static_cast<std::uintptr_t>(h)));
    }
  }
  HostSettings(const HostSettings&) = delete;
  HostSettings& operator=(const HostSettings&) = delete;
};

// The main story's text: every main block's characters without the final unit.
std::u16string MainText(const std::vector<BYTE>& host) {
  CHostDocumentLayout layout;
  if (layout.Read(host.data(), host.size(), false) != 0) return u"<unreadable>";
  std::u16string text;
  for (const BYTE* block : layout.blocks) {
    CHostBlockReader r;
    if (r.TryParse(block, layout.end, 0) != 0) return u"<unreadable>";
    const std::u16string_view t = r.Text();
    text.append(t.substr(0, t.empty() ? 0 : t.size() - 1));
  }
  return text;
}

// Words of ASCII letters and digits.
std::set<std::string> Words(std::u16string_view text) {
  std::set<std::string> words;
  std::string w;
  for (char16_t c : text) {
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) {
      w.push_back(static_cast<char>(c));
    } else if (!w.empty()) {
      words.insert(w);
      w.clear();
    }
  }
  if (!w.empty()) words.insert(w);
  return words;
}

// The list labels of the office suite's text of a document: the first
// blank-separated token of every indented line, in order.
std::vector<std::string> ListLabels(const std::string& text) {
  std::vector<std::string> labels;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t first = line.find_first_not_of(' ');
    if (first == 0 || first == std::string::npos) continue;
    const std::size_t stop = line.find_first_of(" \t\r", first);
    labels.push_back(line.substr(first, stop == std::string::npos ? std::string::npos : stop - first));
  }
  return labels;
}

// The lines of a text without their leading blanks, empty lines and the
// byte order mark left out: the office suite indents the lines of list
// items, but not those of paragraphs numbered through their styles only,
// which the export writes as list items.
std::string Unindented(std::string text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    if (lineStart && (c == ' ' || c == '\n' || c == '\r')) continue;
    out.push_back(c);
    lineStart = c == '\n';
  }
  return out;
}

// Originals whose list labels in the office suite's text differ from those
// of their export, with the reason.
const std::map<std::string, const char*>& KnownListLabelDifferences() {
  static const std::map<std::string, const char*> kList = {};
  return kList;
}

std::set<std::string> Words(const std::string& utf8) {
  std::u16string t;
  for (unsigned char c : utf8) t.push_back(c < 0x80 ? c : u' ');
  return Words(t);
}

// The main document part's size in a package: the part its content types
// give the main document's content type.
std::size_t MainPartSize(const ZipPackage& package) {
  std::string types;
  std::map<std::string, std::size_t> sizes;
  for (const auto& [name, part] : package.Entries()) {
    std::vector<std::uint8_t> bytes;
    if (part.ExtractData(bytes) != kZipOk) continue;
    if (name == "[Content_Types].xml") types.assign(bytes.begin(), bytes.end());
    sizes["/" + name] = bytes.size();
  }
  for (const char* type : {"wordprocessingml.document.main+xml", "wordprocessingml.template.main+xml"}) {
    const std::size_t at = types.find(type);
    if (at == std::string::npos) continue;
    const std::size_t tag = types.rfind('<', at);
    const std::size_t name = types.find("PartName=\"", tag);
    if (name == std::string::npos || name > at + 200) continue;
    const std::size_t end = types.find('"', name + 10);
    const auto found = sizes.find(types.substr(name + 10, end - name - 10));
    if (found != sizes.end()) return found->second;
  }
  return 0;
}

// Originals whose paragraphs python-docx reads with other style names in
// the export, each with its reason.
const std::map<std::string, const char*>& KnownStyleNameDifferences() {
  static const char* const kSectionCarrier =
      "an empty paragraph that only carries a section break is dropped by the import, and the "
      "export writes its section break in a paragraph of the style before it";
  static const char* const kUnreadable = "python-docx cannot open the original";
  static const char* const kPictureOnly =
      "the last paragraph holds only an inline picture: the original's is left out as empty, "
      "the export's is followed by the story's end";
  static const std::map<std::string, const char*> kList = {
      {"mammoth/strict-format.docx", kUnreadable},
      {"mammoth/tiny-picture.docx", kPictureOnly},
      {"mammoth/tiny-picture-target-base-relative.docx", kPictureOnly},
      {"pandoc/command/7691.docx", kUnreadable},
      {"pandoc/docx/0_level_headers.docx", kSectionCarrier},
      {"pandoc/docx/lists_continuing.docx", kSectionCarrier},
      {"pandoc/docx/ns0-reference.docx", kUnreadable},
      {"pandoc/docx/table_variable_width.docx", kSectionCarrier},
  };
  return kList;
}

// Every numPr of the main part and of the style part names a w:num whose
// w:abstractNum has a w:lvl of that ilvl (numId 0 switches a list off).
// The faults found, one per line; numIds counts the references checked.
std::string CheckNumberingReferences(const std::map<std::string, std::string>& parts,
                                     std::size_t& numIds) {
  static const std::regex abstractNum("<w:abstractNum w:abstractNumId=\"([0-9]+)\"");
  static const std::regex lvl("<w:lvl w:ilvl=\"([0-9])\"");
  static const std::regex num("<w:num w:numId=\"([0-9]+)\">\\s*<w:abstractNumId w:val=\"([0-9]+)\"");
  static const std::regex numPr(
      "<w:numPr>\\s*<w:ilvl w:val=\"(-?[0-9]+)\"/>\\s*<w:numId w:val=\"(-?[0-9]+)\"/>");
  const auto found = parts.find("word/numbering.xml");
  const std::string numbering = found != parts.end() ? found->second : "";
  std::map<std::string, std::set<std::string>> levels;  // abstractNumId -> ilvls
  std::map<std::string, std::string> instances;          // numId -> abstractNumId
  for (std::size_t at = numbering.find("<w:abstractNum "); at != std::string::npos;
       at = numbering.find("<w:abstractNum ", at + 1)) {
    const std::size_t end = numbering.find("</w:abstractNum>", at);
    const std::string def = numbering.substr(at, end - at);
    std::smatch m;
    if (!std::regex_search(def, m, abstractNum)) continue;
    std::set<std::string>& ilvls = levels[m[1].str()];
    for (auto i = std::sregex_iterator(def.begin(), def.end(), lvl); i != std::sregex_iterator(); ++i) {
      ilvls.insert((*i)[1].str());
    }
  }
  for (auto i = std::sregex_iterator(numbering.begin(), numbering.end(), num);
       i != std::sregex_iterator(); ++i) {
    instances[(*i)[1].str()] = (*i)[2].str();
  }
  std::string faults;
  for (const char* name : {"word/document.xml", "word/styles.xml"}) {
    const auto part = parts.find(name);
    if (part == parts.end()) continue;
    const std::string& xml = part->second;
    for (auto i = std::sregex_iterator(xml.begin(), xml.end(), numPr); i != std::sregex_iterator(); ++i) {
      const std::string ilvl = (*i)[1].str();
      const std::string numId = (*i)[2].str();
      if (numId == "0") continue;
      ++numIds;
      const auto instance = instances.find(numId);
      if (instance == instances.end()) {
        faults += std::string(name) + ": numId " + numId + " names no w:num\n";
      } else if (levels[instance->second].count(ilvl) == 0) {
        faults += std::string(name) + ": numId " + numId + " has no level " + ilvl + "\n";
      }
    }
  }
  return faults;
}

}  // namespace

TEST(ExportRoundTrip, CorpusPackages) {
  const std::filesystem::path corpus = QZ_CORPUS_DIR;
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  int exported = 0;
  std::vector<std::string> notImported;
  const std::string dir = "/tmp/qzexp_corpus_" + std::to_string(getpid());
  std::filesystem::create_directories(dir + "/txt");
  std::filesystem::create_directories(dir + "/numbered/txt");
  // Originals that number paragraphs, copied under their export's number.
  std::vector<std::pair<std::string, std::string>> numbered;  // copy, corpus name
  std::vector<std::pair<std::string, std::set<std::string>>> written;  // file, words
  // Originals with core properties and their exports; every original and
  // its export.
  std::ofstream pairs(dir + "/pairs.txt");
  std::ofstream everyPair(dir + "/every.txt");
  std::map<std::string, std::string> originalNames;  // full path -> corpus name
  // Main parts of the originals and of their exports.
  std::uint64_t originalBytes = 0;
  std::uint64_t exportedBytes = 0;
  std::size_t numIds = 0;
  int withNumbering = 0;
  int numberingReferenced = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (entry.path().extension() != ".docx") continue;
    SCOPED_TRACE(entry.path().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> package((std::istreambuf_iterator<char>(in)),
                                            std::istreambuf_iterator<char>());
    std::vector<BYTE> host;
    HostSettings settings;
    if (exptest::ImportPackage(package, host, &settings.record) != 0) {
      notImported.push_back(entry.path().filename().string());
      continue;
    }
    exptest::ExportResult r = exptest::ExportBytes(host, &settings.record);
    ASSERT_EQ(r.code, 0);
    ++exported;
    for (const auto& [name, bytes] : r.parts) {
      if (name.size() < 4 || (name.substr(name.size() - 4) != ".xml" &&
                              name.substr(name.size() - 5) != ".rels")) {
        continue;
      }
      std::string message;
      EXPECT_TRUE(exptest::WellFormed(bytes, &message)) << name << ": " << message;
    }
    std::vector<BYTE> again;
    ASSERT_EQ(exptest::ImportPackage(r.archive, again), 0);
    const std::u16string text = MainText(host);
    EXPECT_TRUE(text == MainText(again));
    const std::string out = dir + "/" + std::to_string(exported) + ".docx";
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(r.archive.data()),
               static_cast<std::streamsize>(r.archive.size()));
    written.emplace_back(out, Words(text));
    ZipPackage original;
    ASSERT_TRUE(original.Open(package.data(), package.size()));
    for (const auto& [name, part] : original.Entries()) {
      if (name == "docProps/core.xml") pairs << entry.path().string() << '\t' << out << '\n';
    }
    everyPair << entry.path().string() << '\t' << out << '\n';
    originalNames[entry.path().string()] =
        std::filesystem::relative(entry.path(), corpus).generic_string();
    // An original with paragraph styles has host styles, and its export a
    // style part.
    CHostDocumentLayout layout;
    ASSERT_EQ(layout.Read(host.data(), host.size(), false), 0);
    // An original with numbering and numbered paragraphs or styles exports
    // a numbering part that every reference finds its level in.
    const std::string faults = CheckNumberingReferences(r.parts, numIds);
    EXPECT_EQ(faults, "");
    if (original.Entries().count("word/numbering.xml") != 0) {
      ++withNumbering;
      bool referenced = false;
      for (const char* name : {"word/document.xml", "word/styles.xml"}) {
        const auto part = original.Entries().find(name);
        std::vector<std::uint8_t> bytes;
        if (part == original.Entries().end() || part->second.ExtractData(bytes) != kZipOk) continue;
        static const std::regex numId("<w:numId w:val=\"0*[1-9]");
        referenced = referenced || std::regex_search(std::string(bytes.begin(), bytes.end()), numId);
      }
      if (referenced) {
        ++numberingReferenced;
        const std::string copy = dir + "/numbered/" + std::to_string(exported) + ".docx";
        std::filesystem::copy_file(entry.path(), copy);
        numbered.emplace_back(copy, std::filesystem::relative(entry.path(), corpus).generic_string());
        EXPECT_EQ(r.parts.count("word/numbering.xml"), 1u) << "no numbering part";
      }
    }
    bool paragraphStyles = false;
    for (const auto& [name, part] : original.Entries()) {
      std::vector<std::uint8_t> bytes;
      if (name.find("styles") == std::string::npos || part.ExtractData(bytes) != kZipOk) continue;
      const std::string xml(bytes.begin(), bytes.end());
      paragraphStyles = paragraphStyles || xml.find("w:type=\"paragraph\"") != std::string::npos;
    }
    if (paragraphStyles) {
      EXPECT_FALSE(layout.docData.styles.empty());
      EXPECT_EQ(r.parts.count("word/styles.xml"), 1u);
    }
    originalBytes += MainPartSize(original);
    exportedBytes += r.parts["word/document.xml"].size();
  }
  pairs.close();
  everyPair.close();
  std::printf("numbering: %d originals with a numbering part, %d of them numbering paragraphs or "
              "styles, %zu numIds checked\n",
              withNumbering, numberingReferenced, numIds);
  // Properties are written as differences from their styles and the
  // default tab stops are left to the interval: the exported main parts stay
  // within about one and a half times the originals' (1.50 with the tables'
  // markup and the text of text boxes and anchored pictures written back).
  EXPECT_LE(exportedBytes * 20, originalBytes * 31)
      << "main parts: " << originalBytes << " bytes read, " << exportedBytes << " written";
  std::printf("main parts: %llu bytes read, %llu written\n",
              static_cast<unsigned long long>(originalBytes),
              static_cast<unsigned long long>(exportedBytes));
  // Real readers, each over every package at once.
  if (!written.empty() && std::system("/usr/bin/python3 -c 'import docx' >/dev/null 2>&1") == 0) {
    const std::string cmd =
        "/usr/bin/python3 -c \"import docx,glob,sys; bad=[p for p in glob.glob('" + dir +
        "/*.docx') if not (lambda p: (docx.Document(p), True)[1])(p)]; sys.exit(len(bad))\"";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "python-docx refused a package";
    const std::string compare = "/usr/bin/python3 " + std::string(QZ_SOURCE_DIR) +
                                "/tests/data/compare_core_properties.py " + dir + "/pairs.txt";
    EXPECT_EQ(std::system(compare.c_str()), 0) << "document properties differ";
    // Each paragraph keeps its style's name, in order.
    const std::string styles = "/usr/bin/python3 " + std::string(QZ_SOURCE_DIR) +
                               "/tests/data/compare_paragraph_styles.py " + dir +
                               "/every.txt > " + dir + "/styles.txt";
    EXPECT_EQ(std::system(styles.c_str()), 0);
    std::ifstream results(dir + "/styles.txt");
    std::set<std::string> differing;
    std::size_t same = 0;
    for (std::string line; std::getline(results, line);) {
      const std::size_t space = line.find(' ');
      const std::string verdict = line.substr(0, space);
      std::string path = line.substr(space + 1);
      path = path.substr(0, path.find(".docx") + 5);
      if (verdict == "SAME") {
        ++same;
        continue;
      }
      const std::string name = originalNames[path];
      differing.insert(name);
      EXPECT_EQ(KnownStyleNameDifferences().count(name), 1u) << line;
    }
    EXPECT_EQ(same + differing.size(), originalNames.size());
    for (const auto& [name, reason] : KnownStyleNameDifferences()) {
      EXPECT_EQ(differing.count(name), 1u)
          << name << " keeps its style names now: take it off the list (" << reason << ")";
    }
  } else {
    std::printf("python-docx not installed: skipped\n");
  }
  if (!written.empty() && std::system("command -v soffice >/dev/null 2>&1") == 0) {
    const std::string cmd = "timeout 600 soffice --headless -env:UserInstallation=file://" + dir +
                            "/profile --convert-to txt:Text --outdir " + dir + "/txt " + dir +
                            "/*.docx >/dev/null 2>&1";
    std::system(cmd.c_str());
    for (const auto& [file, words] : written) {
      const std::string stem = std::filesystem::path(file).stem().string();
      std::ifstream t(dir + "/txt/" + stem + ".txt", std::ios::binary);
      ASSERT_TRUE(t.good()) << "no text from " << file;
      const std::string content((std::istreambuf_iterator<char>(t)),
                                std::istreambuf_iterator<char>());
      const std::set<std::string> got = Words(content);
      std::size_t found = 0;
      for (const std::string& w : words) found += got.count(w);
      // List labels and the like come and go; the story's words must be there.
      EXPECT_GE(found * 10, words.size() * 9) << file;
    }
    // The list labels of each original that numbers paragraphs are those
    // of its export.
    const std::string originals = "timeout 600 soffice --headless -env:UserInstallation=file://" + dir +
                                  "/profile --convert-to txt:Text --outdir " + dir + "/numbered/txt " +
                                  dir + "/numbered/*.docx >/dev/null 2>&1";
    std::system(originals.c_str());
    const auto read = [](const std::string& path) {
      std::ifstream t(path, std::ios::binary);
      return std::string((std::istreambuf_iterator<char>(t)), std::istreambuf_iterator<char>());
    };
    std::set<std::string> differing;
    std::size_t labels = 0;
    for (const auto& [copy, name] : numbered) {
      const std::string stem = std::filesystem::path(copy).stem().string();
      const std::vector<std::string> original = ListLabels(read(dir + "/numbered/txt/" + stem + ".txt"));
      const std::vector<std::string> again = ListLabels(read(dir + "/txt/" + stem + ".txt"));
      labels += original.size();
      if (original == again) continue;
      // Labels at the start of lines indented otherwise are the same labels.
      if (Unindented(read(dir + "/numbered/txt/" + stem + ".txt")) ==
          Unindented(read(dir + "/txt/" + stem + ".txt"))) {
        continue;
      }
      differing.insert(name);
      EXPECT_EQ(KnownListLabelDifferences().count(name), 1u)
          << name << ": list labels differ from its export's";
    }
    for (const auto& [name, reason] : KnownListLabelDifferences()) {
      EXPECT_EQ(differing.count(name), 1u)
          << name << " keeps its list labels now: take it off the list (" << reason << ")";
    }
    std::printf("list labels: %zu originals numbering paragraphs, %zu labels, %zu differing\n",
                numbered.size(), labels, differing.size());
  } else {
    std::printf("soffice not installed: skipped\n");
  }
  std::filesystem::remove_all(dir);
  std::printf("exported %d packages; not imported: %zu\n", exported, notImported.size());
  if (exported == 0) GTEST_SKIP() << "the importer took none of the corpus packages yet";
}
