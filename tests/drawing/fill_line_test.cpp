// Fill choices and lines read into the DrawingML model.
#include <gtest/gtest.h>

#include <string>

#include "drawing/ooxml_names.h"
#include "drawing_probe.h"
#include "xml/name_tables.h"

namespace drawingtest {
namespace {

using namespace ooxml;

std::string WithNs(std::string_view xml) {
  // Puts the DrawingML and relationship declarations on the root element.
  const std::size_t end = xml.find_first_of(" />");
  // The root's name ends at the first space, slash or closing bracket, and the declarations go in
  // just before it, so existing attributes and a self-closing end stay intact. Text with none of
  // these characters makes the second substr throw.
  return std::string(xml.substr(0, end)) + " xmlns:a=\"" + kA + "\" xmlns:r=\"" + kR + "\"" +
         std::string(xml.substr(end));
}

// The result refers to the probe's own member, so the probe must outlive it. Neither this helper
// nor Parse clears the model, which is why each case starts with a fresh probe.
const CLineProperties& ReadLine(DrawingProbe& probe, std::string_view xml) {
  EXPECT_EQ(probe.Parse(WithNs(xml), static_cast<ElementHandler>(&DrawingProbe::RootLine)), 0);
  return probe.line;
}

const CFillProperties& ReadFill(DrawingProbe& probe, std::string_view xml) {
  EXPECT_EQ(probe.Parse(WithNs(xml), static_cast<ElementHandler>(&DrawingProbe::RootFill)), 0);
  return probe.fill;
}

TEST(Line, AttributesAndChildren) {
  DrawingProbe probe;
  const CLineProperties& line = ReadLine(
      probe,
      "<a:ln w=\"12700\" cap=\"rnd\" cmpd=\"dbl\" algn=\"in\"><a:solidFill><a:srgbClr "
      "val=\"00FF00\"/></a:solidFill><a:prstDash val=\"dash\"/><a:round/>"
      "<a:headEnd type=\"triangle\" w=\"lg\" len=\"sm\"/><a:tailEnd type=\"bogus\"/></a:ln>");
  EXPECT_EQ(line.w, 12700);
  EXPECT_EQ(line.cap, 1);
  // Enumerated values are stored as indexes, so 0 is a real match, here for dbl and below for the
  // dash; an unknown name such as the tail end's bogus gives -1.
  EXPECT_EQ(line.cmpd, 0);
  EXPECT_EQ(line.algn, 1);
  EXPECT_EQ(line.fill.kind, elem_idx::solidFill);
  EXPECT_EQ(line.fill.solid->resolved, 0x0000FF00u);
  EXPECT_EQ(line.dash.kind, elem_idx::prstDash);
  EXPECT_EQ(line.dash.preset, 0);
  EXPECT_EQ(line.join.kind, elem_idx::round);
  EXPECT_EQ(line.headEnd.type, 5);
  EXPECT_EQ(line.headEnd.w, 0);
  EXPECT_EQ(line.headEnd.len, 2);
  EXPECT_EQ(line.tailEnd.type, -1);
}

TEST(Line, EdgeCases) {
  {
    DrawingProbe probe;
    const CLineProperties& line = ReadLine(probe, "<a:ln w=\"30000000\" cap=\"none\"/>");
    EXPECT_EQ(line.w, kUnsetInt);  // above 20116800
    EXPECT_EQ(line.cap, -1);
  }
  {
    DrawingProbe probe;
    const CLineProperties& line = ReadLine(probe, "<a:ln><a:prstDash/><a:miter/></a:ln>");
    // Without a val attribute the dash is not recorded at all, whereas the unknown name in the
    // next case sets the kind and leaves only the preset at -1.
    EXPECT_EQ(line.dash.kind, -1);
    EXPECT_EQ(line.join.kind, elem_idx::miter);
    // A missing limit stays at -1, which keeps it distinct from an invalid one.
    EXPECT_EQ(line.join.miterLimit, -1);
  }
  {
    DrawingProbe probe;
    const CLineProperties& line =
        ReadLine(probe, "<a:ln><a:prstDash val=\"wiggly\"/><a:miter lim=\"x\"/></a:ln>");
    EXPECT_EQ(line.dash.kind, elem_idx::prstDash);
    EXPECT_EQ(line.dash.preset, -1);
    EXPECT_EQ(line.join.miterLimit, 0);  // an invalid limit stores 0
  }
  {
    // A picture fill and a group fill are not line fills.
    DrawingProbe probe;
    const CLineProperties& line = ReadLine(
        probe, "<a:ln><a:blipFill><a:blip r:embed=\"rId1\"/></a:blipFill><a:grpFill/></a:ln>");
    EXPECT_EQ(line.fill.kind, -1);
  }
  {
    DrawingProbe probe;
    const CLineProperties& line = ReadLine(
        probe,
        "<a:ln><a:custDash><a:ds d=\"400000\" sp=\"300000\"/><a:ds/><a:ds d=\"-5\"/></a:custDash>"
        "<a:miter lim=\"800000\"/><a:bevel/></a:ln>");
    EXPECT_EQ(line.dash.kind, elem_idx::custDash);
    // The size is asserted because the lines below index the list. A stop without attributes still
    // counts as an entry, and both its missing length and the negative one of the third stop read
    // as 0.
    ASSERT_EQ(line.dash.stops->stops.size(), 3u);
    EXPECT_EQ(line.dash.stops->stops[0].d, 400000);
    EXPECT_EQ(line.dash.stops->stops[0].sp, 300000);
    EXPECT_EQ(line.dash.stops->stops[1].d, 0);
    EXPECT_EQ(line.dash.stops->stops[2].d, 0);
    // The last join decides the kind, but the limit stored by the earlier miter is not cleared.
    EXPECT_EQ(line.join.kind, elem_idx::bevel);
    EXPECT_EQ(line.join.miterLimit, 800000);
  }
  {
    DrawingProbe probe;
    const CLineProperties& line = ReadLine(
        probe,
        "<a:ln><a:pattFill prst=\"dkHorz\"><a:fgClr><a:srgbClr val=\"010203\"/></a:fgClr></a:pattFill>"
        "<a:gradFill flip=\"y\"><a:gsLst><a:gs pos=\"200000\"><a:srgbClr val=\"FFFFFF\"/></a:gs>"
        "</a:gsLst></a:gradFill></a:ln>");
    EXPECT_EQ(line.fill.kind, elem_idx::gradFill);
    ASSERT_TRUE(line.fill.pattern);  // the earlier fill stays attached
    // Colours resolve with red in the lowest byte, so 010203 becomes 0x00030201.
    EXPECT_EQ(line.fill.pattern->fgClr.resolved, 0x00030201u);
    EXPECT_EQ(line.fill.gradient->flip, 3);
    EXPECT_EQ(line.fill.gradient->stops->stops[0]->pos, -1);  // out of range
  }
}

TEST(Fill, ChoicesCreateTheirObjects) {
  {
    DrawingProbe probe;
    const CFillProperties& fill =
        ReadFill(probe, "<a:solidFill><a:srgbClr val=\"123456\"/></a:solidFill>");
    EXPECT_EQ(fill.kind, elem_idx::solidFill);
    // The bytes 12, 34, 56 come out reversed because red is lowest; a value with equal red and
    // blue would not reveal a swapped order.
    EXPECT_EQ(fill.solid->resolved, 0x00563412u);
  }
  {
    DrawingProbe probe;
    const CFillProperties& fill = ReadFill(
        probe,
        "<a:gradFill rotWithShape=\"maybe\"><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"000000\"/>"
        "</a:gs><a:gs pos=\"100000\"><a:srgbClr val=\"FFFFFF\"/></a:gs></a:gsLst>"
        "<a:lin ang=\"-1\"/><a:tileRect l=\"-5000\"/></a:gradFill>");
    EXPECT_EQ(fill.kind, elem_idx::gradFill);
    const CGradientFillProperties& g = *fill.gradient;
    EXPECT_EQ(g.rotWithShape, 1);  // preset true kept
    EXPECT_EQ(g.stops->stops.size(), 2u);
    EXPECT_EQ(g.stops->stops[1]->resolved, 0x00FFFFFFu);
    EXPECT_EQ(g.shade->kind, elem_idx::lin);
    EXPECT_EQ(g.shade->linAngle, 0);  // an invalid angle stores 0
    // An absent attribute leaves the field unset, unlike the invalid angle above, which overwrites
    // it with 0.
    EXPECT_EQ(g.shade->linScaled, kUnsetInt);
    EXPECT_EQ(g.tileRect.l, -5000);
    EXPECT_EQ(g.tileRect.r, 0);  // given rectangles start from 0, 0, 0, 0
    EXPECT_EQ(g.flip, -1);
  }
  {
    DrawingProbe probe;
    const CFillProperties& fill = ReadFill(
        probe,
        "<a:blipFill><a:blip r:embed=\"rId3\" r:link=\"rId4\"><a:alphaModFix amt=\"5\"/></a:blip>"
        "<a:srcRect/><a:stretch><a:fillRect t=\"1000\"/></a:stretch></a:blipFill>");
    const CBlipFillProperties& p = *fill.picture;
    EXPECT_EQ(fill.kind, elem_idx::blipFill);
    EXPECT_EQ(p.blip->embed, u"rId3");
    EXPECT_EQ(p.blip->link, u"rId4");
    // An empty srcRect still counts as given, so its sides are 0.
    EXPECT_EQ(p.srcRect.l, 0);
    EXPECT_EQ(p.tile.fillMode, elem_idx::stretch);
    EXPECT_EQ(p.tile.fillRect.t, 1000);
    // Picture fills have no preset here, while a gradient's rotWithShape starts as true.
    EXPECT_EQ(p.rotWithShape, kUnsetInt);
  }
  {
    DrawingProbe probe;
    const CFillProperties& fill =
        ReadFill(probe, "<a:blipFill><a:tile tx=\"12700\" ty=\"x\" sx=\"y\" algn=\"mid\"/></a:blipFill>");
    const CBlipTile& tile = fill.picture->tile;
    EXPECT_EQ(tile.tx, 12700);
    EXPECT_EQ(tile.ty, 0);  // read straight into the field
    EXPECT_EQ(tile.sx, 0);
    // Three outcomes meet in this tile: invalid numbers in ty and sx become 0, the absent sy stays
    // unset, and the unknown alignment name gives -1.
    EXPECT_EQ(tile.sy, kUnsetInt);
    EXPECT_EQ(tile.algn, -1);
  }
  {
    DrawingProbe probe;
    const CFillProperties& fill = ReadFill(probe, "<a:pattFill prst=\"zigZag\"/>");
    EXPECT_EQ(fill.pattern->prst, 53);
    // With no foreground child the colour keeps the kind -1, although the pattern object itself
    // exists.
    EXPECT_EQ(fill.pattern->fgClr.kind, -1);
  }
  {
    DrawingProbe probe;
    const CFillProperties& fill = ReadFill(probe, "<a:effectLst/>");
    EXPECT_EQ(fill.kind, -1);
    // An element that is no fill choice leaves both the kind and the handled flag untouched, so a
    // caller can tell that nothing consumed it.
    EXPECT_EQ(probe.ParseFlags() & CFImport::kParseHandled, 0u);
  }
}

TEST(Fill, TwoChoicesKeepBothObjects) {
  DrawingProbe probe;
  const std::string xml = WithNs(
      "<a:spPr><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill><a:gradFill/></a:spPr>");
  // The root here is only a container. Its handler installs Child for the elements inside, so both
  // fills are read in turn into the same model, which a fill as root could not show.
  struct Reader : DrawingProbe {
    void Root() { PushHandler(static_cast<ElementHandler>(&Reader::Child)); }
    void Child() { ReadFillChoice(fill); }
  } reader;
  // The handler is a member of Reader cast to the base's pointer type, so it may only be run on a
  // Reader object, not on a plain DrawingProbe.
  ASSERT_EQ(reader.Parse(xml, static_cast<ElementHandler>(&Reader::Root)), 0);
  EXPECT_EQ(reader.fill.kind, elem_idx::gradFill);
  // The second choice changes the kind but does not release the first object, so code using the
  // model must go by the kind and not by which pointers are set.
  ASSERT_TRUE(reader.fill.solid);
  EXPECT_EQ(reader.fill.solid->resolved, 0x000000FFu);
  // A gradient without any children still creates its object.
  ASSERT_TRUE(reader.fill.gradient);
}

}  // namespace
}  // namespace drawingtest
