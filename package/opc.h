// The OPC package written on export: parts with their content types, the
// relationships of the package and of each part, and the serialisation of it
// all (content types, relationship parts, parts) into a ZIP archive.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "package/zip.h"
#include "platform/types.h"
#include "runtime/memory.h"
#include "xml/dom.h"

class CLumPackage;

// A part name or relationship target split into its pieces.
class CPackageUri {
 public:
  CPackageUri() = default;
  // Kind 0: part name or internal target; 1: external target (a drive path
  // gets "file:///" in front, a bare host name "http://").
  CPackageUri(std::u16string_view text, std::int32_t uriKind) : kind(uriKind) { Parse(text); }
  void Parse(std::u16string_view text);
  // The text without its leading '/' (at least two characters), else empty.
  std::u16string NameWithoutLeadingSlash() const;
  std::u16string FolderWithoutLeadingSlash() const;

  std::u16string fullText;
  std::u16string fileName;  // after the last '/', or empty
  std::u16string folder;    // up to and including the last '/', or empty
  std::int32_t kind = -1;   // -1 not set
};

// "rId" followed by the number, zero-padded to at least five digits.
std::u16string FormatRelationshipId(std::int64_t number);
// Draws the next number of the process-wide relationship counter (the first
// is 1).  The counter is 64-bit, so it never wraps into negative ids.
std::int64_t NextRelationshipNumber() noexcept;

// A fixed set of relationship numbers.
class CFRIdOwner {
 public:
  struct ErrBadIDCount : std::exception {
    const char* what() const noexcept override { return "bad relationship id count"; }
  };
  struct ErrBadIDIndex : std::exception {
    const char* what() const noexcept override { return "bad relationship id index"; }
  };

  explicit CFRIdOwner(std::int32_t count);
  virtual ~CFRIdOwner() = default;
  std::u16string GetRId(std::int32_t index) const;
  std::int64_t Number(std::int32_t index) const;
  void SetNumber(std::int32_t index, std::int64_t number);
  std::int32_t Count() const noexcept { return static_cast<std::int32_t>(numbers_.size()); }

 private:
  std::vector<std::int64_t> numbers_;
};

// Target modes.
inline constexpr std::int32_t kTargetModeNone = -1;
inline constexpr std::int32_t kTargetModeExternal = 0;
inline constexpr std::int32_t kTargetModeInternal = 1;

class CLumPackageRelation : public CFRIdOwner {
 public:
  CLumPackageRelation() : CFRIdOwner(1) {}
  std::int64_t number() const { return Number(0); }

  CLumPackage* package = nullptr;
  std::int32_t type = -1;  // RelationshipTypeIndex
  CPackageUri source;
  CPackageUri target;
  std::int32_t targetMode = kTargetModeInternal;
};

class CLumPackagePart {
 public:
  static std::shared_ptr<CLumPackagePart> Create(CLumPackage* package, const CPackageUri& name,
                                                 std::int32_t contentType);
  // An empty tree for the XML content types (7, 14, 18 to 37).
  void CreateDomTree();
  // A relationship from this part; null for a mode outside -1..1 or a type
  // outside -1..150.  Number 0 draws the next number.
  std::shared_ptr<CLumPackageRelation> AddRelationship(const CPackageUri& target,
                                                       std::int32_t targetMode,
                                                       std::int32_t type,
                                                       std::int64_t number = 0);
  // The same with the target as text: kind 1 for an external target (mode 0),
  // else 0; true when the relationship was made.
  bool AddRelationship(std::u16string_view target, std::int32_t targetMode, std::int32_t type,
                       std::int64_t number) {
    return AddRelationship(CPackageUri(target, targetMode == kTargetModeExternal ? 1 : 0),
                           targetMode, type, number) != nullptr;
  }
  bool HasRelationshipId(std::int64_t number) const noexcept;
  // Attaches the caller's bytes (kept alive by the caller until the save);
  // false when data are attached already, or for null or empty data.
  bool SetData(const void* data, std::uint32_t size);
  // Attaches the bytes of a shared copy of the buffer.
  bool SetDataFromBuffer(const CByteBuffer& buffer);
  const std::shared_ptr<CLumDomTree>& GetDomTree() const noexcept { return tree_; }
  bool IsBinaryMedia() const noexcept;

  CLumPackage* package() const noexcept { return package_; }
  const CPackageUri& name() const noexcept { return name_; }
  std::int32_t contentType() const noexcept { return contentType_; }
  const std::vector<std::shared_ptr<CLumPackageRelation>>& relationships() const noexcept {
    return relationships_;
  }
  const void* data() const noexcept { return data_; }
  std::uint32_t dataSize() const noexcept { return dataSize_; }

 private:
  CLumPackage* package_ = nullptr;
  CPackageUri name_;
  std::vector<std::shared_ptr<CLumPackageRelation>> relationships_;
  // The numbers of relationships_, so that asking whether a part already
  // has a relationship costs the same however many it has.
  std::unordered_set<std::int64_t> relationshipNumbers_;
  std::shared_ptr<CLumDomTree> tree_;
  const void* data_ = nullptr;
  std::uint32_t dataSize_ = 0;
  bool hasData_ = false;
  CByteBuffer buffer_;
  std::int32_t contentType_ = 0;
};

class CLumPackage {
 public:
  static std::shared_ptr<CLumPackage> Create();

  // A new part (with its tree for XML types); null for a content type
  // outside 0..59.
  std::shared_ptr<CLumPackagePart> CreatePart(const CPackageUri& name, std::int32_t contentType);
  // A relationship from the package ("/").
  std::shared_ptr<CLumPackageRelation> AddRelationship(const CPackageUri& target,
                                                       std::int32_t targetMode,
                                                       std::int32_t type,
                                                       std::int64_t number = 0);

  // Serialises the package into its archive once; false on any failure and
  // on a second call.
  bool Save();
  // When the cell is null and the package has been saved: the archive in a
  // new global-memory block, and its size; otherwise 0.
  std::uint32_t SaveToHGlobal(HGLOBAL* cell);

  // The content-types tree with its Default entries; none without parts.
  void WriteContentTypeDefaults(std::shared_ptr<CLumDomTree>& tree) const;
  void WriteContentTypeOverrides(CLumDomTree& tree) const;
  bool WriteRelationshipParts();
  // Compresses the stream's bytes into the entry and releases the stream; a
  // null stream raises filter error 9.
  ZipResult StoreStreamInPart(Part& part, std::unique_ptr<xml::DomStream>& stream);

  const std::vector<std::shared_ptr<CLumPackagePart>>& parts() const noexcept { return parts_; }
  const std::vector<std::shared_ptr<CLumPackageRelation>>& relationships() const noexcept {
    return relationships_;
  }
  ZipPackage& archive() noexcept { return *archive_; }
  bool saved() const noexcept { return saved_; }

 private:
  bool StoreEntry(std::unique_ptr<xml::DomStream>& stream, std::u16string_view name);

  std::vector<std::shared_ptr<CLumPackageRelation>> relationships_;
  std::vector<std::shared_ptr<CLumPackagePart>> parts_;
  std::shared_ptr<ZipPackage> archive_;
  bool saved_ = false;
};

// The relationships part of the list, serialised; no stream for an empty
// list or when a target text is empty.
void WriteRelationshipsXml(const std::vector<std::shared_ptr<CLumPackageRelation>>& list,
                           std::unique_ptr<xml::DomStream>& stream);
// The Target text of a relationship from source to target.
std::u16string MakeRelationshipTarget(const CPackageUri& source, const CPackageUri& target,
                                      std::int32_t targetMode);
// Replaces every occurrence, left to right, without overlap.
void ReplaceAll(std::u16string& text, std::u16string_view pattern,
                std::u16string_view replacement);
