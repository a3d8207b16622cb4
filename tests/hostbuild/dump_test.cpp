// A built output block, dumped with the command-line tool, shows every
// record it holds and no error.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "hostdoc/output_block.h"
#include "platform/globalmem.h"
#include "story_fixture.h"

namespace hostbuild {
namespace {

// Builds an output block from a main story and a header story, saves its bytes to a temporary
// file, runs the command-line tool on that file and searches what it prints. RunDump starts the
// tool through the shell, collects standard output and standard error in one string and reports
// the result in status, which becomes -1 when the pipe cannot be opened. Reading until fread
// returns 0 drains the pipe before pclose waits for the tool. The stories must be written to block
// lists before BuildOutputBlock, which joins them with the document data and the section records.
std::string RunDump(const std::string& path, int& status) {
  const std::string command = std::string(QZ_TOOL_PATH) + " dump " + path + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  if (!pipe) {
    status = -1;
    return out;
  }
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  status = pclose(pipe);
  return out;
}

TEST(Dump, BuiltBlockShowsEveryRecord) {
  if (!std::filesystem::exists(QZ_TOOL_PATH)) GTEST_SKIP() << "qzdocx tool not built";
  const SD_CHAR_FORMAT cf = CharFormat(-240);
  const SD_PARA_FORMAT pf = ParaFormat(0);

  // Main story: text, a field, a one-cell table, a linked inline object.
  Story body;
  body.doc->SetMainStory(true);
  body.owner.documentNames.FindOrAdd(u"http://example/");
  body.Paragraph(u"intro", cf, pf);
  body.Text(u"link", cf, 1, hb::kFieldLinkTarget);
  body.EndParagraph(pf);
  HB_FIELD_INFO field;
  field.id = 1;
  field.kind = hb::kFieldLinkTarget;
  body.doc->FindOrAddField(field);
  CHostTableList& tables = body.doc->Tables();
  tables.cellFormats.push_back(HB_CELL_FORMAT_FULL{});
  // Positions count from 1, so the next character stands at CharCount() + 1. Eleven units are in
  // the story by now, so the cell runs from 12 to 16: four letters and the paragraph end.
  const DWORD cellStart = body.doc->CharCount() + 1;
  body.Paragraph(u"cell", cf, pf);
  tables.cells.push_back({cellStart, body.doc->CharCount(), 0, 2000, 1, 0, 0});
  tables.tables.push_back({1, 1, 0, 1, 0});
  body.doc->AppendText(u"\x01");
  body.Text(u"", cf);
  auto object = std::make_shared<CFObj>();
  // The placeholder unit was just appended, so the count is its position; reading it after
  // EndParagraph would point at the paragraph end instead.
  object->position = static_cast<LONG>(body.doc->CharCount());
  object->nameId = 1;
  body.doc->InlineObjects().push_back(object);
  body.EndParagraph(pf);
  // An end of 0 leaves the last section open, so it reaches to the closing unit.
  body.owner.sectionPositions = {{1, 1, 0}};
  body.Close();
  BlockList main;
  body.doc->WriteTextBlocks(main);

  // Header story with a bookmark.
  Story header;
  header.Paragraph(u"page head", cf, pf);
  const WORD nameId = static_cast<WORD>(header.doc->Names().FindOrAdd(u"top"));
  header.doc->AddNamedMark(1, 4, nameId);
  header.Close();
  header.doc->CutToOneBlock();
  BlockList headerBlocks;
  header.doc->WriteTextBlock(headerBlocks, true);

  flt::CDocData doc;
  doc.SetTitle(u"Dumped");
  std::vector<FI_SECTION_RECORD> sections(1);
  sections[0].number = 1;
  sections[0].page.wColumns = 1;
  // The total starts as the fixed size only; BuildOutputBlock adds the header story's bytes to it.
  sections[0].head.dwTotalSize = sections[0].FixedSize();
  sections[0].slots[kStoryHeader] = headerBlocks;
  CSubDocOwner owner;
  CGlobalMem out;
  BuildOutputBlock(out, hb::kHostVersion, main, doc, sections, false, owner);

  // The process id keeps test processes that run at the same time from using one file.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("hostbuild_dump_" + std::to_string(::getpid()) + ".bin");
  {
    std::ofstream f(path, std::ios::binary);
    const BYTE* p = static_cast<const BYTE*>(out.Lock());
    f.write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(plat::GlobalSize(out.Handle())));
    out.Unlock();
  }
  int status = 0;
  const std::string text = RunDump(path.string(), status);
  // Removed before the checks, so a failed expectation leaves no file behind.
  std::filesystem::remove(path);
  EXPECT_EQ(status, 0) << text;
  for (const char* word : {"host-document", "text-block", "run", "para", "field", "cell", "node",
                           "name", "mark", "document-record", "section", "Dumped", "http://example/"})
    EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;
  EXPECT_EQ(text.find("error"), std::string::npos) << text;
  EXPECT_EQ(text.find("invalid"), std::string::npos) << text;
}

}  // namespace
}  // namespace hostbuild
