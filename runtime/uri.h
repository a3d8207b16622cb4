// Link paths and URIs: classifying and normalising a path or URI, removing
// dot segments, percent decoding, resolving a link target against the
// document's base path on import, and making a target relative to it on
// export.  Inside the filter every separator is '/'; drive and UNC paths
// handed to the host use backslashes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The parts of a path or URI found by SplitUri.  Positions are 1-based
// indexes of a part's delimiter in the normalised text (0: the part is
// absent); lengths exclude the delimiters.
struct FR_URI_PARTS {
  std::uint32_t kind = 0;      // 0 not recognised, 1 drive, 2 UNC, 3 URI, 4 relative
  std::uint32_t fileForm = 0;  // "file" URIs: 1 drive form, 2 UNC form
  std::uint32_t flags = 0;     // kUri* bits below
  std::uint32_t length = 0;
  std::uint32_t hierLength = 0;  // length before the query and the fragment
  std::int32_t schemeIndex = -1;  // 0 "file", 1 "http", 2 "https", -1 other or none
  std::uint32_t schemeStart = 0;
  std::uint32_t authorityStart = 0;
  std::uint32_t pathStart = 0;
  std::uint32_t queryStart = 0;
  std::uint32_t fragmentStart = 0;
  std::uint32_t schemeLength = 0;
  std::uint32_t authorityLength = 0;
  std::uint32_t pathLength = 0;
  std::uint32_t queryLength = 0;
  std::uint32_t fragmentLength = 0;
  std::uint32_t hostOffset = 0;
  std::uint32_t portLength = 0;
  std::uint32_t port = 0;
};
static_assert(sizeof(FR_URI_PARTS) == 76);

// FR_URI_PARTS::flags bits.
inline constexpr std::uint32_t kUriOpaque = 1;          // scheme not followed by '/'
inline constexpr std::uint32_t kUriCallerFlag = 2;      // input flag 0x10 was given
inline constexpr std::uint32_t kUriFileScheme = 4;      // the scheme is "file"
inline constexpr std::uint32_t kUriControlOrSpace = 8;  // a code unit below 0x21
inline constexpr std::uint32_t kUriNonAscii = 16;       // a code unit above 0x7E
inline constexpr std::uint32_t kUriBadPercent = 32;     // '%' without two hex digits
inline constexpr std::uint32_t kUriPercentEscape = 64;  // '%' with two hex digits

// Input flags of SplitUri and the functions that pass theirs on.
inline constexpr std::uint32_t kSplitStrict = 0x01;        // no scheme-less text; path made a folder
inline constexpr std::uint32_t kSplitAppendSlash = 0x02;   // with 0x01: append '/' to the path
inline constexpr std::uint32_t kSplitRecordFlag = 0x10;    // recorded as kUriCallerFlag
inline constexpr std::uint32_t kResolvePercentDecode = 0x40;  // ResolveLinkTarget only

void RemoveDotSegments(std::u16string& text);
// Classifies and normalises the text in place; returns parts.kind != 0.
bool SplitUri(std::u16string& text, FR_URI_PARTS& parts, std::uint32_t flags);
void PercentDecode(std::u16string& text);
void PercentDecodeIfEscaped(std::u16string& text);

// A split path or URI kept as state (the base path, the link folder).
struct FR_URI_BASE {
  std::u16string text;  // normalised; empty when absent
  FR_URI_PARTS parts;
  bool present() const noexcept { return parts.kind != 0 && !text.empty(); }
};
// Splits the text into the base; clears it when not recognised.
bool SetUriBase(FR_URI_BASE& base, std::u16string text, std::uint32_t flags);
// The base as the host takes a path: a "file" URI in drive or UNC form
// becomes that drive or UNC path (its "file:///" removed, percent-decoded),
// and a drive or UNC path has a backslash for every '/'; any other text is
// copied.  Empty when the base is absent.
std::u16string HostPathOf(const FR_URI_BASE& base);

// The import's link state: the link folder and the base path.
struct FR_LINK_BASE {
  FR_URI_BASE linkFolder;
  FR_URI_BASE basePath;
};

// Chooses the import's base path from the settings record's link folder and
// base path, the extended properties' HyperlinkBase and the document path,
// fills the state and returns the base path to store in the document record
// (empty when there is none).
std::u16string InitBasePath(FR_LINK_BASE& state, std::u16string linkFolder,
                            std::u16string basePath, std::u16string_view hyperlinkBase,
                            std::u16string_view documentPath);

// Makes the target absolute against the state; returns its new length, or 0
// when it was not recognised and cleared.
std::uint32_t ResolveLinkTarget(const FR_LINK_BASE& state, std::u16string& target,
                                std::uint32_t flags);

// Rewrites the target relative to the export's base path (split with 0x03);
// false when the target was not recognised (it is then cleared).
bool MakeRelativeLinkPath(const FR_URI_BASE& base, std::u16string& target, std::uint32_t flags);
