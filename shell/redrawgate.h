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
// When the rest clock ticks next, seen at `now` in a pass: the animated pointer's next frame, or
// under a still pointer once more than RestTickPeriod ms have passed since its last tick.
DWORD NextRestTickAt(DWORD now);
// The idle loop's usual pace outside a battle (CMainWindow::kIdleWaitMax): the screens that
// step at every draw or show a step at the next draw had a draw that often.
constexpr DWORD RestDrawPace = 30;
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
    // Nothing may have changed what the screen shows but its own animations' clocks: a draw due
    // now is theirs alone, and what they draw is all that needs drawing.
    bool OnlyClocksDue() const { return !m_stale && m_seen == InterfaceChanges(); }
    // Due, and counted as drawn: the screen draws now and tells the gate its next step.
    // Not due: the idle loop is asked for the pass of the next step (AskPass).
    bool Take(DWORD now) {
        if (!Due(now)) {
            AskPass(now);
            return false;
        }
        m_stale = false;
        m_timed = false;
        m_seen = InterfaceChanges();
        m_takenAt = now;
        return true;
    }
    // The screen's animation steps next at `at` (the first of its clocks to fall due).
    void DueAt(DWORD at) { SetDue(at, false); }
    // The same for a screen whose animations catch up with their clocks (TakeSteps): the step
    // draws at the first tick of the rest clock from `at`.
    void DueAtTick(DWORD at) { SetDue(at, true); }
    // The next frame draws.
    void Invalidate() { m_stale = true; }
    // A message to the screen other than the idle pass's own (its controls' notices, the
    // host's answers) may change what it shows.
    void Note(UINT message) {
        if (message != WM_DRAWFRAME && message != WM_IDLEPASS && message != WM_CLIENTFRAME)
            m_stale = true;
    }

private:
    void SetDue(DWORD at, bool onTicks) {
        m_timed = true;
        m_onTicks = onTicks;
        m_dueAt = at;
        AskPass(m_takenAt);
    }
    // Asks the idle loop for the pass at which the next step draws (WantPassBy): at its time,
    // on the rest clock's tick for the steps drawn on it, and no sooner than RestDrawPace after
    // the last draw (a step at every draw, or shown at the next one, keeps the loop's pace).
    void AskPass(DWORD now) const;

    bool m_stale = true;
    bool m_timed = false;
    bool m_onTicks = false;
    DWORD m_seen = 0;
    DWORD m_dueAt = 0;
    DWORD m_takenAt = 0;
};
