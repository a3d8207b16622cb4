// The export floor shared by the benchmarks that hold an export to it: the
// part trees an export wrote, rebuilt from its bytes outside the timing,
// serialised again and deflated into an archive.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "include/qzdocx.h"
#include "package/zip.h"
#include "xml/dom.h"
#include "xml/sax_reader.h"

namespace qzbench {

using Bytes = std::vector<std::uint8_t>;
using PartMap = std::map<std::string, Bytes>;

// The match is by name ending and is case-sensitive, so "_rels/.rels" counts and
// "word/media/image1.png" does not. The length test must come first: for a shorter name the start
// position would wrap and compare would throw.
inline bool IsXmlPart(const std::string& name) {
  const auto ends = [&](const char* s) {
    const std::size_t n = std::strlen(s);
    return name.size() >= n && name.compare(name.size() - n, n, s) == 0;
  };
  return ends(".xml") || ends(".rels");
}

inline std::size_t XmlBytes(const PartMap& parts) {
  std::size_t n = 0;
  for (const auto& [name, data] : parts)
    if (IsXmlPart(name)) n += data.size();
  return n;
}

// Adds to what parts already holds. On false the map may keep entries read before the failure, so
// callers must not use it then.
inline bool ReadParts(const void* archive, std::size_t size, PartMap& parts) {
  ZipPackage zip;
  if (!zip.Open(archive, size)) return false;
  // The operand is 64 bits wide because 4 << 30 is 4294967296, one more than 32 bits can hold.
  zip.SetExtractionLimit(std::uint64_t{4} << 30);
  for (const auto& [name, part] : zip.Entries()) {
    // A name ending in a slash is a directory entry; keeping it would add an empty part.
    if (!name.empty() && name.back() == '/') continue;
    if (part.ExtractData(parts[name]) != kZipOk) return false;
  }
  return true;
}

// Rebuilds a part tree from XML with the SAX reader (namespace declarations
// arrive as attributes).
class TreeBuilder : public xml::ISaxContentHandler {
 public:
  std::unique_ptr<DomDocument> doc = std::make_unique<DomDocument>();
  HRESULT startDocument() override {
    doc->AddXmlDeclaration();
    return S_OK;
  }
  HRESULT endDocument() override { return S_OK; }
  HRESULT startElement(std::u16string_view uri, std::u16string_view, std::u16string_view qName,
                       const xml::ISaxAttributes& attributes) override {
    // The qualified name keeps its prefix, so serialising writes the names the export wrote.
    auto e = std::make_unique<DomElement>(std::u16string(qName), std::u16string(uri));
    for (std::int32_t i = 0; i < attributes.getLength(); ++i) {
      std::u16string_view u, l, q, v;
      attributes.getName(i, u, l, q);
      attributes.getValue(i, v);
      e->SetAttribute(q, v);
    }
    // Ownership moves into the tree and the returned pointer is kept: the first element becomes
    // the root, later ones go under the innermost open element.
    DomElement* placed = stack_.empty() ? doc->SetRoot(std::move(e))
                                        : stack_.back()->AppendChild(std::move(e));
    stack_.push_back(placed);
    return S_OK;
  }
  HRESULT endElement(std::u16string_view, std::u16string_view, std::u16string_view) override {
    stack_.pop_back();
    return S_OK;
  }
  HRESULT characters(std::u16string_view chunk) override {
    // Text outside the root has no element to hold it and is dropped.
    if (!stack_.empty()) stack_.back()->AppendText(chunk);
    return S_OK;
  }

 private:
  // The open elements from the root down to the innermost; the document owns them.
  std::vector<DomElement*> stack_;
};

// Filled by PrepareExport from block, which the caller sets and frees. The other fields are
// meaningful only when ok is true.
struct ExportInput {
  QZ_HGLOBAL block = nullptr;
  std::map<std::string, std::unique_ptr<DomDocument>> trees;  // XML parts
  PartMap others;                                              // media and the like
  std::size_t xmlBytes = 0;
  bool ok = false;
};

// Returns the export's own code, 0 for success. The archive is freed here, so its release is part
// of the measured step.
inline int ExportOnce(QZ_HGLOBAL block) {
  QZ_HGLOBAL out = nullptr;
  std::uint32_t size = 0;
  const int rc = QZ_Export(block, QZ_INVALID_HANDLE, &out, nullptr, &size);
  if (out != nullptr) QZ_GlobalFree(out);
  return rc;
}

inline int ExportFloor(const ExportInput& in) {
  ZipPackage zip;
  std::string bytes;
  for (const auto& [name, tree] : in.trees) {
    // One buffer serves all trees, so its allocation is reused from part to part.
    bytes.clear();
    tree->Save(bytes);
    Part p;
    p.SetNameUtf8(name);
    p.SetData(bytes.data(), bytes.size());
    zip.AddPart(std::move(p));
  }
  for (const auto& [name, data] : in.others) {
    Part p;
    p.SetNameUtf8(name);
    p.SetData(data.data(), data.size());
    zip.AddPart(std::move(p));
  }
  HGLOBAL out = nullptr;
  const std::uint32_t size = zip.SaveToHGlobal(&out);
  QZ_GlobalFree(out);
  // A size of 0 means no archive was made; it becomes code 1, as the measurement takes 0 for
  // success.
  return size == 0 ? 1 : 0;
}

// Exports once in this process to learn the XML written and rebuild its
// trees for the floor.
inline void PrepareExport(ExportInput& in) {
  QZ_HGLOBAL out = nullptr;
  std::uint32_t size = 0;
  // Each early return leaves ok false, even when some trees are already in place.
  if (QZ_Export(in.block, QZ_INVALID_HANDLE, &out, nullptr, &size) != 0) return;
  PartMap parts;
  const bool read = ReadParts(QZ_GlobalLock(out), size, parts);
  QZ_GlobalUnlock(out);
  QZ_GlobalFree(out);
  if (!read) return;
  in.xmlBytes = XmlBytes(parts);
  for (auto& [name, data] : parts) {
    if (!IsXmlPart(name)) {
      // Parts that are not XML are only deflated again by the floor, so their bytes are moved and
      // not parsed.
      in.others[name] = std::move(data);
      continue;
    }
    TreeBuilder builder;
    xml::SaxReader reader;
    reader.putContentHandler(&builder);
    if (reader.Parse(data.data(), data.size()) != xml::SaxResult::kOk) return;
    in.trees[name] = std::move(builder.doc);
  }
  in.ok = true;
}

}  // namespace qzbench
