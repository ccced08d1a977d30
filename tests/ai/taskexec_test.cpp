// The task executor at every sub-step: picking up, casting, petrified units, sleeping groups,
// the blocked-cell answer, units without a path, the watch, and the notice of an attack.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/ai/aifixture.h"
#include "world/lists/sacklist.h"
#include "world/objects/item.h"
#include "world/objects/sack.h"
#include "world/objects/spell.h"
#include "world/world.h"

using ai_test::AiWorld;

namespace {

// The unit turns to face the token.
void Face(Unit& unit, const Token& other) {
    // Both facings are set alike, so no turn is pending and the unit can act in its next sub-step
    // instead of turning first.
    unit.moveState.facing = unit.moveState.targetFacing = CWorldMap::DirectionToUnit(unit, other);
}

// A 40 x 40 map whose cells round (20, 20) are blocked, but for the gaps given.
world_test::MapSource BoxAround(int cx, int cy, std::vector<std::pair<int, int>> gaps = {}) {
    // The centre cell stays open. With no gaps all eight cells round it are blocked, so a unit put
    // on (cx, cy) has no way out.
    world_test::MapSource source(40, 40);
    for (int y = cy - 1; y <= cy + 1; ++y) {
        for (int x = cx - 1; x <= cx + 1; ++x) {
            if ((x != cx || y != cy) &&
                std::find(gaps.begin(), gaps.end(), std::pair{x, y}) == gaps.end())
                source.Block(x, y);
        }
    }
    return source;
}

} // namespace

TEST(TaskExecution, APickUpOnTheUnitsCellTakesTwoSubSteps) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    Unit& wolf = f.Make("Wolf", 10, 10, *f.red);
    // The list is null, so the sack holds money alone and the pick-up can be read off the side's
    // purse.
    std::unique_ptr<ItemList> none;
    ASSERT_TRUE(f.world.Sacks().DropAt(wolf.location, none, 30));
    const int money = f.red->money;
    f.ai->OrderPickUp(wolf, 10, 10);
    // The order alone gives the unit no task yet. UnitTurn turns it into one, and as the sack lies
    // on the wolf's own cell that task is to pick up here, with no walk before it.
    f.ai->UnitTurn(wolf);
    EXPECT_EQ(wolf.ai->task, kTaskPickUpHere);

    f.Act();
    EXPECT_EQ(wolf.actionCode, kActionPickUp);
    EXPECT_EQ(wolf.orderCode, kAiPickUp);
    EXPECT_EQ(f.world.Sacks().SackAt(wolf.location), nullptr) << "picked up in the first";
    EXPECT_EQ(f.red->money, money + 30);

    // The money is already in the purse by now. This second sub-step only closes the order, so
    // code that waits for orderDone hears of the pick-up one sub-step after the sack has gone.
    f.Act();
    EXPECT_EQ(wolf.orderCode, kAiStand) << "stands in the second";
    EXPECT_EQ(wolf.ai->orderDone, 1);
    EXPECT_EQ(wolf.ai->task, kTaskNone);
    EXPECT_EQ(wolf.actionCode, kActionIdle);
}

TEST(TaskExecution, AnOrderedCastStartsEndsTheOrderAndRunsOnUntilTheSpellIsOut) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    UnitGroup& group = f.NewGroup(*f.red);
    Unit& shaman = f.Make("Shaman", 10, 10, *f.red, &group);
    Unit& wolf = f.Make("Wolf", 12, 10, *f.blue);
    // The shaman must face its target beforehand, as the cast is expected to start in the very
    // first sub-step.
    Face(shaman, wolf);
    Spell* arrow = shaman.spellbook->At(kSpellFireArrow);
    ASSERT_TRUE(arrow);
    // The wolf stands 2 cells away, at x = 12 against 10. With a shorter range the shaman would
    // have to walk before it could cast.
    ASSERT_GE(SpellRange(*arrow), 2);
    // The order below names a group and a target but no spell, so the spell is selected on the
    // unit first.
    shaman.selectedSpell = arrow;
    f.ai->OrderCastOnUnit(group, wolf);
    f.ai->UnitTurn(shaman);
    ASSERT_EQ(shaman.ai->task, kTaskCastOnUnit);

    // Read before the first sub-step, since the mana is paid when the cast starts and not when it
    // ends.
    const int mana = shaman.mana;
    f.Act();
    EXPECT_EQ(shaman.actionCode, kActionCastAtUnit);
    EXPECT_EQ(shaman.orderCode, kAiStand) << "the order ends in the sub-step the cast starts";
    EXPECT_EQ(shaman.ai->orderDone, 1);
    EXPECT_EQ(shaman.ai->phase, kAiPhaseCasting);
    EXPECT_EQ(shaman.TargetUnit(), &wolf);
    EXPECT_EQ(shaman.mana, mana - arrow->manaCost) << "the spell was launched";

    // Counting starts at 1 for the sub-step already run above. The limit of 60 lets a cast that
    // never ends fail at the phase check below rather than hang the test.
    int subSteps = 1;
    while (shaman.ai->phase == kAiPhaseCasting && subSteps < 60) {
        f.Act();
        ++subSteps;
        // The phase is asked again after the sub-step, because the one that ends the cast also
        // leaves the casting phase, and its action code is not held to the cast.
        if (shaman.ai->phase == kAiPhaseCasting) {
            EXPECT_EQ(shaman.actionCode, kActionCastAtUnit) << "sub-step " << subSteps;
        }
    }
    EXPECT_EQ(shaman.ai->phase, kAiPhaseChoose) << "the cast ran its course";
    EXPECT_GT(subSteps, 3);
    EXPECT_LT(wolf.hitPoints, wolf.maxHitPoints) << "the fire arrow hit the wolf";
}

TEST(TaskExecution, StoneCurseHoldsTheUnitStillUntilItEnds) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    Unit& wolf = f.Make("Wolf", 10, 10, *f.red);
    wolf.moveState.facing = wolf.moveState.targetFacing = 64; // east, toward its goal
    f.ai->SetMoveTarget(wolf, 20, 10);
    // The effect is switched on by its bit alone, one bit for each spell number, without a cast.
    // It therefore lasts until the test clears the bit.
    wolf.activeEffectKinds |= 1u << kSpellStoneCurse;
    for (int i = 0; i < 5; ++i) {
        f.Act();
        EXPECT_EQ(wolf.actionCode, kActionStandStill);
        EXPECT_EQ(wolf.ai->phase, kAiPhasePetrified);
        EXPECT_TRUE(wolf.location.IsCentred());
        EXPECT_EQ(wolf.location.Packed(), PackCell(10, 10));
    }
    // Clearing just this bit leaves other effects as they were. The move order was not lost under
    // the curse, so the wolf needs no new one.
    wolf.activeEffectKinds &= ~(1u << kSpellStoneCurse);
    f.Act();
    EXPECT_EQ(wolf.ai->phase, kAiPhaseFinishingStep) << "free again, it walks on at once";
    EXPECT_EQ(wolf.actionCode, kActionMove);
}

TEST(TaskExecution, UnitsOfASleepingGroupStandStillUnlessInSafeMode) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    Unit& wolf = f.Make("Wolf", 10, 10, *f.blue);
    wolf.moveState.facing = wolf.moveState.targetFacing = 64;
    f.ai->SetMoveTarget(wolf, 20, 10);
    // A count of 0 puts the group to sleep. The wolf was made without naming a group but has one
    // all the same.
    wolf.Group()->ai->activityCount = 0;
    f.Act();
    EXPECT_EQ(wolf.actionCode, kActionStandStill);
    EXPECT_TRUE(wolf.location.IsCentred());
    // Safe mode is the one thing the test changes between the two sub-steps, so the sleeping
    // group's wolf walks because of it. Leaving the cell's centre shows that it really moved.
    f.ai->safeMode = true;
    f.Act();
    EXPECT_EQ(wolf.actionCode, kActionMove);
    EXPECT_FALSE(wolf.location.IsCentred());
}

TEST(TaskExecution, TheExecutorTimesEachUnit) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    // Each read moves the clock on by 7, so the time between two reads in a row is 7 whatever the
    // machine does. Two wolves make 2 x 7 = 14 in total. Separate start and end reads for each
    // unit would give the same sums, so the reads themselves are counted in the next test.
    platform::SetPerformanceCounterSource([&f] { return f.clocks.counter += 7; });
    f.Make("Wolf", 10, 10, *f.red);
    f.Make("Wolf", 12, 10, *f.red);
    f.Act();
    EXPECT_EQ(f.ai->Statistics().lastUnitTask, 7u);
    EXPECT_EQ(f.ai->Statistics().totalUnitTask, 14u);
}

// The clock is read once a unit and once more at each sub-step's first unit: a unit's time
// runs from where the task before it in the sub-step ended.
TEST(TaskExecution, TheExecutorReadsTheClockOnceAUnit) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    int reads = 0;
    platform::SetPerformanceCounterSource([&f, &reads] {
        ++reads;
        return f.clocks.counter += 5;
    });
    for (int i = 0; i < 6; ++i)
        f.Make("Wolf", 10 + 2 * i, 10, *f.red);
    for (int subStep = 1; subStep <= 3; ++subStep) {
        f.Act();
        // Six wolves need 1 + 6 = 7 reads a sub-step, which make six spans of 5, or 30. After
        // three sub-steps that is 21 reads and a total of 90. The span from the last read of one
        // sub-step to the first of the next is not charged to a unit, or the total would be
        // larger.
        EXPECT_EQ(reads, 7 * subStep);
        EXPECT_EQ(f.ai->Statistics().lastUnitTask, 5u);
        EXPECT_EQ(f.ai->Statistics().totalUnitTask, 30u * static_cast<unsigned>(subStep));
    }
}

// Whether a client's unit (red, size 1, walking from (10, 10) east with task cell (14, 10)) waits
// for cell (11, 10), by what stands there or round it.
TEST(TaskExecution, TheBlockedCellAnswerTable) {
    struct Case {
        const char* what;
        std::function<Unit&(AiWorld&)> asker;
        // Runs after the asker has been made and given its task cell, so a row may overwrite that
        // cell.
        std::function<void(AiWorld&, Unit& asker)> setUp;
        // In the rows below 0 means don't wait, 1 is given for a unit caught between cells, and 2
        // for one that stands there on its way or is just stepping out of the cell.
        BYTE answer;
    };
    // The return type is spelled out because a lambda would otherwise deduce Unit and try to
    // return a copy rather than the unit in the world.
    const auto redWolf = [](AiWorld& f) -> Unit& { return f.Make("Wolf", 10, 10, *f.red); };
    constexpr WORD cell = PackCell(11, 10);
    // A red wolf on the cell with the task, centred or not.
    const auto occupant = [](AiWorld& f, BYTE task, bool centred) -> Unit& {
        Unit& u = f.Make("Wolf", 11, 10, *f.red);
        u.ai->task = task;
        // The fine position has 256 parts to a cell with the centre at 128. An x of 11 x 256 + 200
        // is thus off centre but still inside cell 11, so the map must go on finding the unit
        // there.
        if (!centred)
            u.location.SetFine(11 * 256 + 200, 10 * 256 + 128);
        // EXPECT and not ASSERT, as a fatal assertion can't be used in a function that returns a
        // value.
        EXPECT_EQ(f.map->UnitAt(cell), &u);
        return u;
    };
    const std::vector<Case> cases = {
        {"a unit of two cells never waits",
         [](AiWorld& f) -> Unit& { return f.Make("Troll", 9, 10, *f.red); },
         [&](AiWorld& f, Unit&) { occupant(f, kTaskGoToCell, true); }, 0},
        {"a computer's unit never waits",
         [](AiWorld& f) -> Unit& { return f.Make("Wolf", 10, 10, *f.blue); },
         [&](AiWorld& f, Unit&) { occupant(f, kTaskGoToCell, true); }, 0},
        {"its own reserved cell", redWolf,
         [&](AiWorld& f, Unit& a) {
             occupant(f, kTaskGoToCell, true);
             // Without the reservation this row would be the same as the one with a unit standing
             // there on its way, which answers 2.
             a.moveState.reservedNext = cell;
         },
         0},
        {"an empty cell a unit is stepping out of", redWolf,
         [](AiWorld& f, Unit&) {
             Unit& u = f.Make("Wolf", 12, 10, *f.red);
             // The unit already counts as being on (12, 10), 20 parts into that cell, and only its
             // step's start still names (11, 10). The next row has the same wolf without this and
             // answers 0.
             u.moveState.stepStartCell = PackCell(11, 10);
             u.location.SetFine(12 * 256 + 20, 10 * 256 + 128);
         },
         2},
        {"an empty cell nobody leaves", redWolf,
         [](AiWorld& f, Unit&) { f.Make("Wolf", 12, 10, *f.red); }, 0},
        {"a fallen unit on it", redWolf,
         [&](AiWorld& f, Unit&) { occupant(f, kTaskGoToCell, true).hitPoints = 0; }, 0},
        {"a unit standing there on its way", redWolf,
         [&](AiWorld& f, Unit&) { occupant(f, kTaskGoToCell, true); }, 2},
        {"a unit following another", redWolf,
         [&](AiWorld& f, Unit&) { occupant(f, kTaskFollow, true); }, 2},
        {"a unit on its way, on the asker's goal", redWolf,
         [&](AiWorld& f, Unit& a) {
             occupant(f, kTaskGoToCell, true);
             // Overwrites the (14, 10) set by the loop. Waiting for a cell that is itself the goal
             // is refused, though the same unit on the way to a farther goal gets a 2.
             a.ai->taskCell = cell;
         },
         0},
        {"a unit standing there watching", redWolf,
         [&](AiWorld& f, Unit&) { occupant(f, kTaskWatch, true); }, 0},
        {"a unit between cells", redWolf,
         [&](AiWorld& f, Unit&) { occupant(f, kTaskGoToCell, false); }, 1},
        {"a unit between cells, on the asker's next cell", redWolf,
         [&](AiWorld& f, Unit& a) {
             occupant(f, kTaskGoToCell, false);
             // The next cell alone turns the 1 of the row before into a 0.
             a.moveState.nextCell = cell;
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AiWorld f;
        ASSERT_TRUE(f.loaded);
        Unit& asker = c.asker(f);
        // Must come before setUp, or it would undo the row that makes the blocked cell the goal.
        asker.ai->taskCell = PackCell(14, 10);
        c.setUp(f, asker);
        // The direct question and the answer given for a blocked cell are both asked in the same
        // state and must agree.
        EXPECT_EQ(f.ai->ShouldWaitForCell(asker, cell), c.answer);
        EXPECT_EQ(f.ai->BlockedCellAnswer(asker, cell), c.answer);
    }
}

TEST(TaskExecution, AClientsUnitWaitsBehindAUnitOnItsWay) {
    // Two red wolves in a corridor, the second one behind the first; the first stands on its
    // way (task 1 to a cell it can't reach yet): the second, told to wait, turns and keeps its
    // place rather than planning round it.
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    Unit& front = f.Make("Wolf", 12, 10, *f.red);
    Unit& back = f.Make("Wolf", 11, 10, *f.red);
    front.ai->task = kTaskGoToCell;
    // The front wolf gets a task but no sub-step is run, so it stays centred on (12, 10). By the
    // table above that is an answer of 2 for a client's unit behind it.
    front.ai->taskCell = PackCell(30, 10);
    back.moveState.facing = back.moveState.targetFacing = 64;
    // The path is laid by hand, and the last goal, destination and task cell all name its end. The
    // goal is (13, 10), one past the blocked cell, since a unit on the goal itself would not be
    // waited for.
    back.staticPath = {PackCell(12, 10), PackCell(13, 10)};
    back.moveState.lastGoal = PackCell(13, 10);
    back.moveState.dynamicPlans = 0;
    back.moveState.destination = PackCell(13, 10);
    back.ai->task = kTaskGoToCell;
    back.ai->taskCell = PackCell(13, 10);
    // Called directly rather than through a sub-step, so only the back wolf is asked to move and
    // the front one can't clear the way.
    f.map->MoveTowardCell(back, PackCell(13, 10), 0);
    EXPECT_EQ(back.location.Packed(), PackCell(11, 10));
    EXPECT_TRUE(back.location.IsCentred());
    EXPECT_EQ(back.ai->task, kTaskNone) << "it already faces the cell: it just waits";
}

TEST(TaskExecution, AUnitWithoutAPathReactsByItsState) {
    struct Case {
        const char* what;
        // The unit boxed in at (20, 20), and what it was told.
        std::function<void(AiWorld&, Unit&)> order;
        // Looks at the unit after a single sub-step, the one in which it finds that it has no
        // path.
        std::function<void(AiWorld&, Unit&)> check;
    };
    const std::vector<Case> cases = {
        {"a move stands at its cell, not done",
         [](AiWorld& f, Unit& u) {
             f.ai->SetMoveTarget(u, 30, 20);
             // Cleared by hand so that the check shows whether giving up marks the order as done.
             u.ai->orderDone = 0;
         },
         [](AiWorld&, Unit& u) {
             EXPECT_EQ(u.orderCode, kAiStand);
             EXPECT_EQ(u.ai->orderDone, 0);
             EXPECT_EQ(u.ai->task, kTaskNone);
         }},
        {"a patrol 2 cells from its destination goes on to the next waypoint",
         [](AiWorld& f, Unit& u) {
             f.ai->PatrolWithUnit(u, 22, 20);
             // No UnitTurn runs in this test, so the task that the patrol would lead to is set by
             // hand.
             u.ai->task = kTaskGoToCell;
             u.ai->taskCell = PackCell(22, 20);
         },
         [](AiWorld&, Unit& u) {
             EXPECT_EQ(u.orderCode, kAiPatrol);
             EXPECT_EQ(u.ai->legUnderWay, 1);
             EXPECT_EQ(u.ai->task, kTaskNone);
             EXPECT_EQ(u.ai->patrolDestination, PackCell(20, 20)) << "back to the start";
         }},
        {"a patrol 4 cells from its destination keeps it",
         [](AiWorld& f, Unit& u) {
             // The same patrol but for the distance. With 2 cells left the leg counts as walked
             // and with 4 it does not, so the limit lies between them.
             f.ai->PatrolWithUnit(u, 24, 20);
             u.ai->task = kTaskGoToCell;
             u.ai->taskCell = PackCell(24, 20);
         },
         [](AiWorld&, Unit& u) {
             EXPECT_EQ(u.ai->legUnderWay, 1);
             EXPECT_EQ(u.ai->patrolDestination, PackCell(24, 20));
         }},
        {"a computer's hunter engages an enemy within reach instead",
         [](AiWorld& f, Unit& u) {
             Unit& far = f.Make("Wolf", 30, 30, *f.red);
             // Two cells off on both axes, within the archer's reach though the archer is boxed
             // in. The hunted wolf at (30, 30) is not.
             Unit& near = f.Make("Wolf", 22, 22, *f.red);
             (void)near;
             f.ai->AttackWithUnit(u, far);
             u.ai->task = kTaskHunt;
             u.ai->taskTarget = &far;
         },
         [](AiWorld& f, Unit& u) {
             // The order remains an attack. Only the task and its target change, to the nearer
             // wolf.
             EXPECT_EQ(u.orderCode, kAiAttack);
             EXPECT_EQ(u.ai->task, kTaskEngage);
             EXPECT_EQ(u.ai->taskTarget.Get(), f.map->UnitAt(PackCell(22, 22)));
         }},
        {"a computer's unit with no enemy in reach watches",
         [](AiWorld& f, Unit& u) {
             f.ai->SetMoveTarget(u, 30, 30);
             // The order code is overwritten after the move target has been set, so the unit still
             // has somewhere to walk but is under a hold order when the path fails.
             u.orderCode = kAiHold;
         },
         [](AiWorld&, Unit& u) { EXPECT_EQ(u.ai->task, kTaskWatch); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const world_test::MapSource source = BoxAround(20, 20);
        AiWorld f(source.Data());
        ASSERT_TRUE(f.loaded);
        // Archers of blue (the computer's) for the hunts, wolves of red otherwise.
        const bool hunt = std::string(c.what).find("computer") != std::string::npos;
        // The row's text chooses the unit and its side, so rewording a row to add or drop
        // "computer" changes what is tested.
        Unit& u = hunt ? f.Make("Goblin Archer", 20, 20, *f.blue) : f.Make("Wolf", 20, 20, *f.red);
        c.order(f, u);
        f.Act();
        EXPECT_EQ(u.moveState.noPath, 0u) << "the flag is cleared";
        EXPECT_EQ(u.location.Packed(), PackCell(20, 20));
        c.check(f, u);
    }
}

TEST(TaskExecution, AWatchingUnitLooksRoundNowAndThenAndAtOnceWhenAlerted) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    Unit& wolf = f.Make("Wolf", 10, 10, *f.blue);
    wolf.ai->task = kTaskWatch;
    wolf.moveState.facing = wolf.moveState.targetFacing = 0;
    // The source is handed over by address and read at each draw, which is why changing draw.value
    // further down takes effect. It has to live as long as the world draws from it.
    world_test::FixedDraw draw(205);
    f.world.Rng().SetSource(&draw);
    for (int i = 0; i < 4; ++i) {
        f.Act();
        EXPECT_EQ(wolf.moveState.facing, 0) << "a draw of 205 or more: no look";
        EXPECT_EQ(wolf.actionCode, kActionIdle);
    }
    // Alerted, it turns by 33 + draw x 190 / 32768 steps: here 33 + 1.
    wolf.ai->alerted = 1;
    // The draw is still 205, which gave no look before, so the turn comes from the alert. 205 x
    // 190 / 32768 is 1 in whole numbers, hence 0 + 33 + 1 = 34. The alert is used up by this one
    // look.
    f.Act();
    EXPECT_EQ(wolf.moveState.targetFacing, 34);
    EXPECT_NE(wolf.moveState.facing, 0);
    EXPECT_EQ(wolf.actionCode, kActionMove);
    EXPECT_EQ(wolf.ai->alerted, 0);
    // The turn takes several sub-steps. With the draw still at 205 no new look can move the target
    // facing meanwhile.
    for (int i = 0; i < 4 && wolf.moveState.facing != 34; ++i)
        f.Act();
    EXPECT_EQ(wolf.moveState.facing, 34) << "the turn is finished before the next look";

    // One below the limit, so the wolf looks round unalerted. The turn is added to the facing it
    // has now: 34 + 33 + 1 = 68.
    draw.value = 204;
    f.Act();
    EXPECT_EQ(wolf.moveState.targetFacing, 34 + 33 + 204 * 190 / 32768);
}

TEST(TaskExecution, AClientsCasterWithoutReachNeverEngagesByItself) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    Unit& shaman = f.Make("Shaman", 10, 10, *f.red);
    Unit& wolf = f.Make("Wolf", 11, 10, *f.blue);
    Face(shaman, wolf);
    // The task is set by hand on an adjacent, faced enemy, so neither distance nor a turn can be
    // the reason that no blow falls. The executor drops the task instead.
    shaman.ai->task = kTaskEngage;
    shaman.ai->taskTarget = &wolf;
    f.Act();
    EXPECT_EQ(shaman.ai->task, kTaskNone);
    EXPECT_NE(shaman.actionCode, kActionAttack);

    // The computer's shaman strikes.
    Unit& other = f.Make("Shaman", 12, 11, *f.blue);
    Unit& redWolf = f.Make("Wolf", 13, 11, *f.red);
    Face(other, redWolf);
    other.ai->task = kTaskEngage;
    other.ai->taskTarget = &redWolf;
    f.Act();
    EXPECT_EQ(other.actionCode, kActionAttack);
    EXPECT_EQ(other.ai->phase, kAiPhaseStriking);
}

TEST(TaskExecution, AHitAlertsTheVictimAndMakesNeutralSidesEnemies) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    Player* green = f.AddSide("Green", 0); // a second client's side: neutral to red
    Player* grey = f.AddSide("Grey", 1);   // a second computer side: neutral to blue
    // Relations are asked by side id, where 1 is red and 2 is blue. Both pairs must start neutral,
    // or the change to enemies below would prove nothing.
    ASSERT_EQ(f.ai->Relation(1, green->id), 0);
    ASSERT_EQ(f.ai->Relation(2, grey->id), 0);
    struct Case {
        Player* attacker;
        Player* victim;
        // The expected diplomacy notices in the order they are sent, attacker's side first. The
        // lists are compared whole, so an extra or swapped notice fails too.
        std::vector<std::string> told;
    };
    const std::vector<Case> cases = {
        {f.red, green, {"SendDiplomacy 1", "SendDiplomacy " + std::to_string(green->id)}},
        {f.blue, grey, {}},
    };
    int y = 10;
    for (const Case& c : cases) {
        Unit& a = f.Make("Orc", 10, y, *c.attacker);
        Unit& v = f.Make("Wolf", 11, y, *c.victim);
        Face(a, v);
        a.ai->task = kTaskStrike;
        a.ai->taskTarget = &v;
        f.notifier.calls.clear();
        // A blow takes time and may not land at once, so up to 200 sub-steps are allowed. Stopping
        // as soon as the victim is alerted is what lets the attacker's age still be 0 below.
        for (int i = 0; i < 200 && v.ai->alerted == 0; ++i)
            f.Act();
        ASSERT_EQ(v.ai->alerted, 1) << "the orc hit the wolf";
        EXPECT_EQ(v.ai->attackerCell, a.location.Packed());
        EXPECT_EQ(v.ai->attackerAge, 0);
        EXPECT_EQ(f.ai->Relation(c.attacker->id, c.victim->id), kRelationEnemy);
        EXPECT_EQ(f.ai->Relation(c.victim->id, c.attacker->id), kRelationEnemy);
        std::vector<std::string> told;
        for (const std::string& call : f.notifier.calls) {
            // rfind from position 0 is a prefix test. Other notices sent during the fight are left
            // out.
            if (call.rfind("SendDiplomacy", 0) == 0)
                told.push_back(call);
        }
        EXPECT_EQ(told, c.told) << "only clients' sides are sent their relations";
        // The next pair stands three rows lower, at y = 13, clear of the first pair, which is
        // still on the map.
        y += 3;
    }
    // Allies stay allies.
    f.ai->Relations().Set(1, green->id, kRelationAllied);
    // A relation is kept for each direction, so both are set. The first row had left red and green
    // as enemies.
    f.ai->Relations().Set(green->id, 1, kRelationAllied);
    Unit& a = f.Make("Orc", 20, 20, *f.red);
    Unit& v = f.Make("Orc", 21, 20, *green);
    f.notifier.calls.clear();
    // The notice is given directly, without a blow. Between allies it must send nothing at all, so
    // here the calls are not filtered.
    f.ai->NotifyAttacked(a, v);
    EXPECT_EQ(f.ai->Relation(1, green->id), kRelationAllied);
    EXPECT_EQ(f.ai->Relation(green->id, 1), kRelationAllied);
    EXPECT_TRUE(f.notifier.calls.empty());
}

TEST(TaskExecution, TargetsThatHaveGoneReadAsAbsent) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    UnitGroup& group = f.NewGroup(*f.blue);
    Unit& hunter = f.Make("Wolf", 10, 10, *f.blue, &group);
    UnitGroup& preyGroup = f.NewGroup(*f.red);
    Unit& prey = f.Make("Wolf", 15, 10, *f.red, &preyGroup);
    f.ai->OrderAttack(group, prey);
    f.ai->UnitTurn(hunter);
    ASSERT_EQ(hunter.ai->task, kTaskHunt);
    // Lets the hunt get under way, so the target vanishes in the middle of it and not before it
    // starts.
    f.SubSteps(3);
    // The prey is deleted (its side's units purged, say): every reference reads none.
    f.map->RemoveUnitCells(prey);
    // The cells are cleared first, while the unit still exists. The group then hands over
    // ownership, and the reset destroys the unit, after which prey must not be used.
    std::unique_ptr<Unit> gone = preyGroup.RemoveUnit(prey);
    gone.reset();
    // The target is held by a reference that notices the deletion, not by a bare pointer, so it
    // reads as null without anyone having cleared it.
    EXPECT_EQ(hunter.ai->taskTarget.Get(), nullptr);
    for (int i = 0; i < 5; ++i)
        f.Act();
    EXPECT_EQ(hunter.ai->task, kTaskNone) << "nothing left to hunt";
    // The sub-steps only drop the task. The order itself is closed here, at the unit's next turn.
    f.ai->UnitTurn(hunter);
    EXPECT_EQ(hunter.orderCode, kAiStand) << "the attack is over, as on a dead target";
    EXPECT_EQ(hunter.ai->orderDone, 1);
}

// Every step of a walk is told to the clients as it starts, also the steps that begin in the
// sub-step in which the one before ended: the clients show the unit walk from what they hear.
TEST(TaskExecution, EveryStepOfAWalkIsToldAsItStarts) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    f.ai->safeMode = true; // no human near: the group would sleep
    UnitGroup& g = f.NewGroup(*f.blue);
    Unit& wolf = f.Make("Wolf", 8, 10, *f.blue, &g);
    f.ai->OrderMove(g, 16, 10);
    const std::string told = "SendUnitCommand " + std::to_string(wolf.Id()) + " 107";
    // Cleared after the order is given, so that only commands told during the walk are counted.
    f.notifier.calls.clear();
    int walks = 0;
    int steps = 0;
    WORD cell = wolf.location.Packed();
    // The limit of 192 sub-steps allows 24 for each of the 8 cells and keeps a stuck wolf from
    // looping for ever. The loop stops on entering column 16, perhaps before the last step is
    // finished, which is enough as a step is told at its start.
    for (int i = 0; i < 16 * 12 && wolf.location.X() != 16; ++i) {
        f.SubStep();
        if (wolf.location.Packed() != cell) {
            cell = wolf.location.Packed();
            ++steps;
        }
    }
    ASSERT_EQ(wolf.location.X(), 16) << "the wolf did not arrive";
    for (const std::string& call : f.notifier.calls)
        walks += call == told;
    // From x = 8 to x = 16 in a straight line is 8 changes of cell. More would mean a detour.
    EXPECT_EQ(steps, 8);
    // At least one notice a step is asked for and not exactly one, so a command told twice does no
    // harm.
    EXPECT_GE(walks, steps) << "a step the clients never heard of";
}
