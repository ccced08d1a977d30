/*
 * Sets the whole-millisecond period for a speed, 1000 / 14 = 71 at speed 3.
 */
#include "shell/ticktimer.h"

#include <algorithm>

int CTickTimer::SetSpeed(int speed, ULONGLONG now) {
    m_speed = std::clamp(speed, 0, kSpeeds - 1);
    m_period = 1000 / kTicksPerSecond[m_speed];
    m_counter = 0;
    m_base = now;
    m_running = true;
    return m_speed;
}
