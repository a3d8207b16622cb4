// Linked into every test program: conversions ask the null font engine, so
// that results do not depend on the fonts of the machine.  Tests that need
// another engine choose it with plat::SetFontEngine and put this one back.
#include "platform/font_engine.h"

namespace {
const bool kNullEngine = [] {
  plat::SetFontEngine(&plat::NullFontEngine());
  return true;
}();
}  // namespace

// fontconfig keeps its configuration, loaded on first use, for the life of
// the process; the leak checker of the sanitizer build would report it.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
