/*
 * Reads input files into memory, puts into words why their bytes do not fit a command, and writes
 * output through a temporary file that replaces the target at the end. An output goes through
 * Open, then Write or writes to Fd(), then Commit; a failed step or the destructor ends in
 * Discard, which drops the unfinished file. The temporary's name is also kept in one global
 * buffer, so that a signal handler can remove it; that buffer holds a single name, that of the
 * latest output opened. The settings helpers at the end set up the record for the filter and
 * release what an import put in it.
 */
#include "tools/qzdocx/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "include/qzdocx.h"
#include "runtime/error.h"

namespace qzdocx {
namespace {

constexpr std::uint8_t kCompoundSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr char kCompoundPhrase[] =
    "is an OLE compound file (password-protected or a legacy binary document)";

// The length test comes first, so an input shorter than the prefix gives false and is not read
// past its end.
bool StartsWith(const std::uint8_t* bytes, std::size_t size, const void* prefix, std::size_t n) {
  return size >= n && std::memcmp(bytes, prefix, n) == 0;
}

bool IsCompound(const std::uint8_t* bytes, std::size_t size) {
  return StartsWith(bytes, size, kCompoundSignature, sizeof kCompoundSignature);
}

// A local header or an end record (an empty archive) at the start.
bool StartsLikeZip(const std::uint8_t* bytes, std::size_t size) {
  return StartsWith(bytes, size, "PK\x03\x04", 4) || StartsWith(bytes, size, "PK\x05\x06", 4);
}

// The temporary file being written, removed when the tool is interrupted.
char g_temporary[PATH_MAX + 32];

// Uses a plain char array and calls such as unlink and raise because a signal handler may not
// touch std::string or the heap. Restoring the default action and raising the signal again lets
// the process end by that signal, which is what its parent then sees.
void RemoveTemporaryAndDie(int signal) {
  if (g_temporary[0] != 0) unlink(g_temporary);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

void WatchTemporary(const std::string& path) {
  // A name that does not fit with its terminating zero is not watched; Discard still removes that
  // file on ordinary failures.
  if (path.size() >= sizeof g_temporary) return;
  std::memcpy(g_temporary, path.c_str(), path.size() + 1);
  struct sigaction action {};
  action.sa_handler = RemoveTemporaryAndDie;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

// An empty first byte is what the handler tests, so clearing it is enough.
void ForgetTemporary() { g_temporary[0] = 0; }

// The mask can be read only by setting it, hence the second call that puts it back. With a mask of
// 022 the result is 0644.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string DescribePackageInput(const std::uint8_t* head, std::size_t headSize,
                                 const std::uint8_t* tail, std::size_t tailSize,
                                 std::uint64_t size) {
  if (size == 0) return "is empty";
  if (IsCompound(head, headSize)) return kCompoundPhrase;
  // Two bytes are enough here: whatever starts with them is left for the filter to judge. The host
  // block check wants a full four-byte signature before it calls an input a package.
  if (StartsWith(head, headSize, "PK", 2)) return "";
  // An archive may follow other bytes; its end record is near its end.
  const std::string_view rest(reinterpret_cast<const char*>(tail), tailSize);
  if (rest.find("PK\x05\x06") != std::string_view::npos) return "";
  return "is not a ZIP archive";
}

std::string DescribeHostBlockInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return "is empty";
  if (StartsLikeZip(bytes, size)) {
    return "is a DOCX package, not a host document block: \"qzdocx import\" converts it into "
           "one, \"qzdocx roundtrip\" converts it into a package again";
  }
  if (IsCompound(bytes, size)) return std::string(kCompoundPhrase) + ", not a host document block";
  return "";
}

std::string DescribeHostBlockFailure(const char* path, const std::vector<std::uint8_t>& bytes,
                                     std::int32_t code) {
  if (code != flt::error::kVersionMismatch || bytes.size() < 2) return "";
  // The version word is stored low byte first: a file starting with "PK" (0x50, 0x4B) gives
  // 0x4B50, reported as 19280.
  const unsigned version = bytes[0] | (bytes[1] << 8u);
  return std::string(path) + " is not a host document block (its version word is " +
         std::to_string(version) + ", not " + std::to_string(hb::kHostVersion) + ")";
}

// The end record of an archive lies within its last 64 KiB and 22 bytes.
constexpr std::size_t kTailBytes = 65536 + 22;

std::string DescribePackageFile(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return "";
  const auto size = static_cast<std::uint64_t>(st.st_size);
  std::uint8_t head[8] = {};
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(std::min<std::uint64_t>(size, kTailBytes)));
  const ssize_t headRead = pread(fd, head, sizeof head, 0);
  // For 100000 bytes the tail is 65558 bytes from offset 34442; a file shorter than kTailBytes is
  // read whole from offset 0. pread leaves the descriptor's position where it was.
  const ssize_t tailRead = pread(fd, tail.data(), tail.size(), static_cast<off_t>(size - tail.size()));
  if (headRead < 0 || tailRead < 0) return "";
  return DescribePackageInput(head, static_cast<std::size_t>(headRead), tail.data(),
                              static_cast<std::size_t>(tailRead), size);
}

std::string DescribePackageBytes(const std::vector<std::uint8_t>& bytes) {
  const std::size_t tail = std::min(bytes.size(), kTailBytes);
  return DescribePackageInput(bytes.data(), std::min<std::size_t>(bytes.size(), 8),
                              bytes.data() + bytes.size() - tail, tail, bytes.size());
}

int ReadInputFile(const char* path, std::vector<std::uint8_t>& out, std::string& detail) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    detail = std::string("cannot open ") + path + ": " + std::strerror(errno);
    return flt::error::kReadError;
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    detail = std::string(path) + " is a directory";
    return flt::error::kBadInput;
  }
  out.clear();
  // The size is just a hint to save reallocations; the loop reads until read returns 0, so a pipe
  // or a file that grows is still taken to its end.
  if (S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      detail = std::string("cannot read ") + path + ": " + std::strerror(errno);
      close(fd);
      return flt::error::kReadError;
    }
    // Neither a package nor a host block can be larger than 32-bit sizes
    // describe; an endless input (a device) stops here.
    if (out.size() + static_cast<std::size_t>(n) > UINT32_MAX) {
      detail = std::string(path) + " is larger than 4 GiB";
      close(fd);
      return flt::error::kOutOfMemory;
    }
    out.insert(out.end(), buffer, buffer + n);
  }
  close(fd);
  return 0;
}

// The export command calls this before it opens its output, so a refused input creates no
// temporary file.
int CheckHostBlockInput(const char* path, const std::vector<std::uint8_t>& bytes,
                        std::string& detail) {
  const std::string phrase = DescribeHostBlockInput(bytes.data(), bytes.size());
  if (phrase.empty()) return 0;
  detail = std::string(path) + " " + phrase;
  return flt::error::kBadInput;
}

COutputFile::~COutputFile() { Discard(); }

// Can be called repeatedly: after Commit, or a first Discard, no descriptor and no temporary name
// are left, and nothing happens.
void COutputFile::Discard() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  if (!m_temporary.empty()) {
    unlink(m_temporary.c_str());
    ForgetTemporary();
    m_temporary.clear();
  }
}

// Takes the error number by value because the close and unlink in Discard may change errno.
// Returns false so that callers can return its result directly.
bool COutputFile::Fail(const char* doing, int error) {
  m_error = std::string("cannot ") + doing + " " + m_path + ": " + std::strerror(error);
  Discard();
  return false;
}

bool COutputFile::Open(const char* path) {
  m_path = path;
  struct stat st {};
  const bool exists = stat(path, &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return Fail("create", EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    // m_temporary stays empty on this path, which tells Commit to close without renaming.
    m_fd = open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
    return m_fd >= 0 || Fail("open", errno);
  }
  // A link to a file is kept: the file it names is replaced.
  m_target = path;
  if (exists) {
    if (char* real = realpath(path, nullptr)) {
      m_target = real;
      std::free(real);
    }
  }
  const std::size_t slash = m_target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : m_target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? m_target : m_target.substr(slash + 1);
  // For "out/a.docx" the pattern is "out/.a.docx.XXXXXX". The same folder keeps both names on one
  // file system, which rename needs.
  std::string temporary = folder + "." + name + ".XXXXXX";
  m_fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (m_fd < 0) return Fail("create", errno);
  m_temporary = temporary;
  WatchTemporary(m_temporary);
  // mkostemp creates the file readable and writable by its owner alone, so the mode is set here:
  // that of the file being replaced, or the usual one for a new file.
  const mode_t mode = exists ? (st.st_mode & 07777) : NewFileMode();
  if (fchmod(m_fd, mode) != 0) return Fail("create", errno);
  return true;
}

bool COutputFile::Write(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  // write may take fewer bytes than asked: if 60 of 100 are taken, the loop goes on with the other
  // 40. A size of 0 succeeds without looking at data, which may then be null.
  while (size > 0) {
    const ssize_t n = write(m_fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail("write", errno);
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool COutputFile::Commit() {
  const int fd = m_fd;
  // Cleared before the close, so that Discard, reached through Fail, does not close the same
  // number twice.
  m_fd = -1;
  // Some write errors show up only at close, so the rename must wait for its success; otherwise an
  // incomplete file could replace a good one.
  if (close(fd) != 0) return Fail("write", errno);
  if (!m_temporary.empty()) {
    if (rename(m_temporary.c_str(), m_target.c_str()) != 0) return Fail("write", errno);
    ForgetTemporary();
    m_temporary.clear();
  }
  return true;
}

int WriteStdout(const std::string& text, std::string& detail) {
  // fwrite may merely fill the buffer, so a full disk can go unnoticed until the flush.
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
    return 0;
  detail = std::string("cannot write standard output: ") + std::strerror(errno);
  return flt::error::kWriteError;
}

HB_FILTER_SETTINGS HostSettings() {
  HB_FILTER_SETTINGS s;
  s.wVersion = hb::kHostVersion;
  s.lPageWidth = 0;
  s.lPageHeight = 0;
  s.sMarginLeft = s.sMarginTop = s.sMarginRight = s.sMarginBottom = -1;
  s.crPage = hb::kColorNone;
  s.dwFlags = hb::kFsTitle | hb::kFsBookmarkFields | hb::kFsBookmarkRanges |
              hb::kFsFieldEvaluation | hb::kFsDocInfo | hb::kFsUserProperties;
  // No field-type list: the filter then keeps every field type it can carry
  // (an empty list would keep none).
  s.pszFieldTypes = 0;
  return s;
}

// The slots hold handles as integers, 0 meaning no block. Each is set to 0 once released, so a
// second call frees nothing twice.
void FreeSettingsBlocks(HB_FILTER_SETTINGS& settings) {
  const auto release = [](ULONGLONG slot) -> ULONGLONG {
    if (slot != 0) QZ_GlobalFree(reinterpret_cast<QZ_HGLOBAL>(static_cast<std::uintptr_t>(slot)));
    return 0;
  };
  settings.hTitle = release(settings.hTitle);
  settings.hDocInfo = release(settings.hDocInfo);
  settings.hUserProperties = release(settings.hUserProperties);
}

}  // namespace qzdocx
