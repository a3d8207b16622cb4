// The scanner against the full reader: on well-formed documents both give
// the same events (text compared once joined), whatever the handler declines
// and however the bytes are cut into pieces.
#include "xml/sax_scanner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "package/zip.h"
#include "platform/text.h"
#include "runtime/error.h"

namespace {

using xml::SaxResult;

std::string U8(std::u16string_view s) { return plat::Utf16ToUtf8(s); }

// Logs the events; declines elements by a rule on their local names.
class Log : public xml::ISaxContentHandler, public xml::ISaxErrorHandler {
 public:
  // kRuns declines elements whose local name is r or rPr. kEveryThird goes by the running count of
  // start events, so it declines the 3rd, the 6th and so on. The root is accepted under each rule.
  enum class Decline { kNone, kEveryThird, kRuns, kAllButRoot };
  explicit Log(Decline decline = Decline::kNone) : decline_(decline) {}

  std::string out;
  std::vector<xml::SaxErrorInfo> errors;
  std::u16string stopAt;  // startElement of this local name fails
  // Pointers under which each name text arrived, to check that one text
  // keeps one address within a parse.
  std::vector<std::pair<const char16_t*, std::u16string>> seen;

  HRESULT startDocument() override {
    Flush();
    out += "<doc>\n";
    return S_OK;
  }
  HRESULT endDocument() override {
    Flush();
    out += "</doc>\n";
    return S_OK;
  }
  HRESULT startElement(std::u16string_view uri, std::u16string_view local,
                       std::u16string_view qName, const xml::ISaxAttributes& a) override {
    // Writes out pending text first, so that in the log it stands before the tag that ended it.
    Flush();
    Note(local);
    Note(qName);
    out += "start {" + U8(uri) + "}" + U8(local) + " " + U8(qName);
    for (std::int32_t i = 0; i < a.getLength(); ++i) {
      std::u16string_view au, al, aq, av;
      EXPECT_EQ(a.getName(i, au, al, aq), S_OK);
      // A bad reference fails the value; the parse then fails too.
      if (a.getValue(i, av) != S_OK) av = u"(bad)";
      Note(aq);
      out += " [{" + U8(au) + "}" + U8(al) + " " + U8(aq) + "=" + U8(av) + "]";
    }
    out += "\n";
    // Only reported elements are counted, because content inside a declined element never reaches
    // this method. kEveryThird therefore picks the same elements for both parsers only as long as
    // both skip the same content.
    ++elements_;
    // The stop is tested before the decline rule, so it also works on the root or on an element
    // that would have been declined. An empty stopAt matches nothing, since an element always has
    // a local name.
    if (local == stopAt) return E_FAIL;
    // Declining the root would reduce the log to almost nothing, so the rules start at the second
    // element.
    if (elements_ == 1) return S_OK;
    switch (decline_) {
      case Decline::kNone: return S_OK;
      case Decline::kEveryThird: return elements_ % 3 == 0 ? S_FALSE : S_OK;
      case Decline::kRuns: return local == u"r" || local == u"rPr" ? S_FALSE : S_OK;
      case Decline::kAllButRoot: return S_FALSE;
    }
    return S_OK;
  }
  HRESULT endElement(std::u16string_view uri, std::u16string_view local,
                     std::u16string_view qName) override {
    Flush();
    out += "end {" + U8(uri) + "}" + U8(local) + " " + U8(qName) + "\n";
    return S_OK;
  }
  HRESULT characters(std::u16string_view chunk) override {
    // An empty CDATA section such as <![CDATA[]]> must give no call at all, not a call with an
    // empty view.
    EXPECT_FALSE(chunk.empty());
    // Chunks are only gathered here and logged by the next other event. The two parsers may split
    // the same text at different places, and the joined text is what has to agree.
    text_ += chunk;
    return S_OK;
  }
  HRESULT skippedElements(std::uint32_t count) override {
    Flush();
    out += "skipped " + std::to_string(count) + "\n";
    return S_OK;
  }
  void fatalError(const xml::SaxErrorInfo& e) override { errors.push_back(e); }

  // Reads each recorded address again and compares it with the copy made when the name arrived, so
  // a name buffer reused or overwritten during the parse shows up. The addresses belong to the
  // parser, so call this while the parser still exists.
  bool NamesKeepTheirAddresses() const {
    for (const auto& [p, text] : seen) {
      if (std::u16string_view(p, text.size()) != text) return false;
    }
    return true;
  }

 private:
  // Turns the gathered chunks into one text line. With nothing pending it writes nothing, so two
  // tags in a row leave no empty text line between them.
  void Flush() {
    if (text_.empty()) return;
    out += "text " + U8(text_) + "\n";
    text_.clear();
  }
  // Keeps the address together with its own copy of the characters, as the view alone could not
  // reveal a later change. Empty names are left out because they have no characters to compare.
  void Note(std::u16string_view name) {
    if (!name.empty()) seen.emplace_back(name.data(), std::u16string(name));
  }

  Decline decline_;
  std::u16string text_;
  std::uint32_t elements_ = 0;
};

// Hands out a document in fixed-size pieces. It keeps only a view of the document, so the caller's
// bytes must outlive it.
class Pieces : public xml::ISaxByteSource {
 public:
  Pieces(std::string_view doc, std::size_t piece) : doc_(doc), piece_(piece) {}
  // After the last byte each further call returns true with size 0, which marks the end of the
  // document; false means that the source failed. With 7 bytes and pieces of 3 the sizes are 3, 3,
  // 1, 0.
  bool Next(const std::uint8_t*& data, std::size_t& size) override {
    // The count starts at zero, so failAt = 0 fails the very first pull. The default is the
    // largest size_t, which no test reaches.
    if (pulls_++ == failAt) return false;
    size = std::min(piece_, doc_.size() - at_);
    data = reinterpret_cast<const std::uint8_t*>(doc_.data()) + at_;
    at_ += size;
    return true;
  }
  std::size_t failAt = static_cast<std::size_t>(-1);

 private:
  std::string_view doc_;
  std::size_t piece_;
  std::size_t at_ = 0;
  std::size_t pulls_ = 0;
};

struct Outcome {
  SaxResult result;
  std::string log;
};

// Gives the reference result: the full reader gets the document in one block. A maxDepth of 0
// keeps the reader's own default limit.
Outcome WithReader(std::string_view doc, Log::Decline decline, std::uint32_t maxDepth = 0) {
  Log log(decline);
  xml::SaxReader reader;
  reader.putContentHandler(&log);
  reader.putErrorHandler(&log);
  if (maxDepth) reader.setMaxDepth(maxDepth);
  const SaxResult r = reader.Parse(doc.data(), doc.size());
  return {r, log.out};
}

// Runs the scanner on pieces of the given size and checks, on each run, the rules that hold for
// any document, so the tests that use it need not repeat them.
Outcome WithScanner(std::string_view doc, Log::Decline decline, std::size_t piece,
                    std::uint32_t maxDepth = 0) {
  Log log(decline);
  xml::SaxScanner scanner;
  scanner.putContentHandler(&log);
  scanner.putErrorHandler(&log);
  if (maxDepth) scanner.setMaxDepth(maxDepth);
  Pieces source(doc, piece);
  const SaxResult r = scanner.Parse(source);
  // Must come before the return, while the scanner that owns the recorded name addresses is still
  // alive.
  EXPECT_TRUE(log.NamesKeepTheirAddresses());
  // A fatal result comes with exactly one reported error; each other result comes with none.
  if (r == SaxResult::kFatal) {
    EXPECT_EQ(log.errors.size(), 1u);
  } else {
    EXPECT_TRUE(log.errors.empty());
  }
  // Not even startDocument may have been sent. A caller can then pass the same document and
  // handler to the full reader without any event arriving twice.
  if (r == SaxResult::kUnsupported) {
    EXPECT_EQ(log.out, "");
  }
  return {r, log.out};
}

constexpr Log::Decline kDeclines[] = {Log::Decline::kNone, Log::Decline::kEveryThird,
                                      Log::Decline::kRuns, Log::Decline::kAllButRoot};
// Size 1 puts a cut inside every multi-byte character, name and reference, while 65536 holds the
// short documents in one piece.
constexpr std::size_t kPieces[] = {1, 2, 3, 7, 64, 1 << 16};

// Same events as the reader for every rule and every piece size.
void ExpectSame(std::string_view doc) {
  // The reference is made again for each rule, since what is declined changes the events. Every
  // document thus costs four reader runs and 24 scanner runs.
  for (const Log::Decline decline : kDeclines) {
    const Outcome want = WithReader(doc, decline);
    // A failed ASSERT leaves only this helper, so a caller that loops over documents goes on with
    // the next one.
    ASSERT_EQ(want.result, SaxResult::kOk) << doc;
    for (const std::size_t piece : kPieces) {
      const Outcome got = WithScanner(doc, decline, piece);
      ASSERT_EQ(got.result, SaxResult::kOk) << "piece " << piece << ": " << doc;
      ASSERT_EQ(got.log, want.log) << "piece " << piece << ": " << doc;
    }
  }
}

TEST(SaxScanner, GivesTheReadersEventsOnWellFormedDocuments) {
  // Some expected effects: xmlns="" takes c out of urn:x, and d after it is back in. A literal tab
  // or line end in a value becomes a space, while &#9; stays a tab. In the nested r document kRuns
  // accepts the root, declines the inner r and counts 2 skipped elements, and the slash in a='/'
  // must not close the tag.
  const char* const docs[] = {
      "<a/>",
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<a>x</a>",
      "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?><a/>",
      "<!-- c --><?pi data?>\n<a><!-- inner --><?pi x?>t<b/></a><!-- after -->\n",
      // Names, namespaces and declarations.
      "<w:document xmlns:w=\"urn:w\" xmlns:r=\"urn:r\" xmlns=\"urn:d\"><w:body r:id=\"x\" "
      "plain=\"1\"><p xml:lang=\"en\"/><w:p w:val=\"2\" xmlns:w=\"urn:other\"/></w:body>"
      "</w:document>",
      "<a xmlns=\"urn:x\"><b xmlns=\"\"><c/></b><d/></a>",
      "<a xmlns:p=\"urn:p\"><p:b xmlns:p=\"urn:p\"/><p:c xmlns:p=\"urn:q\"/></a>",
      "<a xmlns:xml=\"http://www.w3.org/XML/1998/namespace\" xml:space=\"preserve\"/>",
      "<a b=\"1\" xmlns:p=\"urn:p\" p:c=\"2\" xmlns=\"urn:d\" d=\"3\"/>",
      // Values: references, white space, quotes, '>' inside values.
      "<a v=\"&lt;&gt;&amp;&apos;&quot;&#65;&#x42;&#x1F600;\" w='a\"b' x=\"1 > 0\"/>",
      "<a v=\"tab\there\nnl\r\ncrlf\rcr\" w=\"&#9;&#10;&#13;\"/>",
      // Text: references, line ends, CDATA, non-ASCII.
      "<a>one &amp; two &#x20AC; \xE2\x82\xAC \xF0\x9F\x98\x80 &lt;b&gt;</a>",
      "<a>line\r\nnext\rlast\n</a>",
      "<a><![CDATA[<not markup> & \r\n]]>tail<![CDATA[]]></a>",
      "<a>  <b>  </b>  </a>  ",
      // Tags split oddly, white space in tags.
      "<a  b = \"1\"\n\tc='2' ><b\n/></a\n>",
      "<r><r><r/><r a='/'/></r></r>",
      "<x:a xmlns:x='urn:x'><x:b><x:c/>text</x:b></x:a>",
  };
  for (const char* doc : docs) ExpectSame(doc);
}

// Names are told apart by their bytes packed into words: names of every
// length up to past two words, and names of one length that differ in any
// one byte, must stay apart (an end tag matched against another name fails).
TEST(SaxScanner, NamesOfEveryLengthStayApart) {
  std::string doc = "<root>";
  // Each round opens one more level. For n = 2 it writes an open aa, then the closed siblings ba
  // and ab, each with an attribute named like its element.
  for (std::size_t n = 1; n <= 18; ++n) {
    const std::string name(n, 'a');
    doc += "<" + name + " " + name + "='" + std::to_string(n) + "'>";
    for (std::size_t i = 0; i < n; ++i) {
      std::string other = name;
      other[i] = 'b';
      doc += "<" + other + " " + other + "='" + std::to_string(i) + "'/>";
    }
  }
  // The 18 elements are still open, so their end tags go from the longest name to the shortest.
  for (std::size_t n = 18; n >= 1; --n) doc += "</" + std::string(n, 'a') + ">";
  doc += "</root>";
  ExpectSame(doc);
}

// The document is about 153,000 bytes, so even the largest piece size has to cut it. Text, one tag
// and one comment each run over many of the smaller pieces.
TEST(SaxScanner, LongTextAndTagsAcrossPieces) {
  std::string doc = "<a>";
  for (int i = 0; i < 3000; ++i) doc += "word &amp; \xE2\x82\xAC\r\n";
  doc += "<b v=\"";
  // The bare > inside the quoted value must not end the tag, however many pieces the value spans.
  for (int i = 0; i < 5000; ++i) doc += "&#x41;>";
  doc += "\"/><!--";
  // The single hyphen followed by a space looks like the start of the comment's end and must not
  // be taken for it.
  doc += std::string(70000, ' ') + "-";
  doc += " --></a>";
  ExpectSame(doc);
}

// A document that ends, fails or is cut short: the scanner reports an error
// where the reader does, and never reports more than its events.
TEST(SaxScanner, MalformedDocumentsFail) {
  const char* const docs[] = {
      "<a>",
      "<a></b>",
      "<a><b></a></b>",
      "</a>",
      "<a/><b/>",
      "<a/>text",
      "<a b='1></a>",
      "<a b=1/>",
      "<a b='1'c='2'/>",
      "<a>&unknown;</a>",
      "<a>&#0;</a>",
      "<a v='&#xD800;'/>",
      "<a>&amp</a>",
      "<p:a/>",
      "<a p:b='1'/>",
      "<a xmlns:p=''/>",
      "<a><!DOCTYPE x></a>",
      "<a><?xml version='1.0'?></a>",
      "<a><!-- open",
      "<a><![CDATA[ open",
      "<a><b/><c></c",
      "<1a/>",
      "<a:b:c xmlns:a='u'/>",
  };
  for (const char* doc : docs) {
    // Confirms with the full reader that the document really is malformed before the scanner is
    // judged by it.
    EXPECT_NE(WithReader(doc, Log::Decline::kNone).result, SaxResult::kOk) << doc;
    for (const Log::Decline decline : kDeclines) {
      for (const std::size_t piece : kPieces) {
        const Outcome got = WithScanner(doc, decline, piece);
        // kUnsupported is accepted too, because it leaves the verdict to the reader; only success
        // would be wrong. The loop over the rules shows that declining content does not hide the
        // error.
        EXPECT_TRUE(got.result == SaxResult::kFatal || got.result == SaxResult::kUnsupported)
            << piece << ": " << doc;
      }
    }
  }
}

// What the scanner does not read is left before any event for the reader.
TEST(SaxScanner, LeavesOtherEncodingsAndDoctypesToTheReader) {
  // The length is given explicitly because the bytes contain zeros; built from the pointer alone,
  // the string would end after the first <.
  const std::string utf16("\xFF\xFE<\0a\0/\0>\0", 10);
  const std::string docs[] = {
      utf16,
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>",
      "<?xml version=\"1.1\"?><a/>",
      "<!DOCTYPE a><a/>",
      "<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>",
      "",
      "   ",
      "no markup",
      "<?xml version=\"1.0\"",
  };
  for (const std::string& doc : docs) {
    for (const std::size_t piece : kPieces) {
      EXPECT_EQ(WithScanner(doc, Log::Decline::kNone, piece).result, SaxResult::kUnsupported)
          << doc;
    }
  }
}

// Forty nested elements pass a limit of 40 and fail one of 39. Under kAllButRoot only two of them
// are reported, so the limit is reached only if the 38 skipped ones count as well.
TEST(SaxScanner, DepthLimitCountsDeclinedElements) {
  std::string doc;
  for (int i = 0; i < 40; ++i) doc += "<e>";
  for (int i = 0; i < 40; ++i) doc += "</e>";
  for (const Log::Decline decline : kDeclines) {
    EXPECT_EQ(WithScanner(doc, decline, 64, 40).result, SaxResult::kOk);
    EXPECT_EQ(WithReader(doc, decline, 39).result, SaxResult::kFatal);
    // Set up by hand because WithScanner does not hand back lastError. It also covers the Parse
    // overload that takes a pointer and a size.
    Log log(decline);
    xml::SaxScanner scanner;
    scanner.putContentHandler(&log);
    scanner.putErrorHandler(&log);
    scanner.setMaxDepth(39);
    EXPECT_EQ(scanner.Parse(doc.data(), doc.size()), SaxResult::kFatal);
    EXPECT_EQ(scanner.lastError().code, xml::kSaxErrorTooDeep);
  }
}

TEST(SaxScanner, AttributeLimitCountsDeclarationsAndDeclinedTags) {
  struct Case {
    const char* doc;
    SaxResult result;
  };
  // With a limit of 3, two declarations plus two attributes make 4 and are refused. The last case
  // stays under the limit with 2 and fails for its repeated prefix.
  const Case cases[] = {
      {"<a b='1' c='2' d='3'/>", SaxResult::kOk},
      {"<a b='1' c='2' d='3' e='4'/>", SaxResult::kFatal},
      {"<a xmlns:p='u' xmlns:q='v' p:b='1' q:c='2'/>", SaxResult::kFatal},
      {"<a><x/><b c='1' d='2' e='3' f='4'/></a>", SaxResult::kFatal},  // declined below the root
      {"<a xmlns:p='u' xmlns:p='v'/>", SaxResult::kFatal},             // a prefix declared twice
  };
  for (const Case& c : cases) {
    for (const Log::Decline decline : kDeclines) {
      Log log(decline);
      xml::SaxScanner scanner;
      scanner.putContentHandler(&log);
      scanner.putErrorHandler(&log);
      scanner.setMaxAttributes(3);
      EXPECT_EQ(scanner.Parse(c.doc, std::strlen(c.doc)), c.result) << c.doc;
    }
  }
  // The default admits the attributes and declarations of real roots many
  // times over, and the count of declarations is no cost of its own.
  std::string doc = "<a";
  for (int i = 0; i < 5000; ++i) doc += " xmlns:p" + std::to_string(i) + "='urn:" + std::to_string(i) + "'";
  // Uses the prefix declared last, so the lookup has to work with all 5000 declarations in place.
  doc += "><p4999:b/></a>";
  ExpectSame(doc);
  std::string many = "<a";
  // The loop includes 10000 and so writes 10001 attributes. Their names all differ, so a duplicate
  // cannot be the cause of the failure.
  for (int i = 0; i <= 10000; ++i) many += " b" + std::to_string(i) + "='1'";
  many += "/>";
  xml::SaxScanner scanner;
  EXPECT_EQ(scanner.Parse(many.data(), many.size()), SaxResult::kFatal);
  EXPECT_EQ(scanner.lastError().code, xml::kSaxErrorTooManyAttributes);
}

TEST(SaxScanner, HandlerStopsSourceFailuresAndExceptions) {
  const std::string doc = "<a><b/><stop/><c>text</c></a>";
  {
    Log log;
    log.stopAt = u"stop";
    xml::SaxScanner scanner;
    scanner.putContentHandler(&log);
    EXPECT_EQ(scanner.Parse(doc.data(), doc.size()), SaxResult::kAborted);
    EXPECT_EQ(log.out.find("{}c"), std::string::npos);
  }
  // The document has 29 bytes, so pieces of 5 take pulls 0 to 5. Each of these failures comes
  // before the whole document has been delivered, and the first one before the scanner has seen
  // any byte.
  for (std::size_t failAt = 0; failAt < 6; ++failAt) {
    Log log;
    xml::SaxScanner scanner;
    scanner.putContentHandler(&log);
    Pieces source(doc, 5);
    source.failAt = failAt;
    EXPECT_EQ(scanner.Parse(source), SaxResult::kSourceFailed) << failAt;
  }
  struct Thrower : Log {
    HRESULT characters(std::u16string_view) override { ThrowFilterError(7); }
  } thrower;
  xml::SaxScanner scanner;
  scanner.putContentHandler(&thrower);
  try {
    scanner.Parse(doc.data(), doc.size());
    ADD_FAILURE() << "no exception";
  } catch (const flt::error::CError& e) {
    EXPECT_EQ(e.code, 7);
  }
  // The scanner is usable again after an exception.
  Log log;
  // Replaces the throwing handler, which would otherwise throw again at the same text.
  scanner.putContentHandler(&log);
  EXPECT_EQ(scanner.Parse(doc.data(), doc.size()), SaxResult::kOk);
}

// Every XML entry of every corpus document gives the reader's events.
TEST(SaxScannerCorpus, EveryXmlEntryGivesTheReadersEvents) {
  const std::filesystem::path dir(QZ_CORPUS_DIR);
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "corpus not found at " << dir;
  int parts = 0;
  for (const auto& f : std::filesystem::recursive_directory_iterator(dir)) {
    if (f.path().extension() != ".docx") continue;
    std::ifstream in(f.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    ZipPackage zip;
    if (!zip.Open(bytes.data(), bytes.size())) continue;
    for (const auto& [name, part] : zip.Entries()) {
      // The length test has to come first: for a shorter name size() - 5 would wrap around and
      // substr would throw.
      if (name.size() < 5 || (name.substr(name.size() - 4) != ".xml" &&
                              name.substr(name.size() - 5) != ".rels")) {
        continue;
      }
      std::vector<std::uint8_t> data;
      if (part.ExtractData(data) != kZipOk) continue;
      const std::string_view doc(reinterpret_cast<const char*>(data.data()), data.size());
      for (const Log::Decline decline : {Log::Decline::kNone, Log::Decline::kRuns}) {
        const Outcome want = WithReader(doc, decline);
        // Entries that the reader itself refuses give no reference to compare with.
        if (want.result != SaxResult::kOk) continue;
        const Outcome got = WithScanner(doc, decline, 4099);
        if (got.result == SaxResult::kUnsupported) continue;
        ASSERT_EQ(got.result, SaxResult::kOk) << f.path() << " " << name;
        // Compared inside ASSERT_TRUE so that a mismatch prints the file and entry, not two
        // complete event logs.
        ASSERT_TRUE(got.log == want.log) << f.path() << " " << name;
      }
      ++parts;
    }
  }
  // Keeps the test from passing on a corpus that yields few or no entries. The count covers each
  // extracted entry, including those whose comparison was passed over above.
  EXPECT_GT(parts, 100);
}

}  // namespace
