// The system font engine: fontconfig finds the font that serves a face,
// FreeType reads what the font tells of itself.  Each request opens its own
// FreeType library and face and closes them before it returns, so no
// FreeType state is shared between requests.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/font_engine.h"
#include "platform/text.h"

namespace plat {

namespace {

// "name" tables past this size are not read.
constexpr FT_ULong kMaxNameTable = 16u << 20;

// Owns one fontconfig pattern and destroys it at scope exit, so the early returns in Select need
// no cleanup of their own. A holder must not be copied, because both copies would destroy the same
// pattern.
struct FcPatternHolder {
  FcPattern* p = nullptr;
  ~FcPatternHolder() {
    if (p != nullptr) FcPatternDestroy(p);
  }
};

// Both handles start null, so a failure halfway through opening frees just what was opened. The
// face goes first because FT_Done_FreeType also destroys the faces of its library, which would
// leave FT_Done_Face a dead handle.
struct FreeTypeHolder {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~FreeTypeHolder() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

// Picks one language to stand for a whole charset when Select looks for a substitute: 238 serves
// several Central European languages, and "pl" represents them. Null means that no language is
// asked for.
const char* LanguageOfCharset(BYTE charset) {
  switch (charset) {
    case 0: return "en";
    case 238: return "pl";
    case 204: return "ru";
    case 161: return "el";
    case 162: return "tr";
    case 177: return "he";
    case 178: return "ar";
    case 186: return "lt";
    case 163: return "vi";
    case 222: return "th";
    case 128: return "ja";
    case 134: return "zh-cn";
    case 136: return "zh-tw";
    case 129:
    case 130: return "ko";
    default: return nullptr;
  }
}

// The engine's own fontconfig configuration, loaded on first use and freed
// when the process (or the library) ends; the host's configuration, if it
// has one, is left alone.
class CFontconfigConfig {
 public:
  // A failed load leaves a null configuration. Match then returns null and Select answers false.
  CFontconfigConfig() : m_config(FcInitLoadConfigAndFonts()) {}
  ~CFontconfigConfig() {
    if (m_config != nullptr) FcConfigDestroy(m_config);
  }
  CFontconfigConfig(const CFontconfigConfig&) = delete;
  CFontconfigConfig& operator=(const CFontconfigConfig&) = delete;
  FcConfig* get() const { return m_config; }

 private:
  FcConfig* m_config;
};

// The static is built once, on the first call, so a failed load is not tried again and later calls
// keep getting null.
FcConfig* Config() {
  static CFontconfigConfig config;
  return config.get();
}

// The best font for the pattern, after the configuration's substitutions.
FcPattern* Match(const FcPattern* request) {
  FcConfig* config = Config();
  if (config == nullptr) return nullptr;
  // Works on a duplicate because both substitution steps edit the pattern they are given. They
  // must run before FcFontMatch, which expects a completed pattern. The caller owns the returned
  // match.
  FcPattern* p = FcPatternDuplicate(request);
  if (p == nullptr) return nullptr;
  FcConfigSubstitute(config, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, p, &result);
  FcPatternDestroy(p);
  return match;
}

// Fixes weight, slant and width so that a family with several styles is answered by its regular
// upright one. The caller destroys the pattern.
FcPattern* RegularPattern() {
  FcPattern* p = FcPatternCreate();
  if (p == nullptr) return nullptr;
  FcPatternAddInteger(p, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(p, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddInteger(p, FC_WIDTH, FC_WIDTH_NORMAL);
  return p;
}

// The face a matched font goes by: its English family name, else its first.
std::u16string PrimaryFamily(const FcPattern* match) {
  FcChar8* first = nullptr;
  for (int i = 0;; ++i) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, i, &family) != FcResultMatch) break;
    if (i == 0) first = family;
    // Family names and their languages are parallel lists read with the same index. With languages
    // "ja" then "en", the second name is returned; with no "en" entry, the name at index 0 is. The
    // strings belong to the pattern, so they are converted while it is alive.
    FcChar8* lang = nullptr;
    if (FcPatternGetString(match, FC_FAMILYLANG, i, &lang) == FcResultMatch &&
        std::strcmp(reinterpret_cast<const char*>(lang), "en") == 0) {
      return Utf8ToUtf16(reinterpret_cast<const char*>(family));
    }
  }
  return first != nullptr ? Utf8ToUtf16(reinterpret_cast<const char*>(first)) : std::u16string();
}

// Compares against every name of the font, so a font asked for by its localized name still counts
// as itself and not as a substitute.
bool HasFamily(const FcPattern* match, std::u16string_view face) {
  for (int i = 0;; ++i) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, i, &family) != FcResultMatch) return false;
    if (EqualsFaceNoCase(Utf8ToUtf16(reinterpret_cast<const char*>(family)), face)) return true;
  }
}

// The first panose digit selects the branch, and the pitch reported by FreeType counts only when
// that digit decides nothing, as with an all-zero panose. Monospacing is tested before the serif
// style, so a monospaced sans serif gives 0x30. A panose starting 2, 11, 6, 4 gives 0x20.
BYTE FamilyFromPanose(const BYTE (&panose)[10], bool fixedWidth) {
  switch (panose[0]) {
    case 3: return 0x40;  // script
    case 4:
    case 5: return 0x50;  // decorative, pictorial
    case 2:
      if (panose[3] == 9) return 0x30;  // monospaced
      if (panose[1] >= 11 && panose[1] <= 13) return 0x20;  // sans serif
      return 0x10;
    default: return fixedWidth ? 0x30 : 0;
  }
}

// Reads what the font file tells of itself into `out`.
void ReadFontFile(const FcPattern* match, FontInfo& out) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) return;
  // The index picks one face out of a font collection; it stays 0 when the pattern has none.
  int index = 0;
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  FreeTypeHolder ft;
  if (FT_Init_FreeType(&ft.library) != 0) return;
  if (FT_New_Face(ft.library, reinterpret_cast<const char*>(file), index, &ft.face) != 0) return;
  const bool sfnt = FT_IS_SFNT(ft.face);
  const bool fixedWidth = FT_IS_FIXED_WIDTH(ft.face);
  if (sfnt) {
    FT_ULong length = 0;
    // The first call has no buffer and only asks for the length, which is checked before memory is
    // allocated for it. The second call reads the table.
    if (FT_Load_Sfnt_Table(ft.face, TTAG_name, 0, nullptr, &length) == 0 && length > 0 &&
        length <= kMaxNameTable) {
      out.nameTable.resize(length);
      if (FT_Load_Sfnt_Table(ft.face, TTAG_name, 0, out.nameTable.data(), &length) == 0) {
        out.nameTable.resize(length);
        out.hasNameTable = true;
      } else {
        out.nameTable.clear();
      }
    }
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft.face, FT_SFNT_OS2));
    // FreeType marks a missing OS/2 table with version 0xFFFF. Signature and panose then stay
    // zero.
    if (os2 != nullptr && os2->version != 0xFFFF) {
      out.signature.fsUsb[0] = static_cast<DWORD>(os2->ulUnicodeRange1);
      out.signature.fsUsb[1] = static_cast<DWORD>(os2->ulUnicodeRange2);
      out.signature.fsUsb[2] = static_cast<DWORD>(os2->ulUnicodeRange3);
      out.signature.fsUsb[3] = static_cast<DWORD>(os2->ulUnicodeRange4);
      // The code page fields exist from version 1 on. For version 0 they stay zero, which Select
      // takes as "coverage unknown" and keeps the font.
      if (os2->version >= 1) {
        out.signature.fsCsb[0] = static_cast<DWORD>(os2->ulCodePageRange1);
        out.signature.fsCsb[1] = static_cast<DWORD>(os2->ulCodePageRange2);
      }
      std::memcpy(out.panose, os2->panose, sizeof out.panose);
    }
    out.hasOutlineMetrics = true;
  }
  out.hasMetrics = true;
  // Needs the panose copied above. Bit 0 means variable pitch, so it is set when the font is not
  // fixed width. A proportional sans serif TrueType font gives 0x20 | 1 | 2 | 4 = 0x27, a
  // monospaced one 0x30 | 2 | 4 = 0x36.
  out.pitchAndFamily = static_cast<BYTE>(FamilyFromPanose(out.panose, fixedWidth) |
                                         (fixedWidth ? 0 : 0x1) |
                                         (FT_IS_SCALABLE(ft.face) ? 0x2 : 0) | (sfnt ? 0x4 : 0));
  const DWORD csb0 = out.signature.fsCsb[0];
  CHARSETINFO info{};
  // The order sets the priority when several bits are present: symbol first, then Latin. If
  // nothing applies, the charset keeps its initial 0.
  if (csb0 & 0x80000000u) out.charset = SYMBOL_CHARSET;
  else if (csb0 & 0x1) out.charset = ANSI_CHARSET;
  else if (TranslateCharsetInfo(csb0, &info, TCI_SRCFONTSIG)) out.charset = static_cast<BYTE>(info.ciCharset);
}

class CSystemFontEngine : public IFontEngine {
 public:
  // Matches by face first and, if that font lacks the charset, a second time by language. False
  // means that no pattern or match could be had; `out` may then still describe the first font and
  // is not to be used.
  bool Select(std::u16string_view face, BYTE charset, FontInfo& out) override {
    out = FontInfo{};
    face = face.substr(0, std::min<std::size_t>(face.size(), 31));
    FcPatternHolder request;
    request.p = RegularPattern();
    if (request.p == nullptr) return false;
    const std::string family = Utf16ToUtf8(face);
    if (!family.empty()) {
      FcPatternAddString(request.p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    }
    FcPatternHolder match;
    match.p = Match(request.p);
    if (match.p == nullptr) return false;
    out.face = PrimaryFamily(match.p);
    // Fontconfig offers its nearest font even for an unknown face, so a match alone proves
    // nothing; the name comparison decides. An empty face counts as substituted.
    if (face.empty() || !HasFamily(match.p, face)) return true;  // substituted
    ReadFontFile(match.p, out);
    if (charset == DEFAULT_CHARSET) return true;
    CHARSETINFO info{};
    const DWORD csb0 = out.signature.fsCsb[0];
    // The font is kept when its coverage is unknown, when the charset has no code page bit to
    // test, or when the bits overlap. Charset 204 needs bit 0x4, so a font with 0x1 alone goes on
    // to the substitute.
    if (csb0 == 0 || !TranslateCharsetInfo(charset, &info, TCI_SRCCHARSET) ||
        (csb0 & info.fs.fsCsb[0]) != 0) {
      return true;
    }
    // The font lacks the charset: the best font for its language serves.
    FcPatternHolder other;
    other.p = RegularPattern();
    if (other.p == nullptr) return false;
    if (const char* lang = LanguageOfCharset(charset)) {
      FcPatternAddString(other.p, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
    }
    FcPatternHolder substitute;
    substitute.p = Match(other.p);
    if (substitute.p == nullptr) return false;
    // If the language search leads back to the same family, what was already read into `out`
    // stands. Otherwise it is cleared, since a substitute reports its face alone.
    if (HasFamily(substitute.p, face)) return true;  // this font is the best there is
    out = FontInfo{};
    out.face = PrimaryFamily(substitute.p);
    return true;
  }
};

}  // namespace

IFontEngine& SystemFontEngine() {
  static CSystemFontEngine* engine = new CSystemFontEngine();  // lives to the end
  return *engine;
}

}  // namespace plat
