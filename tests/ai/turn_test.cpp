// The AI turn: which groups take their turn, safe mode, the phases' times and the tracing
// line, and the empty groups it clears away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/debugswitches.h"
#include "tests/ai/aifixture.h"

using ai_test::AiWorld;

namespace {

// Red's wolf at (10, 10); blue's wolves in holding groups (group mode 3), one near it and one
// far away, on a 64 x 64 map. Every read of the high-resolution counter is 100 µs after the
// last one.
struct TurnScene : AiWorld {
    TurnScene() : AiWorld(64, 64) {
        Make("Wolf", 10, 10, *red);
        nearGroup = &NewGroup(*blue);
        farGroup = &NewGroup(*blue);
        nearWolf = &Make("Wolf", 13, 12, *blue, nearGroup);
        farWolf = &Make("Wolf", 50, 50, *blue, farGroup);
        ai->OrderStop(*nearGroup);
        ai->OrderStop(*farGroup);
        platform::SetPerformanceCounterSource([this] { return clocks.counter += 100; });
        ai->SetDebugSwitches(&switches);
    }
    // Texts sent to every player.
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const std::string& call : notifier.calls) {
            if (call.rfind("SendText ", 0) == 0)
                out.push_back(call.substr(9));
        }
        return out;
    }

    DebugSwitchBlock switches;
    UnitGroup* nearGroup = nullptr;
    UnitGroup* farGroup = nullptr;
    Unit* nearWolf = nullptr;
    Unit* farWolf = nullptr;
};

} // namespace

TEST(AiTurn, GroupsFarFromEveryHumanSleepUnlessInSafeMode) {
    TurnScene s;
    ASSERT_TRUE(s.loaded);
    s.ai->Turn(s.world.Players());
    EXPECT_EQ(s.nearGroup->ai->activityCount, 1);
    EXPECT_EQ(s.farGroup->ai->activityCount, 0);
    EXPECT_EQ(s.nearWolf->ai->task, kTaskWatch) << "a holding computer unit watches";
    EXPECT_EQ(s.farWolf->ai->task, kTaskNone) << "a sleeping group is skipped";

    s.ai->safeMode = true;
    s.ai->Turn(s.world.Players());
    EXPECT_EQ(s.farWolf->ai->task, kTaskWatch) << "safe mode runs every group";
    EXPECT_EQ(s.farGroup->ai->activityCount, 0) << "and leaves the counts as they were";
}

TEST(AiTurn, EachPhaseIsTimedAndTracingSendsTheLine) {
    TurnScene s;
    ASSERT_TRUE(s.loaded);
    s.ai->Turn(s.world.Players());
    const CTurnStatistics& st = s.ai->Statistics();
    EXPECT_EQ(st.lastMapRefresh, 100u);
    EXPECT_EQ(st.lastScript, 100u);
    EXPECT_EQ(st.lastUnits, 100u);
    EXPECT_EQ(st.lastTurn, 700u);
    EXPECT_EQ(s.ai->TurnCount(), 1u);
    EXPECT_TRUE(s.Texts().empty()) << "no tracing, no text";
    EXPECT_EQ(s.ai->ScriptVariable(93), 1);

    s.switches.words[0] = 1;
    s.ai->safeMode = true;
    s.ai->Turn(s.world.Players());
    EXPECT_EQ(st.lastMapRefresh, 100u) << "no refresh in safe mode";
    EXPECT_EQ(st.totalMapRefresh, 100u);
    EXPECT_EQ(st.lastTurn, 500u);
    EXPECT_EQ(st.totalTurn, 1200u);
    EXPECT_EQ(s.ai->TurnCount(), 2u);
    EXPECT_EQ(s.ai->ScriptVariable(93), 2);
    EXPECT_EQ(s.Texts(), std::vector<std::string>{"Stats: last turn - 500, average: 600.\n"});
}

TEST(AiTurn, AfterTheFirstTurnTheAverageIsTheLastTurn) {
    TurnScene s;
    s.switches.words[0] = 1;
    s.ai->Turn(s.world.Players());
    EXPECT_EQ(s.Texts(), std::vector<std::string>{"Stats: last turn - 700, average: 700.\n"});
    EXPECT_EQ(s.ai->ScriptVariable(100), 0);
    EXPECT_EQ(s.ai->ScriptVariable(-1), 0);
}

TEST(AiTurn, EmptyGroupsTurnEmptyAndAreDeletedAfterThePass) {
    TurnScene s;
    ASSERT_TRUE(s.loaded);
    UnitGroup& emptied = s.NewGroup(*s.red);
    const Ref<UnitGroup> handle(&emptied);
    const int before = s.red->groups.Count();
    s.ai->Turn(s.world.Players());
    EXPECT_EQ(handle.Get(), nullptr) << "the group is gone; its handle reads none";
    EXPECT_EQ(s.red->groups.Count(), before - 1);

    // A group found empty turns to mode 255 before it goes.
    UnitGroup& alone = s.NewGroup(*s.blue);
    s.ai->GroupTurn(alone);
    EXPECT_EQ(alone.ai->groupMode, kGroupEmpty);
}

TEST(AiTurn, OrdersFromClientsNoLongerGrowTheGroupLists) {
    TurnScene s;
    ASSERT_TRUE(s.loaded);
    Unit& wolf = *s.red->units.Head();
    for (int round = 0; round < 20; ++round) {
        // What each order does: a new group takes the unit out of the last one.
        UnitGroup& g = s.NewGroup(*s.red);
        g.AddUnit(wolf);
        s.ai->OrderMove(g, 20, 20);
        s.ai->Turn(s.world.Players());
    }
    EXPECT_EQ(s.red->groups.Count(), 1);
    EXPECT_EQ(wolf.Group()->Head(), &wolf);
}
