// Global-memory blocks: the unit of exchange between host and filter.
//
// A handle is an opaque token registered in a process-wide table, so a handle
// that was never allocated (or was already freed) is refused instead of
// followed.  GlobalSize is exactly the size asked for; lock counts are kept per
// block.  Blocks are zero-filled when GMEM_ZEROINIT is given.
#pragma once

#include "platform/types.h"

namespace plat {

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
// Returns the block's address and increments its lock count; null for a bad
// handle.
void* GlobalLock(HGLOBAL block);
// Decrements the lock count; returns true while the block stays locked.
bool GlobalUnlock(HGLOBAL block);
// Exact size in bytes; 0 for a bad handle.
std::size_t GlobalSize(HGLOBAL block);
// Frees the block; returns null on success and the handle itself on failure.
HGLOBAL GlobalFree(HGLOBAL block);
// Resizes a block, keeping its contents (zero-filling growth with
// GMEM_ZEROINIT); returns the handle or null on failure (the block is kept).
HGLOBAL GlobalReAlloc(HGLOBAL block, std::size_t bytes, UINT flags);
// Exchanges the bytes and sizes of two live blocks; their handles, flags
// and lock counts stay.  Addresses from earlier locks of either block then
// point to the other block's bytes.  False unless both are live and differ.
bool GlobalExchange(HGLOBAL a, HGLOBAL b);
// Lock count of a live block; 0 for a bad handle.
UINT GlobalLockCount(HGLOBAL block);
// Whether the handle names a live block.
bool IsGlobalHandle(HGLOBAL block);
// Number of live blocks (for leak checks in tests).
std::size_t GlobalLiveCount();

// Test hook: the next `count` allocations fail (0 switches failure off).
void GlobalFailNextAllocations(unsigned count);

}  // namespace plat
