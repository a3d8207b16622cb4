// The command lines of qzdocx: exit status, standard output and standard
// error for help, version, bad command lines, each kind of bad input, and
// outputs that cannot be written; and what is left on disk after a run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/version.h"
#include "support/zip_builder.h"
#include "tool_runner.h"

namespace qztool {
namespace {

namespace fs = std::filesystem;

// What a run leaves at its output path.
enum class Output {
  kUnchecked,
  kAbsent,   // no file (none existed before)
  kKept,     // the file that existed before, unchanged
  kWritten,  // a new, non-empty file
};

struct Case {
  const char* name;
  // Arguments; one starting with '@' names a file in the scratch folder.
  std::vector<std::string> args;
  int status;
  const char* stderrHas;       // "" when standard error must be empty
  const char* stdoutHas;       // "" when standard output must be empty; nullptr: anything
  const char* stdoutTo = "";   // a device to send standard output to
  const char* output = "";     // '@' name of the run's output file
  Output outputState = Output::kUnchecked;
  bool outputExists = false;   // the output file exists (holding "keep") before the run
};

const char kKeep[] = "keep";
const char kNameBoth[] = "\"qzdocx import\" converts it into one, \"qzdocx roundtrip\"";

const Case kCases[] = {
    // Help and version on standard output.
    {"help", {"help"}, 0, "", "usage: qzdocx <command>"},
    {"--help", {"--help"}, 0, "", "  roundtrip IN.docx OUT.docx"},
    {"-h", {"-h"}, 0, "", "commands:"},
    {"version", {"--version"}, 0, "", "qzdocx 24.0.311.500\n"},
    {"info", {"info"}, 0, "", "version1  1800\n"},
    // Bad command lines: the usage on standard error, 64.
    {"no command", {}, 64, "usage: qzdocx", ""},
    {"unknown command", {"nosuchcommand"}, 64, "unknown command \"nosuchcommand\"", ""},
    {"help with more", {"--help", "import"}, 64, "usage: qzdocx", ""},
    {"info with more", {"info", "extra"}, 64, "usage: qzdocx info", ""},
    {"import one path", {"import", "@sample.docx"}, 64, "usage: qzdocx import", ""},
    {"import bad kind", {"import", "--input", "tape", "@sample.docx", "@o.qzh"}, 64,
     "usage: qzdocx import", ""},
    // Bad inputs to import: the filter's code, and what the tool sees.
    {"import directory", {"import", "@dir", "@o.qzh"}, 1, "dir is a directory", "", "", "@o.qzh",
     Output::kAbsent},
    {"import empty", {"import", "@empty.docx", "@o.qzh"}, 1,
     "result 1 (bad or missing input): ", "", "", "@o.qzh", Output::kAbsent},
    {"import empty in memory", {"import", "--input", "memory", "@empty.docx", "@o.qzh"}, 1,
     "empty.docx is empty", "", "", "@o.qzh", Output::kAbsent},
    {"import text", {"import", "@text.docx", "@o.qzh"}, 1, "text.docx is not a ZIP archive", "",
     "", "@o.qzh", Output::kAbsent},
    {"import compound file", {"import", "--input", "global", "@ole.docx", "@o.qzh"}, 1,
     "ole.docx is an OLE compound file (password-protected or a legacy binary document)", "", "",
     "@o.qzh", Output::kAbsent},
    {"import archive without document", {"import", "@other.zip", "@o.qzh"}, 1,
     "import: result 1 (bad or missing input)\n", "", "", "@o.qzh", Output::kAbsent},
    {"import missing", {"import", "@missing.docx", "@o.qzh"}, 4,
     "cannot open " /* path */, "", "", "@o.qzh", Output::kAbsent},
    {"roundtrip text", {"roundtrip", "@text.docx", "@o.docx"}, 1,
     "text.docx is not a ZIP archive", "", "", "@o.docx", Output::kAbsent},
    // A package given where a host block is read.
    {"text of a package", {"text", "@sample.docx"}, 1, kNameBoth, ""},
    {"dump of a package", {"dump", "@sample.docx"}, 1, kNameBoth, ""},
    {"export of a package", {"export", "@sample.docx", "@o.docx"}, 1, kNameBoth, "", "",
     "@o.docx", Output::kAbsent},
    {"text of a compound file", {"text", "@ole.docx"}, 1,
     "password-protected or a legacy binary document), not a host document block", ""},
    {"dump of an empty file", {"dump", "@empty.docx"}, 1, "empty.docx is empty", ""},
    {"text of text", {"text", "@text.docx"}, 10,
     "is not a host document block (its version word is 25960, not 1800)", ""},
    // The header is checked before anything is printed.
    {"dump of another version", {"dump", "@v1700.qzh"}, 10,
     "result 10 (host interface version mismatch)", ""},
    {"export of another version", {"export", "@v1700.qzh", "@o.docx"}, 10,
     "its version word is 1700", "", "", "@o.docx", Output::kAbsent},
    // Outputs that cannot be written: 5.
    {"import unwritable", {"import", "@sample.docx", "/nonexistent-folder/o.qzh"}, 5,
     "cannot create /nonexistent-folder/o.qzh: No such file or directory", ""},
    {"export unwritable", {"export", "@block.qzh", "/nonexistent-folder/o.docx"}, 5,
     "cannot create /nonexistent-folder/o.docx", ""},
    {"roundtrip to a folder", {"roundtrip", "@sample.docx", "@dir"}, 5, "Is a directory", ""},
    {"import to a full device", {"import", "@sample.docx", "/dev/full"}, 5,
     "cannot write /dev/full: No space left on device", ""},
    {"export to a full device", {"export", "@block.qzh", "/dev/full"}, 5,
     "result 5 (write error or no output target): cannot write /dev/full", ""},
    {"roundtrip to a full device", {"roundtrip", "@sample.docx", "/dev/full"}, 5,
     "No space left on device", ""},
    {"text to a full device", {"text", "@block.qzh"}, 5,
     "text: result 5 (write error or no output target): cannot write standard output: No space "
     "left on device",
     nullptr, "/dev/full"},
    {"dump to a full device", {"dump", "@block.qzh"}, 5, "dump: result 5", nullptr, "/dev/full"},
    {"info to a full device", {"info"}, 5, "cannot write standard output", nullptr, "/dev/full"},
    {"help to a full device", {"--help"}, 5, "cannot write standard output", nullptr,
     "/dev/full"},
    // A failed run keeps the file that was there; a good one replaces it.
    {"failed import keeps", {"import", "@text.docx", "@kept.qzh"}, 1, "not a ZIP archive", "", "",
     "@kept.qzh", Output::kKept, true},
    {"failed export keeps", {"export", "@v1700.qzh", "@kept.docx"}, 10, "result 10", "", "",
     "@kept.docx", Output::kKept, true},
    {"failed roundtrip keeps", {"roundtrip", "@ole.docx", "@kept.docx"}, 1, "OLE compound file",
     "", "", "@kept.docx", Output::kKept, true},
    {"import replaces", {"import", "@sample.docx", "@new.qzh"}, 0, "", "", "", "@new.qzh",
     Output::kWritten, true},
    {"export replaces", {"export", "@block.qzh", "@new.docx"}, 0, "", "", "", "@new.docx",
     Output::kWritten, true},
    {"roundtrip writes", {"roundtrip", "@sample.docx", "@rt.docx"}, 0, "", "", "", "@rt.docx",
     Output::kWritten},
    {"import to a null device", {"import", "@sample.docx", "/dev/null"}, 0, "", ""},
    {"text of the block", {"text", "@block.qzh"}, 0, "", "Field notes from the harbour\n"},
    {"dump of the block", {"dump", "--canonical", "@block.qzh"}, 0, "", "host-document size="},
};

class ToolCommandLines : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new ScratchFolder("tool_lines");
    const ScratchFolder& f = *folder_;
    fs::copy_file(fs::path(QZ_SOURCE_DIR) / "samples" / "sample.docx", f / "sample.docx");
    WriteFile(f / "empty.docx", "");
    WriteFile(f / "text.docx", "hello, this is no package\n");
    std::string compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    compound.resize(1536, '\0');
    WriteFile(f / "ole.docx", compound);
    fs::create_directory(f / "dir");
    qztest::ZipBuilder other;
    other.Add("notes.txt", "a ZIP archive, but no document in it");
    const std::vector<std::uint8_t> zip = other.Build();
    WriteFile(f / "other.zip", std::string(zip.begin(), zip.end()));
    const ToolRun made = RunTool({"import", f / "sample.docx", f / "block.qzh"});
    ASSERT_EQ(made.status, 0) << made.err;
    std::string block = ReadFile(f / "block.qzh");
    ASSERT_GT(block.size(), 2u);
    block[0] = static_cast<char>(1700 & 0xFF);
    block[1] = static_cast<char>(1700 >> 8);
    WriteFile(f / "v1700.qzh", block);
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static std::string Resolve(const std::string& arg) {
    return !arg.empty() && arg[0] == '@' ? *folder_ / arg.substr(1) : arg;
  }

  static ScratchFolder* folder_;
};

ScratchFolder* ToolCommandLines::folder_ = nullptr;

TEST_F(ToolCommandLines, StatusAndStreams) {
  ASSERT_STREQ(plat::kModuleFileVersionText, "24.0.311.500");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(Resolve(a));
    const std::string output = *c.output ? Resolve(c.output) : "";
    if (!output.empty()) {
      fs::remove(output);
      if (c.outputExists) WriteFile(output, kKeep);
    }
    const ToolRun r = RunTool(args, c.stdoutTo);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (*c.stderrHas == 0) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.stderrHas), std::string::npos) << r.err;
      // One line that names the code, or the usage.
      EXPECT_TRUE(r.err.find("usage") != std::string::npos ||
                  r.err.find('\n') == r.err.size() - 1)
          << r.err;
    }
    if (c.stdoutHas != nullptr && *c.stdoutHas == 0) {
      EXPECT_EQ(r.out, "");
    } else if (c.stdoutHas != nullptr) {
      EXPECT_NE(r.out.find(c.stdoutHas), std::string::npos) << r.out;
    }
    switch (c.outputState) {
      case Output::kUnchecked: break;
      case Output::kAbsent: EXPECT_FALSE(fs::exists(output)); break;
      case Output::kKept: EXPECT_EQ(ReadFile(output), kKeep); break;
      case Output::kWritten: {
        const std::string bytes = ReadFile(output);
        EXPECT_GT(bytes.size(), 100u);
        EXPECT_NE(bytes, kKeep);
        break;
      }
    }
    EXPECT_EQ(folder_->HiddenEntries(), std::vector<std::string>{}) << "temporary files left";
  }
}

// A replaced file keeps its permissions; a new one gets those of the umask.
TEST_F(ToolCommandLines, ReplacedFileKeepsItsMode) {
  const std::string path = *folder_ / "mode.qzh";
  WriteFile(path, kKeep);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(RunTool({"import", *folder_ / "sample.docx", path}).status, 0);
  EXPECT_EQ(fs::status(path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_NE(ReadFile(path), kKeep);
  // Through a link the file it names is replaced and the link stays.
  const std::string link = *folder_ / "link.qzh";
  fs::remove(link);
  fs::create_symlink(path, link);
  WriteFile(path, kKeep);
  ASSERT_EQ(RunTool({"import", *folder_ / "sample.docx", link}).status, 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_NE(ReadFile(path), kKeep);
}

TEST(Tool, InfoPrintsTheRecordFieldByField) {
  const ToolRun r = RunTool({"info"});
  EXPECT_EQ(r.status, 0);
  for (const char* line : {"size      56\n", "version1  1800\n", "version2  1800\n",
                           "fixed1    1\n", "fixed2    4\n", "fixed3    0\n", "fixed4    127\n",
                           "fixed5    33\n", "fixed6    300\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "in:\n" << r.out;
  }
}

TEST(Tool, BadCommandLinesGiveUsage) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"nosuchcommand"}, {"info", "extra"}}) {
    const ToolRun r = RunTool(args);
    EXPECT_EQ(r.status, 64) << args.size();
    EXPECT_NE(r.err.find("usage"), std::string::npos) << args.size();
  }
  const ToolRun help = RunTool({"help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("info"), std::string::npos);
}

}  // namespace
}  // namespace qztool
