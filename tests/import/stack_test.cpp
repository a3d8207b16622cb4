// The handler-stack protocol: accept, skip, ignore and pass-through, the
// order of end handlers, stack growth, unknown namespaces, element numbers
// across passes, and the state left after a parse that failed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import_fixture.h"
#include "xml/name_tables.h"

namespace qzimport {
namespace {

using Log = std::vector<std::string>;

std::string Doc(const std::string& inner) { return "<r>" + inner + "</r>"; }

struct StackCase {
  const char* name;
  std::string xml;
  Log expected;
};

// Test output names the case instead of dumping its bytes.
void PrintTo(const StackCase& c, std::ostream* os) { *os << c.name; }

class StackProtocol : public ::testing::TestWithParam<StackCase> {};

TEST_P(StackProtocol, LogsTheExpectedEvents) {
  ProbeImport probe;
  ASSERT_EQ(probe.Parse(GetParam().xml), 0);
  EXPECT_EQ(probe.log, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StackProtocol,
    ::testing::Values(
        // A skipped element hides its subtree, runs its end handler once, and
        // the parent's handler is back for the next sibling.
        StackCase{"skip", Doc("<b><p/><p><p/></p></b><p/>"),
                  {"root:r", "start:b@2#2", "end:b", "start:p@2#6", "end:p"}},
        // An ignored element runs nothing at its end, even after a sibling
        // at the same depth had an end handler.
        StackCase{"ignore", Doc("<p/><i><p/></i><p/>"),
                  {"root:r", "start:p@2#2", "end:p", "start:i@2#3", "start:p@2#5", "end:p"}},
        // A passed-through element's children reach the same handler.
        StackCase{"pass", Doc("<t><p/></t>"),
                  {"root:r", "start:t@2#2", "start:p@3#3", "end:p"}},
        // End handlers run in the order of the end tags, inner first.
        StackCase{"order", Doc("<p><tbl><tc/></tbl></p>"),
                  {"root:r", "start:p@2#2", "start:tbl@3#3", "start:tc@4#4", "end:tc",
                   "end:tbl", "end:p"}},
        // Elements of an unknown namespace are ignored with their subtree; the
        // parent goes on after them.  Elements of no namespace are handed on.
        StackCase{"unknown-ns",
                  Doc("<x:p xmlns:x=\"urn:private\"><p/></x:p><p/>"),
                  {"root:r", "start:p@2#4", "end:p"}},
        // An element name outside the table still has its frame and handler.
        StackCase{"unknown-name", Doc("<zzz><p/></zzz>"),
                  {"root:r", "start:?@2#2", "start:p@3#3", "end:p", "end:?"}}),
    [](const auto& p) {
      std::string n = p.param.name;
      for (char& c : n) {
        if (c == '-') c = '_';
      }
      return n;
    });

std::string Nested(int depth) {
  std::string xml;
  for (int i = 0; i < depth; ++i) xml += "<p>";
  for (int i = 0; i < depth; ++i) xml += "</p>";
  return xml;
}

TEST(StackGrowth, GrowsByTenFramesPastTheInitialTwenty) {
  struct Row {
    int depth;
    std::size_t frames;
  };
  for (const Row row : {Row{19, 20}, Row{25, 30}, Row{30, 40}}) {
    ProbeImport probe;
    ASSERT_EQ(probe.Parse(Nested(row.depth)), 0) << row.depth;
    EXPECT_EQ(probe.FrameCount(), row.frames) << row.depth;
    EXPECT_EQ(probe.HandlerFrameCount(), row.frames) << row.depth;
    // Every element's end handler ran: root excluded, depth - 1 of them.
    std::size_t ends = 0;
    for (const std::string& e : probe.log) ends += e == "end:p";
    EXPECT_EQ(ends, static_cast<std::size_t>(row.depth - 1));
  }
}

TEST(StackOrdinals, AreEqualAcrossTwoPassesAndCountSkippedElements) {
  const std::string xml = Doc("<b><p/><p/></b><i><p/></i><x:p xmlns:x=\"urn:q\"/><tc/>");
  ProbeImport probe;
  ASSERT_EQ(probe.Parse(xml, CFImport::kStatePreScan), 0);
  const Log first = probe.log;
  probe.log.clear();
  ASSERT_EQ(probe.Parse(xml, CFImport::kStateContentPass), 0);
  EXPECT_EQ(probe.log, first);
  // r=1, b=2, p=3, p=4, i=5, p=6, x:p=7, tc=8.
  EXPECT_EQ(first.back(), "end:tc");
  EXPECT_EQ(first[first.size() - 2], "start:tc@2#8");
}

TEST(StackText, CollectsTheTextOfSkippedDescendants) {
  ProbeImport probe;
  ASSERT_EQ(probe.Parse(Doc("<instrText> PAGE <p>\\* x</p></instrText><p>after</p>")), 0);
  // The characters handler stays installed until replaced: later text is
  // collected too.
  EXPECT_EQ(Utf8(probe.text), " PAGE \\* xafter");
}

TEST(StackErrors, AnEndHandlerThatRaisesGivesItsCodeAndLeavesNoState) {
  ProbeImport probe;
  EXPECT_EQ(probe.Parse(Doc("<u><instrText>x</instrText></u><p/>")), 7);
  EXPECT_EQ(probe.PartStateValue(), CFImport::kStateIdle);
  EXPECT_EQ(probe.Depth(), 0);
  // The next parse starts clean: no stale end handler, no characters handler.
  probe.log.clear();
  probe.text.clear();
  ASSERT_EQ(probe.Parse(Doc("<i/>text")), 0);
  EXPECT_EQ(probe.log, (Log{"root:r", "start:i@2#2"}));
  EXPECT_TRUE(probe.text.empty());
}

TEST(StackErrors, NotWellFormedGivesTwoAndAHandlerCodeWins) {
  ProbeImport probe;
  EXPECT_EQ(probe.Parse("<r><p></r>"), 2);
  // The defect comes after content that was already handled.
  probe.log.clear();
  EXPECT_EQ(probe.Parse("<r><p/><p/></p></r>"), 2);
  EXPECT_EQ(probe.log.size(), 5u);
  // A handler's code beats the parser's 2.
  EXPECT_EQ(probe.Parse("<r><u/><<</r>"), 7);
  // A DOCTYPE is refused.
  EXPECT_EQ(probe.Parse("<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>"), 2);
}

TEST(StackErrors, ARootThatIsNotHandledIsIgnoredWithoutError) {
  // A root handler that leaves the root alone: the parse converts nothing.
  ProbeImport probe;
  probe.InstallRootHandler(nullptr);
  const std::string xml = "<r><p/></r>";
  probe.ParseXml(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(xml.data()),
                                               xml.size()));
  EXPECT_TRUE(probe.log.empty());
}

}  // namespace
}  // namespace qzimport

namespace qzimport {
namespace {

// The object context a handler sets holds inside its element and returns to
// the parent's when the element ends.
class ContextProbe : public ProbeImport {
 public:
  void Root() { PushHandler(static_cast<ElementHandler>(&ContextProbe::Child)); }
  void Child() {
    seen.push_back(ObjectContext());
    if (ElementIndex() == elem_idx::p) SetObjectContext(&marker);
    PushHandler(static_cast<ElementHandler>(&ContextProbe::Child));
  }
  int marker = 0;
  std::vector<void*> seen;
};

TEST(StackContext, ObjectContextFollowsTheNesting) {
  ContextProbe probe;
  probe.InstallRootHandler(static_cast<ElementHandler>(&ContextProbe::Root));
  const std::string xml = "<r><p><t/><t/></p><t/></r>";
  probe.ParseXml(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(xml.data()),
                                               xml.size()));
  EXPECT_EQ(probe.seen, (std::vector<void*>{nullptr, &probe.marker, &probe.marker, nullptr}));
}

}  // namespace
}  // namespace qzimport
