// A main part far larger than the pieces the body writer writes it out in:
// every paragraph arrives once, in order, with its text escaped, and the
// part keeps its indentation and closing tags.
#include <gtest/gtest.h>

#include <string>

#include "export_support.h"

namespace {

std::string Ascii(const std::u16string& s) { return std::string(s.begin(), s.end()); }

TEST(ExportLongPart, ParagraphsWrittenOutEarlyKeepOrderTextAndLayout) {
  constexpr int kBlocks = 30;
  constexpr int kParagraphs = 100;
  testhb::TestDocument d;
  std::string expected;
  for (int b = 0; b < kBlocks; ++b) {
    testhb::TestTextBlock block;
    for (int p = 0; p < kParagraphs; ++p) {
      const std::u16string n = u"b" + std::u16string(1, char16_t(u'A' + b % 26)) + u"p" +
                               std::u16string(1, char16_t(u'a' + p % 26));
      block.text += n + u" x&y <z> \"q\"\n";
      expected += Ascii(n) + " x&amp;y &lt;z&gt; \"q\"|";
    }
    d.blocks.push_back(block);
  }
  exptest::ExportResult r = exptest::ExportDocument(d);
  ASSERT_EQ(r.code, 0);
  const std::string& xml = r.parts["word/document.xml"];
  ASSERT_GT(xml.size(), std::size_t{2} << 20);  // several written pieces

  std::string texts;
  const std::string open = "<w:t xml:space=\"preserve\">";
  for (std::size_t p = xml.find(open); p != std::string::npos; p = xml.find(open, p)) {
    p += open.size();
    const std::size_t e = xml.find("</w:t>", p);
    texts += xml.substr(p, e - p) + '|';
  }
  EXPECT_TRUE(texts == expected) << texts.substr(0, 400);

  // Paragraphs at depth 2, the body's closing tag after a newline and one
  // tab, the root's after a newline, and nothing after it.
  EXPECT_EQ(exptest::Count(xml, "\n\t\t<w:p>"), exptest::Count(xml, "<w:p>"));
  EXPECT_GE(exptest::Count(xml, "<w:p>"), std::size_t{kBlocks} * kParagraphs);
  const std::string tail = "\n\t</w:body>\n</w:document>";
  ASSERT_GE(xml.size(), tail.size());
  EXPECT_EQ(xml.substr(xml.size() - tail.size()), tail);
  std::string message;
  EXPECT_TRUE(exptest::WellFormed(xml, &message)) << message;
}

}  // namespace
