/*
 * Starts the tool as a child process with its standard streams redirected, waits for it to end,
 * then collects the exit status and the captured text. Because captured streams go to files rather
 * than pipes, the parent can wait first and read afterwards without a large output stalling the
 * child. The remaining helpers read and write whole files and manage a directory named after the
 * test and process id.
 */
#include "tool_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace qztool {
namespace {

std::string Slurp(int fd) {
  std::string text;
  // The child wrote through a duplicate of this descriptor and so moved the shared offset; without
  // the rewind the read would start at the end.
  lseek(fd, 0, SEEK_SET);
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  return text;
}

// An unnamed temporary file for one stream of the child.
int StreamFile() {
  char name[] = "/tmp/qz_tool_stream_XXXXXX";
  const int fd = mkstemp(name);
  // The unlinked file lives until its last descriptor closes, so no cleanup is needed.
  if (fd >= 0) unlink(name);
  return fd;
}

}  // namespace

ToolRun RunTool(const std::vector<std::string>& args, const std::string& stdoutPath) {
  ToolRun run;
  const int outFd = stdoutPath.empty() ? StreamFile() : open(stdoutPath.c_str(), O_WRONLY);
  const int errFd = StreamFile();
  if (outFd < 0 || errFd < 0) return run;
  std::vector<std::string> argv{QZ_TOOL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  // These pointers borrow from argv, which must not change before execv.
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(outFd, 1);
    dup2(errFd, 2);
    execv(QZ_TOOL_PATH, pointers.data());
    // Reached only when execv fails; _exit skips flushing stdio buffers copied from the parent.
    _exit(127);
  }
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  if (stdoutPath.empty()) run.out = Slurp(outFd);
  run.err = Slurp(errFd);
  close(outFd);
  close(errFd);
  return run;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ScratchFolder::ScratchFolder(const std::string& name)
    : m_path(std::filesystem::temp_directory_path() /
             ("qz_" + name + "_" + std::to_string(getpid()))) {
  std::filesystem::remove_all(m_path);
  std::filesystem::create_directories(m_path);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

std::vector<std::string> ScratchFolder::HiddenEntries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(m_path)) {
    const std::string name = entry.path().filename().string();
    if (!name.empty() && name[0] == '.') names.push_back(name);
  }
  return names;
}

}  // namespace qztool
