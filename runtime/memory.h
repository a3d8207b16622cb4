// The filter heap, memory holders, checks of host pointers and exact file
// transfers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/types.h"

// ---------------------------------------------------------------------------
// Heap

// HeapAlloc flag: zero-fill the block.
inline constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;

// Process-wide heap selection.  The library does not replace the global
// operator new/delete (in a shared library that would take over the host's
// allocator); "the filter heap" is the C run-time heap, selected at attach.
// Objects are zero-initialised by their member initialisers instead.
bool InitHeap(std::uint32_t initialSize);
void ReleaseHeap();
// A block from the filter heap (zero-filled with HEAP_ZERO_MEMORY), or null.
// Selects the heap first when none is selected.  Never throws.
void* HeapAllocGuarded(std::size_t bytes, DWORD flags) noexcept;
// Gives a block of HeapAllocGuarded back; nothing for null.
void HeapFreeGuarded(void* block) noexcept;

namespace flt {
// Test hooks.  After `skip` more successful allocations of HeapAllocGuarded,
// the next `count` fail (count 0 switches failure off).
void FailHeapAllocations(unsigned skip, unsigned count) noexcept;
// While set, no heap can be selected: InitHeap fails, the frame raises 9 and
// attach fails.  Clearing it leaves the heap unselected until the next use.
void SetHeapUnavailableForTesting(bool unavailable) noexcept;
// Called with every block HeapFreeGuarded gives back, before it goes (null
// switches it off).
void SetHeapFreeHookForTesting(void (*hook)(void* block)) noexcept;
}  // namespace flt

// ---------------------------------------------------------------------------
// Memory holders

// One global-memory block, locked on demand.  Flags: kAttached, the block
// belongs to someone else and is never freed by the holder; kFixed, it was
// allocated without GMEM_MOVEABLE.
class CGlobalMem {
 public:
  static constexpr std::uint32_t kAttached = 1;
  static constexpr std::uint32_t kFixed = 2;

  CGlobalMem() = default;
  // Holds a block that someone else owns (attached when the handle is not
  // null).
  explicit CGlobalMem(HGLOBAL block) noexcept;
  CGlobalMem(const CGlobalMem&) = delete;
  CGlobalMem& operator=(const CGlobalMem&) = delete;
  ~CGlobalMem();

  // Frees what is held, then allocates `bytes` (nothing for 0); failure
  // raises the allocation failure.
  void Allocate(std::size_t bytes, UINT flags);
  // Locks once and returns the address (null for an empty holder); a failed
  // lock raises the allocation failure.
  void* Lock();
  void Unlock() noexcept;
  // Unlocks; frees the block unless attached; empties the holder.
  void Free() noexcept;
  // Marks the block as someone else's: Free and the destructor leave it.
  void MarkAttached() noexcept { flags_ |= kAttached; }
  // Hands the block over: unlocks, empties the holder without freeing and
  // returns the handle.
  HGLOBAL Detach() noexcept;

  HGLOBAL Handle() const noexcept { return handle_; }
  void* Address() const noexcept { return address_; }
  std::uint32_t Flags() const noexcept { return flags_; }
  bool IsAttached() const noexcept { return (flags_ & kAttached) != 0; }

 private:
  HGLOBAL handle_ = nullptr;
  void* address_ = nullptr;
  std::uint32_t flags_ = 0;
};

// A growable byte buffer on the filter heap.  Copies share the bytes; a
// buffer that is about to change shared bytes reallocates first.
class CByteBuffer {
 public:
  // Buffer flag: zero the bytes before they are released (sole owner only).
  static constexpr std::uint8_t kWipe = 1;
  // Resize flags.
  static constexpr std::uint32_t kZeroExposed = 1;  // zero dropped or newly exposed bytes
  static constexpr std::uint32_t kZeroInUse = 2;    // zero the bytes in use
  static constexpr std::uint32_t kExact = 4;        // shrink the allocation to exactly n
  static constexpr std::uint32_t kDiscard = 8;      // do not keep the old contents

  CByteBuffer() = default;
  CByteBuffer(const CByteBuffer& other) { ShareFrom(other); }
  CByteBuffer& operator=(const CByteBuffer& other) {
    ShareFrom(other);
    return *this;
  }
  CByteBuffer(CByteBuffer&& other) noexcept { TakeFrom(other); }
  CByteBuffer& operator=(CByteBuffer&& other) noexcept {
    TakeFrom(other);
    return *this;
  }
  ~CByteBuffer() { Clear(); }

  // Sets the size in use to n and returns the bytes (null when nothing is
  // allocated).  Allocation failure raises the allocation failure and leaves
  // the buffer as it was.
  //  - n above the capacity, or shared bytes (n != 0): a new zero-filled array
  //    of n + growth bytes (exactly n when only shared), keeping the old
  //    contents unless kZeroInUse or kDiscard is given;
  //  - n inside the capacity and not below the size: nothing moves, and the
  //    bytes between the old size and n keep whatever they last held;
  //  - n = 0: the bytes are released;
  //  - 0 < n < size: kExact reallocates exactly n bytes (empty with kZeroInUse
  //    or kDiscard), otherwise kZeroExposed or kZeroInUse zero the dropped
  //    bytes.  kDiscard with kZeroExposed adds kZeroInUse to `flags`.
  //  kZeroInUse finally zeroes every byte in use.
  std::uint8_t* Resize(std::uint32_t n, std::uint32_t& flags);
  std::uint8_t* Resize(std::uint32_t n) {
    std::uint32_t flags = 0;
    return Resize(n, flags);
  }
  // For a flag word the caller does not read back.
  std::uint8_t* Resize(std::uint32_t n, const std::uint32_t& flags) {
    std::uint32_t copy = flags;
    return Resize(n, copy);
  }

  // Drops the bytes (wiping them first when asked and sole owner); size,
  // capacity and flags become 0, the growth stays.
  void Release() noexcept;
  // Release and growth 0.
  void Clear() noexcept;
  bool IsSoleOwner() const noexcept;
  void ShareFrom(const CByteBuffer& other) noexcept;
  void TakeFrom(CByteBuffer& other) noexcept;

  std::uint8_t* Data() const noexcept { return data_; }
  std::uint32_t Size() const noexcept { return size_; }
  std::uint32_t Capacity() const noexcept { return capacity_; }
  std::uint32_t Growth() const noexcept { return growth_; }
  void SetGrowth(std::uint32_t growth) noexcept { growth_ = growth; }
  std::uint8_t Flags() const noexcept { return flags_; }
  void SetFlags(std::uint8_t flags) noexcept { flags_ = flags; }

 private:
  // Replaces the owner with a new zero-filled array of `bytes` bytes, keeping
  // the first `keep` bytes of the old one.
  void Reallocate(std::uint32_t bytes, std::uint32_t keep);

  std::shared_ptr<std::uint8_t> owner_;
  std::uint8_t* data_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 0;
  std::uint32_t growth_ = 0;
  std::uint8_t flags_ = 0;
};

// A fixed scratch block on the filter heap, zero-filled, shared by copies.
class CHeapBlock {
 public:
  CHeapBlock() = default;
  CHeapBlock(const CHeapBlock&) = default;
  CHeapBlock& operator=(const CHeapBlock&) = default;
  ~CHeapBlock() { owner_.reset(); }

  // A new zero-filled block of `bytes` (the old one is dropped); 0 drops the
  // block.  Returns the address (null for 0).
  std::uint8_t* Allocate(std::uint32_t bytes);
  std::uint8_t* Data() const noexcept { return owner_.get(); }
  std::uint32_t Size() const noexcept { return size_; }

 private:
  std::shared_ptr<std::uint8_t> owner_;
  std::uint32_t size_ = 0;
};

// Plain GlobalLock, GlobalUnlock and GlobalSize of a bare handle.
void* LockGlobalHandle(HGLOBAL block) noexcept;
bool UnlockGlobalHandle(HGLOBAL block) noexcept;
std::size_t GlobalHandleSize(HGLOBAL block) noexcept;

// ---------------------------------------------------------------------------
// Checks of host pointers (never fault)

// True when some byte of the range cannot be read (written); count 0 is good
// for any address, a null address with a non-zero count is bad.
bool IsBadReadRange(const void* address, std::size_t count) noexcept;
bool IsBadWriteRange(const void* address, std::size_t count) noexcept;
// Bytes from the address to the end of its region when that region is
// readable, else 0.
std::size_t ReadableBytesAt(const void* address) noexcept;
// Length in code units up to the terminating NUL; -1 for null or unreadable
// memory.
std::int64_t SafeWcsLen(const char16_t* text) noexcept;
std::int64_t SafeStrLen(const char* text) noexcept;
// Code units before the first NUL, at most `maximum`; 0 for maximum 0 without
// looking at the address; -1 for null or unreadable memory.
std::int64_t SafeWcsNLen(const char16_t* text, std::size_t maximum) noexcept;

// ---------------------------------------------------------------------------
// Exact file transfers

// Reads exactly `count` bytes.  On any shortfall raises `errorCode` (when not
// 0) or returns false.  `*bytesRead` receives the bytes read (0 for a bad
// handle or null buffer; left alone when the buffer could not be written).
bool ReadFileExact(HANDLE file, void* buffer, std::size_t count, std::int32_t errorCode,
                   std::size_t* bytesRead = nullptr);
bool WriteFileExact(HANDLE file, const void* buffer, std::size_t count,
                    std::int32_t errorCode);

// True when more than 512 bytes begin with the OLE compound-file signature.
bool IsCompoundFile(const void* block, std::size_t count) noexcept;
