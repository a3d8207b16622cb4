// The settings record handed beside the document block, and the document
// information that travels through it: title, HB_DOC_INFO and the
// user-defined properties.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "hostdoc/records.h"
#include "hostdoc/user_props.h"
#include "platform/types.h"
#include "runtime/w3cdtf.h"

class CGlobalMem;

namespace hb {
// Presence bits of the document information.
enum : DWORD {
  kHasCreated = 0x001,
  kHasModified = 0x002,
  kHasCreator = 0x004,
  kHasSubject = 0x008,
  kHasApplication = 0x010,
  kHasKeywords = 0x020,
  kHasTitle = 0x040,
  kHasHyperlinkBase = 0x080,
  kHasUserProperties = 0x400,
};
// Minimum sizes of the blocks the export reads.
inline constexpr std::size_t kMinTitleBlock = 3;
inline constexpr std::size_t kMinDocInfoBlock = 15;
}  // namespace hb

// Document information as the export keeps it.
struct CDocumentInfo {
  // Besides the hb::kHas* bits: the writer-version element is written.
  static constexpr DWORD kWriterVersion = 0x1000;
  DWORD presence = 0;  // hb::kHas*, kWriterVersion
  DWORD version[4] = {};  // the filter's own file version
  CW3CDTFDate created;
  CW3CDTFDate modified;
  std::u16string creator;
  std::u16string subject;
  std::u16string application;
  std::u16string keywords;  // separated by commas
  std::u16string title;
  std::u16string hyperlinkBase;
  CUserPropertyList userProperties;
};

// Copies the settings record from host memory; false (nothing copied) when
// its bytes cannot be read.
bool ReadFilterSettings(const void* host, HB_FILTER_SETTINGS& out) noexcept;
// Writes bytes [offset, offset + size) of `record` into the host's record;
// false (nothing written) when the range is outside the record or cannot be
// written.
bool WriteFilterSettings(void* host, const HB_FILTER_SETTINGS& record, std::size_t offset,
                         std::size_t size) noexcept;

inline HGLOBAL SettingsHandle(ULONGLONG slot) noexcept {
  return reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(slot));
}
inline ULONGLONG SettingsSlot(HGLOBAL handle) noexcept {
  return static_cast<ULONGLONG>(reinterpret_cast<std::uintptr_t>(handle));
}

// Reads the title (flag 0x80), HB_DOC_INFO (flag 0x2000000) and the
// user-defined properties (flag 0x8000000) of a settings record into `info`,
// setting its presence bits.  Blocks are attached, never freed; every string
// is measured inside its block.
void ReadDocumentInfo(const HB_FILTER_SETTINGS& settings, CDocumentInfo& info);

// The strings of an HB_DOC_INFO block: up to six, stopping at the first that
// does not end inside the block.  Returns how many were read.
int ReadDocInfoStrings(const BYTE* bytes, std::size_t size, std::u16string (&out)[hb::kDiCount]);
// HB_DOC_INFO bytes: the six strings each with its NUL, then one more NUL.
std::vector<BYTE> MakeDocInfoBytes(const std::u16string (&strings)[hb::kDiCount]);
// The same in a new movable, zero-initialised block held by `holder`.
void SaveDocInfoToGlobal(const std::u16string (&strings)[hb::kDiCount], CGlobalMem& holder);
