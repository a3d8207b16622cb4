// Recorded w:tblPr, w:trPr and w:tcPr lists: the table, row and cell
// properties of a table style or a conditional format written as flat token
// lists, and the decoder of a recorded width.  The table model replays them
// over a table, row or cell.
#include <algorithm>
#include <string_view>

#include "import/cfimport.h"
#include "import/property_names.h"
#include "import/recorded_lists.h"
#include "runtime/error.h"
#include "xml/attr_values.h"
#include "xml/name_tables.h"
#include "xml/tokens.h"

// Turns table, row and cell property elements into a flat token list, and reads recorded widths
// back out of such a list. The three StartRecord methods choose a form by element: simple
// properties become a token and one value, while widths, heights, borders and margins open an
// element that must be closed after its contents. RecordWidth and ReadWidthTokens are two halves
// of one format and must agree on its defaults, kind 1 and value 0, since RecordWidth leaves out a
// zero value or an absent type. The reader takes attribute pairs up to -1 and stops with false at
// an attribute other than type or w.
bool ReadWidthTokens(FI_WIDTH& width, FI_LIST_READER& r) {
  width = FI_WIDTH{1, 0};
  for (;;) {
    const std::int32_t token = r.Next();
    if (token == -1) return true;
    const std::int32_t local = RecordedWordLocal(token);
    if (local != attr_idx::type && local != attr_idx::w) return false;
    const std::int32_t value = r.Next();
    if (local == attr_idx::w) {
      // A kind outside 0 to 3 also discards a value read earlier: value 5000 followed by kind 7
      // gives kind 1, value 0.
      width.value = value;
    } else if (value < 0 || value > 3) {
      width = FI_WIDTH{1, 0};
    } else {
      width.kind = value;
    }
  }
}

// The position is written back on failure too, so after false it stands just past the refused
// token, with that token's value unread.
bool ReadWidthTokens(FI_WIDTH& width, const std::vector<std::int32_t>& list, std::size_t& position) {
  FI_LIST_READER r{list, position};
  const bool read = ReadWidthTokens(width, r);
  position = r.at;
  return read;
}

// The element is left open here: the child handler adds its tokens between this token and the
// close made by EndRecordedElement.
void CFImport::RecordNested(ElementHandler child) {
  RecordToken(ElementTokenOf());
  PushHandlerPair(child, &CFImport::EndRecordedElement);
}

// Attributes are gathered first and written afterwards, so the value precedes the type whatever
// their order in the document. The caller must already have recorded the element's token.
void CFImport::RecordWidth() {
  std::int32_t kind = 1;
  std::int32_t typeToken = -1;
  std::int32_t value = 0;
  std::int32_t form = -1;  // 0 plain number, 1 measure, 2 percentage
  std::int32_t valueToken = -1;
  while (NextAttribute()) {
    if (!IsWordNamespace(m_cursor.namespaceIndex)) continue;
    if (m_cursor.attributeIndex == attr_idx::type) {
      typeToken = AttributeTokenOf();
      // An unknown type name counts as kind 1, the same kind used when the attribute is absent.
      const std::int32_t index = props::IndexOf(props::kWidthKind, m_cursor.value);
      kind = index < 0 ? 1 : index;
    } else if (m_cursor.attributeIndex == attr_idx::w) {
      valueToken = AttributeTokenOf();
      ReadWidthValue(m_cursor.value, value, form);
    }
  }
  // The value must suit the kind: a percentage under kind 1 or a measure under kind 3 is dropped,
  // though a type that was present is still recorded. Kind 3 with form 2 and value 2500 writes the
  // value pair, then the type pair with 3.
  const bool taken = (kind == 1 && (form == 0 || form == 1)) || (kind == 3 && (form == 0 || form == 2));
  if (taken && value != 0) RecordTokenValue(valueToken, value);
  if (typeToken != -1) RecordTokenValue(typeToken, kind);
  EndRecordedElement();
}

void CFImport::RecordMarginSide() {
  const std::int32_t ns = NamespaceIndex();
  if (!IsWordNamespace(ns)) return;
  switch (ElementIndex()) {
    case elem_idx::top:
    case elem_idx::bottom:
    case elem_idx::start:
    case elem_idx::end:
      break;
    case elem_idx::left:
    case elem_idx::right:
      // The left and right names count only in the main namespace, whereas start and end are
      // accepted in either; a refused side leaves no tokens.
      if (ns != ns_idx::kWordMain) return;
      break;
    default:
      return;
  }
  RecordToken(ElementTokenOf());
  RecordWidth();
}

void CFImport::StartRecordTableProperties() {
  if (!IsWordNamespace(NamespaceIndex())) return;
  const std::int32_t token = ElementTokenOf();
  switch (ElementIndex()) {
    case elem_idx::bidiVisual:
      RecordTokenValue(token, ReadOnOffVal() ? 1 : 0);
      break;
    case elem_idx::jc:
      while (NextAttribute()) {
        if (m_cursor.attributeIndex != attr_idx::val || !IsWordNamespace(m_cursor.namespaceIndex)) {
          continue;
        }
        RecordTokenValue(token, props::IndexOf(props::kJustification, m_cursor.value));
        break;
      }
      break;
    case elem_idx::shd:
      RecordShading();
      break;
    case elem_idx::tblBorders:
      RecordNested(&CFImport::RecordBorderSide);
      break;
    case elem_idx::tblCellMar:
      RecordNested(&CFImport::RecordMarginSide);
      break;
    case elem_idx::tblInd:
    case elem_idx::tblW:
      RecordToken(token);
      RecordWidth();
      break;
    case elem_idx::tblLayout:
      while (NextAttribute()) {
        // The attribute must share the element's own namespace, a stricter test than the one for
        // jc.
        if (m_cursor.attributeIndex != attr_idx::type || m_cursor.namespaceIndex != NamespaceIndex()) {
          continue;
        }
        RecordTokenValue(token, props::IndexOf(props::kTableLayout, m_cursor.value));
        break;
      }
      break;
    case elem_idx::tblLook:
      RecordTokenValue(token, static_cast<std::int32_t>(ReadTblLook()));
      break;
    case elem_idx::tblStyleColBandSize:
    case elem_idx::tblStyleRowBandSize:
      // Zero and negative band sizes leave no token at all.
      if (ReadIntVal(1) && m_intValue > 0) RecordTokenValue(token, m_intValue);
      break;
    default:
      break;
  }
}

void CFImport::StartRecordTableRowProperties() {
  if (!IsWordNamespace(NamespaceIndex())) return;
  const std::int32_t token = ElementTokenOf();
  switch (ElementIndex()) {
    case elem_idx::cantSplit:
    case elem_idx::tblHeader:
      RecordTokenValue(token, ReadOnOffVal() ? 1 : 0);
      break;
    case elem_idx::gridAfter:
    case elem_idx::gridBefore:
      if (ReadIntVal(0)) RecordTokenValue(token, m_intValue);
      break;
    case elem_idx::jc:
      if (FindAttribute(attr_idx::val)) {
        RecordTokenValue(token, props::IndexOf(props::kJustification, m_cursor.value));
      }
      break;
    case elem_idx::trHeight:
      RecordToken(token);
      while (NextAttribute()) {
        if (!IsWordNamespace(m_cursor.namespaceIndex)) continue;
        if (m_cursor.attributeIndex == attr_idx::hRule) {
          RecordTokenValue(AttributeTokenOf(), props::IndexOf(props::kHeightRule, m_cursor.value));
        } else if (m_cursor.attributeIndex == attr_idx::val) {
          std::uint32_t value = 0;
          // A height that cannot be parsed is still recorded, as 0.
          if (!ParseTwipsMeasure(m_cursor.value, value)) value = 0;
          // Capping before the cast keeps large heights positive: 3000000000 is recorded as
          // 2147483647.
          RecordTokenValue(AttributeTokenOf(),
                           static_cast<std::int32_t>(std::min<std::uint32_t>(value, INT32_MAX)));
        }
      }
      EndRecordedElement();
      break;
    case elem_idx::wAfter:
    case elem_idx::wBefore:
      RecordToken(token);
      RecordWidth();
      break;
    default:
      break;
  }
}

void CFImport::StartRecordTableCellProperties() {
  if (!IsWordNamespace(NamespaceIndex())) return;
  const std::int32_t token = ElementTokenOf();
  switch (ElementIndex()) {
    case elem_idx::gridSpan:
      // Unlike the band sizes, the span is recorded without a check on its sign.
      if (ReadIntVal(1)) RecordTokenValue(token, m_intValue);
      break;
    case elem_idx::hMerge:
    case elem_idx::vMerge:
      // A merge element without a val attribute records nothing.
      if (FindAttribute(attr_idx::val)) RecordTokenValue(token, props::IndexOf(props::kMerge, m_cursor.value));
      break;
    case elem_idx::shd:
      RecordShading();
      break;
    case elem_idx::tcBorders:
      RecordNested(&CFImport::RecordBorderSide);
      break;
    case elem_idx::tcMar:
      RecordNested(&CFImport::RecordMarginSide);
      break;
    case elem_idx::tcW:
      RecordToken(token);
      RecordWidth();
      break;
    case elem_idx::vAlign:
      if (FindAttribute(attr_idx::val)) {
        RecordTokenValue(token, props::IndexOf(props::kCellAlignment, m_cursor.value));
      }
      break;
    default:
      break;
  }
}
