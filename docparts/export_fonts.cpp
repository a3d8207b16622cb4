// The export font table: registration of the fonts in use (the three
// default fonts first) and "/word/fontTable.xml".
//
// No font engine is asked: an entry keeps the name asked for and the
// charset and pitch-and-family bytes of the first description, and carries
// no signature, panose number or alternate name.
#include <algorithm>
#include <cstring>

#include "export/cfexport.h"
#include "hostdoc/host_block_reader.h"
#include "xml/name_tables.h"

namespace {

std::u16string Folded(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return folded;
}

std::u16string FaceOf(const HB_CHAR_FORMAT_FULL& d) {
  std::u16string face;
  for (char16_t c : d.wszFaceName) {
    if (c == 0) break;
    face.push_back(c);
  }
  if (face.empty()) {
    for (char c : d.szFaceName) {
      if (c == 0) break;
      face.push_back(Cp1252ToUnicode(static_cast<BYTE>(c)));
    }
  }
  return face;
}

const char16_t* Hex2(BYTE v, char16_t (&buf)[3]) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  buf[0] = kHex[v >> 4];
  buf[1] = kHex[v & 0xF];
  buf[2] = 0;
  return buf;
}

}  // namespace

DWORD CFExport::FindFontByName(std::u16string_view name, bool* folded) const {
  if (folded) *folded = false;
  const auto& map = root_->fontNames_;
  const auto it = map.find(std::u16string(name));
  if (it != map.end()) return it->second;
  // Names that differ only in the case of ASCII letters share their entry
  // (a new entry is made only for a name that none folds equal to).
  const auto f = root_->foldedFontNames_.find(Folded(name));
  if (f == root_->foldedFontNames_.end()) return 0;
  if (folded) *folded = true;
  return f->second;
}

DWORD CFExport::AddFont(const HB_CHAR_FORMAT_FULL& description, bool noMerge) {
  CFExport* root = root_;
  const std::u16string face = FaceOf(description);
  if (face.empty()) return 0;
  bool folded = false;
  DWORD index = FindFontByName(face, &folded);
  if (index == 0) {
    FE_FONT entry;
    entry.name = face;
    entry.charset = description.bCharSet;
    entry.pitchAndFamily = description.bPitchAndFamily;
    root->fonts_.push_back(entry);
    index = static_cast<DWORD>(root->fonts_.size());
    root->fontNames_.emplace(face, index);
    root->foldedFontNames_.emplace(Folded(face), index);
  } else if (folded) {
    root->fontNames_.emplace(face, index);
  }
  if (!noMerge) {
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

DWORD CFExport::AddFontByName(std::u16string_view name, BYTE pitchAndFamily, BYTE charset,
                              bool noMerge) {
  HB_CHAR_FORMAT_FULL d{};
  d.bPitchAndFamily = pitchAndFamily;
  d.bCharSet = charset;
  const std::size_t n = std::min<std::size_t>(name.size(), 31);
  for (std::size_t i = 0; i < n; ++i) d.wszFaceName[i] = name[i];
  return AddFont(d, noMerge);
}

void CFExport::AddDocumentFonts() {
  blockFonts_.clear();
  for (std::size_t i = 0; i < reader_.CharFormatCount(); ++i) {
    HB_CHAR_FORMAT_FULL d;
    MakeCharFormat(d, reader_, i);
    blockFonts_.push_back(AddFont(d, false));
  }
}

void CFExport::WriteFontTable() {
  const std::vector<FE_FONT>& fonts = root_->fonts_;
  if (fonts.empty()) return;
  CLumDomTree* tree = CreatePart(u"/word/fontTable.xml", ct_idx::kWmlFontTablePlusXml);
  if (tree == nullptr) return;
  const char16_t* w = NamespaceTable[ns_idx::kWordMain].uri;
  tree->CreateRoot(elem_idx::fonts, u"w", w);
  CDomNode* root = tree->Root();
  for (const FE_FONT& f : fonts) {
    CDomNode* font = root->AddChild(elem_idx::font, u"w", w);
    font->SetAttribute(u"w:name", f.name);
    char16_t buf[3];
    font->AddChild(elem_idx::charset, u"w", w)->SetAttribute(u"w:val", Hex2(f.charset, buf));
    const char16_t* family = u"auto";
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
    font->AddChild(elem_idx::pitch, u"w", w)
        ->SetAttribute(u"w:val", pitch == 1 ? u"fixed" : pitch == 2 ? u"variable" : u"default");
  }
  root->Finish();
}
