/*
 * Seeds the world's draws from a clock and scales them, multiplying before the division by 32768:
 * a draw of 32767 gives 20 from Random(20) but 19 from Below(20).
 */
#include "world/core/random.h"

#include <cstdint>

#include "platform/clock.h"

void CWorldRandom::RandomSeed() {
    Seed(timeGetTime());
}

void CWorldRandom::SeedFromCalendar() {
    Seed(static_cast<UINT>(CalendarSeconds()));
}

int CWorldRandom::Below(int k) {
    return static_cast<int>(static_cast<std::int64_t>(Draw()) * k / kDivisor);
}

int CWorldRandom::Random(int n) {
    if (n == 0)
        return 0;
    // 64 bits: draw x (n + 1) leaves 32 bits once n passes 65536.
    return static_cast<int>(static_cast<std::int64_t>(Draw()) * (static_cast<std::int64_t>(n) + 1) /
                            32768);
}
