#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/memregion.h"
#include "runtime/error.h"
#include "runtime/memory.h"

namespace {

// Three adjacent pages with distinct protections, so that they are three
// regions of the map.
class Pages : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = plat::PageSize();
    void* m = mmap(nullptr, 4 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(m, MAP_FAILED);
    base_ = static_cast<char*>(m);
  }
  void TearDown() override { munmap(base_, 4 * page_); }
  char* Page(std::size_t i) const { return base_ + i * page_; }
  void Protect(std::size_t i, int prot) { ASSERT_EQ(mprotect(Page(i), page_, prot), 0); }

  std::size_t page_ = 0;
  char* base_ = nullptr;
};

TEST_F(Pages, ReadRangeAcrossTwoReadableRegionsIsGood) {
  Protect(1, PROT_READ);  // page 0 rw, page 1 r, page 2 rw: three regions
  Protect(3, PROT_NONE);
  EXPECT_FALSE(IsBadReadRange(Page(0) + 10, 3 * page_ - 10));
  EXPECT_EQ(ReadableBytesAt(Page(0) + 10), page_ - 10);
  EXPECT_EQ(ReadableBytesAt(Page(1)), page_);
  // Into the no-access page at the end.
  EXPECT_TRUE(IsBadReadRange(Page(2) + 1, page_));
  EXPECT_FALSE(IsBadReadRange(Page(2) + 1, page_ - 1));
  EXPECT_EQ(ReadableBytesAt(Page(3)), 0u);
}

TEST_F(Pages, GuardPageAndUnmappedMemoryAreBad) {
  Protect(1, PROT_NONE);
  EXPECT_TRUE(IsBadReadRange(Page(0), page_ + 1));
  EXPECT_TRUE(IsBadReadRange(Page(1) + 5, 1));
  ASSERT_EQ(munmap(Page(3), page_), 0);
  EXPECT_TRUE(IsBadReadRange(Page(2), page_ + 1));
  EXPECT_TRUE(IsBadWriteRange(Page(3), 1));
  EXPECT_EQ(ReadableBytesAt(Page(3)), 0u);
  // Re-map for TearDown.
  ASSERT_EQ(mmap(Page(3), page_, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0),
            static_cast<void*>(Page(3)));
}

TEST_F(Pages, ReadOnlyPagesAreRefusedForWriting) {
  Protect(1, PROT_READ);
  EXPECT_FALSE(IsBadReadRange(Page(1), page_));
  EXPECT_TRUE(IsBadWriteRange(Page(1), 1));
  EXPECT_TRUE(IsBadWriteRange(Page(0), page_ + 1));
  EXPECT_FALSE(IsBadWriteRange(Page(0), page_));
  Protect(2, PROT_READ | PROT_EXEC);
  EXPECT_FALSE(IsBadReadRange(Page(2), page_));
  EXPECT_TRUE(IsBadWriteRange(Page(2), page_));
}

TEST(HostPointers, CountZeroAndNull) {
  EXPECT_FALSE(IsBadReadRange(nullptr, 0));
  EXPECT_FALSE(IsBadWriteRange(nullptr, 0));
  EXPECT_TRUE(IsBadReadRange(nullptr, 1));
  EXPECT_TRUE(IsBadWriteRange(nullptr, 1));
  EXPECT_FALSE(IsBadReadRange(reinterpret_cast<void*>(8), 0));
  int local = 0;
  EXPECT_FALSE(IsBadWriteRange(&local, sizeof local));
  // A range that wraps around the address space.
  EXPECT_TRUE(IsBadReadRange(&local, static_cast<std::size_t>(-1)));
}

// A fake map: one region [0x10000, 0x12000) committed read-write.
bool FakeQuery(const void* address, plat::MemoryRegion& r) {
  const auto a = reinterpret_cast<std::uintptr_t>(address);
  if (a >= 0x10000 && a < 0x12000) {
    r.base = 0x10000;  // the region's start, below the address
    r.size = 0x2000;
    r.state = MEM_COMMIT;
    r.protect = PAGE_READWRITE;
    return true;
  }
  if (a >= 0x12000 && a < 0x13000) {
    r.base = 0x12000;
    r.size = 0x1000;
    r.state = MEM_COMMIT;
    r.protect = PAGE_READWRITE | PAGE_GUARD;
    return true;
  }
  if (a >= 0x20000 && a < 0x21000) {
    r.base = 0x20800;  // a region that does not hold the address
    r.size = 0x800;
    r.state = MEM_COMMIT;
    r.protect = PAGE_READWRITE;
    return true;
  }
  return false;
}

TEST(HostPointers, WalkFollowsTheRegionQuery) {
  plat::SetRegionQueryForTesting(FakeQuery);
  const auto at = [](std::uintptr_t a) { return reinterpret_cast<const void*>(a); };
  EXPECT_FALSE(IsBadReadRange(at(0x10100), 0x1F00));
  EXPECT_TRUE(IsBadReadRange(at(0x10100), 0x1F01));  // into the guard page
  EXPECT_EQ(ReadableBytesAt(at(0x11000)), 0x1000u);
  EXPECT_EQ(ReadableBytesAt(at(0x12000)), 0u);
  EXPECT_TRUE(IsBadReadRange(at(0x20000), 1));  // address before the base
  EXPECT_TRUE(IsBadReadRange(at(0x30000), 1));  // failed query
  plat::SetRegionQueryForTesting(nullptr);
}

TEST_F(Pages, SafeLengthsStopAtUnreadableMemory) {
  Protect(2, PROT_NONE);
  // A UTF-16 string filling page 1 up to the guard page, without a NUL.
  auto* end = reinterpret_cast<char16_t*>(Page(2));
  char16_t* s = end - 4;
  for (int i = 0; i < 4; ++i) s[i] = u'a';
  EXPECT_EQ(SafeWcsLen(s), -1);
  EXPECT_EQ(SafeWcsNLen(s, 4), 4);
  EXPECT_EQ(SafeWcsNLen(s, 5), -1);
  s[3] = 0;
  EXPECT_EQ(SafeWcsLen(s), 3);
  // Crossing from one readable region into the next.
  Protect(1, PROT_READ | PROT_WRITE);
  Protect(0, PROT_READ);
  char* t = Page(1) - 3;
  std::memcpy(Page(1), "xyz", 4);
  EXPECT_EQ(SafeStrLen(Page(1)), 3);
  Protect(0, PROT_READ | PROT_WRITE);
  std::memcpy(t, "abc", 3);
  Protect(0, PROT_READ);
  EXPECT_EQ(SafeStrLen(t), 6);
  // Bytes up to the guard page without a NUL.
  char* u = Page(2) - 2;
  u[0] = 'q';
  u[1] = 'r';
  EXPECT_EQ(SafeStrLen(u), -1);
  // A UTF-16 unit straddling two regions (odd address).
  auto* odd = reinterpret_cast<char16_t*>(Page(1) - 1);
  Protect(0, PROT_READ | PROT_WRITE);
  Page(1)[-1] = 'a';
  Page(1)[0] = 0;
  Page(1)[1] = 0;
  Page(1)[2] = 0;
  Protect(0, PROT_READ);
  EXPECT_EQ(SafeWcsLen(odd), 1);
}

TEST(HostPointers, SafeLengthsOfNullAndMaximumZero) {
  EXPECT_EQ(SafeWcsLen(nullptr), -1);
  EXPECT_EQ(SafeStrLen(nullptr), -1);
  EXPECT_EQ(SafeWcsNLen(nullptr, 5), -1);
  // Maximum 0 does not look at the address at all.
  EXPECT_EQ(SafeWcsNLen(nullptr, 0), 0);
  EXPECT_EQ(SafeWcsNLen(reinterpret_cast<const char16_t*>(16), 0), 0);
  EXPECT_EQ(SafeWcsLen(u"hello"), 5);
  EXPECT_EQ(SafeWcsNLen(u"hello", 3), 3);
  EXPECT_EQ(SafeWcsNLen(u"hello", 9), 5);
  EXPECT_EQ(SafeStrLen(""), 0);
  EXPECT_EQ(SafeStrLen("abc"), 3);
}

TEST(CompoundFile, NeedsMoreThan512Bytes) {
  std::vector<unsigned char> b(513, 0);
  const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(b.data(), sig, 8);
  EXPECT_TRUE(IsCompoundFile(b.data(), 513));
  EXPECT_FALSE(IsCompoundFile(b.data(), 512));
  EXPECT_FALSE(IsCompoundFile(b.data(), 8));
  b[7] = 0;
  EXPECT_FALSE(IsCompoundFile(b.data(), 513));
  EXPECT_FALSE(IsCompoundFile(nullptr, 1000));
}

class TempFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/qz_hostptr_XXXXXX";
    fd_ = mkstemp(name);
    ASSERT_GE(fd_, 0);
    unlink(name);
  }
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
  }
  int fd_ = -1;
};

TEST_F(TempFile, ExactTransfersOnAFile) {
  const std::string data(100000, 'k');
  EXPECT_TRUE(WriteFileExact(fd_, data.data(), data.size(), 5));
  ASSERT_EQ(lseek(fd_, 0, SEEK_SET), 0);
  std::string back(data.size(), '\0');
  std::size_t got = 7;
  EXPECT_TRUE(ReadFileExact(fd_, back.data(), back.size(), 4, &got));
  EXPECT_EQ(got, data.size());
  EXPECT_EQ(back, data);
  // Short read at the end: the code is raised, or false with code 0.
  ASSERT_EQ(lseek(fd_, -10, SEEK_END), 99990);
  char buf[20];
  got = 0;
  EXPECT_FALSE(ReadFileExact(fd_, buf, 20, 0, &got));
  EXPECT_EQ(got, 10u);
  ASSERT_EQ(lseek(fd_, -10, SEEK_END), 99990);
  try {
    ReadFileExact(fd_, buf, 20, 4, &got);
    FAIL();
  } catch (const flt::error::CError& e) {
    EXPECT_EQ(e.code, 4);
  }
  // Count 0 succeeds at once; invalid handle and null buffer fail with 0.
  got = 9;
  EXPECT_TRUE(ReadFileExact(INVALID_HANDLE_VALUE, nullptr, 0, 4, &got));
  EXPECT_EQ(got, 0u);
  got = 9;
  EXPECT_FALSE(ReadFileExact(INVALID_HANDLE_VALUE, buf, 4, 0, &got));
  EXPECT_EQ(got, 0u);
  got = 9;
  EXPECT_FALSE(ReadFileExact(fd_, nullptr, 4, 0, &got));
  EXPECT_EQ(got, 0u);
  EXPECT_FALSE(WriteFileExact(INVALID_HANDLE_VALUE, buf, 4, 0));
  EXPECT_THROW(WriteFileExact(fd_, nullptr, 4, 5), flt::error::CError);
  EXPECT_TRUE(WriteFileExact(INVALID_HANDLE_VALUE, nullptr, 0, 5));
}

TEST_F(TempFile, ReadIntoUnwritableBufferFailsWithoutWritingTheCell) {
  ASSERT_TRUE(WriteFileExact(fd_, "abcdefgh", 8, 5));
  ASSERT_EQ(lseek(fd_, 0, SEEK_SET), 0);
  const std::size_t page = plat::PageSize();
  void* m = mmap(nullptr, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(m, MAP_FAILED);
  std::size_t got = 1234;
  EXPECT_FALSE(ReadFileExact(fd_, m, 8, 0, &got));
  EXPECT_EQ(got, 1234u);
  munmap(m, page);
}

TEST(ExactTransfers, PipesDeliverInPieces) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // More than a pipe holds, written in one call while the reader reads.
  const std::string data(1 << 20, 'p');
  std::thread writer([&] {
    EXPECT_TRUE(WriteFileExact(p[1], data.data(), data.size(), 5));
    close(p[1]);
  });
  std::string back(data.size(), '\0');
  std::size_t got = 0;
  EXPECT_TRUE(ReadFileExact(p[0], back.data(), back.size(), 4, &got));
  writer.join();
  EXPECT_EQ(got, data.size());
  EXPECT_EQ(back, data);
  // The writer is gone: the next read is short.
  char c;
  EXPECT_FALSE(ReadFileExact(p[0], &c, 1, 0, &got));
  EXPECT_EQ(got, 0u);
  close(p[0]);
}

TEST(ExactTransfers, WriteToAPipeWithoutReaderFailsWithoutSignal) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);
  try {
    WriteFileExact(p[1], "x", 1, 5);
    FAIL();
  } catch (const flt::error::CError& e) {
    EXPECT_EQ(e.code, 5);
  }
  close(p[1]);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

}  // namespace
