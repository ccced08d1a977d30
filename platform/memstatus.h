// How much physical memory the machine has.
#pragma once

#include "platform/wintypes.h"

ULONGLONG TotalPhysicalMemory();

namespace platform {
// Makes TotalPhysicalMemory report the value; 0 restores the real one.
void SetTotalPhysicalMemory(ULONGLONG bytes);
} // namespace platform
