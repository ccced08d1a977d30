// Debug keys: who may use them, what each key toggles, and the texts of the help and of the
// turn and experience reports.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/debugswitches.h"
#include "tests/ai/aifixture.h"
#include "world/objects/human.h"

using ai_test::AiWorld;

namespace {

constexpr int Key(char letter) {
    return letter - 'a';
}

// Red's wolf at (10, 10) on a 64 x 64 map; blue's wolves hold near it at (13, 12) and far away
// at (50, 50). Red may cheat. Every read of the high-resolution counter is 100 µs after the
// last one.
struct DebugScene : AiWorld {
    DebugScene() : AiWorld(64, 64) {
        Make("Wolf", 10, 10, *red);
        UnitGroup& nearGroup = NewGroup(*blue);
        UnitGroup& farGroup = NewGroup(*blue);
        Make("Wolf", 13, 12, *blue, &nearGroup);
        Make("Wolf", 50, 50, *blue, &farGroup);
        ai->OrderStop(nearGroup);
        ai->OrderStop(farGroup);
        platform::SetPerformanceCounterSource([this] { return clocks.counter += 100; });
        ai->SetDebugSwitches(&switches);
        red->cheatLevel = 51;
        notifier.calls.clear();
    }
    // The texts sent to every player since the last call.
    std::vector<std::string> Texts() {
        std::vector<std::string> out;
        for (const std::string& call : notifier.calls) {
            if (call.rfind("SendText ", 0) == 0)
                out.push_back(call.substr(9));
        }
        notifier.calls.clear();
        return out;
    }
    std::vector<std::string> Press(char letter) {
        ai->DebugKey(*red, Key(letter));
        return Texts();
    }

    DebugSwitchBlock switches;
};

using Lines = std::vector<std::string>;

} // namespace

TEST(DebugKeys, AreIgnoredUpToCheatLevelFiftyAndForUnknownCodes) {
    DebugScene s;
    ASSERT_TRUE(s.loaded);
    s.red->cheatLevel = 50;
    for (char letter : {'d', 'h', 'i', 'q', 't', 'u'})
        EXPECT_TRUE(s.Press(letter).empty()) << letter;
    EXPECT_FALSE(s.switches.TurnTracing());
    EXPECT_FALSE(s.switches.ScriptTracing());
    EXPECT_FALSE(s.ai->safeMode);

    s.red->cheatLevel = 51;
    for (int code : {-1, 0, 25, 26, 100, int{'d'}})
        s.ai->DebugKey(*s.red, code);
    EXPECT_TRUE(s.Texts().empty());
}

TEST(DebugKeys, EachSwitchTogglesAndSaysSo) {
    DebugScene s;
    ASSERT_TRUE(s.loaded);
    EXPECT_EQ(s.Press('d'), Lines{"Turn tracing turned on.\n"});
    EXPECT_EQ(s.switches.words[0], 1u);
    EXPECT_EQ(s.Press('d'), Lines{"Turn tracing turned off.\n"});
    EXPECT_EQ(s.switches.words[0], 0u);
    EXPECT_EQ(s.Press('t'), Lines{"Script tracing turned on.\n"});
    EXPECT_EQ(s.switches.words[1], 1u);
    EXPECT_EQ(s.Press('t'), Lines{"Script tracing turned off.\n"});
    EXPECT_EQ(s.switches.words[1], 0u);
    EXPECT_EQ(s.Press('q'), Lines{"Safe mode turned on.\n"});
    EXPECT_TRUE(s.ai->safeMode);
    EXPECT_EQ(s.Press('q'), Lines{"Safe mode turned off.\n"});
    EXPECT_FALSE(s.ai->safeMode);

    // Without the host's block the controller keeps its own.
    s.ai->SetDebugSwitches(nullptr);
    EXPECT_EQ(s.Press('d'), Lines{"Turn tracing turned on.\n"});
    EXPECT_TRUE(s.ai->DebugSwitches().TurnTracing());
    EXPECT_EQ(s.switches.words[0], 0u);
}

TEST(DebugKeys, TheHelpListsTheKeysInItsOrder) {
    DebugScene s;
    ASSERT_TRUE(s.loaded);
    EXPECT_EQ(s.Press('h'), (Lines{
                                " <Alt-h>     This help\n",
                                " <Alt-q>     Safe mode on/off\n",
                                " <Alt-t>     Script tracing on/off\n",
                                " <Alt-i>     Last turn full info\n",
                                " <Alt-d>     Turn timings debug\n",
                                " <Alt-u>     XP statistics\n",
                            }));
}

TEST(DebugKeys, TheTurnStatisticsBeforeAndAfterTheFirstTurn) {
    DebugScene s;
    ASSERT_TRUE(s.loaded);
    EXPECT_EQ(s.Press('i'), (Lines{
                                "Last Turn Statistics:\n",
                                "\n",
                                "Turn: 0, Segment: 0, Active - 0/0.\n",
                                "AI:   0, Script:  0, Activating: 0.\n",
                                "\n",
                                "Average Turn Statistics:\n",
                                "\n",
                                "Turn: 0, Segment: 0(0), Scripted - 0.\n",
                                "AI:   0, Script:  0, Activating: 0.\n",
                                "\n",
                            }));
    // One turn: the refresh finds the near wolf active of the three units; every phase takes
    // one step of the counter, the turn seven.
    s.ai->Turn(s.world.Players());
    s.Texts();
    EXPECT_EQ(s.Press('i'), (Lines{
                                "Last Turn Statistics:\n",
                                "\n",
                                "Turn: 700, Segment: 0, Active - 1/3.\n",
                                "AI:   100, Script:  100, Activating: 100.\n",
                                "\n",
                                "Average Turn Statistics:\n",
                                "\n",
                                "Turn: 700, Segment: 0(0), Scripted - 0.\n",
                                "AI:   100, Script:  100, Activating: 100.\n",
                                "\n",
                            }));
    // A sub-step of the units and a second turn in safe mode (no refresh): the averages are
    // over two turns, the unit-task time also over their 32 sub-steps.
    s.Act();
    s.ai->safeMode = true;
    s.ai->Turn(s.world.Players());
    s.Texts();
    const CTurnStatistics& st = s.ai->Statistics();
    ASSERT_EQ(s.ai->TurnCount(), 2u);
    const Lines lines = s.Press('i');
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[7], "Turn: " + std::to_string(st.totalTurn / 2) + ", Segment: " +
                            std::to_string(st.totalUnitTask / 2) + "(" +
                            std::to_string(st.totalUnitTask / 32) + "), Scripted - 0.\n");
    EXPECT_EQ(lines[8], "AI:   100, Script:  100, Activating: 50.\n");
}

TEST(DebugKeys, TheExperienceReportCountsTheRequestersEnemiesByKind) {
    DebugScene s;
    ASSERT_TRUE(s.loaded);
    // Blue's units, hostile to red: the two wolves of the scene, an orc, a human, a unit of
    // a kind beyond the report and one without a row; red's own wolf is not counted.
    TokenListIter it;
    for (Unit* u = it.First(s.world.LiveUnits()); u; u = it.Next()) {
        u->value = u->Owner() == s.blue ? 10 : 1000;
        u->kind = 7;
    }
    Unit& orc = s.Make("Orc", 30, 30, *s.blue);
    orc.kind = 3;
    orc.value = 25;
    Unit& odd = s.Make("Orc", 32, 30, *s.blue);
    odd.kind = 200;
    odd.value = 500;
    Unit& rowless = s.Make("Wolf", 34, 30, *s.blue);
    rowless.kind = 150;
    rowless.staticRow = nullptr;
    rowless.value = 7;
    UnitGroup& people = s.NewGroup(*s.blue);
    Unit& swordsman = *people.AddUnit(
        std::make_unique<Human>(s.world, CLocation(36, 30, s.map), "Swordsman", HumanMaking{}, s.blue));
    s.blue->units.Add(swordsman);
    s.world.LiveUnits().AddWithNewId(swordsman);
    swordsman.value = 40;
    s.Texts();

    EXPECT_EQ(s.Press('u'), (Lines{
                                "Mission units stats:\n",
                                "\n",
                                "1   Humans          ( 40     xp )\n",
                                "1   Orc             ( 25     xp )\n",
                                "2   Wolf            ( 20     xp )\n",
                                "1   ?               ( 7      xp )\n",
                                "\n\nTotal monsters: 4, total monster xp: 52.\n",
                                "\n\nTotal mission: 5, total mission xp: 92.\n",
                            }));
    // Seen from blue, red's wolf is the one enemy.
    s.blue->cheatLevel = 255;
    s.ai->DebugKey(*s.blue, Key('u'));
    EXPECT_EQ(s.Texts(), (Lines{
                             "Mission units stats:\n",
                             "\n",
                             "1   Wolf            ( 1000   xp )\n",
                             "\n\nTotal monsters: 1, total monster xp: 1000.\n",
                             "\n\nTotal mission: 1, total mission xp: 1000.\n",
                         }));
}
