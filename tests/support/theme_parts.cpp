/*
 * Builds the XML text of a small theme part from fixed strings. SampleTheme wraps the colour
 * scheme from SampleColorScheme, a font scheme and a format scheme in one document, and the caller
 * chooses the namespace and may replace the format scheme.
 */
#include "support/theme_parts.h"

namespace qztest {

// The `a:` prefix is not declared here, so the fragment parses only inside an element that binds
// it, as SampleTheme does. The cached 123456 of dk1 is not black, which lets a test tell whether
// lastClr was used.
std::string SampleColorScheme() {
  return "<a:clrScheme name=\"Sample\">"
         "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"123456\"/></a:dk1>"
         "<a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1>"
         "<a:dk2><a:srgbClr val=\"1F497D\"/></a:dk2>"
         "<a:lt2><a:srgbClr val=\"EEECE1\"/></a:lt2>"
         "<a:accent1><a:srgbClr val=\"4F81BD\"/></a:accent1>"
         "<a:accent2><a:srgbClr val=\"C0504D\"/></a:accent2>"
         "<a:accent3><a:srgbClr val=\"9BBB59\"/></a:accent3>"
         "<a:accent4><a:srgbClr val=\"8064A2\"/></a:accent4>"
         "<a:accent5><a:srgbClr val=\"4BACC6\"/></a:accent5>"
         "<a:accent6><a:srgbClr val=\"F79646\"/></a:accent6>"
         "<a:hlink><a:srgbClr val=\"0000FF\"/></a:hlink>"
         "<a:folHlink><a:srgbClr val=\"800080\"/></a:folHlink>"
         "</a:clrScheme>";
}

// A null `formatScheme` selects the built-in one; a pointer to an empty string leaves the element
// out altogether. `ns` goes into the attribute unescaped.
std::string SampleTheme(std::string_view ns, const std::string* formatScheme) {
  // The entries differ on purpose in completeness: line widths of 9525, 25400 and 38100 EMU are
  // 0.75, 2 and 3 points, and the last line has no fill. phClr stands for the colour given by
  // whatever refers to the style, while the first line names accent1 directly. The angle 16200000
  // is 270 degrees in 60000ths.
  const std::string sampleFormat =
      "<a:fmtScheme name=\"Sample\"><a:fillStyleLst>"
      "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
      "<a:gradFill rotWithShape=\"1\"><a:gsLst>"
      "<a:gs pos=\"0\"><a:schemeClr val=\"phClr\"><a:tint val=\"50000\"/></a:schemeClr></a:gs>"
      "<a:gs pos=\"100000\"><a:schemeClr val=\"phClr\"><a:shade val=\"30000\"/></a:schemeClr></a:gs>"
      "</a:gsLst><a:lin ang=\"16200000\" scaled=\"1\"/></a:gradFill>"
      "<a:noFill/>"
      "</a:fillStyleLst>"
      "<a:lnStyleLst>"
      "<a:ln w=\"9525\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill>"
      "<a:schemeClr val=\"accent1\"><a:shade val=\"95000\"/></a:schemeClr></a:solidFill>"
      "<a:prstDash val=\"solid\"/></a:ln>"
      "<a:ln w=\"25400\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln>"
      "<a:ln w=\"38100\"/>"
      "</a:lnStyleLst>"
      "<a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst>"
      "<a:bgFillStyleLst>"
      "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
      "<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"/></a:gs></a:gsLst>"
      "<a:path path=\"circle\"><a:fillToRect l=\"50000\" t=\"-80000\" r=\"50000\" "
      "b=\"180000\"/></a:path></a:gradFill>"
      "</a:bgFillStyleLst></a:fmtScheme>";
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                     "<a:theme xmlns:a=\"") +
         std::string(ns) + "\" name=\"Sample\"><a:themeElements>" + SampleColorScheme() +
         "<a:fontScheme name=\"Sample\">"
         "<a:majorFont><a:latin typeface=\"Major Face\"/><a:ea typeface=\"\"/>"
         "<a:cs typeface=\"\"/><a:font script=\"Jpan\" typeface=\"Script Face\"/></a:majorFont>"
         "<a:minorFont><a:latin typeface=\"Minor Face\" pitchFamily=\"34\" charset=\"0\"/>"
         "<a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:minorFont>"
         "</a:fontScheme>" +
         (formatScheme != nullptr ? *formatScheme : sampleFormat) +
         "</a:themeElements><a:objectDefaults/><a:extraClrSchemeLst/></a:theme>";
}

}  // namespace qztest
