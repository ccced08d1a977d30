// Spell effects on the map: walls and their directions, area blows, lasting areas and their
// conflicts, waves, missiles in flight, and the world's delivery of casts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/world/arenafixture.h"
#include "world/objects/effect.h"
#include "world/objects/spell.h"
#include "world/objects/spelldelivery.h"
#include "world/objects/spelleffect.h"
#include "world/objects/spellpatterns.h"

using world_test::Arena;
using world_test::DrawScript;

namespace {

using Cells = std::set<std::pair<int, int>>;

// The sample game's tables on a 48 x 48 map (playable 8..39).
struct EffectArena : Arena {
    // The load check is an EXPECT, so a failed load marks the test as failed but does not stop it;
    // the failures after it then follow from the missing tables.
    EffectArena() : Arena(48, 48) { EXPECT_TRUE(loaded); }

    // Magic damage of the spell, of the fire element.
    std::unique_ptr<Effect_DirectDamage> Damage(int spellId, int minimum, int span = 0) {
        // With the default span of 0 a blow does exactly the minimum, which is why tests can
        // compare exact hit points: 7 on a unit of 100 leaves 93. A span above 0 also makes a fire
        // blow scorch the ground. Both numbers are narrowed to a byte, so keep them within 0..255.
        auto e = std::make_unique<Effect_DirectDamage>(world);
        e->SetDamage(static_cast<BYTE>(minimum), static_cast<BYTE>(span), kElementFire);
        e->kind = static_cast<BYTE>(spellId);
        return e;
    }
    std::unique_ptr<Effect> Plain(int spellId) {
        auto e = std::make_unique<Effect>(world);
        e->kind = static_cast<BYTE>(spellId);
        return e;
    }
    // An area of the spell in the world's list.
    AreaEffect& Area(int spellId, int x, int y, int radius, int mode, std::unique_ptr<Effect> e,
                     int lifetime = 0, int direction = 0) {
        // The area owns the effect it carries, and the list then owns the area. Mode, lifetime and
        // direction are set before the area is added, so its first sub-step already sees them. The
        // returned reference dies when the list drops the area; a test that runs an area to its
        // end should hold a Ref instead.
        auto area = std::make_unique<AreaEffect>(world, std::move(e), CLocation(x, y, map),
                                                 static_cast<BYTE>(radius));
        area->kind = static_cast<BYTE>(spellId);
        area->SetMode(mode);
        area->lifetime = static_cast<short>(lifetime);
        area->direction = static_cast<BYTE>(direction);
        return static_cast<AreaEffect&>(*world.SpellEffects().Add(std::move(area)));
    }
    Unit& Target(int x, int y, Player& side, int size = 1) {
        auto unit = std::make_unique<Unit>(world, CLocation(x, y, map), &side);
        unit->size = static_cast<BYTE>(size);
        // Hit points start at 100 so that the loss can be read straight off the remainder.
        unit->maxHitPoints = 100;
        unit->hitPoints = 100;
        return Add(std::move(unit), side);
    }
    // The cells round (x, y) whose slot of the area's layer holds it.
    Cells CellsOf(const AreaEffect& area, int x, int y, int reach) const {
        // The result holds offsets from (x, y), not map cells. An area lying beyond reach goes
        // unseen, so to prove that nothing strays, pass a reach larger than the area. The area
        // argument picks the layer as well as the owner looked for.
        Cells cells;
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                if (map->EffectAtXY(area, x + dx, y + dy) == &area)
                    cells.emplace(dx, dy);
        return cells;
    }
    // Runs the list until it is empty; the number of sub-steps it took.
    int RunEffects(int limit = 1000) {
        // The limit keeps an effect that never ends from hanging the test. The caller then gets
        // the limit back, which fails the comparison with the expected number of sub-steps.
        int steps = 0;
        while (!world.SpellEffects().IsEmpty() && steps < limit) {
            world.SpellEffects().ActAll();
            ++steps;
        }
        return steps;
    }
    int Count(const std::string& call) const {
        // Matches whole log entries, so the arguments in the string must be complete; a prefix
        // counts nothing.
        return static_cast<int>(std::count(notifier.calls.begin(), notifier.calls.end(), call));
    }
};

} // namespace

TEST(SpellPatterns, WallsTurnToEveryDirection) {
    // Indexed by direction, clockwise from 0 for north, as offsets from the wall's centre. The
    // first five cells are the row through the centre, and the rest is a second row on the side
    // the wall faces: y - 1 for north, x + 1 for east. Straight walls have 10 cells and diagonal
    // ones 9, since the second diagonal row is one cell shorter.
    const std::array<Cells, 8> golden{{
        {{-2, 0}, {-1, 0}, {0, 0}, {1, 0}, {2, 0}, {-2, -1}, {-1, -1}, {0, -1}, {1, -1}, {2, -1}},
        {{-2, -2}, {-1, -1}, {0, 0}, {1, 1}, {2, 2}, {-1, -2}, {0, -1}, {1, 0}, {2, 1}},
        {{0, -2}, {0, -1}, {0, 0}, {0, 1}, {0, 2}, {1, -2}, {1, -1}, {1, 0}, {1, 1}, {1, 2}},
        {{-2, 2}, {-1, 1}, {0, 0}, {1, -1}, {2, -2}, {-1, 2}, {0, 1}, {1, 0}, {2, -1}},
        {{-2, 0}, {-1, 0}, {0, 0}, {1, 0}, {2, 0}, {-2, 1}, {-1, 1}, {0, 1}, {1, 1}, {2, 1}},
        {{2, 2}, {1, 1}, {0, 0}, {-1, -1}, {-2, -2}, {1, 2}, {0, 1}, {-1, 0}, {-2, -1}},
        {{0, -2}, {0, -1}, {0, 0}, {0, 1}, {0, 2}, {-1, -2}, {-1, -1}, {-1, 0}, {-1, 1}, {-1, 2}},
        {{2, -2}, {1, -1}, {0, 0}, {-1, 1}, {-2, 2}, {1, -2}, {0, -1}, {-1, 0}, {-2, 1}},
    }};
    for (int d = 0; d < 8; ++d) {
        SCOPED_TRACE(testing::Message() << "direction " << d);
        // A wall of fire lies on exactly these cells of the map.
        EffectArena f;
        AreaEffect& wall =
            f.Area(kSpellWallOfFire, 20, 20, 3, kAreaLasting, f.Plain(kSpellWallOfFire), 100, d);
        // Adding an area does not yet touch the map; its first sub-step lays it on the cells.
        f.world.SpellEffects().ActAll();
        EXPECT_EQ(wall.placed, 1);
        // Reach 4 goes two cells past the wall's ends, so a cell laid too far out would show up as
        // an extra offset.
        EXPECT_EQ(f.CellsOf(wall, 20, 20, 4), golden[static_cast<size_t>(d)]);
    }
}

TEST(SpellPatterns, WaveSteps) {
    CWorldRandom rng;
    // Turning the pattern into a set drops order and repeats, so this compares which cells are
    // covered and not how often a cell is listed.
    const auto cells = [](const CellPattern& p) {
        Cells out;
        for (const CellOffset& c : p)
            out.emplace(c.dx, c.dy);
        return out;
    };
    // Fire sacrifice: the ring round the caster, then the twelve beyond, whatever the direction.
    for (int d : {0, 3}) {
        // The first ring leaves out (0, 0), so the caster's own cell is not struck.
        EXPECT_EQ(cells(WavePattern(kSpellFireSacrifice, 0, d, rng)),
                  (Cells{{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}));
        EXPECT_EQ(WavePattern(kSpellFireSacrifice, 1, d, rng).count, 12);
        // A step past the last one gives an empty pattern, not an error.
        EXPECT_EQ(WavePattern(kSpellFireSacrifice, 2, d, rng).count, 0);
    }
    // Acid stream widens ahead of the caster: north, then south-east on the diagonal.
    EXPECT_EQ(cells(WavePattern(kSpellAcidStream, 2, 0, rng)),
              (Cells{{-2, -2}, {-1, -2}, {0, -2}, {1, -2}, {2, -2}}));
    // On a straight course step n is a row of 2n + 1 cells, n cells ahead: five cells at dy = -2
    // for step 2. On a diagonal it is the n + 1 cells whose two distances add up to n, so step 2
    // has three.
    EXPECT_EQ(cells(WavePattern(kSpellAcidStream, 2, 3, rng)), (Cells{{2, 0}, {1, 1}, {0, 2}}));
    // Step 5 exists on the diagonal course alone, with 5 + 1 = 6 cells; the straight course has
    // run out by then.
    EXPECT_EQ(WavePattern(kSpellAcidStream, 5, 0, rng).count, 0);
    EXPECT_EQ(WavePattern(kSpellAcidStream, 5, 1, rng).count, 6);
    EXPECT_EQ(WaveStepCount(kSpellMeteorStorm), 32);
    // A spell that is not a wave has no steps.
    EXPECT_EQ(WaveStepCount(kSpellFireBall), 0);
}

TEST(AreaEffect, MeteorStormStepsEveryThirdSubStepOnItsDrawnCells) {
    EffectArena f;
    DrawScript script;
    // Step 0 at offset (-2, 3), step 1 at (1, 0), both turned south (x mirrored): (2, 3) and
    // (-1, 0) from (20, 20).
    // The hit at (19, 20) draws once.
    script.Pick(0, 5).Pick(5, 5).Pick(3, 5).Pick(2, 5).Raw(0);
    Unit& hit = f.Target(19, 20, *f.blue);
    f.world.Rng().SetSource(&script);
    AreaEffect& storm = f.Area(kSpellMeteorStorm, 20, 20, 3, kAreaWave, f.Damage(21, 5), 0, 4);
    // Steps are three sub-steps apart and start with the first one, so four sub-steps cover steps
    // 0 and 1 and leave the counter at 2.
    for (int i = 0; i < 4; ++i)
        f.world.SpellEffects().ActAll();
    // An empty script shows that two steps and one hit took exactly the five draws; a further draw
    // or a missing one would shift the cells of later steps.
    EXPECT_EQ(script.Unused(), 0u);
    const std::vector<std::string> anims = [&] {
        std::vector<std::string> out;
        for (const std::string& c : f.notifier.calls)
            if (c.rfind("SendSpellAnim", 0) == 0)
                out.push_back(c);
        return out;
    }();
    // The log entry begins with the map cell: (20 + 2, 20 + 3) is (22, 23), and (20 - 1, 20) is
    // (19, 20).
    EXPECT_EQ(anims,
              (std::vector<std::string>{"SendSpellAnim 22 23 16", "SendSpellAnim 19 20 16"}));
    EXPECT_EQ(storm.step, 2);
    EXPECT_EQ(storm.effect->typeCode, kSpellMeteorStorm * 2 + 9);
    EXPECT_LT(hit.hitPoints, 100);
    // The script has no draws left for the remaining 30 steps, so the generator must go back to
    // its own source first. The script is also destroyed before the arena, which must not keep a
    // pointer to it.
    f.world.Rng().SetSource(nullptr);
    // The storm ends after its 32 steps: the last at sub-step 3 x 31 + 1.
    EXPECT_EQ(f.RunEffects() + 4, 94);
}

TEST(AreaEffect, AcidStreamRunsItsSixStepsAndKeepsInside) {
    EffectArena f;
    // Near the west edge, flowing west: the far steps leave the playable rectangle.
    f.Area(kSpellAcidStream, 10, 20, 0, kAreaWave, f.Damage(kSpellAcidStream, 5), 0, 6);
    // Six steps, three sub-steps apart, end at sub-step 3 x 5 + 1 = 16. Steps that fall outside
    // the playable rectangle show nothing but still take their time.
    EXPECT_EQ(f.RunEffects(), 16);
    std::vector<std::string> anims;
    for (const std::string& c : f.notifier.calls)
        if (c.rfind("SendSpellAnim", 0) == 0)
            anims.push_back(c);
    // Steps 0, 1 and 2 (1 + 3 + 5 cells) reach x = 10, 9, 8; step 3 and 4 would be at 7, 6.
    EXPECT_EQ(anims.size(), 9u);
    for (const std::string& a : anims)
        EXPECT_TRUE(a.ends_with(" 18")) << a;
}

TEST(AreaEffect, FireBallSharesItsDamageOverAUnitsCells) {
    struct Case {
        int size, hitPoints, hits;
    } cases[] = {
        {1, 100 - 41, 1},
        // A quarter (integer) of 41 on each of four cells.
        {2, 100 - 4 * 10, 4},
        {3, 100 - 9 * 4, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size);
        EffectArena f;
        Unit& unit = f.Target(20, 20, *f.blue, c.size);
        // Centred on (21, 21), the blow reaches the nine cells 20..22 that the largest unit
        // covers, so no share is missed for lack of reach.
        f.Area(kSpellFireBall, 21, 21, 2, kAreaSingleBlow, f.Damage(kSpellFireBall, 41));
        f.world.SpellEffects().ActAll();
        EXPECT_EQ(unit.hitPoints, c.hitPoints);
        // The damage is announced once per struck cell, not once per unit.
        EXPECT_EQ(f.Count("SendDamage " + std::to_string(unit.Id())), c.hits);
        // A single blow leaves the list in the same sub-step in which it strikes.
        EXPECT_TRUE(f.world.SpellEffects().IsEmpty());
    }
}

TEST(AreaEffect, BlowsBlameTheCasterButLightDoesNot) {
    for (int spell : {kSpellFireBall, kSpellLight}) {
        SCOPED_TRACE(testing::Message() << "spell " << spell);
        EffectArena f;
        Unit& caster = f.Make(12, 12, *f.red);
        caster.staticRow = f.tables.units.At(64);
        Unit& unit = f.Target(20, 20, *f.blue);
        AreaEffect& area = f.Area(spell, 20, 20, 1, kAreaSingleBlow, f.Damage(spell, 5));
        // The caster is named on the area and not on the damage it carries, so the blame seen
        // below has to come through the area.
        area.caster = &caster;
        // Clearing the log here makes the count below cover the blow alone and not the setting up
        // of the units.
        f.ai.calls.clear();
        f.world.SpellEffects().ActAll();
        const bool blamed = spell != kSpellLight;
        EXPECT_EQ(unit.lastAttacker.Get(), blamed ? &caster : nullptr);
        EXPECT_EQ(unit.lastHitSpell, blamed ? spell : 0);
        EXPECT_EQ(f.ai.calls.size(), blamed ? 1u : 0u);
    }
}

TEST(AreaEffect, PoisonCloudDoesNotStayOnAWallOfFire) {
    EffectArena f;
    AreaEffect& wall =
        f.Area(kSpellWallOfFire, 20, 20, 3, kAreaLasting, f.Plain(kSpellWallOfFire), 100, 0);
    // The wall has to be on the map before the cloud is added, because the outcome depends on
    // which area was there first.
    f.world.SpellEffects().ActAll();
    f.notifier.calls.clear();
    AreaEffect& poison =
        f.Area(kSpellPoisonCloud, 20, 21, 1, kAreaLasting, f.Plain(kSpellPoisonCloud), 100);
    f.world.SpellEffects().ActAll();
    // The wall covers rows 19 and 20; of the cloud's 3 x 3 only row 21 and 22 stay.
    EXPECT_EQ(f.CellsOf(poison, 20, 21, 2),
              (Cells{{-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}));
    EXPECT_EQ(f.CellsOf(wall, 20, 20, 3).size(), 10u);
    // Three removals announced, then the cloud.
    EXPECT_EQ(f.notifier.calls,
              (std::vector<std::string>{"SendSpellArea 8 0", "SendSpellArea 8 0",
                                        "SendSpellArea 8 0", "SendSpellArea 8 1"}));
    // A freezing cloud in turn puts the wall out where it lies.
    f.notifier.calls.clear();
    // Radius 0 covers the single cell (18, 20), the west end of the wall's centre row, so the
    // conflict stays on one cell.
    AreaEffect& frost =
        f.Area(kSpellFreezingCloud, 18, 20, 0, kAreaLasting, f.Plain(kSpellFreezingCloud), 100);
    f.world.SpellEffects().ActAll();
    EXPECT_EQ(f.map->EffectAtXY(frost, 18, 20), &frost);
    EXPECT_EQ(f.map->EffectAtXY(wall, 18, 20), nullptr);
    // The wall's removal is announced before the frost that replaces it.
    EXPECT_EQ(f.notifier.calls,
              (std::vector<std::string>{"SendSpellArea 3 0", "SendSpellArea 7 1"}));
}

TEST(AreaEffect, LightAndDarknessPutEachOtherOut) {
    for (const auto& [first, second] :
         {std::pair{kSpellDarkness, kSpellLight}, std::pair{kSpellLight, kSpellDarkness}}) {
        SCOPED_TRACE(testing::Message() << "first " << first);
        EffectArena f;
        AreaEffect& a = f.Area(first, 20, 20, 0, kAreaLasting, f.Plain(first), 100);
        f.world.SpellEffects().ActAll();
        // The first area still has lifetime left and stays in the list, so the reference to it can
        // be used below even though it has lost its cell.
        AreaEffect& b = f.Area(second, 20, 20, 0, kAreaLasting, f.Plain(second), 100);
        f.world.SpellEffects().ActAll();
        EXPECT_EQ(f.map->EffectAtXY(a, 20, 20), nullptr);
        EXPECT_EQ(f.map->EffectAtXY(b, 20, 20), nullptr);
        // When the last area leaves a cell its map entry goes too; an empty entry left behind
        // would fail here.
        EXPECT_EQ(f.map->FindEntry(PackCell(20, 20)), nullptr);
        // Only the removal of the area that was there is announced.
        EXPECT_EQ(f.notifier.calls,
                  (std::vector<std::string>{"SendSpellArea " + std::to_string(first) + " 1",
                                            "SendSpellArea " + std::to_string(first) + " 0",
                                            "SendSpellArea " + std::to_string(second) + " 1"}));
    }
}

TEST(AreaEffect, ScorchingBlowRemovesCloudsAndMarksTheGround) {
    EffectArena f;
    AreaEffect& cloud =
        f.Area(kSpellFreezingCloud, 20, 20, 1, kAreaLasting, f.Plain(kSpellFreezingCloud), 100);
    f.world.SpellEffects().ActAll();
    // This stops the test at once on failure, since the comparisons below rest on a full 3 x 3
    // cloud.
    ASSERT_EQ(f.CellsOf(cloud, 20, 20, 1).size(), 9u);
    // A fire ball with a damage span scorches its 3 x 3; one without does not.
    f.Area(kSpellFireBall, 21, 21, 1, kAreaSingleBlow, f.Damage(kSpellFireBall, 1, 0));
    f.world.SpellEffects().ActAll();
    EXPECT_EQ(f.CellsOf(cloud, 20, 20, 1).size(), 9u);
    EXPECT_FALSE(f.map->IsMarked(21, 21));
    f.Area(kSpellFireBall, 21, 21, 1, kAreaSingleBlow, f.Damage(kSpellFireBall, 1, 2));
    f.world.SpellEffects().ActAll();
    // The cloud covers 19..21 and the blow 20..22 both ways, so they share the four cells 20..21
    // by 20..21; 9 - 4 leaves these five.
    EXPECT_EQ(f.CellsOf(cloud, 20, 20, 1), (Cells{{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {-1, 1}}));
    EXPECT_TRUE(f.map->IsMarked(22, 22));
    EXPECT_TRUE(f.map->IsMarked(20, 20));
    EXPECT_FALSE(f.map->IsMarked(19, 19));
}

TEST(AreaEffect, LastingAreaHitsEverySixteenSubStepsThenLeavesItsCells) {
    EffectArena f;
    Unit& unit = f.Target(20, 20, *f.blue);
    // The offset (1, 1) from the centre lies inside the cloud. Its walking cost is read beforehand
    // so that the end of the test can show it was put back exactly.
    const WORD cell = PackCell(21, 21);
    const BYTE cost = f.map->Cost(cell);
    AreaEffect& area =
        f.Area(kSpellPoisonCloud, 20, 20, 2, kAreaLasting, f.Damage(kSpellPoisonCloud, 3), 32);
    // The Ref turns null when the area is deleted. After the list has run empty it is the one
    // handle that may still be asked, as the plain reference then dangles.
    const Ref<AreaEffect> ref(&area);
    f.world.SpellEffects().ActAll();
    // The square of radius 2 without its corners.
    EXPECT_EQ(f.CellsOf(area, 20, 20, 3).size(), 21u);
    EXPECT_GT(f.map->Cost(cell), cost);
    // One sub-step has already run to lay the cloud, so it is added to the count.
    const int steps = f.RunEffects() + 1;
    EXPECT_EQ(steps, 34);
    // A lifetime of 32 gives 32 / 16 = 2 hits of 3, leaving 94.
    EXPECT_EQ(unit.hitPoints, 100 - 2 * 3);
    EXPECT_EQ(f.Count("SendDamage " + std::to_string(unit.Id())), 2);
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_EQ(f.map->FindEntry(cell), nullptr);
    EXPECT_EQ(f.map->Cost(cell), cost);
    // At the end of its life the area is announced as removed once for all its 21 cells, unlike a
    // conflict, which is announced by cell.
    EXPECT_EQ(f.Count("SendSpellArea 8 0"), 1);
}

TEST(AreaEffect, WallOfEarthKeepsOffUnitsAndNothingGoesOnBlockedBuildings) {
    EffectArena f;
    f.Target(19, 20, *f.blue);
    AreaEffect& wall =
        f.Area(kSpellWallOfEarth, 20, 20, 3, kAreaLasting, f.Plain(kSpellWallOfEarth), 100, 0);
    f.world.SpellEffects().ActAll();
    const Cells cells = f.CellsOf(wall, 20, 20, 3);
    EXPECT_EQ(cells.size(), 9u);
    // The unit stands at offset (-1, 0), so that cell is left out of the ten and the rest of the
    // wall goes up round it.
    EXPECT_EQ(cells.count({-1, 0}), 0u);
    EXPECT_TRUE(f.map->StaticFlags(PackCell(20, 20)) & kCellBlocksWalkers);
}

TEST(AreaEffect, AreasStayInsideThePlayableRectangle) {
    struct Case {
        int spell, mode, x, y, radius;
    } cases[] = {
        {kSpellFireBall, kAreaSingleBlow, 8, 8, 3},
        {kSpellFireBall, kAreaSingleBlow, 39, 39, 12},
        {kSpellFireBall, kAreaSingleBlow, 30, 12, 12},
        {kSpellPoisonCloud, kAreaLasting, 8, 39, 3},
        {kSpellPoisonCloud, kAreaLasting, 30, 14, 12},
        {kSpellWallOfFire, kAreaLasting, 8, 8, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "spell " << c.spell << " at " << c.x << "," << c.y
                                        << " radius " << c.radius);
        EffectArena f;
        // Flags are compared before and after across the whole grid, not just round the area, so a
        // stray write far away is found too.
        std::vector<BYTE> before;
        for (int cell = 0; cell < kGridCells; ++cell)
            before.push_back(f.map->StaticFlags(static_cast<WORD>(cell)));
        // Damage with a span scorches every cell it reaches.
        f.Area(c.spell, c.x, c.y, c.radius, c.mode, f.Damage(c.spell, 1, 1), 40, 7);
        f.world.SpellEffects().ActAll();
        int changed = 0;
        for (int cell = 0; cell < kGridCells; ++cell) {
            if (f.map->StaticFlags(static_cast<WORD>(cell)) == before[static_cast<size_t>(cell)])
                continue;
            ++changed;
            // A packed cell holds x in its low byte and y above it, so x = 8, y = 20 is 20 x 256 +
            // 8 = 5128.
            EXPECT_TRUE(f.map->IsInside(cell & 0xFF, cell >> 8)) << cell;
        }
        // Without this a spell that did nothing at all would pass the check above.
        EXPECT_GT(changed, 0);
        // A lasting area leaves the map as it found it, but for the scorch marks.
        f.RunEffects();
        f.map->Entries().ForEach(
            [](WORD cell, const MapCellEntry&) { ADD_FAILURE() << "entry left at " << cell; });
    }
}

TEST(SpellTransport, ArrivesAfterTheFlightAndActsFromTheNextSubStep) {
    struct Case {
        int speed;
        int arrival; // sub-steps until the load is in the list
    } cases[] = {{1024, 1}, {512, 2}, {300, 3}, {2000, 1}, {0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed);
        EffectArena f;
        Unit& target = f.Target(14, 10, *f.blue);
        auto load = std::make_unique<PointEffect>(f.Damage(kSpellFireArrow, 7), target);
        // Moving the load empties the unique pointer, so the raw one is kept to recognise the load
        // once it is in the list.
        PointEffect* point = load.get();
        f.world.SpellEffects().Add(
            std::make_unique<SpellTransport>(std::move(load), CLocation(10, 10, f.map), c.speed));
        for (int i = 1; i <= c.arrival; ++i) {
            EXPECT_FALSE(f.world.SpellEffects().Contains(point)) << i;
            f.world.SpellEffects().ActAll();
        }
        EXPECT_EQ(f.world.SpellEffects().Head(), point);
        // The load is now in the list but must not have acted in the sub-step that delivered it.
        EXPECT_EQ(target.hitPoints, 100);
        f.world.SpellEffects().ActAll();
        EXPECT_EQ(target.hitPoints, 93);
        EXPECT_TRUE(f.world.SpellEffects().IsEmpty());
    }
}

TEST(SpellTransport, TargetsAndCastersDeletedInFlightAreSafe) {
    EffectArena f;
    // These two units are never handed to the world, so the test owns them and can delete them in
    // mid-flight.
    auto doomed = std::make_unique<Unit>(f.world, CLocation(14, 10, f.map), f.blue.get());
    auto casterUnit = std::make_unique<Unit>(f.world, CLocation(10, 10, f.map), f.red.get());
    auto damage = f.Damage(kSpellFireArrow, 7);
    // The caster is named twice, on the damage and on the load, and both links have to cope with
    // its deletion.
    damage->caster = casterUnit.get();
    auto load = std::make_unique<PointEffect>(std::move(damage), *doomed);
    load->caster = casterUnit.get();
    PointEffect* point = load.get();
    f.world.SpellEffects().Add(
        std::make_unique<SpellTransport>(std::move(load), CLocation(10, 10, f.map), 100));
    f.world.SpellEffects().ActAll();
    doomed.reset();
    casterUnit.reset();
    // The transport still owns the load, so the raw pointer remains good here; just its target
    // link has been cleared.
    EXPECT_EQ(point->target.Get(), nullptr);
    // At speed 100 the flight takes 1024 / 100 = 10 sub-steps, one of them already run. The last
    // sub-step is the load's own turn, in which it finds no target and leaves without a message.
    EXPECT_EQ(f.RunEffects(), 10);
    EXPECT_TRUE(f.notifier.calls.empty());
}

TEST(PointEffect, HitsUnitsWithASideAndBlamesByItsByte) {
    struct Case {
        BYTE blame;
        bool targetHasSide;
        bool casterHasSide;
        // The damage names the caster too (the unit's own rule then blames it).
        bool effectCaster;
        int hitPoints;
        bool blamed;
        std::vector<std::string> ai;
    } cases[] = {
        {1, true, true, false, 93, true, {"FollowUnit 1 2"}},
        {0, true, true, false, 93, false, {}},
        {1, false, true, false, 100, false, {}},
        // A caster whose side has gone is forgotten before the hit: no blame at all.
        {1, true, false, true, 93, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "blame " << int{c.blame} << " target side "
                                        << c.targetHasSide << " caster side " << c.casterHasSide);
        EffectArena f;
        Unit& caster = f.Make(10, 10, *f.red);
        caster.staticRow = f.tables.units.At(64);
        Unit& target = f.Target(14, 10, *f.blue);
        // The sides are taken away after the units are made, because making them needs a side.
        if (!c.targetHasSide)
            target.owner = nullptr;
        if (!c.casterHasSide)
            caster.owner = nullptr;
        auto damage = f.Damage(kSpellFireArrow, 7);
        if (c.effectCaster)
            damage->caster = &caster;
        auto point = std::make_unique<PointEffect>(std::move(damage), target);
        point->caster = &caster;
        point->blame = c.blame;
        PointEffect& p = static_cast<PointEffect&>(*f.world.SpellEffects().Add(std::move(point)));
        const Ref<PointEffect> ref(&p);
        f.ai.calls.clear();
        f.world.SpellEffects().ActAll();
        // A point effect acts once and is then deleted, whether or not it hit.
        EXPECT_EQ(ref.Get(), nullptr);
        EXPECT_EQ(target.hitPoints, c.hitPoints);
        EXPECT_EQ(target.lastAttacker.Get(), c.blamed ? &caster : nullptr);
        EXPECT_EQ(f.ai.calls, c.ai);
    }
}

TEST(SpellEffectDelivery, CastsReachTheMapThroughTheWorldsOwnDelivery) {
    struct Case {
        int spell;
        bool atUnit;
        const char* made;
        const char* carried;
        int mode;
    } cases[] = {
        {kSpellFireArrow, true, "SpellTransport", "PointEffect", 0},
        {kSpellFireBall, false, "SpellTransport", "AreaEffect", kAreaSingleBlow},
        {kSpellWallOfFire, false, "AreaEffect", nullptr, kAreaLasting},
        {kSpellHaste, true, "PointEffect", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "spell " << c.spell);
        EffectArena f;
        Unit& caster = f.Make(12, 20, *f.red);
        caster.staticRow = f.tables.units.At(64);
        Unit& target = f.Target(18, 20, *f.blue);
        Spell spell(f.world, c.spell);
        // The cast goes from (12, 20) to (18, 20), due east over 6 cells, which fixes the
        // direction and the flight checked below. The cell is passed even when a unit is the
        // target.
        spell.Cast(caster, c.atUnit ? &target : nullptr, 18, 20);
        ASSERT_EQ(f.world.SpellEffects().Count(), 1);
        SpellEffect* made = f.world.SpellEffects().Head();
        EXPECT_STREQ(made->GetRuntimeClass().className, c.made);
        EXPECT_EQ(made->kind, c.spell);
        EXPECT_EQ(made->typeCode, c.spell * 2 + 9);
        EXPECT_EQ(made->caster.Get(), &caster);
        SpellEffect* effect = made;
        if (c.carried) {
            auto* transport = static_cast<SpellTransport*>(made);
            ASSERT_NE(transport->carried, nullptr);
            EXPECT_STREQ(transport->carried->GetRuntimeClass().className, c.carried);
            // 6 cells at the missile's speed.
            const int speed = f.tables.spells.At(c.spell)->Value(SpellColumn::MissileSpeed);
            // The quotient is rounded down: a speed of 500 would give 1536 / 500 = 3.
            EXPECT_EQ(transport->countdown, 6 * 256 / speed);
            effect = transport->carried.get();
        }
        if (auto* area = dynamic_cast<AreaEffect*>(effect)) {
            EXPECT_EQ(area->Mode(), c.mode);
            EXPECT_EQ(area->direction, 2); // east
        }
        // With no delivery set a cast adds nothing, so the count stays at the one effect from
        // before. This comes last because it cuts the world off from its delivery.
        f.world.SetSpellDelivery(nullptr);
        spell.Cast(caster, c.atUnit ? &target : nullptr, 18, 20);
        EXPECT_EQ(f.world.SpellEffects().Count(), 1);
    }
}

TEST(SpellEffects, EndingASpellsEffectRestoresTheUnit) {
    for (int spellId :
         {kSpellHaste, kSpellSlow, kSpellShield, kSpellBless, kSpellCurse, kSpellProtectionFromFire,
          kSpellStoneCurse, kSpellInvisibility, kSpellLight, kSpellDarkness, kSpellFreezingCloud}) {
        SCOPED_TRACE(testing::Message() << "spell " << spellId);
        EffectArena f;
        Unit& caster = f.Make(14, 20, *f.red);
        caster.staticRow = f.tables.units.At(64);
        caster.mind = 60;
        Unit& target = f.Target(18, 20, *f.blue);
        // Derived values are worked out before the snapshot, so that a recalculation when the
        // spell ends cannot look like a change made by the spell.
        target.Recalc();
        const auto values = [](const Unit& u) {
            return std::tuple(u.speed, u.vision, u.damage, u.defence, u.modifiers, u.body,
                              u.reaction, u.mind, u.spirit);
        };
        const auto before = values(target);
        Spell spell(f.world, spellId);
        spell.Cast(caster, &target, 18, 20);
        bool changed = false;
        // A cast first goes through the world's list, so the unit may not hold an effect yet when
        // the loop starts; the two forced rounds keep it from stopping there. The cap of 20000
        // ends the loop if an effect never runs out.
        for (int i = 0; i < 20000 && (target.effects.Count() > 0 || i < 2); ++i) {
            f.world.SpellEffects().ActAll();
            target.TickEffects();
            // The flag is kept once set, since the active kinds are back at 0 by the end. Without
            // it a spell that never took hold would pass as one that was neatly undone.
            changed = changed || target.activeEffectKinds != 0;
        }
        EXPECT_TRUE(changed);
        // Area spells must have left the map's list too, or they could still lay their effect on
        // the unit again.
        EXPECT_TRUE(f.world.SpellEffects().IsEmpty());
        EXPECT_EQ(target.effects.Count(), 0);
        EXPECT_EQ(target.activeEffectKinds, 0u);
        EXPECT_TRUE(values(target) == before);
    }
}
