/*
 * Checks the record that GetFilterInfo fills, once linked statically and once loaded with dlopen,
 * by running the same cases through a function pointer. The remaining tests drive attach and
 * detach and look at the module handle, platform flag and version word that result. They switch
 * process-wide test settings, so each puts its setting back before its final checks.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>

#include "platform/memregion.h"
#include "platform/version.h"
#include "runtime/attach.h"
#include "runtime/memory.h"

namespace {

using InfoFn = void (*)(void*);

// Copying the bytes lets a field be read at any offset without an alignment requirement.
std::uint32_t Word(const unsigned char* p, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, p + at, 4);
  return v;
}
std::uint16_t Half(const unsigned char* p, std::size_t at) {
  std::uint16_t v;
  std::memcpy(&v, p + at, 2);
  return v;
}

// Runs the cases against GetFilterInfo of the static library or of the
// shared library.
void CheckFilterInfo(InfoFn getInfo) {
  // A full record, with room around it to see what is written.
  struct Case {
    std::uint32_t size;
    // The incoming size caps the output: 100 is cut to 56, 4 yields just the size field, and 3 is
    // too short even for that, so nothing changes.
    std::uint32_t written;  // bytes written (size field included)
  } cases[] = {{56, 56}, {100, 56}, {4, 4}, {12, 12}, {3, 0}, {0, 0}};
  for (const Case& c : cases) {
    unsigned char rec[80];
    // The fill value tells untouched bytes apart from zeros that the call wrote.
    std::memset(rec, 0xEE, sizeof rec);
    std::memcpy(rec, &c.size, 4);
    getInfo(rec);
    if (c.written == 0) {
      EXPECT_EQ(Word(rec, 0), c.size) << c.size;
      for (std::size_t i = 4; i < sizeof rec; ++i) ASSERT_EQ(rec[i], 0xEE) << c.size;
      continue;
    }
    // The size field comes back as the count written, so 100 in becomes 56 out.
    EXPECT_EQ(Word(rec, 0), c.written) << c.size;
    for (std::size_t i = c.written; i < sizeof rec; ++i) ASSERT_EQ(rec[i], 0xEE) << c.size;
    if (c.written >= 12) {
      EXPECT_EQ(Word(rec, 4), 1800u);
      EXPECT_EQ(Word(rec, 8), 1800u);
    }
    if (c.written == 56) {
      EXPECT_EQ(Word(rec, 12), 1u);
      EXPECT_EQ(Half(rec, 16), 4u);
      EXPECT_EQ(Half(rec, 18), 0u);
      EXPECT_EQ(Half(rec, 20), 127u);
      EXPECT_EQ(Half(rec, 22), 33u);
      EXPECT_EQ(Half(rec, 24), 300u);
      // These bytes held 0xEE before the call, so zeros here mean the rest of the record was
      // cleared, not skipped.
      for (std::size_t i = 26; i < 56; ++i) ASSERT_EQ(rec[i], 0) << i;
    }
  }

  // Unreadable, read-only and partly writable records.
  const std::size_t page = plat::PageSize();
  void* m = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(m, MAP_FAILED);
  auto* base = static_cast<unsigned char*>(m);
  const std::uint32_t size = 56;
  std::memcpy(base, &size, 4);
  // The size has to be stored before this, while the page is still writable.
  ASSERT_EQ(mprotect(base, page, PROT_READ), 0);
  getInfo(base);  // read-only: left unchanged (and no fault)
  // Anonymous mappings start zeroed, so a zero version field shows that nothing was written.
  EXPECT_EQ(Word(base, 4), 0u);
  ASSERT_EQ(mprotect(base, page, PROT_NONE), 0);
  getInfo(base);  // unreadable
  getInfo(nullptr);
  // The size field readable, the record running into a no-access page.
  ASSERT_EQ(mprotect(base, page, PROT_READ | PROT_WRITE), 0);
  ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
  // The record starts 20 bytes before the boundary, so a size of 56 would reach 36 bytes into the
  // no-access page, and even the part that fits must stay unwritten.
  unsigned char* tail = base + page - 20;
  std::memcpy(tail, &size, 4);
  getInfo(tail);
  EXPECT_EQ(Word(tail, 4), 0u);
  // With size 20 the record ends exactly at the boundary, so it is filled.
  const std::uint32_t small = 20;
  std::memcpy(tail, &small, 4);
  getInfo(tail);
  EXPECT_EQ(Word(tail, 4), 1800u);
  munmap(m, 2 * page);
}

TEST(FilterInfo, StaticLibrary) { CheckFilterInfo(&GetFilterInfo); }

TEST(FilterInfo, SharedLibraryExportsOnlyTheInterface) {
  void* lib = dlopen(QZ_SHARED_LIB, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto getInfo = reinterpret_cast<InfoFn>(dlsym(lib, "GetFilterInfo"));
  ASSERT_NE(getInfo, nullptr);
  CheckFilterInfo(getInfo);
  for (const char* name : {"QZ_Import", "QZ_Export", "QZ_GlobalAlloc", "QZ_GlobalLock",
                           "QZ_GlobalUnlock", "QZ_GlobalSize", "QZ_GlobalFree"}) {
    EXPECT_NE(dlsym(lib, name), nullptr) << name;
  }
  // Internal functions stay hidden.
  EXPECT_EQ(dlsym(lib, "_Z14IsBadReadRangePKvm"), nullptr);
  // The strings are mangled C++ names, here OnProcessAttach(void*). If a signature changes, its
  // string must change too, or a null result proves nothing.
  EXPECT_EQ(dlsym(lib, "_Z15OnProcessAttachPv"), nullptr);
  dlclose(lib);
}

TEST(Attach, ReadsTheVersionAndFallsBackToTheBasicRecord) {
  struct Case {
    int mode;
    bool nt;
    std::uint32_t word;
  } cases[] = {{0, true, 0x000A0000u}, {1, true, 0x000A0000u}, {2, false, 0u}};
  for (const Case& c : cases) {
    plat::SetVersionQueryModeForTesting(c.mode);
    ASSERT_TRUE(OnProcessAttach(reinterpret_cast<void*>(0x1234)));
    EXPECT_EQ(flt::ModuleHandle(), reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(flt::IsNtPlatform(), c.nt) << c.mode;
    EXPECT_EQ(flt::PlatformVersionWord(), c.word) << c.mode;
    OnProcessDetach();
    EXPECT_EQ(flt::ModuleHandle(), nullptr);
  }
  // The last case left mode 2 set, under which the checks below would expect false and 0 instead.
  plat::SetVersionQueryModeForTesting(0);
  // Without attach the values are read on first use.
  EXPECT_TRUE(flt::IsNtPlatform());
  EXPECT_EQ(flt::PlatformVersionWord(), 0x000A0000u);
  ASSERT_TRUE(OnProcessAttach(nullptr));
}

TEST(Attach, FailsWithoutAHeap) {
  // The setting outlives the test, so it is cleared again before the attach that must succeed.
  flt::SetHeapUnavailableForTesting(true);
  EXPECT_FALSE(OnProcessAttach(nullptr));
  flt::SetHeapUnavailableForTesting(false);
  EXPECT_TRUE(OnProcessAttach(nullptr));
}

}  // namespace
