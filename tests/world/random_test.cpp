/*
 * Checks CWorldRandom against exact values: the seeded sequence, the scaling of a draw into a
 * range or a fraction, and seeding from the clock. Where the draw matters, ScriptedDraws takes the
 * generator's place through SetSource, so the result follows from a known number, and Used() shows
 * how many draws a call cost. The source is passed as a plain pointer to a local that outlives the
 * calls made through it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "world/core/random.h"

namespace {

// Hands out the draws it was given, then fails the test if asked for more.
class ScriptedDraws : public CRandomSource {
public:
    explicit ScriptedDraws(std::vector<int> draws) : m_draws(std::move(draws)) {}
    int Draw() override {
        if (m_next >= m_draws.size()) {
            ADD_FAILURE() << "more draws than scripted";
            // ADD_FAILURE does not leave the function, so a value must still be returned; m_next
            // stays put and Used() never exceeds the script.
            return 0;
        }
        return m_draws[m_next++];
    }
    size_t Used() const { return m_next; }

private:
    std::vector<int> m_draws;
    size_t m_next = 0;
};

} // namespace

TEST(WorldRandom, SeedOneGivesTheRunTimeLibrarySequence) {
    CWorldRandom rng;
    rng.Seed(1);
    std::vector<int> draws;
    for (int i = 0; i < 6; ++i)
        draws.push_back(rng.Draw());
    EXPECT_EQ(draws, (std::vector<int>{41, 18467, 6334, 26500, 19169, 15724}));
}

TEST(WorldRandom, RangesScaleOneDraw) {
    struct Case {
        const char* call;
        int n;
        int draw;
        // Expected values follow draw x (n + 1) / 32768, rounded down: Random(99) with 328 gives
        // 32800 / 32768 = 1. Random1(n) matches 1 + Random(n - 1).
        int expected;
    } cases[] = {
        {"Random", 1, 0, 0},
        {"Random", 1, 16383, 0},
        {"Random", 1, 16384, 1},
        {"Random", 1, 32767, 1},
        {"Random", 99, 32767, 99},
        {"Random", 99, 328, 1},
        {"Random", 65535, 32767, 65534},
        {"Random", 65537, 32767, 65535},
        // From here on draw x (n + 1) needs more than 31 bits.
        {"Random", 65538, 32767, 65536},
        {"Random", 1000000, 32767, 999970},
        {"Random", 2000000000, 32767, 1999938965},
        {"Random1", 6, 0, 1},
        {"Random1", 6, 32767, 6},
        {"Random1", 0, 32767, 1},
    };
    for (const Case& c : cases) {
        ScriptedDraws draws({c.draw});
        CWorldRandom rng;
        rng.SetSource(&draws);
        const int got = std::string(c.call) == "Random" ? rng.Random(c.n) : rng.Random1(c.n);
        EXPECT_EQ(got, c.expected) << c.call << "(" << c.n << ") with draw " << c.draw;
        // Random1(0) costs a draw too, though its result is 1 whatever is drawn.
        EXPECT_EQ(draws.Used(), 1u) << c.call << "(" << c.n << ")";
    }
}

TEST(WorldRandom, ZeroRangesDrawNothing) {
    ScriptedDraws draws({});
    CWorldRandom rng;
    rng.SetSource(&draws);
    EXPECT_EQ(rng.Random(0), 0);
    // A range with one possible result must leave the sequence where it was.
    EXPECT_EQ(rng.Random1(1), 1);
    EXPECT_EQ(draws.Used(), 0u);
}

TEST(WorldRandom, UnitIntervalIncludesBothEnds) {
    ScriptedDraws draws({0, 32767, 16384});
    CWorldRandom rng;
    rng.SetSource(&draws);
    EXPECT_EQ(rng.RandomUnit(), 0.0);
    EXPECT_EQ(rng.RandomUnit(), 1.0);
    // The divisor is 32767, the largest draw, not 32768, which is why 1.0 can come up.
    EXPECT_DOUBLE_EQ(rng.RandomUnit(), 16384 / 32767.0);
}

TEST(WorldRandom, ASourceStandsInUntilRemoved) {
    ScriptedDraws draws({7});
    CWorldRandom rng;
    rng.Seed(1);
    rng.SetSource(&draws);
    EXPECT_EQ(rng.Draw(), 7);
    rng.SetSource(nullptr);
    EXPECT_EQ(rng.Draw(), 41); // the sequence did not move meanwhile
}

TEST(WorldRandom, ClockSeedIsTheMillisecondClock) {
    CWorldRandom a;
    CWorldRandom b;
    platform::SetClockSource([] { return DWORD{1}; });
    a.RandomSeed();
    // The clock source is set process-wide, so it is put back before other tests run.
    platform::SetClockSource(nullptr);
    b.Seed(1);
    EXPECT_EQ(a.Draw(), b.Draw());
}
