// Converts the input through UTF-8 and through each code page, both ways, and
// checks the conversions' promises.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text.h"

namespace {
constexpr UINT kCodePages[] = {65001, 1252, 1250, 1251, 1253, 1254, 1255, 1256, 1257,
                               1258,  874,  932,  936,  949,  950,  1361, 10000};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const UINT cp = kCodePages[data[0] % (sizeof kCodePages / sizeof kCodePages[0])];
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  // UTF-8: decoding gives well-formed UTF-16, and UTF-8 made from it decodes
  // to the same text.
  const std::u16string wide = plat::Utf8ToUtf16(bytes);
  const std::string utf8 = plat::Utf16ToUtf8(wide);
  if (plat::Utf8ToUtf16(utf8) != wide) __builtin_trap();
  // The input read as UTF-16 (lone surrogates included) survives as U+FFFD.
  std::u16string units((size - 1) / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
  const std::u16string clean = plat::Utf8ToUtf16(plat::Utf16ToUtf8(units));
  if (plat::Utf16ToUtf8(clean) != plat::Utf16ToUtf8(units)) __builtin_trap();

  // The code page: the size query and the conversion agree, and what comes
  // back converts again.
  std::u16string text;
  if (!plat::MultiByteToWide(cp, bytes, text)) __builtin_trap();
  if (!bytes.empty()) {
    const int n = plat::MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()),
                                            nullptr, 0);
    if (n != static_cast<int>(text.size())) __builtin_trap();
    std::vector<char16_t> out(static_cast<std::size_t>(n) + 1);
    if (plat::MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(),
                                  n) != n)
      __builtin_trap();
  }
  std::string back;
  bool used = false;
  if (!plat::WideToMultiByte(cp, text, back, cp == 65001 ? nullptr : &used)) __builtin_trap();
  std::string fromUnits;
  if (!plat::WideToMultiByte(cp, units, fromUnits, cp == 65001 ? nullptr : &used)) __builtin_trap();
  return 0;
}
