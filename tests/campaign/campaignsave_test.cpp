// The campaign's block in the single-player saved game, through the window's save and load
// with the game's host on the sample campaign map: the block ends the file, a load brings the
// campaign back and a new save writes the very same block; a damaged block refuses the load
// with the player told, and the campaign keeps what it held.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "battle/clientstate.h"
#include "campaign/state/campaign.h"
#include "campaign/state/campaignblock.h"
#include "host/gameserver.h"
#include "host/shellhost.h"
#include "platform/diskpath.h"
#include "platform/endian.h"
#include "platform/msgbox.h"
#include "tests/frontend/hostsession.h"
#include "world/objects/building.h"
#include "world/objects/item.h"
#include "world/objects/multishop.h"

using namespace frontend_test;

namespace {

using Bytes = std::vector<BYTE>;

class CampaignSave : public HostSession {
protected:
    void SetUp() override {
        HostSession::SetUp();
        m_services = AppServices();
        m_client = ClientCampaign();
        AddSearchPath(m_dir.Path().c_str());
        InstallCampaign();
        // The sample data's first campaign map.
        AppServices().currentMission = [] { return 1; };
        m_previousBox = platform::SetMessageBoxHook([this](const char* text, const char*, UINT) {
            shown.push_back(text);
            return IDOK;
        });
        SetCampaignLog([](const std::string&) {});
    }
    void TearDown() override {
        platform::SetMessageBoxHook(m_previousBox);
        HostSession::TearDown();
        AppServices() = m_services;
        ClientCampaign() = m_client;
        TheCampaign().ReadGeneral();
        TheCampaign().documents.clear();
        SetCampaignLog({});
    }
    void StartBattle() {
        OpenWithView("-nameBob");
        window->StartFromCommandLine();
        AppServices().heroFromCommandLine();
        ASSERT_TRUE(testView().ConnectToServer());
        ASSERT_TRUE(AppServices().waitForServer());
        ASSERT_EQ(window->StartBattle(0), 1);
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    void Save(const char* fileName) {
        window->SaveSlot.description = "Campaign";
        window->SaveSlot.fileName = fileName;
        window->SaveBattleState();
    }
    void Load(const char* fileName) {
        window->SaveSlot.fileName = fileName;
        Send(CommandLoadGame);
    }
    // A campaign some way in: a side mission of mission 20 active, mercenaries, documents, a
    // map picture, the figures of the hall of fame.
    static void Play(CCampaign& c) {
        c.number = 20;
        c.mapObject = 3;
        c.payment = 200;
        c.shopMinPrice = 5;
        c.shopMaxPrice = 900;
        c.taken = 1;
        c.joiningHeroes = {21};
        c.enableList = {4};
        CMissionRecord r;
        r.number = 25;
        r.mapObject = 4;
        r.payment = 25;
        r.taken = 1;
        r.enableList = {5, 6};
        r.age = 1;
        c.records = {r};
        c.mercenaryCounts = {3, 0, 2};
        c.mercenaryMaxima = {3, 4, 2};
        c.hired = {1, 0, 1};
        c.innMercenaries = {1, 3};
        c.enabledMercenaries = {1, 3, 1};
        c.innNpcs = {9};
        c.innMissions = {27};
        c.schoolMissions = {};
        c.shopMissions = {30};
        c.documents.clear();
        c.AddTextDocument(3);
        c.AddPictureDocument(4);
        c.activeMission = 25;
        c.level = 2;
        c.autoNextMission = 30;
        c.lastMission = 0;
        c.homeFlag = 1;
        c.timePlayed = 4242;
        c.enemiesKilled = 17;
        c.mapPictures.clear();
        CMapPictureRecord p;
        p.mission = 25;
        p.fileName = "main\\graphics\\Global.Map\\scroll25.256";
        c.mapPictures.push_back(std::move(p));
    }
    Bytes File(const char* name) { return testing_support::ReadAll(m_dir / name); }
    static Bytes Tail(const Bytes& file, size_t n) {
        return n <= file.size() ? Bytes(file.end() - static_cast<std::ptrdiff_t>(n), file.end())
                                : Bytes();
    }

    std::vector<std::string> shown;

private:
    CAppServices m_services;
    CClientCampaign m_client;
    MessageBoxHook m_previousBox;
};

} // namespace

TEST_F(CampaignSave, TheCampaignEndsTheSaveAndComesBackWithIt) {
    StartBattle();
    Play(TheCampaign());
    const CCampaignBlock played = TheCampaign().Block();
    const Bytes block = CampaignBlockBytes(played);
    Save("first.sav");
    ASSERT_TRUE(shown.empty()) << shown.front();
    const Bytes first = File("first.sav");
    EXPECT_EQ(Tail(first, block.size()), block);

    // The campaign goes on, then the save is loaded: the campaign is the saved one.
    TheCampaign().ReadGeneral();
    TheCampaign().enemiesKilled = 99;
    Load("first.sav");
    ASSERT_TRUE(shown.empty()) << shown.front();
    EXPECT_EQ(window->ScreenFlags, ScreenBattle);
    EXPECT_EQ(TheCampaign().Block(), played);

    // Saved again: the very same block.
    Save("second.sav");
    ASSERT_TRUE(shown.empty()) << shown.front();
    EXPECT_EQ(Tail(File("second.sav"), block.size()), block);
}

// A game saved in the town: the load puts the campaign's shop price range back on the host,
// whose shop restocks its armour, weapons and magic items within it.
TEST_F(CampaignSave, AGameSavedInTheTownLoadsWithTheShopsStockInItsPriceRange) {
    StartBattle();
    TheCampaign().shopMinPrice = 20;
    TheCampaign().shopMaxPrice = 500;
    window->LeaveBattle();
    WorldHost->PrepareLocalGame();
    testView().HandleServerMessages(0);
    window->ScreenFlags = 0;
    Save("town.sav");
    ASSERT_TRUE(shown.empty()) << shown.front();

    TheCampaign().ReadGeneral();
    Load("town.sav");
    ASSERT_TRUE(shown.empty()) << shown.front();
    EXPECT_EQ(window->ScreenFlags & ScreenBattle, 0);
    ASSERT_NE(WorldHost, nullptr);
    Shop& shop = *static_cast<CGameServerHost*>(WorldHost)->Server().CampaignShop();
    EXPECT_EQ(shop.MinPrice(), 20);
    EXPECT_EQ(shop.MaxPrice(), 500);
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const CMultiShopShelf& shelf = shop.Trade().Shelf(page);
        EXPECT_GT(shelf.SlotCount(), 0) << "an empty shelf";
        for (int slot = 0; slot < shelf.SlotCount(); ++slot)
            EXPECT_GE(shelf.SlotAt(slot)->Price(), 20);
    }
}

TEST_F(CampaignSave, ADamagedCampaignBlockRefusesTheLoad) {
    StartBattle();
    Play(TheCampaign());
    const Bytes block = CampaignBlockBytes(TheCampaign().Block());
    Save("whole.sav");
    ASSERT_TRUE(shown.empty()) << shown.front();
    const Bytes whole = File("whole.sav");
    const size_t start = whole.size() - block.size();

    // The campaign now holds another state, which a refused load must leave.
    TheCampaign().ReadGeneral();
    TheCampaign().enemiesKilled = 5;
    const CCampaignBlock now = TheCampaign().Block();
    const struct {
        const char* file;
        size_t at;
        DWORD value;
    } cases[] = {
        {"count.sav", start + 6 * 4, 0x40000000},   // joining heroes past the file
        {"enable.sav", start + 6 * 4 + 6, 0xFFFFFFFF}, // a negative count of enable words
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.file);
        Bytes bad = whole;
        PutLE32(bad.data() + k.at, k.value);
        std::ofstream(m_dir / k.file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
        shown.clear();
        Load(k.file);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].rfind("The saved game is damaged: ", 0), 0u) << shown[0];
        EXPECT_EQ(TheCampaign().Block(), now);
    }
    // The block cut off in its map picture.
    Bytes cut(whole.begin(), whole.end() - 9);
    std::ofstream(m_dir / "cut.sav", std::ios::binary)
        .write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
    shown.clear();
    Load("cut.sav");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(TheCampaign().Block(), now);
}
