// The AI's target searches through the map's cells (the cells a unit or a group sees, the square
// within a unit's reach) against the rules they stand for, written here plainly: every live unit
// walked in the live units' order and kept when its cell is seen, or near enough. Random worlds
// of four sides (walkers and flyers sharing cells, units of two cells, fallen and invisible
// units, units off the map, attackers' cells remembered, hills), changed between the searches:
// units stepping, teleported, moved off the map, dying, arriving, leaving the live list, listed
// twice, destroyed, and searches made while a walk of the live list holds its holes open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/ai/aifixture.h"
#include "world/map/unitsbycell.h"
#include "world/objects/spell.h"

using ai_test::AiWorld;

namespace {

constexpr int kSide = 72;

// Rolling ground: hills up to 90 high, a few obstacles.
world_test::MapSource Ground(std::mt19937& rng) {
    world_test::MapSource ground(kSide, kSide);
    for (int hill = 0; hill < 12; ++hill) {
        const int cx = static_cast<int>(rng() % kSide);
        const int cy = static_cast<int>(rng() % kSide);
        const int r = 3 + static_cast<int>(rng() % 8);
        const int peak = 10 + static_cast<int>(rng() % 80);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const int d = std::max(std::abs(x - cx), std::abs(y - cy));
                if (d < r) {
                    BYTE& h = ground.heights[ground.At(x, y)];
                    h = static_cast<BYTE>(std::min(255, h + peak * (r - d) / r));
                }
            }
        }
    }
    for (int i = 0; i < 60; ++i)
        ground.Block(8 + static_cast<int>(rng() % (kSide - 16)),
                     8 + static_cast<int>(rng() % (kSide - 16)));
    return ground;
}

struct Battle {
    explicit Battle(unsigned seed) : rng(seed), ground(Ground(rng)), f(ground.Data()) {
        sides = {f.red, f.blue, f.AddSide("Green", 1), f.AddSide("Gold", 0)};
        // Each side hostile to some of the others, not always both ways.
        for (Player* a : sides)
            for (Player* b : sides)
                if (a != b)
                    f.ai->Relations().Set(a->id, b->id, rng() % 3 != 0 ? kRelationEnemy : 0);
        for (int i = 0; i < 300; ++i)
            Arrive();
    }

    int Below(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
    WORD AnyCell() { return PackCell(Below(kSide), Below(kSide)); }

    // A new unit of a random side and kind: on a free cell of the map, or now and then off it
    // (on a random cell without taking it).
    Unit* Arrive() {
        static const char* const kinds[] = {"Wolf",  "Orc",   "Goblin Archer", "Bat",
                                            "Ghost", "Troll", "Shaman",        "Skeleton"};
        Player& side = *sides[static_cast<size_t>(Below(4))];
        UnitGroup* group = side.groups.Head() && Below(3) != 0
                               ? side.groups.At(Below(side.groups.Count()))
                               : &f.NewGroup(side);
        const bool offMap = Below(12) == 0;
        for (int tries = 0; tries < 50; ++tries) {
            const int x = offMap ? Below(kGridSize) : 8 + Below(kSide - 16);
            const int y = offMap ? Below(kGridSize) : 8 + Below(kSide - 16);
            auto made = std::make_unique<Unit>(f.world, CLocation(x, y, f.map),
                                               kinds[Below(8)], &side);
            if (largeEvery != 0 && Below(largeEvery) == 0)
                made->size = static_cast<BYTE>(2 + Below(2));
            if (!offMap && !f.map->AddUnit(*made))
                continue;
            Unit& u = *group->AddUnit(std::move(made));
            side.units.Add(u);
            f.world.LiveUnits().AddWithNewId(u);
            u.moveState.facing = u.moveState.targetFacing = static_cast<BYTE>(Below(256));
            if (Below(8) == 0)
                u.hitPoints = -Below(5);
            if (Below(10) == 0)
                u.activeEffectKinds |= 1u << kSpellInvisibility;
            if (u.ai) {
                u.ai->detectionRange = static_cast<BYTE>(Below(6));
                if (Below(3) == 0) {
                    u.ai->attackerCell = AnyCell();
                    u.ai->attackerAge = static_cast<BYTE>(Below(22));
                }
            }
            return &u;
        }
        return nullptr;
    }

    // A random live unit (the list's walk order), or null.
    Unit* AnyUnit() {
        const int n = f.world.LiveUnits().Count();
        return n ? f.world.LiveUnits().At(Below(n)) : nullptr;
    }

    // One random change of the world.
    void Change() {
        Unit* u = AnyUnit();
        switch (Below(10)) {
        case 0:
            Arrive();
            break;
        case 1: // a few sub-steps: units step, strike, die and go to the corpses
            for (int i = Below(4); i >= 0; --i)
                f.Act();
            break;
        case 2:
            if (u) {
                const int x = 8 + Below(kSide - 16);
                const int y = 8 + Below(kSide - 16);
                if (f.map->CanTeleportTo(*u, x, y))
                    f.map->TeleportUnit(*u, x, y);
            }
            break;
        case 3: // off the map, its cell changed without the map's operations
            if (u) {
                f.map->RemoveUnit(*u);
                u->location.SetFine(static_cast<WORD>(Below(65536)), static_cast<WORD>(Below(65536)));
            }
            break;
        case 4:
            if (u)
                u->hitPoints = Below(3) == 0 ? u->maxHitPoints : -Below(3);
            break;
        case 5: // out of the live list, still in its group
            if (u)
                f.world.LiveUnits().Remove(u);
            break;
        case 6: // destroyed: the live list's reference reads null
            if (u && u->Group()) {
                f.map->RemoveUnit(*u);
                u->Group()->RemoveUnit(*u);
            }
            break;
        case 7: // listed twice
            if (u && Below(4) == 0)
                f.world.LiveUnits().Add(*u);
            break;
        case 8: // a location's cell copied over another's
            if (Unit* v = AnyUnit(); u && v && Below(2) == 0) {
                f.map->RemoveUnit(*u);
                u->location = v->location;
            }
            break;
        default:
            if (u)
                u->moveState.facing = static_cast<BYTE>(Below(256));
            break;
        }
    }

    // More arrivals, about one in `every` of them two or three cells large (and later ones).
    void ArriveLarge(int n, int every) {
        largeEvery = every;
        for (int i = 0; i < n; ++i)
            Arrive();
    }

    // Up to three random changes.
    void ChangeSome() {
        for (int change = Below(3); change >= 0; --change)
            Change();
    }

    // One time in `every`, one side's relation toward another (or itself) set anew.
    void ChangeRelationNowAndThen(int every) {
        if (Below(every) != 0)
            return;
        Player& a = *sides[static_cast<size_t>(Below(4))];
        Player& o = *sides[static_cast<size_t>(Below(4))];
        f.ai->Relations().Set(a.id, o.id, Below(2) == 0 ? kRelationEnemy : 0);
    }

    // When set, about one arrival in this many is two or three cells large.
    int largeEvery = 0;
    std::mt19937 rng;
    world_test::MapSource ground;
    AiWorld f;
    std::vector<Player*> sides;
};

// The live units kept by a test, in the live units' order: the plain walk.
template <class Keep>
CandidateList Walk(World& world, Keep keep) {
    CandidateList out;
    TokenListIter it;
    for (Unit* r = it.First(world.LiveUnits()); r; r = it.Next())
        if (keep(*r))
            out.push_back(r);
    return out;
}

struct Lists {
    CandidateList live;
    CandidateList dead;
};

// The fallen apart from the standing, both in order; the fallen are the live list when none
// stands.
Lists Split(const CandidateList& seen) {
    Lists out;
    for (Unit* r : seen)
        (r->hitPoints >= 1 ? out.live : out.dead).push_back(r);
    if (out.live.empty())
        std::swap(out.live, out.dead);
    return out;
}

// The candidates of a unit's sight by the plain rule: every cell its line of sight marks, and
// a computer's unit's attacker's cell, looked up for every live unit.
Lists SightByWalk(AiWorld& f, Unit& unit) {
    CScanGrid& grid = f.map->ScanGrid();
    grid.ClearMarks();
    grid.ScanSight(unit, unit.location.Packed());
    if (unit.Owner() && unit.Owner()->IsComputer() && unit.ai && unit.ai->attackerCell != 0)
        grid.MarkVisible(unit.ai->attackerCell);
    CandidateList seen = Walk(f.world, [&](Unit& r) { return grid.IsVisible(r.location.Packed()); });
    f.ai->FilterTargets(unit, seen, kKeepHostile);
    return Split(seen);
}

Lists SightByWalk(Battle& b, Unit& unit) {
    return SightByWalk(b.f, unit);
}

// The same for a group: every member's sight and attacker's cell, filtered as its first unit.
Lists GroupSightByWalk(AiWorld& f, UnitGroup& group) {
    CScanGrid& grid = f.map->ScanGrid();
    grid.ClearMarks();
    UnitGroupIter it;
    for (Unit* u = it.First(group.Units()); u; u = it.Next())
        grid.ScanSight(*u, u->location.Packed());
    for (Unit* u = it.First(group.Units()); u; u = it.Next())
        if (u->Owner() && u->Owner()->IsComputer() && u->ai && u->ai->attackerCell != 0)
            grid.MarkVisible(u->ai->attackerCell);
    CandidateList seen = Walk(f.world, [&](Unit& r) { return grid.IsVisible(r.location.Packed()); });
    f.ai->FilterTargets(*group.Head(), seen, kKeepHostile);
    return Split(seen);
}

Lists GroupSightByWalk(Battle& b, UnitGroup& group) {
    return GroupSightByWalk(b.f, group);
}

// What a blocked unit engages by the plain rule: the walk keeps each other unit within reach
// no farther than every one kept before it.
Lists ReachByWalk(Battle& b, Unit& unit) {
    const WORD own = unit.location.Packed();
    int best = 255;
    CandidateList near = Walk(b.f.world, [&](Unit& r) {
        const int d = PackedDistance(own, r.location.Packed());
        if (&r == &unit || d > unit.reach || d > best)
            return false;
        best = d;
        return true;
    });
    b.f.ai->FilterTargets(unit, near, kKeepHostile);
    return Split(near);
}

// The idle unit's choice by the rule: within reach, the nearest, then the least turning, the
// last of equals; a flyer a step farther for a unit that does not fly; the fallen only when
// no standing one is near enough.
Unit* IdleChoice(const Unit& unit, const Lists& lists) {
    const auto best = [&](const CandidateList& list, bool flyerCounts) -> Unit* {
        Unit* found = nullptr;
        int bestDistance = unit.reach + 1;
        int bestAngle = 255;
        for (Unit* r : list) {
            int d = CWorldMap::DistanceBetween(unit, *r);
            if (flyerCounts && r->GetMoveKind() == 3 && unit.GetMoveKind() != 3)
                ++d;
            const int a = DirectionDelta(unit.moveState.facing, CWorldMap::DirectionToUnit(unit, *r));
            if (d < bestDistance) {
                found = r;
                bestDistance = d;
                bestAngle = a;
            } else if (d == bestDistance && d <= unit.reach && a <= bestAngle) {
                found = r;
                bestAngle = a;
            }
        }
        return bestDistance > unit.reach ? nullptr : found;
    };
    Unit* target = best(lists.live, true);
    if (!target && !lists.dead.empty())
        target = best(lists.dead, false);
    return target;
}

// AttackCost by the rule, reading the two units at each pair: the table's rule for the kinds
// (a walker of reach over 1 as a target counts as kind 0; an attacker of reach over 1 attacks as
// kind 0 and its reach shortens the distance), distance x 256 plus the turning, weighed for a
// small thinking attacker, and a stone-cursed target 127 dearer.
int PlainAttackCost(const CAiController& ai, const Unit& u, const Unit& r) {
    int kind = r.GetMoveKind();
    if (kind == 1 && r.reach > 1)
        kind = 0;
    const int d = CWorldMap::DistanceBetween(u, r);
    const int distance = u.reach > 1 ? (d > u.reach ? d + 1 - u.reach : 1) : d;
    const BYTE rule = ai.AttackRule(u.reach > 1 ? 0 : u.GetMoveKind(), kind);
    if (rule == 0)
        return kNoAttack;
    int cost =
        distance * 256 + DirectionDelta(u.moveState.facing, CWorldMap::DirectionToUnit(u, r));
    const bool weighs = u.GetSize() < 2 && u.mind >= 15;
    if (rule == 1 && weighs)
        cost += cost / 2;
    else if (rule == 4 && weighs)
        cost -= cost / 4;
    if (r.HasEffectKind(kSpellStoneCurse))
        cost = std::max(cost + 127, 1);
    return cost;
}

// Every cell the grid reads visible is one of its marked cells, each listed once.
void ExpectMarksListed(const CScanGrid& grid) {
    std::vector<WORD> marked(grid.MarkedCells().begin(), grid.MarkedCells().end());
    std::sort(marked.begin(), marked.end());
    EXPECT_EQ(std::adjacent_find(marked.begin(), marked.end()), marked.end());
    int visible = 0;
    for (int c = 0; c < kGridCells; ++c)
        visible += grid.IsVisible(static_cast<WORD>(c));
    EXPECT_EQ(visible, static_cast<int>(marked.size()));
}

} // namespace

TEST(TargetSearch, FindsWhatAWalkOfEveryUnitFindsInTheSameOrder) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Battle b(seed);
        ASSERT_TRUE(b.f.loaded);
        for (int step = 0; step < 250; ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            // Now and then the searches run while a walk of the live list keeps its holes.
            TokenListIter holding;
            if (b.Below(4) == 0)
                holding.First(b.f.world.LiveUnits());
            for (int change = b.Below(3); change >= 0; --change)
                b.Change();
            Unit* u = b.AnyUnit();
            if (!u || !u->ai)
                continue;
            // The unit's search, then its choice as an idle unit (a search of its own, after
            // the first has aged the attacker's cell).
            const Lists sight = SightByWalk(b, *u);
            b.f.ai->GatherTargets(*u);
            ASSERT_EQ(b.f.ai->LiveCandidates(), sight.live);
            ASSERT_EQ(b.f.ai->DeadCandidates(), sight.dead);
            ExpectMarksListed(b.f.map->ScanGrid());
            Unit* const chosen = IdleChoice(*u, SightByWalk(b, *u));
            b.f.ai->IdleBehaviour(*u);
            if (chosen) {
                EXPECT_EQ(u->ai->task, kTaskEngage);
                EXPECT_EQ(u->ai->taskTarget.Get(), chosen);
            } else {
                EXPECT_NE(u->ai->task, kTaskEngage);
            }
            // The group's search.
            if (UnitGroup* group = u->Group(); group && group->Head()) {
                const Lists seen = GroupSightByWalk(b, *group);
                b.f.ai->CollectGroupTargets(*group);
                ASSERT_EQ(b.f.ai->LiveCandidates(), seen.live);
                ASSERT_EQ(b.f.ai->DeadCandidates(), seen.dead);
                ExpectMarksListed(b.f.map->ScanGrid());
            }
            // A blocked unit's look round it.
            if (Unit* v = b.AnyUnit(); v && v->ai) {
                v->reach = static_cast<BYTE>(b.Below(4) == 0 ? 255 : b.Below(9));
                const Lists near = ReachByWalk(b, *v);
                b.f.ai->RetargetAfterBlock(*v);
                ASSERT_EQ(b.f.ai->LiveCandidates(), near.live);
                ASSERT_EQ(b.f.ai->DeadCandidates(), near.dead);
            }
        }
    }
}

// An idle unit looks only as far as a unit within its reach can stand: the choice, the list it
// comes from (a fallen one is the live list only when nothing stands in all the sight) and the
// attacker's cell's ageing are those of the whole sight, at every reach, among units of one to
// three cells, near the grid's edges (units off the map) and beyond the trace's rings.
TEST(TargetSearch, AnIdleUnitChoosesAsFromItsWholeSightAtAnyReach) {
    static const int kReaches[] = {0, 1, 1, 2, 2, 3, 4, 6, 9, 14, 17, 30, 255};
    int engaged = 0;
    int fallenEngaged = 0;
    for (unsigned seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Battle b(seed);
        ASSERT_TRUE(b.f.loaded);
        b.ArriveLarge(80, 4);
        for (int step = 0; step < 300; ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            for (int change = b.Below(3); change >= 0; --change)
                b.Change();
            Unit* u = b.AnyUnit();
            if (!u || !u->ai)
                continue;
            u->reach = static_cast<BYTE>(kReaches[b.Below(std::size(kReaches))]);
            // A dozen others taken off the map to anywhere round it, up to a few cells beyond
            // its reach, standing or fallen.
            const int spread = (std::min<int>(u->reach, 20) + 5) * 256;
            for (int i = 0; i < 12; ++i) {
                Unit* v = b.AnyUnit();
                if (!v || v == u)
                    continue;
                b.f.map->RemoveUnit(*v);
                const auto near = [&](int fine) {
                    return static_cast<WORD>(std::clamp(fine + b.Below(2 * spread) - spread, 0, 65535));
                };
                v->location.SetFine(near(u->location.FineX()), near(u->location.FineY()));
                v->hitPoints = b.Below(3) == 0 ? -b.Below(3) : v->maxHitPoints;
            }
            UnitAiState& ai = *u->ai;
            ai.task = kTaskNone;
            Unit* const chosen = IdleChoice(*u, SightByWalk(b, *u));
            WORD attackerCell = ai.attackerCell;
            int attackerAge = ai.attackerAge;
            if (u->Owner() && u->Owner()->IsComputer() && attackerCell != 0) {
                attackerAge = std::min(attackerAge + 1, 255);
                if (attackerAge > 20)
                    attackerCell = 0;
            }
            b.f.ai->IdleBehaviour(*u);
            if (chosen) {
                EXPECT_EQ(ai.task, kTaskEngage);
                EXPECT_EQ(ai.taskTarget.Get(), chosen);
                ++engaged;
                fallenEngaged += chosen->hitPoints < 1;
            } else {
                EXPECT_NE(ai.task, kTaskEngage);
            }
            EXPECT_EQ(ai.attackerCell, attackerCell);
            EXPECT_EQ(ai.attackerAge, attackerAge);
        }
    }
    // The cases the rule tells apart came up.
    EXPECT_GE(engaged, 100);
    EXPECT_GE(fallenEngaged, 5);
}

// A fallen flyer at the edge of a walker's reach: engaged while an enemy stands in the walker's
// sight beyond its reach (the fallen are then the second list, where a flyer is no step
// farther), not when none stands (the fallen are the live list, the flyer a step beyond reach).
TEST(TargetSearch, WhatStandsBeyondReachDecidesWhetherAFallenFlyerIsEngaged) {
    for (const bool standsBeyond : {true, false}) {
        SCOPED_TRACE(standsBeyond ? "an enemy stands beyond reach" : "none stands");
        AiWorld f;
        ASSERT_TRUE(f.loaded);
        f.ai->Relations().Set(f.red->id, f.blue->id, kRelationEnemy);
        Unit& orc = f.Make("Orc", 20, 20, *f.red);
        orc.reach = 2;
        Unit& bat = f.Make("Bat", 22, 20, *f.blue);
        bat.hitPoints = 0;
        ASSERT_EQ(bat.GetMoveKind(), 3);
        ASSERT_NE(orc.GetMoveKind(), 3);
        ASSERT_EQ(CWorldMap::DistanceBetween(orc, bat), 2);
        if (standsBeyond)
            f.Make("Wolf", 20, 24, *f.blue);
        f.ai->IdleBehaviour(orc);
        if (standsBeyond) {
            EXPECT_EQ(orc.ai->task, kTaskEngage);
            EXPECT_EQ(orc.ai->taskTarget.Get(), &bat);
        } else {
            EXPECT_NE(orc.ai->task, kTaskEngage);
        }
    }
}

// The same fallen flyer with one other enemy beyond reach: only a standing one the walker sees
// puts the fallen on the second list; one behind a wall, or one fallen, does not. An enemy
// beyond reach is never chosen, but its sight decides this.
TEST(TargetSearch, OnlyAStandingEnemySeenBeyondReachPutsTheFallenSecond) {
    struct Case {
        const char* what;
        bool stands;
        bool walled;
        bool engaged;
    };
    static const Case kCases[] = {
        {"standing in the open", true, false, true},
        {"standing behind a wall", true, true, false},
        {"fallen in the open", false, false, false},
    };
    for (const Case& c : kCases) {
        for (const bool kept : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (kept ? " with the blocks" : ""));
            world_test::MapSource ground(kSide, kSide);
            if (c.walled) {
                for (int y = 21; y <= 22; ++y)
                    for (int x = 15; x <= 25; ++x)
                        ground.heights[ground.At(x, y)] = 127;
            }
            // The walker in a pit, with sight enough to see the open ground round it.
            ground.heights[ground.At(20, 20)] = static_cast<BYTE>(-128);
            AiWorld f(ground.Data());
            ASSERT_TRUE(f.loaded);
            f.ai->Relations().Set(f.red->id, f.blue->id, kRelationEnemy);
            Unit& orc = f.Make("Orc", 20, 20, *f.red);
            orc.reach = 2;
            orc.vision = 6 * 256;
            Unit& bat = f.Make("Bat", 22, 20, *f.blue);
            bat.hitPoints = 0;
            Unit& wolf = f.Make("Wolf", 20, 23, *f.blue);
            if (!c.stands)
                wolf.hitPoints = 0;
            ASSERT_GT(CWorldMap::DistanceBetween(orc, wolf), orc.reach);
            Unit* const chosen = IdleChoice(orc, SightByWalk(f, orc));
            ASSERT_EQ(chosen, c.engaged ? &bat : nullptr);
            f.ai->KeepOwnerBlocks(kept);
            f.ai->IdleBehaviour(orc);
            f.ai->KeepOwnerBlocks(false);
            EXPECT_EQ(orc.ai->task == kTaskEngage ? orc.ai->taskTarget.Get() : nullptr, chosen);
        }
    }
}

// Each unit of a group gets the first candidate of least cost by the rule read at each pair,
// whatever its reach, facing, thinking and size, among walkers, flyers, units of two cells and
// stone-cursed ones.
TEST(TargetSearch, GroupTargetsAreTheCheapestByThePlainAttackCost) {
    static const int kReaches[] = {0, 1, 1, 2, 3, 6, 12};
    int assigned = 0;
    for (unsigned seed : {41u, 42u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Battle b(seed);
        ASSERT_TRUE(b.f.loaded);
        b.ArriveLarge(60, 3);
        for (int step = 0; step < 30; ++step) {
            for (int change = b.Below(3); change >= 0; --change)
                b.Change();
            for (Player* side : b.sides) {
                GroupListIter groups;
                for (UnitGroup* g = groups.First(side->groups); g; g = groups.Next()) {
                    b.f.ai->CollectGroupTargets(*g);
                    for (Unit* r : b.f.ai->LiveCandidates()) {
                        if (b.Below(5) == 0)
                            r->activeEffectKinds ^= 1u << kSpellStoneCurse;
                        if (b.Below(4) == 0)
                            r->reach = static_cast<BYTE>(kReaches[b.Below(std::size(kReaches))]);
                    }
                    UnitGroupIter units;
                    for (Unit* u = units.First(g->Units()); u; u = units.Next()) {
                        u->reach = static_cast<BYTE>(kReaches[b.Below(std::size(kReaches))]);
                        u->moveState.facing = static_cast<BYTE>(b.Below(256));
                        u->mind = static_cast<short>(b.Below(30));
                    }
                    b.f.ai->AssignTargets(*g);
                    for (Unit* u = units.First(g->Units()); u; u = units.Next()) {
                        Unit* expected = nullptr;
                        int least = kNoAttack;
                        for (Unit* r : b.f.ai->LiveCandidates()) {
                            const int c = PlainAttackCost(*b.f.ai, *u, *r);
                            if (c < least) {
                                expected = r;
                                least = c;
                            }
                        }
                        ASSERT_EQ(u->ai->groupTarget.Get(), expected)
                            << "step " << step << " unit " << u->Id();
                        if (expected) {
                            ASSERT_EQ(b.f.ai->AttackCost(*u, *expected), least);
                        }
                        assigned += expected != nullptr;
                    }
                }
            }
        }
    }
    EXPECT_GE(assigned, 200);
}

// The first unit round a cell that the rule keeps is the head of the whole filtered list, for
// enemies and for friends, at any radius.
TEST(TargetSearch, TheFirstUnitAroundIsTheHeadOfTheWholeList) {
    Battle b(7);
    ASSERT_TRUE(b.f.loaded);
    int found = 0;
    for (int step = 0; step < 300; ++step) {
        b.Change();
        Unit* u = b.AnyUnit();
        if (!u)
            continue;
        const WORD cell = b.Below(2) == 0 ? u->location.Packed() : b.AnyCell();
        const int radius = b.Below(10);
        for (const int mode : {kKeepHostile, kKeepFriendly}) {
            const CandidateList all = b.f.ai->UnitsAround(*u, cell, radius, mode);
            Unit* const first = b.f.ai->FirstUnitAround(*u, cell, radius, mode);
            EXPECT_EQ(first, all.empty() ? nullptr : all.front())
                << "step " << step << " radius " << radius << " mode " << mode;
            found += first != nullptr;
        }
    }
    EXPECT_GE(found, 100);
}

TEST(TargetSearch, TheUnitsNearACellAreThoseOfAWalkAtAnyRadius) {
    Battle b(9);
    ASSERT_TRUE(b.f.loaded);
    for (int step = 0; step < 200; ++step) {
        b.Change();
        const WORD cell = b.Below(3) == 0 ? b.AnyCell() : PackCell(b.Below(kSide), b.Below(kSide));
        const int radius = b.Below(5) == 0 ? b.Below(300) - 2 : b.Below(12);
        CandidateList found;
        b.f.map->CollectLiveUnitsNear(cell, radius, found);
        EXPECT_EQ(found, Walk(b.f.world, [&](Unit& r) {
                      return PackedDistance(r.location.Packed(), cell) <= radius;
                  })) << "step " << step << " radius " << radius;
    }
}

TEST(TargetSearch, OneIndexServesATurnAndFollowsTheUnitsSteps) {
    Battle b(5);
    ASSERT_TRUE(b.f.loaded);
    const CUnitsByCell& index = b.f.map->UnitsByCell();
    CandidateList found;
    const auto search = [&] {
        found.clear();
        b.f.map->CollectLiveUnitsNear(PackCell(kSide / 2, kSide / 2), 4, found);
    };
    search();
    // Through a turn nothing moves: the index made for its first search serves all of them.
    const std::uint64_t builds = index.Builds();
    b.f.ai->Turn(b.f.world.Players());
    EXPECT_LE(index.Builds(), builds + 1);
    // Steps are followed, not made anew, while the live list's slots stay where they are.
    search();
    const std::uint64_t before = index.Builds();
    Unit& walker = *b.Arrive();
    b.f.map->RemoveUnit(walker);
    for (int i = 0; i < 30; ++i) {
        walker.location.SetCell(8 + b.Below(kSide - 16), 8 + b.Below(kSide - 16));
        search();
        EXPECT_EQ(found, Walk(b.f.world, [&](Unit& r) {
                      return PackedDistance(r.location.Packed(), PackCell(kSide / 2, kSide / 2)) <= 4;
                  }));
    }
    EXPECT_EQ(index.Builds(), before) << "the arrival and the steps were followed";
    EXPECT_GE(index.MovesFollowed(), 20u);
}

TEST(TargetSearch, ChangesItCannotFollowMakeTheIndexAnew) {
    Battle b(6);
    ASSERT_TRUE(b.f.loaded);
    const CUnitsByCell& index = b.f.map->UnitsByCell();
    const WORD centre = PackCell(kSide / 2, kSide / 2);
    const auto expectWalk = [&](const char* what) {
        CandidateList found;
        b.f.map->CollectLiveUnitsNear(centre, 4, found);
        EXPECT_EQ(found, Walk(b.f.world, [&](Unit& r) {
                      return PackedDistance(r.location.Packed(), centre) <= 4;
                  })) << what;
    };
    expectWalk("first");
    Unit& u = *b.AnyUnit();
    b.f.map->RemoveUnit(u);

    // A cell changed on another thread: the thread's own changes can't tell them all.
    std::uint64_t builds = index.Builds();
    std::thread([] {
        CLocation elsewhere(3, 3, nullptr);
        elsewhere.SetCell(4, 4);
    }).join();
    u.location.SetCell(kSide / 2, kSide / 2);
    expectWalk("after a change on another thread");
    EXPECT_EQ(index.Builds(), builds + 1);

    // More changes than the thread keeps.
    builds = index.Builds();
    CLocation scratch(3, 3, nullptr);
    for (std::uint64_t i = 0; i <= CLocation::kRecentChanges; ++i)
        scratch.SetCell(3 + static_cast<int>(i % 2), 3);
    u.location.SetCell(kSide / 2 + 1, kSide / 2);
    expectWalk("after more changes than are kept");
    EXPECT_EQ(index.Builds(), builds + 1);

    // The live list's slots shift when an entry is erased with no walk on.
    builds = index.Builds();
    b.f.world.LiveUnits().Remove(b.AnyUnit());
    expectWalk("after an entry was erased");
    EXPECT_EQ(index.Builds(), builds + 1);
}

// The owner blocks answer a search for the first enemy round a cell as the walk of the cells
// does: one enemy of one to three cells at every offset on the square's outermost ring and on
// the ring beyond it, round cells at every place within a block, next to the grid's edges and
// corners, at every radius up to a holder's; with friends on the cells round it.
TEST(TargetSearch, TheOwnerBlocksFindTheFirstEnemyAsTheWalkOfTheSquare) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    f.ai->Relations().Set(f.red->id, f.blue->id, kRelationEnemy);
    Unit& seeker = f.Make("Orc", 20, 20, *f.red);
    Unit& friendly = f.Make("Orc", 22, 20, *f.red);
    Unit* enemies[3] = {&f.Make("Orc", 10, 10, *f.blue), &f.Make("Troll", 14, 10, *f.blue),
                        &f.Make("Troll", 18, 10, *f.blue)};
    for (int i = 0; i < 3; ++i) {
        f.map->RemoveUnitCells(*enemies[i]);
        enemies[i]->size = static_cast<BYTE>(i + 1);
    }
    f.map->RemoveUnitCells(friendly);
    const struct {
        int x, y;
    } centres[] = {{0, 0}, {1, 2}, {3, 3}, {4, 4}, {5, 7}, {6, 1}, {30, 31}, {33, 34},
                   {252, 3}, {255, 255}, {128, 254}, {2, 253}, {127, 128}};
    int found = 0;
    int none = 0;
    for (const auto& c : centres) {
        const WORD cell = PackCell(c.x, c.y);
        for (const int radius : {0, 1, 2, 3, 4, 5, 6, 7}) {
            for (int ring = radius; ring <= radius + 1; ++ring) {
                for (int dy = -ring; dy <= ring; ++dy) {
                    for (int dx = -ring; dx <= ring; ++dx) {
                        if (std::max(std::abs(dx), std::abs(dy)) != ring ||
                            !IsOnGrid(c.x + dx, c.y + dy))
                            continue;
                        Unit& enemy = *enemies[(dx + 2 * dy + 99) % 3];
                        enemy.location.SetCell(c.x + dx, c.y + dy);
                        if (!f.map->AddUnit(enemy))
                            continue;
                        // A friend on a cell of the square next to the enemy's.
                        friendly.location.SetCell(c.x + dx / 2, c.y + dy / 2);
                        const bool befriended = f.map->AddUnit(friendly);
                        f.ai->KeepOwnerBlocks(false);
                        Unit* const walked = f.ai->FirstUnitAround(seeker, cell, radius, kKeepHostile);
                        f.ai->KeepOwnerBlocks(true);
                        Unit* const blocked = f.ai->FirstUnitAround(seeker, cell, radius, kKeepHostile);
                        f.ai->KeepOwnerBlocks(false);
                        ASSERT_EQ(blocked, walked) << "centre " << c.x << "," << c.y << " radius "
                                                   << radius << " enemy at " << dx << "," << dy
                                                   << " size " << int(enemy.size);
                        (walked ? found : none) += 1;
                        f.map->RemoveUnitCells(enemy);
                        if (befriended)
                            f.map->RemoveUnitCells(friendly);
                    }
                }
            }
        }
    }
    // Both answers came up often.
    EXPECT_GE(found, 1000);
    EXPECT_GE(none, 500);
}

// Several units on one ring, in blocks of their own or sharing one, on every side of it: the
// blocks' search keeps the walk's order on the ring (enemies of two sides, friends, a neutral
// side, invisible enemies that nobody detects, enemies on the rings inside and beyond), round
// cells next to the grid's edges and corners and in the open.
TEST(TargetSearch, TheFirstEnemyOnARingIsTheWalksFirstWhereverTheOthersStand) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    Player& green = *f.AddSide("Green", 1);
    Player& gold = *f.AddSide("Gold", 0);
    f.ai->Relations().Set(f.red->id, f.blue->id, kRelationEnemy);
    f.ai->Relations().Set(f.red->id, green.id, kRelationEnemy);
    f.ai->Relations().Set(f.red->id, gold.id, 0);
    Unit& seeker = f.Make("Orc", 20, 20, *f.red);
    Player* const sides[] = {f.blue, &green, f.red, &gold};
    std::vector<Unit*> units;
    for (int i = 0; i < 8; ++i) {
        Unit& u = f.Make(i % 3 == 2 ? "Troll" : "Orc", 40 + 2 * i, 40, *sides[i % 4]);
        f.map->RemoveUnitCells(u);
        if (i == 5)
            u.activeEffectKinds |= 1u << kSpellInvisibility;
        units.push_back(&u);
    }
    std::mt19937 rng(41);
    const auto below = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const struct {
        int x, y;
    } centres[] = {{0, 0}, {2, 3}, {5, 250}, {253, 1}, {255, 255}, {128, 254}, {30, 31}, {61, 66}};
    int found = 0;
    int ringsWithSeveral = 0;
    for (const auto& c : centres) {
        const WORD cell = PackCell(c.x, c.y);
        for (int trial = 0; trial < 400; ++trial) {
            const int radius = 1 + below(7);
            const int ring = 1 + below(radius + 1);
            std::vector<Unit*> placed;
            int onRing = 0;
            for (Unit* u : units) {
                // Most on the ring, now and then one on the ring inside or beyond.
                const int r = std::clamp(ring + (below(5) == 0 ? below(3) - 1 : 0), 1, 8);
                const int k = below(2 * r + 1) - r;
                // On the row below or above, or the column right or left.
                const int side = below(4);
                const int dx = side < 2 ? k : side == 2 ? r : -r;
                const int dy = side == 0 ? r : side == 1 ? -r : k;
                if (!IsOnGrid(c.x + dx, c.y + dy))
                    continue;
                u->location.SetCell(c.x + dx, c.y + dy);
                if (!f.map->AddUnit(*u))
                    continue;
                placed.push_back(u);
                onRing += r == ring && u->Owner() != f.red && u->Owner() != &gold;
            }
            f.ai->KeepOwnerBlocks(false);
            Unit* const walked = f.ai->FirstUnitAround(seeker, cell, radius, kKeepHostile);
            f.ai->KeepOwnerBlocks(true);
            Unit* const blocked = f.ai->FirstUnitAround(seeker, cell, radius, kKeepHostile);
            f.ai->KeepOwnerBlocks(false);
            ASSERT_EQ(blocked, walked) << "centre " << c.x << "," << c.y << " radius " << radius
                                       << " ring " << ring << " trial " << trial;
            found += walked != nullptr;
            ringsWithSeveral += onRing >= 3;
            for (Unit* u : placed)
                f.map->RemoveUnitCells(*u);
        }
    }
    EXPECT_GE(found, 2000);
    EXPECT_GE(ringsWithSeveral, 1000);
}

// Kept through changes of the world, the owner blocks give the first enemy round any cell the
// walk gives, and an idle unit the choice of its whole sight: units of one to three cells
// stepping, arriving, teleported, put on cells next to the grid's edges, moved off the map,
// listed twice, destroyed; relations changed between the searches.
TEST(TargetSearch, OwnerBlocksKeptThroughChangesAnswerAsTheWalks) {
    static const int kReaches[] = {0, 1, 2, 3, 4, 6, 9, 17, 255};
    int found = 0;
    int engaged = 0;
    for (unsigned seed : {21u, 22u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Battle b(seed);
        ASSERT_TRUE(b.f.loaded);
        b.ArriveLarge(60, 3);
        b.f.ai->KeepOwnerBlocks(true);
        for (int step = 0; step < 250; ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            b.ChangeSome();
            b.ChangeRelationNowAndThen(10);
            // A unit put into the walker slots of a cell next to an edge of the grid.
            if (Unit* v = b.AnyUnit(); v && b.Below(3) == 0) {
                b.f.map->RemoveUnit(*v);
                const int edge[] = {0, 1, 2, 3, 4, 5, 250, 251, 252, 253, 254, 255};
                v->location.SetCell(edge[b.Below(12)], b.Below(2) == 0 ? edge[b.Below(12)]
                                                                        : b.Below(kGridSize));
                b.f.map->AddUnit(*v);
            }
            Unit* u = b.AnyUnit();
            if (!u)
                continue;
            const int edge[] = {0, 2, 4, 253, 255};
            for (int look = 0; look < 6; ++look) {
                const WORD cell = look == 0   ? u->location.Packed()
                                  : look == 1 ? PackCell(edge[b.Below(5)], edge[b.Below(5)])
                                              : b.AnyCell();
                const int radius = b.Below(8) == 0 ? b.Below(300) : b.Below(12);
                Unit* const blocked = b.f.ai->FirstUnitAround(*u, cell, radius, kKeepHostile);
                const CandidateList all = b.f.ai->UnitsAround(*u, cell, radius, kKeepHostile);
                ASSERT_EQ(blocked, all.empty() ? nullptr : all.front())
                    << "look " << look << " radius " << radius;
                found += blocked != nullptr;
            }
            if (!u->ai)
                continue;
            u->reach = static_cast<BYTE>(kReaches[b.Below(std::size(kReaches))]);
            UnitAiState& ai = *u->ai;
            ai.task = kTaskNone;
            Unit* const chosen = IdleChoice(*u, SightByWalk(b, *u));
            b.f.ai->IdleBehaviour(*u);
            if (chosen) {
                ASSERT_EQ(ai.task, kTaskEngage);
                ASSERT_EQ(ai.taskTarget.Get(), chosen);
                ++engaged;
            } else {
                ASSERT_NE(ai.task, kTaskEngage);
            }
        }
        b.f.ai->KeepOwnerBlocks(false);
    }
    EXPECT_GE(found, 300);
    EXPECT_GE(engaged, 50);
}

// Blocks made once serve the searches until what they were made from changes: a walker put
// into a slot, a location's cell, a unit listed; an enemy that comes near after they were made
// is found.
TEST(TargetSearch, OwnerBlocksAreMadeAgainWhenTheUnitsMove) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    f.ai->Relations().Set(f.red->id, f.blue->id, kRelationEnemy);
    Unit& seeker = f.Make("Orc", 20, 20, *f.red);
    seeker.reach = 1;
    Unit& enemy = f.Make("Orc", 30, 30, *f.blue);
    const WORD home = seeker.location.Packed();
    f.ai->KeepOwnerBlocks(true);
    EXPECT_EQ(f.ai->FirstUnitAround(seeker, home, 5, kKeepHostile), nullptr);
    const std::uint64_t walkerBuilds = f.ai->WalkerBlocks().Builds();
    EXPECT_EQ(f.ai->FirstUnitAround(seeker, home, 4, kKeepHostile), nullptr);
    EXPECT_EQ(f.ai->WalkerBlocks().Builds(), walkerBuilds) << "one making serves the searches";

    // Stepped next to the seeker: its slots are taken after the blocks were made.
    f.map->RemoveUnitCells(enemy);
    enemy.location.SetCell(22, 21);
    ASSERT_TRUE(f.map->AddUnit(enemy));
    EXPECT_EQ(f.ai->FirstUnitAround(seeker, home, 5, kKeepHostile), &enemy);
    EXPECT_EQ(f.ai->WalkerBlocks().Builds(), walkerBuilds + 1);

    // The idle seeker engages an enemy whose location came within its reach after the
    // blocks of the locations were made (a walk of the map's slots would not see it).
    f.map->RemoveUnitCells(enemy);
    enemy.location.SetCell(40, 40);
    f.ai->IdleBehaviour(seeker);
    EXPECT_NE(seeker.ai->task, kTaskEngage);
    enemy.location.SetCell(21, 20);
    f.ai->IdleBehaviour(seeker);
    EXPECT_EQ(seeker.ai->task, kTaskEngage);
    EXPECT_EQ(seeker.ai->taskTarget.Get(), &enemy);

    // A unit listed after they were made.
    seeker.ai->task = kTaskNone;
    enemy.location.SetCell(45, 45);
    f.ai->IdleBehaviour(seeker);
    EXPECT_NE(seeker.ai->task, kTaskEngage);
    UnitGroup& g = f.NewGroup(*f.blue);
    auto made = std::make_unique<Unit>(f.world, CLocation(20, 21, f.map), "Orc", f.blue);
    Unit& arrival = *g.AddUnit(std::move(made));
    f.blue->units.Add(arrival);
    f.world.LiveUnits().AddWithNewId(arrival);
    f.ai->IdleBehaviour(seeker);
    EXPECT_EQ(seeker.ai->task, kTaskEngage);
    EXPECT_EQ(seeker.ai->taskTarget.Get(), &arrival);
    f.ai->KeepOwnerBlocks(false);
}

// The group pass of a turn gives every unit the same task, target and cell with the owner
// blocks as without them, turn after turn of battles of holders, patrols and idle units.
TEST(TargetSearch, AGroupPassWithOwnerBlocksGivesTheSameOrders) {
    for (unsigned seed : {31u, 32u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Battle plain(seed);
        Battle kept(seed);
        ASSERT_TRUE(plain.f.loaded);
        ASSERT_TRUE(kept.f.loaded);
        for (Battle* b : {&plain, &kept}) {
            int i = 0;
            for (Player* side : b->sides) {
                GroupListIter it;
                for (UnitGroup* g = it.First(side->groups); g; g = it.Next(), ++i) {
                    if (i % 3 == 0)
                        b->f.ai->OrderHold(*g, 2 + i % 5);
                    else if (i % 3 == 1 && g->Head())
                        b->f.ai->OrderPatrol(*g, 10 + i % 50, 12 + i % 40);
                }
            }
        }
        int orders = 0;
        for (int turn = 0; turn < 6; ++turn) {
            SCOPED_TRACE(testing::Message() << "turn " << turn);
            for (Battle* b : {&plain, &kept}) {
                b->f.ai->KeepOwnerBlocks(b == &kept);
                for (Player* side : b->sides) {
                    GroupListIter it;
                    for (UnitGroup* g = it.First(side->groups); g; g = it.Next())
                        b->f.ai->GroupTurn(*g);
                }
                b->f.ai->KeepOwnerBlocks(false);
            }
            const TokenMap& a = plain.f.world.LiveUnits();
            const TokenMap& k = kept.f.world.LiveUnits();
            ASSERT_EQ(a.Count(), k.Count());
            for (int i = 0; i < a.Count(); ++i) {
                const Unit& ua = *a.At(i);
                const Unit& uk = *k.At(i);
                ASSERT_EQ(ua.Id(), uk.Id());
                if (!ua.ai || !uk.ai) {
                    ASSERT_EQ(ua.ai == nullptr, uk.ai == nullptr);
                    continue;
                }
                const Token* ta = ua.ai->taskTarget.Get();
                const Token* tk = uk.ai->taskTarget.Get();
                ASSERT_EQ(ua.ai->task, uk.ai->task) << "unit " << ua.Id();
                ASSERT_EQ(ta ? ta->Id() : 0, tk ? tk->Id() : 0) << "unit " << ua.Id();
                ASSERT_EQ(ua.orderCode, uk.orderCode) << "unit " << ua.Id();
                ASSERT_EQ(ua.ai->taskCell, uk.ai->taskCell) << "unit " << ua.Id();
                ASSERT_EQ(ua.ai->taskRange, uk.ai->taskRange) << "unit " << ua.Id();
                ASSERT_EQ(ua.ai->homeCell, uk.ai->homeCell) << "unit " << ua.Id();
                ASSERT_EQ(ua.ai->attackerCell, uk.ai->attackerCell) << "unit " << ua.Id();
                ASSERT_EQ(ua.moveState.destination, uk.moveState.destination) << "unit " << ua.Id();
                ASSERT_EQ(ua.location.Packed(), uk.location.Packed()) << "unit " << ua.Id();
                orders += ta != nullptr;
            }
            // The same sub-steps in both.
            for (int s = 0; s < 4; ++s) {
                plain.f.Act();
                kept.f.Act();
            }
        }
        EXPECT_GE(orders, 50);
    }
}

// The farthest a unit within reach can stand: an idle unit of one to three cells, centred or
// not, and an enemy of one to three cells (the largest in the world) at every fine distance
// round the edge of the reach, on both sides of each axis and the diagonals, at every place
// of the unit within a block, engages as from its whole sight, with the owner blocks and
// without.
TEST(TargetSearch, AnEnemyAtTheEdgeOfReachIsEngagedAsFromTheWholeSight) {
    int engaged = 0;
    int cases = 0;
    for (int ownSize = 1; ownSize <= 3; ++ownSize) {
        for (int enemySize = 1; enemySize <= 3; ++enemySize) {
            AiWorld f(64, 64);
            ASSERT_TRUE(f.loaded);
            f.ai->Relations().Set(f.red->id, f.blue->id, kRelationEnemy);
            // Sizes set before the units are listed, as when they are made.
            const auto make = [&f](Player& side, int size) -> Unit& {
                auto made = std::make_unique<Unit>(f.world, CLocation(10, 10, f.map), "Orc", &side);
                made->size = static_cast<BYTE>(size);
                made->vision = 20 * 256;
                Unit& u = *f.NewGroup(side).AddUnit(std::move(made));
                side.units.Add(u);
                f.world.LiveUnits().AddWithNewId(u);
                return u;
            };
            Unit& unit = make(*f.red, ownSize);
            Unit& enemy = make(*f.blue, enemySize);
            ASSERT_TRUE(unit.ai);
            const int larger = std::max(ownSize, enemySize);
            for (const int reach : {1, 2, 3, 5}) {
                unit.reach = static_cast<BYTE>(reach);
                for (int place = 0; place < 4; ++place) {
                    static const int kSubs[] = {128, 2, 253, 128};
                    const int fx = (30 + place) * 256 + kSubs[place];
                    const int fy = (31 + place) * 256 + kSubs[3 - place];
                    unit.location.SetFine(static_cast<WORD>(fx), static_cast<WORD>(fy));
                    for (int ux = -1; ux <= 1; ++ux) {
                        for (int uy = -1; uy <= 1; ++uy) {
                            if (ux == 0 && uy == 0)
                                continue;
                            for (int k = (reach + larger - 1) * 256 - 128;
                                 k <= (reach + larger + 1) * 256; k += 48) {
                                enemy.location.SetFine(static_cast<WORD>(fx + ux * k),
                                                       static_cast<WORD>(fy + uy * k));
                                const bool within = CWorldMap::DistanceBetween(unit, enemy) <= reach;
                                ASSERT_EQ(IdleChoice(unit, SightByWalk(f, unit)),
                                          within ? &enemy : nullptr);
                                for (const bool kept : {false, true}) {
                                    f.ai->KeepOwnerBlocks(kept);
                                    unit.ai->task = kTaskNone;
                                    f.ai->IdleBehaviour(unit);
                                    f.ai->KeepOwnerBlocks(false);
                                    ASSERT_EQ(unit.ai->task == kTaskEngage &&
                                                  unit.ai->taskTarget.Get() == &enemy,
                                              within)
                                        << "sizes " << ownSize << " and " << enemySize
                                        << " reach " << reach << " place " << place
                                        << " direction " << ux << "," << uy << " at " << k
                                        << (kept ? " with the blocks" : "");
                                }
                                engaged += within;
                                ++cases;
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GE(engaged, 1000);
    EXPECT_GE(cases - engaged, 1000);
}

// What an idle unit gathers within its reach, looked up only on the near cells of blocks that
// hold an enemy side's unit, is what the look-up of every near cell gathers: the same lists in
// the same order. An enemy of one to three cells at every offset of the near square's outermost
// ring and of the ring beyond, friends on the cells between, round units at every place within
// a block, at reaches 0 to 5.
TEST(TargetSearch, TheEnemiesNearAreGatheredFromTheBlocksOfEnemiesAsFromTheWholeSquare) {
    AiWorld f(64, 64);
    ASSERT_TRUE(f.loaded);
    f.ai->Relations().Set(f.red->id, f.blue->id, kRelationEnemy);
    Unit& seeker = f.Make("Orc", 30, 30, *f.red);
    ASSERT_TRUE(seeker.ai);
    seeker.vision = 20 * 256;
    // Friends on the cells between the seeker and the enemy, listed before and after it.
    Unit& before = f.Make("Orc", 10, 10, *f.red);
    Unit* enemies[3] = {&f.Make("Orc", 12, 10, *f.blue), &f.Make("Troll", 14, 10, *f.blue),
                        &f.Make("Troll", 18, 10, *f.blue)};
    Unit& after = f.Make("Orc", 22, 10, *f.red);
    for (int i = 0; i < 3; ++i)
        enemies[i]->size = static_cast<BYTE>(i + 1);
    // The largest unit is of three cells: the near square is the reach and 3.
    const int largest = 3;
    int gathered = 0;
    int none = 0;
    for (int place = 0; place < 16; ++place) {
        const int cx = 28 + place % 4;
        const int cy = 28 + place / 4;
        seeker.location.SetCell(cx, cy);
        for (int reach = 0; reach <= 5; ++reach) {
            seeker.reach = static_cast<BYTE>(reach);
            const int near = reach + largest;
            for (int ring = near; ring <= near + 1; ++ring) {
                for (int dy = -ring; dy <= ring; ++dy) {
                    for (int dx = -ring; dx <= ring; ++dx) {
                        if (std::max(std::abs(dx), std::abs(dy)) != ring)
                            continue;
                        Unit& enemy = *enemies[(dx + 2 * dy + 99) % 3];
                        for (Unit* e : enemies)
                            e->location.SetCell(10, 40);
                        enemy.location.SetCell(cx + dx, cy + dy);
                        enemy.hitPoints = (dx + dy) % 5 == 0 ? 0 : enemy.maxHitPoints;
                        before.location.SetCell(cx + dx / 2, cy + dy / 2);
                        after.location.SetCell(cx + dx - dx / std::max(std::abs(dx), 1),
                                               cy + dy - dy / std::max(std::abs(dy), 1));
                        CandidateList lists[2][2];
                        for (const bool kept : {false, true}) {
                            f.ai->KeepOwnerBlocks(kept);
                            f.ai->GatherTargetsInReach(seeker);
                            f.ai->KeepOwnerBlocks(false);
                            lists[kept][0] = f.ai->LiveCandidates();
                            lists[kept][1] = f.ai->DeadCandidates();
                        }
                        ASSERT_EQ(lists[1][0], lists[0][0])
                            << "at " << cx << "," << cy << " reach " << reach << " enemy at "
                            << dx << "," << dy << " size " << int(enemy.size);
                        ASSERT_EQ(lists[1][1], lists[0][1]);
                        (lists[0][0].empty() ? none : gathered) += 1;
                    }
                }
            }
        }
    }
    EXPECT_GE(gathered, 1000);
    EXPECT_GE(none, 1000);
}

// The same in random battles changed between the searches (units of one to three cells
// stepping, arriving, teleported, listed twice, destroyed, fallen, invisible; relations
// changed): the lists gathered with the blocks kept are those of the whole near square.
TEST(TargetSearch, IdleGathersWithOwnerBlocksListWhatTheWholeSquareLists) {
    static const int kReaches[] = {0, 1, 2, 3, 4, 6, 9, 17, 255};
    int gathered = 0;
    for (unsigned seed : {41u, 42u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Battle b(seed);
        ASSERT_TRUE(b.f.loaded);
        b.ArriveLarge(60, 3);
        for (int step = 0; step < 300; ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            b.ChangeSome();
            b.ChangeRelationNowAndThen(10);
            Unit* u = b.AnyUnit();
            if (!u || !u->ai)
                continue;
            u->reach = static_cast<BYTE>(kReaches[b.Below(std::size(kReaches))]);
            const BYTE age = u->ai->attackerAge;
            const WORD attacker = u->ai->attackerCell;
            CandidateList lists[2][2];
            for (const bool kept : {false, true}) {
                u->ai->attackerAge = age;
                u->ai->attackerCell = attacker;
                b.f.ai->KeepOwnerBlocks(kept);
                b.f.ai->GatherTargetsInReach(*u);
                b.f.ai->KeepOwnerBlocks(false);
                lists[kept][0] = b.f.ai->LiveCandidates();
                lists[kept][1] = b.f.ai->DeadCandidates();
            }
            ASSERT_EQ(lists[1][0], lists[0][0]) << "reach " << int(u->reach);
            ASSERT_EQ(lists[1][1], lists[0][1]) << "reach " << int(u->reach);
            gathered += !lists[0][0].empty();
        }
    }
    EXPECT_GE(gathered, 100);
}

// A group's enemies, looked up only on the marked cells of blocks that hold an enemy side's
// unit, are those of every cell its units see, in the same order: an enemy of one to three
// cells, standing or fallen, at every offset of the outermost ring of a member's sight and of
// the ring beyond, friends and a neutral side's unit on the cells between, the members at
// every place within a block and next to the grid's edges and corners, an attacker's cell
// remembered beyond the sight.
TEST(TargetSearch, AGroupListsTheEnemiesOfTheBlocksItSeesAsFromAllItsSight) {
    AiWorld f(256, 256);
    ASSERT_TRUE(f.loaded);
    // The group is the computer's (its attackers' cells count); green is at peace with it.
    f.ai->Relations().Set(f.blue->id, f.red->id, kRelationEnemy);
    Player& green = *f.AddSide("Green", 1);
    UnitGroup& group = f.NewGroup(*f.blue);
    Unit& lead = f.Make("Orc", 100, 100, *f.blue, &group);
    Unit& second = f.Make("Orc", 103, 102, *f.blue, &group);
    Unit& before = f.Make("Orc", 10, 10, *f.blue);
    Unit& neutral = f.Make("Orc", 12, 10, green);
    Unit* enemies[3] = {&f.Make("Orc", 14, 10, *f.red), &f.Make("Troll", 16, 10, *f.red),
                        &f.Make("Troll", 20, 10, *f.red)};
    Unit& remembered = f.Make("Wolf", 24, 10, *f.red);
    Unit& after = f.Make("Orc", 28, 10, *f.blue);
    for (int i = 0; i < 3; ++i)
        enemies[i]->size = static_cast<BYTE>(i + 1);
    // Flat ground and a long sight: every cell of the 19 rings is seen.
    for (Unit* u : {&lead, &second})
        u->vision = 40 * 256;
    ASSERT_TRUE(lead.ai && second.ai);
    const int r = CScanGrid::kSightRings;
    const struct {
        int x, y;
    } places[] = {{100, 100}, {101, 100}, {102, 101}, {103, 103}, {100, 102}, {101, 103},
                  {0, 0},     {2, 1},     {255, 255}, {253, 254}, {1, 254},   {254, 3},
                  {128, 0},   {0, 130},   {19, 236},  {236, 19}};
    int listed = 0;
    int none = 0;
    for (const auto& p : places) {
        for (int m = 0; m < 2; ++m) {
            // The other member stands a few cells off, toward the middle of the grid.
            const int sx = p.x < 128 ? 3 : -3;
            const int sy = p.y < 128 ? 2 : -2;
            lead.location.SetCell(p.x, p.y);
            second.location.SetCell(p.x + sx, p.y + sy);
            const Unit& around = m == 0 ? lead : second;
            const int cx = around.location.X();
            const int cy = around.location.Y();
            for (int ring = r; ring <= r + 1; ++ring) {
                for (int dy = -ring; dy <= ring; ++dy) {
                    for (int dx = -ring; dx <= ring; ++dx) {
                        if (std::max(std::abs(dx), std::abs(dy)) != ring ||
                            !IsOnGrid(cx + dx, cy + dy))
                            continue;
                        Unit& enemy = *enemies[(dx + 2 * dy + 99) % 3];
                        for (Unit* e : enemies)
                            e->location.SetCell(10, 200);
                        enemy.location.SetCell(cx + dx, cy + dy);
                        enemy.hitPoints = (dx + dy) % 7 == 0 ? 0 : enemy.maxHitPoints;
                        before.location.SetCell(cx + dx / 2, cy + dy / 2);
                        neutral.location.SetCell(cx + dx - dx / ring, cy + dy - dy / ring);
                        after.location.SetCell(cx + dx / 3, cy + dy / 3);
                        // The lead was attacked from a cell beyond the sight, now and then
                        // holding an enemy.
                        const int ax = std::clamp(cx - 2 * dx, 0, kGridSize - 1);
                        const int ay = std::clamp(cy - 2 * dy, 0, kGridSize - 1);
                        remembered.location.SetCell((dx + dy) % 2 == 0 ? ax : 200,
                                                    (dx + dy) % 2 == 0 ? ay : 200);
                        CandidateList lists[3][2];
                        for (int way = 0; way < 3; ++way) {
                            lead.ai->attackerCell = PackCell(ax, ay);
                            lead.ai->attackerAge = 3;
                            Lists walked;
                            if (way == 0) {
                                walked = GroupSightByWalk(f, group);
                            } else {
                                f.ai->KeepOwnerBlocks(way == 2);
                                f.ai->CollectGroupTargets(group);
                                f.ai->KeepOwnerBlocks(false);
                                walked = {f.ai->LiveCandidates(), f.ai->DeadCandidates()};
                            }
                            lists[way][0] = walked.live;
                            lists[way][1] = walked.dead;
                        }
                        for (int way = 1; way < 3; ++way) {
                            ASSERT_EQ(lists[way][0], lists[0][0])
                                << (way == 2 ? "with the blocks" : "without") << ", around "
                                << (m == 0 ? "the lead" : "the second") << " at " << cx << ","
                                << cy << ", enemy at " << dx << "," << dy << " size "
                                << int(enemy.size);
                            ASSERT_EQ(lists[way][1], lists[0][1]);
                        }
                        (lists[0][0].empty() ? none : listed) += 1;
                    }
                }
            }
        }
    }
    EXPECT_GE(listed, 4000);
    EXPECT_GE(none, 1500);
}

// The same in random battles changed between the searches (units of one to three cells
// stepping, arriving, teleported, off the map, listed twice, destroyed, fallen, invisible;
// attackers' cells anywhere on the map; relations changed): each group lists with the blocks
// kept what it lists from all its sight, which is what the walk of every unit finds.
TEST(TargetSearch, GroupListingsWithOwnerBlocksListWhatAllTheirSightLists) {
    int listed = 0;
    for (unsigned seed : {51u, 52u, 53u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Battle b(seed);
        ASSERT_TRUE(b.f.loaded);
        b.ArriveLarge(60, 3);
        for (int step = 0; step < 250; ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            b.ChangeSome();
            b.ChangeRelationNowAndThen(6);
            Unit* u = b.AnyUnit();
            UnitGroup* group = u ? u->Group() : nullptr;
            if (!group || !group->Head())
                continue;
            // The members' attackers' cells, put back before each search (a search ages them).
            std::vector<std::pair<WORD, BYTE>> attackers;
            UnitGroupIter it;
            for (Unit* m = it.First(group->Units()); m; m = it.Next())
                attackers.emplace_back(m->ai ? m->ai->attackerCell : 0, m->ai ? m->ai->attackerAge : 0);
            const auto restore = [&] {
                std::size_t i = 0;
                for (Unit* m = it.First(group->Units()); m; m = it.Next(), ++i)
                    if (m->ai) {
                        m->ai->attackerCell = attackers[i].first;
                        m->ai->attackerAge = attackers[i].second;
                    }
            };
            const Lists walked = GroupSightByWalk(b, *group);
            for (const bool kept : {false, true}) {
                restore();
                b.f.ai->KeepOwnerBlocks(kept);
                b.f.ai->CollectGroupTargets(*group);
                b.f.ai->KeepOwnerBlocks(false);
                ASSERT_EQ(b.f.ai->LiveCandidates(), walked.live) << (kept ? "with the blocks" : "");
                ASSERT_EQ(b.f.ai->DeadCandidates(), walked.dead) << (kept ? "with the blocks" : "");
            }
            listed += !walked.live.empty();
        }
    }
    EXPECT_GE(listed, 200);
}

// Over walls and pits (where a line of sight gains clearance again past a hidden cell, so that
// only the trace can tell what it sees), an idle unit at any reach engages what it would
// engage from its whole sight, with the owner blocks and without.
TEST(TargetSearch, AnIdleUnitAmongWallsAndPitsChoosesAsFromItsWholeSight) {
    static const int kReaches[] = {1, 2, 3, 4, 6, 9};
    std::mt19937 rng(61);
    const auto below = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    world_test::MapSource ground(kSide, kSide);
    for (int i = 0; i < 260; ++i) {
        const int x = below(kSide);
        const int y = below(kSide);
        const int r = 1 + below(3);
        const int h = below(2) == 0 ? 127 : -128 + below(40);
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                if (IsOnGrid(x + dx, y + dy) && x + dx < kSide && y + dy < kSide)
                    ground.heights[ground.At(x + dx, y + dy)] = static_cast<BYTE>(h);
    }
    AiWorld f(ground.Data());
    ASSERT_TRUE(f.loaded);
    f.ai->Relations().Set(f.red->id, f.blue->id, kRelationEnemy);
    f.ai->Relations().Set(f.blue->id, f.red->id, kRelationEnemy);
    std::vector<Unit*> units;
    for (int i = 0; i < 400; ++i) {
        const int x = 8 + below(kSide - 16);
        const int y = 8 + below(kSide - 16);
        if (f.map->UnitAt(PackCell(x, y)))
            continue;
        Unit& u = f.Make(below(2) == 0 ? "Orc" : "Goblin Archer", x, y, below(2) ? *f.red : *f.blue);
        u.vision = static_cast<short>(below(6) * 256);
        units.push_back(&u);
    }
    int engaged = 0;
    for (int step = 0; step < 600; ++step) {
        Unit& u = *units[static_cast<size_t>(below(static_cast<int>(units.size())))];
        if (!u.ai)
            continue;
        u.reach = static_cast<BYTE>(kReaches[below(std::size(kReaches))]);
        Unit* const chosen = IdleChoice(u, SightByWalk(f, u));
        for (const bool kept : {false, true}) {
            f.ai->KeepOwnerBlocks(kept);
            u.ai->task = kTaskNone;
            f.ai->IdleBehaviour(u);
            f.ai->KeepOwnerBlocks(false);
            ASSERT_EQ(u.ai->task == kTaskEngage ? u.ai->taskTarget.Get() : nullptr, chosen)
                << "step " << step << " reach " << int(u.reach) << (kept ? " with the blocks" : "");
        }
        engaged += chosen != nullptr;
    }
    EXPECT_GE(engaged, 100);
}
