// Shared fixtures of the importer tests: packages built from a map of part
// name to XML, and an importer with probe handlers that log what the stacks
// call.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "hostdoc/records.h"
#include "import/cfimport.h"
#include "support/zip_builder.h"

namespace qzimport {

inline constexpr const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr const char* kWStrict = "http://purl.oclc.org/ooxml/wordprocessingml/main";

using PartMap = std::map<std::string, std::string>;

// The parts of a minimal valid package whose main document has `body` as the
// content of its w:body.
PartMap MinimalParts(std::string_view body = "");
std::vector<std::uint8_t> BuildPackage(const PartMap& parts);

// An importer whose handlers log the events of the stacks.  Elements are
// taken by local name: "p" is accepted with an end handler, "b" skipped with
// an end handler, "t" passed through, "i" ignored, "u" accepted with an end
// handler that raises code 7, "tab" accepted and requests a capture; every
// other element is accepted like "p".
class ProbeImport : public CFImport {
 public:
  ProbeImport();
  // An importer over a package in memory (its size given in the settings).
  explicit ProbeImport(const std::vector<std::uint8_t>& package);

  // Parses XML text with the probe root handler under the given part state;
  // returns the result code (0 when the parse returned).
  std::int32_t Parse(std::string_view xml, std::int32_t partState = kStateContentPass);
  // An importer over the six arguments as a host passes them.
  ProbeImport(HGLOBAL input, HANDLE file, const void* memory, std::uint64_t* io, void* settings);

  // Runs the driver's first stages: Init and the package index.
  std::int32_t RunIndex();
  // Both passes over a stored text box.
  std::int32_t ReadStored(const std::u16string& xml);
  std::int32_t RunHeadersFooters();
  // Both passes over the main document.
  std::int32_t RunMainDocument();

  void ProbeRoot();
  void ProbeChild();
  void ProbeEnd();
  void ProbeThrowingEnd();
  void ProbeAttributes();
  void ProbeText(const char16_t* text, std::uint32_t length);

  std::vector<std::string> log;
  std::u16string text;
  // Attribute log: "token=value" per attribute handed out.
  std::vector<std::string> attributes;
  bool logAttributes = false;
  // Prefix resolution of the first attribute of "p", when set.
  std::int32_t resolvedPrefix = -3;
  // Result of the value reader run on "tblLook", "cnfStyle", "color" or "sz".
  std::int64_t readerResult = -99;
  bool readerFound = false;
  // FindParentElement seen from the last "pict".
  std::int32_t pictParent = -5;
  std::int32_t pictDirectParent = -5;

  using CFImport::m_cursor;
  using CFImport::m_flags;
  using CFImport::m_parseFlags;
  using CFImport::m_partState;
  using CFImport::m_storyKind;

 private:
  std::string Name() const;
  std::vector<std::uint8_t> m_package;
  std::uint64_t m_cell = 1800;
  HB_FILTER_SETTINGS m_settingsRecord;
};

std::string Utf8(std::u16string_view text);

}  // namespace qzimport
