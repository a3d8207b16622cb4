// qzdocx import with each kind of input.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "import_fixture.h"

namespace qzimport {
namespace {

// Runs the command-line tool's import command as a child process and compares exit codes across
// input kinds. WriteTemp puts a good and a bad package in the test's temporary folder, and RunTool
// passes their paths through the shell, so paths must not contain spaces.
std::string WriteTemp(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

int RunTool(const std::string& arguments) {
  const std::string command = std::string(QZ_TOOL_PATH) + " import " + arguments + " 2>/dev/null";
  const int status = std::system(command.c_str());
  // A tool that did not exit normally gives -1, which no exit status can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ImportTool, EveryInputKindReachesTheFilter) {
  PartMap noTypes = MinimalParts();
  noTypes.erase("[Content_Types].xml");
  const std::string good = WriteTemp("qz_tool_good.docx", BuildPackage(MinimalParts()));
  const std::string bad = WriteTemp("qz_tool_bad.docx", BuildPackage(noTypes));
  const std::string out = ::testing::TempDir() + "qz_tool_out.qzh";

  const int fileCode = RunTool(good + " " + out);
  // The good package's code is not fixed here, only kept apart from those for a refused package, a
  // missing input and wrong arguments.
  EXPECT_NE(fileCode, 1);
  EXPECT_NE(fileCode, 4);
  EXPECT_NE(fileCode, 64);
  for (const char* kind : {"file", "memory", "global"}) {
    const std::string option = std::string("--input ") + kind + " ";
    EXPECT_EQ(RunTool(option + bad + " " + out), 1) << kind;
    EXPECT_EQ(RunTool(option + good + " " + out), fileCode) << kind;
  }
  EXPECT_EQ(RunTool("--input tape " + good + " " + out), 64);
  EXPECT_EQ(RunTool(good), 64);
  EXPECT_EQ(RunTool(::testing::TempDir() + "qz_missing.docx " + out), 4);
}

}  // namespace
}  // namespace qzimport
