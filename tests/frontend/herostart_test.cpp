// The roads through the hero screens: the single-player button through the selection and the
// creation screen into the battle of the campaign's first mission, with the host of this
// process, the hero accepted and the level chosen; cancels going back; and a network hero's
// road ending at the protocol dialog.
#include <gtest/gtest.h>

#include <string>

#include "campaign/state/campaign.h"
#include "frontend/heroscreens.h"
#include "host/gameserver.h"
#include "host/shellhost.h"
#include "shell/gamecommands.h"
#include "shell/worldhost.h"
#include "tests/frontend/herofixture.h"
#include "world/lists/playerlist.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"
#include "world/world.h"

using namespace frontend_test;

namespace {

class HeroStart : public HeroScreensTest {
protected:
    // Runs the window's queue until the state has the flags, at most n messages.
    bool RunUntil(int flags, int n = 40) {
        MSG msg;
        while (n-- > 0 && (window->ScreenFlags & flags) != flags &&
               PeekMessage(&msg, window->Window(), 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
        return (window->ScreenFlags & flags) == flags;
    }
    POINT Region(int value) { return PointOf(Select(), &CHeroSelectScreen::RegionAt, value); }
    CGameServer* Server() {
        auto* host = dynamic_cast<CGameServerHost*>(WorldHost);
        return host ? &host->Server() : nullptr;
    }
};

TEST_F(HeroStart, TheSinglePlayerButtonLeadsThroughTheHeroScreensIntoTheFirstMission) {
    OpenGame("-nameBob");
    Send(1061);
    ASSERT_TRUE(Select().IsActive());
    EXPECT_EQ(SessionMode, SessionSinglePlayer);
    ASSERT_NE(Server(), nullptr);
    // The male mage, the third level, a name of the player's own.
    const POINT mage = Region(CHeroSelectScreen::RegionHero0 + 60);
    const POINT level = Region(CHeroSelectScreen::RegionLevel0 + 40);
    Click(mage.x, mage.y);
    Click(level.x, level.y);
    EXPECT_EQ(Select().NameField()->GetName(), "Bob");
    Key(VK_RETURN);
    ASSERT_TRUE(RunUntil(ScreenHeroCreate));
    ASSERT_TRUE(Create().IsActive());
    EXPECT_EQ(TheHeroList().heroFlags, 0x40u);
    EXPECT_EQ(window->Level, 2);
    // The first mission is taken as the game begins: the global map shows the mill's picture.
    EXPECT_EQ(TheCampaign().number, FirstCampaignMission);
    EXPECT_TRUE(TheCampaign().IsTaken(FirstCampaignMission));
    ASSERT_EQ(TheCampaign().mapPictures.size(), 1u);
    EXPECT_EQ(TheCampaign().mapPictures[0].mission, FirstCampaignMission);
    EXPECT_EQ(TheCampaign().mapPictures[0].fileName, "main\\graphics\\Global.Map\\mill.256");
    EXPECT_NE(TheCampaign().mapPictures[0].picture, nullptr);

    Key(VK_RETURN);
    ASSERT_TRUE(RunUntil(ScreenBattle));
    EXPECT_EQ(window->ScreenFlags, ScreenBattle);
    EXPECT_TRUE(TheHeroList().recordFlags & 4);
    ASSERT_NE(Server(), nullptr);
    EXPECT_EQ(Server()->mapName, "10.tvm");
    EXPECT_EQ(Server()->missionNumber, FirstCampaignMission);
    EXPECT_EQ(WorldHost->CampaignValue, 3);
    // The host made the hero the record chose: a male mage of the player's name.
    const Player* player = Server()->GetWorld().Players().FindByName("Bob");
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->hero.Get(), nullptr);
    EXPECT_EQ(player->hero.Get()->typeCode, 35);
    auto* hero = AsUnit(View().HeroUnit());
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->Name(), "Bob");
    EXPECT_TRUE(modal.empty());
}

// Cancel on the creation screen goes back to the selection; cancel there to the main menu,
// with the game's host gone.
TEST_F(HeroStart, CancelsGoBackToTheSelectionAndTheMainMenu) {
    OpenGame();
    Send(1061);
    ASSERT_TRUE(Select().IsActive());
    Key(VK_RETURN);
    ASSERT_TRUE(RunUntil(ScreenHeroCreate));
    Key(VK_ESCAPE);
    EXPECT_TRUE(Create().IsActive()); // Escape is not the creation screen's
    Create().HandleMessage(CMD_CANCEL, 0, 0);
    ASSERT_TRUE(RunUntil(ScreenHeroSelect));
    EXPECT_TRUE(Select().IsActive());
    EXPECT_EQ(window->ScreenFlags & ScreenHeroCreate, 0);
    Key(VK_ESCAPE);
    ASSERT_TRUE(RunUntil(ScreenMainMenu));
    EXPECT_EQ(WorldHost, nullptr);
    EXPECT_FALSE(Select().IsActive());
}

// A network hero: the creation screen's OK completes the hero and opens the protocol dialog.
TEST_F(HeroStart, ANetworkHeroGoesOnToTheProtocolDialog) {
    OpenGame("-nameEve -female");
    SessionMode = SessionClient;
    TheHeroList().SetHeroFromCommandLine(0, nullptr, nullptr);
    window->Hero.name = TheHeroList().name;
    window->ShowHeroSelect();
    ASSERT_TRUE(Select().IsActive());
    Key(VK_RETURN);
    ASSERT_TRUE(RunUntil(ScreenHeroCreate));
    PostedCommands();
    Key(VK_RETURN);
    RunPosted(1);
    EXPECT_TRUE(TheHeroList().recordFlags & 4);
    EXPECT_TRUE(Has(PostedCommands(), CommandNetworkSetUp));
    EXPECT_EQ(WorldHost, nullptr);
}

} // namespace
