// Loads the input as a content control's stored XML (bytes widened one to
// one, so seeds stay readable), replays the token stream under a body and
// saves the part, which must read back as well-formed XML.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fields/sdt_properties.h"
#include "runtime/error.h"
#include "xml/dom.h"
#include "xml/name_tables.h"
#include "xml/sax_reader.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

constexpr char16_t kW[] = u"http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr char16_t kW14[] = u"http://schemas.microsoft.com/office/word/2010/wordml";
constexpr char16_t kW15[] = u"http://schemas.microsoft.com/office/word/2012/wordml";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::u16string xml(data, data + size);
  fld::SdtTokenStream stream;
  std::int32_t kind = 0;
  const bool loaded = fld::LoadSdtXml(xml, stream, kind);
  Check(loaded == stream.Ready());
  if (!loaded) {
    Check(kind == -1 && stream.Empty());
    return 0;
  }
  auto tree = CLumDomTree::Create(nullptr);
  const FR_NAMESPACE ns[] = {{kW, u"w"}, {kW14, u"w14"}, {kW15, u"w15"}};
  tree->CreateRoot(elem_idx::body, u"w", kW, ns);
  CDomNode* sdt = nullptr;
  Check(stream.ReplaySdtTokens(tree->Root(), &sdt));
  Check(sdt != nullptr && sdt->element->qName() == u"w:sdt");
  tree->Root()->Finish();
  std::unique_ptr<xml::DomStream> saved;
  tree->SaveToStream(saved);
  xml::SaxReader reader;
  Check(reader.Parse(saved->bytes.data(), saved->bytes.size()) == xml::SaxResult::kOk);
  return 0;
}
