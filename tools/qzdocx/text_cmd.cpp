// qzdocx text: the main story of a host document block as UTF-8 text, one
// paragraph per line.  Tabs stay tabs; a line break shows as U+21B5, a page
// break as U+240C, a column break as U+240E and a soft hyphen as U+00AD;
// other control characters as their control pictures.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hostdoc/host_block_reader.h"
#include "platform/text.h"
#include "runtime/error.h"
#include "tools/qzdocx/commands.h"
#include "tools/qzdocx/files.h"

namespace qzdocx {
namespace {

// Appends the story text with control characters made visible; false once
// the story end is reached.  Surrogate pairs pass through unchanged and are
// encoded with the rest when the text is written.
bool AppendStory(std::u16string& out, std::u16string_view text) {
  for (const char16_t c : text) {
    switch (c) {
      case 0: return false;
      case 9: out.push_back(u'\t'); continue;
      case 10: out.push_back(u'\n'); continue;
      case 11: out.push_back(u'\u21B5'); continue;
      case 12: out.push_back(u'\u240C'); continue;
      case 14: out.push_back(u'\u240E'); continue;
      case 0x1F: out.push_back(u'\u00AD'); continue;
      default: break;
    }
    out.push_back(c < 0x20 ? static_cast<char16_t>(0x2400 + c) : c);
  }
  return true;
}

}  // namespace

int CmdText(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: qzdocx text FILE\n");
    return kUsageError;
  }
  const char* path = argv[0];
  std::vector<BYTE> bytes;
  std::string detail;
  if (const int code = ReadInputFile(path, bytes, detail); code != 0) {
    return ReportResult("text", code, detail);
  }
  if (const int code = CheckHostBlockInput(path, bytes, detail); code != 0) {
    return ReportResult("text", code, detail);
  }
  CHostDocumentLayout layout;
  std::int32_t code = layout.Read(bytes.data(), bytes.size(), true);
  if (code != 0) return ReportResult("text", code, DescribeHostBlockFailure(path, bytes, code));
  std::u16string story;
  CHostBlockReader reader;
  for (const BYTE* block : layout.blocks) {
    code = reader.TryParse(block, layout.end, 0);
    if (code != 0) return ReportResult("text", code);
    const std::u16string_view text = reader.Text();
    // The last unit of every block closes it; only the story end ends the
    // text.
    const std::u16string_view body = text.substr(0, reader.View().nChars);
    if (!AppendStory(story, body)) break;
  }
  std::string out = plat::Utf16ToUtf8(story);
  if (!out.empty() && out.back() != '\n') out.push_back('\n');
  code = WriteStdout(out, detail);
  return ReportResult("text", code, detail);
}

}  // namespace qzdocx
