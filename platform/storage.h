// Structured storage on global memory: a byte array on a global-memory
// block (LockBytes), and compound-file storages and streams opened on it.
//
// Plain classes with HRESULT results stand in for the platform's COM
// interfaces; a shared pointer stands for a reference (releasing it is
// Release).  A storage reads its file through the lock bytes in place and
// keeps changes in memory; Commit on the root storage writes the whole file
// anew (compound_file.h) into the lock bytes.  A storage opened in direct
// mode (without STGM_TRANSACTED) also commits pending changes when its last
// reference goes; a transacted one drops them.
//
// Typical use, as the OLE object code does it:
//   std::shared_ptr<LockBytes> bytes;
//   CreateILockBytesOnHGlobal(block, FALSE, bytes);
//   std::shared_ptr<Storage> storage;
//   StgOpenStorageOnILockBytes(bytes, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
//                              nullptr, 0, storage);
//   ... storage->Stat(&stat, STATFLAG_NONAME); storage->Commit(STGC_DEFAULT);
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace plat {

// Access and creation modes.
inline constexpr DWORD STGM_READ = 0x00000000;
inline constexpr DWORD STGM_WRITE = 0x00000001;
inline constexpr DWORD STGM_READWRITE = 0x00000002;
inline constexpr DWORD STGM_SHARE_DENY_NONE = 0x00000040;
inline constexpr DWORD STGM_SHARE_DENY_READ = 0x00000030;
inline constexpr DWORD STGM_SHARE_DENY_WRITE = 0x00000020;
inline constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x00000010;
inline constexpr DWORD STGM_CREATE = 0x00001000;
inline constexpr DWORD STGM_TRANSACTED = 0x00010000;
// Commit flags.
inline constexpr DWORD STGC_DEFAULT = 0;
// Stat flags.
inline constexpr DWORD STATFLAG_DEFAULT = 0;
inline constexpr DWORD STATFLAG_NONAME = 1;
// Element types.
inline constexpr DWORD STGTY_STORAGE = 1;
inline constexpr DWORD STGTY_STREAM = 2;
inline constexpr DWORD STGTY_LOCKBYTES = 3;
// Seek origins.
inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

// What Stat tells of a storage, stream or byte array.  The name is left
// empty with STATFLAG_NONAME.
struct STATSTG {
  std::u16string name;
  DWORD type = 0;
  ULONGLONG cbSize = 0;
  FILETIME mtime{};
  FILETIME ctime{};
  FILETIME atime{};
  DWORD grfMode = 0;
  DWORD grfLocksSupported = 0;
  CLSID clsid{};
  DWORD grfStateBits = 0;
};

// A byte array on a global-memory block.  Its size is the block's size; it
// grows and shrinks the block as it is written or resized.
class LockBytes {
 public:
  LockBytes(const LockBytes&) = delete;
  LockBytes& operator=(const LockBytes&) = delete;
  // Frees the block when made with deleteOnRelease.
  ~LockBytes();

  // Reads up to `count` bytes at `offset` (fewer at the end); `*read` gets
  // the count.  S_OK, or STG_E_INVALIDPOINTER.
  HRESULT ReadAt(ULONGLONG offset, void* buffer, ULONG count, ULONG* read) const;
  // Writes `count` bytes at `offset`, growing the array (zero-filled) as
  // needed.  S_OK; STG_E_MEDIUMFULL when the block cannot grow.
  HRESULT WriteAt(ULONGLONG offset, const void* buffer, ULONG count, ULONG* written);
  HRESULT Flush() { return S_OK; }
  // Sets the size (new bytes zero); STG_E_MEDIUMFULL on failure.
  HRESULT SetSize(ULONGLONG size);
  // type STGTY_LOCKBYTES and the size.
  HRESULT Stat(STATSTG* stat, DWORD flags) const;

  HGLOBAL Handle() const noexcept { return block_; }
  // The bytes in place and their count (valid until the next write or
  // resize).
  const BYTE* Data() const noexcept { return address_; }
  ULONGLONG Size() const noexcept { return size_; }
  // Replaces the contents with those of `fresh` (a block of this layer,
  // which is freed): the handle stays, its bytes and size become those of
  // `fresh`.  Used to install a rebuilt file without copying it again.
  HRESULT TakeContents(HGLOBAL fresh);

 private:
  friend HRESULT CreateILockBytesOnHGlobal(HGLOBAL, BOOL, std::shared_ptr<LockBytes>&);
  LockBytes() = default;
  void Refresh() noexcept;

  HGLOBAL block_ = nullptr;
  BYTE* address_ = nullptr;
  ULONGLONG size_ = 0;
  bool deleteOnRelease_ = false;
};

// A byte array on `block` (a new empty movable block when null).  S_OK;
// E_INVALIDARG for a handle that is not a live block; E_OUTOFMEMORY.
HRESULT CreateILockBytesOnHGlobal(HGLOBAL block, BOOL deleteOnRelease,
                                  std::shared_ptr<LockBytes>& out);
// The block under a byte array.  S_OK, E_INVALIDARG for null.
HRESULT GetHGlobalFromILockBytes(const std::shared_ptr<LockBytes>& bytes, HGLOBAL* out);

class Stream;
struct StorageFile;
struct StorageNode;

// A storage: the root of a compound file or a storage inside it.
class Storage {
 public:
  Storage(std::shared_ptr<StorageFile> file, std::shared_ptr<StorageNode> node, DWORD mode);
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;
  ~Storage();

  // Name ("Root Entry" for the root), STGTY_STORAGE, times, class, state
  // bits and the open mode.
  HRESULT Stat(STATSTG* stat, DWORD flags) const;
  // On the root: writes the file with every change into the lock bytes.
  // On an inner storage: nothing to do.  STG_E_ACCESSDENIED when opened for
  // reading; STG_E_MEDIUMFULL or STG_E_INSUFFICIENTMEMORY when the file
  // cannot be written (the lock bytes are then unchanged).
  HRESULT Commit(DWORD flags);

  // Elements by name (compared as the directory compares them).
  // STG_E_FILENOTFOUND for a missing element or one of the other kind,
  // STG_E_ACCESSDENIED for write access to a storage opened for reading.
  HRESULT OpenStream(std::u16string_view name, DWORD mode, std::shared_ptr<Stream>& out);
  HRESULT OpenStorage(std::u16string_view name, DWORD mode, std::shared_ptr<Storage>& out);
  // A new empty element.  With STGM_CREATE an element of the same name is
  // replaced; without it, STG_E_FILEALREADYEXISTS.  STG_E_INVALIDNAME for a
  // name that is empty, longer than 31 units, or holds '/', '\\', ':' or '!'.
  HRESULT CreateStream(std::u16string_view name, DWORD mode, std::shared_ptr<Stream>& out);
  HRESULT CreateStorage(std::u16string_view name, DWORD mode, std::shared_ptr<Storage>& out);
  // Removes an element (with everything inside it); open objects on it
  // answer STG_E_REVERTED afterwards.
  HRESULT DestroyElement(std::u16string_view name);
  // The elements in directory order.
  HRESULT EnumElements(std::vector<STATSTG>& out) const;
  HRESULT SetClass(const CLSID& clsid);
  HRESULT SetStateBits(DWORD bits, DWORD mask);

 private:
  HRESULT CheckUsable(bool write) const;
  std::shared_ptr<StorageFile> file_;
  std::shared_ptr<StorageNode> node_;
  DWORD mode_;
};

// A stream inside a storage, with its own seek position.
class Stream {
 public:
  Stream(std::shared_ptr<StorageFile> file, std::shared_ptr<StorageNode> node, DWORD mode);
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream();

  // Reads up to `count` bytes at the position (fewer at the end).
  HRESULT Read(void* buffer, ULONG count, ULONG* read);
  // Writes at the position, growing the stream.  STG_E_MEDIUMFULL beyond
  // 4 GiB - 1 bytes.
  HRESULT Write(const void* buffer, ULONG count, ULONG* written);
  // STG_E_INVALIDFUNCTION for a position before the start.
  HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* position);
  HRESULT SetSize(ULONGLONG size);
  HRESULT Stat(STATSTG* stat, DWORD flags) const;

 private:
  HRESULT CheckUsable(bool write) const;
  std::shared_ptr<StorageFile> file_;
  std::shared_ptr<StorageNode> node_;
  DWORD mode_;
  ULONGLONG position_ = 0;
};

// Opens the compound file in a byte array.  `priority` and `exclude` must be
// null and `reserved` 0 (STG_E_INVALIDPARAMETER).  The file is checked
// whole (see compound_file.h); its errors are returned as they are.
HRESULT StgOpenStorageOnILockBytes(const std::shared_ptr<LockBytes>& bytes, const Storage* priority,
                                   DWORD mode, const void* exclude, DWORD reserved,
                                   std::shared_ptr<Storage>& out);
// A new empty compound file (version 3) in a byte array; it is written at
// the first Commit.
HRESULT StgCreateDocfileOnILockBytes(const std::shared_ptr<LockBytes>& bytes, DWORD mode,
                                     DWORD reserved, std::shared_ptr<Storage>& out);

}  // namespace plat
