// Records the first w:pPr, w:rPr, w:tblPr, w:trPr or w:tcPr of a fragment
// with the importer's recorders, for the tests of recorded property lists.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "content_fixture.h"
#include "import/cfimport.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "xml/name_tables.h"

namespace importcontent {

// An importer fed from memory: Record installs Root, Root pushes Child for the elements below the
// root, Child starts the recorder that fits the element, and Done copies the finished list out.
class ListProbe : public CFImport {
 public:
  ListProbe() : CFImport(nullptr, INVALID_HANDLE_VALUE, nullptr, nullptr, nullptr, nullptr) {
    InitParsing();
  }
  std::vector<std::int32_t> Record(std::string_view xml) {
    try {
      // The state and the root handler have to be set before ParseXml, which calls the handlers
      // while it runs.
      m_partState = kStateContentPass;
      InstallRootHandler(static_cast<ElementHandler>(&ListProbe::Root));
      ParseXml(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(xml.data()),
                                             xml.size()));
    } catch (...) {
      // An exception ends up as a code here, so the caller has to check code before relying on the
      // list.
      code = flt::CurrentExceptionCode();
    }
    return list;
  }
  std::vector<std::int32_t> list;
  std::int32_t code = 0;

 private:
  void Root() { PushHandler(static_cast<ElementHandler>(&ListProbe::Child)); }
  // Any other element starts no recorder and leaves the list as it was, empty on a new probe.
  void Child() {
    const ElementHandler done = static_cast<ElementHandler>(&ListProbe::Done);
    if (IsWordElement(elem_idx::pPr)) {
      BeginPropertyRecording(&CFImport::StartRecordParagraphProperties, done);
    } else if (IsWordElement(elem_idx::rPr)) {
      BeginPropertyRecording(&CFImport::StartRecordRunProperties, done);
    } else if (IsWordElement(elem_idx::tblPr)) {
      BeginPropertyRecording(&CFImport::StartRecordTableProperties, done);
    } else if (IsWordElement(elem_idx::trPr)) {
      BeginPropertyRecording(&CFImport::StartRecordTableRowProperties, done);
    } else if (IsWordElement(elem_idx::tcPr)) {
      BeginPropertyRecording(&CFImport::StartRecordTableCellProperties, done);
    }
  }
  void Done() { list = RecordedList(); }
};

// The list recorded from `inner` inside a root element of namespace `ns`.
inline std::vector<std::int32_t> Recorded(const std::string& inner, const char* ns = kW) {
  ListProbe probe;
  const std::vector<std::int32_t> list =
      probe.Record(std::string("<w:root xmlns:w=\"") + ns + "\">" + inner + "</w:root>");
  // ASSERT_EQ cannot be used in a function that returns a value, so after a failure the list is
  // still returned.
  EXPECT_EQ(probe.code, 0);
  return list;
}

}  // namespace importcontent
