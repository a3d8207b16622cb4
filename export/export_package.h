// The export's view of its OPC package (CLumPackage): parts looked up by
// name, relationships from the package or a part to another part, and the
// save that reports every failure with its code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "package/opc.h"
#include "platform/types.h"
#include "xml/dom.h"

class CExportPackage {
 public:
  struct PartEntry {
    std::u16string name;  // absolute, "/word/document.xml"
    std::shared_ptr<CLumPackagePart> part;
    CLumDomTree* tree = nullptr;
  };

  CExportPackage();
  CExportPackage(const CExportPackage&) = delete;
  CExportPackage& operator=(const CExportPackage&) = delete;

  // A new part with an empty XML tree; null for a name already used, one
  // that is not absolute, or a content type without a tree.
  PartEntry* CreatePart(std::u16string_view name, std::int32_t contentType);
  PartEntry* FindPart(std::u16string_view name);
  // Internal relationship from the package (source null) or a part to the
  // target part; returns the relationship number, 0 when none was made.
  std::int64_t AddRelationship(PartEntry* source, const PartEntry& target, std::int32_t type);

  // Serialises the package and hands the archive over in a new movable
  // global block.  Returns its size; a failed save raises 9 and an archive
  // that cannot be copied out raises 3.
  std::uint32_t SaveToHGlobal(HGLOBAL* out);

  CLumPackage& Package() noexcept { return *package_; }
  const std::vector<std::unique_ptr<PartEntry>>& Parts() const noexcept { return parts_; }

 private:
  std::shared_ptr<CLumPackage> package_;
  std::vector<std::unique_ptr<PartEntry>> parts_;
  // The parts by name: a document with a header part for each of many
  // sections finds and creates them without a walk over all made before.
  std::unordered_map<std::u16string, PartEntry*> byName_;
};
