// ASCII view of a UTF-16 text for test messages.
#pragma once

#include <string>
#include <string_view>

inline std::string Narrow(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}
