// Group behaviours: the targets a whole group sees and how they are handed out, and the group
// modes keep together, advance, march and wander.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "tests/ai/aifixture.h"
#include "tests/world/worldfakes.h"

using ai_test::AiWorld;
using ai_test::DrawFor;

namespace {

// Compares addresses, so another unit of the same kind on a similar cell doesn't count.
bool Holds(const CandidateList& list, const Unit& u) {
    return std::find(list.begin(), list.end(), &u) != list.end();
}

// Both fields are set so that the unit isn't left in the middle of a turn toward an older facing.
void Face(Unit& unit, BYTE facing) {
    unit.moveState.facing = unit.moveState.targetFacing = facing;
}

} // namespace

TEST(GroupTargets, ADeadEnemyIsTargetedOnlyWhileNoStandingOneIsSeen) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    UnitGroup& g = f.NewGroup(*f.blue);
    Unit& a = f.Make("Wolf", 20, 20, *f.blue, &g);
    Unit& b = f.Make("Wolf", 20, 22, *f.blue, &g);
    Unit& fallen = f.Make("Orc", 21, 21, *f.red);
    fallen.hitPoints = 0;
    Unit& standing = f.Make("Orc", 23, 21, *f.red);

    // The collection fills the controller's two candidate lists and AssignTargets then chooses
    // from them, so the pair has to run in this order. After any change to the units the lists are
    // stale until they are collected again.
    f.ai->CollectGroupTargets(g);
    EXPECT_EQ(f.ai->LiveCandidates(), CandidateList{&standing});
    EXPECT_EQ(f.ai->DeadCandidates(), CandidateList{&fallen});
    f.ai->AssignTargets(g);
    EXPECT_EQ(a.ai->groupTarget.Get(), &standing);
    EXPECT_EQ(b.ai->groupTarget.Get(), &standing);

    // With no standing enemy left, the fallen ones move into the live list and the dead list stays
    // empty. The wolf at (20, 20) then takes the orc one cell away at (21, 21), not the one three
    // away at (23, 21).
    standing.hitPoints = 0;
    f.ai->CollectGroupTargets(g);
    EXPECT_TRUE(Holds(f.ai->LiveCandidates(), fallen)) << "only fallen ones: they are the list";
    EXPECT_TRUE(f.ai->DeadCandidates().empty());
    f.ai->AssignTargets(g);
    EXPECT_EQ(a.ai->groupTarget.Get(), &fallen);

    // Nothing seen: every group target is cleared.
    f.world.LiveUnits().Remove(&fallen);
    f.world.LiveUnits().Remove(&standing);
    // An empty collection still has to be followed by AssignTargets, since that is the step that
    // clears the old pointers in the units.
    f.ai->CollectGroupTargets(g);
    f.ai->AssignTargets(g);
    EXPECT_EQ(a.ai->groupTarget.Get(), nullptr);
    EXPECT_EQ(b.ai->groupTarget.Get(), nullptr);
}

TEST(GroupTargets, OfEqualCostsTheTargetListedFirstWins) {
    // Units are listed in the order they are made, so creating the orcs in both orders shows that
    // the list decides the tie and not the compass direction.
    for (const bool westFirst : {true, false}) {
        SCOPED_TRACE(westFirst ? "west listed first" : "east listed first");
        AiWorld f;
        ASSERT_TRUE(f.loaded);
        UnitGroup& g = f.NewGroup(*f.blue);
        Unit& u = f.Make("Wolf", 20, 20, *f.blue, &g);
        // Facing 0 is north, which puts the two orcs at the same turn to either side. Any other
        // starting facing could make one of them cheaper and break the tie.
        Face(u, 0);
        // North-west and north-east: one cell away and an eighth of a turn each.
        Unit* west = nullptr;
        Unit* east = nullptr;
        if (westFirst) {
            west = &f.Make("Orc", 19, 19, *f.red);
            east = &f.Make("Orc", 21, 19, *f.red);
        } else {
            east = &f.Make("Orc", 21, 19, *f.red);
            west = &f.Make("Orc", 19, 19, *f.red);
        }
        // These two checks guard the setup: both cost measures must tie, or the results below
        // would say nothing about list order.
        ASSERT_EQ(f.ai->AttackCost(u, *west), f.ai->AttackCost(u, *east));
        ASSERT_EQ(f.ai->MeleeCost(u, *west), f.ai->MeleeCost(u, *east));
        f.ai->CollectGroupTargets(g);
        f.ai->AssignTargets(g);
        EXPECT_EQ(u.ai->groupTarget.Get(), westFirst ? west : east);
        // The threat pass is checked for the same tie rule: a later target of equal cost doesn't
        // displace the first.
        f.ai->AssignThreats(g);
        EXPECT_EQ(u.ai->groupTarget.Get(), westFirst ? west : east);
    }
}

TEST(GroupTargets, AThreatBeyondAStepOrAFlyerForAWalkerIsNoTarget) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    UnitGroup& g = f.NewGroup(*f.blue);
    Unit& wolf = f.Make("Wolf", 20, 20, *f.blue, &g);
    f.Make("Orc", 23, 20, *f.red);
    f.Make("Bat", 21, 20, *f.red);
    f.ai->CollectGroupTargets(g);
    // Both enemies are seen and listed, so it is AssignThreats that turns them down, not the
    // collection.
    ASSERT_EQ(f.ai->LiveCandidates().size(), 2u);
    f.ai->AssignThreats(g);
    EXPECT_EQ(wolf.ai->groupTarget.Get(), nullptr) << "the orc is 3 away, the bat flies";
    // The hunting pass has no one-step limit, so the orc 3 cells away now qualifies. The bat still
    // can't be attacked by a walker.
    f.ai->AssignTargets(g);
    EXPECT_NE(wolf.ai->groupTarget.Get(), nullptr) << "the orc can be hunted";
}

TEST(GroupTargets, AnAttackersCellOutOfSightIsSearchedForTwentyTurns) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    UnitGroup& g = f.NewGroup(*f.blue);
    Unit& victim = f.Make("Wolf", 8, 8, *f.blue, &g);
    f.Make("Wolf", 8, 10, *f.blue, &g);
    Unit& archer = f.Make("Goblin Archer", 32, 32, *f.red);
    f.ai->CollectGroupTargets(g);
    ASSERT_FALSE(Holds(f.ai->LiveCandidates(), archer)) << "far out of the group's sight";
    // The notice makes the victim remember the attacker's cell, and later collections search there
    // although the archer is 24 cells away on both axes.
    f.ai->NotifyAttacked(archer, victim);
    // Each collection uses up a turn of the memory. The first still finds the archer and so do the
    // twenty after it; the 21st leaves attackerCell at 0, which means no cell is remembered, and
    // the 22nd no longer lists the archer. An extra call to CollectGroupTargets in this test would
    // shift the count.
    for (int turn = 1; turn <= 21; ++turn) {
        f.ai->CollectGroupTargets(g);
        EXPECT_TRUE(Holds(f.ai->LiveCandidates(), archer)) << "turn " << turn;
    }
    EXPECT_EQ(victim.ai->attackerCell, 0);
    f.ai->CollectGroupTargets(g);
    EXPECT_FALSE(Holds(f.ai->LiveCandidates(), archer));
}

TEST(GroupModes, KeepTogetherDrawsItsGuardRadiusOnceAndSendsIdleUnitsHome) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    UnitGroup& g = f.NewGroup(*f.blue);
    Unit& a = f.Make("Wolf", 10, 10, *f.blue, &g);
    Unit& b = f.Make("Wolf", 12, 10, *f.blue, &g);
    f.ai->OrderHold(g, 4);
    GroupAiState& r = *g.ai;
    ASSERT_EQ(r.groupMode, kGroupKeepTogether);
    const BYTE base = r.baseRadius;
    // The seed makes the draw repeatable, while the checks below accept the whole range of base +
    // 3 to base + 5.
    f.world.Rng().Seed(5);
    f.ai->GroupTurn(g);
    EXPECT_EQ(r.engagedFlag, 1u);
    EXPECT_EQ(r.engagedTurns, 0u);
    EXPECT_GE(r.guardRadius, base + 3);
    EXPECT_LE(r.guardRadius, base + 5);
    // Kept for comparison after the next turn. The first turn draws the radius and leaves
    // engagedTurns at 0; the second only counts up to 1.
    const BYTE drawn = r.guardRadius;
    // The centre is the mean of the units' cells: (10 + 12) / 2 = 11 across and 10 down.
    ASSERT_EQ(r.centreCell, PackCell(11, 10));
    // b was pushed off its home cell: it goes back; a watches.
    f.map->RemoveUnit(b);
    b.location = CLocation(14, 12, f.map);
    ASSERT_TRUE(f.map->AddUnit(b));
    f.ai->GroupTurn(g);
    EXPECT_EQ(r.guardRadius, drawn) << "the radius is drawn once";
    EXPECT_EQ(r.engagedTurns, 1u);
    EXPECT_EQ(b.ai->task, kTaskGoToCell);
    // The home cell is where b stood when the order was given, not where it was pushed to.
    EXPECT_EQ(b.ai->taskCell, PackCell(12, 10));
    EXPECT_EQ(a.ai->task, kTaskWatch);

    // An enemy within the radius is attacked; one beyond it is not.
    Unit& near = f.Make("Orc", 11, 12, *f.red);
    f.ai->GroupTurn(g);
    EXPECT_EQ(a.ai->groupTarget.Get(), &near);
    EXPECT_EQ(a.ai->task, kTaskHunt);
    // With the radius at 1 round the centre (12, 11), the orc 2 away is left alone.
    r.guardRadius = 1;
    f.map->RemoveUnit(near);
    near.location = CLocation(12, 13, f.map);
    ASSERT_TRUE(f.map->AddUnit(near));
    f.ai->GroupTurn(g);
    EXPECT_EQ(a.ai->groupTarget.Get(), nullptr);
    EXPECT_EQ(r.guardRadius, 1) << "and it is not drawn again";
}

TEST(GroupModes, AnAdvancingGroupHeadsForItsCellAndWatchesThere) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    UnitGroup& g = f.NewGroup(*f.blue);
    Unit& a = f.Make("Wolf", 10, 10, *f.blue, &g);
    Unit& b = f.Make("Wolf", 20, 20, *f.blue, &g);
    // Clearing comes before the mode and the cell are written, so that it can't undo them. No
    // order is given; the test sets the group's state directly to try this mode alone.
    f.ai->ClearGroup(g);
    g.ai->groupMode = kGroupAdvance;
    g.ai->groupTargetCell = PackCell(20, 20);
    f.ai->GroupTurn(g);
    EXPECT_EQ(a.ai->task, kTaskGoToCell);
    EXPECT_EQ(a.ai->taskCell, PackCell(20, 20));
    EXPECT_EQ(b.ai->task, kTaskWatch) << "already there";
}

TEST(GroupModes, AMarchingGroupArrivesStandsAndReportsItsOrderDone) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    f.ai->safeMode = true; // no human near: the group would sleep
    UnitGroup& g = f.NewGroup(*f.blue);
    Unit& a = f.Make("Wolf", 8, 8, *f.blue, &g);
    Unit& b = f.Make("Wolf", 8, 10, *f.blue, &g);
    f.ai->SetFormation(*f.blue, 1);
    f.ai->OrderMove(g, 20, 9);
    ASSERT_EQ(g.ai->groupMode, kGroupMarch);
    // Each unit has a destination of its own after the order. The cells are saved now because the
    // tasks may change once the units arrive, and the checks below need the original ones.
    const WORD aCell = a.ai->taskCell;
    const WORD bCell = b.ai->taskCell;
    // Runs until both units report their order done, with a limit of 12 rounds of 16 sub-steps,
    // 192 in all, so that a group that gets stuck fails the test instead of hanging it.
    int rounds = 0;
    for (; rounds < 12 && (a.ai->orderDone == 0 || b.ai->orderDone == 0); ++rounds)
        f.SubSteps(16);
    ASSERT_LT(rounds, 12) << "the group did not arrive";
    for (const auto& [u, cell] : {std::pair{&a, aCell}, std::pair{&b, bCell}}) {
        EXPECT_EQ(u->location.Packed(), cell);
        EXPECT_TRUE(u->location.IsCentred());
        EXPECT_EQ(u->orderCode, kAiStand);
        EXPECT_EQ(u->ai->orderDone, 1);
        EXPECT_EQ(u->ai->homeCell, cell);
        // The arrival mark has been used up by the group's turn. Left set, it could be taken for
        // the end of a later move.
        EXPECT_EQ(u->moveState.arrived, 0u);
    }
    // Standing, it stays so.
    f.SubSteps(32);
    EXPECT_EQ(a.location.Packed(), aCell);
    EXPECT_EQ(a.ai->orderDone, 1);
}

TEST(GroupModes, AMarchingUnitOnTheEndOfAShortWayGivesUpThere) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    UnitGroup& g = f.NewGroup(*f.blue);
    Unit& u = f.Make("Wolf", 8, 8, *f.blue, &g);
    f.ai->OrderMove(g, 20, 8);
    // The speed is set by hand before the turn, and the check on marchMark below depends on the
    // turn treating this as a formation march.
    g.ai->speed = 3;
    f.ai->GroupTurn(g);
    EXPECT_EQ(u.ai->task, kTaskGoToCell);
    EXPECT_EQ(u.ai->marchMark, 1) << "a formation march marks its units";
    // The way ended short of the cell: the map says it arrived where it stands.
    u.moveState.arrived = 1;
    // The destination is the wolf's own cell, (8, 8), and not the ordered (20, 8). The next turn
    // accepts that as the end of the way: the unit stands, reports its order done and takes (8, 8)
    // as home.
    u.moveState.destination = u.location.Packed();
    f.ai->GroupTurn(g);
    EXPECT_EQ(u.orderCode, kAiStand);
    EXPECT_EQ(u.ai->orderDone, 1);
    EXPECT_EQ(u.ai->homeCell, PackCell(8, 8));
    EXPECT_EQ(u.moveState.arrived, 0u);
}

TEST(GroupModes, MarchAndEngageFightsWhatItSeesAndMarchesOtherwise) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    UnitGroup& g = f.NewGroup(*f.blue);
    Unit& u = f.Make("Wolf", 8, 8, *f.blue, &g);
    f.ai->OrderSwarm(g, 30, 8);
    ASSERT_EQ(g.ai->groupMode, kGroupMarchAndEngage);
    f.ai->GroupTurn(g);
    EXPECT_EQ(u.ai->task, kTaskGoToCell);
    EXPECT_EQ(u.ai->taskCell, PackCell(30, 8));
    // The orc appears only after a turn with nothing in sight, so the same group is seen to switch
    // from marching to hunting.
    Unit& orc = f.Make("Orc", 11, 8, *f.red);
    f.ai->GroupTurn(g);
    EXPECT_EQ(u.ai->groupTarget.Get(), &orc);
    EXPECT_EQ(u.ai->task, kTaskHunt);
    EXPECT_EQ(u.ai->taskCell, PackCell(30, 8)) << "the march's cell is kept for later";
}

TEST(GroupModes, AWanderOnASmallMapEndsEveryTurnAndStaysInside) {
    // 48 x 48 with its border: a playable rectangle of 32 x 32, in which no step of 20 cells
    // from its middle stays inside.
    AiWorld f(48, 48);
    ASSERT_TRUE(f.loaded);
    // From the middle of 32 cells no edge is more than 16 away, so a step of 20 leaves the
    // rectangle in every direction. Drawing again until a step fits would never end here, and the
    // turn has to find its cell another way.
    ASSERT_EQ(f.map->MaxX() - f.map->MinX() + 1, 32);
    ASSERT_EQ(f.map->MaxY() - f.map->MinY() + 1, 32);
    f.ai->safeMode = true;
    UnitGroup& g = f.NewGroup(*f.blue);
    const int mid = (f.map->MinX() + f.map->MaxX()) / 2;
    ASSERT_EQ(mid, (f.map->MinY() + f.map->MaxY()) / 2);
    Unit& a = f.Make("Wolf", mid, mid, *f.blue, &g);
    f.Make("Wolf", mid + 1, mid, *f.blue, &g);
    f.ai->ClearGroupTasks(g);
    g.ai->groupMode = kGroupWander;
    // The goal is the first wolf's own cell, so the group counts as arrived and the very first
    // turn must pick a new one.
    g.ai->groupTargetCell = a.location.Packed();
    f.world.Rng().Seed(3);
    f.ai->GroupTurn(g);
    const WORD first = g.ai->groupTargetCell;
    EXPECT_NE(first, PackCell(mid, mid)) << "a new cell is drawn";
    // A packed cell holds x in the low byte and y in the high byte.
    EXPECT_TRUE(f.map->IsInside(first & 0xFF, first >> 8));
    EXPECT_EQ(g.ai->wanderCounter, 1);
    EXPECT_EQ(a.orderCode, kAiMove);
    EXPECT_EQ(a.ai->taskCell, first);
    // Many turns of walking: every turn ends, every cell lies inside.
    for (int round = 0; round < 40; ++round) {
        f.SubSteps(16);
        const WORD cell = g.ai->groupTargetCell;
        ASSERT_TRUE(f.map->IsInside(cell & 0xFF, cell >> 8)) << "round " << round;
    }
}

TEST(GroupModes, AWanderFromACornerDrawsAgainUntilItsStepStaysInside) {
    AiWorld f(64, 64);
    ASSERT_TRUE(f.loaded);
    UnitGroup& g = f.NewGroup(*f.blue);
    const int corner = f.map->MinX();
    ASSERT_EQ(corner, f.map->MinY());
    f.Make("Wolf", corner, corner, *f.blue, &g);
    f.ai->ClearGroupTasks(g);
    g.ai->groupMode = kGroupWander;
    g.ai->groupTargetCell = PackCell(corner, corner);
    // North, west, north-west lead off the map; south-east stays on it.
    world_test::DrawScript draws;
    // DrawFor(i, 8) supplies a raw draw that makes a choice among 8 come out as i. By the
    // generator's rule, draw * 8 / 32768, choice 3 needs a raw value from 12288 to 16383. The
    // first three choices are refused at the corner and the fourth is taken.
    draws.Raw(DrawFor(0, 8)).Raw(DrawFor(6, 8)).Raw(DrawFor(7, 8)).Raw(DrawFor(3, 8));
    f.world.Rng().SetSource(&draws);
    // Called directly instead of through GroupTurn, so that the scripted draws go to the choice of
    // direction alone.
    f.ai->GroupWander(g);
    f.world.Rng().SetSource(nullptr);
    // A diagonal step moves 20 cells on both axes. The counter goes up once for the accepted cell,
    // not once for each of the four draws.
    EXPECT_EQ(g.ai->groupTargetCell, PackCell(corner + 20, corner + 20));
    EXPECT_EQ(g.ai->wanderCounter, 1);
}

TEST(GroupLists, TheElementAfterAnother) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    UnitGroup& g = f.NewGroup(*f.blue);
    UnitGroup& h = f.NewGroup(*f.blue);
    Unit& a = f.Make("Wolf", 5, 5, *f.blue, &g);
    Unit& b = f.Make("Wolf", 7, 5, *f.blue, &g);
    Unit& other = f.Make("Wolf", 9, 5, *f.blue, &h);
    EXPECT_EQ(g.UnitAfter(&a), &b);
    EXPECT_EQ(g.UnitAfter(&b), nullptr) << "the last";
    // Null means both "no next unit" and "not found", so a caller can't tell the two apart from
    // the result.
    EXPECT_EQ(g.UnitAfter(&other), nullptr) << "not in the group";
    EXPECT_EQ(f.blue->groups.GroupAfter(&g), &h);
    EXPECT_EQ(f.blue->groups.GroupAfter(&h), nullptr);
}
