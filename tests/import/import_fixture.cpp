/*
 * Builds small packages in memory and drives the importer over them stage by stage, turning
 * exceptions into result codes that a test can compare. A part map becomes zip bytes, which an
 * importer takes as its memory input; RunIndex then has to succeed before the main document can be
 * read. Parse needs no package: it installs a root handler that pushes the child handler, which
 * pushes itself again for deeper elements. What the handlers see is left in public members for the
 * test to inspect.
 */
#include "import_fixture.h"

#include "runtime/error.h"
#include "runtime/frame.h"
#include "xml/name_tables.h"
#include "platform/text.h"
#include "xml/tokens.h"

namespace qzimport {

std::string Utf8(std::u16string_view text) { return plat::Utf16ToUtf8(text); }

PartMap MinimalParts(std::string_view body) {
  PartMap parts;
  parts["[Content_Types].xml"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
      "</Types>";
  parts["_rels/.rels"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
      "relationships/officeDocument\" Target=\"word/document.xml\"/>"
      "</Relationships>";
  // The body is inserted as it stands, so it must be well-formed XML; it can use the w prefix
  // declared here.
  parts["word/document.xml"] = std::string("<?xml version=\"1.0\"?><w:document xmlns:w=\"") + kW +
                               "\"><w:body>" + std::string(body) + "</w:body></w:document>";
  return parts;
}

std::vector<std::uint8_t> BuildPackage(const PartMap& parts) {
  qztest::ZipBuilder builder;
  // The map hands out its parts in byte order of their names, so for the minimal package
  // [Content_Types].xml comes first, then _rels/.rels, then word/document.xml.
  for (const auto& [name, xml] : parts) builder.Add(name, xml);
  return builder.Build();
}

// There is no input to run Init on, so the parsing state is set up directly and Parse can be
// called at once.
ProbeImport::ProbeImport() : CFImport(nullptr, INVALID_HANDLE_VALUE, nullptr, nullptr, nullptr, nullptr) {
  InitParsing();
}

ProbeImport::ProbeImport(const std::vector<std::uint8_t>& package)
    : CFImport(nullptr, INVALID_HANDLE_VALUE, nullptr, &m_cell, &m_settingsRecord, nullptr),
      m_package(package) {
  // Set here and not passed to the base constructor, because the base is built before m_package
  // exists. It points into the object's own copy, so the caller's vector may be a temporary.
  m_memory = m_package.data();
  m_settingsRecord.wVersion = 1800;
  m_settingsRecord.dwInputSize = static_cast<DWORD>(m_package.size());
}

std::int32_t ProbeImport::Parse(std::string_view xmlText, std::int32_t partState) {
  try {
    m_partState = partState;
    // The handler type belongs to the base class, and a pointer to a derived member does not
    // convert to it implicitly.
    InstallRootHandler(static_cast<ElementHandler>(&ProbeImport::ProbeRoot));
    ParseXml(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(xmlText.data()),
                                           xmlText.size()));
    return 0;
  } catch (...) {
    return flt::CurrentExceptionCode();
  }
}

ProbeImport::ProbeImport(HGLOBAL input, HANDLE file, const void* memory, std::uint64_t* io,
                         void* settings)
    : CFImport(input, file, memory, io, settings, nullptr) {}

std::int32_t ProbeImport::ReadStored(const std::u16string& xml) {
  try {
    ReadStoredTextBox(xml);
    return 0;
  } catch (...) {
    return flt::CurrentExceptionCode();
  }
}

std::int32_t ProbeImport::RunHeadersFooters() {
  try {
    ReadHeadersFooters();
    return 0;
  } catch (...) {
    return flt::CurrentExceptionCode();
  }
}

std::int32_t ProbeImport::RunMainDocument() {
  try {
    // The passes run in this order on one importer; if the pre-scan throws, the content pass is
    // not run and the pre-scan's code is returned.
    ReadMainDocument(kStatePreScan);
    ReadMainDocument(kStateContentPass);
    return 0;
  } catch (...) {
    return flt::CurrentExceptionCode();
  }
}

std::int32_t ProbeImport::RunIndex() {
  try {
    // Resolving the parts comes last because it builds on the content types and relationships read
    // before it. The first stage that throws decides the code.
    Init();
    ReadContentTypes();
    ReadPackageRelationships();
    ResolveParts();
    return 0;
  } catch (...) {
    return flt::CurrentExceptionCode();
  }
}

std::string ProbeImport::Name() const {
  const char16_t* name = ElementName(ElementIndex());
  return name ? Utf8(name) : std::string("?");
}

void ProbeImport::ProbeRoot() {
  log.push_back("root:" + Name());
  ProbeAttributes();
  PushHandler(static_cast<ElementHandler>(&ProbeImport::ProbeChild));
}

void ProbeImport::ProbeAttributes() {
  // Reading the attributes also records the element's declarations.
  bool first = true;
  // Runs until no attribute is left even when logging is off, since stopping early would leave
  // declarations unrecorded.
  while (NextAttribute()) {
    // A test asks for this by setting resolvedPrefix to -2; the default -3 leaves it off. The
    // result replaces the -2, so normally only one element is resolved.
    if (first && resolvedPrefix == -2) {
      std::size_t pos = 0;
      resolvedPrefix = ResolveQNamePrefix(pos);
    }
    first = false;
    if (!logAttributes) continue;
    const char16_t* name = AttributeName(m_cursor.attributeIndex);
    attributes.push_back(std::to_string(m_cursor.namespaceIndex) + ":" +
                         (name ? Utf8(name) : std::string("?")) + "=" + Utf8(m_cursor.value));
  }
}

void ProbeImport::ProbeChild() {
  const std::string name = Name();
  log.push_back("start:" + name + "@" + std::to_string(Depth()) + "#" +
                std::to_string(ElementOrdinal()));
  if (name == "tblLook") {
    readerResult = static_cast<std::int64_t>(ReadTblLook());
  } else if (name == "cnfStyle") {
    readerResult = static_cast<std::int64_t>(ReadCnfStyle());
  } else if (name == "color") {
    // A marker value: if the reader finds no colour and leaves the variable alone, the test sees
    // 0xABCDEF again. The 77 below serves the same purpose for the integer reader.
    COLORREF color = 0xABCDEF;
    readerFound = ReadColorVal(color);
    readerResult = color;
  } else if (name == "sz") {
    m_intValue = 77;
    readerFound = ReadIntVal(-1);
    readerResult = m_intValue;
  }
  ProbeAttributes();
  if (name == "pict") {
    pictParent = FindParentElement(false);
    pictDirectParent = FindParentElement(true);
  }
  const auto child = static_cast<ElementHandler>(&ProbeImport::ProbeChild);
  const auto end = static_cast<ElementHandler>(&ProbeImport::ProbeEnd);
  if (name == "b") {
    SkipElement(end);
  } else if (name == "t") {
    PassThroughElement();
  } else if (name == "i") {
    // ignored
  } else if (name == "u") {
    PushHandlerPair(child, static_cast<ElementHandler>(&ProbeImport::ProbeThrowingEnd));
  } else if (name == "tab" || name == "sdt" || name == "txbxContent") {
    // A w:sdt captured here stands for a block-level control.
    if (name == "sdt" && m_sdt.nesting == 0) m_sdt.level = kSdtLevelBlock;
    m_parseFlags |= kParseCaptureRequest;
    PushHandlerPair(child, end);
  } else if (name == "instrText") {
    CaptureElementText(&text, end);
  } else {
    // The child handler is pushed again, so the same choice by name applies at every depth.
    PushHandlerPair(child, end);
  }
}

void ProbeImport::ProbeEnd() { log.push_back("end:" + Name()); }

// Thrown in the middle of a parse, the code comes out as the return value of Parse.
void ProbeImport::ProbeThrowingEnd() { ThrowFilterError(7); }

void ProbeImport::ProbeText(const char16_t* t, std::uint32_t length) { text.append(t, length); }

}  // namespace qzimport
