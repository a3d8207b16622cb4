// The imported paragraph and character styles as the host's style records
// (HB_STYLE, one after the other in host style number order), handed to the
// document record with their name list.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "import/cfimport.h"
#include "platform/text.h"
#include "runtime/error.h"
#include "runtime/names.h"

namespace {

// The ANSI face of a UTF-16 face name in the code page: at most 31 bytes
// and a NUL, cut before the character that would not fit whole.
void SetNarrowFace(HB_CHAR_FORMAT_FULL& format) {
  constexpr std::size_t kMax = sizeof format.szFaceName - 1;
  std::size_t length = 0;
  while (length < std::size(format.wszFaceName) && format.wszFaceName[length] != 0) ++length;
  const std::u16string_view wide(format.wszFaceName, length);
  std::string narrow;
  std::string piece;
  for (std::size_t i = 0; i < wide.size();) {
    const bool pair = i + 1 < wide.size() && wide[i] >= 0xD800 && wide[i] <= 0xDBFF &&
                      wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF;
    const std::size_t units = pair ? 2 : 1;
    plat::WideToMultiByte(plat::GetACP(), wide.substr(i, units), piece);
    if (narrow.size() + piece.size() > kMax) break;
    narrow += piece;
    i += units;
  }
  std::memset(format.szFaceName, 0, sizeof format.szFaceName);
  std::memcpy(format.szFaceName, narrow.data(), narrow.size());
}

// In a character style's format, the attributes the style does not set
// are zero.
void ClearUnsetAttributes(HB_STYLE& record, DWORD mask) {
  HB_CHAR_FORMAT_FULL& f = record.charFormat;
  if (!(mask & hb::kStyleMaskFont)) {
    f.bCharSet = 0;
    f.bPitchAndFamily = 0;
    std::memset(f.szFaceName, 0, 4);
    std::memset(f.wszFaceName, 0, sizeof f.wszFaceName);
  }
  if (!(mask & hb::kStyleMaskSize)) f.sHeight = 0;
  if (!(mask & hb::kStyleMaskBold)) f.sWeight = 0;
  if (!(mask & hb::kStyleMaskItalic)) f.bItalic = 0;
  if (!(mask & hb::kStyleMaskUnderline)) f.bUnderline = 0;
  if (!(mask & hb::kStyleMaskStrike)) f.bStrikeOut = 0;
  if (!(mask & hb::kStyleMaskPosition)) record.sVertPos = 0;
  if (!(mask & hb::kStyleMaskColor)) record.crText = 0;
  if (!(mask & hb::kStyleMaskShading)) record.crShading = 0;
}

}  // namespace

void CFImport::TranslateListTextIds() {
  // The list texts of a style record refer to the style name list.
  BYTE* ext = m_hostParaFormat.data() + kParaFormatHeadBytes;
  for (const std::size_t offset : {offsetof(HB_PARA_FORMAT_EXT, wPrefixText),
                                   offsetof(HB_PARA_FORMAT_EXT, wSuffixText),
                                   offsetof(HB_PARA_FORMAT_EXT, wBulletFont)}) {
    const WORD id = GetLE16(ext + offset);
    const UINT mapped = documentNames.IsValidId(id) ? m_styleNames.FindOrAdd(documentNames.Get(id)) : 0;
    PutLE16(ext + offset, mapped > 0xFFFFu ? 0 : mapped);
  }
}

std::int32_t CFImport::CreateDefaultParagraphStyle() {
  FI_STYLE style;
  style.id = u"Normal";
  style.flags = FI_STYLE::kHanded;
  std::u16string name = u"Normal";
  for (std::uint32_t n = 1; FindStyleByName(name) != 0; ++n) {
    name = u"Normal" + FormatInteger(n);
  }
  style.name = std::move(name);
  m_styles.push_back(std::move(style));
  const std::int32_t position = static_cast<std::int32_t>(m_styles.size());
  m_styleIds.emplace(u"Normal", position);
  m_defaultParagraphStyle = position;
  return position;
}

void CFImport::HandStylesToHost() {
  m_hostStyles.Resize(0);
  m_hostStyleCount = 0;
  m_styleNames.Clear();

  // The default paragraph style: w:default, else "Normal", else a new one.
  std::int32_t d = m_defaultParagraphStyle != 0 ? m_defaultParagraphStyle : m_normalStyle;
  if (d == 0) d = CreateDefaultParagraphStyle();
  m_defaultParagraphStyle = d;

  // Host numbers in list order.  The records' numbers are signed 16-bit
  // values: beyond the limit styles are left out (and land on the default
  // paragraph style), which always keeps its place.
  std::uint32_t count = 0;
  bool defaultNumbered = false;
  for (std::size_t i = 0; i < m_styles.size(); ++i) {
    FI_STYLE& style = m_styles[i];
    style.hostNumber = 0;
    if (!style.Has(FI_STYLE::kHanded)) continue;
    const bool isDefault = static_cast<std::int32_t>(i + 1) == d;
    if (isDefault || count + (defaultNumbered ? 0u : 1u) < kMaxHostStyles) {
      style.hostNumber = static_cast<std::int32_t>(++count);
      defaultNumbered = defaultNumbered || isDefault;
    } else {
      style.flags &= ~FI_STYLE::kHanded;
    }
  }
  m_hostStyleCount = count;
  const std::int32_t hostDefault = m_styles[static_cast<std::size_t>(d) - 1].hostNumber;
  const auto numberOf = [&](std::uint32_t position) {
    FI_STYLE& other = m_styles[position - 1];
    if (other.hostNumber == 0) other.hostNumber = hostDefault;
    return other.hostNumber;
  };

  ResetParagraphFormatExtension();
  std::vector<BYTE> records;
  for (std::size_t i = 0; i < m_styles.size(); ++i) {
    FI_STYLE& style = m_styles[i];
    if (!style.Has(FI_STYLE::kHanded)) {
      // References to a table, numbering or left-out style.
      if (style.hostNumber == 0) style.hostNumber = hostDefault;
      continue;
    }
    HB_STYLE record{};
    if (style.type == FI_STYLE::kCharacter) {
      record.wType = hb::kStyleCharacter;
      m_flags |= kFlagCharacterStyleConversion;
    } else {
      record.wType = hb::kStyleParagraph;
      if (!style.next.empty()) {
        const std::int32_t next = FindStyleById(style.next);
        style.next.clear();
        if (next != 0) {
          const std::int32_t number = numberOf(static_cast<std::uint32_t>(next));
          if (number != style.hostNumber) record.sNext = static_cast<SHORT>(number);
        }
      }
    }
    if (!style.Has(FI_STYLE::kCustom) && style.builtIn >= 0) {
      record.wBuiltIn = static_cast<WORD>(style.builtIn);
      record.wBuiltInValid = 1;
    }
    if (style.parent != 0) record.sBasedOn = static_cast<SHORT>(numberOf(style.parent));

    // The style's formats converted as a paragraph's would be, its list
    // format first: the level's properties come before the style's own.
    m_paraFormat.Assign(style.paragraph);
    m_charFormat.Assign(style.run);
    if (m_paraFormat.numId != 0) {
      ApplyParagraphNumbering();
      TranslateListTextIds();
    }
    ApplyParagraphFormat();
    SelectFontForChar(1);
    ApplyRunFormat(true);
    ResetParagraphState();

    std::memcpy(&record.paraFormat, m_hostParaFormat.data(), sizeof record.paraFormat);
    record.charFormat = m_convertedCharFormat;
    SetNarrowFace(record.charFormat);
    record.sVertPos = static_cast<SHORT>(m_convertedRun.Get16(SD_RUN::kVertical));
    record.crText = m_convertedRun.Color();
    record.crShading = m_convertedRun.Shading();
    if (style.type == FI_STYLE::kCharacter) {
      m_flags &= ~kFlagCharacterStyleConversion;
      record.dwAttributeMask = style.charMask;
      if (style.charMask != 0 && style.charMask != hb::kStyleMaskAll) {
        ClearUnsetAttributes(record, style.charMask);
      }
    }
    std::u16string_view name = style.name.empty() ? std::u16string_view(style.id)
                                                  : std::u16string_view(style.name);
    if (name.size() > kMaxStyleNameUnits) {
      // Cut before a surrogate pair that would not fit whole.
      const char16_t last = name[kMaxStyleNameUnits - 1];
      const bool split = last >= 0xD800 && last <= 0xDBFF;
      name = name.substr(0, kMaxStyleNameUnits - (split ? 1 : 0));
    }
    record.wNameBytes = static_cast<WORD>(name.size() * 2 + 2);
    record.dwSize = static_cast<DWORD>(sizeof(HB_STYLE) + record.wNameBytes);
    if (records.size() + record.dwSize > 0xFFFFFFFFull) ThrowFilterError(flt::error::kGeneralFailure);
    const std::size_t at = records.size();
    records.resize(at + record.dwSize);
    BYTE* out = records.data() + at;
    hb::StoreRecord(out, record);
    std::memcpy(out + sizeof(HB_STYLE), name.data(), name.size() * 2);
    std::memset(out + sizeof(HB_STYLE) + name.size() * 2, 0, 2);
    ResetParagraphFormatExtension();
  }
  ResetFontSelection();
  if (!records.empty()) {
    std::memcpy(m_hostStyles.Resize(static_cast<std::uint32_t>(records.size())), records.data(),
                records.size());
  }
  m_docData.SetStyles(m_hostStyleCount, m_hostStyles);
  m_docData.SetNameList(m_styleNames);
}
