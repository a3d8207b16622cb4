// Host object records on import: the bytes of hand-built objects (pictures
// with bytes, file names, neither; metafiles with and without a placeable
// header; charts; OLE objects), always measured as written; image parts
// loaded and read again; and the round trip of pictures through QZ_Import
// and QZ_Export.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drawing/object_records.h"
#include "hostdoc/host_format.h"
#include "object_probe.h"
#include "support/export_call.h"
#include "xml/name_tables.h"

namespace drawingtest {
namespace {

std::string AsString(const BYTE* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// Measures and writes one object; expects the two to agree and returns the
// record.
std::vector<BYTE> Record(ObjectProbe& probe, const std::shared_ptr<CFObj>& object, bool floating = false) {
  // The object is wrapped in a one-element list because both calls work on lists. Measuring has to
  // come first: it gives the buffer size, and for embedded objects it also settles what kind of
  // record will be written.
  ObjectList list{object};
  bool named = false;
  // The CFImport:: qualifier calls the importer's own measuring and passes by the override that
  // ObjectProbe declares. Without it, the virtual call would land in the probe's override and this
  // test would no longer compare the importer's two functions directly.
  const std::uint64_t measured = probe.CFImport::MeasureObjectRecords(list, named, floating);
  // 64 extra bytes, and the whole buffer filled with 0xEE, let a writer that runs too far land in
  // memory the test owns and leave a visible trace. The check of the tail below relies on that
  // filler value.
  std::vector<BYTE> bytes(static_cast<std::size_t>(measured) + (floating ? 0 : 0) + 64, 0xEE);
  BYTE* end = probe.WriteObjectRecords(bytes.data(), list, floating);
  EXPECT_EQ(static_cast<std::uint64_t>(end - bytes.data()), measured);
  // Nothing past the measured bytes is touched.
  for (std::size_t i = static_cast<std::size_t>(measured); i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0xEE);
  // The guard bytes are cut off again, so callers can compare r.size() with the exact record size
  // they expect.
  bytes.resize(static_cast<std::size_t>(measured));
  return bytes;
}

// Builds a package with an empty body, whose parts and relationships are still there, and indexes
// it before a test uses the probe. The check is an EXPECT because ASSERT macros return from the
// function, which a constructor does not allow. A test keeps one probe for all its objects, so
// counters held by the probe, such as the OLE running number, go on from one record to the next.
struct Fixture {
  Fixture() : probe(BuildPackage(DrawingParts(""))) { EXPECT_EQ(probe.RunIndex(), 0); }
  ObjectProbe probe;
};

// Makes an image object that owns its bytes. previewAddress points into the object's own preview
// buffer, so a test that resizes preview afterwards has to set the address and previewSize again.
// The extent is in twips: 1440 by 720 is one inch by half an inch.
std::shared_ptr<CFObj> Picture(const std::string& bytes, std::int32_t contentType) {
  auto o = std::make_shared<CFObj>();
  o->kind = kObjectImage;
  o->contentType = contentType;
  o->preview.Resize(static_cast<std::uint32_t>(bytes.size()));
  // Empty input skips the copy, since the buffer of a zero-sized preview need not have an address.
  if (!bytes.empty()) std::memcpy(o->preview.Data(), bytes.data(), bytes.size());
  o->previewAddress = o->preview.Data();
  o->previewSize = static_cast<DWORD>(bytes.size());
  o->width = 1440;
  o->height = 720;
  return o;
}

// Each row gives the picture's bytes and declared type and the payload expected from them. The
// payload is 26 bytes of picture head, then a generated 22-byte placeable header where one is due,
// then the bytes. For the 40-byte metafile that makes 26 + 22 + 40 = 88, and a record of 108 with
// its 20-byte object head.
TEST(ObjectRecords, PicturePayloadsTable) {
  struct Case {
    const char* what;
    std::string bytes;
    std::int32_t contentType;
    DWORD flags;
    std::int32_t width;
    std::size_t payload;       // bytes after the 20-byte head
    const char* extension;     // at picture offset 20
    std::int32_t typeAfter;    // the object's content type after writing
    std::int16_t placeableRight;  // of a generated placeable header, 0 none
    WORD placeableUnits;
  };
  const std::string png = TinyPng();
  // The same 40 filler bytes serve all the metafile rows. They hold no placeable header
  // themselves, so the row that sets kPlaceableHeader shows that the flag, and not a look at the
  // bytes, keeps a second header from being put in front.
  const std::string wmf(40, '\x01');
  // A signature in the bytes beats the declared type and also changes the object's contentType, as
  // the "BM" and PNG rows show. The tga row writes "tif" yet keeps its type, and the tif row
  // writes an empty extension. A metafile of width 1440 gets that as its right edge at 1440 units
  // an inch, while width 0 falls back to 192 at 96, which is two inches.
  const Case cases[] = {
      {"png", png, ct_idx::kImagePng, 0, 1440, 26 + png.size(), "png", ct_idx::kImagePng, 0, 0},
      {"bmp bytes declared as png", "BM" + std::string(30, 'x'), ct_idx::kImagePng, 0, 1440, 26 + 32, "bmp",
       ct_idx::kImageXBmp, 0, 0},
      {"png bytes declared as gif", png, ct_idx::kImageGif, 0, 1440, 26 + png.size(), "png", ct_idx::kImagePng, 0, 0},
      {"tga is tif", "tga-bytes", ct_idx::kImageTga, 0, 1440, 26 + 9, "tif", ct_idx::kImageTga, 0, 0},
      {"tif has no extension", "tif-bytes", ct_idx::kImageTif, 0, 1440, 26 + 9, "", ct_idx::kImageTif, 0, 0},
      {"jpeg", "jpeg", ct_idx::kImageJpeg, 0, 1440, 26 + 4, "jpg", ct_idx::kImageJpeg, 0, 0},
      {"wmf gets a placeable header", wmf, ct_idx::kImageXWmf, 0, 1440, 26 + 22 + 40, "wmf", ct_idx::kImageXWmf,
       1440, 1440},
      {"wmf without extent: 192 at 96", wmf, ct_idx::kImageXWmf, 0, 0, 26 + 22 + 40, "wmf", ct_idx::kImageXWmf, 192,
       96},
      {"wmf with its own header", wmf, ct_idx::kImageXWmf, CFObj::kPlaceableHeader, 1440, 26 + 40, "wmf",
       ct_idx::kImageXWmf, 0, 0},
      {"neither bytes nor name", "", -1, 0, 1440, 26, "", -1, 0, 0},
  };
  Fixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new object for each row, because writing can change contentType and a reused object would
    // carry that into the next row.
    auto o = Picture(c.bytes, c.contentType);
    o->flags = c.flags;
    o->width = c.width;
    // Added on top of the row's own flags, so that each head is expected to carry 0x200 whatever
    // the row sets.
    o->flags |= CFObj::kNoResize;
    const std::vector<BYTE> r = Record(f.probe, o);
    // This has to be an ASSERT: the reads below use fixed offsets into the record and would run
    // past its end if it were shorter.
    ASSERT_EQ(r.size(), 20 + c.payload);
    const HB_OBJECT head = hb::LoadRecord<HB_OBJECT>(r.data());
    EXPECT_EQ(+head.dwKind, 0x8000u);
    EXPECT_EQ(+head.wFlags, 0x200);
    EXPECT_EQ(+head.wScaleX, 100);
    EXPECT_EQ(+head.wWidth, c.width);
    EXPECT_EQ(+head.wHeight, 720);
    EXPECT_EQ(+head.dwPayload, c.payload);
    // p is the start of the payload, after the object head. The payload repeats its own size at
    // offset 4, the same number the head holds in dwPayload, so a change to one must be made to
    // the other. The zero at offset 16 is the length of the file name, as these pictures carry
    // bytes and no name.
    const BYTE* p = r.data() + 20;
    EXPECT_EQ(hb::LoadU16(p + 2), 220);
    EXPECT_EQ(hb::LoadU32(p + 4), c.payload);
    EXPECT_EQ(hb::LoadU16(p + 16), 0);
    // The extension sits in a four-byte field padded with zeros: "png" is followed by one zero
    // byte and an empty extension is four of them. Comparing all four bytes also catches leftovers
    // behind a short name.
    EXPECT_EQ(AsString(p + 20, 4), std::string(c.extension) + std::string(4 - std::strlen(c.extension), '\0'));
    EXPECT_EQ(o->contentType, c.typeAfter);
    // Where the picture's bytes are expected, counted from the payload. It stays 26 without a
    // generated header and moves to 26 + 22 = 48 with one, so the last comparison works for every
    // row.
    std::size_t at = 26;
    if (c.placeableRight != 0) {
      EXPECT_EQ(hb::LoadU32(p + at), CFObj::kPlaceableKey);
      // The right edge is a signed 16-bit field in the placeable header, hence the cast before
      // comparing. The checksum is computed again from the written header, so it has to match the
      // edges and units actually stored.
      EXPECT_EQ(static_cast<std::int16_t>(hb::LoadU16(p + at + 10)), c.placeableRight);
      EXPECT_EQ(hb::LoadU16(p + at + 14), c.placeableUnits);
      EXPECT_EQ(hb::LoadU16(p + at + 20), PlaceableChecksum(p + at));
      at += 22;
    }
    EXPECT_EQ(AsString(p + at, c.bytes.size()), c.bytes);
  }
}

// The path has 14 characters, so c and n are both 14 and the record is 20 + 52 + 14 + 28 = 114
// bytes. The name is stored twice: first in the code page, where the character without a form
// there becomes '?', and then in UTF-16, which keeps it. A reader that wants the exact path has to
// take the second copy.
TEST(ObjectRecords, LinkedPictureNamesInTheCodePageAndUtf16) {
  Fixture f;
  auto o = std::make_shared<CFObj>();
  o->kind = kObjectImage;
  o->linkPath = u"C:\\pics\\\u00e9\u4e2d.png";  // the CJK character has no form in 1252
  const std::vector<BYTE> r = Record(f.probe, o);
  const std::size_t c = o->linkPath.size();
  const std::size_t n = c;  // one byte a character, '?' for the one that does not fit
  ASSERT_EQ(r.size(), 20 + 52 + n + 2 * c);
  const BYTE* p = r.data() + 20;
  EXPECT_EQ(hb::LoadU16(p + 16), n);
  EXPECT_EQ(AsString(p + 24, n), "C:\\pics\\\xe9?.png");
  EXPECT_EQ(hb::LoadU32(p + 24 + n + 2), 1u);
  // The stored size is two bytes more than the characters take: 28 + 2 = 30 here.
  EXPECT_EQ(hb::LoadU32(p + 24 + n + 6), 2 * c + 2);
  std::u16string copy;
  // The units are read one at a time through LoadU16, because the odd or even length of the narrow
  // name decides whether the wide copy is aligned.
  for (std::size_t i = 0; i < c; ++i) copy.push_back(static_cast<char16_t>(hb::LoadU16(p + 24 + n + 14 + 2 * i)));
  EXPECT_EQ(copy, o->linkPath);
  // The object has no content type, and the ".png" at the end of its path is not used to fill the
  // extension field.
  EXPECT_EQ(hb::LoadU32(p + 20), 0u);  // no extension

  // A path whose narrow form the signed length cannot hold is left out.
  auto longPath = std::make_shared<CFObj>();
  longPath->kind = kObjectImage;
  // 40000 is above 32767, the most a signed 16-bit length holds. The record shrinks to 46 bytes,
  // the same size as a picture with neither bytes nor name, so the object keeps its place in the
  // text although its path is dropped.
  longPath->linkPath.assign(40000, u'a');
  EXPECT_EQ(Record(f.probe, longPath).size(), 20u + 26u);
}

TEST(ObjectRecords, CustomDataOleAndFloatingHeads) {
  Fixture f;
  // A chart: the data head, its XML, then the preview's picture payload.
  auto chart = Picture(TinyPng(), ct_idx::kImagePng);
  // Picture() made an image with a preview. Changing the kind turns it into a chart whose data
  // comes first in the record and whose preview follows as an ordinary picture payload.
  chart->kind = kObjectChart;
  chart->version = 100;
  const std::string xml = "<chart>data</chart>";
  chart->data.Resize(static_cast<std::uint32_t>(xml.size()));
  std::memcpy(chart->data.Data(), xml.data(), xml.size());
  std::vector<BYTE> r = Record(f.probe, chart);
  ASSERT_EQ(r.size(), 20 + 16 + xml.size() + 26 + TinyPng().size());
  EXPECT_EQ(hb::LoadU32(r.data()), 0x8009u);
  EXPECT_EQ(hb::LoadU32(r.data() + 20), 100u);
  // The three fields of the data head are the version, the offset of the data from the start of
  // the payload, which is 16 as the data follows the head at once, and the length of the data,
  // here 19. The XML therefore begins at 20 + 16 = 36 in the record.
  EXPECT_EQ(hb::LoadU32(r.data() + 24), 16u);
  EXPECT_EQ(hb::LoadU32(r.data() + 28), xml.size());
  EXPECT_EQ(AsString(r.data() + 36, xml.size()), xml);
  // The picture payload begins right after the XML, at 36 + 19 = 55. Its size field at offset 4
  // counts the picture alone and not the chart data before it.
  EXPECT_EQ(hb::LoadU32(r.data() + 36 + xml.size() + 4), 26 + TinyPng().size());

  // An OLE object: the head with the class name and the running number,
  // the storage, and the tail with the size in pixels.
  auto ole = std::make_shared<CFObj>();
  ole->kind = kObjectOle;
  ole->flags = CFObj::kNoMove;
  // Plain filler instead of a real compound file. The bytes are expected back unchanged, so the
  // offsets can be checked without knowing how a storage is laid out.
  const std::string storage(600, 's');
  ole->preview.Resize(600);
  std::memcpy(ole->preview.Data(), storage.data(), 600);
  ole->previewSize = 600;
  ole->width = 2880;
  ole->height = 1440;
  r = Record(f.probe, ole);
  // The 58 bytes around the storage are a head of 42 and a tail of 16. The size at the start of
  // the payload counts head and storage, 642, and leaves the tail out.
  ASSERT_EQ(r.size(), 20 + 600 + 58u);
  const HB_OBJECT head = hb::LoadRecord<HB_OBJECT>(r.data());
  EXPECT_EQ(+head.dwKind, 0x8001u);
  EXPECT_EQ(+head.wFlags, 0x4000);
  const BYTE* p = r.data() + 20;
  EXPECT_EQ(hb::LoadU32(p), 600u + 42u);
  EXPECT_EQ(hb::LoadU16(p + 4), 0xFFFF);
  // The class name follows its 16-bit length, 0x000A for its ten characters. The strings here are
  // built with an explicit length because a plain literal would end at the first zero byte.
  EXPECT_EQ(AsString(p + 8, 12), std::string("\x0a\x00", 2) + "CQzobjItem");
  EXPECT_EQ(AsString(p + 20, 4), std::string("\x00\x01\x00\x00", 4));
  // The running number is 1 because this is the first OLE object that this fixture's probe
  // handles. An OLE object added earlier in the test would shift it.
  EXPECT_EQ(hb::LoadU32(p + 24), 1u);
  EXPECT_EQ(hb::LoadU32(p + 38), 600u);
  EXPECT_EQ(AsString(p + 42, 600), storage);
  EXPECT_EQ(hb::LoadU32(p + 642 + 8), 192u);  // 2880 twips at 96 dpi
  EXPECT_EQ(hb::LoadU32(p + 642 + 12), 96u);
  EXPECT_EQ(ole->preview.Size(), 0u);  // the storage goes with its record

  // The floating form fills kind, scales, flags and size into the caller's
  // head and keeps the rest of it.
  auto picture = Picture("jpeg", ct_idx::kImageJpeg);
  picture->flags = CFObj::kNoMove | CFObj::kNoResize;
  picture->scaleX = 50;
  ObjectList list{picture};
  bool named = false;
  // With the floating flag the measure includes the 60-byte head, so the block is 60 + 26 + 4 = 90
  // bytes. The payload size kept in that head is 30, without the head itself.
  const std::uint64_t size = f.probe.CFImport::MeasureObjectRecords(list, named, true);
  ASSERT_EQ(size, 60u + 26u + 4u);
  std::vector<BYTE> block(static_cast<std::size_t>(size), 0);
  // These two fields stand for what the caller has already stored in the head. They must be set
  // before the write, because the test is that the writer adds to the flags, 0x8 becoming 0x308,
  // and leaves the position alone.
  hb::StoreU16(block.data() + 30, 0x8);  // the placement's centre flag
  hb::StoreU32(block.data() + 10, 12345);
  EXPECT_EQ(f.probe.WriteObjectRecords(block.data(), list, true), block.data() + size);
  const HB_FLOAT_OBJECT fh = hb::LoadRecord<HB_FLOAT_OBJECT>(block.data());
  EXPECT_EQ(+fh.wKind, 0x8000);
  EXPECT_EQ(+fh.wScaleX, 50);
  EXPECT_EQ(+fh.wScaleY, 100);
  EXPECT_EQ(+fh.wFlags, 0x308);
  EXPECT_EQ(+fh.lX, 12345);
  EXPECT_EQ(+fh.dwPayload, 30u);

  // Heads hold 16-bit sizes: larger ones are clamped, not wrapped.
  auto wide = Picture("x", ct_idx::kImagePng);
  // Cut to 16 bits, 70000 would come out as 4464 and -5 as 65531. The head is expected to hold the
  // nearest value the field allows, 65535 and 0.
  wide->width = 70000;
  wide->height = -5;
  r = Record(f.probe, wide);
  EXPECT_EQ(+hb::LoadRecord<HB_OBJECT>(r.data()).wWidth, 0xFFFF);
  EXPECT_EQ(+hb::LoadRecord<HB_OBJECT>(r.data()).wHeight, 0);
}

TEST(ObjectRecords, ImagePartsAreReadAgainWhenWritten) {
  Fixture f;
  auto o = std::make_shared<CFObj>();
  o->kind = kObjectImage;
  o->imagePart = u"/word/media/image1.png";
  o->contentType = ct_idx::kImagePng;
  // Loading an image part records its size and leaves previewAddress null. The bytes stay in the
  // package until the record is written, which is why the size has to be right when the record is
  // measured.
  f.probe.LoadImagePart(*o);
  EXPECT_EQ(o->previewSize, TinyPng().size());
  EXPECT_EQ(o->previewAddress, nullptr);
  const std::vector<BYTE> r = Record(f.probe, o);
  EXPECT_EQ(AsString(r.data() + 46, TinyPng().size()), TinyPng());

  // A part whose size is no longer the one recorded is inconsistent data.
  o->previewSize += 1;
  ObjectList list{o};
  bool named = false;
  std::vector<BYTE> bytes(f.probe.CFImport::MeasureObjectRecords(list, named, false));
  EXPECT_THROW(f.probe.WriteObjectRecords(bytes.data(), list, false), flt::error::CError);

  // A part that cannot be opened leaves a placeholder picture.
  auto gone = std::make_shared<CFObj>();
  gone->imagePart = u"/word/media/missing.png";
  gone->width = 1440;
  gone->height = 1440;
  f.probe.LoadImagePart(*gone);
  // The part name is cleared so that a later write uses the placeholder instead of trying to open
  // the part again. The object becomes a metafile of 58 bytes and can be measured and written like
  // any other picture.
  EXPECT_TRUE(gone->imagePart.empty());
  EXPECT_EQ(gone->contentType, ct_idx::kImageXWmf);
  EXPECT_EQ(gone->previewSize, 58u);
}

TEST(ObjectRecords, PlaceableHeaders) {
  BYTE header[kPlaceableBytes];
  // The edges are 0, 0, 1440 and 720 with 1440 units to the inch, which describes a picture of one
  // inch by half an inch.
  MakePlaceableHeader(header, 0, 0, 1440, 720, 1440);
  std::vector<BYTE> bytes(header, header + kPlaceableBytes);
  EXPECT_TRUE(CheckPlaceableHeader(bytes.data(), bytes.size(), false));
  // A checksum of 0 is accepted and filled in; a wrong one is not.
  const WORD sum = hb::LoadU16(bytes.data() + 20);
  hb::StoreU16(bytes.data() + 20, 0);
  EXPECT_TRUE(CheckPlaceableHeader(bytes.data(), bytes.size(), true));
  EXPECT_EQ(hb::LoadU16(bytes.data() + 20), sum);
  // Flipping one bit gives a checksum that does not belong to the header. Even with the last
  // argument true, which let the zero be repaired above, it is refused. The last check passes 21
  // bytes, one short of a whole header.
  hb::StoreU16(bytes.data() + 20, static_cast<WORD>(sum ^ 1));
  EXPECT_FALSE(CheckPlaceableHeader(bytes.data(), bytes.size(), true));
  EXPECT_FALSE(CheckPlaceableHeader(bytes.data(), 21, true));
}

// ---- the round trip ----

qztest::ExportedPackage RoundTrip(const std::string& body, PartMap extra = {}) {
  // The extra parts are laid over the fixture's own, so one with the same name replaces it. A
  // caller that passes word/document.xml here would replace the body it gave as the first
  // argument.
  PartMap parts = DrawingParts(body);
  for (auto& [name, data] : extra) parts[name] = data;
  const Imported imported = Import(BuildPackage(parts));
  EXPECT_EQ(imported.code, 0);
  return qztest::ExportHostBlock(imported.block);
}

std::string Attribute(const std::string& xml, const std::string& element, const std::string& name) {
  // Looks up an attribute in the first element of that name, by plain text search. The element
  // must have a space after its name, so one without attributes is not found. An absent element,
  // an absent attribute and an empty value all give "".
  const std::size_t at = xml.find("<" + element + " ");
  if (at == std::string::npos) return "";
  const std::string tag = xml.substr(at, xml.find('>', at) - at);
  // The space before the name keeps a search for "name" from matching the end of a longer
  // attribute name. The value starts three characters after the name's length, for the space, the
  // equals sign and the quote.
  const std::size_t a = tag.find(" " + name + "=\"");
  if (a == std::string::npos) return "";
  const std::size_t start = a + name.size() + 3;
  return tag.substr(start, tag.find('"', start) - start);
}

TEST(PictureRoundTrip, InlinePictureKeepsItsBytesExtentAndName) {
  const qztest::ExportedPackage r =
      RoundTrip(Paragraph(RunOf(InlinePicture("id=\"7\" name=\"Portrait\"", "r:embed=\"rIdImg\"", 1270000, 635000))));
  // The export has to succeed first, since parts.at() throws when the part is not there. The
  // extent survives exactly because 1270000 and 635000 EMU are whole twips, 2000 and 1000 at 635
  // EMU each.
  ASSERT_EQ(r.code, 0);
  const std::string& xml = r.parts.at("word/document.xml");
  EXPECT_EQ(Attribute(xml, "wp:extent", "cx"), "1270000");
  EXPECT_EQ(Attribute(xml, "wp:extent", "cy"), "635000");
  EXPECT_EQ(Attribute(xml, "wp:docPr", "name"), "Portrait");
  ASSERT_EQ(r.parts.count("word/media/image0001.png"), 1u);
  EXPECT_EQ(r.parts.at("word/media/image0001.png"), TinyPng());
  // And once more: the export imports to the same picture.
  const Imported again = Import(r.archive);
  ASSERT_EQ(again.code, 0);
  // The picture takes up one unit of text, 0x01, followed by the end of its paragraph.
  EXPECT_EQ(again.Text(), u"\x01\n");
}

TEST(PictureRoundTrip, LinkedPictureAndChartWithItsData) {
  const std::string linked =
      InlinePicture("id=\"1\" name=\"Linked\"", "r:link=\"rIdExt\"");
  const std::string chart =
      "<w:drawing><wp:inline><wp:extent cx=\"635000\" cy=\"635000\"/><wp:docPr id=\"2\" name=\"C\"/>"
      "<a:graphic><a:graphicData uri=\"" + std::string(kPicNs) +
      "\"><pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"\"/><pic:cNvPicPr><a:extLst>"
      "<a:ext uri=\"{85D670A6-A591-439A-A43B-84359350AC5E}\"><qz19:HostWidget qz19:val=\"chart\" "
      "r:id=\"rIdXml\"/></a:ext></a:extLst></pic:cNvPicPr></pic:nvPicPr><pic:blipFill><a:blip "
      "r:embed=\"rIdImg\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing>";
  const qztest::ExportedPackage r = RoundTrip(Paragraph(RunOf(linked) + RunOf(chart)));
  ASSERT_EQ(r.code, 0);
  const std::string& xml = r.parts.at("word/document.xml");
  // Attribute() reads the first wp:docPr, which belongs to the linked picture because it comes
  // first in the paragraph. The fixture gave it no description, so the link's target appears
  // there.
  EXPECT_EQ(Attribute(xml, "wp:docPr", "descr"), "http://example.com/photo.png");
  EXPECT_FALSE(Attribute(xml, "a:blip", "r:link").empty());
  const std::string& rels = r.parts.at("word/_rels/document.xml.rels");
  EXPECT_NE(rels.find("Target=\"http://example.com/photo.png\" TargetMode=\"External\""), std::string::npos);
  ASSERT_EQ(r.parts.count("customXML/chart0001.xml"), 1u);
  EXPECT_EQ(r.parts.at("customXML/chart0001.xml"), "<chart>data</chart>");
  EXPECT_EQ(r.parts.at("word/media/chart0001.png"), TinyPng());
  EXPECT_EQ(Attribute(xml, "qz19:HostWidget", "qz19:val"), "chart");
  // The chart comes back as a chart with its data.
  const Imported again = Import(r.archive);
  ASSERT_EQ(again.code, 0);
  CHostBlockReader reader;
  ASSERT_TRUE(again.FirstBlock(reader));
  ASSERT_EQ(reader.Objects().size(), 2u);
  EXPECT_EQ(hb::LoadU32(reader.Objects()[1].p), 0x8009u);
  // Offset 28 is the 20-byte object head plus 8, the length field of the chart's data. 19 is the
  // length of the XML in the fixture's custom part.
  EXPECT_EQ(hb::LoadU32(reader.Objects()[1].p + 28), 19u);
}

// Picture bytes are read into the host block as it is put together; their
// file type follows a signature the bytes carry, and a part shown twice is
// written twice.
TEST(PictureRoundTrip, ImportedPictureBytesAndTheTypeTheyTell) {
  PartMap parts = DrawingParts(Paragraph(RunOf(InlinePicture("id=\"1\" name=\"A\"", "r:embed=\"rIdGif\"")) +
                                         RunOf(InlinePicture("id=\"2\" name=\"B\"", "r:embed=\"rIdImg\"")) +
                                         RunOf(InlinePicture("id=\"3\" name=\"C\"", "r:embed=\"rIdGif\""))));
  // The contents are swapped against the declared types: the gif part now holds a PNG and the png
  // part holds text that starts like a GIF. The first must be told by its signature and the second
  // falls back to its declared type.
  parts["word/media/image2.gif"] = TinyPng();
  parts["word/media/image1.png"] = "GIF89a-in-a-png-part";
  const Imported imported = Import(BuildPackage(parts));
  ASSERT_EQ(imported.code, 0);
  CHostBlockReader reader;
  ASSERT_TRUE(imported.FirstBlock(reader));
  ASSERT_EQ(reader.Objects().size(), 3u);
  for (std::size_t i : {0u, 2u}) {
    SCOPED_TRACE(i);
    const BYTE* o = reader.Objects()[i].p;
    // Offset 40 is the 20-byte object head plus the extension field at 20 in the payload, and the
    // picture's bytes start at 20 + 26 = 46. Offset 16 is the payload size in the object head.
    EXPECT_EQ(AsString(o + 40, 4), std::string("png\0", 4));
    EXPECT_EQ(hb::LoadU32(o + 16), 26 + TinyPng().size());
    EXPECT_EQ(AsString(o + 46, TinyPng().size()), TinyPng());
  }
  // No signature it knows: the part's own type.
  EXPECT_EQ(AsString(reader.Objects()[1].p + 40, 4), std::string("png\0", 4));
  EXPECT_EQ(AsString(reader.Objects()[1].p + 46, 20), "GIF89a-in-a-png-part");
}

// Pictures whose types the package declares by an Override rather than a
// Default come back as parts of their own with their type, and import again
// to the same file type.
TEST(PictureRoundTrip, PcxAndPictPicturesKeepTheirParts) {
  // A full set of fixture parts used as a source for the two lists to be extended. Only the
  // changed parts are handed to RoundTrip; passing the whole map would put this empty body over
  // the one with the pictures.
  PartMap extra = DrawingParts("");
  std::string& types = extra["[Content_Types].xml"];
  types.insert(types.find("</Types>"),
               "<Override PartName=\"/word/media/scan.pcx\" ContentType=\"image/pcx\"/>"
               "<Override PartName=\"/word/media/clip.pct\" ContentType=\"image/pict\"/>");
  std::string& rels = extra["word/_rels/document.xml.rels"];
  rels.insert(rels.find("</Relationships>"),
              "<Relationship Id=\"rIdPcx\" Type=\"" + std::string(kRelBase) +
                  "image\" Target=\"media/scan.pcx\"/><Relationship Id=\"rIdPct\" Type=\"" +
                  std::string(kRelBase) + "image\" Target=\"media/clip.pct\"/>");
  // The length 13 is the four leading bytes plus the nine of "pcx-bytes".
  extra["word/media/scan.pcx"] = std::string("\x0A\x05\x01\x08pcx-bytes", 13);
  extra["word/media/clip.pct"] = "pict-bytes";
  const qztest::ExportedPackage r = RoundTrip(
      Paragraph(RunOf(InlinePicture("id=\"1\" name=\"Scan\"", "r:embed=\"rIdPcx\"")) +
                RunOf(InlinePicture("id=\"2\" name=\"Clip\"", "r:embed=\"rIdPct\""))),
      {{"[Content_Types].xml", types}, {"word/_rels/document.xml.rels", rels},
       {"word/media/scan.pcx", extra["word/media/scan.pcx"]},
       {"word/media/clip.pct", extra["word/media/clip.pct"]}});
  ASSERT_EQ(r.code, 0);
  // Pictures are numbered in one sequence whatever their type, so the pct file is image0002 and
  // not a first one of its own kind.
  ASSERT_EQ(r.parts.count("word/media/image0001.pcx"), 1u);
  ASSERT_EQ(r.parts.count("word/media/image0002.pct"), 1u);
  EXPECT_EQ(r.parts.at("word/media/image0001.pcx"), extra["word/media/scan.pcx"]);
  EXPECT_EQ(r.parts.at("word/media/image0002.pct"), "pict-bytes");
  const std::string& written = r.parts.at("[Content_Types].xml");
  EXPECT_NE(written.find("PartName=\"/word/media/image0001.pcx\" ContentType=\"image/pcx\""),
            std::string::npos) << written;
  EXPECT_NE(written.find("PartName=\"/word/media/image0002.pct\" ContentType=\"image/pict\""),
            std::string::npos) << written;
  const std::string& xml = r.parts.at("word/document.xml");
  EXPECT_NE(xml.find("<wp:inline ", xml.find("<wp:inline ") + 1), std::string::npos);
  const Imported again = Import(r.archive);
  ASSERT_EQ(again.code, 0);
  CHostBlockReader reader;
  ASSERT_TRUE(again.FirstBlock(reader));
  ASSERT_EQ(reader.Objects().size(), 2u);
  EXPECT_EQ(AsString(reader.Objects()[0].p + 40, 4), std::string("pcx\0", 4));
  EXPECT_EQ(AsString(reader.Objects()[1].p + 40, 4), std::string("pct\0", 4));
  EXPECT_EQ(AsString(reader.Objects()[1].p + 46, 10), "pict-bytes");
}

TEST(PictureRoundTrip, DamagedRecordsOfAnImportGive9) {
  const std::string chart =
      "<w:drawing><wp:inline><wp:extent cx=\"635000\" cy=\"635000\"/><wp:docPr id=\"2\" name=\"C\"/>"
      "<a:graphic><a:graphicData uri=\"" + std::string(kPicNs) +
      "\"><pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"\"/><pic:cNvPicPr><a:extLst>"
      "<a:ext uri=\"{85D670A6-A591-439A-A43B-84359350AC5E}\"><qz19:HostWidget qz19:val=\"chart\" "
      "r:id=\"rIdXml\"/></a:ext></a:extLst></pic:cNvPicPr></pic:nvPicPr><pic:blipFill><a:blip "
      "r:embed=\"rIdImg\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing>";
  const Imported imported = Import(BuildPackage(DrawingParts(Paragraph(
      RunOf(InlinePicture()) + RunOf(InlinePicture("id=\"3\" name=\"L\"", "r:link=\"rIdExt\"")) + RunOf(chart)))));
  ASSERT_EQ(imported.code, 0);
  // The undamaged block must export without an error. Otherwise the code 9 in the rows below could
  // come from something other than the changed field.
  ASSERT_EQ(qztest::ExportHostBlock(imported.block).code, 0);
  CHostBlockReader reader;
  ASSERT_TRUE(imported.FirstBlock(reader));
  ASSERT_EQ(reader.Objects().size(), 3u);
  // Offsets of the payloads' fields in the block.
  const auto at = [&](std::size_t object, std::size_t offset) {
    // Turns a field of an object's payload into an offset in the whole block, past the object's
    // 20-byte head. Taking offsets instead of pointers lets the same position be used in each
    // row's copy of the block.
    return static_cast<std::size_t>(reader.Objects()[object].p - imported.block.data()) + 20 + offset;
  };
  struct Case {
    const char* what;
    std::size_t offset;
    std::uint32_t value;
    int bytes;
  };
  // Object 0 is the embedded picture, 1 the linked one and 2 the chart. The large values also test
  // the arithmetic of the bounds checks: 0xFFFFFFF0 plus the chart's 19 bytes of data wraps to 3
  // in 32 bits, so a check that adds first would let it through.
  const Case cases[] = {
      {"picture size past the record", at(0, 4), 0x7FFFFFF0u, 4},
      {"picture data offset past the picture", at(0, 18), 0xFFFF, 2},
      {"file name longer than the record", at(1, 16), 0x7FFF, 2},
      {"custom data longer than the record", at(2, 8), 0x7FFFFFF0u, 4},
      {"custom data offset past the record", at(2, 4), 0xFFFFFFF0u, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> block = imported.block;
    // The store has the width of the field. Writing four bytes over a two-byte field would also
    // damage its neighbour, and the row would no longer test one thing.
    if (c.bytes == 4) hb::StoreU32(block.data() + c.offset, c.value);
    else hb::StoreU16(block.data() + c.offset, static_cast<WORD>(c.value));
    EXPECT_EQ(qztest::ExportHostBlock(block).code, 9);
  }
}

}  // namespace
}  // namespace drawingtest
