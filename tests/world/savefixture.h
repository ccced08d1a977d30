// Worlds for the tests of saved games: the sample game's tables, a plain 48 x 48 map and an AI
// that walks each unit to the cell its AI record names, or to its target unit to attack it.
// Populate fills a world with something of every kind a saved game holds.
#pragma once

#include <memory>
#include <vector>

#include "tests/support/quietworld.h"
#include "tests/world/mapfixture.h"
#include "tests/world/tablesfixture.h"
#include "world/lists/itemlist.h"
#include "world/lists/unitgroup.h"
#include "world/objects/building.h"
#include "world/objects/effect.h"
#include "world/objects/equipment.h"
#include "world/objects/human.h"
#include "world/objects/outpost.h"
#include "world/objects/player.h"
#include "world/objects/sack.h"
#include "world/objects/spell.h"
#include "world/objects/spelleffect.h"
#include "world/objects/tavern.h"

namespace world_test {

inline constexpr int kSaveMapSize = 48;

class MarchingAi : public FakeAi {
public:
    CWorldMap* map = nullptr;
    void StepUnit(Unit& u) override {
        Unit* target = u.TargetUnit();
        if (target && !target->IsDead() && target->decayStage == 0) {
            if (CWorldMap::DistanceBetween(u, *target) <= 1 && u.location.IsCentred()) {
                u.actionCode = kActionAttack;
                return;
            }
            map->MoveTowardUnit(u, *target, 1);
        } else if (u.ai) {
            map->MoveTowardCell(u, u.ai->taskCell, 0);
        }
        u.actionCode = kActionMove;
    }
};

// The sample game's tables, read once: the worlds here only read them.
inline const CStaticData* SampleTables() {
    static const auto tables = [] {
        auto t = std::make_unique<CStaticData>();
        t->SetConsole([](const std::string&) {});
        const bool ok = t->Load(testing_support::GameDir() + "/World/Data/") == 0;
        return ok ? std::move(t) : nullptr;
    }();
    return tables.get();
}

struct SaveWorld : WorldFixture {
    explicit SaveWorld(bool withMap = true, int width = kSaveMapSize, int height = kSaveMapSize)
        : source(width, height) {
        loaded = SampleTables() != nullptr;
        if (loaded)
            world.SetTables(*SampleTables());
        world.Rng().Seed(1);
        if (withMap) {
            world.SetMap(CWorldMap::Create(source.Data(), {}, &world.LiveUnits()));
            map = world.Map();
            map->SetAiController(&ai);
        }
        ai.map = map;
        world.SetAi(&ai);
    }
    ~SaveWorld() { world.SetAi(nullptr); }

    std::vector<BYTE> Save() { return testing_support::SaveWorld(world); }
    void Load(const std::vector<BYTE>& bytes) { testing_support::LoadWorld(world, bytes); }

    CLocation At(int x, int y) { return CLocation(x, y, map); }

    // The unit joins the group, its player's units and, placed on its cell, the live units
    // with a new id.
    template <class U>
    U& Add(std::unique_ptr<U> unit, Player& player, UnitGroup& group, bool onMap = true) {
        U& u = *unit;
        group.AddUnit(std::move(unit));
        player.units.Add(u);
        if (onMap) {
            world.LiveUnits().AddWithNewId(u);
            EXPECT_TRUE(map->AddUnit(u));
        } else {
            u.id = world.ObjectIds().Alloc();
            u.flags |= kUnitOffMap;
        }
        return u;
    }

    // One sub-step of the world, as the host runs it.
    void SubStep() { testing_support::RunSubStep(world); }

    // Two sides with groups, a hero in armour with a weapon that casts and a diary, a mage with
    // a spellbook, creatures that walk and one that hunts the hero, an NPC, a unit off the map,
    // a corpse, a house, an outpost, a tavern, a shop, a sack, point and area effects and a
    // transport, a trap and a mark.
    void Populate() {
        Player& red = *world.Players().Add(std::make_unique<Player>(world));
        red.name = "Red";
        red.computerFlag = 0;
        red.money = 12345;
        red.nonHumanKills = 17;
        red.humanKills = 40000;
        red.heroDeaths = 2;
        Player& blue = *world.Players().Add(std::make_unique<Player>(world));
        blue.name = "Blue";
        UnitGroup& heroes = *red.groups.Add(std::make_unique<UnitGroup>());
        heroes.values = {3, 1, 4};
        heroes.tag = 9;
        UnitGroup& beasts = *blue.groups.Add(std::make_unique<UnitGroup>());
        UnitGroup& guards = *blue.groups.Add(std::make_unique<UnitGroup>());
        guards.ai->speed = 12;

        Human& hero = Add(std::make_unique<Human>(world, At(12, 12), "Man_Fighter",
                                                  HumanMaking{.hero = true}, &red),
                          red, heroes);
        hero.PutOn(std::make_unique<Armor>(world, "Iron Helmet"));
        hero.PutOn(std::make_unique<Weapon>(world, "Wood Staff {castSpell=Fire_Arrow:20}"));
        hero.bag->Add(std::make_unique<Item>(world, "Potion Small Healing"));
        auto haste = std::make_unique<Effect>(world, "speed=2");
        haste->durationKind = kEffectTimed;
        haste->SetDuration(40);
        haste->Attach(hero);
        hero.ai->taskCell = PackCell(30, 12);
        red.hero = &hero;

        Human& mage =
            Add(std::make_unique<Human>(world, At(14, 20), "Man_Mage", HumanMaking{}, &red), red,
                heroes);
        if (mage.spellbook)
            mage.selectedSpell = mage.spellbook->SelectSpell(1);
        mage.ai->taskCell = PackCell(22, 22); // the trap's cell

        Unit& wolf = Add(std::make_unique<Unit>(world, At(30, 30), "Wolf", &blue), blue, beasts);
        wolf.ai->taskCell = PackCell(10, 30);
        Unit& hunter = Add(std::make_unique<Unit>(world, At(20, 14), "Wolf", &blue), blue, beasts);
        hunter.target = &hero;
        hero.lastAttacker = &hunter;
        Human& npc =
            Add(std::make_unique<Human>(world, At(36, 36), "NPC03_0", HumanMaking{}, &blue), blue,
                guards);
        npc.npcIndex = 3;
        npc.ai->taskCell = npc.location.Packed();
        Add(std::make_unique<Unit>(world, At(40, 10), "Bear", &blue), blue, guards, false);

        auto corpse = std::make_unique<Unit>(world, At(25, 35), "Goblin", &blue);
        corpse->id = world.ObjectIds().Alloc();
        corpse->hitPoints = -40;
        corpse->decayStage = 2;
        corpse->owner = nullptr;
        world.Corpses().Add(std::move(corpse));

        world.Buildings().AddWithNewId(std::make_unique<Building>(world, 1, At(20, 10), 0, 0));
        auto outpost = std::make_unique<Outpost>(world, At(26, 10), &blue);
        outpost->SetProduction(64, false, 2, 3);
        world.Buildings().AddWithNewId(std::move(outpost));
        world.Buildings().AddWithNewId(std::make_unique<Tavern>(world, At(32, 10)));
        auto shop = std::make_unique<Shop>(world, BYTE{2}, At(36, 10));
        shop->SetMaxPrice(5000);
        world.Buildings().AddWithNewId(std::move(shop));

        auto loot = std::make_unique<ItemList>();
        loot->Add(std::make_unique<Shield>(world, "Wood Round Shield"));
        world.Sacks().DropAt(At(18, 18), loot, 50);

        auto cloud = std::make_unique<AreaEffect>(world, At(28, 24), 1);
        cloud->kind = kSpellPoisonCloud;
        cloud->changed = kAreaLasting;
        cloud->placed = 1;
        cloud->lifetime = 300;
        auto damage = std::make_unique<Effect_DirectDamage>(world);
        damage->SetDamage(2, 3, kElementWater);
        cloud->effect = std::move(damage);
        map->AddEffect(*cloud, cloud->location.Packed());
        world.SpellEffects().Add(std::move(cloud));
        auto point = std::make_unique<PointEffect>();
        point->BindWorld(world);
        point->effect = std::make_unique<Effect>(world, "tohit=-5");
        point->target = &wolf;
        point->kind = kSpellCurse;
        auto transport = std::make_unique<SpellTransport>();
        transport->BindWorld(world);
        transport->carried = std::move(point);
        transport->countdown = 30;
        world.SpellEffects().Add(std::move(transport));

        map->SetCellMagic(PackCell(22, 22), CellSpecialRecord{kSpellFireArrow, 3, 22, 20, 0, 0});
        map->SetMark(40, 40);
        ai.relation = 3;
    }

    bool loaded = false;
    MapSource source;
    CWorldMap* map = nullptr;
    MarchingAi ai;
};

} // namespace world_test
