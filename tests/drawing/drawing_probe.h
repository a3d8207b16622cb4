// An importer that reads DrawingML fragments with a chosen root handler, so
// that colours, fills, lines and themes can be read without a package.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/ooxml_model.h"
#include "drawing/theme.h"
#include "import/cfimport.h"
#include "support/theme_parts.h"

namespace drawingtest {

inline constexpr const char* kA = qztest::kDrawingNs;
inline constexpr const char* kAStrict = qztest::kStrictDrawingNs;
inline constexpr const char* kR =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

class DrawingProbe : public CFImport {
 public:
  DrawingProbe();
  // An importer over a package in memory.
  explicit DrawingProbe(const std::vector<std::uint8_t>& package);

  // The stages of the import up to the theme: the package index, the font
  // table and the theme.  Returns the result code.
  std::int32_t RunToTheme();

  // Parses `xml`; its root element goes to `root`.  Returns the result code
  // (0 when the parse returned).
  std::int32_t Parse(std::string_view xml, ElementHandler root);

  // Root handlers: the root is a colour target for `color`, a fill choice
  // for `fill`, an a:ln for `line`, a theme (finished as the import
  // finishes one).
  void RootColor() { EnterColorTarget(&color); }
  void RootFill() { ReadFillChoice(fill); }
  void RootLine() { ReadShapeLine(line); }

  // Reads `xml` as the whole content of a colour target (the root a:solidFill
  // is added around it).
  ooxml::CDrawingColor Color(std::string_view content);
  // Reads a theme part's XML as ReadTheme does.
  std::int32_t ReadThemeXml(std::string_view xml);

  FI_THEME& ThemeState() { return m_theme; }
  std::int32_t ThemeFont(std::int32_t slot) const { return m_themeFonts[slot]; }

  ooxml::CDrawingColor color;
  ooxml::CFillProperties fill;
  ooxml::CLineProperties line;

 private:
  std::vector<std::uint8_t> m_package;
  std::uint64_t m_cell = 1800;
  HB_FILTER_SETTINGS m_settingsRecord;
};

using qztest::SampleTheme;

}  // namespace drawingtest
