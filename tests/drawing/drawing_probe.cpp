/*
 * Feeds XML text or a package held in memory to the importer and turns whatever is thrown into a
 * result code. Parse is the common route for fragments: Color and ReadThemeXml both go through it
 * after preparing the state their handlers fill. RunToTheme works on the package instead, running
 * the import stages in order.
 */
#include "drawing_probe.h"

#include <span>

#include "runtime/frame.h"

namespace drawingtest {

DrawingProbe::DrawingProbe()
    : CFImport(nullptr, INVALID_HANDLE_VALUE, nullptr, nullptr, nullptr, nullptr) {
  InitParsing();
}

DrawingProbe::DrawingProbe(const std::vector<std::uint8_t>& package)
    : CFImport(nullptr, INVALID_HANDLE_VALUE, nullptr, &m_cell, &m_settingsRecord, nullptr),
      m_package(package) {
  // The importer reads from the probe's own copy, so the caller's vector need not outlive the
  // constructor.
  m_memory = m_package.data();
  m_settingsRecord.wVersion = 1800;
  m_settingsRecord.dwInputSize = static_cast<DWORD>(m_package.size());
}

std::int32_t DrawingProbe::RunToTheme() {
  try {
    Init();
    ReadContentTypes();
    ReadPackageRelationships();
    ResolveParts();
    ReadFontTable();
    ReadTheme();
    return 0;
  } catch (...) {
    return flt::CurrentExceptionCode();
  }
}

std::int32_t DrawingProbe::Parse(std::string_view xml, ElementHandler root) {
  try {
    m_partState = kStateTheme;
    InstallRootHandler(root);
    ParseXml(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(xml.data()),
                                           xml.size()));
    return 0;
  } catch (...) {
    return flt::CurrentExceptionCode();
  }
}

ooxml::CDrawingColor DrawingProbe::Color(std::string_view content) {
  color = ooxml::CDrawingColor{};
  const std::string xml = std::string("<a:solidFill xmlns:a=\"") + kA + "\">" +
                          std::string(content) + "</a:solidFill>";
  Parse(xml, static_cast<ElementHandler>(&DrawingProbe::RootColor));
  return color;
}

std::int32_t DrawingProbe::ReadThemeXml(std::string_view xml) {
  // Resets the slots so that fonts from an earlier theme cannot show through in this one.
  for (std::int32_t& slot : m_themeFonts) slot = m_defaultFont;
  const std::int32_t code = Parse(xml, &CFImport::StartTheme);
  if (code == 0) FinishTheme();
  return code;
}

}  // namespace drawingtest
