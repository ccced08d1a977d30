// The world host's debug switches: 100 32-bit words, saved with the scenario as they stand;
// the first is turn tracing (the AI turn reports its time to every player), the second script
// tracing. The host owns the block and shows it to the AI controller.
#pragma once

#include <array>

#include "platform/wintypes.h"

struct DebugSwitchBlock {
    bool TurnTracing() const { return words[0] != 0; }
    bool ScriptTracing() const { return words[1] != 0; }
    void SetTurnTracing(bool on) { words[0] = on ? 1 : 0; }
    void SetScriptTracing(bool on) { words[1] = on ? 1 : 0; }

    std::array<DWORD, 100> words{};
};
