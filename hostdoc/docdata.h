// The document record handed to the host: page defaults, title, base path,
// style records, a name list and the range marks.  A running byte total is
// kept with every change so that the output block can be sized before
// anything is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hostdoc/records.h"
#include "hostdoc/string_list.h"
#include "hostdoc/subdoc.h"
#include "platform/types.h"
#include "runtime/memory.h"

namespace flt {

class CDocData {
 public:
  CDocData() = default;
  ~CDocData() = default;

  // A title or base path longer than its 16-bit byte count can hold is cut
  // to the longest text that fits with its NUL.
  void SetTitle(std::u16string_view title);
  void SetBasePath(std::u16string_view path);
  // Style records (serialised HB_STYLE records back to back), shared with
  // the caller's buffer; more than 65535 records is error 9.
  void SetStyles(DWORD count, const CByteBuffer& records);
  void ClearStyles();
  // More names than the 16-bit count holds is error 9.
  void SetNameList(const CStringList& names);
  void ClearNameList();
  // More marks than the 16-bit count holds is error 9.
  void SetMarks(const std::vector<SD_MARK>& marks);
  void SetMarksFrom(const std::vector<SD_MARK>& marks, const CStringList& sourceNames);
  void ShiftMarks(LONG position);

  // Writes the size word and the record; returns the address after it.
  BYTE* Serialize(BYTE* destination) const;
  // Bytes Serialize writes.
  std::uint64_t SerializedSize() const noexcept { return 4ull + byteTotal_; }

  HB_DOCDATA_HEAD& Head() noexcept { return head_; }
  const HB_DOCDATA_HEAD& Head() const noexcept { return head_; }
  DWORD ByteTotal() const noexcept { return byteTotal_; }
  const std::u16string& Title() const noexcept { return title_; }
  const std::u16string& BasePath() const noexcept { return basePath_; }
  const CStringList& Names() const noexcept { return names_; }
  const std::vector<SD_MARK>& Marks() const noexcept { return marks_; }

 private:
  // Replaces the string, keeping the byte total; returns its byte count.
  WORD SetString(std::u16string& target, std::u16string_view text);
  void SyncNames(std::size_t oldBytes);

  HB_DOCDATA_HEAD head_{};
  DWORD byteTotal_ = sizeof(HB_DOCDATA_HEAD);
  std::u16string basePath_;
  std::u16string title_;
  CByteBuffer styles_;
  CStringList names_;
  std::vector<SD_MARK> marks_;
};

}  // namespace flt
