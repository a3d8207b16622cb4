// Text encodings: UTF-8 <-> UTF-16 of our own, Windows-1252 built in, and the
// other Windows code pages through iconv, behind the conversion calls the
// filter makes.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/types.h"

// Code-page identifiers.
inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_OEMCP = 1;
inline constexpr UINT CP_UTF8 = 65001;

// MultiByteToWideChar flags.
inline constexpr DWORD MB_PRECOMPOSED = 0x0001;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x0008;
// WideCharToMultiByte flags.
inline constexpr DWORD WC_DISCARDNS = 0x0010;
inline constexpr DWORD WC_SEPCHARS = 0x0020;
inline constexpr DWORD WC_DEFAULTCHAR = 0x0040;
inline constexpr DWORD WC_COMPOSITECHECK = 0x0200;
inline constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x0400;
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x0080;

namespace plat {

// UTF-8 to UTF-16 and back.  Invalid sequences (overlong forms, encoded
// surrogates, values above U+10FFFF, truncated sequences) and lone
// surrogates become U+FFFD, one per maximal invalid subpart.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// Utf16ToUtf8 appended to `out` (the serialisers' fast path).
void AppendUtf16AsUtf8(std::string& out, std::u16string_view utf16);

// The Windows-1252 table.  The five unassigned bytes 0x81, 0x8D, 0x8F, 0x90
// and 0x9D map to themselves.
extern const std::array<char16_t, 256> Cp1252ToUnicode;

// The system's ANSI code page: always 1252 here.
UINT GetACP();
// Whether the code page can be converted: 1252, UTF-8 and the Windows code
// pages 874, 932, 936, 949, 950, 1250-1258, 1361 and 10000.
bool IsValidCodePage(UINT codePage);

// Windows-shaped conversions.  `srcLen` -1 means "up to and including the
// terminating NUL".  With `dstLen` 0 the call returns the number of units the
// result needs and writes nothing; otherwise it returns the units written, or
// 0 when the result does not fit, the code page is unknown or the arguments
// are bad.  CP_ACP is 1252.
//
// MultiByteToWideChar: a byte sequence that does not decode becomes U+FFFD;
// with MB_ERR_INVALID_CHARS the call fails instead.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLen,
                        char16_t* dst, int dstLen);
// WideCharToMultiByte: a character that the code page cannot hold becomes the
// default character ("?" unless `defaultChar` gives one) and sets
// `*usedDefault`.  Lone surrogates count as such characters.  For UTF-8
// `defaultChar` and `usedDefault` must be null (else failure); lone
// surrogates then become U+FFFD (or fail with WC_ERR_INVALID_CHARS).
int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* src, int srcLen,
                        char* dst, int dstLen, const char* defaultChar, BOOL* usedDefault);

// Whole-string forms: false when the code page is unknown (or, for
// MultiByteToWide with MB_ERR_INVALID_CHARS, the input does not decode).
bool MultiByteToWide(UINT codePage, std::string_view src, std::u16string& out,
                     DWORD flags = 0);
bool WideToMultiByte(UINT codePage, std::u16string_view src, std::string& out,
                     bool* usedDefault = nullptr);

}  // namespace plat
