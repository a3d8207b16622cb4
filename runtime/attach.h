// Library attach and detach, and the filter-information record.
#pragma once

#include <cstdint>

#include "platform/types.h"

bool OnProcessAttach(void* module);
void OnProcessDetach();
