/*
 * Runs the world's lists through small hand-built worlds and reads back who is in them. Most tests
 * make a WorldFixture, put a Side into it (a player, a group and scripted units with the given
 * ids), run one pass such as ActAll, and then compare ids, counters and references. One unit can
 * stand in several lists at once, while a group owns it, so the tests check both that lists agree
 * and who deletes what. The fixture comes before everything built on its world, because those
 * objects take that world by reference. Ref values watch for deletion where a raw pointer would
 * dangle.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/world/mapfixture.h"
#include "tests/world/worldfakes.h"
#include "world/lists/buildinglist.h"
#include "world/lists/spelleffectlist.h"
#include "world/lists/tokenmap.h"
#include "world/lists/unitgroup.h"

using world_test::IdsOf;
using world_test::MapSource;
using world_test::ScriptedUnit;
using world_test::Side;
using world_test::WorldFixture;

TEST(TokenMap, AUnitDyingInTheWalkGoesToTheCorpsesAndTheWalkGoesOn) {
    WorldFixture f;
    Side side(f.world, 2, 1, {11, 12, 13});
    // The unit dies in its own turn, while the walk stands on its entry, so the walk has to reach
    // unit 13 although the current entry leaves the list under it.
    side.units[1]->onAct = [](ScriptedUnit& u) { u.actionCode = kActionDead; };
    f.world.LiveUnits().ActAll(f.world.Corpses());
    EXPECT_EQ(side.units[0]->acts, 1);
    EXPECT_EQ(side.units[1]->acts, 1);
    EXPECT_EQ(side.units[2]->acts, 1);
    // One death changes four lists: 12 leaves the live units, its player's units and its group,
    // and stands among the corpses alone.
    EXPECT_EQ(IdsOf(f.world.LiveUnits()), (std::vector<WORD>{11, 13}));
    EXPECT_EQ(IdsOf(f.world.Corpses()), (std::vector<WORD>{12}));
    EXPECT_EQ(IdsOf(side.player->units), (std::vector<WORD>{11, 13}));
    EXPECT_EQ(IdsOf(side.group->Units()), (std::vector<WORD>{11, 13}));
    EXPECT_EQ(side.units[1]->Group(), nullptr);
    // A corpse acts no more; the next pass leaves it where it is.
    f.world.LiveUnits().ActAll(f.world.Corpses());
    EXPECT_EQ(side.units[1]->acts, 1);
    EXPECT_EQ(side.units[0]->acts, 2);
    EXPECT_EQ(f.world.Corpses().Count(), 1);
}

TEST(TokenMap, AKillerOfAHumanKindIsCredited) {
    // The killer's type decides whether a kill counts, the victim's type which counter takes it:
    // 33 killing 80 adds to nonHumanKills, 40 killing 35 to humanKills, and 80 killing 35 to
    // neither. A killer at -1 hit points gets nothing, and the victim's reference to it is dropped
    // as well.
    struct Case {
        const char* name;
        WORD killerType;
        short killerHitPoints;
        WORD victimType;
        int humanKills, otherKills;
        bool attackerKept;
    } cases[] = {
        {"human kills monster", 33, 10, 80, 0, 1, true},
        {"human kills human", 40, 10, 35, 1, 0, true},
        {"monster kills", 80, 10, 35, 0, 0, true},
        {"dead killer", 33, -1, 80, 0, 0, false},
    };
    for (const Case& c : cases) {
        WorldFixture f;
        Side killers(f.world, 1, 0, {5});
        Side victims(f.world, 2, 1, {6});
        ScriptedUnit* killer = killers.units[0];
        ScriptedUnit* victim = victims.units[0];
        killer->typeCode = c.killerType;
        killer->hitPoints = c.killerHitPoints;
        victim->typeCode = c.victimType;
        victim->lastAttacker = killer;
        // The victim is already dead when the pass starts, so a single ActAll both settles the
        // kill and moves it to the corpses.
        victim->actionCode = kActionDead;
        f.world.LiveUnits().ActAll(f.world.Corpses());
        EXPECT_EQ(killers.player->humanKills, c.humanKills) << c.name;
        EXPECT_EQ(killers.player->nonHumanKills, c.otherKills) << c.name;
        EXPECT_EQ(victim->lastAttacker.Get() == killer, c.attackerKept) << c.name;
        EXPECT_EQ(f.world.Corpses().Head(), victim) << c.name;
    }
}

TEST(TokenMap, AnAttackerWithoutOwnerOrGoneIsForgotten) {
    WorldFixture f;
    Side side(f.world, 1, 1, {1, 2, 3});
    side.units[0]->lastAttacker = side.units[1];
    // Unit 2 still exists and stays in the live list; losing its owner alone is enough for unit 1
    // to forget it.
    side.units[1]->owner = nullptr;
    auto stranger = std::make_unique<Unit>(f.world);
    side.units[2]->lastAttacker = stranger.get();
    // The second way to lose an attacker: it is deleted before the pass, so the walk meets a
    // reference whose target no longer exists.
    stranger.reset();
    f.world.LiveUnits().ActAll(f.world.Corpses());
    EXPECT_EQ(side.units[0]->lastAttacker.Get(), nullptr);
    EXPECT_EQ(side.units[2]->lastAttacker.Get(), nullptr);
    // Forgetting an attacker doesn't cost the unit its turn.
    EXPECT_EQ(side.units[0]->acts, 1);
}

TEST(TokenMap, IdsAndVisibility) {
    WorldFixture f;
    Side side(f.world, 1, 1, {});
    TokenMap map;
    std::vector<std::unique_ptr<Unit>> units;
    for (int i = 0; i < 3; ++i) {
        units.push_back(std::make_unique<Unit>(f.world));
        EXPECT_EQ(map.AddWithNewId(*units.back()), i + 1);
    }
    // The id is written straight into the unit, so a lookup has to compare the ids units hold now:
    // 40000 is found and the old 2 is not. 40000 also lies above 32767, where a signed 16-bit
    // comparison would go wrong.
    units[1]->id = 40000;
    EXPECT_EQ(map.FindById(40000), units[1].get());
    EXPECT_EQ(map.FindById(3), units[2].get());
    EXPECT_EQ(map.FindById(2), nullptr);
    EXPECT_EQ(map.FindById(0), nullptr);

    Player a(f.world);
    a.scanBit = 0x0004;
    for (auto& u : units)
        u->seenMask = 0x0006;
    // Only the player's own bit goes: 0x0006 without 0x0004 leaves 0x0002, so what others have
    // seen is kept.
    map.ClearSeenBy(a);
    for (auto& u : units)
        EXPECT_EQ(u->seenMask, 0x0002);
    // A list does not own: deleting it leaves the units, deleting a unit empties its entry.
    {
        TokenMap other;
        other.Add(*units[0]);
    }
    EXPECT_EQ(units[0]->Id(), 1);
    // Erasing the pointer deletes the unit. No Remove is called on the map, yet its count falls
    // from 3 to 2 and id 1 is no longer found.
    units.erase(units.begin());
    EXPECT_EQ(map.Count(), 2);
    EXPECT_EQ(map.FindById(1), nullptr);
}

TEST(TokenMap, TickAllAnnouncesEachUnitThenTicksIt) {
    WorldFixture f;
    Side side(f.world, 1, 1, {7, 8});
    f.world.LiveUnits().TickAll(f.notifier, f.world.Corpses());
    // Each recorded call carries the unit's id, so this one comparison shows a single call per
    // unit, in list order.
    EXPECT_EQ(f.notifier.calls, (std::vector<std::string>{"SendTokenToAll 7", "SendTokenToAll 8"}));
    EXPECT_EQ(side.units[0]->ticks, 1);
    EXPECT_EQ(side.units[1]->ticks, 1);
}

TEST(UnitGroup, OwnsItsUnitsAndTakesTheOwnerOfTheLastOneAdded) {
    WorldFixture f;
    Player a(f.world);
    Player b(f.world);
    // Declared before the groups so that it outlives the units, whose destructors write to it.
    std::vector<int> deaths;
    struct Counted : Unit {
        Counted(World& w, Player* p, std::vector<int>* log, int n)
            : Unit(w, CLocation(), p), log(log), n(n) {}
        // Logging from the destructor shows the moment of each deletion, which the raw pointers u1
        // and u2 can't tell.
        ~Counted() override { log->push_back(n); }
        std::vector<int>* log;
        int n;
    };
    auto first = std::make_unique<UnitGroup>();
    auto second = std::make_unique<UnitGroup>();
    Unit* u1 = first->AddUnit(std::make_unique<Counted>(f.world, &a, &deaths, 1));
    Unit* u2 = first->AddUnit(std::make_unique<Counted>(f.world, &b, &deaths, 2));
    // The two units have different owners; the group follows the later one, b, and doesn't keep
    // the first.
    EXPECT_EQ(first->Owner(), &b);
    EXPECT_EQ(first->Count(), 2);
    EXPECT_EQ(u1->Group(), first.get());

    // Moving a unit takes it out of its old group.
    EXPECT_TRUE(second->AddUnit(*u1));
    EXPECT_EQ(u1->Group(), second.get());
    EXPECT_EQ(first->Head(), u2);
    // The overload that takes a reference sets the owner too: u1 belongs to a, so its new group
    // does.
    EXPECT_EQ(second->Owner(), &a);
    // A unit of no group can't be moved: its holder owns it.
    Unit loose(f.world);
    EXPECT_FALSE(second->AddUnit(loose));
    EXPECT_EQ(second->Count(), 1);

    // Removing hands the unit over; deleting a group deletes what it still holds.
    std::unique_ptr<Unit> taken = first->RemoveUnit(*u2);
    EXPECT_EQ(taken.get(), u2);
    EXPECT_EQ(u2->Group(), nullptr);
    // A unit the group doesn't hold gives null. A second owning pointer to u2 would delete it
    // twice.
    EXPECT_EQ(first->RemoveUnit(*u2), nullptr);
    second.reset();
    // The second group held only u1 by now, so its deletion logs 1. Deleting the first, empty
    // since u2 was taken, adds nothing, and 2 follows only when the taken pointer is reset.
    EXPECT_EQ(deaths, std::vector<int>{1});
    first.reset();
    EXPECT_EQ(deaths, std::vector<int>{1});
    taken.reset();
    EXPECT_EQ(deaths, (std::vector<int>{1, 2}));
}

TEST(GroupList, NewGroupDeletesAtMostOneEmptyGroup) {
    WorldFixture f;
    Side side(f.world, 1, 1, {});
    GroupList& groups = side.player->groups;
    // A side made without units still has its one group; the unit added next keeps it from
    // counting as empty.
    UnitGroup* full = groups.Head();
    full->AddUnit(std::make_unique<Unit>(f.world));
    UnitGroup* empty1 = groups.Add(std::make_unique<UnitGroup>());
    UnitGroup* empty2 = groups.Add(std::make_unique<UnitGroup>());
    const Ref<UnitGroup> first(empty1);
    const Ref<UnitGroup> second(empty2);

    // The list holds three groups, two of them empty. The call deletes the first empty one and
    // hands back a new group that isn't in the list yet: adding it is up to the caller, and the
    // count is 2.
    std::unique_ptr<UnitGroup> fresh = side.player->groups.NewGroup();
    EXPECT_TRUE(fresh->IsEmpty());
    EXPECT_FALSE(groups.Contains(fresh.get()));
    EXPECT_EQ(first.Get(), nullptr);
    EXPECT_EQ(second.Get(), empty2);
    EXPECT_EQ(groups.Count(), 2);

    // The returned group is dropped at once. What matters is the side effect: the second empty
    // group goes, and the third call then finds none to delete and leaves the full one alone.
    side.player->groups.NewGroup();
    EXPECT_EQ(second.Get(), nullptr);
    EXPECT_EQ(groups.Count(), 1);
    side.player->groups.NewGroup();
    EXPECT_EQ(groups.Head(), full);
}

TEST(Player, RemovingAUnitDeletesAClientsEmptyGroup) {
    struct Case {
        // With the flag at 0, a group that loses its last unit is deleted; with 1 it stays, empty.
        int computerFlag;
        bool groupKept;
    } cases[] = {{0, false}, {1, true}};
    for (const Case& c : cases) {
        WorldFixture f;
        Side side(f.world, 1, c.computerFlag, {4});
        const Ref<UnitGroup> group(side.group);
        // The caller now owns the unit, which keeps side.units[0] valid for the comparison below.
        std::unique_ptr<Unit> unit = side.player->RemoveUnit(*side.units[0]);
        EXPECT_EQ(unit.get(), side.units[0]) << c.computerFlag;
        EXPECT_TRUE(side.player->units.IsEmpty()) << c.computerFlag;
        EXPECT_EQ(group.Get() != nullptr, c.groupKept) << c.computerFlag;
    }
}

TEST(Player, DeletingAPlayerDeletesItsGroupsAndUnitsAndTellsTheAi) {
    world_test::FakeAi ai; // outlives the world that points at it
    WorldFixture f;
    f.world.SetAi(&ai);
    // Held by pointer so that the side can be deleted in mid-test while the world and the AI live
    // on.
    auto side = std::make_unique<Side>(f.world, 3, 1, std::vector<WORD>{1, 2});
    const Ref<Unit> unit(side->units[0]);
    side.reset();
    EXPECT_EQ(unit.Get(), nullptr);
    // The live list doesn't own the units, so their entries have to vanish with them.
    EXPECT_TRUE(f.world.LiveUnits().IsEmpty());
    EXPECT_EQ(ai.calls, std::vector<std::string>{"RemovePlayer 3"});
}

TEST(WorldMapAndUnits, DeletingTheMapLeavesTheUnits) {
    WorldFixture f;
    f.world.SetMap(CWorldMap::Create(MapSource(32, 32).Data(), {}, &f.world.LiveUnits()));
    ASSERT_NE(f.world.Map(), nullptr);
    EXPECT_EQ(f.world.Map()->LiveUnits(), &f.world.LiveUnits());
    Side side(f.world, 1, 1, {1, 2});
    side.units[0]->location.Set(10, 10, f.world.Map());
    f.world.SetMap(nullptr);
    EXPECT_EQ(f.world.LiveUnits().Count(), 2);
    // The location must let go of the map, or it would point at a deleted one; the packed cell
    // keeps its value.
    EXPECT_EQ(side.units[0]->location.Map(), nullptr);
    EXPECT_EQ(side.units[0]->location.Packed(), PackCell(10, 10));
}

TEST(BuildingList, LooksUpByIdAndByPlace) {
    WorldFixture f;
    f.world.SetMap(MapSource(64, 64).Build());
    BuildingList& buildings = f.world.Buildings();
    auto add = [&](int x, int y) {
        // The list takes the building over and returns only its id, so the pointer is fetched back
        // by lookup.
        const WORD id = buildings.AddWithNewId(
            std::make_unique<Building>(f.world, CLocation(x, y, f.world.Map())));
        return buildings.FindById(id);
    };
    Building* near = add(20, 20);
    Building* far = add(40, 30);
    EXPECT_EQ(near->Id(), 1);
    EXPECT_EQ(far->Id(), 2);
    // The two lookups cover different squares around a building. From (20, 20), the offset (+2,
    // -2) is near but no shop, (+3, 0) is a shop but not near, (+2, +2) is both and (-3, -3)
    // neither.
    struct Case {
        int x, y;
        Building* near;
        Building* shop;
    } cases[] = {
        {22, 18, near, nullptr},    {23, 20, nullptr, near},    {21, 23, nullptr, near},
        {22, 22, near, near},       {17, 17, nullptr, nullptr}, {42, 32, far, far},
        {30, 30, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const CLocation at(c.x, c.y, f.world.Map());
        EXPECT_EQ(buildings.FindNear(at), c.near) << c.x << "," << c.y;
        EXPECT_EQ(buildings.FindShopAt(at), c.shop) << c.x << "," << c.y;
    }
    far->id = 40000;
    EXPECT_EQ(buildings.FindById(40000), far);
    // Writing the id field doesn't release the old number: 2 stays taken in the world's ids.
    EXPECT_TRUE(f.world.ObjectIds().IsUsed(2));
}

TEST(SpellEffectList, EffectsActAndFinishedOnesGo) {
    WorldFixture f;
    Side side(f.world, 1, 1, {1});
    std::vector<std::string> log;
    struct Logged : SpellEffect {
        Logged(World& w, std::string n, int turns, std::vector<std::string>* l)
            : SpellEffect(w, CLocation()), name(std::move(n)), left(turns), log(l) {}
        void Act() override {
            log->push_back(name + (caster ? " with caster" : " alone"));
            // Counts down before comparing, so an effect made with 1 turn is finished after its
            // first Act and one made with 2 after its second.
            finished = --left <= 0;
        }
        std::string name;
        int left;
        std::vector<std::string>* log;
    };
    SpellEffectList& list = f.world.SpellEffects();
    SpellEffect* once = list.Add(std::make_unique<Logged>(f.world, "once", 1, &log));
    SpellEffect* twice = list.Add(std::make_unique<Logged>(f.world, "twice", 2, &log));
    const Ref<SpellEffect> onceRef(once);
    once->caster = side.units[0];
    twice->caster = side.units[0];
    list.ActAll();
    // The pass itself deletes a finished effect, which is why it is watched through a Ref and not
    // through the raw pointer.
    EXPECT_EQ(onceRef.Get(), nullptr);
    EXPECT_EQ(list.Head(), twice);
    side.units[0]->owner = nullptr; // a caster whose side has gone is forgotten
    list.ActAll();
    EXPECT_TRUE(list.IsEmpty());
    // The last entry reads "alone" because the caster was dropped before Act ran, not after it.
    EXPECT_EQ(log,
              (std::vector<std::string>{"once with caster", "twice with caster", "twice alone"}));
}
