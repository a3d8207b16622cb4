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
