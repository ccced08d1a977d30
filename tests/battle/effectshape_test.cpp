/*
 * Checks the point lists that CEffectShape builds for circles, markers, sparks, swirls, globes and
 * bolts, and the choice among them that AddUnitEffectShape makes from an effect number. A point
 * holds x, y, z, a sprite and a frame; y is negative upwards, with 0 at the feet. Circles go into
 * a list of their own, while the other builders fill points. Sparks are the builders with a past:
 * they take the previous tick's list, move it on and may start new ones, so the tests feed each
 * result into the next call. Sparks and bolts draw on the run-time random generator, which is why
 * the fixture seeds it.
 */
#include "battle/effectshape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "platform/crtrand.h"

namespace {

using Circle = std::vector<CEffectShape::CirclePoint>;

// The four mirror images of each quadrant step, in the order they are stored.
Circle Mirrored(const std::vector<CEffectShape::CirclePoint>& quadrant) {
    Circle all;
    for (const auto& p : quadrant) {
        all.push_back({p.x, p.y});
        all.push_back({-p.x, p.y});
        all.push_back({p.x, -p.y});
        all.push_back({-p.x, -p.y});
    }
    return all;
}

// Seeds the run-time generator for the test and puts the old sequence back afterwards.
class EffectShapeTest : public ::testing::Test {
protected:
    void SetUp() override { crt_srand(12345); }
    void TearDown() override { crt_srand(1); }
    CEffectShape shape;
};

// The third argument is the radius and the fourth keeps one step in so many, counted from the
// first: with 4, steps 0 and 4 of radius 5 remain, (0,5) and (4,3). A value of 0 acts like 1, and
// a radius of 0 or less gives no points.
TEST_F(EffectShapeTest, CirclesKeepEveryStepOrEveryFourthAndNeverThePointsAtYZero) {
    struct Case {
        int r, every;
        Circle expected;
    };
    // The quadrant walk of radius 5: (0,5) (1,5) (2,5) (3,4) (4,3) (5,2) (5,1).
    const std::vector<Case> cases = {
        {0, 1, {}},
        {-3, 1, {}},
        {1, 1, Mirrored({{0, 1}})},
        {1, 4, Mirrored({{0, 1}})},
        {5, 1, Mirrored({{0, 5}, {1, 5}, {2, 5}, {3, 4}, {4, 3}, {5, 2}, {5, 1}})},
        {5, 4, Mirrored({{0, 5}, {4, 3}})},
        {5, 0, Mirrored({{0, 5}, {1, 5}, {2, 5}, {3, 4}, {4, 3}, {5, 2}, {5, 1}})},
    };
    for (const Case& c : cases) {
        // A stale point is put in first, so the empty cases also prove that the old list is
        // dropped.
        shape.circlePoints = {{9, 9}};
        shape.RasteriseCircle(0, 0, c.r, c.every);
        EXPECT_EQ(shape.circlePoints, c.expected) << "r " << c.r << " every " << c.every;
    }
    shape.RasteriseCircle(10, -20, 1, 1);
    // The one step (0,1) has x = 0 and is its own mirror image, so each point is stored twice: y
    // is -20 + 1 = -19 and -20 - 1 = -21.
    EXPECT_EQ(shape.circlePoints, (Circle{{10, -19}, {10, -19}, {10, -21}, {10, -21}}));
}

TEST_F(EffectShapeTest, MarkersSitByTheirEffectAndAnUnknownOneSitsCentred) {
    struct Case {
        BYTE id;
        CEffectPoint expected;
    };
    // The height of 32 gives y = -32, and some effects shift from there: 18 and 28 go 6 pixels
    // sideways, 40 goes 6 higher to -38 and 52 goes 6 lower to -26.
    const std::vector<Case> cases = {
        {18, {-6, -32, 0, 18, 3}}, {28, {6, -32, 0, 28, 3}}, {40, {0, -38, 0, 40, 3}},
        {52, {0, -26, 0, 52, 3}},  {99, {0, -32, 0, 99, 3}},
    };
    for (const Case& c : cases) {
        CEffectShape one;
        one.AddMarker(32, c.id, 3);
        ASSERT_EQ(one.points.size(), 1u);
        EXPECT_EQ(one.points[0], c.expected) << int(c.id);
    }
    shape.AddCentreMarker(64, 5);
    EXPECT_EQ(shape.points, (CEffectPointArray{{0, -64, 0, CEffectShape::SpriteCentreMarker, 5}}));
}

TEST_F(EffectShapeTest, SparksStopStartingBelowCountEightAndFinishTheirSevenSteps) {
    CEffectPointArray list;
    // Three ticks with the effect running: each starts 3 to 5 sparks at the feet.
    for (int tick = 0; tick < 3; ++tick) {
        CEffectShape s;
        s.AddRisingSparks(list, 16, 8, 32, static_cast<WORD>(20 - tick));
        // Frame 0 marks a spark started in this call, because those carried over from the list
        // have already moved on a frame.
        size_t fresh = 0;
        for (const CEffectPoint& p : s.points)
            if (p.frame == 0) {
                ++fresh;
                EXPECT_EQ(p.y, 0);
                EXPECT_LE(std::abs(p.x), 16);
                EXPECT_LE(std::abs(p.z), 8);
                EXPECT_EQ(p.sprite, CEffectShape::SpriteRisingSpark);
            }
        EXPECT_GE(fresh, 3u);
        EXPECT_LE(fresh, 5u);
        list = s.points;
    }
    // A spark of another effect is left out; the others climb 1 + 32 / 7 = 5 pixels a tick.
    list.push_back({1, 2, 3, 54, 0});
    // The foreign spark was added last, so leaving it out does not shift the others, and index i
    // means the same spark in both lists.
    const CEffectPointArray before = list;
    CEffectShape next;
    next.AddRisingSparks(list, 16, 8, 32, 7);
    ASSERT_EQ(next.points.size(), before.size() - 1);
    for (size_t i = 0; i < next.points.size(); ++i) {
        EXPECT_EQ(next.points[i].y, before[i].y - 5);
        EXPECT_EQ(next.points[i].frame, before[i].frame + 1);
        EXPECT_EQ(list[i], next.points[i]) << "the previous list moves too";
    }
    // Below count 8 nothing new starts: the youngest sparks (now at frame 1) live through
    // frame 7 and are gone on the eighth tick after their last start.
    list = next.points;
    // Six more ticks take the youngest sparks from frame 1 to frame 7. Those started one or two
    // ticks earlier have passed frame 7 by then, so a single frame is left.
    for (int tick = 0; tick < 6; ++tick) {
        CEffectShape s;
        s.AddRisingSparks(list, 16, 8, 32, static_cast<WORD>(6 - tick));
        list = s.points;
    }
    ASSERT_FALSE(list.empty());
    for (const CEffectPoint& p : list)
        EXPECT_EQ(p.frame, 7);
    CEffectShape last;
    last.AddRisingSparks(list, 16, 8, 32, 0);
    EXPECT_TRUE(last.points.empty());
}

TEST_F(EffectShapeTest, FallingSparksStartAtTheHeadAndFall) {
    CEffectPointArray none;
    shape.AddFallingSparks(none, 16, 8, 32, 10);
    ASSERT_FALSE(shape.points.empty());
    for (const CEffectPoint& p : shape.points) {
        EXPECT_EQ(p.y, -32);
        EXPECT_EQ(p.sprite, CEffectShape::SpriteFallingSpark);
    }
    // The fall uses the same step as the climb, 1 + 32 / 7 = 5, so -32 becomes -27. Count 0 starts
    // nothing new, which keeps the two sizes equal.
    CEffectShape next;
    next.AddFallingSparks(shape.points, 16, 8, 32, 0);
    ASSERT_EQ(next.points.size(), shape.points.size());
    EXPECT_EQ(next.points[0].y, -27);
    EXPECT_EQ(next.points[0].frame, 1);
}

TEST_F(EffectShapeTest, SwirlsHaveFourArmsAQuarterTurnApart) {
    shape.AddSwirl(32, 20.0f, 0);
    // Four arms of five points each. The four heads come first with frame 0, and the last point
    // belongs to the tail with frame 4.
    ASSERT_EQ(shape.points.size(), 20u);
    // The heads at 89 degrees: cos 89 x 20 = 0.35, sin 89 x 20 = 19.997.
    EXPECT_EQ(shape.points[0], (CEffectPoint{0, -32, 19, CEffectShape::SpriteSwirl, 0}));
    // Each next head is a quarter turn on. Coordinates are cut towards zero, so 19.997 gives 19
    // and not 20, and -19.997 gives -19.
    EXPECT_EQ(shape.points[1], (CEffectPoint{19, -32, 0, CEffectShape::SpriteSwirl, 0}));
    EXPECT_EQ(shape.points[2], (CEffectPoint{0, -32, -19, CEffectShape::SpriteSwirl, 0}));
    EXPECT_EQ(shape.points[3], (CEffectPoint{-19, -32, 0, CEffectShape::SpriteSwirl, 0}));
    EXPECT_EQ(shape.points[19].frame, 4);

    // The trailing swirl leads with frame 0 at 72 degrees (6.18, 19.02).
    CEffectShape trailing;
    trailing.AddSwirlTrailing(32, 20.0f, 0);
    ASSERT_EQ(trailing.points.size(), 20u);
    // This swirl is stored tail first: frame 4 opens the list, and the heads begin at index 16.
    EXPECT_EQ(trailing.points[16],
              (CEffectPoint{6, -32, 19, CEffectShape::SpriteSwirlTrailing, 0}));
    EXPECT_EQ(trailing.points[0].frame, 4);
    // Five phases make a whole quarter turn: phase 5 is phase 0 again.
    CEffectShape a, b;
    // A phase turns the swirl by 90 / 5 = 18 degrees. The positions are compared as sets because a
    // quarter turn hands each arm's place to another arm, which changes the order.
    a.AddSwirl(10, 20.0f, 0);
    b.AddSwirl(10, 20.0f, 5);
    std::set<std::tuple<int, int, int>> pa, pb;
    for (const CEffectPoint& p : a.points)
        pa.insert({p.x, p.y, p.z});
    for (const CEffectPoint& p : b.points)
        pb.insert({p.x, p.y, p.z});
    EXPECT_EQ(pa, pb);
}

TEST_F(EffectShapeTest, TheGlobeAtPhaseZeroIsItsRingsAlone) {
    CEffectShape rings;
    rings.AddRings(11, 28.0f, 16.0f, 0);
    ASSERT_FALSE(rings.points.empty());
    shape.AddGlobe(11, 28.0f, 16.0f, 0);
    EXPECT_EQ(shape.points, rings.points);
    // Every ring point is at most a vertical radius from the centre line.
    for (const CEffectPoint& p : rings.points) {
        EXPECT_LE(std::abs(p.y), 28);
        EXPECT_EQ(p.sprite, CEffectShape::SpriteGlobe);
        EXPECT_LE(p.frame, 4);
    }

    // At the equator (phase 45) the two circles meet at the centre's height with frame 4.
    CEffectShape equator, turned;
    equator.AddGlobe(11, 28.0f, 16.0f, 45);
    // The rings are built alone as a measure of how many points they take in the globe; the loop
    // then starts behind them and looks only at what the circles added.
    turned.AddRings(11, 28.0f, 16.0f, 180);
    ASSERT_GT(equator.points.size(), turned.points.size());
    for (size_t i = turned.points.size(); i < equator.points.size(); ++i) {
        EXPECT_EQ(equator.points[i].y, -11);
        EXPECT_EQ(equator.points[i].frame, 4);
    }
}

TEST_F(EffectShapeTest, RingsAndGlobesOfNoRadiusAddNothing) {
    for (float vr : {0.0f, 28.0f})
        for (float hr : {0.0f, 0.5f, 16.0f}) {
            // Skips the one pair with two real radii. What remains has a vertical radius of 0 or a
            // horizontal one below a whole pixel, and 0.5 already counts as none.
            if (vr != 0.0f && hr == 16.0f)
                continue;
            CEffectShape s;
            s.AddRings(11, vr, hr, 30);
            s.AddGlobe(11, vr, hr, 30);
            EXPECT_TRUE(s.points.empty()) << vr << " " << hr;
        }
}

TEST_F(EffectShapeTest, ABoltOfNoLengthHasNoPointsAndABoltReplacesWhatWasThere) {
    shape.points.push_back({1, 1, 1, 1, 1});
    // Start and end are the same, yet the stale point must still go: the list is emptied before
    // the length matters.
    shape.AddBolt(50, 60, 50, 60, 34);
    EXPECT_TRUE(shape.points.empty());
    shape.points.push_back({1, 1, 1, 1, 1});
    shape.AddBolt(0, 0, 60, 0, 34);
    ASSERT_FALSE(shape.points.empty());
    EXPECT_EQ(shape.points[0], (CEffectPoint{0, 0, 0, 34, 0}));
}

// Over many seeds: a bolt starts at its start, ends within a sample step of its end, keeps
// within 0.15 of its length of the straight line, and is jagged.
TEST_F(EffectShapeTest, ABoltStaysWithinItsStrayAndReachesItsEnd) {
    const double x0 = 10, y0 = 20, x1 = 110, y1 = 70;
    const double L = std::hypot(x1 - x0, y1 - y0);
    // Unit vector along the bolt: L is about 111.8, so (ux, uy) is about (0.894, 0.447).
    const double ux = (x1 - x0) / L, uy = (y1 - y0) / L;
    int jagged = 0;
    for (UINT seed = 1; seed <= 1000; ++seed) {
        // Seeding anew for each bolt makes the seed in a failure message enough to reproduce it.
        crt_srand(seed);
        CEffectShape s;
        s.AddBolt(x0, y0, x1, y1, 3);
        ASSERT_GE(s.points.size(), static_cast<size_t>(L / 6)) << seed;
        EXPECT_EQ(s.points.front().x, 10);
        EXPECT_NEAR(s.points.front().y, 20, 1);
        double widest = 0;
        for (const CEffectPoint& p : s.points) {
            // Splits the point's offset from the start into the distance along the straight line
            // and the signed distance beside it. The stray allowed is 0.15 x 111.8 + 2, about 18.8
            // pixels.
            const double along = (p.x - x0) * ux + (p.y - y0) * uy;
            const double aside = -(p.x - x0) * uy + (p.y - y0) * ux;
            // One pixel of truncation in each coordinate.
            ASSERT_LE(std::abs(aside), 0.15 * L + 2) << seed;
            ASSERT_GE(along, -2) << seed;
            ASSERT_LE(along, L + 2) << seed;
            widest = std::max(widest, std::abs(aside));
            ASSERT_EQ(p.sprite, 3);
        }
        const CEffectPoint& end = s.points.back();
        EXPECT_GE((end.x - x0) * ux + (end.y - y0) * uy, L - 6 - 2) << seed;
        // A stray of up to 2 pixels could be truncation alone, so only wider bolts count as
        // jagged. Chance may leave a few nearly straight, hence 900 of 1000 and not all.
        jagged += widest > 2;
        ASSERT_GE(s.boltTimes.size(), 3u);
        for (size_t i = 1; i < s.boltTimes.size(); ++i)
            ASSERT_GT(s.boltTimes[i], s.boltTimes[i - 1] + 0.0) << seed;
    }
    EXPECT_GT(jagged, 900);
}

TEST_F(EffectShapeTest, PointsSortByYLargestFirst) {
    CEffectPointArray points = {{0, 3, 0, 1, 0}, {0, -2, 0, 2, 0}, {0, 9, 0, 3, 0}};
    SortPointsByY(points);
    EXPECT_EQ(points[0].y, 9);
    EXPECT_EQ(points[1].y, 3);
    EXPECT_EQ(points[2].y, -2);
    CEffectPointArray none;
    SortPointsByY(none);
    EXPECT_TRUE(none.empty());
}

TEST_F(EffectShapeTest, AUnitsEffectsTakeTheirShapesFromItsWidth) {
    CEffectPointArray previous;
    struct Case {
        int effect;
        WORD count;
        size_t points;
        CEffectPoint first;
    };
    const std::vector<Case> cases = {
        {18, 7, 1, {-6, -64, 0, 18, 1}},
        {24, 11, 1, {0, -64, 0, 24, 5}},
        {54, 3, 20, {0, 0, 0, 54, 0}},
        {62, 3, 20, {0, 0, 0, 62, 4}},
        {99, 3, 0, {}},
    };
    for (const Case& c : cases) {
        CEffectShape s;
        // The width of 2 cells puts the effects at 2 x 32 = 64 pixels up. An unknown effect such
        // as 99 adds nothing.
        AddUnitEffectShape(s, c.effect, c.count, 2, previous);
        ASSERT_EQ(s.points.size(), c.points) << c.effect;
        // The whole first point is compared for single markers only; the swirls of twenty points
        // are checked by their height.
        if (c.points == 1) {
            EXPECT_EQ(s.points[0], c.first) << c.effect;
        } else if (c.points) {
            EXPECT_EQ(s.points[0].y, -64) << c.effect;
        }
    }
    // The globe of a two-cell unit at phase count mod 90.
    CEffectShape globe, expected;
    AddUnitEffectShape(globe, 44, 95, 2, previous);
    // One cell's globe of 11, 28 and 16 is doubled for two cells, and 95 mod 90 gives phase 5.
    expected.AddGlobe(22, 56.0f, 32.0f, 5);
    EXPECT_EQ(globe.points, expected.points);
    // Sparks carry on from the unit's points.
    previous = {{0, 0, 0, 20, 2}};
    CEffectShape sparks;
    // Count 3 is below 8, so no new spark joins: the old one climbs 5 pixels and goes from frame 2
    // to 3.
    AddUnitEffectShape(sparks, 20, 3, 1, previous);
    EXPECT_EQ(sparks.points, (CEffectPointArray{{0, -5, 0, 20, 3}}));
}

} // namespace
