// The nested waits of the main thread (a battle's start, a join, the host's acceptance of a
// hero, a modal dialog): each pass takes one window message and dispatches it, so the interface
// stays alive. What could pull the ground from under the wait is held until it ends: the game
// commands the main window handles itself (screens, sessions, dialogs) and close requests. A
// WM_QUIT ends the wait and is posted again, so the program still ends.
#pragma once

#include <vector>

#include "platform/msgqueue.h"

class CNestedWait {
public:
    CNestedWait() = default;
    // The held messages go back into the queue, in the order they came.
    ~CNestedWait();
    CNestedWait(const CNestedWait&) = delete;
    CNestedWait& operator=(const CNestedWait&) = delete;

    // One pass: false when a WM_QUIT ended the wait.
    bool Pass();
    // A message the wait took out of the queue itself: dispatched, or held when IsHeld.
    void Take(const MSG& msg);
    // A message that waits until the end.
    static bool IsHeld(const MSG& msg);
    size_t HeldCount() const { return m_held.size(); }

private:
    std::vector<MSG> m_held;
};
