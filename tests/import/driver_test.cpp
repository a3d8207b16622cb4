// The driver: the three kinds of input, the version in the cell and the
// settings record, and host pointers that cannot be used.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "import_fixture.h"
#include "include/qzdocx.h"
#include "platform/globalmem.h"

namespace qzimport {
namespace {

// Works only after RunIndex, whose last step resolves the parts. The name comes back with a
// leading slash, although the package map's keys have none.
std::string MainName(const ProbeImport& probe) {
  return Utf8(probe.WellKnownPart(CFImport::kPartMainDocument).name);
}

// A temporary file holding `prefix` bytes of junk and then the bytes.
class TempFile {
 public:
  // The name is unlinked at once, so the file lives only as long as the descriptor and nothing is
  // left behind when a test fails. After the writes the position is at the end, so a test must
  // seek before reading.
  TempFile(const std::vector<std::uint8_t>& bytes, std::size_t prefix) {
    char path[] = "/tmp/qz_import_XXXXXX";
    fd_ = mkstemp(path);
    unlink(path);
    const std::vector<std::uint8_t> junk(prefix, 'x');
    EXPECT_EQ(write(fd_, junk.data(), junk.size()), static_cast<ssize_t>(junk.size()));
    EXPECT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  ~TempFile() { close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Pages whose last one is inaccessible, so that the readable range ends
// exactly where the copied bytes end.
class GuardedBytes {
 public:
  explicit GuardedBytes(const std::vector<std::uint8_t>& bytes) {
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Rounds the size up to whole pages and adds one more readable page. With 4096-byte pages and
    // 1000 bytes, pages is 1 + 1 = 2, three pages are mapped, and the data starts at 8192 - 1000 =
    // 7192, ending right at the guard page.
    const std::size_t pages = (bytes.size() + page_ - 1) / page_ + 1;
    size_ = (pages + 1) * page_;
    base_ = static_cast<std::uint8_t*>(
        mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    // Reading one byte past the data faults here instead of passing unnoticed. The address is a
    // multiple of the page size, as mprotect requires.
    mprotect(base_ + pages * page_, page_, PROT_NONE);
    data_ = base_ + pages * page_ - bytes.size();
    std::memcpy(data_, bytes.data(), bytes.size());
  }
  ~GuardedBytes() { munmap(base_, size_); }
  const std::uint8_t* data() const { return data_; }
  std::uint8_t* base() const { return base_; }

 private:
  std::size_t page_ = 0;
  std::size_t size_ = 0;
  std::uint8_t* base_ = nullptr;
  std::uint8_t* data_ = nullptr;
};

TEST(DriverInput, GlobalBlockIsReadInPlaceAndLeftToTheHost) {
  const std::vector<std::uint8_t> bytes = BuildPackage(MinimalParts());
  HGLOBAL block = plat::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(plat::GlobalLock(block), bytes.data(), bytes.size());
  // Brings the lock count back to zero, so the count checked at the end reflects only the
  // importer's own locking.
  plat::GlobalUnlock(block);
  {
    std::uint64_t cell = 1800;
    // With a global block the other two inputs are ignored.
    ProbeImport probe(block, 0, "junk", &cell, nullptr);
    EXPECT_EQ(probe.RunIndex(), 0);
    EXPECT_EQ(MainName(probe), "/word/document.xml");
    EXPECT_EQ(probe.RunMainDocument(), 0);
    // The cell brought the version in; after the run it has to hold zero.
    EXPECT_EQ(cell, 0u);
  }
  // Checked after the inner scope has destroyed the importer: the handle must still be valid and
  // unlocked, and freeing it is left to the test.
  EXPECT_TRUE(plat::IsGlobalHandle(block));
  EXPECT_EQ(plat::GlobalLockCount(block), 0u);
  plat::GlobalFree(block);
}

// A block of zero bytes counts as an input that is empty, code 1, and not as a missing input,
// which gives 4.
TEST(DriverInput, EmptyGlobalBlockGivesOne) {
  HGLOBAL block = plat::GlobalAlloc(GMEM_MOVEABLE, 0);
  std::uint64_t cell = 1800;
  ProbeImport probe(block, INVALID_HANDLE_VALUE, nullptr, &cell, nullptr);
  EXPECT_EQ(probe.RunIndex(), 1);
  plat::GlobalFree(block);
}

TEST(DriverInput, FileIsReadFromItsCurrentPosition) {
  const std::vector<std::uint8_t> bytes = BuildPackage(MinimalParts());
  TempFile file(bytes, 7);
  struct Row {
    off_t position;
    std::int32_t code;
  };
  const off_t end = static_cast<off_t>(bytes.size() + 7);
  // Position 7 is just behind the junk, where the package starts. At the end there are no bytes
  // left, which gives 1 like an empty block. Five bytes past the end, which lseek permits, gives
  // 4, the code for no usable input.
  for (const Row row : {Row{7, 0}, Row{end, 1}, Row{end + 5, 4}}) {
    // All rows share one descriptor and so one file position; each must set it again because the
    // row before may have moved it.
    ASSERT_EQ(lseek(file.fd(), row.position, SEEK_SET), row.position);
    std::uint64_t cell = 1800;
    ProbeImport probe(nullptr, file.fd(), nullptr, &cell, nullptr);
    EXPECT_EQ(probe.RunIndex(), row.code) << row.position;
    if (row.code == 0) {
      EXPECT_EQ(MainName(probe), "/word/document.xml");
      // A seek by zero only reports the position: the importer has read through to the end and
      // left the descriptor open.
      EXPECT_EQ(lseek(file.fd(), 0, SEEK_CUR), end);
    }
  }
}

TEST(DriverInput, MemoryRangeBySettingsSizeOrByItsReadableRegion) {
  const std::vector<std::uint8_t> bytes = BuildPackage(MinimalParts());
  GuardedBytes guarded(bytes);
  {
    // The readable region ends where the package ends.
    std::uint64_t cell = 1800;
    ProbeImport probe(nullptr, INVALID_HANDLE_VALUE, guarded.data(), &cell, nullptr);
    EXPECT_EQ(probe.RunIndex(), 0);
    EXPECT_EQ(MainName(probe), "/word/document.xml");
  }
  {
    // A settings size larger than the readable region reads the region.
    HB_FILTER_SETTINGS settings;
    settings.wVersion = 1800;
    // Trusting this size would run 100000 bytes past the data and into the guard page, so code 0
    // shows that the range was cut to what is readable.
    settings.dwInputSize = static_cast<DWORD>(bytes.size() + 100000);
    // Zero is no acceptable version, so success here also shows that the record's version is used
    // in place of the cell's.
    std::uint64_t cell = 0;
    ProbeImport probe(nullptr, INVALID_HANDLE_VALUE, guarded.data(), &cell, &settings);
    EXPECT_EQ(probe.RunIndex(), 0);
  }
  {
    // An address with nothing readable gives 1.
    std::uint64_t cell = 1800;
    // This is the first byte of the guard page.
    ProbeImport probe(nullptr, INVALID_HANDLE_VALUE, guarded.data() + bytes.size(), &cell,
                      nullptr);
    EXPECT_EQ(probe.RunIndex(), 1);
  }
}

TEST(DriverInput, NoInputGivesFour) {
  std::uint64_t cell = 1800;
  ProbeImport probe(nullptr, INVALID_HANDLE_VALUE, nullptr, &cell, nullptr);
  EXPECT_EQ(probe.RunIndex(), 4);
}

TEST(DriverVersion, CellAndSettingsRecord) {
  const std::vector<std::uint8_t> bytes = BuildPackage(MinimalParts());
  struct Row {
    std::uint64_t cell;
    int settingsVersion;  // -1: no settings record
    std::int32_t code;
  };
  // Without a record the cell decides: 1799 is refused with 10, 1800 and 1900 pass, and 0xFFFF0000
  // | 1800 passes because only its low 16 bits, 1800, count. With a record the record decides,
  // whichever way the cell differs. 0x8000 passes too, although it would be negative as a signed
  // 16-bit number.
  for (const Row row : {Row{1800, -1, 0}, Row{1900, -1, 0}, Row{1799, -1, 10},
                        Row{0xFFFF0000u | 1800u, -1, 0}, Row{1799, 1800, 0},
                        Row{1800, 1799, 10}, Row{1800, 0x8000, 0}}) {
    HB_FILTER_SETTINGS settings;
    // For -1 this stores 0xFFFF, which does no harm because the record is then not handed over.
    settings.wVersion = static_cast<WORD>(row.settingsVersion);
    settings.dwInputSize = static_cast<DWORD>(bytes.size());
    std::uint64_t cell = row.cell;
    ProbeImport probe(nullptr, INVALID_HANDLE_VALUE, bytes.data(), &cell,
                      row.settingsVersion < 0 ? nullptr : &settings);
    if (row.settingsVersion < 0) {
      // Without a record the memory range is measured; use a global block.
      HGLOBAL block = plat::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
      std::memcpy(plat::GlobalLock(block), bytes.data(), bytes.size());
      plat::GlobalUnlock(block);
      ProbeImport global(block, INVALID_HANDLE_VALUE, nullptr, &cell, nullptr);
      EXPECT_EQ(global.RunIndex(), row.code) << row.cell;
      plat::GlobalFree(block);
    } else {
      EXPECT_EQ(probe.RunIndex(), row.code) << row.cell << " " << row.settingsVersion;
    }
    // The cell is cleared on success and on a refused version alike.
    EXPECT_EQ(cell, 0u);
  }
}

TEST(DriverHostPointers, ABadCellFailsWithNineAndIsNotTouched) {
  const std::vector<std::uint8_t> bytes = BuildPackage(MinimalParts());
  EXPECT_EQ(QZ_Import(nullptr, QZ_INVALID_HANDLE, bytes.data(), nullptr, nullptr, nullptr), 9);

  const long page = sysconf(_SC_PAGESIZE);
  void* mem = mmap(nullptr, static_cast<std::size_t>(page), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  auto* cell = static_cast<std::uint64_t*>(mem);
  *cell = 1800;
  // The value had to be stored before the page became read-only. The cell can still be read, so
  // the refusal is about writing.
  ASSERT_EQ(mprotect(mem, static_cast<std::size_t>(page), PROT_READ), 0);
  EXPECT_EQ(QZ_Import(nullptr, QZ_INVALID_HANDLE, bytes.data(), cell, nullptr, nullptr), 9);
  EXPECT_EQ(*cell, 1800u);

  // A settings record that cannot be written is refused the same way.
  ASSERT_EQ(mprotect(mem, static_cast<std::size_t>(page), PROT_READ | PROT_WRITE), 0);
  std::uint64_t goodCell = 1800;
  ASSERT_EQ(mprotect(mem, static_cast<std::size_t>(page), PROT_READ), 0);
  EXPECT_EQ(QZ_Import(nullptr, QZ_INVALID_HANDLE, bytes.data(), &goodCell, mem, nullptr), 9);
  // Unlike a refused version, which clears the cell, a bad host pointer is refused before anything
  // is written, even though this cell itself is usable.
  EXPECT_EQ(goodCell, 1800u);
  munmap(mem, static_cast<std::size_t>(page));
}

TEST(DriverRun, PackageErrorsComeBackThroughTheEntry) {
  PartMap parts = MinimalParts();
  parts.erase("[Content_Types].xml");
  const std::vector<std::uint8_t> bytes = BuildPackage(parts);
  HB_FILTER_SETTINGS settings;
  settings.wVersion = 1800;
  settings.dwInputSize = static_cast<DWORD>(bytes.size());
  std::uint64_t cell = 1800;
  // Goes through the public entry, so the error has to arrive as a return value and not as an
  // exception. The cell is cleared here as well.
  EXPECT_EQ(QZ_Import(nullptr, QZ_INVALID_HANDLE, bytes.data(), &cell, &settings, nullptr), 1);
  EXPECT_EQ(cell, 0u);
}

}  // namespace
}  // namespace qzimport

namespace qzimport {
namespace {

TEST(DriverSettings, PathsAndFlagsAreTakenFromTheRecord) {
  const std::vector<std::uint8_t> bytes = BuildPackage(MinimalParts());
  const char16_t base[] = u"/home/user/docs/";
  const char16_t empty[] = u"";
  HB_FILTER_SETTINGS settings;
  settings.wVersion = 1800;
  settings.dwInputSize = static_cast<DWORD>(bytes.size());
  settings.dwFlags = 0x80;
  // The record carries the strings as integer addresses, so both arrays must stay alive while the
  // importer reads them.
  settings.pszBasePath = reinterpret_cast<std::uintptr_t>(base);
  settings.pszLinkFolder = reinterpret_cast<std::uintptr_t>(empty);
  // A zero address must give an empty path, the same result as the address of an empty string
  // above.
  settings.pszFilePath = 0;
  std::uint64_t cell = 1800;
  ProbeImport probe(nullptr, INVALID_HANDLE_VALUE, bytes.data(), &cell, &settings);
  ASSERT_EQ(probe.RunIndex(), 0);
  EXPECT_EQ(probe.HostBasePath(), u"/home/user/docs/");
  EXPECT_TRUE(probe.HostLinkFolder().empty());
  EXPECT_TRUE(probe.HostFilePath().empty());
  EXPECT_EQ(probe.HostFlags(), 0x80u);
}

}  // namespace
}  // namespace qzimport
