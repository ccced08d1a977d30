#include "shell/ticktimer.h"

#include <gtest/gtest.h>

namespace {

// Runs an idle pass at now: every due sub-step, the clock not moving while they run.
int Pass(CTickTimer& t, ULONGLONG now) {
    int steps = 0;
    while (t.TakeDueStep(now, [now] { return now; }))
        ++steps;
    return steps;
}

// Passes every millisecond from `from` to `to` inclusive; the steps they ran.
int RunPasses(CTickTimer& t, ULONGLONG from, ULONGLONG to) {
    int steps = 0;
    for (ULONGLONG now = from; now <= to; ++now)
        steps += Pass(t, now);
    return steps;
}

} // namespace

TEST(TickTimer, SpeedTableAndClamping) {
    CTickTimer t;
    const int periods[9] = {125, 100, 83, 71, 62, 50, 41, 35, 31};
    for (int s = 0; s < 9; ++s) {
        EXPECT_EQ(t.SetSpeed(s, 0), s);
        EXPECT_EQ(t.Period(), periods[s]);
    }
    EXPECT_EQ(t.SetSpeed(12, 0), 8);
    EXPECT_EQ(t.SetSpeed(-3, 0), 0);
}

TEST(TickTimer, SixteenStepsIn992MsThenANewBase) {
    CTickTimer t;
    t.SetSpeed(4, 0);
    // The first sub-step is due one period on and becomes the group's base.
    EXPECT_EQ(RunPasses(t, 0, 61), 0);
    EXPECT_EQ(Pass(t, 62), 1);
    EXPECT_EQ(t.Base(), 62u);
    // Sub-steps 2..15 fall before base + 992; the 16th is due exactly then, and the 17th,
    // the first of the next group, at once with a new base.
    EXPECT_EQ(RunPasses(t, 63, 62 + 991), 14);
    EXPECT_EQ(Pass(t, 62 + 992), 2);
    EXPECT_EQ(t.Base(), 62u + 992);
    EXPECT_EQ(t.Counter(), 1);
}

TEST(TickTimer, ALatePassCatchesUpOnlyTheRestOfTheGroup) {
    CTickTimer t;
    t.SetSpeed(8, 0); // 31 ms
    ULONGLONG now = 0;
    while (t.Counter() != 10)
        Pass(t, ++now);
    // 500 ms late: sub-steps 11..16 of the group, then the next group's first on a fresh base.
    now += 500;
    EXPECT_EQ(Pass(t, now), 6 + 1);
    EXPECT_EQ(t.Counter(), 1);
    EXPECT_EQ(t.Base(), now);

    // Once stopped (the world host went away) nothing is due, however late.
    t.Stop();
    EXPECT_EQ(Pass(t, now + 1000000), 0);
}

TEST(TickTimer, NoWrapAtTheThirtyTwoBitLimit) {
    CTickTimer t;
    const ULONGLONG start = 0xFFFFFF00ull;
    t.SetSpeed(4, start);
    const int steps = RunPasses(t, start, start + 2000);
    EXPECT_GE(steps, 31);
    EXPECT_LE(steps, 35);
    EXPECT_GT(t.Base(), 0xFFFFFFFFull);
}

namespace {

// One row of the idle stepping: the game speed; idle passes (the clock not moving during them)
// until the group's counter reaches `at`; then the clock stalls for `stall` ms, and one pass
// runs whose sub-steps each take `cost` ms of the clock.
struct StallCase {
    int speed;
    int at;
    ULONGLONG stall;
    ULONGLONG cost;
    int steps; // sub-steps that pass runs
};

} // namespace

TEST(TickTimer, AStalledOrSlowHostCatchesUpAtMostOneRoundPerPass) {
    const StallCase cases[] = {
        // Late with quick sub-steps: the rest of the group and the next group's first.
        {8, 10, 500, 0, 7},
        {4, 1, 5000, 0, 16},
        // 125 ms periods (the group's first sub-step is its base, the second due two periods
        // after it): 300 ms late at the 3rd sub-step, two more are due.
        {0, 3, 300, 0, 2},
        // Sub-steps a little slower than their period: the new group's base stops the pass.
        {8, 5, 62, 40, 12},
        // Slower than two periods: the clock never catches up, the cap ends the pass.
        {8, 1, 62, 70, CTickTimer::kMaxStepsPerPass},
        {0, 1, 2000, 300, CTickTimer::kMaxStepsPerPass},
    };
    for (const StallCase& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.speed) + ", stall " + std::to_string(c.stall) +
                     ", cost " + std::to_string(c.cost));
        CTickTimer t;
        t.SetSpeed(c.speed, 0);
        ULONGLONG clock = 0;
        while (t.Counter() != c.at)
            Pass(t, ++clock);
        clock += c.stall;
        int steps = 0;
        const int ran = t.RunDueSteps([&clock] { return clock; },
                                      [&] {
                                          clock += c.cost;
                                          if (++steps == 1000) // a pass that would never end
                                              t.Stop();
                                      });
        EXPECT_EQ(ran, c.steps);
        EXPECT_EQ(steps, c.steps);
        // Whatever happened, the next sub-step is not due yet: the pass left nothing behind
        // that the next pass would have to run at once.
        EXPECT_GT(t.DueAt(), clock);
    }
}

TEST(TickTimer, AfterTheCapTheScheduleStartsAfreshFromTheClock) {
    CTickTimer t;
    t.SetSpeed(8, 0); // 31 ms
    ULONGLONG clock = 31;
    EXPECT_EQ(t.RunDueSteps([&clock] { return clock; }, [&clock] { clock += 70; }), 16);
    EXPECT_EQ(t.Counter(), 0);
    EXPECT_EQ(t.Base(), clock);
    EXPECT_EQ(t.DueAt(), clock + 31);
    // The next passes run nothing until a period has gone by, then one sub-step a pass while
    // the clock stands still.
    EXPECT_EQ(t.RunDueSteps([&clock] { return clock; }, [] {}), 0);
    clock += 31;
    EXPECT_EQ(t.RunDueSteps([&clock] { return clock; }, [] {}), 1);
    EXPECT_EQ(t.Base(), clock);
}
