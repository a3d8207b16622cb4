/*
 * Checks the grammar of a number text by hand before its range, so that words std::from_chars
 * would accept, such as inf and nan, are refused. The two functions share no state, but
 * NormalizeDoubleText changes its argument even when it returns false.
 */
#include "docparts/property_values.h"

#include <charconv>
#include <cstdint>
#include <system_error>

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

bool NormalizeDoubleText(std::u16string& text) {
  for (char16_t& c : text) {
    if (c == u',') c = u'.';
  }
  const std::size_t n = text.size();
  std::size_t i = 0;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
  const std::size_t mantissa = i;
  std::size_t digits = 0;
  while (i < n && IsDigit(text[i])) ++i, ++digits;
  if (i < n && text[i] == u'.') {
    ++i;
    while (i < n && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    ++i;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
    std::size_t exponent = 0;
    while (i < n && IsDigit(text[i])) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  if (i != n) return false;
  // Finite: the value must not overflow (nor vanish below the smallest
  // double) when read.
  std::string ascii;
  ascii.reserve(n);
  // std::from_chars takes a minus sign but no plus sign, so a leading plus is left out. The
  // grammar check leaves only ASCII here, so the narrowing cast loses nothing.
  if (mantissa != 0 && text[0] == u'-') ascii.push_back('-');
  for (std::size_t k = mantissa; k < n; ++k) ascii.push_back(static_cast<char>(text[k]));
  double value = 0;
  const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  // 1e999 and 1e-999 both pass the grammar but fail here with an out-of-range error.
  return result.ec == std::errc{} && result.ptr == ascii.data() + ascii.size();
}

bool IsInt32Text(std::u16string_view text) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == u'-';
  if (negative) ++i;
  if (i == text.size()) return false;
  const std::uint64_t limit = negative ? std::uint64_t{0x80000000u} : std::uint64_t{0x7FFFFFFFu};
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
    value = value * 10 + static_cast<std::uint64_t>(text[i] - u'0');
    // Testing after each digit keeps value far below the 64-bit limit however long the text is.
    // 2147483648 passes only with a minus sign.
    if (value > limit) return false;
  }
  return true;
}
