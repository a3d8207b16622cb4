// The export font table: every font a run, a style, a list level or the
// exporter's defaults name is registered once, described by what the font
// engine tells of the font that serves it (its face, charset, pitch and
// family, signature, panose number and localised family name), and written
// as "/word/fontTable.xml" after the body.
#include <algorithm>
#include <cstring>
#include <exception>

#include "docparts/charsets.h"
#include "export/cfexport.h"
#include "hostdoc/host_block_reader.h"
#include "platform/font_engine.h"
#include "platform/text.h"
#include "xml/name_tables.h"

namespace {

// A face field holds 32 units, and the last is kept for the terminating zero.
constexpr std::size_t kFaceUnits = 31;

// Folds A-Z alone, so other letters must match exactly. It makes the keys of fontFoldedNames_, so
// storing and looking up must both use it.
std::u16string FoldLower(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return out;
}

// Font tables store numbers high byte first. There is no bounds check: the caller must know that
// at + 1 lies inside the table.
WORD BE16(const std::vector<BYTE>& t, std::size_t at) {
  return static_cast<WORD>((t[at] << 8) | t[at + 1]);
}

// A higher number wins. A `user` of 0 means no preference; a user language of 0x409 ranks 4
// instead of 3.
std::int32_t NamePriority(std::uint32_t language, LCID user) {
  if (user != 0 && language == user) return 4;
  if (language == 0x409) return 3;
  if (language == 0x404 || language == 0x411 || language == 0x412 || language == 0x804) return 2;
  return 1;
}

// The code-page bit of an East-Asian language; 0 for any other.
std::uint32_t EastAsianCodePage(std::int32_t language) {
  // The values are the masks of code pages 950, 932, 949 and 936 in CharsetInfoTable, so they can
  // be compared directly with fsCsb[0]. Only these four exact language ids count.
  switch (language) {
    case 0x404: return 0x100000;
    case 0x411: return 0x20000;
    case 0x412: return 0x80000;
    case 0x804: return 0x40000;
    default: return 0;
  }
}

// Returns the caller's buffer, so the pointer is good only while that buffer lives and until its
// next use.
const char16_t* Hex2(BYTE v, char16_t (&buf)[3]) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  buf[0] = kHex[v >> 4];
  buf[1] = kHex[v & 0xF];
  buf[2] = 0;
  return buf;
}

}  // namespace

std::u16string FormatSignatureWord(std::uint32_t word) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out(8, u'0');
  // Fills from the last digit backwards and leaves the leading zeros in place: 0x1E0000 gives
  // "001E0000".
  for (int i = 7; i >= 0; --i, word >>= 4) out[static_cast<std::size_t>(i)] = kHex[word & 0xF];
  return out;
}

std::u16string FormatPanose(const BYTE (&panose)[10]) {
  std::u16string out;
  char16_t buf[3];
  for (BYTE b : panose) out += Hex2(b, buf);
  return out;
}

// Validates the header, then takes the records one by one, ranking each usable name by language.
// The caller puts the engine's face first in `list`; that element stays in front, but a record
// with the same name can give it a language and a priority.
bool ReadFontFamilyNames(const std::vector<BYTE>& table, std::vector<FE_FONT_ALT_NAME>& list,
                         LCID userLanguage) {
  if (list.size() > 1) list.resize(1);
  // Names gathered before the bad record are dropped too, so a half-read table adds nothing.
  const auto damaged = [&] {
    if (list.size() > 1) list.resize(1);
    return false;
  };
  const std::uint64_t size = table.size();
  // The three header words take six bytes, which must be there before they are read.
  if (size <= 5) return false;
  const std::uint64_t format = BE16(table, 0);
  const std::uint64_t count = BE16(table, 2);
  const std::uint64_t stringOffset = BE16(table, 4);
  // Twelve bytes a record after the six-byte header: three records end at 42, so a string storage
  // starting before 42 would overlap them and is refused.
  const std::uint64_t records = count * 12 + 6;
  if (count == 0 || format > 1 || size < records || stringOffset < records || stringOffset >= size) {
    return false;
  }
  if (format == 1) {
    // Format 1 adds a count of language tags and four bytes for each. The count must be known to
    // be inside the table before it can be read to work out the full length; three records and two
    // tags need 52 bytes.
    if (size < records + 2) return false;
    const std::uint64_t needed = count * 12 + 8 + 4 * std::uint64_t{BE16(table, records)};
    if (size < needed || stringOffset < needed) return false;
  }
  const std::uint64_t storage = size - stringOffset;
  std::uint32_t previousLanguage = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::size_t at = static_cast<std::size_t>(6 + 12 * i);
    const WORD platform = BE16(table, at);
    const WORD encoding = BE16(table, at + 2);
    const WORD recordLanguage = BE16(table, at + 4);
    const WORD nameId = BE16(table, at + 6);
    const std::uint64_t length = BE16(table, at + 8);
    const std::uint64_t offset = BE16(table, at + 10);
    // Checked before the filter below, so a record that would be skipped anyway still fails the
    // whole table when it runs past the storage.
    if (offset + length > storage) return damaged();
    // A language-tag reference takes the language of the record before.
    const std::uint32_t language = recordLanguage >= 0x8000 ? previousLanguage : recordLanguage;
    // Updated before the filter, so a skipped record still passes its language on. A tag reference
    // in the very first record gets 0.
    previousLanguage = language;
    // Keeps the family names of the Windows platform in its symbol and Unicode encodings, all
    // stored as big-endian UTF-16. A length of 0 or 1 can't hold a single unit.
    if (platform != 3 || nameId != 1 || (encoding != 0 && encoding != 1 && encoding != 10) ||
        length <= 1) {
      continue;
    }
    std::u16string name;
    const std::size_t begin = static_cast<std::size_t>(stringOffset + offset);
    // An odd last byte is ignored: length 5 gives two units.
    for (std::size_t k = 0; k + 1 < length; k += 2) {
      const char16_t c = BE16(table, begin + k);
      if (c == 0) break;
      name.push_back(c);
    }
    if (name.empty()) continue;
    const std::int32_t priority = NamePriority(language, userLanguage);
    const std::u16string folded = FoldLower(name);
    // list.size() stands for "not in the list yet".
    std::size_t found = list.size();
    for (std::size_t k = 0; k < list.size(); ++k) {
      if (FoldLower(list[k].name) == folded) {
        found = k;
        break;
      }
    }
    // Where a name of this priority goes: after the first element, before
    // the first one whose priority is not higher.
    const auto place = [&] {
      // Starting at 1 keeps the first element in front. The walk stops at an equal priority, so of
      // two names with the same rank the later record comes first.
      std::size_t p = list.empty() ? 0 : 1;
      while (p < list.size() && list[p].priority > priority) ++p;
      return p;
    };
    if (found < list.size()) {
      // A name repeated in another language counts once, under its best-ranked language; an equal
      // rank keeps the earlier one.
      if (list[found].priority >= priority) continue;
      FE_FONT_ALT_NAME element{name, static_cast<std::int32_t>(language), priority};
      // The element can be replaced where it stands if it is the first, or if its neighbour in
      // front still ranks above the new priority.
      if (found == 0 || list[found - 1].priority > priority) {
        list[found] = std::move(element);
      } else {
        // Erased before place() runs, so that the position is worked out on the shortened list.
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(found));
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(place()), std::move(element));
      }
    } else if (list.size() < kMaxFamilyNames) {
      // Once the list is full new names are dropped, though a name already in it can still move
      // up.
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(place()),
                  FE_FONT_ALT_NAME{name, static_cast<std::int32_t>(language), priority});
    }
  }
  return true;
}

// ---- registration ----------------------------------------------------------------------

plat::FontQueries& CFExport::FontEngineQueries() {
  // Fonts, name maps and the query object live on root_, so exporters that share a root share one
  // font numbering.
  CFExport* root = root_;
  if (root->fontQueries_ == nullptr) {
    root->fontQueries_ = std::make_unique<plat::FontQueries>(plat::CurrentFontEngine());
  }
  return *root->fontQueries_;
}

// An exact spelling wins over a folded one. `folded` reports a hit by folding alone, which tells
// AddFont to record the new spelling. Indexes are 1-based, so 0 can mean none.
DWORD CFExport::FindFontByName(std::u16string_view name, bool* folded) const {
  if (folded) *folded = false;
  const CFExport* root = root_;
  const auto it = root->fontNames_.find(std::u16string(name));
  if (it != root->fontNames_.end()) return it->second;
  const auto f = root->fontFoldedNames_.find(FoldLower(name));
  if (f == root->fontFoldedNames_.end()) return 0;
  if (folded) *folded = true;
  return f->second.second;
}

void CFExport::MapFontName(std::u16string_view name, DWORD index) {
  CFExport* root = root_;
  const auto [it, added] = root->fontNames_.emplace(std::u16string(name), index);
  if (!added) return;  // an existing name keeps its entry
  // The folded lookup gives the first name in the map's order.
  auto& first = root->fontFoldedNames_[FoldLower(name)];
  // A second of 0 marks an entry that operator[] has just created. Otherwise the smallest exact
  // spelling keeps the folded key: after "Arial", adding "ARIAL" takes over "arial", because "R"
  // sorts before "r".
  if (first.second == 0 || it->first < first.first) first = {it->first, index};
}

// Finds the face name, looks it up, creates an entry on a miss, and then adds pitch and family
// details to the entry. Returns the 1-based index, or 0 when the description names no face.
DWORD CFExport::AddFont(const HB_CHAR_FORMAT_FULL& given, bool noMerge) {
  CFExport* root = root_;
  HB_CHAR_FORMAT_FULL description = given;
  std::u16string face;
  for (char16_t c : description.wszFaceName) {
    if (c == 0) break;
    face.push_back(c);
  }
  if (face.empty()) {
    // With no wide face name the ANSI one is converted from the system code page.
    std::size_t n = 0;
    while (n < sizeof description.szFaceName && description.szFaceName[n] != 0) ++n;
    if (n == 0) return 0;
    char16_t wide[32] = {};
    const int units = plat::MultiByteToWideChar(CP_ACP, 0, description.szFaceName,
                                                static_cast<int>(n), wide, 32);
    for (int i = 0; i < units && i < 32 && wide[i] != 0; ++i) face.push_back(wide[i]);
    if (face.empty()) return 0;
    std::memcpy(description.wszFaceName, wide, sizeof description.wszFaceName);
  }
  bool folded = false;
  DWORD index = FindFontByName(face, &folded);
  if (index == 0) {
    index = CreateFontEntry(face, description);
  } else if (folded) {
    // Storing this spelling makes the next lookup an exact hit.
    MapFontName(face, index);
  }
  // Later descriptions only fill gaps, unless noMerge is set. An entry of 0x02 (variable, no
  // family) meeting 0x22 becomes 0x22; 0x20 meeting 0x01 becomes 0x21. A pitch or family already
  // known is not replaced.
  if (!noMerge && index >= 1 && index <= root->fonts_.size()) {
    FE_FONT& entry = root->fonts_[index - 1];
    const BYTE b = entry.pitchAndFamily;
    const BYTE d = description.bPitchAndFamily;
    if (d != 0 && d != b) {
      BYTE c = (b & 3) ? b : static_cast<BYTE>(b | (d & 3));
      if (c < 16) c = static_cast<BYTE>(c | (d & 0xF0));
      entry.pitchAndFamily = c;
    }
  }
  return index;
}

// Asks the font engine for the requested name and ends in one of three ways: the name is mapped to
// an entry that exists already, a new entry is filled from the engine's answer, or a new entry
// keeps the description's values because the engine had no matching font.
DWORD CFExport::CreateFontEntry(const std::u16string& requested,
                                const HB_CHAR_FORMAT_FULL& description) {
  CFExport* root = root_;
  // The maps receive n before the entry is in fonts_, so nothing else may be appended until the
  // push_back at the end.
  const DWORD n = static_cast<DWORD>(root->fonts_.size()) + 1;
  FE_FONT entry;
  entry.name = requested;
  entry.charset = description.bCharSet;
  entry.pitchAndFamily = description.bPitchAndFamily;
  plat::FontQueries& queries = FontEngineQueries();
  bool engineOk = false;
  DWORD reused = 0;
  // The host's reference device is not asked: the font engine stands for
  // every device.
  try {
    const BYTE charset = description.bCharSet == SYMBOL_CHARSET ? SYMBOL_CHARSET : DEFAULT_CHARSET;
    const plat::FontInfo* info = queries.Select(requested, charset);
    if (info != nullptr) {
      engineOk = true;
      // The engine's own face goes in first with priority 0, so there is one name to compare even
      // without a name table.
      std::vector<FE_FONT_ALT_NAME> names{FE_FONT_ALT_NAME{info->face, 0, 0}};
      const bool nameTable =
          info->hasNameTable && ReadFontFamilyNames(info->nameTable, names, userLcid_);
      std::size_t match = 0;  // 1-based
      std::uint32_t eastAsian = 0;
      for (std::size_t i = 0; i < names.size(); ++i) {
        // A match shows that the engine returned the font asked for, under one of its names, and
        // not a substitute.
        if (match == 0 && EqualsNoCase(names[i].name, requested)) match = i + 1;
        const std::uint32_t bit = EastAsianCodePage(names[i].language);
        eastAsian |= bit;
        // From here on `language` is only a flag for East Asian, so its code-page bit has to be
        // collected first.
        names[i].language = bit != 0 ? 1 : 0;
      }
      if (match == 0) {
        // Another font served the name: the entry keeps the description's values.
        MapFontName(requested, n);
      } else {
        // The entry takes the font's leading name, not the requested one, so asking by a localised
        // name and by the main name leads to the same entry.
        entry.name = names.front().name;
        const DWORD existing = FindFontByName(entry.name, nullptr);
        if (existing != 0) {
          MapFontName(requested, existing);
          reused = existing;
        } else {
          MapFontName(entry.name, n);
          entry.signature = info->signature;
          const bool outline = nameTable && info->hasOutlineMetrics;
          if (outline) std::memcpy(entry.panose, info->panose, sizeof entry.panose);
          if (outline || info->hasMetrics) {
            BYTE p = entry.pitchAndFamily;
            // In Windows text metrics a set low bit means variable pitch, so it becomes 2 and a
            // clear bit becomes 1. Pitch and family given by the description are kept; only
            // missing parts come from the font.
            if ((p & 3) == 0) p = static_cast<BYTE>(p | ((info->pitchAndFamily & 1) ? 2 : 1));
            if ((p & 0xF0) == 0) p = static_cast<BYTE>(p | (info->pitchAndFamily & 0xF0));
            entry.pitchAndFamily = p;
            // The charset: the metrics' unless the signature names another
            // that the font serves.
            const BYTE t = info->charset;
            const std::uint32_t w = entry.signature.fsCsb[0];
            BYTE k = t;
            if (t == SYMBOL_CHARSET) {
              k = SYMBOL_CHARSET;
            } else if (w == 0) {
              k = t;
            } else if (w & 0x80000000u) {
              k = SYMBOL_CHARSET;
            } else if (w & 0x1E0000u) {
              // When the font serves several East-Asian code pages, those it also has a family
              // name for are preferred. Bits 0x60000 with a 0x804 name give 134; without such a
              // name the fixed order below gives 128.
              const std::uint32_t v = (w & eastAsian) != 0 ? (w & eastAsian) : w;
              k = (v & 0x20000) ? 128 : (v & 0x80000) ? 129 : (v & 0x40000) ? 134 : 136;
            } else {
              // With several bits the table's order decides: 0x5 covers 1252 and 1251 and gives
              // charset 0.
              const std::int32_t row = FindCharsetRowByMask(w);
              k = row >= 0 ? CharsetInfoTable[static_cast<std::size_t>(row)].charset : t;
            }
            if (k == t) {
              entry.charset = k;
            } else if (const plat::FontInfo* again = queries.Select(entry.name, k)) {
              // The signature's charset is accepted only if asking for it still brings back a face
              // that maps to this entry; this relies on the entry's name having been mapped above.
              // If another face answers, the metrics' charset stays.
              entry.charset = FindFontByName(again->face, nullptr) == n ? k : t;
            }
          }
          // Alternate names: those that serve this font, the requested one
          // among them.
          if (names.size() > 1) {
            std::vector<FE_FONT_ALT_NAME> kept{names.front()};
            for (std::size_t i = 1; i < names.size(); ++i) {
              FE_FONT_ALT_NAME& element = names[i];
              // A name that already belongs to an entry is left alone, so one name can't lead to
              // two fonts.
              if (FindFontByName(element.name, nullptr) != 0) continue;
              // The requested name has already been shown to reach this font, so the engine is not
              // asked again.
              if (i + 1 == match) {
                MapFontName(requested, n);
                kept.push_back(std::move(element));
                continue;
              }
              // The engine is asked with a name that fits a face field, while the map keeps the
              // full name.
              const std::u16string face = element.name.substr(0, kFaceUnits);
              const plat::FontInfo* other = queries.Select(face, DEFAULT_CHARSET);
              if (other != nullptr && FindFontByName(other->face, nullptr) == n) {
                MapFontName(element.name, n);
                kept.push_back(std::move(element));
              }
            }
            names = std::move(kept);
          }
          // Only the best-ranked surviving alternate is considered, and only when exactly one of
          // the two names is East Asian. Two Western names therefore give no w:altName.
          if (names.size() >= 2 && names[1].language != names[0].language) {
            entry.altNames.push_back(names[1].name);
          }
        }
      }
    }
  } catch (const std::exception&) {
    // What the engine could not answer counts as no font.
    engineOk = false;
  }
  // The new entry is discarded here, and n remains free for the next font.
  if (reused != 0) return reused;
  // Without an answer the name is still registered, so the next request finds this entry. The
  // lookup guards against an exception that came after the name was mapped.
  if (!engineOk && FindFontByName(entry.name, nullptr) == 0) MapFontName(entry.name, n);
  root->fonts_.push_back(std::move(entry));
  return n;
}

DWORD CFExport::AddFontByName(std::u16string_view name, BYTE pitchAndFamily, BYTE charset,
                              bool noMerge) {
  HB_CHAR_FORMAT_FULL d{};
  d.bPitchAndFamily = pitchAndFamily;
  d.bCharSet = charset;
  // Longer names are cut. The zeroed structure supplies the terminator.
  const std::size_t n = std::min<std::size_t>(name.size(), kFaceUnits);
  for (std::size_t i = 0; i < n; ++i) d.wszFaceName[i] = name[i];
  return AddFont(d, noMerge);
}

DWORD CFExport::AddHostFont(const HB_CHAR_FORMAT& format, const HB_CHAR_FORMAT_EXT* extension) {
  HB_CHAR_FORMAT_FULL d;
  MakeCharFormat(d, format, extension);
  return AddFont(d, false);
}

void CFExport::AddDocumentFonts() {
  blockFonts_.clear();
  for (std::size_t i = 0; i < reader_.CharFormatCount(); ++i) {
    HB_CHAR_FORMAT_FULL d;
    MakeCharFormat(d, reader_, i);
    // Pushed even when it is 0, so that position i always belongs to character format i.
    blockFonts_.push_back(AddFont(d, false));
  }
}

void CFExport::WriteFontTable() {
  const std::vector<FE_FONT>& fonts = root_->fonts_;
  // No fonts, no part: the package then has no font table at all.
  if (fonts.empty()) return;
  CLumDomTree* tree = CreatePart(u"/word/fontTable.xml", ct_idx::kWmlFontTablePlusXml);
  if (tree == nullptr) return;
  const char16_t* w = NamespaceTable[ns_idx::kWordMain].uri;
  tree->CreateRoot(elem_idx::fonts, u"w", w);
  CDomNode* root = tree->Root();
  for (const FE_FONT& f : fonts) {
    // The children below follow the order the WordprocessingML schema sets for w:font, so a new
    // one has to go in at its proper place.
    CDomNode* font = root->AddChild(elem_idx::font, u"w", w);
    font->SetAttribute(u"w:name", f.name);
    if (!f.altNames.empty()) {
      font->AddChild(elem_idx::altName, u"w", w)->SetAttribute(u"w:val", f.altNames.front());
    }
    if (std::any_of(std::begin(f.panose), std::end(f.panose), [](BYTE b) { return b != 0; })) {
      font->AddChild(elem_idx::panose1, u"w", w)->SetAttribute(u"w:val", FormatPanose(f.panose));
    }
    char16_t buf[3];
    font->AddChild(elem_idx::charset, u"w", w)->SetAttribute(u"w:val", Hex2(f.charset, buf));
    const char16_t* family = u"auto";
    // The high four bits hold the family; 0 and values without a case are written as "auto".
    switch (f.pitchAndFamily & 0xF0) {
      case 0x10: family = u"roman"; break;
      case 0x20: family = u"swiss"; break;
      case 0x30: family = u"modern"; break;
      case 0x40: family = u"script"; break;
      case 0x50: family = u"decorative"; break;
      default: break;
    }
    font->AddChild(elem_idx::family, u"w", w)->SetAttribute(u"w:val", family);
    const BYTE pitch = f.pitchAndFamily & 3;
    // A pitch of 0 or 3 is written as "default".
    font->AddChild(elem_idx::pitch, u"w", w)
        ->SetAttribute(u"w:val", pitch == 1 ? u"fixed" : pitch == 2 ? u"variable" : u"default");
    const FONTSIGNATURE& s = f.signature;
    // The six words are written together or not at all; one non-zero word is enough.
    if ((s.fsUsb[0] | s.fsUsb[1] | s.fsUsb[2] | s.fsUsb[3] | s.fsCsb[0] | s.fsCsb[1]) != 0) {
      CDomNode* sig = font->AddChild(elem_idx::sig, u"w", w);
      sig->SetAttribute(u"w:usb0", FormatSignatureWord(s.fsUsb[0]));
      sig->SetAttribute(u"w:usb1", FormatSignatureWord(s.fsUsb[1]));
      sig->SetAttribute(u"w:usb2", FormatSignatureWord(s.fsUsb[2]));
      sig->SetAttribute(u"w:usb3", FormatSignatureWord(s.fsUsb[3]));
      sig->SetAttribute(u"w:csb0", FormatSignatureWord(s.fsCsb[0]));
      sig->SetAttribute(u"w:csb1", FormatSignatureWord(s.fsCsb[1]));
    }
  }
  root->Finish();
}
