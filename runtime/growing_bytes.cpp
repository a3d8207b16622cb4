/*
 * Keeps a byte array in one of two kinds of storage, a realloc block or an anonymous mapping, with
 * mapped_ telling Free how to release it. Growth goes through reserve, which insert and resize
 * call before they write. They change size_ only after it succeeds, so a failed allocation loses
 * nothing.
 */
#include "runtime/growing_bytes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::size_t PageSize() noexcept {
  static const std::size_t page = [] {
    const long p = sysconf(_SC_PAGESIZE);
    return p > 0 ? static_cast<std::size_t>(p) : std::size_t{4096};
  }();
  return page;
}

// n rounded up to whole pages; 0 when that does not fit.
std::size_t WholePages(std::size_t n) noexcept {
  const std::size_t page = PageSize();
  // Guards the sum below against wrapping. With 4096-byte pages, 5000 gives 9095 / 4096 = 2 pages,
  // so 8192.
  if (n > SIZE_MAX - (page - 1)) return 0;
  return (n + page - 1) / page * page;
}

}  // namespace

CGrowingBytes& CGrowingBytes::operator=(const CGrowingBytes& other) {
  if (this != &other) {
    // The copy is made first: if it throws, this array is untouched. After the swap the old
    // storage goes with the local.
    CGrowingBytes copy(other);
    swap(copy);
  }
  return *this;
}

CGrowingBytes& CGrowingBytes::operator=(CGrowingBytes&& other) noexcept {
  if (this != &other) {
    Free();
    swap(other);
  }
  return *this;
}

void CGrowingBytes::Free() noexcept {
  if (data_ != nullptr) {
    if (mapped_) munmap(data_, capacity_);
    else std::free(data_);
  }
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  mapped_ = false;
}

void CGrowingBytes::reserve(std::size_t n) {
  if (n <= capacity_) return;
  // Doubling keeps appends linear; a mapping's new pages cost nothing until
  // they are written.
  std::size_t want = std::max(n, capacity_ > SIZE_MAX / 2 ? SIZE_MAX : capacity_ * 2);
  // The first byte appended allocates 64; the 65th doubles that to 128.
  want = std::max<std::size_t>(want, 64);
  // A mapped array never enters this branch, since its capacity is already at least kMappedBytes;
  // realloc therefore never sees a mapped address.
  if (want < kMappedBytes) {
    void* p = std::realloc(data_, want);
    if (p == nullptr) throw std::bad_alloc();
    data_ = static_cast<std::uint8_t*>(p);
    capacity_ = want;
    return;
  }
  const std::size_t bytes = WholePages(want);
  if (bytes == 0) throw std::bad_alloc();
  void* p = MAP_FAILED;
#ifdef __linux__
  if (mapped_) p = mremap(data_, capacity_, bytes, MREMAP_MAYMOVE);
#endif
  // Reached with MAP_FAILED when the array leaves the heap, or when mremap is absent or failed;
  // the old storage is still intact then and is copied.
  if (p == MAP_FAILED) {
    p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    if (size_ != 0) std::memcpy(p, data_, size_);
    // Free sets size_ to 0, so the count is saved across it.
    const std::size_t size = size_;
    Free();
    size_ = size;
  }
  data_ = static_cast<std::uint8_t*>(p);
  capacity_ = bytes;
  mapped_ = true;
}

void CGrowingBytes::resize(std::size_t n, std::uint8_t value) {
  if (n > size_) {
    reserve(n);
    std::memset(data_ + size_, value, n - size_);
  }
  size_ = n;
}

CGrowingBytes::iterator CGrowingBytes::insert(const_iterator at, const std::uint8_t* first,
                                              const std::uint8_t* last) {
  // Taken as an offset before reserve, which may move the storage and leave `at` dangling.
  const std::size_t offset = static_cast<std::size_t>(at - data_);
  const std::size_t count = static_cast<std::size_t>(last - first);
  if (count == 0) return data_ + offset;
  if (count > SIZE_MAX - size_) throw std::bad_alloc();
  reserve(size_ + count);
  std::uint8_t* p = data_ + offset;
  // The ranges can overlap, hence memmove: inserting 2 bytes at offset 3 of 10 moves 7 bytes from
  // 3 to 5.
  if (offset != size_) std::memmove(p + count, p, size_ - offset);
  std::memcpy(p, first, count);
  size_ += count;
  return p;
}

CGrowingBytes::iterator CGrowingBytes::erase(const_iterator first, const_iterator last) noexcept {
  const std::size_t from = static_cast<std::size_t>(first - data_);
  const std::size_t to = static_cast<std::size_t>(last - data_);
  if (to > from) {
    if (to != size_) std::memmove(data_ + from, data_ + to, size_ - to);
    size_ -= to - from;
  }
  return data_ + from;
}

void CGrowingBytes::swap(CGrowingBytes& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
  std::swap(mapped_, other.mapped_);
}

bool CGrowingBytes::operator==(const CGrowingBytes& other) const noexcept {
  // The size test keeps memcmp away from the null data_ of an array that never allocated.
  return size_ == other.size_ && (size_ == 0 || std::memcmp(data_, other.data_, size_) == 0);
}

bool CGrowingBytes::operator==(const std::vector<std::uint8_t>& other) const noexcept {
  return size_ == other.size() && (size_ == 0 || std::memcmp(data_, other.data(), size_) == 0);
}
