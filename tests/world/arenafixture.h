// A small open map with two sides for the tests of units acting, fighting, living and dying.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/world/mapfixture.h"
#include "tests/world/tablesfixture.h"
#include "world/lists/unitgroup.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"

namespace world_test {

// The sample game's tables, a plain map of the size given and two sides: red (player 1, a
// client's) and blue (player 2, a computer's).
struct Arena : SampleWorld {
    explicit Arena(int width = 32, int height = 32) : source(width, height) {
        world.SetMap(CWorldMap::Create(source.Data(), {}, &world.LiveUnits()));
        map = world.Map();
        map->SetAiController(&ai);
        world.SetAi(&ai);
        red = MakeSide(1, 0);
        blue = MakeSide(2, 1);
    }
    ~Arena() {
        world.SetAi(nullptr);
        world.Rng().SetSource(nullptr);
    }

    std::unique_ptr<Player> MakeSide(WORD id, int computer) {
        auto player = std::make_unique<Player>(world);
        player->id = id;
        player->computerFlag = computer;
        player->groups.Add(std::make_unique<UnitGroup>());
        return player;
    }

    // The unit joins the side's group and units and the live units (with a new id), and
    // stands on its cell unless told otherwise.
    template <class U = Unit>
    U& Add(std::unique_ptr<U> unit, Player& side, bool place = true) {
        U* u = unit.get();
        side.groups.Head()->AddUnit(std::move(unit));
        side.units.Add(*u);
        world.LiveUnits().AddWithNewId(*u);
        if (place) {
            EXPECT_TRUE(map->AddUnit(*u));
        }
        return *u;
    }
    template <class U = Unit>
    U& Make(int x, int y, Player& side, bool place = true) {
        return Add(std::make_unique<U>(world, CLocation(x, y, map), &side), side, place);
    }

    // One sub-step of the world; the round's tick at sub-step 12 of 16.
    void SubStep() {
        world.LiveUnits().ActAll(world.Corpses());
        ++world.subStepCounter;
        if (world.subStepCounter % 16 == 12)
            world.LiveUnits().TickAll(notifier, world.Corpses());
        if (world.subStepCounter % 16 == 0)
            ++world.roundCounter;
    }

    MapSource source;
    CWorldMap* map = nullptr;
    FakeAi ai;
    std::unique_ptr<Player> red;
    std::unique_ptr<Player> blue;
};

} // namespace world_test
