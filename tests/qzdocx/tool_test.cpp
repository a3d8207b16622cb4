#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct ToolResult {
  int status = -1;
  std::string out;
};

// Runs the tool with the arguments; standard error goes to standard output.
ToolResult RunTool(const std::string& args) {
  ToolResult r;
  const std::string cmd = std::string(QZ_TOOL_PATH) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

TEST(Tool, InfoPrintsTheRecordFieldByField) {
  const ToolResult r = RunTool("info");
  EXPECT_EQ(r.status, 0);
  for (const char* line : {"size      56\n", "version1  1800\n", "version2  1800\n",
                           "fixed1    1\n", "fixed2    4\n", "fixed3    0\n", "fixed4    127\n",
                           "fixed5    33\n", "fixed6    300\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "in:\n" << r.out;
  }
}

TEST(Tool, BadCommandLinesGiveUsage) {
  for (const char* args : {"", "nosuchcommand", "info extra"}) {
    const ToolResult r = RunTool(args);
    EXPECT_EQ(r.status, 64) << args;
    EXPECT_NE(r.out.find("usage"), std::string::npos) << args;
  }
  const ToolResult help = RunTool("help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("info"), std::string::npos);
}

}  // namespace
