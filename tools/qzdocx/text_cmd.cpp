// qzdocx text: the main story of a host document block as UTF-8 text, one
// paragraph per line.  Tabs stay tabs; a line break shows as U+21B5, a page
// break as U+240C, a column break as U+240E and a soft hyphen as U+00AD;
// other control characters as their control pictures.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hostdoc/host_block_reader.h"
#include "runtime/error.h"
#include "tools/qzdocx/commands.h"

namespace qzdocx {
namespace {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Appends the story text; false once the story end is reached.
bool AppendStory(std::string& out, std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    switch (c) {
      case 0: return false;
      case 9: out.push_back('\t'); continue;
      case 10: out.push_back('\n'); continue;
      case 11: AppendUtf8(out, 0x21B5); continue;
      case 12: AppendUtf8(out, 0x240C); continue;
      case 14: AppendUtf8(out, 0x240E); continue;
      case 0x1F: AppendUtf8(out, 0xAD); continue;
      default: break;
    }
    if (c < 0x20) {
      AppendUtf8(out, 0x2400 + c);
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((char32_t{c} - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, c);
    }
  }
  return true;
}

}  // namespace

int CmdText(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: qzdocx text FILE\n");
    return kUsageError;
  }
  std::FILE* f = std::fopen(argv[0], "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "qzdocx: text: cannot open %s\n", argv[0]);
    return ReportResult("text", flt::error::kReadError);
  }
  std::vector<BYTE> bytes;
  BYTE buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  const bool readError = std::ferror(f) != 0;
  std::fclose(f);
  if (readError) return ReportResult("text", flt::error::kReadError);

  CHostDocumentLayout layout;
  std::int32_t code = layout.Read(bytes.data(), bytes.size(), true);
  if (code != 0) return ReportResult("text", code);
  std::string out;
  CHostBlockReader reader;
  for (const BYTE* block : layout.blocks) {
    code = reader.TryParse(block, layout.end, 0);
    if (code != 0) return ReportResult("text", code);
    const std::u16string_view text = reader.Text();
    // The last unit of every block closes it; only the story end ends the
    // text.
    const std::u16string_view body = text.substr(0, reader.View().nChars);
    if (!AppendStory(out, body)) break;
  }
  if (!out.empty() && out.back() != '\n') out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace qzdocx
