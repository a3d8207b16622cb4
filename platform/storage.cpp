/*
 * Keeps a compound file as a tree of nodes over a global memory block. Opening parses the block
 * into StorageNode objects, whose stream bytes stay in the file until the stream first changes.
 * Storage and Stream are handles that share one StorageFile, so what one changes the others see at
 * once. Committing the root lays out a whole new file, reads it back and swaps it into the lock
 * bytes. In direct mode the last handle to go does the same for changes not yet written; in
 * transacted mode they are lost.
 */
#include "platform/storage.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "platform/compound_file.h"
#include "platform/globalmem.h"

namespace plat {

// ---------------------------------------------------------------------------
// Lock bytes

HRESULT CreateILockBytesOnHGlobal(HGLOBAL block, BOOL deleteOnRelease,
                                  std::shared_ptr<LockBytes>& out) {
  out.reset();
  if (block == nullptr) {
    // This block is known to nobody else yet, so it is freed on release whatever the caller
    // passed.
    block = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (block == nullptr) return E_OUTOFMEMORY;
    deleteOnRelease = TRUE;
  } else if (!IsGlobalHandle(block)) {
    return E_INVALIDARG;
  }
  try {
    out.reset(new LockBytes());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  out->block_ = block;
  out->deleteOnRelease_ = deleteOnRelease != FALSE;
  out->Refresh();
  return S_OK;
}

HRESULT GetHGlobalFromILockBytes(const std::shared_ptr<LockBytes>& bytes, HGLOBAL* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  if (!bytes) return E_INVALIDARG;
  *out = bytes->Handle();
  return S_OK;
}

LockBytes::~LockBytes() {
  if (deleteOnRelease_) GlobalFree(block_);
}

// The lock is dropped at once, so the cached address holds only until the block is resized or
// exchanged; SetSize and TakeContents call this again afterwards.
void LockBytes::Refresh() noexcept {
  address_ = static_cast<BYTE*>(GlobalLock(block_));
  GlobalUnlock(block_);
  size_ = GlobalSize(block_);
}

HRESULT LockBytes::ReadAt(ULONGLONG offset, void* buffer, ULONG count, ULONG* read) const {
  if (read) *read = 0;
  if (buffer == nullptr && count != 0) return STG_E_INVALIDPOINTER;
  // Reading at or past the end is no error: the count read stays 0. With 10 bytes, offset 8 and
  // count 5 copy 2.
  if (offset >= size_ || count == 0) return S_OK;
  const auto n = static_cast<ULONG>(std::min<ULONGLONG>(count, size_ - offset));
  std::memcpy(buffer, address_ + offset, n);
  if (read) *read = n;
  return S_OK;
}

HRESULT LockBytes::WriteAt(ULONGLONG offset, const void* buffer, ULONG count, ULONG* written) {
  if (written) *written = 0;
  if (buffer == nullptr && count != 0) return STG_E_INVALIDPOINTER;
  if (count == 0) return S_OK;
  // Tested by subtraction, since offset + count could wrap to a small number and pass the size
  // test below.
  if (offset > ~ULONGLONG{0} - count) return STG_E_MEDIUMFULL;
  // Growth clears the gap: with 10 bytes, 4 written at offset 20 make 24, and bytes 10 to 19 are
  // zero.
  if (offset + count > size_) {
    const HRESULT hr = SetSize(offset + count);
    if (FAILED(hr)) return hr;
  }
  std::memcpy(address_ + offset, buffer, count);
  if (written) *written = count;
  return S_OK;
}

HRESULT LockBytes::SetSize(ULONGLONG size) {
  if (size == size_) return S_OK;
  if (size > SIZE_MAX / 2) return STG_E_MEDIUMFULL;
  if (GlobalReAlloc(block_, static_cast<std::size_t>(size), GMEM_MOVEABLE | GMEM_ZEROINIT) == nullptr)
    return STG_E_MEDIUMFULL;
  Refresh();
  return S_OK;
}

HRESULT LockBytes::Stat(STATSTG* stat, DWORD /*flags*/) const {
  if (stat == nullptr) return STG_E_INVALIDPOINTER;
  *stat = STATSTG{};
  stat->type = STGTY_LOCKBYTES;
  stat->cbSize = size_;
  return S_OK;
}

// The handle stays the same, so a caller who kept the HGLOBAL reaches the new contents. After the
// exchange `fresh` has the old memory and is freed here; on failure it is still the caller's to
// free.
HRESULT LockBytes::TakeContents(HGLOBAL fresh) {
  if (!GlobalExchange(block_, fresh)) return E_INVALIDARG;
  GlobalFree(fresh);
  Refresh();
  return S_OK;
}

// ---------------------------------------------------------------------------
// The file model

struct StorageNode {
  // A node is shared by its parent and its handles, so after removal it lives on while a handle
  // holds it.
  std::u16string name;
  cfb::EntryType type = cfb::kTypeStream;
  CLSID clsid{};
  DWORD stateBits = 0;
  ULONGLONG created = 0;
  ULONGLONG modified = 0;
  // Storages: their elements in directory order.
  std::vector<std::shared_ptr<StorageNode>> children;
  // Streams: the bytes are in the file (entry `source` of its reader) until
  // the stream is changed, then in `data`.
  ULONGLONG size = 0;
  // Index into the reader's entries, used only while `owned` is false; a commit renumbers it.
  std::uint32_t source = 0;
  // True means `data` has the bytes and `size` equals data.size(). New streams start so, empty;
  // loaded ones start false.
  bool owned = true;
  std::vector<BYTE> data;
  bool removed = false;
};

struct StorageFile {
  std::shared_ptr<LockBytes> bytes;
  cfb::Reader reader;
  std::shared_ptr<StorageNode> root;
  // A new file is written as version 3; Load puts the file's own version here, so a rewrite keeps
  // it.
  std::uint16_t major = 3;
  DWORD mode = 0;
  bool dirty = false;

  // Runs when the last handle sharing the file goes. The result of this commit is lost, so a
  // caller who must know of a failure commits the root first.
  ~StorageFile() {
    if (dirty && (mode & STGM_TRANSACTED) == 0 && (mode & 3) != STGM_READ) Commit();
  }
  HRESULT Load();
  HRESULT Commit() noexcept;
  // Makes a stream's bytes its own so they can change.
  HRESULT Materialize(StorageNode& node) noexcept;
  bool ReadStream(const StorageNode& node, ULONGLONG offset, void* out, std::size_t count) const noexcept;
};

namespace {

bool NameLess(const std::shared_ptr<StorageNode>& a, const std::shared_ptr<StorageNode>& b) {
  return cfb::CompareNames(a->name, b->name) < 0;
}

// Position of the element named `name` among `children`, or of the place
// it would take.
std::size_t FindChild(const std::vector<std::shared_ptr<StorageNode>>& children,
                      std::u16string_view name, bool& found) {
  // Needs `children` sorted by CompareNames, which Load and AddElement keep. For A and C, the name
  // B gives position 1 with `found` false, the place to insert.
  auto it = std::lower_bound(children.begin(), children.end(), name,
                             [](const std::shared_ptr<StorageNode>& n, std::u16string_view v) {
                               return cfb::CompareNames(n->name, v) < 0;
                             });
  found = it != children.end() && cfb::CompareNames((*it)->name, name) == 0;
  return static_cast<std::size_t>(it - children.begin());
}

// Control characters other than 0 pass, which names such as U+0001 "CompObj" need.
bool ValidName(std::u16string_view name) {
  if (name.empty() || name.size() > cfb::kMaxNameLength) return false;
  for (char16_t c : name)
    if (c == u'/' || c == u'\\' || c == u':' || c == u'!' || c == 0) return false;
  return true;
}

// The low two bits are the access: 0 reads, 1 writes, 2 does both, and 3 is no mode.
bool ValidMode(DWORD mode) { return (mode & 3) != 3; }
bool Writable(DWORD mode) { return (mode & 3) != STGM_READ; }

// FILETIME counts 100 ns steps from 1601, system_clock from 1970. One second into 1970 is 10000000
// steps plus the constant that shifts the start.
ULONGLONG NowFileTime() {
  using namespace std::chrono;
  const auto t = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  return static_cast<ULONGLONG>(t / 100) + 116444736000000000ull;
}

FILETIME ToFileTime(ULONGLONG v) {
  return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

// Marks the whole subtree, so handles to elements inside a removed storage fail too. The explicit
// stack keeps deep nesting off the call stack.
void MarkRemoved(const std::shared_ptr<StorageNode>& node) {
  std::vector<StorageNode*> stack{node.get()};
  while (!stack.empty()) {
    StorageNode* n = stack.back();
    stack.pop_back();
    n->removed = true;
    for (const auto& c : n->children) stack.push_back(c.get());
  }
}

constexpr ULONGLONG kMaxStreamSize = 0xFFFFFFFFu;

}  // namespace

HRESULT StorageFile::Load() {
  const HRESULT hr = reader.Open(bytes->Data(), static_cast<std::size_t>(bytes->Size()));
  if (FAILED(hr)) return hr;
  major = reader.MajorVersion();
  const std::vector<cfb::Entry>& entries = reader.Entries();
  std::vector<std::shared_ptr<StorageNode>> nodes(entries.size());
  // All nodes exist before any are linked, since a child may come later in the list than its
  // parent.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const cfb::Entry& e = entries[i];
    auto n = std::make_shared<StorageNode>();
    n->name = e.name;
    n->type = e.type;
    n->clsid = e.clsid;
    n->stateBits = e.stateBits;
    n->created = e.created;
    n->modified = e.modified;
    n->size = e.size;
    n->source = static_cast<std::uint32_t>(i);
    n->owned = false;
    nodes[i] = std::move(n);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    for (std::uint32_t c : entries[i].children) nodes[i]->children.push_back(nodes[c]);
    // FindChild halves its range, so the children must be in CompareNames order whatever the
    // reader gave.
    std::stable_sort(nodes[i]->children.begin(), nodes[i]->children.end(), NameLess);
  }
  root = nodes[0];
  return S_OK;
}

// Fills the exact range or returns false, so callers clip the count first. Comparing with what is
// left avoids a sum that wraps: size 100, offset 90 and count 20 fail, as 20 > 10.
bool StorageFile::ReadStream(const StorageNode& node, ULONGLONG offset, void* out,
                             std::size_t count) const noexcept {
  if (offset > node.size || count > node.size - offset) return false;
  if (node.owned) {
    if (count != 0) std::memcpy(out, node.data.data() + offset, count);
    return true;
  }
  return reader.ReadStream(node.source, offset, out, count);
}

// `owned` is set last, so a failed read or allocation leaves the node reading from the file as
// before.
HRESULT StorageFile::Materialize(StorageNode& node) noexcept {
  if (node.owned) return S_OK;
  try {
    std::vector<BYTE> data(static_cast<std::size_t>(node.size));
    if (!reader.ReadStream(node.source, 0, data.data(), data.size())) return STG_E_READFAULT;
    node.data = std::move(data);
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  node.owned = true;
  return S_OK;
}

// Builds the new file in a separate block while the old one still serves reads. Until TakeContents
// succeeds the nodes and `dirty` are unchanged, so a direct-mode file is tried again when its last
// handle goes.
HRESULT StorageFile::Commit() noexcept {
  try {
    // The tree in breadth-first order; element i becomes directory entry i.
    std::vector<StorageNode*> order{root.get()};
    std::vector<cfb::WriteEntry> entries;
    for (std::size_t q = 0; q < order.size(); ++q) {
      const StorageNode& n = *order[q];
      cfb::WriteEntry w;
      w.name = n.name;
      w.type = q == 0 ? cfb::kTypeRoot : n.type;
      w.clsid = n.clsid;
      w.stateBits = n.stateBits;
      w.created = n.created;
      w.modified = n.modified;
      w.size = n.type == cfb::kTypeStream ? n.size : 0;
      for (const auto& c : n.children) {
        // order.size() is the index the child is about to get. For a root with A and B, and C
        // inside A, the root lists 1 and 2 and A lists 3.
        w.children.push_back(static_cast<std::uint32_t>(order.size()));
        order.push_back(c.get());
      }
      entries.push_back(std::move(w));
    }
    cfb::Writer writer;
    ULONGLONG size = 0;
    HRESULT hr = writer.Plan(entries, major, size);
    if (FAILED(hr)) return hr;
    if (size > SIZE_MAX / 2) return STG_E_MEDIUMFULL;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<std::size_t>(size));
    if (block == nullptr) return STG_E_INSUFFICIENTMEMORY;
    auto* out = static_cast<BYTE*>(GlobalLock(block));
    // Unchanged streams are copied from the old file through `reader`, which therefore must not be
    // replaced before Emit is done.
    hr = writer.Emit(out, [&](std::uint32_t i, BYTE* dst) {
      return ReadStream(*order[i], 0, dst, static_cast<std::size_t>(order[i]->size));
    });
    // The new file is read back before it replaces the old one.
    cfb::Reader fresh;
    if (SUCCEEDED(hr)) hr = fresh.Open(out, static_cast<std::size_t>(size));
    GlobalUnlock(block);
    if (FAILED(hr)) {
      GlobalFree(block);
      return hr;
    }
    std::vector<std::uint32_t> entryOf(order.size(), 0);
    const std::vector<cfb::Entry>& read = fresh.Entries();
    // Maps directory index to reader index, which may differ. If read[5] has directoryIndex 2,
    // entryOf[2] is 5 and order[2] gets source 5.
    for (std::size_t i = 0; i < read.size(); ++i) entryOf[read[i].directoryIndex] = static_cast<std::uint32_t>(i);
    hr = bytes->TakeContents(block);
    if (FAILED(hr)) {
      GlobalFree(block);
      return hr;
    }
    reader = std::move(fresh);
    // Streams now read from the new file and let go of their own bytes; swapping with an empty
    // vector frees the memory, which clear() would keep. Removed nodes are not in `order` and keep
    // an old `source`, but CheckUsable stops their handles before a read.
    for (std::size_t i = 0; i < order.size(); ++i) {
      StorageNode& n = *order[i];
      if (n.type != cfb::kTypeStream) continue;
      n.source = entryOf[i];
      n.owned = false;
      std::vector<BYTE>().swap(n.data);
    }
    dirty = false;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
}

// ---------------------------------------------------------------------------
// Storages

Storage::Storage(std::shared_ptr<StorageFile> file, std::shared_ptr<StorageNode> node, DWORD mode)
    : file_(std::move(file)), node_(std::move(node)), mode_(mode) {}

Storage::~Storage() = default;

HRESULT Storage::CheckUsable(bool write) const {
  if (node_->removed) return STG_E_REVERTED;
  if (write && !Writable(mode_)) return STG_E_ACCESSDENIED;
  return S_OK;
}

HRESULT Storage::Stat(STATSTG* stat, DWORD flags) const {
  if (stat == nullptr) return STG_E_INVALIDPOINTER;
  if (HRESULT hr = CheckUsable(false); FAILED(hr)) return hr;
  *stat = STATSTG{};
  try {
    if ((flags & STATFLAG_NONAME) == 0) stat->name = node_->name;
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  stat->type = STGTY_STORAGE;
  stat->mtime = ToFileTime(node_->modified);
  stat->ctime = ToFileTime(node_->created);
  stat->grfMode = mode_;
  stat->clsid = node_->clsid;
  stat->grfStateBits = node_->stateBits;
  return S_OK;
}

HRESULT Storage::Commit(DWORD /*flags*/) {
  if (HRESULT hr = CheckUsable(true); FAILED(hr)) return hr;
  // Changes in a nested storage are already in the shared tree and go out with the root, which
  // writes the whole file, changed or not.
  if (node_ != file_->root) return S_OK;
  return file_->Commit();
}

HRESULT Storage::OpenStream(std::u16string_view name, DWORD mode, std::shared_ptr<Stream>& out) {
  out.reset();
  if (!ValidMode(mode)) return STG_E_INVALIDFLAG;
  // A writable stream needs a writable storage; a read-only one opens from either kind.
  if (HRESULT hr = CheckUsable(Writable(mode)); FAILED(hr)) return hr;
  bool found = false;
  const std::size_t at = FindChild(node_->children, name, found);
  if (!found || node_->children[at]->type != cfb::kTypeStream) return STG_E_FILENOTFOUND;
  try {
    out = std::make_shared<Stream>(file_, node_->children[at], mode);
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  return S_OK;
}

HRESULT Storage::OpenStorage(std::u16string_view name, DWORD mode, std::shared_ptr<Storage>& out) {
  out.reset();
  if (!ValidMode(mode)) return STG_E_INVALIDFLAG;
  if (HRESULT hr = CheckUsable(Writable(mode)); FAILED(hr)) return hr;
  bool found = false;
  const std::size_t at = FindChild(node_->children, name, found);
  if (!found || node_->children[at]->type != cfb::kTypeStorage) return STG_E_FILENOTFOUND;
  try {
    out = std::make_shared<Storage>(file_, node_->children[at], mode);
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  return S_OK;
}

namespace {

// Adds a new element to `parent`, replacing one of the same name with
// STGM_CREATE.
HRESULT AddElement(StorageNode& parent, std::u16string_view name, DWORD mode, cfb::EntryType type,
                   std::shared_ptr<StorageNode>& out) {
  if (!ValidMode(mode)) return STG_E_INVALIDFLAG;
  if (!ValidName(name)) return STG_E_INVALIDNAME;
  try {
    auto node = std::make_shared<StorageNode>();
    node->name.assign(name);
    node->type = type;
    if (type == cfb::kTypeStorage) node->created = node->modified = NowFileTime();
    bool found = false;
    const std::size_t at = FindChild(parent.children, name, found);
    if (found) {
      if ((mode & STGM_CREATE) == 0) return STG_E_FILEALREADYEXISTS;
      // The old element may be of either type. Marking its subtree makes open handles fail, and
      // the new node keeps the sort order, as the names compare equal.
      MarkRemoved(parent.children[at]);
      parent.children[at] = node;
    } else {
      parent.children.insert(parent.children.begin() + static_cast<std::ptrdiff_t>(at), node);
    }
    out = std::move(node);
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  return S_OK;
}

}  // namespace

HRESULT Storage::CreateStream(std::u16string_view name, DWORD mode, std::shared_ptr<Stream>& out) {
  out.reset();
  if (HRESULT hr = CheckUsable(true); FAILED(hr)) return hr;
  std::shared_ptr<StorageNode> node;
  HRESULT hr = AddElement(*node_, name, mode, cfb::kTypeStream, node);
  if (FAILED(hr)) return hr;
  file_->dirty = true;
  try {
    out = std::make_shared<Stream>(file_, std::move(node), mode);
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  return S_OK;
}

HRESULT Storage::CreateStorage(std::u16string_view name, DWORD mode, std::shared_ptr<Storage>& out) {
  out.reset();
  if (HRESULT hr = CheckUsable(true); FAILED(hr)) return hr;
  std::shared_ptr<StorageNode> node;
  HRESULT hr = AddElement(*node_, name, mode, cfb::kTypeStorage, node);
  if (FAILED(hr)) return hr;
  file_->dirty = true;
  try {
    out = std::make_shared<Storage>(file_, std::move(node), mode);
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  return S_OK;
}

HRESULT Storage::DestroyElement(std::u16string_view name) {
  if (HRESULT hr = CheckUsable(true); FAILED(hr)) return hr;
  bool found = false;
  const std::size_t at = FindChild(node_->children, name, found);
  if (!found) return STG_E_FILENOTFOUND;
  // Marked before the erase, which may drop the last reference and moves later children down.
  MarkRemoved(node_->children[at]);
  node_->children.erase(node_->children.begin() + static_cast<std::ptrdiff_t>(at));
  file_->dirty = true;
  return S_OK;
}

// Gives direct children in name order. If memory runs out the list comes back empty, not cut
// short.
HRESULT Storage::EnumElements(std::vector<STATSTG>& out) const {
  out.clear();
  if (HRESULT hr = CheckUsable(false); FAILED(hr)) return hr;
  try {
    out.reserve(node_->children.size());
    for (const auto& c : node_->children) {
      STATSTG s;
      s.name = c->name;
      s.type = c->type == cfb::kTypeStream ? STGTY_STREAM : STGTY_STORAGE;
      s.cbSize = c->type == cfb::kTypeStream ? c->size : 0;
      s.mtime = ToFileTime(c->modified);
      s.ctime = ToFileTime(c->created);
      s.clsid = c->clsid;
      s.grfStateBits = c->stateBits;
      out.push_back(std::move(s));
    }
  } catch (const std::bad_alloc&) {
    out.clear();
    return STG_E_INSUFFICIENTMEMORY;
  }
  return S_OK;
}

HRESULT Storage::SetClass(const CLSID& clsid) {
  if (HRESULT hr = CheckUsable(true); FAILED(hr)) return hr;
  node_->clsid = clsid;
  file_->dirty = true;
  return S_OK;
}

HRESULT Storage::SetStateBits(DWORD bits, DWORD mask) {
  if (HRESULT hr = CheckUsable(true); FAILED(hr)) return hr;
  // Bits outside the mask keep their value: 0xF0 with bits 0x0C and mask 0x3C becomes 0xC0 | 0x0C
  // = 0xCC.
  node_->stateBits = (node_->stateBits & ~mask) | (bits & mask);
  file_->dirty = true;
  return S_OK;
}

// ---------------------------------------------------------------------------
// Streams

Stream::Stream(std::shared_ptr<StorageFile> file, std::shared_ptr<StorageNode> node, DWORD mode)
    : file_(std::move(file)), node_(std::move(node)), mode_(mode) {}

Stream::~Stream() = default;

HRESULT Stream::CheckUsable(bool write) const {
  if (node_->removed) return STG_E_REVERTED;
  if (write && !Writable(mode_)) return STG_E_ACCESSDENIED;
  return S_OK;
}

HRESULT Stream::Read(void* buffer, ULONG count, ULONG* read) {
  if (read) *read = 0;
  if (buffer == nullptr && count != 0) return STG_E_INVALIDPOINTER;
  if (HRESULT hr = CheckUsable(false); FAILED(hr)) return hr;
  // The end gives S_OK with a count of 0, so callers find it by `read`, not by the result.
  if (position_ >= node_->size) return S_OK;
  const auto n = static_cast<ULONG>(std::min<ULONGLONG>(count, node_->size - position_));
  if (!file_->ReadStream(*node_, position_, buffer, n)) return STG_E_READFAULT;
  position_ += n;
  if (read) *read = n;
  return S_OK;
}

HRESULT Stream::Write(const void* buffer, ULONG count, ULONG* written) {
  if (written) *written = 0;
  if (buffer == nullptr && count != 0) return STG_E_INVALIDPOINTER;
  if (HRESULT hr = CheckUsable(true); FAILED(hr)) return hr;
  if (count == 0) return S_OK;
  // A Seek may have put the position past the limit, where the subtraction alone would wrap.
  if (position_ > kMaxStreamSize || count > kMaxStreamSize - position_) return STG_E_MEDIUMFULL;
  if (HRESULT hr = file_->Materialize(*node_); FAILED(hr)) return hr;
  const ULONGLONG end = position_ + count;
  try {
    if (end > node_->data.size()) node_->data.resize(static_cast<std::size_t>(end));
  } catch (const std::bad_alloc&) {
    return STG_E_MEDIUMFULL;
  }
  std::memcpy(node_->data.data() + position_, buffer, count);
  // Taken from the vector, not `end`: 5 bytes at 10 in a stream of 100 leave 100. At 20 in a
  // stream of 10 they give 25, and bytes 10 to 19 are zero.
  node_->size = node_->data.size();
  position_ = end;
  file_->dirty = true;
  if (written) *written = count;
  return S_OK;
}

// The position belongs to this handle and may pass the end, where Read gives 0 bytes. From the end
// of 100 bytes, -10 gives 90; -101 fails and the position stays.
HRESULT Stream::Seek(LONGLONG move, DWORD origin, ULONGLONG* position) {
  if (HRESULT hr = CheckUsable(false); FAILED(hr)) return hr;
  LONGLONG base;
  switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(position_); break;
    case STREAM_SEEK_END: base = static_cast<LONGLONG>(node_->size); break;
    default: return STG_E_INVALIDFUNCTION;
  }
  // Positions stay within 0 .. 2^63 - 1.
  if ((move < 0 && base + move < 0) || (move > 0 && base > INT64_MAX - move)) return STG_E_INVALIDFUNCTION;
  position_ = static_cast<ULONGLONG>(base + move);
  if (position) *position = position_;
  return S_OK;
}

// The position is left alone, so after a cut it may lie past the end. Growth adds zeros.
HRESULT Stream::SetSize(ULONGLONG size) {
  if (HRESULT hr = CheckUsable(true); FAILED(hr)) return hr;
  if (size > kMaxStreamSize) return STG_E_MEDIUMFULL;
  if (size == node_->size) return S_OK;
  if (HRESULT hr = file_->Materialize(*node_); FAILED(hr)) return hr;
  try {
    node_->data.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return STG_E_MEDIUMFULL;
  }
  node_->size = size;
  file_->dirty = true;
  return S_OK;
}

HRESULT Stream::Stat(STATSTG* stat, DWORD flags) const {
  if (stat == nullptr) return STG_E_INVALIDPOINTER;
  if (HRESULT hr = CheckUsable(false); FAILED(hr)) return hr;
  *stat = STATSTG{};
  try {
    if ((flags & STATFLAG_NONAME) == 0) stat->name = node_->name;
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  stat->type = STGTY_STREAM;
  stat->cbSize = node_->size;
  stat->mtime = ToFileTime(node_->modified);
  stat->ctime = ToFileTime(node_->created);
  stat->grfMode = mode_;
  return S_OK;
}

// ---------------------------------------------------------------------------
// Opening and creating

HRESULT StgOpenStorageOnILockBytes(const std::shared_ptr<LockBytes>& bytes, const Storage* priority,
                                   DWORD mode, const void* exclude, DWORD reserved,
                                   std::shared_ptr<Storage>& out) {
  out.reset();
  if (!bytes) return STG_E_INVALIDPOINTER;
  if (priority != nullptr || exclude != nullptr || reserved != 0) return STG_E_INVALIDPARAMETER;
  if (!ValidMode(mode)) return STG_E_INVALIDFLAG;
  try {
    auto file = std::make_shared<StorageFile>();
    file->bytes = bytes;
    file->mode = mode;
    const HRESULT hr = file->Load();
    // `dirty` is still false, so dropping the file here writes nothing to the bytes.
    if (FAILED(hr)) return hr;
    auto root = file->root;
    out = std::make_shared<Storage>(std::move(file), std::move(root), mode);
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  return S_OK;
}

HRESULT StgCreateDocfileOnILockBytes(const std::shared_ptr<LockBytes>& bytes, DWORD mode,
                                     DWORD reserved, std::shared_ptr<Storage>& out) {
  out.reset();
  if (!bytes) return STG_E_INVALIDPOINTER;
  if (reserved != 0) return STG_E_INVALIDPARAMETER;
  if (!ValidMode(mode) || !Writable(mode)) return STG_E_INVALIDFLAG;
  try {
    // The bytes are neither read nor changed here. What they held stays until the first commit
    // replaces it as a whole.
    auto file = std::make_shared<StorageFile>();
    file->bytes = bytes;
    file->mode = mode;
    file->root = std::make_shared<StorageNode>();
    file->root->name = u"Root Entry";
    file->root->type = cfb::kTypeRoot;
    // Set so that a direct-mode file left empty is still written out when its last handle goes.
    file->dirty = true;
    auto root = file->root;
    out = std::make_shared<Storage>(std::move(file), std::move(root), mode);
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  return S_OK;
}

}  // namespace plat
