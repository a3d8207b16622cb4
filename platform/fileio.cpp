/*
 * Puts a handle-style file interface on POSIX descriptors, reporting failure through the return
 * value and errno. The position lives in the kernel with the open file, so reads, writes, seeks
 * and SetEndOfFile on one handle affect each other. The 32-bit calls are built on SetFilePointerEx
 * and GetFileSizeEx, and set errno to 0 on success so that a low half of 0xFFFFFFFF can be told
 * from failure.
 */
#include "platform/fileio.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <limits>

namespace plat {
namespace {

// Keeps the later casts to int exact; a larger value could otherwise be cut down to the number of
// some other open descriptor.
bool ValidFd(HANDLE file) {
  return file >= 0 && file <= std::numeric_limits<int>::max();
}

// Largest single transfer; the kernel caps it near this anyway.
constexpr std::size_t kChunk = std::size_t{1} << 30;

// Blocks SIGPIPE on this thread for one write, and takes back a SIGPIPE that
// the write raised, so that a closed pipe is an EPIPE error and not the end
// of the host process.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    // A SIGPIPE that was pending before the write is not this guard's to take: the destructor
    // leaves it pending.
    pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
    blocked_ = pthread_sigmask(SIG_BLOCK, &pipe, &old_) == 0;
  }
  // The pending signal is taken before the old mask returns; the other way round it would be
  // delivered on unblocking. errno is put back each time, so the caller still sees the write's
  // EPIPE.
  ~SigpipeGuard() {
    if (!blocked_) return;
    if (sawEpipe_ && !pendingBefore_) {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      const timespec zero{0, 0};
      const int saved = errno;
      // The zero timeout only polls: if SIGPIPE is ignored, nothing is pending and the call
      // returns at once with EAGAIN.
      while (sigtimedwait(&pipe, nullptr, &zero) < 0 && errno == EINTR) {
      }
      errno = saved;
    }
    const int saved = errno;
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    errno = saved;
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;
  void SawEpipe() { sawEpipe_ = true; }

 private:
  sigset_t old_{};
  bool blocked_ = false;
  bool pendingBefore_ = false;
  bool sawEpipe_ = false;
};

}  // namespace

bool ReadFile(HANDLE file, void* buffer, std::size_t count, std::size_t* done) {
  std::size_t total = 0;
  bool ok = true;
  if (!ValidFd(file)) {
    errno = EBADF;
    ok = false;
  } else {
    auto* p = static_cast<char*>(buffer);
    while (total < count) {
      const std::size_t want = count - total < kChunk ? count - total : kChunk;
      const ssize_t n = ::read(static_cast<int>(file), p + total, want);
      if (n < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      if (n == 0) break;  // end of the data
      total += static_cast<std::size_t>(n);
    }
  }
  if (done != nullptr) *done = total;
  return ok;
}

bool WriteFile(HANDLE file, const void* buffer, std::size_t count, std::size_t* done) {
  std::size_t total = 0;
  bool ok = true;
  if (!ValidFd(file)) {
    errno = EBADF;
    ok = false;
  } else if (count > 0) {
    SigpipeGuard guard;
    const auto* p = static_cast<const char*>(buffer);
    while (total < count) {
      const std::size_t want = count - total < kChunk ? count - total : kChunk;
      const ssize_t n = ::write(static_cast<int>(file), p + total, want);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EPIPE) guard.SawEpipe();
        ok = false;
        break;
      }
      if (n == 0) {
        // No progress and no error: trying again could loop forever.
        errno = EIO;
        ok = false;
        break;
      }
      total += static_cast<std::size_t>(n);
    }
  }
  if (done != nullptr) *done = total;
  return ok;
}

bool SetFilePointerEx(HANDLE file, std::int64_t distance, std::int64_t* newPosition,
                      DWORD method) {
  if (!ValidFd(file)) {
    errno = EBADF;
    return false;
  }
  int whence;
  switch (method) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: errno = EINVAL; return false;
  }
  const off_t pos = ::lseek(static_cast<int>(file), static_cast<off_t>(distance), whence);
  if (pos < 0) return false;
  if (newPosition != nullptr) *newPosition = static_cast<std::int64_t>(pos);
  return true;
}

DWORD SetFilePointer(HANDLE file, LONG distanceLow, LONG* distanceHigh, DWORD method) {
  std::int64_t distance = distanceLow;
  if (distanceHigh != nullptr) {
    // The low half joins as unsigned, or its sign would overwrite the high half: high -1 and low
    // -16 give 0xFFFFFFFFFFFFFFF0, which is -16.
    distance = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distanceHigh)) << 32) |
        static_cast<std::uint32_t>(distanceLow));
  }
  if (distanceHigh == nullptr) {
    // The new position must fit in 32 bits: find it without moving first.
    std::int64_t now = 0;
    if (method == FILE_CURRENT || method == FILE_END) {
      if (method == FILE_CURRENT) {
        if (!SetFilePointerEx(file, 0, &now, FILE_CURRENT)) return INVALID_SET_FILE_POINTER;
      } else if (!GetFileSizeEx(file, &now)) {
        return INVALID_SET_FILE_POINTER;
      }
    }
    const std::int64_t target = now + distance;
    // 0xFFFFFFFF itself is refused too, since it equals the failure value: from the end of a file
    // of 0xFFFFFFF0 bytes, distance 14 works and 15 fails.
    if (target < 0 || target >= 0xFFFFFFFFll) {
      errno = EINVAL;
      return INVALID_SET_FILE_POINTER;
    }
  }
  std::int64_t pos = 0;
  if (!SetFilePointerEx(file, distance, &pos, method)) return INVALID_SET_FILE_POINTER;
  if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(static_cast<std::uint64_t>(pos) >> 32);
  errno = 0;
  return static_cast<DWORD>(static_cast<std::uint64_t>(pos) & 0xFFFFFFFFu);
}

bool GetFileSizeEx(HANDLE file, std::int64_t* size) {
  if (!ValidFd(file)) {
    errno = EBADF;
    return false;
  }
  struct stat st {};
  if (::fstat(static_cast<int>(file), &st) != 0) return false;
  // Pipes and devices have no file length to report, so they fail here; SetFilePointer from
  // FILE_END without a high half then fails on them too.
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  if (size != nullptr) *size = static_cast<std::int64_t>(st.st_size);
  return true;
}

DWORD GetFileSize(HANDLE file, DWORD* high) {
  std::int64_t size = 0;
  if (!GetFileSizeEx(file, &size)) return INVALID_FILE_SIZE;
  if (high != nullptr) *high = static_cast<DWORD>(static_cast<std::uint64_t>(size) >> 32);
  errno = 0;
  return static_cast<DWORD>(static_cast<std::uint64_t>(size) & 0xFFFFFFFFu);
}

bool SetEndOfFile(HANDLE file) {
  std::int64_t pos = 0;
  // A zero move reads the position and checks the handle, so the cast below is exact; ftruncate
  // leaves the position alone.
  if (!SetFilePointerEx(file, 0, &pos, FILE_CURRENT)) return false;
  int r;
  do {
    r = ::ftruncate(static_cast<int>(file), static_cast<off_t>(pos));
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

bool CloseHandle(HANDLE file) {
  if (!ValidFd(file)) {
    errno = EBADF;
    return false;
  }
  // Not repeated on EINTR: on Linux the descriptor is already released by then, and a second close
  // could hit one that another thread has just opened.
  return ::close(static_cast<int>(file)) == 0;
}

}  // namespace plat
