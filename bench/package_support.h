// Shared by the benchmarks that generate packages: one import from memory,
// and the floor an import is measured against.  Their package index is the
// tests' (support/package_index.h).
#pragma once

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hostdoc/records.h"
#include "include/qzdocx.h"
#include "package/zip.h"
#include "platform/globalmem.h"

namespace qzbench {

// Imports the package from memory with the host's flags and frees the
// block; false on failure.
inline bool ImportOnce(const std::vector<std::uint8_t>& package, DWORD flags = 0) {
  HB_FILTER_SETTINGS settings;
  settings.wVersion = 1800;
  settings.dwInputSize = static_cast<DWORD>(package.size());
  settings.dwFlags = flags;
  std::uint64_t cell = 1800;
  if (QZ_Import(nullptr, QZ_INVALID_HANDLE, package.data(), &cell, &settings, nullptr) != 0) {
    return false;
  }
  plat::GlobalFree(reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(cell)));
  return true;
}

// Imports the package from a global block the host hands over, which the
// import reads in place (memory input is copied first); false on failure.
inline bool ImportFromGlobalOnce(HGLOBAL input, DWORD size) {
  HB_FILTER_SETTINGS settings;
  settings.wVersion = 1800;
  settings.dwInputSize = size;
  std::uint64_t cell = 1800;
  if (QZ_Import(reinterpret_cast<QZ_HGLOBAL>(input), QZ_INVALID_HANDLE, nullptr, &cell, &settings,
                nullptr) != 0) {
    return false;
  }
  plat::GlobalFree(reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(cell)));
  return true;
}

// The floor of an import: inflates every part piece by piece and pushes the
// pieces of the XML ones into a SAX parser whose callbacks do nothing, as the
// import reads them.
inline void ImportFloor(const std::vector<std::uint8_t>& package) {
  ZipPackage zip;
  zip.Open(package.data(), package.size());
  xmlSAXHandler sax{};
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*, int,
                          const xmlChar**, int, int, const xmlChar**) {};
  sax.endElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*) {};
  sax.characters = [](void*, const xmlChar*, int) {};
  for (const auto& [name, part] : zip.Entries()) {
    const bool xml = name.size() >= 4 && (name.compare(name.size() - 4, 4, ".xml") == 0 ||
                                          (name.size() >= 5 &&
                                           name.compare(name.size() - 5, 5, ".rels") == 0));
    PartInflater inflater;
    if (inflater.Start(part) != kZipOk) continue;
    xmlParserCtxtPtr ctxt =
        xml ? xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr) : nullptr;
    if (ctxt != nullptr) xmlCtxtUseOptions(ctxt, XML_PARSE_HUGE | XML_PARSE_NONET);
    const std::uint8_t* piece = nullptr;
    std::size_t size = 0;
    while (inflater.Next(piece, size) == kZipOk && size != 0) {
      if (ctxt != nullptr) {
        xmlParseChunk(ctxt, reinterpret_cast<const char*>(piece), static_cast<int>(size), 0);
      }
    }
    if (ctxt != nullptr) {
      xmlParseChunk(ctxt, nullptr, 0, 1);
      xmlFreeParserCtxt(ctxt);
    }
    benchmark::DoNotOptimize(piece);
  }
}

// The least cost of an output that must hold the given bytes: a block of
// their total size, allocated as the import allocates its output, with each
// piece copied into it once.  Added to the import floor where the host block
// carries bytes of the package (pictures), which the import must write.
struct OutputPiece {
  const std::uint8_t* data;
  std::size_t size;
};
inline void OutputFloor(const std::vector<OutputPiece>& pieces) {
  std::size_t total = 0;
  for (const OutputPiece& piece : pieces) total += piece.size;
  HGLOBAL block = plat::GlobalAlloc(GHND, total);
  auto* p = static_cast<std::uint8_t*>(plat::GlobalLock(block));
  for (const OutputPiece& piece : pieces) {
    std::memcpy(p, piece.data, piece.size);
    p += piece.size;
  }
  benchmark::DoNotOptimize(p);
  plat::GlobalUnlock(block);
  plat::GlobalFree(block);
}

}  // namespace qzbench
