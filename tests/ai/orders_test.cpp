// The order entry points, as a table over a group of three wolves of red that were busy with
// something else: each unit's AI state, task, task cell and order done, and the group's mode
// after the call; then the cases the table does not show.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/ai/aifixture.h"
#include "world/objects/building.h"
#include "world/objects/spell.h"

using ai_test::AiWorld;

namespace {

// A packed cell is held in an unsigned 16-bit WORD, as the waypoint lists below show, so -1 can't
// be mistaken for a real cell.
constexpr int kAny = -1;

// Three wolves of red round (11, 10), at (10, 10), (12, 10) and (11, 11), each busy: attacking
// with task 5 toward cell (5, 5) and its order done.
struct Scene : AiWorld {
    // Every value set here differs from what an order should leave behind, so a field that a call
    // fails to reset shows up. The exception is the attack state, where the task and the order
    // done flag tell a new attack from the old one.
    Scene() {
        group = &NewGroup(*red);
        // The first element names the pair type and the other two follow from it. The order of
        // this list is the order of units, and so the order of the three wants in each table row.
        for (const auto& [x, y] : {std::pair{10, 10}, {12, 10}, {11, 11}})
            units.push_back(&Make("Wolf", x, y, *red, group));
        orc = &Make("Orc", 20, 20, *blue);
        for (Unit* u : units) {
            u->orderCode = kAiAttack;
            u->actionCode = kActionAttack;
            u->ai->task = kTaskHunt;
            u->ai->taskCell = PackCell(5, 5);
            u->ai->orderDone = 1;
            u->ai->chosenCast = 1;
            u->ai->taskRange = 9;
        }
        // No order given to the whole group in the table ends in this mode. A row that expects it
        // therefore proves that the call left the group's mode alone.
        group->ai->groupMode = kGroupWander;
    }
    GroupAiState& G() { return *group->ai; }

    UnitGroup* group = nullptr;
    std::vector<Unit*> units;
    Unit* orc = nullptr;
};

// Filled by position in the table, so a new field must go at the end or every row has to change
// with it.
struct UnitWant {
    int state;
    int task;
    int taskCell; // kAny: not checked
    int orderDone;
};

// The call gets a scene of its own and may prepare it before giving the order. The list of wants
// must hold three entries, since the checking loop indexes it by wolf without looking at its size.
struct Row {
    const char* what;
    std::function<void(Scene&)> call;
    std::vector<UnitWant> want; // one per wolf
    int groupMode;              // kAny: not checked
};

// Gives the packed cell as an int, so that it can stand in the same column of the table as kAny.
int Cell(int x, int y) {
    return PackCell(x, y);
}

} // namespace

// No sub-step is run in this test, so what is checked is the direct effect of the call and nothing
// the AI decides on a later turn. The first row shows the arithmetic: the group's centre is (11,
// 10), so the wolf at (10, 10) has the offset (-1, 0) and is sent to (14, 20) when the group is
// ordered to (15, 20).
TEST(Orders, EachEntryPointSetsStateTaskCellOrderDoneAndGroupMode) {
    // Shared by rows where the three wolves must be moving but the cell each one gets is not part
    // of the check.
    const UnitWant moving{kAiMove, kTaskGoToCell, kAny, 0};
    const std::vector<Row> rows = {
        {"move in formation: each wolf to its place",
         [](Scene& s) { s.ai->OrderMove(*s.group, 15, 20); },
         {{kAiMove, kTaskGoToCell, Cell(14, 20), 0},
          {kAiMove, kTaskGoToCell, Cell(16, 20), 0},
          {kAiMove, kTaskGoToCell, Cell(15, 21), 0}},
         kGroupMarch},
        {"a place left of the playable columns is the leftmost column",
         [](Scene& s) { s.ai->OrderMove(*s.group, s.map->MinX(), 20); },
         {{kAiMove, kTaskGoToCell, Cell(8, 20), 0},
          {kAiMove, kTaskGoToCell, Cell(9, 20), 0},
          {kAiMove, kTaskGoToCell, Cell(8, 21), 0}},
         kGroupMarch},
        {"without formation every wolf goes to the cell",
         [](Scene& s) {
             // The mode belongs to the player's AI state, not to the group, and has to be set
             // before the order that reads it. With 0 the offsets are dropped and all three wolves
             // share (15, 20), where the first row spreads them.
             s.red->ai->formationMode = 0;
             s.ai->OrderMove(*s.group, 15, 20);
         },
         {{kAiMove, kTaskGoToCell, Cell(15, 20), 0},
          {kAiMove, kTaskGoToCell, Cell(15, 20), 0},
          {kAiMove, kTaskGoToCell, Cell(15, 20), 0}},
         kGroupMarch},
        {"a target off the map is held to the playable rectangle",
         [](Scene& s) {
             s.red->ai->formationMode = 0;
             // Both coordinates are out of range on different sides: 250 comes down to the last
             // playable column, 31, and 3 goes up to the first playable row, 8. A move is
             // corrected like this, while a patrol off the map is refused.
             s.ai->OrderMove(*s.group, 250, 3);
         },
         {{kAiMove, kTaskGoToCell, Cell(31, 8), 0},
          {kAiMove, kTaskGoToCell, Cell(31, 8), 0},
          {kAiMove, kTaskGoToCell, Cell(31, 8), 0}},
         kGroupMarch},
        {"swarm",
         [](Scene& s) { s.ai->OrderSwarm(*s.group, 15, 20); },
         {moving, moving, moving},
         kGroupMarchAndEngage},
        {"attack",
         [](Scene& s) { s.ai->OrderAttack(*s.group, *s.orc); },
         {{kAiAttack, kTaskNone, kAny, 0},
          {kAiAttack, kTaskNone, kAny, 0},
          {kAiAttack, kTaskNone, kAny, 0}},
         kGroupEachAlone},
        {"attack one of the group: it stands",
         [](Scene& s) { s.ai->OrderAttack(*s.group, *s.units[1]); },
         {{kAiAttack, kTaskNone, kAny, 0},
          {kAiStand, kTaskNone, kAny, 0},
          {kAiAttack, kTaskNone, kAny, 0}},
         kGroupEachAlone},
        {"hold",
         [](Scene& s) { s.ai->OrderHold(*s.group, 0); },
         {{kAiHold, kTaskNone, kAny, 0},
          {kAiHold, kTaskNone, kAny, 0},
          {kAiHold, kTaskNone, kAny, 0}},
         kGroupKeepTogether},
        {"stop",
         [](Scene& s) { s.ai->OrderStop(*s.group); },
         {{kAiStand, kTaskNone, kAny, 0},
          {kAiStand, kTaskNone, kAny, 0},
          {kAiStand, kTaskNone, kAny, 0}},
         kGroupHoldAndFight},
        {"register",
         [](Scene& s) { s.ai->RegisterGroup(*s.group); },
         {{kAiStand, kTaskNone, kAny, 0},
          {kAiStand, kTaskNone, kAny, 0},
          {kAiStand, kTaskNone, kAny, 0}},
         kGroupHoldAndFight},
        {"retreat",
         [](Scene& s) { s.ai->OrderRetreat(*s.group); },
         {{kAiRetreat, kTaskNone, kAny, 0},
          {kAiRetreat, kTaskNone, kAny, 0},
          {kAiRetreat, kTaskNone, kAny, 0}},
         kGroupEachAlone},
        {"guard the first wolf: it stands",
         [](Scene& s) { s.ai->OrderGuard(*s.group, *s.units[0], 0); },
         {{kAiStand, kTaskNone, kAny, 0},
          {kAiGuard, kTaskNone, kAny, 0},
          {kAiGuard, kTaskNone, kAny, 0}},
         kGroupEachAlone},
        {"escort the orc",
         [](Scene& s) { s.ai->OrderEscort(*s.group, *s.orc, 4); },
         {{kAiEscort, kTaskNone, kAny, 0},
          {kAiEscort, kTaskNone, kAny, 0},
          {kAiEscort, kTaskNone, kAny, 0}},
         kGroupEachAlone},
        {"patrol",
         [](Scene& s) { s.ai->OrderPatrol(*s.group, 20, 25); },
         {{kAiPatrol, kTaskNone, kAny, 0},
          {kAiPatrol, kTaskNone, kAny, 0},
          {kAiPatrol, kTaskNone, kAny, 0}},
         kGroupEachAlone},
        {"patrol to a cell off the map changes nothing",
         [](Scene& s) { s.ai->OrderPatrol(*s.group, 3, 25); },
         {{kAiAttack, kTaskHunt, Cell(5, 5), 1},
          {kAiAttack, kTaskHunt, Cell(5, 5), 1},
          {kAiAttack, kTaskHunt, Cell(5, 5), 1}},
         kGroupWander},
        {"the group's patrol path",
         [](Scene& s) {
             // The path is stored on the group first, because AssignPatrolPath takes no cells of
             // its own and hands the group's list to its units.
             s.G().waypoints = {PackCell(20, 20), PackCell(25, 20)};
             s.ai->AssignPatrolPath(*s.group);
         },
         {{kAiPatrol, kTaskNone, kAny, 0},
          {kAiPatrol, kTaskNone, kAny, 0},
          {kAiPatrol, kTaskNone, kAny, 0}},
         kGroupEachAlone},
        {"cast on the orc: only the wolf with a selected spell casts",
         [](Scene& s) {
             Unit& caster = *s.units[2];
             caster.AddSpellbook();
             // The spell has to be in the book before SelectSpell can find it. The other two
             // wolves have no selected spell, which is why they are expected to stand and lose
             // their old attack.
             caster.spellbook->SetSpell(kSpellFireArrow,
                                        std::make_unique<Spell>(s.world, kSpellFireArrow));
             caster.selectedSpell = caster.spellbook->SelectSpell(kSpellFireArrow);
             s.ai->OrderCastOnUnit(*s.group, *s.orc);
         },
         {{kAiStand, kTaskNone, kAny, 0},
          {kAiStand, kTaskNone, kAny, 0},
          {kAiCastOnUnit, kTaskNone, kAny, 0}},
         kGroupEachAlone},
        {"cast at a place",
         [](Scene& s) {
             // This time the first wolf is the caster, so the result follows the selected spell
             // and not the unit's place in the group.
             Unit& caster = *s.units[0];
             caster.AddSpellbook();
             caster.spellbook->SetSpell(kSpellFireBall,
                                        std::make_unique<Spell>(s.world, kSpellFireBall));
             caster.selectedSpell = caster.spellbook->SelectSpell(kSpellFireBall);
             s.ai->OrderCastAtPlace(*s.group, 18, 19);
         },
         {{kAiCastAtCell, kTaskNone, kAny, 0},
          {kAiStand, kTaskNone, kAny, 0},
          {kAiStand, kTaskNone, kAny, 0}},
         kGroupEachAlone},
        {"clear the tasks: states and tasks stay",
         [](Scene& s) { s.ai->ClearGroupTasks(*s.group); },
         {{kAiAttack, kTaskHunt, Cell(5, 5), 0},
          {kAiAttack, kTaskHunt, Cell(5, 5), 0},
          {kAiAttack, kTaskHunt, Cell(5, 5), 0}},
         kGroupEachAlone},
        {"one wolf picks up at (12, 13)",
         [](Scene& s) { s.ai->OrderPickUp(*s.units[0], 12, 13); },
         {{kAiPickUp, kTaskNone, Cell(12, 13), 0},
          {kAiAttack, kTaskHunt, Cell(5, 5), 1},
          {kAiAttack, kTaskHunt, Cell(5, 5), 1}},
         kGroupWander},
        {"one wolf attacks, one guards, one patrols",
         [](Scene& s) {
             // These calls act on one unit each. They reset its state, task and order done flag
             // but leave the old task cell (5, 5) in place, unlike the pick-up above, which writes
             // its own cell there.
             s.ai->AttackWithUnit(*s.units[0], *s.orc);
             s.ai->GuardWithUnit(*s.units[1], *s.orc, 0);
             s.ai->PatrolWithUnit(*s.units[2], 30, 30);
         },
         {{kAiAttack, kTaskNone, Cell(5, 5), 0},
          {kAiGuard, kTaskNone, Cell(5, 5), 0},
          {kAiPatrol, kTaskNone, Cell(5, 5), 0}},
         kGroupWander},
        {"one wolf stands, one idles where it is",
         [](Scene& s) {
             // The second wolf is given no call on purpose: it must keep its attack, its task and
             // its order done flag.
             s.ai->StandUnit(*s.units[0]);
             s.ai->SetIdleAtPosition(*s.units[2]);
         },
         {{kAiStand, kTaskNone, Cell(5, 5), 0},
          {kAiAttack, kTaskHunt, Cell(5, 5), 1},
          {kAiStand, kTaskNone, Cell(5, 5), 0}},
         kGroupWander},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new scene for each row, so that no row sees what an earlier one changed.
        Scene s;
        ASSERT_TRUE(s.loaded);
        row.call(s);
        for (size_t i = 0; i < s.units.size(); ++i) {
            const Unit& u = *s.units[i];
            const UnitWant& w = row.want[i];
            EXPECT_EQ(u.orderCode, w.state) << "wolf " << i;
            EXPECT_EQ(u.ai->task, w.task) << "wolf " << i;
            if (w.taskCell != kAny) {
                EXPECT_EQ(u.ai->taskCell, w.taskCell) << "wolf " << i;
            }
            EXPECT_EQ(u.ai->orderDone, w.orderDone) << "wolf " << i;
        }
        if (row.groupMode != kAny) {
            EXPECT_EQ(s.G().groupMode, row.groupMode);
        }
    }
}

// The scene's leftovers are the starting point: chosenCast 1 must fall to 0 and taskRange 9 must
// become the unit's own reach. The reach is set to 2 here so that the two can't agree by chance.
TEST(Orders, TheStopStepsEndWhatTheUnitWasDoing) {
    Scene s;
    ASSERT_TRUE(s.loaded);
    Unit& u = *s.units[0];
    // A turn from 10 toward 90 is under way. Stopping pulls the target back to the present facing
    // instead of letting the unit finish the turn.
    u.moveState.facing = 10;
    u.moveState.targetFacing = 90;
    u.moveState.turning = 1;
    u.moveState.followed = s.orc;
    u.reach = 2;
    s.ai->OrderStop(*s.group);
    EXPECT_EQ(u.moveState.targetFacing, 10) << "the turn ends where it is";
    EXPECT_EQ(u.moveState.turning, 0u);
    EXPECT_EQ(u.moveState.followed.Get(), nullptr);
    EXPECT_EQ(u.actionCode, kActionIdle);
    EXPECT_EQ(u.ai->taskRange, 2) << "the reach";
    EXPECT_EQ(u.ai->chosenCast, 0);
    EXPECT_EQ(u.ai->homeCell, PackCell(10, 10));
}

// With the centre at (11, 10), the wolf at (10, 10) gets a dx of -1 and the one at (11, 11) a dy
// of 1. One wolf is slowed to 14, and the whole group takes that speed so that the formation stays
// together.
TEST(Orders, AMoveInFormationSetsTheOffsetsAndTheSlowestSpeed) {
    Scene s;
    ASSERT_TRUE(s.loaded);
    s.units[1]->speed = 14;
    s.ai->OrderMove(*s.group, 15, 20);
    EXPECT_EQ(s.units[0]->ai->formationDx, -1);
    EXPECT_EQ(s.units[2]->ai->formationDy, 1);
    EXPECT_EQ(s.G().speed, 14);
    EXPECT_EQ(s.G().groupTargetCell, PackCell(15, 20));
    EXPECT_EQ(s.G().centreCell, PackCell(11, 10));
}

// The wolves stand in columns 10, 13 and 16, three cells either side of the centre. In the
// player's starting mode that is too wide, so the formation is given up, though the same mode
// keeps it for the tighter scene above.
TEST(Orders, AGroupSpreadWiderThanTheFormationLimitMovesToOneCell) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    UnitGroup& g = f.NewGroup(*f.red);
    Unit& a = f.Make("Wolf", 10, 10, *f.red, &g);
    Unit& b = f.Make("Wolf", 13, 10, *f.red, &g);
    Unit& c = f.Make("Wolf", 16, 10, *f.red, &g);
    g.ai->speed = 0;
    f.ai->OrderMove(g, 20, 20);
    for (const Unit* u : {&a, &b, &c})
        EXPECT_EQ(u->ai->taskCell, PackCell(20, 20));
    EXPECT_EQ(g.ai->speed, 0) << "the group's speed is left alone";

    // The wolves have not moved, since no sub-step ran, so the same order can be given again. The
    // offsets now count: 20 + (10 - 13) = 17 for the first wolf and 20 + (16 - 13) = 23 for the
    // last.
    f.red->ai->formationMode = 1; // formation always
    f.ai->OrderMove(g, 20, 20);
    EXPECT_EQ(a.ai->taskCell, PackCell(17, 20));
    EXPECT_EQ(c.ai->taskCell, PackCell(23, 20));
}

// A range of 0 means the default of 10, and 12 is taken as it is. A range of 3 is smaller than the
// group's extent of 6 and is raised to it. Only the low byte counts, so 256 + 12 acts as 12.
TEST(Orders, AHoldKeepsEachUnitsCellAndARadiusOfAtLeastTheRange) {
    struct Case {
        int range;
        int radius;
    } cases[] = {{0, 10}, {12, 12}, {3, 6}, {256 + 12, 12}};
    for (const Case& c : cases) {
        Scene s;
        ASSERT_TRUE(s.loaded);
        s.ai->OrderHold(*s.group, c.range);
        EXPECT_EQ(s.G().guardRadius, c.radius) << c.range;
        EXPECT_EQ(s.G().baseRadius, c.radius) << c.range;
        EXPECT_EQ(s.G().extent, 6) << "a cell from the centre, leash 5";
        EXPECT_EQ(s.G().holdCentre, PackCell(11, 10));
        EXPECT_EQ(s.units[1]->ai->homeCell, PackCell(12, 10));
    }
}

// The wolf can't reach the bat, so it is made to stand with its present cell as home instead of
// chasing a target it could never hit. The archer gets the attack, with its own reach as the task
// range.
TEST(Orders, AttackingAFlyerSendsOnlyWhoCanReachIt) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    UnitGroup& g = f.NewGroup(*f.red);
    Unit& wolf = f.Make("Wolf", 10, 10, *f.red, &g);
    Unit& archer = f.Make("Goblin Archer", 11, 10, *f.red, &g);
    Unit& bat = f.Make("Bat", 14, 14, *f.blue);
    f.ai->OrderAttack(g, bat);
    EXPECT_EQ(wolf.orderCode, kAiStand);
    EXPECT_EQ(wolf.ai->homeCell, PackCell(10, 10));
    EXPECT_EQ(archer.orderCode, kAiAttack);
    EXPECT_EQ(archer.ai->taskTarget.Get(), &bat);
    EXPECT_EQ(archer.ai->taskRange, archer.reach);
}

TEST(Orders, AnAttackOnABuildingNamesTheBuilding) {
    Scene s;
    ASSERT_TRUE(s.loaded);
    auto made = std::make_unique<Building>(s.world, CLocation(20, 12, s.map), s.blue);
    // Taken before the move, which leaves the pointer empty. The building itself stays at the same
    // address, now owned by the world's list.
    Building& house = *made;
    s.world.Buildings().AddWithNewId(std::move(made));
    s.ai->OrderAttack(*s.group, house);
    for (const Unit* u : s.units) {
        EXPECT_EQ(u->orderCode, kAiAttack);
        EXPECT_EQ(u->ai->taskTarget.Get(), &house);
    }
    // This destroys the building, so house must not be used from here on. The units' references
    // are expected to turn null by themselves, with no order given to clear them.
    s.world.Buildings().Clear();
    EXPECT_EQ(s.units[0]->ai->taskTarget.Get(), nullptr) << "a building that went reads none";
}

// A range of 0 asks for the default of 3, and any other value, such as the 7 below, is kept. The
// protected wolf is itself in the group and must not end up guarding itself.
TEST(Orders, GuardsKeepRangeThreeUnlessTold) {
    Scene s;
    ASSERT_TRUE(s.loaded);
    s.ai->OrderGuard(*s.group, *s.units[0], 0);
    EXPECT_EQ(s.units[1]->ai->protectedUnit.Get(), s.units[0]);
    EXPECT_EQ(s.units[1]->ai->guardRange, 3);
    EXPECT_EQ(s.units[0]->ai->protectedUnit.Get(), nullptr);
    s.ai->OrderEscort(*s.group, *s.orc, 7);
    EXPECT_EQ(s.units[0]->ai->guardRange, 7);
    EXPECT_EQ(s.units[0]->ai->protectedUnit.Get(), s.orc);

    // Going along with a unit is guarding it at the default range, for that unit alone.
    s.ai->OrderStop(*s.group);
    s.ai->OrderAccompany(*s.units[1], *s.orc);
    EXPECT_EQ(s.units[1]->orderCode, kAiGuard);
    EXPECT_EQ(s.units[1]->ai->protectedUnit.Get(), s.orc);
    EXPECT_EQ(s.units[1]->ai->guardRange, 3);
    // The stop in between changed this wolf's state but not its protected unit, so the reference
    // from the escort is still there. Whether a unit is guarding has to be read from orderCode,
    // not from this field.
    EXPECT_EQ(s.units[0]->ai->protectedUnit.Get(), s.orc) << "the rest of the group as it was";
    EXPECT_NE(s.units[0]->orderCode, kAiGuard);
}

// A single patrol puts the unit's present cell first and the goal second, then heads for the goal.
// A group path puts the given cells first and the unit's own cell last, then heads for the first
// given cell. The second order replaces the earlier list and does not add to it.
TEST(Orders, PatrolsWalkTheirWaypoints) {
    Scene s;
    ASSERT_TRUE(s.loaded);
    s.ai->OrderPatrol(*s.group, 20, 25);
    const UnitAiState& a = *s.units[1]->ai;
    EXPECT_EQ(a.homeCell, PackCell(12, 10));
    EXPECT_EQ(a.waypoints, (std::vector<WORD>{PackCell(12, 10), PackCell(20, 25)}));
    EXPECT_EQ(a.patrolDestination, PackCell(20, 25));
    EXPECT_EQ(a.legUnderWay, 0);

    s.G().waypoints = {PackCell(20, 20), PackCell(25, 20)};
    s.ai->AssignPatrolPath(*s.group);
    EXPECT_EQ(a.waypoints,
              (std::vector<WORD>{PackCell(20, 20), PackCell(25, 20), PackCell(12, 10)}));
    EXPECT_EQ(a.patrolDestination, PackCell(20, 20));
}

TEST(Orders, ACastTakesTheSelectedSpellAndItsRange) {
    Scene s;
    ASSERT_TRUE(s.loaded);
    Unit& caster = *s.units[0];
    caster.AddSpellbook();
    caster.spellbook->SetSpell(kSpellTeleport, std::make_unique<Spell>(s.world, kSpellTeleport));
    Spell* teleport = caster.spellbook->SelectSpell(kSpellTeleport);
    ASSERT_NE(teleport, nullptr);
    teleport->SetSkill(30);
    caster.selectedSpell = teleport;
    s.units[1]->selectedSpell = teleport; // another's spell: taken all the same, then cleared
    s.ai->OrderCastAtPlace(*s.group, 18, 19);
    EXPECT_EQ(caster.ai->castSpell.Get(), teleport);
    EXPECT_EQ(caster.ai->taskRange, teleport->level);
    EXPECT_EQ(caster.ai->castX, 18);
    EXPECT_EQ(caster.ai->castY, 19);
    for (const Unit* u : s.units)
        EXPECT_EQ(u->selectedSpell.Get(), nullptr);

    // The order above cleared the selection, so it is made again. Otherwise the next check could
    // not tell a refused order from one that was carried out.
    caster.selectedSpell = teleport;
    s.ai->OrderCastAtPlace(*s.group, 2, 19);
    EXPECT_EQ(caster.selectedSpell.Get(), teleport) << "a cell off the map: no order at all";
}

// The range is half the width rounded up, at most 3, and the target cell lies range - 1 cells in
// from the building's location both ways. For width 5 that is range 3 and cell (22, 16); width 8
// would give 4 and is held to 3.
TEST(Orders, EnteringABuildingApproachesByItsWidth) {
    struct Case {
        int width;
        int range;
        int dx;
    } cases[] = {{1, 1, 0}, {2, 1, 0}, {3, 2, 1}, {4, 2, 1}, {5, 3, 2}, {8, 3, 2}};
    for (const Case& c : cases) {
        Scene s;
        ASSERT_TRUE(s.loaded);
        // Declared after the scene, so it is destroyed before the world it was built with. It is
        // never added to the world's list, because the order takes the building directly.
        Building house(s.world, CLocation(20, 14, s.map), s.blue);
        house.footprintWidth = static_cast<BYTE>(c.width);
        Unit& u = *s.units[0];
        s.ai->OrderEnterBuilding(u, house);
        EXPECT_EQ(u.orderCode, kAiEnterBuilding);
        EXPECT_EQ(u.ai->task, kTaskNone);
        EXPECT_EQ(u.ai->orderDone, 0);
        EXPECT_EQ(u.ai->building.Get(), &house);
        EXPECT_EQ(u.ai->taskRange, c.range) << "width " << c.width;
        EXPECT_EQ(u.ai->taskCell, PackCell(20 + c.dx, 14 + c.dx)) << "width " << c.width;
    }
}

// The 77 is a marker that shows whether the stored centre was written. With no units the call
// returns 0 and leaves it alone, and a hold on the empty group still sets the default radius of
// 10.
TEST(Orders, AGroupCentreOfNoUnitsIsZeroAndChangesNothing) {
    AiWorld f;
    UnitGroup& g = f.NewGroup(*f.red);
    g.ai->centreCell = 77;
    EXPECT_EQ(f.ai->ComputeGroupCentre(g), 0u);
    EXPECT_EQ(g.ai->centreCell, 77);
    f.ai->OrderHold(g, 0);
    EXPECT_EQ(g.ai->guardRadius, 10);
}
