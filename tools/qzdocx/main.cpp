// qzdocx: command-line host of the filter.
#include <cstdio>
#include <cstring>
#include <string>

#include "include/qzdocx.h"
#include "runtime/error.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: qzdocx info\n");
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string cmd = argv[1];
  if (cmd == "info") {
    unsigned char rec[56] = {};
    std::uint32_t size = sizeof rec;
    std::memcpy(rec, &size, 4);
    GetFilterInfo(rec);
    std::uint32_t got;
    std::memcpy(&got, rec, 4);
    std::printf("size %u\n", got);
    return 0;
  }
  return Usage();
}
