// Helpers of the export tests: run QZ_Export over a built host block and
// read the parts of the package it gives.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "export/cfexport.h"
#include "support/export_call.h"
#include "support/host_block_builder.h"

namespace exptest {

using ExportResult = qztest::ExportedPackage;

// Copies the bytes into a global block, exports to memory and opens the
// archive with the project's ZIP reader (every entry checked by its CRC).
ExportResult ExportBytes(const std::vector<BYTE>& block, void* settings = nullptr);
ExportResult ExportDocument(const testhb::TestDocument& doc, void* settings = nullptr);
// Imports a package from a global block; the host block's bytes, or the
// result code.
std::uint16_t ImportPackage(const std::vector<std::uint8_t>& package, std::vector<BYTE>& host,
                            HB_FILTER_SETTINGS* settings = nullptr);

// A paragraph's worth of text in one block with one run over it.
testhb::TestDocument OneBlock(std::u16string text);

// A frame document (the payload of a frame record): a host document of the
// given blocks with the document record `record`; margins 144, 72, 144, 72
// unless the record says otherwise.
std::vector<BYTE> FramePayload(const std::vector<testhb::TestTextBlock>& blocks,
                               const testhb::TestDocData& record = {});
std::vector<BYTE> FramePayload(std::u16string text);

// Number of non-overlapping occurrences.
std::size_t Count(const std::string& haystack, const std::string& needle);

// True when xmllint accepts the bytes (skipped, true, when it is absent).
bool WellFormed(const std::string& bytes, std::string* message = nullptr);

// An HB_STYLE record (274 bytes and the name).
std::vector<BYTE> MakeStyleRecord(WORD type, std::u16string_view name,
                                  const HB_CHAR_FORMAT_FULL& cf, const HB_PARA_FORMAT_FULL& pf,
                                  DWORD mask = 0, COLORREF color = 0x40000000u,
                                  COLORREF shading = 0x50000000u);
HB_PARA_FORMAT_FULL DefaultParaFormat();

// An exporter over a built host block, read up to its main story, so that a
// test can step through the blocks (NextTextBlock) and call the body
// writer's steps one by one.
struct Stepper {
  explicit Stepper(const testhb::TestDocument& d);
  ~Stepper();
  Stepper(const Stepper&) = delete;
  Stepper& operator=(const Stepper&) = delete;
  // The current block's text without its closing unit.
  std::u16string Text() const;
  HGLOBAL block = nullptr;
  HGLOBAL out = nullptr;
  std::uint32_t size = 0;
  std::unique_ptr<CFExport> exporter;
};

}  // namespace exptest
