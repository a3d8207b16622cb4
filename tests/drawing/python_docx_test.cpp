// Packages that python-docx writes with add_picture: one inline object per
// picture, as wide and high as the extent the file gives, in twips.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "object_probe.h"
#include "package/zip.h"

namespace drawingtest {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

// The existence check comes first, so no shell starts when the interpreter is missing. Otherwise
// the exit status of a bare import decides, with its output discarded.
bool HavePythonDocx() {
  const std::string command = std::string(kPython) + " -c 'import docx' >/dev/null 2>&1";
  return std::filesystem::exists(kPython) && std::system(command.c_str()) == 0;
}

TEST(PythonDocx, EveryAddedPictureIsOneInlineObjectOfItsExtent) {
  if (!HavePythonDocx()) GTEST_SKIP() << "python3-docx not installed";
  // The process id keeps concurrent runs out of each other's files. The directory is removed only
  // by the last statement, so a failed ASSERT, which returns early, leaves it on disk.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qz_pictures_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path png = dir / "dot.png";
  const std::filesystem::path docx = dir / "pictures.docx";
  {
    // The enclosing block closes the stream, so the picture is fully on disk before the script
    // reads it.
    std::ofstream out(png, std::ios::binary);
    const std::string bytes = TinyPng();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // Four pictures: both sides given, width only, a tiny one, and one in a table cell with only its
  // height given. Where one side is missing, python-docx derives it from the picture's
  // proportions, so the expected sizes are read back from the saved file.
  const std::string script =
      "import sys, docx\n"
      "from docx.shared import Emu\n"
      "d = docx.Document()\n"
      "d.add_paragraph('before')\n"
      "d.add_picture(sys.argv[1], width=Emu(914400), height=Emu(457200))\n"
      "p = d.add_paragraph('text ')\n"
      "p.add_run().add_picture(sys.argv[1], width=Emu(1234567))\n"
      "p.add_run(' more ').add_picture(sys.argv[1], width=Emu(318), height=Emu(317))\n"
      "t = d.add_table(rows=1, cols=1)\n"
      "t.cell(0, 0).paragraphs[0].add_run().add_picture(sys.argv[1], height=Emu(6350000))\n"
      "d.save(sys.argv[2])\n";
  const std::filesystem::path scriptPath = dir / "make.py";
  // The temporary stream is destroyed at the end of this statement, which flushes the script
  // before Python runs it.
  std::ofstream(scriptPath) << script;
  const std::string command = std::string(kPython) + " '" + scriptPath.string() + "' '" +
                              png.string() + "' '" + docx.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);

  std::ifstream in(docx, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  // The extents as the file gives them.
  ZipPackage package;
  ASSERT_TRUE(package.Open(bytes.data(), bytes.size()));
  Part main;
  ASSERT_TRUE(package.FindPartUtf8("word/document.xml", main));
  std::vector<std::uint8_t> data;
  ASSERT_EQ(main.ExtractData(data), kZipOk);
  const std::string xml(data.begin(), data.end());
  // Matches only an extent that directly follows its inline start tag, so the matches come in
  // document order.
  static const std::regex kExtent("<wp:inline[^>]*>\\s*<wp:extent cx=\"(\\d+)\" cy=\"(\\d+)\"");
  std::vector<std::pair<std::int64_t, std::int64_t>> extents;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), kExtent); it != std::sregex_iterator();
       ++it) {
    extents.emplace_back(std::stoll((*it)[1]), std::stoll((*it)[2]));
  }
  // Guards the comparison below: a pattern that matched nothing would otherwise leave the loop
  // with nothing to check.
  ASSERT_EQ(extents.size(), 4u);

  // The objects the story's blocks carry.
  ObjectProbe probe(bytes);
  ASSERT_EQ(probe.RunIndex(), 0);
  ASSERT_EQ(probe.RunMainDocument(), 0);
  // Must stop the test on a mismatch, since the loop indexes both lists with the same i.
  ASSERT_EQ(probe.written.size(), extents.size());
  for (std::size_t i = 0; i < extents.size(); ++i) {
    SCOPED_TRACE(i);
    const CFObj& o = *probe.written[i];
    EXPECT_EQ(o.kind, 0x8000u);
    // A twip is 635 EMU, and adding 317 rounds to the nearest one. The tiny picture sits on both
    // sides of the boundary: 318 gives 635 / 635 = 1, while 317 gives 634 / 635 = 0.
    EXPECT_EQ(o.width, (extents[i].first + 317) / 635);
    EXPECT_EQ(o.height, (extents[i].second + 317) / 635);
    EXPECT_EQ(o.contentType, 46);  // image/png
    EXPECT_FALSE(o.imagePart.empty());
  }
  // And through the public entry: one object character per picture.
  const Imported doc = Import(bytes);
  ASSERT_EQ(doc.code, 0);
  const std::u16string text = doc.Text();
  // The picture whose height rounds to 0 still counts as one of the four.
  EXPECT_EQ(std::count(text.begin(), text.end(), u'\x01'), 4);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace drawingtest
