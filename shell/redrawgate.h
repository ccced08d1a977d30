// Whether a screen's per-frame redraw has anything new to draw. A screen at rest draws nothing:
// its redraw of WM_DRAWFRAME runs when something may have changed what it shows since its last
// draw (a message came to the main window: input, a game command, a panel's ending; the client
// applied a message of the host other than its tick; a message came to the screen from its
// controls), when the screen's own animation clocks say a step is due (for some screens, at the
// rest clock's next tick), or when the screen asked for it (shown, uncovered).
#pragma once

#include "platform/wintypes.h"
#include "shell/toolkitmsg.h"

// Counts what may change a screen: the main window's messages and the host's messages applied
// (its ticks left out).
void NoteInterfaceChange();
DWORD InterfaceChanges();

// The rest clock: at rest a screen's own animations show when the pointer's frame changes, so
// that one present carries both (the pointer's next frame is taken before the screen's frame and
// drawn into its present). The idle pass outside a battle opens a pass of the clock around its
// frame; the pass ticks when the pointer's frame changed, or, under a still pointer, at the
// clock's own ticks on the same pace (once more than RestTickPeriod ms have passed). Frames
// drawn outside such a pass (a modal loop's) tick.
constexpr DWORD RestTickPeriod = 100;
void BeginRestPass(DWORD now);
void EndRestPass();
bool RestTicks();
// A pass of the rest clock for the life of the object.
class CRestPass {
public:
    explicit CRestPass(DWORD now) { BeginRestPass(now); }
    ~CRestPass() { EndRestPass(); }
    CRestPass(const CRestPass&) = delete;
    CRestPass& operator=(const CRestPass&) = delete;
};

// The steps an animation's clock owes at `now`. It steps once more than `period` ms have passed
// since `last` (its step takes period + 1 ms), and `last` moves on by whole steps rather than to
// `now`, so that the steps due between two draws are all taken at the second: the animation keeps
// the pace it has when drawn at every millisecond, however seldom it draws. A clock more than
// RestCatchUp ms late (its screen was covered) takes one step and starts again from `now`.
constexpr DWORD RestCatchUp = 500;
inline int TakeSteps(DWORD& last, DWORD period, DWORD now) {
    const DWORD passed = now - last;
    if (passed <= period)
        return 0;
    if (passed > period + RestCatchUp) {
        last = now;
        return 1;
    }
    const DWORD steps = passed / (period + 1);
    last += steps * (period + 1);
    return static_cast<int>(steps);
}

class CRedrawGate {
public:
    bool Due(DWORD now) const {
        return m_stale || m_seen != InterfaceChanges() ||
               (m_timed && static_cast<LONG>(now - m_dueAt) >= 0 && (!m_onTicks || RestTicks()));
    }
    // Whether nothing but the screen's own animation clocks can have changed what it shows since
    // its last draw (asked before Take): such a draw may draw only what the steps changed.
    bool OnlySteps() const { return !m_stale && m_seen == InterfaceChanges(); }
    // Due, and counted as drawn: the screen draws now and tells the gate its next step.
    bool Take(DWORD now) {
        if (!Due(now))
            return false;
        m_stale = false;
        m_timed = false;
        m_seen = InterfaceChanges();
        return true;
    }
    // The screen's animation steps next at `at` (the first of its clocks to fall due).
    void DueAt(DWORD at) {
        m_timed = true;
        m_onTicks = false;
        m_dueAt = at;
    }
    // The same for a screen whose animations catch up with their clocks (TakeSteps): the step
    // draws at the first tick of the rest clock from `at`.
    void DueAtTick(DWORD at) {
        DueAt(at);
        m_onTicks = true;
    }
    // The next frame draws.
    void Invalidate() { m_stale = true; }
    // A message to the screen other than the idle pass's own (its controls' notices, the
    // host's answers) may change what it shows.
    void Note(UINT message) {
        if (message != WM_DRAWFRAME && message != WM_IDLEPASS && message != WM_CLIENTFRAME)
            m_stale = true;
    }

private:
    bool m_stale = true;
    bool m_timed = false;
    bool m_onTicks = false;
    DWORD m_seen = 0;
    DWORD m_dueAt = 0;
};
