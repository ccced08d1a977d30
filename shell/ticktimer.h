// The world's sub-step timing: 8 to 32 sub-steps a second by game speed, counted in groups of
// 16 from a base time taken afresh at the first sub-step of each group, so that a late pass
// catches up the rest of the current group. One idle pass runs at most kMaxStepsPerPass
// sub-steps: a host whose sub-steps take longer than their period would otherwise never end
// its pass; at the cap the schedule starts afresh from the clock and the time behind is given
// up. Times are 64-bit milliseconds.
#pragma once

#include "platform/wintypes.h"

class CTickTimer {
public:
    static constexpr int kSpeeds = 9;
    static constexpr int kTicksPerSecond[kSpeeds] = {8, 10, 12, 14, 16, 20, 24, 28, 32};
    // Sub-steps one idle pass runs at most: one round.
    static constexpr int kMaxStepsPerPass = 16;

    // Clamps the speed to 0..8, sets the period and starts a group at now; returns the speed.
    int SetSpeed(int speed, ULONGLONG now);
    // Not running: no sub-step is ever due (until SetSpeed).
    void Stop() { m_running = false; }
    // The next sub-step takes a fresh base time (the time spent meanwhile is not caught up).
    void Restart() { m_counter = 0; }

    // True when the next sub-step is due at now; it is then counted. At the first sub-step
    // of a group the base becomes fresh, the clock read again through readNow.
    template <typename ReadNow>
    bool TakeDueStep(ULONGLONG now, ReadNow readNow) {
        if (!m_running || m_base + ULONGLONG(m_counter + 1) * ULONGLONG(m_period) > now)
            return false;
        if (m_counter == 0)
            m_base = readNow();
        m_counter = (m_counter + 1) & 15;
        return true;
    }
    // One idle pass: while a sub-step is due by the clock (read through readNow before each),
    // runs step; at most kMaxStepsPerPass of them, and when the next is due all the same the
    // schedule starts afresh at the clock. Returns the number run.
    template <typename ReadNow, typename Step>
    int RunDueSteps(ReadNow readNow, Step step) {
        int steps = 0;
        while (TakeDueStep(readNow(), readNow)) {
            step();
            if (++steps == kMaxStepsPerPass) {
                const ULONGLONG now = readNow();
                if (m_running && DueAt() <= now) {
                    m_counter = 0;
                    m_base = now;
                }
                break;
            }
        }
        return steps;
    }
    // When the next sub-step falls due (while running).
    ULONGLONG DueAt() const { return m_base + ULONGLONG(m_counter + 1) * ULONGLONG(m_period); }
    // Frame-capture mode: one sub-step counted without the clock or the wrap.
    void CountCaptureStep() { ++m_counter; }

    bool IsRunning() const { return m_running; }
    int Speed() const { return m_speed; }
    int Period() const { return m_period; }
    int Counter() const { return m_counter; }
    ULONGLONG Base() const { return m_base; }

private:
    bool m_running = false;
    int m_speed = 4;
    int m_period = 1000 / 16;
    int m_counter = 0;
    ULONGLONG m_base = 0;
};
