// Whether a screen's per-frame redraw has anything new to draw. A screen at rest draws nothing:
// its redraw of WM_DRAWFRAME runs when something may have changed what it shows since its last
// draw (a message came to the main window: input, a game command, a panel's ending; the client
// applied a message of the host), when the screen's own animation clock may step (every
// `period` ms, the shortest step of its animations), or when the screen asked for it (shown,
// changed from its own code).
#pragma once

#include "platform/wintypes.h"

// Counts what may change a screen: the main window's messages and the host's messages applied.
void NoteInterfaceChange();
DWORD InterfaceChanges();

class CRedrawGate {
public:
    explicit CRedrawGate(DWORD period = 0) : m_period(period) {}

    bool Due(DWORD now) const {
        return m_stale || m_seen != InterfaceChanges() || (m_period != 0 && now - m_drawn >= m_period);
    }
    void Drawn(DWORD now) {
        m_stale = false;
        m_seen = InterfaceChanges();
        m_drawn = now;
    }
    // The next frame draws.
    void Invalidate() { m_stale = true; }

private:
    DWORD m_period;
    bool m_stale = true;
    DWORD m_seen = 0;
    DWORD m_drawn = 0;
};
