// Windows metafiles: the recorder read back by an independent parser and by
// wmf2svg, the checks of SetMetaFileBitsEx and of bitmaps, palettes and the
// screen context.

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/byteorder.h"
#include "platform/gdi.h"
#include "runtime/metafile.h"
#include "support/metafile_reader.h"

namespace {

using plat::BITMAPINFO;
using Bytes = std::vector<std::uint8_t>;

// A bitmap-information block with `colours` table entries of `entryBytes`.
Bytes MakeInfo(std::int32_t width, std::int32_t height, std::uint16_t bits, std::uint32_t colours = 0,
               std::uint32_t entryBytes = 4, std::uint32_t compression = plat::BI_RGB) {
  // The 40 bytes are the information header, followed directly by the table: 256 entries of 4
  // bytes give a block of 1064 bytes. Entries of 2 bytes stand for palette indexes.
  Bytes b(40 + colours * entryBytes, 0);
  plat::StoreLe32(b.data(), 40);
  plat::StoreLe32(b.data() + 4, static_cast<std::uint32_t>(width));
  // The cast keeps the bits of a negative height, which marks a bitmap stored from the top row
  // down.
  plat::StoreLe32(b.data() + 8, static_cast<std::uint32_t>(height));
  plat::StoreLe16(b.data() + 12, 1);
  plat::StoreLe16(b.data() + 14, bits);
  plat::StoreLe32(b.data() + 16, compression);
  // A zero here does not mean an empty table for depths up to 8 bits: it stands for the full one,
  // 2 to the power of the depth.
  plat::StoreLe32(b.data() + 32, colours);
  // The pattern makes a shifted or missing table byte show up in a comparison. With no colours the
  // loop does nothing.
  for (std::size_t i = 40; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7);
  return b;
}

// Rows are padded to a multiple of 4 bytes. A width of 37 at 24 bits is 888 bits: (888 + 31) / 32
// is 28, times 4 gives 112 bytes, one more than the pixels need.
std::size_t Stride(std::int32_t width, std::uint16_t bits) { return ((width * bits + 31) / 32) * 4; }

Bytes Pixels(std::size_t n) {
  Bytes b(n);
  // The factor is odd, so 256 neighbouring bytes all differ and a displaced block does not compare
  // equal by chance.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 31 + 5);
  return b;
}

// wmf2svg (Debian libwmf-bin) converts the metafile; passed over when it is
// not installed.
void ExpectWmf2svgAccepts(const Bytes& wmf, const std::string& name) {
  // The result is "skip" without the converter, empty on success, and otherwise the text that the
  // failed check prints.
  const std::string result = qztest::CheckWithWmf2svg(wmf, name);
  if (result == "skip") {
    std::printf("wmf2svg not installed (Debian libwmf-bin): %s not checked\n", name.c_str());
    return;
  }
  EXPECT_EQ(result, "") << name;
}

// A view into the vector, not a copy: the bytes must stay alive and unmoved while the pointer is
// in use.
const BITMAPINFO* AsInfo(const Bytes& b) { return reinterpret_cast<const BITMAPINFO*>(b.data()); }

// Asks for the size first and then for the bytes. A null handle would give size 0 and an empty
// result.
Bytes BitsOf(plat::HMETAFILE mf) {
  const UINT n = plat::GetMetaFileBitsEx(mf, 0, nullptr);
  Bytes out(n);
  EXPECT_EQ(plat::GetMetaFileBitsEx(mf, n, out.data()), n);
  return out;
}

// A logical palette of 1028 bytes: version, entry count and 256 entries of 4 bytes, with the last
// byte of each left at zero. Red rises, green falls and blue rises at half speed, so swapped
// channels would be noticed.
Bytes DefaultPalette256() {
  Bytes pal(4 + 256 * 4, 0);
  plat::StoreLe16(pal.data(), 0x300);
  plat::StoreLe16(pal.data() + 2, 256);
  for (int i = 0; i < 256; ++i) {
    pal[4 + 4 * i] = static_cast<std::uint8_t>(i);
    pal[5 + 4 * i] = static_cast<std::uint8_t>(255 - i);
    pal[6 + 4 * i] = static_cast<std::uint8_t>(i / 2);
  }
  return pal;
}

// The recording a PNG preview makes: stretch mode, a palette selected and
// realised, window origin and extent, the bitmap, the stock palette back.
TEST(WmfRecorder, PicturePreviewReadsBack) {
  // The odd width forces a padding byte in every row, and the height is passed negative below for
  // a top-down bitmap, while the drawing calls take it positive.
  const std::int32_t w = 37, h = 21;
  const Bytes info = MakeInfo(w, -h, 24);
  const Bytes bits = Pixels(Stride(w, 24) * h);
  const Bytes pal = DefaultPalette256();

  plat::HDC dc = plat::CreateMetaFileA(nullptr);
  ASSERT_NE(dc, nullptr);
  // The setter returns the mode in force before it, which for a new recording is BLACKONWHITE.
  EXPECT_EQ(plat::SetStretchBltMode(dc, plat::COLORONCOLOR), plat::BLACKONWHITE);
  plat::HPALETTE palette = plat::CreatePalette(reinterpret_cast<const plat::LOGPALETTE*>(pal.data()));
  ASSERT_NE(palette, nullptr);
  auto* stock = static_cast<plat::HPALETTE>(plat::GetStockObject(plat::DEFAULT_PALETTE));
  // A new recording has the stock palette selected, so that is what the first selection hands
  // back.
  EXPECT_EQ(plat::SelectPalette(dc, palette, TRUE), stock);
  EXPECT_EQ(plat::RealizePalette(dc), 0u);
  EXPECT_TRUE(plat::SetWindowOrgEx(dc, 0, 0, nullptr));
  EXPECT_TRUE(plat::SetWindowExtEx(dc, w, h, nullptr));
  // The return value is the number of source rows, here the full height.
  EXPECT_EQ(plat::StretchDIBits(dc, 0, 0, w, h, 0, 0, w, h, bits.data(), bits.size(), AsInfo(info),
                                info.size(), plat::DIB_RGB_COLORS, plat::SRCCOPY),
            h);
  // Restoring the stock palette adds records of its own to the file, the last two before the end
  // record.
  EXPECT_EQ(plat::SelectPalette(dc, stock, TRUE), palette);
  plat::HMETAFILE mf = plat::CloseMetaFile(dc);
  ASSERT_NE(mf, nullptr);
  // The palette is gone before the bytes are read, so the metafile must hold the entries itself.
  EXPECT_TRUE(plat::DeleteObject(palette));

  const Bytes wmf = BitsOf(mf);
  qztest::WmfFile f;
  std::string error;
  ASSERT_TRUE(qztest::ParseWmf(wmf, f, error)) << error;
  EXPECT_EQ(f.type, 1);
  // Nine words are the 18 bytes of the header.
  EXPECT_EQ(f.headerWords, 9);
  EXPECT_EQ(f.version, 0x0300);
  EXPECT_EQ(f.sizeWords * 2u, wmf.size());
  EXPECT_EQ(f.objects, 2);  // the palette and the stock palette
  std::uint32_t largest = 0;
  // The header names the size of the largest record in words. It is worked out again from the
  // parsed records, so it does not depend on the recorder's own count.
  for (const auto& r : f.records) largest = std::max(largest, r.words);
  EXPECT_EQ(f.largestRecord, largest);

  // CreatePalette is not tied to a recording, so a palette is written when it is first selected: a
  // create record (0x00F7) and then a select record (0x0234). The same pair comes again for the
  // stock palette near the end.
  const std::vector<std::uint16_t> functions = {0x0107, 0x00F7, 0x0234, 0x0035, 0x020B, 0x020C,
                                                0x0F43, 0x00F7, 0x0234, 0x0000};
  ASSERT_EQ(f.records.size(), functions.size());
  for (std::size_t i = 0; i < functions.size(); ++i) EXPECT_EQ(f.records[i].function, functions[i]) << i;
  EXPECT_EQ(f.records[0].Word(0), plat::COLORONCOLOR);
  EXPECT_EQ(f.records[1].Word(0), 0x300);
  EXPECT_EQ(f.records[1].Word(1), 256);
  // The parameters start with version and count, 4 bytes together, so the entries are compared
  // from there on.
  EXPECT_EQ(Bytes(f.records[1].params.begin() + 4, f.records[1].params.end()), Bytes(pal.begin() + 4, pal.end()));
  // Select records name an object by its place in the order of creation: 0 for this palette, 1 for
  // the stock palette further down.
  EXPECT_EQ(f.records[2].Word(0), 0);
  EXPECT_EQ(f.records[5].Short(0), h);  // y before x
  EXPECT_EQ(f.records[5].Short(1), w);
  const qztest::WmfRecord& dib = f.records[6];
  // The raster operation takes words 0 and 1, the colour usage word 2 and the coordinates words 3
  // to 10. That makes 11 words, so the bitmap begins at byte 22.
  EXPECT_EQ(dib.Dword(0), plat::SRCCOPY);
  EXPECT_EQ(dib.Word(2), plat::DIB_RGB_COLORS);
  // From the front: source height, width, y and x, then the same four for the destination.
  const std::vector<std::int16_t> coords = {h, w, 0, 0, h, w, 0, 0};
  for (std::size_t i = 0; i < coords.size(); ++i) EXPECT_EQ(dib.Short(3 + i), coords[i]) << i;
  // In the record the pixels follow the information block without a gap, although the call got
  // them as two separate buffers.
  Bytes packed = info;
  packed.insert(packed.end(), bits.begin(), bits.end());
  EXPECT_EQ(Bytes(dib.params.begin() + 22, dib.params.end()), packed);
  EXPECT_EQ(f.records[7].Word(1), 20);  // the stock palette's static colours
  EXPECT_EQ(f.records[8].Word(0), 1);

  // The recorded bytes are accepted as they stand and come back unchanged.
  plat::HMETAFILE again = plat::SetMetaFileBitsEx(static_cast<UINT>(wmf.size()), wmf.data());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(BitsOf(again), wmf);
  // A buffer one byte too small gives 0. The temporary vector lives until the end of the full
  // expression, long enough for the call.
  EXPECT_EQ(plat::GetMetaFileBitsEx(again, static_cast<UINT>(wmf.size() - 1), Bytes(wmf.size()).data()), 0u);
  plat::DeleteMetaFile(again);
  plat::DeleteMetaFile(mf);
  ExpectWmf2svgAccepts(wmf, "preview");
}

// Bitmaps of every depth and both colour usages, each read back whole and
// accepted by wmf2svg.
TEST(WmfRecorder, BitmapsOfEveryKind) {
  // A colour count of zero asks for a full table at 8 bits and below, and the sign of the height
  // covers both row orders.
  struct Case {
    std::uint16_t bits;
    std::uint32_t colours;
    UINT usage;
    std::int32_t height;
  } cases[] = {{1, 0, plat::DIB_RGB_COLORS, 9},   {4, 0, plat::DIB_RGB_COLORS, -9},
               {8, 0, plat::DIB_RGB_COLORS, 9},   {8, 17, plat::DIB_RGB_COLORS, 9},
               {8, 0, plat::DIB_PAL_COLORS, 9},   {16, 0, plat::DIB_RGB_COLORS, 9},
               {24, 0, plat::DIB_RGB_COLORS, -9}, {32, 0, plat::DIB_RGB_COLORS, 9}};
  for (const Case& c : cases) {
    const std::int32_t w = 13;
    const Bytes info = MakeInfo(w, c.height, c.bits, c.colours, c.usage == plat::DIB_RGB_COLORS ? 4 : 2);
    // The number of entries the block must really hold: 2 at 1 bit, 16 at 4 bits, 256 at 8 bits
    // unless a count is given, and none above that.
    const std::uint32_t table = c.bits <= 8 ? (c.colours ? c.colours : 1u << c.bits) : 0;
    // MakeInfo with count 0 writes no table at all, which is too short for an indexed bitmap. This
    // second block has the full table and names its size: 1064 bytes in place of 40 at 8 bits.
    const Bytes full = MakeInfo(w, c.height, c.bits, table, c.usage == plat::DIB_RGB_COLORS ? 4 : 2);
    const Bytes& used = c.colours || c.bits > 8 ? info : full;
    // The number of rows is 9 in every case, whether the height is stored as 9 or -9.
    const Bytes bits = Pixels(Stride(w, c.bits) * 9);
    plat::HDC dc = plat::CreateMetaFileA(nullptr);
    // The picture is drawn at twice its size, and the result still counts the 9 source rows, not
    // the 18 of the destination.
    ASSERT_EQ(plat::StretchDIBits(dc, 2, 3, 26, 18, 0, 0, w, 9, bits.data(), bits.size(), AsInfo(used),
                                  used.size(), c.usage, plat::SRCCOPY),
              9)
        << c.bits;
    plat::HMETAFILE mf = plat::CloseMetaFile(dc);
    const Bytes wmf = BitsOf(mf);
    plat::DeleteMetaFile(mf);
    qztest::WmfFile f;
    std::string error;
    ASSERT_TRUE(qztest::ParseWmf(wmf, f, error)) << error;
    // The bitmap and the end record. Nothing else was called on this recording, so no further
    // record may appear.
    ASSERT_EQ(f.records.size(), 2u);
    Bytes packed = used;
    packed.insert(packed.end(), bits.begin(), bits.end());
    EXPECT_EQ(Bytes(f.records[0].params.begin() + 22, f.records[0].params.end()), packed) << c.bits;
    ExpectWmf2svgAccepts(wmf, "dib" + std::to_string(c.bits));
  }
}

TEST(WmfRecorder, CoordinatesBeyondSixteenBitsFail) {
  const Bytes info = MakeInfo(4, 4, 24);
  const Bytes bits = Pixels(Stride(4, 24) * 4);
  plat::HDC dc = plat::CreateMetaFileA(nullptr);
  // Each value lies one step outside the signed 16-bit range or further. The call must fail as a
  // whole, since a shortened coordinate would draw somewhere else.
  EXPECT_FALSE(plat::SetWindowExtEx(dc, 32768, 10, nullptr));
  EXPECT_FALSE(plat::SetWindowOrgEx(dc, 0, -32769, nullptr));
  EXPECT_FALSE(plat::Rectangle(dc, 0, 0, 40000, 1));
  EXPECT_EQ(plat::StretchDIBits(dc, 0, 0, 40000, 4, 0, 0, 4, 4, bits.data(), bits.size(), AsInfo(info),
                                info.size(), plat::DIB_RGB_COLORS, plat::SRCCOPY),
            0);
  // Stretch mode 7 is not defined; 0 is the failure value, and no record may remain from the
  // attempt.
  EXPECT_EQ(plat::SetStretchBltMode(dc, 7), 0);
  // The outermost values, -32768 and 32767, still have to be accepted.
  EXPECT_TRUE(plat::SetWindowExtEx(dc, 32767, -32768, nullptr));
  EXPECT_TRUE(plat::Rectangle(dc, -32768, 0, 32767, 1));
  plat::HMETAFILE mf = plat::CloseMetaFile(dc);
  qztest::WmfFile f;
  std::string error;
  ASSERT_TRUE(qztest::ParseWmf(BitsOf(mf), f, error)) << error;
  ASSERT_EQ(f.records.size(), 3u);  // only the calls that succeeded
  EXPECT_EQ(f.records[1].function, 0x041B);
  EXPECT_EQ(f.records[1].Short(3), -32768);  // left last
  plat::DeleteMetaFile(mf);
}

TEST(WmfRecorder, ReselectedPaletteIsOneObject) {
  const Bytes pal = DefaultPalette256();
  plat::HPALETTE p = plat::CreatePalette(reinterpret_cast<const plat::LOGPALETTE*>(pal.data()));
  auto* stock = static_cast<plat::HPALETTE>(plat::GetStockObject(plat::DEFAULT_PALETTE));
  plat::HDC dc = plat::CreateMetaFileA(nullptr);
  // Selecting the first palette again after the stock palette is the point of this test: the
  // recorder has to recognise it by its handle.
  plat::SelectPalette(dc, p, FALSE);
  plat::SelectPalette(dc, stock, FALSE);
  plat::SelectPalette(dc, p, FALSE);
  plat::HMETAFILE mf = plat::CloseMetaFile(dc);
  qztest::WmfFile f;
  std::string error;
  ASSERT_TRUE(qztest::ParseWmf(BitsOf(mf), f, error)) << error;
  EXPECT_EQ(f.objects, 2);
  // Create and select for the palette, create and select for the stock palette, one more select
  // and the end record. A second create for the same palette would make seven.
  ASSERT_EQ(f.records.size(), 6u);
  // Record 4 is the third selection. It refers back to object 0.
  EXPECT_EQ(f.records[4].function, 0x0234);
  EXPECT_EQ(f.records[4].Word(0), 0);
  plat::DeleteMetaFile(mf);
  plat::DeleteObject(p);
  // The stock palette survives DeleteObject.
  EXPECT_TRUE(plat::DeleteObject(stock));
  // The entries are read through the handle after the deletion, so they must still be there, all
  // 20.
  EXPECT_EQ(stock->Entries().size(), 20u);
}

TEST(Palettes, CreateChecksItsHead) {
  Bytes pal = DefaultPalette256();
  // The head is checked in two steps. The version is wrong first and then put right again, so the
  // zero count is the sole damage in the second call.
  plat::StoreLe16(pal.data(), 0x200);
  EXPECT_EQ(plat::CreatePalette(reinterpret_cast<const plat::LOGPALETTE*>(pal.data())), nullptr);
  plat::StoreLe16(pal.data(), 0x300);
  plat::StoreLe16(pal.data() + 2, 0);
  EXPECT_EQ(plat::CreatePalette(reinterpret_cast<const plat::LOGPALETTE*>(pal.data())), nullptr);
  EXPECT_EQ(plat::CreatePalette(nullptr), nullptr);
  EXPECT_EQ(plat::GetStockObject(0), nullptr);
}

TEST(DeviceContexts, ScreenAndRecorder) {
  plat::HDC screen = plat::GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(plat::GetDeviceCaps(screen, plat::LOGPIXELSX), 96);
  EXPECT_EQ(plat::GetDeviceCaps(screen, plat::LOGPIXELSY), 96);
  EXPECT_EQ(plat::GetDeviceCaps(screen, plat::HORZRES), 1920);
  // The values fit together: 1920 pixels at 96 to the inch are 20 inches, and 20 times 25.4 is 508
  // millimetres.
  EXPECT_EQ(plat::GetDeviceCaps(screen, plat::HORZSIZE), 508);
  // An index without a value gives 0, not an error of another kind.
  EXPECT_EQ(plat::GetDeviceCaps(screen, 999), 0);
  EXPECT_EQ(plat::CloseMetaFile(plat::GetDC(nullptr)), nullptr);  // not a recording; freed
  // Drawing works on recordings; a screen context gives 0 rows.
  EXPECT_EQ(plat::StretchDIBits(screen, 0, 0, 1, 1, 0, 0, 1, 1, nullptr, 0, nullptr, 0, 0, 0), 0);
  EXPECT_EQ(plat::ReleaseDC(nullptr, screen), 1);
  // The address of a local variable serves as a window handle that is not null. Contexts exist for
  // the whole screen alone.
  int window = 0;
  EXPECT_EQ(plat::GetDC(&window), nullptr);
  plat::HDC rec = plat::CreateMetaFileA(nullptr);
  EXPECT_EQ(plat::ReleaseDC(nullptr, rec), 0);  // only GetDC's contexts
  // The refused release left the recording open, so it still has to be closed and deleted here.
  CloseAndDeleteMetaFile(rec);
  // Recordings are kept in memory, and a file name is refused.
  EXPECT_EQ(plat::CreateMetaFileA("picture.wmf"), nullptr);
  EXPECT_EQ(plat::CloseMetaFile(nullptr), nullptr);
}

// The bitmap checks, one damage at a time.
TEST(DibChecks, Table) {
  struct Case {
    const char* what;
    Bytes info;
    // The number of pixel bytes handed over, not the colour depth.
    std::size_t bits;
    UINT usage;
    bool ok;
  };
  // Takes the block by value, so the shared base stays unchanged and each case has one damaged
  // field.
  auto withField = [](Bytes b, std::size_t at, std::uint32_t v, int width) {
    if (width == 2) plat::StoreLe16(b.data() + at, static_cast<std::uint16_t>(v));
    else plat::StoreLe32(b.data() + at, v);
    return b;
  };
  const Bytes rgb = MakeInfo(10, 10, 24);
  // A row of 10 pixels at 24 bits is 240 bits, padded to 32 bytes, so ten rows need 320 bytes; one
  // byte less must be refused.
  const std::size_t rgbBits = Stride(10, 24) * 10;
  const Bytes pal8 = MakeInfo(10, 10, 8, 256);
  const std::size_t bits8 = Stride(10, 8) * 10;
  Bytes fields = MakeInfo(10, 10, 32, 0, 4, plat::BI_BITFIELDS);
  // Three colour masks of 4 bytes follow the 40-byte header, which gives 52. One case cuts them
  // off again.
  fields.resize(52, 0xFF);
  // Some values test the arithmetic: INT_MIN has no positive counterpart, the huge width overflows
  // 32 bits when multiplied by the depth, and 257 colours are one more than 8 bits can name. A
  // colour count is checked at 24 bits too, where no table is needed.
  std::vector<Case> cases = {
      {"24-bit exact", rgb, rgbBits, plat::DIB_RGB_COLORS, true},
      {"24-bit one byte short", rgb, rgbBits - 1, plat::DIB_RGB_COLORS, false},
      {"8-bit full table", pal8, bits8, plat::DIB_RGB_COLORS, true},
      {"8-bit table cut", Bytes(pal8.begin(), pal8.end() - 1), bits8, plat::DIB_RGB_COLORS, false},
      {"8-bit, 2 colours used", MakeInfo(10, 10, 8, 2), bits8, plat::DIB_RGB_COLORS, true},
      {"8-bit, 257 colours", MakeInfo(10, 10, 8, 257), bits8, plat::DIB_RGB_COLORS, false},
      {"8-bit palette indexes", MakeInfo(10, 10, 8, 256, 2), bits8, plat::DIB_PAL_COLORS, true},
      {"usage 2", rgb, rgbBits, 2, false},
      {"header 12", withField(rgb, 0, 12, 4), rgbBits, plat::DIB_RGB_COLORS, false},
      {"header 64", withField(rgb, 0, 64, 4), rgbBits, plat::DIB_RGB_COLORS, false},
      {"header past the block", withField(rgb, 0, 108, 4), rgbBits, plat::DIB_RGB_COLORS, false},
      {"width 0", withField(rgb, 4, 0, 4), rgbBits, plat::DIB_RGB_COLORS, false},
      {"height 0", withField(rgb, 8, 0, 4), rgbBits, plat::DIB_RGB_COLORS, false},
      {"height INT_MIN", withField(rgb, 8, 0x80000000u, 4), rgbBits, plat::DIB_RGB_COLORS, false},
      {"top-down", withField(rgb, 8, static_cast<std::uint32_t>(-10), 4), rgbBits, plat::DIB_RGB_COLORS, true},
      {"two planes", withField(rgb, 12, 2, 2), rgbBits, plat::DIB_RGB_COLORS, false},
      {"3 bits a pixel", withField(rgb, 14, 3, 2), rgbBits, plat::DIB_RGB_COLORS, false},
      {"run-length coded", withField(pal8, 16, 1, 4), bits8, plat::DIB_RGB_COLORS, false},
      {"bit fields at 24 bits", withField(rgb, 16, 3, 4), rgbBits, plat::DIB_RGB_COLORS, false},
      {"bit fields with masks", fields, Stride(10, 32) * 10, plat::DIB_RGB_COLORS, true},
      {"bit fields without masks", Bytes(fields.begin(), fields.begin() + 40), Stride(10, 32) * 10,
       plat::DIB_RGB_COLORS, false},
      {"huge width", withField(rgb, 4, 0x7FFFFFFF, 4), rgbBits, plat::DIB_RGB_COLORS, false},
      {"huge colour count at 24 bits", withField(rgb, 32, 0xFFFFFFFF, 4), rgbBits, plat::DIB_RGB_COLORS, false},
  };
  for (const Case& c : cases) {
    plat::DibLayout layout;
    EXPECT_EQ(plat::DescribeDib(c.info.data(), c.info.size(), c.bits, c.usage, layout), c.ok) << c.what;
    // The same bitmap packed in one block.
    Bytes packed = c.info;
    // Here the pixels have to be found from the size of the header and table. The 8-bit case with
    // the cut table is then one byte short in total, 1183 in place of 1184, and is refused as
    // before.
    packed.resize(c.info.size() + c.bits, 0);
    EXPECT_EQ(plat::DescribePackedDib(packed.data(), packed.size(), c.usage, layout), c.ok) << c.what;
  }
  plat::DibLayout layout;
  ASSERT_TRUE(plat::DescribeDib(pal8.data(), pal8.size(), bits8, plat::DIB_RGB_COLORS, layout));
  EXPECT_EQ(layout.colorCount, 256u);
  // Header and table together, 256 entries of 4 bytes; in a packed bitmap this is also the offset
  // of the pixels.
  EXPECT_EQ(layout.infoBytes, 40u + 1024u);
  EXPECT_EQ(layout.bitsBytes, bits8);
  EXPECT_FALSE(plat::DescribeDib(nullptr, 40, 100, 0, layout));
}

// Damaged metafiles refused by SetMetaFileBitsEx, one damage at a time.
TEST(WmfChecks, DamagedHeadersAndRecords) {
  const Bytes good(kFramedRectMetafile, kFramedRectMetafile + kFramedRectMetafileSize);
  // The width chooses between a 16-bit and a 32-bit field. Sizes of records are 32-bit, type and
  // version are 16-bit.
  auto patched = [&](std::size_t at, std::uint32_t v, int width) {
    Bytes b = good;
    if (width == 2) plat::StoreLe16(b.data() + at, static_cast<std::uint16_t>(v));
    else plat::StoreLe32(b.data() + at, v);
    return b;
  };
  // A placeable metafile puts 22 bytes with this key in front of the ordinary header.
  // SetMetaFileBitsEx expects the ordinary header at byte 0, so the whole is refused though the
  // part behind is valid.
  Bytes placeable(22, 0);
  plat::StoreLe32(placeable.data(), 0x9AC6CDD7);
  placeable.insert(placeable.end(), good.begin(), good.end());
  Bytes trailing = good;
  trailing.insert(trailing.end(), {1, 2, 3, 4});
  // The header takes 18 bytes, so the first record's size is at 18. A record has at least 3 words,
  // its size and its function; a size of 0 would keep a walk over the records on the same spot.
  // The end record is those 6 bytes, which is why cutting 6 or even 1 byte from the end is
  // refused.
  const struct {
    const char* what;
    Bytes bytes;
    bool ok;
  } cases[] = {
      {"framed rectangle", good, true},
      {"filled rectangle", Bytes(kFilledRectMetafile, kFilledRectMetafile + kFilledRectMetafileSize), true},
      {"disk type", patched(0, 2, 2), true},
      {"version 0x0100", patched(4, 0x0100, 2), true},
      {"bytes after the end record", trailing, true},
      {"shorter than the header", Bytes(good.begin(), good.begin() + 17), false},
      {"header only", Bytes(good.begin(), good.begin() + 18), false},
      {"type 3", patched(0, 3, 2), false},
      {"header size 8", patched(2, 8, 2), false},
      {"version 0x0200", patched(4, 0x0200, 2), false},
      {"record of 2 words", patched(18, 2, 4), false},
      {"record of 0 words", patched(18, 0, 4), false},
      {"record past the end", patched(38, 0x1000, 4), false},
      {"record size near 2^32", patched(38, 0xFFFFFFFF, 4), false},
      {"no end record", Bytes(good.begin(), good.end() - 6), false},
      {"end record cut", Bytes(good.begin(), good.end() - 1), false},
      {"placeable header in front", placeable, false},
  };
  for (const auto& c : cases) {
    plat::HMETAFILE mf = plat::SetMetaFileBitsEx(static_cast<UINT>(c.bytes.size()), c.bytes.data());
    EXPECT_EQ(mf != nullptr, c.ok) << c.what;
    if (mf) {
      // Through the end record.
      EXPECT_EQ(BitsOf(mf).size(), plat::LoadLe32(c.bytes.data() + 6) * 2u) << c.what;
      plat::DeleteMetaFile(mf);
    }
  }
  // A null buffer is refused whatever size is named, and a null handle reports 0 bytes.
  EXPECT_EQ(plat::SetMetaFileBitsEx(100, nullptr), nullptr);
  EXPECT_EQ(plat::GetMetaFileBitsEx(nullptr, 0, nullptr), 0u);
  ExpectWmf2svgAccepts(good, "framed");
}

}  // namespace
