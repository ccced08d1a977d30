// A world with a 64 x 64 map of plain land (cost 8) on its live units, and the objects that
// the tests put into cells.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/world/mapfixture.h"
#include "tests/world/worldfakes.h"
#include "world/objects/building.h"
#include "world/objects/sack.h"
#include "world/objects/spell.h"
#include "world/objects/spelleffect.h"

namespace world_test {

class OnMap : public WorldFixture, public testing::Test {
protected:
    // (40, 40) is an obstacle; (45, 45) is sand, which costs 14.
    static constexpr int kObstacleX = 40;
    static constexpr int kSandX = 45;

    OnMap() {
        MapSource source(64, 64);
        source.Block(kObstacleX, kObstacleX);
        source.SetKind(kSandX, kSandX, kTerrainSand);
        world.SetMap(CWorldMap::Create(source.Data(), {}, &world.LiveUnits()));
        map = world.Map();
        map->SetAiController(&ai);
    }

    // A unit of the size and move kind standing (not yet placed) at the cell, with the id.
    Unit& MakeUnit(int x, int y, WORD id, int size = 1, int kind = 1, Player* owner = nullptr) {
        auto unit = std::make_unique<Unit>(world, CLocation(x, y, map), owner);
        unit->id = id;
        unit->size = static_cast<BYTE>(size);
        unit->SetMoveKind(static_cast<BYTE>(kind));
        units.push_back(std::move(unit));
        return *units.back();
    }
    // The same, placed on the map and on the live list.
    Unit& PlaceUnit(int x, int y, WORD id, int size = 1, int kind = 1, Player* owner = nullptr) {
        Unit& unit = MakeUnit(x, y, id, size, kind, owner);
        EXPECT_TRUE(map->AddUnit(unit));
        world.LiveUnits().Add(unit);
        return unit;
    }
    // A ground effect of the spell.
    SpellEffect& MakeEffect(int spellId) {
        auto effect = std::make_unique<SpellEffect>(world, CLocation(20, 20, map));
        effect->kind = static_cast<BYTE>(spellId);
        effects.push_back(std::move(effect));
        return *effects.back();
    }
    Building& MakeBuilding(int x, int y, int width, int height, DWORD cellMask,
                           DWORD blockingMask) {
        auto b = std::make_unique<Building>(world, CLocation(x, y, map));
        b->footprintWidth = static_cast<BYTE>(width);
        b->footprintHeight = static_cast<BYTE>(height);
        b->cellMask = cellMask;
        b->blockingMask = blockingMask;
        buildings.push_back(std::move(b));
        return *buildings.back();
    }
    Sack& MakeSack(int x, int y) {
        sacks.push_back(std::make_unique<Sack>(world, CLocation(x, y, map)));
        return *sacks.back();
    }

    FakeAi ai;
    CWorldMap* map = nullptr;
    std::vector<std::unique_ptr<Unit>> units;
    std::vector<std::unique_ptr<SpellEffect>> effects;
    std::vector<std::unique_ptr<Building>> buildings;
    std::vector<std::unique_ptr<Sack>> sacks;
};

} // namespace world_test
