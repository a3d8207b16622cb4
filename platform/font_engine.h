// The font engine: what the font code asks of the system's fonts, in the
// shape of a font created from a face and a charset and selected into a
// device context.  Asked for a face, the engine answers with the font that
// serves it (the face itself when it is installed, another when it
// substitutes one) and what that font tells of itself: its signature, its
// "name" table, its panose number and its metrics.
//
// Three engines:
// - the null engine: no font is installed, every face is substituted by a
//   nameless font with nothing to tell; the results of a conversion then
//   depend on the document alone (tests and fuzzers use it);
// - the fixed engine: a few synthetic fonts, with signatures, panose
//   numbers and name tables (one with an East-Asian family name), enough to
//   reach every branch of the font code;
// - the system engine: the machine's fonts through fontconfig and FreeType.
//
// Conversions ask through FontQueries, which asks the engine once per
// distinct request and at most FontQueries::kMaxQueries times.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/charset_info.h"
#include "platform/types.h"

namespace plat {

// The font that serves a request, and what it tells of itself.
struct FontInfo {
  // The face the font goes by (as GetTextFaceW gives it): its own family
  // name in the user's language, written as the font writes it.  Another
  // face than the one asked for means the font was substituted.
  std::u16string face;
  // What follows is filled only for a font that was asked for under one of
  // its own names: a substituting font is not read.
  FONTSIGNATURE signature{};  // zero when the font has none
  bool hasNameTable = false;  // the font's "name" table (TrueType, OpenType)
  std::vector<BYTE> nameTable;
  bool hasOutlineMetrics = false;  // a TrueType or OpenType font
  BYTE panose[10] = {};
  bool hasMetrics = false;
  // tmPitchAndFamily: bit 0 set for variable pitch, the family in the high
  // four bits (0x10 roman, 0x20 swiss, 0x30 modern, 0x40 script, 0x50
  // decorative).
  BYTE pitchAndFamily = 0;
  BYTE charset = 0;  // tmCharSet
};

class IFontEngine {
 public:
  virtual ~IFontEngine() = default;
  // The font that serves `face` (at most 31 units are looked at) asked in
  // `charset` (DEFAULT_CHARSET: any; SYMBOL_CHARSET; or a charset the font
  // must cover, else another font serves).  False when no font can be made
  // at all.
  virtual bool Select(std::u16string_view face, BYTE charset, FontInfo& out) = 0;
};

// The engines.  The null and system engines live as long as the process.
IFontEngine& NullFontEngine();
IFontEngine& SystemFontEngine();

// One synthetic font of the fixed engine.
struct FixedFont {
  // Family names by language; the first is the face the font goes by.
  struct Name {
    std::u16string text;
    WORD language = 0x0409;
  };
  std::vector<Name> names;
  FONTSIGNATURE signature{};
  // Charsets the font covers besides DEFAULT_CHARSET; asked in another, the
  // engine substitutes the first font of the engine.
  std::vector<BYTE> charsets;
  bool hasNameTable = true;  // built from `names` unless `nameTable` is set
  std::vector<BYTE> nameTable;
  BYTE panose[10] = {};
  BYTE pitchAndFamily = 0;
  BYTE charset = 0;
};

class FixedFontEngine : public IFontEngine {
 public:
  // The standard fonts (see StandardFonts).
  FixedFontEngine();
  explicit FixedFontEngine(std::vector<FixedFont> fonts);
  bool Select(std::u16string_view face, BYTE charset, FontInfo& out) override;
  // Requests answered so far.
  std::size_t SelectCount() const { return m_selects; }

  // "Arial" (Latin and eight other code pages, the first font, which
  // substitutes every face it does not know), "Times New Roman", "MS
  // Mincho" (an English and a Japanese family name, charset 128), "Symbol"
  // (symbol charset), "Courier" (no name table, so no outline metrics),
  // "Fixture Cyrillic" (charset 0 in its metrics but only code page 1251 in
  // its signature), "Fixture Retry" (code page 1250 in its signature but
  // not served in charset 238), "Fixture Broken" (a name table whose
  // records point past its end).
  static std::vector<FixedFont> StandardFonts();
  // A "name" table holding the family names (name id 1, platform 3,
  // encoding 1) of `names`.
  static std::vector<BYTE> BuildNameTable(const std::vector<FixedFont::Name>& names);

 private:
  std::vector<FixedFont> m_fonts;
  std::size_t m_selects = 0;
};

// The engine conversions use: the system engine unless a test chose another.
IFontEngine& CurrentFontEngine();
// Test hook: the engine of the conversions that start from now on (null
// brings back the system engine).  Not to be called while a conversion runs.
void SetFontEngine(IFontEngine* engine);

// One conversion's questions to the engine.  Each distinct request (face
// with ASCII letters folded, at most 31 units, and charset) goes to the
// engine once; after kMaxQueries requests reached it, a new one is answered
// as if no font served it.
class FontQueries {
 public:
  static constexpr std::size_t kMaxQueries = 1000;

  explicit FontQueries(IFontEngine& engine = CurrentFontEngine()) : m_engine(&engine) {}
  // The font that serves the request; null when none (or the budget is
  // spent).  The pointer stays valid as long as this object.
  const FontInfo* Select(std::u16string_view face, BYTE charset);
  std::size_t EngineQueries() const { return m_queries; }

 private:
  IFontEngine* m_engine;
  std::size_t m_queries = 0;
  // Answers by request; null for a request no font served.
  std::unordered_map<std::u16string, std::unique_ptr<FontInfo>> m_answers;
};

// Whether two faces are equal with ASCII letters folded.
bool EqualsFaceNoCase(std::u16string_view a, std::u16string_view b);

}  // namespace plat
