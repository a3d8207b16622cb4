// "/word/settings.xml": default tab stop, border surround, even and odd
// headers, compatibility option and the writer-version element, which
// carries the file version of the filter's own version resource.
#include <cstdio>
#include <string>

#include "docparts/file_version.h"
#include "export/cfexport.h"
#include "export/writer_nodes.h"
#include "platform/version.h"
#include "xml/name_tables.h"

using flt::Export::Dec;

namespace {

// Sizes of the block and of its fixed file information.
constexpr std::size_t kMinBlock = 60;
constexpr std::size_t kFixedInfo = 52;
constexpr DWORD kFixedInfoSignature = 0xFEEF04BDu;

// Put together byte by byte, low byte first, so the address needs no alignment: the bytes BD 04
// give 0x04BD.
WORD Load16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
DWORD Load32(const BYTE* p) { return DWORD{Load16(p)} | (DWORD{Load16(p + 2)} << 16); }

}  // namespace

// Walks the block in its stored order: three 16-bit words (length, value length, type), a
// zero-terminated UTF-16 key, padding to four bytes, then the fixed information. The text of the
// key is not compared.
bool ReadFileVersionBlock(const BYTE* block, std::size_t size, DWORD (&words)[4]) noexcept {
  for (DWORD& w : words) w = 0;
  if (block == nullptr || size < 6) return false;
  // The block ends at its own length, and never past the bytes there are.
  const std::size_t length = Load16(block);
  if (length < kMinBlock || length > size) return false;
  if (Load16(block + 2) < kFixedInfo || Load16(block + 4) != 0) return false;
  std::size_t at = 6;
  // Looks for the key's terminator one UTF-16 unit at a time, checking the bound before each load.
  for (;; at += 2) {
    if (at + 2 > length) return false;
    if (Load16(block + at) == 0) break;
  }
  // Steps over the terminator and rounds up to a multiple of four. With the usual 15-character key
  // VS_VERSION_INFO the terminator is at 36, and (36 + 5) rounded down to a multiple of four gives
  // 40.
  at = (at + 2 + 3) & ~std::size_t{3};
  // The rounding can carry the offset past the end, so that is tested first; the unsigned
  // subtraction would otherwise wrap to a huge value.
  if (at > length || length - at < kFixedInfo) return false;
  const BYTE* fixed = block + at;
  if (Load32(fixed) != kFixedInfoSignature) return false;
  // Each half packs two numbers, the high word first: 0x00180001 gives 24 and 1.
  const DWORD ms = Load32(fixed + 8);
  const DWORD ls = Load32(fixed + 12);
  words[0] = ms >> 16;
  words[1] = ms & 0xFFFFu;
  words[2] = ls >> 16;
  words[3] = ls & 0xFFFFu;
  return true;
}

void CFExport::GetOwnFileVersion() {
  CDocumentInfo& info = root_->docInfo_;
  info.presence &= ~CDocumentInfo::kWriterVersion;
  const BYTE* block = nullptr;
  std::size_t size = 0;
  // The tests run left to right, each needing the one before. A major number of 23 or less counts
  // as no version, and as the words are already filled by then, they are cleared again.
  if (!plat::LoadModuleVersionResource(block, size) ||
      !ReadFileVersionBlock(block, size, info.version) || info.version[0] <= 23) {
    for (DWORD& w : info.version) w = 0;
    return;
  }
  info.presence |= CDocumentInfo::kWriterVersion;
}

void CFExport::WriteSettings() {
  // Must come first: it sets the presence bit and the version words that the rest reads.
  GetOwnFileVersion();
  const CDocumentInfo& info = root_->docInfo_;
  const bool version = (info.presence & CDocumentInfo::kWriterVersion) != 0;
  const DWORD f = root_->flags_;
  // A tab interval of 720 twips is the format's own default, so without a version or any of the
  // flags no part is made, and the compat option is left out with it.
  if (!version && tabInterval_ == 720 && !(f & (kBorderNoHeader | kBorderNoFooter)) &&
      !(f & kEvenOdd)) {
    return;
  }
  CLumDomTree* tree = CreatePart(u"/word/settings.xml", ct_idx::kWmlSettingsPlusXml);
  if (tree == nullptr) return;
  const char16_t* w = NamespaceTable[ns_idx::kWordMain].uri;
  std::vector<FR_NAMESPACE> declarations;
  if (version) {
    declarations.push_back(NamespaceTable[ns_idx::kMarkupCompatibility]);
    declarations.push_back(NamespaceTable[ns_idx::kQz24]);
  }
  tree->CreateRoot(elem_idx::settings, u"w", w, declarations, version ? u"qz24" : u"");
  CDomNode* root = tree->Root();
  // The children follow the order the schema fixes for w:settings, so a new setting has to go in
  // at its place in that sequence.
  if (f & kBorderNoHeader) root->AddChild(elem_idx::bordersDoNotSurroundHeader, u"w", w);
  if (f & kBorderNoFooter) root->AddChild(elem_idx::bordersDoNotSurroundFooter, u"w", w);
  root->AddChild(elem_idx::defaultTabStop, u"w", w)->SetAttribute(u"w:val", Dec(tabInterval_));
  if (f & kEvenOdd) root->AddChild(elem_idx::evenAndOddHeaders, u"w", w);
  root->AddChild(elem_idx::compat, u"w", w)->AddChild(elem_idx::noExtraLineSpacing, u"w", w);
  if (version) {
    // Each number is at most 65535, so the longest text is 23 characters and its terminator.
    char text[48];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", info.version[0], info.version[1],
                  info.version[2], info.version[3]);
    const std::string s(text);
    root->AddChild(elem_idx::qzVer, u"qz24", NamespaceTable[ns_idx::kQz24].uri)
        ->SetAttribute(u"qz24:val", std::u16string(s.begin(), s.end()));
  }
  root->Finish();
}
