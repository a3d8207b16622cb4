// The corpus documents with drawings: each imports with code 0, and each
// story's object characters are the inline pictures with an embedded
// picture that an extractor of its own counts in the story's part, outside
// deleted content and text boxes.
#include <gtest/gtest.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "object_probe.h"
#include "package/zip.h"
#include "support/export_call.h"
#include "support/metafile_reader.h"

namespace drawingtest {
namespace {

// A missing part and one that fails to extract both give an empty string. Callers need no separate
// check: an empty part has no relationships and no pictures.
std::string Extract(const ZipPackage& package, const std::string& name) {
  Part part;
  if (!package.FindPartUtf8(name, part)) return {};
  std::vector<std::uint8_t> data;
  if (part.ExtractData(data) != kZipOk) return {};
  return std::string(data.begin(), data.end());
}

// The name is matched as written, prefix included, so "w:val" depends on the document using the
// prefix w. A missing attribute and an empty one both give an empty string. libxml2 hands over the
// value it allocated, which is why it is copied and then released with xmlFree.
std::string Attribute(xmlTextReaderPtr reader, const char* name) {
  xmlChar* v = xmlTextReaderGetAttribute(reader, BAD_CAST name);
  if (v == nullptr) return {};
  std::string s(reinterpret_cast<const char*>(v));
  xmlFree(v);
  return s;
}

// Looks the attribute up by namespace, so the result does not depend on the prefix a document
// binds to it.
std::string AttributeNs(xmlTextReaderPtr reader, const char* name, const char* ns) {
  xmlChar* v = xmlTextReaderGetAttributeNs(reader, BAD_CAST name, BAD_CAST ns);
  if (v == nullptr) return {};
  std::string s(reinterpret_cast<const char*>(v));
  xmlFree(v);
  return s;
}

// Relationship id -> (type ends in "/image", internal) of a part's rels,
// and its header and footer targets by id.
struct Rels {
  // True when the picture is stored in the package, false when the relationship points outside it.
  std::map<std::string, bool> pictures;
  std::map<std::string, std::string> stories;
  // Filled together with pictures and under the same ids, so an id found there can be looked up
  // here with at() without throwing.
  std::map<std::string, std::string> targets;  // of the pictures
};

// Relationship types are matched by their last segment, whatever base URI comes before it. The
// reading loop stops at the end or at the first XML error, so a broken part gives the
// relationships read up to that point.
Rels ReadRels(const std::string& xml) {
  Rels rels;
  xmlTextReaderPtr reader = xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), nullptr,
                                               nullptr, XML_PARSE_NONET);
  if (reader == nullptr) return rels;
  while (xmlTextReaderRead(reader) == 1) {
    if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT) continue;
    const std::string type = Attribute(reader, "Type");
    const std::string id = Attribute(reader, "Id");
    const bool external = Attribute(reader, "TargetMode") == "External";
    const auto endsWith = [&type](const std::string& s) {
      // The length is tested first because the subtraction is unsigned and would wrap for a type
      // shorter than the suffix.
      return type.size() >= s.size() && type.compare(type.size() - s.size(), s.size(), s) == 0;
    };
    if (endsWith("/image")) {
      rels.pictures[id] = !external;
      rels.targets[id] = Attribute(reader, "Target");
    }
    if (endsWith("/header") || endsWith("/footer")) rels.stories[id] = Attribute(reader, "Target");
  }
  xmlFreeTextReader(reader);
  return rels;
}

// Elements are told apart by these URIs and not by prefixes. kPicUri is the exception: it is
// compared with the uri attribute of graphicData.
constexpr const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kWp = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr const char* kMc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr const char* kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPicUri = "http://schemas.openxmlformats.org/drawingml/2006/picture";

// Inline pictures of a story part whose blip embeds an internal picture,
// outside w:del, w:moveFrom, w:txbxContent, hidden runs and the fallback of
// alternate content whose choice the importer takes (a word-processing
// shape, group or canvas in a run).
std::size_t CountPictures(const std::string& xml, const Rels& rels,
                          std::vector<std::string>* targets = nullptr) {
  std::size_t count = 0;
  xmlTextReaderPtr reader = xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), nullptr,
                                               nullptr, XML_PARSE_NONET);
  if (reader == nullptr) return 0;
  // Depth of the element whose subtree is being passed over, or -1. Only the end tag at the same
  // depth ends the skipping, since everything inside lies deeper.
  int skipDepth = -1;
  // Depth of the open wp:inline, or -1 outside one. The flags below describe that inline and are
  // judged at its end tag, once both graphicData and the blip have been seen.
  int inlineDepth = -1;
  bool picture = false, embedded = false, hiddenRun = false;
  std::string target;
  // A stack, because alternate content can be nested; each level remembers whether one of its
  // choices was already taken.
  std::vector<bool> choiceTaken;  // per open mc:AlternateContent
  while (xmlTextReaderRead(reader) == 1) {
    const int type = xmlTextReaderNodeType(reader);
    const int depth = xmlTextReaderDepth(reader);
    const std::string local = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader));
    const char* uriText = reinterpret_cast<const char*>(xmlTextReaderConstNamespaceUri(reader));
    const std::string uri = uriText ? uriText : "";
    if (type == XML_READER_TYPE_END_ELEMENT) {
      if (depth == skipDepth) skipDepth = -1;
      if (skipDepth >= 0) continue;
      // Start tags inside a skipped subtree push nothing, and their end tags do not get here, so
      // pushes and pops stay in step.
      if (uri == kMc && local == "AlternateContent" && !choiceTaken.empty()) choiceTaken.pop_back();
      if (depth == inlineDepth) {
        if (picture && embedded) {
          ++count;
          if (targets != nullptr) targets->push_back(target);
        }
        inlineDepth = -1;
      }
      continue;
    }
    if (type != XML_READER_TYPE_ELEMENT || skipDepth >= 0) continue;
    // The reader reports no end tag for an empty element. Pushing a level or starting to skip on
    // one would therefore leave state that its own end never clears.
    const bool empty = xmlTextReaderIsEmptyElement(reader) == 1;
    bool skip = false;
    if (uri == kW) {
      // Run properties come before the run's content, so the flag is settled by the time a drawing
      // of the same run is reached. It starts afresh with each run.
      if (local == "r") hiddenRun = false;
      // Without w:val the property is on, and an absent attribute reads as an empty string, so
      // only the two explicit off values keep the run visible.
      if (local == "vanish" && Attribute(reader, "w:val") != "0" &&
          Attribute(reader, "w:val") != "false") {
        hiddenRun = true;
      }
      skip = local == "del" || local == "moveFrom" || local == "txbxContent" ||
             (local == "drawing" && hiddenRun);
    } else if (uri == kMc) {
      if (local == "AlternateContent") {
        if (!empty) choiceTaken.push_back(false);
      } else if (local == "Choice") {
        const std::string requires_ = Attribute(reader, "Requires");
        // Only the first matching choice of a level is taken. With Requires="wps" it is read, and
        // later choices and the fallback are skipped; with any other requirement that choice is
        // skipped and the fallback is read in its place.
        const bool taken = !choiceTaken.empty() && !choiceTaken.back() &&
                           (requires_ == "wps" || requires_ == "wpg" || requires_ == "wpc");
        if (taken) choiceTaken.back() = true;
        skip = !taken;
      } else if (local == "Fallback") {
        skip = choiceTaken.empty() || choiceTaken.back();
      }
    } else if (uri == kWp && local == "inline") {
      inlineDepth = depth;
      picture = embedded = false;
    } else if (inlineDepth >= 0 && local == "graphicData") {
      // Charts and other graphics also sit in an inline, and they carry a different uri here.
      picture = Attribute(reader, "uri") == kPicUri;
    } else if (inlineDepth >= 0 && local == "blip") {
      const auto it = rels.pictures.find(AttributeNs(reader, "embed", kR));
      // An id that is unknown or points outside the package does not count as embedded. The target
      // is kept for the end tag of the inline, where it is added to the list if the caller wants
      // one.
      embedded = it != rels.pictures.end() && it->second;
      if (embedded) target = rels.targets.at(it->first);
    }
    // Set last, after the branches have decided, so the element itself is still examined and only
    // its content is passed over.
    if (skip && !empty) skipDepth = depth;
  }
  xmlFreeTextReader(reader);
  return count;
}

// Inline objects appear in a block's text as U+0001, so counting that character counts them. A
// block that cannot be parsed returns SIZE_MAX, which keeps it apart from a block without objects.
std::size_t ObjectCharacters(const BYTE* block, const BYTE* end) {
  CHostBlockReader r;
  if (r.TryParse(block, end, 0) != 0) return SIZE_MAX;
  const std::u16string_view text = r.Text();
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\x01'));
}

// Two independent counts are compared for each document: one from the package XML by
// CountPictures, the other from the imported blocks by ObjectCharacters. Files that do not open as
// a package, or whose main part and referenced stories have no w:drawing, are passed over.
TEST(CorpusObjects, ObjectCharactersAreTheEmbeddedInlinePictures) {
  const std::filesystem::path root(QZ_CORPUS_DIR);
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
  std::size_t withDrawings = 0;
  std::size_t pictures = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".docx") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // The extra parentheses keep this from being read as the declaration of a function.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    ZipPackage package;
    if (!package.Open(bytes.data(), bytes.size())) continue;
    const std::string main = Extract(package, "word/document.xml");
    const Rels rels = ReadRels(Extract(package, "word/_rels/document.xml.rels"));
    // The header and footer parts the sections refer to, in order.
    std::vector<std::string> stories;
    {
      xmlTextReaderPtr reader = xmlReaderForMemory(main.data(), static_cast<int>(main.size()),
                                                   nullptr, nullptr, XML_PARSE_NONET);
      while (reader != nullptr && xmlTextReaderRead(reader) == 1) {
        if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT) continue;
        const std::string local =
            reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader));
        if (local != "headerReference" && local != "footerReference") continue;
        const auto it = rels.stories.find(AttributeNs(reader, "id", kR));
        // A part that several sections refer to is listed once: two sections sharing one header
        // add one expected entry and not two.
        if (it != rels.stories.end() &&
            std::find(stories.begin(), stories.end(), it->second) == stories.end()) {
          stories.push_back(it->second);
        }
      }
      if (reader != nullptr) xmlFreeTextReader(reader);
    }
    bool drawings = main.find("<w:drawing") != std::string::npos;
    std::vector<std::size_t> expectedStories;
    for (const std::string& story : stories) {
      const std::string xml = Extract(package, "word/" + story);
      drawings = drawings || xml.find("<w:drawing") != std::string::npos;
      // Relationship ids are local to a part, so the same id may name another picture in a header
      // than in the main part; each story needs its own list.
      const Rels storyRels = ReadRels(Extract(package, "word/_rels/" + story + ".rels"));
      const std::size_t n = CountPictures(xml, storyRels);
      if (n != 0) expectedStories.push_back(n);
    }
    if (!drawings) continue;
    SCOPED_TRACE(entry.path().string());
    ++withDrawings;
    const Imported doc = Import(bytes);
    ASSERT_EQ(doc.code, 0);
    // The main story.
    std::size_t got = 0;
    // Pictures of the main story may be spread over many blocks, so only their sum can be compared
    // with the count for the whole part.
    for (const BYTE* block : doc.layout.blocks) got += ObjectCharacters(block, doc.layout.end);
    const std::size_t expected = CountPictures(main, rels);
    EXPECT_EQ(got, expected);
    pictures += expected;
    // The header and footer stories that hold text of their own, compared by
    // the counts that are not 0 (a part without text makes no story).
    std::vector<std::size_t> gotStories;
    for (const CHostSectionEntry& section : doc.layout.sections) {
      for (const CHostSectionSlot& slot : section.slots) {
        // A slot without a story, or one with a link, has no text of its own to count.
        if (slot.pStory == nullptr || slot.link != 0) continue;
        const std::size_t n = ObjectCharacters(slot.pStory, slot.pStory + slot.storySize);
        if (n != 0) gotStories.push_back(n);
      }
    }
    // Section slots and header references are walked in different orders, so both lists are sorted
    // and compared as sets of counts that keep duplicates.
    std::sort(gotStories.begin(), gotStories.end());
    std::sort(expectedStories.begin(), expectedStories.end());
    EXPECT_EQ(gotStories, expectedStories);
  }
  // An exact number, so a document that stops opening or is no longer recognised as having
  // drawings fails here instead of dropping out quietly. Adding such a document to the corpus
  // means changing it.
  EXPECT_EQ(withDrawings, 17u);
  EXPECT_GT(pictures, 0u);
}

// The bytes of the image parts of a main part's inline pictures, in order.
std::vector<std::string> InlinePictureBytes(const ZipPackage& package) {
  // Only the targets are wanted here; the count that CountPictures returns is ignored. They arrive
  // in document order, which lets the caller compare pictures by position.
  std::vector<std::string> targets;
  CountPictures(Extract(package, "word/document.xml"),
                ReadRels(Extract(package, "word/_rels/document.xml.rels")), &targets);
  std::vector<std::string> bytes;
  for (std::string t : targets) {
    // Targets are relative to word/, or absolute.
    std::string name = t.rfind('/', 0) == 0 ? t.substr(1) : "word/" + t;
    // Package entries have no ".." in their names, so each "/../" is removed with the segment
    // before it. "word/../media/a.png" has no slash before "word", so eight characters go from the
    // start, leaving "media/a.png"; "a/b/../c" becomes "a/c".
    for (std::size_t at; (at = name.find("/../")) != std::string::npos;) {
      const std::size_t start = name.rfind('/', at - 1);
      name.erase(start == std::string::npos ? 0 : start + 1, at + 4 - (start == std::string::npos ? 0 : start + 1));
    }
    // A part that cannot be read adds an empty string, so the positions still match those of the
    // pictures.
    bytes.push_back(Extract(package, name));
  }
  return bytes;
}

TEST(CorpusPictures, RoundTripsKeepTheInlinePictures) {
  const std::filesystem::path root(QZ_CORPUS_DIR);
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
  const std::string dir = qztest::MakeTempDir("corpus_pictures");
  // One line per document, original path and round-trip path with a tab between them, read by the
  // Python script at the end.
  std::ofstream pairs(dir + "/pairs.txt");
  std::size_t withMedia = 0;
  std::size_t pictures = 0;
  std::vector<std::string> officePairs;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".docx") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    ZipPackage original;
    if (!original.Open(bytes.data(), bytes.size())) continue;
    bool media = false;
    for (const auto& [name, part] : original.Entries()) media = media || name.rfind("word/media/", 0) == 0;
    if (!media) continue;
    SCOPED_TRACE(entry.path().string());
    ++withMedia;
    const Imported doc = Import(bytes);
    ASSERT_EQ(doc.code, 0);
    const qztest::ExportedPackage exported = qztest::ExportHostBlock(doc.block);
    ASSERT_EQ(exported.code, 0);
    ZipPackage back;
    ASSERT_TRUE(back.Open(exported.archive.data(), exported.archive.size()));
    const std::vector<std::string> before = InlinePictureBytes(original);
    const std::vector<std::string> after = InlinePictureBytes(back);
    // The loop indexes both lists, so a difference in length has to stop the test before it.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
      // Comparing hashes keeps a failure message to two numbers where the strings would print
      // whole picture files.
      EXPECT_EQ(std::hash<std::string>{}(after[i]), std::hash<std::string>{}(before[i])) << i;
    }
    pictures += before.size();
    const std::string out = dir + "/" + std::to_string(withMedia) + ".docx";
    qztest::WriteFileBytes(out, exported.archive);
    pairs << entry.path().string() << '\t' << out << '\n';
    // Documents whose pictures are all inline DrawingML pictures, for the
    // office suite's count.
    const std::string main = Extract(original, "word/document.xml");
    // soffice counts the images of the whole document. A picture that belongs to a header, footer
    // or other part would enter that count, so such documents are left out of the comparison.
    bool picturesElsewhere = false;
    for (const auto& [name, part] : original.Entries()) {
      if (name.size() > 5 && name.compare(name.size() - 5, 5, ".rels") == 0 &&
          name != "word/_rels/document.xml.rels") {
        picturesElsewhere = picturesElsewhere || Extract(original, name).find("relationships/image\"") != std::string::npos;
      }
    }
    const bool allInline = !picturesElsewhere && main.find("<wp:inline") != std::string::npos &&
                           main.find("<wp:anchor") == std::string::npos &&
                           main.find("<w:pict") == std::string::npos &&
                           main.find("txbxContent") == std::string::npos &&
                           main.find("<w:object") == std::string::npos;
    if (allInline) {
      const std::string n = std::to_string(withMedia);
      std::filesystem::create_directories(dir + "/office");
      // The prefix a marks the original and b the round trip; the shared number ties them together
      // as a pair.
      qztest::WriteFileBytes(dir + "/office/a" + n + ".docx", bytes);
      qztest::WriteFileBytes(dir + "/office/b" + n + ".docx", exported.archive);
      officePairs.push_back(n);
    }
  }
  // Closing flushes the list to disk before the script opens it.
  pairs.close();
  if (!officePairs.empty() && std::system("command -v soffice >/dev/null 2>&1") == 0) {
    // A profile of its own keeps the conversion apart from a running soffice and the user's
    // settings. All files are converted in a single run with a time limit of 600 seconds.
    const std::string command = "cd " + dir + "/office && timeout 600 soffice --headless -env:UserInstallation=file://" +
                                dir + "/profile --convert-to fodt --outdir " + dir + "/office " + dir +
                                "/office/*.docx >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    const auto images = [&](const std::string& name) {
      const std::vector<std::uint8_t> fodt = qztest::ReadFileBytes(dir + "/office/" + name + ".fodt");
      const std::string text(fodt.begin(), fodt.end());
      std::size_t count = 0;
      for (std::size_t at = text.find("<draw:image"); at != std::string::npos; at = text.find("<draw:image", at + 1)) ++count;
      // An empty file gives SIZE_MAX and not 0, so a failed conversion differs from a document
      // without images. If both files of a pair failed, the two counts would be equal, which is
      // why the original is also checked against SIZE_MAX below.
      return fodt.empty() ? SIZE_MAX : count;
    };
    for (const std::string& n : officePairs) {
      EXPECT_EQ(images("b" + n), images("a" + n)) << "pair " << n;
      EXPECT_NE(images("a" + n), SIZE_MAX) << "pair " << n;
    }
  } else {
    std::printf("soffice not installed: the office suite's count is skipped\n");
  }
  EXPECT_EQ(withMedia, 13u);
  EXPECT_GT(pictures, 0u);
  // python-docx finds the same inline shapes of the same size: every
  // wp:inline of the body (also inside hyperlinks, which its own list leaves
  // out), outside text boxes, whose text is not exported yet.
  if (std::system("/usr/bin/python3 -c 'import docx' >/dev/null 2>&1") != 0) {
    std::printf("python-docx not installed: skipped\n");
    return;
  }
  // Originals that python-docx cannot open are passed over, but a round trip it cannot open raises
  // an error and makes the script fail. Sizes may differ by 635 EMU, which is one twentieth of a
  // point, since 914400 EMU and 1440 twentieths both make an inch. The exit status is the number
  // of differing documents, so 0 means that all agree.
  const std::string script =
      "import docx,sys\n"
      "from docx.oxml.ns import qn\n"
      "from docx.shape import InlineShape\n"
      "def shapes(path):\n"
      "  body=docx.Document(path).element.body\n"
      "  out=[]\n"
      "  for i in body.iter(qn('wp:inline')):\n"
      "    a=i.getparent()\n"
      "    while a is not None and a.tag!=qn('w:txbxContent'): a=a.getparent()\n"
      "    if a is None: s=InlineShape(i); out.append((s.width,s.height))\n"
      "  return out\n"
      "bad=0\n"
      "for line in open(sys.argv[1]):\n"
      "  a,b=line.rstrip('\\n').split('\\t')\n"
      "  try: sa=shapes(a)\n"
      "  except Exception: continue\n"
      "  sb=shapes(b)\n"
      "  ok=len(sa)==len(sb) and all(abs(p[0]-q[0])<=635 and abs(p[1]-q[1])<=635 for p,q in zip(sa,sb))\n"
      "  if not ok: print('DIFF',a,sa,sb); bad+=1\n"
      "sys.exit(bad)\n";
  qztest::WriteFileBytes(dir + "/shapes.py", std::vector<std::uint8_t>(script.begin(), script.end()));
  EXPECT_EQ(std::system(("/usr/bin/python3 " + dir + "/shapes.py " + dir + "/pairs.txt").c_str()), 0);
}

}  // namespace
}  // namespace drawingtest
