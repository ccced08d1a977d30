// The campaign's course between battles as the main window drives it, the messages it sends
// the host, and its answers to the shell and the battle client.
#include <cstring>
#include <utility>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "battle/clientunit.h"
#include "campaign/state/campaign.h"
#include "campaign/state/npcunits.h"
#include "campaign/state/partylist.h"
#include "shell/appservices.h"
#include "shell/mainwindow.h"
#include "shell/worldhost.h"
#include "world/npcs/npccatalogue.h"

namespace {

// The companions whose look follows the hero: their look's kind row and name line follow
// from the words of their record beside the hero.
constexpr int kLastCompanionNpc = kFirstCompanionNpc + 3;

// A line outside the catalogue's names, negative or past the end, gives an empty name instead of a
// read out of bounds.
std::string NameLine(int line) {
    const std::vector<std::string>& names = TheNpcCatalogue().Names();
    return line >= 0 && static_cast<size_t>(line) < names.size() ? names[static_cast<size_t>(line)]
                                                                  : std::string();
}

} // namespace

// Works out the kind row and name for an NPC without sending anything; SendNpcText does the
// sending. Row and name are written only when the result is true. The four companions share one
// scheme: a look from 0 to 3 is added both to the first companion row and to the first companion
// name line, so the two tables must keep the same order.
bool CCampaign::JoinMessage(int npc, bool heroMage, bool heroFemale, int* row, std::string* name) {
    LoadNpcTable();
    const CNpcRecord* record = TheNpcCatalogue().At(npc);
    if (!record)
        return false;
    if (npc >= kFirstCompanionNpc && npc <= kLastCompanionNpc) {
        // The look is two bits, 2 for a mage and 1 for a female. A record with "MyClass" and
        // "!MySex" beside a male mage gives 2 + 1 = 3; beside a female fighter it gives 0.
        int look = 0;
        if (record->HasCondition("Mage") || (record->HasCondition("MyClass") && heroMage) ||
            (record->HasCondition("!MyClass") && !heroMage))
            look |= 2;
        if (record->HasCondition("Female") || (record->HasCondition("MySex") && heroFemale) ||
            (record->HasCondition("!MySex") && !heroFemale))
            look |= 1;
        *row = kNpcCompanionRow + look;
        *name = NameLine(kCompanionNameLine + look);
        return true;
    }
    // The catalogue's own rule: NPC n is named by line n - 1.
    *row = record->kindRow;
    *name = NameLine(npc - 1);
    return true;
}

// Sends the campaign's own joining heroes first, then those of each taken mission; missions not
// taken keep their lists for later. A list is emptied once it has been gone through, so a second
// call doesn't send the same heroes again.
void CCampaign::SendAddHeroes(CBattleView* view) {
    const auto send = [view](std::vector<WORD>& heroes) {
        if (view)
            for (WORD npc : heroes)
                if (!SendNpcText(*view, npc))
                    CampaignLog("hero " + std::to_string(npc) + " to join is not in the catalogue");
        // This runs without a view too, so the waiting heroes are then dropped unsent.
        heroes.clear();
    };
    send(joiningHeroes);
    for (CMissionRecord& record : records)
        if (record.taken)
            send(record.joiningHeroes);
}

// Counts the party's units by mercenary kind and hands the counts to StoreParty. The counts come
// from the shared party list, which is rebuilt here, so unit pointers or indexes taken from it
// earlier no longer hold. Without a view every count is 0.
void CCampaign::StorePartyFromWorld(const CBattleView* view) {
    std::array<int, kMercenaryKinds> living{};
    if (view) {
        CPartyList& party = ThePartyList();
        party.Rebuild(*view);
        // Kinds start at 1 and the array at 0: a unit with npcId 3 is counted in slot 2. An npcId
        // outside the range belongs to no mercenary kind and would index past the array.
        for (const CUnit* unit : party.army)
            if (unit->npcId >= 1 && unit->npcId <= kMercenaryKinds)
                ++living[static_cast<size_t>(unit->npcId - 1)];
    }
    StoreParty(living);
}

void CCampaign::AddToFameHall(const CBattleView* view) {
    const CUnit* hero = view ? AsUnit(view->HeroUnit()) : nullptr;
    if (!hero)
        return;
    CFameEntry entry;
    // The name is a fixed array that may be filled to its end without a NUL, so its length is
    // bounded by the array's size.
    entry.name.assign(hero->name, strnlen(hero->name, sizeof hero->name));
    entry.score = FameScore(hero->infoValueC, enemiesKilled, timePlayed);
    InsertFameEntry(entry);
}

void CCampaign::NewCampaign() {
    ReadGeneral();
    if (const CCampaignScreens& screens = CampaignScreens(); screens.placeMarker)
        screens.placeMarker(false, ReadMissionObjects(kFirstMainMission));
    // This overwrites a level set before the call, so a caller that wants another level has to set
    // it after NewCampaign.
    level = 1;
    TakeMission(kFirstMainMission);
}

// Returns true when the campaign goes straight on to another mission, and false when the active
// one is completed and the shop's price range has been sent.
bool CCampaign::AfterWonMission(CBattleView* view) {
    // The payment is looked up by activeMission, so this comes before the steps below that apply
    // the mission and move on from it.
    if (view)
        view->SendEvent62(GetPayment(activeMission));
    ApplyActiveMission();
    const CCampaignScreens& screens = CampaignScreens();
    if (GoToNextMission()) {
        if (screens.walkMarker)
            screens.walkMarker(false, mapObject);
        return true;
    }
    CompleteActiveMission();
    if (screens.walkMarker)
        screens.walkMarker(true, 0);
    if (view)
        view->SendEvent63(shopMinPrice, shopMaxPrice);
    if (WorldHost)
        WorldHost->ProcessAndFlush();
    return false;
}

// Fills the hooks through which the shell and the battle client reach the campaign. The lambdas
// capture nothing and ask for TheCampaign() at each call.
void InstallCampaign() {
    CAppServices& app = AppServices();
    app.readGeneralScenario = [] { TheCampaign().ReadGeneral(); };
    app.currentMission = [] { return TheCampaign().activeMission; };
    app.storePartyFromWorld = [] {
        // Without a main window, or with a view of another type, the cast gives null and the party
        // is stored with all its mercenary counts at 0.
        TheCampaign().StorePartyFromWorld(dynamic_cast<const CBattleView*>(
            GetMainWindow() ? GetMainWindow()->BattleView : nullptr));
    };
    app.campaignFinished = [] { return TheCampaign().Finished(); };
    app.saveCampaign = [](CFile& file) { TheCampaign().Save(file); };
    app.loadCampaign = [](CFile& file) {
        std::string error;
        return TheCampaign().Load(file, &error);
    };
    app.shopPriceRange = [] {
        return std::pair{TheCampaign().shopMinPrice, TheCampaign().shopMaxPrice};
    };
    app.loadFameHall = [] { TheCampaign().LoadFameHall(); };
    app.keepFameHall = [] { TheCampaign().KeepFameHall(); };
    app.newCampaign = [] { TheCampaign().NewCampaign(); };
    app.setCampaignLevel = [](int level) { TheCampaign().level = level; };
    CClientCampaign& client = ClientCampaign();
    client.difficulty = [] { return TheCampaign().level; };
    client.countKill = [] { ++TheCampaign().enemiesKilled; };
    client.currentValue = [] { return TheCampaign().number; };
    client.scaledTable = [] { return TheCampaign().ScaledTable(); };
}
