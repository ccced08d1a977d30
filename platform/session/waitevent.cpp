/*
 * Keeps a flag under a mutex, with a condition variable to wake waiters; as Wait tests the flag
 * itself, a Set made before the wait still counts.
 */
#include "platform/session/waitevent.h"

#include <chrono>

void CWaitEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_set = true;
    }
    m_cv.notify_all();
}

void CWaitEvent::Reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_set = false;
}

bool CWaitEvent::Wait(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    if (timeoutMs < 0)
        m_cv.wait(lock, [&] { return m_set; });
    else if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_set; }))
        return false;
    // Cleared under the lock that tested it, so one Set lets one waiter through though all are
    // woken.
    if (!m_manual)
        m_set = false;
    return true;
}

bool CWaitEvent::IsSet() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_set;
}
