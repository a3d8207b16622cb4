// Theme parts for fixtures: a colour scheme with accent1 4F81BD and dk1/lt1
// as system colours, a font scheme with latin faces "Major Face" and "Minor
// Face" and empty ea and cs typefaces, and a format scheme with three fill
// styles (one a gradient), two background fills and three lines.
#pragma once

#include <string>
#include <string_view>

namespace qztest {

inline constexpr const char* kDrawingNs = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr const char* kStrictDrawingNs = "http://purl.oclc.org/ooxml/drawingml/main";

// The a:clrScheme element.
std::string SampleColorScheme();
// A whole theme part; `formatScheme` replaces the sample a:fmtScheme when
// given.
std::string SampleTheme(std::string_view ns = kDrawingNs, const std::string* formatScheme = nullptr);

}  // namespace qztest
