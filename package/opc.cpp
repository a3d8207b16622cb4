/*
 * Collects the parts and relationships of a package in memory and serialises them once into a ZIP
 * archive. CreatePart and the two AddRelationship methods fill the lists, and each part carries
 * either an XML tree or attached bytes. Save then turns the lists into archive entries: content
 * types first, then the relationship parts, then trees, then raw bytes. SaveToHGlobal hands out
 * the archive after a successful Save. Relationship ids come from one counter shared by the whole
 * process, so packages built side by side draw from the same sequence.
 */
#include "package/opc.h"

#include <atomic>
#include <cstring>

#include "runtime/error.h"
#include "runtime/names.h"
#include "xml/name_tables.h"

namespace {

std::atomic<std::int64_t> g_relationshipCounter{0};

// -1 passes for both values and means not set. Such a relationship can be held, but on writing a
// type of -1 is skipped, and a mode of -1 gives an empty target that abandons the whole list.
bool ValidModeAndType(std::int32_t mode, std::int32_t type) {
  return mode >= -1 && mode <= 1 && type >= -1 && type < kRelationshipTypeCount;
}

// Text without a leading slash gives an empty result, and so does "/" alone. For a part at the
// root the folder "/" thus becomes empty, and its relationships go to "_rels/" with nothing in
// front.
std::u16string StripLeadingSlash(const std::u16string& s) {
  if (s.size() >= 2 && s[0] == u'/') return s.substr(1);
  return {};
}

}  // namespace

// Names and ids ----------------------------------------------------------------

void CPackageUri::Parse(std::u16string_view t) {
  // kind must be set before the call, because it decides whether a scheme is put in front of the
  // text.
  fullText.assign(t);
  fileName.clear();
  folder.clear();
  if (kind == 1) {
    std::size_t colon = t.find(u':');
    if (colon == 1) {
      fullText = u"file:///" + std::u16string(t);
    } else if (t.find(u'\\') == std::u16string_view::npos &&
               t.find(u"://") == std::u16string_view::npos &&
               t.find(u'@') == std::u16string_view::npos) {
      fullText = u"http://" + std::u16string(t);
    }
  }
  // The split works on the text as given, without the added scheme, and needs a dot after the last
  // slash. "/word/document.xml" gives the folder "/word/" and the file name "document.xml". For
  // "/", for fewer than five characters or without such a dot, both pieces stay empty.
  if (t == u"/" || t.size() < 5) return;
  std::size_t s = t.rfind(u'/');
  std::size_t d = t.rfind(u'.');
  if (s != std::u16string_view::npos && d != std::u16string_view::npos && s < d) {
    fileName.assign(t.substr(s + 1));
    folder.assign(t.substr(0, s + 1));
  }
}

std::u16string CPackageUri::NameWithoutLeadingSlash() const { return StripLeadingSlash(fullText); }

std::u16string CPackageUri::FolderWithoutLeadingSlash() const { return StripLeadingSlash(folder); }

// The sign is written apart from the padded digits: 7 gives "rId00007", -7 gives "rId-00007" and
// 123456 gives "rId123456".
std::u16string FormatRelationshipId(std::int64_t number) {
  std::u16string digits = FormatInteger(number < 0 ? -number : number, 10);
  std::u16string id(u"rId");
  if (number < 0) id.push_back(u'-');
  if (digits.size() < 5) id.append(5 - digits.size(), u'0');
  id.append(digits);
  return id;
}

// Relaxed ordering is enough because callers need distinct numbers and nothing else is published
// through the counter. Adding 1 to the old value makes the first result 1, which keeps 0 free to
// mean "draw a number" in MakeRelation.
std::int64_t NextRelationshipNumber() noexcept {
  return g_relationshipCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

CFRIdOwner::CFRIdOwner(std::int32_t count) {
  // The check has to come before the cast, which would turn a negative count into a huge size.
  if (count <= 0) throw ErrBadIDCount();
  numbers_.assign(static_cast<std::size_t>(count), 0);
}

std::int64_t CFRIdOwner::Number(std::int32_t index) const {
  if (index < 0 || index >= Count()) throw ErrBadIDIndex();
  return numbers_[static_cast<std::size_t>(index)];
}

void CFRIdOwner::SetNumber(std::int32_t index, std::int64_t number) {
  if (index < 0 || index >= Count()) throw ErrBadIDIndex();
  numbers_[static_cast<std::size_t>(index)] = number;
}

std::u16string CFRIdOwner::GetRId(std::int32_t index) const {
  return FormatRelationshipId(Number(index));
}

// Parts ------------------------------------------------------------------------

std::shared_ptr<CLumPackagePart> CLumPackagePart::Create(CLumPackage* package,
                                                         const CPackageUri& name,
                                                         std::int32_t contentType) {
  auto part = std::make_shared<CLumPackagePart>();
  // This is a plain back pointer: a part does not keep its package alive.
  part->package_ = package;
  part->name_ = name;
  part->contentType_ = contentType;
  return part;
}

// Whether tree_ is set later decides how Save stores the part: from its tree, or from attached
// bytes.
void CLumPackagePart::CreateDomTree() {
  const std::int32_t c = contentType_;
  if (c == 7 || c == 14 || (c >= 18 && c <= 37)) tree_ = CLumDomTree::Create(this);
}

namespace {

// Checks before drawing, so a refused relationship uses up no number. The source is left unset,
// and both callers must fill it in, since the written target is relative to it.
std::shared_ptr<CLumPackageRelation> MakeRelation(CLumPackage* package, const CPackageUri& target,
                                                  std::int32_t mode, std::int32_t type,
                                                  std::int64_t number) {
  if (!ValidModeAndType(mode, type)) return nullptr;
  auto r = std::make_shared<CLumPackageRelation>();
  // A number given by the caller is taken as it is and does not move the counter.
  r->SetNumber(0, number != 0 ? number : NextRelationshipNumber());
  r->package = package;
  r->targetMode = mode;
  r->type = type;
  r->target = target;
  return r;
}

}  // namespace

std::shared_ptr<CLumPackageRelation> CLumPackagePart::AddRelationship(const CPackageUri& target,
                                                                      std::int32_t targetMode,
                                                                      std::int32_t type,
                                                                      std::int64_t number) {
  auto r = MakeRelation(package_, target, targetMode, type, number);
  if (!r) return nullptr;
  relationships_.push_back(r);
  // The set must grow together with relationships_, or HasRelationshipId would miss this entry.
  relationshipNumbers_.insert(r->number());
  r->source = name_;
  return r;
}

bool CLumPackagePart::HasRelationshipId(std::int64_t number) const noexcept {
  return number != 0 && relationshipNumbers_.count(number) != 0;
}

bool CLumPackagePart::SetData(const void* data, std::uint32_t size) {
  // The first attachment stays: later calls return false and leave the data untouched.
  if (hasData_ || data == nullptr || size == 0) return false;
  data_ = data;
  dataSize_ = size;
  hasData_ = true;
  return true;
}

bool CLumPackagePart::SetDataFromBuffer(const CByteBuffer& buffer) {
  if (hasData_) return false;
  buffer_.ShareFrom(buffer);
  // The pointer is taken from the part's own buffer_, not from the argument, so it does not depend
  // on the caller's object.
  data_ = buffer_.Data();
  dataSize_ = buffer_.Size();
  hasData_ = true;
  return true;
}

bool CLumPackagePart::IsBinaryMedia() const noexcept {
  switch (CanonicalContentType(contentType_)) {
    case 15: case 41: case 42: case 45: case 46: case 49: case 51: case 53: case 54: case 56:
      return true;
    default:
      return false;
  }
}

// Package ------------------------------------------------------------------------

std::shared_ptr<CLumPackage> CLumPackage::Create() {
  auto p = std::make_shared<CLumPackage>();
  p->archive_ = std::make_shared<ZipPackage>();
  return p;
}

std::shared_ptr<CLumPackagePart> CLumPackage::CreatePart(const CPackageUri& name,
                                                         std::int32_t contentType) {
  // Later code indexes ContentTypeTable with this value unchecked, so the range has to be enforced
  // here.
  if (contentType < 0 || contentType >= kContentTypeCount) return nullptr;
  auto part = CLumPackagePart::Create(this, name, contentType);
  part->CreateDomTree();
  parts_.push_back(part);
  return part;
}

std::shared_ptr<CLumPackageRelation> CLumPackage::AddRelationship(const CPackageUri& target,
                                                                  std::int32_t targetMode,
                                                                  std::int32_t type,
                                                                  std::int64_t number) {
  auto r = MakeRelation(this, target, targetMode, type, number);
  if (!r) return nullptr;
  relationships_.push_back(r);
  r->source.kind = -1;
  r->source.Parse(u"/");
  r->source.kind = 1;
  return r;
}

// Serialisation ---------------------------------------------------------------

void ReplaceAll(std::u16string& text, std::u16string_view pattern,
                std::u16string_view replacement) {
  // An empty pattern would be found at every position, and the loop would not end.
  if (pattern.empty()) return;
  // The search resumes behind the inserted text, so a replacement that contains the pattern is not
  // replaced again: "%" to "%25" turns "a%b" into "a%25b" and stops.
  for (std::size_t at = text.find(pattern); at != std::u16string::npos;
       at = text.find(pattern, at + replacement.size())) {
    text.replace(at, pattern.size(), replacement);
  }
}

std::u16string MakeRelationshipTarget(const CPackageUri& source, const CPackageUri& target,
                                      std::int32_t targetMode) {
  // Parse leaves the folder of "/" empty, so the package root gets its folder here.
  const std::u16string folder = source.fullText == u"/" ? std::u16string(u"/") : source.folder;
  if (folder.empty() || target.kind >= 2) return {};
  std::u16string t;
  if (targetMode == kTargetModeExternal) {
    t = target.fullText;
  } else if (targetMode == kTargetModeInternal) {
    t = target.fullText;
    // Targets below the source's folder become relative; others keep their absolute name. From
    // "/word/document.xml", "/word/media/image1.png" becomes "media/image1.png", while
    // "/docProps/app.xml" stays as it is.
    if (t.compare(0, folder.size(), folder) == 0) t.erase(0, folder.size());
  } else {
    return {};
  }
  if (!t.empty()) ReplaceAll(t, u" ", u"%20");
  return t;
}

void WriteRelationshipsXml(const std::vector<std::shared_ptr<CLumPackageRelation>>& list,
                           std::unique_ptr<xml::DomStream>& stream) {
  // The stream is cleared first so that null tells the caller nothing was produced.
  // StoreStreamInPart throws on a null stream, so an empty target ends a save with an exception,
  // not with false.
  stream.reset();
  if (list.empty()) return;
  auto tree = CLumDomTree::Create(nullptr);
  tree->CreateRoot(elem_idx::Relationships, nullptr, NamespaceTable[ns_idx::kPackageRelationships].uri);
  CDomNode* root = tree->Root();
  for (const auto& r : list) {
    // A relationship without a type has no Type text to write; it is left out.
    if (r->type < 0 || r->type >= kRelationshipTypeCount) continue;
    std::u16string target = MakeRelationshipTarget(r->source, r->target, r->targetMode);
    if (target.empty()) return;  // the tree is abandoned: no stream
    CDomNode* n = root->AddChild(elem_idx::Relationship);
    n->SetAttribute(AttributeNameTable[attr_idx::Id], r->GetRId(0));
    n->SetAttribute(AttributeNameTable[attr_idx::Type], RelationshipTypeTable[r->type]);
    n->SetAttribute(AttributeNameTable[attr_idx::Target], target);
    // Internal is the default target mode in OPC, so the attribute is written for external targets
    // alone.
    if (r->targetMode == kTargetModeExternal) {
      n->SetAttribute(AttributeNameTable[attr_idx::TargetMode], u"External");
    }
  }
  root->Finish();
  tree->SaveToStream(stream);
}

namespace {

// The content types every package declares by extension.
const char16_t* const kDefaults[][2] = {
    {u"rels", u"application/vnd.openxmlformats-package.relationships+xml"},
    {u"xml", u"application/xml"},
    {u"jpeg", u"image/jpeg"},
    {u"jpg", u"image/jpeg"},
    {u"bmp", u"image/x-bmp"},
    {u"gif", u"image/gif"},
    {u"png", u"image/png"},
    {u"tiff", u"image/tiff"},
    {u"tif", u"image/tiff"},
    {u"wmf", u"image/x-wmf"},
    {u"emf", u"image/x-emf"},
    {u"wdp", u"image/vnd.ms-photo"},
    {u"jxr", u"image/vnd.ms-photo"},
    {u"bin", u"application/vnd.openxmlformats-officedocument.oleObject"},
};

// Whether a part's extension has a Default entry of its content type, so
// that it needs no Override: a picture of a type the Defaults do not name
// (pct, for one) is declared by its own entry.
bool CoveredByDefault(const CLumPackagePart& part) {
  const std::u16string& file = part.name().fileName;
  const std::size_t dot = file.rfind(u'.');
  if (dot == std::u16string::npos) return false;
  std::u16string extension = file.substr(dot + 1);
  // Extensions are compared in lower case, so "IMAGE.PNG" finds the "png" entry.
  for (char16_t& c : extension)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  const std::u16string_view type = ContentTypeTable[CanonicalContentType(part.contentType())];
  for (const auto& d : kDefaults)
    if (extension == d[0]) return type == d[1];
  return false;
}

}  // namespace

void CLumPackage::WriteContentTypeDefaults(std::shared_ptr<CLumDomTree>& tree) const {
  // A null tree signals a package without parts, and Save gives up on it before anything enters
  // the archive.
  tree.reset();
  if (parts_.empty()) return;
  tree = CLumDomTree::Create(nullptr);
  tree->CreateRoot(elem_idx::Types, nullptr, NamespaceTable[ns_idx::kContentTypes].uri);
  for (const auto& d : kDefaults) {
    CDomNode* n = tree->Root()->AddChild(elem_idx::Default);
    n->SetAttribute(AttributeNameTable[attr_idx::Extension], d[0]);
    n->SetAttribute(AttributeNameTable[attr_idx::ContentType], d[1]);
  }
}

void CLumPackage::WriteContentTypeOverrides(CLumDomTree& tree) const {
  for (const auto& part : parts_) {
    // Other parts get an Override even when their extension is listed, since the Default for "xml"
    // names just the generic type.
    if (part->IsBinaryMedia() && CoveredByDefault(*part)) continue;
    CDomNode* n = tree.Root()->AddChild(elem_idx::Override);
    n->SetAttribute(AttributeNameTable[attr_idx::PartName], part->name().fullText);
    n->SetAttribute(AttributeNameTable[attr_idx::ContentType],
                    ContentTypeTable[part->contentType()]);
  }
}

ZipResult CLumPackage::StoreStreamInPart(Part& part, std::unique_ptr<xml::DomStream>& stream) {
  if (!stream) ThrowHResultError(E_POINTER, flt::error::kGeneralFailure);
  // Taking ownership here leaves the caller's stream null and frees the bytes on every way out,
  // including the throw below. That is possible because SetData keeps its own compressed copy.
  std::unique_ptr<xml::DomStream> held = std::move(stream);
  if (held->bytes.size() > 0xFFFFFFFFu) ThrowFilterError(flt::error::kWriteError);
  if (held->bytes.empty()) return kZipOk;
  return part.SetData(held->bytes.data(), held->bytes.size());
}

bool CLumPackage::StoreEntry(std::unique_ptr<xml::DomStream>& stream, std::u16string_view name) {
  Part entry;
  if (StoreStreamInPart(entry, stream) != kZipOk) return false;
  // AddPart files the entry under this name and refuses a duplicate, so two parts with the same
  // name make Save return false.
  if (!entry.SetName(name)) return false;
  return archive_->AddPart(std::move(entry));
}

bool CLumPackage::WriteRelationshipParts() {
  if (relationships_.empty()) return false;
  std::unique_ptr<xml::DomStream> stream;
  WriteRelationshipsXml(relationships_, stream);
  if (!StoreEntry(stream, u"_rels/.rels")) return false;
  for (const auto& part : parts_) {
    // This skip is required: an empty list yields no stream, and StoreEntry would throw.
    if (part->relationships().empty()) continue;
    WriteRelationshipsXml(part->relationships(), stream);
    // The relationships of "/word/document.xml" are stored as "word/_rels/document.xml.rels".
    std::u16string name = part->name().FolderWithoutLeadingSlash();
    name.append(u"_rels/");
    name.append(part->name().fileName);
    name.append(u".rels");
    if (!StoreEntry(stream, name)) return false;
  }
  return true;
}

// saved_ is set at the very end, so after a failure SaveToHGlobal returns 0. Entries added before
// the failure stay in the archive, and another Save would stop at the duplicate
// "[Content_Types].xml". The order of the steps does not shape the file, because the archive is
// written in byte order of the names.
bool CLumPackage::Save() {
  if (saved_) return false;
  std::shared_ptr<CLumDomTree> types;
  WriteContentTypeDefaults(types);
  if (!types) return false;
  WriteContentTypeOverrides(*types);
  types->Root()->Finish();
  std::unique_ptr<xml::DomStream> stream;
  types->SaveToStream(stream);
  types.reset();
  if (!StoreEntry(stream, u"[Content_Types].xml")) return false;
  if (!WriteRelationshipParts()) return false;
  if (parts_.empty()) return false;
  for (const auto& part : parts_) {
    const auto& tree = part->GetDomTree();
    // Parts without a tree wait for the second loop.
    if (!tree) continue;
    tree->SaveToStream(stream);
    if (!StoreEntry(stream, part->name().NameWithoutLeadingSlash())) return false;
  }
  for (const auto& part : parts_) {
    // Media are stored from their bytes, and so is any other part given
    // bytes rather than a tree (custom XML, a picture of a type without a
    // Default such as pcx).
    const bool media = part->IsBinaryMedia();
    // A non-media part with a tree was stored by the first loop, and adding it again would fail as
    // a duplicate. A media part without bytes goes on to the next check and fails the save.
    if (!media && (part->data() == nullptr || part->GetDomTree())) continue;
    if (part->data() == nullptr || part->dataSize() == 0) return false;
    Part entry;
    // The bytes are compressed here, so memory attached with SetData must stay valid until this
    // point.
    if (entry.SetData(part->data(), part->dataSize()) != kZipOk) return false;
    if (!entry.SetName(part->name().NameWithoutLeadingSlash())) return false;
    if (!archive_->AddPart(std::move(entry))) return false;
  }
  saved_ = true;
  return true;
}

std::uint32_t CLumPackage::SaveToHGlobal(HGLOBAL* cell) {
  // Requiring a null cell keeps a handle the caller still holds from being overwritten.
  if (cell == nullptr || *cell != nullptr || !saved_) return 0;
  return archive_->SaveToHGlobal(cell);
}
