/*
 * Keeps a single earliest deadline, so a later ask never postpones it.
 */
#include "shell/passdue.h"

namespace {
bool g_asked = false;
DWORD g_by = 0;
} // namespace

void WantPassBy(DWORD at) {
    // The signed difference orders times across the clock's wrap: 5 counts as 15 ms after
    // 0xFFFFFFF6.
    if (!g_asked || static_cast<LONG>(at - g_by) < 0)
        g_by = at;
    g_asked = true;
}

void ClearPassAsks() {
    g_asked = false;
}

DWORD PassAskedWithin(DWORD now, DWORD most) {
    if (!g_asked)
        return most;
    const LONG left = static_cast<LONG>(g_by - now);
    if (left <= 0)
        return 0;
    return static_cast<DWORD>(left) < most ? static_cast<DWORD>(left) : most;
}
