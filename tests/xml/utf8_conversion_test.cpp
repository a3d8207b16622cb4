// UTF-8 to UTF-16 conversion of names, values and text: plain ASCII of any
// length, and multi-byte or ill-formed sequences wherever they fall in it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xml/sax_reader.h"

namespace {

// Runs the converter on a byte string and compares the result with UTF-16 built independently by
// Expect. Both sides start from the same "<", so a converter that overwrote its output instead of
// appending would fail. One test places a table of sequences between ASCII runs of chosen lengths;
// the other converts a single long text in which ASCII and two-byte letters alternate.
std::u16string Convert(const std::string& utf8) {
  std::u16string out = u"<";  // appended to what is there
  xml::AppendUtf8AsUtf16(out, utf8);
  return out;
}

// The expected form, built character by character.
std::u16string Expect(const std::string& asciiBefore, const std::u16string& middle,
                      const std::string& asciiAfter) {
  std::u16string out = u"<";
  for (char c : asciiBefore) out.push_back(static_cast<char16_t>(c));
  out += middle;
  for (char c : asciiAfter) out.push_back(static_cast<char16_t>(c));
  return out;
}

TEST(Utf8Conversion, SequencesAtEveryPlaceInAsciiRuns) {
  struct Sequence {
    const char* name;
    std::string bytes;
    std::u16string units;
  };
  // A complete sequence with a forbidden value becomes one U+FFFD, so ED A0 80 gives one unit for
  // three bytes, while the cut E2 82 gives one per byte. The last row passes its length because a
  // plain literal would end at the NUL.
  const std::vector<Sequence> sequences = {
      {"none", "", u""},
      {"two bytes", "\xC3\xA9", u"\u00E9"},
      {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
      {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"lone continuation", "\x80", u"\uFFFD"},
      {"cut two-byte lead", "\xC3", u"\uFFFD"},
      {"overlong", "\xC0\xAF", u"\uFFFD"},
      {"surrogate", "\xED\xA0\x80", u"\uFFFD"},
      {"above the range", "\xF4\x90\x80\x80", u"\uFFFD"},
      {"smallest two-byte", "\xC2\x80", u"\u0080"},
      {"overlong two-byte from C1", "\xC1\xBF", u"\uFFFD"},
      {"smallest three-byte", "\xE0\xA0\x80", u"\u0800"},
      {"overlong three-byte", "\xE0\x80\x80", u"\uFFFD"},
      {"last of the basic plane", "\xEF\xBF\xBF", u"\uFFFF"},
      {"cut three-byte sequence", "\xE2\x82", u"\uFFFD\uFFFD"},
      {"two-byte lead before a sequence", "\xC3\xC3\xA9", u"\uFFFD\u00E9"},
      {"DEL and NUL are ASCII", std::string("\x7F\0", 2), std::u16string(u"\x7F\0", 2)},
  };
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (const Sequence& s : sequences) {
    // The lengths lie on and around 8 and 16, so a sequence starts just before, at and just after
    // those offsets.
    for (std::size_t before : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u}) {
      for (std::size_t after : {0u, 1u, 7u, 8u, 23u}) {
        const std::string head = alphabet.substr(0, before);
        const std::string tail = alphabet.substr(alphabet.size() - after);
        EXPECT_EQ(Convert(head + s.bytes + tail), Expect(head, s.units, tail))
            << s.name << " after " << before << " and before " << after << " ASCII bytes";
      }
    }
  }
}

TEST(Utf8Conversion, LongMixedText) {
  std::string utf8;
  std::u16string expected = u"<";
  // Runs go from 0 to 18 letters and start again, so at i = 19 two accented letters stand side by
  // side.
  for (int i = 0; i < 200; ++i) {
    // Runs of ASCII of growing length between accented letters.
    for (int j = 0; j < i % 19; ++j) {
      utf8.push_back(static_cast<char>('A' + j));
      expected.push_back(static_cast<char16_t>('A' + j));
    }
    utf8 += "\xC3\xBC";
    expected.push_back(u'\u00FC');
  }
  EXPECT_EQ(Convert(utf8), expected);
}

}  // namespace
