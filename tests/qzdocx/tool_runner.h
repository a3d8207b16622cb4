// Running the qzdocx tool from tests: its exit status and what it printed on
// each stream, with files in a folder of their own.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qztool {

struct ToolRun {
  int status = -1;  // exit status; -1 when the tool did not exit normally
  std::string out;  // standard output (empty when it went to a file)
  std::string err;  // standard error
};

// Runs the tool with the arguments.  Standard output is captured, or goes to
// `stdoutPath` when that is given (a device such as /dev/full).
ToolRun RunTool(const std::vector<std::string>& args, const std::string& stdoutPath = "");

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// A folder removed with everything in it at the end of the test.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  std::string operator/(std::string_view name) const { return (m_path / name).string(); }
  // Names in the folder starting with '.' (left-over temporary files).
  std::vector<std::string> HiddenEntries() const;

 private:
  std::filesystem::path m_path;
};

}  // namespace qztool
