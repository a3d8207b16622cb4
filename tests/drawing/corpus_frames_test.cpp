// The corpus documents with DrawingML text boxes: every box's text is in the
// host block's frame stories and, after the round trip, in the office
// suite's reading of the exported package; where every drawing is DrawingML the
// office suite reads as many images from the round trip as from the
// original; python-docx opens every round trip.  Skipped, saying so, without
// the corpus, the office suite or python-docx.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "hostdoc/host_block_reader.h"
#include "object_probe.h"
#include "package/zip.h"
#include "support/export_call.h"
#include "support/metafile_reader.h"

namespace drawingtest {
namespace {

std::string Extract(const ZipPackage& package, const std::string& name) {
  Part part;
  if (!package.FindPartUtf8(name, part)) return {};
  std::vector<std::uint8_t> data;
  if (part.ExtractData(data) != kZipOk) return {};
  return std::string(data.begin(), data.end());
}

// Letters and digits only: the comparisons ignore spacing, breaks and
// punctuation, which the converters lay out in their own ways.
std::string Squeeze(const std::string& s) {
  std::string out;
  for (unsigned char c : s)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out.push_back(static_cast<char>(c));
  return out;
}

// The text of each wps:txbx of the main part (its w:t elements; nested
// boxes are part of their outer box).
std::vector<std::string> BoxTexts(const std::string& xml) {
  std::vector<std::string> boxes;
  for (std::size_t at = xml.find("<wps:txbx>"); at != std::string::npos; at = xml.find("<wps:txbx>", at + 1)) {
    const std::size_t end = xml.find("</wps:txbx>", at);
    if (end == std::string::npos) break;
    const std::string box = xml.substr(at, end - at);
    std::string text;
    static const std::regex t("<w:t(?: [^>]*)?>([^<]*)</w:t>");
    for (std::sregex_iterator m(box.begin(), box.end(), t), e; m != e; ++m) text += (*m)[1].str();
    if (!Squeeze(text).empty()) boxes.push_back(Squeeze(text));
    at = end;
  }
  return boxes;
}

std::string Narrow(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// The text of every frame of the main blocks (floating and inline).
std::string FrameTexts(const Imported& doc) {
  std::string all;
  const auto frameText = [&](const BYTE* document, std::size_t size) {
    const HB_DOC_HEADER h = hb::LoadRecord<HB_DOC_HEADER>(document);
    CHostBlockReader r;
    const BYTE* p = document + h.dwFirstBlock;
    for (WORD i = 0; i < h.wBlockCount; ++i) {
      if (r.TryParse(p, document + size, 0) != 0) return;
      all += Narrow(r.Text().substr(0, r.View().nChars));
      p = r.View().pNext;
    }
  };
  CHostBlockReader r;
  for (const BYTE* b : doc.layout.blocks) {
    if (r.TryParse(b, doc.layout.end, 0) != 0) continue;
    for (const HB_RECORD_REF& f : r.Floats()) {
      const HB_FLOAT_OBJECT h = hb::LoadRecord<HB_FLOAT_OBJECT>(f.p);
      if (h.wKind == 0x8007) frameText(f.p + sizeof h, h.dwPayload);
    }
    for (const HB_RECORD_REF& o : r.Objects()) {
      const HB_OBJECT h = hb::LoadRecord<HB_OBJECT>(o.p);
      if ((h.dwKind & 0xFFFF) == 0x8007) frameText(o.p + sizeof h, h.dwPayload);
    }
  }
  return all;
}

std::size_t CountOf(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST(CorpusFrames, TextBoxesComeBackWithTheirText) {
  const std::filesystem::path root(QZ_CORPUS_DIR);
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
  const std::string dir = qztest::MakeTempDir("corpus_frames");
  struct Entry {
    std::string name;
    std::vector<std::string> boxes;
    bool allDrawingMl = false;
  };
  std::vector<Entry> entries;
  for (const auto& file : std::filesystem::recursive_directory_iterator(root)) {
    if (file.path().extension() != ".docx") continue;
    std::ifstream in(file.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ZipPackage original;
    if (!original.Open(bytes.data(), bytes.size())) continue;
    const std::string main = Extract(original, "word/document.xml");
    const std::vector<std::string> boxes = BoxTexts(main);
    if (boxes.empty()) continue;
    SCOPED_TRACE(file.path().string());
    const Imported doc = Import(bytes);
    ASSERT_EQ(doc.code, 0);
    const std::string frames = Squeeze(FrameTexts(doc));
    for (const std::string& box : boxes) EXPECT_NE(frames.find(box), std::string::npos) << box;
    const qztest::ExportedPackage exported = qztest::ExportHostBlock(doc.block);
    ASSERT_EQ(exported.code, 0);
    Entry e;
    e.name = std::to_string(entries.size());
    e.boxes = boxes;
    // Every drawing DrawingML: VML only as the fallback of a choice.
    const std::size_t picts = CountOf(main, "<w:pict");
    e.allDrawingMl = main.find("<w:object") == std::string::npos && picts == CountOf(main, "<mc:Fallback>");
    qztest::WriteFileBytes(dir + "/a" + e.name + ".docx", bytes);
    qztest::WriteFileBytes(dir + "/b" + e.name + ".docx", exported.archive);
    entries.push_back(e);
  }
  EXPECT_GE(entries.size(), 3u);

  if (std::system("/usr/bin/python3 -c 'import docx' >/dev/null 2>&1") == 0) {
    for (const Entry& e : entries) {
      const std::string command = "/usr/bin/python3 -c 'import docx,sys; docx.Document(sys.argv[1])' " + dir + "/b" +
                                  e.name + ".docx >/dev/null 2>&1";
      EXPECT_EQ(std::system(command.c_str()), 0) << "python-docx cannot open round trip " << e.name;
    }
  } else {
    std::printf("python-docx not installed: its check is skipped\n");
  }

  if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
    std::printf("soffice not installed: the office suite's checks are skipped\n");
    return;
  }
  const std::string convert = "cd " + dir + " && timeout 900 soffice --headless -env:UserInstallation=file://" + dir +
                              "/profile --convert-to ";
  ASSERT_EQ(std::system((convert + "fodt --outdir " + dir + " " + dir + "/*.docx >/dev/null 2>&1").c_str()), 0);
  const auto read = [&](const std::string& name) {
    const std::vector<std::uint8_t> b = qztest::ReadFileBytes(dir + "/" + name);
    return std::string(b.begin(), b.end());
  };
  // The office suite's text of a document: its flat file without the
  // markup (its plain-text filter leaves out frames anchored to paragraphs,
  // in the originals too).
  const auto text = [&](const std::string& name) {
    const std::string flat = read(name);
    const std::size_t body = flat.find("<office:body>");
    std::string out;
    bool tag = false;
    for (std::size_t i = body == std::string::npos ? 0 : body; i < flat.size(); ++i) {
      if (flat[i] == '<') {
        tag = true;
      } else if (flat[i] == '>') {
        tag = false;
      } else if (!tag && flat[i] == '&') {
        // An entity stands for punctuation here, which is not compared.
        const std::size_t semicolon = flat.find(';', i);
        if (semicolon != std::string::npos) i = semicolon;
      } else if (!tag) {
        out.push_back(flat[i]);
      }
    }
    return Squeeze(out);
  };
  for (const Entry& e : entries) {
    const std::string roundTrip = text("b" + e.name + ".fodt");
    for (const std::string& box : e.boxes)
      EXPECT_NE(roundTrip.find(box), std::string::npos) << "round trip " << e.name << ": " << box;
    if (e.allDrawingMl) {
      EXPECT_EQ(CountOf(read("b" + e.name + ".fodt"), "<draw:image"), CountOf(read("a" + e.name + ".fodt"), "<draw:image"))
          << "round trip " << e.name;
    }
  }
}

}  // namespace
}  // namespace drawingtest
