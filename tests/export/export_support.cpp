/*
 * Turns test descriptions into host blocks, sends them through the library's export or import, and
 * hands back vectors, strings and result codes that tests can compare. The whole-document exports
 * all end in ExportBytes, while Stepper drives a CFExport by hand in a fixed order: begin,
 * settings, host document, then the main story. MakeStyleRecord writes at fixed byte offsets, so
 * it has to follow any change to that record's layout.
 */
#include "export_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

#include "include/qzdocx.h"
#include "package/zip.h"
#include "platform/globalmem.h"

namespace exptest {

ExportResult ExportBytes(const std::vector<BYTE>& block, void* settings) {
  return qztest::ExportHostBlock(block, settings);
}

std::uint16_t ImportPackage(const std::vector<std::uint8_t>& package, std::vector<BYTE>& host,
                            HB_FILTER_SETTINGS* settings) {
  QZ_HGLOBAL in = QZ_GlobalAlloc(QZ_GMEM_MOVEABLE, package.size());
  if (!package.empty()) {
    std::memcpy(QZ_GlobalLock(in), package.data(), package.size());
    QZ_GlobalUnlock(in);
  }
  // On code 0 the cell holds the handle of the new host block, which is copied and freed here. Any
  // other code returns before the cell is taken for a handle, and `host` keeps its old bytes.
  std::uint64_t cell = 1800;
  const std::uint16_t code = QZ_Import(in, QZ_INVALID_HANDLE, nullptr, &cell, settings, nullptr);
  QZ_GlobalFree(in);
  if (code != 0) return code;
  QZ_HGLOBAL block = reinterpret_cast<QZ_HGLOBAL>(static_cast<std::uintptr_t>(cell));
  const auto* p = static_cast<const BYTE*>(QZ_GlobalLock(block));
  host.assign(p, p + QZ_GlobalSize(block));
  QZ_GlobalUnlock(block);
  QZ_GlobalFree(block);
  return 0;
}

ExportResult ExportDocument(const testhb::TestDocument& doc, void* settings) {
  return ExportBytes(testhb::BuildDocument(doc).bytes, settings);
}

testhb::TestDocument OneBlock(std::u16string text) {
  testhb::TestDocument d;
  testhb::TestTextBlock b;
  b.text = std::move(text);
  d.blocks.push_back(b);
  return d;
}

std::vector<BYTE> FramePayload(const std::vector<testhb::TestTextBlock>& blocks,
                               const testhb::TestDocData& record) {
  testhb::TestDocument d;
  d.blocks = blocks;
  d.docData = record;
  return testhb::BuildDocument(d).bytes;
}

std::vector<BYTE> FramePayload(std::u16string text) {
  testhb::TestDocData record;
  record.head.sMarginLeft = 144;
  record.head.sMarginTop = 72;
  record.head.sMarginRight = 144;
  record.head.sMarginBottom = 72;
  return FramePayload(OneBlock(std::move(text)).blocks, record);
}

// Each search resumes behind the last match, so "aa" is found twice in "aaaa", not three times.
// The needle must not be empty, or the position would never move on.
std::size_t Count(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t p = haystack.find(needle); p != std::string::npos;
       p = haystack.find(needle, p + needle.size())) {
    ++n;
  }
  return n;
}

bool WellFormed(const std::string& bytes, std::string* message) {
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) return true;
  char path[] = "/tmp/qzexpXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return false;
  const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  // The parser's messages go to a second file beside the temporary one and are read before both
  // are removed. A short write counts as not well formed.
  const std::string cmd = std::string("xmllint --noout ") + path + " 2>" + path + ".err";
  const bool good = ok && std::system(cmd.c_str()) == 0;
  if (!good && message) {
    std::ifstream in(std::string(path) + ".err");
    message->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::remove(path);
  std::remove((std::string(path) + ".err").c_str());
  return good;
}

HB_PARA_FORMAT_FULL DefaultParaFormat() {
  HB_PARA_FORMAT_FULL f{};
  f.base.wLineSpacing = 100;
  f.base.wBorderFlags = 0x220;
  // The end mark goes into all slots, so none keeps the zeros of the initialiser.
  for (auto& t : f.base.aTabs) t = HB_TAB_STOP{1, hb::kTabStopEnd};
  f.ext.wListKind = 1;
  f.ext.crBorder = hb::kColorAuto;
  f.ext.crShading = hb::kColorNoBack;
  return f;
}

std::vector<BYTE> MakeStyleRecord(WORD type, std::u16string_view name,
                                  const HB_CHAR_FORMAT_FULL& cf, const HB_PARA_FORMAT_FULL& pf,
                                  DWORD mask, COLORREF color, COLORREF shading) {
  // The byte count includes the closing NUL, which the zero fill supplies: a name of 3 units takes
  // 8 bytes and the record 274 + 8 = 282.
  const std::size_t nameBytes = name.size() * 2 + 2;
  std::vector<BYTE> r(274 + nameBytes, 0);
  hb::StoreU32(r.data(), static_cast<DWORD>(r.size()));
  hb::StoreU16(r.data() + 4, type);
  std::memcpy(r.data() + 10, &cf, sizeof cf);
  hb::StoreU32(r.data() + 142, color);
  hb::StoreU32(r.data() + 146, shading);
  std::memcpy(r.data() + 150, &pf, sizeof pf);
  hb::StoreU16(r.data() + 246, static_cast<WORD>(nameBytes));
  hb::StoreU32(r.data() + 248, mask);
  for (std::size_t i = 0; i < name.size(); ++i) hb::StoreU16(r.data() + 274 + 2 * i, name[i]);
  return r;
}

Stepper::Stepper(const testhb::TestDocument& d) {
  const std::vector<BYTE> bytes = testhb::BuildDocument(d).bytes;
  block = plat::GlobalAlloc(0, bytes.size());
  // PointAtStory is given raw pointers into the block, so this lock is held until the destructor.
  BYTE* p = static_cast<BYTE*>(plat::GlobalLock(block));
  std::copy(bytes.begin(), bytes.end(), p);
  exporter = std::make_unique<CFExport>(block, INVALID_HANDLE_VALUE, &out, nullptr, &size);
  exporter->BeginDocument();
  exporter->ReadDocumentSettings();
  exporter->ReadHostDocument();
  const HB_DOC_HEADER h = hb::LoadRecord<HB_DOC_HEADER>(p);
  exporter->PointAtStory(p + h.dwFirstBlock, p + bytes.size(), h.wBlockCount);
}

Stepper::~Stepper() {
  // The exporter goes first, while the block its story pointers lead into is still locked and
  // allocated.
  exporter.reset();
  plat::GlobalUnlock(block);
  plat::GlobalFree(block);
}

std::u16string Stepper::Text() const {
  const std::u16string_view t = exporter->CurrentBlock().Text();
  return std::u16string(t.substr(0, t.empty() ? 0 : t.size() - 1));
}

}  // namespace exptest
