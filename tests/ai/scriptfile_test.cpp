// Script files: the sample mission script read into a real controller, and the reader's rules
// on small texts.
#include <gtest/gtest.h>

#include <string>

#include "ai/scriptfile.h"
#include "foundation/files/filesystem.h"
#include "foundation/files/registry.h"
#include "tests/ai/aifixture.h"
#include "tests/support/tempdir.h"

using ai_test::AiWorld;

namespace {

// Red's orc is player 1, group 1, unit 1; blue's wolves are group 1 of player 2.
struct ScriptFileScene : AiWorld {
    // The order of creation fixes the numbers that script text uses: the wolf made second is unit
    // 2 of its group, so "2,1,2" resolves to wolf2. Making the two wolves in the other order would
    // break the reference test.
    ScriptFileScene() {
        hero = &Make("Orc", 20, 20, *red);
        blueGroup = &NewGroup(*blue);
        Make("Wolf", 25, 22, *blue, blueGroup);
        wolf2 = &Make("Wolf", 26, 22, *blue, blueGroup);
    }
    // The text read as a script file's tree.
    std::string Read(const std::string& text) {
        // The registry is local and gone after the call. What the reader produced stays in the
        // scene's own rules and variables, apart from the controller's, and its complaints come
        // back as one string.
        CRegistry reg;
        reg.SetRootName("scr_test.reg");
        reg.CompileText(text);
        std::string log;
        ReadScriptRules(reg, ScriptPositions::Of(world.Players()), rules, variables, log);
        return log;
    }

    Unit* hero = nullptr;
    UnitGroup* blueGroup = nullptr;
    Unit* wolf2 = nullptr;
    ScriptRules rules;
    std::array<int, kScriptVariables> variables{};
};

} // namespace

TEST(ScriptFile, FileNames) {
    EXPECT_EQ(ScriptFileName("1.tvm"), "World\\Mission\\scr_1.reg");
    EXPECT_EQ(ScriptFileName("scr.test.tvm"), "World\\Mission\\scr_scr.reg");
    EXPECT_EQ(ScriptFileName("glade"), "World\\Mission\\scr_glade.reg");
    // The part before the name takes 18 characters and ".reg" takes 4, so 80 letters make 102,
    // which is over the limit and gives an empty name.
    EXPECT_EQ(ScriptFileName(std::string(80, 'a')), "") << "longer than 99 characters";
}

TEST(ScriptFile, TheSampleScriptPlaysOut) {
    ScriptFileScene s;
    ASSERT_TRUE(s.loaded);
    // The script is opened through the current file system, so the test swaps in one rooted at the
    // game directory and keeps the former one to put back at the end.
    std::unique_ptr<CFileSystem> saved =
        ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
    testing::internal::CaptureStdout();
    s.ai->LoadScriptFile("1.tvm");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("SCRIPT: Cannot retrieve unit in check (9,1,1).\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("SCRIPT: Script World\\Mission\\scr_1.reg is loaded.\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("SCRIPT: 4 checks, 6 instants, 2 patterns->\n"), std::string::npos)
        << out;
    // Both variables are read before RunScripts is called, so their values come from loading
    // alone.
    EXPECT_EQ(s.ai->ScriptVariable(0), 1);
    EXPECT_EQ(s.ai->ScriptVariable(5), 40);
    ASSERT_EQ(s.ai->Rules().instants.size(), 6u);
    EXPECT_EQ(s.ai->Rules().instants[5].type, 8) << "Instant5 comes after I5";

    // The hero stands at the ford: the check and the pattern win the mission once.
    s.ai->RunScripts();
    // The second pass is what shows that the win happens once: variable 3 has reached 2 by then,
    // yet the tally of completions stays at 1.
    s.ai->RunScripts();
    EXPECT_EQ(s.ai->ScriptVariable(2), 1);
    EXPECT_EQ(s.ai->ScriptVariable(3), 2);
    EXPECT_EQ(s.ai->ScriptVariable(12), 40);
    EXPECT_EQ(s.ai->Tallies().complete, 1);
    EXPECT_EQ(s.ai->Tallies().failed, 0);

    // A missing file says nothing.
    testing::internal::CaptureStdout();
    s.ai->LoadScriptFile("nothing.tvm");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ReplaceFileSystem(std::move(saved));
}

TEST(ScriptFile, SectionsReferencesAndConditions) {
    ScriptFileScene s;
    ASSERT_TRUE(s.loaded);
    const std::string log = s.Read(
        "[C7]\nType=6\nUnit=1,1,1\nGroup2=2,1\nUnit2=2,1,2\n"
        "[C8]\nType=1\nGroup=2,9\n"
        "[C9]\nType=10\nPlayer=1\nPlayer2=2\n"
        "[C10]\nType=5\nUnit=1,1\n"
        "[P4]\nIf=7>3\nIf=12!=4\nIf=1<=2\nIf=5=6\nIf=5?6\nInstants=3\n"
        "[P5]\nIf=123456>=123456\nInstants=1\n"
        "[Variables]\nVariable=1,2,3\nValue=4,5\n");
    // Four check sections are given and two remain. C8 and C10 name things that do not resolve and
    // are left out, so C7 sits at index 0 and C9 at index 1.
    ASSERT_EQ(s.rules.checks.size(), 2u);
    EXPECT_EQ(s.rules.checks[0].refs.secondUnit.Get(), s.wolf2)
        << "Unit2 wins over Group2";
    EXPECT_EQ(s.rules.checks[0].refs.secondGroup.Get(), nullptr);
    EXPECT_EQ(s.rules.checks[1].refs.secondPlayer.Get(), s.blue);
    EXPECT_NE(log.find("SCRIPT: Cannot retrieve group in check (2,9).\n"), std::string::npos);
    EXPECT_NE(log.find("SCRIPT: Cannot retrieve unit in check (1,1,0).\n"), std::string::npos)
        << "a short array does not resolve";
    ASSERT_EQ(s.rules.triggers.size(), 1u);
    const auto& c = s.rules.triggers[0].conditions;
    ASSERT_EQ(c.size(), 5u);
    // A condition holds two variable numbers and an operator code: 7>3 becomes a=7, b=3 and code
    // 2.
    EXPECT_EQ(c[0].a, 7);
    EXPECT_EQ(c[0].b, 3);
    EXPECT_EQ(c[0].op, 2);
    EXPECT_EQ(c[1].op, 1);
    EXPECT_EQ(c[2].op, 5);
    EXPECT_EQ(c[3].op, 0);
    EXPECT_EQ(c[4].op, 0) << "any other text compares equal";
    EXPECT_NE(log.find("SCRIPT: Condition too long in pattern 5.\n"), std::string::npos);
    EXPECT_EQ(s.variables[1], 0) << "3 numbers and 2 values set nothing";
}

TEST(ScriptFile, HugeNumbersAndBadKeysAreRefused) {
    ScriptFileScene s;
    const std::string log = s.Read(
        "[I2000000000]\nType=4\n"
        "[I99999999999999999999]\nType=4\n"
        "[C3]\nType=Text\n"
        "[I4]\nType=4\n"
        "[Variables]\nVariable=100,7,250\nValue=1,3,2\n");
    // An instant's number is its index in the table, so I4 makes slots 0 to 4, five in all.
    EXPECT_EQ(s.rules.instants.size(), 5u) << "only I4 grows the table";
    EXPECT_NE(log.find("SCRIPT: Instant number 1000000000 is too large.\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("SCRIPT: Bad key in section C3.\n"), std::string::npos) << log;
    // Numbers and values pair up by position, so variable 7 gets the second value, 3, while 100
    // and 250 drop out together with theirs.
    EXPECT_EQ(s.variables[7], 3) << "entries outside 0..99 are ignored";
}
