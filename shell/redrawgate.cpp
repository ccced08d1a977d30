#include "shell/redrawgate.h"

#include "foundation/graphics/pointer.h"
#include "shell/passdue.h"

namespace {
DWORD g_changes = 0;
// Within a pass of the rest clock, whether it ticks; outside one every frame ticks.
bool g_inPass = false;
bool g_ticks = true;
DWORD g_lastTick = 0;
} // namespace

void NoteInterfaceChange() {
    ++g_changes;
}

DWORD InterfaceChanges() {
    return g_changes;
}

void BeginRestPass(DWORD now) {
    g_inPass = true;
    if (MousePointer.IsAnimated()) {
        g_ticks = MousePointer.StepFrame();
        if (g_ticks)
            g_lastTick = now;
        return;
    }
    // A still pointer: ticks of the clock's own on an animated pointer's pace (a frame once
    // more than RestTickPeriod ms have passed), kept when a pass comes late.
    const DWORD passed = now - g_lastTick;
    g_ticks = passed > RestTickPeriod;
    if (g_ticks)
        g_lastTick = passed <= 2 * RestTickPeriod + 1 ? g_lastTick + RestTickPeriod + 1 : now;
}

void EndRestPass() {
    g_inPass = false;
    g_ticks = true;
}

bool RestTicks() {
    return !g_inPass || g_ticks;
}

DWORD NextRestTickAt(DWORD now) {
    if (MousePointer.IsAnimated()) {
        const DWORD due = MousePointer.NextDue(now);
        return now + (due == CMousePointer::NothingDue ? RestTickPeriod + 1 : due);
    }
    return g_lastTick + RestTickPeriod + 1;
}

void CRedrawGate::AskPass(DWORD now) const {
    if (!m_timed)
        return;
    const auto later = [](DWORD a, DWORD b) { return static_cast<LONG>(b - a) > 0 ? b : a; };
    DWORD at = later(m_dueAt, m_takenAt + RestDrawPace);
    if (m_onTicks)
        at = later(at, NextRestTickAt(now));
    WantPassBy(at);
}
