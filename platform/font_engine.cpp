/*
 * Answers what a font of a given face and charset is like, through interchangeable engines. A
 * process-wide pointer picks the current engine, with the system engine as fallback. The fixed
 * engine answers from a list in memory; its constructor builds the name tables that list lacks, as
 * the bytes of an sfnt `name` table. FontQueries sits in front of an engine, keeps each answer by
 * face and charset, and limits how many questions reach the engine. Both cut faces to 31 units and
 * ignore ASCII case.
 */
#include "platform/font_engine.h"

#include <algorithm>
#include <utility>

namespace plat {

namespace {

constexpr std::size_t kFaceUnits = 31;

char16_t FoldAscii(char16_t c) {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
}

class CNullFontEngine : public IFontEngine {
 public:
  bool Select(std::u16string_view, BYTE, FontInfo& out) override {
    out = FontInfo{};  // a nameless substitute with nothing to tell
    return true;
  }
};

// Borrowed, never deleted here: an engine that is set must outlive its use. Null selects the
// system engine.
IFontEngine* g_engine = nullptr;

// Overwrites two bytes that must exist already; it does not grow the table. Font tables are
// big-endian, so 0x0409 is stored as 04 09.
void PutBE16(std::vector<BYTE>& out, std::size_t at, WORD v) {
  out[at] = static_cast<BYTE>(v >> 8);
  out[at + 1] = static_cast<BYTE>(v & 0xFF);
}

}  // namespace

bool EqualsFaceNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Letters beyond ASCII must match exactly: fullwidth U+FF2D and U+FF4D stay different.
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

IFontEngine& NullFontEngine() {
  static CNullFontEngine* engine = new CNullFontEngine();  // lives to the end
  return *engine;
}

IFontEngine& CurrentFontEngine() { return g_engine != nullptr ? *g_engine : SystemFontEngine(); }

void SetFontEngine(IFontEngine* engine) { g_engine = engine; }

// ---- fixed engine ------------------------------------------------------------

std::vector<BYTE> FixedFontEngine::BuildNameTable(const std::vector<FixedFont::Name>& names) {
  // The family names, plus a Macintosh record and a full-name record that
  // readers of family names pass over.
  struct Record {
    WORD platform, encoding, language, nameId;
    std::u16string text;
  };
  std::vector<Record> records;
  records.push_back({1, 0, 0, 1, names.empty() ? std::u16string() : names.front().text});
  for (const FixedFont::Name& name : names) records.push_back({3, 1, name.language, 1, name.text});
  if (!names.empty()) records.push_back({3, 1, 0x0409, 4, names.front().text + u" Regular"});
  // A 6-byte header and 12 bytes per record: one family name makes three records, so the strings
  // start at 6 + 36 = 42.
  const std::size_t stringOffset = 6 + 12 * records.size();
  std::vector<BYTE> table(stringOffset);
  PutBE16(table, 0, 0);
  PutBE16(table, 2, static_cast<WORD>(records.size()));
  PutBE16(table, 4, static_cast<WORD>(stringOffset));
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Record& r = records[i];
    const std::size_t at = 6 + 12 * i;
    // Offsets count from the start of the string area and must be taken before the text is
    // appended. For Arial they are 0 (5 bytes), 5 (10 bytes) and 15 (26 bytes).
    const std::size_t offset = table.size() - stringOffset;
    PutBE16(table, at, r.platform);
    PutBE16(table, at + 2, r.encoding);
    PutBE16(table, at + 4, r.language);
    PutBE16(table, at + 6, r.nameId);
    if (r.platform == 1) {
      // Macintosh names are single bytes.
      PutBE16(table, at + 8, static_cast<WORD>(r.text.size()));
      for (char16_t c : r.text) table.push_back(static_cast<BYTE>(c < 0x80 ? c : '?'));
    } else {
      PutBE16(table, at + 8, static_cast<WORD>(r.text.size() * 2));
      for (char16_t c : r.text) {
        table.push_back(static_cast<BYTE>(c >> 8));
        table.push_back(static_cast<BYTE>(c & 0xFF));
      }
    }
    PutBE16(table, at + 10, static_cast<WORD>(offset));
  }
  return table;
}

std::vector<FixedFont> FixedFontEngine::StandardFonts() {
  std::vector<FixedFont> fonts;
  // The returned reference points into `fonts` and dies when a later call makes the vector grow,
  // so it must be used before the next `add`.
  const auto add = [&](std::vector<FixedFont::Name> names, FONTSIGNATURE signature,
                       std::vector<BYTE> charsets, std::initializer_list<BYTE> panose,
                       BYTE pitchAndFamily, BYTE charset) -> FixedFont& {
    FixedFont& f = fonts.emplace_back();
    f.names = std::move(names);
    f.signature = signature;
    f.charsets = std::move(charsets);
    std::copy(panose.begin(), panose.end(), f.panose);
    f.pitchAndFamily = pitchAndFamily;
    f.charset = charset;
    return f;
  };
  const std::vector<BYTE> latin = {0, 238, 204, 161, 162, 177, 178, 186, 163};
  add({{u"Arial", 0x0409}}, {{0xE0002EFF, 0xC000785B, 0x00000009, 0}, {0x000001FF, 0}}, latin,
      {2, 11, 6, 4, 2, 2, 2, 2, 2, 4}, 0x27, 0);
  add({{u"Times New Roman", 0x0409}}, {{0xE0002EFF, 0xC000785B, 0x00000009, 0}, {0x000001FF, 0}},
      latin, {2, 2, 6, 3, 5, 4, 5, 2, 3, 4}, 0x17, 0);
  add({{u"MS Mincho", 0x0409}, {u"\uFF2D\uFF33 \u660E\u671D", 0x0411}},
      {{0xE00002FF, 0x6AC7FDFB, 0x08000012, 0}, {0x0002009F, 0xDFD70000}}, {0, 128},
      {2, 2, 6, 9, 4, 2, 5, 8, 3, 4}, 0x16, 128);
  add({{u"Symbol", 0x0409}}, {{0x80000003u, 0x10000000, 0, 0}, {0x80000000u, 0}}, {2},
      {5, 5, 1, 2, 1, 7, 6, 2, 5, 7}, 0x17, 2);
  FixedFont& courier = add({{u"Courier", 0x0409}}, {}, {0}, {}, 0x30, 0);
  courier.hasNameTable = false;
  add({{u"Fixture Cyrillic", 0x0409}}, {{0x00000203, 0, 0, 0}, {0x00000004, 0}}, {0, 204},
      {2, 11, 5, 3, 2, 2, 2, 2, 2, 4}, 0x27, 0);
  add({{u"Fixture Retry", 0x0409}}, {{0x00000007, 0, 0, 0}, {0x00000002, 0}}, {0},
      {2, 11, 5, 3, 2, 2, 2, 2, 2, 4}, 0x27, 0);
  FixedFont& broken = add({{u"Fixture Broken", 0x0409}}, {{0x00000003, 0, 0, 0}, {0x1, 0}}, {0},
                          {2, 11, 5, 3, 2, 2, 2, 2, 2, 4}, 0x27, 0);
  // Its one family record points past the end of the table.
  broken.nameTable = BuildNameTable(broken.names);
  // Skips the 6-byte header and the 12-byte first record to the offset field, at 10 in the second
  // record; 0xFFF0 lies far beyond the table's 128 bytes.
  PutBE16(broken.nameTable, 6 + 12 + 10, 0xFFF0);
  return fonts;
}

FixedFontEngine::FixedFontEngine() : FixedFontEngine(StandardFonts()) {}

FixedFontEngine::FixedFontEngine(std::vector<FixedFont> fonts) : m_fonts(std::move(fonts)) {
  for (FixedFont& f : m_fonts) {
    // A table supplied in advance is kept, so the altered one from StandardFonts survives.
    if (f.hasNameTable && f.nameTable.empty()) f.nameTable = BuildNameTable(f.names);
  }
}

bool FixedFontEngine::Select(std::u16string_view face, BYTE charset, FontInfo& out) {
  ++m_selects;
  out = FontInfo{};
  if (m_fonts.empty()) return false;
  face = face.substr(0, std::min(face.size(), kFaceUnits));
  const FixedFont* font = nullptr;
  for (const FixedFont& f : m_fonts) {
    for (const FixedFont::Name& name : f.names) {
      if (EqualsFaceNoCase(name.text, face)) font = &f;
    }
    if (font != nullptr) break;
  }
  // A matching face without the requested charset counts as not found: in the standard list,
  // Courier with 204 falls back to Arial, while Courier with DEFAULT_CHARSET is kept.
  if (font != nullptr && charset != DEFAULT_CHARSET &&
      std::find(font->charsets.begin(), font->charsets.end(), charset) == font->charsets.end()) {
    font = nullptr;
  }
  // The fields other than `face` keep FontInfo's defaults. The result is still true; false is left
  // for an engine with no fonts at all.
  if (font == nullptr) {
    // The first font stands in for any other; it is not read.
    out.face = m_fonts.front().names.empty() ? std::u16string() : m_fonts.front().names[0].text;
    return true;
  }
  out.face = font->names.empty() ? std::u16string() : font->names.front().text;
  out.signature = font->signature;
  out.hasNameTable = font->hasNameTable;
  if (font->hasNameTable) out.nameTable = font->nameTable;
  out.hasOutlineMetrics = font->hasNameTable;
  std::copy(std::begin(font->panose), std::end(font->panose), out.panose);
  out.hasMetrics = true;
  out.pitchAndFamily = font->pitchAndFamily;
  out.charset = font->charset;
  return true;
}

// ---- one conversion's questions -------------------------------------------------

const FontInfo* FontQueries::Select(std::u16string_view face, BYTE charset) {
  face = face.substr(0, std::min(face.size(), kFaceUnits));
  std::u16string key;
  key.reserve(face.size() + 1);
  // The charset leads as a unit of its own, so one face with two charsets gives two keys.
  key.push_back(static_cast<char16_t>(charset));
  for (char16_t c : face) key.push_back(FoldAscii(c));
  const auto found = m_answers.find(key);
  // A stored null is an answer too: a face that failed is not asked for again. Looking here first
  // also keeps known answers available once the limit is reached.
  if (found != m_answers.end()) return found->second.get();
  if (m_queries >= kMaxQueries) return nullptr;
  ++m_queries;
  auto info = std::make_unique<FontInfo>();
  if (!m_engine->Select(face, charset, *info)) info.reset();
  // The map holds pointers, so a FontInfo handed out stays at its address when more answers are
  // added.
  return m_answers.emplace(std::move(key), std::move(info)).first->second.get();
}

}  // namespace plat
