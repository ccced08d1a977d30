// Target choice: the cost orderings, which enemies an idle unit sees and engages, attacking
// with the spells of a unit's kind, the casts the AI aims, and the healing of idle casters.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/ai/aifixture.h"
#include "world/objects/building.h"
#include "world/objects/spell.h"

using ai_test::AiWorld;

namespace {

// Both the current and the target facing are set, so the unit has no turn pending. Facings run 0
// to 255 for a full circle: 0 is north and 64 east, as the turning figures in the idle tests show.
void Face(Unit& unit, BYTE facing) {
    unit.moveState.facing = unit.moveState.targetFacing = facing;
}

// Compares addresses, so it finds this very unit and not another of the same kind.
bool Holds(const CandidateList& list, const Unit& u) {
    return std::find(list.begin(), list.end(), &u) != list.end();
}

// A unit of the kind with the spells given in a spellbook of its own (every other spell of its
// kind gone), a mana caster with mana to spare.
Unit& Caster(AiWorld& f, const char* kind, int x, int y, Player& side, std::vector<int> spells) {
    // Replacing the spellbook destroys the one the kind came with, so the AI can find no spell
    // here but those the test names.
    Unit& u = f.Make(kind, x, y, side);
    u.spellbook = std::make_unique<Spellbook>(f.world);
    for (int id : spells)
        u.spellbook->SetSpell(id, std::make_unique<Spell>(f.world, id));
    // The flags are added to those the kind already has, which stay as they were.
    u.flags |= kUnitHasSpellbook | kUnitManaCaster;
    u.maxMana = u.mana = 200;
    // The kind's own spell slots are emptied too. Attack draws against these, so a slot left over
    // could order a cast the test did not ask for.
    u.ai->spells = {};
    return u;
}

} // namespace

// Attack cost is distance x 256 plus the turning, then weighed by the attack table when the
// attacker's mind is high enough. An attacker of reach over 1 pays only for the cells it must
// still cover, and at least one. The pairs stand in columns of their own so that each case
// isolates one rule.
TEST(TargetCosts, TheAttackAndMeleeCostsWeighDistanceTurningAndTheAttackTable) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    // Everyone faces north; the targets lie north of the attackers, so turning costs nothing.
    Unit& wolf = f.Make("Wolf", 10, 20, *f.red);
    Unit& ghost = f.Make("Ghost", 14, 20, *f.red);
    Unit& archer = f.Make("Goblin Archer", 18, 20, *f.red);
    Unit& orc = f.Make("Orc", 10, 19, *f.blue);
    Unit& bat = f.Make("Bat", 14, 19, *f.blue);
    Unit& lowBat = f.Make("Bat", 17, 19, *f.blue); // north-west of the archer
    Unit& farOrc = f.Make("Orc", 18, 17, *f.blue);
    Unit& shooter = f.Make("Goblin Archer", 10, 18, *f.blue);
    Unit& ghostPrey = f.Make("Wolf", 14, 18, *f.blue);
    // The expected costs hold only for this move kind and this reach, which come with the kinds
    // and are not set here, so the test stops if they differ.
    ASSERT_EQ(ghost.GetMoveKind(), 2);
    ASSERT_EQ(archer.reach, 6);
    for (Unit* u : {&wolf, &ghost, &archer})
        Face(*u, 0);
    // A mind of 15 is the least that weighs the table's favour. The wolf at 10 ignores it, while
    // the archer stands exactly on the limit and the ghost well above it.
    wolf.mind = 10;
    ghost.mind = 30;
    archer.mind = 15;

    struct Case {
        const char* what;
        const Unit& attacker;
        const Unit& target;
        int attack;
        int melee;
    };
    // Worked figures: the bat north-west of the archer costs 256 for one cell plus 32 for an
    // eighth of a turn, 288. Favour takes a quarter off the attack cost, leaving 216, and halves
    // the melee cost to 144. The ghost's prey costs 2 x 256 = 512, and disfavour adds half, giving
    // 768.
    const Case cases[] = {
        {"walker on walker, next to it: plain", wolf, orc, 256, 256},
        {"walker on a walking archer 2 away: favoured, the wolf too dull to weigh it", wolf,
         shooter, 512, kNoAttack},
        {"walker on a flyer: impossible", wolf, bat, kNoAttack, kNoAttack},
        {"a ghost on a flyer: impossible too", ghost, bat, kNoAttack, kNoAttack},
        {"a ghost on a walker 2 away: disfavoured, and it weighs that", ghost, ghostPrey,
         512 + 256, kNoAttack},
        {"an archer on a flyer next to it: possible, favoured, weighed", archer, lowBat,
         288 - 288 / 4, 288 / 2},
        {"an archer on a walker 3 away: within reach, a step's cost, disfavoured", archer, farOrc,
         256 + 128, 256 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(f.ai->AttackCost(c.attacker, c.target), c.attack);
        // kNoAttack here also covers distance: the wolf and the ghost have no melee cost for a
        // target 2 cells away, while the archer has one at 3 cells because its reach is 6.
        EXPECT_EQ(f.ai->MeleeCost(c.attacker, c.target), c.melee);
    }
    // Petrified targets cost 127 more to attack.
    farOrc.activeEffectKinds |= 1u << kSpellStoneCurse;
    // The 127 is added after the weighing: 256 + 128 = 384, then 511. Added before it, the
    // disfavour would have raised the surcharge as well.
    EXPECT_EQ(f.ai->AttackCost(archer, farOrc), 256 + 128 + 127);
}

// Both orcs are one cell away, so only turning and list order can decide. North is 0 and east 64:
// facing 10 needs a turn of 10 or 54, and facing 32 needs 32 either way.
TEST(TargetChoice, AnIdleUnitEngagesTheNearEnemyThatNeedsTheLeastTurning) {
    struct Case {
        const char* what;
        BYTE facing;
        // The order of making is the order of the candidate list, which is what settles a tie.
        bool eastFirst;
        bool engagesNorth;
    } cases[] = {
        {"turning 54 or 10: the second", 10, true, true},
        {"turning 10 or 54: the first", 10, false, true},
        {"equal turning: the later one of the list", 32, true, true},
        {"equal turning, the other order: the later one again", 32, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world for each case keeps the units and the list order of one case out of the
        // next.
        AiWorld f;
        ASSERT_TRUE(f.loaded);
        Unit& u = f.Make("Wolf", 20, 20, *f.red);
        Face(u, c.facing);
        Unit* east = nullptr;
        Unit* north = nullptr;
        if (c.eastFirst) {
            east = &f.Make("Orc", 21, 20, *f.blue);
            north = &f.Make("Orc", 20, 19, *f.blue);
        } else {
            north = &f.Make("Orc", 20, 19, *f.blue);
            east = &f.Make("Orc", 21, 20, *f.blue);
        }
        f.Make("Orc", 19, 22, *f.blue); // 2 away: beyond reach, however little it turns
        f.ai->IdleBehaviour(u);
        EXPECT_EQ(u.ai->task, kTaskEngage);
        EXPECT_EQ(u.ai->taskTarget.Get(), c.engagesNorth ? north : east);
        EXPECT_EQ(u.ai->taskRange, 1);

        // It strikes it in the sub-steps that follow, without leaving its cell.
        for (int i = 0; i < 6 && u.actionCode != kActionAttack; ++i)
            f.Act();
        // The loop above gives up after 6 sub-steps, so this fails if the strike has not begun by
        // then.
        EXPECT_EQ(u.actionCode, kActionAttack);
        EXPECT_EQ(u.target.Get(), u.ai->taskTarget.Get());
        EXPECT_EQ(u.location.Packed(), PackCell(20, 20));
    }
}

// Each orc stands 3 cells from the wolf hostile to it, in plain view but beyond a wolf's reach of
// 1. The computer's unit and the client's must both stay put, though they end with different
// tasks.
TEST(TargetChoice, AnIdleUnitNeverWalksTowardEnemiesOutOfReach) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    Unit& watcher = f.Make("Wolf", 20, 20, *f.blue);
    Unit& client = f.Make("Wolf", 10, 10, *f.red);
    Unit& redOrc = f.Make("Orc", 23, 20, *f.red);
    Unit& blueOrc = f.Make("Orc", 13, 10, *f.blue);
    for (Unit* u : {&watcher, &client, &redOrc, &blueOrc})
        f.ai->StandUnit(*u);
    f.ai->IdleBehaviour(watcher);
    EXPECT_EQ(watcher.ai->task, kTaskWatch) << "a computer's unit watches";
    // A task is set beforehand so that ending with none shows the idle behaviour cleared it, not
    // that it was none all along.
    client.ai->task = kTaskWatch;
    f.ai->IdleBehaviour(client);
    EXPECT_EQ(client.ai->task, kTaskNone) << "a client's unit with nothing to heal does nothing";
    // Time enough for a walk to show, had either unit been ordered one.
    f.SubSteps(32);
    EXPECT_EQ(watcher.location.Packed(), PackCell(20, 20));
    EXPECT_EQ(client.location.Packed(), PackCell(10, 10));
}

// Sight alone is not enough for an invisible unit: some member of the searcher's own group must
// have it within that member's detection range. Each GatherTargets call replaces the candidate
// lists, so they are read right after it.
TEST(TargetChoice, AnInvisibleEnemyCountsOnlyWithinAGroupMembersDetectionRange) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    UnitGroup& group = f.NewGroup(*f.red);
    Unit& archer = f.Make("Goblin Archer", 20, 20, *f.red, &group);
    // The ghost is 3 cells off, beyond this range of 1, so the archer cannot detect it by itself.
    archer.ai->detectionRange = 1;
    Unit& ghost = f.Make("Wolf", 23, 20, *f.blue);
    // Active effects are a bit mask indexed by spell number. Setting the bit makes the wolf
    // invisible without casting anything.
    ghost.activeEffectKinds |= 1u << kSpellInvisibility;

    f.ai->GatherTargets(archer);
    EXPECT_FALSE(Holds(f.ai->LiveCandidates(), ghost));
    f.ai->IdleBehaviour(archer);
    EXPECT_EQ(archer.ai->task, kTaskNone) << "nothing to shoot at";

    // At (24, 21) the scout is one cell from the ghost, just within its range of 1.
    Unit& scout = f.Make("Wolf", 24, 21, *f.red, &group);
    scout.ai->detectionRange = 1;
    f.ai->GatherTargets(archer);
    EXPECT_TRUE(Holds(f.ai->LiveCandidates(), ghost)) << "a group member stands next to it";
    f.ai->IdleBehaviour(archer);
    EXPECT_EQ(archer.ai->task, kTaskEngage);
    EXPECT_EQ(archer.ai->taskTarget.Get(), &ghost);

    // A unit of another group sees nothing for the archer.
    scout.ai->detectionRange = 0;
    // Made without the group argument. It stands next to the ghost with range to spare, so only
    // its being outside the archer's group can keep the ghost hidden.
    Unit& stranger = f.Make("Wolf", 22, 21, *f.red);
    stranger.ai->detectionRange = 5;
    f.ai->GatherTargets(archer);
    EXPECT_FALSE(Holds(f.ai->LiveCandidates(), ghost));
}

// Each search marks the remembered cell first and ages it afterwards. The 21st search therefore
// still sees the attacker, then raises the age to 21, past the limit of 20, and drops the cell.
TEST(TargetChoice, AComputersUnitLooksAtItsAttackersCellForTwentyTurns) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    Unit& victim = f.Make("Wolf", 10, 10, *f.blue);
    Unit& attacker = f.Make("Goblin Archer", 31, 31, *f.red);
    f.ai->GatherTargets(victim);
    ASSERT_FALSE(Holds(f.ai->LiveCandidates(), attacker)) << "far out of sight";
    f.ai->NotifyAttacked(attacker, victim);
    for (int turn = 1; turn <= 21; ++turn) {
        f.ai->GatherTargets(victim);
        EXPECT_TRUE(Holds(f.ai->LiveCandidates(), attacker)) << "turn " << turn;
    }
    // Cell 0 stands for no attacker remembered.
    EXPECT_EQ(victim.ai->attackerCell, 0) << "forgotten after 20 turns";
    f.ai->GatherTargets(victim);
    EXPECT_FALSE(Holds(f.ai->LiveCandidates(), attacker));

    // A client's unit does not look back at its attacker.
    Unit& client = f.Make("Wolf", 12, 12, *f.red);
    Unit& blueArcher = f.Make("Goblin Archer", 31, 10, *f.blue);
    f.ai->NotifyAttacked(blueArcher, client);
    f.ai->GatherTargets(client);
    EXPECT_FALSE(Holds(f.ai->LiveCandidates(), blueArcher));
    // The age stays 0 because the search does not count turns for a client's unit.
    EXPECT_EQ(client.ai->attackerAge, 0);
}

// A unit with fewer than 1 hit point counts as fallen. The idle choice tries the live list first
// and turns to the dead list only when no live candidate is within reach.
TEST(TargetChoice, FallenEnemiesAreCandidatesOnlyWhenNoStandingOneIsSeen) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    Unit& u = f.Make("Wolf", 20, 20, *f.blue);
    Unit& fallen = f.Make("Wolf", 21, 20, *f.red);
    fallen.hitPoints = 0;
    Unit& standing = f.Make("Wolf", 23, 20, *f.red);
    f.ai->GatherTargets(u);
    EXPECT_EQ(f.ai->LiveCandidates(), CandidateList{&standing});
    EXPECT_EQ(f.ai->DeadCandidates(), CandidateList{&fallen});
    f.ai->IdleBehaviour(u);
    // The standing wolf is 3 cells away, beyond the reach of 1, so the choice falls through to the
    // dead list.
    EXPECT_EQ(u.ai->taskTarget.Get(), &fallen) << "the fallen one next to it is finished off";

    // With nobody standing, the fallen move over to the live list in their usual order and the
    // dead list is left empty.
    standing.hitPoints = -1;
    f.ai->GatherTargets(u);
    EXPECT_EQ(f.ai->LiveCandidates(), (CandidateList{&fallen, &standing}));
    EXPECT_TRUE(f.ai->DeadCandidates().empty());
}

// A slot's chance is compared with a raw random draw. 100 x 327 = 32700, and the draw must be
// strictly below it: 32699 casts, while 32700 fails and the shaman hunts.
TEST(TargetChoice, ASpellOfTheUnitsKindIsCastWhenTheDrawFallsBelowItsChance) {
    struct Case {
        int draw;
        BYTE task;
    } cases[] = {{32699, kTaskCastOnUnit}, {32700, kTaskHunt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draw);
        AiWorld f;
        ASSERT_TRUE(f.loaded);
        Unit& shaman = Caster(f, "Shaman", 10, 10, *f.blue, {kSpellFireArrow});
        shaman.ai->spells[0] = {kSpellFireArrow, 100 * 327};
        // No mana: the computer's own spell choice finds nothing it can pay for.
        shaman.mana = 0;
        Unit& wolf = f.Make("Wolf", 15, 10, *f.red);
        world_test::FixedDraw draw(c.draw);
        f.world.Rng().SetSource(&draw);
        f.ai->Attack(shaman, &wolf);
        // The generator holds only a pointer to the draw, which is destroyed before the world is,
        // so it must be taken back before the scope ends.
        f.world.Rng().SetSource(nullptr);
        EXPECT_EQ(shaman.ai->task, c.task);
        EXPECT_EQ(shaman.ai->chosenCast, c.task == kTaskCastOnUnit ? 1 : 0);
        if (c.task == kTaskCastOnUnit)
            EXPECT_EQ(shaman.ai->castTarget.Get(), &wolf);
        else
            EXPECT_EQ(shaman.ai->taskTarget.Get(), &wolf);
    }
}

// The spell choice is a pair of callbacks, the first for combat and the second for support. A
// return of 0 means no cast was ordered, so Attack goes on to its other ways. This callback calls
// Attack again, which would recurse without end if the choice were asked from inside itself.
TEST(TargetChoice, AnAttackFromInsideTheCombatSpellChoiceHunts) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    Unit& shaman = Caster(f, "Shaman", 10, 10, *f.blue, {kSpellFireArrow});
    Unit& wolf = f.Make("Wolf", 15, 10, *f.red);
    int asked = 0;
    // A choice that attacks instead, as a clever caster does now and then.
    f.ai->SetSpellChoice({[&](Unit& caster, Unit& target) {
                              ++asked;
                              f.ai->Attack(caster, &target);
                              return 0;
                          },
                          {}});
    f.ai->Attack(shaman, &wolf);
    EXPECT_EQ(asked, 1) << "the choice is not asked again from inside itself";
    EXPECT_EQ(shaman.ai->task, kTaskHunt);
    EXPECT_EQ(shaman.ai->taskTarget.Get(), &wolf);

    // A choice that casts leaves its cast.
    f.ai->SetSpellChoice({[&](Unit& caster, Unit& target) {
                              f.ai->CastSpellById(caster, &target, kSpellFireArrow);
                              // A result other than 0 tells Attack that the cast is already
                              // ordered and must not be overwritten by a hunt.
                              return 1;
                          },
                          {}});
    f.ai->Attack(shaman, &wolf);
    EXPECT_EQ(shaman.ai->task, kTaskCastOnUnit);
    // A client's shaman asks for none.
    Unit& redShaman = Caster(f, "Shaman", 20, 20, *f.red, {kSpellFireArrow});
    redShaman.reach = 2;
    asked = 0;
    // This choice would both count the call and claim a cast, so either check below would show it
    // had been asked.
    f.ai->SetSpellChoice({[&](Unit&, Unit&) { return ++asked; }, {}});
    f.ai->Attack(redShaman, &f.Make("Wolf", 25, 20, *f.blue));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(redShaman.ai->task, kTaskHunt);
}

// Giving the unit itself as the target counts as giving none. The other blue wolf is as near as
// the orc and was made earlier, but it is of the same side and is passed over.
TEST(TargetChoice, AnAttackWithoutATargetTakesTheFirstEnemyRoundTheUnit) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    Unit& wolf = f.Make("Wolf", 20, 20, *f.blue);
    f.Make("Wolf", 20, 22, *f.blue);
    Unit& near = f.Make("Orc", 22, 20, *f.red);
    f.Make("Orc", 24, 24, *f.red);
    f.ai->Attack(wolf, &wolf);
    EXPECT_EQ(wolf.ai->task, kTaskHunt);
    EXPECT_EQ(wolf.ai->taskTarget.Get(), &near);
}

TEST(TargetChoice, ASpellSlotIsCastOnlyWhereItHasAUnitToAimAt) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    Unit& shaman = Caster(f, "Shaman", 10, 10, *f.blue, {kSpellFireBall});
    // The slot's chance is above the draw of 0 used here, so what decides each attack below is the
    // target and not luck.
    shaman.ai->spells[0] = {kSpellFireBall, 100 * 327};
    world_test::FixedDraw draw(0); // every slot's draw succeeds
    f.world.Rng().SetSource(&draw);
    // Against a building the slot is passed over: the shaman hunts it.
    Building house(f.world, CLocation(14, 10, f.map), f.red);
    f.ai->Attack(shaman, &house);
    EXPECT_EQ(shaman.ai->task, kTaskHunt);
    EXPECT_EQ(shaman.ai->taskTarget.Get(), &house);
    EXPECT_EQ(shaman.ai->chosenCast, 0);
    // With no target, a spell aimed at a place has nowhere to go: nothing is ordered.
    shaman.ai->task = kTaskWatch;
    f.ai->Attack(shaman, nullptr);
    EXPECT_EQ(shaman.ai->task, kTaskWatch);
    EXPECT_EQ(shaman.ai->chosenCast, 0);
    // With an enemy it is cast at the enemy's cell.
    Unit& wolf = f.Make("Wolf", 13, 12, *f.red);
    f.ai->Attack(shaman, &wolf);
    EXPECT_EQ(shaman.ai->task, kTaskCastAtCell);
    EXPECT_EQ(PackCell(shaman.ai->castX, shaman.ai->castY), PackCell(13, 12));
    f.world.Rng().SetSource(nullptr);
}

// The caster is at (10, 10) and the wolf at (16, 12). Acid goes to the neighbour nearest that
// direction, (11, 10), and the teleport to the top left cell of the block round the wolf, (15,
// 11). Heal and haste turn to the caster itself although an enemy is passed in.
TEST(TargetChoice, TheAIAimsEachSpellByItsKind) {
    struct Case {
        int spell;
        BYTE task;   // kTaskNone: nothing ordered
        int x, y;    // the cast cell of task 9
        bool atSelf; // task 8 on the caster
    } cases[] = {
        {kSpellFireArrow, kTaskCastOnUnit, 0, 0, false},
        {kSpellStoneCurse, kTaskCastOnUnit, 0, 0, false},
        {kSpellFireBall, kTaskCastAtCell, 16, 12, false},
        {kSpellWallOfEarth, kTaskCastAtCell, 16, 12, false},
        {kSpellHeal, kTaskCastOnUnit, 0, 0, true},
        {kSpellHaste, kTaskCastOnUnit, 0, 0, true},
        {kSpellAcidStream, kTaskCastAtCell, 11, 10, false}, // its east neighbour
        {kSpellTeleport, kTaskCastAtCell, 15, 11, false},
        {kSpellControlSpirit, kTaskNone, 0, 0, false},
        {kSpellFireSacrifice, kTaskNone, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spell);
        AiWorld f;
        ASSERT_TRUE(f.loaded);
        Unit& caster = Caster(f, "Shaman", 10, 10, *f.blue, {c.spell});
        Unit& wolf = f.Make("Wolf", 16, 12, *f.red);
        f.ai->CastSpellById(caster, &wolf, c.spell);
        EXPECT_EQ(caster.ai->task, c.task);
        EXPECT_EQ(caster.ai->chosenCast, c.task != kTaskNone ? 1 : 0);
        if (c.task == kTaskCastAtCell) {
            EXPECT_EQ(PackCell(caster.ai->castX, caster.ai->castY), PackCell(c.x, c.y));
        } else if (c.task == kTaskCastOnUnit) {
            EXPECT_EQ(caster.ai->castTarget.Get(), c.atSelf ? &caster : &wolf);
        }
        if (c.task != kTaskNone) {
            // Stops before the spell reference is followed when it is empty.
            ASSERT_TRUE(caster.ai->castSpell.Get());
            EXPECT_EQ(caster.ai->castSpell.Get()->spellId, c.spell);
            // The task's range is the spell's own, not the unit's reach, so the caster need come
            // no nearer than the spell requires.
            EXPECT_EQ(caster.ai->taskRange, SpellRange(*caster.ai->castSpell.Get()));
        }
    }
    // A spell the unit does not know orders nothing.
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    Unit& caster = Caster(f, "Shaman", 10, 10, *f.blue, {kSpellHeal});
    caster.ai->task = kTaskWatch;
    f.ai->CastSpellById(caster, &f.Make("Wolf", 12, 10, *f.red), kSpellFireArrow);
    EXPECT_EQ(caster.ai->task, kTaskWatch);
    EXPECT_EQ(caster.ai->chosenCast, 0);
}

// The cells round the target are tried row by row from the top left. A unit's location is the top
// left cell of its footprint, so a large caster can fit to the right of the target where the cells
// on the left would overlap it.
TEST(TargetChoice, ATeleportLandsOnTheFirstCellRoundAFarTargetWhereTheCasterFits) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    Unit& wolf = f.Make("Wolf", 20, 20, *f.red);
    // A caster of 1 cell: the block's top left cell.
    Unit& small = Caster(f, "Shaman", 15, 20, *f.blue, {kSpellTeleport});
    f.ai->CastSpellById(small, &wolf, kSpellTeleport);
    EXPECT_EQ(PackCell(small.ai->castX, small.ai->castY), PackCell(19, 19));

    // A caster of 3 x 3 cells fits only where its footprint misses the wolf: (21, 19) first,
    // (21, 20) once a unit stands in the way.
    UnitGroup& group = f.NewGroup(*f.blue);
    auto made = std::make_unique<Unit>(f.world, CLocation(10, 10, f.map), "Ogre", f.blue);
    // The size is set before the unit goes on the map, so that AddUnit takes all nine of its
    // cells.
    made->size = 3;
    // The group takes ownership here, so from now on the unit is reached through the reference and
    // not through the moved pointer.
    Unit& big = *group.AddUnit(std::move(made));
    f.blue->units.Add(big);
    f.world.LiveUnits().AddWithNewId(big);
    ASSERT_TRUE(f.map->AddUnit(big));
    big.spellbook = std::make_unique<Spellbook>(f.world);
    big.spellbook->SetSpell(kSpellTeleport, std::make_unique<Spell>(f.world, kSpellTeleport));
    f.ai->CastSpellById(big, &wolf, kSpellTeleport);
    EXPECT_EQ(big.ai->task, kTaskCastAtCell);
    // From (19, 19) or (20, 19) a 3 x 3 footprint would cover the wolf at (20, 20). From (21, 19)
    // it covers columns 21 to 23 and misses it.
    EXPECT_EQ(PackCell(big.ai->castX, big.ai->castY), PackCell(21, 19));
    // This wolf stands in the top right corner of that footprint. The next cell that clears both
    // wolves is (21, 20), whose rows start at 20.
    f.Make("Wolf", 23, 19, *f.red);
    f.ai->CastSpellById(big, &wolf, kSpellTeleport);
    EXPECT_EQ(PackCell(big.ai->castX, big.ai->castY), PackCell(21, 20));

    // Within 2 cells it aims at its own neighbour toward the target, as acid_stream does.
    Unit& close = Caster(f, "Shaman", 22, 22, *f.blue, {kSpellTeleport});
    f.ai->CastSpellById(close, &wolf, kSpellTeleport);
    EXPECT_EQ(PackCell(close.ai->castX, close.ai->castY), PackCell(21, 21));
}

// The worst off is the one with the smallest share of its maximum, not the fewest hit points: the
// orc with 33 beats the one with 15. In whole percents both shares come to 33, so the comparison
// has to be finer: 33 x 45 = 1485 is less than 15 x 100 = 1500.
TEST(TargetChoice, AClientsHealerHealsTheFriendWorstOff) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    Unit& healer = f.Make("Shaman Adept", 20, 20, *f.red);
    // Only mana above the reserve may be spent on healing, so a reserve of 0 frees all of it.
    healer.manaReserve = 0;
    Spell* heal = healer.spellbook->At(kSpellHeal);
    ASSERT_TRUE(heal);
    ASSERT_GE(SpellRange(*heal), 2);
    Unit& third = f.Make("Orc", 21, 20, *f.red); // 15 of 45: a third
    third.hitPoints = 15;
    Unit& lower = f.Make("Orc", 19, 20, *f.red); // 33 of 100: just below a third
    lower.maxHitPoints = 100;
    lower.hitPoints = 33;
    Unit& noRegen = f.Make("Wolf", 20, 21, *f.red); // worse off, but it never regenerates
    noRegen.hitPoints = 2;
    // A period of 0 means no regeneration, which rules the wolf out although its share is lower
    // than either orc's.
    noRegen.hitPointPeriod = 0;
    Unit& fallen = f.Make("Wolf", 20, 19, *f.red);
    fallen.hitPoints = 0;
    Unit& empty = f.Make("Wolf", 21, 21, *f.red); // a maximum of 0: no share to compare
    // A share of this unit would divide by 0, so it has to be left out before any comparison.
    empty.maxHitPoints = 0;
    empty.hitPoints = 1;
    Unit& enemy = f.Make("Wolf", 19, 19, *f.blue);
    enemy.hitPoints = 1;

    f.ai->HealNearby(healer);
    EXPECT_EQ(healer.ai->task, kTaskCastOnUnit);
    EXPECT_EQ(healer.ai->castTarget.Get(), &lower);
    EXPECT_EQ(healer.ai->chosenCast, 1);
    for (int i = 0; i < 40 && lower.hitPoints == 33; ++i)
        f.Act();
    EXPECT_GT(lower.hitPoints, 33) << "the heal landed";

    // Hurt itself, it heals itself first; with its mana at the reserve, nothing.
    healer.hitPoints = healer.maxHitPoints - 1;
    f.ai->HealNearby(healer);
    EXPECT_EQ(healer.ai->castTarget.Get(), &healer);
    healer.manaReserve = healer.mana;
    f.ai->HealNearby(healer);
    // The cast ordered just before is cleared as well, not merely left unrenewed.
    EXPECT_EQ(healer.ai->task, kTaskNone);
}

// Healing comes first. The support choice is asked only when nobody needs a heal, and it is handed
// the friendly units nearby.
TEST(TargetChoice, AComputersCasterHealsOrAsksForASupportSpell) {
    AiWorld f;
    ASSERT_TRUE(f.loaded);
    Unit& caster = f.Make("Shaman Adept", 20, 20, *f.blue);
    Unit& empty = f.Make("Wolf", 21, 21, *f.blue);
    empty.maxHitPoints = 0;
    empty.hitPoints = 1;
    Unit& friendOrc = f.Make("Orc", 21, 20, *f.blue);
    size_t offered = 0;
    // Only the support callback is given. It records how many units it was offered and returns 0,
    // so it orders nothing itself.
    f.ai->SetSpellChoice({{}, [&](Unit&, CandidateList& candidates) {
                              offered = candidates.size();
                              return 0;
                          }});
    f.ai->ComputerCasterChoice(caster);
    // The three are the caster itself, the wolf and the orc. The wolf with a maximum of 0 is no
    // patient, yet it is still offered for support.
    EXPECT_EQ(offered, 3u) << "nobody hurt: the units round it are offered to the choice";

    // Five below the orc's maximum of 45: a slight wound is enough for a heal.
    friendOrc.hitPoints = 40;
    f.ai->ComputerCasterChoice(caster);
    EXPECT_EQ(caster.ai->task, kTaskCastOnUnit);
    EXPECT_EQ(caster.ai->castTarget.Get(), &friendOrc);

    // The orc is still hurt, so only the lack of mana can hold the caster back. The limit is
    // inclusive: exactly 10 is too little.
    caster.mana = 10;
    caster.ai->task = kTaskWatch;
    f.ai->ComputerCasterChoice(caster);
    EXPECT_EQ(caster.ai->task, kTaskWatch) << "10 mana or less: nothing";
}
