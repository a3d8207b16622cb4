// Reading recorded property lists: a cursor over a list and the decoders of
// recorded borders and shadings, shared by the paragraph, run and table
// replays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "import/borders_shading.h"

// A cursor over a recorded list; reading past its end is the filter's index
// error.
struct FI_LIST_READER {
  const std::vector<std::int32_t>& list;
  std::size_t at = 0;
  bool AtEnd() const { return at >= list.size(); }
  std::int32_t Next();
};

// Local index of a recorded token of either w namespace, -1 otherwise (the
// end marker included).
std::int32_t RecordedWordLocal(std::int32_t token);
// Decode a recorded w:shd or border side up to and past its closing -1; false
// at an attribute token the decoder does not know.
bool ReadShadingTokens(FI_SHADING& shading, FI_LIST_READER& reader);
bool ReadBorderTokens(FI_BORDER& border, FI_LIST_READER& reader);
