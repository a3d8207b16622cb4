// A byte array that grows without copying what it holds: the array a story
// appends to for the whole import (its field records, which can run to tens
// of megabytes of captured XML).  Up to kMappedBytes it lives on the heap and
// grows by doubling like a vector; from there on it is an anonymous mapping
// whose growth moves the mapping (the page tables), not the bytes, and
// touches no page before a byte is written to it.
//
// It offers the vector operations the field lists use; positions are plain
// pointers, valid until the array grows.  Bytes added by resize are zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CGrowingBytes {
 public:
  using value_type = std::uint8_t;
  using iterator = std::uint8_t*;
  using const_iterator = const std::uint8_t*;

  // Capacity from which the array is a mapping of its own.
  static constexpr std::size_t kMappedBytes = std::size_t{1} << 20;

  CGrowingBytes() noexcept = default;
  CGrowingBytes(const std::uint8_t* first, const std::uint8_t* last) { insert(end(), first, last); }
  CGrowingBytes(const CGrowingBytes& other) : CGrowingBytes(other.begin(), other.end()) {}
  CGrowingBytes(CGrowingBytes&& other) noexcept { swap(other); }
  CGrowingBytes& operator=(const CGrowingBytes& other);
  CGrowingBytes& operator=(CGrowingBytes&& other) noexcept;
  ~CGrowingBytes() { Free(); }

  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return capacity_; }
  bool empty() const noexcept { return size_ == 0; }
  std::uint8_t* data() noexcept { return data_; }
  const std::uint8_t* data() const noexcept { return data_; }
  iterator begin() noexcept { return data_; }
  iterator end() noexcept { return data_ + size_; }
  const_iterator begin() const noexcept { return data_; }
  const_iterator end() const noexcept { return data_ + size_; }
  std::uint8_t& operator[](std::size_t i) noexcept { return data_[i]; }
  const std::uint8_t& operator[](std::size_t i) const noexcept { return data_[i]; }

  // Room for n bytes in all; allocation failure raises std::bad_alloc and
  // leaves the array as it was.
  void reserve(std::size_t n);
  // New bytes take `value`.
  void resize(std::size_t n, std::uint8_t value = 0);
  void push_back(std::uint8_t b) { insert(end(), &b, &b + 1); }
  // Inserts [first, last) before `at`; the range must not lie in the array.
  iterator insert(const_iterator at, const std::uint8_t* first, const std::uint8_t* last);
  iterator erase(const_iterator first, const_iterator last) noexcept;
  // Empties the array; its storage stays.
  void clear() noexcept { size_ = 0; }
  void swap(CGrowingBytes& other) noexcept;

  bool operator==(const CGrowingBytes& other) const noexcept;
  bool operator==(const std::vector<std::uint8_t>& other) const noexcept;

  // Whether the storage is a mapping (for tests).
  bool IsMapped() const noexcept { return mapped_; }

 private:
  void Free() noexcept;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool mapped_ = false;
};
