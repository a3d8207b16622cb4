// Enhanced metafiles: the header and record checks, the header read inside
// its size, and the conversion to a Windows metafile that carries the EMF
// whole (synthetic files and the corpus's EMF previews).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "package/zip.h"
#include "platform/byteorder.h"
#include "platform/gdi.h"
#include "support/metafile_reader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The caller sees to it that four bytes exist at the offset; nothing is checked here.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) { plat::StoreLe32(b.data() + at, v); }

// The bounds include their right and bottom edges: 10 to 409 is 400 units wide and 20 to 219 is
// 200 high, the extents the conversion tests expect.
Bytes MakeEmf(std::uint32_t headerSize, std::size_t fill, plat::RECTL bounds = {10, 20, 409, 219}) {
  return qztest::MakeTestEmf(headerSize, fill, bounds.left, bounds.top, bounds.right, bounds.bottom);
}

// The first call has no buffer and returns the size, the second fills a buffer of that size and
// must report the same number.
Bytes EnhBits(plat::HENHMETAFILE mf) {
  Bytes out(plat::GetEnhMetaFileBits(mf, 0, nullptr));
  EXPECT_EQ(plat::GetEnhMetaFileBits(mf, static_cast<UINT>(out.size()), out.data()), out.size());
  return out;
}

// A missing converter is printed and passed over, so the other checks of the test still count on
// machines without it.
void ExpectWmf2svgAccepts(const Bytes& wmf, const std::string& name) {
  const std::string result = qztest::CheckWithWmf2svg(wmf, name);
  if (result == "skip") {
    std::printf("wmf2svg not installed (Debian libwmf-bin): %s not checked\n", name.c_str());
    return;
  }
  EXPECT_EQ(result, "") << name;
}

TEST(EmfChecks, DamagedHeadersAndRecords) {
  // The base that every patched case starts from: a 108-byte header, a record right behind it and
  // a 20-byte end record. Each patch changes one field of a copy, so a refusal points to that
  // field.
  const Bytes good = MakeEmf(108, 300);
  auto patched = [&](std::size_t at, std::uint32_t v) {
    Bytes b = good;
    Put32(b, at, v);
    return b;
  };
  // A record starts with its type and has its size four bytes later. The header follows the same
  // form, with the signature at 40 and the total size nBytes at 48.
  const std::size_t firstRecord = 108;
  const std::size_t eof = good.size() - 20;
  Bytes trailing = good;
  // These bytes lie behind nBytes. They must be accepted in the input and be absent from the bits
  // read back.
  trailing.insert(trailing.end(), 16, 0xEE);
  // Several sizes are chosen to sit on a limit: 87 is one byte below the smallest header, 110 and
  // 302 are not multiples of 4, and nBytes near 2^32 would wrap if an offset were added to it in
  // 32 bits.
  const struct {
    const char* what;
    Bytes bytes;
    bool ok;
  } cases[] = {
      {"108-byte header", good, true},
      {"100-byte header", MakeEmf(100, 40), true},
      {"88-byte header", MakeEmf(88, 0), true},
      {"bytes after nBytes", trailing, true},
      {"87 bytes", Bytes(good.begin(), good.begin() + 87), false},
      {"type 2", patched(0, 2), false},
      {"no signature", patched(40, 0x20202020), false},
      {"nSize 84", patched(4, 84), false},
      {"nSize not a multiple of 4", patched(4, 110), false},
      {"nSize past the buffer", patched(4, static_cast<std::uint32_t>(good.size() + 4)), false},
      {"nBytes below nSize", patched(48, 104), false},
      {"nBytes past the buffer", patched(48, static_cast<std::uint32_t>(good.size() + 4)), false},
      {"nBytes near 2^32", patched(48, 0xFFFFFFF0u), false},
      {"record of 4 bytes", patched(firstRecord + 4, 4), false},
      {"record not a multiple of 4", patched(firstRecord + 4, 302), false},
      {"record past nBytes", patched(firstRecord + 4, 0x10000), false},
      {"no end record", patched(eof, 70), false},
      {"nBytes cuts the end record", patched(48, static_cast<std::uint32_t>(good.size() - 4)), false},
  };
  for (const auto& c : cases) {
    plat::HENHMETAFILE mf = plat::SetEnhMetaFileBits(static_cast<UINT>(c.bytes.size()), c.bytes.data());
    EXPECT_EQ(mf != nullptr, c.ok) << c.what;
    if (mf) {
      // The handle gives back exactly nBytes bytes, read from offset 48 of the input. In the
      // trailing case that is 16 bytes fewer than were passed in.
      EXPECT_EQ(EnhBits(mf), Bytes(c.bytes.begin(), c.bytes.begin() + plat::LoadLe32(c.bytes.data() + 48)))
          << c.what;
      plat::DeleteEnhMetaFile(mf);
    }
  }
  // A size without a buffer is refused.
  EXPECT_EQ(plat::SetEnhMetaFileBits(200, nullptr), nullptr);
}

// A header is read only inside its own size: an 88-byte header gives zero
// for the later fields even though record bytes follow it.
TEST(EmfHeader, ReadInsideItsSize) {
  // The three lengths of the header: the basic one, the one with the pixel format fields added at
  // 88, and the one with the micrometre size added at 100.
  for (std::uint32_t headerSize : {88u, 100u, 108u}) {
    const Bytes emf = MakeEmf(headerSize, 64);
    plat::HENHMETAFILE mf = plat::SetEnhMetaFileBits(static_cast<UINT>(emf.size()), emf.data());
    ASSERT_NE(mf, nullptr);
    // Without a buffer the answer is the size of the full structure, even when the stored header
    // is shorter.
    EXPECT_EQ(plat::GetEnhMetaFileHeader(mf, 0, nullptr), 108u);
    plat::ENHMETAHEADER h;
    // Filling with 0xCC tells a field that was set to zero from one that was not written at all.
    std::memset(&h, 0xCC, sizeof(h));
    EXPECT_EQ(plat::GetEnhMetaFileHeader(mf, sizeof(h), &h), 108u);
    EXPECT_EQ(h.nSize, headerSize);
    EXPECT_EQ(h.rclBounds.right, 409);
    EXPECT_EQ(h.szlDevice.cx, 1920);
    EXPECT_EQ(h.szlMillimeters.cy, 286);
    // The pixel format field starts at 88, so a header of 88 bytes ends just before it. Reading on
    // would return bytes of the next record where zero is expected.
    EXPECT_EQ(h.cbPixelFormat, headerSize >= 100 ? 0x5A5A5A5Au : 0u) << headerSize;
    EXPECT_EQ(h.szlMicrometers.cx, headerSize >= 108 ? 0x5A5A5A5A : 0) << headerSize;
    // A smaller buffer gets what fits.
    plat::ENHMETAHEADER part;
    std::memset(&part, 0xCC, sizeof(part));
    EXPECT_EQ(plat::GetEnhMetaFileHeader(mf, 12, &part), 12u);
    EXPECT_EQ(part.rclBounds.left, 10);
    // Twelve bytes hold the type, the size and the left bound. The right bound must keep its fill,
    // which shows that nothing was written past the given length.
    EXPECT_EQ(part.rclBounds.right, static_cast<LONG>(0xCCCCCCCC));
    plat::DeleteEnhMetaFile(mf);
  }
  EXPECT_EQ(plat::GetEnhMetaFileHeader(nullptr, 108, nullptr), 0u);
}

// The Windows metafile of GetWinMetaFileBits: origin and extent from the
// bounds, the EMF in comment records, a framed rectangle over the extent.
Bytes ConvertAndCheck(const Bytes& emf, const std::string& name, std::int16_t x, std::int16_t y,
                      std::int16_t cx, std::int16_t cy) {
  // Callers pass the origin and extent they expect in the metafile, already scaled where the
  // bounds do not fit into 16 bits.
  plat::HENHMETAFILE mf = plat::SetEnhMetaFileBits(static_cast<UINT>(emf.size()), emf.data());
  EXPECT_NE(mf, nullptr) << name;
  if (!mf) return {};
  plat::HDC screen = plat::GetDC(nullptr);
  // As with the other bit functions, a call without a buffer gives the needed size.
  const UINT n = plat::GetWinMetaFileBits(mf, 0, nullptr, plat::MM_ANISOTROPIC, screen);
  EXPECT_GT(n, 0u) << name;
  Bytes wmf(n);
  // A buffer one byte too small must give 0; a partial metafile is not an accepted outcome.
  EXPECT_EQ(plat::GetWinMetaFileBits(mf, n - 1, wmf.data(), plat::MM_ANISOTROPIC, screen), 0u);
  EXPECT_EQ(plat::GetWinMetaFileBits(mf, n, wmf.data(), plat::MM_ANISOTROPIC, screen), n);
  plat::ReleaseDC(nullptr, screen);
  // The bytes in wmf belong to the test, so the handle can go before they are parsed.
  plat::DeleteEnhMetaFile(mf);

  qztest::WmfFile f;
  std::string error;
  EXPECT_TRUE(qztest::ParseWmf(wmf, f, error)) << name << ": " << error;
  // The header counts 16-bit words, hence the factor of two.
  EXPECT_EQ(f.sizeWords * 2u, wmf.size());
  EXPECT_EQ(f.objects, 0);
  // The EMF is split into pieces of at most 8192 bytes, rounded up: 8192 bytes make one comment
  // record, 8193 make two.
  const std::size_t comments = (emf.size() + 8191) / 8192;
  // The four others are the window origin and extent in front, and the rectangle and the end
  // record behind. The check below is repeated as a condition because the indexes rely on it.
  EXPECT_EQ(f.records.size(), comments + 4) << name;
  if (f.records.size() == comments + 4) {
    EXPECT_EQ(f.records[0].function, 0x020B);
    // Coordinates are stored in reverse order in these records, y before x and height before
    // width.
    EXPECT_EQ(f.records[0].Short(0), y);
    EXPECT_EQ(f.records[0].Short(1), x);
    EXPECT_EQ(f.records[1].function, 0x020C);
    EXPECT_EQ(f.records[1].Short(0), cy);
    EXPECT_EQ(f.records[1].Short(1), cx);
    // Two records and all comments come first, so with one comment the rectangle is record 3.
    const qztest::WmfRecord& rect = f.records[comments + 2];
    EXPECT_EQ(rect.function, 0x041B);
    EXPECT_EQ(rect.Short(0), y + cy);  // bottom, right, top, left
    EXPECT_EQ(rect.Short(1), x + cx);
    EXPECT_EQ(rect.Short(2), y);
    EXPECT_EQ(rect.Short(3), x);
  }
  // The pieces put together again must equal the input byte for byte, whatever their number.
  EXPECT_EQ(qztest::ExtractEmbeddedEmf(f, error), emf) << name << ": " << error;
  // The result is a metafile the layer itself accepts, and wmf2svg too.
  plat::HMETAFILE back = plat::SetMetaFileBitsEx(static_cast<UINT>(wmf.size()), wmf.data());
  EXPECT_NE(back, nullptr) << name;
  plat::DeleteMetaFile(back);
  ExpectWmf2svgAccepts(wmf, name);
  return wmf;
}

// The fill 8192 - 128 leaves room for the 108-byte header and the 20-byte end record, so the EMF
// fills one piece exactly. The wide box spans 140000 by 10000 units; divided by 5 that is 28000 by
// 2000 with the left edge at -14000, which fits into 16 bits and keeps the proportions.
TEST(EmfToWmf, CarriesTheEmfWhole) {
  ConvertAndCheck(MakeEmf(108, 0), "small", 10, 20, 400, 200);
  ConvertAndCheck(MakeEmf(108, 8192 - 128), "one full fragment", 10, 20, 400, 200);
  ConvertAndCheck(MakeEmf(100, 3 * 8192 + 500), "four fragments", 10, 20, 400, 200);
  // Bounds beyond 16 bits are scaled down together; an empty box is one unit.
  ConvertAndCheck(MakeEmf(108, 40, {-70000, 0, 69999, 9999}), "wide", -14000, 0, 28000, 2000);
  // Right minus left plus one would be -4 here, so the extent is raised to 1 in both directions.
  ConvertAndCheck(MakeEmf(108, 40, {5, 5, 0, 0}), "empty", 5, 5, 1, 1);

  const Bytes emf = MakeEmf(108, 40);
  plat::HENHMETAFILE mf = plat::SetEnhMetaFileBits(static_cast<UINT>(emf.size()), emf.data());
  // Mapping modes run from 1 to 8, so 0 and 9 lie just outside on either side.
  EXPECT_EQ(plat::GetWinMetaFileBits(mf, 0, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(plat::GetWinMetaFileBits(mf, 0, nullptr, 9, nullptr), 0u);
  // This call also has no device context and still succeeds, so the two zeros above come from the
  // mode.
  EXPECT_GT(plat::GetWinMetaFileBits(mf, 0, nullptr, plat::MM_TEXT, nullptr), 0u);
  EXPECT_EQ(plat::GetWinMetaFileBits(nullptr, 0, nullptr, plat::MM_ANISOTROPIC, nullptr), 0u);
  plat::DeleteEnhMetaFile(mf);
}

// The EMF previews of the corpus, as the OLE import converts them: the EMF
// comes back byte-equal from the Windows metafile.
TEST(EmfToWmf, CorpusPreviews) {
  const std::filesystem::path dir = std::filesystem::path(QZ_CORPUS_DIR) / "pandoc" / "docx";
  // The corpus is optional; without its directory the test is skipped and does not fail.
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "corpus not found at " << dir;
  for (const char* file : {"image_vml_as_object.docx", "image_with_textbox_caption.docx"}) {
    const Bytes package = qztest::ReadFileBytes((dir / file).string());
    ZipPackage zip;
    ASSERT_TRUE(zip.Open(package.data(), package.size())) << file;
    Part part;
    ASSERT_TRUE(zip.FindPartUtf8("word/media/image1.emf", part)) << file;
    Bytes emf;
    ASSERT_EQ(part.ExtractData(emf), kZipOk) << file;
    plat::HENHMETAFILE mf = plat::SetEnhMetaFileBits(static_cast<UINT>(emf.size()), emf.data());
    ASSERT_NE(mf, nullptr) << file;
    plat::ENHMETAHEADER h;
    ASSERT_EQ(plat::GetEnhMetaFileHeader(mf, sizeof(h), &h), sizeof(h));
    plat::DeleteEnhMetaFile(mf);
    // The edges are inclusive, hence the plus one. The casts rely on previews whose bounds fit
    // into 16 bits; larger ones would be scaled by the conversion and need other expected values.
    const auto cx = static_cast<std::int16_t>(h.rclBounds.right - h.rclBounds.left + 1);
    const auto cy = static_cast<std::int16_t>(h.rclBounds.bottom - h.rclBounds.top + 1);
    ConvertAndCheck(emf, file, static_cast<std::int16_t>(h.rclBounds.left),
                    static_cast<std::int16_t>(h.rclBounds.top), cx, cy);
  }
}

}  // namespace
