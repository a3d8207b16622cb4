// Commands of the qzdocx tool.  A command receives the arguments after its
// name and returns the process exit status: the filter's result code (0 on
// success), or kUsageError for a bad command line.
//
// To add a command: declare its function here, define it in its own .cpp in
// this folder, and add one line to the table in main.cpp.
#pragma once

#include <cstdint>
#include <string>

namespace qzdocx {

inline constexpr int kUsageError = 64;

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* usage;  // arguments, shown after the name
  const char* help;   // one line
};

// Prints "qzdocx: <what>: result <code> (<meaning>)" to standard error when
// the code is not 0, followed by ": <detail>" when a detail is given, and
// returns the code as the exit status.
int ReportResult(const char* what, std::int32_t code, const std::string& detail = {});

int CmdInfo(int argc, char** argv);
int CmdImport(int argc, char** argv);
int CmdExport(int argc, char** argv);
int CmdRoundTrip(int argc, char** argv);
int CmdDump(int argc, char** argv);
int CmdText(int argc, char** argv);

}  // namespace qzdocx
