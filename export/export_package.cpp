// The export package: parts created by name with their XML trees, the
// relationships between them, and the save into a new global-memory block.
#include "export/export_package.h"

#include "platform/globalmem.h"
#include "runtime/error.h"
#include "xml/name_tables.h"

// Wraps one package, which must exist before any other call, so construction throws without it.
// Parts are owned by a vector of unique_ptr and indexed by name through raw pointers, which stay
// valid when the vector grows. Relationships are added to parts already made, and saving first
// serialises the package, then copies it out.
CExportPackage::CExportPackage() : package_(CLumPackage::Create()) {
  if (!package_) ThrowFilterError(flt::error::kGeneralFailure);
}

CExportPackage::PartEntry* CExportPackage::CreatePart(std::u16string_view name,
                                                      std::int32_t contentType) {
  // Rejects an empty name, a lone "/", a relative name and a duplicate before the package is
  // touched.
  if (name.size() < 2 || name.front() != u'/' || FindPart(name) != nullptr) return nullptr;
  std::shared_ptr<CLumPackagePart> part = package_->CreatePart(CPackageUri(name, 0), contentType);
  if (!part || !part->GetDomTree()) return nullptr;
  auto entry = std::make_unique<PartEntry>();
  entry->name.assign(name);
  entry->part = std::move(part);
  entry->tree = entry->part->GetDomTree().get();
  PartEntry* made = entry.get();
  byName_.emplace(made->name, made);
  try {
    parts_.push_back(std::move(entry));
  } catch (...) {
    // If push_back throws, the entry is destroyed on unwinding, so its index pointer must go first
    // or FindPart would return a dangling one.
    byName_.erase(made->name);
    throw;
  }
  return made;
}

CExportPackage::PartEntry* CExportPackage::FindPart(std::u16string_view name) {
  const auto it = byName_.find(std::u16string(name));
  return it == byName_.end() ? nullptr : it->second;
}

std::int64_t CExportPackage::AddRelationship(PartEntry* source, const PartEntry& target,
                                             std::int32_t type) {
  const CPackageUri uri(target.name, 0);
  std::shared_ptr<CLumPackageRelation> r =
      source ? source->part->AddRelationship(uri, kTargetModeInternal, type)
             : package_->AddRelationship(uri, kTargetModeInternal, type);
  return r ? r->number() : 0;
}

std::uint32_t CExportPackage::SaveToHGlobal(HGLOBAL* out) {
  *out = nullptr;
  // A failed save is an error, never an empty success.
  if (!package_->Save()) ThrowFilterError(flt::error::kGeneralFailure);
  const std::uint32_t size = package_->SaveToHGlobal(out);
  if (size == 0 || *out == nullptr) {
    if (*out != nullptr) plat::GlobalFree(*out);
    *out = nullptr;
    // The size is returned in 32 bits: an archive of 4294967296 bytes raises the general failure,
    // one of 4294967295 the out-of-memory error.
    if (package_->archive().ComputeArchiveSize() > 0xFFFFFFFFu) {
      ThrowFilterError(flt::error::kGeneralFailure);
    }
    ThrowFilterError(flt::error::kOutOfMemory);
  }
  return size;
}
