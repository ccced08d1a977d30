// The unit behaviours of a turn, one row per AI state: the task each unit is given by its
// group's turn (its own decisions, then the flee and retreat pass), and where it goes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "tests/ai/aifixture.h"
#include "world/objects/building.h"
#include "world/objects/spell.h"

using ai_test::AiWorld;

namespace {

// One world for one row. Rows use With to put a unit straight into an AI state, or Make followed
// by a controller order when the order itself is under test. Turn then runs the decisions of that
// unit's group alone, without advancing the world.
struct Scene : AiWorld {
    // A unit of the side at (x, y) in a group of its own, with the AI state and home cell.
    Unit& With(const char* kind, int x, int y, Player& side, int state) {
        // No group is passed, so Make opens a new one. The group turn therefore decides for this
        // unit and not for the others a row places.
        Unit& u = Make(kind, x, y, side);
        u.orderCode = state;
        // Home starts as the cell the unit stands on; a row that needs the unit away from home
        // overwrites this afterwards.
        u.ai->homeCell = PackCell(x, y);
        return u;
    }
    // The unit's group takes its turn.
    void Turn(Unit& u) { ai->GroupTurn(*u.Group()); }

    // Keeps the building alive from a row's setUp, which orders a unit into it, until its check
    // has run.
    std::unique_ptr<Building> house;
};

// setUp builds the situation and returns the acting unit, the group turn follows, and check reads
// the outcome. The setUp lambdas spell out their Unit& return type because a deduced one would be
// a copy, not the unit in the world.
struct Row {
    const char* what;
    // The unit whose group takes the turn.
    std::function<Unit&(Scene&)> setUp;
    std::function<void(Scene&, Unit&)> check;
};

// The rows' lambdas capture nothing, so a check finds the second unit of its scene again by the
// cell it was placed on. This works because the group turn only decides and moves nobody.
Unit& UnitOn(Scene& s, int x, int y) {
    Unit* u = s.map->UnitAt(PackCell(x, y));
    EXPECT_TRUE(u) << x << "," << y;
    return *u;
}

// A packed cell holds x in its low byte and y above it, so (10, 10) is 10 + 10 * 256 = 2570. The
// failure message unpacks the actual cell again.
void ExpectGoTo(const Unit& u, int x, int y) {
    EXPECT_EQ(u.ai->task, kTaskGoToCell);
    EXPECT_EQ(u.ai->taskCell, PackCell(x, y))
        << (u.ai->taskCell & 0xFF) << "," << (u.ai->taskCell >> 8);
}

void ExpectHunts(const Unit& u, const Unit& target) {
    EXPECT_EQ(u.ai->task, kTaskHunt);
    EXPECT_EQ(u.ai->taskTarget.Get(), &target);
}

} // namespace

// Each row is independent of the others. Neighbouring rows often differ in one distance or one hit
// point, so that together they fix both sides of a limit; keep such pairs together when a limit
// changes.
TEST(UnitBehaviours, EachAIStateGivesItsTask) {
    const std::vector<Row> rows = {
        {"hold: an enemy 2 cells from home is attacked by a unit 5 cells from it",
         [](Scene& s) -> Unit& {
             Unit& u = s.With("Wolf", 15, 10, *s.blue, kAiHold);
             // Must come after With, which set home to (15, 10). The enemy at column 12 is now 2
             // cells from home and 3 from the unit.
             u.ai->homeCell = PackCell(10, 10);
             s.Make("Wolf", 12, 10, *s.red);
             return u;
         },
         [](Scene& s, Unit& u) { ExpectHunts(u, UnitOn(s, 12, 10)); }},
        {"hold: away from home with nothing round it goes back",
         [](Scene& s) -> Unit& {
             Unit& u = s.With("Wolf", 12, 10, *s.blue, kAiHold);
             u.ai->homeCell = PackCell(10, 10);
             return u;
         },
         [](Scene&, Unit& u) { ExpectGoTo(u, 10, 10); }},
        {"hold: on its home with nothing round it, a computer's unit watches",
         [](Scene& s) -> Unit& { return s.With("Wolf", 10, 10, *s.blue, kAiHold); },
         [](Scene&, Unit& u) { EXPECT_EQ(u.ai->task, kTaskWatch); }},
        {"hold: a new unit takes its cell as home",
         [](Scene& s) -> Unit& {
             Unit& u = s.Make("Wolf", 11, 12, *s.blue);
             EXPECT_EQ(u.orderCode, kAiHold);
             // Make leaves home at 0. Checking this before the turn proves that the value found
             // afterwards was set by the turn.
             EXPECT_EQ(u.ai->homeCell, 0);
             return u;
         },
         [](Scene&, Unit& u) { EXPECT_EQ(u.ai->homeCell, PackCell(11, 12)); }},
        {"guard with a wounded ally heals it",
         [](Scene& s) -> Unit& {
             Unit& healer = s.With("Shaman Adept", 10, 10, *s.red, kAiGuard);
             Unit& orc = s.Make("Orc", 11, 11, *s.red);
             orc.hitPoints = 10;
             healer.manaReserve = 0;
             healer.ai->protectedUnit = &orc;
             healer.ai->guardRange = 3;
             return healer;
         },
         [](Scene& s, Unit& u) {
             Unit& orc = UnitOn(s, 11, 11);
             EXPECT_EQ(u.ai->task, kTaskCastOnUnit);
             EXPECT_EQ(u.ai->castTarget.Get(), &orc);
             // ASSERT leaves only this lambda, which is enough to keep the next line from reading
             // through a null spell.
             ASSERT_TRUE(u.ai->castSpell.Get());
             EXPECT_EQ(u.ai->castSpell.Get()->spellId, kSpellHeal);
             EXPECT_EQ(u.ai->chosenCast, 1);
             // Act runs neither an AI turn nor the units' round, so the heal has to come from the
             // task chosen above. The loop ends as soon as the hit points change, and after 40
             // sub-steps at the latest.
             for (int i = 0; i < 40 && orc.hitPoints == 10; ++i)
                 s.Act();
             EXPECT_GT(orc.hitPoints, 10) << "the heal reached the orc";
         }},
        {"guard 4 cells away follows within its guard range",
         [](Scene& s) -> Unit& {
             Unit& u = s.With("Wolf", 10, 10, *s.red, kAiGuard);
             // The orc is 4 columns away, one more than the guard range of 3, so the guard
             // follows, and the range becomes the distance the task keeps.
             u.ai->protectedUnit = &s.Make("Orc", 14, 10, *s.red);
             u.ai->guardRange = 3;
             return u;
         },
         [](Scene& s, Unit& u) {
             EXPECT_EQ(u.ai->task, kTaskFollow);
             EXPECT_EQ(u.ai->followedUnit.Get(), &UnitOn(s, 14, 10));
             EXPECT_EQ(u.ai->taskRange, 3);
         }},
        {"guard next to the protected unit steps its range away along the line through it",
         [](Scene& s) -> Unit& {
             Unit& u = s.With("Wolf", 21, 20, *s.red, kAiGuard);
             u.ai->protectedUnit = &s.Make("Orc", 20, 20, *s.red);
             // The line runs from (20, 20) through (21.5, 20.5), so it gains one row in three
             // columns. Three columns past the guard's centre it is at (24.5, 21.5), which lies in
             // cell (24, 21).
             u.ai->guardRange = 3;
             return u;
         },
         // From the corner of the protected unit's cell through the guard's centre.
         [](Scene&, Unit& u) { ExpectGoTo(u, 24, 21); }},
        {"guard 2 cells away with nothing to do keeps its task",
         [](Scene& s) -> Unit& {
             // A distance of 2 lies between the two rows above: not adjacent, so there is no need
             // to make room, and not beyond 3, so there is nothing to follow.
             Unit& u = s.With("Wolf", 22, 20, *s.blue, kAiGuard);
             u.ai->protectedUnit = &s.Make("Orc", 20, 20, *s.blue);
             u.ai->guardRange = 3;
             return u;
         },
         [](Scene&, Unit& u) { EXPECT_EQ(u.ai->task, kTaskWatch); }},
        {"guard without a heal spell attacks the protected unit's enemy",
         [](Scene& s) -> Unit& {
             Unit& u = s.With("Wolf", 20, 20, *s.red, kAiGuard);
             u.ai->protectedUnit = &s.Make("Orc", 21, 21, *s.red);
             u.ai->guardRange = 3;
             // The enemy is 2 cells from the orc and 3 from the guard. Although the guard stands
             // right next to the orc, it hunts instead of stepping away.
             s.Make("Wolf", 23, 23, *s.blue);
             return u;
         },
         [](Scene& s, Unit& u) { ExpectHunts(u, UnitOn(s, 23, 23)); }},
        {"guard of a dead unit stands with its order done",
         [](Scene& s) -> Unit& {
             Unit& u = s.With("Wolf", 20, 20, *s.red, kAiGuard);
             Unit& orc = s.Make("Orc", 21, 21, *s.red);
             // Only the action code marks the orc as dead; its hit points are untouched and it
             // still stands on the map. That alone has to end the guard order.
             orc.actionCode = kActionDead;
             u.ai->protectedUnit = &orc;
             return u;
         },
         [](Scene&, Unit& u) {
             EXPECT_EQ(u.orderCode, kAiStand);
             EXPECT_EQ(u.ai->orderDone, 1);
         }},
        {"escort 2 cells away idles",
         [](Scene& s) -> Unit& {
             Unit& u = s.With("Wolf", 22, 20, *s.blue, kAiEscort);
             u.ai->protectedUnit = &s.Make("Orc", 20, 20, *s.blue);
             u.ai->guardRange = 3;
             s.Make("Wolf", 23, 23, *s.red); // an enemy out of reach: the escort doesn't defend
             return u;
         },
         [](Scene&, Unit& u) { EXPECT_EQ(u.ai->task, kTaskWatch); }},
        {"escort next to the protected unit makes room",
         [](Scene& s) -> Unit& {
             // The guard's case with x and y swapped: the line gains one column in three rows,
             // from (20.5, 21.5) to (21.5, 24.5), so the target is cell (21, 24).
             Unit& u = s.With("Wolf", 20, 21, *s.blue, kAiEscort);
             u.ai->protectedUnit = &s.Make("Orc", 20, 20, *s.blue);
             u.ai->guardRange = 3;
             return u;
         },
         [](Scene&, Unit& u) { ExpectGoTo(u, 21, 24); }},
        {"patrol on its destination walks to the next waypoint",
         [](Scene& s) -> Unit& {
             Unit& u = s.With("Wolf", 14, 10, *s.red, kAiPatrol);
             u.ai->waypoints = {PackCell(10, 10), PackCell(14, 10), PackCell(14, 14)};
             u.ai->patrolDestination = PackCell(14, 10);
             // The leg is marked as under way and the unit already stands on its end, so this turn
             // both finishes it and starts the next. The flag is therefore still 1 afterwards.
             u.ai->legUnderWay = 1;
             return u;
         },
         [](Scene&, Unit& u) {
             ExpectGoTo(u, 14, 14);
             EXPECT_EQ(u.ai->homeCell, PackCell(14, 10)) << "the leg's end is the new home";
             EXPECT_EQ(u.ai->legUnderWay, 1);
         }},
        {"patrol after its last waypoint goes back to the first",
         [](Scene& s) -> Unit& {
             Unit& u = s.With("Wolf", 14, 14, *s.red, kAiPatrol);
             u.ai->waypoints = {PackCell(10, 10), PackCell(14, 10), PackCell(14, 14)};
             // The route is a loop: from the last of the three cells the unit heads for (10, 10),
             // whereas walking the route backwards would give (14, 10).
             u.ai->patrolDestination = PackCell(14, 14);
             return u;
         },
         [](Scene&, Unit& u) { ExpectGoTo(u, 10, 10); }},
        {"move: arrived on its destination, it stands with its order done",
         [](Scene& s) -> Unit& {
             Unit& u = s.Make("Wolf", 10, 10, *s.red);
             s.ai->SetMoveTarget(u, 13, 10);
             // 64 sub-steps are four full rounds, hence four AI turns, for a walk of three cells.
             // The turn taken by the test loop comes on top of these.
             s.SubSteps(64);
             return u;
         },
         [](Scene&, Unit& u) {
             EXPECT_EQ(u.location.Packed(), PackCell(13, 10));
             EXPECT_EQ(u.orderCode, kAiStand);
             EXPECT_EQ(u.ai->orderDone, 1);
         }},
        {"pick up: away from the cell it walks there",
         [](Scene& s) -> Unit& {
             Unit& u = s.Make("Wolf", 10, 10, *s.red);
             s.ai->OrderPickUp(u, 12, 10);
             return u;
         },
         [](Scene&, Unit& u) { ExpectGoTo(u, 12, 10); }},
        {"pick up: on the cell it picks up",
         [](Scene& s) -> Unit& {
             Unit& u = s.Make("Wolf", 12, 10, *s.red);
             // The same order as in the row before, but the unit is already on the cell, so the
             // walk is skipped and the task is the pick-up itself.
             s.ai->OrderPickUp(u, 12, 10);
             return u;
         },
         [](Scene&, Unit& u) { EXPECT_EQ(u.ai->task, kTaskPickUpHere); }},
        {"attack: a dead target ends the order, and the unit idles from the next turn",
         [](Scene& s) -> Unit& {
             Unit& u = s.Make("Wolf", 10, 10, *s.blue);
             Unit& prey = s.Make("Wolf", 12, 10, *s.red);
             s.ai->AttackWithUnit(u, prey);
             // The prey dies after the order is given, so the order was accepted for a living
             // target and it is the turn that must notice the death.
             prey.actionCode = kActionDead;
             return u;
         },
         [](Scene& s, Unit& u) {
             EXPECT_EQ(u.orderCode, kAiStand);
             EXPECT_EQ(u.ai->orderDone, 1);
             // Make left home at 0, so this cell was stored when the order ended: the unit now
             // belongs where it stopped.
             EXPECT_EQ(u.ai->homeCell, PackCell(10, 10));
             // The first turn only had to end the order. It takes a second one, starting from the
             // stand state, to show the idle task.
             s.Turn(u);
             EXPECT_EQ(u.ai->task, kTaskWatch);
         }},
        {"attack: a living target is hunted",
         [](Scene& s) -> Unit& {
             Unit& u = s.Make("Wolf", 10, 10, *s.blue);
             s.ai->AttackWithUnit(u, s.Make("Wolf", 16, 10, *s.red));
             return u;
         },
         [](Scene& s, Unit& u) {
             ExpectHunts(u, UnitOn(s, 16, 10));
             // A hunt closes in to the unit's own reach, while the two cast rows below expect the
             // range of the spell.
             EXPECT_EQ(u.ai->taskRange, u.reach);
         }},
        {"cast on a unit",
         [](Scene& s) -> Unit& {
             Unit& u = s.With("Shaman", 10, 10, *s.red, kAiCastOnUnit);
             u.ai->castTarget = &s.Make("Wolf", 16, 10, *s.blue);
             // The spell is taken from the unit's own book, which owns it; castSpell refers to
             // that same object.
             u.ai->castSpell = u.spellbook->At(kSpellFireArrow);
             return u;
         },
         [](Scene& s, Unit& u) {
             EXPECT_EQ(u.ai->task, kTaskCastOnUnit);
             EXPECT_EQ(u.ai->castTarget.Get(), &UnitOn(s, 16, 10));
             EXPECT_EQ(u.ai->taskRange, SpellRange(*u.ai->castSpell.Get()));
         }},
        {"cast at a cell",
         [](Scene& s) -> Unit& {
             Unit& u = s.With("Shaman", 10, 10, *s.red, kAiCastAtCell);
             u.ai->castX = 15;
             u.ai->castY = 12;
             u.ai->castSpell = u.spellbook->At(kSpellFireBall);
             return u;
         },
         [](Scene&, Unit& u) {
             EXPECT_EQ(u.ai->task, kTaskCastAtCell);
             // The target cell is kept as separate x and y, unlike taskCell, and is packed here
             // just for the comparison.
             EXPECT_EQ(PackCell(u.ai->castX, u.ai->castY), PackCell(15, 12));
             EXPECT_EQ(u.ai->taskRange, SpellRange(*u.ai->castSpell.Get()));
         }},
        {"enter a building",
         [](Scene& s) -> Unit& {
             Unit& u = s.Make("Wolf", 10, 10, *s.red);
             s.house = std::make_unique<Building>(s.world, CLocation(20, 14, s.map), s.red);
             s.house->footprintWidth = 2;
             s.ai->OrderEnterBuilding(u, *s.house);
             return u;
         },
         [](Scene&, Unit& u) {
             EXPECT_EQ(u.ai->task, kTaskEnterBuilding);
             // The goal is the building's own location, not a cell beside it.
             EXPECT_EQ(u.ai->taskCell, PackCell(20, 14));
         }},
        {"flee: 10 hit points at a flee threshold of 10, with an enemy in sight",
         [](Scene& s) -> Unit& {
             Unit& u = s.With("Wolf", 20, 20, *s.blue, kAiHold);
             u.hitPoints = 10;
             // The threshold is inclusive: 10 hit points flee, and the next row's 11 do not. With
             // the enemy 3 cells to the east the escape goes 3 cells due west, to (17, 20), in
             // place of the hunt a healthy unit would begin.
             u.ai->fleeThreshold = 10;
             s.Make("Wolf", 23, 20, *s.red);
             return u;
         },
         [](Scene&, Unit& u) {
             ExpectGoTo(u, 17, 20);
             EXPECT_EQ(u.orderCode, kAiHold) << "an escape keeps the order";
         }},
        {"flee: not with 11 hit points",
         [](Scene& s) -> Unit& {
             Unit& u = s.With("Wolf", 20, 20, *s.blue, kAiHold);
             u.hitPoints = 11;
             u.ai->fleeThreshold = 10;
             s.Make("Wolf", 23, 20, *s.red);
             return u;
         },
         [](Scene& s, Unit& u) { ExpectHunts(u, UnitOn(s, 23, 20)); }},
        {"retreat: at the retreat threshold with an enemy 2 cells away",
         [](Scene& s) -> Unit& {
             Unit& u = s.With("Wolf", 20, 20, *s.blue, kAiHold);
             u.hitPoints = 20;
             u.ai->retreatThreshold = 20;
             // Retreating takes low hit points and an enemy within 2 cells. This one is 2 rows to
             // the south, so the unit goes 3 rows north, to row 17; the next row moves the enemy
             // to 3 and the unit hunts it.
             s.Make("Wolf", 20, 22, *s.red);
             return u;
         },
         [](Scene&, Unit& u) { ExpectGoTo(u, 20, 17); }},
        {"retreat: not from an enemy 3 cells away",
         [](Scene& s) -> Unit& {
             Unit& u = s.With("Wolf", 20, 20, *s.blue, kAiHold);
             u.hitPoints = 20;
             u.ai->retreatThreshold = 20;
             s.Make("Wolf", 20, 23, *s.red);
             return u;
         },
         [](Scene& s, Unit& u) { ExpectHunts(u, UnitOn(s, 20, 23)); }},
        {"retreat order: flees from the enemies in sight",
         [](Scene& s) -> Unit& {
             Unit& u = s.With("Wolf", 20, 20, *s.red, kAiRetreat);
             s.Make("Wolf", 22, 22, *s.blue);
             // The two enemies lie 2 rows above and 2 rows below, so their vertical pushes cancel
             // out and the escape runs straight west, from column 20 to 17.
             s.Make("Wolf", 22, 18, *s.blue);
             return u;
         },
         [](Scene&, Unit& u) {
             ExpectGoTo(u, 17, 20);
             EXPECT_EQ(u.orderCode, kAiRetreat);
         }},
        {"retreat order: with only fallen enemies in sight it idles",
         [](Scene& s) -> Unit& {
             Unit& u = s.With("Wolf", 20, 20, *s.blue, kAiRetreat);
             // Here the hit points alone mark the enemy as fallen, as its action code is left
             // unchanged. It is in sight but gives no reason to run.
             s.Make("Wolf", 23, 20, *s.red).hitPoints = 0;
             return u;
         },
         [](Scene&, Unit& u) { EXPECT_EQ(u.ai->task, kTaskWatch); }},
        {"an escape near the left edge stays in the playable columns",
         [](Scene& s) -> Unit& {
             Unit& u = s.With("Wolf", 9, 20, *s.red, kAiRetreat);
             s.Make("Wolf", 11, 20, *s.blue);
             return u;
         },
         [](Scene& s, Unit& u) {
             // Three cells west of column 9 would be column 6, outside the playable area, so the
             // escape stops at the first playable column, 8.
             ExpectGoTo(u, s.map->MinX(), 20);
             EXPECT_EQ(s.map->MinX(), 8);
         }},
        {"an escape near the bottom right corner stays in the playable rectangle",
         [](Scene& s) -> Unit& {
             Unit& u = s.With("Wolf", 30, 30, *s.red, kAiRetreat);
             s.Make("Wolf", 28, 28, *s.blue);
             return u;
         },
         [](Scene& s, Unit& u) {
             ExpectGoTo(u, s.map->MaxX(), s.map->MaxY());
             // The default map is 40 wide, which makes 31 the last playable column. From (30, 30)
             // that leaves one cell of the diagonal escape.
             EXPECT_EQ(s.map->MaxX(), 40 - 9);
         }},
        {"an unknown state clears the action and idles",
         [](Scene& s) -> Unit& {
             Unit& u = s.With("Wolf", 20, 20, *s.blue, 99);
             // A unit that was already idle could not show that the turn resets the action.
             u.actionCode = kActionAttack;
             return u;
         },
         [](Scene&, Unit& u) {
             EXPECT_EQ(u.actionCode, kActionIdle);
             EXPECT_EQ(u.ai->task, kTaskWatch);
         }},
        {"no state: the action is cleared",
         [](Scene& s) -> Unit& {
             Unit& u = s.With("Wolf", 20, 20, *s.red, kAiNone);
             u.actionCode = kActionMove;
             // The task is set by hand beforehand and must read the same afterwards, while the
             // action goes back to idle.
             u.ai->task = kTaskWatch;
             return u;
         },
         [](Scene&, Unit& u) {
             EXPECT_EQ(u.actionCode, kActionIdle);
             EXPECT_EQ(u.ai->task, kTaskWatch);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new world for each row keeps units, orders and counters from leaking into the next.
        // Its destructor also gives the real clocks back before another scene replaces them.
        Scene s;
        ASSERT_TRUE(s.loaded);
        Unit& u = row.setUp(s);
        // Calls the group's turn directly rather than through SubStep, so nothing moves or strikes
        // between the decision and the check.
        s.Turn(u);
        row.check(s, u);
    }
}
