/*
 * Steps through a field list one record at a time, checking each head and data size against the
 * bytes left before the record is handed out.
 */
#include "hostdoc/field_list.h"

#include "hostdoc/records.h"
#include "runtime/error.h"

CFieldRecords::Iterator::Iterator(const SD_FIELD_LIST* list, std::size_t at) : list_(list) {
  record_.offset = at;
  Read();
}

void CFieldRecords::Iterator::Read() {
  const CGrowingBytes& bytes = list_->bytes;
  const std::size_t at = record_.offset;
  // At the end the offset becomes the list size, the value end() holds, so the comparison stops
  // the loop.
  if (at >= bytes.size()) {
    record_ = SD_FIELD_RECORD{bytes.size(), 0, 0, 0};
    return;
  }
  if (bytes.size() - at < kFieldHeadBytes) ThrowFilterError(flt::error::kGeneralFailure);
  const BYTE* head = bytes.data() + at;
  // Summed in 64 bits so that a huge data size cannot wrap and pass the next check. A data size of
  // 6 gives a 20-byte record.
  const std::uint64_t size = kFieldHeadBytes + std::uint64_t{hb::LoadU32(head + 10)};
  if (size > bytes.size() - at) ThrowFilterError(flt::error::kGeneralFailure);
  record_.size = static_cast<std::size_t>(size);
  record_.id = hb::LoadU16(head);
  record_.kind = head[2];
}

CFieldRecords::Iterator& CFieldRecords::Iterator::operator++() {
  record_.offset += record_.size;
  Read();
  return *this;
}

CFieldRecords::Iterator CFieldRecords::end() const noexcept {
  Iterator it;
  it.list_ = list_;
  it.record_.offset = list_->bytes.size();
  return it;
}

std::vector<SD_FIELD_RECORD> FieldRecordsOf(const SD_FIELD_LIST& list, std::size_t from) {
  std::vector<SD_FIELD_RECORD> records;
  for (const SD_FIELD_RECORD& r : CFieldRecords(list, from)) records.push_back(r);
  return records;
}
