// The hero creation screen and its four controls as the window shows them, on the sample screen
// art: the statistics' costs over the whole range with their pools and buttons, held and double
// presses, the tooltips, the skills, the buttons, and the faces of network heroes from
// "scenario\npc.reg" (also when it is missing or damaged).
#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/files/registry.h"
#include "foundation/text/texttable.h"
#include "host/levelscale.h"
#include "platform/clock.h"
#include "shell/controls/textbox.h"
#include "shell/controls/tipspanel.h"
#include "tests/frontend/herofixture.h"
#include "tests/support/backbufferwatch.h"

using namespace frontend_test;

namespace {

// The host's point value of 14 to 46, as the hero rules give it.
const std::vector<int> kPointValues = {2,  2,  3,  3,  4,  4,  5,   6,   7,   8,   9,
                                       10, 11, 13, 15, 17, 20, 23,  27,  31,  35,  40,
                                       46, 53, 61, 71, 81, 93, 108, 124, 142, 164, 188};

class HeroCreate : public HeroScreensTest {
protected:
    // The creation screen shown as the window shows it after the selection.
    void ShowCreation() {
        window->ShowHeroCreate();
        ASSERT_TRUE(Create().IsActive());
    }
    CStatPointsPanel& Stats() { return *Create().Stats(); }
    // The screen point of a part of a statistic's row.
    POINT Part(int row, int part) {
        for (LONG y = 0; y < 480; ++y)
            for (LONG x = 0; x < 160; ++x)
                if (Stats().HitTest(x, y) == row * 256 + part)
                    return {x + 5, y + 5};
        return {-1, -1};
    }
    POINT Skill(int slot) { return PointOf(*Create().Skills(), &CSkillPanel::HitTest, slot); }
    static int Worth(const CStatPointsPanel& p) {
        int sum = p.Pool();
        for (int row = 0; row < CStatPointsPanel::Rows; ++row)
            sum += LevelScale(p.Value(row));
        return sum;
    }
    // Whether the tips panel shows the tip file (its first line wrapped from its start).
    bool ShowsTip(const char* name) {
        CTipsPanel* tips = Create().Tips();
        if (!tips || !tips->TextBox() || tips->TextBox()->Rows().empty())
            return false;
        std::string first = tips->TextBox()->Rows().front();
        while (!first.empty() && (first.back() == '\r' || first.back() == ' '))
            first.pop_back();
        std::string text;
        return ReadGameText(name, &text) && !first.empty() && text.rfind(first, 0) == 0;
    }
};

TEST_F(HeroCreate, StepCostsAreDifferencesOfTheHostsPointValue) {
    for (int v = 14; v <= 46; ++v)
        EXPECT_EQ(LevelScale(v), kPointValues[size_t(v - 14)]) << v;
    for (int v = MinStatistic; v < MaxStatistic; ++v) {
        EXPECT_EQ(StatRaiseCost(v), LevelScale(v + 1) - LevelScale(v)) << v;
        EXPECT_GE(StatRaiseCost(v), 0) << v;
        // Lowering from v + 1 gives back what raising from v cost.
        EXPECT_EQ(StatLowerRefund(v + 1), StatRaiseCost(v)) << v;
    }
    EXPECT_EQ(StatRaiseCost(16), 0);
    EXPECT_EQ(StatRaiseCost(18), 0);
    EXPECT_EQ(StatLowerRefund(17), 0);
    EXPECT_EQ(StatLowerRefund(19), 0);
    EXPECT_EQ(StatRaiseCost(44), 22);
    for (int v = MinStatistic; v < MaxStatistic; ++v)
        EXPECT_LE(StatRaiseCost(v), 22) << v;
    // The reset state is worth the 140 points a hero may have.
    EXPECT_EQ(4 * LevelScale(25) + 100, kHeroStatisticPoints);
}

// Every start value of 15 to 45 with pools from none to plenty: raising goes as far as the
// pool and 45 allow, lowering back to 15 refunds it all; the worth never changes and the
// buttons show what is possible.
TEST_F(HeroCreate, TheStatisticsTableOverTheWholeRangeWithItsPools) {
    OpenGame();
    CStatPointsPanel& p = Stats();
    const std::vector<int> pools = {0, 1, 2, 5, 16, 22, 100, 1000};
    for (int start = MinStatistic; start <= MaxStatistic; ++start) {
        for (int pool : pools) {
            SCOPED_TRACE("start " + std::to_string(start) + " pool " + std::to_string(pool));
            p.SetValues({start, 25, 25, 25}, pool);
            const int worth = Worth(p);
            int expected = start;
            while (expected < MaxStatistic && LevelScale(expected + 1) - LevelScale(start) <= pool)
                ++expected;
            int steps = 0;
            while (p.Raise(0)) {
                ++steps;
                ASSERT_EQ(Worth(p), worth);
            }
            EXPECT_EQ(steps, expected - start);
            EXPECT_EQ(p.Value(0), expected);
            EXPECT_EQ(p.Pool(), pool - (LevelScale(expected) - LevelScale(start)));
            p.UpdateButtons(0, 0, 0);
            EXPECT_EQ(p.PlusLook(0), CStatPointsPanel::LookDisabled);
            EXPECT_EQ(p.MinusLook(0), expected > MinStatistic ? CStatPointsPanel::LookNormal
                                                              : CStatPointsPanel::LookDisabled);
            if (steps > 0)
                EXPECT_EQ(TheHeroList().body, expected);
            while (p.Lower(0))
                ASSERT_EQ(Worth(p), worth);
            EXPECT_EQ(p.Value(0), MinStatistic);
            EXPECT_EQ(p.Pool(), pool + LevelScale(start) - LevelScale(MinStatistic));
            p.UpdateButtons(0, 0, 0);
            EXPECT_EQ(p.MinusLook(0), CStatPointsPanel::LookDisabled);
        }
    }
}

TEST_F(HeroCreate, TheEdgesOfThePool) {
    OpenGame();
    CStatPointsPanel& p = Stats();
    struct Case {
        const char* what;
        std::array<int, 4> values;
        int pool;
        int row;
        bool raise;
        int changed;
        int value;
        int poolAfter;
    };
    const std::vector<Case> cases = {
        {"16 raised free", {16, 25, 25, 25}, 0, 0, true, 1, 17, 0},
        {"18 raised free", {25, 18, 25, 25}, 0, 1, true, 1, 19, 0},
        {"17 refused", {25, 25, 17, 25}, 0, 2, true, 0, 17, 0},
        {"45 refused", {25, 25, 25, 45}, 1000, 3, true, 0, 45, 1000},
        {"15 refused", {15, 25, 25, 25}, 0, 0, false, 0, 15, 0},
        {"45 refunds 22", {45, 25, 25, 25}, 0, 0, false, 1, 44, 22},
        {"42 to 43 costs 16", {42, 25, 25, 25}, 2, 0, true, 0, 42, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p.SetValues(c.values, c.pool);
        TheHeroList().body = TheHeroList().reaction = TheHeroList().mind = TheHeroList().spirit = 0;
        EXPECT_EQ(c.raise ? p.Raise(c.row) : p.Lower(c.row), c.changed);
        EXPECT_EQ(p.Value(c.row), c.value);
        EXPECT_EQ(p.Pool(), c.poolAfter);
        // A refused step changes nothing, the record neither.
        EXPECT_EQ(TheHeroList().body, c.changed ? p.Value(0) : 0);
    }
    p.SetValues({25, 25, 17, 25}, 0);
    p.UpdateButtons(0, 0, 0);
    EXPECT_EQ(p.PlusLook(2), CStatPointsPanel::LookDisabled);
    EXPECT_EQ(p.PlusLook(0), CStatPointsPanel::LookDisabled);
    p.SetValues({16, 25, 25, 25}, 0);
    p.UpdateButtons(0, 0, 0);
    EXPECT_EQ(p.PlusLook(0), CStatPointsPanel::LookNormal);

    // Reset, then one statistic raised as far as it goes: 42, with 2 points left.
    Create().ResetStatistics();
    EXPECT_EQ(p.Values(), (std::array<int, 4>{25, 25, 25, 25}));
    EXPECT_EQ(p.Pool(), 100);
    while (p.Raise(1)) {
    }
    EXPECT_EQ(p.Value(1), 42);
    EXPECT_EQ(p.Pool(), 2);
}

// A press on plus held down repeats until the pool runs out; a double click is two presses;
// the pictures follow the pointer and the button.
TEST_F(HeroCreate, HeldAndDoublePressesAndTheButtonPictures) {
    OpenGame();
    ShowCreation();
    CStatPointsPanel& p = Stats();
    EXPECT_EQ(p.Pool(), 0);
    p.SetValues({25, 25, 25, 25}, 20);
    const POINT plus = Part(0, CStatPointsPanel::PartPlus);
    const POINT minus = Part(1, CStatPointsPanel::PartMinus);
    ASSERT_NE(plus.x, -1);
    Move(plus.x, plus.y);
    EXPECT_EQ(p.PlusLook(0), CStatPointsPanel::LookPointed);
    Down(plus.x, plus.y);
    EXPECT_EQ(p.Value(0), 26);
    EXPECT_EQ(p.PlusLook(0), CStatPointsPanel::LookPressed);
    EXPECT_TRUE(PlayingSounds().count("SFX\\ChrGen\\+_-.wav"));
    for (int i = 0; i < 20; ++i)
        Send(WM_MOUSEREPEAT, MK_LBUTTON, MAKELPARAM(plus.x, plus.y));
    // 25 -> 31 costs 1 + 2 + 2 + 2 + 3 + 3 = 13, the next step 4 more: 32 with 3 left.
    EXPECT_EQ(p.Value(0), 32);
    EXPECT_EQ(p.Pool(), 3);
    Up(plus.x, plus.y);
    EXPECT_EQ(p.PlusLook(0), CStatPointsPanel::LookDisabled);

    Move(minus.x, minus.y);
    EXPECT_EQ(p.MinusLook(1), CStatPointsPanel::LookPointed);
    Down(minus.x, minus.y);
    Up(minus.x, minus.y);
    Send(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(minus.x, minus.y));
    EXPECT_EQ(p.Value(1), 23);
    EXPECT_EQ(p.Pool(), 3 + 1 + 1);
    // A click on the value box changes nothing.
    const POINT value = Part(2, CStatPointsPanel::PartValue);
    Click(value.x, value.y);
    EXPECT_EQ(p.Value(2), 25);
}

// At rest a frame draws nothing until the skills' attract light changes: the end of its rest
// (half a second after the screen came), then the frame after each step (300 ms), which shows
// it; the frames at the rest's last moment and at the step itself change nothing shown and draw
// nothing. The pointer's move or a press draws the screen at the next frame.
TEST_F(HeroCreate, AtRestAFrameDrawsOnlyWhenSomethingMayHaveChanged) {
    DWORD now = 1000000;
    platform::SetClockSource([&now] { return now; });
    struct Restore {
        ~Restore() { platform::SetClockSource(nullptr); }
    } restore;
    OpenGame();
    ShowCreation();
    Move(80, 300);
    const auto frame = [this] {
        return testing_support::DrawsIntoBackBuffer(
            [this] { window->RootControl->HandleMessage(WM_DRAWFRAME, 0, 0); });
    };
    EXPECT_TRUE(frame()) << "the first frame";
    const DWORD shown = now;
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(frame()) << "frame " << i << " at rest";
    const auto at = [&](DWORD t, bool draws) {
        now = shown + t;
        EXPECT_EQ(frame(), draws) << "at " << t << " ms";
    };
    at(498, false);
    at(499, false); // the rest's last frame
    at(500, true);  // the light shows
    at(501, false);
    at(799, false);
    at(800, false); // it steps
    at(801, true);  // and shows the step
    at(802, false);
    at(1100, false);
    at(1101, false);
    at(1102, true);
    at(1103, false);
    Move(90, 300);
    EXPECT_TRUE(frame()) << "after the pointer moved";
    EXPECT_FALSE(frame());
    const POINT plus = Part(0, CStatPointsPanel::PartPlus);
    Down(plus.x, plus.y);
    Up(plus.x, plus.y);
    EXPECT_TRUE(frame()) << "after a press";
    EXPECT_FALSE(frame());
}

// At rest the attract light's step draws only the slot it leaves and the slot it lights (the
// screen drew itself whole before), and after many steps the picture is the whole one.
TEST_F(HeroCreate, AtRestTheAttractLightDrawsOnlyItsSlots) {
    OpenGame();
    ShowCreation();
    window->WindowActive = 1;
    input.SetCursorPos(80, 300);
    // The pointer comes to its place (leaving where an earlier window had it), and the move
    // draws the screen whole.
    window->IdlePass();
    Move(80, 300);
    for (int i = 0; i < 300; ++i) {
        now += 10;
        window->IdlePass();
    }
    testing_support::ExpectWholeDrawShown([this] { Create().Draw(); });
    LONG slot = 0;
    for (int i = 0; i < CSkillPanel::Slots; ++i)
        slot = std::max(slot, CSkillPanel::SlotRect(Create().MageFlags(), i).Width() *
                                  CSkillPanel::SlotRect(Create().MageFlags(), i).Height());
    size_t most = 0;
    int drawing = 0;
    for (int i = 0; i < 300; ++i) {
        now += 10;
        const size_t drawn =
            testing_support::PixelsDrawnIntoBackBuffer([this] { window->IdlePass(); });
        most = std::max(most, drawn);
        drawing += drawn > 0;
    }
    EXPECT_GE(drawing, 8) << "a step every 300 ms";
    EXPECT_GT(most, 0u);
    EXPECT_LE(most, 2 * size_t(slot));
}

TEST_F(HeroCreate, TooltipsOfTheStatisticsAndTheSkills) {
    OpenGame();
    ShowCreation();
    CStatPointsPanel& p = Stats();
    p.SetValues({25, 44, 17, 25}, 7);
    struct Tip {
        POINT at;
        std::string text;
    };
    const CRect name0 = p.NameArea(0);
    const CRect name3 = p.NameArea(3);
    ASSERT_FALSE(name0.IsRectEmpty());
    const std::vector<Tip> tips = {
        {{name0.left + 1, name0.top + 1}, TextLine(155)},
        {{name3.left + 1, name3.top + 1}, TextLine(158)},
        {{60, 190}, TextLine(273)},
        {Part(1, CStatPointsPanel::PartValue), std::string(TextLine(16)) + " = 44"},
        {Part(1, CStatPointsPanel::PartPlus), "-22"},
        {Part(1, CStatPointsPanel::PartMinus), "+18"},
        {Part(2, CStatPointsPanel::PartPlus), "-1"},
        {Part(2, CStatPointsPanel::PartMinus), "+0"},
    };
    for (const Tip& t : tips) {
        MousePointer.MoveTo(t.at.x, t.at.y);
        const char* text = p.GetText();
        ASSERT_NE(text, nullptr) << t.text;
        EXPECT_EQ(std::string(text), t.text);
    }
    MousePointer.MoveTo(5, 230);
    EXPECT_EQ(p.GetText(), nullptr);
    for (int slot = 0; slot < CSkillPanel::Slots; ++slot) {
        const POINT at = Skill(slot);
        ASSERT_NE(at.x, -1) << slot;
        MousePointer.MoveTo(at.x, at.y);
        EXPECT_STREQ(Create().Skills()->GetText(), TextLine(171 + slot)) << slot;
    }
    // Not shown: no tooltips, no skills hit.
    Create().HandleMessage(CMD_CANCEL, 0, 0);
    const POINT skill = Skill(0);
    EXPECT_EQ(skill.x, -1);
    MousePointer.MoveTo(name0.left + 1, name0.top + 1);
    EXPECT_EQ(p.GetText(), nullptr);
}

// A skill's click: its sound, the record's skill, the second tip once; the other skills
// unchosen. The attract cycle stops for good.
TEST_F(HeroCreate, ASkillsClickChoosesItAndShowsTheSecondTip) {
    OpenGame();
    TheHeroList().skill = 1;
    ShowCreation();
    CSkillPanel& skills = *Create().Skills();
    EXPECT_EQ(skills.selected, 0);
    EXPECT_EQ(skills.states[0], CSkillPanel::StateSelected);
    EXPECT_TRUE(ShowsTip("main\\text\\tips\\chrgen1f.txt"));
    const char* const sounds[CSkillPanel::Slots] = {
        "SFX\\ChrGen\\Skill\\FSword.wav", "SFX\\ChrGen\\Skill\\FAxe.wav",
        "SFX\\ChrGen\\Skill\\FClub.wav", "SFX\\ChrGen\\Skill\\FPike.wav",
        "SFX\\ChrGen\\Skill\\FBow.wav"};
    for (int slot : {3, 4, 1}) {
        SCOPED_TRACE(slot);
        StopSounds();
        const POINT at = Skill(slot);
        Move(at.x, at.y);
        EXPECT_EQ(skills.states[size_t(slot)] & CSkillPanel::StatePointed,
                  CSkillPanel::StatePointed);
        Click(at.x, at.y);
        EXPECT_EQ(skills.selected, slot);
        EXPECT_EQ(TheHeroList().skill, slot + 1);
        for (int other = 0; other < CSkillPanel::Slots; ++other)
            EXPECT_EQ(skills.states[size_t(other)] & CSkillPanel::StateSelected,
                      other == slot ? CSkillPanel::StateSelected : 0u);
        EXPECT_EQ(PlayingSounds(), std::set<std::string>{sounds[slot]});
        EXPECT_EQ(Create().SecondTipCount(), 1);
        EXPECT_TRUE(ShowsTip("main\\text\\tips\\chrgen2.txt"));
    }
    // The statistics' steps carry the chosen skill.
    Stats().SetValues({25, 25, 25, 25}, 5);
    TheHeroList().skill = 0;
    Stats().Raise(0);
    EXPECT_EQ(TheHeroList().skill, 2);
}

// A record whose skill is out of range chooses none, and the steps keep its skill.
TEST_F(HeroCreate, ASkillOutOfRangeChoosesNone) {
    OpenGame();
    TheHeroList().skill = 7;
    ShowCreation();
    EXPECT_EQ(Create().Skills()->selected, -1);
    for (unsigned state : Create().Skills()->states)
        EXPECT_EQ(state, 0u);
    Stats().SetValues({25, 25, 25, 25}, 5);
    Stats().Raise(2);
    EXPECT_EQ(TheHeroList().skill, 7);
    EXPECT_EQ(TheHeroList().mind, 26);
}

// The buttons: reset gives 25s and 100, OK and cancel end the screen; each has its sound; Enter
// is OK.
TEST_F(HeroCreate, TheButtonsResetAndEndTheScreen) {
    OpenGame();
    struct Case {
        int button; // -1: Enter
        const char* sound;
        UINT result;
    };
    const std::vector<Case> cases = {{1, "SFX\\Sbros.wav", 0},
                                     {0, "SFX\\Click_Ok.wav", CMD_OK},
                                     {2, "SFX\\Back.wav", CMD_CANCEL},
                                     {-1, nullptr, CMD_OK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        window->ScreenFlags = 0;
        ShowCreation();
        Stats().SetValues({30, 20, 25, 25}, 3);
        StopSounds();
        if (c.button < 0) {
            Key(VK_RETURN);
        } else {
            const CRect bar = Create().Buttons()->ScreenRect();
            POINT at{-1, -1};
            for (LONG y = bar.top; y < bar.bottom && at.x < 0; ++y)
                for (LONG x = bar.left; x < bar.right && at.x < 0; ++x)
                    if (Create().Buttons()->HitTest(x, y) == c.button)
                        at = {x + 3, y + 3};
            Move(at.x, at.y);
            EXPECT_EQ(Create().Buttons()->Hovered(), c.button);
            Down(at.x, at.y);
            EXPECT_EQ(Create().Buttons()->Pressed(), c.button);
            EXPECT_TRUE(PlayingSounds().count(c.sound));
            Up(at.x, at.y);
        }
        if (!c.result) {
            EXPECT_TRUE(Create().IsActive());
            EXPECT_EQ(Stats().Values(), (std::array<int, 4>{25, 25, 25, 25}));
            EXPECT_EQ(Stats().Pool(), 100);
            EXPECT_EQ(TheHeroList().body, 25);
            Create().HandleMessage(CMD_CANCEL, 0, 0);
        } else {
            EXPECT_FALSE(Create().IsActive());
            EXPECT_EQ(Create().Result(), c.result);
        }
        EXPECT_TRUE(Has(PostedCommands(), CMD_DIALOGDONE));
        window->RootControl->RemoveChild(&Create());
        // The information window is back in the battle's column.
        EXPECT_EQ(window->InfoWindow->Parent(), window->RightColumn);
        EXPECT_EQ(window->InfoWindow->Rect().left, 0);
    }
}

// The screen borrows the information window: at the layout's right edge while it is active.
TEST_F(HeroCreate, TheInformationWindowIsBorrowed) {
    OpenGame();
    ShowCreation();
    EXPECT_EQ(window->InfoWindow->Parent(), &Create());
    EXPECT_EQ(window->InfoWindow->Rect(), CRect(480, 238, 640, 480));
    EXPECT_EQ(Create().BorrowedInfoWindow(), window->InfoWindow);
    // It shows the hero from the battle view also before any battle, when it stood in no column.
    EXPECT_EQ(static_cast<CInfoWindow*>(window->InfoWindow)->view, &View());
    EXPECT_EQ(window->ScreenFlags & ScreenHeroCreate, ScreenHeroCreate);
    EXPECT_EQ(Create().FocusChild(), Create().Buttons());
}

// The faces of network heroes, from the sample catalogue.
TEST_F(HeroCreate, TheFaceListsOfTheSampleCatalogue) {
    OpenGame();
    CRegistry tree("scenario\\npc.reg");
    CHeroFaceLists lists;
    ReadHeroFaceLists(tree, &lists);
    for (const std::vector<WORD>* list :
         {&lists.maleMage, &lists.maleFighter, &lists.femaleMage, &lists.femaleFighter}) {
        EXPECT_FALSE(list->empty());
        for (WORD face : *list)
            EXPECT_LT(face, 64);
    }
    std::vector<WORD> words;
    ASSERT_TRUE(tree.GetWordArray("Multiplayer", "FacesFF", words));
    EXPECT_EQ(lists.femaleFighter, words);
}

// Face words of 64 and more would spill into the class and sex bits of the hero choice's byte:
// they are left out, and the log says so.
TEST_F(HeroCreate, FacesOf64AndMoreAreLeftOut) {
    CRegistry tree;
    tree.SetWordArray("Multiplayer", "FacesMM", {1, 64, 2, 65535, 63});
    tree.SetWordArray("Multiplayer", "FacesFF", {200});
    CHeroFaceLists lists;
    lists.femaleMage = {5};
    testing::internal::CaptureStderr();
    ReadHeroFaceLists(tree, &lists);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lists.maleMage, (std::vector<WORD>{1, 2, 63}));
    EXPECT_TRUE(lists.femaleFighter.empty());
    EXPECT_TRUE(lists.femaleMage.empty());
    EXPECT_TRUE(lists.maleFighter.empty());
    EXPECT_NE(log.find("face 64 left out"), std::string::npos) << log;
    EXPECT_NE(log.find("face 200 left out"), std::string::npos) << log;
}

// A network hero's face arrows go through its list from the first entry; in single player they
// do nothing. A missing or damaged "scenario\npc.reg" leaves the lists empty, says so in the
// log, and the screen works on with arrows that change nothing.
TEST_F(HeroCreate, TheFaceArrowsAndAMissingOrDamagedCatalogue) {
    OpenGame();
    struct Case {
        const char* what;
        int mode;
        const char* file; // on disk in front of the archive; null: the sample's
        bool missing;
        bool faces;
    };
    const std::vector<Case> cases = {
        {"single player", SessionSinglePlayer, nullptr, false, false},
        {"network", SessionClient, nullptr, false, true},
        {"damaged", SessionClient, "this is not a registry file", false, false},
        {"missing", SessionClient, nullptr, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.file) {
            std::filesystem::create_directories(m_dir.Path() + "/scenario");
            std::ofstream(m_dir.Path() + "/scenario/npc.reg") << c.file;
        }
        if (c.missing)
            std::filesystem::remove(m_dir.Path() + "/scenario/npc.reg");
        if (c.file || c.missing)
            TheFileSystem().MarkOverridden("scenario\\npc.reg");
        SessionMode = c.mode;
        window->ScreenFlags = 0;
        TheHeroList().face = 0;
        testing::internal::CaptureStderr();
        ShowCreation();
        const std::string log = testing::internal::GetCapturedStderr();
        const std::vector<WORD> faces = Create().HeroFaces();
        if (c.file || c.missing) {
            EXPECT_TRUE(faces.empty());
            EXPECT_NE(log.find("scenario\\npc.reg can't be read"), std::string::npos) << log;
        }
        Send(1045, 0, 0);
        if (c.faces) {
            ASSERT_GE(faces.size(), 2u);
            EXPECT_EQ(TheHeroList().face, faces[1]);
            Send(1044, 0, 0);
            Send(1044, 0, 0);
            EXPECT_EQ(TheHeroList().face, faces.back());
            EXPECT_EQ(Create().FaceCursor(), int(faces.size()) - 1);
        } else {
            EXPECT_EQ(TheHeroList().face, 0);
        }
        Create().HandleMessage(CMD_CANCEL, 0, 0);
        PostedCommands();
        window->RootControl->RemoveChild(&Create());
    }
}

// A network hero's face arrows, clicked on the borrowed information window, show each face of
// the hero's list in its portrait, each plainly another face than the one before (a few hundred
// of its pixels clearly of other colours): for a man and for a woman, a fighter and a mage.
TEST_F(HeroCreate, ANetworkHerosFaceArrowsShowAnotherFaceEachTime) {
    OpenGame();
    // The network button: the hero list.
    Send(1062);
    RunPosted();
    for (const int hero : {0, 2}) {
        SCOPED_TRACE(hero);
        // The list's new hero, the hero chosen on the selection.
        ASSERT_TRUE(window->ScreenFlags & ScreenHeroList);
        Key(VK_RETURN);
        RunPosted();
        ASSERT_TRUE(Select().IsActive());
        const POINT p = PointOf(Select(), &CHeroSelectScreen::RegionAt,
                                CHeroSelectScreen::RegionHero0 + 20 * hero);
        Click(p.x, p.y);
        Key(VK_RETURN);
        RunPosted();
        ASSERT_TRUE(Create().IsActive());
        ASSERT_EQ(SessionMode, SessionClient);
        const std::vector<WORD> faces = Create().HeroFaces();
        ASSERT_GE(faces.size(), 3u);
        const CRect info = window->InfoWindow->ScreenRect();
        const auto portrait = [&] {
            LockBackBuffer();
            Create().Draw();
            UnlockBackBuffer();
            return testing_support::CaptureBackBuffer(
                CRect(info.left, info.top, info.right, info.top + 200));
        };
        testing_support::Picture shown = portrait();
        for (size_t i = 1; i <= faces.size(); ++i) {
            SCOPED_TRACE(i);
            Click(info.left + 135, info.top + 221);
            EXPECT_EQ(TheHeroList().face, faces[i % faces.size()]);
            const testing_support::Picture next = portrait();
            int changed = 0;
            for (size_t b = 0; b + 2 < next.rgb.size(); b += 3) {
                int most = 0;
                for (size_t c = b; c < b + 3; ++c)
                    most = std::max(most, std::abs(int(next.rgb[c]) - int(shown.rgb[c])));
                changed += most > 40;
            }
            EXPECT_GE(changed, 300) << "face " << faces[(i - 1) % faces.size()] << " and face "
                                    << faces[i % faces.size()] << " look alike";
            shown = next;
        }
        // Back to the selection, and from there to the hero list.
        Create().HandleMessage(CMD_CANCEL, 0, 0);
        RunPosted();
        Select().HandleMessage(CMD_CANCEL, 0, 0);
        RunPosted();
    }
}

// The screen as the player sees it after the selection, for a fighter and for a mage, in both
// pixel layouts: the statistics, the sheet of the hero as made, the class's skills with the one
// the record gives, the buttons, the borrowed portrait and the class's tip.
struct Looks {
    const char* name;
    int hero; // on the selection screen
    bool format555;
};
class HeroCreateLooks : public HeroCreate, public ::testing::WithParamInterface<Looks> {};

TEST_P(HeroCreateLooks, TheScreenLooksAsBefore) {
    const Looks& looks = GetParam();
    OpenGame("", looks.format555);
    // A new single-player game, as its button starts it.
    Send(1061);
    ASSERT_TRUE(Select().IsActive());
    const POINT hero = PointOf(Select(), &CHeroSelectScreen::RegionAt,
                               CHeroSelectScreen::RegionHero0 + 20 * looks.hero);
    Click(hero.x, hero.y);
    PostedCommands();
    Key(VK_RETURN);
    RunPosted(1);
    ASSERT_TRUE(Create().IsActive());
    EXPECT_EQ(TheHeroList().heroFlags & 0x40u, looks.hero >= 2 ? 0x40u : 0u);
    ASSERT_NE(View().HeroUnit(), nullptr);
    // The hero is the one selected, shown in the borrowed information window.
    EXPECT_EQ(View().FirstSelected(), View().HeroUnit());
    // The pointer resting on the sheet.
    Move(80, 300);
    crt_srand(7);
    LockBackBuffer();
    Create().Draw();
    UnlockBackBuffer();
    EXPECT_TRUE(LooksLike(looks.name, CRect(0, 0, 640, 480)));
}

INSTANTIATE_TEST_SUITE_P(FighterAndMage, HeroCreateLooks,
                         ::testing::Values(Looks{"herocreate_fighter_565", 0, false},
                                           Looks{"herocreate_fighter_555", 0, true},
                                           Looks{"herocreate_mage_565", 3, false},
                                           Looks{"herocreate_mage_555", 3, true}),
                         [](const auto& info) { return std::string(info.param.name).substr(11); });

} // namespace
