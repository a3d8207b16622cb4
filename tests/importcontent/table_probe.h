// An importer run over the main document only (both passes), so that tests
// can look at the table, section and pre-scan records it keeps.
#pragma once

#include <cstdint>
#include <vector>

#include "hostdoc/records.h"
#include "import/cfimport.h"
#include "runtime/frame.h"

namespace importcontent {

class TableProbe : public CFImport {
 public:
  explicit TableProbe(const std::vector<std::uint8_t>& package)
      : CFImport(nullptr, INVALID_HANDLE_VALUE, nullptr, &cell_, &settings_, nullptr),
        package_(package) {
    m_memory = package_.data();
    settings_.wVersion = 1800;
    settings_.dwInputSize = static_cast<DWORD>(package_.size());
  }
  std::int32_t Read() {
    try {
      Init();
      ReadContentTypes();
      ReadPackageRelationships();
      ResolveParts();
      ReadMainDocument(kStatePreScan);
      ReadMainDocument(kStateContentPass);
      return 0;
    } catch (...) {
      return flt::CurrentExceptionCode();
    }
  }

 private:
  std::uint64_t cell_ = 1800;
  HB_FILTER_SETTINGS settings_;
  std::vector<std::uint8_t> package_;
};

}  // namespace importcontent
