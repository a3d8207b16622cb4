// XML capture: what the writer receives, where a capture ends, and how a
// content control's definition is written.
#include <gtest/gtest.h>

#include <string>

#include "fields/content_control_data.h"
#include "import_fixture.h"

namespace qzimport {
namespace {

const std::string kDecls = std::string("xmlns:w=\"") + kW +
                           "\" xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\"";

// The XML of the content-control field the probe's story holds; empty when
// it holds none.
std::string SdtXml(ProbeImport& probe) {
  for (const SD_FIELD_RECORD& r : CFieldRecords(probe.CurrentStory()->OtherFields())) {
    FL_SDT_FIELD_DATA found;
    if (FindSdtFieldData(r.Data(probe.CurrentStory()->OtherFields()), r.DataSize(), found)) {
      return Utf8(SdtFieldXml(r.Data(probe.CurrentStory()->OtherFields()), found));
    }
  }
  return {};
}

TEST(Capture, CopiesTheElementWithTheDeclarationsInScope) {
  ProbeImport probe;
  // A text box's content goes to the current shape record.
  CFIShape shape;
  probe.SetCurrentShape(&shape);
  ASSERT_EQ(probe.Parse("<w:document " + kDecls + "><w:p><w:txbxContent w:val=\"1\">"
                        "<w:p><w:r><w:t>A &amp; B</w:t></w:r></w:p></w:txbxContent>"
                        "<w:r/></w:p></w:document>"),
            0);
  ASSERT_TRUE(shape.textBoxXml.has_value());
  EXPECT_TRUE(shape.flags & CFIShape::kTextBoxXml);
  const std::string out = Utf8(*shape.textBoxXml);
  // Every declaration in scope, in key order, and none of the element's own
  // attributes; the content as it stands; the end tag closes the capture.
  EXPECT_NE(out.find("<w:txbxContent xmlns:w=\"" + std::string(kW) +
                     "\" xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\">"
                     "<w:p><w:r><w:t>A &amp; B</w:t></w:r></w:p></w:txbxContent>"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("w:val"), std::string::npos);
  EXPECT_EQ(out.find("<w:r/></w:p>"), std::string::npos);
  // The handlers kept running for the captured element's content.
  EXPECT_NE(std::find(probe.log.begin(), probe.log.end(), "start:t@6#6"), probe.log.end());
  EXPECT_FALSE(probe.m_flags & CFImport::kFlagCaptureOpen);
}

TEST(Capture, AContentControlEndsAtItsContentInTransitionalForm) {
  ProbeImport probe;
  const std::string strict = std::string("xmlns:w=\"") + kWStrict + "\"";
  ASSERT_EQ(probe.Parse("<w:document " + strict + "><w:sdt><w:sdtPr><w:alias w:val=\"x\"/>"
                        "</w:sdtPr><w:sdtContent><w:p/></w:sdtContent></w:sdt></w:document>"),
            0);
  EXPECT_EQ(SdtXml(probe), std::string("<w:sdt xmlns:w=\"") + kW +
                               "\"><w:sdtPr><w:alias w:val=\"x\"/></w:sdtPr></w:sdt>");
  // The properties were seen by the handlers too, and the content converted.
  EXPECT_NE(std::find(probe.log.begin(), probe.log.end(), "start:alias@4#4"), probe.log.end());
  EXPECT_NE(std::find(probe.log.begin(), probe.log.end(), "start:p@4#6"), probe.log.end());
}

TEST(Capture, OnlyAChildNamedSdtContentEndsAControlsCopy) {
  // Deeper down an element of that name is copied like any other, so the
  // copy stays well-formed; a child of that name in any namespace ends it.
  ProbeImport probe;
  ASSERT_EQ(probe.Parse("<w:document " + kDecls + " xmlns:x=\"urn:x\"><w:sdt><w:sdtPr>"
                        "<x:sdtContent/></w:sdtPr><x:sdtContent><w:p/></x:sdtContent>"
                        "</w:sdt></w:document>"),
            0);
  EXPECT_EQ(SdtXml(probe), "<w:sdt " + kDecls + " xmlns:x=\"urn:x\"><w:sdtPr><x:sdtContent/>"
                           "</w:sdtPr></w:sdt>");
}

TEST(Capture, AnOpenCaptureEndsWithTheDocumentOrItsElement) {
  ProbeImport probe;
  // A capture of the root element itself ends with it.
  ASSERT_EQ(probe.Parse("<w:tab " + kDecls + "><w:p/></w:tab>"), 0);
  EXPECT_EQ(probe.CaptureOutput(), u"");  // the root's handler requests nothing
  ASSERT_EQ(probe.Parse("<w:document " + kDecls + "><w:tab><w:p/></w:tab><w:tab/></w:document>"),
            0);
  // One capture at a time: the second request makes a new capture after the
  // first ended.
  const std::string out = Utf8(probe.CaptureOutput());
  EXPECT_NE(out.find("<w:tab "), std::string::npos);
  EXPECT_EQ(out.find("<w:p/>"), std::string::npos) << out;
}

TEST(Capture, AFailedParseAbandonsTheCapture) {
  ProbeImport probe;
  EXPECT_EQ(probe.Parse("<w:document " + kDecls + "><w:tab><w:p></w:tab></w:document>"), 2);
  EXPECT_FALSE(probe.m_flags & CFImport::kFlagCaptureOpen);
  // The next parse captures normally.
  ASSERT_EQ(probe.Parse("<w:document " + kDecls + "><w:tab>x</w:tab></w:document>"), 0);
  EXPECT_NE(Utf8(probe.CaptureOutput()).find(">x</w:tab>"), std::string::npos);
}

}  // namespace
}  // namespace qzimport

namespace qzimport {
namespace {

// What a text box's capture stores reads back as a story of its own (the
// writer's declaration names UTF-16, which the string parse ignores); any
// other root is invalid content.  Without a current shape, or while a text
// box's own story is read, the content is not kept.
TEST(Capture, StoredTextBoxContentReadsBack) {
  ProbeImport probe;
  CFIShape shape;
  probe.SetCurrentShape(&shape);
  ASSERT_EQ(probe.Parse("<w:document " + kDecls + "><w:p><w:txbxContent><w:p><w:r><w:t>x"
                        "</w:t></w:r></w:p></w:txbxContent></w:p></w:document>"),
            0);
  probe.SetCurrentShape(nullptr);
  const std::u16string stored = shape.textBoxXml.value_or(u"");
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(probe.ReadStored(stored), 0);
  EXPECT_EQ(probe.ReadStored(u"<w:p xmlns:w=\"http://schemas.openxmlformats.org/"
                             u"wordprocessingml/2006/main\"/>"),
            2);
  EXPECT_EQ(probe.ReadStored(u"<w:txbxContent xmlns:w=\"urn:other\"/>"), 2);
  EXPECT_EQ(probe.ReadStored(u"<w:txbxContent xmlns:w=\"http://schemas.microsoft.com/office/"
                             u"word/2006/wordml\"><w:p/></w:txbxContent>"),
            0);
  const std::string nested = "<w:document " + kDecls +
                             "><w:p><w:txbxContent><w:p/></w:txbxContent></w:p></w:document>";
  CFIShape inner;
  ASSERT_EQ(probe.Parse(nested), 0);
  probe.SetCurrentShape(&inner);
  probe.m_storyKind = CFImport::kStoryMainTextBox;
  ASSERT_EQ(probe.Parse(nested), 0);
  EXPECT_FALSE(inner.textBoxXml.has_value());
  EXPECT_FALSE(inner.flags & CFIShape::kTextBoxXml);
  probe.SetCurrentShape(nullptr);
}

}  // namespace
}  // namespace qzimport
