// Packages with a font table built in the test, imported through QZ_Import;
// the host runs of the main story read back with their text, face, charset
// and language.  An engine guard chooses the font engine of the conversions
// in its scope.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "hostdoc/records.h"
#include "platform/font_engine.h"
#include "support/export_call.h"

namespace fonttest {

inline constexpr char kW[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

using PartMap = std::map<std::string, std::string>;

// A package whose main part holds `body` in w:body and, when `fontTable` is
// not empty, a font table whose w:fonts holds it.
PartMap Parts(std::string_view body, std::string_view fontTable = "");
std::vector<std::uint8_t> Build(const PartMap& parts);

// One host run of the main story.
struct HostRun {
  std::u16string text;
  std::u16string face;
  std::string ansiFace;
  BYTE charset = 0;
  BYTE pitchAndFamily = 0;
  SHORT height = 0;
  WORD language = 0;
};

struct Imported {
  std::int32_t code = -1;
  std::vector<BYTE> block;
  std::vector<HostRun> runs;  // every block's runs, in order
  // The runs' text joined, without control characters.
  std::u16string Text() const;
  // The run holding the first occurrence of `c`; null when none does.
  const HostRun* RunOf(char16_t c) const;
};

Imported Import(const std::vector<std::uint8_t>& package);
inline Imported ImportBody(std::string_view body, std::string_view fontTable = "") {
  return Import(Build(Parts(body, fontTable)));
}

// QZ_Export of a host block: its result code and the package's parts.
using Exported = qztest::ExportedPackage;
inline Exported Export(const std::vector<BYTE>& block) { return qztest::ExportHostBlock(block); }

// The w:font elements of a fontTable.xml, each as its text, in order.
std::vector<std::string> FontElements(const std::string& fontTable);
// The value of `attribute` in the first `element` of `xml`; "" when none.
std::string AttributeOf(const std::string& xml, const std::string& element,
                        const std::string& attribute);

// What an independent reading of a font file's OS/2 table gives; false when
// the file or its table cannot be read.
struct Os2Table {
  std::uint32_t usb[4] = {};
  std::uint32_t csb[2] = {};
  std::uint8_t panose[10] = {};
};
bool ReadOs2(const char* path, Os2Table& out);
inline constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A paragraph of one run: its w:rPr content and text.
std::string TextRun(std::string_view rPr, std::string_view text);
std::string Paragraph(std::string_view runs);

// Conversions in this scope ask `engine`; the null engine again afterwards.
class EngineGuard {
 public:
  explicit EngineGuard(plat::IFontEngine& engine) { plat::SetFontEngine(&engine); }
  ~EngineGuard() { plat::SetFontEngine(&plat::NullFontEngine()); }
  EngineGuard(const EngineGuard&) = delete;
  EngineGuard& operator=(const EngineGuard&) = delete;
};

// An engine that counts the requests it answers and substitutes every face.
class CountingEngine : public plat::IFontEngine {
 public:
  bool Select(std::u16string_view, BYTE, plat::FontInfo& out) override {
    ++count;
    out = plat::FontInfo{};
    return true;
  }
  std::size_t count = 0;
};

std::string Utf8(std::u16string_view text);

}  // namespace fonttest
