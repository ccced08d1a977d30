// The training school with the game's own host in this process, on the sample campaign map and
// the sample art: between battles the school shows the hero's class on its pillar, asks the host
// the price of the skill chosen and orders the training, which the host charges. Teaching
// without a price or without the money sends nothing; leaving goes back to the town. The
// school of a fighter and of a mage in both 16-bit layouts.
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "battle/clientunit.h"
#include "campaign/school/schoolscreen.h"
#include "campaign/state/campaign.h"
#include "foundation/core/gameglobals.h"
#include "foundation/sound/music.h"
#include "foundation/sound/sound.h"
#include "foundation/text/font.h"
#include "frontend/frontendcommands.h"
#include "host/requests.h"
#include "host/shellhost.h"
#include "platform/audio.h"
#include "platform/audio_null.h"
#include "platform/clock.h"
#include "platform/diskpath.h"
#include "platform/winmsg.h"
#include "shell/appservices.h"
#include "shell/gamecommands.h"
#include "shell/mainwindow.h"
#include "shell/toolkitmsg.h"
#include "tests/campaign/townfixture.h"
#include "tests/support/backbufferwatch.h"
#include "tests/support/goldenpicture.h"
#include "world/objects/humanoid.h"
#include "world/objects/player.h"

using namespace frontend_test;
using namespace mainwindow_test;

namespace {

constexpr UINT kShowSchool = 1068;
// Points of the fighter's rings on the screen: the sword (code 1) and the axe (code 2).
constexpr POINT kSword = {240, 205};
constexpr POINT kAxe = {240, 232};
// A point of the mage's fire symbol (code 1).
constexpr POINT kFire = {274, 246};
constexpr POINT kTeach = {550, 90};
constexpr POINT kLeave = {550, 140};

using School = town_test::TownFixture;

} // namespace

TEST_F(School, AChosenRingIsPricedByTheHostAndTaughtForItsPrice) {
    OpenInTown();
    Send(kShowSchool);
    ASSERT_NE(Screen(), nullptr);
    ASSERT_TRUE(Screen()->IsActive());
    EXPECT_EQ(window->ScreenFlags, ScreenSchool);
    EXPECT_FALSE(Screen()->HeroIsMage());
    EXPECT_EQ(Screen()->PillarPosition(), CSchoolScreen::FighterSide);
    SetGold(100000);

    Humanoid& hero = HostHero();
    hero.damage.skills[kSkillBlade] = 10;
    Click(kSword);
    EXPECT_EQ(Screen()->ChosenCode(), 1);
    Exchange();
    EXPECT_EQ(Screen()->Cost(), TrainingPrice(10));
    Screen()->UpdateMoney();
    EXPECT_EQ(Screen()->MoneyAfter(), 100000 - TrainingPrice(10));

    Click(kTeach);
    Exchange();
    EXPECT_EQ(hero.damage.skills[kSkillBlade], 11);
    EXPECT_EQ(HostPlayer().money, 100000 - TrainingPrice(10));
    // The client heard of the payment.
    Screen()->UpdateMoney();
    EXPECT_EQ(Screen()->Money(), 100000 - TrainingPrice(10));
    // The price of the next level came back.
    EXPECT_EQ(Screen()->Cost(), TrainingPrice(11));
    // The band of a skill of 10 was heard; it is heard once until a loaded game.
    EXPECT_FALSE(Screen()->RemarkPending(0));
    TheCampaign().ApplyBlock(TheCampaign().Block());
    Screen()->ResetRemarkFlags();
    EXPECT_TRUE(Screen()->RemarkPending(0));

    // Another ring: its own price. The same ring again un-chooses it: no price, no request.
    Click(kAxe);
    Exchange();
    EXPECT_EQ(Screen()->ChosenCode(), 2);
    EXPECT_EQ(Screen()->Cost(), TrainingPrice(hero.damage.skills[kSkillAxe]));
    Click(kAxe);
    EXPECT_EQ(Screen()->ChosenCode(), -1);
    EXPECT_EQ(Screen()->Cost(), 0);
    const short axe = hero.damage.skills[kSkillAxe];
    EXPECT_FALSE(Screen()->Teach());
    Exchange();
    EXPECT_EQ(hero.damage.skills[kSkillAxe], axe);
}

TEST_F(School, WithoutTheMoneyNothingIsOrderedAndTheHostRefusesACraftedOrder) {
    OpenInTown();
    Send(kShowSchool);
    SetGold(100);
    Humanoid& hero = HostHero();
    hero.damage.skills[kSkillAxe] = 5;
    Click(kAxe);
    Exchange();
    ASSERT_EQ(Screen()->Cost(), TrainingPrice(5));
    Screen()->UpdateMoney();
    EXPECT_LT(Screen()->MoneyAfter(), 0);
    EXPECT_FALSE(Screen()->Teach());
    // A client that orders all the same: the host charges nothing and teaches nothing.
    testView().SendEvent61(HostHero().Id(), 2);
    Exchange();
    EXPECT_EQ(hero.damage.skills[kSkillAxe], 5);
    EXPECT_EQ(HostPlayer().money, 100);
}

TEST_F(School, RemarksGoByBand) {
    const struct {
        int value, band;
        const char* fighter;
    } cases[] = {{20, 0, "Speech\\training\\npc33s3l1.wav"},
                 {21, 1, "Speech\\training\\npc33s3l2.wav"},
                 {50, 1, "Speech\\training\\npc33s3l2.wav"},
                 {51, 2, "Speech\\training\\npc33s3l3.wav"}};
    for (const auto& c : cases) {
        EXPECT_EQ(CSchoolScreen::RemarkBand(c.value), c.band) << c.value;
        EXPECT_EQ(CSchoolScreen::RemarkFile(3, c.band, false), c.fighter);
    }
    EXPECT_EQ(CSchoolScreen::RemarkFile(5, 0, true), "Speech\\training\\npc34s5l1.wav");
    constexpr int kCodes[CSchoolScreen::Columns] = {1, 2, 4, 3, 5};
    for (int column = 0; column < CSchoolScreen::Columns; ++column)
        EXPECT_EQ(CSchoolScreen::SkillCodeOfColumn(column), kCodes[column]);
}

TEST_F(School, EscapeAndLeaveGoBackToTheTown) {
    OpenInTown();
    for (const bool escape : {true, false}) {
        Send(kShowSchool);
        ASSERT_TRUE(Screen()->IsActive());
        if (escape) {
            Send(WM_KEYDOWN, VK_ESCAPE);
        } else {
            Mouse(WM_MOUSEMOVE, 0, kLeave);
            Mouse(WM_LBUTTONDOWN, MK_LBUTTON, kLeave);
            Mouse(WM_LBUTTONUP, 0, kLeave);
        }
        EXPECT_FALSE(Screen()->IsActive()) << escape;
        std::vector<UINT> posted;
        for (const Seen& s : TakePosted()) {
            posted.push_back(s.message);
            if (s.message == CMD_DIALOGDONE)
                Send(s.message, s.wParam, s.lParam);
        }
        EXPECT_EQ(posted, (std::vector<UINT>{CMD_DIALOGDONE, CommandTown})) << escape;
        EXPECT_EQ(window->ScreenFlags & ScreenSchool, 0) << escape;
        window->ScreenFlags = 0;
    }
}

// The school of a fighter with the sword chosen and of a mage with the fire chosen, in both
// 16-bit layouts.
// At rest a frame draws nothing until one of the school's clocks falls due (the teachers' step
// every 83 ms at the latest); the pointer's move draws the school at the next frame.
TEST_F(School, AtRestAFrameDrawsOnlyWhenSomethingMayHaveChanged) {
    DWORD now = 1000000;
    platform::SetClockSource([&now] { return now; });
    struct Restore {
        ~Restore() { platform::SetClockSource(nullptr); }
    } restore;
    OpenInTown();
    Send(kShowSchool);
    ASSERT_TRUE(Screen()->IsActive());
    const auto frame = [this] { return testing_support::DrawsIntoBackBuffer([this] { Frame(); }); };
    EXPECT_TRUE(frame()) << "the first frame";
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(frame()) << "frame " << i << " at rest";
    now += 84;
    EXPECT_TRUE(frame()) << "the teachers' step";
    EXPECT_FALSE(frame());
    Mouse(WM_MOUSEMOVE, 0, {100, 100});
    EXPECT_TRUE(frame()) << "after the pointer moved";
    EXPECT_FALSE(frame());
}

// At rest the school's steps draw only what they changed (the teachers' frames, the pillar's, the
// hint's columns; the school drew itself whole at every step before), and after ten seconds of
// them the picture is the whole one.
TEST_F(School, AtRestItsStepsDrawOnlyWhatTheyChanged) {
    DWORD now = 1000000;
    platform::SetClockSource([&now] { return now; });
    struct Restore {
        ~Restore() { platform::SetClockSource(nullptr); }
    } restore;
    OpenInTown();
    Send(kShowSchool);
    ASSERT_TRUE(Screen()->IsActive());
    Mouse(WM_MOUSEMOVE, 0, {600, 460});
    for (int i = 0; i < 1000; ++i) {
        now += 10;
        Frame();
    }
    testing_support::ExpectWholeDrawShown([this] { Screen()->Draw(); });
    const size_t screen = size_t(ScreenWidth) * size_t(ScreenHeight);
    size_t most = 0, total = 0;
    int drawing = 0, steps = 0;
    for (int i = 0; i < 1000; ++i) {
        const int hint = Screen()->HintPosition();
        const unsigned animations = Screen()->Animations();
        now += 10;
        const size_t drawn = testing_support::PixelsDrawnIntoBackBuffer([this] { Frame(); });
        most = std::max(most, drawn);
        total += drawn;
        drawing += drawn > 0;
        steps += Screen()->HintPosition() != hint || Screen()->Animations() != animations;
    }
    EXPECT_GE(steps, 20) << "the hint steps every 300 ms";
    EXPECT_GE(drawing, 20);
    EXPECT_LE(most, screen / 2);
    EXPECT_LE(total, screen * size_t(drawing) / 6);
}

// The school's music: a mage hears the master's tune first, a fighter the warriors' tune.
TEST_F(School, AMageHearsTheMastersTuneFirst) {
    platform::UseNullAudio();
    ASSERT_EQ(InitSound(nullptr, 16, nullptr), DS_OK);
    MountArchive("music.res");
    const int available = SoundSettings.MusicAvailable;
    SoundSettings.MusicAvailable = 1;
    const struct {
        const char* commandLine;
        const char* first;
    } heroes[] = {{"-nameBob", "music\\schoolw.wav"},
                  {"-nameMia -mage", "music\\schoolm.wav"},
                  {"-nameEve -female -mage", "music\\schoolm.wav"}};
    for (const auto& hero : heroes) {
        OpenInTown(false, hero.commandLine);
        window->MusicPlayer = std::make_unique<CMusicPlayer>(CMusicPlayer::kLowMemoryBufferSize);
        Send(kShowSchool);
        ASSERT_TRUE(Screen()->IsActive()) << hero.commandLine;
        EXPECT_EQ(Screen()->HeroIsMage(), std::string(hero.first).ends_with("m.wav"))
            << hero.commandLine;
        const std::vector<std::string>& list = window->MusicPlayer->GetPlaylist();
        ASSERT_EQ(list.size(), 2u) << hero.commandLine;
        EXPECT_EQ(list.front(), hero.first) << hero.commandLine;
        window->MusicPlayer.reset();
        window->LeaveBattle();
        window->DestroyWorldHost();
        window.reset();
        ShutdownDisplay();
    }
    SoundSettings.MusicAvailable = available;
    ShutdownSound();
    platform::SetAudioBackendFactory(nullptr);
}

TEST_F(School, Picture) {
    const std::string folder = testing_support::SourceDir() + "/tests/campaign/golden";
    const struct {
        const char* commandLine;
        POINT skill;
        const char* name;
    } heroes[] = {{"-nameBob", kSword, "school_"}, {"-nameMia -mage", kFire, "school_mage_"}};
    for (const auto& hero : heroes)
        for (const bool format555 : {false, true}) {
            OpenInTown(format555, hero.commandLine);
            GameOptions.TipsMode = 0;
            Send(kShowSchool);
            ASSERT_TRUE(Screen()->IsActive());
            SetGold(5000);
            Click(hero.skill);
            Exchange();
            EXPECT_EQ(Screen()->ChosenCode(), 1) << hero.name;
            EXPECT_GT(Screen()->Cost(), 0) << hero.name;
            Mouse(WM_MOUSEMOVE, 0, {100, 100});
            Frame();
            EXPECT_TRUE(testing_support::MatchesGolden(
                folder, std::string(hero.name) + (format555 ? "555" : "565"), {0, 0, 640, 480}));
            GameOptions.TipsMode = 1;
            window->LeaveBattle();
            window->DestroyWorldHost();
            window.reset();
            ShutdownDisplay();
        }
}
