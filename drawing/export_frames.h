// The descriptor of a text frame whose story a nested export writes.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/types.h"

struct FE_OBJECT;

// The text frame whose story a nested export writes.
struct FE_TEXTFRAME {
  const BYTE* block = nullptr;     // the frame's host block (14-byte header, text blocks)
  std::size_t blockSize = 0;       // bytes available from `block`
  const BYTE* docData = nullptr;   // the frame's HB_DOCDATA image, or null
  std::size_t docDataSize = 0;
  // The descriptors of the objects inline in the frame's text, null none.
  std::vector<std::unique_ptr<FE_OBJECT>>* inlineChildren = nullptr;
};
