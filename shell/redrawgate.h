// Whether a screen's per-frame redraw has anything new to draw. A screen at rest draws nothing:
// its redraw of WM_DRAWFRAME runs when something may have changed what it shows since its last
// draw (a message came to the main window: input, a game command, a panel's ending; the client
// applied a message of the host other than its tick; a message came to the screen from its
// controls), when the screen's own animation clocks say a step is due, or when the screen asked
// for it (shown, uncovered).
#pragma once

#include "platform/wintypes.h"
#include "shell/toolkitmsg.h"

// Counts what may change a screen: the main window's messages and the host's messages applied
// (its ticks left out).
void NoteInterfaceChange();
DWORD InterfaceChanges();

class CRedrawGate {
public:
    bool Due(DWORD now) const {
        return m_stale || m_seen != InterfaceChanges() ||
               (m_timed && static_cast<LONG>(now - m_dueAt) >= 0);
    }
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
        m_dueAt = at;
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
    DWORD m_seen = 0;
    DWORD m_dueAt = 0;
};
