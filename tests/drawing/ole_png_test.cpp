// OLE objects and PNG previews on import: an embedding with a preview
// becomes an HO_OLE record whose storage holds the preview as its first
// presentation stream (read back with python3-olefile), and PNGs written
// here with libpng become metafiles of their pixels, or nothing when they
// are too large or damaged.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drawing/object_records.h"
#include "object_probe.h"
#include "platform/globalmem.h"
#include "platform/storage.h"
#include "support/metafile_reader.h"

namespace drawingtest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A compound file with one stream "CONTENTS" of `size` bytes.
Bytes CompoundFile(std::size_t size) {
  using namespace plat;
  // The compound file is built in memory. The byte array is created first and the storage on top
  // of it, so the finished file can be copied out of the array.
  std::shared_ptr<LockBytes> bytes;
  EXPECT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, bytes), S_OK);
  std::shared_ptr<Storage> storage;
  EXPECT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, storage),
            S_OK);
  std::shared_ptr<Stream> stream;
  EXPECT_EQ(storage->CreateStream(u"CONTENTS", STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, stream), S_OK);
  Bytes data(size);
  // The product is cut to a byte, so the pattern runs through all 256 values before it repeats. A
  // lost or shifted block then shows when the stream is compared with the original.
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  ULONG written = 0;
  EXPECT_EQ(stream->Write(data.data(), static_cast<ULONG>(size), &written), S_OK);
  // The stream is released before the commit, and the commit comes before the bytes are copied, so
  // that the copy holds the finished file.
  stream.reset();
  EXPECT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
  return Bytes(bytes->Data(), bytes->Data() + bytes->Size());
}

// Writes a PNG in memory.
struct PngSpec {
  // The defaults describe a 3 by 2 picture in 8-bit RGB without a resolution. paletteSize matters
  // for palette pictures, and physX and physY, in pixels per metre, count when phys is set.
  png_uint_32 width = 3;
  png_uint_32 height = 2;
  int depth = 8;
  int type = PNG_COLOR_TYPE_RGB;
  int interlace = PNG_INTERLACE_NONE;
  int paletteSize = 0;
  bool phys = false;
  png_uint_32 physX = 0, physY = 0;
};

void Append(png_structp png, png_bytep data, png_size_t n) {
  // libpng calls this for each piece of output. The io pointer is the Bytes object that WritePng
  // registers with png_set_write_fn.
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

Bytes WritePng(const PngSpec& s) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back to this point. The structures are freed there and an
  // empty result is returned, which callers must check before using the bytes.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, Append, nullptr);
  png_set_IHDR(png, info, s.width, s.height, s.depth, s.type, s.interlace, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette(static_cast<std::size_t>(s.paletteSize));
  for (int i = 0; i < s.paletteSize; ++i)
    palette[static_cast<std::size_t>(i)] = png_color{static_cast<png_byte>(i), static_cast<png_byte>(255 - i), 7};
  if (s.type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette.data(), s.paletteSize);
  if (s.phys) png_set_pHYs(png, info, s.physX, s.physY, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  const int channels = s.type == PNG_COLOR_TYPE_RGB ? 3 : s.type == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                       : s.type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
  // Bits in a row rounded up to whole bytes: three 1-bit grey pixels need 3 bits and so 1 byte,
  // and three 16-bit RGB pixels need 144 bits and so 18 bytes.
  const std::size_t rowBytes = (std::size_t{s.width} * channels * s.depth + 7) / 8;
  std::vector<png_byte> row(rowBytes);
  // An interlaced picture takes seven passes and any other takes one. In every pass all the rows
  // are handed over again and libpng picks the pixels that belong to it.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < s.height; ++y) {
      // Palette pictures use index 0 throughout, since any other index would be out of range for
      // the palette of one colour. Other types get values that change along the row and from row
      // to row.
      for (std::size_t i = 0; i < rowBytes; ++i) row[i] = s.type == PNG_COLOR_TYPE_PALETTE ? 0 : static_cast<png_byte>((i + y) % 251);
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The STRETCHDIB record's bitmap header fields: bit count and colours used.
struct Stretch {
  bool found = false;
  int bitCount = 0;
  DWORD colours = 0;
  LONG height = 0;
  int width = 0;
};

// Reads the bitmap header inside the metafile's STRETCHDIB record and tells through `palette`
// whether a palette is created. If there were several such records, the last one would count.
Stretch FindStretch(const qztest::WmfFile& wmf, bool* palette) {
  Stretch s;
  *palette = false;
  for (const qztest::WmfRecord& r : wmf.records) {
    if (r.function == 0x00F7) *palette = true;
    if (r.function != 0x0F43) continue;
    s.found = true;
    // ROP (4 bytes), usage, then eight coordinates; the header follows.
    const std::size_t h = 4 + 2 + 16;
    s.width = static_cast<int>(r.Dword(h + 4));
    s.height = static_cast<LONG>(r.Dword(h + 8));
    // Word() takes an index in words while Dword() takes an offset in bytes, hence the division:
    // the bit count at byte 22 + 14 = 36 is word 18.
    s.bitCount = r.Word((h + 14) / 2);
    s.colours = r.Dword(h + 32);
  }
  return s;
}

TEST(PngMetafile, ImageKindsTable) {
  struct Case {
    const char* what;
    PngSpec spec;
    int bitCount;
    DWORD colours;
    std::int32_t resolution;  // tenths of a dot per inch
  };
  auto spec = [](int type, int depth) {
    PngSpec s;
    s.type = type;
    s.depth = depth;
    return s;
  };
  // Seventeen by nine is large enough for all seven interlace passes to have pixels, which the
  // default 3 by 2 is not.
  PngSpec interlaced = spec(PNG_COLOR_TYPE_RGB, 8);
  interlaced.interlace = PNG_INTERLACE_ADAM7;
  interlaced.width = 17;
  interlaced.height = 9;
  PngSpec onePalette = spec(PNG_COLOR_TYPE_PALETTE, 8);
  onePalette.paletteSize = 1;
  PngSpec manyPalette = spec(PNG_COLOR_TYPE_PALETTE, 4);
  manyPalette.paletteSize = 16;
  PngSpec physZero = spec(PNG_COLOR_TYPE_GRAY, 8);
  physZero.phys = true;
  // The vertical value alone would be usable, but a horizontal 0 makes the whole entry count as no
  // resolution, and both directions are expected to fall back to 96 dpi.
  physZero.physY = 3780;
  PngSpec physSet = spec(PNG_COLOR_TYPE_GRAY, 8);
  physSet.phys = true;
  physSet.physX = 11811;  // 300 dpi
  physSet.physY = 11811;
  // The bitmap depths that come out are 1, 4, 8 and 24. Grey of 2 bits is widened to 8 but keeps
  // its four colours, 16-bit channels are reduced to 8, and colour pictures have no colour table.
  // The resolution is in tenths: 11811 pixels per metre times 0.0254 is about 300 dpi, so 3000.
  const Case cases[] = {
      {"grey 1", spec(PNG_COLOR_TYPE_GRAY, 1), 1, 2, 960},
      {"grey 2 is unpacked", spec(PNG_COLOR_TYPE_GRAY, 2), 8, 4, 960},
      {"grey 4", spec(PNG_COLOR_TYPE_GRAY, 4), 4, 16, 960},
      {"grey 8", spec(PNG_COLOR_TYPE_GRAY, 8), 8, 256, 960},
      {"grey 16", spec(PNG_COLOR_TYPE_GRAY, 16), 8, 256, 960},
      {"grey with alpha", spec(PNG_COLOR_TYPE_GRAY_ALPHA, 8), 8, 256, 960},
      {"palette of one colour", onePalette, 8, 1, 960},
      {"palette of sixteen", manyPalette, 4, 16, 960},
      {"rgb 8", spec(PNG_COLOR_TYPE_RGB, 8), 24, 0, 960},
      {"rgb 16", spec(PNG_COLOR_TYPE_RGB, 16), 24, 0, 960},
      {"rgba 8", spec(PNG_COLOR_TYPE_RGB_ALPHA, 8), 24, 0, 960},
      {"rgba 16", spec(PNG_COLOR_TYPE_RGB_ALPHA, 16), 24, 0, 960},
      {"interlaced", interlaced, 24, 0, 960},
      {"pHYs horizontal 0", physZero, 8, 256, 960},
      {"pHYs 300 dpi", physSet, 8, 256, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes png = WritePng(c.spec);
    ASSERT_FALSE(png.empty());
    // Filled with ones so that the zeros expected in the first two places must have been written
    // by the conversion.
    std::int32_t frame[6] = {1, 1, 1, 1, 1, 1};
    plat::HMETAFILE metafile = ConvertPngToMetafile(png.data(), png.size(), frame);
    ASSERT_NE(metafile, nullptr);
    EXPECT_EQ(frame[0], 0);
    EXPECT_EQ(frame[1], 0);
    EXPECT_EQ(frame[2], static_cast<std::int32_t>(c.spec.width));
    EXPECT_EQ(frame[3], static_cast<std::int32_t>(c.spec.height));
    EXPECT_EQ(frame[4], c.resolution);
    EXPECT_EQ(frame[5], c.resolution);
    // The first call, without a buffer, returns the size and the second copies the bits. The
    // metafile can be deleted after that, as the rest of the test works on the copy.
    Bytes wmf(plat::GetMetaFileBitsEx(metafile, 0, nullptr));
    ASSERT_EQ(plat::GetMetaFileBitsEx(metafile, static_cast<UINT>(wmf.size()), wmf.data()), wmf.size());
    plat::DeleteMetaFile(metafile);
    qztest::WmfFile file;
    std::string error;
    ASSERT_TRUE(qztest::ParseWmf(wmf, file, error)) << error;
    bool palette = false;
    const Stretch s = FindStretch(file, &palette);
    ASSERT_TRUE(s.found);
    EXPECT_TRUE(palette);
    EXPECT_EQ(s.bitCount, c.bitCount);
    EXPECT_EQ(s.colours, c.colours);
    EXPECT_EQ(s.width, static_cast<int>(c.spec.width));
    EXPECT_EQ(s.height, -static_cast<LONG>(c.spec.height));  // top-down rows
    const std::string verdict = qztest::CheckWithWmf2svg(wmf, "png");
    // "skip" leaves this outside check out, and an empty verdict means that it found nothing
    // wrong.
    if (verdict != "skip") {
      EXPECT_EQ(verdict, "");
    }
  }
}

TEST(PngMetafile, LargeAndDamagedPicturesGiveNothing) {
  // A declared 100,000 x 100,000 picture: refused from its header, before
  // any pixel memory.
  PngSpec small;
  Bytes png = WritePng(small);
  // The PNG signature and the whole header chunk take 33 bytes, and the changes below write inside
  // them. Width is at 16, height at 20 and the chunk's CRC at 29, computed over the 17 bytes of
  // type and data from offset 12.
  ASSERT_GT(png.size(), 33u);
  auto setBE = [](Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 24);
    b[at + 1] = static_cast<std::uint8_t>(v >> 16);
    b[at + 2] = static_cast<std::uint8_t>(v >> 8);
    b[at + 3] = static_cast<std::uint8_t>(v);
  };
  Bytes huge = png;
  setBE(huge, 16, 100000);
  setBE(huge, 20, 100000);
  // The header's CRC is made right, so that only the size refuses it.
  setBE(huge, 29, static_cast<std::uint32_t>(crc32(0, huge.data() + 12, 17)));
  std::int32_t frame[6] = {};
  EXPECT_EQ(ConvertPngToMetafile(huge.data(), huge.size(), frame), nullptr);
  EXPECT_EQ(frame[2], 0);
  Bytes wide = png;
  // With a height of 2 this is just 65536 pixels, so it is the width itself that refuses it and
  // not the total size.
  setBE(wide, 16, 32768);
  setBE(wide, 29, static_cast<std::uint32_t>(crc32(0, wide.data() + 12, 17)));
  EXPECT_EQ(ConvertPngToMetafile(wide.data(), wide.size(), frame), nullptr);
  // Cut short, not a PNG, too short to tell.
  EXPECT_EQ(ConvertPngToMetafile(png.data(), png.size() / 2, frame), nullptr);
  const Bytes text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
  EXPECT_EQ(ConvertPngToMetafile(text.data(), text.size(), frame), nullptr);
  // Seven bytes are one fewer than the PNG signature.
  EXPECT_EQ(ConvertPngToMetafile(png.data(), 7, frame), nullptr);
}

// The embedding and the picture are tied together by the number 21, the embedding's w:shapeId and
// the picture's docPr id. The embedding comes first, so it is known when the picture is read.
std::string OleBody() {
  return "<w:p><w:r><w:objectEmbed w:drawAspect=\"content\" w:shapeId=\"21\" r:id=\"rIdEmb\" "
         "w:progId=\"Package\"/></w:r></w:p>" +
         Paragraph(RunOf(InlinePicture("id=\"21\" name=\"Ole\"", "r:embed=\"rIdImg\"", 635000, 317500)));
}

TEST(OleObjects, EmbeddingWithAPreviewBecomesAnOleRecord) {
  const Bytes storage = CompoundFile(3000);
  ObjectProbe probe(BuildPackage([&] {
    PartMap parts = DrawingParts("");
    parts["word/embeddings/oleObject1.bin"] = std::string(storage.begin(), storage.end());
    return parts;
  }()));
  ASSERT_EQ(probe.RunIndex(), 0);
  const std::string embed = "<w:objectEmbed" + Declarations() +
                            " w:drawAspect=\"content\" w:shapeId=\"21\" r:id=\"rIdEmb\" w:progId=\"Package\"/>";
  // Same order as in a document: the embedding is read first and the drawing with the same id
  // after it. The drawing then carries oleIndex 1, its link to the embedding.
  ASSERT_EQ(probe.Parse(embed, static_cast<ElementHandler>(&ObjectProbe::RootObjectEmbed)), 0);
  ASSERT_EQ(probe.ReadDrawing(InlinePicture("id=\"21\" name=\"Ole\"", "r:embed=\"rIdImg\"", 635000, 317500)), 0);
  ASSERT_EQ(probe.Story().InlineObjects().size(), 1u);
  std::shared_ptr<CFObj> object = probe.Story().InlineObjects()[0];
  ASSERT_EQ(object->oleIndex, 1u);
  ObjectList list{object};
  bool named = false;
  // Measuring is the step after which the object counts as an OLE object, so the kind is checked
  // after this call. The size is not known beforehand, because the storage grows by the
  // presentation stream made from the preview; the test takes its length from the record instead.
  const std::uint64_t size = probe.CFImport::MeasureObjectRecords(list, named, false);
  ASSERT_EQ(object->kind, 0x8001u);
  Bytes record(static_cast<std::size_t>(size));
  ASSERT_EQ(probe.WriteObjectRecords(record.data(), list, false), record.data() + size);
  const BYTE* p = record.data() + 20;
  const DWORD n = hb::LoadU32(p + 38);
  ASSERT_EQ(size, 20u + n + 58u);
  const Bytes saved(p + 42, p + 42 + n);
  EXPECT_TRUE(IsCompoundFile(saved.data(), saved.size()));

  // The checks above have already run by this point. What follows reads the storage with an
  // independent program, so the test is skipped where that is not installed.
  if (std::system("/usr/bin/python3 -c 'import olefile' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3-olefile is not installed";
  }
  const std::string dir = qztest::MakeTempDir("ole");
  qztest::WriteFileBytes(dir + "/saved.bin", saved);
  qztest::WriteFileBytes(dir + "/original.bin", storage);
  // The presentation stream's extents in hundredths of a millimetre, then
  // the streams compared.
  const std::string script =
      "import olefile,struct,sys\n"
      "a=olefile.OleFileIO(sys.argv[1]); b=olefile.OleFileIO(sys.argv[2])\n"
      "p=a.openstream('\\x02OlePres000').read()\n"
      "print(struct.unpack('<IIIIIIIII',p[:36]))\n"
      "print(sorted('/'.join(e) for e in a.listdir()))\n"
      "print(a.openstream('CONTENTS').read()==b.openstream('CONTENTS').read())\n";
  qztest::WriteFileBytes(dir + "/check.py", Bytes(script.begin(), script.end()));
  const std::string command = "/usr/bin/python3 " + dir + "/check.py " + dir + "/saved.bin " + dir +
                              "/original.bin > " + dir + "/out.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // 635000 by 317500 EMU is 1000 by 500 twips. Then 1000 x 254 + 72 = 254072, divided by 144,
  // gives 1764, and 500 twips give 882 in the same way.
  const Bytes out = qztest::ReadFileBytes(dir + "/out.txt");
  const std::string text(out.begin(), out.end());
  // 1000 x 500 twips: (tw x 254 + 72) / 144.
  EXPECT_NE(text.find("(4294967295, 3, 4, 1, 4294967295, 16, 0, 1764, 882)"), std::string::npos) << text;
  // Exactly these two streams are expected: the preview is added beside the embedding's own
  // stream, whose contents must be unchanged.
  EXPECT_NE(text.find("['\\x02OlePres000', 'CONTENTS']"), std::string::npos) << text;
  EXPECT_NE(text.find("True"), std::string::npos) << text;
}

TEST(OleObjects, SmallOrForeignEmbeddingsStayPictures) {
  Bytes header = CompoundFile(3000);
  // This one has the right signature but ends with its header, while the second embedding is
  // longer and has no signature. Each fails for a different reason.
  header.resize(512);  // the signature and header of a compound file, nothing more
  for (const std::string& embedding :
       {std::string(header.begin(), header.end()), std::string(1024, '\0')}) {
    PartMap parts = DrawingParts(OleBody());
    parts["word/embeddings/oleObject1.bin"] = embedding;
    const Imported imported = Import(BuildPackage(parts));
    ASSERT_EQ(imported.code, 0);
    CHostBlockReader reader;
    ASSERT_TRUE(imported.FirstBlock(reader));
    // One object for the whole body: the refused embedding leaves no record of its own, and the
    // picture that should have been its preview is kept as an ordinary image.
    ASSERT_EQ(reader.Objects().size(), 1u);
    EXPECT_EQ(hb::LoadU32(reader.Objects()[0].p), 0x8000u);
  }
}

}  // namespace
}  // namespace drawingtest
