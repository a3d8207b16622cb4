// The themes of the real-document corpus: the slots the import reads equal
// what a few lines of pattern matching find in the theme part, the major and
// minor latin faces are in the font list, and the theme colour references of
// the main parts come back as their resolved colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "drawing_probe.h"
#include "hostdoc/host_block_reader.h"
#include "include/qzdocx.h"
#include "package/zip.h"
#include "platform/globalmem.h"
#include "platform/syscolor.h"
#include "platform/text.h"
#include "runtime/names.h"
#include "xml/attr_values.h"

namespace drawingtest {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened yields an empty vector rather than an error, since the stream
// iterator is then at its end at once. Binary mode keeps the zip bytes free of newline
// translation.
std::vector<std::uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Any failure, whether of the package, the lookup or the unpacking, comes back as an empty string,
// so a caller cannot tell a missing part from an empty one. The theme test asserts on it; the run
// test passes over such a document, as its search finds nothing.
std::string Entry(const std::vector<std::uint8_t>& package, std::u16string_view name) {
  ZipPackage zip;
  Part part;
  std::vector<std::uint8_t> bytes;
  if (!zip.Open(package.data(), package.size()) || !zip.FindPart(name, part) ||
      part.ExtractData(bytes) != kZipOk) {
    return {};
  }
  return std::string(bytes.begin(), bytes.end());
}

// COLORREF holds blue in the high byte and red in the low one, so the outer bytes change places:
// "4F81BD" becomes 0x00BD814F. Text without leading hex digits makes std::stoul throw, which fails
// the test.
COLORREF FromHex(const std::string& rrggbb) {
  const std::uint32_t v = static_cast<std::uint32_t>(std::stoul(rrggbb, nullptr, 16));
  return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
}

// The start tag after the opening tag of `name` (with any prefix).
bool TagAfter(const std::string& theme, const std::string& name, std::string& tag,
              std::size_t& end) {
  // The closing '>' in the pattern makes the name match whole and without attributes. The end tag
  // would match too, but the start tag comes first in the text.
  std::size_t p = theme.find(":" + name + ">");
  if (p == std::string::npos) p = theme.find("<" + name + ">");
  if (p == std::string::npos) return false;
  // Starting at p + 1 steps over the '<' of an unprefixed match, which would otherwise be found
  // again as its own child.
  const std::size_t open = theme.find('<', p + 1);
  end = theme.find('>', open);
  if (open == std::string::npos || end == std::string::npos) return false;
  tag = theme.substr(open + 1, end - open - 1);
  return true;
}

// The leading space stops "val" from matching the tail of a longer attribute name. For "val" the
// value starts 6 characters on: the space, three letters, the equals sign and the quote. A missing
// attribute and an empty one both give an empty string.
std::string AttributeOf(const std::string& tag, const std::string& attribute) {
  const std::size_t p = tag.find(" " + attribute + "=\"");
  if (p == std::string::npos) return {};
  const std::size_t start = p + attribute.size() + 3;
  return tag.substr(start, tag.find('"', start) - start);
}

// The colour of one scheme slot as the theme writes it: a bare srgbClr, or
// a sysClr through the system colours; false for anything else.
bool ExtractSlot(const std::string& theme, const std::string& name, COLORREF& out) {
  std::string tag;
  std::size_t end = 0;
  // The tag text keeps its final '/', which shows that the colour element closes itself and so has
  // no transforms inside.
  if (!TagAfter(theme, name, tag, end) || tag.empty() || tag.back() != '/') return false;
  const std::size_t next = theme.find('<', end);
  if (theme.compare(next, 2, "</") != 0) return false;  // transforms follow
  // The kind still carries its namespace prefix, as in "a:srgbClr", hence the comparison by
  // ending.
  const std::string kind = tag.substr(0, tag.find(' '));
  const std::string value = AttributeOf(tag, "val");
  if (kind.ends_with("srgbClr")) {
    out = FromHex(value);
    return true;
  }
  if (!kind.ends_with("sysClr")) return false;
  // Two steps: the name gives a position in the name table, and that position gives the index
  // GetSysColor takes. The colour a theme may record beside the name is not used.
  const std::int32_t position =
      FindName(plat::Utf8ToUtf16(value), SystemColorNameTable, kSystemColorNameCount);
  if (position < 0) return false;
  out = plat::GetSysColor(SystemColorIndex(position));
  return true;
}

// "?" means that the first child is not a latin element, which the comparison in the test then
// reports. An empty result means a latin element with an empty or absent typeface.
std::string LatinFace(const std::string& theme, const std::string& which) {
  std::string tag;
  std::size_t end = 0;
  if (!TagAfter(theme, which, tag, end) || !tag.substr(0, tag.find(' ')).ends_with("latin")) {
    return "?";
  }
  return AttributeOf(tag, "typeface");
}

TEST(ThemeCorpus, SlotsAndFontsMatchTheThemeParts) {
  const fs::path root(QZ_CORPUS_DIR);
  if (!fs::is_directory(root)) GTEST_SKIP() << "corpus not found at " << root;
  struct Slot {
    const char* name;
    std::int32_t slot;
  };
  // The numbers are indexes into FI_THEME::colors and do not follow the order of the names here:
  // the accents take 0 to 5, and folHlink stands before hlink.
  const Slot slots[] = {{"dk1", 8},      {"lt1", 12},     {"dk2", 9},      {"lt2", 13},
                        {"accent1", 0},  {"accent2", 1},  {"accent3", 2},  {"accent4", 3},
                        {"accent5", 4},  {"accent6", 5},  {"hlink", 11},   {"folHlink", 10}};
  // Pairs of copy and source: 6 and 7 must repeat lt1 and lt2, 15 and 16 must repeat dk1 and dk2.
  const std::int32_t copies[][2] = {{6, 12}, {7, 13}, {15, 8}, {16, 9}};
  int themed = 0, compared = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".docx") continue;
    const std::vector<std::uint8_t> package = ReadFile(entry.path());
    DrawingProbe probe(package);
    ASSERT_EQ(probe.RunToTheme(), 0) << entry.path();
    const std::u16string& name = probe.WellKnownPart(CFImport::kPartTheme).name;
    if (name.empty()) continue;
    const std::string theme = Entry(package, name);
    ASSERT_FALSE(theme.empty()) << entry.path();
    ++themed;
    const FI_THEME& t = probe.Theme();
    for (const Slot& s : slots) {
      COLORREF expected = 0;
      // A slot the pattern matching cannot read is passed over here without failing, but it lowers
      // the total checked at the end.
      if (!ExtractSlot(theme, s.name, expected)) continue;
      ++compared;
      EXPECT_EQ(t.colors[s.slot].resolved, expected) << entry.path() << " " << s.name;
    }
    for (const auto& c : copies) {
      EXPECT_EQ(t.colors[c[0]].resolved, t.colors[c[1]].resolved) << entry.path();
    }
    EXPECT_EQ(probe.DefaultDrawingColor(), t.colors[12].resolved) << entry.path();
    // The latin faces are in the font list, as the theme-font slots.
    for (const auto& [which, slot] : {std::pair{"majorFont", kThemeFontMajorAscii},
                                      std::pair{"minorFont", kThemeFontMinorAscii}}) {
      const std::string face = LatinFace(theme, which);
      const std::string shown = plat::Utf16ToUtf8(
          probe.FontFace(static_cast<std::size_t>(probe.ThemeFont(slot))));
      // The expected name is cut to 31, so a longer typeface is compared by its start.
      EXPECT_EQ(shown, face.empty() ? "Times New Roman" : face.substr(0, 31))
          << entry.path() << " " << which;
      bool listed = false;
      for (std::size_t i = 0; i < probe.FontCount(); ++i) {
        listed = listed || plat::Utf16ToUtf8(probe.FontFace(i)) == shown;
      }
      EXPECT_TRUE(listed) << entry.path() << " " << which;
    }
  }
  // Fixed totals keep the loop from passing on an empty or partly read corpus; they change when
  // documents are added or removed.
  EXPECT_EQ(themed, 141);
  // Every slot of the corpus is a bare srgbClr or sysClr.
  EXPECT_EQ(compared, 141 * 12);
}

// Each of a few channels within one of Word's own value: it rounds where
// the import truncates.
bool Near(COLORREF a, COLORREF b) {
  // Shifts of 0, 8 and 16 cover the three colour bytes; the top byte is not compared. The channels
  // are signed ints so that the difference may be negative: 0x60 and 0x61 are near, 0x60 and 0x62
  // are not.
  for (int shift = 0; shift < 24; shift += 8) {
    const int x = static_cast<int>((a >> shift) & 0xFF), y = static_cast<int>((b >> shift) & 0xFF);
    if (x - y > 1 || y - x > 1) return false;
  }
  return true;
}

TEST(ThemeCorpus, ThemeColourReferencesOfRunsComeBackResolved) {
  const fs::path root(QZ_CORPUS_DIR);
  if (!fs::is_directory(root)) GTEST_SKIP() << "corpus not found at " << root;
  int documents = 0, references = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".docx") continue;
    const std::vector<std::uint8_t> package = ReadFile(entry.path());
    std::string main = Entry(package, u"word/document.xml");
    if (main.find("w:themeColor") == std::string::npos) continue;
    ++documents;
    // The story's closing paragraph mark carries no run: an empty last
    // paragraph's colour is not shown.
    const std::size_t bare = main.rfind("<w:p>"), attributed = main.rfind("<w:p ");
    // npos is the largest size_t, so std::max would pick it over a real position; it is ruled out
    // first.
    const std::size_t last = bare == std::string::npos ? attributed
                             : attributed == std::string::npos ? bare
                                                               : std::max(bare, attributed);
    if (last != std::string::npos && main.find("<w:t>", last) == std::string::npos &&
        main.find("<w:t ", last) == std::string::npos) {
      main.erase(last);
    }
    // A set, so a colour used many times in one document counts as one reference.
    std::set<COLORREF> expected;
    // The value has to be six hex digits directly before the theme attribute, so "auto" gives no
    // expectation. Such a document still counts in documents.
    const std::regex color("<w:color w:val=\"([0-9A-Fa-f]{6})\" w:themeColor=\"\\w+\"");
    for (auto it = std::sregex_iterator(main.begin(), main.end(), color);
         it != std::sregex_iterator(); ++it) {
      expected.insert(FromHex((*it)[1]));
    }
    HB_FILTER_SETTINGS settings;
    settings.wVersion = 1800;
    settings.dwInputSize = static_cast<DWORD>(package.size());
    // The cell goes in as 1800 and comes back holding the handle of the global memory with the
    // result.
    std::uint64_t cell = 1800;
    ASSERT_EQ(QZ_Import(nullptr, QZ_INVALID_HANDLE, package.data(), &cell, &settings, nullptr), 0)
        << entry.path();
    auto* handle = reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(cell));
    const std::size_t size = plat::GlobalSize(handle);
    const auto* bytes = static_cast<const BYTE*>(plat::GlobalLock(handle));
    CHostDocumentLayout layout;
    ASSERT_EQ(layout.Read(bytes, size, true), 0);
    std::set<COLORREF> shown;
    CHostBlockReader reader;
    for (const BYTE* block : layout.blocks) {
      ASSERT_EQ(reader.TryParse(block, layout.end, 0), 0);
      for (std::size_t i = 0; i < reader.RunCount(); ++i) shown.insert(reader.Run(i).crText);
    }
    // The colours have been copied into shown by now, so nothing below needs the memory.
    plat::GlobalUnlock(handle);
    plat::GlobalFree(handle);
    for (COLORREF c : expected) {
      ++references;
      bool found = false;
      for (COLORREF s : shown) found = found || Near(s, c);
      EXPECT_TRUE(found) << entry.path() << std::hex << " " << c;
    }
  }
  EXPECT_EQ(documents, 4);
  EXPECT_EQ(references, 3);  // the fourth part's is on its empty last paragraph
}

}  // namespace
}  // namespace drawingtest
