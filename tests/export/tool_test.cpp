// qzdocx export: a host block file in, a package file out.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "package/zip.h"
#include "support/host_block_builder.h"

// Runs the built command line tool through the shell and checks its exit status and the files it
// leaves. The first case writes a host block built in memory, exports it and opens the result as a
// zip package, then repeats the run with a damaged block that must end in an error code. The
// second sends a corpus package through the roundtrip command and looks for two of its parts. File
// names carry the process id, so test processes running side by side do not share files.
TEST(ExportTool, ExportCommandWritesAPackage) {
  const std::string dir = "/tmp/qzexp_tool_" + std::to_string(getpid());
  ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
  const std::vector<BYTE> block = testhb::BuildDocument(testhb::SampleDocument()).bytes;
  {
    // The inner scope closes the stream, which flushes the block to disk before the tool reads it.
    std::ofstream out(dir + "/in.qzh", std::ios::binary);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
  }
  const std::string tool = QZ_TOOL_PATH;
  EXPECT_EQ(std::system((tool + " export " + dir + "/in.qzh " + dir + "/out.docx").c_str()), 0);
  std::ifstream in(dir + "/out.docx", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ZipPackage zip;
  EXPECT_TRUE(zip.Open(bytes.data(), bytes.size()));
  Part p;
  EXPECT_TRUE(zip.FindPartUtf8("word/document.xml", p));
  // A block with a bad version: the filter's code is the exit status.
  std::vector<BYTE> bad = block;
  bad[0] = 0x07;  // 1799 -> another version
  {
    std::ofstream out(dir + "/bad.qzh", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
  }
  const int status = std::system((tool + " export " + dir + "/bad.qzh " + dir + "/bad.docx 2>/dev/null").c_str());
  // system() gives back a wait status, not the exit code, so WEXITSTATUS means something only
  // after a normal exit.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 10);
  std::system(("rm -rf " + dir).c_str());
}

TEST(ExportTool, RoundTripCommand) {
  const std::string package = std::string(QZ_CORPUS_DIR) + "/pandoc/docx/headers.docx";
  // Without a readable corpus the test is skipped, not failed.
  if (access(package.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus package " << package;
  const std::string out = "/tmp/qzexp_rt_" + std::to_string(getpid()) + ".docx";
  EXPECT_EQ(std::system((std::string(QZ_TOOL_PATH) + " roundtrip " + package + " " + out).c_str()), 0);
  std::ifstream in(out, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The bytes are in memory by now, and removing the file before the ASSERT below means an early
  // return leaves nothing behind.
  std::remove(out.c_str());
  ZipPackage zip;
  ASSERT_TRUE(zip.Open(bytes.data(), bytes.size()));
  Part p;
  EXPECT_TRUE(zip.FindPartUtf8("word/document.xml", p));
  EXPECT_TRUE(zip.FindPartUtf8("word/fontTable.xml", p));
}
