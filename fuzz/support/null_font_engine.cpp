// Linked into every fuzz target: conversions ask the null font engine, so
// that a finding does not depend on the fonts of the machine.
#include "platform/font_engine.h"

namespace {
const bool kNullEngine = [] {
  plat::SetFontEngine(&plat::NullFontEngine());
  return true;
}();
}  // namespace
