// The installed library as a host uses it: installed into a fresh prefix,
// a small C program (host.c) built against it with pkg-config and with
// CMake's find_package converts the sample document, and the library exports
// the public entry points only.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The status is -1 when the command could not be started or did not exit by itself, for example
// when a signal ended it, so a comparison with 0 fails in those cases too.
struct Shell {
  int status = -1;
  std::string out;  // standard output and standard error
};

// Runs the command through the shell and collects its output until end of file. The redirection is
// appended to the text, so it applies to the last command of the string.
Shell Sh(const std::string& command) {
  Shell r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // The pipe is read to its end before pclose waits for the child; a child with more output than
  // the pipe holds would otherwise be cut off.
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Single quotes keep spaces and dollar signs in a path from the shell. A path with a single quote
// in it would end the quoting early, so the directories used here must not have one.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, which the callers' comparisons then report.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class InstalledLibrary : public ::testing::Test {
 protected:
  // Each test gets its own installation. The tools are looked for before root_ is set, so a
  // skipped test leaves TearDown nothing to remove.
  void SetUp() override {
    for (const char* tool : {"pkg-config", "nm", "readelf"}) {
      if (Sh(std::string("command -v ") + tool).status != 0) GTEST_SKIP() << "no " << tool;
    }
    // The process id keeps test processes that run side by side out of each other's directory.
    root_ = fs::temp_directory_path() / ("qz_install_" + std::to_string(getpid()));
    // An earlier process with the same id may have left its files; stale ones could hide a file
    // that the install no longer writes.
    fs::remove_all(root_);
    prefix_ = root_ / "prefix";
    const Shell install =
        Sh(Quote(QZ_CMAKE) + " --install " + Quote(QZ_BINARY_DIR) + " --prefix " + Quote(prefix_));
    ASSERT_EQ(install.status, 0) << install.out;
    // The library directory differs between systems (lib, lib64, lib/x86_64-linux-gnu), so it is
    // derived from the place of the .pc file: prefix/lib64/pkgconfig/qzdocx.pc gives prefix/lib64
    // after two steps up.
    for (const auto& entry : fs::recursive_directory_iterator(prefix_)) {
      if (entry.path().filename() == "qzdocx.pc") libdir_ = entry.path().parent_path().parent_path();
    }
    ASSERT_FALSE(libdir_.empty()) << "no qzdocx.pc installed";
  }
  // GoogleTest calls this after a failed or skipped SetUp as well, hence the check for an empty
  // root_. The error_code overload keeps a failed removal from throwing.
  void TearDown() override {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }

  // Runs a built host over the sample and checks that its package converts
  // back with the installed tool to the sample's text.
  void ConvertSample(const fs::path& host, const std::string& name) {
    const fs::path sample = fs::path(QZ_SOURCE_DIR) / "samples" / "sample.docx";
    const fs::path package = root_ / (name + ".docx");
    const Shell run = Sh(Quote(host) + " " + Quote(sample) + " " + Quote(package));
    // A failed ASSERT leaves this helper but not the test that called it, so the callers make it
    // their last step.
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("host document block: "), std::string::npos) << run.out;
    // A .docx is a ZIP archive and starts with the signature of a local file header. An empty or
    // missing package gives a shorter string and fails here without an exception.
    EXPECT_EQ(ReadText(package).substr(0, 4), std::string("PK\x03\x04", 4));
    const fs::path tool = prefix_ / "bin" / "qzdocx";
    const fs::path block = root_ / (name + ".qzh");
    // The way back goes through the installed tool in two steps, package to block and block to
    // text, so host and tool have to agree on the format.
    ASSERT_EQ(Sh(Quote(tool) + " import " + Quote(package) + " " + Quote(block)).status, 0);
    const Shell text = Sh(Quote(tool) + " text " + Quote(block));
    EXPECT_EQ(text.status, 0);
    // 29 is the length of the first line with its newline: 28 characters and one. The rest of the
    // text is left open.
    EXPECT_EQ(text.out.substr(0, 29), "Field notes from the harbour\n") << text.out;
  }

  fs::path root_, prefix_, libdir_;
};

TEST_F(InstalledLibrary, InstallsHeaderToolPackageFiles) {
  for (const fs::path& p :
       {prefix_ / "include" / "qzdocx.h", prefix_ / "bin" / "qzdocx",
        libdir_ / "libqzdocx.so.1", libdir_ / "libqzdocx.so", libdir_ / "pkgconfig" / "qzdocx.pc",
        libdir_ / "cmake" / "qzdocx" / "qzdocxConfig.cmake",
        libdir_ / "cmake" / "qzdocx" / "qzdocxConfigVersion.cmake"}) {
    EXPECT_TRUE(fs::exists(p)) << p;
  }
  std::set<std::string> programs;
  for (const auto& entry : fs::directory_iterator(prefix_ / "bin")) {
    programs.insert(entry.path().filename().string());
  }
  // Comparing whole sets also catches an additional program that slipped into the install rules.
  EXPECT_EQ(programs, std::set<std::string>{"qzdocx"});
  const Shell version = Sh(Quote(prefix_ / "bin" / "qzdocx") + " --version");
  // The whole output is compared, so a warning on standard error fails this as well.
  EXPECT_EQ(version.out, "qzdocx 24.0.311.500\n");
  // Directories in PKG_CONFIG_PATH are searched before the default ones, so a copy installed on
  // the system does not answer instead.
  const Shell pc = Sh("PKG_CONFIG_PATH=" + Quote(libdir_ / "pkgconfig") +
                       " pkg-config --modversion qzdocx");
  EXPECT_EQ(pc.out, "24.0.311.500\n");
}

TEST_F(InstalledLibrary, ExportsOnlyTheEntryPointsUnderItsSoname) {
  const fs::path library = libdir_ / "libqzdocx.so.1";
  const Shell soname = Sh("readelf -d " + Quote(library));
  EXPECT_NE(soname.out.find("Library soname: [libqzdocx.so.1]"), std::string::npos)
      << soname.out;
  // The dynamic table is what a host can link to, and --defined-only leaves out the symbols the
  // library itself imports.
  const Shell nm = Sh("nm -D --defined-only " + Quote(library));
  ASSERT_EQ(nm.status, 0) << nm.out;
  std::set<std::string> exported;
  std::istringstream lines(nm.out);
  std::string line;
  // A line reads like "0000000000001139 T QZ_Import@@VERSION": address, type, name. Cutting at the
  // first @ leaves QZ_Import; a name without a version stays whole, because find then returns
  // npos.
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string address, type, name;
    fields >> address >> type >> name;
    if (type == "A") continue;  // the version node itself
    exported.insert(name.substr(0, name.find('@')));
  }
  const std::set<std::string> expected = {"GetFilterInfo",  "QZ_Export",       "QZ_GlobalAlloc",
                                          "QZ_GlobalFree",  "QZ_GlobalLock",   "QZ_GlobalSize",
                                          "QZ_GlobalUnlock", "QZ_Import"};
  EXPECT_EQ(exported, expected) << nm.out;
}

TEST_F(InstalledLibrary, CHostBuildsWithPkgConfig) {
  const Shell flags = Sh("PKG_CONFIG_PATH=" + Quote(libdir_ / "pkgconfig") +
                          " pkg-config --cflags --libs qzdocx");
  ASSERT_EQ(flags.status, 0) << flags.out;
  // A newline left at the end would finish the shell command before the -rpath option that is
  // appended below.
  std::string cflags = flags.out;
  while (!cflags.empty() && (cflags.back() == '\n' || cflags.back() == ' ')) cflags.pop_back();
  EXPECT_NE(cflags.find("-lqzdocx"), std::string::npos) << cflags;
  const fs::path host = root_ / "host_pc";
  // With -Werror and -pedantic a warning from the installed header fails the build. The library
  // flags follow host.c because a linker may drop a library named before the objects that need it,
  // and the rpath lets the host find the library at run time.
  const Shell build = Sh(std::string(QZ_C_COMPILER) + " -Wall -Wextra -Werror -pedantic " +
                          QZ_HOST_FLAGS + " " +
                          Quote(fs::path(QZ_SOURCE_DIR) / "tests" / "install" / "host.c") +
                          " -o " + Quote(host) + " " + cflags + " -Wl,-rpath," +
                          Quote(libdir_));
  ASSERT_EQ(build.status, 0) << build.out;
  // The linker copies the soname into the host, so it must ask for libqzdocx.so.1 although
  // -lqzdocx was resolved through libqzdocx.so.
  const Shell needed = Sh("readelf -d " + Quote(host));
  EXPECT_NE(needed.out.find("Shared library: [libqzdocx.so.1]"), std::string::npos) << needed.out;
  ConvertSample(host, "pkg");
}

TEST_F(InstalledLibrary, CHostBuildsWithFindPackage) {
  const fs::path build = root_ / "cmake_host";
  // CMAKE_PREFIX_PATH leads find_package to the fresh prefix. The double quotes keep flags with
  // spaces in them together as one argument.
  const Shell configure =
      Sh(Quote(QZ_CMAKE) + " -S " +
         Quote(fs::path(QZ_SOURCE_DIR) / "tests" / "install" / "cmake_host") + " -B " +
         Quote(build) + " -G Ninja -DCMAKE_C_COMPILER=" + Quote(QZ_C_COMPILER) +
         " -DCMAKE_PREFIX_PATH=" + Quote(prefix_) + " \"-DCMAKE_C_FLAGS=" + QZ_HOST_FLAGS + "\"");
  ASSERT_EQ(configure.status, 0) << configure.out;
  const Shell made = Sh(Quote(QZ_CMAKE) + " --build " + Quote(build));
  ASSERT_EQ(made.status, 0) << made.out;
  ConvertSample(build / "host", "cmake");
}

// The README shows the program the tests build.
TEST(InstalledLibraryReadme, ShowsTheHostTheTestsBuild) {
  const std::string readme = ReadText(fs::path(QZ_SOURCE_DIR) / "README.md");
  const std::size_t start = readme.find("```c\n");
  ASSERT_NE(start, std::string::npos);
  // The 5 is the length of the opening fence with its newline. With start at 100 and end at 400
  // the program is the 295 characters from 105 on.
  const std::size_t end = readme.find("```\n", start + 5);
  ASSERT_NE(end, std::string::npos);
  const std::string shown = readme.substr(start + 5, end - start - 5);
  const std::string host = ReadText(fs::path(QZ_SOURCE_DIR) / "tests" / "install" / "host.c");
  // Text in host.c before its first #define is not part of the comparison; from there on README
  // and file must agree byte for byte.
  const std::size_t code = host.find("#define");
  ASSERT_NE(code, std::string::npos);
  EXPECT_EQ(shown, host.substr(code));
}

}  // namespace
