// What the qzdocx commands share: reading an input file with what the tool
// can tell about it by itself, writing an output file so that it appears
// only when complete, writing to standard output, and the settings record the
// tool passes as a host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hostdoc/records.h"

namespace qzdocx {

// What the first bytes of an input say about it, as a phrase that follows
// the file's name ("is empty", "is not a ZIP archive", ...); empty when the
// bytes look like what the command reads.  `head` holds the first bytes (up
// to 8), `tail` the last ones (up to 64 KiB plus the end record), `size` the
// whole size.
std::string DescribePackageInput(const std::uint8_t* head, std::size_t headSize,
                                 const std::uint8_t* tail, std::size_t tailSize,
                                 std::uint64_t size);
std::string DescribeHostBlockInput(const std::uint8_t* bytes, std::size_t size);
// The same phrase, with the file's name, for a package in memory or an open
// file; an open file that is not a regular file gives nothing (its bytes
// cannot be read twice).
std::string DescribePackageBytes(const std::vector<std::uint8_t>& bytes);
std::string DescribePackageFile(int fd);
// For a host block the filter or the reader refused with `code`: says what
// the first word was when the code is the version mismatch; empty otherwise.
std::string DescribeHostBlockFailure(const char* path, const std::vector<std::uint8_t>& bytes,
                                     std::int32_t code);

// The helpers below return a result code (0 on success) and set `detail` to
// what went wrong, for the command's one line on standard error.

// Reads the whole file: a directory gives 1, more than 4 GiB 3 (the filter's
// code for a package that large), anything else that cannot be read 4.
int ReadInputFile(const char* path, std::vector<std::uint8_t>& out, std::string& detail);

// Checks that a file read for text, dump or export holds a host document
// block as far as the tool can tell (not empty, no package, no compound
// file); 1 otherwise.
int CheckHostBlockInput(const char* path, const std::vector<std::uint8_t>& bytes,
                        std::string& detail);

// An output file that appears only when complete.  A regular file (or a
// name that does not exist yet) is written as a temporary file beside it and
// renamed over it by Commit, so a failed run leaves an existing file as it
// was and a new one absent.  Anything else (a device such as /dev/null, a
// pipe) is written directly.
class COutputFile {
 public:
  COutputFile() = default;
  COutputFile(const COutputFile&) = delete;
  COutputFile& operator=(const COutputFile&) = delete;
  ~COutputFile();  // removes the temporary file unless committed

  // Each step returns false on failure, with Error() saying why; the
  // temporary file is then removed.
  bool Open(const char* path);
  int Fd() const { return m_fd; }
  bool Write(const void* data, std::size_t size);
  // Closes the file and puts it in place.
  bool Commit();
  const std::string& Error() const { return m_error; }

 private:
  void Discard();
  bool Fail(const char* doing, int error);

  std::string m_error;
  std::string m_path;       // as the user gave it
  std::string m_target;     // what the rename replaces (links resolved)
  std::string m_temporary;  // empty when writing directly
  int m_fd = -1;
};

// Writes to standard output and flushes it: 0, or 5 when that fails.
int WriteStdout(const std::string& text, std::string& detail);

// The settings record of a host that keeps everything the filter can carry:
// the title, bookmarks as fields and as ranges, fields with every type the
// filter keeps, the document information and the user-defined properties.
// Page values are left for the document's own (width 0, margins -1, no page
// colour).
HB_FILTER_SETTINGS HostSettings();
// Frees the blocks an import wrote into the record (title, document
// information, user-defined properties) and clears their slots, as a host
// does once it has used them.
void FreeSettingsBlocks(HB_FILTER_SETTINGS& settings);

}  // namespace qzdocx
