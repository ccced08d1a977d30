// An event a thread waits on and another sets, in one process: auto-reset (a wait that sees it
// set clears it) or manual-reset (it stays set until reset).
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/wintypes.h"

class CWaitEvent {
public:
    explicit CWaitEvent(bool manualReset = false) : m_manual(manualReset) {}
    CWaitEvent(const CWaitEvent&) = delete;
    CWaitEvent& operator=(const CWaitEvent&) = delete;

    void Set();
    void Reset();
    // True when the event was set within timeoutMs (negative: wait for ever).
    bool Wait(int timeoutMs);
    bool IsSet() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_set = false;
    const bool m_manual;
};
