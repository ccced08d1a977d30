#include "campaign/commands/campaigncommands.h"

#include <array>
#include <cstdio>
#include <string>

#include "battle/battleview.h"
#include "campaign/state/campaign.h"
#include "campaign/state/partylist.h"
#include "campaign/talk/npctalk.h"
#include "shell/appservices.h"
#include "shell/gamecommands.h"
#include "shell/mainwindow.h"
#include "shell/shellglobals.h"
#include "shell/worldhost.h"

namespace {

// --- When a command acts

// The town's places: from the town, which has closed before it posts them.
bool InTown(const CMainWindow& w, WPARAM) {
    return w.ScreenFlags == 0;
}
// The shop: outside a battle (from the town), or in a network battle.
bool ShopMayOpen(const CMainWindow& w, WPARAM) {
    return w.ScreenFlags == 0 ||
           (w.ScreenFlags == ScreenBattle &&
            (SessionMode == SessionClient || SessionMode == SessionHostAndPlay));
}
// It needs a customer, the player's hero among the party.
bool ShopHasCustomer(const CMainWindow& w) {
    const auto* view = dynamic_cast<const CBattleView*>(w.BattleView);
    if (!view)
        return false;
    CPartyList party;
    party.Rebuild(*view);
    return party.FindMainHero() >= 0;
}
// The documents: where the information window may post the command, that is where an item can
// be laid on it: in a battle, and in the shop (the town's, or a battle's).
bool DocumentsOpen(const CMainWindow& w, WPARAM) {
    return w.ScreenFlags == ScreenBattle || (w.ScreenFlags & ~ScreenBattle) == ScreenShop;
}
// A mission event: the conversation shows its text when the text exists and no dialog is open.
bool EventHasText(const CMainWindow& w, WPARAM wParam) {
    if (w.ScreenFlags & ScreenModal)
        return false;
    char name[64];
    std::snprintf(name, sizeof name, "main\\text\\battle\\m%d\\event%02d.txt",
                  CurrentCampaignMission(), static_cast<int>(wParam & 0xFF));
    std::string text;
    return ReadGameText(name, &text);
}

// --- What the commands do

void ShowFameHall(CMainWindow& w, WPARAM) {
    w.ShowFameHall();
}

// The town, where the hero is at home between missions.
void ShowTown(CMainWindow& w, WPARAM) {
    if (const CCampaignScreens& screens = CampaignScreens(); screens.placeMarker)
        screens.placeMarker(true, 0);
    w.ShowTown();
}

// Without a customer the shop stays shut; the town, which closed itself before it asked, comes
// back and says why.
void ShowShop(CMainWindow& w, WPARAM) {
    if (ShopHasCustomer(w)) {
        w.ShowShop();
        return;
    }
    if (w.ScreenFlags == 0 && w.TownScreen) {
        ShowTown(w, 0);
        w.ShowMessage(kShopWithoutHeroText);
    }
}
void ShowInn(CMainWindow& w, WPARAM) {
    w.ShowInn();
}
void ShowSchool(CMainWindow& w, WPARAM) {
    w.ShowSchool();
}
void ShowGlobalMap(CMainWindow& w, WPARAM) {
    w.ShowGlobalMap();
}
void ShowDocuments(CMainWindow& w, WPARAM) {
    w.ShowDocuments();
}

// A mission event's conversation, over the battle.
void EventTalk(CMainWindow& w, WPARAM wParam) {
    char name[64];
    std::snprintf(name, sizeof name, "battle\\m%d\\event%02d", CurrentCampaignMission(),
                  static_cast<int>(wParam & 0xFF));
    ShowNpcTalk(dynamic_cast<CBattleView*>(w.BattleView), name);
}

// A won campaign mission goes on over the global map: the time played grows by the mission's
// rounds, the party is kept, the battle and the host's mission are left, the mission's cut-scene
// plays; after the last main mission the hero enters the hall of fame and the credits roll, else
// the payment is made and the hero walks on to the next mission's site or home.
void CampaignGoesOn(CMainWindow& w, WPARAM) {
    CCampaign& campaign = TheCampaign();
    auto* view = dynamic_cast<CBattleView*>(w.BattleView);
    if (WorldHost)
        campaign.timePlayed += static_cast<int>(WorldHost->SubStepCounter / 16);
    const bool last = campaign.Finished();
    // The hero's figures are read while its unit is still in the view.
    if (last)
        campaign.AddToFameHall(view);
    if (w.BattleView)
        w.BattleView->EndMission();
    if (w.BattleActive())
        w.LeaveBattle();
    // The host's mission ends too (its number, its computer players), the hero kept for the
    // next one, which would otherwise start under the won mission's number and description.
    if (WorldHost)
        WorldHost->PrepareLocalGame();
    w.PlayCutScene(-1);
    w.ResetBattleLayout();
    if (last) {
        if (w.BattleView)
            w.BattleView->ClearObjects(1);
        w.PostMessage(CommandCredits, 0, 0);
        return;
    }
    campaign.AfterWonMission(view);
}

// From the global map: a battle at a mission's point, the town at point 0.
void MapChoice(CMainWindow& w, WPARAM point) {
    if (point != 0) {
        w.StartBattle(0);
        return;
    }
    if (!w.TownScreen) {
        TellNotThereYet(w, "town");
        return;
    }
    ShowTown(w, 0);
}

using W = CMainWindow;

// Kept in the order of the command numbers.
const std::array kCommands = {
    // Only a won campaign mission comes here: the campaign's way on over its map.
    FrontEndCommand{CommandAfterMission, nullptr, "global map", &W::GlobalMapScreen,
                    CampaignGoesOn},
    FrontEndCommand{CommandFameHall, nullptr, "hall of fame", &W::FameHallScreen, ShowFameHall},
    FrontEndCommand{1066, ShopMayOpen, "shop", &W::ShopScreen, ShowShop},
    FrontEndCommand{1067, InTown, "inn", &W::InnScreen, ShowInn},
    FrontEndCommand{1068, InTown, "school", &W::SchoolScreen, ShowSchool},
    FrontEndCommand{1069, nullptr, "global map", &W::GlobalMapScreen, ShowGlobalMap},
    FrontEndCommand{CommandTown, nullptr, "town", &W::TownScreen, ShowTown},
    // Only an event's text comes here: the conversation window shows it.
    FrontEndCommand{1075, EventHasText, "conversation", nullptr, EventTalk},
    FrontEndCommand{1123, DocumentsOpen, "documents", &W::DocumentsScreen, ShowDocuments},
    FrontEndCommand{CommandMapBattle, nullptr, "town", nullptr, MapChoice},
};

} // namespace

std::span<const FrontEndCommand> CampaignCommands() {
    return kCommands;
}

void InstallCampaignCommands() {
    CAppServices& services = AppServices();
    auto others = services.gameCommands;
    services.gameCommands = [others](UINT command, WPARAM wParam, LPARAM lParam) {
        if (!RunTableCommand(kCommands, command, wParam) && others)
            others(command, wParam, lParam);
    };
}
