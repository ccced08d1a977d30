/*
 * Holds a single replaceable callback that PumpLoading calls, or skips when null.
 */
#include "foundation/core/loadpump.h"

namespace {
LoadingPump g_pump = nullptr;
} // namespace

LoadingPump SetLoadingPump(LoadingPump pump) {
    const LoadingPump old = g_pump;
    g_pump = pump;
    return old;
}

void PumpLoading() {
    if (g_pump)
        g_pump();
}
