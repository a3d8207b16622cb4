// Hyperlinks on export: link fields of kinds 1 (a target, optionally with
// "#" and an anchor) and 2 (an anchor) are written as complex HYPERLINK
// fields.  A target is only text: it is made relative to the document where
// it can be and written into the instruction, never opened.
#include "export/cfexport.h"
#include "fields/field_scan.h"
#include "hostdoc/records.h"
#include "runtime/error.h"

namespace {

// The text in double quotes, every backslash doubled.
void AppendQuoted(std::u16string text, std::u16string& out) {
  DoubleBackslashes(text);
  out.push_back(u'"');
  out.append(text);
  out.push_back(u'"');
}

}  // namespace

void CFExport::WriteHyperlinkField(CDomNode* node, const FE_FIELD_RECORD& record) {
  const std::u16string units = record.Units();
  // The link is the text up to its NUL; data without one is no link.
  const std::size_t length = units.find(u'\0');
  if (length == 0 || length == std::u16string::npos) return;
  const std::u16string_view data = std::u16string_view(units).substr(0, length);
  std::u16string target;
  std::u16string anchor;
  if (data.front() == u'#') {
    anchor.assign(data.substr(1));
    if (anchor.empty()) return;
  } else if (record.kind == hb::kFieldLinkAnchor) {
    anchor.assign(data);
  } else {
    target.assign(data);
    if (!MakeRelativeLinkPath(documentPath_, target, 0)) return;
    const std::size_t hash = target.find(u'#');
    if (hash != std::u16string::npos) {
      anchor = target.substr(hash + 1);
      target.resize(hash);
    }
  }
  flags_ |= kComplexField;
  WriteFieldChar(node, u"begin");
  std::u16string instruction = u"HYPERLINK";
  if (!target.empty()) {
    instruction.push_back(u' ');
    AppendQuoted(std::move(target), instruction);
  }
  if (!anchor.empty()) {
    instruction.append(u" \\l ");
    AppendQuoted(std::move(anchor), instruction);
  }
  if (!WriteInstrText(node, instruction)) ThrowFilterError(flt::error::kGeneralFailure);
  WriteFieldSeparate(node);
}
