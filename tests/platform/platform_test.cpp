/*
 * Runs the plat layer, which offers Windows-style calls, against real POSIX mappings, files and
 * pipes. The memory test builds three pages with different protection and asks how each is
 * reported. The file tests share a fixture that gives each test its own nameless temporary file,
 * and they depend on order, since reads, moves and truncation all act on one file position.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>

#include "platform/fileio.h"
#include "platform/mathutil.h"
#include "platform/memregion.h"
#include "platform/screen.h"

namespace {

// Halves round away from zero: 10 * 1 / 4 is 2.5 and gives 3, and -2.5 gives -3. The product may
// exceed 32 bits as long as the quotient fits. A zero divisor or an overflow returns -1, which is
// also the proper result of -1 * 1 / 2, so -1 alone does not prove failure.
TEST(MulDiv, RoundsHalfAwayFromZero) {
  struct Case {
    INT a, b, c, r;
  } cases[] = {
      {10, 1, 4, 3},    {-10, 1, 4, -3},  {10, -1, 4, -3},  {10, 1, -4, -3},
      {-10, -1, -4, -3}, {9, 1, 4, 2},    {-9, 1, 4, -2},   {11, 1, 4, 3},
      {1, 1, 2, 1},     {-1, 1, 2, -1},   {1, 1, 3, 0},     {2, 1, 3, 1},
      {0, 5, 7, 0},     {5000, 9000, 12000, 3750},
      {0x10000 - 0x8000, 255, 0x10000, 128},  // 127.5 rounds up
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {INT_MIN, 1, 1, INT_MIN},
      {INT_MAX, 2, 1, -1},   // overflow
      {INT_MIN, -1, 1, -1},  // 2^31 does not fit
      {INT_MIN, INT_MIN, INT_MIN, INT_MIN},
      {7, 3, 0, -1},         // zero divisor
      {65536, 123456, 1000000, 8091},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plat::MulDiv(c.a, c.b, c.c), c.r) << c.a << " * " << c.b << " / " << c.c;
}

TEST(Screen, NinetySixDpi) {
  INT x = 0, y = 0;
  GetScreenDpi(x, y);
  EXPECT_EQ(x, 96);
  EXPECT_EQ(y, 96);
}

TEST(RegionQuery, DescribesRealMappings) {
  const std::size_t page = plat::PageSize();
  void* m = mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(m, MAP_FAILED);
  auto* base = static_cast<char*>(m);
  // Different protection splits the mapping into separate regions, which is why the first region
  // below is one page long and not three.
  ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
  ASSERT_EQ(mprotect(base + 2 * page, page, PROT_READ | PROT_EXEC), 0);
  plat::MemoryRegion r;
  // An address inside a page must be reported with the start of its region, hence the offset of
  // 10.
  ASSERT_TRUE(plat::VirtualQuery(base + 10, r));
  EXPECT_EQ(r.base, reinterpret_cast<std::uintptr_t>(base));
  EXPECT_EQ(r.size, page);
  EXPECT_EQ(r.state, MEM_COMMIT);
  EXPECT_EQ(r.protect, PAGE_READWRITE);
  ASSERT_TRUE(plat::VirtualQuery(base + page + 1, r));
  // A page without access rights counts as reserved, although the kernel has it mapped.
  EXPECT_EQ(r.state, MEM_RESERVE);
  ASSERT_TRUE(plat::VirtualQuery(base + 2 * page, r));
  EXPECT_EQ(r.state, MEM_COMMIT);
  EXPECT_EQ(r.protect, PAGE_EXECUTE_READ);
  munmap(base, 3 * page);
  // An unmapped page is free.
  ASSERT_TRUE(plat::VirtualQuery(base + page, r));
  EXPECT_EQ(r.state, MEM_FREE);
  // The null page is free too.
  ASSERT_TRUE(plat::VirtualQuery(nullptr, r));
  EXPECT_EQ(r.state, MEM_FREE);
  EXPECT_EQ(r.base, 0u);
}

class FileIo : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/qz_fileio_XXXXXX";
    fd_ = mkstemp(name);
    ASSERT_GE(fd_, 0);
    // The file lives on through the descriptor once its name is gone, so closing fd_ in TearDown
    // is the whole cleanup, even after a failed test.
    unlink(name);
  }
  void TearDown() override {
    if (fd_ >= 0) plat::CloseHandle(fd_);
  }
  int fd_ = -1;
};

TEST_F(FileIo, PositionsSizesAndTruncation) {
  std::size_t done = 0;
  ASSERT_TRUE(plat::WriteFile(fd_, "0123456789", 10, &done));
  EXPECT_EQ(done, 10u);
  // A nonzero start value shows that the high half is really written.
  DWORD high = 7;
  EXPECT_EQ(plat::GetFileSize(fd_, &high), 10u);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(plat::SetFilePointer(fd_, 0, nullptr, FILE_CURRENT), 10u);
  EXPECT_EQ(plat::SetFilePointer(fd_, 4, nullptr, FILE_BEGIN), 4u);
  // The file ends at the current position, 4, so one back from the end is 3 and the next byte read
  // is '3'.
  ASSERT_TRUE(plat::SetEndOfFile(fd_));
  EXPECT_EQ(plat::GetFileSize(fd_, nullptr), 4u);
  EXPECT_EQ(plat::SetFilePointer(fd_, -1, nullptr, FILE_END), 3u);
  char c = 0;
  ASSERT_TRUE(plat::ReadFile(fd_, &c, 1, &done));
  EXPECT_EQ(c, '3');
  // Reading at the end gives 0 bytes, not an error.
  ASSERT_TRUE(plat::ReadFile(fd_, &c, 1, &done));
  EXPECT_EQ(done, 0u);
  // Before the start fails.
  EXPECT_EQ(plat::SetFilePointer(fd_, -10, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
}

TEST_F(FileIo, SizesAndPositionsBeyondFourGigabytes) {
  // A sparse file of 5 GiB + 3.
  const std::int64_t big = (std::int64_t{5} << 30) + 3;
  if (ftruncate(fd_, big) != 0) GTEST_SKIP() << "no large sparse files here";
  DWORD high = 0;
  // The size is 0x140000003: the low half is 0x40000003 and the high half 1.
  EXPECT_EQ(plat::GetFileSize(fd_, &high), static_cast<DWORD>(big & 0xFFFFFFFF));
  EXPECT_EQ(high, 1u);
  std::int64_t size = 0;
  ASSERT_TRUE(plat::GetFileSizeEx(fd_, &size));
  EXPECT_EQ(size, big);
  LONG hi = 1;
  // hi is read and written: 1 and 2 together mean position 2^32 + 2, and the halves of the new
  // position come back the same way.
  EXPECT_EQ(plat::SetFilePointer(fd_, 2, &hi, FILE_BEGIN), 2u);
  EXPECT_EQ(hi, 1);
  // Without a high half the new position must fit in 32 bits.
  EXPECT_EQ(plat::SetFilePointer(fd_, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  std::int64_t pos = 0;
  ASSERT_TRUE(plat::SetFilePointerEx(fd_, 0, &pos, FILE_CURRENT));
  EXPECT_EQ(pos, (std::int64_t{1} << 32) + 2);
  ASSERT_TRUE(plat::SetEndOfFile(fd_));
  ASSERT_TRUE(plat::GetFileSizeEx(fd_, &size));
  EXPECT_EQ(size, (std::int64_t{1} << 32) + 2);
}

TEST(FileIoHandles, BadHandlesAndPipes) {
  // Starts at 5 so that the check below proves a failed read resets the count.
  std::size_t done = 5;
  char c;
  EXPECT_FALSE(plat::ReadFile(INVALID_HANDLE_VALUE, &c, 1, &done));
  EXPECT_EQ(done, 0u);
  EXPECT_FALSE(plat::WriteFile(INVALID_HANDLE_VALUE, &c, 1, &done));
  EXPECT_EQ(plat::GetFileSize(INVALID_HANDLE_VALUE, nullptr), INVALID_FILE_SIZE);
  EXPECT_FALSE(plat::SetEndOfFile(INVALID_HANDLE_VALUE));
  // The low 32 bits of this handle are 0, so cutting it down to an int would hit standard input
  // instead of failing.
  EXPECT_EQ(plat::SetFilePointer(HANDLE{1} << 40, 0, nullptr, FILE_BEGIN),
            INVALID_SET_FILE_POINTER);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // A pipe has no size and cannot be positioned.
  EXPECT_EQ(plat::GetFileSize(p[0], nullptr), INVALID_FILE_SIZE);
  EXPECT_EQ(plat::SetFilePointer(p[0], 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  ASSERT_TRUE(plat::WriteFile(p[1], "ab", 2, &done));
  // With the write end closed, a read asking for 8 bytes meets the end of the data after 2 and
  // cannot block.
  plat::CloseHandle(p[1]);
  char buf[8];
  ASSERT_TRUE(plat::ReadFile(p[0], buf, 8, &done));
  EXPECT_EQ(done, 2u);
  plat::CloseHandle(p[0]);
}

}  // namespace
