// qzdocx: command-line host of the filter.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "include/qzdocx.h"
#include "platform/version.h"
#include "runtime/attach.h"
#include "runtime/error.h"
#include "tools/qzdocx/commands.h"

namespace qzdocx {
namespace {

// PrintUsage lists the commands in this order, and main runs the entry whose name equals argv[1]
// exactly. An empty usage string, as for info, marks a command without arguments.
const Command kCommands[] = {
    {"info", CmdInfo, "", "print the filter information record"},
    {"import", CmdImport, "[--input file|memory|global] IN.docx OUT.qzh",
     "convert a package into a host document block"},
    {"export", CmdExport, "IN.qzh OUT.docx", "convert a host document block into a package"},
    {"roundtrip", CmdRoundTrip, "IN.docx OUT.docx",
     "import a package and export the result, in memory"},
    {"dump", CmdDump, "[--canonical] FILE",
     "print a host document block record by record"},
    {"text", CmdText, "FILE", "print the main story of a host document block as text"},
};

void PrintUsage(std::FILE* to) {
  std::fprintf(to, "usage: qzdocx <command> [arguments]\n       qzdocx --help | --version\n"
                   "commands:\n");
  for (const Command& c : kCommands) {
    // The separating space depends on a non-empty usage text, so info is printed without a
    // trailing blank.
    std::fprintf(to, "  %s%s%s\n      %s\n", c.name, *c.usage ? " " : "", c.usage, c.help);
  }
}

int Usage() {
  PrintUsage(stderr);
  return kUsageError;
}

bool IsHelp(const char* arg) {
  return std::strcmp(arg, "help") == 0 || std::strcmp(arg, "--help") == 0 ||
         std::strcmp(arg, "-h") == 0;
}

// A command succeeds only when what it printed reached standard output.
int Flushed(const char* what, int status) {
  // A failing command keeps its own status and is not flushed here. After a success, fflush pushes
  // out what is still buffered and ferror catches a write that failed earlier, so a full disk does
  // not end in status 0.
  if (status != 0 || (std::fflush(stdout) == 0 && std::ferror(stdout) == 0)) return status;
  return ReportResult(what, flt::error::kWriteError,
                      std::string("cannot write standard output: ") + std::strerror(errno));
}

}  // namespace

// Prints nothing for code 0 and returns the code as the exit status, so a command can end with one
// call for both outcomes.
int ReportResult(const char* what, std::int32_t code, const std::string& detail) {
  if (code != 0) {
    std::fprintf(stderr, "qzdocx: %s: result %d (%s)%s%s\n", what, static_cast<int>(code),
                 flt::error::ResultCodeMeaning(code), detail.empty() ? "" : ": ", detail.c_str());
  }
  return static_cast<int>(code);
}

int CmdInfo(int argc, char**) {
  if (argc != 0) {
    std::fprintf(stderr, "usage: qzdocx info\n");
    return kUsageError;
  }
  FR_FILTER_INFO info;
  // The size is filled in before the call, so the record already states its own length when the
  // filter receives it.
  info.size = sizeof info;
  GetFilterInfo(&info);
  std::printf("size      %u\n", static_cast<unsigned>(info.size));
  std::printf("version1  %u\n", static_cast<unsigned>(info.version1));
  std::printf("version2  %u\n", static_cast<unsigned>(info.version2));
  std::printf("fixed1    %u\n", static_cast<unsigned>(info.fixed1));
  std::printf("fixed2    %u\n", static_cast<unsigned>(info.fixed2));
  std::printf("fixed3    %u\n", static_cast<unsigned>(info.fixed3));
  std::printf("fixed4    %u\n", static_cast<unsigned>(info.fixed4));
  std::printf("fixed5    %u\n", static_cast<unsigned>(info.fixed5));
  std::printf("fixed6    %u\n", static_cast<unsigned>(info.fixed6));
  return 0;
}

}  // namespace qzdocx

namespace {
// The tool links the library statically: it attaches and detaches as the
// loader does for the shared library.
struct Attachment {
  // ok keeps the attach result, which a constructor cannot return; main tests it before running a
  // command.
  Attachment() : ok(OnProcessAttach(nullptr)) {}
  ~Attachment() { OnProcessDetach(); }
  bool ok;
};
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return qzdocx::Usage();
  if (qzdocx::IsHelp(argv[1])) {
    if (argc != 2) return qzdocx::Usage();
    qzdocx::PrintUsage(stdout);
    return qzdocx::Flushed("help", 0);
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    if (argc != 2) return qzdocx::Usage();
    std::printf("qzdocx %s\n", plat::kModuleFileVersionText);
    return qzdocx::Flushed("version", 0);
  }
  // Built after the help and version branches, which therefore run without attaching the library.
  // It lives until main returns, so the detach follows the command and its flush.
  Attachment attachment;
  if (!attachment.ok) return qzdocx::ReportResult("attach", flt::error::kGeneralFailure);
  for (const qzdocx::Command& c : qzdocx::kCommands) {
    // The command sees the arguments after its name: "qzdocx text a.qzh" gives it argc 1 and
    // argv[0] "a.qzh".
    if (std::strcmp(argv[1], c.name) == 0) return qzdocx::Flushed(c.name, c.run(argc - 2, argv + 2));
  }
  std::fprintf(stderr, "qzdocx: unknown command \"%s\"\n", argv[1]);
  return qzdocx::Usage();
}
