// The run-time library's random generator: 15-bit draws from a linear congruential sequence.
#pragma once

#include "platform/wintypes.h"

class CRunTimeRandom {
public:
    static constexpr int kMax = 32767;

    void Seed(UINT seed) { m_state = seed; }
    int Next() {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7fff);
    }

private:
    DWORD m_state = 1;
};

// The one generator of the program.
CRunTimeRandom& RunTimeRandom();
inline int crt_rand() {
    return RunTimeRandom().Next();
}
inline void crt_srand(UINT seed) {
    RunTimeRandom().Seed(seed);
}
