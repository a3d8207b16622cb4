// The XML layer against its floor, side by side in one run:
//  - parsing a large main part with every event delivered to a handler
//    (names in UTF-16, element and namespace looked up in the name tables,
//    every attribute read) against a bare libxml2 SAX2 parse of the same
//    bytes with empty callbacks;
//  - serialising a large writer tree against deflating its output the way the
//    ZIP writer does.
// The *_Ratio benchmarks time both sides in each iteration and report the
// ratio as a counter.

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>

#include "package/zip.h"
#include "runtime/names.h"
#include "xml/dom.h"
#include "xml/name_tables.h"
#include "xml/sax_reader.h"
#include "xml/sax_scanner.h"

namespace {

constexpr char kW[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// A main part of about `bytes` bytes: paragraphs with properties, runs with
// run properties and text, revision ids, some tabs and breaks.
std::string MakeMainPart(std::size_t bytes) {
  // The seed is fixed and numbers are drawn with gen() and a modulus, not a library distribution,
  // so the same byte count gives the same document on each run and platform. Changing the order or
  // number of draws changes the bytes being measured.
  std::mt19937 gen(7);
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<w:document xmlns:wpc=\"http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas\" "
      "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "xmlns:w=\"";
  x += kW;
  x += "\" xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" mc:Ignorable=\"w14\">"
       "<w:body>";
  char rsid[16];
  // The size is tested only between paragraphs, so the part overshoots by up to one paragraph plus
  // the closing tags, and stays well formed.
  while (x.size() < bytes) {
    // The mask keeps 24 bits, which is at most six hex digits: 0x1A2B gives "00001A2B". Eight
    // characters and the terminator fit in rsid.
    std::snprintf(rsid, sizeof rsid, "00%06X", static_cast<unsigned>(gen() & 0xFFFFFF));
    x += "<w:p w:rsidR=\"";
    x += rsid;
    x += "\" w:rsidRDefault=\"";
    x += rsid;
    // w14:paraId gives each paragraph an attribute from a second namespace, so attribute
    // namespaces are not all the same URI.
    x += "\" w14:paraId=\"1A2B3C4D\"><w:pPr><w:pStyle w:val=\"Normal\"/><w:spacing w:after=\"120\" "
         "w:line=\"276\" w:lineRule=\"auto\"/><w:jc w:val=\"both\"/></w:pPr>";
    const int runs = 1 + static_cast<int>(gen() % 4);
    for (int r = 0; r < runs; ++r) {
      x += "<w:r><w:rPr><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\"/>";
      if (gen() % 3 == 0) x += "<w:b/><w:bCs/>";
      x += "<w:sz w:val=\"22\"/><w:lang w:val=\"en-GB\"/></w:rPr><w:t xml:space=\"preserve\">";
      const int words = 4 + static_cast<int>(gen() % 14);
      for (int w = 0; w < words; ++w) {
        const int letters = 2 + static_cast<int>(gen() % 9);
        for (int i = 0; i < letters; ++i) x += static_cast<char>('a' + gen() % 26);
        // About one word in forty ends in an entity reference and a two-byte UTF-8 letter, so both
        // parsers also leave their plain ASCII path now and then.
        if (gen() % 40 == 0) x += "&amp;\xC3\xA9";
        x += ' ';
      }
      x += "</w:t>";
      if (gen() % 10 == 0) x += "<w:tab/>";
      x += "</w:r>";
    }
    x += "</w:p>\n";
  }
  x += "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
  return x;
}

const std::string& MainPart() {
  // Built once, on the first call, at 32 MiB (33,554,432 bytes) or slightly more. The benchmarks
  // call this before their timing loops, so generation is not measured.
  static const std::string part = MakeMainPart(32u << 20);
  return part;
}

// --- bare libxml2 --------------------------------------------------------------

struct BareCounts {
  std::size_t elements = 0, chars = 0, attrs = 0;
};

// libxml2 passes namespace declarations separately from attributes, so nbAttributes does not
// include the xmlns entries on the root.
void BareStart(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**,
               int nbAttributes, int, const xmlChar**) {
  auto* c = static_cast<BareCounts*>(ctx);
  ++c->elements;
  c->attrs += static_cast<std::size_t>(nbAttributes);
}
void BareEnd(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}
void BareChars(void* ctx, const xmlChar*, int len) {
  static_cast<BareCounts*>(ctx)->chars += static_cast<std::size_t>(len);
}

// The counters go in as the parser's user data and come back to the callbacks as ctx. Returning
// them gives the benchmark a result that depends on the callbacks having run.
BareCounts BareParse(const std::string& doc) {
  BareCounts counts;
  xmlSAXHandler sax;
  // Callbacks left null are not called, so no document tree is built and only the parser context
  // needs freeing.
  std::memset(&sax, 0, sizeof sax);
  // Without this marker libxml2 treats the handler as SAX1 and ignores the two namespace-aware
  // element callbacks.
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = BareStart;
  sax.endElementNs = BareEnd;
  sax.characters = BareChars;
  // The first four bytes are handed over here so that libxml2 can detect the encoding. The loop
  // below therefore starts at 4; starting at 0 would feed them twice.
  xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&sax, &counts, doc.data(), 4, nullptr);
  // Lifts libxml2's built-in size limits, and has to be set before the remaining content is fed.
  xmlCtxtUseOptions(ctxt, XML_PARSE_HUGE);
  constexpr std::size_t kChunk = 1 << 16;
  for (std::size_t pos = 4; pos < doc.size(); pos += kChunk) {
    // The last chunk is whatever remains: for 100,000 bytes the loop sends 65,536 and then 34,460.
    // The cap also keeps the cast to int in range.
    std::size_t n = std::min(kChunk, doc.size() - pos);
    xmlParseChunk(ctxt, doc.data() + pos, static_cast<int>(n), 0);
  }
  // The final argument marks the end of input, which makes the parser finish anything it still
  // holds back.
  xmlParseChunk(ctxt, nullptr, 0, 1);
  xmlFreeParserCtxt(ctxt);
  return counts;
}

// --- the layer, with a handler doing what the importer does per event --------

// With memo set, name lookups are memoised on the views' data pointers;
// without, every event searches the tables.
class ResolvingHandler final : public xml::ISaxContentHandler {
 public:
  explicit ResolvingHandler(bool memo) : memo_(memo) {}
  std::size_t elements = 0, known = 0, chars = 0, attrChars = 0;
  // Signed because lookups can return negative values, such as -2 for an empty URI. It is a mixed
  // checksum, taking attribute indexes and end-tag name lengths as well as namespace indexes.
  std::int64_t nsSum = 0;

  HRESULT startDocument() override {
    // The memos are keyed by address, and another document may place different names at the same
    // addresses. Entries kept across documents could then return the wrong index.
    elementMemo_.Clear();
    nsMemo_.Clear();
    attrMemo_.Clear();
    return S_OK;
  }
  HRESULT endDocument() override { return S_OK; }
  HRESULT startElement(std::u16string_view uri, std::u16string_view local, std::u16string_view,
                       const xml::ISaxAttributes& a) override {
    ++elements;
    // A negative index means the name is not in the table; such an element is counted in elements
    // but not in known.
    if (Element(local) >= 0) ++known;
    nsSum += Namespace(uri);
    for (std::int32_t i = 0, n = a.getLength(); i < n; ++i) {
      std::u16string_view au, al, aq, av;
      // The outputs are namespace URI, local name and qualified name, in that order. The qualified
      // name is fetched but not used.
      a.getName(i, au, al, aq);
      a.getValue(i, av);
      nsSum += Attribute(al) + Namespace(au);
      attrChars += av.size();
    }
    return S_OK;
  }

 private:
  static std::int32_t FindElement(std::u16string_view s) {
    return FindName(s, ElementNameTable, kElementNameCount);
  }
  static std::int32_t FindAttribute(std::u16string_view s) {
    return FindName(s, AttributeNameTable, kAttributeNameCount);
  }
  static std::int32_t FindNamespace(std::u16string_view s) {
    // An unprefixed attribute has no namespace, so an empty URI skips the search. The table holds
    // whole records, not bare names, hence the record size as stride.
    return s.empty() ? -2 : FindNameInRecords(s, NamespaceTable, sizeof(FR_NAMESPACE), kNamespaceCount);
  }
  std::int32_t Element(std::u16string_view s) {
    return memo_ ? elementMemo_.Get(s, FindElement) : FindElement(s);
  }
  std::int32_t Attribute(std::u16string_view s) {
    return memo_ ? attrMemo_.Get(s, FindAttribute) : FindAttribute(s);
  }
  std::int32_t Namespace(std::u16string_view s) {
    return memo_ ? nsMemo_.Get(s, FindNamespace) : FindNamespace(s);
  }
  bool memo_;
  // One memo per table: a name can be both an element and an attribute with a different index in
  // each, so a shared memo could return an index into the wrong table.
  xml::SaxNameMemo elementMemo_, nsMemo_, attrMemo_;

 public:
  HRESULT endElement(std::u16string_view uri, std::u16string_view local,
                     std::u16string_view) override {
    // Uses only the lengths, so end tags add no table lookups; those costs come from start tags
    // and their attributes.
    nsSum += static_cast<std::int64_t>(uri.size() + local.size());
    return S_OK;
  }
  HRESULT characters(std::u16string_view chunk) override {
    chars += chunk.size();
    return S_OK;
  }
};

std::size_t LayerParse(const std::string& doc, bool memo = true) {
  // Declared before the reader, so it is destroyed after it and the pointer the reader holds stays
  // valid throughout.
  ResolvingHandler h(memo);
  xml::SaxReader reader;
  reader.putContentHandler(&h);
  // Stops the whole run on a failed parse, since a document abandoned early would otherwise show
  // up as a fast one.
  if (reader.Parse(doc.data(), doc.size()) != xml::SaxResult::kOk) std::abort();
  // Folds every total into the result, so none of the handler's lookups can be dropped as unused
  // work.
  return h.elements + h.known + h.chars + h.attrChars + static_cast<std::size_t>(h.nsSum);
}

void BM_Libxml2BareSax(benchmark::State& state) {
  const std::string& doc = MainPart();
  for (auto _ : state) benchmark::DoNotOptimize(BareParse(doc));
  // Throughput is counted in source bytes here and in the other parse benchmarks, so their rates
  // compare directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_Libxml2BareSax)->Unit(benchmark::kMillisecond);

void BM_LayerSaxAllEvents(benchmark::State& state) {
  const std::string& doc = MainPart();
  for (auto _ : state) benchmark::DoNotOptimize(LayerParse(doc));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_LayerSaxAllEvents)->Unit(benchmark::kMillisecond);

// The same handler searching the tables at every event.
void BM_LayerSaxAllEventsNoMemo(benchmark::State& state) {
  const std::string& doc = MainPart();
  for (auto _ : state) benchmark::DoNotOptimize(LayerParse(doc, false));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_LayerSaxAllEventsNoMemo)->Unit(benchmark::kMillisecond);

// The lean scanner with the same handler, and with one that declines every
// element below the root (its fastest case: content passed over).
std::size_t ScannerParse(const std::string& doc) {
  ResolvingHandler h(true);
  xml::SaxScanner scanner;
  scanner.putContentHandler(&h);
  if (scanner.Parse(doc.data(), doc.size()) != xml::SaxResult::kOk) std::abort();
  return h.elements + h.known + h.chars + h.attrChars + static_cast<std::size_t>(h.nsSum);
}

class DecliningHandler final : public xml::ISaxContentHandler {
 public:
  std::size_t elements = 0, skipped = 0;
  HRESULT startDocument() override { return S_OK; }
  HRESULT endDocument() override { return S_OK; }
  HRESULT startElement(std::u16string_view, std::u16string_view, std::u16string_view,
                       const xml::ISaxAttributes&) override {
    // The count is raised before the test, so w:document makes it 1 and is accepted, while w:body
    // makes it 2 and is declined. The count is not reset in startDocument, so each parse needs a
    // new handler.
    return ++elements == 1 ? S_OK : S_FALSE;
  }
  HRESULT endElement(std::u16string_view, std::u16string_view, std::u16string_view) override {
    return S_OK;
  }
  HRESULT characters(std::u16string_view) override { return S_OK; }
  HRESULT skippedElements(std::uint32_t count) override {
    skipped += count;
    return S_OK;
  }
};

// Reader needs only a default constructor, putContentHandler and Parse, which lets the scanner and
// the full reader run against the same handler.
template <class Reader>
std::size_t DecliningParse(const std::string& doc) {
  DecliningHandler h;
  Reader reader;
  reader.putContentHandler(&h);
  if (reader.Parse(doc.data(), doc.size()) != xml::SaxResult::kOk) std::abort();
  return h.elements + h.skipped;
}

void BM_ScannerAllEvents(benchmark::State& state) {
  const std::string& doc = MainPart();
  for (auto _ : state) benchmark::DoNotOptimize(ScannerParse(doc));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_ScannerAllEvents)->Unit(benchmark::kMillisecond);

void BM_ScannerDecliningBody(benchmark::State& state) {
  const std::string& doc = MainPart();
  for (auto _ : state) benchmark::DoNotOptimize(DecliningParse<xml::SaxScanner>(doc));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_ScannerDecliningBody)->Unit(benchmark::kMillisecond);

void BM_LayerSaxDecliningBody(benchmark::State& state) {
  const std::string& doc = MainPart();
  for (auto _ : state) benchmark::DoNotOptimize(DecliningParse<xml::SaxReader>(doc));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_LayerSaxDecliningBody)->Unit(benchmark::kMillisecond);

using Clock = std::chrono::steady_clock;

// Running both parses back to back in each iteration means slow changes in machine speed affect
// both sides. The framework's own time column covers the two together, so the counters are the
// figures to read.
void BM_Parse_Ratio(benchmark::State& state) {
  const std::string& doc = MainPart();
  double bare = 0, layer = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(BareParse(doc));
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(LayerParse(doc));
    auto t2 = Clock::now();
    bare += std::chrono::duration<double>(t1 - t0).count();
    layer += std::chrono::duration<double>(t2 - t1).count();
  }
  // A ratio of summed times, not a mean of ratios: bare 40 and 60 ms with layer 80 and 150 ms
  // gives 230 / 100 = 2.3.
  state.counters["layer_over_bare"] = layer / bare;
  // Total bytes over total seconds, in units of a million bytes: five passes over 33.5 MB in 0.5 s
  // give about 335.
  state.counters["bare_MBps"] = static_cast<double>(doc.size()) * state.iterations() / bare / 1e6;
  state.counters["layer_MBps"] = static_cast<double>(doc.size()) * state.iterations() / layer / 1e6;
}
BENCHMARK(BM_Parse_Ratio)->Unit(benchmark::kMillisecond)->Iterations(5);

// --- serialising against deflating ----------------------------------------------

std::shared_ptr<CLumDomTree> MakeTree(int paragraphs) {
  auto tree = CLumDomTree::Create(nullptr);
  // The URI comes from the shared name table, and the row below binds it to the prefix that the
  // nodes use.
  const char16_t* w = NamespaceTable[ns_idx::kWordMain].uri;
  const FR_NAMESPACE rows[] = {{w, u"w"}};
  tree->CreateRoot(elem_idx::document, u"w", w, rows);
  CDomNode* body = tree->Root()->AddChild(elem_idx::body, u"w");
  std::mt19937 gen(3);
  std::u16string text;
  for (int i = 0; i < paragraphs; ++i) {
    CDomNode* p = body->AddChild(elem_idx::p, u"w");
    CDomNode* pPr = p->AddChild(elem_idx::pPr, u"w");
    pPr->AddChild(elem_idx::pStyle, u"w")->SetPrefixedAttribute(u"w", u"val", u"Normal");
    CDomNode* sp = pPr->AddChild(elem_idx::spacing, u"w");
    sp->SetPrefixedAttribute(u"w", u"after", u"120");
    sp->SetPrefixedAttribute(u"w", u"line", u"276");
    for (int r = 0, runs = 1 + static_cast<int>(gen() % 4); r < runs; ++r) {
      CDomNode* run = p->AddChild(elem_idx::r, u"w");
      CDomNode* rPr = run->AddChild(elem_idx::rPr, u"w");
      rPr->AddChild(elem_idx::rFonts, u"w")->SetPrefixedAttribute(u"w", u"ascii", u"Calibri");
      rPr->AddChild(elem_idx::sz, u"w")->SetPrefixedAttribute(u"w", u"val", u"22");
      // Clearing keeps the capacity, so the one string serves every run without a new allocation
      // each time.
      text.clear();
      for (int k = 0, words = 4 + static_cast<int>(gen() % 14); k < words; ++k) {
        for (int c = 0, n = 2 + static_cast<int>(gen() % 9); c < n; ++c) {
          text.push_back(static_cast<char16_t>(u'a' + gen() % 26));
        }
        // Stored as raw characters, so the serialiser has two markup characters to escape and one
        // non-ASCII letter to encode.
        if (gen() % 40 == 0) text += u"&\u00E9<";
        text.push_back(u' ');
      }
      CDomNode* t = run->AddChild(elem_idx::t, u"w");
      // Each text ends in a space, which this attribute marks as significant.
      t->SetPrefixedAttribute(u"xml", u"space", u"preserve");
      t->SetText(text);
    }
  }
  // Called once, after the last node is added and before the tree is first saved.
  tree->Root()->Finish();
  return tree;
}

struct SerialFixture {
  // The default initialiser runs before the constructor body, so the tree is complete when the
  // body saves it.
  std::shared_ptr<CLumDomTree> tree = MakeTree(100000);
  std::string saved;
  SerialFixture() {
    std::unique_ptr<xml::DomStream> s;
    tree->SaveToStream(s);
    // Takes the bytes out of the stream, which is about to be destroyed. They serve as the deflate
    // input and as the byte count for throughput.
    saved = std::move(s->bytes);
  }
};

SerialFixture& Serial() {
  // Built on first use, and the benchmarks ask for it before their loops, so neither building the
  // tree nor the first save is timed.
  static SerialFixture f;
  return f;
}

void BM_SerializeTree(benchmark::State& state) {
  auto& f = Serial();
  for (auto _ : state) {
    std::unique_ptr<xml::DomStream> s;
    f.tree->SaveToStream(s);
    benchmark::DoNotOptimize(s->bytes.data());
  }
  // Counts the size of the fixture's saved copy, relying on each save of the unchanged tree
  // producing the same output.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.saved.size()));
}
BENCHMARK(BM_SerializeTree)->Unit(benchmark::kMillisecond);

void BM_DeflateSerializedOutput(benchmark::State& state) {
  auto& f = Serial();
  for (auto _ : state) {
    Part entry;
    if (entry.SetData(f.saved.data(), f.saved.size()) != kZipOk) std::abort();
    benchmark::DoNotOptimize(entry.GetCompressedSize());
  }
  // Counts the bytes going into deflate, not the compressed size, so the rate can be set against
  // BM_SerializeTree.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.saved.size()));
}
BENCHMARK(BM_DeflateSerializedOutput)->Unit(benchmark::kMillisecond);

void BM_Serialize_Ratio(benchmark::State& state) {
  auto& f = Serial();
  double ser = 0, def = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::unique_ptr<xml::DomStream> s;
    f.tree->SaveToStream(s);
    auto t1 = Clock::now();
    Part entry;
    // Deflates the stream produced just above, not the fixture's copy. The stream and the entry
    // are destroyed after t2 is taken, so freeing them counts for neither side.
    entry.SetData(s->bytes.data(), s->bytes.size());
    auto t2 = Clock::now();
    ser += std::chrono::duration<double>(t1 - t0).count();
    def += std::chrono::duration<double>(t2 - t1).count();
  }
  // Below 1 means serialising is the cheaper step: 0.6 s against 2.4 s gives 0.25.
  state.counters["serialize_over_deflate"] = ser / def;
  state.counters["output_MB"] = static_cast<double>(f.saved.size()) / 1e6;
}
BENCHMARK(BM_Serialize_Ratio)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Both inputs are built lazily, so a run filtered to the parse benchmarks does not build the tree,
// and one filtered to serialising does not generate the main part.
BENCHMARK_MAIN();
