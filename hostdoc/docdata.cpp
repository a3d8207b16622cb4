/*
 * Fills in the host's document record and writes it out. Each setter takes the old part's bytes
 * out of byteTotal_, swaps the part in, updates its count or size in head_ and adds the new bytes.
 * Serialize writes the parts in a fixed order without measuring them again, so a change that
 * bypasses byteTotal_ would make the written size word wrong.
 */
#include "hostdoc/docdata.h"

#include <cstring>

#include "runtime/error.h"

namespace flt {

namespace {
constexpr std::size_t kMarkNameId = 19;
// Longest text whose bytes and NUL fit a 16-bit byte count.
constexpr std::size_t kMaxStringUnits = (0xFFFF - 2) / 2;
}  // namespace

// Empty text counts as zero bytes, without even a NUL, and Serialize likewise writes nothing for
// it. Otherwise the count includes the NUL: three units give 3 * 2 + 2 = 8. The longest text kept
// is 32766 units, or 65534 bytes, so the cast to WORD loses nothing.
WORD CDocData::SetString(std::u16string& target, std::u16string_view text) {
  if (!target.empty()) {
    byteTotal_ -= static_cast<DWORD>(target.size() * 2 + 2);
    target.clear();
  }
  if (text.size() > kMaxStringUnits) text = text.substr(0, kMaxStringUnits);
  // Cut before the first NUL too: the host reads the text up to it.
  const std::size_t nul = text.find(u'\0');
  if (nul != std::u16string_view::npos) text = text.substr(0, nul);
  target.assign(text);
  if (target.empty()) return 0;
  const DWORD bytes = static_cast<DWORD>(target.size() * 2 + 2);
  byteTotal_ += bytes;
  return static_cast<WORD>(bytes);
}

void CDocData::SetTitle(std::u16string_view title) { head_.wTitleBytes = SetString(title_, title); }

void CDocData::SetBasePath(std::u16string_view path) { head_.wBasePathBytes = SetString(basePath_, path); }

void CDocData::SetStyles(DWORD count, const CByteBuffer& records) {
  // The old records are left out of the sum because they are about to be replaced. Both tests come
  // before the first change, so a throw here leaves the record as it was.
  if (count > 0xFFFF || records.Size() > 0xFFFFFFFFull - (byteTotal_ - styles_.Size()))
    ThrowFilterError(error::kGeneralFailure);
  byteTotal_ -= styles_.Size();
  styles_ = records;
  head_.wStyleCount = static_cast<WORD>(count);
  byteTotal_ += styles_.Size();
}

void CDocData::ClearStyles() {
  if (head_.wStyleCount == 0 && styles_.Size() == 0) return;
  byteTotal_ -= styles_.Size();
  head_.wStyleCount = 0;
  styles_.Resize(0);
}

// oldBytes is what byteTotal_ still counts for the names; callers take it from head_ before this
// overwrites it.
void CDocData::SyncNames(std::size_t oldBytes) {
  if (names_.Count() > 0xFFFF || names_.ByteTotal() > 0xFFFFFFFFull - (byteTotal_ - oldBytes))
    ThrowFilterError(error::kGeneralFailure);
  byteTotal_ -= static_cast<DWORD>(oldBytes);
  head_.dwNameBytes = static_cast<DWORD>(names_.ByteTotal());
  byteTotal_ += head_.dwNameBytes;
  head_.wNameCount = static_cast<WORD>(names_.Count());
}

void CDocData::SetNameList(const CStringList& names) {
  const std::size_t old = head_.dwNameBytes;
  if (&names != &names_) names_ = names;
  SyncNames(old);
}

void CDocData::ClearNameList() {
  if (head_.wNameCount == 0 && names_.Empty()) return;
  byteTotal_ -= head_.dwNameBytes;
  names_.Clear();
  head_.wNameCount = 0;
  head_.dwNameBytes = 0;
}

void CDocData::SetMarks(const std::vector<SD_MARK>& marks) {
  if (marks.size() > 0xFFFF) ThrowFilterError(error::kGeneralFailure);
  byteTotal_ -= static_cast<DWORD>(kMarkBytes * marks_.size());
  marks_ = marks;
  head_.wMarkCount = static_cast<WORD>(marks_.size());
  byteTotal_ += static_cast<DWORD>(kMarkBytes * marks_.size());
}

void CDocData::SetMarksFrom(const std::vector<SD_MARK>& marks, const CStringList& sourceNames) {
  SetMarks(marks);
  const std::size_t old = head_.dwNameBytes;
  for (SD_MARK& m : marks_) {
    // The id refers to sourceNames and is rewritten to the id of the same name in names_, which
    // gains the name if it lacks it. Zero and invalid ids become 0.
    const WORD id = GetLE16(m.data() + kMarkNameId);
    UINT mapped = 0;
    if (id != 0 && sourceNames.IsValidId(id)) mapped = names_.FindOrAdd(sourceNames.Get(id));
    if (mapped > 0xFFFF) ThrowFilterError(error::kGeneralFailure);
    PutLE16(m.data() + kMarkNameId, mapped);
  }
  SyncNames(old);
}

// Makes room for one character at position. With position 5, a mark 3 to 7 becomes 3 to 8, 5 to 7
// becomes 6 to 8, and 2 to 4 stays.
void CDocData::ShiftMarks(LONG position) {
  for (SD_MARK& m : marks_) {
    const LONG start = static_cast<LONG>(GetLE32(m.data()));
    const LONG end = static_cast<LONG>(GetLE32(m.data() + 4));
    if (end < position) continue;
    PutLE32(m.data() + 4, static_cast<DWORD>(end + 1));
    if (start >= position) PutLE32(m.data(), static_cast<DWORD>(start + 1));
  }
}

BYTE* CDocData::Serialize(BYTE* p) const {
  // The size word does not count its own four bytes, hence the extra 4 in SerializedSize.
  PutLE32(p, byteTotal_);
  p += 4;
  if (byteTotal_ == 0) return p;
  hb::StoreRecord(p, head_);
  p += sizeof head_;
  auto putString = [&](const std::u16string& s) {
    if (s.empty()) return;
    for (char16_t ch : s) {
      PutLE16(p, ch);
      p += 2;
    }
    PutLE16(p, 0);
    p += 2;
  };
  putString(title_);
  putString(basePath_);
  if (styles_.Size() != 0) std::memcpy(p, styles_.Data(), styles_.Size());
  p += styles_.Size();
  p = names_.Serialize(p);
  for (const SD_MARK& m : marks_) {
    std::memcpy(p, m.data(), kMarkBytes);
    p += kMarkBytes;
  }
  return p;
}

}  // namespace flt
