// A world for the AI's tests: the sample game's tables, a plain map, a real AI controller and
// two sides, red (a client's player) and blue (a computer's), with units made from the sample
// unit table. The neighbours record what they are told; the clocks are the test's.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ai/aicontroller.h"
#include "platform/clock.h"
#include "tests/world/mapfixture.h"
#include "tests/world/tablesfixture.h"
#include "world/lists/playerlist.h"
#include "world/lists/unitgroup.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"

namespace ai_test {

// The high-resolution counter and the calendar stand still at the values the test sets, and
// are the real ones again afterwards.
struct FakeClocks {
    FakeClocks() {
        platform::SetPerformanceCounterSource([this] { return counter; });
        platform::SetCalendarSource([this] { return calendar; });
    }
    ~FakeClocks() {
        platform::SetPerformanceCounterSource({});
        platform::SetCalendarSource({});
    }
    FakeClocks(const FakeClocks&) = delete;
    FakeClocks& operator=(const FakeClocks&) = delete;

    LONGLONG counter = 1000000;
    LONGLONG calendar = 1700000000;
};

// The draw of the world's generator that makes the AI's choice among k (CWorldRandom::Below)
// give i.
inline int DrawFor(int i, int k) {
    return (i * 32768 + k - 1) / k;
}

struct AiWorld : world_test::SampleWorld {
    explicit AiWorld(int width = 40, int height = 40) : source(width, height) {
        Init(source.Data());
    }
    // On the map made from the data (the world's map parameters).
    explicit AiWorld(const CMapData& data) : source(1, 1) { Init(data); }
    void Init(const CMapData& data) {
        world.SetMap(CWorldMap::Create(data, {}, &world.LiveUnits()));
        map = world.Map();
        ai = std::make_unique<CAiController>(world, map, world.Players(), CAiParameters{});
        red = AddSide("Red", 0);
        blue = AddSide("Blue", 1);
    }
    ~AiWorld() {
        ai.reset();
        world.Rng().SetSource(nullptr);
    }

    // A player entered into the relation table: red gets id 1, blue id 2.
    Player* AddSide(const char* name, int computerFlag) {
        auto player = std::make_unique<Player>(world);
        player->name = name;
        player->computerFlag = computerFlag;
        return world.Players().Add(std::move(player));
    }

    // A new empty group of the side, in its group list.
    UnitGroup& NewGroup(Player& side) {
        UnitGroup& g = *side.groups.Add(std::make_unique<UnitGroup>());
        g.owner = &side;
        return g;
    }

    // A unit of the sample table's kind on cell (x, y), in the group (a new one of the side
    // when none is given), the side's units and the live units with a new id.
    Unit& Make(const char* kind, int x, int y, Player& side, UnitGroup* group = nullptr) {
        UnitGroup& g = group ? *group : NewGroup(side);
        auto made = std::make_unique<Unit>(world, CLocation(x, y, map), kind, &side);
        Unit& u = *g.AddUnit(std::move(made));
        side.units.Add(u);
        world.LiveUnits().AddWithNewId(u);
        EXPECT_TRUE(map->AddUnit(u)) << kind << " at " << x << "," << y;
        return u;
    }

    // One sub-step as the world host runs it: the AI's turn at sub-step 6 of each round of 16
    // and the units' round at 12, then the sub-step itself (the hidden casters and the spell
    // effects, then every live unit acts).
    void SubStep() {
        const DWORD phase = world.subStepCounter % 16;
        if (phase == 6)
            ai->Turn(world.Players());
        if (phase == 12) {
            world.LiveUnits().TickAll(notifier, world.Corpses());
            world.StepRound();
        }
        Act();
        if (world.subStepCounter % 16 == 15)
            ++world.roundCounter;
    }
    // The sub-step without a turn: every live unit acts once.
    void Act() {
        ++world.subStepCounter;
        world.StepSubStep();
        world.LiveUnits().ActAll(world.Corpses());
    }
    void SubSteps(int n) {
        for (int i = 0; i < n; ++i)
            SubStep();
    }

    FakeClocks clocks;
    world_test::MapSource source;
    CWorldMap* map = nullptr;
    std::unique_ptr<CAiController> ai;
    Player* red = nullptr;
    Player* blue = nullptr;
};

} // namespace ai_test
