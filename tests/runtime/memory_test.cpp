/*
 * Checks the guarded heap functions, the holder for global memory blocks and two reference-sharing
 * buffers, and how their failures surface through flt::RunConversion. Failures are forced by hooks
 * that outlast the call that sets them, so they have to be switched off again; guard objects do
 * this for the heap failure counts and the free hook. Copies of a buffer share its bytes, so what
 * a resize does depends on whether the buffer is the sole owner and whether the new size fits its
 * capacity.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "platform/globalmem.h"
#include "runtime/frame.h"
#include "runtime/memory.h"

namespace {

// An empty range counts as zero, so a check with n of 0 proves nothing about the bytes.
bool AllZero(const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

// Switches the allocation-failure hook off whatever a test does.
struct HeapFailureGuard {
  // Being a destructor, this also runs while an exception unwinds or when a failed ASSERT returns
  // early.
  ~HeapFailureGuard() { flt::FailHeapAllocations(0, 0); }
};

TEST(Heap, AllocatesZeroFilledAndFailsOnRequest) {
  HeapFailureGuard guard;
  auto* p = static_cast<std::uint8_t*>(HeapAllocGuarded(64, HEAP_ZERO_MEMORY));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(AllZero(p, 64));
  HeapFreeGuarded(p);
  // The first number lets that many allocations succeed, the second makes that many after them
  // fail. With (1, 1) the first call below succeeds, the second returns null and the third
  // succeeds again.
  flt::FailHeapAllocations(1, 1);
  void* first = HeapAllocGuarded(8, 0);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(HeapAllocGuarded(8, 0), nullptr);
  void* third = HeapAllocGuarded(8, 0);
  EXPECT_NE(third, nullptr);
  HeapFreeGuarded(first);
  HeapFreeGuarded(third);
}

TEST(Heap, BadAllocCarriesItsMessage) {
  try {
    ThrowBadAlloc();
    FAIL();
  } catch (const std::bad_alloc& e) {
    EXPECT_STREQ(e.what(), "bad allocation");
  }
}

struct Noop {
  void Run() {}
};

// A missing heap is reported as 9, not as the 3 of a failed allocation, and this holds even for an
// object whose Run allocates nothing.
TEST(ConversionFrame, NoHeapGivesGeneralFailure) {
  flt::SetHeapUnavailableForTesting(true);
  EXPECT_FALSE(InitHeap(1));
  EXPECT_EQ(HeapAllocGuarded(4, 0), nullptr);
  EXPECT_EQ(flt::RunConversion<Noop>(), 9);
  flt::SetHeapUnavailableForTesting(false);
  EXPECT_EQ(flt::RunConversion<Noop>(), 0);
}

struct RunThrowsAfterAllocating {
  static inline int live = 0;
  struct Member {
    Member() { ++live; }
    ~Member() { --live; }
  } member;
  CByteBuffer buffer;
  void Run() {
    buffer.Resize(100);
    // Declared inside Run so that the hook is off again once the exception has left it; the frame
    // then handles the failure with a working heap.
    HeapFailureGuard guard;
    flt::FailHeapAllocations(0, 1);
    // 200 is above the capacity of 100, so the buffer has to allocate, and (0, 1) makes that very
    // next allocation fail.
    buffer.Resize(200);  // fails: the frame gives 3
  }
};

TEST(ConversionFrame, AllocationFailureInRunGivesThreeAndDestroysTheObject) {
  EXPECT_EQ(flt::RunConversion<RunThrowsAfterAllocating>(), 3);
  EXPECT_EQ(RunThrowsAfterAllocating::live, 0);
}

TEST(GlobalMemHolder, AllocateLockFree) {
  // Counts are taken relative to this baseline, because blocks that do not belong to the test may
  // be alive already.
  const std::size_t live = plat::GlobalLiveCount();
  {
    CGlobalMem m;
    EXPECT_EQ(m.Lock(), nullptr);  // empty holder
    // A size of 0 leaves the holder empty instead of creating a zero-length block.
    m.Allocate(0, GHND);
    EXPECT_EQ(m.Handle(), nullptr);
    m.Allocate(10, GHND);
    ASSERT_NE(m.Handle(), nullptr);
    EXPECT_EQ(m.Flags(), 0u);
    EXPECT_EQ(GlobalHandleSize(m.Handle()), 10u);
    void* a = m.Lock();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(m.Lock(), a);  // locking twice locks once
    EXPECT_EQ(plat::GlobalLockCount(m.Handle()), 1u);
    m.Unlock();
    EXPECT_EQ(plat::GlobalLockCount(m.Handle()), 0u);
    EXPECT_EQ(m.Address(), nullptr);
    m.Allocate(5, GMEM_FIXED);  // frees the first block
    EXPECT_EQ(m.Flags(), CGlobalMem::kFixed);
    // One block above the baseline, not two: allocating into a holder that owns a block releases
    // the old one.
    EXPECT_EQ(plat::GlobalLiveCount(), live + 1);
    // The holder goes out of scope while locked, so its destructor has a lock to drop before it
    // frees the block.
    m.Lock();
  }  // the destructor unlocks and frees
  EXPECT_EQ(plat::GlobalLiveCount(), live);
}

TEST(GlobalMemHolder, AttachedBlocksAreNeverFreed) {
  HGLOBAL h = plat::GlobalAlloc(GHND, 4);
  ASSERT_NE(h, nullptr);
  {
    CGlobalMem m(h);
    EXPECT_TRUE(m.IsAttached());
    ASSERT_NE(m.Lock(), nullptr);
    // For an attached block Free drops the holder's lock and forgets the handle, but the block
    // stays alive. Whoever allocated it still has to free it, as the end of this test does.
    m.Free();
    EXPECT_EQ(m.Handle(), nullptr);
    EXPECT_EQ(m.Flags(), 0u);
  }
  EXPECT_TRUE(plat::IsGlobalHandle(h));
  EXPECT_EQ(plat::GlobalLockCount(h), 0u);

  // Handing a block over leaves it alive and unlocked.
  CGlobalMem out;
  out.Allocate(3, GHND);
  out.Lock();
  // Detach passes ownership to the caller, so the handle needs an explicit GlobalFree; the
  // holder's destructor no longer knows it.
  HGLOBAL given = out.Detach();
  EXPECT_EQ(out.Handle(), nullptr);
  EXPECT_TRUE(plat::IsGlobalHandle(given));
  EXPECT_EQ(plat::GlobalLockCount(given), 0u);
  EXPECT_EQ(plat::GlobalFree(given), nullptr);
  EXPECT_EQ(plat::GlobalFree(h), nullptr);
}

TEST(GlobalMemHolder, FailedAllocationThrows) {
  CGlobalMem m;
  plat::GlobalFailNextAllocations(1);
  EXPECT_THROW(m.Allocate(8, GHND), std::bad_alloc);
  EXPECT_EQ(m.Handle(), nullptr);
  // A value that is not a handle yields null, as does a failed lock, so callers have one result to
  // test.
  EXPECT_EQ(LockGlobalHandle(reinterpret_cast<HGLOBAL>(0x1234)), nullptr);
  EXPECT_EQ(GlobalHandleSize(nullptr), 0u);
}

// Growth is 0 in a new buffer, so the capacity comes out as exactly n. The tests below rely on
// that to tell a resize in place from a reallocation.
CByteBuffer Filled(std::uint32_t n, std::uint8_t value) {
  CByteBuffer b;
  std::memset(b.Resize(n), value, n);
  return b;
}

TEST(ByteBuffer, GrowsWithGrowthAndKeepsContents) {
  CByteBuffer b = Filled(10, 0xAA);
  EXPECT_EQ(b.Capacity(), 10u);
  b.SetGrowth(100);
  std::uint8_t* p = b.Resize(11);
  EXPECT_EQ(b.Size(), 11u);
  // A reallocation takes the new size plus the growth: 11 + 100 = 111.
  EXPECT_EQ(b.Capacity(), 111u);
  EXPECT_EQ(p[9], 0xAA);
  EXPECT_EQ(p[10], 0);  // new array is zero-filled
  // Inside the capacity nothing moves.
  EXPECT_EQ(b.Resize(50), p);
  EXPECT_EQ(b.Capacity(), 111u);
}

TEST(ByteBuffer, StaleBytesReappearWhenGrowingInsideTheCapacity) {
  CByteBuffer b = Filled(8, 0x55);
  b.Resize(4);
  std::uint8_t* p = b.Resize(8);
  EXPECT_EQ(p[6], 0x55);  // no flag: the old bytes are still there
  // The flag clears bytes 4 to 7 at the time of shrinking, so the plain growth that follows finds
  // zeros there.
  b.Resize(4, CByteBuffer::kZeroExposed);
  p = b.Resize(8);
  EXPECT_TRUE(AllZero(p + 4, 4));
  EXPECT_EQ(p[0], 0x55);
}

TEST(ByteBuffer, ZeroInUseClearsEveryByteInUse) {
  CByteBuffer b = Filled(8, 0x55);
  b.Resize(4);
  std::uint8_t* p = b.Resize(8, CByteBuffer::kZeroInUse);
  EXPECT_TRUE(AllZero(p, 8));
}

TEST(ByteBuffer, SharedBytesReallocateOnResize) {
  CByteBuffer a = Filled(16, 0x11);
  CByteBuffer copy = a;
  EXPECT_EQ(copy.Data(), a.Data());
  EXPECT_FALSE(a.IsSoleOwner());
  // Resizing in place would change bytes that the copy still reads. The buffer therefore takes a
  // new array of exactly 8 bytes and leaves the old one to the copy, which becomes its sole owner.
  std::uint8_t* p = a.Resize(8);  // within capacity, but shared
  EXPECT_NE(p, copy.Data());
  EXPECT_TRUE(a.IsSoleOwner());
  EXPECT_TRUE(copy.IsSoleOwner());
  EXPECT_EQ(a.Capacity(), 8u);
  std::memset(p, 0x22, 8);
  EXPECT_EQ(copy.Size(), 16u);
  for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(copy.Data()[i], 0x11);
}

// Records whether the bytes of a watched block were all zero when freed.
std::uint8_t* g_watched = nullptr;
std::size_t g_watchedSize = 0;
// -1 means the watched block has not been freed, which keeps a missing free apart from a free with
// bytes left over (0).
int g_watchedZeroOnFree = -1;
void WatchFree(void* block) {
  // The block is read here, so the hook has to be called before its memory is given back.
  if (block == g_watched) g_watchedZeroOnFree = AllZero(g_watched, g_watchedSize) ? 1 : 0;
}

struct FreeHookGuard {
  FreeHookGuard() { flt::SetHeapFreeHookForTesting(WatchFree); }
  ~FreeHookGuard() {
    flt::SetHeapFreeHookForTesting(nullptr);
    g_watched = nullptr;
  }
};

TEST(ByteBuffer, WipeFlagZeroesReleasedBytesOnlyForSoleOwner) {
  FreeHookGuard hook;
  for (bool wipe : {false, true}) {
    CByteBuffer a = Filled(16, 0x77);
    if (wipe) a.SetFlags(CByteBuffer::kWipe);
    g_watched = a.Data();
    g_watchedSize = 16;
    g_watchedZeroOnFree = -1;
    a.Resize(0);
    EXPECT_EQ(a.Data(), nullptr);
    // Resizing to 0 drops the flags together with the bytes, unlike a reallocation, which keeps
    // them (see the end of this test).
    EXPECT_EQ(a.Flags(), 0);
    EXPECT_EQ(g_watchedZeroOnFree, wipe ? 1 : 0);
  }
  // With a copy alive the buffer is not the sole owner: nothing is wiped.
  CByteBuffer b = Filled(16, 0x77);
  b.SetFlags(CByteBuffer::kWipe);
  CByteBuffer keep = b;
  // Wiping here would destroy the 0x77 bytes that the other buffer still reads.
  b.Release();
  EXPECT_EQ(keep.Data()[3], 0x77);
  // Reallocation drops the old bytes wiped as well.
  keep.SetFlags(CByteBuffer::kWipe);
  b = CByteBuffer();
  // Wiping depends on sole ownership, so it is asserted before the old block is watched. The
  // watched size is still 16 from the loop, which is the size of this block too.
  ASSERT_TRUE(keep.IsSoleOwner());
  g_watched = keep.Data();
  g_watchedZeroOnFree = -1;
  // 64 exceeds the capacity of 16: the contents must be copied to the new array before the old one
  // is wiped and freed, or byte 3 would read 0 afterwards.
  keep.Resize(64);
  EXPECT_EQ(g_watchedZeroOnFree, 1);
  EXPECT_EQ(keep.Data()[3], 0x77);
  EXPECT_EQ(keep.Flags(), CByteBuffer::kWipe);
}

TEST(ByteBuffer, ReleaseKeepsGrowthClearDropsIt) {
  CByteBuffer c = Filled(32, 0x99);
  c.SetGrowth(7);
  c.Release();
  EXPECT_EQ(c.Size(), 0u);
  EXPECT_EQ(c.Capacity(), 0u);
  EXPECT_EQ(c.Growth(), 7u);
  c.Clear();
  EXPECT_EQ(c.Growth(), 0u);
}

TEST(ByteBuffer, ShrinkFlags) {
  struct Case {
    std::uint32_t flags;
    bool exactCapacity;
    bool keepsContents;
    bool zeroesTail;
  } cases[] = {
      {0, false, true, false},
      {CByteBuffer::kZeroExposed, false, true, true},
      {CByteBuffer::kExact, true, true, false},
      {CByteBuffer::kExact | CByteBuffer::kDiscard, true, false, true},
      {CByteBuffer::kZeroInUse, false, false, true},
  };
  for (const Case& c : cases) {
    CByteBuffer b = Filled(16, 0x33);
    // Resize takes the flags by reference and may add to them, so it gets a local copy instead of
    // the const table entry.
    std::uint32_t flags = c.flags;
    std::uint8_t* p = b.Resize(6, flags);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(b.Size(), 6u) << c.flags;
    EXPECT_EQ(b.Capacity(), c.exactCapacity ? 6u : 16u) << c.flags;
    EXPECT_EQ(p[0] == 0x33, c.keepsContents) << c.flags;
    // With an exact capacity the array ends at byte 6, and looking at the ten bytes after it would
    // read out of bounds.
    if (!c.exactCapacity) {
      EXPECT_EQ(AllZero(p + 6, 10), c.zeroesTail) << c.flags;
    }
  }
}

TEST(ByteBuffer, DiscardWithZeroExposedAddsZeroInUse) {
  CByteBuffer b = Filled(16, 0x44);
  std::uint32_t flags = CByteBuffer::kDiscard | CByteBuffer::kZeroExposed;
  std::uint8_t* p = b.Resize(6, flags);
  // The caller's variable is changed: with nothing kept, zeroing the exposed tail is widened to
  // the bytes in use, and so the whole 16 bytes are zero.
  EXPECT_EQ(flags, CByteBuffer::kDiscard | CByteBuffer::kZeroExposed | CByteBuffer::kZeroInUse);
  EXPECT_TRUE(AllZero(p, 16));
}

TEST(ByteBuffer, DiscardOnGrowthKeepsNothing) {
  CByteBuffer b = Filled(4, 0x66);
  std::uint8_t* p = b.Resize(12, CByteBuffer::kDiscard | CByteBuffer::kExact);
  EXPECT_EQ(b.Size(), 12u);
  EXPECT_EQ(b.Capacity(), 12u);
  EXPECT_TRUE(AllZero(p, 12));
}

TEST(ByteBuffer, GrowthOverflowIsAnAllocationFailure) {
  CByteBuffer b = Filled(4, 1);
  // 0x20 + 0xFFFFFFF0 is 0x100000010, which wraps to 0x10 in 32 bits. An unchecked sum would
  // allocate 16 bytes for a size of 32, so it has to be refused before the buffer is touched.
  b.SetGrowth(0xFFFFFFF0u);
  EXPECT_THROW(b.Resize(0x20), std::bad_alloc);
  EXPECT_EQ(b.Size(), 4u);  // unchanged
  EXPECT_EQ(b.Capacity(), 4u);
  EXPECT_EQ(b.Data()[0], 1);
}

TEST(ByteBuffer, AllocationFailureLeavesTheBufferIntact) {
  HeapFailureGuard guard;
  CByteBuffer b = Filled(4, 9);
  flt::FailHeapAllocations(0, 1);
  // The new array is obtained before the old one is let go, so a failure leaves size and contents
  // as they were.
  EXPECT_THROW(b.Resize(100), std::bad_alloc);
  EXPECT_EQ(b.Size(), 4u);
  EXPECT_EQ(b.Data()[3], 9);
}

TEST(ByteBuffer, MoveAndShare) {
  CByteBuffer a = Filled(5, 3);
  a.SetGrowth(9);
  CByteBuffer b;
  b.TakeFrom(a);
  EXPECT_EQ(a.Data(), nullptr);
  EXPECT_EQ(a.Size(), 0u);
  EXPECT_EQ(a.Growth(), 0u);
  EXPECT_EQ(b.Size(), 5u);
  EXPECT_EQ(b.Growth(), 9u);
  EXPECT_TRUE(b.IsSoleOwner());
  // Sharing with itself must not raise the owner count, or the buffer would stop being its own
  // sole owner.
  b.ShareFrom(b);  // self-assignment is nothing
  EXPECT_TRUE(b.IsSoleOwner());
  CByteBuffer c;
  c.ShareFrom(b);
  EXPECT_EQ(c.Data(), b.Data());
  EXPECT_EQ(c.Growth(), 9u);
  // An empty buffer has no bytes to own, so it is not a sole owner either.
  EXPECT_FALSE(CByteBuffer().IsSoleOwner());
}

TEST(HeapBlock, AllocateReplacesAndShares) {
  CHeapBlock h;
  EXPECT_EQ(h.Allocate(0), nullptr);
  std::uint8_t* p = h.Allocate(32);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(h.Size(), 32u);
  EXPECT_TRUE(AllZero(p, 32));
  p[0] = 5;
  CHeapBlock copy = h;
  std::uint8_t* q = h.Allocate(16);
  // The copy still holds the first block, so the heap cannot hand out the same address again.
  EXPECT_NE(q, p);
  EXPECT_EQ(copy.Data()[0], 5);  // the copy keeps the old block
  EXPECT_EQ(h.Allocate(0), nullptr);
  EXPECT_EQ(h.Size(), 0u);
  EXPECT_EQ(h.Data(), nullptr);

  HeapFailureGuard guard;
  flt::FailHeapAllocations(0, 1);
  EXPECT_THROW(h.Allocate(8), std::bad_alloc);
}

}  // namespace
