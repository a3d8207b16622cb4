// The attribute cursor: hands each attribute of the current element to its
// handler as a token and a value, hiding namespace declarations and
// markup-compatibility attributes, and records the declarations in the
// element's frame so that prefixes can be resolved.
#include <string>

#include "import/cfimport.h"
#include "xml/attr_values.h"
#include "xml/name_tables.h"
#include "xml/tokens.h"

namespace {
constexpr std::int32_t kXmlnsAttribute = attr_idx::xmlns;
// The prefix maps use the whole qualified name as key, such as "xmlns:w", so lookups must put this
// in front of the prefix.
constexpr std::u16string_view kXmlnsColon = u"xmlns:";
}  // namespace

void FI_ATTRIBUTE_CURSOR::Reset(const FI_ELEMENT_FRAME& frame, const xml::ISaxAttributes* attrs) {
  // Set before Clear, which copies it into namespaceIndex.
  elementNamespaceIndex = frame.namespaceIndex;
  Clear();
  // The list's length is asked for at the first attribute: a reader that
  // reads attributes only when asked then does nothing for elements whose
  // handlers look at none.
  count = attrs != nullptr ? kUnknownCount : 0;
  attributes = attrs;
}

// Puts the cursor before the first attribute but keeps the list and its count, so the same element
// can be walked again.
void FI_ATTRIBUTE_CURSOR::Clear() {
  index = -1;
  attributeIndex = -2;
  namespaceIndex = elementNamespaceIndex;
  qualified = false;
  value.clear();
  namespaceText.clear();
  scanned = false;
}

// Steps to the next attribute of any sort; NextAttribute does the filtering. An attribute without
// a namespace URI gets the element's namespace. False means the end or a failed reader call, and
// `index` then stays at `count`, so further calls return false as well.
bool FI_ATTRIBUTE_CURSOR::Next(std::u16string_view& qname) {
  attributeIndex = -2;
  namespaceIndex = elementNamespaceIndex;
  qualified = false;
  value.clear();
  if (!namespaceText.empty()) namespaceText.clear();
  qname = {};
  if (count == kUnknownCount && attributes != nullptr) {
    count = attributes->getLength();
    // A negative length is treated as an empty list.
    if (count < 0) {
      count = 0;
      attributes = nullptr;
    }
  }
  if (count == 0 || attributes == nullptr) return false;
  if (index + 1 >= count) {
    index = count;
    return false;
  }
  ++index;
  std::u16string_view uri, local, qn;
  bool ok = SUCCEEDED(attributes->getName(index, uri, local, qn));
  if (ok) {
    // One probe gives both indexes; -2 stands for "no namespace URI" (the
    // element's namespace then holds).
    const FI_NAME_MEMO::Entry name =
        names.Get(local, uri, [](std::u16string_view l, std::u16string_view u) {
          return FI_NAME_MEMO::Entry{l.empty() ? -2 : FindAttributeIndex(l),
                                     u.empty() ? -2 : FindNamespaceIndex(u)};
        });
    if (name.namespace_ != -2) {
      qualified = true;
      namespaceIndex = name.namespace_;
      if (namespaceIndex == ns_idx::kUnknown) namespaceText.assign(uri);
    }
    std::u16string_view v;
    if (local.empty()) {
      // Declarations arrive with an empty local name. At least 7 units means a prefix follows the
      // colon; a plain "xmlns" keeps index -2 and is passed over by NextAttribute.
      if (qn.size() >= 7 && qn.substr(0, 6) == kXmlnsColon) {
        attributeIndex = kXmlnsAttribute;
        ok = SUCCEEDED(attributes->getValue(index, v));
        if (ok) value.assign(v);
      }
    } else {
      attributeIndex = name.name;
      // The value is fetched only for names in the table; for others it stays empty.
      if (attributeIndex >= 0) {
        ok = SUCCEEDED(attributes->getValue(index, v));
        if (ok) value.assign(v);
      }
    }
  }
  if (!ok) {
    index = count;
    attributeIndex = -2;
    namespaceIndex = elementNamespaceIndex;
    value.clear();
    namespaceText.clear();
    return false;
  }
  // The reader's name views stay valid for the whole start callback.
  qname = qn;
  return true;
}

// Returns the next attribute that has a local name and a known namespace. A name missing from the
// table still comes through, with a negative index and an empty value. Declarations and
// markup-compatibility attributes are taken in on the way; only Requires can be handed out, and
// only under kFlagRequiresMode.
bool CFImport::NextAttribute() {
  std::u16string_view qname;
  for (;;) {
    if (!m_cursor.Next(qname)) return false;
    const bool special = m_cursor.attributeIndex == kXmlnsAttribute ||
                         m_cursor.namespaceIndex == ns_idx::kMarkupCompatibility;
    if (!special) {
      if (m_cursor.namespaceIndex == ns_idx::kUnknown || m_cursor.attributeIndex == -2) continue;
      return true;
    }
    // The scan below has already taken in the rest of these attributes, so after the rewind they
    // are just skipped.
    if (m_cursor.scanned) continue;

    // First declaration or markup-compatibility attribute of the element:
    // take in every such attribute from here to the end, then rewind to the
    // first ordinary attribute met on the way.
    const std::int32_t first = m_cursor.index;
    std::int32_t firstOrdinary = -1;
    bool haveRequires = false;
    std::u16string requiresValue;
    FI_ELEMENT_FRAME& frame = CurrentFrame();
    bool more = true;
    // Example: for a, xmlns:x, b, mc:Ignorable, c the scan starts at index 1 once a has been
    // returned. It records x, notes b at 2 as the first ordinary attribute and runs to the end.
    // The index then goes back to 1, so the following calls return b and c.
    while (more) {
      if (m_cursor.attributeIndex == kXmlnsAttribute) {
        if (m_cursor.namespaceIndex != ns_idx::kUnknown) {
          frame.prefixMap[std::u16string(qname)] = m_cursor.value;
          ++m_scopeVersion;
        }
      } else if (m_cursor.namespaceIndex == ns_idx::kMarkupCompatibility) {
        // The first Requires wins. Its value is copied because later steps of the scan overwrite
        // the cursor.
        if (m_cursor.attributeIndex == attr_idx::Requires && !haveRequires) {
          haveRequires = true;
          requiresValue = m_cursor.value;
        }
      } else if (firstOrdinary < 0) {
        firstOrdinary = m_cursor.index;
      }
      more = m_cursor.Next(qname);
    }
    (void)first;
    // Stays set until Clear, so the scan runs once per walk of an element.
    m_cursor.scanned = true;
    bool result = false;
    if ((m_flags & kFlagRequiresMode) && haveRequires) {
      // Next has moved past Requires, so the cursor's fields are rebuilt to present it as the
      // current attribute.
      m_cursor.namespaceIndex = ns_idx::kMarkupCompatibility;
      m_cursor.attributeIndex = attr_idx::Requires;
      m_cursor.value = requiresValue;
      m_cursor.namespaceText.clear();
      result = true;
    }
    // One before the target, because Next advances first. This also happens when Requires is
    // returned, so the ordinary attributes follow it.
    if (firstOrdinary >= 0) m_cursor.index = firstOrdinary - 1;
    if (result) return true;
    if (firstOrdinary < 0) return false;
  }
}

// Searches forward only and uses up what it passes, so an attribute standing before the match
// cannot be found by a second call. The namespace is not compared; IsWordAttribute does that.
bool CFImport::FindAttribute(std::int32_t attributeIndex) {
  while (NextAttribute()) {
    if (m_cursor.attributeIndex == attributeIndex) return true;
  }
  return false;
}

bool CFImport::IsWordAttribute(std::int32_t attribute) const {
  return m_cursor.attributeIndex == attribute && IsWordNamespace(m_cursor.namespaceIndex);
}

// False means there is no val attribute, and m_intValue is then unchanged. Text that does not
// parse still returns true, with the default stored.
bool CFImport::ReadIntVal(std::int32_t defaultValue) {
  if (!FindAttribute(attr_idx::val)) return false;
  std::int32_t value = 0;
  if (!ParseInt32(m_cursor.value, value)) value = defaultValue;
  m_intValue = value;
  return true;
}

// A missing val means on, as does text that does not parse.
bool CFImport::ReadOnOffVal() {
  if (!FindAttribute(attr_idx::val)) return true;
  bool on = true;
  if (!ParseOnOff(m_cursor.value, on)) return true;
  return on;
}

bool CFImport::ReadColorVal(COLORREF& color) {
  if (!FindAttribute(attr_idx::val)) return false;
  // Six hexadecimal digits RRGGBB; a shorter value does not parse.
  if (m_cursor.value.size() < 6) return false;
  std::uint32_t rgb = 0;
  if (!ParseHexDigits(m_cursor.value, 6, rgb)) return false;
  // Swaps red and blue for COLORREF, which keeps red in the low byte: "12AB34" becomes 0x34AB12.
  color = ((rgb >> 16) & 0xFFu) | (rgb & 0xFF00u) | ((rgb & 0xFFu) << 16);
  return true;
}

namespace {

// The bit an on/off attribute sets; 0 for an attribute not in the table.
struct FlagBit {
  std::int32_t attribute;
  std::uint32_t bit;
};

template <std::size_t N>
std::uint32_t BitOf(const FlagBit (&table)[N], std::int32_t attribute) {
  for (const FlagBit& row : table) {
    if (row.attribute == attribute) return row.bit;
  }
  // 0 can mean "not found" because no row has an empty bit.
  return 0;
}

// An on/off value; text that does not parse counts as on.
bool OnOffOrTrue(const std::u16string& value) {
  bool on = true;
  if (!ParseOnOff(value, on)) on = true;
  return on;
}

constexpr FlagBit kTblLookBits[] = {
    {attr_idx::firstRow, 0x20},     {attr_idx::lastRow, 0x40}, {attr_idx::firstColumn, 0x80},
    {attr_idx::lastColumn, 0x100},  {attr_idx::noHBand, 0x200}, {attr_idx::noVBand, 0x400}};

constexpr FlagBit kCnfStyleBits[] = {
    {attr_idx::firstRow, 2048},           {attr_idx::lastRow, 1024},
    {attr_idx::firstColumn, 512},         {attr_idx::lastColumn, 256},
    {attr_idx::oddVBand, 128},            {attr_idx::evenVBand, 64},
    {attr_idx::oddHBand, 32},             {attr_idx::evenHBand, 16},
    {attr_idx::firstRowLastColumn, 8},    {attr_idx::firstRowFirstColumn, 4},
    {attr_idx::lastRowLastColumn, 2},     {attr_idx::lastRowFirstColumn, 1}};

}  // namespace

// Separate attributes add their bits until a val in the main Word namespace appears; val then
// replaces them and ends the walk. firstRow, firstColumn and noVBand switched on give 0x20 + 0x80
// + 0x400 = 0x4A0, the same as val "04A0". A val that does not parse gives 0.
std::uint32_t CFImport::ReadTblLook() {
  std::uint32_t word = 0;
  while (NextAttribute()) {
    const std::int32_t a = m_cursor.attributeIndex;
    if (a == attr_idx::val && m_cursor.namespaceIndex == ns_idx::kWordMain) {
      word = 0;
      std::uint32_t hex = 0;
      if (m_cursor.value.size() >= 4 &&
          ParseHexDigits(m_cursor.value, 4, hex)) {
        word = hex;
      }
      break;
    }
    const std::uint32_t bit = BitOf(kTblLookBits, a);
    if (bit != 0 && OnOffOrTrue(m_cursor.value)) word |= bit;
  }
  return word;
}

// Works like ReadTblLook, with twelve binary digits as val: "100000100000" gives 2048 + 32 = 2080.
// The last four digits do not fall in order (the ninth is 4, the tenth 8), so the text cannot be
// read as a plain binary number.
std::uint32_t CFImport::ReadCnfStyle() {
  // Bits in the character order of the twelve-digit value.
  static constexpr std::uint32_t kOrderBits[12] = {2048, 1024, 512, 256, 128, 64,
                                                   32,   16,   4,   8,   1,   2};
  std::uint32_t word = 0;
  while (NextAttribute()) {
    const std::int32_t a = m_cursor.attributeIndex;
    if (a == attr_idx::val && m_cursor.namespaceIndex == ns_idx::kWordMain) {
      word = 0;
      const std::u16string& v = m_cursor.value;
      // A short value, or another character among the first twelve, leaves the word at 0.
      bool digits = v.size() >= 12;
      for (std::size_t i = 0; digits && i < 12; ++i) digits = v[i] == u'0' || v[i] == u'1';
      if (digits) {
        for (std::size_t i = 0; i < 12; ++i) {
          if (v[i] == u'1') word |= kOrderBits[i];
        }
      }
      break;
    }
    const std::uint32_t bit = BitOf(kCnfStyleBits, a);
    if (bit != 0 && OnOffOrTrue(m_cursor.value)) word |= bit;
  }
  return word;
}

void CFImport::CollectPrefixMappings(std::map<std::u16string, std::u16string>& map) const {
  map.clear();
  const std::size_t depth = static_cast<std::size_t>(m_depth);
  // Goes from the outer frames to the inner ones, so an inner declaration of the same prefix
  // replaces the outer one. Frame 0 is not read.
  for (std::size_t i = 1; i <= depth && i < m_elements.size(); ++i) {
    for (const auto& [key, uri] : m_elements[i].prefixMap) map[key] = uri;
  }
}

// Fills the frame without moving the cursor. It reads the first getDeclarationCount() entries of
// the list, so the declarations must stand at its front. A failed call ends it, and what was
// recorded before stays.
void CFImport::RecordPrefixDeclarations(FI_ELEMENT_FRAME& frame,
                                        const xml::ISaxAttributes& attributes) {
  const std::int32_t declared = attributes.getDeclarationCount();
  for (std::int32_t i = 0; i < declared; ++i) {
    std::u16string_view uri, local, qname, value;
    if (FAILED(attributes.getName(i, uri, local, qname))) return;
    // The default namespace is not a prefix: the walk of the attributes
    // leaves it out too.
    if (qname.size() < 7 || qname.substr(0, 6) != kXmlnsColon) continue;
    if (FAILED(attributes.getValue(i, value))) return;
    frame.prefixMap[std::u16string(qname)] = value;
    ++m_scopeVersion;
  }
}

// For "w:p" sets the position to 1 and looks up "xmlns:w". The position is set even when the
// result is -1, and is npos without a colon. Only declarations already recorded in the frames are
// seen, so they must be taken in before a value is resolved.
std::int32_t CFImport::ResolveQNamePrefix(std::size_t& position) {
  const std::size_t colon = m_cursor.value.find(u':');
  position = colon;
  if (colon == std::u16string::npos || colon == 0) return -1;
  std::u16string key(kXmlnsColon);
  key.append(m_cursor.value, 0, colon);
  std::map<std::u16string, std::u16string> scope;
  CollectPrefixMappings(scope);
  auto it = scope.find(key);
  if (it == scope.end()) return -1;
  return FindNamespaceIndex(it->second);
}

bool MapStrictNamespace(std::u16string_view uri, std::u16string& out) {
  const std::int32_t row = FindNamespaceIndex(uri);
  const std::int32_t twin = TransitionalTwin(row);
  // Without a twin, `out` keeps its old content.
  if (twin < 0) return false;
  out.assign(NamespaceUri(twin));
  return true;
}
