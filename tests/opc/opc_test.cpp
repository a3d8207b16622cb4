/*
 * Builds small packages in memory, saves them as zip archives and checks what comes out. One
 * helper makes a package with a main part and a package relationship, another saves it and reads
 * the archive back as a map of names to bytes, and a third writes those bytes to disk for outside
 * programs. The earlier tests cover URIs, relationship ids, targets and the part model without
 * saving. A package saves successfully once, so each failure case starts from a new package. The
 * last two tests are skipped when their reader is not installed.
 */
#include "package/opc.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/globalmem.h"
#include "platform/text.h"
#include "runtime/error.h"
#include "xml/name_tables.h"
#include "xml/stored_xml.h"

namespace {

// Comparing UTF-8 lets a failed check print readable text.
std::string U8(std::u16string_view s) { return plat::Utf16ToUtf8(s); }

const char16_t* W() { return NamespaceTable[ns_idx::kWordMain].uri; }

// Builds the main part with one paragraph of text.
std::shared_ptr<CLumPackage> OneParagraphPackage(std::u16string_view text) {
  auto pkg = CLumPackage::Create();
  // The number is a row of the content type table, and the saved Override for this part must carry
  // the text of that row.
  auto main = pkg->CreatePart(CPackageUri(u"/word/document.xml", 0), 20);
  // EXPECT is used because the ASSERT macros return without a value, which does not compile in a
  // function that returns one.
  EXPECT_NE(main, nullptr);
  auto tree = main->GetDomTree();
  EXPECT_NE(tree, nullptr);
  const FR_NAMESPACE rows[] = {{W(), u"w"}};
  tree->CreateRoot(elem_idx::document, u"w", W(), rows);
  // AddChild returns the new child, so the chain goes down a level with each call: document, body,
  // p, then r and t on the next line.
  CDomNode* p = tree->Root()->AddChild(elem_idx::body, u"w")->AddChild(elem_idx::p, u"w");
  p->AddChild(elem_idx::r, u"w")->AddChild(elem_idx::t, u"w")->SetText(text);
  tree->Root()->Finish();
  // The relationship belongs to the package, not to the main part. A package without one fails to
  // save.
  EXPECT_NE(pkg->AddRelationship(CPackageUri(u"/word/document.xml", 0), kTargetModeInternal,
                                 rt_idx::kOfficeDocument),
            nullptr);
  return pkg;
}

// The saved archive's entries and their bytes.
std::map<std::string, std::string> Entries(CLumPackage& pkg, std::vector<std::uint8_t>* archive) {
  HGLOBAL h = nullptr;
  std::uint32_t size = pkg.SaveToHGlobal(&h);
  EXPECT_NE(h, nullptr);
  EXPECT_GT(size, 0u);
  // The bytes are copied while the block is locked, then the block is unlocked and freed here. The
  // returned size bounds the copy.
  const auto* p = static_cast<const std::uint8_t*>(plat::GlobalLock(h));
  std::vector<std::uint8_t> bytes(p, p + size);
  plat::GlobalUnlock(h);
  plat::GlobalFree(h);
  ZipPackage zip;
  // The archive is opened over the local copy, which stays in place until the last entry has been
  // extracted.
  EXPECT_TRUE(zip.Open(bytes.data(), bytes.size()));
  std::map<std::string, std::string> out;
  for (const auto& [name, part] : zip.Entries()) {
    std::vector<std::uint8_t> data;
    EXPECT_EQ(part.ExtractData(data), kZipOk) << name;
    out[name] = std::string(data.begin(), data.end());
  }
  // Callers that need only the entries pass null. The move comes last because the loop above still
  // works from these bytes.
  if (archive) *archive = std::move(bytes);
  return out;
}

TEST(PackageUri, Parse) {
  struct Case {
    std::u16string in;
    std::int32_t kind;
    std::u16string full, file, folder;
  } cases[] = {
      {u"/word/document.xml", 0, u"/word/document.xml", u"document.xml", u"/word/"},
      {u"/", 0, u"/", u"", u""},
      {u"/a.x", 0, u"/a.x", u"", u""},
      {u"/word/media", 0, u"/word/media", u"", u""},
      {u"/a.b/c", 0, u"/a.b/c", u"", u""},
      {u"C:\\my docs\\a.png", 1, u"file:///C:\\my docs\\a.png", u"", u""},
      {u"example.com/page", 1, u"http://example.com/page", u"", u""},
      {u"mailto:x@y.z", 1, u"mailto:x@y.z", u"", u""},
      {u"http://h/a.html", 1, u"http://h/a.html", u"a.html", u"http://h/"},
  };
  for (const Case& c : cases) {
    CPackageUri u(c.in, c.kind);
    EXPECT_EQ(U8(u.fullText), U8(c.full)) << U8(c.in);
    EXPECT_EQ(U8(u.fileName), U8(c.file)) << U8(c.in);
    EXPECT_EQ(U8(u.folder), U8(c.folder)) << U8(c.in);
  }
  CPackageUri d(u"/word/document.xml", 0);
  EXPECT_EQ(d.NameWithoutLeadingSlash(), u"word/document.xml");
  EXPECT_EQ(d.FolderWithoutLeadingSlash(), u"word/");
  EXPECT_EQ(CPackageUri(u"/", 0).NameWithoutLeadingSlash(), u"");
  // Text that does not begin with a slash gives an empty name, not the text itself.
  EXPECT_EQ(CPackageUri(u"x/y.z", 0).NameWithoutLeadingSlash(), u"");
}

TEST(RelationshipIds, FormatCounterAndOwners) {
  // Five digits is a minimum width: 7 is padded to 00007 and 123456 keeps its six digits. The last
  // case needs more than 32 bits.
  EXPECT_EQ(FormatRelationshipId(7), u"rId00007");
  EXPECT_EQ(FormatRelationshipId(99999), u"rId99999");
  EXPECT_EQ(FormatRelationshipId(123456), u"rId123456");
  EXPECT_EQ(FormatRelationshipId(5000000000ll), u"rId5000000000");
  // The counter keeps increasing across packages.
  std::int64_t before = NextRelationshipNumber();
  auto a = CLumPackage::Create();
  auto r1 = a->AddRelationship(CPackageUri(u"/x.xml", 0), 1, 117);
  auto b = CLumPackage::Create();
  auto r2 = b->AddRelationship(CPackageUri(u"/x.xml", 0), 1, 117);
  // Reading the counter also uses up a number, so the first relationship gets the next one. The
  // checks are relative because the counter is shared by the whole process and other tests move
  // it.
  EXPECT_EQ(r1->number(), before + 1);
  EXPECT_EQ(r2->number(), before + 2);
  EXPECT_EQ(b->AddRelationship(CPackageUri(u"/x.xml", 0), 1, 117, 42)->GetRId(0), u"rId00042");
  // The explicit number 42 took nothing from the counter, so the next value is before + 3 and not
  // before + 4.
  EXPECT_EQ(NextRelationshipNumber(), before + 3);

  // An owner needs at least one id, and valid indexes run from 0 to the count minus 1. Ids that
  // have not been assigned read as number 0.
  EXPECT_THROW(CFRIdOwner(0), CFRIdOwner::ErrBadIDCount);
  EXPECT_THROW(CFRIdOwner(-1), CFRIdOwner::ErrBadIDCount);
  CFRIdOwner two(2);
  EXPECT_EQ(two.GetRId(1), u"rId00000");
  EXPECT_THROW(two.GetRId(2), CFRIdOwner::ErrBadIDIndex);
  EXPECT_THROW(two.GetRId(-1), CFRIdOwner::ErrBadIDIndex);
}

TEST(PackageModel, PartsRelationshipsAndData) {
  auto pkg = CLumPackage::Create();
  // Content type rows end at 59, so 60 and -1 are refused.
  EXPECT_EQ(pkg->CreatePart(CPackageUri(u"/x.bin", 0), 60), nullptr);
  EXPECT_EQ(pkg->CreatePart(CPackageUri(u"/x.bin", 0), -1), nullptr);
  // These two parts are created but have no DOM tree, unlike the main part below.
  EXPECT_EQ(pkg->CreatePart(CPackageUri(u"/a.xml", 0), 38)->GetDomTree(), nullptr);
  EXPECT_EQ(pkg->CreatePart(CPackageUri(u"/b.xml", 0), 59)->GetDomTree(), nullptr);
  auto doc = pkg->CreatePart(CPackageUri(u"/word/document.xml", 0), 20);
  EXPECT_NE(doc->GetDomTree(), nullptr);
  // The refused calls left nothing behind: only a.xml, b.xml and document.xml count.
  EXPECT_EQ(pkg->parts().size(), 3u);

  // Mode 2 is not a valid target mode, and 151 is one past the last relationship type. Either one
  // gives null.
  EXPECT_EQ(doc->AddRelationship(CPackageUri(u"/word/x.xml", 0), 2, 131), nullptr);
  EXPECT_EQ(doc->AddRelationship(CPackageUri(u"/word/x.xml", 0), 1, 151), nullptr);
  auto r = doc->AddRelationship(CPackageUri(u"/word/styles.xml", 0), 1, rt_idx::kStyles);
  ASSERT_NE(r, nullptr);
  // The source is filled in from the part that owns the relationship.
  EXPECT_EQ(r->source.fullText, u"/word/document.xml");
  EXPECT_TRUE(doc->HasRelationshipId(r->number()));
  EXPECT_FALSE(doc->HasRelationshipId(0));
  EXPECT_FALSE(doc->HasRelationshipId(r->number() + 1000));
  EXPECT_TRUE(doc->AddRelationship(std::u16string_view(u"www.example.com/a"), 0,
                                   rt_idx::kHyperlink, 0));
  EXPECT_EQ(doc->relationships().back()->target.fullText, u"http://www.example.com/a");
  EXPECT_FALSE(doc->AddRelationship(std::u16string_view(u"x"), 5, rt_idx::kHyperlink, 0));

  auto png = pkg->CreatePart(CPackageUri(u"/word/media/image1.png", 0), 46);
  static const std::uint8_t bytes[] = {1, 2, 3};
  // A null pointer or zero length is refused and leaves the part open for data, as the accepted
  // call after it shows.
  EXPECT_FALSE(png->SetData(nullptr, 3));
  EXPECT_FALSE(png->SetData(bytes, 0));
  EXPECT_TRUE(png->SetData(bytes, 3));
  // Data can be set once; a second attempt fails, whether it comes as bytes or as a buffer.
  EXPECT_FALSE(png->SetData(bytes, 3));
  CByteBuffer buf;
  buf.Resize(4)[0] = 9;
  EXPECT_FALSE(png->SetDataFromBuffer(buf));
  auto emf = pkg->CreatePart(CPackageUri(u"/word/media/image2.emf", 0), 54);
  EXPECT_TRUE(emf->SetDataFromBuffer(buf));
  buf.Clear();  // the part keeps its shared copy
  EXPECT_EQ(static_cast<const std::uint8_t*>(emf->data())[0], 9);
  EXPECT_EQ(emf->dataSize(), 4u);

  // Binary media by canonical content type: aliases count, pcx, tga and
  // unknown do not.
  for (std::int32_t ct : {15, 39, 40, 41, 42, 43, 45, 46, 48, 49, 51, 52, 53, 54, 55, 56}) {
    // Row 15 is the OLE object type, so embedded objects count as binary media along with
    // pictures. The part is created without an owning package.
    EXPECT_TRUE(CLumPackagePart::Create(nullptr, CPackageUri(u"/m.x", 0), ct)->IsBinaryMedia()) << ct;
  }
  for (std::int32_t ct : {20, 38, 44, 47, 50, 59}) {
    EXPECT_FALSE(CLumPackagePart::Create(nullptr, CPackageUri(u"/m.x", 0), ct)->IsBinaryMedia()) << ct;
  }
}

TEST(RelationshipTarget, Table) {
  CPackageUri pkgRoot(u"/", 0);
  CPackageUri doc(u"/word/document.xml", 0);
  // A target in the source's folder is written relative to it. From the package root only the
  // leading slash goes, and a target in another folder keeps its absolute path.
  EXPECT_EQ(MakeRelationshipTarget(doc, CPackageUri(u"/word/styles.xml", 0), 1), u"styles.xml");
  EXPECT_EQ(MakeRelationshipTarget(pkgRoot, doc, 1), u"word/document.xml");
  EXPECT_EQ(MakeRelationshipTarget(doc, CPackageUri(u"/docProps/app.xml", 0), 1),
            u"/docProps/app.xml");
  // Spaces in an external target become %20, while backslashes stay.
  EXPECT_EQ(MakeRelationshipTarget(doc, CPackageUri(u"C:\\my docs\\a b.png", 1), 0),
            u"file:///C:\\my%20docs\\a%20b.png");
  // An unknown URI kind or mode gives an empty target. So does a source such as /noext, which is
  // not the root and has no folder part.
  EXPECT_EQ(MakeRelationshipTarget(doc, CPackageUri(u"/word/x.xml", 2), 1), u"");
  EXPECT_EQ(MakeRelationshipTarget(doc, CPackageUri(u"/word/x.xml", 0), -1), u"");
  EXPECT_EQ(MakeRelationshipTarget(CPackageUri(u"/noext", 0), doc, 1), u"");

  // Matches are taken from left to right without overlap: the first two letters become b and the
  // third is left over.
  std::u16string t = u"aaa";
  ReplaceAll(t, u"aa", u"b");
  EXPECT_EQ(t, u"ba");
  // The replacement contains the pattern, so the scan has to continue after the inserted text or
  // it would never end.
  t = u"a a";
  ReplaceAll(t, u"a", u"aa");
  EXPECT_EQ(t, u"aa aa");
}

TEST(PackageSave, MinimalPackageHasThreeEntries) {
  auto pkg = OneParagraphPackage(u"Hello");
  ASSERT_TRUE(pkg->Save());
  auto entries = Entries(*pkg, nullptr);
  ASSERT_EQ(entries.size(), 3u);
  // Presence is asserted first because indexing a map with a missing key would add an empty entry.
  ASSERT_TRUE(entries.count("[Content_Types].xml"));
  ASSERT_TRUE(entries.count("_rels/.rels"));
  ASSERT_TRUE(entries.count("word/document.xml"));

  xml::StoredXmlDocument types;
  ASSERT_TRUE(types.loadBytes(entries["[Content_Types].xml"].data(),
                              entries["[Content_Types].xml"].size()));
  const xml::StoredNode* root = types.documentElement();
  EXPECT_EQ(root->qName(), u"Types");
  EXPECT_EQ(root->namespaceURI(), u"http://schemas.openxmlformats.org/package/2006/content-types");
  int defaults = 0, overrides = 0;
  for (const xml::StoredNode* c : root->childNodes()) {
    // Child nodes may include text, which has no place in the counts.
    if (!c->isElement()) continue;
    if (c->baseName() == u"Default") ++defaults;
    if (c->baseName() == u"Override") {
      ++overrides;
      EXPECT_EQ(c->getNamedItem(u"PartName")->value, u"/word/document.xml");
      EXPECT_EQ(c->getNamedItem(u"ContentType")->value, ContentTypeTable[20]);
    }
  }
  // The Default list is fixed at 14 even though this package holds no pictures; the Override
  // belongs to the main part.
  EXPECT_EQ(defaults, 14);
  EXPECT_EQ(overrides, 1);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(entries["[Content_Types].xml"].rfind(
                "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Types xmlns=", 0),
            0u);
  const std::string& rels = entries["_rels/.rels"];
  EXPECT_NE(rels.find("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                      "relationships\">"),
            std::string::npos);
  EXPECT_NE(rels.find("Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/officeDocument\" Target=\"word/document.xml\"/>"),
            std::string::npos)
      << rels;

  EXPECT_FALSE(pkg->Save());  // a second save changes nothing
  // The handle is a dummy value that is never locked or freed; only the returned size of 0
  // matters.
  HGLOBAL h = reinterpret_cast<HGLOBAL>(1);
  EXPECT_EQ(pkg->SaveToHGlobal(&h), 0u);
}

TEST(PackageSave, MediaRelationshipsAndFailures) {
  auto pkg = OneParagraphPackage(u"x");
  // Parts keep their order of creation, so the main part comes first.
  auto main = pkg->parts()[0];
  static const std::uint8_t png[] = {0x89, 'P', 'N', 'G'};
  auto pic = pkg->CreatePart(CPackageUri(u"/word/media/image1.png", 0), 46);
  pic->SetData(png, sizeof png);
  // This part gets no data on purpose. Its type is not binary media, so the save still succeeds:
  // the part is declared in the content types but has no entry in the archive.
  pkg->CreatePart(CPackageUri(u"/word/media/image2.pcx", 0), 44);
  // Pictures of types no Default names are declared by an Override and
  // stored from their bytes.
  static const char pcx[] = "pcx";
  static const char pict[] = "pict";
  pkg->CreatePart(CPackageUri(u"/word/media/image3.pcx", 0), 44)->SetData(pcx, 3);
  pkg->CreatePart(CPackageUri(u"/word/media/image4.pct", 0), 45)->SetData(pict, 4);
  pkg->CreatePart(CPackageUri(u"/word/media/image5.PNG", 0), 46)->SetData(png, sizeof png);
  auto r1 = main->AddRelationship(CPackageUri(u"/word/media/image1.png", 0), 1, rt_idx::kImage);
  auto r2 = main->AddRelationship(CPackageUri(u"http://h/a b", 1), 0, rt_idx::kHyperlink);
  auto stored = pkg->CreatePart(CPackageUri(u"/customXml/item1.xml", 0), 38);
  static const char item[] = "<a/>";
  stored->SetData(item, 4);
  ASSERT_TRUE(pkg->Save());
  auto e = Entries(*pkg, nullptr);
  // The nine are the content types, two relationship files, the main document, four pictures and
  // the custom XML item.
  EXPECT_EQ(e.size(), 9u);
  EXPECT_EQ(e["word/media/image1.png"], std::string("\x89PNG"));
  EXPECT_EQ(e["word/media/image3.pcx"], "pcx");
  EXPECT_EQ(e["word/media/image4.pct"], "pict");
  EXPECT_EQ(e["word/media/image5.PNG"], std::string("\x89PNG"));
  EXPECT_EQ(e["customXml/item1.xml"], "<a/>");
  EXPECT_FALSE(e.count("word/media/image2.pcx"));
  const std::string& types = e["[Content_Types].xml"];
  // A png is covered by a Default for its extension, so its name must not appear in an Override.
  EXPECT_EQ(types.find("image1.png"), std::string::npos);
  EXPECT_NE(types.find("PartName=\"/word/media/image2.pcx\" ContentType=\"image/pcx\""),
            std::string::npos);
  EXPECT_NE(types.find("PartName=\"/word/media/image3.pcx\" ContentType=\"image/pcx\""),
            std::string::npos);
  EXPECT_NE(types.find("PartName=\"/word/media/image4.pct\" ContentType=\"image/pict\""),
            std::string::npos);
  EXPECT_EQ(types.find("image5.PNG"), std::string::npos);  // extensions match in any case
  const std::string& rels = e["word/_rels/document.xml.rels"];
  std::string id1 = U8(r1->GetRId(0)), id2 = U8(r2->GetRId(0));
  std::size_t p1 = rels.find("Id=\"" + id1 + "\""), p2 = rels.find("Id=\"" + id2 + "\"");
  ASSERT_NE(p1, std::string::npos);
  ASSERT_NE(p2, std::string::npos);
  // Relationships are written in the order they were added.
  EXPECT_LT(p1, p2);
  // The tag closes right after the target, so an internal relationship carries no TargetMode
  // attribute.
  EXPECT_NE(rels.find("Target=\"media/image1.png\"/>"), std::string::npos) << rels;
  EXPECT_NE(rels.find("Target=\"http://h/a%20b\" TargetMode=\"External\"/>"), std::string::npos)
      << rels;

  // A picture without data, a duplicate name, no package relationship, no
  // parts: each fails the save.
  auto noData = OneParagraphPackage(u"x");
  // Unlike the pcx above, a png is binary media, and missing data fails the save.
  noData->CreatePart(CPackageUri(u"/word/media/i.png", 0), 46);
  EXPECT_FALSE(noData->Save());
  auto dup = OneParagraphPackage(u"x");
  // Creating a second part with the same name is accepted; the clash shows only when the package
  // is saved.
  dup->CreatePart(CPackageUri(u"/word/document.xml", 0), 20)->GetDomTree()->CreateRoot(
      elem_idx::document, nullptr, nullptr);
  EXPECT_FALSE(dup->Save());
  auto noRels = CLumPackage::Create();
  noRels->CreatePart(CPackageUri(u"/a.xml", 0), 38)->SetData(item, 4);
  EXPECT_FALSE(noRels->Save());
  auto empty = CLumPackage::Create();
  EXPECT_FALSE(empty->Save());
  HGLOBAL h = nullptr;
  EXPECT_EQ(empty->SaveToHGlobal(&h), 0u);
  EXPECT_EQ(h, nullptr);

  // An empty relationship target: no stream, which ends the save with 9.
  auto badTarget = OneParagraphPackage(u"x");
  // Kind 2 gives an empty target, as in the target table above. This failure arrives as an
  // exception, not as a false result.
  badTarget->parts()[0]->AddRelationship(CPackageUri(u"/x.xml", 2), 1, rt_idx::kStyles);
  try {
    badTarget->Save();
    FAIL() << "no error";
  } catch (const flt::error::CError& err) {
    EXPECT_EQ(err.code, 9);
  }
}

// --- a real word processor reads the package -----------------------------------

std::filesystem::path TempDir() {
  // mkdtemp writes the final name over the X characters, so the template must be a writable array
  // and not a string literal.
  char tmpl[] = "/tmp/qz-opc-XXXXXX";
  const char* d = mkdtemp(tmpl);
  // An empty path reports failure, and callers assert on it before building commands from the path
  // or removing the directory.
  return d ? std::filesystem::path(d) : std::filesystem::path();
}

std::filesystem::path WritePackage(const std::filesystem::path& dir, std::u16string_view text) {
  auto pkg = OneParagraphPackage(text);
  EXPECT_TRUE(pkg->Save());
  std::vector<std::uint8_t> bytes;
  // Called here for the archive bytes; the returned map is dropped.
  Entries(*pkg, &bytes);
  auto path = dir / "one.docx";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before another program opens it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Runs a command line; returns its exit status.
int RunCommand(const std::string& command) {
  int rc = std::system(command.c_str());
  // The value from system is a wait status that has to be unpacked. A shell that did not exit
  // normally gives -1.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(PackageInRealReaders, WordProcessorConvertsItToText) {
  if (access("/usr/bin/soffice", X_OK) != 0) {
    GTEST_SKIP() << "soffice not installed (Debian package libreoffice-writer-nogui)";
  }
  auto dir = TempDir();
  ASSERT_FALSE(dir.empty());
  auto docx = WritePackage(dir, u"Paragraph from the package writer \u00E9");
  // HOME and the profile both point into the temporary directory, so the user's own settings play
  // no part and the cleanup removes the profile too. The timeout stops a converter that hangs.
  std::string cmd = "cd " + dir.string() + " && HOME=" + dir.string() +
                    " timeout 180 /usr/bin/soffice -env:UserInstallation=file://" + dir.string() +
                    "/profile --headless --convert-to txt:Text --outdir " + dir.string() + " " +
                    docx.string() + " >/dev/null 2>&1";
  // The exit status is ignored because the output file decides the result.
  RunCommand(cmd);
  std::ifstream in(dir / "one.txt", std::ios::binary);
  ASSERT_TRUE(in.good()) << "no text output: " << cmd;
  std::stringstream ss;
  ss << in.rdbuf();
  // The text is searched for, not compared whole, so a line ending does no harm. The last two
  // bytes are U+00E9 in UTF-8.
  EXPECT_NE(ss.str().find("Paragraph from the package writer \xC3\xA9"), std::string::npos)
      << ss.str();
  std::filesystem::remove_all(dir);
}

TEST(PackageInRealReaders, PythonDocxReadsIt) {
  // The import is tried only if the interpreter exists, because the second test runs it.
  if (access("/usr/bin/python3", X_OK) != 0 ||
      RunCommand("/usr/bin/python3 -c 'import docx' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3-docx not installed";
  }
  auto dir = TempDir();
  ASSERT_FALSE(dir.empty());
  auto docx = WritePackage(dir, u"Read by python");
  auto out = dir / "out.txt";
  // The script takes the document and the output file as arguments. Paragraphs are joined with a
  // bar, so an extra one would break the exact comparison below.
  std::string cmd = "timeout 60 /usr/bin/python3 -c \"import docx,sys; d=docx.Document(sys.argv[1]); "
                    "open(sys.argv[2],'w').write('|'.join(p.text for p in d.paragraphs))\" " +
                    docx.string() + " " + out.string();
  EXPECT_EQ(RunCommand(cmd), 0) << cmd;
  std::ifstream in(out);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "Read by python");
  std::filesystem::remove_all(dir);
}

}  // namespace
