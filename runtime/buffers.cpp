// CGlobalMem, CByteBuffer and CHeapBlock.
#include <cstring>
#include <limits>

#include "platform/globalmem.h"
#include "runtime/error.h"
#include "runtime/memory.h"

namespace {

// A zero-filled array of the filter heap under a shared owner.  When the
// owner cannot be created the array is freed and the failure propagates.
std::shared_ptr<std::uint8_t> NewSharedBytes(std::uint32_t bytes) {
  auto* p = static_cast<std::uint8_t*>(HeapAllocGuarded(bytes, HEAP_ZERO_MEMORY));
  if (p == nullptr) ThrowBadAlloc();
  return std::shared_ptr<std::uint8_t>(p, [](std::uint8_t* q) { HeapFreeGuarded(q); });
}

void Wipe(void* p, std::size_t n) noexcept {
  if (p != nullptr && n != 0) explicit_bzero(p, n);
}

}  // namespace

// ---------------------------------------------------------------------------
// CGlobalMem

CGlobalMem::CGlobalMem(HGLOBAL block) noexcept
    : handle_(block), flags_(block != nullptr ? kAttached : 0) {}

CGlobalMem::~CGlobalMem() { Free(); }

void CGlobalMem::Allocate(std::size_t bytes, UINT flags) {
  Free();
  if (bytes == 0) return;
  HGLOBAL h = plat::GlobalAlloc(flags, bytes);
  if (h == nullptr) ThrowBadAlloc();
  handle_ = h;
  if ((flags & GMEM_MOVEABLE) == 0) flags_ |= kFixed;
}

void* CGlobalMem::Lock() {
  if (handle_ != nullptr && address_ == nullptr) {
    address_ = plat::GlobalLock(handle_);
    if (address_ == nullptr) ThrowBadAlloc();
  }
  return address_;
}

void CGlobalMem::Unlock() noexcept {
  if (address_ != nullptr) {
    plat::GlobalUnlock(handle_);
    address_ = nullptr;
  }
}

void CGlobalMem::Free() noexcept {
  Unlock();
  if (handle_ != nullptr && !IsAttached()) plat::GlobalFree(handle_);
  handle_ = nullptr;
  address_ = nullptr;
  flags_ = 0;
}

HGLOBAL CGlobalMem::Detach() noexcept {
  HGLOBAL h = handle_;
  MarkAttached();
  Free();
  return h;
}

void* LockGlobalHandle(HGLOBAL block) noexcept { return plat::GlobalLock(block); }
bool UnlockGlobalHandle(HGLOBAL block) noexcept { return plat::GlobalUnlock(block); }
std::size_t GlobalHandleSize(HGLOBAL block) noexcept { return plat::GlobalSize(block); }

// ---------------------------------------------------------------------------
// CByteBuffer

bool CByteBuffer::IsSoleOwner() const noexcept { return owner_ && owner_.use_count() == 1; }

void CByteBuffer::Release() noexcept {
  if (owner_) {
    if ((flags_ & kWipe) != 0 && IsSoleOwner() && capacity_ != 0) Wipe(data_, capacity_);
    owner_.reset();
  }
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  flags_ = 0;
}

void CByteBuffer::Clear() noexcept {
  Release();
  growth_ = 0;
}

void CByteBuffer::ShareFrom(const CByteBuffer& other) noexcept {
  if (&other == this) return;
  // The bytes this buffer drops are wiped when it held them alone.
  if ((flags_ & kWipe) != 0 && IsSoleOwner() && owner_ != other.owner_) Wipe(data_, capacity_);
  owner_ = other.owner_;
  data_ = other.data_;
  size_ = other.size_;
  capacity_ = other.capacity_;
  growth_ = other.growth_;
  flags_ = other.flags_;
}

void CByteBuffer::TakeFrom(CByteBuffer& other) noexcept {
  if (&other == this) return;
  Release();
  owner_ = std::move(other.owner_);
  data_ = other.data_;
  size_ = other.size_;
  capacity_ = other.capacity_;
  growth_ = other.growth_;
  flags_ = other.flags_;
  other.owner_.reset();
  other.data_ = nullptr;
  other.Clear();
}

void CByteBuffer::Reallocate(std::uint32_t bytes, std::uint32_t keep) {
  std::shared_ptr<std::uint8_t> fresh = NewSharedBytes(bytes);
  if (keep != 0 && data_ != nullptr) std::memcpy(fresh.get(), data_, keep);
  if ((flags_ & kWipe) != 0 && IsSoleOwner()) Wipe(data_, capacity_);
  owner_ = std::move(fresh);
  data_ = owner_.get();
}

std::uint8_t* CByteBuffer::Resize(std::uint32_t n, std::uint32_t& flags) {
  const bool shared = owner_ && !IsSoleOwner();
  if (n > capacity_ || (n != 0 && shared)) {
    // Growth is added in 64 bits: a sum beyond 32 bits is an allocation
    // failure, not a small capacity.
    const std::uint64_t wanted =
        n > capacity_ ? static_cast<std::uint64_t>(n) + growth_ : static_cast<std::uint64_t>(n);
    if (wanted > std::numeric_limits<std::uint32_t>::max()) ThrowBadAlloc();
    const auto newCapacity = static_cast<std::uint32_t>(wanted);
    std::uint32_t kept = 0;
    if ((flags & (kZeroInUse | kDiscard)) != 0) {
      // Nothing is kept; the buffer's own flags (the wipe request) stay.
      const std::uint8_t keepFlags = flags_;
      Release();
      flags_ = keepFlags;
    } else {
      kept = newCapacity < size_ ? newCapacity : size_;
    }
    // The new array comes zero-filled from the heap: the bytes past those
    // kept are zero already, and pages of a large array that are never
    // written are never touched.
    Reallocate(newCapacity, kept);
    size_ = kept;
    capacity_ = newCapacity;
  } else if (n >= size_) {
    // Grows inside the capacity: nothing is reallocated.
  } else if (n == 0) {
    Release();
  } else {
    // 0 < n < size, sole owner.
    if ((flags & kDiscard) != 0 && (flags & kZeroExposed) != 0 && (flags & kZeroInUse) == 0)
      flags |= kZeroInUse;
    if ((flags & kExact) != 0 && (flags & (kZeroInUse | kDiscard)) != 0) {
      const std::uint8_t keepFlags = flags_;
      Release();
      flags_ = keepFlags;
      Reallocate(n, 0);
      capacity_ = n;
    } else if ((flags & kExact) != 0) {
      Reallocate(n, n);
      capacity_ = n;
    } else if ((flags & (kZeroExposed | kZeroInUse)) != 0) {
      std::memset(data_ + n, 0, size_ - n);
    }
  }
  // Zeroing the bytes in use covers every byte in use after the call.
  if ((flags & kZeroInUse) != 0 && size_ != 0 && n != 0) {
    std::memset(data_, 0, size_ > n ? size_ : n);
  }
  size_ = n;
  return data_;
}

// ---------------------------------------------------------------------------
// CHeapBlock

std::uint8_t* CHeapBlock::Allocate(std::uint32_t bytes) {
  if (bytes == 0) {
    owner_.reset();
    size_ = 0;
    return nullptr;
  }
  owner_ = NewSharedBytes(bytes);
  size_ = bytes;
  return owner_.get();
}
