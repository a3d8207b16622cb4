// The file version carried by a version resource block (VS_VERSIONINFO).
#pragma once

#include <cstddef>

#include "platform/types.h"

// Reads major, minor, build and revision from the block's fixed file
// information.  False, with the words cleared, when the block is too short
// for its lengths, is not a binary block, its key runs past it, or the fixed
// information does not fit or lacks its signature.
bool ReadFileVersionBlock(const BYTE* block, std::size_t size, DWORD (&words)[4]) noexcept;
