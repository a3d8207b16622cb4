// File handles are POSIX file descriptors.  The transfers loop over short
// reads and writes and over EINTR; positions and sizes are 64-bit underneath.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

namespace plat {

// Reads up to `count` bytes, stopping early only at the end of the data or on
// an error.  `*done` (optional) receives the bytes read in every case.
// Returns false on an error; errno tells which (EFAULT: a buffer the kernel
// could not write, EBADF: a bad handle).
bool ReadFile(HANDLE file, void* buffer, std::size_t count, std::size_t* done);
// Writes all `count` bytes unless an error stops it.  A pipe without reader
// gives EPIPE, never the signal that would end the process.
bool WriteFile(HANDLE file, const void* buffer, std::size_t count, std::size_t* done);

// Moves the position.  With `distanceHigh` null the distance is the signed
// 32-bit `distanceLow` and a new position that does not fit in 32 bits fails;
// otherwise the two make a signed 64-bit distance and `*distanceHigh`
// receives the high half of the new position.  Returns its low half, or
// INVALID_SET_FILE_POINTER on failure (check `errno` when the low half can be
// 0xFFFFFFFF).
DWORD SetFilePointer(HANDLE file, LONG distanceLow, LONG* distanceHigh, DWORD method);
bool SetFilePointerEx(HANDLE file, std::int64_t distance, std::int64_t* newPosition,
                      DWORD method);
// Size of a regular file: the low half, the high half in `*high` (optional);
// INVALID_FILE_SIZE for a bad handle or a handle that is not a regular file.
DWORD GetFileSize(HANDLE file, DWORD* high);
bool GetFileSizeEx(HANDLE file, std::int64_t* size);
// Truncates (or extends) the file at its current position.
bool SetEndOfFile(HANDLE file);
bool CloseHandle(HANDLE file);

}  // namespace plat
