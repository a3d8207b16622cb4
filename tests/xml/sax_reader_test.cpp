#include "xml/sax_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "package/zip.h"
#include "platform/text.h"
#include "runtime/error.h"

namespace {

using xml::SaxResult;

std::string U8(std::u16string_view s) { return plat::Utf16ToUtf8(s); }

// Logs every event as one line; can stop or throw at a chosen element.
class Recorder : public xml::ISaxContentHandler, public xml::ISaxErrorHandler {
 public:
  std::vector<std::string> log;
  std::u16string text;  // all characters, concatenated
  std::vector<std::u16string> chunks;
  std::vector<xml::SaxErrorInfo> errors;
  std::u16string failAt;   // startElement of this local name returns E_FAIL
  std::u16string throwAt;  // characters inside this element throw CError(7)
  std::u16string current;
  bool logText = true;

  HRESULT startDocument() override {
    log.push_back("startDocument");
    return S_OK;
  }
  HRESULT endDocument() override {
    log.push_back("endDocument");
    return S_OK;
  }
  HRESULT startElement(std::u16string_view uri, std::u16string_view local,
                       std::u16string_view qName, const xml::ISaxAttributes& a) override {
    std::string line = "start {" + U8(uri) + "}" + U8(local) + " " + U8(qName);
    for (std::int32_t i = 0; i < a.getLength(); ++i) {
      std::u16string_view au, al, aq, av;
      EXPECT_EQ(a.getName(i, au, al, aq), S_OK);
      EXPECT_EQ(a.getValue(i, av), S_OK);
      line += " [{" + U8(au) + "}" + U8(al) + " " + U8(aq) + "=" + U8(av) + "]";
    }
    std::u16string_view x;
    EXPECT_EQ(a.getValue(a.getLength(), x), E_INVALIDARG);
    log.push_back(line);
    current = local;
    if (local == failAt) return E_FAIL;
    return S_OK;
  }
  HRESULT endElement(std::u16string_view uri, std::u16string_view local,
                     std::u16string_view qName) override {
    log.push_back("end {" + U8(uri) + "}" + U8(local) + " " + U8(qName));
    return S_OK;
  }
  HRESULT characters(std::u16string_view chunk) override {
    if (!throwAt.empty() && current == throwAt) ThrowFilterError(7);
    text += chunk;
    chunks.emplace_back(chunk);
    if (logText) log.push_back("text " + U8(chunk));
    return S_OK;
  }
  void fatalError(const xml::SaxErrorInfo& e) override { errors.push_back(e); }
};

SaxResult ParseWith(Recorder& r, std::string_view xml, std::uint32_t maxDepth = 0) {
  xml::SaxReader reader;
  reader.putContentHandler(&r);
  reader.putErrorHandler(&r);
  if (maxDepth) reader.setMaxDepth(maxDepth);
  return reader.Parse(xml.data(), xml.size());
}

TEST(SaxReader, DeliversNamesUrisAndDeclarationsAsAttributes) {
  Recorder r;
  ASSERT_EQ(ParseWith(r, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                   "<w:document xmlns:w=\"urn:w\" xmlns=\"urn:d\">"
                   "<w:p w:val=\"1\" plain=\"x\"><child/><x:c xmlns:x=\"urn:x\" x:a=\"\"/></w:p>"
                   "<!-- dropped --><?pi dropped?><![CDATA[a<b]]></w:document>"),
            SaxResult::kOk);
  std::vector<std::string> want = {
      "startDocument",
      "start {urn:w}document w:document [{} xmlns:w=urn:w] [{} xmlns=urn:d]",
      "start {urn:w}p w:p [{urn:w}val w:val=1] [{}plain plain=x]",
      "start {urn:d}child child",
      "end {urn:d}child child",
      "start {urn:x}c x:c [{} xmlns:x=urn:x] [{urn:x}a x:a=]",
      "end {urn:x}c x:c",
      "end {urn:w}p w:p",
      "text a<b",
      "end {urn:w}document w:document",
      "endDocument"};
  EXPECT_EQ(r.log, want);
  EXPECT_TRUE(r.errors.empty());
}

TEST(SaxReader, DecodesEntitiesInTextAndAttributes) {
  Recorder r;
  ASSERT_EQ(ParseWith(r, "<a v=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x42;&#38;&#x1F600;\t\nz\">"
                   "&amp;&lt;&gt;&quot;&apos;&#65;&#x1F600;\xC3\xA9</a>"),
            SaxResult::kOk);
  // Attribute whitespace is normalised to spaces; the supplementary character
  // is one surrogate pair.
  EXPECT_EQ(r.log[1], U8(u"start {}a a [{}v v=&<>\"'AB&\U0001F600  z]"));
  EXPECT_EQ(r.text, u"&<>\"'A\U0001F600\u00E9");
}

TEST(SaxReader, LongTextArrivesInChunksThatNeverSplitACharacter) {
  std::string body;
  for (int i = 0; i < 200000; ++i) body += (i % 7 == 0) ? "\xF0\x9F\x98\x80" : "ab\xC3\xA9";
  Recorder r;
  r.logText = false;
  ASSERT_EQ(ParseWith(r, "<a>" + body + "</a>"), SaxResult::kOk);
  EXPECT_GT(r.chunks.size(), 1u);
  for (const auto& c : r.chunks) {
    ASSERT_FALSE(c.empty());
    EXPECT_FALSE(c.back() >= 0xD800 && c.back() <= 0xDBFF) << "chunk ends inside a pair";
    EXPECT_FALSE(c.front() >= 0xDC00 && c.front() <= 0xDFFF) << "chunk begins inside a pair";
  }
  EXPECT_EQ(r.text, plat::Utf8ToUtf16(body));
}

TEST(SaxReader, StopFromCallbackEndsParseAndBeatsLaterFatalError) {
  Recorder r;
  r.failAt = u"stop";
  // The document is broken after the element that stops the parse.
  EXPECT_EQ(ParseWith(r, "<a><b/><stop/><c>text</a>"), SaxResult::kAborted);
  ASSERT_FALSE(r.log.empty());
  EXPECT_EQ(r.log.back(), "start {}stop stop");
  EXPECT_TRUE(r.errors.empty());
}

TEST(SaxReader, HandlerExceptionIsRethrownAfterParserReturns) {
  Recorder r;
  r.throwAt = u"t";
  xml::SaxReader reader;
  reader.putContentHandler(&r);
  reader.putErrorHandler(&r);
  std::string doc = "<a><t>boom</t><after/></a>";
  try {
    reader.Parse(doc.data(), doc.size());
    FAIL() << "no exception";
  } catch (const flt::error::CError& e) {
    EXPECT_EQ(e.code, 7);
  }
  EXPECT_EQ(r.log.back(), "start {}t t");
  // The reader stays usable.
  Recorder r2;
  reader.putContentHandler(&r2);
  reader.putErrorHandler(&r2);
  EXPECT_EQ(reader.Parse(doc.data(), doc.size()), SaxResult::kOk);
}

TEST(SaxReader, DoctypeIsRefusedBeforeAnyEntityIsDeclared) {
  const char* docs[] = {
      "<!DOCTYPE a [<!ENTITY x \"xxxxxxxx\"><!ENTITY y \"&x;&x;&x;&x;&x;&x;\">]><a>&y;</a>",
      "<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>",
      "<?xml version=\"1.0\"?>\n<!DOCTYPE a><a/>",
  };
  for (const char* d : docs) {
    Recorder r;
    EXPECT_EQ(ParseWith(r, d), SaxResult::kFatal) << d;
    ASSERT_EQ(r.errors.size(), 1u) << d;
    EXPECT_EQ(r.errors[0].code, xml::kSaxErrorDoctype) << d;
    for (const auto& l : r.log) EXPECT_EQ(l.rfind("start {", 0), std::string::npos) << d;
  }
}

TEST(SaxReader, DepthLimit) {
  auto nested = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "<e>";
    for (int i = 0; i < n; ++i) s += "</e>";
    return s;
  };
  {
    Recorder r;
    r.logText = false;
    EXPECT_EQ(ParseWith(r, nested(1024)), SaxResult::kOk);
  }
  {
    Recorder r;
    EXPECT_EQ(ParseWith(r, nested(1025)), SaxResult::kFatal);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].code, xml::kSaxErrorTooDeep);
  }
  {
    Recorder r;  // far beyond any limit: refused, no stack growth
    EXPECT_EQ(ParseWith(r, nested(200000)), SaxResult::kFatal);
    EXPECT_EQ(r.errors.at(0).code, xml::kSaxErrorTooDeep);
  }
  {
    Recorder r;
    EXPECT_EQ(ParseWith(r, nested(3), 2), SaxResult::kFatal);
  }
}

TEST(SaxReader, MalformedDocumentsGiveOneFatalErrorWithPosition) {
  struct Case {
    const char* doc;
    std::int32_t line;
  } cases[] = {
      {"", 1},
      {"<a>\n<b>\n</a>", 3},                     // mismatched end tag
      {"<a>\n<p:b/></a>", 2},                     // undeclared prefix
      {"<a x=\"1\" x=\"2\"/>", 1},               // duplicate attribute
      {"<a>\n\n<b x=\"<\"/></a>", 3},             // '<' in an attribute value
      {"<a>&undefined;</a>", 1},                  // entity that cannot exist
      {"<a><b></b>", 1},                          // truncated
      {"<a/><b/>", 1},                            // two roots
      {"<a>\x01</a>", 1},                         // forbidden character
      {"<a>\xC3\x28</a>", 1},                     // invalid UTF-8
      {"<x:a xmlns:x=\"u\" xmlns:y=\"u\" x:b=\"1\" y:b=\"2\"/>", 1},  // same expanded name
  };
  for (const Case& c : cases) {
    Recorder r;
    EXPECT_EQ(ParseWith(r, c.doc), SaxResult::kFatal) << c.doc;
    ASSERT_EQ(r.errors.size(), 1u) << c.doc;
    EXPECT_EQ(r.errors[0].line, c.line) << c.doc;
    EXPECT_NE(r.errors[0].code, 0) << c.doc;
    EXPECT_TRUE(r.log.empty() || r.log.back() != "endDocument") << c.doc;
  }
}

TEST(SaxReader, EncodingFromBomOrDeclarationAndStringInputIgnoresIt) {
  // UTF-16LE bytes with a byte-order mark.
  std::u16string s16 = u"<a>\u00E9\u4E2D</a>";
  std::string bytes = "\xFF\xFE";
  for (char16_t c : s16) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  {
    Recorder r;
    EXPECT_EQ(ParseWith(r, bytes), SaxResult::kOk);
    EXPECT_EQ(r.text, u"\u00E9\u4E2D");
  }
  {
    Recorder r;  // a Latin-1 declaration decides the bytes' meaning
    EXPECT_EQ(ParseWith(r, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>"),
              SaxResult::kOk);
    EXPECT_EQ(r.text, u"\u00E9");
  }
  {
    Recorder r;  // a string source: the declared encoding is ignored
    xml::SaxReader reader;
    reader.putContentHandler(&r);
    reader.putErrorHandler(&r);
    EXPECT_EQ(reader.Parse(std::u16string_view(
                  u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a v=\"\u4E2D\">\u00E9\U0001F600</a>")),
              SaxResult::kOk);
    EXPECT_EQ(r.text, u"\u00E9\U0001F600");
    EXPECT_EQ(r.log[1], U8(u"start {}a a [{}v v=\u4E2D]"));
  }
}

TEST(SaxReader, WorksWithoutHandlers) {
  xml::SaxReader reader;
  std::string doc = "<a><b>t</b></a>";
  EXPECT_EQ(reader.Parse(doc.data(), doc.size()), SaxResult::kOk);
  std::string bad = "<a>";
  EXPECT_EQ(reader.Parse(bad.data(), bad.size()), SaxResult::kFatal);
  EXPECT_NE(reader.lastError().code, 0);
  EXPECT_EQ(reader.Parse(nullptr, 0), SaxResult::kFatal);
}

}  // namespace

namespace {

// Every XML entry of every real document in the corpus reads to its end.
TEST(SaxReaderCorpus, EveryXmlEntryOfRealDocumentsIsRead) {
  std::filesystem::path dir(QZ_CORPUS_DIR);
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "corpus not found at " << dir;
  int parts = 0;
  for (const auto& f : std::filesystem::recursive_directory_iterator(dir)) {
    if (f.path().extension() != ".docx") continue;
    std::ifstream in(f.path(), std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    ZipPackage zip;
    if (!zip.Open(bytes.data(), bytes.size())) continue;  // e.g. an encrypted file
    for (const auto& [name, part] : zip.Entries()) {
      if (name.size() < 4 || (name.substr(name.size() - 4) != ".xml" &&
                              name.substr(name.size() - 5) != ".rels")) {
        continue;
      }
      std::vector<std::uint8_t> data;
      if (part.ExtractData(data) != kZipOk) continue;
      Recorder r;
      r.logText = false;
      xml::SaxReader reader;
      reader.putContentHandler(&r);
      reader.putErrorHandler(&r);
      EXPECT_EQ(reader.Parse(data.data(), data.size()), SaxResult::kOk)
          << f.path() << " " << name << ": "
          << (r.errors.empty() ? "" : r.errors[0].message);
      ++parts;
    }
  }
  EXPECT_GT(parts, 100);
}

}  // namespace

namespace {

// A document handed out in pieces of `piece` bytes (or cut at `cuts`); it
// can fail instead of giving piece number `failAt`.
class PieceSource : public xml::ISaxByteSource {
 public:
  PieceSource(std::string_view doc, std::size_t piece) : doc_(doc), piece_(piece) {}
  PieceSource(std::string_view doc, std::vector<std::size_t> cuts)
      : doc_(doc), cuts_(std::move(cuts)) {}
  bool Next(const std::uint8_t*& data, std::size_t& size) override {
    if (pulls_++ == failAt) return false;
    std::size_t end = doc_.size();
    if (piece_ != 0) {
      end = std::min(doc_.size(), at_ + piece_);
    } else if (cut_ < cuts_.size()) {
      end = std::min(doc_.size(), cuts_[cut_++]);
    }
    data = reinterpret_cast<const std::uint8_t*>(doc_.data()) + at_;
    size = end - at_;
    at_ = end;
    return true;
  }
  std::size_t failAt = ~std::size_t{0};
  std::size_t pulls_ = 0;

 private:
  std::string_view doc_;
  std::size_t piece_ = 0;
  std::vector<std::size_t> cuts_;
  std::size_t cut_ = 0;
  std::size_t at_ = 0;
};

SaxResult ParseSource(Recorder& r, xml::ISaxByteSource& source) {
  xml::SaxReader reader;
  reader.putContentHandler(&r);
  reader.putErrorHandler(&r);
  return reader.Parse(source);
}

std::string Utf16Bytes(std::u16string_view s, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : s) {
    const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    out.push_back(bigEndian ? hi : lo);
    out.push_back(bigEndian ? lo : hi);
  }
  return out;
}

}  // namespace

// Pieces may end anywhere: inside the byte-order mark, the declaration, a
// multi-byte character, an element or attribute name, an entity or a CDATA
// section; the events are those of the whole document.
TEST(SaxReaderPieces, EveryCutGivesTheEventsOfTheWholeDocument) {
  const std::string utf8 =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<w:document xmlns:w=\"urn:w\"><w:p w:val=\"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80\">"
      "<w:\xC3\xA9l\xC3\xA9ment>a\xE4\xB8\xAD&amp;b&#x4E2D;<![CDATA[<x>]]></w:\xC3\xA9l\xC3\xA9ment>"
      "</w:p></w:document>";
  const std::u16string text16 = u"<r a=\"\u00E9\">\u4E2D\U0001F600 z</r>";
  const struct {
    const char* what;
    std::string doc;
  } docs[] = {{"UTF-8 with a byte-order mark", utf8},
              {"UTF-16LE", Utf16Bytes(text16, false)},
              {"UTF-16BE", Utf16Bytes(text16, true)}};
  for (const auto& d : docs) {
    SCOPED_TRACE(d.what);
    Recorder whole;
    whole.logText = false;
    ASSERT_EQ(ParseWith(whole, d.doc), SaxResult::kOk);
    ASSERT_FALSE(whole.text.empty());
    const auto same = [&](Recorder& r, const std::string& how) {
      EXPECT_EQ(r.log, whole.log) << how;
      EXPECT_EQ(r.text, whole.text) << how;
      EXPECT_TRUE(r.errors.empty()) << how;
    };
    for (std::size_t cut = 1; cut < d.doc.size(); ++cut) {
      Recorder r;
      r.logText = false;
      PieceSource source(d.doc, std::vector<std::size_t>{cut});
      EXPECT_EQ(ParseSource(r, source), SaxResult::kOk) << "cut at " << cut;
      same(r, "cut at " + std::to_string(cut));
    }
    for (std::size_t piece : {1, 2, 3, 5}) {
      Recorder r;
      r.logText = false;
      PieceSource source(d.doc, piece);
      EXPECT_EQ(ParseSource(r, source), SaxResult::kOk) << "pieces of " << piece;
      same(r, "pieces of " + std::to_string(piece));
    }
  }
}

// A tag of megabytes fed in small pieces (the reader gathers them while the
// parser holds the unfinished tag) gives the events of the whole document,
// and a document that ends inside such a tag is still refused.
TEST(SaxReaderPieces, LongTagInSmallPieces) {
  const std::string value(3u << 20, 'v');
  const std::string doc = "<r><p a=\"" + value + "\" b=\"1\">t</p><q/></r>";
  Recorder whole;
  ASSERT_EQ(ParseWith(whole, doc), SaxResult::kOk);
  for (std::size_t piece : {4096, 65536}) {
    Recorder r;
    PieceSource source(doc, piece);
    EXPECT_EQ(ParseSource(r, source), SaxResult::kOk) << piece;
    EXPECT_EQ(r.log, whole.log) << piece;
    EXPECT_EQ(r.text, whole.text) << piece;
  }
  const std::string cut = doc.substr(0, doc.size() / 2);
  Recorder r;
  PieceSource source(cut, 4096);
  EXPECT_NE(ParseSource(r, source), SaxResult::kOk);
}

TEST(SaxReaderPieces, ErrorsStopsAndFailedSources) {
  std::string doc = "<a>";
  for (int i = 0; i < 3000; ++i) doc += "<p>some text</p>\n";
  const std::string good = doc + "</a>";
  const std::string bad = doc + "</b>";  // the error is in the last piece
  constexpr std::size_t kPiece = 1000;
  {
    Recorder r;
    r.logText = false;
    PieceSource source(bad, kPiece);
    EXPECT_EQ(ParseSource(r, source), SaxResult::kFatal);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].line, 3001);
    EXPECT_EQ(r.log.size(), 1 + 1 + 2 * 3000u);  // everything before the error
    EXPECT_NE(r.log.back(), "endDocument");
  }
  {
    // A handler stop ends the pulling too.
    Recorder r;
    r.failAt = u"p";
    PieceSource source(good, kPiece);
    EXPECT_EQ(ParseSource(r, source), SaxResult::kAborted);
    EXPECT_EQ(source.pulls_, 1u);
    EXPECT_TRUE(r.errors.empty());
  }
  {
    // A handler exception comes out of Parse once the parser is left.
    Recorder r;
    r.throwAt = u"p";
    PieceSource source(good, kPiece);
    EXPECT_THROW(ParseSource(r, source), flt::error::CError);
    EXPECT_EQ(source.pulls_, 1u);
  }
  for (std::size_t failAt : {0, 1, 2, 30}) {
    // A failing source ends the parse without a further event or error.
    Recorder r;
    r.logText = false;
    PieceSource source(good, kPiece);
    source.failAt = failAt;
    EXPECT_EQ(ParseSource(r, source), SaxResult::kSourceFailed) << failAt;
    EXPECT_TRUE(r.errors.empty()) << failAt;
    if (failAt == 0) {
      EXPECT_TRUE(r.log.empty());
    }
    EXPECT_TRUE(r.log.empty() || r.log.back() != "endDocument") << failAt;
    EXPECT_EQ(source.pulls_, failAt + 1);
  }
  {
    // A source that ends at once is an empty document.
    Recorder r;
    PieceSource source("", kPiece);
    EXPECT_EQ(ParseSource(r, source), SaxResult::kFatal);
    EXPECT_EQ(r.errors.size(), 1u);
  }
}

namespace {

// Reads the attributes of every start tag out of order and keeps the views
// until the tag's callback ends; remembers where each name text lies.
class OutOfOrderReader : public xml::ISaxContentHandler {
 public:
  std::vector<std::string> values;  // per tag, "name=value" in document order
  std::map<std::string, std::set<const char16_t*>> where;  // text -> data pointers
  HRESULT startDocument() override { return S_OK; }
  HRESULT endDocument() override { return S_OK; }
  HRESULT startElement(std::u16string_view uri, std::u16string_view local,
                       std::u16string_view qName, const xml::ISaxAttributes& a) override {
    Note(uri);
    Note(local);
    Note(qName);
    const std::int32_t n = a.getLength();
    std::vector<std::u16string_view> kept(static_cast<std::size_t>(n));
    for (std::int32_t i = n - 1; i >= 0; --i) {
      EXPECT_EQ(a.getValue(i, kept[static_cast<std::size_t>(i)]), S_OK);
    }
    std::string line;
    for (std::int32_t i = 0; i < n; ++i) {
      std::u16string_view au, al, aq, again;
      EXPECT_EQ(a.getName(i, au, al, aq), S_OK);
      EXPECT_EQ(a.getValue(i, again), S_OK);
      // Asked twice, a value is the same view.
      EXPECT_EQ(again.data(), kept[static_cast<std::size_t>(i)].data());
      Note(au);
      Note(al);
      Note(aq);
      line += U8(aq) + "=" + U8(kept[static_cast<std::size_t>(i)]) + " ";
    }
    std::u16string_view u, l, q, v;
    EXPECT_EQ(a.getName(n, u, l, q), E_INVALIDARG);
    EXPECT_EQ(a.getValue(-1, v), E_INVALIDARG);
    values.push_back(line);
    return S_OK;
  }
  HRESULT endElement(std::u16string_view uri, std::u16string_view local,
                     std::u16string_view qName) override {
    Note(uri);
    Note(local);
    Note(qName);
    return S_OK;
  }
  HRESULT characters(std::u16string_view) override { return S_OK; }

 private:
  void Note(std::u16string_view text) {
    if (!text.empty()) where[U8(text)].insert(text.data());
  }
};

}  // namespace

// Values are converted when asked for, in any order, and stay valid for the
// whole callback; a name text arrives at one address wherever it occurs
// (element, attribute, declaration, start or end), which lookups memoised by
// address rely on.
TEST(SaxReader, AttributesReadOutOfOrderAndNamesKeepOneAddress) {
  const std::string doc =
      "<w:r xmlns:w=\"urn:w\" w:a=\"\xC3\xA9 one\" b=\"\xE4\xB8\xAD two\" w:c=\"\xF0\x9F\x98\x80\" "
      "d=\"\" e=\"a&amp;b\">"
      "<w:a w:a=\"x\" a=\"y\"/><a w:r=\"z\"/><w:a/></w:r>";
  OutOfOrderReader r;
  xml::SaxReader reader;
  reader.putContentHandler(&r);
  ASSERT_EQ(reader.Parse(doc.data(), doc.size()), SaxResult::kOk);
  ASSERT_EQ(r.values.size(), 4u);
  EXPECT_EQ(r.values[0], U8(u"xmlns:w=urn:w w:a=\u00E9 one b=\u4E2D two w:c=\U0001F600 d= e=a&b "));
  EXPECT_EQ(r.values[1], "w:a=x a=y ");
  EXPECT_EQ(r.values[2], "w:r=z ");
  EXPECT_EQ(r.values[3], "");
  for (const char* text : {"urn:w", "a", "w:a", "r", "w:r"}) {
    SCOPED_TRACE(text);
    ASSERT_EQ(r.where.count(text), 1u);
    EXPECT_EQ(r.where[text].size(), 1u);
  }
}

namespace {

// Declines the content of elements named "skip"; logs what it is given.
class Skipper : public Recorder {
 public:
  HRESULT startElement(std::u16string_view uri, std::u16string_view local,
                       std::u16string_view qName, const xml::ISaxAttributes& a) override {
    const HRESULT hr = Recorder::startElement(uri, local, qName, a);
    return local == u"skip" ? S_FALSE : hr;
  }
  HRESULT skippedElements(std::uint32_t count) override {
    log.push_back("skipped " + std::to_string(count));
    return S_OK;
  }
};

}  // namespace

// S_FALSE from startElement: nothing inside the element is reported, its end
// is, with the number of elements skipped just before it; the depth limit
// still holds inside; a document that breaks inside a skipped element is
// still not well-formed.
TEST(SaxReader, DeclinedContentIsSkippedAndCounted) {
  Skipper r;
  ASSERT_EQ(ParseWith(r, "<a>x<skip k=\"v\">t<b><c/>u</b><skip/></skip><skip/>y<d/></a>"),
            SaxResult::kOk);
  const std::vector<std::string> expected = {
      "startDocument", "start {}a a", "text x", "start {}skip skip [{}k k=v]", "skipped 3",
      "end {}skip skip", "start {}skip skip", "skipped 0", "end {}skip skip", "text y",
      "start {}d d", "end {}d d", "end {}a a", "endDocument"};
  EXPECT_EQ(r.log, expected);

  Skipper deep;
  std::string doc = "<skip>";
  for (int i = 0; i < 10; ++i) doc += "<e>";
  for (int i = 0; i < 10; ++i) doc += "</e>";
  doc += "</skip>";
  EXPECT_EQ(ParseWith(deep, doc, 8), SaxResult::kFatal);
  ASSERT_EQ(deep.errors.size(), 1u);
  EXPECT_EQ(deep.errors[0].code, xml::kSaxErrorTooDeep);

  Skipper broken;
  EXPECT_EQ(ParseWith(broken, "<a><skip><b></c></skip></a>"), SaxResult::kFatal);
  EXPECT_EQ(broken.errors.size(), 1u);
}

namespace {

// Bytes the declared encoding cannot convert stop the parser by itself: the
// parse fails (it once reported the part read to its end, cut where the bad
// bytes stood) and nothing is written to standard error.
TEST(SaxReader, BytesTheDeclaredEncodingCannotConvertFailTheParse) {
  const std::string docs[] = {
      std::string("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>ok\x82\xff\xfe\x80</a>"),
      std::string("<?xml version=\"1.0\" encoding=\"EUC-JP\"?><a><b/>\x8e\xff</a>"),
      std::string("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>") + std::string(100000, 'x') +
          "\x82\xff</a>",
  };
  for (const std::string& doc : docs) {
    for (const std::size_t piece : {std::size_t{7}, std::size_t{1} << 16}) {
      Recorder r;
      r.logText = false;
      xml::SaxReader reader;
      reader.putContentHandler(&r);
      reader.putErrorHandler(&r);
      PieceSource source(doc, piece);
      testing::internal::CaptureStderr();
      const SaxResult result = reader.Parse(source);
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(result, SaxResult::kFatal) << piece << ": " << doc.substr(0, 60);
      EXPECT_EQ(r.errors.size(), 1u);
      EXPECT_EQ(err, "");
    }
  }
}

}  // namespace
