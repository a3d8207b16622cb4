/*
 * Moves the settings record between host memory and the filter, and turns the global memory blocks
 * it refers to into document information and back. ReadDocumentInfo takes a block only if its flag
 * is set and its handle is nonzero, and marks what it found in the presence bits. Strings are
 * UTF-16 with the low byte first and are measured against the block size, so a missing NUL cannot
 * lead past the end.
 */
#include "hostdoc/settings.h"

#include <cstring>

#include "platform/globalmem.h"
#include "runtime/memory.h"
#include "runtime/names.h"

bool ReadFilterSettings(const void* host, HB_FILTER_SETTINGS& out) noexcept {
  if (host == nullptr || IsBadReadRange(host, sizeof(HB_FILTER_SETTINGS))) return false;
  std::memcpy(static_cast<void*>(&out), host, sizeof out);
  return true;
}

bool WriteFilterSettings(void* host, const HB_FILTER_SETTINGS& record, std::size_t offset,
                         std::size_t size) noexcept {
  // The offset is tested first, so the subtraction cannot wrap below zero. The same offset applies
  // to both records, and host bytes outside the range stay untouched.
  if (host == nullptr || offset > sizeof record || size > sizeof record - offset) return false;
  BYTE* dst = static_cast<BYTE*>(host) + offset;
  if (IsBadWriteRange(dst, size)) return false;
  std::memcpy(dst, reinterpret_cast<const BYTE*>(&record) + offset, size);
  return true;
}

namespace {

// Text of a held block up to its first NUL, measured inside the block; false
// when the block cannot be locked.
bool BlockText(HGLOBAL block, std::size_t minimum, std::u16string& out) {
  out.clear();
  std::size_t size = plat::GlobalSize(block);
  if (size < minimum) return false;
  CGlobalMem held(block);
  const BYTE* p = static_cast<const BYTE*>(held.Lock());
  if (p == nullptr) return false;
  // An odd last byte is ignored: a 3-byte block yields at most one character. Text without a NUL
  // ends with the block.
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    char16_t c = static_cast<char16_t>(p[i] | (p[i + 1] << 8));
    if (c == 0) break;
    out.push_back(c);
  }
  held.Unlock();
  return true;
}

}  // namespace

int ReadDocInfoStrings(const BYTE* bytes, std::size_t size,
                       std::u16string (&out)[hb::kDiCount]) {
  for (auto& s : out) s.clear();
  if (bytes == nullptr) return 0;
  std::size_t pos = 0;
  const std::size_t units = size / 2;
  int read = 0;
  for (int i = 0; i < hb::kDiCount; ++i) {
    std::u16string s;
    bool ended = false;
    while (pos < units) {
      char16_t c = static_cast<char16_t>(bytes[pos * 2] | (bytes[pos * 2 + 1] << 8));
      ++pos;
      if (c == 0) {
        ended = true;
        break;
      }
      s.push_back(c);
    }
    // A string cut off by the end is dropped, not shortened: "A", NUL, "B" returns 1 with only "A"
    // stored. An empty string with its NUL does count, which keeps the later ones at their index.
    if (!ended) break;
    out[i] = std::move(s);
    ++read;
  }
  return read;
}

void ReadDocumentInfo(const HB_FILTER_SETTINGS& settings, CDocumentInfo& info) {
  const DWORD flags = settings.dwFlags;
  if ((flags & hb::kFsTitle) && settings.hTitle != 0) {
    std::u16string title;
    if (BlockText(SettingsHandle(settings.hTitle), hb::kMinTitleBlock, title)) {
      // An empty title still sets the presence bit but leaves the text already in `info` as it
      // was.
      if (!title.empty()) info.title = title;
      info.presence |= hb::kHasTitle;
    }
  }
  if ((flags & hb::kFsDocInfo) && settings.hDocInfo != 0) {
    HGLOBAL block = SettingsHandle(settings.hDocInfo);
    std::size_t size = plat::GlobalSize(block);
    if (size >= hb::kMinDocInfoBlock) {
      CGlobalMem held(block);
      const BYTE* p = static_cast<const BYTE*>(held.Lock());
      std::u16string s[hb::kDiCount];
      int n = p ? ReadDocInfoStrings(p, size, s) : 0;
      held.Unlock();
      for (int i = 0; i < n; ++i) {
        if (s[i].empty()) continue;
        if (i <= hb::kDiModified) {
          CW3CDTFDate& d = i == hb::kDiCreated ? info.created : info.modified;
          // A date that does not parse leaves its presence bit unset, and reading goes on with the
          // next string.
          if (d.ParseAsUtc(s[i])) info.presence |= i == hb::kDiCreated ? hb::kHasCreated : hb::kHasModified;
          continue;
        }
        std::u16string* target[] = {&info.creator, &info.subject, &info.application,
                                    &info.keywords};
        if (i == hb::kDiKeywords) TabsToCommas(s[i]);
        *target[i - 2] = s[i];
        // The bits follow the order of `target`: index 3 gives 0x004 << 1 = 0x008, kHasSubject.
        // Strings, array and bits must be changed together.
        info.presence |= hb::kHasCreator << (i - 2);
      }
    }
  }
  if ((flags & hb::kFsUserProperties) && settings.hUserProperties != 0) {
    info.userProperties.LoadFromGlobal(SettingsHandle(settings.hUserProperties));
    if (!info.userProperties.items.empty()) info.presence |= hb::kHasUserProperties;
  }
}

std::vector<BYTE> MakeDocInfoBytes(const std::u16string (&strings)[hb::kDiCount]) {
  std::vector<BYTE> out;
  for (const auto& s : strings) {
    for (char16_t c : s) {
      // Text after an embedded NUL would be read back as the next string and shift all that
      // follow.
      if (c == 0) break;  // a string ends at its first NUL
      out.push_back(static_cast<BYTE>(c & 0xFF));
      out.push_back(static_cast<BYTE>(c >> 8));
    }
    // Empty strings keep their NUL as a placeholder; six of them plus the closing one make 14
    // bytes, one below kMinDocInfoBlock.
    out.push_back(0);
    out.push_back(0);
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

void SaveDocInfoToGlobal(const std::u16string (&strings)[hb::kDiCount], CGlobalMem& holder) {
  std::vector<BYTE> bytes = MakeDocInfoBytes(strings);
  holder.Allocate(bytes.size(), GMEM_MOVEABLE | GMEM_ZEROINIT);
  // A movable block has to be locked to get an address, which holds only until Unlock.
  void* p = holder.Lock();
  std::memcpy(p, bytes.data(), bytes.size());
  holder.Unlock();
}
