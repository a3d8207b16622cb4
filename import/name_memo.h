// Memo of name-table lookups for one parse, keyed by the data pointers of the
// reader's name views: within a parse the same text always arrives at the
// same address, so a local name and its namespace URI are resolved together
// once and found again with one probe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

struct FI_NAME_MEMO {
  struct Entry {
    std::int32_t name = -1;       // index of the local name in its table
    std::int32_t namespace_ = -1;  // NamespaceIndex of the URI
  };

  // Forgets every entry; pointers of another parse mean nothing.
  void Clear() {
    if (used_ == 0) return;
    for (Slot& s : slots_) s = Slot{};
    used_ = 0;
  }

  // The entry of (local, uri), made by `lookup(local, uri)` when new.
  template <class F>
  Entry Get(std::u16string_view local, std::u16string_view uri, F&& lookup) {
    if (slots_.empty()) slots_.resize(kInitialSlots);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Home(local.data(), uri.data()) & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (!s.used) {
        const Entry entry = lookup(local, uri);
        s = Slot{local.data(), uri.data(), local.size(), uri.size(), entry, true};
        if (++used_ * 2 > slots_.size()) Grow();
        return entry;
      }
      if (s.local == local.data() && s.uri == uri.data() && s.localSize == local.size() &&
          s.uriSize == uri.size()) {
        return s.entry;
      }
    }
  }

 private:
  static constexpr std::size_t kInitialSlots = 256;

  struct Slot {
    const char16_t* local = nullptr;
    const char16_t* uri = nullptr;
    std::size_t localSize = 0;
    std::size_t uriSize = 0;
    Entry entry;
    bool used = false;
  };

  static std::size_t Home(const char16_t* local, const char16_t* uri) {
    const std::uint64_t x = reinterpret_cast<std::uintptr_t>(local) * 0x9E3779B97F4A7C15ull ^
                            reinterpret_cast<std::uintptr_t>(uri) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<std::size_t>(x >> 40);
  }

  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (!s.used) continue;
      std::size_t i = Home(s.local, s.uri) & mask;
      while (slots_[i].used) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};
