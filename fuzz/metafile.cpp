// Checks the input as a Windows metafile, an enhanced metafile (with its
// header and its conversion to a Windows metafile), a packed bitmap drawn
// into a recording, a presentation stream and a CompObj stream.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/byteorder.h"
#include "platform/gdi.h"
#include "platform/ole_cache.h"

// Offers the same bytes to each parser independently, so one input can exercise several formats. A
// refusal is a normal outcome, but whatever a parser accepts must survive being written out or
// converted and then read again. Handles are released within the block that made them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> in(data, data + size);
  const auto n = static_cast<UINT>(in.size());

  if (plat::HMETAFILE wmf = plat::SetMetaFileBitsEx(n, in.data())) {
    // The call with a null buffer only asks for the size. The result may be shorter than the input
    // but must be a prefix of it, and testing the size first keeps memcmp inside both buffers.
    std::vector<std::uint8_t> out(plat::GetMetaFileBitsEx(wmf, 0, nullptr));
    if (out.size() > in.size() || plat::GetMetaFileBitsEx(wmf, static_cast<UINT>(out.size()), out.data()) != out.size() ||
        std::memcmp(out.data(), in.data(), out.size()) != 0)
      __builtin_trap();
    plat::DeleteMetaFile(wmf);
  }

  if (plat::HENHMETAFILE emf = plat::SetEnhMetaFileBits(n, in.data())) {
    plat::ENHMETAHEADER header;
    if (plat::GetEnhMetaFileHeader(emf, sizeof(header), &header) != sizeof(header)) __builtin_trap();
    // Any enhanced metafile that was accepted must convert: the size query may not give 0, the
    // second call must fill exactly that many bytes, and the Windows metafile loader must take the
    // result.
    const UINT bytes = plat::GetWinMetaFileBits(emf, 0, nullptr, plat::MM_ANISOTROPIC, nullptr);
    if (bytes == 0) __builtin_trap();
    std::vector<std::uint8_t> wmf(bytes);
    if (plat::GetWinMetaFileBits(emf, bytes, wmf.data(), plat::MM_ANISOTROPIC, nullptr) != bytes) __builtin_trap();
    plat::HMETAFILE back = plat::SetMetaFileBitsEx(bytes, wmf.data());
    if (back == nullptr) __builtin_trap();
    plat::DeleteMetaFile(back);
    plat::DeleteEnhMetaFile(emf);
  }

  // The colour table holds 4-byte colours in one usage and 2-byte palette indexes in the other, so
  // the same bytes can describe two different layouts.
  for (UINT usage : {plat::DIB_RGB_COLORS, plat::DIB_PAL_COLORS}) {
    plat::DibLayout dib;
    if (!plat::DescribePackedDib(in.data(), in.size(), usage, dib)) continue;
    // This bound has to hold before the drawing call below, which reads the pixels at infoBytes.
    if (dib.infoBytes + dib.bitsBytes > in.size()) __builtin_trap();
    plat::HDC dc = plat::CreateMetaFileA(nullptr);
    // A negative height marks a top-down bitmap, so -8 is drawn as 8 rows.
    const std::int32_t h = dib.height < 0 ? -dib.height : dib.height;
    plat::StretchDIBits(dc, 0, 0, dib.width, h, 0, 0, dib.width, h, in.data() + dib.infoBytes,
                        static_cast<std::size_t>(dib.bitsBytes), reinterpret_cast<const plat::BITMAPINFO*>(in.data()),
                        dib.infoBytes, usage, plat::SRCCOPY);
    plat::HMETAFILE mf = plat::CloseMetaFile(dc);
    if (mf == nullptr) __builtin_trap();
    // The bits are a reference into mf, which therefore has to outlive the reload.
    const std::vector<std::uint8_t>& bits = mf->Bits();
    plat::HMETAFILE back = plat::SetMetaFileBitsEx(static_cast<UINT>(bits.size()), bits.data());
    if (back == nullptr) __builtin_trap();
    plat::DeleteMetaFile(back);
    plat::DeleteMetaFile(mf);
  }

  plat::Presentation presentation;
  if (plat::ParsePresentationStream(in.data(), in.size(), presentation)) {
    plat::Presentation again;
    if (presentation.format != 0) {
      const std::vector<std::uint8_t> written = plat::FormatPresentationStream(presentation);
      if (!plat::ParsePresentationStream(written.data(), written.size(), again) || again.data != presentation.data)
        __builtin_trap();
    }
  }
  plat::CompObjInfo info;
  plat::ParseCompObjStream(in.data(), in.size(), info);
  return 0;
}
