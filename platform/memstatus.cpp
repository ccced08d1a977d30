/*
 * Multiplies the system's page count by its page size, unless a nonzero override is set; a failed
 * query gives 0.
 */
#include "platform/memstatus.h"

#include <unistd.h>

namespace {
ULONGLONG g_override = 0;
} // namespace

ULONGLONG TotalPhysicalMemory() {
    if (g_override)
        return g_override;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return ULONGLONG(pages) * ULONGLONG(pageSize);
}

void platform::SetTotalPhysicalMemory(ULONGLONG bytes) {
    g_override = bytes;
}
